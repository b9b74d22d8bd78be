/*
 * Manages the process-wide record behind the participant factory: a reference count, a mutex, two
 * thread-specific storage keys, the worker factory and the per-worker callback state. The first
 * initialize builds the mutex and the keys, later ones add a reference, and the release of the
 * last reference tears everything down. The worker factory is created later, on first request,
 * under the record's mutex. Callback code brackets its work with set_callback_infoI and
 * clear_callback_infoI, and is_operation_legalI reads that state to refuse calls that could
 * deadlock or delete the entity in use.
 */
#include "src/domain/DomainParticipantGlobals.h"

#include "core/osapi/Heap.h"
#include "src/domain/DomainParticipantFactory.h"

extern "C" {
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION = {0x020F0042, "INTERNAL ERROR: illegal operation\n"};
// The first number is the level of the area already held, the second the level of the area
// requested.
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_EA_dd = {
    0x020F0043,
    "INTERNAL ERROR: illegal operation due to exclusive area problem. Cannot enter EA from level %d to level %d\n"};
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK = {
    0x020F0044, "ERROR: This operation is illegal in callback\n"};
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK = {
    0x020F0045, "ERROR: Cannot delete entity within the entity's callback\n"};
const OVXLogMessageTemplate DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK = {
    0x020F0046, "ERROR: Callback does not allow recursive operation\n"};
// The first number is the status kind stored when the outermost callback began, the second the
// kind of the callback being refused.
const OVXLogMessageTemplate DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd = {
    0x020F0047, "INTERNAL ERROR: recursive callback detected, previous status kind: %d current status kind: %d\n"};
const OVXLogMessageTemplate DDS_LOG_FINALIZE_FAILURE_s = {0x020F0048, "ERROR: Failed to finalize %s\n"};
}

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// constinit makes the compiler reject any initializer that would have to run at startup. The
// record is therefore usable even from constructors of static objects elsewhere, whatever order
// they run in.
constinit DDS_DomainParticipantGlobals g_globals;

bool validKey(OVXOsapiThreadTssKey key) {
    return key != OVXOsapiThread_getInvalidTssKey();
}

// Holds the process-wide lock for a scope when asked to.
class OptionalGlobalLock {
public:
    // The lock is attempted only when take is true. A caller that already holds the process-wide
    // lock passes false, and the destructor then leaves that caller's lock alone.
    explicit OptionalGlobalLock(bool take) : held_(take && OVXOsapi_globalLock(&OVXOsapi_global_lock)) {}
    ~OptionalGlobalLock() {
        if (held_) {
            OVXOsapi_globalUnlock(&OVXOsapi_global_lock);
        }
    }
    OptionalGlobalLock(const OptionalGlobalLock &) = delete;
    OptionalGlobalLock &operator=(const OptionalGlobalLock &) = delete;

private:
    bool held_;
};

