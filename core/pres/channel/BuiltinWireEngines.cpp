#include "core/pres/channel/BuiltinWireEngines.h"

#include <algorithm>
#include <chrono>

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

void PRESBuiltinWire_runTimers(std::mutex &mutex, std::condition_variable &wake, const bool &stopping,
                               std::initializer_list<MIGRtpsWriterProtocol *> writers,
                               std::initializer_list<MIGRtpsReaderProtocol *> readers) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const std::int64_t now = PRESBuiltinWire_now();
        std::int64_t next = now + 100 * PRES_BUILTIN_WIRE_NS_PER_MS;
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
        if (next > now) {
            wake.wait_for(lock, std::chrono::nanoseconds(next - now));
        }
    }
}
