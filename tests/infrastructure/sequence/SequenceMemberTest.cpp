// Sequence members of generated types released by the sample interpreter.
#include <gtest/gtest.h>

#include "infrastructure/sequence/SequenceSupport.h"
#include "core/cdr/SampleAccessInfo.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_typecode.h"
#include "support/LogCapture.h"

namespace {

struct Sample {
    DDS_Long id;
    DDS_LongSeq inPlace;
    DDS_StringSeq *optional;
};

}  // namespace

TEST(SequenceMember, FinalizeReleasesInPlaceAndPointerHeldMembers) {
    LogCapture log;
    // The live block count taken here is the baseline that shows later whether both members were
    // fully released.
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    Sample sample = {};
    sample.inPlace = longSeq({1, 2, 3});
    sample.optional = OVXOsapiHeap_allocateStructure<DDS_StringSeq>("struct DDS_ShortSeq");
    ASSERT_NE(nullptr, sample.optional);
    DDS_StringSeq_initialize(sample.optional);
    ASSERT_TRUE(DDS_StringSeq_set_maximum(sample.optional, 4));

    DDS_TypeCode_Member optional = {};
    optional.flags = DDS_TYPECODE_MEMBER_OPTIONAL;
    DDS_TypeCode_Member required = {};
    required.flags = DDS_TYPECODE_MEMBER_REQUIRED;

    // One function serves both members although their element types differ. It gets the sample,
    // the member's offset and its description; the optional flag tells it that the offset holds a
    // pointer and not the record itself.
    const OVXXCdrFinalizeMemberFunction finalize = DDS_g_sai_seq.finalizeMember;
    ASSERT_NE(nullptr, finalize);
    EXPECT_EQ(sizeof(DDS_LongSeq), DDS_g_sai_seq.typeSize);
    finalize(&sample, offsetof(Sample, inPlace), &required);
    // For an in-place member only the buffer goes, since the record is part of the sample.
    EXPECT_EQ(nullptr, sample.inPlace.contiguous_buffer);
    EXPECT_EQ(0, sample.inPlace.maximum);
    finalize(&sample, offsetof(Sample, optional), &optional);
    // For a pointer-held member the record is freed too and the pointer cleared, which is what
    // makes the repeated call below harmless.
    EXPECT_EQ(nullptr, sample.optional);
    finalize(&sample, offsetof(Sample, optional), &optional);  // nothing left
    EXPECT_EQ(blocks, OVXOsapiHeap_getLiveBlockCount());
    EXPECT_EQ(0u, log.count());

    // a lent member keeps its buffer and is reported
    DDS_Long lent[2] = {0, 0};
    ASSERT_TRUE(DDS_LongSeq_loan_contiguous(&sample.inPlace, lent, 2, 2));
    // Without a member description the sequence is treated as in place.
    finalize(&sample, offsetof(Sample, inPlace), nullptr);
    EXPECT_TRUE(log.contains("buffer must not be loaned"));
    EXPECT_EQ(lent, sample.inPlace.contiguous_buffer);
    finalize(nullptr, 8, nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}
