/* Subscription: the QoS values of subscribers and data readers, the
 * participant's subscribers, subscribers, data readers, their statuses and
 * listeners, read and query conditions. */
#ifndef dds_c_subscription_h
#define dds_c_subscription_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_topic.h"
#include "dds_c/dds_c_sample_info.h"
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

/* ---- Data reader QoS ---------------------------------------------------------------- */

/* Every policy of a data reader, held by value; the value owns the buffers
 * of its sequences and strings. */
typedef struct DDS_DataReaderQos {
    DDS_DurabilityQosPolicy durability;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_TimeBasedFilterQosPolicy time_based_filter;
    DDS_ReaderDataLifecycleQosPolicy reader_data_lifecycle;
    DDS_DataRepresentationQosPolicy representation;
    DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    DDS_DataTagQosPolicy data_tags;
    DDS_DataReaderResourceLimitsQosPolicy reader_resource_limits;
    DDS_DataReaderProtocolQosPolicy protocol;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_PropertyQosPolicy property;
    DDS_ServiceQosPolicy service;
    DDS_AvailabilityQosPolicy availability;
    DDS_EntityNameQosPolicy subscription_name;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_TypeSupportQosPolicy type_support;
} DDS_DataReaderQos;

/* The initial value with empty sequences. Recognised by address: where a
 * reader QoS is taken, the subscriber's default reader QoS applies. */
extern DDS_C_API const DDS_DataReaderQos DDS_DATAREADER_QOS_DEFAULT;
/* Recognised by address: the default reader QoS with the topic's QoS laid
 * over it. */
extern DDS_C_API const DDS_DataReaderQos DDS_DATAREADER_QOS_USE_TOPIC_QOS;
/* As the base of to_string_w_params: no base, every member written. */
extern DDS_C_API const DDS_DataReaderQos *const DDS_DATAREADER_QOS_PRINT_ALL;

/* initialize leaves representation with its policy's initial value (no
 * representation, no compression); the library default of a reader holds
 * [AUTO] with every compression algorithm. */
DDS_QOS_VALUE_FAMILY(DDS_DataReaderQos)
/* Prints what differs from the initial value at the local-status level,
 * after a line with the reader's names. */
DDS_C_API DDS_ReturnCode_t DDS_DataReaderQos_log(const DDS_DataReaderQos *self);

/* ---- Subscriber QoS ------------------------------------------------------------------ */

typedef struct DDS_SubscriberQos {
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_GroupDataQosPolicy group_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_SubscriberProtocolQosPolicy protocol;
    DDS_EntityNameQosPolicy subscriber_name;
} DDS_SubscriberQos;

/* The initial value with empty sequences. Recognised by address: where a
 * subscriber QoS is taken, the participant's default subscriber QoS
 * applies. */
extern DDS_C_API const DDS_SubscriberQos DDS_SUBSCRIBER_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every member written. */
extern DDS_C_API const DDS_SubscriberQos *const DDS_SUBSCRIBER_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_SubscriberQos)
/* As DDS_DataReaderQos_log, with the subscriber's names. */
DDS_C_API DDS_ReturnCode_t DDS_SubscriberQos_log(const DDS_SubscriberQos *self);

/* ---- Subscribers ---------------------------------------------------------------------- */

struct DDS_SubscriberListener;

/* Creates a subscriber with qos (DDS_SUBSCRIBER_QOS_DEFAULT: the
 * participant's default subscriber QoS), enabled at once when the
 * participant is enabled and its entity_factory policy says so, with
 * listener (NULL: none) for mask. NULL (logged) for bad arguments, an
 * inconsistent QoS or a listener that lacks a callback its mask asks for. */
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self,
                                                                  const DDS_SubscriberQos *qos,
                                                                  const struct DDS_SubscriberListener *listener,
                                                                  DDS_StatusMask mask);
