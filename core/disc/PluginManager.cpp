// The plug-in manager's life and queries (PluginManager.h).
#include "core/disc/PluginManagerImpl.h"

using namespace discpluginmanager;

// Creates, queries and takes down the manager that ties one participant to discovery. Creation
// installs the participant's discovery hook and files the manager's BusMember in a process-wide
// registry; shutdown undoes both, and deletion runs shutdown before it frees anything. The
// manager's mutex guards the remote tables, the builtin-topic slots and the plug-in flags, while
// the member has its own mutex for what the bus uses. The usual pattern is to copy or swap
// pointers out under a lock, then call plug-ins, readers or peers with it released.
const DISCPluginManagerProperty DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT = {
    0, 0, 0, 0, nullptr, 0, 256, {16, -1, -1, 4}, {64, -1, -1, 16}, {64, -1, -1, 16}, 0, 1,
};

namespace discpluginmanager {

// Works on the list takeToldPlugins collected earlier, because listeners run without the manager's
// mutex. Each call gets a fresh copy of the GUID, good for that call only.
void tellOutsidePluginsDeleted(DISCPluginManager *self, const std::vector<DISCDiscoveryPlugin *> &plugins) {
    const MIGRtpsGuid key = self->member->guid;
    for (DISCDiscoveryPlugin *plugin : plugins) {
        if (plugin->listener->onBeforeLocalParticipantDeletedCallback != nullptr) {
            MIGRtpsGuid copy = key;
            plugin->listener->onBeforeLocalParticipantDeletedCallback(plugin, nullptr, &copy, &plugin->param);
        }
    }
}

// Collects the plug-ins that were told of the enabling and clears their flag, so that none hears
// of the deletion twice. With only set, just that plug-in is considered; NULL takes them all. The
// caller holds the mutex and makes the calls after releasing it.
bool takeToldPlugins(DISCPluginManager *self, std::vector<DISCDiscoveryPlugin *> *told, DISCDiscoveryPlugin *only) {
    OVX_ASSERT_HELD(self->mutex);
    try {
        for (DISCDiscoveryPlugin *plugin : self->outsidePlugins) {
            if (plugin->toldEnabled && (only == nullptr || plugin == only)) {
                told->push_back(plugin);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The flags are cleared in a second pass, once nothing can throw any more: an allocation
    // failure above returns false with every flag still set.
    for (DISCDiscoveryPlugin *plugin : *told) {
        plugin->toldEnabled = false;
    }
    return true;
}

}  // namespace discpluginmanager

namespace {

// The participant's deletion shuts the manager down but does not free it; the object stays until
// DISCPluginManager_delete. No worker is at hand here, so NULL is passed on.
void onParticipantDeleted(void *data, PRESParticipant *) {
    DISCPluginManager_shutdown(static_cast<DISCPluginManager *>(data), nullptr);
}

// Puts a shared pointer of its own on the heap behind the opaque hold. The record stays readable
// even when the table drops or replaces that announcement, until DISCParticipantRecordRef_release
// is called. On failure ref is left untouched.
bool makeRef(const AnnouncementPtr &announcement, DISCParticipantRecordRef *ref) {
    auto *hold = OVXOsapiHeap_allocateStructure<AnnouncementPtr>("DISCParticipantRecordRef");
    if (hold == nullptr) {
        return false;
    }
    new (hold) AnnouncementPtr(announcement);
    ref->record = &announcement->record;
    ref->hold = hold;
    return true;
}

}  // namespace

void DISCParticipantRecordRef_release(DISCParticipantRecordRef *self) {
    if (self == nullptr || self->hold == nullptr) {
        return;
    }
    auto *hold = static_cast<AnnouncementPtr *>(self->hold);
    // The shared pointer was built with placement new, so it is destroyed by hand before its
    // storage is freed; freeing alone would never give up its reference to the announcement.
    hold->~AnnouncementPtr();
    OVXOsapiHeap_freeStructure(hold);
    // Clearing both fields makes a second release do nothing.
    self->hold = nullptr;
    self->record = nullptr;
}

DISCPluginManager *DISCPluginManager_new(PRESParticipant *participant, OVXEvent *event, REDAExclusiveArea *,
                                         REDAExclusiveArea *, const DISCPluginManagerProperty *property, REDAWorker *) {
    static const char *const METHOD_NAME = "DISCPluginManager_new";
    if (participant == nullptr || event == nullptr || property == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             participant == nullptr ? "participant"
                             : event == nullptr     ? "event"
                                                    : "property");
        return nullptr;
    }
    DISCPluginManager *self = nullptr;
    // Creation can fail in two ways: the heap returns NULL, or copying the tag or making the
    // member throws. Both end with self NULL and share the log message below.
    try {
        self = OVXOsapiHeap_new<DISCPluginManager>("DISCPluginManager");
        if (self != nullptr) {
            // Kept apart from the string so that an empty tag and no tag remain distinct.
            self->hasDomainTag = property->domainTag != nullptr;
            self->domainTag = self->hasDomainTag ? property->domainTag : "";
            self->member = std::make_shared<BusMember>();
        }
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(self);
        self = nullptr;
    }
    if (self == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                             "plug-in manager");
        return nullptr;
    }
    self->event = event;
    self->property = *property;
    // The caller's string need not outlive this call. The text lives in self->domainTag, and
    // DISCPluginManager_getProperty puts a pointer to it back into the copy it hands out.
    self->property.domainTag = nullptr;
    self->participant = participant;
    self->member->manager = self;
    self->member->guid = *PRESParticipant_getGuidRef(participant);
    // Endpoints tell discovery of their announcements by GUID, which finds
    // no manager until this one is a member: registering first changes
    // nothing for endpoints that exist already.
    static const PRESDiscoveryHooks kDiscoveryHooks{DISCPluginManager_setLocalEndpoint};
    PRESDiscoveryHooks_register(&kDiscoveryHooks);
    PRESParticipantDiscoveryHook hook{};
    hook.data = self;
    hook.onEnabled = onEnabled;
    hook.onChanged = onChanged;
    hook.onLivelinessAsserted = onLivelinessAsserted;
    hook.onRemoteParticipantIgnored = onRemoteParticipantIgnored;
    hook.onRemoteEndpointIgnored = onRemoteEndpointIgnored;
    hook.onDeleted = onParticipantDeleted;
    if (!PRESParticipant_setDiscoveryHook(participant, &hook)) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                             "plug-in manager (participant already has one)");
        // The manager is not in the registry yet, so it can simply be deleted when the hook is
        // refused.
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    try {
        MemberRegistry &registry = memberRegistry();
        REDALeafLock lock(registry.mutex);
        registry.members[prefixOf(self->member->guid)] = self->member;
    } catch (const std::bad_alloc &) {
        // Its endpoints then stay unknown to the others' builtin readers.
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "endpoint registry");
    }
    return self;
}

