// What the files of discovery on the wire share: its state, the builtin
// writers and readers it runs, and what one file calls in another. Only
// core/disc/RtpsDiscovery*.cpp include it.
//
// Locks: every function declared here that sends, or reads or changes the
// engines, the remote records' wire part or the tables, is called with
// DISCRtpsDiscovery::mutex held unless it says otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/disc/RemoteParticipant.h"
#include "core/disc/RtpsDiscovery.h"
#include "core/disc/SecureWireHooks.h"
#include "core/disc/WireData.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/netio/Destinations.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Guid.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/FlowController.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

namespace discrtps {

const char *const kModule = "DISCRtpsDiscovery";

// The timer thread's plannedWake while it runs: it looks at every
// deadline before it sleeps, so none is earlier.
constexpr MIGRtpsNanoseconds kAwake = INT64_MIN;

// The waits between rounds of answers, and between retries of what a full
// queue refused, double up to this many times.
constexpr int kMaxBackOff = 6;

using Remote = DISCRemoteParticipant;

inline MIGRtpsGuid participantOf(const MIGRtpsGuid &guid) {
    return {guid.hostId, guid.appId, guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}

// Writers of every kind: user, builtin and vendor-specific, with and
// without key.
inline bool isWriterGuid(const MIGRtpsGuid &g) { return MIGRtpsEntityId_isWriter(g.objectId); }

// The rounds of answers owed, by the time they are due.
using AnswerQueue = std::set<std::pair<MIGRtpsNanoseconds, Remote *>>;

// Work found under the mutex and done once it is released.
// PEER: the remote participant (guid) joins the builtin channels beside
// discovery (service requests, type lookup, liveliness) at locators.
struct Action {
    // MOVE: the participant's endpoints that received at previous receive
    // at locators now.
    enum Kind { ASSERT, REMOVE, PEER, MOVE } kind;
    bool isWriter;
    MIGRtpsGuid guid;
    std::shared_ptr<const PRESPsRemoteEndpointRecord> record;
    std::vector<OVXNetioLocator> locators;
    DDS_UnsignedLong builtinEndpoints = 0;    // PEER
    DDS_UnsignedLong vendorEndpoints = 0;     // PEER
    std::vector<OVXNetioLocator> previous{};  // MOVE
};

// A local endpoint's announcement (payload empty with statusInfo: its
// dispose), on its way to its announcer.
struct OutgoingAnnouncement {
    bool isWriter;
    MIGRtpsGuid guid;
    std::vector<std::uint8_t> payload;
    std::uint32_t statusInfo;
};

}  // namespace discrtps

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
    std::deque<discrtps::OutgoingAnnouncement> waiting;
    struct Change {
        MIGRtpsGuid key;
        std::uint32_t statusInfo;
        std::vector<std::uint8_t> payload;
    };
    std::map<MIGRtpsSequenceNumber, Change> history;
    std::map<MIGRtpsGuid, MIGRtpsSequenceNumber, OVXOsapiGuidLess> latest;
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
    std::mutex outboxMutex;                              // a leaf, taken alone or under mutex
    std::vector<discrtps::OutgoingAnnouncement> outbox;  // guarded by outboxMutex
    // Set under mutex; read without it where only a hint is needed.
    std::atomic<bool> stopping{false};
    std::vector<std::uint8_t> announcement;  // the participant's SPDP payload
    // Every unicast locator it announces reaches this host alone (loopback,
    // shared memory) while the host has links to others: all its
    // interfaces are down but loopback.
    bool announcementLocal = false;
    // The unicast locators of the last announcement, and how often they
    // changed since the participant first announced itself.
    std::vector<OVXNetioLocator> announcedLocators;
    std::uint64_t ownLocatorChanges = 0;
    // Whether the last announcement sent to a multicast group went out (it
    // does not while the interfaces that carry the group are down): only
    // then do the participants of this host that hear the group get it
    // there.
    bool groupReached = true;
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
    bool ownUdp = false;                       // read-only after creation: the participant sends over UDPv4
    // The entry ports of local endpoints that receive on locators of their
    // own, by endpoint; guarded by portsMutex (a leaf), not by mutex.
    std::mutex portsMutex;
    std::map<MIGRtpsGuid, std::vector<OVXNetioEntryPort *>, OVXOsapiGuidLess> endpointPorts;
    // The remote participants heard on the wire: the manager's records, from
    // the announcement that filed them until the manager lost them.
    std::map<MIGRtpsGuid, DISCRemoteParticipantPtr, OVXOsapiGuidLess> remotes;
    discrtps::AnswerQueue answers;
    // When the timer thread looks again unless woken (kAwake while it runs,
    // MIG_RTPS_NEVER while nothing is due): whatever sets an earlier
    // deadline wakes it, and it sleeps without a bound otherwise.
    MIGRtpsNanoseconds plannedWake = MIG_RTPS_NEVER;
    // The remotes with octets gathered for them (Remote::outgoing), sent
    // before the mutex is let go for long: at the end of a timer pass, of
    // an announcement heard, of a datagram received.
    std::vector<DISCRemoteParticipant *> gathering;
    // Participants heard from on endpoint discovery before they were
    // discovered, and when: a newly discovered participant answers with its
    // builtin readers' requests before its announcement reaches here, and
    // would otherwise be announced to only after its next heartbeat.
    std::map<MIGRtpsGuid, MIGRtpsNanoseconds, OVXOsapiGuidLess> heardEarly;
    DISCRtpsAnnouncer announcers[2];  // publications, subscriptions
    DISCRtpsDetector detectors[2];
    std::vector<discrtps::Action> actions;
    std::vector<std::uint8_t> datagram;
    std::mt19937 random{std::random_device{}()};
    // Participant announcements dropped for naming another participant
    // than the sender of the message that carried them.
    std::atomic<std::uint64_t> foreignAnnouncements{0};
    // Authentication of secure participants (NULL: not secure); set before
    // any thread or callback can see it and kept until none can.
    void *secure = nullptr;
};

