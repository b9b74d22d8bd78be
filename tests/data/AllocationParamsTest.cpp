/*
 * Checks the defaults, copying and null handling of the two small structs that steer how samples
 * are allocated and freed.
 */
#include <gtest/gtest.h>

#include "dds_c/dds_c_allocation.h"
#include "support/LogCapture.h"

TEST(AllocationParams, InitializeGivesTheDefaults) {
    // Fields start at the opposite of their defaults, so one left untouched by initialize would
    // show.
    DDS_TypeAllocationParams_t a = {0, 1, 0};
    DDS_TypeDeallocationParams_t d = {0, 0};
    DDS_TypeAllocationParams_t_initialize(&a);
    DDS_TypeDeallocationParams_t_initialize(&d);
    EXPECT_EQ(1, a.allocate_pointers);
    EXPECT_EQ(0, a.allocate_optional_members);
    EXPECT_EQ(1, a.allocate_memory);
    EXPECT_EQ(1, d.delete_pointers);
    EXPECT_EQ(1, d.delete_optional_members);
    // One octet per field; a wider flag type would change the layout callers compile against.
    EXPECT_EQ(3u, sizeof(DDS_TypeAllocationParams_t));
    EXPECT_EQ(2u, sizeof(DDS_TypeDeallocationParams_t));
}

TEST(AllocationParams, CopyChecksSelfBeforeSrc) {
    LogCapture log;
    EXPECT_EQ(nullptr, DDS_TypeAllocationParams_t_copy(nullptr, nullptr));
    EXPECT_EQ(1u, log.count("Bad parameter: self"));
    EXPECT_FALSE(log.contains("Bad parameter: src"));

    DDS_TypeDeallocationParams_t d = {1, 1};
    EXPECT_EQ(nullptr, DDS_TypeDeallocationParams_t_copy(&d, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: src"));

    const DDS_TypeAllocationParams_t src = {0, 1, 0};
    DDS_TypeAllocationParams_t dst = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    EXPECT_EQ(&dst, DDS_TypeAllocationParams_t_copy(&dst, &src));
    EXPECT_EQ(0, dst.allocate_pointers);
    EXPECT_EQ(1, dst.allocate_optional_members);
    EXPECT_EQ(0, dst.allocate_memory);

    // The null copy above already logged one self message; without clearing, the count below would
    // be 3 instead of 2.
    log.clear();
    DDS_TypeAllocationParams_t_initialize(nullptr);
    DDS_TypeDeallocationParams_t_finalize(nullptr);
    EXPECT_EQ(2u, log.count("Bad parameter: self"));
}
