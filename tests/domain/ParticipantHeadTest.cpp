// The head the entities inside a participant see: it is the participant's
// own address, its values are the participant's, and its operations table
// reaches the participant's code for each QoS kind it takes.
#include <gtest/gtest.h>

#include "OneParticipantFixture.h"
#include "src/domain/participant/DomainParticipantImpl.h"

namespace {

using ParticipantHead = OneParticipantFixture<61>;

TEST_F(ParticipantHead, IsTheParticipantItselfAndCarriesItsValues) {
    DDS_DomainParticipantImpl *impl = participant_;
    DDS_ParticipantHead *head = DDS_ParticipantHead_of(participant_);
    EXPECT_EQ(static_cast<DDS_ParticipantHead *>(impl), head);
    EXPECT_EQ(static_cast<void *>(head), static_cast<void *>(participant_));
    EXPECT_EQ(&head->entity, DDS_DomainParticipant_as_entity(participant_));
    EXPECT_EQ(DDS_ParticipantHead_participant(head), participant_);

    EXPECT_EQ(head->ops, &DDS_DomainParticipant_g_ops);
    EXPECT_EQ(head->table_ea, impl->threads.concurrency.table_ea);
    EXPECT_EQ(head->core, impl->transports.presentation.participant);
    EXPECT_EQ(head->disc_manager, impl->discovery.plugin_manager);
    EXPECT_NE(head->disc_manager, nullptr);
    EXPECT_EQ(head->vendor_specific_entity, impl->life.protocol.vendor_specific_entity);
    EXPECT_EQ(head->domain_id, kDomain);
    EXPECT_NE(DDS_ParticipantHead_workerI(head, "test"), nullptr);
}

TEST_F(ParticipantHead, OperationsTakeOnlyTheKindsTheyServe) {
    const DDS_ParticipantOps *ops = DDS_ParticipantHead_of(participant_)->ops;
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    // Only writers and readers choose a default by topic name; another
    // kind is answered "no profile applies" without being touched.
    EXPECT_FALSE(ops->topicDefault(participant_, DDS_QOS_KIND_TOPIC, &topicQos, "T", nullptr));
    bool fromProfile = true;
    EXPECT_EQ(
        ops->qosFromDefaultProfile(participant_, DDS_QOS_KIND_PUBLISHER, &topicQos, "T", &fromProfile, "test", nullptr),
        DDS_RETCODE_OK);
    EXPECT_FALSE(fromProfile);
    EXPECT_EQ(ops->defaultQos(participant_, DDS_QOS_KIND_PARTICIPANT, &topicQos, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_TopicQos_finalize(&topicQos);

    // A group kind reaches the participant's own default.
    DDS_PublisherQos qos;
    DDS_PublisherQos_initialize(&qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(ops->defaultQos(participant_, DDS_QOS_KIND_PUBLISHER, &qos, nullptr), DDS_RETCODE_OK);
    EXPECT_FALSE(qos.entity_factory.autoenable_created_entities);
    DDS_PublisherQos_finalize(&qos);
}

}  // namespace
