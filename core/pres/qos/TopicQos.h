// The core's topic property: what a core topic keeps of its QoS. Booleans are
// 32-bit words and durations NTP times, as in every core record.
#pragma once

#include "core/pres/qos/QosPolicy.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_types.h"

struct PRESTopicQos {
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durability_service;
    OVXNtpTime deadline;
    OVXNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESReliabilityQosPolicy reliability;
    PRESDestinationOrderQosPolicy destination_order;
    PRESEndpointHistory history;
    PRESEndpointResourceLimits resource_limits;
    DDS_Long transport_priority;
    OVXNtpTime lifespan;
    PRESOwnershipQosPolicy ownership;
    // Borrowed from the library's QoS: it must outlive the core call.
    PRESSequenceOctet topic_data;
    PRESDataRepresentationQosPolicy representation;
    DDS_Long vendor_specific;
};
