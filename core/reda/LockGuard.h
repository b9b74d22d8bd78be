// One guard for every lock that the library takes and gives by hand: an
// exclusive area (entered with a worker), a core semaphore or mutex, or a
// process-wide lock. The lock is given back on every way out of the scope;
// release() gives it back early and answers whether that worked, for the
// callers that report a failed unlock, and acquire() takes it again after
// a release (for a section that must run without the lock).
#pragma once

#include <cstdint>

#include "core/osapi/thread/Semaphore.h"
#include "core/reda/ExclusiveArea.h"

class REDALockGuard {
public:
    // Enters area with worker.
    REDALockGuard(REDAWorker *worker, REDAExclusiveArea *area)
        : kind_(Kind::AREA), worker_(worker), area_(area), held_(REDAWorker_enterExclusiveArea(worker, area)) {}
    // Takes the semaphore, waiting at most timeoutNanosec.
    explicit REDALockGuard(OVXOsapiSemaphore *semaphore,
                           std::int64_t timeoutNanosec = OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE)
        : kind_(Kind::SEMAPHORE), semaphore_(semaphore), timeout_(timeoutNanosec) {
        acquire();
    }
    // Takes the process-wide lock; NULL takes nothing (for callers that
    // already hold it).
    explicit REDALockGuard(OVXOsapiGlobalLock *lock)
        : kind_(Kind::GLOBAL), global_(lock), held_(lock != nullptr && OVXOsapi_globalLock(lock)) {}
    ~REDALockGuard() { release(); }
    REDALockGuard(const REDALockGuard &) = delete;
    REDALockGuard &operator=(const REDALockGuard &) = delete;

    bool held() const { return held_; }
    // Of a semaphore take: tells a timeout from an error.
    OVXOsapiSemaphoreStatus status() const { return status_; }

    // Takes the lock again after a release; true when it is held.
    bool acquire() {
        if (held_) {
            return true;
        }
        switch (kind_) {
            case Kind::AREA:
                held_ = REDAWorker_enterExclusiveArea(worker_, area_);
                break;
            case Kind::SEMAPHORE:
                status_ = OVXOsapiSemaphore_takeTimeout(semaphore_, timeout_);
                held_ = status_ == OVX_OSAPI_SEMAPHORE_STATUS_OK;
                break;
            case Kind::GLOBAL:
                held_ = global_ != nullptr && OVXOsapi_globalLock(global_);
                break;
        }
        return held_;
    }

    // Gives the lock back now; true when nothing was held.
    bool release() {
        if (!held_) {
            return true;
        }
        held_ = false;
        switch (kind_) {
            case Kind::AREA:
                return REDAWorker_leaveExclusiveArea(worker_, area_);
            case Kind::SEMAPHORE:
                return OVXOsapiSemaphore_give(semaphore_);
            case Kind::GLOBAL:
                return OVXOsapi_globalUnlock(global_);
        }
        return false;
    }

private:
    enum class Kind { AREA, SEMAPHORE, GLOBAL };
    Kind kind_;
    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *area_ = nullptr;
    OVXOsapiSemaphore *semaphore_ = nullptr;
    OVXOsapiGlobalLock *global_ = nullptr;
    std::int64_t timeout_ = OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE;
    OVXOsapiSemaphoreStatus status_ = OVX_OSAPI_SEMAPHORE_STATUS_OK;
    bool held_ = false;
};
