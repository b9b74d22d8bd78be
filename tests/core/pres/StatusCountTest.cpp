// Status counts add whatever a peer reports without wrapping: a count of
// 2^32 + 1 events is not one event, and none turns a count negative.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/pres/endpoint/PsStatus.h"

namespace {

TEST(StatusCount, AddsAndSaturatesBothCounts) {
    struct Case {
        const char *name;
        DDS_Long before;
        std::uint64_t n;
        DDS_Long after;
    };
    const Case cases[] = {
        {"nothing", 7, 0, 7},
        {"one", 7, 1, 8},
        {"up to the largest", INT32_MAX - 3, 3, INT32_MAX},
        {"one past the largest", INT32_MAX - 3, 4, INT32_MAX},
        {"at the largest", INT32_MAX, 1, INT32_MAX},
        {"2^31", 0, UINT64_C(1) << 31, INT32_MAX},
        {"2^32 + 1", 5, (UINT64_C(1) << 32) + 1, INT32_MAX},
        {"2^62", 5, UINT64_C(1) << 62, INT32_MAX},
        {"2^64 - 1", 5, UINT64_MAX, INT32_MAX},
        {"from a negative a setter stored", -20, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_Long total = c.before;
        DDS_Long change = c.before;
        PRESPsStatus_addCount(c.n, total, change);
        EXPECT_EQ(total, c.after);
        EXPECT_EQ(change, c.after);
    }
}

}  // namespace
