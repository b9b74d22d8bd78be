// The wire plug-in: participants and endpoints discovery learns on the
// network.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

// Connects network discovery to the plug-in manager in both directions. Setting the wire installs
// its callbacks and then replays the local participant and its endpoints to it. In return the wire
// reports what it hears: participants go through onAnnouncement into the manager's table, removals
// through dropRemote, and endpoints on to onRemoteEndpoint. A repeated announcement can renew its
// lease directly on the record handed out when it was filed. Participants of this same process are
// refused, added or removed alike.
void DISCPluginManager_setWire(DISCPluginManager *self, const DISCPluginManagerWire *wire, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    if (wire == nullptr || wire->data == nullptr) {
        std::unique_lock<std::mutex> lock(self->wireMutex);
        self->wire = {};
        // Once this returns no wire call is running, so the caller may free what wire->data
        // pointed to. A wire callback must not withdraw the wire itself, as it would wait for its
        // own end.
        self->wireIdle.wait(lock, [self] { return self->wireCalls == 0; });
        return;
    }
    {
        REDALeafLock lock(self->wireMutex);
        // Installed before the local state is read below: the other way round, a change between
        // the two steps would be missed by both.
        self->wire = *wire;
    }
    AnnouncementPtr current;
    {
        std::lock_guard<std::mutex> lock(self->member->mutex);
        current = self->member->current;
    }
    if (current != nullptr) {
        callWire(self, [&](const DISCPluginManagerWire &w) {
            if (w.onLocalParticipant != nullptr) {
                w.onLocalParticipant(w.data, &current->record, worker);
            }
        });
    }
    for (const auto &e : endpointsOf(self->member)) {
        callWire(self, [&](const DISCPluginManagerWire &w) {
            if (w.onLocalEndpoint != nullptr) {
                w.onLocalEndpoint(w.data, &e.first, e.second.isWriter, e.second.record, worker);
            }
        });
    }
}

DISCWireParticipantResult DISCPluginManager_assertWireParticipant(DISCPluginManager *self,
                                                                  const DISCParticipantRecord *record,
                                                                  std::uint64_t revision, REDAWorker *worker,
                                                                  DISCRemoteParticipantPtr *filed) {
    if (self == nullptr || record == nullptr || record->parameter == nullptr ||
        OVXOsapiGuid_samePrefix(record->key, self->member->guid) ||
        DISCPluginManager_isParticipantOfThisProcess(&record->key)) {
        return DISC_WIRE_PARTICIPANT_REFUSED;
    }
    AnnouncementPtr announcement;
    {
        // Only a new or changed record is copied: a repeated one renews
        // the lease of what is kept.
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(record->key);
        // Reuse needs the same revision and a kept sequence of UINT64_MAX. With revision 4 kept, a
        // record at 4 reuses it and one at 5 is copied; an announcement kept with a lower sequence
        // is replaced by a copy even at the same revision.
        if (it != self->remotes.end() && it->second->announcement->revision == revision &&
            it->second->announcement->sequence == UINT64_MAX) {
            announcement = it->second->announcement;
        }
    }
    if (announcement == nullptr) {
        try {
            // Copied with the mutex released. The table may change meanwhile, so onAnnouncement
            // looks the participant up again under the lock.
            announcement = copyAnnouncement(*record, revision);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
    }
    return onAnnouncement(self, announcement, worker, filed);
}

// The short way for a repeat: no lookup and no copy, only a later expiry. The caller must keep the
// record alive; on false it has to assert the participant in full.
bool DISCPluginManager_renewWireParticipant(DISCPluginManager *self, DISCRemoteParticipant *remote,
                                            std::uint64_t revision) {
    if (self == nullptr || remote == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // A lost record is out of the table for good: the next announcement
    // files the participant again, and is heard of as a discovery.
    if (self->shutdown || self->participant == nullptr || remote->lost.load() ||
        remote->announcement->revision != revision || remote->announcement->sequence != UINT64_MAX) {
        return false;
    }
    renewLease(*remote, OVXOsapi_monotonicNs());
    return true;
}

bool DISCPluginManager_removeWireParticipant(DISCPluginManager *self, const MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr || DISCPluginManager_isParticipantOfThisProcess(guid)) {
        return false;
    }
    return dropRemote(self, *guid, DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED);
}

void DISCPluginManager_assertWireEndpoint(DISCPluginManager *self, const MIGRtpsGuid *guid, bool isWriter,
                                          const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record,
                                          REDAWorker *worker) {
    if (self == nullptr || guid == nullptr || DISCPluginManager_isParticipantOfThisProcess(guid)) {
        return;
    }
    {
        REDALeafLock lock(self->mutex);
        // A null record skips this check and goes on even when the participant has left the table.
        if (record != nullptr && self->remotes.count(MIGRtpsGuid_participantOf(*guid)) == 0) {
            return;  // its participant is not (or no longer) known
        }
    }
    onRemoteEndpoint(self, *guid, isWriter, record, worker);
}

// Only the prefix counts, so the GUID of any endpoint answers for its participant. Members that
// left recently still match, since their datagrams may arrive after they are gone.
bool DISCPluginManager_isParticipantOfThisProcess(const MIGRtpsGuid *guid) {
    if (guid == nullptr) {
        return false;
    }
    MemberRegistry &r = memberRegistry();
    const MIGRtpsGuid prefix = prefixOf(*guid);
    const std::int64_t now = OVXOsapi_monotonicNs();
    REDALeafLock lock(r.mutex);
    if (r.members.count(prefix) != 0) {
        return true;
    }
    // The oldest departure is at the front, so the sweep stops at the first one within the grace
    // time. With entries aged three, two and half a grace period, the first two go and the last
    // still matches below.
    while (!r.departed.empty() && now - r.departed.front().second > kDepartedGraceNs) {
        r.departed.pop_front();
    }
    return std::any_of(r.departed.begin(), r.departed.end(),
                       [&prefix](const auto &d) { return OVXOsapiGuid_equals(d.first, prefix); });
}
