// The shared-memory queues: reclaiming the segment of a crashed owner,
// refusing one whose owner runs, the ring's limits, the memory a queue
// costs and the receiver's sleep.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/netio/ShmemQueue.h"
#include "core/osapi/Process.h"
#include "core/osapi/thread/Futex.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using namespace nettest;

TEST(ShmemQueue, TheSegmentOfAKilledOwnerIsReclaimedAndARunningOwnersIsNot) {
    const DDS_UnsignedLong port = freePort();
    Child holder = spawnChild("hold-queue", {std::to_string(port)});
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.readLine(10000), "READY");
    {
        LogCapture log;
        EXPECT_EQ(OVXNetioShmemQueue_create(port, 8, 1024), nullptr);
        EXPECT_TRUE(log.contains("in use by a running process"));
    }
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    kill(holder.pid, SIGKILL);
    // Nothing goes to a queue nobody reads any more, even while its owner,
    // not reaped yet, lingers as a zombie.
    siginfo_t exited{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(holder.pid), &exited, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(OVXNetioShmemPeer_isAlive(peer));
    EXPECT_EQ(OVXNetioShmemPeer_open(port), nullptr);
    holder.wait(10000);
    OVXNetioShmemPeer_close(peer);
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 8, 1024);
    ASSERT_NE(queue, nullptr);
    peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    const DDS_Octet text[] = "after reclaim";
    const OVXNetioBuffer piece{sizeof(text), text};
    EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    DDS_Octet buffer[64];
    DDS_Long length = 0;
    EXPECT_EQ(OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr), OVX_NETIO_RECEIVE_DATAGRAM);
    EXPECT_EQ(length, static_cast<DDS_Long>(sizeof(text)));
    OVXNetioShmemPeer_close(peer);
    OVXNetioShmemQueue_delete(queue);
}

// With no descriptor free, another process's queue cannot be mapped; with
// the process's spare kept (as the participant factory keeps it) it is,
// at the same limit, and a message reaches it.
TEST(ShmemQueue, AQueueOfAnotherProcessIsMappedWithTheSpareWhenNoDescriptorIsFree) {
    const DDS_UnsignedLong port = freePort();
    Child holder = spawnChild("hold-queue", {std::to_string(port)});
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.readLine(10000), "READY");
    // Mapped once first, so that the sanitizers' type checks, which need a
    // descriptor of their own the first time they meet a type, met the
    // mapping's already.
    OVXNetioShmemPeer_close(OVXNetioShmemPeer_open(port));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto openAtNoneFree = [&] {
        const int lowest = dup(0);
        close(lowest);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        return peer;
    };
    EXPECT_EQ(openAtNoneFree(), nullptr);
    OVXOsapiProcess_keepSpareDescriptors();
    OVXNetioShmemPeer *peer = openAtNoneFree();
    OVXOsapiProcess_releaseSpareDescriptors();
    ASSERT_NE(peer, nullptr);
    const DDS_Octet text[] = "at the limit";
    const OVXNetioBuffer piece{sizeof(text), text};
    EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    OVXNetioShmemPeer_close(peer);
    kill(holder.pid, SIGKILL);
    holder.wait(10000);
}

// The senders of a process share their view of another process's queue.
// Once the queue's owner is gone, a view opened afterwards is of the queue
// that the port's next owner made, even while an old view is still open.
TEST(ShmemQueue, AViewOpenedAfterItsOwnerChangedIsOfTheNewQueue) {
    const DDS_UnsignedLong port = freePort();
    Child first = spawnChild("hold-queue", {std::to_string(port)});
    ASSERT_GT(first.pid, 0);
    ASSERT_EQ(first.readLine(10000), "READY");
    OVXNetioShmemPeer *old = OVXNetioShmemPeer_open(port);
    OVXNetioShmemPeer *sharing = OVXNetioShmemPeer_open(port);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(sharing, nullptr);
    const DDS_Octet text[] = "to the first owner";
    const OVXNetioBuffer piece{sizeof(text), text};
    EXPECT_TRUE(OVXNetioShmemPeer_send(old, &piece, 1));
    EXPECT_TRUE(OVXNetioShmemPeer_send(sharing, &piece, 1));
    OVXNetioShmemPeer_close(sharing);
    kill(first.pid, SIGKILL);
    first.wait(10000);
    EXPECT_FALSE(OVXNetioShmemPeer_isAlive(old));

    Child second = spawnChild("hold-queue", {std::to_string(port)});  // reclaims the port
    ASSERT_GT(second.pid, 0);
    ASSERT_EQ(second.readLine(10000), "READY");
    OVXNetioShmemPeer *fresh = OVXNetioShmemPeer_open(port);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(OVXNetioShmemPeer_isAlive(fresh));
    EXPECT_TRUE(OVXNetioShmemPeer_send(fresh, &piece, 1));
    EXPECT_FALSE(OVXNetioShmemPeer_isAlive(old));
    OVXNetioShmemPeer_close(fresh);
    OVXNetioShmemPeer_close(old);
    kill(second.pid, SIGKILL);
    second.wait(10000);
}

