// The allocation and deallocation parameters of generated types: their
// defaults and their value operations.
#include "dds_c/dds_c_allocation.h"
#include "dds_c/dds_c_log.h"

extern "C" {
// Gives the allocation and deallocation parameters their default values and the initialize,
// finalize and copy functions of the C interface. Each exported function only passes its own name
// and, to initialize, its default constant to a template, which checks the pointers and assigns
// the whole structure. The name is passed along so that the log shows the function the application
// called rather than the template.
const DDS_TypeAllocationParams_t DDS_TYPE_ALLOCATION_PARAMS_DEFAULT = DDS_TYPE_ALLOCATION_PARAMS_INITIALIZER;
const DDS_TypeDeallocationParams_t DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT = DDS_TYPE_DEALLOCATION_PARAMS_INITIALIZER;
}

namespace {

// The two parameter types own nothing: one template serves both.
template <typename Params>
void initializeParams(Params *self, const Params &defaults, const char *method) {
    // The function returns nothing, so the log entry is the caller's only sign that no defaults
    // were written.
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = defaults;
}

// There is nothing to release, so only a null pointer is noticed; the values stay as they were.
template <typename Params>
void finalizeParams(Params *self, const char *method) {
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_BAD_PARAMETER_s, "self");
    }
}

template <typename Params>
Params *copyParams(Params *self, const Params *src, const char *method) {
    if (self == nullptr || src == nullptr) {
        // With both pointers null only "self" is named, as it is tested first.
        DDSLog_exception(DDS_SUBMODULE_MASK_DATA, method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    *self = *src;
    // Returning the destination lets the caller use the copy in an expression, with null meaning
    // that nothing was copied.
    return self;
}

}  // namespace

extern "C" DDS_C_API void DDS_TypeAllocationParams_t_initialize(DDS_TypeAllocationParams_t *self) {
    initializeParams(self, DDS_TYPE_ALLOCATION_PARAMS_DEFAULT, "DDS_TypeAllocationParams_t_initialize");
}

extern "C" DDS_C_API void DDS_TypeAllocationParams_t_finalize(DDS_TypeAllocationParams_t *self) {
    finalizeParams(self, "DDS_TypeAllocationParams_t_finalize");
}

extern "C" DDS_C_API DDS_TypeAllocationParams_t *DDS_TypeAllocationParams_t_copy(
    DDS_TypeAllocationParams_t *self, const DDS_TypeAllocationParams_t *src) {
    return copyParams(self, src, "DDS_TypeAllocationParams_t_copy");
}

extern "C" DDS_C_API void DDS_TypeDeallocationParams_t_initialize(DDS_TypeDeallocationParams_t *self) {
    initializeParams(self, DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT, "DDS_TypeDeallocationParams_t_initialize");
}

extern "C" DDS_C_API void DDS_TypeDeallocationParams_t_finalize(DDS_TypeDeallocationParams_t *self) {
    finalizeParams(self, "DDS_TypeDeallocationParams_t_finalize");
}

extern "C" DDS_C_API DDS_TypeDeallocationParams_t *DDS_TypeDeallocationParams_t_copy(
    DDS_TypeDeallocationParams_t *self, const DDS_TypeDeallocationParams_t *src) {
    return copyParams(self, src, "DDS_TypeDeallocationParams_t_copy");
}
