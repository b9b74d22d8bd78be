// The settings of the builtin transports that travel as participant
// properties, each named by the transport's prefix and its own name
// ("dds.transport.UDPv4.builtin." "parent.message_size_max"). The XML QoS
// reader writes these properties and the participant reads them back into
// the transports' records, so both take the names from this one table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ddstransport {

// The builtin transports whose settings are properties, as bits of a mask.
enum : std::uint8_t {
    // Each transport has its own bit, so one byte can name a whole group and a test with & tells
    // whether a transport belongs to it.
    kBuiltinShmem = 1,
    kBuiltinUdpv4 = 2,
    kBuiltinUdpv6 = 4,
    kBuiltinUdpv4Wan = 8,
    // The groups are plain unions of the bits: kBuiltinUdp is 2 | 4 | 8 = 14 and kBuiltinAny is 1
    // | 14 = 15. A new transport needs a free bit and a place in one of these unions, or the rows
    // marked with a group will not cover it.
    kBuiltinUdp = kBuiltinUdpv4 | kBuiltinUdpv6 | kBuiltinUdpv4Wan,
    kBuiltinAny = kBuiltinShmem | kBuiltinUdp,
};

// One row ties the three ways of naming a transport together: its XML element, its mask bit and
// the start of its property names.
struct BuiltinTransportName {
    const char *tag;  // the transport's element in "transport_builtin"
    std::uint8_t transport;
    // Ends with a dot, so the setting's name can be appended as it is:
    // "dds.transport.shmem.builtin." followed by "host_id" gives the full property name.
    const char *prefix;
};
// A row carries exactly one bit, which can be tested against the mask of a setting. The mask of
// use_checksum is 2 | 8 = 10, so it matches udpv4 (2) and udpv4_wan (8) but not udpv6 (4).
inline constexpr BuiltinTransportName kBuiltinTransportNames[] = {
    {"shmem", kBuiltinShmem, "dds.transport.shmem.builtin."},
    {"udpv4", kBuiltinUdpv4, "dds.transport.UDPv4.builtin."},
    {"udpv6", kBuiltinUdpv6, "dds.transport.UDPv6.builtin."},
    {"udpv4_wan", kBuiltinUdpv4Wan, "dds.transport.UDPv4_WAN.builtin."},
};

// The enumerators double as indexes into kBuiltinSettingNames, so they must run from 0 without
// gaps. An enumerator added or moved here needs its row added or moved to the same position, and
// no explicit values may be given.
enum class BuiltinSetting : std::uint8_t {
    // Common to every builtin transport: the parent record's settings.
    AddressBitCount,
    PropertiesBitmap,
    GatherSendBufferCountMax,
    MessageSizeMax,
    AllowInterfacesList,
    DenyInterfacesList,
    AllowMulticastInterfacesList,
    DenyMulticastInterfacesList,
    ThreadNamePrefix,
    MaxInterfaceCount,
    // Earlier names of parent settings, still read.
    AllowInterfaces,
    DenyInterfaces,
    AllowMulticastInterfaces,
    DenyMulticastInterfaces,
    // Kept apart from ThreadNamePrefix because the property name differs: this one is
    // "thread_name_prefix" directly after the transport's prefix, the other has "parent." in
    // between.
    ThreadNamePrefixWithoutParent,
    // Shared memory.
    ReceivedMessageCountMax,
    ReceiveBufferSize,
    HostId,
    Use530FromUuidLocator,
    EnableUdpDebugging,
    UdpDebuggingAddress,
    UdpDebuggingPort,
    SegmentKeyOffset,
    SegmentKeyFactor,
    SemaphoreKeyOffset,
    SemaphoreKeyFactor,
    MutexKeyOffset,
    MutexKeyFactor,
    MaxAllowedWriterDuration,
    // UDP transports.
    SendSocketBufferSize,
    RecvSocketBufferSize,
    MulticastTtl,
    InterfacePollPeriod,
    ProtocolOverheadMax,
    UnicastEnabled,
    MulticastEnabled,
    MulticastLoopbackDisabled,
    ReuseMulticastReceiveResource,
    DisableInterfaceTracking,
    SendPing,
    ForceInterfacePollDetection,
    IgnoreLoopbackInterface,
    IgnoreNonupInterfaces,
    IgnoreNonrunningInterfaces,
    NoZeroCopy,
    SendBlocking,
    TransportPriorityMask,
    TransportPriorityMappingLow,
    TransportPriorityMappingHigh,
    PublicAddress,
    JoinMulticastGroupTimeout,
    UseChecksum,
    EnableV4mapped,
    PortOffset,
    BindingPingPeriod,
    CommPorts,
    GatherDetailedStatistics,
    // This setting and the next one exist only as XML elements. Their rows have a NULL property,
    // so a caller that builds a property name from them must check for NULL first.
    MulticastInterface,
    DisableAutoInterfaceConfig,
    // Not a setting but the number of settings before it, so it must stay last. It has no row in
    // the table and must not be passed to builtinSettingName.
    Count
};

