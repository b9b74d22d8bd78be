// The QoS a core reader endpoint keeps, and how the core hands it back.
// Booleans are widened to 32 bits and durations are NTP times. The
// variable-length parts are views: when the library fills the record they
// point into the library's QoS value; when the core reports its QoS they
// point into receive buffers that the caller prepared.
#pragma once

#include <cstddef>

#include "core/netio/Locator.h"
#include "core/pres/Property.h"
#include "core/pres/qos/QosPolicy.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_types.h"

// Enabled transport aliases: one comma-separated list of at most 127
// characters.
inline constexpr int kPRESTransportAliasListCapacity = 128;

// Reader-protocol flags word.
enum : DDS_UnsignedLong {
    PRES_READER_PROTOCOL_FLAG_RELIABLE_READER = 0x1u,
    // A stateless builtin reader: it keeps no reliable-reader settings.
    PRES_READER_PROTOCOL_FLAG_STATELESS = 0x2u,
};

struct PRESPsReaderQos {
    PRESDurabilityQosPolicy durability;
    OVXNtpTime deadline;
    OVXNtpTime latency_budget;
    PRESLivelinessQosPolicy liveliness;
    PRESReliabilityQosPolicy reliability;
    PRESDestinationOrderQosPolicy destination_order;
    PRESEndpointHistory history;
    PRESEndpointResourceLimits resource_limits;
    PRESSequenceOctet user_data;
    PRESOwnershipQosPolicy ownership;
    OVXNtpTime time_based_filter;
    OVXNtpTime autopurge_nowriter_samples_delay;
    OVXNtpTime autopurge_disposed_samples_delay;
    OVXNtpTime autopurge_disposed_instances_delay;
    OVXNtpTime autopurge_nowriter_instances_delay;
    PRESReaderResourceLimits reader_resource_limits;
    // The cache's bound per remote writer, kept apart from the limits.
    DDS_Long max_samples_per_remote_writer;
    MIGRtpsGuid virtual_guid;
    DDS_Long expects_inline_qos;
    DDS_Long disable_positive_acks;
    DDS_Long propagate_dispose_of_unregistered_instances;
    DDS_Long propagate_unregister_of_disposed_instances;
    PRESSrReaderProperty reliable_reader;
    char enabled_transports[kPRESTransportAliasListCapacity];
    PRESLocatorList unicast_locators;
    // Preset 1: the reader uses the participant's unicast locators; cleared
    // when the record holds locators of the reader's own.
    DDS_Long uses_participant_unicast;
    // count -1: no multicast at all.
    PRESLocatorList multicast_locators;
    PRESTypeSupportQosPolicy type_support;
    PRESSequenceProperty property;
    PRESSequenceProperty data_tags;
    DDS_Long service_kind;
    PRESAvailabilityQosPolicy availability;
    // Room for the role names of availability's groups when the record is a
    // receive buffer.
    char *endpoint_group_strings;
    DDS_Long endpoint_group_string_capacity;
    PRESEntityNameQosPolicy entity_name;
    DDS_Long transport_priority;
    PRESTypeConsistencyEnforcementQosPolicy type_consistency;
    PRESDataRepresentationQosPolicy representation;
    DDS_Long builtin;
    DDS_UnsignedLong protocol_flags;
    // The object id of the writer a builtin reader answers to, or 0.
    DDS_UnsignedLong associated_object_id;
    // Preset 1; 0 for readers that take no part in instance-state recovery.
    DDS_Long instance_state_recovery;
};

// Zero-filled with the presets.
void PRESPsReaderQos_initialize(PRESPsReaderQos *self);

// The core's get-QoS: fills dst from src. dst's user data, property, data
// tag and endpoint-group buffers were prepared by the caller and receive
// copies; a part that does not fit fails the copy. dst's entity names and
// durability file names are allocated (freed with OVXOsapiHeap_freeString
// by whoever releases dst), its locator lists too (PRESLocatorList_finalize).
// Returns 1, or 0 when something does not fit
// or an allocation fails (dst is then partly filled).
int PRESPsReaderQos_copyOut(PRESPsReaderQos *dst, const PRESPsReaderQos *src);
