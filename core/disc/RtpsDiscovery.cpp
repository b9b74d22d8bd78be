// Discovery on the wire, put together: the timer thread that drives the
// announcements, the answers and the builtin engines, the engines' and the
// receiver's registrations, and the public operations. The records,
// sending, announcing and receiving are files of their own
// (RtpsDiscovery*.cpp), sharing RtpsDiscoveryImpl.h.
#include "core/disc/RtpsDiscoveryImpl.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

#include "core/netio/Configurator.h"
#include "core/osapi/Heap.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/FlowController.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/match/EndpointBus.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ParameterList.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"
#include "dds_c/dds_c_transport.h"

namespace discrtps {

namespace {

// The longest the timer thread sleeps unwoken: it only keeps the clock's
// sum from overflowing.
constexpr MIGRtpsNanoseconds kLongestSleep = 3600 * 1000000000LL;

}  // namespace

// Wakes the timer thread; from any thread, holding mutex or not.
void kick(Self *self) {
    {
        REDALeafLock lock(self->wakeMutex);
        self->kicked = true;
    }
    self->wake.notify_all();
}

REDAWorker *workerOf(Self *self) {
    return self->property.workerOfThread != nullptr ? self->property.workerOfThread(self->property.workerContext)
                                                    : nullptr;
}

namespace {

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

}  // namespace

MIGRtpsNanoseconds randomBetween(Self *self, MIGRtpsNanoseconds low, MIGRtpsNanoseconds high) {
    if (high <= low) {
        return low;
    }
    std::uniform_int_distribution<MIGRtpsNanoseconds> d(low, high);
    return d(self->random);
}

namespace {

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

REDAWorker *workerOfData(void *data) { return workerOf(static_cast<Self *>(data)); }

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
        const MIGRtpsNanoseconds now = OVXOsapi_monotonicNs();
        // Not counted before the participant's announcement is set: the
        // first one would be lost, and a peer hear of it only later.
        if (self->fastLeft > 0 && now >= self->nextFast && !self->announcement.empty()) {
            announce(self);
            --self->fastLeft;
            self->nextFast =
                self->fastLeft > 0 ? now + randomBetween(self, self->minFast, self->maxFast) : MIG_RTPS_NEVER;
        }
        MIGRtpsNanoseconds next = self->fastLeft > 0 && !self->announcement.empty() ? self->nextFast : MIG_RTPS_NEVER;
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
                self->wake.wait_for(sleeping, std::chrono::nanoseconds(std::min(next - now, kLongestSleep)),
                                    [self] { return self->kicked; });
                self->kicked = false;
            }
            lock.lock();
            self->plannedWake = kAwake;
        }
    }
}

// Requests a builtin writer does not answer again this soon after a
// repair to the same reader, and the first wait before a builtin reader
// says an unanswered request again (both below the builtin writers'
// heartbeat period, which recovers a lost repair).
constexpr MIGRtpsNanoseconds kAnnouncerNackSuppression = 20000000;
constexpr MIGRtpsNanoseconds kDetectorRequestRepeat = 50000000;
// The builtin writers' heartbeat period, which recovers a lost repair.
constexpr MIGRtpsNanoseconds kAnnouncerHeartbeatPeriod = 100000000;

bool makeEngines(Self *self) {
    const MIGRtpsGuidPrefix &prefix = self->prefix;
    static const struct {
        MIGRtpsEntityId writer, reader;
        DDS_UnsignedLong announcerBit, detectorBit;
    } kKinds[2] = {
        {MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER, MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_READER,
         DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER, DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR},
        {MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER, MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_READER,
         DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER, DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR},
    };
    for (int i = 0; i < 2; ++i) {
        DISCRtpsAnnouncer &a = self->announcers[i];
        a.owner = self;
        a.writerId = kKinds[i].writer;
        a.readerId = kKinds[i].reader;
        a.detectorBit = kKinds[i].detectorBit;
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
        wp.nackSuppressionDuration = kAnnouncerNackSuppression;
        wp.heartbeatPeriod = kAnnouncerHeartbeatPeriod;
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
        d.readerId = kKinds[i].reader;
        d.writerId = kKinds[i].writer;
        d.announcerBit = kKinds[i].announcerBit;
        d.ofWriters = i == 0;
        MIGRtpsReaderProtocolProperty rp{};
        MIGRtpsReaderProtocolProperty_initialize(&rp, MIGRtpsGuid_make(prefix, d.readerId));
        rp.vendorId = MIG_RTPS_VENDOR_ID;
        rp.minHeartbeatResponseDelay = 0;
        // Heartbeats are answered at once (the minimum); the longest delay
        // only spaces a request said again unanswered: at a millisecond, a
        // peer busy with a crowd gets a request every few milliseconds and
        // answers each with a whole repair.
        rp.maxHeartbeatResponseDelay = kDetectorRequestRepeat;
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

// Visits them in that order (visit(const Registration &)), allocating
// nothing: the teardown walks them too.
template <typename Visit>
void forEachRegistration(Self *self, Visit visit) {
    visit(Registration{MIG_RTPS_ENTITYID_SPDP_READER, {onSpdpSubmessage, spdpAcceptsWriter, self}});
    if (self->property.endpointDiscovery) {
        for (DISCRtpsAnnouncer &a : self->announcers) {
            visit(Registration{a.writerId, {onAnnouncerSubmessage, nullptr, &a, onDatagramEnd<DISCRtpsAnnouncer>}});
        }
        for (DISCRtpsDetector &d : self->detectors) {
            visit(Registration{d.readerId,
                               {onDetectorSubmessage, detectorAcceptsWriter, &d, onDatagramEnd<DISCRtpsDetector>}});
        }
    }
}

std::vector<Registration> registrationsOf(Self *self) {
    std::vector<Registration> out;
    forEachRegistration(self, [&out](const Registration &r) { out.push_back(r); });
    return out;
}

void unregisterAll(Self *self) {
    std::size_t i = 0;
    forEachRegistration(self, [self, &i](const Registration &r) {
        if (self->registered[i]) {
            const MIGRtpsGuid g = MIGRtpsGuid_make(self->prefix, r.id);
            MIGRtpsMessageReceiver_removeEndpoint(self->property.receiver, &g);
            self->registered[i] = false;
        }
        ++i;
    });
}

}  // namespace

}  // namespace discrtps

using namespace discrtps;

DISCRtpsDiscovery *DISCRtpsDiscovery_new(const DISCRtpsDiscoveryProperty *property, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DISCRtpsDiscovery_new";
    if (property == nullptr || property->participant == nullptr || property->manager == nullptr ||
        property->participantPlugin == nullptr || property->receiver == nullptr || property->transports == nullptr) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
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
        self->nextFast = OVXOsapi_monotonicNs();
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
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                     "register builtin endpoint with the receiver");
                throw std::bad_alloc();
            }
            OVX_ASSERT(i < std::size(self->registered));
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s,
                             "discovery on the wire");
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
                                       [&](const OVXNetioLocator &a) { return DISCLocator_equals(a, l); });
                });
                if (reached) {
                    gone.push_back(entry.first);
                }
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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

std::uint64_t DISCRtpsDiscovery_getForeignAnnouncementCount(DISCRtpsDiscovery *self) {
    return self != nullptr ? self->foreignAnnouncements.load(std::memory_order_relaxed) : 0;
}
