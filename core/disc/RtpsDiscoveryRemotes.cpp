// The remote participants heard on the wire: their announcements filed in
// the manager's records, the engines they join, and the rounds of answers
// a newcomer is owed until it is heard from. Apart from the sending and
// the announcing because it is the one part that decides whom to trust
// with a stream, and when.
#include "core/disc/RtpsDiscoveryImpl.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/pres/match/EndpointBus.h"
#include "core/rtps/ParameterList.h"

namespace discrtps {

namespace {

// A content fingerprint of an announcement, so that a repeated one is not
// decoded into the table again.
// (A 64-bit FNV-1a hash.)
std::uint64_t fingerprint(const std::uint8_t *data, std::size_t length) {
    constexpr std::uint64_t kOffsetBasis = 1469598103934665603ull;
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t h = kOffsetBasis;
    for (std::size_t i = 0; i < length; ++i) {
        h = (h ^ data[i]) * kPrime;
    }
    return h;
}

int newRemoteAnnouncements(const Self *self) {
    const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(self->property.participantPlugin);
    return base != nullptr ? std::max<DDS_Long>(base->newRemoteParticipantAnnouncements, 0) : 1;
}

// Caller holds the mutex: the remote's builtin writers join the builtin
// readers, which ask them at once for what they have (telling the remote,
// if it knows this participant, that it is known).
void connectDetectors(Self *self, Remote *remote, MIGRtpsNanoseconds now) {
    OVX_ASSERT_HELD(self->mutex);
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
    OVX_ASSERT_HELD(self->mutex);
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
    OVX_ASSERT_HELD(self->mutex);
    if (!remote->detected) {
        connectDetectors(self, remote, now);
    }
    connectAnnouncers(self, remote, now);
}

// Caller holds the mutex: the builtin channels beside discovery learn of
// the remote once the mutex is released.
void tellChannels(Self *self, Remote *remote) {
    OVX_ASSERT_HELD(self->mutex);
    remote->channelsTold = true;
    self->actions.push_back({Action::PEER, false, remote->guid, nullptr, remote->metatraffic, remote->builtinEndpoints,
                             remote->vendorEndpoints});
}

// A discovered participant that sends no endpoint-discovery message after
// the rounds of answers owed to it (new_remote_participant_announcements)
// may have lost them all (many participants answering a newcomer at once
// overflow its queues): it gets this many more, each later than the one
// before. After them it is given up on until it is heard from: its
// announcement may have been forged, naming someone else's port, and
// whatever is sent there must stay a few datagrams, not a stream.
constexpr int kUnheardRounds = 2;
// Answers refused by a full queue (shared memory tells at once) are sent
// again, up to this many, without counting as sent.
constexpr int kRefusedAnswers = 32;

// Whether the remote is expected to speak on endpoint discovery.
bool speaksEndpointDiscovery(const Self *self, const Remote &r) {
    return self->property.endpointDiscovery && !r.held &&
           (r.builtinEndpoints &
            (DISC_BUILTIN_ENDPOINT_PUBLICATION_ANNOUNCER | DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_ANNOUNCER |
             DISC_BUILTIN_ENDPOINT_PUBLICATION_DETECTOR | DISC_BUILTIN_ENDPOINT_SUBSCRIPTION_DETECTOR)) != 0;
}

// Answers due within this of each other go in one pass of the timer
// thread: with many participants discovered at once it would otherwise
// pass once for each.
constexpr MIGRtpsNanoseconds kAnswerGranularity = 20000000;

void scheduleAnswer(Self *self, Remote *r, MIGRtpsNanoseconds at) {
    if (r->nextAnswer != MIG_RTPS_NEVER) {
        self->answers.erase({r->nextAnswer, r});
    }
    if (at != MIG_RTPS_NEVER && at > OVXOsapi_monotonicNs()) {
        at = std::min<MIGRtpsNanoseconds>(MIG_RTPS_NEVER - 1, (at / kAnswerGranularity + 1) * kAnswerGranularity);
    }
    r->nextAnswer = at;
    if (at != MIG_RTPS_NEVER) {
        self->answers.insert({at, r});
    }
}

// One round of answers to a discovered participant (caller holds the
// mutex), as one datagram: the participant's announcement (when answer
// says so), with the first round the requests of the builtin readers to
// its builtin writers, and while it was not heard from, after the first
// rounds, a heartbeat of the builtin writers (a peer that speaks only when
// spoken to answers that).
// A remote that answers any of it is heard from and connected for good.
// false when a full queue refused it too often and it was dropped.
bool sendRound(Self *self, Remote *r, bool answer, MIGRtpsNanoseconds now) {
    OVX_ASSERT_HELD(self->mutex);
    const bool unheard = !r->heard && speaksEndpointDiscovery(self, *r);
    // What was gathered for it before goes first: the round's refusal is
    // told apart.
    flushRemote(self, r);
    r->outgoingDropped = false;
    try {
        if (answer && self->participantPacing.flow != nullptr) {
            queueParticipantData(self, r->metatraffic);
        } else if (answer && reachedBy(self, r->metatraffic).size() == r->metatraffic.size()) {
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
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                             "answer to a remote participant");
    }
    flushRemote(self, r);
    return !std::exchange(r->outgoingDropped, false);
}

// The least the first wait before an unheard remote's next round is based
// on, whatever the initial announcement period.
constexpr MIGRtpsNanoseconds kShortestBackOff = 100000000;

// The wait before an unheard remote's next round: twice the one before it
// (step counts them), from about the longest initial announcement period.
MIGRtpsNanoseconds backOff(Self *self, int step) {
    const MIGRtpsNanoseconds base = std::max<MIGRtpsNanoseconds>(self->maxFast, kShortestBackOff);
    return randomBetween(self, base / 2, base) << std::clamp(step, 0, kMaxBackOff);
}

}  // namespace

// Sends the rounds of answers owed to newly discovered participants that
// are due (caller holds the mutex); when the next one is due.
MIGRtpsNanoseconds answerRemotes(Self *self, MIGRtpsNanoseconds now) {
    OVX_ASSERT_HELD(self->mutex);
    const int quick = newRemoteAnnouncements(self);
    while (!self->answers.empty() && self->answers.begin()->first <= now) {
        Remote &r = *self->answers.begin()->second;
        self->answers.erase(self->answers.begin());
        r.nextAnswer = MIG_RTPS_NEVER;
        const bool unheard = !r.heard && speaksEndpointDiscovery(self, r);
        // One never heard from gets the announcement once: it may be
        // forged, naming someone else's address, and the announcement is
        // most of what each round sends there. The rounds after carry only
        // the builtin endpoints' few octets, which a real participant
        // answers (and is then heard from), and the announcement again
        // only after it announced itself again: a real one that lost the
        // answer would otherwise hear of this participant only at the next
        // periodic announcement.
        const bool announce =
            r.rounds == 0 || (r.rounds < quick && !unheard) || std::exchange(r.announcementOwed, false);
        if (!sendRound(self, &r, announce, now) && r.refusedAnswersLeft > 0) {
            r.announcementOwed = r.announcementOwed || announce;
            // Its queue is full (a burst of everyone answering): the same
            // round again shortly, not counted. The queue drains in
            // milliseconds: waiting an announcement period (up to a second)
            // held a crowd's newcomers back that long for each refusal.
            --r.refusedAnswersLeft;
            scheduleAnswer(self, &r, now + refusedRetry(self, kRefusedAnswers - r.refusedAnswersLeft));
            continue;
        }
        ++r.rounds;
        if (r.rounds < quick) {
            scheduleAnswer(self, &r, now + randomBetween(self, self->minFast, self->maxFast));
        } else if (unheard && r.rounds < quick + kUnheardRounds) {
            scheduleAnswer(self, &r, now + backOff(self, r.rounds - std::max(quick, 1)));
        } else if (unheard) {
            r.gaveUp = true;
            r.retryAt = now + backOff(self, r.rounds - std::max(quick, 1));
        }
    }
    return self->answers.empty() ? MIG_RTPS_NEVER : self->answers.begin()->first;
}

namespace {

// How long, and for how many participants, being heard from before being
// discovered is remembered: the announcement follows at once or not at
// all, and what a stranger sends must not grow the table.
constexpr MIGRtpsNanoseconds kHeardEarlyKept = 10000000000;
constexpr std::size_t kHeardEarlyMax = 256;

// Caller holds the mutex.
void rememberHeardEarly(Self *self, const MIGRtpsGuid &guid) {
    OVX_ASSERT_HELD(self->mutex);
    const MIGRtpsNanoseconds now = OVXOsapi_monotonicNs();
    for (auto it = self->heardEarly.begin(); it != self->heardEarly.end();) {
        it = now - it->second > kHeardEarlyKept ? self->heardEarly.erase(it) : std::next(it);
    }
    if (self->heardEarly.size() < kHeardEarlyMax) {
        self->heardEarly[guid] = now;
    }
}

}  // namespace

// Endpoint discovery heard from the participant of prefix (caller holds
// the mutex).
void noteHeard(Self *self, const MIGRtpsGuidPrefix &prefix) {
    OVX_ASSERT_HELD(self->mutex);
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
            connectRemote(self, remote, OVXOsapi_monotonicNs());
        }
        if (!remote->channelsTold) {
            tellChannels(self, remote);
        }
    }
}

