// The thread-factory adapter: a core thread factory that makes every core
// thread of a participant through the application's DDS_ThreadFactory.
#pragma once

#include "core/osapi/thread/ThreadFactory.h"
#include "dds_c/dds_c_domain.h"

struct DDS_ThreadFactoryAdapter {
    OVXOsapiThreadFactory *coreFactory;
    // A copy of the factory's thread factory when the adapter was made.
    void *factory_data;
    DDS_ThreadFactory_CreateThreadFunction create_thread;
    DDS_ThreadFactory_DeleteThreadFunction delete_thread;
};

// NULL, logged, when the record or its core factory cannot be made.
DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_new(const DDS_ThreadFactory *threadFactory);
void DDS_ThreadFactoryAdapter_delete(DDS_ThreadFactoryAdapter *self);

// The core-facing callbacks.
void *DDS_ThreadFactoryAdapter_createThread(OVXOsapiThreadFactory *coreFactory, const char *name, int priority,
                                            int options, int stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                            OVXOsapiThreadRoutine routine, void *param);
void DDS_ThreadFactoryAdapter_deleteThread(OVXOsapiThreadFactory *coreFactory, void *thread);
