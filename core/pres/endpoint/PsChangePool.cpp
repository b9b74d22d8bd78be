#include "core/pres/endpoint/PsChangePool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/FastBufferPool.h"
#include "core/reda/LockOrder.h"

namespace {

// Blocks aligned to 8: the record needs no more, nor does a CDR payload
// (its largest primitive), and 16 would cost a padded slot header per
// change of every cache.
constexpr int BLOCK_ALIGNMENT = 8;
static_assert(alignof(PRESPsChange) <= BLOCK_ALIGNMENT);
constexpr std::size_t CHANGE_HEADER = (sizeof(PRESPsChange) + BLOCK_ALIGNMENT - 1) / BLOCK_ALIGNMENT * BLOCK_ALIGNMENT;

// Payload room per class; the steps keep the room a payload leaves unused
// under a third of its block's payload part.
constexpr std::array<std::uint32_t, 15> CLASS_CAPACITY = {0,   32,  64,  96,   128,  192,  256, 384,
                                                          512, 768, 1024, 1536, 2048, 3072, 4096};

static_assert(CLASS_CAPACITY.back() == PRES_PS_CHANGE_POOL_LARGEST_ROOM);

// How many blocks a class adds at most when it runs out.
constexpr int GROWTH_STEP = 1024;

std::uint8_t classOf(std::uint32_t payload) {
    const auto it = std::lower_bound(CLASS_CAPACITY.begin(), CLASS_CAPACITY.end(), payload);
    return it == CLASS_CAPACITY.end() ? 0 : static_cast<std::uint8_t>(it - CLASS_CAPACITY.begin());
}

}  // namespace

struct PRESPsChangePool {
    int initial = 1;
    const char *typeName = nullptr;
    std::mutex mutex;  // held while a class's pool is made
    std::array<std::atomic<REDAFastBufferPool *>, CLASS_CAPACITY.size()> classes{};
    // One released block per class, taken and filled with atomic exchanges.
    std::array<std::atomic<void *>, CLASS_CAPACITY.size()> spare{};
};

PRESPsChangePool *PRESPsChangePool_new(int initial, const char *typeName) {
    auto *pool = OVXOsapiHeap_new<PRESPsChangePool>("PRESPsChangePool");
    if (pool != nullptr) {
        pool->initial = std::clamp(initial, 1, GROWTH_STEP);
        pool->typeName = typeName;
    }
    return pool;
}

void PRESPsChangePool_delete(PRESPsChangePool *self) {
    if (self == nullptr) {
        return;
    }
    for (auto &c : self->classes) {
        REDAFastBufferPool_delete(c.load());
    }
    OVXOsapiHeap_delete(self);
}

namespace {

REDAFastBufferPool *classPool(PRESPsChangePool *self, std::uint8_t k) {
    if (REDAFastBufferPool *p = self->classes[k].load(std::memory_order_acquire)) {
        return p;
    }
    REDALeafLock lock(self->mutex);
    REDAFastBufferPool *p = self->classes[k].load(std::memory_order_relaxed);
    if (p == nullptr) {
        const std::size_t size = CHANGE_HEADER + CLASS_CAPACITY[k];
        const REDAFastBufferPoolGrowthProperty growth = {self->initial, -1, -1,
                                                         REDAFastBufferPool_fillingCap(size, BLOCK_ALIGNMENT, GROWTH_STEP)};
        p = REDAFastBufferPool_newWithParams(size, BLOCK_ALIGNMENT, &growth, self->typeName);
        self->classes[k].store(p, std::memory_order_release);
    }
    return p;
}

}  // namespace

PRESPsChange *PRESPsChangePool_get(PRESPsChangePool *self, std::uint32_t payloadCapacity) {
    const std::uint8_t k = classOf(payloadCapacity);
    void *block = self->spare[k].exchange(nullptr, std::memory_order_acquire);
    if (block == nullptr) {
        REDAFastBufferPool *p = classPool(self, k);
        block = p != nullptr ? REDAFastBufferPool_getBufferWithSize(p, 0) : nullptr;
        if (block == nullptr) {
            return nullptr;
        }
    }
    // Default-initialized: every member has its initializer, and nothing of
    // the payload room needs zeros (its writer fills what it uses).
    auto *c = new (block) PRESPsChange;
    c->sizeClass = k;
    if (payloadCapacity == 0) {
        return c;
    }
    if (k != 0) {
        c->payload = static_cast<unsigned char *>(block) + CHANGE_HEADER;
        return c;
    }
    c->payload = OVXOsapiHeap_allocateArray<unsigned char>(payloadCapacity, "PRESPsPayload");
    if (c->payload == nullptr) {
        PRESPsChangePool_put(self, c);
        return nullptr;
    }
    c->payloadOnHeap = true;
    return c;
}

unsigned char *PRESPsChangePool_room(PRESPsChange *change, std::uint32_t *capacity) {
    *capacity = CLASS_CAPACITY[change->sizeClass];
    return *capacity != 0 ? reinterpret_cast<unsigned char *>(change) + CHANGE_HEADER : nullptr;
}

void PRESPsChangePool_put(PRESPsChangePool *self, PRESPsChange *change) {
    if (change->payloadOnHeap) {
        OVXOsapiHeap_freeArray(change->payload);
    }
    const std::uint8_t k = change->sizeClass;
    change->~PRESPsChange();
    void *expected = nullptr;
    if (!self->spare[k].compare_exchange_strong(expected, change, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        REDAFastBufferPool_returnBuffer(self->classes[k].load(std::memory_order_relaxed), change);
    }
}

namespace {

const PRESPsChangeRare kNoRare{};
// What a write that relates to no sample leaves: the unknown sequence
// number, GUIDs unknown.
const PRESPsChangeRare kUnknownRelated = [] {
    PRESPsChangeRare r;
    r.relatedSn = {-1, 0xffffffffu};
    return r;
}();

bool isUnknownGuid(const MIGRtpsGuid &g) {
    const MIGRtpsGuid unknown{};
    return std::memcmp(&g, &unknown, sizeof g) == 0;
}

}  // namespace

PRESPsChangeRare *PRESPsChange_rare(PRESPsChange *change) {
    if (change->rare == nullptr) {
        change->rare = OVXOsapiHeap_new<PRESPsChangeRare>("PRESPsChangeRare");
        if (change->rare != nullptr && change->relatedSnUnknown) {
            change->rare->relatedSn = kUnknownRelated.relatedSn;
        }
    }
    return change->rare;
}

const PRESPsChangeRare &PRESPsChange_rareView(const PRESPsChange *change) {
    if (change->rare != nullptr) {
        return *change->rare;
    }
    return change->relatedSnUnknown ? kUnknownRelated : kNoRare;
}

bool PRESPsChange_setRelated(PRESPsChange *change, const MIGRtpsGuid &guid, const DDS_SequenceNumber_t &sn,
                             const MIGRtpsGuid &sourceGuid) {
    if (change->rare == nullptr && isUnknownGuid(guid) && isUnknownGuid(sourceGuid)) {
        const DDS_SequenceNumber_t &unknown = kUnknownRelated.relatedSn;
        if (sn.high == unknown.high && sn.low == unknown.low) {
            change->relatedSnUnknown = true;
            return true;
        }
        if (sn.high == 0 && sn.low == 0) {
            change->relatedSnUnknown = false;
            return true;
        }
    }
    PRESPsChangeRare *rare = PRESPsChange_rare(change);
    if (rare == nullptr) {
        return false;
    }
    rare->relatedGuid = guid;
    rare->relatedSn = sn;
    rare->relatedSourceGuid = sourceGuid;
    return true;
}
