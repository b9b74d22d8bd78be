// Worker factories and their per-worker objects. A factory keeps one
// object per (registration, worker) in blocks made on first use; the global
// factory is process-wide because the library's entry points need one
// worker context before any participant exists.
#include "core/reda/Worker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockOrder.h"

// Ties workers, which stand for threads, to objects made on demand for each of them. A
// registration holds the create and destroy callbacks and an index, and that index selects the
// same slot in each worker's block table. REDAWorker_assertObject fills a slot on first use;
// destroying a worker, a registration or the factory empties the slots concerned. Destroy
// callbacks run with the factory's mutex held, so they must not call back into functions that lock
// the same factory, while create callbacks run without it.
struct REDAWorkerFactory {
    std::string name;
    REDAWorkerFactoryProperty property{};
    // A leaf lock: guards the worker list, the registrations and the
    // writes of the object slots.
    std::mutex mutex;
    std::vector<REDAWorker *> workers;
    std::vector<REDAObjectPerWorker *> registrations;  // by index; NULL when free
};

namespace {

// The factory whose workers serve threads that belong to no participant;
// process-wide because those threads are.
std::atomic<REDAWorkerFactory *> g_globalWorkerFactory{nullptr};

// The worker's slot of an index; NULL when its block was never made (the
// slot holds no object) or, with make, when it cannot be made.
void **slotOf(REDAWorker *worker, std::int32_t index, bool make) {
    const std::size_t i = static_cast<std::size_t>(index);
    // The quotient picks the block and the remainder the slot: if a block had 8 slots, index 10
    // would be slot 2 of block 1.
    const std::size_t block = i / REDA_WORKER_OBJECT_BLOCK;
    if (block >= worker->objectBlocks.size()) {
        return nullptr;
    }
    std::unique_ptr<void *[]> &slots = worker->objectBlocks[block];
    if (slots == nullptr && make) {
        // The trailing parentheses zero the new slots, so each one reads as holding no object.
        slots.reset(new (std::nothrow) void *[REDA_WORKER_OBJECT_BLOCK]());
    }
    return slots != nullptr ? &slots[i % REDA_WORKER_OBJECT_BLOCK] : nullptr;
}

// Destroys the worker's object of the registration, if it has one (the
// factory's mutex held).
void destroyObject(const REDAObjectPerWorker *registration, REDAWorker *worker, REDAWorker *callingWorker) {
    OVX_ASSERT_HELD(registration->factory->mutex);
    void **slot = slotOf(worker, registration->index, false);
    if (slot == nullptr) {
        return;
    }
    // Without a destroy callback the object is just forgotten. The slot is cleared in both cases,
    // because a later registration may be given the same index.
    if (*slot != nullptr && registration->destroyFunction != nullptr) {
        registration->destroyFunction(*slot, registration->destroyParam, callingWorker);
    }
    *slot = nullptr;
}

void destroyObjects(REDAWorkerFactory *self, REDAWorker *worker, REDAWorker *callingWorker) {
    for (REDAObjectPerWorker *registration : self->registrations) {
        // Destroyed registrations leave NULL holes, since the indexes of the others must not move.
        if (registration != nullptr) {
            destroyObject(registration, worker, callingWorker);
        }
    }
}

}  // namespace

