// The request/reply engine that the builtin channels between processes
// share: one participant's request writer and reader and reply writer and
// reader over the reliable engines of core/rtps, the peers paired with
// them, the datagrams to a peer's builtin locators, a writer history of
// changes each for one peer or for all, the thread that runs the engines'
// timers, and the table that finds a participant's channel by its service.
// A channel adds only its entity ids, what its histories keep and what it
// does with what its readers deliver.
//
// Locks: one leaf mutex per channel of a participant guards the engines,
// histories and peers; sends go under it (the transports' leaf lock after
// it). No dispatch or delivery runs under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "core/pres/service/PsRemote.h"
#include "core/osapi/Assert.h"
#include "core/osapi/MonotonicClock.h"
#include "core/pres/channel/PeerSend.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

inline constexpr std::int64_t PRES_BUILTIN_WIRE_NS_PER_MS = 1000000;

// A datagram to every locator of a peer.
void PRESBuiltinWire_sendTo(OVXNetioConfigurator *transports, const std::vector<OVXNetioLocator> &locators,
                            const std::uint8_t *datagram, std::size_t length);

// A paired participant: where its builtin endpoints receive, and which of
// the channel's engines it joined (a channel may join them only when there
// is something to exchange).
struct PRESBuiltinWirePeer {
    MIGRtpsGuidPrefix prefix{};
    std::vector<OVXNetioLocator> locators;
    bool inRequestWriter = false;
    bool inReplyWriter = false;
    bool inRequestReader = false;
    bool inReplyReader = false;
};

// A change of a writer's history, for one peer (target) or every peer
// (target NULL).
struct PRESBuiltinWireChange {
    const PRESBuiltinWirePeer *target = nullptr;
    std::vector<std::uint8_t> payload;
    bool keyed = false;
    std::uint8_t keyHash[16] = {};
};

// A writer's changes, kept until every reader they are for acknowledged
// them; beyond capacity the oldest go (a GAP for whoever still lacks them).
// Guarded by its channel's mutex.
class PRESBuiltinWireHistory {
public:
    // exclusive: a change for one peer is irrelevant to an engine that asks
    // for every reader at once; otherwise only another peer gets a GAP.
    PRESBuiltinWireHistory(std::size_t capacity, bool exclusive) : capacity_(capacity), exclusive_(exclusive) {}

    MIGRtpsChangeAvailability get(const void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) const;
    MIGRtpsSequenceNumber first(const MIGRtpsWriterProtocol *engine) const;
    void acknowledged(MIGRtpsSequenceNumber upTo);
    // The record of the change numbered sn, made room for. Throws
    // bad_alloc.
    PRESBuiltinWireChange &add(MIGRtpsSequenceNumber sn);
    // Writes the change numbered sn; it is forgotten when engine refuses.
    bool write(MIGRtpsWriterProtocol *engine, MIGRtpsSequenceNumber sn, std::int64_t now);
    // The changes for peer go with it.
    void forget(const PRESBuiltinWirePeer *peer);

private:
    std::map<MIGRtpsSequenceNumber, PRESBuiltinWireChange> changes_;
    std::size_t capacity_;
    bool exclusive_;
};

// The entity ids of a channel's four endpoints.
struct PRESBuiltinWireIds {
    MIGRtpsEntityId requestWriter;
    MIGRtpsEntityId requestReader;
    MIGRtpsEntityId replyWriter;
    MIGRtpsEntityId replyReader;
};

// One participant's endpoints of a channel. The engines' callbacks and the
// receiver's listeners get the PRESBuiltinWire as their param.
struct PRESBuiltinWire {
    explicit PRESBuiltinWire(const PRESBuiltinWireIds &endpointIds) : ids(endpointIds) {}
    ~PRESBuiltinWire();
    PRESBuiltinWire(const PRESBuiltinWire &) = delete;
    PRESBuiltinWire &operator=(const PRESBuiltinWire &) = delete;

