/* Wait-sets: block a thread until an attached condition triggers or a
 * timeout passes. */
#ifndef dds_c_waitset_h
#define dds_c_waitset_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

DDS_C_BEGIN_DECLS

/* Conditions by pointer; the sequence never owns the conditions. */
DDS_SEQUENCE_DECLARE(DDS_ConditionSeq, DDS_Condition *, DDS_C_API)
DDS_SEQUENCE_DECLARE_EQUALS(DDS_ConditionSeq, DDS_C_API)

struct PRESWaitSet;

typedef struct DDS_WaitSetImpl {
    struct PRESWaitSet *_presentation_wait_set;
    struct REDAExclusiveArea *_ea;
    void *_user_object;
    DDS_DomainParticipantFactory *_factory; /* NULL: never initialized */
} DDS_WaitSet;

/* Wake-up settings: a waiting thread is woken once max_event_count trigger
 * events have come, or max_event_delay after the first one. */
typedef struct DDS_WaitSetProperty {
    DDS_Long max_event_count;
    DDS_Duration_t max_event_delay;
} DDS_WaitSetProperty;

#define DDS_WaitSetProperty_INITIALIZER                                          \
    {                                                                            \
        1, { DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE } \
    }

DDS_C_API DDS_WaitSet *DDS_WaitSet_new(void);
DDS_C_API DDS_WaitSet *DDS_WaitSet_new_ex(const DDS_WaitSetProperty *property);
/* Refused (the wait-set stays usable) while a thread waits in it. */
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_delete(DDS_WaitSet *self);

/* For a wait-set embedded in the application's own storage. */
DDS_C_API DDS_Long DDS_WaitSet_sizeof(void);
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_initialize(DDS_WaitSet *self);

DDS_C_API DDS_ReturnCode_t DDS_WaitSet_attach_condition(DDS_WaitSet *self, DDS_Condition *cond);
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_detach_condition(DDS_WaitSet *self, DDS_Condition *cond);
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_mask_condition(DDS_WaitSet *self, DDS_Condition *cond, DDS_Boolean enabled);

/* Waits until a condition is active or the timeout passes. On success
 * active_conditions holds the active conditions; otherwise it is empty. */
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_wait(DDS_WaitSet *self, DDS_ConditionSeq *active_conditions,
                                            const DDS_Duration_t *timeout);
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_get_conditions(DDS_WaitSet *self, DDS_ConditionSeq *attached_conditions);

DDS_C_API DDS_ReturnCode_t DDS_WaitSet_set_property(DDS_WaitSet *self, const DDS_WaitSetProperty *property);
DDS_C_API DDS_ReturnCode_t DDS_WaitSet_get_property(DDS_WaitSet *self, DDS_WaitSetProperty *property);

DDS_C_API DDS_Boolean DDS_WaitSetProperty_is_equal(const DDS_WaitSetProperty *left, const DDS_WaitSetProperty *right);
/* Writes the "wait_set" element: only what differs from base, everything
 * when base is NULL, nothing when they are equal. */
DDS_C_API void DDS_WaitSetProperty_save(const DDS_WaitSetProperty *self, const DDS_WaitSetProperty *base,
                                        OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
