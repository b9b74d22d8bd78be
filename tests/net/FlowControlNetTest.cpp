// Flow control across processes. Reliable writers of other processes
// never turn a reader that is merely behind into lost data: every sample
// arrives or is counted lost, every instance's last value arrives, and an
// acknowledged write is one that arrived (FlowControlRoles.h), over shared
// memory and over UDP alike. An asynchronous writer's samples leave as its
// flow controller pays for them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "dds_c/dds_c.h"
#include "net/FlowControlRoles.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

struct Outcome {
    int last = -1;
    long long samples = -1;
    long long lost = -1;
    int reason = -1;
};

// The reader's "REP r LAST l SAMPLES s LOST n REASON k" line of rep.
Outcome readOutcome(Child &reader, int rep, int timeoutMs) {
    const std::string line = lineStarting(reader, "REP " + std::to_string(rep) + " ", timeoutMs);
    Outcome o;
    std::istringstream in(line);
    std::string word;
    int r = 0;
    in >> word >> r >> word >> o.last >> word >> o.samples >> word >> o.lost >> word >> o.reason;
    return o;
}

class FlowControl : public testing::Test {
protected:
    std::string domain() const { return std::to_string(1 + getpid() % 200); }
};

// Three KEEP_LAST 5, transient-local writers of 100 to 200 instances and
// one reader that keeps up, again and again: every writer's acknowledgment
// wait succeeds, every instance's last value arrives, and every sample
// arrives or is counted lost. Written at a pace the reader keeps up with,
// nothing is lost; written flat out, what the writers replaced before it
// went is counted, never silently missing.
TEST_F(FlowControl, ThreeWritersLoseNothingToAReaderThatKeepsUp) {
    struct Case {
        const char *name;
        int reps;
        int rounds;
        const char *paceMs;
        bool lossless;
    };
    const Case cases[] = {
        {"paced", 20, 6, "10", true},
        {"flat out", 4, 30, "0", false},
    };
    const int instances[] = {100, 150, 200};
    for (const Case &c : cases) {
        for (const char *mode : {"default", "udpv4"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + mode);
            const std::string rounds = std::to_string(c.rounds);
            const std::string reps = std::to_string(c.reps);
            Child reader = spawnChild("fc-reader", {domain(), mode, "100,150,200", rounds, reps});
            const auto writer = [&](int w) {
                return spawnChild("fc-writer", {domain(), mode, std::to_string(w), std::to_string(instances[w]), rounds,
                                                c.paceMs, reps});
            };
            // Made in place: a Child is not copied.
            Child writers[] = {writer(0), writer(1), writer(2)};
            for (int rep = 0; rep < c.reps; ++rep) {
                SCOPED_TRACE("repetition " + std::to_string(rep));
                for (Child &w : writers) {
                    EXPECT_EQ(lineStarting(w, "ACKED " + std::to_string(rep), 30000),
                              "ACKED " + std::to_string(rep) + " 0");
                }
                const Outcome o = readOutcome(reader, rep, 40000);
                EXPECT_EQ(o.last, 450);
                EXPECT_EQ(o.samples + o.lost, 450LL * c.rounds);
                if (c.lossless) {
                    EXPECT_EQ(o.lost, 0);
                } else if (o.lost > 0) {
                    EXPECT_EQ(o.reason, 2);  // lost by the writer
                }
                if (o.last != 450) {
                    break;  // the processes tell why
                }
            }
            EXPECT_EQ(reader.wait(30000), 0);
            for (Child &w : writers) {
                EXPECT_EQ(w.wait(30000), 0);
            }
        }
    }
}

