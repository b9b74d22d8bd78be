// Remote participants: their announcements, leases and departures.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace {

// Caller holds self->mutex.
void postLease(DISCPluginManager *self, const MIGRtpsGuid &guid, DISCRemoteParticipant &remote, std::int64_t wait) {
    OVX_ASSERT_HELD(self->mutex);
    // Cleared first, so that each early return below leaves a handle of 0, which cancelLease takes
    // as no timer. When onLeaseTimer posts again, the old key is already freed and must not stay
    // recorded.
    remote.lease = 0;
    remote.leaseKey = nullptr;
    if (wait < 0) {
        return;  // an infinite lease never expires
    }
    // The GUID travels in a heap record owned by the timer.
    auto *key = OVXOsapiHeap_allocateStructure<MIGRtpsGuid>("DISCLeaseKey");
    if (key == nullptr) {
        return;
    }
    *key = guid;
    const OVXNtpTime delay = OVXEvent_ntpTimeFromNanosec(wait);
    // A failed post leaves the key with this function, which has to free it; after a successful
    // one it is the timer's.
    if (!OVXEvent_post(self->event, &remote.lease, &delay, nullptr, onLeaseTimer, self, key)) {
        OVXOsapiHeap_freeStructure(key);
        remote.lease = 0;
        return;
    }
    // Kept for cancelLease alone. Nothing else here may read through it, as the timer frees the
    // key before it takes the mutex.
    remote.leaseKey = key;
}

}  // namespace

namespace discpluginmanager {

// A cancel that fails leaves the key to the timer callback, and freeing it here as well would free
// it twice. Callers pass a copy of handle and key, because the record may be gone by now.
void cancelLease(DISCPluginManager *self, const PendingLease &lease) {
    if (lease.handle != 0 && OVXEvent_cancel(self->event, lease.handle)) {
        OVXOsapiHeap_freeStructure(lease.key);
    }
}

// Moves the expiry only and leaves the pending timer alone, which makes a renewal cheap. A
// negative duration means an infinite lease and gives the largest expiry; otherwise a 20 s lease
// renewed at 5 s expires at 25 s.
void renewLease(DISCRemoteParticipant &remote, std::int64_t now) {
    const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&remote.announcement->parameter.leaseDuration);
    remote.expiry = lease < 0 ? INT64_MAX : now + lease;
}

bool onLeaseTimer(void *data, void *param, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    auto *key = static_cast<MIGRtpsGuid *>(param);
    // Copied out because the key is freed on the next line, before any of the returns below.
    const MIGRtpsGuid guid = *key;
    OVXOsapiHeap_freeStructure(key);
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown) {
            return false;
        }
        auto it = self->remotes.find(guid);
        if (it == self->remotes.end()) {
            return false;
        }
        const std::int64_t now = OVXOsapi_monotonicNs();
        // The lease was renewed since the timer was posted, so a new timer covers the rest. A 10 s
        // lease filed at 0 s and renewed at 4 s expires at 14 s: the timer runs at 10 s and is
        // posted again for 4 s.
        if (it->second->expiry > now) {
            postLease(self, guid, *it->second, it->second->expiry - now);
            return false;
        }
        // This very timer ran: there is none to cancel.
        loseRemoteLocked(self, it, DISC_REMOTE_PARTICIPANT_LOST_LEASE_EXPIRED);
    }
    // Runs with the mutex released. The early returns above have queued nothing and skip it.
    drain(self, worker);
    return false;
}

