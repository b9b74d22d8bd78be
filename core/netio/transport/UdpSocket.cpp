// The socket work shared by the UDP kinds: one code path by address family,
// so that the IPv4, IPv4-WAN and IPv6 transports differ only in their
// records.
#include "core/netio/transport/UdpSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/osapi/thread/Futex.h"

namespace {

// A poll that returned sooner found a datagram waiting.
constexpr std::int64_t kSleptNs = 5000;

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

const OVXNetioUdpPlugin &udpOf(const OVXNetioBuiltinPlugin &self) {
    return static_cast<const OVXNetioUdpPlugin &>(self);
}

OVXNetioUdpPlugin &udpOf(OVXNetioBuiltinPlugin &self) { return static_cast<OVXNetioUdpPlugin &>(self); }

bool isV6(const OVXNetioBuiltinPlugin &self) { return self.kind->family == AF_INET6; }

bool hostInterfaces(std::vector<OVXNetioHostInterface> *host) {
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

// Whether loopback stays in use among the host's entries. By default (-1)
// only while no other interface is: a peer on another host cannot reach
// it, and a peer on this one reaches the other interfaces too.
bool usesLoopback(const OVXNetioUdpPlugin &self, const std::vector<OVXNetioHostInterface> &host) {
    if (self.udp.ignore_loopback_interface != -1) {
        return self.udp.ignore_loopback_interface == 0;
    }
    return std::none_of(host.begin(), host.end(), [&](const OVXNetioHostInterface &e) {
        return (e.flags & OVX_NETIO_INTERFACE_LOOPBACK) == 0 && OVXNetioUdp_accepts(self, e);
    });
}

// Whether the transport uses this entry among the host's.
bool uses(const OVXNetioUdpPlugin &self, const OVXNetioHostInterface &entry, bool loopback) {
    return OVXNetioUdp_accepts(self, entry) && (loopback || (entry.flags & OVX_NETIO_INTERFACE_LOOPBACK) == 0);
}

// Whether multicast goes out and is received on this interface entry.
bool acceptsMulticast(const OVXNetioUdpPlugin &self, const OVXNetioHostInterface &entry, bool loopback) {
    const KLUV_Transport_ParentProperty &p = self.udp.parent;
    if (!uses(self, entry, loopback) || (entry.flags & OVX_NETIO_INTERFACE_MULTICAST) == 0) {
        return false;
    }
    if (p.allow_multicast_interfaces_list_length > 0 &&
        !inList(p.allow_multicast_interfaces_list, p.allow_multicast_interfaces_list_length, entry)) {
        return false;
    }
    return !inList(p.deny_multicast_interfaces_list, p.deny_multicast_interfaces_list_length, entry);
}

// The reserved socket of a port (it belongs to the reservation) and an
// eventfd that unblocks a receive.
struct UdpResource : OVXNetioReceiveResource {
    int fd = -1;
    int wakeFd = -1;
    // An unblock is pending. A receive reads the socket before it polls (one
    // system call per datagram while datagrams keep coming), so it looks
    // here first to stop even when the socket never runs dry.
    std::atomic<bool> unblocked{false};
    // Of the receiving thread: the last datagram came after the thread had
    // slept for it, so this receive polls first; datagrams that come one at
    // a time then cost a poll and a read each, not a read that finds
    // nothing besides, while a stream is still read without polls.
    bool cameAlone = false;
    // Of the receiving thread: the last receive handed out a datagram, and
    // the look before the next sleep.
    bool handedOut = false;
    OVXOsapiSpinWindow window{OVXOsapi_severalCpus()};
    std::vector<OVXNetioAddressBytes> groups;  // multicast groups joined on fd

    ~UdpResource() override {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    bool open(OVXNetioBuiltinPlugin &plugin) override {
        fd = OVXNetioPortReservation_getDescriptor(reservation);
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            OVXNetio_logSystemFailure("OVXNetioTransportPlugin_reserveReceivePort", "create wake-up event: ", errno);
            return false;
        }
        setBufferSize(fd, SO_RCVBUF, udpOf(plugin).udp.recv_socket_buffer_size);
        return true;
    }

    // Joins group on every interface that carries multicast (the system's
    // choice when none is known). A transport with multicast disabled joins
    // nothing and has nothing to say of it.
    bool join(OVXNetioBuiltinPlugin &plugin, const DDS_Octet *group) override {
        const OVXNetioUdpPlugin &self = udpOf(plugin);
        if (self.udp.multicast_enabled == 0) {
            return true;
        }
        OVXNetioAddressBytes key;
        std::memcpy(key.data(), group, key.size());
        if (std::find(groups.begin(), groups.end(), key) != groups.end()) {
            return true;
        }
        bool any = false;
        if (isV6(self)) {
            std::vector<unsigned> interfaces = self.multicastIndexes;
            if (interfaces.empty()) {
                interfaces.push_back(0);
            }
            for (unsigned index : interfaces) {
                ipv6_mreq request{};
                std::memcpy(&request.ipv6mr_multiaddr, group, sizeof(request.ipv6mr_multiaddr));
                request.ipv6mr_interface = index;
                any = setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof(request)) == 0 ||
                      errno == EADDRINUSE || any;
            }
        } else {
            std::vector<in_addr> interfaces = self.multicastInterfaces;
            if (interfaces.empty()) {
                interfaces.push_back(in_addr{htonl(INADDR_ANY)});
            }
            for (const in_addr &interface : interfaces) {
                ip_mreqn request{};
                request.imr_multiaddr = ipv4Of(group);
                request.imr_address = interface;
                any = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) == 0 ||
                      errno == EADDRINUSE || any;
            }
        }
        if (any) {
            groups.push_back(key);
        }
        return any;
    }

