/* Publication: the QoS values of publishers and data writers, the
 * participant's publishers and flow controllers, publishers, data writers,
 * their statuses and listeners. */
#ifndef dds_c_publication_h
#define dds_c_publication_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

/* ---- Publisher QoS ---------------------------------------------------------------- */

/* The policies of a publisher. The value owns the partition names, the
 * group-data octets, the asynchronous publisher's CPU lists and the two
 * names. */
typedef struct DDS_PublisherQos {
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_GroupDataQosPolicy group_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    DDS_PublisherProtocolQosPolicy protocol;
    /* The level of the publisher's exclusive area; -1 selects 30. Not a
     * policy: copied, but neither compared nor saved. */
    DDS_Long exclusive_area_level;
    DDS_EntityNameQosPolicy publisher_name;
} DDS_PublisherQos;

/* The initial value; recognised by address where a publisher QoS is taken:
 * the participant's default publisher QoS applies. */
extern DDS_C_API const DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_PublisherQos *const DDS_PUBLISHER_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_PublisherQos)
/* Prints at the local-status level, after a header with the publisher's
 * names. */
DDS_C_API DDS_ReturnCode_t DDS_PublisherQos_log(const DDS_PublisherQos *self);

/* ---- DataWriter QoS --------------------------------------------------------------- */

/* The policies of a data writer, in the order its XML element lists them.
 * The value owns every buffer its policies point to, except the builtin
 * flow-controller and filter names (recognised by address) and the type
 * support's plugin_data. */
typedef struct DDS_DataWriterQos {
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_LifespanQosPolicy lifespan;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_OwnershipStrengthQosPolicy ownership_strength;
    DDS_WriterDataLifecycleQosPolicy writer_data_lifecycle;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTagQosPolicy data_tags;
    DDS_DataWriterResourceLimitsQosPolicy writer_resource_limits;
    DDS_DataWriterProtocolQosPolicy protocol;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_PublishModeQosPolicy publish_mode;
    DDS_PropertyQosPolicy property;
    DDS_ServiceQosPolicy service;
    DDS_BatchQosPolicy batch;
    DDS_MultiChannelQosPolicy multi_channel;
    DDS_AvailabilityQosPolicy availability;
    DDS_EntityNameQosPolicy publication_name;
    DDS_TopicQueryDispatchQosPolicy topic_query_dispatch;
    DDS_DataWriterTransferModeQosPolicy transfer_mode;
    DDS_TypeSupportQosPolicy type_support;
} DDS_DataWriterQos;

/* The writer defaults with every pointer NULL; recognised by address where
 * a writer QoS is taken: the publisher's default writer QoS applies. */
extern DDS_C_API const DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT;
/* The same contents; at writer creation, the publisher's default writer
 * QoS with the topic's QoS copied in. */
extern DDS_C_API const DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_DataWriterQos *const DDS_DATAWRITER_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_DataWriterQos)
/* equals; report writes the first difference to the log. transfer_mode takes
 * no part in the comparison. */
DDS_C_API DDS_Boolean DDS_DataWriterQos_equals_w_params(const DDS_DataWriterQos *left, const DDS_DataWriterQos *right,
                                                        DDS_Boolean report);
/* Prints at the local-status level, after a header with the writer's
 * names. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriterQos_log(const DDS_DataWriterQos *self);

/* Templates of the writer QoS checks. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNSUPPORTED_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_PROPERTY;

/* ---- Publishers ------------------------------------------------------------------- */

struct DDS_PublisherListener;

DDS_SEQUENCE_DECLARE(DDS_PublisherSeq, DDS_Publisher *, DDS_C_API)
DDS_SEQUENCE_DECLARE(DDS_DataWriterSeq, DDS_DataWriter *, DDS_C_API)

/* A new publisher with qos (DDS_PUBLISHER_QOS_DEFAULT: the participant's
 * default publisher QoS), enabled when the participant is enabled and its
 * entity-factory policy says so. NULL (logged) for bad arguments, an
 * inconsistent QoS, asynchronous batching with a blocking kind other than
 * the semaphore's, or a listener whose mask asks for a callback it lacks
 * ("listener (mask mismatch)"). */
DDS_C_API DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self,
                                                                const DDS_PublisherQos *qos,
                                                                const struct DDS_PublisherListener *listener,
                                                                DDS_StatusMask mask);
/* PRECONDITION_NOT_MET for a publisher of another participant or one that
 * still holds data writers. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_publisher(DDS_DomainParticipant *self,
                                                                  DDS_Publisher *publisher);
/* The participant's implicit publisher, made (with the default publisher
 * QoS of that moment) and enabled on first use; NULL on failure. */
DDS_C_API DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_publisher_qos(DDS_DomainParticipant *self,
                                                                           DDS_PublisherQos *qos);
