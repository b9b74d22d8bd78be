// Data writers through the publisher, and the untyped write arriving in a
// core reader of another participant of the domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_publication.h"
#include "src/domain/DomainParticipantImpl.h"
#include "src/publication/PublisherImpl.h"
#include "support/LogCapture.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/topic/TopicSupport.h"

namespace {


PRESPsReaderQos readerQos() {
    PRESPsReaderQos q{};
    PRESPsReaderQos_initialize(&q);
    q.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
    q.history = {0, 4};
    q.resource_limits = {-1, -1, -1, 8, 8, 1};
    q.deadline = {0x7fffffff, 0xffffffffu};
    q.latency_budget = {0, 0};
    q.liveliness.lease_duration = {0x7fffffff, 0xffffffffu};
    return q;
}

// What the callbacks saw.
struct Seen {
    std::mutex mutex;
    std::vector<std::pair<std::string, DDS_DataWriter *>> events;
    DDS_PublicationMatchedStatus matched{};
    DDS_QosPolicyId_t policy = 0;
    DDS_Long livelinessLost = 0;
    void add(const char *what, DDS_DataWriter *w) {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(what, w);
    }
    std::vector<std::pair<std::string, DDS_DataWriter *>> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class DataWriterTest : public topictest::TopicFixture {
protected:
    void SetUp() override {
        TopicFixture::SetUp();
        plugin_ = keyed() ? DDS_KeyedStringPlugin_new() : DDS_OctetsPlugin_new();
        ASSERT_NE(plugin_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, typeName(), plugin_, nullptr), DDS_RETCODE_OK);
        topic_ = topic("Bytes", typeName());
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }
    void TearDown() override {
        if (reader_ != nullptr) {
            REDAWorker *worker = DDS_DomainParticipant_get_workerI(readerParticipant_);
            std::uint32_t reason = 0;
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, reader_, &reason, worker));
            EXPECT_TRUE(PRESPsService_destroyReaderGroup(readerParticipant_->ps_service, readerGroup_, &reason,
                                                         worker));
            plugin_->onParticipantDetached(readerPluginData_);
        }
        TopicFixture::TearDown();
        if (keyed()) {
            DDS_KeyedStringPlugin_delete(plugin_);
        } else {
            DDS_OctetsPlugin_delete(plugin_);
        }
    }
    virtual bool keyed() const { return false; }
    const char *typeName() const { return keyed() ? "DDS::KeyedString" : "DDS::Octets"; }
    DDS_DataWriter *writer(const DDS_DataWriterQos *qos = &DDS_DATAWRITER_QOS_DEFAULT) {
        return DDS_Publisher_create_datawriter(publisher_, topic_, qos, nullptr, 0);
    }
    // A core reader of the topic in a second participant.
    void makeReader(PRESPsReaderQos q = readerQos()) {
        readerParticipant_ = make();
        ASSERT_NE(readerParticipant_, nullptr);
        REDAWorker *worker = DDS_DomainParticipant_get_workerI(readerParticipant_);
        const PRESTypePluginParticipantInfo info{};
        readerPluginData_ = plugin_->onParticipantAttached(nullptr, &info, 1, nullptr, plugin_->typeCode);
        ASSERT_NE(readerPluginData_, nullptr);
        PRESPsSubscriberGroupQos gq{};
        readerGroup_ = PRESPsService_createReaderGroup(readerParticipant_->ps_service, &gq, nullptr, worker);
        ASSERT_NE(readerGroup_, nullptr);
        const PRESPsEndpointTopic t{"Bytes", typeName(), plugin_, readerPluginData_};
        reader_ = PRESPsReaderGroup_createReader(readerGroup_, &t, 0x207, &q, nullptr, nullptr, worker);
        ASSERT_NE(reader_, nullptr);
        ASSERT_TRUE(PRESPsReader_enable(reader_, nullptr, worker));
    }
    // The octets (or the keyed string's value) and the instance state of the
    // samples the reader takes.
    std::vector<std::string> take(std::vector<DDS_InstanceStateKind> *states = nullptr) {
        REDAWorker *worker = DDS_DomainParticipant_get_workerI(readerParticipant_);
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        std::vector<std::string> out;
        EXPECT_TRUE(PRESPsReader_take(reader_, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                      PRES_ANY_STATE, worker));
        for (DDS_Long i = 0; i < n; ++i) {
            if (states != nullptr) {
                states->push_back(infos[i]->instance_state);
            }
            if (!infos[i]->valid_data) {
                out.emplace_back();
            } else if (keyed()) {
                out.emplace_back(static_cast<const DDS_KeyedString *>(data[i])->value);
            } else {
                const auto *o = static_cast<const DDS_Octets *>(data[i]);
                out.emplace_back(reinterpret_cast<const char *>(o->value), static_cast<std::size_t>(o->length));
            }
        }
        if (n > 0) {
            PRESPsReader_finish(reader_, data, infos, n, false, worker);
        }
        return out;
    }

    PRESTypePlugin *plugin_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_DomainParticipant *readerParticipant_ = nullptr;
    void *readerPluginData_ = nullptr;
    PRESPsReaderGroup *readerGroup_ = nullptr;
    PRESPsReader *reader_ = nullptr;
    // What the listeners saw; it outlives the reader, whose removal the
    // writers' listeners hear of.
    Seen seen_;
};

