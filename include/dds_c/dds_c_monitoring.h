/* Monitoring: the per-participant monitoring library that hears of every
 * entity's life-cycle events, and the host of the process-wide monitoring
 * library that registers resources, collects their metric groups, receives
 * event metrics and forwarded log messages. */
#ifndef dds_c_monitoring_h
#define dds_c_monitoring_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/dds_c_qos_monitoring.h"
#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_infrastructure.h"

/* Offers two separate ways of watching a participant's entities. In the first, a create function
   returns a DDS_MonitoringClass table, whose instances receive event codes through notify, while
   DDS_MonitoringListener gives the entity operations one callback slot for each event. In the
   second, a host is enabled for the process from an OVX_MonitoringProperty_t and works through the
   function pointers of an OVX_MonitoringClass. Asserting a resource with the host yields a handle,
   which the delete, pause, resume and event metric calls take afterwards. Metric data flows the
   other way: the library pulls it through the forwarder given with the resource. */
DDS_C_BEGIN_DECLS

/* ---- Per-participant monitoring library ---------------------------------- */

/* Event codes: entity kind plus event. */
#define DDS_MONITORING_KIND_PARTICIPANT 0x000u
#define DDS_MONITORING_KIND_TOPIC 0x100u
#define DDS_MONITORING_KIND_PUBLISHER 0x200u
#define DDS_MONITORING_KIND_SUBSCRIBER 0x300u
#define DDS_MONITORING_KIND_DATAWRITER 0x400u
#define DDS_MONITORING_KIND_DATAREADER 0x500u
#define DDS_MONITORING_KIND_WRITER_LOCATOR_PAIR 0x600u
#define DDS_MONITORING_KIND_MATCHING_PAIR 0x700u
#define DDS_MONITORING_EVENT_CREATED 0x00u
#define DDS_MONITORING_EVENT_ENABLED 0x10u
#define DDS_MONITORING_EVENT_QOS_CHANGED 0x20u
#define DDS_MONITORING_EVENT_PAIR_REMOVED 0x30u
#define DDS_MONITORING_EVENT_DELETE_BEFORE 0x31u
#define DDS_MONITORING_EVENT_DELETE_CONTAINED_BEFORE 0x41u

/* Monitoring library status values: 2 means success, a passed status is
 * preset to 1. */
#define DDS_MONITORING_STATUS_FAILURE 1
#define DDS_MONITORING_STATUS_OK 2

struct DDS_MonitoringClass;
/* Takes the table itself, so whoever obtained it from the create function ends it through its own
   slot instead of freeing the memory directly. */
typedef void (*DDS_MonitoringClass_DeleteClassFunction)(struct DDS_MonitoringClass *self);
/* The outcome is written through status, apart from the returned instance pointer. Because status
   starts as 1, a library that never touches it is read as having failed. Both status values are
   non-zero, so compare with DDS_MONITORING_STATUS_OK; a plain truth test cannot tell them apart. */
typedef void *(*DDS_MonitoringClass_CreateInstanceFunction)(DDS_Long *status, struct DDS_MonitoringClass *self,
                                                            DDS_DomainParticipant *participant);
/* Needs only the instance, not the class table or the participant, so an instance must itself hold
   whatever its deletion needs. */
typedef DDS_Long (*DDS_MonitoringClass_DeleteInstanceFunction)(void *instance);
/* The code is a kind plus an event: a data writer being enabled is 0x400 + 0x10 = 0x410, and a
   publisher about to lose its contained entities is 0x200 + 0x41 = 0x241. Every event value is
   below 0x100, so code & 0xFF gives the event and the remaining bits give the kind. As entity is
   untyped, the kind has to be read before entity is cast. */
typedef void (*DDS_MonitoringClass_NotifyFunction)(void *instance, DDS_UnsignedLong code, void *entity, void *arg);

/* The class table a per-participant monitoring library's create function
 * returns. Slot 0 is the library's own. */
