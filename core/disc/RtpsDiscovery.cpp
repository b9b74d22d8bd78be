#include "core/disc/RtpsDiscovery.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/disc/SecureWireHooks.h"
#include "core/disc/WireData.h"
#include "core/event/ActiveDatabase.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/netio/Destinations.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/FlowController.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/match/EndpointBus.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ParameterList.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "dds_c/dds_c_transport.h"

namespace {

const char *const MODULE = "DISCRtpsDiscovery";

MIGRtpsNanoseconds monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct GuidLess {
    bool operator()(const MIGRtpsGuid &a, const MIGRtpsGuid &b) const {
        return std::tie(a.hostId, a.appId, a.instanceId, a.objectId) <
               std::tie(b.hostId, b.appId, b.instanceId, b.objectId);
    }
};

// The timer thread's plannedWake while it runs: it looks at every
// deadline before it sleeps, so none is earlier.
constexpr MIGRtpsNanoseconds AWAKE = INT64_MIN;
constexpr MIGRtpsNanoseconds LONGEST_SLEEP = 3600 * 1000000000LL;

MIGRtpsGuid participantOf(const MIGRtpsGuid &guid) {
    return {guid.hostId, guid.appId, guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}

// Writers of every kind: user, builtin and vendor-specific, with and
// without key.
bool isWriterGuid(const MIGRtpsGuid &g) { return MIGRtpsEntityId_isWriter(g.objectId); }

bool sameLocator(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    return a.kind == b.kind && a.port == b.port && std::memcmp(a.address, b.address, sizeof a.address) == 0;
}

// A content fingerprint of an announcement, so that a repeated one is not
// decoded into the table again.
std::uint64_t fingerprint(const std::uint8_t *data, std::size_t length) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < length; ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
    }
    return h;
}

struct Remote {
    MIGRtpsGuid guid{};
    std::uint16_t vendorId = 0;
    std::uint16_t protocolVersion = 0;
    DDS_UnsignedLong builtinEndpoints = 0;
    DDS_UnsignedLong vendorEndpoints = 0;  // read only from a peer of our vendor id
    // Whether the builtin channels beside discovery know it: only once it
    // was heard from, when it speaks endpoint discovery.
    bool channelsTold = false;
    std::vector<OVXNetioLocator> announced;    // every locator it announced for discovery
    std::vector<OVXNetioLocator> metatraffic;  // where its builtin endpoints receive
    std::vector<OVXNetioLocator> user;         // where its endpoints receive by default
    // Its endpoints asserted in the service.
    std::set<MIGRtpsGuid, GuidLess> endpoints;
    // Endpoint discovery waits for its authentication.
    bool held = false;
    // The rounds of answers sent to it since it was discovered, and when
    // the next one goes (MIG_RTPS_NEVER: none owed).
    int rounds = 0;
    MIGRtpsNanoseconds nextAnswer = MIG_RTPS_NEVER;
    // Whether any endpoint-discovery message came from it: until one does,
    // it may not have heard of this participant yet, and drops what the
    // builtin writers send it. Until then it is sent only a few rounds of
    // answers, ever more seldom, whoever it is: its announcement may be
    // forged, with locators of someone else's.
    bool heard = false;
    // Unheard after every round: sent nothing more but the periodic
    // announcements until it is heard from, and one more round when it
    // announces itself again, at most once by retryAt, which moves ever
    // further off: two participants that both lost every round to the
    // other still get through, and a forger gets a datagram at most for
    // each it sends.
    bool gaveUp = false;
    MIGRtpsNanoseconds retryAt = 0;
    // Answers a full queue of its may still refuse without them counting.
    int refusedAnswersLeft = 0;
    // Whether its builtin readers are among the builtin writers' readers,
    // and its builtin writers among the builtin readers' writers.
    bool announcedTo = false;
    bool detected = false;
    // What goes to it before the mutex is let go, gathered into as few
    // datagrams as fit (see sendToRemote), or refused by a full queue and
    // kept for a retry at flushRetryAt (refusals in a row);
    // outgoingDropped: some of it was given up since the flag was cleared.
    std::vector<std::uint8_t> outgoing;
    int refusals = 0;
    MIGRtpsNanoseconds flushRetryAt = 0;
    bool outgoingDropped = false;
    bool gathering = false;  // among DISCRtpsDiscovery::gathering
};

// The rounds of answers owed, by the time they are due.
using AnswerQueue = std::set<std::pair<MIGRtpsNanoseconds, Remote *>>;

// Work found under the mutex and done once it is released.
// PEER: the remote participant (guid) joins the builtin channels beside
// discovery (service requests, type lookup, liveliness) at locators.
struct Action {
    enum Kind { ASSERT, REMOVE, PEER } kind;
    bool isWriter;
    MIGRtpsGuid guid;
    std::shared_ptr<const PRESPsRemoteEndpointRecord> record;
    std::vector<OVXNetioLocator> locators;
    DDS_UnsignedLong builtinEndpoints = 0;  // PEER
    DDS_UnsignedLong vendorEndpoints = 0;   // PEER
};

// A local endpoint's announcement (payload empty with statusInfo: its
// dispose), on its way to its announcer.
struct OutgoingAnnouncement {
    bool isWriter;
    MIGRtpsGuid guid;
    std::vector<std::uint8_t> payload;
    std::uint32_t statusInfo;
};

}  // namespace

// A builtin writer's place in the flow controller that paces it (flow
// NULL: it sends at once). Its releases are counted, and what they let go
// is sent by the timer thread.
struct DISCRtpsPacing {
    DISCRtpsDiscovery *owner = nullptr;
    PRESFlowController *flow = nullptr;
    PRESFlowControllerFlow *handle = nullptr;
    std::size_t released = 0;  // guarded by owner->outboxMutex
};

// A builtin writer: the announcements of the local endpoints of one kind,
// the last per endpoint.
struct DISCRtpsAnnouncer {
    DISCRtpsDiscovery *owner = nullptr;
    MIGRtpsEntityId writerId = 0;
    MIGRtpsEntityId readerId = 0;
    DDS_UnsignedLong detectorBit = 0;  // the remote reader's builtin-endpoint bit
    MIGRtpsWriterProtocol *engine = nullptr;
    // Paces the announcements and repairs.
    DISCRtpsPacing pacing;
    // The announcements handed over, oldest first, until the controller
    // lets them go; guarded by the mutex.
    std::deque<OutgoingAnnouncement> waiting;
    struct Change {
        MIGRtpsGuid key;
        std::uint32_t statusInfo;
        std::vector<std::uint8_t> payload;
    };
    std::map<MIGRtpsSequenceNumber, Change> history;
    std::map<MIGRtpsGuid, MIGRtpsSequenceNumber, GuidLess> latest;
};

// A builtin reader: the announcements of remote endpoints of one kind.
struct DISCRtpsDetector {
    DISCRtpsDiscovery *owner = nullptr;
    MIGRtpsEntityId readerId = 0;
    MIGRtpsEntityId writerId = 0;
    DDS_UnsignedLong announcerBit = 0;
    bool ofWriters = false;
    MIGRtpsReaderProtocol *engine = nullptr;
};

struct DISCRtpsDiscovery {
    DISCRtpsDiscoveryProperty property{};
    MIGRtpsGuid guid{};
    MIGRtpsGuidPrefix prefix{};
    DDS_Long domainId = 0;
    std::string domainTag;
    bool registered[5] = {};

    std::mutex mutex;
    std::thread thread;
    // The timer thread sleeps on wake under wakeMutex (a leaf, never held
    // with mutex), so that a thread that does not hold mutex can wake it
    // without a wake-up being lost: kicked says a wake came since it last
    // looked.
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool kicked = false;  // guarded by wakeMutex
    // The local endpoints' announcements and disposes, in the order they
    // were made, waiting for the timer thread to write them into the
    // announcers: the thread that creates or deletes an endpoint never waits
    // for mutex, which discovery holds while it sends to every peer.
    std::mutex outboxMutex;  // a leaf, taken alone or under mutex
    std::vector<OutgoingAnnouncement> outbox;  // guarded by outboxMutex
    // Set under mutex; read without it where only a hint is needed.
    std::atomic<bool> stopping{false};
    std::vector<std::uint8_t> announcement;  // the participant's SPDP payload
    // A paced participant announcement: the destinations it is due to, and
    // whether it waits in the controller (one at a time: the latest goes).
    DISCRtpsPacing participantPacing;
    std::vector<OVXNetioLocator> participantDue;
    bool participantQueued = false;
    MIGRtpsSequenceNumber announcementSn = 0;
    int fastLeft = 0;
    MIGRtpsNanoseconds nextFast = MIG_RTPS_NEVER;
    MIGRtpsNanoseconds minFast = 0;
    MIGRtpsNanoseconds maxFast = 0;
    std::vector<OVXNetioLocator> ownLocators;  // read-only after creation: the participant's unicast ones
    bool ownUdp = false;  // read-only after creation: the participant sends over UDPv4
    // The entry ports of local endpoints that receive on locators of their
    // own, by endpoint; guarded by portsMutex (a leaf), not by mutex.
    std::mutex portsMutex;
    std::map<MIGRtpsGuid, std::vector<OVXNetioEntryPort *>, GuidLess> endpointPorts;
    std::map<MIGRtpsGuid, std::unique_ptr<Remote>, GuidLess> remotes;
    AnswerQueue answers;
    // When the timer thread looks again unless woken (AWAKE while it runs,
    // MIG_RTPS_NEVER while nothing is due): whatever sets an earlier
    // deadline wakes it, and it sleeps without a bound otherwise.
    MIGRtpsNanoseconds plannedWake = MIG_RTPS_NEVER;
    // The remotes with octets gathered for them (Remote::outgoing), sent
    // before the mutex is let go for long: at the end of a timer pass, of
    // an announcement heard, of a datagram received.
    std::vector<Remote *> gathering;
    // Participants heard from on endpoint discovery before they were
    // discovered, and when: a newly discovered participant answers with its
    // builtin readers' requests before its announcement reaches here, and
    // would otherwise be announced to only after its next heartbeat.
    std::map<MIGRtpsGuid, MIGRtpsNanoseconds, GuidLess> heardEarly;
    DISCRtpsAnnouncer announcers[2];  // publications, subscriptions
    DISCRtpsDetector detectors[2];
    std::vector<Action> actions;
    std::vector<std::uint8_t> datagram;
    std::mt19937 random{std::random_device{}()};
    // Authentication of secure participants (NULL: not secure); set before
    // any thread or callback can see it and kept until none can.
    void *secure = nullptr;
};