DISCWireParticipantResult onAnnouncement(DISCPluginManager *self, const AnnouncementPtr &announcement, REDAWorker *,
                                         DISCRemoteParticipantPtr *filed) {
    const MIGRtpsGuid &guid = announcement->record.key;
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown || self->participant == nullptr) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        auto gone = self->departed.find(guid);
        // An announcement older than the departure must not bring the participant back. After a
        // leave at sequence 7, sequence 6 is refused while 7 and above pass.
        if (gone != self->departed.end() && announcement->sequence < gone->second.sequence) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        if (PRESParticipant_isRemoteParticipantIgnored(self->participant, &guid)) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&announcement->parameter.leaseDuration);
        const std::int64_t now = OVXOsapi_monotonicNs();
        auto it = self->remotes.find(guid);
        if (it != self->remotes.end()) {
            DISCRemoteParticipant &remote = *it->second;
            if (announcement->sequence < remote.announcement->sequence) {
                return DISC_WIRE_PARTICIPANT_REFUSED;
            }
            // Compared before the kept announcement is replaced, or the two revisions would always
            // be equal. An unchanged revision renews the lease without queuing a notification.
            const bool changed = announcement->revision != remote.announcement->revision;
            remote.announcement = announcement;
            renewLease(remote, now);
            if (changed) {
                enqueue(self, {DISCPluginManager::NotificationKind::CHANGED, announcement, guid,
                               DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, false, nullptr});
            }
            if (filed != nullptr) {
                *filed = it->second;
            }
            return DISC_WIRE_PARTICIPANT_KNOWN;
        } else {
            try {
                auto remote = std::make_shared<DISCRemoteParticipant>(guid);
                remote->announcement = announcement;
                renewLease(*remote, now);
                // Filed before the timer is posted: if the insertion throws, no timer is left
                // behind for a participant that is not in the table.
                self->remotes.emplace(guid, remote);
                postLease(self, guid, *remote, lease);
                // Moved from last, since postLease above still needs the record; the table holds
                // its own reference.
                if (filed != nullptr) {
                    *filed = std::move(remote);
                }
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "remote participant");
                return DISC_WIRE_PARTICIPANT_REFUSED;
            }
            enqueue(self, {DISCPluginManager::NotificationKind::DISCOVERED, announcement, guid,
                           DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, false, nullptr});
        }
    }
    return DISC_WIRE_PARTICIPANT_NEW;
}

void onLeave(DISCPluginManager *self, const MIGRtpsGuid &guid, std::uint64_t sequence, REDAWorker *) {
    PendingLease lease{0, nullptr};
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown) {
            return;
        }
        const std::int64_t now = OVXOsapi_monotonicNs();
        // Old marks are swept out on each leave, which keeps the table from growing with every
        // participant that ever left.
        std::erase_if(self->departed, [now](const auto &mark) { return now - mark.second.at > kDepartedGraceNs; });
        try {
            // The mark is set even when the participant is unknown, so a leave that overtakes its
            // announcement still holds back the older one.
            self->departed[guid] = {sequence, now};
        } catch (const std::bad_alloc &) {
            // Without the mark a stale announcement may add it back until
            // its lease runs out.
        }
        auto it = self->remotes.find(guid);
        if (it == self->remotes.end()) {
            return;
        }
        lease = loseRemoteLocked(self, it, DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED);
    }
    // The mutex is released by now; onLeaseTimer takes the same one.
    cancelLease(self, lease);
}

// Takes the participant out of the table, drops its endpoints and queues the loss. The GUID,
// handle and key are copied before the erase, which may destroy the record. The caller gets the
// pending lease and must pass it to cancelLease after releasing the mutex, unless it is the timer
// itself.
PendingLease loseRemoteLocked(DISCPluginManager *self, RemoteTable::iterator it,
                              DISCRemoteParticipantLostReason reason) {
    OVX_ASSERT_HELD(self->mutex);
    const MIGRtpsGuid guid = it->first;
    DISCRemoteParticipant &remote = *it->second;
    remote.lost.store(true);
    const PendingLease lease{remote.lease, remote.leaseKey};
    self->remotes.erase(it);
    loseEndpointsOf(self, guid);
    enqueue(self, {DISCPluginManager::NotificationKind::LOST, nullptr, guid, reason, false, nullptr});
    return lease;
}

// Unlike onLeave it sets no departure mark, so a later announcement may file the participant
// again. Returns false when there was nothing to lose or the manager is shutting down.
bool dropRemote(DISCPluginManager *self, const MIGRtpsGuid &guid, DISCRemoteParticipantLostReason reason) {
    PendingLease lease{0, nullptr};
    {
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(guid);
        if (it == self->remotes.end() || self->shutdown) {
            return false;
        }
        lease = loseRemoteLocked(self, it, reason);
    }
    cancelLease(self, lease);
    return true;
}

void onRemoteParticipantIgnored(void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *) {
    // The result does not matter: an unknown participant has nothing to drop, and onAnnouncement
    // refuses ignored ones from then on.
    dropRemote(static_cast<DISCPluginManager *>(data), *guid, DISC_REMOTE_PARTICIPANT_LOST_IGNORED);
}

void onRemoteEndpointIgnored(void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *worker) {
    callWire(static_cast<DISCPluginManager *>(data), [&](const DISCPluginManagerWire &w) {
        if (w.onRemoteEndpointIgnored != nullptr) {
            w.onRemoteEndpointIgnored(w.data, guid, worker);
        }
    });
}

}  // namespace discpluginmanager
