// What the files of the plug-in manager share: the manager and its
// records, the domain bus, and what one file calls in another. Only
// core/disc/PluginManager*.cpp include it.
#pragma once

#include "core/disc/PluginManager.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/disc/RemoteParticipant.h"
#include "core/disc/SimpleDiscovery.h"
#include "core/netio/Destinations.h"
#include "core/pres/Hooks.h"
#include "core/pres/service/PsRemote.h"
#include "dds_c/dds_c_transport.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/LockOrder.h"

namespace discpluginmanager {

const char *const kModule = "DISCPluginManager";

// One announcement of a participant: immutable once published, shared by
// every manager that keeps it. The record's pointers refer to the storage
// next to it.
struct Announcement {
    PRESParticipantAnnouncedData data;
    std::vector<PRESProperty> properties;
    std::uint64_t sequence = 0;  // per announcer, increasing
    std::uint64_t revision = 0;  // changes with the announced data
    DISCParticipantParameter parameter{};
    DISCParticipantRecord record{};

    Announcement() = default;
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;
};

using AnnouncementPtr = std::shared_ptr<const Announcement>;

using EndpointPtr = std::shared_ptr<const PRESPsRemoteEndpointRecord>;

// A participant's own endpoint, or one of another participant, as
// discovery knows it.
struct KnownEndpoint {
    bool isWriter = false;
    EndpointPtr record;
};

// A participant on the bus. Deliveries to it are counted so that leaving
// waits for the ones in progress.
struct BusMember {
    DISCPluginManager *manager = nullptr;
    MIGRtpsGuid guid{};
    std::mutex mutex;
    std::condition_variable idle;
    // Guarded by mutex.
    bool closed = false;
    int inflight = 0;
    std::uint64_t nextSequence = 1;
    AnnouncementPtr current;
    // The participant's own announced endpoints, by GUID.
    std::map<MIGRtpsGuid, KnownEndpoint, OVXOsapiGuidLess> endpoints;
};

using MemberPtr = std::shared_ptr<BusMember>;

struct DomainKey {
    DDS_Long domainId;
    std::string tag;
    bool operator<(const DomainKey &o) const { return std::tie(domainId, tag) < std::tie(o.domainId, o.tag); }
};

// Every manager of the process by its participant's GUID prefix, so that
// the endpoints of a participant reach their manager.
struct MemberRegistry {
    std::mutex mutex;
    std::map<MIGRtpsGuid, MemberPtr, OVXOsapiGuidLess> members;  // objectId 0
    // Participants of this process that went lately: their last
    // announcements may still be in flight on the wire, and must not bring
    // them back to life in the other participants' tables.
    std::deque<std::pair<MIGRtpsGuid, std::int64_t>> departed;  // monotonic ns
};

constexpr std::int64_t kDepartedGraceNs = 10 * 1000000000LL;

constexpr std::size_t kDepartedMax = 256;

using RemoteTable = std::map<MIGRtpsGuid, DISCRemoteParticipantPtr, OVXOsapiGuidLess>;

// A lease timer taken out of a remote entry, cancelled with no lock held.
struct PendingLease {
    OVXEventHandle handle;
    MIGRtpsGuid *key;
};

}  // namespace discpluginmanager

struct DISCPluginManager {
    // ENDPOINT: a remote endpoint's announcement (endpoint), or that it
    // went (endpoint NULL).
    enum class NotificationKind { DISCOVERED, CHANGED, LOST, ENDPOINT };
    struct Notification {
        NotificationKind kind;
        discpluginmanager::AnnouncementPtr announcement;  // DISCOVERED, CHANGED
        MIGRtpsGuid guid;
        DISCRemoteParticipantLostReason reason;
        bool isWriter = false;                    // ENDPOINT
        discpluginmanager::EndpointPtr endpoint;  // ENDPOINT
        // ENDPOINT gone: the service it was asserted in by hand, else NULL.
        PRESPsService *handService = nullptr;
    };
    struct HandEndpoint {
        bool isWriter = false;
        void *cookie = nullptr;
    };
    struct BuiltinTopic {
        bool registered = false;
        DISCBuiltinTopicTransform transform = nullptr;
        DISCBuiltinTopicReader reader{};
        void *poolRecord = nullptr;
    };

    // Read-only after creation.
    OVXEvent *event = nullptr;
    DISCPluginManagerProperty property{};
    bool hasDomainTag = false;
    std::string domainTag;
    discpluginmanager::MemberPtr member;

