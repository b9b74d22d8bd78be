// The type-object element lists hold plain values: nothing is initialized,
// copies are bitwise, and what an element refers to is never released.
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_typeobject_seq.h"
#include "support/LogCapture.h"

namespace {

TEST(TypeObjectSeq, ModuleElementsKeepTheirNestedLibrary) {
    DDS_TypeObjectLibrary nested = DDS_SEQUENCE_INITIALIZER;
    // The arguments after the sequence are the length and then the maximum, here one element with
    // room for one; the library below asks for 2 elements with room for 5.
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&nested, 1, 1));
    DDS_TypeLibraryElementSeq_get_reference(&nested, 0)->kind = 14;

    DDS_TypeLibraryElementSeq library = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&library, 2, 5));
    EXPECT_EQ(DDS_TypeLibraryElementSeq_get_maximum(&library), 5);
    DDS_TypeLibraryElement *module = DDS_TypeLibraryElementSeq_get_reference(&library, 1);
    module->kind = DDS_TYPE_LIBRARY_ELEMENT_MODULE_KIND;
    // The element holds just the address of nested, so nested has to stay alive until the last
    // read through library or copy.
    module->value.module.library = &nested;

    DDS_TypeLibraryElementSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_TypeLibraryElementSeq_copy(&copy, &library), nullptr);
    EXPECT_EQ(DDS_TypeLibraryElementSeq_get_reference(&copy, 1)->value.module.library, &nested);
    // Both holders of the pointer are finalized before nested is read again. If either released
    // what its elements refer to, the kind 14 checked next would be read from freed memory.
    DDS_TypeLibraryElementSeq_finalize(&library);
    DDS_TypeLibraryElementSeq_finalize(&copy);
    EXPECT_EQ(DDS_TypeLibraryElementSeq_get_reference(&nested, 0)->kind, 14);
    DDS_TypeLibraryElementSeq_finalize(&nested);
}

TEST(TypeObjectSeq, ResizeKeepsElementsBitForBit) {
    DDS_BitSeq bits = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_BitSeq_ensure_length(&bits, 2, 2));
    *DDS_BitSeq_get_reference(&bits, 0) = DDS_Bit{3, "low"};
    *DDS_BitSeq_get_reference(&bits, 1) = DDS_Bit{9, "high"};
    // Growing from 2 to 10 must carry both elements over, and the later shrink to 1 goes below the
    // length, so the length drops to 1 with it and the first element stays.
    ASSERT_TRUE(DDS_BitSeq_set_maximum(&bits, 10));
    EXPECT_EQ(DDS_BitSeq_get(&bits, 1).index, 9u);
    ASSERT_TRUE(DDS_BitSeq_set_maximum(&bits, 1));
    EXPECT_EQ(DDS_BitSeq_get_length(&bits), 1);
    EXPECT_STREQ(DDS_BitSeq_get(&bits, 0).name, "low");
    DDS_BitSeq_finalize(&bits);

    DDS_MemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_MemberSeq_ensure_length(&members, 3, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_MemberSeq_get_reference(&members, i)->member_id = static_cast<DDS_UnsignedLong>(i + 40);
    }
    // Setting the length to 1 and back to 3 stays within the maximum, so the elements past the
    // length are neither cleared nor initialized again: index 2 still holds 2 + 40 = 42.
    ASSERT_TRUE(DDS_MemberSeq_set_length(&members, 1));
    ASSERT_TRUE(DDS_MemberSeq_set_length(&members, 3));
    EXPECT_EQ(DDS_MemberSeq_get_reference(&members, 2)->member_id, 42u);
    DDS_MemberSeq_finalize(&members);
}

TEST(TypeObjectSeq, FailedGrowthLeavesTheSequence) {
    DDS_BoundSeq bounds = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_BoundSeq_ensure_length(&bounds, 1, 1));
    *DDS_BoundSeq_get_reference(&bounds, 0) = 7;
    LogCapture log;
    // Makes the next allocation fail, which is the one set_maximum needs for the larger buffer.
    // The 0 below switches this off again before the checks run.
    OVXOsapiHeap_failAfter(1);
    EXPECT_FALSE(DDS_BoundSeq_set_maximum(&bounds, 100));
    OVXOsapiHeap_failAfter(0);
    // The logged size is in octets: 100 elements of 4 octets each make 400.
    EXPECT_TRUE(log.contains("400"));
    EXPECT_EQ(DDS_BoundSeq_get_maximum(&bounds), 1);
    EXPECT_EQ(DDS_BoundSeq_get(&bounds, 0), 7u);
    DDS_BoundSeq_finalize(&bounds);
}

}  // namespace