/* PRECONDITION_NOT_MET (nothing changed) while the subscriber has readers;
 * BAD_PARAMETER for a subscriber that is not this participant's. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_subscriber(DDS_DomainParticipant *self,
                                                                   DDS_Subscriber *subscriber);
/* The participant's own subscriber, made on first use with the default
 * subscriber QoS; deleted with the participant or its contained entities. */
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                            DDS_SubscriberQos *qos);
/* INCONSISTENT_POLICY (nothing changed) for an inconsistent QoS;
 * DDS_SUBSCRIBER_QOS_DEFAULT restores the library default. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_subscriber_qos(DDS_DomainParticipant *self,
                                                                            const DDS_SubscriberQos *qos);

DDS_C_API DDS_Entity *DDS_Subscriber_as_entity(DDS_Subscriber *self);
DDS_C_API DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, DDS_SubscriberQos *qos);
/* DDS_SUBSCRIBER_QOS_DEFAULT stands for the participant's default
 * subscriber QoS. IMMUTABLE_POLICY for another vendor_specific_entity or,
 * once enabled, another presentation; INCONSISTENT_POLICY for an
 * inconsistent QoS; PRECONDITION_NOT_MET for a presentation change while
 * the subscriber holds readers. A refused change leaves the QoS in force.
 * The partition may change at any time: the readers are announced again
 * and every pair, in this process and in others, is weighed again with it. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_qos(DDS_Subscriber *self, const DDS_SubscriberQos *qos);
/* The reader QoS that DDS_DATAREADER_QOS_DEFAULT stands for in this
 * subscriber: the participant's default reader QoS when the subscriber was
 * made, until set. qos must be initialized; topic_name may be NULL. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos(DDS_Subscriber *self, DDS_DataReaderQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(DDS_Subscriber *self,
                                                                                  DDS_DataReaderQos *qos,
                                                                                  const char *topic_name);
/* DDS_DATAREADER_QOS_DEFAULT sets the library default. INCONSISTENT_POLICY
 * (nothing changed) for an inconsistent QoS. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos(DDS_Subscriber *self,
                                                                     const DDS_DataReaderQos *qos);
/* Copies the topic-level policies of topic_qos over datareader_qos; ERROR
 * when a policy cannot be copied (the others are copied all the same). */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self, DDS_DataReaderQos *datareader_qos,
                                                              const struct DDS_TopicQos *topic_qos);

/* The subscriber's QoS profiles, as the publisher's (dds_c_publication.h):
 * own names (a profile it was made with), else the participant's, else the
 * factory's; a library or profile the documents do not hold answers ERROR,
 * or NULL when creating a reader from it. */
DDS_C_API const char *DDS_Subscriber_get_default_library(DDS_Subscriber *self);
DDS_C_API const char *DDS_Subscriber_get_default_profile(DDS_Subscriber *self);
DDS_C_API const char *DDS_Subscriber_get_default_profile_library(DDS_Subscriber *self);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_default_library(DDS_Subscriber *self, const char *library_name);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_default_profile(DDS_Subscriber *self, const char *library_name,
                                                              const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_default_datareader_qos_with_profile(DDS_Subscriber *self,
                                                                                  const char *library_name,
                                                                                  const char *profile_name);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_qos_with_profile(DDS_Subscriber *self, const char *library_name,
                                                               const char *profile_name);

/* ---- Data readers --------------------------------------------------------------------- */

struct DDS_DataReaderListener;

/* Creates a reader of topic (a topic of the subscriber's participant whose
 * type is registered) with qos (DDS_DATAREADER_QOS_DEFAULT: the
 * subscriber's default reader QoS), enabled at once when the subscriber is
 * enabled and its entity_factory policy says so. A reader of a
 * content-filtered topic matches the writers of its related topic and
 * keeps only the samples the filter keeps. DDS_DATAREADER_QOS_USE_TOPIC_QOS
 * is refused. NULL (logged) for bad arguments, a listener that lacks a
 * callback its mask names, or an inconsistent QoS. */
DDS_C_API DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic,
                                                           const DDS_DataReaderQos *qos,
                                                           const struct DDS_DataReaderListener *listener,
                                                           DDS_StatusMask mask);
DDS_C_API DDS_DataReader *DDS_Subscriber_create_datareader_with_profile(
    DDS_Subscriber *self, DDS_TopicDescription *topic, const char *library_name, const char *profile_name,
    const struct DDS_DataReaderListener *listener, DDS_StatusMask mask);
/* PRECONDITION_NOT_MET (nothing changed) while the reader has loans or
 * conditions; BAD_PARAMETER for a reader that is not this subscriber's. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader);
/* The first reader made for topic_name that still exists, or NULL. */
DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader(DDS_Subscriber *self, const char *topic_name);
/* The first reader made whose subscription_name policy has this name, or NULL. */
DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader_by_name(DDS_Subscriber *self, const char *name);
/* The subscriber's reader with that key, or NULL. */
DDS_C_API DDS_DataReader *DDS_Subscriber_lookup_datareader_by_builtin_topic_key(DDS_Subscriber *self,
                                                                                const DDS_BuiltinTopicKey_t *key);
