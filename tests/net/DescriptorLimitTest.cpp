// A process that runs out of descriptors: the participant that cannot be
// made is refused with a log line naming the limit, and the participants
// that could be made still exchange data, among themselves and with a peer
// outside the limit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dds_c/dds_c_domain.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

constexpr DDS_DomainId_t kDomain = 61;
constexpr int kSamples = 20;
// Keys longer than a key hash: writing them needs the digest code.
constexpr const char *kKeyFormat = "descriptor-limit-key-longer-than-a-hash-%d";
constexpr const char *kTopic = "UnderDescriptorLimit";

// Writes kSamples samples from writer; how many writes answered OK.
int writeAll(DDS_DataWriter *writer) {
    int written = 0;
    for (int i = 0; i < kSamples; ++i) {
        char key[64];
        std::snprintf(key, sizeof key, kKeyFormat, i % 4);
        const DDS_ReturnCode_t rc = DDS_KeyedStringDataWriter_write_string_w_key(
            DDS_KeyedStringDataWriter_narrow(writer), key, "value", &DDS_HANDLE_NIL);
        written += rc == DDS_RETCODE_OK ? 1 : 0;
    }
    return written;
}

// Taken from reader until kSamples arrived or the deadline passed.
int takeAll(DDS_DataReader *reader) {
    int taken = 0;
    ddstest::waitFor(
        [&] {
            taken += nettest::takeKeyedStrings(DDS_KeyedStringDataReader_narrow(reader),
                                               [](const DDS_KeyedString &, const DDS_SampleInfo &) {});
            return taken >= kSamples;
        },
        std::chrono::seconds(30));
    return taken;
}

// Writer and reader alike: reliable, KEEP_ALL, TRANSIENT_LOCAL.
constexpr auto kReliableKeepAll = [](auto &q) {
    q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
};

DDS_DataWriter *reliableWriter(DDS_DomainParticipant *p) {
    DDS_Topic *topic = nettest::keyedStringTopic(p, kTopic);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    return nettest::newWriter(pub, topic, kReliableKeepAll);
}

DDS_DataReader *reliableReader(DDS_DomainParticipant *p) {
    DDS_Topic *topic = nettest::keyedStringTopic(p, kTopic);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    return nettest::newReader(sub, topic, kReliableKeepAll);
}

// Each line of what was logged, for the parent to show.
void sayLogged(const std::string &logged) {
    for (std::size_t at = 0, end = 0; at < logged.size(); at = end + 1) {
        end = logged.find('\n', at);
        end = end == std::string::npos ? logged.size() : end;
        nettest::say("LOGGED " + logged.substr(at, end - at));
    }
}

// The child's next line past the LOGGED ones, which go to *logged.
std::string lineAfterLogged(nettest::Child &child, std::string *logged) {
    std::string line = child.readLine(60000);
    while (line.rfind("LOGGED", 0) == 0) {
        *logged += line + "\n";
        line = child.readLine(60000);
    }
    return line;
}

