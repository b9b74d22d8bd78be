// The functions through which entity operations report to monitoring;
// until a participant's monitoring installs its own, they do nothing and
// let deletions go ahead.
#include "src/runtime/EntityMonitoringHooks.h"

namespace {

void noEvent(DDS_Entity *, unsigned) {}

// Nothing to pause: the deletion goes ahead.
bool deleteAllowed(DDS_Entity *, unsigned, OVX_MonitoringResourceHandle *saved) {
    *saved = OVX_MonitoringResourceHandle{};
    return true;
}

void noHandle(const OVX_MonitoringResourceHandle *) {}

void noContained(DDS_Entity *, bool) {}

DDS_ReturnCode_t containedDeleted(DDS_Entity *, DDS_ReturnCode_t result) { return result; }

void noType(DDS_Entity *, DDS_Boolean) {}

void noQosChanges(DDS_Entity *, DDS_QosKind, const void *, const void *) {}

constexpr DDS_EntityMonitoringHooks kNotMonitored = {
    noEvent, noEvent, deleteAllowed, noHandle, noHandle, noContained, containedDeleted, noType, noQosChanges};

}  // namespace

constinit std::atomic<const DDS_EntityMonitoringHooks *> DDS_EntityMonitoringHooks_g_installed{&kNotMonitored};

void DDS_EntityMonitoringHooks_setI(const DDS_EntityMonitoringHooks *hooks) {
    DDS_EntityMonitoringHooks_g_installed.store(hooks != nullptr ? hooks : &kNotMonitored, std::memory_order_release);
}
