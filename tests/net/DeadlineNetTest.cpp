// A missed deadline is told one period after the instance's last sample,
// for each instance on its own, whatever the time the endpoint was made
// at: instances written half a period apart miss half a period apart, each
// in a call of its own that names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

constexpr int kPeriodMs = 2000;
constexpr int kGapMs = 500;
constexpr int kKeys = 4;  // written 0, 0.5, 1 and 1.5 s after the match

// The instances' last samples and the misses told, as the listeners saw
// them (on the library's threads).
struct Timeline {
    struct Miss {
        Clock::time_point at;
        DDS_InstanceHandle_t instance;
        DDS_Long change;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<DDS_InstanceHandle_t, Clock::time_point>> written;
    std::vector<Miss> misses;
    std::vector<std::string> failures;

    void miss(const DDS_InstanceHandle_t &instance, DDS_Long change) {
        std::lock_guard<std::mutex> lock(mutex);
        misses.push_back({Clock::now(), instance, change});
        changed.notify_all();
    }
    void wrote(const DDS_InstanceHandle_t &instance, Clock::time_point at) {
        std::lock_guard<std::mutex> lock(mutex);
        written.emplace_back(instance, at);
        changed.notify_all();
    }
    const Miss *firstMissOf(const DDS_InstanceHandle_t &instance) const {
        for (const Miss &m : misses) {
            if (DDS_InstanceHandle_equals(&m.instance, &instance)) {
                return &m;
            }
        }
        return nullptr;
    }
    bool everyInstanceMissed() const {
        if (written.size() < kKeys) {
            return false;
        }
        for (const auto &w : written) {
            if (firstMissOf(w.first) == nullptr) {
                return false;
            }
        }
        return true;
    }
};

Timeline *timelineOf(void *data) { return static_cast<Timeline *>(data); }

// The first sample of each instance, as it arrives.
void onData(void *data, DDS_DataReader *reader) {
    const auto now = Clock::now();
    takeKeyedStrings(DDS_KeyedStringDataReader_narrow(reader),
                     [&](const DDS_KeyedString &, const DDS_SampleInfo &info) {
                         timelineOf(data)->wrote(info.instance_handle, now);
                     });
}

enum class Side { Requested, Offered };

// Reliable, with the test's deadline: the QoS of both sides.
template <typename Qos>
void withTheDeadline(Qos &qos) {
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.deadline.period = {kPeriodMs / 1000, 0};
}

class DeadlineNetTest : public ::testing::TestWithParam<Side> {
protected:
    void SetUp() override {
        participant_ =
            openParticipant(domain_, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, topicName_.c_str());
        ASSERT_NE(topic_, nullptr);
    }
    void TearDown() override { closeParticipant(participant_); }

    // A reader of this process requesting the deadline, fed by a writer
    // of another that writes the instances.
    void readFromAnotherProcess(Timeline &timeline, Child &peer) {
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
        listener.listener_data = &timeline;
        listener.on_data_available = onData;
        listener.on_requested_deadline_missed = [](void *data, DDS_DataReader *,
                                                   const DDS_RequestedDeadlineMissedStatus *status) {
            timelineOf(data)->miss(status->last_instance_handle, status->total_count_change);
        };
        reader_ = newReader(subscriber, topic_, withTheDeadline<DDS_DataReaderQos>, &listener,
                            DDS_DATA_AVAILABLE_STATUS | DDS_REQUESTED_DEADLINE_MISSED_STATUS);
        ASSERT_NE(reader_, nullptr);
        ASSERT_EQ(lineStarting(peer, "WROTE", 60000), "WROTE");
    }

    // A writer of this process offering the deadline writes the instances
    // for a reader of another.
    void writeToAnotherProcess(Timeline &timeline, Child &peer) {
        ASSERT_EQ(lineStarting(peer, "READY", 30000), "READY");
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriterListener listener{};
        listener.listener_data = &timeline;
        listener.on_offered_deadline_missed = [](void *data, DDS_DataWriter *,
                                                 const DDS_OfferedDeadlineMissedStatus *status) {
            timelineOf(data)->miss(status->last_instance_handle, status->total_count_change);
        };
        DDS_DataWriter *dw = newWriter(publisher, topic_, withTheDeadline<DDS_DataWriterQos>, &listener,
                                       DDS_OFFERED_DEADLINE_MISSED_STATUS);
        auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(awaitMatched(dw));
        const auto matched = Clock::now();
        for (int i = 0; i < kKeys; ++i) {
            std::this_thread::sleep_until(matched + std::chrono::milliseconds(i * kGapMs));
            const std::string key = "k" + std::to_string(i);
            ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), "v", &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
            timeline.wrote(DDS_KeyedStringDataWriter_lookup_instance_w_key(writer, key.c_str()), Clock::now());
        }
    }

    // Outlives the listeners, which the participant's deletion ends.
    Timeline timeline_;
    const DDS_DomainId_t domain_ = 1 + getpid() % 200;
    const std::string topicName_ = "DeadlineNet" + std::to_string(getpid());
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
};

TEST_P(DeadlineNetTest, EachInstanceMissesOnePeriodAfterItsLastSample) {
    Timeline &timeline = timeline_;
    const bool requested = GetParam() == Side::Requested;
    Child peer = requested ? spawnChild("ls-keys-writer", {std::to_string(domain_), topicName_, std::to_string(kKeys),
                                                           std::to_string(kGapMs), std::to_string(kPeriodMs)})
                           : spawnChild("ls-reader", {std::to_string(domain_), topicName_, "60000", "0"});
    if (requested) {
        readFromAnotherProcess(timeline, peer);
    } else {
        writeToAnotherProcess(timeline, peer);
    }
    if (HasFatalFailure()) {
        return;
    }
    std::unique_lock<std::mutex> lock(timeline.mutex);
    // The last instance misses 3.5 s after the match; late ones well after.
    timeline.changed.wait_for(lock, std::chrono::milliseconds(kGapMs * kKeys + kPeriodMs * 3),
                              [&] { return timeline.everyInstanceMissed(); });
    ASSERT_EQ(timeline.written.size(), static_cast<std::size_t>(kKeys));
    ASSERT_FALSE(timeline.misses.empty());
    // On time within the event thread's wake-up on a busy machine; a check
    // at a pace of its own is up to a period late.
    const auto expectOnTime = [](Clock::time_point wrote, Clock::time_point missed, const std::string &what) {
        const auto afterMs = std::chrono::duration_cast<std::chrono::milliseconds>(missed - wrote).count();
        EXPECT_GE(afterMs, kPeriodMs - 100) << what;
        EXPECT_LE(afterMs, kPeriodMs + 450) << what;
    };
    expectOnTime(timeline.written.front().second, timeline.misses.front().at, "the first miss");
    for (std::size_t i = 0; i < timeline.written.size(); ++i) {
        const auto &[instance, at] = timeline.written[i];
        const std::string what = "instance " + std::to_string(i);
        const Timeline::Miss *miss = timeline.firstMissOf(instance);
        if (miss == nullptr) {
            ADD_FAILURE() << what << " never named by a miss";
            continue;
        }
        expectOnTime(at, miss->at, what);
        EXPECT_EQ(miss->change, 1) << what << " missed together with another";
    }
    lock.unlock();
    release(peer);
}

INSTANTIATE_TEST_SUITE_P(Sides, DeadlineNetTest, ::testing::Values(Side::Requested, Side::Offered),
                         [](const ::testing::TestParamInfo<Side> &info) {
                             return info.param == Side::Requested ? "Requested" : "Offered";
                         });

}  // namespace
