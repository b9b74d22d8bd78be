// The writer and reader engines talking through a lossy in-memory channel.
#include <algorithm>
#include <set>

#include "core/osapi/HeapMonitor.h"
#include "tests/core/rtps/ProtocolFixture.h"

using namespace rtps_protocol_test;

namespace {

const LossPattern kPatterns[] = {
    {"clean", 0, 0, 0, 0, 0},
    {"drop every 3rd", 3, 1, 0, 0, 0},
    {"drop every 10th", 10, 4, 0, 0, 0},
    {"drop 30 percent at random", 0, 0, 0, 0, 30},
    {"duplicate every 2nd", 0, 0, 2, 0, 0},
    {"reorder every 3rd", 0, 0, 0, 3, 0},
    {"drop, duplicate and reorder", 7, 3, 5, 4, 0},
    {"drop 10 percent, duplicate and reorder", 0, 0, 6, 5, 10},
};

// Strictly increasing, and every sequence number between the first and the
// last delivered is either delivered or reported lost.
void expectInOrderOrLost(const ReaderSide &r) {
    for (std::size_t i = 1; i < r.delivered.size(); ++i) {
        EXPECT_LT(r.delivered[i - 1], r.delivered[i]);
    }
    if (!r.delivered.empty()) {
        EXPECT_EQ(r.delivered.size() + r.lost, static_cast<std::size_t>(r.delivered.back() - r.delivered.front() + 1));
    }
}

class ProtocolLossTest : public ::testing::TestWithParam<LossPattern> {};

// Every sample reaches every reliable reader exactly once and in order,
// whatever the channel does in both directions, and the history is
// released once all have acknowledged.
TEST_P(ProtocolLossTest, ReliableDeliversEverySampleOnceInOrder) {
    ProtocolNet net;
    net.writerProperty.maxSamples = 64;  // a heartbeat every 8 writes
    net.makeWriter();
    net.toReaders = GetParam();
    net.toWriter = GetParam();
    ReaderSide *a = net.addReader(true, false);
    ReaderSide *b = net.addReader(true, false);
    net.run();
    for (MIGRtpsSequenceNumber sn = 1; sn <= 300; ++sn) {
        net.write(ProtocolNet::sample(sn, 16 + 4 * static_cast<std::size_t>(sn % 50)));
        if (sn % 20 == 0) {
            net.run(50000000);  // the application writes in bursts
        }
    }
    net.run();
    for (ReaderSide *r : {a, b}) {
        EXPECT_EQ(r->delivered, range(1, 300)) << GetParam().name;
        for (std::size_t i = 0; i < r->payloads.size(); ++i) {
            EXPECT_EQ(r->payloads[i], ProtocolNet::sample(r->delivered[i], 16 + 4 * (r->delivered[i] % 50)));
        }
        EXPECT_EQ(r->lost, 0u);
    }
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 300);
    EXPECT_TRUE(net.history.empty());
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), MIG_RTPS_NEVER);
}

// A best-effort reader never gets a sample after a newer one and counts
// every sample it skipped as lost.
TEST_P(ProtocolLossTest, BestEffortNeverOutOfOrderAndCountsLost) {
    ProtocolNet net;
    net.makeWriter();
    net.toReaders = GetParam();
    ReaderSide *r = net.addReader(false, false);
    for (MIGRtpsSequenceNumber sn = 1; sn <= 200; ++sn) {
        net.write(ProtocolNet::sample(sn));
        net.run();
    }
    ASSERT_FALSE(r->delivered.empty());
    expectInOrderOrLost(*r);
    if (GetParam().dropEvery == 0 && GetParam().randomDropPercent == 0) {
        EXPECT_EQ(r->lost, 0u);
    } else {
        EXPECT_GT(r->lost, 0u);
        for (auto reason : r->lostReasons) {
            EXPECT_EQ(reason, MIG_RTPS_LOST_BY_BEST_EFFORT_GAP);
        }
    }
    // A best-effort reader holds nothing back.
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 200);
}

// Samples above the message size go in fragments; under loss the reader
// asks for the missing fragments and reassembles every sample, in order.
TEST_P(ProtocolLossTest, FragmentedSamplesReassemble) {
    ProtocolNet net;
    net.writerProperty.maxMessageSize = 8192;
    net.makeWriter();
    net.toReaders = GetParam();
    net.toWriter = GetParam();
    ReaderSide *r = net.addReader(true, false);
    ReaderSide *quick = net.addReader(false, false);
    net.run();
    const std::size_t sizes[] = {64, 1024 * 1024, 32, 200 * 1024 + 4, 8192};
    for (std::size_t i = 0; i < 5; ++i) {
        net.write(ProtocolNet::sample(static_cast<MIGRtpsSequenceNumber>(i + 1), sizes[i]));
    }
    net.run();
    ASSERT_EQ(r->delivered, range(1, 5)) << GetParam().name;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r->payloads[i], ProtocolNet::sample(static_cast<MIGRtpsSequenceNumber>(i + 1), sizes[i]));
    }
    EXPECT_TRUE(net.history.empty());
    EXPECT_GT(MIGRtpsWriterProtocol_getCounters(net.writer).fragmentsSent, 150u);
    // The best-effort reader gets whole samples or none, never a torn one.
    for (std::size_t i = 0; i < quick->delivered.size(); ++i) {
        const auto sn = quick->delivered[i];
        EXPECT_EQ(quick->payloads[i], ProtocolNet::sample(sn, sizes[sn - 1]));
    }
    expectInOrderOrLost(*quick);
}

INSTANTIATE_TEST_SUITE_P(Patterns, ProtocolLossTest, ::testing::ValuesIn(kPatterns), [](const auto &info) {
    std::string name = info.param.name;
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
});