typedef struct DDS_MonitoringClass {
    /* Must keep its place even though the host has no use for it: the table is filled in by the
       library, and the offsets of the four slots below depend on it. */
    void *reserved;
    DDS_MonitoringClass_DeleteClassFunction delete_class;
    /* The pointer this returns is what delete_instance and notify take as their first argument;
       neither of them is given the class table. */
    DDS_MonitoringClass_CreateInstanceFunction create_instance;
    DDS_MonitoringClass_DeleteInstanceFunction delete_instance;
    DDS_MonitoringClass_NotifyFunction notify;
} DDS_MonitoringClass;

/* The create function, named by "ovx.monitor.create_function" or given as a
 * pointer in "ovx.monitor.create_function_ptr". */
typedef DDS_MonitoringClass *(*DDS_MonitoringClass_CreateFunction)(DDS_Long *status,
                                                                   DDS_DomainParticipantFactory *factory,
                                                                   DDS_ProductVersion_t version);

/* One signature serves all the slots of the listener, so entity arrives without a type. The slot a
   function is stored in is what tells it which kind of entity to cast to. */
typedef void (*DDS_MonitoringListener_Callback)(void *entity, void *listener_data);

/* The callbacks through which the entity operations report their events. */
typedef struct DDS_MonitoringListener {
    /* Create, enable and QoS slots are called after the operation and delete slots before it, so
       the entity exists during each call. A participant has no create or delete slot here, only
       enable, QoS change and the deletion of its contained entities. */
    DDS_MonitoringListener_Callback participant_enable_after;
    DDS_MonitoringListener_Callback participant_qos_change_after;
    DDS_MonitoringListener_Callback participant_delete_contained_entities_before;
    DDS_MonitoringListener_Callback topic_create_after;
    DDS_MonitoringListener_Callback topic_enable_after;
    DDS_MonitoringListener_Callback topic_qos_change_after;
    DDS_MonitoringListener_Callback topic_delete_before;
    DDS_MonitoringListener_Callback publisher_create_after;
    DDS_MonitoringListener_Callback publisher_enable_after;
    DDS_MonitoringListener_Callback publisher_qos_change_after;
    DDS_MonitoringListener_Callback publisher_delete_before;
    /* Separate from publisher_delete_before because contained entities can be deleted while the
       publisher itself lives on. Subscribers have the same pair; topics, writers and readers have
       only the plain delete slot. */
    DDS_MonitoringListener_Callback publisher_delete_contained_entities_before;
    DDS_MonitoringListener_Callback subscriber_create_after;
    DDS_MonitoringListener_Callback subscriber_enable_after;
    DDS_MonitoringListener_Callback subscriber_qos_change_after;
    DDS_MonitoringListener_Callback subscriber_delete_before;
    DDS_MonitoringListener_Callback subscriber_delete_contained_entities_before;
    DDS_MonitoringListener_Callback datawriter_create_after;
    DDS_MonitoringListener_Callback datawriter_enable_after;
    DDS_MonitoringListener_Callback datawriter_qos_change_after;
    DDS_MonitoringListener_Callback datawriter_delete_before;
    DDS_MonitoringListener_Callback datareader_create_after;
    DDS_MonitoringListener_Callback datareader_enable_after;
    DDS_MonitoringListener_Callback datareader_qos_change_after;
    DDS_MonitoringListener_Callback datareader_delete_before;
    /* One pointer shared by all the callbacks above and handed to each as its second argument, so
       the functions cannot have separate data unless it is reached through this one. */
    void *listener_data;
} DDS_MonitoringListener;

/* ---- Monitoring host ------------------------------------------------------- */

#define OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT 99258059u
/* There is one kind for each of the seven forwarders declared further down, and kind and forwarder
   have to agree when a resource is asserted. The values are neither consecutive nor small, so they
   suit comparison or a switch, not indexing a table. */
#define OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE 46964057u
#define OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC 208182173u
#define OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER 116239698u
#define OVX_MONITORING_RESOURCE_CLASS_KIND_SUBSCRIBER 94988179u
#define OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER 142415660u
#define OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER 179666769u

