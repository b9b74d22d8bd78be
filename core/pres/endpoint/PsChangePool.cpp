// The pools of change records with their payloads: size classes of
// pooled blocks, a kept few of the large heap blocks, and the changes'
// rare parts. Shared by local writers' histories and the pools of changes
// received from writers of other processes.
#include "core/pres/endpoint/PsChangePool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/FastBufferPool.h"
#include "core/reda/LockOrder.h"

namespace {

// Blocks aligned to 8: the record needs no more, nor does a CDR payload
// (its largest primitive), and 16 would cost a padded slot header per
// change of every cache.
constexpr int kBlockAlignment = 8;
static_assert(alignof(PRESPsChange) <= kBlockAlignment);
constexpr std::size_t kChangeHeader = (sizeof(PRESPsChange) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;

// Payload room per class; the steps keep the room a payload leaves unused
// under a third of its block's payload part.
constexpr std::array<std::uint32_t, 15> CLASS_CAPACITY = {0,   32,  64,   96,   128,  192,  256, 384,
                                                          512, 768, 1024, 1536, 2048, 3072, 4096};

static_assert(CLASS_CAPACITY.back() == PRES_PS_CHANGE_POOL_LARGEST_ROOM);

// How many blocks a class adds at most when it runs out.
constexpr int kGrowthStep = 1024;

// Payloads above the largest class get heap blocks of their own, kept for
// reuse once given back: a stream of large samples would otherwise take a
// fresh block per sample, and the heap hands the pages of blocks this large
// back to the system, so that each one costs a page fault per page when it
// is filled again (more than the copy of the sample itself). The pool keeps
// at most this many blocks and, in bytes, the larger of a few MiB and room
// for this many blocks the size of the largest it keeps; the blocks given
// back longest ago go first. So a stream of samples of any size finds its
// blocks again, and what stays idle remains in proportion to the samples: a
// large block goes once smaller ones came back in its stead. A kept block
// serves a payload it holds with at most a quarter of it to spare, so that
// a change still holds memory in proportion to its sample.
constexpr std::size_t kLargeKeptMax = 64;
constexpr std::size_t kLargeKeptBytes = std::size_t{4} << 20;
constexpr std::size_t kLargeKeptOfASize = 2;

bool fitsLarge(std::size_t capacity, std::size_t payload) {
    return capacity >= payload && capacity - payload <= payload / 4;
}

// Every room is a multiple of this step: the class of a payload is the
// class of its size rounded up to it, looked up in a table per step.
constexpr std::uint32_t kClassStep = 32;
static_assert(std::all_of(CLASS_CAPACITY.begin(), CLASS_CAPACITY.end(),
                          [](std::uint32_t c) { return c % kClassStep == 0; }));

constexpr auto kClassByStep = [] {
    std::array<std::uint8_t, PRES_PS_CHANGE_POOL_LARGEST_ROOM / kClassStep + 1> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto it = std::lower_bound(CLASS_CAPACITY.begin(), CLASS_CAPACITY.end(), i * kClassStep);
        table[i] = static_cast<std::uint8_t>(it - CLASS_CAPACITY.begin());
    }
    return table;
}();

// The smallest class whose room holds payload; 0 (no room) above the
// largest, whose payloads go to the heap.
std::uint8_t classOf(std::uint32_t payload) {
    return payload > PRES_PS_CHANGE_POOL_LARGEST_ROOM ? 0 : kClassByStep[(payload + kClassStep - 1) / kClassStep];
}

// The large payload blocks a pool keeps, with their sizes.
struct LargeKept {
    std::array<unsigned char *, kLargeKeptMax> block{};
    std::array<std::size_t, kLargeKeptMax> size{};
    std::size_t count = 0;
    std::size_t bytes = 0;
};

}  // namespace

struct PRESPsChangePool {
    int initial = 1;
    const char *typeName = nullptr;
    std::mutex mutex;  // held while a class's pool is made
    std::array<std::atomic<REDAFastBufferPool *>, CLASS_CAPACITY.size()> classes{};
    // One released block per class, taken and filled with an exchange and
    // a compare-and-swap: a steady write and take needs no more.
    std::array<std::atomic<void *>, CLASS_CAPACITY.size()> spare{};
    // The blocks released while the spare was taken, a chain per class (see
    // Released below): a get takes one without the class pool's lock.
    std::array<std::atomic<void *>, CLASS_CAPACITY.size()> released{};
    // Large payload blocks given back (a leaf lock); made when the first
    // one comes back, as most pools never see one.
    std::mutex largeMutex;
    std::atomic<LargeKept *> kept{nullptr};
};

