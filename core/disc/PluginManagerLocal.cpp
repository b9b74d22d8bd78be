// The local participant's announcements and endpoints: what it publishes,
// when, and what it tells the others of its endpoints.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace {

// Announces the participant to every other participant of its domain.
void publish(DISCPluginManager *self, bool contentChanged, REDAWorker *worker) {
    // Works in stages so that no lock is held while building or calling out: take the participant
    // and revision under self->mutex, build, number the result under the member's mutex, then tell
    // the wire and the peers.
    PRESParticipant *participant = nullptr;
    std::uint64_t revision = 0;
    {
        REDALeafLock lock(self->mutex);
        if (!self->joined || self->shutdown || self->participant == nullptr) {
            return;
        }
        // The revision moves only with the content, the sequence with each announcement. Starting
        // from 1 and 1, a timer run gives revision 1, sequence 2, and a change after it gives
        // revision 2, sequence 3. If building fails, the raised revision is carried by the next
        // announcement.
        if (contentChanged) {
            ++self->revision;
        }
        participant = self->participant;
        revision = self->revision;
    }
    std::shared_ptr<Announcement> announcement;
    try {
        announcement = buildAnnouncement(participant, builtinEndpointsOf(self), revision);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant announcement");
        return;
    }
    {
        // Numbering and storing share one hold of the mutex, so when two threads publish at once
        // each gets its own sequence and current ends up as the higher one. The announcement must
        // not be modified after this block, since others can now read it.
        std::lock_guard<std::mutex> lock(self->member->mutex);
        if (self->member->closed) {
            return;
        }
        announcement->sequence = self->member->nextSequence++;
        self->member->current = announcement;
    }
    callWire(self, [&](const DISCPluginManagerWire &w) {
        if (w.onLocalParticipant != nullptr) {
            w.onLocalParticipant(w.data, &announcement->record, worker);
        }
    });
    std::vector<MemberPtr> peers;
    try {
        peers = busPeers(domainKeyOf(self), self->member.get());
    } catch (const std::bad_alloc &) {
        // The wire has already been told and current is set, so the peers on the bus only miss
        // this round and hear the next announcement.
        return;
    }
    const AnnouncementPtr shared = announcement;
    for (const MemberPtr &peer : peers) {
        deliverTo(peer, [&](DISCPluginManager *to) { onAnnouncement(to, shared, worker); });
    }
}

// Repeats the announcement under an unchanged revision but a new sequence. Returns true, where the
// one-shot onDrainEvent returns false.
bool onAnnounceTimer(void *data, void *, REDAWorker *worker) {
    publish(static_cast<DISCPluginManager *>(data), false, worker);
    return true;
}

OVXNtpTime announcementPeriod(DISCPluginManager *self) {
    // Caller holds self->mutex.
    if (self->participantPlugin != nullptr) {
        // The plug-in's period, infinite included (no periodic
        // announcements then).
        const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(self->participantPlugin);
        if (base != nullptr) {
            return base->announcementPeriod;
        }
    }
    PRESParticipantAnnouncedData data;
    if (self->participant != nullptr && PRESParticipant_getAnnouncedData(self->participant, &data)) {
        const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&data.leaseDuration);
        if (lease > 0) {
            // A third of the lease leaves room for missed announcements: a 30 s lease gives a 10 s
            // period. The lower bound of 1 ns keeps a lease of 1 or 2 ns from dividing down to a
            // period of zero.
            return OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(lease / 3, 1));
        }
    }
    return OVX_NTP_TIME_INFINITE;
}

}  // namespace

namespace discpluginmanager {

// Returns a copy so that callers can deliver with the member's mutex free: deliverTo locks that
// same non-recursive mutex when the target is this member.
std::vector<std::pair<MIGRtpsGuid, KnownEndpoint>> endpointsOf(const MemberPtr &member) {
    std::vector<std::pair<MIGRtpsGuid, KnownEndpoint>> out;
    std::lock_guard<std::mutex> lock(member->mutex);
    if (member->closed) {
        return out;
    }
    try {
        out.assign(member->endpoints.begin(), member->endpoints.end());
    } catch (const std::bad_alloc &) {
        out.clear();
    }
    return out;
}

}  // namespace discpluginmanager