/* DDS_PUBLISHER_QOS_DEFAULT restores the library's default. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_publisher_qos(DDS_DomainParticipant *self,
                                                                           const DDS_PublisherQos *qos);

DDS_C_API DDS_Entity *DDS_Publisher_as_entity(DDS_Publisher *self);
/* The publisher an entity is, or NULL. */
DDS_C_API DDS_Publisher *DDS_Publisher_narrow(DDS_Entity *entity);
DDS_C_API DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_enable(DDS_Publisher *self);
DDS_C_API DDS_InstanceHandle_t DDS_Publisher_get_instance_handle(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, DDS_PublisherQos *qos);
/* IMMUTABLE_POLICY for a change of asynchronous publishing, or of the
 * presentation or the name once enabled; DDS_PUBLISHER_QOS_DEFAULT takes
 * the participant's default publisher QoS. The partition may change at any
 * time: the writers are announced again and every pair, in this process
 * and in others, is weighed again with it. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_qos(DDS_Publisher *self, const DDS_PublisherQos *qos);

/* ---- Data writers ------------------------------------------------------------------ */

/* The QoS DDS_DATAWRITER_QOS_DEFAULT stands for in create_datawriter; a
 * publisher starts with the participant's default writer QoS. Setting
 * DDS_DATAWRITER_QOS_DEFAULT restores the library's default. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos(DDS_Publisher *self, DDS_DataWriterQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos(DDS_Publisher *self, const DDS_DataWriterQos *qos);
/* A new writer of the topic (of the publisher's participant, its type
 * registered), enabled when the publisher is and its entity-factory policy
 * says so. DDS_DATAWRITER_QOS_USE_TOPIC_QOS takes the default writer QoS
 * with the topic's QoS copied in. The listener and mask are as for
 * DDS_DataWriter_set_listener. NULL (logged) for bad arguments or an
 * inconsistent QoS. */
DDS_C_API DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic,
                                                          const DDS_DataWriterQos *qos,
                                                          const struct DDS_DataWriterListener *listener,
                                                          DDS_StatusMask mask);
/* A writer with the writer QoS a profile gives for the topic's name; names
 * left out resolve through the publisher's, participant's, then factory's
 * defaults. NULL (logged) when the profile is not found. */
DDS_C_API DDS_DataWriter *DDS_Publisher_create_datawriter_with_profile(DDS_Publisher *self, DDS_Topic *topic,
                                                                       const char *library_name,
                                                                       const char *profile_name,
                                                                       const struct DDS_DataWriterListener *listener,
                                                                       DDS_StatusMask mask);
/* PRECONDITION_NOT_MET for a writer of another publisher. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *a_datawriter);
/* A writer of the publisher for the topic name, or NULL. */
DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter(DDS_Publisher *self, const char *topic_name);
/* The publisher's writers in the order of creation. An owning sequence
 * grows to hold them; a loaned one that is too short receives the first
 * ones and OUT_OF_RESOURCES. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_all_datawriters(DDS_Publisher *self, DDS_DataWriterSeq *writers);
/* The first writer made whose publication_name policy has this name, or
 * NULL. */
DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_name(DDS_Publisher *self, const char *datawriter_name);
/* The publisher's writer with that key, or NULL. */
DDS_C_API DDS_DataWriter *DDS_Publisher_lookup_datawriter_by_builtin_topic_key(DDS_Publisher *self,
                                                                               const DDS_BuiltinTopicKey_t *key);
/* Deletes every writer of the publisher. PRECONDITION_NOT_MET when one
 * refuses (it stays, with what it holds). */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self);
/* The key by which discovery knows the publisher. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_builtin_topic_key(DDS_Publisher *self, DDS_BuiltinTopicKey_t *key);

/* The publisher's QoS profiles, from the factory's documents. Default names
 * are the publisher's own (a profile it was made with), else the
 * participant's, else the factory's; NULL when none is set. Clearing a name
 * (NULL) succeeds; setting one, or taking a QoS from a profile, answers
 * ERROR (logged, nothing changed) for a library or profile not held. */
