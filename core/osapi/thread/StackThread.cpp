// Threads on stacks the caller gives, and per-thread CPU clocks.
#include "core/osapi/thread/StackThread.h"

#include <cstring>
#include <ctime>
#include <limits.h>
#include <pthread.h>
#include <sched.h>

#include "core/osapi/Heap.h"
#include "core/osapi/thread/ThreadFactory.h"

// The record carries the routine and its argument to the new thread and keeps the pthread id for
// the later join. It is filled before the thread starts and freed only after the join, so it
// outlives the start function's use of it. Separately, a thread can publish its processor-time
// clock as a plain integer id, which another thread then reads through clock_gettime.
struct OVXOsapiStackThread {
    pthread_t id;
    OVXOsapiThreadRoutine routine;
    void *arg;
};

namespace {

// The routine's result becomes the thread's exit value, which the join in
// OVXOsapiStackThread_delete discards.
void *runStackThread(void *p) {
    auto *self = static_cast<OVXOsapiStackThread *>(p);
    return self->routine(self->arg);
}

}  // namespace

bool OVXOsapiThread_isManagedStackSupported() { return true; }

std::size_t OVXOsapiThread_getMinimumStackSize() { return PTHREAD_STACK_MIN; }

OVXOsapiStackThread *OVXOsapiThread_newWithStack(const char *name, int, int, void *stack, std::size_t stackSize,
                                                 const OVXOsapiCpuBitmap *cpuBitmap, OVXOsapiThreadRoutine routine,
                                                 void *arg) {
    if (stack == nullptr || routine == nullptr || stackSize < OVXOsapiThread_getMinimumStackSize()) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<OVXOsapiStackThread>("OVXOsapiStackThread");
    if (self == nullptr) {
        return nullptr;
    }
    *self = OVXOsapiStackThread{{}, routine, arg};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    bool ok = pthread_attr_setstack(&attr, stack, stackSize) == 0;
    // Once a step fails the later ones are skipped, so a single path below destroys the attributes
    // and frees the record.
    ok = ok && OVXOsapiThread_setAffinityI(&attr, cpuBitmap);
    ok = ok && pthread_create(&self->id, &attr, runStackThread, self) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) {
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    // Set from the creating thread after the start, so the routine may already be running under
    // its old name.
    OVXOsapiThread_setNameI(self->id, name);
    return self;
}

bool OVXOsapiStackThread_delete(OVXOsapiStackThread *self) {
    if (self == nullptr) {
        return true;
    }
    // A thread cannot join itself; the handle stays valid for another thread to delete.
    if (pthread_equal(self->id, pthread_self())) {
        return false;
    }
    pthread_join(self->id, nullptr);
    OVXOsapiHeap_freeStructure(self);
    return true;
}

OVXOsapiThreadCpuClock OVXOsapiThread_getCurrentCpuClock() {
    OVXOsapiThreadCpuClock clock{OVXOsapiThread_getCurrentThreadId(), 0, false};
    clockid_t id;
    if (pthread_getcpuclockid(pthread_self(), &id) == 0) {
        clock.clockId = static_cast<std::int64_t>(id);
        clock.valid = true;
    }
    return clock;
}

bool OVXOsapiThread_getCpuTime(const OVXOsapiThreadCpuClock *clock, std::int64_t *sec, std::uint32_t *nanosec) {
    if (clock == nullptr || !clock->valid || sec == nullptr || nanosec == nullptr) {
        return false;
    }
    timespec now{};
    // On failure neither output is written.
    if (clock_gettime(static_cast<clockid_t>(clock->clockId), &now) != 0) {
        return false;
    }
    *sec = now.tv_sec;
    *nanosec = static_cast<std::uint32_t>(now.tv_nsec);
    return true;
}