namespace {

// A newcomer and the participants already there learn each other's
// endpoints announced before it joined.
void exchangeEndpoints(DISCPluginManager *self, const std::vector<MemberPtr> &peers, REDAWorker *worker) {
    // Each own endpoint goes to each peer, so 3 endpoints and 2 peers make 6 deliveries, besides
    // those coming back. An endpoint set during the exchange may be told twice; onRemoteEndpoint
    // then just replaces the record and queues it again.
    const auto own = endpointsOf(self->member);
    for (const MemberPtr &peer : peers) {
        for (const auto &e : own) {
            deliverTo(peer, [&](DISCPluginManager *to) {
                onRemoteEndpoint(to, e.first, e.second.isWriter, e.second.record, worker);
            });
        }
        for (const auto &e : endpointsOf(peer)) {
            deliverTo(self->member, [&](DISCPluginManager *to) {
                onRemoteEndpoint(to, e.first, e.second.isWriter, e.second.record, worker);
            });
        }
    }
}

}  // namespace

namespace discpluginmanager {

// The order matters: mark as joined, enter the bus, announce, read the peers' announcements,
// exchange endpoints, and start the timer last. Participants are thus announced to each other
// before their endpoints.
void onEnabled(void *data, PRESParticipant *, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    OVXNtpTime period{};
    {
        REDALeafLock lock(self->mutex);
        if (self->joined || self->shutdown) {
            return;
        }
        // Set before entering the bus because publish does nothing until it is true; it also turns
        // away a second call. It is taken back if the join fails, so that enabling can be tried
        // again.
        self->joined = true;
        period = announcementPeriod(self);
    }
    std::vector<MemberPtr> peers;
    try {
        peers = busJoin(domainKeyOf(self), self->member);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "domain bus");
        REDALeafLock lock(self->mutex);
        self->joined = false;
        return;
    }
    publish(self, false, worker);
    for (const MemberPtr &peer : peers) {
        AnnouncementPtr theirs;
        {
            std::lock_guard<std::mutex> lock(peer->mutex);
            if (peer->closed) {
                continue;
            }
            theirs = peer->current;
        }
        // Null when the peer has joined but not yet published. Nothing is lost: the peer stores
        // current before it lists its own peers, and this member is already on the bus by then.
        if (theirs != nullptr) {
            deliverTo(self->member, [&](DISCPluginManager *to) { onAnnouncement(to, theirs, worker); });
        }
    }
    exchangeEndpoints(self, peers, worker);
    if (OVXEvent_ntpTimeToNanosec(&period) > 0) {
        OVXEventHandle handle = 0;
        // The first run comes one period from now, since publish above has already announced the
        // participant.
        OVXEvent_post(self->event, &handle, &period, &period, onAnnounceTimer, self, nullptr);
        bool late = false;
        {
            REDALeafLock lock(self->mutex);
            // Shutdown may have begun while the timer was being posted, before its handle was
            // stored anywhere. The handle is then not recorded and the timer is cancelled here,
            // with the mutex released.
            late = self->shutdown;
            if (!late) {
                self->announcer = handle;
            }
        }
        if (late) {
            OVXEvent_cancel(self->event, handle);
        }
    }
}

void onChanged(void *data, PRESParticipant *, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    publish(self, true, worker);
    AnnouncementPtr current;
    {
        std::lock_guard<std::mutex> lock(self->member->mutex);
        // Holding the shared pointer keeps the record alive through the callbacks. It is the
        // latest announcement, which may be newer than the one published above, or older if that
        // one could not be built.
        current = self->member->current;
    }
    if (current == nullptr) {
        return;  // not enabled yet
    }
    callPlugins(self, Audience::TOLD_ENABLED, [&](DISCDiscoveryPlugin *p) {
        if (p->listener->onAfterLocalParticipantChangedCallback != nullptr) {
            p->listener->onAfterLocalParticipantChangedCallback(p, nullptr, &current->record, &p->param, worker);
        }
    });
}

void onLivelinessAsserted(void *data, PRESParticipant *, REDAWorker *worker) {
    // Sends one announcement at once, with the revision unchanged, and leaves the periodic timer
    // as it was.
    publish(static_cast<DISCPluginManager *>(data), false, worker);
}

}  // namespace discpluginmanager

