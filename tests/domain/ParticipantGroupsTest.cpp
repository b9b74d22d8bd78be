// The participant's publishers and subscribers as a whole: enumeration into
// owned and loaned sequences, lookup by name, counts and the group lock,
// and the lookup of groups and endpoints by key and handle.
#include <gtest/gtest.h>

#include <thread>

#include "dds_c/dds_c.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/LogCapture.h"
#include "domain/OneParticipantFixture.h"

namespace {

// Checks what one participant answers about its own publishers, subscribers and endpoints. The two
// creation helpers start from the participant's default QoS and set a chosen name or none, and
// keyOf turns an entity's handle into the key that lookups take. The tests build groups with them
// and compare the pointers the participant returns with those that creation returned, so identity,
// order and count are all exact. The lock test adds a second thread that creates a publisher while
// the first holds the group lock.
class ParticipantGroups : public OneParticipantFixture<84> {
protected:
    // Passing nullptr makes an unnamed publisher, whatever name the default QoS carries. The name
    // is duplicated because finalizing the QoS frees it. The tests look the publisher up by name
    // after that finalize.
    DDS_Publisher *publisher(const char *name) {
        DDS_PublisherQos qos;
        DDS_PublisherQos_initialize(&qos);
        DDS_DomainParticipant_get_default_publisher_qos(participant_, &qos);
        qos.publisher_name.name = name != nullptr ? DDS_String_dup(name) : nullptr;
        DDS_Publisher *p = DDS_DomainParticipant_create_publisher(participant_, &qos, nullptr, 0);
        DDS_PublisherQos_finalize(&qos);
        return p;
    }
    DDS_Subscriber *subscriber(const char *name) {
        DDS_SubscriberQos qos;
        DDS_SubscriberQos_initialize(&qos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant_, &qos);
        qos.subscriber_name.name = name != nullptr ? DDS_String_dup(name) : nullptr;
        DDS_Subscriber *s = DDS_DomainParticipant_create_subscriber(participant_, &qos, nullptr, 0);
        DDS_SubscriberQos_finalize(&qos);
        return s;
    }
    // Splits the GUID behind the handle into the four words of a builtin topic key, in the order
    // host, application, instance, object. Another order would give a key that names a different
    // entity.
    static DDS_BuiltinTopicKey_t keyOf(DDS_Entity *entity) {
        const MIGRtpsGuid guid = ddsparticipant::guidFromHandle(DDS_Entity_get_instance_handle(entity));
        return {{guid.hostId, guid.appId, guid.instanceId, guid.objectId}};
    }
};

TEST_F(ParticipantGroups, EnumeratedNewestFirstIntoOwnedAndLoanedSequences) {
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscribers = DDS_SEQUENCE_INITIALIZER;
    // With no group made yet the call still succeeds and leaves the length at 0, so an empty
    // participant is not an error.
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant_, &publishers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 0);

