/* The builtin transports' property records, the transports made from
 * properties, and a participant's transports: its stored builtin records,
 * the application's own transports (install, look up, routes) and the UDP
 * transports' statistics.
 *
 * A participant keeps one property record of each builtin kind. The
 * application may replace one before the participant is enabled
 * (KLUV_Transport_Support_set_builtin_transport_property); enabling starts
 * every builtin transport from its record, reads the participant's
 * "dds.transport.<kind>.builtin." properties into it, and
 * KLUV_Transport_Support_get_builtin_transport_property then reports what
 * the transport was made with. The participant never frees strings or
 * lists that the application's records point to; what it reads from
 * properties it owns itself, until the participant is deleted. */
#ifndef dds_c_transport_h
#define dds_c_transport_h

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

#ifndef KLUV_TRANSPORT_ADDRESS_LENGTH
#define KLUV_TRANSPORT_ADDRESS_LENGTH 16
#endif

/* Class ids of the builtin transports. */
#define KLUV_TRANSPORT_CLASSID_UDPv4 1
#define KLUV_TRANSPORT_CLASSID_UDPv6 2
#define KLUV_TRANSPORT_CLASSID_INTRA 3
#define KLUV_TRANSPORT_CLASSID_UDPv6_510 5
#define KLUV_TRANSPORT_CLASSID_SHMEM 0x01000000
#define KLUV_TRANSPORT_CLASSID_SHMEM_510 2
#define KLUV_TRANSPORT_CLASSID_UDPv4_WAN 0x01000001

/* The part that heads every builtin transport record. */
typedef struct KLUV_Transport_ParentProperty {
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
} KLUV_Transport_ParentProperty;

typedef struct KLUV_Transport_UDP_WAN_CommPortsMappingInfo {
    DDS_Long rtps_port;
    DDS_UnsignedShort host_port;
    DDS_UnsignedShort public_port;
} KLUV_Transport_UDP_WAN_CommPortsMappingInfo;

/* The record of the UDPv4, UDPv4-WAN and UDPv6 transports. */
typedef struct KLUV_Transport_UDPProperty {
    KLUV_Transport_ParentProperty parent;
    DDS_Long send_socket_buffer_size;
    DDS_Long recv_socket_buffer_size;
    DDS_Long unicast_enabled;
    DDS_Long multicast_enabled;
    DDS_Long multicast_ttl;
    DDS_Long multicast_loopback_disabled;
    /* -1 and 0 keep the loopback interface, 1 leaves it out. */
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
    /* Milliseconds between two reads of the host's interfaces when no
     * change notification arrives; 0 takes the default. */
    DDS_UnsignedLong interface_poll_period;
    DDS_Long reuse_multicast_receive_resource;
    DDS_Long protocol_overhead_max;
    /* No interface-change tracking (and no tracking thread) at all. */
    DDS_Long disable_interface_tracking;
    DDS_UnsignedLong join_multicast_group_timeout;
    char *public_address;
    KLUV_Transport_UDP_WAN_CommPortsMappingInfo *comm_ports;
    DDS_Long comm_ports_length;
    void *wan_listener_ptr;
    /* WAN: added to every RTPS port to make the UDP port the transport
     * binds and sends to, so that it can share a host with UDPv4. */
    DDS_Long port_offset;
    DDS_UnsignedLong binding_ping_period;
    DDS_Long gather_detailed_statistics;
} KLUV_Transport_UDPProperty;

typedef struct KLUV_Transport_ShmemProperty {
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
    /* The host's address on this transport; all zero takes the host id. */
    DDS_Octet network_address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_Short compatibility_level;
} KLUV_Transport_ShmemProperty;

/* The intra-process transport has nothing beyond the common part. */
typedef struct KLUV_Transport_IntraProperty {
    KLUV_Transport_ParentProperty parent;
} KLUV_Transport_IntraProperty;

