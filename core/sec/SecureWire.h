// Authentication with secure participants of other processes.
//
// A secure participant announces its identity and permissions tokens and
// its protection (the participant and endpoint security info) with its
// discovery data. When it hears of a secure participant on the wire it
// validates that participant's identity and the two run the plug-ins'
// handshake over the builtin stateless message endpoints (best effort: the
// last message of an unfinished handshake goes again on a timer, at
// growing intervals and a bounded number of times, and a repeated message
// is answered with the last reply); once authenticated each sends the other
// its participant crypto tokens over the volatile secure message endpoints,
// which are reliable (the writer keeps each message for its one peer until
// that peer acknowledges it, and repairs it on request).
// Endpoint discovery goes on with a peer only once it is authenticated
// (the listener says when); a peer whose authentication failed is never
// met. A message that cannot be decoded, or that no handshake expects, is
// dropped with a log line.
//
// Locks: the state lives in the security records (SecurityImpl.h) under
// their mutex, the volatile channel's engines too. A thread of each wire
// runs the engines' timers and the resends. The listener runs with no lock of this module held; the
// discovery's mutex may be held when it asks whether a peer is
// authenticated (it is taken before the records' mutex).
#pragma once

#include <cstddef>
#include <vector>

#include "core/disc/SecureWireHooks.h"
#include "core/disc/WireData.h"
#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"
#include "core/rtps/Message.h"

struct PRESParticipant;
struct REDAWorker;
struct MIGRtpsMessageReceiver;
struct OVXNetioConfigurator;
struct PRESSecurityWire;

// Their builtin endpoint set bits.
enum : DDS_UnsignedLong {
    PRES_SEC_BUILTIN_STATELESS_WRITER = 1u << 22,
    PRES_SEC_BUILTIN_STATELESS_READER = 1u << 23,
    PRES_SEC_BUILTIN_VOLATILE_SECURE_WRITER = 1u << 24,
    PRES_SEC_BUILTIN_VOLATILE_SECURE_READER = 1u << 25,
};
// The endpoint attributes a secure participant's user endpoints announce:
// valid, payload protected; the plug-in's: valid, payload encrypted.
inline constexpr std::uint32_t PRES_SEC_ENDPOINT_ATTRIBUTES = 0x80000010u;
inline constexpr std::uint32_t PRES_SEC_ENDPOINT_PLUGIN_ATTRIBUTES = 0x80000002u;
// Announced too by an endpoint whose attributes protect its submessages.
inline constexpr std::uint32_t PRES_SEC_ENDPOINT_SUBMESSAGE_PROTECTED = 0x8u;

// What discovery asks of a participant's secure wire (core/disc/SecureWireHooks.h),
// answered by the functions of core/sec/SecureWire.cpp; registered with the
// other tables of this module when a participant's security record is set.
extern const DISCSecureWireHooks kSecurityWireHooks;

// The send transformation a secure participant on the wire sets on its
// transports (participant: its core participant). What must be hidden goes
// protected, what travels plain (participant discovery, the handshake, the
// key exchange) stays readable in the same datagram, after it; once the
// participant's security is gone only what travels plain may go. False:
// the datagram must not go; *out left empty: it goes as it is.
bool PRESSecurityWire_protectDatagram(void *participant, const OVXNetioBuffer *buffers, DDS_Long count,
                                      std::vector<DDS_Octet> *out);
