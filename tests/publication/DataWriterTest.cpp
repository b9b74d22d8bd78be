// Data writers through the publisher, and the untyped write arriving in a
// core reader of another participant of the domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/topic/TypeRegistry.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/value/HandleGuid.h"
#include "support/HeadAccess.h"
#include "src/publication/PublisherImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/core/pres/CoreParticipantFixture.h"
#include "tests/topic/TopicSupport.h"

namespace {

PRESPsReaderQos readerQos() {
    // The record is initialized first and then narrowed to what the tests rely on, so members not
    // named here keep the values the initializer gives them.
    PRESPsReaderQos q{};
    PRESPsReaderQos_initialize(&q);
    // Asking for reliability decides matching: a default writer matches this reader, and a
    // best-effort one is refused for its reliability policy.
    q.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
    q.history = {0, 4};
    q.resource_limits = {-1, -1, -1, 8, 8, 1};
    // 0x7fffffff seconds are about 68 years, so neither the deadline nor the liveliness lease
    // below can run out during a test.
    q.deadline = {0x7fffffff, 0xffffffffu};
    q.latency_budget = {0, 0};
    q.liveliness.lease_duration = {0x7fffffff, 0xffffffffu};
    return q;
}

// What the callbacks saw.
struct Seen {
    // The mutex guards the event list. The listeners store their status fields without it, but
    // before they call add, so a test that first sees the event through all() may then read those
    // fields.
    std::mutex mutex;
    std::vector<std::pair<std::string, DDS_DataWriter *>> events;
    DDS_PublicationMatchedStatus matched{};
    DDS_QosPolicyId_t policy = 0;
    DDS_Long livelinessLost = 0;
    void add(const char *what, DDS_DataWriter *w) {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(what, w);
    }
    // A copy is returned, so the caller can sort or compare the list without holding the lock
    // while callbacks may still add to it.
    std::vector<std::pair<std::string, DDS_DataWriter *>> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

// The fixture owns the writing side through the public API and, once makeReader is called, a
// receiving side built directly in the core of a second participant. Derived fixtures switch the
// type by overriding keyed() and add readers or publishers of their own, which they must take down
// before this class takes down the group and the plugin.
class DataWriterTest : public topictest::TopicFixture {
protected:
    void SetUp() override {
        // The base creates the participant. The steps after it depend on each other in order:
        // plugin, registered type, topic of that type, publisher.
        TopicFixture::SetUp();
        // The virtual call picks the derived answer because gtest runs SetUp after the whole
        // object is constructed.
        plugin_ = keyed() ? DDS_KeyedStringPlugin_new() : DDS_OctetsPlugin_new();
        ASSERT_NE(plugin_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, typeName(), plugin_, nullptr), DDS_RETCODE_OK);
        topic_ = topic("Bytes", typeName());
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }
    void TearDown() override {
        // A set reader_ marks that makeReader ran to the point of having something to destroy;
        // tests that need no reader skip this part.
        if (reader_ != nullptr) {
            REDAWorker *worker = ddstest::workerOf(readerParticipant_);
            std::uint32_t reason = 0;
            // The reader goes before its group, since the group is the one that destroys it and
            // must still exist.
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, reader_, &reason, worker));
            EXPECT_TRUE(PRESPsService_destroyReaderGroup(ddstest::headOf(readerParticipant_)->ps_service, readerGroup_,
                                                         &reason, worker));
            // The plugin's participant data was created by hand in makeReader, so it is handed
            // back by hand, after the endpoints that use it and while the plugin still exists.
            plugin_->onParticipantDetached(readerPluginData_);
        }
        // The base takes the participants down here. The plugin is deleted only after that,
        // because the participant has it registered as a type until then.
        TopicFixture::TearDown();
        if (keyed()) {
            DDS_KeyedStringPlugin_delete(plugin_);
        } else {
            DDS_OctetsPlugin_delete(plugin_);
        }
    }
    // Both the plugin chosen in SetUp and the one deleted in TearDown follow this answer, so it
    // must not change during a test.
    virtual bool keyed() const { return false; }
    // The writer's type registration and the core readers' topic use this same name, which lets
    // the two sides match.
    const char *typeName() const { return keyed() ? "DDS::KeyedString" : "DDS::Octets"; }
    // Null is returned when the publisher refuses the writer, so callers check the result. Passing
    // the default constant lets the publisher's own stored default apply.
    DDS_DataWriter *writer(const DDS_DataWriterQos *qos = &DDS_DATAWRITER_QOS_DEFAULT) {
        return DDS_Publisher_create_datawriter(publisher_, topic_, qos, nullptr, 0);
    }
    // A core reader of the topic in a second participant.
    void makeReader(PRESPsReaderQos q = readerQos()) {
        // A second participant keeps the receiving side apart, so a sample has to travel from one
        // participant to the other.
        readerParticipant_ = make();
        ASSERT_NE(readerParticipant_, nullptr);
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        const PRESTypePluginParticipantInfo info{};
        // No type is registered in the second participant through the public API, so the plugin is
        // attached directly. The returned data is kept in the fixture, because every core endpoint
        // made later needs it and TearDown must give it back.
        readerPluginData_ = plugin_->onParticipantAttached(nullptr, &info, 1, nullptr, plugin_->typeCode);
        ASSERT_NE(readerPluginData_, nullptr);
        PRESPsSubscriberGroupQos gq{};
        readerGroup_ =
            PRESPsService_createReaderGroup(ddstest::headOf(readerParticipant_)->ps_service, &gq, nullptr, worker);
        ASSERT_NE(readerGroup_, nullptr);
        // Topic name and type name equal those of the fixture's topic; with a different name the
        // reader would not match the writers.
        const PRESPsEndpointTopic t{"Bytes", typeName(), plugin_, readerPluginData_};
        reader_ = PRESPsReaderGroup_createReader(readerGroup_, &t, 0x207, &q, nullptr, nullptr, worker);
        ASSERT_NE(reader_, nullptr);
        // The reader is created disabled and is enabled as the last step, after its topic and QoS
        // are complete.
        ASSERT_TRUE(PRESPsReader_enable(reader_, nullptr, worker));
    }
    // The octets (or the keyed string's value) and the instance state of the
    // samples the reader takes.
    std::vector<std::string> take(std::vector<DDS_InstanceStateKind> *states = nullptr) {
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        std::vector<std::string> out;
        // The length of -1 asks for all available samples, and the three masks accept any sample,
        // view and instance state, so disposals are taken along with data.
        EXPECT_TRUE(PRESPsReader_take(reader_, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                      PRES_ANY_STATE, worker));
        for (DDS_Long i = 0; i < n; ++i) {
            // The state is recorded for samples without data too, so the state list runs parallel
            // to the returned strings.
            if (states != nullptr) {
                states->push_back(infos[i]->instance_state);
            }
            // A disposal or unregistration carries no data, and its data pointer is not read; it
            // shows up as an empty string. The result of a write and a dispose is therefore "1"
            // followed by "".
            if (!infos[i]->valid_data) {
                out.emplace_back();
            } else if (keyed()) {
                out.emplace_back(static_cast<const DDS_KeyedString *>(data[i])->value);
            } else {
                const auto *o = static_cast<const DDS_Octets *>(data[i]);
                // Octets have no terminator, so the string is built from the explicit length.
                out.emplace_back(reinterpret_cast<const char *>(o->value), static_cast<std::size_t>(o->length));
            }
        }
        // The arrays are on loan from the reader and go back only if something was taken. The
        // strings above are copies, so they stay valid after this.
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
    // The result points at the caller's text without copying it, so the text must outlive the
    // sample. The terminator is not counted: "hello" gives a length of 5.
    return DDS_Octets{static_cast<DDS_Long>(std::strlen(text)),
                      reinterpret_cast<DDS_Octet *>(const_cast<char *>(text))};
}

TEST_F(DataWriterTest, AWriteArrivesInAMatchedCoreReader) {
    // The reader exists before the writer, so the match is in place when creation returns and the
    // first write already has a destination.
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    EXPECT_EQ(DDS_DataWriter_get_publisher(w), publisher_);
    EXPECT_EQ(DDS_DataWriter_get_topic(w), topic_);
    EXPECT_EQ(DDS_Entity_get_entity_kind(DDS_DataWriter_as_entity(w)), DDS_DATAWRITER_ENTITY_KIND);
    EXPECT_EQ(DDS_DataWriter_narrow(DDS_DataWriter_as_entity(w)), w);
    // Narrowing checks the kind of the entity: the writer comes back as itself, a publisher gives
    // null.
    EXPECT_EQ(DDS_DataWriter_narrow(DDS_Publisher_as_entity(publisher_)), nullptr);
    const DDS_InstanceHandle_t handle = DDS_DataWriter_get_instance_handle(w);
    const DDS_InstanceHandle_t viaEntity = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&handle, &viaEntity));
    const DDS_Octets first = octets("hello");
    const DDS_Octets second = octets("world");
    // The nil handle leaves the instance to the writer, which is the usual way to write an unkeyed
    // sample.
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_Time_t stamp{12, 34};
    ASSERT_EQ(DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &second, &DDS_HANDLE_NIL, &stamp),
              DDS_RETCODE_OK);
    // Both samples are taken directly after the writes, in write order and without waiting, so
    // delivery to the core reader is expected to be complete when the write returns.
    EXPECT_EQ(take(), (std::vector<std::string>{"hello", "world"}));
    const DDS_Duration_t wait{1, 0};
    // One second is only the upper bound; with both samples received the call should return well
    // before it.
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &wait), DDS_RETCODE_OK);
    // The reader is the one matched subscription.
    DDS_InstanceHandleSeq matched = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscriptions(w, &matched), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&matched), 1);
    MIGRtpsGuid readerGuid{};
    PRESPsReader_getGuid(reader_, &readerGuid);
    // The core knows the reader by GUID and the public API by handle, so the GUID is converted to
    // compare the two.
    const DDS_InstanceHandle_t readerHandle = ddsparticipant::handleFromGuid(readerGuid);
    EXPECT_TRUE(DDS_InstanceHandle_equals(DDS_InstanceHandleSeq_get_reference(&matched, 0), &readerHandle));
    DDS_InstanceHandleSeq_finalize(&matched);
    LogCapture log;
    // Valid nanoseconds end at 999999999, so 1000000000 is the smallest value that must be
    // refused.
    const DDS_Duration_t bad{0, 1000000000u};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &bad), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DataWriterTest, WritesRefuseBadArgumentsAndADisabledWriter) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_Octets sample = octets("x");
    LogCapture log;
    const DDS_Time_t badStamp{1, 1000000000u};
    EXPECT_EQ(
        DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL, &badStamp),
        DDS_RETCODE_BAD_PARAMETER);
    // Each of the refusals here has a single bad argument and valid ones besides, so the returned
    // code can be traced to that argument.
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(nullptr, nullptr, nullptr, &sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, nullptr), DDS_RETCODE_BAD_PARAMETER);

    // Switching off auto-enable affects writers created from now on; the writer above stays
    // enabled.
    ASSERT_EQ(ddstest::setAutoenable(publisher_, false), DDS_RETCODE_OK);
    DDS_DataWriter *disabled = writer();
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(disabled, nullptr, nullptr, &sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_NOT_ENABLED);
    // The same write that was just refused succeeds after enable, so the disabled state was the
    // one thing in its way.
    ASSERT_EQ(DDS_DataWriter_enable(disabled), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(disabled, nullptr, nullptr, &sample, &DDS_HANDLE_NIL),
              DDS_RETCODE_OK);
}