extern DDS_C_API const char *const OVX_MONITORING_PERIODIC_TOPIC_NAME;
extern DDS_C_API const char *const OVX_MONITORING_EVENT_TOPIC_NAME;
extern DDS_C_API const char *const OVX_MONITORING_LOGGING_TOPIC_NAME;

/* An alias of the core's struct, passed by value to the functions below. A copy kept elsewhere
   therefore does not change when the original is reset to NIL. C has no == for structs, so handles
   are compared member by member. */
typedef PRESMonitoringResourceHandle OVX_MonitoringResourceHandle;
extern DDS_C_API const PRESMonitoringResourceHandle PRESMonitoringResourceHandle_NIL;

/* Used for the related_handles argument when a resource is asserted: links to other resources
   besides its single parent. */
DDS_SEQUENCE_DECLARE(OVX_MonitoringResourceHandleSeq, OVX_MonitoringResourceHandle, DDS_C_API)

/* The four functions through which the monitoring library asks a resource
 * for its metric groups. */
typedef DDS_Boolean (*OVX_MonitoringGetDataForMetricGroupCollectionFunction)(void **data, void *user_resource);
/* data is the snapshot from the collection's first call, so the groups read in one collection
   describe the same moment. FALSE means that there is no value for this index, as happens for a
   transport group on its first reading. */
typedef DDS_Boolean (*OVX_MonitoringGetMetricGroupFunction)(void **value, void *user_resource, void *data,
                                                            DDS_UnsignedLong metric_group_index);
/* Gets neither the resource nor the snapshot. Since value is untyped, metric_group_index must be
   the one it was fetched with, or it would be released as the wrong type. */
typedef void (*OVX_MonitoringReturnMetricGroupFunction)(void *value, DDS_UnsignedLong metric_group_index);
/* Comes last in a collection: groups may still refer to the snapshot, so they are given back
   before it. */
typedef void (*OVX_MonitoringReturnDataForMetricGroupCollectionFunction)(void *data);

/* The function set is chosen per resource kind, and user_resource, passed on each getter call,
   selects the entity. One constant forwarder can thus serve every resource of its kind. */
typedef struct OVX_MonitoringResourceForwarder {
    OVX_MonitoringGetDataForMetricGroupCollectionFunction get_data_for_metric_group_collection_function;
    OVX_MonitoringGetMetricGroupFunction get_metric_group_function;
    OVX_MonitoringReturnMetricGroupFunction return_metric_group_function;
    OVX_MonitoringReturnDataForMetricGroupCollectionFunction return_data_for_metric_group_collection_function;
} OVX_MonitoringResourceForwarder;

/* ---- Monitoring host properties ---------------------------------------------- */

struct DDS_DomainParticipantQos;
/* These QoS structs are only pointed to by the properties below, so incomplete declarations are
   enough and their full definitions need not be included here. Code that reads through the
   pointers must include those definitions itself. */
struct DDS_PublisherQos;
struct DDS_DataWriterQos;

/* Four independent levels, one for each source of messages, so one source can be forwarded in
   detail while another stays quiet. */
typedef struct OVX_MonitoringLoggingVerbositySetting_t {
    DDS_UnsignedLong middleware;
    DDS_UnsignedLong security_event;
    DDS_UnsignedLong service;
    DDS_UnsignedLong user;
} OVX_MonitoringLoggingVerbositySetting_t;

/* Settings for forwarding log messages: which levels pass, the thread and writer that carry them,
   and how much is buffered. */