DDS_Octets octets(const char *text) {
    return DDS_Octets{static_cast<DDS_Long>(std::strlen(text)),
                      reinterpret_cast<DDS_Octet *>(const_cast<char *>(text))};
}

TEST_F(DataWriterTest, AWriteArrivesInAMatchedCoreReader) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    EXPECT_EQ(DDS_DataWriter_get_publisher(w), publisher_);
    EXPECT_EQ(DDS_DataWriter_get_topic(w), topic_);
    EXPECT_EQ(DDS_Entity_get_entity_kind(DDS_DataWriter_as_entity(w)), DDS_DATAWRITER_ENTITY_KIND);
    EXPECT_EQ(DDS_DataWriter_narrow(DDS_DataWriter_as_entity(w)), w);
    EXPECT_EQ(DDS_DataWriter_narrow(DDS_Publisher_as_entity(publisher_)), nullptr);
    const DDS_InstanceHandle_t handle = DDS_DataWriter_get_instance_handle(w);
    const DDS_InstanceHandle_t viaEntity = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&handle, &viaEntity));
    const DDS_Octets first = octets("hello");
    const DDS_Octets second = octets("world");
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_Time_t stamp{12, 34};
    ASSERT_EQ(DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &second, &DDS_HANDLE_NIL, &stamp),
              DDS_RETCODE_OK);
    EXPECT_EQ(take(), (std::vector<std::string>{"hello", "world"}));
    const DDS_Duration_t wait{1, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &wait), DDS_RETCODE_OK);
    // The reader is the one matched subscription.
    DDS_InstanceHandleSeq matched = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(w, &matched), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&matched), 1);
    MIGRtpsGuid readerGuid{};
    PRESPsReader_getGuid(reader_, &readerGuid);
    const DDS_InstanceHandle_t readerHandle = ddsparticipant::handleFromGuid(readerGuid);
    EXPECT_TRUE(DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&matched, 0), &readerHandle));
    DDS_InstanceHandleSeq_finalize(&matched);
    LogCapture log;
    const DDS_Duration_t bad{0, 1000000000u};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &bad), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DataWriterTest, WritesRefuseBadArgumentsAndADisabledWriter) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_Octets sample = octets("x");
    LogCapture log;
    const DDS_Time_t badStamp{1, 1000000000u};
    EXPECT_EQ(DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL, &badStamp),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(nullptr, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_Publisher_set_qos(publisher_, &qos), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&qos);
    DDS_DataWriter *disabled = writer();
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(disabled, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_NOT_ENABLED);
    ASSERT_EQ(DDS_DataWriter_enable(disabled), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(disabled, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
}

TEST_F(DataWriterTest, CreateLookupAndDelete) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Bytes"), w);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Other"), nullptr);
    {
        LogCapture log;
        // A publisher with a writer refuses deletion, and so does its topic.
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher_), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic_), DDS_RETCODE_PRECONDITION_NOT_MET);
        DDS_Publisher *other = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT,
                                                                      nullptr, 0);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(other, w), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, nullptr, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        // A topic of another participant is refused.
        DDS_DomainParticipant *second = make();
        ASSERT_NE(second, nullptr);
        const PRESTypePlugin unkeyed = topictest::plugin(false);
        ASSERT_EQ(DDS_DomainParticipant_register_type(second, "TestType", &unkeyed, nullptr), DDS_RETCODE_OK);
        DDS_Topic *foreign = topic("Bytes", "TestType", second);
        ASSERT_NE(foreign, nullptr);
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, foreign, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
    }
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Bytes"), nullptr);
    // Contained writers go with delete_contained_entities.
    ASSERT_NE(writer(), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    publisher_ = nullptr;
}

