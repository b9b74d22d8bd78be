// The functions through which the logger and the entities reach the
// monitoring host; until the host installs its own, they answer that
// monitoring is not enabled.
#include "src/runtime/MonitoringHooks.h"

#include <atomic>

namespace {

bool notEnabled() { return false; }

int lockNotEnabled(int, DDS_UnsignedLong, DDS_Boolean, DDS_Boolean, const DDS_Duration_t *) {
    return OVX_MONITORING_LOCK_NOT_ENABLED;
}

int unlockNotEnabled(DDS_UnsignedLong, DDS_Boolean checkEnabled) {
    return checkEnabled ? OVX_MONITORING_LOCK_NOT_ENABLED : 0;
}

void nothingToNotify() {}

void nothingToPost(const char *, DDS_Long, DDS_Long, const DDS_Duration_t *, DDS_Long, DDS_Long, DDS_Long) {}

constexpr DDS_MonitoringHooks kNotEnabled = {notEnabled, lockNotEnabled, unlockNotEnabled, nothingToNotify,
                                             nothingToPost};

// One monitoring host per process, as it loads one monitoring library.
constinit std::atomic<const DDS_MonitoringHooks *> g_hooks{&kNotEnabled};

}  // namespace

void DDS_MonitoringHooks_setI(const DDS_MonitoringHooks *hooks) {
    g_hooks.store(hooks != nullptr ? hooks : &kNotEnabled, std::memory_order_release);
}

const DDS_MonitoringHooks *DDS_MonitoringHooks_getI() { return g_hooks.load(std::memory_order_acquire); }
