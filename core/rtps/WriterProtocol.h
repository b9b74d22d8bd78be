// The writer side of the endpoint protocol: one engine per local writer,
// holding a reader proxy for every matched remote reader.
//
// The engine numbers the changes, sends them (DATA, or DATA_FRAG above the
// message size), keeps every reliable reader's acknowledgment state, sends
// HEARTBEATs (periodic, piggy-backed, faster for late joiners and above the
// high watermark), answers ACKNACK and NACK_FRAG with repairs or GAPs, and
// tells the history how far every reliable reader has acknowledged so it
// can release changes. It never owns the history: the caller keeps each
// change's payload alive until it is acknowledged (or irrelevant) and
// answers, per reader, whether a sequence number is still available.
//
// Time: the caller passes `now` (monotonic nanoseconds) to every call and
// asks nextDeadline() when to call onTimer(now) again.
//
// Memory: readers are added at match time (allocation then); sending a
// change or a repair allocates nothing: every datagram is built in one
// preallocated buffer of the message size, and a payload is copied once,
// into that buffer.
//
// Locks: not thread-safe. The caller holds its writer's lock around every
// call; callbacks run inside the call, under that lock, and must not call
// back into the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rtps/CoherentSet.h"
#include "core/rtps/Protocol.h"

// STATUS_INFO bits (the last octet of the parameter).
enum : std::uint32_t {
    MIG_RTPS_STATUS_INFO_DISPOSED = 0x1u,
    MIG_RTPS_STATUS_INFO_UNREGISTERED = 0x2u,
    MIG_RTPS_STATUS_INFO_FILTERED = 0x4u,
};

// One change as the history hands it to the engine.
struct MIGRtpsWriterChange {
    // Dispose and unregister bits; 0 for a written sample.
    std::uint32_t statusInfo;
    bool hasKeyHash;
    std::uint8_t keyHash[16];
    // The payload is the serialized key (dispose or unregister with the
    // key), sent with flag K; otherwise it is the serialized sample.
    bool payloadIsKey;
    // Encapsulation header included; may be empty for a dispose or
    // unregister that carries only the key hash. Kept alive by the caller.
    const std::uint8_t *payload;
    std::size_t payloadLength;
    bool hasSourceTimestamp;
    MIGRtpsTime sourceTimestamp;
    // The coherent set the change belongs to (NULL: none); kept alive by the
    // caller, as the payload.
    const MIGRtpsCoherentMark *coherent = nullptr;
};

enum MIGRtpsChangeAvailability {
    MIG_RTPS_CHANGE_AVAILABLE,   // *change is filled
    MIG_RTPS_CHANGE_IRRELEVANT,  // gone or not for this reader: the reader gets a GAP
    // Replaced in the history (KEEP_LAST) before it was acknowledged: a
    // reader matched when it was written gets a GAP that counts it lost.
    MIG_RTPS_CHANGE_REPLACED,
};

struct MIGRtpsWriterProtocolCallbacks {
    void *param;
    MIGRtpsSendFunction send;
    // Whether the change numbered sn is still available and relevant for
    // the reader (KEEP_LAST replacement, lifespan, writer-side filtering);
    // readerProxy NULL: for every reader (no filtering per reader).
    MIGRtpsChangeAvailability (*getChange)(void *param, void *readerProxy, MIGRtpsSequenceNumber sn,
                                           MIGRtpsWriterChange *change);
    // The lowest sequence number the history still holds; the next one to
    // be written when it holds none.
    MIGRtpsSequenceNumber (*firstAvailable)(void *param);
    // Every active reliable reader has acknowledged every change up to and
    // including allAckedUpTo, which just moved forward. May be NULL.
    void (*onAllAcknowledged)(void *param, MIGRtpsSequenceNumber allAckedUpTo);
    // One reader's acknowledgment moved forward. May be NULL.
    void (*onReaderAcknowledged)(void *param, void *readerProxy, MIGRtpsSequenceNumber ackedUpTo);
    // A reliable reader stopped answering (after the heartbeat retries) or
    // answered again. An inactive reader holds no change back. May be NULL.
    void (*onReaderActivity)(void *param, void *readerProxy, bool active);
    // Whether the history replaced the change numbered sn (getChange would
    // answer MIG_RTPS_CHANGE_REPLACED), without filling a change: the
    // engine asks while it holds a change getChange (or the caller of
    // write) filled, whose payload may live in a buffer the next fill
    // reuses. NULL: the engine asks getChange.
    bool (*isReplaced)(void *param, MIGRtpsSequenceNumber sn) = nullptr;
    // Whether the last datagram to every reader that did not leave (trySend
    // answered false) was refused by the reader's receiver, so that only
    // such readers get what it carried again. NULL: every reader does.
    bool (*refusedBy)(void *param, void *readerProxy) = nullptr;
    // A deadline was set for at, which may be earlier than the last
    // nextDeadline answered: the caller's timer must call onTimer by then.
    // Called within the call that set it. May be NULL (the caller asks
    // nextDeadline after each call).
    void (*onDeadline)(void *param, MIGRtpsNanoseconds at) = nullptr;
};

