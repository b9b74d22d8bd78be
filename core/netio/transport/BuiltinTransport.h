// What the builtin transports share, private to netio.
//
// Every builtin plug-in is a OVXNetioBuiltinPlugin: the C record first (so a pointer
// to the record is a pointer to the whole), then the bookkeeping every kind
// has: its receive resources, the interface-change listener, the counters.
// What differs between kinds is reached through the kind's table, and each
// kind derives its own record from OVXNetioBuiltinPlugin for the data only it holds
// (the UDP kinds in UdpSocket.h, shared memory in ShmemTransport.cpp).
#pragma once

#include <sys/uio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/netio/Failure.h"
#include "core/netio/Interfaces.h"
#include "core/netio/Locator.h"
#include "core/netio/PortReservation.h"
#include "core/netio/TransportPlugin.h"
#include "core/osapi/Boundary.h"

using OVXNetioAddress = DDS_Octet[KLUV_TRANSPORT_ADDRESS_LENGTH];
using OVXNetioAddressBytes = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

// Largest number of pieces one send gathers.
constexpr DDS_Long OVX_NETIO_GATHER_MAX = 64;

struct OVXNetioBuiltinPlugin;

// One receive port of one owner, shared by every reservation of that owner
// on that port. The configurator holds it as an opaque pointer, so it is an
// ordinary C++ object; each kind derives what it receives from.
struct OVXNetioReceiveResource {
    DDS_UnsignedLong port = 0;
    bool shared = false;  // a multicast port, which unicast reservations cannot take
    int count = 0;
    OVXNetioPortReservation *reservation = nullptr;

    OVXNetioReceiveResource() = default;
    OVXNetioReceiveResource(const OVXNetioReceiveResource &) = delete;
    OVXNetioReceiveResource &operator=(const OVXNetioReceiveResource &) = delete;
    // The kind's part closes first: a socket belongs to the reservation.
    virtual ~OVXNetioReceiveResource() { OVXNetioPortReservation_release(reservation); }

    // Readies the resource once the port is reserved; false when it cannot
    // receive.
    virtual bool open(OVXNetioBuiltinPlugin &plugin) = 0;
    // Joins a multicast group on the resource; false when no join succeeded.
    virtual bool join(OVXNetioBuiltinPlugin &plugin, const DDS_Octet *group) = 0;
    // The plug-in's receive: an OVX_NETIO_RECEIVE_ outcome. source, when
    // given, is zeroed and carries the class id already.
    virtual DDS_Long receive(OVXNetioBuiltinPlugin &plugin, DDS_Octet *buffer, DDS_Long size, DDS_Long *length,
                             OVXNetioLocator *source) = 0;
    virtual void unblock() = 0;
    // Receiving in place, for the kinds that set the plug-in's slots for it.
    virtual DDS_Long receiveInPlace(OVXNetioBuiltinPlugin &, const DDS_Octet **, DDS_Long *, OVXNetioLocator *) {
        return OVX_NETIO_RECEIVE_FAILED;
    }
    virtual void releaseReceived() {}
};

// What makes one builtin kind what it is.
struct OVXNetioBuiltinKind {
    DDS_UnsignedLong kind;  // the builtin mask bit (kOVXNetioBuiltin...)
    const char *className;  // "udpv4", "shmem", "udpv6", "udpv4_wan"
    OVXNetioPortDomain portDomain;
    int family;               // AF_INET or AF_INET6 for the UDP kinds; 0 without interfaces
    bool multicastPorts;      // a multicast address reserves a group port
    bool fakeAddressAllowed;  // receive addresses may be replaced (tests)
    // Whether the transport receives on this interface entry; NULL for a
    // transport that uses no interfaces (and so tracks no changes).
    bool (*accepts)(const OVXNetioBuiltinPlugin &self, const OVXNetioHostInterface &entry);
    // The receive addresses: up to max into out, how many exist into *count.
    bool (*addresses)(const OVXNetioBuiltinPlugin &self, OVXNetioAddress *out, DDS_Long max, DDS_Long *count);
    // The port bound for an RTPS port; 0 when out of range.
    DDS_UnsignedLong (*portOf)(const OVXNetioBuiltinPlugin &self, DDS_UnsignedLong rtpsPort);
    OVXNetioReceiveResource *(*newResource)();
    // Sends one datagram already checked against the record (class id,
    // piece count, messageSizeMax unless the plug-in answers
    // getMessageSizeMaxTo): pieces are buffers as an iovec.
    bool (*send)(OVXNetioBuiltinPlugin &self, const OVXNetioLocator &destination, const OVXNetioBuffer *buffers,
                 iovec *pieces, DDS_Long count, std::uint64_t total);
    // Deletes the kind's record (its own resources close with it).
    void (*destroy)(OVXNetioBuiltinPlugin *self);
    // Creates the plug-in from the property records (only the kind's own is
    // read; NULL for it is refused and logged).
    OVXNetioTransportPlugin *(*create)(const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *shmem,
                                       OVXNetioInterfaceMonitor *monitor, const char *method);
};

