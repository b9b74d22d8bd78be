// Host-wide reservations of receive ports. A reservation holds the port for
// its owner against every other owner, in this process and in any other
// process of the host:
// - UDP ports hold a UDP socket bound to the port on every address; it is
//   the socket the transport receives on. A port reserved unshared is bound
//   without SO_REUSEADDR, so no other socket of the host can take it; shared
//   ports (multicast receive ports) are bound with SO_REUSEADDR and
//   SO_REUSEPORT, so every owner that also asks for sharing gets a socket
//   of its own on it, and so do programs that share with either option.
// - Shared-memory ports hold an abstract unix socket named after the port.
// Within the process, reservations of one owner on one port share the
// owner's socket (counted): a participant receives on one port for all its
// addresses. The socket closes with the owner's last release, or when the
// process ends.
#pragma once

#include "dds_c/dds_c_types.h"

enum OVXNetioPortDomain : DDS_Long {
    OVX_NETIO_PORT_DOMAIN_UDPV4 = 1,
    OVX_NETIO_PORT_DOMAIN_UDPV6 = 2,
    OVX_NETIO_PORT_DOMAIN_SHMEM = 3,
};

struct OVXNetioPortReservation;

// Reserves port (1 to 65535) of domain for owner (any non-NULL identity).
// NULL when the port is taken (logged at warning level only when the
// system refuses for another reason), out of range or memory runs out.
OVXNetioPortReservation *OVXNetioPortReservation_acquire(OVXNetioPortDomain domain, DDS_UnsignedLong port, bool shared,
                                                         const void *owner);
// Gives the reservation back; NULL does nothing.
void OVXNetioPortReservation_release(OVXNetioPortReservation *self);
// The socket that holds the port (the same for every reservation of one
// owner on one port); -1 for NULL.
int OVXNetioPortReservation_getDescriptor(const OVXNetioPortReservation *self);
DDS_UnsignedLong OVXNetioPortReservation_getPort(const OVXNetioPortReservation *self);

// Whether port of domain is taken on the host: reserved in this process, or
// held by another socket of the host (tried by binding it and letting go).
bool OVXNetioPortReservation_isInUse(OVXNetioPortDomain domain, DDS_UnsignedLong port);