// A ring of four 64-octet slots with a writer's view of it, and a message
// of one slot and one of three.
struct SmallRing {
    DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 4, 64);
    OVXNetioShmemPeer *peer = queue != nullptr ? OVXNetioShmemPeer_open(port) : nullptr;
    std::vector<DDS_Octet> big = std::vector<DDS_Octet>(150, 0x5a);
    std::vector<DDS_Octet> small = std::vector<DDS_Octet>(10, 0x11);
    OVXNetioBuffer bigPiece{static_cast<DDS_UnsignedLong>(big.size()), big.data()};
    OVXNetioBuffer smallPiece{static_cast<DDS_UnsignedLong>(small.size()), small.data()};

    void close() {
        OVXNetioShmemPeer_close(peer);
        OVXNetioShmemQueue_delete(queue);
        peer = nullptr;
        queue = nullptr;
    }
    ~SmallRing() { close(); }
};

// A full ring refuses what does not fit, as a full socket drops; what was
// accepted comes out whole and in order, also across the end of the ring;
// a message larger than the receiver's buffer is dropped, not cut.
TEST(ShmemQueue, AFullRingRefusesAndMessagesComeOutWholeAndInOrder) {
    SmallRing ring;
    ASSERT_NE(ring.queue, nullptr);
    ASSERT_NE(ring.peer, nullptr);
    OVXNetioShmemQueue *queue = ring.queue;
    OVXNetioShmemPeer *peer = ring.peer;
    const std::vector<DDS_Octet> &big = ring.big;
    const std::vector<DDS_Octet> &small = ring.small;
    const OVXNetioBuffer &bigPiece = ring.bigPiece;
    const OVXNetioBuffer &smallPiece = ring.smallPiece;
    const std::vector<DDS_Octet> tooLarge(4 * 64 + 1);
    const OVXNetioBuffer tooLargePiece{static_cast<DDS_UnsignedLong>(tooLarge.size()), tooLarge.data()};
    EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &tooLargePiece, 1));
    DDS_Octet buffer[512];
    DDS_Long length = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(OVXNetioShmemPeer_send(peer, &smallPiece, 1));
        ASSERT_TRUE(OVXNetioShmemPeer_send(peer, &bigPiece, 1));
        EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &smallPiece, 1));
        ASSERT_EQ(OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr),
                  OVX_NETIO_RECEIVE_DATAGRAM);
        EXPECT_EQ(std::vector<DDS_Octet>(buffer, buffer + length), small);
        ASSERT_EQ(OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr),
                  OVX_NETIO_RECEIVE_DATAGRAM);
        EXPECT_EQ(std::vector<DDS_Octet>(buffer, buffer + length), big);
    }
    ASSERT_TRUE(OVXNetioShmemPeer_send(peer, &bigPiece, 1));
    EXPECT_EQ(OVXNetioShmemQueue_receive(queue, buffer, 100, &length, nullptr), OVX_NETIO_RECEIVE_DROPPED);
    OVXNetioShmemQueue_unblock(queue);
    EXPECT_EQ(OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr), OVX_NETIO_RECEIVE_UNBLOCKED);
    ring.close();
    EXPECT_EQ(OVXNetioShmemPeer_open(ring.port), nullptr);
}

// A refusal leaves a trace: counted in the queue and logged, at the first
// and then at each doubling, not once per message.
TEST(ShmemQueue, RefusalsOfAFullRingAreCountedAndLogged) {
    const DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 2, 64);
    ASSERT_NE(queue, nullptr);
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    const DDS_Octet text[] = "sample";
    const OVXNetioBuffer piece{sizeof(text), text};
    ASSERT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    ASSERT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    std::uint32_t submodules = 0, instrumentation = 0;
    OVXNetioLog_getBitmaps(&submodules, &instrumentation);
    OVXNetioLog_setBitmaps(0xffffffffu, instrumentation | OVX_LOG_BIT_WARN);
    {
        LogCapture log;
        for (int i = 0; i < 5; ++i) {
            errno = 0;
            EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &piece, 1));
            EXPECT_EQ(errno, EAGAIN);  // as a full socket buffer
        }
        EXPECT_EQ(OVXNetioShmemQueue_getRefusedCount(queue), 5u);
        EXPECT_TRUE(log.contains("shared-memory queue full"));
        EXPECT_TRUE(log.contains("1 messages refused so far"));
        EXPECT_TRUE(log.contains("4 messages refused so far"));
        EXPECT_FALSE(log.contains("3 messages refused so far"));
    }
    OVXNetioLog_setBitmaps(submodules, instrumentation);
    OVXNetioShmemPeer_close(peer);
    OVXNetioShmemQueue_delete(queue);
}

