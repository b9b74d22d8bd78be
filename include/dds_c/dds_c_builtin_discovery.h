/* The discovery builtin topics as an application reads them: the type
 * plug-ins, type supports and typed readers of the "DCPSParticipant",
 * "DCPSPublication", "DCPSSubscription" and "DCPSTopic" samples.
 *
 * The samples of these types are made by the participant's discovery, not
 * written by a writer: their plug-ins serialize nothing, and their readers
 * are the builtin subscriber's (DDS_DomainParticipant_get_builtin_subscriber,
 * then DDS_Subscriber_lookup_datareader with the topic name). */
#ifndef dds_c_builtin_discovery_h
#define dds_c_builtin_discovery_h

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_print_format.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/generic/dds_c_data_TDataReader.h"
#include "dds_c/generic/dds_c_data_TDataWriter.h"

DDS_C_BEGIN_DECLS

struct PRESTypePlugin;

#define DDS_TOPIC_TOPIC_NAME "DCPSTopic"
#define DDS_TOPIC_TYPE_NAME "DDS_TopicBuiltinTopicData"

/* ---- Topic builtin topic data ----------------------------------------------
 * One topic: its key, names and topic-level QoS. The "DCPSTopic" reader of
 * the builtin subscriber can be looked up and read but stays empty; a
 * participant's topics are read with DDS_DomainParticipant_get_discovered_topics
 * and DDS_DomainParticipant_get_discovered_topic_data. */
typedef struct DDS_TopicBuiltinTopicData {
    DDS_BuiltinTopicKey_t key;
    char *name;      /* 256-character buffer: at most 255 characters */
    char *type_name; /* 256-character buffer: at most 255 characters */
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_LifespanQosPolicy lifespan;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_OwnershipQosPolicy ownership;
    DDS_TopicDataQosPolicy topic_data;
    DDS_DataRepresentationQosPolicy representation;
} DDS_TopicBuiltinTopicData;

