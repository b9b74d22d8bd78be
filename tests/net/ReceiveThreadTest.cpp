// Receive threads in one process: what they deliver, how a new listener
// takes over, and what induced packet loss leaves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/netio/ReceiveThread.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

// Its size is 6 with the closing NUL, which send transmits too, so the length check in count
// matches.
constexpr char kFence[] = "fence";

// Written on a receive thread and read by the test thread, hence the atomics.
struct Counter {
    std::atomic<int> datagrams{0};
    std::atomic<bool> fenceSeen{false};
};

void count(void *context, const DDS_Octet *data, DDS_Long length, const OVXNetioLocator *, DDS_UnsignedLong) {
    auto *counter = static_cast<Counter *>(context);
    // Counted before the fence is flagged, so whoever sees fenceSeen also sees a count that
    // includes the fence itself.
    counter->datagrams.fetch_add(1);
    if (length == sizeof(kFence) && std::memcmp(data, kFence, sizeof(kFence)) == 0) {
        counter->fenceSeen = true;
    }
}

// Each test gets a configurator with one reserved UDPv4 port on loopback and sends to that port
// through the same configurator. SetUp installs no listener, so a test starts without a receive
// thread and chooses its own callbacks.
class ReceiveThreads : public testing::Test {
protected:
    void SetUp() override {
        configurator_ = makeConfigurator(Kind::UDPV4, &plugin_);
        ASSERT_NE(configurator_, nullptr);
        port_ = freePort();
        locator_ = makeLocator(configurator_, Kind::UDPV4, "127.0.0.1", port_);
        ASSERT_TRUE(OVXNetioConfigurator_reserveEntryPort(configurator_, &entry_, &locator_, nullptr, nullptr));
    }
    void TearDown() override {
        // Runs after skipped or failed tests as well, so a packet rule does not outlast the test
        // that set it.
        stopDroppingUdpPackets();
        deleteConfigurator(configurator_, plugin_);
    }
    bool send(const char *text = "datagram") {
        // The length takes in the closing NUL: the default text goes out as 9 octets.
        const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(std::strlen(text) + 1),
                                   reinterpret_cast<const DDS_Octet *>(text)};
        return OVXNetioConfigurator_send(configurator_, &locator_, &piece, 1, nullptr);
    }

    OVXNetioConfigurator *configurator_ = nullptr;
    OVXNetioTransportPlugin *plugin_ = nullptr;
    DDS_UnsignedLong port_ = 0;
    OVXNetioLocator locator_{};
    OVXNetioEntryPort *entry_ = nullptr;
};

// Follows the thread count as listeners come and go, then as reservations do. It goes 0, 1 with
// the first listener, still 1 when the second replaces it, and 0 when none is left.
TEST_F(ReceiveThreads, RunOnlyWhileAListenerIsInstalledAndANewOneTakesOver) {
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 0);
    Counter first;
    Counter second;
    const OVXNetioReceiveListener one{count, &first, nullptr, nullptr};
    const OVXNetioReceiveListener two{count, &second, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &one, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 1);
    ASSERT_TRUE(send());
    EXPECT_TRUE(ddstest::waitFor([&] { return first.datagrams.load() >= 1; }));
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &two, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 1);
    ASSERT_TRUE(send());
    EXPECT_TRUE(ddstest::waitFor([&] { return second.datagrams.load() >= 1; }));
    // The second datagram has reached its listener by now, so a count still at 1 shows that the
    // replaced listener did not get it as well.
    EXPECT_EQ(first.datagrams.load(), 1);
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, nullptr, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 0);
    // A second reservation of the port shares its socket and thread.
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &one, nullptr));
    OVXNetioEntryPort *again = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_reserveEntryPort(configurator_, &again, &locator_, nullptr, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 1);
    OVXNetioConfigurator_releaseEntryPort(configurator_, again, nullptr);
    // The fixture's own reservation still holds the port, so the thread stays; releasing that last
    // one ends it.
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 1);
    OVXNetioConfigurator_releaseEntryPort(configurator_, entry_, nullptr);
    EXPECT_EQ(OVXNetioConfigurator_getReceiveThreadCount(configurator_), 0);
}

