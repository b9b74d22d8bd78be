#include "core/netio/TransportPlugin.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Locator.h"
#include "core/netio/PortReservation.h"
#include "core/netio/ShmemQueue.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Process.h"

KLUV_Transport_UDPProperty KLUV_Transport_UDPv4Property_getDefault() {
    KLUV_Transport_UDPProperty p{};
    p.parent.classid = 1;
    p.parent.address_bit_count = 32;
    p.parent.gather_send_buffer_count_max = 16;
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

KLUV_Transport_UDPProperty KLUV_Transport_UDPv4WanProperty_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = 0x01000001;
    p.parent.address_bit_count = 128;
    p.parent.message_size_max = 1400;
    p.multicast_enabled = 0;
    p.port_offset = 125;
    p.binding_ping_period = 1000;
    return p;
}

KLUV_Transport_UDPProperty KLUV_Transport_UDPv6Property_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = 2;
    p.parent.address_bit_count = 128;
    p.parent.message_size_max = 65487;
    p.use_checksum = 0;
    p.protocol_overhead_max = 48;
    return p;
}

KLUV_Transport_ShmemProperty KLUV_Transport_ShmemProperty_getDefault() {
    KLUV_Transport_ShmemProperty p{};
    p.parent.classid = 0x01000000;
    p.parent.address_bit_count = -96;
    p.parent.properties_bitmap = 2;
    p.parent.gather_send_buffer_count_max = 1024;
    p.parent.message_size_max = 65536;
    p.parent.max_interface_count = -1;
    p.received_message_count_max = 64;
    p.receive_buffer_size = 1048576;
    p.udp_debugging_address[12] = 239;
    p.udp_debugging_address[14] = 2;
    p.udp_debugging_address[15] = 2;
    p.udp_debugging_port = 7399;
    p.segmentKeyOffset = 0x400000;
    p.segmentKeyFactor = 1;
    p.semaphoreKeyOffset = 0x800000;
    p.semaphoreKeyFactor = 1;
    p.mutexKeyOffset = 0xB00000;
    p.mutexKeyFactor = 1;
    p.maxAllowedWriterDurationMillisec = 1000;
    p.compatibility_level = 2;
    return p;
}

KLUV_Transport_IntraProperty KLUV_Transport_IntraProperty_getDefault() {
    KLUV_Transport_IntraProperty p{};
    p.parent.classid = 3;
    p.parent.max_interface_count = -1;
    return p;
}

namespace {

constexpr DDS_UnsignedLong kUdpv4 = 0x01;
constexpr DDS_UnsignedLong kShmem = 0x02;
constexpr DDS_UnsignedLong kUdpv6 = 0x08;
constexpr DDS_UnsignedLong kUdpv4Wan = 0x10;

using Address = DDS_Octet[KLUV_TRANSPORT_ADDRESS_LENGTH];
using Address16 = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

bool inList(char *const *list, DDS_Long length, const OVXNetioHostInterface &entry) {
    char text[64];
    if (!KLUV_Transport_Address_to_string(entry.address, text, sizeof(text))) {
        text[0] = '\0';
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (list[i] != nullptr && (std::strcmp(list[i], entry.name) == 0 || std::strcmp(list[i], text) == 0)) {
            return true;
        }
    }
    return false;
}

// Largest number of pieces one send gathers.
constexpr DDS_Long kGatherMax = 64;

// A socket buffer size of the property: -1 leaves the system's default, -2
// asks for the system's maximum.
void setBufferSize(int fd, int option, DDS_Long size) {
    if (size == -1) {
        return;
    }
    int value = size;
    if (size == -2) {
        std::ifstream limit(option == SO_RCVBUF ? "/proc/sys/net/core/rmem_max" : "/proc/sys/net/core/wmem_max");
        if (!(limit >> value)) {
            return;
        }
    }
    if (value > 0) {
        setsockopt(fd, SOL_SOCKET, option, &value, sizeof(value));
    }
}

in_addr ipv4Of(const DDS_Octet *address) {
    in_addr out{};
    std::memcpy(&out.s_addr, address + 12, 4);
    return out;
}

// One receive port of one owner: the reserved socket (UDP) or the queue
// (shared memory), shared by every reservation of that owner on that port.
struct ReceiveResource {
    DDS_UnsignedLong port = 0;
    bool shared = false;  // a multicast port, which unicast reservations cannot take
    int count = 0;
    OVXNetioPortReservation *reservation = nullptr;
    int fd = -1;      // UDP: the reserved socket
    int wakeFd = -1;  // UDP: an eventfd that unblocks a receive
    // UDP: an unblock is pending. A receive reads the socket before it polls
    // (one system call per datagram while datagrams keep coming), so it
    // looks here first to stop even when the socket never runs dry.
    std::atomic<bool> unblocked{false};
    OVXNetioShmemQueue *queue = nullptr;
    std::vector<Address16> groups;  // multicast groups joined on fd
};

// A builtin transport. The public record comes first, so a pointer to it is
// a pointer to the whole.
struct BuiltinPlugin {
    OVXNetioTransportPlugin base;
    DDS_UnsignedLong kind;
    KLUV_Transport_UDPProperty udp;  // UDP kinds
    Address shmemAddress;            // shared memory
    std::string threadName;
    bool tracking;  // interface changes are reported
    OVXNetioInterfaceMonitor *monitor;
    bool ownMonitor;
    // The listener; written only while the plug-in is not subscribed, so
    // the monitor's callback reads it without a lock.
    OVXNetioTransportListener listener{};
    std::mutex subscriptionMutex;
    bool subscribed = false;
    // The record's interface lists, copied: the caller frees its record
    // once the plug-in exists.
    std::vector<std::string> listTexts[4];
    std::vector<char *> lists[4];
    // WAN: what the transport adds to an RTPS port to make its UDP port.
    DDS_Long portOffset = 0;
    // Sending: a socket for unicast destinations and one per multicast
    // interface (IP_MULTICAST_IF set), read-only after creation.
    int unicastSendFd = -1;
    std::vector<int> multicastSendFds;
    std::vector<in_addr> multicastInterfaces;  // UDPv4
    std::vector<unsigned> multicastIndexes;    // UDPv6: interface indexes
    // What moved, for the statistics: [unicast, multicast][sent datagrams,
    // sent bytes, received datagrams, received bytes].
    std::atomic<std::uint64_t> counters[2][4]{};
    // A fake receive address in place of the interfaces' (tests).
    mutable std::mutex fakeMutex;
    bool fake = false;
    Address16 fakeAddress{};
    // Shared memory: the ring of each receive queue.
    DDS_Long shmemSlotCount = 0;
    DDS_Long shmemSlotSize = 0;
    std::mutex resourceMutex;
    std::map<std::pair<const void *, DDS_UnsignedLong>, ReceiveResource *> resources;  // guarded by resourceMutex
    std::mutex peerMutex;
    std::map<DDS_UnsignedLong, OVXNetioShmemPeer *> peers;  // guarded by peerMutex

