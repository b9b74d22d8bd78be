// The RTPS message receiver: receiver state, dispatch by destination, and
// the snapshot-published registration table (see the header for the locks).
#include "core/rtps/MessageReceiver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/MigTemplates.h"
#include "core/log/Throttle.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/reda/Result.h"

namespace {

// A registered endpoint. The listener is held by value, so the caller's struct may go away after
// registration, but what its param points to is still used by every dispatch that reaches the
// entry.
struct Entry {
    MIGRtpsGuid guid;
    MIGRtpsEndpointListener listener;
    // Derived from the object id at registration, so that dispatch can tell readers from writers
    // without decoding the id again.
    bool reader;
};

// Orders by GUID alone; the search keys built below can therefore leave listener and reader at
// dummy values.
bool entryLess(const Entry &a, const Entry &b) { return OVXOsapiGuid_less(a.guid, b.guid); }

// An immutable registration table. users and nextRetired are guarded by
// the receiver's snapshot mutex; the rest is read-only once published.
struct Snapshot {
    MIGRtpsGuidPrefix *participants;
    std::size_t participantCount;
    // Both lookups are binary searches, so apply must keep this order when it inserts.
    Entry *endpoints;  // sorted by GUID
    std::size_t endpointCount;
    // 0 for the receiver's first table, then 1, 2, ... as publish numbers them. A wait compares
    // these numbers to tell older tables from newer ones.
    std::uint64_t generation;
    // Counts holds, not threads: a thread that receives again from within a handler holds a table
    // once per nesting level.
    std::size_t users;
    Snapshot *nextRetired;  // replaced but still in use
};

// Either array may be NULL here: the table has no entries of that sort, or newSnapshot failed
// halfway. The table must have no users and be out of the retired list.
void destroySnapshot(Snapshot *s) {
    if (s == nullptr) {
        return;
    }
    OVXOsapiHeap_freeArray(s->participants);
    OVXOsapiHeap_freeArray(s->endpoints);
    OVXOsapiHeap_freeStructure(s);
}

// A copy of base with room for the given counts; NULL when out of memory.
Snapshot *newSnapshot(std::size_t participantCount, std::size_t endpointCount) {
    // Sets the counts but leaves the arrays unfilled: apply writes their contents and publish sets
    // the generation, both before any dispatch can see the table.
    Snapshot *s = OVXOsapiHeap_allocateStructure<Snapshot>("MIGRtpsReceiverSnapshot");
    if (s == nullptr) {
        return nullptr;
    }
    *s = Snapshot{nullptr, participantCount, nullptr, endpointCount, 0, 0, nullptr};
    // A count of 0 leaves the pointer NULL, which is a valid empty table; that is why the failure
    // test below looks at the count and the pointer together.
    if (participantCount != 0) {
        s->participants = OVXOsapiHeap_allocateArray<MIGRtpsGuidPrefix>(participantCount, "MIGRtpsGuidPrefix");
    }
    if (endpointCount != 0) {
        s->endpoints = OVXOsapiHeap_allocateArray<Entry>(endpointCount, "MIGRtpsReceiverEntry");
    }
    if ((participantCount != 0 && s->participants == nullptr) || (endpointCount != 0 && s->endpoints == nullptr)) {
        // One of the two arrays may have been allocated, so the whole table is torn down and not
        // just the structure.
        destroySnapshot(s);
        return nullptr;
    }
    return s;
}

// A linear search: participants are kept in order of registration, unlike the endpoints.
bool hasParticipant(const Snapshot *s, const MIGRtpsGuidPrefix &prefix) {
    return std::find(s->participants, s->participants + s->participantCount, prefix) !=
           s->participants + s->participantCount;
}

// The endpoints of one participant.
std::pair<const Entry *, const Entry *> endpointsOf(const Snapshot *s, const MIGRtpsGuidPrefix &prefix) {
    // The lowest and highest object ids enclose all endpoints with this prefix. This needs a GUID
    // order that compares the prefix before the object id; otherwise the endpoints of one
    // participant would not be adjacent.
    const Entry low{MIGRtpsGuid_make(prefix, 0), {}, false};
    const Entry high{MIGRtpsGuid_make(prefix, 0xffffffffu), {}, false};
    const Entry *end = s->endpoints + s->endpointCount;
    const Entry *first = std::lower_bound(static_cast<const Entry *>(s->endpoints), end, low, entryLess);
    const Entry *last = std::upper_bound(first, end, high, entryLess);
    // A half-open range; both ends are equal when the participant has no endpoints.
    return {first, last};
}

const Entry *findEndpoint(const Snapshot *s, const MIGRtpsGuid &guid) {
    const Entry key{guid, {}, false};
    // lower_bound gives the first entry not less than the key, which may be a different GUID or
    // the end, hence both tests before it is returned.
    const Entry *at = std::lower_bound(s->endpoints, s->endpoints + s->endpointCount, key, entryLess);
    return at != s->endpoints + s->endpointCount && OVXOsapiGuid_equals(at->guid, guid) ? at : nullptr;
}

// How many snapshots (of any receiver) this thread is dispatching from:
// receives nest when a handler hands a datagram on, and a removal made from
// a handler must not wait for dispatches (its own, or another handler's that
// may be waiting in turn).
constexpr int kMaxNesting = 8;
// One counter per thread, so it is read and changed without a lock. acquire and release must stay
// paired on the same thread.
thread_local int t_heldCount = 0;

struct AtomicCounters {
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> malformed{0};
};

void bump(std::atomic<std::uint64_t> &counter) { counter.fetch_add(1, std::memory_order_relaxed); }

// Rate limit of the refusal messages: the 1st, 2nd, 4th, 8th, ... of a kind.

}  // namespace

