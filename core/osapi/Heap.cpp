// The core heap.
//
// Every block is preceded by a header that records its kind, its size and
// its state (live or free). A freed block is never handed back to the
// system: it goes onto the free list of its size and alignment class, where
// its header stays readable. So a second free of the same pointer finds the
// header saying "free", is logged and ignored, and the block can never sit
// on a free list twice (which would hand it out to two owners). The heap
// never writes into the user part of a freed block; its free-list link
// lives in the header. A large freed block keeps its address but gives its
// pages back to the system (they read as zeros when the block is reused),
// so a process that once held a large buffer does not keep its memory.
//
// Locks: each free list has its own mutex, held only to push or pop.
// The header's state word is changed with atomic compare-and-swap, so two
// racing frees of one block cannot both succeed.
#include "core/osapi/Heap.h"
#include "core/osapi/HeapCapacity.h"
#include "core/osapi/HeapMonitor.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

#include "core/osapi/Report.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define OVX_HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define OVX_HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define OVX_HEAP_POISON(p, n) ((void)(p), (void)(n))
#define OVX_HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr std::size_t kDefaultAlignment = 16;
// Alignment classes: 16 (and anything smaller), 32, ..., 4096.
constexpr int kAlignClasses = 9;
constexpr std::size_t kMaxAlignment = kDefaultAlignment << (kAlignClasses - 1);
constexpr int kSizeClasses = OVX_OSAPI_HEAP_SIZE_CLASSES;

struct alignas(16) BlockHeader {
    union {
        const char *typeName;   // while live
        BlockHeader *nextFree;  // while on a free list
    };
    std::size_t size;  // bytes asked for
    DDS_UnsignedLong kind;
    DDS_UnsignedLong state;  // kStateLive or kStateFree; atomic
    std::uint8_t sizeClass;
    std::uint8_t alignClass;
};
static_assert(sizeof(BlockHeader) == 32, "the header keeps 16-byte alignment");

constexpr DDS_UnsignedLong kStateLive = 0x48454150u;  // "HEAP"
constexpr DDS_UnsignedLong kStateFree = 0x46524545u;  // "FREE"

struct FreeList {
    std::mutex mutex;
    BlockHeader *head = nullptr;
};

// The heap is one per process: blocks move freely between participants.
FreeList g_freeLists[kAlignClasses][kSizeClasses];

// Failure injection for tests, counted over the whole heap.
std::atomic<long> g_failAfter{0};
std::atomic<bool> g_failRepeat{false};
std::atomic<std::size_t> g_failuresHit{0};
std::atomic<std::size_t> g_liveBlocks{0};
std::atomic<std::size_t> g_allocatedBytes{0};
// The capacity of the blocks on the free lists: what the process's
// allocator counts as in use but the heap holds only for reuse.
std::atomic<std::size_t> g_keptBytes{0};

std::atomic_ref<DDS_UnsignedLong> stateOf(BlockHeader *h) { return std::atomic_ref<DDS_UnsignedLong>(h->state); }

std::size_t capacityOf(int sizeClass) { return OVXOsapiHeap_classCapacity(sizeClass); }

int sizeClassOf(std::size_t size) { return OVXOsapiHeap_sizeClassOf(size); }

// The alignment class of an alignment argument: -1 and other negative values
// ask for the default; anything else must be a power of two up to
// kMaxAlignment. Answers -1 for an alignment the heap cannot give.
int alignClassOf(int alignment) {
    if (alignment < 0) {
        return 0;
    }
    const auto a = static_cast<std::size_t>(alignment);
    if (a == 0 || !std::has_single_bit(a) || a > kMaxAlignment) {
        OVXOsapi_report({OVXOsapiReportKind::HEAP_BAD_ALIGNMENT, __FILE__, __LINE__,
                         "OVXOsapiHeap_reallocateMemoryInternal", alignment, nullptr, nullptr});
        return -1;
    }
    return a <= kDefaultAlignment ? 0 : static_cast<int>(std::bit_width(a)) - 5;
}

BlockHeader *headerOf(void *block) {
    return reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - sizeof(BlockHeader));
}