/* initialize gives the two names their buffers; the _ex and _w_params
 * forms ignore their further arguments. finalize releases what the sample
 * owns, the durability's strings included. copy is deep: a name longer
 * than 255 characters is refused, never written past its buffer. */
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize(DDS_TopicBuiltinTopicData *self);
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize_ex(DDS_TopicBuiltinTopicData *self,
                                                              DDS_Boolean allocate_pointers,
                                                              DDS_Boolean allocate_memory);
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_initialize_w_params(DDS_TopicBuiltinTopicData *self,
                                                                    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_TopicBuiltinTopicData_finalize(DDS_TopicBuiltinTopicData *self);
DDS_C_API void DDS_TopicBuiltinTopicData_finalize_ex(DDS_TopicBuiltinTopicData *self, DDS_Boolean delete_pointers);
DDS_C_API void DDS_TopicBuiltinTopicData_finalize_w_params(DDS_TopicBuiltinTopicData *self,
                                                           const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_TopicBuiltinTopicData_copy(DDS_TopicBuiltinTopicData *self,
                                                     const DDS_TopicBuiltinTopicData *src);
DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data(void);
DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_TopicBuiltinTopicData *DDS_TopicBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data(DDS_TopicBuiltinTopicData *sample);
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_TopicBuiltinTopicData *sample,
                                                                      DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_data_w_params(DDS_TopicBuiltinTopicData *sample,
                                                                            const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_BuiltinTopicKey_t *DDS_TopicBuiltinTopicDataPluginSupport_create_key(void);
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_destroy_key(DDS_BuiltinTopicKey_t *key);
DDS_C_API void DDS_TopicBuiltinTopicDataPluginSupport_print_data(const DDS_TopicBuiltinTopicData *sample,
                                                                 const char *desc, int indent);
DDS_C_API void DDS_TopicBuiltinTopicDataTypeSupport_print_data(const DDS_TopicBuiltinTopicData *sample);

DDS_SEQUENCE_DECLARE(DDS_TopicBuiltinTopicDataSeq, DDS_TopicBuiltinTopicData, DDS_C_API)

/* The handles of the participant's topics. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topics(DDS_DomainParticipant *self,
                                                                       DDS_InstanceHandleSeq *topic_handles);
/* What a topic of the handle holds; BAD_PARAMETER for a NULL argument or
 * an invalid handle, PRECONDITION_NOT_MET for a handle that names no topic
 * of the participant. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovered_topic_data(DDS_DomainParticipant *self,
                                                                           DDS_TopicBuiltinTopicData *topic_data,
                                                                           const DDS_InstanceHandle_t *topic_handle);

/* ---- Durable subscriptions -------------------------------------------------
 * A durable subscription (a named endpoint group with a quorum, bound to a
 * topic) is announced as one instance of "DDSVirtualSubscription", keyed by
 * the MD5 digest of its name (at most 512 characters); deleting it disposes
 * that instance. The participant makes the type, topic, publisher and
 * writer on first need. */
#define DDS_VIRTUAL_SUBSCRIPTION_TOPIC_NAME "DDSVirtualSubscription"

typedef struct DDS_VirtualSubscriptionBuiltinTopicData {
    DDS_BuiltinTopicKey_t key; /* MD5 digest of name */
    char *topic_name;          /* at most 256 characters */
    char *name;                /* at most 256 characters */
    DDS_Long quorum;
} DDS_VirtualSubscriptionBuiltinTopicData;

extern DDS_C_API const char *DDS_VirtualSubscriptionBuiltinTopicDataTYPENAME;

/* initialize gives both strings a 257-byte buffer; with allocate_memory
 * false initialize_w_params keeps the strings, emptied. copy writes into the
 * destination's buffers and fails on a string longer than 256 characters. */
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize(DDS_VirtualSubscriptionBuiltinTopicData *self);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *self, DDS_Boolean allocate_pointers, DDS_Boolean allocate_memory);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_initialize_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *self, const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize(DDS_VirtualSubscriptionBuiltinTopicData *self);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize_ex(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                   DDS_Boolean delete_pointers);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_params(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                         const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicData_copy(DDS_VirtualSubscriptionBuiltinTopicData *self,
                                                                   const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data(
    void);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *sample);
/* The type code: an extensible structure "DDS::VirtualSubscriptionBuiltinTopicData"
 * whose first member, the key, is the key. */
DDS_C_API const DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicData_get_typecode(void);
DDS_C_API const DDS_TypeCode *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_typecode(void);
DDS_C_API struct PRESTypePlugin *DDS_VirtualSubscriptionBuiltinTopicDataPlugin_new(void);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPlugin_delete(struct PRESTypePlugin *self);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_register_type(
    DDS_DomainParticipant *participant, const char *type_name);
DDS_C_API const char *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_get_type_name(void);

DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_unregister_type(
    DDS_DomainParticipant *participant, const char *type_name);
DDS_C_API DDS_Boolean
DDS_VirtualSubscriptionBuiltinTopicData_finalize_w_return(DDS_VirtualSubscriptionBuiltinTopicData *self);

/* Samples as CDR with their encapsulation header: AUTO and XCDR give XCDR,
 * XCDR2 gives XCDR2 (little endian); XML is refused. A NULL buffer asks
 * for the length only. */
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample,
    DDS_DataRepresentationId_t representation);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *buffer, DDS_UnsignedLong length);
/* The sample as text; OUT_OF_RESOURCES with the needed length in *length
 * when str is too short. */
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataPlugin_data_to_string(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, char *str, DDS_UnsignedLong *length,
    const DDS_PrintFormatProperty *property);
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_Boolean DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_copy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataPluginSupport_print_data(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *description, DDS_UnsignedLong indent);

/* The type support over the operations above. */
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data(void);
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean deallocate_pointers);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_copy_data(
    DDS_VirtualSubscriptionBuiltinTopicData *dst, const DDS_VirtualSubscriptionBuiltinTopicData *src);
DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data(DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_ReturnCode_t
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data(DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_VirtualSubscriptionBuiltinTopicData *
DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean allocate_pointers);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_initialize_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeAllocationParams_t *params);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data_ex(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, DDS_Boolean deallocate_pointers);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize_data_w_params(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_finalize(void);
DDS_C_API void DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_print_data(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample,
    DDS_DataRepresentationId_t representation);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer(
    char *buffer, DDS_UnsignedLong *length, const DDS_VirtualSubscriptionBuiltinTopicData *sample);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_deserialize_data_from_cdr_buffer(
    DDS_VirtualSubscriptionBuiltinTopicData *sample, const char *buffer, DDS_UnsignedLong length);
DDS_C_API DDS_ReturnCode_t DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(
    const DDS_VirtualSubscriptionBuiltinTopicData *sample, char *str, DDS_UnsignedLong *length,
    const DDS_PrintFormatProperty *property);

DDS_SEQUENCE_DECLARE(DDS_VirtualSubscriptionBuiltinTopicDataSeq, DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader, DDS_VirtualSubscriptionBuiltinTopicDataSeq,
                       DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_VirtualSubscriptionBuiltinTopicDataDataReader,
                                   DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAWRITER_DECLARE(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter, DDS_VirtualSubscriptionBuiltinTopicData,
                       DDS_C_API)
DDS_DATAWRITER_DECLARE_CREATE_DATA(DDS_VirtualSubscriptionBuiltinTopicDataDataWriter,
                                   DDS_VirtualSubscriptionBuiltinTopicData, DDS_C_API)

/* BAD_PARAMETER for a NULL argument or a role name missing or longer than
 * 512 characters. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_durable_subscription(DDS_DomainParticipant *self,
                                                                               const DDS_EndpointGroup_t *group,
                                                                               const char *topic_name);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_durable_subscription(DDS_DomainParticipant *self,
                                                                             const DDS_EndpointGroup_t *group);

/* ---- Discovery snapshot ------------------------------------------------------
 * A text of who the participant is (GUID, domain id and tag, name, role,
 * partitions) and of the remote participants it has matched. With a NULL
 * buffer, *size grows by the length needed (terminator included); else
 * *size is the buffer's capacity, and OUT_OF_RESOURCES says the text does
 * not fit. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_discovery_snapshot_as_string(DDS_DomainParticipant *self,
                                                                                  char *buffer,
                                                                                  DDS_UnsignedLongLong *size);
/* Appends the snapshot to file_name, or writes it to the log output when
 * file_name is NULL. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_take_discovery_snapshot(DDS_DomainParticipant *self,
                                                                         const char *file_name);

struct PRESTypePluginKeyHash;
struct PRESTypePluginParticipantInfo;
struct PRESTypePluginEndpointInfo;

/* One family of plug-in operations per discovery type T_:
 * DDS_<T>Plugin_new returns a heap table (NULL when out of memory) that
 * DDS_<T>Plugin_delete frees; the callbacks fill its slots. */
#define DDS_DISCOVERY_PLUGIN_DECLARE(T_)                                                                             \
    DDS_C_API struct PRESTypePlugin *T_##Plugin_new(void);                                                           \
    DDS_C_API void T_##Plugin_delete(struct PRESTypePlugin *self);                                                   \
    DDS_C_API void *T_##Plugin_onParticipantAttached(                                                                \
        void *registration_data, const struct PRESTypePluginParticipantInfo *info, int top_level_registration,       \
        void *container_context, const DDS_TypeCode *type_code);                                                     \
    DDS_C_API void T_##Plugin_onParticipantDetached(void *participant_data);                                         \
    DDS_C_API void *T_##Plugin_onEndpointAttached(                                                                   \
        void *participant_data, const struct PRESTypePluginEndpointInfo *info, int top_level_registration,           \
        void *container_context, void *listener);                                                                    \
    DDS_C_API void T_##Plugin_onEndpointDetached(void *endpoint_data);                                               \
    DDS_C_API int T_##Plugin_copy(void *endpoint_data, void *dst, const void *src);                                  \
    DDS_C_API void *T_##Plugin_createSample(void *endpoint_data);                                                    \
    DDS_C_API void T_##Plugin_destroySample(void *endpoint_data, void *sample);                                      \
    DDS_C_API void *T_##Plugin_getSample(void *endpoint_data);                                                       \
    DDS_C_API void T_##Plugin_returnSample(void *endpoint_data, void *sample);                                       \
    DDS_C_API void *T_##Plugin_getKey(void *endpoint_data);                                                          \
    DDS_C_API void T_##Plugin_returnKey(void *endpoint_data, void *key);                                             \
    DDS_C_API int T_##Plugin_instanceToKeyHash(void *endpoint_data, struct PRESTypePluginKeyHash *key_hash,          \
                                               const void *instance);                                                \
    DDS_C_API int T_##Plugin_instanceToKey(void *endpoint_data, void *key, const void *instance);                    \
    DDS_C_API int T_##Plugin_keyToInstance(void *endpoint_data, void *instance, const void *key);                    \
    DDS_C_API int T_##Plugin_getKeyKind(void);                                                                       \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_register_type(DDS_DomainParticipant *participant,                     \
                                                             const char *type_name);                                 \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_unregister_type(DDS_DomainParticipant *participant,                   \
                                                               const char *type_name);                               \
    DDS_C_API const char *T_##TypeSupport_get_type_name(void);                                                       \
    /* The type support of a discovery type: samples made, initialized,                                              \
     * copied and freed with the type's own operations; it has no type                                               \
     * code (NULL) and no CDR or text form (UNSUPPORTED). */                                                         \
    DDS_C_API const DDS_TypeCode *T_##TypeSupport_get_typecode(void);                                                \
    DDS_C_API T_ *T_##TypeSupport_create_data(void);                                                                 \
    DDS_C_API T_ *T_##TypeSupport_create_data_ex(DDS_Boolean allocate_pointers);                                     \
    DDS_C_API T_ *T_##TypeSupport_create_data_w_params(const DDS_TypeAllocationParams_t *params);                    \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data(T_ *sample);                                              \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_ex(T_ *sample, DDS_Boolean deallocate_pointers);          \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_delete_data_w_params(T_ *sample,                                      \
                                                                    const DDS_TypeDeallocationParams_t *params);     \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data(T_ *sample);                                          \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_ex(T_ *sample, DDS_Boolean allocate_pointers);        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_initialize_data_w_params(T_ *sample,                                  \
                                                                        const DDS_TypeAllocationParams_t *params);   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data(T_ *sample);                                            \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_ex(T_ *sample, DDS_Boolean deallocate_pointers);        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_finalize_data_w_params(T_ *sample,                                    \
                                                                      const DDS_TypeDeallocationParams_t *params);   \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_copy_data(T_ *dst, const T_ *src);                                    \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer(char *buffer, DDS_UnsignedLong *length,  \
                                                                            const T_ *sample);                       \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_serialize_data_to_cdr_buffer_ex(                                      \
        char *buffer, DDS_UnsignedLong *length, const T_ *sample, DDS_DataRepresentationId_t representation);        \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_deserialize_data_from_cdr_buffer(T_ *sample, const char *buffer,      \
                                                                                DDS_UnsignedLong length);            \
    DDS_C_API DDS_ReturnCode_t T_##TypeSupport_data_to_string(const T_ *sample, char *str, DDS_UnsignedLong *length, \
                                                              const DDS_PrintFormatProperty *property);              \
    DDS_C_API void T_##TypeSupport_finalize(void);

