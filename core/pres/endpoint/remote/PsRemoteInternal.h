// What the files of the remote data path share: the service's table of
// remote endpoints, a local endpoint's links to them, and what one file
// calls in another. Only the sources of this folder include it; the
// other endpoint sources go through PsRemoteImpl.h.
#pragma once

#include "core/pres/service/PsRemote.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/event/ActiveDatabase.h"
#include "core/event/Deferral.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Heap.h"
#include "core/pres/service/Monitoring.h"
#include "core/pres/participant/Participant.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/reader/PsDecodeFailures.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/endpoint/PsUnmatched.h"
#include "core/pres/endpoint/PsTopicQuery.h"
#include "core/pres/match/TopicAnnouncement.h"
#include "core/pres/match/TypeMatch.h"
#include "core/pres/Hooks.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/Message.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_qos.h"

namespace prespsremote {

using Record = PRESPsRemoteEndpointRecord;

}  // namespace prespsremote

// The pool of a remote writer's received changes.
struct PRESPsRemoteChangePool : PRESPsChangeOwner {
    std::atomic<int> refs{1};
    PRESPsChangePool *changes = nullptr;
};

struct PRESPsRemoteEndpoint {
    std::shared_ptr<const prespsremote::Record> record;
    std::vector<OVXNetioLocator> locators;
    PRESPsRemoteChangePool *pool = nullptr;  // writers
    // Its participant, shared with the participant's other endpoints.
    std::shared_ptr<PRESPsRemoteParticipant> participant;
    // Set once it leaves the table: a match weighed from an older copy of
    // the table must not link it after its removal unlinked it.
    std::atomic<bool> removed{false};
    // Whether the log told already that its type cannot be obtained (kept
    // across its announcements: told once per endpoint).
    std::atomic<bool> typeWaitTold{false};
    ~PRESPsRemoteEndpoint() { PRESPsRemoteChangePool_release(pool); }
};

namespace prespsremote {

struct ServiceRemote {
    std::mutex mutex;
    PRESPsService *service = nullptr;
    // Set by attach; read by the data path without the mutex.
    std::atomic<MIGRtpsMessageReceiver *> receiver{nullptr};
    // Threads that hold the receiver through a ReceiverUse.
    std::atomic<int> receiverUsers{0};
    std::atomic<OVXNetioConfigurator *> transports{nullptr};
    std::atomic<PRESPsWorkerOfThread> workerOf{nullptr};
    std::atomic<void *> workerContext{nullptr};
    // Guarded by mutex. endpoints keeps the order they came in (matching
    // and walks follow it); byGuid finds one of them without a walk, which
    // would make a crowd of peers announcing themselves quadratic.
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> endpoints;
    std::unordered_map<MIGRtpsGuid, PRESPsRemoteEndpoint *, OVXOsapiGuidHash, OVXOsapiGuidEqual> byGuid;
    std::vector<std::shared_ptr<PRESPsRemoteParticipant>> participants;
    // Where the remote participants' builtin endpoints receive, as
    // discovery told.
    std::vector<std::pair<MIGRtpsGuidPrefix, std::vector<OVXNetioLocator>>> metatraffic;
    // The participant's liveliness messages (NULL when memory ran out), and
    // the receiver its builtin endpoints are registered with (guarded by
    // mutex).
    PRESPsParticipantMessage *messages = nullptr;
    MIGRtpsMessageReceiver *messagesRegisteredWith = nullptr;
    // The messages' timer (guarded by mutex).
    OVXEvent *messagesEvent = nullptr;
    OVXEventHandle messagesTimer = 0;

    ~ServiceRemote() { PRESPsParticipantMessage_delete(messages); }

