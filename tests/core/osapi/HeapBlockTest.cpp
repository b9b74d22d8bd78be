#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include <unistd.h>

#include "core/osapi/Heap.h"
#include "core/osapi/HeapCapacity.h"
#include "dds_c/dds_c_string.h"
#include "support/LogCapture.h"

namespace {

void *allocate(std::size_t size, int alignment) {
    void *p = nullptr;
    return OVXOsapiHeap_reallocateMemoryInternal(&p, size, alignment, 0, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T")
               ? p
               : nullptr;
}

void release(void *p) { OVXOsapiHeap_freeMemoryInternal(p, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, -1); }

}  // namespace

// A second free of one pointer must neither touch the block nor put it on a
// free list twice, which would hand the same block to two owners.
TEST(HeapBlock, SecondFreeIsLoggedAndIgnored) {
    LogCapture log;
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    char *s = DDS_String_dup("twice");
    ASSERT_NE(s, nullptr);
    DDS_String_free(s);
    DDS_String_free(s);
    EXPECT_EQ(log.count("freed already"), 1u) << log.all();
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    char *a = DDS_String_dup("first");
    char *b = DDS_String_dup("other");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "first");
    EXPECT_STREQ(b, "other");
    DDS_String_free(a);
    DDS_String_free(b);
}

TEST(HeapBlock, ResizeOfAFreedBlockIsRefused) {
    LogCapture log;
    void *p = allocate(8, -1);
    ASSERT_NE(p, nullptr);
    release(p);
    void *slot = p;
    EXPECT_FALSE(OVXOsapiHeap_reallocateMemoryInternal(&slot, 64, -1, 1, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
    EXPECT_EQ(slot, p);
    EXPECT_TRUE(log.contains("freed already"));
}

TEST(HeapBlock, HonoursEveryPowerOfTwoAlignment) {
    for (int alignment = 1; alignment <= 64; alignment *= 2) {
        for (std::size_t size : {0u, 1u, 24u, 100u, 5000u}) {
            void *p = allocate(size, alignment);
            ASSERT_NE(p, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(alignment), 0u)
                << alignment << " " << size;
            // Growing keeps the alignment and the contents.
            if (size > 0) {
                static_cast<unsigned char *>(p)[0] = 0x5a;
                ASSERT_TRUE(OVXOsapiHeap_reallocateMemoryInternal(&p, size * 3, alignment, 1, 0, "t",
                                                                  OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % static_cast<std::uintptr_t>(alignment), 0u);
                EXPECT_EQ(static_cast<unsigned char *>(p)[0], 0x5a);
            }
            release(p);
        }
    }
}

TEST(HeapBlock, RefusesAnAlignmentThatIsNotAPowerOfTwo) {
    LogCapture log;
    for (int alignment : {0, 3, 48, 8192}) {
        EXPECT_EQ(allocate(16, alignment), nullptr) << alignment;
    }
    EXPECT_EQ(log.count("is not a power of two"), 4u) << log.all();
}

TEST(HeapBlock, RepeatModeFailsEveryAllocationFromTheNth) {
    OVXOsapiHeap_failAfter(2, true);
    void *first = allocate(8, -1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(allocate(8, -1), nullptr);
    EXPECT_EQ(allocate(8, -1), nullptr);
    EXPECT_EQ(OVXOsapiHeap_getInjectedFailureCount(), 2u);
    OVXOsapiHeap_failAfter(0);
    void *after = allocate(8, -1);
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getInjectedFailureCount(), 0u);
    release(first);
    release(after);
}

TEST(HeapBlock, FreedBlocksAreReusedWithoutOverlap) {
    std::set<void *> live;
    void *blocks[64];
    for (auto &b : blocks) {
        b = allocate(40, -1);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(live.insert(b).second);
    }
    for (int i = 0; i < 64; i += 2) {
        release(blocks[i]);
        live.erase(blocks[i]);
    }
    for (int i = 0; i < 64; i += 2) {
        blocks[i] = allocate(33, -1);
        EXPECT_TRUE(live.insert(blocks[i]).second);
    }
    for (void *b : blocks) {
        release(b);
    }
}

namespace {

// Resident pages of the process, from /proc/self/statm.
long residentPages() {
    long size = 0;
    long resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
        resident = -1;
    }
    if (statm != nullptr) {
        std::fclose(statm);
    }
    return resident;
}

}  // namespace

// A large block keeps its place for reuse but not its memory.
TEST(HeapBlock, FreedLargeBlockGivesItsPagesBack) {
    constexpr std::size_t kSize = std::size_t{64} << 20;
    const long pageSize = sysconf(_SC_PAGESIZE);
    auto *block = static_cast<unsigned char *>(allocate(kSize, -1));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, kSize);
    const long touched = residentPages();
    release(block);
    const long after = residentPages();
    ASSERT_GT(touched, 0);
    EXPECT_GT(touched - after, static_cast<long>(kSize / 2 / pageSize));
    // Reused, it reads as fresh memory and is fully usable.
    auto *again = static_cast<unsigned char *>(allocate(kSize, -1));
    ASSERT_EQ(again, block);
    EXPECT_EQ(again[kSize / 2], 0);
    std::memset(again, 1, kSize);
    release(again);
}

// A block holds all of its class: resized to the capacity the heap reports
// for its size, it stays where it is, and every byte of it is usable.
// Above 128 bytes the classes go by quarters of a power of two, so that a
// block leaves at most a fifth of itself idle. A block the C allocator
// rounds to whole pages holds the rest of its last page as well.
TEST(HeapBlock, ABlockHoldsTheCapacityReportedForItsSize) {
    constexpr std::size_t paged = std::size_t{128} * 1024 + OVX_OSAPI_HEAP_PAGE_REST;
    struct Case {
        std::size_t size;
        std::size_t capacity;
    };
    for (const Case c : {Case{1, 16}, Case{17, 32}, Case{65, 128}, Case{129, 160}, Case{256, 256}, Case{257, 320},
                         Case{4328, 5120}, Case{5408, 6144}, Case{65537, 80 * 1024}, Case{paged, paged},
                         Case{paged + 1, 160 * 1024 + OVX_OSAPI_HEAP_PAGE_REST}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(OVXOsapiHeap_capacityFor(c.size), c.capacity);
        void *p = allocate(c.size, -1);
        ASSERT_NE(p, nullptr);
        void *slot = p;
        ASSERT_TRUE(
            OVXOsapiHeap_reallocateMemoryInternal(&slot, c.capacity, -1, 1, 0, "t", OVX_OSAPI_HEAP_KIND_ARRAY, "T"));
        EXPECT_EQ(slot, p);
        std::memset(slot, 0x5a, c.capacity);
        release(slot);
    }
    EXPECT_EQ(OVXOsapiHeap_capacityFor(static_cast<std::size_t>(-1)), 0u);
}

// A freed large block, its pages given back, serves a block of the class
// below before the system is asked, and goes back to its own class when
// freed again.
TEST(HeapBlock, FreedLargeBlockServesTheClassBelow) {
    constexpr std::size_t kLarge = std::size_t{12} << 20;
    constexpr std::size_t kBelow = std::size_t{10} << 20;  // the class below 12 MiB's
    void *large = allocate(kLarge, -1);
    ASSERT_NE(large, nullptr);
    release(large);
    auto *below = static_cast<unsigned char *>(allocate(kBelow, -1));
    ASSERT_EQ(below, large);
    std::memset(below, 1, kBelow);
    release(below);
    void *again = allocate(kLarge, -1);
    EXPECT_EQ(again, large);
    release(again);
}
