// The process's runtime: the worker factory, the per-thread workers, the
// process-wide exclusive areas, and the hooks through which the factory and
// the logger take part in building and tearing them down. One per process:
// every participant runs on it.
#include "src/runtime/DomainParticipantGlobals.h"

#include <iterator>

#include "core/log/RedaTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/reda/LockGuard.h"

extern "C" {
const OVXLogMessageTemplate DDS_LOG_FINALIZE_FAILURE_s = {0x020F0048, "ERROR: Failed to finalize %s\n"};
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The process's one runtime: every participant runs on its workers.
constinit DDS_DomainParticipantGlobals g_globals;

// The one way to tell a live key from an absent one; teardown puts the invalid key back in both
// key members.
bool validKey(OVXOsapiThreadTssKey key) { return key != OVXOsapiThread_getInvalidTssKey(); }

// The process-wide lock when asked to take it, nothing otherwise.
OVXOsapiGlobalLock *processLockIf(bool take) { return take ? &OVXOsapi_global_lock : nullptr; }

// Tears the type-code factory down while it holds a reference on the
// globals; NULL otherwise. Guarded by the process-wide lock.
void (*g_typeCodeFactoryTeardown)() = nullptr;

// The hooks of the areas above, for the life of the process.
constinit std::atomic<const DDS_DomainParticipantGlobalsHooks *> g_hooks[4] = {};
// A single slot, unlike the table above: setting new hooks replaces the old ones.
constinit std::atomic<const DDS_DomainParticipantFactoryHooks *> g_factoryHooks{nullptr};

// Deletes whatever the record holds and leaves it empty. The caller holds
// the process-wide lock.
void tearDown(DDS_DomainParticipantGlobals *g) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_finalizeI";
    // The count can still be 1 here, for the reference of the type-code factory, which is given up
    // without a decrement.
    g->refCount = 0;
    // Also runs over a record that build left half done, so members may be missing at each step.
    // The order matters: hooks and per-worker objects need a live worker and worker factory, the
    // keys need the storage factory, and the mutex goes last.
    DDS_RtpsAppIdGenerator_delete(g->appIdGenerator);
    g->appIdGenerator = nullptr;
    // Each factory frees its own node when it is deleted.
    while (REDAInlineListNode *node = REDAInlineList_getFirst(&g->factoryList)) {
        REDAInlineList_removeNodeEA(&g->factoryList, node);
    }
    REDAInlineList_init(&g->factoryList);
    OVXOsapiContextSupport_disable();
    REDAWorkerFactory *workerFactory = g->workerFactory.load(std::memory_order_acquire);
    REDAWorker *worker = nullptr;
    // The worker is obtained while the keys are still valid, because the hooks and the callback
    // information below are torn down with it. It stays NULL when no worker factory was ever
    // built, so a finalize hook must accept NULL.
    if (workerFactory != nullptr) {
        worker = REDAWorkerFactory_assertWorkerPerThread(workerFactory, g->workerTssKey, g->userWorkerTssKey.load(), 1);
    }
    // Runs against the order of registration, so an area that registered later, and may build on
    // an earlier one, finishes first.
    for (auto hook = std::rbegin(g_hooks); hook != std::rend(g_hooks); ++hook) {
        const DDS_DomainParticipantGlobalsHooks *hooks = hook->load(std::memory_order_acquire);
        if (hooks != nullptr && hooks->onFinalize != nullptr) {
            hooks->onFinalize(worker);
        }
    }
    // The same test as in build, so a platform without this clock skips both the creation and the
    // deletion.
    if (OVXMonotonicClockUtility_isSupported()) {
        OVXMonotonicClock_delete(g->monotonicClock);
    }
    OVXSystemClock_delete(g->systemClock);
    OVXHighResolutionClock_delete(g->highResolutionClock);
    g->monotonicClock = nullptr;
    g->systemClock = nullptr;
    g->highResolutionClock = nullptr;
    REDAObjectPerWorker *callbackInfo = g->callbackInfoPerWorker.load(std::memory_order_acquire);
    // The per-worker records are destroyed through the factory that created them, so this has to
    // come before the factory is deleted.
    if (workerFactory != nullptr && callbackInfo != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(workerFactory, callbackInfo, worker);
    }
    // From here on the callback guard finds no handle, and isComplete answers false for the
    // record.
    g->callbackInfoPerWorker.store(nullptr, std::memory_order_release);
    // The member is invalidated before the key is deleted, so the record never names a deleted
    // key.
    const OVXOsapiThreadTssKey workerKey = g->workerTssKey;
    g->workerTssKey = OVXOsapiThread_getInvalidTssKey();
    if (validKey(workerKey) && !OVXOsapiThread_deleteKey(workerKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "worker tss key");
    }
    // Invalidate the user key before the workers go: a thread that exits
    // from now on leaves its worker to the worker factory's deletion below.
    const OVXOsapiThreadTssKey userKey = g->userWorkerTssKey.load();
    // The calling thread's slot is emptied because its worker is deleted with the worker factory
    // below; a slot left filled would point to a dead worker.
    if (worker != nullptr && validKey(userKey) && !OVXOsapiThread_setTss(userKey, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, "worker TSS to NULL");
    }
    g->userWorkerTssKey.store(OVXOsapiThread_getInvalidTssKey());
    if (validKey(userKey) && !OVXOsapiThread_deleteKey(userKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "user worker tss key");
    }
    if (workerFactory != nullptr) {
        // The pointer is withdrawn before the factory is deleted, so a later load gets NULL
        // instead of a dangling pointer.
        g->workerFactory.store(nullptr, std::memory_order_release);
        // The other global may have been set to a different factory in the meantime; it is cleared
        // just when it still names this one.
        if (REDAWorkerGlobals_getWorkerFactory() == workerFactory) {
            REDAWorkerGlobals_setWorkerFactory(nullptr);
        }
        REDAWorkerFactory_delete(workerFactory);
    }
    // Both keys were deleted through this factory above, so it can go only now.
    OVXOsapiThread_deleteTssFactory(g->tssFactory);
    g->tssFactory = nullptr;
    OVXOsapiSemaphore_delete(g->mutex);
    // A NULL mutex is the mark of a record that is not built: is_globals_initializedI and
    // get_worker_factoryI both test it.
    g->mutex = nullptr;
    OVXOsapiProcess_resetId();
}

