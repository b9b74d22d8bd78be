// Forged and inconsistent submessages: each is refused or clamped, the
// engines' state stays bounded, and nothing already accepted is lost.
#include "core/osapi/Heap.h"
#include "tests/core/rtps/ProtocolFixture.h"

using namespace rtps_protocol_test;

namespace {

constexpr std::int64_t HUGE_SN = INT64_C(1) << 62;

MIGRtpsSubmessage heartbeat(MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last, std::uint32_t count) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT;
    s.u.heartbeat = {MIG_RTPS_ENTITYID_UNKNOWN, WRITER_GUID.objectId, first, last, count};
    return s;
}

MIGRtpsSubmessage gap(MIGRtpsSequenceNumber start, MIGRtpsSequenceNumber base, std::uint32_t numBits) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_GAP;
    s.u.gap.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
    s.u.gap.writerId = WRITER_GUID.objectId;
    s.u.gap.gapStart = start;
    s.u.gap.gapList.bitmapBase = base;
    s.u.gap.gapList.numBits = numBits;
    return s;
}

const std::uint8_t kPayload[16] = {0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::uint8_t kBadQos[] = {0xff, 0x4f, 4, 0, 1, 2, 3, 4, 1, 0, 0, 0};  // must-understand 0x4fff
const std::uint8_t kNoSentinel[] = {0x70, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

MIGRtpsSubmessage data(MIGRtpsSequenceNumber sn, MIGRtpsEntityId writerId = WRITER_GUID.objectId,
                       MIGRtpsEntityId readerId = MIG_RTPS_ENTITYID_UNKNOWN) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    s.flags = MIG_RTPS_DATA_FLAG_D;
    s.u.data.readerId = readerId;
    s.u.data.writerId = writerId;
    s.u.data.writerSN = sn;
    s.u.data.payload = kPayload;
    s.u.data.payloadLength = sizeof kPayload;
    return s;
}

MIGRtpsSubmessage withQos(MIGRtpsSubmessage s, const std::uint8_t *qos, std::size_t length) {
    s.flags |= MIG_RTPS_DATA_FLAG_Q;
    s.u.data.inlineQos = qos;
    s.u.data.inlineQosLength = length;
    return s;
}

std::uint8_t g_fragment[1024];

MIGRtpsSubmessage fragment(MIGRtpsSequenceNumber sn, std::uint32_t sampleSize, std::uint16_t fragmentSize,
                           std::uint32_t start, std::size_t payloadLength) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA_FRAG;
    s.u.data.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
    s.u.data.writerId = WRITER_GUID.objectId;
    s.u.data.writerSN = sn;
    s.u.data.fragmentStartingNum = start;
    s.u.data.fragmentsInSubmessage = 1;
    s.u.data.fragmentSize = fragmentSize;
    s.u.data.sampleSize = sampleSize;
    s.u.data.payload = g_fragment;
    s.u.data.payloadLength = payloadLength;
    return s;
}

MIGRtpsSubmessage ackNack(MIGRtpsSequenceNumber base, std::uint32_t numBits, std::uint32_t count,
                          MIGRtpsEntityId readerId = readerGuid(0).objectId) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_ACKNACK;
    s.u.ackNack.readerId = readerId;
    s.u.ackNack.writerId = WRITER_GUID.objectId;
    s.u.ackNack.readerSNState.bitmapBase = base;
    s.u.ackNack.readerSNState.numBits = numBits;
    if (numBits > 0 && numBits <= MIG_RTPS_NUMBER_SET_MAX_BITS) {
        s.u.ackNack.readerSNState.bitmap[0] = 0xffffffffu;
    }
    s.u.ackNack.count = count;
    return s;
}

MIGRtpsSubmessage nackFrag(MIGRtpsSequenceNumber sn, std::uint32_t count) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_NACK_FRAG;
    s.u.nackFrag.readerId = readerGuid(0).objectId;
    s.u.nackFrag.writerId = WRITER_GUID.objectId;
    s.u.nackFrag.writerSN = sn;
    s.u.nackFrag.fragmentNumberState.bitmapBase = 1;
    s.u.nackFrag.fragmentNumberState.numBits = 1;
    s.u.nackFrag.fragmentNumberState.bitmap[0] = 0x80000000u;
    s.u.nackFrag.count = count;
    return s;
}