// A writer that finds the ring full is refused at once, never kept
// waiting; sending the refused message again until it goes, a burst many
// times the ring's size arrives whole and in order, and every refusal is
// counted in the queue. The messages take one to three slots, so that many
// would run past the end of the ring: they start over at its beginning. A
// ring of three slots, whose positions go round many times, finds each
// message where its writer put it; so does one that grows meanwhile.
TEST(ShmemQueue, ABurstLargerThanTheRingArrivesWholeWhenRefusalsAreSentAgain) {
    for (const DDS_Long longest : {0, 24}) {
        SCOPED_TRACE(longest == 0 ? "a ring of fixed length" : "a ring that grows");
        const DDS_UnsignedLong port = freePort();
        OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 3, 64, 0, longest);
        ASSERT_NE(queue, nullptr);
        OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
        ASSERT_NE(peer, nullptr);
        constexpr std::uint32_t kBurst = 2000;
        const auto messageOf = [](std::uint32_t i) {
            std::vector<DDS_Octet> m(4 + (i % 3) * 64, static_cast<DDS_Octet>(i));
            std::memcpy(m.data(), &i, sizeof(i));
            return m;
        };
        std::vector<std::uint32_t> seen;
        std::atomic<bool> whole{true};
        std::thread reader([&] {
            const DDS_Octet *message = nullptr;
            DDS_Long length = 0;
            while (seen.size() < kBurst) {
                const DDS_Long outcome = OVXNetioShmemQueue_receiveInPlace(queue, &message, &length, nullptr);
                if (outcome == OVX_NETIO_RECEIVE_UNBLOCKED) {
                    break;
                }
                std::uint32_t value = 0;
                if (outcome == OVX_NETIO_RECEIVE_DATAGRAM && length >= static_cast<DDS_Long>(sizeof(value))) {
                    std::memcpy(&value, message, sizeof(value));
                    seen.push_back(value);
                    whole = whole && std::vector<DDS_Octet>(message, message + length) == messageOf(value);
                }
            }
            OVXNetioShmemQueue_release(queue);
        });
        std::uint32_t refusedSends = 0;
        for (std::uint32_t i = 0; i < kBurst; ++i) {
            const std::vector<DDS_Octet> m = messageOf(i);
            const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(m.size()), m.data()};
            // A reader not scheduled for a whole second would make a send fail:
            // sent again then, so that the order check below still holds.
            while (!OVXNetioShmemPeer_send(peer, &piece, 1)) {
                ++refusedSends;
            }
        }
        reader.join();
        ASSERT_EQ(seen.size(), kBurst);
        for (std::uint32_t i = 0; i < kBurst; ++i) {
            ASSERT_EQ(seen[i], i);
        }
        EXPECT_TRUE(whole.load());
        EXPECT_EQ(OVXNetioShmemQueue_getRefusedCount(queue), refusedSends);
        OVXNetioShmemPeer_close(peer);
        OVXNetioShmemQueue_delete(queue);
    }
}

// A ring of four 64-octet slots that grows to 32 of them, with a writer's
// view of it.
struct GrowingRing {
    DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 4, 64, 4, 32);
    OVXNetioShmemPeer *peer = queue != nullptr ? OVXNetioShmemPeer_open(port) : nullptr;

    bool send(const std::vector<DDS_Octet> &m) {
        const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(m.size()), m.data()};
        return OVXNetioShmemPeer_send(peer, &piece, 1);
    }
    // The next message, or an empty one when none came whole.
    std::vector<DDS_Octet> receive() {
        const DDS_Octet *message = nullptr;
        DDS_Long length = 0;
        if (OVXNetioShmemQueue_receiveInPlace(queue, &message, &length, nullptr) != OVX_NETIO_RECEIVE_DATAGRAM) {
            return {};
        }
        std::vector<DDS_Octet> got(message, message + length);
        OVXNetioShmemQueue_release(queue);
        return got;
    }
    ~GrowingRing() {
        OVXNetioShmemPeer_close(peer);
        OVXNetioShmemQueue_delete(queue);
    }
};

// Message i: i slots' worth less a few octets, its index first.
std::vector<DDS_Octet> messageOfSlots(std::uint32_t i, std::uint32_t slots) {
    std::vector<DDS_Octet> m(slots * 64 - 6, static_cast<DDS_Octet>(0x40 + i));
    std::memcpy(m.data(), &i, sizeof(i));
    return m;
}

