// A local endpoint's links to the remote endpoints it matched: the
// engine made on the first one, where a writer sends, the pairs linked
// and unlinked, and what is asked of them.
#include "core/pres/endpoint/writer/PsAppAck.h"
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

#include "dds_c/dds_c_transport.h"

using namespace prespsremote;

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
    // The last reference may go on the event thread while the participant
    // tears down: the receiver is held so that it is not deleted under the
    // wait. Detached, it has no receive thread left to dispatch to the links.
    if (const ReceiverUse use(*links->table); use.receiver() != nullptr) {
        if (void (*held)() = PRESPsRemote_onReceiverHeld.load(std::memory_order_acquire)) {
            held();
        }
        if (registered != nullptr) {
            MIGRtpsMessageReceiver_removeEndpoint(registered, &endpoint->guid);
        } else {
            // A handler that unlinked the last remote endpoint removed the
            // registration without waiting (it could not): a dispatch that
            // began before may still be handing these links a datagram's end.
            MIGRtpsMessageReceiver_waitForDispatches(use.receiver());
        }
    }
    if (tick != 0) {
        OVXEvent_cancel(links->event, tick);
    }
    MIGRtpsWriterProtocol_delete(links->writerEngine);
    MIGRtpsReaderProtocol_delete(links->readerEngine);
    releaseGathered(links);
    releaseCoherentSets(links);
    releaseRetained(links, INT64_MAX);
    OVXOsapiHeap_delete(links);
}

namespace {

// The links mutex held: a new generation for a filter the writer compiles
// for one of its remote readers.
std::uint32_t nextFilterGenerationLocked(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    if (++links->filterGeneration == 0) {
        ++links->filterGeneration;
    }
    return links->filterGeneration;
}

// The engine of the endpoint, made on its first remote link; false when
// memory runs out. The links mutex held; a writer's mutex too, so that the
// engine numbers changes as the history does.
bool ensureEngine(PRESPsRemoteLinks *links, std::int64_t writtenSoFar) {
    OVX_ASSERT_HELD(links->mutex);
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
        const MIGRtpsWriterProtocolCallbacks cb{
            links,   sendDatagramOnce, getChange,  firstAvailable, onAllAcknowledged,
            nullptr, onReaderActivity, isReplaced, refusedBy,      onEngineDeadline};
        links->writerEngine = MIGRtpsWriterProtocol_new(p, cb);
        if (links->writerEngine == nullptr) {
            return false;
        }
        MIGRtpsWriterProtocol_setTrySend(links->writerEngine, sendDatagram);
        MIGRtpsWriterProtocol_setTrySendGathered(links->writerEngine, sendDatagramGathered);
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
    // The reader's limits on fragmented samples, when its QoS gave them (a
    // consistent QoS never has 0 fragments per sample; a core reader made
    // without one keeps the engine's defaults).
    if (const PRESReaderResourceLimits &limits =
            static_cast<PRESPsReader *>(links->endpoint)->qos.reader_resource_limits;
        limits.max_fragments_per_sample != 0) {
        const bool fragments = limits.disable_fragmentation_support == 0;
        p.maxFragmentedSamples = fragments ? limits.max_fragmented_samples : 0;
        p.maxFragmentedSamplesPerWriter = fragments ? limits.max_fragmented_samples_per_remote_writer : 0;
        p.maxFragmentsPerSample = limits.max_fragments_per_sample;
    }
    const MIGRtpsReaderProtocolCallbacks cb{links,        sendDatagramOnce,   deliverChange,
                                            onSampleLost, onWriterLiveliness, onEngineDeadline};
    links->readerEngine = MIGRtpsReaderProtocol_new(p, cb);
    return links->readerEngine != nullptr;
}

}  // namespace

namespace prespsremote {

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

}  // namespace prespsremote

