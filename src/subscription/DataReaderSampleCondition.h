// A read condition over every sample of a data reader (any sample, view
// and instance state), made for the sample processor. Its record begins
// like every read condition's, so the read-condition accessors take it.
// Its trigger follows the reader's cache; the processor may raise it to
// keep being dispatched while it still hands out samples it has taken, and
// lowers it when a take finds nothing.
#pragma once

#include "dds_c/dds_c_subscription.h"

// NULL (logged) when the reader is not live or the condition cannot be made.
DDS_ReadCondition *DDS_DataReader_create_sample_conditionI(DDS_DataReader *reader);
// Detaches the condition from every wait-set and frees it; BAD_PARAMETER
// (nothing changed) when it is not a sample condition of this reader.
DDS_ReturnCode_t DDS_DataReader_delete_sample_conditionI(DDS_DataReader *reader, DDS_ReadCondition *condition);
void DDS_DataReader_raise_sample_conditionI(DDS_ReadCondition *condition);
// Lowers the trigger unless the cache holds a sample again: a sample that
// arrives meanwhile is never left without a trigger.
void DDS_DataReader_lower_sample_conditionI(DDS_ReadCondition *condition);
