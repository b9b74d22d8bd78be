#include "core/disc/PluginManager.h"

#include <algorithm>
#include <array>
#include <chrono>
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

#include "core/disc/SimpleDiscovery.h"
#include "core/netio/Destinations.h"
#include "core/pres/Hooks.h"
#include "core/pres/PsRemote.h"
#include "dds_c/dds_c_transport.h"
#include "core/log/AdvLogger.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/LockOrder.h"

const DISCPluginManagerProperty DISC_PLUGIN_MANAGER_PROPERTY_DEFAULT = {
    0, 0, 0, 0, nullptr, 0, 256, {16, -1, -1, 4}, {64, -1, -1, 16}, {64, -1, -1, 16}, 0, 1,
};

namespace {

const char *const MODULE = "DISCPluginManager";

struct GuidLess {
    bool operator()(const MIGRtpsGuid &a, const MIGRtpsGuid &b) const {
        return std::tie(a.hostId, a.appId, a.instanceId, a.objectId) <
               std::tie(b.hostId, b.appId, b.instanceId, b.objectId);
    }
};

std::int64_t monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

bool samePrefix(const MIGRtpsGuid &a, const MIGRtpsGuid &b) {
    return a.hostId == b.hostId && a.appId == b.appId && a.instanceId == b.instanceId;
}

// Points the announcement's parameter block at its own data.
void linkParameter(Announcement &a, DDS_UnsignedLong builtinEndpoints) {
    PRESParticipantAnnouncedData &d = a.data;
    a.properties.clear();
    a.properties.reserve(d.properties.size());
    for (auto &p : d.properties) {
        a.properties.push_back({p.name.data(), p.value.data(), p.propagate});
    }
    DISCParticipantParameter &m = a.parameter;
    m.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    m.vendorId = MIG_RTPS_VENDOR_ID;
    m.leaseDuration = d.leaseDuration;
    m.productVersion = PRES_PRODUCT_VERSION;
    m.builtinEndpointMask = builtinEndpoints;
    m.domainId = d.domainId;
    m.domainTag = d.hasDomainTag ? d.domainTag.c_str() : nullptr;
    m.transportInfo = {static_cast<DDS_Long>(d.transportInfo.size()), static_cast<DDS_Long>(d.transportInfo.size()),
                       d.transportInfo.empty() ? nullptr : d.transportInfo.data()};
    m.reachabilityLeaseDuration = d.reachabilityLeaseDuration;
    m.serviceKind = d.serviceKind;
    m.metatrafficUnicastLocators = d.metatrafficUnicast;
    m.metatrafficMulticastLocators = d.metatrafficMulticast;
    m.metatrafficMulticastLocators.count = std::min<DDS_Long>(m.metatrafficMulticastLocators.count, 4);
    m.defaultUnicastLocators = d.defaultUnicast;
    m.userData = {static_cast<DDS_Long>(d.userData.size()), static_cast<DDS_Long>(d.userData.size()),
                  d.userData.empty() ? nullptr : d.userData.data()};
    m.properties = {static_cast<DDS_Long>(a.properties.size()), static_cast<DDS_Long>(a.properties.size()),
                    a.properties.empty() ? nullptr : a.properties.data(), nullptr, 0};
    m.entityName = {d.hasName ? d.name.data() : nullptr, d.hasRoleName ? d.roleName.data() : nullptr};
    m.partition = {static_cast<DDS_Long>(d.partition.size() + 1), static_cast<DDS_Long>(d.partition.size()),
                   d.partition.data()};
    a.record.parameter = &a.parameter;
    a.record.partialConfiguration = 0;
}

// Builds the announcement of a participant. Throws bad_alloc.
std::shared_ptr<Announcement> buildAnnouncement(PRESParticipant *participant, DDS_UnsignedLong builtinEndpoints,
                                                std::uint64_t revision) {
    auto a = std::make_shared<Announcement>();
    if (!PRESParticipant_getAnnouncedData(participant, &a->data)) {
        throw std::bad_alloc();
    }
    a->revision = revision;
    linkParameter(*a, builtinEndpoints);
    a->record.key = *PRESParticipant_getGuidRef(participant);
    return a;
}

std::string textOf(const char *s) { return s != nullptr ? std::string(s) : std::string(); }

// A copy of a record heard from another process, with storage of its own.
// Throws bad_alloc.
std::shared_ptr<Announcement> copyAnnouncement(const DISCParticipantRecord &record, std::uint64_t revision) {
    auto a = std::make_shared<Announcement>();
    const DISCParticipantParameter &m = *record.parameter;
    PRESParticipantAnnouncedData &d = a->data;
    d.domainId = m.domainId;
    d.hasDomainTag = m.domainTag != nullptr;
    d.domainTag = textOf(m.domainTag);
    if (m.userData.length > 0 && m.userData.buffer != nullptr) {
        d.userData.assign(m.userData.buffer, m.userData.buffer + m.userData.length);
    }
    for (DDS_Long i = 0; i < m.properties.length && m.properties.elements != nullptr; ++i) {
        const PRESProperty &p = m.properties.elements[i];
        d.properties.push_back({textOf(p.name), textOf(p.value), p.propagate});
    }
    d.hasName = m.entityName.name != nullptr;
    d.name = textOf(m.entityName.name);
    d.hasRoleName = m.entityName.role_name != nullptr;
    d.roleName = textOf(m.entityName.role_name);
    if (m.partition.buffer != nullptr && m.partition.length > 0) {
        d.partition.assign(m.partition.buffer, static_cast<std::size_t>(m.partition.length));
    }
    d.leaseDuration = m.leaseDuration;
    d.reachabilityLeaseDuration = m.reachabilityLeaseDuration;
    d.serviceKind = m.serviceKind;
    d.defaultUnicast = m.defaultUnicastLocators;
    d.metatrafficUnicast = m.metatrafficUnicastLocators;
    d.metatrafficMulticast = m.metatrafficMulticastLocators;
    for (DDS_Long i = 0; i < m.transportInfo.length && m.transportInfo.buffer != nullptr; ++i) {
        d.transportInfo.push_back(m.transportInfo.buffer[i]);
    }
    linkParameter(*a, m.builtinEndpointMask);
    DISCParticipantParameter &own = a->parameter;
    own.protocolVersion = m.protocolVersion;
    own.vendorId = m.vendorId;
    own.productVersion = m.productVersion;
    own.extendedBuiltinEndpointMask = m.extendedBuiltinEndpointMask;
    own.vendorBuiltinEndpointMask = m.vendorBuiltinEndpointMask;
    a->record.key = record.key;
    a->record.partialConfiguration = record.partialConfiguration;
    // Heard again and again: its order among the bus's announcements does
    // not apply.
    a->sequence = UINT64_MAX;
    a->revision = revision;
    return a;
}

// ---- The domain bus ------------------------------------------------------------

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
    std::map<MIGRtpsGuid, KnownEndpoint, GuidLess> endpoints;
};
using MemberPtr = std::shared_ptr<BusMember>;

