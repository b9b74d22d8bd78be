// Structures of the domain area are allocated from the core heap; a
// refusal is logged with the structure's size.
#pragma once

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_log.h"

namespace ddsdomain {

template <typename T>
T *allocateStructure(const char *typeName, const char *method) {
    T *p = OVXOsapiHeap_allocateStructure<T>(typeName);
    if (p == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(T)));
    }
    return p;
}

}  // namespace ddsdomain
