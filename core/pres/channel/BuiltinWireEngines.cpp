// The engine the builtin channels between processes run on: what a
// channel's endpoints do whatever the channel is (tuning, pairing, sends,
// the targeted history, the timer thread), kept apart so that each
// channel's file holds only what its samples mean.
#include "core/pres/channel/BuiltinWireEngines.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <system_error>

#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"

namespace {

// Quick to repair, and a peer that stops answering holds nothing back for
// long.
constexpr std::int64_t kHeartbeatPeriodNs = 100 * PRES_BUILTIN_WIRE_NS_PER_MS;
// Serves for late joiners as well, so a reader that has just joined hears of the history five
// times as often as the normal 100 ms period would tell it.
constexpr std::int64_t kFastHeartbeatPeriodNs = 20 * PRES_BUILTIN_WIRE_NS_PER_MS;
constexpr std::int64_t kMaxNackResponseDelayNs = 5 * PRES_BUILTIN_WIRE_NS_PER_MS;
// As a span of time, 50 heartbeats take 5 s at the normal period and 1 s at the fast one.
constexpr std::int32_t kMaxHeartbeatRetries = 50;
constexpr std::int64_t kMaxHeartbeatResponseDelayNs = 5 * PRES_BUILTIN_WIRE_NS_PER_MS;
constexpr std::int64_t kNackPeriodNs = 100 * PRES_BUILTIN_WIRE_NS_PER_MS;
// Set per remote writer, so one peer's unfinished large samples do not use up the allowance of
// another.
constexpr std::int32_t kMaxFragmentedSamples = 2;

// Starts from the protocol's defaults and overrides only the timing, so any property not named
// here keeps its default. The result can be NULL, which makeEngines checks.
MIGRtpsWriterProtocol *newWriter(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                 const MIGRtpsWriterProtocolCallbacks &callbacks) {
    MIGRtpsWriterProtocolProperty p;
    MIGRtpsWriterProtocolProperty_initialize(&p, MIGRtpsGuid_make(local, id));
    p.heartbeatPeriod = kHeartbeatPeriodNs;
    p.fastHeartbeatPeriod = kFastHeartbeatPeriodNs;
    p.lateJoinerHeartbeatPeriod = kFastHeartbeatPeriodNs;
    p.maxNackResponseDelay = kMaxNackResponseDelayNs;
    p.maxHeartbeatRetries = kMaxHeartbeatRetries;
    return MIGRtpsWriterProtocol_new(p, callbacks);
}

// maxSampleSize differs between the request and the reply reader; the channel gives both through
// PRESBuiltinWireEngines.
MIGRtpsReaderProtocol *newReader(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id, std::uint32_t maxSampleSize,
                                 const MIGRtpsReaderProtocolCallbacks &callbacks) {
    MIGRtpsReaderProtocolProperty p;
    MIGRtpsReaderProtocolProperty_initialize(&p, MIGRtpsGuid_make(local, id));
    p.maxHeartbeatResponseDelay = kMaxHeartbeatResponseDelayNs;
    p.nackPeriod = kNackPeriodNs;
    p.maxSampleSize = maxSampleSize;
    p.maxFragmentedSamplesPerWriter = kMaxFragmentedSamples;
    return MIGRtpsReaderProtocol_new(p, callbacks);
}

// The send callback of all four engines. proxy is the peer pointer that joinWriterLocked and
// joinReaderLocked gave the engine, which is how a datagram finds its locators.
void sendDatagram(void *param, void *proxy, const std::uint8_t *datagram, std::size_t length) {
    auto *self = static_cast<PRESBuiltinWire *>(param);
    PRESBuiltinWire_sendToPeers<PRESBuiltinWirePeer>(self->peers, proxy, [&](const PRESBuiltinWirePeer &peer) {
        PRESBuiltinWire_sendTo(self->transports, peer.locators, datagram, length);
    });
}

// Engines call this while they run, so whoever calls into an engine must hold self->mutex:
// runByLocked asserts it.
void onDeadline(void *param, MIGRtpsNanoseconds at) {
    PRESBuiltinWire_runByLocked(static_cast<PRESBuiltinWire *>(param), at);
}

// A channel reader takes DATA addressed to no reader in particular only
// from its counterpart writer of a paired participant.
template <MIGRtpsEntityId PRESBuiltinWireIds::*WRITER>
bool acceptsWriter(void *param, const MIGRtpsGuid *writer) {
    auto *self = static_cast<PRESBuiltinWire *>(param);
    // Tested before the lock, so traffic of other writers does not contend for the mutex.
    if (writer->objectId != self->ids.*WRITER) {
        return false;
    }
    // Takes the mutex itself, so it must not be called by a thread that already holds it.
    REDALeafLock lock(self->mutex);
    return PRESBuiltinWire_findPeerLocked(self, MIGRtpsGuid_prefix(*writer)) != nullptr;
}

struct Endpoint {
    MIGRtpsEntityId id;
    MIGRtpsEndpointListener listener;
};

// The order has to match the ids in removeEndpoints, which undoes a registration by count. The
// writers get no accept function; each reader accepts the writer of its own kind only.
std::vector<Endpoint> endpointsOf(PRESBuiltinWire *self, MIGRtpsEndpointOnSubmessage onSubmessage) {
    return {{self->ids.requestWriter, {onSubmessage, nullptr, self}},
            {self->ids.requestReader, {onSubmessage, acceptsWriter<&PRESBuiltinWireIds::requestWriter>, self}},
            {self->ids.replyWriter, {onSubmessage, nullptr, self}},
            {self->ids.replyReader, {onSubmessage, acceptsWriter<&PRESBuiltinWireIds::replyWriter>, self}}};
}

// Removes the first count endpoints in the order of endpointsOf. When the third one is refused, i
// is 2 and the request writer and request reader are taken out again.
void removeEndpoints(PRESBuiltinWire *self, std::size_t count) {
    const MIGRtpsEntityId ids[] = {self->ids.requestWriter, self->ids.requestReader, self->ids.replyWriter,
                                   self->ids.replyReader};
    for (std::size_t i = 0; i < count && i < std::size(ids); ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->local, ids[i]);
        MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &g);
    }
}

