// Semaphores and mutexes of the core layer, and the process-wide locks.
//
// A semaphore is one of three kinds: a binary semaphore (gives saturate at
// one, so a give that comes before the take is never lost), a counting
// semaphore (bounded by the property's maximum), and a mutex (re-entrant for
// the thread that holds it; only that thread may give it). A take may be
// bounded by a timeout, and a timeout is reported apart from an error.
// core/reda/LockGuard.h holds a semaphore or a process-wide lock for a
// scope; core/reda/LockOrder.h gives the order of every lock.
#pragma once

#include <cstdint>
#include <mutex>

enum : std::uint32_t {
    OVX_OSAPI_SEMAPHORE_KIND_COUNTING = 0x02020008u,
    OVX_OSAPI_SEMAPHORE_KIND_BINARY = 0x02020009u,
    OVX_OSAPI_SEMAPHORE_KIND_MUTEX = 0x0202000Au,
};

// Initial and maximum count of a counting semaphore; ignored by the other
// kinds. Without a property a counting semaphore starts at 0 and is bounded
// by INT32_MAX.
struct OVXOsapiSemaphoreProperty {
    std::int32_t initialCount;
    std::int32_t maxCount;
};

enum OVXOsapiSemaphoreStatus {
    OVX_OSAPI_SEMAPHORE_STATUS_OK = 0,
    OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT = 1,
    OVX_OSAPI_SEMAPHORE_STATUS_ERROR = 2,
};

// A take without a bound.
constexpr std::int64_t OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE = -1;

struct OVXOsapiSemaphore;

// NULL for an unknown kind, an inconsistent property or an exhausted heap.
OVXOsapiSemaphore *OVXOsapiSemaphore_new(std::uint32_t kind, const OVXOsapiSemaphoreProperty *property);
// Deleting a NULL semaphore does nothing.
void OVXOsapiSemaphore_delete(OVXOsapiSemaphore *self);

// Takes the semaphore, waiting at most timeoutNanosec nanoseconds (0: do not
// wait; OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE: no bound).
OVXOsapiSemaphoreStatus OVXOsapiSemaphore_takeTimeout(OVXOsapiSemaphore *self, std::int64_t timeoutNanosec);
OVXOsapiSemaphoreStatus OVXOsapiSemaphore_take(OVXOsapiSemaphore *self);

// False for a NULL semaphore, a mutex given by a thread that does not hold
// it, or a counting semaphore already at its maximum.
bool OVXOsapiSemaphore_give(OVXOsapiSemaphore *self);

// Process-wide locks: re-entrant for the thread that holds them. The
// platform's lock guards the lazily built process state of the library.
struct OVXOsapiGlobalLock {
    std::recursive_mutex mutex;
};
extern OVXOsapiGlobalLock OVXOsapi_global_lock;

bool OVXOsapi_globalLock(OVXOsapiGlobalLock *lock);
bool OVXOsapi_globalUnlock(OVXOsapiGlobalLock *lock);