void *userOf(BlockHeader *h) { return h + 1; }

BlockHeader *popFree(int alignClass, int sizeClass) {
    FreeList &list = g_freeLists[alignClass][sizeClass];
    std::lock_guard<std::mutex> lock(list.mutex);
    BlockHeader *h = list.head;
    if (h != nullptr) {
        list.head = h->nextFree;
        g_keptBytes.fetch_sub(capacityOf(sizeClass), std::memory_order_relaxed);
    }
    return h;
}

// Blocks from this capacity on give their whole pages back when freed.
constexpr std::size_t kReleasePagesFrom = std::size_t{256} * 1024;

// A block of the class from its free list, or from the system. A kept
// block of the next class, whose pages went back to the system, serves
// before the system is asked: what the request leaves of it is never
// touched, so it costs address space only, where a new block would cost
// memory too (a table that doubles leaves its old blocks behind).
BlockHeader *takeBlock(int alignClass, int sizeClass) {
    if (BlockHeader *h = popFree(alignClass, sizeClass)) {
        return h;
    }
    if (sizeClass + 1 < kSizeClasses && capacityOf(sizeClass + 1) >= kReleasePagesFrom) {
        if (BlockHeader *h = popFree(alignClass, sizeClass + 1)) {
            return h;
        }
    }
    const std::size_t capacity = capacityOf(sizeClass);
    void *base = nullptr;
    BlockHeader *h = nullptr;
    if (alignClass == 0) {
        base = std::malloc(sizeof(BlockHeader) + capacity);
        h = static_cast<BlockHeader *>(base);
    } else {
        // The user part starts at the alignment; the header sits just
        // before it.
        const std::size_t alignment = kDefaultAlignment << alignClass;
        if (posix_memalign(&base, alignment, alignment + capacity) != 0) {
            base = nullptr;
        }
        h = base != nullptr ? reinterpret_cast<BlockHeader *>(static_cast<char *>(base) + alignment) - 1 : nullptr;
    }
    if (h == nullptr) {
        return nullptr;
    }
    h->sizeClass = static_cast<std::uint8_t>(sizeClass);
    h->alignClass = static_cast<std::uint8_t>(alignClass);
    return h;
}

// The whole pages of the user part go back to the system; the header, on
// its own page or sharing one with the user part, stays.
void releasePages(BlockHeader *h) {
    const std::size_t capacity = capacityOf(h->sizeClass);
    if (capacity < kReleasePagesFrom) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto user = reinterpret_cast<std::uintptr_t>(userOf(h));
    const std::uintptr_t first = (user + page - 1) & ~(page - 1);
    const std::uintptr_t last = (user + capacity) & ~(page - 1);
    if (last > first) {
        madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
    }
}

// A freed block is kept for reuse, never given to free(): the thread
// sanitizer would take a mutex of the next object at the same address for
// one of the freed object, and report lock orders that never met. Tell it
// that the freed object's mutexes are gone.
void forgetMutexes(BlockHeader *h) {
#if defined(__SANITIZE_THREAD__)
    // Mutexes live in records, not in the large buffers whose pages go back.
    if (capacityOf(h->sizeClass) >= kReleasePagesFrom) {
        return;
    }
    auto *user = static_cast<char *>(userOf(h));
    for (std::size_t at = 0; at + sizeof(void *) <= h->size; at += alignof(std::mutex)) {
        __tsan_mutex_destroy(user + at, 0);
    }
#else
    (void)h;
#endif
}

void putBlock(BlockHeader *h) {
    forgetMutexes(h);
    releasePages(h);
    OVX_HEAP_POISON(userOf(h), capacityOf(h->sizeClass));
    FreeList &list = g_freeLists[h->alignClass][h->sizeClass];
    std::lock_guard<std::mutex> lock(list.mutex);
    h->nextFree = list.head;
    list.head = h;
    g_keptBytes.fetch_add(capacityOf(h->sizeClass), std::memory_order_relaxed);
}

thread_local std::size_t t_refused = 0;