DDS_C_API const char *DDS_Publisher_get_default_library(DDS_Publisher *self);
DDS_C_API const char *DDS_Publisher_get_default_profile(DDS_Publisher *self);
DDS_C_API const char *DDS_Publisher_get_default_profile_library(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_library(DDS_Publisher *self, const char *library_name);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_profile(DDS_Publisher *self, const char *library_name,
                                                             const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_default_datawriter_qos_with_profile(DDS_Publisher *self,
                                                                                 const char *library_name,
                                                                                 const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_qos_with_profile(DDS_Publisher *self, const char *library_name,
                                                              const char *profile_name);
/* The default DataWriter QoS for a topic (the name may be NULL). */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self,
                                                                                 DDS_DataWriterQos *qos,
                                                                                 const char *topic_name);
/* Copies the topic-level policies of topic_qos over datawriter_qos (a
 * representation of several ids keeps its first); ERROR when a policy
 * cannot be copied. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self, DDS_DataWriterQos *datawriter_qos,
                                                             const struct DDS_TopicQos *topic_qos);

/* Coherent sets: between the outermost begin and its end, the publisher's
 * writes reach the readers that ask for coherent access (TOPIC or GROUP
 * scope, with a publisher that offers it) all together when the set ends;
 * other readers receive them at once. Suspension holds every write back
 * until the outermost resume. Each needs an enabled publisher
 * (NOT_ENABLED); an end or resume without its begin or suspend gives
 * PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_begin_coherent_changes(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_end_coherent_changes(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_suspend_publications(DDS_Publisher *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_resume_publications(DDS_Publisher *self);
/* OK once every write of the publisher's writers reached its readers;
 * TIMEOUT when max_wait passed with writes still held back by a coherent
 * set or a suspension. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_wait_for_acknowledgments(DDS_Publisher *self, const DDS_Duration_t *max_wait);
/* Publishing is synchronous within the process: OK at once. */
DDS_C_API DDS_ReturnCode_t DDS_Publisher_wait_for_asynchronous_publishing(DDS_Publisher *self,
                                                                          const DDS_Duration_t *max_wait);

DDS_C_API DDS_Entity *DDS_DataWriter_as_entity(DDS_DataWriter *self);
/* The writer an entity is, or NULL. */
DDS_C_API DDS_DataWriter *DDS_DataWriter_narrow(DDS_Entity *entity);
/* PRECONDITION_NOT_MET while the publisher is not enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_enable(DDS_DataWriter *self);
DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_get_instance_handle(DDS_DataWriter *self);
DDS_C_API DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self);
DDS_C_API DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_qos(DDS_DataWriter *self, DDS_DataWriterQos *qos);
/* Changes the writer's QoS (DDS_DATAWRITER_QOS_DEFAULT: the publisher's
 * default writer QoS for the topic). Every check comes first; a refused
 * change changes nothing. INCONSISTENT_POLICY for an inconsistent QoS;
 * IMMUTABLE_POLICY for a change of transport selection, unicast,
 * encapsulation, multi-channel, transfer mode, initialize_writer_loaned_sample,
 * the protocol's entity flags or object id (0 keeps the writer's), and, once
 * the writer is enabled, of anything but deadline, latency budget,
 * transport priority, ownership strength and the policies only this library
 * reads. The writer's pairs are weighed again with the new QoS. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_qos(DDS_DataWriter *self, const DDS_DataWriterQos *qos);
/* set_qos with the writer QoS a profile gives for the writer's topic (names
 * left out: the publisher's defaults); ERROR when it is not found. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_qos_with_profile(DDS_DataWriter *self, const char *library_name,
                                                               const char *profile_name);
/* Adds or replaces one property through get_qos and set_qos; ERROR when the
 * change is refused. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_property(DDS_DataWriter *self, const char *property_name,
                                                       const char *value, DDS_Boolean propagate);

/* The untyped write family every typed writer calls. remote_guid (a remote
 * endpoint whose participant the writer knows; ERROR when it does not) and
 * identity (the identity the sample carries; NULL: the writer's own) are
 * optional; the typed writers pass NULL. The sample is of the topic's type;
 * the handle is DDS_HANDLE_NIL (the sample's key) or one of the writer's
 * kind (BAD_PARAMETER otherwise). Timestamps have seconds of at least 0 and
 * nanosec of at most 999999999. NOT_ENABLED before the writer is enabled;
 * TIMEOUT when a KEEP_ALL history stayed full for max_blocking_time;
 * OUT_OF_RESOURCES when a limit refuses. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_untyped_generalI(DDS_DataWriter *self, const DDS_GUID_t *remote_guid,
                                                                 const DDS_SampleIdentity_t *identity, const void *data,
                                                                 const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const DDS_SampleIdentity_t *identity, const void *data,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp);
/* The same with parameters: their handle, source timestamp (negative
 * seconds: none), identity (DDS_AUTO_SAMPLE_IDENTITY: the writer's own) and
 * the other fields the core reads. With write_back_identity, the identity
 * the change was given is written back into params->identity.
 * BAD_PARAMETER for parameters that do not suit the writer. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                          const DDS_GUID_t *remote_guid,
                                                                          const void *data, DDS_WriteParams_t *params);
/* Dispose and unregister name the instance by the sample or, with a NULL
 * sample, by a handle that is not nil; PRECONDITION_NOT_MET for an instance
 * the writer does not know; ILLEGAL_OPERATION from a listener that may not
 * call them. On a writer of an unkeyed type they do nothing (a warning) and
 * answer OK. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self, const DDS_GUID_t *remote_guid,
                                                                   const DDS_SampleIdentity_t *identity,
                                                                   const void *data,
                                                                   const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const DDS_SampleIdentity_t *identity, const void *data,
    const DDS_InstanceHandle_t *handle, const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_dispose_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                            const DDS_GUID_t *remote_guid,
                                                                            const void *data,
                                                                            DDS_WriteParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_untyped_generalI(DDS_DataWriter *self,
                                                                               const DDS_GUID_t *remote_guid,
                                                                               const void *instance,
                                                                               const DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(
    DDS_DataWriter *self, const DDS_GUID_t *remote_guid, const void *instance, const DDS_InstanceHandle_t *handle,
    const DDS_Time_t *source_timestamp);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_unregister_instance_w_params_untyped_generalI(DDS_DataWriter *self,
                                                                                        const DDS_GUID_t *remote_guid,
                                                                                        const void *instance,
                                                                                        DDS_WriteParams_t *params);

/* Register and lookup answer DDS_HANDLE_NIL on every failure (lookup: also
 * for an unknown key; plain register and lookup: for an unkeyed type). The
 * parameters form also stores the handle in params->handle. */
DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self, const void *instance);
DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_timestamp_untypedI(
    DDS_DataWriter *self, const void *instance, const DDS_Time_t *source_timestamp);
DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_register_instance_w_params_untypedI(DDS_DataWriter *self,
                                                                                  const void *instance,
                                                                                  DDS_WriteParams_t *params);
DDS_C_API DDS_InstanceHandle_t DDS_DataWriter_lookup_instance_untypedI(DDS_DataWriter *self, const void *key_holder);
/* Fills key_holder (a sample of the topic's type) with the key of the
 * instance of handle: BAD_PARAMETER for a nil handle, one of another kind
 * or one the writer does not know; OK with nothing done for an unkeyed
 * type. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_key_value_untypedI(DDS_DataWriter *self, void *key_holder,
                                                                 const DDS_InstanceHandle_t *handle);
/* The writer's representation (TRUE: XCDR2) and data-protection kind, which
 * decide the kind of its instance handles. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *self, DDS_Boolean *is_xcdr2);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *self, DDS_Long *protection_kind);
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_sss;

/* An original writer a writer published for (given as the identity of its
 * writes): its GUID and the last sequence number written for it. */
typedef struct DDS_VirtualWriterInfo {
    DDS_GUID_t virtual_guid;
    DDS_SequenceNumber_t virtual_sequence_number;
} DDS_VirtualWriterInfo;
DDS_SEQUENCE_DECLARE(DDS_VirtualWriterInfoSeq, DDS_VirtualWriterInfo, DDS_C_API)
/* Copies the whole record; with a NULL argument copies nothing. Returns dst. */
DDS_C_API DDS_VirtualWriterInfo *DDS_VirtualWriterInfo_copy(DDS_VirtualWriterInfo *dst,
                                                            const DDS_VirtualWriterInfo *src);
/* Replaces the list with one element per original writer, oldest first.
 * ERROR when a loaned list is too short. */
DDS_C_API DDS_ReturnCode_t
DDS_DataWriter_get_virtual_writer_info_list(DDS_DataWriter *self, DDS_VirtualWriterInfoSeq *virtual_writer_info_list);

/* Writer-loaned samples: a sample of the writer's type from the writer's
 * pool (writer_resource_limits.writer_loaned_sample_allocation), filled in
 * place and given back by writing it or by discard_loan. *initialize (when
 * given) tells whether the caller initializes the sample, also when the
 * loan fails. OUT_OF_RESOURCES when max_count loans are out; discarding a
 * sample the writer did not lend gives BAD_PARAMETER. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_loan_untypedI(DDS_DataWriter *self, void **sample,
                                                            DDS_Boolean *initialize);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_discard_loan_untypedI(DDS_DataWriter *self, void *sample);
DDS_C_API DDS_Boolean DDS_DataWriter_is_initialize_writer_loaned_sample(DDS_DataWriter *self);

/* OK once every matched reliable reader has what the writer wrote (and,
 * for a writer that asks for application acknowledgment, every matched
 * reader of another process that gives it has acknowledged it), TIMEOUT
 * when max_wait passed first; NOT_ENABLED before the writer is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_acknowledgments(DDS_DataWriter *self,
                                                                   const DDS_Duration_t *max_wait);
/* Application acknowledgment of the sample identity names (a sample this
 * writer wrote). A writer whose reliability asks for application
 * acknowledgment counts a sample acknowledged once every matched reader
 * that acknowledges (explicitly or automatically, in this process or
 * another) has acknowledged it (readers that do not take no part; a
 * volatile reader of another process owes nothing written before it
 * matched). is_sample_app_acknowledged answers FALSE for a writer
 * without application acknowledgment and for a sample it did not write.
 * wait_for_sample_acknowledgment returns OK then, TIMEOUT when max_wait
 * passed first (a writer without application acknowledgment waits as
 * wait_for_acknowledgments does); PRECONDITION_NOT_MET for another
 * writer's sample. BAD_PARAMETER for a NULL argument or the AUTO/UNKNOWN
 * identity ("identity"), a NULL or negative max_wait ("timeout");
 * NOT_ENABLED before the writer is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_sample_acknowledgment(DDS_DataWriter *self,
                                                                         const DDS_SampleIdentity_t *identity,
                                                                         const DDS_Duration_t *max_wait);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_sample_app_acknowledged(DDS_DataWriter *self, DDS_Boolean *is_acknowledged,
                                                                     const DDS_SampleIdentity_t *identity);
/* A write hands its sample to the local readers and to the transports
 * before it returns, whatever the publish mode: nothing is left to publish
 * asynchronously, and an enabled writer gets OK at once. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_wait_for_asynchronous_publishing(DDS_DataWriter *self,
                                                                           const DDS_Duration_t *max_wait);
/* The samples the writer has written in session (the writer has one
 * session, 0; any other gives BAD_PARAMETER). */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_session_sample_count(DDS_DataWriter *self, DDS_UnsignedLongLong *count,
                                                                   DDS_UnsignedLong session);

/* ---- Writer statuses ---- */

typedef struct DDS_PublicationMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_Long current_count_peak;
    /* DDS_HANDLE_NIL: the writer's core does not tell which reader matched
     * last. */
    DDS_InstanceHandle_t last_subscription_handle;
} DDS_PublicationMatchedStatus;

