// Remote endpoint proxies and the cross-process data path (PsRemote.h).
#include "core/pres/PsRemote.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/event/ActiveDatabase.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Heap.h"
#include "core/pres/Monitoring.h"
#include "core/pres/Participant.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/PsDecodeFailures.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsParticipantMessage.h"
#include "core/pres/endpoint/PsInstanceState.h"
#include "core/pres/endpoint/PsRemoteImpl.h"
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

using Record = PRESPsRemoteEndpointRecord;

// ---- The pool of a remote writer's received changes ---------------------------------

namespace {

// A received change and its payload share one block, sized to the payload,
// when the payload fits (PsChangePool.h); blocks given back are kept for
// the next change, so that a steady stream allocates nothing.
// Larger payloads get buffers of their own, kept for reuse too (at most
// this many per remote writer, each as large as the largest it served);
// each starts with its capacity.
constexpr std::size_t LARGE_SPARE_MAX = 16;
constexpr std::size_t LARGE_HEADER = 16;

std::size_t capacityOfLarge(const unsigned char *payload) {
    std::size_t capacity = 0;
    std::memcpy(&capacity, payload - LARGE_HEADER, sizeof capacity);
    return capacity;
}

}  // namespace

struct PRESPsRemoteChangePool : PRESPsChangeOwner {
    std::atomic<int> refs{1};
    std::mutex mutex;
    PRESPsChangePool *changes = nullptr;
    std::vector<unsigned char *> spareLarge;  // payload pointers; guarded by mutex
};

namespace {

void poolRelease(PRESPsRemoteChangePool *pool) {
    if (pool->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    PRESPsChangePool_delete(pool->changes);
    for (unsigned char *payload : pool->spareLarge) {
        OVXOsapiHeap_freeArray(payload - LARGE_HEADER);
    }
    OVXOsapiHeap_delete(pool);
}

void poolTakeBack(PRESPsChangeOwner *owner, PRESPsChange *change) {
    auto *pool = static_cast<PRESPsRemoteChangePool *>(owner);
    unsigned char *large = change->payloadOnHeap ? change->payload : nullptr;
    change->payloadOnHeap = false;  // the large buffer is this pool's to keep
    PRESPsChangePool_put(pool->changes, change);
    if (large != nullptr) {
        REDALeafLock lock(pool->mutex);
        if (pool->spareLarge.size() < LARGE_SPARE_MAX) {
            pool->spareLarge.push_back(large);  // room reserved at creation
            large = nullptr;
        }
    }
    if (large != nullptr) {
        OVXOsapiHeap_freeArray(large - LARGE_HEADER);
    }
    poolRelease(pool);
}

}  // namespace

PRESPsRemoteChangePool *PRESPsRemoteChangePool_new() {
    auto *pool = OVXOsapiHeap_new<PRESPsRemoteChangePool>("PRESPsRemoteChangePool");
    if (pool == nullptr) {
        return nullptr;
    }
    pool->release = poolTakeBack;
    pool->changes = PRESPsChangePool_new(1, "PRESPsRemoteChange");
    try {
        pool->spareLarge.reserve(LARGE_SPARE_MAX);
    } catch (const std::bad_alloc &) {
        pool->spareLarge.clear();
    }
    if (pool->changes == nullptr || pool->spareLarge.capacity() < LARGE_SPARE_MAX) {
        PRESPsChangePool_delete(pool->changes);
        OVXOsapiHeap_delete(pool);
        return nullptr;
    }
    return pool;
}

void PRESPsRemoteChangePool_release(PRESPsRemoteChangePool *pool) {
    if (pool != nullptr) {
        poolRelease(pool);
    }
}

PRESPsChange *PRESPsRemoteChangePool_get(PRESPsRemoteChangePool *pool, std::size_t payloadLength) {
    const bool inBlock = payloadLength <= PRES_PS_CHANGE_POOL_LARGEST_ROOM;
    PRESPsChange *c =
        PRESPsChangePool_get(pool->changes, inBlock ? static_cast<std::uint32_t>(payloadLength) : 0);
    if (c == nullptr) {
        return nullptr;
    }
    c->owner = pool;
    c->refs.store(1, std::memory_order_relaxed);
    pool->refs.fetch_add(1, std::memory_order_relaxed);
    if (payloadLength == 0) {
        return c;
    }
    if (!inBlock) {
        {
            // The smallest kept buffer that holds it.
            REDALeafLock lock(pool->mutex);
            auto best = pool->spareLarge.end();
            for (auto it = pool->spareLarge.begin(); it != pool->spareLarge.end(); ++it) {
                if (capacityOfLarge(*it) >= payloadLength &&
                    (best == pool->spareLarge.end() || capacityOfLarge(*it) < capacityOfLarge(*best))) {
                    best = it;
                }
            }
            if (best != pool->spareLarge.end()) {
                c->payload = *best;
                pool->spareLarge.erase(best);
            }
        }
        if (c->payload == nullptr) {
            unsigned char *block =
                OVXOsapiHeap_allocateArray<unsigned char>(LARGE_HEADER + payloadLength, "PRESPsPayload");
            if (block == nullptr) {
                PRESPsChange_release(c);
                return nullptr;
            }
            std::memcpy(block, &payloadLength, sizeof payloadLength);
            c->payload = block + LARGE_HEADER;
        }
        c->payloadOnHeap = true;
    }
    c->payloadLength = static_cast<std::uint32_t>(payloadLength);
    return c;
}

// ---- The service's table of remote endpoints -----------------------------------------

struct PRESPsRemoteEndpoint {
    std::shared_ptr<const Record> record;
    std::vector<OVXNetioLocator> locators;
    PRESPsRemoteChangePool *pool = nullptr;  // writers
    // Its participant, shared with the participant's other endpoints.
    std::shared_ptr<PRESPsRemoteParticipant> participant;
    ~PRESPsRemoteEndpoint() { PRESPsRemoteChangePool_release(pool); }
};

namespace {

struct ServiceRemote {
    std::mutex mutex;
    PRESPsService *service = nullptr;
    // Set by attach; read by the data path without the mutex.
    std::atomic<MIGRtpsMessageReceiver *> receiver{nullptr};
    std::atomic<OVXNetioConfigurator *> transports{nullptr};
    std::atomic<PRESPsWorkerOfThread> workerOf{nullptr};
    std::atomic<void *> workerContext{nullptr};
    // Guarded by mutex.
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> endpoints;
    std::vector<std::shared_ptr<PRESPsRemoteParticipant>> participants;
    // Where the remote participants' builtin endpoints receive, as
    // discovery told.
    std::vector<std::pair<MIGRtpsGuidPrefix, std::vector<OVXNetioLocator>>> metatraffic;
    // The participant's liveliness messages (NULL when memory ran out), and
    // the receiver its builtin endpoints are registered with (guarded by
    // mutex).
    PRESPsParticipantMessage *messages = nullptr;
    MIGRtpsMessageReceiver *messagesRegisteredWith = nullptr;

    ~ServiceRemote() { PRESPsParticipantMessage_delete(messages); }

