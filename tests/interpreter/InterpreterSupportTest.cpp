// The callbacks generated types give the sample interpreter for sequence,
// optional array and external array members.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cdr/SampleAccessInfo.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_interpreter.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// A member record as the interpreter passes it: optional (held by pointer)
// or required (in place).
DDS_TypeCode_Member memberRecord(DDS_Octet flags) {
    // Only the flags are filled in; the zeroing leaves every other field null or 0 instead of
    // indeterminate.
    DDS_TypeCode_Member m;
    std::memset(&m, 0, sizeof m);
    m.flags = flags;
    return m;
}

// The sequence sits in the sample itself. The leading long gives it a non-zero offset, so a
// callback that ignored the offset it is given would hit the wrong memory and be noticed.
struct WithSequence {
    DDS_Long before;
    DDS_ShortSeq seq;
};

// Same layout idea for the optional form: a null pointer means the member is absent.
struct WithPointer {
    DDS_Long before;
    DDS_ShortSeq *seq;
};

class InterpreterSupportTest : public ::testing::Test {
protected:
    Owned own;
    const DDS_TypeCode_Member optional = memberRecord(DDS_TYPECODE_MEMBER_OPTIONAL);
    const DDS_TypeCode_Member required = memberRecord(DDS_TYPECODE_MEMBER_REQUIRED);
    // The callbacks take the address of the whole sample plus one of these offsets, not the
    // address of the member.
    const DDS_UnsignedLong seqOffset = offsetof(WithSequence, seq);
    const DDS_UnsignedLong ptrOffset = offsetof(WithPointer, seq);

    // Trims to a maximum of 0 to give back a buffer that a callback allocated. The sample structs
    // have no destructors, so a test that fills a required sequence has to call this itself, with
    // the typecode of the real elements.
    void release(DDS_ShortSeq *seq, const DDS_TypeCode *element) {
        DDS_Sequence_create_or_trim_from_tc(seq, 0, element, 0, DDS_BOOLEAN_TRUE, nullptr);
    }
};

TEST_F(InterpreterSupportTest, SequenceRecordCarriesTheCallbacks) {
    EXPECT_NE(DDS_g_sai_seq.getMemberValuePointer, nullptr);
    EXPECT_NE(DDS_g_sai_seq.setMemberElementCount, nullptr);
    EXPECT_EQ(DDS_g_sai_seq.typeSize, sizeof(DDS_ShortSeq));
    EXPECT_NE(DDS_g_sai_opt_array.getMemberValuePointer, nullptr);
    EXPECT_EQ(DDS_g_sai_opt_array.typeSize, 1u);
}

TEST_F(InterpreterSupportTest, AbsentOptionalSequenceIsNotCreatedUnlessAllowed) {
    DDS_TypeCode *tc = own(makeSequence(10, &DDS_g_tc_long));
    WithPointer sample{1, nullptr};
    // An arbitrary start value: still finding 77 afterwards shows that the count is not written
    // when the member is absent.
    DDS_UnsignedLong count = 77;
    OVXXCdrMemberValue v =
        DDS_Sequence_get_member_value_pointer(&sample, &count, ptrOffset, nullptr, nullptr, &optional);
    EXPECT_TRUE(v.no_value);
    EXPECT_EQ(count, 77u);
    // Starts true so that the false expected below must have been written by the callback. Being
    // absent without permission to create is reported as no value, not as a failure.
    DDS_Boolean failure = DDS_BOOLEAN_TRUE;
    v = DDS_Sequence_set_member_element_count(&failure, &sample, 3, ptrOffset, tc, &optional, DDS_BOOLEAN_FALSE,
                                              DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr);
    EXPECT_TRUE(v.no_value);
    EXPECT_FALSE(failure);
    EXPECT_EQ(sample.seq, nullptr);
    // Allowed: an unbounded one is sized exactly, whatever exact says.
    DDS_TypeCode *unbounded = own(makeSequence(0x7FFFFFFF, &DDS_g_tc_long));
    v = DDS_Sequence_set_member_element_count(&failure, &sample, 3, ptrOffset, unbounded, &optional, DDS_BOOLEAN_TRUE,
                                              DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, nullptr);
    ASSERT_NE(sample.seq, nullptr);
    EXPECT_FALSE(failure);
    EXPECT_FALSE(v.no_value);
    EXPECT_EQ(sample.seq->maximum, 3);
    EXPECT_EQ(sample.seq->length, 3);
    EXPECT_EQ(v.pointer, sample.seq->contiguous_buffer);
    // For an optional member this releases the sequence and also resets the pointer in the sample
    // to null.
    DDS_Sequence_finalize(&sample, ptrOffset, &optional);
    EXPECT_EQ(sample.seq, nullptr);
}

