/*
 * Drives pools of fixed-size buffers through get and return and checks what their callers rely on:
 * zeroed contents, alignment and spacing, limits on growth, and the refusal of bad settings and
 * bad returns. Most tests build a pool from a growth property, take buffers, give them back and
 * let the owning pointer delete the pool at the end of the scope. Whether a pool grew is seen from
 * the heap's count of live blocks, sampled just before the step in question, or by making the heap
 * fail for a while. Misuse is seen from captured log messages together with the count of
 * outstanding buffers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/FastBufferPool.h"
#include "support/LogCapture.h"

namespace {

// Lets unique_ptr delete the pool through its own function, also when a failed ASSERT leaves the
// test early. It is not called for an empty pointer, such as that of a refused pool.
struct PoolDeleter {
    void operator()(REDAFastBufferPool *p) const { REDAFastBufferPool_delete(p); }
};
using Pool = std::unique_ptr<REDAFastBufferPool, PoolDeleter>;

// The braced growth values are initial, maximal, increment and incrementCap, in that order; -1 as
// maximal sets no limit. A refused property or alignment comes back as an empty Pool.
Pool makePool(std::size_t size, REDAFastBufferPoolGrowthProperty growth, int alignment = -1) {
    return Pool(REDAFastBufferPool_newWithParams(size, alignment, &growth, "test buffer"));
}

bool zeroFilled(const void *p, std::size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

}  // namespace

TEST(FastBufferPool, HandsOutDistinctZeroFilledBuffersAndReusesReturnedOnes) {
    Pool pool(REDAFastBufferPool_new(40));
    ASSERT_NE(pool, nullptr);
    std::set<void *> seen;
    std::vector<void *> out;
    for (int i = 0; i < 10; ++i) {
        void *b = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(zeroFilled(b, 40));
        EXPECT_TRUE(seen.insert(b).second);
        // Dirties the buffer, so that the zero check on the reused one below proves that it was
        // cleared again and not just never written.
        std::memset(b, 0x7f, 40);
        out.push_back(b);
    }
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 10u);
    REDAFastBufferPool_returnBuffer(pool.get(), out[3]);
    // Sampled after the return and before the next get, so an equal count afterwards means the
    // buffer was reused without a new heap block.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    void *again = REDAFastBufferPool_getBufferWithSize(pool.get(), 40);
    EXPECT_EQ(again, out[3]);
    EXPECT_TRUE(zeroFilled(again, 40));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    // One byte more than the buffer size is refused, while 40 and -1 are both served with a buffer
    // of 40 bytes.
    EXPECT_EQ(REDAFastBufferPool_getBufferWithSize(pool.get(), 41), nullptr);
    EXPECT_EQ(REDAFastBufferPool_getBufferSize(pool.get()), 40u);
    // The reused buffer is the same pointer as out[3], so this loop gives it back too; returning
    // it separately would be a second return.
    for (void *b : out) {
        REDAFastBufferPool_returnBuffer(pool.get(), b);
    }
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 0u);
}

TEST(FastBufferPool, PreallocatesTheInitialBuffersAndStopsAtTheMaximal) {
    Pool pool = makePool(16, {3, 4, 1});
    ASSERT_NE(pool, nullptr);
    void *b[5] = {};
    OVXOsapiHeap_failAfter(1, true);  // the initial three need no heap
    for (int i = 0; i < 3; ++i) {
        b[i] = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
        EXPECT_NE(b[i], nullptr) << i;
    }
    // The fourth buffer needs growth, so this null comes from the failing heap and not from the
    // maximum of 4. The same request succeeds below once the heap works again.
    EXPECT_EQ(REDAFastBufferPool_getBufferWithSize(pool.get(), -1), nullptr);
    OVXOsapiHeap_failAfter(0);
    b[3] = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    EXPECT_NE(b[3], nullptr);
    EXPECT_EQ(REDAFastBufferPool_getBufferWithSize(pool.get(), -1), nullptr);  // the cap
    REDAFastBufferPool_returnBuffer(pool.get(), b[0]);
    b[4] = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    EXPECT_EQ(b[4], b[0]);
    // Starts at 1 because b[0] was given back above and is out again as b[4].
    for (int i = 1; i < 5; ++i) {
        REDAFastBufferPool_returnBuffer(pool.get(), b[i]);
    }
}

// A pool that doubles as it grows adds no more than its cap at a time, so
// that a large pool does not hold as many idle buffers as it has out.
TEST(FastBufferPool, DoublingGrowthStopsAtTheCap) {
    struct Case {
        int cap;
        std::size_t chunksFor40;  // after the initial one: 1, 2, 4, ... or capped steps
    };
    // Without a cap the pool goes from 1 buffer to 2, 4, 8, 16, 32 and 64, which takes 6 chunks to
    // cover 40. With a cap of 4 the chunks hold 1, 2 and 4, making 8 in all, and eight more of 4
    // reach 40, so 11.
    for (const Case c : {Case{0, 6}, Case{4, 11}}) {
        SCOPED_TRACE(c.cap);
        Pool pool = makePool(16, {1, -1, -1, c.cap});
        ASSERT_NE(pool, nullptr);
        // Sampled once the pool exists, so the chunk with the initial buffer is not counted.
        const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
        std::vector<void *> out;
        for (int i = 0; i < 40; ++i) {
            out.push_back(REDAFastBufferPool_getBufferWithSize(pool.get(), 0));
            ASSERT_NE(out.back(), nullptr);
        }
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount() - live, c.chunksFor40);
        for (void *b : out) {
            REDAFastBufferPool_returnBuffer(pool.get(), b);
        }
    }
}

// A growth cap that fills the heap's blocks stays within half of the count
// asked and a sixteenth above it; a block the heap rounds to whole pages
// takes more buffers in the rest of its last page.
TEST(FastBufferPool, FillingCapStaysNearTheCount) {
    struct Case {
        std::size_t size;
        int alignment;
        int count;
    };
    for (const Case c : {Case{64, -1, 1024}, Case{272, 16, 1024}, Case{4368, 16, 1024}, Case{100, 64, 7},
                         Case{1, -1, 1}, Case{8, -1, 0}}) {
        const int cap = REDAFastBufferPool_fillingCap(c.size, c.alignment, c.count);
        // For a count of 1024 the bounds are 512 and 1088, for 7 they are 3 and 7. For 1 and for 0
        // both bounds are 1, so the cap has to be exactly one buffer even when none is asked for.
        EXPECT_GE(cap, std::max(c.count / 2, 1)) << c.size << " " << c.count;
        EXPECT_LE(cap, std::max(c.count + c.count / 16, 1)) << c.size << " " << c.count;
    }
    EXPECT_GT(REDAFastBufferPool_fillingCap(248, 8, 1024), 1024);
}

TEST(FastBufferPool, InconsistentGrowthOrAlignmentIsRefused) {
    LogCapture log;
    // In turn: a negative initial count, an initial count of 3 above a maximum of 2, then a
    // maximum, an increment and a cap below what each allows. A value of -1 is valid for the
    // maximum and the increment, but not for the initial count or the cap.
    const REDAFastBufferPoolGrowthProperty bad[] = {
        {-1, -1, -1}, {3, 2, -1}, {0, -2, -1}, {0, -1, -2}, {0, -1, -1, -1}};
    for (const auto &g : bad) {
        EXPECT_EQ(makePool(8, g), nullptr)
            << g.initial << " " << g.maximal << " " << g.increment << " " << g.incrementCap;
    }
    // The growth values are valid here, so the alignment of 48, which is not a power of two, is
    // the one reason to refuse. That keeps the two message counts below apart.
    EXPECT_EQ(makePool(8, {0, -1, -1}, 48), nullptr);
    EXPECT_EQ(log.count("growth property"), 5u) << log.all();
    EXPECT_EQ(log.count("alignment"), 1u) << log.all();
}

TEST(FastBufferPool, BuffersHonourTheAlignment) {
    for (int alignment : {1, 8, 32, 64, 256}) {
        Pool pool = makePool(24, {2, -1, 3}, alignment);
        ASSERT_NE(pool, nullptr);
        std::vector<void *> out;
        // Seven buffers go beyond the 2 initial ones and the first 3 added, so the alignment is
        // also checked in chunks made by growth.
        for (int i = 0; i < 7; ++i) {
            out.push_back(REDAFastBufferPool_getBufferWithSize(pool.get(), -1));
            ASSERT_NE(out.back(), nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(out.back()) % static_cast<std::uintptr_t>(alignment), 0u);
        }
        for (void *b : out) {
            REDAFastBufferPool_returnBuffer(pool.get(), b);
        }
    }
}

// A pool's buffers lie one header word apart beyond their own size when
// the records need no more than 8-byte alignment: a large cache of small
// records pays 8 bytes per record, not 16 plus padding.
TEST(FastBufferPool, EightAlignedRecordsSpendOneWordPerBuffer) {
    struct Case {
        std::size_t size;
        int alignment;
        std::size_t stride;
    };
    // With 8-byte alignment, 56 + 8 makes 64, and 52 + 8 makes 60, which is rounded up to 64. With
    // 16-byte alignment, given or by default, 16 + 56 makes 72, which is rounded up to 80.
    for (const Case c : {Case{56, 8, 64}, Case{52, 8, 64}, Case{88, 8, 96}, Case{56, -1, 80}, Case{56, 16, 80}}) {
        Pool pool = makePool(c.size, {4, -1, -1}, c.alignment);
        ASSERT_NE(pool, nullptr);
        std::vector<std::uintptr_t> out;
        for (int i = 0; i < 4; ++i) {
            out.push_back(reinterpret_cast<std::uintptr_t>(REDAFastBufferPool_getBufferWithSize(pool.get(), -1)));
        }
        // Buffers need not be handed out in address order, so they are sorted before neighbours
        // are compared. The four are the pool's initial ones, so no growth comes between them.
        std::sort(out.begin(), out.end());
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_EQ(out[i] - out[i - 1], c.stride) << c.size << " " << c.alignment;
        }
        for (std::uintptr_t b : out) {
            REDAFastBufferPool_returnBuffer(pool.get(), reinterpret_cast<void *>(b));
        }
    }
}

TEST(FastBufferPool, SecondReturnIsLoggedAndIgnored) {
    LogCapture log;
    Pool pool = makePool(32, {2, -1, -1});
    void *a = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    REDAFastBufferPool_returnBuffer(pool.get(), a);
    REDAFastBufferPool_returnBuffer(pool.get(), a);
    EXPECT_EQ(log.count("given back already"), 1u) << log.all();
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 0u);
    // Had the second return been accepted, the pool would hold the same buffer twice and these two
    // gets could hand it to two users.
    void *b = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    void *c = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    EXPECT_NE(b, c);
    REDAFastBufferPool_returnBuffer(pool.get(), b);
    REDAFastBufferPool_returnBuffer(pool.get(), c);
}

TEST(FastBufferPool, BufferOfAnotherPoolIsLoggedAndIgnored) {
    LogCapture log;
    Pool one = makePool(32, {1, -1, -1});
    Pool other = makePool(32, {1, -1, -1});
    void *b = REDAFastBufferPool_getBufferWithSize(one.get(), -1);
    // Both pools have the same buffer size, so the size cannot give the stranger away. The refused
    // return leaves the buffer outstanding in its own pool, which can still take it back below.
    REDAFastBufferPool_returnBuffer(other.get(), b);
    EXPECT_EQ(log.count("not a buffer of this pool"), 1u) << log.all();
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(one.get()), 1u);
    REDAFastBufferPool_returnBuffer(one.get(), b);
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(one.get()), 0u);
}

#if defined(DDS_C_DEBUG_CHECKS)
TEST(FastBufferPool, CheckedBuildsCatchForeignBuffersAndWritesAfterReturn) {
    LogCapture log;
    Pool pool = makePool(32, {1, -1, -1});
    char foreign[64] = {};
    // Points into the middle of the array, so that there are 32 readable bytes in front of the
    // pointer, where a pool buffer would have its header.
    REDAFastBufferPool_returnBuffer(pool.get(), foreign + 32);
    EXPECT_EQ(log.count("not a buffer of this pool"), 1u) << log.all();

    auto *b = static_cast<unsigned char *>(REDAFastBufferPool_getBufferWithSize(pool.get(), -1));
    REDAFastBufferPool_returnBuffer(pool.get(), b);
    EXPECT_EQ(b[5], 0xdb);  // poisoned
    b[5] = 1;               // a stale user
    // The pool has a single buffer, so this get has to meet the one just written to. The write is
    // logged, and the buffer is handed out all the same.
    void *again = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
    EXPECT_EQ(again, b);
    EXPECT_EQ(log.count("written after it was given back"), 1u) << log.all();
    REDAFastBufferPool_returnBuffer(pool.get(), again);
}
#endif

TEST(FastBufferPool, ThreadsShareOnePool) {
    Pool pool = makePool(64, {4, -1, -1});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 2000; ++i) {
                auto *b = static_cast<unsigned char *>(REDAFastBufferPool_getBufferWithSize(pool.get(), -1));
                ASSERT_NE(b, nullptr);
                // The last byte must be zero on each get although threads leave t + 1 in it, which
                // is non-zero even for thread 0. A non-zero value would mean a missed clearing or
                // a buffer shared by two threads.
                ASSERT_EQ(b[63], 0);
                b[63] = static_cast<unsigned char>(t + 1);
                REDAFastBufferPool_returnBuffer(pool.get(), b);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 0u);
}

// Buffers taken on one thread and given back on another, as received
// changes are taken by the application: the pool hands the returned ones
// out again and never grows past what is out at once. Two threads giving
// back one buffer at the same time: one return counts, the other is
// logged, and the buffer is handed out once.
TEST(FastBufferPool, ReturnsFromAnotherThreadAreReusedAndCountedOnce) {
    constexpr int kBatch = 64;
    Pool pool = makePool(48, {kBatch, -1, -1});
    std::vector<void *> batch(kBatch);
    std::size_t live = 0;
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < kBatch; ++i) {
            batch[i] = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
            ASSERT_NE(batch[i], nullptr);
            ASSERT_TRUE(zeroFilled(batch[i], 48));
            // The fill runs from 1 to 100, so it is never zero and fits in a byte; a buffer not
            // cleared before its next use would fail the check above.
            std::memset(batch[i], round + 1, 48);
        }
        std::thread giver([&] {
            for (void *b : batch) {
                REDAFastBufferPool_returnBuffer(pool.get(), b);
            }
        });
        // Waits until the whole batch is back, so the next round can be served from returned
        // buffers alone.
        giver.join();
        if (round == 0) {
            // Sampled after the first round, so that blocks made once at the start do not count as
            // growth in the 99 rounds that follow.
            live = OVXOsapiHeap_getLiveBlockCount();
        }
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 0u);

    LogCapture log;
    constexpr int kTrials = 200;
    for (int t = 0; t < kTrials; ++t) {
        void *b = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
        // Both threads spin on this flag, so that their returns start as close together as
        // possible instead of one finishing while the other is still being created.
        std::atomic<bool> go{false};
        auto give = [&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            REDAFastBufferPool_returnBuffer(pool.get(), b);
        };
        std::thread one(give);
        std::thread two(give);
        go.store(true);
        one.join();
        two.join();
        // Exactly one of the two returns may lower the count, from 1 to 0.
        ASSERT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool.get()), 0u);
        // Two gets in a row would yield the same pointer if the buffer had been put back twice.
        void *x = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
        void *y = REDAFastBufferPool_getBufferWithSize(pool.get(), -1);
        ASSERT_NE(x, y);
        REDAFastBufferPool_returnBuffer(pool.get(), x);
        REDAFastBufferPool_returnBuffer(pool.get(), y);
    }
    // One of the two returns is logged in each trial, so 200 trials give exactly 200 messages.
    EXPECT_EQ(log.count("given back already"), static_cast<std::size_t>(kTrials)) << log.all();
}
