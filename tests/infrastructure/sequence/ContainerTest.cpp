// Layout, the initialization rule, access and element parameters.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "infrastructure/sequence/SequenceSupport.h"
#include "support/LogCapture.h"

// The record's field order is the same for every element type.
static_assert(offsetof(DDS_LongSeq, contiguous_buffer) == 0);
// Four pointers come first, then 4-byte fields. With 8-byte pointers, maximum sits at 32, length
// at 36, init_marker at 40 and owned at 44.
static_assert(offsetof(DDS_LongSeq, discontiguous_buffer) == sizeof(void *));
static_assert(offsetof(DDS_LongSeq, read_token1) == 2 * sizeof(void *));
static_assert(offsetof(DDS_LongSeq, read_token2) == 3 * sizeof(void *));
static_assert(offsetof(DDS_LongSeq, maximum) == 4 * sizeof(void *));
static_assert(offsetof(DDS_LongSeq, length) == offsetof(DDS_LongSeq, maximum) + 4);
static_assert(offsetof(DDS_LongSeq, init_marker) == offsetof(DDS_LongSeq, length) + 4);
static_assert(offsetof(DDS_LongSeq, owned) == offsetof(DDS_LongSeq, init_marker) + 4);
// The ownership flag takes one byte and the allocation parameters start right behind it. Together
// they must fit the 4 bytes before absolute_maximum, which leaves three bytes for the parameters.
// Adding a fourth flag there would shift the fields that follow and trip these asserts.
static_assert(offsetof(DDS_LongSeq, element_allocation_params) == offsetof(DDS_LongSeq, owned) + 1);
static_assert(offsetof(DDS_LongSeq, absolute_maximum) == offsetof(DDS_LongSeq, owned) + 4);
static_assert(offsetof(DDS_LongSeq, element_deallocation_params) == offsetof(DDS_LongSeq, absolute_maximum) + 4);
// Elements are reached through pointers, so the size of the record does not depend on the size of
// the element.
static_assert(sizeof(DDS_StringSeq) == sizeof(DDS_LongDoubleSeq));

TEST(SequenceContainer, ZeroFilledRecordIsAnEmptyOwnedSequence) {
    // The getters run before the raw fields are read on purpose: the first operation on a record
    // without the marker is what fills in the defaults checked below.
    DDS_LongSeq seq = zeroFilled<DDS_LongSeq>();
    EXPECT_EQ(0, DDS_LongSeq_get_maximum(&seq));
    EXPECT_EQ(0, DDS_LongSeq_get_length(&seq));
    EXPECT_TRUE(DDS_LongSeq_has_ownership(&seq));
    EXPECT_EQ(0x7344u, seq.init_marker);
    // An untouched record gets the largest signed value as its ceiling, not 0, which would forbid
    // any growth.
    EXPECT_EQ(2147483647, seq.absolute_maximum);
    EXPECT_EQ(1, seq.element_allocation_params.allocate_pointers);
    // The defaults are not symmetric: optional members are not allocated, but they are deleted on
    // release.
    EXPECT_EQ(0, seq.element_allocation_params.allocate_optional_members);
    EXPECT_EQ(1, seq.element_allocation_params.allocate_memory);
    EXPECT_EQ(1, seq.element_deallocation_params.delete_pointers);
    EXPECT_EQ(1, seq.element_deallocation_params.delete_optional_members);
    // and it grows like any other
    EXPECT_TRUE(DDS_LongSeq_set_length(&seq, 2));
    EXPECT_TRUE(DDS_LongSeq_finalize(&seq));
    // The shared empty sequence already carries the marker before an operation in this test
    // touches it.
    EXPECT_EQ(0x7344u, DDS_STRING_SEQUENCE_EMPTY.init_marker);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&DDS_STRING_SEQUENCE_EMPTY));
}

