// Publishers through the participant: creation, the implicit publisher,
// deletion (refused while a writer remains), the default publisher QoS and
// the QoS of a live publisher.
#include <gtest/gtest.h>

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_publication.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/publication/PublisherImpl.h"
#include "support/LogCapture.h"
#include "tests/topic/TopicSupport.h"

namespace {

// Creates publishers through the fixture's participant and follows them to their deletion, reading
// state back through get_qos and a few internal accessors. first_publisherI serves as the check
// that a participant holds no publisher, after refused creations as well as after deletions. The
// participant's default QoS, the implicit publisher and live publishers influence one another, so
// the order of the set, create and get calls is what several tests are about. Participants that a
// test adds are kept in made_, and one that the test deletes itself must be taken off that list.
class PublisherTest : public topictest::TopicFixture {
protected:
    // Null arguments are replaced, by the fixture's participant and by the default QoS sentinel. A
    // test that wants to pass a real null must therefore call the create function directly.
    DDS_Publisher *publisher(DDS_DomainParticipant *p = nullptr, const DDS_PublisherQos *qos = nullptr) {
        return DDS_DomainParticipant_create_publisher(p != nullptr ? p : participant_,
                                                      qos != nullptr ? qos : &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    }
};

// A QoS whose partition names one partition.
struct PartitionQos {
    DDS_PublisherQos qos;
    // Starts from the participant's default at this moment and adds one name, so the value differs
    // from that default in its partition alone.
    explicit PartitionQos(DDS_DomainParticipant *p, const char *name) {
        // Must come first, since the next call writes into an existing value and has to find it in
        // a valid state.
        DDS_PublisherQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_default_publisher_qos(p, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_StringSeq_addElement(&qos.partition.name, name));
    }
    ~PartitionQos() { DDS_PublisherQos_finalize(&qos); }
};

TEST_F(PublisherTest, CreatedEnabledWithTheDefaultQosAndAPublisherHandle) {
    DDS_Publisher *pub = publisher();
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(DDS_Publisher_get_participant(pub), participant_);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    EXPECT_EQ(DDS_Publisher_narrow(DDS_Publisher_as_entity(pub)), pub);
    // Narrowing goes by the kind of the entity: a participant's entity gives null instead of a
    // wrongly typed publisher.
    EXPECT_EQ(DDS_Publisher_narrow(DDS_DomainParticipant_as_entity(participant_)), nullptr);
    EXPECT_EQ(DDS_Entity_get_entity_kind(DDS_Publisher_as_entity(pub)), DDS_PUBLISHER_ENTITY_KIND);
    DDS_Publisher *other = publisher();
    ASSERT_NE(other, nullptr);
    const DDS_InstanceHandle_t a = DDS_Publisher_get_instance_handle(pub);
    const DDS_InstanceHandle_t b = DDS_Publisher_get_instance_handle(other);
    // Two publishers of one participant with the same QoS still get different handles.
    EXPECT_FALSE(DDS_InstanceHandle_equals(&a, &b));

    DDS_PublisherQos got, defaults;
    DDS_PublisherQos_initialize(&got);
    DDS_PublisherQos_initialize(&defaults);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &got), DDS_RETCODE_OK);
    // The publisher was created with the sentinel, so its QoS must equal what the participant
    // gives out as its default.
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &defaults), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PublisherQos_equals(&got, &defaults));
    DDS_PublisherQos_finalize(&got);
    DDS_PublisherQos_finalize(&defaults);
}

TEST_F(PublisherTest, CreationRefusesBadArguments) {
    LogCapture log;
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(nullptr, &qos, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(participant_, nullptr, nullptr, 0), nullptr);
    // A listener that lacks a callback its mask asks for.
    const DDS_PublisherListener listener{};
    EXPECT_EQ(DDS_DomainParticipant_create_publisher(participant_, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS),
              nullptr);
    // Asynchronous batching blocks only on the semaphore.
    qos.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_FALSE;
    qos.asynchronous_publisher.asynchronous_batch_blocking_kind = static_cast<DDS_AsynchronousPublisherBlockingKind>(1);
    EXPECT_EQ(publisher(participant_, &qos), nullptr);
    EXPECT_TRUE(log.contains("batch blocking kind"));
    // The same value is refused as a default too, so it cannot reach later publishers by way of
    // the sentinel.
    EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &qos), DDS_RETCODE_UNSUPPORTED);
    DDS_PublisherQos_finalize(&qos);
    // None of the refused creations may leave a half-made publisher in the participant.
    EXPECT_EQ(DDS_DomainParticipant_first_publisherI(participant_), nullptr);
}

