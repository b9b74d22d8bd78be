// A reader's key, keyed-ness, plug-in data, type name, protection and the
// QoS it inherits from a topic.
#include <gtest/gtest.h>

#include "src/publication/DataWriterQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "subscription/KeyedReaderFixture.h"
#include "support/LogCapture.h"

// Checks the small queries on a keyed reader and the copying of topic QoS into endpoint QoS. The
// fixture tests create a reader with makeReader and compare what the C calls return with its
// instance handle and its type. The plain tests need no entities and work on hand-built keys and
// QoS structures. Where log text is checked, the capture is opened after the successful calls,
// just before the arguments that are refused.
class DataReaderAccessTest : public KeyedReaderFixture {};

TEST_F(DataReaderAccessTest, TheBuiltinTopicKeyIsTheReadersGuidAndSaysKeyed) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_BuiltinTopicKey_t key{};
    ASSERT_EQ(DDS_DataReader_get_builtin_topic_key(reader, &key), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    for (int word = 0; word < 4; ++word) {
        // Each key word covers four octets of the key hash, most significant first, whatever the
        // host's byte order: word 1 starts at octet 4, and octets 00 00 01 02 give 0x00000102.
        const DDS_Octet *o = handle.key_hash.value + 4 * word;
        // The top octet is widened to unsigned before the shift, since 0x80 or more shifted by 24
        // would not fit a signed int. The others reach at most 0xFF0000 and can stay int.
        EXPECT_EQ(key.value[word], (DDS_UnsignedLong{o[0]} << 24) | (o[1] << 16) | (o[2] << 8) | o[3]) << word;
    }
    EXPECT_TRUE(DDS_DataReader_is_keyed(&key));
    EXPECT_FALSE(DDS_DataWriter_is_keyed(&key));

    LogCapture log;
    EXPECT_EQ(DDS_DataReader_get_builtin_topic_key(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_builtin_topic_key(nullptr, &key), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_DataReader_is_keyed(nullptr));
    EXPECT_TRUE(log.contains("key"));
}

TEST(DataReaderIsKeyedTest, TheKeyBitCountsWhateverTheBuiltinAndVendorBits) {
    // The kind is the low octet of the last key word. 0x07, 0x47, 0x87 and 0xC7 differ only in
    // their top two bits and must give the same answer, as must 0x02, 0x42 and 0xC2.
    const struct {
        DDS_UnsignedLong kind;
        bool keyedReader;
        bool keyedWriter;
    } cases[] = {
        {0x07, true, false},  {0x47, true, false},  {0xC7, true, false},  {0x87, true, false},   {0x3D, true, false},
        {0x04, false, false}, {0xC4, false, false}, {0x3C, false, false}, {0x02, false, true},   {0x42, false, true},
        {0xC2, false, true},  {0x03, false, false}, {0x0A, false, false}, {0x1C1, false, false},
    };
    for (const auto &c : cases) {
        const DDS_BuiltinTopicKey_t key{{1, 2, 3, (0x123u << 8) | c.kind}};
        const DDS_BuiltinTopicKey_t participant{{1, 2, 3, c.kind}};
        // 0x1C1 is a whole last word, not just a kind octet. ORed into 0x12300 it would become
        // 0x123C1, another entity's key, so it is used unshifted.
        const DDS_BuiltinTopicKey_t &k = c.kind == 0x1C1 ? participant : key;
        EXPECT_EQ(DDS_DataReader_is_keyed(&k) != 0, c.keyedReader) << std::hex << c.kind;
        EXPECT_EQ(DDS_DataWriter_is_keyed(&k) != 0, c.keyedWriter) << std::hex << c.kind;
    }
}

TEST_F(DataReaderAccessTest, TypeNamePlugInDataAndProtection) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(DDS_DataReader_compare_typeI(reader, DDS_KeyedStringTYPENAME));
    EXPECT_FALSE(DDS_DataReader_compare_typeI(reader, "DDS::String"));
    EXPECT_FALSE(DDS_DataReader_compare_typeI(reader, nullptr));
    EXPECT_NE(DDS_DataReader_get_endpoint_dataI(reader), nullptr);
    // Starts at -1, so the 0 expected below must have been written by the call.
    DDS_Long kind = -1;
    EXPECT_EQ(DDS_DataReader_get_data_protection_kindI(reader, &kind), DDS_RETCODE_OK);
    EXPECT_EQ(kind, 0);

    LogCapture log;
    EXPECT_FALSE(DDS_DataReader_compare_typeI(nullptr, DDS_KeyedStringTYPENAME));
    EXPECT_EQ(DDS_DataReader_get_endpoint_dataI(nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_get_data_protection_kindI(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_data_protection_kindI(nullptr, &kind), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("protection_kind"));
}

// Reader and writer inherit the policies they share with the topic; only
// the writer cuts the representations to one and takes the lifespan.
TEST(EndpointQosFromTopicTest, ReaderAndWriterTakeWhatTheyShareWithTheTopic) {
    DDS_TopicQos topic;
    DDS_TopicQos_initialize(&topic);
    topic.deadline.period = {5, 0};
    topic.history = {DDS_KEEP_LAST_HISTORY_QOS, 9};
    topic.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    topic.lifespan.duration = {7, 0};
    // The order matters: the reader keeps both ids, while the writer is expected to keep the
    // first, XCDR2.
    const DDS_DataRepresentationId_t ids[] = {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION};
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_from_array(&topic.representation.value, ids, 2));

    DDS_DataReaderQos reader;
    DDS_DataReaderQos_initialize(&reader);
    // User data is set before the copy and still has length 1 after it, which shows that policies
    // without a topic counterpart are left alone.
    const DDS_Octet octet = 1;
    ASSERT_TRUE(DDS_OctetSeq_from_array(&reader.user_data.value, &octet, 1));
    ASSERT_EQ(DDS_DataReaderQos_copy_from_topic_qosI(&reader, &topic), DDS_RETCODE_OK);
    EXPECT_EQ(reader.deadline.period.sec, 5);
    EXPECT_EQ(reader.history.depth, 9);
    EXPECT_EQ(reader.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&reader.representation.value), 2);
    EXPECT_EQ(DDS_OctetSeq_get_length(&reader.user_data.value), 1);

    DDS_DataWriterQos writer;
    DDS_DataWriterQos_initialize(&writer);
    ASSERT_EQ(DDS_DataWriterQos_copy_from_topic_qosI(&writer, &topic), DDS_RETCODE_OK);
    EXPECT_EQ(writer.lifespan.duration.sec, 7);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&writer.representation.value), 1);
    EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(&writer.representation.value, 0),
              DDS_XCDR2_DATA_REPRESENTATION);

    LogCapture log;
    EXPECT_EQ(DDS_DataReaderQos_copy_from_topic_qosI(&reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("topic_qos"));
    // Each initialized QoS is finalized once, which releases what its sequences hold.
    DDS_DataWriterQos_finalize(&writer);
    DDS_DataReaderQos_finalize(&reader);
    DDS_TopicQos_finalize(&topic);
}
