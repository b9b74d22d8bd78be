// A running pair of our processes keeps its data flowing while the network
// under it changes: a link that goes down and comes back, an address
// replaced by another, a host's only link lost by two processes of that
// host. Every sample arrives once and in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "net/TwoHosts.h"

namespace {

using namespace nettest;

constexpr int kCount = 80;
constexpr int kPeriodMs = 100;

std::string link(int host) { return "link" + std::to_string(host); }

// What the reader's DONE line told (NetworkChangeRoles.h).
struct Outcome {
    int got = -1;
    int firstBad = -2;
    int matchedTotal = -1;
    int alive = -1;
};

// Reads the reader's lines until it is done; change runs once it has
// taken `after` samples. Every line is kept in *seen for the failure
// message.
Outcome follow(Child &reader, int after, const std::function<void()> &change, std::string *seen) {
    Outcome o;
    int got = 0;
    bool changed = false;
    for (std::string line; !(line = reader.readLine(60000)).empty();) {
        *seen += line + "\n";
        if (line.rfind("GOT ", 0) == 0 && ++got >= after && !changed) {
            changed = true;
            change();
        }
        if (line.rfind("DONE ", 0) == 0) {
            std::istringstream(line.substr(5)) >> o.got >> o.firstBad >> o.matchedTotal >> o.alive;
            break;
        }
    }
    EXPECT_TRUE(changed) << "the change never ran";
    return o;
}

// The reader took the kCount samples, each once and in order, and the
// writer heard it acknowledge them all.
void expectEverySampleOnce(const Outcome &o, const std::string &seen, Child &writer, int count = kCount) {
    EXPECT_EQ(o.got, count) << seen;
    EXPECT_EQ(o.firstBad, -1) << seen;
    EXPECT_EQ(lineStarting(writer, "ACKED", 60000), "ACKED 0");
    release(writer);
}

// Host `host`'s link goes down for downMs and comes back.
void flap(const TwoHosts &hosts, int host, int downMs) {
    ASSERT_TRUE(hosts.run(host, "ip link set " + link(host) + " down"));
    std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
    ASSERT_TRUE(hosts.run(host, "ip link set " + link(host) + " up"));
}

std::string peerOf(int host) { return "peer=" + TwoHosts::address(1 - host); }

// Each participant keeps UDP to its own address on the link: when the link
// goes down it has no interface left; when the link comes back it must
// receive there again and be found again. Whether the link went down on the
// writer's host or the writer's host only lost its carrier.
TEST(NetworkChangeTest, AParticipantKeptToOneInterfaceHearsAgainAfterItsLinkFlaps) {
    for (const int downHost : {0, 1}) {
        SCOPED_TRACE("link set down on host " + std::to_string(downHost));
        TwoHosts hosts({.multicast = false});
        REQUIRE_HOSTS(hosts);
        const auto setup = [](int host) { return peerOf(host) + ",allow=" + TwoHosts::address(host); };
        Child writer = hosts.spawn(0, "nc-writer", {"0", setup(0), std::to_string(kCount), std::to_string(kPeriodMs)});
        Child reader = hosts.spawn(1, "nc-reader", {"0", setup(1), std::to_string(kCount), "45000"});
        std::string seen;
        const Outcome o = follow(
            reader, 10, [&] { flap(hosts, downHost, 5000); }, &seen);
        expectEverySampleOnce(o, seen, writer);
    }
}

// The host's address is replaced by another of the same network while the
// pair exchanges data (the system promoting the new one, as hosts are
// usually set up): the host's sockets and locators follow it, the peer
// learns them at once, and the data goes on. On the writer's host and on the
// reader's.
TEST(NetworkChangeTest, DataGoesOnWhenAHostsAddressIsReplaced) {
    for (const int movedHost : {0, 1}) {
        SCOPED_TRACE("address replaced on host " + std::to_string(movedHost));
        TwoHosts hosts({.multicast = false});
        REQUIRE_HOSTS(hosts);
        ASSERT_TRUE(hosts.run(movedHost, "sysctl -qw net.ipv4.conf." + link(movedHost) + ".promote_secondaries=1"));
        Child writer = hosts.spawn(0, "nc-writer", {"0", peerOf(0), std::to_string(kCount), std::to_string(kPeriodMs)});
        Child reader = hosts.spawn(1, "nc-reader", {"0", peerOf(1), std::to_string(kCount), "45000"});
        std::string seen;
        const std::string moved = "192.0.2." + std::to_string(11 + movedHost);
        const Outcome o = follow(
            reader, 10,
            [&] {
                ASSERT_TRUE(hosts.run(movedHost, "ip addr add " + moved + "/24 dev " + link(movedHost) +
                                                     " && ip addr del " + TwoHosts::address(movedHost) + "/24 dev " +
                                                     link(movedHost)));
            },
            &seen);
        expectEverySampleOnce(o, seen, writer);
    }
}

// While their link is down both participants have loopback alone to
// announce (one set down, the other without carrier); longer than their
// lease. Not one of those announcements may reach the other host once the
// link is back, before the interfaces are read again: the other host would
// take the loopback address for where to reach them. The pair finds itself
// again at its real addresses and the data goes on.
TEST(NetworkChangeTest, NoAnnouncementReachesAnotherHostWithLoopbackAlone) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    TwoHosts hosts({.multicast = false});
    REQUIRE_HOSTS(hosts);
    const std::string file =
        testing::TempDir() + "network_change_announcements." + std::to_string(getpid()) + ".pcapng";
    Capture capture(file, "udp", hosts.launcher(1), link(1));
    ASSERT_TRUE(capture.waitUntilCapturing(15000)) << capture.log();
    Child writer = hosts.spawn(0, "nc-writer",
                               {"0", peerOf(0) + ",lease=3000", std::to_string(kCount), std::to_string(kPeriodMs)});
    Child reader = hosts.spawn(1, "nc-reader", {"0", peerOf(1) + ",lease=3000", std::to_string(kCount), "45000"});
    std::string seen;
    const Outcome o = follow(
        reader, 10, [&] { flap(hosts, 0, 6000); }, &seen);
    expectEverySampleOnce(o, seen, writer);
    capture.stop();
    // Each participant announcement on the link: its sender, then the
    // addresses of the locators it announced.
    const std::string announcements = run(tsharkReading(file) +
                                          "-Y 'rtps.sm.wrEntityId == 0x000100c2' -T fields -E occurrence=a "
                                          "-E aggregator=' ' -e ip.src -e rtps.locator.ipv4");
    std::istringstream lines(announcements);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string sender, address;
        words >> sender;
        // A participant's dispose, as it goes, carries no locator.
        bool any = false, reachable = false;
        while (words >> address) {
            any = true;
            reachable = reachable || address.rfind("127.", 0) != 0;
        }
        EXPECT_TRUE(reachable || !any) << "announced with loopback alone: " << line;
        count += any ? 1 : 0;
    }
    EXPECT_GT(count, 0) << "no announcement captured in " << file;
    if (!HasFailure()) {
        std::remove(file.c_str());
    }
}