/* Deletes every reader of the subscriber with its read, query and index
 * conditions. A reader with loans out, or whose conditions are attached to
 * a wait-set, stays untouched (conditions too): PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self);
/* The key by which discovery knows the subscriber. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_builtin_topic_key(DDS_Subscriber *self, DDS_BuiltinTopicKey_t *key);
/* Brackets an access to the readers' samples under ordered or coherent
 * access; the brackets nest. NOT_ENABLED before the subscriber is enabled;
 * an end without its begin is PRECONDITION_NOT_MET. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_begin_access(DDS_Subscriber *self);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_end_access(DDS_Subscriber *self);

DDS_SEQUENCE_DECLARE(DDS_DataReaderSeq, DDS_DataReader *, DDS_C_API)
/* Every reader of the subscriber, oldest first; readers grows as needed
 * (OUT_OF_RESOURCES when it cannot, the sequence unchanged). */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_all_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers);
/* The readers, oldest first, that hold samples in the three state masks
 * (0xFFFF: any state). A sequence that owns its buffer grows as needed; one
 * that does not keeps the readers that fit and gives OUT_OF_RESOURCES.
 * NOT_ENABLED before the subscriber is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_datareaders(DDS_Subscriber *self, DDS_DataReaderSeq *readers,
                                                          DDS_SampleStateMask sample_states,
                                                          DDS_ViewStateMask view_states,
                                                          DDS_InstanceStateMask instance_states);

DDS_C_API DDS_Entity *DDS_DataReader_as_entity(DDS_DataReader *self);
DDS_C_API DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self);
DDS_C_API DDS_TopicDescription *DDS_DataReader_get_topicdescription(DDS_DataReader *self);

/* The instance handles of the writers matched with the reader, filled as
 * DDS_Subscriber_get_datareaders fills its sequence; NOT_ENABLED before
 * the reader is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publications(DDS_DataReader *self,
                                                                   DDS_InstanceHandleSeq *publication_handles);
/* Application acknowledgment of a sample (by its sample identity), of the
 * samples of its writer up to it, or of everything read so far, with the
 * response data (NULL: none) that the writer's on_application_acknowledgment
 * receives, in this process or another. NOT_ENABLED before the reader is
 * enabled; PRECONDITION_NOT_MET for a sample of a writer the reader is not
 * matched with; BAD_PARAMETER for a response longer than the reader's
 * max_app_ack_response_length or held in no contiguous buffer. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_sample(DDS_DataReader *self, const DDS_SampleInfo *sample_info);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_sample_w_response(DDS_DataReader *self,
                                                                        const DDS_SampleInfo *sample_info,
                                                                        const DDS_OctetSeq *response_data);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample(DDS_DataReader *self,
                                                                        const DDS_SampleInfo *sample_info);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_up_through_sample_w_response(DDS_DataReader *self,
                                                                                   const DDS_SampleInfo *sample_info,
                                                                                   const DDS_OctetSeq *response_data);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_all(DDS_DataReader *self);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_acknowledge_all_w_response(DDS_DataReader *self,
                                                                     const DDS_OctetSeq *response_data);
/* Durable history arrives while the reader is matched: OK at once for an
 * enabled reader; NOT_ENABLED before. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_wait_for_historical_data(DDS_DataReader *self,
                                                                   const DDS_Duration_t *max_wait);
/* The reader's QoS as last set (protocol.rtps_object_id its entity key). */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_qos(DDS_DataReader *self, DDS_DataReaderQos *qos);
/* DDS_DATAREADER_QOS_DEFAULT stands for the subscriber's default reader
 * QoS for the reader's topic. INCONSISTENT_POLICY for an inconsistent QoS;
 * IMMUTABLE_POLICY for a change of the transport policies, the type
 * consistency kind or the protocol's entity flags at any time, and, once
 * the reader is enabled, of what its cache and matching stand on
 * (durability, reliability, history, resource limits, ownership,
 * destination order). Deadline, latency budget, liveliness, time-based
 * filter, the reader data lifecycle and user data change on a live reader
 * and apply to what arrives next. A refused change leaves the QoS in force. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_qos(DDS_DataReader *self, const DDS_DataReaderQos *qos);
/* set_qos with the reader QoS a profile gives for the reader's topic (names
 * left out: the subscriber's defaults); ERROR when it is not found. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_qos_with_profile(DDS_DataReader *self, const char *library_name,
                                                               const char *profile_name);
/* Adds the property or replaces its value, through set_qos. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_property(DDS_DataReader *self, const char *property_name,
                                                       const char *value, DDS_Boolean propagate);

/* ---- Untyped read and take ------------------------------------------------------------- */