TEST_F(PublisherTest, DefaultQosAppliesToNewPublishersAndTheSentinelResetsIt) {
    PartitionQos changed(participant_, "A*");
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &changed.qos), DDS_RETCODE_OK);
    // Passes the sentinel, which stands for the participant's default at the time of creation,
    // here the one with partition "A*".
    DDS_Publisher *pub = publisher();
    ASSERT_NE(pub, nullptr);
    DDS_PublisherQos got;
    DDS_PublisherQos_initialize(&got);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &got), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PublisherQos_equals(&got, &changed.qos));
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &DDS_PUBLISHER_QOS_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &got), DDS_RETCODE_OK);
    // The value still held "A*" from the earlier get_qos, so a length of 0 also shows that the get
    // replaces old contents instead of adding to them.
    EXPECT_EQ(DDS_StringSeq_get_length(&got.partition.name), 0);
    DDS_PublisherQos_finalize(&got);
}

TEST_F(PublisherTest, ImplicitPublisherIsMadeOnceWithTheDefaultOfThatMoment) {
    PartitionQos changed(participant_, "implicit");
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &changed.qos), DDS_RETCODE_OK);
    DDS_Publisher *implicit = DDS_DomainParticipant_get_implicit_publisher(participant_);
    ASSERT_NE(implicit, nullptr);
    // A second request returns the same publisher and does not make another.
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisher(participant_), implicit);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(implicit)));
    // The default changes after the implicit publisher exists. The comparison below is with the
    // earlier default, because a publisher keeps the QoS it was created with.
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &DDS_PUBLISHER_QOS_DEFAULT),
              DDS_RETCODE_OK);
    DDS_PublisherQos got;
    DDS_PublisherQos_initialize(&got);
    ASSERT_EQ(DDS_Publisher_get_qos(implicit, &got), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PublisherQos_equals(&got, &changed.qos));
    DDS_PublisherQos_finalize(&got);
    // Deleted, it is made again on the next use.
    ASSERT_EQ(DDS_DomainParticipant_delete_publisher(participant_, implicit), DDS_RETCODE_OK);
    // Null here means that the implicit publisher was the participant's only one and that its
    // deletion took it off the list.
    EXPECT_EQ(DDS_DomainParticipant_first_publisherI(participant_), nullptr);
    EXPECT_NE(DDS_DomainParticipant_get_implicit_publisher(participant_), nullptr);
    EXPECT_NE(DDS_DomainParticipant_first_publisherI(participant_), nullptr);
}

// A participant goes with its implicit publisher when that holds no
// writer.
TEST_F(PublisherTest, TheImplicitPublisherGoesWithItsParticipant) {
    DDS_DomainParticipant *second = make();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(DDS_DomainParticipant_get_implicit_publisher(second), nullptr);
    // Succeeds without a prior delete_contained_entities, even though the implicit publisher is
    // still there.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, second), DDS_RETCODE_OK);
    // The participant is already deleted, so its pointer must not stay in the fixture's list. It
    // was the last one added, which makes pop_back the right removal.
    made_.pop_back();
}

TEST_F(PublisherTest, DeletionIsRefusedForForeignPublishersAndWhileAWriterRemains) {
    DDS_DomainParticipant *second = make();
    ASSERT_NE(second, nullptr);
    DDS_Publisher *pub = publisher();
    DDS_Publisher *foreign = publisher(second);
    ASSERT_NE(pub, nullptr);
    ASSERT_NE(foreign, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        // A publisher can be deleted only through the participant that created it. The foreign one
        // is a valid publisher, so the answer is a failed precondition and not a bad parameter as
        // for null.
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, foreign), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The core calls below take a worker, and this is the participant's own.
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(participant_);
    ASSERT_NE(worker, nullptr);
    const PRESTypePlugin plugin = topictest::plugin(false);
    const PRESPsEndpointTopic topic{"Squares", "TestType", &plugin, nullptr};
    PRESPsWriterQos qos{};
    qos.history = {0, 1};
    qos.resource_limits = {-1, -1, -1, 4, 4, 1};
    // The writer is made directly in the publisher's core group, with no DDS topic or data writer,
    // so the refusals below must come from what the group holds.
    PRESPsWriter *writer = PRESPsWriterGroup_createWriter(pub->_group, &topic, 0x102, &qos, nullptr, nullptr, worker);
    ASSERT_NE(writer, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, pub), DDS_RETCODE_PRECONDITION_NOT_MET);
        // Deleting all contained entities does not get round the rule: one publisher with a writer
        // left makes the whole call fail.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The refused deletions must leave the publisher usable and still attached to its participant.
    EXPECT_EQ(DDS_Publisher_get_participant(pub), participant_);
    std::uint32_t reason = 0;
    // Once the writer is gone from the group nothing else holds the publisher, and the same
    // deletion now succeeds.
    ASSERT_TRUE(PRESPsWriterGroup_destroyWriter(pub->_group, writer, &reason, worker));
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant_, pub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_first_publisherI(participant_), nullptr);
}

