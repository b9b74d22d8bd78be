// Octet buffers handed out to applications: allocated on the library's
// heap so that the application gives them back through the same calls.
#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_string.h"

namespace {

// The method parameter carries the exported caller's name, so a failed allocation is logged under
// the call the application made and not under this helper.
unsigned char *allocateOctets(DDS_UnsignedLong size, const char *method) {
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, size, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateArray", OVX_OSAPI_HEAP_KIND_ARRAY,
                                               "unsigned char")) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, method, DDS_LOG_OUT_OF_RESOURCES_s, "octet buffer");
        return nullptr;
    }
    return static_cast<unsigned char *>(block);
}

}  // namespace

extern "C" {

DDS_C_API unsigned char *DDS_OctetBuffer_alloc(DDS_UnsignedLong size) {
    return allocateOctets(size, "DDS_OctetBuffer_alloc");
}

DDS_C_API unsigned char *DDS_OctetBuffer_dup(const unsigned char *buffer, DDS_UnsignedLong size) {
    if (buffer == nullptr) {
        return nullptr;
    }
    unsigned char *copy = allocateOctets(size, "DDS_OctetBuffer_dup");
    // Size 0 still goes through the allocation, so the caller gets whatever the heap gives for
    // zero bytes; only the copy is skipped. A failed allocation has been logged already and is
    // passed on as nullptr.
    if (copy != nullptr && size > 0) {
        std::memcpy(copy, buffer, size);
    }
    return copy;
}

DDS_C_API void DDS_OctetBuffer_free(unsigned char *buffer) {
    if (buffer != nullptr) {
        // The array kind must match the one given in allocateOctets, since both calls describe the
        // same block to the heap. Freeing nullptr does nothing.
        OVXOsapiHeap_freeMemoryInternal(buffer, 0, "OVXOsapiHeap_freeArray", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
    }
}

}  // extern "C"