// Every manager of the process by its participant's GUID prefix, so that
// the endpoints of a participant reach their manager.
struct MemberRegistry {
    std::mutex mutex;
    std::map<MIGRtpsGuid, MemberPtr, GuidLess> members;  // objectId 0
    // Participants of this process that went lately: their last
    // announcements may still be in flight on the wire, and must not bring
    // them back to life in the other participants' tables.
    std::deque<std::pair<MIGRtpsGuid, std::chrono::steady_clock::time_point>> departed;
};
constexpr std::chrono::seconds kDepartedGrace{10};
constexpr std::size_t kDepartedMax = 256;

// Never destroyed: a participant the application did not delete keeps its
// receive threads running while static objects are torn down at exit.
MemberRegistry &memberRegistry() {
    static auto *registry = new MemberRegistry;
    return *registry;
}

MIGRtpsGuid prefixOf(const MIGRtpsGuid &guid) { return {guid.hostId, guid.appId, guid.instanceId, 0}; }

MemberPtr findMember(const MIGRtpsGuid &guid) {
    MemberRegistry &r = memberRegistry();
    REDALeafLock lock(r.mutex);
    auto it = r.members.find(prefixOf(guid));
    return it != r.members.end() ? it->second : nullptr;
}

struct DomainKey {
    DDS_Long domainId;
    std::string tag;
    bool operator<(const DomainKey &o) const { return std::tie(domainId, tag) < std::tie(o.domainId, o.tag); }
};

// The process-wide registry: domain -> participants enabled in it.
struct DomainBus {
    std::mutex mutex;
    std::map<DomainKey, std::vector<MemberPtr>> domains;
};

DomainBus &domainBus() {
    static auto *bus = new DomainBus;  // never destroyed: threads may outlive static teardown
    return *bus;
}

// Throws bad_alloc (nothing joined then).
std::vector<MemberPtr> busJoin(const DomainKey &key, const MemberPtr &member) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> &list = bus.domains[key];
    std::vector<MemberPtr> peers = list;
    list.push_back(member);
    return peers;
}

std::vector<MemberPtr> busPeers(const DomainKey &key, const BusMember *self) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> peers;
    auto it = bus.domains.find(key);
    if (it != bus.domains.end()) {
        for (const MemberPtr &m : it->second) {
            if (m.get() != self) {
                peers.push_back(m);
            }
        }
    }
    return peers;
}

// Never throws: the removal itself does not allocate; the peer list is
// returned empty when it cannot be built.
std::vector<MemberPtr> busLeave(const DomainKey &key, const BusMember *self) {
    DomainBus &bus = domainBus();
    REDALeafLock lock(bus.mutex);
    std::vector<MemberPtr> peers;
    auto it = bus.domains.find(key);
    if (it == bus.domains.end()) {
        return peers;
    }
    auto &list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [self](const MemberPtr &m) { return m.get() == self; }),
               list.end());
    try {
        peers = list;
    } catch (const std::bad_alloc &) {
        peers.clear();
    }
    if (list.empty()) {
        bus.domains.erase(it);
    }
    return peers;
}

}  // namespace

// ---- The manager ----------------------------------------------------------------------

struct DISCPluginManager {
    struct Remote {
        AnnouncementPtr announcement;
        std::int64_t expiry = 0;  // monotonic ns
        OVXEventHandle lease = 0;
        // The pending lease timer's parameter; the timer frees it when it
        // runs, a successful cancel frees it otherwise.
        MIGRtpsGuid *leaseKey = nullptr;
    };
    // ENDPOINT: a remote endpoint's announcement (endpoint), or that it
    // went (endpoint NULL).
    enum class NotificationKind { DISCOVERED, CHANGED, LOST, ENDPOINT };
    struct Notification {
        NotificationKind kind;
        AnnouncementPtr announcement;  // DISCOVERED, CHANGED
        MIGRtpsGuid guid;
        DISCRemoteParticipantLostReason reason;
        bool isWriter = false;  // ENDPOINT
        EndpointPtr endpoint;   // ENDPOINT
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
    MemberPtr member;