namespace discrtps {

using Self = DISCRtpsDiscovery;

// Security's answers about the participant's secure wire (self->secure).
inline const DISCSecureWireHooks &secureWire() { return DISCSecureWireHooks_get(); }

// ---- RtpsDiscovery.cpp: the timer thread and the set-up

// Wakes the timer thread; from any thread, holding mutex or not.
void kick(Self *self);
REDAWorker *workerOf(Self *self);
MIGRtpsNanoseconds randomBetween(Self *self, MIGRtpsNanoseconds low, MIGRtpsNanoseconds high);

// ---- RtpsDiscoverySend.cpp: datagrams, gathered per remote and paced

// Whether every locator took the message (no lock needed beyond the
// caller's).
bool sendTo(Self *self, const std::vector<OVXNetioLocator> &locators, const std::uint8_t *data, std::size_t length);
// The participant's announcement to destinations (caller holds the mutex):
// sent, and whether a multicast group among them took it noted. Whether
// every destination took it.
bool sendAnnouncement(Self *self, const std::vector<OVXNetioLocator> &destinations, std::size_t length);
// Joins the controller of mode (none: the writer sends at once); false
// when the controller has no room for it.
bool pacingJoin(DISCRtpsPacing *p, Self *owner, const PRESPublishModeProperty &mode);
void pacingLeave(DISCRtpsPacing *p);
// One message of bytes of payload waits for the controller's release.
void pacingEnqueue(DISCRtpsPacing *p, std::size_t bytes);
// The releases since the last look (takes outboxMutex).
std::size_t pacingTakeReleased(DISCRtpsPacing *p);
// The locators to reach a remote participant on for traffic, among those it
// announced in list (read-only state: no lock needed).
std::vector<OVXNetioLocator> chooseLocators(const Self *self, std::span<const OVXNetioLocator> list,
                                            OVXNetioTraffic traffic = OVXNetioTraffic::USER_DATA);
std::vector<OVXNetioLocator> chooseLocators(const Self *self, const PRESLocatorQosPolicy &list,
                                            OVXNetioTraffic traffic = OVXNetioTraffic::USER_DATA);
std::vector<OVXNetioLocator> endpointDestinations(const Self *self, const PRESPsRemoteEndpointRecord &record,
                                                  const Remote &remote);
void flushRemote(Self *self, Remote *remote);
MIGRtpsNanoseconds flushGathered(Self *self);
void sendToRemote(Self *self, Remote *remote, const std::uint8_t *data, std::size_t length);
MIGRtpsNanoseconds refusedRetry(Self *self, int refusals);

// ---- RtpsDiscoveryAnnouncer.cpp: what this participant announces

std::size_t buildParticipantData(Self *self, bool dispose);
void queueParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations);
// Of destinations, those the participant's announcement may go to now.
std::vector<OVXNetioLocator> reachedBy(Self *self, std::vector<OVXNetioLocator> destinations);
void sendReleasedParticipantData(Self *self);
bool sendParticipantData(Self *self, const std::vector<OVXNetioLocator> &destinations, bool dispose);
std::vector<OVXNetioLocator> allDestinations(Self *self);
void announce(Self *self);
MIGRtpsChangeAvailability announcerGetChange(void *param, void *, MIGRtpsSequenceNumber sn,
                                             MIGRtpsWriterChange *change);
