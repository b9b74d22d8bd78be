// Bad input on the wire: each malformed datagram is refused and counted
// under its kind, what the submessage length still delimits goes on being
// handled, and the next datagram is handled as usual. The refusals are
// logged, at a rate that a flood cannot raise.
#include <gtest/gtest.h>

#include <string>

#include "core/rtps/ParameterList.h"
#include "tests/core/rtps/ReceiverFixture.h"
#include "tests/support/LogCapture.h"

using namespace rtpswire;

namespace {

using RtpsMalformedTest = RtpsReceiverFixture;

// A DATA body with the given flags, octetsToInlineQos and what follows the
// sequence number.
Bytes dataWith(std::uint8_t flags, std::uint32_t octetsToInlineQos, const std::vector<Token> &tail) {
    // octetsToInlineQos counts from the end of its own field. The two entity ids and the sequence
    // number take 4 + 4 + 8 = 16 octets, so 16 points right at tail, 8 points back into the
    // sequence number and 400 lies beyond the submessage.
    std::vector<Token> body = {u16(0), u16(octetsToInlineQos), eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(1)};
    body.insert(body.end(), tail.begin(), tail.end());
    return submessage(MIG_RTPS_DATA, flags, body, true);
}

// Start, count, fragment size and sample size go out unchecked, so a case can make them disagree
// with the payload. A sample of 20 in fragments of 8 has three of them, of 8, 8 and 4 octets:
// start 4 is past the sample, and count 2 from start 1 needs 16 octets where the case sends 8.
Bytes dataFrag(std::uint32_t start, std::uint32_t count, std::uint32_t size, std::uint32_t sampleSize,
               std::size_t payload) {
    // The 28 is octetsToInlineQos again, longer than in DATA by the fragment fields: 16 + 4 + 2 +
    // 2 + 4.
    return submessage(MIG_RTPS_DATA_FRAG, 0,
                      {u16(0), u16(28), eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(1), u32(start), u16(count),
                       u16(size), u32(sampleSize), zeros(payload)},
                      true);
}

// A submessage whose length field says length, whatever follows.
Bytes withLength(std::uint8_t id, std::uint16_t length, const Bytes &body) {
    // The length goes out low octet first to agree with the E flag set beside it. It is not
    // compared with the size of body, which is what the cases about wrong lengths rely on.
    return concat(
        {{id, MIG_RTPS_FLAG_E, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)}, body});
}

// One datagram with the effect it must have on the receiver's counters and on delivery.
struct Case {
    std::string name;
    Bytes datagram;
    // Where the refusal is counted: a submessage kind, or the message.
    int kind;               // MIGRtpsCounterKind, or -1 for the header
    // One of kMalformed, kDropped and kAccepted. It is not looked at when kind is kHeader, as a
    // refused message has a single counter.
    int outcome;            // which of the kind's counters goes up
    // Set where the start of the next submessage cannot be found, so that nothing after the bad
    // spot is handled.
    bool truncated;         // the rest of the datagram abandoned
    // Counted for one participant; the test doubles it, since these datagrams name no destination
    // and reach both.
    std::size_t delivered;  // submessages that still reached an endpoint
};

// Outside the range of submessage kinds, so it must never be used as an index; counted() tests for
// it first.
constexpr int kHeader = -1;
constexpr int kMalformed = 0;
constexpr int kDropped = 1;
constexpr int kAccepted = 2;

