// The buffer pool: chunks of slots threaded into a free list, grown by the
// pool's growth rule. Every slot's header names its pool while the buffer
// is out, so that a buffer given back twice or to another pool is caught.
#include "core/reda/FastBufferPool.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/log/RedaTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/osapi/HeapCapacity.h"

namespace {

// The header of every slot, just before its buffer: one word, so that a
// pool of small records aligned to 8 spends 8 bytes per buffer on it. It
// holds the owning pool while the buffer is out, and the next free slot
// with the low bit set while it is free (a slot is at least 8-aligned), so
// that a buffer given back twice or to another pool is told apart from one
// that is out. Guarded by the pool's mutex.
struct Slot {
    std::uintptr_t word;
};

constexpr std::uintptr_t kFreeBit = 1;

std::uintptr_t freeWord(Slot *next) { return reinterpret_cast<std::uintptr_t>(next) | kFreeBit; }
Slot *nextFreeOf(const Slot *slot) { return reinterpret_cast<Slot *>(slot->word & ~kFreeBit); }

// A heap block of slots; the pool's chunks form a list for deletion.
struct Chunk {
    Chunk *next;
    std::size_t count;
};

#if defined(DDS_C_DEBUG_CHECKS)
constexpr unsigned char kJunk = 0xdb;
#endif

std::size_t roundUp(std::size_t n, std::size_t alignment) { return (n + alignment - 1) / alignment * alignment; }

// The alignment a pool gives its buffers: the heap's 16 by default, what
// is asked otherwise but at least 8 (the slot header's word). Records of
// pointers and 64-bit integers ask 8 and spare the padding 16 would cost.
std::size_t effectiveAlignment(int alignment) {
    return alignment < 0 ? 16 : std::max<std::size_t>(static_cast<std::size_t>(alignment), alignof(Slot));
}

}  // namespace

struct REDAFastBufferPool {
    std::size_t bufferSize;
    std::size_t alignment;   // of every buffer (effectiveAlignment)
    std::size_t headerSize;  // a slot's header, padded to the alignment
    std::size_t stride;      // header plus buffer, padded
    REDAFastBufferPoolGrowthProperty growth;
    const char *typeName;
    std::mutex mutex;
    Slot *freeList = nullptr;     // guarded by mutex
    Chunk *chunks = nullptr;      // guarded by mutex
    std::size_t total = 0;        // guarded by mutex
    std::size_t outstanding = 0;  // guarded by mutex
};

namespace {

char *bufferOf(const REDAFastBufferPool *pool, Slot *slot) { return reinterpret_cast<char *>(slot) + pool->headerSize; }

Slot *slotOf(const REDAFastBufferPool *pool, void *buffer) {
    return reinterpret_cast<Slot *>(static_cast<char *>(buffer) - pool->headerSize);
}

char *firstSlotOf(const REDAFastBufferPool *pool, Chunk *chunk) {
    return reinterpret_cast<char *>(chunk) + roundUp(sizeof(Chunk), pool->alignment);
}

// Adds a chunk of count free slots. Caller holds the pool's mutex (or owns
// the pool alone, at creation).
bool addChunk(REDAFastBufferPool *pool, std::size_t count) {
    const std::size_t head = roundUp(sizeof(Chunk), pool->alignment);
    if (count == 0 || count > (static_cast<std::size_t>(-1) - head) / pool->stride) {
        return false;
    }
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, head + count * pool->stride, static_cast<int>(pool->alignment),
                                               0, 0, "REDAFastBufferPool_addChunk", OVX_OSAPI_HEAP_KIND_ARRAY,
                                               pool->typeName)) {
        return false;
    }
    auto *chunk = static_cast<Chunk *>(block);
    chunk->next = pool->chunks;
    chunk->count = count;
    pool->chunks = chunk;
    char *p = firstSlotOf(pool, chunk);
    // Pushed in reverse so that the chunk's slots come out in address order.
    for (std::size_t i = count; i-- > 0;) {
        auto *slot = reinterpret_cast<Slot *>(p + i * pool->stride);
        slot->word = freeWord(pool->freeList);
        pool->freeList = slot;
#if defined(DDS_C_DEBUG_CHECKS)
        std::memset(bufferOf(pool, slot), kJunk, pool->bufferSize);
#endif
    }
    pool->total += count;
    return true;
}