struct MIGRtpsMessageReceiver {
    // Serializes registrations; taken before snapshotMutex.
    std::mutex registrationMutex;
    // Guards current, retired, every snapshot's users and nextRetired.
    std::mutex snapshotMutex;
    // Signalled by release when it frees a retired table, and waited on with snapshotMutex.
    std::condition_variable released;
    // Because a writer holds both mutexes, holding either one is enough to read it. It stays
    // non-NULL once MIGRtpsMessageReceiver_new has returned the receiver.
    Snapshot *current = nullptr;       // written holding both mutexes
    Snapshot *retired = nullptr;       // each freed by its last user
    std::uint64_t nextGeneration = 1;  // guarded by registrationMutex
    // Atomic (relaxed): statistics only.
    std::atomic<std::uint64_t> datagrams{0};
    std::atomic<std::uint64_t> ownDatagrams{0};
    std::atomic<std::uint64_t> malformedMessages{0};
    std::atomic<std::uint64_t> truncatedMessages{0};
    AtomicCounters kinds[MIG_RTPS_COUNTER_KIND_COUNT];
    // The guard's functions (NULL: none); its param never changes once set.
    std::atomic<decltype(MIGRtpsMessageGuard::restore)> restore{nullptr};
    std::atomic<decltype(MIGRtpsMessageGuard::acceptsPlain)> acceptsPlain{nullptr};
    std::atomic<decltype(MIGRtpsMessageGuard::restoreSubmessage)> restoreSubmessage{nullptr};
    std::atomic<decltype(MIGRtpsMessageGuard::downgraded)> downgraded{nullptr};
    std::atomic<void *> guardParam{nullptr};
};

namespace {

// Takes a hold on the current table for one dispatch, or returns NULL when this thread already has
// kMaxNesting holds; NULL adds no hold and must not be released.
const Snapshot *acquire(MIGRtpsMessageReceiver *r) {
    if (t_heldCount == kMaxNesting) {
        return nullptr;
    }
    // Reading current and counting the user happen under one lock. publish swaps under the same
    // lock, so it sees either this user or a table this thread did not get.
    std::lock_guard<std::mutex> lock(r->snapshotMutex);
    Snapshot *s = r->current;
    ++s->users;
    ++t_heldCount;
    return s;
}

void release(MIGRtpsMessageReceiver *r, const Snapshot *held) {
    OVX_ASSERT(t_heldCount > 0);
    // Lowered before the lock is taken, since the counter belongs to this thread alone.
    --t_heldCount;
    std::lock_guard<std::mutex> lock(r->snapshotMutex);
    Snapshot *s = const_cast<Snapshot *>(held);
    OVX_ASSERT(s->users > 0);
    // The current table stays alive with no users, as the next receive will take it. A table that
    // was replaced is freed by whichever hold ends last.
    if (--s->users != 0 || s == r->current) {
        return;
    }
    // Walks the links rather than the tables, so that removing the head needs no special case.
    for (Snapshot **link = &r->retired; *link != nullptr; link = &(*link)->nextRetired) {
        if (*link == s) {
            *link = s->nextRetired;
            break;
        }
    }
    destroySnapshot(s);
    // Wakes all waiters because each waits for its own generation; one freed table may satisfy
    // some and not others.
    r->released.notify_all();
}

// Publishes next in place of the current snapshot; the old one is freed
// now or by its last user. Caller holds registrationMutex.
void publish(MIGRtpsMessageReceiver *r, Snapshot *next) {
    // The number is taken under this mutex, so generations rise in the order in which tables
    // become current.
    OVX_ASSERT_HELD(r->registrationMutex);
    next->generation = r->nextGeneration++;
    std::lock_guard<std::mutex> lock(r->snapshotMutex);
    Snapshot *old = r->current;
    r->current = next;
    // Without users it can be freed at once: it is no longer current, so no acquire can reach it
    // any more.
    if (old->users == 0) {
        destroySnapshot(old);
    } else {
        // Still in use: it is put at the head of the retired list, where release finds it and
        // waitForOlderSnapshots looks for it.
        old->nextRetired = r->retired;
        r->retired = old;
    }
}

// Waits until no thread dispatches from a snapshot older than generation.
// Caller holds no lock of the receiver and is not dispatching.
void waitForOlderSnapshots(MIGRtpsMessageReceiver *r, std::uint64_t generation) {
    // Receives that start during the wait do not prolong it. If a removal replaces table 5 with
    // table 6, it waits until no retired table below 6 is left; new receives take 6 or later.
    std::unique_lock<std::mutex> lock(r->snapshotMutex);
    r->released.wait(lock, [&] {
        for (const Snapshot *s = r->retired; s != nullptr; s = s->nextRetired) {
            // A retired table is in the list exactly as long as it has users, so its presence
            // alone means a dispatch is still running.
            if (s->generation < generation) {
                return false;
            }
        }
        return true;
    });
}

// Builds the next table from the current one: participants with one added
// (add != NULL) or removed, endpoints with one added or removed.
struct Change {
    // The pointers are borrowed for the length of the call: apply copies what they refer to. Each
    // caller sets one of the four and leaves the rest NULL.
    const MIGRtpsGuidPrefix *addParticipant;
    const MIGRtpsGuidPrefix *removeParticipant;
    const Entry *addEndpoint;
    const MIGRtpsGuid *removeEndpoint;
};

// Copies the whole table with the change worked in and publishes it, so running dispatches keep
// reading the old one without a lock. Caller holds registrationMutex and has checked that the
// change fits the current table.
std::uint32_t apply(MIGRtpsMessageReceiver *r, const Change &change) {
    const Snapshot *base = r->current;  // stable: only registrations replace it
    // The sizes trust the caller's checks. Removing something absent from a table of 3 would make
    // room for 2 and then copy 3, past the end of the array.
    const std::size_t participants = base->participantCount + (change.addParticipant != nullptr ? 1 : 0) -
                                     (change.removeParticipant != nullptr ? 1 : 0);
    const std::size_t endpoints =
        base->endpointCount + (change.addEndpoint != nullptr ? 1 : 0) - (change.removeEndpoint != nullptr ? 1 : 0);
    Snapshot *next = newSnapshot(participants, endpoints);
    if (next == nullptr) {
        // Nothing has been published yet, so the receiver goes on with its old table unchanged.
        return PRES_RETCODE_OUT_OF_RESOURCES;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < base->participantCount; ++i) {
        if (change.removeParticipant == nullptr || !(base->participants[i] == *change.removeParticipant)) {
            next->participants[n++] = base->participants[i];
        }
    }
    if (change.addParticipant != nullptr) {
        next->participants[n++] = *change.addParticipant;
    }
    // The endpoints stay sorted: the new one goes before the first greater.
    n = 0;
    // Starts out true when there is nothing to add, which switches off both places that insert.
    bool inserted = change.addEndpoint == nullptr;
    for (std::size_t i = 0; i < base->endpointCount; ++i) {
        // With entries 10 and 30, adding 20 copies 10, then finds 20 less than 30 and writes 20
        // before it copies 30.
        if (!inserted && entryLess(*change.addEndpoint, base->endpoints[i])) {
            next->endpoints[n++] = *change.addEndpoint;
            inserted = true;
        }
        if (change.removeEndpoint == nullptr || !OVXOsapiGuid_equals(base->endpoints[i].guid, *change.removeEndpoint)) {
            next->endpoints[n++] = base->endpoints[i];
        }
    }
    // No entry was greater, or the table was empty: the new one goes last.
    if (!inserted) {
        next->endpoints[n++] = *change.addEndpoint;
    }
    // Hands the new table over to the receiver. The old one may be freed in this call, so base
    // must not be used afterwards.
    publish(r, next);
    return PRES_RETCODE_OK;
}

}  // namespace