// Sends like MIGRtpsSendFunction, answering whether the datagram left:
// false when a receiver had no room for it (or it could not go at all).
typedef bool (*MIGRtpsTrySendFunction)(void *param, void *readerProxy, const std::uint8_t *datagram,
                                       std::size_t length);

// One piece of a datagram sent gathered.
struct MIGRtpsGatherPiece {
    const std::uint8_t *octets;
    std::size_t length;
};
// Sends like MIGRtpsTrySendFunction the one datagram that count pieces
// make, in order, without their being copied together first.
typedef bool (*MIGRtpsTrySendGatheredFunction)(void *param, void *readerProxy, const MIGRtpsGatherPiece *pieces,
                                               std::size_t count);

// The writer's tuning, in nanoseconds and counts (the reliable-writer
// protocol QoS, converted by the caller).
struct MIGRtpsWriterProtocolProperty {
    MIGRtpsGuid guid;
    std::uint16_t vendorId;
    // Largest datagram; changes that do not fit go as DATA_FRAG.
    std::size_t maxMessageSize;
    MIGRtpsNanoseconds heartbeatPeriod;
    MIGRtpsNanoseconds fastHeartbeatPeriod;
    MIGRtpsNanoseconds lateJoinerHeartbeatPeriod;
    // Periodic heartbeats a reader may leave unanswered before it counts
    // as inactive; -1: never.
    std::int32_t maxHeartbeatRetries;
    // Only acknowledgments that move forward count as answers.
    bool inactivateNonprogressingReaders;
    // A heartbeat rides along every maxSamples / heartbeatsPerMaxSamples
    // writes, and at every quarter of the send window (no piggy-back when
    // either is not positive).
    std::int32_t heartbeatsPerMaxSamples;
    std::int32_t maxSamples;
    // Unacknowledged changes at or above highWatermark switch to the fast
    // heartbeat period until they fall to lowWatermark (-1: never).
    std::int32_t highWatermark;
    std::int32_t lowWatermark;
    // Repairs go out a random delay in [min, max] after the request, so
    // that the writers a reader asks at once do not answer all together;
    // the requests of a reader repaired within max go out after min.
    MIGRtpsNanoseconds minNackResponseDelay;
    MIGRtpsNanoseconds maxNackResponseDelay;
    // Requests arriving this soon after a repair to the same reader are
    // not answered again.
    MIGRtpsNanoseconds nackSuppressionDuration;
    // Octets of repairs per answer; 0: no limit.
    std::int32_t maxBytesPerNackResponse;
    bool disableRepairPiggybackHeartbeat;
    // Ask getChange per reader for live writes too (writer-side filtering);
    // otherwise a write goes out once to every reader.
    bool filterPerReader;
    // Flow control toward reliable readers: a write goes out live only
    // while fewer than sendWindowSamples changes (0, or above 256: 256, the
    // most a reader can ask for in one acknowledgment) and fewer
    // than sendWindowBytes payload octets (0: no limit) wait for the
    // slowest active reliable reader's acknowledgment; the ones beyond wait
    // in the history and go, in order, as acknowledgments make room. One
    // change always goes, however large. Readers are told only of what
    // went out, so they do not ask for what is held.
    std::int32_t sendWindowSamples;
    std::size_t sendWindowBytes;
    // Octets of changes (their submessages) the window releases at once
    // when an acknowledgment makes room (0: no limit): what a receiver
    // takes in one burst. The rest goes with the next acknowledgment, which the
    // heartbeat closing the burst asks for, or at the next period.
    std::size_t releaseBurstBytes;
    // Octets each change costs the byte window beyond its payload: what a
    // datagram takes of the receiving socket's buffer whatever its size,
    // so that a stream of small samples cannot overrun it.
    std::size_t datagramCost;
    // The window in samples adapts between minSendWindowSamples and
    // sendWindowSamples (both positive, min below max; otherwise it stays
    // at sendWindowSamples): it starts at the top, and every
    // sendWindowUpdatePeriod it shrinks by sendWindowDecreaseFactor percent
    // when readers asked for repairs in the period, or grows by
    // sendWindowIncreaseFactor percent (at least one sample) when none did.
    std::int32_t minSendWindowSamples;
    MIGRtpsNanoseconds sendWindowUpdatePeriod;
    std::int32_t sendWindowIncreaseFactor;
    std::int32_t sendWindowDecreaseFactor;
    // A reader that leaves periodic heartbeats unanswered gets them ever
    // more seldom: after the second unanswered round only at the 4th, 8th,
    // 16th and 32nd, then at every 32nd, until it answers. For writers
    // with many readers that come up at once (discovery), whose heartbeats
    // to readers too busy to answer would crowd out everything else.
    bool backOffSilentReaders;
    // The number the first write gets: a writer that has already written
    // (its history numbered changes before it had remote readers) goes on
    // from its history's next number. At least 1.
    MIGRtpsSequenceNumber firstSequenceNumber;
};

