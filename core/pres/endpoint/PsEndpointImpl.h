// The records behind core/pres/PsEndpoint.h, shared by its sources.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/condition/Condition.h"
#include "core/pres/match/EndpointBus.h"
#include "core/reda/IntrusiveHash.h"
#include "core/reda/LockOrder.h"
#include "core/reda/ShortBytes.h"
#include "dds_c/dds_c_time.h"
#include "core/pres/endpoint/PsEndpoint.h"
#include "core/pres/endpoint/reader/PsReaderIndex.h"
#include "core/pres/endpoint/PsStatus.h"

// The two clocks of the endpoints. Every period, expiry and rate
// (deadline, liveliness, lifespan, time-based filter) is timed on the
// monotonic clock, which a step of the system clock does not move; what
// applications and the wire see (source and reception timestamps) is read
// from the participant's external clock, the system clock unless the
// participant names another ("dds.clock.external_clock").
struct PRESPsNow {
    std::int64_t monotonicNs = 0;
    std::int64_t stampNs = 0;  // nanoseconds of the external clock
};
// Both clocks read now.
PRESPsNow PRESPsClock_now(const PRESPsService *service);
// The external clock alone, in nanoseconds.
std::int64_t PRESPsClock_stampNanos(const PRESPsService *service);

// A deadline read from the library's monotonic clock, as the standard
// library's waits take it: their steady clock counts the same nanoseconds.
inline std::chrono::steady_clock::time_point PRESPsClock_steadyAt(std::int64_t monotonicNs) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(monotonicNs));
}

// Whether a QoS duration is infinite: its seconds at the duration's
// infinite value or beyond.
inline bool PRESPsDuration_isInfinite(const OVXNtpTime &t) { return t.sec >= DDS_DURATION_INFINITE_SEC_VALUE; }

// Whether count has reached a resource limit (negative: unlimited).
inline bool PRESPsEndpoint_limitReached(DDS_Long count, DDS_Long limit) { return limit >= 0 && count >= limit; }

// A key hash as a map key.
// Compared as two words: a call to memcmp per probe showed in the profile
// of large caches.
struct PRESPsKey {
    unsigned char value[16];
    std::uint64_t word(int i) const {
        std::uint64_t w = 0;
        std::memcpy(&w, value + 8 * i, 8);
        return w;
    }
    bool operator==(const PRESPsKey &o) const { return ((word(0) ^ o.word(0)) | (word(1) ^ o.word(1))) == 0; }
};
struct PRESPsKeyHasher {
    std::size_t operator()(const PRESPsKey &k) const {
        return static_cast<std::size_t>(k.word(0) * 0x9E3779B97F4A7C15ull ^ k.word(1));
    }
};
// The total order of instance handles: their key hashes as unsigned octets.
struct PRESPsKeyLess {
    static std::uint64_t ordered(std::uint64_t w) {
        if constexpr (std::endian::native == std::endian::little) {
            return __builtin_bswap64(w);
        }
        return w;
    }
    bool operator()(const PRESPsKey &a, const PRESPsKey &b) const {
        const std::uint64_t a0 = ordered(a.word(0));
        const std::uint64_t b0 = ordered(b.word(0));
        return a0 != b0 ? a0 < b0 : ordered(a.word(1)) < ordered(b.word(1));
    }
};

// Who frees a change that is not a local writer's: a remote writer's pool.
struct PRESPsChangeOwner {
    void (*release)(PRESPsChangeOwner *self, struct PRESPsChange *change);
};

// What few changes carry, made on first need: a related sample's identity
// and source, a reply to a topic query, a builtin-topic feed's sample, the
// application's cookie.
struct PRESPsChangeRare {
    MIGRtpsGuid relatedGuid{};
    DDS_SequenceNumber_t relatedSn{};
    MIGRtpsGuid relatedSourceGuid{};
    // What else the write named, for the readers' filters and sample info.
    MIGRtpsGuid sourceGuid{};
    MIGRtpsGuid relatedReaderGuid{};
    DDS_Long priority = 0;
    // A copy a writer sent one reader in reply to a topic query (the
    // query's GUID), not a change of its history (PsTopicQuery.cpp).
    bool topicQueryReply = false;
    unsigned char topicQueryGuid[16] = {};
    // A change fed to a builtin-topic reader (PsBuiltinFeed.cpp) has no
    // writer: it carries the sample discovery made, copied out at each
    // read, and frees it with feedRelease when the last reference goes.
    void *feedSample = nullptr;
    void (*feedRelease)(void *sample) = nullptr;
    // The application's cookie of the write that made it: handed back when
    // the change leaves the writer's history.
    std::vector<unsigned char> cookie;
};

// A change of a writer's history, shared by the readers that received it.
// The payload (encapsulation header included) follows the record in the
// same pooled block, or sits in a heap block when it is larger than the
// pool's bound. Members in decreasing alignment, to spare padding: the
// record and its payload share one block per change of a cache.
struct PRESPsChange {
    PRESPsChange() = default;
    PRESPsChange(const PRESPsChange &) = delete;
    PRESPsChange &operator=(const PRESPsChange &) = delete;
    ~PRESPsChange() { OVXOsapiHeap_delete(rare); }

    PRESPsWriter *writer = nullptr;  // holds a reference of the writer
    // A change received from another process: its pool, which the change
    // holds a reference of (writer is NULL).
    PRESPsChangeOwner *owner = nullptr;
    DDS_SequenceNumber_t sn{};
    PRESPsKey key{};
    OVXNtpTime sourceTimestamp{};
    // Monotonic nanoseconds after which the change is gone (lifespan): from
    // the write for a writer of this process, from its arrival for one of
    // another, whose clock may not agree with ours.
    std::int64_t expiresAt = INT64_MAX;
    MIGRtpsGuid writerGuid{};
    // The identity the change carries for the application: the writer's
    // GUID and sequence number, unless the write gave one.
    MIGRtpsGuid identityGuid{};
    DDS_SequenceNumber_t identitySn{};
    unsigned char *payload = nullptr;
    // The writer's remote readers (by their filter slots) whose filters the
    // change failed, evaluated while remoteFilterEpoch was current.
    std::uint64_t remoteRejected = 0;
    std::uint64_t remoteFilterEpoch = 0;
    // The writer's history: the change's place in its instance and overall.
    PRESPsChange *instanceNext = nullptr;
    PRESPsChangeRare *rare = nullptr;  // NULL until needed (PRESPsChange_rare)
    std::atomic<int> refs{0};
    DDS_Long ownershipStrength = 0;
    std::uint32_t payloadLength = 0;
    // The four octets below end the record on a multiple of 8: a change
    // and its payload share one pooled block per sample of a cache.
    PRESPsChangeKind kind : 8 = PRES_PS_CHANGE_WRITE;
    // The size class of the block in its change pool (PsChangePool.h).
    std::uint8_t sizeClass = 0;
    // The writer's history replaced it (KEEP_LAST) or its lifespan ended:
    // a remote reader that has not got it yet gets a GAP instead.
    std::atomic<bool> replaced{false};
    // Both set before the change is shared, and payloadOnHeap again only
    // once its last reference is gone.
    bool payloadOnHeap : 1 = false;
    // Without rare: the related sample's sequence number is the unknown one
    // (what a write names when it relates to none), else 0.
    bool relatedSnUnknown : 1 = false;
    // A dispose that also unregisters its writer from the instance: what a
    // writer that disposes unregistered instances sends for an unregister
    // (on the wire both status bits).
    bool unregisters : 1 = false;
};

// The change's rare part, made on first need; NULL when the heap is
// exhausted.
PRESPsChangeRare *PRESPsChange_rare(PRESPsChange *change);
// The change's rare part as it reads: its own or the defaults.
const PRESPsChangeRare &PRESPsChange_rareView(const PRESPsChange *change);
// Gives the change the related identity and source a write names; false
// when the heap is exhausted.
bool PRESPsChange_setRelated(PRESPsChange *change, const MIGRtpsGuid &guid, const DDS_SequenceNumber_t &sn,
                             const MIGRtpsGuid &sourceGuid);
// What a content filter sees of the change besides its data.
PRESFilterSampleInfo PRESPsChange_filterInfo(const PRESPsChange *change);