// ---- Registration ---------------------------------------------------------------

MIGRtpsMessageReceiver *MIGRtpsMessageReceiver_new() {
    MIGRtpsMessageReceiver *r = OVXOsapiHeap_new<MIGRtpsMessageReceiver>("MIGRtpsMessageReceiver");
    if (r == nullptr) {
        return nullptr;
    }
    // An empty table instead of NULL lets acquire, publish and the lookups do without a test for a
    // missing one.
    r->current = newSnapshot(0, 0);
    if (r->current == nullptr) {
        OVXOsapiHeap_delete(r);
        return nullptr;
    }
    return r;
}

void MIGRtpsMessageReceiver_delete(MIGRtpsMessageReceiver *self) {
    if (self == nullptr) {
        return;
    }
    // No receive runs any more, so nothing is retired.
    destroySnapshot(self->current);
    OVXOsapiHeap_delete(self);
}

// The unknown prefix is refused because dispatch reads it as a destination that means every
// participant.
std::uint32_t MIGRtpsMessageReceiver_addParticipant(MIGRtpsMessageReceiver *self, const MIGRtpsGuidPrefix *prefix) {
    if (self == nullptr || prefix == nullptr || MIGRtpsGuidPrefix_isUnknown(*prefix)) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    // Held from the check to the publication, so that two threads adding the same prefix cannot
    // both find it absent.
    std::lock_guard<std::mutex> lock(self->registrationMutex);
    if (hasParticipant(self->current, *prefix)) {
        return PRES_RETCODE_ALREADY_EXISTS;
    }
    return apply(self, Change{prefix, nullptr, nullptr, nullptr});
}

// Needs the participant's endpoints removed first, and fails with PRES_RETCODE_HAS_CHILDREN while
// one is left.
std::uint32_t MIGRtpsMessageReceiver_removeParticipant(MIGRtpsMessageReceiver *self, const MIGRtpsGuidPrefix *prefix) {
    if (self == nullptr || prefix == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->registrationMutex);
    // apply counts on the prefix being present when it sizes the smaller table.
    if (!hasParticipant(self->current, *prefix)) {
        return PRES_RETCODE_NOT_FOUND;
    }
    // dispatch reaches endpoints by way of their participant, so those left behind would stay in
    // the table and get nothing.
    const auto range = endpointsOf(self->current, *prefix);
    if (range.first != range.second) {
        return PRES_RETCODE_HAS_CHILDREN;
    }
    // A participant has no handler: nothing to wait for.
    return apply(self, Change{nullptr, prefix, nullptr, nullptr});
}

// Adds a reader or writer under a participant that is already registered. A datagram whose
// dispatch has begun does not reach the new endpoint, as it keeps to the table it took.
std::uint32_t MIGRtpsMessageReceiver_addEndpoint(MIGRtpsMessageReceiver *self, const MIGRtpsGuid *guid,
                                                 const MIGRtpsEndpointListener *listener) {
    // onSubmessage is called without a test during dispatch, so it is required here; acceptsWriter
    // and onDatagramEnd may be NULL.
    if (self == nullptr || guid == nullptr || listener == nullptr || listener->onSubmessage == nullptr ||
        !(MIGRtpsEntityId_isReader(guid->objectId) || MIGRtpsEntityId_isWriter(guid->objectId))) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(self->registrationMutex);
    if (!hasParticipant(self->current, MIGRtpsGuid_prefix(*guid))) {
        return PRES_RETCODE_PRECONDITION_NOT_MET;
    }
    // A GUID may be present once: findEndpoint returns a single entry, and a removal makes room
    // for exactly one fewer.
    if (findEndpoint(self->current, *guid) != nullptr) {
        return PRES_RETCODE_ALREADY_EXISTS;
    }
    // A local is enough, since apply copies it into the new table before it returns.
    const Entry entry{*guid, *listener, MIGRtpsEntityId_isReader(guid->objectId)};
    return apply(self, Change{nullptr, nullptr, &entry, nullptr});
}