typedef struct DDS_OfferedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_InstanceHandle_t last_instance_handle;
} DDS_OfferedDeadlineMissedStatus;

typedef struct DDS_LivelinessLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
} DDS_LivelinessLostStatus;

typedef struct DDS_ReliableWriterCacheEventCount {
    DDS_Long total_count;
    DDS_Long total_count_change;
} DDS_ReliableWriterCacheEventCount;

/* How full the writer's history is. The events count the times the history
 * became empty (cache_event_1), became full (cache_event_2: its sample
 * count reached resource_limits.max_samples), rose to
 * protocol.rtps_reliable_writer.high_watermark (cache_event_3) and fell
 * back to its low_watermark after that (cache_event_4). cache_count_1 is
 * the samples the history holds now, cache_count_2 their peak;
 * cache_count_3 counts the samples a KEEP_LAST history pushed out. */
typedef struct DDS_ReliableWriterCacheChangedStatus {
    DDS_ReliableWriterCacheEventCount cache_event_1;
    DDS_ReliableWriterCacheEventCount cache_event_2;
    DDS_ReliableWriterCacheEventCount cache_event_3;
    DDS_ReliableWriterCacheEventCount cache_event_4;
    DDS_Long cache_count_1;
    DDS_Long cache_count_2;
    DDS_LongLong cache_count_3;
} DDS_ReliableWriterCacheChangedStatus;