// What endpoints see of their group: its listener (guarded by its mutex)
// and area.
struct PRESPsGroupBase {
    PRESPsService *service = nullptr;
    REDAExclusiveArea *ea = nullptr;
    void *userObject = nullptr;
    std::mutex mutex;
    // Guarded by mutex.
    DDS_Long endpoints = 0;
    PRESPsEndpointListener listener{};
    // listener.mask, changed under mutex: atomic so that an endpoint's data
    // path sees without the mutex that the group wants no status of it.
    std::atomic<std::uint32_t> listenerMask{0};
    // The group data its endpoints announce (guarded by mutex; a QoS change
    // replaces it under the bus's mutex too, then announces them again).
    std::vector<DDS_Octet> groupData;
};

// The instances an endpoint's deadline watches, by when each is due
// (monotonic nanoseconds): a min-heap whose entry for an instance is due
// no later than the instance. Writes only mark the instance watched once;
// an entry that comes due finds a newer write and goes back at its time,
// finds its instance gone or not alive and is dropped, or finds a miss.
// An instance made again under the same key while its old entry waits
// has two; the heap is built again from the instances once such entries
// outnumber them.
struct PRESPsDeadlineEntry {
    std::int64_t dueNs;
    PRESPsKey key;
};
struct PRESPsDeadlineQueue {
    std::vector<PRESPsDeadlineEntry> heap;
    std::int64_t periodNs = 0;         // 0: no deadline watched
    std::int64_t armedAt = INT64_MAX;  // the check's next run asked for
};

struct PRESPsEndpointBase {
    std::atomic<int> refs{1};
    PRESPsGroupBase *groupBase = nullptr;
    PRESPsService *service = nullptr;
    MIGRtpsGuid guid{};
    std::string topicName;
    std::string typeName;
    PRESTypePlugin plugin{};
    void *endpointData = nullptr;
    bool keyed = false;
    REDAExclusiveArea *ea = nullptr;
    PRESPsEndpointListener listener{};  // guarded by mutex
    PRESStatusCondition *statusCondition = nullptr;
    void *userObject = nullptr;
    PRESEndpointBusEntry busEntry{};
    // The remote endpoints matched with it and their protocol state
    // (PsRemoteLinks.cpp); NULL until the first, freed with the endpoint.
    std::atomic<struct PRESPsRemoteLinks *> remote{nullptr};
    // What the endpoint announced: built before it goes on the bus, then
    // read-only (others copy the pointer under the bus's mutex); a QoS
    // change replaces the pointer under the bus's mutex.
    std::shared_ptr<PRESPsRemoteEndpointRecord> announcement;
    // The storage of the list-valued policies its QoS names (user data,
    // properties, data tags, entity name): the caller's record of them goes
    // once the call that gave it returns (PsEndpointLists.cpp).
    std::shared_ptr<struct PRESPsEndpointLists> lists;
    // Held around key-hash computations that use what the plug-in's
    // endpoint data keeps for them (a key stream, a temporary sample): all
    // but instanceToKeyHash of a table that says it is thread safe. A leaf
    // taken with no other lock of the endpoint.
    std::mutex keyHashMutex;
    mutable std::mutex mutex;
    // Changed under mutex; atomic so that a write of an unkeyed writer can
    // check it without taking the mutex a second time.
    std::atomic<bool> enabled{false};
    // Guarded by mutex.
    bool deleted = false;
    // A listener call reads the endpoint's group and service before it
    // enters the entity's area, on a thread that may hold the endpoint past
    // its deletion (a write delivering to it, a pairing telling it): those
    // calls count themselves here, and the deletion sets `retired` (with
    // `deleted`) and waits until none counts, so that the group and the
    // service, which go after the endpoint, are never read freed
    // (PsGroup.cpp).
    std::atomic<std::uint32_t> tellers{0};
    std::atomic<bool> retired{false};
    std::uint32_t statusChanges = 0;
    PRESPublicationMatchStatus matched{};
    PRESIncompatibleQosStatus incompatible{};
    PRESDeadlineMissedStatus deadlineMissed{};
    // The deadline check on the participant's event thread: it runs when
    // the earliest instance is due (guarded by mutex, but for event).
    OVXEvent *event = nullptr;
    OVXEventHandle deadlineEvent = 0;
    PRESPsDeadlineQueue deadline;
    OVXEventHandle livelinessEvent = 0;  // writers with manual liveliness
    // Held while the deadline check is started or stopped (taken before
    // mutex): two QoS changes, or a change and the deletion, on two threads
    // leave one check running, with the period in force, or none.
    std::mutex deadlineControl;
};

// A change a coherent set or a suspension holds back, and from whom: every
// reader (suspension) or only the readers that ask for coherent access.
struct PRESPsHeldChange {
    PRESPsChange *change;
    bool allReaders;
    std::uint64_t set = 0;  // the coherent set it was written in (0: none)
};

struct PRESPsWriterGroup : PRESPsGroupBase {
    PRESPsGroupQos qos{};  // its partition points at joinedPartition
    std::vector<std::string> partitions;
    std::string joinedPartition;
    // Coherent sets and suspension (guarded by mutex): the nesting depths,
    // and the changes held back until both are 0, in write order; holding
    // mirrors "either depth above 0" for the write path's quick look.
    DDS_Long coherentDepth = 0;
    DDS_Long suspendDepth = 0;
    // The open coherent set's number (0: none), unique in the process.
    std::uint64_t openSet = 0;
    std::vector<PRESPsHeldChange> held;
    std::atomic<bool> holding{false};
    // Whether what the writers write now waits for a release before it
    // goes to remote readers: a suspension, or a coherent set the
    // publisher offers.
    std::atomic<bool> holdsRemote{false};
    std::condition_variable released;  // with mutex: held changes delivered
    // The thread that sends for the group's asynchronous writers, started
    // with the first of them and stopped when the group goes (set under
    // mutex; PsWriterGroup.cpp).
    struct AsyncPublisherStop {
        void operator()(struct PRESPsAsyncPublisher *publisher) const;
    };
    std::unique_ptr<struct PRESPsAsyncPublisher, AsyncPublisherStop> asyncPublisher;
};

struct PRESPsReaderGroup : PRESPsGroupBase {
    PRESPsSubscriberGroupQos qos{};
    std::vector<std::string> partitions;
    // The open begin_access brackets (guarded by mutex).
    DDS_Long accessDepth = 0;
};

// What a write reads and changes comes first, together: one instance of a
// large history costs a write as few cache lines as it can.
struct PRESPsWriterInstance {
    PRESPsKey key{};
    PRESPsWriterInstance *hashNext = nullptr;           // in the writer's table
    std::int64_t lastWriteNs = OVXOsapi_monotonicNs();  // deadline
    PRESPsChange *oldest = nullptr;
    PRESPsChange *newest = nullptr;
    DDS_Long count = 0;
    bool registered = true;
    bool disposed = false;
    bool deadlineWatched = false;  // has an entry in the deadline queue
    // The instance's key as the type plug-in serializes it (encapsulation
    // first), kept so that the writer can give the key of a handle back.
    REDAShortBytes serializedKey;
    // Monotonic nanoseconds at which the writer forgets the instance, which
    // its data lifecycle's delays set once it is disposed or unregistered
    // (INT64_MAX: never).
    std::int64_t purgeAtNs = INT64_MAX;
};

// What one matched reader has acknowledged at the application level: every
// sample up through upThrough and those of ranges (first, last: sorted,
// apart, above it). A reader of another process (remote) has its record
// for as long as it is matched; nextId is the id its next acknowledgment
// carries, so that one sent again is taken once.
struct PRESPsAppAckState {
    MIGRtpsGuid reader{};
    std::int64_t upThrough = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    bool remote = false;
    bool idKnown = false;
    std::uint32_t nextId = 0;
};

