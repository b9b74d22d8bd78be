// Remote participants: their announcements, leases and departures.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

namespace {

// Caller holds self->mutex.
void postLease(DISCPluginManager *self, const MIGRtpsGuid &guid, DISCPluginManager::Remote &remote,
               std::int64_t wait) {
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
    if (!OVXEvent_post(self->event, &remote.lease, &delay, nullptr, onLeaseTimer, self, key)) {
        OVXOsapiHeap_freeStructure(key);
        remote.lease = 0;
        return;
    }
    remote.leaseKey = key;
}

}  // namespace

namespace discpluginmanager {

void cancelLease(DISCPluginManager *self, const PendingLease &lease) {
    if (lease.handle != 0 && OVXEvent_cancel(self->event, lease.handle)) {
        OVXOsapiHeap_freeStructure(lease.key);
    }
}

bool onLeaseTimer(void *data, void *param, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    auto *key = static_cast<MIGRtpsGuid *>(param);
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
        const std::int64_t now = monotonicNow();
        if (it->second.expiry > now) {
            postLease(self, guid, it->second, it->second.expiry - now);
            return false;
        }
        self->remotes.erase(it);
        loseEndpointsOf(self, guid);
        enqueue(self, {DISCPluginManager::NotificationKind::LOST, nullptr, guid,
                       DISC_REMOTE_PARTICIPANT_LOST_LEASE_EXPIRED, false, nullptr});
    }
    drain(self, worker);
    return false;
}

DISCWireParticipantResult onAnnouncement(DISCPluginManager *self, const AnnouncementPtr &announcement, REDAWorker *) {
    const MIGRtpsGuid &guid = announcement->record.key;
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown || self->participant == nullptr) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        auto gone = self->departed.find(guid);
        if (gone != self->departed.end() && announcement->sequence < gone->second) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        if (PRESParticipant_isRemoteParticipantIgnored(self->participant, &guid)) {
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
        const std::int64_t lease = OVXEvent_ntpTimeToNanosec(&announcement->parameter.leaseDuration);
        const std::int64_t now = monotonicNow();
        auto it = self->remotes.find(guid);
        if (it != self->remotes.end()) {
            DISCPluginManager::Remote &remote = it->second;
            if (announcement->sequence < remote.announcement->sequence) {
                return DISC_WIRE_PARTICIPANT_REFUSED;
            }
            const bool changed = announcement->revision != remote.announcement->revision;
            remote.announcement = announcement;
            remote.expiry = lease < 0 ? INT64_MAX : now + lease;
            if (changed) {
                enqueue(self, {DISCPluginManager::NotificationKind::CHANGED, announcement, guid,
                               DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, false, nullptr});
            }
            return DISC_WIRE_PARTICIPANT_KNOWN;
        } else {
            try {
                auto inserted = self->remotes.emplace(guid, DISCPluginManager::Remote{});
                DISCPluginManager::Remote &remote = inserted.first->second;
                remote.announcement = announcement;
                remote.expiry = lease < 0 ? INT64_MAX : now + lease;
                postLease(self, guid, remote, lease);
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
        try {
            self->departed[guid] = sequence;
        } catch (const std::bad_alloc &) {
            // Without the mark a stale announcement may add it back until
            // its lease runs out.
        }
        auto it = self->remotes.find(guid);
        if (it == self->remotes.end()) {
            return;
        }
        lease = {it->second.lease, it->second.leaseKey};
        self->remotes.erase(it);
        loseEndpointsOf(self, guid);
        enqueue(self, {DISCPluginManager::NotificationKind::LOST, nullptr, guid, DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, false, nullptr});
    }
    cancelLease(self, lease);
}

bool dropRemote(DISCPluginManager *self, const MIGRtpsGuid &guid, DISCRemoteParticipantLostReason reason) {
    PendingLease lease{0, nullptr};
    {
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(guid);
        if (it == self->remotes.end() || self->shutdown) {
            return false;
        }
        lease = {it->second.lease, it->second.leaseKey};
        self->remotes.erase(it);
        loseEndpointsOf(self, guid);
        enqueue(self, {DISCPluginManager::NotificationKind::LOST, nullptr, guid, reason, false, nullptr});
    }
    cancelLease(self, lease);
    return true;
}

void onRemoteParticipantIgnored(void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *) {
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
