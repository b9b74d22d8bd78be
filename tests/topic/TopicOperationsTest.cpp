// The topic operations that other libraries of the system call: the
// inconsistent-topic status read without clearing, set from outside and
// handed to the listener on demand, the builtin-topic key, the topic of a
// description, and the multi-topic accessors.
#include <cstring>

#include "support/HeadAccess.h"
#include "src/topic/TopicImpl.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

// Calls the topic operations directly on topics from the fixture and compares their results, log
// texts and, for the status, what a listener was told. The status test is one sequence in which
// each step depends on the last: set, read without clearing, hand to the listener, read again.
// Heard uses plain fields, as the test reads them as soon as the call that notifies the listener
// returns. The multi-topic test needs no participant and works on a structure filled in by hand.
struct Heard {
    int calls = 0;
    DDS_InconsistentTopicStatus status{};
};

void onInconsistent(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *status) {
    auto *heard = static_cast<Heard *>(data);
    ++heard->calls;
    // The whole status is copied, so the test can compare both counts after the callback has
    // ended.
    heard->status = *status;
}

TEST_F(TopicFixture, TheStatusIsSetFromOutsideReadWithoutClearingAndHandedToTheListener) {
    DDS_Topic *t = topic("Watched");
    ASSERT_NE(t, nullptr);
    // Total 5 and change 2 differ, so a swap of the two fields would show.
    const DDS_InconsistentTopicStatus set{5, 2};
    EXPECT_EQ(DDS_Topic_set_inconsistent_topic_statusT(t, &set), DDS_RETCODE_OK);
    // Setting the status from outside also marks it as changed on the entity.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_Topic_as_entity(t)) & DDS_INCONSISTENT_TOPIC_STATUS, 0u);

    // Read without clearing: the change stays for the next reader.
    DDS_InconsistentTopicStatus read{};
    // With FALSE the read gives both counts, change included, and leaves the changed mark in
    // place. A clearing read here would leave the listener below with a change of 0.
    ASSERT_EQ(DDS_Topic_get_inconsistent_topic_status_ex(t, &read, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_InconsistentTopicStatus_equals(&read, &set));
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_Topic_as_entity(t)) & DDS_INCONSISTENT_TOPIC_STATUS, 0u);

    // The listener hears the status as it stands, and only for its status.
    Heard heard;
    DDS_TopicListener listener{};
    listener.listener_data = &heard;
    listener.on_inconsistent_topic = onInconsistent;
    ASSERT_EQ(DDS_Topic_set_listener(t, &listener, DDS_INCONSISTENT_TOPIC_STATUS), DDS_RETCODE_OK);
    // A status other than the inconsistent-topic one is accepted with OK but does not reach this
    // listener.
    EXPECT_EQ(DDS_Topic_call_listenerT(t, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(heard.calls, 0);
    EXPECT_EQ(DDS_Topic_call_listenerT(t, DDS_INCONSISTENT_TOPIC_STATUS), DDS_RETCODE_OK);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.status.total_count, 5);
    EXPECT_EQ(heard.status.total_count_change, 2);

    // The listener consumed the change; the public getter clears as ever.
    ASSERT_EQ(DDS_Topic_get_inconsistent_topic_status(t, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.total_count, 5);
    EXPECT_EQ(read.total_count_change, 0);

    LogCapture log;
    EXPECT_EQ(DDS_Topic_set_inconsistent_topic_statusT(t, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Topic_get_inconsistent_topic_status_ex(nullptr, &read, DDS_BOOLEAN_TRUE), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Topic_call_listenerT(nullptr, DDS_INCONSISTENT_TOPIC_STATUS), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(TopicFixture, ADisabledTopicTakesNoStatusFromOutside) {
    DDS_DomainParticipantQos qos;
    // Initialized before the factory fills it in, and finalized right after the creation, so the
    // participant must not depend on this value later.
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
    DDS_DomainParticipant *disabled =
        DDS_DomainParticipantFactory_create_participant_disabled(factory_, topictest::kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(disabled, nullptr);
    made_.push_back(disabled);
    const PRESTypePlugin unkeyed = topictest::plugin(false);
    ASSERT_EQ(DDS_DomainParticipant_register_type(disabled, "TestType", &unkeyed, nullptr), DDS_RETCODE_OK);
    DDS_Topic *t = topic("Idle", "TestType", disabled);
    ASSERT_NE(t, nullptr);
    LogCapture log;
    const DDS_InconsistentTopicStatus set{1, 1};
    // The refusal comes back as the general ERROR code, so the log text is what ties it to the
    // topic not being enabled.
    EXPECT_EQ(DDS_Topic_set_inconsistent_topic_statusT(t, &set), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("not enabled"));
}

TEST_F(TopicFixture, TheBuiltinTopicKeyIsTheTopicsGuid) {
    DDS_Topic *t = topic("Keyed");
    ASSERT_NE(t, nullptr);
    DDS_BuiltinTopicKey_t key{};
    ASSERT_EQ(DDS_Topic_get_builtin_topic_key(t, &key), DDS_RETCODE_OK);
    // The key has four words: the first three are the host, app and instance ids of the
    // participant's GUID, and the last is the topic's own object id. Topics of one participant
    // therefore differ in the last word alone.
    const MIGRtpsGuid &guid = ddstest::headOf(participant_)->guid;
    EXPECT_EQ(key.value[0], guid.hostId);
    EXPECT_EQ(key.value[1], guid.appId);
    EXPECT_EQ(key.value[2], guid.instanceId);
    EXPECT_EQ(key.value[3], t->_object_id);
    LogCapture log;
    EXPECT_EQ(DDS_Topic_get_builtin_topic_key(t, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("key"));
}

TEST_F(TopicFixture, ADescriptionGivesTheTopicItStandsOn) {
    DDS_Topic *t = topic("Related");
    ASSERT_NE(t, nullptr);
    // A plain topic seen as a description leads back to itself, while a filtered one leads to the
    // topic it was made from.
    EXPECT_EQ(DDS_TopicDescription_get_topic(DDS_Topic_as_topicdescription(t)), t);
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered =
        DDS_DomainParticipant_create_contentfilteredtopic(participant_, "Filtered", t, "x > 1", &none);
    if (filtered != nullptr) {
        EXPECT_EQ(DDS_TopicDescription_get_topic(DDS_ContentFilteredTopic_as_topicdescription(filtered)), t);
    }
    LogCapture log;
    EXPECT_EQ(DDS_TopicDescription_get_topic(nullptr), nullptr);
    EXPECT_TRUE(log.contains("self is NULL"));
    // Built by hand with nothing but its kind set, which is enough because the lookup refuses this
    // kind and logs why.
    DDS_TopicDescription multi{};
    multi._kind = DDS_TOPIC_DESCRIPTION_KIND_MULTITOPIC;
    EXPECT_EQ(DDS_TopicDescription_get_topic(&multi), nullptr);
    EXPECT_TRUE(log.contains("invalid TopicDescription kind"));
}

TEST(MultiTopic, AccessorsReadAndKeepTheirOwnCopies) {
    DDS_MultiTopic multi{};
    // The cast lets a literal stand in a non-const field. The test only reads the expression and
    // finalizes nothing but the parameters.
    multi._subscription_expression = const_cast<char *>("SELECT * FROM A");
    // No create call prepared this structure, so its sequence has to be initialized before the
    // setter can copy into it.
    DDS_StringSeq_initialize(&multi._expression_parameters);
    EXPECT_STREQ(DDS_MultiTopic_get_subscription_expression(&multi), "SELECT * FROM A");

    DDS_StringSeq given = DDS_SEQUENCE_INITIALIZER;
    // Splitting "1,2" at the comma gives two strings, "1" at index 0 and "2" at index 1.
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&given, "1,2", ','), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_MultiTopic_set_expression_parameters(&multi, &given), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&given);  // the multi-topic holds its own strings
    DDS_StringSeq read = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_MultiTopic_get_expression_parameters(&multi, &read), DDS_RETCODE_OK);
    // Asserted rather than expected, because the next line reads index 1.
    ASSERT_EQ(DDS_StringSeq_get_length(&read), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&read, 1), "2");
    DDS_StringSeq_finalize(&read);
    // The copy that was read and the multi-topic's own sequence each hold their strings, so each
    // is finalized.
    DDS_StringSeq_finalize(&multi._expression_parameters);

    LogCapture log;
    EXPECT_EQ(DDS_MultiTopic_get_subscription_expression(nullptr), nullptr);
    EXPECT_EQ(DDS_MultiTopic_get_expression_parameters(&multi, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_MultiTopic_set_expression_parameters(nullptr, &read), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("parameters"));
}

}  // namespace
