// Two processes of ours that know nothing of each other find each other by
// discovery on the wire (DiscoveryRoles.h): they match, exchange keyed
// data, report incompatible QoS, and lose each other when one goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

class Discovery : public testing::Test {
protected:
    // Its own domain, so that shared-memory queues are not those of a test
    // running beside it.
    std::string domain() const { return std::to_string(1 + getpid() % 200); }
    // A domain of its own for the tests that check what a start logs: a
    // peer another test killed leaves shared-memory queues behind, whose
    // reclaiming is worth a warning.
    std::string quietDomain() const { return std::to_string(220 + getpid() % 10); }

    std::vector<std::string> args(const char *mode, int count, bool incompatible, int leaseMs) const {
        return {domain(), mode, std::to_string(count), incompatible ? "1" : "0", std::to_string(leaseMs)};
    }
};

// In every configuration the reader gets every sample, in order per
// instance, learns the writer's participant (our vendor id, its name) and
// the writer with the values they announced (its type among them, known
// by the identifier it announced), and the writer sees the reader go at
// once when it is deleted (well within the default lease of 100 s).
TEST_F(Discovery, DiscoverMatchAndExchangeKeyedDataInEveryConfiguration) {
    for (const char *mode : {"default", "unicast", "loopback", "shmem"}) {
        SCOPED_TRACE(mode);
        const int count = 30;
        Child writer = spawnChild("disc-writer", args(mode, count, false, 0));
        Child reader = spawnChild("disc-reader", args(mode, count, false, 0));
        EXPECT_EQ(lineStarting(writer, "MATCHED", 20000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "PEER", 5000), "PEER " + domain() + " 01fe disc-peer");
        EXPECT_EQ(lineStarting(reader, "WRITER", 5000),
                  std::string("WRITER DiscoveredFruit ") + DDS_KeyedStringTypeSupport_get_type_name() + " " +
                      std::to_string(DDS_RELIABLE_RELIABILITY_QOS) + " " +
                      std::to_string(DDS_TRANSIENT_LOCAL_DURABILITY_QOS) + " ripe local");
        std::map<std::string, std::vector<int>> got;
        for (int i = 0; i < count; ++i) {
            const std::string line = lineStarting(reader, "GOT", 20000);
            ASSERT_FALSE(line.empty()) << "after " << i << " samples";
            std::istringstream in(line);
            std::string word, key;
            int value = -1;
            in >> word >> key >> value;
            got[key].push_back(value);
        }
        for (const auto &[key, values] : got) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i], static_cast<int>(i)) << key;
            }
        }
        EXPECT_EQ(reader.wait(20000), 0);
        const auto readerGone = Clock::now();
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
        EXPECT_LT(Clock::now() - readerGone, std::chrono::seconds(5));
        EXPECT_EQ(writer.wait(20000), 0);
    }
}

