// Transport plug-ins: the object through which the network configurator
// reaches a transport. A plug-in is a C record (custom transports may be
// written in C and created by a create function of their own library) whose
// first word is its class id, the kind of the locators it serves, followed
// by what the configurator reads of it and its operations.
//
// The builtin transports (shared memory, UDPv4, UDPv4-WAN, UDPv6; one file
// each under core/netio/transport/) are plug-ins of this library: they
// report the host's interfaces as their receive addresses, reserve receive
// ports host-wide (core/netio/PortReservation.h), report interface changes
// to a registered listener, and move datagrams: UDP sockets (the reserved
// socket of a port is the one it receives on; a multicast port joins its
// group on every allowed interface) and, between processes of one host, one
// shared-memory queue per receive port (core/netio/ShmemQueue.h).
#pragma once

#include "core/netio/Address.h"
#include "core/netio/Interfaces.h"
#include "core/netio/TransportProperty.h"
#include "dds_c/dds_c_types.h"

struct REDAWorker;
struct OVXNetioInterfaceMonitor;
struct OVXNetioLocator;

// One piece of a datagram to send; the pieces are sent as one datagram in
// order, without being copied together first.
struct OVXNetioBuffer {
    DDS_UnsignedLong length;
    const DDS_Octet *pointer;
};

// Outcomes of a plug-in's receive.
#define OVX_NETIO_RECEIVE_DATAGRAM 0   // a datagram is in the buffer
#define OVX_NETIO_RECEIVE_UNBLOCKED 1  // unblockReceive was called; nothing read
#define OVX_NETIO_RECEIVE_DROPPED 2    // something arrived that cannot be delivered (too large, malformed)
#define OVX_NETIO_RECEIVE_FAILED (-1)  // the resource cannot receive any more

// What the policies read of a transport plug-in.
struct OVXNetioTransportProperty {
    DDS_Long classId;
    DDS_Long addressBitCount;
};

// Plug-in flags.
// The transport can receive on multicast addresses.
#define OVX_NETIO_TRANSPORT_MULTICAST 0x1
// Locator strings must name an address for this transport (a transport
// without addresses of its own, like shared memory, takes only the empty
// address and answers with its own).
#define OVX_NETIO_TRANSPORT_ADDRESSED 0x2

struct OVXNetioTransportPlugin {
    OVXNetioTransportProperty property;  // first: the class id is the first word
    DDS_Long messageSizeMax;
    DDS_UnsignedLong flags;
    // A short name ("shmem", "udpv4", "udpv4_wan", "udpv6"); may be NULL.
    const char *(*getClassName)(OVXNetioTransportPlugin *self);
    // The addresses the transport receives on: up to max into addresses,
    // the number that exist into *count. False when they cannot be read.
    bool (*getReceiveAddresses)(OVXNetioTransportPlugin *self, DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                DDS_Long max, DDS_Long *count, REDAWorker *worker);
    // Reserves the receive port of a locator (address and port) for owner;
    // the reservation goes to *resource. False when the port is taken. May
    // be NULL: the transport needs no reservation.
    bool (*reserveReceivePort)(OVXNetioTransportPlugin *self, void **resource, const void *owner,
                               const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_UnsignedLong port,
                               REDAWorker *worker);
    void (*releaseReceivePort)(OVXNetioTransportPlugin *self, void *resource, REDAWorker *worker);
    // Installs the listener of interface changes (NULL removes it). Once it
    // returns, the previous listener is not called any more: it waits for a
    // callback that is running. So call it holding no lock that the callback
    // takes (for a participant whose callback enters its entity lock, remove
    // the listener before entering that lock).
    bool (*registerListener)(OVXNetioTransportPlugin *self, const OVXNetioTransportListener *listener,
                             REDAWorker *worker);
    // Frees the plug-in, removing its listener first as registerListener
    // with NULL does (the same rule on locks holds).
    void (*deletePlugin)(OVXNetioTransportPlugin *self, REDAWorker *worker);
    // ---- Moving datagrams. Records written before these slots existed
    // leave them NULL: such a transport only reserves ports.
    // Sends one datagram, gathered from count buffers, to destination (a
    // locator of this transport's class). False when it cannot go (no
    // route, destination gone, queue full, too large); nothing is retried.
    // A destination that cannot be reached leaves errno saying so
    // (ENETUNREACH, EHOSTUNREACH, EACCES, EPERM, ENOENT for a peer that is
    // gone); any other failure leaves errno 0 or another error.
    // Safe to call from several threads at once.
    bool (*send)(OVXNetioTransportPlugin *self, const OVXNetioLocator *destination, const OVXNetioBuffer *buffers,
                 DDS_Long count, REDAWorker *worker);
    // Waits for one datagram on a receive resource (from reserveReceivePort)
    // and copies it into buffer (size bytes); its length and source go to
    // *length and *source. Answers an OVX_NETIO_RECEIVE_ outcome. One thread
    // receives on a resource at a time.
    DDS_Long (*receive)(OVXNetioTransportPlugin *self, void *resource, DDS_Octet *buffer, DDS_Long size,
                        DDS_Long *length, OVXNetioLocator *source, REDAWorker *worker);
    // Makes the receive waiting on resource return OVX_NETIO_RECEIVE_UNBLOCKED
    // at once (or the next one, when none is waiting).
    void (*unblockReceive)(OVXNetioTransportPlugin *self, void *resource, REDAWorker *worker);
    // ---- Receiving without a copy. Both NULL for a transport that cannot
    // lend what it received (and in records written before they existed).
    // Waits for one datagram as receive does, but points *message at it
    // where the transport holds it; it stays there until releaseReceived
    // or the next receive on the resource.
    DDS_Long (*receiveInPlace)(OVXNetioTransportPlugin *self, void *resource, const DDS_Octet **message,
                               DDS_Long *length, OVXNetioLocator *source, REDAWorker *worker);
    // Gives back the datagram receiveInPlace lent; nothing when none is.
    void (*releaseReceived)(OVXNetioTransportPlugin *self, void *resource, REDAWorker *worker);
    // ---- The largest message to one destination. NULL (and in records
    // written before it existed): messageSizeMax to every destination.
    // A transport whose destinations take other sizes answers what
    // destination (a locator of this transport's class) takes in one
    // message: shared memory more than messageSizeMax (the receiver's
    // ring), UDP less where a larger datagram would travel in IP fragments
    // (the route's MTU). messageSizeMax stays what the transport reports.
    DDS_Long (*getMessageSizeMaxTo)(OVXNetioTransportPlugin *self, const OVXNetioLocator *destination,
                                    REDAWorker *worker);
    // ---- One datagram to several destinations. NULL (and in records
    // written before it existed): send is called for each. Sends the
    // datagram gathered from count buffers to each of destinationCount
    // destinations (locators of this transport's class) in as few system
    // calls as the transport can; errors[i] becomes 0 when destinations[i]
    // took it, else the errno its own send would have left (EINVAL when
    // the transport cannot send there at all).
    void (*sendToEach)(OVXNetioTransportPlugin *self, const OVXNetioLocator *destinations, DDS_Long destinationCount,
                       const OVXNetioBuffer *buffers, DDS_Long count, int *errors, REDAWorker *worker);
};

