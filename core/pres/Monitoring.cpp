#include "core/pres/Monitoring.h"

constinit std::atomic<PRESMonitoringPushEventMetricFunction> PRESMonitoring_g_pushEventMetricToDdsFunction{nullptr};