// A TRANSIENT_LOCAL reader matched late is repaired from the history; a
// volatile one matched at the same moment gets only what follows.
TEST(RtpsProtocol, LateJoinerGetsTheHistory) {
    ProtocolNet net;
    net.releaseOnAck = false;
    net.makeWriter();
    for (MIGRtpsSequenceNumber sn = 1; sn <= 40; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.toReaders = kPatterns[2];
    ReaderSide *late = net.addReader(true, true);
    ReaderSide *fresh = net.addReader(true, false);
    net.run();
    net.write(ProtocolNet::sample(41));
    net.run();
    EXPECT_EQ(late->delivered, range(1, 41));
    EXPECT_EQ(fresh->delivered, range(41, 41));
    EXPECT_EQ(late->lost + fresh->lost, 0u);
}

// KEEP_LAST replacement: a change the history no longer has for the reader
// is skipped by a GAP, not reported lost; a change below the history's
// first is reported lost.
TEST(RtpsProtocol, ReplacedChangesAreGappedAndDroppedOnesLost) {
    ProtocolNet net;
    net.releaseOnAck = false;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();  // the reader knows where the writer stands
    net.toReaders = {"drop all", 1, 0, 0, 0, 0};
    for (MIGRtpsSequenceNumber sn = 1; sn <= 10; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.history.erase(4);  // replaced
    net.history.erase(7);
    net.history.erase(1);  // gone from the history's front
    net.history.erase(2);
    net.toReaders = kPatterns[0];
    net.run();
    EXPECT_EQ(r->delivered, (std::vector<MIGRtpsSequenceNumber>{3, 5, 6, 8, 9, 10}));
    EXPECT_EQ(r->lost, 2u);
    EXPECT_EQ(r->lostReasons, std::vector<MIGRtpsSampleLostReason>{MIG_RTPS_LOST_BY_WRITER_HISTORY});
}

// A change the history replaced (KEEP_LAST) before a reader had it counts
// lost for that reader, whether the window still held it or a repair found
// it gone; what was never meant for the reader does not: a change left out
// for it (filtered), one replaced before it joined, and a flag of another
// vendor's writer.
TEST(RtpsProtocol, AReplacedChangeCountsLostOnlyForAReaderThatWasMeantToHaveIt) {
    struct Case {
        const char *name;
        bool lateJoiner;      // the durable reader comes after the writes
        bool replaced;        // the history replaced 4 and 7 (else left them out)
        std::int32_t window;  // 0: the writes go live (and are dropped)
        std::uint16_t vendorId;
        std::uint64_t lost;
    };
    const Case cases[] = {
        {"repair finds it replaced", false, true, 0, 0x01fe, 2},
        {"window held it", false, true, 2, 0x01fe, 2},
        {"left out for the reader", false, false, 0, 0x01fe, 0},
        {"replaced before the reader joined", true, true, 0, 0x01fe, 0},
        {"another vendor's writer", false, true, 0, 0x0110, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.releaseOnAck = false;
        net.writerProperty.sendWindowSamples = c.window;
        net.writerProperty.vendorId = c.vendorId;
        net.makeWriter();
        ReaderSide *r = c.lateJoiner ? nullptr : net.addReader(true, false);
        net.run();
        if (c.window == 0) {
            net.toReaders = {"drop all", 1, 0, 0, 0, 0};
        }
        for (MIGRtpsSequenceNumber sn = 1; sn <= 10; ++sn) {
            net.write(ProtocolNet::sample(sn));
        }
        for (MIGRtpsSequenceNumber sn : {4, 7}) {
            net.history.erase(sn);
            if (c.replaced) {
                net.replaced.insert(sn);
            }
        }
        net.toReaders = kPatterns[0];
        if (c.lateJoiner) {
            r = net.addReader(true, true);
        }
        net.run();
        EXPECT_EQ(r->delivered, (std::vector<MIGRtpsSequenceNumber>{1, 2, 3, 5, 6, 8, 9, 10}));
        EXPECT_EQ(r->lost, c.lost);
        if (c.lost > 0) {
            EXPECT_EQ(std::set<MIGRtpsSampleLostReason>(r->lostReasons.begin(), r->lostReasons.end()),
                      std::set<MIGRtpsSampleLostReason>{MIG_RTPS_LOST_BY_WRITER_HISTORY});
        }
    }
}

// Datagrams a full receiving queue refuses are not taken as sent: what they
// carried goes again on the timer long before a heartbeat would have
// revealed the hole, retries a refusing receiver ever more seldom, and
// once it has room every change arrives, the held ones released after
// them.
TEST(RtpsProtocol, ChangesAFullReceiverRefusedGoAgainSoon) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.heartbeatPeriod = 1000 * MS;
    net.writerProperty.fastHeartbeatPeriod = 1000 * MS;
    net.writerProperty.lateJoinerHeartbeatPeriod = 1000 * MS;
    net.writerProperty.sendWindowSamples = 8;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run(0);
    net.receiversFull = true;
    for (MIGRtpsSequenceNumber sn = 1; sn <= 20; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    const int refusedByWrites = net.refusedSends;
    EXPECT_GT(refusedByWrites, 0);
    net.run(100 * MS);
    // Retried, but backing off: a handful of attempts, not one per tick.
    EXPECT_GT(net.refusedSends, refusedByWrites);
    EXPECT_LE(net.refusedSends, refusedByWrites + 6);
    EXPECT_TRUE(r->delivered.empty());
    net.receiversFull = false;
    const MIGRtpsNanoseconds roomAt = net.now;
    net.run(200 * MS);
    EXPECT_EQ(r->delivered, range(1, 20));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 20);
    EXPECT_LT(net.now - roomAt, 200 * MS);
    EXPECT_EQ(MIGRtpsWriterProtocol_getCounters(net.writer).sendsRefused, static_cast<std::uint64_t>(net.refusedSends));
}

// A reader whose cache is full stops acknowledging at the refused sample;
// nothing is dropped, and once it has room everything arrives in order.
TEST(RtpsProtocol, RefusedDeliveryHoldsAcknowledgment) {
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    for (MIGRtpsSequenceNumber sn = 1; sn <= 5; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run();
    r->refuse = true;
    for (MIGRtpsSequenceNumber sn = 6; sn <= 12; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run(5ll * 1000000000);
    EXPECT_EQ(r->delivered, range(1, 5));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 5);
    EXPECT_EQ(net.history.size(), 7u);
    r->refuse = false;
    MIGRtpsReaderProtocol_resume(r->engine, nullptr, net.now);
    net.run();
    EXPECT_EQ(r->delivered, range(1, 12));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 12);
    EXPECT_TRUE(net.history.empty());
}

// A reader that never answers becomes inactive after the retries and
// stops holding the history back.
TEST(RtpsProtocol, SilentReaderBecomesInactive) {
    ProtocolNet net;
    net.writerProperty.maxHeartbeatRetries = 3;
    net.makeWriter();
    ReaderSide *good = net.addReader(true, false);
    ReaderSide *silent = net.addReader(true, false);
    net.run();
    MIGRtpsReaderProtocol_delete(silent->engine);  // gone without a word
    MIGRtpsReaderProtocolProperty property = net.readerProperty;
    property.guid = readerGuid(99);
    MIGRtpsReaderProtocolCallbacks cb{};
    cb.param = silent;
    cb.send = [](void *, void *, const std::uint8_t *, std::size_t) {};
    cb.deliver = [](void *, void *, const MIGRtpsReceivedChange &) { return true; };
    silent->engine = MIGRtpsReaderProtocol_new(property, cb);
    for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run();
    EXPECT_EQ(good->delivered, range(1, 3));
    EXPECT_FALSE(MIGRtpsWriterProtocol_isReaderActive(net.writer, silent));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 3);
    EXPECT_TRUE(net.history.empty());
}

// Backed off, a reader that leaves heartbeats unanswered hears them at the
// 1st, 2nd, 4th, 8th, 16th and 32nd periodic round, then at every 32nd;
// once it answers again it is repaired as usual.
TEST(RtpsProtocol, SilentReadersHearHeartbeatsEverMoreSeldom) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.heartbeatPeriod = 100 * MS;
    net.writerProperty.fastHeartbeatPeriod = 100 * MS;
    net.writerProperty.lateJoinerHeartbeatPeriod = 100 * MS;
    net.writerProperty.maxHeartbeatRetries = -1;
    net.writerProperty.backOffSilentReaders = true;
    net.makeWriter();
    net.addReader(true, false);
    net.run();
    // Every datagram to the reader is lost: it never acknowledges.
    net.toReaders = {"drop all", 1, 0, 0, 0, 0};
    net.write(ProtocolNet::sample(1));
    auto heartbeatRounds = [&net](int rounds) {
        std::vector<int> heard;
        for (int round = 1; round <= rounds; ++round) {
            const std::uint64_t before = MIGRtpsWriterProtocol_getCounters(net.writer).heartbeatsSent;
            net.now = MIGRtpsWriterProtocol_nextDeadline(net.writer);
            MIGRtpsWriterProtocol_onTimer(net.writer, net.now);
            net.run(0);
            if (MIGRtpsWriterProtocol_getCounters(net.writer).heartbeatsSent > before) {
                heard.push_back(round);
            }
        }
        return heard;
    };
    EXPECT_EQ(heartbeatRounds(100), (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 96}));
    // Reachable again: the next heartbeat (round 128) gets an answer that
    // asks for the change, the repair follows and nothing is left to
    // heartbeat.
    net.toReaders = {"clean", 0, 0, 0, 0, 0};
    EXPECT_EQ(heartbeatRounds(28), (std::vector<int>{28}));
    net.run();
    EXPECT_EQ(net.readers[0]->delivered, range(1, 1));
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), MIG_RTPS_NEVER);
}

