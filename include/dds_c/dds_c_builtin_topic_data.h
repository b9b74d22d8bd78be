/* Builtin discovery topic data of endpoints: the samples of the
 * "DCPSPublication" and "DCPSSubscription" topics, one per data writer or
 * data reader that discovery knows, and the operations that hand them out:
 * the participant's discovered publications and subscriptions, a writer's
 * matched subscriptions and a reader's matched publications.
 *
 * A sample owns its two 256-character name buffers, its sequences, its
 * strings, its type code and its type object; finalize releases them
 * (a lent sequence buffer is left alone, and logged). */
#ifndef dds_c_builtin_topic_data_h
#define dds_c_builtin_topic_data_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_qos_transport.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

DDS_C_BEGIN_DECLS

#define DDS_PUBLICATION_TOPIC_NAME "DCPSPublication"
#define DDS_PUBLICATION_TYPE_NAME "DDS_PublicationBuiltinTopicData"
#define DDS_SUBSCRIPTION_TOPIC_NAME "DCPSSubscription"
#define DDS_SUBSCRIPTION_TYPE_NAME "DDS_SubscriptionBuiltinTopicData"

/* Values discovery delivers with a remote endpoint and this library
 * carries unchanged. */
typedef struct DDS_OpaqueEndpointValues_t {
    DDS_Long value[4];
} DDS_OpaqueEndpointValues_t;

/* ---- Publication builtin topic data ------------------------------------------ */

/* One data writer that discovery knows. */
typedef struct DDS_PublicationBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;             /* the writer's GUID */
    DDS_BuiltinTopicKey_t participant_key; /* its participant's */
    char *topic_name;                      /* 256-character buffer */
    char *type_name;                       /* 256-character buffer */
    DDS_Long opaque_writer_value;
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_LifespanQosPolicy lifespan;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_OwnershipStrengthQosPolicy ownership_strength;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_TopicDataQosPolicy topic_data;
    DDS_GroupDataQosPolicy group_data;
    DDS_TypeObject *type_object;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTagQosPolicy data_tags;
    DDS_TypeCode *type_code;
    DDS_BuiltinTopicKey_t publisher_key; /* participant's three words, publisher's object id */
    DDS_PropertyQosPolicy property;
    DDS_LocatorSeq unicast_locators;
    DDS_GUID_t virtual_guid;
    DDS_ServiceQosPolicy service;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_ProductVersion_t product_version;
    DDS_LocatorFilterQosPolicy locator_filter;
    DDS_Boolean disable_positive_acks;
    DDS_Long opaque_endpoint_value;
    DDS_Boolean opaque_endpoint_flag;
    DDS_EntityNameQosPolicy publication_name;
    DDS_OpaqueEndpointValues_t opaque_endpoint_values;
    DDS_BuiltinTopicKey_t related_datareader_key;
} DDS_PublicationBuiltinTopicData;

/* Defaults, empty owned sequences, NULL type code, type object and names,
 * then the two name buffers. FALSE for a NULL self or a buffer that cannot
 * be allocated (finalize releases what was made). */
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize(DDS_PublicationBuiltinTopicData *self);
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize_ex(DDS_PublicationBuiltinTopicData *self,
                                                                    DDS_Boolean allocate_pointers,
                                                                    DDS_Boolean allocate_memory);
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_initialize_w_params(DDS_PublicationBuiltinTopicData *self,
                                                                          const DDS_TypeAllocationParams_t *params);
/* The defaults without the name buffers (both NULL). */
DDS_C_API void DDS_PublicationBuiltinTopicData_initialize_no_string_allocI(DDS_PublicationBuiltinTopicData *self);
DDS_C_API void DDS_PublicationBuiltinTopicData_finalize(DDS_PublicationBuiltinTopicData *self);
DDS_C_API void DDS_PublicationBuiltinTopicData_finalize_ex(DDS_PublicationBuiltinTopicData *self,
                                                           DDS_Boolean delete_pointers);
DDS_C_API void DDS_PublicationBuiltinTopicData_finalize_w_params(DDS_PublicationBuiltinTopicData *self,
                                                                 const DDS_TypeDeallocationParams_t *params);
/* Deep copy into the initialized self; the names go into self's buffers
 * (a NULL buffer or a name of 256 characters or more fails). On failure
 * the member is logged and self holds what was copied. */
DDS_C_API DDS_Boolean DDS_PublicationBuiltinTopicData_copy(DDS_PublicationBuiltinTopicData *self,
                                                           const DDS_PublicationBuiltinTopicData *src);