    static BuiltinPlugin *of(OVXNetioTransportPlugin *p) { return reinterpret_cast<BuiltinPlugin *>(p); }

    // Counts one datagram of bytes: sent (first 0) or received (2).
    void count(bool multicast, int first, std::uint64_t bytes) {
        counters[multicast ? 1 : 0][first].fetch_add(1, std::memory_order_relaxed);
        counters[multicast ? 1 : 0][first + 1].fetch_add(bytes, std::memory_order_relaxed);
    }

    // Whether the transport receives on this interface entry.
    bool accepts(const OVXNetioHostInterface &entry) const {
        const bool v6 = kind == kUdpv6;
        if (entry.family != (v6 ? OVX_NETIO_FAMILY_IPV6 : OVX_NETIO_FAMILY_IPV4) || udp.unicast_enabled == 0) {
            return false;
        }
        if ((udp.ignore_nonup_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_UP) == 0) ||
            (udp.ignore_nonrunning_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_RUNNING) == 0) ||
            (udp.ignore_loopback_interface == 1 && (entry.flags & OVX_NETIO_INTERFACE_LOOPBACK) != 0)) {
            return false;
        }
        // Link-local IPv6 addresses need a scope that a locator cannot carry.
        if (v6 && entry.address[0] == 0xfe && (entry.address[1] & 0xc0) == 0x80) {
            return false;
        }
        const KLUV_Transport_ParentProperty &p = udp.parent;
        if (p.allow_interfaces_list_length > 0 && !inList(p.allow_interfaces_list, p.allow_interfaces_list_length, entry)) {
            return false;
        }
        return !inList(p.deny_interfaces_list, p.deny_interfaces_list_length, entry);
    }

    // Whether loopback stays in use among the host's entries. By default
    // (-1) only while no other interface is: a peer on another host cannot
    // reach it, and a peer on this one reaches the other interfaces too.
    bool usesLoopback(const std::vector<OVXNetioHostInterface> &host) const {
        if (udp.ignore_loopback_interface != -1) {
            return udp.ignore_loopback_interface == 0;
        }
        return std::none_of(host.begin(), host.end(), [&](const OVXNetioHostInterface &e) {
            return (e.flags & OVX_NETIO_INTERFACE_LOOPBACK) == 0 && accepts(e);
        });
    }

    // Whether the transport uses this entry among the host's.
    bool uses(const OVXNetioHostInterface &entry, bool loopback) const {
        return accepts(entry) && (loopback || (entry.flags & OVX_NETIO_INTERFACE_LOOPBACK) == 0);
    }

    // Whether multicast goes out and is received on this interface entry.
    bool acceptsMulticast(const OVXNetioHostInterface &entry, bool loopback) const {
        const KLUV_Transport_ParentProperty &p = udp.parent;
        if (!uses(entry, loopback) || (entry.flags & OVX_NETIO_INTERFACE_MULTICAST) == 0) {
            return false;
        }
        if (p.allow_multicast_interfaces_list_length > 0 &&
            !inList(p.allow_multicast_interfaces_list, p.allow_multicast_interfaces_list_length, entry)) {
            return false;
        }
        return !inList(p.deny_multicast_interfaces_list, p.deny_multicast_interfaces_list_length, entry);
    }

    static bool hostInterfaces(std::vector<OVXNetioHostInterface> *host) {
        host->resize(32);
        std::size_t n = 0;
        while (true) {
            if (!OVXNetioHost_getInterfaces(host->data(), host->size(), &n)) {
                return false;
            }
            if (n <= host->size()) {
                host->resize(n);
                return true;
            }
            host->resize(n);
        }
    }

    bool addresses(Address *out, DDS_Long max, DDS_Long *count) const {
        if (kind == kShmem) {
            if (max > 0) {
                std::memcpy(out[0], shmemAddress, sizeof(Address));
            }
            *count = 1;
            return true;
        }
        {
            std::lock_guard<std::mutex> lock(fakeMutex);
            if (fake) {
                if (max > 0) {
                    std::memcpy(out[0], fakeAddress.data(), sizeof(Address));
                }
                *count = 1;
                return true;
            }
        }
        std::vector<OVXNetioHostInterface> host;
        if (!hostInterfaces(&host)) {
            return false;
        }
        const std::size_t n = host.size();
        DDS_Long found = 0;
        const DDS_Long limit = udp.parent.max_interface_count;
        const bool loopback = usesLoopback(host);
        for (std::size_t i = 0; i < n; ++i) {
            if (!uses(host[i], loopback) || (limit >= 0 && found >= limit)) {
                continue;
            }
            bool duplicate = false;
            for (DDS_Long j = 0; j < found && j < max; ++j) {
                duplicate = duplicate || std::memcmp(out[j], host[i].address, sizeof(Address)) == 0;
            }
            if (duplicate) {
                continue;
            }
            if (found < max) {
                std::memcpy(out[found], host[i].address, sizeof(Address));
            }
            ++found;
        }
        *count = found;
        return true;
    }

    static void onChange(void *param, const OVXNetioHostInterface *entry, DDS_Long kind) {
        auto *self = static_cast<BuiltinPlugin *>(param);
        if (self->kind == kShmem || !self->accepts(*entry) || self->listener.onInterfaceChanged == nullptr) {
            return;
        }
        OVXNetioInterfaceEvent event{};
        std::memcpy(event.address, entry->address, sizeof(event.address));
        event.kind = kind;
        self->listener.onInterfaceChanged(self->listener.listenerData, &self->base, &event);
    }

    void unsubscribe() {
        if (subscribed) {
            OVXNetioInterfaceMonitor_unsubscribe(monitor, onChange, this);
            subscribed = false;
        }
    }
};