/* The operation every typed reader calls with its data sequence taken
 * apart (length, maximum, ownership, contiguous buffer, element size).
 * A maximum of 0 asks for a loan: *received_data becomes the reader's array
 * of *data_count sample pointers, info_seq is lent the sample infos with a
 * read token, and *is_loan is true; both stay valid until
 * DDS_DataReader_return_loan_untypedI. A maximum above 0 asks for copies
 * into the contiguous buffer of initialized samples (NULL: BAD_PARAMETER),
 * which the data sequence must own, with at most the maximum samples
 * (max_samples above it: PRECONDITION_NOT_MET); info_seq's length becomes
 * the count and *is_loan false. max_samples is DDS_LENGTH_UNLIMITED or at
 * least 0. The masks take the DDS_*_STATE bits
 * (0xffff: any). NO_DATA when nothing matches (info_seq's length 0);
 * NOT_ENABLED before enable; PRECONDITION_NOT_MET when info_seq's length,
 * maximum or ownership differ from the data sequence's. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(
    DDS_DataReader *self, DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count,
    DDS_SampleInfoSeq *info_seq, DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,
    void *data_seq_contiguous_buffer, DDS_UnsignedLong data_size, DDS_Long max_samples,
    DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states, DDS_InstanceStateKind instance_states,
    DDS_Boolean take);
/* Ends the loan that gave loaned_buffer and info_seq: PRECONDITION_NOT_MET
 * (nothing changed) unless info_seq carries this reader's token for that
 * buffer; afterwards info_seq owns an empty buffer again. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **loaned_buffer,
                                                               DDS_SampleInfoSeq *info_seq);

/* ---- Reader statuses ------------------------------------------------------------------ */

typedef struct DDS_RequestedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_InstanceHandle_t last_instance_handle;
} DDS_RequestedDeadlineMissedStatus;

typedef enum DDS_SampleRejectedStatusKind {
    DDS_NOT_REJECTED = 0,
    DDS_REJECTED_BY_INSTANCES_LIMIT = 1,
    DDS_REJECTED_BY_SAMPLES_LIMIT = 2,
    DDS_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT = 3,
    /* 6, 9 and 10 are further reasons the core may report; the kind spans
     * 32 bits. */
    DDS_SAMPLE_REJECTED_STATUS_KIND_MAX = 0x7fffffff
} DDS_SampleRejectedStatusKind;

typedef struct DDS_SampleRejectedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_SampleRejectedStatusKind last_reason;
    DDS_InstanceHandle_t last_instance_handle;
} DDS_SampleRejectedStatus;

typedef struct DDS_SampleLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long last_reason;
} DDS_SampleLostStatus;

typedef struct DDS_LivelinessChangedStatus {
    DDS_Long alive_count;
    DDS_Long not_alive_count;
    DDS_Long alive_count_change;
    DDS_Long not_alive_count_change;
    DDS_InstanceHandle_t last_publication_handle;
} DDS_LivelinessChangedStatus;

typedef struct DDS_SubscriptionMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_Long current_count_peak;
    DDS_InstanceHandle_t last_publication_handle;
} DDS_SubscriptionMatchedStatus;

/* Each getter copies the status and clears its change counts and its bit
 * in the reader's status changes; the _ex forms clear them only when
 * reset is TRUE. BAD_PARAMETER for a NULL reader or status. */
#define DDS_DATAREADER_STATUS_GETTERS(NAME, STATUS)                                                        \
    DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status(DDS_DataReader *self, STATUS *status);   \
    DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_##NAME##_status_ex(DDS_DataReader *self, STATUS *status, \
                                                                     DDS_Boolean reset);