namespace {

using Self = DISCRtpsDiscovery;

// Wakes the timer thread; from any thread, holding mutex or not.
void kick(Self *self) {
    {
        REDALeafLock lock(self->wakeMutex);
        self->kicked = true;
    }
    self->wake.notify_all();
}

// Security's answers about the participant's secure wire (self->secure).
const DISCSecureWireHooks &secureWire() { return DISCSecureWireHooks_get(); }

REDAWorker *workerOf(Self *self) {
    return self->property.workerOfThread != nullptr ? self->property.workerOfThread(self->property.workerContext)
                                                    : nullptr;
}

// Whether every locator took the message (a full shared-memory queue
// refuses it at once; what the network loses is not known here).
bool sendTo(Self *self, const std::vector<OVXNetioLocator> &locators, const std::uint8_t *data, std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), data};
    bool all = true;
    for (const OVXNetioLocator &l : locators) {
        all = OVXNetioConfigurator_send(self->property.transports, &l, &buffer, 1, nullptr) && all;
    }
    return all;
}

void sendToRemote(Self *self, Remote *remote, const std::uint8_t *data, std::size_t length);

// ---- Pacing ----------------------------------------------------------------------------

// The controller let a paced builtin writer's next message go; from any
// thread, with none of the controller's locks held, maybe within an enqueue
// under the mutex: counted, and sent by the timer thread.
void pacingReleased(void *flowData, void *, REDAWorker *) {
    auto *p = static_cast<DISCRtpsPacing *>(flowData);
    {
        REDALeafLock lock(p->owner->outboxMutex);
        ++p->released;
    }
    kick(p->owner);
}

// Joins the controller of mode (none: the writer sends at once); false
// when the controller has no room for it.
bool pacingJoin(DISCRtpsPacing *p, Self *owner, const PRESPublishModeProperty &mode) {
    p->owner = owner;
    if (mode.flow_controller == nullptr) {
        return true;
    }
    p->handle = PRESFlowController_addFlow(mode.flow_controller, mode.priority, pacingReleased, p);
    p->flow = p->handle != nullptr ? mode.flow_controller : nullptr;
    return p->handle != nullptr;
}

void pacingLeave(DISCRtpsPacing *p) {
    if (p->handle != nullptr) {
        PRESFlowController_removeFlow(p->flow, p->handle);
    }
    p->handle = nullptr;
    p->flow = nullptr;
}

// One message of bytes of payload waits for the controller's release.
void pacingEnqueue(DISCRtpsPacing *p, std::size_t bytes) {
    if (!PRESFlowController_enqueue(p->flow, p->handle, nullptr, PRESFlowController_octets(bytes), nullptr, nullptr)) {
        // Memory short: sent unpaced rather than never.
        pacingReleased(p, nullptr, nullptr);
    }
}

// The releases since the last look.
std::size_t pacingTakeReleased(DISCRtpsPacing *p) {
    REDALeafLock lock(p->owner->outboxMutex);
    return std::exchange(p->released, 0);
}

// The engines' sends (Endpoint: the announcer or the detector, which know
// their owner); called under the mutex. proxy: a Remote, or NULL for every
// remote participant connected to the endpoint (a participant that was
// never heard from gets nothing it did not ask for).
template <typename Endpoint>
void engineSend(void *param, void *proxy, const std::uint8_t *data, std::size_t length) {
    Self *self = static_cast<Endpoint *>(param)->owner;
    if (proxy != nullptr) {
        sendToRemote(self, static_cast<Remote *>(proxy), data, length);
        return;
    }
    for (const auto &entry : self->remotes) {
        if (std::is_same_v<Endpoint, DISCRtpsAnnouncer> ? entry.second->announcedTo : entry.second->detected) {
            sendToRemote(self, entry.second.get(), data, length);
        }
    }
}

// The locators to reach a remote participant on, among those it announced
// in list.
std::vector<OVXNetioLocator> chooseLocators(const Self *self, const PRESLocatorQosPolicy &list) {
    return OVXNetioDestinations_choose(self->ownLocators.data(), self->ownLocators.size(), list.locators,
                                       static_cast<std::size_t>(
                                           std::clamp<DDS_Long>(list.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH)));
}

// Where data for a remote endpoint goes: its multicast locators when it
// has any this participant can send to (one datagram for every reader
// there), else its own unicast locators, else its participant's.
std::vector<OVXNetioLocator> endpointDestinations(const Self *self, const PRESPsRemoteEndpointRecord &record,
                                                  const Remote &remote) {
    if (self->ownUdp) {
        std::vector<OVXNetioLocator> multicast = chooseLocators(self, record.multicastLocators);
        multicast.erase(std::remove_if(multicast.begin(), multicast.end(),
                                       [](const OVXNetioLocator &l) { return l.kind != KLUV_TRANSPORT_CLASSID_UDPv4; }),
                        multicast.end());
        if (!multicast.empty()) {
            return multicast;
        }
    }
    std::vector<OVXNetioLocator> unicast = chooseLocators(self, record.unicastLocators);
    return unicast.empty() ? remote.user : unicast;
}

// ---- Announcing ------------------------------------------------------------------------

// One DATA from the participant announcer, built into self->datagram;
// payload NULL: its dispose. Caller holds the mutex. Its length, 0 when
// there is nothing to send.
std::size_t buildParticipantData(Self *self, bool dispose) {
    if (!dispose && self->announcement.empty()) {
        return 0;
    }
    std::uint8_t inlineQos[64];
    MIGRtpsParameterListWriter qos(inlineQos, sizeof inlineQos, MIGRtpsProtocol_hostIsLittleEndian());
    std::uint8_t keyHash[16];
    DISCWireData_keyHash(self->guid, keyHash);
    qos.add(MIG_RTPS_PID_KEY_HASH, keyHash, sizeof keyHash);
    if (dispose) {
        const std::uint8_t status[4] = {0, 0, 0, MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED};
        qos.add(MIG_RTPS_PID_STATUS_INFO, status, sizeof status);
    }
    qos.finish();
    MIGRtpsMessageBuilder builder(self->datagram.data(), self->datagram.size());
    if (!MIGRtpsProtocol_beginMessage(builder, self->prefix, MIG_RTPS_VENDOR_ID, nullptr)) {
        return 0;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    s.flags = static_cast<std::uint8_t>((MIGRtpsProtocol_hostIsLittleEndian() ? MIG_RTPS_FLAG_E : 0) |
                                        MIG_RTPS_DATA_FLAG_Q | (dispose ? 0 : MIG_RTPS_DATA_FLAG_D));
    s.u.data.readerId = MIG_RTPS_ENTITYID_SPDP_READER;
    s.u.data.writerId = MIG_RTPS_ENTITYID_SPDP_WRITER;
    // Every announcement of the same content is the same change: a new
    // number would tell the peers it changed.
    s.u.data.writerSN = dispose ? ++self->announcementSn : self->announcementSn;
    s.u.data.inlineQos = inlineQos;
    s.u.data.inlineQosLength = qos.length();
    if (!dispose) {
        s.u.data.payload = self->announcement.data();
        s.u.data.payloadLength = self->announcement.size();
    }
    if (builder.add(s) != MIG_RTPS_BUILD_OK) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_ANY_FAILURE_s,
                             "participant announcement larger than the message size");
        return 0;
    }
    return builder.length();
}

// A paced announcement becomes due to destinations (caller holds the
// mutex): it goes when its controller releases it, the latest one then to
// every destination it became due to meanwhile (sendReleasedParticipantData).
void queueParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations) {
    if (self->announcement.empty()) {
        return;
    }
    for (const OVXNetioLocator &l : destinations) {
        if (std::none_of(self->participantDue.begin(), self->participantDue.end(),
                         [&](const OVXNetioLocator &d) { return sameLocator(d, l); })) {
            self->participantDue.push_back(l);
        }
    }
    if (!std::exchange(self->participantQueued, true)) {
        pacingEnqueue(&self->participantPacing, self->announcement.size());
    }
}

// Caller holds the mutex.
void sendReleasedParticipantData(Self *self) {
    if (self->participantPacing.flow == nullptr || pacingTakeReleased(&self->participantPacing) == 0 ||
        !std::exchange(self->participantQueued, false)) {
        return;
    }
    std::vector<OVXNetioLocator> due;
    due.swap(self->participantDue);
    const std::size_t length = buildParticipantData(self, false);
    if (length > 0) {
        sendTo(self, due, self->datagram.data(), length);
    }
}

// Sends it (caller holds the mutex). false when a destination refused it
// for now (a full queue), so that sending it again may help. A paced one
// waits for its controller; but the dispose, as the participant goes,
// only if the bucket pays for it now: nothing waits for a participant that
// has left.
bool sendParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations, bool dispose) {
    const bool paced = self->participantPacing.flow != nullptr;
    if (paced && !dispose) {
        queueParticipantData(self, destinations);
        return true;
    }
    const std::size_t length = buildParticipantData(self, dispose);
    if (length == 0 || (paced && !PRESFlowController_payNow(self->participantPacing.flow,
                                                       PRESFlowController_octets(self->announcement.size()), nullptr))) {
        return true;
    }
    return sendTo(self, destinations, self->datagram.data(), length);
}

bool locatorLess(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    if (a.kind != b.kind) {
        return a.kind < b.kind;
    }
    if (a.port != b.port) {
        return a.port < b.port;
    }
    return std::memcmp(a.address, b.address, sizeof a.address) < 0;
}

