// The core's writer-group QoS: what a core publisher keeps of its QoS.
// Booleans are 32-bit words.
#pragma once

#include "core/pres/qos/QosPolicy.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_types.h"

struct PRESPsGroupQos {
    DDS_Long vendor_specific;
    PRESPresentationQosPolicy presentation;
    DDS_Long autoenable_created_entities;
    // Borrowed from the library's QoS: it must outlive the core call.
    PRESSequenceOctet group_data;
    // The partition names joined with ","; the buffer belongs to the record
    // (see PRESPsGroupQos_finalize).
    PRESPartitionQosPolicy partition;
    PRESAsynchronousPublisherQosPolicy asynchronous_publisher;
    // Borrowed from the library's QoS.
    PRESEntityNameQosPolicy entity_name;
};

// Releases the partition buffer of the record.
void PRESPsGroupQos_finalize(PRESPsGroupQos *self);