    mutable std::mutex mutex;
    std::condition_variable drained;
    // Guarded by mutex.
    PRESParticipant *participant = nullptr;  // cleared at shutdown
    DISCSimpleParticipantDiscoveryBasePlugin *participantPlugin = nullptr;
    bool joined = false;
    bool shutdown = false;
    std::uint64_t revision = 1;
    OVXEventHandle announcer = 0;
    std::map<MIGRtpsGuid, Remote, GuidLess> remotes;
    // The endpoints of the remote participants, by GUID.
    std::map<MIGRtpsGuid, KnownEndpoint, GuidLess> remoteEndpoints;
    // The sequence at which a participant left: older announcements of it
    // are stale.
    std::map<MIGRtpsGuid, std::uint64_t, GuidLess> departed;
    DISCPluginManagerListener listener{};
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
    std::map<MIGRtpsGuid, void *, GuidLess> handParticipants;
    std::map<MIGRtpsGuid, HandEndpoint, GuidLess> handEndpoints;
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

namespace {

DomainKey domainKeyOf(const DISCPluginManager *self) { return {self->property.domainId, self->domainTag}; }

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
    if (--self->wireCalls == 0) {
        self->wireIdle.notify_all();
    }
}

DDS_UnsignedLong builtinEndpointsOf(const DISCPluginManager *) {
    return DISC_BUILTIN_ENDPOINT_PARTICIPANT_ANNOUNCER | DISC_BUILTIN_ENDPOINT_PARTICIPANT_DETECTOR |
           DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER | DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR |
           DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER | DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR |
           DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_WRITER | DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_READER;
}

void drain(DISCPluginManager *self, REDAWorker *worker);

// Which outside plug-ins hear an event.
enum class Audience { ALL, ENDPOINT, TOLD_ENABLED };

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
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
            return;
        }
        ++self->pluginCalls;
    }
    for (DISCDiscoveryPlugin *p : plugins) {
        call(p);
    }
    REDALeafLock lock(self->mutex);
    if (--self->pluginCalls == 0) {
        self->pluginIdle.notify_all();
    }
}

bool onDrainEvent(void *data, void *, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    {
        REDALeafLock lock(self->mutex);
        self->drainEvent = 0;
    }
    drain(self, worker);
    return false;
}

// Caller holds self->mutex. A notification that cannot be queued is lost
// with a log line; the table stays right. Notifications are delivered on
// the participant's own event thread, as from the wire: the thread of
// another participant that announces holds that participant's areas, and
// must not enter this one's (its readers and listeners).
void enqueue(DISCPluginManager *self, DISCPluginManager::Notification notification) {
    try {
        self->pending.push_back(std::move(notification));
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "discovery notification");
        return;
    }
    if (self->drainEvent != 0 || self->shutdown) {
        return;
    }
    const OVXNtpTime now{0, 0};
    if (!OVXEvent_post(self->event, &self->drainEvent, &now, nullptr, onDrainEvent, self, nullptr)) {
        self->drainEvent = 0;  // the database is going: so is the participant
    }
}

using BuiltinTopics = std::array<DISCPluginManager::BuiltinTopic, DISC_BUILTIN_TOPIC_KIND_COUNT>;

BuiltinTopics builtinTopicsOf(const DISCPluginManager *self) {
    BuiltinTopics topics;
    std::copy(std::begin(self->builtin), std::end(self->builtin), topics.begin());
    return topics;
}

// Files a discovered (record) or gone (NULL) entity in a builtin reader.
void feed(const DISCPluginManager::BuiltinTopic &topic, const MIGRtpsGuid &key, const void *record) {
    if (!topic.registered) {
        return;
    }
    if (record == nullptr) {
        topic.reader.dispose(topic.reader.data, &key);
        return;
    }
    void *sample = topic.reader.takeSample(topic.reader.data);
    if (sample == nullptr) {
        return;
    }
    if (topic.transform(sample, record, topic.poolRecord)) {
        topic.reader.store(topic.reader.data, sample, &key);
    } else {
        topic.reader.returnSample(topic.reader.data, sample);
    }
}