struct PRESPsWriter : PRESPsEndpointBase {
    PRESPsWriterGroup *group = nullptr;
    PRESPsWriterQos qos{};
    // The history's changes, each sized to its payload.
    struct PRESPsChangePool *changePool = nullptr;
    // The type's bound on a serialized sample (0 when unbounded).
    std::uint32_t sampleBound = 0;
    // The type's key hash is an MD5 digest (set at enable).
    bool keyHashIsDigest = false;
    // The encapsulation the payloads go out with, set at enable from the
    // representation, which stays as it is from then on.
    std::uint16_t payloadEncapsulation = 0;
    // An asynchronous writer's place in its flow controller (NULL: the
    // writer sends as it writes). Set under mutex; the controller's release
    // reads it without.
    std::atomic<struct PRESFlowControllerFlow *> flow{nullptr};
    // Guarded by mutex.
    std::condition_variable_any space;
    // Writes waiting on space: an acknowledgment wakes the writer (and
    // takes its mutex to do so) only while some wait.
    std::atomic<int> spaceWaiters{0};
    REDAIntrusiveHash<PRESPsWriterInstance, PRESPsKey, &PRESPsWriterInstance::key, &PRESPsWriterInstance::hashNext,
                      PRESPsKeyHasher>
        instances;
    // The instance records, and those given back, linked through their
    // storage for reuse (guarded by mutex; the pool owns them).
    REDAIndexedPool<PRESPsWriterInstance> instancePool{"PRESPsWriterInstance"};
    void *spareInstances = nullptr;
    DDS_Long historyCount = 0;
    std::int64_t nextSn = 1;
    std::vector<PRESPsReader *> readers;  // matched, each holding a reference
    // Liveliness: the last write or assertion, whether the writer is alive
    // since, and the number of its changes between alive and not, which
    // orders what its readers are told of them (guarded by mutex).
    std::int64_t lastAssertNs = OVXOsapi_monotonicNs();
    bool alive = true;
    std::uint64_t livelinessEpoch = 0;
    // The participant's word of its last manual assertion, which every
    // write notes (set at enable; NULL for no participant).
    std::atomic<std::int64_t> *participantManualNs = nullptr;
    PRESLivelinessLostStatus livelinessLost{};
    MIGRtpsGuid relatedReader{};  // guarded by mutex
    // The readers of the writer's topic it did not match, with the policy
    // that kept them apart (guarded by mutex).
    std::vector<std::pair<MIGRtpsGuid, DDS_Long>> unmatchedReaders;
    // The original writers writes named, with their last sequence numbers
    // (guarded by mutex).
    std::vector<std::pair<MIGRtpsGuid, DDS_SequenceNumber_t>> originalWriters;
    // Writer-loaned samples (guarded by mutex): out with the application,
    // and back in the pool.
    std::vector<void *> loans;
    std::vector<void *> freeLoans;
    // Cookies of changes the history let go under the lock, waiting to be
    // handed to the listener once it is released (guarded by mutex).
    std::vector<std::vector<unsigned char>> removedCookies;
    // The readers' filters applied before delivery (PsWriterFilter.cpp);
    // NULL until the writer is given its filter classes.
    struct PRESPsWriterFilterState *filterState = nullptr;
    // Whether filterState holds local readers' filters (set and cleared
    // under its mutex): with none, and no reader of a write with a filter,
    // the write makes no filter call.
    std::atomic<bool> filterTracking{false};
    // Whether a remote reader's filter is applied on the writer's side (set
    // under the links' mutex as filtered remote readers come and go): with
    // none, a write makes no remote filter call.
    std::atomic<bool> remoteFiltering{false};
    // The extension statuses (PsStatus.cpp), guarded by mutex. The
    // reliable queue moves with historyCount on the write path.
    PRESReliableQueueStatus reliableQueue{
        PRES_RELIABLE_QUEUE_NO_EVENT, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0, 0, 0};
    bool aboveHighWatermark = false;
    PRESLivelinessChangedStatus readerActivity{};
    PRESServiceRequestAcceptedStatus serviceRequest{};
    PRESDataWriterCacheStatus cache{};
    PRESDataWriterProtocolStatus protocol = PRESDataWriterProtocolStatus_initial();
    std::vector<std::pair<MIGRtpsGuid, PRESDataWriterProtocolStatus>> readerProtocol;
    // Application acknowledgments of the matched readers that give them
    // (guarded by mutex; PsAppAck.cpp). Untouched by writes: a local
    // reader's record is made when it first acknowledges, a remote one's
    // when it is matched. appAcked (with mutex) wakes the waits when
    // acknowledgments or the matched readers change.
    std::vector<PRESPsAppAckState> appAcks;
    std::condition_variable appAcked;
    // An asynchronous writer's changes for the readers of the process's
    // other participants, held as those of other processes are until its
    // controller pays for them, in number order, each with the readers it
    // goes to, each referenced (guarded by mutex; PsRemoteSend.cpp). How far
    // the controller paid and how many changes wait are read without it.
    struct PacedLocalChange {
        PRESPsChange *change;
        std::int64_t sn;
        std::vector<PRESPsReader *> readers;
    };
    std::deque<PacedLocalChange> pacedLocal;
    std::atomic<std::int64_t> pacedLocalPaid{0};
    std::atomic<int> pacedLocalWaiting{0};
    std::condition_variable pacedLocalDelivered;  // with mutex: none waits
    // The purge of instances its data lifecycle's delays let go, on the
    // participant's event thread: posted idle at enable when a delay is
    // finite, run when the earliest instance is due (PsWriterPurge.cpp).
    // Guarded by mutex, but for the handle, which deadlineControl guards.
    OVXEventHandle purgeEvent = 0;
    std::int64_t purgeArmedAt = INT64_MAX;
    // Changes reliable readers of this process refused for want of room,
    // in write order, each holding a reference of its change and reader:
    // offered again, in their order per reader, by the next write to that
    // reader and by an event on the participant's event thread until each
    // fits (PsWriterOwed.cpp). Guarded by mutex; one thread offers at a
    // time (draining), holding no lock while it delivers; the count is read
    // without the mutex by the write path.
    struct OwedChange {
        PRESPsReader *reader;
        PRESPsChange *change;
    };
    std::deque<OwedChange> owed;
    std::atomic<int> owedCount{0};
    bool draining = false;
    OVXEventHandle owedEvent = 0;
};

// A write's matched readers, each holding a reference, and whether the
// writer's filtering spares it the change.
struct PRESPsReaderSnapshot {
    static constexpr std::size_t kFixed = 16;
    struct Entry {
        PRESPsReader *reader;
        bool skip;
    };
    // Left unset until add fills it (count says how far): a write need
    // not clear all of it.
    std::array<Entry, kFixed> fixed;
    std::vector<Entry> more;
    std::size_t count = 0;
    void add(PRESPsReader *r);
    Entry &at(std::size_t i) { return i < kFixed ? fixed[i] : more[i - kFixed]; }
};

// The reader's filter as its writers see it (immutable once made).
struct PRESPsReaderFilterProperty {
    std::string className;
    std::string expression;
    std::string parameterBlock;  // each parameter zero-terminated
    DDS_Long parameterCount = 0;
    const void *typeCode = nullptr;
};

struct PRESPsReaderInstance;

// Samples of a reader's cache counted by their states, [sample state][view
// state][instance state] (each state's bit number): a read or query
// condition triggers while a cell within its masks is above 0.
struct PRESPsStateTally {
    DDS_Long n[2][2][3];
};

// The most query and index conditions (conditions with a filter or an
// index) of one reader: each has a bit in the samples' queryMatches.
inline constexpr int kPRESPsReaderMaxQueryConditions = 32;

// A sample of the reader's cache: the shared change with the reader's own
// states.
struct PRESPsReaderSample {
    PRESPsChange *change = nullptr;
    PRESPsReaderInstance *instance = nullptr;
    PRESPsReaderSample *next = nullptr;
    PRESPsReaderSample *prev = nullptr;
    // Nanoseconds of the external clock: an NTP time would take 16 bytes
    // with its padding, in a record that is one per sample of the cache.
    std::int64_t receptionNs = 0;
    // The query conditions (by bit) whose filter keeps the sample.
    std::uint32_t queryMatches = 0;
    DDS_Long disposedGeneration = 0;
    DDS_Long noWritersGeneration = 0;
    bool read = false;
    bool taken = false;  // handed out by a take: no longer in the cache
};

// The live writers of a reader's instance, in the order they came: the
// first in the record (most instances have one writer), the others in a
// heap array.
class PRESPsWriterSet {
public:
    PRESPsWriterSet() = default;
    PRESPsWriterSet(const PRESPsWriterSet &) = delete;
    PRESPsWriterSet &operator=(const PRESPsWriterSet &) = delete;
    ~PRESPsWriterSet() { OVXOsapiHeap_freeArray(more_); }