// Two processes of one host with the default transports: shared memory and
// loopback still join them when the host's only other link goes down (set
// down, or its carrier lost) for longer than their lease. They stay
// matched, the writer stays alive, and the reader gets each sample once; a
// reader created while the link has no carrier too.
TEST(NetworkChangeTest, ProcessesOfOneHostStayMatchedWhenItsLinkGoesDown) {
    struct Row {
        const char *name;
        int downHost;     // the host whose link is set down
        bool lateReader;  // the reader starts while the link is down
    };
    const Row rows[] = {
        {"link set down", 0, false}, {"carrier lost", 1, false}, {"reader created without carrier", 1, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TwoHosts hosts({});
        REQUIRE_HOSTS(hosts);
        const std::string setup = "lease=3000";
        Child writer = hosts.spawn(0, "nc-writer", {"0", setup, std::to_string(kCount), std::to_string(kPeriodMs)});
        std::string seen;
        Outcome o;
        if (!row.lateReader) {
            Child reader = hosts.spawn(0, "nc-reader", {"0", setup, std::to_string(kCount), "45000"});
            o = follow(
                reader, 10, [&] { flap(hosts, row.downHost, 5000); }, &seen);
            EXPECT_EQ(o.matchedTotal, 1) << seen;
        } else {
            // The writer matches a first reader before the link goes; the
            // second one comes while it is down and sees it come back.
            Child first = hosts.spawn(0, "nc-reader", {"0", setup, "1", "20000"});
            ASSERT_EQ(lineStarting(first, "MATCHED", 20000), "MATCHED");
            ASSERT_TRUE(hosts.run(row.downHost, "ip link set " + link(row.downHost) + " down"));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Child reader = hosts.spawn(0, "nc-reader", {"0", setup, std::to_string(kCount), "45000"});
            o = follow(
                reader, 10,
                [&] {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    ASSERT_TRUE(hosts.run(row.downHost, "ip link set " + link(row.downHost) + " up"));
                },
                &seen);
        }
        EXPECT_EQ(o.alive, 1) << seen;
        expectEverySampleOnce(o, seen, writer);
    }
}

// Host X (lo and one link, 192.0.2.11/24, to host Y at 192.0.2.12; the
// link carries multicast, which is routed to lo) runs a writer with the
// default transports and Y among its initial peers. Y's end of the link
// goes down (X's keeps its address but loses its carrier), a reader of X's
// starts 3 s later, and the link comes back 7 s after that: X's locators
// move from loopback to the link's while the pair runs, and the group
// announcements leave by the link again, where the reader never joined the
// group. The two, joined by shared memory and loopback all along, stay
// matched to the end (a lease of 3 s: they would lose each other within
// it) and the reader takes every sample once.
TEST(NetworkChangeTest, AReaderMadeWithoutCarrierKeepsItsWriterWhenTheCarrierComesBack) {
    constexpr int kSamples = 400;  // 40 s
    TwoHosts hosts({.multicast = false});
    REQUIRE_HOSTS(hosts);
    for (int h = 0; h < 2; ++h) {
        ASSERT_TRUE(hosts.run(h, "ip addr del " + TwoHosts::address(h) + "/24 dev " + link(h) +
                                     " && ip addr add 192.0.2." + std::to_string(11 + h) + "/24 dev " + link(h)));
    }
    ASSERT_TRUE(hosts.run(0,
                          "ip link set lo multicast on && ip link set link0 multicast on && "
                          "ip route add 224.0.0.0/4 dev lo"));
    const std::string setup =
        "lease=3000,peers=[0-15]@builtin.udpv4://127.0.0.1;builtin.shmem://;builtin.udpv4://239.255.0.1;"
        "[0-15]@builtin.udpv4://192.0.2.12";
    Child writer = hosts.spawn(0, "nc-writer", {"0", setup + ",eager", std::to_string(kSamples), "100"});
    ASSERT_EQ(lineStarting(writer, "WRITING", 20000), "WRITING");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + std::chrono::seconds(5));
    ASSERT_TRUE(hosts.run(1, "ip link set link1 down"));
    std::this_thread::sleep_until(start + std::chrono::seconds(8));
    Child reader = hosts.spawn(0, "nc-reader", {"0", setup, std::to_string(kSamples), "60000"});
    std::this_thread::sleep_until(start + std::chrono::seconds(15));
    ASSERT_TRUE(hosts.run(1, "ip link set link1 up"));
    std::string seen;
    const Outcome o = follow(
        reader, 1, [] {}, &seen);
    EXPECT_EQ(o.matchedTotal, 1) << seen;
    EXPECT_EQ(o.alive, 1) << seen;
    expectEverySampleOnce(o, seen, writer, kSamples);
}

