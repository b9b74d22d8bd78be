// The record of a reader's read, query and index conditions: the DDS face
// of a core reader condition.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"
#include "src/infrastructure/entity/Condition.h"

struct DDS_ReadConditionImpl {
    // Condition base and reader first: the head every reader condition shares.
    DDS_ReadConditionHead _head;
    // The reader was a vendor-specific entity when the condition was made.
    DDS_Boolean _vendor_specific;
    PRESPsReaderCondition *_core;
};