void deliver(DISCPluginManager *self, const DISCPluginManager::Notification &n,
             const DISCPluginManagerListener &listener, const BuiltinTopics &topics, REDAWorker *worker) {
    using Kind = DISCPluginManager::NotificationKind;
    const DISCPluginManager::BuiltinTopic &participants = topics[DISC_BUILTIN_TOPIC_PARTICIPANT];
    if (n.kind == Kind::ENDPOINT) {
        if (n.handService != nullptr && n.endpoint == nullptr) {
            std::uint32_t reason = 0;
            PRESPsService_removeRemoteEndpoint(n.handService, &reason, &n.guid, worker);
        }
        feed(topics[n.isWriter ? DISC_BUILTIN_TOPIC_PUBLICATION : DISC_BUILTIN_TOPIC_SUBSCRIPTION], n.guid,
             n.endpoint.get());
        return;
    }
    if (n.kind == Kind::LOST) {
        if (participants.registered && participants.reader.dispose != nullptr) {
            participants.reader.dispose(participants.reader.data, &n.guid);
        }
        if (listener.onRemoteParticipantLost != nullptr) {
            listener.onRemoteParticipantLost(listener.data, self, &n.guid, n.reason, worker);
        }
        callWire(self, [&](const DISCPluginManagerWire &w) {
            if (w.onRemoteParticipantLost != nullptr) {
                w.onRemoteParticipantLost(w.data, &n.guid, worker);
            }
        });
        callPlugins(self, Audience::ALL, [&](DISCDiscoveryPlugin *p) {
            if (p->listener->onRemoteParticipantGoneCallback != nullptr) {
                MIGRtpsGuid key = n.guid;
                p->listener->onRemoteParticipantGoneCallback(p, nullptr, &key, n.reason, &p->param);
            }
        });
        return;
    }
    const DISCParticipantRecord *record = &n.announcement->record;
    feed(participants, record->key, record);
    auto callback = n.kind == Kind::DISCOVERED ? listener.onRemoteParticipantDiscovered
                                               : listener.onRemoteParticipantChanged;
    if (callback != nullptr) {
        callback(listener.data, self, record, worker);
    }
    if (n.kind == Kind::DISCOVERED) {
        callPlugins(self, Audience::ALL, [&](DISCDiscoveryPlugin *p) {
            if (p->listener->onAfterRemoteParticipantEnabledCallback != nullptr) {
                p->listener->onAfterRemoteParticipantEnabledCallback(p, nullptr, record, &p->param, worker);
            }
        });
    }
}

// Delivers the queued notifications in order, unless another thread is at
// it (it then delivers these too). No lock is held during a delivery.
void drain(DISCPluginManager *self, REDAWorker *worker) {
    std::unique_lock<std::mutex> lock(self->mutex);
    if (self->draining) {
        return;
    }
    self->draining = true;
    self->drainingThread = OVXOsapiThread_getCurrentThreadId();
    while (!self->pending.empty()) {
        DISCPluginManager::Notification n = std::move(self->pending.front());
        self->pending.pop_front();
        const DISCPluginManagerListener listener = self->listener;
        const BuiltinTopics topics = builtinTopicsOf(self);
        lock.unlock();
        deliver(self, n, listener, topics, worker);
        lock.lock();
    }
    self->draining = false;
    self->drainingThread = 0;
    self->drained.notify_all();
}

bool onLeaseTimer(void *data, void *param, REDAWorker *worker);

// Caller holds self->mutex. The endpoints of a participant that goes go
// first.
void loseEndpointsOf(DISCPluginManager *self, const MIGRtpsGuid &participant) {
    for (auto it = self->remoteEndpoints.begin(); it != self->remoteEndpoints.end();) {
        if (samePrefix(it->first, participant)) {
            DISCPluginManager::Notification n{DISCPluginManager::NotificationKind::ENDPOINT, nullptr, it->first,
                                              DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, it->second.isWriter, nullptr};
            if (self->handEndpoints.erase(it->first) != 0) {
                n.handService = self->handService;
            }
            enqueue(self, std::move(n));
            it = self->remoteEndpoints.erase(it);
        } else {
            ++it;
        }
    }
}

// An endpoint of another participant was announced (record) or withdrawn
// (NULL), on the announcer's thread.
void onRemoteEndpoint(DISCPluginManager *self, const MIGRtpsGuid &guid, bool isWriter, const EndpointPtr &record,
                      REDAWorker *) {
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown || self->participant == nullptr) {
            return;
        }
        // An endpoint ignored after it was discovered still goes.
        if (record != nullptr && PRESParticipant_isRemoteEndpointIgnored(self->participant, &guid)) {
            return;
        }
        auto it = self->remoteEndpoints.find(guid);
        if (record == nullptr) {
            if (it == self->remoteEndpoints.end()) {
                return;
            }
            self->remoteEndpoints.erase(it);
        } else {
            try {
                self->remoteEndpoints[guid] = KnownEndpoint{isWriter, record};
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "remote endpoint");
                return;
            }
        }
        enqueue(self, {DISCPluginManager::NotificationKind::ENDPOINT, nullptr, guid,
                       DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, isWriter, record});
    }
}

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

// A lease timer taken out of a remote entry, cancelled with no lock held.
struct PendingLease {
    OVXEventHandle handle;
    MIGRtpsGuid *key;
};

void cancelLease(DISCPluginManager *self, const PendingLease &lease) {
    if (lease.handle != 0 && OVXEvent_cancel(self->event, lease.handle)) {
        OVXOsapiHeap_freeStructure(lease.key);
    }
}

// The lease of a remote participant ran out on this participant's event
// thread: lost when no announcement came meanwhile, else watched again.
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

// An announcement heard on the bus (on the announcer's thread) or on the
// wire.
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

// A participant left the bus.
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
    if (--to->inflight == 0) {
        to->idle.notify_all();
    }
}

// Announces the participant to every other participant of its domain.
void publish(DISCPluginManager *self, bool contentChanged, REDAWorker *worker) {
    PRESParticipant *participant = nullptr;
    std::uint64_t revision = 0;
    {
        REDALeafLock lock(self->mutex);
        if (!self->joined || self->shutdown || self->participant == nullptr) {
            return;
        }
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant announcement");
        return;
    }
    {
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
        return;
    }
    const AnnouncementPtr shared = announcement;
    for (const MemberPtr &peer : peers) {
        deliverTo(peer, [&](DISCPluginManager *to) { onAnnouncement(to, shared, worker); });
    }
}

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
            return OVXEvent_ntpTimeFromNanosec(std::max<std::int64_t>(lease / 3, 1));
        }
    }
    return OVX_NTP_TIME_INFINITE;
}