const char *className(OVXNetioTransportPlugin *self) {
    switch (BuiltinPlugin::of(self)->kind) {
    case kShmem:
        return "shmem";
    case kUdpv4:
        return "udpv4";
    case kUdpv4Wan:
        return "udpv4_wan";
    default:
        return "udpv6";
    }
}

bool getReceiveAddresses(OVXNetioTransportPlugin *self, Address *addresses, DDS_Long max, DDS_Long *count,
                         REDAWorker *) {
    if (self == nullptr || count == nullptr || (addresses == nullptr && max > 0)) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_getReceiveAddresses", false,
                                [&] { return BuiltinPlugin::of(self)->addresses(addresses, max, count); });
}

void closeResource(ReceiveResource *r) {
    OVXNetioShmemQueue_delete(r->queue);
    if (r->wakeFd >= 0) {
        close(r->wakeFd);
    }
    // The socket belongs to the reservation.
    OVXNetioPortReservation_release(r->reservation);
    delete r;
}

// Joins group on fd on every interface that carries multicast (the system's
// choice when none is known); false when no join succeeded.
bool joinGroup(BuiltinPlugin *self, ReceiveResource *r, const DDS_Octet *group) {
    Address16 key;
    std::memcpy(key.data(), group, key.size());
    for (const Address16 &joined : r->groups) {
        if (joined == key) {
            return true;
        }
    }
    bool any = false;
    if (self->kind == kUdpv6) {
        std::vector<unsigned> interfaces = self->multicastIndexes;
        if (interfaces.empty()) {
            interfaces.push_back(0);
        }
        for (unsigned index : interfaces) {
            ipv6_mreq request{};
            std::memcpy(&request.ipv6mr_multiaddr, group, sizeof(request.ipv6mr_multiaddr));
            request.ipv6mr_interface = index;
            any = setsockopt(r->fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof(request)) == 0 ||
                  errno == EADDRINUSE || any;
        }
    } else {
        std::vector<in_addr> interfaces = self->multicastInterfaces;
        if (interfaces.empty()) {
            interfaces.push_back(in_addr{htonl(INADDR_ANY)});
        }
        for (const in_addr &interface : interfaces) {
            ip_mreqn request{};
            request.imr_multiaddr = ipv4Of(group);
            request.imr_address = interface;
            any = setsockopt(r->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) == 0 ||
                  errno == EADDRINUSE || any;
        }
    }
    if (any) {
        r->groups.push_back(key);
    }
    return any;
}