TEST_F(DataWriterTest, CreateLookupAndDelete) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    // Lookup goes by topic name, and the same name gives null again once the writer is deleted
    // below.
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Bytes"), w);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Other"), nullptr);
    {
        LogCapture log;
        // A publisher with a writer refuses deletion, and so does its topic.
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, publisher_), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic_), DDS_RETCODE_PRECONDITION_NOT_MET);
        DDS_Publisher *other =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(other, nullptr);
        // The writer is valid but belongs to the first publisher, so the second one answers with
        // an unmet precondition and not with a bad parameter.
        EXPECT_EQ(DDS_Publisher_delete_datawriter(other, w), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, nullptr, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        // A topic of another participant is refused.
        DDS_DomainParticipant *second = make();
        ASSERT_NE(second, nullptr);
        const PRESTypePlugin unkeyed = topictest::plugin(false);
        ASSERT_EQ(DDS_DomainParticipant_register_type(second, "TestType", &unkeyed, nullptr), DDS_RETCODE_OK);
        // The foreign topic carries the same name as the local one, so a check by name would let
        // it through; the refusal has to come from the participant it belongs to.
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
    // The publisher was deleted along with the other contained entities, so the pointer is cleared
    // to keep later code from using it.
    publisher_ = nullptr;
}

TEST_F(DataWriterTest, DefaultWriterQosOfThePublisher) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    // Any depth other than the built-in 1 would do; 7 is easy to recognise when it comes back from
    // the writer.
    qos.history.depth = 7;
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    // The helper passes the default constant, which stands for the publisher's stored default and
    // not for fixed values, so this writer gets depth 7.
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    DDS_DataWriterQos got;
    DDS_DataWriterQos_initialize(&got);
    ASSERT_EQ(DDS_DataWriter_get_qos(w, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 7);
    // Passing the constant to the setter resets the stored default, and the depth read back
    // returns to 1.
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &DDS_DATAWRITER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 1);
    {
        LogCapture log;
        // The record still holds the earlier values, so the depth of 0 is what makes the policies
        // inconsistent and the setter refuse them.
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
    // Both writers exist before the reader appears, so one arrival gives a match on the reliable
    // writer and an incompatibility on the best-effort one.
    DDS_DataWriter *bestEffort = writer(&qos);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(bestEffort, nullptr);
    DDS_DataWriter *reliable = writer();
    ASSERT_NE(reliable, nullptr);
    makeReader();  // asks for reliability

    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(reliable, &matched), DDS_RETCODE_OK);
    // The first read reports one match as total, current and change. Reading clears the change, so
    // the second read has a change of 0.
    EXPECT_EQ(matched.total_count, 1);
    EXPECT_EQ(matched.current_count, 1);
    EXPECT_EQ(matched.total_count_change, 1);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(reliable, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count_change, 0);

    DDS_OfferedIncompatibleQosStatus incompatible{};
    // The getter copies policy counts into this sequence, so it must be a valid empty sequence
    // before the call, and it is finalized at the end because it may own memory by then.
    DDS_QosPolicyCountSeq_initialize(&incompatible.policies);
    // The pending bit is set until the getter takes the status; the same expression after the call
    // gives 0.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(bestEffort)) & DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
              0u);
    ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(bestEffort, &incompatible), DDS_RETCODE_OK);
    EXPECT_EQ(incompatible.total_count, 1);
    // The reader requests reliable delivery and the writer offers best effort, so reliability is
    // the policy that is named.
    EXPECT_EQ(incompatible.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(bestEffort)) & DDS_OFFERED_INCOMPATIBLE_QOS_STATUS,
              0u);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(bestEffort, &matched), DDS_RETCODE_OK);
    // A refused reader is not a matched one, so the best-effort writer counts no current match.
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
    // With this answer the inherited SetUp registers the keyed string plugin instead of the octets
    // one, and take() returns each sample's value member.
    bool keyed() const override { return true; }
};

DDS_KeyedString keyedString(const char *key, const char *value) {
    // Key and value are borrowed without a copy; the casts only satisfy the struct's non-const
    // members, so such a sample must not be modified or freed through them.
    return DDS_KeyedString{const_cast<char *>(key), const_cast<char *>(value)};
}

TEST_F(KeyedWriterTest, RegisterLookupDisposeAndUnregister) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    const DDS_KeyedString b = keyedString("b", "2");
    // A lookup does not register anything: before the registration below the handle is nil, and
    // afterwards it equals the one the registration returned.
    const DDS_InstanceHandle_t unknown = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&unknown, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_untypedI(w, &a);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&ha, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t found = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &ha));

    // The data and the handle name the same instance, which is what the writer requires when both
    // are given.
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &ha), DDS_RETCODE_OK);
    // Disposed by its handle alone.
    ASSERT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, nullptr, &ha), DDS_RETCODE_OK);
    std::vector<DDS_InstanceStateKind> states;
    // The write arrives as "1", and the dispose as an entry without data whose state is checked
    // below.
    EXPECT_EQ(take(&states), (std::vector<std::string>{"1", ""}));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(states.back()), PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE);

    LogCapture log;
    // An instance the writer never wrote, and bad arguments.
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &b, &DDS_HANDLE_NIL),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // With neither a sample nor a handle nothing names the instance, so this is a bad argument.
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, nullptr, &DDS_HANDLE_NIL),
              DDS_RETCODE_BAD_PARAMETER);
    const DDS_Time_t badStamp{1, 1000000000u};
    EXPECT_EQ(DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &badStamp),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(w, nullptr, &a, &ha, &badStamp),
              DDS_RETCODE_BAD_PARAMETER);
    const DDS_InstanceHandle_t none = DDS_DataWriter_register_instance_untypedI(w, nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&none, &DDS_HANDLE_NIL));

    const DDS_Time_t stamp{5, 0};
    // The nil handle is fine here because the sample supplies the key.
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
    // Without this flag the parameters keep the identity the caller passed in; with it the write
    // stores the identity the sample really got.
    params.write_back_identity = DDS_BOOLEAN_TRUE;
    params.source_timestamp = DDS_Time_t{42, 7};
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_OK);
    const DDS_SequenceNumber_t first = params.identity.sequence_number;
    // The automatic value has all bits set in the low half, so anything else shows that a real
    // number was written back.
    EXPECT_NE(first.low, 0xffffffffu);
    // The previous write left a concrete identity in the record. Unless it is reset, the next
    // write would take that as an identity given by the caller and not assign a new one.
    params.identity = DDS_AUTO_SAMPLE_IDENTITY;
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_OK);
    // The second write takes the next number, so the low half grows by exactly one.
    EXPECT_EQ(params.identity.sequence_number.low, first.low + 1);

    // Disposed by the parameters' handle alone.
    params.handle = DDS_DataWriter_lookup_instance_untypedI(w, &a);
    ASSERT_EQ(DDS_DataWriter_dispose_w_params_untyped_generalI(w, nullptr, nullptr, &params), DDS_RETCODE_OK);
    std::vector<DDS_InstanceStateKind> states;
    // Two writes and one dispose make three entries, and the last of them carries the disposed
    // state.
    EXPECT_EQ(take(&states).size(), 3u);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(static_cast<std::uint32_t>(states.back()), PRES_NOT_ALIVE_DISPOSED_INSTANCE_STATE);

    LogCapture log;
    // The source timestamp is still valid at this point, so the refusal comes from having neither
    // an instance nor a handle.
    params.handle = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_DataWriter_unregister_instance_w_params_untyped_generalI(w, nullptr, nullptr, &params),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // This is done last, since the record is unusable for further writes once its nanoseconds are
    // out of range.
    params.source_timestamp.nanosec = 1000000000u;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &params), DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t_finalize(&params);
}