    mutable std::mutex mutex;
    std::condition_variable drained;
    // Guarded by mutex.
    PRESParticipant *participant = nullptr;  // cleared at shutdown
    DISCSimpleParticipantDiscoveryBasePlugin *participantPlugin = nullptr;
    bool joined = false;
    bool shutdown = false;
    std::uint64_t revision = 1;
    OVXEventHandle announcer = 0;
    discpluginmanager::RemoteTable remotes;
    // The endpoints of the remote participants, by GUID.
    std::map<MIGRtpsGuid, discpluginmanager::KnownEndpoint, OVXOsapiGuidLess> remoteEndpoints;
    // The sequence at which a participant left, and when: older
    // announcements of it are stale. A mark is forgotten once nothing sent
    // before the leave can still be in flight (kDepartedGraceNs), so a
    // process that sees participants come and go keeps no more than those
    // of the last seconds.
    struct Departure {
        std::uint64_t sequence;
        std::int64_t at;  // monotonic ns
    };
    std::map<MIGRtpsGuid, Departure, OVXOsapiGuidLess> departed;
    BuiltinTopic builtin[DISC_BUILTIN_TOPIC_KIND_COUNT];
    std::deque<Notification> pending;
    // The delivery of pending notifications posted on the participant's
    // event thread (0: none posted).
    OVXEventHandle drainEvent = 0;
    bool draining = false;
    std::uint64_t drainingThread = 0;
    // Outside discovery plug-ins, in registration order, and the calls
    // into them under way.
    std::vector<DISCDiscoveryPlugin *> outsidePlugins;
    int pluginCalls = 0;
    std::condition_variable pluginIdle;
    // Discovery by hand: cookies, and what was asserted (with its cookie).
    std::map<void *, DISCCookieValue> cookies;
    std::map<MIGRtpsGuid, void *, OVXOsapiGuidLess> handParticipants;
    std::map<MIGRtpsGuid, HandEndpoint, OVXOsapiGuidLess> handEndpoints;
    PRESPsService *handService = nullptr;
    std::uint64_t handRevision = 0;

    // The wire plug-in; its own leaf mutex, never held during a callback.
    std::mutex wireMutex;
    std::condition_variable wireIdle;
    DISCPluginManagerWire wire{};
    int wireCalls = 0;
};

struct DISCDiscoveryPlugin {
    DISCPluginManager *manager;
    DISCDiscoveryPluginKind kind;
    const DISCDiscoveryPluginListener *listener;
    void *param;
    void *userData = nullptr;
    // Guarded by the manager's mutex.
    bool toldEnabled = false;
};