typedef struct DDS_ReliableReaderActivityChangedStatus {
    DDS_Long active_count;
    DDS_Long inactive_count;
    DDS_Long active_count_change;
    DDS_Long inactive_count_change;
    DDS_InstanceHandle_t last_instance_handle;
} DDS_ReliableReaderActivityChangedStatus;

/* ---- Writer and publisher listeners ---- */

/* A listener's callbacks, in this order. Each receives the listener data,
 * the writer concerned (also for a publisher's listener) and the event's
 * status; the events this library does not raise (on_data_request,
 * on_data_return: a sample is serialized inside the write) take the
 * arguments they are declared with. on_destination_unreachable receives
 * the handle of the matched reader reached at the destination (nil when
 * none is known) and its locator, once each time a send finds the
 * destination unreachable after it was reachable (no route, a route or
 * filter that refuses it, a shared-memory peer that is gone); the locator's
 * encapsulations are valid during the call only. Its status bit is
 * 0x40000000 (in DDS_STATUS_MASK_ALL); the mask check never asks for it.
 * on_sample_removed receives the DDS_Cookie_t of a write with
 * parameters whose cookie was not empty, once its sample has left the
 * writer's history (replaced, expired, unregistered); the cookie's octets
 * are valid during the call only, and no entity operation may be called
 * from inside it. */
