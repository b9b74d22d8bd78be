/* The entity head that every participant, topic, publisher, subscriber,
 * writer and reader begins with. The head is also the entity's status
 * condition. */
#ifndef dds_c_entity_h
#define dds_c_entity_h

#include "dds_c/dds_c_monitoring_handle.h"
#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_status.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_EntityImpl DDS_Entity;
typedef DDS_Entity DDS_DomainEntity;

/* The status condition: a condition followed by its entity. */
typedef struct DDS_StatusConditionImpl {
    DDS_Condition _as_condition;
    DDS_Entity *_entity;
} DDS_StatusCondition;

/* The operations each entity kind installs in its head. */
typedef DDS_ReturnCode_t (*DDS_Entity_EnableFunction)(DDS_Entity *self);
typedef DDS_StatusMask (*DDS_Entity_GetStatusChangesFunction)(DDS_Entity *self);
typedef DDS_Boolean (*DDS_Entity_IsEnabledFunction)(DDS_Entity *self);
typedef DDS_InstanceHandle_t (*DDS_Entity_GetInstanceHandleFunction)(DDS_Entity *self);

/* Names the entity in log lines while an operation runs on it: a kind word
 * (0: empty), a context template, a pointer to the parameters, and up to
 * five parameters. */
typedef struct DDS_EntityActivityContext {
    DDS_UnsignedLong kind;
    const char *context_template;
    void *parameters;
    void *parameter[5];
} DDS_EntityActivityContext;

struct DDS_EntityImpl {
    DDS_StatusCondition _as_status_condition;
    void *_user_data;
    struct REDAExclusiveArea *_ea;
    void *_reserved_data;
    void *_reserved_cxx_data;
    DDS_DomainParticipant *_participant; /* NULL in a participant */
    DDS_Entity_EnableFunction _enable;
    DDS_Entity_GetStatusChangesFunction _get_status_changes;
    DDS_Entity_IsEnabledFunction _is_enabled;
    DDS_Entity_GetInstanceHandleFunction _get_instance_handle;
    DDS_DomainParticipantFactory *_factory;
    DDS_EntityActivityContext _activity_context;
    PRESMonitoringResourceHandle _monitoring_handle;
};

/* Entity kinds. */
#define DDS_UNKNOWN_ENTITY_KIND 0
#define DDS_PARTICIPANT_ENTITY_KIND 1
#define DDS_PUBLISHER_ENTITY_KIND 2
#define DDS_SUBSCRIBER_ENTITY_KIND 3
#define DDS_TOPIC_ENTITY_KIND 4
#define DDS_DATAREADER_ENTITY_KIND 5
#define DDS_DATAWRITER_ENTITY_KIND 6

/* Messages of the status-condition update that locks its entity. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_LOCK_ENTITY_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNLOCK_ENTITY_FAILURE;

DDS_C_API DDS_ReturnCode_t DDS_Entity_enable(DDS_Entity *self);
DDS_C_API DDS_Boolean DDS_Entity_is_enabled(DDS_Entity *self);
DDS_C_API DDS_StatusMask DDS_Entity_get_status_changes(DDS_Entity *self);
DDS_C_API DDS_StatusCondition *DDS_Entity_get_statuscondition(DDS_Entity *self);
DDS_C_API DDS_InstanceHandle_t DDS_Entity_get_instance_handle(DDS_Entity *self);
DDS_C_API void DDS_Entity_get_guid(DDS_Entity *self, DDS_GUID_t *guid);
DDS_C_API int DDS_Entity_get_entity_kind(DDS_Entity *self);
DDS_C_API DDS_Boolean DDS_Entity_is_vendor_specific(DDS_Entity *self);
DDS_C_API DDS_Boolean DDS_Entity_is_user(DDS_Entity *self);
DDS_C_API DDS_Boolean DDS_Entity_is_user_created(DDS_Entity *self);
DDS_C_API DDS_Boolean DDS_Entity_canBeMonitored(DDS_Entity *self);

/* The fixed object id of an endpoint of one of the monitoring topics
 * (name and type name both match): role 2 for a writer, else a reader;
 * kind_hint 0x3c gives an isolated reader's id. 0 for any other topic. */
struct DDS_TopicDescriptionImpl;
DDS_C_API DDS_UnsignedLong DDS_Entity_generateExternalBuiltinObjectId(
    DDS_Long role, struct DDS_TopicDescriptionImpl *topic_description, DDS_UnsignedLong kind_hint);
DDS_C_API DDS_ReturnCode_t DDS_Entity_lock(DDS_Entity *self);
DDS_C_API DDS_ReturnCode_t DDS_Entity_unlock(DDS_Entity *self);
DDS_C_API struct REDAExclusiveArea *DDS_Entity_get_exclusive_area(DDS_Entity *self);
DDS_C_API PRESMonitoringResourceHandle DDS_Entity_get_monitoring_resource_handle(DDS_Entity *self);
/* The handle of the participant that owns the entity of handle in. */
DDS_C_API void DDS_Entity_instance_handle_to_participant_instance_handle(const DDS_InstanceHandle_t *in,
                                                                         DDS_InstanceHandle_t *out);

DDS_C_API DDS_Entity *DDS_StatusCondition_get_entity(DDS_StatusCondition *self);
DDS_C_API DDS_StatusMask DDS_StatusCondition_get_enabled_statuses(DDS_StatusCondition *self);
DDS_C_API DDS_ReturnCode_t DDS_StatusCondition_set_enabled_statuses(DDS_StatusCondition *self, DDS_StatusMask mask);

DDS_C_END_DECLS

#endif
