// The hook through which the core hands event metrics (a status or a
// mutable QoS value that changed) to the monitoring host above it. NULL
// while monitoring is off: the core then only tests it.
#pragma once

#include <atomic>
#include <cstdint>

using PRESMonitoringPushEventMetricFunction = void (*)(const void *value, void *coreEntity, std::uint32_t kind,
                                                       std::uint32_t metricGroupIndex);

extern std::atomic<PRESMonitoringPushEventMetricFunction> PRESMonitoring_g_pushEventMetricToDdsFunction;

// The resource class kinds of the endpoints whose statuses the core pushes
// (the monitoring host's numbering).
constexpr std::uint32_t PRES_MONITORING_KIND_DATA_WRITER = 142415660u;
constexpr std::uint32_t PRES_MONITORING_KIND_DATA_READER = 179666769u;

// Calls the hook when it is set; entity is the core object's user object.
inline void PRESMonitoring_pushEventMetric(const void *value, void *entity, std::uint32_t kind,
                                           std::uint32_t metricGroupIndex) {
    PRESMonitoringPushEventMetricFunction push =
        PRESMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire);
    if (push != nullptr) [[unlikely]] {
        push(value, entity, kind, metricGroupIndex);
    }
}

// A writer or reader status that a listener slot carries (the core's
// record), pushed as the metric group it updates; slots without a group
// are not pushed. userObject is the endpoint's user object.
void PRESMonitoring_pushEndpointStatusI(PRESMonitoringPushEventMetricFunction push, const void *status,
                                        void *userObject, int slot);
inline void PRESMonitoring_pushEndpointStatus(const void *status, void *userObject, int slot) {
    PRESMonitoringPushEventMetricFunction push =
        PRESMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire);
    if (push != nullptr) [[unlikely]] {
        PRESMonitoring_pushEndpointStatusI(push, status, userObject, slot);
    }
}

// The argument of a matching-pair event: the local endpoint the event is
// told for and the endpoint it was matched with (or parted from).
struct PRESMonitoringMatchingPair {
    const void *localGuid;   // 16 bytes
    const void *remoteGuid;  // 16 bytes
    void *localUserObject;   // the local endpoint's user object
    bool localIsWriter;
};

// The argument of a writer-locator pair event: the local writer and one
// locator it sends to.
struct PRESMonitoringWriterLocatorPair {
    const void *writerGuid;  // 16 bytes
    const struct OVXNetioLocator *locator;
    void *writerUserObject;  // the writer's user object
};

// Matching pairs made under the endpoint bus's mutex are told once the
// thread has left it: pended here and told by PRESMonitoring_tellPendingPairs
// (PRESPsService_notifyMatchingPair). Nothing is pended while no status
// listener could hear of it.
struct PRESPsService;
void PRESMonitoring_pendMatchingPairI(PRESPsService *service, const void *localGuid, void *localUserObject,
                                      bool localIsWriter, const void *otherGuid, bool made);
// A writer's destination locator added (made) or dropped: pended the same
// way and told as a writer-locator pair (a PRESMonitoringWriterLocatorPair).
// It is found under the writer's links mutex, where the service's mutex may
// not be taken: it is pended whether or not a listener hears of it.
struct OVXNetioLocator;
void PRESMonitoring_pendWriterLocatorPairI(PRESPsService *service, const void *writerGuid, void *writerUserObject,
                                           const OVXNetioLocator *locator, bool made);
void PRESMonitoring_tellPendingPairsI();
// Whether the service has a status listener; the listener's matching-pair
// callback told of pair (a PRESMonitoringMatchingPair) made or undone,
// outside the service's mutex.
bool PRESPsService_hasStatusListener(PRESPsService *self);
void PRESPsService_notifyMatchingPair(PRESPsService *self, const void *pair, bool made);
void PRESPsService_notifyWriterLocatorPair(PRESPsService *self, const void *pair, bool made);