    REDAWorker *worker() const {
        const PRESPsWorkerOfThread f = workerOf.load(std::memory_order_acquire);
        return f != nullptr ? f(workerContext.load(std::memory_order_acquire)) : nullptr;
    }
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const PRESPsService *, std::shared_ptr<ServiceRemote>> services;
};

// The participant messages' sends (param: the service's table).
void sendToLocators(void *param, const OVXNetioLocator *locators, std::size_t count, const std::uint8_t *datagram,
                    std::size_t length) {
    OVXNetioConfigurator *transports = static_cast<ServiceRemote *>(param)->transports.load(std::memory_order_acquire);
    if (transports == nullptr) {
        return;
    }
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    for (std::size_t i = 0; i < count; ++i) {
        OVXNetioConfigurator_send(transports, &locators[i], &buffer, 1, nullptr);
    }
}

Registry &registry() {
    static Registry *r = new Registry();  // lives as long as the process
    return *r;
}

std::shared_ptr<ServiceRemote> tableOf(const PRESPsService *service, bool create) {
    Registry &r = registry();
    REDALeafLock lock(r.mutex);
    auto it = r.services.find(service);
    if (it != r.services.end()) {
        return it->second;
    }
    if (!create) {
        return nullptr;
    }
    auto table = std::make_shared<ServiceRemote>();
    table->service = const_cast<PRESPsService *>(service);
    MIGRtpsGuid own{};
    PRESParticipant_getGuid(PRESPsService_getParticipant(service), &own);
    table->messages = PRESPsParticipantMessage_new(MIGRtpsGuid_prefix(own), sendToLocators, table.get());
    r.services.emplace(service, table);
    return table;
}

bool sameGuid(const MIGRtpsGuid &a, const MIGRtpsGuid &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void setReason(std::uint32_t *failReason, std::uint32_t reason) {
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

std::int64_t monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool infinite(const OVXNtpTime &t) { return t.sec >= 0x7fffffffLL; }

}  // namespace

void PRESPsRemote_forgetService(const PRESPsService *service) {
    // The builtin service-request endpoints go with it, detached or not.
    PRESServiceRequestWire_attach(const_cast<PRESPsService *>(service), nullptr, nullptr, nullptr, nullptr);
    PRESTypeLookupWire_attach(const_cast<PRESPsService *>(service), nullptr, nullptr, nullptr, nullptr);
    std::shared_ptr<ServiceRemote> table;
    {
        Registry &r = registry();
        REDALeafLock lock(r.mutex);
        auto it = r.services.find(service);
        if (it == r.services.end()) {
            return;
        }
        table = std::move(it->second);
        r.services.erase(it);
    }
    MIGRtpsMessageReceiver *registered = nullptr;
    {
        REDALeafLock lock(table->mutex);
        table->endpoints.clear();
        table->participants.clear();
        registered = std::exchange(table->messagesRegisteredWith, nullptr);
    }
    if (registered != nullptr && table->messages != nullptr) {
        // Returns once no receive still dispatches to them.
        const MIGRtpsGuid writer = PRESPsParticipantMessage_writerGuid(table->messages);
        const MIGRtpsGuid reader = PRESPsParticipantMessage_readerGuid(table->messages);
        MIGRtpsMessageReceiver_removeEndpoint(registered, &writer);
        MIGRtpsMessageReceiver_removeEndpoint(registered, &reader);
    }
}

// ---- Links of a local endpoint ---------------------------------------------------------

namespace {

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
};

// Remote readers the writer filters for: at most one per bit of a change's
// rejection mask; the others filter for themselves.
constexpr int FILTER_SLOTS = 64;

// A new generation for every filter a writer compiles for a remote reader.
std::uint32_t nextFilterGeneration() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t g = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return g != 0 ? g : counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::int64_t snOf(const PRESPsChange *c) { return (static_cast<std::int64_t>(c->sn.high) << 32) | c->sn.low; }

MIGRtpsSequenceNumber snOfChange(PRESPsChange *const &c) { return snOf(c); }

// The changes a writer's engine may still send, in sequence-number order.
using ChangeRing = MIGRtpsRing<PRESPsChange *, snOfChange>;

bool sameLocator(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    return a.kind == b.kind && a.port == b.port && std::memcmp(a.address, b.address, sizeof a.address) == 0;
}

bool hasLocator(const std::vector<OVXNetioLocator> &list, const OVXNetioLocator &loc) {
    return std::any_of(list.begin(), list.end(), [&](const OVXNetioLocator &d) { return sameLocator(d, loc); });
}

}  // namespace

struct PRESPsRemoteLinks {
    std::mutex mutex;
    std::shared_ptr<ServiceRemote> table;
    PRESPsEndpointBase *endpoint = nullptr;
    bool isWriter = false;
    // Guarded by mutex.
    std::vector<std::unique_ptr<Link>> links;
    // Where a send to every remote reader goes: each locator once, however
    // many readers share it.
    std::vector<OVXNetioLocator> destinations;
    MIGRtpsWriterProtocol *writerEngine = nullptr;
    MIGRtpsReaderProtocol *readerEngine = nullptr;
    // Writers: the changes the engine may still send, in sequence-number
    // order, each holding a reference (the history's own changes, never
    // copies); the last sequence number written and how far every reliable
    // remote reader has acknowledged.
    ChangeRing retained;
    std::int64_t lastWritten = 0;
    // The first change held back from the engine while the writer's group
    // holds a coherent set or is suspended (0: none): from it to
    // lastWritten, the retained changes go to the engine at the release.
    std::int64_t pendingFrom = 0;
    std::condition_variable acked;  // with mutex: the acknowledgments moved
    // Writers: bumped whenever a filtered remote reader comes, goes or
    // changes its filter, so that a change's rejection mask (made under an
    // older epoch) is no longer trusted: such a change goes to every reader.
    std::uint64_t filterEpoch = 1;
    std::uint64_t filterSlotsUsed = 0;
    // filterSlotsUsed is not 0, for writes to look at without the mutex.
    std::atomic<bool> filtering{false};
    // Writers: the acknowledgments moved under this mutex alone; a blocked
    // write is woken once it is released (wakeAckWaiters).
    bool ackMoved = false;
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
    // Readers: a delivery was refused for want of room since the last tick.
    bool refused = false;
    // The receiver the endpoint is registered with (NULL: none).
    MIGRtpsMessageReceiver *registeredWith = nullptr;
    // The engines' timer on the participant's event thread.
    OVXEvent *event = nullptr;
    bool ticking = false;  // the timer is posted (or being posted)
    OVXEventHandle tick = 0;
};

namespace {

void releaseRetained(PRESPsRemoteLinks *links, std::int64_t upTo) {
    while (!links->retained.empty() && snOf(links->retained.front()) <= upTo) {
        PRESPsChange_release(links->retained.front());
        links->retained.popFront();
    }
}

}  // namespace

void PRESPsRemote_freeLinks(PRESPsEndpointBase *endpoint) {
    PRESPsRemoteLinks *links = endpoint->remote.exchange(nullptr);
    if (links == nullptr) {
        return;
    }
    // Whatever a late link left running stops before the links go: a
    // receiver that would still dispatch to them, a timer that would tick.
    MIGRtpsMessageReceiver *registered = nullptr;
    OVXEventHandle tick = 0;
    {
        REDALeafLock lock(links->mutex);
        registered = std::exchange(links->registeredWith, nullptr);
        tick = std::exchange(links->tick, 0);
        links->ticking = false;
    }
    if (registered != nullptr) {
        MIGRtpsMessageReceiver_removeEndpoint(registered, &endpoint->guid);
    }
    if (tick != 0) {
        OVXEvent_cancel(links->event, tick);
    }
    MIGRtpsWriterProtocol_delete(links->writerEngine);
    MIGRtpsReaderProtocol_delete(links->readerEngine);
    releaseRetained(links, INT64_MAX);
    OVXOsapiHeap_delete(links);
}

// ---- The engines' callbacks ------------------------------------------------------------

namespace {

// The links mutex held: a writer's send to locator went (or found it
// unreachable); reader is the remote reader it was for, NULL for all.
void noteReach(PRESPsRemoteLinks *links, const OVXNetioLocator &locator, OVXNetioSendOutcome outcome,
               const Link *reader) {
    if (!links->isWriter || outcome == OVX_NETIO_SEND_FAILED) {
        return;
    }
    auto known = std::find_if(links->unreachable.begin(), links->unreachable.end(),
                              [&](const OVXNetioLocator &u) { return sameLocator(u, locator); });
    if (outcome == OVX_NETIO_SEND_SENT) {
        if (known != links->unreachable.end()) {
            links->unreachable.erase(known);
        }
        return;
    }
    if (known != links->unreachable.end()) {
        return;
    }
    if (reader == nullptr) {
        for (const auto &l : links->links) {
            if (hasLocator(l->remote->locators, locator)) {
                reader = l.get();
                break;
            }
        }
    }
    PRESDestinationUnreachableEvent event{};
    event.locator = locator;
    if (reader != nullptr) {
        // In network order, as the reader's instance handle.
        OVXOsapiGuid_toOctets(&reader->remote->record->guid, event.readerHandle.key_hash.value);
        event.readerHandle.key_hash.length = 16;
        event.readerHandle.kind = 1;
    }
    try {
        links->unreachable.push_back(locator);
        links->unreachableToTell.push_back(event);
    } catch (const std::bad_alloc &) {
        // Untold without memory; the next failing send tries again.
    }
}

// Sends one datagram of an engine: to the remote endpoint of proxy, or to
// every destination once. False when a destination did not take it (its
// receiving queue full, among other reasons): the writer's engine sends
// what it carried again later.
bool sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    OVXNetioConfigurator *transports = links->table->transports.load(std::memory_order_acquire);
    if (transports == nullptr) {
        return true;  // going away: nothing to retry
    }
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    bool sent = true;
    const auto *reader = static_cast<const Link *>(proxy);
    for (const OVXNetioLocator &l : reader != nullptr ? reader->remote->locators : links->destinations) {
        const OVXNetioSendOutcome outcome = OVXNetioConfigurator_sendReporting(transports, &l, &buffer, 1, nullptr);
        noteReach(links, l, outcome, reader);
        sent = outcome == OVX_NETIO_SEND_SENT && sent;
    }
    return sent;
}

void sendDatagramOnce(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    sendDatagram(param, proxy, datagram, length);
}

void fillWriterChange(const PRESPsWriter *w, const PRESPsChange *c, MIGRtpsWriterChange *out) {
    *out = MIGRtpsWriterChange{};
    out->statusInfo = c->kind == PRES_PS_CHANGE_DISPOSE      ? MIG_RTPS_STATUS_INFO_DISPOSED
                      : c->kind == PRES_PS_CHANGE_UNREGISTER ? MIG_RTPS_STATUS_INFO_UNREGISTERED
                                                             : 0u;
    out->hasKeyHash = w->keyed;
    std::memcpy(out->keyHash, c->key.value, 16);
    // A dispose or unregister's payload, when it has one, is the key
    // (serialize_key_with_dispose): it goes with flag K.
    out->payloadIsKey = c->kind != PRES_PS_CHANGE_WRITE;
    out->payload = c->payloadLength > 0 ? c->payload : nullptr;
    out->payloadLength = c->payloadLength;
    // A secure participant's payloads leave transformed; the engine copies
    // each change into its datagram before it asks for the next.
    thread_local std::vector<std::uint8_t> transformed;
    switch (PRESSecurityHooks_encodePayload(PRESPsService_getParticipant(w->service), w->guid, out->payload,
                                            out->payloadLength, &transformed)) {
    case PRES_SECURITY_PAYLOAD_TRANSFORMED:
        out->payload = transformed.data();
        out->payloadLength = transformed.size();
        break;
    case PRES_SECURITY_PAYLOAD_FAILED:  // never in the clear: the readers count it dropped
    case PRES_SECURITY_PAYLOAD_NOT_YET:
        out->payload = nullptr;
        out->payloadLength = 0;
        break;
    case PRES_SECURITY_PAYLOAD_PLAIN:
        break;
    }
    out->hasSourceTimestamp = true;
    out->sourceTimestamp = {static_cast<std::int32_t>(c->sourceTimestamp.sec), c->sourceTimestamp.frac};
}

MIGRtpsChangeAvailability getChange(void *param, void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    const std::size_t at = links->retained.lowerBound(sn);
    if (at == links->retained.size() || snOf(links->retained[at]) != sn) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    const PRESPsChange *c = links->retained[at];
    // What the history replaced (KEEP_LAST) or what outlived its lifespan
    // is no more for any reader: it gets a GAP. A reader that was meant to
    // have a replaced change counts it lost; an expired one was never
    // owed.
    if (c->replaced.load(std::memory_order_acquire)) {
        return MIG_RTPS_CHANGE_REPLACED;
    }
    if (c->expiresAt != INT64_MAX && c->expiresAt < PRESPsClock_nowNanos()) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    // Nor is a change the reader's filter rejected.
    const Link *link = static_cast<const Link *>(proxy);
    if (link != nullptr && link->filterSlot >= 0 && c->remoteFilterEpoch == links->filterEpoch &&
        (c->remoteRejected >> link->filterSlot & 1u) != 0) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    fillWriterChange(static_cast<PRESPsWriter *>(links->endpoint), c, change);
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber firstAvailable(void *param) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    return links->retained.empty() ? links->lastWritten + 1 : snOf(links->retained.front());
}

void onReaderActivity(void *param, void *proxy, bool active) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    links->activityMoved += active ? 1 : -1;
    links->lastActivityReader = static_cast<const Link *>(proxy)->remote->record->guid;
}

void onAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    releaseRetained(links, upTo);
    links->acked.notify_all();
    links->ackMoved = true;  // a KEEP_ALL write may go on
}

// With no lock held, after a call that may have moved the acknowledgments:
// a write waiting for room is woken. Taking the writer's mutex first means
// a write that counted before the move is already waiting, so the
// notification cannot fall between its count and its wait.
void wakeAckWaiters(PRESPsRemoteLinks *links, bool moved) {
    if (!moved || !links->isWriter) {
        return;
    }
    auto *w = static_cast<PRESPsWriter *>(links->endpoint);
    { std::lock_guard<std::mutex> sync(w->mutex); }
    w->space.notify_all();
}