    bool empty() const { return count_ == 0; }
    void clear() { count_ = 0; }
    bool contains(const MIGRtpsGuid &g) const {
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (OVXOsapiGuid_equals(at(i), g)) {
                return true;
            }
        }
        return false;
    }
    // Adds g at the end; false, nothing changed, when the heap is exhausted.
    bool add(const MIGRtpsGuid &g) {
        if (count_ >= 1 && count_ - 1 == capacity_) {
            const std::uint32_t capacity = capacity_ == 0 ? 3 : capacity_ * 2;
            auto *more = OVXOsapiHeap_allocateArray<MIGRtpsGuid>(capacity, "PRESPsWriterSet");
            if (more == nullptr) {
                return false;
            }
            if (capacity_ != 0) {
                std::memcpy(more, more_, capacity_ * sizeof(MIGRtpsGuid));
            }
            OVXOsapiHeap_freeArray(more_);
            more_ = more;
            capacity_ = capacity;
        }
        at(count_++) = g;
        return true;
    }
    void remove(const MIGRtpsGuid &g) {
        std::uint32_t kept = 0;
        for (std::uint32_t i = 0; i < count_; ++i) {
            if (!OVXOsapiGuid_equals(at(i), g)) {
                at(kept++) = at(i);
            }
        }
        count_ = kept;
    }

private:
    MIGRtpsGuid &at(std::uint32_t i) { return i == 0 ? first_ : more_[i - 1]; }
    const MIGRtpsGuid &at(std::uint32_t i) const { return i == 0 ? first_ : more_[i - 1]; }

    MIGRtpsGuid first_{};
    MIGRtpsGuid *more_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;  // of more_
};

// What few instances need, made on first need: the writers a reader that
// recovers instance states lost while they kept the instance alive, and
// the instance's owner under exclusive ownership.
struct PRESPsReaderInstanceRare {
    std::vector<MIGRtpsGuid> lostWriters;
    MIGRtpsGuid owner{};
    DDS_Long ownerStrength = -1;
};

struct PRESPsReaderInstance {
    PRESPsReaderInstance() = default;
    PRESPsReaderInstance(const PRESPsReaderInstance &) = delete;
    PRESPsReaderInstance &operator=(const PRESPsReaderInstance &) = delete;
    ~PRESPsReaderInstance() { OVXOsapiHeap_delete(rare); }

    // The record is one per instance of a reader's cache: members in
    // decreasing alignment, so that it carries no padding, links to other
    // instances as indices of the reader's instance pool (half the room of
    // pointers), the treap priority drawn from seq rather than kept, and
    // what only a look-up or a delivery reads ahead of what few calls do.
    PRESPsKey key{};
    // Next to the key: a look-up walks the chain on one cache line per
    // record.
    PRESPsReaderInstance *hashNext = nullptr;  // in the reader's table
    PRESPsReaderSample *head = nullptr;
    PRESPsReaderSample *tail = nullptr;
    // The first sample not yet read (every sample before it was), and how
    // many are not read: a read of NOT_READ samples starts there.
    PRESPsReaderSample *firstUnread = nullptr;
    PRESPsWriterSet liveWriters;
    // The source timestamp of the newest write accepted, in two parts (an
    // NTP time would bring its padding), and when it was accepted.
    std::int64_t lastSourceSec = 0;
    std::int64_t lastAcceptedNs = 0;
    std::int64_t lastWriteNs = OVXOsapi_monotonicNs();  // deadline
    // The instance's place in the reader's order of instances (creation).
    std::uint64_t seq = 0;
    // Its links in the reader's sets of instances that hold samples (in
    // instance order and in handle order) and that hold unread samples.
    PRESPsOrderedLinks holdingLinks;
    PRESPsOrderedLinks byHandleLinks;
    PRESPsOrderedLinks unreadLinks;
    std::uint32_t lastSourceFrac = 0;
    DDS_Long disposedGeneration = 0;
    DDS_Long noWritersGeneration = 0;
    DDS_Long count = 0;
    DDS_Long loaned = 0;  // taken samples not yet finished
    DDS_Long unreadCount = 0;
    // Its own index in the reader's instance pool, and its neighbours in
    // creation order there (REDAIndexedPool::NONE at the ends).
    std::uint32_t poolIndex = 0;
    std::uint32_t nextInstance = 0;
    std::uint32_t prevInstance = 0;
    // State bits (PRES_*_INSTANCE_STATE, PRES_*_VIEW_STATE), each one octet.
    std::uint8_t instanceState = PRES_ALIVE_INSTANCE_STATE;
    std::uint8_t viewState = PRES_NEW_VIEW_STATE;
    // Flags of one octet (the record has no room for another).
    bool serializedKeyIsSample : 1 = false;
    bool accepted : 1 = false;
    bool deadlineWatched : 1 = false;          // has an entry in the deadline queue
    PRESPsReaderInstanceRare *rare = nullptr;  // NULL until needed
    // The key as the plug-in serializes it alone (or, for a plug-in without
    // key serialization, the whole sample), from the first write that
    // arrived: what get_key_value gives back.
    REDAShortBytes serializedKey;

    // The priority of its nodes in the reader's ordered sets.
    std::uint32_t priority() const { return PRESPsOrderedSet_priorityOf(seq); }
    OVXNtpTime lastSourceTimestamp() const { return OVXNtpTime{lastSourceSec, lastSourceFrac}; }
    void setLastSourceTimestamp(const OVXNtpTime &t) {
        lastSourceSec = t.sec;
        lastSourceFrac = t.frac;
    }
};

// The reader's instance records.
using PRESPsReaderInstancePool = REDAIndexedPool<PRESPsReaderInstance>;

// The reader's sets of instances: in instance order (what read and take
// walk) and in handle order (what the next instance after a handle needs).
using PRESPsInstancesInOrder = PRESPsOrderedSet<PRESPsReaderInstance, &PRESPsReaderInstance::holdingLinks,
                                                std::uint64_t, &PRESPsReaderInstance::seq, std::less<std::uint64_t>>;
using PRESPsUnreadInstances = PRESPsOrderedSet<PRESPsReaderInstance, &PRESPsReaderInstance::unreadLinks, std::uint64_t,
                                               &PRESPsReaderInstance::seq, std::less<std::uint64_t>>;
using PRESPsInstancesByHandle = PRESPsOrderedSet<PRESPsReaderInstance, &PRESPsReaderInstance::byHandleLinks, PRESPsKey,
                                                 &PRESPsReaderInstance::key, PRESPsKeyLess>;

// The reader's instances by key.
using PRESPsReaderInstanceTable = REDAIntrusiveHash<PRESPsReaderInstance, PRESPsKey, &PRESPsReaderInstance::key,
                                                    &PRESPsReaderInstance::hashNext, PRESPsKeyHasher>;

// One read or take handed out until finish.
struct PRESPsReaderLoan {
    std::vector<void *> data;
    std::vector<DDS_SampleInfo> infoStore;
    std::vector<DDS_SampleInfo *> infos;
    std::vector<PRESPsReaderSample *> samples;
    bool took = false;
    // Which of the record's loans this is: the record and its arrays are
    // lent again once finished.
    std::uint64_t serial = 0;
};

// A named index of a reader (guarded by the reader's mutex): its
// comparison of sample records, and how many index conditions select by it.
struct PRESPsReaderIndex {
    std::string name;
    PRESPsIndexCompareFunction compare = nullptr;
    DDS_Long conditions = 0;
};

struct PRESPsReaderCondition {
    PRESPsReader *reader = nullptr;
    PRESPsReadCondition *condition = nullptr;
    std::uint32_t sampleMask = PRES_ANY_STATE;
    std::uint32_t viewMask = PRES_ANY_STATE;
    std::uint32_t instanceMask = PRES_ANY_STATE;
    PRESPsSampleFilterFunction filter = nullptr;
    void *filterData = nullptr;  // guarded by the reader's mutex
    // An index condition: its index (which outlives it) and the record the
    // samples it selects compare equal to. Read-only after creation.
    PRESPsReaderIndex *index = nullptr;
    DDS_SampleInfo indexKey{};
    // Guarded by the reader's mutex. A query condition counts the samples
    // its filter keeps; a read condition reads the reader's tally.
    std::uint32_t queryBit = 0;  // 0 without a filter
    PRESPsStateTally tally{};
    bool trigger = false;
};