// Builds the record's members after the mutex. The caller holds the
// process-wide lock.
DDS_ReturnCode_t build(DDS_DomainParticipantGlobals *g) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_initializeI";
    g->tssFactory = OVXOsapiThread_createTssFactory();
    if (g->tssFactory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "thread-specific storage factory");
        return DDS_RETCODE_ERROR;
    }
    if (!OVXOsapiThread_createKey(&g->workerTssKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "worker thread-specific storage");
        return DDS_RETCODE_ERROR;
    }
    // The member is atomic, so the key is created in a local variable and stored once it is valid.
    OVXOsapiThreadTssKey userKey = OVXOsapiThread_getInvalidTssKey();
    // Only this key has a destructor: when a thread with a value under it exits, its worker is
    // destroyed. The plain worker key above leaves the worker alone.
    if (!OVXOsapiThread_createKeyWithDtor(&userKey, g->tssFactory, DDS_DomainParticipantGlobals_workerTssDestructor)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
                         "user worker thread-specific storage");
        return DDS_RETCODE_ERROR;
    }
    g->userWorkerTssKey.store(userKey);
    if (OVXMonotonicClockUtility_isSupported()) {
        g->monotonicClock = OVXMonotonicClock_new();
        // A missing monotonic clock is only a warning, and the build goes on. Users of the clock
        // must therefore expect NULL even where the platform supports it.
        if (g->monotonicClock == nullptr) {
            DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "monotonicClock");
        }
    }
    g->systemClock = OVXSystemClock_new();
    // The system clock is required, unlike the other two: it is handed to the hooks when the
    // worker factory is built.
    if (g->systemClock == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "systemClock");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    g->highResolutionClock = OVXHighResolutionClock_new();
    // Logged but not fatal, so this clock too can be NULL in a record that was built successfully.
    if (g->highResolutionClock == nullptr) {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "highResolutionClock");
    }
    // Seeded with the process id, so the generator belongs to this process and is made anew with
    // each build of the record.
    g->appIdGenerator = DDS_RtpsAppIdGenerator_new(OVXOsapiProcess_getId());
    if (g->appIdGenerator == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "rtps app id generator");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (!OVXOsapiContextSupport_enable(g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_FAILURE_s, "Thread Context");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI() { return &g_globals; }

// Takes the process-wide lock, under which the mutex is created and deleted, so the answer never
// comes from the middle of a build or teardown. A caller that already holds the lock must not
// assume it can call this.
bool DDS_DomainParticipantFactory_is_globals_initializedI() {
    REDALockGuard lock(&OVXOsapi_global_lock);
    return g_globals.mutex != nullptr;
}

// Each successful call adds one reference that a finalizeI call must give back; only the first one
// builds. The worker factory is not made here but on the first request for it. A caller that
// already holds the process-wide lock passes false for takeGlobalLock.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *globals,
                                                          DDS_Boolean takeGlobalLock) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_initializeI";
    if (globals == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDALockGuard lock(processLockIf(takeGlobalLock != 0));
    if (globals->refCount > 0) {
        ++globals->refCount;
        return DDS_RETCODE_OK;
    }
    // Set before the build so that finalizeI, on a failed build, takes the count from 1 to 0 and
    // tears down. With a count of 0 it would return an error and leave the half-built members
    // behind.
    globals->refCount = 1;
    OVXOsapiUtility_srand(OVXOsapiProcess_getId());
    globals->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (globals->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals mutex");
        // Nothing has been built yet, so resetting the count is enough and no finalize is needed.
        // The next call starts afresh.
        globals->refCount = 0;
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = build(globals);
    // The second false keeps finalizeI from taking the process-wide lock again, which is already
    // held at this point. The build's own error is returned, whatever finalizeI answers.
    if (result != DDS_RETCODE_OK &&
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_FINALIZE_FAILURE_s, "DomainParticipant globals");
    }
    return result;
}

