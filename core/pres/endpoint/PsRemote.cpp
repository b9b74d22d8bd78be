// Remote endpoint proxies and the cross-process data path (PsRemote.h).
#include "core/pres/PsRemote.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/event/ActiveDatabase.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/osapi/Heap.h"
#include "core/pres/Participant.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsRemoteImpl.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/Message.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ParameterList.h"
#include "dds_c/dds_c_infrastructure.h"

using Record = PRESPsRemoteEndpointRecord;

// ---- The pool of a remote writer's received changes ---------------------------------

namespace {

// A received change and its payload share one block when the payload fits;
// blocks given back are kept for the next change, so that a steady stream
// allocates nothing.
constexpr std::size_t CHANGE_HEADER = (sizeof(PRESPsChange) + 15) & ~static_cast<std::size_t>(15);
constexpr std::size_t INLINE_PAYLOAD = 4096;
constexpr std::size_t SPARE_MAX = 256;

}  // namespace

struct PRESPsRemoteChangePool : PRESPsChangeOwner {
    std::atomic<int> refs{1};
    std::mutex mutex;
    std::vector<void *> spare;  // guarded by mutex
};

namespace {

void poolRelease(PRESPsRemoteChangePool *pool) {
    if (pool->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    for (void *block : pool->spare) {
        OVXOsapiHeap_freeArray(static_cast<unsigned char *>(block));
    }
    OVXOsapiHeap_delete(pool);
}

void poolTakeBack(PRESPsChangeOwner *owner, PRESPsChange *change) {
    auto *pool = static_cast<PRESPsRemoteChangePool *>(owner);
    if (change->payloadOnHeap) {
        OVXOsapiHeap_freeArray(change->payload);
    }
    change->~PRESPsChange();
    bool kept = false;
    {
        REDALeafLock lock(pool->mutex);
        if (pool->spare.size() < SPARE_MAX) {
            try {
                pool->spare.push_back(change);
                kept = true;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    if (!kept) {
        OVXOsapiHeap_freeArray(reinterpret_cast<unsigned char *>(change));
    }
    poolRelease(pool);
}

}  // namespace

PRESPsRemoteChangePool *PRESPsRemoteChangePool_new() {
    auto *pool = OVXOsapiHeap_new<PRESPsRemoteChangePool>("PRESPsRemoteChangePool");
    if (pool != nullptr) {
        pool->release = poolTakeBack;
    }
    return pool;
}

void PRESPsRemoteChangePool_release(PRESPsRemoteChangePool *pool) {
    if (pool != nullptr) {
        poolRelease(pool);
    }
}

PRESPsChange *PRESPsRemoteChangePool_get(PRESPsRemoteChangePool *pool, std::size_t payloadLength) {
    void *block = nullptr;
    {
        REDALeafLock lock(pool->mutex);
        if (!pool->spare.empty()) {
            block = pool->spare.back();
            pool->spare.pop_back();
        }
    }
    if (block == nullptr) {
        block = OVXOsapiHeap_allocateArray<unsigned char>(CHANGE_HEADER + INLINE_PAYLOAD, "PRESPsRemoteChange");
        if (block == nullptr) {
            return nullptr;
        }
    }
    auto *c = new (block) PRESPsChange();
    c->owner = pool;
    c->refs.store(1, std::memory_order_relaxed);
    pool->refs.fetch_add(1, std::memory_order_relaxed);
    if (payloadLength == 0) {
        return c;
    }
    if (payloadLength <= INLINE_PAYLOAD) {
        c->payload = static_cast<unsigned char *>(block) + CHANGE_HEADER;
    } else {
        c->payload = OVXOsapiHeap_allocateArray<unsigned char>(payloadLength, "PRESPsPayload");
        c->payloadOnHeap = c->payload != nullptr;
        if (c->payload == nullptr) {
            PRESPsChange_release(c);
            return nullptr;
        }
    }
    c->payloadLength = static_cast<std::uint32_t>(payloadLength);
    return c;
}

// ---- The service's table of remote endpoints -----------------------------------------

struct PRESPsRemoteEndpoint {
    std::shared_ptr<const Record> record;
    std::vector<OVXNetioLocator> locators;
    PRESPsRemoteChangePool *pool = nullptr;  // writers
    ~PRESPsRemoteEndpoint() { PRESPsRemoteChangePool_release(pool); }
};

namespace {

struct ServiceRemote {
    std::mutex mutex;
    PRESPsService *service = nullptr;
    // Guarded by mutex.
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    PRESPsWorkerOfThread workerOf = nullptr;
    void *workerContext = nullptr;
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> endpoints;
};

struct Registry {
    std::mutex mutex;
    std::unordered_map<const PRESPsService *, std::shared_ptr<ServiceRemote>> services;
};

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
    r.services.emplace(service, table);
    return table;
}

bool sameGuid(const MIGRtpsGuid &a, const MIGRtpsGuid &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void setReason(std::uint32_t *failReason, std::uint32_t reason) {
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

}  // namespace

void PRESPsRemote_forgetService(const PRESPsService *service) {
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
    REDALeafLock lock(table->mutex);
    table->endpoints.clear();
}

// ---- Links of a local endpoint ---------------------------------------------------------

namespace {

struct Link {
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    // Reader side: the next sequence number expected (0: none received yet).
    std::int64_t nextSn = 0;
    PRESPsRemoteWriterCounts counts{};
};

// One destination of a writer's sends: a locator and the reader it names
// (ENTITYID_UNKNOWN when several readers share the locator).
struct Destination {
    OVXNetioLocator locator;
    MIGRtpsEntityId readerId;
};

}  // namespace

struct PRESPsRemoteLinks {
    std::mutex mutex;
    std::shared_ptr<ServiceRemote> table;
    // Guarded by mutex.
    std::vector<Link> links;
    std::vector<Destination> destinations;
    std::vector<std::uint8_t> buffer;  // a writer's outgoing message
    // The receiver the reader is registered with (NULL: none).
    MIGRtpsMessageReceiver *registeredWith = nullptr;
};

void PRESPsRemote_freeLinks(PRESPsEndpointBase *endpoint) {
    PRESPsRemoteLinks *links = endpoint->remote.exchange(nullptr);
    if (links != nullptr) {
        OVXOsapiHeap_delete(links);
    }
}

namespace {

PRESPsRemoteLinks *linksOf(PRESPsEndpointBase *e, const std::shared_ptr<ServiceRemote> &table) {
    PRESPsRemoteLinks *links = e->remote.load(std::memory_order_acquire);
    if (links != nullptr) {
        return links;
    }
    auto *fresh = OVXOsapiHeap_new<PRESPsRemoteLinks>("PRESPsRemoteLinks");
    if (fresh == nullptr) {
        return nullptr;
    }
    fresh->table = table;
    if (!e->remote.compare_exchange_strong(links, fresh, std::memory_order_acq_rel)) {
        OVXOsapiHeap_delete(fresh);
        return links;
    }
    return fresh;
}

// The links mutex held: the unique locators of the remote readers, each
// with the reader it names when it is the only one there.
void rebuildDestinations(PRESPsRemoteLinks *links) {
    links->destinations.clear();
    for (const Link &l : links->links) {
        const MIGRtpsEntityId readerId = l.remote->record->guid.objectId;
        for (const OVXNetioLocator &loc : l.remote->locators) {
            auto it = std::find_if(links->destinations.begin(), links->destinations.end(), [&](const Destination &d) {
                return d.locator.kind == loc.kind && d.locator.port == loc.port &&
                       std::memcmp(d.locator.address, loc.address, sizeof loc.address) == 0;
            });
            if (it == links->destinations.end()) {
                links->destinations.push_back(Destination{loc, readerId});
            } else if (it->readerId != readerId) {
                it->readerId = MIG_RTPS_ENTITYID_UNKNOWN;
            }
        }
    }
}

std::vector<Link>::iterator findLink(PRESPsRemoteLinks *links, const MIGRtpsGuid &guid) {
    return std::find_if(links->links.begin(), links->links.end(),
                        [&](const Link &l) { return sameGuid(l.remote->record->guid, guid); });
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

struct Candidate {
    PRESPsEndpointBase *local;  // holds a reference
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    DDS_Long policy;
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
    DISCEndpointBus_forEach(domainId, localWriters, [&](void *endpoint) {
        auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
        if (e->service != table->service || (only != nullptr && e != only)) {
            return true;
        }
        for (std::size_t i = 0; i < remotes.size(); ++i) {
            const Record &rec = *remotes[i]->record;
            if (rec.isWriter == localWriters || rec.topicName != e->topicName || rec.typeName != e->typeName) {
                continue;
            }
            e->refs.fetch_add(1, std::memory_order_relaxed);
            out.push_back(Candidate{e, remotes[i], compatibility(e, localWriters, qos[i])});
        }
        return true;
    });
    return out;
}

void countMatch(PRESPublicationMatchStatus &s, bool up) {
    if (up) {
        ++s.totalCount;
        ++s.totalCountChange;
        ++s.currentCount;
        ++s.currentCountChange;
        s.currentCountPeak = std::max(s.currentCountPeak, s.currentCount);
    } else {
        --s.currentCount;
        --s.currentCountChange;
    }
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *localEndpoint);
bool acceptsWriter(void *param, const MIGRtpsGuid *writer);

// Registers the reader with the table's receiver while it has remote
// writers, and takes it off when it has none (with no links mutex held:
// taking it off waits for dispatches that may want that mutex).
void syncRegistration(PRESPsReader *r, PRESPsRemoteLinks *links) {
    MIGRtpsMessageReceiver *add = nullptr;
    MIGRtpsMessageReceiver *remove = nullptr;
    {
        REDALeafLock tableLock(links->table->mutex);
        REDALeafLock lock(links->mutex);
        MIGRtpsMessageReceiver *want = links->links.empty() ? nullptr : links->table->receiver;
        if (want == links->registeredWith) {
            return;
        }
        remove = links->registeredWith;
        add = want;
        links->registeredWith = want;
    }
    if (remove != nullptr) {
        MIGRtpsMessageReceiver_removeEndpoint(remove, &r->guid);
    }
    if (add != nullptr) {
        const MIGRtpsEndpointListener listener{onSubmessage, acceptsWriter, r};
        MIGRtpsMessageReceiver_addEndpoint(add, &r->guid, &listener);
    }
}

void sendChanges(PRESPsWriter *w, PRESPsRemoteLinks *links, PRESPsChange *const *changes, std::size_t count,
                 const MIGRtpsGuid *onlyReader, REDAWorker *worker);

// Links (up) or unlinks a pair, raising the matched statuses; the status
// bit raised on the local endpoint, 0 when nothing changed.
std::uint32_t setLinked(PRESPsEndpointBase *local, bool localIsWriter,
                        const std::shared_ptr<ServiceRemote> &table,
                        const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up) {
    PRESPsRemoteLinks *links = linksOf(local, table);
    if (links == nullptr) {
        return 0;
    }
    {
        REDALeafLock lock(links->mutex);
        auto it = findLink(links, remote->record->guid);
        if (up) {
            if (it != links->links.end()) {
                if (it->remote == remote) {
                    return 0;
                }
                it->remote = remote;  // a new announcement of the same endpoint
                rebuildDestinations(links);
                return 0;
            }
            try {
                links->links.push_back(Link{remote});
                if (localIsWriter) {
                    rebuildDestinations(links);
                }
            } catch (const std::bad_alloc &) {
                return 0;
            }
        } else {
            if (it == links->links.end()) {
                return 0;
            }
            links->links.erase(it);
            if (localIsWriter) {
                rebuildDestinations(links);
            }
        }
    }
    const std::uint32_t bit = localIsWriter ? PRES_STATUS_PUBLICATION_MATCHED : PRES_STATUS_SUBSCRIPTION_MATCHED;
    {
        REDALeafLock lock(local->mutex);
        countMatch(local->matched, up);
        if (!localIsWriter) {
            static_cast<PRESPsReader *>(local)->remoteWriters += up ? 1 : -1;
        }
        PRESPsEndpoint_raiseLocked(local, bit);
    }
    if (!localIsWriter) {
        if (!up) {
            PRESPsReader_loseWriter(static_cast<PRESPsReader *>(local), &remote->record->guid, nullptr);
        }
        syncRegistration(static_cast<PRESPsReader *>(local), links);
    }
    return bit;
}

void tellMatched(PRESPsEndpointBase *local, bool localIsWriter, std::uint32_t bit, REDAWorker *worker) {
    PRESPublicationMatchStatus matched{};
    {
        REDALeafLock lock(local->mutex);
        if (local->deleted) {
            return;
        }
        matched = local->matched;
    }
    PRESPsEndpoint_notify(local, bit,
                          localIsWriter ? PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED
                                        : PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED,
                          &matched, worker);
}

// A late-joining durable remote reader receives the writer's history.
void replayHistory(PRESPsWriter *w, const MIGRtpsGuid &reader, REDAWorker *worker) {
    PRESPsRemoteLinks *links = w->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    std::vector<PRESPsChange *> history;
    PRESPsWriter_snapshotHistory(w, &history);
    sendChanges(w, links, history.data(), history.size(), &reader, worker);
    for (PRESPsChange *c : history) {
        PRESPsChange_release(c);
    }
}

// Weighs the candidates: links the matching pairs and unlinks the others,
// then tells the local endpoints, with no lock held.
void apply(const std::shared_ptr<ServiceRemote> &table, std::vector<Candidate> &found, bool localWriters,
           REDAWorker *worker) {
    for (Candidate &c : found) {
        bool up = c.policy == DDS_INVALID_QOS_POLICY_ID;
        {
            REDALeafLock lock(c.local->mutex);
            up = up && !c.local->deleted && c.local->enabled;
        }
        const std::uint32_t bit = setLinked(c.local, localWriters, table, c.remote, up);
        if (!up && c.policy != DDS_INVALID_QOS_POLICY_ID && c.policy != DDS_PARTITION_QOS_POLICY_ID) {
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
            if (up && localWriters && c.remote->record->durability.kind >= 1 &&
                static_cast<PRESPsWriter *>(c.local)->qos.durability.kind >= 1) {
                replayHistory(static_cast<PRESPsWriter *>(c.local), c.remote->record->guid, worker);
            }
            tellMatched(c.local, localWriters, bit, worker);
        }
        PRESPsEndpoint_release(c.local, localWriters);
    }
}

}  // namespace

// ---- Service operations ----------------------------------------------------------------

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
    std::vector<PRESPsReader *> readers;
    {
        REDALeafLock lock(table->mutex);
        table->receiver = receiver;
        table->transports = receiver != nullptr ? transports : nullptr;
        table->workerOf = workerOfThread;
        table->workerContext = workerContext;
    }
    // The readers that already have remote writers follow the receiver.
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(self));
    DISCEndpointBus_forEach(domainId, false, [&](void *endpoint) {
        auto *r = static_cast<PRESPsReader *>(endpoint);
        if (r->service == self && r->remote.load(std::memory_order_acquire) != nullptr) {
            r->refs.fetch_add(1, std::memory_order_relaxed);
            readers.push_back(r);
        }
        return true;
    });
    for (PRESPsReader *r : readers) {
        PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire);
        if (receiver == nullptr) {
            // The receive threads are gone: nothing to wait for.
            REDALeafLock lock(links->mutex);
            links->registeredWith = nullptr;
        } else {
            syncRegistration(r, links);
        }
        PRESPsEndpoint_release(r, false);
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
    std::vector<Candidate> found = candidates(table, !record->isWriter, nullptr, {remote});
    apply(table, found, !record->isWriter, worker);
    return true;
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
    if (table != nullptr) {
        REDALeafLock lock(table->mutex);
        auto it = std::find_if(table->endpoints.begin(), table->endpoints.end(),
                               [&](const auto &e) { return sameGuid(e->record->guid, *guid); });
        if (it != table->endpoints.end()) {
            remote = *it;
            table->endpoints.erase(it);
        }
    }
    if (remote == nullptr) {
        setReason(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    std::vector<Candidate> found = candidates(table, !remote->record->isWriter, nullptr, {remote});
    for (Candidate &c : found) {
        c.policy = DDS_PARTITION_QOS_POLICY_ID;  // unlinked, with no incompatibility to tell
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
    // Going: every link goes, and the receiver forgets the reader.
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> linked;
    {
        REDALeafLock lock(links->mutex);
        for (const Link &l : links->links) {
            linked.push_back(l.remote);
        }
    }
    for (const auto &remote : linked) {
        const std::uint32_t bit = setLinked(self, isWriter, table, remote, false);
        if (bit != 0) {
            tellMatched(self, isWriter, bit, worker);
        }
    }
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
        guids[i] = links->links[static_cast<std::size_t>(i)].remote->record->guid;
    }
    return count;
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
    auto it = findLink(links, *writer);
    if (it == links->links.end()) {
        return false;
    }
    *counts = it->counts;
    return true;
}

// ---- Sending ---------------------------------------------------------------------------

namespace {

constexpr std::size_t MESSAGE_MAX = 65000;
constexpr std::uint16_t OUR_VENDOR_ID = 0x01fe;

// The links mutex held: one DATA message for the change into the links'
// buffer, addressed to readerId; its length, 0 when it cannot be sent as
// one message.
std::size_t buildData(PRESPsWriter *w, PRESPsRemoteLinks *links, const PRESPsChange *change,
                      MIGRtpsEntityId readerId) {
    if (links->buffer.size() < MESSAGE_MAX) {
        try {
            links->buffer.resize(MESSAGE_MAX);
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }
    MIGRtpsMessageBuilder builder(links->buffer.data(), links->buffer.size());
    const MIGRtpsHeader header{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, OUR_VENDOR_ID,
                               MIGRtpsGuid_prefix(w->guid)};
    if (builder.begin(header) != MIG_RTPS_BUILD_OK) {
        return 0;
    }
    MIGRtpsSubmessage ts{};
    ts.id = MIG_RTPS_INFO_TS;
    ts.flags = MIG_RTPS_FLAG_E;
    ts.u.infoTimestamp.timestamp = {static_cast<std::int32_t>(change->sourceTimestamp.sec),
                                    change->sourceTimestamp.frac};
    if (builder.add(ts) != MIG_RTPS_BUILD_OK) {
        return 0;
    }
    std::uint8_t inlineQos[64];
    MIGRtpsParameterListWriter qos(inlineQos, sizeof inlineQos, true);
    if (w->keyed) {
        qos.add(MIG_RTPS_PID_KEY_HASH, change->key.value, 16);
    }
    if (change->kind != PRES_PS_CHANGE_WRITE) {
        const std::uint8_t status[4] = {0, 0, 0,
                                        static_cast<std::uint8_t>(change->kind == PRES_PS_CHANGE_DISPOSE ? 1 : 2)};
        qos.add(MIG_RTPS_PID_STATUS_INFO, status, sizeof status);
    }
    qos.finish();
    MIGRtpsSubmessage data{};
    data.id = MIG_RTPS_DATA;
    data.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_Q;
    data.u.data.readerId = readerId;
    data.u.data.writerId = w->guid.objectId;
    const std::int64_t sn = (static_cast<std::int64_t>(change->sn.high) << 32) | change->sn.low;
    data.u.data.writerSN = sn;
    data.u.data.inlineQos = inlineQos;
    data.u.data.inlineQosLength = qos.length();
    if (change->kind == PRES_PS_CHANGE_WRITE && change->payloadLength > 0) {
        data.flags |= MIG_RTPS_DATA_FLAG_D;
        data.u.data.payload = change->payload;
        data.u.data.payloadLength = change->payloadLength;
    }
    if (builder.add(data) != MIG_RTPS_BUILD_OK) {
        return 0;
    }
    return builder.length();
}

void sendChanges(PRESPsWriter *w, PRESPsRemoteLinks *links, PRESPsChange *const *changes, std::size_t count,
                 const MIGRtpsGuid *onlyReader, REDAWorker *worker) {
    static const char *const METHOD = "PRESPsWriter_sendToRemoteReaders";
    OVXNetioConfigurator *transports = nullptr;
    {
        REDALeafLock lock(links->table->mutex);
        transports = links->table->transports;
    }
    if (transports == nullptr) {
        return;
    }
    REDALeafLock lock(links->mutex);
    std::vector<Destination> only;
    const std::vector<Destination> *to = &links->destinations;
    if (onlyReader != nullptr) {
        auto it = findLink(links, *onlyReader);
        if (it == links->links.end()) {
            return;
        }
        for (const OVXNetioLocator &loc : it->remote->locators) {
            only.push_back(Destination{loc, onlyReader->objectId});
        }
        to = &only;
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (const Destination &d : *to) {
            const std::size_t length = buildData(w, links, changes[i], d.readerId);
            if (length == 0) {
                OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, METHOD, OVX_LOG_ANY_s,
                                     "change larger than one message");
                break;
            }
            const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), links->buffer.data()};
            OVXNetioConfigurator_send(transports, &d.locator, &buffer, 1, worker);
        }
    }
}

}  // namespace

void PRESPsWriter_sendToRemoteReaders(PRESPsWriter *self, PRESPsChange *change, REDAWorker *worker) {
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    sendChanges(self, links, &change, 1, nullptr, worker);
}

// ---- Receiving -------------------------------------------------------------------------

namespace {

bool acceptsWriter(void *param, const MIGRtpsGuid *writer) {
    auto *r = static_cast<PRESPsReader *>(param);
    PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    REDALeafLock lock(links->mutex);
    return findLink(links, *writer) != links->links.end();
}

struct InlineQos {
    bool haveKeyHash = false;
    unsigned char keyHash[16]{};
    std::uint32_t statusInfo = 0;
};

bool readInlineQos(void *param, const MIGRtpsParameter &p) {
    auto *q = static_cast<InlineQos *>(param);
    if (p.id == MIG_RTPS_PID_KEY_HASH && p.length >= 16) {
        std::memcpy(q->keyHash, p.value, 16);
        q->haveKeyHash = true;
        return true;
    }
    if (p.id == MIG_RTPS_PID_STATUS_INFO && p.length >= 4) {
        q->statusInfo = p.value[3];
        return true;
    }
    return false;
}

// The key hash of a received sample, from its serialized key data when it
// carries some; only a sample without key data is taken at its PID_KEY_HASH.
bool keyOfReceived(PRESPsReader *r, const MIGRtpsData &data, const InlineQos &qos, PRESPsKey *key) {
    if (!r->keyed) {
        *key = PRESPsKey{};
        return true;
    }
    if (data.payload != nullptr) {
        OVXCdrStream stream(data.payload, data.payloadLength, OVXCdrEncodingVersion::XCDR1, true);
        PRESTypePluginKeyHash hash{};
        bool ok = false;
        const PRESTypePlugin &p = r->plugin;
        REDALeafLock lock(r->keyHashMutex);
        if (p.serializedSampleToKeyHash != nullptr) {
            ok = p.serializedSampleToKeyHash(r->endpointData, &stream, &hash, 1, nullptr) != 0;
        } else if (p.deserialize != nullptr && p.instanceToKeyHash != nullptr && p.getSample != nullptr &&
                   p.returnSample != nullptr) {
            // A plug-in that cannot hash the serialized form: through the sample.
            void *sample = p.getSample(r->endpointData);
            int drop = 0;
            ok = sample != nullptr && p.deserialize(r->endpointData, &sample, &drop, &stream, 1, 1, nullptr) != 0 &&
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
    if (data.payload == nullptr && qos.haveKeyHash) {
        std::memcpy(key->value, qos.keyHash, 16);
        return true;
    }
    return false;
}

void countLoss(PRESPsReader *r, std::uint64_t lost, REDAWorker *worker) {
    PRESSampleLostStatus status{};
    {
        REDALeafLock lock(r->mutex);
        if (r->deleted) {
            return;
        }
        r->lost.totalCount += static_cast<DDS_Long>(lost);
        r->lost.totalCountChange += static_cast<DDS_Long>(lost);
        r->lost.lastReason = 0;  // lost by the network
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_SAMPLE_LOST);
        status = r->lost;
    }
    PRESPsEndpoint_notify(r, PRES_STATUS_SAMPLE_LOST, PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST, &status, worker);
}

void receiveData(PRESPsReader *r, PRESPsRemoteLinks *links, const MIGRtpsReceiveContext *context,
                 const MIGRtpsSubmessage *submessage) {
    const MIGRtpsData &data = submessage->u.data;
    const MIGRtpsGuid writer = MIGRtpsGuid_make(context->sourceGuidPrefix, data.writerId);
    InlineQos qos;
    if (data.inlineQos != nullptr &&
        MIGRtpsParameterList_walk(data.inlineQos, data.inlineQosLength, MIGRtpsSubmessage_isLittleEndian(*submessage),
                                  context->sourceVendorId == OUR_VENDOR_ID, readInlineQos, &qos)
                .status != MIG_RTPS_PARAMETER_LIST_OK) {
        return;  // an inline QoS we cannot follow: the sample is not ours to take
    }
    PRESPsKey key{};
    const bool keyOk = keyOfReceived(r, data, qos, &key);
    PRESPsRemoteChangePool *pool = nullptr;
    std::uint64_t lost = 0;
    DDS_Long strength = 0;
    REDAWorker *worker = nullptr;
    {
        REDALeafLock lock(links->mutex);
        auto it = findLink(links, writer);
        if (it == links->links.end()) {
            return;
        }
        if (data.writerSN < it->nextSn || !keyOk) {
            ++it->counts.dropped;
            return;
        }
        if (it->nextSn != 0 && data.writerSN > it->nextSn) {
            lost = static_cast<std::uint64_t>(data.writerSN - it->nextSn);
            it->counts.lost += lost;
        }
        it->nextSn = data.writerSN + 1;
        ++it->counts.received;
        pool = it->remote->pool;
        pool->refs.fetch_add(1, std::memory_order_relaxed);
        strength = it->remote->record->ownershipStrength;
    }
    {
        REDALeafLock lock(links->table->mutex);
        if (links->table->workerOf != nullptr) {
            worker = links->table->workerOf(links->table->workerContext);
        }
    }
    if (lost != 0) {
        countLoss(r, lost, worker);
    }
    const bool hasData = (submessage->flags & MIG_RTPS_DATA_FLAG_D) != 0 && data.payload != nullptr;
    PRESPsChange *c = PRESPsRemoteChangePool_get(pool, hasData ? data.payloadLength : 0);
    PRESPsRemoteChangePool_release(pool);
    if (c == nullptr) {
        return;
    }
    if (hasData) {
        std::memcpy(c->payload, data.payload, data.payloadLength);
    }
    c->kind = (qos.statusInfo & 0x1u) != 0   ? PRES_PS_CHANGE_DISPOSE
              : (qos.statusInfo & 0x2u) != 0 ? PRES_PS_CHANGE_UNREGISTER
                                             : PRES_PS_CHANGE_WRITE;
    if (c->kind == PRES_PS_CHANGE_WRITE && !hasData) {
        PRESPsChange_release(c);
        return;  // a write with nothing to read
    }
    c->sn = {static_cast<DDS_Long>(data.writerSN >> 32), static_cast<DDS_UnsignedLong>(data.writerSN)};
    c->key = key;
    c->sourceTimestamp = context->haveTimestamp
                             ? OVXNtpTime{context->timestamp.seconds, context->timestamp.fraction}
                             : OVXEvent_ntpTimeFromNanosec(PRESPsClock_nowNanos());
    c->writerGuid = writer;
    c->identityGuid = writer;
    c->identitySn = c->sn;
    c->ownershipStrength = strength;
    // The receive thread never waits for the application: a full cache
    // refuses the change.
    std::uint64_t roomEpoch = 0;
    PRESPsReader_deliver(r, c, false, &roomEpoch, 0, worker);
    PRESPsChange_release(c);
}

void onSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                  const MIGRtpsGuid *) {
    auto *r = static_cast<PRESPsReader *>(param);
    PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire);
    if (links == nullptr || submessage->id != MIG_RTPS_DATA) {
        return;
    }
    receiveData(r, links, context, submessage);
}

}  // namespace