// A copy of a member's endpoints (empty when closed or out of heap).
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

// A newcomer and the participants already there learn each other's
// endpoints announced before it joined.
void exchangeEndpoints(DISCPluginManager *self, const std::vector<MemberPtr> &peers, REDAWorker *worker) {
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

// The participant is enabled: join the bus, announce, hear the others.
void onEnabled(void *data, PRESParticipant *, REDAWorker *worker) {
    auto *self = static_cast<DISCPluginManager *>(data);
    OVXNtpTime period{};
    {
        REDALeafLock lock(self->mutex);
        if (self->joined || self->shutdown) {
            return;
        }
        self->joined = true;
        period = announcementPeriod(self);
    }
    std::vector<MemberPtr> peers;
    try {
        peers = busJoin(domainKeyOf(self), self->member);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "domain bus");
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
        if (theirs != nullptr) {
            deliverTo(self->member, [&](DISCPluginManager *to) { onAnnouncement(to, theirs, worker); });
        }
    }
    exchangeEndpoints(self, peers, worker);
    if (OVXEvent_ntpTimeToNanosec(&period) > 0) {
        OVXEventHandle handle = 0;
        OVXEvent_post(self->event, &handle, &period, &period, onAnnounceTimer, self, nullptr);
        bool late = false;
        {
            REDALeafLock lock(self->mutex);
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
    publish(static_cast<DISCPluginManager *>(data), false, worker);
}

// Loses a remote participant now; false when it is not known.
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

// The plug-ins told of the enabling hear that the participant goes, once.
void tellOutsidePluginsDeleted(DISCPluginManager *self, const std::vector<DISCDiscoveryPlugin *> &plugins) {
    const MIGRtpsGuid key = self->member->guid;
    for (DISCDiscoveryPlugin *plugin : plugins) {
        if (plugin->listener->onBeforeLocalParticipantDeletedCallback != nullptr) {
            MIGRtpsGuid copy = key;
            plugin->listener->onBeforeLocalParticipantDeletedCallback(plugin, nullptr, &copy, &plugin->param);
        }
    }
}

// Caller holds self->mutex. Takes out the plug-ins told of the enabling;
// false when they cannot be listed (none is then told).
bool takeToldPlugins(DISCPluginManager *self, std::vector<DISCDiscoveryPlugin *> *told,
                     DISCDiscoveryPlugin *only = nullptr) {
    try {
        for (DISCDiscoveryPlugin *plugin : self->outsidePlugins) {
            if (plugin->toldEnabled && (only == nullptr || plugin == only)) {
                told->push_back(plugin);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (DISCDiscoveryPlugin *plugin : *told) {
        plugin->toldEnabled = false;
    }
    return true;
}

void onParticipantDeleted(void *data, PRESParticipant *) {
    DISCPluginManager_shutdown(static_cast<DISCPluginManager *>(data), nullptr);
}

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
    hold->~AnnouncementPtr();
    OVXOsapiHeap_freeStructure(hold);
    self->hold = nullptr;
    self->record = nullptr;
}

DISCPluginManager *DISCPluginManager_new(PRESParticipant *participant, OVXEvent *event, REDAExclusiveArea *,
                                         REDAExclusiveArea *, const DISCPluginManagerProperty *property,
                                         REDAWorker *) {
    static const char *const METHOD = "DISCPluginManager_new";
    if (participant == nullptr || event == nullptr || property == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             participant == nullptr ? "participant" : event == nullptr ? "event" : "property");
        return nullptr;
    }
    DISCPluginManager *self = nullptr;
    try {
        self = OVXOsapiHeap_new<DISCPluginManager>("DISCPluginManager");
        if (self != nullptr) {
            self->hasDomainTag = property->domainTag != nullptr;
            self->domainTag = self->hasDomainTag ? property->domainTag : "";
            self->member = std::make_shared<BusMember>();
        }
    } catch (const std::bad_alloc &) {
        OVXOsapiHeap_delete(self);
        self = nullptr;
    }
    if (self == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_CREATION_FAILURE_s, "plug-in manager");
        return nullptr;
    }
    self->event = event;
    self->property = *property;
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
    hook.onDeleted = onParticipantDeleted;
    if (!PRESParticipant_setDiscoveryHook(participant, &hook)) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_CREATION_FAILURE_s,
                             "plug-in manager (participant already has one)");
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    try {
        MemberRegistry &registry = memberRegistry();
        REDALeafLock lock(registry.mutex);
        registry.members[prefixOf(self->member->guid)] = self->member;
    } catch (const std::bad_alloc &) {
        // Its endpoints then stay unknown to the others' builtin readers.
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "endpoint registry");
    }
    return self;
}