/* Writes the sample as indented text to the log output. */
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_print_data(const DDS_PublicationBuiltinTopicData *sample,
                                                                       const char *desc, int indent);
DDS_C_API void DDS_PublicationBuiltinTopicDataTypeSupport_print_data(const DDS_PublicationBuiltinTopicData *sample);
/* A heap sample, initialized (NULL when the record cannot be allocated). */
DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data(void);
DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_PublicationBuiltinTopicData *DDS_PublicationBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data(DDS_PublicationBuiltinTopicData *sample);
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_PublicationBuiltinTopicData *sample,
                                                                            DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_PublicationBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_BuiltinTopicKey_t *DDS_PublicationBuiltinTopicDataPluginSupport_create_key(void);
DDS_C_API void DDS_PublicationBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key);

DDS_SEQUENCE_DECLARE(DDS_PublicationBuiltinTopicDataSeq, DDS_PublicationBuiltinTopicData, DDS_C_API)

/* ---- Subscription builtin topic data ----------------------------------------- */

/* One data reader that discovery knows. */
typedef struct DDS_SubscriptionBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;             /* the reader's GUID */
    DDS_BuiltinTopicKey_t participant_key; /* its participant's */
    char *topic_name;                      /* 256-character buffer */
    char *type_name;                       /* 256-character buffer */
    DDS_DurabilityQosPolicy durability;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_OwnershipQosPolicy ownership;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_UserDataQosPolicy user_data;
    DDS_TimeBasedFilterQosPolicy time_based_filter;
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_TopicDataQosPolicy topic_data;
    DDS_GroupDataQosPolicy group_data;
    DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    DDS_TypeObject *type_object;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTagQosPolicy data_tags;
    DDS_TypeCode *type_code;
    DDS_BuiltinTopicKey_t subscriber_key; /* participant's three words, subscriber's object id */
    DDS_PropertyQosPolicy property;
    DDS_LocatorSeq unicast_locators;
    DDS_LocatorSeq multicast_locators;
    DDS_ContentFilterProperty_t content_filter_property;
    DDS_GUID_t virtual_guid;
    DDS_ServiceQosPolicy service;
    DDS_ProtocolVersion_t rtps_protocol_version;
    DDS_VendorId_t rtps_vendor_id;
    DDS_ProductVersion_t product_version;
    DDS_Boolean disable_positive_acks;
    DDS_Boolean expects_inline_qos;
    DDS_Long max_samples_per_remote_writer;
    DDS_Boolean opaque_endpoint_flag;
    DDS_EntityNameQosPolicy subscription_name;
    DDS_OpaqueEndpointValues_t opaque_endpoint_values;
    DDS_BuiltinTopicKey_t related_datawriter_key;
} DDS_SubscriptionBuiltinTopicData;

DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize(DDS_SubscriptionBuiltinTopicData *self);
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize_ex(DDS_SubscriptionBuiltinTopicData *self,
                                                                     DDS_Boolean allocate_pointers,
                                                                     DDS_Boolean allocate_memory);
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_initialize_w_params(DDS_SubscriptionBuiltinTopicData *self,
                                                                           const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI(DDS_SubscriptionBuiltinTopicData *self);
DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize(DDS_SubscriptionBuiltinTopicData *self);
DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize_ex(DDS_SubscriptionBuiltinTopicData *self,
                                                            DDS_Boolean delete_pointers);
DDS_C_API void DDS_SubscriptionBuiltinTopicData_finalize_w_params(DDS_SubscriptionBuiltinTopicData *self,
                                                                  const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_SubscriptionBuiltinTopicData_copy(DDS_SubscriptionBuiltinTopicData *self,
                                                            const DDS_SubscriptionBuiltinTopicData *src);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_print_data(const DDS_SubscriptionBuiltinTopicData *sample,
                                                                        const char *desc, int indent);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataTypeSupport_print_data(const DDS_SubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data(void);
DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_SubscriptionBuiltinTopicData *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data(DDS_SubscriptionBuiltinTopicData *sample);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_SubscriptionBuiltinTopicData *sample,
                                                                             DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_SubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_BuiltinTopicKey_t *DDS_SubscriptionBuiltinTopicDataPluginSupport_create_key(void);
DDS_C_API void DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key);

DDS_SEQUENCE_DECLARE(DDS_SubscriptionBuiltinTopicDataSeq, DDS_SubscriptionBuiltinTopicData, DDS_C_API)

/* ---- Discovered publications and subscriptions -------------------------------
 * The writers and readers of the other participants of the domain. A
 * handle that names none of them (or one that has gone) gives
 * BAD_PARAMETER; a participant not yet enabled NOT_ENABLED. */

DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publications(DDS_DomainParticipant *self,
                                                                  DDS_InstanceHandleSeq *publication_handles,
                                                                  DDS_Boolean include_contained_entities);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscriptions(DDS_DomainParticipant *self,
                                                                   DDS_InstanceHandleSeq *subscription_handles,
                                                                   DDS_Boolean include_contained_entities);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publication_data(DDS_DomainParticipant *self,
                                                                      DDS_PublicationBuiltinTopicData *publication_data,
                                                                      const DDS_InstanceHandle_t *publication_handle);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_data(
    DDS_DomainParticipant *self, DDS_SubscriptionBuiltinTopicData *subscription_data,
    const DDS_InstanceHandle_t *subscription_handle);
/* As above; local_endpoint (a core writer or reader, NULL for any) narrows
 * the look-up to the endpoints matched with it, and fail_reason (may be
 * NULL) receives the core's reason of a failure. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_publication_dataI(
    DDS_DomainParticipant *self, DDS_PublicationBuiltinTopicData *publication_data, int *fail_reason,
    const DDS_InstanceHandle_t *publication_handle, void *local_endpoint);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_subscription_dataI(
    DDS_DomainParticipant *self, DDS_SubscriptionBuiltinTopicData *subscription_data, int *fail_reason,
    const DDS_InstanceHandle_t *subscription_handle, void *local_endpoint);

/* ---- Matched endpoints --------------------------------------------------------
 * The data of an endpoint matched with a writer or reader (of any
 * participant), and of its participant. */

DDS_C_API DDS_ReturnCode_t
DDS_DataWriter_get_matched_subscription_data(DDS_DataWriter *self, DDS_SubscriptionBuiltinTopicData *subscription_data,
                                             const DDS_InstanceHandle_t *subscription_handle);
DDS_C_API DDS_ReturnCode_t DDS_DataWriter_get_matched_subscription_participant_data(
    DDS_DataWriter *self, DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *subscription_handle);
/* Whether a matched reader names a related writer; FALSE (logged) for a
 * writer that is not enabled. */
DDS_C_API DDS_Boolean DDS_DataWriter_has_matched_subscriptions_with_related_writerI(DDS_DataWriter *self);

DDS_C_API DDS_ReturnCode_t
DDS_DataReader_get_matched_publication_data(DDS_DataReader *self, DDS_PublicationBuiltinTopicData *publication_data,
                                            const DDS_InstanceHandle_t *publication_handle);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_matched_publication_participant_data(
    DDS_DataReader *self, DDS_ParticipantBuiltinTopicData *participant_data,
    const DDS_InstanceHandle_t *publication_handle);
/* Whether the matched writer of the handle is alive; BAD_PARAMETER for a
 * handle that names no matched writer. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_is_matched_publication_alive(DDS_DataReader *self, DDS_Boolean *is_alive,
                                                                       const DDS_InstanceHandle_t *publication_handle);
/* The reader's header (GUID, topic, type, keyedness, name, subscriber
 * partitions), its matched writers and the writers of its topic it did not
 * match. With a NULL buffer, *size grows by the length needed (terminator
 * included); else *size is the buffer's capacity, and OUT_OF_RESOURCES
 * says the text does not fit. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_discovery_snapshot_as_string(DDS_DataReader *self, char *buffer,
                                                                           DDS_UnsignedLong *size);
/* Appends the snapshot to file_name, or writes it to the log output when
 * file_name is NULL. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_take_discovery_snapshot(DDS_DataReader *self, const char *file_name);
/* Whether a matched writer names a related reader; FALSE (logged) for a
 * reader that is not enabled. */
DDS_C_API DDS_Boolean DDS_DataReader_has_matched_publications_with_related_readerI(DDS_DataReader *self);
/* The writer a request/reply reader answers: its GUID as the key of a
 * valid handle. The reader must be valid. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_get_related_writer_keyI(DDS_DataReader *self, DDS_InstanceHandle_t *key);
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_related_writer_keyI(DDS_DataReader *self, const DDS_Octet *key);
/* The last sequence number the reader counts as received from the matched
 * writer of publication_handle. */
DDS_C_API DDS_ReturnCode_t DDS_DataReader_set_last_publication_sequence_number(
    DDS_DataReader *self, const DDS_InstanceHandle_t *publication_handle, DDS_Long value,
    const DDS_SequenceNumber_t *sequence_number);

DDS_C_END_DECLS

#endif /* dds_c_builtin_topic_data_h */
