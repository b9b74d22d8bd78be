/* Discovery policies: the wire protocol with its well-known ports, the
 * discovery policy with its initial peers, the resource limits of the
 * builtin discovery readers and the discovery configuration. */
#ifndef dds_c_qos_discovery_h
#define dds_c_qos_discovery_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_xml_helper.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_transport.h"

/* Declares the settings by which participants find each other, from port numbers and initial peers
   to the builtin discovery endpoints. Port parameters in the wire protocol policy combine with a
   domain id and participant index to give port numbers, and the locator functions of the discovery
   policy take those parameters to turn its settings into locators for the core. Peer strings are
   parsed into descriptors before their parts are used. The discovery configuration gathers timing,
   resource limits and protocol settings of the builtin readers and writers, and it must be
   initialized before its default is fetched and checked for consistency before it is used. */
DDS_C_BEGIN_DECLS

/* Templates of the discovery policies. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_LOCATOR_PARTICIPANT_INDEX_LIMIT_TOO_HIGH_sd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_STRING_COPY_FAILED;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_LENGTH_FAILED_sd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_SET_MAXIMUM_FAILED_sd;

/* ---- Well-known ports and the wire protocol ------------------------------ */

typedef struct DDS_RtpsWellKnownPorts_t {
    /* By the RTPS rule a multicast port is port_base + domain_id_gain * domain + offset, and a
       unicast port adds participant_id_gain * participant index. With base 7400, gains 250 and 2
       and offset 10, domain 1 and participant 3 give 7400 + 250 + 6 + 10 = 7666. */
    DDS_Long port_base;
    /* The gain is the width of the port range of one domain and so bounds its participants. With
       gains 250 and 2 and a builtin unicast offset of 10, index 119 gets 7400 + 238 + 10 = 7648 in
       domain 0, but index 120 gets 7650, which is where domain 1 begins. */
    DDS_Long domain_id_gain;
    /* Each participant needs two unicast ports, so the gain must keep neighbours apart. With
       offsets 10 and 11, a gain of 2 gives 7410 and 7411, then 7412 and 7413; a gain of 1 would
       give 7411 to two participants. */
    DDS_Long participant_id_gain;
    DDS_Long builtin_multicast_port_offset;
    DDS_Long builtin_unicast_port_offset;
    DDS_Long user_multicast_port_offset;
    DDS_Long user_unicast_port_offset;
} DDS_RtpsWellKnownPorts_t;
typedef DDS_RtpsWellKnownPorts_t DDS_RtpsWellKnownPorts;

/* The struct is seven integers, so a set can be assigned straight to rtps_well_known_ports. All
   participants that are to discover each other through computed ports need the same set. */
extern DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS;
extern DDS_C_API const DDS_RtpsWellKnownPorts_t DDS_OVX_BACKWARDS_COMPATIBLE_RTPS_WELL_KNOWN_PORTS;

/* TRUE when both unicast ports (builtin and user) of the domain and
 * participant index are valid UDP/TCP ports; the multicast variant checks
 * the two multicast ports of the domain. Each failure is logged. */
DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isUnicastValid(const DDS_RtpsWellKnownPorts_t *ports, DDS_Long domain_id,
                                                            DDS_Long participant_index);
/* Takes no participant index because multicast ports depend on the domain alone. With base 7400,
   gain 250 and offsets 0 and 1, domain 232 gives 65400 and 65401, which fit, while domain 233
   gives 65650, above the limit of 65535. */
DDS_C_API DDS_Boolean DDS_RtpsWellKnownPorts_isMulticastValid(const DDS_RtpsWellKnownPorts_t *ports,
                                                              DDS_Long domain_id);