// An endpoint with a locator of its own announces it and receives there,
// and its peer sends there: a reader's own multicast group gets the DATA
// submessages, a writer's own unicast port the reader's ACKNACKs (the
// reader learns that port; a writer without one announces none). The same
// for an endpoint created before its participant was enabled. Two readers
// on one group get each sample in one DATA there, not one each. Multicast
// discovery is off.
TEST_F(Discovery, EndpointsReceiveOnTheirOwnLocators) {
    struct Case {
        const char *writerMode;
        const char *readerMode;
        const char *filter;      // what the capture keeps
        const char *submessage;  // the submessage id that must travel there
        const char *locators;    // the reader's line on the writer's own locators
        bool oncePerSample;      // each sample's DATA is captured exactly once
    };
    const Case cases[] = {
        {"unicast", "unicast+readermc=239.255.0.7", "udp and dst host 239.255.0.7", "0x15", "LOCATORS", false},
        {"unicast", "unicast+late+readermc=239.255.0.7", "udp and dst host 239.255.0.7", "0x15", "LOCATORS", false},
        {"unicast+writerport=17911", "unicast", "udp and dst port 17911", "0x06", "LOCATORS 17911", false},
        {"unicast+writerport=17911+late", "unicast", "udp and dst port 17911", "0x06", "LOCATORS 17911", false},
        {"unicast+readers=2", "unicast+readers=2+readermc=239.255.0.8", "udp and dst host 239.255.0.8", "0x15",
         "LOCATORS", true},
    };
    const bool capturing = haveTshark();
    char dir[] = "/tmp/disclocXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/capture.pcapng";
    const int count = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.writerMode) + " / " + c.readerMode);
        {
            std::unique_ptr<Capture> capture;
            if (capturing) {
                capture = std::make_unique<Capture>(file, c.filter);
                ASSERT_TRUE(capture->waitUntilCapturing(20000)) << capture->log();
            }
            Child writer = spawnChild("disc-writer", args(c.writerMode, count, false, 0));
            Child reader = spawnChild("disc-reader", args(c.readerMode, count, false, 0));
            EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
            EXPECT_EQ(lineStarting(reader, "LOCATORS", 20000), c.locators);
            for (int i = 0; i < count; ++i) {
                ASSERT_FALSE(lineStarting(reader, "GOT", 20000).empty()) << "after " << i << " samples";
            }
            if (c.oncePerSample) {
                EXPECT_EQ(lineStarting(reader, "OTHER_GOT", 20000), "OTHER_GOT " + std::to_string(count));
            }
            EXPECT_EQ(reader.wait(20000), 0);
            EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
            EXPECT_EQ(writer.wait(20000), 0);
            if (capture != nullptr) {
                capture->stop();
            }
        }
        if (capturing) {
            const std::vector<CapturedFrame> frames =
                capturedFrames(file, std::string("rtps.sm.id == ") + c.submessage);
            EXPECT_FALSE(frames.empty()) << "no submessage " << c.submessage << " there";
            if (c.oncePerSample) {
                // Every sequence number any submessage names, with how many
                // DATA carried it.
                std::map<std::string, int> sent;
                for (const CapturedFrame &frame : frames) {
                    for (const CapturedSubmessage &sub : frame.submessages) {
                        for (const std::string &sn : sub.sequenceNumbers) {
                            sent[sn] += sub.id == "0x15" ? 1 : 0;
                        }
                    }
                    EXPECT_TRUE(frame.unclaimed.empty()) << "numbers left over in " << frame.line;
                }
                EXPECT_EQ(sent.size(), static_cast<std::size_t>(count));
                for (const auto &[sn, times] : sent) {
                    EXPECT_EQ(times, 1) << "sample " << sn;
                }
            }
        }
        std::remove(file.c_str());
    }
    rmdir(dir);
}

// A writer whose transport carries small messages only sends its large
// samples in datagrams that fit: every one arrives.
TEST_F(Discovery, AWriterSendsInMessagesItsTransportCarries) {
    const int count = 30;
    Child writer = spawnChild("disc-writer", args("unicast+msgsize=1400+big", count, false, 0));
    Child reader = spawnChild("disc-reader", args("unicast", count, false, 0));
    EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
    for (int i = 0; i < count; ++i) {
        ASSERT_FALSE(lineStarting(reader, "GOT", 20000).empty()) << "after " << i << " samples";
    }
    EXPECT_EQ(reader.wait(20000), 0);
    EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
    EXPECT_EQ(writer.wait(20000), 0);
}

// What participant's discovered data says of the type of the first
// endpoint matched with local (once one is): "local" when it carries
// expected as type object and a type code, "none" without a type object,
// else "other".
template <typename Local, typename Data>
std::string discoveredType(DDS_DomainParticipant *participant, Local *local,
                           DDS_ReturnCode_t (*matched)(Local *, DDS_InstanceHandleSeq *),
                           DDS_Boolean (*initialize)(Data *), void (*finalize)(Data *),
                           DDS_ReturnCode_t (*get)(DDS_DomainParticipant *, Data *, const DDS_InstanceHandle_t *),
                           const DDS_TypeObject *expected) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    std::string out = "unmatched";
    if (ddstest::waitFor(
            [&] {
                return matched(local, &handles) == DDS_RETCODE_OK && DDS_InstanceHandleSeq_get_length(&handles) > 0;
            },
            std::chrono::seconds(10))) {
        Data data;
        initialize(&data);
        if (get(participant, &data, DDS_InstanceHandleSeq_get_reference(&handles, 0)) != DDS_RETCODE_OK) {
            out = "unknown";
        } else if (data.type_object == nullptr) {
            out = "none";
        } else {
            out = DDS_TypeObject_equal(data.type_object, expected) && data.type_code != nullptr ? "local" : "other";
        }
        finalize(&data);
    }
    DDS_InstanceHandleSeq_finalize(&handles);
    return out;
}

