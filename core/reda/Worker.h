// Workers: the per-thread context with which every core operation runs.
//
// A worker factory creates workers and keeps, for each worker, one object of
// every "object per worker" registered with it (created on a worker's first
// need, destroyed with the worker or with the registration). A worker also
// records the exclusive areas it holds (core/reda/ExclusiveArea.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/osapi/thread/Thread.h"

struct REDAWorkerFactory;
struct REDAExclusiveArea;
struct REDAWorker;

// Sizing of the per-worker object table: the first objects reserved, and the
// most objects per worker (registrations beyond it are refused).
struct REDAWorkerFactoryProperty {
    std::int32_t initialObjectsPerWorker;
    std::int32_t maxObjectsPerWorker;
};
constexpr REDAWorkerFactoryProperty REDA_WORKER_FACTORY_PROPERTY_DEFAULT = {8, 1024};

typedef void *(*REDAObjectPerWorker_CreateFunction)(void *param, REDAWorker *worker);
typedef void (*REDAObjectPerWorker_DestroyFunction)(void *object, void *param, REDAWorker *worker);

// A registration: one object of this kind per worker.
struct REDAObjectPerWorker {
    REDAWorkerFactory *factory;
    std::int32_t index;
    REDAObjectPerWorker_CreateFunction createFunction;
    void *createParam;
    REDAObjectPerWorker_DestroyFunction destroyFunction;
    void *destroyParam;
};

// The most exclusive areas one worker holds at once. Areas are entered in
// increasing level, so a worker holds at most one area per level.
constexpr int REDA_WORKER_MAX_HELD_AREAS = 16;

// Time-based logging of exclusive areas: the worker warns when it leaves an
// area of level trackedLevel or below that it held, from its outermost
// enter, longer than thresholdNanoseconds. Off while the threshold is 0,
// and then costs one comparison per enter.
struct REDAWorkerEaTimeBasedLogging {
    int trackedLevel = 0;
    std::int64_t thresholdNanoseconds = 0;
};

inline constexpr std::size_t REDA_WORKER_OBJECT_BLOCK = 1024;

// Used by the thread the worker belongs to only.
struct REDAWorker {
    std::string name;
    REDAWorkerFactory *factory = nullptr;
    // Objects per worker, by registration index, in blocks of
    // REDA_WORKER_OBJECT_BLOCK slots: the blocks of the initial objects from
    // the start, the others as an object of theirs is first set (blocks for
    // the maximum would cost every thread megabytes to make). The table of
    // blocks never grows; a block, once made, stays until the worker goes.
    // Blocks are made by the owner thread, slots written under the worker
    // factory's mutex.
    std::vector<std::unique_ptr<void *[]>> objectBlocks;
    // Areas held, in the order they were entered (an area held several
    // times appears once). A fixed array: entering an area never allocates.
    REDAExclusiveArea *heldAreas[REDA_WORKER_MAX_HELD_AREAS] = {};
    int heldAreaCount = 0;
    REDAWorkerEaTimeBasedLogging eaTimeBasedLogging;
    // Per held area, the monotonic time (ns) of its outermost enter when it
    // is tracked, else 0.
    std::int64_t heldSince[REDA_WORKER_MAX_HELD_AREAS] = {};
    // Work waiting for the worker to leave the last area it holds
    // (REDAWorker_callWhenAreasLeft); NULL when none waits.
    void (*onAreasLeft)(void *) = nullptr;
    void *onAreasLeftParam = nullptr;
};

// NULL for a NULL name or an exhausted heap.
REDAWorkerFactory *REDAWorkerFactory_newWithProperty(const char *name, const REDAWorkerFactoryProperty *property);
// Destroys the remaining workers (with their objects), registrations and
// the factory.
void REDAWorkerFactory_delete(REDAWorkerFactory *self);
const char *REDAWorkerFactory_getName(const REDAWorkerFactory *self);

REDAWorker *REDAWorkerFactory_createWorker(REDAWorkerFactory *self, const char *name);
// Destroys the worker's objects, then the worker; callingWorker is the
// worker of the thread doing it (it may be the worker itself).
void REDAWorkerFactory_destroyWorkerEx(REDAWorkerFactory *self, REDAWorker *worker, REDAWorker *callingWorker);

// The thread's worker stored under workerKey, created on first use and then
// stored under both keys (userWorkerKey may carry a destructor that
// destroys the worker when the thread exits). NULL when it cannot be made.
REDAWorker *REDAWorkerFactory_assertWorkerPerThread(REDAWorkerFactory *self, OVXOsapiThreadTssKey workerKey,
                                                    OVXOsapiThreadTssKey userWorkerKey, int createIfMissing);
// The thread's worker under key, or a new one named `name` stored there.
REDAWorker *REDAWorkerFactory_createWorkerPerThread(REDAWorkerFactory *self, OVXOsapiThreadTssKey key,
                                                    const char *name);

// Makes worker the calling thread's value of key.
bool REDAWorker_associateThread(REDAWorker *worker, OVXOsapiThreadTssKey key);
const char *REDAWorker_getName(const REDAWorker *worker);
// The worker's time-based logging record (NULL for a NULL worker).
REDAWorkerEaTimeBasedLogging *REDAWorker_getEaTimeBasedLogging(REDAWorker *worker);
// Tracks the areas of level `level` or below held longer than
// timeoutNanoseconds (0 turns the tracking off). False for a NULL record or
// a negative timeout, which change nothing.
bool REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(REDAWorkerEaTimeBasedLogging *record, int level,
                                                       std::int64_t timeoutNanoseconds);
REDAWorkerFactory *REDAWorker_getWorkerFactory(const REDAWorker *worker);

// Registers an object per worker; NULL beyond the factory's maximum. The
// index argument is a hint and is ignored.
REDAObjectPerWorker *REDAWorkerFactory_createObjectPerWorker(REDAWorkerFactory *self, std::int32_t index,
                                                             REDAObjectPerWorker_CreateFunction createFunction,
                                                             void *createParam,
                                                             REDAObjectPerWorker_DestroyFunction destroyFunction,
                                                             void *destroyParam);
// Destroys every worker's object of that registration, then the
// registration.
void REDAWorkerFactory_destroyObjectPerWorker(REDAWorkerFactory *self, REDAObjectPerWorker *handle,
                                              REDAWorker *callingWorker);
// The worker's object: assert creates it when missing, get does not.
void *REDAWorker_assertObject(REDAWorker *worker, const REDAObjectPerWorker *handle);
inline void *REDAWorker_getObject(const REDAWorker *worker, const REDAObjectPerWorker *handle) {
    const std::size_t i = static_cast<std::size_t>(handle->index);
    const std::size_t block = i / REDA_WORKER_OBJECT_BLOCK;
    return block < worker->objectBlocks.size() && worker->objectBlocks[block] != nullptr
               ? worker->objectBlocks[block][i % REDA_WORKER_OBJECT_BLOCK]
               : nullptr;
}

// The process-wide worker factory of the core (used by the core's own
// threads and the logger).
void REDAWorkerGlobals_setWorkerFactory(REDAWorkerFactory *factory);
REDAWorkerFactory *REDAWorkerGlobals_getWorkerFactory();
