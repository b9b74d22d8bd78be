/*
 * Supplies the default property records of the UDP and shared-memory transports and builds their
 * plug-ins from such records. The create function checks a record, copies it into a BuiltinPlugin
 * and fills the function pointers of its public part; callers then work through those pointers,
 * and the functions get back to the whole object with BuiltinPlugin::of. One interface filter,
 * accepts, serves both the list of receive addresses and the reports of interface changes. A
 * listener is replaced only after the old subscription ended, and deletion unsubscribes before it
 * lets go of the monitor.
 */
#include "core/netio/TransportPlugin.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/PortReservation.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Process.h"

// Fields not set here stay zero or null from the initialisation with {}. The WAN and UDPv6
// defaults start from this record, so a change here reaches them too unless they override the
// field.
KLUV_Transport_UDPProperty KLUV_Transport_UDPv4Property_getDefault() {
    KLUV_Transport_UDPProperty p{};
    p.parent.classid = 1;
    p.parent.address_bit_count = 32;
    p.parent.gather_send_buffer_count_max = 16;
    p.parent.message_size_max = 65507;
    // Negative means no limit: BuiltinPlugin::addresses applies the limit only from 0 up.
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
    return p;
}

KLUV_Transport_UDPProperty KLUV_Transport_UDPv4WanProperty_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = 0x01000001;
    p.parent.address_bit_count = 128;
    p.parent.message_size_max = 1400;
    // Without multicast, create leaves OVX_NETIO_TRANSPORT_MULTICAST out of the plug-in's flags.
    p.multicast_enabled = 0;
    return p;
}

KLUV_Transport_UDPProperty KLUV_Transport_UDPv6Property_getDefault() {
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.parent.classid = 2;
    p.parent.address_bit_count = 128;
    p.parent.message_size_max = 65487;
    return p;
}

// The network address is left all zero, which makes create put the host id in its place.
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

namespace {

// These values equal the kOVXNetioBuiltin bits of TransportAlias.h and have to stay so, as a kind
// is named by its mask bit. The intra bit, 0x04, has no constant here and create refuses it.
constexpr DDS_UnsignedLong kUdpv4 = 0x01;
constexpr DDS_UnsignedLong kShmem = 0x02;
constexpr DDS_UnsignedLong kUdpv6 = 0x08;
constexpr DDS_UnsignedLong kUdpv4Wan = 0x10;

using Address = DDS_Octet[KLUV_TRANSPORT_ADDRESS_LENGTH];

// Whether an interface list names entry, either by interface name or by address text. The whole
// text must be equal, case included; null items are skipped and an empty list matches nothing.
bool inList(char *const *list, DDS_Long length, const OVXNetioHostInterface &entry) {
    char text[64];
    if (!KLUV_Transport_Address_to_string(entry.address, text, sizeof(text))) {
        // Keeps the comparisons below from reading an unset buffer when the address could not be
        // written as text.
        text[0] = '\0';
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (list[i] != nullptr && (std::strcmp(list[i], entry.name) == 0 || std::strcmp(list[i], text) == 0)) {
            return true;
        }
    }
    return false;
}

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
    // Set both for a monitor that create was given and retained and for one that registerListener
    // made; either way deletePlugin has one OVXNetioInterfaceMonitor_delete to call.
    bool ownMonitor;
    // The listener; written only while the plug-in is not subscribed, so
    // the monitor's callback reads it without a lock.
    OVXNetioTransportListener listener{};
    // Held by registerListener and deletePlugin around changes of the subscription; onChange does
    // not take it.
    std::mutex subscriptionMutex;
    bool subscribed = false;

    static BuiltinPlugin *of(OVXNetioTransportPlugin *p) { return reinterpret_cast<BuiltinPlugin *>(p); }