// The identity a write gives its sample, and the related identity, reach
// the reader's sample information as the writer states them; without one
// the sample carries the writer's own, as written back.
TEST_F(KeyedWriterTest, ReadersSeeTheIdentitiesAWriteGave) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    DDS_WriteParams_t given;
    DDS_WriteParams_t_initialize(&given);
    for (int i = 0; i < 16; ++i) {
        given.identity.writer_guid.value[i] = static_cast<DDS_Octet>(i + 1);
        // The two GUIDs get separate patterns, 1 to 16 and 0xA0 to 0xAF, so swapped or partly
        // copied identities cannot compare equal.
        given.related_sample_identity.writer_guid.value[i] = static_cast<DDS_Octet>(0xA0 + i);
    }
    given.identity.sequence_number = {0, 7};
    // A high half of 1 checks that both halves of the number travel; the given identity above uses
    // only the low one.
    given.related_sample_identity.sequence_number = {1, 3};
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &given), DDS_RETCODE_OK);
    DDS_WriteParams_t own;
    DDS_WriteParams_t_initialize(&own);
    // This record states no identity, so the writer assigns one, and the flag brings it back for
    // comparison with what the reader sees.
    own.write_back_identity = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, &own), DDS_RETCODE_OK);
    // A plain write names no parameters at all.
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // The samples are taken directly from the core reader and not through take(), because the
    // check needs their sample information; the loan must then be finished here.
    REDAWorker *worker = ddstest::workerOf(readerParticipant_);
    void **data = nullptr;
    DDS_SampleInfo **infos = nullptr;
    DDS_Long n = 0;
    ASSERT_TRUE(PRESPsReader_take(reader_, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                  PRES_ANY_STATE, worker));
    // The indices below rely on the three samples arriving in write order: given identity, own
    // identity, plain write.
    ASSERT_EQ(n, 3);
    auto sameIdentity = [](const DDS_SampleIdentity_t &x, const DDS_SampleIdentity_t &y) {
        return DDS_SampleIdentity_equals(&x, &y);
    };
    EXPECT_TRUE(sameIdentity(infos[0]->sample_identity, given.identity));
    EXPECT_TRUE(sameIdentity(infos[0]->related_sample_identity, given.related_sample_identity));
    EXPECT_TRUE(sameIdentity(infos[1]->sample_identity, own.identity));
    // A write that relates to no sample leaves the related identity unknown,
    // with parameters or without.
    EXPECT_TRUE(sameIdentity(infos[1]->related_sample_identity, DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(sameIdentity(infos[2]->related_sample_identity, DDS_UNKNOWN_SAMPLE_IDENTITY));
    // The plain write follows the one that reported its identity, so its expected identity is the
    // same GUID with the number one higher.
    DDS_SampleIdentity_t next = own.identity;
    ++next.sequence_number.low;
    EXPECT_TRUE(sameIdentity(infos[2]->sample_identity, next));
    PRESPsReader_finish(reader_, data, infos, n, false, worker);

    // The writer wrote for one original writer, the given identity.
    DDS_VirtualWriterInfoSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_virtual_writer_info_list(w, &list), DDS_RETCODE_OK);
    // Of the three writes only the first stated an identity of its own, so the list has a single
    // entry, with that GUID and its number 7.
    ASSERT_EQ(DDS_VirtualWriterInfoSeq_get_length(&list), 1);
    const DDS_VirtualWriterInfo *info = DDS_VirtualWriterInfoSeq_get_reference(&list, 0);
    EXPECT_TRUE(DDS_GUID_equals(&info->virtual_guid, &given.identity.writer_guid));
    EXPECT_EQ(info->virtual_sequence_number.low, 7u);
    DDS_VirtualWriterInfoSeq_finalize(&list);
    DDS_VirtualWriterInfo slot[1];
    DDS_VirtualWriterInfoSeq tooShort = DDS_SEQUENCE_INITIALIZER;
    // The sequence is lent a slot with length and maximum 0, so even a single entry does not fit
    // and it cannot grow; the writer reports the missing room in the log.
    ASSERT_TRUE(DDS_VirtualWriterInfoSeq_loan_contiguous(&tooShort, slot, 0, 0));
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataWriter_get_virtual_writer_info_list(w, &tooShort), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("virtual_writer_info_list maximum"));
        EXPECT_EQ(DDS_DataWriter_get_virtual_writer_info_list(w, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // The slot is a local array, so the sequence lets go of it before both leave scope.
    DDS_VirtualWriterInfoSeq_unloan(&tooShort);
    DDS_WriteParams_t_finalize(&given);
    DDS_WriteParams_t_finalize(&own);
}

// Every member of the untyped family refuses bad arguments with its code
// and names the argument; the order of the checks shows where two are bad.
TEST_F(KeyedWriterTest, TheFamilyChecksItsArguments) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    // The handle of a registered instance is the base for the variants below, each of which
    // changes one thing about it.
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_untypedI(w, &a);
    ASSERT_EQ(ha.kind, DDS_INSTANCE_HANDLE_KIND_XCDR);
    // Key hash and instance stay valid and only the kind differs, so a refusal of this handle can
    // come from nothing but its kind.
    DDS_InstanceHandle_t xcdr2 = ha;
    xcdr2.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2;
    DDS_InstanceHandle_t secure = ha;
    secure.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
    DDS_InstanceHandle_t unknown = ha;
    // Flipping all bits of the last octet gives a hash that surely differs from the registered one
    // while kind and length stay acceptable, so it passes the form checks and fails the lookup.
    unknown.key_hash.value[15] ^= 0xff;
    const DDS_Time_t negative{-1, 0};
    const DDS_Time_t tooManyNanos{0, 1000000000u};
    // 999999999 and 1000000000 sit on either side of the limit: the first must be accepted and the
    // second refused.
    const DDS_Time_t lastNano{0, 999999999u};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_GUID_t stranger{};
    stranger.value[0] = 0x42;
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    // Register and lookup return a handle and no code. Mapping nil to BAD_PARAMETER and anything
    // else to OK lets them share the table with the other operations.
    const auto rc = [](DDS_InstanceHandle_t h) {
        return DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL) ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_OK;
    };
    struct Case {
        const char *name;
        // The calls capture the locals above by reference and run later in the loop, so those
        // locals must live until the table has been worked through.
        std::function<DDS_ReturnCode_t()> call;
        DDS_ReturnCode_t expected;
        const char *logged;  // nullptr: nothing
    };
    // Where two arguments are bad, the logged text shows which check runs first. The stamped write
    // with an xcdr2 handle and a negative time reports the timestamp, while the stamped dispose
    // with an xcdr2 handle and no timestamp reports the handle. In the writes with several nulls,
    // the order is writer, then data, then handle.
    const std::vector<Case> cases = {
        {"write without writer",
         [&] { return DDS_DataWriter_write_untyped_generalI(nullptr, nullptr, nullptr, nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: self"},
        {"write without data",
         [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: data"},
        {"write without handle",
         [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: handle"},
        {"write with an xcdr2 handle",
         [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &xcdr2); },
         DDS_RETCODE_BAD_PARAMETER, "Unexpected 'Non-Secure'-'xcdr2' instance handle"},
        {"write with its own handle",
         [&] { return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &ha); }, DDS_RETCODE_OK, nullptr},
        {"write stamped before zero",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &xcdr2, &negative); },
         DDS_RETCODE_BAD_PARAMETER, "Bad parameter: source_timestamp"},
        {"write stamped with too many nanoseconds",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &tooManyNanos); },
         DDS_RETCODE_BAD_PARAMETER, "inconsistent source_timestamp"},
        {"write stamped at the last nanosecond",
         [&] { return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &lastNano); },
         DDS_RETCODE_OK, nullptr},
        {"write without parameters",
         [&] { return DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &a, nullptr); },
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
         [&] {
             // Sample and handle are valid in this call, which leaves the nanoseconds as the one
             // reason for the refusal.
             return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, &a, &ha, &tooManyNanos);
         },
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
        // A new capture for each case keeps the message of an earlier case from satisfying a later
        // one.
        LogCapture log;
        EXPECT_EQ(c.call(), c.expected) << c.name;
        // A null text skips the log check; it does not demand that the log stay empty.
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
    // The handle comes back in two ways, as the return value and in the parameters, and both must
    // agree.
    const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_w_params_untypedI(w, &a, &params);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&ha, &DDS_HANDLE_NIL));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&params.handle, &ha));
    // This instance is never registered explicitly; the write with a nil handle creates it, which
    // the lookup below confirms.
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &b, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t hb = DDS_DataWriter_lookup_instance_untypedI(w, &b);
    ASSERT_FALSE(DDS_InstanceHandle_equals(&hb, &DDS_HANDLE_NIL));
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(DDS_DataWriter_get_key_value_untypedI(w, holder, &ha), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "alpha");
    // The same holder is used again, so its earlier key "alpha" must be replaced by "beta".
    ASSERT_EQ(DDS_DataWriter_get_key_value_untypedI(w, holder, &hb), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "beta");
    // A given identity is the one the write reports.
    params.write_back_identity = DDS_BOOLEAN_TRUE;
    // The registration left the first instance's handle in the parameters; nil lets the sample's
    // key decide again.
    params.handle = DDS_HANDLE_NIL;
    params.identity.writer_guid.value[3] = 9;
    params.identity.sequence_number = DDS_SequenceNumber_t{0, 77};
    // A copy is kept because the write may store into the parameters; comparing them only with
    // themselves would prove nothing.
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
    // The holder starts with one octet, so the length check after the loop can tell whether the
    // key getter touched it.
    DDS_Octets holder = octets("y");
    // The handle has a full length of 16 and the usual kind, so it passes the form checks; it
    // names no real instance, which does not matter for operations that do nothing.
    const DDS_InstanceHandle_t some = {{{1}, 16}, DDS_INSTANCE_HANDLE_KIND_XCDR};
    // Operations that return a handle report "nothing done" as nil, where the others return OK.
    const auto nil = [](DDS_InstanceHandle_t h) { return DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL); };
    struct Case {
        // Each call reduces its outcome to a bool, so operations returning a code and those
        // returning a handle fit the same table.
        std::function<bool()> call;
        const char *warning;
    };
    const std::vector<Case> cases = {
        {[&] { return DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &sample, &some) == DDS_RETCODE_OK; },
         "disposing unkeyed instance"},
        {[&] {
             return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &sample, &some) == DDS_RETCODE_OK;
         },
         "unregistering unkeyed instance"},
        {[&] { return DDS_DataWriter_get_key_value_untypedI(w, &holder, &some) == DDS_RETCODE_OK; },
         "get key for unkeyed type"},
        {[&] { return nil(DDS_DataWriter_register_instance_untypedI(w, &sample)); }, "registering unkeyed instance"},
        {[&] { return nil(DDS_DataWriter_lookup_instance_untypedI(w, &sample)); }, "lookup instance for unkeyed type"},
    };
    // Both halves are needed: the outcome alone looks like success, and only the warning tells the
    // caller that nothing happened.
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.call()) << c.warning;
        EXPECT_TRUE(log.contains(c.warning)) << log.all();
    }
    // The length is still 1, so the key getter returned OK without writing to the holder.
    EXPECT_EQ(holder.length, 1);
    LogCapture log;
    // The result is left unchecked on purpose of the test's scope: what matters is that this
    // variant does not log the unkeyed warning the plain register logs.
    DDS_DataWriter_register_instance_w_timestamp_untypedI(w, &sample, &stamp);
    EXPECT_FALSE(log.contains("unkeyed")) << log.all();
}

// A writer that is not enabled refuses every member, after the argument
// and handle checks.
TEST_F(KeyedWriterTest, ADisabledWriterRefusesTheFamily) {
    // Auto-enable goes off before the writer is created, as it decides the writer's state at
    // creation.
    ASSERT_EQ(ddstest::setAutoenable(publisher_, false), DDS_RETCODE_OK);
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    const DDS_KeyedString a = keyedString("a", "1");
    const DDS_InstanceHandle_t some = {{{1}, 16}, DDS_INSTANCE_HANDLE_KIND_XCDR};
    // The wrong kind is refused as a bad parameter although the writer is disabled, which shows
    // that the handle check comes before the state check.
    DDS_InstanceHandle_t wrongKind = some;
    wrongKind.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2;
    DDS_KeyedString holder = keyedString("k", "v");
    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &a, &wrongKind), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &a, &some), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &a, &some), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_get_key_value_untypedI(w, &holder, &some), DDS_RETCODE_NOT_ENABLED);
    // A registration has no return code to carry the refusal, so it is seen as a nil handle.
    const DDS_InstanceHandle_t registered = DDS_DataWriter_register_instance_untypedI(w, &a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&registered, &DDS_HANDLE_NIL));
    // With no time to wait, the call returns at once whether or not the state check is there; the
    // code tells the two apart.
    const DDS_Duration_t wait{0, 0};
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w, &wait), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_flush(w), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_assert_liveliness(w), DDS_RETCODE_NOT_ENABLED);
    EXPECT_TRUE(log.contains("not enabled"));
    // The last two operations are repeated after enable and succeed, so only the state had stopped
    // them.
    ASSERT_EQ(DDS_DataWriter_enable(w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_flush(w), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_assert_liveliness(w), DDS_RETCODE_OK);
}

// ---- Listeners -------------------------------------------------------------------------------