MIGRtpsSubmessage heartbeatFrag(MIGRtpsSequenceNumber sn, std::uint32_t lastFragment, std::uint32_t count) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT_FRAG;
    s.u.heartbeatFrag = {MIG_RTPS_ENTITYID_UNKNOWN, WRITER_GUID.objectId, sn, lastFragment, count};
    return s;
}

struct ForgedCase {
    const char *name;
    bool toWriter;
    MIGRtpsSubmessage (*make)();
    bool accepted;
    MIGRtpsSubmessage (*prepare)();  // an earlier submessage, or NULL
};

// The state the forgeries meet: the reader has 1-4, misses 5, holds 6;
// the writer has written 1-6, and the reader acknowledged up to 4.
const ForgedCase kForged[] = {
    {"heartbeat last before first", false, [] { return heartbeat(10, 5, 1000); }, false, nullptr},
    {"heartbeat count going back", false, [] { return heartbeat(1, 6, 1); }, false, nullptr},
    {"heartbeat first sequence number 0", false, [] { return heartbeat(0, 6, 1000); }, false, nullptr},
    // A count far ahead is believed; the writer's own counts, far behind
    // it, are then taken as a fresh start rather than refused for ever.
    {"heartbeat count far ahead", false, [] { return heartbeat(1, 6, 0x7ffffff0u); }, true, nullptr},
    {"heartbeat enormous range", false, [] { return heartbeat(1, HUGE_SN, 1000); }, true, nullptr},
    {"gap start 0", false, [] { return gap(0, 3, 0); }, false, nullptr},
    {"gap set wider than 256", false, [] { return gap(5, 6, 300); }, false, nullptr},
    {"gap of changes already delivered", false, [] { return gap(1, 4, 0); }, true, nullptr},
    {"data sequence number 0", false, [] { return data(0); }, false, nullptr},
    // A writer not matched yet may have its changes kept for the match
    // (bounded elsewhere), but not one no writer can send.
    {"data sequence number 0 from a writer not matched", false, [] { return data(0, 0x00000202u); }, false, nullptr},
    {"data for another reader", false, [] { return data(5, WRITER_GUID.objectId, 0x00000207u); }, false, nullptr},
    {"data already delivered", false, [] { return data(2); }, true, nullptr},
    {"data with a must-understand parameter", false, [] { return withQos(data(5), kBadQos, sizeof kBadQos); }, false,
     nullptr},
    {"data with inline QoS without sentinel", false, [] { return withQos(data(5), kNoSentinel, sizeof kNoSentinel); },
     false, nullptr},
    {"fragment of a sample above the limit", false,
     [] { return fragment(5, MIG_RTPS_READER_SAMPLE_SIZE_DEFAULT + 1u, 1024, 1, 1024); }, false, nullptr},
    {"fragment past the sample's end", false, [] { return fragment(5, 100, 64, 3, 64); }, false, nullptr},
    {"fragment shorter than announced", false, [] { return fragment(5, 1000, 256, 1, 10); }, false, nullptr},
    {"fragment size 0", false, [] { return fragment(5, 1000, 0, 1, 10); }, false, nullptr},
    {"fragment size differing from earlier fragments", false, [] { return fragment(5, 1000, 128, 2, 128); }, false,
     [] { return fragment(5, 1000, 256, 1, 256); }},
    {"sample size differing from earlier fragments", false, [] { return fragment(5, 2000, 256, 2, 256); }, false,
     [] { return fragment(5, 1000, 256, 1, 256); }},
    {"acknack for sequence numbers never sent", true, [] { return ackNack(100, 0, 1000); }, false, nullptr},
    {"acknack count going back", true, [] { return ackNack(7, 0, 0); }, false, nullptr},
    {"acknack count far ahead", true, [] { return ackNack(5, 0, 0x7ffffff0u); }, true, nullptr},
    {"acknack set wider than 256", true, [] { return ackNack(5, 300, 1000); }, false, nullptr},
    {"acknack base 0", true, [] { return ackNack(0, 0, 1000); }, false, nullptr},
    {"acknack from a reader not matched", true, [] { return ackNack(7, 0, 1000, 0x00000307u); }, false, nullptr},
    {"acknack requesting beyond the last change", true, [] { return ackNack(5, 200, 1000); }, true, nullptr},
    {"nack-frag for a change never sent", true, [] { return nackFrag(7, 1000); }, false, nullptr},
    {"nack-frag sequence number 0", true, [] { return nackFrag(0, 1000); }, false, nullptr},
    // Numbers at the top of their range: every sum on them would overflow.
    {"heartbeat at the largest sequence number", false, [] { return heartbeat(INT64_MAX, INT64_MAX, 1000); }, false,
     nullptr},
    {"heartbeat ending at the largest sequence number", false, [] { return heartbeat(1, INT64_MAX, 1000); }, false,
     nullptr},
    {"gap ending at the largest sequence number", false, [] { return gap(5, INT64_MAX, 1); }, false, nullptr},
    {"fragment of the largest sequence number", false, [] { return fragment(INT64_MAX, 1000, 256, 1, 256); }, false,
     nullptr},
    {"heartbeat-frag of the largest sequence number", false, [] { return heartbeatFrag(INT64_MAX, 4, 1000); }, false,
     nullptr},
    {"data of the largest sequence number", false, [] { return data(INT64_MAX); }, false, nullptr},
    {"acknack base at the largest sequence number", true, [] { return ackNack(INT64_MAX, 256, 1000); }, false, nullptr},
    {"nack-frag of the largest sequence number", true, [] { return nackFrag(INT64_MAX, 1000); }, false, nullptr},
};

