/* The participant factory: the process-wide singleton behind every
 * participant, condition and wait-set, with its QoS, its thread factory,
 * its registry and the hooks through which a layer built on this interface
 * observes what applications do. */
#ifndef dds_c_domain_h
#define dds_c_domain_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_monitoring.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/dds_c_status.h"

DDS_C_BEGIN_DECLS

typedef DDS_Long DDS_DomainId_t;

/* ---- Entity-listener hooks -----------------------------------------------------
 * A before-hook answers a cookie that the matching after-hook receives; it
 * vetoes the operation by writing a non-zero code into its result. The
 * QoS, listener and mask arguments are the operation's working copies,
 * which the hook may change. Every hook receives the record's
 * listener_data last. */

struct DDS_DomainParticipantQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_TopicQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
struct DDS_DomainParticipantListener;
struct DDS_PublisherListener;
struct DDS_SubscriberListener;
struct DDS_TopicListener;
struct DDS_DataWriterListener;
struct DDS_DataReaderListener;

typedef void *(*DDS_FactoryEntityListener_BeforeCreateParticipantFunction)(
    DDS_DomainId_t domain_id, struct DDS_DomainParticipantQos *qos, struct DDS_DomainParticipantListener *listener,
    DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeCreatePublisherFunction)(DDS_DomainParticipant *participant,
                                                                         struct DDS_PublisherQos *qos,
                                                                         struct DDS_PublisherListener *listener,
                                                                         DDS_StatusMask *mask, DDS_ReturnCode_t *result,
                                                                         void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeCreateSubscriberFunction)(
    DDS_DomainParticipant *participant, struct DDS_SubscriberQos *qos, struct DDS_SubscriberListener *listener,
    DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeCreateTopicFunction)(
    DDS_DomainParticipant *participant, const char *topic_name, const char *type_name, struct DDS_TopicQos *qos,
    struct DDS_TopicListener *listener, DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeCreateDataWriterFunction)(
    DDS_Publisher *publisher, DDS_Topic *topic, struct DDS_DataWriterQos *qos, struct DDS_DataWriterListener *listener,
    DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeCreateDataReaderFunction)(
    DDS_Subscriber *subscriber, DDS_Topic *topic, struct DDS_DataReaderQos *qos,
    struct DDS_DataReaderListener *listener, DDS_StatusMask *mask, DDS_ReturnCode_t *result, void *listener_data);

/* After-hooks of every kind: (the entity or NULL, the result, the cookie,
 * listener_data). */
typedef void (*DDS_FactoryEntityListener_AfterFunction)(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie,
                                                        void *listener_data);
/* Deletion of a contained entity: (parent, entity, ...). */
typedef void *(*DDS_FactoryEntityListener_BeforeDeleteFunction)(DDS_Entity *parent, DDS_Entity *entity,
                                                                DDS_ReturnCode_t *result, void *listener_data);
typedef void (*DDS_FactoryEntityListener_AfterDeleteFunction)(DDS_Entity *parent, DDS_Entity *entity,
                                                              DDS_ReturnCode_t result, void *cookie,
                                                              void *listener_data);
/* Hooks on one entity: participant deletion, delete_contained_entities,
 * enable. */
typedef void *(*DDS_FactoryEntityListener_BeforeFunction)(DDS_Entity *entity, DDS_ReturnCode_t *result,
                                                          void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeSetQosFunction)(DDS_Entity *entity, void *qos, DDS_ReturnCode_t *result,
                                                                void *listener_data);
typedef void *(*DDS_FactoryEntityListener_BeforeSetListenerFunction)(DDS_Entity *entity, void *listener,
                                                                     DDS_StatusMask *mask, DDS_ReturnCode_t *result,
                                                                     void *listener_data);
typedef struct DDS_DomainParticipantListener (*DDS_FactoryEntityListener_GetParticipantListenerFunction)(
    DDS_Entity *entity, void *listener_data);
typedef struct DDS_PublisherListener (*DDS_FactoryEntityListener_GetPublisherListenerFunction)(DDS_Entity *entity,
                                                                                               void *listener_data);
typedef struct DDS_SubscriberListener (*DDS_FactoryEntityListener_GetSubscriberListenerFunction)(DDS_Entity *entity,
                                                                                                 void *listener_data);
typedef struct DDS_DataWriterListener (*DDS_FactoryEntityListener_GetDataWriterListenerFunction)(DDS_Entity *entity,
                                                                                                 void *listener_data);