typedef struct OVX_MonitoringLoggingProperty_t {
    OVX_MonitoringLoggingVerbositySetting_t forwarding_level;
    DDS_ThreadSettings_t thread_setting;
    /* Held by pointer, so plain struct assignment would leave two properties sharing one QoS, and
       finalizing both would release it twice. Use the copy function instead. */
    struct DDS_DataWriterQos *writer_qos;
    DDS_Duration_t publication_period;
    DDS_UnsignedLong concurrency_level;
    DDS_Long initial_memory_size;
    DDS_UnsignedLong gc_threshold;
    /* Signed, unlike the counts around it. Comparing it directly with an unsigned count converts a
       negative value to a very large one, so test the sign first. */
    DDS_Long max_logs_per_update;
    DDS_UnsignedLong max_historical_logs;
} OVX_MonitoringLoggingProperty_t;

/* Resources are polled for this path, so it has a polling period where the logging and event parts
   have a publication period. */
typedef struct OVX_MonitoringPeriodicProperty_t {
    DDS_Duration_t polling_period;
    DDS_ThreadSettings_t thread_setting;
    struct DDS_DataWriterQos *writer_qos;
} OVX_MonitoringPeriodicProperty_t;

/* Event metrics are pushed as they happen and then published each period, which is why this part,
   like logging, has buffer sizes and a concurrency level that the periodic part does without. */
typedef struct OVX_MonitoringEventProperty_t {
    DDS_Duration_t publication_period;
    DDS_ThreadSettings_t thread_setting;
    struct DDS_DataWriterQos *writer_qos;
    DDS_UnsignedLong concurrency_level;
    DDS_Long initial_memory_size;
    DDS_UnsignedLong gc_threshold;
    DDS_UnsignedLong aux_value_a;
    DDS_UnsignedLong aux_value_b;
} OVX_MonitoringEventProperty_t;

/* The one part without a writer QoS; like the other three it has its own thread settings, so the
   threads can be tuned separately. */
typedef struct OVX_MonitoringCommandDispatcherProperty_t {
    DDS_Duration_t duration_a;
    DDS_Duration_t duration_b;
    DDS_Duration_t duration_c;
    DDS_ThreadSettings_t thread_setting;
} OVX_MonitoringCommandDispatcherProperty_t;

/* The whole configuration handed to OVX_Monitoring_enable_with_property. It mixes plain values
   with pointers and sequences that refer to other memory, both here and inside the nested parts,
   so it has to go through the initialize, copy and finalize functions rather than memcpy. */
typedef struct OVX_MonitoringProperty_t {
    DDS_Long domain_id;
    char *application_name;
    struct DDS_DomainParticipantQos *participant_qos;
    struct DDS_PublisherQos *publisher_qos;
    OVX_MonitoringLoggingProperty_t logging;
    OVX_MonitoringPeriodicProperty_t periodic;
    OVX_MonitoringEventProperty_t event;
    OVX_MonitoringCommandDispatcherProperty_t command_dispatcher;
    /* This and the peer list are sequences with their own buffers. Assigning the struct would copy
       the buffer pointers and not the elements. */
    DDS_MonitoringMetricSelectionSeq metric_selection_list;
    DDS_StringSeq collector_initial_peers;
} OVX_MonitoringProperty_t;

/* Constant and shared by the whole process. Start from it with the copy function, never by
   changing it or finalizing it. */
extern DDS_C_API const OVX_MonitoringProperty_t OVX_MonitoringProperty_t_DEFAULT;

/* Comes before any copy into self or finalize of it, because those read the pointers and sequences
   already there. Uninitialized stack memory would have them follow garbage. */
DDS_C_API void OVX_MonitoringProperty_t_initialize(OVX_MonitoringProperty_t *self);
DDS_C_API OVX_MonitoringProperty_t *OVX_MonitoringProperty_t_copy(OVX_MonitoringProperty_t *self,
                                                                  const OVX_MonitoringProperty_t *from);
/* shallow decides how the members held by pointer are treated. Remember the value used, because
   OVX_MonitoringProperty_t_finalize_ex takes the same flag. */
DDS_C_API OVX_MonitoringProperty_t *OVX_MonitoringProperty_t_copy_ex(OVX_MonitoringProperty_t *self,
                                                                     const OVX_MonitoringProperty_t *from,
                                                                     DDS_Boolean shallow);