// A reader stopped while a KEEP_LAST writer keeps writing misses the
// changes its queue had no room for and the writer replaced meanwhile:
// once it runs again it counts them lost by the writer, every change
// arrived or was counted, and the last values arrive. The writer goes on
// writing meanwhile, over shared memory (a full queue refuses at once) and
// UDP alike. The reader's shared-memory queue is kept to two messages:
// changes held while the reader stopped go several to a datagram, so a
// queue of the default size may hold them all, as the socket's buffer may.
TEST_F(FlowControl, AStoppedReaderCountsWhatTheWriterReplacedAsLost) {
    constexpr int kRounds = 150;
    for (const std::string mode : {"default", "udpv4"}) {
        SCOPED_TRACE(mode);
        const std::string readerMode = mode == "default" ? "default-small-queue" : mode;
        Child reader = spawnChild("fc-reader", {domain(), readerMode, "20", std::to_string(kRounds), "1"});
        Child writer = spawnChild("fc-writer", {domain(), mode, "0", "20", std::to_string(kRounds), "10", "1"});
        ASSERT_EQ(lineStarting(writer, "STREAMING 0", 30000), "STREAMING 0");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(kill(reader.pid, SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_EQ(kill(reader.pid, SIGCONT), 0);
        EXPECT_EQ(lineStarting(writer, "ACKED 0", 30000), "ACKED 0 0");
        const Outcome o = readOutcome(reader, 0, 40000);
        EXPECT_EQ(o.last, 20);
        if (mode == "default") {
            EXPECT_GT(o.lost, 0);
        }
        if (o.lost > 0) {
            EXPECT_EQ(o.reason, 2);  // lost by the writer
        }
        EXPECT_EQ(o.samples + o.lost, 20LL * kRounds);
        EXPECT_EQ(reader.wait(30000), 0);
        EXPECT_EQ(writer.wait(30000), 0);
    }
}

struct Arrival {
    int arrived = -1;
    long long first = 0;
    long long last = 0;
    int intact = -1;
};

// The paced reader's "ARRIVED n FIRST t LAST t INTACT k" line.
Arrival readArrival(Child &reader, int timeoutMs) {
    std::istringstream in(lineStarting(reader, "ARRIVED ", timeoutMs));
    Arrival a;
    std::string word;
    in >> word >> a.arrived >> word >> a.first >> word >> a.last >> word >> a.intact;
    return a;
}

// The paced reader's arrival, checked to hold every one of samples whole.
Arrival expectArrivedWhole(Child &reader, int samples) {
    const Arrival a = readArrival(reader, 90000);
    EXPECT_EQ(a.arrived, samples);
    EXPECT_EQ(a.intact, samples);
    return a;
}

// The writer saw every sample acknowledged, and both children ended well.
void expectAckedAndEnded(Child &writer, Child &reader) {
    EXPECT_EQ(lineStarting(writer, "ACKED", 90000), "ACKED 0");
    EXPECT_EQ(reader.wait(30000), 0);
    EXPECT_EQ(writer.wait(30000), 0);
}

// The number after word in child's line starting with it (0: none came).
long long stampOf(Child &child, const std::string &word, int timeoutMs) {
    std::istringstream in(lineStarting(child, word + " ", timeoutMs));
    std::string w;
    long long t = 0;
    in >> w >> t;
    return t;
}

// An asynchronous writer of a controller that adds one token every 20 ms
// to a bucket of one sends one sample per period: the samples spread over
// the periods they paid for, within 5% of the configured rate, and every
// one arrives whole and in order.
TEST_F(FlowControl, AnAsynchronousWriterSendsAtItsControllersRate) {
    constexpr int kSamples = 101;
    constexpr int kPeriodMs = 20;
    for (const char *mode : {"default", "udpv4"}) {
        SCOPED_TRACE(mode);
        const std::string n = std::to_string(kSamples);
        Child reader = spawnChild("fc-paced-reader", {domain(), mode, n, "64"});
        Child writer =
            spawnChild("fc-paced-writer", {domain(), mode, n, "64", "1", "1", std::to_string(kPeriodMs), "-1", "0"});
        ASSERT_NE(stampOf(writer, "WRITTEN", 30000), 0);
        const Arrival a = expectArrivedWhole(reader, kSamples);
        // The first sample goes on the bucket's first token.
        const double expectedNs = (kSamples - 1) * kPeriodMs * 1e6;
        EXPECT_NEAR(static_cast<double>(a.last - a.first), expectedNs, 0.05 * expectedNs);
        expectAckedAndEnded(writer, reader);
    }
}

// A sample dearer than the bucket holds takes the tokens its size costs:
// 1 MiB through a controller of 64 KiB a token, one token every 50 ms in a
// bucket of one, arrives whole about 16 periods after it was written, not
// with the next token.
TEST_F(FlowControl, ALargeSampleTakesTheTokensItsSizeCosts) {
    constexpr int kPeriodMs = 50;
    constexpr long long kPeriodNs = kPeriodMs * 1000000LL;
    for (const char *mode : {"default", "udpv4"}) {
        SCOPED_TRACE(mode);
        const std::string size = std::to_string(1 << 20);
        Child reader = spawnChild("fc-paced-reader", {domain(), mode, "1", size});
        Child writer = spawnChild("fc-paced-writer", {domain(), mode, "1", size, "1", "1", std::to_string(kPeriodMs),
                                                      std::to_string(64 * 1024), "0"});
        const long long written = stampOf(writer, "WRITTEN", 60000);
        ASSERT_NE(written, 0);
        const Arrival a = expectArrivedWhole(reader, 1);
        EXPECT_GT(a.first - written, 14 * kPeriodNs);
        EXPECT_LT(a.first - written, 60 * kPeriodNs);
        expectAckedAndEnded(writer, reader);
    }
}

// A sample larger than a token goes out as the tokens pay for it: 1 MiB
// through a controller of 16 KiB a token, one token every 20 ms in a bucket
// of one, arrives intact in fragments of at most a token's payload, each
// datagram of them carrying no more, spread over the periods rather than
// all sent once the last token is paid.
TEST_F(FlowControl, ALargeSampleGoesOutAFragmentPerToken) {
    constexpr int kPeriodMs = 20;
    constexpr int kToken = 16 * 1024;
    constexpr int kSize = 1 << 20;
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the datagrams cannot be read";
    }
    char pattern[] = "/tmp/ddsc-fc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string wire = dir + "/paced.pcapng";
    const unsigned domainId = static_cast<unsigned>(std::atoi(domain().c_str()));
    {
        Capture capture(wire, "udp portrange " + std::to_string(firstPortOfDomain(domainId)) + "-" +
                                  std::to_string(lastPortOfDomain(domainId)));
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        Child reader = spawnChild("fc-paced-reader", {domain(), "udpv4", "1", std::to_string(kSize)});
        Child writer = spawnChild("fc-paced-writer", {domain(), "udpv4", "1", std::to_string(kSize), "1", "1",
                                                      std::to_string(kPeriodMs), std::to_string(kToken), "0"});
        ASSERT_NE(stampOf(writer, "WRITTEN", 60000), 0);
        expectArrivedWhole(reader, 1);
        expectAckedAndEnded(writer, reader);
        capture.stop();
    }
    // The sample's fragments: the datagrams of DATA_FRAG far larger than
    // anything discovery sends, with the time each was seen.
    const std::string out = run(tsharkReading(wire) +
                                "-Y 'rtps.sm.id == 0x16 && udp.length > 4096' -T fields -e frame.time_relative "
                                "-e udp.length -e rtps.data_frag.size");
    std::istringstream lines(out);
    std::vector<double> seen;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double at = 0;
        std::size_t length = 0;
        std::string sizes;
        fields >> at >> length >> sizes;
        seen.push_back(at);
        // A fragment's payload and the RTPS and UDP headers around it.
        EXPECT_LE(length, std::size_t{kToken} + 256) << line;
        for (std::size_t from = 0; from < sizes.size();) {
            const std::size_t comma = std::min(sizes.find(',', from), sizes.size());
            EXPECT_LE(std::atoi(sizes.substr(from, comma - from).c_str()), kToken) << line;
            from = comma + 1;
        }
    }
    ASSERT_GE(seen.size(), std::size_t{kSize / kToken}) << out;
    // 64 tokens, one a period: the first fragments leave long before the
    // last (sent all at once they would leave within a few periods).
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()) - *std::min_element(seen.begin(), seen.end()),
              40 * kPeriodMs / 1000.0);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// A repair of an asynchronous writer takes its controller's tokens as its
