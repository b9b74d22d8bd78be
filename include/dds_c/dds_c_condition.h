/* Conditions: what a wait-set waits on. Every condition begins with
 * DDS_Condition, so a pointer to a guard, counting, status or read condition
 * may be passed wherever a DDS_Condition* is expected. */
#ifndef dds_c_condition_h
#define dds_c_condition_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* The entity kinds, known here by name only; each kind's own code defines
 * its record. */
typedef struct DDS_DomainParticipantFactoryImpl DDS_DomainParticipantFactory;
typedef struct DDS_DomainParticipantImpl DDS_DomainParticipant;
typedef struct DDS_PublisherImpl DDS_Publisher;
typedef struct DDS_SubscriberImpl DDS_Subscriber;
typedef struct DDS_TopicImpl DDS_Topic;
typedef struct DDS_DataWriterImpl DDS_DataWriter;
typedef struct DDS_DataReaderImpl DDS_DataReader;

/* Core records that conditions refer to. */
struct PRESCondition;
struct REDAExclusiveArea;

typedef struct DDS_ConditionImpl DDS_Condition;

/* The callback that the asynchronous dispatchers run for a triggered
 * condition. */
typedef void (*DDS_ConditionHandler_OnConditionTriggeredFunction)(void *handler_data, DDS_Condition *condition);

typedef struct DDS_ConditionHandler {
    void *handler_data;
    DDS_ConditionHandler_OnConditionTriggeredFunction on_condition_triggered;
} DDS_ConditionHandler;

struct DDS_ConditionImpl {
    struct PRESCondition *_presentation_condition;
    void *_user_object;
    DDS_ConditionHandler _handler;
    DDS_DomainParticipantFactory *_factory;
};

typedef struct DDS_GuardConditionImpl {
    DDS_Condition _as_condition;
    struct REDAExclusiveArea *_ea;
} DDS_GuardCondition;

typedef struct DDS_CountingConditionImpl {
    DDS_Condition _as_condition;
    struct REDAExclusiveArea *_ea;
    DDS_DomainParticipantFactory *_factory;
    DDS_Long _count;
} DDS_CountingCondition;

/* Read, query and index conditions are made by data readers; their records
 * begin with DDS_Condition and the reader. */
typedef struct DDS_ReadConditionImpl DDS_ReadCondition;

typedef DDS_UnsignedLong DDS_SampleStateMask;
typedef DDS_UnsignedLong DDS_ViewStateMask;
typedef DDS_UnsignedLong DDS_InstanceStateMask;
typedef DDS_UnsignedLong DDS_StreamKindMask;

/* Condition base. */
DDS_C_API DDS_Boolean DDS_Condition_get_trigger_value(DDS_Condition *self);
/* NULL installs the default handler, which does nothing. */
DDS_C_API DDS_ReturnCode_t DDS_Condition_set_handler(DDS_Condition *self, const DDS_ConditionHandler *handler);
DDS_C_API DDS_ConditionHandler DDS_Condition_get_handler(DDS_Condition *self);
/* Calls the handler when the trigger value is TRUE. */
DDS_C_API void DDS_Condition_dispatch(DDS_Condition *self);
DDS_C_API void DDS_NoOpConditionHandler_onConditionTriggered(void *handler_data, DDS_Condition *condition);

/* Guard conditions: triggered by the application. */
DDS_C_API DDS_GuardCondition *DDS_GuardCondition_new(void);
DDS_C_API DDS_ReturnCode_t DDS_GuardCondition_set_trigger_value(DDS_GuardCondition *self, DDS_Boolean value);
/* Refused with DDS_RETCODE_PRECONDITION_NOT_MET while the condition is
 * attached to a wait-set. */
DDS_C_API DDS_ReturnCode_t DDS_GuardCondition_delete(DDS_GuardCondition *self);

/* Counting conditions: triggered while their count is above 0. */
DDS_C_API DDS_CountingCondition *DDS_CountingCondition_new(void);
/* A count that would pass 2147483647 is refused with
 * DDS_RETCODE_BAD_PARAMETER. */
DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_increment(DDS_CountingCondition *self, DDS_Long n);
/* The count stops at 0. */
DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_decrement(DDS_CountingCondition *self, DDS_Long n);
DDS_C_API DDS_Long DDS_CountingCondition_get_count(DDS_CountingCondition *self);
DDS_C_API DDS_ReturnCode_t DDS_CountingCondition_delete(DDS_CountingCondition *self);
DDS_C_API DDS_Boolean DDS_CountingCondition_finalize(DDS_CountingCondition *self);

/* Read-condition accessors; 0xffff stands for any state. */
DDS_C_API DDS_DataReader *DDS_ReadCondition_get_datareader(DDS_ReadCondition *self);
DDS_C_API DDS_SampleStateMask DDS_ReadCondition_get_sample_state_mask(DDS_ReadCondition *self);
DDS_C_API DDS_ViewStateMask DDS_ReadCondition_get_view_state_mask(DDS_ReadCondition *self);
DDS_C_API DDS_InstanceStateMask DDS_ReadCondition_get_instance_state_mask(DDS_ReadCondition *self);
DDS_C_API DDS_StreamKindMask DDS_ReadCondition_get_stream_kind_mask(DDS_ReadCondition *self);

DDS_C_END_DECLS

#endif
