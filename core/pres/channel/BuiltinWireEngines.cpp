#include "core/pres/channel/BuiltinWireEngines.h"

#include <algorithm>
#include <chrono>

#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"

std::int64_t PRESBuiltinWire_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MIGRtpsWriterProtocol *PRESBuiltinWire_newWriter(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 const MIGRtpsWriterProtocolCallbacks &callbacks) {
    constexpr std::int64_t ms = PRES_BUILTIN_WIRE_NS_PER_MS;
    MIGRtpsWriterProtocolProperty p;
    MIGRtpsWriterProtocolProperty_initialize(&p, MIGRtpsGuid_make(local, id));
    p.heartbeatPeriod = 100 * ms;
    p.fastHeartbeatPeriod = 20 * ms;
    p.lateJoinerHeartbeatPeriod = 20 * ms;
    p.maxNackResponseDelay = 5 * ms;
    p.maxHeartbeatRetries = 50;
    return MIGRtpsWriterProtocol_new(p, callbacks);
}

MIGRtpsReaderProtocol *PRESBuiltinWire_newReader(const MIGRtpsGuidPrefix &local, MIGRtpsEntityId id,
                                                 std::uint32_t maxSampleSize,
                                                 const MIGRtpsReaderProtocolCallbacks &callbacks) {
    constexpr std::int64_t ms = PRES_BUILTIN_WIRE_NS_PER_MS;
    MIGRtpsReaderProtocolProperty p;
    MIGRtpsReaderProtocolProperty_initialize(&p, MIGRtpsGuid_make(local, id));
    p.maxHeartbeatResponseDelay = 5 * ms;
    p.nackPeriod = 100 * ms;
    p.maxSampleSize = maxSampleSize;
    p.maxFragmentedSamples = 2;
    return MIGRtpsReaderProtocol_new(p, callbacks);
}

void PRESBuiltinWire_sendTo(OVXNetioConfigurator *transports, const std::vector<OVXNetioLocator> &locators,
                            const std::uint8_t *datagram, std::size_t length) {
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(length), datagram};
    for (const OVXNetioLocator &l : locators) {
        OVXNetioConfigurator_send(transports, &l, &buffer, 1, nullptr);
    }
}

void PRESBuiltinWire_runBy(PRESBuiltinWireBase *self, std::int64_t at) {
    if (at < self->plannedWake) {
        self->plannedWake = at;
        self->wake.notify_all();
    }
}

void PRESBuiltinWire_runTimers(PRESBuiltinWireBase *self, std::initializer_list<MIGRtpsWriterProtocol *> writers,
                               std::initializer_list<MIGRtpsReaderProtocol *> readers) {
    std::unique_lock<std::mutex> lock(self->mutex);
    while (!self->stopping) {
        const std::int64_t now = PRESBuiltinWire_now();
        // What the engines set while they run is in their next deadlines.
        self->plannedWake = now;
        std::int64_t next = INT64_MAX;
        for (MIGRtpsWriterProtocol *w : writers) {
            if (MIGRtpsWriterProtocol_nextDeadline(w) <= now) {
                MIGRtpsWriterProtocol_onTimer(w, now);
            }
            next = std::min(next, MIGRtpsWriterProtocol_nextDeadline(w));
        }
        for (MIGRtpsReaderProtocol *r : readers) {
            if (MIGRtpsReaderProtocol_nextDeadline(r) <= now) {
                MIGRtpsReaderProtocol_onTimer(r, now);
            }
            next = std::min(next, MIGRtpsReaderProtocol_nextDeadline(r));
        }
        self->plannedWake = next;
        if (next == INT64_MAX) {
            self->wake.wait(lock);
        } else if (next > now) {
            self->wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }
}

void PRESBuiltinWire_initialize(PRESBuiltinWireBase *self, PRESPsService *service, MIGRtpsMessageReceiver *receiver,
                                OVXNetioConfigurator *transports, PRESPsWorkerOfThread workerOfThread,
                                void *workerContext) {
    self->service = service;
    self->participant = PRESPsService_getParticipant(service);
    MIGRtpsGuid own{};
    PRESParticipant_getGuid(self->participant, &own);
    self->local = MIGRtpsGuid_prefix(own);
    self->receiver = receiver;
    self->transports = transports;
    self->workerOf = workerOfThread;
    self->workerContext = workerContext;
}

namespace {

void removeEndpoints(PRESBuiltinWireBase *self, const std::vector<PRESBuiltinWireEndpoint> &endpoints,
                     std::size_t count) {
    for (std::size_t i = 0; i < count && i < endpoints.size(); ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->local, endpoints[i].id);
        MIGRtpsMessageReceiver_removeEndpoint(self->receiver, &g);
    }
}

}  // namespace

bool PRESBuiltinWire_addEndpoints(PRESBuiltinWireBase *self, const std::vector<PRESBuiltinWireEndpoint> &endpoints) {
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const MIGRtpsGuid g = MIGRtpsGuid_make(self->local, endpoints[i].id);
        if (MIGRtpsMessageReceiver_addEndpoint(self->receiver, &g, &endpoints[i].listener) != PRES_RETCODE_OK) {
            removeEndpoints(self, endpoints, i);
            return false;
        }
    }
    return true;
}

void PRESBuiltinWire_stop(PRESBuiltinWireBase *self, const std::vector<PRESBuiltinWireEndpoint> &endpoints) {
    removeEndpoints(self, endpoints, endpoints.size());
    {
        REDALeafLock lock(self->mutex);
        self->stopping = true;
    }
    self->wake.notify_all();
    if (self->timer.joinable()) {
        self->timer.join();
    }
}