// Within one process the domain bus hands over the same record: a
// participant's discovered publication and subscription carry the type of
// the other participant's endpoints.
TEST_F(Discovery, EndpointsOfThisProcessAreDiscoveredWithTheirType) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_DomainId_t id = std::stoi(domain());
    DDS_DomainParticipant *a =
        DDS_DomainParticipantFactory_create_participant(factory, id, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    DDS_DomainParticipant *b =
        DDS_DomainParticipantFactory_create_participant(factory, id, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const char *type = DDS_KeyedStringTypeSupport_get_type_name();
    DDS_Topic *topics[2] = {};
    for (int i = 0; i < 2; ++i) {
        DDS_DomainParticipant *p = i == 0 ? a : b;
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(p, type), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(p, "TypedFruit", type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
    }
    DDS_DataWriter *writer =
        DDS_DomainParticipant_create_datawriter(a, topics[0], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(b, DDS_Topic_as_topicdescription(topics[1]),
                                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_TypeObject *local = DDS_TypeObject_create_from_typecode(DDS_DomainParticipant_get_typecode(b, type));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(
        discoveredType(b, reader, DDS_DataReader_get_matched_publications, DDS_PublicationBuiltinTopicData_initialize,
                       DDS_PublicationBuiltinTopicData_finalize, DDS_DomainParticipant_get_publication_data, local),
        "local");
    EXPECT_EQ(
        discoveredType(a, writer, DDS_DataWriter_get_matched_subscriptions, DDS_SubscriptionBuiltinTopicData_initialize,
                       DDS_SubscriptionBuiltinTopicData_finalize, DDS_DomainParticipant_get_subscription_data, local),
        "local");
    DDS_TypeObject_delete(local);
    for (DDS_DomainParticipant *p : {a, b}) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
}

// A best-effort writer and a reliable reader of two processes: each side
// reports the incompatibility, in every configuration.
TEST_F(Discovery, IncompatibleQosIsReportedOnBothSides) {
    for (const char *mode : {"default", "unicast", "loopback", "shmem"}) {
        SCOPED_TRACE(mode);
        Child writer = spawnChild("disc-writer", args(mode, 0, true, 0));
        Child reader = spawnChild("disc-reader", args(mode, 0, true, 0));
        EXPECT_EQ(lineStarting(writer, "INCOMPATIBLE", 25000), "INCOMPATIBLE 1");
        EXPECT_EQ(lineStarting(reader, "INCOMPATIBLE", 25000), "INCOMPATIBLE 1");
        release(writer);
        release(reader);
        EXPECT_EQ(writer.wait(20000), 0);
        EXPECT_EQ(reader.wait(20000), 0);
    }
}

// A writer that takes no unknown peers and has none refuses the reader's
// announcements; once it adds the loopback peer at run time it announces
// itself there at once, takes the reader's answer, and they match.
TEST_F(Discovery, APeerAddedAtRunTimeIsAnnouncedToAndAccepted) {
    Child writer = spawnChild("disc-writer", args("strict", 3, false, 0));
    Child reader = spawnChild("disc-reader", args("unicast", 3, false, 0));
    EXPECT_EQ(lineStarting(writer, "PARTICIPANTS", 20000), "PARTICIPANTS 0");
    EXPECT_EQ(lineStarting(writer, "MATCHED", 20000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
    EXPECT_EQ(reader.wait(20000), 0);
    EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
    EXPECT_EQ(writer.wait(20000), 0);
}

// A peer killed outright announces nothing: it is lost when its
// participant lease runs out, with its endpoints, whatever the transports.
// The killed process is not reaped before its loss is seen: a dead peer
// must not pass for a live one while it lingers as a zombie.
TEST_F(Discovery, KilledPeerIsLostWithinItsLease) {
    const int leaseMs = 2000;
    for (const char *mode : {"default", "unicast", "loopback", "shmem"}) {
        SCOPED_TRACE(mode);
        Child writer = spawnChild("disc-writer", args(mode, 3, false, leaseMs));
        Child reader = spawnChild("disc-reader", args(mode, 3, false, leaseMs));
        ASSERT_EQ(lineStarting(reader, "WAITING", 30000), "WAITING");
        const auto killed = Clock::now();
        ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
        EXPECT_EQ(lineStarting(reader, "PEER_LOST", 20000), "PEER_LOST 0");
        const auto noticed = Clock::now();
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(noticed - killed).count();
        EXPECT_LT(tookMs, leaseMs + 2000);
        EXPECT_GT(tookMs, leaseMs / 2);
        EXPECT_EQ(reader.wait(20000), 0);
        writer.wait(1000);
    }
}

// A reader that ignores the matched writer (its publication, its
// participant, or banishes the participant: without security the same as
// ignoring it) unmatches it at once, and the writer's participant, which
// goes on announcing itself every half second, does not bring it back. An
// ignored publication is unmatched before the call returns.
TEST_F(Discovery, IgnoredWritersAndParticipantsStayIgnored) {
    const struct {
        const char *what;
        const char *participants;  // still discovered
        bool unmatchedByTheCall;
    } cases[] = {{"publication", "1", true}, {"participant", "0", false}, {"banish", "0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Child writer = spawnChild("disc-writer", args("unicast", 0, false, 2000));
        Child ignorer = spawnChild("disc-ignorer", {domain(), "unicast", c.what});
        ASSERT_EQ(lineStarting(ignorer, "MATCHED", 20000), "MATCHED");
        const std::string atOnce = lineStarting(ignorer, "AT_ONCE", 10000);
        if (c.unmatchedByTheCall) {
            EXPECT_EQ(atOnce, "AT_ONCE 0");
        }
        EXPECT_EQ(lineStarting(ignorer, "IGNORED", 10000), std::string("IGNORED 0 ") + c.participants);
        EXPECT_EQ(lineStarting(ignorer, "STILL", 10000), std::string("STILL 0 ") + c.participants);
        EXPECT_EQ(ignorer.wait(20000), 0);
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
        EXPECT_EQ(writer.wait(20000), 0);
    }
}

// Participants discover each other only within one domain tag.
TEST_F(Discovery, OnlyParticipantsOfTheSameDomainTagDiscoverEachOther) {
    const struct {
        const char *first, *second, *seen;
    } cases[] = {{"default+tag=red", "default+tag=blue", "PARTICIPANTS 0"},
                 {"default+tag=red", "default", "PARTICIPANTS 0"},
                 {"default+tag=red", "default+tag=red", "PARTICIPANTS 1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        Child first = spawnChild("disc-census", {domain(), c.first, "3000"});
        Child second = spawnChild("disc-census", {domain(), c.second, "3000"});
        EXPECT_EQ(lineStarting(first, "PARTICIPANTS", 20000), c.seen);
        EXPECT_EQ(lineStarting(second, "PARTICIPANTS", 20000), c.seen);
        release(first);
        release(second);
        EXPECT_EQ(first.wait(20000), 0);
        EXPECT_EQ(second.wait(20000), 0);
    }
}

// Many participants in several processes, all started at once, discover
// each other completely and match their endpoints, through the default
// transports and through shared memory alone, every participant index a
// peer (the crowd's answers and heartbeats must not crowd out the
// participant announcements in the queues, which refuse what they have no
// room for).
TEST_F(Discovery, ACrowdOfParticipantsInSeveralProcessesDiscoversCompletely) {
    for (const char *mode : {"default", "shmem+peers=29@builtin.shmem://"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> args{domain(), mode, "10", "30", "80000"};
        Child crowd[] = {spawnChild("disc-crowd", args), spawnChild("disc-crowd", args),
                         spawnChild("disc-crowd", args)};
        for (Child &child : crowd) {
            EXPECT_EQ(lineStarting(child, "CROWD", 85000), "CROWD");
        }
        for (Child &child : crowd) {
            release(child);
            EXPECT_EQ(child.wait(20000), 0);
        }
    }
}

// Several processes of many writers and readers each, all started at
// once and discovering each other over UDP, match every endpoint, and the
// pairs one of them deletes are unmatched everywhere. Each endpoint's
// announcement reaches each peer about once: the requests a busy
// participant answers late, or the heartbeat answers that cross its
// repair, do not bring the whole set of announcements again each.
TEST_F(Discovery, ManyEndpointsOfSeveralProcessesMatchAndUnmatchWithoutAnnouncingThemOverAndOver) {
    if (!haveTshark()) {
        if (const char *ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
            FAIL() << "tshark is not installed";
        }
        GTEST_SKIP() << "tshark is not installed";
    }
    constexpr int processes = 5;
    constexpr int pairs = 40;
    constexpr int gone = 10;
    char directory[] = "/tmp/discovery-many-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string file = std::string(directory) + "/many.pcap";
    const unsigned d = static_cast<unsigned>(std::atoi(domain().c_str()));
    Capture capture(
        file, "udp portrange " + std::to_string(firstPortOfDomain(d)) + "-" + std::to_string(lastPortOfDomain(d)));
    ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
    const std::string go = std::string(directory) + "/go";
    const auto spawn = [&](bool deleter) {
        return spawnChild("disc-many", {domain(), "unicast", std::to_string(pairs), std::to_string(processes),
                                        std::to_string(gone), deleter ? go : "-", "20000"});
    };
    Child children[processes] = {spawn(true), spawn(false), spawn(false), spawn(false), spawn(false)};
    // Their first lines, which say how far they got.
    for (Child &child : children) {
        EXPECT_EQ(lineStarting(child, "", 25000), "MATCHED");
    }
    // The deleter goes on once every process matched everything.
    std::FILE *f = std::fopen(go.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    for (Child &child : children) {
        EXPECT_EQ(lineStarting(child, "", 25000), "UNMATCHED");
    }
    capture.stop();
    for (Child &child : children) {
        release(child);
    }

    // The DATA submessages of the publication and subscription announcers
    // (tshark gives a frame's ids and the writer ids of its entity
    // submessages as two lists, in order).
    const std::string out = run(tsharkReading(file) + "-T fields -E occurrence=a -e rtps.sm.id -e rtps.sm.wrEntityId");
    std::size_t announcements = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        std::istringstream ids(line.substr(0, tab));
        std::istringstream writers(tab == std::string::npos ? std::string() : line.substr(tab + 1));
        for (std::string id, writer; std::getline(ids, id, ',');) {
            if (id == "0x09" || id == "0x0e" || id == "0x0c" || id == "0x01" || !std::getline(writers, writer, ',')) {
                continue;
            }
            announcements += id == "0x15" && (writer == "0x000003c2" || writer == "0x000004c2") ? 1 : 0;
        }
    }
    // Each process announces its endpoints to each other one, and the
    // deleter their going. Alone on the machine that takes 1.2 times as
    // many; on a machine busy with other tests, whose participants answer
    // late, up to about twice: some repairs cross the answers that asked
    // for them. Three times leaves room for that; a set of announcements
    // sent again at each heartbeat goes far past it. Under the thread
    // checker a busy reader takes milliseconds per announcement, and each
    // answer it gives to a heartbeat that went before the repair asks for
    // everything again: up to 3.4 times seen, so five there.
#if defined(__SANITIZE_THREAD__)
    constexpr std::size_t allowed = 5;
#else
    constexpr std::size_t allowed = 3;
#endif
    constexpr std::size_t needed = processes * (processes - 1) * 2 * pairs + (processes - 1) * 2 * gone;
    EXPECT_GE(announcements, needed);
    EXPECT_LE(announcements, allowed * needed) << "announcements sent over and over";
    std::remove(file.c_str());
    std::remove(go.c_str());
    rmdir(directory);
}

// Two participants of one host that both hear the domain's multicast group
// get each other's periodic announcements there only: once each knows the
// other, no copy goes to the other's unicast port on loopback (the default
// initial peers name it), where it would wake a second thread for nothing.
TEST_F(Discovery, AnnouncementsReachALocalParticipantThatHearsTheGroupOnlyThere) {
    if (!haveTshark()) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    char dir[] = "/tmp/disccopyXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/capture.pcapng";
    const unsigned d = static_cast<unsigned>(std::stoi(domain()));
    double known = 0;  // when both knew the other (seconds since the epoch)
    {
        Capture capture(
            file, "udp portrange " + std::to_string(firstPortOfDomain(d)) + "-" + std::to_string(lastPortOfDomain(d)));
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        const std::vector<std::string> crowd{domain(), "default", "1", "2", "30000"};
        Child first = spawnChild("disc-crowd", crowd);
        Child second = spawnChild("disc-crowd", crowd);
        EXPECT_EQ(lineStarting(first, "CROWD", 20000), "CROWD");
        EXPECT_EQ(lineStarting(second, "CROWD", 20000), "CROWD");
        known = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // The initial announcements, a few a second, run on after the match.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        capture.stop();
        release(first);
        release(second);
        EXPECT_EQ(first.wait(20000), 0);
        EXPECT_EQ(second.wait(20000), 0);
    }
    const std::string decode = tsharkReading(file);
    const auto frames = [&](double after, const std::string &filter) {
        const std::string out =
            run(decode + "-Y 'rtps.sm.id == 0x15 && rtps.sm.wrEntityId == 0x000100c2 && frame.time_epoch > " +
                std::to_string(after) + " && " + filter + "' -T fields -e frame.number");
        return std::count(out.begin(), out.end(), '\n');
    };
    EXPECT_GT(frames(known, "ip.dst == 239.255.0.1"), 0);
    // Each answered the other's arrival on its unicast port twice, the
    // second time at most the longest initial period (a second) after the
    // first: those are owed, not copies. The metatraffic unicast ports of
    // participants 0 and 1 get nothing after them.
    EXPECT_EQ(
        frames(known + 1.2, "ip.dst == 127.0.0.1 && udp.dstport in {" + std::to_string(firstPortOfDomain(d) + 10) +
                                ", " + std::to_string(firstPortOfDomain(d) + 12) + "}"),
        0);
    std::remove(file.c_str());
    rmdir(dir);
}

// The multicast group alone as a peer: announcements go to the domain's
// multicast port, where every participant of the domain listens (not only
// to the unicast ports of the peer's indexes 0 to 4).
TEST_F(Discovery, TheMulticastGroupAloneIsEnough) {
    Child first = spawnChild("disc-census", {domain(), "multicast+index=6", "8000"});
    Child second = spawnChild("disc-census", {domain(), "multicast+index=7", "8000"});
    EXPECT_EQ(lineStarting(first, "PARTICIPANTS", 20000), "PARTICIPANTS 1");
    EXPECT_EQ(lineStarting(second, "PARTICIPANTS", 20000), "PARTICIPANTS 1");
    release(first);
    release(second);
    EXPECT_EQ(first.wait(20000), 0);
    EXPECT_EQ(second.wait(20000), 0);
}

// Without multicast, participants find each other through the default
// initial peers alone: those of the environment variable, else of the
// file of that name in the working directory.
TEST_F(Discovery, DefaultInitialPeersComeFromTheEnvironmentOrAFile) {
    char dir[] = "/tmp/discpeersXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const char *saved = std::getenv("KLUV_DISCOVERY_PEERS");
    const std::string savedValue = saved != nullptr ? saved : "";
    const struct {
        const char *variable;  // NULL: not set
        const char *file;      // NULL: none
        const char *seen;
    } cases[] = {{"builtin.udpv4://127.0.0.1", nullptr, "PARTICIPANTS 1"},
                 {"builtin.shmem://", "builtin.udpv4://127.0.0.1", "PARTICIPANTS 0"},
                 {nullptr, "builtin.udpv4://127.0.0.1", "PARTICIPANTS 1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable != nullptr ? c.variable : "-") + " / " +
                     (c.file != nullptr ? c.file : "-"));
        const std::string file = std::string(dir) + "/KLUV_DISCOVERY_PEERS";
        std::remove(file.c_str());
        if (c.file != nullptr) {
            std::FILE *f = std::fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.file, f);
            std::fclose(f);
        }
        if (c.variable != nullptr) {
            setenv("KLUV_DISCOVERY_PEERS", c.variable, 1);
        } else {
            unsetenv("KLUV_DISCOVERY_PEERS");
        }
        // The children start in the directory of the file.
        ASSERT_EQ(chdir(dir), 0);
        Child first = spawnChild("disc-census", {domain(), "env", "3000"});
        Child second = spawnChild("disc-census", {domain(), "env", "3000"});
        ASSERT_EQ(chdir(here), 0);
        EXPECT_EQ(lineStarting(first, "PARTICIPANTS", 20000), c.seen);
        EXPECT_EQ(lineStarting(second, "PARTICIPANTS", 20000), c.seen);
        release(first);
        release(second);
        EXPECT_EQ(first.wait(20000), 0);
        EXPECT_EQ(second.wait(20000), 0);
        std::remove(file.c_str());
    }
    if (saved != nullptr) {
        setenv("KLUV_DISCOVERY_PEERS", savedValue.c_str(), 1);
    } else {
        unsetenv("KLUV_DISCOVERY_PEERS");
    }
    rmdir(dir);
}

// Every line the child prints until it ends (or timeoutMs passed).
std::vector<std::string> linesUntilEnd(Child &child, int timeoutMs) {
    std::vector<std::string> lines;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        std::string line = child.readLine(std::max(left, 1));
        if (line.empty() && child.output < 0) {
            break;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> starting(const std::vector<std::string> &lines, const std::string &word) {
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&word](const std::string &line) { return line.rfind(word, 0) == 0; });
    return out;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) {
        out += line + "\n";
    }
    return out;
}

// The default initial peers work whichever builtin transports a
// participant has, and two participants that start, match and exchange
// data log nothing at the warning verbosity: early acknowledgments and
// heartbeats of a peer that matched first are no fault, nor are default
// peers that no installed transport reaches.
TEST_F(Discovery, ANormalStartLogsNoWarning) {
    const char *saved = std::getenv("KLUV_DISCOVERY_PEERS");
    const std::string savedValue = saved != nullptr ? saved : "";
    unsetenv("KLUV_DISCOVERY_PEERS");
    const std::string quiet = quietDomain();
    for (const char *mode : {"default+log=7", "shmemdefault+log=7", "env+log=7"}) {
        SCOPED_TRACE(mode);
        const int count = 30;
        Child writer = spawnChild("disc-writer", {quiet, mode, std::to_string(count), "0", "0"});
        Child reader = spawnChild("disc-reader", {quiet, mode, std::to_string(count), "0", "0"});
        const std::vector<std::string> read = linesUntilEnd(reader, 40000);
        EXPECT_EQ(starting(read, "MATCHED").size(), 1u) << joined(read);
        EXPECT_EQ(starting(read, "GOT").size(), static_cast<std::size_t>(count)) << joined(read);
        EXPECT_EQ(joined(starting(read, "LOGGED")), "");
        const std::vector<std::string> wrote = linesUntilEnd(writer, 40000);
        EXPECT_EQ(starting(wrote, "UNMATCHED").size(), 1u) << joined(wrote);
        EXPECT_EQ(joined(starting(wrote, "LOGGED")), "");
        EXPECT_EQ(reader.wait(5000), 0);
        EXPECT_EQ(writer.wait(5000), 0);
    }
    if (saved != nullptr) {
        setenv("KLUV_DISCOVERY_PEERS", savedValue.c_str(), 1);
    }
}

// A default peer that no installed transport of the participant reaches is
// skipped with one line at the local status level, and nothing fails.
TEST_F(Discovery, APeerNoInstalledTransportReachesIsSkippedWithOneLine) {
    const char *saved = std::getenv("KLUV_DISCOVERY_PEERS");
    const std::string savedValue = saved != nullptr ? saved : "";
    unsetenv("KLUV_DISCOVERY_PEERS");
    const struct {
        const char *mode;
        std::vector<std::string> skipped;
    } cases[] = {
        {"env+log=15", {"builtin.shmem://"}},
        {"shmemdefault+log=15", {"builtin.udpv4://239.255.0.1", "builtin.udpv4://127.0.0.1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Child census = spawnChild("disc-census", {quietDomain(), c.mode, "500"});
        const std::vector<std::string> lines = linesUntilEnd(census, 20000);
        EXPECT_EQ(starting(lines, "PARTICIPANTS"), std::vector<std::string>{"PARTICIPANTS 0"}) << joined(lines);
        for (const std::string &peer : c.skipped) {
            const std::vector<std::string> skip =
                starting(lines, "LOGGED " + std::to_string(OVX_LOG_BIT_LOCAL) + " peer " + peer + " skipped");
            EXPECT_EQ(skip.size(), 1u) << peer << "\n" << joined(lines);
        }
        for (const std::string &line : starting(lines, "LOGGED")) {
            EXPECT_EQ(line.find("FAILURE"), std::string::npos) << line;
            EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
            EXPECT_EQ(line.find("!determine"), std::string::npos) << line;
            const int level = std::atoi(line.c_str() + std::strlen("LOGGED "));
            EXPECT_EQ(level & (OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN), 0) << line;
        }
        EXPECT_EQ(census.wait(5000), 0);
    }
    if (saved != nullptr) {
        setenv("KLUV_DISCOVERY_PEERS", savedValue.c_str(), 1);
    }
}

// A late-joining durable reader that waited for its historical data holds
// all of it: the writer's whole history, thousands of samples, which take
// many heartbeat rounds to arrive.
TEST_F(Discovery, WaitingForHistoricalDataWaitsUntilTheHistoryArrived) {
    const int count = 2000;
    Child writer = spawnChild("disc-writer", args("default+history", count, false, 0));
    ASSERT_EQ(lineStarting(writer, "WRITTEN", 20000), "WRITTEN");
    Child reader = spawnChild("disc-reader", args("default+history", count, false, 0));
    EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "HISTORY", 40000), "HISTORY " + std::to_string(DDS_RETCODE_OK));
    EXPECT_EQ(lineStarting(reader, "TOOK", 5000), "TOOK " + std::to_string(count));
    EXPECT_EQ(reader.wait(20000), 0);
    EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
    EXPECT_EQ(writer.wait(20000), 0);
}

// A participant that cannot have the ports or interfaces it is configured
// with is not created, and says why.
TEST_F(Discovery, AParticipantWithoutItsPortsOrInterfacesSaysWhy) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const auto create = [&](const std::function<void(DDS_DomainParticipantQos &)> &change) {
        return openParticipant(std::stoi(domain()), [&](DDS_DomainParticipantQos &qos) {
            qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
            change(qos);
            return true;
        });
    };
    const auto chosenIndex = [](DDS_DomainParticipantQos &q) { q.wire_protocol.participant_id = 3; };
    DDS_DomainParticipant *first = create(chosenIndex);
    ASSERT_NE(first, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(create(chosenIndex), nullptr);
        EXPECT_TRUE(log.contains("Participant index 3 is in use")) << log.all();
    }
    // An automatic index takes the next free one.
    DDS_DomainParticipant *second = create([](DDS_DomainParticipantQos &) {});
    ASSERT_NE(second, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(second, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.wire_protocol.participant_id, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    {
        LogCapture log;
        EXPECT_EQ(create([](DDS_DomainParticipantQos &q) {
                      DDS_PropertyQosPolicyHelper_add_property(&q.property,
                                                               "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                               "10.99.99.99", DDS_BOOLEAN_FALSE);
                  }),
                  nullptr);
        EXPECT_TRUE(log.contains("There are no valid locators for use by this participant")) << log.all();
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, first), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// Everything two participants exchange while they discover each other,
// match and exchange data (UDP over loopback: what a dissector can see)
// dissects without a malformed packet or an error-level finding, and holds
// the participant, publication and subscription announcements.
TEST_F(Discovery, EveryPacketTwoParticipantsExchangeDissectsWithoutError) {
    if (!haveTshark()) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    char dir[] = "/tmp/discwireXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/capture.pcapng";
    const unsigned d = static_cast<unsigned>(std::stoi(domain()));
    {
        Capture capture(
            file, "udp portrange " + std::to_string(firstPortOfDomain(d)) + "-" + std::to_string(lastPortOfDomain(d)));
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        Child writer = spawnChild("disc-writer", args("unicast", 10, false, 0));
        Child reader = spawnChild("disc-reader", args("unicast", 10, false, 0));
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 30000), "UNMATCHED");
        EXPECT_EQ(reader.wait(20000), 0);
        EXPECT_EQ(writer.wait(20000), 0);
        capture.stop();
    }
    const std::string decode = tsharkReading(file);
    const auto frames = [&](const std::string &filter) {
        const std::string out = run(decode + "-Y '" + filter + "' -T fields -e frame.number");
        return std::count(out.begin(), out.end(), '\n');
    };
    EXPECT_EQ(frames("udp"), frames("rtps"));
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000100c2"), 0);
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000003c2"), 0);
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000004c2"), 0);
    EXPECT_GT(frames("rtps.param.id == 0x0075"), 0);  // the endpoints' type information
    EXPECT_EQ(tsharkFindings(decode), "");
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