DDS_DataWriterListener listenerOf(Seen *seen) {
    // The listener holds a bare pointer to the record, so the record must outlive every writer or
    // publisher the listener is installed on. The lambdas capture nothing, which is what allows
    // them to convert to the C function pointers.
    DDS_DataWriterListener l{};
    l.listener_data = seen;
    l.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *status) {
        auto *s = static_cast<Seen *>(data);
        // The status is stored before the event is added. A test that waits for the event and then
        // reads the status therefore sees the value belonging to it; the same order is kept in the
        // callbacks below.
        s->matched = *status;
        s->add("matched", w);
    };
    l.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *status) {
        auto *s = static_cast<Seen *>(data);
        // Only the policy id is kept, so nothing refers to the status record after the callback
        // returns.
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
    // The status condition embeds its base condition, and the trigger value is read through that
    // member.
    return DDS_Condition_get_trigger_value(&DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(w))->_as_condition);
}

// An event goes to the writer's listener when its mask takes it, else to
// the publisher's, whose callback receives the writer; a callback that ran
// has taken the change, and the status condition follows.
TEST_F(DataWriterTest, EventsReachTheWritersThenThePublishersListenerByMask) {
    // The fixture's record is used and not a local one: TearDown destroys the reader while these
    // writers still exist, and the unmatch it causes calls their listeners again.
    Seen &seen = seen_;
    const DDS_DataWriterListener writerListener = listenerOf(&seen);
    DDS_PublisherListener publisherListener{};
    // The publisher's listener takes the leading bytes of the writer's, which relies on the two
    // structs sharing their layout over that size.
    std::memcpy(static_cast<void *>(&publisherListener), &writerListener, sizeof publisherListener);
    // The publisher's mask takes only the incompatibility and the writers' masks only the match,
    // so each of the two events has exactly one listener to go to.
    ASSERT_EQ(DDS_Publisher_set_listener(publisher_, &publisherListener, DDS_OFFERED_INCOMPATIBLE_QOS_STATUS),
              DDS_RETCODE_OK);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *bestEffort =
        DDS_Publisher_create_datawriter(publisher_, topic_, &qos, &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(bestEffort, nullptr);
    DDS_DataWriter *reliable = DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT,
                                                               &writerListener, DDS_PUBLICATION_MATCHED_STATUS);
    ASSERT_NE(reliable, nullptr);
    makeReader();  // reliable: matches one writer, refuses the other

    auto events = seen.all();
    // The two events may come in either order. Sorting the pairs puts "incompatible" before
    // "matched", and the comparison no longer depends on which writer the reader met first.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::pair<std::string, DDS_DataWriter *>>{{"incompatible", bestEffort},
                                                                             {"matched", reliable}}));
    EXPECT_EQ(seen.policy, DDS_RELIABILITY_QOS_POLICY_ID);
    // The callback saw one current match and a change of 1, while the getter at the end of the
    // test finds the change already taken.
    EXPECT_EQ(seen.matched.current_count, 1);
    EXPECT_EQ(seen.matched.total_count_change, 1);
    // The reliable writer also has an active reliable reader now, a change
    // no listener took: its getter takes it back.
    DDS_ReliableReaderActivityChangedStatus activity{};
    // If this change stayed pending, the reliable writer's condition would still trigger in the
    // loop below, although no match or incompatibility was left.
    ASSERT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(reliable, &activity), DDS_RETCODE_OK);
    EXPECT_EQ(activity.active_count, 1);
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
    // Nothing has matched yet, so no status is pending and the condition rests.
    EXPECT_FALSE(triggered(w));
    makeReader();
    // The status bit and the condition must agree: both are raised by the match, as no listener is
    // there to take it.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) & DDS_PUBLICATION_MATCHED_STATUS, 0u);
    EXPECT_TRUE(triggered(w));
    DDS_PublicationMatchedStatus matched{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(w, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) & DDS_PUBLICATION_MATCHED_STATUS, 0u);
    // The reliable reader is also an active reliable reader of the writer.
    EXPECT_TRUE(triggered(w));
    DDS_ReliableReaderActivityChangedStatus activity{};
    ASSERT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(w, &activity), DDS_RETCODE_OK);
    // The condition rests only when the last pending status has been read; taking the match alone
    // was not enough above.
    EXPECT_FALSE(triggered(w));
}

TEST_F(DataWriterTest, SetAndGetListeners) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    Seen &seen = seen_;
    const DDS_DataWriterListener full = listenerOf(&seen);
    ASSERT_EQ(DDS_DataWriter_set_listener(w, &full, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_OK);
    // The copy differs in the one callback that the mask below asks for, so mask and listener
    // contradict each other.
    DDS_DataWriterListener lacking = full;
    lacking.on_publication_matched = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataWriter_set_listener(w, &lacking, DDS_PUBLICATION_MATCHED_STATUS), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("listener (mask mismatch)"));
        EXPECT_TRUE(log.contains("DDS_PUBLICATION_MATCHED_STATUS is set in status mask, but on_publication_matched"));
        // Creation applies the same check as the setter, and a refused listener means no writer at
        // all.
        EXPECT_EQ(DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, &lacking,
                                                  DDS_PUBLICATION_MATCHED_STATUS),
                  nullptr);
    }
    // The refused listener left the old one.
    EXPECT_EQ(DDS_DataWriter_get_listener(w).on_publication_matched, full.on_publication_matched);
    {
        LogCapture log;
        // An empty mask asks for no callback, so the same listener is now accepted and only noted
        // in the log.
        ASSERT_EQ(DDS_DataWriter_set_listener(w, &lacking, 0), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("empty status mask"));
    }
    ASSERT_EQ(DDS_DataWriter_set_listener(w, nullptr, 0), DDS_RETCODE_OK);
    const DDS_DataWriterListener none = DDS_DataWriter_get_listener(w);
    const DDS_DataWriterListener zero{};
    // After removal the returned struct is compared bytewise with a zeroed one, which covers the
    // listener data and all callbacks at once.
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof zero), 0);
    // A match that happens after the removal must leave the record empty, so no earlier listener
    // is still being called.
    makeReader();
    EXPECT_TRUE(seen.all().empty());

    LogCapture log;
    const DDS_PublisherListener nothing = DDS_Publisher_get_listener(nullptr);
    EXPECT_EQ(std::memcmp(&nothing, &zero, sizeof zero), 0);
    EXPECT_EQ(DDS_Publisher_set_listener(nullptr, nullptr, 0), DDS_RETCODE_BAD_PARAMETER);
}

// A writer of manual liveliness that neither writes nor asserts within its
// lease loses its liveliness once, and again after each assertion.
// A manual writer loses its liveliness once per lease without an
// assertion: its own for either kind, its participant's for a writer whose
// liveliness is by participant.
TEST_F(DataWriterTest, ManualLivelinessIsLostWithoutAssertions) {
    struct Case {
        DDS_LivelinessQosPolicyKind kind;
        // This selects who asserts in the loop body: the participant for one kind, the writer
        // itself for the other.
        bool byParticipant;
    };
    for (const Case c :
         {Case{DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, false}, Case{DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, true}}) {
        SCOPED_TRACE(c.kind);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        qos.liveliness.kind = c.kind;
        // The lease is 20000000 nanoseconds, or 20 milliseconds, short enough for the test to wait
        // through two expiries.
        qos.liveliness.lease_duration = DDS_Duration_t{0, 20000000};
        // The record belongs to the loop body, so the writer that points to it through its
        // listener must be deleted before the iteration ends.
        Seen seen;
        const DDS_DataWriterListener listener = listenerOf(&seen);
        DDS_DataWriter *w =
            DDS_Publisher_create_datawriter(publisher_, topic_, &qos, &listener, DDS_LIVELINESS_LOST_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(w, nullptr);
        TestSignal poll;
        // The loss is reported from outside this thread, so the test waits for it and does not
        // check directly. No assertion was made yet, so the first lease runs out by itself.
        ASSERT_TRUE(poll.waitUntil([&] { return seen.all().size() == 1; }));
        EXPECT_EQ(seen.livelinessLost, 1);
        // The assertion brings the writer back to life. With no further one the lease expires
        // again, which raises the total from 1 to 2.
        ASSERT_EQ(c.byParticipant ? DDS_DomainParticipant_assert_liveliness(participant_)
                                  : DDS_DataWriter_assert_liveliness(w),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(poll.waitUntil([&] { return seen.all().size() == 2; }));
        EXPECT_EQ(seen.livelinessLost, 2);
        // The change is taken once the listener has returned, which may be
        // a moment after it recorded the call.
        ASSERT_TRUE(poll.waitUntil([&] {
            return (DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(w)) & DDS_LIVELINESS_LOST_STATUS) == 0;
        }));
        DDS_LivelinessLostStatus lost{};
        ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &lost), DDS_RETCODE_OK);
        EXPECT_EQ(lost.total_count, 2);
        // The callback has taken the change, so only the total of 2 is left to read.
        EXPECT_EQ(lost.total_count_change, 0);
        // Deleted before its listener's record goes.
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}

// Publishers and writers made while the participant was disabled are
// enabled with it, and the writer then publishes.
TEST_F(DataWriterTest, EnablingTheParticipantEnablesItsPublishersAndWriters) {
    DDS_DomainParticipant *p = nullptr;
    {
        // The guard lives for this block only, so the participant is created disabled and those
        // made later, such as the reader's, are enabled as usual.
        ddstest::FactoryAutoenableOff off;
        p = make();
    }
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p)));
    ASSERT_EQ(DDS_DomainParticipant_register_type(p, typeName(), plugin_, nullptr), DDS_RETCODE_OK);
    DDS_Topic *t = topic("Bytes", typeName(), p);
    ASSERT_NE(t, nullptr);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pub, nullptr);
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(pub, t, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    // The publisher QoS is the default, so it is the disabled participant that keeps both the
    // publisher and its writer from being enabled at creation.
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    makeReader();
    // A single call on the participant has to enable the publisher and then its writer; neither is
    // enabled by hand.
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(p)), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w)));
    const DDS_Octets sample = octets("late");
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // The reader was made before the enable, so the sample arriving shows that the late writer was
    // matched with it.
    EXPECT_EQ(take(), (std::vector<std::string>{"late"}));
}

TEST_F(DataWriterTest, AllWritersOfThePublisherInTheOrderOfCreation) {
    // A braced list is evaluated from left to right, so the index in the array is the order of
    // creation that the checks below rely on.
    DDS_DataWriter *made[3] = {writer(), writer(), writer()};
    for (DDS_DataWriter *w : made) {
        ASSERT_NE(w, nullptr);
    }
    DDS_DataWriterSeq owned = DDS_SEQUENCE_INITIALIZER;
    // The sequence starts empty and owns its memory, so the call can grow it to all three writers.
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriterSeq_get_length(&owned), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        EXPECT_EQ(*DDS_DataWriterSeq_get_reference(&owned, i), made[i]);
    }
    DDS_DataWriterSeq_finalize(&owned);
    // A loaned sequence keeps its room: the first writers, and the shortage.
    DDS_DataWriter *room[2] = {};
    DDS_DataWriterSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // Length 0 and room for two, against three writers: the call must fill the two places, report
    // the shortage and leave the third writer out.
    ASSERT_TRUE(DDS_DataWriterSeq_loan_contiguous(&loaned, room, 0, 2));
    {
        LogCapture log;
        EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    // The length is set even though the call failed, so the caller can use the writers that did
    // fit.
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&loaned), 2);
    EXPECT_EQ(room[0], made[0]);
    EXPECT_EQ(room[1], made[1]);
    DDS_DataWriterSeq_unloan(&loaned);
    LogCapture log;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher_, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// ---- Writer-side filtering ------------------------------------------------------------