// The periodic heartbeat runs at the normal period, faster at the high
// watermark, faster still while a late joiner catches up; repairs wait for
// the nack response delay.
TEST(RtpsProtocol, TimingFollowsTheReaders) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.heartbeatPeriod = 1000 * MS;
    net.writerProperty.fastHeartbeatPeriod = 300 * MS;
    net.writerProperty.lateJoinerHeartbeatPeriod = 100 * MS;
    net.writerProperty.highWatermark = 5;
    net.writerProperty.lowWatermark = 2;
    net.writerProperty.minNackResponseDelay = 50 * MS;
    net.releaseOnAck = false;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), MIG_RTPS_NEVER);  // nothing to acknowledge
    net.toReaders = {"drop all", 1, 0, 0, 0, 0};
    const MIGRtpsNanoseconds start = net.now;
    net.write(ProtocolNet::sample(1));
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), start + 1000 * MS);
    for (MIGRtpsSequenceNumber sn = 2; sn <= 5; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), start + 300 * MS);
    net.addReader(true, true);
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), start + 100 * MS);

    // The first reader asks for 1-5: the repair waits 50 ms.
    net.toReaders = {"clean", 0, 0, 0, 0, 0};
    net.toWriter = {"drop all", 1, 0, 0, 0, 0};
    net.now = start + 100 * MS;
    MIGRtpsWriterProtocol_onTimer(net.writer, net.now);  // heartbeats; the late joiner's answer is lost
    net.toWriter = {"clean", 0, 0, 0, 0, 0};
    net.wire.erase(std::remove_if(net.wire.begin(), net.wire.end(), [](const Datagram &d) { return d.to != 0; }),
                   net.wire.end());
    net.run(0);  // the heartbeat reaches the first reader, its ACKNACK the writer
    EXPECT_TRUE(r->delivered.empty());
    EXPECT_EQ(MIGRtpsWriterProtocol_nextDeadline(net.writer), net.now + 50 * MS);
    net.now += 50 * MS;
    MIGRtpsWriterProtocol_onTimer(net.writer, net.now);
    net.run(0);
    EXPECT_EQ(r->delivered, range(1, 5));
}

// A liveliness assertion reaches reliable and best-effort readers alike.
TEST(RtpsProtocol, LivelinessAssertionReachesEveryReader) {
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *reliable = net.addReader(true, false);
    ReaderSide *bestEffort = net.addReader(false, false);
    net.run();
    MIGRtpsWriterProtocol_assertLiveliness(net.writer, net.now);
    net.run();
    EXPECT_EQ(reliable->livelinessAsserted, 1);
    EXPECT_EQ(bestEffort->livelinessAsserted, 1);
}

// A writer whose history numbered changes before it had remote readers
// goes on from there: readers get its numbers, and nothing before them is
// counted lost.
TEST(RtpsProtocol, WriterStartsAtTheGivenSequenceNumber) {
    ProtocolNet net;
    net.writerProperty.firstSequenceNumber = 101;
    net.makeWriter();
    EXPECT_EQ(MIGRtpsWriterProtocol_lastSequenceNumber(net.writer), 100);
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 100);
    ReaderSide *r = net.addReader(true, true);
    net.run();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(net.write(ProtocolNet::sample(101 + i)), 101 + i);
    }
    net.run();
    EXPECT_EQ(r->delivered, range(101, 103));
    EXPECT_EQ(r->lost, 0u);
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 103);

    net.writerProperty.firstSequenceNumber = 0;
    EXPECT_EQ(MIGRtpsWriterProtocol_new(net.writerProperty, MIGRtpsWriterProtocolCallbacks{}), nullptr);
}

// Repairs wait a delay spread over [min, max] nack response delay, so that
// writers asked at once do not answer together.
TEST(RtpsProtocol, NackResponseDelayIsSpreadWithinItsBounds) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.minNackResponseDelay = 10 * MS;
    net.writerProperty.maxNackResponseDelay = 50 * MS;
    // Only repairs are due.
    net.writerProperty.heartbeatPeriod = 1000000 * MS;
    net.writerProperty.fastHeartbeatPeriod = 1000000 * MS;
    net.writerProperty.lateJoinerHeartbeatPeriod = 1000000 * MS;
    net.makeWriter();
    net.addReader(true, false);
    net.run();
    net.write(ProtocolNet::sample(1));
    net.wire.clear();
    std::set<MIGRtpsNanoseconds> delays;
    for (std::uint32_t count = 100; count < 140; ++count) {
        MIGRtpsSubmessage s{};
        s.id = MIG_RTPS_ACKNACK;
        s.u.ackNack.readerId = readerGuid(0).objectId;
        s.u.ackNack.writerId = WRITER_GUID.objectId;
        s.u.ackNack.readerSNState.bitmapBase = 1;
        s.u.ackNack.readerSNState.numBits = 1;
        s.u.ackNack.readerSNState.bitmap[0] = 0x80000000u;
        s.u.ackNack.count = count;
        ASSERT_TRUE(MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(0)), s, net.now));
        const MIGRtpsNanoseconds delay = MIGRtpsWriterProtocol_nextDeadline(net.writer) - net.now;
        EXPECT_GE(delay, 10 * MS);
        EXPECT_LE(delay, 50 * MS);
        delays.insert(delay);
        net.now += delay;
        MIGRtpsWriterProtocol_onTimer(net.writer, net.now);  // the repair goes
        net.wire.clear();
        net.now += 100 * MS;  // past any suppression
    }
    EXPECT_GT(delays.size(), 20u);
}

// The DATA sequence numbers on the wire, in order (any destination).
std::vector<MIGRtpsSequenceNumber> dataOnWire(const ProtocolNet &net) {
    std::vector<MIGRtpsSequenceNumber> out;
    for (const Datagram &d : net.wire) {
        MIGRtpsSubmessageIterator it(d.bytes.data(), d.bytes.size());
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            if (it.next(&s).status == MIG_RTPS_DECODE_OK && s.id == MIG_RTPS_DATA) {
                out.push_back(s.u.data.writerSN);
            }
        }
    }
    return out;
}

// A send window keeps a burst of writes from running ahead of the reliable
// readers: only what fits goes at once, the rest as acknowledgments make
// room, and every sample still arrives once and in order, through loss.
TEST(RtpsProtocol, SendWindowPacesABurstAndLosesNothing) {
    struct Case {
        const char *name;
        std::int32_t samples;
        std::size_t bytes;
        std::size_t payload;
        bool reliable;
        std::size_t firstBurst;
    };
    const Case cases[] = {
        {"by samples", 4, 0, 16, true, 4},
        {"by bytes", 0, 100, 40, true, 2},
        {"one always goes", 0, 10, 64, true, 1},
        // Without a window of its own the writer is ahead of its readers
        // after 16 changes; what it holds then goes a datagram's worth (64)
        // at a time.
        {"no window", 0, 0, 16, true, 80},
        {"best effort is not held", 4, 100, 40, false, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.writerProperty.sendWindowSamples = c.samples;
        net.writerProperty.sendWindowBytes = c.bytes;
        net.makeWriter();
        ReaderSide *a = net.addReader(c.reliable, false);
        ReaderSide *b = net.addReader(c.reliable, false);
        net.run();
        net.wire.clear();
        for (MIGRtpsSequenceNumber sn = 1; sn <= 100; ++sn) {
            net.write(ProtocolNet::sample(sn, c.payload));
        }
        // Sent once to every reader (one send for all).
        const std::vector<MIGRtpsSequenceNumber> burst = dataOnWire(net);
        EXPECT_EQ(burst.size(), 2 * c.firstBurst);
        EXPECT_EQ(MIGRtpsWriterProtocol_lastSentSequenceNumber(net.writer),
                  static_cast<MIGRtpsSequenceNumber>(c.firstBurst));
        net.toReaders = {"drop 10 percent", 0, 0, 0, 0, 10};
        net.toWriter = net.toReaders;
        net.run();
        if (c.reliable) {
            for (ReaderSide *r : {a, b}) {
                EXPECT_EQ(r->delivered, range(1, 100));
            }
            EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 100);
        }
        EXPECT_EQ(MIGRtpsWriterProtocol_lastSentSequenceNumber(net.writer), 100);
    }
}