DDS_DATAREADER_STATUS_GETTERS(requested_deadline_missed, DDS_RequestedDeadlineMissedStatus)
/* status->policies must be initialized. */
DDS_DATAREADER_STATUS_GETTERS(requested_incompatible_qos, DDS_RequestedIncompatibleQosStatus)
DDS_DATAREADER_STATUS_GETTERS(sample_rejected, DDS_SampleRejectedStatus)
DDS_DATAREADER_STATUS_GETTERS(sample_lost, DDS_SampleLostStatus)
DDS_DATAREADER_STATUS_GETTERS(liveliness_changed, DDS_LivelinessChangedStatus)
DDS_DATAREADER_STATUS_GETTERS(subscription_matched, DDS_SubscriptionMatchedStatus)
#undef DDS_DATAREADER_STATUS_GETTERS

/* ---- Reader listener ------------------------------------------------------------------ */

typedef void (*DDS_DataReaderListener_RequestedDeadlineMissedCallback)(void *listener_data, DDS_DataReader *reader,
                                                                       const DDS_RequestedDeadlineMissedStatus *status);
typedef void (*DDS_DataReaderListener_RequestedIncompatibleQosCallback)(
    void *listener_data, DDS_DataReader *reader, const DDS_RequestedIncompatibleQosStatus *status);
typedef void (*DDS_DataReaderListener_SampleRejectedCallback)(void *listener_data, DDS_DataReader *reader,
                                                              const DDS_SampleRejectedStatus *status);
typedef void (*DDS_DataReaderListener_LivelinessChangedCallback)(void *listener_data, DDS_DataReader *reader,
                                                                 const DDS_LivelinessChangedStatus *status);
typedef void (*DDS_DataReaderListener_DataAvailableCallback)(void *listener_data, DDS_DataReader *reader);
typedef void (*DDS_DataReaderListener_SubscriptionMatchedCallback)(void *listener_data, DDS_DataReader *reader,
                                                                   const DDS_SubscriptionMatchedStatus *status);
typedef void (*DDS_DataReaderListener_SampleLostCallback)(void *listener_data, DDS_DataReader *reader,
                                                          const DDS_SampleLostStatus *status);

/* A reader's callbacks; NULL ones are not called. All zero: no listener. */
typedef struct DDS_DataReaderListener {
    void *listener_data;
    DDS_DataReaderListener_RequestedDeadlineMissedCallback on_requested_deadline_missed;
    DDS_DataReaderListener_RequestedIncompatibleQosCallback on_requested_incompatible_qos;
    DDS_DataReaderListener_SampleRejectedCallback on_sample_rejected;
    DDS_DataReaderListener_LivelinessChangedCallback on_liveliness_changed;
    DDS_DataReaderListener_DataAvailableCallback on_data_available;
    DDS_DataReaderListener_SubscriptionMatchedCallback on_subscription_matched;
    DDS_DataReaderListener_SampleLostCallback on_sample_lost;
} DDS_DataReaderListener;

#define DDS_DataReaderListener_INITIALIZER \
    { NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL }

/* Replaces the reader's listener (NULL: none) and the statuses it takes.
 * A callback runs on the thread that caused the event, with no lock of the
 * library held, after the reader's state has changed. BAD_PARAMETER
 * (nothing changed) when the mask names a status whose callback is NULL;
 * an empty mask with a listener is accepted with a warning. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_listener(DDS_DataReader *self, const DDS_DataReaderListener *listener,
                                                       DDS_StatusMask mask);
/* The reader's listener (all zero when it has none). */
DDS_C_API DDS_DataReaderListener DDS_DataReader_get_listener(DDS_DataReader *self);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_listenerX(DDS_DataReader *self, DDS_DataReaderListener *listener);

/* Callbacks that do nothing, for listeners that take a status without
 * acting on it. */
DDS_C_API void DDS_DataReaderListener_on_requested_deadline_missed_noop(
    void *listener_data, DDS_DataReader *reader, const DDS_RequestedDeadlineMissedStatus *status);
DDS_C_API void DDS_DataReaderListener_on_requested_incompatible_qos_noop(
    void *listener_data, DDS_DataReader *reader, const DDS_RequestedIncompatibleQosStatus *status);
DDS_C_API void DDS_DataReaderListener_on_sample_rejected_noop(void *listener_data, DDS_DataReader *reader,
                                                              const DDS_SampleRejectedStatus *status);