// Only the first call does the work; the flag turns later ones into an immediate true. State is
// taken out under the mutex, and the plug-ins, timers and peers are dealt with after it is
// released. The manager itself stays allocated, so queries still work and find empty tables.
bool DISCPluginManager_shutdown(DISCPluginManager *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    PRESParticipant *participant = nullptr;
    bool joined = false;
    OVXEventHandle announcer = 0;
    OVXEventHandle drainEvent = 0;
    RemoteTable remotes;
    std::vector<DISCDiscoveryPlugin *> told;
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->shutdown) {
            return true;
        }
        self->shutdown = true;
        participant = self->participant;
        // The local copy serves to remove the hook at the very end, while the manager already
        // shows no participant.
        self->participant = nullptr;
        joined = self->joined;
        announcer = self->announcer;
        self->announcer = 0;
        // Taken out whole (no allocation): their timers are cancelled
        // below, with no lock held.
        remotes.swap(self->remotes);
        for (const auto &entry : remotes) {
            // Others may still hold the shared record after it has left the table, and the flag
            // tells them it is gone.
            entry.second->lost.store(true);
        }
        self->remoteEndpoints.clear();
        self->pending.clear();
        drainEvent = self->drainEvent;
        self->drainEvent = 0;
        if (!takeToldPlugins(self, &told)) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
        }
        // A delivery to the owner on another thread ends before the owner
        // goes on tearing down.
        const std::uint64_t me = OVXOsapiThread_getCurrentThreadId();
        // When this thread is itself the one delivering, it does not wait, since it would be
        // waiting for its own delivery to end.
        self->drained.wait(lock, [self, me] { return !self->draining || self->drainingThread == me; });
    }
    tellOutsidePluginsDeleted(self, told);
    {
        MemberRegistry &registry = memberRegistry();
        REDALeafLock lock(registry.mutex);
        auto it = registry.members.find(prefixOf(self->member->guid));
        // The registry is keyed by GUID prefix, and a later manager with the same prefix
        // overwrites the entry. Comparing the member keeps this shutdown from erasing that newer
        // one.
        if (it != registry.members.end() && it->second == self->member) {
            registry.members.erase(it);
            // Dropping the oldest entry first keeps the list at kDepartedMax entries at most. The
            // time stored with each prefix tells how long ago the participant left.
            if (registry.departed.size() >= kDepartedMax) {
                registry.departed.pop_front();
            }
            registry.departed.emplace_back(prefixOf(self->member->guid), OVXOsapi_monotonicNs());
        }
    }
    // Nothing more reaches this manager, and others see it leave.
    std::uint64_t leaveSequence = 0;
    {
        std::unique_lock<std::mutex> lock(self->member->mutex);
        self->member->closed = true;
        self->member->endpoints.clear();
        leaveSequence = self->member->nextSequence++;
        // The wait releases the member's mutex so that deliveries under way can finish. The
        // current announcement is dropped only afterwards, when none of them can still need it.
        self->member->idle.wait(lock, [self] { return self->member->inflight == 0; });
        self->member->current.reset();
    }
    OVXEvent_cancel(self->event, announcer);
    if (drainEvent != 0) {
        OVXEvent_cancel(self->event, drainEvent);
    }
    for (const auto &entry : remotes) {
        cancelLease(self, {entry.second->lease, entry.second->leaseKey});
    }
    // A manager that never joined has no peers to tell. Otherwise each peer the bus returns runs
    // onLeave on this thread, with the sequence number taken when the member closed.
    if (joined) {
        const MIGRtpsGuid guid = self->member->guid;
        for (const MemberPtr &peer : busLeave(domainKeyOf(self), self->member.get())) {
            deliverTo(peer, [&](DISCPluginManager *to) { onLeave(to, guid, leaveSequence, worker); });
        }
    }
    if (participant != nullptr) {
        PRESParticipant_setDiscoveryHook(participant, nullptr);
    }
    return true;
}