// Deletes whatever the record holds and leaves it empty. The caller holds
// the process-wide lock.
void tearDown(DDS_DomainParticipantGlobals *g) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_finalizeI";
    g->refCount = 0;
    REDAWorkerFactory *workerFactory = g->workerFactory.load(std::memory_order_acquire);
    REDAObjectPerWorker *callbackInfo = g->callbackInfoPerWorker.load(std::memory_order_acquire);
    // The callback state belongs to the workers of this factory, so it has to be destroyed while
    // the factory still exists.
    if (workerFactory != nullptr && callbackInfo != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(workerFactory, callbackInfo, nullptr);
    }
    g->callbackInfoPerWorker.store(nullptr, std::memory_order_release);
    // Invalidate the keys first: a thread that exits from now on leaves its
    // worker to the worker factory's deletion below.
    const OVXOsapiThreadTssKey userKey = g->userWorkerTssKey.exchange(OVXOsapiThread_getInvalidTssKey());
    if (validKey(userKey) && !OVXOsapiThread_deleteKey(userKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "user worker tss key");
    }
    // The key is kept in a local variable because the field is invalidated before the key is
    // deleted. A failed deletion is logged and the teardown continues, so the remaining members
    // are still released.
    const OVXOsapiThreadTssKey workerKey = g->workerTssKey;
    g->workerTssKey = OVXOsapiThread_getInvalidTssKey();
    if (validKey(workerKey) && !OVXOsapiThread_deleteKey(workerKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_DELETE_TEMPLATE, "worker tss key");
    }
    if (workerFactory != nullptr) {
        // The pointers to the factory are cleared before it is deleted, so a later load gets null
        // rather than the address of a freed object.
        g->workerFactory.store(nullptr, std::memory_order_release);
        // The worker module's global pointer is cleared only if it still refers to this factory.
        // One installed by someone else stays in place.
        if (REDAWorkerGlobals_getWorkerFactory() == workerFactory) {
            REDAWorkerGlobals_setWorkerFactory(nullptr);
        }
        REDAWorkerFactory_delete(workerFactory);
    }
    OVXOsapiThread_deleteTssFactory(g->tssFactory);
    g->tssFactory = nullptr;
    // The mutex goes last. Its pointer is also the sign by which other functions tell whether the
    // record is built, so it is reset to null for the next initialize.
    OVXOsapiSemaphore_delete(g->mutex);
    g->mutex = nullptr;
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
    // The key is created in a local variable because the field is atomic and cannot be filled
    // through a plain pointer. It is stored only after success, so a failed creation does not
    // change the field that the teardown reads.
    OVXOsapiThreadTssKey userKey = OVXOsapiThread_getInvalidTssKey();
    // This key alone carries a destructor. A worker stored under it is destroyed when its thread
    // exits, while one stored under workerTssKey is not handled by that destructor.
    if (!OVXOsapiThread_createKeyWithDtor(&userKey, g->tssFactory, DDS_DomainParticipantGlobals_workerTssDestructor)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE,
                         "user worker thread-specific storage");
        return DDS_RETCODE_ERROR;
    }
    g->userWorkerTssKey.store(userKey);
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI() {
    return &g_globals;
}

// Reads the mutex pointer under the process-wide lock, which also covers its creation and deletion
// when callers follow the locking rule of initializeI and finalizeI.
bool DDS_DomainParticipantFactory_is_globals_initializedI() {
    OptionalGlobalLock lock(true);
    return g_globals.mutex != nullptr;
}

// Adds a reference, building the record if there was none. Three successful calls bring the count
// to 3, and three calls to finalizeI are then needed before anything is deleted. With
// takeGlobalLock false, the caller must already hold the process-wide lock.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *globals,
                                                          DDS_Boolean takeGlobalLock) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_initializeI";
    if (globals == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OptionalGlobalLock lock(takeGlobalLock != 0);
    if (globals->refCount > 0) {
        ++globals->refCount;
        return DDS_RETCODE_OK;
    }
    // The count is set before the build so that finalizeI can undo a failure: it lowers 1 to 0 and
    // runs the teardown. Left at 0, finalizeI would take the call for a surplus release and return
    // an error.
    globals->refCount = 1;
    globals->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (globals->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals mutex");
        // No other member has been created yet, so resetting the count is the whole cleanup.
        globals->refCount = 0;
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = build(globals);
    // The lock is not requested again because this function, or its caller, already holds it. The
    // build's error is returned even when the cleanup succeeds.
    if (result != DDS_RETCODE_OK &&
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_FINALIZE_FAILURE_s, "DomainParticipant globals");
    }
    return result;
}

// Gives up one reference and tears the record down when the count reaches 0. A null record is
// accepted as nothing to do, whereas initializeI treats it as a bad parameter.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *globals,
                                                        DDS_Boolean fromTypeCodeFactory, DDS_Boolean takeGlobalLock) {
    if (globals == nullptr) {
        return DDS_RETCODE_OK;
    }
    OptionalGlobalLock lock(takeGlobalLock != 0);
    if (globals->refCount == 0) {
        // More releases than references: nothing is held to release.
        return DDS_RETCODE_ERROR;
    }
    // The type-code factory gives its reference up only as the last holder.
    if (fromTypeCodeFactory && globals->refCount != 1) {
        return DDS_RETCODE_OK;
    }
    if (--globals->refCount == 0) {
        tearDown(globals);
    }
    return DDS_RETCODE_OK;
}