// Registers the endpoints with the receiver; false, with none left
// registered, when one is refused.
bool addEndpoints(PRESBuiltinWire *self, MIGRtpsEndpointOnSubmessage onSubmessage) {
    const std::vector<Endpoint> endpoints = endpointsOf(self, onSubmessage);
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->local, endpoints[i].id);
        if (MIGRtpsMessageReceiver_addEndpoint(self->receiver, &g, &endpoints[i].listener) != PRES_RETCODE_OK) {
            removeEndpoints(self, i);
            return false;
        }
    }
    return true;
}

// Takes the channel's callbacks and puts the shared ones in their place for param, send and
// onDeadline, so a channel's own values for these three are ignored. On failure the engines that
// were made stay in self, and the destructor deletes them.
bool makeEngines(PRESBuiltinWire *self, const PRESBuiltinWireEngines &engines) {
    MIGRtpsWriterProtocolCallbacks requests = engines.requestWriter;
    MIGRtpsWriterProtocolCallbacks replies = engines.replyWriter;
    for (MIGRtpsWriterProtocolCallbacks *c : {&requests, &replies}) {
        c->param = self;
        c->send = sendDatagram;
        c->onDeadline = onDeadline;
    }
    self->requestWriter = newWriter(self->local, self->ids.requestWriter, requests);
    self->replyWriter = newWriter(self->local, self->ids.replyWriter, replies);
    self->requestReader = newReader(self->local, self->ids.requestReader, engines.maxRequestSize,
                                    {self, sendDatagram, engines.deliverRequest, nullptr, nullptr, onDeadline});
    self->replyReader = newReader(self->local, self->ids.replyReader, engines.maxReplySize,
                                  {self, sendDatagram, engines.deliverReply, nullptr, nullptr, onDeadline});
    // Per-reader filtering goes with the targeted history, whose get can answer differently for
    // each peer. It is always on for replies, and for requests only when the channel asks for it.
    if (self->requestWriter != nullptr && engines.requestsPerReader) {
        MIGRtpsWriterProtocol_setFilterPerReader(self->requestWriter, true);
    }
    if (self->replyWriter != nullptr) {
        MIGRtpsWriterProtocol_setFilterPerReader(self->replyWriter, true);
    }
    return self->requestWriter != nullptr && self->replyWriter != nullptr && self->requestReader != nullptr &&
           self->replyReader != nullptr;
}