// The reader side: a change the engine delivers in order, into the cache.
bool deliverChange(void *param, void *proxy, const MIGRtpsReceivedChange &received) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    auto *r = static_cast<PRESPsReader *>(links->endpoint);
    auto *link = static_cast<Link *>(proxy);
    // A secure writer's payload is restored before anything reads it.
    MIGRtpsReceivedChange rc = received;
    thread_local std::vector<std::uint8_t> restored;
    switch (PRESSecurityHooks_decodePayload(PRESPsService_getParticipant(r->service), rc.writer, r->guid,
                                            rc.payload, rc.payloadLength, &restored)) {
    case PRES_SECURITY_PAYLOAD_TRANSFORMED:
        rc.payload = restored.data();
        rc.payloadLength = restored.size();
        break;
    case PRES_SECURITY_PAYLOAD_FAILED:
        ++link->counts.dropped;
        return true;
    case PRES_SECURITY_PAYLOAD_NOT_YET:
        // Held by the engine (acknowledgment stops there) and tried again
        // on the next tick, until the writer's keys for the pair have come.
        links->refused = true;
        return false;
    case PRES_SECURITY_PAYLOAD_PLAIN:
        break;
    }
    PRESPsKey key{};
    bool keyOk = !r->keyed;
    if (r->keyed) {
        const bool bytes = rc.payload != nullptr && rc.payloadLength > 0;
        if (bytes) {
            keyOk = PRESPsRemote_keyOfSerialized(r, rc.writer, rc.payload, rc.payloadLength, rc.payloadIsKey, &key);
        }
        // No key data came, or a key in a form the plug-in cannot read: the
        // hash still names the instance.
        if (!keyOk && rc.hasKeyHash && (!bytes || rc.payloadIsKey)) {
            std::memcpy(key.value, rc.keyHash, 16);
            keyOk = true;
        }
    }
    const bool hasBytes = rc.payload != nullptr && rc.payloadLength > 0;
    const bool hasData = !rc.payloadIsKey && hasBytes;
    const PRESPsChangeKind kind = (rc.statusInfo & MIG_RTPS_STATUS_INFO_DISPOSED) != 0 ? PRES_PS_CHANGE_DISPOSE
                                  : (rc.statusInfo & MIG_RTPS_STATUS_INFO_UNREGISTERED) != 0
                                      ? PRES_PS_CHANGE_UNREGISTER
                                      : PRES_PS_CHANGE_WRITE;
    if (!keyOk || (kind == PRES_PS_CHANGE_WRITE && !hasData)) {
        ++link->counts.dropped;  // nothing a read could give
        return true;
    }
    // A dispose or unregister keeps the serialized key that came with it,
    // so that the reader knows the instance's key without a sample of it.
    const bool keepBytes = kind == PRES_PS_CHANGE_WRITE ? hasData : rc.payloadIsKey && hasBytes;
    PRESPsChange *c = PRESPsRemoteChangePool_get(link->remote->pool, keepBytes ? rc.payloadLength : 0);
    if (c == nullptr) {
        return false;  // held by the engine until memory comes back
    }
    if (keepBytes) {
        std::memcpy(c->payload, rc.payload, rc.payloadLength);
    }
    c->kind = kind;
    c->sn = {static_cast<DDS_Long>(rc.sn >> 32), static_cast<DDS_UnsignedLong>(rc.sn)};
    c->key = key;
    c->sourceTimestamp = rc.hasSourceTimestamp
                             ? OVXNtpTime{rc.sourceTimestamp.seconds, rc.sourceTimestamp.fraction}
                             : OVXEvent_ntpTimeFromNanosec(PRESPsClock_nowNanos());
    c->writerGuid = rc.writer;
    c->identityGuid = rc.writer;
    c->identitySn = c->sn;
    c->ownershipStrength = link->remote->record->ownershipStrength;
    std::uint64_t roomEpoch = 0;
    // A reliable writer's change that finds a KEEP_ALL cache full is held
    // by the engine (acknowledgment stops there) and tried again once a
    // take made room; the receive thread never waits.
    const bool accepted = PRESPsReader_deliver(r, c, link->remote->record->reliability.kind ==
                                                         PRES_RELIABLE_RELIABILITY_QOS,
                                               &roomEpoch, 0, links->table->worker());
    PRESPsChange_release(c);
    if (accepted) {
        ++link->counts.received;
    } else {
        links->refused = true;
    }
    return accepted;
}

void onSampleLost(void *param, void *proxy, std::uint64_t count, MIGRtpsSampleLostReason reason) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    auto *r = static_cast<PRESPsReader *>(links->endpoint);
    static_cast<Link *>(proxy)->counts.lost += count;
    PRESSampleLostStatus status{};
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted) {
            return;
        }
        PRESPsStatus_addCount(count, r->lost.totalCount, r->lost.totalCountChange);
        r->lost.lastReason = reason;
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_SAMPLE_LOST);
        PRESPsEndpoint_updateConditionLocked(r, nullptr);
        status = r->lost;
    }
    PRESPsEndpoint_callListener(r, PRESPsEndpointListener{}, PRES_STATUS_SAMPLE_LOST,
                                PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST, &status, links->table->worker());
}

void onWriterLiveliness(void *, void *proxy) { static_cast<Link *>(proxy)->heardNs = monotonicNow(); }

// What a writer sends before its reliable readers acknowledge: about half
// of what a shared-memory queue (1 MiB) or a receive socket (2 MiB) of the
// defaults holds, so that a fast writer does not overrun its readers into
// repairs. Past half a queue, the changes an acknowledgment releases on the
// receive thread (which never waits for room) would find it full.
constexpr std::size_t SEND_WINDOW_BYTES = 512 * 1024;
constexpr std::size_t SEND_WINDOW_BYTES_UDP = 1024 * 1024;
// What an acknowledgment releases at once: an eighth of a default
// shared-memory queue, so that the releases of a few writers to one reader,
// which never wait for room, still find it.
constexpr std::size_t RELEASE_BURST_BYTES = 128 * 1024;
// What a datagram takes of a receiving socket's buffer beyond its payload
// (the kernel's bookkeeping of a small datagram is about that much): 512
// KiB of 64-byte samples would otherwise be 8,000 datagrams, more than a
// 2 MiB socket holds.
constexpr std::size_t DATAGRAM_COST = 1024;

// A QoS duration in nanoseconds; an infinite or unusable one keeps the
// engine's own value.
void takeDuration(const OVXNtpTime &t, bool zeroAllowed, MIGRtpsNanoseconds *out) {
    const std::int64_t ns = OVXEvent_ntpTimeToNanosec(&t);
    if (ns > 0 || (ns == 0 && zeroAllowed)) {
        *out = ns;
    }
}

// The writer's reliable protocol QoS in the engine's terms.
void applyWriterProtocol(const PRESReliableWriterProperty &rw, DDS_Long maxSamples, MIGRtpsWriterProtocolProperty *p) {
    takeDuration(rw.heartbeat_period, false, &p->heartbeatPeriod);
    takeDuration(rw.fast_heartbeat_period, false, &p->fastHeartbeatPeriod);
    takeDuration(rw.late_joiner_heartbeat_period, false, &p->lateJoinerHeartbeatPeriod);
    takeDuration(rw.min_nack_response_delay, true, &p->minNackResponseDelay);
    takeDuration(rw.max_nack_response_delay, true, &p->maxNackResponseDelay);
    takeDuration(rw.nack_suppression_duration, true, &p->nackSuppressionDuration);
    takeDuration(rw.send_window_update_period, true, &p->sendWindowUpdatePeriod);
    p->maxHeartbeatRetries = rw.max_heartbeat_retries;
    p->inactivateNonprogressingReaders = rw.inactivate_nonprogressing_readers != 0;
    p->highWatermark = rw.high_watermark;
    p->lowWatermark = rw.low_watermark;
    p->maxBytesPerNackResponse = rw.max_bytes_per_nack_response;
    p->disableRepairPiggybackHeartbeat = rw.disable_repair_piggyback_heartbeat != 0;
    p->sendWindowSamples = rw.max_send_window_size > 0 ? rw.max_send_window_size : 0;
    p->minSendWindowSamples = rw.min_send_window_size > 0 ? rw.min_send_window_size : 0;
    p->sendWindowIncreaseFactor = rw.send_window_increase_factor;
    p->sendWindowDecreaseFactor = rw.send_window_decrease_factor;
    p->sendWindowBytes = SEND_WINDOW_BYTES;
    p->releaseBurstBytes = RELEASE_BURST_BYTES;
    p->datagramCost = DATAGRAM_COST;
    // Heartbeats ride along the writes so that readers acknowledge as the
    // stream goes, not only at the period: heartbeats_per_max_samples of
    // them per max_samples, or per send window when the history is
    // unlimited.
    p->heartbeatsPerMaxSamples = rw.heartbeats_per_max_samples;
    p->maxSamples = maxSamples > 0 ? maxSamples : p->sendWindowSamples > 0 ? p->sendWindowSamples : 256;
}

// The engine of the endpoint, made on its first remote link; false when
// memory runs out. The links mutex held; a writer's mutex too, so that the
// engine numbers changes as the history does.
bool ensureEngine(PRESPsRemoteLinks *links, std::int64_t writtenSoFar) {
    if (links->isWriter) {
        if (links->writerEngine != nullptr) {
            return true;
        }
        auto *w = static_cast<PRESPsWriter *>(links->endpoint);
        MIGRtpsWriterProtocolProperty p;
        MIGRtpsWriterProtocolProperty_initialize(&p, w->guid);
        applyWriterProtocol(w->qos.protocol.reliable_writer, w->qos.resource_limits.max_samples, &p);
        // Datagrams every installed transport carries: a transport refuses
        // larger ones, and a change sent in them would never arrive.
        DDS_Long messageSize = 0;
        if (OVXNetioConfigurator *transports = links->table->transports.load(std::memory_order_acquire);
            !OVXNetioConfigurator_getMinMaxMessageSize(transports, 0, &messageSize, links->table->worker())) {
            messageSize = 0;
        }
        p.maxMessageSize = MIGRtpsProtocol_messageSizeLimit(messageSize);
        // The engine goes on from the history's numbers.
        p.firstSequenceNumber = writtenSoFar + 1;
        const MIGRtpsWriterProtocolCallbacks cb{links,           sendDatagramOnce, getChange,   firstAvailable,
                                                onAllAcknowledged, nullptr,        onReaderActivity};
        links->writerEngine = MIGRtpsWriterProtocol_new(p, cb);
        if (links->writerEngine == nullptr) {
            return false;
        }
        MIGRtpsWriterProtocol_setTrySend(links->writerEngine, sendDatagram);
        links->lastWritten = writtenSoFar;
        return true;
    }
    if (links->readerEngine != nullptr) {
        return true;
    }
    MIGRtpsReaderProtocolProperty p;
    MIGRtpsReaderProtocolProperty_initialize(&p, links->endpoint->guid);
    p.maxHeartbeatResponseDelay = 5 * 1000000LL;
    p.nackPeriod = 100 * 1000000LL;
    const MIGRtpsReaderProtocolCallbacks cb{links, sendDatagramOnce, deliverChange, onSampleLost, onWriterLiveliness};
    links->readerEngine = MIGRtpsReaderProtocol_new(p, cb);
    return links->readerEngine != nullptr;
}

bool tick(void *data, void *, REDAWorker *);
void flushPendingLocked(PRESPsRemoteLinks *links, std::int64_t now);

PRESPsRemoteLinks *linksOf(PRESPsEndpointBase *e, bool isWriter, const std::shared_ptr<ServiceRemote> &table) {
    PRESPsRemoteLinks *links = e->remote.load(std::memory_order_acquire);
    if (links != nullptr) {
        return links;
    }
    auto *fresh = OVXOsapiHeap_new<PRESPsRemoteLinks>("PRESPsRemoteLinks");
    if (fresh == nullptr) {
        return nullptr;
    }
    fresh->table = table;
    fresh->endpoint = e;
    fresh->isWriter = isWriter;
    if (!e->remote.compare_exchange_strong(links, fresh, std::memory_order_acq_rel)) {
        OVXOsapiHeap_delete(fresh);
        return links;
    }
    return fresh;
}

// The links mutex held: the unique locators of the remote readers. Each
// locator gained or lost is a writer-locator pair, pended for monitoring.
void rebuildDestinations(PRESPsRemoteLinks *links) {
    std::vector<OVXNetioLocator> before;
    before.swap(links->destinations);
    for (const auto &l : links->links) {
        for (const OVXNetioLocator &loc : l->remote->locators) {
            if (!hasLocator(links->destinations, loc)) {
                links->destinations.push_back(loc);
            }
        }
    }
    if (links->writerEngine != nullptr) {
        const bool anyShmem = std::any_of(links->destinations.begin(), links->destinations.end(),
                                          [](const OVXNetioLocator &l) { return l.kind == DDS_LOCATOR_KIND_SHMEM; });
        MIGRtpsWriterProtocol_setSendWindowBytes(links->writerEngine,
                                                 anyShmem ? SEND_WINDOW_BYTES : SEND_WINDOW_BYTES_UDP);
    }
    PRESPsEndpointBase *w = links->endpoint;
    for (const OVXNetioLocator &loc : links->destinations) {
        if (!hasLocator(before, loc)) {
            PRESMonitoring_pendWriterLocatorPairI(w->service, &w->guid, w->userObject, &loc, true);
        }
    }
    for (const OVXNetioLocator &loc : before) {
        if (!hasLocator(links->destinations, loc)) {
            PRESMonitoring_pendWriterLocatorPairI(w->service, &w->guid, w->userObject, &loc, false);
        }
    }
}