TEST_F(DataWriterTest, DefaultWriterQosOfThePublisher) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.history.depth = 7;
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    DDS_DataWriterQos got;
    DDS_DataWriterQos_initialize(&got);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 7);
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 1);
    {
        LogCapture log;
        qos.history.depth = 0;
        EXPECT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_INCONSISTENT_POLICY);
    }
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataWriterQos_finalize(&got);
}

TEST_F(DataWriterTest, MatchedAndIncompatibleStatuses) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *bestEffort = writer(&qos);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(bestEffort, nullptr);
    DDS_DataWriter *reliable = writer();
    ASSERT_NE(reliable, nullptr);
    makeReader();  // asks for reliability

    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(reliable, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count, 1);
    EXPECT_EQ(matched.current_count, 1);
    EXPECT_EQ(matched.total_count_change, 1);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(reliable, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count_change, 0);

    DDS_OfferedIncompatibleQosStatus incompatible{};
    DDS_QosPolicyCountSeq_initialize(&incompatible.policies);
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(bestEffort)) &
                  DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
              0u);
    ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(bestEffort, &incompatible), DDS_RETCODE_OK);
    EXPECT_EQ(incompatible.total_count, 1);
    EXPECT_EQ(incompatible.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(bestEffort)) &
                  DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
              0u);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(bestEffort, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 0);
    DDS_QosPolicyCountSeq_finalize(&incompatible.policies);

    DDS_OfferedDeadlineMissedStatus deadline{};
    ASSERT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(reliable, &deadline), DDS_RETCODE_OK);
    EXPECT_EQ(deadline.total_count, 0);
    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(reliable, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

class KeyedWriterTest : public DataWriterTest {
protected:
    bool keyed() const override { return true; }
};

DDS_KeyedString keyedString(const char *key, const char *value) {
    return DDS_KeyedString{const_cast<char *>(key), const_cast<char *>(value)};
}

TEST_F(KeyedWriterTest, RegisterLookupDisposeAndUnregister) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    const DDS_KeyedString b = keyedString("b", "2");
    const DDS_InstanceHandle_t unknown = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&unknown, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_untypedI(w, &a);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&ha, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t found = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &ha));

    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &ha), DDS_RETCODE_OK);
    // Disposed by its handle alone.
    ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, nullptr, &ha), DDS_RETCODE_OK);
    std::vector<DDS_InstanceStateKind> states;
    EXPECT_EQ(take(&states), (std::vector<std::string>{"1", ""}));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(states.back()), PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE);

    LogCapture log;
    // An instance the writer never wrote, and bad arguments.
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &b, &DDS_HANDLE_NIL),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    const DDS_Time_t badStamp{1, 1000000000u};
    EXPECT_EQ(DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &badStamp), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(w, nullptr, &a, &ha, &badStamp),
              DDS_RETCODE_BAD_PARAMETER);
    const DDS_InstanceHandle_t none = DDS_DataWriter_register_instance_untypedI(w, nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));

    const DDS_Time_t stamp{5, 0};
    EXPECT_EQ(DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(w, nullptr, &a, &DDS_HANDLE_NIL, &stamp),
              DDS_RETCODE_OK);
}

TEST_F(KeyedWriterTest, WritesWithParametersWriteTheIdentityBack) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.write_back_identity = DDS_BOOLEAN_TRUE;
    params.source_timestamp = DDS_Time_t{42, 7};
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_OK);
    const DDS_SequenceNumber_t first = params.identity.sequence_number;
    EXPECT_NE(first.low, 0xffffffffu);
    params.identity = DDS_AUTO_SAMPLE_IDENTITY;
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_OK);
    EXPECT_EQ(params.identity.sequence_number.low, first.low + 1);

    // Disposed by the parameters' handle alone.
    params.handle = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    ASSERT_EQ(DDS_DataWriter_dispose_w_params_untyped_generalI(w, nullptr, nullptr, &params), DDS_RETCODE_OK);
    std::vector<DDS_InstanceStateKind> states;
    EXPECT_EQ(take(&states).size(), 3u);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(states.back()), PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE);

    LogCapture log;
    params.handle = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_DataWriter_unregister_instance_w_params_untyped_generalI(w, nullptr, nullptr, &params),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, nullptr), DDS_RETCODE_BAD_PARAMETER);
    params.source_timestamp.nanosec = 1000000000u;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t_finalize(&params);
}

