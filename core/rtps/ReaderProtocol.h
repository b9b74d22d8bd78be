// The reader side of the endpoint protocol: one engine per local reader,
// holding a writer proxy for every matched remote writer.
//
// Reliable writers: changes are delivered exactly once and in order per
// writer. Changes that arrive ahead of a missing one are held (up to the
// receive window; beyond it they are dropped and asked for again), and so
// are those that come before the writer's first HEARTBEAT, until it tells
// where the writer starts (the writer's first change tells it too; a HEARTBEAT that came before the writer was added is
// kept for it); GAPs skip what the reader must not get (what one of our writers flags as replaced before the reader had
// it is reported lost), HEARTBEATs tell what the writer has (what its history no longer holds is reported lost, beyond
// the changes seen from the writer only once a later change shows that the writer got that far), and ACKNACK and
// NACK_FRAG ask for the rest after the heartbeat response delay: each missing
// change or fragment (fragments only up to what the writer sent) once per
// round trip, measured from requests to the repairs answering them. After a
// loss, an acknowledgment that lets the writer go on is said again, at
// doubling intervals, until the writer shows it heard.
//
// Best-effort writers: changes are delivered in order and never after a
// newer one; the sequence numbers skipped are reported lost.
//
// Fragments are reassembled for a bounded number of changes per writer and
// per reader, in memory that follows the fragments that arrived; a
// half-received change is dropped once the writer has moved past it, and
// all of a writer's go with the writer.
//
// A delivery the caller refuses (a full KEEP_ALL cache) is held and stops
// acknowledgment there: nothing is dropped, nothing blocks; resume() tries
// again once the caller has room.
//
// Memory: the window's slots are allocated when a writer first needs one;
// a slot's buffer only grows, so steady traffic of whole changes allocates
// nothing. An in-order change that arrives whole is delivered straight from
// the datagram, without a copy.
//
// Locks: not thread-safe. The caller holds its reader's lock around every
// call; callbacks run inside the call, under that lock, and must not call
// back into the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rtps/MessageReceiver.h"
#include "core/rtps/Protocol.h"

// A change as it is delivered. The pointers are valid during the call.
struct MIGRtpsReceivedChange {
    MIGRtpsGuid writer;
    MIGRtpsSequenceNumber sn;
    std::uint32_t statusInfo;  // MIG_RTPS_STATUS_INFO_* bits
    bool hasKeyHash;
    std::uint8_t keyHash[16];
    // The payload is the serialized key (flag K) rather than a sample.
    bool payloadIsKey;
    const std::uint8_t *payload;  // encapsulation header included; may be empty
    std::size_t payloadLength;
    const std::uint8_t *inlineQos;  // the whole parameter list, or NULL
    std::size_t inlineQosLength;
    bool inlineQosLittleEndian;
    bool hasSourceTimestamp;
    MIGRtpsTime sourceTimestamp;
};

enum MIGRtpsSampleLostReason {
    // A best-effort writer's sequence numbers were skipped.
    MIG_RTPS_LOST_BY_BEST_EFFORT_GAP = 1,
    // A writer's history no longer held them (or replaced them before the
    // reader had them).
    MIG_RTPS_LOST_BY_WRITER_HISTORY = 2,
};

struct MIGRtpsReaderProtocolCallbacks {
    void *param;
    MIGRtpsSendFunction send;
    // Hands a change to the cache; false refuses it (no room yet).
    bool (*deliver)(void *param, void *writerProxy, const MIGRtpsReceivedChange &change);
    // count changes of the writer will never be delivered. May be NULL.
    void (*onSampleLost)(void *param, void *writerProxy, std::uint64_t count, MIGRtpsSampleLostReason reason);
    // A HEARTBEAT with the liveliness flag came from the writer. May be NULL.
    void (*onWriterLiveliness)(void *param, void *writerProxy);
    // A deadline was set for at, which may be earlier than the last
    // nextDeadline answered: the caller's timer must call onTimer by then.
    // Called within the call that set it. May be NULL (the caller asks
    // nextDeadline after each call).
    void (*onDeadline)(void *param, MIGRtpsNanoseconds at) = nullptr;
};

struct MIGRtpsReaderProtocolProperty {
    MIGRtpsGuid guid;
    std::uint16_t vendorId;
    MIGRtpsNanoseconds minHeartbeatResponseDelay;
    MIGRtpsNanoseconds maxHeartbeatResponseDelay;
    // Heartbeats arriving this soon after an answer are not answered again.
    MIGRtpsNanoseconds heartbeatSuppressionDuration;
    // While changes are missing, ask again this often without heartbeats.
    MIGRtpsNanoseconds nackPeriod;
    // Changes held ahead of a missing one, per writer (at least 1).
    std::int32_t receiveWindowSize;
    // Largest change reassembled from fragments.
    std::uint32_t maxSampleSize;
    // Changes being reassembled at once, from all writers and per writer
    // (0: fragmented changes are not taken).
    std::int32_t maxFragmentedSamples;
    std::int32_t maxFragmentedSamplesPerWriter;
    // Most fragments of one change (-1: no limit beside maxSampleSize).
    std::int32_t maxFragmentsPerSample;
};

