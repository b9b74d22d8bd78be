// Groups, endpoint life (create, destroy), user-object areas, change and
// endpoint references, and listener dispatch.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "core/clock/Clock.h"
#include "core/event/Deferral.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/pres/service/Monitoring.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/endpoint/PsChangePool.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_infrastructure.h"

namespace {

void *newUserObject(PRESUserObjectSize size) {
    void *p = nullptr;
    const std::size_t bytes = size.size > 0 ? static_cast<std::size_t>(size.size) : 1;
    const int alignment = size.alignment > 16 ? size.alignment : 16;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&p, bytes, alignment, 0, 0, "PRESPsUserObject",
                                               OVX_OSAPI_HEAP_KIND_BLOCK, "PRESPsUserObject")) {
        return nullptr;
    }
    std::memset(p, 0, bytes);
    return p;
}

void freeUserObject(void *p) {
    if (p != nullptr) {
        OVXOsapiHeap_freeMemoryInternal(p, 0, "PRESPsUserObject", OVX_OSAPI_HEAP_KIND_BLOCK, -1);
    }
}

void finalize(const PRESFinalizer &f, void *userObject, REDAWorker *worker) {
    if (f.finalize != nullptr) {
        f.finalize(f.context, userObject, worker);
    }
}

PRESServiceUserObjectProperty userObjectProperty(PRESPsService *service) {
    PRESPsServiceProperty p{};
    PRESPsService_getProperty(service, &p);
    return p.userObject;
}

void logBad(const char *method, const char *what) {
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, what);
}

std::vector<std::string> splitPartitions(const PRESPartitionQosPolicy &p) {
    std::vector<std::string> out;
    if (p.buffer == nullptr || p.length <= 0) {
        return out;
    }
    std::string joined(p.buffer, static_cast<std::size_t>(p.length));
    if (!joined.empty() && joined.back() == '\0') {
        joined.pop_back();
    }
    std::size_t start = 0;
    while (start <= joined.size() && !joined.empty()) {
        const std::size_t comma = joined.find(',', start);
        out.push_back(joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

std::string joinedPartitions(const PRESPartitionQosPolicy &p) {
    return p.buffer != nullptr && p.length > 0 ? std::string(p.buffer, static_cast<std::size_t>(p.length))
                                               : std::string();
}

// The core record's view of a writer group's joined names.
PRESPartitionQosPolicy partitionView(std::string &joined) {
    return PRESPartitionQosPolicy{static_cast<DDS_Long>(joined.size() + 1), static_cast<DDS_Long>(joined.size()),
                                  joined.data()};
}

// A copy of the group data a QoS record borrows.
std::vector<DDS_Octet> octetsOf(const PRESSequenceOctet &s) {
    return s.buffer != nullptr && s.length > 0 ? std::vector<DDS_Octet>(s.buffer, s.buffer + s.length)
                                               : std::vector<DDS_Octet>();
}

std::vector<std::string> partitionNames(const PRESPartitionNameList &p) {
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < p.length; ++i) {
        out.emplace_back(p.names[i] != nullptr ? p.names[i] : "");
    }
    return out;
}

// Counts a listener call in while it reads the endpoint's group and service
// outside the entity's area; live() is false once the endpoint is retired,
// and the call then reads neither.
class Teller {
public:
    explicit Teller(PRESPsEndpointBase *endpoint) : endpoint_(endpoint) {
        // Sequentially consistent, as are the deletion's store and load:
        // either the deletion sees this count or this call sees it retired.
        endpoint_->tellers.fetch_add(1, std::memory_order_seq_cst);
        live_ = !endpoint_->retired.load(std::memory_order_seq_cst);
    }
    ~Teller() { endpoint_->tellers.fetch_sub(1, std::memory_order_seq_cst); }
    Teller(const Teller &) = delete;
    Teller &operator=(const Teller &) = delete;
    bool live() const { return live_; }

private:
    PRESPsEndpointBase *endpoint_;
    bool live_;
};

// Keeps new listener calls from reading the group and the service, and
// waits for those under way. A teller holds no lock and waits for nothing,
// so the wait is short and safe under the areas the deletion holds.
void retire(PRESPsEndpointBase *endpoint) {
    endpoint->retired.store(true, std::memory_order_seq_cst);
    while (endpoint->tellers.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
}

template <typename Group>
bool destroyGroup(PRESPsService *service, Group *group, bool writerGroup, std::uint32_t *failReason,
                  REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (service == nullptr || group == nullptr || group->service != service) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    {
        REDALeafLock lock(group->mutex);
        if (group->endpoints > 0) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsService_destroyGroup",
                                 OVX_LOG_DESTRUCTION_FAILURE_s, "group (endpoints remain)");
            return false;
        }
    }
    const PRESPsServiceFinalizerTable *f = PRESPsService_getFinalizers(service);
    finalize(writerGroup ? f->writerGroup : f->readerGroup, group->userObject, worker);
    freeUserObject(group->userObject);
    PRESPsService_removeGroupI(service, writerGroup);
    OVXOsapiHeap_delete(group);
    return true;
}

template <typename Group>
Group *newGroup(PRESPsService *service, bool writerGroup, REDAExclusiveArea *ea, const char *method) {
    if (service == nullptr) {
        logBad(method, "service");
        return nullptr;
    }
    const PRESServiceUserObjectProperty uo = userObjectProperty(service);
    Group *group = nullptr;
    try {
        group = OVXOsapiHeap_new<Group>("PRESPsGroup");
    } catch (const std::bad_alloc &) {
        group = nullptr;
    }
    if (group == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, "group");
        return nullptr;
    }
    group->service = service;
    group->ea = ea;
    group->userObject = newUserObject(writerGroup ? uo.writer_group : uo.reader_group);
    if (group->userObject == nullptr || !PRESPsService_addGroupI(service, writerGroup)) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, "group");
        freeUserObject(group->userObject);
        OVXOsapiHeap_delete(group);
        return nullptr;
    }
    return group;
}

