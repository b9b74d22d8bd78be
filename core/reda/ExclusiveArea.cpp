// Exclusive areas and their lock-order checks. The order is checked only in
// debug builds, where an enter out of order is logged and refused; long
// holds are timed only for the levels a worker asks to track.
#include "core/reda/ExclusiveArea.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_log.h"

struct REDAExclusiveArea {
    // Read-only after creation.
    int level = 0;
    std::string name;
    REDAWorkerFactory *factory = nullptr;
    // The area itself.
    std::mutex mutex;
    // Atomic: written only by the holder while it holds `mutex`, read by any
    // worker to recognise its own re-entry.
    std::atomic<REDAWorker *> owner{nullptr};
    // Guarded by `mutex`: the holder's nesting count.
    int depth = 0;
    // The creator's reference and those of the records that lock it after
    // their entity is gone (retain).
    std::atomic<int> refs{1};
};

namespace {

constexpr const char *kEnterMethod = "REDAWorker_enterExclusiveArea";

void logRefusedEnter(const REDAWorker *worker, const REDAExclusiveArea *area, const char *reason) {
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE, kEnterMethod,
                              OVX_LOG_ASSERT_FAILURE_s, "worker \"%s\" enters \"%s\" (level %d) %s",
                              worker->name.c_str(), area->name.c_str(), area->level, reason);
}

#ifdef DDS_C_DEBUG_CHECKS
// An enter that would break the lock order; logged.
bool breaksLockOrder(const REDAWorker *worker, const REDAExclusiveArea *area) {
    for (int i = 0; i < worker->heldAreaCount; ++i) {
        const REDAExclusiveArea *held = worker->heldAreas[i];
        if (held->level >= area->level) {
            DDSLog_messageParamString(
                OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE, kEnterMethod, OVX_LOG_ASSERT_FAILURE_s,
                "exclusive area order: worker \"%s\" holds \"%s\" (level %d) and enters "
                "\"%s\" (level %d)",
                worker->name.c_str(), held->name.c_str(), held->level, area->name.c_str(), area->level);
            return true;
        }
    }
    if (REDALeafLock_heldByThread() > 0) {
        logRefusedEnter(worker, area, "while its thread holds a leaf lock");
        return true;
    }
    return false;
}
#endif

// The start of a hold that time-based logging tracks, else 0.
std::int64_t trackedHoldStart(const REDAWorker *worker, const REDAExclusiveArea *area) {
    const REDAWorkerEaTimeBasedLogging &logging = worker->eaTimeBasedLogging;
    if (logging.thresholdNanoseconds <= 0 || area->level > logging.trackedLevel) {
        return 0;
    }
    const std::int64_t now = OVXOsapi_monotonicNs();
    return now != 0 ? now : 1;
}

// Called once the area is given back, so that logging holds nothing of it.
void reportLongHold(const REDAWorker *worker, const REDAExclusiveArea *area, std::int64_t since) {
    const std::int64_t held = OVXOsapi_monotonicNs() - since;
    if (held <= worker->eaTimeBasedLogging.thresholdNanoseconds) {
        return;
    }
    DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_INFRASTRUCTURE, "REDAWorker_leaveExclusiveArea",
                              OVX_LOG_ANY_s, "worker \"%s\" held \"%s\" (level %d) for %lld us (threshold %lld us)",
                              worker->name.c_str(), area->name.c_str(), area->level,
                              static_cast<long long>(held / 1000),
                              static_cast<long long>(worker->eaTimeBasedLogging.thresholdNanoseconds / 1000));
}

}  // namespace

REDAExclusiveArea *REDAWorkerFactory_createExclusiveAreaEx(REDAWorkerFactory *factory, int level, const char *name) {
    if (factory == nullptr) {
        return nullptr;
    }
    auto *area = OVXOsapiHeap_new<REDAExclusiveArea>("REDAExclusiveArea");
    if (area == nullptr) {
        return nullptr;
    }
    try {
        area->name = name != nullptr ? name : "";
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(area);
        return nullptr;
    }
    area->level = level;
    area->factory = factory;
    return area;
}

