// Byte-sequence printing and the conversions to and from the core layer.
#include <gtest/gtest.h>

#include "infrastructure/sequence/SequenceSupport.h"
#include "src/infrastructure/sequence/OctetSeq.h"
#include "support/LogCapture.h"

// The three element types print differently: octets as two hex digits, the 8-bit integers in
// decimal with their sign respected, so 0xFF gives 255 and -1 stays -1.
TEST(OctetSeqPrint, OneLineOfElementsEachFollowedByAColon) {
    LogCapture log;
    const DDS_Octet bytes[] = {0x01, 0xAB, 0x00};
    DDS_OctetSeq octets = DDS_SEQUENCE_INITIALIZER;
    DDS_OctetSeq_from_array(&octets, bytes, 3);
    DDS_OctetSeq_print(&octets);

    const DDS_Int8 signedBytes[] = {-1, 5};
    DDS_Int8Seq int8s = DDS_SEQUENCE_INITIALIZER;
    DDS_Int8Seq_from_array(&int8s, signedBytes, 2);
    DDS_Int8Seq_print(&int8s);

    const DDS_UInt8 ff = 0xFF;
    DDS_UInt8Seq uint8s = DDS_SEQUENCE_INITIALIZER;
    DDS_UInt8Seq_from_array(&uint8s, &ff, 1);
    DDS_UInt8Seq_print(&uint8s);

    DDS_OctetSeq empty = zeroFilled<DDS_OctetSeq>();
    DDS_OctetSeq_print(&empty);

    const auto entries = log.entries();
    // Each print call produces one log entry, with the elements gathered into a single line; the
    // empty sequence still logs its newline.
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("01:ab:00:\n", entries[0].text);
    EXPECT_EQ("-1:5:\n", entries[1].text);
    EXPECT_EQ("255:\n", entries[2].text);
    EXPECT_EQ("\n", entries[3].text);
    DDS_OctetSeq_finalize(&octets);
    DDS_Int8Seq_finalize(&int8s);
    DDS_UInt8Seq_finalize(&uint8s);
}

TEST(OctetSeqCore, ToTheCoreIsAViewOfTheBuffer) {
    LogCapture log;
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_set_maximum(&seq, 8));
    ASSERT_TRUE(DDS_OctetSeq_set_length(&seq, 3));
    // The fields start with wrong values, so one that the call failed to write would be noticed.
    PRESSequenceOctet view = {-1, -1, nullptr};
    DDS_OctetSeq_to_presentation_sequenceI(&seq, &view);
    EXPECT_EQ(8, view.maximum);
    EXPECT_EQ(3, view.length);
    // The view shares the buffer and copies no bytes, so it is good only while the sequence keeps
    // that buffer.
    EXPECT_EQ(seq.contiguous_buffer, view.buffer);

    // and straight back changes nothing
    EXPECT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &view));
    EXPECT_EQ(3, seq.length);

    DDS_OctetSeq zero = zeroFilled<DDS_OctetSeq>();
    for (const DDS_OctetSeq *unusable :
         {static_cast<const DDS_OctetSeq *>(nullptr), static_cast<const DDS_OctetSeq *>(&zero)}) {
        // The view is spoiled again on each pass, since a null or zero-filled sequence must
        // actively reset all three fields.
        view = {-1, -1, &seq.contiguous_buffer[0]};
        DDS_OctetSeq_to_presentation_sequenceI(unusable, &view);
        EXPECT_EQ(0, view.maximum);
        EXPECT_EQ(0, view.length);
        EXPECT_EQ(nullptr, view.buffer);
    }
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    DDS_OctetSeq_finalize(&seq);
}

TEST(OctetSeqCore, FromTheCoreCopiesTheBytes) {
    LogCapture log;
    DDS_Octet bytes[5] = {1, 2, 3, 4, 5};
    const PRESSequenceOctet five = {5, 5, bytes};
    DDS_OctetSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &five));
    EXPECT_EQ(5, seq.length);
    // Unlike the way to the core, this direction gives the sequence its own copy.
    EXPECT_NE(bytes, seq.contiguous_buffer);
    EXPECT_EQ(0, std::memcmp(bytes, seq.contiguous_buffer, 5));

    DDS_Octet *buffer = seq.contiguous_buffer;
    const PRESSequenceOctet none = {0, 0, nullptr};
    // An empty input sets the length to 0 but keeps the maximum of 5 and the same buffer, ready
    // for reuse.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_OctetSeq_from_presentation_sequenceI(&seq, &none));
    EXPECT_EQ(0, seq.length);
    EXPECT_EQ(5, seq.maximum);
    EXPECT_EQ(buffer, seq.contiguous_buffer);

    DDS_Octet room[2] = {9, 9};
    DDS_OctetSeq lent = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&lent, room, 0, 2));
    // Five bytes cannot fit a loan of 2, and the length is settled before any byte is copied, so
    // room still holds its 9.
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_OctetSeq_from_presentation_sequenceI(&lent, &five));
    EXPECT_TRUE(log.contains("Failed to set length"));
    EXPECT_EQ(9, room[0]);
    DDS_OctetSeq_unloan(&lent);
    DDS_OctetSeq_finalize(&seq);
}