typedef DDS_UnsignedLong DDS_RtpsReservedPortKindMask;
/* Each port kind has its own bit, so kinds are combined with | and tested with &. */
#define DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST 0x1u
#define DDS_RTPS_RESERVED_PORT_BUILTIN_MULTICAST 0x2u
#define DDS_RTPS_RESERVED_PORT_USER_UNICAST 0x4u
#define DDS_RTPS_RESERVED_PORT_USER_MULTICAST 0x8u
/* 0x7 is 0x1 | 0x2 | 0x4: the default reserves both builtin ports and the user unicast port, but
   leaves out user multicast, 0x8. */
#define DDS_RTPS_RESERVED_PORT_MASK_DEFAULT 0x7u
#define DDS_RTPS_RESERVED_PORT_MASK_NONE 0u
/* Sets bits beyond the four kinds defined here, so it does not equal the four flags combined,
   which are 0xf. Test single bits instead of comparing whole masks. */
#define DDS_RTPS_RESERVED_PORT_MASK_ALL 0xffffffffu

typedef DDS_Long DDS_WireProtocolQosPolicyAutoKind;
/* Zeroed memory selects DDS_RTPS_AUTO_ID_FROM_IP. */
enum { DDS_RTPS_AUTO_ID_FROM_IP = 0, DDS_RTPS_AUTO_ID_FROM_MAC = 1, DDS_RTPS_AUTO_ID_FROM_UUID = 2 };
/* Zero in an rtps id field equals this marker, so zero cannot be requested as an explicit id. */
#define DDS_RTPS_AUTO_ID 0u

typedef struct DDS_WireProtocolQosPolicy {
    /* Signed, unlike the three rtps ids below, so it can also hold a negative value. Check the
       sign before using it as an index in the port formula. */
    DDS_Long participant_id;
    DDS_UnsignedLong rtps_host_id;
    DDS_UnsignedLong rtps_app_id;
    DDS_UnsignedLong rtps_instance_id;
    DDS_RtpsWellKnownPorts_t rtps_well_known_ports;
    DDS_RtpsReservedPortKindMask rtps_reserved_port_mask;
    DDS_WireProtocolQosPolicyAutoKind rtps_auto_id_kind;
    /* Computing and checking are separate flags, so turning on one does not turn on the other. */
    DDS_Boolean compute_crc;
    DDS_Boolean check_crc;
} DDS_WireProtocolQosPolicy;

/* The participant's default. */
DDS_C_API void DDS_WireProtocolQosPolicy_get_default(DDS_WireProtocolQosPolicy *self);
DDS_C_API DDS_Boolean DDS_WireProtocolQosPolicy_equals(const DDS_WireProtocolQosPolicy *left,
                                                       const DDS_WireProtocolQosPolicy *right);
DDS_C_API void DDS_WireProtocolQosPolicy_save(const DDS_WireProtocolQosPolicy *self,
                                              const DDS_WireProtocolQosPolicy *base, OVXXMLSaveContext *context);

/* ---- Discovery ---------------------------------------------------------- */

typedef struct DDS_DiscoveryQosPolicy {
    DDS_StringSeq enabled_transports;
    DDS_StringSeq initial_peers;
    /* DDS_DiscoveryQosPolicy_copy_multicast_addresses replaces this list and does not append to
       it. Call it once initial_peers is complete, and add extra addresses afterwards, or they are
       lost; a later change to the peers does not update the list by itself. */
    DDS_StringSeq multicast_receive_addresses;
    DDS_Long metatraffic_transport_priority;
    DDS_Boolean accept_unknown_peers;
    DDS_Boolean enable_endpoint_discovery;
} DDS_DiscoveryQosPolicy;

/* The kinds start at 1, so a zeroed descriptor has neither kind and can be told from a parsed one. */
#define DDS_PEER_DESCRIPTOR_PARTICIPANT_KIND 1
#define DDS_PEER_DESCRIPTOR_RTPS_KIND 2
#define DDS_PEER_DESCRIPTOR_LOCATOR_SIZE 209