// Datagrams one at a time, each after the socket ran dry, and bursts that
// keep it full: every one arrives, whichever way the thread waited for it.
TEST_F(ReceiveThreads, EveryDatagramArrivesAfterDrySpellsAndInBursts) {
    Counter counter;
    const OVXNetioReceiveListener listener{count, &counter, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &listener, nullptr));
    int sent = 0;
    for (int round = 0; round < 20; ++round) {
        // Even rounds send one datagram and odd rounds 20, which makes 10 * 1 + 10 * 20 = 210 in
        // all.
        const int burst = round % 2 == 0 ? 1 : 20;
        for (int i = 0; i < burst; ++i) {
            ASSERT_TRUE(send());
        }
        sent += burst;
        // Waiting for the whole round leaves the socket empty before the next one begins, which
        // gives the dry spell.
        ASSERT_TRUE(ddstest::waitFor([&] { return counter.datagrams.load() >= sent; })) << "round " << round;
    }
    // The waits accept more than was sent; this exact comparison also catches a datagram delivered
    // twice.
    EXPECT_EQ(counter.datagrams.load(), sent);
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, nullptr, nullptr));
}

// Each thread is told of its start before any datagram comes, on itself.
TEST_F(ReceiveThreads, EachThreadStartsOnItsListenerBeforeItsFirstDatagram) {
    struct Starts {
        std::atomic<int> count{0};
        // Starts true and is only ever and-ed, so a single start on another thread leaves it false
        // for good.
        std::atomic<bool> onReceiveThread{true};
    } starts;
    const OVXNetioReceiveListener listener{
        [](void *, const DDS_Octet *, DDS_Long, const OVXNetioLocator *, DDS_UnsignedLong) {}, nullptr,
        [](void *context) {
            auto *s = static_cast<Starts *>(context);
            s->onReceiveThread = s->onReceiveThread && OVXNetioConfigurator_onReceiveThread();
            // Raised after the flag is stored, so a test thread that sees the count also sees the
            // flag that belongs to it.
            s->count.fetch_add(1);
        },
        &starts};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &listener, nullptr));
    // No datagram is sent in this test, so the start callback has to come without one. The result
    // of the wait is not needed: on a timeout the count below is 0 and fails.
    ddstest::waitFor([&] { return starts.count.load() >= 1; }, std::chrono::seconds(5));
    EXPECT_EQ(starts.count.load(), 1);
    EXPECT_TRUE(starts.onReceiveThread.load());
    // The listener points at starts, a local, so it is removed while starts still exists.
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, nullptr, nullptr));
}

// A transport set to send small messages still takes the largest datagram
// a peer sends: what it receives does not shrink with what it sends.
TEST_F(ReceiveThreads, TakeDatagramsLargerThanTheTransportSends) {
    struct Largest {
        std::atomic<DDS_Long> length{0};
    } largest;
    // Lowered before the listener is installed, and so before the receive thread starts: a thread
    // that took its buffer size from this value would get the small one.
    plugin_->messageSizeMax = 1400;
    const OVXNetioReceiveListener listener{
        [](void *context, const DDS_Octet *, DDS_Long length, const OVXNetioLocator *, DDS_UnsignedLong) {
            static_cast<Largest *>(context)->length.store(length);
        },
        &largest, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &listener, nullptr));
    // A plain socket plays the peer, so the transport's own limit on sending has no part in what
    // goes out.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Close to the 65507 octets that are the most a UDP datagram over IPv4 can carry.
    const std::vector<char> datagram(65500, 'x');
    // UDP may lose a datagram, so it is repeated every 20 ms, up to 50 times or about a second,
    // until one has arrived.
    for (int i = 0; i < 50 && largest.length.load() == 0; ++i) {
        EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
    // A smaller value would mean a datagram cut short, and 0 that none came.
    EXPECT_EQ(largest.length.load(), 65500);
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, nullptr, nullptr));
}