class ProtocolForgedTest : public ::testing::TestWithParam<ForgedCase> {};

// A reliable reader that has 1-4 from the writer.
ReaderSide *readerWithFirstFour(ProtocolNet &net) {
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    for (MIGRtpsSequenceNumber sn = 1; sn <= 4; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run();
    return r;
}

// Then 5 is lost and 6 held: only what is on the wire gets through.
void missFiveHoldSix(ProtocolNet &net) {
    net.toReaders = {"drop all", 1, 0, 0, 0, 0};
    net.write(ProtocolNet::sample(5));
    net.toReaders = {"clean", 0, 0, 0, 0, 0};
    net.write(ProtocolNet::sample(6));
    net.run(0);
}

// What the reader knows of a submessage the test hands it as the writer's.
MIGRtpsReceiveContext fromTheWriter() {
    MIGRtpsReceiveContext context{};
    context.sourceGuidPrefix = MIGRtpsGuid_prefix(WRITER_GUID);
    context.sourceVendorId = 0x01fe;
    return context;
}

TEST_P(ProtocolForgedTest, RefusedOrClampedWithoutLoss) {
    const ForgedCase &c = GetParam();
    ProtocolNet net;
    ReaderSide *r = readerWithFirstFour(net);
    missFiveHoldSix(net);  // 6 is held
    ASSERT_EQ(r->delivered, range(1, 4));
    const MIGRtpsSequenceNumber ackedBefore = MIGRtpsWriterProtocol_allAckedUpTo(net.writer);

    const MIGRtpsReceiveContext context = fromTheWriter();
    const MIGRtpsGuidPrefix readerPrefix = MIGRtpsGuid_prefix(readerGuid(0));
    auto apply = [&](const MIGRtpsSubmessage &s) {
        return c.toWriter ? MIGRtpsWriterProtocol_receive(net.writer, readerPrefix, s, net.now)
                          : MIGRtpsReaderProtocol_receive(r->engine, context, s, net.now);
    };
    if (c.prepare != nullptr) {
        ASSERT_TRUE(apply(c.prepare()));
    }
    const auto refusedBefore = c.toWriter ? MIGRtpsWriterProtocol_getCounters(net.writer).refused
                                          : MIGRtpsReaderProtocol_getCounters(r->engine).refused;
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    EXPECT_EQ(apply(c.make()), c.accepted);
    // No state allocated for the numbers it claims.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
    const auto refusedAfter = c.toWriter ? MIGRtpsWriterProtocol_getCounters(net.writer).refused
                                         : MIGRtpsReaderProtocol_getCounters(r->engine).refused;
    EXPECT_EQ(refusedAfter > refusedBefore, !c.accepted);
    if (c.toWriter) {
        EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), ackedBefore);
    }

    // Nothing accepted before is lost: the exchange completes as usual.
    net.write(ProtocolNet::sample(7));
    net.run(20ll * 1000000000);
    EXPECT_EQ(r->delivered, range(1, 7));
    for (std::size_t i = 0; i < r->payloads.size(); ++i) {
        EXPECT_EQ(r->payloads[i], ProtocolNet::sample(r->delivered[i]));
    }
    EXPECT_EQ(r->lost, 0u);
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 7);
}

