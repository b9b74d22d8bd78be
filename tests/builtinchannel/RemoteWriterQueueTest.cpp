// A reader's remote-writer queues: changes put into its cache as if the
// queue's writer had sent them, with the identities and flags the write
// parameters give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_topic_query.h"
#include "support/LogCapture.h"
#include "builtinchannel/ChannelTestSupport.h"

namespace {

using channeltest::guidFrom;

// Puts changes into a keep-all keyed-string reader under writer GUIDs that belong to no DataWriter
// of these tests, then reads back what its cache holds. SetUp registers the type before it makes
// the reader, and TearDown finalizes the writer QoS before the base class takes the participant
// down. Each test first gives a GUID its queue, by assert or add, with the shared QoS; addSample
// then adds data under that GUID, while disposals and unregistrations go through the reader's own
// calls. Without a queue for the GUID an add is refused.
class RemoteWriterQueueTest : public channeltest::ParticipantWithGroups {
protected:
    void SetUp() override {
        ParticipantWithGroups::SetUp();
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participant_, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        reader_ = keepAllReader("Queued", DDS_KeyedStringTYPENAME);
        ASSERT_NE(reader_, nullptr);
        DDS_DataWriterQos_initialize(&writerQos_);
    }
    void TearDown() override {
        DDS_DataWriterQos_finalize(&writerQos_);
        ParticipantWithGroups::TearDown();
    }

    DDS_ReturnCode_t addSample(const DDS_GUID_t &writer, const char *key, const char *value,
                               const DDS_WriteParams_t &params) {
        // The sample only borrows the caller's strings, which are mostly literals, so it must not
        // be finalized: that would try to free them.
        DDS_KeyedString sample{};
        sample.key = const_cast<char *>(key);
        sample.value = const_cast<char *>(value);
        return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, &sample, &writer, &params);
    }

    DDS_DataReader *reader_ = nullptr;
    DDS_DataWriterQos writerQos_;
};

TEST_F(RemoteWriterQueueTest, SamplesArriveAsFromTheQueuesWriterWithTheirParameters) {
    const DDS_GUID_t writer = guidFrom(1);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader_, &writer, &writerQos_), DDS_RETCODE_OK);
    // Asserting a queue that exists already succeeds as well, so a caller need not know whether
    // the GUID has one.
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader_, &writer, &writerQos_), DDS_RETCODE_OK);

    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    params.source_timestamp = {12, 500000000};
    // The identity names another writer (40) than the queue (1), so the checks can tell which of
    // the two each field of the sample info comes from.
    params.identity.writer_guid = guidFrom(40);
    params.identity.sequence_number = {0, 7};
    params.flag = DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG;
    params.auxiliary_guid = guidFrom(90);
    ASSERT_EQ(addSample(writer, "k1", "first", params), DDS_RETCODE_OK);
    // Negative seconds: the change keeps the time it was added at.
    DDS_WriteParams_t plain = DDS_WRITEPARAMS_DEFAULT;
    plain.source_timestamp = {-1, 0};
    ASSERT_EQ(addSample(writer, "k2", "second", plain), DDS_RETCODE_OK);

    // The lambda returns nothing because ASSERT macros leave their function with a plain return;
    // the length check has to stop it before elements 0 and 1 are used.
    const auto check = [&](DDS_KeyedStringSeq &data, DDS_SampleInfoSeq &infos) {
        ASSERT_EQ(DDS_KeyedStringSeq_get_length(&data), 2);
        const DDS_SampleInfo *first = DDS_SampleInfoSeq_get_reference(&infos, 0);
        const DDS_SampleInfo *second = DDS_SampleInfoSeq_get_reference(&infos, 1);
        EXPECT_STREQ(DDS_KeyedStringSeq_get_reference(&data, 0)->value, "first");
        EXPECT_EQ(std::memcmp(first->publication_handle.key_hash.value, writer.value, 16), 0);
        EXPECT_EQ(first->source_timestamp.sec, 12);
        // One nanosecond either way is accepted, 499999999 to 500000001, so rounding of the
        // fraction on its way through the cache does not fail the test.
        EXPECT_NEAR(first->source_timestamp.nanosec, 500000000u, 1u);
        EXPECT_EQ(std::memcmp(first->sample_identity.writer_guid.value, params.identity.writer_guid.value, 16), 0);
        EXPECT_EQ(first->sample_identity.sequence_number.low, 7u);
        EXPECT_NE(first->flag & DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG, 0);
        EXPECT_EQ(std::memcmp(first->auxiliary_guid.value, params.auxiliary_guid.value, 16), 0);
        // A time taken from the clock at the add lies far beyond 12 seconds, which tells it from
        // the -1 given and from the first sample's time.
        EXPECT_GT(second->source_timestamp.sec, 12);
        EXPECT_EQ(second->flag & DDS_TOPIC_QUERY_REPLY_SAMPLE_FLAG, 0);
        // With the identity left at its default, the sample is identified by the queue's own
        // writer, unlike the first one, which kept GUID 40.
        EXPECT_EQ(std::memcmp(second->sample_identity.writer_guid.value, writer.value, 16), 0);
    };
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_KeyedString, reader_, check), DDS_RETCODE_OK);
}