// The accepted range is 0 to length - 1. For three elements, 3 is the first index refused, and an
// empty sequence refuses 0 as well.
TEST(SequenceContainer, OutOfRangeIndexesAreRefused) {
    LogCapture log;
    DDS_LongSeq filled = longSeq({7, 8, 9});
    DDS_LongSeq empty = DDS_SEQUENCE_INITIALIZER;
    struct Case {
        DDS_LongSeq *seq;
        DDS_Long index;
    } cases[] = {{&filled, 3}, {&filled, -1}, {&filled, 1000}, {&empty, 0}, {&empty, -5}};
    for (const Case &c : cases) {
        log.clear();
        EXPECT_EQ(nullptr, DDS_LongSeq_get_reference(c.seq, c.index)) << c.index;
        // get yields a zeroed element, never slot 0 of a possibly absent buffer
        EXPECT_EQ(0, DDS_LongSeq_get(c.seq, c.index)) << c.index;
        // One entry from get_reference and one from get. Clearing the log at the top of the loop
        // keeps this count per row.
        EXPECT_EQ(2u, log.count("index out of bounds")) << c.index;
    }
    DDS_StringSeq strings = DDS_SEQUENCE_INITIALIZER;
    // For strings the zeroed element is a null pointer, so a caller cannot tell a bad index from a
    // NULL element by the result alone.
    EXPECT_EQ(nullptr, DDS_StringSeq_get(&strings, 0));
    EXPECT_EQ(9, DDS_LongSeq_get(&filled, 2));
    EXPECT_EQ(8, *DDS_LongSeq_get_reference(&filled, 1));
    DDS_LongSeq_finalize(&filled);
}

// The ceiling bounds the capacity, and the capacity in turn bounds the ceiling from below: with a
// maximum of 4, a ceiling of 3 is refused and 4 is accepted. The refused call leaves the previous
// ceiling in place.
TEST(SequenceContainer, AbsoluteMaximumIsACeilingComparedUnsigned) {
    LogCapture log;
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_LongSeq_set_maximum(&seq, 4));
    EXPECT_FALSE(DDS_LongSeq_set_absolute_maximum(&seq, 3));
    EXPECT_TRUE(log.contains("new absolute max cannot be smaller than max"));
    EXPECT_EQ(2147483647, seq.absolute_maximum);
    EXPECT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, 4));
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, 5));
    // A length of 5 needs more room than the ceiling of 4 allows, so it is refused too. The logged
    // pair gives the ceiling first and the requested length second.
    EXPECT_FALSE(DDS_LongSeq_set_length(&seq, 5));
    EXPECT_TRUE(log.contains("new max cannot be larger than absolute maximum"));
    EXPECT_TRUE(log.contains("Insufficient space: 4, 5"));
    EXPECT_EQ(4, DDS_LongSeq_get_maximum(&seq));
    // -1 is the largest unsigned value: no limit
    EXPECT_TRUE(DDS_LongSeq_set_absolute_maximum(&seq, DDS_LENGTH_UNLIMITED));
    // The same length that was refused under the ceiling of 4 now goes through.
    EXPECT_TRUE(DDS_LongSeq_set_length(&seq, 5));
    DDS_LongSeq_finalize(&seq);

    // a record just reset takes any value, even below the garbage it held
    DDS_LongSeq garbage = zeroFilled<DDS_LongSeq>();
    // Without the marker this 100 is not a real capacity. Were it honoured, the ceiling of 1 below
    // would be refused as smaller than the maximum.
    garbage.maximum = 100;
    EXPECT_TRUE(DDS_LongSeq_set_absolute_maximum(&garbage, 1));
    EXPECT_EQ(0, garbage.maximum);
}

