// The service's table of remote endpoints: what discovery asserted and
// removed, the participants they belong to, and its queries.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"
#include "core/pres/service/PsServiceImpl.h"

using namespace prespsremote;

namespace {

// The participant messages' sends (param: the service's table).
void sendToLocators(void *param, const OVXNetioLocator *locators, std::size_t count, const std::uint8_t *datagram,
                    std::size_t length) {
    // This load pairs with the release store in PRESPsService_attachRtps. A null pointer means the
    // service is detached, and the datagram is dropped.
    OVXNetioConfigurator *transports = static_cast<ServiceRemote *>(param)->transports.load(std::memory_order_acquire);
    if (transports == nullptr) {
        return;
    }
    // One descriptor over the caller's bytes serves for all the locators, so nothing is copied
    // here. The result of each send is not looked at, so a failure towards one locator does not
    // keep the others from being tried.
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    for (std::size_t i = 0; i < count; ++i) {
        OVXNetioConfigurator_send(transports, &locators[i], &buffer, 1, nullptr);
    }
}

// Gets the table as a plain pointer, so the table has to outlive the posted event:
// PRESPsRemote_forgetService cancels the event before it lets go of its reference.
bool runMessages(void *data, void *, REDAWorker *) {
    PRESPsParticipantMessage_onTimer(static_cast<ServiceRemote *>(data)->messages, OVXOsapi_monotonicNs());
    return true;
}

// The participant messages run on the participant's event thread, whose
// event lives until the service forgets its table.
void startMessagesTimer(ServiceRemote *table) {
    if (table->messages == nullptr) {
        return;
    }
    OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(table->service));
    OVXEvent *event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    OVXEventHandle handle = 0;
    // The event is posted at infinite time, so it does not fall due until it is given a nearer
    // one; PRESPsParticipantMessage_setTimer below hands the messages the event and handle they
    // need for that. If the post fails, the table still works but its messages have no timer.
    if (event == nullptr ||
        !OVXEvent_post(event, &handle, &OVX_NTP_TIME_INFINITE, nullptr, runMessages, table, nullptr)) {
        return;
    }
    {
        // Event and handle are written as a pair under the mutex under which
        // PRESPsRemote_forgetService reads them. The lock ends before the messages are called.
        REDALeafLock lock(table->mutex);
        table->messagesEvent = event;
        table->messagesTimer = handle;
    }
    PRESPsParticipantMessage_setTimer(table->messages, event, handle);
}

}  // namespace

namespace prespsremote {

// Finds the service's table and, if create is set, makes it on first use. The caller gets a shared
// reference, so a table it is working with stays valid even when PRESPsRemote_forgetService takes
// it from the service meanwhile. Without create the result may be null, and callers have to test
// for it.
std::shared_ptr<ServiceRemote> tableOf(const PRESPsService *service, bool create) {
    auto *owner = const_cast<PRESPsService *>(service);
    std::shared_ptr<ServiceRemote> table;
    {
        // The test and the creation share one hold of the mutex, so two threads that both come
        // first end up with the same table. The service's pointer is set last, once the table is
        // filled in.
        REDALeafLock lock(owner->remoteMutex);
        if (owner->remote != nullptr || !create) {
            return owner->remote;
        }
        table = std::make_shared<ServiceRemote>();
        table->service = owner;
        MIGRtpsGuid own{};
        PRESParticipant_getGuid(PRESPsService_getParticipant(service), &own);
        table->messages = PRESPsParticipantMessage_new(MIGRtpsGuid_prefix(own), sendToLocators, table.get());
        owner->remote = table;
    }
    // Only the call that made the table gets this far, since the others returned above, so the
    // timer is posted once per table. It runs after remoteMutex is released, because it takes the
    // table's own mutex and calls into the event thread's code.
    startMessagesTimer(table.get());
    return table;
}

}  // namespace prespsremote