// Create functions of the builtin plug-ins from their property records. The
// two reserved arguments are NULL. NULL when the property is inconsistent
// (logged) or memory runs out. Interface changes are tracked by a thread of
// the plug-in's own, started with the first listener.
OVXNetioTransportPlugin *KLUV_Transport_UDPv4_newI(const KLUV_Transport_UDPProperty *property, void *reserved1,
                                                   void *reserved2);
OVXNetioTransportPlugin *KLUV_Transport_UDPv4_WAN_newI(const KLUV_Transport_UDPProperty *property, void *reserved1,
                                                       void *reserved2);
OVXNetioTransportPlugin *KLUV_Transport_UDPv6_newI(const KLUV_Transport_UDPProperty *property, void *reserved1,
                                                   void *reserved2);
OVXNetioTransportPlugin *KLUV_Transport_Shmem_newI(const KLUV_Transport_ShmemProperty *property);

// The same, tracking interface changes with monitor (which outlives the
// plug-in) instead of a monitor of their own. kind is the builtin mask bit
// of the transport (0x1 UDPv4, 0x2 shared memory, 0x8 UDPv6, 0x10 UDPv4-WAN);
// udp is read for the UDP kinds, shmem for shared memory.
OVXNetioTransportPlugin *OVXNetioBuiltinTransport_new(DDS_UnsignedLong kind, const KLUV_Transport_UDPProperty *udp,
                                                      const KLUV_Transport_ShmemProperty *shmem,
                                                      OVXNetioInterfaceMonitor *monitor);

// Deletes a plug-in through its own delete operation; NULL does nothing.
void OVXNetioTransportPlugin_delete(OVXNetioTransportPlugin *plugin, REDAWorker *worker);

// The counters of a builtin UDP or shared-memory plug-in (zero first). False
// for a plug-in that is not one of this library's.
void KLUV_Transport_UDP_Statistics_initialize(KLUV_Transport_UDP_Statistics *statistics);
bool KLUV_Transport_UDP_get_statistics(OVXNetioTransportPlugin *plugin, KLUV_Transport_UDP_Statistics *statistics);
// Makes a builtin UDP plug-in report address as its only receive address,
// in place of its interfaces' (for tests of what peers are told). False for
// other plug-ins.
bool KLUV_Transport_UDP_assert_fake_ip_address(OVXNetioTransportPlugin *plugin,
                                               const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]);
