// The receive side of the RTPS message layer: a transport's receive thread
// hands every datagram to MIGRtpsMessageReceiver_receive, which decodes it
// with the receiver state the standard defines (source from the header and
// INFO_SRC, destination from INFO_DST, timestamp from INFO_TS, reply
// locators from INFO_REPLY) and hands each entity submessage to the local
// endpoint it is addressed to.
//
// Within a datagram, the readers that submessages of one writer to
// ENTITYID_UNKNOWN reach are looked up for its first such submessage only,
// and each endpoint reached hears of the datagram's end once.
//
// Dispatch: the destination participants are the one INFO_DST names or,
// while none is named (or the named prefix is all zero), every registered
// participant. Within each, a submessage from a writer (DATA, DATA_FRAG,
// HEARTBEAT, GAP, HEARTBEAT_FRAG, and our APP_ACK_CONF) goes to the reader
// its readerId names or,
// for ENTITYID_UNKNOWN, to every registered reader whose acceptsWriter
// answers true for the writer's GUID; one from a reader (ACKNACK,
// NACK_FRAG, our APP_ACK) goes to the writer its writerId names. Our
// vendor-specific submessages are read only from a message of our vendor
// id; another vendor's are dropped unread. A submessage that
// reaches nobody is counted as dropped. A datagram whose header carries the
// GUID prefix of a registered participant is our own and is ignored.
//
// Bad input is counted per submessage kind and logged (MIGLog, warning
// level) at the 1st, 2nd, 4th, 8th, ... refusal of each kind, so a flood of
// garbage cannot flood the log. A refused submessage is skipped by its
// length and the rest of the datagram is still handled; when its length
// cannot be trusted the rest of the datagram is dropped.
//
// Locks: the registration table is an immutable snapshot. Registrations
// (serialized by the registration mutex) build a new snapshot and publish
// it; a receive takes a reference to the current snapshot under the
// snapshot mutex (a pointer copy and a counter), dispatches holding no lock,
// then drops the reference; the last user of a replaced snapshot frees it.
// removeEndpoint called outside any handler returns only once no thread is
// still dispatching from a snapshot that holds the removed endpoint, so the
// endpoint may be destroyed as soon as it returns; do not call it holding a
// lock that a handler takes. Called from a handler (of any receiver) it
// does not wait, since the dispatches it would wait for may be waiting for
// it: such an endpoint must outlive the datagrams already being dispatched.
// Additions never wait. Both mutexes are leaf locks: no other lock is taken
// and no handler runs while one is held.
//
// Steady state allocates nothing: a datagram only reads the snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rtps/Message.h"

struct MIGRtpsMessageReceiver;

// What the receiver knows about the submessage it hands over. The locator
// lists point into the datagram; the whole record is valid during the call.
struct MIGRtpsReceiveContext {
    const OVXNetioLocator *sourceLocator;  // where the datagram came from (may be NULL)
    std::uint8_t sourceVersionMajor;
    std::uint8_t sourceVersionMinor;
    std::uint16_t sourceVendorId;
    MIGRtpsGuidPrefix sourceGuidPrefix;
    MIGRtpsGuidPrefix destGuidPrefix;  // all zero: every local participant
    bool haveTimestamp;
    MIGRtpsTime timestamp;
    // Empty until an INFO_REPLY: reply to the source locator then.
    MIGRtpsLocatorList unicastReplyLocators;
    MIGRtpsLocatorList multicastReplyLocators;
};

// Called on the receive thread, holding no lock of the receiver.
// localEndpoint is the registered endpoint the submessage is delivered to.
typedef void (*MIGRtpsEndpointOnSubmessage)(void *param, const MIGRtpsReceiveContext *context,
                                            const MIGRtpsSubmessage *submessage, const MIGRtpsGuid *localEndpoint);
// For a reader: whether a submessage of that writer addressed to
// ENTITYID_UNKNOWN concerns it (NULL: every writer).
typedef bool (*MIGRtpsEndpointAcceptsWriter)(void *param, const MIGRtpsGuid *writer);

// Called once a datagram's submessages were all handed over, for every
// endpoint that got one of them (or sooner, when a datagram reaches more
// endpoints than the receiver keeps track of): what the endpoint gathered
// over the datagram may go on as one.
typedef void (*MIGRtpsEndpointOnDatagramEnd)(void *param);

struct MIGRtpsEndpointListener {
    MIGRtpsEndpointOnSubmessage onSubmessage;
    MIGRtpsEndpointAcceptsWriter acceptsWriter;
    void *param;
    // May be NULL.
    MIGRtpsEndpointOnDatagramEnd onDatagramEnd = nullptr;
};

// Kinds the counters are kept for.
enum MIGRtpsCounterKind {
    MIG_RTPS_COUNTER_PAD,
    MIG_RTPS_COUNTER_INFO_TS,
    MIG_RTPS_COUNTER_INFO_DST,
    MIG_RTPS_COUNTER_INFO_SRC,
    MIG_RTPS_COUNTER_INFO_REPLY,
    MIG_RTPS_COUNTER_DATA,
    MIG_RTPS_COUNTER_DATA_FRAG,
    MIG_RTPS_COUNTER_HEARTBEAT,
    MIG_RTPS_COUNTER_ACKNACK,
    MIG_RTPS_COUNTER_GAP,
    MIG_RTPS_COUNTER_NACK_FRAG,
    MIG_RTPS_COUNTER_HEARTBEAT_FRAG,
    MIG_RTPS_COUNTER_SECURE,           // whole protected messages restored; the rest dropped (logged)
    MIG_RTPS_COUNTER_VENDOR_SPECIFIC,  // ours (from our vendor) and the rest, which are dropped
    MIG_RTPS_COUNTER_UNKNOWN,          // skipped by their length
    MIG_RTPS_COUNTER_KIND_COUNT
};
MIGRtpsCounterKind MIGRtpsCounterKind_of(std::uint8_t submessageId);