// Takes the table from the service first, so that new callers no longer find it, then empties it,
// and last stops the timer and the receiver's dispatches that still hold a plain pointer to it.
// The local reference keeps the table alive through these steps.
void PRESPsRemote_forgetService(const PRESPsService *service) {
    // The builtin service-request endpoints go with it, detached or not.
    PRESServiceRequestWire_attach(const_cast<PRESPsService *>(service), nullptr, nullptr, nullptr, nullptr);
    PRESTypeLookupWire_attach(const_cast<PRESPsService *>(service), nullptr, nullptr, nullptr, nullptr);
    std::shared_ptr<ServiceRemote> table;
    {
        auto *owner = const_cast<PRESPsService *>(service);
        REDALeafLock lock(owner->remoteMutex);
        // Moving from the pointer leaves the service's own null, so a second call finds no table
        // and returns.
        table = std::move(owner->remote);
        if (table == nullptr) {
            return;
        }
    }
    MIGRtpsMessageReceiver *registered = nullptr;
    OVXEvent *messagesEvent = nullptr;
    OVXEventHandle messagesTimer = 0;
    {
        // The index holds plain pointers to objects that the endpoint list owns, so both are
        // emptied under one lock; otherwise a lookup could follow a pointer to a freed endpoint.
        REDALeafLock lock(table->mutex);
        table->endpoints.clear();
        table->byGuid.clear();
        table->participants.clear();
        // The registration and the timer are taken out here but undone after the lock, because
        // removing an endpoint waits for running dispatches and must not do so with the mutex
        // held.
        registered = std::exchange(table->messagesRegisteredWith, nullptr);
        messagesEvent = table->messagesEvent;
        messagesTimer = std::exchange(table->messagesTimer, 0);
    }
    // Handle 0 means that no timer was posted. After the cancel the messages are told to forget
    // the handle, so that they do not use it again.
    if (messagesTimer != 0) {
        OVXEvent_cancel(messagesEvent, messagesTimer);
        PRESPsParticipantMessage_setTimer(table->messages, nullptr, 0);
    }
    if (registered != nullptr && table->messages != nullptr) {
        // Returns once no receive still dispatches to them.
        const MIGRtpsGuid writer = PRESPsParticipantMessage_writerGuid(table->messages);
        const MIGRtpsGuid reader = PRESPsParticipantMessage_readerGuid(table->messages);
        MIGRtpsMessageReceiver_removeEndpoint(registered, &writer);
        MIGRtpsMessageReceiver_removeEndpoint(registered, &reader);
    }
}

// ---- Service operations ----------------------------------------------------------------

