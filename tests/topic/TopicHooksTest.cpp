// Topic creation and deletion through the factory's entity hooks, and the
// find-or-create used by libraries built on this one.
#include <gtest/gtest.h>

#include <thread>

#include "dds_c/dds_c.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

using topictest::TopicFixture;

// Installs four hooks on the factory and follows them through vetoed and allowed topic creations
// and deletions; a second test races two find-or-create calls. The hooks share one record, reached
// through the listener data: the test writes the veto codes before a call, and the hooks write
// what they saw for it to read afterwards. Each hook that runs before an operation returns a
// cookie that the matching one after it must receive.
struct TopicHookRecord {
    DDS_ReturnCode_t vetoCreate = DDS_RETCODE_OK;
    DDS_ReturnCode_t vetoDelete = DDS_RETCODE_OK;
    DDS_TopicListener listenerSeen{};
    DDS_Entity *created = nullptr;
    DDS_ReturnCode_t createResult = DDS_RETCODE_OK;
    // Starts at a value that no expectation uses, so a delete hook that never ran cannot pass for
    // one that reported OK.
    DDS_ReturnCode_t deleteResult = -1;
    int afterCreate = 0;
};

// Only the address matters: it is the cookie the hooks compare, and the value is never read.
int g_cookie;

void *beforeCreate(DDS_DomainParticipant *, const char *, const char *, DDS_TopicQos *qos, DDS_TopicListener *listener,
                   DDS_StatusMask *, DDS_ReturnCode_t *result, void *data) {
    auto *r = static_cast<TopicHookRecord *>(data);
    // The listener is copied into the record so that the test can look at it after the hook has
    // returned.
    r->listenerSeen = *listener;
    *result = r->vetoCreate;
    const DDS_Octet bytes[2] = {'h', 'k'};
    // Writes into the QoS that the creation is about to use. The test later finds these two octets
    // in the topic's own QoS.
    DDS_OctetSeq_from_array(&qos->topic_data.value, bytes, 2);
    return &g_cookie;
}

void afterCreate(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *r = static_cast<TopicHookRecord *>(data);
    EXPECT_EQ(cookie, &g_cookie);
    // Stored even when null, which is how the test sees that a vetoed creation produced no entity.
    r->created = entity;
    r->createResult = result;
    ++r->afterCreate;
}

void *beforeDelete(DDS_Entity *, DDS_Entity *, DDS_ReturnCode_t *result, void *data) {
    *result = static_cast<TopicHookRecord *>(data)->vetoDelete;
    return &g_cookie;
}

void afterDelete(DDS_Entity *, DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
    EXPECT_EQ(cookie, &g_cookie);
    static_cast<TopicHookRecord *>(data)->deleteResult = result;
}

TEST_F(TopicFixture, FactoryHooksSeeVetoAndChangeTopicCreationAndDeletion) {
    TopicHookRecord record;
    DDS_FactoryEntityListener hooks{};
    hooks.on_before_Topic_created = beforeCreate;
    hooks.on_after_Topic_created = afterCreate;
    hooks.on_before_Topic_deleted = beforeDelete;
    hooks.on_after_Topic_deleted = afterDelete;
    hooks.listener_data = &record;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);

    record.vetoCreate = DDS_RETCODE_ERROR;
    {
        LogCapture log;
        EXPECT_EQ(topic("Vetoed"), nullptr);
    }
    // The hook after creation runs for a vetoed creation too, with a null entity and the veto code
    // as its result.
    EXPECT_EQ(record.afterCreate, 1);
    EXPECT_EQ(record.created, nullptr);
    EXPECT_EQ(record.createResult, DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Vetoed"), nullptr);

    // Without a listener the hook sees the no-op one; its QoS change holds.
    record.vetoCreate = DDS_RETCODE_OK;
    DDS_Topic *t = topic("Hooked");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(record.created, DDS_Topic_as_entity(t));
    EXPECT_EQ(record.listenerSeen.on_inconsistent_topic, DDS_TopicListener_on_inconsistent_topic_noop);
    DDS_TopicQos qos;
    // The value has to be initialized before it is filled and finalized afterwards, because its
    // topic data sequence owns memory.
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_Topic_get_qos(t, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetSeq_get_length(&qos.topic_data.value), 2);
    DDS_TopicQos_finalize(&qos);

    record.vetoDelete = DDS_RETCODE_PRECONDITION_NOT_MET;
    // The caller gets the hook's own code back, and the topic can still be looked up. Once the
    // veto is lifted, the same topic is deleted normally.
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, t), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(record.deleteResult, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Hooked"), DDS_Topic_as_topicdescription(t));
    record.vetoDelete = DDS_RETCODE_OK;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, t), DDS_RETCODE_OK);
    EXPECT_EQ(record.deleteResult, DDS_RETCODE_OK);

    // The hooks point to the local record, so an empty listener replaces them before the record
    // goes out of scope.
    const DDS_FactoryEntityListener none{};
    EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &none), DDS_RETCODE_OK);
}

TEST_F(TopicFixture, FindOrCreateGivesOneTopicToConcurrentCallers) {
    DDS_Topic *found[2] = {nullptr, nullptr};
    // The flags start at the opposite of what one of the two callers must get. If neither call
    // wrote them, created would add up to 2 and neither caller would be asked to enable the topic.
    DDS_Boolean created[2] = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    DDS_Boolean needsEnable[2] = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    // Each thread writes only its own array slots, so no lock is needed; the join makes slot 1
    // ready to read.
    std::thread other([&] {
        found[1] = DDS_DomainParticipant_check_and_create_topic_if_no_existI(participant_, &created[1], &needsEnable[1],
                                                                             "Shared", "TestType");
    });
    found[0] = DDS_DomainParticipant_check_and_create_topic_if_no_existI(participant_, &created[0], &needsEnable[0],
                                                                         "Shared", "TestType");
    other.join();
    ASSERT_NE(found[0], nullptr);
    EXPECT_EQ(found[0], found[1]);
    // One call made it, not enabled: the participant is, so it asks for it.
    EXPECT_EQ(created[0] + created[1], 1);
    // Either caller may win the race, so the index is worked out from the flags. If created is {0,
    // 1}, the maker is 1 and the other caller is 0.
    const int maker = created[0] ? 0 : 1;
    EXPECT_TRUE(needsEnable[maker]);
    EXPECT_FALSE(needsEnable[1 - maker]);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Topic_as_entity(found[0])));
    EXPECT_EQ(DDS_Entity_enable(DDS_Topic_as_entity(found[0])), DDS_RETCODE_OK);

    LogCapture log;
    // Null is passed for both flags here, and the call fails because the type name was not
    // registered. The next call fails for its null topic name, which the log has to mention.
    EXPECT_EQ(DDS_DomainParticipant_check_and_create_topic_if_no_existI(participant_, nullptr, nullptr, "Other",
                                                                        "Unregistered"),
              nullptr);
    EXPECT_EQ(
        DDS_DomainParticipant_check_and_create_topic_if_no_existI(participant_, nullptr, nullptr, nullptr, "TestType"),
        nullptr);
    EXPECT_TRUE(log.contains("topic_name"));
}

}  // namespace