// How many slots the next chunk holds; 0 when the pool may not grow.
std::size_t growthCount(const REDAFastBufferPool *pool) {
    std::size_t n = pool->growth.increment > 0 ? static_cast<std::size_t>(pool->growth.increment)
                                               : std::max<std::size_t>(pool->total, 1);
    if (pool->growth.increment <= 0 && pool->growth.incrementCap > 0) {
        n = std::min(n, static_cast<std::size_t>(pool->growth.incrementCap));
    }
    if (pool->growth.maximal >= 0) {
        const auto maximal = static_cast<std::size_t>(pool->growth.maximal);
        n = pool->total < maximal ? std::min(n, maximal - pool->total) : 0;
    }
    return n;
}

#if defined(DDS_C_DEBUG_CHECKS)
// Whether buffer is the start of one of the pool's buffers. Walks the
// chunks, whose number grows with the logarithm of the pool's size unless
// the growth increment is fixed. Caller holds the pool's mutex.
bool isPoolBuffer(const REDAFastBufferPool *pool, const void *buffer) {
    OVX_ASSERT_HELD(const_cast<REDAFastBufferPool *>(pool)->mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    for (Chunk *c = pool->chunks; c != nullptr; c = c->next) {
        const auto first = reinterpret_cast<std::uintptr_t>(firstSlotOf(pool, c)) + pool->headerSize;
        if (address >= first && address < first + c->count * pool->stride) {
            return (address - first) % pool->stride == 0;
        }
    }
    return false;
}
#endif

void logBadReturn(const REDAFastBufferPool *pool, void *buffer, const char *why) {
    OVXLog_moduleMessage(REDALog, OVX_LOG_BIT_EXCEPTION, "REDAFastBufferPool_returnBuffer",
                         REDA_LOG_FAST_BUFFER_POOL_BAD_RETURN_pss, buffer, pool->typeName, why);
}

}  // namespace

REDAFastBufferPool *REDAFastBufferPool_newWithParams(std::size_t bufferSize, int alignment,
                                                     const REDAFastBufferPoolGrowthProperty *property,
                                                     const char *typeName) {
    const REDAFastBufferPoolGrowthProperty growth =
        property != nullptr ? *property : REDA_FAST_BUFFER_POOL_GROWTH_PROPERTY_DEFAULT;
    const bool alignmentOk =
        alignment < 0 || (alignment > 0 && alignment <= 4096 && (alignment & (alignment - 1)) == 0);
    if (!alignmentOk || growth.initial < 0 || growth.maximal < -1 || growth.increment < -1 || growth.incrementCap < 0 ||
        (growth.maximal >= 0 && growth.initial > growth.maximal)) {
        OVXLog_moduleMessage(REDALog, OVX_LOG_BIT_EXCEPTION, "REDAFastBufferPool_newWithParams",
                             OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, !alignmentOk ? "alignment" : "growth property");
        return nullptr;
    }
    REDAFastBufferPool *pool = OVXOsapiHeap_new<REDAFastBufferPool>("REDAFastBufferPool");
    if (pool == nullptr) {
        return nullptr;
    }
    pool->bufferSize = bufferSize != 0 ? bufferSize : 1;
    pool->alignment = effectiveAlignment(alignment);
    pool->headerSize = roundUp(sizeof(Slot), pool->alignment);
    pool->stride = pool->headerSize + roundUp(pool->bufferSize, pool->alignment);
    pool->growth = growth;
    pool->typeName = typeName != nullptr ? typeName : "REDAFastBufferPool buffer";
    if (pool->stride < pool->bufferSize || (growth.initial > 0 && !addChunk(pool, growth.initial))) {
        OVXLog_moduleMessage(REDALog, OVX_LOG_BIT_EXCEPTION, "REDAFastBufferPool_newWithParams",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, pool->typeName);
        REDAFastBufferPool_delete(pool);
        return nullptr;
    }
    return pool;
}

REDAFastBufferPool *REDAFastBufferPool_new(std::size_t bufferSize) {
    return REDAFastBufferPool_newWithParams(bufferSize, -1, nullptr, nullptr);
}