DDS_C_API void DDS_DataReaderListener_on_liveliness_changed_noop(void *listener_data, DDS_DataReader *reader,
                                                                 const DDS_LivelinessChangedStatus *status);
DDS_C_API void DDS_DataReaderListener_on_data_available_noop(void *listener_data, DDS_DataReader *reader);
DDS_C_API void DDS_DataReaderListener_on_subscription_matched_noop(void *listener_data, DDS_DataReader *reader,
                                                                   const DDS_SubscriptionMatchedStatus *status);
DDS_C_API void DDS_DataReaderListener_on_sample_lost_noop(void *listener_data, DDS_DataReader *reader,
                                                          const DDS_SampleLostStatus *status);

/* ---- Subscriber listener --------------------------------------------------------------- */

typedef void (*DDS_SubscriberListener_DataOnReadersCallback)(void *listener_data, DDS_Subscriber *subscriber);

/* A subscriber's callbacks: the reader callbacks answer for the events of
 * the subscriber's readers whose own listener does not take them (they
 * receive the reader), on_data_on_readers for the arrival of data at any
 * of them, in place of the readers' data available. */
typedef struct DDS_SubscriberListener {
    DDS_DataReaderListener as_datareaderlistener;
    DDS_SubscriberListener_DataOnReadersCallback on_data_on_readers;
} DDS_SubscriberListener;

#define DDS_SubscriberListener_INITIALIZER \
    { DDS_DataReaderListener_INITIALIZER, NULL }

DDS_C_API void DDS_SubscriberListener_on_data_on_readers_noop(void *listener_data, DDS_Subscriber *subscriber);

/* As DDS_DataReader_set_listener; DATA_ON_READERS needs on_data_on_readers. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_set_listener(DDS_Subscriber *self, const DDS_SubscriberListener *listener,
                                                       DDS_StatusMask mask);
DDS_C_API DDS_SubscriberListener DDS_Subscriber_get_listener(DDS_Subscriber *self);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self, DDS_SubscriberListener *listener);
/* Calls the data-available callback (the reader's, the subscriber's or
 * the participant's, as their masks choose) of each of the subscriber's
 * readers that holds samples not yet read; typically from
 * on_data_on_readers. NOT_ENABLED before the subscriber is enabled. */
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self);
/* Run now the listener an event would reach for each status of mask that
 * has changed since it was last read (a subscriber's: data on readers);
 * the statuses stay unread. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_call_listenerT(DDS_DataReader *self, DDS_StatusMask mask);
DDS_C_API DDS_ReturnCode_t DDS_Subscriber_call_listenerT(DDS_Subscriber *self, DDS_StatusMask mask);

/* ---- Read and query conditions ------------------------------------------------------- */

/* Stream kinds of a read condition: live samples, topic-query answers. */
typedef DDS_UnsignedLong DDS_StreamKind;
#define DDS_LIVE_STREAM ((DDS_StreamKind)0x1)
#define DDS_TOPIC_QUERY_STREAM ((DDS_StreamKind)0x2)
#define DDS_ANY_STREAM ((DDS_StreamKind)0xffff)

typedef struct DDS_ReadConditionParams {
    DDS_SampleStateMask sample_states;
    DDS_ViewStateMask view_states;
    DDS_InstanceStateMask instance_states;
    DDS_StreamKindMask stream_kinds;
} DDS_ReadConditionParams;
/* Any state and any stream in every mask. */
extern DDS_C_API const DDS_ReadConditionParams DDS_READCONDITIONPARAMS_DEFAULT;

typedef struct DDS_QueryConditionParams {
    DDS_SampleStateMask sample_states;
    DDS_ViewStateMask view_states;
    DDS_InstanceStateMask instance_states;
    DDS_StreamKindMask stream_kinds;
    char *query_expression; /* owned; may be NULL */
    DDS_StringSeq query_parameters;
} DDS_QueryConditionParams;
/* Any state and stream, no expression, no parameters. */
extern DDS_C_API const DDS_QueryConditionParams DDS_QUERYCONDITIONPARAMS_DEFAULT;
DDS_C_API DDS_Boolean DDS_QueryConditionParams_initialize(DDS_QueryConditionParams *self);
/* FALSE (self unchanged) when a copy cannot be made. */
DDS_C_API DDS_Boolean DDS_QueryConditionParams_copy(DDS_QueryConditionParams *self,
                                                    const DDS_QueryConditionParams *src);
