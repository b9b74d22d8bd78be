// Discovery by hand: remote participants and endpoints asserted and
// withdrawn by an outside plug-in, grouped by cookie.
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

// Takes remote participants and endpoints from the caller, passes them to the manager through
// onAnnouncement and onRemoteEndpoint, and notes each one with its cookie so that it can be
// withdrawn later by key or as a group. A participant has to be known before its endpoints can be
// asserted. The notes are read and changed under the manager's mutex, which is released before the
// endpoint service or the manager's handlers are called. Removing a cookie only dissolves its
// group; the entities stay until withdrawn.
PRESParticipant *DISCDiscoveryPlugin_getParticipant(const DISCDiscoveryPlugin *self) {
    if (self == nullptr) {
        return nullptr;
    }
    // The lock covers reading the pointer only. The result can be null, a case
    // assertRemoteEndpoint tests for on the same field.
    REDALeafLock lock(self->manager->mutex);
    return self->manager->participant;
}

namespace {

// Returns false in every case, so a caller can fail in one expression, also behind ||, where the
// reason is written only if the left side was false. A null reason is allowed.
bool handFailure(std::uint32_t *reason, DISCHandFailureReason why) {
    if (reason != nullptr) {
        *reason = why;
    }
    return false;
}

bool sameCookieValue(const DISCCookieValue &a, const DISCCookieValue &b) {
    return std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

// Caller holds self->mutex: what was grouped under cookie is no longer.
void ungroup(DISCPluginManager *self, void *cookie) {
    OVX_ASSERT_HELD(self->mutex);
    // The entries stay in the maps with a null cookie. withdrawRemote can then reach them by key
    // but not as a group, since it does not accept a null cookie without a key.
    for (auto &entry : self->handParticipants) {
        if (entry.second == cookie) {
            entry.second = nullptr;
        }
    }
    for (auto &entry : self->handEndpoints) {
        if (entry.second.cookie == cookie) {
            entry.second.cookie = nullptr;
        }
    }
}

// The default unicast locators of a remote participant that this one sends
// to, chosen as discovery chooses them.
std::vector<OVXNetioLocator> usableLocators(PRESParticipant *participant, const PRESLocatorQosPolicy &list) {
    PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
    // Three lists are filled in by this call, but only the unicast one takes part in the choice.
    PRESParticipant_getLocators(participant, &unicast, &metaUnicast, &metaMulticast);
    const auto bounded = [](const PRESLocatorQosPolicy &l) {
        // The count is used as an array length, so it is forced into range: -1 becomes 0, and
        // anything above the maximum becomes the maximum.
        return static_cast<std::size_t>(std::clamp<DDS_Long>(l.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH));
    };
    return OVXNetioDestinations_choose(unicast.locators, bounded(unicast), list.locators, bounded(list));
}

// Withdraws one endpoint asserted by hand; false when it is not one.
bool withdrawEndpoint(DISCPluginManager *self, const MIGRtpsGuid &guid, bool isWriter, REDAWorker *worker) {
    PRESPsService *service = nullptr;
    {
        REDALeafLock lock(self->mutex);
        auto it = self->handEndpoints.find(guid);
        // The kind must match too: asking for a reader with a writer's guid returns false and
        // leaves the entry alone.
        if (it == self->handEndpoints.end() || it->second.isWriter != isWriter) {
            return false;
        }
        // Erasing under the lock, before the service is told, lets only one of two concurrent
        // withdrawals go on; the other finds no entry and returns false.
        self->handEndpoints.erase(it);
        service = self->handService;
    }
    std::uint32_t reason = 0;
    PRESPsService_removeRemoteEndpoint(service, &reason, &guid, worker);
    // A null record reports the endpoint as gone, where assertRemoteEndpoint passes its copy. The
    // service's answer above does not affect the result.
    onRemoteEndpoint(self, guid, isWriter, nullptr, worker);
    return true;
}

// What is grouped under cookie, of one kind.
std::vector<MIGRtpsGuid> groupOf(DISCPluginManager *self, DISCHandEntityKind kind, void *cookie) {
    std::vector<MIGRtpsGuid> out;
    // The guids are copied out because withdrawOne takes this mutex itself and erases from the
    // maps being walked here.
    REDALeafLock lock(self->mutex);
    if (kind == DISC_HAND_PARTICIPANT) {
        for (const auto &entry : self->handParticipants) {
            if (entry.second == cookie) {
                out.push_back(entry.first);
            }
        }
    } else {
        for (const auto &entry : self->handEndpoints) {
            // For DISC_HAND_WRITER the right side is true and writers match; for the other
            // endpoint kind it is false and readers match.
            if (entry.second.cookie == cookie && entry.second.isWriter == (kind == DISC_HAND_WRITER)) {
                out.push_back(entry.first);
            }
        }
    }
    return out;
}

bool withdrawOne(DISCPluginManager *self, DISCHandEntityKind kind, const MIGRtpsGuid &guid, REDAWorker *worker) {
    if (kind != DISC_HAND_PARTICIPANT) {
        return withdrawEndpoint(self, guid, kind == DISC_HAND_WRITER, worker);
    }
    {
        REDALeafLock lock(self->mutex);
        // Whether an entry was there does not matter: the result comes from dropRemote, so a
        // participant whose note could not be stored can still be withdrawn by key.
        self->handParticipants.erase(guid);
    }
    // The wire forgets it too when the loss is delivered (it may hear of it
    // again).
    return dropRemote(self, guid, DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED);
}

}  // namespace

bool DISCDiscoveryPlugin_assertCookie(DISCDiscoveryPlugin *self, std::uint32_t *reason, void *cookie,
                                      const DISCCookieValue *value, REDAWorker *) {
    if (self == nullptr || cookie == nullptr || value == nullptr) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    REDALeafLock lock(m->mutex);
    try {
        // The cookie's address is the key and the value is copied. Asserting the same address
        // again replaces the value and leaves its group as it is.
        m->cookies[cookie] = *value;
    } catch (const std::bad_alloc &) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    return true;
}

bool DISCDiscoveryPlugin_removeCookie(DISCDiscoveryPlugin *self, std::uint32_t *reason, void *cookie, REDAWorker *) {
    if (self == nullptr || cookie == nullptr) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    REDALeafLock lock(m->mutex);
    // An address that was never asserted as a cookie fails here, before any group is touched.
    if (m->cookies.erase(cookie) == 0) {
        return handFailure(reason, DISC_HAND_FAILURE_NOT_FOUND);
    }
    ungroup(m, cookie);
    return true;
}

bool DISCDiscoveryPlugin_removeCookieByValue(DISCDiscoveryPlugin *self, std::uint32_t *reason,
                                             const DISCCookieValue *value, REDAWorker *) {
    if (self == nullptr || value == nullptr) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    REDALeafLock lock(m->mutex);
    bool found = false;
    // Several addresses may carry equal values, so the search goes on after a match: with two
    // equal cookies, both are removed and both groups dissolved.
    for (auto it = m->cookies.begin(); it != m->cookies.end();) {
        if (sameCookieValue(it->second, *value)) {
            // Comes before the erase, which would invalidate the iterator that supplies the
            // address.
            ungroup(m, it->first);
            it = m->cookies.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found || handFailure(reason, DISC_HAND_FAILURE_NOT_FOUND);
}

bool DISCDiscoveryPlugin_assertRemoteParticipant(DISCDiscoveryPlugin *self, std::uint32_t *reason,
                                                 const DISCParticipantRecord *record, const DISCChangeInfo *,
                                                 void *cookie, REDAWorker *worker) {
    // The test of parameter also meets the precondition of copyAnnouncement, which dereferences
    // it.
    if (self == nullptr || record == nullptr || record->parameter == nullptr) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    if (OVXOsapiGuid_samePrefix(record->key, m->member->guid) ||
        DISCPluginManager_isParticipantOfThisProcess(&record->key)) {
        return handFailure(reason, DISC_HAND_FAILURE_REFUSED);
    }
    std::uint64_t revision = 0;
    {
        REDALeafLock lock(m->mutex);
        // Every assertion counts as new data: the plug-in asserts again
        // what changed.
        revision = ++m->handRevision;
    }
    AnnouncementPtr announcement;
    try {
        // Setting the top bit turns a count of 5 into 2^63 + 5. Revisions made here keep their
        // order among themselves and differ from any revision with that bit clear.
        announcement = copyAnnouncement(*record, revision | (std::uint64_t{1} << 63));
    } catch (const std::bad_alloc &) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    if (onAnnouncement(m, announcement, worker) == DISC_WIRE_PARTICIPANT_REFUSED) {
        return handFailure(reason, DISC_HAND_FAILURE_REFUSED);
    }
    {
        REDALeafLock lock(m->mutex);
        try {
            // Asserting again under another cookie moves the participant to that cookie's group. A
            // null cookie leaves it in none.
            m->handParticipants[record->key] = cookie;
        } catch (const std::bad_alloc &) {
            // Known, but not withdrawn with its cookie.
        }
    }
    return true;
}

bool DISCDiscoveryPlugin_assertRemoteEndpoint(DISCDiscoveryPlugin *self, std::uint32_t *reason, PRESPsService *service,
                                              const PRESPsRemoteEndpointRecord *record, const OVXNetioLocator *locators,
                                              DDS_Long count, const DISCChangeInfo *, void *cookie,
                                              REDAWorker *worker) {
    // Null locators are accepted with a count of zero, which selects the participant's default
    // locators further down.
    if (self == nullptr || service == nullptr || record == nullptr || (count > 0 && locators == nullptr)) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    const MIGRtpsGuid &guid = record->guid;
    if (OVXOsapiGuid_samePrefix(guid, m->member->guid) || DISCPluginManager_isParticipantOfThisProcess(&guid)) {
        return handFailure(reason, DISC_HAND_FAILURE_REFUSED);
    }
    const MIGRtpsGuid participantGuid = MIGRtpsGuid_participantOf(guid);
    PRESParticipant *participant = nullptr;
    AnnouncementPtr announcement;
    {
        REDALeafLock lock(m->mutex);
        participant = m->participant;
        if (m->shutdown || participant == nullptr) {
            return handFailure(reason, DISC_HAND_FAILURE_NONE);
        }
        if (PRESParticipant_isRemoteEndpointIgnored(participant, &guid)) {
            return handFailure(reason, DISC_HAND_FAILURE_REFUSED);
        }
        auto it = m->remotes.find(participantGuid);
        if (it == m->remotes.end()) {
            return handFailure(reason, DISC_HAND_FAILURE_NO_PARTICIPANT);
        }
        // Holding the shared pointer keeps the announcement and its parameter alive after the lock
        // is released, even if the participant is dropped meanwhile.
        announcement = it->second->announcement;
    }
    std::shared_ptr<PRESPsRemoteEndpointRecord> copy;
    std::vector<OVXNetioLocator> chosen;
    try {
        copy = std::make_shared<PRESPsRemoteEndpointRecord>(*record);
        const DISCParticipantParameter &p = announcement->parameter;
        // Zero counts as not given, here and for the protocol version, and is filled in from the
        // participant's announcement. Only the copy changes, not the caller's record.
        if (copy->vendorId == 0) {
            copy->vendorId = p.vendorId;
        }
        if (copy->protocolVersion == 0) {
            copy->protocolVersion = p.protocolVersion;
        }
        if (count > 0) {
            // Locators given by the caller are used as they are, up to the maximum length, without
            // the selection that usableLocators makes.
            chosen.assign(locators, locators + std::min<DDS_Long>(count, PRES_LOCATOR_LIST_MAX_LENGTH));
        } else {
            chosen = usableLocators(participant, p.defaultUnicastLocators);
        }
        // Its participant's builtin endpoints receive on its metatraffic
        // locators.
        std::vector<OVXNetioLocator> meta = usableLocators(participant, p.metatrafficUnicastLocators);
        // With no usable metatraffic locator, the builtin endpoints are reached on the default
        // unicast ones.
        if (meta.empty()) {
            meta = usableLocators(participant, p.defaultUnicastLocators);
        }
        PRESPsService_setRemoteParticipantLocators(service, MIGRtpsGuid_prefix(guid), meta.data(),
                                                   static_cast<DDS_Long>(meta.size()));
    } catch (const std::bad_alloc &) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    std::uint32_t presReason = 0;
    if (!PRESPsService_assertRemoteEndpoint(service, &presReason, copy.get(), chosen.empty() ? nullptr : chosen.data(),
                                            static_cast<DDS_Long>(chosen.size()), worker)) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    bool stillKnown = false;
    {
        REDALeafLock lock(m->mutex);
        // The lock was free while the service was called, so the participant may have been lost or
        // the manager shut down since the first lookup.
        stillKnown = !m->shutdown && m->remotes.count(participantGuid) != 0;
        if (stillKnown) {
            try {
                m->handEndpoints[guid] = {record->isWriter, cookie};
                m->handService = service;
            } catch (const std::bad_alloc &) {
                // Without a note the endpoint could not be withdrawn by hand, so a failed
                // allocation takes the same way back as a lost participant.
                stillKnown = false;
            }
        }
    }
    if (!stillKnown) {
        // Its participant went meanwhile: so does the endpoint.
        PRESPsService_removeRemoteEndpoint(service, &presReason, &guid, worker);
        return handFailure(reason, DISC_HAND_FAILURE_NO_PARTICIPANT);
    }
    // Reported last, once the service has accepted the endpoint and it is noted for withdrawal.
    // The handler gets the completed copy, not the caller's record.
    onRemoteEndpoint(m, guid, record->isWriter, copy, worker);
    return true;
}

bool DISCDiscoveryPlugin_withdrawRemote(DISCDiscoveryPlugin *self, std::uint32_t *reason, DISCHandEntityKind kind,
                                        const MIGRtpsGuid *key, void *cookie, const DISCChangeInfo *,
                                        REDAWorker *worker) {
    if (self == nullptr || (key == nullptr && cookie == nullptr)) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    if (key != nullptr) {
        // A key takes precedence: when both are given, the cookie is ignored and just this one
        // entity is withdrawn.
        return withdrawOne(m, kind, *key, worker) || handFailure(reason, DISC_HAND_FAILURE_NOT_FOUND);
    }
    std::vector<MIGRtpsGuid> group;
    try {
        group = groupOf(m, kind, cookie);
    } catch (const std::bad_alloc &) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    // Members that vanished since the group was listed are passed over, and an empty group also
    // counts as success.
    for (const MIGRtpsGuid &guid : group) {
        withdrawOne(m, kind, guid, worker);
    }
    return true;
}