// How elements are allocated is fixed once a buffer exists, since its elements were made under the
// old settings. Deallocation parameters are not bound by this and can be changed at a maximum of
// 1.
TEST(SequenceContainer, ElementParametersOnlyChangeWithoutABuffer) {
    LogCapture log;
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    // The order is pointers, optional members, memory. Memory stays on because set_maximum refuses
    // to allocate without it.
    const DDS_TypeAllocationParams_t alloc = {0, 1, 1};
    const DDS_TypeDeallocationParams_t dealloc = {0, 0};
    EXPECT_TRUE(DDS_LongSeq_set_element_allocation_params(&seq, &alloc));
    EXPECT_TRUE(DDS_LongSeq_set_element_pointers_allocation(&seq, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_LongSeq_get_element_pointers_allocation(&seq));
    // Deletion of pointers started out as 1 and has followed the allocation policy down to 0, so
    // allocation and release agree.
    EXPECT_EQ(0, seq.element_deallocation_params.delete_pointers);

    ASSERT_TRUE(DDS_LongSeq_set_maximum(&seq, 1));
    EXPECT_FALSE(DDS_LongSeq_set_element_allocation_params(&seq, &alloc));
    EXPECT_TRUE(
        log.contains("Member allocation parameters can be configured only when the maximum size of the sequence is 0"));
    EXPECT_FALSE(DDS_LongSeq_set_element_pointers_allocation(&seq, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(
        log.contains("Pointers allocation policy can be configured only when the maximum size of the sequence is 0"));
    EXPECT_TRUE(DDS_LongSeq_set_element_deallocation_params(&seq, &dealloc));

    // Left unset on purpose: the getters must fill both. The values read back are those accepted
    // before the buffer existed, plus the later deallocation change, so the refused calls left no
    // trace.
    DDS_TypeAllocationParams_t a_out;
    DDS_TypeDeallocationParams_t d_out;
    DDS_LongSeq_get_element_allocation_params(&seq, &a_out);
    DDS_LongSeq_get_element_deallocation_params(&seq, &d_out);
    EXPECT_EQ(0, a_out.allocate_pointers);
    EXPECT_EQ(1, a_out.allocate_optional_members);
    EXPECT_EQ(0, d_out.delete_optional_members);

    log.clear();
    EXPECT_FALSE(DDS_LongSeq_set_element_deallocation_params(&seq, nullptr));
    DDS_LongSeq_get_element_allocation_params(&seq, nullptr);
    // The setter and the getter each report the null argument once. The getter has no result to
    // return, so the log is its only sign of failure.
    EXPECT_EQ(2u, log.count("Bad parameter: params"));
    DDS_LongSeq_finalize(&seq);
}

// The two tokens are opaque pointers kept in the record. They survive a loan followed by an
// unloan, so a lender can still find what it stored after the buffer has gone.
TEST(SequenceContainer, ReadTokensAreKeptForTheLender) {
    LogCapture log;
    DDS_LongSeq seq = zeroFilled<DDS_LongSeq>();
    int reader = 0;
    int samples = 0;
    DDS_LongSeq_set_read_tokenI(&seq, &reader, &samples);
    // The address of the log is a stand-alone marker value that is neither token, so an unwanted
    // write to t1 would show.
    void *t1 = &log;
    void *t2 = &log;
    // Both outputs are required. With one of them null, the other is not written either.
    DDS_LongSeq_get_read_tokenI(&seq, &t1, nullptr);
    EXPECT_TRUE(log.contains("Failed to get token (NULL)"));
    EXPECT_EQ(static_cast<void *>(&log), t1);

    DDS_Long lent[2] = {1, 2};
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, lent, 2, 2));
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq));
    DDS_LongSeq_get_read_tokenI(&seq, &t1, &t2);
    EXPECT_EQ(static_cast<void *>(&reader), t1);
    EXPECT_EQ(static_cast<void *>(&samples), t2);
}

TEST(SequenceContainer, FinalizeReleasesOnlyWhatTheSequenceOwns) {
    LogCapture log;
    DDS_LongSeq seq = longSeq({1, 2});
    EXPECT_TRUE(DDS_LongSeq_finalize(&seq));
    // Finalizing twice succeeds, because the first call leaves a valid empty sequence with no
    // buffer and a maximum of 0.
    EXPECT_TRUE(DDS_LongSeq_finalize(&seq));
    EXPECT_EQ(nullptr, seq.contiguous_buffer);
    EXPECT_EQ(0, seq.maximum);

    DDS_Long lent[1] = {5};
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&seq, lent, 1, 1));
    // A lent buffer belongs to the lender, so finalize refuses and keeps the loan intact. The
    // unloan has to come first.
    EXPECT_FALSE(DDS_LongSeq_finalize(&seq));
    EXPECT_TRUE(log.contains("buffer must not be loaned"));
    EXPECT_EQ(lent, seq.contiguous_buffer);
    ASSERT_TRUE(DDS_LongSeq_unloan(&seq));

    // Accepted because the unloan brought the maximum back to 0. With memory allocation off, both
    // set_maximum and finalize are refused, which accounts for the count of 2 below.
    const DDS_TypeAllocationParams_t noMemory = {1, 0, 0};
    ASSERT_TRUE(DDS_LongSeq_set_element_allocation_params(&seq, &noMemory));
    EXPECT_FALSE(DDS_LongSeq_set_maximum(&seq, 3));
    EXPECT_FALSE(DDS_LongSeq_finalize(&seq));
    EXPECT_EQ(2u, log.count("allocate_memory must be true"));
}