#define DDS_DATAWRITER_LISTENER_MEMBERS                                                                              \
    void *listener_data;                                                                                             \
    void (*on_offered_deadline_missed)(void *listener_data, DDS_DataWriter *writer,                                  \
                                       const DDS_OfferedDeadlineMissedStatus *status);                               \
    void (*on_offered_incompatible_qos)(void *listener_data, DDS_DataWriter *writer,                                 \
                                        const DDS_OfferedIncompatibleQosStatus *status);                             \
    void (*on_liveliness_lost)(void *listener_data, DDS_DataWriter *writer, const DDS_LivelinessLostStatus *status); \
    void (*on_publication_matched)(void *listener_data, DDS_DataWriter *writer,                                      \
                                   const DDS_PublicationMatchedStatus *status);                                      \
    void (*on_reliable_writer_cache_changed)(void *listener_data, DDS_DataWriter *writer,                            \
                                             const DDS_ReliableWriterCacheChangedStatus *status);                    \
    void (*on_reliable_reader_activity_changed)(void *listener_data, DDS_DataWriter *writer,                         \
                                                const DDS_ReliableReaderActivityChangedStatus *status);              \
    void (*on_destination_unreachable)(void *listener_data, DDS_DataWriter *writer,                                  \
                                       const DDS_InstanceHandle_t *handle, const DDS_Locator_t *locator);            \
    void *(*on_data_request)(void *listener_data, DDS_DataWriter *writer, const DDS_Cookie_t *cookie);               \
    void (*on_data_return)(void *listener_data, DDS_DataWriter *writer, void *data, const DDS_Cookie_t *cookie);     \
    void (*on_sample_removed)(void *listener_data, DDS_DataWriter *writer, const DDS_Cookie_t *cookie);              \
    void (*on_instance_replaced)(void *listener_data, DDS_DataWriter *writer, const DDS_InstanceHandle_t *handle);   \
    void (*on_application_acknowledgment)(void *listener_data, DDS_DataWriter *writer,                               \
                                          const DDS_AcknowledgmentInfo *info);                                       \
    void (*on_service_request_accepted)(void *listener_data, DDS_DataWriter *writer, const void *status);            \
    void (*on_empty_virtual_writer)(void *listener_data, DDS_DataWriter *writer, const void *status);

typedef struct DDS_DataWriterListener {
    DDS_DATAWRITER_LISTENER_MEMBERS
} DDS_DataWriterListener;

typedef struct DDS_PublisherListener {
    DDS_DATAWRITER_LISTENER_MEMBERS
} DDS_PublisherListener;

/* A listener replaces the previous one whole; NULL (mask ignored) removes
 * it. BAD_PARAMETER ("listener (mask mismatch)") when the mask holds a
 * status whose callback is NULL; a listener with an empty mask is taken with
 * a warning. An event goes to the writer's listener when its mask has the
 * status, else to the publisher's, else to the participant's. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_listener(DDS_DataWriter *self, const DDS_DataWriterListener *listener,
                                                       DDS_StatusMask mask);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_listenerX(DDS_DataWriter *self, DDS_DataWriterListener *listener);
DDS_C_API DDS_DataWriterListener DDS_DataWriter_get_listener(DDS_DataWriter *self);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_set_listener(DDS_Publisher *self, const DDS_PublisherListener *listener,
                                                      DDS_StatusMask mask);
DDS_C_API DDS_ReturnCode_t DDS_Publisher_get_listenerX(DDS_Publisher *self, DDS_PublisherListener *listener);
DDS_C_API DDS_PublisherListener DDS_Publisher_get_listener(DDS_Publisher *self);
/* Runs now the listener an event would reach (the writer's, the
 * publisher's or the participant's) for each status of mask that has
 * changed since it was last read; the statuses stay unread. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_call_listenerT(DDS_DataWriter *self, DDS_StatusMask mask);
/* Callbacks that do nothing, for a listener that must name one. */
DDS_C_API void DDS_DataWriterListener_on_offered_deadline_missed_noop(void *listener_data, DDS_DataWriter *writer,
                                                                      const DDS_OfferedDeadlineMissedStatus *status);
DDS_C_API void DDS_DataWriterListener_on_offered_incompatible_qos_noop(void *listener_data, DDS_DataWriter *writer,
                                                                       const DDS_OfferedIncompatibleQosStatus *status);
DDS_C_API void DDS_DataWriterListener_on_liveliness_lost_noop(void *listener_data, DDS_DataWriter *writer,
                                                              const DDS_LivelinessLostStatus *status);
DDS_C_API void DDS_DataWriterListener_on_publication_matched_noop(void *listener_data, DDS_DataWriter *writer,
                                                                  const DDS_PublicationMatchedStatus *status);