// The UDP port of an RTPS port on this transport; 0 when out of range.
DDS_UnsignedLong udpPort(const BuiltinPlugin *self, DDS_UnsignedLong port) {
    const std::int64_t shifted = static_cast<std::int64_t>(port) + self->portOffset;
    return port == 0 || shifted <= 0 || shifted > 65535 ? 0u : static_cast<DDS_UnsignedLong>(shifted);
}

bool reserveReceivePort(OVXNetioTransportPlugin *plugin, void **resource, const void *owner, const Address address,
                        DDS_UnsignedLong port, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr) {
        return false;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    const DDS_UnsignedLong kind = self->kind;
    const bool multicast = kind != kShmem && address != nullptr && KLUV_Transport_Address_is_multicast(address);
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_reserveReceivePort", false, [&] {
        std::lock_guard<std::mutex> lock(self->resourceMutex);
        ReceiveResource *&r = self->resources[{owner, port}];
        if (r != nullptr && r->shared != multicast) {
            return false;
        }
        if (r == nullptr) {
            const OVXNetioPortDomain domain = kind == kShmem   ? OVX_NETIO_PORT_DOMAIN_SHMEM
                                              : kind == kUdpv6 ? OVX_NETIO_PORT_DOMAIN_UDPV6
                                                               : OVX_NETIO_PORT_DOMAIN_UDPV4;
            auto made = std::make_unique<ReceiveResource>();
            made->port = port;
            made->shared = multicast;
            const DDS_UnsignedLong bound = kind == kShmem ? port : udpPort(self, port);
            made->reservation = bound != 0 ? OVXNetioPortReservation_acquire(domain, bound, multicast, owner) : nullptr;
            bool ok = made->reservation != nullptr;
            if (ok && kind == kShmem) {
                made->queue = OVXNetioShmemQueue_create(port, self->shmemSlotCount, self->shmemSlotSize);
                ok = made->queue != nullptr;
            } else if (ok) {
                made->fd = OVXNetioPortReservation_getDescriptor(made->reservation);
                made->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                ok = made->wakeFd >= 0;
                if (ok) {
                    setBufferSize(made->fd, SO_RCVBUF, self->udp.recv_socket_buffer_size);
                }
            }
            if (!ok) {
                closeResource(made.release());
                self->resources.erase({owner, port});
                return false;
            }
            r = made.release();
        }
        if (multicast && self->udp.multicast_enabled != 0 && !joinGroup(self, r, address)) {
            char text[64];
            if (!KLUV_Transport_Address_to_string(address, text, sizeof(text))) {
                text[0] = '\0';
            }
            OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_WARN, "OVXNetioTransportPlugin_reserveReceivePort",
                                 OVX_LOG_ANY_FAILURE_ss, "join multicast group ", text);
        }
        ++r->count;
        *resource = r;
        return true;
    });
}

void releaseReceivePort(OVXNetioTransportPlugin *plugin, void *resource, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr) {
        return;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    auto *r = static_cast<ReceiveResource *>(resource);
    std::lock_guard<std::mutex> lock(self->resourceMutex);
    if (--r->count > 0) {
        return;
    }
    for (auto it = self->resources.begin(); it != self->resources.end(); ++it) {
        if (it->second == r) {
            self->resources.erase(it);
            break;
        }
    }
    closeResource(r);
}

// ---- Sending ----

bool sendShmem(BuiltinPlugin *self, const OVXNetioLocator *destination, const OVXNetioBuffer *buffers,
               DDS_Long count) {
    // Only this host's queues: the address is the host's own.
    if (std::memcmp(destination->address, self->shmemAddress, sizeof(Address)) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->peerMutex);
    OVXNetioShmemPeer *&peer = self->peers[destination->port];
    if (peer != nullptr && !OVXNetioShmemPeer_isAlive(peer)) {
        // Its owner is gone; a new owner of the port has a new segment.
        OVXNetioShmemPeer_close(peer);
        peer = nullptr;
    }
    if (peer == nullptr) {
        peer = OVXNetioShmemPeer_open(destination->port);
        if (peer == nullptr) {
            self->peers.erase(destination->port);
            errno = ENOENT;  // no process receives on that port any more
            return false;
        }
    }
    // A full queue refuses at once (errno EAGAIN, as a full socket buffer):
    // a reliable writer learns of the refusal and sends what it carried
    // again later; no sender waits on one reader's room.
    if (!OVXNetioShmemPeer_send(peer, buffers, count)) {
        return false;
    }
    std::uint64_t total = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        total += buffers[i].length;
    }
    self->count(false, 0, total);
    return true;
}