Link *findLink(PRESPsRemoteLinks *links, const MIGRtpsGuid &guid) {
    for (const auto &l : links->links) {
        if (sameGuid(l->remote->record->guid, guid)) {
            return l.get();
        }
    }
    return nullptr;
}

// ---- Matching --------------------------------------------------------------------------

// The QoS a remote endpoint's record offers or requests, in the forms the
// requested/offered rules read.
struct RemoteQos {
    PRESPsWriterQos writer{};
    PRESPsGroupQos publisher{};
    std::string joined;
    PRESPsReaderQos reader{};
    PRESPsSubscriberGroupQos subscriber{};
    std::vector<char *> names;

    explicit RemoteQos(const Record &r) {
        if (r.isWriter) {
            writer.durability = r.durability;
            writer.deadline = r.deadline;
            writer.latency_budget = r.latencyBudget;
            writer.liveliness = r.liveliness;
            writer.reliability = r.reliability;
            writer.destination_order = r.destinationOrder;
            writer.ownership = r.ownership;
            writer.representation = r.representation;
            publisher.presentation = r.presentation;
            for (std::size_t i = 0; i < r.partitions.size(); ++i) {
                joined += (i == 0 ? "" : ",") + r.partitions[i];
            }
            publisher.partition.buffer = r.partitions.empty() ? nullptr : joined.data();
            publisher.partition.length = r.partitions.empty() ? -1 : static_cast<DDS_Long>(joined.size());
        } else {
            reader.durability = r.durability;
            reader.deadline = r.deadline;
            reader.latency_budget = r.latencyBudget;
            reader.liveliness = r.liveliness;
            reader.reliability = r.reliability;
            reader.destination_order = r.destinationOrder;
            reader.ownership = r.ownership;
            reader.representation = r.representation;
            subscriber.presentation = r.presentation;
            for (const std::string &n : r.partitions) {
                names.push_back(const_cast<char *>(n.c_str()));
            }
            subscriber.partition = {static_cast<DDS_Long>(names.size()), names.data()};
        }
    }
};

// Under the bus's mutex (what matching reads of local endpoints is changed
// under it): the first policy keeping the local endpoint and the remote one
// apart, DDS_INVALID_QOS_POLICY_ID when they match.
DDS_Long compatibility(PRESPsEndpointBase *local, bool localIsWriter, const RemoteQos &remote) {
    if (localIsWriter) {
        auto *w = static_cast<PRESPsWriter *>(local);
        return PRESPsQos_checkCompatibility(&w->qos, &w->group->qos, &remote.reader, &remote.subscriber);
    }
    auto *r = static_cast<PRESPsReader *>(local);
    std::vector<char *> names;
    for (const std::string &n : r->group->partitions) {
        names.push_back(const_cast<char *>(n.c_str()));
    }
    PRESPsSubscriberGroupQos subscriber = r->group->qos;
    subscriber.partition = {static_cast<DDS_Long>(names.size()), names.data()};
    return PRESPsQos_checkCompatibility(&remote.writer, &remote.publisher, &r->qos, &subscriber);
}

// Under the bus's mutex (the local announcement is replaced under it): the
// reader's type-consistency policy applied to the writer's type.
PRESTypeMatchResult weighTypes(const PRESPsEndpointBase *local, bool localIsWriter, const Record &remote) {
    const PRESTypeView mine = PRESTypeView_of(local->typeName.c_str(), local->announcement.get());
    const PRESTypeView theirs = PRESTypeView_of(remote.typeName.c_str(), &remote);
    if (localIsWriter) {
        return PRESTypeMatch_match(remote.typeConsistency, theirs, mine);
    }
    return PRESTypeMatch_match(static_cast<const PRESPsReader *>(local)->qos.type_consistency, mine, theirs);
}

struct Candidate {
    PRESPsEndpointBase *local;  // holds a reference
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    DDS_Long policy;
    bool refused;  // by the access control of a secure participant
    bool gone;     // the remote endpoint left
};

// The local endpoints of the service of one kind (only `only` when given)
// with the same topic and type as each remote endpoint of the other kind,
// each weighed under the bus's mutex.
std::vector<Candidate> candidates(const std::shared_ptr<ServiceRemote> &table, bool localWriters,
                                  PRESPsEndpointBase *only,
                                  const std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> &remotes) {
    std::vector<Candidate> out;
    if (remotes.empty()) {
        return out;
    }
    std::vector<RemoteQos> qos;
    qos.reserve(remotes.size());
    for (const auto &r : remotes) {
        qos.emplace_back(*r->record);
    }
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(table->service));
    PRESEndpointBus_forEach(domainId, localWriters, [&](void *endpoint) {
        auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
        if (e->service != table->service || (only != nullptr && e != only)) {
            return true;
        }
        for (std::size_t i = 0; i < remotes.size(); ++i) {
            const Record &rec = *remotes[i]->record;
            if (rec.isWriter == localWriters || rec.topicName != e->topicName) {
                continue;
            }
            const PRESTypeMatchResult types = weighTypes(e, localWriters, rec);
            if (types == PRESTypeMatchResult::DIFFERENT_NAMES) {
                continue;
            }
            e->refs.fetch_add(1, std::memory_order_relaxed);
            // Security is asked only of a pair whose QoS match: the check
            // registers the pair's crypto, which an incompatible pair must
            // not hold.
            const DDS_Long policy = types == PRESTypeMatchResult::REFUSED
                                        ? PRES_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID
                                        : compatibility(e, localWriters, qos[i]);
            const bool allowed =
                policy != DDS_INVALID_QOS_POLICY_ID ||
                (localWriters
                     ? PRESSecurityHooks_allowMatch(e->guid, rec.guid, rec.topicName.c_str(), rec.typeName.c_str())
                     : PRESSecurityHooks_allowMatch(rec.guid, e->guid, rec.topicName.c_str(), rec.typeName.c_str()));
            out.push_back(Candidate{e, remotes[i], policy, !allowed, false});
        }
        return true;
    });
    return out;
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *localEndpoint);
bool acceptsWriter(void *param, const MIGRtpsGuid *writer);

// Registers the endpoint with the table's receiver and starts its timer
// while it has remote endpoints; takes it off and stops the timer when it
// has none. With no links mutex held: taking it off waits for dispatches
// and timer runs that may want that mutex.
void syncRegistration(PRESPsEndpointBase *e, PRESPsRemoteLinks *links) {
    MIGRtpsMessageReceiver *add = nullptr;
    MIGRtpsMessageReceiver *remove = nullptr;
    OVXEventHandle cancel = 0;
    bool start = false;
    {
        REDALeafLock lock(links->mutex);
        const bool wanted = !links->links.empty();
        MIGRtpsMessageReceiver *want = wanted ? links->table->receiver.load(std::memory_order_acquire) : nullptr;
        if (want != links->registeredWith) {
            remove = links->registeredWith;
            add = want;
            links->registeredWith = want;
        }
        if (wanted && !links->ticking) {
            start = true;
            links->ticking = true;  // the handle follows
        } else if (!wanted && links->ticking && links->tick != 0) {
            cancel = links->tick;
            links->ticking = false;
            links->tick = 0;
        }
    }
    if (remove != nullptr) {
        MIGRtpsMessageReceiver_removeEndpoint(remove, &e->guid);
    }
    if (add != nullptr) {
        const MIGRtpsEndpointListener listener{onSubmessage, links->isWriter ? nullptr : acceptsWriter, links};
        MIGRtpsMessageReceiver_addEndpoint(add, &e->guid, &listener);
    }
    if (cancel != 0) {
        OVXEvent_cancel(links->event, cancel);
    }
    if (start) {
        OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(e->service));
        links->event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
        const OVXNtpTime period = OVXEvent_ntpTimeFromNanosec(5 * 1000000LL);
        OVXEventHandle handle = 0;
        if (links->event == nullptr || !OVXEvent_post(links->event, &handle, &period, &period, tick, links, nullptr)) {
            handle = 0;
        }
        bool stop = false;
        {
            REDALeafLock lock(links->mutex);
            // The last link may have gone while the timer was being posted.
            stop = handle != 0 && links->links.empty();
            links->tick = stop ? 0 : handle;
            links->ticking = handle != 0 && !stop;
        }
        if (stop) {
            OVXEvent_cancel(links->event, handle);
        }
    }
}

bool pairReliable(PRESPsEndpointBase *local, bool localIsWriter, const Record &remote) {
    return remote.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS &&
           (localIsWriter ? static_cast<PRESPsWriter *>(local)->qos.reliability.kind
                          : static_cast<PRESPsReader *>(local)->qos.reliability.kind) == PRES_RELIABLE_RELIABILITY_QOS;
}

// Whether a local writer serves the remote reader its history.
bool durablePair(PRESPsEndpointBase *localWriter, const Record &reader) {
    return reader.durability.kind >= 1 && static_cast<PRESPsWriter *>(localWriter)->qos.durability.kind >= 1;
}

// The links mutex held: the remote reader's filter as its record announces
// it (a slot of its own while one is free), the writer's engine sending
// per reader while any reader is filtered. Nothing changes when the
// filter is the same.
void setFilterLocked(PRESPsRemoteLinks *links, Link *l, const Record &rec) {
    auto *w = static_cast<PRESPsWriter *>(links->endpoint);
    const PRESPsReaderFilterProperty *now = l->filter.get();
    std::string parameters;
    for (const std::string &p : rec.filterParameters) {
        parameters += p;
        parameters.push_back('\0');
    }
    const std::string className = rec.filterClassName.empty() ? "DDSSQL" : rec.filterClassName;
    const bool wanted = rec.hasContentFilter && w->filterState != nullptr;
    if (wanted == (now != nullptr) &&
        (!wanted || (now->className == className && now->expression == rec.filterExpression &&
                     now->parameterBlock == parameters))) {
        return;
    }
    ++links->filterEpoch;
    if (l->filterSlot >= 0) {
        links->filterSlotsUsed &= ~(std::uint64_t{1} << l->filterSlot);
        l->filterSlot = -1;
    }
    l->filter.reset();
    if (wanted && links->filterSlotsUsed != ~std::uint64_t{0}) {
        try {
            auto made = std::make_shared<PRESPsReaderFilterProperty>();
            made->className = className;
            made->expression = rec.filterExpression;
            made->parameterBlock = std::move(parameters);
            made->parameterCount = static_cast<DDS_Long>(rec.filterParameters.size());
            made->typeCode = w->plugin.typeCode;
            l->filter = std::move(made);
            l->filterGeneration = nextFilterGeneration();
            int slot = 0;
            while ((links->filterSlotsUsed >> slot & 1u) != 0) {
                ++slot;
            }
            l->filterSlot = slot;
            links->filterSlotsUsed |= std::uint64_t{1} << slot;
        } catch (const std::bad_alloc &) {
            // Unfiltered: the reader filters for itself.
        }
    }
    MIGRtpsWriterProtocol_setFilterPerReader(links->writerEngine, links->filterSlotsUsed != 0);
    links->filtering.store(links->filterSlotsUsed != 0, std::memory_order_release);
}

// The links mutex held: a filtered reader goes.
void dropFilterLocked(PRESPsRemoteLinks *links, Link *l) {
    if (l->filterSlot < 0) {
        return;
    }
    ++links->filterEpoch;
    links->filterSlotsUsed &= ~(std::uint64_t{1} << l->filterSlot);
    l->filterSlot = -1;
    l->filter.reset();
    MIGRtpsWriterProtocol_setFilterPerReader(links->writerEngine, links->filterSlotsUsed != 0);
    links->filtering.store(links->filterSlotsUsed != 0, std::memory_order_release);
}