bool copyTopic(PRESPsEndpointBase *e, const PRESPsEndpointTopic *topic) {
    if (topic == nullptr || topic->topicName == nullptr || topic->typeName == nullptr || topic->plugin == nullptr) {
        return false;
    }
    e->topicName = topic->topicName;
    e->typeName = topic->typeName;
    e->plugin = *topic->plugin;
    e->keyed = e->plugin.getKeyKind != nullptr && e->plugin.getKeyKind() == PRES_TYPEPLUGIN_USER_KEY;
    return true;
}

// Common creation of both endpoint kinds: the record, its user object,
// the type plug-in's endpoint data and the status condition.
template <typename Endpoint, typename Group>
Endpoint *newEndpoint(Group *group, const PRESPsEndpointTopic *topic, DDS_UnsignedLong objectId,
                      const PRESPsEndpointListener *listener, REDAExclusiveArea *ea, bool isWriter,
                      const char *method) {
    if (group == nullptr || topic == nullptr || topic->plugin == nullptr || topic->topicName == nullptr ||
        topic->typeName == nullptr) {
        logBad(method, group == nullptr ? "group" : "topic");
        return nullptr;
    }
    Endpoint *e = nullptr;
    try {
        e = OVXOsapiHeap_new<Endpoint>("PRESPsEndpoint");
        if (e != nullptr && !copyTopic(e, topic)) {
            OVXOsapiHeap_delete(e);
            e = nullptr;
        }
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(e);
        e = nullptr;
    }
    if (e == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, "endpoint");
        return nullptr;
    }
    e->service = group->service;
    e->group = group;
    e->groupBase = group;
    // Retained for as long as the record lives: a thread that holds the
    // endpoint (a match weighed, a call put off) may still lock or retain
    // the area after the entity and its publisher or subscriber are gone.
    e->ea = ea;
    REDAExclusiveArea_retain(ea);
    if (listener != nullptr) {
        e->listener = *listener;
    }
    PRESParticipant_getGuid(PRESPsService_getParticipant(group->service), &e->guid);
    e->guid.objectId = objectId;
    const PRESServiceUserObjectProperty uo = userObjectProperty(group->service);
    e->userObject = newUserObject(isWriter ? uo.writer : uo.reader);
    e->statusCondition = PRESStatusCondition_new(e->userObject, ea, nullptr);
    if (e->plugin.onEndpointAttached != nullptr) {
        PRESTypePluginEndpointInfo info{};
        info.endpointKind = isWriter ? PRES_TYPEPLUGIN_ENDPOINT_WRITER : PRES_TYPEPLUGIN_ENDPOINT_READER;
        info.maxSamples = -1;
        e->endpointData = e->plugin.onEndpointAttached(topic->pluginParticipantData, &info, 1, nullptr, nullptr);
    }
    if (e->userObject == nullptr || e->statusCondition == nullptr ||
        (e->plugin.onEndpointAttached != nullptr && e->endpointData == nullptr)) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_CREATION_FAILURE_s, "endpoint");
        if (e->endpointData != nullptr && e->plugin.onEndpointDetached != nullptr) {
            e->plugin.onEndpointDetached(e->endpointData);
        }
        if (e->statusCondition != nullptr) {
            PRESStatusCondition_delete(e->statusCondition, nullptr);
        }
        freeUserObject(e->userObject);
        REDAExclusiveArea_release(e->ea);
        OVXOsapiHeap_delete(e);
        return nullptr;
    }
    e->busEntry.domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(group->service));
    e->busEntry.domainTag = PRESParticipant_getDomainTag(PRESPsService_getParticipant(group->service));
    e->busEntry.isWriter = isWriter;
    e->busEntry.endpoint = e;
    e->busEntry.pair = PRESPsEndpoint_pair;
    e->busEntry.owner = static_cast<PRESPsGroupBase *>(group);
    e->busEntry.refresh = PRESPsEndpoint_refreshAnnouncement;
    e->busEntry.topicName = e->topicName.c_str();
    REDALeafLock lock(group->mutex);
    ++group->endpoints;
    return e;
}