// Shared by lock and unlock. Taking reports a status that has to be compared with OK, while giving
// reports success directly, so both are reduced to one flag before the error handling.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_useMutexI(OVXOsapiSemaphore *mutex, bool take, const char *method,
                                                        const char *name) {
    const bool done = take ? OVXOsapiSemaphore_take(mutex) == OVX_OSAPI_SEMAPHORE_STATUS_OK
                           : OVXOsapiSemaphore_give(mutex);
    if (!done) {
        DDSLog_exception(kSubmodule, method, take ? OVX_LOG_FAILED_TO_LOCK_TEMPLATE : OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                         name);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *globals) {
    return DDS_DomainParticipantGlobals_useMutexI(globals != nullptr ? globals->mutex : nullptr, true,
                                                  "DDS_DomainParticipantGlobals_lock", "DomainParticipantGlobals");
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *globals) {
    return DDS_DomainParticipantGlobals_useMutexI(globals != nullptr ? globals->mutex : nullptr, false,
                                                  "DDS_DomainParticipantGlobals_unlock", "DomainParticipantGlobals");
}

// Reports the current factory without creating one. The result is null until get_worker_factoryI
// has succeeded, and again after the teardown.
REDAWorkerFactory *DDS_DomainParticipantGlobals_get_worker_factoryI() {
    return g_globals.workerFactory.load(std::memory_order_acquire);
}

// Returns the worker factory, creating it with its callback state on first use. The pointers are
// tested once without a lock for the common case and once more under the locks, so two threads
// arriving together do not both create a factory. alreadyExisted is optional and is written only
// on success, so a caller must not read it after a null result.
REDAWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *factory,
                                                                    DDS_Boolean *alreadyExisted) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_worker_factoryI";
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    // Set before the outcome is known, so it records that a factory was asked for and not that one
    // exists. Relaxed order is enough for a flag that does not publish other data.
    factory->workerFactoryRequested.store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
    DDS_DomainParticipantGlobals *g = &g_globals;
    REDAWorkerFactory *workerFactory = g->workerFactory.load(std::memory_order_acquire);
    // The factory by itself is not sufficient, because the callback functions also need the
    // per-worker handle. If either is missing, the locked path is taken.
    if (workerFactory != nullptr && g->callbackInfoPerWorker.load(std::memory_order_acquire) != nullptr) {
        if (alreadyExisted != nullptr) {
            *alreadyExisted = DDS_BOOLEAN_TRUE;
        }
        return workerFactory;
    }
    // A null mutex means that this copy of the record has not been initialized. That can happen
    // when the process contains two copies of the library and the other one was set up.
    if (g->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "Potential library mismatch.\nThis may happen if your application uses the static and the "
                         "shared OVX core\nlibraries simultaneously.\nFor example, using the shared OVX Monitoring "
                         "library\nand linking statically with the OVX core libraries will cause this mismatch");
        return nullptr;
    }
    // The record's mutex is taken before the factory's lock, and they are released in the opposite
    // order. Code that needs both must keep this order, or two threads could each wait for the
    // lock the other holds.
    if (DDS_DomainParticipantGlobals_lock(g) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_lockI(factory) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        DDS_DomainParticipantGlobals_unlock(g);
        return nullptr;
    }
    // Another thread may have finished the creation while this one waited for the mutex, so the
    // pointers have to be loaded again.
    workerFactory = g->workerFactory.load(std::memory_order_acquire);
    if (workerFactory != nullptr && g->callbackInfoPerWorker.load(std::memory_order_acquire) != nullptr) {
        if (alreadyExisted != nullptr) {
            *alreadyExisted = DDS_BOOLEAN_TRUE;
        }
    } else {
        if (workerFactory == nullptr) {
            workerFactory = REDAWorkerFactory_newWithProperty("domain-participant-global",
                                                              &REDA_WORKER_FACTORY_PROPERTY_DEFAULT);
        }
        REDAObjectPerWorker *callbackInfo = nullptr;
        if (workerFactory == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "workerFactory");
        } else {
            // Registers the functions that create and destroy one DDS_CallbackInfo for a worker.
            // The handle returned here is what later finds a given worker's copy.
            callbackInfo = REDAWorkerFactory_createObjectPerWorker(
                workerFactory, 0, DDS_DomainParticipantGlobals_create_callbackInfoI, nullptr,
                DDS_DomainParticipantGlobals_destroy_callbackInfoI, nullptr);
            if (callbackInfo == nullptr) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "callbackInfoPerWorker");
                REDAWorkerFactory_delete(workerFactory);
                workerFactory = nullptr;
            }
        }
        if (workerFactory != nullptr) {
            REDAWorkerGlobals_setWorkerFactory(workerFactory);
            // The handle is stored before the factory. A thread that sees the new factory through
            // an acquire load is then certain to see the handle as well. In the opposite order it
            // could find a factory without its callback state.
            g->callbackInfoPerWorker.store(callbackInfo, std::memory_order_release);
            g->workerFactory.store(workerFactory, std::memory_order_release);
            if (alreadyExisted != nullptr) {
                *alreadyExisted = DDS_BOOLEAN_FALSE;
            }
        }
    }
    DDS_DomainParticipantFactory_unlockI(factory);
    DDS_DomainParticipantGlobals_unlock(g);
    return workerFactory;
}