// A burst its reader is behind on: the ring grows, a message count with
// it, up to its longest length and no further, at once for a burst the
// reader had no time for (the fragments of a large sample) and, past
// that, while the reader moves on; a reader that stopped costs one growth.
// What went in comes out whole and in order. A message longer than its
// longest length is refused as too long.
TEST(ShmemQueue, ARingGrowsForABurstUpToItsLongestLength) {
    const auto fill = [](GrowingRing &ring, std::uint32_t sent) {
        while (sent < 100 && ring.send(messageOfSlots(sent, 1))) {
            ++sent;
        }
        EXPECT_EQ(errno, EAGAIN);
        return sent;
    };
    {
        GrowingRing burst;
        ASSERT_NE(burst.peer, nullptr);
        EXPECT_EQ(fill(burst, 0), 32u);
    }
    GrowingRing ring;
    ASSERT_NE(ring.peer, nullptr);
    ASSERT_TRUE(ring.send(messageOfSlots(0, 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the burst
    std::uint32_t sent = fill(ring, 1), received = 0, most = 0;
    EXPECT_EQ(sent, 8u);  // the reader took nothing: one growth
    while (sent < 300) {
        if (ring.send(messageOfSlots(sent, 1))) {
            ++sent;
            most = std::max(most, sent - received);
            continue;
        }
        ASSERT_EQ(errno, EAGAIN);
        ASSERT_EQ(ring.receive(), messageOfSlots(received, 1)) << received;
        ++received;
    }
    EXPECT_EQ(most, 32u);
    for (; received < sent; ++received) {
        ASSERT_EQ(ring.receive(), messageOfSlots(received, 1)) << received;
    }
    errno = 0;
    EXPECT_FALSE(ring.send(messageOfSlots(0, 33)));
    EXPECT_EQ(errno, EMSGSIZE);
    ASSERT_TRUE(ring.send(messageOfSlots(1, 20)));
    EXPECT_EQ(ring.receive(), messageOfSlots(1, 20));
}

// A message that does not fit before the end of the ring: a ring its
// reader emptied goes on at its start and keeps its length; one its reader
// is only a little behind on (a burst that just outran it) grows instead,
// so that, the reader then held up, the rest of the burst has room up to
// the ring's longest length rather than only what the reader freed before
// it.
TEST(ShmemQueue, ARingItsReaderIsBehindOnGrowsRatherThanGoOnAtItsStart) {
    // Messages 0 to 3 of one slot each, each taken once sent but the last
    // unless takeLast: the tail is at the end of the ring.
    const auto upToTheEnd = [](GrowingRing &ring, bool takeLast) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(ring.send(messageOfSlots(i, 1)));
            if (i < 3 || takeLast) {
                ASSERT_EQ(ring.receive(), messageOfSlots(i, 1));
            }
        }
    };
    const auto burst = [](GrowingRing &ring) {
        std::uint32_t sent = 4;
        while (sent < 100 && ring.send(messageOfSlots(sent, 1))) {
            ++sent;
        }
        return sent;
    };
    {
        GrowingRing emptied;
        ASSERT_NE(emptied.peer, nullptr);
        upToTheEnd(emptied, true);
        EXPECT_EQ(burst(emptied), 8u);  // the four slots of its first length
        for (std::uint32_t i = 4; i < 8; ++i) {
            ASSERT_EQ(emptied.receive(), messageOfSlots(i, 1)) << i;
        }
    }
    GrowingRing behind;
    ASSERT_NE(behind.peer, nullptr);
    upToTheEnd(behind, false);
    // Up to the end of the longest ring (32 slots), and the three slots
    // before the reader at its start.
    const std::uint32_t sent = burst(behind);
    EXPECT_EQ(sent, 35u);
    for (std::uint32_t i = 3; i < sent; ++i) {
        ASSERT_EQ(behind.receive(), messageOfSlots(i, 1)) << i;
    }
}

// A message longer than the ring it finds makes it grow, reader or not.
TEST(ShmemQueue, AMessageLongerThanTheRingMakesItGrow) {
    GrowingRing ring;
    ASSERT_NE(ring.peer, nullptr);
    ASSERT_TRUE(ring.send(messageOfSlots(1, 20)));
    EXPECT_EQ(ring.receive(), messageOfSlots(1, 20));
}

// Writes and reads interleaved at random, messages of one to twelve slots:
// laps, padding, growth at the end of a lap and the reader's steps over
// the end all meet, and every message accepted comes out whole and in
// order.
TEST(ShmemQueue, AGrowingRingKeepsEveryMessageAcceptedWholeAndInOrder) {
    GrowingRing ring;
    ASSERT_NE(ring.peer, nullptr);
    std::uint32_t seed = 12345, next = 0, expected = 0;
    std::vector<std::uint32_t> sizes;  // of the messages accepted, by index
    const auto random = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 20000; ++step) {
        if (random(2) == 0) {
            const std::uint32_t slots = 1 + random(12);
            if (ring.send(messageOfSlots(next, slots))) {
                sizes.push_back(slots);
                ++next;
            }
        } else if (expected < next) {
            ASSERT_EQ(ring.receive(), messageOfSlots(expected, sizes[expected])) << expected;
            ++expected;
        }
    }
    for (; expected < next; ++expected) {
        ASSERT_EQ(ring.receive(), messageOfSlots(expected, sizes[expected])) << expected;
    }
    EXPECT_GT(next, 5000u);
}