// Every destination of the announcements: the peers and the participants
// discovered (so that they keep hearing it without being its peers; those
// never heard from too, once a period: they may be peers that speak only
// when spoken to, and lose this one at the end of its lease otherwise).
std::vector<OVXNetioLocator> allDestinations(Self *self) {
    std::vector<OVXNetioLocator> out;
    DISCSimpleParticipantDiscoveryBasePlugin_getDestinations(self->property.participantPlugin, &out);
    std::vector<OVXNetioLocator> discovered;
    for (const auto &entry : self->remotes) {
        discovered.insert(discovered.end(), entry.second->metatraffic.begin(), entry.second->metatraffic.end());
    }
    std::sort(discovered.begin(), discovered.end(), locatorLess);
    discovered.erase(std::unique(discovered.begin(), discovered.end(), sameLocator), discovered.end());
    // The peers are few: each discovered locator is looked for among them
    // only.
    const std::size_t peers = out.size();
    for (const OVXNetioLocator &l : discovered) {
        if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(peers),
                         [&](const OVXNetioLocator &o) { return sameLocator(o, l); })) {
            out.push_back(l);
        }
    }
    return out;
}

void announce(Self *self) {
    try {
        sendParticipantData(self, allDestinations(self), false);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant announcement");
    }
}

MIGRtpsNanoseconds randomBetween(Self *self, MIGRtpsNanoseconds low, MIGRtpsNanoseconds high) {
    if (high <= low) {
        return low;
    }
    std::uniform_int_distribution<MIGRtpsNanoseconds> d(low, high);
    return d(self->random);
}

int newRemoteAnnouncements(const Self *self) {
    const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(self->property.participantPlugin);
    return base != nullptr ? std::max<DDS_Long>(base->newRemoteParticipantAnnouncements, 0) : 1;
}

// Caller holds the mutex: the remote's builtin writers join the builtin
// readers, which ask them at once for what they have (telling the remote,
// if it knows this participant, that it is known).
void connectDetectors(Self *self, Remote *remote, MIGRtpsNanoseconds now) {
    remote->detected = true;
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(remote->guid);
    for (DISCRtpsDetector &d : self->detectors) {
        if (d.engine != nullptr && (remote->builtinEndpoints & d.announcerBit) != 0) {
            MIGRtpsReaderProtocol_addWriter(d.engine, MIGRtpsGuid_make(prefix, d.writerId), remote, true, now);
        }
    }
}

void disconnectDetectors(Self *self, Remote *remote) {
    if (!remote->detected) {
        return;
    }
    remote->detected = false;
    for (DISCRtpsDetector &d : self->detectors) {
        if (d.engine != nullptr) {
            MIGRtpsReaderProtocol_removeWriter(d.engine, remote);
        }
    }
}

// Caller holds the mutex: the remote's builtin readers join the builtin
// writers. Only once the remote was heard from: heartbeats to a
// participant that has not discovered this one yet are dropped, and with
// many participants starting at once they flood the queues the
// participant announcements must get through.
void connectAnnouncers(Self *self, Remote *remote, MIGRtpsNanoseconds now) {
    if (remote->announcedTo) {
        return;
    }
    remote->announcedTo = true;
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(remote->guid);
    for (DISCRtpsAnnouncer &a : self->announcers) {
        if (a.engine != nullptr && (remote->builtinEndpoints & a.detectorBit) != 0) {
            MIGRtpsWriterProtocol_addReader(a.engine, MIGRtpsGuid_make(prefix, a.readerId), remote, true, true, now);
        }
    }
}

void disconnectAnnouncers(Self *self, Remote *remote) {
    if (!remote->announcedTo) {
        return;
    }
    remote->announcedTo = false;
    for (DISCRtpsAnnouncer &a : self->announcers) {
        if (a.engine != nullptr) {
            MIGRtpsWriterProtocol_removeReader(a.engine, remote);
        }
    }
}

// Caller holds the mutex: the remote's builtin endpoints join the engines
// for good, once it was heard from.
void connectRemote(Self *self, Remote *remote, MIGRtpsNanoseconds now) {
    if (!remote->detected) {
        connectDetectors(self, remote, now);
    }
    connectAnnouncers(self, remote, now);
}

// Caller holds the mutex: the builtin channels beside discovery learn of
// the remote once the mutex is released.
void tellChannels(Self *self, Remote *remote) {
    remote->channelsTold = true;
    self->actions.push_back(
        {Action::PEER, false, remote->guid, nullptr, remote->metatraffic, remote->builtinEndpoints,
         remote->vendorEndpoints});
}

// A discovered participant that sends no endpoint-discovery message after
// the rounds of answers owed to it (new_remote_participant_announcements)
// may have lost them all (many participants answering a newcomer at once
// overflow its queues): it gets this many more, each later than the one
// before. After them it is given up on until it is heard from: its
// announcement may have been forged, naming someone else's port, and
// whatever is sent there must stay a few datagrams, not a stream.
constexpr int UNHEARD_ROUNDS = 2;
// Answers refused by a full queue (shared memory tells at once) are sent
// again, up to this many, without counting as sent.
constexpr int REFUSED_ANSWERS = 32;
// The waits between rounds double up to this many times.
constexpr int MAX_BACK_OFF = 6;

// Whether the remote is expected to speak on endpoint discovery.
bool speaksEndpointDiscovery(const Self *self, const Remote &r) {
    return self->property.endpointDiscovery && !r.held &&
           (r.builtinEndpoints & (DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER |
                                  DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER |
                                  DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR |
                                  DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR)) != 0;
}

// Answers due within this of each other go in one pass of the timer
// thread: with many participants discovered at once it would otherwise
// pass once for each.
constexpr MIGRtpsNanoseconds ANSWER_GRANULARITY = 20000000;

void scheduleAnswer(Self *self, Remote *r, MIGRtpsNanoseconds at) {
    if (r->nextAnswer != MIG_RTPS_NEVER) {
        self->answers.erase({r->nextAnswer, r});
    }
    if (at != MIG_RTPS_NEVER && at > monotonicNow()) {
        at = std::min<MIGRtpsNanoseconds>(MIG_RTPS_NEVER - 1, (at / ANSWER_GRANULARITY + 1) * ANSWER_GRANULARITY);
    }
    r->nextAnswer = at;
    if (at != MIG_RTPS_NEVER) {
        self->answers.insert({at, r});
    }
}

// What goes to remote (caller holds the mutex): into the round being
// gathered for it, else sent at once.
// The wait before what a full queue refused goes again (refusals counts
// its refusals so far): a few milliseconds, doubling, spread so that the
// participants refused together do not come back together.
constexpr MIGRtpsNanoseconds REFUSED_RETRY = 4000000;
MIGRtpsNanoseconds refusedRetry(Self *self, int refusals) {
    return randomBetween(self, REFUSED_RETRY / 2, REFUSED_RETRY) << std::clamp(refusals - 1, 0, MAX_BACK_OFF);
}

// Times a datagram gathered for a remote is refused before it is dropped
// (the builtin writers' heartbeats then recover what it carried).
constexpr int REFUSED_FLUSHES = 8;

// Whether the datagram should go again to locators shortly: none of them
// took it, and one refused it for now (a full queue, which shared memory
// tells at once) rather than for good. A locator that took it would get it
// twice, and an unreachable one would never take it.
bool refusedForNow(Self *self, const std::vector<OVXNetioLocator> &locators, const std::uint8_t *data,
                   std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), data};
    bool taken = false;
    bool full = false;
    for (const OVXNetioLocator &l : locators) {
        const OVXNetioSendOutcome outcome =
            OVXNetioConfigurator_sendReporting(self->property.transports, &l, &buffer, 1, nullptr);
        taken = taken || outcome == OVX_NETIO_SEND_SENT;
        full = full || outcome == OVX_NETIO_SEND_FAILED;
    }
    return !taken && full;
}

// Sends what was gathered for remote (caller holds the mutex). A full
// queue keeps it for a retry a few milliseconds later: dropped, a request
// or an acknowledgment it carried was said again only at the heartbeat
// period, and a peer that seemed silent got heartbeats ever more seldom,
// which held a crowd's matching back for seconds.
void flushRemote(Self *self, Remote *remote) {
    if (remote->outgoing.empty()) {
        return;
    }
    if (!refusedForNow(self, remote->metatraffic, remote->outgoing.data(), remote->outgoing.size())) {
        remote->outgoing.clear();
        remote->refusals = 0;
    } else if (++remote->refusals > REFUSED_FLUSHES) {
        remote->outgoing.clear();
        remote->refusals = 0;
        remote->outgoingDropped = true;
    } else {
        remote->flushRetryAt = monotonicNow() + refusedRetry(self, remote->refusals);
    }
}

// Sends everything gathered that is due (caller holds the mutex), and lets
// the buffers sent go: a crowd of remotes would otherwise each keep a
// datagram's worth. When what a full queue refused goes again
// (MIG_RTPS_NEVER: nothing waits).
MIGRtpsNanoseconds flushGathered(Self *self) {
    const MIGRtpsNanoseconds now = monotonicNow();
    MIGRtpsNanoseconds next = MIG_RTPS_NEVER;
    std::size_t kept = 0;
    for (Remote *r : self->gathering) {
        if (r->refusals == 0 || now >= r->flushRetryAt) {
            flushRemote(self, r);
        }
        if (!r->outgoing.empty()) {
            next = std::min(next, r->flushRetryAt);
            self->gathering[kept++] = r;
            continue;
        }
        std::vector<std::uint8_t>().swap(r->outgoing);
        r->outgoingDropped = false;
        r->gathering = false;
    }
    self->gathering.resize(kept);
    return next;
}

