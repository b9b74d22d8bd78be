/*
 * Checks how transport descriptions pass from the core's list into a DDS_TransportInfoSeq. Two
 * paths are covered: copying from a separate array, where an owned sequence grows and a lent one
 * is cut short, and setup_sequenceI, which points the core's list at the sequence's own buffer. On
 * the second path the order matters: setup first, then the writes through the list, then
 * from_presentation_sequence to take over the length.
 */
#include <gtest/gtest.h>

#include "src/infrastructure/transport/TransportInfoSeq.h"
#include "support/LogCapture.h"

namespace {

PRESTransportInfo kInfos[3] = {{1, 65000}, {2, 9000}, {16777216, 1400}};

// Length and maximum are the same, and the buffer is borrowed, so it must outlive the list.
PRESTransportInfoList listOf(PRESTransportInfo *buffer, DDS_Long length) { return {length, length, buffer}; }

TEST(TransportInfo, ElementsAndCopy) {
    DDS_TransportInfoSeq seq = {};
    ASSERT_TRUE(DDS_TransportInfoSeq_set_length(&seq, 2));
    // Slots gained by growth start as class id -1 and size 0.
    EXPECT_EQ(DDS_TransportInfoSeq_get(&seq, 1).class_id, -1);
    EXPECT_EQ(DDS_TransportInfoSeq_get(&seq, 1).message_size_max, 0);
    ASSERT_TRUE(DDS_TransportInfoSeq_finalize(&seq));

    LogCapture log;
    DDS_TransportInfo_t info = {5, 6};
    EXPECT_FALSE(DDS_TransportInfo_t_copy(nullptr, nullptr));
    EXPECT_FALSE(DDS_TransportInfo_t_copy(&info, nullptr));
    // Both arguments of the first call were null, yet self is reported once and the second call
    // adds from.
    EXPECT_EQ(log.count("Bad parameter: self"), 1u);
    EXPECT_TRUE(log.contains("Bad parameter: from"));
}

TEST(TransportInfo, FromCoreList) {
    PRESTransportInfoList list = listOf(kInfos, 3);

    // An owned empty sequence grows to hold every entry.
    DDS_TransportInfoSeq owned = {};
    ASSERT_EQ(DDS_TransportInfoSeq_from_presentation_sequence(&owned, &list), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TransportInfoSeq_get_length(&owned), 3);
    EXPECT_EQ(DDS_TransportInfoSeq_get(&owned, 2).class_id, 16777216);
    EXPECT_EQ(DDS_TransportInfoSeq_get(&owned, 2).message_size_max, 1400);

    // An empty list empties it.
    PRESTransportInfoList empty = listOf(nullptr, 0);
    // With length 0 a null buffer is accepted.
    ASSERT_EQ(DDS_TransportInfoSeq_from_presentation_sequence(&owned, &empty), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TransportInfoSeq_get_length(&owned), 0);
    ASSERT_TRUE(DDS_TransportInfoSeq_finalize(&owned));

    // A lent buffer is never grown: the first two are kept, with a warning.
    LogCapture log;
    DDS_TransportInfo_t lent[2];
    DDS_TransportInfoSeq loaned = {};
    ASSERT_TRUE(DDS_TransportInfoSeq_loan_contiguous(&loaned, lent, 0, 2));
    // Cutting three entries to two still returns OK; the caller learns of it from the length or
    // the warning.
    ASSERT_EQ(DDS_TransportInfoSeq_from_presentation_sequence(&loaned, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TransportInfoSeq_get_length(&loaned), 2);
    EXPECT_EQ(lent[1].class_id, 2);
    EXPECT_EQ(lent[1].message_size_max, 9000);
    EXPECT_TRUE(log.contains("not enough room for all transport info, only copying some values"));
    ASSERT_TRUE(DDS_TransportInfoSeq_unloan(&loaned));
}

TEST(TransportInfo, SetupLendsTheSequenceBuffer) {
    DDS_TransportInfoSeq seq = {};
    PRESTransportInfoList list = {};
    ASSERT_TRUE(DDS_TransportInfoSeq_setup_sequenceI(&seq, 8, &list));
    EXPECT_EQ(list.maximum, 8);
    EXPECT_EQ(list.length, 0);
    ASSERT_EQ(static_cast<void *>(list.buffer), static_cast<void *>(DDS_TransportInfoSeq_get_contiguous_buffer(&seq)));

    // The core changed nothing: the sequence is left as it was.
    ASSERT_EQ(DDS_TransportInfoSeq_from_presentation_sequence(&seq, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TransportInfoSeq_get_length(&seq), 0);

    // The core wrote two entries straight into the buffer.
    list.buffer[0] = {7, 100};
    list.buffer[1] = {8, 200};
    list.length = 2;
    ASSERT_EQ(DDS_TransportInfoSeq_from_presentation_sequence(&seq, &list), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TransportInfoSeq_get_length(&seq), 2);
    EXPECT_EQ(DDS_TransportInfoSeq_get(&seq, 1).message_size_max, 200);
    EXPECT_EQ(DDS_TransportInfoSeq_get_maximum(&seq), 8);
    ASSERT_TRUE(DDS_TransportInfoSeq_finalize(&seq));

    // A lent buffer below the limit cannot be grown for the core.
    LogCapture log;
    DDS_TransportInfo_t lent[1];
    ASSERT_TRUE(DDS_TransportInfoSeq_loan_contiguous(&seq, lent, 0, 1));
    // The limit of 4 exceeds the lent room of 1.
    EXPECT_FALSE(DDS_TransportInfoSeq_setup_sequenceI(&seq, 4, &list));
    EXPECT_TRUE(log.contains("Failed to set maximum"));
    ASSERT_TRUE(DDS_TransportInfoSeq_unloan(&seq));
}

}  // namespace
