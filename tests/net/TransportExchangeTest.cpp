// Two processes exchange datagrams through the transports' own interface
// (the network configurator: reserve, receive listener, send), over UDPv4
// unicast and multicast and over shared memory.
#include <gtest/gtest.h>

#include <string>

#include "net/NetTestSupport.h"

unsigned long nettestChecksumOfDatagram(int i, std::size_t size);

namespace {

using namespace nettest;

struct ExchangeCase {
    const char *name;
    const char *kind;
    const char *address;
    int count;
    std::size_t size;  // body bytes after the 8-byte header
};

class TransportExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(TransportExchange, ChildReceivesWhatAnotherChildSends) {
    const ExchangeCase &c = GetParam();
    const DDS_UnsignedLong port = freePort();
    const std::string count = std::to_string(c.count);
    Child receiver = spawnChild("receive", {c.kind, c.address, std::to_string(port), count});
    ASSERT_GT(receiver.pid, 0);
    ASSERT_EQ(receiver.readLine(10000), "READY");
    Child sender = spawnChild("send", {c.kind, c.address, std::to_string(port), count, std::to_string(c.size)});
    ASSERT_GT(sender.pid, 0);
    EXPECT_EQ(sender.readLine(10000), "SENT " + count);
    EXPECT_EQ(sender.wait(10000), 0);
    const int kind = std::string(c.kind) == "shmem" ? 0x01000000 : 1;
    for (int i = 0; i < c.count; ++i) {
        char expected[160];
        std::snprintf(expected, sizeof(expected), "GOT msg-%04d %d %lu %u %d", i, static_cast<int>(c.size + 8),
                      nettestChecksumOfDatagram(i, c.size), static_cast<unsigned>(port), kind);
        EXPECT_EQ(receiver.readLine(10000), expected);
    }
    // The receive thread stopped when the entry port was released.
    EXPECT_EQ(receiver.readLine(10000), "STOPPED");
    EXPECT_EQ(receiver.wait(10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportExchange,
                         testing::Values(ExchangeCase{"Udpv4Unicast", "udpv4", "127.0.0.1", 5, 100},
                                         ExchangeCase{"Udpv4Multicast", "udpv4", "239.255.0.1", 5, 100},
                                         ExchangeCase{"Udpv4LargestDatagram", "udpv4", "127.0.0.1", 2, 65507 - 8},
                                         ExchangeCase{"Shmem", "shmem", "", 5, 100},
                                         // Larger than one slot of the queue: the message spans several.
                                         ExchangeCase{"ShmemSeveralSlots", "shmem", "", 3, 50000},
                                         // Larger than the reported message size: shared memory
                                         // carries what the receiver's ring holds, in one piece.
                                         ExchangeCase{"ShmemLargerThanItsMessageSize", "shmem", "", 2, 200 * 1024},
                                         // More than the receiver's ring of a megabyte: the sender
                                         // writes through the segment's descriptor first, then
                                         // maps the ring.
                                         ExchangeCase{"ShmemMoreThanItsRing", "shmem", "", 40, 60000}),
                         [](const testing::TestParamInfo<ExchangeCase> &info) { return std::string(info.param.name); });

}  // namespace
