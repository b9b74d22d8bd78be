// The QoS a core reader group keeps for a subscriber. The partition names
// are kept as a list (a name may hold any character, commas included).
#pragma once

#include "core/pres/qos/QosPolicy.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_types.h"

// A view of names the group does not own: length names at names.
struct PRESPartitionNameList {
    DDS_Long length;
    char **names;
};

struct PRESPsSubscriberGroupQos {
    PRESPresentationQosPolicy presentation;
    PRESSequenceOctet group_data;
    PRESPartitionNameList partition;
    PRESEntityNameQosPolicy entity_name;
    // Non-zero: readers created in the group are enabled with it.
    DDS_Long autoenable_created_entities;
    DDS_Long vendor_specific_entity;
};
