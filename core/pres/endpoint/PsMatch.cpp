// Matching on the endpoint bus: the pair function, the events it leaves
// for after the bus, and the matching statuses.
#include <algorithm>

#include "core/pres/channel/VendorBuiltinMask.h"
#include "core/pres/service/Monitoring.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/endpoint/PsStatus.h"
#include "core/pres/endpoint/PsUnmatched.h"
#include "core/pres/endpoint/remote/PsRemoteImpl.h"
#include "core/pres/PsBuiltinFeed.h"
#include "core/pres/match/TypeMatch.h"
#include "core/pres/Hooks.h"
#include "core/event/Deferral.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Worker.h"
#include "dds_c/dds_c_infrastructure.h"

namespace {

void countIncompatible(PRESIncompatibleQosStatus &s, DDS_Long policy) {
    PRESPsStatus_addCount(1, s.totalCount, s.totalCountChange);
    s.lastPolicyId = policy;
    for (PRESQosPolicyCount &slot : s.policies) {
        if (slot.policyId == policy || slot.count == 0) {
            slot.policyId = policy;
            ++slot.count;
            return;
        }
    }
}

// Events of the matching done under the bus's mutex, told by the same
// thread once it has left the bus. Each holds references to its endpoints.
struct PendingEvent {
    PRESPsEndpointBase *endpoint;
    bool isWriter;
    std::uint32_t bit;
    PRESPsWriter *replayFrom;
    // A reader to be told this writer's liveliness again (bit is 0).
    PRESPsWriter *livelinessOf = nullptr;
};

std::vector<PendingEvent> &pendingEvents() {
    thread_local std::vector<PendingEvent> events;
    return events;
}

// Keeps event for the thread to tell, taking its references; on an
// exhausted heap the event is logged and dropped (the statuses themselves
// are counted already), never thrown at a caller that holds the bus.
void keep(const PendingEvent &event) {
    try {
        pendingEvents().push_back(event);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsEndpoint_pair", OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "matching event");
        return;
    }
    for (PRESPsEndpointBase *e : {event.endpoint, static_cast<PRESPsEndpointBase *>(event.replayFrom),
                                  static_cast<PRESPsEndpointBase *>(event.livelinessOf)}) {
        if (e != nullptr) {
            e->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void pend(PRESPsEndpointBase *e, bool isWriter, std::uint32_t bit, PRESPsWriter *replayFrom) {
    keep(PendingEvent{e, isWriter, bit, replayFrom});
}

void pendLiveliness(PRESPsReader *r, PRESPsWriter *w) { keep(PendingEvent{r, false, 0, nullptr, w}); }

void notifyStatus(PRESPsEndpointBase *e, bool isWriter, std::uint32_t bit, REDAWorker *worker) {
    if (bit == PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED) {
        PRESPsWriter_tellReaderActivity(static_cast<PRESPsWriter *>(e), worker);
        return;
    }
    PRESPublicationMatchStatus matched{};
    PRESIncompatibleQosStatus incompatible{};
    {
        REDALeafLock lock(e->mutex);
        if (e->deleted) {
            return;
        }
        matched = e->matched;
        incompatible = e->incompatible;
    }
    const bool isMatch = bit == PRES_STATUS_PUBLICATION_MATCHED || bit == PRES_STATUS_SUBSCRIPTION_MATCHED;
    const PRESPsServiceListenerSlot slot = isMatch
                                               ? (isWriter ? PRES_PS_SERVICE_LISTENER_ON_PUBLICATION_MATCHED
                                                           : PRES_PS_SERVICE_LISTENER_ON_SUBSCRIPTION_MATCHED)
                                               : (isWriter ? PRES_PS_SERVICE_LISTENER_ON_OFFERED_INCOMPATIBLE_QOS
                                                           : PRES_PS_SERVICE_LISTENER_ON_REQUESTED_INCOMPATIBLE_QOS);
    PRESPsEndpoint_notify(e, bit, slot, isMatch ? static_cast<const void *>(&matched) : &incompatible, worker);
}

void noteUnmatched(PRESPsWriter *w, const MIGRtpsGuid &reader, DDS_Long policy) {
    PRESPsUnmatched_note(w->unmatchedReaders, reader, policy);
}
void noteUnmatched(PRESPsReader *r, const MIGRtpsGuid &writer, DDS_Long policy) {
    PRESPsUnmatched_note(r->unmatchedWriters, writer, policy);
}
void forgetUnmatched(PRESPsWriter *w, const MIGRtpsGuid &reader) {
    PRESPsUnmatched_forget(w->unmatchedReaders, reader);
}
void forgetUnmatched(PRESPsReader *r, const MIGRtpsGuid &writer) {
    PRESPsUnmatched_forget(r->unmatchedWriters, writer);
}

// Under the bus's mutex (announcements are replaced under it): the
// reader's type-consistency policy applied to the writer's type.
PRESTypeMatchResult weighTypes(const PRESPsWriter *w, const PRESPsReader *r) {
    return PRESTypeMatch_match(r->qos.type_consistency, PRESTypeView_of(r->typeName.c_str(), r->announcement.get()),
                               PRESTypeView_of(w->typeName.c_str(), w->announcement.get()));
}

}  // namespace

namespace {

// The first policy that keeps the pair apart, DDS_INVALID_QOS_POLICY_ID
// when it matches. Under the bus's mutex, which every change of what it
// reads is made under.
DDS_Long compatibility(const PRESPsWriter *w, const PRESPsReader *r) {
    std::vector<char *> readerNames;
    PRESPsSubscriberGroupQos subscriber = r->group->qos;
    for (const std::string &n : r->group->partitions) {
        readerNames.push_back(const_cast<char *>(n.c_str()));
    }
    subscriber.partition = {static_cast<DDS_Long>(readerNames.size()), readerNames.data()};
    return PRESPsQos_checkCompatibility(&w->qos, &w->group->qos, &r->qos, &subscriber);
}

// A reader of this process acknowledges as it takes a change: while the
// pair is linked a reliable one is an active reliable reader.
bool reliablePair(const PRESPsWriter *w, const PRESPsReader *r) {
    return w->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS &&
           r->qos.reliability.kind == PRES_RELIABLE_RELIABILITY_QOS;
}

// Links the pair: matched statuses up, and a late joiner that asks for
// durable data receives the writer's history.
void link(PRESPsWriter *w, PRESPsReader *r) {
    r->refs.fetch_add(1, std::memory_order_relaxed);
    bool alive = true;
    std::uint64_t livelinessEpoch = 0;
    const bool reliable = reliablePair(w, r);
    {
        REDALeafLock lock(w->mutex);
        forgetUnmatched(w, r->guid);
        w->readers.push_back(r);
        PRESPsEndpoint_countMatch(w->matched, true, r->guid);
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_PUBLICATION_MATCHED);
        if (reliable) {
            PRESPsWriter_noteReaderActivityLocked(w, 1, 0, r->guid);
        }
        alive = w->alive;
        livelinessEpoch = w->livelinessEpoch;
    }
    {
        REDALeafLock lock(r->mutex);
        forgetUnmatched(r, w->guid);
        r->writers.push_back(w);
        PRESPsReader_linkWriterLivelinessLocked(r, w, alive, livelinessEpoch);
        PRESPsReader_noteLivelinessLocked(r, w->guid);
        PRESPsEndpoint_countMatch(r->matched, true, w->guid);
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_SUBSCRIPTION_MATCHED);
    }
    // A liveliness change between the two found the reader without the
    // writer: it is told again once the bus is left.
    bool changed = false;
    {
        REDALeafLock lock(w->mutex);
        changed = w->livelinessEpoch != livelinessEpoch;
    }
    if (changed) {
        pendLiveliness(r, w);
    }
    pend(w, true, PRES_STATUS_PUBLICATION_MATCHED, nullptr);
    if (reliable) {
        pend(w, true, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED, nullptr);
    }
    pend(r, false, PRES_STATUS_SUBSCRIPTION_MATCHED,
         w->qos.durability.kind >= 1 && r->qos.durability.kind >= 1 ? w : nullptr);
    pend(r, false, PRES_STATUS_LIVELINESS_CHANGED, nullptr);
    PRESMonitoring_pendMatchingPairI(w->service, &w->guid, w->userObject, true, &r->guid, true);
    PRESMonitoring_pendMatchingPairI(r->service, &r->guid, r->userObject, false, &w->guid, true);
}

// Parts a linked pair: matched statuses down, and the reader's instances
// lose the writer. Nothing when the pair is not linked.
void unlink(PRESPsWriter *w, PRESPsReader *r) {
    {
        REDALeafLock lock(w->mutex);
        auto it = std::find(w->readers.begin(), w->readers.end(), r);
        if (it == w->readers.end()) {
            return;
        }
        w->readers.erase(it);
        w->appAcked.notify_all();  // one reader fewer may complete an acknowledgment
        PRESPsEndpoint_countMatch(w->matched, false, r->guid);
        PRESPsEndpoint_raiseLocked(w, PRES_STATUS_PUBLICATION_MATCHED);
        if (reliablePair(w, r)) {
            PRESPsWriter_noteReaderActivityLocked(w, -1, 0, r->guid);
        }
    }
    pend(w, true, PRES_STATUS_PUBLICATION_MATCHED, nullptr);
    if (reliablePair(w, r)) {
        pend(w, true, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED, nullptr);
    }
    pend(r, false, PRES_STATUS_SUBSCRIPTION_MATCHED, nullptr);
    pend(r, false, PRES_STATUS_LIVELINESS_CHANGED, nullptr);
    {
        REDALeafLock lock(r->mutex);
        auto it = std::find(r->writers.begin(), r->writers.end(), w);
        if (it != r->writers.end()) {
            r->writers.erase(it);
            PRESPsReader_unlinkWriterLivelinessLocked(r, w);
            PRESPsReader_noteLivelinessLocked(r, w->guid);
        }
        PRESPsEndpoint_countMatch(r->matched, false, w->guid);
        PRESPsEndpoint_raiseLocked(r, PRES_STATUS_SUBSCRIPTION_MATCHED);
    }
    if (PRESPsReader_loseWriter(r, &w->guid, nullptr)) {
        pend(r, false, PRES_STATUS_DATA_AVAILABLE, nullptr);
    }
    PRESMonitoring_pendMatchingPairI(w->service, &w->guid, w->userObject, true, &r->guid, false);
    PRESMonitoring_pendMatchingPairI(r->service, &r->guid, r->userObject, false, &w->guid, false);
    PRESPsEndpoint_release(r, false);
}

DDS_Long notedPolicy(const PRESPsWriter *w, const MIGRtpsGuid &reader) {
    return PRESPsUnmatched_policy(w->unmatchedReaders, reader);
}

// Whether either side's participant ignores the other endpoint or its
// participant: such a pair never matches, as it would not across processes.
bool ignoredPair(const PRESPsWriter *w, const PRESPsReader *r) {
    return PRESParticipant_isRemoteEndpointIgnored(PRESPsService_getParticipant(w->service), &r->guid) ||
           PRESParticipant_isRemoteEndpointIgnored(PRESPsService_getParticipant(r->service), &w->guid);
}

}  // namespace

void PRESPsEndpoint_pair(void *writerPointer, void *readerPointer, bool paired) {
    auto *w = static_cast<PRESPsWriter *>(writerPointer);
    auto *r = static_cast<PRESPsReader *>(readerPointer);
    if (w->topicName != r->topicName) {
        return;
    }
    if (!paired) {
        {
            REDALeafLock lock(w->mutex);
            forgetUnmatched(w, r->guid);
        }
        {
            REDALeafLock lock(r->mutex);
            forgetUnmatched(r, w->guid);
        }
        unlink(w, r);
        return;
    }
    if (ignoredPair(w, r)) {
        unlink(w, r);
        return;
    }
    // Types of different names, weighed by name alone, are the topics'
    // inconsistency (each participant's topic learns it), not the pair's.
    const PRESTypeMatchResult types = weighTypes(w, r);
    if (types == PRESTypeMatchResult::DIFFERENT_NAMES || types == PRESTypeMatchResult::UNKNOWN) {
        return;
    }
    // Participants of this process that secure themselves match only once
    // authenticated, and only what their access control allows.
    if (!PRESSecurityHooks_allowMatch(w->guid, r->guid, w->topicName.c_str(), w->typeName.c_str())) {
        unlink(w, r);
        return;
    }
    // Pairing again after a QoS change keeps a pair that still matches as
    // it is, and tells an incompatibility only when its policy is new.
    const DDS_Long policy =
        types == PRESTypeMatchResult::REFUSED ? PRES_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID : compatibility(w, r);
    bool linked = false;
    DDS_Long noted = DDS_INVALID_QOS_POLICY_ID;
    {
        REDALeafLock lock(w->mutex);
        linked = std::find(w->readers.begin(), w->readers.end(), r) != w->readers.end();
        noted = notedPolicy(w, r->guid);
    }
    if (policy == DDS_INVALID_QOS_POLICY_ID) {
        bool full = false;
        if (!linked) {
            REDALeafLock lock(r->mutex);
            full = PRESPsReader_writerLimitReachedLocked(r);
        }
        if (!linked && !full) {
            link(w, r);
        }
        return;
    }
    unlink(w, r);
    if (noted == policy) {
        return;
    }
    // Not in a common partition is neither a match nor an incompatibility.
    const bool incompatible = policy != PRES_PARTITION_QOS_POLICY_ID;
    {
        REDALeafLock lock(w->mutex);
        forgetUnmatched(w, r->guid);
        noteUnmatched(w, r->guid, policy);
        if (incompatible) {
            countIncompatible(w->incompatible, policy);
            PRESPsEndpoint_raiseLocked(w, PRES_STATUS_OFFERED_INCOMPATIBLE_QOS);
        }
    }
    {
        REDALeafLock lock(r->mutex);
        forgetUnmatched(r, w->guid);
        noteUnmatched(r, w->guid, policy);
    }
    if (incompatible) {
        {
            REDALeafLock lock(r->mutex);
            countIncompatible(r->incompatible, policy);
            PRESPsEndpoint_raiseLocked(r, PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS);
        }
        pend(w, true, PRES_STATUS_OFFERED_INCOMPATIBLE_QOS, nullptr);
        pend(r, false, PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS, nullptr);
    }
}

namespace {

void closeHeldScope(void *scope) { OVXOsapiHeap_delete(static_cast<OVXEventDeferralScope *>(scope)); }

// An endpoint enabled, deleted or changed under its entity's area (a
// writer's is its publisher's) pairs with endpoints of other participants,
// whose listeners enter their own areas (a reader's is its participant's,
// of a lower level): those calls are put off until the thread has left
// every area, as a receive thread's are until its dispatch is over. Two
// threads doing the mirror operations would otherwise each wait for the
// area the other holds.
void putOffUntilAreasLeft(REDAWorker *worker) {
    if (worker == nullptr || worker->heldAreaCount == 0 || OVXEventDeferral_isActive()) {
        return;
    }
    auto *scope = OVXOsapiHeap_new<OVXEventDeferralScope>("OVXEventDeferralScope");
    if (scope != nullptr && !REDAWorker_callWhenAreasLeft(worker, closeHeldScope, scope)) {
        closeHeldScope(scope);  // nothing was put off yet: the calls are made at once
    }
}

// Tells what the matching under the bus found, with the bus left: listeners
// may create or delete endpoints.
void tellPending(REDAWorker *worker) {
    putOffUntilAreasLeft(worker);
    PRESMonitoring_tellPendingPairsI();
    std::vector<PendingEvent> events;
    events.swap(pendingEvents());
    for (PendingEvent &e : events) {
        if (e.livelinessOf != nullptr) {
            bool alive = true;
            std::uint64_t epoch = 0;
            {
                REDALeafLock lock(e.livelinessOf->mutex);
                alive = e.livelinessOf->alive;
                epoch = e.livelinessOf->livelinessEpoch;
            }
            PRESPsReader_noteWriterLiveliness(static_cast<PRESPsReader *>(e.endpoint), e.livelinessOf, alive, epoch,
                                              worker);
            PRESPsEndpoint_release(e.livelinessOf, true);
            PRESPsEndpoint_release(e.endpoint, e.isWriter);
            continue;
        }
        if (e.replayFrom != nullptr) {
            std::vector<PRESPsChange *> history;
            PRESPsWriter_snapshotHistory(e.replayFrom, &history);
            // The history arrives as one step: no read sees part of it.
            std::uint64_t unused = 0;
            PRESPsReader_deliverSet(static_cast<PRESPsReader *>(e.endpoint), history.data(), history.size(), false,
                                    &unused, nullptr, worker);
            for (PRESPsChange *c : history) {
                PRESPsChange_release(c);
            }
            PRESPsEndpoint_release(e.replayFrom, true);
        }
        if (e.bit == PRES_STATUS_DATA_AVAILABLE) {
            PRESPsReader_tellData(static_cast<PRESPsReader *>(e.endpoint), worker);
        } else if (e.bit == PRES_STATUS_LIVELINESS_CHANGED) {
            PRESPsReader_tellLiveliness(static_cast<PRESPsReader *>(e.endpoint), worker);
        } else {
            notifyStatus(e.endpoint, e.isWriter, e.bit, worker);
        }
        PRESPsEndpoint_release(e.endpoint, e.isWriter);
    }
}

}  // namespace

void PRESPsEndpoint_announce(PRESPsEndpointBase *self, bool announce, REDAWorker *worker) {
    // Builtin endpoints (kind bits 11) and the vendor builtin channel
    // endpoints (a bit of the vendor builtin endpoint mask; the secure twin
    // has 0xff on top) are paired by the builtin protocols that own them,
    // never announced. Other vendor-specific endpoints (01, 10) are matched
    // as user ones: readers of other participants find them by topic.
    const std::uint32_t kindBits = self->guid.objectId & 0xC0u;
    if (announce && (kindBits == 0xC0u ||
                     PRESParticipant_vendorBuiltinEndpointBitOfObjectId(self->guid.objectId & 0x00FFFFFFu) != 0)) {
        return;
    }
    if (announce) {
        PRESPsEndpoint_recordAnnouncement(self, self->busEntry.isWriter);
        PRESEndpointBus_announce(&self->busEntry);
    } else {
        PRESEndpointBus_unannounce(&self->busEntry);
    }
    tellPending(worker);
    // The remote side's tables are containers: an exhausted heap is logged
    // here, never thrown at the enabling or deleting caller.
    try {
        PRESPsRemote_onAnnounce(self, announce, worker);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsEndpoint_announce",
                             OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "remote matching");
    }
    PRESPsEndpoint_tellDiscovery(self, announce, worker);
}