bool send(OVXNetioTransportPlugin *plugin, const OVXNetioLocator *destination, const OVXNetioBuffer *buffers,
          DDS_Long count, REDAWorker *) {
    if (plugin == nullptr || destination == nullptr || count < 0 || count > kGatherMax ||
        (buffers == nullptr && count > 0) || destination->kind != plugin->property.classId) {
        return false;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    std::uint64_t total = 0;
    iovec pieces[kGatherMax];
    for (DDS_Long i = 0; i < count; ++i) {
        total += buffers[i].length;
        pieces[i].iov_base = const_cast<DDS_Octet *>(buffers[i].pointer);
        pieces[i].iov_len = buffers[i].length;
    }
    if (total > static_cast<std::uint64_t>(plugin->messageSizeMax)) {
        return false;
    }
    if (self->kind == kShmem) {
        return OVXOsapi_guardedCall("OVXNetioTransportPlugin_send", false,
                                    [&] { return sendShmem(self, destination, buffers, count); });
    }
    const DDS_UnsignedLong port = destination->port <= 65535 ? udpPort(self, destination->port) : 0u;
    if (port == 0) {
        return false;
    }
    sockaddr_storage to{};
    socklen_t toLength = 0;
    const bool multicast = KLUV_Transport_Address_is_multicast(destination->address);
    if (self->kind == kUdpv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
        a->sin6_family = AF_INET6;
        std::memcpy(&a->sin6_addr, destination->address, sizeof(a->sin6_addr));
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        toLength = sizeof(*a);
    } else {
        if (!KLUV_Transport_Address_is_ipv4(destination->address)) {
            return false;
        }
        auto *a = reinterpret_cast<sockaddr_in *>(&to);
        a->sin_family = AF_INET;
        a->sin_addr = ipv4Of(destination->address);
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        toLength = sizeof(*a);
    }
    if (multicast && self->udp.multicast_enabled == 0) {
        return false;
    }
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = toLength;
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const int flags = self->udp.send_blocking == 0 ? MSG_DONTWAIT : 0;
    bool sent = false;
    if (multicast && !self->multicastSendFds.empty()) {
        for (int fd : self->multicastSendFds) {
            sent = sendmsg(fd, &message, flags) == static_cast<ssize_t>(total) || sent;
        }
    } else {
        sent = sendmsg(self->unicastSendFd, &message, flags) == static_cast<ssize_t>(total);
    }
    if (sent) {
        self->count(multicast, 0, total);
    }
    return sent;
}

// ---- Receiving ----

DDS_Long receive(OVXNetioTransportPlugin *plugin, void *resource, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                 OVXNetioLocator *source, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr || buffer == nullptr || length == nullptr || size < 0) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    auto *r = static_cast<ReceiveResource *>(resource);
    if (source != nullptr) {
        std::memset(source, 0, sizeof(*source));
        source->kind = plugin->property.classId;
    }
    if (r->queue != nullptr) {
        const DDS_Long outcome = OVXNetioShmemQueue_receive(r->queue, buffer, size, length, nullptr);
        if (outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
            self->count(false, 2, static_cast<std::uint64_t>(*length));
            if (source != nullptr) {
                std::memcpy(source->address, self->shmemAddress, sizeof(Address));
            }
        }
        return outcome;
    }
    while (true) {
        if (r->unblocked.exchange(false, std::memory_order_acq_rel)) {
            return OVX_NETIO_RECEIVE_UNBLOCKED;
        }
        sockaddr_storage from{};
        iovec piece{buffer, static_cast<std::size_t>(size)};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof(from);
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        const ssize_t n = recvmsg(r->fd, &message, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return OVX_NETIO_RECEIVE_FAILED;
            }
            // Dry: sleep until a datagram or an unblock comes.
            pollfd waits[2] = {{r->fd, POLLIN, 0}, {r->wakeFd, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 && errno != EINTR) {
                return OVX_NETIO_RECEIVE_FAILED;
            }
            if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0 && (waits[0].revents & POLLIN) == 0) {
                return OVX_NETIO_RECEIVE_FAILED;
            }
            if ((waits[1].revents & POLLIN) != 0) {
                // Drained here; the flag (set before the write) tells a
                // pending unblock from one already answered above.
                std::uint64_t ignored = 0;
                if (read(r->wakeFd, &ignored, sizeof(ignored)) < 0 && errno != EAGAIN) {
                    return OVX_NETIO_RECEIVE_FAILED;
                }
            }
            continue;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            return OVX_NETIO_RECEIVE_DROPPED;
        }
        *length = static_cast<DDS_Long>(n);
        self->count(r->shared, 2, static_cast<std::uint64_t>(n));
        if (source != nullptr) {
            if (from.ss_family == AF_INET) {
                const auto *a = reinterpret_cast<const sockaddr_in *>(&from);
                std::memcpy(source->address + 12, &a->sin_addr.s_addr, 4);
                source->port = ntohs(a->sin_port);
            } else if (from.ss_family == AF_INET6) {
                const auto *a = reinterpret_cast<const sockaddr_in6 *>(&from);
                std::memcpy(source->address, &a->sin6_addr, 16);
                source->port = ntohs(a->sin6_port);
            }
        }
        return OVX_NETIO_RECEIVE_DATAGRAM;
    }
}

