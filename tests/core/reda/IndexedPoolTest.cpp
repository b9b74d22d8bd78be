#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/IndexedPool.h"

namespace {

struct Record {
    std::uint64_t value;
    std::uint32_t pad;
};

// A record whose chunks do not hold a power of two of them.
struct WideRecord {
    std::uint64_t value;
    unsigned char rest[232];
};

// Records keep their place and value across chunk growths, released
// indices come back before new storage is taken, and every index names
// one record only.
template <typename R>
void checkIndicesAcrossGrowthAndReuse() {
    REDAIndexedPool<R> pool("IndexedPoolTest");
    std::vector<std::uint32_t> held;
    std::vector<R *> places;
    for (std::uint64_t v = 0; v < 3000; ++v) {
        const std::uint32_t i = pool.allocate();
        ASSERT_NE(i, REDAIndexedPool<R>::NONE);
        places.push_back(new (pool.storage(i)) R{v, {}});
        held.push_back(i);
    }
    EXPECT_EQ(std::set<std::uint32_t>(held.begin(), held.end()).size(), held.size());
    for (std::size_t k = 0; k < held.size(); ++k) {
        ASSERT_EQ(pool.at(held[k]), places[k]);
        ASSERT_EQ(pool.at(held[k])->value, k);
    }
    // Every other one back: the next allocations reuse exactly those.
    std::set<std::uint32_t> released;
    for (std::size_t k = 0; k < held.size(); k += 2) {
        pool.release(held[k]);
        released.insert(held[k]);
    }
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    for (std::size_t k = 0; k < released.size(); ++k) {
        const std::uint32_t i = pool.allocate();
        ASSERT_EQ(released.erase(i), 1u);
        new (pool.storage(i)) R{1, {}};
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    for (std::size_t k = 1; k < held.size(); k += 2) {
        ASSERT_EQ(pool.at(held[k])->value, k);
    }
}

}  // namespace

TEST(IndexedPool, IndicesStayDistinctAndStableAcrossGrowthAndReuse) {
    checkIndicesAcrossGrowthAndReuse<Record>();
    checkIndicesAcrossGrowthAndReuse<WideRecord>();
}

// A chunk holds as many records as its heap block has room for: 2,200
// records of 240 bytes take two chunks, where chunks of 1,024 would take
// three.
TEST(IndexedPool, ChunksFillTheirHeapBlocks) {
    static_assert(sizeof(WideRecord) == 240);
    REDAIndexedPool<WideRecord> pool("IndexedPoolTest");
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    ASSERT_TRUE(pool.reserve(2200));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount() - live, 3u);  // two chunks and their table
    for (int k = 0; k < 2200; ++k) {
        const std::uint32_t i = pool.allocate();
        ASSERT_NE(i, REDAIndexedPool<WideRecord>::NONE);
        new (pool.storage(i)) WideRecord{static_cast<std::uint64_t>(k), {}};
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount() - live, 3u);
}

// A planned pool makes nothing until its first record, then one chunk that
// holds every planned record.
TEST(IndexedPool, APlannedPoolAllocatesWithItsFirstRecord) {
    REDAIndexedPool<WideRecord> pool("IndexedPoolTest");
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    pool.plan(100);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    for (int k = 0; k < 100; ++k) {
        const std::uint32_t i = pool.allocate();
        ASSERT_NE(i, REDAIndexedPool<WideRecord>::NONE);
        new (pool.storage(i)) WideRecord{static_cast<std::uint64_t>(k), {}};
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount() - live, 2u);  // one chunk and its table
}

// Reserved records cost no allocation later; an exhausted heap gives NONE
// and the pool works again once the heap does.
TEST(IndexedPool, ReservesAheadAndReportsExhaustion) {
    REDAIndexedPool<Record> pool("IndexedPoolTest");
    ASSERT_TRUE(pool.reserve(2500));
    OVXOsapiHeap_failAfter(1, true);
    int made = 0;
    while (made < 10000 && pool.allocate() != REDAIndexedPool<Record>::NONE) {
        ++made;
    }
    OVXOsapiHeap_failAfter(0);
    EXPECT_GE(made, 2500);
    EXPECT_LT(made, 10000);
    const std::uint32_t i = pool.allocate();
    ASSERT_NE(i, REDAIndexedPool<Record>::NONE);
    new (pool.storage(i)) Record{7, 0};
    EXPECT_EQ(pool.at(i)->value, 7u);
}