// Each participant names the other's host as its one initial peer; the
// second starts once the first has made all its initial announcements to
// an empty address. The second's announcements are answered at once: the
// pair is matched long before the first announces itself again (a period
// of 60 s).
TEST(NetworkChangeTest, AnInitialPeerThatComesUpLaterIsFoundOnceItAnnouncesItself) {
    for (const bool writerFirst : {true, false}) {
        SCOPED_TRACE(writerFirst ? "the reader comes up later" : "the writer comes up later");
        TwoHosts hosts({.multicast = false});
        REQUIRE_HOSTS(hosts);
        const auto setup = [](int host) { return peerOf(host) + ",announce=60"; };
        const auto startWriter = [&] { return hosts.spawn(0, "nc-writer", {"0", setup(0), "1", "10"}); };
        const auto startReader = [&] { return hosts.spawn(1, "nc-reader", {"0", setup(1), "1", "30000"}); };
        Child first = writerFirst ? startWriter() : startReader();
        // Its initial announcements are over within five times the longest
        // initial period (1 s).
        std::this_thread::sleep_for(std::chrono::seconds(7));
        Child late = writerFirst ? startReader() : startWriter();
        Child &reader = writerFirst ? late : first;
        Child &writer = writerFirst ? first : late;
        EXPECT_EQ(lineStarting(reader, "MATCHED", 10000), "MATCHED");
        EXPECT_EQ(lineStarting(writer, "MATCHED", 10000), "MATCHED");
        release(writer);
    }
}

}  // namespace
