// The shared-memory queues: reclaiming the segment of a crashed owner,
// refusing one whose owner runs, and the ring's limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <thread>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/netio/ShmemQueue.h"
#include "net/NetTestSupport.h"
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
    EXPECT_EQ(OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr),
              OVX_NETIO_RECEIVE_UNBLOCKED);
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
// counted in the queue.
TEST(ShmemQueue, ABurstLargerThanTheRingArrivesWholeWhenRefusalsAreSentAgain) {
    const DDS_UnsignedLong port = freePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 4, 64);
    ASSERT_NE(queue, nullptr);
    OVXNetioShmemPeer *peer = OVXNetioShmemPeer_open(port);
    ASSERT_NE(peer, nullptr);
    constexpr std::uint32_t kBurst = 2000;
    std::vector<std::uint32_t> seen;
    std::thread reader([&] {
        DDS_Octet buffer[64];
        DDS_Long length = 0;
        while (seen.size() < kBurst) {
            const DDS_Long outcome = OVXNetioShmemQueue_receive(queue, buffer, sizeof(buffer), &length, nullptr);
            if (outcome == OVX_NETIO_RECEIVE_UNBLOCKED) {
                break;
            }
            std::uint32_t value = 0;
            if (outcome == OVX_NETIO_RECEIVE_DATAGRAM && length == sizeof(value)) {
                std::memcpy(&value, buffer, sizeof(value));
                seen.push_back(value);
            }
        }
    });
    std::uint32_t refusedSends = 0;
    for (std::uint32_t i = 0; i < kBurst; ++i) {
        const OVXNetioBuffer piece{sizeof(i), reinterpret_cast<const DDS_Octet *>(&i)};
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
    EXPECT_EQ(OVXNetioShmemQueue_getRefusedCount(queue), refusedSends);
    OVXNetioShmemPeer_close(peer);
    OVXNetioShmemQueue_delete(queue);
}

}  // namespace
