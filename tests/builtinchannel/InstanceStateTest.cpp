// Instance-state requests between two participants of one process: the
// writer's participant answers with the last state of each instance, and
// the answer reaches the reader of the requesting subscriber alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/domain/DomainParticipantImpl.h"

namespace {

constexpr DDS_DomainId_t kDomain = 74;

DDS_GUID_t guidOf(DDS_Entity *entity) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_GUID_t guid{};
    std::memcpy(guid.value, handle.key_hash.value, 16);
    return guid;
}

class InstanceStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        for (DDS_DomainParticipant **p : {&writing_, &reading_}) {
            *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                 nullptr, 0);
            ASSERT_NE(*p, nullptr);
        }
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(writing_, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(writing_, "Squares", DDS_KeyedStringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(writing_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        writer_ = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer_, nullptr);
        for (DDS_Subscriber **s : {&asking_, &other_}) {
            *s = DDS_DomainParticipant_create_subscriber(reading_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(*s, nullptr);
        }
    }
    void TearDown() override {
        for (DDS_DomainParticipant *p : {reading_, writing_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // A request of a reader of the asking subscriber for writer's instances.
    void ask(const DDS_GUID_t &writer) {
        DDS_InstanceStateRequestData body{};
        ASSERT_TRUE(DDS_InstanceStateRequestData_initialize(&body));
        body.writer_guid = writer;
        const DDS_GUID_t group = guidOf(DDS_Subscriber_as_entity(asking_));
        body.reader_group_oid = OVXOsapiGuid_readWordBigEndian(group.value + 12);
        DDS_ServiceRequest request{};
        ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
        request.service_id = DDS_INSTANCE_STATE_SERVICE_REQUEST_ID;
        request.instance_id = group;
        request.instance_id.value[15] = 0x07;  // a reader of the group
        DDS_UnsignedLong size = 0;
        ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(nullptr, &size, &body));
        ASSERT_TRUE(DDS_OctetSeq_ensure_length(&request.request_body, static_cast<DDS_Long>(size),
                                               static_cast<DDS_Long>(size)));
        ASSERT_TRUE(DDS_InstanceStateRequestDataPlugin_serialize_to_cdr_buffer(
            reinterpret_cast<char *>(DDS_OctetSeq_get_contiguous_buffer(&request.request_body)), &size, &body));
        ASSERT_TRUE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &size, &request));
        std::vector<unsigned char> cdr(size);
        ASSERT_TRUE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(cdr.data()), &size,
                                                                     &request));
        DDS_ServiceRequest_finalize(&request);
        DDS_InstanceStateRequestData_finalize(&body);
        ASSERT_TRUE(PRESParticipant_writeBuiltinChannelSample(reading_->presentation.participant,
                                                              DDS_SERVICE_REQUEST_TOPIC_NAME, cdr.data(), size,
                                                              nullptr, nullptr));
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *writing_ = nullptr;
    DDS_DomainParticipant *reading_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    DDS_Subscriber *asking_ = nullptr;
    DDS_Subscriber *other_ = nullptr;
};

TEST_F(InstanceStateFixture, TheWriterAnswersWithTheLastStateOfEachInstance) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    for (const char *key : {"k1", "k2", "k3", "k1"}) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, key, "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_KeyedStringDataWriter_dispose_w_key(w, "k2", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    DDS_DataReader *responses = DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME), responses);
    DDS_DataReader *others = DDS_Subscriber_lookup_datareader(other_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(others, nullptr);
    ASSERT_NE(others, responses);

    const DDS_GUID_t writer = guidOf(DDS_DataWriter_as_entity(writer_));
    ask(writer);
    DDS_GUID_t stranger = writer;
    stranger.value[15] ^= 0x40;
    ask(stranger);  // no writer of that GUID: no answer

    DDS_InstanceStateDataResponseSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_InstanceStateDataResponseDataReader_narrow(responses);
    ASSERT_EQ(DDS_InstanceStateDataResponseDataReader_take(typed, &seq, &infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&seq), 1);
    const DDS_InstanceStateDataResponse *r = DDS_InstanceStateDataResponseSeq_get_reference(&seq, 0);
    EXPECT_EQ(std::memcmp(r->writer_guid.value, writer.value, 16), 0);
    EXPECT_TRUE(r->complete_snapshot);
    ASSERT_NE(r->alive_instances, nullptr);
    ASSERT_NE(r->disposed_instances, nullptr);
    ASSERT_NE(r->unregistered_instances, nullptr);
    EXPECT_EQ(DDS_InstanceUpdateDataSeq_get_length(r->unregistered_instances), 0);
    // Each instance reports its last change: k1 and k3 alive, k2 disposed.
    std::vector<std::string> alive;
    for (DDS_Long i = 0; i < DDS_InstanceUpdateDataSeq_get_length(r->alive_instances); ++i) {
        const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, i);
        ASSERT_NE(u->key_hash, nullptr);
        for (const char *key : {"k1", "k2", "k3"}) {
            const DDS_InstanceHandle_t handle = DDS_KeyedStringDataWriter_lookup_instance_w_key(w, key);
            if (std::memcmp(*u->key_hash, handle.key_hash.value, 16) == 0) {
                alive.emplace_back(key);
            }
        }
    }
    std::sort(alive.begin(), alive.end());
    EXPECT_EQ(alive, (std::vector<std::string>{"k1", "k3"}));
    if (DDS_InstanceUpdateDataSeq_get_length(r->disposed_instances) == 1) {
        const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(r->disposed_instances, 0);
        const DDS_InstanceHandle_t k2 = DDS_KeyedStringDataWriter_lookup_instance_w_key(w, "k2");
        ASSERT_NE(u->key_hash, nullptr);
        EXPECT_EQ(std::memcmp(*u->key_hash, k2.key_hash.value, 16), 0);
        // k2's dispose came after every alive instance's last write.
        for (DDS_Long i = 0; i < DDS_InstanceUpdateDataSeq_get_length(r->alive_instances); ++i) {
            EXPECT_GT(u->update_sequence_number.low,
                      DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, i)->update_sequence_number.low);
        }
    } else {
        ADD_FAILURE() << "k2 is not reported disposed";
    }
    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_return_loan(typed, &seq, &infos), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_take(DDS_InstanceStateDataResponseDataReader_narrow(others),
                                                           &seq, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
}

TEST_F(InstanceStateFixture, WithoutAReaderTheAnswerIsDropped) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, "k1", "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_GUID_t writer = guidOf(DDS_DataWriter_as_entity(writer_));
    ask(writer);
    // A reader made afterwards sees only what comes after it.
    DDS_DataReader *responses = DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(responses, nullptr);
    DDS_InstanceStateDataResponseSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_InstanceStateDataResponseDataReader_narrow(responses);
    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_take(typed, &seq, &infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_NO_DATA);
    ask(writer);
    ASSERT_EQ(DDS_InstanceStateDataResponseDataReader_take(typed, &seq, &infos, DDS_LENGTH_UNLIMITED,
                                                           DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&seq), 1);
    EXPECT_EQ(DDS_InstanceStateDataResponseDataReader_return_loan(typed, &seq, &infos), DDS_RETCODE_OK);
}

}  // namespace