void PRESPsService_rematchLocal(PRESPsService *self, REDAWorker *worker) {
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(self));
    std::vector<const void *> groups;
    for (const bool writers : {true, false}) {
        PRESEndpointBus_forEach(domainId, writers, [&](void *endpoint) {
            const auto *e = static_cast<const PRESPsEndpointBase *>(endpoint);
            if (e->service == self && std::find(groups.begin(), groups.end(), e->busEntry.owner) == groups.end()) {
                try {
                    groups.push_back(e->busEntry.owner);
                } catch (const std::bad_alloc &) {
                    return false;
                }
            }
            return true;
        });
    }
    // A group deleted since is no entry's owner any more: nothing pairs.
    for (const void *group : groups) {
        PRESEndpointBus_reannounce(nullptr, group, nullptr, nullptr);
    }
    tellPending(worker);
}

void PRESPsEndpoint_rematch(PRESPsEndpointBase *endpoint, const PRESPsGroupBase *group,
                            const std::function<void()> &apply, REDAWorker *worker) {
    // The listeners the new pairs call (a reader's data available, as a
    // writer's history is replayed to it) run once the change is done and
    // the caller's areas are left, one after the other: one that writes
    // reaches readers whose listeners then run outside its area too.
    putOffUntilAreasLeft(worker);
    OVXEventDeferralScope scope;
    PRESEndpointBus_reannounce(
        endpoint != nullptr ? &endpoint->busEntry : nullptr, group,
        [](void *context) { (*static_cast<const std::function<void()> *>(context))(); },
        const_cast<std::function<void()> *>(&apply));
    tellPending(worker);
    // Their remote pairs weighed again: a group's partition moves every
    // endpoint of it out of some pairs and into others.
    std::vector<std::pair<PRESPsEndpointBase *, bool>> weighed;
    if (endpoint != nullptr) {
        endpoint->refs.fetch_add(1, std::memory_order_relaxed);
        weighed.emplace_back(endpoint, endpoint->busEntry.isWriter);
    }
    if (group != nullptr) {
        const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(group->service));
        for (const bool writers : {true, false}) {
            PRESEndpointBus_forEach(domainId, writers, [&](void *e) {
                auto *base = static_cast<PRESPsEndpointBase *>(e);
                if (base->busEntry.owner != group || base == endpoint) {
                    return true;
                }
                try {
                    weighed.emplace_back(base, writers);
                } catch (const std::bad_alloc &) {
                    return false;  // the others are weighed on their next announcement
                }
                base->refs.fetch_add(1, std::memory_order_relaxed);
                return true;
            });
        }
    }
    for (const auto &[e, isWriter] : weighed) {
        PRESPsRemote_onAnnounce(e, true, worker);
        PRESPsEndpoint_release(e, isWriter);
    }
    PRESPsEndpoint_tellDiscoveryChanged(endpoint, group, worker);
}