struct OVXNetioBuiltinPlugin {
    OVXNetioTransportPlugin base{};
    const OVXNetioBuiltinKind *kind = nullptr;
    std::string threadName;
    bool tracking = false;  // interface changes are reported
    DDS_Long interfacePollPeriod = 0;
    OVXNetioInterfaceMonitor *monitor = nullptr;
    bool ownMonitor = false;
    // The listener; written only while the plug-in is not subscribed, so
    // the monitor's callback reads it without a lock.
    OVXNetioTransportListener listener{};
    std::mutex subscriptionMutex;
    bool subscribed = false;
    // What moved, for the statistics: [unicast, multicast][sent datagrams,
    // sent bytes, received datagrams, received bytes].
    std::atomic<std::uint64_t> counters[2][4]{};
    // A fake receive address in place of the interfaces' (tests).
    mutable std::mutex fakeMutex;
    bool fake = false;
    OVXNetioAddressBytes fakeAddress{};
    std::mutex resourceMutex;
    std::map<std::pair<const void *, DDS_UnsignedLong>, OVXNetioReceiveResource *>
        resources;  // guarded by resourceMutex

    static OVXNetioBuiltinPlugin *of(OVXNetioTransportPlugin *p) {
        return reinterpret_cast<OVXNetioBuiltinPlugin *>(p);
    }

    // Counts one datagram of bytes: sent (first 0) or received (2).
    void count(bool multicast, int first, std::uint64_t bytes) {
        counters[multicast ? 1 : 0][first].fetch_add(1, std::memory_order_relaxed);
        counters[multicast ? 1 : 0][first + 1].fetch_add(bytes, std::memory_order_relaxed);
    }
};

// The kinds, each defined in its transport's file.
extern const OVXNetioBuiltinKind OVXNetioBuiltin_udpv4Kind;
extern const OVXNetioBuiltinKind OVXNetioBuiltin_udpv4WanKind;
extern const OVXNetioBuiltinKind OVXNetioBuiltin_udpv6Kind;
extern const OVXNetioBuiltinKind OVXNetioBuiltin_shmemKind;

// False (logged) when the kind's property is missing or its parent part is
// out of range.
bool OVXNetioBuiltin_checkParent(const KLUV_Transport_ParentProperty *parent, const char *method);

// Fills the record's slots and what every kind reads of the parent property.
void OVXNetioBuiltin_initPlugin(OVXNetioBuiltinPlugin &self, const OVXNetioBuiltinKind &kind,
                                const KLUV_Transport_ParentProperty &parent);

// Checks a datagram of count buffers against the record (piece count,
// messageSizeMax but for shared memory, which bounds each destination
// itself) and lays it out as pieces (OVX_NETIO_GATHER_MAX of them); its
// length goes to *total. False when it cannot go.
bool OVXNetioBuiltin_gather(const OVXNetioBuiltinPlugin &self, const OVXNetioBuffer *buffers, DDS_Long count,
                            iovec *pieces, std::uint64_t *total);

// The plug-in slots of receiving in place, for a kind whose resources do.
DDS_Long OVXNetioBuiltin_receiveInPlace(OVXNetioTransportPlugin *plugin, void *resource, const DDS_Octet **message,
                                        DDS_Long *length, OVXNetioLocator *source, REDAWorker *worker);
void OVXNetioBuiltin_releaseReceived(OVXNetioTransportPlugin *plugin, void *resource, REDAWorker *worker);

// Creates a Plugin of kind: setup fills what only the kind has and opens
// what it sends with; when it answers false (after logging why) the record
// is deleted with whatever setup opened. The monitor is taken only once the
// plug-in exists.
template <typename Plugin, typename Setup>
OVXNetioTransportPlugin *OVXNetioBuiltin_create(const OVXNetioBuiltinKind &kind,
                                                const KLUV_Transport_ParentProperty *parent,
                                                OVXNetioInterfaceMonitor *monitor, const char *method, Setup &&setup) {
    if (!OVXNetioBuiltin_checkParent(parent, method)) {
        return nullptr;
    }
    return OVXOsapi_guardedCall(method, static_cast<OVXNetioTransportPlugin *>(nullptr),
                                [&]() -> OVXNetioTransportPlugin * {
                                    auto self = std::make_unique<Plugin>();
                                    OVXNetioBuiltin_initPlugin(*self, kind, *parent);
                                    if (!setup(*self)) {
                                        return nullptr;
                                    }
                                    self->monitor = monitor;
                                    self->ownMonitor = monitor != nullptr;
                                    OVXNetioInterfaceMonitor_retain(monitor);
                                    return &self.release()->base;
                                });
}

// Deletes a kind's record through its most derived type.
template <typename Plugin>
void OVXNetioBuiltin_destroy(OVXNetioBuiltinPlugin *self) {
    delete static_cast<Plugin *>(self);
}

template <typename Resource>
OVXNetioReceiveResource *OVXNetioBuiltin_newResource() {
    return new Resource();
}
