#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/ShortBytes.h"

namespace {

std::vector<unsigned char> bytesOf(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    return v;
}

}  // namespace

// Short strings stay in the record, longer ones take a heap block that a
// shorter replacement or the end gives back; what is read is what was kept.
TEST(ShortBytes, KeepsShortInlineAndLongOnTheHeap) {
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    {
        REDAShortBytes b;
        EXPECT_TRUE(b.empty());
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, REDAShortBytes::kInlineCapacity,
                              REDAShortBytes::kInlineCapacity + 1, std::size_t{300}, std::size_t{5}}) {
            const std::vector<unsigned char> v = bytesOf(n);
            ASSERT_TRUE(b.assign(v.data(), v.size())) << n;
            EXPECT_EQ(b.size(), n);
            EXPECT_EQ(b.empty(), n == 0);
            EXPECT_EQ(std::vector<unsigned char>(b.data(), b.data() + b.size()), v) << n;
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount() - live, n > REDAShortBytes::kInlineCapacity ? 1u : 0u) << n;
        }
        const std::vector<unsigned char> big = bytesOf(64);
        ASSERT_TRUE(b.assign(big.data(), big.size()));
    }
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
}

// Without heap a long string is refused and the bytes are left empty.
TEST(ShortBytes, ExhaustedHeapLeavesItEmpty) {
    REDAShortBytes b;
    const std::vector<unsigned char> small = bytesOf(8);
    const std::vector<unsigned char> big = bytesOf(100);
    ASSERT_TRUE(b.assign(small.data(), small.size()));
    OVXOsapiHeap_failAfter(1);
    EXPECT_FALSE(b.assign(big.data(), big.size()));
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(b.assign(small.data(), small.size()));
}