/* One initial peer, parsed. */
typedef struct DDS_DiscoveryPeerDescriptor {
    DDS_Long kind;
    DDS_Long port;
    /* The two bounds describe a range of participant indexes. With a minimum of 0 and a maximum of
       7, a participant_index_limit of 4 lowers the maximum to 4, while a limit of 0 leaves it at
       7. */
    DDS_Long participant_index_min;
    DDS_Long participant_index_max;
    /* Stored inside the struct, so a descriptor owns no heap memory, can be assigned freely and
       needs no finalize. Longer locators do not fit. */
    char locator[DDS_PEER_DESCRIPTOR_LOCATOR_SIZE];
} DDS_DiscoveryPeerDescriptor;

DDS_C_API void DDS_DiscoveryQosPolicy_initialize(DDS_DiscoveryQosPolicy *self);
/* Releases what the three string sequences hold, so a policy must have been initialized first and
   must be initialized again before it is reused. */
DDS_C_API void DDS_DiscoveryQosPolicy_finalize(DDS_DiscoveryQosPolicy *self);
DDS_C_API DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(DDS_DiscoveryQosPolicy *self,
                                                              const DDS_DiscoveryQosPolicy *from);
DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_equals(const DDS_DiscoveryQosPolicy *left,
                                                    const DDS_DiscoveryQosPolicy *right);
DDS_C_API void DDS_DiscoveryQosPolicy_save(const DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *base,
                                           OVXXMLSaveContext *context);
/* The default with the initial peers of KLUV_DISCOVERY_PEERS (the variable,
 * else the file of that name), else the three built-in peers. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(DDS_DiscoveryQosPolicy *self);

/* Parses one peer descriptor: "[index part@]locator" or
 * "rtps...@locator:port". participant_index_limit > 0 lowers a larger
 * maximum index to it. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_parsePeerDescriptorString(DDS_DiscoveryPeerDescriptor *descriptor,
                                                                            const char *peer,
                                                                            DDS_Long participant_index_limit);
/* Replaces multicast_receive_addresses by the locators of the multicast
 * entries of initial_peers. */
DDS_C_API void DDS_DiscoveryQosPolicy_copy_multicast_addresses(DDS_StringSeq *multicast_receive_addresses,
                                                               const DDS_StringSeq *initial_peers);
/* Takes the same index limit as the peer parser, whose kind field is what separates an RTPS peer
   from a participant peer. */
DDS_C_API DDS_Boolean DDS_DiscoveryQosPolicy_initialPeersContainsRtpsPeer(const DDS_DiscoveryQosPolicy *self,
                                                                          DDS_Long participant_index_limit);
/* Needs both domain_id and participant_index because a unicast port depends on both. Check the
   return code before using locators. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_unicast_locators(
    const DDS_DiscoveryQosPolicy *self, struct PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long max_locators, DDS_Long domain_id,
    DDS_Long participant_index, struct OVXNetioConfigurator *configurator, struct REDAWorker *worker);
/* Has no participant_index, in line with the port formula: participants of a domain share its
   multicast ports. */
DDS_C_API DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_multicast_locators(
    const DDS_DiscoveryQosPolicy *self, struct PRESLocatorQosPolicy *locators, char *alias_list,
    const DDS_RtpsWellKnownPorts_t *well_known_ports, DDS_Long domain_id, struct OVXNetioConfigurator *configurator,
    struct REDAWorker *worker);

/* ---- Builtin-topic reader resource limits ------------------------------ */