// Runs the engines' timers until self->stopping, sleeping until the next
// deadline: the engines wake it for an earlier one (onDeadline), the stop
// through self->wake.
void runTimers(PRESBuiltinWire *self) {
    // Held all the time except while waiting, so the timers never run an engine at the same moment
    // as a receive or a write under the same mutex.
    std::unique_lock<std::mutex> lock(self->mutex);
    while (!self->stopping) {
        const std::int64_t now = OVXOsapi_monotonicNs();
        // What the engines set while they run is in their next deadlines.
        self->plannedWake = now;
        std::int64_t next = INT64_MAX;
        for (MIGRtpsWriterProtocol *w : {self->requestWriter, self->replyWriter}) {
            // The timer runs before the deadline is read again below, so next holds the deadline
            // the engine set for itself while it ran.
            if (MIGRtpsWriterProtocol_nextDeadline(w) <= now) {
                MIGRtpsWriterProtocol_onTimer(w, now);
            }
            next = std::min(next, MIGRtpsWriterProtocol_nextDeadline(w));
        }
        for (MIGRtpsReaderProtocol *r : {self->requestReader, self->replyReader}) {
            if (MIGRtpsReaderProtocol_nextDeadline(r) <= now) {
                MIGRtpsReaderProtocol_onTimer(r, now);
            }
            next = std::min(next, MIGRtpsReaderProtocol_nextDeadline(r));
        }
        // Stored before the mutex is given up by the wait, so runByLocked compares a new deadline
        // with the time this thread will really wake.
        self->plannedWake = next;
        // No engine has a deadline, so there is no time to wait for; only an earlier deadline or
        // the stop ends this sleep.
        if (next == INT64_MAX) {
            self->wake.wait(lock);
        } else if (next > now) {
            self->wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }
}

}  // namespace

void PRESBuiltinWire_sendTo(OVXNetioConfigurator *transports, const std::vector<OVXNetioLocator> &locators,
                            const std::uint8_t *datagram, std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    // The same datagram goes to every locator of the peer. Results are not looked at, so a locator
    // that fails does not keep the others from being tried.
    for (const OVXNetioLocator &l : locators) {
        OVXNetioConfigurator_send(transports, &l, &buffer, 1, nullptr);
    }
}

// ---- The targeted history -------------------------------------------------------------

MIGRtpsChangeAvailability PRESBuiltinWireHistory::get(const void *proxy, MIGRtpsSequenceNumber sn,
                                                      MIGRtpsWriterChange *change) const {
    // A change that was acknowledged, pushed out by add or forgotten is answered as irrelevant.
    auto it = changes_.find(sn);
    if (it == changes_.end()) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    const PRESBuiltinWireChange &c = it->second;
    // Example with a change targeted at peer A: A gets it and B does not. A NULL proxy, which
    // names no single peer, gets it unless the history is exclusive. A change without a target is
    // for everyone.
    const bool otherPeer = c.target != nullptr && proxy != c.target && (exclusive_ || proxy != nullptr);
    if (otherPeer) {
        return MIG_RTPS_CHANGE_IRRELEVANT;
    }
    *change = MIGRtpsWriterChange{};
    // Points into the stored change without copying, so the payload is valid only until that
    // change leaves the history. Adding others does not move it, as map nodes stay in place.
    change->payload = c.payload.data();
    change->payloadLength = c.payload.size();
    change->hasKeyHash = c.keyed;
    std::memcpy(change->keyHash, c.keyHash, sizeof c.keyHash);
    return MIG_RTPS_CHANGE_AVAILABLE;
}

MIGRtpsSequenceNumber PRESBuiltinWireHistory::first(const MIGRtpsWriterProtocol *engine) const {
    // An empty history gives one past the last number written: after 7 it says 8, meaning that
    // nothing up to 7 can be had. Otherwise the map's order makes its first key the lowest number
    // held.
    return changes_.empty() ? MIGRtpsWriterProtocol_lastSequenceNumber(engine) + 1 : changes_.begin()->first;
}

void PRESBuiltinWireHistory::acknowledged(MIGRtpsSequenceNumber upTo) {
    // Includes upTo itself: of 3, 4 and 5, acknowledged(4) leaves 5.
    changes_.erase(changes_.begin(), changes_.upper_bound(upTo));
}

// Makes room by dropping the lowest number, acknowledged or not. The capacity must be at least 1,
// since there has to be a first change to erase. The caller fills the returned change and then
// passes the same number to write.
PRESBuiltinWireChange &PRESBuiltinWireHistory::add(MIGRtpsSequenceNumber sn) {
    if (changes_.size() >= capacity_) {
        changes_.erase(changes_.begin());
    }
    PRESBuiltinWireChange &c = changes_[sn];
    c = PRESBuiltinWireChange{};
    return c;
}