// Links (up) or unlinks a pair, raising the matched statuses; the status
// bit raised on the local endpoint, 0 when nothing changed.
std::uint32_t setLinkedI(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                         const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up);

// Links (up) or unlinks a pair; what it pended for monitoring is told once
// its locks are left.
std::uint32_t setLinked(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                        const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up) {
    const std::uint32_t bit = setLinkedI(local, localIsWriter, table, remote, up);
    PRESMonitoring_tellPendingPairsI();
    return bit;
}

std::uint32_t setLinkedI(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                         const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up) {
    PRESPsRemoteLinks *links = linksOf(local, localIsWriter, table);
    if (links == nullptr) {
        return 0;
    }
    const Record &rec = *remote->record;
    const bool reliable = pairReliable(local, localIsWriter, rec);
    const std::int64_t now = monotonicNow();
    bool wasAlive = true;
    // A reliable reader of the local writer joining (+1) or leaving, active
    // (-1) or not (-2).
    int activity = 0;
    int pendingActivity = 0;  // taken from the links so the counts stay whole
    bool ackMoved = false;
    bool again = false;  // a new announcement of a linked endpoint
    if (up && !localIsWriter) {
        // An endpoint deleted since it was weighed is not linked: its going
        // has unlinked it already, and a new link would restart its timer.
        REDALeafLock lock(local->mutex);
        up = !local->deleted;
    }
    {
        // A writer's mutex first: its engine numbers changes as its history.
        std::unique_lock<std::mutex> writerLock;
        if (localIsWriter) {
            writerLock = std::unique_lock<std::mutex>(local->mutex);
            // As above, decided under the mutex its deletion takes: a timer
            // left running would read the writer's group once it is gone.
            up = up && !local->deleted;
        }
        const std::int64_t written = localIsWriter ? static_cast<PRESPsWriter *>(local)->nextSn - 1 : 0;
        REDALeafLock lock(links->mutex);
        Link *existing = findLink(links, rec.guid);
        if (up) {
            if (existing != nullptr) {
                // A new announcement of the same endpoint: the link and its
                // protocol state stay; only a change of reliability starts
                // the pair's protocol again, since acknowledgments mean
                // something else now.
                existing->remote = remote;
                if (localIsWriter) {
                    setFilterLocked(links, existing, rec);
                }
                if (existing->reliable != reliable) {
                    existing->reliable = reliable;
                    if (localIsWriter) {
                        MIGRtpsWriterProtocol_removeReader(links->writerEngine, existing);
                        MIGRtpsWriterProtocol_addReader(links->writerEngine, rec.guid, existing, reliable,
                                                        durablePair(local, rec), now);
                        ackMoved = std::exchange(links->ackMoved, false);
                    } else {
                        MIGRtpsReaderProtocol_removeWriter(links->readerEngine, existing);
                        MIGRtpsReaderProtocol_addWriter(links->readerEngine, rec.guid, existing, reliable, now);
                    }
                }
                if (localIsWriter) {
                    rebuildDestinations(links);
                }
                again = true;
            }
        }
        if (again) {
            // Linked already: no status changes.
        } else if (up) {
            if (!ensureEngine(links, written)) {
                return 0;
            }
            try {
                links->links.push_back(std::make_unique<Link>());
            } catch (const std::bad_alloc &) {
                return 0;
            }
            Link *l = links->links.back().get();
            l->remote = remote;
            l->heardNs = now;
            l->reliable = reliable;
            const bool added =
                localIsWriter
                    ? MIGRtpsWriterProtocol_addReader(links->writerEngine, rec.guid, l, reliable,
                                                      durablePair(local, rec), now)
                    : MIGRtpsReaderProtocol_addWriter(links->readerEngine, rec.guid, l, reliable, now);
            if (!added) {
                links->links.pop_back();
                return 0;
            }
            activity = localIsWriter && reliable ? 1 : 0;
            if (localIsWriter) {
                setFilterLocked(links, l, rec);
                rebuildDestinations(links);
            }
        } else {
            if (existing == nullptr) {
                return 0;
            }
            wasAlive = existing->alive;
            if (localIsWriter && existing->reliable) {
                activity = MIGRtpsWriterProtocol_isReaderActive(links->writerEngine, existing) ? -1 : -2;
                pendingActivity = std::exchange(links->activityMoved, 0);
            }
            if (localIsWriter) {
                dropFilterLocked(links, existing);
                MIGRtpsWriterProtocol_removeReader(links->writerEngine, existing);
            } else {
                MIGRtpsReaderProtocol_removeWriter(links->readerEngine, existing);
            }
            std::erase_if(links->links, [existing](const auto &l) { return l.get() == existing; });
            if (localIsWriter) {
                rebuildDestinations(links);
                ackMoved = std::exchange(links->ackMoved, false);
            }
            // Acknowledgment and historical-data waits no longer wait for it.
            links->acked.notify_all();
        }
    }
    wakeAckWaiters(links, ackMoved);
    if (again) {
        return 0;
    }
    const std::uint32_t bit = localIsWriter ? PRES_STATUS_PUBLICATION_MATCHED : PRES_STATUS_SUBSCRIPTION_MATCHED;
    {
        REDALeafLock lock(local->mutex);
        PRESPsEndpoint_countMatch(local->matched, up, remote->record->guid);
        if (pendingActivity != 0) {
            PRESPsWriter_noteReaderActivityLocked(static_cast<PRESPsWriter *>(local), pendingActivity, -pendingActivity,
                                                  remote->record->guid);
        }
        if (activity != 0) {
            PRESPsWriter_noteReaderActivityLocked(static_cast<PRESPsWriter *>(local),
                                                  activity == 1 ? 1 : activity == -1 ? -1 : 0, activity == -2 ? -1 : 0,
                                                  remote->record->guid);
        }
        if (!localIsWriter) {
            // A lost writer is counted not alive rather than alive.
            auto *r = static_cast<PRESPsReader *>(local);
            if (wasAlive) {
                r->remoteWriters += up ? 1 : -1;
            } else {
                --r->notAliveCount;
                --r->notAliveCountChange;
            }
        }
        PRESPsEndpoint_raiseLocked(local, bit);
    }
    if (!localIsWriter && !up && PRESPsReader_loseWriter(static_cast<PRESPsReader *>(local), &rec.guid, nullptr)) {
        PRESPsReader_notifyDataAvailable(static_cast<PRESPsReader *>(local), nullptr);
    }
    PRESMonitoring_pendMatchingPairI(local->service, &local->guid, local->userObject, localIsWriter, &rec.guid, up);
    PRESMonitoring_tellPendingPairsI();
    syncRegistration(local, links);
    return bit;
}

void tellMatched(PRESPsEndpointBase *local, bool localIsWriter, std::uint32_t bit, REDAWorker *worker) {
    PRESPublicationMatchStatus matched{};
    bool activity = false;
    {
        REDALeafLock lock(local->mutex);
        if (local->deleted) {
            return;
        }
        matched = local->matched;
        activity = localIsWriter && (local->statusChanges & PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED) != 0;
    }
    if (activity) {
        PRESPsWriter_tellReaderActivity(static_cast<PRESPsWriter *>(local), worker);
    }
    PRESPsEndpoint_notify(local, bit,
                          localIsWriter ? PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED
                                        : PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED,
                          &matched, worker);
}

// Whether a local writer and a remote reader are linked already with the
// same reliability (a new announcement of the reader): the reader has been
// served the history.
bool linkedAlike(PRESPsEndpointBase *localWriter, const Record &reader) {
    PRESPsRemoteLinks *links = localWriter->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    const bool reliable = pairReliable(localWriter, true, reader);
    REDALeafLock lock(links->mutex);
    const Link *l = findLink(links, reader.guid);
    return l != nullptr && l->reliable == reliable;
}

// A durable writer's history becomes available to the engine's repairs
// before a late-joining durable remote reader is added.
void retainHistory(PRESPsWriter *w, const std::shared_ptr<ServiceRemote> &table) {
    std::vector<PRESPsChange *> history;
    PRESPsWriter_snapshotHistory(w, &history);
    PRESPsRemoteLinks *links = linksOf(w, true, table);
    if (links == nullptr) {
        for (PRESPsChange *c : history) {
            PRESPsChange_release(c);
        }
        return;
    }
    REDALeafLock lock(links->mutex);
    for (PRESPsChange *c : history) {
        const std::size_t at = links->retained.lowerBound(snOf(c));
        if ((at < links->retained.size() && snOf(links->retained[at]) == snOf(c)) ||
            !links->retained.insert(at, c)) {  // the snapshot's reference stays with it
            PRESPsChange_release(c);
        }
    }
}

// Notes why the pair does not match in the local endpoint's list of
// unmatched endpoints, and forgets it once they match or the remote
// endpoint leaves. Either side announcing itself again weighs the pair
// again: true only when the policy in the way is new, so that an
// incompatibility is told once, as between local endpoints.
bool noteUnmatched(const Candidate &c, bool localWriters, bool up) {
    auto &list = localWriters ? static_cast<PRESPsWriter *>(c.local)->unmatchedReaders
                              : static_cast<PRESPsReader *>(c.local)->unmatchedWriters;
    const MIGRtpsGuid &remote = c.remote->record->guid;
    REDALeafLock lock(c.local->mutex);
    if (up || c.gone || c.policy == DDS_INVALID_QOS_POLICY_ID) {
        PRESPsUnmatched_forget(list, remote);
        return false;
    }
    if (PRESPsUnmatched_policy(list, remote) == c.policy) {
        return false;
    }
    PRESPsUnmatched_forget(list, remote);
    PRESPsUnmatched_note(list, remote, c.policy);
    return true;
}

// Weighs the candidates: links the matching pairs and unlinks the others,
// then tells the local endpoints, with no lock held.
void apply(const std::shared_ptr<ServiceRemote> &table, std::vector<Candidate> &found, bool localWriters,
           REDAWorker *worker) {
    for (Candidate &c : found) {
        bool up = c.policy == DDS_INVALID_QOS_POLICY_ID && !c.refused;
        {
            REDALeafLock lock(c.local->mutex);
            up = up && !c.local->deleted && c.local->enabled;
        }
        if (up && localWriters && durablePair(c.local, *c.remote->record) && !linkedAlike(c.local, *c.remote->record)) {
            retainHistory(static_cast<PRESPsWriter *>(c.local), table);
        }
        const std::uint32_t bit = setLinked(c.local, localWriters, table, c.remote, up);
        if (noteUnmatched(c, localWriters, up) && c.policy != PRES_PARTITION_QOS_POLICY_ID) {
            PRESIncompatibleQosStatus incompatible{};
            const std::uint32_t ibit =
                localWriters ? PRES_STATUS_OFFERED_INCOMPATIBLE_QOS : PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS;
            {
                REDALeafLock lock(c.local->mutex);
                PRESIncompatibleQosStatus &s = c.local->incompatible;
                ++s.totalCount;
                ++s.totalCountChange;
                s.lastPolicyId = c.policy;
                for (PRESQosPolicyCount &slot : s.policies) {
                    if (slot.policyId == c.policy || slot.count == 0) {
                        slot.policyId = c.policy;
                        ++slot.count;
                        break;
                    }
                }
                PRESPsEndpoint_raiseLocked(c.local, ibit);
                incompatible = s;
            }
            PRESPsEndpoint_notify(c.local, ibit,
                                  localWriters ? PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS
                                               : PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS,
                                  &incompatible, worker);
        }
        if (bit != 0) {
            tellMatched(c.local, localWriters, bit, worker);
        }
        if (bit != 0 && up && localWriters) {
            // The topic queries of the reader that came before the match.
            PRESServiceRequestWire_onRemoteReaderMatched(table->service, static_cast<PRESPsWriter *>(c.local),
                                                         c.remote->record->guid, worker);
        } else if (bit != 0 && up) {
            // A writer found again after a loss of contact.
            PRESPsReader_onWriterRegained(static_cast<PRESPsReader *>(c.local), &c.remote->record->guid, worker);
        }
        PRESPsEndpoint_release(c.local, localWriters);
    }
}

