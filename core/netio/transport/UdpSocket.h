// The socket layer of the UDP kinds (UDPv4, UDPv4-WAN, UDPv6), one code
// path by address family: which interfaces a transport uses, the reserved
// receive socket with its wake-up, multicast groups, and the send sockets.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

#include "core/netio/transport/BuiltinTransport.h"

struct OVXNetioUdpPlugin : OVXNetioBuiltinPlugin {
    KLUV_Transport_UDPProperty udp{};
    // The record's interface lists, copied: the caller frees its record
    // once the plug-in exists.
    std::vector<std::string> listTexts[4];
    std::vector<char *> lists[4];
    // What the transport adds to an RTPS port to make its UDP port.
    DDS_Long portOffset = 0;
    // Sending: a socket for unicast destinations and one per multicast
    // interface (its multicast interface set), read-only after creation.
    int unicastSendFd = -1;
    std::vector<int> multicastSendFds;
    std::vector<in_addr> multicastInterfaces;  // AF_INET
    std::vector<unsigned> multicastIndexes;    // AF_INET6: interface indexes
    // The smallest MTU of the multicast interfaces (0: unknown).
    std::size_t multicastMtu = 0;
    // The destination addresses whose last send failed (no route, the
    // address gone): each failure is logged as sends there start to fail,
    // not at every send, and again once one went and then failed. failing
    // counts them, so that a send that went looks only when there are some.
    std::mutex failuresMutex;
    std::vector<OVXNetioAddressBytes> failures;  // guarded by failuresMutex
    std::atomic<std::size_t> failing{0};

    OVXNetioUdpPlugin() = default;
    OVXNetioUdpPlugin(const OVXNetioUdpPlugin &) = delete;
    OVXNetioUdpPlugin &operator=(const OVXNetioUdpPlugin &) = delete;
    ~OVXNetioUdpPlugin();
};

// Creates a UDP plug-in of kind from its property; portOffset is added to
// every RTPS port to make the UDP port.
OVXNetioTransportPlugin *OVXNetioUdp_create(const OVXNetioBuiltinKind &kind, const KLUV_Transport_UDPProperty *udp,
                                            DDS_Long portOffset, OVXNetioInterfaceMonitor *monitor, const char *method);

// The table entries every UDP kind shares.
bool OVXNetioUdp_accepts(const OVXNetioBuiltinPlugin &self, const OVXNetioHostInterface &entry);
bool OVXNetioUdp_addresses(const OVXNetioBuiltinPlugin &self, OVXNetioAddress *out, DDS_Long max, DDS_Long *count);
DDS_UnsignedLong OVXNetioUdp_portOf(const OVXNetioBuiltinPlugin &self, DDS_UnsignedLong rtpsPort);
OVXNetioReceiveResource *OVXNetioUdp_newResource();
bool OVXNetioUdp_send(OVXNetioBuiltinPlugin &self, const OVXNetioLocator &destination, const OVXNetioBuffer *buffers,
                      iovec *pieces, DDS_Long count, std::uint64_t total);
void OVXNetioUdp_destroy(OVXNetioBuiltinPlugin *self);

// The table of a UDP kind: what differs between them is data.
constexpr OVXNetioBuiltinKind OVXNetioUdp_kind(
    DDS_UnsignedLong kind, const char *className, OVXNetioPortDomain portDomain, int family,
    OVXNetioTransportPlugin *(*create)(const KLUV_Transport_UDPProperty *, const KLUV_Transport_ShmemProperty *,
                                       OVXNetioInterfaceMonitor *, const char *)) {
    return {kind,
            className,
            portDomain,
            family,
            true,
            true,
            OVXNetioUdp_accepts,
            OVXNetioUdp_addresses,
            OVXNetioUdp_portOf,
            OVXNetioUdp_newResource,
            OVXNetioUdp_send,
            OVXNetioUdp_destroy,
            create};
}
