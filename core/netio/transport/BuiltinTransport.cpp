// The slots every builtin plug-in answers with: reservation of receive
// ports, interface-change reporting, the statistics and the fake address.
// What a kind does differently comes from its table.
#include "core/netio/transport/BuiltinTransport.h"

#include <cstring>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Address.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Boundary.h"

// Backs the plug-in operations with code shared by several transport kinds. A create call picks a
// kind table, and OVXNetioBuiltin_initPlugin fills the operation slots of the record; each slot
// then recovers the OVXNetioBuiltinPlugin behind the record and hands the part that differs to its
// kind table or to the receive resource. Receive resources are shared through a counted map under
// resourceMutex, while the listener and its subscription change under subscriptionMutex. A port
// has to be reserved before it can be received on, and the resource must not be used after its
// last release.
KLUV_Transport_IntraProperty KLUV_Transport_IntraProperty_getDefault() {
    KLUV_Transport_IntraProperty p{};
    p.parent.classid = KLUV_TRANSPORT_CLASSID_INTRA;
    p.parent.max_interface_count = -1;
    return p;
}

namespace {

// One function for every kind, so a record carrying it is known as one of
// this library's builtin plug-ins.
const char *className(OVXNetioTransportPlugin *self) { return OVXNetioBuiltinPlugin::of(self)->kind->className; }

// A null addresses array is accepted when max is 0, so a caller can ask for the count alone.
bool getReceiveAddresses(OVXNetioTransportPlugin *self, OVXNetioAddress *addresses, DDS_Long max, DDS_Long *count,
                         REDAWorker *) {
    if (self == nullptr || count == nullptr || (addresses == nullptr && max > 0)) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_getReceiveAddresses", false, [&] {
        const OVXNetioBuiltinPlugin *plugin = OVXNetioBuiltinPlugin::of(self);
        return plugin->kind->addresses(*plugin, addresses, max, count);
    });
}