DDS_C_API void DDS_DataWriterListener_on_reliable_writer_cache_changed_noop(
    void *listener_data, DDS_DataWriter *writer, const DDS_ReliableWriterCacheChangedStatus *status);
DDS_C_API void DDS_DataWriterListener_on_reliable_reader_activity_changed_noop(
    void *listener_data, DDS_DataWriter *writer, const DDS_ReliableReaderActivityChangedStatus *status);
DDS_C_API void DDS_DataWriterListener_on_destination_unreachable_noop(void *listener_data, DDS_DataWriter *writer,
                                                                      const DDS_InstanceHandle_t *handle,
                                                                      const DDS_Locator_t *locator);
DDS_C_API void *DDS_DataWriterListener_on_data_request_noop(void *listener_data, DDS_DataWriter *writer,
                                                            const DDS_Cookie_t *cookie);
DDS_C_API void DDS_DataWriterListener_on_data_return_noop(void *listener_data, DDS_DataWriter *writer, void *data,
                                                          const DDS_Cookie_t *cookie);
DDS_C_API void DDS_DataWriterListener_on_sample_removed_noop(void *listener_data, DDS_DataWriter *writer,
                                                             const DDS_Cookie_t *cookie);
DDS_C_API void DDS_DataWriterListener_on_instance_replaced_noop(void *listener_data, DDS_DataWriter *writer,
                                                                const DDS_InstanceHandle_t *handle);
DDS_C_API void DDS_DataWriterListener_on_application_acknowledgement_noop(void *listener_data, DDS_DataWriter *writer,
                                                                          const DDS_AcknowledgmentInfo *info);
DDS_C_API void DDS_DataWriterListener_on_service_request_accepted_noop(void *listener_data, DDS_DataWriter *writer,
                                                                       const void *status);
DDS_C_API void DDS_DataWriterListener_on_empty_virtual_writer_noop(void *listener_data, DDS_DataWriter *writer,
                                                                   const void *status);

/* Each getter copies the status and resets its change counts and its bit
 * in the writer's status changes. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_publication_matched_status(DDS_DataWriter *self,
                                                                         DDS_PublicationMatchedStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_offered_deadline_missed_status(DDS_DataWriter *self,
                                                                             DDS_OfferedDeadlineMissedStatus *status);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_liveliness_lost_status(DDS_DataWriter *self,
                                                                     DDS_LivelinessLostStatus *status);
/* Asserts the liveliness of a writer whose liveliness is manual (a write
 * does too); NOT_ENABLED before the writer is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_assert_liveliness(DDS_DataWriter *self);
/* Sends what the writer holds back: OK at once, as every sample is sent
 * when written; NOT_ENABLED before the writer is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_flush(DDS_DataWriter *self);
/* The instance handles of the readers matched with the writer, filled as
 * DDS_Publisher_get_all_datawriters fills its sequence. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscriptions(DDS_DataWriter *self,
                                                                    DDS_InstanceHandleSeq *subscription_handles);
/* The destinations the writer sends to; none within the process. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_locators(DDS_DataWriter *self,
                                                                            DDS_LocatorSeq *locators);
/* Whether the matched reader of the handle is active; BAD_PARAMETER for a
 * nil handle or one that names no matched reader. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_is_matched_subscription_active(
    DDS_DataWriter *self, DDS_Boolean *is_active, const DDS_InstanceHandle_t *subscription_handle);
/* The reader a request/reply writer answers, as an instance handle (nil
 * when none), and setting it from a handle or GUID's 16 octets. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_related_reader_keyI(DDS_DataWriter *self, DDS_InstanceHandle_t *handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_set_related_reader_keyI(DDS_DataWriter *self, const DDS_Octet *guid);

/* A text of the writer (GUID, topic, type, keyed type, name, publisher
 * partitions), its matched readers and the readers of its topic it did not
 * match with the policy that kept them apart. Without a buffer, adds to
 * *size the length the text needs (terminator included); with one, fills
 * it when the text fits in *size, else OUT_OF_RESOURCES. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_discovery_snapshot_as_string(DDS_DataWriter *self, char *buffer,
                                                                           DDS_UnsignedLong *size);
/* Appends the snapshot to file_name, or writes it to the log output when
 * file_name is NULL. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_take_discovery_snapshot(DDS_DataWriter *self, const char *file_name);

/* The writer's builtin-topic key: its GUID's four words. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_builtin_topic_key(DDS_DataWriter *self, DDS_BuiltinTopicKey_t *key);
/* TRUE when the key names a writer whose type has a key (by the key bit of
 * its entity kind). */