    const PRESBuiltinWireIds ids;
    std::mutex mutex;
    PRESPsService *service = nullptr;
    PRESParticipant *participant = nullptr;
    MIGRtpsGuidPrefix local{};
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    PRESPsWorkerOfThread workerOf = nullptr;
    void *workerContext = nullptr;
    // A reader joins a peer's writer when it first hears from it (else
    // the channel joins it when it pairs the peer).
    bool joinsWritersWhenHeard = false;
    // Guarded by mutex.
    MIGRtpsWriterProtocol *requestWriter = nullptr;
    MIGRtpsWriterProtocol *replyWriter = nullptr;
    MIGRtpsReaderProtocol *requestReader = nullptr;
    MIGRtpsReaderProtocol *replyReader = nullptr;
    std::vector<std::unique_ptr<PRESBuiltinWirePeer>> peers;
    bool stopping = false;
    // When the timer thread looks at the engines again.
    std::int64_t plannedWake = INT64_MAX;
    std::condition_variable wake;
    std::thread timer;

    REDAWorker *worker() const { return workerOf != nullptr ? workerOf(workerContext) : nullptr; }
};

// The channel a callback's param names.
template <class Wire>
Wire *PRESBuiltinWire_of(void *param) {
    return static_cast<Wire *>(static_cast<PRESBuiltinWire *>(param));
}

// What a channel gives its engines: its writers' histories and what its
// readers deliver (param, send and onDeadline are the engine's own).
struct PRESBuiltinWireEngines {
    MIGRtpsWriterProtocolCallbacks requestWriter;
    MIGRtpsWriterProtocolCallbacks replyWriter;
    bool (*deliverRequest)(void *param, void *writerProxy, const MIGRtpsReceivedChange &change);
    bool (*deliverReply)(void *param, void *writerProxy, const MIGRtpsReceivedChange &change);
    std::uint32_t maxRequestSize;
    std::uint32_t maxReplySize;
    // Whether the request writer asks its history per reader (the reply
    // writer always does: replies are for one peer).
    bool requestsPerReader;
    // The receiver's listener of the four endpoints.
    MIGRtpsEndpointOnSubmessage onSubmessage;
};

// The callbacks of the writer E whose history is the member H of Wire.
template <class Wire, PRESBuiltinWireHistory Wire::*H, MIGRtpsWriterProtocol *PRESBuiltinWire::*E>
MIGRtpsWriterProtocolCallbacks PRESBuiltinWire_historyCallbacks() {
    MIGRtpsWriterProtocolCallbacks c{};
    c.getChange = [](void *param, void *proxy, MIGRtpsSequenceNumber sn, MIGRtpsWriterChange *change) {
        return (PRESBuiltinWire_of<Wire>(param)->*H).get(proxy, sn, change);
    };
    c.firstAvailable = [](void *param) {
        Wire *self = PRESBuiltinWire_of<Wire>(param);
        return (self->*H).first(self->*E);
    };
    c.onAllAcknowledged = [](void *param, MIGRtpsSequenceNumber upTo) {
        (PRESBuiltinWire_of<Wire>(param)->*H).acknowledged(upTo);
    };
    return c;
}

// Makes the engines of the participant of service, registers the endpoints
// with the receiver and starts the timer thread. False, with nothing
// registered and no thread, when an engine or an endpoint is refused.
bool PRESBuiltinWire_start(PRESBuiltinWire *self, PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                           OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread, void *workerContext,
                           const PRESBuiltinWireEngines &engines);
// A channel of Wire for the participant of service, started with engines;
// NULL when it could not start. Throws bad_alloc.
template <class Wire>
std::shared_ptr<Wire> PRESBuiltinWire_create(PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                                             OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                                             void *workerContext, const PRESBuiltinWireEngines &engines) {
    auto self = std::make_shared<Wire>();
    if (!PRESBuiltinWire_start(self.get(), service, receiver, transports, workerOfThread, workerContext, engines)) {
        return nullptr;
    }
    return self;
}
// Unregisters the endpoints (the receiver waits for the receives under
// way) and stops the timer thread; the channel is freed with its last
// holder.
void PRESBuiltinWire_stop(PRESBuiltinWire *self);
// self->mutex held (the engines run under it): the timers run by at.
void PRESBuiltinWire_runByLocked(PRESBuiltinWire *self, std::int64_t at);