// Absence cannot be waited for directly, so a later datagram marks the point by which the dropped
// ones would have shown up.
TEST_F(ReceiveThreads, DatagramsDroppedInTheNamespaceNeverArrive) {
    Counter counter;
    const OVXNetioReceiveListener listener{count, &counter, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &listener, nullptr));
    if (!dropUdpPackets(static_cast<unsigned>(port_), static_cast<unsigned>(port_), 1)) {
        GTEST_SKIP() << "nftables not available";
    }
    for (int i = 0; i < 3; ++i) {
        // The result is left unchecked because a dropped datagram may or may not be reported to
        // its sender; only arrival matters here.
        send();
    }
    // The fence leaves the same socket for the same port after the dropped
    // ones: had any of them got through, it would be counted before it.
    EXPECT_TRUE(ddstest::absentBefore(
        [&] {
            // The rule has to go first, or the fence would be dropped too. A count of 1 is then
            // the fence alone, where three leaked datagrams would make it 4.
            stopDroppingUdpPackets();
            EXPECT_TRUE(send(kFence));
        },
        [&] { return counter.fenceSeen.load(); }, [&] { return counter.datagrams.load() == 1; }));
}

// One datagram to several destinations at once: each arrives, and one
// the namespace refuses fails alone, told apart as unreachable, holding up
// none after it; a destination no transport takes fails too.
TEST_F(ReceiveThreads, OneDatagramToEachDestinationFailsOnlyWhereItCannotGo) {
    Counter counter;
    const OVXNetioReceiveListener listener{count, &counter, nullptr, nullptr};
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, &listener, nullptr));
    // Ends up with five destinations: the fixture's port, three more reserved below, and one of an
    // unknown kind. The second is the one the namespace will reject.
    std::vector<OVXNetioLocator> to{locator_};
    std::vector<OVXNetioEntryPort *> entries;
    for (int i = 0; i < 3; ++i) {
        to.push_back(makeLocator(configurator_, Kind::UDPV4, "127.0.0.1", freePort()));
        entries.push_back(nullptr);
        // Reserved with the listener already installed, so these ports deliver to the same counter
        // as the first.
        ASSERT_TRUE(
            OVXNetioConfigurator_reserveEntryPort(configurator_, &entries.back(), &to.back(), nullptr, nullptr));
    }
    OVXNetioLocator unknown = locator_;
    unknown.kind = 0x70000002;
    to.push_back(unknown);
    if (!rejectUdpPackets(to[1].port)) {
        GTEST_SKIP() << "nft is not available";
    }
    const OVXNetioBuffer piece{sizeof kFence, reinterpret_cast<const DDS_Octet *>(kFence)};
    // Filled with SENT beforehand, so the two failures expected below can only have been written
    // by the call.
    std::vector<OVXNetioSendOutcome> outcomes(to.size(), OVX_NETIO_SEND_SENT);
    // False although three datagrams leave: one failed destination is enough, and the outcomes
    // tell which it was.
    EXPECT_FALSE(OVXNetioConfigurator_sendToEach(configurator_, to.data(), static_cast<DDS_Long>(to.size()), &piece, 1,
                                                 outcomes.data(), nullptr));
    const std::vector<OVXNetioSendOutcome> expected{OVX_NETIO_SEND_SENT, OVX_NETIO_SEND_UNREACHABLE,
                                                    OVX_NETIO_SEND_SENT, OVX_NETIO_SEND_SENT, OVX_NETIO_SEND_FAILED};
    EXPECT_EQ(outcomes, expected);
    // The first, third and fourth destinations deliver, which makes 3.
    EXPECT_TRUE(ddstest::waitFor([&] { return counter.datagrams.load() >= 3; }));
    stopDroppingUdpPackets();
    // With the unknown kind gone and the rejection lifted, four destinations remain and all can be
    // reached, so the count goes from 3 to 3 + 4 = 7.
    to.pop_back();
    EXPECT_TRUE(OVXNetioConfigurator_sendToEach(configurator_, to.data(), static_cast<DDS_Long>(to.size()), &piece, 1,
                                                outcomes.data(), nullptr));
    EXPECT_TRUE(ddstest::waitFor([&] { return counter.datagrams.load() >= 7; }));
    // Exactly 7 also shows that the rejected datagram did not turn up later.
    EXPECT_EQ(counter.datagrams.load(), 7);
    ASSERT_TRUE(OVXNetioConfigurator_setReceiveListener(configurator_, nullptr, nullptr));
    for (OVXNetioEntryPort *entry : entries) {
        OVXNetioConfigurator_releaseEntryPort(configurator_, entry, nullptr);
    }
}

}  // namespace
