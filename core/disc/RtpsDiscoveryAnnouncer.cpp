// What this participant announces on the wire: its own announcement, to
// its peers and the participants it discovered, paced or not, and its
// endpoints' announcements through the builtin writers, with the receive
// resources their own locators need.
#include "core/disc/RtpsDiscoveryImpl.h"

#include <algorithm>
#include <cstdio>

#include "core/netio/Configurator.h"
#include "core/netio/Destinations.h"
#include "core/netio/Interfaces.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/rtps/ParameterList.h"

namespace discrtps {

// One DATA from the participant announcer, built into self->datagram;
// payload NULL: its dispose. Caller holds the mutex. Its length, 0 when
// there is nothing to send.
std::size_t buildParticipantData(Self *self, bool dispose) {
    OVX_ASSERT_HELD(self->mutex);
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s,
                             "participant announcement larger than the message size");
        return 0;
    }
    return builder.length();
}

// The destinations the announcement may go to now (caller holds the
// mutex): one whose locators reach this host alone goes nowhere else. A
// participant on another host would take its loopback addresses for its
// own and never reach this one there, even once its interfaces are back:
// until then, a participant whose announcement it lost is found again
// when the next one goes, at once when an interface comes back.
std::vector<OVXNetioLocator> reachedBy(Self *self, std::vector<OVXNetioLocator> destinations) {
    OVX_ASSERT_HELD(self->mutex);
    if (self->announcementLocal) {
        OVXNetioDestinations_keepOnThisHost(&destinations);
    }
    return destinations;
}

// A paced announcement becomes due to destinations (caller holds the
// mutex): it goes when its controller releases it, the latest one then to
// every destination it became due to meanwhile (sendReleasedParticipantData).
void queueParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations) {
    OVX_ASSERT_HELD(self->mutex);
    if (self->announcement.empty()) {
        return;
    }
    for (const OVXNetioLocator &l : destinations) {
        if (std::none_of(self->participantDue.begin(), self->participantDue.end(),
                         [&](const OVXNetioLocator &d) { return DISCLocator_equals(d, l); })) {
            self->participantDue.push_back(l);
        }
    }
    if (!std::exchange(self->participantQueued, true)) {
        pacingEnqueue(&self->participantPacing, self->announcement.size());
    }
}

// Caller holds the mutex.
void sendReleasedParticipantData(Self *self) {
    OVX_ASSERT_HELD(self->mutex);
    if (self->participantPacing.flow == nullptr || pacingTakeReleased(&self->participantPacing) == 0 ||
        !std::exchange(self->participantQueued, false)) {
        return;
    }
    std::vector<OVXNetioLocator> due;
    due.swap(self->participantDue);
    const std::size_t length = buildParticipantData(self, false);
    if (length > 0) {
        sendAnnouncement(self, reachedBy(self, std::move(due)), length);
    }
}

// Sends it (caller holds the mutex). false when a destination refused it
// for now (a full queue), so that sending it again may help. A paced one
// waits for its controller; but the dispose, as the participant goes,
// only if the bucket pays for it now: nothing waits for a participant that
// has left.
bool sendParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations, bool dispose) {
    OVX_ASSERT_HELD(self->mutex);
    const bool paced = self->participantPacing.flow != nullptr;
    if (paced && !dispose) {
        queueParticipantData(self, destinations);
        return true;
    }
    const std::size_t length = buildParticipantData(self, dispose);
    if (length == 0 ||
        (paced && !PRESFlowController_payNow(self->participantPacing.flow,
                                             PRESFlowController_octets(self->announcement.size()), nullptr))) {
        return true;
    }
    if (dispose) {
        // Its dispose goes wherever it was announced: it carries no locator.
        return sendTo(self, destinations, self->datagram.data(), length);
    }
    return sendAnnouncement(self, reachedBy(self, destinations), length);
}

namespace {

bool locatorLess(const OVXNetioLocator &a, const OVXNetioLocator &b) {
    if (a.kind != b.kind) {
        return a.kind < b.kind;
    }
    if (a.port != b.port) {
        return a.port < b.port;
    }
    return std::memcmp(a.address, b.address, sizeof a.address) < 0;
}

}  // namespace