void REDAWorkerFactory_destroyExclusiveArea(REDAWorkerFactory *, REDAExclusiveArea *area) {
    REDAExclusiveArea_release(area);
}

void REDAExclusiveArea_retain(REDAExclusiveArea *area) {
    if (area != nullptr) {
        area->refs.fetch_add(1, std::memory_order_relaxed);
    }
}

void REDAExclusiveArea_release(REDAExclusiveArea *area) {
    if (area == nullptr) {
        return;
    }
    const auto before = area->refs.fetch_sub(1, std::memory_order_acq_rel);
    OVX_ASSERT(before > 0);
    if (before == 1) {
        OVXOsapiHeap_delete(area);
    }
}

int REDAExclusiveArea_getLevel(const REDAExclusiveArea *area) { return area != nullptr ? area->level : 0; }

const char *REDAExclusiveArea_getName(const REDAExclusiveArea *area) {
    return area != nullptr ? area->name.c_str() : nullptr;
}

bool REDAWorker_isInExclusiveArea(const REDAWorker *worker, const REDAExclusiveArea *area) {
    return worker != nullptr && area != nullptr && area->owner.load(std::memory_order_relaxed) == worker;
}

bool REDAWorker_enterExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area) {
    if (worker == nullptr || area == nullptr) {
        return false;
    }
    if (area->owner.load(std::memory_order_relaxed) == worker) {
        ++area->depth;
        return true;
    }
#ifdef DDS_C_DEBUG_CHECKS
    if (breaksLockOrder(worker, area)) {
        return false;
    }
#endif
    if (worker->heldAreaCount == REDA_WORKER_MAX_HELD_AREAS) {
        logRefusedEnter(worker, area, "holding the most areas a worker may hold");
        return false;
    }
    area->mutex.lock();
    worker->heldSince[worker->heldAreaCount] = trackedHoldStart(worker, area);
    worker->heldAreas[worker->heldAreaCount++] = area;
    area->owner.store(worker, std::memory_order_relaxed);
    area->depth = 1;
    return true;
}

bool REDAWorker_leaveExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area) {
    if (worker == nullptr || area == nullptr || area->owner.load(std::memory_order_relaxed) != worker) {
        return false;
    }
    OVX_ASSERT(area->depth > 0);
    if (--area->depth > 0) {
        return true;
    }
    area->owner.store(nullptr, std::memory_order_relaxed);
    std::int64_t since = 0;
    // Areas are mostly left in the reverse order: search from the end.
    for (int i = worker->heldAreaCount - 1; i >= 0; --i) {
        if (worker->heldAreas[i] == area) {
            since = worker->heldSince[i];
            for (int j = i + 1; j < worker->heldAreaCount; ++j) {
                worker->heldAreas[j - 1] = worker->heldAreas[j];
                worker->heldSince[j - 1] = worker->heldSince[j];
            }
            --worker->heldAreaCount;
            worker->heldAreas[worker->heldAreaCount] = nullptr;
            worker->heldSince[worker->heldAreaCount] = 0;
            break;
        }
    }
    area->mutex.unlock();
    if (since != 0) {
        reportLongHold(worker, area, since);
    }
    if (worker->heldAreaCount == 0 && worker->onAreasLeft != nullptr) {
        // Taken off first: the call may enter and leave areas of its own.
        void (*run)(void *) = worker->onAreasLeft;
        void *param = worker->onAreasLeftParam;
        worker->onAreasLeft = nullptr;
        worker->onAreasLeftParam = nullptr;
        run(param);
    }
    return true;
}

bool REDAWorker_callWhenAreasLeft(REDAWorker *worker, void (*run)(void *), void *param) {
    if (worker == nullptr || run == nullptr || worker->heldAreaCount == 0 || worker->onAreasLeft != nullptr) {
        return false;
    }
    worker->onAreasLeft = run;
    worker->onAreasLeftParam = param;
    return true;
}