// A class whose writer side passes the readers compiled with "even" a
// sample of even length, answers no choice for "?", and declines to filter
// for any other expression; it counts its writer-side calls.
struct EvenLengthClass {
    std::mutex mutex;
    // Holds the cookie of each reader the class agreed to filter for, copied at compile time;
    // these are the readers an even sample is passed to.
    std::vector<std::array<DDS_Octet, 16>> readers;
    // Backing storage for the answer given to the writer. The sequence below points into it, so it
    // must stay unchanged until the loan is returned.
    std::vector<DDS_Cookie_t> cookies;
    DDS_CookieSeq passed = DDS_SEQUENCE_INITIALIZER;
    int attached = 0;
    int detached = 0;
    int finalized = 0;
    int evaluated = 0;
    // Set by the test before its first write, because the evaluation asks this writer for its
    // history count.
    PRESPsWriter *writer = nullptr;
    // A history count is never negative, so -1 remaining here would mean that the filter did not
    // run.
    DDS_Long historySeenByFilter = -1;

    static EvenLengthClass *of(void *data) { return static_cast<EvenLengthClass *>(data); }
    static DDS_ReturnCode_t compile(void *, void **compiled, const char *, const DDS_StringSeq *, const DDS_TypeCode *,
                                    const char *, void *) {
        *compiled = nullptr;
        return DDS_RETCODE_OK;
    }
    // The reader side passes everything, so any sample a reader misses was held back on the
    // writer's side.
    static DDS_Boolean evaluate(void *, void *, const void *, const DDS_FilterSampleInfo *) { return DDS_BOOLEAN_TRUE; }
    static void finalize(void *, void *) {}
    static DDS_ReturnCode_t attach(void *data, void **state, void *) {
        // Attaching is counted to show that one writer takes the class once, however many readers
        // use it. The class itself serves as the state.
        ++of(data)->attached;
        *state = data;
        return DDS_RETCODE_OK;
    }
    static void detach(void *data, void *) { ++of(data)->detached; }
    static DDS_ReturnCode_t writerCompile(void *data, void *, DDS_ExpressionProperty *property, const char *expression,
                                          const DDS_StringSeq *, const DDS_TypeCode *, const char *,
                                          const DDS_Cookie_t *cookie) {
        EvenLengthClass *c = of(data);
        // This flag is the answer to the writer: true accepts the reader for writer-side
        // filtering, false leaves it to receive everything. Both cases return OK, since declining
        // is not an error.
        property->writer_side_filter_optimization = std::strcmp(expression, "even") == 0;
        if (property->writer_side_filter_optimization) {
            std::array<DDS_Octet, 16> key{};
            for (int i = 0; i < 16; ++i) {
                // The cookie identifies the reader with 16 octets. They are copied out, so the
                // class does not depend on the cookie after this call.
                key[static_cast<std::size_t>(i)] = *DDS_OctetSeq_get_reference(&cookie->value, i);
            }
            c->readers.push_back(key);
        }
        return DDS_RETCODE_OK;
    }
    static void writerFinalize(void *data, void *, const DDS_Cookie_t *) { ++of(data)->finalized; }
    static DDS_CookieSeq *writerEvaluate(void *data, void *, const void *sample, const DDS_FilterSampleInfo *) {
        EvenLengthClass *c = of(data);
        ++c->evaluated;
        // The writer's own state is free while its filter runs.
        c->historySeenByFilter = PRESPsWriter_getHistoryCount(c->writer);
        const auto *o = static_cast<const DDS_Octets *>(sample);
        // Null means that the class makes no choice, which is different from an empty answer: null
        // lets every reader have the sample, an empty sequence none of the filtered ones.
        if (o->length == 1 && o->value[0] == '?') {
            return nullptr;
        }
        // An even length gives one cookie per accepted reader, an odd length gives none. For one
        // accepted reader, "ab" yields one cookie and "abc" an empty list.
        c->cookies.assign(o->length % 2 == 0 ? c->readers.size() : 0, DDS_Cookie_t{});
        for (std::size_t i = 0; i < c->cookies.size(); ++i) {
            DDS_Cookie_t_initialize(&c->cookies[i]);
            // The cookie borrows the octets stored in the reader list and owns nothing, so it has
            // to be unloaned and not finalized.
            DDS_OctetSeq_loan_contiguous(&c->cookies[i].value, c->readers[i].data(), 16, 16);
        }
        const auto n = static_cast<DDS_Long>(c->cookies.size());
        // Length and maximum are both the number of cookies, so the sequence is a full view of the
        // vector.
        DDS_CookieSeq_loan_contiguous(&c->passed, c->cookies.data(), n, n);
        return &c->passed;
    }
    static void writerReturnLoan(void *data, void *, DDS_CookieSeq *seq) {
        EvenLengthClass *c = of(data);
        // The outer sequence is released first and then the cookies inside it, which undoes the
        // two loans made during evaluation.
        DDS_CookieSeq_unloan(seq);
        for (DDS_Cookie_t &cookie : c->cookies) {
            DDS_OctetSeq_unloan(&cookie.value);
        }
    }
    DDS_ContentFilter filter() {
        // The last member is the data pointer that each callback gets as its first argument. It
        // refers to this object, so the object must outlive the registration.
        return DDS_ContentFilter{compile,        writerCompile, evaluate, writerEvaluate,   finalize,
                                 writerFinalize, attach,        detach,   writerReturnLoan, this};
    }
};

// Core readers of the second participant whose filters the writer applies:
// the fixture's reader has none and receives everything.
class WriterSideFilterTest : public DataWriterTest {
protected:
    void SetUp() override {
        DataWriterTest::SetUp();
        // The unfiltered reader comes with every test, so there is a count of all samples written
        // to compare the filtered readers with.
        makeReader();
    }
    void TearDown() override {
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        // The added readers live in the fixture's reader group, so they are destroyed before the
        // base destroys the group.
        for (PRESPsReader *r : filtered_) {
            EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, r, nullptr, worker));
        }
        DataWriterTest::TearDown();
    }
    PRESPsReader *addReader() {
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        const PRESPsEndpointTopic t{"Bytes", typeName(), plugin_, readerPluginData_};
        const PRESPsReaderQos q = readerQos();
        // The id is built from the number of readers added so far, 0x300 for the first and 0x301
        // for the second, which keeps them apart from each other and from the fixture's own 0x207.
        PRESPsReader *r = PRESPsReaderGroup_createReader(
            readerGroup_, &t, 0x300 + static_cast<DDS_UnsignedLong>(filtered_.size()), &q, nullptr, nullptr, worker);
        EXPECT_TRUE(PRESPsReader_enable(r, nullptr, worker));
        filtered_.push_back(r);
        return r;
    }
    void removeReader(PRESPsReader *r) {
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        // The reader leaves the list before it is destroyed, so that TearDown does not destroy it
        // a second time.
        filtered_.erase(std::find(filtered_.begin(), filtered_.end(), r));
        EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, r, nullptr, worker));
    }
    static DDS_GUID_t guidOf(PRESPsReader *r) {
        MIGRtpsGuid core{};
        PRESPsReader_getGuid(r, &core);
        // The filter expressions and write parameters need the public GUID type, so the core's
        // form is converted here once for both.
        DDS_GUID_t guid{};
        DDS_GUID_copy_from_pres_guid(&guid, &core);
        return guid;
    }
    static std::string hexOf(PRESPsReader *r) {
        const DDS_GUID_t g = guidOf(r);
        // The GUID is written as a hexadecimal octet literal for a filter expression: 16 octets
        // become 32 digits between the opening and closing parts.
        std::string out = "&hex(";
        for (DDS_Octet b : g.value) {
            static const char digits[] = "0123456789ABCDEF";
            // The high four bits come first, then the low four, so 0x2F becomes "2F".
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        return out + ")";
    }
    void setFilter(PRESPsReader *r, const char *className, const std::string &expression,
                   std::vector<const char *> parameters = {}) {
        // The property only points at the class name, the expression and the parameters; all of
        // them stay alive in the caller or in this call's arguments until the setter has returned.
        const PRESPsContentFilterProperty p{className, expression.c_str(), parameters.data(),
                                            static_cast<DDS_Long>(parameters.size()), plugin_->typeCode};
        ASSERT_TRUE(PRESPsReader_setContentFilterProperty(r, &p, nullptr));
    }
    // The samples each reader takes: the fixture's reader first.
    std::vector<int> received(const std::vector<PRESPsReader *> &readers) {
        // The first number is what the unfiltered reader took, and the others follow in the order
        // of the argument. A result of 1, 1, 0 for readers a and b means that b got nothing.
        std::vector<int> out{static_cast<int>(take().size())};
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        for (PRESPsReader *r : readers) {
            void **data = nullptr;
            DDS_SampleInfo **infos = nullptr;
            DDS_Long n = 0;
            EXPECT_TRUE(PRESPsReader_take(r, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                          PRES_ANY_STATE, worker));
            if (n > 0) {
                PRESPsReader_finish(r, data, infos, n, false, worker);
            }
            out.push_back(n);
        }
        return out;
    }
    DDS_ReturnCode_t writeTo(DDS_DataWriter *w, const char *text, PRESPsReader *addressee) {
        const DDS_Octets o = octets(text);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        // Without an addressee the related GUID keeps its initial value, which is no reader's
        // GUID, so the sample passes no filter that asks for one.
        if (addressee != nullptr) {
            params.related_reader_guid = guidOf(addressee);
        }
        const DDS_ReturnCode_t rc = DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &o, &params);
        DDS_WriteParams_t_finalize(&params);
        return rc;
    }

    std::vector<PRESPsReader *> filtered_;
};

