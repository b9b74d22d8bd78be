/* Participants: the participant QoS value and the factory's default
 * participant QoS, creating, deleting and finding participants, and the
 * participant's own operations (QoS, discovery, ignoring, peers, types).
 * Its topics are in dds_c_topic.h, its publishers in dds_c_publication.h,
 * its subscribers in dds_c_subscription.h. */
#ifndef dds_c_domain_qos_h
#define dds_c_domain_qos_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_transport.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_guid.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_DomainParticipantQos {
    DDS_UserDataQosPolicy user_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_WireProtocolQosPolicy wire_protocol;
    DDS_TransportBuiltinQosPolicy transport_builtin;
    DDS_TransportUnicastQosPolicy default_unicast;
    DDS_DiscoveryQosPolicy discovery;
    DDS_DomainParticipantResourceLimitsQosPolicy resource_limits;
    DDS_EventQosPolicy event;
    DDS_ReceiverPoolQosPolicy receiver_pool;
    DDS_DatabaseQosPolicy database;
    DDS_DiscoveryConfigQosPolicy discovery_config;
    DDS_PropertyQosPolicy property;
    DDS_EntityNameQosPolicy participant_name;
    DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    DDS_ServiceQosPolicy service;
    DDS_PartitionQosPolicy partition;
    DDS_UserObjectQosPolicy user_object;
    DDS_DomainParticipantProtocolQosPolicy protocol;
    DDS_TypeSupportQosPolicy type_support;
} DDS_DomainParticipantQos;

/* The initial value; recognised by address where a participant QoS is
 * taken: the factory's default participant QoS applies. Its discovery
 * configuration is filled only by DDS_DomainParticipantQos_initialize. */
extern DDS_C_API const DDS_DomainParticipantQos DDS_PARTICIPANT_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_DomainParticipantQos *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_DomainParticipantQos)
/* Whether the QoS asks for the security plug-ins (it names a plug-in library
 * to load). */
DDS_C_API DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const DDS_DomainParticipantQos *self);
/* Prints at the local-status level, with the participant's names. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_log(const DDS_DomainParticipantQos *self);

/* Copies the factory's default participant QoS into an initialized qos. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                                    DDS_DomainParticipantQos *qos);
/* Checks and stores a new default; DDS_PARTICIPANT_QOS_DEFAULT restores the
 * built-in one. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(
    DDS_DomainParticipantFactory *self, const DDS_DomainParticipantQos *qos);

/* ---- Participant listener ------------------------------------------------------------ */

/* Defined, with the operations that set and get it, in dds_c_domain_listener.h. */
struct DDS_DomainParticipantListener;
struct DDS_ParticipantBuiltinTopicData;

/* ---- Participants through the factory ---------------------------------------------------- */

DDS_SEQUENCE_DECLARE(DDS_DomainParticipantSeq, DDS_DomainParticipant *, DDS_C_API)

/* Creates a participant in domain_id (0 to 2147483647) with qos
 * (DDS_PARTICIPANT_QOS_DEFAULT: the factory's default) and enables it when
 * the factory's entity_factory policy says so. NULL (logged, nothing left
 * behind) for bad arguments, an inconsistent QoS, a domain whose ports do
 * not fit, or a failure to build or enable it.
 * A transport named in "dds.transport.load_plugins" with the property
 * "<prefix>.create_function_ptr" is created by calling the address that
 * property holds, whatever the QoS came from (a profile read from XML
 * included): never put such a property in a QoS read from a source the
 * application does not trust; the same holds for discovery plug-ins
 * (dds_c_discovery_plugin.h). A discovery plug-in that cannot be loaded
 * fails the enabling. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* A participant with a profile's participant QoS (the documents loaded when
 * they are not); NULL names: the factory's default library and profile.
 * NULL (logged) when the profile is not found, else as create_participant. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_with_profile(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const char *library_name, const char *profile_name,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* The same, never enabled. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabled(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);
/* DDS_RETCODE_PRECONDITION_NOT_MET, nothing changed, while the participant
 * holds entities the application created; DDS_RETCODE_BAD_PARAMETER for a
 * pointer that is no participant; OK for NULL. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                           DDS_DomainParticipant *participant);

/* Lookups: the most recently created match, or NULL. Vendor-specific
 * participants are not found by domain. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant(DDS_DomainParticipantFactory *self,
                                                                                 DDS_DomainId_t domain_id);
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_name(
    DDS_DomainParticipantFactory *self, const char *participant_name);
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(
    DDS_DomainParticipantFactory *self, const DDS_BuiltinTopicKey_t *key);
/* The participant, or the participant's entity, of a builtin topic key. */
DDS_C_API DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                                 const DDS_BuiltinTopicKey_t *key);
/* Every participant, newest first. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participants(DDS_DomainParticipantFactory *self,
                                                                         DDS_DomainParticipantSeq *participants);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_participant_count(DDS_DomainParticipantFactory *self,
                                                                              DDS_Long *count);

/* ---- The participant --------------------------------------------------------------------- */