TEST_F(InterpreterSupportTest, ZeroFilledSequenceMembersAreMadeToSize) {
    // Each row asks for 3 elements. Exact gives a maximum of 3 although the bound is 20; not exact
    // allocates the whole bound of 10; the unbounded value still gives 3, since its bound is no
    // usable size.
    const struct {
        DDS_UnsignedLong bound;
        DDS_Boolean exact;
        DDS_Long maximum;
    } cases[] = {{20, DDS_BOOLEAN_TRUE, 3}, {10, DDS_BOOLEAN_FALSE, 10}, {0x7FFFFFFF, DDS_BOOLEAN_FALSE, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bound);
        Owned local;
        DDS_TypeCode *tc = local(makeSequence(c.bound, &DDS_g_tc_long));
        WithSequence sample;
        // All-zero bytes are the starting state under test: no initialize call is made on the
        // sequence before the callback gets it.
        std::memset(&sample, 0, sizeof sample);
        DDS_Boolean failure = DDS_BOOLEAN_TRUE;
        OVXXCdrMemberValue v = DDS_Sequence_set_member_element_count(
            &failure, &sample, 3, seqOffset, tc, &required, DDS_BOOLEAN_TRUE, c.exact, DDS_BOOLEAN_TRUE, nullptr);
        EXPECT_FALSE(failure);
        EXPECT_FALSE(v.no_value);
        EXPECT_EQ(sample.seq.maximum, c.maximum);
        EXPECT_EQ(sample.seq.length, 3);
        // The bound from the typecode is recorded in the sequence whichever maximum was allocated.
        EXPECT_EQ(static_cast<DDS_UnsignedLong>(sample.seq.absolute_maximum), c.bound);
        DDS_UnsignedLong count = 0;
        // Reading back through the other callback must give the same buffer and the length just
        // set, as the two work on the same member.
        v = DDS_Sequence_get_member_value_pointer(&sample, &count, seqOffset, nullptr, nullptr, &required);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(v.pointer, sample.seq.contiguous_buffer);
        release(&sample.seq, &DDS_g_tc_long);
    }
}

TEST_F(InterpreterSupportTest, ExactCountZeroReleasesStringElements) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex));
    DDS_TypeCode *tc = own(makeSequence(100, str));
    WithSequence sample;
    std::memset(&sample, 0, sizeof sample);
    // Taken after the typecodes are made, so that their blocks are part of the baseline and only
    // those of the sequence can make a difference.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    DDS_Boolean failure = DDS_BOOLEAN_TRUE;
    DDS_Sequence_set_member_element_count(&failure, &sample, 4, seqOffset, tc, &required, DDS_BOOLEAN_TRUE,
                                          DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr);
    // Fatal on mismatch, because the loop below reads four elements from the buffer.
    ASSERT_EQ(sample.seq.maximum, 4);
    // The member is declared as a sequence of shorts, but the callback lays out elements by the
    // typecode, so here the buffer holds char pointers.
    char **strings = reinterpret_cast<char **>(sample.seq.contiguous_buffer);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(strings[i], nullptr);
        EXPECT_STREQ(strings[i], "");
    }
    // The same sample again, now with count 0 and exact: the maximum drops from 4 to 0, which must
    // free the four strings as well as the buffer that held them.
    DDS_Sequence_set_member_element_count(&failure, &sample, 0, seqOffset, tc, &required, DDS_BOOLEAN_TRUE,
                                          DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr);
    EXPECT_FALSE(failure);
    EXPECT_EQ(sample.seq.maximum, 0);
    EXPECT_EQ(sample.seq.length, 0);
    EXPECT_EQ(sample.seq.contiguous_buffer, nullptr);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

TEST_F(InterpreterSupportTest, InitializeElements) {
    DDS_Long values[3] = {1, 2, 3};
    // With the flag false, existing primitive values are kept, so the last one stays 3; the same
    // call with true clears it to 0.
    EXPECT_TRUE(DDS_initialize_array_elements_from_tc(values, nullptr, &DDS_g_tc_long, 3, DDS_BOOLEAN_FALSE, nullptr));
    EXPECT_EQ(values[2], 3);
    EXPECT_TRUE(DDS_initialize_array_elements_from_tc(values, nullptr, &DDS_g_tc_long, 3, DDS_BOOLEAN_TRUE, nullptr));
    EXPECT_EQ(values[2], 0);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 5, &ex));
    // Null beforehand, so any pointer found afterwards was allocated by the call. The caller owns
    // these strings and frees each one.
    char *strings[2] = {nullptr, nullptr};
    ASSERT_TRUE(DDS_initialize_array_elements_from_tc(strings, nullptr, str, 2, DDS_BOOLEAN_TRUE, nullptr));
    for (char *s : strings) {
        ASSERT_NE(s, nullptr);
        std::strcpy(s, "12345");  // room for bound + 1 bytes
        DDS_String_free(s);
    }
}

