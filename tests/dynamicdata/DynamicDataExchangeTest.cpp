// Dynamic-data samples travel between two participants of one domain: a
// writer and a reader of a type registered through dynamic-data type
// supports exchange keyed samples with a sequence and a string, lent or
// copied, disposed and looked up by instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "core/pres/topic/TypePlugin.h"
#include "typecode/TypeCodeFixture.h"

namespace {

using namespace tctest;

constexpr DDS_DomainId_t kDomain = 65;
constexpr const char *kTypeName = "Reading";
constexpr const char *kTopicName = "Readings";

//   struct Reading { @key long id; sequence<short> values; string text; };
class DynamicDataExchange : public ::testing::Test {
protected:
    void SetUp() override {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *text = own_(DDS_TypeCodeFactory_create_string_tc(factory(), 0x7FFFFFFF, &ex));
        DDS_TypeCode *values = own_(makeSequence(0x7FFFFFFF, &DDS_g_tc_short));
        type_ = own_(makeStruct(kTypeName, {{"id", &DDS_g_tc_long, DDS_TYPECODE_MEMBER_ID_INVALID, true},
                                            {"values", values},
                                            {"text", text}}));
        support_ = DDS_DynamicDataTypeSupport_new(type_, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
        ASSERT_NE(support_, nullptr);
        factory_ = DDS_DomainParticipantFactory_get_instance();
        for (DDS_DomainParticipant *&p : participants_) {
            p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                nullptr, 0);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support_, p, kTypeName), DDS_RETCODE_OK);
        }
        DDS_Topic *writerTopic = DDS_DomainParticipant_create_topic(participants_[0], kTopicName, kTypeName,
                                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *readerTopic = DDS_DomainParticipant_create_topic(participants_[1], kTopicName, kTypeName,
                                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writerTopic, nullptr);
        ASSERT_NE(readerTopic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        writer_ = DDS_Publisher_create_datawriter(publisher, writerTopic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.depth = 4;
        reader_ = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readerTopic), &qos,
                                                   nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(writer_, nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override {
        for (DDS_DynamicData *dd : made_) {
            EXPECT_EQ(DDS_DynamicDataTypeSupport_delete_data(support_, dd), DDS_RETCODE_OK);
        }
        for (DDS_DomainParticipant *p : participants_) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DynamicDataTypeSupport_unregister_type(support_, p, kTypeName), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        DDS_DynamicDataTypeSupport_delete(support_);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // A sample of the type with the given key, readings and text.
    DDS_DynamicData *sample(DDS_Long id, std::vector<DDS_Short> values, const char *text) {
        DDS_DynamicData *dd = DDS_DynamicDataTypeSupport_create_data(support_);
        EXPECT_NE(dd, nullptr);
        EXPECT_EQ(DDS_DynamicData_set_long(dd, "id", 0, id), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_short_array(dd, "values", 0, static_cast<DDS_UnsignedLong>(values.size()),
                                                  values.data()),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_string(dd, "text", 0, text), DDS_RETCODE_OK);
        made_.push_back(dd);
        return dd;
    }
    static std::string textOf(const DDS_DynamicData *dd) {
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_DynamicData_get_string(dd, &text, &size, "text", 0), DDS_RETCODE_OK);
        std::string out = text != nullptr ? text : "";
        DDS_String_free(text);
        return out;
    }
    Owned own_;
    DDS_TypeCode *type_ = nullptr;
    DDS_DynamicDataTypeSupport *support_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participants_[2] = {nullptr, nullptr};
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    std::vector<DDS_DynamicData *> made_;
};

// A loaning or copying read as a typed reader makes it: samples are
// DDS_DynamicData handles.
struct Read {
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **data = nullptr;
    DDS_Long count = 0;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    DDS_ReturnCode_t get(DDS_DataReader *reader, bool take, DDS_Long maximum = 0, void *buffer = nullptr) {
        return DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &data, &count, &infos, 0, maximum,
                                                    DDS_BOOLEAN_TRUE, buffer, sizeof(DDS_DynamicData),
                                                    DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                    DDS_ANY_INSTANCE_STATE, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    }
    const DDS_DynamicData *at(DDS_Long i) const { return static_cast<const DDS_DynamicData *>(data[i]); }
    const DDS_SampleInfo &info(DDS_Long i) { return *DDS_SampleInfoSeq_get_reference(&infos, i); }
    ~Read() { DDS_SampleInfoSeq_finalize(&infos); }
};

TEST_F(DynamicDataExchange, KeyedSamplesAreLentCopiedDisposedAndLookedUp) {
    DDS_DynamicData *first = sample(1, {10, 20, 30}, "one");
    DDS_DynamicData *second = sample(2, {}, "two");
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer_, nullptr, nullptr, first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer_, nullptr, nullptr, second, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // Lent: the reader's own samples, equal to what was written.
    Read read;
    ASSERT_EQ(read.get(reader_, false), DDS_RETCODE_OK);
    ASSERT_TRUE(read.isLoan);
    ASSERT_EQ(read.count, 2);
    std::vector<DDS_InstanceHandle_t> handles;
    for (DDS_Long i = 0; i < read.count; ++i) {
        DDS_Long id = 0;
        ASSERT_EQ(DDS_DynamicData_get_long(read.at(i), &id, "id", 0), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DynamicData_equal(read.at(i), id == 1 ? first : second));
        EXPECT_TRUE(read.info(i).valid_data);
        handles.push_back(read.info(i).instance_handle);
    }
    EXPECT_FALSE(DDS_InstanceHandle_equals(&handles[0], &handles[1]));
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader_, read.data, &read.infos), DDS_RETCODE_OK);

    // The writer finds the instance by a key holder: a sample with the key alone.
    DDS_DynamicData *key = sample(1, {}, "");
    const DDS_InstanceHandle_t found = DDS_DataWriter_lookup_instance_untypedI(writer_, key);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &handles[0]) || DDS_InstanceHandle_equals(&found, &handles[1]));
    DDS_DynamicData *unknown = sample(9, {}, "");
    const DDS_InstanceHandle_t none = DDS_DataWriter_lookup_instance_untypedI(writer_, unknown);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));

    // Disposed through the key holder; a later sample of the other
    // instance is copied into typeless slots of the caller.
    ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer_, nullptr, nullptr, key, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DynamicData *again = sample(2, {7}, "two again");
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer_, nullptr, nullptr, again, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DynamicData slots[8];
    for (DDS_DynamicData &slot : slots) {
        ASSERT_TRUE(DDS_DynamicData_initialize(&slot, nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT));
    }
    Read copy;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&copy.infos, 8));
    ASSERT_EQ(copy.get(reader_, true, 8, slots), DDS_RETCODE_OK);
    EXPECT_FALSE(copy.isLoan);
    bool disposed = false;
    bool copiedAgain = false;
    for (DDS_Long i = 0; i < copy.count; ++i) {
        const DDS_SampleInfo &info = copy.info(i);
        if (info.instance_state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
            disposed = disposed || DDS_InstanceHandle_equals(&info.instance_handle, &found);
        }
        if (info.valid_data && textOf(&slots[i]) == "two again") {
            copiedAgain = DDS_DynamicData_equal(&slots[i], again);
        }
    }
    EXPECT_TRUE(disposed);
    EXPECT_TRUE(copiedAgain);
    ASSERT_TRUE(DDS_SampleInfoSeq_set_length(&copy.infos, 0));
    EXPECT_EQ(copy.get(reader_, true, 8, slots), DDS_RETCODE_NO_DATA);
    for (DDS_DynamicData &slot : slots) {
        DDS_DynamicData_finalize(&slot);
    }
}

}  // namespace

