// What the services above the domain (monitoring, the builtin channels and
// the network capture) may read of a participant beyond its head. They are
// built on the domain and see it through these accessors only: the
// participant's own declaration stays private to the domain.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"

// ---- Monitoring and the network capture ----------------------------------------------------------

// ---- The builtin channels and the builtin subscriber ---------------------------------------------

// The participant's builtin state: made, published and freed by the
// builtin subscriber (NULL until first needed). The slot stays at one
// address for the participant's life.
struct DDS_BuiltinState;
DDS_BuiltinState **DDS_DomainParticipant_builtinStateSlotI(DDS_DomainParticipant *participant);
// The participant's newest publisher, the others following through their
// `_next`; walked under the participant's entity lock.
DDS_Publisher *DDS_DomainParticipant_publisherListI(DDS_DomainParticipant *participant);
// Whether the participant is enabled (not while enabling).
bool DDS_DomainParticipant_enabledI(const DDS_DomainParticipant *participant);
// The participant's default reader QoS as stored (no profile applied).
const DDS_DataReaderQos *DDS_DomainParticipant_defaultDataReaderQosI(DDS_DomainParticipant *participant);
// A builtin publisher of qos, in an area of its own, listed as the
// participant's but not enabled; NULL (logged) on failure. Destroyed with
// the next, which refuses (PRECONDITION_NOT_MET) while it holds writers.
DDS_Publisher *DDS_DomainParticipant_makeBuiltinPublisherI(DDS_DomainParticipant *participant,
                                                           const DDS_PublisherQos *qos, REDAWorker *worker);
DDS_ReturnCode_t DDS_DomainParticipant_destroyBuiltinPublisherI(DDS_DomainParticipant *participant,
                                                                DDS_Publisher *publisher, REDAWorker *worker);
