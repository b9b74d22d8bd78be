#include "src/domain/DomainParticipantFactory.h"

#include "core/osapi/Heap.h"
#include "src/domain/DomainParticipantGlobals.h"

extern "C" {
const OVXLogMessageTemplate DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d = {
    0x020F0049,
    "ERROR: Failed to delete the DomainParticipantFactory instance. Not all the participants created were destroyed "
    "(%d left).\n"};
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Published with release once built under the process-wide lock, so the
// fast path of get_instance sees a complete factory.
constinit std::atomic<DDS_DomainParticipantFactory *> g_instance{nullptr};

void freeFactory(DDS_DomainParticipantFactory *self) {
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    OVXOsapiHeap_delete(self);
}

}  // namespace

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI() {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_newI";
    auto *self = OVXOsapiHeap_new<DDS_DomainParticipantFactory>("struct DDS_DomainParticipantFactoryImpl");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant factory");
        return nullptr;
    }
    self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "DomainParticipantFactory Mutex");
        freeFactory(self);
        return nullptr;
    }
    if (DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "participant globals");
        freeFactory(self);
        return nullptr;
    }
    return self;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_deleteI(DDS_DomainParticipantFactory *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_deleteI";
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "factory instance: mutex already deleted");
        return DDS_RETCODE_ERROR;
    }
    const DDS_Long participants = self->participantCount.load();
    if (participants != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d,
                         static_cast<int>(participants));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Wait for anyone still inside a factory-mutex section.
    if (DDS_DomainParticipantFactory_lockI(self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantFactory_unlockI(self) != DDS_RETCODE_OK) {
        return DDS_RETCODE_ERROR;
    }
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    const DDS_ReturnCode_t globalsResult = DDS_DomainParticipantGlobals_finalizeI(
        DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    OVXOsapiHeap_delete(self);
    if (globalsResult != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void) {
    DDS_DomainParticipantFactory *instance = g_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    OVXOsapi_globalLock(&OVXOsapi_global_lock);
    instance = g_instance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = DDS_DomainParticipantFactory_newI();
        if (instance != nullptr) {
            g_instance.store(instance, std::memory_order_release);
        } else {
            DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_get_instance", OVX_LOG_CREATION_FAILURE_s,
                             "participant factory");
        }
    }
    OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
    return instance;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void) {
    if (g_instance.load(std::memory_order_acquire) == nullptr) {
        return DDS_RETCODE_OK;
    }
    OVXOsapi_globalLock(&OVXOsapi_global_lock);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_DomainParticipantFactory *instance = g_instance.load(std::memory_order_relaxed);
    if (instance != nullptr) {
        result = DDS_DomainParticipantFactory_deleteI(instance);
        if (result == DDS_RETCODE_OK) {
            g_instance.store(nullptr, std::memory_order_release);
        }
    }
    OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self) {
    return DDS_DomainParticipantGlobals_useMutexI(self != nullptr ? self->mutex : nullptr, true,
                                                  "DDS_DomainParticipantFactory_lockI", "DomainParticipantFactory");
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self) {
    return DDS_DomainParticipantGlobals_useMutexI(self != nullptr ? self->mutex : nullptr, false,
                                                  "DDS_DomainParticipantFactory_unlockI", "DomainParticipantFactory");
}

REDAExclusiveArea *DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipantFactory *self, int level,
                                                          const char *name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_EA";
    REDAWorkerFactory *workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(self, nullptr);
    if (workerFactory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "worker factory");
        return nullptr;
    }
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveAreaEx(workerFactory, level, name);
    if (area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_ss, "EA: ",
                         name != nullptr ? name : "UNNAMED_EA");
    }
    return area;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *, REDAExclusiveArea *area) {
    if (area != nullptr) {
        REDAWorkerFactory_destroyExclusiveArea(DDS_DomainParticipantGlobals_get_worker_factoryI(), area);
    }
    return DDS_RETCODE_OK;
}