// Every member of the untyped family refuses bad arguments with its code
// and names the argument; the order of the checks shows where two are bad.
TEST_F(KeyedWriterTest, TheFamilyChecksItsArguments) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_untypedI(w, &a);
    ASSERT_EQ(ha.kind, DDS_INSTANCE_HANDLE_KIND_XCDR);
    DDS_InstanceHandle_t xcdr2 = ha;
    xcdr2.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2;
    DDS_InstanceHandle_t secure = ha;
    secure.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    DDS_InstanceHandle_t unknown = ha;
    unknown.key_hash.value[15] ^= 0xff;
    const DDS_Time_t negative{-1, 0};
    const DDS_Time_t tooManyNanos{0, 1000000000u};
    const DDS_Time_t lastNano{0, 999999999u};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_GUID_t stranger{};
    stranger.value[0] = 0x42;
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    const auto rc = [](DDS_InstanceHandle_t h) {
        return DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL) ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_OK;
    };
    struct Case {
        const char *name;
        std::function<DDS_ReturnCode_t()> call;
        DDS_ReturnCode_t expected;
        const char *logged;  // nullptr: nothing
    };
    const std::vector<Case> cases = {
        {"write without writer", [&] { return DDS_DataWriter_write_untyped_generalI(nullptr, nullptr, nullptr, nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: self"},
        {"write without data", [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: data"},
        {"write without handle", [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: handle"},
        {"write with an xcdr2 handle", [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &xcdr2); },
         DDS_RETCODE_BAD_PARAMETER, "Unexpected 'Non-Secure'-'xcdr2' instance handle"},
        {"write with its own handle", [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &ha); },
         DDS_RETCODE_OK, nullptr},
        {"write stamped before zero",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &xcdr2, &negative); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: source_timestamp"},
        {"write stamped with too many nanoseconds",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &tooManyNanos); },
         DDS_RETCODE_BAD_PARAMETER, "inconsistent source_timestamp"},
        {"write stamped at the last nanosecond",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &lastNano); },
         DDS_RETCODE_OK, nullptr},
        {"write without parameters", [&] { return DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: params"},
        {"write for an unknown remote participant",
         [&] { return DDS_DataWriter_write_untyped_generalI(w, &stranger, nullptr, &a, &ha); }, DDS_RETCODE_ERROR,
         "remote product version"},
        {"dispose without sample or handle",
         [&] { return DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: data"},
        {"dispose with an xcdr2 handle before its timestamp",
         [&] { return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &xcdr2, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "'Non-Secure'-'xcdr2'"},
        {"dispose without timestamp",
         [&] { return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: source_timestamp"},
        {"dispose stamped with too many nanoseconds",
         [&] { return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &tooManyNanos); },
         DDS_RETCODE_BAD_PARAMETER, "inconsistent source_timestamp"},
        {"unregister without sample or handle",
         [&] { return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, nullptr, &DDS_HANDLE_NIL); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: instance"},
        {"unregister an unknown handle",
         [&] { return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, nullptr, &unknown); },
         DDS_RETCODE_PRECONDITION_NOT_MET, nullptr},
        {"unregister without parameters",
         [&] { return DDS_DataWriter_unregister_instance_w_params_untyped_generalI(w, nullptr, &a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: params"},
        {"register without instance", [&] { return rc(DDS_DataWriter_register_instance_untypedI(w, nullptr)); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: instance"},
        {"register stamped before zero",
         [&] { return rc(DDS_DataWriter_register_instance_w_timestamp_untypedI(w, &a, &negative)); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: source_timestamp"},
        {"register without parameters",
         [&] { return rc(DDS_DataWriter_register_instance_w_params_untypedI(w, &a, nullptr)); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: params"},
        {"lookup without key holder", [&] { return rc(DDS_DataWriter_lookup_instance_untypedI(w, nullptr)); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: key_holder"},
        {"key without holder", [&] { return DDS_DataWriter_get_key_value_untypedI(w, nullptr, &ha); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: key_holder"},
        {"key without handle", [&] { return DDS_DataWriter_get_key_value_untypedI(w, holder, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: handle"},
        {"key of a secure handle", [&] { return DDS_DataWriter_get_key_value_untypedI(w, holder, &secure); },
         DDS_RETCODE_BAD_PARAMETER, "'Secure'-'xcdr2'"},
        {"key of the nil handle", [&] { return DDS_DataWriter_get_key_value_untypedI(w, holder, &DDS_HANDLE_NIL); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: handle"},
        {"key of an unknown handle", [&] { return DDS_DataWriter_get_key_value_untypedI(w, holder, &unknown); },
         DDS_RETCODE_BAD_PARAMETER, nullptr},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(c.call(), c.expected) << c.name;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
        }
    }
    DDS_KeyedString_delete(holder);
    DDS_WriteParams_t_finalize(&params);
}

// The key of a handle comes back from the writer, for registered instances
// and for instances a write made.
TEST_F(KeyedWriterTest, KeyOfAHandle) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("alpha", "1");
    const DDS_KeyedString b = keyedString("beta", "2");
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_w_params_untypedI(w, &a, &params);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&ha, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&params.handle, &ha));
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &b, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t hb = DDS_DataWriter_lookup_instance_untypedI(w, &b);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&hb, &DDS_HANDLE_NIL));
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(DDS_DataWriter_get_key_value_untypedI(w, holder, &ha), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "alpha");
    ASSERT_EQ(DDS_DataWriter_get_key_value_untypedI(w, holder, &hb), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "beta");
    // A given identity is the one the write reports.
    params.write_back_identity = DDS_BOOLEAN_TRUE;
    params.handle = DDS_HANDLE_NIL;
    params.identity.writer_guid.value[3] = 9;
    params.identity.sequence_number = DDS_SequenceNumber_t{0, 77};
    const DDS_SampleIdentity_t given = params.identity;
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&params.identity, &given));
    // Once unregistered the instance and its key are gone.
    ASSERT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, nullptr, &hb), DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataWriter_get_key_value_untypedI(w, holder, &hb), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_KeyedString_delete(holder);
    DDS_WriteParams_t_finalize(&params);
}

// On an unkeyed type the instance operations do nothing, with a warning;
// the registers with a timestamp or parameters go to the core.
TEST_F(DataWriterTest, InstanceOperationsOfAnUnkeyedType) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_Octets sample = octets("x");
    const DDS_Time_t stamp{1, 0};
    DDS_Octets holder = octets("y");
    const DDS_InstanceHandle_t some = {{{1}, 16}, DDS_INSTANCE_HANDLE_KIND_XCDR};
    const auto nil = [](DDS_InstanceHandle_t h) { return DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL); };
    struct Case {
        std::function<bool()> call;
        const char *warning;
    };
    const std::vector<Case> cases = {
        {[&] { return DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &sample, &some) == DDS_RETCODE_OK; },
         "disposing unkeyed instance"},
        {[&] { return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &sample, &some) == DDS_RETCODE_OK; },
         "unregistering unkeyed instance"},
        {[&] { return DDS_DataWriter_get_key_value_untypedI(w, &holder, &some) == DDS_RETCODE_OK; },
         "get key for unkeyed type"},
        {[&] { return nil(DDS_DataWriter_register_instance_untypedI(w, &sample)); }, "registering unkeyed instance"},
        {[&] { return nil(DDS_DataWriter_lookup_instance_untypedI(w, &sample)); }, "lookup instance for unkeyed type"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.call()) << c.warning;
        EXPECT_TRUE(log.contains(c.warning)) << log.all();
    }
    EXPECT_EQ(holder.length, 1);
    LogCapture log;
    DDS_DataWriter_register_instance_w_timestamp_untypedI(w, &sample, &stamp);
    EXPECT_FALSE(log.contains("unkeyed")) << log.all();
}

// A writer that is not enabled refuses every member, after the argument
// and handle checks.
TEST_F(KeyedWriterTest, ADisabledWriterRefusesTheFamily) {
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_Publisher_set_qos(publisher_, &qos), DDS_RETCODE_OK);
    DDS_PublisherQos_finalize(&qos);
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    const DDS_InstanceHandle_t some = {{{1}, 16}, DDS_INSTANCE_HANDLE_KIND_XCDR};
    DDS_InstanceHandle_t wrongKind = some;
    wrongKind.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2;
    DDS_KeyedString holder = keyedString("k", "v");
    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &wrongKind), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &a, &some), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &a, &some), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_get_key_value_untypedI(w, &holder, &some), DDS_RETCODE_NOT_ENABLED);
    const DDS_InstanceHandle_t registered = DDS_DataWriter_register_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&registered, &DDS_HANDLE_NIL));
    const DDS_Duration_t wait{0, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &wait), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_flush(w), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_assert_liveliness(w), DDS_RETCODE_NOT_ENABLED);
    EXPECT_TRUE(log.contains("not enabled"));
    ASSERT_EQ(DDS_DataWriter_enable(w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_flush(w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_assert_liveliness(w), DDS_RETCODE_OK);
}

// ---- Listeners -------------------------------------------------------------------------------

DDS_DataWriterListener listenerOf(Seen *seen) {
    DDS_DataWriterListener l{};
    l.listener_data = seen;
    l.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *status) {
        auto *s = static_cast<Seen *>(data);
        s->matched = *status;
        s->add("matched", w);
    };
    l.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *status) {
        auto *s = static_cast<Seen *>(data);
        s->policy = status->last_policy_id;
        s->add("incompatible", w);
    };
    l.on_liveliness_lost = [](void *data, DDS_DataWriter *w, const DDS_LivelinessLostStatus *status) {
        auto *s = static_cast<Seen *>(data);
        s->livelinessLost = status->total_count;
        s->add("liveliness lost", w);
    };
    return l;
}

bool triggered(DDS_DataWriter *w) {
    return DDS_Condition_get_trigger_value(&DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(w))->_as_condition);
}

// An event goes to the writer's listener when its mask takes it, else to
// the publisher's, whose callback receives the writer; a callback that ran
// has taken the change, and the status condition follows.
TEST_F(DataWriterTest, EventsReachTheWritersThenThePublishersListenerByMask) {
    Seen &seen = seen_;
    const DDS_DataWriterListener writerListener = listenerOf(&seen);
    DDS_PublisherListener publisherListener{};
    std::memcpy(static_cast<void *>(&publisherListener), &writerListener, sizeof publisherListener);
    ASSERT_EQ(DDS_Publisher_set_listener(publisher_, &publisherListener, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS),
              DDS_RETCODE_OK);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *bestEffort = DDS_Publisher_create_datawriter(publisher_, topic_, &qos, &writerListener,
                                                                 DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(bestEffort, nullptr);
    DDS_DataWriter *reliable = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT,
                                                               &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(reliable, nullptr);
    makeReader();  // reliable: matches one writer, refuses the other

    auto events = seen.all();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::pair<std::string, DDS_DataWriter *>>{{"incompatible", bestEffort},
                                                                              {"matched", reliable}}));
    EXPECT_EQ(seen.policy, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(seen.matched.current_count, 1);
    EXPECT_EQ(seen.matched.total_count_change, 1);
    for (DDS_DataWriter *w : {bestEffort, reliable}) {
        EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) &
                      (DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS),
                  0u);
        EXPECT_FALSE(triggered(w));
    }
    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(reliable, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count_change, 0);
}