// ---- Liveliness and the engines' timers -----------------------------------------------

std::int64_t leaseNs(const Record &r) {
    return infinite(r.liveliness.lease_duration) ? INT64_MAX : OVXEvent_ntpTimeToNanosec(&r.liveliness.lease_duration);
}

// A remote writer lost or found again: the reader's liveliness status, and
// a lost writer leaves its instances.
void tellWriterLiveliness(PRESPsReader *r, const MIGRtpsGuid &writer, bool alive, REDAWorker *worker) {
    PRESLivelinessChangedStatus status{};
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted) {
            return;
        }
        r->remoteWriters += alive ? 1 : -1;
        r->notAliveCount += alive ? -1 : 1;
        r->notAliveCountChange += alive ? -1 : 1;
        r->livelinessWriter = writer;
        r->hasLivelinessWriter = true;
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_LIVELINESS_CHANGED);
        PRESPsEndpoint_updateConditionLocked(r, worker);
        own = r->listener;
    }
    const bool dataAvailable = !alive && PRESPsReader_loseWriter(r, &writer, worker);
    PRESPsReader_getLivelinessChangedStatus(r, &status, false, worker);
    PRESPsEndpoint_callListener(r, own, PRES_STATUS_LIVELINESS_CHANGED,
                                PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER, &status, worker);
    if (dataAvailable) {
        PRESPsReader_notifyDataAvailable(r, worker);
    }
    if (alive) {
        PRESPsReader_onWriterRegained(r, &writer, worker);
    }
}

// When the remote writer last showed itself alive: its own data and
// liveliness heartbeats (anything at all for automatic liveliness), and its
// participant's messages for the kinds they assert.
std::int64_t lastHeard(const Link &l) {
    std::int64_t heard = l.heardNs;
    const PRESPsRemoteParticipant *p = l.remote->participant.get();
    if (p == nullptr) {
        return heard;
    }
    const DDS_Long kind = l.remote->record->liveliness.kind;
    if (kind == DDS_AUTOMATIC_LIVELINESS_QOS) {
        heard = std::max(heard, p->automaticNs.load(std::memory_order_acquire));
    }
    if (kind == DDS_AUTOMATIC_LIVELINESS_QOS || kind == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
        heard = std::max(heard, p->manualNs.load(std::memory_order_acquire));
    }
    return heard;
}

// The links mutex held: the participant message the writer's liveliness
// asks for, if one is due.
void assertParticipantLiveliness(PRESPsRemoteLinks *links, PRESPsWriter *w, std::int64_t now) {
    PRESPsParticipantMessage *messages = links->table->messages;
    if (messages == nullptr) {
        return;
    }
    if (!infinite(w->qos.liveliness.lease_duration)) {
        const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&w->qos.liveliness.lease_duration);
        if (w->qos.liveliness.kind == DDS_AUTOMATIC_LIVELINESS_QOS) {
            PRESPsParticipantMessage_assertAutomatic(messages, lease / 3, now);
        } else if (w->qos.liveliness.kind == DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS) {
            PRESPsParticipantMessage_assertManual(
                messages, PRESParticipant_getManualLivelinessNanos(PRESPsService_getParticipant(w->service)),
                lease / 10, now);
        }
    }
}

bool tick(void *data, void *, REDAWorker *worker) {
    auto *links = static_cast<PRESPsRemoteLinks *>(data);
    const std::int64_t now = monotonicNow();
    std::vector<std::pair<MIGRtpsGuid, bool>> changed;
    std::vector<PRESDestinationUnreachableEvent> unreachable;
    bool ackMoved = false;
    int activityMoved = 0;
    MIGRtpsGuid activityReader{};
    {
        REDALeafLock lock(links->mutex);
        if (links->table->messages != nullptr) {
            PRESPsParticipantMessage_onTimer(links->table->messages, now);
        }
        // Without links there is nothing to send or watch. A timer posted
        // just as the last link went may run once more before it is
        // cancelled, and by then a deleted writer's group can be gone.
        if (links->links.empty()) {
            return true;
        }
        if (links->writerEngine != nullptr) {
            auto *w = static_cast<PRESPsWriter *>(links->endpoint);
            // A release that came between a held write and its hold-back.
            if (!w->group->holdsRemote.load(std::memory_order_acquire)) {
                flushPendingLocked(links, now);
            }
            // The participant's messages carry automatic liveliness a few
            // times per lease, and manual-by-participant liveliness soon
            // after each assertion; manual-by-topic goes with the writer's
            // own data and heartbeats.
            assertParticipantLiveliness(links, w, now);
            if (MIGRtpsWriterProtocol_nextDeadline(links->writerEngine) <= now) {
                MIGRtpsWriterProtocol_onTimer(links->writerEngine, now);
            }
            ackMoved = std::exchange(links->ackMoved, false);
            activityMoved = std::exchange(links->activityMoved, 0);
            activityReader = links->lastActivityReader;
            unreachable.swap(links->unreachableToTell);
        }
        if (links->readerEngine != nullptr) {
            if (links->refused) {
                links->refused = false;  // set again by a refusal now
                MIGRtpsReaderProtocol_resume(links->readerEngine, nullptr, now);
            }
            if (MIGRtpsReaderProtocol_nextDeadline(links->readerEngine) <= now) {
                MIGRtpsReaderProtocol_onTimer(links->readerEngine, now);
            }
            for (const auto &l : links->links) {
                const std::int64_t lease = leaseNs(*l->remote->record);
                const bool alive = lease == INT64_MAX || now - lastHeard(*l) <= lease;
                if (alive != l->alive) {
                    l->alive = alive;
                    changed.emplace_back(l->remote->record->guid, alive);
                }
            }
        }
    }
    wakeAckWaiters(links, ackMoved);
    if (activityMoved != 0) {
        auto *w = static_cast<PRESPsWriter *>(links->endpoint);
        {
            REDALeafLock lock(w->mutex);
            PRESPsWriter_noteReaderActivityLocked(w, activityMoved, -activityMoved, activityReader);
        }
        PRESPsWriter_tellReaderActivity(w, worker);
    }
    for (const auto &[guid, alive] : changed) {
        tellWriterLiveliness(static_cast<PRESPsReader *>(links->endpoint), guid, alive, worker);
    }
    for (const PRESDestinationUnreachableEvent &event : unreachable) {
        PRESPsEndpoint_notify(links->endpoint, PRES_STATUS_WRITER_SERVICE_CALLBACKS,
                              PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE, &event, worker);
    }
    return true;
}

}  // namespace

// ---- Service operations ----------------------------------------------------------------

namespace {

void onMessagesSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                          const MIGRtpsGuid *localEndpoint) {
    auto *table = static_cast<ServiceRemote *>(param);
    PRESPsParticipantMessage_receive(table->messages, *context, *submessage, *localEndpoint, monotonicNow());
}

bool messagesAcceptWriter(void *param, const MIGRtpsGuid *writer) {
    return PRESPsParticipantMessage_acceptsWriter(static_cast<ServiceRemote *>(param)->messages, *writer);
}

// The participant messages' builtin endpoints follow the receiver; a
// detached receiver is being deleted with no receive thread left, so there
// is nothing to take them off.
void syncMessagesRegistration(const std::shared_ptr<ServiceRemote> &table) {
    if (table->messages == nullptr) {
        return;
    }
    MIGRtpsMessageReceiver *want = table->receiver.load(std::memory_order_acquire);
    MIGRtpsMessageReceiver *remove = nullptr;
    {
        REDALeafLock lock(table->mutex);
        if (want == table->messagesRegisteredWith) {
            return;
        }
        remove = table->messagesRegisteredWith;
        table->messagesRegisteredWith = want;
    }
    const MIGRtpsGuid writer = PRESPsParticipantMessage_writerGuid(table->messages);
    const MIGRtpsGuid reader = PRESPsParticipantMessage_readerGuid(table->messages);
    if (remove != nullptr && want != nullptr) {
        MIGRtpsMessageReceiver_removeEndpoint(remove, &writer);
        MIGRtpsMessageReceiver_removeEndpoint(remove, &reader);
    }
    if (want != nullptr) {
        const MIGRtpsEndpointListener writerListener{onMessagesSubmessage, nullptr, table.get()};
        const MIGRtpsEndpointListener readerListener{onMessagesSubmessage, messagesAcceptWriter, table.get()};
        MIGRtpsMessageReceiver_addEndpoint(want, &writer, &writerListener);
        MIGRtpsMessageReceiver_addEndpoint(want, &reader, &readerListener);
    }
}

// The table's mutex held: the record of the endpoint's participant, made
// on its first endpoint.
std::shared_ptr<PRESPsRemoteParticipant> participantOfLocked(ServiceRemote *table, const MIGRtpsGuid &guid,
                                                             const OVXNetioLocator *locators, DDS_Long count) {
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(guid);
    for (const auto &p : table->participants) {
        if (p->prefix == prefix) {
            return p;
        }
    }
    auto p = std::make_shared<PRESPsRemoteParticipant>();
    p->prefix = prefix;
    auto known = std::find_if(table->metatraffic.begin(), table->metatraffic.end(),
                              [&](const auto &m) { return m.first == prefix; });
    if (known != table->metatraffic.end()) {
        p->locators = known->second;
    } else {
        p->locators.assign(locators, locators + count);
    }
    table->participants.push_back(p);
    return p;
}

}  // namespace

void PRESPsService_attachRtps(PRESPsService *self, MIGRtpsMessageReceiver *receiver,
                              OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                              void *workerContext) {
    if (self == nullptr) {
        return;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(self, receiver != nullptr);
    if (table == nullptr) {
        return;
    }
    table->workerContext.store(workerContext, std::memory_order_release);
    table->workerOf.store(workerOfThread, std::memory_order_release);
    table->transports.store(receiver != nullptr ? transports : nullptr, std::memory_order_release);
    table->receiver.store(receiver, std::memory_order_release);
    syncMessagesRegistration(table);
    PRESServiceRequestWire_attach(self, receiver, transports, workerOfThread, workerContext);
    PRESTypeLookupWire_attach(self, receiver, transports, workerOfThread, workerContext);
    // The endpoints that already have remote endpoints follow the receiver.
    std::vector<std::pair<PRESPsEndpointBase *, bool>> endpoints;
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(self));
    for (const bool writers : {true, false}) {
        PRESEndpointBus_forEach(domainId, writers, [&](void *endpoint) {
            auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
            if (e->service == self && e->remote.load(std::memory_order_acquire) != nullptr) {
                e->refs.fetch_add(1, std::memory_order_relaxed);
                endpoints.emplace_back(e, writers);
            }
            return true;
        });
    }
    for (auto [e, isWriter] : endpoints) {
        PRESPsRemoteLinks *links = e->remote.load(std::memory_order_acquire);
        if (receiver == nullptr) {
            // The receive threads are gone: nothing to wait for.
            REDALeafLock lock(links->mutex);
            links->registeredWith = nullptr;
        } else {
            syncRegistration(e, links);
        }
        PRESPsEndpoint_release(e, isWriter);
    }
}