void *newBlock(std::size_t size, int alignment, DDS_UnsignedLong kind, const char *typeName) {
    const int alignClass = alignClassOf(alignment);
    const int sizeClass = sizeClassOf(size);
    if (alignClass < 0) {
        return nullptr;
    }
    BlockHeader *h = sizeClass < 0 || OVXOsapiHeap_injectFailureI() ? nullptr : takeBlock(alignClass, sizeClass);
    if (h == nullptr) {
        ++t_refused;
        return nullptr;
    }
    h->typeName = typeName;
    h->size = size;
    h->kind = kind;
    stateOf(h).store(kStateLive, std::memory_order_release);
    OVX_HEAP_UNPOISON(userOf(h), size);
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (OVXOsapiHeap_g_monitoring.load(std::memory_order_acquire)) [[unlikely]] {
        OVXOsapiHeap_recordAllocationI(userOf(h));
    }
    return userOf(h);
}

// A block that is not live (freed already, or never the heap's) is logged
// and answers false; a live one freed or resized with the wrong kind stops
// checked builds.
bool checkBlock(BlockHeader *h, DDS_UnsignedLong kind, const char *label, DDS_UnsignedLong state) {
    if (state != kStateLive) {
        OVXOsapi_report({OVXOsapiReportKind::HEAP_NOT_LIVE, __FILE__, __LINE__, label, 0, userOf(h),
                         state == kStateFree ? "freed already" : "not a heap block"});
        return false;
    }
#if defined(DDS_C_DEBUG_CHECKS)
    if (h->kind != kind) {
        std::fprintf(stderr, "%s: heap block %p used with kind %#x, allocated with %#x\n", label, userOf(h), kind,
                     h->kind);
        std::abort();
    }
#else
    (void)kind;
#endif
    return true;
}

}  // namespace

std::size_t OVXOsapiHeap_getBlockSize(const void *block) {
    if (block == nullptr) {
        return 0;
    }
    BlockHeader *h = headerOf(const_cast<void *>(block));
    return stateOf(h).load(std::memory_order_acquire) == kStateLive ? h->size : 0;
}

bool OVXOsapiHeap_describeBlockI(const void *block, const char **tag, std::uint32_t *kind, std::size_t *size) {
    if (block == nullptr) {
        return false;
    }
    BlockHeader *h = headerOf(const_cast<void *>(block));
    if (stateOf(h).load(std::memory_order_acquire) != kStateLive) {
        return false;
    }
    *tag = h->typeName;
    *kind = h->kind;
    *size = h->size;
    return true;
}

std::size_t OVXOsapiHeap_getLiveBlockCount() { return g_liveBlocks.load(std::memory_order_relaxed); }

std::size_t OVXOsapiHeap_getAllocatedBytes() { return g_allocatedBytes.load(std::memory_order_relaxed); }

std::size_t OVXOsapiHeap_getKeptBytes() { return g_keptBytes.load(std::memory_order_relaxed); }

void OVXOsapiHeap_failAfter(long allocations, bool repeat) {
    g_failRepeat.store(repeat, std::memory_order_relaxed);
    g_failuresHit.store(0, std::memory_order_relaxed);
    g_failAfter.store(allocations > 0 ? allocations : 0, std::memory_order_relaxed);
}

std::size_t OVXOsapiHeap_getInjectedFailureCount() { return g_failuresHit.load(std::memory_order_relaxed); }

std::size_t OVXOsapiHeap_getThreadFailureCount() { return t_refused; }

long OVXOsapiHeap_getFailureCountdown() { return g_failAfter.load(std::memory_order_relaxed); }