    REDAWorker *worker() const {
        const PRESPsWorkerOfThread f = workerOf.load(std::memory_order_acquire);
        return f != nullptr ? f(workerContext.load(std::memory_order_acquire)) : nullptr;
    }
};

// Holds the table's receiver for a thread that is not one of its receive
// threads: a detach waits for every holder before the receiver may be
// deleted. NULL when it is detached: its receive threads are gone and its
// registrations go with it, so nothing is left to take off or wait for.
// The count is raised before the receiver is read and a detach clears the
// receiver before it reads the count (both sequentially consistent), so a
// holder either sees NULL or is waited for.
class ReceiverUse {
public:
    explicit ReceiverUse(ServiceRemote &table) : table_(table) {
        table_.receiverUsers.fetch_add(1);
        receiver_ = table_.receiver.load();
    }
    ~ReceiverUse() {
        OVX_ASSERT(table_.receiverUsers.load() > 0);
        if (table_.receiverUsers.fetch_sub(1) == 1) {
            table_.receiverUsers.notify_all();
        }
    }
    ReceiverUse(const ReceiverUse &) = delete;
    ReceiverUse &operator=(const ReceiverUse &) = delete;
    MIGRtpsMessageReceiver *receiver() const { return receiver_; }

private:
    ServiceRemote &table_;
    MIGRtpsMessageReceiver *receiver_ = nullptr;
};

// A reader's application acknowledgment to a writer of another process,
// kept until the writer confirms it (PsRemoteAppAck.cpp).
struct AppAckSent {
    std::uint32_t id = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
    bool hasResponse = false;
    std::vector<DDS_Octet> response;
};

// One matched remote endpoint of a local endpoint; its address is the
// engines' cookie for it.
struct Link {
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    PRESPsRemoteWriterCounts counts{};
    // Reader side: when the writer was last heard from (monotonic), and
    // whether its lease still holds.
    std::int64_t heardNs = 0;
    bool alive = true;
    // The pair's reliability as the engine knows it.
    bool reliable = false;
    // Writer side: the remote reader's filter, as its announcement gives
    // it, and its bit in the changes' rejection masks (-1: not filtered).
    std::shared_ptr<const PRESPsReaderFilterProperty> filter;
    std::uint32_t filterGeneration = 0;
    int filterSlot = -1;
    // Reader side: the application acknowledgments the writer has not
    // confirmed, oldest first, the id of the next, when they last went from
    // the oldest (monotonic), and the id the writer last said it waits for.
    std::deque<AppAckSent> appAcks;
    std::uint32_t appAckNextId = 0;
    std::int64_t appAckSentNs = 0;
    std::uint32_t appAckAskedId = 0;
    // Reader side: the writer's changes up to this one were filed, in this
    // link or in an earlier one with the same writer: a writer matched
    // again (its lease ran out while the two could not talk) sends its
    // history again, and what the reader took of it once is not news.
    std::int64_t filedUpTo = 0;
};

// Remote readers the writer filters for: at most one per bit of a change's
// rejection mask; the others filter for themselves.
constexpr int kFilterSlots = 64;

inline std::int64_t snOf(const PRESPsChange *c) { return (static_cast<std::int64_t>(c->sn.high) << 32) | c->sn.low; }

inline MIGRtpsSequenceNumber snOfChange(PRESPsChange *const &c) { return snOf(c); }

// The changes a writer's engine may still send, in sequence-number order.
using ChangeRing = MIGRtpsRing<PRESPsChange *, snOfChange>;

inline bool sameLocator(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    return a.kind == b.kind && a.port == b.port && std::memcmp(a.address, b.address, sizeof a.address) == 0;
}

inline bool hasLocator(const std::vector<OVXNetioLocator> &list, const OVXNetioLocator &loc) {
    return std::any_of(list.begin(), list.end(), [&](const OVXNetioLocator &d) { return sameLocator(d, loc); });
}

struct Candidate {
    PRESPsEndpointBase *local;  // holds a reference
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    DDS_Long policy;
    bool refused;  // by the access control of a secure participant
    bool gone;     // the remote endpoint left
    // The remote endpoint's type is not known yet: not linked, nothing
    // told, its participant asked for the type.
    bool unweighed = false;
};

// What a writer sends before its reliable readers acknowledge: about half
// of what a shared-memory queue (1 MiB) or a receive socket (2 MiB) of the
// defaults holds, so that a fast writer does not overrun its readers into
// repairs. Past half a queue, the changes an acknowledgment releases on the
// receive thread (which never waits for room) would find it full.
constexpr std::size_t kSendWindowBytes = 512 * 1024;
constexpr std::size_t kSendWindowBytesUdp = 1024 * 1024;

// A coherent set a reader receives from writers of another process, kept
// aside until it is whole (PsRemoteCoherent.cpp): named by its writer and
// the writer's first change in it, or for a set that spans a publisher's
// writers, by their participant (entity 0) and the set's number.
struct PendingSet {
    MIGRtpsGuid origin{};
    std::int64_t number = 0;
    // Each writer's part: its last change in the set (0: not told, as from
    // another vendor) and whether all of it has come.
    struct Part {
        MIGRtpsGuid writer;
        std::int64_t last;
        bool whole = false;
    };
    std::vector<Part> parts;
    std::vector<PRESPsChange *> changes;  // each holding a reference, in arrival order
    bool refused = false;                 // whole, but the cache had no room for it yet
};

}  // namespace prespsremote