typedef struct DDS_DataReaderListener (*DDS_FactoryEntityListener_GetDataReaderListenerFunction)(DDS_Entity *entity,
                                                                                                 void *listener_data);
typedef struct DDS_TopicListener (*DDS_FactoryEntityListener_GetTopicListenerFunction)(DDS_Entity *entity,
                                                                                       void *listener_data);

/* Names kept from the first form of the record. */
typedef DDS_FactoryEntityListener_BeforeFunction DDS_FactoryEntityListener_BeforeEnableFunction;
typedef DDS_FactoryEntityListener_AfterFunction DDS_FactoryEntityListener_AfterEnableFunction;

/* The hooks every kind but the participant has, in slot order: create,
 * delete and set_qos pairs, then (after delete_contained_entities for a
 * publisher or subscriber) the set_listener pair and get_listener. */
#define DDS_FACTORY_ENTITY_LIFECYCLE_HOOKS(KIND)                                       \
    DDS_FactoryEntityListener_BeforeCreate##KIND##Function on_before_##KIND##_created; \
    DDS_FactoryEntityListener_AfterFunction on_after_##KIND##_created;                 \
    DDS_FactoryEntityListener_BeforeDeleteFunction on_before_##KIND##_deleted;         \
    DDS_FactoryEntityListener_AfterDeleteFunction on_after_##KIND##_deleted;           \
    DDS_FactoryEntityListener_BeforeSetQosFunction on_before_##KIND##_set_qos;         \
    DDS_FactoryEntityListener_AfterFunction on_after_##KIND##_set_qos;
#define DDS_FACTORY_ENTITY_LISTENER_HOOKS(KIND)                                          \
    DDS_FactoryEntityListener_BeforeSetListenerFunction on_before_##KIND##_set_listener; \
    DDS_FactoryEntityListener_AfterFunction on_after_##KIND##_set_listener;              \
    DDS_FactoryEntityListener_Get##KIND##ListenerFunction on_##KIND##_get_listener;
/* Slots 11-21 and 22-32. */
#define DDS_FACTORY_ENTITY_GROUP_HOOKS(KIND)                                               \
    DDS_FACTORY_ENTITY_LIFECYCLE_HOOKS(KIND)                                               \
    DDS_FactoryEntityListener_BeforeFunction on_before_##KIND##_delete_contained_entities; \
    DDS_FactoryEntityListener_AfterFunction on_after_##KIND##_delete_contained_entities;   \
    DDS_FACTORY_ENTITY_LISTENER_HOOKS(KIND)
/* Slots 33-41, 42-50 and 51-59. */
#define DDS_FACTORY_ENTITY_ENDPOINT_HOOKS(KIND) \
    DDS_FACTORY_ENTITY_LIFECYCLE_HOOKS(KIND)    \
    DDS_FACTORY_ENTITY_LISTENER_HOOKS(KIND)

typedef struct DDS_FactoryEntityListener {
    /* Slots 0-10: the participant. */
    DDS_FactoryEntityListener_BeforeCreateParticipantFunction on_before_participant_created;
    DDS_FactoryEntityListener_AfterFunction on_after_participant_created;
    DDS_FactoryEntityListener_BeforeFunction on_before_participant_deleted;
    DDS_FactoryEntityListener_AfterFunction on_after_participant_deleted;
    void (*_participant_reserved[2])(void); /* no operation calls these */
    DDS_FactoryEntityListener_BeforeFunction on_before_participant_delete_contained_entities;
    DDS_FactoryEntityListener_AfterFunction on_after_participant_delete_contained_entities;
    DDS_FactoryEntityListener_BeforeSetListenerFunction on_before_participant_set_listener;
    DDS_FactoryEntityListener_AfterFunction on_after_participant_set_listener;
    DDS_FactoryEntityListener_GetParticipantListenerFunction on_participant_get_listener;
    DDS_FACTORY_ENTITY_GROUP_HOOKS(Publisher)
    DDS_FACTORY_ENTITY_GROUP_HOOKS(Subscriber)
    DDS_FACTORY_ENTITY_ENDPOINT_HOOKS(DataWriter)
    DDS_FACTORY_ENTITY_ENDPOINT_HOOKS(DataReader)
    DDS_FACTORY_ENTITY_ENDPOINT_HOOKS(Topic)
    /* Slots 60-61: any entity. */
    DDS_FactoryEntityListener_BeforeEnableFunction on_before_enable;
    DDS_FactoryEntityListener_AfterEnableFunction on_after_enable;
    void *listener_data;
} DDS_FactoryEntityListener;