// What goes to remote (caller holds the mutex) waits for what else goes
// there in the same pass, to share datagrams with it: the engines build a
// datagram per heartbeat, request and repair, and an answer to one
// datagram of a peer's (its requests, heartbeats and acknowledgments to
// every builtin endpoint) was otherwise several, which a crowd of peers
// answering a newcomer at once multiplies beyond what its queue holds.
void sendToRemote(Self *self, Remote *remote, const std::uint8_t *data, std::size_t length) {
    if (length < MIG_RTPS_HEADER_LENGTH) {
        sendTo(self, remote->metatraffic, data, length);
        return;
    }
    std::vector<std::uint8_t> &b = remote->outgoing;
    // Every message of ours starts with the same header; one that does
    // not, or does not fit, starts a datagram of its own.
    if (!b.empty() && (std::memcmp(b.data(), data, MIG_RTPS_HEADER_LENGTH) != 0 ||
                       b.size() + length - MIG_RTPS_HEADER_LENGTH > self->property.maxMessageSize)) {
        flushRemote(self, remote);
        if (!b.empty()) {
            // Refused, and no room beside it: the newer goes in its place.
            b.clear();
            remote->refusals = 0;
            remote->outgoingDropped = true;
        }
    }
    if (!remote->gathering) {
        self->gathering.push_back(remote);
        remote->gathering = true;
    }
    b.insert(b.end(), b.empty() ? data : data + MIG_RTPS_HEADER_LENGTH, data + length);
}

// One round of answers to a discovered participant (caller holds the
// mutex), as one datagram: the participant's announcement, with the first
// round the requests of the builtin readers to its builtin writers, and
// while it was not heard from, after the first rounds, a heartbeat of the
// builtin writers (a peer that speaks only when spoken to answers that).
// A remote that answers any of it is heard from and connected for good.
// false when a full queue refused it too often and it was dropped.
bool sendRound(Self *self, Remote *r, bool answer, MIGRtpsNanoseconds now) {
    const bool unheard = !r->heard && speaksEndpointDiscovery(self, *r);
    // What was gathered for it before goes first: the round's refusal is
    // told apart.
    flushRemote(self, r);
    r->outgoingDropped = false;
    try {
        if (answer && self->participantPacing.flow != nullptr) {
            queueParticipantData(self, r->metatraffic);
        } else if (answer) {
            const std::size_t length = buildParticipantData(self, false);
            if (length > 0) {
                sendToRemote(self, r, self->datagram.data(), length);
            }
        }
        if (r->held) {
            // Connected once it is authenticated.
        } else if (!unheard) {
            connectRemote(self, r, now);
        } else {
            // Its builtin writers are asked where they stand (once: asked
            // again, they would take the same request for a stale one).
            // After the first rounds they are left until they answer, and
            // its builtin readers hear where the builtin writers stand
            // instead, and are left again at once: one never heard from
            // costs the engines nothing from then on.
            if (r->rounds == 0) {
                connectDetectors(self, r, now);
            }
            if (r->rounds >= std::max(newRemoteAnnouncements(self), 1)) {
                disconnectDetectors(self, r);
                connectAnnouncers(self, r, now);
                disconnectAnnouncers(self, r);
            }
        }
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "answer to a remote participant");
    }
    flushRemote(self, r);
    return !std::exchange(r->outgoingDropped, false);
}

// The wait before an unheard remote's next round: twice the one before it
// (step counts them), from about the longest initial announcement period.
MIGRtpsNanoseconds backOff(Self *self, int step) {
    const MIGRtpsNanoseconds base = std::max<MIGRtpsNanoseconds>(self->maxFast, 100000000);
    return randomBetween(self, base / 2, base) << std::clamp(step, 0, MAX_BACK_OFF);
}

// Sends the rounds of answers owed to newly discovered participants that
// are due (caller holds the mutex); when the next one is due.
MIGRtpsNanoseconds answerRemotes(Self *self, MIGRtpsNanoseconds now) {
    const int quick = newRemoteAnnouncements(self);
    while (!self->answers.empty() && self->answers.begin()->first <= now) {
        Remote &r = *self->answers.begin()->second;
        self->answers.erase(self->answers.begin());
        r.nextAnswer = MIG_RTPS_NEVER;
        const bool unheard = !r.heard && speaksEndpointDiscovery(self, r);
        if (!sendRound(self, &r, r.rounds < quick || unheard, now) && r.refusedAnswersLeft > 0) {
            // Its queue is full (a burst of everyone answering): the same
            // round again shortly, not counted. The queue drains in
            // milliseconds: waiting an announcement period (up to a second)
            // held a crowd's newcomers back that long for each refusal.
            --r.refusedAnswersLeft;
            scheduleAnswer(self, &r, now + refusedRetry(self, REFUSED_ANSWERS - r.refusedAnswersLeft));
            continue;
        }
        ++r.rounds;
        if (r.rounds < quick) {
            scheduleAnswer(self, &r, now + randomBetween(self, self->minFast, self->maxFast));
        } else if (unheard && r.rounds < quick + UNHEARD_ROUNDS) {
            scheduleAnswer(self, &r, now + backOff(self, r.rounds - std::max(quick, 1)));
        } else if (unheard) {
            r.gaveUp = true;
            r.retryAt = now + backOff(self, r.rounds - std::max(quick, 1));
        }
    }
    return self->answers.empty() ? MIG_RTPS_NEVER : self->answers.begin()->first;
}

// How long, and for how many participants, being heard from before being
// discovered is remembered: the announcement follows at once or not at
// all, and what a stranger sends must not grow the table.
constexpr MIGRtpsNanoseconds HEARD_EARLY_KEPT = 10000000000;
constexpr std::size_t HEARD_EARLY_MAX = 256;

// Caller holds the mutex.
void rememberHeardEarly(Self *self, const MIGRtpsGuid &guid) {
    const MIGRtpsNanoseconds now = monotonicNow();
    for (auto it = self->heardEarly.begin(); it != self->heardEarly.end();) {
        it = now - it->second > HEARD_EARLY_KEPT ? self->heardEarly.erase(it) : std::next(it);
    }
    if (self->heardEarly.size() < HEARD_EARLY_MAX) {
        self->heardEarly[guid] = now;
    }
}

// Endpoint discovery heard from the participant of prefix (caller holds
// the mutex).
void noteHeard(Self *self, const MIGRtpsGuidPrefix &prefix) {
    const MIGRtpsGuid guid = MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_PARTICIPANT);
    auto it = self->remotes.find(guid);
    if (it == self->remotes.end()) {
        rememberHeardEarly(self, guid);
        return;
    }
    Remote *remote = it->second.get();
    if (!remote->heard) {
        remote->heard = true;
        remote->gaveUp = false;
        if (!remote->held) {
            connectRemote(self, remote, monotonicNow());
        }
        if (!remote->channelsTold) {
            tellChannels(self, remote);
        }
    }
}

// ---- Builtin writers -------------------------------------------------------------------

MIGRtpsChangeAvailability announcerGetChange(void *param, void *, MIGRtpsSequenceNumber sn,
                                             MIGRtpsWriterChange *change) {
    auto *a = static_cast<DISCRtpsAnnouncer *>(param);
    auto it = a->history.find(sn);
    if (it == a->history.end()) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = {};
    change->statusInfo = it->second.statusInfo;
    change->hasKeyHash = true;
    DISCWireData_keyHash(it->second.key, change->keyHash);
    change->payload = it->second.payload.empty() ? nullptr : it->second.payload.data();
    change->payloadLength = it->second.payload.size();
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber announcerFirstAvailable(void *param) {
    auto *a = static_cast<DISCRtpsAnnouncer *>(param);
    return a->history.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(a->engine) + 1 : a->history.begin()->first;
}

// A dispose every reader has is no longer needed.
void announcerAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo) {
    auto *a = static_cast<DISCRtpsAnnouncer *>(param);
    for (auto it = a->history.begin(); it != a->history.end() && it->first <= upTo;) {
        if (it->second.statusInfo != 0) {
            auto latest = a->latest.find(it->second.key);
            if (latest != a->latest.end() && latest->second == it->first) {
                a->latest.erase(latest);
            }
            it = a->history.erase(it);
        } else {
            ++it;
        }
    }
}

// A paced announcer's repair gate, so that repairs take the same pace as
// announcements.
bool announcerPays(void *param, std::size_t bytes, MIGRtpsNanoseconds *retryIn) {
    // Unpaced (no controller), it always pays.
    return PRESFlowController_payNow(static_cast<DISCRtpsAnnouncer *>(param)->pacing.flow,
                                     PRESFlowController_octets(bytes), retryIn);
}

// Caller holds the mutex. payload empty with statusInfo: the dispose.
void announcerWrite(DISCRtpsAnnouncer *a, const MIGRtpsGuid &key, std::vector<std::uint8_t> payload,
                    std::uint32_t statusInfo) {
    auto previous = a->latest.find(key);
    if (statusInfo != 0 && (previous == a->latest.end() || a->history[previous->second].statusInfo != 0)) {
        return;  // never announced, or already disposed
    }
    const MIGRtpsSequenceNumber sn = MIGRtpsWriterProtocol_lastSequenceNumber(a->engine) + 1;
    DISCRtpsAnnouncer::Change &stored = a->history[sn];
    stored = {key, statusInfo, std::move(payload)};
    MIGRtpsWriterChange change{};
    announcerGetChange(a, nullptr, sn, &change);
    const MIGRtpsSequenceNumber written = MIGRtpsWriterProtocol_write(a->engine, change, monotonicNow());
    if (written != sn) {
        a->history.erase(sn);
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_ANY_FAILURE_s, "endpoint announcement");
        return;
    }
    if (previous != a->latest.end()) {
        a->history.erase(previous->second);
        previous->second = sn;
    } else {
        a->latest[key] = sn;
    }
}

// ---- Builtin readers -------------------------------------------------------------------

