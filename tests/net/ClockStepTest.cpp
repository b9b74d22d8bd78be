// Steps of the wall clock during a stream (an hour forward and back, made
// in this program's own clock, support/SteppedWallClock.h) move no period:
// deadline misses keep coming one a period, a writer whose assertions stop
// loses its liveliness once, a time-based filter keeps accepting one
// sample a period, and a lifespan ends when it should, neither at the step
// nor never. The same in one process and with the stepping side in
// another, whose clock may also run an hour apart from ours from its start
// (lifespan then counts from a sample's arrival).
#include <gtest/gtest.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/ClockStepRoles.h"
#include "net/NetTestSupport.h"
#include "support/SteppedWallClock.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr long long kHourMs = 3600LL * 1000;

struct Step {
    const char *name;
    long long ms;
    // The participant's "dds.clock.internal_clock" (nullptr: not set).
    const char *internalClock = nullptr;
};

const Step kSteps[] = {{"BackAnHour", -kHourMs},
                       {"ForwardAnHour", kHourMs},
                       {"BackTenDays", -240 * kHourMs},
                       {"BackAnHourInternalMonotonic", -kHourMs, "monotonic"},
                       // Periods stay on the monotonic clock all the same.
                       {"BackAnHourInternalSystem", -kHourMs, "system"}};

std::string stepName(const testing::TestParamInfo<Step> &info) { return info.param.name; }

// Within [least, most]: one count a period over the time watched, never a
// burst for the hour a step seemed to last, nor nothing.
void expectPaced(long count, long least, long most, const char *what) {
    EXPECT_GE(count, least) << what;
    EXPECT_LE(count, most) << what;
}

class ClockStepTest : public testing::TestWithParam<Step> {
protected:
    void SetUp() override {
        participant_ = openParticipant(domain_, [this](DDS_DomainParticipantQos &qos) {
            const char *internal = GetParam().internalClock;
            return discoverOnlyOver(&qos, Kind::UDPV4) &&
                   (internal == nullptr ||
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.clock.internal_clock", internal,
                                                             DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK);
        });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, topicName_.c_str());
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        ASSERT_NE(subscriber_, nullptr);
    }
    void TearDown() override {
        walltest::reset();
        closeParticipant(participant_);
    }
    milliseconds step() const { return milliseconds(GetParam().ms); }
    std::string stepArg() const { return std::to_string(GetParam().ms); }

    // Writes k every 10 ms until stop is set.
    static void writeUntil(DDS_DataWriter *dw, const std::atomic<bool> &stop) {
        auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
        for (int i = 0; !stop.load(); ++i) {
            DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", std::to_string(i).c_str(), &DDS_HANDLE_NIL);
            std::this_thread::sleep_for(milliseconds(10));
        }
    }

    const DDS_DomainId_t domain_ = 1 + getpid() % 200;
    const std::string topicName_ = "ClockStep" + std::to_string(getpid());
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

// About ten accepted per second through a 100 ms filter, and a miss every
// 300 ms of silence on each side: 1.5 s after the step and 2 s of silence.
void expectFilterAndDeadlines(const ClockFilterCounts &c) {
    expectPaced(c.before, 5, 11, "accepted in the second before the step");
    expectPaced(c.after, 7, 16, "accepted in the 1.5 s after the step");
    expectPaced(c.missed, 3, 8, "requested deadline misses in 2 s of silence");
}

TEST_P(ClockStepTest, FilterAndDeadlinesKeepTheirPeriodsInOneProcess) {
    DDS_DataReader *reader = newReader(subscriber_, topic_, clockFilterReaderQos);
    DDS_DataWriter *writer = newWriter(publisher_, topic_, clockStreamWriterQos);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    std::atomic<bool> stop{false};
    std::thread stream([&] { writeUntil(writer, stop); });
    const ClockFilterCounts counts =
        runClockFilterReader(reader, step(), [&](const ClockFilterCounts &) { stop.store(true); });
    stop.store(true);
    stream.join();
    expectFilterAndDeadlines(counts);
    DDS_OfferedDeadlineMissedStatus offered{};
    ASSERT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(writer, &offered), DDS_RETCODE_OK);
    // The writer wrote on through the step: its misses are those of the
    // silence (2.2 s, with the reader's last look).
    expectPaced(offered.total_count, 3, 9, "offered deadline misses");
}