// Readers asking for the samples addressed to them get only those; a
// changed filter and a removed one take effect on the next write.
TEST_F(WriterSideFilterTest, AReaderAddressedByGuidReceivesOnlyItsSamples) {
    PRESPsReader *a = addReader();
    PRESPsReader *b = addReader();
    for (PRESPsReader *r : {a, b}) {
        // Each reader asks for its own GUID, so a sample is meant for at most one of them.
        setFilter(r, "DDSSQL", "@related_reader_guid.value = " + hexOf(r));
    }
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(writeTo(w, "to a", a), DDS_RETCODE_OK);
    // The count is read after a write, because the writer takes up the readers' filters with its
    // next write.
    EXPECT_EQ(PRESPsWriter_getFilteredReaderCount(w->_writer), 2);
    EXPECT_EQ(received({a, b}), (std::vector<int>{1, 1, 0}));
    ASSERT_EQ(writeTo(w, "to b", b), DDS_RETCODE_OK);
    ASSERT_EQ(writeTo(w, "to nobody", nullptr), DDS_RETCODE_OK);
    // Two samples were written, one to b and one to nobody: the unfiltered reader has both, a has
    // none and b has its own.
    EXPECT_EQ(received({a, b}), (std::vector<int>{2, 0, 1}));

    // New parameters: b now asks for what is addressed to a.
    const std::string aHex = hexOf(a);
    // The GUID now comes in as a parameter and not as part of the expression. The sample addressed
    // to a therefore reaches both readers.
    setFilter(b, "DDSSQL", "@related_reader_guid.value = %0", {aHex.c_str()});
    ASSERT_EQ(writeTo(w, "to a", a), DDS_RETCODE_OK);
    EXPECT_EQ(received({a, b}), (std::vector<int>{1, 1, 1}));

    // An expression over the data is the reader's to apply.
    setFilter(b, "DDSSQL", "length > 2");
    ASSERT_EQ(writeTo(w, "to a", a), DDS_RETCODE_OK);
    // The count falls from 2 to 1 because the expression on b looks at the sample's data. The
    // sample "to a" has four octets, so b's condition holds for it and b receives it.
    EXPECT_EQ(PRESPsWriter_getFilteredReaderCount(w->_writer), 1);
    EXPECT_EQ(received({a, b}), (std::vector<int>{1, 1, 1}));

    // Filters of a class the writer's participant does not have are the reader's too.
    setFilter(b, "NoSuchClass", "anything");
    ASSERT_EQ(writeTo(w, "to a", a), DDS_RETCODE_OK);
    // With a filter the writer cannot apply, b is sent the sample; holding it back would lose data
    // that b's own side should judge.
    EXPECT_EQ(received({a, b}), (std::vector<int>{1, 1, 1}));

    // A null property takes the filter off the reader, and with a also removed the writer has no
    // one left to filter for.
    ASSERT_TRUE(PRESPsReader_setContentFilterProperty(b, nullptr, nullptr));
    removeReader(a);
    ASSERT_EQ(writeTo(w, "to nobody", nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(PRESPsWriter_getFilteredReaderCount(w->_writer), 0);
    // The sample addressed to nobody now reaches b, which no longer has a filter.
    EXPECT_EQ(received({b}), (std::vector<int>{1, 1}));
}

// A user class: its writer side runs with the writer's state free, a reader
// it declines is delivered everything, a "no choice" answer reaches every
// reader, and the writer gives the class back when it goes.
TEST_F(WriterSideFilterTest, AUserClassFiltersForTheReadersItAccepts) {
    EvenLengthClass cls;
    const DDS_ContentFilter f = cls.filter();
    // The class is registered before the readers' filters and the writer exist, so it can be found
    // by name when the writer looks at the filters.
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "EvenLength", &f), DDS_RETCODE_OK);
    PRESPsReader *even = addReader();
    PRESPsReader *declined = addReader();
    setFilter(even, "EvenLength", "even");
    // Any text other than "even" makes the class decline, so this reader must receive all samples.
    setFilter(declined, "EvenLength", "odd");
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    // The evaluation reads this pointer, so it has to be set before the first write.
    cls.writer = w->_writer;
    for (const char *text : {"ab", "abc", "?", "abcd"}) {
        ASSERT_EQ(writeTo(w, text, nullptr), DDS_RETCODE_OK);
    }
    // Of "ab", "abc", "?" and "abcd", the filtered reader misses only "abc": two have even length,
    // and for "?" the class makes no choice.
    EXPECT_EQ(received({even, declined}), (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(cls.attached, 1);
    // One evaluation for each of the four writes: the class answers once for all its readers and
    // is not asked per reader.
    EXPECT_EQ(cls.evaluated, 4);
    // A volatile writer keeps nothing its readers all have.
    EXPECT_EQ(cls.historySeenByFilter, 0);

    // The writer holds the class while it filters with it.
    {
        LogCapture log;
        // The writer still has the class attached, so the name cannot be unregistered yet; the
        // same call succeeds at the end of the test.
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "EvenLength"),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    removeReader(even);
    // The next write makes the writer notice that the reader is gone, which is why the finalize
    // count is checked after it.
    ASSERT_EQ(writeTo(w, "abc", nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(cls.finalized, 1);
    EXPECT_EQ(cls.evaluated, 4);  // no reader left to filter for
    // Deleting the writer detaches the class. That must happen before the unregistration and
    // before the local class object goes away.
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    EXPECT_EQ(cls.detached, 1);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "EvenLength"), DDS_RETCODE_OK);
}

// ---- Coherent sets and suspension -------------------------------------------------------

// A publisher that offers coherent sets per topic, its writer, a core reader
// that asks for them and the fixture's reader, which does not.
class CoherentSetTest : public DataWriterTest {
protected:
    void SetUp() override {
        DataWriterTest::SetUp();
        makeReader();
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        PRESPsSubscriberGroupQos gq{};
        gq.presentation = {DDS_TOPIC_PRESENTATION_QOS, 1, 0, 0};
        // The presentation belongs to the group, so the coherent reader needs a group of its own;
        // the fixture's group keeps the default and its reader gets changes one by one.
        coherentGroup_ =
            PRESPsService_createReaderGroup(ddstest::headOf(readerParticipant_)->ps_service, &gq, nullptr, worker);
        ASSERT_NE(coherentGroup_, nullptr);
        const PRESPsEndpointTopic t{"Bytes", typeName(), plugin_, readerPluginData_};
        const PRESPsReaderQos q = readerQos();
        coherent_ = PRESPsReaderGroup_createReader(coherentGroup_, &t, 0x401, &q, nullptr, nullptr, worker);
        ASSERT_NE(coherent_, nullptr);
        ASSERT_TRUE(PRESPsReader_enable(coherent_, nullptr, worker));
        DDS_PublisherQos pq;
        DDS_PublisherQos_initialize(&pq);
        // Starting from the participant's default leaves only the presentation different from an
        // ordinary publisher.
        ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &pq), DDS_RETCODE_OK);
        // Coherent access has to be offered here to satisfy what the coherent group requests at
        // the same topic scope.
        pq.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
        pq.presentation.coherent_access = DDS_BOOLEAN_TRUE;
        pub_ = DDS_DomainParticipant_create_publisher(participant_, &pq, nullptr, 0);
        DDS_PublisherQos_finalize(&pq);
        ASSERT_NE(pub_, nullptr);
        // The writer belongs to the coherent publisher and not to the fixture's own, so sets and
        // suspensions act on it through pub_.
        w_ = DDS_Publisher_create_datawriter(pub_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(w_, nullptr);
    }
    void TearDown() override {
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        // Reader and group go before the base TearDown, which detaches the plugin data this reader
        // uses and takes down its participant.
        EXPECT_TRUE(PRESPsReaderGroup_destroyReader(coherentGroup_, coherent_, nullptr, worker));
        EXPECT_TRUE(PRESPsService_destroyReaderGroup(ddstest::headOf(readerParticipant_)->ps_service, coherentGroup_,
                                                     nullptr, worker));
        DataWriterTest::TearDown();
    }
    void write(const char *text) {
        const DDS_Octets o = octets(text);
        // A failed assertion here ends only this helper; the test that called it goes on and is
        // marked as failed.
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w_, nullptr, nullptr, &o, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    // Samples with data taken by the fixture's reader and by the coherent
    // one (a writer that leaves is told by samples without data).
    std::pair<std::size_t, std::size_t> received() {
        const std::vector<std::string> taken = take();
        // Samples without data come back from take() as empty strings, so counting the non-empty
        // ones leaves the written samples.
        const auto plain = static_cast<std::size_t>(
            std::count_if(taken.begin(), taken.end(), [](const std::string &s) { return !s.empty(); }));
        REDAWorker *worker = ddstest::workerOf(readerParticipant_);
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        EXPECT_TRUE(PRESPsReader_take(coherent_, nullptr, &data, &n, &infos, -1, PRES_ANY_STATE, PRES_ANY_STATE,
                                      PRES_ANY_STATE, worker));
        std::size_t coherent = 0;
        for (DDS_Long i = 0; i < n; ++i) {
            // The same rule for the coherent reader, read directly from the valid-data flag.
            coherent += infos[i]->valid_data ? 1 : 0;
        }
        if (n > 0) {
            PRESPsReader_finish(coherent_, data, infos, n, false, worker);
        }
        return {plain, coherent};
    }
    using Received = std::pair<std::size_t, std::size_t>;

    PRESPsReaderGroup *coherentGroup_ = nullptr;
    PRESPsReader *coherent_ = nullptr;
    DDS_Publisher *pub_ = nullptr;
    DDS_DataWriter *w_ = nullptr;
};

// A set reaches the reader that asks for coherent access whole when the
// outermost end closes it; the other reader has each change at once.
TEST_F(CoherentSetTest, ASetArrivesWholeAtItsOutermostEnd) {
    // A zero timeout turns the waits below into a question about the present state: OK if all is
    // acknowledged, TIMEOUT if not.
    const DDS_Duration_t none{0, 0};
    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(pub_), DDS_RETCODE_OK);
    write("a");
    // The sets nest. The inner end only undoes this begin, so the set opened first stays open.
    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(pub_), DDS_RETCODE_OK);
    write("b");
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(pub_), DDS_RETCODE_OK);
    // The plain reader already has both samples, while the coherent one sees none of the open set.
    EXPECT_EQ(received(), Received(2, 0));
    // The coherent reader has not been given its set yet, so the samples are still unacknowledged
    // and both waits time out.
    EXPECT_EQ(DDS_Publisher_wait_for_acknowledgments(pub_, &none), DDS_RETCODE_TIMEOUT);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w_, &none), DDS_RETCODE_TIMEOUT);
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(pub_), DDS_RETCODE_OK);
    // The two samples arrive together at the second end. The plain reader took them before, so it
    // has nothing new.
    EXPECT_EQ(received(), Received(0, 2));
    EXPECT_EQ(DDS_Publisher_wait_for_acknowledgments(pub_, &none), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w_, &none), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_wait_for_asynchronous_publishing(pub_, &none), DDS_RETCODE_OK);
    LogCapture log;
    // Begin and end are balanced by now, so one more end has no set to close.
    EXPECT_EQ(DDS_Publisher_end_coherent_changes(pub_), DDS_RETCODE_PRECONDITION_NOT_MET);
}