// Every destination of the announcements: the peers and the participants
// discovered (so that they keep hearing it without being its peers; those
// never heard from too, once a period: they may be peers that speak only
// when spoken to, and lose this one at the end of its lease otherwise).
// A participant of this machine that hears announcements on a multicast
// locator of the peers gets this one there (the group loops back on the
// machine): a copy to its own locators too, whether discovered or named as
// peers, would only wake it twice.
std::vector<OVXNetioLocator> allDestinations(Self *self) {
    std::vector<OVXNetioLocator> out;
    DISCSimpleParticipantDiscoveryBasePlugin_getDestinations(self->property.participantPlugin, &out);
    const auto isPeer = [&out](const OVXNetioLocator &l) {
        return std::any_of(out.begin(), out.end(), [&](const OVXNetioLocator &o) { return DISCLocator_equals(o, l); });
    };
    std::vector<OVXNetioLocator> discovered;
    std::vector<OVXNetioLocator> onTheGroup;
    for (const auto &entry : self->remotes) {
        const std::vector<OVXNetioLocator> &multicast = entry.second->multicast;
        const std::vector<OVXNetioLocator> &own = entry.second->metatraffic;
        // Not one filed before this participant's locators last changed:
        // the interface its group announcements leave by may have changed
        // with them, and one that joined the group elsewhere (it started
        // while that interface was down) would hear from it no more.
        const bool hearsPeersGroup = self->groupReached && !self->announcementLocal &&
                                     entry.second->filedAtOwnChange == self->ownLocatorChanges &&
                                     std::any_of(multicast.begin(), multicast.end(), isPeer) && !own.empty() &&
                                     std::all_of(own.begin(), own.end(), OVXNetioDestinations_isLocal);
        std::vector<OVXNetioLocator> &into = hearsPeersGroup ? onTheGroup : discovered;
        into.insert(into.end(), own.begin(), own.end());
    }
    // Its ports are this machine's on every local transport (a queue at
    // port P belongs to the participant that holds UDP P), so the initial
    // peers' loopback copies of a port it announced over shared memory
    // alone go too.
    std::erase_if(out, [&onTheGroup](const OVXNetioLocator &l) {
        return std::any_of(onTheGroup.begin(), onTheGroup.end(), [&l](const OVXNetioLocator &o) {
            return DISCLocator_equals(o, l) || (o.port == l.port && OVXNetioDestinations_isLocal(l));
        });
    });
    std::sort(discovered.begin(), discovered.end(), locatorLess);
    discovered.erase(std::unique(discovered.begin(), discovered.end(), DISCLocator_equals), discovered.end());
    // The peers are few: each discovered locator is looked for among them
    // only.
    const std::size_t peers = out.size();
    for (const OVXNetioLocator &l : discovered) {
        if (std::none_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(peers),
                         [&](const OVXNetioLocator &o) { return DISCLocator_equals(o, l); })) {
            out.push_back(l);
        }
    }
    PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
    PRESParticipant_getLocators(self->property.participant, &unicast, &metaUnicast, &metaMulticast);
    OVXNetioDestinations_pruneAnnouncement(
        metaUnicast.locators,
        static_cast<std::size_t>(std::clamp<DDS_Long>(metaUnicast.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH)), &out);
    return out;
}

void announce(Self *self) {
    try {
        sendParticipantData(self, allDestinations(self), false);
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant announcement");
    }
}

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

