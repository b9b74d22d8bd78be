// What the services above the domain (monitoring, the builtin channels and
// the network capture) may read of a participant beyond its head. They are
// built on the domain and see it through these accessors only: the
// participant's own declaration stays private to the domain.
#pragma once

#include "src/infrastructure/entity/ParticipantHead.h"

// ---- Monitoring and the network capture ----------------------------------------------------------

struct OVXNetioConfigurator;
struct DDS_DomainParticipantMonitoring;

// The monitoring service's state of participant (NULL before the service
// made it); set once while the participant is created, before any other
// thread can reach it.
DDS_DomainParticipantMonitoring *DDS_DomainParticipant_monitoringI(const DDS_DomainParticipant *participant);
void DDS_DomainParticipant_set_monitoringI(DDS_DomainParticipant *participant,
                                           DDS_DomainParticipantMonitoring *monitoring);
// The participant's name (NULL: none); set_qos replaces it under the
// participant's entity lock.
const char *DDS_DomainParticipant_nameI(const DDS_DomainParticipant *participant);
// The participant's network configurator (NULL until its transports exist).
OVXNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(const DDS_DomainParticipant *self);
DDS_Boolean DDS_DomainParticipant_is_enabledI(DDS_Entity *self);
// The factory that made the participant (logged NULL for a NULL self).
DDS_DomainParticipantFactory *DDS_DomainParticipant_get_participant_factoryI(DDS_DomainParticipant *self);
// The builtin transports' records read from properties (the
// application's transport operations read them as the participant does): the
// number applied, or -1 (logged under method) when one does not read; what
// the record points to goes to *storage (made when needed);
// DDS_TRANSPORT_PROPERTY_OUT_OF_RESOURCES (logged) when memory ran out. keep
// answers NULL (logged) when memory runs out.
inline constexpr DDS_Long DDS_TRANSPORT_PROPERTY_OUT_OF_RESOURCES = -2;
struct DDS_TransportPropertyStorage;
struct KLUV_Transport_UDPProperty;
struct KLUV_Transport_ShmemProperty;
DDS_Long DDS_TransportProperty_parse_udpI(KLUV_Transport_UDPProperty *record, DDS_TransportPropertyStorage **storage,
                                          const DDS_PropertyQosPolicy *properties, const char *prefix,
                                          const char *method);
DDS_Long DDS_TransportProperty_parse_shmemI(KLUV_Transport_ShmemProperty *record,
                                            DDS_TransportPropertyStorage **storage,
                                            const DDS_PropertyQosPolicy *properties, const char *prefix,
                                            const char *method);
char *DDS_TransportPropertyStorage_keepI(DDS_TransportPropertyStorage **storage, const char *text);
void DDS_TransportPropertyStorage_delete(DDS_TransportPropertyStorage *storage);
// Calls visit for each participant in factory's list, newest first, taking
// no lock: the caller holds what keeps the list still.
void DDS_DomainParticipantFactory_forEachParticipantI(DDS_DomainParticipantFactory *factory,
                                                      void (*visit)(DDS_DomainParticipant *participant, void *data),
                                                      void *data);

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
