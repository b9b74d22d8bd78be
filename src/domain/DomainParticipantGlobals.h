// The participant globals: the one process-wide, reference-counted record
// behind every entity, condition and wait-set. It owns the worker factory
// from which every thread gets its worker and every exclusive area is made,
// the thread-specific-storage keys of the workers, and the per-worker
// callback information on which the callback guard decides.
#pragma once

#include <atomic>

#include "core/osapi/Semaphore.h"
#include "core/osapi/Thread.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_domain.h"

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

// The object-per-worker functions of the callback information.
void *DDS_DomainParticipantGlobals_create_callbackInfoI(void *param, REDAWorker *worker);
void DDS_DomainParticipantGlobals_destroy_callbackInfoI(void *info, void *param, REDAWorker *worker);

// Destroys a thread's worker when the thread exits.
void DDS_DomainParticipantGlobals_workerTssDestructor(void *worker);
