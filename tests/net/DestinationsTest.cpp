// The choice of where to send to a remote participant among the locators it
// announced, on a host whose only interface is loopback (the test
// namespace): shared memory only when it is ours and opens (for discovery,
// only without UDP on either side), loopback only when nothing else was
// announced and the peer is not on another machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/netio/Destinations.h"
#include "core/netio/ShmemQueue.h"
#include "core/osapi/Process.h"
#include "dds_c/dds_c_transport.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

OVXNetioLocator udp(const char *address, DDS_UnsignedLong port) {
    OVXNetioLocator l{};
    l.kind = KLUV_TRANSPORT_CLASSID_UDPv4;
    KLUV_Transport_Address_from_string(l.address, address);
    l.port = port;
    return l;
}

// A shared-memory locator: this process's own address, or one whose
// machine (bytes 4 to 11) or /dev/shm (bytes 12 to 15) differ.
enum class Memory { OURS, OTHER_MACHINE, OTHER_SHM };
OVXNetioLocator shmem(Memory memory, DDS_UnsignedLong port) {
    OVXNetioLocator l{};
    l.kind = KLUV_TRANSPORT_CLASSID_SHMEM;
    OVXOsapiHost_getMemoryDomain(l.address + 4);
    l.address[memory == Memory::OTHER_MACHINE ? 5 : 14] ^= memory == Memory::OURS ? 0 : 0xff;
    l.port = port;
    return l;
}

std::string describe(const std::vector<OVXNetioLocator> &list) {
    std::string out;
    for (const OVXNetioLocator &l : list) {
        char text[64] = {};
        if (l.kind == KLUV_TRANSPORT_CLASSID_SHMEM) {
            std::snprintf(text, sizeof text, "shmem:%u ", static_cast<unsigned>(l.port));
        } else {
            std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u ", l.address[12], l.address[13], l.address[14],
                          l.address[15], static_cast<unsigned>(l.port));
        }
        out += text;
    }
    return out;
}

// The placeholders %o, %c and %s of text as the ports given.
std::string withPorts(std::string text, DDS_UnsignedLong open, DDS_UnsignedLong closed, DDS_UnsignedLong self) {
    for (const auto &[mark, port] : {std::pair{"%o", open}, std::pair{"%c", closed}, std::pair{"%s", self}}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.replace(at, 2, std::to_string(port));
        }
    }
    return text;
}

TEST(Destinations, SharedMemoryWhenItOpensAndLoopbackOnlyAsTheLastResort) {
    const DDS_UnsignedLong open = freePort();
    const DDS_UnsignedLong closed = open + 1;
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(open, 8, 1024);
    ASSERT_NE(queue, nullptr);
    const std::vector<OVXNetioLocator> own{shmem(Memory::OURS, 7410), udp("127.0.0.1", 7410)};
    struct Row {
        const char *name;
        std::vector<OVXNetioLocator> announced;
        bool withShmem;  // this participant has shared memory itself
        const char *expected;
        OVXNetioTraffic traffic = OVXNetioTraffic::USER_DATA;
        bool withUdp = true;  // this participant has UDP itself
    };
    constexpr OVXNetioTraffic discovery = OVXNetioTraffic::DISCOVERY;
    const Row rows[] = {
        {"our memory, its queue opens", {udp("127.0.0.1", 7411), shmem(Memory::OURS, open)}, true, "shmem:%o "},
        // Discovery reaches every participant of the host: a datagram
        // rather than a queue mapped for each, where both have UDP.
        {"discovery, both with UDP",
         {udp("127.0.0.1", 7411), shmem(Memory::OURS, open)},
         true,
         "127.0.0.1:7411 ",
         discovery},
        {"discovery, UDP on the host's address",
         {shmem(Memory::OURS, open), udp("192.0.2.9", 7411)},
         true,
         "192.0.2.9:7411 ",
         discovery},
        {"discovery to shared memory alone", {shmem(Memory::OURS, open)}, true, "shmem:%o ", discovery},
        {"discovery without UDP of our own",
         {udp("127.0.0.1", 7411), shmem(Memory::OURS, open)},
         true,
         "shmem:%o ",
         discovery,
         false},
        {"discovery, no queue and no UDP", {shmem(Memory::OURS, closed)}, true, "", discovery},
        {"our memory, no queue there", {shmem(Memory::OURS, closed), udp("127.0.0.1", 7411)}, true, "127.0.0.1:7411 "},
        {"without shared memory of our own",
         {shmem(Memory::OURS, open), udp("127.0.0.1", 7411)},
         false,
         "127.0.0.1:7411 "},
        {"this machine, another /dev/shm",
         {shmem(Memory::OTHER_SHM, open), udp("127.0.0.1", 7411)},
         true,
         "127.0.0.1:7411 "},
        {"another machine: never its loopback", {shmem(Memory::OTHER_MACHINE, open), udp("127.0.0.1", 7411)}, true, ""},
        // Not reachable from a host with loopback alone, but a route may
        // come: sent to rather than nothing.
        {"another machine's addresses",
         {shmem(Memory::OTHER_MACHINE, open), udp("127.0.0.1", 7411), udp("192.0.2.9", 7411), udp("192.0.2.9", 7411)},
         true,
         "192.0.2.9:7411 "},
        // Each reaches the participant: one per kind and network, not a
        // copy of every message to each.
        {"many ports on loopback",
         {udp("127.0.0.1", 7411), udp("127.0.0.1", 7412), udp("127.0.0.1", 7413)},
         false,
         "127.0.0.1:7411 "},
        {"many addresses of one unreachable network",
         {udp("192.0.2.9", 7411), udp("192.0.2.10", 7411), udp("192.0.2.9", 7412)},
         false,
         "192.0.2.9:7411 ",
         discovery},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t skip = row.withShmem ? 0 : 1;  // own's shared-memory locator comes first
        const std::size_t ownCount = own.size() - skip - (row.withUdp ? 0 : 1);
        const std::vector<OVXNetioLocator> chosen = OVXNetioDestinations_choose(
            own.data() + skip, ownCount, row.announced.data(), row.announced.size(), row.traffic);
        EXPECT_EQ(describe(chosen), withPorts(row.expected, open, closed, 0));
    }
    OVXNetioShmemQueue_delete(queue);
}