// Gives one reference back and tears the record down with the last one. The type-code factory's
// reference counts as a holder that must not keep the record alive by itself. NULL globals is
// accepted as nothing to do.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *globals,
                                                        DDS_Boolean fromTypeCodeFactory, DDS_Boolean takeGlobalLock) {
    if (globals == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDALockGuard lock(processLockIf(takeGlobalLock != 0));
    if (globals->refCount == 0) {
        // More releases than references: nothing is held to release.
        return DDS_RETCODE_ERROR;
    }
    void (*typeCodeFactoryTeardown)() = g_typeCodeFactoryTeardown;
    if (fromTypeCodeFactory) {
        // The type-code factory gives its reference up only as the last holder.
        if (typeCodeFactoryTeardown == nullptr || globals->refCount != 1) {
            return DDS_RETCODE_OK;
        }
    } else if (--globals->refCount != 0 && (globals->refCount != 1 || typeCodeFactoryTeardown == nullptr)) {
        return DDS_RETCODE_OK;
    }
    // No holder but the type-code factory is left: it goes first, then the
    // record.
    g_typeCodeFactoryTeardown = nullptr;
    // The pointer was cleared above, so a teardown that itself calls finalizeI for the type-code
    // factory returns early instead of starting a second teardown.
    if (typeCodeFactoryTeardown != nullptr) {
        typeCodeFactoryTeardown();
    }
    tearDown(globals);
    return DDS_RETCODE_OK;
}

// Takes no lock itself, so the caller must hold the process-wide lock, which also guards the
// teardown pointer. Call it once per lifetime of the type-code factory: finalizeI reckons with a
// single reference from it.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initialize_for_type_code_factoryI(DDS_DomainParticipantGlobals *globals,
                                                                                void (*teardown)()) {
    const DDS_ReturnCode_t result = DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_FALSE);
    // The teardown is recorded only with a reference behind it; after a failure there is nothing
    // for finalizeI to run.
    if (result == DDS_RETCODE_OK) {
        g_typeCodeFactoryTeardown = teardown;
    }
    return result;
}