// One datagram lost early in a long burst: the writer never runs further
// ahead of the reader than the reader can hold and ask for, so nothing is
// dropped for being out of its window and the one loss costs one repair,
// or a few (with no send window configured at all).
TEST(RtpsProtocol, ALossDoesNotPushTheStreamPastTheReadersWindow) {
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    net.toReaders = {"drop the 3rd", 1000000, 3, 0, 0, 0};
    for (MIGRtpsSequenceNumber sn = 1; sn <= 2000; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run();
    EXPECT_EQ(r->delivered, range(1, 2000));
    EXPECT_EQ(MIGRtpsReaderProtocol_getCounters(r->engine).outOfWindow, 0u);
    EXPECT_LT(MIGRtpsWriterProtocol_getCounters(net.writer).repairsSent, 16u);
}

// Small changes the window held back go several to a datagram once an
// acknowledgment makes room: fewer datagrams than samples reach the reader.
TEST(RtpsProtocol, HeldSmallChangesShareDatagrams) {
    ProtocolNet net;
    net.writerProperty.sendWindowSamples = 8;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    const std::uint64_t before = net.sent[0];
    for (MIGRtpsSequenceNumber sn = 1; sn <= 64; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    net.run();
    EXPECT_EQ(r->delivered, range(1, 64));
    EXPECT_LT(net.sent[0] - before, 64u);
}

// A writer that runs ahead of its reader (a burst written while nothing
// reaches the reader) sends what follows several changes to a datagram once
// the reader's acknowledgment comes, and every change arrives once, in
// order. A writer at the reader's pace, and a lone write after the burst,
// leave at once: nothing waits for a timer or a further write.
TEST(RtpsProtocol, AWriterAheadOfItsReaderSharesDatagrams) {
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    const auto wroteAtOnce = [&](MIGRtpsSequenceNumber sn) {
        const std::vector<MIGRtpsSequenceNumber> sent = dataOnWire(net);
        return std::find(sent.begin(), sent.end(), sn) != sent.end();
    };
    MIGRtpsSequenceNumber sn = 0;
    for (int i = 0; i < 300; ++i) {
        net.write(ProtocolNet::sample(++sn));
        EXPECT_TRUE(wroteAtOnce(sn)) << sn;
        net.run(0);
    }
    const std::uint64_t before = net.sent[0];
    const std::uint64_t answersBefore = net.sent[-1 - r->index];
    constexpr MIGRtpsSequenceNumber kBurst = 2000;
    for (MIGRtpsSequenceNumber i = 0; i < kBurst; ++i) {
        net.write(ProtocolNet::sample(++sn));
    }
    net.run(0);
    // A window's worth (256) of single changes would be more.
    EXPECT_LT(net.sent[0] - before, static_cast<std::uint64_t>(kBurst / 16));
    // The reader answers the heartbeats that ride along, not every datagram.
    EXPECT_LT(net.sent[-1 - r->index] - answersBefore, static_cast<std::uint64_t>(kBurst / 16));
    EXPECT_EQ(r->delivered, range(1, sn));
    net.wire.clear();
    net.write(ProtocolNet::sample(++sn));
    EXPECT_TRUE(wroteAtOnce(sn));
    net.run(0);
    EXPECT_EQ(r->delivered, range(1, sn));
}

// A writer starts to write once it has matched its reader, and its first
// changes may reach the reader before the heartbeat that tells the reader
// where the writer starts: the reader matched the writer a moment later,
// and the writer's answer to its first request comes behind them; or that
// request and the writer's first heartbeat were both refused, each side
// matching the other a moment after the other sent. The reader keeps the
// changes and, in the second case, asks where the writer stands: the
// writer, whose window holds the rest of the burst, goes on at once, not
// after the nack period or a repair's response delay (up to 200 ms by
// default).
TEST(RtpsProtocol, ChangesAheadOfTheFirstHeartbeatAreKept) {
    struct Case {
        const char *name;
        bool firstExchangeLost;
        MIGRtpsSequenceNumber writes;
    };
    const Case cases[] = {
        {"overtaking the writer's answer", false, 40},
        {"after the first request and heartbeat were refused", true, 1},
        {"a burst after the first request and heartbeat were refused", true, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.writerProperty.maxNackResponseDelay = 200 * 1000000;
        net.writerProperty.sendWindowSamples = 4;
        net.readerProperty.maxHeartbeatResponseDelay = 5 * 1000000;
        net.makeWriter();
        const LossPattern dropAll{"drop all", 1, 0, 0, 0, 0};
        if (c.firstExchangeLost) {
            net.toReaders = dropAll;
            net.toWriter = dropAll;
        }
        ReaderSide *r = net.addReader(true, false, false);
        net.run(0);                // the writer's first heartbeat: to a reader that does not know it yet
        net.matchWriter(r, true);  // its first request goes out
        net.run(0);
        net.toReaders = {"clean", 0, 0, 0, 0, 0};
        net.toWriter = net.toReaders;
        net.now += 10 * 1000000;  // longer than the reader's response delay
        const MIGRtpsNanoseconds start = net.now;
        for (MIGRtpsSequenceNumber sn = 1; sn <= c.writes; ++sn) {
            net.write(ProtocolNet::sample(sn));
        }
        net.run(0);
        EXPECT_EQ(r->delivered, range(1, c.writes));
        EXPECT_EQ(MIGRtpsWriterProtocol_getCounters(net.writer).repairsSent, 0u);
        EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), c.writes);
        EXPECT_EQ(net.now, start);
    }
}

// A history that hands its payloads in one reused buffer (one that
// transforms them on the way out) still gets every change out intact while
// the writer holds and releases them: the engine never asks for another
// change between taking one and copying it into its datagram.
TEST(RtpsProtocol, APayloadInAReusedBufferGoesOutIntact) {
    ProtocolNet net;
    net.oneBuffer = true;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    constexpr MIGRtpsSequenceNumber kCount = 600;
    for (MIGRtpsSequenceNumber sn = 1; sn <= kCount; ++sn) {
        net.write(ProtocolNet::sample(sn, 24));
        if (sn % 100 == 0) {
            net.run(0);
        }
    }
    net.run();
    ASSERT_EQ(r->delivered, range(1, kCount));
    for (MIGRtpsSequenceNumber sn = 1; sn <= kCount; ++sn) {
        EXPECT_EQ(r->payloads[sn - 1], ProtocolNet::sample(sn, 24)) << sn;
    }
}

// An adaptive window narrows while readers ask for repairs and widens
// again once the channel is clean, within its bounds, losing nothing.
TEST(RtpsProtocol, SendWindowAdaptsToRepairs) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.minSendWindowSamples = 4;
    net.writerProperty.sendWindowSamples = 32;
    net.writerProperty.sendWindowUpdatePeriod = 100 * MS;
    net.writerProperty.sendWindowDecreaseFactor = 50;
    net.writerProperty.sendWindowIncreaseFactor = 200;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run(0);
    EXPECT_EQ(MIGRtpsWriterProtocol_sendWindowSamples(net.writer), 32);
    MIGRtpsSequenceNumber sn = 0;
    auto stream = [&](int periods) {
        std::int32_t narrowest = 32;
        for (int i = 0; i < periods; ++i) {
            for (int k = 0; k < 20; ++k) {
                net.write(ProtocolNet::sample(++sn));
            }
            net.run(100 * MS);
            narrowest = std::min(narrowest, MIGRtpsWriterProtocol_sendWindowSamples(net.writer));
            EXPECT_GE(MIGRtpsWriterProtocol_sendWindowSamples(net.writer), 4);
        }
        return narrowest;
    };
    net.toReaders = {"drop 30 percent", 0, 0, 0, 0, 30};
    EXPECT_EQ(stream(20), 4);
    net.toReaders = {"clean", 0, 0, 0, 0, 0};
    stream(10);
    net.run(1000 * MS);
    EXPECT_EQ(MIGRtpsWriterProtocol_sendWindowSamples(net.writer), 32);
    EXPECT_EQ(r->delivered, range(1, sn));
}

// What the window holds was never sent: an acknowledgment of it, or a
// fragment request for it, is forged and changes nothing.
TEST(RtpsProtocol, HeldChangesCannotBeAcknowledged) {
    ProtocolNet net;
    net.writerProperty.sendWindowSamples = 2;
    net.makeWriter();
    net.addReader(true, false);
    net.run();
    for (MIGRtpsSequenceNumber sn = 1; sn <= 6; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    ASSERT_EQ(MIGRtpsWriterProtocol_lastSentSequenceNumber(net.writer), 2);
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_ACKNACK;
    s.u.ackNack.readerId = readerGuid(0).objectId;
    s.u.ackNack.writerId = WRITER_GUID.objectId;
    s.u.ackNack.readerSNState.bitmapBase = 7;
    s.u.ackNack.count = 1000;
    EXPECT_FALSE(MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(0)), s, net.now));
    s = MIGRtpsSubmessage{};
    s.id = MIG_RTPS_NACK_FRAG;
    s.u.nackFrag.readerId = readerGuid(0).objectId;
    s.u.nackFrag.writerId = WRITER_GUID.objectId;
    s.u.nackFrag.writerSN = 5;
    s.u.nackFrag.fragmentNumberState.bitmapBase = 1;
    s.u.nackFrag.fragmentNumberState.numBits = 1;
    s.u.nackFrag.count = 1000;
    EXPECT_FALSE(MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(0)), s, net.now));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 0);
    net.run();
    EXPECT_EQ(net.readers[0]->delivered, range(1, 6));
}