bool PRESBuiltinWireHistory::write(MIGRtpsWriterProtocol *engine, MIGRtpsSequenceNumber sn, std::int64_t now) {
    auto it = changes_.find(sn);
    OVX_ASSERT(it != changes_.end());
    MIGRtpsWriterChange change;
    get(it->second.target, sn, &change);
    // 0 means the engine did not take the change; it is dropped so that the history offers no
    // number that was not written.
    if (MIGRtpsWriterProtocol_write(engine, change, now) == 0) {
        changes_.erase(sn);
        return false;
    }
    return true;
}

// To be called before an unpaired peer is freed. A target left behind would dangle, and a new peer
// at the same address would be given the old one's changes.
void PRESBuiltinWireHistory::forget(const PRESBuiltinWirePeer *peer) {
    std::erase_if(changes_, [peer](const auto &c) { return c.second.target == peer; });
}

// ---- The endpoints ----------------------------------------------------------------------

PRESBuiltinWire::~PRESBuiltinWire() {
    // The timer thread uses these engines, so stop has to have joined it before. A thread still
    // joinable when its member is destroyed would end the process.
    MIGRtpsWriterProtocol_delete(requestWriter);
    MIGRtpsWriterProtocol_delete(replyWriter);
    MIGRtpsReaderProtocol_delete(requestReader);
    MIGRtpsReaderProtocol_delete(replyReader);
}

// self->ids must be set before, since engines and endpoints are made from them. The endpoints open
// before the timer thread exists; deadlines that arise in between are not lost, because the
// thread's first round reads them from the engines.
bool PRESBuiltinWire_start(PRESBuiltinWire *self, PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                           OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread, void *workerContext,
                           const PRESBuiltinWireEngines &engines) {
    self->service = service;
    self->participant = PRESPsService_getParticipant(service);
    MIGRtpsGuid own{};
    PRESParticipant_getGuid(self->participant, &own);
    self->local = MIGRtpsGuid_prefix(own);
    self->receiver = receiver;
    self->transports = transports;
    self->workerOf = workerOfThread;
    self->workerContext = workerContext;
    if (!makeEngines(self, engines) || !addEndpoints(self, engines.onSubmessage)) {
        return false;
    }
    try {
        self->timer = std::thread(runTimers, self);
    } catch (const std::system_error &) {
        // All four endpoints are registered by now, so all are taken out before the failure is
        // reported.
        removeEndpoints(self, 4);
        return false;
    }
    return true;
}

// The endpoints go first, then the thread. Call it without the mutex, which the thread needs in
// order to see the flag and end, and not from the timer thread, which cannot join itself.
void PRESBuiltinWire_stop(PRESBuiltinWire *self) {
    removeEndpoints(self, 4);
    {
        // Set under the mutex so that the thread cannot test the flag, miss the notification and
        // then go to sleep.
        REDALeafLock lock(self->mutex);
        self->stopping = true;
    }
    self->wake.notify_all();
    // Not joinable when the thread was never started or a former stop has joined it.
    if (self->timer.joinable()) {
        self->timer.join();
    }
}

// Wakes the timer thread only for an earlier time. With a wake planned at 500, a deadline of 300
// moves it and notifies; one of 700 does nothing, as the round at 500 will read it from its
// engine.
void PRESBuiltinWire_runByLocked(PRESBuiltinWire *self, std::int64_t at) {
    OVX_ASSERT_HELD(self->mutex);
    if (at < self->plannedWake) {
        self->plannedWake = at;
        self->wake.notify_all();
    }
}

// objectId names the local endpoint the submessage is for, and picks one of the four engines. Any
// other id is ignored.
void PRESBuiltinWire_receiveLocked(PRESBuiltinWire *self, const MIGRtpsReceiveContext &context,
                                   const MIGRtpsSubmessage &submessage, MIGRtpsEntityId objectId, std::int64_t now) {
    OVX_ASSERT_HELD(self->mutex);
    const bool requestReader = objectId == self->ids.requestReader;
    if (requestReader || objectId == self->ids.replyReader) {
        if (self->joinsWritersWhenHeard) {
            if (PRESBuiltinWirePeer *peer = PRESBuiltinWire_findPeerLocked(self, context.sourceGuidPrefix)) {
                // Joined before the submessage goes to the reader, so that the reader already
                // knows the writer it comes from. For a peer that has joined already this does
                // nothing.
                PRESBuiltinWire_joinReaderLocked(self, peer, !requestReader, now);
            }
        }
        MIGRtpsReaderProtocol_receive(requestReader ? self->requestReader : self->replyReader, context, submessage,
                                      now);
    } else if (objectId == self->ids.requestWriter || objectId == self->ids.replyWriter) {
        MIGRtpsWriterProtocol_receive(objectId == self->ids.requestWriter ? self->requestWriter : self->replyWriter,
                                      context.sourceGuidPrefix, submessage, now);
    }
}