// Does not create the factory: without one the result is null and nothing is logged. Callers that
// need it created go through DDS_DomainParticipantFactory_get_workerI.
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

REDAWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_workerI";
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    // The result is used only as a test that the factory exists. The per-thread lookup below loads
    // the pointer again from the record.
    if (DDS_DomainParticipantFactory_get_worker_factoryI(factory, nullptr) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(&g_globals);
}

// Creates a worker with the given name for the calling thread. It passes workerTssKey alone, so
// the exit destructor tied to the other key is not attached to this worker.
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
        // A null name is replaced by an empty string for the log message only, since the message
        // formats it as text.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_ss, "worker", name != nullptr ? name : "");
    }
    return worker;
}

// Ties an existing worker to the calling thread. DDS_RETCODE_OK does not prove that the tie was
// made, because a worker from a different factory is only warned about and left out.
DDS_ReturnCode_t DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals *globals,
                                                                     REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_set_worker_per_threadI";
    if (globals == nullptr || worker == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // If the thread already has this worker, there is nothing to change, and the factory
    // comparison is skipped too.
    if (OVXOsapiThread_getTss(globals->workerTssKey) == worker) {
        return DDS_RETCODE_OK;
    }
    // When no worker factory has been created yet, the expected value is null, so a worker that
    // belongs to some factory ends in the warning branch.
    REDAWorkerFactory *expected = globals->workerFactory.load(std::memory_order_acquire);
    if (REDAWorker_getWorkerFactory(worker) != expected) {
        DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE,
                                  "worker per thread. Worker factory mismatch: worker='%s', workerFactory=%p, "
                                  "expected=%p",
                                  REDAWorker_getName(worker), static_cast<void *>(REDAWorker_getWorkerFactory(worker)),
                                  static_cast<void *>(expected));
        return DDS_RETCODE_OK;
    }
    if (!REDAWorker_associateThread(worker, globals->workerTssKey)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_SET_TEMPLATE, REDAWorker_getName(worker));
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Decides whether a thread may start an operation, given the callback it may be inside. Outside a
// callback everything is allowed. Inside one, the tests go from the broadest ban to the narrowest,
// and the first that fails is logged and ends the check.
DDS_Boolean DDS_DomainParticipantGlobals_is_operation_legalI(DDS_DomainParticipantGlobals *globals,
                                                             REDAExclusiveArea *area, DDS_Entity *entity,
                                                             REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantGlobals_is_operation_legalI";
    if (globals == nullptr || worker == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    REDAObjectPerWorker *handle = globals->callbackInfoPerWorker.load(std::memory_order_acquire);
    const auto *info =
        handle != nullptr ? static_cast<const DDS_CallbackInfo *>(REDAWorker_getObject(worker, handle)) : nullptr;
    // A null entity marks the idle state, so the other fields of the record mean nothing until
    // this test has passed.
    if (info == nullptr || info->entity == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (info->recursionForbidden) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_RECURSIVE_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // Without an area there is no level to compare, so inside a callback the operation is refused
    // instead of assumed harmless.
    if (area == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION_IN_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // Stops a callback from deleting the entity it is running for, which is still in use further
    // up the call stack. A null entity skips this test.
    if (entity != nullptr && entity == info->entity) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_DELETION_IN_CALLBACK, 0);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->exclusiveArea == nullptr || info->exclusiveArea == area) {
        return DDS_BOOLEAN_TRUE;
    }
    const int held = REDAExclusiveArea_getLevel(info->exclusiveArea);
    const int requested = REDAExclusiveArea_getLevel(area);
    // Areas must be entered in rising order of level, which prevents two threads from waiting for
    // each other. While holding level 10, a request for level 20 passes, but another area at level
    // 10 is refused, as is one at level 5. Entering the held area again was accepted above.
    if (requested <= held) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_ILLEGAL_OPERATION_EA_dd, held, requested);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Marks the worker as being inside a callback. Each successful call needs one clear_callback_infoI
// call. After a refusal the depth is unchanged, so a clear at that point would end the outer
// callback's state too early.
DDS_Boolean DDS_Entity_set_callback_infoI(DDS_Entity *entity, DDS_UnsignedLong statusKind,
                                          DDS_Boolean recursionForbidden, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Entity_set_callback_infoI";
    REDAObjectPerWorker *handle = g_globals.callbackInfoPerWorker.load(std::memory_order_acquire);
    auto *info = static_cast<DDS_CallbackInfo *>(REDAWorker_assertObject(worker, handle));
    if (info == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, REDA_LOG_WORKER_CREATE_OBJECT_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    if (info->entity != nullptr) {
        if (info->recursionForbidden) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_RECURSIVE_CALLBACK_FAILURE_dd,
                             static_cast<int>(info->statusKind), static_cast<int>(statusKind));
            return DDS_BOOLEAN_FALSE;
        }
        // A nested callback adds to the depth but keeps the entity, area and status kind of the
        // outermost one. If A's callback leads to B's, the depth is 2 and the legality checks
        // still use A and its area.
        ++info->depth;
    } else {
        info->entity = entity;
        info->exclusiveArea = entity != nullptr ? entity->_ea : nullptr;
        info->statusKind = statusKind;
        info->depth = 1;
    }
    // Unlike the other fields, this flag follows the innermost callback, so a nested callback can
    // forbid further recursion even though the outer one allowed it.
    info->recursionForbidden = recursionForbidden;
    return DDS_BOOLEAN_TRUE;
}