/* The defaults of each kind's record. */
extern DDS_C_API const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
extern DDS_C_API const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV4_WAN_PROPERTY_DEFAULT;
extern DDS_C_API const KLUV_Transport_UDPProperty KLUV_TRANSPORT_UDPV6_PROPERTY_DEFAULT;
extern DDS_C_API const KLUV_Transport_ShmemProperty KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
extern DDS_C_API const KLUV_Transport_IntraProperty KLUV_TRANSPORT_INTRA_PROPERTY_DEFAULT;

/* What a UDP transport moved since it was made: one group of counters for
 * unicast datagrams, one for multicast ones. */
typedef struct KLUV_Transport_UDP_CounterGroup {
    DDS_UnsignedLongLong sent_datagram_count;
    DDS_UnsignedLongLong sent_byte_count;
    DDS_UnsignedLongLong received_datagram_count;
    DDS_UnsignedLongLong received_byte_count;
} KLUV_Transport_UDP_CounterGroup;

typedef struct KLUV_Transport_UDP_Statistics {
    KLUV_Transport_UDP_CounterGroup unicast;
    KLUV_Transport_UDP_CounterGroup multicast;
} KLUV_Transport_UDP_Statistics;

/* A transport plug-in (the record a transport's create function returns). */
typedef struct OVXNetioTransportPlugin KLUV_Transport_Plugin;

/* Transports made from properties (the properties without their prefix, or
 * under prefix + "."); the network address argument is not used. NULL,
 * logged, when a property does not read. The plug-in copies what it keeps
 * of the properties. */
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_create(DDS_Octet *network_address_out,
                                                             const DDS_PropertyQosPolicy *property_in);
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_WAN_create(DDS_Octet *network_address_out,
                                                                 const DDS_PropertyQosPolicy *property_in);
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv6_create(DDS_Octet *network_address_out,
                                                             const DDS_PropertyQosPolicy *property_in);
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_create_from_properties_with_prefix(
    DDS_Octet *network_address_out, const DDS_PropertyQosPolicy *property_in, const char *prefix);
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv4_WAN_create_from_properties_with_prefix(
    DDS_Octet *network_address_out, const DDS_PropertyQosPolicy *property_in, const char *prefix);
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_UDPv6_create_from_properties_with_prefix(
    DDS_Octet *network_address_out, const DDS_PropertyQosPolicy *property_in, const char *prefix);
/* minimum_compatibility_version may be NULL. */
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_Shmem_create(DDS_Octet *network_address_out,
                                                             const DDS_PropertyQosPolicy *property_in,
                                                             const DDS_ProductVersion_t *minimum_compatibility_version);

/* Reads the interface list under name, else under list_name (each after
 * prefix and "." when a prefix is given): comma-separated entries, each
 * trimmed of white space, into a new array of new strings in *list_out with
 * their number in *length_out; *allocated_out becomes TRUE and *count_inout
 * grows by one. TRUE without a change when neither property exists; FALSE
 * (logged, the list released) when the entries cannot be kept. A list
 * already there is replaced, not released. count_inout and allocated_out
 * may be NULL. Release the list with KLUV_Transport_Support_finalize_interface_list. */
DDS_C_API DDS_Boolean KLUV_Transport_Support_parse_interface_list(DDS_Long *length_out, char ***list_out,
                                                                  DDS_Long *count_inout, DDS_Boolean *allocated_out,
                                                                  const DDS_PropertyQosPolicy *properties,
                                                                  const char *prefix, const char *name,
                                                                  const char *list_name);
/* Frees the strings and the array of a list made above; NULL and a zero
 * length do nothing but clear. */
DDS_C_API void KLUV_Transport_Support_finalize_interface_list(char ***list, DDS_Long *length);

/* The builtin kinds are the DDS_TRANSPORTBUILTIN_ bits (one at a time):
 * UDPv4, SHMEM, INTRA, UDPv6 and UDPv4_WAN. The record must carry a class id
 * of that kind (a record copied from the kind's default does). */
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_set_builtin_transport_property(
    DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
    const KLUV_Transport_ParentProperty *builtin_transport_property_in);
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_builtin_transport_property(
    DDS_DomainParticipant *participant_in, DDS_TransportBuiltinKindMask builtin_transport_kind_in,
    KLUV_Transport_ParentProperty *builtin_transport_property_inout);