/* The entity head, for the DDS_Entity operations (enable, status condition,
 * instance handle...). Enabling a participant that another thread is
 * enabling waits for that enable to finish. */
DDS_C_API DDS_Entity *DDS_DomainParticipant_as_entity(DDS_DomainParticipant *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_enable(DDS_DomainParticipant *self);
DDS_C_API DDS_DomainId_t DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *self);
DDS_C_API DDS_InstanceHandle_t DDS_DomainParticipant_get_instance_handle(DDS_DomainParticipant *self);

/* The QoS in force; wire_protocol.participant_id is the participant index
 * taken once enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos);
/* Checks the whole new QoS first and applies nothing when any policy fixed
 * at creation differs (DDS_RETCODE_IMMUTABLE_POLICY) or the value is
 * inconsistent. DDS_PARTICIPANT_QOS_DEFAULT: the factory's default. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_qos(DDS_DomainParticipant *self,
                                                         const DDS_DomainParticipantQos *qos);
/* set_qos with the participant QoS of an XML profile (NULL names: the
 * participant's defaults); DDS_RETCODE_ERROR when the profile is not found. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_qos_with_profile(DDS_DomainParticipant *self,
                                                                      const char *library_name,
                                                                      const char *profile_name);
/* Asserts one property into the QoS and sets it. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_property(DDS_DomainParticipant *self, const char *property_name,
                                                              const char *value, DDS_Boolean propagate);

/* The participant's clock (the external clock of its creation). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_current_time(DDS_DomainParticipant *self,
                                                                  DDS_Time_t *current_time);
/* Asserts the participant's manual liveliness; DDS_RETCODE_NOT_ENABLED
 * before enabling. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_assert_liveliness(DDS_DomainParticipant *self);

/* Remote participants discovery has found, as instance handles. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles);
/* Those whose discovery is not complete yet. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_partially_discovered_participants(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles);
/* Those authenticated under subject_name: discovery keeps no subject
 * names, so the sequence is always left empty. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participants_from_subject_name(
    DDS_DomainParticipant *self, DDS_InstanceHandleSeq *participant_handles, const char *subject_name);
/* A remote participant's authenticated subject name: discovery keeps none,
 * so DDS_RETCODE_UNSUPPORTED (logged) for a participant it knows and
 * DDS_RETCODE_PRECONDITION_NOT_MET for one it does not. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_subject_name(
    DDS_DomainParticipant *self, char *subject_name, DDS_UnsignedLong *subject_name_size,
    const DDS_InstanceHandle_t *participant_handle);
/* What a remote participant announced; DDS_RETCODE_PRECONDITION_NOT_MET
 * when the handle names no participant discovery knows. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_participant_data(
    DDS_DomainParticipant *self, struct DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *participant_handle);
/* Ignoring: the remote participant, publication, subscription or topic of
 * the handle is dropped and never discovered again, for the participant's
 * life. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_participant(DDS_DomainParticipant *self,
                                                                    const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_publication(DDS_DomainParticipant *self,
                                                                    const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_subscription(DDS_DomainParticipant *self,
                                                                     const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_ignore_topic(DDS_DomainParticipant *self,
                                                              const DDS_InstanceHandle_t *handle);
/* Ignores the remote participant and, with security, renews the keys it
 * knew. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_banish_participant(DDS_DomainParticipant *self,
                                                                    const DDS_InstanceHandle_t *handle);
/* Renews the keys that ignored participants knew: only with the security
 * plug-ins (else DDS_RETCODE_PRECONDITION_NOT_MET). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_banish_ignored_participants(DDS_DomainParticipant *self);

/* Peers ("[index@]address" descriptors) the participant announces itself
 * to from now on, or no longer. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_add_peer(DDS_DomainParticipant *self, const char *peer_desc_string);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_remove_peer(DDS_DomainParticipant *self, const char *peer_desc_string);

/* The polling period of the DNS tracker that follows peers named by host
 * name: infinite, or 1 second to 1 year (else DDS_RETCODE_BAD_PARAMETER). A
 * finite period starts the tracker on an enabled participant. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_dns_tracker_polling_period(DDS_DomainParticipant *self,
                                                                                DDS_Duration_t *polling_period);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_dns_tracker_polling_period(DDS_DomainParticipant *self,
                                                                                const DDS_Duration_t *polling_period);
/* Resumes the discovery of a remote participant's endpoints. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_resume_endpoint_discovery(
    DDS_DomainParticipant *self, const DDS_InstanceHandle_t *remote_participant_handle);

/* Monitoring is switched on for the process by the factory's monitoring
 * QoS, not by a participant: DDS_RETCODE_NOT_ENABLED (logged). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_enable_monitoring(DDS_DomainParticipant *self);

/* ---- Types ------------------------------------------------------------------------------ */