// first send did: requested while the bucket is empty, it waits for the
// next trigger, and then arrives.
TEST_F(FlowControl, ARepairWaitsForItsToken) {
    Child reader = spawnChild("fc-paced-reader", {domain(), "udpv4", "1", "64"});
    Child writer = spawnChild("fc-repair-writer", {domain()});
    const long long trigger = stampOf(writer, "TRIGGER", 60000);
    if (trigger == 0 && writer.wait(30000) == 77) {
        GTEST_SKIP() << "no nftables";
    }
    ASSERT_NE(trigger, 0);
    const Arrival a = expectArrivedWhole(reader, 1);
    EXPECT_GT(a.first, trigger);
    expectAckedAndEnded(writer, reader);
}

// A writer paced far slower than it writes, its history of four full of
// samples that wait for tokens: a write waits at most its blocking time
// and times out (rather than waiting for the tokens), and tried again, no
// sample is lost or reordered.
TEST_F(FlowControl, ASlowControllerTimesWritesOutAndLosesNothing) {
    Child reader = spawnChild("fc-paced-reader", {domain(), "default", "15", "64"});
    Child writer = spawnChild("fc-paced-writer", {domain(), "default", "15", "64", "1", "1", "200", "-1", "0", "4"});
    EXPECT_GT(stampOf(writer, "TIMEOUTS", 60000), 0);
    expectArrivedWhole(reader, 15);
    expectAckedAndEnded(writer, reader);
}

