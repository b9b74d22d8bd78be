// What the endpoint sources call of the remote data path (PsRemote*.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/rtps/CoherentSet.h"

struct PRESPsRemoteChangePool;

// The pool a remote writer's received changes come from; each change holds
// a reference, and the pool goes with the last one.
PRESPsRemoteChangePool *PRESPsRemoteChangePool_new();
void PRESPsRemoteChangePool_release(PRESPsRemoteChangePool *pool);
// A change with room for payloadLength octets (payloadLength set), one
// reference; NULL when memory runs out.
PRESPsChange *PRESPsRemoteChangePool_get(PRESPsRemoteChangePool *pool, std::size_t payloadLength);

// A local endpoint is announced (matched with the remote endpoints) or goes
// (unmatched from them).
void PRESPsRemote_onAnnounce(PRESPsEndpointBase *self, bool announce, REDAWorker *worker);
// Frees what the endpoint held of its remote links (its last reference).
void PRESPsRemote_freeLinks(PRESPsEndpointBase *endpoint);
// Called (when set) by PRESPsRemote_freeLinks while it holds the service's
// receiver, before it uses it: lets a test detach the receiver right there.
inline constinit std::atomic<void (*)()> PRESPsRemote_onReceiverHeld{nullptr};
// The matched remote endpoints' GUIDs: at most capacity copied; the count.
DDS_Long PRESPsRemote_copyMatched(PRESPsEndpointBase *self, MIGRtpsGuid *guids, DDS_Long capacity);
// The writer's mutex held, the change just numbered and stored: sends it to
// the writer's remote readers and keeps it until they have acknowledged it.
// True when it queued the change in the writer's flow controller.
bool PRESPsWriter_sendToRemoteReadersLocked(PRESPsWriter *self, PRESPsChange *change);
// The writer's mutex held: the history replaced change (KEEP_LAST) or let
// it expire. No reader will get it any more, only a GAP: the writer's
// remote data path lets it go now rather than keep it, payload and all,
// until every reader acknowledged it, which a reader that stopped reading
// never does. A change the engine still held only to send it with the next
// ones goes out first (the send window permitting).
void PRESPsRemote_forgetReplacedLocked(PRESPsWriter *self, PRESPsChange *change);
// Before a write is stored (no lock held): evaluates the filters the
// writer's remote readers announced, so that those the change fails get a
// GAP for it instead of the change.
void PRESPsRemote_filterChange(PRESPsWriter *self, const void *sample, PRESPsChange *change,
                               const PRESWriteParams *params);
// An asynchronous writer joins its flow controller once made, and leaves it
// as it goes, before its history: what the controller still holds of it is
// dropped. join is false when memory is short.
bool PRESPsWriter_joinFlow(PRESPsWriter *self);
void PRESPsWriter_leaveFlow(PRESPsWriter *self);
// The writer's group released its coherent set or resumed: the changes
// held back from the remote readers go now. No lock held.
void PRESPsRemote_releaseHeld(PRESPsWriter *self);
// The writer's part of a closed coherent set, told before the release sends
// it: each of its changes goes with the set's marks. No lock held.
void PRESPsRemote_markCoherentSet(PRESPsWriter *self, const MIGRtpsCoherentMark &part);
// Waits (holding no lock) until every reliable remote reader acknowledged
// what the writer wrote; false when maxWait (NULL or infinite: no limit)
// passed first.
bool PRESPsRemote_waitForAcknowledgments(PRESPsWriter *self, const OVXNtpTime *maxWait);
// The same until the changes held for the readers of the process's other
// participants reached them.
bool PRESPsWriter_waitForPacedLocal(PRESPsWriter *self, const OVXNtpTime *maxWait);
// Waits (holding no lock) until every durable reliable writer of another
// process matched with the (durable) reader delivered what it held when it
// first told the reader where it stands; false when maxWait (NULL or
// infinite: no limit) passed first.
bool PRESPsRemote_waitForHistoricalData(PRESPsReader *self, const OVXNtpTime *maxWait);
// The key hash of a received serialized sample (or serialized key, isKey)
// of writer's; false when the plug-in cannot give it.
bool PRESPsRemote_keyOfSerialized(PRESPsReader *r, const MIGRtpsGuid &writer, const std::uint8_t *payload,
                                  std::size_t length, bool isKey, PRESPsKey *key);