namespace {

// Caller holds the mutex: the remote leaves the engines, and its endpoints
// the service.
void disconnectRemote(Self *self, Remote *remote) {
    OVX_ASSERT_HELD(self->mutex);
    scheduleAnswer(self, remote, MIG_RTPS_NEVER);
    disconnectAnnouncers(self, remote);
    disconnectDetectors(self, remote);
    // What was gathered for it goes with it.
    std::erase(self->gathering, remote);
    for (const MIGRtpsGuid &e : remote->endpoints) {
        self->actions.push_back({Action::REMOVE, isWriterGuid(e), e, nullptr, {}});
    }
}

bool inDomain(const Self *self, const DISCParticipantParameter &p) {
    return p.domainId == self->domainId &&
           PRESEndpointBus_sameDomainTag(p.domainTag, self->domainTag.empty() ? nullptr : self->domainTag.c_str());
}

// Whether a participant that announced the metatraffic unicast locators
// may be discovered: any, or only those among the peers.
bool acceptable(const Self *self, std::span<const OVXNetioLocator> metatraffic) {
    const auto *base = DISCSimpleParticipantDiscoveryBasePlugin_getProperty(self->property.participantPlugin);
    if (base == nullptr || base->acceptUnknownPeers != 0) {
        return true;
    }
    return std::any_of(metatraffic.begin(), metatraffic.end(), [self](const OVXNetioLocator &l) {
        return DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(self->property.participantPlugin, &l);
    });
}

// Lets the index's record of guid go once the manager lost it: it leaves
// the engines, its endpoints the service, and the channels beside
// discovery and security forget it. A record the manager still keeps stays.
void forgetLost(Self *self, const MIGRtpsGuid &guid, REDAWorker *worker) {
    std::vector<Action> actions;
    bool wakeTimer = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(participantOf(guid));
        if (it == self->remotes.end() || !it->second->lost.load()) {
            return;
        }
        const DISCRemoteParticipantPtr remote = std::move(it->second);
        self->remotes.erase(it);
        try {
            disconnectRemote(self, remote.get());
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        wakeTimer = flushGathered(self) < self->plannedWake;
        actions = takeActions(self);
    }
    if (wakeTimer) {
        kick(self);
    }
    const MIGRtpsGuidPrefix prefix = MIGRtpsGuid_prefix(guid);
    secureWire().onParticipantLost(self->secure, prefix, worker);
    PRESServiceRequestWire_removePeer(self->property.service, prefix);
    PRESTypeLookupWire_removePeer(self->property.service, prefix);
    PRESPsService_setRemoteParticipantLocators(self->property.service, prefix, nullptr, 0);
    applyActions(self, actions, worker);
}

// What the inline QoS of a participant announcement says: a dispose, and
// the participant it names.
struct InlineQos {
    std::uint32_t statusInfo = 0;
    bool hasKey = false;
    std::uint8_t key[16] = {};
};

InlineQos readInlineQos(const MIGRtpsReceiveContext &context, const MIGRtpsData &data, std::uint8_t flags) {
    InlineQos in;
    if ((flags & MIG_RTPS_DATA_FLAG_Q) == 0 || data.inlineQos == nullptr) {
        return in;
    }
    MIGRtpsParameterList_walk(
        data.inlineQos, data.inlineQosLength, (flags & MIG_RTPS_FLAG_E) != 0,
        context.sourceVendorId == MIG_RTPS_VENDOR_ID,
        [](void *param, const MIGRtpsParameter &p) {
            auto *i = static_cast<InlineQos *>(param);
            if (p.id == MIG_RTPS_PID_STATUS_INFO && p.length >= 4) {
                i->statusInfo = p.value[3];
            } else if (p.id == MIG_RTPS_PID_KEY_HASH && p.length >= 16) {
                std::memcpy(i->key, p.value, 16);
                i->hasKey = true;
            }
            return true;
        },
        &in);
    return in;
}

// The record the manager filed for a participant, taken into the index
// (caller holds the mutex); NULL when the manager lost it meanwhile, or
// while the index still holds the one it lost before (that one goes when
// its loss arrives, and the next announcement files this one). *fresh: it
// was not in the index.
Remote *indexRemoteLocked(Self *self, const DISCRemoteParticipantPtr &filed, bool *fresh) {
    OVX_ASSERT_HELD(self->mutex);
    const MIGRtpsGuid guid = participantOf(filed->guid);
    auto it = self->remotes.find(guid);
    *fresh = it == self->remotes.end();
    if (!*fresh) {
        return it->second == filed ? filed.get() : nullptr;
    }
    if (filed->lost.load()) {
        return nullptr;
    }
    self->remotes.emplace(guid, filed);
    filed->heard = self->heardEarly.erase(guid) != 0;
    return filed.get();
}

// What the wire keeps of a participant from its announcement (caller holds
// the mutex), and what it is owed: a newcomer hears of this participant
// now, an unheard one that announces itself again one more round.
void updateRemoteLocked(Self *self, Remote *remote, bool fresh, const DISCParticipantParameter &p,
                        const MIGRtpsReceiveContext &context, const DISCWireDataSource &source) {
    OVX_ASSERT_HELD(self->mutex);
    remote->filedAtOwnChange = self->ownLocatorChanges;
    remote->vendorId = p.vendorId != 0 ? p.vendorId : context.sourceVendorId;
    remote->protocolVersion = p.protocolVersion != 0 ? p.protocolVersion : source.protocolVersion;
    remote->builtinEndpoints = p.builtinEndpointMask;
    remote->vendorEndpoints = remote->vendorId == MIG_RTPS_VENDOR_ID ? p.vendorBuiltinEndpointMask : 0;
    remote->announced.assign(
        p.metatrafficUnicastLocators.locators,
        p.metatrafficUnicastLocators.locators +
            std::clamp<DDS_Long>(p.metatrafficUnicastLocators.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH));
    remote->multicast.assign(
        p.metatrafficMulticastLocators.locators,
        p.metatrafficMulticastLocators.locators +
            std::clamp<DDS_Long>(p.metatrafficMulticastLocators.count, 0, PRES_LOCATOR_LIST_MAX_LENGTH));
    remote->metatraffic = chooseLocators(self, p.metatrafficUnicastLocators, OVXNetioTraffic::DISCOVERY);
    if (remote->metatraffic.empty()) {
        remote->metatraffic = chooseLocators(self, p.defaultUnicastLocators, OVXNetioTraffic::DISCOVERY);
    }
    std::vector<OVXNetioLocator> user = chooseLocators(self, p.defaultUnicastLocators);
    if (!fresh && !std::equal(user.begin(), user.end(), remote->user.begin(), remote->user.end(), DISCLocator_equals)) {
        // Its address changed under it: the endpoints of its that received
        // where it did follow it, matched as they were.
        self->actions.push_back({Action::MOVE, false, remote->guid, nullptr, user, 0, 0, remote->user});
    }
    remote->user = std::move(user);
    if (fresh || remote->held) {
        // A secure participant's endpoints are discovered once it is
        // authenticated.
        const bool wasHeld = remote->held;
        remote->held = !secureWire().isAuthenticated(self->secure, MIGRtpsGuid_prefix(remote->guid));
        if (!remote->held && wasHeld) {
            // The handshake was its answer.
            remote->heard = true;
            connectRemote(self, remote, OVXOsapi_monotonicNs());
        }
    }
    if (!fresh && !remote->heard && speaksEndpointDiscovery(self, *remote)) {
        remote->announcementOwed = true;
    }
    if (!fresh && remote->gaveUp && remote->nextAnswer == MIG_RTPS_NEVER) {
        const MIGRtpsNanoseconds now = OVXOsapi_monotonicNs();
        if (now >= remote->retryAt) {
            remote->retryAt = MIG_RTPS_NEVER;
            scheduleAnswer(self, remote, now);
            answerRemotes(self, now);
        }
    }
    // Told again at every announcement filed (its locators may have
    // changed), but never before it was heard from. The channels are told
    // by the caller's thread: the timer thread has nothing to do for it (a
    // deadline moved wakes it by itself).
    if (remote->heard || !speaksEndpointDiscovery(self, *remote)) {
        tellChannels(self, remote);
    }
    if (fresh) {
        // It hears of this participant now rather than at the next period,
        // and again a little later: the answer may be lost in the burst of
        // every participant answering a newcomer at once. The first round
        // connects it.
        remote->refusedAnswersLeft = kRefusedAnswers;
        const MIGRtpsNanoseconds now = OVXOsapi_monotonicNs();
        scheduleAnswer(self, remote, now);
        answerRemotes(self, now);
    }
}

// The participant an announcement is filed under when its payload does
// not name it: its key hash, else its sender.
MIGRtpsGuid namedParticipant(const MIGRtpsReceiveContext &context, const InlineQos &in) {
    return in.hasKey ? DISCWireData_guidFromKeyHash(in.key)
                     : MIGRtpsGuid_make(context.sourceGuidPrefix, MIG_RTPS_ENTITYID_PARTICIPANT);
}

// Whether the announcement is, from its sender's vendor and version on,
// the very one last filed for remote (caller holds the mutex). The octets
// are compared rather than their fingerprint alone: a fingerprint is
// easily forged, and a changed announcement taken for a repeat would
// never be applied.
bool repeatsLastHeard(const Remote &remote, const MIGRtpsData &data, const InlineQos &in,
                      const DISCWireDataSource &source) {
    const Remote::Heard &h = remote.lastHeard;
    return !h.payload.empty() && h.payload.size() == data.payloadLength && h.keyHashed == in.hasKey &&
           h.vendorId == source.vendorId && h.version == source.protocolVersion &&
           std::memcmp(h.payload.data(), data.payload, data.payloadLength) == 0;
}

// An announcement that repeats the last one filed for its participant
// renews the lease alone: each participant repeats its announcement every
// period, and decoding it, choosing its locators again (probing shared
// memory) and telling the channels again changed nothing but cost the
// receive thread most of its time once matched. false: it is to be filed
// in full.
//
// It is looked up under its key hash, else its sender, and counts as a
// repeat only for the record of that very GUID: a full filing would take
// the GUID in the payload, which the record's is when the octets match,
// else the key hash, which named the record too (both came with one).
bool renewRepeat(Self *self, const MIGRtpsReceiveContext &context, const MIGRtpsData &data, const InlineQos &in,
                 const DISCWireDataSource &source) {
    if (self->secure != nullptr) {
        // A repeat may be what sends the last handshake message again.
        return false;
    }
    const MIGRtpsGuid guid = namedParticipant(context, in);
    DISCRemoteParticipantPtr remote;
    std::uint64_t revision = 0;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->remotes.find(guid);
        // One not heard from yet may be owed a round, or the announcement
        // again, as it announces itself again, which the full filing decides; and the peers that may be
        // discovered may have changed since it was filed.
        if (self->stopping || it == self->remotes.end() || !OVXOsapiGuid_equals(it->second->guid, guid) ||
            (!it->second->heard && speaksEndpointDiscovery(self, *it->second)) ||
            !repeatsLastHeard(*it->second, data, in, source) || !acceptable(self, it->second->announced)) {
            return false;
        }
        remote = it->second;
        revision = remote->lastHeard.revision;
    }
    return DISCPluginManager_renewWireParticipant(self->property.manager, remote.get(), revision);
}