// An on-demand controller sends nothing until it is triggered; one trigger
// then sends everything written before it.
TEST_F(FlowControl, AnOnDemandControllerHoldsUntilTriggered) {
    Child reader = spawnChild("fc-paced-reader", {domain(), "default", "20", "100"});
    Child writer = spawnChild("fc-paced-writer", {domain(), "default", "20", "100", "-1", "-1", "0", "-1", "1000"});
    const long long trigger = stampOf(writer, "TRIGGER", 30000);
    ASSERT_NE(trigger, 0);
    const Arrival a = expectArrivedWhole(reader, 20);
    EXPECT_GT(a.first, trigger);
    expectAckedAndEnded(writer, reader);
}

// An asynchronous writer's publisher sends on a thread of its own, made
// with the publisher's first asynchronous writer and gone with the
// publisher; a writer deleted with samples its controller holds drops
// them; waits for asynchronous publishing last until the controller let
// everything go; a publisher that disables asynchronous writing takes
// no asynchronous writer.
TEST_F(FlowControl, ThePublishersThreadSendsWhatTheControllerReleases) {
    Child reader = spawnChild("fc-paced-reader", {domain(), "default", "10", "100"});
    Child writer = spawnChild("fc-async-writer", {domain(), "10", "100"});
    EXPECT_EQ(lineStarting(writer, "REFUSED", 30000), "REFUSED 1");
    EXPECT_EQ(lineStarting(writer, "THREADS", 30000), "THREADS 0");
    EXPECT_EQ(lineStarting(writer, "THREADS", 30000), "THREADS 1");
    EXPECT_EQ(lineStarting(writer, "DROPPED", 60000), "DROPPED 0");
    const std::string timeout = std::to_string(DDS_RETCODE_TIMEOUT);
    EXPECT_EQ(lineStarting(writer, "HELD", 60000), "HELD " + timeout + " " + timeout);
    EXPECT_EQ(lineStarting(writer, "PUBLISHED", 90000), "PUBLISHED 0 0");
    expectArrivedWhole(reader, 10);
    EXPECT_EQ(lineStarting(writer, "ACKED", 90000), "ACKED 0");
    EXPECT_EQ(lineStarting(writer, "GONE", 60000), "GONE 1 THREADS 0");
    EXPECT_EQ(reader.wait(30000), 0);
    EXPECT_EQ(writer.wait(30000), 0);
}