TEST_F(PublisherTest, DeleteContainedEntitiesDeletesEveryPublisher) {
    ASSERT_NE(publisher(), nullptr);
    ASSERT_NE(publisher(), nullptr);
    // The third publisher, so that both the explicit and the implicit kind are present when
    // everything is deleted.
    ASSERT_NE(DDS_DomainParticipant_get_implicit_publisher(participant_), nullptr);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_first_publisherI(participant_), nullptr);
    // The participant keeps a separate pointer to the implicit publisher. Left set, it would refer
    // to a deleted object the next time the implicit publisher is asked for.
    EXPECT_EQ(participant_->contents.implicit_publisher, nullptr);
}

TEST_F(PublisherTest, SetQosChangesWhatTheGroupAllowsAndRefusesTheRest) {
    DDS_Publisher *pub = publisher();
    ASSERT_NE(pub, nullptr);
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &qos), DDS_RETCODE_OK);
    // Starting from the publisher's own QoS and changing one field keeps every other policy equal
    // to the live value, so only this change is judged.
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_Publisher_set_qos(pub, &qos), DDS_RETCODE_OK);
    DDS_PublisherQos got;
    DDS_PublisherQos_initialize(&got);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &got), DDS_RETCODE_OK);
    EXPECT_FALSE(got.entity_factory.autoenable_created_entities);
    // Partitions change on a live publisher; its presentation does not.
    ASSERT_TRUE(DDS_StringSeq_addElement(&qos.partition.name, "B"));
    ASSERT_EQ(DDS_Publisher_set_qos(pub, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &got), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&got.partition.name), 1);
    {
        LogCapture log;
        // The partition "B" in this value is already in force, so coherent access is the only
        // difference and the cause of the refusal.
        qos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
        EXPECT_EQ(DDS_Publisher_set_qos(pub, &qos), DDS_RETCODE_IMMUTABLE_POLICY);
        EXPECT_EQ(DDS_Publisher_set_qos(nullptr, &qos), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Publisher_get_qos(pub, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // On a live publisher the sentinel means the participant's default. It is accepted because the
    // refused presentation change never took effect, so the presentation still matches.
    ASSERT_EQ(DDS_Publisher_set_qos(pub, &DDS_PUBLISHER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &got), DDS_RETCODE_OK);
    // Back to true from the false set at the start, which shows that the default was really
    // applied.
    EXPECT_TRUE(got.entity_factory.autoenable_created_entities);
    DDS_PublisherQos_finalize(&qos);
    DDS_PublisherQos_finalize(&got);
}

TEST_F(PublisherTest, APublisherOfADisabledParticipantStaysDisabled) {
    DDS_DomainParticipant *disabled = DDS_DomainParticipantFactory_create_participant_disabled(
        factory_, topictest::kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    // This participant was not created through make(), so it is added to the fixture's list by
    // hand.
    made_.push_back(disabled);
    DDS_Publisher *pub = publisher(disabled);
    ASSERT_NE(pub, nullptr);
    // Creation itself succeeds under a disabled participant; only the enabling is withheld.
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Publisher_as_entity(pub)));
    LogCapture log;
    // An explicit enable is refused as well: the participant has to be enabled before its
    // publishers.
    EXPECT_EQ(DDS_Publisher_enable(pub), DDS_RETCODE_PRECONDITION_NOT_MET);
}

}  // namespace
