// A receiver with two local participants (A and B), each with one reader and
// one writer whose handlers record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/reda/Result.h"
#include "core/rtps/MessageReceiver.h"
#include "tests/core/rtps/RtpsWire.h"

namespace rtpswire {

constexpr MIGRtpsEntityId kLocalReader = 0x00000107u;  // user reader with key
constexpr MIGRtpsEntityId kLocalWriter = 0x00000102u;  // user writer with key
constexpr MIGRtpsEntityId kRemoteWriter = 0x00000202u;
constexpr MIGRtpsEntityId kRemoteReader = 0x00000207u;

// The handler receives pointers to the context and the submessage, so the fields a test looks at
// are copied here and stay readable after the receive call has returned. Of the unicast reply
// locators just the count is kept.
struct Delivery {
    MIGRtpsGuid local;
    std::uint8_t id;
    MIGRtpsGuidPrefix source;
    bool haveTimestamp;
    MIGRtpsTime timestamp;
    std::uint32_t unicastReplyCount;
};

// Holds a mutex and is therefore neither copyable nor movable. The listener it hands out carries
// its address, so it must stay alive and in place for as long as the receiver may call back.
struct Recorder {
    std::mutex mutex;
    std::vector<Delivery> deliveries;
    // acceptsWriter answers this for every writer.
    bool acceptsWriters = true;

    // Static because the listener takes plain function pointers; param is the Recorder that
    // listener() stored as the third member.
    static void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *sub,
                             const MIGRtpsGuid *local) {
        Recorder *self = static_cast<Recorder *>(param);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->deliveries.push_back({*local, sub->id, context->sourceGuidPrefix, context->haveTimestamp,
                                    context->timestamp, context->unicastReplyLocators.count});
    }
    // Reads the flag without the mutex, so set acceptsWriters while no other thread is delivering.
    static bool acceptsWriter(void *param, const MIGRtpsGuid *) {
        return static_cast<Recorder *>(param)->acceptsWriters;
    }
    MIGRtpsEndpointListener listener() { return {onSubmessage, acceptsWriter, this}; }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return deliveries.size();
    }
};

class RtpsReceiverFixture : public ::testing::Test {
protected:
    // The log masks are saved before the first assertion because googletest runs TearDown even
    // when SetUp fails, and TearDown writes these saved values back.
    void SetUp() override {
        MIGLog_getBitmaps(&savedSubmodules_, &savedInstrumentation_);
        receiver_ = MIGRtpsMessageReceiver_new();
        ASSERT_NE(receiver_, nullptr);
        a_ = prefixOf(kPrefixA);
        b_ = prefixOf(kPrefixB);
        ASSERT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver_, &a_), PRES_RETCODE_OK);
        ASSERT_EQ(MIGRtpsMessageReceiver_addParticipant(receiver_, &b_), PRES_RETCODE_OK);
        add(a_, kLocalReader, readerA_);
        add(a_, kLocalWriter, writerA_);
        add(b_, kLocalReader, readerB_);
        add(b_, kLocalWriter, writerB_);
    }
    // The receiver goes first, while the recorders its listeners point to still exist; they are
    // members and are destroyed after TearDown.
    void TearDown() override {
        MIGRtpsMessageReceiver_delete(receiver_);
        MIGLog_setBitmaps(savedSubmodules_, savedInstrumentation_);
    }
    // A failed ASSERT_EQ leaves just this helper: SetUp goes on with the next endpoint, although
    // the test is already marked as failed.
    void add(const MIGRtpsGuidPrefix &prefix, MIGRtpsEntityId id, Recorder &recorder) {
        const MIGRtpsGuid guid = MIGRtpsGuid_make(prefix, id);
        const MIGRtpsEndpointListener l = recorder.listener();
        ASSERT_EQ(MIGRtpsMessageReceiver_addEndpoint(receiver_, &guid, &l), PRES_RETCODE_OK);
    }
    void receive(const Bytes &datagram) {
        MIGRtpsMessageReceiver_receive(receiver_, datagram.data(), datagram.size(), nullptr);
    }
    MIGRtpsReceiverCounters counters() const {
        MIGRtpsReceiverCounters c;
        MIGRtpsMessageReceiver_getCounters(receiver_, &c);
        return c;
    }
    std::size_t delivered() { return readerA_.count() + readerB_.count() + writerA_.count() + writerB_.count(); }

public:
    // Submessages a remote writer or reader sends.
    static Bytes heartbeat(MIGRtpsEntityId reader = kLocalReader, bool le = true) {
        // A sequence number is a high word followed by a low word, so this announces changes 1 to
        // 3, with a heartbeat count of 1.
        return submessage(MIG_RTPS_HEARTBEAT, 0,
                          {eid(reader), eid(kRemoteWriter), u32(0), u32(1), u32(0), u32(3), u32(1)}, le);
    }
    static Bytes data(MIGRtpsEntityId reader = kLocalReader, bool le = true) {
        // The 16 is the distance from just after that field to the payload: two entity ids of 4
        // octets and a sequence number of 8. The payload is an octet token, so its CDR_LE header
        // and contents stay the same when le is false.
        return submessage(MIG_RTPS_DATA, MIG_RTPS_DATA_FLAG_D,
                          {u16(0), u16(16), eid(reader), eid(kRemoteWriter), u32(0), u32(1),
                           oct({0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4})},
                          le);
    }
    static Bytes ackNack(MIGRtpsEntityId writer = kLocalWriter, bool le = true) {
        // Base 1 with a bitmap of zero bits requests no change again; the last word is the count.
        return submessage(MIG_RTPS_ACKNACK, 0, {eid(kRemoteReader), eid(writer), u32(0), u32(1), u32(0), u32(1)}, le);
    }
    static Bytes infoDst(const Bytes &prefix) { return submessage(MIG_RTPS_INFO_DST, 0, {oct(prefix)}, true); }

protected:
    // Refusals are warnings, which the default masks do not print.
    void enableWarnings() {
        MIGLog_setBitmaps(0xffffffffu, OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN);
    }

    MIGRtpsMessageReceiver *receiver_ = nullptr;
    MIGRtpsGuidPrefix a_{}, b_{};
    Recorder readerA_, writerA_, readerB_, writerB_;

private:
    std::uint32_t savedSubmodules_ = 0;
    std::uint32_t savedInstrumentation_ = 0;
};

}  // namespace rtpswire