INSTANTIATE_TEST_SUITE_P(Forged, ProtocolForgedTest, ::testing::ValuesIn(kForged), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
});

// A heartbeat whose history starts beyond what the reader has: what the
// reader saw the writer write and still misses is lost at once; what lies
// beyond anything seen is lost only once a change from the far end of the
// jump shows the writer got there. A forged jump of 2^62 is no loss of 2^62
// samples, nor of any count cut to 32 bits.
TEST(RtpsProtocol, AHeartbeatJumpCountsLostOnlyWhatTheWriterWasSeenToWrite) {
    constexpr MIGRtpsSequenceNumber P31 = INT64_C(1) << 31;
    constexpr MIGRtpsSequenceNumber P32 = INT64_C(1) << 32;
    struct Case {
        const char *name;
        MIGRtpsSequenceNumber announced;  // an earlier heartbeat [1, announced] (0: none)
        MIGRtpsSequenceNumber first;
        MIGRtpsSequenceNumber last;
        MIGRtpsSequenceNumber then;  // a change that comes afterwards
        std::uint64_t lostAtOnce;
        std::uint64_t lostAfter;
    };
    // The reader has 1-4, misses 5, holds 6: 5 is the one loss a jump past
    // 6 shows at once.
    const Case cases[] = {
        {"to 2^62", 0, HUGE_SN, HUGE_SN, 7, 1, 1},
        {"to 2^31 + 5", 0, P31 + 5, P31 + 5, 7, 1, 1},
        {"to 2^32 + 5", 0, P32 + 5, P32 + 5, 7, 1, 1},
        {"to an empty history at 2^62", 0, HUGE_SN, HUGE_SN - 1, 7, 1, 1},
        {"after an enormous range was announced", HUGE_SN, HUGE_SN, HUGE_SN, 7, 1, 1},
        {"dropping what was missing", 0, 6, 6, 7, 1, 1},
        {"dropping beyond what was seen", 0, 9, 9, 9, 1, 3},
        {"to 2^32 + 5, then a change from there", 0, P32 + 5, P32 + 5, P32 + 5, 1, P32 - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        ReaderSide *r = readerWithFirstFour(net);
        missFiveHoldSix(net);
        ASSERT_EQ(r->delivered, range(1, 4));

        const MIGRtpsReceiveContext context = fromTheWriter();
        std::uint32_t count = 1000;
        if (c.announced > 0) {
            ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(1, c.announced, count++), net.now));
        }
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(c.first, c.last, count++), net.now));
        EXPECT_EQ(r->lost, c.lostAtOnce);
        EXPECT_EQ(r->delivered.back(), 6);
        MIGRtpsReaderProtocol_receive(r->engine, context, data(c.then), net.now);
        EXPECT_EQ(r->lost, c.lostAfter);
        EXPECT_EQ(MIGRtpsReaderProtocol_getCounters(r->engine).lost, c.lostAfter);
    }
}