// Without a listener for the status the change stays, the status condition
// triggers, and the getter takes both back.
TEST_F(DataWriterTest, StatusConditionAndStatusChangesAgree) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(triggered(w));
    makeReader();
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) & DDS_PUBLICATION_MATCHED_STATUS, 0u);
    EXPECT_TRUE(triggered(w));
    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(w, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) & DDS_PUBLICATION_MATCHED_STATUS, 0u);
    EXPECT_FALSE(triggered(w));
}

TEST_F(DataWriterTest, SetAndGetListeners) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    Seen &seen = seen_;
    const DDS_DataWriterListener full = listenerOf(&seen);
    ASSERT_EQ(DDS_DataWriter_set_listener(w, &full, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    DDS_DataWriterListener lacking = full;
    lacking.on_publication_matched = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataWriter_set_listener(w, &lacking, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("listener (mask mismatch)"));
        EXPECT_TRUE(log.contains("DDS_PUBLICATION_MATCHED_STATUS is set in status mask, but on_publication_matched"));
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, &lacking,
                                                  DDS_PUBLICATION_MATCHED_STATUS),
                  nullptr);
    }
    // The refused listener left the old one.
    EXPECT_EQ(DDS_DataWriter_get_listener(w).on_publication_matched, full.on_publication_matched);
    {
        LogCapture log;
        ASSERT_EQ(DDS_DataWriter_set_listener(w, &lacking, 0), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("empty status mask"));
    }
    ASSERT_EQ(DDS_DataWriter_set_listener(w, nullptr, 0), DDS_RETCODE_OK);
    const DDS_DataWriterListener none = DDS_DataWriter_get_listener(w);
    const DDS_DataWriterListener zero{};
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
    makeReader();
    EXPECT_TRUE(seen.all().empty());

    LogCapture log;
    const DDS_PublisherListener nothing = DDS_Publisher_get_listener(nullptr);
    EXPECT_EQ(std::memcmp(&nothing, &zero, sizeof zero), 0);
    EXPECT_EQ(DDS_Publisher_set_listener(nullptr, nullptr, 0), DDS_RETCODE_BAD_PARAMETER);
}