bool PRESPsWriter_getPublicationMatchStatus(PRESPsWriter *self, PRESPublicationMatchStatus *status, bool clearChange,
                                            REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsWriter::matched, status, clearChange,
                                     PRES_STATUS_PUBLICATION_MATCHED);
}

bool PRESPsReader_getSubscriptionMatchStatus(PRESPsReader *self, PRESSubscriptionMatchStatus *status, bool clearChange,
                                             REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsReader::matched, status, clearChange,
                                     PRES_STATUS_SUBSCRIPTION_MATCHED);
}

bool PRESPsWriter_getOfferedIncompatibleQosStatus(PRESPsWriter *self, PRESOfferedIncompatibleQosStatus *status,
                                                  bool clearChange, REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsWriter::incompatible, status, clearChange,
                                     PRES_STATUS_OFFERED_INCOMPATIBLE_QOS);
}

bool PRESPsReader_getRequestedIncompatibleQosStatus(PRESPsReader *self, PRESRequestedIncompatibleQosStatus *status,
                                                    bool clearChange, REDAWorker *) {
    return PRESPsEndpoint_readStatus(self, &PRESPsReader::incompatible, status, clearChange,
                                     PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS);
}

namespace {

template <typename Endpoint, typename List>
bool copyUnmatched(Endpoint *self, List Endpoint::*list, MIGRtpsGuid *guids, DDS_Long *policies, DDS_Long capacity,
                   DDS_Long *count) {
    if (self == nullptr || count == nullptr || (capacity > 0 && (guids == nullptr || policies == nullptr))) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    const List &unmatched = self->*list;
    *count = static_cast<DDS_Long>(unmatched.size());
    for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
        guids[i] = unmatched[static_cast<std::size_t>(i)].first;
        policies[i] = unmatched[static_cast<std::size_t>(i)].second;
    }
    return true;
}

}  // namespace