#undef DDS_FACTORY_ENTITY_GROUP_HOOKS
#undef DDS_FACTORY_ENTITY_ENDPOINT_HOOKS
#undef DDS_FACTORY_ENTITY_LIFECYCLE_HOOKS
#undef DDS_FACTORY_ENTITY_LISTENER_HOOKS

/* ---- Factory QoS ---------------------------------------------------------------------- */

typedef struct DDS_DomainParticipantFactoryQos {
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_SystemResourceLimitsQosPolicy resource_limits;
    DDS_ProfileQosPolicy profile;
    DDS_LoggingQosPolicy logging;
    DDS_MonitoringQosPolicy monitoring;
} DDS_DomainParticipantFactoryQos;

/* How a QoS is rendered as XML text. */
typedef struct DDS_QosPrintFormat {
    DDS_Boolean is_standalone;
    DDS_Boolean print_private;
    DDS_Long indent;
} DDS_QosPrintFormat;
/* The same record under the names the topic, publisher, writer, reader and
 * subscriber QoS renderings use. */
typedef DDS_QosPrintFormat DDS_QosPrintLayout;
typedef DDS_QosPrintFormat DDS_QosTextFormat;

/* The operations of a QoS value: initialize before use and finalize once;
 * copy into an initialized value; save as XML into a save context;
 * to_string_w_params renders over a caller's buffer (a NULL string asks for
 * the size; too small a buffer answers DDS_RETCODE_BAD_PARAMETER and the
 * size); to_string renders what differs from the initial value; print
 * writes that to the log output. */
#define DDS_QOS_VALUE_FAMILY(TYPE)                                                                               \
    DDS_C_API DDS_ReturnCode_t TYPE##_initialize(TYPE *self);                                                    \
    DDS_C_API DDS_ReturnCode_t TYPE##_finalize(TYPE *self);                                                      \
    DDS_C_API DDS_ReturnCode_t TYPE##_copy(TYPE *out, const TYPE *in);                                           \
    DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right);                                    \
    DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, const char *name, OVXXMLSaveContext *context, \
                               const DDS_QosPrintFormat *format);                                                \
    DDS_C_API DDS_ReturnCode_t TYPE##_to_string_w_params(const TYPE *self, char *string,                         \
                                                         DDS_UnsignedLong *string_size, const TYPE *base,        \
                                                         const DDS_QosPrintFormat *format);                      \
    DDS_C_API DDS_ReturnCode_t TYPE##_to_string(const TYPE *self, char *string, DDS_UnsignedLong *string_size);  \
    DDS_C_API DDS_ReturnCode_t TYPE##_print(const TYPE *self);

extern DDS_C_API const DDS_DomainParticipantFactoryQos DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every member written. */
extern DDS_C_API const DDS_DomainParticipantFactoryQos *const DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_DomainParticipantFactoryQos)

/* ---- Thread factory --------------------------------------------------------------------- */

typedef void *(*DDS_ThreadFactory_CreateThreadFunction)(void *factory_data, const char *thread_name,
                                                        const DDS_ThreadSettings_t *settings, void *(*routine)(void *),
                                                        void *routine_param);
typedef void (*DDS_ThreadFactory_DeleteThreadFunction)(void *factory_data, void *thread);

/* How the core's threads are made: create_thread starts routine(routine_param)
 * on a new thread and answers its handle (NULL: failure); delete_thread
 * waits for that thread and releases it. */
typedef struct DDS_ThreadFactory {
    void *factory_data;
    DDS_ThreadFactory_CreateThreadFunction create_thread;
    DDS_ThreadFactory_DeleteThreadFunction delete_thread;
} DDS_ThreadFactory;

/* By address: restores the default thread factory. */
extern DDS_C_API const DDS_ThreadFactory DDS_THREAD_FACTORY_USE_DEFAULT;

DDS_C_API void *DDS_ThreadFactoryDefault_createThread(void *factory_data, const char *thread_name,
                                                      const DDS_ThreadSettings_t *settings, void *(*routine)(void *),
                                                      void *routine_param);
DDS_C_API void DDS_ThreadFactoryDefault_deleteThread(void *factory_data, void *thread);

/* ---- Registry --------------------------------------------------------------------------- */