bool DISCPluginManager_shutdown(DISCPluginManager *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    PRESParticipant *participant = nullptr;
    bool joined = false;
    OVXEventHandle announcer = 0;
    OVXEventHandle drainEvent = 0;
    std::map<MIGRtpsGuid, DISCPluginManager::Remote, GuidLess> remotes;
    std::vector<DISCDiscoveryPlugin *> told;
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->shutdown) {
            return true;
        }
        self->shutdown = true;
        participant = self->participant;
        self->participant = nullptr;
        joined = self->joined;
        announcer = self->announcer;
        self->announcer = 0;
        // Taken out whole (no allocation): their timers are cancelled
        // below, with no lock held.
        remotes.swap(self->remotes);
        self->remoteEndpoints.clear();
        self->pending.clear();
        drainEvent = self->drainEvent;
        self->drainEvent = 0;
        if (!takeToldPlugins(self, &told)) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
        }
        // A delivery to the owner on another thread ends before the owner
        // goes on tearing down.
        const std::uint64_t me = OVXOsapiThread_getCurrentThreadId();
        self->drained.wait(lock, [self, me] { return !self->draining || self->drainingThread == me; });
    }
    tellOutsidePluginsDeleted(self, told);
    {
        MemberRegistry &registry = memberRegistry();
        REDALeafLock lock(registry.mutex);
        auto it = registry.members.find(prefixOf(self->member->guid));
        if (it != registry.members.end() && it->second == self->member) {
            registry.members.erase(it);
            if (registry.departed.size() >= kDepartedMax) {
                registry.departed.pop_front();
            }
            registry.departed.emplace_back(prefixOf(self->member->guid), std::chrono::steady_clock::now());
        }
    }
    // Nothing more reaches this manager, and others see it leave.
    std::uint64_t leaveSequence = 0;
    {
        std::unique_lock<std::mutex> lock(self->member->mutex);
        self->member->closed = true;
        self->member->endpoints.clear();
        leaveSequence = self->member->nextSequence++;
        self->member->idle.wait(lock, [self] { return self->member->inflight == 0; });
        self->member->current.reset();
    }
    OVXEvent_cancel(self->event, announcer);
    if (drainEvent != 0) {
        OVXEvent_cancel(self->event, drainEvent);
    }
    for (const auto &entry : remotes) {
        cancelLease(self, {entry.second.lease, entry.second.leaseKey});
    }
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
    property->domainTag = self->hasDomainTag ? self->domainTag.c_str() : nullptr;
    return true;
}

void DISCPluginManager_setListener(DISCPluginManager *self, const DISCPluginManagerListener *listener, REDAWorker *) {
    if (self == nullptr) {
        return;
    }
    REDALeafLock lock(self->mutex);
    self->listener = listener != nullptr ? *listener : DISCPluginManagerListener{};
}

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
                    known.push_back(entry.second.announcement);
                }
            }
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
        self->builtin[kind] = topic;
    }
    (void)worker;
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
    AnnouncementPtr announcement;
    {
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(*guid);
        if (it == self->remotes.end()) {
            return false;
        }
        announcement = it->second.announcement;
    }
    return makeRef(announcement, ref);
}

bool DISCPluginManager_resumeEndpointDiscovery(DISCPluginManager *self, const MIGRtpsGuid *guid, REDAWorker *) {
    if (self == nullptr || guid == nullptr) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return self->remotes.count(*guid) != 0;
}

void DISCPluginManager_setParticipantPlugin(DISCPluginManager *self, DISCSimpleParticipantDiscoveryBasePlugin *plugin) {
    if (self != nullptr) {
        REDALeafLock lock(self->mutex);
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
        current = self->member->current;
    }
    return current != nullptr && makeRef(current, ref);
}

// ---- Outside discovery plug-ins ----------------------------------------------------------------

namespace {

DISCDiscoveryPlugin *registerOutsidePlugin(DISCPluginManager *self, DISCDiscoveryPluginKind kind,
                                           const DISCDiscoveryPluginListener *listener, void *const *listenerParam) {
    if (self == nullptr || listener == nullptr || listenerParam == nullptr) {
        return nullptr;
    }
    auto *plugin = OVXOsapiHeap_new<DISCDiscoveryPlugin>("DISCDiscoveryPlugin");
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->manager = self;
    plugin->kind = kind;
    plugin->listener = listener;
    plugin->param = *listenerParam;
    REDALeafLock lock(self->mutex);
    bool added = false;
    if (!self->joined && !self->shutdown) {
        try {
            self->outsidePlugins.push_back(plugin);
            added = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!added) {
        OVXOsapiHeap_delete(plugin);
        return nullptr;
    }
    return plugin;
}

DDS_Long countOutsidePlugins(const DISCPluginManager *self, DISCDiscoveryPluginKind kind) {
    if (self == nullptr) {
        return -1;
    }
    REDALeafLock lock(self->mutex);
    return static_cast<DDS_Long>(std::count_if(self->outsidePlugins.begin(), self->outsidePlugins.end(),
                                               [kind](const DISCDiscoveryPlugin *p) { return p->kind == kind; }));
}

}  // namespace

DISCDiscoveryPlugin *DISCPluginManager_registerParticipantDiscoveryPlugin(DISCPluginManager *self,
                                                                          const DISCDiscoveryPluginListener *listener,
                                                                          void *const *listenerParam, REDAWorker *) {
    return registerOutsidePlugin(self, DISC_DISCOVERY_PLUGIN_PARTICIPANT, listener, listenerParam);
}

DISCDiscoveryPlugin *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self,
                                                                       const DISCDiscoveryPluginListener *listener,
                                                                       void *const *listenerParam, REDAWorker *) {
    return registerOutsidePlugin(self, DISC_DISCOVERY_PLUGIN_ENDPOINT, listener, listenerParam);
}