// The largest change a reader reassembles unless told otherwise: 16 MiB of
// user data with room for its serialized form around it (encapsulation,
// lengths, the type's other members), so that a sample of a type that
// allows 16 MiB arrives whole.
inline constexpr std::uint32_t MIG_RTPS_READER_SAMPLE_SIZE_DEFAULT = 16u * 1024u * 1024u + 64u * 1024u;

// The defaults of the reliable-reader protocol QoS.
void MIGRtpsReaderProtocolProperty_initialize(MIGRtpsReaderProtocolProperty *property, const MIGRtpsGuid &guid);

struct MIGRtpsReaderProtocolCounters {
    std::uint64_t delivered;
    std::uint64_t duplicates;   // already delivered, held or skipped
    std::uint64_t outOfWindow;  // too far ahead to hold: asked for again
    std::uint64_t lost;
    std::uint64_t refusedDeliveries;
    std::uint64_t ackNacksSent;
    std::uint64_t nackFragsSent;
    std::uint64_t fragmentsDropped;  // half-received changes given up
    std::uint64_t refused;           // forged or inconsistent submessages ignored
    std::uint64_t reassemblyOctets;  // held now by changes being reassembled
};

class MIGRtpsReaderProtocol;

// NULL when the property is unusable (logged) or out of memory.
MIGRtpsReaderProtocol *MIGRtpsReaderProtocol_new(const MIGRtpsReaderProtocolProperty &property,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks);
void MIGRtpsReaderProtocol_delete(MIGRtpsReaderProtocol *reader);

// What a writer sent before the reader matched it is replayed when it is
// added if it waited no longer than this, or than the nack period when
// that is longer: the reader's side of discovery may lag that much behind
// the writer's under load, and a writer that answers no request repairs
// it only at its next periodic heartbeat.
inline constexpr MIGRtpsNanoseconds MIG_RTPS_EARLY_KEPT_AT_LEAST = 1000000000;

// Adds a matched remote writer; proxy is the caller's cookie (not NULL,
// unique). reliable is the matched reliability (both sides reliable). A
// reliable writer is asked at once where it stands. false when already
// there or out of memory.
bool MIGRtpsReaderProtocol_addWriter(MIGRtpsReaderProtocol *reader, const MIGRtpsGuid &writer, void *proxy,
                                     bool reliable, MIGRtpsNanoseconds now);
bool MIGRtpsReaderProtocol_removeWriter(MIGRtpsReaderProtocol *reader, void *proxy);

// Hands a writer-to-reader submessage (DATA, DATA_FRAG, HEARTBEAT, GAP,
// HEARTBEAT_FRAG) received with context. Returns false when it was
// ignored: unknown writer, duplicate, forged or inconsistent content.
bool MIGRtpsReaderProtocol_receive(MIGRtpsReaderProtocol *reader, const MIGRtpsReceiveContext &context,
                                   const MIGRtpsSubmessage &submessage, MIGRtpsNanoseconds now);

// After a refused delivery: try the held changes again (proxy NULL: every
// writer) and tell the writers how far the reader has got.
void MIGRtpsReaderProtocol_resume(MIGRtpsReaderProtocol *reader, void *proxy, MIGRtpsNanoseconds now);

MIGRtpsNanoseconds MIGRtpsReaderProtocol_nextDeadline(const MIGRtpsReaderProtocol *reader);
void MIGRtpsReaderProtocol_onTimer(MIGRtpsReaderProtocol *reader, MIGRtpsNanoseconds now);

// The next sequence number the reader expects from the writer (0 while a
// reliable writer has not said where it stands); false for an unknown proxy.
bool MIGRtpsReaderProtocol_nextExpected(const MIGRtpsReaderProtocol *reader, void *proxy, MIGRtpsSequenceNumber *next);
// Whether everything a reliable writer had when it first said where it
// stood arrived, was skipped or is lost for good (true for a best-effort
// writer, which sends no history, and for an unknown proxy).
bool MIGRtpsReaderProtocol_hasHistory(const MIGRtpsReaderProtocol *reader, void *proxy);
MIGRtpsReaderProtocolCounters MIGRtpsReaderProtocol_getCounters(const MIGRtpsReaderProtocol *reader);
// What the changes being reassembled hold now in every reader of the
// process, in octets.
std::uint64_t MIGRtpsReaderProtocol_getReassemblyOctetsInProcess();