// Brings the two result styles of the semaphore together: taking answers a status, giving answers
// a truth value. Method and name go into the log, so a failure shows up under the public operation
// that was called.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_useMutexI(OVXOsapiSemaphore *mutex, bool take, const char *method,
                                                        const char *name) {
    const bool done =
        take ? OVXOsapiSemaphore_take(mutex) == OVX_OSAPI_SEMAPHORE_STATUS_OK : OVXOsapiSemaphore_give(mutex);
    if (!done) {
        DDSLog_exception(kSubmodule, method, take ? OVX_LOG_FAILED_TO_LOCK_TEMPLATE : OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                         name);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Guards the members built later and the factory list. The mutex exists only between initializeI
// and the final finalizeI, so the caller needs a reference on the globals, and each successful
// lock needs an unlock.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *globals) {
    return DDS_DomainParticipantGlobals_useMutexI(globals != nullptr ? globals->mutex : nullptr, true,
                                                  "DDS_DomainParticipantGlobals_lock", "DomainParticipantGlobals");
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *globals) {
    return DDS_DomainParticipantGlobals_useMutexI(globals != nullptr ? globals->mutex : nullptr, false,
                                                  "DDS_DomainParticipantGlobals_unlock", "DomainParticipantGlobals");
}

// Only looks: it never builds the worker factory, and answers NULL before the first request for
// one and after teardown.
REDAWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI() {
    return g_globals.workerFactory.load(std::memory_order_acquire);
}

bool DDS_DomainParticipantGlobals_register_hooksI(const DDS_DomainParticipantGlobalsHooks *hooks) {
    // Lock-free: a hook registers from under locks of its own (the logger
    // from under its lock and the globals mutex).
    for (auto &slot : g_hooks) {
        // With A in the first slot, registering A again stops there and succeeds, while B moves on
        // to the second. Slots are never emptied, so one table cannot end up in two of them. A
        // fifth distinct table is refused.
        const DDS_DomainParticipantGlobalsHooks *registered = nullptr;
        if (slot.compare_exchange_strong(registered, hooks, std::memory_order_acq_rel) || registered == hooks) {
            return true;
        }
    }
    DDSLog_exception(kSubmodule, "DDS_DomainParticipantGlobals_register_hooksI", OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                     "participant globals hooks: the table is full");
    return false;
}

// Keeps the pointer, not a copy, so the hooks must outlive their use. NULL removes them, and both
// users test for that.
void DDS_DomainParticipantGlobals_set_factory_hooksI(const DDS_DomainParticipantFactoryHooks *hooks) {
    g_factoryHooks.store(hooks, std::memory_order_release);
}

namespace {

// Builds the worker factory, or the callback information after a failed
// attempt. The caller holds the globals mutex.
REDAWorkerFactory *buildWorkerFactory(DDS_DomainParticipantGlobals *g, DDS_DomainParticipantFactory *factory) {
    // Works in two steps that can be resumed: a call after a failed second step finds the worker
    // factory and creates only the callback information. The build hooks are part of the first
    // step, so they are not run twice for one factory.
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_worker_factoryI";
    REDAWorkerFactory *workerFactory = g->workerFactory.load(std::memory_order_acquire);
    if (workerFactory == nullptr) {
        // The objects per thread are sized once, here; the factory refuses
        // to change its sizing from now on.
        REDAWorkerFactoryProperty property = REDA_WORKER_FACTORY_PROPERTY_DEFAULT;
        const DDS_DomainParticipantFactoryHooks *hooks = g_factoryHooks.load(std::memory_order_acquire);
        // A hook that fails may have changed part of the sizing, so the defaults are put back as a
        // whole.
        if (hooks != nullptr && hooks->getWorkerFactorySizing != nullptr &&
            !hooks->getWorkerFactorySizing(factory, &property)) {
            property = REDA_WORKER_FACTORY_PROPERTY_DEFAULT;
        }
        workerFactory = REDAWorkerFactory_newWithProperty("domain-participant-global", &property);
        if (workerFactory == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "workerFactory");
            return nullptr;
        }
        REDAWorkerGlobals_setWorkerFactory(workerFactory);
        // Published before the hooks run, so a hook that asks for the worker factory, or calls one
        // of the worker functions below, already finds it.
        g->workerFactory.store(workerFactory, std::memory_order_release);
        // The advanced logger reaches workers through this record; it keeps
        // a copy.
        const ADVLOGWorkerFunctions functions{
            reinterpret_cast<void *>(&DDS_DomainParticipantGlobals_getWorkerFunction),
            reinterpret_cast<void *>(&DDS_DomainParticipantGlobals_createWorkerFunction),
            reinterpret_cast<void *>(&DDS_DomainParticipantGlobals_destroyWorkerFunction),
            reinterpret_cast<void *>(&DDS_DomainParticipantGlobals_associateWorkerFunction), g};
        // Runs in order of registration, the reverse of teardown. Hooks registered after this loop
        // are not told about the factory that exists already.
        for (const auto &slot : g_hooks) {
            const DDS_DomainParticipantGlobalsHooks *registered = slot.load(std::memory_order_acquire);
            if (registered != nullptr && registered->onWorkerFactoryBuilt != nullptr) {
                registered->onWorkerFactoryBuilt(workerFactory, &functions, g->systemClock, g->tssFactory);
            }
        }
    }
    // Gives each worker its own callback record; the two functions passed here create and destroy
    // it.
    REDAObjectPerWorker *callbackInfo =
        REDAWorkerFactory_createObjectPerWorker(workerFactory, 0, DDS_DomainParticipantGlobals_create_callbackInfoI,
                                                nullptr, DDS_DomainParticipantGlobals_destroy_callbackInfoI, nullptr);
    if (callbackInfo == nullptr) {
        // The worker factory stays; a later call tries again.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "callbackInfoPerWorker");
        return nullptr;
    }
    // Stored last, because this makes isComplete true and lets other threads return without taking
    // the mutex.
    g->callbackInfoPerWorker.store(callbackInfo, std::memory_order_release);
    return workerFactory;
}

// Both pointers are needed: the factory is published first, so alone it can mean a build still
// going on or one whose second step failed.
bool isComplete(const DDS_DomainParticipantGlobals *g) {
    return g->workerFactory.load(std::memory_order_acquire) != nullptr &&
           g->callbackInfoPerWorker.load(std::memory_order_acquire) != nullptr;
}

}  // namespace