// Most rows put the bad submessage before a valid heartbeat, whose delivery proves that the
// receiver found its way past it. Where the bad one makes the rest unreadable, the valid heartbeat
// usually comes first instead. A new row should hold a single fault, or the counter it checks may
// go up for another reason.
std::vector<Case> cases() {
    const Bytes hb = RtpsReceiverFixture::heartbeat();
    const Bytes h = header();
    // The 28 octets after the submessage header, to be put behind a header with another length by
    // withLength.
    const Bytes hbBody(hb.begin() + 4, hb.end());
    // With length 0 the first heartbeat takes in the second one as its own tail, so one is
    // delivered, not two. With length 30 the body is 28 octets and 2 of filler, and the next
    // header starts two octets before hb: it reads id 0 and takes its length from hb's first two
    // octets, which runs past the end. The ACKNACK of 257 bits brings all nine bitmap words (36
    // octets), so only the limit of 256 is broken; the one of 256 bits needs 32 octets and has 12
    // left.
    std::vector<Case> c = {
        {"shorter than the header", Bytes(h.begin(), h.begin() + 10), kHeader, kMalformed, false, 0},
        {"not RTPS", concat({{'R', 'T', 'P', 'X'}, Bytes(h.begin() + 4, h.end()), hb}), kHeader, kMalformed, false, 0},
        {"protocol major 3", concat({header(kPrefixRemote, 3), hb}), kHeader, kMalformed, false, 0},
        {"truncated submessage header", concat({h, hb, {0x07, 0x01}}), MIG_RTPS_COUNTER_UNKNOWN, kMalformed, true, 1},
        {"length past the end", concat({h, hb, withLength(MIG_RTPS_HEARTBEAT, 200, hbBody)}),
         MIG_RTPS_COUNTER_HEARTBEAT, kMalformed, true, 1},
        {"INFO_TS of length 0 without I", concat({h, withLength(MIG_RTPS_INFO_TS, 0, {}), hb}),
         MIG_RTPS_COUNTER_INFO_TS, kMalformed, false, 1},
        {"PAD of length 0 is empty, not to the end", concat({h, withLength(MIG_RTPS_PAD, 0, {}), hb}),
         MIG_RTPS_COUNTER_PAD, kAccepted, false, 1},
        {"length 0 runs to the end", concat({h, withLength(MIG_RTPS_HEARTBEAT, 0, hbBody), hb}),
         MIG_RTPS_COUNTER_HEARTBEAT, kAccepted, false, 1},
        {"length not a multiple of 4 before another submessage",
         concat({h, withLength(MIG_RTPS_HEARTBEAT, 30, concat({hbBody, {0, 0}})), {0, 0}, hb}),
         MIG_RTPS_COUNTER_UNKNOWN, kMalformed, true, 1},
        {"unknown id", concat({h, withLength(0x55, 8, Bytes(8, 0xee)), hb}), MIG_RTPS_COUNTER_UNKNOWN, kDropped, false,
         1},
        {"vendor-specific id", concat({h, withLength(0xf0, 4, Bytes(4, 0xee)), hb}), MIG_RTPS_COUNTER_VENDOR_SPECIFIC,
         kDropped, false, 1},
        {"secure submessage", concat({h, withLength(0x30, 4, Bytes(4, 0xee)), hb}), MIG_RTPS_COUNTER_SECURE, kDropped,
         false, 1},
        {"HEARTBEAT shorter than its fields", concat({h, withLength(MIG_RTPS_HEARTBEAT, 12, Bytes(12, 0)), hb}),
         MIG_RTPS_COUNTER_HEARTBEAT, kMalformed, false, 1},
        {"HEARTBEAT firstSN 0",
         concat({h,
                 submessage(MIG_RTPS_HEARTBEAT, 0,
                            {eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(0), u32(0), u32(3), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_HEARTBEAT, kMalformed, false, 1},
        {"HEARTBEAT lastSN below firstSN - 1",
         concat({h,
                 submessage(MIG_RTPS_HEARTBEAT, 0,
                            {eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(5), u32(0), u32(3), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_HEARTBEAT, kMalformed, false, 1},
        {"DATA with D and K", concat({h, dataWith(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K, 16, {u32(0)}), hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"DATA writerSN 0",
         concat({h,
                 submessage(MIG_RTPS_DATA, MIG_RTPS_DATA_FLAG_D,
                            {u16(0), u16(16), eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(0), u32(0)}, true),
                 hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"octetsToInlineQos past the end", concat({h, dataWith(MIG_RTPS_DATA_FLAG_D, 400, {u32(0)}), hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"octetsToInlineQos inside the fixed fields", concat({h, dataWith(MIG_RTPS_DATA_FLAG_D, 8, {u32(0)}), hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"inline QoS without sentinel",
         concat({h, dataWith(MIG_RTPS_DATA_FLAG_Q, 16, {u16(MIG_RTPS_PID_STATUS_INFO), u16(4), u32(1)}), hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"inline QoS length not a multiple of 4",
         concat({h, dataWith(MIG_RTPS_DATA_FLAG_Q, 16, {u16(MIG_RTPS_PID_STATUS_INFO), u16(3), u32(1), u16(1), u16(0)}),
                 hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"inline QoS length past the end",
         concat(
             {h,
              dataWith(MIG_RTPS_DATA_FLAG_Q, 16, {u16(MIG_RTPS_PID_STATUS_INFO), u16(0x100), u32(1), u16(1), u16(0)}),
              hb}),
         MIG_RTPS_COUNTER_DATA, kMalformed, false, 1},
        {"ACKNACK numBits over 256",
         concat({h,
                 submessage(MIG_RTPS_ACKNACK, 0,
                            {eid(kRemoteReader), eid(kLocalWriter), u32(0), u32(1), u32(257), zeros(36), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_ACKNACK, kMalformed, false, 1},
        {"ACKNACK bitmap words missing",
         concat({h,
                 submessage(MIG_RTPS_ACKNACK, 0,
                            {eid(kRemoteReader), eid(kLocalWriter), u32(0), u32(1), u32(256), zeros(8)}, true),
                 hb}),
         MIG_RTPS_COUNTER_ACKNACK, kMalformed, false, 1},
        {"ACKNACK bitmap base 0",
         concat({h,
                 submessage(MIG_RTPS_ACKNACK, 0,
                            {eid(kRemoteReader), eid(kLocalWriter), u32(0), u32(0), u32(0), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_ACKNACK, kMalformed, false, 1},
        {"GAP start 0",
         concat({h,
                 submessage(MIG_RTPS_GAP, 0,
                            {eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(0), u32(0), u32(1), u32(0)}, true),
                 hb}),
         MIG_RTPS_COUNTER_GAP, kMalformed, false, 1},
        {"DATA_FRAG fragment number 0", concat({h, dataFrag(0, 1, 8, 20, 8), hb}), MIG_RTPS_COUNTER_DATA_FRAG,
         kMalformed, false, 1},
        {"DATA_FRAG fragment past the sample", concat({h, dataFrag(4, 1, 8, 20, 8), hb}), MIG_RTPS_COUNTER_DATA_FRAG,
         kMalformed, false, 1},
        {"DATA_FRAG absurd sample size", concat({h, dataFrag(1, 1, 8, 0xffffffffu, 8), hb}), MIG_RTPS_COUNTER_DATA_FRAG,
         kMalformed, false, 1},
        {"DATA_FRAG fragment size 0", concat({h, dataFrag(1, 1, 0, 20, 8), hb}), MIG_RTPS_COUNTER_DATA_FRAG, kMalformed,
         false, 1},
        {"DATA_FRAG fragment larger than the sample", concat({h, dataFrag(1, 1, 64, 20, 20), hb}),
         MIG_RTPS_COUNTER_DATA_FRAG, kMalformed, false, 1},
        {"DATA_FRAG fragments missing", concat({h, dataFrag(1, 2, 8, 20, 8), hb}), MIG_RTPS_COUNTER_DATA_FRAG,
         kMalformed, false, 1},
        {"NACK_FRAG fragment number 0",
         concat({h,
                 submessage(MIG_RTPS_NACK_FRAG, 0,
                            {eid(kRemoteReader), eid(kLocalWriter), u32(0), u32(1), u32(0), u32(0), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_NACK_FRAG, kMalformed, false, 1},
        {"HEARTBEAT_FRAG last fragment 0",
         concat({h,
                 submessage(MIG_RTPS_HEARTBEAT_FRAG, 0,
                            {eid(kLocalReader), eid(kRemoteWriter), u32(0), u32(1), u32(0), u32(1)}, true),
                 hb}),
         MIG_RTPS_COUNTER_HEARTBEAT_FRAG, kMalformed, false, 1},
        {"INFO_REPLY locator count past the end",
         concat({h, submessage(MIG_RTPS_INFO_REPLY, 0, {u32(0x10000000u), zeros(24)}, true), hb}),
         MIG_RTPS_COUNTER_INFO_REPLY, kMalformed, false, 1},
        {"INFO_DST cut short", concat({h, withLength(MIG_RTPS_INFO_DST, 8, Bytes(8, 1)), hb}),
         MIG_RTPS_COUNTER_INFO_DST, kMalformed, false, 1},
    };
    return c;
}

// Reads the one counter that a case is about, so that the test can compare it before and after.
std::uint64_t counted(const MIGRtpsReceiverCounters &c, const Case &k) {
    if (k.kind == kHeader) {
        return c.malformedMessages;
    }
    // Reached only with a real kind, as the header case has returned above.
    const MIGRtpsSubmessageCounters &s = c.submessages[k.kind];
    return k.outcome == kMalformed ? s.malformed : k.outcome == kDropped ? s.dropped : s.accepted;
}

TEST_F(RtpsMalformedTest, EveryBadDatagramIsRefusedAndTheRestStillHandled) {
    // Without INFO_DST, its DATA and its heartbeat each reach both participants: four deliveries,
    // the 4 added below.
    const Bytes good = concat({header(), data(), heartbeat()});
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        const std::size_t before = delivered();
        // One receiver takes every case and its counters are not reset in between, so only the
        // difference belongs to this case.
        const MIGRtpsReceiverCounters c0 = counters();
        receive(k.datagram);
        const MIGRtpsReceiverCounters c1 = counters();
        EXPECT_EQ(counted(c1, k) - counted(c0, k), 1u);
        // Checked in every case, so a refusal that wrongly gave up the rest of the datagram shows
        // here as well as in the deliveries.
        EXPECT_EQ(c1.truncatedMessages - c0.truncatedMessages, k.truncated ? 1u : 0u);
        // The heartbeat goes to both participants' readers.
        EXPECT_EQ(delivered() - before, 2 * k.delivered);

        // Sent after each bad datagram to show that no state of it, such as a half-read
        // submessage, is carried into the next one.
        receive(good);
        // Still measured from before the bad datagram, so its own deliveries are part of the sum.
        EXPECT_EQ(delivered() - before, 2 * k.delivered + 4) << "the next datagram is handled";
    }
    // Cut every valid datagram short at every length: nothing but refusals.
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Results are not compared here; each call only has to return. The last length tried is
        // one octet short of the whole datagram.
        MIGRtpsMessageReceiver_receive(receiver_, good.data(), n, nullptr);
    }
    // A null pointer with length 0 has to be taken as an empty datagram, without being read.
    MIGRtpsMessageReceiver_receive(receiver_, nullptr, 0, nullptr);
}

TEST_F(RtpsMalformedTest, RefusalsAreLoggedAtADecreasingRate) {
    enableWarnings();
    LogCapture log;
    // Well formed but for the two flags that exclude each other, so that all the refusals are of
    // one kind and share one count.
    const Bytes bad = concat({header(), dataWith(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K, 16, {u32(0)})});
    // 100 lies between 64 and 128, so the seventh line is the last one due; a count of 128 or more
    // would add an eighth.
    for (int i = 0; i < 100; ++i) {
        receive(bad);
    }
    // The counter goes up with each refusal, logged or not, so the sparse log loses no numbers.
    EXPECT_EQ(counters().submessages[MIG_RTPS_COUNTER_DATA].malformed, 100u);
    // The 1st, 2nd, 4th, ..., 64th.
    EXPECT_EQ(log.count("Malformed RTPS DATA submessage refused: DATA with both data and key flags"), 7u) << log.all();
    // The last line tells the total at the time it was written, 64, and not the 100 reached since.
    EXPECT_TRUE(log.contains("(64 refused so far)"));
    const Bytes h = header();
    // Five octets are too few for a header, so this is refused as a message and not as a
    // submessage. Its count is separate: it is logged as the first one in spite of the 100 before
    // it.
    receive(Bytes(h.begin(), h.begin() + 5));
    EXPECT_TRUE(log.contains("Malformed RTPS message refused: shorter than the RTPS header (1 refused so far)"));
}

}  // namespace