bool OVXOsapiHeap_injectFailureI() {
    long n = g_failAfter.load(std::memory_order_relaxed);
    while (n > 0) {
        if (n == 1 && g_failRepeat.load(std::memory_order_relaxed)) {
            g_failuresHit.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        if (g_failAfter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            if (n == 1) {
                g_failuresHit.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            return false;
        }
    }
    return false;
}

extern "C" DDS_C_API int OVXOsapiHeap_reallocateMemoryInternal(void **slot, std::size_t size, int alignment, int resize,
                                                               int /*flags*/, const char *label, DDS_UnsignedLong kind,
                                                               const char *typeName) {
    if (slot == nullptr) {
        return 0;
    }
    if (!resize || *slot == nullptr) {
        void *p = newBlock(size, alignment, kind, typeName);
        if (p == nullptr) {
            return 0;
        }
        *slot = p;
        return 1;
    }
    BlockHeader *old = headerOf(*slot);
    if (!checkBlock(old, kind, label != nullptr ? label : "OVXOsapiHeap_reallocateMemoryInternal",
                    stateOf(old).load(std::memory_order_acquire))) {
        return 0;
    }
    const int alignClass = alignClassOf(alignment);
    if (alignClass < 0) {
        return 0;
    }
    if (size <= capacityOf(old->sizeClass) && alignClass <= old->alignClass) {
        // Fits where it is.
        if (OVXOsapiHeap_injectFailureI()) {
            return 0;
        }
        OVX_HEAP_POISON(*slot, capacityOf(old->sizeClass));
        OVX_HEAP_UNPOISON(*slot, size);
        old->size = size;
        return 1;
    }
    void *p = newBlock(size, alignment, kind, old->typeName);
    if (p == nullptr) {
        return 0;
    }
    std::memcpy(p, *slot, old->size < size ? old->size : size);
    OVXOsapiHeap_freeMemoryInternal(*slot, 0, label, kind, -1);
    *slot = p;
    return 1;
}

extern "C" DDS_C_API void OVXOsapiHeap_freeMemoryInternal(void *block, int /*flags*/, const char *label,
                                                          DDS_UnsignedLong kind, DDS_LongLong /*size*/) {
    if (block == nullptr) {
        return;
    }
    BlockHeader *h = headerOf(block);
    if (label == nullptr) {
        label = "OVXOsapiHeap_freeMemoryInternal";
    }
    if (!checkBlock(h, kind, label, stateOf(h).load(std::memory_order_acquire))) {
        return;
    }
    // Only the free that turns the state from live to free owns the block.
    DDS_UnsignedLong state = kStateLive;
    if (!stateOf(h).compare_exchange_strong(state, kStateFree, std::memory_order_acq_rel)) {
        checkBlock(h, kind, label, state);
        return;
    }
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    if (OVXOsapiHeap_g_monitoring.load(std::memory_order_acquire)) [[unlikely]] {
        OVXOsapiHeap_recordFreeI(block);  // before the header is reused
    }
    putBlock(h);
}

extern "C" DDS_C_API void *OVXOsapiHeap_malloc(std::size_t size) {
    return newBlock(size, OVX_OSAPI_ALIGNMENT_DEFAULT, OVX_OSAPI_HEAP_KIND_BLOCK, "block");
}

extern "C" DDS_C_API void *OVXOsapiHeap_calloc(std::size_t count, std::size_t size) {
    if (count != 0 && size > static_cast<std::size_t>(-1) / count) {
        return nullptr;
    }
    void *p = newBlock(count * size, OVX_OSAPI_ALIGNMENT_DEFAULT, OVX_OSAPI_HEAP_KIND_BLOCK, "block");
    if (p != nullptr) {
        std::memset(p, 0, count * size);
    }
    return p;
}

extern "C" DDS_C_API void OVXOsapiHeap_free(void *block) {
    OVXOsapiHeap_freeMemoryInternal(block, 0, "OVXOsapiHeap_free", OVX_OSAPI_HEAP_KIND_BLOCK, -1);
}

char *OVXOsapiHeap_allocateString(std::size_t length) {
    if (length == static_cast<std::size_t>(-1)) {
        return nullptr;
    }
    void *p = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&p, length + 1, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
                                               "OVXOsapiHeap_allocateString", OVX_OSAPI_HEAP_KIND_STRING, "char")) {
        return nullptr;
    }
    return static_cast<char *>(p);
}

void OVXOsapiHeap_freeString(char *s) {
    OVXOsapiHeap_freeMemoryInternal(s, 0, "OVXOsapiHeap_freeString", OVX_OSAPI_HEAP_KIND_STRING, -1);
}