DDS_C_API DDS_Boolean OVX_MonitoringProperty_t_equals(const OVX_MonitoringProperty_t *left,
                                                      const OVX_MonitoringProperty_t *right);
DDS_C_API void OVX_MonitoringProperty_t_finalize(OVX_MonitoringProperty_t *self);
/* Pass the shallow value the property was copied with. A mismatch would either release members
   that the source still uses or leave duplicated ones allocated. */
DDS_C_API void OVX_MonitoringProperty_t_finalize_ex(OVX_MonitoringProperty_t *self, DDS_Boolean shallow);

/* Declares the four life-cycle functions of one part by pasting its type name: for
   OVX_MonitoringEventProperty_t these start with OVX_MonitoringEventProperty_t_initialize. The
   parts get no _ex forms, so shallow can be chosen only for the whole property. The macro ends in
   its own semicolon, so the uses below have none. */
#define OVX_MONITORING_PROPERTY_PART_OPERATIONS(T_)                     \
    DDS_C_API void T_##_initialize(T_ *self);                           \
    DDS_C_API T_ *T_##_copy(T_ *self, const T_ *from);                  \
    DDS_C_API DDS_Boolean T_##_equals(const T_ *left, const T_ *right); \
    DDS_C_API void T_##_finalize(T_ *self);

/* The five uses declare twenty functions. A new part needs a line here as well as its struct, and
   has to be handled in the copy, equals and finalize of the whole property. */
OVX_MONITORING_PROPERTY_PART_OPERATIONS(OVX_MonitoringLoggingProperty_t)
OVX_MONITORING_PROPERTY_PART_OPERATIONS(OVX_MonitoringEventProperty_t)
OVX_MONITORING_PROPERTY_PART_OPERATIONS(OVX_MonitoringPeriodicProperty_t)
OVX_MONITORING_PROPERTY_PART_OPERATIONS(OVX_MonitoringCommandDispatcherProperty_t)
OVX_MONITORING_PROPERTY_PART_OPERATIONS(OVX_MonitoringLoggingVerbositySetting_t)

DDS_C_API void OVX_MonitoringLoggingVerbositySetting_t_get_from_logger(OVX_MonitoringLoggingVerbositySetting_t *self,
                                                                       const KLUV_Config_Logger *logger);
/* Turns the user's QoS policy into the property that the enable call takes. Check the result
   before using self, since the conversion can fail. */
DDS_C_API DDS_Boolean OVX_MonitoringProperty_fromMonitoringQosPolicy(OVX_MonitoringProperty_t *self,
                                                                     const DDS_MonitoringQosPolicy *policy,
                                                                     void *provider);

/* ---- The monitoring class the loadable monitoring library creates ------------- */

struct OVX_MonitoringClass;
/* Unlike the per-participant create function this one has no status argument, so the returned
   pointer is the only sign of the outcome. Despite the similar names, OVX_MonitoringClass and
   DDS_MonitoringClass are unrelated structs and must not be cast to each other. */
typedef struct OVX_MonitoringClass *(*OVX_MonitoringClassCreateFunction)(DDS_DomainParticipantFactory *factory,
                                                                         const OVX_MonitoringProperty_t *property);

/* The slots deal in bare resource pointers, whereas the host's functions take handles. The epoch
   is not passed down, so a stale handle has to be caught in the host before a slot is called. Slot
   order is part of the contract with the loadable library. */