// fd-limit DOMAIN MOST: participants made until one is refused (at most
// MOST); then the first writes, the second reads.
int fdLimitMain(int argc, char **argv) {
    if (argc < 3) {
        return 2;
    }
    const DDS_DomainId_t domain = static_cast<DDS_DomainId_t>(std::atoi(argv[1]));
    const int most = std::atoi(argv[2]);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // The undefined-behaviour checker reads a vtable it has not met before
    // through a pipe, which a process out of descriptors cannot make (it
    // then reports the object as invalid): a participant made and deleted
    // first shows it those a refused participant's teardown meets.
    if (DDS_DomainParticipant *first = DDS_DomainParticipantFactory_create_participant(
            factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0)) {
        DDS_DomainParticipantFactory_delete_participant(factory, first);
    }
    std::vector<DDS_DomainParticipant *> made;
    bool named = false;
    std::string refusal;
    {
        LogCapture log;
        while (static_cast<int>(made.size()) < most) {
            DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
            if (p == nullptr) {
                break;
            }
            made.push_back(p);
        }
        named = log.contains("limit of open descriptors");
        refusal = log.all();
    }
    nettest::say("MADE " + std::to_string(made.size()));
    if (named) {
        nettest::say("NAMED");
    } else if (static_cast<int>(made.size()) < most) {
        sayLogged(refusal);
    }
    int written = 0;
    int taken = 0;
    if (made.size() >= 2) {
        LogCapture log;
        DDS_DataWriter *writer = reliableWriter(made[0]);
        DDS_DataReader *reader = reliableReader(made[1]);
        if (writer != nullptr && reader != nullptr && nettest::awaitMatched(writer, 2, std::chrono::seconds(30))) {
            written = writeAll(writer);
            taken = takeAll(reader);
        }
        if (written < kSamples || taken < kSamples) {
            sayLogged(log.all());
        }
    }
    nettest::say("WROTE " + std::to_string(written) + " GOT " + std::to_string(taken));
    // Until the parent's reader took what it needs.
    nettest::lingerUntilReleased(std::chrono::seconds(60));
    // The sanitizers' runtime opens descriptors of its own (a pipe probes
    // memory for their checks): the teardown gets the hard limit.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (DDS_DomainParticipant *p : made) {
        DDS_DomainParticipant_delete_contained_entities(p);
        DDS_DomainParticipantFactory_delete_participant(factory, p);
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return 0;
}

struct Limit {
    int descriptors;
    // At most this many participants: a limit the test needs not reach
    // (the participants are refused well before).
    int most;
};

class DescriptorLimit : public testing::TestWithParam<Limit> {};

// The child runs under the limit; this process, outside it, reads what the
// child's first participant writes.
TEST_P(DescriptorLimit, TheRefusedParticipantNamesTheLimitAndTheOthersExchangeData) {
    const Limit limit = GetParam();
    DDS_DomainParticipant *p = nettest::openParticipant(kDomain);
    ASSERT_NE(p, nullptr);
    nettest::Closing closing{p};
    DDS_DataReader *reader = reliableReader(p);
    ASSERT_NE(reader, nullptr);
    // The soft limit is the one met; the hard one stays this process's.
    rlimit hard{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &hard), 0);
    const std::string nofile = std::to_string(limit.descriptors) + ":" + std::to_string(hard.rlim_max);
    nettest::Child child = nettest::spawnChildVia({"prlimit", "--nofile=" + nofile}, "fd-limit",
                                                  {std::to_string(kDomain), std::to_string(limit.most)});
    std::string made = nettest::lineStarting(child, "MADE", 120000);
    ASSERT_FALSE(made.empty()) << "the child made no report";
    int count = 0;
    std::sscanf(made.c_str(), "MADE %d", &count);
    EXPECT_GE(count, 2);
    EXPECT_LT(count, limit.most) << "no participant refused at " << limit.descriptors << " descriptors";
    std::string logged;
    std::string line = lineAfterLogged(child, &logged);
    EXPECT_EQ(line, "NAMED") << "the refusal did not name the descriptor limit:\n" << logged;
    if (line == "NAMED") {
        logged.clear();
        line = lineAfterLogged(child, &logged);
    }
    int written = 0;
    int got = 0;
    std::sscanf(line.c_str(), "WROTE %d GOT %d", &written, &got);
    EXPECT_EQ(written, kSamples) << line << "\n" << logged;
    EXPECT_EQ(got, kSamples) << line << "\n" << logged;
    EXPECT_EQ(takeAll(reader), kSamples);
    nettest::release(child);
    EXPECT_EQ(child.wait(60000), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimit, testing::Values(Limit{64, 60}, Limit{256, 60}),
                         [](const testing::TestParamInfo<Limit> &info) {
                             return "At" + std::to_string(info.param.descriptors);
                         });

}  // namespace

int nettest::descriptorLimitRole(const std::string &role, int argc, char **argv) {
    return runRole({{"fd-limit", fdLimitMain}}, role, argc, argv);
}