// Another process can write the ring's length in the segment: one beyond
// the longest ring or short of the first costs what the ring held, never a
// fault, and the queue goes on with what is sent after.
TEST(ShmemQueue, ASpoiledRingLengthLosesWhatTheRingHeldAndNothingMore) {
    for (const std::uint32_t spoiled : {0u, 3u, 1u << 30, 0xffffffffu}) {
        SCOPED_TRACE(spoiled);
        GrowingRing ring;
        ASSERT_NE(ring.peer, nullptr);
        for (std::uint32_t i = 0; i < 12; ++i) {
            if (i % 2 == 1) {
                ASSERT_EQ(ring.receive(), messageOfSlots(i / 2, 2));
            }
            ASSERT_TRUE(ring.send(messageOfSlots(i, 2)));  // the ring grows as its reader moves on
        }
        char name[64];
        ASSERT_TRUE(OVXNetioShmemQueue_getName(name, sizeof(name), ring.port));
        const int fd = shm_open(name, O_RDWR, 0);
        ASSERT_GE(fd, 0);
        // The length follows the segment's 32-octet geometry and its
        // owner's process id.
        ASSERT_EQ(pwrite(fd, &spoiled, sizeof(spoiled), 36), static_cast<ssize_t>(sizeof(spoiled)));
        close(fd);
        std::uint32_t got = 0;
        for (std::uint32_t i = 6; i < 12 && !ring.receive().empty(); ++i) {
            ++got;
        }
        ASSERT_TRUE(ring.send(messageOfSlots(99, 3)));
        EXPECT_EQ(ring.receive(), messageOfSlots(99, 3)) << got << " received before";
    }
}

// A message lent in place stays as it was until it is given back: its
// slots are not the writers' meanwhile.
TEST(ShmemQueue, AMessageLentInPlaceStaysWholeUntilGivenBack) {
    SmallRing ring;
    ASSERT_NE(ring.queue, nullptr);
    ASSERT_NE(ring.peer, nullptr);
    const DDS_Octet *message = nullptr;
    DDS_Long length = 0;
    ASSERT_TRUE(OVXNetioShmemPeer_send(ring.peer, &ring.bigPiece, 1));
    ASSERT_EQ(OVXNetioShmemQueue_receiveInPlace(ring.queue, &message, &length, nullptr), OVX_NETIO_RECEIVE_DATAGRAM);
    EXPECT_EQ(std::vector<DDS_Octet>(message, message + length), ring.big);
    // The one slot left is the writers'; the lent three are not.
    const std::vector<DDS_Octet> other(60, 0x77);
    const OVXNetioBuffer otherPiece{static_cast<DDS_UnsignedLong>(other.size()), other.data()};
    EXPECT_TRUE(OVXNetioShmemPeer_send(ring.peer, &otherPiece, 1));
    EXPECT_FALSE(OVXNetioShmemPeer_send(ring.peer, &otherPiece, 1));
    EXPECT_EQ(std::vector<DDS_Octet>(message, message + length), ring.big);
    OVXNetioShmemQueue_release(ring.queue);
    EXPECT_TRUE(OVXNetioShmemPeer_send(ring.peer, &otherPiece, 1));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(OVXNetioShmemQueue_receiveInPlace(ring.queue, &message, &length, nullptr),
                  OVX_NETIO_RECEIVE_DATAGRAM);
        EXPECT_EQ(std::vector<DDS_Octet>(message, message + length), other);
    }
    OVXNetioShmemQueue_release(ring.queue);
}