bool PRESPsService_assertRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason,
                                        const PRESPsRemoteEndpointRecord *record, const OVXNetioLocator *locators,
                                        DDS_Long locatorCount, REDAWorker *worker) {
    setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || record == nullptr || locatorCount < 0 || locatorCount > PRES_LOCATOR_LIST_MAX_LENGTH ||
        (locatorCount > 0 && locators == nullptr) ||
        (record->isWriter ? !MIGRtpsEntityId_isWriter(record->guid.objectId)
                          : !MIGRtpsEntityId_isReader(record->guid.objectId))) {
        setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    MIGRtpsGuid own{};
    PRESParticipant_getGuid(PRESPsService_getParticipant(self), &own);
    if (record->guid.hostId == own.hostId && record->guid.appId == own.appId &&
        record->guid.instanceId == own.instanceId) {
        setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // What the participant ignores, discovery drops.
    const MIGRtpsGuid participant{record->guid.hostId, record->guid.appId, record->guid.instanceId,
                                  MIG_RTPS_ENTITYID_PARTICIPANT};
    if (PRESParticipant_isRemoteParticipantIgnored(PRESPsService_getParticipant(self), &participant) ||
        PRESParticipant_isRemoteEndpointIgnored(PRESPsService_getParticipant(self), &record->guid)) {
        return true;
    }
    std::shared_ptr<ServiceRemote> table;
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    try {
        table = tableOf(self, true);
        remote = std::make_shared<PRESPsRemoteEndpoint>();
        remote->record = std::make_shared<const Record>(*record);
        remote->locators.assign(locators, locators + locatorCount);
        if (record->isWriter && (remote->pool = PRESPsRemoteChangePool_new()) == nullptr) {
            throw std::bad_alloc();
        }
        REDALeafLock lock(table->mutex);
        remote->participant = participantOfLocked(table.get(), record->guid, locators, locatorCount);
        auto it = std::find_if(table->endpoints.begin(), table->endpoints.end(),
                               [&](const auto &e) { return sameGuid(e->record->guid, record->guid); });
        if (it != table->endpoints.end()) {
            // The proxy keeps its pool: changes already received live on.
            if (record->isWriter) {
                PRESPsRemoteChangePool_release(remote->pool);
                remote->pool = (*it)->pool;
                remote->pool->refs.fetch_add(1, std::memory_order_relaxed);
            }
            *it = remote;
        } else {
            table->endpoints.push_back(remote);
        }
    } catch (const std::bad_alloc &) {
        setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    if (table->messages != nullptr) {
        PRESPsParticipantMessage_addPeer(table->messages, remote->participant, monotonicNow());
    }
    std::vector<Candidate> found = candidates(table, !record->isWriter, nullptr, {remote});
    apply(table, found, !record->isWriter, worker);
    // The topics of this process learn of a type their name does not
    // take, whether or not they have endpoints to match; topics carry no
    // domain tag of their own.
    PRESTopicAnnouncement_noteRemoteEndpoint(PRESParticipant_getDomainId(PRESPsService_getParticipant(self)), nullptr,
                                             *record, worker);
    return true;
}

void PRESPsService_weighRemoteTypes(PRESPsService *self, REDAWorker *worker) {
    std::shared_ptr<ServiceRemote> table = self != nullptr ? tableOf(self, false) : nullptr;
    if (table == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> remotes;
    try {
        REDALeafLock lock(table->mutex);
        remotes = table->endpoints;
    } catch (const std::bad_alloc &) {
        return;
    }
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(self));
    for (const auto &remote : remotes) {
        PRESTopicAnnouncement_noteRemoteEndpoint(domainId, nullptr, *remote->record, worker);
    }
}

void PRESPsService_setRemoteParticipantLocators(PRESPsService *self, const MIGRtpsGuidPrefix &prefix,
                                                const OVXNetioLocator *locators, DDS_Long count) {
    if (self == nullptr || count < 0 || (count > 0 && locators == nullptr)) {
        return;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(self, count > 0);
    if (table == nullptr) {
        return;
    }
    std::shared_ptr<PRESPsRemoteParticipant> peer;
    std::vector<OVXNetioLocator> list;
    try {
        list.assign(locators, locators + std::min<DDS_Long>(count, PRES_LOCATOR_LIST_MAX_LENGTH));
        REDALeafLock lock(table->mutex);
        auto it = std::find_if(table->metatraffic.begin(), table->metatraffic.end(),
                               [&](const auto &m) { return m.first == prefix; });
        if (list.empty()) {
            if (it != table->metatraffic.end()) {
                table->metatraffic.erase(it);
            }
            return;
        }
        if (it != table->metatraffic.end()) {
            it->second = list;
        } else {
            table->metatraffic.emplace_back(prefix, list);
        }
        for (const auto &p : table->participants) {
            if (p->prefix == prefix) {
                peer = p;
            }
        }
    } catch (const std::bad_alloc &) {
        return;  // its messages keep going where they went
    }
    if (peer != nullptr && table->messages != nullptr) {
        PRESPsParticipantMessage_setPeerLocators(table->messages, peer.get(), std::move(list));
    }
}

bool PRESPsService_removeRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason, const MIGRtpsGuid *guid,
                                        REDAWorker *worker) {
    setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || guid == nullptr) {
        setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(self, false);
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    bool lastOfParticipant = false;
    if (table != nullptr) {
        REDALeafLock lock(table->mutex);
        auto it = std::find_if(table->endpoints.begin(), table->endpoints.end(),
                               [&](const auto &e) { return sameGuid(e->record->guid, *guid); });
        if (it != table->endpoints.end()) {
            remote = *it;
            table->endpoints.erase(it);
            // Its participant goes with its last endpoint.
            if (std::none_of(table->endpoints.begin(), table->endpoints.end(),
                             [&](const auto &e) { return e->participant == remote->participant; })) {
                std::erase(table->participants, remote->participant);
                lastOfParticipant = true;
            }
        }
    }
    if (lastOfParticipant && table->messages != nullptr) {
        PRESPsParticipantMessage_removePeer(table->messages, remote->participant.get());
    }
    if (remote == nullptr) {
        setReason(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    std::vector<Candidate> found = candidates(table, !remote->record->isWriter, nullptr, {remote});
    for (Candidate &c : found) {
        c.policy = PRES_PARTITION_QOS_POLICY_ID;  // unlinked, with no incompatibility to tell
        c.gone = true;
    }
    apply(table, found, !remote->record->isWriter, worker);
    return true;
}

DDS_Long PRESPsService_getRemoteEndpointCount(PRESPsService *self, bool writers) {
    std::shared_ptr<ServiceRemote> table = tableOf(self, false);
    if (table == nullptr) {
        return 0;
    }
    REDALeafLock lock(table->mutex);
    return static_cast<DDS_Long>(std::count_if(table->endpoints.begin(), table->endpoints.end(),
                                               [&](const auto &e) { return e->record->isWriter == writers; }));
}

void PRESPsRemote_onAnnounce(PRESPsEndpointBase *self, bool announce, REDAWorker *worker) {
    const bool isWriter = self->busEntry.isWriter;
    std::shared_ptr<ServiceRemote> table = tableOf(self->service, false);
    if (table == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> remotes;
    {
        REDALeafLock lock(table->mutex);
        remotes = table->endpoints;
    }
    if (announce) {
        std::vector<Candidate> found = candidates(table, isWriter, self, remotes);
        apply(table, found, isWriter, worker);
        return;
    }
    // Going: every link goes, the receiver forgets the endpoint and its
    // timer stops.
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> linked;
    {
        REDALeafLock lock(links->mutex);
        for (const auto &l : links->links) {
            linked.push_back(l->remote);
        }
    }
    for (const auto &remote : linked) {
        const std::uint32_t bit = setLinked(self, isWriter, table, remote, false);
        if (bit != 0) {
            tellMatched(self, isWriter, bit, worker);
        }
    }
    syncRegistration(self, links);
    // The retained changes hold references of the writer: they go now.
    REDALeafLock lock(links->mutex);
    releaseRetained(links, INT64_MAX);
    links->acked.notify_all();
}

// ---- Queries ---------------------------------------------------------------------------

DDS_Long PRESPsRemote_copyMatched(PRESPsEndpointBase *self, MIGRtpsGuid *guids, DDS_Long capacity) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return 0;
    }
    REDALeafLock lock(links->mutex);
    const auto count = static_cast<DDS_Long>(links->links.size());
    for (DDS_Long i = 0; i < capacity && i < count; ++i) {
        guids[i] = links->links[static_cast<std::size_t>(i)]->remote->record->guid;
    }
    return count;
}

std::shared_ptr<const PRESPsRemoteEndpointRecord> PRESPsRemote_recordOf(PRESPsService *service,
                                                                      PRESPsEndpointBase *local,
                                                                      const MIGRtpsGuid &guid, bool writers) {
    if (local != nullptr) {
        PRESPsRemoteLinks *links = local->remote.load(std::memory_order_acquire);
        if (links == nullptr) {
            return nullptr;
        }
        REDALeafLock lock(links->mutex);
        const Link *l = findLink(links, guid);
        return l != nullptr && l->remote->record->isWriter == writers ? l->remote->record : nullptr;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(service, false);
    if (table == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(table->mutex);
    for (const auto &e : table->endpoints) {
        if (sameGuid(e->record->guid, guid) && e->record->isWriter == writers) {
            return e->record;
        }
    }
    return nullptr;
}

void PRESPsRemote_appendGuids(const PRESPsService *service, bool writers, std::vector<MIGRtpsGuid> *out) {
    std::shared_ptr<ServiceRemote> table = tableOf(service, false);
    if (table == nullptr) {
        return;
    }
    REDALeafLock lock(table->mutex);
    for (const auto &e : table->endpoints) {
        if (e->record->isWriter == writers) {
            out->push_back(e->record->guid);
        }
    }
}

bool PRESPsReader_getRemoteWriterCounts(PRESPsReader *self, const MIGRtpsGuid *writer,
                                        PRESPsRemoteWriterCounts *counts) {
    if (self == nullptr || writer == nullptr || counts == nullptr) {
        return false;
    }
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    REDALeafLock lock(links->mutex);
    const Link *l = findLink(links, *writer);
    if (l == nullptr) {
        return false;
    }
    *counts = l->counts;
    return true;
}

// ---- Writing and acknowledgments ------------------------------------------------------

namespace {

// The links mutex held: the changes held back go to the engine, in order.
void flushPendingLocked(PRESPsRemoteLinks *links, std::int64_t now) {
    if (links->pendingFrom == 0 || links->writerEngine == nullptr) {
        return;
    }
    auto *w = static_cast<PRESPsWriter *>(links->endpoint);
    // By number: a write may release the front of the ring (nothing waits
    // for an acknowledgment), which moves every position.
    for (std::int64_t sn = links->pendingFrom; sn <= links->lastWritten; ++sn) {
        const std::size_t at = links->retained.lowerBound(sn);
        if (at == links->retained.size()) {
            break;
        }
        MIGRtpsWriterChange wc;
        fillWriterChange(w, links->retained[at], &wc);
        MIGRtpsWriterProtocol_write(links->writerEngine, wc, now);
    }
    links->pendingFrom = 0;
    releaseRetained(links, MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine));
}

}  // namespace

void PRESPsWriter_sendToRemoteReadersLocked(PRESPsWriter *self, PRESPsChange *change) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    if (links->writerEngine == nullptr) {
        return;
    }
    const std::int64_t now = monotonicNow();
    const std::int64_t sn = snOf(change);
    PRESPsChange_addRef(change);
    const bool retained = links->retained.pushBack(change);
    if (!retained) {
        PRESPsChange_release(change);
    }
    links->lastWritten = sn;
    // A coherent set (or a suspension) goes to the remote readers whole, at
    // its release; the history's numbers are kept for it meanwhile. A change
    // that could not be retained goes now rather than never.
    if (retained && self->group->holdsRemote.load(std::memory_order_acquire)) {
        if (links->pendingFrom == 0) {
            links->pendingFrom = sn;
        }
        return;
    }
    if (retained && links->pendingFrom != 0) {
        flushPendingLocked(links, now);  // the held ones, then this one
        return;
    }
    flushPendingLocked(links, now);
    MIGRtpsWriterChange wc;
    fillWriterChange(self, change, &wc);
    // The engine numbers as the history does (it started at the history's
    // next number).
    MIGRtpsWriterProtocol_write(links->writerEngine, wc, now);
    // Without reliable readers nothing waits for an acknowledgment.
    releaseRetained(links, MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine));
}

void PRESPsRemote_filterChange(PRESPsWriter *self, const void *sample, PRESPsChange *change,
                               const PRESWriteParams *params) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr || self->filterState == nullptr || !links->filtering.load(std::memory_order_acquire)) {
        return;
    }
    // Each write evaluates a handful of filters: a small array, no heap.
    constexpr std::size_t INLINE_TARGETS = 8;
    PRESPsRemoteFilterTarget fixed[INLINE_TARGETS];
    std::vector<PRESPsRemoteFilterTarget> more;
    PRESPsRemoteFilterTarget *targets = fixed;
    int slots[FILTER_SLOTS];
    std::size_t count = 0;
    std::uint64_t epoch = 0;
    {
        REDALeafLock lock(links->mutex);
        if (links->filterSlotsUsed == 0) {
            return;
        }
        epoch = links->filterEpoch;
        const std::size_t filtered = static_cast<std::size_t>(__builtin_popcountll(links->filterSlotsUsed));
        if (filtered > INLINE_TARGETS) {
            try {
                more.resize(filtered);
            } catch (const std::bad_alloc &) {
                return;  // unfiltered: the readers filter for themselves
            }
            targets = more.data();
        }
        for (const auto &l : links->links) {
            if (l->filterSlot >= 0 && count < filtered) {
                targets[count] = PRESPsRemoteFilterTarget{l->remote->record->guid, l->filter, l->filterGeneration, false};
                slots[count++] = l->filterSlot;
            }
        }
    }
    PRESPsWriter_filterRemoteReaders(self, sample, change, params, targets, count);
    std::uint64_t rejected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (targets[i].rejected) {
            rejected |= std::uint64_t{1} << slots[i];
        }
    }
    change->remoteRejected = rejected;
    change->remoteFilterEpoch = epoch;
}