// self->mutex held: the engine of self's endpoint objectId takes a
// submessage.
void PRESBuiltinWire_receiveLocked(PRESBuiltinWire *self, const MIGRtpsReceiveContext &context,
                                   const MIGRtpsSubmessage &submessage, MIGRtpsEntityId objectId, std::int64_t now);

// The receiver's listener of a channel whose Wire keeps the changes its
// readers delivered in received and hands them on in deliverReceived,
// with no lock held.
template <class Wire>
void PRESBuiltinWire_onSubmessage(void *param, const MIGRtpsReceiveContext *context,
                                  const MIGRtpsSubmessage *submessage, const MIGRtpsGuid *localEndpoint) {
    Wire *self = PRESBuiltinWire_of<Wire>(param);
    const std::int64_t now = OVXOsapi_monotonicNs();
    decltype(self->received) received;
    {
        REDALeafLock lock(self->mutex);
        PRESBuiltinWire_receiveLocked(self, *context, *submessage, localEndpoint->objectId, now);
        received.swap(self->received);
    }
    self->wake.notify_all();
    self->deliverReceived(received);
}

// self->mutex held: the peer with prefix, NULL when there is none.
PRESBuiltinWirePeer *PRESBuiltinWire_findPeerLocked(PRESBuiltinWire *self, const MIGRtpsGuidPrefix &prefix);
// self->mutex held: the peer with prefix, made when there is none
// (*added tells), with the locators given. Throws bad_alloc.
PRESBuiltinWirePeer *PRESBuiltinWire_pairLocked(PRESBuiltinWire *self, const MIGRtpsGuidPrefix &prefix,
                                                const OVXNetioLocator *locators, std::size_t count, bool *added);
// self->mutex held: the peer with prefix leaves every engine and the peers
// and is handed back (NULL when there was none) for the channel to forget
// what it kept for it.
std::unique_ptr<PRESBuiltinWirePeer> PRESBuiltinWire_unpairLocked(PRESBuiltinWire *self,
                                                                  const MIGRtpsGuidPrefix &prefix);
// self->mutex held: peer joins the request (reply false) or reply writer,
// as a reader that starts from the history's first change when
// fromHistoryStart; nothing when it joined already.
void PRESBuiltinWire_joinWriterLocked(PRESBuiltinWire *self, PRESBuiltinWirePeer *peer, bool reply,
                                      bool fromHistoryStart, std::int64_t now);
// self->mutex held: peer's request (reply false) or reply writer joins the
// matching reader; nothing when it joined already.
void PRESBuiltinWire_joinReaderLocked(PRESBuiltinWire *self, PRESBuiltinWirePeer *peer, bool reply, std::int64_t now);

// The channel records of the participants of this process, by service. It
// is process-wide because the transports' attach and discovery reach a
// channel by the service alone, and a reply must know whether its target
// is a participant of this process.
template <class Wire>
class PRESBuiltinWireTable {
public:
    // The table of the channels of Wire; lives as long as the process.
    static PRESBuiltinWireTable &instance() {
        static auto *table = new PRESBuiltinWireTable();
        return *table;
    }
    std::shared_ptr<Wire> find(const PRESPsService *service) {
        REDALeafLock lock(mutex_);
        auto it = wires_.find(service);
        return it != wires_.end() ? it->second : nullptr;
    }
    // Removes the record of service and hands it back.
    std::shared_ptr<Wire> take(const PRESPsService *service) {
        REDALeafLock lock(mutex_);
        auto it = wires_.find(service);
        if (it == wires_.end()) {
            return nullptr;
        }
        std::shared_ptr<Wire> wire = std::move(it->second);
        wires_.erase(it);
        return wire;
    }
    void put(const PRESPsService *service, std::shared_ptr<Wire> wire) {
        REDALeafLock lock(mutex_);
        wires_[service] = std::move(wire);
    }
    // Whether a participant of this process has prefix.
    bool hasLocal(const MIGRtpsGuidPrefix &prefix) {
        REDALeafLock lock(mutex_);
        for (const auto &w : wires_) {
            if (w.second->local == prefix) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::unordered_map<const PRESPsService *, std::shared_ptr<Wire>> wires_;
};