TEST_P(ClockStepTest, FilteredReaderInAnotherProcessKeepsItsPeriods) {
    Child peer = spawnChild("cs-filter-reader", {std::to_string(domain_), topicName_, stepArg()});
    ASSERT_EQ(lineStarting(peer, "READY", 30000), "READY");
    DDS_DataWriter *writer = newWriter(publisher_, topic_, clockStreamWriterQos);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(awaitMatched(writer));
    std::atomic<bool> stop{false};
    std::thread stream([&] { writeUntil(writer, stop); });
    const std::string accepted = lineStarting(peer, "ACCEPTED", 40000);
    stop.store(true);
    stream.join();
    ClockFilterCounts counts;
    parse(accepted, counts.before, counts.after);
    parse(lineStarting(peer, "MISSED", 10000), counts.missed);
    expectFilterAndDeadlines(counts);
    release(peer);
}

// Lost once, a lease after the writes stop, and not while they go on; a
// deadline miss every 300 ms of the 2.5 s after.
void expectLiveliness(const ClockLivelinessCounts &c) {
    EXPECT_EQ(c.lostWhileWriting, 0);
    EXPECT_EQ(c.lost, 1);
    expectPaced(c.missed, 4, 10, "offered deadline misses in 2.5 s of silence");
}

TEST_P(ClockStepTest, WriterLosesItsLivelinessInOneProcess) {
    DDS_DataReader *reader = newReader(subscriber_, topic_, clockFilterReaderQos);
    DDS_DataWriter *writer = newWriter(publisher_, topic_, clockLivelinessWriterQos);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    expectLiveliness(runClockLivelinessWriter(writer, step()));
}

TEST_P(ClockStepTest, WriterInAnotherProcessLosesItsLiveliness) {
    DDS_DataReader *reader = newReader(subscriber_, topic_, clockFilterReaderQos);
    ASSERT_NE(reader, nullptr);
    Child peer = spawnChild("cs-liveliness-writer", {std::to_string(domain_), topicName_, stepArg()});
    ClockLivelinessCounts counts;
    parse(lineStarting(peer, "STOPPED", 40000), counts.lost, counts.missed, counts.lostWhileWriting);
    expectLiveliness(counts);
    release(peer);
}

// A lifespan counts from the write: a step right after it neither ends it
// at once nor keeps the samples past it.
TEST_P(ClockStepTest, LifespanEndsOnTimeInOneProcess) {
    constexpr int kLifespanMs = 1500;
    constexpr int kCount = 20;
    DDS_DataReader *reader = newReader(subscriber_, topic_, [](DDS_DataReaderQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    });
    DDS_DataWriter *dw = newWriter(publisher_, topic_, [](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.lifespan.duration = {kLifespanMs / 1000, (kLifespanMs % 1000) * 1000000u};
    });
    ASSERT_NE(reader, nullptr);
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    ASSERT_NE(writer, nullptr);
    const auto wrote = Clock::now();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", std::to_string(i).c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    const ClockLifespanCounts c = runClockLifespanReader(reader, kCount, step(), milliseconds(kLifespanMs + 700));
    EXPECT_EQ(c.held, kCount);
    // Unless the machine stalled for most of the lifespan, the step came
    // well within it.
    if (c.keptAt - wrote < milliseconds(kLifespanMs - 300)) {
        EXPECT_EQ(c.kept, kCount) << "expired at the step";
    }
    EXPECT_EQ(c.left, 0) << "kept past the lifespan";
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStepTest, testing::ValuesIn(kSteps), stepName);