struct MIGRtpsSubmessageCounters {
    std::uint64_t accepted;   // delivered (entity submessages) or applied (the others)
    std::uint64_t dropped;    // well formed, but for nobody here (or not handled)
    std::uint64_t malformed;  // refused
};

struct MIGRtpsReceiverCounters {
    std::uint64_t datagrams;
    std::uint64_t ownDatagrams;       // from a registered participant: ignored
    std::uint64_t malformedMessages;  // header unusable: the whole datagram refused
    std::uint64_t truncatedMessages;  // the rest of a datagram could not be delimited
    MIGRtpsSubmessageCounters submessages[MIG_RTPS_COUNTER_KIND_COUNT];
};

// NULL when out of memory.
MIGRtpsMessageReceiver *MIGRtpsMessageReceiver_new();
// No receive or registration may run or start any more.
void MIGRtpsMessageReceiver_delete(MIGRtpsMessageReceiver *self);

// Results: PRES_RETCODE_OK, _BAD_PARAMETER, _ALREADY_EXISTS, _NOT_FOUND,
// _HAS_CHILDREN (a participant that still has endpoints),
// _PRECONDITION_NOT_MET (an endpoint of an unregistered participant),
// _OUT_OF_RESOURCES (the table is unchanged).
std::uint32_t MIGRtpsMessageReceiver_addParticipant(MIGRtpsMessageReceiver *self, const MIGRtpsGuidPrefix *prefix);
std::uint32_t MIGRtpsMessageReceiver_removeParticipant(MIGRtpsMessageReceiver *self, const MIGRtpsGuidPrefix *prefix);
// The endpoint's participant must be registered; its entity id must name a
// reader or a writer.
std::uint32_t MIGRtpsMessageReceiver_addEndpoint(MIGRtpsMessageReceiver *self, const MIGRtpsGuid *guid,
                                                 const MIGRtpsEndpointListener *listener);
std::uint32_t MIGRtpsMessageReceiver_removeEndpoint(MIGRtpsMessageReceiver *self, const MIGRtpsGuid *guid);
// Returns once no thread dispatches from a table older than the current
// one: an endpoint a handler removed (which could not wait then) is no
// longer reached, and what it was handed may go. Called from a handler it
// returns at once, as removeEndpoint does.
void MIGRtpsMessageReceiver_waitForDispatches(MIGRtpsMessageReceiver *self);

// A participant that protects its RTPS messages guards its receiver. A
// datagram whose first submessage is SRTPS_PREFIX (0x33) is protected as a
// whole: the prefix's body is handed to restore, which gives back the
// submessages it protected (they are then handled with the datagram's
// header); one that cannot be restored is dropped (counted as secure,
// logged). In a datagram that came plain, every entity submessage is asked
// of acceptsPlain first (participant discovery and the handshake travel
// plain). What follows the protected part after an SRTPS_POSTFIX of some
// length is handled as a datagram that came plain, whether or not the
// protected part could be restored. They run on the receive thread,
// holding no lock of the receiver.
struct MIGRtpsMessageGuard {
    bool (*restore)(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *body, std::size_t length,
                    std::vector<std::uint8_t> *plain);
    bool (*acceptsPlain)(void *param, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &submessage);
    // Must stay the same for the receiver's life once set.
    void *param;
    // A SEC_PREFIX followed by SEC_BODY and SEC_POSTFIX: the prefix's and
    // the body's bodies are handed over, and the one entity submessage they
    // protected (header included) comes back and is handled in their place.
    // What cannot be restored is dropped (counted as secure, logged). NULL:
    // such submessages are dropped.
    bool (*restoreSubmessage)(void *param, const MIGRtpsGuidPrefix &source, const std::uint8_t *prefix,
                              std::size_t prefixLength, const std::uint8_t *body, std::size_t bodyLength,
                              std::vector<std::uint8_t> *plain);
    // Every entity submessage that did not come as a secure submessage
    // (plain, or inside a protected datagram): true when its endpoint
    // announced that it protects its submessages; it is then dropped
    // (counted with its kind; the guard logs). NULL: none is.
    bool (*downgraded)(void *param, const MIGRtpsGuidPrefix &source, const MIGRtpsSubmessage &submessage);
};
// guard NULL: no guard any more.
void MIGRtpsMessageReceiver_setGuard(MIGRtpsMessageReceiver *self, const MIGRtpsMessageGuard *guard);

// Decodes and dispatches one datagram; source may be NULL. Safe to call from
// several receive threads at once.
void MIGRtpsMessageReceiver_receive(MIGRtpsMessageReceiver *self, const std::uint8_t *data, std::size_t length,
                                    const OVXNetioLocator *source);

void MIGRtpsMessageReceiver_getCounters(const MIGRtpsMessageReceiver *self, MIGRtpsReceiverCounters *counters);