// Resources are keyed by owner and port, not by address: a repeated reservation by the same owner
// gets the same resource back with a higher count. The mutex is held from lookup to count, so two
// callers cannot both open a resource for one key.
bool reserveReceivePort(OVXNetioTransportPlugin *plugin, void **resource, const void *owner,
                        const OVXNetioAddress address, DDS_UnsignedLong port, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr) {
        return false;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    const OVXNetioBuiltinKind &kind = *self->kind;
    const bool multicast = kind.multicastPorts && address != nullptr && KLUV_Transport_Address_is_multicast(address);
    return OVXOsapi_guardedCall("OVXNetioTransportPlugin_reserveReceivePort", false, [&] {
        std::lock_guard<std::mutex> lock(self->resourceMutex);
        OVXNetioReceiveResource *&r = self->resources[{owner, port}];
        // One resource is either unicast or multicast for its whole life. If an owner holds port
        // 7400 for unicast, its request for a multicast address on 7400 is refused, and the
        // existing resource and its count stay as they were.
        if (r != nullptr && r->shared != multicast) {
            return false;
        }
        if (r == nullptr) {
            std::unique_ptr<OVXNetioReceiveResource> made(kind.newResource());
            made->port = port;
            made->shared = multicast;
            // The number reserved can differ from the port asked for, since the kind maps it; 0
            // means there is nothing to bind, and the reservation then fails like a taken port.
            const DDS_UnsignedLong bound = kind.portOf(*self, port);
            made->reservation =
                bound != 0 ? OVXNetioPortReservation_acquire(kind.portDomain, bound, multicast, owner) : nullptr;
            if (made->reservation == nullptr || !made->open(*self)) {
                made.reset();
                // The lookup with [] has already put an empty entry in the map. It is erased so
                // that a failed attempt leaves no key without a resource; r refers into that entry
                // and must not be touched afterwards.
                self->resources.erase({owner, port});
                return false;
            }
            r = made.release();
        }
        // Runs for a reused resource too, so one port can gather several groups. A failed join is
        // only logged: the port stays reserved, the count still rises and the caller gets true.
        if (multicast && !r->join(*self, address)) {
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

// Undoes one reservation. After two reservations of one key the count is 2; the first release
// brings it to 1 and leaves the resource open, along with any group joined through it, and the
// second destroys it. No receive may still be running on it by then.
void releaseReceivePort(OVXNetioTransportPlugin *plugin, void *resource, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr) {
        return;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    auto *r = static_cast<OVXNetioReceiveResource *>(resource);
    std::lock_guard<std::mutex> lock(self->resourceMutex);
    OVX_ASSERT(r->count > 0);
    if (--r->count > 0) {
        return;
    }
    // The caller passes only the resource, not the owner that is half of its key, so the entry is
    // found by pointer. It leaves the map before the delete, so no later reservation can pick up a
    // freed resource.
    for (auto it = self->resources.begin(); it != self->resources.end(); ++it) {
        if (it->second == r) {
            self->resources.erase(it);
            break;
        }
    }
    delete r;
}

// Refuses a locator of another class before the kind sees it. The pieces array lives on the stack
// and no lock is taken here, so concurrent sends share nothing at this level. Gathering has to
// succeed first, because it fills pieces and total for the kind's send.
bool send(OVXNetioTransportPlugin *plugin, const OVXNetioLocator *destination, const OVXNetioBuffer *buffers,
          DDS_Long count, REDAWorker *) {
    if (destination == nullptr || plugin == nullptr || destination->kind != plugin->property.classId) {
        return false;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    iovec pieces[OVX_NETIO_GATHER_MAX];
    std::uint64_t total = 0;
    return OVXNetioBuiltin_gather(*self, buffers, count, pieces, &total) &&
           self->kind->send(*self, *destination, buffers, pieces, count, total);
}

// Zeroes the whole locator so no bytes of an earlier datagram's source remain, and sets the class
// id, which send compares when the locator is used as a destination for a reply.
void clearSource(const OVXNetioTransportPlugin *plugin, OVXNetioLocator *source) {
    if (source != nullptr) {
        std::memset(source, 0, sizeof(*source));
        source->kind = plugin->property.classId;
    }
}

// Takes no lock, so a receive that waits does not hold up reservations or releases of other ports.
DDS_Long receive(OVXNetioTransportPlugin *plugin, void *resource, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                 OVXNetioLocator *source, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr || buffer == nullptr || length == nullptr || size < 0) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    clearSource(plugin, source);
    return static_cast<OVXNetioReceiveResource *>(resource)->receive(*OVXNetioBuiltinPlugin::of(plugin), buffer, size,
                                                                     length, source);
}

void unblockReceive(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    if (resource != nullptr) {
        static_cast<OVXNetioReceiveResource *>(resource)->unblock();
    }
}

}  // namespace

DDS_Long OVXNetioBuiltin_receiveInPlace(OVXNetioTransportPlugin *plugin, void *resource, const DDS_Octet **message,
                                        DDS_Long *length, OVXNetioLocator *source, REDAWorker *) {
    if (plugin == nullptr || resource == nullptr || message == nullptr || length == nullptr) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    clearSource(plugin, source);
    return static_cast<OVXNetioReceiveResource *>(resource)->receiveInPlace(*OVXNetioBuiltinPlugin::of(plugin), message,
                                                                            length, source);
}

void OVXNetioBuiltin_releaseReceived(OVXNetioTransportPlugin *, void *resource, REDAWorker *) {
    if (resource != nullptr) {
        static_cast<OVXNetioReceiveResource *>(resource)->releaseReceived();
    }
}

namespace {

// ---- Interface changes ----

void onChange(void *param, const OVXNetioHostInterface *entry, DDS_Long kind) {
    // Runs as the monitor's callback and reads listener without subscriptionMutex. That works
    // because registerListener replaces the listener only after unsubscribing. A kind without an
    // accepts function reports no changes at all.
    auto *self = static_cast<OVXNetioBuiltinPlugin *>(param);
    if (self->kind->accepts == nullptr || !self->kind->accepts(*self, *entry) ||
        self->listener.onInterfaceChanged == nullptr) {
        return;
    }
    // The event is a local, so the listener must copy what it wants to keep beyond the callback.
    OVXNetioInterfaceEvent event{};
    std::memcpy(event.address, entry->address, sizeof(event.address));
    event.kind = kind;
    self->listener.onInterfaceChanged(self->listener.listenerData, &self->base, &event);
}

void unsubscribe(OVXNetioBuiltinPlugin *self) {
    if (self->subscribed) {
        OVXNetioInterfaceMonitor_unsubscribe(self->monitor, onChange, self);
        self->subscribed = false;
    }
}

bool registerListener(OVXNetioTransportPlugin *plugin, const OVXNetioTransportListener *listener, REDAWorker *) {
    if (plugin == nullptr) {
        return false;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    std::lock_guard<std::mutex> lock(self->subscriptionMutex);
    // Has to come before the assignment below: onChange reads the listener unlocked and could
    // otherwise see it half replaced.
    unsubscribe(self);
    self->listener = listener != nullptr ? *listener : OVXNetioTransportListener{};
    // With tracking off the listener is stored and the call succeeds, but no monitor is started
    // and no change will be reported.
    if (listener == nullptr || listener->onInterfaceChanged == nullptr || !self->tracking) {
        return true;
    }
    // Created on first need and kept when the listener is later replaced or removed. ownMonitor
    // records that deletePlugin must delete it; a monitor passed in from outside is never deleted
    // here.
    if (self->monitor == nullptr) {
        self->monitor = OVXNetioInterfaceMonitor_new(nullptr, self->threadName.c_str(), self->interfacePollPeriod);
        self->ownMonitor = self->monitor != nullptr;
    }
    self->subscribed = OVXNetioInterfaceMonitor_subscribe(self->monitor, onChange, self);
    if (!self->subscribed) {
        self->listener = {};
    }
    return self->subscribed;
}

void deletePlugin(OVXNetioTransportPlugin *plugin, REDAWorker *) {
    if (plugin == nullptr) {
        return;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    {
        // The inner block ends the lock before destroy runs, since the mutex is part of the object
        // being destroyed. Unsubscribing comes first because the monitor holds self as its
        // callback argument.
        std::lock_guard<std::mutex> lock(self->subscriptionMutex);
        unsubscribe(self);
    }
    if (self->ownMonitor) {
        OVXNetioInterfaceMonitor_delete(self->monitor);
    }
    // Whatever the configurator did not release goes with the plug-in.
    for (auto &r : self->resources) {
        // resourceMutex is not taken, so no other call on this plug-in may be running. The map
        // keeps the stale pointers until destroy.
        delete r.second;
    }
    self->kind->destroy(self);
}

const OVXNetioBuiltinKind *const kKinds[] = {&OVXNetioBuiltin_udpv4Kind, &OVXNetioBuiltin_shmemKind,
                                             &OVXNetioBuiltin_udpv6Kind, &OVXNetioBuiltin_udpv4WanKind};

}  // namespace

bool OVXNetioBuiltin_checkParent(const KLUV_Transport_ParentProperty *parent, const char *method) {
    if (parent == nullptr) {
        OVXNetio_logFailure(method, "create transport plug-in: ", "no property of that kind");
        return false;
    }
    // Both ends of the bit count range, -128 and 128, are allowed. The size must be positive
    // because OVXNetioBuiltin_gather casts it to unsigned: -1 would become the largest 64-bit
    // value and let every datagram through.
    if (parent->message_size_max <= 0 || parent->address_bit_count < -128 || parent->address_bit_count > 128) {
        OVXNetio_logFailure(method, "create transport plug-in: ", "message_size_max or address_bit_count out of range");
        return false;
    }
    return true;
}

void OVXNetioBuiltin_initPlugin(OVXNetioBuiltinPlugin &self, const OVXNetioBuiltinKind &kind,
                                const KLUV_Transport_ParentProperty &parent) {
    self.kind = &kind;
    // Names the thread of a monitor that registerListener creates: without a prefix it is "rTrif",
    // with the prefix "app" it is "appif".
    self.threadName = parent.thread_name_prefix != nullptr ? parent.thread_name_prefix : "rTr";
    self.threadName += "if";
    OVXNetioTransportPlugin &base = self.base;
    base.property.classId = parent.classid;
    base.property.addressBitCount = parent.address_bit_count;
    base.messageSizeMax = parent.message_size_max;
    // This address is also the mark by which the statistics and fake address functions recognise a
    // builtin plug-in, so replacing the slot makes them answer false.
    base.getClassName = className;
    base.getReceiveAddresses = getReceiveAddresses;
    base.reserveReceivePort = reserveReceivePort;
    base.releaseReceivePort = releaseReceivePort;
    base.registerListener = registerListener;
    base.deletePlugin = deletePlugin;
    base.send = send;
    base.receive = receive;
    base.unblockReceive = unblockReceive;
}

// The kind is compared for equality, not tested as a mask. A combined value such as 0x3 matches no
// table and yields NULL, so call this once per transport bit.
OVXNetioTransportPlugin *OVXNetioBuiltinTransport_new(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                                      const KLUV_Transport_ShmemProperty *shmem,
                                                      OVXNetioInterfaceMonitor *monitor) {
    for (const OVXNetioBuiltinKind *known : kKinds) {
        if (known->kind == kind) {
            return known->create(udp, shmem, monitor, "OVXNetioBuiltinTransport_new");
        }
    }
    OVXNetio_logFailure("OVXNetioBuiltinTransport_new", "create transport plug-in: ", "no property of that kind");
    return nullptr;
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
    // The slot is compared before OVXNetioBuiltinPlugin::of is used, because that conversion is
    // only valid for a record embedded in a builtin plug-in.
    if (plugin == nullptr || statistics == nullptr || plugin->getClassName != className) {
        return false;
    }
    const OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    KLUV_Transport_UDP_CounterGroup *groups[2] = {&statistics->unicast, &statistics->multicast};
    for (int g = 0; g < 2; ++g) {
        // Each counter is loaded on its own, so under traffic the figures need not match one
        // another: a datagram may already be counted while its bytes are not.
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
        !OVXNetioBuiltinPlugin::of(plugin)->kind->fakeAddressAllowed) {
        return false;
    }
    OVXNetioBuiltinPlugin *self = OVXNetioBuiltinPlugin::of(plugin);
    // Address and flag change under one lock, so a reader holding fakeMutex never finds the flag
    // set with a half-copied address. A second call replaces the address.
    std::lock_guard<std::mutex> lock(self->fakeMutex);
    std::memcpy(self->fakeAddress.data(), address, self->fakeAddress.size());
    self->fake = true;
    return true;
}

bool OVXNetioBuiltin_gather(const OVXNetioBuiltinPlugin &self, const OVXNetioBuffer *buffers, DDS_Long count,
                            iovec *pieces, std::uint64_t *total) {
    // The upper bound protects pieces, which send sizes at OVX_NETIO_GATHER_MAX. A count of 0 is
    // valid and gives a total of 0.
    if (count < 0 || count > OVX_NETIO_GATHER_MAX || (buffers == nullptr && count > 0)) {
        return false;
    }
    *total = 0;
    // The sum is 64 bits wide so that 32-bit lengths cannot wrap past the size check: two pieces
    // of 4294967295 bytes give 8589934590, where 32 bits would give 4294967294. Only pointers are
    // stored, so the caller's buffers must stay valid until the send returns.
    for (DDS_Long i = 0; i < count; ++i) {
        *total += buffers[i].length;
        pieces[i].iov_base = const_cast<DDS_Octet *>(buffers[i].pointer);
        pieces[i].iov_len = buffers[i].length;
    }
    // Shared memory, whose destinations take more than messageSizeMax,
    // bounds each send by what its destination takes.
    return *total <= static_cast<std::uint64_t>(self.base.messageSizeMax) || self.kind == &OVXNetioBuiltin_shmemKind;
}