// "dds.clock.external_clock" names the clock of what applications see:
// with the monotonic clock, the current time and a sample's source and
// reception timestamps read it, whatever the wall clock does.
TEST(ExternalClockTest, StampsSamplesAndTheCurrentTime) {
    walltest::ResetOnExit resetClock;
    const DDS_DomainId_t domain = 1 + getpid() % 200;
    DDS_DomainParticipant *participant = openParticipant(domain, [](DDS_DomainParticipantQos &qos) {
        return discoverOnlyOver(&qos, Kind::UDPV4) &&
               DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.clock.external_clock", " monotonic ",
                                                        DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK;
    });
    ASSERT_NE(participant, nullptr);
    Closing closing{participant};
    DDS_Topic *topic = keyedStringTopic(participant, ("ClockStamp" + std::to_string(getpid())).c_str());
    DDS_DataReader *reader =
        newReader(DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), topic,
                  [](DDS_DataReaderQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; });
    auto *writer = DDS_KeyedStringDataWriter_narrow(
        newWriter(DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), topic,
                  [](DDS_DataWriterQos &qos) { qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS; }));
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    walltest::step(milliseconds(kHourMs));
    const auto monotonicSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec);
    };
    const auto expectMonotonic = [&](const DDS_Time_t &t, const char *what) {
        EXPECT_LE(std::llabs(static_cast<long long>(t.sec) - monotonicSeconds()), 10) << what;
    };
    DDS_Time_t now{};
    ASSERT_EQ(DDS_DomainParticipant_get_current_time(participant, &now), DDS_RETCODE_OK);
    expectMonotonic(now, "current time");
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    int got = 0;
    takeKeyedStrings(DDS_KeyedStringDataReader_narrow(reader),
                     [&](const DDS_KeyedString &, const DDS_SampleInfo &info) {
                         expectMonotonic(info.source_timestamp, "source timestamp");
                         expectMonotonic(info.reception_timestamp, "reception timestamp");
                         ++got;
                     });
    EXPECT_EQ(got, 1);
}

// A reader of another process on a host whose clock is apart from ours:
// the writer's lifespan counts from each sample's arrival there. A durable
// reader that joins late gets none of what expired before it came.
struct Apart {
    const char *name;
    long long readerOffsetMs;
    bool lateJoiner;
};

const Apart kApart[] = {{"SameClock", 0, false},
                        {"ReaderAnHourAhead", kHourMs, false},
                        {"ReaderAnHourBehind", -kHourMs, false},
                        {"LateJoinerAnHourAhead", kHourMs, true}};

class RemoteLifespanTest : public testing::TestWithParam<Apart> {
protected:
    void SetUp() override {
        participant_ =
            openParticipant(domain_, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, topicName_.c_str());
        ASSERT_NE(topic_, nullptr);
    }
    void TearDown() override { closeParticipant(participant_); }

    const DDS_DomainId_t domain_ = 1 + getpid() % 200;
    const std::string topicName_ = "ClockLifespan" + std::to_string(getpid());
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

TEST_P(RemoteLifespanTest, SamplesExpireALifespanAfterTheyArrive) {
    constexpr int kLifespanMs = 1000;
    const Apart &apart = GetParam();
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *dw = newWriter(publisher, topic_, [](DDS_DataWriterQos &qos) {
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.lifespan.duration = {kLifespanMs / 1000, 0};
    });
    auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
    ASSERT_NE(writer, nullptr);
    const auto write = [&](const std::string &value) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, "k", value.c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    };
    const auto spawnReader = [&](int expect) {
        return spawnChildVia({}, "cs-lifespan-reader",
                             {std::to_string(domain_), topicName_, std::to_string(expect),
                              std::to_string(kLifespanMs + 500), apart.lateJoiner ? "1" : "0"},
                             {"DDS_C_TEST_WALL_OFFSET_MS=" + std::to_string(apart.readerOffsetMs)});
    };
    Child peer;
    if (apart.lateJoiner) {
        for (int i = 0; i < 3; ++i) {
            write("old" + std::to_string(i));
        }
        std::this_thread::sleep_for(milliseconds(kLifespanMs + 500));
        peer = spawnReader(1);
        ASSERT_EQ(lineStarting(peer, "READY", 30000), "READY");
        ASSERT_TRUE(awaitMatched(dw));
        write("fresh");
    } else {
        peer = spawnReader(3);
        ASSERT_EQ(lineStarting(peer, "READY", 30000), "READY");
        ASSERT_TRUE(awaitMatched(dw));
        for (int i = 0; i < 3; ++i) {
            write(std::to_string(i));
        }
    }
    const std::string line = lineStarting(peer, "HELD", 40000);
    int held = -1, left = -1;
    std::string values;
    parse(line, held, values, left);
    if (apart.lateJoiner) {
        EXPECT_EQ(values, "fresh") << line;
    } else {
        EXPECT_EQ(held, 3) << line;
    }
    EXPECT_EQ(left, 0) << line;
    release(peer);
}

INSTANTIATE_TEST_SUITE_P(Clocks, RemoteLifespanTest, testing::ValuesIn(kApart),
                         [](const testing::TestParamInfo<Apart> &info) { return std::string(info.param.name); });

}  // namespace