/* The participant's topics, content filters and content-filtered topics
 * are declared in dds_c_topic.h. */

struct PRESTypePlugin;

/* A registered type as the participant lists it: its name first. */
typedef struct PRESRegisteredType *DDS_RegisteredType;
DDS_SEQUENCE_DECLARE(DDS_RegisteredTypeSeq, DDS_RegisteredType, DDS_C_API)

/* Registers type_plugin (copied; the caller may free its table on return)
 * under type_name (at most 255 characters). A second registration of the
 * name with an equal table answers DDS_RETCODE_OK; with another table
 * DDS_RETCODE_PRECONDITION_NOT_MET, the first one kept. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *self, const char *type_name,
                                                               const struct PRESTypePlugin *type_plugin,
                                                               void *registration_data);
/* A name not registered answers DDS_RETCODE_OK; a type that topics use,
 * DDS_RETCODE_PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_type(DDS_DomainParticipant *self, const char *type_name);
DDS_C_API DDS_Boolean DDS_DomainParticipant_is_type_registered(DDS_DomainParticipant *self, const char *type_name);
/* The number of type objects the participant keeps; -1 on failure. */
DDS_C_API DDS_Long DDS_DomainParticipant_get_type_object_countI(DDS_DomainParticipant *self);
/* NULL for a name not registered or a type without type code. */
DDS_C_API const DDS_TypeCode *DDS_DomainParticipant_get_typecode(DDS_DomainParticipant *self, const char *type_name);
/* sequence must own its buffer with maximum 0: it receives a loan of an
 * array of the core heap, which the caller takes back with unloan and
 * frees with OVXOsapiHeap_freeMemoryInternal (kind
 * OVX_OSAPI_HEAP_KIND_ARRAY, dds_c_heap.h). With no type registered it
 * stays as it was. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_user_types(DDS_DomainParticipant *self,
                                                                           DDS_RegisteredTypeSeq *sequence);
/* *registered_type NULL when the name is not registered. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_user_type(DDS_DomainParticipant *self,
                                                                          DDS_RegisteredType *registered_type,
                                                                          const char *type_name);

/* The topic of the participant that key names, or NULL (the participant
 * itself and keys of other participants included). */
DDS_C_API DDS_Entity *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self,
                                                          const DDS_BuiltinTopicKey_t *key);
/* Whether a_handle (valid) names one of the participant's topics. */
DDS_C_API DDS_Boolean DDS_DomainParticipant_contains_entity(DDS_DomainParticipant *self,
                                                            const DDS_InstanceHandle_t *a_handle);

/* Deletes every topic (and content-filtered topic) the participant holds,
 * so that the participant itself can then be deleted. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_contained_entities(DDS_DomainParticipant *self);

DDS_C_END_DECLS

#endif