// An announcement of a remote endpoint, or its dispose. Under the mutex:
// queued for after it.
bool detectorDeliver(void *param, void *writerProxy, const MIGRtpsReceivedChange &change) {
    auto *d = static_cast<DISCRtpsDetector *>(param);
    Self *self = d->owner;
    auto *remote = static_cast<Remote *>(writerProxy);
    try {
        if ((change.statusInfo & (MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED)) != 0) {
            // Some peers name the endpoint that goes only by its serialized
            // key; without it, we would keep the endpoint matched until its
            // participant's lease ran out.
            MIGRtpsGuid guid{};
            if (change.hasKeyHash) {
                guid = DISCWireData_guidFromKeyHash(change.keyHash);
            } else {
                const DISCWireDataSource source{remote->vendorId, remote->protocolVersion, self->domainId};
                const DISCWireDataResult decoded =
                    change.payload == nullptr
                        ? DISCWireDataResult{false, 0, "endpoint dispose without its key"}
                        : DISCWireData_decodeKey(change.payload, change.payloadLength, false, source, &guid);
                if (!decoded.ok) {
                    OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, MODULE, OVX_LOG_ANY_FAILURE_s, decoded.reason);
                    return true;
                }
            }
            // Only the endpoints its own participant announced: a key
            // naming someone else's removes nothing.
            if (remote->endpoints.erase(guid) != 0) {
                self->actions.push_back({Action::REMOVE, d->ofWriters, guid, nullptr, {}});
            }
            return true;
        }
        if (change.payload == nullptr) {
            return true;
        }
        DISCWireEndpointData data;
        const DISCWireDataSource source{remote->vendorId, remote->protocolVersion, self->domainId};
        MIGRtpsGuid key{};
        if (change.hasKeyHash) {
            key = DISCWireData_guidFromKeyHash(change.keyHash);
        }
        const DISCWireDataResult decoded = DISCWireData_decodeEndpoint(
            change.payload, change.payloadLength, d->ofWriters, source, change.hasKeyHash ? &key : nullptr, nullptr,
            &data);
        if (!decoded.ok) {
            // Unusable: dropped, the stream goes on.
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, MODULE, OVX_LOG_ANY_FAILURE_s, decoded.reason);
            return true;
        }
        auto record = std::make_shared<PRESPsRemoteEndpointRecord>(std::move(data.record));
        record->isWriter = d->ofWriters;
        if (participantOf(record->guid).hostId != remote->guid.hostId ||
            participantOf(record->guid).appId != remote->guid.appId ||
            participantOf(record->guid).instanceId != remote->guid.instanceId) {
            return true;  // not its own endpoint
        }
        secureWire().onRemoteEndpoint(self->secure, record->guid,
                                      data.hasSecurityInfo ? &data.securityInfo : nullptr);
        if (record->vendorId == 0) {
            record->vendorId = remote->vendorId;
        }
        std::vector<OVXNetioLocator> locators = endpointDestinations(self, *record, *remote);
        remote->endpoints.insert(record->guid);
        self->actions.push_back({Action::ASSERT, d->ofWriters, record->guid, std::move(record), std::move(locators)});
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "remote endpoint");
    }
    return true;
}

// Applies what the engines delivered, with no lock held.
void applyActions(Self *self, std::vector<Action> &actions, REDAWorker *worker) {
    for (Action &a : actions) {
        std::uint32_t reason = 0;
        if (a.kind == Action::PEER) {
            const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(a.guid);
            try {
                PRESServiceRequestWire_onPeer(self->property.service, prefix, a.vendorEndpoints, a.locators.data(),
                                              a.locators.size());
                PRESTypeLookupWire_onPeer(self->property.service, prefix, a.builtinEndpoints, a.locators.data(),
                                          a.locators.size());
                // Its liveliness endpoints are builtin ones too.
                PRESPsService_setRemoteParticipantLocators(self->property.service, prefix, a.locators.data(),
                                                           static_cast<DDS_Long>(a.locators.size()));
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "remote participant");
            }
        } else if (a.kind == Action::ASSERT) {
            if (PRESParticipant_isRemoteEndpointIgnored(self->property.participant, &a.guid)) {
                continue;
            }
            if (self->property.service != nullptr &&
                !PRESPsService_assertRemoteEndpoint(self->property.service, &reason, a.record.get(),
                                                    a.locators.empty() ? nullptr : a.locators.data(),
                                                    static_cast<DDS_Long>(std::min<std::size_t>(
                                                        a.locators.size(), PRES_LOCATOR_LIST_MAX_LENGTH)),
                                                    worker)) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, MODULE, OVX_LOG_ANY_FAILURE_s,
                                     "assert remote endpoint");
                continue;
            }
            DISCPluginManager_assertWireEndpoint(self->property.manager, &a.guid, a.isWriter, a.record, worker);
        } else {
            if (self->property.service != nullptr) {
                PRESPsService_removeRemoteEndpoint(self->property.service, &reason, &a.guid, worker);
            }
            // Once unmatched: a pair weighed again before would be
            // registered again.
            secureWire().onRemoteEndpointLost(self->secure, a.guid, worker);
            DISCPluginManager_assertWireEndpoint(self->property.manager, &a.guid, a.isWriter, nullptr, worker);
        }
    }
    actions.clear();
}

// Takes the queued actions out (caller holds the mutex).
std::vector<Action> takeActions(Self *self) {
    std::vector<Action> out;
    out.swap(self->actions);
    return out;
}

// ---- Remote participants ---------------------------------------------------------------

// Caller holds the mutex: the remote leaves the engines, and its endpoints
// the service.
void disconnectRemote(Self *self, std::unique_ptr<Remote> remote) {
    scheduleAnswer(self, remote.get(), MIG_RTPS_NEVER);
    disconnectAnnouncers(self, remote.get());
    disconnectDetectors(self, remote.get());
    // What was gathered for it goes with it.
    std::erase(self->gathering, remote.get());
    for (const MIGRtpsGuid &e : remote->endpoints) {
        self->actions.push_back({Action::REMOVE, isWriterGuid(e), e, nullptr, {}});
    }
}

bool inDomain(const Self *self, const DISCParticipantParameter &p) {
    return p.domainId == self->domainId &&
           PRESEndpointBus_sameDomainTag(p.domainTag, self->domainTag.empty() ? nullptr : self->domainTag.c_str());
}

// Whether a participant not among the peers may be discovered.
bool acceptable(const Self *self, const DISCParticipantParameter &p) {
    const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(self->property.participantPlugin);
    if (base == nullptr || base->acceptUnknownPeers != 0) {
        return true;
    }
    for (DDS_Long i = 0; i < p.metatrafficUnicastLocators.count && i < PRES_LOCATOR_LIST_MAX_LENGTH; ++i) {
        if (DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(self->property.participantPlugin,
                                                                    &p.metatrafficUnicastLocators.locators[i])) {
            return true;
        }
    }
    return false;
}

// A participant announcement heard on the wire (receive thread).
void onParticipantData(Self *self, const MIGRtpsReceiveContext &context, const MIGRtpsData &data, std::uint8_t flags) {
    REDAWorker *worker = workerOf(self);
    // The inline QoS tells a dispose and names the participant.
    struct Inline {
        std::uint32_t statusInfo = 0;
        bool hasKey = false;
        std::uint8_t key[16] = {};
    } in;
    if ((flags & MIG_RTPS_DATA_FLAG_Q) != 0 && data.inlineQos != nullptr) {
        MIGRtpsParameterList_walk(
            data.inlineQos, data.inlineQosLength, (flags & MIG_RTPS_FLAG_E) != 0,
            context.sourceVendorId == MIG_RTPS_VENDOR_ID,
            [](void *param, const MIGRtpsParameter &p) {
                auto *i = static_cast<Inline *>(param);
                if (p.id == MIG_RTPS_PID_STATUS_INFO && p.length >= 4) {
                    i->statusInfo = p.value[3];
                } else if (p.id == MIG_RTPS_PID_KEY_HASH && p.length >= 16) {
                    std::memcpy(i->key, p.value, 16);
                    i->hasKey = true;
                }
                return true;
            },
            &in);
    }
    if ((in.statusInfo & (MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED)) != 0) {
        const MIGRtpsGuid guid = in.hasKey ? DISCWireData_guidFromKeyHash(in.key)
                                           : MIGRtpsGuid_make(context.sourceGuidPrefix, MIG_RTPS_ENTITYID_PARTICIPANT);
        DISCPluginManager_removeWireParticipant(self->property.manager, &guid, worker);
        return;
    }
    if ((flags & MIG_RTPS_DATA_FLAG_D) == 0 || data.payload == nullptr) {
        return;
    }
    const DISCWireDataSource source{context.sourceVendorId,
                                    static_cast<DDS_UnsignedShort>(context.sourceVersionMajor << 8 |
                                                                   context.sourceVersionMinor),
                                    self->domainId};
    MIGRtpsGuid key{};
    if (in.hasKey) {
        key = DISCWireData_guidFromKeyHash(in.key);
    }
    DISCWireParticipantData decoded;
    const DISCWireDataResult result =
        DISCWireData_decodeParticipant(data.payload, data.payloadLength, source, in.hasKey ? &key : nullptr, nullptr,
                                       &decoded);
    if (!result.ok) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, MODULE, OVX_LOG_ANY_FAILURE_s, result.reason);
        return;
    }
    const DISCParticipantRecord record = decoded.record();
    const DISCParticipantParameter &p = decoded.parameter;
    if (!inDomain(self, p) || !acceptable(self, p)) {
        return;
    }
    if (DISCPluginManager_assertWireParticipant(self->property.manager, &record,
                                                fingerprint(data.payload, data.payloadLength),
                                                worker) == DISC_WIRE_PARTICIPANT_REFUSED) {
        return;
    }
    const MIGRtpsGuidPrefix remotePrefix = MIGRtpsGuid_prefix(record.key);
    if (self->secure != nullptr) {
        try {
            secureWire().onParticipant(self->secure, remotePrefix, decoded.security,
                                       chooseLocators(self, p.metatrafficUnicastLocators), worker);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
    }
    std::vector<Action> actions;
    bool wakeTimer = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->stopping) {
            return;
        }
        const MIGRtpsGuid guid = participantOf(record.key);
        auto it = self->remotes.find(guid);
        const bool fresh = it == self->remotes.end();
        try {
            if (fresh) {
                auto remote = std::make_unique<Remote>();
                remote->guid = guid;
                remote->heard = self->heardEarly.erase(guid) != 0;
                it = self->remotes.emplace(guid, std::move(remote)).first;
            }
            Remote *remote = it->second.get();
            remote->vendorId = p.vendorId != 0 ? p.vendorId : context.sourceVendorId;
            remote->protocolVersion = p.protocolVersion != 0 ? p.protocolVersion : source.protocolVersion;
            remote->builtinEndpoints = p.builtinEndpointMask;
            remote->vendorEndpoints = remote->vendorId == MIG_RTPS_VENDOR_ID ? p.vendorBuiltinEndpointMask : 0;
            remote->announced.assign(p.metatrafficUnicastLocators.locators,
                                     p.metatrafficUnicastLocators.locators +
                                         std::clamp<DDS_Long>(p.metatrafficUnicastLocators.count, 0,
                                                              PRES_LOCATOR_LIST_MAX_LENGTH));
            remote->metatraffic = chooseLocators(self, p.metatrafficUnicastLocators);
            if (remote->metatraffic.empty()) {
                remote->metatraffic = chooseLocators(self, p.defaultUnicastLocators);
            }
            remote->user = chooseLocators(self, p.defaultUnicastLocators);
            if (fresh || remote->held) {
                // A secure participant's endpoints are discovered once it
                // is authenticated.
                const bool wasHeld = remote->held;
                remote->held = !secureWire().isAuthenticated(self->secure, remotePrefix);
                if (!remote->held && wasHeld) {
                    // The handshake was its answer.
                    remote->heard = true;
                    connectRemote(self, remote, monotonicNow());
                }
            }
            if (!fresh && remote->gaveUp && remote->nextAnswer == MIG_RTPS_NEVER) {
                const MIGRtpsNanoseconds now = monotonicNow();
                if (now >= remote->retryAt) {
                    remote->retryAt = MIG_RTPS_NEVER;
                    scheduleAnswer(self, remote, now);
                    answerRemotes(self, now);
                }
            }
            // Told again at every announcement (its locators may have
            // changed), but never before it was heard from. The channels
            // are told below, on this thread: the timer thread has nothing
            // to do for it (a deadline moved wakes it by itself).
            if (remote->heard || !speaksEndpointDiscovery(self, *remote)) {
                tellChannels(self, remote);
            }
            if (fresh) {
                // It hears of this participant now rather than at the
                // next period, and again a little later: the answer may be
                // lost in the burst of every participant answering a
                // newcomer at once. The first round connects it.
                remote->refusedAnswersLeft = REFUSED_ANSWERS;
                const MIGRtpsNanoseconds now = monotonicNow();
                scheduleAnswer(self, remote, now);
                answerRemotes(self, now);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        // What a full queue refused waits for the timer thread.
        wakeTimer = flushGathered(self) != MIG_RTPS_NEVER || wakeTimer;
        actions = takeActions(self);
        wakeTimer = wakeTimer || (!self->answers.empty() && self->answers.begin()->first < self->plannedWake);
    }
    if (wakeTimer) {
        kick(self);
    }
    applyActions(self, actions, worker);
}