namespace {

// Serves both builtin endpoints; localEndpoint tells the messages which of the two was addressed.
// The messages need no null test, as syncMessagesRegistration registers this callback only for a
// table that has them.
void onMessagesSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                          const MIGRtpsGuid *localEndpoint) {
    auto *table = static_cast<ServiceRemote *>(param);
    PRESPsParticipantMessage_receive(table->messages, *context, *submessage, *localEndpoint, OVXOsapi_monotonicNs());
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
    // Compares the receiver wanted now with the one last registered with. From none to A it adds
    // the two endpoints to A; from A to B it removes them from A and adds them to B; from A to
    // none it only forgets A.
    MIGRtpsMessageReceiver *want = table->receiver.load(std::memory_order_acquire);
    MIGRtpsMessageReceiver *remove = nullptr;
    {
        REDALeafLock lock(table->mutex);
        // The new receiver is recorded under the same lock as the comparison, so a second thread
        // that wants the same one returns here and the endpoints are not added twice.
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
        // The writer's listener has no accept callback. The reader's has one, through which the
        // messages decide which remote writers it takes.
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
    OVX_ASSERT_HELD(table->mutex);
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(guid);
    // A participant already on record is returned as it is: the locators passed with a later
    // endpoint do not replace those it has.
    for (const auto &p : table->participants) {
        if (p->prefix == prefix) {
            return p;
        }
    }
    auto p = std::make_shared<PRESPsRemoteParticipant>();
    p->prefix = prefix;
    // Locators given earlier through PRESPsService_setRemoteParticipantLocators win over those of
    // the endpoint. They may arrive before the participant's first endpoint, which is why they are
    // kept in a list of their own.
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

// Attaches the service to a receiver, or detaches it when receiver is null. It publishes the new
// pointers in the table, waits out users of the old receiver when detaching, and then brings the
// messages, the two builtin wires and the endpoints with links into line.
bool PRESPsService_attachRtps(PRESPsService *self, MIGRtpsMessageReceiver *receiver, OVXNetioConfigurator *transports,
                              PRESPsWorkerOfThread workerOfThread, void *workerContext) {
    if (self == nullptr) {
        return true;
    }
    // A table is made only for attaching. If there is none when detaching, nothing in it has to be
    // undone, and that counts as success.
    std::shared_ptr<ServiceRemote> table = tableOf(self, receiver != nullptr);
    if (table == nullptr) {
        return receiver == nullptr;
    }
    // The receiver is stored last, so a thread that sees the new receiver also sees the worker
    // function, its context and the transports that go with it.
    table->workerContext.store(workerContext, std::memory_order_release);
    table->workerOf.store(workerOfThread, std::memory_order_release);
    table->transports.store(receiver != nullptr ? transports : nullptr, std::memory_order_release);
    // The default sequentially consistent order is wanted here: a release store alone would not
    // keep the receiverUsers loads below from being ordered ahead of it.
    table->receiver.store(receiver);
    if (receiver == nullptr) {
        // The caller deletes the receiver next: an endpoint's last release
        // (on the event thread, say) may still be waiting on it. While it
        // holds the receiver such a thread waits only on the receiver's own
        // mutexes and dispatches, and the receive threads are joined by now.
        for (int users = table->receiverUsers.load(); users != 0; users = table->receiverUsers.load()) {
            // Sleeps while the count still equals the value just read, then reads it again. With
            // two users, a drop to 1 wakes the loop, which waits again on 1 and ends at 0.
            table->receiverUsers.wait(users);
        }
    }
    syncMessagesRegistration(table);
    // Both results are stored before they are combined, so a failure of the first attach does not
    // skip the second.
    const bool requests = PRESServiceRequestWire_attach(self, receiver, transports, workerOfThread, workerContext);
    const bool lookups = PRESTypeLookupWire_attach(self, receiver, transports, workerOfThread, workerContext);
    // The endpoints that already have remote endpoints follow the receiver.
    std::vector<std::pair<PRESPsEndpointBase *, bool>> endpoints;
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(self));
    // The endpoints are first collected from the bus and handled after the walk. Each one carries
    // a reference of its own meanwhile, so it cannot go away in between, and each path below has
    // to release it.
    try {
        for (const bool writers : {true, false}) {
            PRESEndpointBus_forEach(domainId, writers, [&](void *endpoint) {
                auto *e = static_cast<PRESPsEndpointBase *>(endpoint);
                // The bus is looked up by domain and may hold endpoints of other services.
                // Endpoints without links have no registration to bring up to date.
                if (e->service == self && e->remote.load(std::memory_order_acquire) != nullptr) {
                    // The entry is added before the reference is taken. If adding throws, no
                    // reference has been taken for that endpoint, and the handler releases exactly
                    // those in the list.
                    endpoints.emplace_back(e, writers);
                    e->refs.fetch_add(1, std::memory_order_relaxed);
                }
                return true;
            });
        }
    } catch (const std::bad_alloc &) {
        // Detached, a registration the links still name is never used: they
        // reach a receiver only through the table's, which is gone. Attached,
        // an endpoint left out registers with its next link.
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsService_attachRtps",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "endpoint registrations");
        for (auto [e, isWriter] : endpoints) {
            PRESPsEndpoint_release(e, isWriter);
        }
        return requests && lookups;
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
    return requests && lookups;
}

// Copies the caller's record into a shared one, so the caller's need not outlive the call. A null
// record goes on as an empty pointer and is refused as a bad parameter there.
bool PRESPsService_assertRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason,
                                        const PRESPsRemoteEndpointRecord *record, const OVXNetioLocator *locators,
                                        DDS_Long locatorCount, REDAWorker *worker) {
    std::shared_ptr<const Record> kept;
    if (record != nullptr) {
        try {
            kept = std::make_shared<const Record>(*record);
        } catch (const std::bad_alloc &) {
            PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
            return false;
        }
    }
    return PRESPsService_assertRemoteEndpointShared(self, failReason, kept, locators, locatorCount, worker);
}

// Builds a new proxy for the endpoint, puts it in the table or in the place of the one with the
// same GUID, and then matches it against the local endpoints. The old proxy is replaced and not
// altered, so whoever still holds it sees unchanged record and locators.
bool PRESPsService_assertRemoteEndpointShared(PRESPsService *self, std::uint32_t *failReason,
                                              const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record,
                                              const OVXNetioLocator *locators, DDS_Long locatorCount,
                                              REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    // Null locators are accepted with a count of 0. The record's isWriter flag has to agree with
    // the kind in its entity id, since later steps choose the local side by the flag alone.
    if (self == nullptr || record == nullptr || locatorCount < 0 || locatorCount > PRES_LOCATOR_LIST_MAX_LENGTH ||
        (locatorCount > 0 && locators == nullptr) ||
        (record->isWriter ? !MIGRtpsEntityId_isWriter(record->guid.objectId)
                          : !MIGRtpsEntityId_isReader(record->guid.objectId))) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    MIGRtpsGuid own{};
    PRESParticipant_getGuid(PRESPsService_getParticipant(self), &own);
    // The three fields together name the participant, so an endpoint of this very participant is
    // refused. One with the same host and application but another instance is taken as remote.
    if (record->guid.hostId == own.hostId && record->guid.appId == own.appId &&
        record->guid.instanceId == own.instanceId) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    // What the participant ignores, discovery drops.
    const MIGRtpsGuid participant{record->guid.hostId, record->guid.appId, record->guid.instanceId,
                                  MIG_RTPS_ENTITYID_PARTICIPANT};
    // Ignoring counts as success: the reason stays OK and nothing is stored, so the caller cannot
    // tell it from an endpoint that was taken.
    if (PRESParticipant_isRemoteParticipantIgnored(PRESPsService_getParticipant(self), &participant) ||
        PRESParticipant_isRemoteEndpointIgnored(PRESPsService_getParticipant(self), &record->guid)) {
        return true;
    }
    std::shared_ptr<ServiceRemote> table;
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    try {
        table = tableOf(self, true);
        remote = std::make_shared<PRESPsRemoteEndpoint>();
        remote->record = record;
        remote->locators.assign(locators, locators + locatorCount);
        // Only remote writers get a change pool. A failure is thrown as bad_alloc to share the one
        // handler below, which reports out of resources.
        if (record->isWriter && (remote->pool = PRESPsRemoteChangePool_new()) == nullptr) {
            throw std::bad_alloc();
        }
        REDALeafLock lock(table->mutex);
        remote->participant = participantOfLocked(table.get(), record->guid, locators, locatorCount);
        // The index gives the object's address, and the search finds the list slot that owns it,
        // which is the one to overwrite.
        if (auto known = table->byGuid.find(record->guid); known != table->byGuid.end()) {
            auto it = std::find_if(table->endpoints.begin(), table->endpoints.end(),
                                   [&](const auto &e) { return e.get() == known->second; });
            // The proxy keeps its pool: changes already received live on.
            if (record->isWriter) {
                // The fresh pool is given back and the old one gains a reference for the new
                // proxy. The old proxy still has its own, so a pool held by it alone goes from 1
                // to 2 here.
                PRESPsRemoteChangePool_release(remote->pool);
                remote->pool = (*it)->pool;
                remote->pool->refs.fetch_add(1, std::memory_order_relaxed);
            }
            remote->typeWaitTold.store((*it)->typeWaitTold.load());
            *it = remote;
            // Has to change together with the list slot: the index would otherwise still point at
            // the old proxy, which may be freed as soon as its last holder lets go.
            known->second = remote.get();
        } else {
            table->byGuid.emplace(record->guid, remote.get());
            // If the list cannot grow, the index entry just made is taken back, so the index does
            // not name an endpoint that the list does not own.
            try {
                table->endpoints.push_back(remote);
            } catch (const std::bad_alloc &) {
                table->byGuid.erase(record->guid);
                throw;
            }
        }
    } catch (const std::bad_alloc &) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OUT_OF_RESOURCES);
        return false;
    }
    // Reached for a new endpoint and for one asserted again, and after the table's mutex is
    // released.
    if (table->messages != nullptr) {
        PRESPsParticipantMessage_addPeer(table->messages, remote->participant, OVXOsapi_monotonicNs());
    }
    // The flag names the local side, which is the opposite kind: a remote writer is matched with
    // local readers, a remote reader with local writers.
    std::vector<Candidate> found = candidates(table, !record->isWriter, nullptr, {remote});
    apply(table, found, !record->isWriter, worker);
    // The topics of this process learn of a type their name does not
    // take, whether or not they have endpoints to match; topics carry no
    // domain tag of their own.
    PRESTopicAnnouncement_noteRemoteEndpoint(PRESParticipant_getDomainId(PRESPsService_getParticipant(self)), nullptr,
                                             *record, worker);
    return true;
}

