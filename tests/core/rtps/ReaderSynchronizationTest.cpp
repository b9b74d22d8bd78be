// A reliable reader places a writer's stream without waiting for a
// periodic heartbeat: from the writer's first change, and from a heartbeat
// that came just before the reader matched the writer.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"
#include "core/osapi/Heap.h"

namespace {

using namespace rtps_protocol_test;

// The writer matches first and sends its first heartbeat to a reader that
// does not know it yet; the reader's requests are all lost (a writer that
// does not answer them) and the writer piggy-backs no heartbeat on its
// data. Whatever comes in order from where the writer starts is delivered
// at once, and a history written before the match is delivered from the
// heartbeat the reader kept.
TEST(ReaderSynchronization, InOrderDataIsDeliveredWithoutAPeriodicHeartbeat) {
    struct Case {
        const char *name;
        MIGRtpsSequenceNumber before;  // written before the reader came
        std::vector<MIGRtpsSequenceNumber> expected;
    };
    const Case cases[] = {
        {"a writer's first changes", 0, range(1, 10)},
        {"a writer that wrote before the reader came", 10, range(11, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.releaseOnAck = false;
        net.writerProperty.heartbeatsPerMaxSamples = 0;
        net.makeWriter();
        for (MIGRtpsSequenceNumber sn = 1; sn <= c.before; ++sn) {
            net.write(ProtocolNet::sample(sn));
        }
        ReaderSide *r = net.addReader(true, false, false);
        net.run(0);  // the writer's first heartbeat: to a reader that does not know it yet
        net.toWriter = {"drop all", 1, 0, 0, 0, 0};
        net.matchWriter(r, true);
        net.run(0);
        const MIGRtpsNanoseconds start = net.now;
        for (MIGRtpsSequenceNumber sn = c.before + 1; sn <= c.before + 10; ++sn) {
            net.write(ProtocolNet::sample(sn));
        }
        net.run(0);
        EXPECT_EQ(r->delivered, c.expected);
        EXPECT_EQ(net.now, start);
        EXPECT_EQ(r->lost, 0u);
    }
}

// The writer matches first and writes before the reader knows it, without
// any heartbeat with its data nor an answer to the reader's requests: the
// changes that came early are delivered as the reader matches the writer,
// also past a short nack period (the reader's discovery lagging under
// load), unless they waited longer than they are kept (the writer has
// moved on; it repairs them as it would have).
TEST(ReaderSynchronization, DataBeforeTheMatchIsDeliveredAtTheMatch) {
    constexpr MIGRtpsNanoseconds SHORT_NACK_PERIOD = 100000000;
    struct Case {
        const char *name;
        bool firstHeartbeatLost;
        MIGRtpsNanoseconds matchAfter;  // how long after the changes came
        std::vector<MIGRtpsSequenceNumber> expected;
    };
    const Case cases[] = {
        {"after the writer's heartbeat", false, 0, range(1, 3)},
        {"without any heartbeat", true, 0, range(1, 3)},
        {"past a nack period", true, SHORT_NACK_PERIOD + 1, range(1, 3)},
        {"older than kept", true, MIG_RTPS_EARLY_KEPT_AT_LEAST + 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolNet net;
        net.releaseOnAck = false;
        net.readerProperty.nackPeriod = SHORT_NACK_PERIOD;  // as a reader of the application's has
        net.writerProperty.heartbeatsPerMaxSamples = 0;
        net.makeWriter();
        if (c.firstHeartbeatLost) {
            net.toReaders = {"drop the first", 1000000, 0, 0, 0, 0};
        }
        ReaderSide *r = net.addReader(true, false, false);
        net.run(0);
        for (MIGRtpsSequenceNumber sn = 1; sn <= 3; ++sn) {
            net.write(ProtocolNet::sample(sn));
        }
        net.run(0);
        EXPECT_TRUE(r->delivered.empty());
        net.now += c.matchAfter;
        net.toWriter = {"drop all", 1, 0, 0, 0, 0};
        net.matchWriter(r, true);
        EXPECT_EQ(r->delivered, c.expected);
        EXPECT_EQ(r->lost, 0u);
    }
}

// A flood of writers the reader never matches, and changes too large to
// keep many of: what is kept stays within a few blocks and a bounded
// number of octets, the oldest giving way, and the newest is still there.
TEST(ReaderSynchronization, EarlyChangesOfUnknownWritersStayBounded) {
    ProtocolNet net;
    net.makeWriter();
    ReaderSide *r = net.addReader(true, false, false);
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    auto writerOf = [](std::uint32_t k) { return MIGRtpsGuid{0x7000u + k, 1u, 2u, 0x00000102u}; };
    std::vector<std::uint8_t> big(100 * 1024, 0);
    big[1] = 1;  // CDR_LE
    auto send = [&](std::uint32_t k, std::size_t size) {
        MIGRtpsReceiveContext context{};
        context.sourceGuidPrefix = MIGRtpsGuid_prefix(writerOf(k));
        MIGRtpsSubmessage s{};
        s.id = MIG_RTPS_DATA;
        s.flags = MIG_RTPS_DATA_FLAG_D;
        s.u.data.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
        s.u.data.writerId = writerOf(k).objectId;
        s.u.data.writerSN = 1;
        s.u.data.payload = big.data();
        s.u.data.payloadLength = size;
        MIGRtpsReaderProtocol_receive(r->engine, context, s, net.now);
    };
    for (std::uint32_t k = 1; k <= 1000; ++k) {
        send(k, 16);
        EXPECT_LE(OVXOsapiHeap_getLiveBlockCount(), blocks + 16);
    }
    for (std::uint32_t k = 1001; k <= 1003; ++k) {
        send(k, big.size());
        EXPECT_LE(OVXOsapiHeap_getLiveBlockCount(), blocks + 16);
    }
    std::uintptr_t cookie = 1;
    auto match = [&](std::uint32_t k) {
        r->delivered.clear();
        EXPECT_TRUE(MIGRtpsReaderProtocol_addWriter(r->engine, writerOf(k), reinterpret_cast<void *>(cookie++), false,
                                                    net.now));
        return r->delivered.size();
    };
    // Only the last large change fits with the others that came after it.
    EXPECT_EQ(match(1), 0u);
    EXPECT_EQ(match(1000), 0u);
    EXPECT_EQ(match(1001), 0u);
    EXPECT_EQ(match(1002), 0u);
    EXPECT_EQ(match(1003), 1u);
}

}  // namespace