template <typename Endpoint, typename Group>
bool destroyEndpoint(Group *group, Endpoint *e, bool isWriter, std::uint32_t *failReason, REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (group == nullptr || e == nullptr || e->group != group) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    if constexpr (!std::is_same_v<Endpoint, PRESPsWriter>) {
        REDALeafLock lock(e->mutex);
        if (!e->loans.empty() || !e->conditions.empty()) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsReaderGroup_destroyReader",
                                 OVX_LOG_DESTRUCTION_FAILURE_s, "reader (outstanding loans or conditions)");
            return false;
        }
    }
    if constexpr (std::is_same_v<Endpoint, PRESPsWriter>) {
        PRESPsWriter_unregisterAll(e, worker);
    }
    {
        REDALeafLock lock(e->mutex);
        e->deleted = true;
        e->enabled = false;
    }
    retire(e);
    PRESCondition_detachFromWaitSetsI(e->statusCondition);
    PRESPsEndpoint_stopDeadline(e);
    if constexpr (std::is_same_v<Endpoint, PRESPsWriter>) {
        PRESPsWriter_stopPurge(e);
        PRESPsWriter_forgetOwed(e);
    }
    PRESPsEndpoint_announce(e, false, worker);
    if constexpr (std::is_same_v<Endpoint, PRESPsWriter>) {
        e->space.notify_all();
        PRESPsWriter_leaveFlow(e);
        PRESPsWriter_freeHistory(e);
        PRESPsWriter_freeFilters(e);
        PRESPsWriterGroup_dropHeld(e);
    } else {
        PRESPsReader_stopPurges(e);
        PRESPsReader_freeCache(e);
    }
    const PRESPsServiceFinalizerTable *f = PRESPsService_getFinalizers(e->service);
    finalize(isWriter ? f->writer : f->reader, e->userObject, worker);
    {
        REDALeafLock lock(group->mutex);
        --group->endpoints;
    }
    PRESPsEndpoint_release(e, isWriter);
    return true;
}

}  // namespace