// Builds the worker factory on first use and finds it without locking afterwards. The completeness
// test runs once before the mutex and once under it. When given, alreadyExisted turns false as
// soon as this call sets out to build, even if the build then fails, so check the returned pointer
// first.
REDAWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *factory,
                                                                    DDS_Boolean *alreadyExisted) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_worker_factoryI";
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    const DDS_DomainParticipantFactoryHooks *hooks = g_factoryHooks.load(std::memory_order_acquire);
    // Called on every request, also when the factory exists, and before the globals mutex is
    // taken.
    if (hooks != nullptr && hooks->onWorkerFactoryRequested != nullptr) {
        hooks->onWorkerFactoryRequested(factory);
    }
    DDS_DomainParticipantGlobals *g = &g_globals;
    if (alreadyExisted != nullptr) {
        *alreadyExisted = DDS_BOOLEAN_TRUE;
    }
    if (isComplete(g)) {
        return g->workerFactory.load(std::memory_order_acquire);
    }
    // No mutex means that this copy of the globals was never initialized. That happens when two
    // copies of the library are loaded, each with its own record, which is the case the message
    // describes.
    if (g->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "Potential library mismatch.\nThis may happen if your application uses the static and the "
                         "shared OVX core\nlibraries simultaneously.\nFor example, using the shared OVX Monitoring "
                         "library\nand linking statically with the OVX core libraries will cause this mismatch");
        return nullptr;
    }
    REDALockGuard lock(g->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return nullptr;
    }
    // Another thread may have finished the build while this one waited for the mutex; without the
    // second test a second callback record handle would be created.
    if (isComplete(g)) {
        return g->workerFactory.load(std::memory_order_acquire);
    }
    if (alreadyExisted != nullptr) {
        *alreadyExisted = DDS_BOOLEAN_FALSE;
    }
    return buildWorkerFactory(g, factory);
}

// Serves the calling thread only and does not build the worker factory: before the first request
// for one the answer is NULL, with nothing logged.
REDAWorker *DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals *globals) {
    if (globals == nullptr) {
        return nullptr;
    }
    REDAWorkerFactory *workerFactory = globals->workerFactory.load(std::memory_order_acquire);
    if (workerFactory == nullptr) {
        return nullptr;
    }
    return REDAWorkerFactory_assertWorkerPerThread(workerFactory, globals->workerTssKey,
                                                   globals->userWorkerTssKey.load(std::memory_order_relaxed), 1);
}

// Makes sure the worker factory exists before asking for the thread's worker, so unlike the
// function above it can be the first call made on a fresh record.
REDAWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_workerI";
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_get_worker_factoryI(factory, nullptr) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(&g_globals);
}