struct PRESPsRemoteLinks {
    mutable std::mutex mutex;
    std::shared_ptr<prespsremote::ServiceRemote> table;
    PRESPsEndpointBase *endpoint = nullptr;
    bool isWriter = false;
    // Guarded by mutex.
    std::vector<std::unique_ptr<prespsremote::Link>> links;
    // Where a send to every remote reader goes: each locator once, however
    // many readers share it.
    std::vector<OVXNetioLocator> destinations;
    MIGRtpsWriterProtocol *writerEngine = nullptr;
    MIGRtpsReaderProtocol *readerEngine = nullptr;
    // Writers: the changes the engine may still send, in sequence-number
    // order, each holding a reference (the history's own changes, never
    // copies); the last sequence number written and how far every reliable
    // remote reader has acknowledged.
    prespsremote::ChangeRing retained;
    // Writers: while set, the changes an acknowledgment frees go here
    // rather than back to the history's pool, so that the receive thread
    // gives them back once it left the mutex the writing thread waits for.
    std::vector<PRESPsChange *> *releaseLater = nullptr;
    std::int64_t lastWritten = 0;
    // The first change held back from the engine while the writer's group
    // holds a coherent set or is suspended (0: none): from it to
    // lastWritten, the retained changes go to the engine at the release.
    std::int64_t pendingFrom = 0;
    // Writers: the marks of the coherent sets among the retained changes,
    // in sequence-number order; each goes once its last change is let go.
    std::deque<MIGRtpsCoherentMark> coherentSets;
    // Writers of a flow controller: the last change it released; the held
    // changes past it wait for their tokens.
    std::int64_t pacedUpTo = 0;
    // The change past it whose first tokens were paid, and the payload
    // octets they pay for: its fragments go as they are paid.
    std::int64_t paidAheadSn = 0;
    std::size_t paidAheadBytes = 0;
    std::condition_variable acked;  // with mutex: the acknowledgments moved
    // Writers: bumped whenever a filtered remote reader comes, goes or
    // changes its filter, so that a change's rejection mask (made under an
    // older epoch) is no longer trusted: such a change goes to every reader.
    std::uint64_t filterEpoch = 1;
    std::uint64_t filterSlotsUsed = 0;
    // Writers: the last generation given a remote reader's filter; the
    // writer's filters tell a recompiled one by it (never 0).
    std::uint32_t filterGeneration = 0;
    // Writers: the acknowledgments moved under this mutex alone; a blocked
    // write is woken once it is released (wakeAckWaiters).
    bool ackMoved = false;
    // Writers: the changes written that some reliable remote reader has not
    // acknowledged yet, set under mutex whenever that moves (see
    // publishUnacknowledged), read without it: a write counts them holding
    // the writer's mutex, which the acknowledging thread takes in turn to
    // wake it.
    std::atomic<std::int64_t> unacknowledged{0};
    // Writers: how many unacknowledged changes a KEEP_ALL writer without a
    // max_samples keeps before its writes wait (see pacedBound), published
    // with unacknowledged; and, under mutex, what it is sized from: the
    // changes the readers acknowledge a second (smoothed; 0: not measured
    // yet), from when and which change the measure runs, and the payload a
    // change carries (smoothed).
    std::atomic<std::int64_t> pacedBound{0};
    double ackedPerSecond = 0;
    std::int64_t paceFromNs = 0;
    std::int64_t paceFromSn = 0;
    std::int64_t averagePayload = 0;
    // Writers: reliable readers that went quiet (negative) or answered again
    // (positive) since the last tick; the writer's status takes them then,
    // since its mutex comes before this one.
    int activityMoved = 0;
    MIGRtpsGuid lastActivityReader{};
    // Writers: the destinations whose last send found them unreachable, and
    // those newly so since the last tick, which tells the writer's listener
    // (once per destination each time it becomes unreachable).
    std::vector<OVXNetioLocator> unreachable;
    std::vector<PRESDestinationUnreachableEvent> unreachableToTell;
    // Writers: the destinations that refused the last datagram to every
    // remote reader (their receivers had no room); refusedUnknown when
    // memory was short to note them.
    std::vector<OVXNetioLocator> refusedLast;
    bool refusedUnknown = false;
    // Readers: a delivery was refused for want of room since the last tick.
    bool refused = false;
    // Readers: while a datagram is dispatched to the reader, the changes it
    // brings are gathered and filed together at its end, so that the cache
    // is locked and the application woken once per datagram.
    bool gathering = false;
    std::vector<PRESPsChange *> gathered;
    // Readers whose subscriber asks for coherent access: the sets not
    // whole yet, oldest first.
    std::vector<prespsremote::PendingSet> pendingSets;
    // Readers: what each writer linked before had filed when its link went
    // (Link::filedUpTo), for the link that comes if it is matched again;
    // at most kFiledBeforeMax of them.
    std::map<MIGRtpsGuid, std::int64_t, OVXOsapiGuidLess> filedBefore;
    // The receiver the endpoint is registered with (NULL: none).
    MIGRtpsMessageReceiver *registeredWith = nullptr;
    // Readers: announced, so registered before any link: a writer that
    // matches the reader first speaks before the reader links it, and its
    // engine keeps what it said for the link. The engine is made when the
    // first of it arrives: a reader no other process writes to has none.
    bool listening = false;
    // The engines' timer on the participant's event thread. It runs only
    // when something is due: armedAt is the time it runs by (INT64_MAX:
    // nothing due), lowered by whatever makes something due sooner.
    OVXEvent *event = nullptr;
    bool ticking = false;  // the timer is posted (or being posted)
    OVXEventHandle tick = 0;
    std::int64_t armedAt = INT64_MAX;
};