    DDS_Long receive(OVXNetioBuiltinPlugin &plugin, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                     OVXNetioLocator *source) override {
        // Back for more after handling a datagram of user data: the answer
        // to it may be on its way, so an empty socket is read again for a
        // while before the thread sleeps in the kernel.
        if (handedOut) {
            handedOut = false;
            window.openIfAnswered();
        }
        bool pollFirst = cameAlone && !window.isOpen();
        bool slept = false;
        std::int64_t sleptNs = 0;
        while (true) {
            if (unblocked.exchange(false, std::memory_order_acq_rel)) {
                window.shut();
                return OVX_NETIO_RECEIVE_UNBLOCKED;
            }
            if (pollFirst) {
                pollFirst = false;
                const std::int64_t before = sleptNs;
                if (!awaitTimed(&sleptNs)) {
                    return OVX_NETIO_RECEIVE_FAILED;
                }
                slept = sleptNs - before > kSleptNs;
                continue;
            }
            sockaddr_storage from{};
            iovec piece{buffer, static_cast<std::size_t>(size)};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof(from);
            message.msg_iov = &piece;
            message.msg_iovlen = 1;
            const ssize_t n = recvmsg(fd, &message, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    return OVX_NETIO_RECEIVE_FAILED;
                }
                if (window.lookAgain()) {
                    // Lets a thread this one keeps from its CPU (the one
                    // that answers, maybe) run first.
                    OVXOsapi_yield();
                    continue;
                }
                slept = true;
                if (!awaitTimed(&sleptNs)) {
                    return OVX_NETIO_RECEIVE_FAILED;
                }
                continue;
            }
            // One found while looking came while the thread was awake: the
            // stream counts as busy, not as datagrams that come alone.
            cameAlone = slept;
            window.slept(sleptNs);
            handedOut = true;
            if ((message.msg_flags & MSG_TRUNC) != 0) {
                return OVX_NETIO_RECEIVE_DROPPED;
            }
            *length = static_cast<DDS_Long>(n);
            plugin.count(shared, 2, static_cast<std::uint64_t>(n));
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

    // await, its time added to *sleptNs.
    bool awaitTimed(std::int64_t *sleptNs) {
        const std::int64_t start = OVXOsapi_monotonicNs();
        const bool ok = await();
        *sleptNs += OVXOsapi_monotonicNs() - start;
        return ok;
    }

    // Sleeps until a datagram or an unblock comes (at once when one is
    // there); false when the socket failed.
    bool await() {
        pollfd waits[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            return false;
        }
        if ((waits[0].revents & (POLLERR | POLLNVAL)) != 0 && (waits[0].revents & POLLIN) == 0) {
            return false;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            // Drained here; the flag (set before the write) tells a pending
            // unblock from one already answered above.
            std::uint64_t ignored = 0;
            if (read(wakeFd, &ignored, sizeof(ignored)) < 0 && errno != EAGAIN) {
                return false;
            }
        }
        return true;
    }

    void unblock() override {
        unblocked.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        if (write(wakeFd, &one, sizeof(one)) < 0) {
            // The counter is already non-zero: a wake-up is pending anyway.
        }
    }
};

// The sockets the transport sends from.
bool openSendSockets(OVXNetioUdpPlugin *self) {
    const bool v6 = isV6(*self);
    const int family = self->kind->family;
    self->unicastSendFd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (self->unicastSendFd < 0) {
        return false;
    }
    setBufferSize(self->unicastSendFd, SO_SNDBUF, self->udp.send_socket_buffer_size);
    if (self->udp.multicast_enabled == 0) {
        return true;
    }
    std::vector<OVXNetioHostInterface> host;
    if (hostInterfaces(&host)) {
        const bool loopback = usesLoopback(*self, host);
        for (const OVXNetioHostInterface &entry : host) {
            if (!acceptsMulticast(*self, entry, loopback)) {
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
            ifreq request{};
            std::strncpy(request.ifr_name, entry.name, sizeof(request.ifr_name) - 1);
            const int probe = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (probe >= 0 && ioctl(probe, SIOCGIFMTU, &request) == 0 && request.ifr_mtu > 0) {
                const auto mtu = static_cast<std::size_t>(request.ifr_mtu);
                self->multicastMtu = self->multicastMtu == 0 ? mtu : std::min(self->multicastMtu, mtu);
            }
            if (probe >= 0) {
                close(probe);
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
        const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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

// Copies the record's interface lists into the plug-in and points its
// property at the copies.
void copyInterfaceLists(OVXNetioUdpPlugin &self) {
    struct ListSlot {
        char **KLUV_Transport_ParentProperty::*list;
        DDS_Long KLUV_Transport_ParentProperty::*length;
    };
    static constexpr ListSlot kLists[4] = {{&KLUV_Transport_ParentProperty::allow_interfaces_list,
                                            &KLUV_Transport_ParentProperty::allow_interfaces_list_length},
                                           {&KLUV_Transport_ParentProperty::deny_interfaces_list,
                                            &KLUV_Transport_ParentProperty::deny_interfaces_list_length},
                                           {&KLUV_Transport_ParentProperty::allow_multicast_interfaces_list,
                                            &KLUV_Transport_ParentProperty::allow_multicast_interfaces_list_length},
                                           {&KLUV_Transport_ParentProperty::deny_multicast_interfaces_list,
                                            &KLUV_Transport_ParentProperty::deny_multicast_interfaces_list_length}};
    KLUV_Transport_ParentProperty &own = self.udp.parent;
    for (int i = 0; i < 4; ++i) {
        char **list = own.*kLists[i].list;
        const DDS_Long length = list != nullptr && own.*kLists[i].length > 0 ? own.*kLists[i].length : 0;
        for (DDS_Long j = 0; j < length; ++j) {
            if (list[j] != nullptr) {
                self.listTexts[i].emplace_back(list[j]);
            }
        }
        for (std::string &text : self.listTexts[i]) {
            self.lists[i].push_back(text.data());
        }
        own.*kLists[i].list = self.lists[i].empty() ? nullptr : self.lists[i].data();
        own.*kLists[i].length = static_cast<DDS_Long>(self.lists[i].size());
    }
}

}  // namespace

OVXNetioUdpPlugin::~OVXNetioUdpPlugin() {
    if (unicastSendFd >= 0) {
        close(unicastSendFd);
    }
    for (int fd : multicastSendFds) {
        close(fd);
    }
}

bool OVXNetioUdp_accepts(const OVXNetioBuiltinPlugin &plugin, const OVXNetioHostInterface &entry) {
    const OVXNetioUdpPlugin &self = udpOf(plugin);
    const bool v6 = isV6(self);
    if (entry.family != (v6 ? OVX_NETIO_FAMILY_IPV6 : OVX_NETIO_FAMILY_IPV4) || self.udp.unicast_enabled == 0) {
        return false;
    }
    if ((self.udp.ignore_nonup_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_UP) == 0) ||
        (self.udp.ignore_nonrunning_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_RUNNING) == 0) ||
        (self.udp.ignore_loopback_interface == 1 && (entry.flags & OVX_NETIO_INTERFACE_LOOPBACK) != 0)) {
        return false;
    }
    // Link-local IPv6 addresses need a scope that a locator cannot carry.
    if (v6 && entry.address[0] == 0xfe && (entry.address[1] & 0xc0) == 0x80) {
        return false;
    }
    const KLUV_Transport_ParentProperty &p = self.udp.parent;
    if (p.allow_interfaces_list_length > 0 && !inList(p.allow_interfaces_list, p.allow_interfaces_list_length, entry)) {
        return false;
    }
    return !inList(p.deny_interfaces_list, p.deny_interfaces_list_length, entry);
}

bool OVXNetioUdp_addresses(const OVXNetioBuiltinPlugin &plugin, OVXNetioAddress *out, DDS_Long max, DDS_Long *count) {
    const OVXNetioUdpPlugin &self = udpOf(plugin);
    {
        std::lock_guard<std::mutex> lock(self.fakeMutex);
        if (self.fake) {
            if (max > 0) {
                std::memcpy(out[0], self.fakeAddress.data(), sizeof(OVXNetioAddress));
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
    const DDS_Long limit = self.udp.parent.max_interface_count;
    const bool loopback = usesLoopback(self, host);
    for (std::size_t i = 0; i < n; ++i) {
        if (!uses(self, host[i], loopback) || (limit >= 0 && found >= limit)) {
            continue;
        }
        bool duplicate = false;
        for (DDS_Long j = 0; j < found && j < max; ++j) {
            duplicate = duplicate || std::memcmp(out[j], host[i].address, sizeof(OVXNetioAddress)) == 0;
        }
        if (duplicate) {
            continue;
        }
        if (found < max) {
            std::memcpy(out[found], host[i].address, sizeof(OVXNetioAddress));
        }
        ++found;
    }
    *count = found;
    return true;
}

DDS_UnsignedLong OVXNetioUdp_portOf(const OVXNetioBuiltinPlugin &self, DDS_UnsignedLong port) {
    const std::int64_t shifted = static_cast<std::int64_t>(port) + udpOf(self).portOffset;
    return port == 0 || shifted <= 0 || shifted > 65535 ? 0u : static_cast<DDS_UnsignedLong>(shifted);
}

OVXNetioReceiveResource *OVXNetioUdp_newResource() { return OVXNetioBuiltin_newResource<UdpResource>(); }

namespace {

// The socket address of destination; false when the transport cannot send
// there.
bool socketAddressOf(const OVXNetioUdpPlugin &self, const OVXNetioLocator &destination, sockaddr_storage *to,
                     socklen_t *toLength) {
    const DDS_UnsignedLong port = destination.port <= 65535 ? OVXNetioUdp_portOf(self, destination.port) : 0u;
    if (port == 0) {
        return false;
    }
    *to = sockaddr_storage{};
    if (isV6(self)) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(to);
        a->sin6_family = AF_INET6;
        std::memcpy(&a->sin6_addr, destination.address, sizeof(a->sin6_addr));
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        *toLength = sizeof(*a);
        return true;
    }
    if (!KLUV_Transport_Address_is_ipv4(destination.address)) {
        return false;
    }
    auto *a = reinterpret_cast<sockaddr_in *>(to);
    a->sin_family = AF_INET;
    a->sin_addr = ipv4Of(destination.address);
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    *toLength = sizeof(*a);
    return true;
}

// The largest datagram that reaches destination without IP fragmentation:
// the MTU of the route there (of the multicast interfaces for a group)
// less the IP and UDP headers, within messageSizeMax. A datagram in IP
// fragments is lost whole when one fragment is, and fails reassembly when
// its fragments come too far out of order; over loopback (MTU 64 KiB)
// nothing is lost and the answer stays messageSizeMax. messageSizeMax when
// the route cannot be asked.
DDS_Long messageSizeMaxTo(OVXNetioTransportPlugin *plugin, const OVXNetioLocator *destination, REDAWorker *) {
    const OVXNetioUdpPlugin &self = udpOf(*OVXNetioBuiltinPlugin::of(plugin));
    const DDS_Long configured = plugin->messageSizeMax;
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (destination == nullptr || !socketAddressOf(self, *destination, &to, &toLength)) {
        return configured;
    }
    const bool v6 = isV6(self);
    std::size_t mtu = 0;
    if (KLUV_Transport_Address_is_multicast(destination->address)) {
        mtu = self.multicastMtu;
    } else if (const int fd = socket(self.kind->family, SOCK_DGRAM | SOCK_CLOEXEC, 0); fd >= 0) {
        int value = 0;
        socklen_t length = sizeof(value);
        if (connect(fd, reinterpret_cast<const sockaddr *>(&to), toLength) == 0 &&
            getsockopt(fd, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_MTU : IP_MTU, &value, &length) == 0 && value > 0) {
            mtu = static_cast<std::size_t>(value);
        }
        close(fd);
    }
    const std::size_t headers = v6 ? 40 + 8 : 20 + 8;
    if (mtu <= headers) {
        return configured;
    }
    return static_cast<DDS_Long>(std::min<std::size_t>(mtu - headers, static_cast<std::size_t>(configured)));
}

}  // namespace

namespace {

// Past this many failing destinations, the failures of others are not
// logged until some of those went again: a crowd of unreachable peers says
// nothing new.
constexpr std::size_t kFailuresKept = 64;

// Notes how a send to destination went (error 0: it went). A send that
// would block or found no buffer may go next time and is not a failure.
void noteSendOutcome(OVXNetioUdpPlugin &self, const OVXNetioLocator &destination, int error) {
    if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == EINVAL ||
        (error == 0 && self.failing.load(std::memory_order_relaxed) == 0)) {
        return;
    }
    OVXNetioAddressBytes address;
    std::memcpy(address.data(), destination.address, address.size());
    {
        std::lock_guard<std::mutex> lock(self.failuresMutex);
        const auto known = std::find(self.failures.begin(), self.failures.end(), address);
        if (error == 0) {
            if (known != self.failures.end()) {
                self.failures.erase(known);
                self.failing.fetch_sub(1, std::memory_order_relaxed);
            }
            return;
        }
        if (known != self.failures.end() || self.failures.size() >= kFailuresKept) {
            return;
        }
        try {
            self.failures.push_back(address);
        } catch (const std::bad_alloc &) {
            return;
        }
        self.failing.fetch_add(1, std::memory_order_relaxed);
    }
    char text[64];
    if (!KLUV_Transport_Address_to_string(destination.address, text, sizeof(text))) {
        text[0] = '\0';
    }
    const std::string what = std::string("send to ") + text + ": ";
    // An error, as the data stop there while writes succeed.
    OVXNetio_logFailure("OVXNetioTransportPlugin_send", what.c_str(), std::strerror(error));
}

}  // namespace

bool OVXNetioUdp_send(OVXNetioBuiltinPlugin &plugin, const OVXNetioLocator &destination, const OVXNetioBuffer *,
                      iovec *pieces, DDS_Long count, std::uint64_t total) {
    OVXNetioUdpPlugin &self = udpOf(plugin);
    sockaddr_storage to{};
    socklen_t toLength = 0;
    if (!socketAddressOf(self, destination, &to, &toLength)) {
        return false;
    }
    const bool multicast = KLUV_Transport_Address_is_multicast(destination.address);
    if (multicast && self.udp.multicast_enabled == 0) {
        return false;
    }
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = toLength;
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const int flags = self.udp.send_blocking == 0 ? MSG_DONTWAIT : 0;
    bool sent = false;
    int error = 0;
    const auto sendOn = [&](int fd) {
        const ssize_t n = sendmsg(fd, &message, flags);
        error = n < 0 ? errno : (n == static_cast<ssize_t>(total) ? 0 : EMSGSIZE);
        return error == 0;
    };
    if (multicast && !self.multicastSendFds.empty()) {
        for (int fd : self.multicastSendFds) {
            sent = sendOn(fd) || sent;
        }
    } else {
        sent = sendOn(self.unicastSendFd);
    }
    noteSendOutcome(self, destination, sent ? 0 : error);
    if (sent) {
        self.count(multicast, 0, total);
    }
    // The configurator reads why it failed.
    errno = sent ? 0 : error;
    return sent;
}

namespace {

// Sends count messages on fd until each went or failed: errors[i] becomes
// 0 when messages[i] went whole (total octets), else its errno. A message
// that fails holds up none after it.
void sendAll(int fd, mmsghdr *messages, std::size_t count, int flags, std::uint64_t total, int *errors) {
    for (std::size_t at = 0; at < count;) {
        const int done = sendmmsg(fd, messages + at, static_cast<unsigned>(count - at), flags);
        if (done <= 0) {
            // The first of them failed: the others may still go. A
            // failure after some went is told by the next call, which
            // starts at the datagram that failed.
            const int error = done < 0 && errno != 0 ? errno : EIO;
            if (error == EINTR) {
                continue;
            }
            errors[at++] = error;
            continue;
        }
        for (int i = 0; i < done; ++i, ++at) {
            errors[at] = messages[at].msg_len == total ? 0 : EMSGSIZE;
        }
    }
}

// One datagram to each destination, those of one socket in one system
// call: an announcement goes to the peers' group and to every port of the
// default peers on loopback, most of them absent.
void sendToEach(OVXNetioTransportPlugin *plugin, const OVXNetioLocator *destinations, DDS_Long destinationCount,
                const OVXNetioBuffer *buffers, DDS_Long count, int *errors, REDAWorker *) {
    if (destinations == nullptr || errors == nullptr || destinationCount <= 0) {
        return;
    }
    OVXNetioUdpPlugin &self = udpOf(*OVXNetioBuiltinPlugin::of(plugin));
    const auto n = static_cast<std::size_t>(destinationCount);
    iovec pieces[OVX_NETIO_GATHER_MAX];
    std::uint64_t total = 0;
    if (!OVXNetioBuiltin_gather(self, buffers, count, pieces, &total)) {
        std::fill(errors, errors + n, EMSGSIZE);
        return;
    }
    std::vector<sockaddr_storage> to(n);
    // Unicast destinations first, then the groups: each list goes out on
    // its sockets in one call.
    std::vector<mmsghdr> messages;
    std::vector<std::size_t> of;  // the destination of each message
    messages.reserve(n);
    of.reserve(n);
    std::size_t unicast = 0;
    for (const bool multicast : {false, true}) {
        for (std::size_t i = 0; i < n; ++i) {
            const OVXNetioLocator &d = destinations[i];
            if (KLUV_Transport_Address_is_multicast(d.address) != multicast) {
                continue;
            }
            socklen_t length = 0;
            if (d.kind != plugin->property.classId || (multicast && self.udp.multicast_enabled == 0) ||
                !socketAddressOf(self, d, &to[i], &length)) {
                errors[i] = EINVAL;
                continue;
            }
            mmsghdr m{};
            m.msg_hdr.msg_name = &to[i];
            m.msg_hdr.msg_namelen = length;
            m.msg_hdr.msg_iov = pieces;
            m.msg_hdr.msg_iovlen = static_cast<std::size_t>(count);
            messages.push_back(m);
            of.push_back(i);
        }
        unicast = multicast ? unicast : messages.size();
    }
    const int flags = self.udp.send_blocking == 0 ? MSG_DONTWAIT : 0;
    std::vector<int> outcome(messages.size(), 0);
    sendAll(self.unicastSendFd, messages.data(), self.multicastSendFds.empty() ? messages.size() : unicast, flags,
            total, outcome.data());
    // A group went when it went out on one interface at least.
    std::vector<int> onInterface(messages.size() - unicast, 0);
    for (std::size_t k = 0; k < self.multicastSendFds.size(); ++k) {
        sendAll(self.multicastSendFds[k], messages.data() + unicast, messages.size() - unicast, flags, total,
                onInterface.data());
        for (std::size_t j = 0; j < onInterface.size(); ++j) {
            outcome[unicast + j] = k == 0 || onInterface[j] == 0 ? onInterface[j] : outcome[unicast + j];
        }
    }
    for (std::size_t j = 0; j < messages.size(); ++j) {
        errors[of[j]] = outcome[j];
        noteSendOutcome(self, destinations[of[j]], outcome[j]);
        if (outcome[j] == 0) {
            self.count(j >= unicast, 0, total);
        }
    }
}

}  // namespace

void OVXNetioUdp_destroy(OVXNetioBuiltinPlugin *self) { OVXNetioBuiltin_destroy<OVXNetioUdpPlugin>(self); }

OVXNetioTransportPlugin *OVXNetioUdp_create(const OVXNetioBuiltinKind &kind, const KLUV_Transport_UDPProperty *udp,
                                            DDS_Long portOffset, OVXNetioInterfaceMonitor *monitor,
                                            const char *method) {
    return OVXNetioBuiltin_create<OVXNetioUdpPlugin>(
        kind, udp != nullptr ? &udp->parent : nullptr, monitor, method, [&](OVXNetioUdpPlugin &self) {
            self.udp = *udp;
            // The record's strings stay with the caller's record; the lists
            // the plug-in reads while it runs are its own copies.
            self.udp.public_address = nullptr;
            self.udp.comm_ports = nullptr;
            self.udp.comm_ports_length = 0;
            self.udp.parent.thread_name_prefix = nullptr;
            self.portOffset = portOffset;
            copyInterfaceLists(self);
            self.tracking = udp->disable_interface_tracking == 0;
            self.interfacePollPeriod = udp->interface_poll_period;
            self.base.flags =
                OVX_NETIO_TRANSPORT_ADDRESSED | (udp->multicast_enabled != 0 ? OVX_NETIO_TRANSPORT_MULTICAST : 0u);
            if (!openSendSockets(&self)) {
                OVXNetio_logSystemFailure(method, "open send sockets: ", errno);
                return false;
            }
            self.base.getMessageSizeMaxTo = messageSizeMaxTo;
            self.base.sendToEach = sendToEach;
            return true;
        });
}