// Caller holds the mutex: what tells a repeat of the announcement just
// filed for remote. Throws bad_alloc (nothing is kept then).
void keepHeard(Self *self, Remote *remote, const MIGRtpsData &data, const InlineQos &in,
               const DISCWireDataSource &source, std::uint64_t revision) {
    OVX_ASSERT_HELD(self->mutex);
    Remote::Heard &h = remote->lastHeard;
    h.payload.clear();
    if (self->secure != nullptr) {
        return;
    }
    h.payload.assign(data.payload, data.payload + data.payloadLength);
    h.keyHashed = in.hasKey;
    h.vendorId = source.vendorId;
    h.version = source.protocolVersion;
    h.revision = revision;
}

// Whether an announcement naming participant came from that participant:
// its own announcements travel in messages of its own prefix. One carried
// by another's message may name anyone's GUID with anyone's locators;
// taken, it would move the participant's endpoints where the sender chose.
// Those are dropped and counted, the first one logged.
bool fromItsParticipant(Self *self, const MIGRtpsReceiveContext &context, const MIGRtpsGuid &participant) {
    if (MIGRtpsGuid_prefix(participant) == context.sourceGuidPrefix) {
        return true;
    }
    if (self->foreignAnnouncements.fetch_add(1, std::memory_order_relaxed) == 0) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s,
                             "participant announcement in another participant's message: dropped");
    }
    return false;
}

}  // namespace