// Undoes one set_callback_infoI call. The entity argument is ignored because the depth alone tells
// when the outermost callback ends: going from 2 to 1 keeps the entity and area, going from 1 to 0
// clears them.
DDS_Boolean DDS_Entity_clear_callback_infoI(DDS_Entity *, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_Entity_clear_callback_infoI";
    REDAObjectPerWorker *handle = g_globals.callbackInfoPerWorker.load(std::memory_order_acquire);
    auto *info = worker != nullptr && handle != nullptr
                     ? static_cast<DDS_CallbackInfo *>(REDAWorker_getObject(worker, handle))
                     : nullptr;
    if (info == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, REDA_LOG_WORKER_GET_OBJECT_FAILURE, 0);
        return DDS_BOOLEAN_FALSE;
    }
    // An unbalanced clear leaves the record idle rather than negative.
    if (--info->depth <= 0) {
        info->depth = 0;
        info->entity = nullptr;
        info->exclusiveArea = nullptr;
    }
    // False is also the right value for an outer callback that is still running. If that callback
    // had forbidden recursion, the nested set would have been refused and there would be no inner
    // level to leave.
    info->recursionForbidden = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

void *DDS_DomainParticipantGlobals_create_callbackInfoI(void *, REDAWorker *) {
    auto *info = OVXOsapiHeap_allocateStructure<DDS_CallbackInfo>("DDS_CallbackInfo");
    // The new structure is assigned a value-initialized one, so its starting state does not depend
    // on what the allocator left in the memory. If allocation fails, null is returned.
    if (info != nullptr) {
        *info = DDS_CallbackInfo{};
    }
    return info;
}

// Counterpart of create_callbackInfoI, returning the structure to the same heap it came from.
void DDS_DomainParticipantGlobals_destroy_callbackInfoI(void *info, void *, REDAWorker *) {
    if (info != nullptr) {
        OVXOsapiHeap_freeStructure(static_cast<DDS_CallbackInfo *>(info));
    }
}

// Runs when a thread exits with a worker stored under the user key. Holding the process-wide lock
// keeps the teardown from deleting the factory between the test and the destruction of the worker.
void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker) {
    if (worker == nullptr) {
        return;
    }
    OptionalGlobalLock lock(true);
    REDAWorkerFactory *workerFactory = g_globals.workerFactory.load(std::memory_order_acquire);
    // An invalid key or a missing factory means the teardown has been through. The worker was left
    // to the factory's deletion, so destroying it here would release it twice.
    if (validKey(g_globals.userWorkerTssKey.load()) && workerFactory != nullptr) {
        REDAWorkerFactory_destroyWorkerEx(workerFactory, static_cast<REDAWorker *>(worker),
                                          static_cast<REDAWorker *>(worker));
    }
}
