// The public heap operations: thin doors onto the library's own heap, so
// that what a user frees was counted where it was allocated.
#include "core/osapi/Heap.h"

extern "C" DDS_C_API void *DDS_Heap_malloc(size_t size) { return OVXOsapiHeap_malloc(size); }

extern "C" DDS_C_API void *DDS_Heap_calloc(size_t count, size_t size) { return OVXOsapiHeap_calloc(count, size); }

extern "C" DDS_C_API void DDS_Heap_free(void *block) {
    OVXOsapiHeap_freeMemoryInternal(block, 0, "OVXOsapiHeap_free", OVX_OSAPI_HEAP_KIND_BLOCK, -1);
}