// Keeps the participant's locators by prefix, whether or not it has endpoints yet, and passes them
// to the messages if it is already a peer. An empty list drops the stored entry, but a participant
// already on record keeps the locators it has.
void PRESPsService_setRemoteParticipantLocators(PRESPsService *self, const MIGRtpsGuidPrefix &prefix,
                                                const OVXNetioLocator *locators, DDS_Long count) {
    if (self == nullptr || count < 0 || (count > 0 && locators == nullptr)) {
        return;
    }
    // Only a list with something in it is worth making a table for; clearing without a table has
    // nothing to clear.
    std::shared_ptr<ServiceRemote> table = tableOf(self, count > 0);
    if (table == nullptr) {
        return;
    }
    std::shared_ptr<PRESPsRemoteParticipant> peer;
    std::vector<OVXNetioLocator> list;
    try {
        // A list over the maximum length is cut to it, not refused.
        // PRESPsService_assertRemoteEndpointShared, by contrast, rejects such a count.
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
    // The shared reference taken under the lock keeps the peer valid for this call, even if its
    // last endpoint is removed meanwhile. The list can be moved because the table has its own
    // copy.
    if (peer != nullptr && table->messages != nullptr) {
        PRESPsParticipantMessage_setPeerLocators(table->messages, peer.get(), std::move(list));
    }
}

// Redirects the participant's endpoints whose locators are exactly the old list. Endpoints with
// other locators of their own are left alone.
void PRESPsService_moveRemoteEndpoints(PRESPsService *self, const MIGRtpsGuidPrefix &prefix,
                                       const std::vector<OVXNetioLocator> &from, const std::vector<OVXNetioLocator> &to,
                                       REDAWorker *worker) {
    std::shared_ptr<ServiceRemote> table = self != nullptr ? tableOf(self, false) : nullptr;
    // Too long a list is turned down at once, since every single assertion below would fail on it.
    if (table == nullptr || to.size() > PRES_LOCATOR_LIST_MAX_LENGTH) {
        return;
    }
    // Lists are equal only with the same length and order: {A, B} matches {A, B}, but neither {B,
    // A} nor {A}. Kind, port and address bytes are what counts for each locator.
    const auto same = [](const std::vector<OVXNetioLocator> &a, const std::vector<OVXNetioLocator> &b) {
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(), [](const OVXNetioLocator &x, const OVXNetioLocator &y) {
                return x.kind == y.kind && x.port == y.port && std::memcmp(x.address, y.address, sizeof x.address) == 0;
            });
    };
    std::vector<std::shared_ptr<const Record>> moved;
    try {
        // The records are only gathered under the lock and asserted after it, because asserting
        // takes the same mutex and replaces entries of the list walked here.
        REDALeafLock lock(table->mutex);
        for (const auto &e : table->endpoints) {
            if (MIGRtpsGuid_prefix(e->record->guid) == prefix && same(e->locators, from)) {
                moved.push_back(e->record);
            }
        }
    } catch (const std::bad_alloc &) {
        return;  // their data keep going where they went
    }
    // Asserted again, each keeps its links (and what they owe) with the new
    // destinations.
    for (const auto &record : moved) {
        // The reason is not passed on, and an endpoint that fails does not stop the ones after it.
        std::uint32_t reason = 0;
        PRESPsService_assertRemoteEndpointShared(self, &reason, record, to.data(), static_cast<DDS_Long>(to.size()),
                                                 worker);
    }
}