typedef struct OVX_MonitoringClass {
    DDS_DomainParticipantFactory *factory;
    void *defaultParentResource;
    /* Teardown has two steps: this one can report failure, while finalize returns nothing and so
       cannot refuse. */
    DDS_Boolean (*preFinalize)(struct OVX_MonitoringClass *self);
    void (*finalize)(struct OVX_MonitoringClass *self);
    /* The only slot without self, so its answer concerns the library as a whole and not one class
       instance. */
    DDS_Boolean (*isSharedLibrary)(void);
    /* Returns the resource and writes its concurrency index through the pointer. Together they
       fill two of the three handle members; the epoch comes from the host's own count. */
    void *(*assertResource)(struct OVX_MonitoringClass *self, DDS_UnsignedLong *concurrency_index,
                            const DDS_GUID_t *user_resource_guid, DDS_UnsignedLong resource_class_kind,
                            const char *resource_name, void *user_resource, void *parent_resource,
                            const OVX_MonitoringResourceHandleSeq *related_handles,
                            const OVX_MonitoringResourceForwarder *forwarder);
    void (*deleteResource)(struct OVX_MonitoringClass *self, void *resource);
    /* The kinds come before the resource here, while OVX_Monitoring_delete_resource_children takes
       the handle first. Keep this in mind when forwarding the arguments. */
    void (*deleteResourceChildren)(struct OVX_MonitoringClass *self, const DDS_UnsignedLongSeq *kinds_to_keep,
                                   void *resource);
    DDS_Boolean (*pushEventMetric)(struct OVX_MonitoringClass *self, const void *value, void *resource,
                                   DDS_UnsignedLong metric_group_index);
    DDS_Boolean (*notifyLoggingCollectionChange)(struct OVX_MonitoringClass *self);
    /* Holds its position so that the slots after it stay at the offsets the loadable library was
       built with. */
    void *reserved;
    DDS_Boolean (*dispatchCommand)(struct OVX_MonitoringClass *self, const void *request, const void *info);
    /* Pausing exists for a resource and for its children, but resuming only for a resource: there
       is no slot that resumes children. */
    DDS_Boolean (*pauseResourceMetrics)(struct OVX_MonitoringClass *self, void *resource);
    DDS_Boolean (*pauseResourceChildrenMetrics)(struct OVX_MonitoringClass *self, void *resource);
    DDS_Boolean (*resumeResourceMetrics)(struct OVX_MonitoringClass *self, void *resource);
    /* Has the parameters of OVX_Monitoring_post_log_message plus a concurrency index, which the
       host must supply because its callers do not. */
    DDS_Boolean (*postLogMessage)(struct OVX_MonitoringClass *self, const char *message, DDS_UnsignedLong level,
                                  DDS_Long message_template, const DDS_Duration_t *timestamp,
                                  DDS_UnsignedLong message_kind, DDS_UnsignedLongLong word_a,
                                  DDS_UnsignedLongLong word_b, DDS_UnsignedLong concurrency_index);
} OVX_MonitoringClass;

/* The host's process record; the loadable library's entry function writes
 * its class create function into the first field. */
DDS_C_API OVX_MonitoringClassCreateFunction *OVX_MonitoringGlobals_get_instance(void);

/* Gives TRUE once the class is installed; used by the enable sequence. */
typedef DDS_Boolean (*OVX_MonitoringEnableCallback)(OVX_MonitoringClass *monitoring_class, void *push_function);

/* Takes no property, so the caller has no say in the configuration; use the next function to pass
   one and to take part in the enable sequence. */
DDS_C_API DDS_Boolean OVX_Monitoring_enable(DDS_DomainParticipantFactory *factory);
DDS_C_API DDS_Boolean OVX_Monitoring_enable_with_property(DDS_DomainParticipantFactory *factory,
                                                          const OVX_MonitoringProperty_t *property,
                                                          OVX_MonitoringEnableCallback callback);
/* Takes no factory, since the monitoring state belongs to the process. Handles from before do not
   become valid again: one registered under enable count 1 still carries epoch 1 when the next
   enable makes the count 2, and is therefore stale. */
DDS_C_API void OVX_Monitoring_disable(void);
DDS_C_API DDS_Boolean OVX_Monitoring_is_enabled(void);

/* ---- Resources ------------------------------------------------------------ */