TEST(SequenceContainer, NullSelfIsReportedNeverDereferenced) {
    LogCapture log;
    DDS_Long array[1] = {0};
    void *token = nullptr;
    DDS_TypeAllocationParams_t params = DDS_TYPE_ALLOCATION_PARAMS_DEFAULT;
    const DDS_LongSeq empty = DDS_SEQUENCE_INITIALIZER;
    // Each entry turns the failure value of its operation into true: false, 0 or a null pointer,
    // depending on the return type. New operations that take a sequence can be added as one more
    // lambda.
    const std::function<bool()> calls[] = {
        [] { return !DDS_LongSeq_initialize(nullptr); },
        [] { return !DDS_LongSeq_finalize(nullptr); },
        [] { return DDS_LongSeq_get_maximum(nullptr) == 0; },
        [] { return DDS_LongSeq_get_length(nullptr) == 0; },
        [] { return DDS_LongSeq_get(nullptr, 0) == 0; },
        [] { return DDS_LongSeq_get_reference(nullptr, 0) == nullptr; },
        [] { return !DDS_LongSeq_has_ownership(nullptr); },
        [] { return DDS_LongSeq_get_contiguous_buffer(nullptr) == nullptr; },
        [] { return DDS_LongSeq_get_discontiguous_bufferI(nullptr) == nullptr; },
        [] { return !DDS_LongSeq_set_absolute_maximum(nullptr, 3); },
        [&] { return !DDS_LongSeq_set_element_allocation_params(nullptr, &params); },
        [] { return !DDS_LongSeq_set_element_pointers_allocation(nullptr, 1); },
        [&] {
            // Returns nothing, so the lambda yields true and the log check in the loop does the
            // real work.
            DDS_LongSeq_get_read_tokenI(nullptr, &token, &token);
            return true;
        },
        [] { return !DDS_LongSeq_set_maximum(nullptr, 3); },
        [] { return !DDS_LongSeq_set_length(nullptr, 3); },
        [] { return !DDS_LongSeq_ensure_length(nullptr, 3, 3); },
        [&] { return DDS_LongSeq_copy(nullptr, &empty) == nullptr; },
        [&] { return !DDS_LongSeq_copy_no_alloc(nullptr, &empty); },
        [&] { return !DDS_LongSeq_from_array(nullptr, array, 1); },
        [&] { return !DDS_LongSeq_to_array(nullptr, array, 1); },
        [&] { return !DDS_LongSeq_loan_contiguous(nullptr, array, 1, 1); },
        [] { return !DDS_LongSeq_unloan(nullptr); },
        [] { return !DDS_LongSeq_unloan_and_finalize_w_memory_manager(nullptr); },
    };
    for (std::size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
        // Cleared before each call, as the previous one logged the same text.
        log.clear();
        EXPECT_TRUE(calls[i]()) << "call " << i;
        EXPECT_TRUE(log.contains("Bad parameter: self")) << "call " << i;
    }
    DDS_LongSeq seq = DDS_SEQUENCE_INITIALIZER;
    log.clear();
    // Self is valid here, so the report must name the source instead.
    EXPECT_EQ(nullptr, DDS_LongSeq_copy(&seq, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: src"));
}

// Every instance shares one body; a failure is still logged under the typed
// operation that the caller used, whatever the length of the type's name.
TEST(SequenceContainer, FailuresAreLoggedUnderTheTypedOperationName) {
    LogCapture log;
    DDS_Long array[1] = {0};
    struct Case {
        std::function<void()> call;
        const char *method;
    };
    // The finalize row expects the name of set_maximum, so that is where its null check is
    // reported. The last row uses a long type name to show that the operation name is not cut
    // short.
    const Case cases[] = {
        {[] { DDS_LongSeq_set_maximum(nullptr, 1); }, "DDS_LongSeq_set_maximum"},
        {[] { DDS_LongSeq_finalize(nullptr); }, "DDS_LongSeq_set_maximum"},
        {[] { DDS_LongSeq_get_contiguous_bufferI(nullptr); }, "DDS_LongSeq_get_contiguous_bufferI"},
        {[] { DDS_StringSeq_get_discontiguous_buffer(nullptr); }, "DDS_StringSeq_get_discontiguous_buffer"},
        {[&] { DDS_LongSeq_to_array(nullptr, array, 1); }, "DDS_LongSeq_to_array"},
        {[] { DDS_UnsignedLongLongSeq_unloan_and_finalize_w_memory_manager(nullptr); },
         "DDS_UnsignedLongLongSeq_unloan_and_finalize_w_memory_manager"},
    };
    for (const Case &c : cases) {
        log.clear();
        c.call();
        // Asserted, not just expected: the next line indexes the first entry and must not run on
        // an empty log. Exactly one entry also rules out a second report from a nested call.
        ASSERT_EQ(1u, log.entries().size()) << c.method;
        EXPECT_EQ(c.method, log.entries()[0].method);
    }
}