// ---- Receiver listeners ----------------------------------------------------------------

void onSpdpSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                      const MIGRtpsGuid *) {
    if (submessage->id == MIG_RTPS_DATA) {
        onParticipantData(static_cast<Self *>(param), *context, submessage->u.data, submessage->flags);
    }
}

void onAnnouncerSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                           const MIGRtpsGuid *) {
    auto *a = static_cast<DISCRtpsAnnouncer *>(param);
    Self *self = a->owner;
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->stopping) {
            return;
        }
        noteHeard(self, context->sourceGuidPrefix);
        MIGRtpsWriterProtocol_receive(a->engine, context->sourceGuidPrefix, *submessage, monotonicNow());
        actions = takeActions(self);
    }
    applyActions(self, actions, workerOf(self));
}

void onDetectorSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                          const MIGRtpsGuid *) {
    auto *d = static_cast<DISCRtpsDetector *>(param);
    Self *self = d->owner;
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->stopping) {
            return;
        }
        noteHeard(self, context->sourceGuidPrefix);
        MIGRtpsReaderProtocol_receive(d->engine, *context, *submessage, monotonicNow());
        actions = takeActions(self);
    }
    applyActions(self, actions, workerOf(self));
}

// The end of a datagram that reached a builtin writer or reader (param:
// the announcer or the detector): the answers gathered over it go, and the
// timer thread applies the endpoints it brought, or retries what a full
// queue refused (the engines' deadlines wake it themselves).
template <typename Endpoint>
void onDatagramEnd(void *param) {
    Self *self = static_cast<Endpoint *>(param)->owner;
    bool wakeTimer = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        wakeTimer = flushGathered(self) < self->plannedWake || !self->actions.empty();
    }
    if (wakeTimer) {
        kick(self);
    }
}

bool spdpAcceptsWriter(void *, const MIGRtpsGuid *writer) {
    return writer->objectId == MIG_RTPS_ENTITYID_SPDP_WRITER;
}

bool detectorAcceptsWriter(void *param, const MIGRtpsGuid *writer) {
    return writer->objectId == static_cast<DISCRtpsDetector *>(param)->writerId;
}

// ---- The manager's wire --------------------------------------------------------------------

void wireLocalParticipant(void *data, const DISCParticipantRecord *record, REDAWorker *) {
    auto *self = static_cast<Self *>(data);
    std::vector<std::uint8_t> payload;
    DISCWireDataResult encoded{};
    try {
        DISCWireParticipantData announced;
        announced.guid = record->key;
        announced.parameter = *record->parameter;
        announced.parameter.vendorBuiltinEndpointMask |=
            PRESServiceRequestWire_announcedEndpoints(self->property.service);
        announced.parameter.builtinEndpointMask |= PRESTypeLookupWire_announcedEndpoints(self->property.service);
        secureWire().describeParticipant(self->secure, &announced);
        encoded = DISCWireData_encodeParticipantData(announced, true, &payload);
    } catch (const std::bad_alloc &) {
        encoded = {false, 0, "out of memory"};
    }
    if (!encoded.ok) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_ANY_FAILURE_s, encoded.reason);
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->stopping) {
        return;
    }
    const bool first = self->announcement.empty();
    if (payload != self->announcement) {
        ++self->announcementSn;
        self->announcement = std::move(payload);
    }
    announce(self);
    if (first && self->fastLeft > 0) {
        // The first of the quick ones.
        --self->fastLeft;
        self->nextFast = monotonicNow() + randomBetween(self, self->minFast, self->maxFast);
    }
    kick(self);
}

// The receive resources of a local endpoint's own locators, reserved when
// it is first announced (with no lock held: reserving starts receive
// threads). An endpoint that cannot receive on one of them says which.
void reserveEndpointPorts(Self *self, const MIGRtpsGuid &guid, const PRESPsRemoteEndpointRecord &record,
                          REDAWorker *worker) {
    if (record.unicastLocators.count <= 0 && record.multicastLocators.count <= 0) {
        return;
    }
    {
        REDALeafLock lock(self->portsMutex);
        if (self->stopping || self->endpointPorts.count(guid) != 0) {
            return;
        }
    }
    std::vector<OVXNetioEntryPort *> ports;
    for (const PRESLocatorQosPolicy *list : {&record.unicastLocators, &record.multicastLocators}) {
        for (DDS_Long i = 0; i < list->count && i < PRES_LOCATOR_LIST_MAX_LENGTH; ++i) {
            OVXNetioEntryPort *port = nullptr;
            if (OVXNetioConfigurator_reserveEntryPort(self->property.transports, &port, &list->locators[i], "",
                                                      worker)) {
                ports.push_back(port);
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "receive resource of endpoint %08x on port %u", guid.objectId,
                              static_cast<unsigned>(list->locators[i].port));
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, MODULE, OVX_LOG_ANY_FAILURE_s, text);
            }
        }
    }
    REDALeafLock lock(self->portsMutex);
    self->endpointPorts[guid].swap(ports);
    // An announcement that came twice at once: the second one's go back.
    for (OVXNetioEntryPort *port : ports) {
        OVXNetioConfigurator_releaseEntryPort(self->property.transports, port, worker);
    }
}

void releaseEndpointPorts(Self *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    std::vector<OVXNetioEntryPort *> ports;
    {
        REDALeafLock lock(self->portsMutex);
        for (auto it = self->endpointPorts.begin(); it != self->endpointPorts.end();) {
            if (guid == nullptr || GuidLess{}(*guid, it->first) == GuidLess{}(it->first, *guid)) {
                ports.insert(ports.end(), it->second.begin(), it->second.end());
                it = self->endpointPorts.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (OVXNetioEntryPort *port : ports) {
        OVXNetioConfigurator_releaseEntryPort(self->property.transports, port, worker);
    }
}

void wireLocalEndpoint(void *data, const MIGRtpsGuid *guid, bool isWriter,
                       const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record, REDAWorker *worker) {
    auto *self = static_cast<Self *>(data);
    try {
        if (record != nullptr) {
            reserveEndpointPorts(self, *guid, *record, worker);
        } else {
            releaseEndpointPorts(self, guid, worker);
        }
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "endpoint receive resources");
    }
    if (record == nullptr) {
        secureWire().onLocalEndpointDeleted(self->secure, *guid, worker);
    }
    DISCRtpsAnnouncer &a = self->announcers[isWriter ? 0 : 1];
    if (a.engine == nullptr) {
        return;
    }
    std::vector<std::uint8_t> payload;
    if (record != nullptr) {
        DISCWireEndpointData data;
        try {
            data.record = *record;
        } catch (const std::bad_alloc &) {
            return;
        }
        secureWire().describeEndpoint(self->secure, &data);
        const DISCWireDataResult encoded = DISCWireData_encodeEndpoint(data, true, &payload);
        if (!encoded.ok) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_ANY_FAILURE_s, encoded.reason);
            return;
        }
    }
    try {
        REDALeafLock lock(self->outboxMutex);
        self->outbox.push_back(
            {isWriter, *guid, std::move(payload),
             record != nullptr ? 0u : MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED});
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "endpoint announcement");
        return;
    }
    kick(self);
}