// Differs from get_workerI in that it creates a worker under the given name. A missing factory
// instance is caught by get_worker_factoryI, which also logs it.
REDAWorker *DDS_DomainParticipantFactory_create_worker_per_threadI(DDS_DomainParticipantFactory *factory,
                                                                   const char *name) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_create_worker_per_threadI";
    REDAWorkerFactory *workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(factory, nullptr);
    if (workerFactory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    REDAWorker *worker = REDAWorkerFactory_createWorkerPerThread(workerFactory, g_globals.workerTssKey, name);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_ss, "worker", name != nullptr ? name : "");
    }
    return worker;
}

// The level matters to the callback guard: from a callback that holds one area, a different area
// can be entered only if its level is higher. The worker factory is built here if it does not
// exist yet.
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
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_ss,
                         "EA: ", name != nullptr ? name : "UNNAMED_EA");
    }
    return area;
}

// Uses the worker factory of the process, not the participant factory passed in, and does not
// build one. Areas must therefore be destroyed before the globals are torn down. NULL is accepted
// and the answer is OK in either case.
DDS_ReturnCode_t DDS_DomainParticipantFactory_destroy_EA(DDS_DomainParticipantFactory *, REDAExclusiveArea *area) {
    if (area != nullptr) {
        REDAWorkerFactory_destroyExclusiveArea(DDS_DomainParticipantGlobals_get_worker_factoryI(), area);
    }
    return DDS_RETCODE_OK;
}

// Makes an existing worker the calling thread's own. OK does not prove that it did: a worker of
// another worker factory is only warned about, and the thread keeps the worker it had.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals *globals,
                                                                     REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_set_worker_per_threadI";
    if (globals == nullptr || worker == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Spares a second association when the thread already has this worker.
    if (OVXOsapiThread_getTss(globals->workerTssKey) == worker) {
        return DDS_RETCODE_OK;
    }
    REDAWorkerFactory *expected = globals->workerFactory.load(std::memory_order_acquire);
    // A worker belongs to the factory that made it, so one from another runtime, or from before a
    // teardown, must not be put under this record's key.
    if (REDAWorker_getWorkerFactory(worker) != expected) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE,
                                  "worker per thread. Worker factory mismatch: worker='%s', workerFactory=%p, "
                                  "expected=%p",
                                  REDAWorker_getName(worker), static_cast<void *>(REDAWorker_getWorkerFactory(worker)),
                                  static_cast<void *>(expected));
        return DDS_RETCODE_OK;
    }
    if (!REDAWorker_associateThread(worker, globals->workerTssKey)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s,
                         REDAWorker_getName(worker));
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Runs as a thread exits and destroys the worker stored under the user key. It takes the
// process-wide lock, so code that holds this lock must not wait for such a thread to end.
void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker) {
    if (worker == nullptr) {
        return;
    }
    REDALockGuard lock(&OVXOsapi_global_lock);
    REDAWorkerFactory *workerFactory = g_globals.workerFactory.load(std::memory_order_acquire);
    // A thread that waited for the lock during a teardown finds the key invalid and the factory
    // gone. Its worker was deleted with the factory, so touching it here would free it twice.
    if (validKey(g_globals.userWorkerTssKey.load()) && workerFactory != nullptr) {
        REDAWorkerFactory_destroyWorkerEx(workerFactory, static_cast<REDAWorker *>(worker),
                                          static_cast<REDAWorker *>(worker));
    }
}

// Read without a lock, like the getters below, so the caller must hold a reference on the globals
// while it uses the result.
OVXClock *DDS_DomainParticipantGlobals_get_system_clock() { return g_globals.systemClock; }

// NULL when the platform has no such clock or its creation failed, even though the globals were
// initialized.
OVXClock *DDS_DomainParticipantGlobals_get_monotonic_clock() { return g_globals.monotonicClock; }

// Can be NULL in an initialized record as well, since a failed creation is only logged.
OVXClock *DDS_DomainParticipantGlobals_get_high_resolution_clock() { return g_globals.highResolutionClock; }

DDS_RtpsAppIdGenerator *DDS_DomainParticipantGlobals_get_app_id_generatorI() { return g_globals.appIdGenerator; }

// Keys made from this factory should be deleted before the last reference on the globals goes,
// because teardown deletes the factory.
OVXOsapiThreadTssFactory *DDS_DomainParticipantFactory_get_tss_factoryI() { return g_globals.tssFactory; }