// A reader's topic queries. Those the library did not delete before the
// reader went are freed with it, with no callback: nothing is left to tell.
struct PRESPsReaderTopicQueries {
    PRESPsReaderTopicQueries() = default;
    PRESPsReaderTopicQueries(const PRESPsReaderTopicQueries &) = delete;
    PRESPsReaderTopicQueries &operator=(const PRESPsReaderTopicQueries &) = delete;
    ~PRESPsReaderTopicQueries();  // PsTopicQuery.cpp
    std::vector<struct PRESTopicQuery *> list;
};

// A not-alive instance the reader's lifecycle purges at dueNs (monotonic
// nanoseconds): the instance made under key as seq, while it still is in
// state with generations summing to generation (else it lived again, or
// went and came back, since).
struct PRESPsPurgeEntry {
    std::int64_t dueNs;
    PRESPsKey key;
    std::uint64_t seq;
    DDS_Long generation;
    std::uint8_t state;
};

// The writers whose refused change a reader remembers at most.
inline constexpr std::size_t kPRESPsReaderRefusedWriters = 64;

struct PRESPsReader : PRESPsEndpointBase {
    PRESPsReaderGroup *group = nullptr;
    PRESPsReaderQos qos{};
    // The sample records: taken once and never given back (spareSamples
    // keeps them for reuse), so they need no header of their own.
    REDAIndexedPool<PRESPsReaderSample> samplePool{"PRESPsReaderSample"};
    // The instance records; the sets below name them by their indices.
    PRESPsReaderInstancePool instancePool{"PRESPsReaderInstance"};
    // Sample records given back, linked by next, for reuse (guarded by
    // mutex; the pool owns them).
    PRESPsReaderSample *spareSamples = nullptr;
    std::condition_variable_any room;  // with mutex: a take made room
    std::uint64_t roomEpoch = 0;       // guarded by mutex; counts those takes
    std::uint32_t roomWaiters = 0;     // guarded by mutex: writers waiting on room
    // Per reliable writer, its change last refused for want of room, which
    // it offers again until it fits (guarded by mutex).
    struct RefusedChange {
        MIGRtpsGuid writer;
        DDS_SequenceNumber_t sn;
    };
    std::vector<RefusedChange> refusedForRoom;
    // The content filter: set before the reader is enabled and fixed from
    // then on, so that deliveries run it before taking the mutex. The users
    // count the deliveries running it; once closed (the reader is going)
    // none starts and the last one out wakes the closer.
    PRESPsSampleFilterFunction filter = nullptr;
    void *filterData = nullptr;
    std::atomic<int> filterUsers{0};
    std::atomic<bool> filterClosed{false};
    // Guarded by mutex.
    PRESPsReaderInstanceTable instances;
    // The instances that hold samples, so that read and take cost what
    // they return and not the size of the cache: all of them in instance
    // order and in handle order, and those that hold unread samples.
    PRESPsInstancesInOrder holding{&instancePool};
    PRESPsInstancesByHandle holdingByHandle{&instancePool};
    PRESPsUnreadInstances unread{&instancePool};
    std::uint64_t nextInstanceSeq = 0;
    PRESPsReaderInstance *firstInstance = nullptr;
    PRESPsReaderInstance *lastInstance = nullptr;
    DDS_Long sampleCount = 0;
    std::vector<PRESPsWriter *> writers;  // matched (not referenced)
    std::vector<PRESPsReaderLoan *> loans;
    std::vector<PRESPsReaderLoan *> freeLoans;
    std::uint64_t lastLoanSerial = 0;
    // A sample of the plug-in's that a finished loan gave back, kept for
    // the next take (guarded by mutex): a take and its return then pass it
    // through no pool of the plug-in's. The plug-in gets it back with the
    // cache.
    void *spareSample = nullptr;
    std::vector<PRESPsReaderCondition *> conditions;
    std::list<PRESPsReaderIndex> indexes;  // stable places for the conditions
    PRESPsStateTally tally{};
    // Made with the first query or index condition: most readers have none.
    std::unique_ptr<std::array<PRESPsReaderCondition *, kPRESPsReaderMaxQueryConditions>> queryConditions;
    // The bits of the queryConditions slots in use, so that accepting a
    // sample need not scan them all.
    std::uint32_t queryBits = 0;
    PRESSampleRejectedStatus rejected{};
    PRESSampleLostStatus lost{};
    // Matched writers of other processes (guarded by mutex), counted alive.
    DDS_Long remoteWriters = 0;
    // The alive count when the liveliness status was last read with a reset.
    DDS_Long reportedAliveCount = 0;
    // The matched writers whose liveliness changed, with the writer's epoch
    // of the last change told (an older one is stale) and whether it left
    // them alive; a matched writer not listed is alive. And the writer the
    // liveliness status names once one changed.
    struct WriterLiveliness {
        PRESPsWriter *writer;
        std::uint64_t epoch;
        bool alive;
    };
    std::vector<WriterLiveliness> writerLiveliness;
    MIGRtpsGuid livelinessWriter{};
    bool hasLivelinessWriter = false;
    // What matched writers see of the reader's content filter (guarded by
    // mutex; set by PRESPsReader_setContentFilterProperty) and how many
    // times it was set (0: never).
    std::shared_ptr<const PRESPsReaderFilterProperty> filterProperty;
    std::atomic<std::uint32_t> filterGeneration{0};
    // Guarded by mutex: the writer a request/reply reader answers, and the
    // writers of its topic it did not match with the policy that kept them
    // apart.
    MIGRtpsGuid relatedWriter{};
    std::vector<std::pair<MIGRtpsGuid, DDS_Long>> unmatchedWriters;
    // The extension statuses and what a liveliness setter stored
    // (PsStatus.cpp), guarded by mutex.
    DDS_Long sampleCountPeak = 0;
    DDS_Long notAliveCount = 0;
    DDS_Long notAliveCountChange = 0;
    PRESDataReaderCacheStatus cache{};
    PRESDataReaderProtocolStatus protocol{};
    std::vector<std::pair<MIGRtpsGuid, PRESDataReaderProtocolStatus>> writerProtocol;
    // The writers of the library's remote-writer queues (PsWriterQueue.cpp),
    // guarded by mutex; emptied when the reader is destroyed, so that
    // nothing is fed to it after.
    std::set<MIGRtpsGuid, OVXOsapiGuidLess> remoteWriterQueues;
    // The reader's topic queries in creation order (PsTopicQuery.cpp),
    // guarded by mutex; no callback runs under it.
    PRESPsReaderTopicQueries topicQueries;
    // The purges of the reader data lifecycle (PsReaderPurge.cpp), guarded
    // by mutex: a min-heap by due time, and its event on the participant's
    // event thread (0 while neither delay is finite), armed for the heap's
    // top.
    std::vector<PRESPsPurgeEntry> purges;
    OVXEventHandle purgeEvent = 0;
    std::int64_t purgeArmedAt = INT64_MAX;
};

// Inline: every write fills a snapshot under its writer's mutex.
inline void PRESPsReaderSnapshot::add(PRESPsReader *r) {
    r->refs.fetch_add(1, std::memory_order_relaxed);
    if (count < kFixed) {
        fixed[count] = {r, false};
    } else {
        more.push_back({r, false});
    }
    ++count;
}

// The reader's instance of a pool index; NULL for REDAIndexedPool::NONE.
inline PRESPsReaderInstance *PRESPsReader_instanceAt(const PRESPsReader *r, std::uint32_t index) {
    return index != PRESPsReaderInstancePool::NONE ? r->instancePool.at(index) : nullptr;
}

// The key hash of a sample as the endpoint's plug-in computes it; false
// without a sample or a key-hash function, or when the plug-in fails. Under
// the endpoint's key-hash mutex unless the plug-in's table says it needs
// none.
inline bool PRESPsEndpoint_keyHashOf(PRESPsEndpointBase *e, const void *sample, PRESTypePluginKeyHash *hash) {
    if (sample == nullptr || e->plugin.instanceToKeyHash == nullptr) {
        return false;
    }
    if (e->plugin.keyHashThreadSafe != 0) {
        return e->plugin.instanceToKeyHash(e->endpointData, hash, sample) != 0;
    }
    REDALeafLock lock(e->keyHashMutex);
    return e->plugin.instanceToKeyHash(e->endpointData, hash, sample) != 0;
}