/* ---- The transports of a participant ---- */

/* An installed transport. Valid when participant and handle are not NULL
 * and index is not -1. */
typedef struct KLUV_Transport_Handle {
    DDS_DomainParticipant *participant;
    void *handle;
    DDS_Long index;
} KLUV_Transport_Handle;

extern DDS_C_API const KLUV_Transport_Handle KLUV_TRANSPORT_HANDLE_NIL;
DDS_C_API DDS_Boolean KLUV_Transport_Handle_is_nil(const KLUV_Transport_Handle *self);

/* Installs plugin in a participant that is not enabled, under aliases (their
 * joined text at most 127 characters) and network_address (16 bytes); the
 * participant deletes the plug-in with itself. The nil handle (logged) when
 * it cannot. */
DDS_C_API KLUV_Transport_Handle KLUV_Transport_Support_register_transport(DDS_DomainParticipant *participant_in,
                                                                          KLUV_Transport_Plugin *transport_in,
                                                                          const DDS_StringSeq *aliases_in,
                                                                          const DDS_Octet *network_address_in);
/* The handle, aliases (may be NULL) and network address (16 bytes out) under
 * which plugin is installed; the nil handle when it is not. */
DDS_C_API KLUV_Transport_Handle KLUV_Transport_Support_lookup_transport(DDS_DomainParticipant *participant_in,
                                                                        DDS_StringSeq *aliases_out,
                                                                        DDS_Octet *network_address_out,
                                                                        KLUV_Transport_Plugin *transport_in);
/* The installed plug-in registered under alias, or NULL. */
DDS_C_API KLUV_Transport_Plugin *KLUV_Transport_Support_get_transport_plugin(DDS_DomainParticipant *participant_in,
                                                                             const char *alias_in);
/* Before enabling: once a transport has send routes it sends only to the
 * address ranges given; once it has receive routes it announces and receives
 * on those only. A range is the addresses that share their first bit_count
 * bits (0 to 128) with address_range_in (16 bytes). */
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_add_send_route(const KLUV_Transport_Handle *transport_handle_in,
                                                                 const DDS_Octet *address_range_in,
                                                                 DDS_UnsignedLong address_range_bit_count_in);
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_add_receive_route(const KLUV_Transport_Handle *transport_handle_in,
                                                                    const DDS_Octet *address_range_in,
                                                                    DDS_UnsignedLong address_range_bit_count_in);
/* Makes the installed UDPv4 (class 1) or UDPv4-WAN (class 0x01000001)
 * transport announce address (16 bytes) as its only address. */
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_assert_fake_ipv4_address(DDS_DomainParticipant *participant_in,
                                                                           const DDS_Octet *address_in);
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_assert_fake_address(DDS_DomainParticipant *participant_in,
                                                                      const DDS_Octet *address_in,
                                                                      DDS_Long class_id_in);
/* What the participant's UDPv4 (else UDPv4-WAN) or UDPv6 transport moved;
 * DDS_RETCODE_NO_DATA when it has none. */
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udpv4_statistics(DDS_DomainParticipant *participant_in,
                                                                       KLUV_Transport_UDP_Statistics *statistics_out);
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udpv6_statistics(DDS_DomainParticipant *participant_in,
                                                                       KLUV_Transport_UDP_Statistics *statistics_out);
/* Four counters of the UDP transport of class_id_in (1, 2, 5 or 0x01000001):
 * of its multicast group when either selector is true, else of its unicast
 * group. Each output may be NULL. */
DDS_C_API DDS_ReturnCode_t KLUV_Transport_Support_get_udp_liveliness_statistics(
    DDS_DomainParticipant *participant_in, DDS_UnsignedLongLong *received_datagram_count_out,
    DDS_UnsignedLongLong *sent_datagram_count_out, DDS_UnsignedLongLong *received_byte_count_out,
    DDS_UnsignedLongLong *sent_byte_count_out, DDS_Long class_id_in, DDS_Boolean multicast_sent_in,
    DDS_Boolean multicast_received_in);

DDS_C_END_DECLS

#endif
