// Threads on caller-provided stacks, and the processor time of threads.
//
// A stack thread runs its routine on memory the caller gives; the caller
// keeps the memory and frees it only after OVXOsapiStackThread_delete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/osapi/thread/CpuBitmap.h"
#include "core/osapi/thread/Thread.h"

struct OVXOsapiStackThread;

bool OVXOsapiThread_isManagedStackSupported();
// The smallest stack the platform accepts.
std::size_t OVXOsapiThread_getMinimumStackSize();

// Starts routine(arg) on stack (stackSize bytes); NULL when the stack is too
// small or the thread cannot be started. priority and options are accepted
// as the thread settings give them and not applied.
OVXOsapiStackThread *OVXOsapiThread_newWithStack(const char *name, int priority, int options, void *stack,
                                                 std::size_t stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                                 OVXOsapiThreadRoutine routine, void *arg);
// Waits for the thread to end and frees the handle (not the stack). NULL
// does nothing; the thread itself cannot delete its handle (false).
bool OVXOsapiStackThread_delete(OVXOsapiStackThread *self);

// The calling thread's processor-time clock, to be read by any thread while
// the calling thread has not been joined.
struct OVXOsapiThreadCpuClock {
    std::uint64_t threadId;
    std::int64_t clockId;
    bool valid;
};
OVXOsapiThreadCpuClock OVXOsapiThread_getCurrentCpuClock();
// Processor time used so far; false when the clock cannot be read.
bool OVXOsapiThread_getCpuTime(const OVXOsapiThreadCpuClock *clock, std::int64_t *sec, std::uint32_t *nanosec);
