// What a participant contains: its publishers and subscribers (with the
// implicit ones made on demand), the default QoS its new entities take,
// and its registry of content filters.
//
// Lock: DP_TABLE_EA, the participant's entity lock, guards every field;
// the content-filter registry's core table has its own leaf lock.
#pragma once

#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/topic/ContentFilterRegistry.h"

struct DDS_ParticipantContents {
    DDS_TopicQos default_topic_qos;
    DDS_PublisherQos default_publisher_qos;
    DDS_SubscriberQos default_subscriber_qos;
    DDS_DataWriterQos default_datawriter_qos;
    DDS_DataReaderQos default_datareader_qos;
    DDS_Publisher *implicit_publisher;
    DDS_Subscriber *implicit_subscriber;
    // Newest first.
    struct DDS_SubscriberImpl *subscribers;
    // Newest first.
    DDS_Publisher *publisher_list;
    DDS_ContentFilterRegistry content_filter_registry;
};

// Types and topics: the registry and the topic table, made at creation
// (false when they cannot be) and deleted with the participant record.
bool DDS_DomainParticipant_initialize_topicsI(DDS_DomainParticipant *self);
void DDS_DomainParticipant_finalize_topicsI(DDS_DomainParticipant *self, REDAWorker *worker);
// A topic made as create_topic makes it (the factory's hooks included) but
// not enabled; *needsEnable tells whether the caller should enable it.
DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(bool *needsEnable, DDS_DomainParticipant *self,
                                                        const char *topic_name, const char *type_name,
                                                        const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                        DDS_StatusMask mask);
// Enables the topics created while the participant was not enabled.
void DDS_DomainParticipant_enable_topicsI(DDS_DomainParticipant *self);
// A publisher made (DDS_Publisher_createI) and listed as the participant's.
DDS_Publisher *DDS_DomainParticipant_make_publisherI(bool *needsEnable, DDS_DomainParticipant *self,
                                                     const DDS_PublisherQos *qos, REDAExclusiveArea *ea,
                                                     REDAWorker *worker);
// Deletes the core group and the record, which leaves the list (and is no
// longer the implicit publisher); PRECONDITION_NOT_MET while it holds
// writers.
DDS_ReturnCode_t DDS_DomainParticipant_destroy_publisherI(DDS_DomainParticipant *self, DDS_Publisher *publisher,
                                                          REDAWorker *worker);
// The participant's first publisher (the list's head), or NULL.
DDS_Publisher *DDS_DomainParticipant_first_publisherI(DDS_DomainParticipant *participant);
// Enables the publishers made while the participant was disabled (and, by
// their entity-factory policy, their writers).
void DDS_DomainParticipant_enable_publishersI(DDS_DomainParticipant *participant);
// Asserts the liveliness of every MANUAL_BY_PARTICIPANT writer of the
// participant's publishers.
void DDS_DomainParticipant_assert_writers_livelinessI(DDS_DomainParticipant *participant, REDAWorker *worker);
// Deletes every publisher of the participant; false when one refuses.
bool DDS_DomainParticipant_delete_publishersI(DDS_DomainParticipant *participant, REDAWorker *worker);
// Deletes the subscribers (only the implicit one with implicitOnly); false
// when one refused (it has readers) and stays.
bool DDS_DomainParticipant_delete_subscribersI(DDS_DomainParticipant *self, bool implicitOnly, REDAWorker *worker);
// The publisher, subscriber, writer or reader of the participant with that
// instance handle, or NULL.
DDS_Entity *DDS_DomainParticipant_find_group_entityI(DDS_DomainParticipant *self, const DDS_InstanceHandle_t &handle);
