/*
 * Checks that ports are reserved across participants and across processes, for UDPv4 and for
 * shared memory. Participant wraps a configurator with both transports, and its reserve and
 * release stand for what a real participant does. Several of them in one process, and more in
 * forked children, compete for ports that freePort has found unused. Children report back through
 * their exit status or a pipe, so that the order of the reservations is fixed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/netio/Configurator.h"
#include "core/netio/PortReservation.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// A participant's configurator with the builtin UDPv4 and shared-memory
// transports.
class Participant {
public:
    Participant() {
        self = OVXNetioConfigurator_new();
        const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
        const KLUV_Transport_ShmemProperty shm = KLUV_Transport_ShmemProperty_getDefault();
        udpv4 = OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "builtin.udpv4", &v4, nullptr);
        shmem = OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, self, "builtin.shmem", &shm, nullptr);
    }
    // The plug-ins are still installed when the configurator is deleted, so they are deleted after
    // it.
    ~Participant() {
        OVXNetioConfigurator_delete(self);
        OVXNetioTransportPlugin_delete(udpv4, nullptr);
        OVXNetioTransportPlugin_delete(shmem, nullptr);
    }
    // Copying is ruled out because two copies would delete the same configurator and plug-ins.
    Participant(const Participant &) = delete;
    Participant &operator=(const Participant &) = delete;

    // Answers the reserved port, or null if it was refused. The check in the middle holds the call
    // to its contract: success comes with an entry port, and failure leaves the pointer null. The
    // caller passes the result to release.
    OVXNetioEntryPort *reserve(DDS_Long kind, const char *address, DDS_UnsignedLong port) {
        OVXNetioLocator locator{};
        locator.kind = kind;
        KLUV_Transport_Address_from_string(locator.address, address);
        locator.port = port;
        OVXNetioEntryPort *entryPort = nullptr;
        const bool ok = OVXNetioConfigurator_reserveEntryPort(self, &entryPort, &locator, nullptr, nullptr);
        EXPECT_EQ(ok, entryPort != nullptr);
        return entryPort;
    }
    void release(OVXNetioEntryPort *port) { OVXNetioConfigurator_releaseEntryPort(self, port, nullptr); }

    OVXNetioConfigurator *self;
    OVXNetioTransportPlugin *udpv4;
    OVXNetioTransportPlugin *shmem;
};

constexpr DDS_Long kUdpv4 = 1;
constexpr DDS_Long kShmem = 0x01000000;

// A port of the range that the tests use, free on this host now for both
// UDPv4 and shared memory; each call gives another one.
DDS_UnsignedLong freePort() {
    // Each process id gets a stretch of eight ports to start from, so neighbouring processes begin
    // apart: id 12345 starts at 40000 + 345 * 8 = 42760. The port is looked up and not reserved,
    // and next moves on so that it is not given out twice in this process.
    static DDS_UnsignedLong next = 40000 + static_cast<DDS_UnsignedLong>(getpid() % 2000) * 8;
    while (OVXNetioPortReservation_isInUse(OVX_NETIO_PORT_DOMAIN_UDPV4, next) ||
           OVXNetioPortReservation_isInUse(OVX_NETIO_PORT_DOMAIN_SHMEM, next)) {
        ++next;
    }
    return next++;
}

// Runs reserve in a child process and answers whether it succeeded there.
template <typename F>
bool succeedsInChild(F &&reserve) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit ends the child without running the parent's exit handlers or the destructors of
        // objects copied by the fork. Objects inside reserve are destroyed before, when it
        // returns.
        _exit(reserve() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was ended by a signal counts as not having succeeded.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(EntryPort, AUnicastPortIsHeldAgainstOtherParticipantsAndProcessesUntilReleased) {
    for (const DDS_Long kind : {kUdpv4, kShmem}) {
        SCOPED_TRACE(kind);
        const DDS_UnsignedLong port = freePort();
        Participant first;
        Participant second;
        OVXNetioEntryPort *held = first.reserve(kind, "127.0.0.1", port);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(OVXNetioConfigurator_getEntryPortCount(first.self), 1);

        // The address stays zero: whether a port is in use is asked by kind and port.
        OVXNetioLocator locator{};
        locator.kind = kind;
        locator.port = port;
        EXPECT_TRUE(OVXNetioConfigurator_isEntryPortInUse(second.self, &locator));

        // The same participant shares its port among its addresses...
        OVXNetioEntryPort *again = first.reserve(kind, "10.0.0.1", port);
        EXPECT_NE(again, nullptr);
        // ...another one cannot take it, in this process or in another.
        EXPECT_EQ(second.reserve(kind, "127.0.0.1", port), nullptr);
        EXPECT_FALSE(succeedsInChild([&] {
            Participant other;
            return other.reserve(kind, "127.0.0.1", port) != nullptr;
        }));

        // The port was reserved twice by first, so it takes two releases to free it. After this
        // one second must still be refused.
        first.release(again);
        EXPECT_EQ(second.reserve(kind, "127.0.0.1", port), nullptr);  // still held once
        first.release(held);
        EXPECT_FALSE(OVXNetioConfigurator_isEntryPortInUse(second.self, &locator));
        // The child's participant is gone when this returns, so the port is free again for second
        // below.
        EXPECT_TRUE(succeedsInChild([&] {
            Participant other;
            return other.reserve(kind, "127.0.0.1", port) != nullptr;
        }));
        OVXNetioEntryPort *taken = second.reserve(kind, "127.0.0.1", port);
        EXPECT_NE(taken, nullptr);
        second.release(taken);

        // Starts as true so that the false expected afterwards must have been written by the call.
        bool stillActive = true;
        EXPECT_TRUE(OVXNetioConfigurator_checkActiveEntryPorts(first.self, &stillActive, 0, nullptr));
        EXPECT_FALSE(stillActive);
    }
}

TEST(EntryPort, AMulticastPortIsSharedByEveryParticipant) {
    const DDS_UnsignedLong port = freePort();
    Participant first;
    Participant second;
    OVXNetioEntryPort *a = first.reserve(kUdpv4, "239.255.0.1", port);
    OVXNetioEntryPort *b = second.reserve(kUdpv4, "239.255.0.1", port);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(succeedsInChild([&] {
        Participant other;
        return other.reserve(kUdpv4, "239.255.0.1", port) != nullptr;
    }));
    // A unicast reservation cannot take a port shared for multicast.
    EXPECT_EQ(second.reserve(kUdpv4, "127.0.0.1", port), nullptr);
    first.release(a);
    second.release(b);
}

// The participant-index search: try the ports of index 0, 1, 2, ... and keep
// the first that is free.
int takeIndex(Participant &p, DDS_UnsignedLong base, OVXNetioEntryPort **held) {
    // Neighbouring indexes are two ports apart: with base 42760, indexes 0, 1 and 2 try 42760,
    // 42762 and 42764. If all eight are refused the answer is -1 and *held is null.
    for (int index = 0; index < 8; ++index) {
        *held = p.reserve(kUdpv4, "127.0.0.1", base + 2 * static_cast<DDS_UnsignedLong>(index));
        if (*held != nullptr) {
            return index;
        }
    }
    return -1;
}

TEST(EntryPort, TheIndexSearchFindsDistinctIndexesAcrossProcesses) {
    DDS_UnsignedLong base = freePort();
    // freePort vouches for base alone, but the test expects indexes 0, 1 and 2 to be taken in
    // turn, so base + 2 and base + 4 have to be free too.
    while (OVXNetioPortReservation_isInUse(OVX_NETIO_PORT_DOMAIN_UDPV4, base + 2) ||
           OVXNetioPortReservation_isInUse(OVX_NETIO_PORT_DOMAIN_UDPV4, base + 4)) {
        base = freePort();
    }
    Participant first;
    OVXNetioEntryPort *firstPort = nullptr;
    ASSERT_EQ(takeIndex(first, base, &firstPort), 0);

    // A second process holds its index while a third participant searches.
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    if (child == 0) {
        Participant other;
        OVXNetioEntryPort *held = nullptr;
        // The index travels as one character, so index 1 arrives as '1'.
        const char index = static_cast<char>('0' + takeIndex(other, base, &held));
        [[maybe_unused]] auto w = write(fromChild[1], &index, 1);
        char done;
        // Blocks until the parent writes, which keeps the child's port reserved while the third
        // participant searches. Without it the child could exit early and index 1 would be free
        // again.
        [[maybe_unused]] auto r = read(toChild[0], &done, 1);
        _exit(0);
    }
    char childIndex = 0;
    // Waits until the child has made its reservation. Only then may the third search start, or the
    // two would race for index 1.
    ASSERT_EQ(read(fromChild[0], &childIndex, 1), 1);
    EXPECT_EQ(childIndex, '1');
    Participant third;
    OVXNetioEntryPort *thirdPort = nullptr;
    EXPECT_EQ(takeIndex(third, base, &thirdPort), 2);
    const char done = 'x';
    // Lets the child go on to its exit; waiting for it before this write would block for good.
    ASSERT_EQ(write(toChild[1], &done, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
        close(fd);
    }
    third.release(thirdPort);
    first.release(firstPort);
}

TEST(EntryPort, RefusesWhatNoTransportServes) {
    Participant p;
    EXPECT_EQ(p.reserve(2, "::1", freePort()), nullptr);  // no UDPv6 here
    OVXNetioLocator locator{};
    locator.kind = kUdpv4;
    // Above 65535, the highest UDP port.
    locator.port = 70000;
    OVXNetioEntryPort *port = nullptr;
    EXPECT_FALSE(OVXNetioConfigurator_reserveEntryPort(p.self, &port, &locator, nullptr, nullptr));
    locator.port = freePort();
    EXPECT_FALSE(OVXNetioConfigurator_reserveEntryPort(p.self, &port, &locator, "nosuch", nullptr));
    // The alias belongs to an installed transport, but to one of another kind than the locator's,
    // so it cannot serve it either.
    EXPECT_FALSE(OVXNetioConfigurator_reserveEntryPort(p.self, &port, &locator, "shmem", nullptr));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(OVXNetioConfigurator_getEntryPortCount(p.self), 0);
}

// The reservation is deliberately not released by hand: cleaning up the transport has to do it.
// The last check asks the port reservation directly, past the configurator, to see that the port
// is free for the whole host. The plug-in itself is still deleted by the destructor of
// Participant.
TEST(EntryPort, UninstallingATransportReleasesItsPorts) {
    const DDS_UnsignedLong port = freePort();
    Participant first;
    ASSERT_NE(first.reserve(kUdpv4, "127.0.0.1", port), nullptr);
    OVXNetioTransportEntry *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_queryTransportPlugin(first.self, nullptr, 0, &entry, first.udpv4, nullptr));
    ASSERT_TRUE(OVXNetioConfiguratorUtil_cleanupTransportPlugin(first.self, entry, nullptr));
    EXPECT_FALSE(OVXNetioPortReservation_isInUse(OVX_NETIO_PORT_DOMAIN_UDPV4, port));
}

}  // namespace
