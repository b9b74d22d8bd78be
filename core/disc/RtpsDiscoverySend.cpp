// How discovery on the wire sends: the builtin writers' pacing by their
// flow controllers, and the octets bound for one remote participant,
// gathered into as few datagrams as fit and retried when a full queue
// refuses them. Apart because every other part sends through it, and it
// decides nothing about what is sent.
#include "core/disc/RtpsDiscoveryImpl.h"

#include <algorithm>
#include <type_traits>

#include "core/netio/Configurator.h"
#include "core/netio/Destinations.h"
#include "dds_c/dds_c_transport.h"

namespace discrtps {

// Whether every locator took the message (a full shared-memory queue
// refuses it at once; what the network loses is not known here).
bool sendTo(Self *self, const std::vector<OVXNetioLocator> &locators, const std::uint8_t *data, std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), data};
    std::vector<OVXNetioSendOutcome> outcomes(locators.size());
    return OVXNetioConfigurator_sendToEach(self->property.transports, locators.data(),
                                           static_cast<DDS_Long>(locators.size()), &buffer, 1, outcomes.data(),
                                           nullptr);
}

bool sendAnnouncement(Self *self, const std::vector<OVXNetioLocator> &destinations, std::size_t length) {
    OVX_ASSERT_HELD(self->mutex);
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), self->datagram.data()};
    std::vector<OVXNetioSendOutcome> outcomes(destinations.size());
    const bool all = OVXNetioConfigurator_sendToEach(self->property.transports, destinations.data(),
                                                     static_cast<DDS_Long>(destinations.size()), &buffer, 1,
                                                     outcomes.data(), nullptr);
    bool group = false;
    bool reached = false;
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        if (KLUV_Transport_Address_is_multicast(destinations[i].address)) {
            group = true;
            reached = reached || outcomes[i] == OVX_NETIO_SEND_SENT;
        }
    }
    if (group) {
        self->groupReached = reached;
    }
    return all;
}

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

// The locators to reach a remote participant on, among those it announced
// in list.
std::vector<OVXNetioLocator> chooseLocators(const Self *self, std::span<const OVXNetioLocator> list,
                                            OVXNetioTraffic traffic) {
    return OVXNetioDestinations_choose(self->ownLocators.data(), self->ownLocators.size(), list.data(), list.size(),
                                       traffic);
}
std::vector<OVXNetioLocator> chooseLocators(const Self *self, const PRESLocatorQosPolicy &list,
                                            OVXNetioTraffic traffic) {
    return chooseLocators(self, PRESLocatorQosPolicy_span(list), traffic);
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

namespace {

constexpr MIGRtpsNanoseconds kRefusedRetry = 4000000;

}  // namespace

// The wait before what a full queue refused goes again (refusals counts
// its refusals so far): a few milliseconds, doubling, spread so that the
// participants refused together do not come back together.
MIGRtpsNanoseconds refusedRetry(Self *self, int refusals) {
    return randomBetween(self, kRefusedRetry / 2, kRefusedRetry) << std::clamp(refusals - 1, 0, kMaxBackOff);
}

namespace {

// Times a datagram gathered for a remote is refused before it is dropped
// (the builtin writers' heartbeats then recover what it carried).
constexpr int kRefusedFlushes = 8;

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

}  // namespace

// Sends what was gathered for remote (caller holds the mutex). A full
// queue keeps it for a retry a few milliseconds later: dropped, a request
// or an acknowledgment it carried was said again only at the heartbeat
// period, and a peer that seemed silent got heartbeats ever more seldom,
// which held a crowd's matching back for seconds.
void flushRemote(Self *self, Remote *remote) {
    OVX_ASSERT_HELD(self->mutex);
    if (remote->outgoing.empty()) {
        return;
    }
    if (!refusedForNow(self, remote->metatraffic, remote->outgoing.data(), remote->outgoing.size())) {
        remote->outgoing.clear();
        remote->refusals = 0;
    } else if (++remote->refusals > kRefusedFlushes) {
        remote->outgoing.clear();
        remote->refusals = 0;
        remote->outgoingDropped = true;
    } else {
        remote->flushRetryAt = OVXOsapi_monotonicNs() + refusedRetry(self, remote->refusals);
    }
}

// Sends everything gathered that is due (caller holds the mutex), and lets
// the buffers sent go: a crowd of remotes would otherwise each keep a
// datagram's worth. When what a full queue refused goes again
// (MIG_RTPS_NEVER: nothing waits).
MIGRtpsNanoseconds flushGathered(Self *self) {
    OVX_ASSERT_HELD(self->mutex);
    const MIGRtpsNanoseconds now = OVXOsapi_monotonicNs();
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
    OVX_ASSERT_HELD(self->mutex);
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

}  // namespace discrtps
