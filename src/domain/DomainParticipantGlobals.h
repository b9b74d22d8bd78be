// The participant globals: the one process-wide, reference-counted record
// behind every entity, condition and wait-set. It owns the worker factory
// from which every thread gets its worker and every exclusive area is made,
// the thread-specific-storage keys of the workers, and the per-worker
// callback information on which the callback guard decides.
#pragma once

#include <atomic>

#include "core/clock/Clock.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Semaphore.h"
#include "core/osapi/Thread.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/InlineList.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain.h"
#include "src/domain/MonitoringHost.h"
#include "src/domain/Registry.h"

// What a worker records while a listener callback runs on it.
struct DDS_CallbackInfo {
    DDS_Entity *entity;                  // NULL: no callback runs
    REDAExclusiveArea *exclusiveArea;    // the entity's area
    DDS_UnsignedLong statusKind;         // of the outermost callback
    DDS_Boolean recursionForbidden;
    DDS_Long depth;                      // nested callbacks
};

struct DDS_DomainParticipantGlobals {
    // NULL while the globals do not exist.
    OVXOsapiSemaphore *mutex = nullptr;
    DDS_UnsignedLong refCount = 0;
    OVXOsapiThreadTssKey workerTssKey = OVX_OSAPI_THREAD_TSS_KEY_INVALID;
    // Carries the destructor that destroys a thread's worker when the
    // thread exits.
    std::atomic<OVXOsapiThreadTssKey> userWorkerTssKey{OVX_OSAPI_THREAD_TSS_KEY_INVALID};
    OVXOsapiThreadTssFactory *tssFactory = nullptr;
    // Built on first need, under the globals mutex and the factory mutex;
    // read without a lock once set.
    std::atomic<REDAWorkerFactory *> workerFactory{nullptr};
    std::atomic<REDAObjectPerWorker *> callbackInfoPerWorker{nullptr};
    // The participant factories, through REDAInlineListUserDataNode nodes;
    // guarded by the mutex.
    REDAInlineList factoryList{nullptr, nullptr, 0};
    OVXClock *monotonicClock = nullptr;  // NULL where the platform has none
    OVXClock *systemClock = nullptr;
    OVXClock *highResolutionClock = nullptr;
    DDS_RtpsAppIdGenerator *appIdGenerator = nullptr;
    OVX_MonitoringGlobals monitoringGlobals{};
};

// The one record.
DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI();
bool DDS_DomainParticipantFactory_is_globals_initializedI();

// Takes one reference; the first builds the record. takeGlobalLock says
// whether the process-wide lock must be taken (FALSE for a caller that holds
// it). A failed build leaves no reference and no record.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *globals,
                                                          DDS_Boolean takeGlobalLock);
// Drops one reference and tears the record down with the last one.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *globals,
                                                        DDS_Boolean fromTypeCodeFactory, DDS_Boolean takeGlobalLock);

// Takes (take TRUE) or gives one of the domain's core mutexes; a failure is
// logged under method with the lock or unlock template and the mutex's name.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_useMutexI(OVXOsapiSemaphore *mutex, bool take, const char *method,
                                                        const char *name);

DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *globals);
DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *globals);

// The worker factory, or NULL when it does not exist yet (never creates).
REDAWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI();
// The worker factory, created on the first call; *alreadyExisted (when
// given) tells whether it existed before.
REDAWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *factory,
                                                                    DDS_Boolean *alreadyExisted);

// The calling thread's worker, created on first use; NULL while the worker
// factory does not exist.
REDAWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals *globals);
// The same, making sure the worker factory exists first.
REDAWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *factory);
// The calling thread's worker, created under `name` when it has none.
REDAWorker *DDS_DomainParticipantFactory_create_worker_per_threadI(DDS_DomainParticipantFactory *factory,
                                                                   const char *name);
// Binds a worker (handed over by the core) to the calling thread.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals *globals,
                                                                     REDAWorker *worker);

// The callback guard: may the calling worker, perhaps inside a listener
// callback, enter `area` (NULL: the operation enters none) and delete
// `entity` (NULL: it deletes none)? Logs the reason of a refusal.
DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *globals,
                                                             REDAExclusiveArea *area, DDS_Entity *entity,
                                                             REDAWorker *worker);

// Around every listener callback.
DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *entity, DDS_UnsignedLong statusKind,
                                          DDS_Boolean recursionForbidden, REDAWorker *worker);
DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *entity, REDAWorker *worker);

// The one way a listener forwarder calls an application callback: entering
// the callback records it on the worker; when the guard refuses the entry
// (a nested callback inside one that forbids recursion), the callback is
// not called and nothing is cleared, so the outer callback's record stays
// intact. Answers whether the callback ran.
template <typename Callback>
bool DDS_Entity_forwardCallbackI(DDS_Entity *entity, DDS_UnsignedLong statusKind, DDS_Boolean recursionForbidden,
                                 REDAWorker *worker, Callback &&callback) {
    if (!DDS_Entity_set_callback_infoI(entity, statusKind, recursionForbidden, worker)) {
        return false;
    }
    callback();
    DDS_Entity_clear_callback_infoI(entity, worker);
    return true;
}

// The object-per-worker functions of the callback information.
void *DDS_DomainParticipantGlobals_create_callbackInfoI(void *param, REDAWorker *worker);
void DDS_DomainParticipantGlobals_destroy_callbackInfoI(void *info, void *param, REDAWorker *worker);

// Destroys a thread's worker when the thread exits.
void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker);

// The clocks (NULL while the globals do not exist).
OVXClock *DDS_DomainParticipantGlobals_get_system_clock();
OVXClock *DDS_DomainParticipantGlobals_get_monotonic_clock();
OVXClock *DDS_DomainParticipantGlobals_get_high_resolution_clock();
DDS_RtpsAppIdGenerator *DDS_DomainParticipantGlobals_get_app_id_generatorI();
OVXOsapiThreadTssFactory *DDS_DomainParticipantFactory_get_tss_factoryI();

// The factory list: a factory adds itself when created and removes itself
// when deleted.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_addFactoryToList(DDS_DomainParticipantGlobals *globals,
                                                               DDS_DomainParticipantFactory *factory);
void DDS_DomainParticipantGlobals_deleteFactoryFromList(DDS_DomainParticipantGlobals *globals,
                                                        DDS_DomainParticipantFactory *factory);

// The worker functions that the advanced logger calls; each receives the
// record whose last word is the globals.
void *DDS_DomainParticipantGlobals_getWorkerFunction(ADVLOGWorkerFunctions *record);
void *DDS_DomainParticipantGlobals_createWorkerFunction(ADVLOGWorkerFunctions *record, const char *name);
void DDS_DomainParticipantGlobals_destroyWorkerFunction(ADVLOGWorkerFunctions *record, void *worker);
DDS_ReturnCode_t DDS_DomainParticipantGlobals_associateWorkerFunction(ADVLOGWorkerFunctions *record, void *worker);