DDS_C_API void DDS_QueryConditionParams_finalize(DDS_QueryConditionParams *self);

/* A query condition is a read condition with an SQL expression over the
 * samples' members; it may be passed wherever a DDS_ReadCondition* is. */
typedef DDS_ReadCondition DDS_QueryCondition;
DDS_SEQUENCE_DECLARE(DDS_ReadConditionSeq, DDS_ReadCondition *, DDS_C_API)

/* A condition that triggers while the reader holds a sample in the masks
 * (0xffff: any state), for the wait-sets it is attached to. NULL (logged)
 * for bad arguments or inside a listener that may not make one. */
DDS_C_API DDS_ReadCondition *DDS_DataReader_create_readcondition(DDS_DataReader *self,
                                                                 DDS_SampleStateMask sample_states,
                                                                 DDS_ViewStateMask view_states,
                                                                 DDS_InstanceStateMask instance_states);
DDS_C_API DDS_ReadCondition *DDS_DataReader_create_readcondition_w_params(DDS_DataReader *self,
                                                                          const DDS_ReadConditionParams *params);
/* As a read condition, counting only the samples that query_expression
 * (the participant's SQL filter class, with at most 100 parameters, none
 * NULL) keeps; the expression is evaluated once per sample, when it
 * arrives. A reader holds at most 32 query conditions. */
DDS_C_API DDS_QueryCondition *DDS_DataReader_create_querycondition(
    DDS_DataReader *self, DDS_SampleStateMask sample_states, DDS_ViewStateMask view_states,
    DDS_InstanceStateMask instance_states, const char *query_expression, const DDS_StringSeq *query_parameters);
DDS_C_API DDS_QueryCondition *DDS_DataReader_create_querycondition_w_params(DDS_DataReader *self,
                                                                            const DDS_QueryConditionParams *params);
/* Deletes a read or query condition of this reader (another reader's:
 * PRECONDITION_NOT_MET, nothing changed). */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_readcondition(DDS_DataReader *self, DDS_ReadCondition *condition);
/* Every condition of the reader, oldest first. A sequence that does not own
 * its buffer keeps what fits and gives OUT_OF_RESOURCES. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_all_read_conditions(DDS_DataReader *self,
                                                                  DDS_ReadConditionSeq *read_conditions);
/* Deletes the reader's conditions. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_contained_entities(DDS_DataReader *self);
/* The condition's expression (owned by the condition). */
DDS_C_API const char *DDS_QueryCondition_get_query_expression(DDS_QueryCondition *self);
DDS_C_API DDS_ReturnCode_t DDS_QueryCondition_get_query_parameters(DDS_QueryCondition *self,
                                                                   DDS_StringSeq *query_parameters);
DDS_C_API DDS_Long DDS_QueryCondition_get_query_parameters_length(DDS_QueryCondition *self);
/* New parameters, the samples in the cache evaluated again; parameters
 * that the expression refuses leave the condition as it was
 * (BAD_PARAMETER). */
DDS_C_API DDS_ReturnCode_t DDS_QueryCondition_set_query_parameters(DDS_QueryCondition *self,
                                                                   const DDS_StringSeq *query_parameters);

/* The variants below take the same data arguments as
 * DDS_DataReader_read_or_take_untypedI and answer the same way; a core
 * refusal gives its own code (BAD_PARAMETER for an instance the reader does
 * not hold) where the plain form gives ERROR. */
#define DDS_DATAREADER_UNTYPED_DATA_PARAMETERS                                                      \
    DDS_Boolean *is_loan, void ***received_data, DDS_Long *data_count, DDS_SampleInfoSeq *info_seq, \
        DDS_Long data_seq_len, DDS_Long data_seq_max_len, DDS_Boolean data_seq_has_ownership,       \
        void *data_seq_contiguous_buffer_for_copy, DDS_UnsignedLong data_size, DDS_Long max_samples
/* With the masks of condition, a read or query condition of this reader
 * (another reader's: PRECONDITION_NOT_MET). */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_w_condition_untypedI(DDS_DataReader *self,
                                                                            DDS_DATAREADER_UNTYPED_DATA_PARAMETERS,
                                                                            DDS_ReadCondition *condition,
                                                                            DDS_Boolean take);
