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
// discovery's mutex may be held when PRESSecurityWire_isAuthenticated is
// called (it is taken before the records' mutex).
#pragma once

#include <cstddef>
#include <vector>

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

struct PRESSecurityWireListener {
    // A remote participant was authenticated: endpoint discovery may go on
    // with it.
    void (*onAuthenticated)(void *param, const MIGRtpsGuidPrefix &remote, REDAWorker *worker);
    // The worker of the calling thread (receive threads).
    REDAWorker *(*worker)(void *param);
    void *param;
};

// NULL when the participant is not secure (nothing to do on the wire) or
// its endpoints cannot be registered (logged).
PRESSecurityWire *PRESSecurityWire_new(PRESParticipant *participant, MIGRtpsMessageReceiver *receiver,
                                       OVXNetioConfigurator *transports, std::size_t maxMessageSize,
                                       const PRESSecurityWireListener &listener);
// Gives back what the participant held for its peers on the wire. No lock
// may be held; no listener call runs once it returns.
void PRESSecurityWire_delete(PRESSecurityWire *self, REDAWorker *worker);

// What the participant's discovery data announces (self may be NULL:
// nothing).
void PRESSecurityWire_describeParticipant(PRESSecurityWire *self, DISCWireParticipantData *data);
void PRESSecurityWire_describeEndpoint(PRESSecurityWire *self, DISCWireEndpointData *data);

// A participant heard on the wire: its authentication begins (or its last
// handshake message goes again). With no discovery lock held.
void PRESSecurityWire_onParticipant(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote,
                                    const DISCWireParticipantSecurity &security,
                                    const std::vector<OVXNetioLocator> &locators, REDAWorker *worker);
// Whether endpoint discovery may go on with the participant: always for a
// participant that is not secure itself (self NULL); for a secure one, once
// the remote is authenticated, or when it announced no identity and
// unauthenticated participants are allowed.
bool PRESSecurityWire_isAuthenticated(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote);
// A remote endpoint announced itself (info: its endpoint security info,
// NULL when it announced none): a plain submessage of one that protects
// its submessages is refused from now on. The discovery's mutex may be
// held.
void PRESSecurityWire_onRemoteEndpoint(PRESSecurityWire *self, const MIGRtpsGuid &remote,
                                      const DISCWireSecurityInfo *info);
// A remote endpoint was removed, or a local endpoint is deleted: the crypto
// handles of its pairs are given back. With no discovery lock held.
void PRESSecurityWire_onRemoteEndpointLost(PRESSecurityWire *self, const MIGRtpsGuid &remote, REDAWorker *worker);
void PRESSecurityWire_onLocalEndpointDeleted(PRESSecurityWire *self, const MIGRtpsGuid &local, REDAWorker *worker);
// The send transformation a secure participant on the wire sets on its
// transports (participant: its core participant). What must be hidden goes
// protected, what travels plain (participant discovery, the handshake, the
// key exchange) stays readable in the same datagram, after it; once the
// participant's security is gone only what travels plain may go. False:
// the datagram must not go; *out left empty: it goes as it is.
bool PRESSecurityWire_protectDatagram(void *participant, const OVXNetioBuffer *buffers, DDS_Long count,
                                      std::vector<DDS_Octet> *out);
// The participant is gone: what was held for it is given back.
void PRESSecurityWire_onParticipantLost(PRESSecurityWire *self, const MIGRtpsGuidPrefix &remote, REDAWorker *worker);