DDS_C_API DDS_Boolean OVX_Monitoring_assert_resource(OVX_MonitoringResourceHandle *handle,
                                                     const DDS_GUID_t *user_resource_guid,
                                                     DDS_UnsignedLong resource_class_kind, const char *resource_name,
                                                     void *user_resource, OVX_MonitoringResourceHandle parent_handle,
                                                     const OVX_MonitoringResourceHandleSeq *related_handles,
                                                     const OVX_MonitoringResourceForwarder *forwarder,
                                                     DDS_Boolean already_locked);
/* already_locked tells the function whether the caller holds the host's lock. TRUE without holding
   it leaves the work unprotected; FALSE while holding it asks for the same lock a second time. */
DDS_C_API void OVX_Monitoring_delete_resource(OVX_MonitoringResourceHandle handle, DDS_Boolean already_locked);
/* Children whose class kind is listed in kinds_to_keep survive. The list holds
   OVX_MONITORING_RESOURCE_CLASS_KIND values, not event kinds such as DDS_MONITORING_KIND_TOPIC. */
DDS_C_API void OVX_Monitoring_delete_resource_children(OVX_MonitoringResourceHandle handle,
                                                       const DDS_UnsignedLongSeq *kinds_to_keep,
                                                       DDS_Boolean already_locked);
DDS_C_API DDS_Boolean OVX_Monitoring_pause_resource_metrics(OVX_MonitoringResourceHandle handle,
                                                            DDS_Boolean already_locked);
/* Neither this function nor the resume below has an already_locked argument, so a caller that
   holds the lock has no way to say so. */
DDS_C_API DDS_Boolean OVX_Monitoring_pause_resource_children_metrics(OVX_MonitoringResourceHandle handle);
DDS_C_API DDS_Boolean OVX_Monitoring_resume_resource_metrics(OVX_MonitoringResourceHandle handle);
DDS_C_API DDS_Boolean OVX_Monitoring_collectParticipantEntities(DDS_DomainParticipant *participant,
                                                                DDS_Boolean already_locked);
/* The parent's handle is passed in, so the parent has to be registered before its contained
   entities are collected. The participant form takes no parent because it starts the tree. */
DDS_C_API DDS_Boolean OVX_Monitoring_collectPublisherEntities(OVX_MonitoringResourceHandle parent,
                                                              DDS_Publisher *publisher, DDS_Boolean already_locked);
DDS_C_API DDS_Boolean OVX_Monitoring_collectSubscriberEntities(OVX_MonitoringResourceHandle parent,
                                                               DDS_Subscriber *subscriber, DDS_Boolean already_locked);

/* ---- Event metrics and log forwarding --------------------------------------- */

DDS_C_API DDS_Boolean OVX_Monitoring_push_event_metric(const void *application_metric_group,
                                                       OVX_MonitoringResourceHandle handle,
                                                       DDS_UnsignedLong metric_group_index);
/* Returns nothing, so a caller that is logging cannot learn whether the message was forwarded and
   need not handle a failure. */
DDS_C_API void OVX_Monitoring_post_log_message(const char *message, DDS_UnsignedLong level, DDS_Long message_template,
                                               const DDS_Duration_t *timestamp, DDS_UnsignedLong message_kind,
                                               DDS_UnsignedLongLong word_a, DDS_UnsignedLongLong word_b);
DDS_C_API void OVX_Monitoring_notify_logging_collection_change(void);

/* The forwarder functions of each resource kind (a type has only the
 * group getter and its release) and the forwarders made of them. A
 * collection gets a snapshot of the entity, then its groups by index, and
 * gives each group and then the snapshot back. */
#define OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(NAME_)                                                            \
    DDS_C_API DDS_Boolean OVX_Monitoring_get##NAME_##DataForMetricGroupCollection(void **data, void *user_resource); \
    DDS_C_API DDS_Boolean OVX_Monitoring_get##NAME_##MetricGroup(void **value, void *user_resource, void *data,      \
                                                                 DDS_UnsignedLong metric_group_index);               \
    DDS_C_API void OVX_Monitoring_return##NAME_##MetricGroup(void *value, DDS_UnsignedLong metric_group_index);      \
    DDS_C_API void OVX_Monitoring_return##NAME_##DataForMetricGroupCollection(void *data);
