// The record of a reader's read and query conditions: the DDS face of a
// core reader condition.
#pragma once

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_sequence.h"
#include "src/infrastructure/entity/Condition.h"

struct DDS_ContentFilterInternal;

// What a query condition's core filter sees: the class and what it compiled.
struct DDS_QueryConditionFilterI {
    DDS_ContentFilterInternal *filter;
    void *compiled;
};

struct DDS_ReadConditionImpl {
    // Condition base and reader first: the head every reader condition shares.
    DDS_ReadConditionHead _head;
    // The reader was a vendor-specific entity when the condition was made.
    DDS_Boolean _vendor_specific;
    PRESPsReaderCondition *_core;
    // Query conditions only (NULL expression for a read condition): the
    // expression, its parameters and the compiled filter.
    char *_query_expression;
    DDS_StringSeq _query_parameters;
    DDS_QueryConditionFilterI *_query;
};

// Deletes every condition of the reader; false when one is refused.
bool DDS_DataReader_delete_conditionsI(DDS_DataReader *self, REDAWorker *worker);
// Whether a wait-set (plain or asynchronous) holds one of the reader's
// conditions; true also when they cannot be listed.
bool DDS_DataReader_has_condition_in_waitsetI(DDS_DataReader *self);