// The defaults of the reliable-writer protocol QoS.
void MIGRtpsWriterProtocolProperty_initialize(MIGRtpsWriterProtocolProperty *property, const MIGRtpsGuid &guid);

struct MIGRtpsWriterProtocolCounters {
    std::uint64_t dataSent;       // DATA (or whole samples as DATA_FRAG), live
    std::uint64_t fragmentsSent;  // DATA_FRAG submessages
    std::uint64_t repairsSent;    // changes resent after a request
    std::uint64_t gapsSent;
    std::uint64_t heartbeatsSent;
    std::uint64_t ackNacksReceived;
    std::uint64_t nackFragsReceived;
    std::uint64_t refused;       // forged or stale requests ignored
    std::uint64_t sendsRefused;  // datagrams a receiver had no room for
};

class MIGRtpsWriterProtocol;

// NULL when the property is unusable (logged) or out of memory.
MIGRtpsWriterProtocol *MIGRtpsWriterProtocol_new(const MIGRtpsWriterProtocolProperty &property,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks);
void MIGRtpsWriterProtocol_delete(MIGRtpsWriterProtocol *writer);

// Adds a matched remote reader. proxy is the caller's cookie (not NULL,
// unique): it comes back in send and in the callbacks. A reliable reader
// with fromHistoryStart (TRANSIENT_LOCAL) starts at the history's first
// available change and is repaired up to date; otherwise it starts after
// the last change written. false when the reader is already there or out
// of memory.
bool MIGRtpsWriterProtocol_addReader(MIGRtpsWriterProtocol *writer, const MIGRtpsGuid &reader, void *proxy,
                                     bool reliable, bool fromHistoryStart, MIGRtpsNanoseconds now);
// Removing a reader may move the acknowledgment of all readers forward
// (onAllAcknowledged).
bool MIGRtpsWriterProtocol_removeReader(MIGRtpsWriterProtocol *writer, void *proxy);

// The largest datagram the reader's destinations take (from then on;
// property.maxMessageSize until this is called, or when size is 0): more
// where a datagram cannot be lost (shared memory), less where a larger one
// would travel in IP fragments (a real network). A change that fits goes
// to the reader whole rather than in fragments, and fragments fit the
// reader's datagrams; a datagram to every reader is one that each of them
// takes. false when the reader is not there.
bool MIGRtpsWriterProtocol_setReaderMessageSize(MIGRtpsWriterProtocol *writer, void *proxy, std::size_t size);

// Whether a dispose or unregister goes to the reader with its key hash
// alone, without the serialized key it carries (from then on; false until
// this is called): for a reader that would take a key payload for
// something else and lose the dispose. false when the reader is not there.
bool MIGRtpsWriterProtocol_setReaderKeyHashOnly(MIGRtpsWriterProtocol *writer, void *proxy, bool keyHashOnly);

// Numbers a new change and sends it to every reader (or holds it while the
// send window is full: it goes through getChange later). The history stores it
// under the returned sequence number (the engine asks for it again only
// through getChange). Returns 0 when the change cannot be sent at all (its
// sample is larger than fragments can carry; logged).
MIGRtpsSequenceNumber MIGRtpsWriterProtocol_write(MIGRtpsWriterProtocol *writer, const MIGRtpsWriterChange &change,
                                                  MIGRtpsNanoseconds now);
// The history is about to replace change sn (KEEP_LAST): if the writer
// holds it only because it is ahead of its readers' acknowledgment, it goes
// now, with the held changes before it, as far as the send window lets
// them; a change the window holds back stays held. Holding a write to send
// it with the next ones must not lose it to the next write of its
// instance.
void MIGRtpsWriterProtocol_sendBeforeReplacing(MIGRtpsWriterProtocol *writer, MIGRtpsSequenceNumber sn,
                                               MIGRtpsNanoseconds now);
// Sends, ahead of its write, the fragments of the next change to write
// that the first paidBytes of its payload fill: a paced writer's sample
// goes out as its pace pays for it, not all at once once paid. The write
// of that change (same payload) then sends only the rest, with the
// heartbeats; the readers hear of the change only then, so they ask for
// none of it before. false (nothing sent) when the change would not go
// live to every reader at once in fragments now (the window holds it,
// changes are held, readers take it in different forms or sizes): it then
// goes whole at its write.
bool MIGRtpsWriterProtocol_sendAhead(MIGRtpsWriterProtocol *writer, const MIGRtpsWriterChange &change,
                                     std::size_t paidBytes, MIGRtpsNanoseconds now);