void unblockReceive(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    auto *r = static_cast<ReceiveResource *>(resource);
    if (r == nullptr) {
        return;
    }
    if (r->queue != nullptr) {
        OVXNetioShmemQueue_unblock(r->queue);
        return;
    }
    r->unblocked.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    if (write(r->wakeFd, &one, sizeof(one)) < 0) {
        // The counter is already non-zero: a wake-up is pending anyway.
    }
}

// The sockets a UDP transport sends from.
bool openSendSockets(BuiltinPlugin *self) {
    const bool v6 = self->kind == kUdpv6;
    self->unicastSendFd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (self->unicastSendFd < 0) {
        return false;
    }
    setBufferSize(self->unicastSendFd, SO_SNDBUF, self->udp.send_socket_buffer_size);
    if (self->udp.multicast_enabled == 0) {
        return true;
    }
    std::vector<OVXNetioHostInterface> host;
    if (BuiltinPlugin::hostInterfaces(&host)) {
        const bool loopback = self->usesLoopback(host);
        for (const OVXNetioHostInterface &entry : host) {
            if (!self->acceptsMulticast(entry, loopback)) {
                continue;
            }
            if (v6) {
                const unsigned index = if_nametoindex(entry.name);
                bool known = index == 0;
                for (unsigned i : self->multicastIndexes) {
                    known = known || i == index;
                }
                if (!known) {
                    self->multicastIndexes.push_back(index);
                }
            } else {
                self->multicastInterfaces.push_back(ipv4Of(entry.address));
            }
        }
    }
    const int ttl = self->udp.multicast_ttl;
    const int loop = self->udp.multicast_loopback_disabled != 0 ? 0 : 1;
    const unsigned char loop4 = static_cast<unsigned char>(loop);
    auto configure = [&](int fd) {
        if (v6) {
            setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof(ttl));
            setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof(loop));
        } else {
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl));
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop4, sizeof(loop4));
        }
    };
    configure(self->unicastSendFd);
    const std::size_t interfaces = v6 ? self->multicastIndexes.size() : self->multicastInterfaces.size();
    for (std::size_t i = 0; i < interfaces; ++i) {
        const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        self->multicastSendFds.push_back(fd);
        setBufferSize(fd, SO_SNDBUF, self->udp.send_socket_buffer_size);
        configure(fd);
        if (v6) {
            const unsigned index = self->multicastIndexes[i];
            setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof(index));
        } else {
            setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &self->multicastInterfaces[i],
                       sizeof(self->multicastInterfaces[i]));
        }
    }
    return true;
}

void closeSendSockets(BuiltinPlugin *self) {
    if (self->unicastSendFd >= 0) {
        close(self->unicastSendFd);
    }
    for (int fd : self->multicastSendFds) {
        close(fd);
    }
    for (auto &peer : self->peers) {
        OVXNetioShmemPeer_close(peer.second);
    }
}

