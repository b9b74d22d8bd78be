// The process's RTPS identifier generator: host id, application and
// instance ids, read from the host once and then handed out.
#pragma once

#include <cstdint>

#include "core/osapi/thread/Semaphore.h"

struct DDS_RtpsAppIdGenerator {
    // Guarded by `mutex`.
    std::uint8_t hwAddress[8];
    std::uint32_t hostId;
    // Read-only after creation.
    std::uint32_t processId;
    // Guarded by `mutex`.
    std::uint32_t instanceCounter;
    OVXOsapiSemaphore *mutex;  // a leaf lock
};

// NULL, logged, when the record or its mutex cannot be made.
DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_new(std::uint32_t processId);
void DDS_RtpsAppIdGenerator_delete(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_get_rtps_host_id_from_mac(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(DDS_RtpsAppIdGenerator *self);
std::uint32_t DDS_RtpsAppIdGenerator_generate_rtps_instance_id(DDS_RtpsAppIdGenerator *self);