bool DISCPluginManager_delete(DISCPluginManager *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    DISCPluginManager_shutdown(self, worker);
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        // Shutdown does not wait for plug-in calls still running on other threads. They must end
        // before the plug-ins and the manager are freed.
        self->pluginIdle.wait(lock, [self] { return self->pluginCalls == 0; });
    }
    for (DISCDiscoveryPlugin *plugin : self->outsidePlugins) {
        OVXOsapiHeap_delete(plugin);
    }
    OVXOsapiHeap_delete(self);
    return true;
}

bool DISCPluginManager_getProperty(const DISCPluginManager *self, DISCPluginManagerProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    *property = self->property;
    // This points into the manager, so the caller may use it only while the manager lives.
    property->domainTag = self->hasDomainTag ? self->domainTag.c_str() : nullptr;
    return true;
}

// The snapshot of what is known and the registration happen under one lock, so a participant or
// endpoint is either in the replay or comes later through the normal feed, with no gap between.
// The replay then runs on the calling thread without the lock.
bool DISCPluginManager_registerBuiltinTopic(DISCPluginManager *self, DISCBuiltinTopicKind kind,
                                            DISCBuiltinTopicTransform transform, const DISCBuiltinTopicReader *reader,
                                            void *poolRecord, REDAWorker *worker) {
    if (self == nullptr || kind < 0 || kind >= DISC_BUILTIN_TOPIC_KIND_COUNT || transform == nullptr ||
        reader == nullptr || reader->takeSample == nullptr || reader->returnSample == nullptr ||
        reader->store == nullptr || reader->dispose == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, "DISCPluginManager_registerBuiltinTopic",
                             OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "builtin topic");
        return false;
    }
    std::vector<AnnouncementPtr> known;
    std::vector<std::pair<MIGRtpsGuid, EndpointPtr>> knownEndpoints;
    DISCPluginManager::BuiltinTopic topic;
    {
        REDALeafLock lock(self->mutex);
        if (self->builtin[kind].registered) {
            return false;
        }
        topic.registered = true;
        topic.transform = transform;
        topic.reader = *reader;
        topic.poolRecord = poolRecord;
        try {
            if (kind == DISC_BUILTIN_TOPIC_PARTICIPANT) {
                for (const auto &entry : self->remotes) {
                    known.push_back(entry.second->announcement);
                }
            }
            // One flag serves both endpoint kinds: for publications it is true and selects the
            // writers, for subscriptions it is false and selects the readers. The topic kind
            // matches neither branch and gets no replay.
            const bool writers = kind == DISC_BUILTIN_TOPIC_PUBLICATION;
            if (writers || kind == DISC_BUILTIN_TOPIC_SUBSCRIPTION) {
                for (const auto &entry : self->remoteEndpoints) {
                    if (entry.second.isWriter == writers) {
                        knownEndpoints.emplace_back(entry.first, entry.second.record);
                    }
                }
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        // Stored last, so that running out of memory while copying leaves the kind unregistered
        // and free for another attempt.
        self->builtin[kind] = topic;
    }
    (void)worker;
    // The copied shared pointers keep these records alive even if their participant leaves during
    // the replay.
    for (const AnnouncementPtr &a : known) {
        feed(topic, a->record.key, &a->record);
    }
    for (const auto &e : knownEndpoints) {
        feed(topic, e.first, e.second.get());
    }
    return true;
}

bool DISCPluginManager_unregisterBuiltinTopic(DISCPluginManager *self, DISCBuiltinTopicKind kind, REDAWorker *) {
    if (self == nullptr || kind < 0 || kind >= DISC_BUILTIN_TOPIC_KIND_COUNT) {
        return false;
    }
    std::unique_lock<std::mutex> lock(self->mutex);
    const bool was = self->builtin[kind].registered;
    // Emptying the slot before the wait keeps new deliveries from picking up the reader while the
    // one under way ends.
    self->builtin[kind] = {};
    // The reader may go once no delivery to it is under way elsewhere.
    const std::uint64_t me = OVXOsapiThread_getCurrentThreadId();
    self->drained.wait(lock, [self, me] { return !self->draining || self->drainingThread == me; });
    return was;
}

DDS_Long DISCPluginManager_getRemoteParticipantCount(const DISCPluginManager *self) {
    if (self == nullptr) {
        return 0;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(self->remotes.size());
}

// With five participants known and a capacity of 2, two GUIDs are written and *count becomes 5. A
// capacity of 0 with NULL guids therefore just asks for the size, though the table may change
// before the next call.
bool DISCPluginManager_getRemoteParticipantGuids(const DISCPluginManager *self, MIGRtpsGuid *guids, DDS_Long capacity,
                                                 DDS_Long *count) {
    if (self == nullptr || count == nullptr || (capacity > 0 && guids == nullptr)) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    DDS_Long i = 0;
    for (const auto &entry : self->remotes) {
        if (i < capacity) {
            guids[i] = entry.first;
        }
        ++i;
    }
    *count = i;
    return true;
}

bool DISCPluginManager_getRemoteParticipant(const DISCPluginManager *self, const MIGRtpsGuid *guid,
                                            DISCParticipantRecordRef *ref) {
    if (self == nullptr || guid == nullptr || ref == nullptr) {
        return false;
    }
    *ref = {nullptr, nullptr};
    // Only the shared pointer is copied under the mutex; makeRef allocates after it is released.
    // As ref was cleared first, releasing it after a failure does no harm.
    AnnouncementPtr announcement;
    {
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(*guid);
        if (it == self->remotes.end()) {
            return false;
        }
        announcement = it->second->announcement;
    }
    return makeRef(announcement, ref);
}

bool DISCPluginManager_resumeEndpointDiscovery(DISCPluginManager *self, const MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    // Nothing is restarted here; the answer is only whether the table holds the participant.
    return self->remotes.count(*guid) != 0;
}

void DISCPluginManager_setParticipantPlugin(DISCPluginManager *self, DISCSimpleParticipantDiscoveryBasePlugin *plugin) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
        // Only the pointer is stored, so the plug-in has to clear it with NULL before it goes
        // away.
        self->participantPlugin = plugin;
    }
}

bool DISCPluginManager_getLocalParticipant(const DISCPluginManager *self, DISCParticipantRecordRef *ref) {
    if (self == nullptr || ref == nullptr) {
        return false;
    }
    *ref = {nullptr, nullptr};
    AnnouncementPtr current;
    {
        std::lock_guard<std::mutex> lock(self->member->mutex);
        // The announcement belongs to the member, hence the member's mutex and not the manager's.
        // It is NULL again after shutdown, which makes this return false as it does before
        // enabling.
        current = self->member->current;
    }
    return current != nullptr && makeRef(current, ref);
}