// Publishes a table without the endpoint, then waits for dispatches that still use an older one.
// After success outside a handler, the listener is not called again for this registration and its
// param may be released.
std::uint32_t MIGRtpsMessageReceiver_removeEndpoint(MIGRtpsMessageReceiver *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(self->registrationMutex);
        if (findEndpoint(self->current, *guid) == nullptr) {
            return PRES_RETCODE_NOT_FOUND;
        }
        const std::uint32_t rc = apply(self, Change{nullptr, nullptr, nullptr, guid});
        if (rc != PRES_RETCODE_OK) {
            return rc;
        }
        // Read while still holding the mutex: once it is released, another registration may
        // replace current, and the number would no longer be that of this removal.
        generation = self->current->generation;
    }
    // Outside the registration mutex, so that handlers may register while
    // we wait for them.
    if (t_heldCount == 0) {
        waitForOlderSnapshots(self, generation);
    }
    return PRES_RETCODE_OK;
}

void MIGRtpsMessageReceiver_waitForDispatches(MIGRtpsMessageReceiver *self) {
    // Returns at once inside a handler, for the same reason as a removal made there.
    if (self == nullptr || t_heldCount != 0) {
        return;
    }
    std::uint64_t generation = 0;
    {
        // snapshotMutex is enough to read current, and it is let go before the wait takes it
        // again.
        std::lock_guard<std::mutex> lock(self->snapshotMutex);
        generation = self->current != nullptr ? self->current->generation : 0;
    }
    waitForOlderSnapshots(self, generation);
}

// ---- Counters -------------------------------------------------------------------------

MIGRtpsCounterKind MIGRtpsCounterKind_of(std::uint8_t id) {
    switch (id) {
        case MIG_RTPS_PAD:
            return MIG_RTPS_COUNTER_PAD;
        case MIG_RTPS_INFO_TS:
            return MIG_RTPS_COUNTER_INFO_TS;
        case MIG_RTPS_INFO_DST:
            return MIG_RTPS_COUNTER_INFO_DST;
        case MIG_RTPS_INFO_SRC:
            return MIG_RTPS_COUNTER_INFO_SRC;
        case MIG_RTPS_INFO_REPLY:
            return MIG_RTPS_COUNTER_INFO_REPLY;
        case MIG_RTPS_DATA:
            return MIG_RTPS_COUNTER_DATA;
        case MIG_RTPS_DATA_FRAG:
            return MIG_RTPS_COUNTER_DATA_FRAG;
        case MIG_RTPS_HEARTBEAT:
            return MIG_RTPS_COUNTER_HEARTBEAT;
        case MIG_RTPS_ACKNACK:
            return MIG_RTPS_COUNTER_ACKNACK;
        case MIG_RTPS_GAP:
            return MIG_RTPS_COUNTER_GAP;
        case MIG_RTPS_NACK_FRAG:
            return MIG_RTPS_COUNTER_NACK_FRAG;
        case MIG_RTPS_HEARTBEAT_FRAG:
            return MIG_RTPS_COUNTER_HEARTBEAT_FRAG;
        default:
            break;
    }
    // Ids without a case of their own are sorted by range: the secure range first, then the vendor
    // range, and what is left counts as unknown.
    if (id >= MIG_RTPS_SECURE_FIRST && id <= MIG_RTPS_SECURE_LAST) {
        return MIG_RTPS_COUNTER_SECURE;
    }
    return id >= MIG_RTPS_VENDOR_SPECIFIC_FIRST ? MIG_RTPS_COUNTER_VENDOR_SPECIFIC : MIG_RTPS_COUNTER_UNKNOWN;
}

// Each counter is loaded on its own while receives may go on, so the values need not belong to one
// moment: datagrams may already include one whose submessages are not yet counted.
void MIGRtpsMessageReceiver_getCounters(const MIGRtpsMessageReceiver *self, MIGRtpsReceiverCounters *counters) {
    if (self == nullptr || counters == nullptr) {
        return;
    }
    counters->datagrams = self->datagrams.load(std::memory_order_relaxed);
    counters->ownDatagrams = self->ownDatagrams.load(std::memory_order_relaxed);
    counters->malformedMessages = self->malformedMessages.load(std::memory_order_relaxed);
    counters->truncatedMessages = self->truncatedMessages.load(std::memory_order_relaxed);
    for (int k = 0; k < MIG_RTPS_COUNTER_KIND_COUNT; ++k) {
        counters->submessages[k].accepted = self->kinds[k].accepted.load(std::memory_order_relaxed);
        counters->submessages[k].dropped = self->kinds[k].dropped.load(std::memory_order_relaxed);
        counters->submessages[k].malformed = self->kinds[k].malformed.load(std::memory_order_relaxed);
    }
}

// ---- Receiving ---------------------------------------------------------------------------

namespace {

static const char *const METHOD_NAME = "MIGRtpsMessageReceiver_receive";

// Counts a submessage that could not be decoded and logs it when the new count is one worth
// logging, so a stream of bad input does not flood the log.
void refuseSubmessage(MIGRtpsMessageReceiver *r, std::uint8_t id, const char *reason) {
    // fetch_add returns the old value; adding 1 gives this refusal its own number, even when
    // several threads count at once.
    const std::uint64_t n = r->kinds[MIGRtpsCounterKind_of(id)].malformed.fetch_add(1, std::memory_order_relaxed) + 1;
    if (OVXLog_worthLogging(n)) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_WARN, METHOD_NAME, MIG_LOG_MALFORMED_SUBMESSAGE_ssllu,
                             MIGRtpsSubmessage_name(id), reason, static_cast<unsigned long long>(n));
    }
}