namespace {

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
    const MIGRtpsSequenceNumber written = MIGRtpsWriterProtocol_write(a->engine, change, OVXOsapi_monotonicNs());
    if (written != sn) {
        a->history.erase(sn);
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s, "endpoint announcement");
        return;
    }
    if (previous != a->latest.end()) {
        a->history.erase(previous->second);
        previous->second = sn;
    } else {
        a->latest[key] = sn;
    }
}

}  // namespace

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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s, encoded.reason);
        return;
    }
    const auto locals = [](const PRESLocatorQosPolicy &list) {
        const std::span<const OVXNetioLocator> all = PRESLocatorQosPolicy_span(list);
        return std::all_of(all.begin(), all.end(), OVXNetioDestinations_isLocal);
    };
    const bool local = locals(record->parameter->metatrafficUnicastLocators) &&
                       locals(record->parameter->defaultUnicastLocators) && OVXNetioHost_hasNonLoopbackInterface();
    std::vector<OVXNetioLocator> locators;
    try {
        for (const PRESLocatorQosPolicy *list :
             {&record->parameter->metatrafficUnicastLocators, &record->parameter->defaultUnicastLocators}) {
            const std::span<const OVXNetioLocator> all = PRESLocatorQosPolicy_span(*list);
            locators.insert(locators.end(), all.begin(), all.end());
        }
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "participant locators");
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    if (self->stopping) {
        return;
    }
    const bool first = self->announcement.empty();
    if (!first && !std::equal(locators.begin(), locators.end(), self->announcedLocators.begin(),
                              self->announcedLocators.end(), DISCLocator_equals)) {
        // Its announcements go to each participant's own locators again,
        // not to the group alone, until that participant announces
        // something new.
        ++self->ownLocatorChanges;
    }
    self->announcedLocators.swap(locators);
    self->announcementLocal = local;
    if (payload != self->announcement) {
        ++self->announcementSn;
        self->announcement = std::move(payload);
    }
    announce(self);
    if (first && self->fastLeft > 0) {
        // The first of the quick ones.
        --self->fastLeft;
        self->nextFast = OVXOsapi_monotonicNs() + randomBetween(self, self->minFast, self->maxFast);
    }
    kick(self);
}

namespace {

// The receive resources of a local endpoint's own locators, reserved when
// it is first announced (with no lock held: reserving starts receive
// threads). An endpoint that cannot receive on one of them says which.
void reserveEndpointPorts(Self *self, const MIGRtpsGuid &guid, const PRESPsRemoteEndpointRecord &record,
                          REDAWorker *worker) {
    if (record.unicastLocators.empty() && record.multicastLocators.empty()) {
        return;
    }
    {
        REDALeafLock lock(self->portsMutex);
        if (self->stopping || self->endpointPorts.count(guid) != 0) {
            return;
        }
    }
    std::vector<OVXNetioEntryPort *> ports;
    for (const std::vector<OVXNetioLocator> *list : {&record.unicastLocators, &record.multicastLocators}) {
        for (const OVXNetioLocator &locator : *list) {
            OVXNetioEntryPort *port = nullptr;
            if (OVXNetioConfigurator_reserveEntryPort(self->property.transports, &port, &locator, "", worker)) {
                ports.push_back(port);
            } else {
                char text[96];
                std::snprintf(text, sizeof text, "receive resource of endpoint %08x on port %u", guid.objectId,
                              static_cast<unsigned>(locator.port));
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s, text);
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

}  // namespace

void releaseEndpointPorts(Self *self, const MIGRtpsGuid *guid, REDAWorker *worker) {
    std::vector<OVXNetioEntryPort *> ports;
    {
        REDALeafLock lock(self->portsMutex);
        for (auto it = self->endpointPorts.begin(); it != self->endpointPorts.end();) {
            if (guid == nullptr || OVXOsapiGuid_equals(*guid, it->first)) {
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_ANY_FAILURE_s, encoded.reason);
            return;
        }
    }
    try {
        REDALeafLock lock(self->outboxMutex);
        self->outbox.push_back(
            {isWriter, *guid, std::move(payload),
             record != nullptr ? 0u : MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED});
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "endpoint announcement");
        return;
    }
    kick(self);
}

// Writes the local endpoints' announcements handed over since the last
// look into the announcers (caller holds the mutex), in their order.
// A paced announcer's announcements wait in its queue for its controller
// (whose release counts them out, see pacingReleased); the other's are
// written at once.
void writeOutbox(Self *self) {
    OVX_ASSERT_HELD(self->mutex);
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
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
                OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                     "endpoint announcement");
            }
        }
    }
}

}  // namespace discrtps