// Memory short at the n-th allocation of a change's reassembly, for every
// n until none fails: the fragments that found none are dropped without a
// leak, nothing is delivered half, and once memory is back the fragments
// sent again make the change whole, after which its reassembly holds
// nothing (another change's, half received, stays as it was).
TEST(RtpsProtocol, ReassemblyShortOfMemoryLeaksNothingAndRecovers) {
    constexpr std::uint32_t kSize = 2500;  // three fragments of 1024
    const MIGRtpsReceiveContext context = fromTheWriter();
    for (long n = 1; n < 64; ++n) {
        SCOPED_TRACE(n);
        ProtocolNet net;
        ReaderSide *r = readerWithFirstFour(net);
        missFiveHoldSix(net);
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, fragment(7, kSize, 1024, 1, 1024), net.now));
        const std::uint64_t octets = MIGRtpsReaderProtocol_getCounters(r->engine).reassemblyOctets;
        const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
        auto sendAll = [&] {
            for (std::uint32_t f = 1; f <= 3; ++f) {
                MIGRtpsReaderProtocol_receive(r->engine, context, fragment(5, kSize, 1024, f, f < 3 ? 1024 : 452),
                                              net.now);
            }
        };
        OVXOsapiHeap_failAfter(n, true);
        sendAll();
        const std::size_t failed = OVXOsapiHeap_getInjectedFailureCount();
        OVXOsapiHeap_failAfter(0);
        if (failed > 0) {
            EXPECT_EQ(r->delivered, range(1, 4));
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks) << "what found no memory holds none";
            sendAll();
        }
        EXPECT_EQ(r->delivered, range(1, 6));
        EXPECT_EQ(MIGRtpsReaderProtocol_getCounters(r->engine).reassemblyOctets, octets);
        if (failed == 0) {
            return;
        }
    }
    ADD_FAILURE() << "an allocation still failed";
}

// A half-received change is dropped once the writer has moved past it, so
// its buffer serves the next one.
TEST(RtpsProtocol, HalfReceivedChangeIsDroppedWhenTheWriterMovesOn) {
    ProtocolNet net;
    net.writerProperty.maxMessageSize = 2048;
    net.makeWriter();
    ReaderSide *r = net.addReader(false, false);
    net.write(ProtocolNet::sample(1));
    net.run();
    net.write(ProtocolNet::sample(2, 10000));
    ASSERT_GT(net.wire.size(), 2u);  // one datagram per fragment
    net.wire.resize(1);              // only the first gets through
    net.run();
    EXPECT_EQ(r->delivered, range(1, 1));
    net.write(ProtocolNet::sample(3));
    net.run();
    EXPECT_EQ(r->delivered, (std::vector<MIGRtpsSequenceNumber>{1, 3}));
    EXPECT_EQ(r->lost, 1u);
    EXPECT_EQ(MIGRtpsReaderProtocol_getCounters(r->engine).fragmentsDropped, 1u);
}

// A reader with more half-received changes than one answer has room to
// ask about asks first about the lowest, whatever order their fragments
// came in: it holds up delivery, and a writer that replaced it answers
// only when asked (a later change's fragments do not tell the reader that
// it is gone).
TEST(RtpsProtocol, TheLowestHalfReceivedChangeIsAskedForFirst) {
    ProtocolNet net;
    net.readerProperty.maxHeartbeatResponseDelay = 0;  // answers at once
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    const MIGRtpsReceiveContext context = fromTheWriter();
    ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(1, 60, 1), net.now));
    for (MIGRtpsSequenceNumber sn = 20; sn < 60; ++sn) {
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, fragment(sn, 2048, 1024, 1, 1024), net.now));
    }
    ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, fragment(5, 2048, 1024, 1, 1024), net.now));
    net.wire.clear();
    net.now += 1000000000;  // past the suppression of repeated answers
    ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(1, 60, 2), net.now));
    std::vector<MIGRtpsSequenceNumber> asked;
    for (const Datagram &d : net.wire) {
        MIGRtpsSubmessageIterator it(d.bytes.data(), d.bytes.size());
        while (d.to == -1 && it.hasNext()) {
            MIGRtpsSubmessage s{};
            if (it.next(&s).status == MIG_RTPS_DECODE_OK && s.id == MIG_RTPS_NACK_FRAG) {
                asked.push_back(s.u.nackFrag.writerSN);
            }
        }
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_LT(asked.size(), 41u);  // the answer has no room for them all
    EXPECT_EQ(asked.front(), 5);
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end()));
}