void REDAFastBufferPool_delete(REDAFastBufferPool *self) {
    if (self == nullptr) {
        return;
    }
    for (Chunk *c = self->chunks; c != nullptr;) {
        Chunk *next = c->next;
        OVXOsapiHeap_freeMemoryInternal(c, 0, "REDAFastBufferPool_delete", OVX_OSAPI_HEAP_KIND_ARRAY, -1);
        c = next;
    }
    OVXOsapiHeap_delete(self);
}

void *REDAFastBufferPool_getBufferWithSize(REDAFastBufferPool *self, int size) {
    if (self == nullptr || (size >= 0 && static_cast<std::size_t>(size) > self->bufferSize)) {
        return nullptr;
    }
    Slot *slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->freeList == nullptr) {
            const std::size_t n = growthCount(self);
            if (n == 0 || !addChunk(self, n)) {
                return nullptr;
            }
        }
        slot = self->freeList;
        self->freeList = nextFreeOf(slot);
        slot->word = reinterpret_cast<std::uintptr_t>(self);
        ++self->outstanding;
    }
    char *buffer = bufferOf(self, slot);
#if defined(DDS_C_DEBUG_CHECKS)
    const auto junk =
        std::find_if(buffer, buffer + self->bufferSize, [](char c) { return static_cast<unsigned char>(c) != kJunk; });
    if (junk != buffer + self->bufferSize) {
        OVXLog_moduleMessage(REDALog, OVX_LOG_BIT_EXCEPTION, "REDAFastBufferPool_getBufferWithSize",
                             REDA_LOG_FAST_BUFFER_POOL_WRITTEN_AFTER_RETURN_ps, static_cast<void *>(buffer),
                             self->typeName);
    }
#endif
    std::memset(buffer, 0, size < 0 ? self->bufferSize : static_cast<std::size_t>(size));
    return buffer;
}

void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer) {
    if (self == nullptr || buffer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
#if defined(DDS_C_DEBUG_CHECKS)
    // Only a buffer known to be the pool's has a header to read.
    if (!isPoolBuffer(self, buffer)) {
        logBadReturn(self, buffer, "not a buffer of this pool");
        return;
    }
#endif
    Slot *slot = slotOf(self, buffer);
    if (slot->word != reinterpret_cast<std::uintptr_t>(self)) {
        logBadReturn(self, buffer, (slot->word & kFreeBit) != 0 ? "given back already" : "not a buffer of this pool");
        return;
    }
#if defined(DDS_C_DEBUG_CHECKS)
    std::memset(buffer, kJunk, self->bufferSize);
#endif
    slot->word = freeWord(self->freeList);
    self->freeList = slot;
    --self->outstanding;
}

std::size_t REDAFastBufferPool_getOutstandingBufferCount(const REDAFastBufferPool *self) {
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(const_cast<REDAFastBufferPool *>(self)->mutex);
    return self->outstanding;
}

int REDAFastBufferPool_fillingCap(std::size_t bufferSize, int alignment, int count) {
    const std::size_t a = effectiveAlignment(alignment);
    const std::size_t head = roundUp(sizeof(Chunk), a);
    const std::size_t stride = roundUp(sizeof(Slot), a) + roundUp(std::max<std::size_t>(bufferSize, 1), a);
    const auto wanted = static_cast<std::size_t>(std::max(count, 1));
    const std::size_t most = std::min<std::size_t>(wanted + wanted / 16, INT_MAX);
    if (most > (static_cast<std::size_t>(-1) / 2 - head) / stride) {
        return std::max(count, 1);
    }
    // The largest block the wanted chunk fills; one at or above the heap's
    // paged size holds a little more than its power of two.
    const std::size_t block = OVXOsapiHeap_capacityFor(std::bit_floor(head + most * stride));
    const std::size_t n = block > head ? (block - head) / stride : 0;
    return static_cast<int>(std::clamp<std::size_t>(n, 1, most));
}

std::size_t REDAFastBufferPool_getBufferSize(const REDAFastBufferPool *self) {
    return self != nullptr ? self->bufferSize : 0;
}
