// The read condition over every sample of a data reader (any sample, view
// and instance state) that the sample processor dispatches. Its trigger
// follows the reader's cache; the processor may raise it to keep being
// dispatched while it still hands out samples it has taken, and lowers it
// when a take finds nothing.
#pragma once

#include "core/reda/ExclusiveArea.h"
#include "dds_c/dds_c_subscription.h"

// A read condition of the reader whose handler area (guarding
// DDS_Condition_set_handler) is area when the reader gives it none; NULL
// (logged) on failure. Deleted with DDS_DataReader_delete_readcondition.
DDS_ReadCondition *DDS_DataReader_create_sample_conditionI(DDS_DataReader *reader, REDAExclusiveArea *area);
void DDS_DataReader_raise_sample_conditionI(DDS_ReadCondition *condition);
// Lowers the trigger unless the cache holds a sample again: a sample that
// arrives meanwhile is never left without a trigger.
void DDS_DataReader_lower_sample_conditionI(DDS_ReadCondition *condition);