// One trigger of an on-demand controller releases two writers' samples
// in the order of its policy: round robin takes one of each in turn,
// earliest deadline first takes the writer without a latency budget
// first, highest priority first the writer of the higher priority, or the
// samples written with a higher priority of their own.
TEST_F(FlowControl, TheSchedulingPolicyOrdersTwoWritersSamples) {
    const std::pair<const char *, const char *> cases[] = {
        {"rr", "ORDER A0 B0 A1 B1 A2 B2 A3 B3"},
        {"edf", "ORDER B0 B1 B2 B3 A0 A1 A2 A3"},
        {"hpf", "ORDER B0 B1 B2 B3 A0 A1 A2 A3"},
        {"hpf-params", "ORDER A0 A1 A2 A3 B0 B1 B2 B3"},
    };
    for (const auto &[policy, order] : cases) {
        SCOPED_TRACE(policy);
        Child reader = spawnChild("fc-sched-reader", {domain()});
        Child writer = spawnChild("fc-sched-writer", {domain(), policy});
        EXPECT_EQ(lineStarting(writer, "TRIGGERED", 30000), "TRIGGERED");
        EXPECT_EQ(lineStarting(reader, "ORDER", 90000), order);
        EXPECT_EQ(lineStarting(writer, "ACKED", 90000), "ACKED 0 0");
        EXPECT_EQ(reader.wait(30000), 0);
        EXPECT_EQ(writer.wait(30000), 0);
    }
}

// A participant whose builtin writer of publications is asynchronous
// announces its writer only as the writer's flow controller releases the
// announcement, and one whose participant writer is asynchronous announces
// itself so: a remote reader matches it only after the trigger. A
// synchronous one announces them at once.
TEST_F(FlowControl, TheDiscoveryWritersAnnounceAsTheirControllerReleases) {
    for (const std::string paced : {"publications", "participant", "sync"}) {
        SCOPED_TRACE(paced);
        Child reader = spawnChild("fc-disc-reader", {domain()});
        Child writer = spawnChild("fc-disc-writer", {domain(), paced, "1500"});
        long long triggered = 0;
        if (paced == "participant") {
            parse(lineStarting(writer, "TRIGGER", 30000), triggered);
        }
        EXPECT_EQ(lineStarting(writer, "MATCHED", 90000), "MATCHED");
        if (paced == "publications") {
            parse(lineStarting(writer, "TRIGGER", 30000), triggered);
        }
        long long matched = -1;
        parse(lineStarting(reader, "MATCHED", 90000), matched);
        EXPECT_GT(matched, 0);
        EXPECT_GE(matched, triggered);
        EXPECT_EQ(lineStarting(writer, "DONE", 90000), "DONE 0");
        EXPECT_EQ(writer.wait(30000), 0);
        EXPECT_EQ(reader.wait(30000), 0);
    }
}

// What a reader of this process took, and when (steady clock).
struct Taken {
    std::vector<std::chrono::steady_clock::time_point> at;
    int count() const { return static_cast<int>(at.size()); }
};

// Takes what the reader holds now into taken.
void takeInto(DDS_DataReader *reader, Taken &taken) {
    const auto now = std::chrono::steady_clock::now();
    takeKeyedStrings(DDS_KeyedStringDataReader_narrow(reader),
                     [&](const DDS_KeyedString &, const DDS_SampleInfo &) { taken.at.push_back(now); });
}