typedef struct DDS_BuiltinTopicReaderResourceLimits_t {
    /* Most limits come in pairs, an initial amount and a maximum. Raising an initial value above
       its maximum makes the pair contradictory, so change the two together and run the consistency
       check. */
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

/* Checks one set of limits on its own. The discovery configuration holds four such sets, one for
   each reader with a resource_limits field of this type. */
DDS_C_API DDS_Boolean
DDS_BuiltinTopicReaderResourceLimits_is_consistent(const DDS_BuiltinTopicReaderResourceLimits_t *self);
DDS_C_API DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(
    const DDS_BuiltinTopicReaderResourceLimits_t *left, const DDS_BuiltinTopicReaderResourceLimits_t *right);
/* The caller passes the element name in tag, since several fields of the discovery configuration
   share this type and need different elements. */
DDS_C_API void DDS_BuiltinTopicReaderResourceLimits_save(const char *tag,
                                                         const DDS_BuiltinTopicReaderResourceLimits_t *self,
                                                         const DDS_BuiltinTopicReaderResourceLimits_t *base,
                                                         OVXXMLSaveContext *context);

/* ---- Discovery configuration ------------------------------------------- */

extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_ss;

typedef DDS_Long DDS_RemoteParticipantPurgeKind;
/* Zeroed memory selects purging based on liveliness; keeping remote participants has to be asked
   for with 1. */
enum { DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE = 0, DDS_NO_REMOTE_PARTICIPANT_PURGE = 1 };

typedef DDS_UnsignedLong DDS_DiscoveryConfigBuiltinPluginKindMask;
#define DDS_DISCOVERYCONFIG_BUILTIN_SPDP 0x1u
#define DDS_DISCOVERYCONFIG_BUILTIN_SEDP 0x2u
/* Combines SPDP and SEDP: 0x1 | 0x2 = 0x3. Testing for SDP with & alone is also true when just one
   of the two bits is set, so compare the masked result with 0x3. */
#define DDS_DISCOVERYCONFIG_BUILTIN_SDP 0x3u
#define DDS_DISCOVERYCONFIG_BUILTIN_EDS 0x4u
#define DDS_DISCOVERYCONFIG_BUILTIN_DPSE 0x8u
#define DDS_DISCOVERYCONFIG_BUILTIN_SPDP2 0x10u
/* Pairs SPDP2 with the same SEDP bit: 0x10 | 0x2 = 0x12. SDP and SDP2 therefore overlap in 0x2,
   and clearing one of them also takes SEDP from the other. */
#define DDS_DISCOVERYCONFIG_BUILTIN_SDP2 0x12u
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_NONE 0u
#define DDS_DISCOVERYCONFIG_BUILTIN_PLUGIN_MASK_DEFAULT 0x3u

typedef DDS_UnsignedLong DDS_DiscoveryConfigBuiltinChannelKindMask;
/* A channel takes two bits, which are handed to the channel consistency check as a writer bit and
   a reader bit. */
#define DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL 0x3u
#define DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL 0x3000u
#define DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL 0xC000u
/* Request and reply channels together: 0x3000 | 0xC000 = 0xF000. */
#define DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL 0xF000u
/* Must be extended when a channel is added: it is the service request channel plus type lookup,
   0x3 | 0xF000 = 0xF003. */
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL 0xF003u
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE 0u
/* Equals the service request channel, so type lookup is off unless its bits are added. */
#define DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_DEFAULT 0x3u

/* Reassembly limits of the participant proxy reader. */
typedef struct DDS_DiscoveryConfigFragmentationLimits_t {
    /* The same six fields, in the same order, close DDS_BuiltinTopicReaderResourceLimits_t. The
       types are unrelated to the compiler, so values have to be carried over field by field. */
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
} DDS_DiscoveryConfigFragmentationLimits_t;

typedef struct DDS_DiscoveryConfigQosPolicy {
    /* The assert period has to be shorter than the lease, or remote participants could see the
       lease run out between two announcements. With a lease of 100 s and a period of 30 s, three
       announcements fall within one lease. */
    DDS_Duration_t participant_liveliness_lease_duration;
    DDS_Duration_t participant_liveliness_assert_period;
    DDS_Duration_t participant_announcement_period;
    DDS_RemoteParticipantPurgeKind remote_participant_purge_kind;
    DDS_Duration_t max_liveliness_loss_detection_period;
    DDS_Long initial_participant_announcements;
    DDS_Long new_remote_participant_announcements;
    /* Minimum and maximum bound one interval between initial announcements, so the minimum must
       not exceed the maximum. */
    DDS_Duration_t min_initial_participant_announcement_period;
    DDS_Duration_t max_initial_participant_announcement_period;
    DDS_BuiltinTopicReaderResourceLimits_t participant_reader_resource_limits;
    DDS_RtpsReliableReaderProtocol_t publication_reader;
    DDS_BuiltinTopicReaderResourceLimits_t publication_reader_resource_limits;
    DDS_RtpsReliableReaderProtocol_t subscription_reader;
    DDS_BuiltinTopicReaderResourceLimits_t subscription_reader_resource_limits;
    DDS_RtpsReliableWriterProtocol_t publication_writer;
    DDS_WriterDataLifecycleQosPolicy publication_writer_data_lifecycle;
    DDS_RtpsReliableWriterProtocol_t subscription_writer;
    DDS_WriterDataLifecycleQosPolicy subscription_writer_data_lifecycle;
    DDS_Long endpoint_plugin_redundancy_level; /* hidden */
    /* Built from the DDS_DISCOVERYCONFIG_BUILTIN plug-in flags, whereas enabled_builtin_channels
       uses the channel flags. Both are plain DDS_UnsignedLong, so the compiler does not notice if
       the two are swapped. */
    DDS_DiscoveryConfigBuiltinPluginKindMask builtin_discovery_plugins;
    DDS_DiscoveryConfigBuiltinChannelKindMask enabled_builtin_channels;
    DDS_ReliabilityQosPolicyKind participant_message_reader_reliability_kind;
    DDS_RtpsReliableReaderProtocol_t participant_message_reader;
    DDS_RtpsReliableWriterProtocol_t participant_message_writer;
    /* A publish mode can refer to a flow controller, which is why the consistency check is given
       the participant's flow controllers. */
    DDS_PublishModeQosPolicy publication_writer_publish_mode;
    DDS_PublishModeQosPolicy subscription_writer_publish_mode;
    DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    DDS_Duration_t default_domain_announcement_period;
    DDS_Boolean ignore_default_domain_announcements;
    DDS_RtpsReliableWriterProtocol_t service_request_writer;
    DDS_WriterDataLifecycleQosPolicy service_request_writer_data_lifecycle;
    DDS_PublishModeQosPolicy service_request_writer_publish_mode;
    DDS_RtpsReliableReaderProtocol_t service_request_reader;
    /* Follows the same rule as participant liveliness: assertions must come more often than the
       lease duration, or a reachable locator could be taken for lost. */
    DDS_Duration_t locator_reachability_assert_period;
    DDS_Duration_t locator_reachability_lease_duration;
    DDS_Duration_t locator_reachability_change_detection_period;
    DDS_RtpsReliableWriterProtocol_t secure_volatile_writer;
    DDS_PublishModeQosPolicy secure_volatile_writer_publish_mode;
    DDS_RtpsReliableReaderProtocol_t secure_volatile_reader;
    DDS_Long endpoint_type_object_lb_serialization_threshold;
    DDS_Duration_t dns_tracker_polling_period;
    DDS_PublishModeQosPolicy participant_configuration_writer_publish_mode;
    DDS_RtpsReliableWriterProtocol_t participant_configuration_writer;
    DDS_WriterDataLifecycleQosPolicy participant_configuration_writer_data_lifecycle;
    DDS_RtpsReliableReaderProtocol_t participant_configuration_reader;
    DDS_BuiltinTopicReaderResourceLimits_t participant_configuration_reader_resource_limits;
    /* From here to the end of the struct every field is hidden, as is
       endpoint_plugin_redundancy_level above. A new hidden field needs the same treatment in the
       copy, comparison and save functions as a visible one. */
    DDS_Boolean sedp_rely_on_spdp_only;                                                              /* hidden */
    DDS_LatencyBudgetQosPolicy publication_writer_latency_budget;                                    /* hidden */
    DDS_Boolean publication_writer_push_on_write;                                                    /* hidden */
    DDS_LatencyBudgetQosPolicy subscription_writer_latency_budget;                                   /* hidden */
    DDS_Boolean subscription_writer_push_on_write;                                                   /* hidden */
    DDS_RtpsReliableWriterProtocol_t participant_state_writer;                                       /* hidden */
    DDS_LatencyBudgetQosPolicy participant_state_writer_latency_budget;                              /* hidden */
    DDS_Boolean participant_state_writer_push_on_write;                                              /* hidden */
    DDS_PublishModeQosPolicy participant_state_writer_publish_mode;                                  /* hidden */
    DDS_RtpsReliableReaderProtocol_t participant_proxy_reader;                                       /* hidden */
    DDS_DiscoveryConfigFragmentationLimits_t participant_proxy_reader_fragmentation_resource_limits; /* hidden */
} DDS_DiscoveryConfigQosPolicy;

struct DDS_FlowControllerLookupI;

/* Takes raw memory and has to come before get_default, which finalizes self first and would
   otherwise release garbage pointers. */
DDS_C_API void DDS_DiscoveryConfigQosPolicy_initialize(DDS_DiscoveryConfigQosPolicy *self);
/* self must hold an initialized policy: it is finalized first. */
DDS_C_API void DDS_DiscoveryConfigQosPolicy_get_default(DDS_DiscoveryConfigQosPolicy *self);
DDS_C_API void DDS_DiscoveryConfigQosPolicy_finalize(DDS_DiscoveryConfigQosPolicy *self);
/* Duplicate the policy with this function instead of assignment, because nested policies may hold
   pointers that both structs would then share and release. */
DDS_C_API DDS_DiscoveryConfigQosPolicy *DDS_DiscoveryConfigQosPolicy_copy(DDS_DiscoveryConfigQosPolicy *self,
                                                                          const DDS_DiscoveryConfigQosPolicy *from);
DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_equals(const DDS_DiscoveryConfigQosPolicy *left,
                                                          const DDS_DiscoveryConfigQosPolicy *right);
/* participant (its flow controllers, may be NULL) and property (the
 * participant's properties, may be NULL) serve the publish-mode and
 * plug-in checks. */
DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_is_consistent(const DDS_DiscoveryConfigQosPolicy *self,
                                                                 const struct DDS_FlowControllerLookupI *participant,
                                                                 const DDS_PropertyQosPolicy *property);
/* Looks at one channel per call, so it is called with each channel's own pair of bits. For the
   service request channel these are 0x1 and 0x2: a mask of 0x3 has both halves and a mask of 0x1
   just one. */
DDS_C_API DDS_Boolean DDS_DiscoveryConfigQosPolicy_isEnabledBuiltinChannelConsistent(DDS_UnsignedLong mask,
                                                                                     DDS_UnsignedLong writer_bit,
                                                                                     DDS_UnsignedLong reader_bit);
/* Needs just the duration, so the period can be checked on its own without building a whole
   configuration policy. */
DDS_C_API DDS_Boolean
DDS_DiscoveryConfigQosPolicy_is_dns_tracker_polling_period_consistent(const DDS_Duration_t *period);
/* include_hidden_fields concerns the fields marked hidden in the struct. The function returns
   nothing, so a failure cannot be learned from the call itself. */
DDS_C_API void DDS_DiscoveryConfigQosPolicy_save(const DDS_DiscoveryConfigQosPolicy *self,
                                                 const DDS_DiscoveryConfigQosPolicy *base,
                                                 DDS_Boolean include_hidden_fields, OVXXMLSaveContext *context);

DDS_C_END_DECLS

#endif
