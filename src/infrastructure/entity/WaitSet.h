// Wait-sets: the operations that the asynchronous wait-set builds on.
#pragma once

#include "core/reda/Worker.h"
#include "dds_c/dds_c_waitset.h"

DDS_WaitSet *DDS_WaitSet_newI(DDS_DomainParticipantFactory *factory, DDS_Long maxEventCount,
                              const DDS_Duration_t *maxEventDelay);
DDS_Boolean DDS_WaitSet_initializeI(DDS_WaitSet *self, DDS_DomainParticipantFactory *factory, DDS_Long maxEventCount,
                                    const DDS_Duration_t *maxEventDelay);
// takeGlobalLock is FALSE for a caller that holds the process-wide lock.
DDS_ReturnCode_t DDS_WaitSet_finalizeI(DDS_WaitSet *self, DDS_Boolean takeGlobalLock);
// Frees the wait-set once its core part is gone; a wait-set whose core part
// refused deletion stays whole and usable.
DDS_ReturnCode_t DDS_WaitSet_deleteI(DDS_WaitSet *self, DDS_Boolean takeGlobalLock);

DDS_ReturnCode_t DDS_WaitSet_attach_conditionI(DDS_WaitSet *self, DDS_Condition *cond, int flag);

// The checks and the blocking of DDS_WaitSet_wait; on DDS_RETCODE_OK the
// caller iterates the active conditions and then ends the wait.
DDS_ReturnCode_t DDS_WaitSet_waitI(DDS_WaitSet *self, DDS_ConditionSeq *activeConditions,
                                   const DDS_Duration_t *timeout);
void DDS_WaitSet_end_waitI(DDS_WaitSet *self);

// Collects the attached (or only the active) conditions into seq: an owned
// sequence grows; a loaned one that is too small keeps the first
// conditions and gives DDS_RETCODE_OUT_OF_RESOURCES.
DDS_ReturnCode_t DDS_WaitSet_get_conditionsI(DDS_WaitSet *self, DDS_ConditionSeq *seq, DDS_Boolean activeOnly,
                                             REDAWorker *worker);

DDS_Long DDS_WaitSet_start_conditions_iteratorI(DDS_WaitSet *self, DDS_Boolean activeOnly);
DDS_Condition *DDS_WaitSet_get_next_conditionI(DDS_WaitSet *self, DDS_Boolean activeOnly);
void DDS_WaitSet_end_conditions_iteratorI(DDS_WaitSet *self);

void *DDS_WaitSet_get_user_objectI(DDS_WaitSet *self);
void DDS_WaitSet_set_user_objectI(DDS_WaitSet *self, void *userObject);