// The reader's mutex held: whether it matches as many writers (of this
// process and others) as its max_remote_writers allows; a writer beyond
// them is not matched (it is weighed again when either is announced again).
inline bool PRESPsReader_writerLimitReachedLocked(const PRESPsReader *r) {
    const DDS_Long limit = r->qos.reader_resource_limits.max_remote_writers;
    return limit > 0 && r->matched.currentCount >= limit;
}

// ---- Shared helpers (PsGroup.cpp) ----

void PRESPsEndpoint_setReason(std::uint32_t *failReason, std::uint32_t reason);
void PRESPsChange_addRef(PRESPsChange *change);
void PRESPsChange_release(PRESPsChange *change);
void PRESPsEndpoint_release(PRESPsEndpointBase *endpoint, bool isWriter);
// Raises status bits on the endpoint (under its mutex) and returns them.
void PRESPsEndpoint_raiseLocked(PRESPsEndpointBase *self, std::uint32_t bits);
// Under the endpoint's mutex: gives its status changes to its status
// condition, so that conditions see the changes in the order the endpoint
// made them.
void PRESPsEndpoint_updateConditionLocked(PRESPsEndpointBase *self, REDAWorker *worker);
// With no lock held: the first listener whose mask has the bits: own (the
// endpoint's, as read under its mutex), its group's, the service's. The
// call is made in the entity's area with the listener as it stands then,
// and not at all once the endpoint is deleted.
void PRESPsEndpoint_callListener(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, std::uint32_t bits,
                                 PRESPsServiceListenerSlot slot, const void *status, REDAWorker *worker);
// Called (when set) as a listener call of the endpoint (or a telling of its
// data) begins, before it looks at the endpoint's group and service: lets a
// test delete the endpoint's entities right there.
inline constinit std::atomic<void (*)(const PRESPsEndpointBase *)> PRESPsEndpoint_onTell{nullptr};
// The endpoint's status of a listener slot as it stands now, its change not
// cleared, into record (room octets); false for a slot whose events carry
// no status record, or too little room (PsGroupCalls.cpp).
bool PRESPsEndpoint_readListenerStatus(PRESPsEndpointBase *self, PRESPsServiceListenerSlot slot, void *record,
                                       std::size_t room, REDAWorker *worker);
// Whether the slot's events carry a status the endpoint can read again.
bool PRESPsEndpoint_hasListenerStatus(const PRESPsEndpointBase *self, PRESPsServiceListenerSlot slot);
// After the endpoint's mutex is left: status condition, then the listener
// (PRESPsEndpoint_callListener).
void PRESPsEndpoint_notify(PRESPsEndpointBase *self, std::uint32_t bits, PRESPsServiceListenerSlot slot,
                           const void *status, REDAWorker *worker);
// The data-on-readers listener of the reader's group or service, when one
// takes the call: true when it was called.
bool PRESPsEndpoint_notifyDataOnReaders(PRESPsEndpointBase *self, REDAWorker *worker);
bool PRESPsGroup_notifyDataOnReaders(PRESPsGroupBase *self, REDAWorker *worker);
// The bus's pair function.
void PRESPsEndpoint_pair(void *writer, void *reader, bool paired);
// Completes the endpoint's announcement from its state (PsServiceRemote.cpp);
// without heap the endpoint goes unannounced to the service's queries.
void PRESPsEndpoint_recordAnnouncement(PRESPsEndpointBase *self, bool isWriter);
// The bus's refresh function: under the bus's mutex, replaces an announced
// endpoint's announcement by one made from its state now (queries keep the
// record they hold); on allocation failure the old one stays.
void PRESPsEndpoint_refreshAnnouncement(void *endpoint);
// Announces (or unannounces) on the bus, then tells the endpoints matched
// or unmatched of it and replays durable history to late joiners.
void PRESPsEndpoint_announce(PRESPsEndpointBase *self, bool announce, REDAWorker *worker);
// A change of what matching reads: apply runs under the bus's mutex, then
// the endpoint (when given) and every endpoint of group (when given) are
// matched again with the endpoints they know, and what changed is told as
// after an announcement. Pairs that still match are left as they are.
void PRESPsEndpoint_rematch(PRESPsEndpointBase *endpoint, const PRESPsGroupBase *group,
                            const std::function<void()> &apply, REDAWorker *worker);

// Starts the endpoint's deadline check when its deadline is finite
// (PsDeadline.cpp); stops it (waiting for a check running elsewhere); the
// restarts follow a deadline the QoS changed, with the period then in force.
void PRESPsWriter_startDeadline(PRESPsWriter *writer);
void PRESPsWriter_restartDeadline(PRESPsWriter *writer);
void PRESPsReader_restartDeadline(PRESPsReader *reader);
// Starts the writer's liveliness check when its liveliness is manual with a
// finite lease (stopped with the deadline check).
void PRESPsWriter_startLiveliness(PRESPsWriter *writer);
void PRESPsReader_startDeadline(PRESPsReader *reader);
// Starts the reader's purges when a delay of its data lifecycle is finite
// and they are not started yet (enabling, a QoS change); stops them
// (waiting for a purge running elsewhere) as the reader goes
// (PsReaderPurge.cpp).
void PRESPsReader_startPurges(PRESPsReader *reader);
void PRESPsReader_stopPurges(PRESPsReader *reader);
void PRESPsEndpoint_stopDeadline(PRESPsEndpointBase *endpoint);
// The endpoint's mutex held: queues an instance the deadline does not
// watch yet, due a period after lastWriteNs; false when it cannot.
bool PRESPsEndpoint_queueDeadlineLocked(PRESPsWriter *endpoint, const PRESPsKey &key, std::int64_t lastWriteNs);
bool PRESPsEndpoint_queueDeadlineLocked(PRESPsReader *endpoint, const PRESPsKey &key, std::int64_t lastWriteNs);
// The endpoint's mutex held: an instance written, or alive again, is
// watched from its last write on. Costs a write one test once watched.
template <typename Endpoint, typename Instance>
inline void PRESPsEndpoint_watchDeadlineLocked(Endpoint *endpoint, Instance &inst) {
    if (!inst.deadlineWatched && endpoint->deadline.periodNs != 0) {
        inst.deadlineWatched = PRESPsEndpoint_queueDeadlineLocked(endpoint, inst.key, inst.lastWriteNs);
    }
}

// The course of every endpoint QoS change: refused on a deleted endpoint
// and, once it is enabled, when a policy its history, cache or matching
// were built on would change (sameFixed); the deadline check is stopped
// while its period changes; apply(enabled) runs under the bus's mutex and
// the endpoint's, and the endpoint's pairs are weighed again.
template <typename Endpoint, typename Qos, typename SameFixed, typename Apply>
bool PRESPsEndpoint_changeQos(Endpoint *self, std::uint32_t *failReason, const Qos *qos, SameFixed sameFixed,
                              Apply apply, void (*restartDeadline)(Endpoint *), REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || qos == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    bool enabled = false;
    {
        REDALeafLock lock(self->mutex);
        if (self->deleted) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        enabled = self->enabled;
        if (enabled && !sameFixed(self->qos, *qos)) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_IMMUTABLE_POLICY);
            return false;
        }
    }
    // Compared as the change is made: another change may come between.
    bool deadlineChanged = false;
    PRESPsEndpoint_rematch(
        self, nullptr,
        [&] {
            REDALeafLock lock(self->mutex);
            deadlineChanged = enabled && !OVXNtpTime_equal(self->qos.deadline, qos->deadline);
            apply(enabled);
        },
        worker);
    if (deadlineChanged) {
        restartDeadline(self);
    }
    return true;
}

// Enables the endpoint once. prepareLocked, the endpoint's mutex held,
// readies what an enabled endpoint needs (false, the reason set, when it
// cannot); started runs once the mutex is given back, before the endpoint
// is announced.
template <typename Endpoint, typename Prepare, typename Started>
bool PRESPsEndpoint_enable(Endpoint *self, std::uint32_t *failReason, Prepare prepareLocked, Started started,
                           REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        if (self->enabled) {
            return true;
        }
        if (!prepareLocked()) {
            return false;
        }
        self->enabled = true;
    }
    started();
    PRESPsEndpoint_announce(self, true, worker);
    return true;
}

// ---- Owned list-valued policies (PsEndpointLists.cpp) ----

// Copies the lists qos names into the endpoint's own storage and points qos
// at it; the storage they named before may then go. On an exhausted heap
// the lists are left empty (logged).
void PRESPsWriter_ownQosLists(PRESPsWriter *self, PRESPsWriterQos *qos);
void PRESPsReader_ownQosLists(PRESPsReader *self, PRESPsReaderQos *qos);