/* Each use declares four functions; Topic, for example, gives OVX_Monitoring_getTopicMetricGroup
   and OVX_Monitoring_returnTopicMetricGroup along with the two snapshot functions. NAME_ has to
   match the spelling in the definitions, or linking fails. */
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(DomainParticipant)
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(Topic)
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(Publisher)
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(Subscriber)
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(DataWriter)
OVX_MONITORING_DECLARE_FORWARDER_FUNCTIONS(DataReader)
DDS_C_API DDS_Boolean OVX_Monitoring_getTypeMetricGroup(void **value, void *user_resource, void *data,
                                                        DDS_UnsignedLong metric_group_index);
/* A type has no snapshot functions, so its getter has to work from user_resource, and this release
   is the only one its collection needs. */
DDS_C_API void OVX_Monitoring_returnTypeMetricGroup(void *value, DDS_UnsignedLong metric_group_index);

/* Fills self with the core's locator list, growing it as needed. */
struct PRESLocatorQosPolicy;
/* Reports failure, for instance when the sequence cannot grow, so check the result before using
   the locators in self. */
DDS_C_API DDS_Boolean OVX_Monitoring_LocatorSeq_fromPresentationQosPolicy(DDS_LocatorSeq *self,
                                                                          const struct PRESLocatorQosPolicy *list);

/* The forwarders of each resource kind. */
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_PARTICIPANT_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_TYPE_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_TOPIC_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_PUBLISHER_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_SUBSCRIBER_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_WRITER_FORWARDER;
extern DDS_C_API const OVX_MonitoringResourceForwarder OVX_MONITORING_DATA_READER_FORWARDER;

/* The value of a participant's transport utilization groups: the change
 * of one UDP counter over the period since the group was last read, and
 * that change per second (three times, one for each of the library's
 * rate fields). */
typedef struct OVX_MonitoringTransportStatistics {
    /* With a counter going from 1000 to 6000 over 2000 ms, change is 5000 and each rate is 5000 *
       1000 / 2000 = 2500 per second. The period is the divisor, which is why a period of zero
       gives no result. */
    DDS_UnsignedLong period_ms;
    DDS_UnsignedLongLong change;
    DDS_Float rate[3];
} OVX_MonitoringTransportStatistics;

/* A previous reading of one counter: its time and value. */
typedef struct OVX_MonitoringTransportReading {
    /* The time is split in two parts, so a later reading can have the smaller frac. The difference
       then has to borrow one from the seconds, or the period comes out wrong. */
    DDS_LongLong sec;
    DDS_UnsignedLong frac;
    /* The running total, not a difference. Each new reading is subtracted from this one and then
       replaces it, so reading a group also restarts its period. */
    DDS_UnsignedLongLong counter;
} OVX_MonitoringTransportReading;

/* Fills out for metric group index (57, 60, 63, 66: UDPv4; 69, 72, 75, 78:
 * UDPv6) of participant. FALSE for the first reading (which is only kept),
 * a period of zero, a participant without that transport or another
 * index. */
DDS_C_API DDS_Boolean OVX_Monitoring_getTransportUtilizationStatistics(OVX_MonitoringTransportStatistics *out,
                                                                       DDS_DomainParticipant *participant,
                                                                       DDS_UnsignedLong metric_group_index);

/* Registers an enabled entity as a monitoring resource; TRUE when done or
 * when there is nothing to do. */
DDS_C_API DDS_Boolean DDS_Entity_assertMonitoringDdsResource(DDS_Entity *self, DDS_UnsignedLong resource_class,
                                                             const char *resource_name,
                                                             OVX_MonitoringResourceHandle parent_handle,
                                                             const OVX_MonitoringResourceHandleSeq *related_handles,
                                                             const OVX_MonitoringResourceForwarder *forwarder);

DDS_C_END_DECLS

#endif
