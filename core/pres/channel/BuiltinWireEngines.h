// What the builtin channels that travel between processes share: their
// reliable engines' tuning, the datagrams to a peer's builtin locators, the
// thread that runs the engines' timers, the record of one participant's
// channel endpoints and the table that finds it by the participant's
// service.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "core/pres/service/PsRemote.h"
#include "core/reda/LockOrder.h"
#include "core/rtps/MessageReceiver.h"
#include "core/rtps/ReaderProtocol.h"
#include "core/rtps/WriterProtocol.h"

inline constexpr std::int64_t PRES_BUILTIN_WIRE_NS_PER_MS = 1000000;

std::int64_t PRESBuiltinWire_now();

// A channel writer (reader) of the participant of prefix local: quick to
// repair, and one whose peer stops answering holds nothing back for long.
MIGRtpsWriterProtocol *PRESBuiltinWire_newWriter(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks);
MIGRtpsReaderProtocol *PRESBuiltinWire_newReader(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 std::uint32_t maxSampleSize,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks);

// A datagram to every locator of a peer.
void PRESBuiltinWire_sendTo(OVXNetioConfigurator *transports, const std::vector<OVXNetioLocator> &locators,
                            const std::uint8_t *datagram, std::size_t length);

struct PRESBuiltinWireBase;
// Runs the engines' timers until self->stopping, sleeping until the next
// deadline: the engines (whose callbacks are PRESBuiltinWire_onDeadline's)
// wake it for an earlier one, the stop through self->wake.
void PRESBuiltinWire_runTimers(PRESBuiltinWireBase *self, std::initializer_list<MIGRtpsWriterProtocol *> writers,
                               std::initializer_list<MIGRtpsReaderProtocol *> readers);
// self->mutex held (the engines run under it): the timers run by at.
void PRESBuiltinWire_runBy(PRESBuiltinWireBase *self, std::int64_t at);

// One participant's endpoints of a channel: what every channel keeps
// besides its engines and its own state.
struct PRESBuiltinWireBase {
    std::mutex mutex;
    PRESPsService *service = nullptr;
    PRESParticipant *participant = nullptr;
    MIGRtpsGuidPrefix local{};
    MIGRtpsMessageReceiver *receiver = nullptr;
    OVXNetioConfigurator *transports = nullptr;
    PRESPsWorkerOfThread workerOf = nullptr;
    void *workerContext = nullptr;
    bool stopping = false;  // guarded by mutex
    // When the timer thread looks at the engines again (guarded by mutex).
    std::int64_t plannedWake = INT64_MAX;
    std::condition_variable wake;
    std::thread timer;

    REDAWorker *worker() const { return workerOf != nullptr ? workerOf(workerContext) : nullptr; }
};

// The engines' onDeadline of a channel whose callbacks' param is its Wire.
template <class Wire>
void PRESBuiltinWire_onDeadline(void *param, MIGRtpsNanoseconds at) {
    PRESBuiltinWire_runBy(static_cast<Wire *>(param), at);
}

struct PRESBuiltinWireEndpoint {
    MIGRtpsEntityId id;
    MIGRtpsEndpointListener listener;
};

// Fills the shared part for the participant of service.
void PRESBuiltinWire_initialize(PRESBuiltinWireBase *self, PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                                OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                                void *workerContext);
// Registers the endpoints with the receiver; false, with none left
// registered, when one is refused.
bool PRESBuiltinWire_addEndpoints(PRESBuiltinWireBase *self, const std::vector<PRESBuiltinWireEndpoint> &endpoints);
// Unregisters the endpoints (the receiver waits for the receives under
// way) and stops the timer thread.
void PRESBuiltinWire_stop(PRESBuiltinWireBase *self, const std::vector<PRESBuiltinWireEndpoint> &endpoints);

// The channel records of the participants of this process, by service.
template <class Wire>
class PRESBuiltinWireTable {
public:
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

// The peer of wire with prefix, NULL when there is none; wire's mutex held.
template <class Wire>
auto *PRESBuiltinWire_findPeer(Wire *wire, const MIGRtpsGuidPrefix &prefix) {
    auto it = std::find_if(wire->peers.begin(), wire->peers.end(), [&](const auto &p) { return p->prefix == prefix; });
    return it != wire->peers.end() ? it->get() : nullptr;
}

// A channel reader takes DATA addressed to no reader in particular only
// from its counterpart writer of a paired participant.
template <class Wire, MIGRtpsEntityId WRITER>
bool PRESBuiltinWire_acceptsWriter(void *param, const MIGRtpsGuid *writer) {
    auto *self = static_cast<Wire *>(param);
    if (writer->objectId != WRITER) {
        return false;
    }
    REDALeafLock lock(self->mutex);
    return PRESBuiltinWire_findPeer(self, MIGRtpsGuid_prefix(*writer)) != nullptr;
}
