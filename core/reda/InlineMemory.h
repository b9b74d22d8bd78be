// The core memory manager: buffers reserved from a manager, each with a
// header naming its manager, so a buffer is released without the manager at
// hand. The reserve and release entry points are public
// (dds_c/dds_c_memory_manager.h); creation is the core's business.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_memory_manager.h"

struct REDAInlineMemoryProperty {
    // Ceiling of the bytes reserved at one time; a reservation beyond it
    // fails.
    DDS_UnsignedLong maximumSize;
};

#define REDA_INLINE_MEMORY_PROPERTY_DEFAULT \
    { 0x7fffffffu }

// A new manager, or NULL when the heap refuses (a NULL property takes the
// default).
REDAInlineMemory *REDAInlineMemory_new(const REDAInlineMemoryProperty *property);

// Releases every buffer still reserved, then the manager. NULL is ignored.
void REDAInlineMemory_delete(REDAInlineMemory *self);

// Bytes currently reserved, and the number of buffers they are in.
DDS_UnsignedLong REDAInlineMemory_size(const REDAInlineMemory *self);
std::size_t REDAInlineMemory_getBufferCount(const REDAInlineMemory *self);