// Many receivers take no UDP datagram above 65,500 octets. At the default
// message size no datagram the writer builds goes beyond that: not a live
// change just below the fragment threshold with its piggy-backed heartbeat,
// nor a fragment, nor their repairs, which name the reader with INFO_DST.
TEST(RtpsProtocol, DefaultDatagramsFitTheCommonReceiveLimit) {
    constexpr std::size_t COMMON_LIMIT = 65500;
    struct Change {
        std::size_t size;
        bool keyed;  // inline QoS with the key hash
    };
    // Around the fragment threshold with and without inline QoS, one
    // fragment, two, many.
    const Change changes[] = {{65360, false}, {65372, true},  {65396, false},     {65400, false},
                              {65420, true},  {65508, false}, {200 * 1024, true}, {200 * 1024, false}};
    ProtocolNet net;
    net.writerProperty.maxSamples = 1;  // a heartbeat with every write
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    MIGRtpsSequenceNumber sn = 0;
    for (const Change &c : changes) {
        MIGRtpsWriterChange change{};
        change.hasKeyHash = c.keyed;
        change.keyHash[0] = 0x5a;
        change.hasSourceTimestamp = true;
        // The live send is lost: the reader gets every part as a repair.
        net.toReaders = {"drop all", 1, 0, 0, 0, 0};
        ASSERT_EQ(net.writeChange(change, ProtocolNet::sample(++sn, c.size)), sn);
        net.toReaders = {"clean", 0, 0, 0, 0, 0};
        net.run();
    }
    ASSERT_EQ(r->delivered, range(1, sn));
    for (std::size_t i = 0; i < r->payloads.size(); ++i) {
        EXPECT_EQ(r->payloads[i], ProtocolNet::sample(r->delivered[i], changes[i].size));
    }
    EXPECT_LE(net.largestFromWriter, COMMON_LIMIT);
    EXPECT_GT(net.largestFromWriter, COMMON_LIMIT - 64);  // the room is used
}

// The history may store a change only once write() returns: the heartbeat
// riding along its fragments still counts it as available, so a reader that
// lost a fragment asks for it instead of taking the change for lost.
TEST(RtpsProtocol, APiggyBackedHeartbeatDoesNotSkipTheChangeItFollows) {
    ProtocolNet net;
    net.writerProperty.maxMessageSize = 1024;
    net.writerProperty.maxSamples = 1;  // a heartbeat with every write
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    // Only the first fragment's datagram is lost.
    net.toReaders = {"drop the next one", 1000, static_cast<int>(net.sent[0] % 1000), 0, 0, 0};
    ASSERT_EQ(net.write(ProtocolNet::sample(1, 3000)), 1);
    net.run();
    EXPECT_EQ(r->delivered, range(1, 1));
    EXPECT_EQ(r->lost, 0u);
}

// A reader missing fragments of several changes asks for all of them in
// one message, one NACK_FRAG per change: each gets its fragments in the
// one answer, the earlier ones as much as the last.
TEST(RtpsProtocol, EveryNackFragOfAMessageIsAnswered) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.maxMessageSize = 1024;
    net.writerProperty.minNackResponseDelay = 10 * MS;
    net.writerProperty.maxNackResponseDelay = 10 * MS;
    net.makeWriter();
    net.addReader(true, false);
    for (MIGRtpsSequenceNumber sn = 1; sn <= 4; ++sn) {
        net.write(ProtocolNet::sample(sn, 4000));
    }
    net.wire.clear();  // nothing of the live sends arrived
    for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
        MIGRtpsSubmessage s{};
        s.id = MIG_RTPS_NACK_FRAG;
        s.u.nackFrag.readerId = readerGuid(0).objectId;
        s.u.nackFrag.writerId = WRITER_GUID.objectId;
        s.u.nackFrag.writerSN = sn;
        s.u.nackFrag.fragmentNumberState.bitmapBase = 2;
        MIGRtpsNumberSet_add(s.u.nackFrag.fragmentNumberState, 2);
        MIGRtpsNumberSet_add(s.u.nackFrag.fragmentNumberState, 1 + sn);
        s.u.nackFrag.count = static_cast<std::uint32_t>(sn);
        EXPECT_TRUE(MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(0)), s, net.now));
    }
    net.now += 10 * MS;
    MIGRtpsWriterProtocol_onTimer(net.writer, net.now);
    std::set<std::pair<MIGRtpsSequenceNumber, std::uint32_t>> repaired;
    for (const Datagram &d : net.wire) {
        MIGRtpsSubmessageIterator it(d.bytes.data(), d.bytes.size());
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            ASSERT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK);
            if (s.id == MIG_RTPS_DATA_FRAG) {
                repaired.emplace(s.u.data.writerSN, s.u.data.fragmentStartingNum);
            }
        }
    }
    const std::set<std::pair<MIGRtpsSequenceNumber, std::uint32_t>> asked = {{1, 2}, {2, 2}, {2, 3}, {3, 2}, {3, 4}};
    EXPECT_EQ(repaired, asked);
    EXPECT_EQ(MIGRtpsWriterProtocol_getCounters(net.writer).repairsSent, 3u);
}

// A KEEP_LAST writer whose history keeps 4 changes, a send window of 8 and
// a reader that takes nothing (its process stopped): the changes the
// history replaced can no longer be asked for, so they hold no room in the
// window and the other reader gets every change live. Once the stopped one
// hears the writer again, it acknowledges what the history still holds.
TEST(RtpsProtocol, ChangesTheHistoryReplacedHoldNoRoomInTheSendWindow) {
    ProtocolNet net;
    net.writerProperty.sendWindowSamples = 8;
    net.makeWriter();
    ReaderSide *healthy = net.addReader(true, false);
    ReaderSide *stopped = net.addReader(true, false);
    net.run();
    stopped->deaf = true;
    constexpr MIGRtpsSequenceNumber kDepth = 4;
    constexpr MIGRtpsNanoseconds MS = 1000000;
    for (MIGRtpsSequenceNumber sn = 1; sn <= 100; ++sn) {
        net.write(ProtocolNet::sample(sn));
        if (sn > kDepth) {
            net.history.erase(sn - kDepth);
            net.replaced.insert(sn - kDepth);
        }
        net.run(MS);
    }
    EXPECT_EQ(healthy->delivered, range(1, 100));
    EXPECT_EQ(MIGRtpsWriterProtocol_lastSentSequenceNumber(net.writer), 100);
    stopped->deaf = false;
    net.run();
    EXPECT_EQ(stopped->delivered, range(100 - kDepth + 1, 100));
    EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 100);
}

// A KEEP_LAST 1 writer writing back to back before its reader answers: a
// replaced change leaves the sample count, but its octets were sent and
// wait in the reader's socket or queue all the same, so they hold their
// room in the byte window until acknowledged. Counted as gone, a writer
// of large samples sent every one of them into a socket that then dropped
// a fragment of nearly each. The latest change goes once the reader
// acknowledges, and the reader misses only what the history replaced.
// The changes replaced while held are announced gone with it: each in a
// datagram of its own, every reader would answer each, and a change
// larger than the window would wait behind them for their answer.
TEST(RtpsProtocol, ReplacedChangesKeepTheirOctetsInTheSendWindowUntilAcknowledged) {
    struct Case {
        std::size_t size;
        MIGRtpsSequenceNumber firstBurst;  // what the window of 1000 octets takes
    };
    for (const Case c : {Case{300, 3}, Case{3000, 1}}) {
        SCOPED_TRACE(c.size);
        ProtocolNet net;
        net.writerProperty.sendWindowBytes = 1000;
        net.makeWriter();
        ReaderSide *r = net.addReader(true, false);
        net.run();
        net.wire.clear();
        std::size_t datagrams = 0;
        for (MIGRtpsSequenceNumber sn = 1; sn <= 20; ++sn) {
            // As the history does: the change it replaces may go first, if
            // the window lets it, before the write.
            if (sn > 1) {
                MIGRtpsWriterProtocol_sendBeforeReplacing(net.writer, sn - 1, net.now);
                net.history.erase(sn - 1);
                net.replaced.insert(sn - 1);
            }
            net.write(ProtocolNet::sample(sn, c.size));
            if (sn == c.firstBurst + 1) {
                datagrams = net.wire.size();  // and the heartbeat of the first held
            }
        }
        EXPECT_EQ(dataOnWire(net), range(1, c.firstBurst));
        EXPECT_EQ(net.wire.size(), datagrams);
        const std::uint64_t answers = net.sent[-1];
        net.run();
        ASSERT_FALSE(r->delivered.empty());
        EXPECT_EQ(r->delivered.back(), 20);
        EXPECT_EQ(MIGRtpsWriterProtocol_allAckedUpTo(net.writer), 20);
        // The first burst's heartbeat, then the latest's with its gaps (17
        // and 3 when each gap went and was answered on its own).
        EXPECT_EQ(net.sent[-1] - answers, 2u);
    }
}

}  // namespace

