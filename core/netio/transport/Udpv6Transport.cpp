// The UDPv6 transport.
#include <sys/socket.h>

#include "core/netio/TransportAlias.h"
#include "core/netio/transport/UdpSocket.h"

// Derives the UDPv6 defaults from the UDPv4 ones and binds the AF_INET6 table to the shared UDP
// code, with RTPS ports used unshifted.
KLUV_Transport_UDPProperty KLUV_Transport_UDPv6Property_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = KLUV_TRANSPORT_CLASSID_UDPv6;
    p.parent.address_bit_count = 128;
    // Lowered by the 20 bytes the overhead below grows by, 28 to 48, so the sum stays 65535.
    p.parent.message_size_max = 65487;
    p.use_checksum = 0;
    p.protocol_overhead_max = 48;
    return p;
}

namespace {

OVXNetioTransportPlugin *create(const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *,
                                OVXNetioInterfaceMonitor *monitor, const char *method) {
    return OVXNetioUdp_create(OVXNetioBuiltin_udpv6Kind, udp, 0, monitor, method);
}

}  // namespace

// Constant-initialized, so the table is complete before any dynamic initializer runs.
constinit const OVXNetioBuiltinKind OVXNetioBuiltin_udpv6Kind =
    OVXNetioUdp_kind(kOVXNetioBuiltinUdpv6, "udpv6", OVX_NETIO_PORT_DOMAIN_UDPV6, AF_INET6, create);

OVXNetioTransportPlugin *KLUV_Transport_UDPv6_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(property, nullptr, nullptr, "KLUV_Transport_UDPv6_newI");
}
