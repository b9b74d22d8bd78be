// Thread factories of the core layer: every thread the core starts for a
// participant is made by a thread factory, which the library may back with
// the application's own thread creation. A factory is two callbacks and a
// user object; the default factory starts platform threads honouring the
// requested stack size, CPU set and name.
#pragma once

#include <pthread.h>

#include "core/osapi/thread/CpuBitmap.h"
#include "core/osapi/thread/Thread.h"

struct OVXOsapiThreadFactory;

// A created thread is an opaque handle of the factory that made it.
typedef void *(*OVXOsapiThreadFactory_CreateFunction)(OVXOsapiThreadFactory *factory, const char *name, int priority,
                                                      int options, int stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                                      OVXOsapiThreadRoutine routine, void *param);
// Waits for the thread to end and releases it.
typedef void (*OVXOsapiThreadFactory_DeleteFunction)(OVXOsapiThreadFactory *factory, void *thread);

// NULL when a callback is missing or the heap refuses.
OVXOsapiThreadFactory *OVXOsapiThreadFactory_new(OVXOsapiThreadFactory_CreateFunction create,
                                                 OVXOsapiThreadFactory_DeleteFunction destroy, void *userObject);
OVXOsapiThreadFactory *OVXOsapiThreadFactory_newDefault();
// NULL does nothing.
void OVXOsapiThreadFactory_delete(OVXOsapiThreadFactory *self);
void *OVXOsapiThreadFactory_getUserObject(const OVXOsapiThreadFactory *self);

// stackSize <= 0 and a NULL or empty bitmap take the platform's defaults;
// priority and options are the core's thread settings, passed through to a
// custom factory. NULL when the thread cannot be started.
void *OVXOsapiThreadFactory_createThread(OVXOsapiThreadFactory *self, const char *name, int priority, int options,
                                         int stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                         OVXOsapiThreadRoutine routine, void *param);
void OVXOsapiThreadFactory_destroyThread(OVXOsapiThreadFactory *self, void *thread);

// Thread creation helpers shared by the thread factories: the CPU affinity
// of a bitmap (none or an empty one leaves attr alone; false when the
// platform refuses) and the thread's name, cut to what the platform keeps.
bool OVXOsapiThread_setAffinityI(pthread_attr_t *attr, const OVXOsapiCpuBitmap *cpuBitmap);
void OVXOsapiThread_setNameI(pthread_t thread, const char *name);