REDAWorkerFactory *REDAWorkerFactory_newWithProperty(const char *name, const REDAWorkerFactoryProperty *property) {
    if (name == nullptr) {
        return nullptr;
    }
    REDAWorkerFactoryProperty p = property != nullptr ? *property : REDA_WORKER_FACTORY_PROPERTY_DEFAULT;
    if (p.maxObjectsPerWorker < 1) {
        p.maxObjectsPerWorker = REDA_WORKER_FACTORY_PROPERTY_DEFAULT.maxObjectsPerWorker;
    }
    // Runs after the maximum is corrected, because std::clamp needs a lower bound no greater than
    // the upper one. An initial count of -3 becomes 0, and one above the maximum becomes the
    // maximum.
    p.initialObjectsPerWorker = std::clamp(p.initialObjectsPerWorker, 0, p.maxObjectsPerWorker);
    REDAWorkerFactory *self = OVXOsapiHeap_new<REDAWorkerFactory>("REDAWorkerFactory");
    if (self == nullptr) {
        return nullptr;
    }
    try {
        self->name = name;
        self->registrations.reserve(static_cast<std::size_t>(p.initialObjectsPerWorker));
    } catch (const std::bad_alloc &) {
        // Copying the name or reserving the table can throw; the failure is turned into a NULL
        // result and the half-built factory is freed.
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    self->property = p;
    return self;
}

void REDAWorkerFactory_delete(REDAWorkerFactory *self) {
    if (self == nullptr) {
        return;
    }
    // The global pointer is cleared only if it names this factory. A failed exchange overwrites
    // expected, hence the local copy of self.
    REDAWorkerFactory *expected = self;
    g_globalWorkerFactory.compare_exchange_strong(expected, nullptr);
    {
        // The inner scope ends the lock before self is deleted, since the mutex is a member of
        // self.
        REDALeafLock lock(self->mutex);
        for (REDAWorker *worker : self->workers) {
            // Objects go before the registrations are freed below, because destroying them reads
            // the callback and index from there. Each worker acts as its own calling worker, so
            // the caller needs none.
            destroyObjects(self, worker, worker);
            OVXOsapiHeap_delete(worker);
        }
        self->workers.clear();
        for (REDAObjectPerWorker *registration : self->registrations) {
            OVXOsapiHeap_freeStructure(registration);
        }
        self->registrations.clear();
    }
    OVXOsapiHeap_delete(self);
}

const char *REDAWorkerFactory_getName(const REDAWorkerFactory *self) {
    return self != nullptr ? self->name.c_str() : nullptr;
}

REDAWorker *REDAWorkerFactory_createWorker(REDAWorkerFactory *self, const char *name) {
    if (self == nullptr) {
        return nullptr;
    }
    REDAWorker *worker = OVXOsapiHeap_new<REDAWorker>("REDAWorker");
    if (worker == nullptr) {
        return nullptr;
    }
    try {
        worker->name = name != nullptr ? name : "";
        worker->factory = self;
        // The table of blocks never grows, so the owner thread reads its
        // objects without a lock.
        const auto blocks = [](std::int32_t objects) {
            // Rounds up to whole blocks: with 8 slots a block, 17 objects would need (17 + 7) / 8
            // = 3 blocks.
            return (static_cast<std::size_t>(objects) + REDA_WORKER_OBJECT_BLOCK - 1) / REDA_WORKER_OBJECT_BLOCK;
        };
        worker->objectBlocks.resize(blocks(self->property.maxObjectsPerWorker));
        // The initial count was clamped to the maximum, so b stays inside the table. Blocks beyond
        // it are made by slotOf when first needed.
        for (std::size_t b = 0; b < blocks(self->property.initialObjectsPerWorker); ++b) {
            worker->objectBlocks[b].reset(new void *[REDA_WORKER_OBJECT_BLOCK]());
        }
        REDALeafLock lock(self->mutex);
        // The last step that can throw: when the handler below frees the worker, the list does not
        // hold it.
        self->workers.push_back(worker);
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(worker);
        return nullptr;
    }
    return worker;
}

void REDAWorkerFactory_destroyWorkerEx(REDAWorkerFactory *self, REDAWorker *worker, REDAWorker *callingWorker) {
    if (self == nullptr || worker == nullptr) {
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        auto it = std::find(self->workers.begin(), self->workers.end(), worker);
        // A worker that is not in this factory's list is left alone; up to here its pointer has
        // only been compared, not followed.
        if (it == self->workers.end()) {
            return;
        }
        self->workers.erase(it);
        // The destroy callbacks receive callingWorker, the context of the thread doing the work,
        // which may differ from the worker being destroyed.
        destroyObjects(self, worker, callingWorker);
    }
    OVXOsapiHeap_delete(worker);
}

namespace {

// The first call of a thread: kept out of the look-up every operation of
// the interface makes, which then needs no stack frame of its own.
[[gnu::noinline]] REDAWorker *createWorkerPerThread(REDAWorkerFactory *self, OVXOsapiThreadTssKey workerKey,
                                                    OVXOsapiThreadTssKey userWorkerKey) {
    char name[32];
    std::snprintf(name, sizeof(name), "W%016llx", static_cast<unsigned long long>(OVXOsapiThread_getCurrentThreadId()));
    REDAWorker *worker = REDAWorkerFactory_createWorker(self, name);
    if (worker == nullptr) {
        return nullptr;
    }
    if (!OVXOsapiThread_setTss(workerKey, worker) || !OVXOsapiThread_setTss(userWorkerKey, worker)) {
        // Either key may already hold the worker, so both are cleared before it is destroyed;
        // otherwise the thread's next look-up would return a freed worker.
        OVXOsapiThread_setTss(workerKey, nullptr);
        OVXOsapiThread_setTss(userWorkerKey, nullptr);
        REDAWorkerFactory_destroyWorkerEx(self, worker, worker);
        return nullptr;
    }
    return worker;
}

}  // namespace

REDAWorker *REDAWorkerFactory_assertWorkerPerThread(REDAWorkerFactory *self, OVXOsapiThreadTssKey workerKey,
                                                    OVXOsapiThreadTssKey userWorkerKey, int createIfMissing) {
    auto *worker = static_cast<REDAWorker *>(OVXOsapiThread_getTss(workerKey));
    // A worker found under the key is returned without comparing its factory with self, so a key
    // must not be shared between factories. Only workerKey is read; userWorkerKey is written when
    // the worker is created.
    if (worker != nullptr || !createIfMissing || self == nullptr) {
        return worker;
    }
    return createWorkerPerThread(self, workerKey, userWorkerKey);
}

REDAWorker *REDAWorkerFactory_createWorkerPerThread(REDAWorkerFactory *self, OVXOsapiThreadTssKey key,
                                                    const char *name) {
    auto *worker = static_cast<REDAWorker *>(OVXOsapiThread_getTss(key));
    // The name matters only on the thread's first call; later calls return the existing worker
    // under its old name.
    if (worker != nullptr || self == nullptr) {
        return worker;
    }
    worker = REDAWorkerFactory_createWorker(self, name);
    if (worker != nullptr && !OVXOsapiThread_setTss(key, worker)) {
        // A worker that could not be stored would be unreachable for later calls of this thread,
        // which would then add another one each time.
        REDAWorkerFactory_destroyWorkerEx(self, worker, worker);
        worker = nullptr;
    }
    return worker;
}

bool REDAWorker_associateThread(REDAWorker *worker, OVXOsapiThreadTssKey key) {
    // A worker stored under key before is replaced, not destroyed.
    return worker != nullptr && OVXOsapiThread_setTss(key, worker);
}

const char *REDAWorker_getName(const REDAWorker *worker) { return worker != nullptr ? worker->name.c_str() : nullptr; }

REDAWorkerEaTimeBasedLogging *REDAWorker_getEaTimeBasedLogging(REDAWorker *worker) {
    return worker != nullptr ? &worker->eaTimeBasedLogging : nullptr;
}

bool REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(REDAWorkerEaTimeBasedLogging *record, int level,
                                                       std::int64_t timeoutNanoseconds) {
    // Checked before either field is written, so a refused call leaves the record as it was.
    if (record == nullptr || timeoutNanoseconds < 0) {
        return false;
    }
    record->trackedLevel = level;
    record->thresholdNanoseconds = timeoutNanoseconds;
    return true;
}

REDAWorkerFactory *REDAWorker_getWorkerFactory(const REDAWorker *worker) {
    return worker != nullptr ? worker->factory : nullptr;
}

REDAObjectPerWorker *REDAWorkerFactory_createObjectPerWorker(REDAWorkerFactory *self, std::int32_t,
                                                             REDAObjectPerWorker_CreateFunction createFunction,
                                                             void *createParam,
                                                             REDAObjectPerWorker_DestroyFunction destroyFunction,
                                                             void *destroyParam) {
    // createFunction is required because REDAWorker_assertObject calls it unchecked;
    // destroyFunction may be NULL. The unnamed integer parameter is ignored.
    if (self == nullptr || createFunction == nullptr) {
        return nullptr;
    }
    auto *handle = OVXOsapiHeap_allocateStructure<REDAObjectPerWorker>("REDAObjectPerWorker");
    if (handle == nullptr) {
        return nullptr;
    }
    *handle = REDAObjectPerWorker{self, -1, createFunction, createParam, destroyFunction, destroyParam};
    REDALeafLock lock(self->mutex);
    // Holes are reused first: with entries A, NULL, C the new handle gets index 1 and the table
    // does not grow. The slots of that index were emptied when its former registration was
    // destroyed.
    auto freeSlot = std::find(self->registrations.begin(), self->registrations.end(), nullptr);
    if (freeSlot != self->registrations.end()) {
        *freeSlot = handle;
        handle->index = static_cast<std::int32_t>(freeSlot - self->registrations.begin());
        return handle;
    }
    // Keeps each index within the block table that REDAWorkerFactory_createWorker sized from the
    // same maximum.
    if (self->registrations.size() >= static_cast<std::size_t>(self->property.maxObjectsPerWorker)) {
        OVXOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    try {
        self->registrations.push_back(handle);
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_freeStructure(handle);
        return nullptr;
    }
    handle->index = static_cast<std::int32_t>(self->registrations.size() - 1);
    return handle;
}

void REDAWorkerFactory_destroyObjectPerWorker(REDAWorkerFactory *self, REDAObjectPerWorker *handle,
                                              REDAWorker *callingWorker) {
    if (self == nullptr || handle == nullptr || handle->factory != self) {
        return;
    }
    REDALeafLock lock(self->mutex);
    // Each worker's slot is emptied before the index is given up; otherwise the next registration
    // to get it would find an object of another kind. The lock spans both steps, so no worker or
    // registration can be added in between.
    for (REDAWorker *worker : self->workers) {
        destroyObject(handle, worker, callingWorker);
    }
    self->registrations[static_cast<std::size_t>(handle->index)] = nullptr;
    OVXOsapiHeap_freeStructure(handle);
}

void *REDAWorker_assertObject(REDAWorker *worker, const REDAObjectPerWorker *handle) {
    // An index has meaning only within its own factory; in another one it could select an
    // unrelated object.
    if (worker == nullptr || handle == nullptr || handle->factory != worker->factory) {
        return nullptr;
    }
    // Meant for the worker's own thread: nothing prevents two threads using one worker from both
    // finding the slot empty, and the later store would drop the first object.
    void *object = REDAWorker_getObject(worker, handle);
    if (object != nullptr) {
        return object;
    }
    // The slot's block is made first: an object made could otherwise find
    // no room.
    {
        REDALeafLock lock(worker->factory->mutex);
        if (slotOf(worker, handle->index, true) == nullptr) {
            return nullptr;
        }
    }
    // The mutex is released here, so the callback may itself assert another object or enter an
    // exclusive area. If it returns NULL the slot stays empty and the next call tries again.
    object = handle->createFunction(handle->createParam, worker);
    if (object != nullptr) {
        REDALeafLock lock(worker->factory->mutex);
        *slotOf(worker, handle->index, false) = object;
    }
    return object;
}

void REDAWorkerGlobals_setWorkerFactory(REDAWorkerFactory *factory) {
    // Release order pairs with the acquire load below: a thread that reads the pointer also sees
    // the factory's contents as they were before the store. A factory set earlier is replaced, not
    // deleted.
    g_globalWorkerFactory.store(factory, std::memory_order_release);
}

REDAWorkerFactory *REDAWorkerGlobals_getWorkerFactory() {
    // NULL until a factory is set, and again once that factory is deleted.
    return g_globalWorkerFactory.load(std::memory_order_acquire);
}
