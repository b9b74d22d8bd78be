// Thread factories: the default one over pthreads, with names and CPU
// affinity set as each thread starts, and factories made from the
// application's callbacks.
#include "core/osapi/thread/ThreadFactory.h"

#include <cstring>
#include <pthread.h>
#include <sched.h>

#include "core/osapi/Heap.h"

// A factory is a pair of callbacks and a user pointer; creating and destroying a thread forwards
// to them and passes the factory along, so a callback can reach its user object. The default
// factory plugs in pthread functions whose handle is a heap record of their own, so a handle must
// go back to the factory that made it. The affinity and name helpers also serve threads on
// caller-provided stacks.
struct OVXOsapiThreadFactory {
    OVXOsapiThreadFactory_CreateFunction create;
    OVXOsapiThreadFactory_DeleteFunction destroy;
    void *userObject;
};

// No bitmap, or one with a count of 0 or less, sets no restriction and counts as success; the new
// thread then inherits its creator's CPUs.
bool OVXOsapiThread_setAffinityI(pthread_attr_t *attr, const OVXOsapiCpuBitmap *cpuBitmap) {
    if (cpuBitmap == nullptr || cpuBitmap->count <= 0) {
        return true;
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Bounded by both sizes, since cpu_set_t has room for CPU_SETSIZE CPUs only.
    for (int cpu = 0; cpu < OVX_OSAPI_CPU_BITMAP_MAX_CPUS && cpu < CPU_SETSIZE; ++cpu) {
        if (OVXOsapiCpuBitmap_isSet(cpuBitmap, cpu)) {
            CPU_SET(cpu, &cpus);
        }
    }
    return pthread_attr_setaffinity_np(attr, sizeof cpus, &cpus) == 0;
}

void OVXOsapiThread_setNameI(pthread_t thread, const char *name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    // The platform keeps at most 15 characters; a longer name is cut.
    char shortName[16];
    // strncpy writes no terminator when the name has 15 characters or more, hence the next line;
    // "receiver_worker_01" becomes "receiver_worker".
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(thread, shortName);
}

namespace {

struct DefaultThread {
    pthread_t id;
    OVXOsapiThreadRoutine routine;
    void *param;
};

void *runDefaultThread(void *arg) {
    auto *thread = static_cast<DefaultThread *>(arg);
    return thread->routine(thread->param);
}

void *createDefaultThread(OVXOsapiThreadFactory *, const char *name, int, int, int stackSize,
                          const OVXOsapiCpuBitmap *cpuBitmap, OVXOsapiThreadRoutine routine, void *param) {
    if (routine == nullptr) {
        return nullptr;
    }
    auto *thread = OVXOsapiHeap_allocateStructure<DefaultThread>("OVXOsapiDefaultThread");
    if (thread == nullptr) {
        return nullptr;
    }
    *thread = DefaultThread{{}, routine, param};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        OVXOsapiHeap_freeStructure(thread);
        return nullptr;
    }
    bool ok = true;
    // Zero or less keeps the platform's default size. A size the platform refuses fails the whole
    // creation instead of being raised.
    if (stackSize > 0) {
        ok = pthread_attr_setstacksize(&attr, static_cast<std::size_t>(stackSize)) == 0;
    }
    ok = ok && OVXOsapiThread_setAffinityI(&attr, cpuBitmap);
    // The new thread may run before its id is stored here, so runDefaultThread reads only routine
    // and param, which are filled in beforehand.
    ok = ok && pthread_create(&thread->id, &attr, runDefaultThread, thread) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) {
        OVXOsapiHeap_freeStructure(thread);
        return nullptr;
    }
    OVXOsapiThread_setNameI(thread->id, name);
    return thread;
}

void deleteDefaultThread(OVXOsapiThreadFactory *, void *handle) {
    auto *thread = static_cast<DefaultThread *>(handle);
    // Called from the thread itself this does nothing, since it cannot join itself; the record
    // stays allocated.
    if (thread == nullptr || pthread_equal(thread->id, pthread_self())) {
        return;
    }
    // Blocks until the routine returns; nothing here asks it to stop.
    pthread_join(thread->id, nullptr);
    OVXOsapiHeap_freeStructure(thread);
}

}  // namespace

OVXOsapiThreadFactory *OVXOsapiThreadFactory_new(OVXOsapiThreadFactory_CreateFunction create,
                                                 OVXOsapiThreadFactory_DeleteFunction destroy, void *userObject) {
    // Both callbacks are required, so the forwarding functions below call them without a test.
    if (create == nullptr || destroy == nullptr) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<OVXOsapiThreadFactory>("OVXOsapiThreadFactory");
    if (self != nullptr) {
        *self = OVXOsapiThreadFactory{create, destroy, userObject};
    }
    return self;
}

OVXOsapiThreadFactory *OVXOsapiThreadFactory_newDefault() {
    return OVXOsapiThreadFactory_new(createDefaultThread, deleteDefaultThread, nullptr);
}

void OVXOsapiThreadFactory_delete(OVXOsapiThreadFactory *self) {
    if (self != nullptr) {
        // Frees the factory record only. Its threads and user object are untouched, so threads are
        // to be destroyed first, while the factory can still be passed to
        // OVXOsapiThreadFactory_destroyThread.
        OVXOsapiHeap_freeStructure(self);
    }
}

void *OVXOsapiThreadFactory_getUserObject(const OVXOsapiThreadFactory *self) {
    return self != nullptr ? self->userObject : nullptr;
}

void *OVXOsapiThreadFactory_createThread(OVXOsapiThreadFactory *self, const char *name, int priority, int options,
                                         int stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                         OVXOsapiThreadRoutine routine, void *param) {
    if (self == nullptr) {
        return nullptr;
    }
    return self->create(self, name, priority, options, stackSize, cpuBitmap, routine, param);
}

void OVXOsapiThreadFactory_destroyThread(OVXOsapiThreadFactory *self, void *thread) {
    if (self != nullptr && thread != nullptr) {
        self->destroy(self, thread);
    }
}