// ---- Builtin-topic feeds (PsBuiltinFeed.cpp) ----

// A fed change's sample copied into sample (from the reader's pool); the
// sample, or NULL (sample returned) when the copy fails.
void *PRESPsChange_copyFedSample(PRESPsReader *reader, const PRESPsChange *change, void *sample);
// Frees a fed change whose last reference went.
void PRESPsChange_freeFed(PRESPsChange *change);
// Keeps the instance's key from a fed sample. Called with the reader's mutex.
void PRESPsReader_keepFedKeyI(PRESPsReader *reader, PRESPsReaderInstance *inst, const void *sample);

// ---- Writer to reader (PsReader.cpp) ----

// Whether a serialized sample from writer reads as the reader's type: it
// is deserialized into a sample of the reader's pool, its failure told at
// the pace of PsDecodeFailures.h. True when the reader has no sample to
// read into (the read that hands it out decides then).
bool PRESPsReader_decodes(PRESPsReader *reader, const MIGRtpsGuid &writer, const void *payload, std::size_t length);
// Counts count samples lost for reason and tells the reader's status
// condition and listener. Takes the reader's mutex; the caller holds none
// of the reader's locks.
void PRESPsReader_tellLost(PRESPsReader *reader, std::uint64_t count, DDS_Long reason, REDAWorker *worker);

// Accepts one change into the reader's cache, in this order: content
// filter (before the reader's mutex), lifespan, time-based filter,
// destination order, ownership, resource limits, history depth; then signals conditions and calls listeners. False
// when a reliable KEEP_ALL reader has no room for a reliable writer's
// change (nothing changed): the writer waits with PRESPsReader_waitForRoom.
// *roomEpoch is then the reader's room epoch at the refusal. now is the
// time of the delivery when the caller has just read it (a write that
// delivers at once), else NULL and the reader reads the clocks. With
// `adopted` (false on the way in), a reader that keeps the change takes the
// caller's reference instead of adding its own, and sets it.
bool PRESPsReader_deliver(PRESPsReader *reader, PRESPsChange *change, bool reliableWriter, std::uint64_t *roomEpoch,
                          const PRESPsNow *now, REDAWorker *worker, bool *adopted = nullptr);
// Accepts changes (a coherent set, a late joiner's history) as one step:
// all are filed under one hold of the reader's mutex and statuses,
// conditions and listeners are told once, after the last, so that no read
// sees part of them. A reliable KEEP_ALL reader refuses the whole set while
// it lacks room for it (false, as above); a set too large for its limits is
// filed with rejections. The kept changes are moved to the front of the
// array (references stay with the caller, but the one `adopted` says the
// first kept change took, as for PRESPsReader_deliver).
bool PRESPsReader_deliverSet(PRESPsReader *reader, PRESPsChange **changes, std::size_t count, bool reliableWriter,
                             std::uint64_t *roomEpoch, const PRESPsNow *now, REDAWorker *worker,
                             bool *adopted = nullptr);
// Waits until a take after the refusal made room; false when the deadline
// passed first.
bool PRESPsReader_waitForRoom(PRESPsReader *reader, std::uint64_t roomEpoch, std::int64_t deadlineNs);
// Waits a few milliseconds at most for the next take; false once the
// deadline has passed (a writer offering what the reader refused before).
bool PRESPsReader_waitForRoomUntil(PRESPsReader *reader, std::int64_t deadlineNs);
// The writer leaves the instances' live writers: the writer is gone. An
// instance it was the last writer of gets a state-only sample (not alive,
// no writers), unless that would push out a sample not yet read. True when
// such a sample came: the caller tells the data once it holds no lock
// (PRESPsReader_tellData).
bool PRESPsReader_loseWriter(PRESPsReader *reader, const MIGRtpsGuid *writer, REDAWorker *worker);
// With no lock held: tells of samples that came to the cache outside a
// delivery (PRESPsReader_loseWriter) as of data that arrives: data on
// readers, where the group or the service listens for it, takes the place
// of data available.
void PRESPsReader_tellData(PRESPsReader *reader, REDAWorker *worker);
// A matched writer's ownership strength changed: the instances it owns are
// held at the new strength, so that a writer now stronger takes them over
// with its next sample, and one now weaker no longer does.
void PRESPsReader_noteWriterStrength(PRESPsReader *reader, const MIGRtpsGuid &writer, DDS_Long strength);
// A matched writer became alive or not alive (its epoch of the change):
// the reader's liveliness status, and on a loss the writer leaves its
// instances' live writers as PRESPsReader_loseWriter does; conditions and
// listeners are told. Nothing for a writer not matched or a stale epoch.
void PRESPsReader_noteWriterLiveliness(PRESPsReader *reader, PRESPsWriter *writer, bool alive, std::uint64_t epoch,
                                       REDAWorker *worker);
// The reader's mutex held: a writer is matched (not alive as of epoch when
// alive is false) or unmatched, for the liveliness counts.
void PRESPsReader_linkWriterLivelinessLocked(PRESPsReader *reader, PRESPsWriter *writer, bool alive,
                                             std::uint64_t epoch);
void PRESPsReader_unlinkWriterLivelinessLocked(PRESPsReader *reader, PRESPsWriter *writer);
// The reader's mutex held: whether a matched writer is alive as the reader
// was last told (its liveliness status counts the same).
bool PRESPsReader_writerAliveLocked(PRESPsReader *reader, const PRESPsWriter *writer);
// With no lock held: tells the snapshot's readers the writer's liveliness
// change (PRESPsReader_noteWriterLiveliness); references stay.
void PRESPsWriter_tellLiveliness(PRESPsWriter *writer, PRESPsReaderSnapshot *readers, bool alive, std::uint64_t epoch,
                                 REDAWorker *worker);
// The writer's mutex held: a write or assertion asserted its liveliness at
// nowNs; the epoch of its revival when it was not alive, else 0.
// The writer's mutex held: the history's count moved from before to its
// count now (historyCount); the bits to raise (0 or
// PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED). Inline, so that a write that
// crosses no mark of the reliable queue makes no call.
inline std::uint32_t PRESPsWriter_noteHistoryLocked(PRESPsWriter *self, DDS_Long before) {
    OVX_ASSERT_HELD(self->mutex);
    PRESReliableQueueStatus &q = self->reliableQueue;
    const DDS_Long now = self->historyCount;
    q.sampleCountPeak = std::max(q.sampleCountPeak, now);
    const DDS_Long full = self->qos.resource_limits.max_samples;
    const DDS_Long high = self->qos.protocol.reliable_writer.high_watermark;
    const DDS_Long low = self->qos.protocol.reliable_writer.low_watermark;
    DDS_Long kind = PRES_RELIABLE_QUEUE_NO_EVENT;
    if (now == 0 && before > 0) {
        kind = PRES_RELIABLE_QUEUE_EMPTY;
    } else if (full > 0 && now >= full && before < full) {
        kind = PRES_RELIABLE_QUEUE_FULL;
    } else if (high > 0 && now >= high && before < high && !self->aboveHighWatermark) {
        kind = PRES_RELIABLE_QUEUE_HIGH_WATERMARK;
    } else if (self->aboveHighWatermark && now <= low && before > low) {
        kind = PRES_RELIABLE_QUEUE_LOW_WATERMARK;
    }
    if (high > 0 && now >= high) {
        self->aboveHighWatermark = true;
    } else if (now <= low) {
        self->aboveHighWatermark = false;
    }
    return kind == PRES_RELIABLE_QUEUE_NO_EVENT ? 0 : PRESPsWriter_queueEventLocked(self, kind);
}
// Inline: every write asserts, and a live writer changes nothing more.
inline std::uint64_t PRESPsWriter_assertedLocked(PRESPsWriter *writer, std::int64_t nowNs) {
    OVX_ASSERT_HELD(writer->mutex);
    writer->lastAssertNs = nowNs;
    PRESParticipant_noteManualLivelinessIn(writer->participantManualNs, nowNs);
    if (writer->alive) {
        return 0;
    }
    writer->alive = true;
    return ++writer->livelinessEpoch;
}
void PRESPsReader_freeCache(PRESPsReader *reader);
// The writer's history in order (references held), for a late joiner.
void PRESPsWriter_snapshotHistory(PRESPsWriter *writer, std::vector<PRESPsChange *> *out);
// Stops the purge of the writer's data lifecycle, waiting for a run on
// another thread (core/pres/endpoint/writer/PsWriterPurge.cpp).
void PRESPsWriter_stopPurge(PRESPsWriter *writer);
// Stops offering the changes local readers refused and lets them go
// (PsWriterOwed.cpp); before the writer goes.
void PRESPsWriter_forgetOwed(PRESPsWriter *writer);
// Before a writer that disposes unregistered instances goes: every instance
// it has registered is unregistered (and so disposed), told to its readers
// here and in other processes.
void PRESPsWriter_unregisterAll(PRESPsWriter *writer, REDAWorker *worker);
void PRESPsWriter_freeHistory(PRESPsWriter *writer);
// Whether a write to the snapshot's readers has filtering to do: one of
// them has a filter, or the writer still holds local readers' filters (to
// forget those of readers gone). Inline, so that a write without filters
// makes no call.
inline bool PRESPsWriter_mayFilterReaders(const PRESPsWriter *writer, PRESPsReaderSnapshot *readers) {
    if (writer->filterState == nullptr) {
        return false;
    }
    if (writer->filterTracking.load(std::memory_order_acquire)) {
        return true;
    }
    for (std::size_t i = 0; i < readers->count; ++i) {
        if (readers->at(i).reader->filterGeneration.load(std::memory_order_acquire) != 0) {
            return true;
        }
    }
    return false;
}
// Marks the snapshot's readers whose filters reject the change (writer
// side); the others receive it. Called when PRESPsWriter_mayFilterReaders
// says so. Takes no writer state mutex; user filter code runs under the
// writer's filter mutex only.
void PRESPsWriter_filterReaders(PRESPsWriter *writer, const void *sample, const PRESPsChange *change,
                                const PRESWriteParams *params, PRESPsReaderSnapshot *readers);