DDS_C_API DDS_Boolean DDS_DataWriter_is_keyed(const DDS_BuiltinTopicKey_t *key);
/* The type plug-in's data for the writer; self must be a valid writer. */
DDS_C_API void *DDS_DataWriter_get_endpoint_dataI(DDS_DataWriter *self);
/* TRUE when the endpoint type name of the writer's topic is type_name. */
DDS_C_API DDS_Boolean DDS_DataWriter_compare_typeI(DDS_DataWriter *self, const char *type_name);

/* status->policies, an initialized sequence, receives one element per
 * policy that was found incompatible. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_offered_incompatible_qos_status(DDS_DataWriter *self,
                                                                              DDS_OfferedIncompatibleQosStatus *status);

DDS_C_END_DECLS

/* ======================================================================
 * Flow controllers
 * ====================================================================== */

DDS_C_BEGIN_DECLS

typedef enum DDS_FlowControllerSchedulingPolicy {
    DDS_RR_FLOW_CONTROLLER_SCHED_POLICY = 0,  /* round robin over the writers */
    DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY = 1, /* earliest deadline first */
    DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY = 2  /* highest priority first */
} DDS_FlowControllerSchedulingPolicy;

/* -1 in a count means unlimited; tokens_leaked_per_period -1 empties the
 * bucket at each period. A period whose sec is 0x7fffffff or whose nanosec
 * has its low 31 bits set is infinite: tokens then come from
 * DDS_FlowController_trigger_flow only. */
typedef struct DDS_FlowControllerTokenBucketProperty_t {
    DDS_Long max_tokens;
    DDS_Long tokens_added_per_period;
    DDS_Long tokens_leaked_per_period;
    DDS_Duration_t period;
    DDS_Long bytes_per_token;
} DDS_FlowControllerTokenBucketProperty_t;

typedef struct DDS_FlowControllerProperty_t {
    DDS_FlowControllerSchedulingPolicy scheduling_policy;
    DDS_FlowControllerTokenBucketProperty_t token_bucket;
    DDS_Boolean is_vendor_specific;
} DDS_FlowControllerProperty_t;

/* Earliest deadline first, unlimited tokens added each second. Its address,
 * where a property is taken, stands for the participant's default
 * flow-controller property. */
extern DDS_C_API const DDS_FlowControllerProperty_t DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;

DDS_C_API DDS_ReturnCode_t DDS_FlowControllerProperty_copy(DDS_FlowControllerProperty_t *self,
                                                           const DDS_FlowControllerProperty_t *other);

typedef struct DDS_FlowController DDS_FlowController;
DDS_SEQUENCE_DECLARE(DDS_FlowControllerSeq, DDS_FlowController *, DDS_C_API)

/* The scheduling policy, the vendor-specific flag and whether the period is
 * finite cannot change: IMMUTABLE_POLICY. An inconsistent property gives
 * INCONSISTENT_POLICY. */
DDS_C_API DDS_ReturnCode_t DDS_FlowController_set_property(DDS_FlowController *self,
                                                           const DDS_FlowControllerProperty_t *property);
DDS_C_API DDS_ReturnCode_t DDS_FlowController_get_property(DDS_FlowController *self,
                                                           DDS_FlowControllerProperty_t *property);
/* Adds one period's tokens now and releases what they pay for. */
DDS_C_API DDS_ReturnCode_t DDS_FlowController_trigger_flow(DDS_FlowController *self);
DDS_C_API const char *DDS_FlowController_get_name(DDS_FlowController *self);
DDS_C_API DDS_DomainParticipant *DDS_FlowController_get_participant(DDS_FlowController *self);

/* Every participant has the three builtin controllers (the names declared
 * with the publish-mode policy) and those its properties
 * "dds.flow_controller.token_bucket.<name>.<field>" define. NULL when the
 * name is in use or the property inconsistent. */
DDS_C_API DDS_FlowController *DDS_DomainParticipant_create_flowcontroller(DDS_DomainParticipant *self, const char *name,
                                                                          const DDS_FlowControllerProperty_t *property);
/* PRECONDITION_NOT_MET for a controller of another participant or one
 * writers still use. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_flowcontroller(DDS_DomainParticipant *self,
                                                                       DDS_FlowController *fc);
DDS_C_API DDS_FlowController *DDS_DomainParticipant_lookup_flowcontroller(DDS_DomainParticipant *self,
                                                                          const char *name);
/* An owned sequence grows to hold every controller; a loaned one is filled
 * up to its maximum, OUT_OF_RESOURCES telling that more exist. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_flowcontrollers(DDS_DomainParticipant *self,
                                                                     DDS_FlowControllerSeq *flow_controllers);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_flowcontroller_property(
    DDS_DomainParticipant *self, DDS_FlowControllerProperty_t *property);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_flowcontroller_property(
    DDS_DomainParticipant *self, const DDS_FlowControllerProperty_t *property);

DDS_C_END_DECLS

#endif