// A participant's own announcements go neither to itself nor twice to a
// participant of this machine that shares its memory; a queue nobody holds
// is not sent to, and whatever else the peers name stays.
TEST(Destinations, AnAnnouncementSkipsItselfAndCopiesSharedMemoryCarries) {
    const DDS_UnsignedLong open = freePort();
    const DDS_UnsignedLong closed = open + 1;
    const DDS_UnsignedLong self = open + 2;
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(open, 8, 1024);
    ASSERT_NE(queue, nullptr);
    const std::vector<OVXNetioLocator> own{shmem(Memory::OURS, self), udp("127.0.0.1", self)};
    struct Row {
        const char *name;
        std::vector<OVXNetioLocator> list;
        bool withShmem;  // this participant has shared memory itself
        const char *expected;
    };
    const Row rows[] = {
        {"its own locators, loopback included",
         {udp("239.255.0.1", 7400), shmem(Memory::OURS, self), udp("127.0.0.1", self)},
         true,
         "239.255.0.1:7400 "},
        {"a queue that opens carries the loopback copy",
         {udp("127.0.0.1", open), shmem(Memory::OURS, open)},
         true,
         "shmem:%o "},
        {"a queue nobody holds: loopback only",
         {udp("127.0.0.1", closed), shmem(Memory::OURS, closed)},
         true,
         "127.0.0.1:%c "},
        {"another address on the same port stays",
         {udp("192.0.2.9", open), shmem(Memory::OURS, open)},
         true,
         "192.0.2.9:%o shmem:%o "},
        {"another machine's memory is not looked at",
         {udp("127.0.0.1", open), shmem(Memory::OTHER_MACHINE, open)},
         true,
         "127.0.0.1:%o shmem:%o "},
        {"without shared memory of its own",
         {udp("127.0.0.1", open), shmem(Memory::OURS, open), udp("127.0.0.1", self)},
         false,
         "127.0.0.1:%o shmem:%o "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t skip = row.withShmem ? 0 : 1;
        std::vector<OVXNetioLocator> list = row.list;
        OVXNetioDestinations_pruneAnnouncement(own.data() + skip, own.size() - skip, &list);
        EXPECT_EQ(describe(list), withPorts(row.expected, open, closed, self));
    }
    OVXNetioShmemQueue_delete(queue);
}

// What the machine's queues were found to be is kept between looks, yet a
// queue made or removed since the last look is seen at the next one: a
// participant that starts later is reached by the next announcement, and
// one that left is no longer sent to.
TEST(Destinations, AQueueMadeOrRemovedSinceTheLastLookIsSeenAtTheNext) {
    const DDS_UnsignedLong port = freePort();
    const DDS_UnsignedLong self = port + 1;
    const std::vector<OVXNetioLocator> own{shmem(Memory::OURS, self), udp("127.0.0.1", self)};
    const std::vector<OVXNetioLocator> peer{udp("127.0.0.1", port), shmem(Memory::OURS, port)};
    const auto look = [&] {
        std::vector<OVXNetioLocator> list = peer;
        OVXNetioDestinations_pruneAnnouncement(own.data(), own.size(), &list);
        const std::string pruned = describe(list);
        EXPECT_EQ(describe(OVXNetioDestinations_choose(own.data(), own.size(), peer.data(), peer.size())), pruned);
        return pruned;
    };
    const std::string loopback = withPorts("127.0.0.1:%o ", port, 0, 0);
    const std::string queue = withPorts("shmem:%o ", port, 0, 0);
    EXPECT_EQ(look(), loopback);
    EXPECT_EQ(look(), loopback);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        OVXNetioShmemQueue *made = OVXNetioShmemQueue_create(port, 8, 1024);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(look(), queue);
        EXPECT_EQ(look(), queue);
        OVXNetioShmemQueue_delete(made);
        EXPECT_EQ(look(), loopback);
    }
}

}  // namespace