typedef struct DDS_RegistryConfiguration {
    DDS_Long max_name_length;
    DDS_Long thread_safe;
    /* Growth of the record pool: initial, maximal (-1: none), increment,
     * then four reserved words. */
    DDS_Long record_pool_growth[7];
    DDS_Long mutex_attributes[2];
} DDS_RegistryConfiguration;

typedef struct DDS_Registry DDS_Registry;
typedef void *(*DDS_Registry_CreateFunction)(const char *name, void *create_param);
typedef void (*DDS_Registry_DestroyFunction)(const char *name, void *value, void *destroy_param);

#define DDS_REGISTRY_RECORD_FOUND 1
#define DDS_REGISTRY_RECORD_NOT_FOUND 2

/* NULL configuration: the factory's default. *ok (may be NULL) is 1 on
 * success. */
DDS_C_API DDS_Registry *DDS_Registry_new(int *ok, const DDS_RegistryConfiguration *configuration);
/* Records still held are left to their holders (logged). */
DDS_C_API DDS_Boolean DDS_Registry_delete(DDS_Registry *self);
/* The record's value, created on the first assert; each assert takes a
 * reference. */
DDS_C_API void *DDS_Registry_assertRecord(int *ok, DDS_Registry *self, const char *name,
                                          DDS_Registry_CreateFunction create, void *create_param,
                                          DDS_Registry_DestroyFunction destroy, void *destroy_param);
/* A find that answers a value (*result DDS_REGISTRY_RECORD_FOUND) takes a
 * reference; one that answers NULL takes none. */
DDS_C_API void *DDS_Registry_findRecord(int *result, DDS_Registry *self, const char *name);
/* Gives one reference back; the last one destroys the value. */
DDS_C_API int DDS_Registry_releaseRecord(DDS_Registry *self, const char *name);

/* ---- Log templates ---------------------------------------------------------------------- */

extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_EA_dd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_FINALIZE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_IDENTIFY_OUTSTANDING_PARTICIPANT_dsg;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_STARTED_KLUV_VERSION_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_PRINTING_QOS_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_QOS;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_BUFFER_TOO_SMALL_d;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_NOT_FOUND_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_PROFILE_NOT_FOUND_ss;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_LOAD_PROFILE_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_LIBRARY_NOT_FOUND_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_REGISTRY_LOCKING_FROM_STATE;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_REGISTRY_UNLOCKING_FROM_STATE;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_REGISTRY_LIST_NOT_EMPTY;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_REGISTRY_RECORD_NOT_FOUND_s;

/* ---- The factory ------------------------------------------------------------------------ */

/* The factory, created on the first call; NULL when it cannot be made. */
DDS_C_API DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void);
/* Deletes the factory; DDS_RETCODE_PRECONDITION_NOT_MET (nothing changed)
 * while participants exist, DDS_RETCODE_OK when there is none. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void);

/* Checks the QoS, applies its logging and monitoring settings, stores it. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                                const DDS_DomainParticipantFactoryQos *qos);
/* Copies the QoS into an initialized qos. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos(DDS_DomainParticipantFactory *self,
                                                                DDS_DomainParticipantFactoryQos *qos);

/* Participants created afterwards use the new thread factory; NULL or
 * DDS_THREAD_FACTORY_USE_DEFAULT restores the default. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_thread_factory(DDS_DomainParticipantFactory *self,
                                                                           const DDS_ThreadFactory *thread_factory);
DDS_C_API DDS_ThreadFactory DDS_DomainParticipantFactory_get_thread_factory(DDS_DomainParticipantFactory *self);
/* Releases what the library keeps for the calling application thread. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_unregister_thread(DDS_DomainParticipantFactory *self);

DDS_C_API DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self);

/* Replaces all the hooks at once (before entities are created). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_entity_listener(DDS_DomainParticipantFactory *self,
                                                                            const DDS_FactoryEntityListener *listener);
/* The factory's own record: changes through it take effect at once. */
DDS_C_API DDS_FactoryEntityListener *DDS_DomainParticipantFactory_get_entity_listener(
    DDS_DomainParticipantFactory *self);
DDS_C_API void DDS_DomainParticipantFactory_set_product_JMS(DDS_DomainParticipantFactory *self, DDS_Boolean value);

DDS_C_END_DECLS

/* The participant QoS builds on what is declared above. */
#include "dds_c/dds_c_domain_qos.h"

#endif