// A reader of another process whose announcement carries a filter, as the
// writer evaluates it: rejected is set when the change fails the filter.
struct PRESPsRemoteFilterTarget {
    MIGRtpsGuid guid{};
    std::shared_ptr<const PRESPsReaderFilterProperty> property;
    std::uint32_t generation = 0;  // changes when the filter does; not 0
    bool rejected = false;
};
// The same for the writer's remote readers. Takes no writer state mutex.
void PRESPsWriter_filterRemoteReaders(PRESPsWriter *writer, const void *sample, const PRESPsChange *change,
                                      const PRESWriteParams *params, PRESPsRemoteFilterTarget *targets,
                                      std::size_t count);
// Forgets the readers' filters and gives the filter class back (writer
// destruction).
void PRESPsWriter_freeFilters(PRESPsWriter *writer);
// Delivers the change to the snapshot's readers not marked skip, each
// reference released; false when a KEEP_ALL reader stayed full for the
// writer's max_blocking_time (the others still received it). now is the
// time of the write, which stamps the readers' reception (NULL: each reads
// the clocks). With `adopted`,
// the last reader may take the caller's reference to the change (see
// PRESPsReader_deliver).
bool PRESPsWriter_deliverToReaders(PRESPsWriter *writer, PRESPsChange *change, PRESPsReaderSnapshot *readers,
                                   const PRESPsNow *now, REDAWorker *worker, bool *adopted = nullptr);
// When a write of the writer that waits for room gives up, on the
// monotonic clock.
std::int64_t PRESPsWriter_blockingDeadline(const PRESPsWriter *writer);
// Marks the readers the writer group's open coherent set or suspension
// holds the change back from, and keeps the change for the release
// (PsWriterGroup.cpp).
void PRESPsWriterGroup_holdBack(PRESPsWriter *writer, PRESPsChange *change, PRESPsReaderSnapshot *readers);
// Drops the writer's held changes: a set its writer left unfinished
// reaches nobody.
void PRESPsWriterGroup_dropHeld(PRESPsWriter *writer);
// An asynchronous writer's sending, on its group's asynchronous publisher
// thread (PsWriterGroup.cpp). join starts the thread with the group's
// first asynchronous writer (false when it cannot be started); schedule
// (any lock held, the links mutex included) has the thread send the
// writer's changes up to upTo, which its controller paid for, after what
// was scheduled before; leave drops what is scheduled for the
// writer and returns once the thread is not sending for it. The thread
// sends through PRESPsRemote_sendPaced.
bool PRESPsWriterGroup_joinAsync(PRESPsWriter *writer);
void PRESPsWriterGroup_scheduleAsync(PRESPsWriter *writer, std::int64_t upTo);
void PRESPsWriterGroup_leaveAsync(PRESPsWriter *writer);
void PRESPsRemote_sendPaced(PRESPsWriter *writer, std::int64_t upTo);
// On the same thread, before: the changes its controller paid for go to
// the readers of the process's other participants.
void PRESPsWriter_deliverPaced(PRESPsWriter *writer, REDAWorker *worker);
// No lock held, after the history took the change: an asynchronous
// writer keeps it from the readers (marked skipped) of other
// participants of the process until its controller pays for it, paying
// for it here unless the remote readers' send did. Readers of the
// writer's own participant get it at once, as from a synchronous writer.
void PRESPsWriter_holdForFlow(PRESPsWriter *writer, PRESPsChange *change, PRESPsReaderSnapshot *readers,
                              bool paidForRemote);
// Waits (holding no lock) until the asynchronous writer's paid and unpaid
// changes have all gone to its engine; false when maxWait (NULL or
// infinite: no limit) passed first.
bool PRESPsRemote_waitForAsyncPublishing(PRESPsWriter *writer, const OVXNtpTime *maxWait);

// ---- Conditions (PsReader.cpp, PsReaderIndex.cpp) ----

// Makes a read, query (filter) or index (indexName) condition and adds it
// to the reader, its samples counted and its trigger set. NULL when the
// reader has no room for another query or index condition, the index is
// unknown, or the heap is exhausted.
PRESPsReaderCondition *PRESPsReader_addConditionI(PRESPsReader *self, std::uint32_t sampleMask, std::uint32_t viewMask,
                                                  std::uint32_t instanceMask, PRESPsSampleFilterFunction filter,
                                                  void *filterData, const char *indexName,
                                                  const DDS_SampleInfo *indexKey, REDAWorker *worker);
// Removes and frees a condition of the kind asked (index or not); false,
// nothing changed, for another kind or a condition the reader lacks.
bool PRESPsReader_removeConditionI(PRESPsReader *self, PRESPsReaderCondition *condition, bool index,
                                   REDAWorker *worker);
// The change's part of its sample record: what the writer gave it
// (identities, timestamps, its instance), and zeros where nothing gives a
// value; the states, generations, ranks and reception time are the
// reader's, left as they were.
void PRESPsChange_fillRecord(DDS_SampleInfo *info, const PRESPsChange *change);

// ---- Status reads (PsMatch.cpp, PsDeadline.cpp) ----

// Copies the endpoint's status member under its mutex; with clearChange the
// status's change counts and its bit in the endpoint's changes are cleared.
template <typename Endpoint, typename Member, typename Status>
bool PRESPsEndpoint_readStatus(Endpoint *self, Member member, Status *out, bool clearChange, std::uint32_t bit) {
    if (self == nullptr || out == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto &status = self->*member;
    *out = status;
    if (clearChange) {
        status.totalCountChange = 0;
        if constexpr (requires { status.currentCountChange; }) {
            status.currentCountChange = 0;
        }
        self->statusChanges &= ~bit;
        PRESPsEndpoint_updateConditionLocked(self, nullptr);
    }
    return true;
}

// A pairing made (up) or undone, counted in an endpoint's matched status.
inline void PRESPsEndpoint_countMatch(PRESPublicationMatchStatus &s, bool up, const MIGRtpsGuid &other) {
    // In network order, as the endpoint's own instance handle.
    OVXOsapiGuid_toOctets(&other, s.lastHandle.key_hash.value);
    s.lastHandle.key_hash.length = 16;
    s.lastHandle.kind = 1;
    if (up) {
        PRESPsStatus_addCount(1, s.totalCount, s.totalCountChange);
        ++s.currentCount;
        ++s.currentCountChange;
        s.currentCountPeak = std::max(s.currentCountPeak, s.currentCount);
    } else {
        --s.currentCount;
        --s.currentCountChange;
    }
}
