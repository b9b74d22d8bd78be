// Which remote endpoints pair with which local ones: their QoS, types
// and access weighed, the pairs applied and the local endpoints told.
#include "core/pres/endpoint/remote/PsRemoteInternal.h"

#include <cstdio>

#include "core/log/CommonTemplates.h"
#include "core/pres/channel/TypeLookupWire.h"

using namespace prespsremote;

namespace {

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
        // The policies matching weighs, which writers and readers share.
        const auto matched = [&r](auto &qos) {
            qos.durability = r.durability;
            qos.deadline = r.deadline;
            qos.latency_budget = r.latencyBudget;
            qos.liveliness = r.liveliness;
            qos.reliability = r.reliability;
            qos.destination_order = r.destinationOrder;
            qos.ownership = r.ownership;
            qos.representation = r.representation;
        };
        if (r.isWriter) {
            matched(writer);
            publisher.presentation = r.presentation;
            for (std::size_t i = 0; i < r.partitions.size(); ++i) {
                joined += (i == 0 ? "" : ",") + r.partitions[i];
            }
            publisher.partition.buffer = r.partitions.empty() ? nullptr : joined.data();
            publisher.partition.length = r.partitions.empty() ? -1 : static_cast<DDS_Long>(joined.size());
        } else {
            matched(reader);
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

}  // namespace

namespace prespsremote {

std::vector<Candidate> candidates(const std::shared_ptr<ServiceRemote> &table, bool localWriters,
                                  PRESPsEndpointBase *only,
                                  const std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> &all) {
    std::vector<Candidate> out;
    // One endpoint weighed (its creation, a QoS change) meets only the
    // remote endpoints of its topic: the others' QoS is not built, and the
    // bus is held for them alone, however many a crowd of peers announced.
    std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> same;
    if (only != nullptr) {
        for (const auto &r : all) {
            if (r->record->isWriter != localWriters && r->record->topicName == only->topicName) {
                same.push_back(r);
            }
        }
    }
    const std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> &remotes = only != nullptr ? same : all;
    if (remotes.empty()) {
        return out;
    }
    std::vector<RemoteQos> qos;
    qos.reserve(remotes.size());
    for (const auto &r : remotes) {
        qos.emplace_back(*r->record);
    }
    const DDS_Long domainId = PRESParticipant_getDomainId(PRESPsService_getParticipant(table->service));
    const auto visit = [&](void *endpoint) {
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
            if (types == PRESTypeMatchResult::UNKNOWN) {
                out.push_back(
                    Candidate{e, remotes[i], PRES_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID, false, false, true});
                continue;
            }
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
    };
    // Only endpoints of the same topic pair: one topic (one endpoint
    // weighed, or one remote endpoint come or gone) is looked up, not
    // walked for.
    const std::string *topic = only != nullptr       ? &only->topicName
                               : remotes.size() == 1 ? &remotes.front()->record->topicName
                                                     : nullptr;
    if (topic != nullptr) {
        PRESEndpointBus_forEachOfTopic(domainId, localWriters, topic->c_str(), visit);
    } else {
        PRESEndpointBus_forEach(domainId, localWriters, visit);
    }
    return out;
}

}  // namespace prespsremote

namespace {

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
    if (!localIsWriter) {
        // A writer that comes counts alive, one that goes no longer counts.
        PRESPsReader_tellLiveliness(static_cast<PRESPsReader *>(local), worker);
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

// A pair that waits for a type this participant cannot obtain (type lookup
// is off) waits for as long as both live: the log says why, once per remote
// endpoint, at warning level.
void tellTypeWait(PRESPsService *service, PRESPsRemoteEndpoint &remote, const PRESPsEndpointBase &local) {
    if (PRESTypeLookupWire_announcedEndpoints(service) != 0 || remote.typeWaitTold.exchange(true)) {
        return;
    }
    const PRESPsRemoteEndpointRecord &r = *remote.record;
    char text[768];
    std::snprintf(text, sizeof text,
                  "topic \"%s\": the remote %s's type \"%s\" and the local type \"%s\" have different type "
                  "identifiers and type lookup is off, so the remote type cannot be obtained and they do not match; "
                  "turn type lookup on with the DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL bits of the "
                  "participant QoS's discovery_config.enabled_builtin_channels\n",
                  r.topicName.c_str(), r.isWriter ? "writer" : "reader", r.typeName.c_str(), local.typeName.c_str());
    OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_WARN, "PRESPsService_matchRemoteEndpoint", OVX_LOG_ANY_s, text);
}

}  // namespace

namespace prespsremote {

// A local reader that matches as many writers as its max_remote_writers
// allows takes no other (one it has stays).
bool beyondWriterLimit(PRESPsEndpointBase *local, const MIGRtpsGuid &writer) {
    auto *r = static_cast<PRESPsReader *>(local);
    {
        REDALeafLock lock(r->mutex);
        if (!PRESPsReader_writerLimitReachedLocked(r)) {
            return false;
        }
    }
    PRESPsRemoteLinks *links = r->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return true;
    }
    REDALeafLock lock(links->mutex);
    return findLink(links, writer) == nullptr;
}

void apply(const std::shared_ptr<ServiceRemote> &table, std::vector<Candidate> &found, bool localWriters,
           REDAWorker *worker) {
    const PRESPsRemoteEndpointRecord *asked = nullptr;
    for (Candidate &c : found) {
        if (c.unweighed && !c.gone) {
            // Unlinked (a type announced anew may differ from the one
            // matched), and asked for once however many endpoints wait.
            if (const std::uint32_t bit = setLinked(c.local, localWriters, table, c.remote, false); bit != 0) {
                tellMatched(c.local, localWriters, bit, worker);
            }
            if (asked != c.remote->record.get()) {
                asked = c.remote->record.get();
                PRESTypeMatch_ask(table->service, *asked);
            }
            tellTypeWait(table->service, *c.remote, *c.local);
            PRESPsEndpoint_release(c.local, localWriters);
            continue;
        }
        bool up = c.policy == DDS_INVALID_QOS_POLICY_ID && !c.refused;
        {
            REDALeafLock lock(c.local->mutex);
            up = up && !c.local->deleted && c.local->enabled;
        }
        up = up && (localWriters || !beyondWriterLimit(c.local, c.remote->record->guid));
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

}  // namespace prespsremote

void PRESPsService_weighRemoteEndpoint(PRESPsService *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    std::shared_ptr<ServiceRemote> table = self != nullptr && guid != nullptr ? tableOf(self, false) : nullptr;
    if (table == nullptr) {
        return;
    }
    std::shared_ptr<PRESPsRemoteEndpoint> remote;
    {
        REDALeafLock lock(table->mutex);
        const auto known = table->byGuid.find(*guid);
        if (known == table->byGuid.end()) {
            return;
        }
        for (const auto &e : table->endpoints) {
            if (e.get() == known->second) {
                remote = e;
            }
        }
    }
    if (remote == nullptr) {
        return;
    }
    std::vector<Candidate> found = candidates(table, !remote->record->isWriter, nullptr, {remote});
    apply(table, found, !remote->record->isWriter, worker);
    PRESTopicAnnouncement_noteRemoteEndpoint(PRESParticipant_getDomainId(PRESPsService_getParticipant(self)), nullptr,
                                             *remote->record, worker);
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

void PRESPsRemote_onAnnounce(PRESPsEndpointBase *self, bool announce, REDAWorker *worker) {
    const bool isWriter = self->busEntry.isWriter;
    std::shared_ptr<ServiceRemote> table = tableOf(self->service, false);
    if (table == nullptr) {
        return;
    }
    if (announce) {
        std::vector<std::shared_ptr<PRESPsRemoteEndpoint>> remotes;
        {
            REDALeafLock lock(table->mutex);
            remotes = table->endpoints;
        }
        if (!isWriter) {
            listenBeforeLinks(self, table, true);
        }
        std::vector<Candidate> found = candidates(table, isWriter, self, remotes);
        apply(table, found, isWriter, worker);
        return;
    }
    if (!isWriter) {
        listenBeforeLinks(self, table, false);
    }
    // Going: every link goes, the receiver forgets the endpoint and its
    // timer stops. The links are taken one at a time, copying nothing: an
    // exhausted heap must not leave a link to an endpoint being deleted.
    // What unlinking tells (statuses, monitoring) may run out of memory; the
    // link is gone by then, and the next one is unlinked all the same.
    PRESPsRemoteLinks *links = self->remote.load(std::memory_order_acquire);
    if (links == nullptr) {
        return;
    }
    for (std::shared_ptr<PRESPsRemoteEndpoint> remote;;) {
        {
            REDALeafLock lock(links->mutex);
            if (links->links.empty() || links->links.front()->remote == remote) {
                break;  // all gone, or the one before could not be unlinked
            }
            remote = links->links.front()->remote;
        }
        try {
            const std::uint32_t bit = setLinked(self, isWriter, table, remote, false);
            if (bit != 0) {
                tellMatched(self, isWriter, bit, worker);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsEndpoint_announce",
                                 OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "unmatching a remote endpoint");
        }
    }
    syncRegistration(self, links);
    // The retained changes hold references of the writer: they go now.
    REDALeafLock lock(links->mutex);
    releaseRetained(links, INT64_MAX);
    links->acked.notify_all();
}