// What the dispatch of one datagram remembers: the endpoints to tell of
// its end, and the readers the last writer's submessages to
// ENTITYID_UNKNOWN reached (a writer's datagram carries many).
class DatagramDispatch {
public:
    // Keeps pointers to entries of the table, so the caller must hold the table until this object
    // is gone.
    explicit DatagramDispatch(const Snapshot *s) : snapshot_(s) {}
    DatagramDispatch(const DatagramDispatch &) = delete;
    DatagramDispatch &operator=(const DatagramDispatch &) = delete;
    // Also runs when a handler throws, so endpoints reached before that still learn of the end,
    // and does so before the hold on the table is given up.
    ~DatagramDispatch() { endAll(); }

    // Hands an entity submessage to its local endpoints; false when none is.
    bool dispatch(const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &sub) {
        const Snapshot *s = snapshot_;
        const bool toReader = MIGRtpsSubmessage_isToReader(sub.id);
        // The direction decides which of the two ids is ours: for a submessage to a reader the
        // reader id is local and the writer id is the sender's, and the other way round.
        const MIGRtpsEntityId localId = toReader ? sub.u.entity.readerId : sub.u.entity.writerId;
        const MIGRtpsGuid remote =
            MIGRtpsGuid_make(context.sourceGuidPrefix, toReader ? sub.u.entity.writerId : sub.u.entity.readerId);
        // Repeats the last search result for the same writer and destination. With 30 such
        // submessages from one writer, acceptsWriter is asked for the first, and the other 29 go
        // straight to the remembered readers.
        if (toReader && localId == MIG_RTPS_ENTITYID_UNKNOWN && remembered_ &&
            OVXOsapiGuid_equals(rememberedWriter_, remote) && rememberedDest_ == context.destGuidPrefix) {
            for (std::size_t i = 0; i < readerCount_; ++i) {
                hand(readers_[i], context, sub);
            }
            // An empty list is remembered too, so a writer nobody wants is turned away without a
            // new search.
            return readerCount_ > 0;
        }
        // Unknown as destination prefix stands for all local participants.
        const bool everyParticipant = MIGRtpsGuidPrefix_isUnknown(context.destGuidPrefix);
        bool delivered = false;
        bool memorable = toReader && localId == MIG_RTPS_ENTITYID_UNKNOWN;
        const Entry *reached[kMaxRemembered];
        std::size_t found = 0;
        for (std::size_t p = 0; p < s->participantCount; ++p) {
            const MIGRtpsGuidPrefix &participant = s->participants[p];
            if (!everyParticipant && !(participant == context.destGuidPrefix)) {
                continue;
            }
            if (localId != MIG_RTPS_ENTITYID_UNKNOWN) {
                const MIGRtpsGuid local = MIGRtpsGuid_make(participant, localId);
                const Entry *e = findEndpoint(s, local);
                // The id comes from the wire: an endpoint found under it is skipped if it is of
                // the other sort, such as a writer named where a reader belongs.
                if (e != nullptr && e->reader == toReader) {
                    hand(e, context, sub);
                    delivered = true;
                }
                continue;
            }
            if (!toReader) {
                continue;  // a reader always names the writer it talks to
            }
            const auto range = endpointsOf(s, participant);
            for (const Entry *e = range.first; e != range.second; ++e) {
                // Readers without acceptsWriter take every writer; the others are asked with the
                // remote GUID.
                if (e->reader &&
                    (e->listener.acceptsWriter == nullptr || e->listener.acceptsWriter(e->listener.param, &remote))) {
                    if (found < kMaxRemembered) {
                        reached[found] = e;
                    }
                    // Counts on past the array's end so that the test below can see the list is
                    // incomplete. With 9 readers, 8 are stored, found is 9 and nothing is
                    // remembered, though all 9 got the submessage.
                    ++found;
                    hand(e, context, sub);
                    delivered = true;
                }
            }
        }
        // Set after the whole search, since a list from a part of it would leave out readers the
        // next time. An earlier remembered writer stays valid if this one is not stored.
        if (memorable && found <= kMaxRemembered) {
            remembered_ = true;
            rememberedWriter_ = remote;
            rememberedDest_ = context.destGuidPrefix;
            readerCount_ = found;
            std::copy(reached, reached + found, readers_);
        }
        return delivered;
    }

    // Tells every endpoint reached so far that its part of the datagram
    // ended.
    void endAll() {
        // The count is cleared before the calls, so if a listener throws out of endAll, the
        // destructor does not tell the same endpoints again.
        const std::size_t count = std::exchange(endingCount_, 0);
        for (std::size_t i = 0; i < count; ++i) {
            ending_[i]->listener.onDatagramEnd(ending_[i]->listener.param);
        }
    }

private:
    static constexpr std::size_t kMaxRemembered = 8;
    static constexpr std::size_t kMaxEnding = 8;

    // Hands the submessage to one endpoint and notes it for the end of the datagram, once however
    // many submessages it gets.
    void hand(const Entry *e, const MIGRtpsReceiveContext &context, const MIGRtpsSubmessage &sub) {
        if (e->listener.onDatagramEnd != nullptr &&
            std::find(ending_, ending_ + endingCount_, e) == ending_ + endingCount_) {
            // The list is full and a ninth endpoint comes up: the first eight are told now to make
            // room. One of them reached again later is noted anew, so it can get several ends for
            // one datagram.
            if (endingCount_ == kMaxEnding) {
                endAll();
            }
            // Noted before the call, so that an endpoint whose onSubmessage throws is still told
            // of the end.
            ending_[endingCount_++] = e;
        }
        e->listener.onSubmessage(e->listener.param, &context, &sub, &e->guid);
    }

    const Snapshot *snapshot_;
    bool remembered_ = false;
    MIGRtpsGuid rememberedWriter_{};
    MIGRtpsGuidPrefix rememberedDest_{};
    const Entry *readers_[kMaxRemembered] = {};
    std::size_t readerCount_ = 0;
    const Entry *ending_[kMaxEnding] = {};
    std::size_t endingCount_ = 0;
};

