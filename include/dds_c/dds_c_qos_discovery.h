/* Discovery policies: the wire protocol with its well-known ports, the
 * discovery policy with its initial peers, and the resource limits of the
 * builtin discovery readers. */
#ifndef dds_c_qos_discovery_h
#define dds_c_qos_discovery_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

/* Templates of the discovery policies. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_STRING_COPY_FAILED;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd;

/* ---- Well-known ports and the wire protocol ------------------------------ */

typedef struct DDS_RtpsWellKnownPorts_t {
    DDS_Long port_base;
    DDS_Long domain_id_gain;
    DDS_Long participant_id_gain;
    DDS_Long builtin_multicast_port_offset;
    DDS_Long builtin_unicast_port_offset;
    DDS_Long user_multicast_port_offset;
    DDS_Long user_unicast_port_offset;
} DDS_RtpsWellKnownPorts_t;
typedef DDS_RtpsWellKnownPorts_t DDS_RtpsWellKnownPorts;

extern DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
extern DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;

/* TRUE when both unicast ports (builtin and user) of the domain and
 * participant index are valid UDP/TCP ports; the multicast variant checks
 * the two multicast ports of the domain. Each failure is logged. */
DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isUnicastValid(
    const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domain_id, DDS_Long participant_index);
DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isMulticastValid(
    const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domain_id);

typedef DDS_UnsignedLong DDS_RtpsReservedPortKindMask;
#define DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST 0x1u
#define DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST 0x2u
#define DDS_RTPS_RESERVED_PORT_USER_UNICAST 0x4u
#define DDS_RTPS_RESERVED_PORT_USER_MULTICAST 0x8u
#define DDS_RTPS_RESERVED_PORT_MASK_DEFAULT 0x7u
#define DDS_RTPS_RESERVED_PORT_MASK_NONE 0u
#define DDS_RTPS_RESERVED_PORT_MASK_ALL 0xffffffffu

typedef DDS_Long DDS_WireProtocolQosPolicyAutoKind;
enum {
    DDS_RTPS_AUTO_ID_FROM_IP = 0,
    DDS_RTPS_AUTO_ID_FROM_MAC = 1,
    DDS_RTPS_AUTO_ID_FROM_UUID = 2
};
#define DDS_RTPS_AUTO_ID 0u

typedef struct DDS_WireProtocolQosPolicy {
    DDS_Long participant_id;
    DDS_UnsignedLong rtps_host_id;
    DDS_UnsignedLong rtps_app_id;
    DDS_UnsignedLong rtps_instance_id;
    DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_RtpsReservedPortKindMask rtps_reserved_port_mask;
    DDS_WireProtocolQosPolicyAutoKind rtps_auto_id_kind;
    DDS_Boolean compute_crc;
    DDS_Boolean check_crc;
} DDS_WireProtocolQosPolicy;

/* The participant's default. */
DDS_C_API void DDS_WireProtocolQosPolicy_get_default(DDS_WireProtocolQosPolicy *self);
DDS_C_API DDS_Boolean DDS_WireProtocolQosPolicy_equals(
    const DDS_WireProtocolQosPolicy *left, const DDS_WireProtocolQosPolicy *right);
DDS_C_API void DDS_WireProtocolQosPolicy_save(const DDS_WireProtocolQosPolicy *self,
    const DDS_WireProtocolQosPolicy *base, OVXXMLSaveContext *context);

/* ---- Discovery ---------------------------------------------------------- */

typedef struct DDS_DiscoveryQosPolicy {
    DDS_StringSeq enabled_transports;
    DDS_StringSeq initial_peers;
    DDS_StringSeq multicast_receive_addresses;
    DDS_Long metatraffic_transport_priority;
    DDS_Boolean accept_unknown_peers;
    DDS_Boolean enable_endpoint_discovery;
} DDS_DiscoveryQosPolicy;

#define DDS_PEER_DESCRIPTOR_PARTICIPANT_KIND 1
#define DDS_PEER_DESCRIPTOR_RTPS_KIND 2
#define DDS_PEER_DESCRIPTOR_LOCATOR_SIZE 209

/* One initial peer, parsed. */
typedef struct DDS_DiscoveryPeerDescriptor {
    DDS_Long kind;
    DDS_Long port;
    DDS_Long participant_index_min;
    DDS_Long participant_index_max;
    char locator[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
} DDS_DiscoveryPeerDescriptor;

DDS_C_API void DDS_DiscoveryQosPolicy_initialize(DDS_DiscoveryQosPolicy *self);
DDS_C_API void DDS_DiscoveryQosPolicy_finalize(DDS_DiscoveryQosPolicy *self);
DDS_C_API DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(
    DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *from);
DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_equals(
    const DDS_DiscoveryQosPolicy *left, const DDS_DiscoveryQosPolicy *right);
DDS_C_API void DDS_DiscoveryQosPolicy_save(const DDS_DiscoveryQosPolicy *self,
    const DDS_DiscoveryQosPolicy *base, OVXXMLSaveContext *context);
/* The default with the initial peers of KLUV_DISCOVERY_PEERS (the variable,
 * else the file of that name), else the three built-in peers. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(DDS_DiscoveryQosPolicy *self);

/* Parses one peer descriptor: "[index part@]locator" or
 * "rtps...@locator:port". participant_index_limit > 0 lowers a larger
 * maximum index to it. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parsePeerDescriptorString(
    DDS_DiscoveryPeerDescriptor *descriptor, const char *peer, DDS_Long participant_index_limit);
/* Replaces multicast_receive_addresses by the locators of the multicast
 * entries of initial_peers. */
DDS_C_API void DDS_DiscoveryQosPolicy_copy_multicast_addresses(
    DDS_StringSeq *multicast_receive_addresses, const DDS_StringSeq *initial_peers);
DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(
    const DDS_DiscoveryQosPolicy *self, DDS_Long participant_index_limit);
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_unicast_locators(
    const DDS_DiscoveryQosPolicy *self, struct PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long max_locators, DDS_Long domain_id,
    DDS_Long participant_index, struct OVXNetioConfigurator *configurator, struct REDAWorker *worker);
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_multicast_locators(
    const DDS_DiscoveryQosPolicy *self, struct PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long domain_id,
    struct OVXNetioConfigurator *configurator, struct REDAWorker *worker);

/* ---- Builtin-topic reader resource limits ------------------------------ */

typedef struct DDS_BuiltinTopicReaderResourceLimits_t {
    DDS_Long initial_samples;
    DDS_Long max_samples;
    DDS_Long initial_infos;
    DDS_Long max_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
} DDS_BuiltinTopicReaderResourceLimits_t;
typedef DDS_BuiltinTopicReaderResourceLimits_t DDS_BuiltinTopicReaderResourceLimits;

DDS_C_API DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(
    const DDS_BuiltinTopicReaderResourceLimits_t *self);
DDS_C_API DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(
    const DDS_BuiltinTopicReaderResourceLimits_t *left, const DDS_BuiltinTopicReaderResourceLimits_t *right);
DDS_C_API void DDS_BuiltinTopicReaderResourceLimits_save(const char *tag,
    const DDS_BuiltinTopicReaderResourceLimits_t *self, const DDS_BuiltinTopicReaderResourceLimits_t *base,
    OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