// Suspension holds every write back from every reader until the outermost
// resume; a set whose writer is deleted before it ends reaches nobody.
TEST_F(CoherentSetTest, SuspensionHoldsEveryWriteAndAnUnfinishedSetIsDropped) {
    ASSERT_EQ(DDS_Publisher_suspend_publications(pub_), DDS_RETCODE_OK);
    // Two suspensions need two resumes; the first resume below must not release the write.
    ASSERT_EQ(DDS_Publisher_suspend_publications(pub_), DDS_RETCODE_OK);
    // The write itself succeeds while suspended; only its delivery waits.
    write("a");
    ASSERT_EQ(DDS_Publisher_resume_publications(pub_), DDS_RETCODE_OK);
    EXPECT_EQ(received(), Received(0, 0));
    ASSERT_EQ(DDS_Publisher_resume_publications(pub_), DDS_RETCODE_OK);
    // After the outermost resume each reader has the sample, the coherent one too, since it was
    // written outside a set.
    EXPECT_EQ(received(), Received(1, 1));
    {
        LogCapture log;
        EXPECT_EQ(DDS_Publisher_resume_publications(pub_), DDS_RETCODE_PRECONDITION_NOT_MET);
    }

    ASSERT_EQ(DDS_Publisher_begin_coherent_changes(pub_), DDS_RETCODE_OK);
    write("b");
    // The writer goes while its set is open. The publisher's set count is separate from it, so the
    // end below is still balanced and returns OK.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(pub_, w_), DDS_RETCODE_OK);
    // The pointer is cleared because the writer no longer exists, and the write helper would
    // otherwise use it.
    w_ = nullptr;
    ASSERT_EQ(DDS_Publisher_end_coherent_changes(pub_), DDS_RETCODE_OK);
    // The plain reader had "b" as soon as it was written; the coherent reader never sees the
    // unfinished set.
    EXPECT_EQ(received(), Received(1, 0));
}

// Sets, suspensions and filter changes from several threads at once leave
// nothing held back once they are all closed.
TEST_F(CoherentSetTest, ConcurrentSetsSuspensionsAndFilterChangesSettle) {
    constexpr int kRounds = 100;
    // This thread opens and closes 100 sets of two samples while the next one suspends and resumes
    // the same publisher, so the two kinds of nesting overlap in changing ways.
    std::thread sets([&] {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(DDS_Publisher_begin_coherent_changes(pub_), DDS_RETCODE_OK);
            write("s1");
            write("s2");
            EXPECT_EQ(DDS_Publisher_end_coherent_changes(pub_), DDS_RETCODE_OK);
        }
    });
    std::thread suspensions([&] {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(DDS_Publisher_suspend_publications(pub_), DDS_RETCODE_OK);
            write("p");
            EXPECT_EQ(DDS_Publisher_resume_publications(pub_), DDS_RETCODE_OK);
        }
    });
    std::thread filters([&] {
        const std::string expression = "@related_reader_guid.value = &hex(0)";
        // The property points at the string beside it, so both are locals of this thread and live
        // as long as the loop uses them.
        const PRESPsContentFilterProperty p{"DDSSQL", expression.c_str(), nullptr, 0, plugin_->typeCode};
        for (int i = 0; i < kRounds; ++i) {
            // Even rounds set the filter and odd rounds remove it. With 100 rounds the last index
            // is 99, so the reader ends without a filter.
            EXPECT_TRUE(PRESPsReader_setContentFilterProperty(coherent_, i % 2 == 0 ? &p : nullptr, nullptr));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        // Samples are taken while the other threads write; the counts are ignored, because how
        // many arrive in a round depends on timing.
        received();
    }
    // The joins guarantee that every begin has met its end and every suspend its resume before the
    // state is checked.
    sets.join();
    suspensions.join();
    filters.join();
    const DDS_Duration_t none{0, 0};
    // With no time to wait, OK means that nothing is held back or unacknowledged any more at this
    // moment.
    EXPECT_EQ(DDS_Publisher_wait_for_acknowledgments(pub_, &none), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_wait_for_acknowledgments(w_, &none), DDS_RETCODE_OK);
}

// The group operations check their arguments, then the publisher's state.
TEST_F(CoherentSetTest, OperationsRefuseBadArgumentsAndADisabledPublisher) {
    using Operation = DDS_ReturnCode_t (*)(DDS_Publisher *);
    // The four group operations share one signature, as do the two waits below, so each kind can
    // be checked in a loop.
    const Operation operations[] = {DDS_Publisher_begin_coherent_changes, DDS_Publisher_end_coherent_changes,
                                    DDS_Publisher_suspend_publications, DDS_Publisher_resume_publications};
    using Wait = DDS_ReturnCode_t (*)(DDS_Publisher *, const DDS_Duration_t *);
    const Wait waits[] = {DDS_Publisher_wait_for_acknowledgments, DDS_Publisher_wait_for_asynchronous_publishing};
    // Auto-enable is off just for the creation of this publisher and goes back on at once, so the
    // fixture's participant is left as it was.
    ASSERT_EQ(ddstest::setAutoenable(participant_, false), DDS_RETCODE_OK);
    DDS_Publisher *disabled =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_EQ(ddstest::setAutoenable(participant_, true), DDS_RETCODE_OK);
    ASSERT_NE(disabled, nullptr);
    const DDS_Duration_t none{0, 0};
    LogCapture log;
    for (Operation op : operations) {
        EXPECT_EQ(op(nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(op(disabled), DDS_RETCODE_NOT_ENABLED);
    }
    for (Wait wait : waits) {
        EXPECT_EQ(wait(nullptr, &none), DDS_RETCODE_BAD_PARAMETER);
        // The publisher is disabled and the duration missing. BAD_PARAMETER shows that the
        // argument is checked before the state.
        EXPECT_EQ(wait(disabled, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(wait(disabled, &none), DDS_RETCODE_NOT_ENABLED);
    }
    // A publisher that was never enabled can still be deleted.
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, disabled), DDS_RETCODE_OK);
}

// ---- Writer-loaned samples ---------------------------------------------------------------

// The typed writer of a structure type lends from the same pool.
TEST_F(KeyedWriterTest, TypedWritersLendFromTheWritersPool) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    // The middle value limits the pool to two samples; the third loan requested below without a
    // return must fail.
    qos.writer_resource_limits.writer_loaned_sample_allocation = {1, 2, 1};
    DDS_DataWriter *w = writer(&qos);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(w, nullptr);
    DDS_KeyedStringDataWriter *typed = DDS_KeyedStringDataWriter_narrow(w);
    ASSERT_NE(typed, nullptr);
    DDS_KeyedString *lent = nullptr;
    ASSERT_EQ(DDS_KeyedStringDataWriter_get_loan(typed, &lent), DDS_RETCODE_OK);
    ASSERT_NE(lent, nullptr);
    DDS_KeyedString *more = nullptr;
    ASSERT_EQ(DDS_KeyedStringDataWriter_get_loan(typed, &more), DDS_RETCODE_OK);
    // Discarding one of the two loans frees a place, so the next request succeeds and the one
    // after it fails again.
    EXPECT_EQ(DDS_KeyedStringDataWriter_discard_loan(typed, more), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_KeyedStringDataWriter_get_loan(typed, &more), DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_EQ(DDS_KeyedStringDataWriter_get_loan(typed, &more), DDS_RETCODE_OUT_OF_RESOURCES);
    }
    EXPECT_EQ(DDS_KeyedStringDataWriter_discard_loan(typed, lent), DDS_RETCODE_OK);
    LogCapture log;
    // The sample was discarded just above, so it is no longer on loan and cannot be given back
    // twice.
    EXPECT_EQ(DDS_KeyedStringDataWriter_discard_loan(typed, lent), DDS_RETCODE_BAD_PARAMETER);
}

// Loans come from the writer's pool up to its limit; writing a loaned
// sample or discarding it gives it back, and only lent samples go back.
TEST_F(KeyedWriterTest, LoansUpToTheLimitComeBackByWriteOrDiscard) {
    // The reader is needed because the loaned sample is written later and its content is checked
    // on arrival.
    makeReader();
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    qos.writer_resource_limits.writer_loaned_sample_allocation = {1, 2, 1};
    // The writer reports this setting to whoever takes a loan, through the flag checked below.
    qos.writer_resource_limits.initialize_writer_loaned_sample = DDS_BOOLEAN_TRUE;
    DDS_DataWriter *w = writer(&qos);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DDS_DataWriter_is_initialize_writer_loaned_sample(w));

    void *first = nullptr;
    void *second = nullptr;
    DDS_Boolean initialize = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(w, &first, &initialize), DDS_RETCODE_OK);
    EXPECT_TRUE(initialize);
    // The flag argument is optional, and null is accepted for it.
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(w, &second, nullptr), DDS_RETCODE_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    {
        LogCapture log;
        void *third = nullptr;
        // Reset to false so that the true found after the failed call must have been stored by
        // that call.
        initialize = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(w, &third, &initialize), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(initialize);  // told also when the loan fails
        EXPECT_TRUE(log.contains("writer loaned samples"));
    }

    // Filled in place and written: the reader has it, the pool has it back.
    auto *s = static_cast<DDS_KeyedString *>(first);
    // The loaned sample holds its own strings, so the new text is put in by replacing them and not
    // by pointing the members at literals.
    DDS_String_replace(&s->key, "k");
    DDS_String_replace(&s->value, "loaned");
    // The loaned pointer itself is passed to the write, which is how the writer recognises the
    // sample and takes it back.
    ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, first, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(take(), (std::vector<std::string>{"loaned"}));
    void *again = nullptr;
    ASSERT_EQ(DDS_DataWriter_get_loan_untypedI(w, &again, nullptr), DDS_RETCODE_OK);
    // The second sample is still on loan, so the place that became free is the first one, and the
    // same address comes back.
    EXPECT_EQ(again, first);

    int notLent = 0;
    LogCapture log;
    // The address of a local variable was never lent by the pool, so it is refused and not added
    // to it.
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(w, &notLent), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(w, second), DDS_RETCODE_OK);
    // The first discard ended the loan, so the same pointer is refused the second time.
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(w, second), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_discard_loan_untypedI(w, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(w, nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_loan_untypedI(nullptr, &again, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The outstanding loan goes with the writer.
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
}

// ---- Keys, matched readers and the related reader ---------------------------------------

TEST_F(KeyedWriterTest, KeysTypeAndMatchedReaderQueries) {
    makeReader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    DDS_BuiltinTopicKey_t key{};
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(w, &key), DDS_RETCODE_OK);
    MIGRtpsGuid guid{};
    PRESPsWriter_getGuid(w->_writer, &guid);
    // The builtin topic key holds the writer's GUID in the same memory layout, so the two can be
    // compared bytewise.
    EXPECT_EQ(std::memcmp(key.value, &guid, sizeof guid), 0);
    EXPECT_TRUE(DDS_DataWriter_is_keyed(&key));
    // By the key bit of the entity kind, whatever the builtin or vendor bits.
    for (const auto &[kind, keyed] : std::vector<std::pair<DDS_UnsignedLong, bool>>{
             {0x02, true}, {0xC2, true}, {0x42, true}, {0x03, false}, {0xC3, false}, {0x07, false}}) {
        DDS_BuiltinTopicKey_t k = key;
        // The lowest octet of the key's last word is the entity kind, and only it is replaced.
        // Below the two top bits, 0x02 is a writer with key and 0x03 one without, so 0xC2 and 0x42
        // count as keyed. 0x07 is the kind of a reader with key and does not count.
        k.value[3] = (k.value[3] & ~0xFFu) | kind;
        EXPECT_EQ(DDS_DataWriter_is_keyed(&k) != 0, keyed) << kind;
    }
    // The comparison goes by the registered type name.
    EXPECT_TRUE(DDS_DataWriter_compare_typeI(w, "DDS::KeyedString"));
    EXPECT_FALSE(DDS_DataWriter_compare_typeI(w, "DDS::String"));
    EXPECT_NE(DDS_DataWriter_get_endpoint_dataI(w), nullptr);

    DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_locators(w, &locators), DDS_RETCODE_OK);
    // The reader is matched, as shown further down, but this writer has no locators to report for
    // it.
    EXPECT_EQ(DDS_LocatorSeq_get_length(&locators), 0);
    DDS_LocatorSeq_finalize(&locators);

    MIGRtpsGuid readerGuid{};
    PRESPsReader_getGuid(reader_, &readerGuid);
    const DDS_InstanceHandle_t readerHandle = ddsparticipant::handleFromGuid(readerGuid);
    // Starting from false makes sure that the true comes from the call.
    DDS_Boolean active = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DataWriter_is_matched_subscription_active(w, &active, &readerHandle), DDS_RETCODE_OK);
    EXPECT_TRUE(active);

    // The related reader goes in as GUID octets and comes back as a handle.
    DDS_GUID_t related{};
    for (int i = 0; i < 16; ++i) {
        // The octets 0x10 to 0x1F are all different, so a changed byte order would show in the
        // comparison below.
        related.value[i] = static_cast<DDS_Octet>(0x10 + i);
    }
    ASSERT_EQ(DDS_DataWriter_set_related_reader_keyI(w, related.value), DDS_RETCODE_OK);
    DDS_InstanceHandle_t relatedHandle = DDS_HANDLE_NIL;
    ASSERT_EQ(DDS_DataWriter_get_related_reader_keyI(w, &relatedHandle), DDS_RETCODE_OK);
    EXPECT_EQ(std::memcmp(relatedHandle.key_hash.value, related.value, 16), 0);
    EXPECT_EQ(relatedHandle.kind, 1);

    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, &active, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    // This handle is well formed but built from a made-up GUID; unlike in the protocol status
    // getter, a handle without a match counts as a bad parameter here.
    const DDS_InstanceHandle_t unknown = ddsparticipant::handleFromGuid(MIGRtpsGuid{1, 2, 3, 0x107});
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, &active, &unknown), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_is_matched_subscription_active(w, nullptr, &readerHandle), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_builtin_topic_key(w, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_DataWriter_is_keyed(nullptr));
}

