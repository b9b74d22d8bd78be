#include "core/osapi/Heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every block is preceded by a header that records its kind and size, so a
// block freed with the wrong kind is caught in checked builds.
struct alignas(16) BlockHeader {
    std::size_t size;
    DDS_UnsignedLong kind;
    DDS_UnsignedLong magic;
    const char *typeName;
};
static_assert(sizeof(BlockHeader) % 16 == 0, "header keeps 16-byte alignment");

constexpr DDS_UnsignedLong kMagicLive = 0x48454150u;   // "HEAP"
constexpr DDS_UnsignedLong kMagicFreed = 0x46524545u;  // "FREE"

std::atomic<long> g_failAfter{0};
std::atomic<std::size_t> g_liveBlocks{0};

bool injectFailure() {
    long n = g_failAfter.load(std::memory_order_relaxed);
    while (n > 0) {
        if (g_failAfter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            return n == 1;
        }
    }
    return false;
}

BlockHeader *headerOf(void *block) {
    return reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - sizeof(BlockHeader));
}

void *newBlock(std::size_t size, DDS_UnsignedLong kind, const char *typeName) {
    if (injectFailure() || size > static_cast<std::size_t>(-1) - sizeof(BlockHeader)) {
        return nullptr;
    }
    auto *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) {
        return nullptr;
    }
    h->size = size;
    h->kind = kind;
    h->magic = kMagicLive;
    h->typeName = typeName;
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

void checkBlock([[maybe_unused]] BlockHeader *h, [[maybe_unused]] DDS_UnsignedLong kind,
                [[maybe_unused]] const char *label) {
#if defined(DDS_C_DEBUG_CHECKS)
    if (h->magic != kMagicLive || h->kind != kind) {
        std::fprintf(stderr, "%s: heap block %p freed with kind %#x, allocated with %#x (%s)\n",
                     label, static_cast<void *>(h + 1), kind, h->kind,
                     h->magic == kMagicLive ? "live" : "not live");
        std::abort();
    }
#endif
}

}  // namespace

std::size_t OVXOsapiHeap_getLiveBlockCount() { return g_liveBlocks.load(std::memory_order_relaxed); }

void OVXOsapiHeap_failAfter(long allocations) { g_failAfter.store(allocations, std::memory_order_relaxed); }

extern "C" DDS_C_API int OVXOsapiHeap_reallocateMemoryInternal(
    void **slot, std::size_t size, int /*alignment*/, int resize, int /*flags*/,
    const char * /*label*/, DDS_UnsignedLong kind, const char *typeName) {
    if (slot == nullptr) {
        return 0;
    }
    if (!resize || *slot == nullptr) {
        void *p = newBlock(size, kind, typeName);
        if (p == nullptr) {
            return 0;
        }
        *slot = p;
        return 1;
    }
    BlockHeader *old = headerOf(*slot);
    checkBlock(old, kind, "OVXOsapiHeap_reallocateMemoryInternal");
    if (injectFailure() || size > static_cast<std::size_t>(-1) - sizeof(BlockHeader)) {
        return 0;
    }
    auto *h = static_cast<BlockHeader *>(std::realloc(old, sizeof(BlockHeader) + size));
    if (h == nullptr) {
        return 0;
    }
    h->size = size;
    *slot = h + 1;
    return 1;
}

extern "C" DDS_C_API void OVXOsapiHeap_freeMemoryInternal(
    void *block, int /*flags*/, const char *label, DDS_UnsignedLong kind, DDS_LongLong /*size*/) {
    if (block == nullptr) {
        return;
    }
    BlockHeader *h = headerOf(block);
    checkBlock(h, kind, label != nullptr ? label : "OVXOsapiHeap_freeMemoryInternal");
    h->magic = kMagicFreed;
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(h);
}

extern "C" DDS_C_API void *OVXOsapiHeap_malloc(std::size_t size) {
    return newBlock(size, OVX_OSAPI_HEAP_KIND_BLOCK, "block");
}

extern "C" DDS_C_API void *OVXOsapiHeap_calloc(std::size_t count, std::size_t size) {
    if (count != 0 && size > static_cast<std::size_t>(-1) / count) {
        return nullptr;
    }
    void *p = newBlock(count * size, OVX_OSAPI_HEAP_KIND_BLOCK, "block");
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
