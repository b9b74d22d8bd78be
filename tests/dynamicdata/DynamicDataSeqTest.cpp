// DDS_DynamicDataSeq: every slot holds an object of its own, copies carry
// type and values, and resizing keeps what the sequence held.
#include <gtest/gtest.h>

#include <vector>

#include "dynamicdata/DynamicDataFixture.h"
#include "support/AllocationFailure.h"

using namespace ddtest;

namespace {

// Exercises a sequence of dynamic-data objects through its C functions: sizing, element access,
// growth, copy and finalize. A slot starts as an object without a type and takes the type and
// values of whatever is copied into it. Comparing the _impl pointers tells shared objects from
// separate ones, while DDS_DynamicData_equal compares contents. Each sequence is finalized at the
// end of its test, which covers the objects in its slots.
TEST(DynamicDataSeq, SlotsAreObjectsThatCopiesAndResizesFill) {
    Types types;
    Data filled(types.sample);
    fillSample(filled);

    DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DynamicDataSeq_ensure_length(&seq, 3, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_DynamicData *slot = DDS_DynamicDataSeq_get_reference(&seq, i);
        ASSERT_NE(slot->_impl, nullptr);
        // An untyped slot is still a usable copy target: the copy into slot 1 below brings the
        // type along.
        EXPECT_EQ(DDS_DynamicData_get_type(slot), nullptr);
    }
    ASSERT_EQ(DDS_DynamicData_copy(DDS_DynamicDataSeq_get_reference(&seq, 1), filled), DDS_RETCODE_OK);

    // Growing keeps the elements, in objects of the new buffer.
    ASSERT_TRUE(DDS_DynamicDataSeq_set_maximum(&seq, 5));
    EXPECT_EQ(DDS_DynamicDataSeq_get_length(&seq), 3);
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&seq, 1), filled));
    // Getting by value copies the handle and not the object, so element and slot 1 share one
    // _impl. That is why element is not finalized by itself.
    DDS_DynamicData element = DDS_DynamicDataSeq_get(&seq, 1);
    EXPECT_EQ(element._impl, DDS_DynamicDataSeq_get_reference(&seq, 1)->_impl);

    // A copy holds objects of its own with the same contents.
    DDS_DynamicDataSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DynamicDataSeq_copy(&copy, &seq));
    ASSERT_EQ(DDS_DynamicDataSeq_get_length(&copy), 3);
    EXPECT_NE(DDS_DynamicDataSeq_get_reference(&copy, 1)->_impl, DDS_DynamicDataSeq_get_reference(&seq, 1)->_impl);
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&copy, 1), filled));
    // Slot 2 was never filled, and its lack of a type is carried over just like contents.
    EXPECT_EQ(DDS_DynamicData_get_type(DDS_DynamicDataSeq_get_reference(&copy, 2)), nullptr);

    // A sample in CDR form is copied as its bytes.
    DDS_UnsignedLong length = 0;
    // With a null buffer the call only reports the length, which sizes the vector for the second
    // call.
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(filled, nullptr, &length), DDS_RETCODE_OK);
    std::vector<char> bytes(length);
    ASSERT_EQ(DDS_DynamicData_to_cdr_buffer(filled, bytes.data(), &length), DDS_RETCODE_OK);
    // The copy gives slot 0 its type before the raw bytes are set on it.
    ASSERT_EQ(DDS_DynamicData_copy(DDS_DynamicDataSeq_get_reference(&seq, 0), filled), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_cdr_buffer(DDS_DynamicDataSeq_get_reference(&seq, 0), bytes.data(), length),
              DDS_RETCODE_OK);
    // The target already holds three elements from the first copy, so this also checks that old
    // contents are replaced.
    ASSERT_TRUE(DDS_DynamicDataSeq_copy(&copy, &seq));
    DDS_UnsignedLong held = 0;
    const char *buffer = DDS_DynamicData_get_cdr_buffer(DDS_DynamicDataSeq_get_reference(&copy, 0), &held);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer, bytes.data());
    EXPECT_EQ(std::vector<char>(buffer, buffer + held), bytes);

    DDS_DynamicDataSeq_finalize(&copy);
    DDS_DynamicDataSeq_finalize(&seq);
}

// Repeats one growth while allocations are made to fail. The setup step is empty, so each attempt
// works on the sequence just as the previous one left it, and damage from one failure would carry
// into the next.
TEST(DynamicDataSeq, AFailedGrowthLeavesTheSequenceAsItWas) {
    Types types;
    Data filled(types.sample);
    fillSample(filled);
    DDS_DynamicDataSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DynamicDataSeq_ensure_length(&seq, 2, 2));
    ASSERT_EQ(DDS_DynamicData_copy(DDS_DynamicDataSeq_get_reference(&seq, 0), filled), DDS_RETCODE_OK);
    // Turns the Boolean result into a return code, with 0 for success.
    allocationSweep([] {}, [&] { return DDS_DynamicDataSeq_set_maximum(&seq, 4) ? 0 : 1; },
                    [&](int rc, long, bool) {
                        if (rc != 0) {
                            EXPECT_EQ(DDS_DynamicDataSeq_get_maximum(&seq), 2);
                            EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&seq, 0), filled));
                        }
                    });
    // A maximum of 4 shows that the sweep ended in a growth that succeeded, so the checks were not
    // met by failures alone.
    EXPECT_EQ(DDS_DynamicDataSeq_get_maximum(&seq), 4);
    EXPECT_TRUE(DDS_DynamicData_equal(DDS_DynamicDataSeq_get_reference(&seq, 0), filled));
    DDS_DynamicDataSeq_finalize(&seq);
}

}  // namespace