// ---- Profiles and topic-level defaults ---------------------------------------------------

// With no profile to be found, names can only be cleared and every profile
// operation reports what it did not find; the default DataWriter QoS is the
// stored one for any topic.
TEST_F(DataWriterTest, PublisherProfilesFindNothingAndDefaultsStayStored) {
    // Nothing was set on this publisher, so the three names are null and not empty strings.
    EXPECT_EQ(DDS_Publisher_get_default_library(publisher_), nullptr);
    EXPECT_EQ(DDS_Publisher_get_default_profile(publisher_), nullptr);
    EXPECT_EQ(DDS_Publisher_get_default_profile_library(publisher_), nullptr);
    // Clearing a name needs no lookup, so it succeeds even though there is no profile to be found.
    EXPECT_EQ(DDS_Publisher_set_default_library(publisher_, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_set_default_profile(publisher_, nullptr, nullptr), DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_EQ(DDS_Publisher_set_default_library(publisher_, "Lib"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile library 'Lib' not found"));
    }
    struct Case {
        const char *what;
        // The profile operations have the same signature, so the table can hold them as plain
        // function pointers.
        DDS_ReturnCode_t (*op)(DDS_Publisher *, const char *, const char *);
        const char *library;
        const char *profile;
        const char *logged;
    };
    for (const Case &c :
         {Case{"profile", DDS_Publisher_set_default_profile, "Lib", "P", "Profile 'Lib::P' not found"},
          Case{"profile", DDS_Publisher_set_default_profile, nullptr, "P", "library not found"},
          Case{"dw", DDS_Publisher_set_default_datawriter_qos_with_profile, nullptr, nullptr, "profile not found"},
          Case{"qos", DDS_Publisher_set_qos_with_profile, "Lib", "P", "Profile 'Lib::P' not found"}}) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(c.op(publisher_, c.library, c.profile), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains(c.logged)) << log.all();
        // The null publisher is refused as an argument before any profile is looked for.
        EXPECT_EQ(c.op(nullptr, c.library, c.profile), DDS_RETCODE_BAD_PARAMETER);
    }

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    // A depth unlike the built-in 1 shows below that the value read for the topic name is the
    // stored default.
    qos.history.depth = 7;
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos forTopic;
    DDS_DataWriterQos_initialize(&forTopic);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher_, &forTopic, "Bytes"), DDS_RETCODE_OK);
    EXPECT_EQ(forTopic.history.depth, 7);

    // The topic's policies, a representation of two ids cut to its first.
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(participant_, &topicQos), DDS_RETCODE_OK);
    // The target record holds a depth of 7 at this point, so finding 3 after the copy shows that
    // the topic's policy replaced it.
    topicQos.history.depth = 3;
    const DDS_DataRepresentationId_t ids[2] = {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION};
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_from_array(&topicQos.representation.value, ids, 2));
    ASSERT_EQ(DDS_Publisher_copy_from_topic_qos(publisher_, &forTopic, &topicQos), DDS_RETCODE_OK);
    EXPECT_EQ(forTopic.history.depth, 3);
    // The topic lists XCDR2 and then XCDR, and the writer's QoS keeps just the first, so the order
    // of the topic's list decides what the writer offers.
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&forTopic.representation.value), 1);
    EXPECT_EQ(*DDS_DataRepresentationIdSeq_get_reference(&forTopic.representation.value, 0),
              DDS_XCDR2_DATA_REPRESENTATION);
    {
        LogCapture log;
        EXPECT_EQ(DDS_Publisher_copy_from_topic_qos(publisher_, nullptr, &topicQos), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Publisher_copy_from_topic_qos(publisher_, &forTopic, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_TopicQos_finalize(&topicQos);
    DDS_DataWriterQos_finalize(&forTopic);
    DDS_DataWriterQos_finalize(&qos);
}

// ---- Discovery snapshot ------------------------------------------------------------------

// The snapshot names the writer, its matched reader and a reader of its
// topic it could not match, sized first and then filled; too small a buffer
// is refused, and taking it appends to a file.
TEST_F(DataWriterTest, DiscoverySnapshotListsMatchedAndUnmatchedReaders) {
    makeReader();
    REDAWorker *worker = ddstest::workerOf(readerParticipant_);
    PRESPsReaderQos q = readerQos();
    q.durability.kind = 3;  // asks for more than the writer offers
    const PRESPsEndpointTopic t{"Bytes", typeName(), plugin_, readerPluginData_};
    // The second reader joins the fixture's group under another id than 0x207. It has to be
    // destroyed at the end of the test, before TearDown destroys the group.
    PRESPsReader *incompatible = PRESPsReaderGroup_createReader(readerGroup_, &t, 0x208, &q, nullptr, nullptr, worker);
    ASSERT_NE(incompatible, nullptr);
    ASSERT_TRUE(PRESPsReader_enable(incompatible, nullptr, worker));
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);

    DDS_UnsignedLong size = 0;
    // With a null buffer the call fills in only the size needed, so the caller can allocate before
    // asking for the text.
    ASSERT_EQ(DDS_DataWriter_get_discovery_snapshot_as_string(w, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    // The size is passed in as the room available, through a separate variable, so the size
    // reported by the first call stays intact for the checks below.
    DDS_UnsignedLong bound = size;
    ASSERT_EQ(DDS_DataWriter_get_discovery_snapshot_as_string(w, text.data(), &bound), DDS_RETCODE_OK);
    // The string was made large enough for the terminator too, so it is cut back to the text. The
    // reported size is therefore one more than its length.
    text.resize(std::strlen(text.c_str()));
    EXPECT_EQ(text.size() + 1, size);
    MIGRtpsGuid matched{};
    PRESPsReader_getGuid(reader_, &matched);
    // Four groups of ten characters, three separators and the terminator need 44 bytes, so 48 are
    // enough.
    char matchedText[48];
    std::snprintf(matchedText, sizeof matchedText, "0x%08X,0x%08X,0x%08X:0x%08X", matched.hostId, matched.appId,
                  matched.instanceId, matched.objectId);
    // The heading divides the snapshot: matched readers must stand before this position and
    // refused ones after it.
    const std::size_t unmatchedAt = text.find("Not Matched Readers (on the Same Topic):");
    ASSERT_NE(unmatchedAt, std::string::npos);
    EXPECT_NE(text.find("topic=\"Bytes\" type=\"DDS::Octets\" keyed_type=\"false\" \n"), std::string::npos) << text;
    EXPECT_LT(text.find(matchedText), unmatchedAt);
    const std::string policy =
        std::string("incompatible_policy=\"") + DDS_QosPolicyId_to_string(DDS_DURABILITY_QOS_POLICY_ID) + "\"";
    // The search starts at the heading, so the policy has to be reported for an unmatched reader.
    EXPECT_NE(text.find(policy, unmatchedAt), std::string::npos) << text;

    // One byte too few is the closest case to a fit, since the full size includes the terminator.
    bound = size - 1;
    EXPECT_EQ(DDS_DataWriter_get_discovery_snapshot_as_string(w, text.data(), &bound), DDS_RETCODE_OUT_OF_RESOURCES);

    // The process id in the name keeps test runs at the same time from appending to one another's
    // file.
    const std::string file = ::testing::TempDir() + "writer_snapshot_" + std::to_string(getpid()) + ".txt";
    // Snapshots are appended, so a file left by an earlier run would spoil the comparison.
    std::remove(file.c_str());
    ASSERT_EQ(DDS_DataWriter_take_discovery_snapshot(w, file.c_str()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_take_discovery_snapshot(w, file.c_str()), DDS_RETCODE_OK);
    std::FILE *f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string content;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        content.push_back(static_cast<char>(c));
    }
    std::fclose(f);
    std::remove(file.c_str());
    // Two snapshots into the same file give the text twice, which shows that the second call
    // appended and did not overwrite.
    EXPECT_EQ(content, text + text);
    EXPECT_TRUE(PRESPsReaderGroup_destroyReader(readerGroup_, incompatible, nullptr, worker));
}

}  // namespace
