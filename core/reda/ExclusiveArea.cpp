#include "core/reda/ExclusiveArea.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_log.h"

struct REDAExclusiveArea {
    int level = 0;
    std::string name;
    REDAWorkerFactory *factory = nullptr;
    std::mutex mutex;
    // Written only by the holder while it holds `mutex`; read by any worker
    // to recognise its own re-entry.
    std::atomic<REDAWorker *> owner{nullptr};
    int depth = 0;
};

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
    OVXOsapiHeap_delete(area);
}

int REDAExclusiveArea_getLevel(const REDAExclusiveArea *area) {
    return area != nullptr ? area->level : 0;
}

const char *REDAExclusiveArea_getName(const REDAExclusiveArea *area) {
    return area != nullptr ? area->name.c_str() : nullptr;
}

bool REDAWorker_isInExclusiveArea(const REDAWorker *worker, const REDAExclusiveArea *area) {
    return worker != nullptr && area != nullptr && area->owner.load(std::memory_order_relaxed) == worker;
}

bool REDAWorker_enterExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area) {
    static const char *const METHOD_NAME = "REDAWorker_enterExclusiveArea";
    if (worker == nullptr || area == nullptr) {
        return false;
    }
    if (area->owner.load(std::memory_order_relaxed) == worker) {
        ++area->depth;
        return true;
    }
#ifdef DDS_C_DEBUG_CHECKS
    for (const REDAExclusiveArea *held : worker->heldAreas) {
        if (held->level >= area->level) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_INFRASTRUCTURE, METHOD_NAME,
                                      OVX_LOG_ASSERT_FAILURE_s,
                                      "exclusive area order: worker \"%s\" holds \"%s\" (level %d) and enters "
                                      "\"%s\" (level %d)",
                                      worker->name.c_str(), held->name.c_str(), held->level,
                                      area->name.c_str(), area->level);
            return false;
        }
    }
#else
    (void)METHOD_NAME;
#endif
    try {
        worker->heldAreas.push_back(area);
    } catch (const std::bad_alloc &) {
        return false;
    }
    area->mutex.lock();
    area->owner.store(worker, std::memory_order_relaxed);
    area->depth = 1;
    return true;
}

bool REDAWorker_leaveExclusiveArea(REDAWorker *worker, REDAExclusiveArea *area) {
    if (worker == nullptr || area == nullptr || area->owner.load(std::memory_order_relaxed) != worker) {
        return false;
    }
    if (--area->depth > 0) {
        return true;
    }
    area->owner.store(nullptr, std::memory_order_relaxed);
    auto it = std::find(worker->heldAreas.rbegin(), worker->heldAreas.rend(), area);
    if (it != worker->heldAreas.rend()) {
        worker->heldAreas.erase(std::next(it).base());
    }
    area->mutex.unlock();
    return true;
}
