// Application acknowledgment between processes: a writer that asks for it
// hears of each acknowledgment of a reader of another process (its
// listener, with the reader's handle, the sample's identity and the
// reader's response), answers is_sample_app_acknowledged by them, and its
// wait_for_acknowledgments waits for them, timing out while a reader that
// acknowledges explicitly has not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/LogCapture.h"

namespace {

using namespace nettest;

struct Acknowledgment {
    DDS_InstanceHandle_t handle;
    DDS_SampleIdentity_t identity;
    bool hasResponse;
    std::string response;
};

// What the writer's listener heard, by sequence number.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<DDS_UnsignedLong, Acknowledgment> acks;
    int calls = 0;

    bool await(std::size_t count, std::chrono::seconds within) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, within, [&] { return acks.size() >= count; });
    }
};

void onAcknowledged(void *data, DDS_DataWriter *, const DDS_AcknowledgmentInfo *info) {
    auto *heard = static_cast<Heard *>(data);
    const DDS_Long n = DDS_OctetSeq_get_length(&info->response_data.value);
    std::string response;
    for (DDS_Long i = 0; i < n; ++i) {
        response += static_cast<char>(*DDS_OctetSeq_get_reference(&info->response_data.value, i));
    }
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->acks[info->sample_identity.sequence_number.low] =
        Acknowledgment{info->handle, info->sample_identity, info->response_flag == DDS_BOOLEAN_TRUE, response};
    ++heard->calls;
    heard->changed.notify_all();
}

class AppAckNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/appacknetXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        participant_ =
            openParticipant(domain_, [](DDS_DomainParticipantQos &qos) { return discoverOnlyOver(&qos, Kind::UDPV4); });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, topicName_.c_str());
        ASSERT_NE(topic_, nullptr);
    }
    // The writer, reliable and asking for automatic acknowledgment, with
    // the listener; tweak sets the rest (KEEP_ALL unless it says else).
    void makeWriter(const std::function<void(DDS_DataWriterQos &)> &tweak = [](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    }) {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
        tweak(qos);
        DDS_DataWriterListener listener{};
        listener.listener_data = &heard_;
        listener.on_application_acknowledgment = onAcknowledged;
        writer_ = DDS_Publisher_create_datawriter(publisher, topic_, &qos, &listener,
                                                  DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer_, nullptr);
    }
    void TearDown() override {
        touch("stop");
        closeParticipant(participant_);
        for (const char *name : {"ack", "stop"}) {
            std::remove((dir_ + "/" + name).c_str());
        }
        rmdir(dir_.c_str());
    }

    Child spawnReader(const char *mode) {
        return spawnChild("aa-reader", {std::to_string(domain_), topicName_, mode, dir_});
    }
    void touch(const char *name) { std::ofstream(dir_ + "/" + name) << "go\n"; }

    // Writes "v0", "v1", ... once the child's reader matched, and waits
    // until it took them all.
    void writeTaken(Child &reader, int count) {
        ASSERT_EQ(lineStarting(reader, "READY", 30000), "READY");
        ASSERT_TRUE(awaitMatched(writer_));
        auto *typed = DDS_KeyedStringDataWriter_narrow(writer_);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(typed, "k", ("v" + std::to_string(i)).c_str(),
                                                                   &DDS_HANDLE_NIL),
                      DDS_RETCODE_OK);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(lineStarting(reader, "GOT", 30000), "GOT " + std::to_string(i + 1));
        }
    }

    DDS_SampleIdentity_t identity(DDS_UnsignedLong sn) {
        DDS_SampleIdentity_t id{};
        const DDS_InstanceHandle_t self = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_));
        std::memcpy(id.writer_guid.value, self.key_hash.value, 16);
        id.sequence_number = DDS_SequenceNumber_t{0, sn};
        return id;
    }
    bool appAcknowledged(DDS_UnsignedLong sn) {
        DDS_Boolean acknowledged = DDS_BOOLEAN_FALSE;
        const DDS_SampleIdentity_t id = identity(sn);
        EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(writer_, &acknowledged, &id), DDS_RETCODE_OK);
        return acknowledged == DDS_BOOLEAN_TRUE;
    }
    DDS_ReturnCode_t waitForAcknowledgments(DDS_Long seconds, DDS_UnsignedLong nanoseconds = 0) {
        const DDS_Duration_t wait{seconds, nanoseconds};
        return DDS_DataWriter_wait_for_acknowledgments(writer_, &wait);
    }
    // The one matched reader's handle.
    DDS_InstanceHandle_t matchedReader() {
        DDS_InstanceHandleSeq readers = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_DataWriter_get_matched_subscriptions(writer_, &readers), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&readers), 1);
        const DDS_InstanceHandle_t h = DDS_InstanceHandleSeq_get_length(&readers) > 0
                                           ? *DDS_InstanceHandleSeq_get_reference(&readers, 0)
                                           : DDS_HANDLE_NIL;
        DDS_InstanceHandleSeq_finalize(&readers);
        return h;
    }
    // Each of sns 1..count was told once, from the matched reader, as this
    // writer's sample, with the response expected of it (NULL: none).
    void expectHeard(int count, const std::function<const char *(int)> &responseOf) {
        const DDS_InstanceHandle_t reader = matchedReader();
        const DDS_SampleIdentity_t first = identity(1);
        std::lock_guard<std::mutex> lock(heard_.mutex);
        EXPECT_EQ(heard_.calls, count);
        for (int i = 1; i <= count; ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            ASSERT_EQ(heard_.acks.count(static_cast<DDS_UnsignedLong>(i)), 1u);
            const Acknowledgment &a = heard_.acks[static_cast<DDS_UnsignedLong>(i)];
            EXPECT_EQ(std::memcmp(a.handle.key_hash.value, reader.key_hash.value, 16), 0);
            EXPECT_EQ(std::memcmp(a.identity.writer_guid.value, first.writer_guid.value, 16), 0);
            EXPECT_EQ(a.identity.sequence_number.high, 0);
            const char *response = responseOf(i - 1);
            EXPECT_EQ(a.hasResponse, response != nullptr);
            EXPECT_EQ(a.response, response != nullptr ? response : "");
        }
    }

    const DDS_DomainId_t domain_ = 1 + getpid() % 200;
    const std::string topicName_ = "AppAckNet" + std::to_string(getpid());
    std::string dir_;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    Heard heard_;
};