namespace {

// A participant's readers of the builtin discovery topics are fed by its
// own discovery: no other participant has data for them, and one told of
// them would take them for ordinary subscriptions.
bool readsDiscoveryTopic(bool isWriter, const PRESPsRemoteEndpointRecord &record) {
    static constexpr const char *kTopics[] = {"DCPSParticipant", "DCPSPublication", "DCPSSubscription", "DCPSTopic"};
    // Only readers are held back; a writer on one of these topics passes.
    return !isWriter && std::any_of(std::begin(kTopics), std::end(kTopics),
                                    [&](const char *name) { return record.topicName == name; });
}

}  // namespace

// Records the endpoint with the member that owns the GUID, or removes it when record is null, then
// tells the wire, the endpoint plug-ins and finally the peers. The callbacks run with no lock
// held.
void DISCPluginManager_setLocalEndpoint(const MIGRtpsGuid *guid, bool isWriter,
                                        std::shared_ptr<const PRESPsRemoteEndpointRecord> record, REDAWorker *worker) {
    if (guid == nullptr || (record != nullptr && readsDiscoveryTopic(isWriter, *record))) {
        return;
    }
    const MemberPtr member = findMember(*guid);
    if (member == nullptr) {
        return;
    }
    bool isNew = false;
    {
        std::lock_guard<std::mutex> lock(member->mutex);
        if (member->closed) {
            return;
        }
        try {
            if (record != nullptr) {
                auto placed = member->endpoints.insert_or_assign(*guid, KnownEndpoint{isWriter, record});
                // True for a first insertion, false when an existing endpoint is replaced; the
                // plug-ins are given the difference.
                isNew = placed.second;
            } else if (member->endpoints.erase(*guid) == 0) {
                return;
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "local endpoint");
            return;
        }
    }
    DISCPluginManager *self = member->manager;
    callWire(self, [&](const DISCPluginManagerWire &w) {
        if (w.onLocalEndpoint != nullptr) {
            w.onLocalEndpoint(w.data, guid, isWriter, record, worker);
        }
    });
    callPlugins(self, Audience::ENDPOINT, [&](DISCDiscoveryPlugin *p) {
        const DISCDiscoveryPluginListener &l = *p->listener;
        if (record != nullptr && l.onAfterLocalEndpointCallback != nullptr) {
            l.onAfterLocalEndpointCallback(p, nullptr, record.get(), isNew, &p->param, worker);
        } else if (record == nullptr && l.onAfterLocalEndpointDeletedCallback != nullptr) {
            MIGRtpsGuid key = *guid;
            l.onAfterLocalEndpointDeletedCallback(p, nullptr, &key, isWriter, &p->param);
        }
    });
    {
        REDALeafLock lock(self->mutex);
        // No endpoint falls between the two paths: the map was updated before this check, and
        // onEnabled sets joined before it copies the map. An endpoint that sees joined false is
        // therefore in that copy.
        if (!self->joined || self->shutdown) {
            return;  // told to the others when it joins
        }
    }
    std::vector<MemberPtr> peers;
    try {
        peers = busPeers(domainKeyOf(self), member.get());
    } catch (const std::bad_alloc &) {
        return;
    }
    for (const MemberPtr &peer : peers) {
        deliverTo(peer, [&](DISCPluginManager *to) { onRemoteEndpoint(to, *guid, isWriter, record, worker); });
    }
}

DDS_Long DISCPluginManager_getRemoteEndpointCount(const DISCPluginManager *self, bool writers) {
    if (self == nullptr) {
        return 0;
    }
    // The count holds only for the moment of the call, as announcements on other threads may
    // change the table once the mutex is released.
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(std::count_if(self->remoteEndpoints.begin(), self->remoteEndpoints.end(),
                                               [writers](const auto &e) { return e.second.isWriter == writers; }));
}

bool DISCPluginManager_refreshRemoteEndpoint(DISCPluginManager *self, const MIGRtpsGuid *guid) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    auto it = self->remoteEndpoints.find(*guid);
    if (self->shutdown || it == self->remoteEndpoints.end()) {
        return false;
    }
    // Queues the record already in the table, without changing it, so that the builtin reader is
    // given a sample again. True means queued for the event thread, not yet delivered.
    enqueue(self, {DISCPluginManager::NotificationKind::ENDPOINT, nullptr, *guid,
                   DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, it->second.isWriter, it->second.record});
    return true;
}
