// The change pool: each payload in the smallest block class that holds it;
// large payload blocks kept for payloads of about their size, within the
// pool's bounds, and freed with the pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/PsEndpointImpl.h"

namespace {

constexpr std::uint32_t kLarge = 65536;

struct Pool {
    PRESPsChangePool *pool = PRESPsChangePool_new(1, "ChangePoolTest");
    ~Pool() { PRESPsChangePool_delete(pool); }

    std::vector<PRESPsChange *> get(std::size_t n, std::uint32_t size) {
        std::vector<PRESPsChange *> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            PRESPsChange *c = PRESPsChangePool_get(pool, size);
            if (c == nullptr) {
                break;
            }
            out.push_back(c);
        }
        return out;
    }
    void put(const std::vector<PRESPsChange *> &changes) {
        for (PRESPsChange *c : changes) {
            PRESPsChangePool_put(pool, c);
        }
    }
};

// A burst larger than the pool keeps: what it keeps serves the next
// payloads of about their size without the heap, the rest went back to the
// heap.
TEST(ChangePool, KeepsLargeBlocksWithinItsBounds) {
    Pool p;
    ASSERT_NE(p.pool, nullptr);
    const std::vector<PRESPsChange *> burst = p.get(200, kLarge);
    ASSERT_EQ(burst.size(), 200u);
    p.put(burst);

    // Without the core heap, only kept blocks serve.
    OVXOsapiHeap_failAfter(1, true);
    const std::vector<PRESPsChange *> again = p.get(200, kLarge - 100);  // a little smaller: still theirs
    const std::size_t asked = OVXOsapiHeap_getInjectedFailureCount();
    OVXOsapiHeap_failAfter(0);
    EXPECT_GT(again.size(), 0u);
    EXPECT_LE(again.size(), 64u);  // 64 blocks, 4 MiB at most
    EXPECT_EQ(asked, 1u);          // the first one past them asked the heap
    for (PRESPsChange *c : again) {
        EXPECT_TRUE(c->payloadOnHeap);
        EXPECT_GE(OVXOsapiHeap_getBlockSize(c->payload), kLarge);
    }
    p.put(again);
}

// Blocks of any size are kept, two of the largest at most, those given
// back longest ago going first: a stream whose samples grow or shrink
// finds blocks of its size again, and a large block goes once smaller ones
// came back in its stead.
TEST(ChangePool, KeepsTwoOfTheLargestTheOldestGoingFirst) {
    Pool p;
    ASSERT_NE(p.pool, nullptr);
    constexpr std::uint32_t MiB = 1u << 20;
    // How many of n payloads of size kept blocks serve (the heap failing),
    // given back at once.
    const auto keptFor = [&p](std::uint32_t size, std::size_t n) {
        OVXOsapiHeap_failAfter(1, true);
        const std::vector<PRESPsChange *> got = p.get(n, size);
        OVXOsapiHeap_failAfter(0);
        p.put(got);
        return got.size();
    };
    for (const std::uint32_t size : {2 * MiB + 1024, 6 * MiB, 16 * MiB, 2 * MiB}) {
        SCOPED_TRACE(size);
        p.put(p.get(2, size));
        EXPECT_EQ(keptFor(size, 3), 2u);
    }
    p.put(p.get(3, 16 * MiB));
    EXPECT_EQ(keptFor(16 * MiB, 3), 2u);
    // Small blocks coming back let the large ones go, and then keep within
    // the few MiB.
    p.put(p.get(40, MiB));
    EXPECT_EQ(keptFor(16 * MiB, 1), 0u);
    EXPECT_EQ(keptFor(MiB, 8), 4u);
}

// Each payload gets the room of the smallest class that holds it, on both
// sides of the class bounds; above the largest, a heap block of its own.
TEST(ChangePool, PayloadsTakeTheSmallestClassThatHoldsThem) {
    Pool p;
    ASSERT_NE(p.pool, nullptr);
    const struct {
        std::uint32_t payload;
        std::uint32_t room;  // 0: none in the block
    } cases[] = {{0, 0},       {1, 32},      {32, 32},     {33, 64},
                 {96, 96},     {97, 128},    {129, 192},   {257, 384},
                 {1025, 1536}, {3073, 4096}, {4096, 4096}, {PRES_PS_CHANGE_POOL_LARGEST_ROOM + 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        PRESPsChange *change = PRESPsChangePool_get(p.pool, c.payload);
        ASSERT_NE(change, nullptr);
        std::uint32_t room = 1;
        unsigned char *own = PRESPsChangePool_room(change, &room);
        EXPECT_EQ(room, c.room);
        EXPECT_EQ(change->payloadOnHeap, c.payload > PRES_PS_CHANGE_POOL_LARGEST_ROOM);
        if (c.payload != 0 && !change->payloadOnHeap) {
            EXPECT_EQ(change->payload, own);
        }
        PRESPsChangePool_put(p.pool, change);
    }
}

// Threads that take bursts of changes and give them all back at once, as a
// reliable writer does when an acknowledgment covers many: no change is
// handed to two holders, and what comes back serves the next bursts.
TEST(ChangePool, BurstsOnSeveralThreadsNeverShareAChange) {
    Pool p;
    ASSERT_NE(p.pool, nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    constexpr std::size_t kBurst = 50;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&p, &faults, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::vector<PRESPsChange *> burst = p.get(kBurst, 64);
                if (burst.size() != kBurst) {
                    ++faults[t];
                    p.put(burst);
                    return;
                }
                for (std::size_t i = 0; i < burst.size(); ++i) {
                    const int stamp[3] = {t, round, static_cast<int>(i)};
                    std::memcpy(burst[i]->payload, stamp, sizeof stamp);
                }
                for (std::size_t i = 0; i < burst.size(); ++i) {
                    const int stamp[3] = {t, round, static_cast<int>(i)};
                    faults[t] += std::memcmp(burst[i]->payload, stamp, sizeof stamp) != 0 ? 1 : 0;
                }
                p.put(burst);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
}

}  // namespace