namespace prespsremote {

// ---- The table (PsRemoteTable.cpp)

std::shared_ptr<ServiceRemote> tableOf(const PRESPsService *service, bool create);

// ---- Links (PsRemoteLinks.cpp)

PRESPsRemoteLinks *linksOf(PRESPsEndpointBase *e, bool isWriter, const std::shared_ptr<ServiceRemote> &table);
Link *findLink(PRESPsRemoteLinks *links, const MIGRtpsGuid &guid);
// Registers the endpoint with the table's receiver and starts its timer
// while it has remote endpoints; takes it off and stops the timer when it
// has none. With no links mutex held: taking it off waits for dispatches
// and timer runs that may want that mutex.
void syncRegistration(PRESPsEndpointBase *e, PRESPsRemoteLinks *links);
// A reader announced (on) or going: registered before its first link, or
// only while it has links.
void listenBeforeLinks(PRESPsEndpointBase *reader, const std::shared_ptr<ServiceRemote> &table, bool on);
// The links mutex held: the reader's engine, made now for a reader that
// listens before its first link; NULL for a reader that does not listen
// yet, or when memory runs out.
MIGRtpsReaderProtocol *listeningEngine(PRESPsRemoteLinks *links);
// Whether a local writer serves the remote reader its history.
bool durablePair(PRESPsEndpointBase *localWriter, const Record &reader);
// Links (up) or unlinks a pair; what it pended for monitoring is told once
// its locks are left.
std::uint32_t setLinked(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                        const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up);
// Whether a local writer and a remote reader are linked already with the
// same reliability (a new announcement of the reader): the reader has been
// served the history.
bool linkedAlike(PRESPsEndpointBase *localWriter, const Record &reader);
// A durable writer's history becomes available to the engine's repairs
// before a late-joining durable remote reader is added.
void retainHistory(PRESPsWriter *w, const std::shared_ptr<ServiceRemote> &table);

// ---- Matching (PsRemoteMatch.cpp)

// The local endpoints of the service of one kind (only `only` when given)
// with the same topic and type as each remote endpoint of the other kind,
// each weighed under the bus's mutex.
std::vector<Candidate> candidates(const std::shared_ptr<ServiceRemote> &table, bool localWriters,
                                  PRESPsEndpointBase *only,
                                  const std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> &remotes);
// Weighs the candidates: links the matching pairs and unlinks the others,
// then tells the local endpoints, with no lock held.
void apply(const std::shared_ptr<ServiceRemote> &table, std::vector<Candidate> &found, bool localWriters,
           REDAWorker *worker);

// ---- Sending (PsRemoteSend.cpp)

void releaseRetained(PRESPsRemoteLinks *links, std::int64_t upTo);
// Sends one datagram of an engine: to the remote endpoint of proxy, or to
// every destination once. False when a destination did not take it (its
// receiving queue full, among other reasons): the writer's engine sends
// what it carried again later.
bool sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length);
bool sendDatagramGathered(void *param, void *proxy, const MIGRtpsGatherPiece *pieces, std::size_t count);
void sendDatagramOnce(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length);
MIGRtpsChangeAvailability getChange(void *param, void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change);
MIGRtpsSequenceNumber firstAvailable(void *param);
bool isReplaced(void *param, MIGRtpsSequenceNumber sn);
bool refusedBy(void *param, void *proxy);
void onReaderActivity(void *param, void *proxy, bool active);
void onAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo);
// The links mutex held: publishes what the writer's remote readers have
// not acknowledged (unacknowledged) after a write, an acknowledgment, or a
// reader that came or went.
void publishUnacknowledged(PRESPsRemoteLinks *links);
// The links mutex held: the acknowledgment of all reached upTo at now; the
// readers' pace and the paced bound follow.
void notePace(PRESPsRemoteLinks *links, std::int64_t upTo, std::int64_t now);
// With no lock held, after a call that may have moved the acknowledgments:
// a write waiting for room is woken. Taking the writer's mutex first means
// a write that counted before the move is already waiting, so the
// notification cannot fall between its count and its wait.
void wakeAckWaiters(PRESPsRemoteLinks *links, bool moved);
// The writer's reliable protocol QoS in the engine's terms.
void applyWriterProtocol(const PRESReliableWriterProperty &rw, DDS_Long maxSamples, MIGRtpsWriterProtocolProperty *p);
// The links mutex held: how the writer's engine addresses the remote reader
// l, by what its vendor's implementation reads.
void fitReaderToVendor(PRESPsRemoteLinks *links, Link *l);
// The links mutex held: the changes held back go to the engine, in order.
// unpaced: past what a flow controller has released too.
void flushPendingLocked(PRESPsRemoteLinks *links, std::int64_t now, bool unpaced = false);