std::int64_t PRESPsClock_stampNanos(const PRESPsService *service) {
    std::int64_t now = 0;
    if (!OVXClock_getNanosec(PRESParticipant_getExternalClock(PRESPsService_getParticipant(service)), &now)) {
        // A service made without a participant (or one whose clock failed)
        // stamps with the system clock.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        now = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    return now;
}

PRESPsNow PRESPsClock_now(const PRESPsService *service) {
    return PRESPsNow{OVXOsapi_monotonicNs(), PRESPsClock_stampNanos(service)};
}

void PRESPsEndpoint_setReason(std::uint32_t *failReason, std::uint32_t reason) {
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

void PRESPsChange_addRef(PRESPsChange *change) { change->refs.fetch_add(1, std::memory_order_relaxed); }

void PRESPsChange_release(PRESPsChange *change) {
    OVX_ASSERT(change->refs.load(std::memory_order_relaxed) > 0);
    if (change->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    if (change->owner != nullptr) {
        change->owner->release(change->owner, change);
        return;
    }
    PRESPsWriter *writer = change->writer;
    if (writer == nullptr) {
        PRESPsChange_freeFed(change);
        return;
    }
    PRESPsChangePool_put(writer->changePool, change);
    PRESPsEndpoint_release(writer, true);
}

namespace {

void freeEndpoint(PRESPsEndpointBase *endpoint, bool isWriter);

void freeWriterLater(void *writer) { freeEndpoint(static_cast<PRESPsWriter *>(writer), true); }
void freeReaderLater(void *reader) { freeEndpoint(static_cast<PRESPsReader *>(reader), false); }

}  // namespace

void PRESPsEndpoint_release(PRESPsEndpointBase *endpoint, bool isWriter) {
    OVX_ASSERT(endpoint->refs.load(std::memory_order_relaxed) > 0);
    if (endpoint->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    // The last reference often goes with a sample, under the mutex of the
    // reader that held it; freeing the links waits for the receive threads'
    // dispatches, one of which may wait for that very mutex. Inside a
    // deferral scope the freeing waits until the thread holds nothing.
    if (OVXEventDeferral_isActive() &&
        OVXEventDeferral_push(isWriter ? freeWriterLater : freeReaderLater,
                              isWriter ? static_cast<void *>(static_cast<PRESPsWriter *>(endpoint))
                                       : static_cast<void *>(static_cast<PRESPsReader *>(endpoint)))) {
        return;
    }
    freeEndpoint(endpoint, isWriter);
}

namespace {

void freeEndpoint(PRESPsEndpointBase *endpoint, bool isWriter) {
    if (isWriter) {
        auto *w = static_cast<PRESPsWriter *>(endpoint);
        PRESPsChangePool_delete(w->changePool);
    }
    if (endpoint->endpointData != nullptr && endpoint->plugin.onEndpointDetached != nullptr) {
        endpoint->plugin.onEndpointDetached(endpoint->endpointData);
    }
    PRESStatusCondition_delete(endpoint->statusCondition, nullptr);
    PRESPsRemote_freeLinks(endpoint);
    freeUserObject(endpoint->userObject);
    REDAExclusiveArea_release(endpoint->ea);
    if (isWriter) {
        OVXOsapiHeap_delete(static_cast<PRESPsWriter *>(endpoint));
    } else {
        OVXOsapiHeap_delete(static_cast<PRESPsReader *>(endpoint));
    }
}

}  // namespace

void PRESPsEndpoint_raiseLocked(PRESPsEndpointBase *self, std::uint32_t bits) {
    OVX_ASSERT_HELD(self->mutex);
    self->statusChanges |= bits;
}

namespace {

struct ListenerCall {
    PRESPsServiceListenerFunction f = nullptr;
    void *data = nullptr;
    REDAExclusiveArea *ea = nullptr;
};

bool pick(ListenerCall *call, const PRESPsServiceListener &table, std::uint32_t mask, std::uint32_t bits,
          PRESPsServiceListenerSlot slot, REDAExclusiveArea *ea) {
    if ((mask & bits) == 0 || table.slots[slot] == nullptr) {
        return false;
    }
    *call = ListenerCall{table.slots[slot], table.listenerData, ea};
    return true;
}

// The service's table as the last resort.
bool pickService(ListenerCall *call, PRESPsService *service, std::uint32_t bits, PRESPsServiceListenerSlot slot) {
    if ((PRESPsService_getListenerMask(service) & bits) == 0) {
        return false;
    }
    PRESPsServiceListener table{};
    std::uint32_t mask = 0;
    PRESPsService_getListener(service, &table, &mask);
    return pick(call, table, mask, bits, slot, nullptr);
}

void callListener(const ListenerCall &call, void *entity, const void *status, REDAWorker *worker) {
    if (call.ea != nullptr && worker != nullptr) {
        REDALockGuard guard(worker, call.ea);
        call.f(call.data, entity, status, worker);
    } else {
        call.f(call.data, entity, status, worker);
    }
}

// The group's listener for the bits, picked under its mutex without a copy
// of its table; false, without the mutex, when its mask has none of them.
bool pickGroup(ListenerCall *call, PRESPsGroupBase *group, std::uint32_t bits, PRESPsServiceListenerSlot slot) {
    if ((group->listenerMask.load(std::memory_order_acquire) & bits) == 0) {
        return false;
    }
    REDALeafLock lock(group->mutex);
    return pick(call, group->listener.table, group->listener.mask, bits, slot, group->ea);
}

}  // namespace

void PRESPsEndpoint_updateConditionLocked(PRESPsEndpointBase *self, REDAWorker *worker) {
    OVX_ASSERT_HELD(self->mutex);
    PRESStatusCondition_set_status_changes(self->statusCondition, self->statusChanges, worker);
}

void PRESPsEndpoint_notify(PRESPsEndpointBase *self, std::uint32_t bits, PRESPsServiceListenerSlot slot,
                           const void *status, REDAWorker *worker) {
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(self->mutex);
        PRESPsEndpoint_updateConditionLocked(self, worker);
        own = self->listener;
    }
    PRESPsEndpoint_callListener(self, own, bits, slot, status, worker);
}

namespace {

// The room a slot's status takes in a listener call put off; kNotDeferred
// for the slots whose events carry more than a record to copy (they are
// told at once, as they come from the application's own calls).
constexpr std::size_t kNotDeferred = ~std::size_t{0};

std::size_t statusSize(PRESPsServiceListenerSlot slot) {
    switch (slot) {
        case PRES_PS_SERVICE_LISTENER_ON_REQUESTED_DEADLINE_MISSED:
        case PRES_PS_SERVICE_LISTENER_ON_OFFERED_DEADLINE_MISSED:
            return sizeof(PRESDeadlineMissedStatus);
        case PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS:
        case PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS:
            return sizeof(PRESIncompatibleQosStatus);
        case PRES_PS_SERVICE_LISTENER_ON_SAMPLE_REJECTED:
            return sizeof(PRESSampleRejectedStatus);
        case PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_READER:
        case PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_CHANGED_WRITER:
            return sizeof(PRESLivelinessChangedStatus);
        case PRES_PS_SERVICE_LISTENER_ON_SAMPLE_LOST:
            return sizeof(PRESSampleLostStatus);
        case PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED:
        case PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED:
            return sizeof(PRESPublicationMatchStatus);
        case PRES_PS_SERVICE_LISTENER_ON_LIVELINESS_LOST:
            return sizeof(PRESLivelinessLostStatus);
        case PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_RELIABLE_QUEUE:
            return sizeof(PRESReliableQueueStatus);
        case PRES_PS_SERVICE_LISTENER_ON_DESTINATION_UNREACHABLE:
            return sizeof(PRESDestinationUnreachableEvent);
        case PRES_PS_SERVICE_LISTENER_ON_SERVICE_REQUEST_ACCEPTED:
            return sizeof(PRESServiceRequestAcceptedStatus);
        case PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE:
            return 0;
        default:
            return kNotDeferred;
    }
}

constexpr std::size_t kStatusRoom =
    std::max({sizeof(PRESDeadlineMissedStatus), sizeof(PRESIncompatibleQosStatus), sizeof(PRESSampleRejectedStatus),
              sizeof(PRESLivelinessChangedStatus), sizeof(PRESSampleLostStatus), sizeof(PRESPublicationMatchStatus),
              sizeof(PRESLivelinessLostStatus), sizeof(PRESReliableQueueStatus),
              sizeof(PRESDestinationUnreachableEvent), sizeof(PRESServiceRequestAcceptedStatus)});

// A listener call put off until the thread leaves the dispatch or event
// run it came from (core/event/Deferral.h). The endpoint's listener is read
// again when it is made: the one installed then is called.
struct Deferred {
    // Holds a reference, and so the endpoint's area (a writer's is its
    // publisher's, which the application may delete first).
    PRESPsEndpointBase *endpoint;
    REDAWorker *worker;
    std::uint32_t bits;
    PRESPsServiceListenerSlot slot;
    bool data;  // data on readers or data available (PRESPsEndpoint_tellData)
    bool hasStatus;
    alignas(std::max_align_t) unsigned char status[kStatusRoom];
};

// The thread's calls put off and not yet taken by a pass, kept with their
// capacity: a steady stream of datagrams to a listening reader allocates
// nothing.
thread_local std::vector<Deferred> t_deferred;

// A pass telling a batch of calls (runDeferred); passes nest when a
// listener's own call (a write) puts calls off and closes its scope. The
// calls of the batch not told yet may stand for a new one.
struct Pass {
    const std::vector<Deferred> *batch;
    std::size_t told;
    const Pass *outer;
};
thread_local const Pass *t_pass = nullptr;

// Calls that came due inside a listener but must wait until its thread
// leaves the areas it holds (mayEnterNow), in their order.
thread_local std::vector<Deferred> t_afterAreas;

REDAWorker *workerFor(PRESPsEndpointBase *self, REDAWorker *worker) {
    return worker != nullptr ? worker : PRESPsRemote_workerOfThread(self->service);
}

void callNow(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, std::uint32_t bits,
             PRESPsServiceListenerSlot slot, const void *status, REDAWorker *worker) {
    ListenerCall call;
    if (pick(&call, own.table, own.mask, bits, slot, self->ea) || pickGroup(&call, self->groupBase, bits, slot) ||
        pickService(&call, self->service, bits, slot)) {
        callListener(call, self, status, worker);
    }
}

void tellDataNow(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, REDAWorker *worker) {
    if (!PRESPsEndpoint_notifyDataOnReaders(self, worker)) {
        callNow(self, own, PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, nullptr, worker);
    }
}

// Runs tell with the endpoint's listener as it stands, inside the entity's
// area: a deleted endpoint is told nothing, and one that is not keeps its
// group and its application entity while the call runs: a deletion (on
// another thread, perhaps) marks the endpoint deleted inside that area, or
// enters the area after marking it and before it frees the application's
// entity.
template <typename Tell>
void tellIfLive(PRESPsEndpointBase *e, REDAWorker *worker, Tell &&tell) {
    std::optional<REDALockGuard> area;
    if (e->ea != nullptr && worker != nullptr) {
        area.emplace(worker, e->ea);
    }
    PRESPsEndpointListener own{};
    {
        REDALeafLock lock(e->mutex);
        if (e->deleted) {
            return;
        }
        own = e->listener;
    }
    tell(own);
}

// Whether a listener of the endpoint may run now on a thread that holds
// areas (inside another listener, or an operation's area): its area must be
// one the thread holds or one above all of them, the order in which areas
// are entered. A listener of another participant's reader, whose area is of
// the level of the caller's, waits until the caller has left its own: two
// threads telling each other's entities would otherwise each wait for the
// area the other holds, and that listener's own calls would be refused.
bool mayEnterNow(const PRESPsEndpointBase *e, const REDAWorker *worker) {
    if (worker == nullptr || worker->heldAreaCount == 0 || e->ea == nullptr ||
        REDAWorker_isInExclusiveArea(worker, e->ea)) {
        return true;
    }
    const int level = REDAExclusiveArea_getLevel(e->ea);
    for (int i = 0; i < worker->heldAreaCount; ++i) {
        if (REDAExclusiveArea_getLevel(worker->heldAreas[i]) >= level) {
            return false;
        }
    }
    return true;
}

void tellDeferred(const Deferred &d);

void runAfterAreas(void *) {
    std::vector<Deferred> batch;
    batch.swap(t_afterAreas);
    for (const Deferred &d : batch) {
        tellDeferred(d);
    }
}

// Keeps the call (and its reference) until the thread has left its areas;
// false when it cannot wait and is to be made at once.
bool waitForAreasLeft(const Deferred &d, REDAWorker *worker) {
    const bool first = t_afterAreas.empty();
    try {
        t_afterAreas.push_back(d);
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (first && !REDAWorker_callWhenAreasLeft(worker, runAfterAreas, nullptr)) {
        t_afterAreas.pop_back();
        return false;
    }
    return true;
}

void tellDeferred(const Deferred &d) {
    PRESPsEndpointBase *e = d.endpoint;
    // Resolved when the call was put off: the service may be gone by now.
    REDAWorker *worker = d.worker;
    if (!mayEnterNow(e, worker) && waitForAreasLeft(d, worker)) {
        return;
    }
    tellIfLive(e, worker, [&](const PRESPsEndpointListener &own) {
        if (d.data) {
            tellDataNow(e, own, worker);
            return;
        }
        // A status is told as it stands now: the call put off may stand for
        // several changes (see defer), and a call made meanwhile took the
        // changes it reported.
        alignas(std::max_align_t) unsigned char now[kStatusRoom];
        const void *status = d.hasStatus ? d.status : nullptr;
        if (d.hasStatus && PRESPsEndpoint_readListenerStatus(e, d.slot, now, sizeof now, worker)) {
            status = now;
        }
        callNow(e, own, d.bits, d.slot, status, worker);
    });
    PRESPsEndpoint_release(e, e->busEntry.isWriter);
}

// Whether a listener of the endpoint (own, as read under its mutex), its
// group or its service may take the bits. Most endpoints have none: this
// costs less than entering the entity's area to look for one.
bool mayListen(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, std::uint32_t bits) {
    return (own.mask & bits) != 0 || (self->groupBase->listenerMask.load(std::memory_order_acquire) & bits) != 0 ||
           (PRESPsService_getListenerMask(self->service) & bits) != 0;
}

void beforeTell(const PRESPsEndpointBase *self) {
    if (void (*hook)(const PRESPsEndpointBase *) = PRESPsEndpoint_onTell.load(std::memory_order_acquire)) {
        hook(self);
    }
}

void runDeferred(void *) {
    // The batch is taken out first: calls put off while a listener of it
    // runs (a listener that writes) are told in a pass of their own before
    // that listener returns, as a write outside any listener would tell them.
    std::vector<Deferred> batch;
    batch.swap(t_deferred);
    Pass pass{&batch, 0, t_pass};
    t_pass = &pass;
    while (pass.told < batch.size()) {
        tellDeferred(batch[pass.told++]);
    }
    t_pass = pass.outer;
    batch.clear();
    if (t_deferred.capacity() < batch.capacity()) {
        t_deferred.swap(batch);
    }
}

// Whether one of the last calls of the list from `from` on, not told yet,
// stands for the new one.
bool standsFor(const std::vector<Deferred> &list, std::size_t from, const PRESPsEndpointBase *self, std::uint32_t bits,
               PRESPsServiceListenerSlot slot, bool data) {
    for (std::size_t i = std::max(from, list.size() > 8 ? list.size() - 8 : 0); i < list.size(); ++i) {
        const Deferred &d = list[i];
        if (d.endpoint == self && d.data == data && (data || (d.slot == slot && d.bits == bits))) {
            return true;
        }
    }
    return false;
}

// The call as put off, holding a reference to its endpoint.
Deferred deferredCall(PRESPsEndpointBase *self, std::uint32_t bits, PRESPsServiceListenerSlot slot, const void *status,
                      std::size_t size, bool data, REDAWorker *worker) {
    Deferred d;
    d.endpoint = self;
    d.worker = workerFor(self, worker);
    d.bits = bits;
    d.slot = slot;
    d.data = data;
    d.hasStatus = size > 0;
    if (size > 0) {
        std::memcpy(d.status, status, size);
    }
    self->refs.fetch_add(1, std::memory_order_relaxed);
    return d;
}

// Puts the call off when the thread is inside a deferral scope, or holds
// areas the listener may not enter under; false when it is to be made at
// once.
bool defer(PRESPsEndpointBase *self, std::uint32_t bits, PRESPsServiceListenerSlot slot, const void *status, bool data,
           REDAWorker *worker) {
    const bool inScope = OVXEventDeferral_isActive();
    REDAWorker *const thread = inScope ? worker : workerFor(self, worker);
    if (!inScope && mayEnterNow(self, thread)) {
        return false;
    }
    const std::size_t size = data ? 0 : statusSize(slot);
    if (size == kNotDeferred || (size > 0 && status == nullptr)) {
        return false;
    }
    if (!inScope) {
        // Made as the thread leaves its areas.
        const Deferred d = deferredCall(self, bits, slot, status, size, data, worker);
        if (!waitForAreasLeft(d, thread)) {
            self->refs.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        return true;
    }
    // Data waiting already to be told is told once, and so is a status
    // read again when told: a datagram that loses many samples makes one
    // call, not one per loss, each reporting the changes of those before.
    if ((data || (size > 0 && PRESPsEndpoint_hasListenerStatus(self, slot))) &&
        (standsFor(t_deferred, 0, self, bits, slot, data) ||
         (t_pass != nullptr && standsFor(*t_pass->batch, t_pass->told, self, bits, slot, data)))) {
        return true;
    }
    const bool first = t_deferred.empty();
    try {
        t_deferred.push_back(deferredCall(self, bits, slot, status, size, data, worker));
    } catch (const std::bad_alloc &) {
        self->refs.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (first && !OVXEventDeferral_push(runDeferred, nullptr)) {
        t_deferred.pop_back();
        self->refs.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return true;
}

}  // namespace

void PRESPsEndpoint_callListener(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, std::uint32_t bits,
                                 PRESPsServiceListenerSlot slot, const void *status, REDAWorker *worker) {
    beforeTell(self);
    {
        const Teller teller(self);
        if (!teller.live()) {
            return;
        }
        PRESMonitoring_pushEndpointStatus(status, self->userObject, slot);
        if (!mayListen(self, own, bits) || defer(self, bits, slot, status, false, worker)) {
            return;
        }
        worker = workerFor(self, worker);
    }
    tellIfLive(self, worker,
               [&](const PRESPsEndpointListener &now) { callNow(self, now, bits, slot, status, worker); });
}

void PRESPsEndpoint_tellData(PRESPsEndpointBase *self, const PRESPsEndpointListener &own, REDAWorker *worker) {
    beforeTell(self);
    {
        const Teller teller(self);
        if (!teller.live() || !mayListen(self, own, PRES_STATUS_DATA_AVAILABLE | PRES_STATUS_DATA_ON_READERS) ||
            defer(self, PRES_STATUS_DATA_AVAILABLE, PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE, nullptr, true,
                  worker)) {
            return;
        }
        worker = workerFor(self, worker);
    }
    tellIfLive(self, worker, [&](const PRESPsEndpointListener &now) { tellDataNow(self, now, worker); });
}

bool PRESPsEndpoint_notifyDataOnReaders(PRESPsEndpointBase *self, REDAWorker *worker) {
    return PRESPsGroup_notifyDataOnReaders(self->groupBase, worker);
}

bool PRESPsGroup_notifyDataOnReaders(PRESPsGroupBase *self, REDAWorker *worker) {
    if (worker == nullptr) {
        worker = PRESPsRemote_workerOfThread(self->service);
    }
    ListenerCall call;
    const PRESPsServiceListenerSlot slot = PRES_PS_SERVICE_LISTENER_ON_DATA_ON_READERS;
    if (!pickGroup(&call, self, PRES_STATUS_DATA_ON_READERS, slot) &&
        !pickService(&call, self->service, PRES_STATUS_DATA_ON_READERS, slot)) {
        return false;
    }
    callListener(call, self, nullptr, worker);
    return true;
}

namespace {

template <typename Self>
bool setListener(Self *self, const PRESPsEndpointListener *listener) {
    if (self == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    self->listener = listener != nullptr ? *listener : PRESPsEndpointListener{};
    if constexpr (requires { self->listenerMask; }) {
        self->listenerMask.store(self->listener.mask, std::memory_order_release);
    }
    return true;
}

}  // namespace

bool PRESPsWriterGroup_setListener(PRESPsWriterGroup *self, const PRESPsEndpointListener *listener) {
    return setListener(self, listener);
}
bool PRESPsReaderGroup_setListener(PRESPsReaderGroup *self, const PRESPsEndpointListener *listener) {
    return setListener(self, listener);
}
bool PRESPsWriter_setListener(PRESPsWriter *self, const PRESPsEndpointListener *listener) {
    return setListener(self, listener);
}
bool PRESPsReader_setListener(PRESPsReader *self, const PRESPsEndpointListener *listener) {
    return setListener(self, listener);
}

// ---- Groups ----

PRESPsWriterGroup *PRESPsService_createWriterGroup(PRESPsService *service, const PRESPsGroupQos *qos,
                                                   REDAExclusiveArea *ea, REDAWorker *) {
    if (qos == nullptr) {
        logBad("PRESPsService_createWriterGroup", "qos");
        return nullptr;
    }
    auto *g = newGroup<PRESPsWriterGroup>(service, true, ea, "PRESPsService_createWriterGroup");
    if (g != nullptr) {
        g->qos = *qos;
        g->qos.group_data = {};
        g->qos.entity_name = {};
        try {
            g->groupData = octetsOf(qos->group_data);
            g->partitions = splitPartitions(qos->partition);
            g->joinedPartition = joinedPartitions(qos->partition);
            g->qos.partition = partitionView(g->joinedPartition);
        } catch (const std::bad_alloc &) {
            PRESPsService_destroyWriterGroup(service, g, nullptr, nullptr);
            return nullptr;
        }
    }
    return g;
}

PRESPsReaderGroup *PRESPsService_createReaderGroup(PRESPsService *service, const PRESPsSubscriberGroupQos *qos,
                                                   REDAExclusiveArea *ea, REDAWorker *) {
    if (qos == nullptr) {
        logBad("PRESPsService_createReaderGroup", "qos");
        return nullptr;
    }
    auto *g = newGroup<PRESPsReaderGroup>(service, false, ea, "PRESPsService_createReaderGroup");
    if (g != nullptr) {
        g->qos = *qos;
        g->qos.partition = {0, nullptr};
        g->qos.group_data = {};
        g->qos.entity_name = {};
        try {
            g->groupData = octetsOf(qos->group_data);
            g->partitions = partitionNames(qos->partition);
        } catch (const std::bad_alloc &) {
            PRESPsService_destroyReaderGroup(service, g, nullptr, nullptr);
            return nullptr;
        }
    }
    return g;
}

namespace {

bool samePresentation(const PRESPresentationQosPolicy &a, const PRESPresentationQosPolicy &b) {
    return a.access_scope == b.access_scope && a.coherent_access == b.coherent_access &&
           a.ordered_access == b.ordered_access && a.drop_incomplete_coherent_set == b.drop_incomplete_coherent_set;
}

// A group's new presentation and partitions (takePartitions swaps the new
// ones in). Matching reads both under the endpoint bus's mutex, so they
// change under it; the group's endpoints are then matched again, so that
// pairs that no longer share a partition part and new ones match. The
// presentation stays while the group holds endpoints: what its coherent
// sets were built on.
template <typename Group, typename Take>
bool setMatchingQos(Group *g, const PRESPresentationQosPolicy &presentation, std::vector<DDS_Octet> &groupData,
                    Take takePartitions, std::uint32_t *failReason, REDAWorker *worker) {
    bool refused = false;
    PRESPsEndpoint_rematch(
        nullptr, g,
        [&] {
            REDALeafLock lock(g->mutex);
            if (g->endpoints > 0 && !samePresentation(g->qos.presentation, presentation)) {
                refused = true;
                return;
            }
            g->qos.presentation = presentation;
            takePartitions();
            g->groupData.swap(groupData);
        },
        worker);
    if (refused) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    return true;
}

}  // namespace

bool PRESPsWriterGroup_setQos(PRESPsWriterGroup *self, const PRESPsGroupQos *qos, std::uint32_t *failReason,
                              REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || qos == nullptr) {
        logBad("PRESPsWriterGroup_setQos", self == nullptr ? "self" : "qos");
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::vector<std::string> partitions;
    std::string joined;
    std::vector<DDS_Octet> groupData;
    try {
        partitions = splitPartitions(qos->partition);
        joined = joinedPartitions(qos->partition);
        groupData = octetsOf(qos->group_data);
    } catch (const std::bad_alloc &) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    return setMatchingQos(
        self, qos->presentation, groupData,
        [&] {
            self->partitions.swap(partitions);
            self->joinedPartition.swap(joined);
            self->qos.partition = partitionView(self->joinedPartition);
        },
        failReason, worker);
}

bool PRESPsReaderGroup_setQos(PRESPsReaderGroup *self, const PRESPsSubscriberGroupQos *qos, std::uint32_t *failReason,
                              REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || qos == nullptr) {
        logBad("PRESPsReaderGroup_setQos", self == nullptr ? "self" : "qos");
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::vector<std::string> partitions;
    std::vector<DDS_Octet> groupData;
    try {
        partitions = partitionNames(qos->partition);
        groupData = octetsOf(qos->group_data);
    } catch (const std::bad_alloc &) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    return setMatchingQos(
        self, qos->presentation, groupData, [&] { self->partitions.swap(partitions); }, failReason, worker);
}

bool PRESPsService_destroyWriterGroup(PRESPsService *service, PRESPsWriterGroup *group, std::uint32_t *failReason,
                                      REDAWorker *worker) {
    return destroyGroup(service, group, true, failReason, worker);
}

bool PRESPsService_destroyReaderGroup(PRESPsService *service, PRESPsReaderGroup *group, std::uint32_t *failReason,
                                      REDAWorker *worker) {
    return destroyGroup(service, group, false, failReason, worker);
}

void *PRESPsWriterGroup_getUserObject(const PRESPsWriterGroup *self) {
    return self != nullptr ? self->userObject : nullptr;
}
void *PRESPsReaderGroup_getUserObject(const PRESPsReaderGroup *self) {
    return self != nullptr ? self->userObject : nullptr;
}

DDS_Long PRESPsWriterGroup_getWriterCount(const PRESPsWriterGroup *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(const_cast<PRESPsWriterGroup *>(self)->mutex);
    return self->endpoints;
}

DDS_Long PRESPsReaderGroup_getReaderCount(const PRESPsReaderGroup *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(const_cast<PRESPsReaderGroup *>(self)->mutex);
    return self->endpoints;
}

// ---- Endpoints ----

PRESPsWriter *PRESPsWriterGroup_createWriter(PRESPsWriterGroup *group, const PRESPsEndpointTopic *topic,
                                             DDS_UnsignedLong objectId, const PRESPsWriterQos *qos,
                                             const PRESPsEndpointListener *listener, REDAExclusiveArea *ea,
                                             REDAWorker *) {
    if (qos == nullptr) {
        logBad("PRESPsWriterGroup_createWriter", "qos");
        return nullptr;
    }
    auto *w = newEndpoint<PRESPsWriter>(group, topic, objectId, listener, ea, true, "PRESPsWriterGroup_createWriter");
    if (w != nullptr) {
        w->qos = *qos;
        PRESPsWriter_ownQosLists(w, &w->qos);
        if (!PRESPsWriter_joinFlow(w)) {
            destroyEndpoint(group, w, true, nullptr, nullptr);
            return nullptr;
        }
    }
    return w;
}

PRESPsReader *PRESPsReaderGroup_createReader(PRESPsReaderGroup *group, const PRESPsEndpointTopic *topic,
                                             DDS_UnsignedLong objectId, const PRESPsReaderQos *qos,
                                             const PRESPsEndpointListener *listener, REDAExclusiveArea *ea,
                                             REDAWorker *) {
    if (qos == nullptr) {
        logBad("PRESPsReaderGroup_createReader", "qos");
        return nullptr;
    }
    auto *r = newEndpoint<PRESPsReader>(group, topic, objectId, listener, ea, false, "PRESPsReaderGroup_createReader");
    if (r != nullptr) {
        r->qos = *qos;
        PRESPsReader_ownQosLists(r, &r->qos);
    }
    return r;
}

bool PRESPsWriterGroup_destroyWriter(PRESPsWriterGroup *group, PRESPsWriter *writer, std::uint32_t *failReason,
                                     REDAWorker *worker) {
    return destroyEndpoint(group, writer, true, failReason, worker);
}

bool PRESPsReaderGroup_destroyReader(PRESPsReaderGroup *group, PRESPsReader *reader, std::uint32_t *failReason,
                                     REDAWorker *worker) {
    return destroyEndpoint(group, reader, false, failReason, worker);
}

void *PRESPsWriter_getUserObject(const PRESPsWriter *self) { return self != nullptr ? self->userObject : nullptr; }
void *PRESPsReader_getUserObject(const PRESPsReader *self) { return self != nullptr ? self->userObject : nullptr; }

void PRESPsWriter_getGuid(const PRESPsWriter *self, MIGRtpsGuid *guid) {
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}
void PRESPsReader_getGuid(const PRESPsReader *self, MIGRtpsGuid *guid) {
    if (self != nullptr && guid != nullptr) {
        *guid = self->guid;
    }
}

std::uint32_t PRESPsWriter_getStatusChange(const PRESPsWriter *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->statusChanges;
}
std::uint32_t PRESPsReader_getStatusChange(const PRESPsReader *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return self->statusChanges;
}