// What another process wrote into the ring is checked against the ring's
// bounds: a malformed head is dropped with whatever follows it, and the
// ring goes on with the next message.
TEST(ShmemQueue, AMalformedMessageHeadIsDroppedAndTheRingGoesOn) {
    struct Head {
        std::uint32_t total, count, sourcePid, flags;
    };
    struct Case {
        const char *what;
        std::function<void(Head &)> spoil;
    };
    const Case cases[] = {
        {"no slots", [](Head &h) { h.count = 0; }},
        {"more slots than were published",
         [](Head &h) {
             h.count = 4;
             h.total = 4 * 64;
         }},
        {"past the end of the ring",
         [](Head &h) {
             h.count = 3;
             h.total = 3 * 64;
         }},
        {"longer than its slots", [](Head &h) { h.total = 65; }},
        {"shorter than its slots",
         [](Head &h) {
             h.count = 2;
             h.total = 10;
         }},
        {"padding short of the end", [](Head &h) { h.flags = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallRing ring;
        ASSERT_NE(ring.queue, nullptr);
        ASSERT_NE(ring.peer, nullptr);
        // The marked message takes slot 2, two one-slot messages after it
        // slots 3 and 0: three slots are published, two before the end.
        // (Slots 0 and 1 are taken meanwhile: a ring found empty starts
        // over at slot 0.)
        DDS_Octet buffer[512];
        DDS_Long length = 0;
        const std::vector<DDS_Octet> marked(8, 0xc3);
        const OVXNetioBuffer markedPiece{static_cast<DDS_UnsignedLong>(marked.size()), marked.data()};
        for (const OVXNetioBuffer *piece : std::initializer_list<const OVXNetioBuffer *>{
                 &ring.smallPiece, &ring.smallPiece, &markedPiece, &ring.smallPiece}) {
            ASSERT_TRUE(OVXNetioShmemPeer_send(ring.peer, piece, 1));
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(OVXNetioShmemQueue_receive(ring.queue, buffer, sizeof(buffer), &length, nullptr),
                      OVX_NETIO_RECEIVE_DATAGRAM);
        }
        ASSERT_TRUE(OVXNetioShmemPeer_send(ring.peer, &ring.smallPiece, 1));
        // Another process's view of the segment: the message's head
        // precedes its bytes.
        char name[64];
        ASSERT_TRUE(OVXNetioShmemQueue_getName(name, sizeof(name), ring.port));
        const int fd = shm_open(name, O_RDWR, 0);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(fstat(fd, &st), 0);
        void *base = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(base, MAP_FAILED);
        auto *bytes = static_cast<DDS_Octet *>(base);
        DDS_Octet *found = std::search(bytes, bytes + st.st_size, marked.begin(), marked.end());
        ASSERT_NE(found, bytes + st.st_size);
        Head head{};
        std::memcpy(&head, found - sizeof(Head), sizeof(Head));
        ASSERT_EQ(head.total, marked.size());
        c.spoil(head);
        std::memcpy(found - sizeof(Head), &head, sizeof(Head));
        munmap(base, static_cast<std::size_t>(st.st_size));
        const DDS_Octet *message = nullptr;
        EXPECT_EQ(OVXNetioShmemQueue_receiveInPlace(ring.queue, &message, &length, nullptr), OVX_NETIO_RECEIVE_DROPPED);
        ASSERT_TRUE(OVXNetioShmemPeer_send(ring.peer, &ring.bigPiece, 1));
        ASSERT_EQ(OVXNetioShmemQueue_receiveInPlace(ring.queue, &message, &length, nullptr),
                  OVX_NETIO_RECEIVE_DATAGRAM);
        EXPECT_EQ(std::vector<DDS_Octet>(message, message + length), ring.big);
    }
}

// A receiver that has just had a message (and so looks at the ring before
// it sleeps) still returns at once when unblocked, and takes a message
// that comes meanwhile.
TEST(ShmemQueue, AReceiverBusyWithARecentMessageIsUnblockedAndTakesTheNext) {
    SmallRing ring;
    ASSERT_NE(ring.queue, nullptr);
    ASSERT_NE(ring.peer, nullptr);
    std::atomic<int> datagrams{0};
    std::atomic<bool> unblocked{false};
    std::thread reader([&] {
        DDS_Octet buffer[512];
        DDS_Long length = 0;
        for (int i = 0; i < 10000 && !unblocked.load(); ++i) {
            // Each message as user data: the receiver looks before it sleeps.
            OVXOsapiSpinWindow_expectAnswer();
            const DDS_Long outcome = OVXNetioShmemQueue_receive(ring.queue, buffer, sizeof(buffer), &length, nullptr);
            if (outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
                datagrams.fetch_add(1);
            }
            unblocked = outcome == OVX_NETIO_RECEIVE_UNBLOCKED;
        }
    });
    int sent = 0;
    for (long tries = 0; sent < 200 && tries < 100000000; ++tries) {
        if (OVXNetioShmemPeer_send(ring.peer, &ring.smallPiece, 1)) {
            ++sent;
        }
    }
    EXPECT_TRUE(ddstest::waitFor([&] { return datagrams.load() == 200; }));
    OVXNetioShmemQueue_unblock(ring.queue);
    reader.join();
    EXPECT_TRUE(unblocked.load());
    EXPECT_EQ(datagrams.load(), 200);
}

// What this process has resident of the segment of port, in KiB: -1 while
// it does not map it.
long residentKiBOfSegment(DDS_UnsignedLong port) {
    char name[64];
    if (!OVXNetioShmemQueue_getName(name, sizeof(name), port)) {
        return -1;
    }
    const std::string path = std::string("/dev/shm") + name;
    std::ifstream smaps("/proc/self/smaps");
    long resident = -1;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (!first.empty() && first.back() != ':') {
            // A mapping's line: "start-end perms offset device inode path".
            inside = line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0;
            resident = inside && resident < 0 ? 0 : resident;
        } else if (inside && first == "Rss:") {
            long kib = 0;
            fields >> kib;
            resident += kib;
        }
    }
    return resident;
}

// Through the transport: sizing messages for a reader on shared memory
// reads its queue without mapping it; the first send maps it and that
// first message arrives.
TEST(ShmemQueue, TheTransportMapsAQueueOnItsFirstSendAndDeliversIt) {
    const DDS_UnsignedLong port = freePort();
    // Two messages: the receiver keeps its queue until the second (and
    // prints what it got once it has both).
    Child receiver = spawnChild("receive", {"shmem", "", std::to_string(port), "2"});
    ASSERT_GT(receiver.pid, 0);
    ASSERT_EQ(receiver.readLine(10000), "READY");
    OVXNetioTransportPlugin *plugin = nullptr;
    OVXNetioConfigurator *configurator = makeConfigurator(Kind::SHMEM, &plugin);
    ASSERT_NE(configurator, nullptr);
    const OVXNetioLocator locator = makeLocator(configurator, Kind::SHMEM, nullptr, port);
    DDS_Long size = 0;
    ASSERT_TRUE(OVXNetioConfigurator_getMessageSizeMaxTo(configurator, &locator, &size, nullptr));
    // A quarter of the receiver's ring of a megabyte.
    EXPECT_EQ(size, 256 * 1024);
    EXPECT_EQ(residentKiBOfSegment(port), -1);
    std::vector<DDS_Octet> message(108, 0x33);
    const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(message.size()), message.data()};
    const char *const headers[] = {"msg-0000", "msg-0001"};
    for (const char *header : headers) {
        std::memcpy(message.data(), header, 8);
        ASSERT_TRUE(OVXNetioConfigurator_send(configurator, &locator, &piece, 1, nullptr));
        if (header == headers[0]) {
            // Mapped, but only its header is resident: the message went
            // through the segment's descriptor.
            EXPECT_GE(residentKiBOfSegment(port), 0);
            EXPECT_LE(residentKiBOfSegment(port), 4);
        }
    }
    for (const char *header : headers) {
        EXPECT_EQ(lineStarting(receiver, "GOT", 10000).rfind(std::string("GOT ") + header + " 108 ", 0), 0u);
    }
    EXPECT_EQ(receiver.readLine(10000), "STOPPED");
    EXPECT_EQ(receiver.wait(10000), 0);
    deleteConfigurator(configurator, plugin);
}

