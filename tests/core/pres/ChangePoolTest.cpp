// The change pool's large payload blocks: kept for payloads of about their
// size, within the pool's bounds, and freed with the pool.
#include <gtest/gtest.h>

#include <cstdint>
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
// heap, and a payload larger than the whole bound is never kept.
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
    EXPECT_LE(again.size(), 64u);  // 4 MiB at most
    EXPECT_EQ(asked, 1u);          // the first one past them asked the heap
    for (PRESPsChange *c : again) {
        EXPECT_TRUE(c->payloadOnHeap);
        EXPECT_GE(OVXOsapiHeap_getBlockSize(c->payload), kLarge);
    }
    p.put(again);

    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    p.put(p.get(1, std::uint32_t{5} << 20));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

}  // namespace