bool registerListener(OVXNetioTransportPlugin *plugin, const OVXNetioTransportListener *listener, REDAWorker *) {
    if (plugin == nullptr) {
        return false;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    std::lock_guard<std::mutex> lock(self->subscriptionMutex);
    self->unsubscribe();
    self->listener = listener != nullptr ? *listener : OVXNetioTransportListener{};
    if (listener == nullptr || listener->onInterfaceChanged == nullptr || !self->tracking ||
        self->kind == kShmem) {
        return true;
    }
    if (self->monitor == nullptr) {
        self->monitor = OVXNetioInterfaceMonitor_new(nullptr, self->threadName.c_str(), self->udp.interface_poll_period);
        self->ownMonitor = self->monitor != nullptr;
    }
    self->subscribed = OVXNetioInterfaceMonitor_subscribe(self->monitor, BuiltinPlugin::onChange, self);
    if (!self->subscribed) {
        self->listener = {};
    }
    return self->subscribed;
}

void deletePlugin(OVXNetioTransportPlugin *plugin, REDAWorker *) {
    if (plugin == nullptr) {
        return;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    {
        std::lock_guard<std::mutex> lock(self->subscriptionMutex);
        self->unsubscribe();
    }
    if (self->ownMonitor) {
        OVXNetioInterfaceMonitor_delete(self->monitor);
    }
    // Whatever the configurator did not release goes with the plug-in.
    for (auto &r : self->resources) {
        closeResource(r.second);
    }
    closeSendSockets(self);
    delete self;
}

OVXNetioTransportPlugin *create(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                const KLUV_Transport_ShmemProperty *shmem, OVXNetioInterfaceMonitor *monitor,
                                const char *method) {
    if ((kind == kShmem && shmem == nullptr) || (kind != kShmem && udp == nullptr) ||
        (kind != kShmem && kind != kUdpv4 && kind != kUdpv6 && kind != kUdpv4Wan)) {
        OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss,
                             "create transport plug-in: ", "no property of that kind");
        return nullptr;
    }
    const KLUV_Transport_ParentProperty &parent = kind == kShmem ? shmem->parent : udp->parent;
    if (parent.message_size_max <= 0 || parent.address_bit_count < -128 || parent.address_bit_count > 128) {
        OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss,
                             "create transport plug-in: ", "message_size_max or address_bit_count out of range");
        return nullptr;
    }
    return OVXOsapi_guardedCall(method, static_cast<OVXNetioTransportPlugin *>(nullptr), [&] {
        auto *self = new BuiltinPlugin();
        self->kind = kind;
        self->udp = kind == kShmem ? KLUV_Transport_UDPv4Property_getDefault() : *udp;
        // The record's strings stay with the caller's record; the lists the
        // plug-in reads while it runs are its own copies.
        self->udp.public_address = nullptr;
        self->udp.comm_ports = nullptr;
        self->udp.comm_ports_length = 0;
        self->udp.parent.thread_name_prefix = nullptr;
        self->portOffset = kind == kUdpv4Wan ? udp->port_offset : 0;
        KLUV_Transport_ParentProperty &own = self->udp.parent;
        struct ListSlot {
            char **KLUV_Transport_ParentProperty::*list;
            DDS_Long KLUV_Transport_ParentProperty::*length;
        };
        static constexpr ListSlot kLists[4] = {
            {&KLUV_Transport_ParentProperty::allow_interfaces_list,
             &KLUV_Transport_ParentProperty::allow_interfaces_list_length},
            {&KLUV_Transport_ParentProperty::deny_interfaces_list,
             &KLUV_Transport_ParentProperty::deny_interfaces_list_length},
            {&KLUV_Transport_ParentProperty::allow_multicast_interfaces_list,
             &KLUV_Transport_ParentProperty::allow_multicast_interfaces_list_length},
            {&KLUV_Transport_ParentProperty::deny_multicast_interfaces_list,
             &KLUV_Transport_ParentProperty::deny_multicast_interfaces_list_length}};
        for (int i = 0; i < 4; ++i) {
            char **list = own.*kLists[i].list;
            const DDS_Long length = list != nullptr && own.*kLists[i].length > 0 ? own.*kLists[i].length : 0;
            for (DDS_Long j = 0; j < length; ++j) {
                if (list[j] != nullptr) {
                    self->listTexts[i].emplace_back(list[j]);
                }
            }
            for (std::string &text : self->listTexts[i]) {
                self->lists[i].push_back(text.data());
            }
            own.*kLists[i].list = self->lists[i].empty() ? nullptr : self->lists[i].data();
            own.*kLists[i].length = static_cast<DDS_Long>(self->lists[i].size());
        }
        self->tracking = kind != kShmem && udp->disable_interface_tracking == 0;
        std::memset(self->shmemAddress, 0, sizeof(Address));
        if (kind == kShmem) {
            std::memcpy(self->shmemAddress, shmem->network_address, sizeof(Address));
            bool zero = true;
            for (DDS_Octet b : shmem->network_address) {
                zero = zero && b == 0;
            }
            if (zero) {
                // The host's own address on shared memory: who can share
                // memory with it, so that a peer elsewhere (another machine,
                // another /dev/shm) knows it cannot.
                OVXOsapiHost_getMemoryDomain(self->shmemAddress + 4);
            }
        }
        self->threadName = parent.thread_name_prefix != nullptr ? parent.thread_name_prefix : "rTr";
        self->threadName += "if";
        self->monitor = monitor;
        self->ownMonitor = monitor != nullptr;
        OVXNetioInterfaceMonitor_retain(monitor);
        OVXNetioTransportPlugin &base = self->base;
        base.property.classId = parent.classid;
        base.property.addressBitCount = parent.address_bit_count;
        base.messageSizeMax = parent.message_size_max;
        base.flags = kind == kShmem ? 0u
                                    : OVX_NETIO_TRANSPORT_ADDRESSED |
                                          (udp->multicast_enabled != 0 ? OVX_NETIO_TRANSPORT_MULTICAST : 0u);
        base.getClassName = className;
        base.getReceiveAddresses = getReceiveAddresses;
        base.reserveReceivePort = reserveReceivePort;
        base.releaseReceivePort = releaseReceivePort;
        base.registerListener = registerListener;
        base.deletePlugin = deletePlugin;
        base.send = send;
        base.receive = receive;
        base.unblockReceive = unblockReceive;
        if (kind == kShmem) {
            // Each queue holds received_message_count_max slots sharing
            // receive_buffer_size; a message too large for one slot takes
            // several.
            const DDS_Long slots = shmem->received_message_count_max > 0 ? shmem->received_message_count_max : 64;
            const DDS_Long bytes = shmem->receive_buffer_size > 0 ? shmem->receive_buffer_size : 1048576;
            self->shmemSlotCount = slots;
            self->shmemSlotSize = bytes / slots < 64 ? 64 : bytes / slots;
            // maxAllowedWriterDurationMillisec stays in the record for the
            // configurations that set it; a sender never waits for room,
            // so there is nothing for it to bound.
        } else if (!openSendSockets(self)) {
            OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss,
                                 "open send sockets: ", std::strerror(errno));
            deletePlugin(&self->base, nullptr);
            return static_cast<OVXNetioTransportPlugin *>(nullptr);
        }
        return &self->base;
    });
}

}  // namespace

