// The hook through which the core hands event metrics (a status or a
// mutable QoS value that changed) to the monitoring host above it. NULL
// while monitoring is off: the core then only tests it.
#pragma once

#include <atomic>
#include <cstdint>

using PRESMonitoringPushEventMetricFunction = void (*)(const void *value, void *coreEntity, std::uint32_t kind,
                                                       std::uint32_t metricGroupIndex);

extern std::atomic<PRESMonitoringPushEventMetricFunction> PRESMonitoring_g_pushEventMetricToDdsFunction;

// Calls the hook when it is set; entity is the core object's user object.
inline void PRESMonitoring_pushEventMetric(const void *value, void *entity, std::uint32_t kind,
                                           std::uint32_t metricGroupIndex) {
    PRESMonitoringPushEventMetricFunction push =
        PRESMonitoring_g_pushEventMetricToDdsFunction.load(std::memory_order_acquire);
    if (push != nullptr) [[unlikely]] {
        push(value, entity, kind, metricGroupIndex);
    }
}