// The queue holds at most its message count, however much room its slots
// have left; taking one makes room for one.
TEST(ShmemQueue, AQueueHoldsAtMostItsMessageCountWhateverRoomIsLeft) {
    const DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 64, 64, 3);
    ASSERT_NE(queue, nullptr);
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    const DDS_Octet text[] = "small";
    const OVXNetioBuffer piece{sizeof(text), text};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1)) << i;
    }
    errno = 0;
    EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &piece, 1));
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(OVXNetioShmemQueue_getRefusedCount(queue), 1u);
    const DDS_Octet *message = nullptr;
    DDS_Long length = 0;
    ASSERT_EQ(OVXNetioShmemQueue_receiveInPlace(queue, &message, &length, nullptr), OVX_NETIO_RECEIVE_DATAGRAM);
    // Lent, it still counts.
    EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &piece, 1));
    OVXNetioShmemQueue_release(queue);
    EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    EXPECT_FALSE(OVXNetioShmemPeer_send(peer, &piece, 1));
    OVXNetioShmemPeer_close(peer);
    OVXNetioShmemQueue_delete(queue);
}

// The voluntary context switches of thread tid of this process.
long contextSwitchesOf(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

// Whether thread tid of this process sleeps (state S).
bool sleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// A receiver that waits on an empty queue sleeps until something comes,
// without waking on its own; what another process then sends reaches it,
// and an unblock ends its wait.
struct SleepingReceiver {
    DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 4096, 256, 64);
    std::atomic<pid_t> tid{0};
    std::atomic<int> datagrams{0};
    std::atomic<bool> unblocked{false};
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            std::vector<DDS_Octet> buffer(65536);
            DDS_Long length = 0;
            while (!unblocked.load()) {
                const DDS_Long outcome = OVXNetioShmemQueue_receive(
                    queue, buffer.data(), static_cast<DDS_Long>(buffer.size()), &length, nullptr);
                if (outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
                    datagrams.fetch_add(1);
                }
                unblocked = outcome == OVX_NETIO_RECEIVE_UNBLOCKED || outcome == OVX_NETIO_RECEIVE_FAILED;
            }
        });
    }
    // Waits until the thread is asleep in its receive; true when it is.
    bool asleep() {
        return ddstest::waitFor([&] { return tid.load() != 0 && sleeps(tid.load()); });
    }
    ~SleepingReceiver() {
        if (thread.joinable()) {
            OVXNetioShmemQueue_unblock(queue);
            thread.join();
        }
        OVXNetioShmemQueue_delete(queue);
    }
};