// The user's case: both ask for automatic acknowledgment; the reader takes
// and gives the loan back.
TEST_F(AppAckNetTest, AnAutomaticReaderOfAnotherProcessAcknowledgesWhatItTook) {
    makeWriter();
    Child reader = spawnReader("auto");
    writeTaken(reader, 3);
    ASSERT_TRUE(heard_.await(3, std::chrono::seconds(20)));
    expectHeard(3, [](int) { return nullptr; });
    for (DDS_UnsignedLong sn = 1; sn <= 3; ++sn) {
        EXPECT_TRUE(appAcknowledged(sn)) << sn;
    }
    EXPECT_FALSE(appAcknowledged(4));  // not written
    EXPECT_EQ(waitForAcknowledgments(20), DDS_RETCODE_OK);
}

// Until the explicit reader acknowledges, nothing is acknowledged and the
// wait times out; then the writer hears each acknowledgment with its
// response, and the wait returns.
TEST_F(AppAckNetTest, AnExplicitAcknowledgmentCarriesItsResponse) {
    makeWriter();
    Child reader = spawnReader("explicit");
    writeTaken(reader, 2);
    EXPECT_EQ(waitForAcknowledgments(0, 300000000), DDS_RETCODE_TIMEOUT);
    EXPECT_FALSE(appAcknowledged(1));
    EXPECT_FALSE(appAcknowledged(2));
    {
        std::lock_guard<std::mutex> lock(heard_.mutex);
        EXPECT_EQ(heard_.calls, 0);
    }
    touch("ack");
    ASSERT_EQ(lineStarting(reader, "ACKED", 30000), "ACKED 2");
    EXPECT_EQ(waitForAcknowledgments(20), DDS_RETCODE_OK);
    ASSERT_TRUE(heard_.await(2, std::chrono::seconds(20)));
    expectHeard(2, [](int i) { return i == 0 ? "response-v0" : "response-v1"; });
    EXPECT_TRUE(appAcknowledged(1));
    EXPECT_TRUE(appAcknowledged(2));
}