DDS_DISCOVERY_PLUGIN_DECLARE(DDS_ParticipantBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DECLARE(DDS_PublicationBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DECLARE(DDS_SubscriptionBuiltinTopicData)
DDS_DISCOVERY_PLUGIN_DECLARE(DDS_TopicBuiltinTopicData)

/* The participant sample on the heap, initialized; destroy finalizes and
 * frees it. The _ex and _w_params forms ignore their argument. */
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data(void);
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_ex(
    DDS_Boolean allocate_pointers);
DDS_C_API DDS_ParticipantBuiltinTopicData *DDS_ParticipantBuiltinTopicDataPluginSupport_create_data_w_params(
    const DDS_TypeAllocationParams_t *params);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data(DDS_ParticipantBuiltinTopicData *sample);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_ex(DDS_ParticipantBuiltinTopicData *sample,
                                                                            DDS_Boolean deallocate_pointers);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroy_data_w_params(
    DDS_ParticipantBuiltinTopicData *sample, const DDS_TypeDeallocationParams_t *params);
DDS_C_API DDS_BuiltinTopicKey_t *DDS_ParticipantBuiltinTopicDataPluginSupport_createKey(void);
DDS_C_API void DDS_ParticipantBuiltinTopicDataPluginSupport_destroyKey(DDS_BuiltinTopicKey_t *key);

DDS_C_API void DDS_ParticipantBuiltinTopicDataTypeSupport_print_data(const DDS_ParticipantBuiltinTopicData *sample);

DDS_DATAREADER_DECLARE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicDataSeq,
                       DDS_ParticipantBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicDataSeq,
                       DDS_PublicationBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicDataSeq,
                       DDS_SubscriptionBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicDataSeq, DDS_TopicBuiltinTopicData,
                       DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_TopicBuiltinTopicDataDataReader, DDS_TopicBuiltinTopicData, DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_ParticipantBuiltinTopicDataDataReader, DDS_ParticipantBuiltinTopicData,
                                   DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_PublicationBuiltinTopicDataDataReader, DDS_PublicationBuiltinTopicData,
                                   DDS_C_API)
DDS_DATAREADER_DECLARE_NEXT_SAMPLE(DDS_SubscriptionBuiltinTopicDataDataReader, DDS_SubscriptionBuiltinTopicData,
                                   DDS_C_API)

/* ---- The builtin subscriber and publisher ------------------------------------ */

/* The participant's builtin subscriber, created and enabled on first call;
 * NULL on failure. Its readers are made when the application first looks
 * them up by topic name, and see the other participants of the domain and
 * their writers and readers, never the participant's own. */
DDS_C_API DDS_Subscriber *DDS_DomainParticipant_get_builtin_subscriber(DDS_DomainParticipant *self);
/* The participant's builtin publisher, created and enabled on first call. */
DDS_C_API DDS_Publisher *DDS_DomainParticipant_get_builtin_publisher(DDS_DomainParticipant *self);
/* The key of the participant's own "DCPSParticipant" instance: OK, or
 * DDS_RETCODE_ERROR for a NULL participant. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self,
                                                                       DDS_BuiltinTopicKey_t *key);

DDS_C_END_DECLS

#endif
