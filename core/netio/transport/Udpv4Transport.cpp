// The UDPv4 transport.
#include <sys/socket.h>

#include "core/netio/TransportAlias.h"
#include "core/netio/transport/UdpSocket.h"

// Supplies the default property of the UDPv4 kind and ties that kind to the shared UDP code. Both
// the kind's table and the direct constructor go through one create function, which hands the
// table itself to OVXNetioUdp_create. The UDPv6 and WAN defaults start from this property, so a
// value changed here reaches them unless they override it.
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4Property_getDefault() {
    KLUV_Transport_UDPProperty p{};
    p.parent.classid = KLUV_TRANSPORT_CLASSID_UDPv4;
    p.parent.address_bit_count = 32;
    p.parent.gather_send_buffer_count_max = 16;
    // Together with the 28 bytes of protocol_overhead_max this fills a 65535-byte IPv4 packet:
    // 65507 + 28.
    p.parent.message_size_max = 65507;
    p.parent.max_interface_count = -1;
    p.send_socket_buffer_size = 2097152;
    p.recv_socket_buffer_size = 2097152;
    p.unicast_enabled = 1;
    p.multicast_enabled = 1;
    p.multicast_ttl = 1;
    p.ignore_loopback_interface = -1;
    p.ignore_nonup_interfaces = 1;
    p.ignore_nonrunning_interfaces = 1;
    p.send_blocking = 1;
    p.use_checksum = 1;
    p.transport_priority_mapping_high = 255;
    p.send_ping = 1;
    p.interface_poll_period = 500;
    p.reuse_multicast_receive_resource = 1;
    p.protocol_overhead_max = 28;
    p.join_multicast_group_timeout = 5000;
    return p;
}

namespace {

OVXNetioTransportPlugin *create(const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *,
                                OVXNetioInterfaceMonitor *monitor, const char *method) {
    // The offset is a fixed 0, whatever port_offset holds: RTPS port 7400 stays UDP port 7400.
    return OVXNetioUdp_create(OVXNetioBuiltin_udpv4Kind, udp, 0, monitor, method);
}

}  // namespace

constinit const OVXNetioBuiltinKind OVXNetioBuiltin_udpv4Kind =
    OVXNetioUdp_kind(kOVXNetioBuiltinUdpv4, "udpv4", OVX_NETIO_PORT_DOMAIN_UDPV4, AF_INET, create);

OVXNetioTransportPlugin *KLUV_Transport_UDPv4_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(property, nullptr, nullptr, "KLUV_Transport_UDPv4_newI");
}