TEST_F(InterpreterSupportTest, LentElementPointersAreHandedOnAsSuch) {
    DDS_Long a = 1;
    DDS_Long b = 2;
    // The elements are separate variables, so the sequence can only refer to them through this
    // array of pointers.
    DDS_Long *pointers[2] = {&a, &b};
    WithSequence sample;
    std::memset(&sample, 0, sizeof sample);
    ASSERT_TRUE(DDS_LongSeq_initialize(reinterpret_cast<DDS_LongSeq *>(&sample.seq)));
    ASSERT_TRUE(DDS_LongSeq_loan_discontiguous(reinterpret_cast<DDS_LongSeq *>(&sample.seq), pointers, 2, 2));
    DDS_UnsignedLong count = 0;
    // No member record is passed here, and the sequence is still taken as held in place.
    OVXXCdrMemberValue v = DDS_Sequence_get_member_value_pointer(&sample, &count, seqOffset, nullptr, nullptr, nullptr);
    // Tells the interpreter that the pointer leads to an array of element pointers; treating it as
    // contiguous longs would read addresses as values.
    EXPECT_TRUE(v.pointer_array);
    EXPECT_EQ(v.pointer, static_cast<void *>(pointers));
    EXPECT_EQ(count, 2u);
    // The loaned memory belongs to this test, so it is detached from the sequence, not freed by
    // it.
    DDS_LongSeq_unloan(reinterpret_cast<DDS_LongSeq *>(&sample.seq));
}

TEST_F(InterpreterSupportTest, OptionalAndExternalArraysAreMadeWhenAllowed) {
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 3, &ex));
    DDS_TypeCode *strings = own(makeArray({2, 2}, str));
    struct {
        DDS_Long x;
        char **names;
    } sample{0, nullptr};
    const DDS_UnsignedLong offset = offsetof(decltype(sample), names);
    // The flag near the end decides whether a missing array may be made; with false the null
    // member is just reported as having no value.
    OVXXCdrMemberValue v = DDS_get_optional_array_member_value_pointer(&sample, nullptr, offset, nullptr, strings,
                                                                       nullptr, DDS_BOOLEAN_FALSE, nullptr);
    EXPECT_TRUE(v.no_value);
    v = DDS_get_optional_array_member_value_pointer(&sample, nullptr, offset, nullptr, strings, nullptr,
                                                    DDS_BOOLEAN_TRUE, nullptr);
    ASSERT_FALSE(v.no_value);
    ASSERT_EQ(v.pointer, static_cast<void *>(sample.names));
    // The 2 by 2 array is one flat block of four string pointers.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(sample.names[i], nullptr);  // each bounded string made
        DDS_String_free(sample.names[i]);
    }
    // Goes after the strings, whose addresses are held only in this block.
    OVXOsapiHeap_freeStructure(sample.names);

    struct {
        DDS_Double *values;
    } external{nullptr};
    DDS_TypeCode *doubles = own(makeArray({3}, &DDS_g_tc_double));
    v = DDS_InterpreterSupport_get_external_array_value_pointer(&external, nullptr, 0, nullptr, doubles, nullptr,
                                                                DDS_BOOLEAN_TRUE);
    ASSERT_FALSE(v.no_value);
    // The new block comes with its elements set to zero.
    EXPECT_EQ(external.values[2], 0.0);
    OVXOsapiHeap_freeStructure(external.values);
    // Above the size limit (computed in 64 bits): absent, not a short block.
    external.values = nullptr;
    // 0x10000 times 0x10000 is 2^32 elements, or 2^35 bytes of doubles. In 32 bits that product
    // would wrap to 0 and pass for a tiny array.
    DDS_TypeCode *huge = own(makeArray({0x10000, 0x10000}, &DDS_g_tc_double));
    v = DDS_InterpreterSupport_get_external_array_value_pointer(&external, nullptr, 0, nullptr, huge, nullptr,
                                                                DDS_BOOLEAN_TRUE);
    EXPECT_TRUE(v.no_value);
    EXPECT_EQ(external.values, nullptr);
}

}  // namespace