PRESPsChangePool *PRESPsChangePool_new(int initial, const char *typeName) {
    auto *pool = OVXOsapiHeap_new<PRESPsChangePool>("PRESPsChangePool");
    if (pool != nullptr) {
        pool->initial = std::clamp(initial, 1, kGrowthStep);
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
    if (LargeKept *k = self->kept.load()) {
        for (std::size_t i = 0; i < k->count; ++i) {
            OVXOsapiHeap_freeArray(k->block[i]);
        }
        OVXOsapiHeap_delete(k);
    }
    OVXOsapiHeap_delete(self);
}

namespace {

// A released block, its record ended, linked to the next one. Releases come
// in bursts (a reliable writer lets go of every change an acknowledgment
// covers at once), on the writer's thread or another: each one past the
// spare pushes with a compare-and-swap and never takes the class pool's lock. A get takes the
// whole chain with an exchange, keeps its first block and puts the rest
// back; no block is ever taken off the top alone, so a block that comes
// back while another thread looks at the top cannot be taken twice. The
// blocks stay out of the class pool, which frees them with its memory.
struct Released {
    Released *next;
};

void pushReleased(std::atomic<void *> &top, void *block) {
    auto *b = new (block) Released{nullptr};
    void *head = top.load(std::memory_order_relaxed);
    do {
        b->next = static_cast<Released *>(head);
    } while (!top.compare_exchange_weak(head, b, std::memory_order_release, std::memory_order_relaxed));
}

void *popReleased(std::atomic<void *> &top) {
    auto *chain = static_cast<Released *>(top.exchange(nullptr, std::memory_order_acquire));
    if (chain == nullptr || chain->next == nullptr) {
        return chain;
    }
    // What others released since the exchange goes back block by block.
    auto *extra = static_cast<Released *>(top.exchange(chain->next, std::memory_order_acq_rel));
    while (extra != nullptr) {
        Released *next = extra->next;
        pushReleased(top, extra);
        extra = next;
    }
    return chain;
}

REDAFastBufferPool *classPool(PRESPsChangePool *self, std::uint8_t k) {
    if (REDAFastBufferPool *p = self->classes[k].load(std::memory_order_acquire)) {
        return p;
    }
    REDALeafLock lock(self->mutex);
    REDAFastBufferPool *p = self->classes[k].load(std::memory_order_relaxed);
    if (p == nullptr) {
        const std::size_t size = kChangeHeader + CLASS_CAPACITY[k];
        const REDAFastBufferPoolGrowthProperty growth = {
            self->initial, -1, -1, REDAFastBufferPool_fillingCap(size, kBlockAlignment, kGrowthStep)};
        p = REDAFastBufferPool_newWithParams(size, kBlockAlignment, &growth, self->typeName);
        self->classes[k].store(p, std::memory_order_release);
    }
    return p;
}

// Takes the kept block at i out, the others keeping their order.
void removeKept(LargeKept *k, std::size_t i) {
    k->bytes -= k->size[i];
    --k->count;
    const auto from = static_cast<std::ptrdiff_t>(i);
    const auto end = static_cast<std::ptrdiff_t>(k->count) + 1;
    std::copy(k->block.begin() + from + 1, k->block.begin() + end, k->block.begin() + from);
    std::copy(k->size.begin() + from + 1, k->size.begin() + end, k->size.begin() + from);
}

// A kept large block that fits payload, taken out of the pool; NULL when
// none does. The tightest fit, so that larger blocks stay for larger
// payloads.
unsigned char *takeLarge(PRESPsChangePool *self, std::size_t payload) {
    LargeKept *k = self->kept.load(std::memory_order_acquire);
    if (k == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->largeMutex);
    // The blocks are kept in the order they came back, and of the smallest
    // that fit the one given back last is taken: its lines are the likeliest
    // still in the cache (taking the first of equal blocks would go round
    // all of them, a cold block for every payload).
    std::size_t best = k->count;
    for (std::size_t i = k->count; i-- > 0;) {
        if (fitsLarge(k->size[i], payload) && (best == k->count || k->size[i] < k->size[best])) {
            best = i;
        }
    }
    if (best == k->count) {
        return nullptr;
    }
    unsigned char *block = k->block[best];
    removeKept(k, best);
    return block;
}

// Keeps a large block given back, the newest, and lets the oldest kept
// ones go while the pool keeps too many or too many bytes.
[[gnu::noinline]] void keepLarge(PRESPsChangePool *self, unsigned char *block) {
    const std::size_t size = OVXOsapiHeap_getBlockSize(block);
    LargeKept *k = nullptr;
    if (size > PRES_PS_CHANGE_POOL_LARGEST_ROOM) {
        k = self->kept.load(std::memory_order_acquire);
        if (k == nullptr) {
            // Made out of the lock (the heap has locks of its own); without
            // memory for it the block simply goes.
            LargeKept *made = OVXOsapiHeap_new<LargeKept>("PRESPsLargePayloads");
            if (made != nullptr && !self->kept.compare_exchange_strong(k, made, std::memory_order_acq_rel)) {
                OVXOsapiHeap_delete(made);
            } else {
                k = made;
            }
        }
    }
    if (k == nullptr) {
        OVXOsapiHeap_freeArray(block);
        return;
    }
    // Freed once the lock is left.
    std::array<unsigned char *, kLargeKeptMax> dropped{};
    std::size_t droppedCount = 0;
    {
        REDALeafLock lock(self->largeMutex);
        if (k->count == kLargeKeptMax) {
            dropped[droppedCount++] = k->block[0];
            removeKept(k, 0);
        }
        // Last in the order of their return (see takeLarge).
        k->block[k->count] = block;
        k->size[k->count] = size;
        k->bytes += size;
        ++k->count;
        // The block just kept is never the one to go: the bound holds two
        // of it.
        for (;;) {
            const std::size_t largest = *std::max_element(k->size.begin(), k->size.begin() + k->count);
            const std::size_t budget = std::max(
                kLargeKeptBytes, largest <= SIZE_MAX / kLargeKeptOfASize ? largest * kLargeKeptOfASize : SIZE_MAX);
            if (k->bytes <= budget) {
                break;
            }
            dropped[droppedCount++] = k->block[0];
            removeKept(k, 0);
        }
    }
    for (std::size_t j = 0; j < droppedCount; ++j) {
        OVXOsapiHeap_freeArray(dropped[j]);
    }
}

// A change record in block, of class k, with the room of its block when
// it has some.
PRESPsChange *changeIn(void *block, std::uint8_t k, std::uint32_t payloadCapacity) {
    // Default-initialized: every member has its initializer, and nothing of
    // the payload room needs zeros (its writer fills what it uses).
    auto *c = new (block) PRESPsChange;
    c->sizeClass = k;
    if (payloadCapacity != 0 && k != 0) {
        c->payload = static_cast<unsigned char *>(block) + kChangeHeader;
    }
    return c;
}

// A get past the spare slot: the released chain, the class pool, a heap
// block for a large payload. Apart from the spare's get, which then keeps
// no registers for it.
[[gnu::noinline]] PRESPsChange *getSlow(PRESPsChangePool *self, std::uint32_t payloadCapacity, std::uint8_t k) {
    void *block = self->spare[k].exchange(nullptr, std::memory_order_acquire);
    if (block == nullptr && self->released[k].load(std::memory_order_relaxed) != nullptr) {
        block = popReleased(self->released[k]);
    }
    if (block == nullptr) {
        REDAFastBufferPool *p = classPool(self, k);
        block = p != nullptr ? REDAFastBufferPool_getBufferWithSize(p, 0) : nullptr;
        if (block == nullptr) {
            return nullptr;
        }
    }
    PRESPsChange *c = changeIn(block, k, payloadCapacity);
    if (payloadCapacity == 0 || k != 0) {
        return c;
    }
    c->payload = takeLarge(self, payloadCapacity);
    if (c->payload == nullptr) {
        c->payload = OVXOsapiHeap_allocateArray<unsigned char>(payloadCapacity, "PRESPsPayload");
    }
    if (c->payload == nullptr) {
        PRESPsChangePool_put(self, c);
        return nullptr;
    }
    c->payloadOnHeap = true;
    return c;
}

}  // namespace

PRESPsChange *PRESPsChangePool_get(PRESPsChangePool *self, std::uint32_t payloadCapacity) {
    const std::uint8_t k = classOf(payloadCapacity);
    // A payload that fits a class (or none) takes the spare block of its
    // class when there is one: a steady write and take needs no more.
    if (k != 0 || payloadCapacity == 0) {
        if (void *block = self->spare[k].exchange(nullptr, std::memory_order_acquire)) {
            return changeIn(block, k, payloadCapacity);
        }
    }
    return getSlow(self, payloadCapacity, k);
}

unsigned char *PRESPsChangePool_room(PRESPsChange *change, std::uint32_t *capacity) {
    *capacity = CLASS_CAPACITY[change->sizeClass];
    return *capacity != 0 ? reinterpret_cast<unsigned char *>(change) + kChangeHeader : nullptr;
}

void PRESPsChangePool_put(PRESPsChangePool *self, PRESPsChange *change) {
    if (change->payloadOnHeap) {
        keepLarge(self, change->payload);
    }
    const std::uint8_t k = change->sizeClass;
    change->~PRESPsChange();
    void *expected = nullptr;
    if (!self->spare[k].compare_exchange_strong(expected, change, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        pushReleased(self->released[k], change);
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
    return OVXOsapiGuid_equals(g, unknown);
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

PRESFilterSampleInfo PRESPsChange_filterInfo(const PRESPsChange *change) {
    const auto octets = [](const MIGRtpsGuid &guid) {
        DDS_GUID_t out{};
        OVXOsapiGuid_toOctets(&guid, out.value);
        return out;
    };
    PRESFilterSampleInfo info{};
    info.sampleIdentity.writer_guid = octets(change->identityGuid);
    info.sampleIdentity.sequence_number = change->identitySn;
    const PRESPsChangeRare &rare = PRESPsChange_rareView(change);
    info.relatedSampleIdentity.writer_guid = octets(rare.relatedGuid);
    info.relatedSampleIdentity.sequence_number = rare.relatedSn;
    info.relatedReaderGuid = octets(rare.relatedReaderGuid);
    info.sourceGuid = octets(rare.sourceGuid);
    info.relatedSourceGuid = octets(rare.relatedSourceGuid);
    info.priority = rare.priority;
    return info;
}