OVXNetioTransportPlugin *KLUV_Transport_UDPv4_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(kUdpv4, property, nullptr, nullptr, "KLUV_Transport_UDPv4_newI");
}

OVXNetioTransportPlugin *KLUV_Transport_UDPv4_WAN_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(kUdpv4Wan, property, nullptr, nullptr, "KLUV_Transport_UDPv4_WAN_newI");
}

OVXNetioTransportPlugin *KLUV_Transport_UDPv6_newI(const KLUV_Transport_UDPProperty *property, void *, void *) {
    return create(kUdpv6, property, nullptr, nullptr, "KLUV_Transport_UDPv6_newI");
}

OVXNetioTransportPlugin *KLUV_Transport_Shmem_newI(const KLUV_Transport_ShmemProperty *property) {
    return create(kShmem, nullptr, property, nullptr, "KLUV_Transport_Shmem_newI");
}

OVXNetioTransportPlugin *OVXNetioBuiltinTransport_new(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                                      const KLUV_Transport_ShmemProperty *shmem,
                                                      OVXNetioInterfaceMonitor *monitor) {
    return create(kind, udp, shmem, monitor, "OVXNetioBuiltinTransport_new");
}

void OVXNetioTransportPlugin_delete(OVXNetioTransportPlugin *plugin, REDAWorker *worker) {
    if (plugin != nullptr && plugin->deletePlugin != nullptr) {
        plugin->deletePlugin(plugin, worker);
    }
}

void KLUV_Transport_UDP_Statistics_initialize(KLUV_Transport_UDP_Statistics *statistics) {
    if (statistics != nullptr) {
        *statistics = KLUV_Transport_UDP_Statistics{};
    }
}

bool KLUV_Transport_UDP_get_statistics(OVXNetioTransportPlugin *plugin, KLUV_Transport_UDP_Statistics *statistics) {
    if (plugin == nullptr || statistics == nullptr || plugin->getClassName != className) {
        return false;
    }
    const BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    KLUV_Transport_UDP_CounterGroup *groups[2] = {&statistics->unicast, &statistics->multicast};
    for (int g = 0; g < 2; ++g) {
        groups[g]->sent_datagram_count = self->counters[g][0].load(std::memory_order_relaxed);
        groups[g]->sent_byte_count = self->counters[g][1].load(std::memory_order_relaxed);
        groups[g]->received_datagram_count = self->counters[g][2].load(std::memory_order_relaxed);
        groups[g]->received_byte_count = self->counters[g][3].load(std::memory_order_relaxed);
    }
    return true;
}

bool KLUV_Transport_UDP_assert_fake_ip_address(OVXNetioTransportPlugin *plugin,
                                               const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    if (plugin == nullptr || address == nullptr || plugin->getClassName != className ||
        BuiltinPlugin::of(plugin)->kind == kShmem) {
        return false;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    std::lock_guard<std::mutex> lock(self->fakeMutex);
    std::memcpy(self->fakeAddress.data(), address, self->fakeAddress.size());
    self->fake = true;
    return true;
}
