// Semaphores of three kinds in one record over a mutex and a condition
// variable, and the process-wide locks, which are one per process by
// definition.
#include "core/osapi/thread/Semaphore.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <thread>

#include "core/osapi/Heap.h"

// All kinds share one record: count holds the available units of a binary or counting semaphore,
// while a mutex kind is described by owner and depth and leaves count alone. A take waits on the
// condition variable until the state of its kind allows it, and changes that state before
// unlocking; a give reverses the change and wakes one waiter. The internal mutex covers only this
// bookkeeping and is not held while a caller holds the semaphore. The process-wide locks bypass
// the record and use their recursive mutex directly.
struct OVXOsapiSemaphore {
    std::uint32_t kind = 0;
    std::mutex mutex;
    std::condition_variable available;
    std::int32_t count = 0;
    std::int32_t maxCount = 1;
    // Mutex kind only.
    std::thread::id owner;
    // Takes the owner has not yet given back; 0 means free, and owner counts only above 0.
    std::int32_t depth = 0;
};

OVXOsapiGlobalLock OVXOsapi_global_lock;

OVXOsapiSemaphore *OVXOsapiSemaphore_new(std::uint32_t kind, const OVXOsapiSemaphoreProperty *property) {
    std::int32_t initial = 0;
    std::int32_t maximum = 1;
    switch (kind) {
        case OVX_OSAPI_SEMAPHORE_KIND_BINARY:
        case OVX_OSAPI_SEMAPHORE_KIND_MUTEX:
            break;
        case OVX_OSAPI_SEMAPHORE_KIND_COUNTING:
            maximum = std::numeric_limits<std::int32_t>::max();
            if (property != nullptr) {
                initial = property->initialCount;
                maximum = property->maxCount;
            }
            // Equal values are accepted: {2, 2} starts full, so a give fails until something is
            // taken, while {3, 2} is refused.
            if (initial < 0 || maximum < 1 || initial > maximum) {
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    OVXOsapiSemaphore *self = OVXOsapiHeap_new<OVXOsapiSemaphore>("OVXOsapiSemaphore");
    if (self == nullptr) {
        return nullptr;
    }
    self->kind = kind;
    self->count = initial;
    self->maxCount = maximum;
    return self;
}

void OVXOsapiSemaphore_delete(OVXOsapiSemaphore *self) { OVXOsapiHeap_delete(self); }

OVXOsapiSemaphoreStatus OVXOsapiSemaphore_takeTimeout(OVXOsapiSemaphore *self, std::int64_t timeoutNanosec) {
    if (self == nullptr) {
        return OVX_OSAPI_SEMAPHORE_STATUS_ERROR;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    const bool isMutex = self->kind == OVX_OSAPI_SEMAPHORE_KIND_MUTEX;
    const std::thread::id me = std::this_thread::get_id();
    // The holder must not reach the wait below: it would wait for a depth of 0 that only it can
    // bring about.
    if (isMutex && self->depth > 0 && self->owner == me) {
        ++self->depth;
        return OVX_OSAPI_SEMAPHORE_STATUS_OK;
    }
    // Tested before the first sleep and after each wake, so an earlier give is seen at once and a
    // spurious wake goes back to waiting.
    auto ready = [&] { return isMutex ? self->depth == 0 : self->count > 0; };
    if (timeoutNanosec < 0) {
        self->available.wait(lock, ready);
    } else if (!self->available.wait_for(lock, std::chrono::nanoseconds(timeoutNanosec), ready)) {
        return OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT;
    }
    if (isMutex) {
        self->owner = me;
        self->depth = 1;
    } else {
        --self->count;
    }
    return OVX_OSAPI_SEMAPHORE_STATUS_OK;
}

OVXOsapiSemaphoreStatus OVXOsapiSemaphore_take(OVXOsapiSemaphore *self) {
    return OVXOsapiSemaphore_takeTimeout(self, OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE);
}

bool OVXOsapiSemaphore_give(OVXOsapiSemaphore *self) {
    if (self == nullptr) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        switch (self->kind) {
            case OVX_OSAPI_SEMAPHORE_KIND_MUTEX:
                if (self->depth == 0 || self->owner != std::this_thread::get_id()) {
                    return false;
                }
                // An inner give, say from depth 3 to 2, leaves the mutex held and wakes nobody.
                if (--self->depth > 0) {
                    return true;
                }
                self->owner = std::thread::id();
                break;
            case OVX_OSAPI_SEMAPHORE_KIND_BINARY:
                // Two gives in a row still let only one take through, and both answer true.
                self->count = 1;
                break;
            default:
                if (self->count >= self->maxCount) {
                    return false;
                }
                ++self->count;
                break;
        }
    }
    // Notified after the internal mutex is released, so the woken thread does not block on it at
    // once.
    self->available.notify_one();
    return true;
}

bool OVXOsapi_globalLock(OVXOsapiGlobalLock *lock) {
    if (lock == nullptr) {
        return false;
    }
    lock->mutex.lock();
    return true;
}

bool OVXOsapi_globalUnlock(OVXOsapiGlobalLock *lock) {
    if (lock == nullptr) {
        return false;
    }
    // The calling thread must hold the lock; ownership is not checked here, and each lock call
    // needs its own unlock.
    lock->mutex.unlock();
    return true;
}
