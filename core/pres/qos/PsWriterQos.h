// The core's writer QoS: what a core writer keeps of its QoS. Booleans are
// 32-bit words and durations NTP times. Strings and octets are borrowed
// from the library's QoS while the record is in use; the arrays of the
// property, tag, endpoint-group, channel, encapsulation and locator lists
// belong to the record (see PRESPsWriterQos_finalize).
#pragma once

#include "core/pres/Property.h"
#include "core/pres/qos/QosPolicy.h"
#include "core/pres/qos/QosPolicyTransport.h"
#include "core/pres/qos/TopicQos.h"
#include "core/reda/SequenceOctet.h"
#include "dds_c/dds_c_guid.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_transport.h"
#include "dds_c/dds_c_types.h"

// Bits of the endpoint flag word.
enum : DDS_UnsignedShort {
    PRES_WRITER_FLAG_USER = 0x1,
    PRES_WRITER_FLAG_META = 0x2,
    PRES_WRITER_FLAG_PARTICIPANT_MESSAGE = 0x20,
};

struct PRESWriterDataLifecycle {
    DDS_Long autodispose_unregistered_instances;
    OVXNtpTime autopurge_unregistered_instances_delay;
    OVXNtpTime autopurge_disposed_instances_delay;
};

struct PRESWriterProtocol {
    MIGRtpsGuid virtual_guid;
    DDS_Long push_on_write;
    DDS_Long disable_positive_acks;
    DDS_Long disable_inline_keyhash;
    DDS_Long serialize_key_with_dispose;
    DDS_Long propagate_app_ack_with_no_response;
    PRESReliableWriterProperty reliable_writer;
    DDS_SequenceNumber_t initial_virtual_sequence_number;
};

struct PRESTopicQueryDispatch {
    DDS_Long enable;
    OVXNtpTime publication_period;
    DDS_Long samples_per_period;
};

struct PRESPsWriterQos {
    DDS_UnsignedShort endpoint_flags;
    // 1 for the library's builtin writers.
    DDS_Long builtin_writer;
    // The object id of the reader paired with a builtin writer, 0 without.
    DDS_UnsignedLong companion_object_id;
    // Cleared for the instance-state response topics.
    DDS_Long instance_state_marker;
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
    PRESSequenceOctet user_data;
    PRESOwnershipQosPolicy ownership;
    DDS_Long ownership_strength;
    PRESWriterDataLifecycle writer_data_lifecycle;
    PRESWriterResourceLimits writer_resource_limits;
    PRESWriterProtocol protocol;
    DDS_TransportSelectionQosPolicy_AliasList enabled_transports;
    // The writer's own unicast locators; the marker is cleared when it has
    // any (the participant's locators do not apply then).
    PRESLocatorList unicast_locators;
    DDS_Long use_participant_unicast;
    PRESTransportEncapsulationQosPolicy encapsulation;
    PRESTypeSupportQosPolicy type_support;
    PRESPublishModeProperty publish_mode;
    PRESSequenceProperty property;
    PRESSequenceProperty data_tags;
    DDS_Long service_kind;
    PRESBatchProperty batch;
    PRESLocatorFilterProperty multi_channel;
    PRESAvailabilityQosPolicy availability;
    PRESEntityNameQosPolicy publication_name;
    PRESTopicQueryDispatch topic_query_dispatch;
    PRESDataRepresentationQosPolicy representation;
    DDS_Long enable_data_consistency_check;
};

// Releases the arrays of the record's lists and empties the lists.
void PRESPsWriterQos_finalize(PRESPsWriterQos *self);
