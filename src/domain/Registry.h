// The factory's named-record registry.
#pragma once

#include "core/osapi/thread/Semaphore.h"
#include "core/reda/FastBufferPool.h"
#include "core/reda/InlineList.h"
#include "dds_c/dds_c_domain.h"

struct DDS_Registry {
    REDAInlineList *records;
    DDS_RegistryConfiguration configuration;
    REDAFastBufferPool *recordPool;
    OVXOsapiSemaphore *mutex;  // NULL unless thread-safe
};

// One record: a buffer of the pool, the name stored at its end.
struct DDS_RegistryRecord {
    REDAInlineListNode node;
    char *name;
    void *value;
    DDS_UnsignedLong refCount;
    DDS_Registry_DestroyFunction destroy;
    void *destroyParam;
    char nameStorage[1];
};

// What the factory passes when no configuration is given.
extern const DDS_RegistryConfiguration DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT;

// The pool's buffer hooks: point name at the record's storage; nothing.
void DDS_RegistryConfiguration_initializeRecord(DDS_RegistryRecord *record);
void DDS_RegistryConfiguration_finalizeRecord(DDS_RegistryRecord *record);