MIGRtpsSequenceNumber announcerFirstAvailable(void *param);
void announcerAllAcknowledged(void *param, MIGRtpsSequenceNumber upTo);
bool announcerPays(void *param, std::size_t bytes, MIGRtpsNanoseconds *retryIn);
void writeOutbox(Self *self);
// The manager's wire callbacks (no lock held).
void wireLocalParticipant(void *data, const DISCParticipantRecord *record, REDAWorker *);
void wireLocalEndpoint(void *data, const MIGRtpsGuid *guid, bool isWriter,
                       const std::shared_ptr<const PRESPsRemoteEndpointRecord> &record, REDAWorker *worker);
// guid NULL: every endpoint's (no lock held).
void releaseEndpointPorts(Self *self, const MIGRtpsGuid *guid, REDAWorker *worker);

// ---- RtpsDiscoveryReceive.cpp: what arrives, and the work it brings

bool detectorDeliver(void *param, void *writerProxy, const MIGRtpsReceivedChange &change);
// Applies what the engines delivered, with no lock held.
void applyActions(Self *self, std::vector<Action> &actions, REDAWorker *worker);
std::vector<Action> takeActions(Self *self);
void onSpdpSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                      const MIGRtpsGuid *);
void onAnnouncerSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                           const MIGRtpsGuid *);
void onDetectorSubmessage(void *param, const MIGRtpsReceiveContext *context, const MIGRtpsSubmessage *submessage,
                          const MIGRtpsGuid *);
bool spdpAcceptsWriter(void *, const MIGRtpsGuid *writer);
bool detectorAcceptsWriter(void *param, const MIGRtpsGuid *writer);
void wireRemoteEndpointIgnored(void *data, const MIGRtpsGuid *guid, REDAWorker *worker);

// ---- RtpsDiscoveryRemotes.cpp: the remote participants heard on the wire

MIGRtpsNanoseconds answerRemotes(Self *self, MIGRtpsNanoseconds now);
void noteHeard(Self *self, const MIGRtpsGuidPrefix &prefix);
// A participant announcement heard on the wire (receive thread, no lock
// held).
void onParticipantData(Self *self, const MIGRtpsReceiveContext &context, const MIGRtpsData &data, std::uint8_t flags);
// The manager's wire callbacks and security's (no lock held).
void wireRemoteParticipantLost(void *data, const MIGRtpsGuid *guid, REDAWorker *worker);
void onRemoteAuthenticated(void *data, const MIGRtpsGuidPrefix &remote, REDAWorker *);

}  // namespace discrtps
