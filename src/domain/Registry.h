// The factory's named-record registry and the process's RTPS identifier
// generator.
#pragma once

#include <cstdint>

#include "core/osapi/Semaphore.h"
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

// ---- RTPS identifier generator ---------------------------------------------------------

struct DDS_RtpsAppIdGenerator {
    std::uint8_t hwAddress[8];
    std::uint32_t hostId;
    std::uint32_t processId;
    std::uint32_t instanceCounter;
    OVXOsapiSemaphore *mutex;
};

// NULL, logged, when the record or its mutex cannot be made.
DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_new(std::uint32_t processId);
void DDS_RtpsAppIdGenerator_delete(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_instance_id(DDS_RtpsAppIdGenerator *self);
