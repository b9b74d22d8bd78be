// The UDPv4 transport for wide-area peers: a smaller datagram, no multicast,
// and its UDP ports shifted from the RTPS ports by the property's offset.
#include <sys/socket.h>

#include "core/netio/TransportAlias.h"
#include "core/netio/transport/UdpSocket.h"

KLUV_Transport_UDPProperty KLUV_Transport_UDPv4WanProperty_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = KLUV_TRANSPORT_CLASSID_UDPv4_WAN;
    p.parent.address_bit_count = 128;
    p.parent.message_size_max = 1400;
    p.multicast_enabled = 0;
    p.port_offset = 125;
    p.binding_ping_period = 1000;
    return p;
}

namespace {

OVXNetioTransportPlugin *create(const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *,
                                OVXNetioInterfaceMonitor *monitor, const char *method) {
    return OVXNetioUdp_create(OVXNetioBuiltin_udpv4WanKind, udp, udp != nullptr ? udp->port_offset : 0, monitor,
                              method);
}

}  // namespace

constinit const OVXNetioBuiltinKind OVXNetioBuiltin_udpv4WanKind =
    OVXNetioUdp_kind(kOVXNetioBuiltinUdpv4Wan, "udpv4_wan", OVX_NETIO_PORT_DOMAIN_UDPV4, AF_INET, create);

OVXNetioTransportPlugin *KLUV_Transport_UDPv4_WAN_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(property, nullptr, nullptr, "KLUV_Transport_UDPv4_WAN_newI");
}