// Thousands of changes through a channel that drops 30% of the datagrams
// both ways, heartbeats and acknowledgments included, with the timing of
// the defaults. The channel takes no time, so the simulated clock moves
// only while one side waits for a timer: a heartbeat period or a response
// delay per window the reader can ask for would add up to many seconds.
// The pipe stays full instead: a writer whose window holds changes asks
// again soon, a reader says again what a repair settled and answers a
// writer that asks again, and repairs of a reader being repaired go at
// once. Everything arrives once, in order, with little waiting.
TEST(RtpsProtocol, HeavyLossCostsLittleWaiting) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.maxNackResponseDelay = 200 * MS;
    net.readerProperty.maxHeartbeatResponseDelay = 5 * MS;
    net.readerProperty.nackPeriod = 100 * MS;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    net.toReaders = {"drop 30 percent", 0, 0, 0, 0, 30};
    net.toWriter = net.toReaders;
    constexpr MIGRtpsSequenceNumber kCount = 5000;
    for (MIGRtpsSequenceNumber sn = 1; sn <= kCount; ++sn) {
        net.write(ProtocolNet::sample(sn, 64));
    }
    const MIGRtpsNanoseconds start = net.now;
    // Until everything arrived: the final acknowledgment may wait for the
    // period, which is not what this is about.
    for (int step = 0; step < 100000 && r->delivered.size() < static_cast<std::size_t>(kCount); ++step) {
        const MIGRtpsNanoseconds until = net.now + MS;
        net.run(MS);
        net.now = std::max(net.now, until);
    }
    EXPECT_EQ(r->delivered, range(1, kCount));
    EXPECT_EQ(r->lost, 0u);
    // A fixed pseudo-random pattern: the same waits every run (about 1.3 s;
    // 7.5 s when every window waited for a timer).
    EXPECT_LT(net.now - start, 2500 * MS);
}

// A repair lost on the way costs the reader's response delay, not a nack
// period or a heartbeat round: the reader asks again, unasked. A writer
// that never answers hears only a few requests per nack period.
TEST(RtpsProtocol, ALostRepairIsAskedForAgainSoon) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.heartbeatPeriod = 1000 * MS;
    net.writerProperty.fastHeartbeatPeriod = 1000 * MS;
    net.readerProperty.maxHeartbeatResponseDelay = 5 * MS;
    net.readerProperty.nackPeriod = 100 * MS;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    r->deaf = true;
    for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    r->deaf = false;
    // To the reader from now on: the heartbeat goes, the repair answering
    // the request it draws is lost.
    net.sent[0] = 0;
    net.toReaders = {"the repair", 1000, 1, 0, 0, 0};
    MIGRtpsNanoseconds lostAt = MIG_RTPS_NEVER;
    for (int step = 0; step < 3000 && r->delivered.size() < 3; ++step) {
        const MIGRtpsNanoseconds until = net.now + MS;
        net.run(MS);
        net.now = std::max(net.now, until);
        if (lostAt == MIG_RTPS_NEVER && net.sent[0] >= 2) {
            lostAt = net.now;
        }
    }
    ASSERT_NE(lostAt, MIG_RTPS_NEVER);
    EXPECT_EQ(r->delivered, range(1, 3));
    EXPECT_LE(net.now - lostAt, 20 * MS);

    // The writer goes deaf while the reader misses a change.
    r->deaf = true;
    net.write(ProtocolNet::sample(4));
    r->deaf = false;
    net.toReaders = {"none", 0, 0, 0, 0, 0};
    net.toWriter = {"all", 1, 0, 0, 0, 0};
    net.write(ProtocolNet::sample(5));
    // The writer's next periodic heartbeat announces the loss (a change
    // held ahead of a missing one asks for nothing by itself).
    net.run(1000 * MS);
    const std::uint64_t before = net.sent[-1];
    net.run(1000 * MS);
    // About one request per nack period and the first few repetitions
    // follow, not a request per millisecond.
    EXPECT_GT(net.sent[-1] - before, 5u);
    EXPECT_LE(net.sent[-1] - before, 20u);
    EXPECT_EQ(r->delivered, range(1, 3));
}

// A small change whose repair was lost goes again on the reader's next
// request, the one answering a heartbeat that left after the repair: only
// the repairs of changes in fragments, costly to send twice, wait out
// requests that may have crossed them. The reader here answers slowly
// (its answer to the first heartbeat comes 40 ms later), and the stream
// goes on: the next change brings a heartbeat a few milliseconds after the
// repair, and the answer to it comes well within 40 ms of the repair.
TEST(RtpsProtocol, ASmallChangeWhoseRepairWasLostGoesOnTheNextRequest) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.writerProperty.maxSamples = net.writerProperty.heartbeatsPerMaxSamples;  // a heartbeat with each change
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    // The reader's side is played by hand: nothing reaches it, and the
    // engine's own answers do not reach the writer.
    net.toReaders = {"all", 1, 0, 0, 0, 0};
    net.toWriter = net.toReaders;
    std::int32_t count = 1000;
    const auto askFor = [&](MIGRtpsSequenceNumber last) {
        MIGRtpsSubmessage s{};
        s.id = MIG_RTPS_ACKNACK;
        s.u.ackNack.readerId = readerGuid(r->index).objectId;
        s.u.ackNack.writerId = WRITER_GUID.objectId;
        s.u.ackNack.readerSNState = {1, static_cast<std::uint32_t>(last), {}};
        for (MIGRtpsSequenceNumber sn = 1; sn <= last; ++sn) {
            MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, sn);
        }
        s.u.ackNack.count = ++count;
        MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(r->index)), s, net.now);
    };
    const auto repairs = [&] { return MIGRtpsWriterProtocol_getCounters(net.writer).repairsSent; };
    const auto heartbeats = [&] { return MIGRtpsWriterProtocol_getCounters(net.writer).heartbeatsSent; };
    net.write(ProtocolNet::sample(1, 64));
    const MIGRtpsNanoseconds answered = net.now + 40 * MS;
    net.run(40 * MS);
    net.now = answered;
    askFor(1);
    ASSERT_EQ(repairs(), 1u) << "the first request is answered at once";
    const std::uint64_t heartbeatsAfterRepair = heartbeats();
    net.now += 2 * MS;
    net.write(ProtocolNet::sample(2, 64));
    ASSERT_GT(heartbeats(), heartbeatsAfterRepair);
    net.now += 2 * MS;
    askFor(2);
    EXPECT_EQ(repairs(), 3u) << "both changes go";
}

// Once a repair settled everything and the writer has nothing more, the
// pair goes quiet: the reader says its acknowledgment again at most twice,
// unasked, in case the first was lost, and the writer, acknowledged,
// neither asks nor answers. A quiet pair costs nothing per second however
// long it stays matched.
TEST(RtpsProtocol, ASettledRepairLeavesThePairQuiet) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false);
    net.run();
    r->deaf = true;
    for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    r->deaf = false;
    for (int step = 0; step < 1000 && r->delivered.size() < 3; ++step) {
        net.run(MS);
        net.now += MS;
    }
    ASSERT_EQ(r->delivered, range(1, 3));
    const std::uint64_t toWriter = net.sent[-1 - r->index];
    const std::uint64_t toReader = net.sent[0];
    net.run(2 * net.readerProperty.nackPeriod);
    EXPECT_LE(net.sent[-1 - r->index] - toWriter, 3u) << "the settling answer and at most two repetitions";
    const std::uint64_t settledToWriter = net.sent[-1 - r->index];
    net.run(3600ll * 1000 * MS);
    EXPECT_EQ(net.sent[-1 - r->index], settledToWriter) << "nothing more once the repetitions are over";
    EXPECT_EQ(net.sent[0], toReader) << "an acknowledged writer says nothing";
    EXPECT_EQ(r->delivered, range(1, 3));
}