// What a guard could not restore (its protecting submessage's id) is
// dropped: counted as secure, logged at the 1st, 2nd, 4th, ... time.
void dropUnrestored(MIGRtpsMessageReceiver *self, std::uint8_t id) {
    // The submessage is counted as secure whatever id is passed; the id only names it in the log.
    const std::uint64_t n = self->kinds[MIG_RTPS_COUNTER_SECURE].dropped.fetch_add(1, std::memory_order_relaxed) + 1;
    if (OVXLog_worthLogging(n)) {
        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_WARN, METHOD_NAME, MIG_LOG_MALFORMED_SUBMESSAGE_ssllu,
                             MIGRtpsSubmessage_name(id), "protection not removed: dropped",
                             static_cast<unsigned long long>(n));
    }
}

// A SEC_PREFIX just read from it: with the SEC_BODY and SEC_POSTFIX that
// follow it becomes the submessage it protected, handled in their place.
void receiveProtectedSubmessage(MIGRtpsMessageReceiver *self, DatagramDispatch &dispatcher,
                                const MIGRtpsReceiveContext &context, MIGRtpsSubmessageIterator &it,
                                const MIGRtpsSubmessage &prefix,
                                decltype(MIGRtpsMessageGuard::restoreSubmessage) restore, void *param) {
    MIGRtpsSubmessage body;
    MIGRtpsSubmessage postfix;
    body.id = 0;
    postfix.id = 0;
    // The two that follow are taken only when they complete the triple:
    // anything else is handled on its own.
    MIGRtpsSubmessageIterator ahead = it;
    // Reads ahead on a copy of the iterator. The order of the tests matters: each step runs after
    // the one before succeeded, so postfix is not read unless a SEC_BODY came first.
    bool ok = ahead.hasNext() && ahead.next(&body).status == MIG_RTPS_DECODE_OK && body.id == MIG_RTPS_SEC_BODY &&
              ahead.hasNext() && ahead.next(&postfix).status == MIG_RTPS_DECODE_OK &&
              postfix.id == MIG_RTPS_SEC_POSTFIX;
    if (ok) {
        // Moves the caller's loop past the body and postfix. Without a complete triple it stays
        // put, and the loop sees what follows the prefix next.
        it = ahead;
    }
    std::vector<std::uint8_t> plain;
    MIGRtpsSubmessage inner;
    inner.id = 0;
    try {
        // Restoring needs the prefix and body; the postfix has served to complete the triple and
        // is not passed on.
        ok = ok && restore(param, context.sourceGuidPrefix, prefix.u.opaque.body, prefix.u.opaque.length,
                           body.u.opaque.body, body.u.opaque.length, &plain);
        if (ok) {
            // Read as the only submessage of a message with an empty header.
            plain.insert(plain.begin(), MIG_RTPS_HEADER_LENGTH, 0);
            MIGRtpsSubmessageIterator restored(plain.data(), plain.size());
            // The restored bytes must hold exactly one entity submessage. An INFO submessage in
            // there would otherwise be expected to change the context, and further submessages
            // would go unnoticed.
            ok = restored.hasNext() && restored.next(&inner).status == MIG_RTPS_DECODE_OK &&
                 MIGRtpsSubmessage_isEntitySubmessage(inner.id) && !restored.hasNext();
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory costs this one submessage, not the rest of the datagram.
        ok = false;
    }
    if (!ok) {
        dropUnrestored(self, MIG_RTPS_SEC_PREFIX);
        return;
    }
    // Counted twice on purpose of the two kinds involved: the protection as secure here, and below
    // the submessage it held under its own kind.
    bump(self->kinds[MIG_RTPS_COUNTER_SECURE].accepted);
    AtomicCounters &counters = self->kinds[MIGRtpsCounterKind_of(inner.id)];
    // Dispatched inside this call because inner was decoded from plain, which is freed on return.
    bump(dispatcher.dispatch(context, inner) ? counters.accepted : counters.dropped);
}

// The submessages of one datagram (or of what its protection hid), with a
// context that starts from the datagram's header. judgePlain: each entity
// submessage must be one the guard lets travel plain.
void handleSubmessages(MIGRtpsMessageReceiver *self, const Snapshot *snapshot, const MIGRtpsHeader &header,
                       const OVXNetioLocator *source, const std::uint8_t *data, std::size_t length, bool judgePlain,
                       const MIGRtpsMessageGuard &guard) {
    MIGRtpsReceiveContext context;
    // Cleared so that there is no timestamp and no reply locator until a submessage brings one.
    std::memset(&context, 0, sizeof context);
    context.sourceLocator = source;
    context.sourceVersionMajor = header.versionMajor;
    context.sourceVersionMinor = header.versionMinor;
    context.sourceVendorId = header.vendorId;
    context.sourceGuidPrefix = header.guidPrefix;

    // One for each call, so its destructor tells the endpoints of the end as soon as these
    // submessages are done.
    DatagramDispatch dispatcher(snapshot);
    MIGRtpsSubmessageIterator it(data, length);
    while (it.hasNext()) {
        MIGRtpsSubmessage sub;
        sub.id = 0;
        const MIGRtpsDecodeResult result = it.next(&sub);
        if (result.status == MIG_RTPS_DECODE_TRUNCATED) {
            // A submessage header cut short leaves id 0, counted as unknown.
            bump(self->truncatedMessages);
            refuseSubmessage(self, sub.id, result.reason);
            // Leaves the loop: with a submessage cut short there is no known place where another
            // would start. Those handled before it keep their effect.
            break;
        }
        if (result.status == MIG_RTPS_DECODE_INVALID) {
            refuseSubmessage(self, sub.id, result.reason);
            // Only this submessage is lost; the iterator goes on with the one after it.
            continue;
        }
        // In the switch below, break leads to the accepted count at the end of the loop, while
        // continue skips it because the submessage was already counted otherwise.
        AtomicCounters &counters = self->kinds[MIGRtpsCounterKind_of(sub.id)];
        switch (sub.id) {
            case MIG_RTPS_PAD:
                break;
            case MIG_RTPS_INFO_TS:
                // The flag means there is no timestamp: it takes back an earlier one. The old
                // value stays in the context, so haveTimestamp must be tested before timestamp is
                // used.
                context.haveTimestamp = (sub.flags & MIG_RTPS_INFO_TS_FLAG_I) == 0;
                if (context.haveTimestamp) {
                    context.timestamp = sub.u.infoTimestamp.timestamp;
                }
                break;
            case MIG_RTPS_INFO_SRC:
                // From here on the submessages come from another source. Reply locators and
                // timestamp belonged to the previous one and are dropped; the destination stays as
                // it was.
                context.sourceVersionMajor = sub.u.infoSource.versionMajor;
                context.sourceVersionMinor = sub.u.infoSource.versionMinor;
                context.sourceVendorId = sub.u.infoSource.vendorId;
                context.sourceGuidPrefix = sub.u.infoSource.guidPrefix;
                context.unicastReplyLocators = MIGRtpsLocatorList{};
                context.multicastReplyLocators = MIGRtpsLocatorList{};
                context.haveTimestamp = false;
                break;
            case MIG_RTPS_INFO_DST:
                // Holds for all following submessages until the next INFO_DST.
                context.destGuidPrefix = sub.u.infoDestination.guidPrefix;
                break;
            case MIG_RTPS_INFO_REPLY:
                context.unicastReplyLocators = sub.u.infoReply.unicast;
                context.multicastReplyLocators = sub.u.infoReply.multicast;
                break;
            case MIG_RTPS_APP_ACK:
            case MIG_RTPS_APP_ACK_CONF:
                // Another vendor's submessage of the same id means something
                // else: skipped unread.
                if (context.sourceVendorId != MIG_RTPS_VENDOR_ID) {
                    bump(counters.dropped);
                    continue;
                } else {
                    // Decodes from a copy, as the result is written to sub itself.
                    const MIGRtpsSubmessage opaque = sub;
                    const MIGRtpsDecodeResult own = MIGRtpsSubmessage_decodeOwn(opaque, &sub);
                    if (own.status != MIG_RTPS_DECODE_OK) {
                        refuseSubmessage(self, sub.id, own.reason);
                        continue;
                    }
                }
                [[fallthrough]];
            case MIG_RTPS_SEC_PREFIX:
                // The id is tested again because the two cases above fall through to here. Without
                // a restoreSubmessage function the prefix goes on to the default case.
                if (sub.id == MIG_RTPS_SEC_PREFIX && guard.restoreSubmessage != nullptr) {
                    receiveProtectedSubmessage(self, dispatcher, context, it, sub, guard.restoreSubmessage,
                                               guard.param);
                    continue;
                }
                [[fallthrough]];
            default:
                // The tests run in this order and stop at the first that refuses, so the guard is
                // asked about entity submessages alone, and dispatch, which calls handlers, runs
                // only when all else has passed. judgePlain must not be set without acceptsPlain.
                if (!(MIGRtpsSubmessage_isEntitySubmessage(sub.id) ||
                      MIGRtpsSubmessage_isOwnEntitySubmessage(sub.id)) ||
                    (judgePlain && !guard.acceptsPlain(guard.param, context.sourceGuidPrefix, sub)) ||
                    (guard.downgraded != nullptr && guard.downgraded(guard.param, context.sourceGuidPrefix, sub)) ||
                    !dispatcher.dispatch(context, sub)) {
                    // Also counts what was well formed but found no local endpoint.
                    const std::uint64_t n = counters.dropped.fetch_add(1, std::memory_order_relaxed) + 1;
                    // Protection of single submessages is never negotiated,
                    // and a whole message's is removed above: a secure
                    // submessage here is crafted or from a peer we cannot serve.
                    if (MIGRtpsCounterKind_of(sub.id) == MIG_RTPS_COUNTER_SECURE && OVXLog_worthLogging(n)) {
                        OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_WARN, METHOD_NAME, MIG_LOG_MALFORMED_SUBMESSAGE_ssllu,
                                             MIGRtpsSubmessage_name(sub.id), "no protection to remove: dropped",
                                             static_cast<unsigned long long>(n));
                    }
                    continue;
                }
                break;
        }
        bump(counters.accepted);
    }
}

}  // namespace