void PRESPsRemote_releaseHeld(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr || self->group->holdsRemote.load(std::memory_order_acquire)) {
        return;
    }
    REDALeafLock lock(links->mutex);
    flushPendingLocked(links, monotonicNow());
}

void PRESPsRemote_assertWriterLiveliness(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    if (links->writerEngine != nullptr) {
        MIGRtpsWriterProtocol_assertLiveliness(links->writerEngine, monotonicNow());
    }
}

DDS_Long PRESPsRemote_unacknowledgedCount(PRESPsWriter *self) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return 0;
    }
    REDALeafLock lock(links->mutex);
    if (links->writerEngine == nullptr) {
        return 0;
    }
    return static_cast<DDS_Long>(links->lastWritten - MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine));
}

bool PRESPsRemote_waitForAcknowledgments(PRESPsWriter *self, const OVXNtpTime *maxWait) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(links->mutex);
    auto done = [links] {
        return links->writerEngine == nullptr ||
               MIGRtpsWriterProtocol_allAckedUpTo(links->writerEngine) >= links->lastWritten;
    };
    if (maxWait == nullptr || infinite(*maxWait)) {
        links->acked.wait(lock, done);
        return true;
    }
    return links->acked.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}

bool PRESPsRemote_waitForHistoricalData(PRESPsReader *self, const OVXNtpTime *maxWait) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    std::unique_lock<std::mutex> lock(links->mutex);
    auto done = [links] {
        return links->readerEngine == nullptr ||
               std::all_of(links->links.begin(), links->links.end(), [links](const std::unique_ptr<Link> &l) {
                   return !l->reliable || l->remote->record->durability.kind < 1 ||
                          MIGRtpsReaderProtocol_hasHistory(links->readerEngine, l.get());
               });
    };
    if (maxWait == nullptr || infinite(*maxWait)) {
        links->acked.wait(lock, done);
        return true;
    }
    return links->acked.wait_for(lock, std::chrono::nanoseconds(OVXEvent_ntpTimeToNanosec(maxWait)), done);
}

// ---- Receiving -------------------------------------------------------------------------

bool PRESPsRemote_keyOfSerialized(PRESPsReader *r, const MIGRtpsGuid &writer, const std::uint8_t *payload,
                                  std::size_t length, bool isKey, PRESPsKey *key) {
    OVXCdrStream stream(payload, length, OVXCdrEncodingVersion::XCDR1, true);
    PRESTypePluginKeyHash hash{};
    bool ok = false;
    const PRESTypePlugin &p = r->plugin;
    REDALeafLock lock(r->keyHashMutex);
    if (!isKey && p.serializedSampleToKeyHash != nullptr) {
        ok = PRESPsDecodeFailures_run(r->guid, writer, [&] {
            return p.serializedSampleToKeyHash(r->endpointData, &stream, &hash, 1, nullptr) != 0;
        });
    } else if (p.instanceToKeyHash != nullptr && p.getSample != nullptr && p.returnSample != nullptr &&
               (isKey ? p.deserializeKey != nullptr : p.deserialize != nullptr)) {
        // A plug-in that cannot hash the serialized form: through a sample.
        void *sample = p.getSample(r->endpointData);
        int drop = 0;
        ok = sample != nullptr &&
             (isKey ? p.deserializeKey : p.deserialize)(r->endpointData, &sample, &drop, &stream, 1, 1, nullptr) !=
                 0 &&
             p.instanceToKeyHash(r->endpointData, &hash, sample) != 0;
        if (sample != nullptr) {
            p.returnSample(r->endpointData, sample);
        }
    }
    if (ok) {
        std::memcpy(key->value, hash.value, 16);
    }
    return ok;
}

namespace {

bool acceptsWriter(void *param, const MIGRtpsGuid *writer) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    REDALeafLock lock(links->mutex);
    return findLink(links, *writer) != nullptr;
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *) {
    auto *links = static_cast<PRESPsRemoteLinks *>(param);
    const std::int64_t now = monotonicNow();
    if (links->isWriter) {
        bool moved = false;
        {
            REDALeafLock lock(links->mutex);
            if (links->writerEngine != nullptr) {
                MIGRtpsWriterProtocol_receive(links->writerEngine, context->sourceGuidPrefix, *submessage, now);
                moved = std::exchange(links->ackMoved, false);
            }
        }
        wakeAckWaiters(links, moved);
        return;
    }
    REDALeafLock lock(links->mutex);
    if (links->readerEngine == nullptr) {
        return;
    }
    // Anything from a matched writer with automatic liveliness shows it
    // alive; a manual one only by its data and its liveliness heartbeats
    // (its periodic heartbeats go on when the application stopped).
    const MIGRtpsGuid writer = MIGRtpsGuid_make(context->sourceGuidPrefix, submessage->u.entity.writerId);
    if (Link *l = findLink(links, writer); l != nullptr &&
        (l->remote->record->liveliness.kind == DDS_AUTOMATIC_LIVELINESS_QOS || submessage->id == MIG_RTPS_DATA ||
         submessage->id == MIG_RTPS_DATA_FRAG)) {
        l->heardNs = now;
    }
    MIGRtpsReaderProtocol_receive(links->readerEngine, *context, *submessage, now);
    // A reader waiting for its historical data looks again.
    links->acked.notify_all();
}

}  // namespace

// ---- Topic-query replies ---------------------------------------------------------------

bool PRESPsRemote_isMatchedWithRemoteReader(PRESPsWriter *writer, const MIGRtpsGuid &reader) {
    PRESPsRemoteLinks *links = writer->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    REDALeafLock lock(links->mutex);
    return findLink(links, reader) != nullptr;
}

std::size_t PRESPsRemote_deliverTopicQueryReplies(PRESPsService *service, const MIGRtpsGuid &reader,
                                                  const MIGRtpsGuid &writer, const unsigned char query[16],
                                                  const PRESTopicQueryWireReply *replies, std::size_t count,
                                                  REDAWorker *worker) {
    PRESPsReader *r = nullptr;
    PRESEndpointBus_forEach(PRESParticipant_getDomainId(PRESPsService_getParticipant(service)), false,
                            [&](void *endpoint) {
                                auto *e = static_cast<PRESPsReader *>(endpoint);
                                if (e->service == service && sameGuid(e->guid, reader)) {
                                    e->refs.fetch_add(1, std::memory_order_relaxed);
                                    r = e;
                                    return false;
                                }
                                return true;
                            });
    if (r == nullptr) {
        return 0;
    }
    // A deleted query gets no more replies. The changes come from the
    // writer's proxy; the writer answered because it matched the reader, and
    // the reply may overtake the reader's own match of it: a pool of their
    // own then.
    const bool asked = PRESPsReader_lookupTopicQueryByGuid(r, query, worker) != nullptr;
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    if (asked) {
        if (PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire)) {
            REDALeafLock lock(links->mutex);
            if (Link *l = findLink(links, writer)) {
                remote = l->remote;
            }
        }
    }
    PRESPsRemoteChangePool *pool = remote != nullptr ? remote->pool : nullptr;
    PRESPsRemoteChangePool *own = asked && pool == nullptr ? PRESPsRemoteChangePool_new() : nullptr;
    if (own != nullptr) {
        pool = own;
    }
    std::vector<PRESPsChange *> changes;
    if (pool != nullptr) {
        try {
            changes.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                const PRESTopicQueryWireReply &reply = replies[i];
                PRESPsKey key{};
                if (r->keyed && !PRESPsRemote_keyOfSerialized(r, writer, reply.payload, reply.length, false, &key)) {
                    std::memcpy(key.value, reply.keyHash, 16);
                }
                PRESPsChange *c = PRESPsRemoteChangePool_get(pool, reply.length);
                if (c == nullptr) {
                    continue;
                }
                std::memcpy(c->payload, reply.payload, reply.length);
                c->kind = PRES_PS_CHANGE_WRITE;
                c->sn = reply.sn;
                c->key = key;
                c->sourceTimestamp = reply.sourceTimestamp;
                c->writerGuid = writer;
                c->identityGuid = writer;
                c->identitySn = reply.sn;
                c->ownershipStrength = remote != nullptr ? remote->record->ownershipStrength : 0;
                c->topicQueryReply = true;
                std::memcpy(c->topicQueryGuid, query, 16);
                changes.push_back(c);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsRemote_deliverTopicQueryReplies",
                                 OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "topic query replies");
        }
    }
    std::size_t filed = 0;
    if (!changes.empty()) {
        std::uint64_t unused = 0;
        PRESPsReader_deliverSet(r, changes.data(), changes.size(), false, &unused, 0, worker);
        filed = changes.size();
    }
    for (PRESPsChange *c : changes) {
        PRESPsChange_release(c);
    }
    PRESPsRemoteChangePool_release(own);  // its changes hold their own references
    PRESPsEndpoint_release(r, false);
    return filed;
}