// ---- Peers --------------------------------------------------------------------------------

PRESBuiltinWirePeer *PRESBuiltinWire_findPeerLocked(PRESBuiltinWire *self, const MIGRtpsGuidPrefix &prefix) {
    // The pointer stays good while other peers come and go, since the list holds each peer by its
    // own allocation; it ends when the owner returned by unpairLocked is destroyed.
    OVX_ASSERT_HELD(self->mutex);
    auto it = std::find_if(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p->prefix == prefix; });
    return it != self->peers.end() ? it->get() : nullptr;
}

// Pairing a known prefix again only replaces its locators and keeps its place in the engines. A
// new peer is in no engine yet: joinWriterLocked and joinReaderLocked put it there.
PRESBuiltinWirePeer *PRESBuiltinWire_pairLocked(PRESBuiltinWire *self, const MIGRtpsGuidPrefix &prefix,
                                                const OVXNetioLocator *locators, std::size_t count, bool *added) {
    PRESBuiltinWirePeer *peer = PRESBuiltinWire_findPeerLocked(self, prefix);
    *added = peer == nullptr;
    if (peer == nullptr) {
        auto fresh = std::make_unique<PRESBuiltinWirePeer>();
        fresh->prefix = prefix;
        fresh->locators.assign(locators, locators + count);
        self->peers.push_back(std::move(fresh));
        return self->peers.back().get();
    }
    peer->locators.assign(locators, locators + count);
    return peer;
}

std::unique_ptr<PRESBuiltinWirePeer> PRESBuiltinWire_unpairLocked(PRESBuiltinWire *self,
                                                                  const MIGRtpsGuidPrefix &prefix) {
    OVX_ASSERT_HELD(self->mutex);
    auto it = std::find_if(self->peers.begin(), self->peers.end(), [&](const auto &p) { return p->prefix == prefix; });
    if (it == self->peers.end()) {
        return nullptr;
    }
    // The engines hold the bare peer pointer as their proxy, so all four must let go of it before
    // it leaves the list. Ownership passes to the caller, who can still clear other uses of the
    // pointer, such as targets in a history, before freeing it.
    PRESBuiltinWirePeer *peer = it->get();
    MIGRtpsWriterProtocol_removeReader(self->requestWriter, peer);
    MIGRtpsWriterProtocol_removeReader(self->replyWriter, peer);
    MIGRtpsReaderProtocol_removeWriter(self->requestReader, peer);
    MIGRtpsReaderProtocol_removeWriter(self->replyReader, peer);
    std::unique_ptr<PRESBuiltinWirePeer> gone = std::move(*it);
    self->peers.erase(it);
    return gone;
}

// Adds the peer's reader to the matching local writer: with reply true, the local reply writer
// gets the peer's reply reader. The flag takes the engine's answer, so a refused join is tried
// again on the next call and a successful one is not repeated.
void PRESBuiltinWire_joinWriterLocked(PRESBuiltinWire *self, PRESBuiltinWirePeer *peer, bool reply,
                                      bool fromHistoryStart, std::int64_t now) {
    OVX_ASSERT_HELD(self->mutex);
    bool &in = reply ? peer->inReplyWriter : peer->inRequestWriter;
    if (!in) {
        in = MIGRtpsWriterProtocol_addReader(
            reply ? self->replyWriter : self->requestWriter,
            MIGRtpsGuid_make(peer->prefix, reply ? self->ids.replyReader : self->ids.requestReader), peer, true,
            fromHistoryStart, now);
    }
}

// The mirror of joinWriterLocked: with reply true, the local reply reader gets the peer's reply
// writer. Safe to repeat, which receiveLocked relies on when it calls this for each submessage
// heard.
void PRESBuiltinWire_joinReaderLocked(PRESBuiltinWire *self, PRESBuiltinWirePeer *peer, bool reply, std::int64_t now) {
    OVX_ASSERT_HELD(self->mutex);
    bool &in = reply ? peer->inReplyReader : peer->inRequestReader;
    if (!in) {
        in = MIGRtpsReaderProtocol_addWriter(
            reply ? self->replyReader : self->requestReader,
            MIGRtpsGuid_make(peer->prefix, reply ? self->ids.replyWriter : self->ids.requestWriter), peer, true, now);
    }
}