// A writer of manual liveliness that neither writes nor asserts within its
// lease loses its liveliness once, and again after each assertion.
TEST_F(DataWriterTest, ManualLivelinessIsLostWithoutAssertions) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    qos.liveliness.lease_duration = DDS_Duration_t{0, 20000000};
    Seen &seen = seen_;
    const DDS_DataWriterListener listener = listenerOf(&seen);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, topic_, &qos, &listener,
                                                        DDS_LIVELINESS_LOST_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(w, nullptr);
    TestSignal poll;
    ASSERT_TRUE(poll.waitUntil([&] { return seen.all().size() == 1; }));
    EXPECT_EQ(seen.livelinessLost, 1);
    ASSERT_EQ(DDS_DataWriter_assert_liveliness(w), DDS_RETCODE_OK);
    ASSERT_TRUE(poll.waitUntil([&] { return seen.all().size() == 2; }));
    EXPECT_EQ(seen.livelinessLost, 2);
    DDS_LivelinessLostStatus lost{};
    ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &lost), DDS_RETCODE_OK);
    EXPECT_EQ(lost.total_count, 2);
    EXPECT_EQ(lost.total_count_change, 0);
}

// Publishers and writers made while the participant was disabled are
// enabled with it, and the writer then publishes.
TEST_F(DataWriterTest, EnablingTheParticipantEnablesItsPublishersAndWriters) {
    DDS_DomainParticipantFactoryQos fq;
    DDS_DomainParticipantFactoryQos_initialize(&fq);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &fq), DDS_RETCODE_OK);
    fq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &fq), DDS_RETCODE_OK);
    DDS_DomainParticipant *p = make();
    fq.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &fq), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&fq);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p)));
    ASSERT_EQ(DDS_DomainParticipant_register_type(p, typeName(), plugin_, nullptr), DDS_RETCODE_OK);
    DDS_Topic *t = topic("Bytes", typeName(), p);
    ASSERT_NE(t, nullptr);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pub, nullptr);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(pub, t, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    makeReader();
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    const DDS_Octets sample = octets("late");
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(take(), (std::vector<std::string>{"late"}));
}

TEST_F(DataWriterTest, AllWritersOfThePublisherInTheOrderOfCreation) {
    DDS_DataWriter *made[3] = {writer(), writer(), writer()};
    for (DDS_DataWriter *w : made) {
        ASSERT_NE(w, nullptr);
    }
    DDS_DataWriterSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriterSeq_get_length(&owned), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_EQ(*DDS_DataWriterSeq_get_reference(&owned, i), made[i]);
    }
    DDS_DataWriterSeq_finalize(&owned);
    // A loaned sequence keeps its room: the first writers, and the shortage.
    DDS_DataWriter *room[2] = {};
    DDS_DataWriterSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataWriterSeq_loan_contiguous(&loaned, room, 0, 2));
    {
        LogCapture log;
        EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&loaned), 2);
    EXPECT_EQ(room[0], made[0]);
    EXPECT_EQ(room[1], made[1]);
    DDS_DataWriterSeq_unloan(&loaned);
    LogCapture log;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
