// DDS_DynamicDataSeq: the sequence template over DDS_DynamicData handles,
// each slot holding an object of its own.
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/dynamicdata/TypePlugin.h"

namespace {

// Gives the slot a null type and the default property. A false return is logged here first.
bool initializeElement(DDS_DynamicData *e, const DDS_TypeAllocationParams_t *) {
    if (!DDS_DynamicData_initialize(e, nullptr, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT)) {
        DDS_DynamicDataLog_exception("DDS_DynamicDataSeq_initialize", OVX_LOG_ANY_FAILURE_s, "initialize");
        return false;
    }
    return true;
}

// Ends what initializeElement began, one call for each initialized slot.
void finalizeElement(DDS_DynamicData *e, const DDS_TypeDeallocationParams_t *) { DDS_DynamicData_finalize(e); }

// The method name goes along so that a failed copy is logged as the sequence's.
bool copyElement(DDS_DynamicData *dst, const DDS_DynamicData *src) {
    return DDS_DynamicData2_copyAnyFormI(dst, src, "DDS_DynamicDataSeq_copy");
}

}  // namespace

DDS_SEQUENCE_DEFINE(DDS_DynamicDataSeq, DDS_DynamicData, DDS_C_API, initializeElement, finalizeElement, copyElement)