// When a change of the remote writer that arrives now is gone: its
// lifespan counts from the arrival, on the monotonic clock. The hosts'
// clocks need not agree: measured from the source timestamp, a writer's
// clock ahead of ours would keep samples for ever, one behind would
// expire them at once. A lifespan the writer announced below zero is none.
inline std::int64_t PRESPsRemote_expiryOnArrival(const PRESPsRemoteEndpointRecord &writer) {
    if (PRESPsDuration_isInfinite(writer.lifespan) || writer.lifespan.sec < 0) {
        return INT64_MAX;
    }
    const std::int64_t lifespan = OVXNtpTime_toNanosec(writer.lifespan);
    const std::int64_t now = OVXOsapi_monotonicNs();
    return now > INT64_MAX - lifespan ? INT64_MAX : now + lifespan;
}
// The writer asserted its liveliness: its remote readers are told at once
// (a heartbeat with the liveliness flag).
void PRESPsRemote_assertWriterLiveliness(PRESPsWriter *self);
// The announcement of a remote endpoint of the service: one matched with
// local when given, else any the service knows. NULL when there is none.
std::shared_ptr<const PRESPsRemoteEndpointRecord> PRESPsRemote_recordOf(PRESPsService *service,
                                                                        PRESPsEndpointBase *local,
                                                                        const MIGRtpsGuid &guid, bool writers);
// Whether a writer of another process, matched with reader, still holds
// its lease as the reader knows it; false when it is not matched.
bool PRESPsRemote_writerAlive(PRESPsReader *reader, const MIGRtpsGuid &writer, bool *alive);
// Appends the GUIDs of the service's remote endpoints of one kind (those of
// other processes); may throw std::bad_alloc.
void PRESPsRemote_appendGuids(const PRESPsService *service, bool writers, std::vector<MIGRtpsGuid> *out);
// The service goes: its remote endpoints with it.
void PRESPsRemote_forgetService(const PRESPsService *service);
// The writer's mutex held: the changes written that some reliable remote
// reader has not acknowledged yet.
DDS_Long PRESPsRemote_unacknowledgedCount(PRESPsWriter *self);
// Whether the changes the writer's reliable remote readers have not
// acknowledged reached the bound sized for their pace: a KEEP_ALL writer
// without a max_samples waits there as a full history does.
bool PRESPsRemote_aheadOfReaders(PRESPsWriter *self);
// The writer's mutex held: the sequence number up to which the remote
// data path needs none of the writer's changes any more (every reliable
// remote reader acknowledged them, as for the changes it retains);
// INT64_MAX when it has no remote reader.
std::int64_t PRESPsRemote_acknowledgedUpTo(PRESPsWriter *self);
// Whether the writer is matched with that reader of another process.
bool PRESPsRemote_isMatchedWithRemoteReader(PRESPsWriter *writer, const MIGRtpsGuid &reader);
struct PRESTopicQueryWireReply;
// Replies of a writer of another process to the query of a local reader:
// filed with that reader alone, as one step, as the writer's changes
// flagged as replies to the query (also before the reader matched the
// writer: the writer answered because it matched the reader); nothing when
// the reader no longer holds the query. The number filed.
std::size_t PRESPsRemote_deliverTopicQueryReplies(PRESPsService *service, const MIGRtpsGuid &reader,
                                                  const MIGRtpsGuid &writer, const unsigned char query[16],
                                                  const PRESTopicQueryWireReply *replies, std::size_t count,
                                                  REDAWorker *worker);
// The calling thread's worker of the service's participant (NULL before the
// participant is enabled): for a listener call that was given none, so that
// it still enters its entity's area and the application's callback guard.
REDAWorker *PRESPsRemote_workerOfThread(const PRESPsService *service);
// With no lock held: the reader's data (data on readers from its group's or
// the service's listener when one takes it, else data available), put off
// like any listener call while the thread dispatches a datagram or runs an
// event (core/event/Deferral.h). Nothing when no listener of the reader
// (own, as read under its mutex), its group or its service takes data.
void PRESPsEndpoint_tellData(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, REDAWorker *worker);
// The reader's mutex held: a writer came, went, or changed its liveliness,
// which moved the reader's liveliness status; the status is raised.
void PRESPsReader_noteLivelinessLocked(PRESPsReader *r, const MIGRtpsGuid &writer);
// No lock held: the reader's liveliness listener is told its status now.
void PRESPsReader_tellLiveliness(PRESPsReader *r, REDAWorker *worker);