// Takes the endpoint out of the table under the lock, then unlinks it from the local endpoints
// after it. The local reference keeps the proxy usable for that second part.
bool PRESPsService_removeRemoteEndpoint(PRESPsService *self, std::uint32_t *failReason, const MIGRtpsGuid *guid,
                                        REDAWorker *worker) {
    PRESPsEndpoint_setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || guid == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(self, false);
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    bool lastOfParticipant = false;
    if (table != nullptr) {
        REDALeafLock lock(table->mutex);
        if (auto known = table->byGuid.find(*guid); known != table->byGuid.end()) {
            // The slot has to be found before the index entry is erased, because the search reads
            // the address through that entry.
            auto it = std::find_if(table->endpoints.begin(), table->endpoints.end(),
                                   [&](const auto &e) { return e.get() == known->second; });
            table->byGuid.erase(known);
            remote = *it;
            remote->removed.store(true);
            // Erased before the participant is checked, or the endpoint would count as one of its
            // own remaining ones. With two endpoints, removing the first leaves the participant in
            // place and removing the second drops it.
            table->endpoints.erase(it);
            // Its participant goes with its last endpoint.
            if (std::none_of(table->endpoints.begin(), table->endpoints.end(),
                             [&](const auto &e) { return e->participant == remote->participant; })) {
                std::erase(table->participants, remote->participant);
                lastOfParticipant = true;
            }
        }
    }
    // The flag is set only after an endpoint was found, so remote is not null here.
    if (lastOfParticipant && table->messages != nullptr) {
        PRESPsParticipantMessage_removePeer(table->messages, remote->participant.get());
    }
    // Covers both a service without a table and a GUID the table does not have.
    if (remote == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_NOT_FOUND);
        return false;
    }
    // The proxy is no longer in the table, so it is passed explicitly to find the local endpoints
    // it concerns.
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