// The last sequence number written (0 before the first write).
MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSequenceNumber(const MIGRtpsWriterProtocol *writer);
// The send window in samples now (0: none).
std::int32_t MIGRtpsWriterProtocol_sendWindowSamples(const MIGRtpsWriterProtocol *writer);
// The last sequence number sent live: below the last written while the
// send window holds changes back.
MIGRtpsSequenceNumber MIGRtpsWriterProtocol_lastSentSequenceNumber(const MIGRtpsWriterProtocol *writer);

// The byte window from now on (sendWindowBytes): the receivers' room
// changes with the readers' transports.
void MIGRtpsWriterProtocol_setSendWindowBytes(MIGRtpsWriterProtocol *writer, std::size_t bytes);

// Whether writes ask getChange per reader from now on (filterPerReader).
void MIGRtpsWriterProtocol_setFilterPerReader(MIGRtpsWriterProtocol *writer, bool perReader);

// From now on datagrams go through trySend (with the callbacks' param) in
// place of send. What a refused datagram carried to reliable readers is
// kept for them and goes again as a repair from onTimer, a little later
// each time it is refused, never waiting within the call that was refused.
void MIGRtpsWriterProtocol_setTrySend(MIGRtpsWriterProtocol *writer, MIGRtpsTrySendFunction trySend);
// Besides trySend: a change that ends its datagram (one longer than a
// submessage length carries) goes through trySendGathered, its payload
// read where the history holds it rather than copied into the datagram
// first.
void MIGRtpsWriterProtocol_setTrySendGathered(MIGRtpsWriterProtocol *writer,
                                              MIGRtpsTrySendGatheredFunction trySendGathered);

// Asks whether a repair of bytes payload octets may go now (the callbacks'
// param); false sets *retryIn, the nanoseconds before it is worth asking
// again.
typedef bool (*MIGRtpsRepairGateFunction)(void *param, std::size_t bytes, MIGRtpsNanoseconds *retryIn);
// From now on every repair passes gate first (NULL: none), so that a paced
// writer's repairs take its pace too. What the gate holds back goes at a
// later round, after retryIn: the requests not answered stay asked for.
void MIGRtpsWriterProtocol_setRepairGate(MIGRtpsWriterProtocol *writer, MIGRtpsRepairGateFunction gate);

// From now on a change larger than size payload octets goes in fragments
// of at most that many (rounded down to a multiple of 4, at least 16),
// however large the datagrams, so that a paced writer's fragment never
// carries more than its pace grants at once. The first size stays: a
// reader refuses fragments of a change in another size than its first
// ones, so fragments already sent must be repairable in theirs. false
// when a size was set before, fragments already went (or size is 0).
bool MIGRtpsWriterProtocol_capFragmentSize(MIGRtpsWriterProtocol *writer, std::size_t size);

// Sends a HEARTBEAT with the liveliness flag to every reader.
void MIGRtpsWriterProtocol_assertLiveliness(MIGRtpsWriterProtocol *writer, MIGRtpsNanoseconds now);

// Hands a reader-to-writer submessage (ACKNACK, NACK_FRAG) addressed to
// this writer; other kinds are ignored. Returns false when it was refused
// (unknown reader, stale count, forged numbers); refusals change nothing.
bool MIGRtpsWriterProtocol_receive(MIGRtpsWriterProtocol *writer, const MIGRtpsGuidPrefix &sourcePrefix,
                                   const MIGRtpsSubmessage &submessage, MIGRtpsNanoseconds now);

// When onTimer should run next (MIG_RTPS_NEVER: nothing pending).
MIGRtpsNanoseconds MIGRtpsWriterProtocol_nextDeadline(const MIGRtpsWriterProtocol *writer);
void MIGRtpsWriterProtocol_onTimer(MIGRtpsWriterProtocol *writer, MIGRtpsNanoseconds now);

// Acknowledgment state: every active reliable reader has every change up
// to and including the result (the last written when there is none).
MIGRtpsSequenceNumber MIGRtpsWriterProtocol_allAckedUpTo(const MIGRtpsWriterProtocol *writer);
// One reader's; false when the proxy is unknown.
bool MIGRtpsWriterProtocol_readerAckedUpTo(const MIGRtpsWriterProtocol *writer, void *proxy,
                                           MIGRtpsSequenceNumber *ackedUpTo);
bool MIGRtpsWriterProtocol_isReaderActive(const MIGRtpsWriterProtocol *writer, void *proxy);
MIGRtpsWriterProtocolCounters MIGRtpsWriterProtocol_getCounters(const MIGRtpsWriterProtocol *writer);