// Changes that came before one still missing wait in the reader's window;
// once delivered their octets go, rather than stay with every slot of the
// window that a stream of such changes went through: small ones too, which
// sparse losses over a long run would otherwise leave in every slot of
// every writer's window.
TEST(RtpsProtocol, ChangesHeldOutOfOrderLeaveNothingOnceDelivered) {
    for (const std::size_t size : {100u, 100000u}) {
        SCOPED_TRACE(size);
        ProtocolNet net;
        net.writerProperty.maxMessageSize = 8192;  // fragments the large ones
        net.makeWriter();
        ReaderSide *r = net.addReader(true, false);
        net.write(ProtocolNet::sample(1, size));
        net.run();
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        constexpr MIGRtpsSequenceNumber kLast = 61;
        for (MIGRtpsSequenceNumber sn = 2; sn <= kLast; sn += 2) {
            // The first of each pair (a fragment of it, when large) is
            // lost: the second, whole, waits for its repair.
            net.write(ProtocolNet::sample(sn, size));
            ASSERT_GE(net.wire.size(), 1u);
            net.wire.pop_front();
            net.write(ProtocolNet::sample(sn + 1, size));
            net.run(0);
            net.run(5ll * 1000000000);
        }
        ASSERT_EQ(r->delivered, range(1, kLast));
        EXPECT_LE(OVXOsapiHeap_getLiveBlockCount(), before + 4);
    }
}

// Repeats of a gap the reader already passed, each followed by a
// heartbeat (a writer answering every one of a burst of requests), change
// nothing: the heartbeats are answered once within the suppression time,
// not once each, so the exchange dies down instead of going on as long as
// the reader misses anything.
TEST(RtpsProtocol, RepeatedGapsDoNotMakeEveryHeartbeatAnAnswer) {
    ProtocolNet net;
    ReaderSide *r = readerWithFirstFour(net);
    ASSERT_EQ(r->delivered, range(1, 4));
    net.wire.clear();

    const MIGRtpsReceiveContext context = fromTheWriter();
    std::uint32_t count = 1000;
    // 5-8 gone, 9-12 announced and missing: the reader asks for them.
    ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, gap(5, 9, 0), net.now));
    ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(1, 12, count++), net.now));
    const std::uint64_t answers = net.sent[-1];
    EXPECT_GE(answers, 1u);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, gap(5, 9, 0), net.now));
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(1, 12, count++), net.now));
    }
    EXPECT_EQ(net.sent[-1], answers);
    EXPECT_EQ(MIGRtpsReaderProtocol_getCounters(r->engine).duplicates, 50u);
    // The postponed answer still goes, once.
    net.wire.clear();
    net.now += 100 * 1000000;
    MIGRtpsReaderProtocol_onTimer(r->engine, net.now);
    EXPECT_EQ(net.sent[-1], answers + 1);
}

// Dispose and unregister travel with their key hash, status bits and the
// serialized key, and the source timestamp comes along, whether the change
// goes out live or as a repair.
TEST(RtpsProtocol, DisposeCarriesKeyHashStatusAndKey) {
    for (bool repaired : {false, true}) {
        ProtocolNet net;
        net.makeWriter();
        ReaderSide *r = net.addReader(true, false);
        net.run();
        if (repaired) {
            net.toReaders = {"drop all", 1, 0, 0, 0, 0};
        }
        MIGRtpsWriterChange change{};
        change.statusInfo = MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED;
        change.hasKeyHash = true;
        for (int i = 0; i < 16; ++i) {
            change.keyHash[i] = static_cast<std::uint8_t>(i * 3 + 1);
        }
        change.payloadIsKey = true;
        change.hasSourceTimestamp = true;
        change.sourceTimestamp = MIGRtpsTime{1234, 0x80000000u};
        const std::vector<std::uint8_t> key = {0, 1, 0, 0, 42, 0, 0, 0};
        net.writeChange(change, key);
        net.run(0);
        net.toReaders = {"clean", 0, 0, 0, 0, 0};
        net.run();
        ASSERT_EQ(r->delivered, range(1, 1)) << repaired;
        const ReaderSide::Meta &m = r->metas[0];
        EXPECT_EQ(m.statusInfo, change.statusInfo);
        EXPECT_TRUE(m.hasKeyHash);
        EXPECT_EQ(std::memcmp(m.keyHash, change.keyHash, 16), 0);
        EXPECT_TRUE(m.payloadIsKey);
        EXPECT_EQ(r->payloads[0], key);
        EXPECT_TRUE(m.hasSourceTimestamp);
        EXPECT_EQ(m.sourceTimestamp.seconds, 1234);
        EXPECT_EQ(m.sourceTimestamp.fraction, 0x80000000u);
    }
}