TEST_F(RemoteWriterQueueTest, DisposeAndUnregisterChangeTheInstanceState) {
    const DDS_GUID_t writer = guidFrom(1);
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &writer, &writerQos_), DDS_RETCODE_OK);
    // Both calls share one signature, so a pointer to either fits the table. Each case has its own
    // key and so starts with a fresh instance that the other case has not ended.
    struct Case {
        const char *key;
        DDS_ReturnCode_t (*add)(DDS_DataReader *, const DDS_GUID_t *, const DDS_WriteParams_t *);
        DDS_InstanceStateKind expected;
    };
    const Case cases[] = {
        {"k1", &DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE},
        {"k2", &DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
    };
    DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(addSample(writer, c.key, "v", DDS_WRITEPARAMS_DEFAULT), DDS_RETCODE_OK);
        DDS_KeyedString key{};
        key.key = const_cast<char *>(c.key);
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        // The lookup works only because the sample was added first: that made the instance known
        // to the reader. The handle then names the instance to end, which is why nil stops the
        // test.
        params.handle = DDS_DataReader_lookup_instance_untypedI(reader_, &key);
        ASSERT_NE(params.handle.kind, DDS_INSTANCE_HANDLE_KIND_NIL);
        ASSERT_EQ(c.add(reader_, &writer, &params), DDS_RETCODE_OK);
        DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        ASSERT_EQ(
            DDS_KeyedStringDataReader_read_instance(r, &data, &infos, DDS_LENGTH_UNLIMITED, &params.handle,
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
            DDS_RETCODE_OK);
        ASSERT_GT(DDS_SampleInfoSeq_get_length(&infos), 0);
        // The instance state is that of the instance at the time of the read, so even the info of
        // the sample added while it was alive shows the new state.
        EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_state, c.expected);
        // The loan goes back before the sequences are finalized, since until then their buffers
        // belong to the reader.
        EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
        DDS_KeyedStringSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
    }
}

TEST_F(RemoteWriterQueueTest, RefusalsAndMissingQueues) {
    const DDS_GUID_t writer = guidFrom(1);
    const DDS_GUID_t other = guidFrom(50);
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &writer, &writerQos_), DDS_RETCODE_OK);
    {
        // This capture ends with its block, before the outer one starts, so the two never overlap.
        LogCapture log;
        // Deleting a queue that is not there is reported quietly.
        EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &other), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_FALSE(log.contains("remote writer queue"));
    }
    LogCapture log;
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, nullptr, &writerQos_), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &writer, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(
        DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader_, nullptr, &writer, &DDS_WRITEPARAMS_DEFAULT),
        DDS_RETCODE_BAD_PARAMETER);
    // Reader, writer and parameters are all good here, which leaves the final 0 as the reason for
    // the refusal.
    EXPECT_EQ(
        DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader_, &writer, &DDS_WRITEPARAMS_DEFAULT, 0),
        DDS_RETCODE_BAD_PARAMETER);
    // A change for a writer without a queue is refused, and nothing arrives.
    EXPECT_EQ(addSample(other, "k1", "v", DDS_WRITEPARAMS_DEFAULT), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("add sample to remote writer queue"));
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &writer), DDS_RETCODE_OK);
    // Once its queue is deleted, the writer is refused just like one that never had any, and the
    // next line shows that its GUID can be given a queue again.
    EXPECT_EQ(addSample(writer, "k1", "v", DDS_WRITEPARAMS_DEFAULT), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DataReader_add_remote_writer_queue(reader_, &writer, &writerQos_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(reader_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader_, &writer), DDS_RETCODE_PRECONDITION_NOT_MET);
    // No data at the end speaks for the whole test: no refused add left a sample behind, hence the
    // empty callback.
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_KeyedString, reader_, [](auto &, auto &) {}), DDS_RETCODE_NO_DATA);
}

}  // namespace
