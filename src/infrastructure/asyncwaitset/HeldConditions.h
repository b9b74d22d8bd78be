// The conditions that asynchronous wait-sets hold in their dispatch lists,
// process-wide. A wait-set's dispatch threads use the condition without any
// lock of its owner, so the owner (a data reader for its read conditions)
// refuses to delete a condition while a wait-set holds it.
#pragma once

#include "dds_c/dds_c_condition.h"

// Counts one more hold (one per wait-set); false when there is no memory.
bool DDS_AsyncWaitSet_holdConditionI(const DDS_Condition *condition);
void DDS_AsyncWaitSet_releaseConditionI(const DDS_Condition *condition);
bool DDS_AsyncWaitSet_holdsConditionI(const DDS_Condition *condition);