void wireRemoteParticipantLost(void *data, const MIGRtpsGuid *guid, REDAWorker *worker) {
    auto *self = static_cast<Self *>(data);
    std::vector<Action> actions;
    bool wakeTimer = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(participantOf(*guid));
        if (it == self->remotes.end()) {
            return;
        }
        std::unique_ptr<Remote> remote = std::move(it->second);
        self->remotes.erase(it);
        try {
            disconnectRemote(self, std::move(remote));
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        wakeTimer = flushGathered(self) < self->plannedWake;
        actions = takeActions(self);
    }
    if (wakeTimer) {
        kick(self);
    }
    secureWire().onParticipantLost(self->secure, MIGRtpsGuid_prefix(*guid), worker);
    PRESServiceRequestWire_removePeer(self->property.service, MIGRtpsGuid_prefix(*guid));
    PRESTypeLookupWire_removePeer(self->property.service, MIGRtpsGuid_prefix(*guid));
    PRESPsService_setRemoteParticipantLocators(self->property.service, MIGRtpsGuid_prefix(*guid), nullptr, 0);
    applyActions(self, actions, worker);
}

// A secure remote participant was authenticated: its endpoints are
// discovered from now on.
void onRemoteAuthenticated(void *data, const MIGRtpsGuidPrefix &remote, REDAWorker *) {
    auto *self = static_cast<Self *>(data);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(MIGRtpsGuid_make(remote, MIG_RTPS_ENTITYID_PARTICIPANT));
        if (self->stopping || it == self->remotes.end() || !it->second->held) {
            return;
        }
        it->second->held = false;
        // The handshake was its answer: its endpoint discovery, protected,
        // may be unreadable until the keys come.
        it->second->heard = true;
        it->second->gaveUp = false;
        try {
            connectRemote(self, it->second.get(), monotonicNow());
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        flushGathered(self);
    }
    kick(self);
}

REDAWorker *workerOfData(void *data) { return workerOf(static_cast<Self *>(data)); }

// ---- Ignored endpoints -------------------------------------------------------------------

// An endpoint ignored after it was discovered is unmatched by the caller,
// at once (one ignored before is never asserted).
void wireRemoteEndpointIgnored(void *data, const MIGRtpsGuid *guid, REDAWorker *worker) {
    auto *self = static_cast<Self *>(data);
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(participantOf(*guid));
        if (it == self->remotes.end() || it->second->endpoints.erase(*guid) == 0) {
            return;
        }
        try {
            self->actions.push_back({Action::REMOVE, isWriterGuid(*guid), *guid, nullptr, {}});
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "ignored endpoint");
        }
        actions = takeActions(self);
    }
    applyActions(self, actions, worker);
}

// ---- Timers ----------------------------------------------------------------------------

// Writes the local endpoints' announcements handed over since the last
// look into the announcers (caller holds the mutex), in their order.
// A paced announcer's announcements wait in its queue for its controller
// (whose release counts them out, see pacingReleased); the other's are
// written at once.
void writeOutbox(Self *self) {
    std::vector<OutgoingAnnouncement> outgoing;
    {
        REDALeafLock lock(self->outboxMutex);
        outgoing.swap(self->outbox);
    }
    for (OutgoingAnnouncement &o : outgoing) {
        DISCRtpsAnnouncer &a = self->announcers[o.isWriter ? 0 : 1];
        try {
            if (a.pacing.flow == nullptr) {
                announcerWrite(&a, o.guid, std::move(o.payload), o.statusInfo);
                continue;
            }
            const std::size_t bytes = o.payload.size();
            a.waiting.push_back(std::move(o));
            pacingEnqueue(&a.pacing, bytes);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "endpoint announcement");
        }
    }
    for (DISCRtpsAnnouncer &a : self->announcers) {
        if (a.pacing.flow == nullptr) {
            continue;
        }
        for (std::size_t released = pacingTakeReleased(&a.pacing); released > 0 && !a.waiting.empty(); --released) {
            OutgoingAnnouncement o = std::move(a.waiting.front());
            a.waiting.pop_front();
            try {
                announcerWrite(&a, o.guid, std::move(o.payload), o.statusInfo);
            } catch (const std::bad_alloc &) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "endpoint announcement");
            }
        }
    }
}

// An engine's deadline, set under the mutex by whatever thread ran it: the
// timer thread is woken when it would sleep past it (while it runs, it
// looks at every engine before it sleeps).
template <class Endpoint>
void engineDeadline(void *param, MIGRtpsNanoseconds at) {
    Self *self = static_cast<Endpoint *>(param)->owner;
    if (at < self->plannedWake) {
        kick(self);
    }
}

void run(Self *self) {
    std::unique_lock<std::mutex> lock(self->mutex);
    while (!self->stopping) {
        writeOutbox(self);
        sendReleasedParticipantData(self);
        const MIGRtpsNanoseconds now = monotonicNow();
        // Not counted before the participant's announcement is set: the
        // first one would be lost, and a peer hear of it only later.
        if (self->fastLeft > 0 && now >= self->nextFast && !self->announcement.empty()) {
            announce(self);
            --self->fastLeft;
            self->nextFast = self->fastLeft > 0 ? now + randomBetween(self, self->minFast, self->maxFast)
                                                : MIG_RTPS_NEVER;
        }
        MIGRtpsNanoseconds next =
            self->fastLeft > 0 && !self->announcement.empty() ? self->nextFast : MIG_RTPS_NEVER;
        next = std::min(next, answerRemotes(self, now));
        for (DISCRtpsAnnouncer &a : self->announcers) {
            if (a.engine != nullptr) {
                if (MIGRtpsWriterProtocol_nextDeadline(a.engine) <= now) {
                    MIGRtpsWriterProtocol_onTimer(a.engine, now);
                }
                next = std::min(next, MIGRtpsWriterProtocol_nextDeadline(a.engine));
            }
        }
        for (DISCRtpsDetector &d : self->detectors) {
            if (d.engine != nullptr) {
                if (MIGRtpsReaderProtocol_nextDeadline(d.engine) <= now) {
                    MIGRtpsReaderProtocol_onTimer(d.engine, now);
                }
                next = std::min(next, MIGRtpsReaderProtocol_nextDeadline(d.engine));
            }
        }
        next = std::min(next, flushGathered(self));
        if (!self->actions.empty()) {
            std::vector<Action> actions = takeActions(self);
            lock.unlock();
            applyActions(self, actions, workerOf(self));
            lock.lock();
            continue;
        }
        // Whatever moves a deadline earlier than next kicks (engineDeadline,
        // an answer scheduled, a datagram that brought work), so the sleep
        // lasts until what is due; the bound only keeps the clock's sum
        // from overflowing.
        if (next > now) {
            self->plannedWake = next;
            lock.unlock();
            {
                std::unique_lock<std::mutex> sleeping(self->wakeMutex);
                self->wake.wait_for(sleeping, std::chrono::nanoseconds(std::min(next - now, LONGEST_SLEEP)),
                                    [self] { return self->kicked; });
                self->kicked = false;
            }
            lock.lock();
            self->plannedWake = AWAKE;
        }
    }
}

// ---- Set-up ----------------------------------------------------------------------------

// Requests a builtin writer does not answer again this soon after a
// repair to the same reader, and the first wait before a builtin reader
// says an unanswered request again (both below the builtin writers'
// heartbeat period, which recovers a lost repair).
constexpr MIGRtpsNanoseconds ANNOUNCER_NACK_SUPPRESSION = 20000000;
constexpr MIGRtpsNanoseconds DETECTOR_REQUEST_REPEAT = 50000000;

bool makeEngines(Self *self) {
    const MIGRtpsGuidPrefix &prefix = self->prefix;
    static const struct {
        MIGRtpsEntityId writer, reader;
        DDS_UnsignedLong announcerBit, detectorBit;
    } kinds[2] = {
        {MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER, MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_READER,
         DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER, DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR},
        {MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER, MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_READER,
         DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER, DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR},
    };
    for (int i = 0; i < 2; ++i) {
        DISCRtpsAnnouncer &a = self->announcers[i];
        a.owner = self;
        a.writerId = kinds[i].writer;
        a.readerId = kinds[i].reader;
        a.detectorBit = kinds[i].detectorBit;
        MIGRtpsWriterProtocolProperty wp{};
        MIGRtpsWriterProtocolProperty_initialize(&wp, MIGRtpsGuid_make(prefix, a.writerId));
        wp.vendorId = MIG_RTPS_VENDOR_ID;
        wp.maxMessageSize = self->property.maxMessageSize;
        // Discovery is a burst at start-up: answer at once.
        wp.minNackResponseDelay = 0;
        wp.maxNackResponseDelay = 0;
        // A busy peer's requests queue up behind the repair they asked
        // for, and its heartbeat answers cross the repair on the way: each
        // would bring the whole set of announcements again, and the
        // resends fill the receive buffers that the answers must get
        // through. What the repair did not bring is asked for again at the
        // next heartbeat or repetition of the request.
        wp.nackSuppressionDuration = ANNOUNCER_NACK_SUPPRESSION;
        wp.heartbeatPeriod = 100000000;
        // Not faster while readers are behind, nor for a reader that joined
        // late: with many participants starting at once, heartbeats to
        // readers too busy to answer (or whose participant has not
        // discovered this one yet, and drops them) would flood the queues
        // that the participant announcements must get through. For the
        // same reason a reader that stays silent hears them ever more
        // seldom.
        wp.fastHeartbeatPeriod = wp.heartbeatPeriod;
        wp.lateJoinerHeartbeatPeriod = wp.heartbeatPeriod;
        wp.backOffSilentReaders = true;
        MIGRtpsWriterProtocolCallbacks wc{};
        wc.param = &a;
        wc.send = engineSend<DISCRtpsAnnouncer>;
        wc.getChange = announcerGetChange;
        wc.firstAvailable = announcerFirstAvailable;
        wc.onAllAcknowledged = announcerAllAcknowledged;
        wc.onDeadline = engineDeadline<DISCRtpsAnnouncer>;
        a.engine = MIGRtpsWriterProtocol_new(wp, wc);
        if (a.engine != nullptr && !pacingJoin(&a.pacing, self, self->property.announcerPublishMode[i])) {
            return false;
        }
        if (a.pacing.flow != nullptr) {
            MIGRtpsWriterProtocol_setRepairGate(a.engine, announcerPays);
            if (const std::size_t cap = PRESFlowController_getFragmentCap(a.pacing.flow)) {
                MIGRtpsWriterProtocol_capFragmentSize(a.engine, cap);
            }
        }

        DISCRtpsDetector &d = self->detectors[i];
        d.owner = self;
        d.readerId = kinds[i].reader;
        d.writerId = kinds[i].writer;
        d.announcerBit = kinds[i].announcerBit;
        d.ofWriters = i == 0;
        MIGRtpsReaderProtocolProperty rp{};
        MIGRtpsReaderProtocolProperty_initialize(&rp, MIGRtpsGuid_make(prefix, d.readerId));
        rp.vendorId = MIG_RTPS_VENDOR_ID;
        rp.minHeartbeatResponseDelay = 0;
        // Heartbeats are answered at once (the minimum); the longest delay
        // only spaces a request said again unanswered: at a millisecond, a
        // peer busy with a crowd gets a request every few milliseconds and
        // answers each with a whole repair.
        rp.maxHeartbeatResponseDelay = DETECTOR_REQUEST_REPEAT;
        MIGRtpsReaderProtocolCallbacks rc{};
        rc.param = &d;
        rc.send = engineSend<DISCRtpsDetector>;
        rc.deliver = detectorDeliver;
        rc.onDeadline = engineDeadline<DISCRtpsDetector>;
        d.engine = MIGRtpsReaderProtocol_new(rp, rc);
        if (a.engine == nullptr || d.engine == nullptr) {
            return false;
        }
    }
    return true;
}

