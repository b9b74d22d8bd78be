// The process runtime: the one process-wide, reference-counted record
// behind every entity, condition and wait-set. It owns the worker factory
// from which every thread gets its worker and every exclusive area is made,
// the thread-specific-storage keys of the workers, the clocks, the RTPS
// identifier generator and the per-worker callback information on which
// the callback guard (src/runtime/CallbackGuard.h) decides.
//
// The runtime sits below every other area of the library and reaches up
// only through hooks that the areas above register: the participant
// factory sizes the worker factory, the logger is installed when the worker
// factory is built, and the logger and the monitoring host release their
// state when the record is torn down.
//
// Locks: the process-wide lock (OVXOsapi_global_lock) guards the reference
// count, the build and the teardown; the globals mutex guards the factory
// list and the building of the worker factory, and is taken before the
// participant factory's mutex (core/reda/LockOrder.h).
#pragma once

#include <atomic>

#include "core/clock/Clock.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/InlineList.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain.h"
#include "src/runtime/CallbackGuard.h"
#include "src/runtime/RtpsAppIdGenerator.h"

struct DDS_DomainParticipantGlobals {
    // NULL while the globals do not exist.
    OVXOsapiSemaphore *mutex = nullptr;
    // Guarded by the process-wide lock.
    DDS_UnsignedLong refCount = 0;
    // Read-only while the globals exist.
    OVXOsapiThreadTssKey workerTssKey = OVX_OSAPI_THREAD_TSS_KEY_INVALID;
    // Carries the destructor that destroys a thread's worker when the
    // thread exits.
    std::atomic<OVXOsapiThreadTssKey> userWorkerTssKey{OVX_OSAPI_THREAD_TSS_KEY_INVALID};
    // Read-only while the globals exist.
    OVXOsapiThreadTssFactory *tssFactory = nullptr;
    // Built on first need, under the globals mutex; read without a lock
    // once set.
    std::atomic<REDAWorkerFactory *> workerFactory{nullptr};
    std::atomic<REDAObjectPerWorker *> callbackInfoPerWorker{nullptr};
    // The participant factories, through REDAInlineListUserDataNode nodes;
    // guarded by the mutex.
    REDAInlineList factoryList{nullptr, nullptr, 0};
    // Read-only while the globals exist.
    OVXClock *monotonicClock = nullptr;  // NULL where the platform has none
    OVXClock *systemClock = nullptr;
    OVXClock *highResolutionClock = nullptr;
    DDS_RtpsAppIdGenerator *appIdGenerator = nullptr;
};

// What the worker recorded of the listener callback running on it, or NULL
// when none runs (the usual case, which every guarded call asks first).
inline const DDS_CallbackInfo *DDS_DomainParticipantGlobals_running_callbackI(
    const DDS_DomainParticipantGlobals *globals, REDAWorker *worker) {
    const REDAObjectPerWorker *handle = globals != nullptr && worker != nullptr
                                            ? globals->callbackInfoPerWorker.load(std::memory_order_acquire)
                                            : nullptr;
    const auto *info =
        handle != nullptr ? static_cast<const DDS_CallbackInfo *>(REDAWorker_getObject(worker, handle)) : nullptr;
    return info != nullptr && info->entity != nullptr ? info : nullptr;
}

// The one record.
DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI();
bool DDS_DomainParticipantFactory_is_globals_initializedI();

// Takes one reference; the first builds the record. takeGlobalLock says
// whether the process-wide lock must be taken (FALSE for a caller that holds
// it). A failed build leaves no reference and no record.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *globals,
                                                          DDS_Boolean takeGlobalLock);
// The type-code factory's reference, taken when it is built (the caller
// holds the process-wide lock), with the function that tears the factory
// down. That reference never keeps the record alone: when it is the only
// one left, the record goes and the type-code factory with it.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initialize_for_type_code_factoryI(DDS_DomainParticipantGlobals *globals,
                                                                                void (*teardown)());
// Drops one reference and tears the record down with the last one, or when
// the one left is the type-code factory's. fromTypeCodeFactory: drop that
// reference, and only when it is the last one (otherwise nothing changes).
DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *globals,
                                                        DDS_Boolean fromTypeCodeFactory, DDS_Boolean takeGlobalLock);

// Takes (take TRUE) or gives one of the domain's core mutexes; a failure is
// logged under method with the lock or unlock template and the mutex's name.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_useMutexI(OVXOsapiSemaphore *mutex, bool take, const char *method,
                                                        const char *name);

DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *globals);
DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *globals);

// ---- Hooks of the areas above ------------------------------------------------------------

// What an area above the runtime does when the record's state changes.
// Either function may be NULL.
struct DDS_DomainParticipantGlobalsHooks {
    // The worker factory has just been built; runs under the globals mutex
    // with the functions through which the advanced logger reaches workers,
    // the system clock and the thread-specific-storage factory.
    void (*onWorkerFactoryBuilt)(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions,
                                 OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory);
    // The record is being torn down, under the process-wide lock, before
    // the clocks, the keys and the worker factory go. worker is the calling
    // thread's (NULL when no worker factory was ever built).
    void (*onFinalize)(REDAWorker *worker);
};
// Registers hooks for the life of the process; registering the same record
// again changes nothing. Teardown runs them in the reverse order of
// registration. False (logged) when the table is full.
bool DDS_DomainParticipantGlobals_register_hooksI(const DDS_DomainParticipantGlobalsHooks *hooks);

// What the runtime asks of the participant factory, which lives above it.
struct DDS_DomainParticipantFactoryHooks {
    // Every request for the worker factory made for factory; no lock held.
    void (*onWorkerFactoryRequested)(DDS_DomainParticipantFactory *factory);
    // The worker factory's sizing, asked once while it is built, with the
    // globals mutex held (the hook takes the factory mutex). False keeps the
    // core's default sizing.
    bool (*getWorkerFactorySizing)(DDS_DomainParticipantFactory *factory, REDAWorkerFactoryProperty *property);
};
// The participant factory installs its hooks once; they stay for the life
// of the process.
void DDS_DomainParticipantGlobals_set_factory_hooksI(const DDS_DomainParticipantFactoryHooks *hooks);

// ---- Workers and exclusive areas ---------------------------------------------------------

// The worker factory, or NULL when it does not exist yet (never creates).
REDAWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI();
// The worker factory, built on the first call with the factory's sizing;
// *alreadyExisted (when given) tells whether it existed before.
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

// A new exclusive area of the worker factory (built first when needed);
// NULL, logged, on failure. Levels: core/reda/LockOrder.h.
REDAExclusiveArea *DDS_DomainParticipantFactory_create_EA(DDS_DomainParticipantFactory *self, int level,
                                                          const char *name);
// Destroying NULL does nothing; always DDS_RETCODE_OK.
DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *self, REDAExclusiveArea *area);

// Destroys a thread's worker when the thread exits.
void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker);

// ---- Process state -----------------------------------------------------------------------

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