// One row describes a setting under both of its names. Either name may be NULL, but every row has
// at least one of them, since a setting without both could be neither read from XML nor stored.
struct BuiltinSettingName {
    // Repeats the row's own position, which lets the compile-time check below notice a row that is
    // missing or out of place.
    BuiltinSetting id;
    const char *tag;       // the element inside a transport's block; NULL: set as a property only
    const char *property;  // the name after the transport's prefix; NULL: never stored
    // The transports that have this setting, as a mask of the kBuiltin bits: 15 for a parent
    // setting, 14 for port_offset, 4 alone for enable_v4mapped.
    std::uint8_t transports;
};

// In the order of BuiltinSetting (checked below).
inline constexpr BuiltinSettingName kBuiltinSettingNames[] = {
    {BuiltinSetting::AddressBitCount, "address_bit_count", "parent.address_bit_count", kBuiltinAny},
    {BuiltinSetting::PropertiesBitmap, "properties_bitmap", "parent.properties_bitmap", kBuiltinAny},
    {BuiltinSetting::GatherSendBufferCountMax, "gather_send_buffer_count_max", "parent.gather_send_buffer_count_max",
     kBuiltinAny},
    {BuiltinSetting::MessageSizeMax, "message_size_max", "parent.message_size_max", kBuiltinAny},
    {BuiltinSetting::AllowInterfacesList, "allow_interfaces_list", "parent.allow_interfaces_list", kBuiltinAny},
    {BuiltinSetting::DenyInterfacesList, "deny_interfaces_list", "parent.deny_interfaces_list", kBuiltinAny},
    {BuiltinSetting::AllowMulticastInterfacesList, "allow_multicast_interfaces_list",
     "parent.allow_multicast_interfaces_list", kBuiltinAny},
    {BuiltinSetting::DenyMulticastInterfacesList, "deny_multicast_interfaces_list",
     "parent.deny_multicast_interfaces_list", kBuiltinAny},
    {BuiltinSetting::ThreadNamePrefix, "thread_name_prefix", "parent.thread_name_prefix", kBuiltinAny},
    {BuiltinSetting::MaxInterfaceCount, "max_interface_count", "parent.max_interface_count", kBuiltinAny},
    {BuiltinSetting::AllowInterfaces, nullptr, "parent.allow_interfaces", kBuiltinAny},
    {BuiltinSetting::DenyInterfaces, nullptr, "parent.deny_interfaces", kBuiltinAny},
    {BuiltinSetting::AllowMulticastInterfaces, nullptr, "parent.allow_multicast_interfaces", kBuiltinAny},
    {BuiltinSetting::DenyMulticastInterfaces, nullptr, "parent.deny_multicast_interfaces", kBuiltinAny},
    {BuiltinSetting::ThreadNamePrefixWithoutParent, nullptr, "thread_name_prefix", kBuiltinAny},
    {BuiltinSetting::ReceivedMessageCountMax, "received_message_count_max", "received_message_count_max",
     kBuiltinShmem},
    {BuiltinSetting::ReceiveBufferSize, "receive_buffer_size", "receive_buffer_size", kBuiltinShmem},
    {BuiltinSetting::HostId, "host_id", "host_id", kBuiltinShmem},
    {BuiltinSetting::Use530FromUuidLocator, "use_530_from_uuid_locator", "use_530_from_uuid_locator", kBuiltinShmem},
    {BuiltinSetting::EnableUdpDebugging, "enable_udp_debugging", "enable_udp_debugging", kBuiltinShmem},
    {BuiltinSetting::UdpDebuggingAddress, "udp_debugging_address", "udp_debugging_address", kBuiltinShmem},
    {BuiltinSetting::UdpDebuggingPort, "udp_debugging_port", "udp_debugging_port", kBuiltinShmem},
    {BuiltinSetting::SegmentKeyOffset, nullptr, "segmentKeyOffset", kBuiltinShmem},
    {BuiltinSetting::SegmentKeyFactor, nullptr, "segmentKeyFactor", kBuiltinShmem},
    {BuiltinSetting::SemaphoreKeyOffset, nullptr, "semaphoreKeyOffset", kBuiltinShmem},
    {BuiltinSetting::SemaphoreKeyFactor, nullptr, "semaphoreKeyFactor", kBuiltinShmem},
    {BuiltinSetting::MutexKeyOffset, nullptr, "mutexKeyOffset", kBuiltinShmem},
    {BuiltinSetting::MutexKeyFactor, nullptr, "mutexKeyFactor", kBuiltinShmem},
    {BuiltinSetting::MaxAllowedWriterDuration, nullptr, "maxAllowedWriterDurationMillisec", kBuiltinShmem},
    {BuiltinSetting::SendSocketBufferSize, "send_socket_buffer_size", "send_socket_buffer_size", kBuiltinUdp},
    {BuiltinSetting::RecvSocketBufferSize, "recv_socket_buffer_size", "recv_socket_buffer_size", kBuiltinUdp},
    {BuiltinSetting::MulticastTtl, "multicast_ttl", "multicast_ttl", kBuiltinUdp},
    {BuiltinSetting::InterfacePollPeriod, "interface_poll_period", "interface_poll_period", kBuiltinUdp},
    {BuiltinSetting::ProtocolOverheadMax, "protocol_overhead_max", "protocol_overhead_max", kBuiltinUdp},
    {BuiltinSetting::UnicastEnabled, "unicast_enabled", "unicast_enabled", kBuiltinUdp},
    {BuiltinSetting::MulticastEnabled, "multicast_enabled", "multicast_enabled", kBuiltinUdp},
    {BuiltinSetting::MulticastLoopbackDisabled, "multicast_loopback_disabled", "multicast_loopback_disabled",
     kBuiltinUdp},
    {BuiltinSetting::ReuseMulticastReceiveResource, "reuse_multicast_receive_resource",
     "reuse_multicast_receive_resource", kBuiltinUdp},
    {BuiltinSetting::DisableInterfaceTracking, "disable_interface_tracking", "disable_interface_tracking", kBuiltinUdp},
    {BuiltinSetting::SendPing, "send_ping", "send_ping", kBuiltinUdp},
    {BuiltinSetting::ForceInterfacePollDetection, "force_interface_poll_detection", "force_interface_poll_detection",
     kBuiltinUdp},
    {BuiltinSetting::IgnoreLoopbackInterface, "ignore_loopback_interface", "ignore_loopback_interface", kBuiltinUdp},
    {BuiltinSetting::IgnoreNonupInterfaces, nullptr, "ignore_nonup_interfaces", kBuiltinUdp},
    {BuiltinSetting::IgnoreNonrunningInterfaces, "ignore_nonrunning_interfaces", "ignore_nonrunning_interfaces",
     kBuiltinUdp},
    // The element says whether to use zero copy, the property the opposite.
    {BuiltinSetting::NoZeroCopy, "use_zero_copy", "no_zero_copy", kBuiltinUdp},
    {BuiltinSetting::SendBlocking, "send_blocking", "send_blocking", kBuiltinUdp},
    {BuiltinSetting::TransportPriorityMask, "transport_priority_mask", "transport_priority_mask", kBuiltinUdp},
    {BuiltinSetting::TransportPriorityMappingLow, "transport_priority_mapping_low", "transport_priority_mapping_low",
     kBuiltinUdp},
    {BuiltinSetting::TransportPriorityMappingHigh, "transport_priority_mapping_high", "transport_priority_mapping_high",
     kBuiltinUdp},
    {BuiltinSetting::PublicAddress, "public_address", "public_address", kBuiltinUdp},
    {BuiltinSetting::JoinMulticastGroupTimeout, "join_multicast_group_timeout", "join_multicast_group_timeout",
     kBuiltinUdp},
    {BuiltinSetting::UseChecksum, "use_checksum", "use_checksum", kBuiltinUdpv4 | kBuiltinUdpv4Wan},
    {BuiltinSetting::EnableV4mapped, "enable_v4mapped", "enable_v4mapped", kBuiltinUdpv6},
    {BuiltinSetting::PortOffset, "port_offset", "port_offset", kBuiltinUdp},
    {BuiltinSetting::BindingPingPeriod, "binding_ping_period", "binding_ping_period", kBuiltinUdpv4Wan},
    {BuiltinSetting::CommPorts, "comm_ports", "comm_ports", kBuiltinUdpv4Wan},
    {BuiltinSetting::GatherDetailedStatistics, nullptr, "gather_detailed_statistics", kBuiltinUdp},
    {BuiltinSetting::MulticastInterface, "multicast_interface", nullptr, kBuiltinUdp},
    {BuiltinSetting::DisableAutoInterfaceConfig, "disable_auto_interface_config", nullptr, kBuiltinUdp},
};