void deleteEngines(Self *self) {
    pacingLeave(&self->participantPacing);
    for (DISCRtpsAnnouncer &a : self->announcers) {
        pacingLeave(&a.pacing);
        MIGRtpsWriterProtocol_delete(a.engine);
        a.engine = nullptr;
    }
    for (DISCRtpsDetector &d : self->detectors) {
        MIGRtpsReaderProtocol_delete(d.engine);
        d.engine = nullptr;
    }
}

// The receiver's registrations: the participant reader, then the builtin
// writers and readers of endpoints.
struct Registration {
    MIGRtpsEntityId id;
    MIGRtpsEndpointListener listener;
};

std::vector<Registration> registrationsOf(Self *self) {
    std::vector<Registration> out;
    out.push_back({MIG_RTPS_ENTITYID_SPDP_READER, {onSpdpSubmessage, spdpAcceptsWriter, self}});
    if (self->property.endpointDiscovery) {
        for (DISCRtpsAnnouncer &a : self->announcers) {
            out.push_back({a.writerId, {onAnnouncerSubmessage, nullptr, &a, onDatagramEnd<DISCRtpsAnnouncer>}});
        }
        for (DISCRtpsDetector &d : self->detectors) {
            out.push_back({d.readerId, {onDetectorSubmessage, detectorAcceptsWriter, &d, onDatagramEnd<DISCRtpsDetector>}});
        }
    }
    return out;
}

void unregisterAll(Self *self) {
    std::vector<Registration> regs = registrationsOf(self);
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (self->registered[i]) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, regs[i].id);
            MIGRtpsMessageReceiver_removeEndpoint(self->property.receiver, &g);
            self->registered[i] = false;
        }
    }
}

}  // namespace

DISCRtpsDiscovery *DISCRtpsDiscovery_new(const DISCRtpsDiscoveryProperty *property, REDAWorker *worker) {
    static const char *const METHOD = "DISCRtpsDiscovery_new";
    if (property == nullptr || property->participant == nullptr || property->manager == nullptr ||
        property->participantPlugin == nullptr || property->receiver == nullptr || property->transports == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                             "property");
        return nullptr;
    }
    Self *self = nullptr;
    try {
        self = OVXOsapiHeap_new<DISCRtpsDiscovery>("DISCRtpsDiscovery");
        if (self == nullptr) {
            throw std::bad_alloc();
        }
        self->property = *property;
        // Too small to carry an announcement: taken as not known.
        self->property.maxMessageSize = MIGRtpsProtocol_messageSizeLimit(
            self->property.maxMessageSize < 1024 ? 0 : static_cast<std::int64_t>(self->property.maxMessageSize));
        self->datagram.resize(self->property.maxMessageSize);
        self->guid = *PRESParticipant_getGuidRef(property->participant);
        self->prefix = MIGRtpsGuid_prefix(self->guid);
        DISCPluginManagerProperty mp{};
        DISCPluginManager_getProperty(property->manager, &mp);
        self->domainId = mp.domainId;
        self->domainTag = mp.domainTag != nullptr ? mp.domainTag : "";
        PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
        PRESParticipant_getLocators(property->participant, &unicast, &metaUnicast, &metaMulticast);
        for (DDS_Long i = 0; i < unicast.count && i < PRES_LOCATOR_LIST_MAX_LENGTH; ++i) {
            self->ownLocators.push_back(unicast.locators[i]);
            self->ownUdp = self->ownUdp || unicast.locators[i].kind == KLUV_TRANSPORT_CLASSID_UDPv4;
        }
        const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(property->participantPlugin);
        self->fastLeft = base != nullptr ? std::max<DDS_Long>(base->initialAnnouncements, 0) : 0;
        if (base != nullptr) {
            self->minFast = OVXEvent_ntpTimeToNanosec(&base->minInitialAnnouncementPeriod);
            self->maxFast = OVXEvent_ntpTimeToNanosec(&base->maxInitialAnnouncementPeriod);
        }
        self->nextFast = monotonicNow();
        if (!pacingJoin(&self->participantPacing, self, property->participantPublishMode) ||
            (property->endpointDiscovery && !makeEngines(self))) {
            throw std::bad_alloc();
        }
        // Before the announcements can be heard: receive threads run already.
        self->secure = secureWire().create(property->participant, property->receiver, property->transports,
                                           self->property.maxMessageSize,
                                           DISCSecureWireListener{onRemoteAuthenticated, workerOfData, self});
        std::vector<Registration> regs = registrationsOf(self);
        for (std::size_t i = 0; i < regs.size(); ++i) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, regs[i].id);
            const std::uint32_t rc = MIGRtpsMessageReceiver_addEndpoint(property->receiver, &g, &regs[i].listener);
            if (rc != PRES_RETCODE_OK) {
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_ANY_FAILURE_s,
                                     "register builtin endpoint with the receiver");
                throw std::bad_alloc();
            }
            self->registered[i] = true;
        }
        self->thread = std::thread(run, self);
    } catch (const std::exception &) {
        if (self != nullptr) {
            unregisterAll(self);
            secureWire().destroy(self->secure, worker);
            deleteEngines(self);
            OVXOsapiHeap_delete(self);
        }
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD, OVX_LOG_CREATION_FAILURE_s, "discovery on the wire");
        return nullptr;
    }
    const DISCPluginManagerWire wire{self, wireLocalParticipant, wireLocalEndpoint, wireRemoteParticipantLost,
                                     wireRemoteEndpointIgnored};
    DISCPluginManager_setWire(property->manager, &wire, worker);
    return self;
}

void DISCRtpsDiscovery_delete(DISCRtpsDiscovery *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    DISCPluginManager_setWire(self->property.manager, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The others lose this participant now, not at the end of its
        // lease (after the endpoint changes still on their way; those
        // still waiting for a flow controller's tokens stay unsent).
        writeOutbox(self);
        flushGathered(self);
        try {
            sendParticipantData(self, allDestinations(self), true);
        } catch (const std::bad_alloc &) {
        }
        self->stopping = true;
    }
    kick(self);
    if (self->thread.joinable()) {
        self->thread.join();
    }
    unregisterAll(self);
    // The receive threads, the wire callbacks and the discovery thread read
    // the security wire without a lock: it goes once none of them runs.
    secureWire().destroy(self->secure, worker);
    deleteEngines(self);
    releaseEndpointPorts(self, nullptr, worker);
    OVXOsapiHeap_delete(self);
}

void DISCRtpsDiscovery_announceTo(DISCRtpsDiscovery *self, const OVXNetioLocator *locators, DDS_Long count) {
    if (self == nullptr || locators == nullptr || count <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->stopping) {
        return;
    }
    try {
        sendParticipantData(self, std::vector<OVXNetioLocator>(locators, locators + count), false);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant announcement");
    }
}

void DISCRtpsDiscovery_forgetParticipantsAt(DISCRtpsDiscovery *self, const OVXNetioLocator *locators, DDS_Long count,
                                            REDAWorker *worker) {
    if (self == nullptr || locators == nullptr || count <= 0) {
        return;
    }
    std::vector<MIGRtpsGuid> gone;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        try {
            for (const auto &entry : self->remotes) {
                const std::vector<OVXNetioLocator> &announced = entry.second->announced;
                const bool reached = std::any_of(locators, locators + count, [&](const OVXNetioLocator &l) {
                    return std::any_of(announced.begin(), announced.end(),
                                       [&](const OVXNetioLocator &a) { return sameLocator(a, l); });
                });
                if (reached) {
                    gone.push_back(entry.first);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, MODULE, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participants of a peer");
        }
    }
    // The manager's loss reaches back here (wireRemoteParticipantLost).
    for (const MIGRtpsGuid &guid : gone) {
        DISCPluginManager_removeWireParticipant(self->property.manager, &guid, worker);
    }
}

DDS_Long DISCRtpsDiscovery_getRemoteParticipantCount(DISCRtpsDiscovery *self) {
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<DDS_Long>(self->remotes.size());
}