// ---- Queries ---------------------------------------------------------------------------

std::shared_ptr<const PRESPsRemoteEndpointRecord> PRESPsRemote_recordOf(PRESPsService *service,
                                                                        PRESPsEndpointBase *local,
                                                                        const MIGRtpsGuid &guid, bool writers) {
    // With a local endpoint, only remote endpoints linked to it are found; without one, the whole
    // table is searched. In both cases the kind must fit as well: the GUID of a remote reader
    // gives null when writers is set.
    if (local != nullptr) {
        PRESPsRemoteLinks *links = local->remote.load(std::memory_order_acquire);
        if (links == nullptr) {
            return nullptr;
        }
        // The record is returned as a shared reference copied under the lock, so the caller may go
        // on reading it after the endpoint is replaced or removed.
        REDALeafLock lock(links->mutex);
        const Link *l = findLink(links, guid);
        return l != nullptr && l->remote->record->isWriter == writers ? l->remote->record : nullptr;
    }
    std::shared_ptr<ServiceRemote> table = tableOf(service, false);
    if (table == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(table->mutex);
    const auto known = table->byGuid.find(guid);
    return known != table->byGuid.end() && known->second->record->isWriter == writers ? known->second->record : nullptr;
}

// True means that the reader has a link to this writer and alive was filled in from it. On false
// alive is left untouched, so the caller must not read it.
bool PRESPsRemote_writerAlive(PRESPsReader *reader, const MIGRtpsGuid &writer, bool *alive) {
    PRESPsRemoteLinks *links = reader->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    REDALeafLock lock(links->mutex);
    const Link *l = findLink(links, writer);
    if (l == nullptr || !l->remote->record->isWriter) {
        return false;
    }
    *alive = l->alive;
    return true;
}

// Adds to what out already holds without clearing it, so the results of several calls can be
// gathered in one list.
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

REDAWorker *PRESPsRemote_workerOfThread(const PRESPsService *service) {
    // The service is tested here because tableOf locks its mutex and cannot take null. No table is
    // made just for asking, so a service without one gives a null worker.
    const std::shared_ptr<ServiceRemote> table = service != nullptr ? tableOf(service, false) : nullptr;
    return table != nullptr ? table->worker() : nullptr;
}