// A reader whose destination takes large datagrams (shared memory) gets a
// change that fits one whole, as one DATA running to the end of its
// datagram, whether it is the writer's only reader or one beside a reader
// that takes only the common size, which gets fragments. Repairs keep each
// reader's size, and nothing arrives torn whatever the channel does.
TEST(RtpsProtocol, AChangeGoesWholeToEachReaderThatTakesIt) {
    constexpr std::size_t LARGE = 256 * 1024;
    const std::size_t sizes[] = {64 * 1024, 200 * 1024, 100, 1024 * 1024};
    const LossPattern channels[] = {{"clean", 0, 0, 0, 0, 0}, {"drop, duplicate and reorder", 7, 3, 5, 4, 0}};
    for (const bool withCommonReader : {false, true}) {
        for (const LossPattern &channel : channels) {
            SCOPED_TRACE(std::string(withCommonReader ? "beside a common reader" : "alone") + ", " + channel.name);
            ProtocolNet net;
            net.makeWriter();
            net.toReaders = channel;
            net.toWriter = channel;
            ReaderSide *large = net.addReader(true, false);
            net.setMessageSize(large, LARGE);
            ReaderSide *common = withCommonReader ? net.addReader(true, false) : nullptr;
            net.run();
            for (std::size_t i = 0; i < 4; ++i) {
                net.write(ProtocolNet::sample(static_cast<MIGRtpsSequenceNumber>(i + 1), sizes[i]));
            }
            net.run();
            for (ReaderSide *r : {large, common}) {
                if (r == nullptr) {
                    continue;
                }
                ASSERT_EQ(r->delivered, range(1, 4)) << (r == large ? "large" : "common");
                for (std::size_t i = 0; i < 4; ++i) {
                    EXPECT_EQ(r->payloads[i], ProtocolNet::sample(static_cast<MIGRtpsSequenceNumber>(i + 1), sizes[i]));
                }
            }
            EXPECT_TRUE(net.history.empty());
            if (channel.dropEvery == 0) {
                // Only the change larger than the large reader's datagrams.
                EXPECT_EQ(large->fragmented, (std::set<MIGRtpsSequenceNumber>{4}));
                if (common != nullptr) {
                    EXPECT_EQ(common->fragmented, (std::set<MIGRtpsSequenceNumber>{1, 2, 4}));
                }
            }
            EXPECT_GT(large->largestDatagram, 200u * 1024);
        }
    }
}

// A writer matched to a reader that takes large datagrams (shared memory)
// holds no buffer of that size while it sends heartbeats and small
// changes only; the first change that needs one grows it, and goes whole.
// Memory short when it first goes, it arrives whole as a repair.
TEST(RtpsProtocol, AWriterHoldsALargeDatagramBufferOnlyOnceItSendsOne) {
    constexpr std::size_t LARGE = 256 * 1024;
    const auto bufferBytes = [] {
        std::size_t bytes = 0;
        for (const OVXOsapiHeapTagUsage &u : OVXOsapiHeap_getTagUsage()) {
            bytes += u.tag == "MIGRtpsByteBuffer" ? u.bytes : 0;
        }
        return bytes;
    };
    ASSERT_TRUE(OVXOsapiHeap_enableMonitoring());
    for (const bool memoryShort : {false, true}) {
        SCOPED_TRACE(memoryShort ? "memory short" : "memory enough");
        ProtocolNet net;
        net.makeWriter();
        ReaderSide *large = net.addReader(true, false);
        net.setMessageSize(large, LARGE);
        net.run();
        for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
            net.write(ProtocolNet::sample(sn, 1000));
        }
        net.run();
        ASSERT_EQ(large->delivered, range(1, 3));
        EXPECT_LT(bufferBytes(), LARGE);
        OVXOsapiHeap_failAfter(memoryShort ? 1 : 0, true);
        net.write(ProtocolNet::sample(4, 200 * 1024));
        const std::size_t failed = OVXOsapiHeap_getInjectedFailureCount();
        OVXOsapiHeap_failAfter(0);
        EXPECT_EQ(failed > 0, memoryShort);
        net.run();
        EXPECT_EQ(large->delivered, range(1, 4));
        EXPECT_EQ(large->payloads.back(), ProtocolNet::sample(4, 200 * 1024));
        EXPECT_TRUE(large->fragmented.empty());
        EXPECT_GE(bufferBytes(), LARGE);
    }
    OVXOsapiHeap_disableMonitoring();
}

namespace {

// Repairs the gate lets go before it refuses, and how often it was asked.
struct RepairGate {
    int allowance = 0;
    int refusals = 0;
};
RepairGate g_repairGate;

bool gateRepair(void *, std::size_t, MIGRtpsNanoseconds *retryIn) {
    if (g_repairGate.allowance > 0) {
        --g_repairGate.allowance;
        return true;
    }
    ++g_repairGate.refusals;
    *retryIn = 50000000;
    return false;
}

}  // namespace

// A paced writer's repairs pass its gate: what the gate holds back waits
// for the retry it names, still asked for, and goes once the gate lets it;
// nothing is lost and the refused rounds are few, not one per timer run.
TEST(RtpsProtocol, RepairsWaitForTheirGate) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    ProtocolNet net;
    net.readerProperty.maxHeartbeatResponseDelay = 5 * MS;
    net.makeWriter();
    MIGRtpsWriterProtocol_setRepairGate(net.writer, gateRepair);
    ReaderSide *r = net.addReader(true, false);
    net.run();
    r->deaf = true;
    for (MIGRtpsSequenceNumber sn = 1; sn <= 6; ++sn) {
        net.write(ProtocolNet::sample(sn));
    }
    r->deaf = false;
    g_repairGate = RepairGate{2, 0};
    net.run(1000 * MS);
    EXPECT_EQ(r->delivered, range(1, 2));
    EXPECT_EQ(MIGRtpsWriterProtocol_getCounters(net.writer).repairsSent, 2u);
    EXPECT_GT(g_repairGate.refusals, 0);
    EXPECT_LE(g_repairGate.refusals, 40);  // about one a retry, for a second
    g_repairGate.allowance = 1000;
    net.run();
    EXPECT_EQ(r->delivered, range(1, 6));
    EXPECT_EQ(r->lost, 0u);
    g_repairGate = RepairGate{};
}

namespace {

struct FragmentOnWire {
    MIGRtpsSequenceNumber sn;
    std::uint32_t number;
    std::uint16_t size;
    std::size_t payloadLength;
};

// The DATA_FRAG submessages on the wire now, and the whole DATA count.
std::vector<FragmentOnWire> fragmentsOnWire(const ProtocolNet &net, int *wholeChanges = nullptr) {
    std::vector<FragmentOnWire> out;
    for (const Datagram &d : net.wire) {
        MIGRtpsSubmessageIterator it(d.bytes.data(), d.bytes.size());
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            EXPECT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK);
            if (s.id == MIG_RTPS_DATA_FRAG) {
                out.push_back(
                    {s.u.data.writerSN, s.u.data.fragmentStartingNum, s.u.data.fragmentSize, s.u.data.payloadLength});
            } else if (s.id == MIG_RTPS_DATA && wholeChanges != nullptr) {
                ++*wholeChanges;
            }
        }
    }
    return out;
}

// A gate that lets `allowance` fragments go per round and records what
// each approval was asked for.
struct FragmentGateRecord {
    int allowance = 0;
    std::vector<std::size_t> asked;
};
FragmentGateRecord g_fragmentGate;

bool gateFragment(void *, std::size_t bytes, MIGRtpsNanoseconds *retryIn) {
    g_fragmentGate.asked.push_back(bytes);
    if (g_fragmentGate.allowance > 0) {
        --g_fragmentGate.allowance;
        return true;
    }
    *retryIn = 10000000;
    return false;
}

}  // namespace