// A participant announcement heard on the wire (receive thread).
void onParticipantData(Self *self, const MIGRtpsReceiveContext &context, const MIGRtpsData &data, std::uint8_t flags) {
    REDAWorker *worker = workerOf(self);
    const InlineQos in = readInlineQos(context, data, flags);
    if (!fromItsParticipant(self, context, namedParticipant(context, in))) {
        return;
    }
    if ((in.statusInfo & (MIG_RTPS_STATUS_INFO_DISPOSED | MIG_RTPS_STATUS_INFO_UNREGISTERED)) != 0) {
        const MIGRtpsGuid guid = namedParticipant(context, in);
        DISCPluginManager_removeWireParticipant(self->property.manager, &guid, worker);
        return;
    }
    if ((flags & MIG_RTPS_DATA_FLAG_D) == 0 || data.payload == nullptr) {
        return;
    }
    const DISCWireDataSource source{
        context.sourceVendorId,
        static_cast<DDS_UnsignedShort>(context.sourceVersionMajor << 8 | context.sourceVersionMinor), self->domainId};
    if (renewRepeat(self, context, data, in, source)) {
        return;
    }
    MIGRtpsGuid key{};
    if (in.hasKey) {
        key = DISCWireData_guidFromKeyHash(in.key);
    }
    DISCWireParticipantData decoded;
    const DISCWireDataResult result = DISCWireData_decodeParticipant(data.payload, data.payloadLength, source,
                                                                     in.hasKey ? &key : nullptr, nullptr, &decoded);
    if (!result.ok) {
        OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_WARN, kModule, OVX_LOG_ANY_FAILURE_s, result.reason);
        return;
    }
    const DISCParticipantRecord record = decoded.record();
    const DISCParticipantParameter &p = decoded.parameter;
    if (!fromItsParticipant(self, context, record.key) || !inDomain(self, p) ||
        !acceptable(self, PRESLocatorQosPolicy_span(p.metatrafficUnicastLocators))) {
        return;
    }
    const std::uint64_t revision = fingerprint(data.payload, data.payloadLength);
    DISCRemoteParticipantPtr filed;
    if (DISCPluginManager_assertWireParticipant(self->property.manager, &record, revision, worker, &filed) ==
            DISC_WIRE_PARTICIPANT_REFUSED ||
        filed == nullptr) {
        return;
    }
    // One the manager lost and filed again since goes first.
    forgetLost(self, filed->guid, worker);
    if (self->secure != nullptr) {
        try {
            secureWire().onParticipant(self->secure, MIGRtpsGuid_prefix(record.key), decoded.security,
                                       chooseLocators(self, p.metatrafficUnicastLocators, OVXNetioTraffic::DISCOVERY),
                                       worker);
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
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
        try {
            bool fresh = false;
            if (Remote *remote = indexRemoteLocked(self, filed, &fresh)) {
                updateRemoteLocked(self, remote, fresh, p, context, source);
                keepHeard(self, remote, data, in, source, revision);
            }
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        // What a full queue refused waits for the timer thread.
        wakeTimer = flushGathered(self) != MIG_RTPS_NEVER;
        actions = takeActions(self);
        wakeTimer = wakeTimer || (!self->answers.empty() && self->answers.begin()->first < self->plannedWake);
    }
    if (wakeTimer) {
        kick(self);
    }
    applyActions(self, actions, worker);
}

void wireRemoteParticipantLost(void *data, const MIGRtpsGuid *guid, REDAWorker *worker) {
    forgetLost(static_cast<Self *>(data), *guid, worker);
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
            connectRemote(self, it->second.get(), OVXOsapi_monotonicNs());
        } catch (const std::bad_alloc &) {
            OVXLog_moduleMessage(DISCLog, OVX_LOG_BIT_EXCEPTION, kModule, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE,
                                 "remote participant");
        }
        flushGathered(self);
    }
    kick(self);
}

}  // namespace discrtps