// A queue costs memory where messages went only: its owner has the header
// resident once it made it, and a stream its reader keeps up with goes
// round the first pages of the ring, not the whole of it. A writer maps it
// on its first send, not when asked how much it takes, and has resident
// only the header, not the ring of a megabyte.
TEST(ShmemQueue, AQueueCostsMemoryOnlyWhereMessagesWent) {
    {
        SleepingReceiver r;
        ASSERT_NE(r.queue, nullptr);
        EXPECT_LE(residentKiBOfSegment(r.port), 4);
        r.start();
        OVXNetioShmemPeer *self = OVXNetioShmemPeer_open(r.port);
        ASSERT_NE(self, nullptr);
        // Four times the ring's octets, a message at a time, each sent
        // once the reader waits for it.
        const std::vector<DDS_Octet> block(16000, 0x24);
        const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(block.size()), block.data()};
        for (int i = 0; i < 4 * 64; ++i) {
            ASSERT_TRUE(r.asleep());
            ASSERT_TRUE(OVXNetioShmemPeer_send(self, &piece, 1));
            ASSERT_TRUE(ddstest::waitFor([&] { return r.datagrams.load() > i; }));
        }
        // The header and one message's pages.
        EXPECT_LE(residentKiBOfSegment(r.port), 24);
        OVXNetioShmemPeer_close(self);
    }

    const DDS_UnsignedLong port = freePort();
    Child holder = spawnChild("hold-queue", {std::to_string(port), "4096", "256"});
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.readLine(10000), "READY");
    EXPECT_EQ(OVXNetioShmemQueue_getCapacityOf(port), 4096u * 256u);
    EXPECT_EQ(residentKiBOfSegment(port), -1);
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    const std::vector<DDS_Octet> text(300, 0x42);
    const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(text.size()), text.data()};
    EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    // The header alone: the message was written through the descriptor.
    EXPECT_GE(residentKiBOfSegment(port), 0);
    EXPECT_LE(residentKiBOfSegment(port), 4);
    OVXNetioShmemPeer_close(peer);
    kill(holder.pid, SIGKILL);
    holder.wait(10000);
    // The segment its owner left gives only a size: nothing is sent there.
    EXPECT_EQ(OVXNetioShmemPeer_open(port), nullptr);
}

TEST(ShmemQueue, AnIdleReceiverSleepsUntilAMessageComesFromAnotherProcess) {
    SleepingReceiver r;
    ASSERT_NE(r.queue, nullptr);
    r.start();
    ASSERT_TRUE(r.asleep());
    const long before = contextSwitchesOf(r.tid.load());
    // Longer than any periodic wake-up a receiver might make.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(contextSwitchesOf(r.tid.load()), before);
    Child sender = spawnChild("send", {"shmem", "", std::to_string(r.port), "3", "100"});
    ASSERT_GT(sender.pid, 0);
    EXPECT_EQ(sender.readLine(10000), "SENT 3");
    EXPECT_EQ(sender.wait(10000), 0);
    EXPECT_TRUE(ddstest::waitFor([&] { return r.datagrams.load() == 3; }));
    ASSERT_TRUE(r.asleep());
    OVXNetioShmemQueue_unblock(r.queue);
    r.thread.join();
    EXPECT_TRUE(r.unblocked.load());
}

// A message the writer cannot read is refused while it writes through the
// descriptor. A writer that dies in the middle of a message, holding the
// writer mutex, hangs neither the sleeping receiver nor the next writer:
// the half-written message never shows, and the next one arrives.
TEST(ShmemQueue, AWriterThatDiesMidMessageHangsNeitherReceiverNorWriters) {
    SleepingReceiver r;
    ASSERT_NE(r.queue, nullptr);
    r.start();
    ASSERT_TRUE(r.asleep());
    // Twenty messages of 60,000 octets: more than the ring, which the
    // writer then maps and dies copying into.
    constexpr int kBefore = 20;
    Child dying = spawnChild("die-sending", {std::to_string(r.port), std::to_string(kBefore)});
    ASSERT_GT(dying.pid, 0);
    EXPECT_EQ(dying.wait(20000), 9);  // ended at its fault
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(r.port);
    ASSERT_NE(peer, nullptr);
    const DDS_Octet text[] = "after the dead writer";
    const OVXNetioBuffer piece{sizeof(text), text};
    EXPECT_TRUE(OVXNetioShmemPeer_send(peer, &piece, 1));
    EXPECT_TRUE(ddstest::waitFor([&] { return r.datagrams.load() == kBefore + 1; }));
    EXPECT_TRUE(r.asleep());
    EXPECT_EQ(r.datagrams.load(), kBefore + 1);
    OVXNetioShmemPeer_close(peer);
}

}  // namespace