bool PRESPsWriter_getUnmatchedReaders(PRESPsWriter *self, MIGRtpsGuid *guids, DDS_Long *policies, DDS_Long capacity,
                                      DDS_Long *count, REDAWorker *) {
    return copyUnmatched(self, &PRESPsWriter::unmatchedReaders, guids, policies, capacity, count);
}

bool PRESPsReader_getUnmatchedWriters(PRESPsReader *self, MIGRtpsGuid *guids, DDS_Long *policies, DDS_Long capacity,
                                      DDS_Long *count, REDAWorker *) {
    return copyUnmatched(self, &PRESPsReader::unmatchedWriters, guids, policies, capacity, count);
}

bool PRESPsWriter_getMatchedReaders(PRESPsWriter *self, MIGRtpsGuid *guids, DDS_Long capacity, DDS_Long *count,
                                    REDAWorker *) {
    if (self == nullptr || count == nullptr || (capacity > 0 && guids == nullptr)) {
        return false;
    }
    {
        REDALeafLock lock(self->mutex);
        *count = static_cast<DDS_Long>(self->readers.size());
        for (DDS_Long i = 0; i < capacity && i < *count; ++i) {
            guids[i] = self->readers[static_cast<std::size_t>(i)]->guid;
        }
    }
    // Then the readers of other processes.
    const DDS_Long local = *count;
    *count +=
        PRESPsRemote_copyMatched(self, guids + std::min(local, capacity), std::max<DDS_Long>(capacity - local, 0));
    return true;
}