// ---- Receiving (PsRemoteReceive.cpp)

// The reader side: a change the engine delivers in order, into the cache.
bool deliverChange(void *param, void *proxy, const MIGRtpsReceivedChange &received);
void onSampleLost(void *param, void *proxy, std::uint64_t count, MIGRtpsSampleLostReason reason);
void onWriterLiveliness(void *, void *proxy);
bool acceptsWriter(void *param, const MIGRtpsGuid *writer);
void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *);
void onDatagramEnd(void *param);
// The links mutex held: files what the datagram gathered (see gathering);
// a reader going away just lets it go.
void fileGatheredLocked(PRESPsRemoteLinks *links, bool file);
// Lets go of what the datagram gathered, unfiled: under the links mutex,
// or as the links go, when no other thread reaches them.
void releaseGathered(PRESPsRemoteLinks *links);
// The links mutex held, after the writer engine ran from before: wakes a
// wait for acknowledgments when the acknowledgment of all readers rose.
void wakeIfAllAckedRoseLocked(PRESPsRemoteLinks *links, MIGRtpsSequenceNumber before);
// The links mutex held: lets go what the datagram gathered of a writer
// being unmatched.
void dropGatheredLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer);

// Whether the reader files a datagram's changes together (see
// PsRemoteReceive.cpp): it never refuses one for want of room.
bool gathers(const PRESPsReader *r);

