// The test programs' global operator new and delete: plain malloc and free,
// with failure injection on the thread that armed it.
#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts the AllocationFailure objects alive on this thread. It is thread-local, so an object must
// be destroyed on the thread that made it, or the decrement lands on another thread's count.
thread_local int t_armed = 0;
// Counts nested AllocationCountingPause objects; operator new counts again only when it is back at
// 0.
thread_local int t_paused = 0;
std::atomic<int> g_armedEverywhere{0};

// The heap's switch is asked last. The && stops early on an unarmed or paused thread, so an
// allocation there does not use up the count towards the n-th.
bool failNow() {
    return (t_armed > 0 || g_armedEverywhere.load(std::memory_order_relaxed) > 0) && t_paused == 0 &&
           OVXOsapiHeap_injectFailureI();
}

void *allocate(std::size_t size, std::size_t alignment) noexcept {
    if (failNow()) {
        return nullptr;
    }
    // malloc(0) may return null, which the callers would take for a failure, while operator new
    // must give a usable pointer for size 0.
    if (size == 0) {
        size = 1;
    }
    // The forms without an align_val_t pass 0 and so land here too. Only a stricter alignment, for
    // example 64, goes on to posix_memalign.
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    void *p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void *allocateOrThrow(std::size_t size, std::size_t alignment) {
    void *p = allocate(size, alignment);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

// The switch is set before the thread is armed, so operator new on this thread does not count
// against an earlier setting.
AllocationFailure::AllocationFailure(long n, bool repeat, AllocationScope scope) : scope_(scope) {
    OVXOsapiHeap_failAfter(n, repeat);
    ++t_armed;
    if (scope_ == AllocationScope::AllThreads) {
        g_armedEverywhere.fetch_add(1, std::memory_order_relaxed);
    }
}

// Undoes the constructor in reverse, disarming operator new before the switch is reset. Read
// failuresHit() before this runs, as allocationSweep does.
AllocationFailure::~AllocationFailure() {
    if (scope_ == AllocationScope::AllThreads) {
        g_armedEverywhere.fetch_sub(1, std::memory_order_relaxed);
    }
    --t_armed;
    OVXOsapiHeap_failAfter(0);
}

AllocationCountingPause::AllocationCountingPause() { ++t_paused; }
AllocationCountingPause::~AllocationCountingPause() { --t_paused; }

void *operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void *operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size, 0); }
void *operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void *operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void *operator new(std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void *operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t &) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}

// Memory from malloc and from posix_memalign both goes back through free, so the delete forms need
// neither the size nor the alignment they are handed.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
