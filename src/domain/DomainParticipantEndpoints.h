// The matched-endpoint queries of data writers and data readers, answered
// by the participant's look-ups of discovered endpoints narrowed to the
// endpoint that asks.
#pragma once

#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_entity.h"

struct REDAWorker;

// The data of the reader (publication false) or writer (true) of handle
// matched with entity's core endpoint: data is a
// DDS_SubscriptionBuiltinTopicData or a DDS_PublicationBuiltinTopicData.
// The caller has checked entity.
DDS_ReturnCode_t DDS_DomainEntity_get_matched_dataI(DDS_Entity *entity, void *coreEndpoint, bool publication,
                                                    void *data, const DDS_InstanceHandle_t *handle,
                                                    DDS_UnsignedLong submodule, const char *method);
// The data of the participant of that matched endpoint.
DDS_ReturnCode_t DDS_DomainEntity_get_matched_participant_dataI(DDS_Entity *entity,
                                                                DDS_ParticipantBuiltinTopicData *data,
                                                                const DDS_InstanceHandle_t *handle,
                                                                const char *handleName, DDS_UnsignedLong submodule,
                                                                const char *method);
// The checks of a writer's or reader's related-endpoint question: the
// calling thread's worker, or NULL (logged) when there is none, the entity
// is not enabled ("The <kind> provided must be enabled") or the callback
// guard refuses.
REDAWorker *DDS_DomainEntity_check_matched_relatedI(DDS_Entity *entity, const char *kind, DDS_UnsignedLong submodule,
                                                    const char *method);

struct PRESPsRemoteEndpointRecord;
// Fills an initialized sample (with its name buffers) from an endpoint's
// announcement: the transforms of the "DCPSPublication" and
// "DCPSSubscription" readers. False (logged) when a member cannot be
// filled; the sample can still be finalized.
bool DDS_PublicationBuiltinTopicData_from_recordI(DDS_PublicationBuiltinTopicData *sample,
                                                  const PRESPsRemoteEndpointRecord *record);
bool DDS_SubscriptionBuiltinTopicData_from_recordI(DDS_SubscriptionBuiltinTopicData *sample,
                                                   const PRESPsRemoteEndpointRecord *record);