bool DISCPluginManager_unregisterDiscoveryPlugin(DISCPluginManager *self, DISCDiscoveryPlugin *plugin, REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        return false;
    }
    std::vector<DISCDiscoveryPlugin *> told;
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        auto it = std::find(self->outsidePlugins.begin(), self->outsidePlugins.end(), plugin);
        if (it == self->outsidePlugins.end()) {
            return false;
        }
        if (!takeToldPlugins(self, &told, plugin)) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
        }
        self->outsidePlugins.erase(it);
        self->pluginIdle.wait(lock, [self] { return self->pluginCalls == 0; });
    }
    tellOutsidePluginsDeleted(self, told);
    OVXOsapiHeap_delete(plugin);
    return true;
}

DDS_Long DISCPluginManager_getNumberOfEndpointPlugins(const DISCPluginManager *self) {
    return countOutsidePlugins(self, DISC_DISCOVERY_PLUGIN_ENDPOINT);
}

DDS_Long DISCPluginManager_getNumberOfParticipantPlugins(const DISCPluginManager *self) {
    return countOutsidePlugins(self, DISC_DISCOVERY_PLUGIN_PARTICIPANT);
}

void DISCPluginManager_notifyLocalParticipantEnabled(DISCPluginManager *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    AnnouncementPtr current;
    {
        std::lock_guard<std::mutex> lock(self->member->mutex);
        current = self->member->current;
    }
    if (current == nullptr) {
        return;
    }
    std::vector<DISCDiscoveryPlugin *> untold;
    {
        REDALeafLock lock(self->mutex);
        if (self->shutdown) {
            return;
        }
        try {
            for (DISCDiscoveryPlugin *plugin : self->outsidePlugins) {
                if (!plugin->toldEnabled) {
                    untold.push_back(plugin);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "discovery plug-in notification");
            return;
        }
        for (DISCDiscoveryPlugin *plugin : untold) {
            plugin->toldEnabled = true;
        }
    }
    for (DISCDiscoveryPlugin *plugin : untold) {
        if (plugin->listener->onAfterLocalParticipantEnabledCallback != nullptr) {
            plugin->listener->onAfterLocalParticipantEnabledCallback(plugin, nullptr, &current->record, &plugin->param,
                                                                     worker);
        }
    }
}

void DISCDiscoveryPlugin_setUserData(DISCDiscoveryPlugin *self, void *userData) {
    if (self != nullptr) {
        self->userData = userData;
    }
}

void *DISCDiscoveryPlugin_getUserData(const DISCDiscoveryPlugin *self) {
    return self != nullptr ? self->userData : nullptr;
}

namespace {

// A participant's readers of the builtin discovery topics are fed by its
// own discovery: no other participant has data for them, and one told of
// them would take them for ordinary subscriptions.
bool readsDiscoveryTopic(bool isWriter, const PRESPsRemoteEndpointRecord &record) {
    static constexpr const char *TOPICS[] = {"DCPSParticipant", "DCPSPublication", "DCPSSubscription", "DCPSTopic"};
    return !isWriter && std::any_of(std::begin(TOPICS), std::end(TOPICS),
                                    [&](const char *name) { return record.topicName == name; });
}

}  // namespace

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
                isNew = placed.second;
            } else if (member->endpoints.erase(*guid) == 0) {
                return;
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
    enqueue(self, {DISCPluginManager::NotificationKind::ENDPOINT, nullptr, *guid,
                   DISC_REMOTE_PARTICIPANT_LOST_UNANNOUNCED, it->second.isWriter, it->second.record});
    return true;
}

// ---- The wire ------------------------------------------------------------------------------------

void DISCPluginManager_setWire(DISCPluginManager *self, const DISCPluginManagerWire *wire, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    if (wire == nullptr || wire->data == nullptr) {
        std::unique_lock<std::mutex> lock(self->wireMutex);
        self->wire = {};
        self->wireIdle.wait(lock, [self] { return self->wireCalls == 0; });
        return;
    }
    {
        REDALeafLock lock(self->wireMutex);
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
                                                                  std::uint64_t revision, REDAWorker *worker) {
    if (self == nullptr || record == nullptr || record->parameter == nullptr ||
        samePrefix(record->key, self->member->guid) || DISCPluginManager_isParticipantOfThisProcess(&record->key)) {
        return DISC_WIRE_PARTICIPANT_REFUSED;
    }
    AnnouncementPtr announcement;
    {
        // Only a new or changed record is copied: a repeated one renews
        // the lease of what is kept.
        REDALeafLock lock(self->mutex);
        auto it = self->remotes.find(record->key);
        if (it != self->remotes.end() && it->second.announcement->revision == revision &&
            it->second.announcement->sequence == UINT64_MAX) {
            announcement = it->second.announcement;
        }
    }
    if (announcement == nullptr) {
        try {
            announcement = copyAnnouncement(*record, revision);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
            return DISC_WIRE_PARTICIPANT_REFUSED;
        }
    }
    return onAnnouncement(self, announcement, worker);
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
        if (record != nullptr && self->remotes.count(MIGRtpsGuid_participantOf(*guid)) == 0) {
            return;  // its participant is not (or no longer) known
        }
    }
    onRemoteEndpoint(self, *guid, isWriter, record, worker);
}

