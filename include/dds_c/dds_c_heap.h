/* The library heap. Every block carries a kind tag and is freed with the tag
 * of its kind. The core entry points are public because the C templates
 * (sequences and the other generic containers) call them from the
 * application's own instantiations. */
#ifndef dds_c_heap_h
#define dds_c_heap_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* Kind tags. */
#define OVX_OSAPI_HEAP_KIND_STRUCTURE 0x4E444441u
#define OVX_OSAPI_HEAP_KIND_ARRAY 0x4E444442u
#define OVX_OSAPI_HEAP_KIND_STRING 0x4E444443u
#define OVX_OSAPI_HEAP_KIND_BLOCK 0x4E444444u

/* Default alignment of every block. */
#define OVX_OSAPI_ALIGNMENT_DEFAULT (-1)

/* Allocates (resize 0) or resizes keeping contents (resize 1) the block in
 * *slot to size bytes. Returns non-zero exactly when *slot then holds a block
 * of that size; on failure *slot is left as it was. */
DDS_C_API int OVXOsapiHeap_reallocateMemoryInternal(void **slot, size_t size, int alignment, int resize, int flags,
                                                    const char *label, DDS_UnsignedLong kind, const char *typeName);

/* Releases a block allocated with the same kind; NULL is ignored. */
DDS_C_API void OVXOsapiHeap_freeMemoryInternal(void *block, int flags, const char *label, DDS_UnsignedLong kind,
                                               DDS_LongLong size);

/* Plain blocks. */
DDS_C_API void *OVXOsapiHeap_malloc(size_t size);
DDS_C_API void *OVXOsapiHeap_calloc(size_t count, size_t size);
DDS_C_API void OVXOsapiHeap_free(void *block);

/* Application entry points into the same heap. */
DDS_C_API void *DDS_Heap_malloc(size_t size);
DDS_C_API void *DDS_Heap_calloc(size_t count, size_t size);
DDS_C_API void DDS_Heap_free(void *block);

DDS_C_END_DECLS

#endif