// An asynchronous writer's samples reach a reader of another participant
// of its own process as they reach one of another process: held until
// an on-demand controller is triggered (its waits for asynchronous
// publishing and acknowledgments lasting until then), spread over the
// periods of a paced one. A reader of the writer's own participant gets
// them as they are written.
TEST_F(FlowControl, AnotherParticipantOfTheProcessIsHeldAndPacedToo) {
    constexpr int kSamples = 11;
    constexpr int kPeriodMs = 100;
    for (const bool onDemand : {true, false}) {
        SCOPED_TRACE(onDemand ? "on demand" : "paced");
        const DDS_DomainId_t id = std::atoi(domain().c_str());
        DDS_DomainParticipant *own = openKeyedStringParticipant(id, "udpv4");
        DDS_DomainParticipant *other = openKeyedStringParticipant(id, "udpv4");
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        DDS_FlowController *controller = nullptr;
        if (onDemand) {
            controller = DDS_DomainParticipant_lookup_flowcontroller(own, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME);
        } else {
            DDS_FlowControllerProperty_t property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
            property.token_bucket = {1, 1, -1, DDS_Duration_t{0, kPeriodMs * 1000000u}, -1};
            controller = DDS_DomainParticipant_create_flowcontroller(own, "paced", &property);
        }
        ASSERT_NE(controller, nullptr);
        const auto topicOf = [](DDS_DomainParticipant *p) {
            return DDS_DomainParticipant_create_topic(p, "InProcessPaced", DDS_KeyedStringTypeSupport_get_type_name(),
                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        };
        DDS_Topic *ownTopic = topicOf(own);
        const auto keepAll = [](DDS_DataReaderQos &qos) {
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        };
        DDS_DataWriter *writer = newWriter(
            DDS_DomainParticipant_create_publisher(own, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), ownTopic,
            [&](DDS_DataWriterQos &qos) {
                qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
                DDS_PublishModeQosPolicy_free_name(&qos.publish_mode);
                qos.publish_mode.flow_controller_name = DDS_String_dup(DDS_FlowController_get_name(controller));
            });
        DDS_DataReader *ownReader = newReader(
            DDS_DomainParticipant_create_subscriber(own, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), ownTopic, keepAll);
        DDS_DataReader *otherReader =
            newReader(DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                      topicOf(other), keepAll);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(ownReader, nullptr);
        ASSERT_NE(otherReader, nullptr);
        ASSERT_TRUE(awaitMatched(writer, 2));
        ASSERT_TRUE(awaitMatched(otherReader));

        auto *typed = DDS_KeyedStringDataWriter_narrow(writer);
        for (int i = 0; i < kSamples; ++i) {
            ASSERT_EQ(
                DDS_KeyedStringDataWriter_write_string_w_key(typed, "k", std::to_string(i).c_str(), &DDS_HANDLE_NIL),
                DDS_RETCODE_OK);
        }
        Taken ownTaken;
        Taken otherTaken;
        takeInto(ownReader, ownTaken);
        EXPECT_EQ(ownTaken.count(), kSamples) << "the writer's own participant";
        const DDS_Duration_t brief{0, 300000000};
        const DDS_Duration_t long_{30, 0};
        if (onDemand) {
            EXPECT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(writer, &brief), DDS_RETCODE_TIMEOUT);
            EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &brief), DDS_RETCODE_TIMEOUT);
            takeInto(otherReader, otherTaken);
            EXPECT_EQ(otherTaken.count(), 0) << "delivered untriggered";
            ASSERT_EQ(DDS_FlowController_trigger_flow(controller), DDS_RETCODE_OK);
        }
        ddstest::waitFor(
            [&] {
                takeInto(otherReader, otherTaken);
                return otherTaken.count() >= kSamples;
            },
            std::chrono::seconds(30));
        ASSERT_EQ(otherTaken.count(), kSamples);
        EXPECT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(writer, &long_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(writer, &long_), DDS_RETCODE_OK);
        if (!onDemand) {
            // One sample per token, the first on the bucket's first.
            const auto spanMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(otherTaken.at.back() - otherTaken.at.front())
                    .count();
            EXPECT_GE(spanMs, (kSamples - 1) * kPeriodMs * 8 / 10);
        }
        closeKeyedStringParticipant(other);
        closeKeyedStringParticipant(own);
    }
}

}  // namespace