    DDS_Publisher *first = publisher("alpha");
    // The unnamed publisher sits between two of the same name, so a wrong order shows in the list
    // and a lookup that ignores names would show too.
    DDS_Publisher *second = publisher(nullptr);
    DDS_Publisher *third = publisher("alpha");
    DDS_Subscriber *reader = subscriber("alpha");
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr && reader != nullptr);

    // An owned sequence of maximum 0 grows to hold them all.
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(participant_, &publishers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PublisherSeq_get_length(&publishers), 3);
    EXPECT_EQ(*DDS_PublisherSeq_get_reference(&publishers, 0), third);
    EXPECT_EQ(*DDS_PublisherSeq_get_reference(&publishers, 1), second);
    EXPECT_EQ(*DDS_PublisherSeq_get_reference(&publishers, 2), first);
    ASSERT_EQ(DDS_DomainParticipant_get_subscribers(participant_, &subscribers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_SubscriberSeq_get_length(&subscribers), 1);
    EXPECT_EQ(*DDS_SubscriberSeq_get_reference(&subscribers, 0), reader);

    // A loaned buffer keeps its maximum: filled to it, the rest refused.
    DDS_Publisher *buffer[2] = {nullptr, nullptr};
    // The loan has length 0 and maximum 2 while three publishers exist. The two newest fill the
    // buffer, and the call reports the missing third as OUT_OF_RESOURCES with the length left at
    // 2.
    DDS_PublisherSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PublisherSeq_loan_contiguous(&loaned, buffer, 0, 2));
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant_, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    EXPECT_EQ(DDS_PublisherSeq_get_length(&loaned), 2);
    EXPECT_EQ(buffer[0], third);
    EXPECT_EQ(buffer[1], second);
    // The buffer lives on the stack and belongs to this test, so the loan is given back and there
    // is nothing for a finalize to free.
    DDS_PublisherSeq_unloan(&loaned);

    // By name: the newest of two with one name; an unnamed group never.
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "alpha"), third);
    EXPECT_EQ(DDS_DomainParticipant_lookup_subscriber_by_name(participant_, "alpha"), reader);
    EXPECT_EQ(DDS_DomainParticipant_lookup_subscriber_by_name(participant_, "beta"), nullptr);
    // The unnamed publisher counts as well, although no lookup by name can reach it.
    EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(participant_, DDS_PUBLISHER_GROUP_KIND), 3);
    EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(participant_, DDS_SUBSCRIBER_GROUP_KIND), 1);

    // A deleted group is gone from the list.
    ASSERT_EQ(DDS_DomainParticipant_delete_publisher(participant_, third), DDS_RETCODE_OK);
    // With third gone the name falls back to the older holder, first.
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "alpha"), first);
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(participant_, &publishers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 2);

    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_publishers(nullptr, &publishers), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_get_subscribers(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, nullptr), nullptr);
        // 2 is not a group kind. The answer is 0, the same as for a participant without groups, so
        // only the log line tells the two apart.
        EXPECT_EQ(DDS_DomainParticipant_get_user_group_countI(participant_, 2), 0);
        EXPECT_TRUE(log.contains("groupKind"));
    }
    DDS_PublisherSeq_finalize(&publishers);
    DDS_SubscriberSeq_finalize(&subscribers);
}

TEST_F(ParticipantGroups, TheGroupLockHoldsOffCreationByOtherThreads) {
    ASSERT_EQ(DDS_DomainParticipant_lock_all_groupsI(participant_), DDS_RETCODE_OK);
    DDS_Publisher *made = nullptr;
    // The creator writes made and this thread reads it only after join, so the variable needs no
    // lock of its own.
    std::thread creator([&] { made = publisher("late"); });
    // The creator cannot link its publisher until the lock is given back;
    // this thread still sees the set it locked.
    DDS_PublisherSeq seen = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant_, &seen), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&seen), 0);
    // The unlock has to come before join: the creator waits for this lock, and joining first would
    // leave both threads waiting for ever.
    ASSERT_EQ(DDS_DomainParticipant_unlock_all_groupsI(participant_), DDS_RETCODE_OK);
    creator.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_lookup_publisher_by_name(participant_, "late"), made);
    DDS_PublisherSeq_finalize(&seen);
}

TEST_F(ParticipantGroups, GroupsAndEndpointsAreFoundByKeyAndHandle) {
    PRESTypePlugin *plugin = DDS_StringPlugin_new();
    const char *type = DDS_StringTypeSupport_get_type_name();
    ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, type, plugin, nullptr), DDS_RETCODE_OK);
    // The type stays registered under its name after the plugin object is deleted, and the topic
    // below is created from that name.
    DDS_StringPlugin_delete(plugin);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant_, "Greetings", type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *pub = publisher(nullptr);
    DDS_Subscriber *sub = subscriber(nullptr);
    ASSERT_TRUE(pub != nullptr && sub != nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(writer != nullptr && reader != nullptr);

    // A second participant of the same domain and process. It must not answer for entities of the
    // first, so lookups stay within the participant asked.
    DDS_DomainParticipant *other =
        DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(other, nullptr);
    // One entity of each kind, so the same checks run over groups, endpoints and the topic.
    DDS_Entity *const entities[] = {reinterpret_cast<DDS_Entity *>(pub), reinterpret_cast<DDS_Entity *>(sub),
                                    reinterpret_cast<DDS_Entity *>(writer), reinterpret_cast<DDS_Entity *>(reader),
                                    DDS_Topic_as_entity(topic)};
    for (DDS_Entity *entity : entities) {
        const DDS_BuiltinTopicKey_t key = keyOf(entity);
        const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
        EXPECT_EQ(DDS_DomainParticipant_lookup_entity(participant_, &key), entity);
        EXPECT_TRUE(DDS_DomainParticipant_contains_entity(participant_, &handle));
        EXPECT_EQ(DDS_DomainParticipant_lookup_entity(other, &key), nullptr);
        EXPECT_FALSE(DDS_DomainParticipant_contains_entity(other, &handle));
    }
    // This participant got no entities of its own, so its deletion is not held up.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
}

}  // namespace
