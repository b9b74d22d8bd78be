// The memory manager: every buffer carries a header that names its
// manager, so that a buffer is released without the manager at hand, and
// the manager releases what is left when it is deleted.
#include "core/reda/InlineMemory.h"

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"

namespace {

// Tags for a header's magic word. Release goes ahead only on the live value; the ring's sentinel
// holds 0 and so matches neither.
constexpr DDS_UnsignedLong kBufferLive = 0x494d4c56u;   // "IMLV"
constexpr DDS_UnsignedLong kBufferFreed = 0x494d4652u;  // "IMFR"

// Precedes every buffer; the live buffers of a manager form a ring through
// the manager's sentinel, so the manager can release what is left.
struct alignas(16) BufferHeader {
    REDAInlineMemory *manager;
    BufferHeader *prev;
    BufferHeader *next;
    // Bytes the caller asked for, header not counted; release takes the same figure off the
    // manager's total.
    DDS_UnsignedLong size;
    DDS_UnsignedLong magic;
};

BufferHeader *headerOf(const void *buffer) {
    // Steps back one whole header, so only the exact pointer that reserve returned will do.
    return reinterpret_cast<BufferHeader *>(const_cast<char *>(static_cast<const char *>(buffer)) -
                                            sizeof(BufferHeader));
}

}  // namespace

struct REDAInlineMemory {
    DDS_UnsignedLong maximumSize;
    // Sum of the sizes in the ring, never above maximumSize, so the subtraction in the reserve
    // check cannot wrap.
    DDS_UnsignedLong reserved;
    std::size_t bufferCount;
    BufferHeader ring;
};

REDAInlineMemory *REDAInlineMemory_new(const REDAInlineMemoryProperty *property) {
    static const REDAInlineMemoryProperty defaults = REDA_INLINE_MEMORY_PROPERTY_DEFAULT;
    if (property == nullptr) {
        property = &defaults;
    }
    auto *self = OVXOsapiHeap_allocateStructure<REDAInlineMemory>("REDAInlineMemory");
    if (self == nullptr) {
        return nullptr;
    }
    self->maximumSize = property->maximumSize;
    self->reserved = 0;
    self->bufferCount = 0;
    self->ring.manager = self;
    // An empty ring points at itself, which is what ends the loop in delete.
    self->ring.prev = &self->ring;
    self->ring.next = &self->ring;
    self->ring.size = 0;
    self->ring.magic = 0;
    return self;
}

void REDAInlineMemory_delete(REDAInlineMemory *self) {
    if (self == nullptr) {
        return;
    }
    // Each release unlinks the first buffer, so next is read afresh every round; the + 1 steps
    // past the header to the address release expects.
    while (self->ring.next != &self->ring) {
        REDAInlineMemBuffer_release(self->ring.next + 1);
    }
    OVXOsapiHeap_freeStructure(self);
}

DDS_UnsignedLong REDAInlineMemory_size(const REDAInlineMemory *self) { return self != nullptr ? self->reserved : 0; }

std::size_t REDAInlineMemory_getBufferCount(const REDAInlineMemory *self) {
    return self != nullptr ? self->bufferCount : 0;
}

extern "C" DDS_C_API void *REDAInlineMemory_reserveBufferI(REDAInlineMemory **manager, DDS_UnsignedLong size,
                                                           DDS_Long alignment) {
    // An alignment of 0 passes, as do powers of two up to the header's own 16; 12 is refused
    // because 12 & 11 is 8.
    if (manager == nullptr || *manager == nullptr || alignment < 0 ||
        static_cast<std::size_t>(alignment) > alignof(BufferHeader) || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    REDAInlineMemory *self = *manager;
    // Subtracting avoids a sum that could wrap: with a maximum of 100 and 60 reserved, 40 fits and
    // 41 is refused.
    if (size > self->maximumSize - self->reserved) {
        return nullptr;
    }
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, sizeof(BufferHeader) + size, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "REDAInlineMemory_reserveBufferI", OVX_OSAPI_HEAP_KIND_BLOCK,
                                               "REDAInlineMemBuffer")) {
        return nullptr;
    }
    auto *h = static_cast<BufferHeader *>(block);
    h->manager = self;
    h->size = size;
    h->magic = kBufferLive;
    // Joins at the tail, so delete releases in order of reservation. The old tail is reached
    // through ring.prev, so it must be linked before ring.prev moves.
    h->prev = self->ring.prev;
    h->next = &self->ring;
    self->ring.prev->next = h;
    self->ring.prev = h;
    self->reserved += size;
    ++self->bufferCount;
    return h + 1;
}

extern "C" DDS_C_API int REDAInlineMemBuffer_release(void *buffer) {
    if (buffer == nullptr) {
        return 1;
    }
    BufferHeader *h = headerOf(buffer);
    if (h->magic != kBufferLive) {
        return 0;
    }
    REDAInlineMemory *self = h->manager;
    // Neighbours are never null: for the only buffer both are the sentinel, which ends up pointing
    // at itself.
    h->prev->next = h->next;
    h->next->prev = h->prev;
    self->reserved -= h->size;
    OVX_ASSERT(self->bufferCount > 0);
    --self->bufferCount;
    // Written before the free, since the header lies inside the block being given back.
    h->magic = kBufferFreed;
    OVXOsapiHeap_freeMemoryInternal(h, 0, "REDAInlineMemBuffer_release", OVX_OSAPI_HEAP_KIND_BLOCK, -1);
    return 1;
}

// Does not look at the magic word, so the buffer must still be reserved.
extern "C" DDS_C_API DDS_UnsignedLong REDAInlineMemBuffer_getSize(const void *buffer) {
    return buffer != nullptr ? headerOf(buffer)->size : 0;
}
