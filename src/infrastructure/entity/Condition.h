// Conditions: what the library's own code uses of them.
#pragma once

#include <cstdint>

#include "core/pres/condition/Condition.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_status.h"

// The writer's destination-unreachable, data-request and data-return
// callbacks are recorded under this status bit, which has no public name.
constexpr DDS_StatusMask DDS_WRITER_SERVICE_CALLBACKS_STATUS_BIT = 0x40000000u;

// The status masks of this interface and of the core (core/pres/condition/StatusKind.h)
// number the statuses differently; bits without a counterpart are dropped in
// both directions.
std::uint32_t DDS_StatusMask_get_presentation_maskI(DDS_StatusMask mask);
DDS_StatusMask DDS_StatusMask_from_presentation_maskI(std::uint32_t presentationMask);

// The condition's factory (the process-wide one is looked up and stored
// when the field is NULL; NULL, logged, when there is none) and the calling
// thread's worker.
DDS_DomainParticipantFactory *DDS_Condition_get_participant_factoryI(DDS_Condition *self);
REDAWorker *DDS_Condition_get_workerI(DDS_Condition *self);

void *DDS_Condition_get_user_objectI(DDS_Condition *self);
void DDS_Condition_set_user_objectI(DDS_Condition *self, void *userObject);

DDS_GuardCondition *DDS_GuardCondition_newI(DDS_DomainParticipantFactory *factory, void *userObject);
REDAExclusiveArea *DDS_GuardCondition_get_exclusive_areaI(DDS_GuardCondition *self);

DDS_CountingCondition *DDS_CountingCondition_newI(DDS_DomainParticipantFactory *factory);

// The head of every read, query and index condition: a reader's own
// record (struct DDS_ReadConditionImpl) begins with these fields.
struct DDS_ReadConditionHead {
    DDS_Condition _as_condition;
    DDS_DataReader *_reader;
};