// Handles one datagram on the calling thread: handlers run before it returns, without a lock of
// the receiver held, so they may register, remove or receive again. The data is read in place, so
// it must stay valid throughout.
void MIGRtpsMessageReceiver_receive(MIGRtpsMessageReceiver *self, const std::uint8_t *data, std::size_t length,
                                    const OVXNetioLocator *source) {
    if (self == nullptr) {
        return;
    }
    bump(self->datagrams);
    MIGRtpsHeader header;
    const MIGRtpsDecodeResult headerResult = MIGRtpsHeader_decode(data, length, &header);
    if (headerResult.status != MIG_RTPS_DECODE_OK) {
        const std::uint64_t n = self->malformedMessages.fetch_add(1, std::memory_order_relaxed) + 1;
        if (OVXLog_worthLogging(n)) {
            OVXLog_moduleMessage(MIGLog, OVX_LOG_BIT_WARN, METHOD_NAME, MIG_LOG_MALFORMED_MESSAGE_sllu,
                                 headerResult.reason, static_cast<unsigned long long>(n));
        }
        return;
    }
    const Snapshot *snapshot = acquire(self);
    // Dropped however the dispatch ends (a handler may throw).
    const struct Reference {
        MIGRtpsMessageReceiver *receiver;
        const Snapshot *snapshot;
        ~Reference() {
            // NULL means acquire took no hold, so there is none to give back.
            if (snapshot != nullptr) {
                release(receiver, snapshot);
            }
        }
    } reference{self, snapshot};
    if (snapshot == nullptr) {
        bump(self->truncatedMessages);  // nested deeper than any transport hands datagrams on
        return;
    }
    // The sender is one of our own participants, as happens when multicast loops back: counted and
    // ignored.
    if (hasParticipant(snapshot, header.guidPrefix)) {
        bump(self->ownDatagrams);
        return;
    }
    // Loaded once for the datagram, so its protected and plain parts are handled with the same
    // functions even if the guard is changed meanwhile.
    const MIGRtpsMessageGuard guard{
        self->restore.load(std::memory_order_acquire), self->acceptsPlain.load(std::memory_order_acquire),
        self->guardParam.load(std::memory_order_acquire), self->restoreSubmessage.load(std::memory_order_acquire),
        self->downgraded.load(std::memory_order_acquire)};
    // The length is tested first, so that the id byte behind the header is read only when there is
    // one.
    const bool isProtected = length > MIG_RTPS_HEADER_LENGTH && data[MIG_RTPS_HEADER_LENGTH] == MIG_RTPS_SRTPS_PREFIX;
    if (!isProtected || guard.restore == nullptr) {
        handleSubmessages(self, snapshot, header, source, data, length, !isProtected && guard.acceptsPlain != nullptr,
                          guard);
        return;
    }
    // A protected datagram is handled as its header and what it protected.
    // What follows a postfix of some length travels plain (what a peer must
    // read before it holds keys): handled on its own, judged like a plain
    // datagram, even when the protected part cannot be restored.
    std::vector<std::uint8_t> restored;
    std::vector<std::uint8_t> plainPart;
    MIGRtpsSubmessageIterator it(data, length);
    MIGRtpsSubmessage prefix;
    prefix.id = 0;
    const bool prefixRead = it.next(&prefix).status == MIG_RTPS_DECODE_OK;
    bool ok = prefixRead;
    try {
        ok = ok &&
             guard.restore(guard.param, header.guidPrefix, prefix.u.opaque.body, prefix.u.opaque.length, &restored);
        if (ok) {
            // Puts the original header back in front, because the iterator expects a message that
            // starts with one.
            restored.insert(restored.begin(), data, data + MIG_RTPS_HEADER_LENGTH);
        }
        // A length of 0 stretches a submessage to the datagram's end.
        MIGRtpsSubmessage postfix;
        postfix.id = 0;
        // 8 is the two submessage headers of 4 bytes, the prefix's and the postfix's. With a
        // header of 20 and a prefix body of 100, rest is 128; a postfix body of 16 then ends at
        // 144, where the plain part begins.
        const std::size_t rest = MIG_RTPS_HEADER_LENGTH + 8u + prefix.octetsToNextHeader;
        // There is a plain part only if both lengths are given, a postfix directly follows the
        // prefix and bytes remain behind it. In the example above, a length of 144 leaves none and
        // 145 leaves one byte.
        if (prefixRead && prefix.octetsToNextHeader != 0 && it.hasNext() &&
            it.next(&postfix).status == MIG_RTPS_DECODE_OK && postfix.id == MIG_RTPS_SRTPS_POSTFIX &&
            postfix.octetsToNextHeader != 0 && rest + postfix.octetsToNextHeader < length) {
            plainPart.assign(data, data + MIG_RTPS_HEADER_LENGTH);
            plainPart.insert(plainPart.end(), data + rest + postfix.octetsToNextHeader, data + length);
        }
    } catch (const std::bad_alloc &) {
        // Given up as a whole, even if the protected part had been restored before memory ran out.
        ok = false;
        // The header may already have been copied without the rest, and a non-empty plainPart
        // would be handled below.
        plainPart.clear();
    }
    if (ok) {
        bump(self->kinds[MIG_RTPS_COUNTER_SECURE].accepted);
        // Not judged as plain, since it travelled protected.
        handleSubmessages(self, snapshot, header, source, restored.data(), restored.size(), false, guard);
    } else {
        dropUnrestored(self, MIG_RTPS_SRTPS_PREFIX);
    }
    // Handled by a second call with a fresh context: timestamps, sources and destinations set
    // inside the protected part do not carry over to the plain one.
    if (!plainPart.empty()) {
        handleSubmessages(self, snapshot, header, source, plainPart.data(), plainPart.size(),
                          guard.acceptsPlain != nullptr, guard);
    }
}

// Copies the functions and the param, so the guard struct itself need not outlive the call. It
// does not wait for receives that loaded the earlier functions; they may still call them.
void MIGRtpsMessageReceiver_setGuard(MIGRtpsMessageReceiver *self, const MIGRtpsMessageGuard *guard) {
    if (self == nullptr) {
        return;
    }
    if (guard == nullptr) {
        // guardParam is left in place, because a receive under way may have loaded a function
        // already and load the param after it.
        self->restore.store(nullptr, std::memory_order_release);
        self->acceptsPlain.store(nullptr, std::memory_order_release);
        self->restoreSubmessage.store(nullptr, std::memory_order_release);
        self->downgraded.store(nullptr, std::memory_order_release);
        return;
    }
    self->downgraded.store(guard->downgraded, std::memory_order_release);
    self->restoreSubmessage.store(guard->restoreSubmessage, std::memory_order_release);
    self->guardParam.store(guard->param, std::memory_order_release);
    self->acceptsPlain.store(guard->acceptsPlain, std::memory_order_release);
    // Stored last and loaded first by a receive: one that sees restore also sees the param and the
    // acceptsPlain stored before it.
    self->restore.store(guard->restore, std::memory_order_release);
}