    // Whether the transport receives on this interface entry.
    bool accepts(const OVXNetioHostInterface &entry) const {
        const bool v6 = kind == kUdpv6;
        // Both UDPv4 kinds take IPv4 entries. With unicast off no entry passes, so the transport
        // lists no receive address.
        if (entry.family != (v6 ? OVX_NETIO_FAMILY_IPV6 : OVX_NETIO_FAMILY_IPV4) || udp.unicast_enabled == 0) {
            return false;
        }
        // The first two settings count when they are not zero, the loopback one only when it is 1:
        // the default of -1 keeps loopback interfaces.
        if ((udp.ignore_nonup_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_UP) == 0) ||
            (udp.ignore_nonrunning_interfaces != 0 && (entry.flags & OVX_NETIO_INTERFACE_RUNNING) == 0) ||
            (udp.ignore_loopback_interface == 1 && (entry.flags & OVX_NETIO_INTERFACE_LOOPBACK) != 0)) {
            return false;
        }
        // Link-local IPv6 addresses need a scope that a locator cannot carry.
        if (v6 && entry.address[0] == 0xfe && (entry.address[1] & 0xc0) == 0x80) {
            // The mask keeps the top two bits of the second byte, so fe80 to febf are refused,
            // while fec0 passes this test (0xc0 & 0xc0 is 0xc0, not 0x80).
            return false;
        }
        const KLUV_Transport_ParentProperty &p = udp.parent;
        if (p.allow_interfaces_list_length > 0 && !inList(p.allow_interfaces_list, p.allow_interfaces_list_length, entry)) {
            return false;
        }
        // An empty allow list admits every interface, and the deny list has the last word: an
        // interface on both lists is refused.
        return !inList(p.deny_interfaces_list, p.deny_interfaces_list_length, entry);
    }

    // Writes at most max addresses to out but sets *count to the number found, which may be
    // larger, so a caller can tell that its array was too short. False only when the host's
    // interfaces cannot be read.
    bool addresses(Address *out, DDS_Long max, DDS_Long *count) const {
        if (kind == kShmem) {
            if (max > 0) {
                std::memcpy(out[0], shmemAddress, sizeof(Address));
            }
            *count = 1;
            return true;
        }
        std::vector<OVXNetioHostInterface> host(32);
        std::size_t n = 0;
        // Asks again until the interfaces fit, since their number may change between two calls.
        // With 40 interfaces the first round finds n at 40 against room for 32, grows the vector
        // to 40 and repeats.
        while (true) {
            if (!OVXNetioHost_getInterfaces(host.data(), host.size(), &n)) {
                return false;
            }
            if (n <= host.size()) {
                break;
            }
            host.resize(n);
        }
        DDS_Long found = 0;
        const DDS_Long limit = udp.parent.max_interface_count;
        for (std::size_t i = 0; i < n; ++i) {
            // The limit counts distinct addresses, not interfaces, because found moves on only
            // after the duplicate test below. A limit of 0 leaves the list empty.
            if (!accepts(host[i]) || (limit >= 0 && found >= limit)) {
                continue;
            }
            bool duplicate = false;
            // Only addresses already stored in out can be compared. When the array is too short,
            // equal addresses past its end are each counted, so the count may then exceed what a
            // large enough array gives.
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

    // The monitor's callback; param is the plug-in given when subscribing. The parameter kind is
    // the kind of change and hides the member of that name, so the transport's kind has to be read
    // as self->kind.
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

    // Must be called with subscriptionMutex held, and does nothing when not subscribed. The
    // callback and the plug-in pointer must be the pair that registerListener subscribed with.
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
    // Only UDPv6 is left here, as create admits no kind besides these four.
    default:
        return "udpv6";
    }
}

bool getReceiveAddresses(OVXNetioTransportPlugin *self, Address *addresses, DDS_Long max, DDS_Long *count,
                         REDAWorker *) {
    // A null array is accepted with a max of 0, which asks for the count alone.
    if (self == nullptr || count == nullptr || (addresses == nullptr && max > 0)) {
        return false;
    }
    // Listing the addresses allocates a vector, which may throw, hence the guarded call with false
    // as its fallback result.
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_getReceiveAddresses", false,
                                [&] { return BuiltinPlugin::of(self)->addresses(addresses, max, count); });
}

bool reserveReceivePort(OVXNetioTransportPlugin *self, void **resource, const void *owner, const Address address,
                        DDS_UnsignedLong port, REDAWorker *) {
    if (self == nullptr || resource == nullptr) {
        return false;
    }
    const DDS_UnsignedLong kind = BuiltinPlugin::of(self)->kind;
    // UDPv4 and UDPv4 WAN reserve in the same domain, so the two compete for the same port
    // numbers.
    const OVXNetioPortDomain domain = kind == kShmem   ? OVX_NETIO_PORT_DOMAIN_SHMEM
                                      : kind == kUdpv6 ? OVX_NETIO_PORT_DOMAIN_UDPV6
                                                       : OVX_NETIO_PORT_DOMAIN_UDPV4;
    // Only a multicast address on a UDP kind makes the reservation shared; a null address counts
    // as unicast.
    const bool shared = kind != kShmem && address != nullptr && KLUV_Transport_Address_is_multicast(address);
    // On failure *resource is set too, to null.
    OVXNetioPortReservation *r = OVXNetioPortReservation_acquire(domain, port, shared, owner);
    *resource = r;
    return r != nullptr;
}

void releaseReceivePort(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    OVXNetioPortReservation_release(static_cast<OVXNetioPortReservation *>(resource));
}

