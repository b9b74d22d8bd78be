/* The core memory manager that sequences (and later dynamic data) can take
 * their buffers and strings from instead of the heap. Each buffer carries a
 * header naming its manager, so a buffer is released without the manager at
 * hand. These entry points are public because application instantiations
 * of the sequence template call them. */
#ifndef dds_c_memory_manager_h
#define dds_c_memory_manager_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* Opaque: created and deleted by the library. */
typedef struct REDAInlineMemory REDAInlineMemory;

/* A buffer of size bytes (aligned for any element type) from the manager
 * that *manager designates, or NULL when there is no manager, the manager's
 * maximum would be exceeded or the heap refuses. alignment is a power of two
 * up to 16 (buffers are always 16-byte aligned). */
DDS_C_API void *REDAInlineMemory_reserveBufferI(REDAInlineMemory **manager, DDS_UnsignedLong size, DDS_Long alignment);

/* Gives a buffer back to its manager. NULL is accepted and ignored. Returns
 * non-zero on success, 0 for a block that is not a live buffer of a
 * manager. */
DDS_C_API int REDAInlineMemBuffer_release(void *buffer);

/* The size a buffer was reserved with; 0 for NULL. */
DDS_C_API DDS_UnsignedLong REDAInlineMemBuffer_getSize(const void *buffer);

/* Makes *dst a buffer of the manager holding a copy of src (at most
 * maxLength characters, -1 for no bound). The buffer *dst held is reused when
 * it is large enough, else released after the new one is reserved. With
 * allocate 0 no buffer is reserved: *dst must already have room. Returns
 * non-zero on success; on failure *dst is unchanged. */
DDS_C_API int OVXCdrType_copyStringExWMemoryManager(char **dst, REDAInlineMemory **manager, const char *src,
                                                    DDS_Long maxLength, int allocate);

/* The same for wide strings (maxLength counts characters). */
DDS_C_API int OVXCdrType_copyWstringExWMemoryManager(DDS_Wchar **dst, REDAInlineMemory **manager, const DDS_Wchar *src,
                                                     DDS_Long maxLength, int allocate);

DDS_C_END_DECLS

#endif