bool DISCPluginManager_isParticipantOfThisProcess(const MIGRtpsGuid *guid) {
    if (guid == nullptr) {
        return false;
    }
    MemberRegistry &r = memberRegistry();
    const MIGRtpsGuid prefix = prefixOf(*guid);
    const auto now = std::chrono::steady_clock::now();
    REDALeafLock lock(r.mutex);
    if (r.members.count(prefix) != 0) {
        return true;
    }
    while (!r.departed.empty() && now - r.departed.front().second > kDepartedGrace) {
        r.departed.pop_front();
    }
    return std::any_of(r.departed.begin(), r.departed.end(), [&prefix](const auto &d) {
        return !GuidLess{}(d.first, prefix) && !GuidLess{}(prefix, d.first);
    });
}

// ---- Discovery by hand -----------------------------------------------------------------------------

PRESParticipant *DISCDiscoveryPlugin_getParticipant(const DISCDiscoveryPlugin *self) {
    if (self == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->manager->mutex);
    return self->manager->participant;
}

namespace {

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
    PRESParticipant_getLocators(participant, &unicast, &metaUnicast, &metaMulticast);
    const auto bounded = [](const PRESLocatorQosPolicy &l) {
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
        if (it == self->handEndpoints.end() || it->second.isWriter != isWriter) {
            return false;
        }
        self->handEndpoints.erase(it);
        service = self->handService;
    }
    std::uint32_t reason = 0;
    PRESPsService_removeRemoteEndpoint(service, &reason, &guid, worker);
    onRemoteEndpoint(self, guid, isWriter, nullptr, worker);
    return true;
}

// What is grouped under cookie, of one kind.
std::vector<MIGRtpsGuid> groupOf(DISCPluginManager *self, DISCHandEntityKind kind, void *cookie) {
    std::vector<MIGRtpsGuid> out;
    REDALeafLock lock(self->mutex);
    if (kind == DISC_HAND_PARTICIPANT) {
        for (const auto &entry : self->handParticipants) {
            if (entry.second == cookie) {
                out.push_back(entry.first);
            }
        }
    } else {
        for (const auto &entry : self->handEndpoints) {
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
    for (auto it = m->cookies.begin(); it != m->cookies.end();) {
        if (sameCookieValue(it->second, *value)) {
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
    if (self == nullptr || record == nullptr || record->parameter == nullptr) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    if (samePrefix(record->key, m->member->guid) || DISCPluginManager_isParticipantOfThisProcess(&record->key)) {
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
            m->handParticipants[record->key] = cookie;
        } catch (const std::bad_alloc &) {
            // Known, but not withdrawn with its cookie.
        }
    }
    return true;
}

bool DISCDiscoveryPlugin_assertRemoteEndpoint(DISCDiscoveryPlugin *self, std::uint32_t *reason,
                                              PRESPsService *service, const PRESPsRemoteEndpointRecord *record,
                                              const OVXNetioLocator *locators, DDS_Long count,
                                              const DISCChangeInfo *, void *cookie, REDAWorker *worker) {
    if (self == nullptr || service == nullptr || record == nullptr || (count > 0 && locators == nullptr)) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    DISCPluginManager *m = self->manager;
    const MIGRtpsGuid &guid = record->guid;
    if (samePrefix(guid, m->member->guid) || DISCPluginManager_isParticipantOfThisProcess(&guid)) {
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
        announcement = it->second.announcement;
    }
    std::shared_ptr<PRESPsRemoteEndpointRecord> copy;
    std::vector<OVXNetioLocator> chosen;
    try {
        copy = std::make_shared<PRESPsRemoteEndpointRecord>(*record);
        const DISCParticipantParameter &p = announcement->parameter;
        if (copy->vendorId == 0) {
            copy->vendorId = p.vendorId;
        }
        if (copy->protocolVersion == 0) {
            copy->protocolVersion = p.protocolVersion;
        }
        if (count > 0) {
            chosen.assign(locators, locators + std::min<DDS_Long>(count, PRES_LOCATOR_LIST_MAX_LENGTH));
        } else {
            chosen = usableLocators(participant, p.defaultUnicastLocators);
        }
        // Its participant's builtin endpoints receive on its metatraffic
        // locators.
        std::vector<OVXNetioLocator> meta = usableLocators(participant, p.metatrafficUnicastLocators);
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
        stillKnown = !m->shutdown && m->remotes.count(participantGuid) != 0;
        if (stillKnown) {
            try {
                m->handEndpoints[guid] = {record->isWriter, cookie};
                m->handService = service;
            } catch (const std::bad_alloc &) {
                stillKnown = false;
            }
        }
    }
    if (!stillKnown) {
        // Its participant went meanwhile: so does the endpoint.
        PRESPsService_removeRemoteEndpoint(service, &presReason, &guid, worker);
        return handFailure(reason, DISC_HAND_FAILURE_NO_PARTICIPANT);
    }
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
        return withdrawOne(m, kind, *key, worker) || handFailure(reason, DISC_HAND_FAILURE_NOT_FOUND);
    }
    std::vector<MIGRtpsGuid> group;
    try {
        group = groupOf(m, kind, cookie);
    } catch (const std::bad_alloc &) {
        return handFailure(reason, DISC_HAND_FAILURE_NONE);
    }
    for (const MIGRtpsGuid &guid : group) {
        withdrawOne(m, kind, guid, worker);
    }
    return true;
}