// A writer capped at 1000 payload octets a fragment sends a change larger
// than that in fragments of at most 1000 even where a datagram would take
// it whole, and the reader puts it together intact; an uncapped one sends
// the same change whole. The cap is fixed once fragments went.
TEST(RtpsProtocol, ACappedWriterFragmentsWithinItsCap) {
    struct Case {
        std::size_t cap;
        std::size_t expectedSize;  // 0: the change goes whole
    };
    for (const Case &c : {Case{0, 0}, Case{1000, 1000}, Case{1003, 1000}}) {
        SCOPED_TRACE(c.cap);
        ProtocolNet net;
        net.makeWriter();
        if (c.cap > 0) {
            EXPECT_TRUE(MIGRtpsWriterProtocol_capFragmentSize(net.writer, c.cap));
        }
        ReaderSide *r = net.addReader(true, false);
        net.run();
        const std::vector<std::uint8_t> payload = ProtocolNet::sample(1, 10000);
        ASSERT_EQ(net.write(payload), 1);
        int whole = 0;
        const std::vector<FragmentOnWire> frags = fragmentsOnWire(net, &whole);
        if (c.expectedSize == 0) {
            EXPECT_TRUE(frags.empty());
            EXPECT_EQ(whole, 1);
        } else {
            ASSERT_EQ(frags.size(), 10u);
            for (const FragmentOnWire &f : frags) {
                EXPECT_EQ(f.size, c.expectedSize);
                EXPECT_LE(f.payloadLength, c.expectedSize);
            }
            EXPECT_FALSE(MIGRtpsWriterProtocol_capFragmentSize(net.writer, 4000));
        }
        net.run();
        ASSERT_EQ(r->delivered, range(1, 1));
        EXPECT_EQ(r->payloads[0], payload);
    }
}

// A paced writer's fragment repairs pass its gate one fragment at a time,
// each asking for the octets it carries, whether the reader asked for
// some fragments or for the whole change: what the gate lets go leaves,
// the rest stays asked for and goes at the retry the gate names, nothing
// twice.
TEST(RtpsProtocol, FragmentRepairsPassTheGateOneAtATime) {
    constexpr MIGRtpsNanoseconds MS = 1000000;
    struct Case {
        const char *name;
        bool whole;  // asked by ACKNACK rather than NACK_FRAG
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"some fragments", false, {4, 5, 6, 7, 8, 9, 10}},
        {"the whole change", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.writerProperty.minNackResponseDelay = 0;
        net.makeWriter();
        ASSERT_TRUE(MIGRtpsWriterProtocol_capFragmentSize(net.writer, 1000));
        MIGRtpsWriterProtocol_setRepairGate(net.writer, gateFragment);
        net.addReader(true, false);
        net.run();
        ASSERT_EQ(net.write(ProtocolNet::sample(1, 9500)), 1);
        net.wire.clear();  // nothing of the live send arrived
        MIGRtpsSubmessage s{};
        if (c.whole) {
            s.id = MIG_RTPS_ACKNACK;
            s.u.ackNack.readerId = readerGuid(0).objectId;
            s.u.ackNack.writerId = WRITER_GUID.objectId;
            s.u.ackNack.readerSNState.bitmapBase = 1;
            MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, 1);
            s.u.ackNack.count = 1000;  // past what the reader sent
        } else {
            s.id = MIG_RTPS_NACK_FRAG;
            s.u.nackFrag.readerId = readerGuid(0).objectId;
            s.u.nackFrag.writerId = WRITER_GUID.objectId;
            s.u.nackFrag.writerSN = 1;
            s.u.nackFrag.fragmentNumberState.bitmapBase = 4;
            for (std::uint32_t f = 4; f <= 10; ++f) {
                MIGRtpsNumberSet_add(s.u.nackFrag.fragmentNumberState, f);
            }
            s.u.nackFrag.count = 1;
        }
        g_fragmentGate = FragmentGateRecord{3, {}};
        ASSERT_TRUE(MIGRtpsWriterProtocol_receive(net.writer, MIGRtpsGuid_prefix(readerGuid(0)), s, net.now));
        std::vector<std::uint32_t> sent;
        for (int round = 0; round < 20 && sent.size() < c.expected.size(); ++round) {
            MIGRtpsWriterProtocol_onTimer(net.writer, net.now);
            for (const FragmentOnWire &f : fragmentsOnWire(net)) {
                EXPECT_EQ(f.sn, 1);
                sent.push_back(f.number);
            }
            net.wire.clear();
            if (round == 0) {
                EXPECT_EQ(sent, std::vector<std::uint32_t>(c.expected.begin(), c.expected.begin() + 3));
            }
            g_fragmentGate.allowance = 2;
            net.now += 10 * MS;
        }
        EXPECT_EQ(sent, c.expected);
        // Each approval was asked for one fragment's octets (the last is short).
        ASSERT_FALSE(g_fragmentGate.asked.empty());
        for (std::size_t bytes : g_fragmentGate.asked) {
            EXPECT_TRUE(bytes == 1000 || bytes == 500) << bytes;
        }
    }
    g_fragmentGate = FragmentGateRecord{};
}

// A paced writer's change goes out as it is paid: each payment sends the
// fragments it fills ahead of the write, a datagram each, never the last
// one, and the reader hears of the change only at the write, which sends
// the rest once; the reader gets it intact. A change that would not go
// live now (the window holds it) sends nothing ahead.
TEST(RtpsProtocol, FragmentsGoAheadOfTheWriteAsTheyArePaid) {
    ProtocolNet net;
    net.makeWriter();
    ASSERT_TRUE(MIGRtpsWriterProtocol_capFragmentSize(net.writer, 1000));
    ReaderSide *r = net.addReader(true, false);
    net.run();
    std::vector<std::uint8_t> payload = ProtocolNet::sample(1, 9500);
    MIGRtpsWriterChange change{};
    change.payload = payload.data();
    change.payloadLength = payload.size();
    struct Step {
        std::size_t paid;
        std::vector<std::uint32_t> fragments;
    };
    const Step steps[] = {{999, {}}, {1000, {1}}, {3500, {2, 3}}, {3500, {}}, {9500, {4, 5, 6, 7, 8, 9}}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.paid);
        EXPECT_TRUE(MIGRtpsWriterProtocol_sendAhead(net.writer, change, step.paid, net.now));
        std::vector<std::uint32_t> sent;
        for (const FragmentOnWire &f : fragmentsOnWire(net)) {
            EXPECT_EQ(f.sn, 1);
            EXPECT_EQ(f.size, 1000);
            sent.push_back(f.number);
        }
        EXPECT_EQ(sent, step.fragments);
        EXPECT_EQ(net.wire.size(), step.fragments.size());  // a datagram each
        net.run();
        EXPECT_TRUE(r->delivered.empty());
    }
    EXPECT_EQ(MIGRtpsWriterProtocol_lastSentSequenceNumber(net.writer), 0);
    ASSERT_EQ(net.write(std::move(payload)), 1);  // the same buffer
    std::vector<std::uint32_t> atWrite;
    for (const FragmentOnWire &f : fragmentsOnWire(net)) {
        atWrite.push_back(f.number);
    }
    EXPECT_EQ(atWrite, (std::vector<std::uint32_t>{10}));
    net.run();
    ASSERT_EQ(r->delivered, range(1, 1));
    EXPECT_EQ(r->payloads[0], ProtocolNet::sample(1, 9500));
    EXPECT_EQ(r->lost, 0u);

    // Held by the send window: nothing goes ahead, the write sends it whole.
    ProtocolNet held;
    held.writerProperty.sendWindowSamples = 1;
    held.makeWriter();
    ASSERT_TRUE(MIGRtpsWriterProtocol_capFragmentSize(held.writer, 1000));
    ReaderSide *deaf = held.addReader(true, false);
    held.run();
    deaf->deaf = true;
    ASSERT_EQ(held.write(ProtocolNet::sample(1, 2000)), 1);
    held.wire.clear();
    EXPECT_FALSE(MIGRtpsWriterProtocol_sendAhead(held.writer, change, 9500, held.now));
    EXPECT_TRUE(held.wire.empty());
}