// Replaces the listener; a null one just removes the old. The old subscription has to end before
// the listener is written, because onChange reads it without the lock.
bool registerListener(OVXNetioTransportPlugin *plugin, const OVXNetioTransportListener *listener, REDAWorker *) {
    if (plugin == nullptr) {
        return false;
    }
    BuiltinPlugin *self = BuiltinPlugin::of(plugin);
    std::lock_guard<std::mutex> lock(self->subscriptionMutex);
    self->unsubscribe();
    self->listener = listener != nullptr ? *listener : OVXNetioTransportListener{};
    // Without a callback, with tracking off or on shared memory there is nothing to subscribe to,
    // which still counts as success.
    if (listener == nullptr || listener->onInterfaceChanged == nullptr || !self->tracking ||
        self->kind == kShmem) {
        return true;
    }
    // A monitor is made only when create was given none and a listener first needs one. It then
    // stays for later listeners until the plug-in is deleted.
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
        // The inner scope lets go of the mutex before delete self destroys it.
        std::lock_guard<std::mutex> lock(self->subscriptionMutex);
        self->unsubscribe();
    }
    // Comes after unsubscribing, which still uses the monitor.
    if (self->ownMonitor) {
        OVXNetioInterfaceMonitor_delete(self->monitor);
    }
    delete self;
}

OVXNetioTransportPlugin *create(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                const KLUV_Transport_ShmemProperty *shmem, OVXNetioInterfaceMonitor *monitor,
                                const char *method) {
    // Only the record that belongs to kind must be there; the other may be null. The kind is
    // compared as a whole value, not as a mask, so 0x03 (UDPv4 and shared memory together) is
    // refused.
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
        // This copies the record but not the arrays behind it: accepts later reads the allow and
        // deny lists through the copied pointers, so the caller must keep them for as long as the
        // plug-in lives.
        self->udp = kind == kShmem ? KLUV_Transport_UDPv4Property_getDefault() : *udp;
        // The record's lists and strings stay with the caller's record.
        self->udp.public_address = nullptr;
        self->udp.comm_ports = nullptr;
        self->udp.comm_ports_length = 0;
        // The kind is tested first because udp may be null for shared memory.
        self->tracking = kind != kShmem && udp->disable_interface_tracking == 0;
        std::memset(self->shmemAddress, 0, sizeof(Address));
        if (kind == kShmem) {
            std::memcpy(self->shmemAddress, shmem->network_address, sizeof(Address));
            // A network address with any byte set is kept as the caller gave it.
            bool zero = true;
            for (DDS_Octet b : shmem->network_address) {
                zero = zero && b == 0;
            }
            if (zero) {
                // The host's own address on shared memory: its host id.
                const std::uint32_t host = OVXOsapiHost_getId();
                // The host id goes into the last four bytes, highest byte first: 0x0A0B0C0D gives
                // 0A, 0B, 0C, 0D, whatever the byte order of the machine.
                self->shmemAddress[12] = static_cast<DDS_Octet>(host >> 24);
                self->shmemAddress[13] = static_cast<DDS_Octet>(host >> 16);
                self->shmemAddress[14] = static_cast<DDS_Octet>(host >> 8);
                self->shmemAddress[15] = static_cast<DDS_Octet>(host);
            }
        }
        // The prefix is copied, so the caller's string is not needed later. A prefix "abc" gives
        // the thread name "abcif", none gives "rTrif"; it is used only if registerListener makes a
        // monitor.
        self->threadName = parent.thread_name_prefix != nullptr ? parent.thread_name_prefix : "rTr";
        self->threadName += "if";
        self->monitor = monitor;
        self->ownMonitor = monitor != nullptr;
        // The plug-in holds its own reference to a monitor that it was given, and deletePlugin
        // gives it back.
        OVXNetioInterfaceMonitor_retain(monitor);
        OVXNetioTransportPlugin &base = self->base;
        // The class id comes from the record, whereas className goes by kind, so a record with
        // another classid changes the one and not the other.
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
        // The caller owns the result and ends it with OVXNetioTransportPlugin_delete.
        return &self->base;
    });
}

}  // namespace

// The last two arguments are ignored. No monitor is passed, so the plug-in makes its own once a
// listener needs it; a null property is logged and gives null.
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

// The one way in that takes a monitor, so that several plug-ins can share it.
OVXNetioTransportPlugin *OVXNetioBuiltinTransport_new(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                                      const KLUV_Transport_ShmemProperty *shmem,
                                                      OVXNetioInterfaceMonitor *monitor) {
    return create(kind, udp, shmem, monitor, "OVXNetioBuiltinTransport_new");
}

// Goes through the record's own pointer, so it also serves plug-ins that were not built here. A
// record without deletePlugin is left as it is.
void OVXNetioTransportPlugin_delete(OVXNetioTransportPlugin *plugin, REDAWorker *worker) {
    if (plugin != nullptr && plugin->deletePlugin != nullptr) {
        plugin->deletePlugin(plugin, worker);
    }
}