// ---- Coherent sets (PsRemoteCoherent.cpp)

// Whether the reader's subscriber asks for coherent sets beyond one instance.
bool wantsCoherentSets(const PRESPsRemoteLinks *links);
enum class CoherentOutcome { NOT_IN_SET, HELD, REFUSED };
// The links mutex held, within a delivery: the change joins its coherent
// set (HELD, with a reference of its own), which is filed once whole; or
// it is in none (the caller files it); or it waits in the engine behind a
// set of its writer the cache has no room for yet (REFUSED).
CoherentOutcome holdCoherentLocked(PRESPsRemoteLinks *links, Link *link, const MIGRtpsReceivedChange &rc,
                                   PRESPsChange *c);
// The links mutex held: files the sets that became whole (the engine
// passed their ends, or the cache has room now).
void settleCoherentSetsLocked(PRESPsRemoteLinks *links);
// The links mutex held: the writer is unmatched; the sets it had not sent
// whole are dropped, or filed as they are when the subscriber keeps
// incomplete sets.
void loseCoherentWriterLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer);
// Whether a set not filed yet holds some of the writer's changes.
bool holdsCoherentWriterLocked(PRESPsRemoteLinks *links, const MIGRtpsGuid &writer);
// Lets go of the sets as the links go.
void releaseCoherentSets(PRESPsRemoteLinks *links);

// ---- Application acknowledgment (PsRemoteAppAck.cpp)

// An APP_ACK to a local writer or an APP_ACK_CONF to a local reader, with
// no lock held.
void onAppAckSubmessage(PRESPsRemoteLinks *links, const MIGRtpsReceiveContext &context,
                        const MIGRtpsSubmessage &submessage);
// The links mutex held: a reader's acknowledgments the writer has not
// confirmed go again once app_ack_period has passed; answers when the next
// of them falls due (INT64_MAX: none waits).
std::int64_t resendAppAcksLocked(PRESPsRemoteLinks *links, std::int64_t now);

// ---- The timer (PsRemoteTimers.cpp)

bool tick(void *data, void *, REDAWorker *worker);
// The links mutex held: the timer runs by at (at once when at is past).
void runTimerByLocked(PRESPsRemoteLinks *links, std::int64_t at);
// The links mutex held: a delivery was refused for want of room; it is
// tried again shortly.
void retryRefusedLocked(PRESPsRemoteLinks *links);
// The engines' deadlines (param: the links), within their calls.
void onEngineDeadline(void *param, MIGRtpsNanoseconds at);

}  // namespace prespsremote
