// Our processes on two hosts (TwoHosts.h) find each other and exchange
// data: by multicast, through initial peers where there is no multicast,
// past an address of one host the other cannot reach, over a lossy link;
// and shared memory carries what goes between two processes of one host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TwoHosts.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

// One side of an exchange: the host its process runs on, its discovery
// mode (DiscoveryRoles.h) and environment.
struct Side {
    int host;
    std::string mode;
    std::vector<std::string> env;
};

class TwoHostTest : public testing::Test {
protected:
    static constexpr int kCount = 100;

    // A disc-writer and a disc-reader on their hosts: the reader gets every
    // sample, in order per instance, and both end cleanly. The time from
    // their start to the first sample, in milliseconds (-1: none came).
    long exchange(const TwoHosts &hosts, const Side &writerSide, const Side &readerSide) {
        const std::vector<std::string> args{"0", "", std::to_string(kCount), "0", "0"};
        std::vector<std::string> writerArgs = args, readerArgs = args;
        writerArgs[1] = writerSide.mode;
        readerArgs[1] = readerSide.mode;
        const auto start = Clock::now();
        Child writer = hosts.spawn(writerSide.host, "disc-writer", writerArgs, writerSide.env);
        Child reader = hosts.spawn(readerSide.host, "disc-reader", readerArgs, readerSide.env);
        long firstMs = -1;
        std::map<std::string, int> next;
        for (int i = 0; i < kCount; ++i) {
            const std::string line = lineStarting(reader, "GOT", 30000);
            if (line.empty()) {
                ADD_FAILURE() << "after " << i << " samples";
                return firstMs;
            }
            if (firstMs < 0) {
                firstMs = static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            }
            std::istringstream in(line);
            std::string word, key;
            int value = -1;
            in >> word >> key >> value;
            EXPECT_EQ(value, next[key]++) << key;
        }
        EXPECT_EQ(reader.wait(20000), 0);
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
        EXPECT_EQ(writer.wait(20000), 0);
        return firstMs;
    }

    static std::string peerEnv(int host) { return "KLUV_DISCOVERY_PEERS=builtin.udpv4://" + TwoHosts::address(host); }
};

TEST_F(TwoHostTest, DiscoverByMulticastAndExchangeBothWays) {
    TwoHosts hosts({});
    REQUIRE_HOSTS(hosts);
    // Both participants use the same ports and so the same shared-memory
    // names, each in its own /dev/shm: taking the other's shared-memory
    // locator for one of this host's would lose everything.
    for (const auto &[from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        const long ms = exchange(hosts, {from, "default", {}}, {to, "default", {}});
        std::printf("first sample across hosts %ld ms after the processes started\n", ms);
    }
}

// With no multicast anywhere, one side names the other as its initial
// peer (through the environment or the QoS); the other knows no peer at all
// and answers the announcement it got at the locators announced in it.
TEST_F(TwoHostTest, DiscoverThroughInitialPeersWithoutMulticast) {
    TwoHosts hosts({.multicast = false});
    REQUIRE_HOSTS(hosts);
    struct Row {
        const char *name;
        Side writer;
        Side reader;
    };
    const Row rows[] = {
        {"writer's environment", {0, "default", {peerEnv(1)}}, {1, "default+peers=", {}}},
        {"reader's QoS", {0, "default+peers=", {}}, {1, "default+peers=builtin.udpv4://" + TwoHosts::address(0), {}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        exchange(hosts, row.writer, row.reader);
    }
}

// Host 0 has a second interface host 1 cannot reach (its route there leads
// to a neighbour that never answers): host 1 still reaches host 0 on the
// link, without waiting on the other address.
TEST_F(TwoHostTest, AnUnreachableSecondInterfaceDoesNotStopDelivery) {
    TwoHosts hosts({});
    REQUIRE_HOSTS(hosts);
    // A veth pair with both ends on host 0: an interface that leads nowhere.
    ASSERT_TRUE(hosts.run(0,
                          "ip link add extra0 type veth peer name extra1 && ip link set extra1 up && "
                          "ip addr add 198.51.100.1/24 dev extra0 && ip link set extra0 up"));
    ASSERT_TRUE(hosts.run(1, "ip route add 198.51.100.0/24 via 192.0.2.99"));
    exchange(hosts, {0, "default", {}}, {1, "default", {}});
    exchange(hosts, {1, "default", {}}, {0, "default", {}});
}

TEST_F(TwoHostTest, ReliableDataCrossesALinkLosingTenPercent) {
    TwoHosts hosts({});
    REQUIRE_HOSTS(hosts);
    for (int h = 0; h < 2; ++h) {
        if (!hosts.run(h,
                       "command -v nft && nft add table inet loss && "
                       "nft add chain inet loss out '{ type filter hook output priority 0; }' && "
                       "nft add rule inet loss out oifname link" +
                           std::to_string(h) + " meta l4proto udp numgen random mod 10 0 drop")) {
            GTEST_SKIP() << "nft not available";
        }
    }
    exchange(hosts, {0, "default", {}}, {1, "default", {}});
}

// Two processes of one host exchange their data with no datagram to the
// user-data ports (those of participant indexes 0 to 9 in domain 0): shared
// memory carries it. Discovery, which reaches every participant of the
// host, goes over UDP. The other host's shared memory is never taken for
// this one's (above).
TEST_F(TwoHostTest, ProcessesOfOneHostUseSharedMemory) {
    TwoHosts hosts({});
    REQUIRE_HOSTS(hosts);
    if (!hosts.run(0,
                   "command -v nft && nft add table inet only && "
                   "nft add chain inet only out '{ type filter hook output priority 0; }' && "
                   "nft add rule inet only out udp dport '{ 7411, 7413, 7415, 7417, 7419, 7421, 7423, 7425, 7427, "
                   "7429 }' drop")) {
        GTEST_SKIP() << "nft not available";
    }
    exchange(hosts, {0, "default", {}}, {0, "default", {}});
}

}  // namespace
