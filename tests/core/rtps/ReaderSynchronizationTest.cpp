// A reliable reader places a writer's stream without waiting for a
// periodic heartbeat: from the writer's first change, and from a heartbeat
// that came just before the reader matched the writer.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"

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

}  // namespace