namespace {

// The links mutex held: the largest datagram a writer builds for reader l
// alone, the smallest of what its locators take: more than the engine's
// size over shared memory alone, less over a network whose MTU is smaller.
void sizeReaderMessages(PRESPsRemoteLinks *links, Link *l) {
    OVX_ASSERT_HELD(links->mutex);
    fitReaderToVendor(links, l);
    OVXNetioConfigurator *transports = links->table->transports.load(std::memory_order_acquire);
    if (links->writerEngine == nullptr || transports == nullptr || l->remote->locators.empty()) {
        return;
    }
    DDS_Long smallest = INT32_MAX;
    for (const OVXNetioLocator &loc : l->remote->locators) {
        DDS_Long size = 0;
        if (!OVXNetioConfigurator_getMessageSizeMaxTo(transports, &loc, &size, links->table->worker())) {
            size = 0;
        }
        smallest = std::min(smallest, size);
    }
    // Datagram-sized answers keep the room every datagram leaves.
    constexpr DDS_Long kLargestDatagram = 65536;
    MIGRtpsWriterProtocol_setReaderMessageSize(links->writerEngine, l,
                                               smallest > kLargestDatagram ? static_cast<std::size_t>(smallest)
                                               : smallest > 0              ? MIGRtpsProtocol_messageSizeLimit(smallest)
                                                                           : 0);
}

// The links mutex held: the unique locators of the remote readers. Each
// locator gained or lost is a writer-locator pair, pended for monitoring.
void rebuildDestinations(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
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
        const bool anyShmem =
            std::any_of(links->destinations.begin(), links->destinations.end(),
                        [](const OVXNetioLocator &l) { return l.kind == KLUV_TRANSPORT_CLASSID_SHMEM; });
        MIGRtpsWriterProtocol_setSendWindowBytes(links->writerEngine,
                                                 anyShmem ? kSendWindowBytes : kSendWindowBytesUdp);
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

}  // namespace

namespace prespsremote {

Link *findLink(PRESPsRemoteLinks *links, const MIGRtpsGuid &guid) {
    for (const auto &l : links->links) {
        if (OVXOsapiGuid_equals(l->remote->record->guid, guid)) {
            return l.get();
        }
    }
    return nullptr;
}

void listenBeforeLinks(PRESPsEndpointBase *reader, const std::shared_ptr<ServiceRemote> &table, bool on) {
    PRESPsRemoteLinks *links = on ? linksOf(reader, false, table) : reader->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    {
        REDALeafLock lock(links->mutex);
        links->listening = on;
    }
    syncRegistration(reader, links);
}

MIGRtpsReaderProtocol *listeningEngine(PRESPsRemoteLinks *links) {
    OVX_ASSERT_HELD(links->mutex);
    if (links->readerEngine == nullptr && links->listening) {
        ensureEngine(links, 0);
    }
    return links->readerEngine;
}

void syncRegistration(PRESPsEndpointBase *e, PRESPsRemoteLinks *links) {
    MIGRtpsMessageReceiver *add = nullptr;
    MIGRtpsMessageReceiver *remove = nullptr;
    OVXEventHandle cancel = 0;
    bool start = false;
    // Two threads may sync one endpoint's registration at once (discovery's
    // and the event thread's): the timer's event is read and set only under
    // the mutex.
    OVXEvent *event = nullptr;
    if (e != nullptr) {
        OVXEventActiveDatabase *db = PRESParticipant_getActiveDatabase(PRESPsService_getParticipant(e->service));
        event = db != nullptr ? OVXEventActiveDatabase_getEvent(db) : nullptr;
    }
    // Held until the registration is changed, so that a teardown does not
    // delete the receiver under it; detached, the old registration went
    // with the receiver.
    {
        const ReceiverUse use(*links->table);
        {
            REDALeafLock lock(links->mutex);
            links->event = event;
            const bool wanted = !links->links.empty();
            MIGRtpsMessageReceiver *want = wanted || links->listening ? use.receiver() : nullptr;
            if (want != links->registeredWith) {
                remove = use.receiver() != nullptr ? links->registeredWith : nullptr;
                add = want;
                links->registeredWith = want;
            }
            if (wanted && !links->ticking) {
                start = true;
                links->ticking = true;  // the handle follows
            } else if (wanted) {
                // A link came or went: what is due (a new writer's lease among
                // them) is looked at again.
                runTimerByLocked(links, 0);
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
            const MIGRtpsEndpointListener listener{onSubmessage, links->isWriter ? nullptr : acceptsWriter, links,
                                                   links->isWriter ? nullptr : onDatagramEnd};
            MIGRtpsMessageReceiver_addEndpoint(add, &e->guid, &listener);
        }
    }
    if (cancel != 0) {
        OVXEvent_cancel(event, cancel);
    }
    if (start) {
        // Posted idle, then run once the handle is known: each run arms the
        // next by the handle.
        OVXEventHandle handle = 0;
        if (event == nullptr || !OVXEvent_post(event, &handle, &OVX_NTP_TIME_INFINITE, nullptr, tick, links, nullptr)) {
            handle = 0;
        }
        bool stop = false;
        {
            REDALeafLock lock(links->mutex);
            // The last link may have gone while the timer was being posted.
            stop = handle != 0 && links->links.empty();
            links->tick = stop ? 0 : handle;
            links->ticking = handle != 0 && !stop;
            if (links->ticking) {
                links->armedAt = INT64_MAX;
                runTimerByLocked(links, 0);
            }
        }
        if (stop) {
            OVXEvent_cancel(event, handle);
        }
    }
}

}  // namespace prespsremote

namespace {

bool pairReliable(PRESPsEndpointBase *local, bool localIsWriter, const Record &remote) {
    return remote.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS &&
           (localIsWriter ? static_cast<PRESPsWriter *>(local)->qos.reliability.kind
                          : static_cast<PRESPsReader *>(local)->qos.reliability.kind) == PRES_RELIABLE_RELIABILITY_QOS;
}

}  // namespace

namespace prespsremote {

bool durablePair(PRESPsEndpointBase *localWriter, const Record &reader) {
    return reader.durability.kind >= 1 && static_cast<PRESPsWriter *>(localWriter)->qos.durability.kind >= 1;
}

}  // namespace prespsremote

namespace {

// The links mutex held: the remote reader's filter as its record announces
// it (a slot of its own while one is free), the writer's engine sending
// per reader while any reader is filtered. Nothing changes when the
// filter is the same.
void setFilterLocked(PRESPsRemoteLinks *links, Link *l, const Record &rec) {
    OVX_ASSERT_HELD(links->mutex);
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
            l->filterGeneration = nextFilterGenerationLocked(links);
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
    w->remoteFiltering.store(links->filterSlotsUsed != 0, std::memory_order_release);
}

// The links mutex held: a filtered reader goes.
void dropFilterLocked(PRESPsRemoteLinks *links, Link *l) {
    OVX_ASSERT_HELD(links->mutex);
    if (l->filterSlot < 0) {
        return;
    }
    ++links->filterEpoch;
    links->filterSlotsUsed &= ~(std::uint64_t{1} << l->filterSlot);
    l->filterSlot = -1;
    l->filter.reset();
    MIGRtpsWriterProtocol_setFilterPerReader(links->writerEngine, links->filterSlotsUsed != 0);
    static_cast<PRESPsWriter *>(links->endpoint)
        ->remoteFiltering.store(links->filterSlotsUsed != 0, std::memory_order_release);
}

// Links (up) or unlinks a pair, raising the matched statuses; the status
// bit raised on the local endpoint, 0 when nothing changed.
std::uint32_t setLinkedI(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                         const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up);

}  // namespace

namespace prespsremote {

std::uint32_t setLinked(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                        const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up) {
    const std::uint32_t bit = setLinkedI(local, localIsWriter, table, remote, up);
    PRESMonitoring_tellPendingPairsI();
    return bit;
}

}  // namespace prespsremote

namespace {

// What linking or unlinking a pair changed, told once the links mutex is
// left.
struct LinkChange {
    bool wasAlive = true;
    // A reliable reader of the local writer joining (+1) or leaving, active
    // (-1) or not (-2).
    int activity = 0;
    int pendingActivity = 0;  // taken from the links so the counts stay whole
    bool ackMoved = false;
    std::int64_t notOwedUpTo = 0;  // a new remote reader's application acknowledgment
};

// The links mutex held: a new announcement of a linked endpoint. The link
// and its protocol state stay; only a change of reliability starts the
// pair's protocol again, since acknowledgments mean something else now.
void relinkLocked(PRESPsRemoteLinks *links, PRESPsEndpointBase *local, bool localIsWriter, Link *existing,
                  const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool reliable, std::int64_t now,
                  LinkChange &change) {
    OVX_ASSERT_HELD(links->mutex);
    const Record &rec = *remote->record;
    existing->remote = remote;
    if (localIsWriter) {
        setFilterLocked(links, existing, rec);
    }
    if (existing->reliable != reliable) {
        existing->reliable = reliable;
        if (localIsWriter) {
            MIGRtpsWriterProtocol_removeReader(links->writerEngine, existing);
            MIGRtpsWriterProtocol_addReader(links->writerEngine, rec.guid, existing, reliable, durablePair(local, rec),
                                            now);
            change.ackMoved = std::exchange(links->ackMoved, false);
        } else {
            MIGRtpsReaderProtocol_removeWriter(links->readerEngine, existing);
            MIGRtpsReaderProtocol_addWriter(links->readerEngine, rec.guid, existing, reliable, now);
        }
    }
    if (localIsWriter) {
        sizeReaderMessages(links, existing);
        rebuildDestinations(links);
    }
}

// The links mutex held: a new link to the remote endpoint, added to the
// local endpoint's engine (made now if it is the first); written is the
// local writer's last sequence number. False, nothing linked, when memory
// or the engine refuse it.
bool addLinkLocked(PRESPsRemoteLinks *links, PRESPsEndpointBase *local, bool localIsWriter,
                   const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool reliable, std::int64_t now,
                   std::int64_t written, LinkChange &change) {
    OVX_ASSERT_HELD(links->mutex);
    const Record &rec = *remote->record;
    if (!ensureEngine(links, written)) {
        return false;
    }
    try {
        links->links.push_back(std::make_unique<Link>());
    } catch (const std::bad_alloc &) {
        return false;
    }
    Link *l = links->links.back().get();
    l->remote = remote;
    l->heardNs = now;
    l->reliable = reliable;
    const bool added = localIsWriter ? MIGRtpsWriterProtocol_addReader(links->writerEngine, rec.guid, l, reliable,
                                                                       durablePair(local, rec), now)
                                     : MIGRtpsReaderProtocol_addWriter(links->readerEngine, rec.guid, l, reliable, now);
    if (!added) {
        links->links.pop_back();
        return false;
    }
    if (auto before = links->filedBefore.find(rec.guid); before != links->filedBefore.end()) {
        l->filedUpTo = before->second;
        links->filedBefore.erase(before);
    }
    change.activity = localIsWriter && reliable ? 1 : 0;
    if (localIsWriter) {
        // What the reader can never get it owes no acknowledgment.
        change.notOwedUpTo = !durablePair(local, rec)  ? written
                             : links->retained.empty() ? links->lastWritten
                                                       : snOf(links->retained.front()) - 1;
        setFilterLocked(links, l, rec);
        sizeReaderMessages(links, l);
        rebuildDestinations(links);
    }
    return true;
}

// Writers remembered at most, past which the first of them (by GUID) is
// forgotten: its history, should it be matched again, comes whole.
constexpr std::size_t kFiledBeforeMax = 256;

// The links mutex held: what the reader filed of the writer of a link that
// goes, for a link to it that may come. Changes of it that wait to be
// filed (gathered from the datagram under way, or in a coherent set) are
// dropped with the link: they were not filed, and come again.
void rememberFiledLocked(PRESPsRemoteLinks *links, const Link *existing) {
    OVX_ASSERT_HELD(links->mutex);
    const MIGRtpsGuid &writer = existing->remote->record->guid;
    std::int64_t filed = existing->filedUpTo;
    for (const PRESPsChange *c : links->gathered) {
        if (OVXOsapiGuid_equals(c->writerGuid, writer)) {
            filed = std::min(filed, snOf(c) - 1);
        }
    }
    if (filed <= 0 || holdsCoherentWriterLocked(links, writer)) {
        return;
    }
    try {
        if (links->filedBefore.size() >= kFiledBeforeMax) {
            links->filedBefore.erase(links->filedBefore.begin());
        }
        links->filedBefore[writer] = filed;
    } catch (const std::bad_alloc &) {
        // Its history, matched again, comes whole.
    }
}

// The links mutex held: the link leaves the engine and the links.
void removeLinkLocked(PRESPsRemoteLinks *links, bool localIsWriter, Link *existing, LinkChange &change) {
    OVX_ASSERT_HELD(links->mutex);
    const MIGRtpsGuid guid = existing->remote->record->guid;
    change.wasAlive = existing->alive;
    if (localIsWriter && existing->reliable) {
        change.activity = MIGRtpsWriterProtocol_isReaderActive(links->writerEngine, existing) ? -1 : -2;
        change.pendingActivity = std::exchange(links->activityMoved, 0);
    }
    if (localIsWriter) {
        dropFilterLocked(links, existing);
        MIGRtpsWriterProtocol_removeReader(links->writerEngine, existing);
    } else {
        MIGRtpsReaderProtocol_removeWriter(links->readerEngine, existing);
        rememberFiledLocked(links, existing);
        // The datagram under way files its changes after this: those of
        // the writer would make its instances alive again once they were
        // left without writers.
        dropGatheredLocked(links, guid);
        loseCoherentWriterLocked(links, guid);
    }
    std::erase_if(links->links, [existing](const auto &l) { return l.get() == existing; });
    if (localIsWriter) {
        rebuildDestinations(links);
        change.ackMoved = std::exchange(links->ackMoved, false);
    }
    // Acknowledgment and historical-data waits no longer wait for it.
    links->acked.notify_all();
}

// The pair linked (up) or unlinked counted in the local endpoint's
// statuses; the matched status bit raised.
std::uint32_t countLinked(PRESPsEndpointBase *local, bool localIsWriter, const Record &rec, bool up,
                          const LinkChange &change) {
    const std::uint32_t bit = localIsWriter ? PRES_STATUS_PUBLICATION_MATCHED : PRES_STATUS_SUBSCRIPTION_MATCHED;
    REDALeafLock lock(local->mutex);
    PRESPsEndpoint_countMatch(local->matched, up, rec.guid);
    if (localIsWriter) {
        auto *w = static_cast<PRESPsWriter *>(local);
        PRESPsWriter_noteRemoteReaderLocked(w, rec, up, change.notOwedUpTo);
        if (change.pendingActivity != 0) {
            PRESPsWriter_noteReaderActivityLocked(w, change.pendingActivity, -change.pendingActivity, rec.guid);
        }
        if (change.activity != 0) {
            PRESPsWriter_noteReaderActivityLocked(w,
                                                  change.activity == 1    ? 1
                                                  : change.activity == -1 ? -1
                                                                          : 0,
                                                  change.activity == -2 ? -1 : 0, rec.guid);
        }
    } else {
        // A lost writer is counted not alive rather than alive.
        auto *r = static_cast<PRESPsReader *>(local);
        if (change.wasAlive) {
            r->remoteWriters += up ? 1 : -1;
        } else {
            --r->notAliveCount;
            --r->notAliveCountChange;
        }
        PRESPsReader_noteLivelinessLocked(r, rec.guid);
    }
    PRESPsEndpoint_raiseLocked(local, bit);
    return bit;
}

std::uint32_t setLinkedI(PRESPsEndpointBase *local, bool localIsWriter, const std::shared_ptr<ServiceRemote> &table,
                         const std::shared_ptr<PRESPsRemoteEndpoint> &remote, bool up) {
    PRESPsRemoteLinks *links = linksOf(local, localIsWriter, table);
    if (links == nullptr) {
        return 0;
    }
    // What the engines deliver as a pair is added or removed is told once
    // the links mutex is left.
    const OVXEventDeferralScope deferrals;
    const Record &rec = *remote->record;
    const bool reliable = pairReliable(local, localIsWriter, rec);
    const std::int64_t now = OVXOsapi_monotonicNs();
    LinkChange change;
    bool again = false;  // a new announcement of a linked endpoint
    bool strengthChanged = false;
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
        // A reader that comes may owe what others acknowledged; one that
        // goes may owe nothing more.
        const struct Publish {
            PRESPsRemoteLinks *links;
            ~Publish() { publishUnacknowledged(links); }
        } publish{links};
        Link *existing = findLink(links, rec.guid);
        // A rematch weighs a copy of the table: an endpoint removed since
        // then was unlinked by its removal, and linked now it would stay
        // linked (and its writer alive) with nothing left to unlink it.
        if (up && remote->removed.load()) {
            return 0;
        }
        if (up && existing != nullptr) {
            strengthChanged = existing->remote->record->ownershipStrength != rec.ownershipStrength;
            relinkLocked(links, local, localIsWriter, existing, remote, reliable, now, change);
            again = true;
        } else if (up) {
            if (!addLinkLocked(links, local, localIsWriter, remote, reliable, now, written, change)) {
                return 0;
            }
        } else {
            if (existing == nullptr) {
                return 0;
            }
            removeLinkLocked(links, localIsWriter, existing, change);
        }
    }
    wakeAckWaiters(links, change.ackMoved);
    if (again) {
        // Linked already: no status changes. What the reader keeps of the
        // writer's announcement at its instances follows the new one; the
        // rest is read from the link's record as it is used.
        if (strengthChanged && !localIsWriter) {
            PRESPsReader_noteWriterStrength(static_cast<PRESPsReader *>(local), rec.guid, rec.ownershipStrength);
        }
        return 0;
    }
    const std::uint32_t bit = countLinked(local, localIsWriter, rec, up, change);
    if (!localIsWriter && !up && PRESPsReader_loseWriter(static_cast<PRESPsReader *>(local), &rec.guid, nullptr)) {
        PRESPsReader_tellData(static_cast<PRESPsReader *>(local), nullptr);
    }
    PRESMonitoring_pendMatchingPairI(local->service, &local->guid, local->userObject, localIsWriter, &rec.guid, up);
    PRESMonitoring_tellPendingPairsI();
    syncRegistration(local, links);
    return bit;
}

}  // namespace

namespace prespsremote {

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

}  // namespace prespsremote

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

bool PRESPsRemote_isMatchedWithRemoteReader(PRESPsWriter *writer, const MIGRtpsGuid &reader) {
    PRESPsRemoteLinks *links = writer->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return false;
    }
    REDALeafLock lock(links->mutex);
    return findLink(links, reader) != nullptr;
}