// Walks the table at compile time and compares the id of each row with its position. It has to be
// constexpr, because the static_assert below evaluates it.
constexpr bool builtinSettingNamesInOrder() {
    std::size_t i = 0;
    for (const BuiltinSettingName &n : kBuiltinSettingNames) {
        // The position advances as part of the comparison, so i also counts the rows. If the rows
        // of MessageSizeMax (3) and AllowInterfacesList (4) were swapped, the walk would stop at
        // position 3, where it finds 4.
        if (static_cast<std::size_t>(n.id) != i++) {
            return false;
        }
    }
    // The loop alone would accept a table that ends too early, because the rows present are still
    // in order. Comparing the row count with Count catches an enumerator added at the end without
    // a row.
    return i == static_cast<std::size_t>(BuiltinSetting::Count);
}
// This check is what allows builtinSettingName to index the table directly instead of searching
// it. A mismatch stops the build rather than giving a setting the name of its neighbour.
static_assert(builtinSettingNamesInOrder(), "one row per setting, in the order of BuiltinSetting");

// Finds the row by position, so MessageSizeMax, with the value 3, gives the fourth row. The id
// must be a real setting, below Count, as no range check is made at run time. The reference points
// into the constant table and stays valid for the whole program.
constexpr const BuiltinSettingName &builtinSettingName(BuiltinSetting id) {
    return kBuiltinSettingNames[static_cast<std::size_t>(id)];
}
// The property name of a setting after the transport's prefix.
constexpr const char *builtinSettingProperty(BuiltinSetting id) { return builtinSettingName(id).property; }

}  // namespace ddstransport