namespace discpluginmanager {

// Which outside plug-ins hear an event.
enum class Audience { ALL, ENDPOINT, TOLD_ENABLED };

using BuiltinTopics = std::array<DISCPluginManager::BuiltinTopic, DISC_BUILTIN_TOPIC_KIND_COUNT>;

// ---- PluginManagerAnnouncement.cpp

// Builds the announcement of a participant. Throws bad_alloc.
std::shared_ptr<Announcement> buildAnnouncement(PRESParticipant *participant, DDS_UnsignedLong builtinEndpoints,
                                                std::uint64_t revision);
// A copy of a record heard from another process, with storage of its own.
// Throws bad_alloc.
std::shared_ptr<Announcement> copyAnnouncement(const DISCParticipantRecord &record, std::uint64_t revision);

// ---- PluginManagerBus.cpp

// Never destroyed: a participant the application did not delete keeps its
// receive threads running while static objects are torn down at exit.
MemberRegistry &memberRegistry();
MIGRtpsGuid prefixOf(const MIGRtpsGuid &guid);
MemberPtr findMember(const MIGRtpsGuid &guid);
// Throws bad_alloc (nothing joined then).
std::vector<MemberPtr> busJoin(const DomainKey &key, const MemberPtr &member);
std::vector<MemberPtr> busPeers(const DomainKey &key, const BusMember *self);
// Never throws: the removal itself does not allocate; the peer list is
// returned empty when it cannot be built.
std::vector<MemberPtr> busLeave(const DomainKey &key, const BusMember *self);

// ---- PluginManagerDelivery.cpp

DDS_UnsignedLong builtinEndpointsOf(const DISCPluginManager *);
// Caller holds self->mutex. A notification that cannot be queued is lost
// with a log line; the table stays right. Notifications are delivered on
// the participant's own event thread, as from the wire: the thread of
// another participant that announces holds that participant's areas, and
// must not enter this one's (its readers and listeners).
void enqueue(DISCPluginManager *self, DISCPluginManager::Notification notification);
// Files a discovered (record) or gone (NULL) entity in a builtin reader.
void feed(const DISCPluginManager::BuiltinTopic &topic, const MIGRtpsGuid &key, const void *record);
// Delivers the queued notifications in order, unless another thread is at
// it (it then delivers these too). No lock is held during a delivery.
void drain(DISCPluginManager *self, REDAWorker *worker);
// Caller holds self->mutex. The endpoints of a participant that goes go
// first.
void loseEndpointsOf(DISCPluginManager *self, const MIGRtpsGuid &participant);
// An endpoint of another participant was announced (record) or withdrawn
// (NULL), on the announcer's thread.
void onRemoteEndpoint(DISCPluginManager *self, const MIGRtpsGuid &guid, bool isWriter, const EndpointPtr &record,
                      REDAWorker *);

// ---- PluginManagerRemotes.cpp

void cancelLease(DISCPluginManager *self, const PendingLease &lease);
// Caller holds self->mutex: the remote's lease runs again from now, as long
// as its announcement says.
void renewLease(DISCRemoteParticipant &remote, std::int64_t now);
// The lease of a remote participant ran out on this participant's event
// thread: lost when no announcement came meanwhile, else watched again.
bool onLeaseTimer(void *data, void *param, REDAWorker *worker);
// An announcement heard on the bus (on the announcer's thread) or on the
// wire; *filed (when given) is the record kept for it, unless refused.
DISCWireParticipantResult onAnnouncement(DISCPluginManager *self, const AnnouncementPtr &announcement, REDAWorker *,
                                         DISCRemoteParticipantPtr *filed = nullptr);
// A participant left the bus.
void onLeave(DISCPluginManager *self, const MIGRtpsGuid &guid, std::uint64_t sequence, REDAWorker *);
// Caller holds self->mutex: the remote participant of it leaves the table
// (marked lost), its endpoints first, and its loss is queued. Its lease
// timer, if any, is the caller's to cancel with no lock held.
PendingLease loseRemoteLocked(DISCPluginManager *self, RemoteTable::iterator it,
                              DISCRemoteParticipantLostReason reason);
// Loses a remote participant now; false when it is not known.
bool dropRemote(DISCPluginManager *self, const MIGRtpsGuid &guid, DISCRemoteParticipantLostReason reason);
void onRemoteParticipantIgnored(void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *);
void onRemoteEndpointIgnored(void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *worker);

// ---- PluginManagerLocal.cpp

// A copy of a member's endpoints (empty when closed or out of heap).
std::vector<std::pair<MIGRtpsGuid, KnownEndpoint>> endpointsOf(const MemberPtr &member);
// The participant is enabled: join the bus, announce, hear the others.
void onEnabled(void *data, PRESParticipant *, REDAWorker *worker);
void onChanged(void *data, PRESParticipant *, REDAWorker *worker);
void onLivelinessAsserted(void *data, PRESParticipant *, REDAWorker *worker);

// ---- PluginManager.cpp

// The plug-ins told of the enabling hear that the participant goes, once.
void tellOutsidePluginsDeleted(DISCPluginManager *self, const std::vector<DISCDiscoveryPlugin *> &plugins);
// Caller holds self->mutex. Takes out the plug-ins told of the enabling;
// false when they cannot be listed (none is then told).
bool takeToldPlugins(DISCPluginManager *self, std::vector<DISCDiscoveryPlugin *> *told,
                     DISCDiscoveryPlugin *only = nullptr);

// ---- Called from several files

inline DomainKey domainKeyOf(const DISCPluginManager *self) { return {self->property.domainId, self->domainTag}; }

// Runs call with the wire installed now, counted so that removing the
// wire waits for it.
template <typename Call>
void callWire(DISCPluginManager *self, Call call) {
    DISCPluginManagerWire wire{};
    {
        REDALeafLock lock(self->wireMutex);
        if (self->wire.data == nullptr) {
            return;
        }
        wire = self->wire;
        ++self->wireCalls;
    }
    call(wire);
    REDALeafLock lock(self->wireMutex);
    OVX_ASSERT(self->wireCalls > 0);
    if (--self->wireCalls == 0) {
        self->wireIdle.notify_all();
    }
}

// Runs call with each outside plug-in of the audience registered now, with
// nothing held; unregistering waits for it.
template <typename Call>
void callPlugins(DISCPluginManager *self, Audience audience, Call call) {
    std::vector<DISCDiscoveryPlugin *> plugins;
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown || self->outsidePlugins.empty()) {
            return;
        }
        try {
            for (DISCDiscoveryPlugin *p : self->outsidePlugins) {
                if (audience == Audience::ALL ||
                    (audience == Audience::ENDPOINT && p->kind == DISC_DISCOVERY_PLUGIN_ENDPOINT) ||
                    (audience == Audience::TOLD_ENABLED && p->toldEnabled)) {
                    plugins.push_back(p);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
            return;
        }
        ++self->pluginCalls;
    }
    for (DISCDiscoveryPlugin *p : plugins) {
        call(p);
    }
    REDALeafLock lock(self->mutex);
    OVX_ASSERT(self->pluginCalls > 0);
    if (--self->pluginCalls == 0) {
        self->pluginIdle.notify_all();
    }
}

template <typename Work>
void deliverTo(const MemberPtr &to, Work work) {
    {
        std::lock_guard<std::mutex> lock(to->mutex);
        if (to->closed) {
            return;
        }
        ++to->inflight;
    }
    work(to->manager);
    std::lock_guard<std::mutex> lock(to->mutex);
    OVX_ASSERT(to->inflight > 0);
    if (--to->inflight == 0) {
        to->idle.notify_all();
    }
}

}  // namespace discpluginmanager