// Acknowledging all covers every sample the reader has had of the writer,
// told once with the last of them.
TEST_F(AppAckNetTest, AcknowledgingAllCoversWhatTheReaderHasHad) {
    makeWriter();
    Child reader = spawnReader("all");
    writeTaken(reader, 3);
    EXPECT_FALSE(appAcknowledged(1));
    touch("ack");
    ASSERT_EQ(lineStarting(reader, "ACKED", 30000), "ACKED all");
    ASSERT_TRUE(heard_.await(1, std::chrono::seconds(20)));
    EXPECT_EQ(waitForAcknowledgments(20), DDS_RETCODE_OK);
    std::lock_guard<std::mutex> lock(heard_.mutex);
    EXPECT_EQ(heard_.calls, 1);
    ASSERT_EQ(heard_.acks.count(3), 1u);
    EXPECT_TRUE(heard_.acks[3].hasResponse);
    EXPECT_EQ(heard_.acks[3].response, "all");
}

// A durable reader that joins late owes no acknowledgment of what the
// writer's history no longer holds: the wait returns once it acknowledged
// what it was sent.
TEST_F(AppAckNetTest, ADurableLateReaderOwesOnlyWhatItCanStillGet) {
    makeWriter([](DDS_DataWriterQos &qos) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 2;
    });
    auto *typed = DDS_KeyedStringDataWriter_narrow(writer_);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(typed, "k", ("v" + std::to_string(i)).c_str(),
                                                               &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    Child reader = spawnReader("auto-durable");
    ASSERT_EQ(lineStarting(reader, "READY", 30000), "READY");
    ASSERT_EQ(lineStarting(reader, "GOT", 30000), "GOT 4");
    ASSERT_EQ(lineStarting(reader, "GOT", 30000), "GOT 5");
    ASSERT_TRUE(heard_.await(2, std::chrono::seconds(20)));
    EXPECT_EQ(waitForAcknowledgments(20), DDS_RETCODE_OK);
    EXPECT_TRUE(appAcknowledged(5));
}

// On a link that drops datagrams, every acknowledgment still arrives (sent
// again until confirmed) and the writer takes each once, however often it
// comes (the confirmations are lost too).
TEST_F(AppAckNetTest, AcknowledgmentsLostOnTheWayComeAgainAndAreTakenOnce) {
    makeWriter();
    Child reader = spawnReader("auto");
    ASSERT_EQ(lineStarting(reader, "READY", 30000), "READY");
    ASSERT_TRUE(awaitMatched(writer_));
    if (!dropUdpPercent(40)) {
        GTEST_SKIP() << "nft is not available";
    }
    struct Restore {
        ~Restore() { stopDroppingUdpPackets(); }
    } restore;
    auto *typed = DDS_KeyedStringDataWriter_narrow(writer_);
    constexpr int kCount = 20;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(typed, "k", ("v" + std::to_string(i)).c_str(),
                                                               &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    ASSERT_TRUE(heard_.await(kCount, std::chrono::seconds(60)));
    EXPECT_EQ(waitForAcknowledgments(30), DDS_RETCODE_OK);
    // Repeats still on their way must find nothing new.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    expectHeard(kCount, [](int) { return nullptr; });
}

// A reader that never acknowledges holds the wait until it leaves, when it
// owes nothing any more.
TEST_F(AppAckNetTest, AReaderThatNeverAcknowledgesHoldsTheWaitUntilItLeaves) {
    makeWriter();
    Child reader = spawnReader("silent");
    writeTaken(reader, 2);
    EXPECT_EQ(waitForAcknowledgments(1), DDS_RETCODE_TIMEOUT);
    EXPECT_FALSE(appAcknowledged(2));
    // A reader that acknowledges neither in the protocol nor as the
    // application: the wait's two phases share its one deadline.
    ASSERT_EQ(kill(reader.pid, SIGSTOP), 0);
    auto *typed = DDS_KeyedStringDataWriter_narrow(writer_);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(typed, "k", "unseen", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForAcknowledgments(1), DDS_RETCODE_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1800));
    ASSERT_EQ(kill(reader.pid, SIGCONT), 0);
    touch("stop");
    EXPECT_EQ(reader.wait(30000), 0);
    ASSERT_TRUE(awaitUnmatched(writer_, std::chrono::seconds(30)));
    EXPECT_EQ(waitForAcknowledgments(5), DDS_RETCODE_OK);
    std::lock_guard<std::mutex> lock(heard_.mutex);
    EXPECT_EQ(heard_.calls, 0);
}

}  // namespace
