// The reader's status setters and extension statuses: reasons mapped both
// ways, the protocol counters the reader's own status never shows, and the
// refusals that must not look like success.
#include "subscription/KeyedReaderFixture.h"

#include "dds_c/dds_c_endpoint_status.h"
#include "support/LogCapture.h"

namespace {

using DataReaderStatusSetTest = KeyedReaderFixture;

// The setter is tried with one reason it accepts and one it refuses, and each result is read back
// through the public getter.
TEST_F(DataReaderStatusSetTest, RejectedReasonsMapBothWaysAndUnknownOnesAreRefused) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_SampleRejectedStatus status;
    DDS_SampleRejectedStatus_initialize(&status);
    status.total_count = 2;
    // Reasons are given as raw numbers to test the mapping: 6 must survive the trip both ways,
    // while 4 below has no mapping and is refused.
    status.last_reason = static_cast<DDS_SampleRejectedStatusKind>(6);
    ASSERT_EQ(DDS_DataReader_set_sample_rejected_statusT(reader, &status), DDS_RETCODE_OK);
    DDS_SampleRejectedStatus back;
    ASSERT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &back), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SampleRejectedStatus_equals(&status, &back));

    LogCapture log;
    status.last_reason = static_cast<DDS_SampleRejectedStatusKind>(4);
    // The count changes along with the bad reason, so that a setter storing part of the status
    // before refusing it would show up as 9.
    status.total_count = 9;
    EXPECT_EQ(DDS_DataReader_set_sample_rejected_statusT(reader, &status), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("SampleRejectedStatus (unknown kind)"));
    ASSERT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &back), DDS_RETCODE_OK);
    // The count is still 2: a refused status leaves the stored one untouched.
    EXPECT_EQ(back.total_count, 2);

    // A loss reason beyond 16 is stored as 0.
    DDS_SampleLostStatus lost{3, 1, 17};
    // Unlike an unknown rejection reason, this one does not fail the call: the total of 3 is kept
    // and only the reason is replaced.
    EXPECT_EQ(DDS_DataReader_set_sample_lost_statusT(reader, &lost), DDS_RETCODE_OK);
    DDS_SampleLostStatus lostBack;
    ASSERT_EQ(DDS_DataReader_get_sample_lost_status(reader, &lostBack), DDS_RETCODE_OK);
    EXPECT_EQ(lostBack.total_count, 3);
    EXPECT_EQ(lostBack.last_reason, 0);
    EXPECT_TRUE(DDS_SampleLostStatus_equals(nullptr, nullptr));
}

// One status is stored twice, first for the reader as a whole and then for one matched writer, to
// show which fields each view gives back.
TEST_F(DataReaderStatusSetTest, ProtocolStatusesKeepTheirOwnFields) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderProtocolStatus status, back;
    DDS_DataReaderProtocolStatus_initialize(&status);
    status.protocol_counter_1 = 1;
    status.protocol_counter_10 = 10;
    status.protocol_counter_20 = 20;
    status.protocol_sequence_2 = {1, 2};
    status.protocol_value = 5;
    status.protocol_counter_33 = 33;
    ASSERT_EQ(DDS_DataReader_set_datareader_protocol_statusT(reader, &status), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_datareader_protocol_status(reader, &back), DDS_RETCODE_OK);
    EXPECT_EQ(back.protocol_counter_1, 1);
    // The reader's own view drops three of the values set above: counter 10 reads 0, the
    // sequence's high part reads -1 instead of 1, and the value 5 reads 0. Counters 1, 20 and 33
    // come back unchanged.
    EXPECT_EQ(back.protocol_counter_10, 0);
    EXPECT_EQ(back.protocol_counter_20, 20);
    EXPECT_EQ(back.protocol_sequence_2.high, -1);
    EXPECT_EQ(back.protocol_value, 0);
    EXPECT_EQ(back.protocol_counter_33, 33);

    // One matched writer's share keeps its sequence numbers and count.
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    // The same status is stored again, now under the writer's handle. Read back that way, the
    // sequence and the value 5 survive, but counter 10 is still 0.
    ASSERT_EQ(DDS_DataReader_set_matched_publication_datareader_protocol_statusT(reader, &status, &writerHandle),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_matched_publication_datareader_protocol_status(reader, &back, &writerHandle),
              DDS_RETCODE_OK);
    EXPECT_EQ(back.protocol_counter_10, 0);
    EXPECT_EQ(back.protocol_counter_20, 20);
    EXPECT_EQ(back.protocol_sequence_2.low, 2u);
    EXPECT_EQ(back.protocol_value, 5);
    EXPECT_EQ(back.protocol_counter_33, 33);

    LogCapture log;
    // The nil handle is a bad parameter, named in the log, whereas the handle tried next is well
    // formed but belongs to the reader and so gives a general error.
    EXPECT_EQ(DDS_DataReader_get_matched_publication_datareader_protocol_status(reader, &back, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("publication_handle"));
    // A handle that names no matched writer is a refusal, not a success.
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    EXPECT_EQ(DDS_DataReader_set_matched_publication_datareader_protocol_statusT(reader, &status, &readerHandle),
              DDS_RETCODE_ERROR);
}

// Three samples are written under two keys, and then b is disposed, which leaves one live instance
// and one disposed.
TEST_F(DataReaderStatusSetTest, CacheStatusCountsTheCache) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    write("a", "2");
    write("b", "1");
    dispose("b");
    DDS_DataReaderCacheStatus cache;
    ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &cache), DDS_RETCODE_OK);
    // This is a lower bound: the three writes must be counted, and the dispose may add to them.
    EXPECT_GE(cache.cache_status_1, 3);
    EXPECT_EQ(cache.cache_status_2, cache.cache_status_1);
    EXPECT_EQ(cache.cache_status_3, 1);
    EXPECT_EQ(cache.cache_status_4, 1);
    // Changing a field first makes the round trip meaningful; otherwise the equality below would
    // hold even if the setter did nothing.
    cache.cache_status_21 = 21;
    ASSERT_EQ(DDS_DataReader_set_datareader_cache_statusT(reader, &cache), DDS_RETCODE_OK);
    DDS_DataReaderCacheStatus back;
    ASSERT_EQ(DDS_DataReader_get_datareader_cache_status(reader, &back), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReaderCacheStatus_equals(&cache, &back));
}

}  // namespace
