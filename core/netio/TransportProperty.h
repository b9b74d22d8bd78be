// The property records of the builtin transports: a parent part that heads
// every record, the one record of the UDP transports (UDPv4, UDPv4-WAN,
// UDPv6) and the shared-memory record. Plain C-layout data: the library
// parses participant properties into them and keeps them by value.
#pragma once

#include "core/netio/Address.h"
#include "dds_c/dds_c_types.h"

struct KLUV_Transport_ParentProperty {
    DDS_Long classid;
    DDS_Long address_bit_count;
    DDS_Long properties_bitmap;
    DDS_Long gather_send_buffer_count_max;
    DDS_Long message_size_max;
    char **allow_interfaces_list;
    DDS_Long allow_interfaces_list_length;
    char **deny_interfaces_list;
    DDS_Long deny_interfaces_list_length;
    char **allow_multicast_interfaces_list;
    DDS_Long allow_multicast_interfaces_list_length;
    char **deny_multicast_interfaces_list;
    DDS_Long deny_multicast_interfaces_list_length;
    DDS_UnsignedLong guid_prefix_host_id;
    DDS_UnsignedLong guid_prefix_app_id;
    DDS_UnsignedLong guid_prefix_instance_id;
    void *security_participant;
    void *security_forwarder;
    char *thread_name_prefix;
    DDS_Long max_interface_count;
};

struct KLUV_Transport_UDP_WAN_CommPortsMappingInfo {
    DDS_Long rtps_port;
    DDS_UnsignedShort host_port;
    DDS_UnsignedShort public_port;
};

struct KLUV_Transport_UDPProperty {
    KLUV_Transport_ParentProperty parent;
    DDS_Long send_socket_buffer_size;
    DDS_Long recv_socket_buffer_size;
    DDS_Long unicast_enabled;
    DDS_Long multicast_enabled;
    DDS_Long multicast_ttl;
    DDS_Long multicast_loopback_disabled;
    // -1 and 0 keep the loopback interface, 1 leaves it out.
    DDS_Long ignore_loopback_interface;
    DDS_Long ignore_nonup_interfaces;
    DDS_Long ignore_nonrunning_interfaces;
    DDS_Long no_zero_copy;
    DDS_Long send_blocking;
    DDS_Long enable_v4mapped;
    DDS_Long use_checksum;
    DDS_UnsignedLong transport_priority_mask;
    DDS_Long transport_priority_mapping_low;
    DDS_Long transport_priority_mapping_high;
    DDS_Long send_ping;
    DDS_Long force_interface_poll_detection;
    // Milliseconds between two reads of the host's interfaces when no
    // change notification arrives; 0 takes the default.
    DDS_UnsignedLong interface_poll_period;
    DDS_Long reuse_multicast_receive_resource;
    DDS_Long protocol_overhead_max;
    // No interface-change tracking (and no tracking thread) at all.
    DDS_Long disable_interface_tracking;
    DDS_UnsignedLong join_multicast_group_timeout;
    char *public_address;
    KLUV_Transport_UDP_WAN_CommPortsMappingInfo *comm_ports;
    DDS_Long comm_ports_length;
    void *wan_listener_ptr;
    DDS_Long port_offset;
    DDS_UnsignedLong binding_ping_period;
    DDS_Long gather_detailed_statistics;
};

struct KLUV_Transport_ShmemProperty {
    KLUV_Transport_ParentProperty parent;
    DDS_Long received_message_count_max;
    DDS_Long receive_buffer_size;
    DDS_Long enable_udp_debugging;
    DDS_Octet udp_debugging_address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_UnsignedLong udp_debugging_port;
    DDS_Long segmentKeyOffset;
    DDS_Long segmentKeyFactor;
    DDS_Long semaphoreKeyOffset;
    DDS_Long semaphoreKeyFactor;
    DDS_Long mutexKeyOffset;
    DDS_Long mutexKeyFactor;
    DDS_UnsignedLong maxAllowedWriterDurationMillisec;
    DDS_Long operation_mode;
    // The host's address on this transport; all zero takes the host id.
    DDS_Octet network_address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_Short compatibility_level;
};

// The defaults of the builtin records (class ids 1, 0x01000001, 2 and
// 0x01000000).
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4Property_getDefault();
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4WanProperty_getDefault();
KLUV_Transport_UDPProperty KLUV_Transport_UDPv6Property_getDefault();
KLUV_Transport_ShmemProperty KLUV_Transport_ShmemProperty_getDefault();