// Requires globals that are initialized, as the mutex is used without a test for NULL. Duplicates
// are not looked for: a factory added twice has two nodes and needs two removals.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_addFactoryToList(DDS_DomainParticipantGlobals *globals,
                                                               DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_addFactoryToList";
    auto *node = OVXOsapiHeap_allocateStructure<REDAInlineListUserDataNode>("struct REDAInlineListUserDataNode");
    if (node == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd, 0,
                         static_cast<int>(sizeof(REDAInlineListUserDataNode)));
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    *node = REDAInlineListUserDataNode{{nullptr, nullptr, nullptr}, factory};
    // Taken only after the allocation, which keeps the heap call out of the locked section.
    REDALockGuard lock(globals->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock globals");
        // The node is not linked yet, so nobody else could free it.
        OVXOsapiHeap_freeStructure(node);
        return DDS_RETCODE_ERROR;
    }
    REDAInlineList_addNodeToBackEA(&globals->factoryList, &node->node);
    // Released by hand instead of at the end of the scope, so that a failure to give the mutex can
    // be logged and returned.
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Finds the node by the factory pointer it carries, then unlinks and frees it. A factory that is
// not in the list changes nothing.
void DDS_DomainParticipantGlobals_deleteFactoryFromList(DDS_DomainParticipantGlobals *globals,
                                                        DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_deleteFactoryFromList";
    REDALockGuard lock(globals->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock globals");
    }
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&globals->factoryList); n != nullptr; n = n->next) {
        // The cast relies on the list node being the first member of the structure, so both share
        // one address. Moving that member would break it.
        auto *node = reinterpret_cast<REDAInlineListUserDataNode *>(n);
        if (node->userData == factory) {
            REDAInlineList_removeNodeEA(&globals->factoryList, n);
            // The loop must end after this, because its step would read the next pointer of the
            // freed node.
            OVXOsapiHeap_freeStructure(node);
            break;
        }
    }
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock globals");
    }
}

namespace {

// The record carries the globals that buildWorkerFactory put into it, which spares the functions
// below the global variable. NULL stays NULL.
DDS_DomainParticipantGlobals *globalsOf(const ADVLOGWorkerFunctions *record) {
    return record != nullptr ? static_cast<DDS_DomainParticipantGlobals *>(record->param) : nullptr;
}

}  // namespace

// Answers the worker the thread already has, or NULL; it creates none, so the logger can ask
// without side effects on the worker factory.
void *DDS_DomainParticipantGlobals_getWorkerFunction(ADVLOGWorkerFunctions *record) {
    DDS_DomainParticipantGlobals *g = globalsOf(record);
    return g != nullptr ? OVXOsapiThread_getTss(g->workerTssKey) : nullptr;
}

// The new worker is not tied to a thread yet; associateWorkerFunction does that. NULL is both
// logged and returned.
void *DDS_DomainParticipantGlobals_createWorkerFunction(ADVLOGWorkerFunctions *record, const char *name) {
    DDS_DomainParticipantGlobals *g = globalsOf(record);
    REDAWorker *worker =
        g != nullptr ? REDAWorkerFactory_createWorker(g->workerFactory.load(std::memory_order_acquire), name) : nullptr;
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantGlobals_createWorkerFunction", OVX_LOG_CREATION_FAILURE_s,
                         "Worker");
    }
    return worker;
}

// For workers made by createWorkerFunction. A NULL record or worker is silently ignored.
void DDS_DomainParticipantGlobals_destroyWorkerFunction(ADVLOGWorkerFunctions *record, void *worker) {
    DDS_DomainParticipantGlobals *g = globalsOf(record);
    if (g != nullptr && worker != nullptr) {
        REDAWorkerFactory_destroyWorkerEx(g->workerFactory.load(std::memory_order_acquire),
                                          static_cast<REDAWorker *>(worker), static_cast<REDAWorker *>(worker));
    }
}

// A NULL record turns into NULL globals, which set_worker_per_threadI answers with a bad-parameter
// code. Its rule for workers of another factory applies here too: a warning, and OK.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_associateWorkerFunction(ADVLOGWorkerFunctions *record, void *worker) {
    return DDS_DomainParticipantGlobals_set_worker_per_threadI(globalsOf(record), static_cast<REDAWorker *>(worker));
}
