/*
 * Exercises the acknowledgment record and its parts through the C API: initialize, equality, deep
 * copy and finalize, with null arguments, a forced allocation failure and lent buffers as edge
 * cases. Octet sequences filled here own heap memory that the matching finalize gives back, while
 * a lent buffer has to be unloaned by hand. Messages are observed through LogCapture, and the
 * forced failure stays set in the heap until it is switched off, so that happens right after the
 * call under test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_infrastructure.h"
#include "support/LogCapture.h"

namespace {

// A failing ASSERT returns from this helper only, so the calling test carries on with whatever the
// sequence then holds.
void fill(DDS_OctetSeq *seq, std::initializer_list<DDS_Octet> octets) {
    ASSERT_TRUE(DDS_OctetSeq_from_array(seq, std::data(octets), static_cast<DDS_Long>(octets.size())));
}

TEST(Acknowledgment, InitializeAndEquality) {
    DDS_AcknowledgmentInfo a;
    DDS_AcknowledgmentInfo b;
    // Garbage in b makes a field that initialize skipped show up as a difference in the next
    // check.
    std::memset(&b, 0x11, sizeof(b));
    DDS_AcknowledgmentInfo_initialize(&a);
    DDS_AcknowledgmentInfo_initialize(&b);
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(&a, &b));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&a.handle, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&a.sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&a, nullptr));

    fill(&a.response_data.value, {1, 2, 3});
    fill(&b.response_data.value, {1, 2, 4});
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&a, &b));
    fill(&b.response_data.value, {1, 2, 3});
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(&a, &b));

    // Flags are compared as stored, not as truth values.
    a.response_flag = 1;
    b.response_flag = 2;
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&a, &b));
    b.response_flag = 1;

    // Handles of length 0 and the same kind are equal whatever their octets.
    a.handle.key_hash.length = 0;
    b.handle.key_hash.length = 0;
    a.handle.key_hash.value[0] = 7;
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(&a, &b));
    a.sample_identity.writer_guid.value[15] = 1;
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&a, &b));
    // Put back to 0 so that the cookie alone decides the next check.
    a.sample_identity.writer_guid.value[15] = 0;
    fill(&b.cookie.value, {1});
    EXPECT_FALSE(DDS_AcknowledgmentInfo_equals(&a, &b));

    DDS_AcknowledgmentInfo_finalize(&a);
    DDS_AcknowledgmentInfo_finalize(&b);
}

TEST(Acknowledgment, CopyIsDeep) {
    DDS_AcknowledgmentInfo source;
    DDS_AcknowledgmentInfo_initialize(&source);
    fill(&source.cookie.value, {4, 5});
    fill(&source.response_data.value, {6, 7, 8});
    source.response_flag = 1;
    source.sample_identity.sequence_number = {0, 9};

    DDS_AcknowledgmentInfo copy;
    DDS_AcknowledgmentInfo_initialize(&copy);
    ASSERT_EQ(DDS_AcknowledgmentInfo_copy(&copy, &source), &copy);
    EXPECT_TRUE(DDS_AcknowledgmentInfo_equals(&copy, &source));
    // The copy is finalized first: if it shared buffers with the source, the octets read next
    // would be gone.
    DDS_AcknowledgmentInfo_finalize(&copy);
    EXPECT_EQ(DDS_OctetSeq_get(&source.response_data.value, 2), 8);
    EXPECT_EQ(DDS_OctetSeq_get(&source.cookie.value, 1), 5);

    LogCapture log;
    DDS_AcknowledgmentInfo_initialize(&copy);
    // The argument counts up to the allocation that fails: with 2, the first succeeds and the
    // second fails. Passing 0 ends the failures.
    OVXOsapiHeap_failAfter(2);  // the cookie copies, the response does not
    EXPECT_EQ(DDS_AcknowledgmentInfo_copy(&copy, &source), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Failed to copy response_data"));
    // A failed copy is not rolled back. Flag and cookie have already been taken over, so the
    // target still needs its finalize below.
    EXPECT_EQ(copy.response_flag, 1);
    EXPECT_TRUE(DDS_Cookie_equals(&copy.cookie, &source.cookie));
    EXPECT_EQ(DDS_AcknowledgmentInfo_copy(nullptr, &source), nullptr);
    EXPECT_EQ(DDS_AcknowledgmentInfo_copy(&copy, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    DDS_AcknowledgmentInfo_finalize(&copy);
    DDS_AcknowledgmentInfo_finalize(&source);
}

TEST(Acknowledgment, ResponseWithLoanedBuffer) {
    DDS_Octet lent[3] = {1, 2, 3};
    DDS_AckResponseData_t response;
    DDS_AckResponseData_t_initialize(&response);
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&response.value, lent, 3, 3));
    LogCapture log;
    // Finalize cannot drop a lent buffer, so it logs and leaves the loan in place. After the
    // unloan the second finalize passes without a message.
    DDS_AckResponseData_t_finalize(&response);
    EXPECT_TRUE(log.contains("Failed to set maximum to 0"));
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_buffer(&response.value), lent);
    ASSERT_TRUE(DDS_OctetSeq_unloan(&response.value));
    log.clear();
    DDS_AckResponseData_t_finalize(&response);
    EXPECT_EQ(log.count(), 0u);

    // Finalizing a record whose cookie and response are both lent: the
    // cookie is left alone silently, the response refuses.
    DDS_AcknowledgmentInfo info;
    DDS_AcknowledgmentInfo_initialize(&info);
    // Length 1 and maximum 3 over the same array. The log was cleared above, so the single match
    // must come from the response.
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&info.cookie.value, lent, 1, 3));
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&info.response_data.value, lent, 3, 3));
    DDS_AcknowledgmentInfo_finalize(&info);
    EXPECT_EQ(log.count("maximum to 0"), 1u);
    EXPECT_TRUE(DDS_OctetSeq_unloan(&info.cookie.value));
    EXPECT_TRUE(DDS_OctetSeq_unloan(&info.response_data.value));

    DDS_AckResponseData_t a;
    DDS_AckResponseData_t b;
    DDS_AckResponseData_t_initialize(&a);
    DDS_AckResponseData_t_initialize(&b);
    fill(&a.value, {1});
    EXPECT_FALSE(DDS_AckResponseData_equals(&a, &b));
    ASSERT_EQ(DDS_AckResponseData_t_copy(&b, &a), &b);
    EXPECT_TRUE(DDS_AckResponseData_equals(&a, &b));
    EXPECT_FALSE(DDS_AckResponseData_equals(nullptr, &b));
    DDS_AckResponseData_t_finalize(&a);
    DDS_AckResponseData_t_finalize(&b);
}

TEST(Acknowledgment, CoherentSetInfoCopy) {
    DDS_CoherentSetInfo info;
    // Every byte is preset so that memcmp catches any the copy missed. The size check below, 16 +
    // 8 + 8 + 4 = 36, leaves no room for padding in the compared range.
    std::memset(&info, 0x6b, sizeof(info));
    DDS_CoherentSetInfo_copy(&info, &DDS_COHERENTSETINFO_DEFAULT);
    EXPECT_EQ(std::memcmp(&info, &DDS_COHERENTSETINFO_DEFAULT, sizeof(info)), 0);
    EXPECT_EQ(DDS_COHERENTSETINFO_DEFAULT.coherent_set_sequence_number.high, -1);
    EXPECT_EQ(DDS_COHERENTSETINFO_DEFAULT.group_coherent_set_sequence_number.low, 0xffffffffu);
    EXPECT_EQ(sizeof(DDS_CoherentSetInfo), 16u + 8u + 8u + 4u);
    LogCapture log;
    DDS_CoherentSetInfo_copy(nullptr, &info);
    DDS_CoherentSetInfo_copy(&info, nullptr);
    EXPECT_EQ(log.count("Bad parameter"), 2u);
}

}  // namespace