// Changes that come from a reliable writer before its first heartbeat are
// held, whatever their numbers: the heartbeat decides which the reader
// gets, and a held change takes no more room than the window has. Only the
// writer's first change, before which nothing can come, goes at once with
// those that follow it in order.
TEST(RtpsProtocol, ChangesBeforeTheFirstHeartbeatAreHeldWithinTheWindow) {
    constexpr MIGRtpsSequenceNumber W = 256;  // the receive window
    struct Case {
        const char *name;
        std::vector<MIGRtpsSequenceNumber> early;  // DATA before the heartbeat
        bool inFragments;                          // each as two DATA_FRAG
        std::vector<MIGRtpsSequenceNumber> beforeHeartbeat;
        MIGRtpsSequenceNumber first, last;
        std::vector<MIGRtpsSequenceNumber> atHeartbeat;  // delivered once it came
        MIGRtpsSequenceNumber thenFrom, thenTo;          // DATA after it
        MIGRtpsSequenceNumber deliveredFrom, deliveredTo;
    };
    const Case cases[] = {
        {"in order", {1, 2, 3}, false, {1, 2, 3}, 1, 3, {1, 2, 3}, 1, 0, 1, 3},
        {"the first one missing", {2, 3}, false, {}, 1, 3, {}, 1, 1, 1, 3},
        {"below where the writer starts", {2, 3, 4}, false, {}, 4, 4, {4}, 1, 0, 4, 4},
        {"twice", {1, 1}, false, {1}, 1, 1, {1}, 1, 0, 1, 1},
        // A slot keeps the lower of two changes: the heartbeat starts at or
        // below it.
        {"sharing a slot, lower first", {2, 2 + W}, false, {}, 2, 2 + W, {2}, 3, 2 + W, 2, 2 + W},
        {"sharing a slot, higher first", {2 + W, 2}, false, {}, 2, 2 + W, {2}, 3, 2 + W, 2, 2 + W},
        // The first change places the window: one beyond it goes.
        {"the first change after one beyond its window", {1 + W, 1}, false, {1}, 1, 1 + W, {1}, 2, 1 + W, 1, 1 + W},
        // Beyond the window the heartbeat placed, a change goes: the reader
        // asks for it again when the window gets there.
        {"beyond the window", {W + 5}, false, {}, 1, 1, {}, 1, 1, 1, 1},
        {"in fragments", {1, 2, 3}, true, {1, 2, 3}, 1, 3, {1, 2, 3}, 1, 0, 1, 3},
        {"in fragments, the first one missing", {2, 3}, true, {}, 1, 3, {}, 1, 1, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.makeWriter();
        ReaderSide *r = net.addReader(true, false, false);
        net.matchWriter(r, true);
        const MIGRtpsReceiveContext context = fromTheWriter();
        for (MIGRtpsSequenceNumber sn : c.early) {
            if (c.inFragments) {
                for (std::uint32_t f = 1; f <= 2; ++f) {
                    ASSERT_TRUE(
                        MIGRtpsReaderProtocol_receive(r->engine, context, fragment(sn, 512, 256, f, 256), net.now));
                }
            } else {
                ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, data(sn), net.now));
            }
        }
        EXPECT_EQ(r->delivered, c.beforeHeartbeat);
        ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, heartbeat(c.first, c.last, 1000), net.now));
        EXPECT_EQ(r->delivered, c.atHeartbeat);
        for (MIGRtpsSequenceNumber sn = c.thenFrom; sn <= c.thenTo; ++sn) {
            ASSERT_TRUE(MIGRtpsReaderProtocol_receive(r->engine, context, data(sn), net.now));
        }
        EXPECT_EQ(r->delivered, range(c.deliveredFrom, c.deliveredTo));
        EXPECT_EQ(r->lost, 0u);
    }
}

}  // namespace