/* The samples of one instance: a_handle must be NIL exactly when the type
 * has no key. reserved may be NULL. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *a_handle,
    const unsigned char *reserved, DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states,
    DDS_InstanceStateKind instance_states, DDS_Boolean take);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_w_condition_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *a_handle,
    DDS_ReadCondition *condition, DDS_Boolean take);
/* The samples of the instance that follows previous_handle (NIL: the
 * first) in the order of instance handles, among those with samples in the
 * masks; NO_DATA after the last. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *previous_handle,
    DDS_SampleStateKind sample_states, DDS_ViewStateKind view_states, DDS_InstanceStateKind instance_states,
    DDS_Boolean take);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_w_condition_untypedI(
    DDS_DataReader *self, DDS_DATAREADER_UNTYPED_DATA_PARAMETERS, const DDS_InstanceHandle_t *previous_handle,
    DDS_ReadCondition *condition, DDS_Boolean take);
/* The next sample not yet read, copied into the caller's initialized
 * sample, and its info; NO_DATA when there is none. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_read_or_take_next_sample_untypedI(DDS_DataReader *self, void *received_data,
                                                                            DDS_SampleInfo *sample_info,
                                                                            DDS_Boolean take);
/* Writes the key of the instance handle into key_holder (a sample of the
 * type). A type without key: OK (warned) with key_holder untouched. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *key_holder,
                                                                 const DDS_InstanceHandle_t *handle);
/* The handle of the instance with key_holder's key; DDS_HANDLE_NIL when the
 * reader holds none, for a type without key and after any failure. */
DDS_C_API DDS_InstanceHandle_t DDS_DataReader_lookup_instance_untypedI(DDS_DataReader *self, const void *key_holder);
/* Remote-writer queues: changes put into the reader's cache as if the
 * writer of the queue's GUID had sent them. Deleting a queue that does not
 * exist gives PRECONDITION_NOT_MET; asserting one that exists does nothing. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_add_remote_writer_queue(DDS_DataReader *self,
                                                                  const DDS_GUID_t *queue_writer_guid,
                                                                  const struct DDS_DataWriterQos *datawriter_qos);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_assert_remote_writer_queue(DDS_DataReader *self,
                                                                     const DDS_GUID_t *queue_writer_guid,
                                                                     const struct DDS_DataWriterQos *datawriter_qos);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_remote_writer_queue(DDS_DataReader *self,
                                                                     const DDS_GUID_t *queue_writer_guid);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_delete_all_remote_writer_queues(DDS_DataReader *self);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(
    DDS_DataReader *self, const void *local_data, const DDS_GUID_t *queue_writer_guid,
    const DDS_WriteParams_t *write_params);
/* kind: 1 dispose, 2 unregister. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(
    DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid, const DDS_WriteParams_t *write_params, DDS_Long kind);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_add_dispose_to_remote_writer_queue_untypedI(
    DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid, const DDS_WriteParams_t *write_params);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_add_unregister_to_remote_writer_queue_untypedI(
    DDS_DataReader *self, const DDS_GUID_t *queue_writer_guid, const DDS_WriteParams_t *write_params);
/* True for NIL and for handles of the kind this reader gives. */
DDS_C_API DDS_Boolean DDS_DataReader_is_instance_handle_compatibleI(DDS_DataReader *self,
                                                                    const DDS_InstanceHandle_t *handle);
/* What the reader's endpoint security attributes protect: 0 nothing, 1 the
 * payload, 2 the key. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_data_protection_kindI(DDS_DataReader *self, DDS_Long *protection_kind);
/* Whether the reader's topic description has the endpoint type name
 * type_name; FALSE for a NULL reader or name. */
DDS_C_API DDS_Boolean DDS_DataReader_compare_typeI(DDS_DataReader *self, const char *type_name);

/* The reader's GUID as a builtin topic key. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_builtin_topic_key(DDS_DataReader *self, DDS_BuiltinTopicKey_t *key);
/* Whether key denotes a reader of a type with a key. */
DDS_C_API DDS_Boolean DDS_DataReader_is_keyed(const DDS_BuiltinTopicKey_t *key);
/* The type plug-in's data for the reader (NULL for a NULL reader). */
DDS_C_API void *DDS_DataReader_get_endpoint_dataI(DDS_DataReader *self);

DDS_C_END_DECLS

#include "dds_c/dds_c_subscription_index.h"
#include "dds_c/dds_c_subscription_topic_query.h"

#endif