namespace {

// A dynamic-data reader of the keyed-string type receives what the
// builtin type's writer in another participant sends: the same bytes.
TEST(DynamicDataExchangeWithBuiltin, ADynamicReaderReceivesABuiltinWritersSamples) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *writing =
        DDS_DomainParticipantFactory_create_participant(factory, 66, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    DDS_DomainParticipant *reading =
        DDS_DomainParticipantFactory_create_participant(factory, 66, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writing, nullptr);
    ASSERT_NE(reading, nullptr);
    PRESTypePlugin *builtin = DDS_KeyedStringPlugin_new();
    ASSERT_EQ(DDS_DomainParticipant_register_type(writing, DDS_KeyedStringTYPENAME, builtin, nullptr),
              DDS_RETCODE_OK);
    DDS_KeyedStringPlugin_delete(builtin);
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(DDS_KeyedString_get_typecode(), &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    ASSERT_NE(support, nullptr);
    ASSERT_EQ(DDS_DynamicDataTypeSupport_register_type(support, reading, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
    DDS_Topic *out = DDS_DomainParticipant_create_topic(writing, "Notes", DDS_KeyedStringTYPENAME,
                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *in = DDS_DomainParticipant_create_topic(reading, "Notes", DDS_KeyedStringTYPENAME,
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
        DDS_DomainParticipant_create_publisher(writing, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), out,
        &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(
        DDS_DomainParticipant_create_subscriber(reading, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
        DDS_Topic_as_topicdescription(in), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);

    DDS_KeyedString note = {const_cast<char *>("shelf"), const_cast<char *>("three books")};
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(writer, nullptr, nullptr, &note, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    Read read;
    ASSERT_EQ(read.get(reader, true), DDS_RETCODE_OK);
    ASSERT_EQ(read.count, 1);
    for (const char *member : {"key", "value"}) {
        char *text = nullptr;
        DDS_UnsignedLong size = 0;
        ASSERT_EQ(DDS_DynamicData_get_string(read.at(0), &text, &size, member, 0), DDS_RETCODE_OK);
        EXPECT_STREQ(text, std::string(member) == "key" ? "shelf" : "three books");
        DDS_String_free(text);
    }
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, read.data, &read.infos), DDS_RETCODE_OK);

    for (DDS_DomainParticipant *p : {writing, reading}) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    DDS_DynamicDataTypeSupport_delete(support);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
