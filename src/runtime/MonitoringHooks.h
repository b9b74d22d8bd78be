// How the logger reaches the monitoring library host. The host lives above
// the runtime and registers these functions; until it does, the library
// counts as not enabled.
#pragma once

#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_types.h"

// Lock kinds and results of the lock function.
enum : int {
    OVX_MONITORING_LOCK_MUTEX = 0,
    OVX_MONITORING_LOCK_EVENT = 1,
    OVX_MONITORING_LOCK_LOGGING = 2,
    OVX_MONITORING_LOCK_TAKEN = 0,
    OVX_MONITORING_LOCK_NOT_ENABLED = 2,
    OVX_MONITORING_LOCK_TIMEOUT = 3,
};

struct DDS_MonitoringHooks {
    bool (*isEnabled)();
    int (*lock)(int kind, DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled, DDS_Boolean logWhenDisabled,
                const DDS_Duration_t *timeout);
    int (*unlock)(DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled);
    void (*notifyLoggingCollectionChange)();
    void (*postLogMessage)(const char *text, DDS_Long syslogLevel, DDS_Long messageId, const DDS_Duration_t *timestamp,
                           DDS_Long flag, DDS_Long word1, DDS_Long word2);
};

// The host installs its functions once, for the life of the process.
void DDS_MonitoringHooks_setI(const DDS_MonitoringHooks *hooks);
// Never NULL: the installed functions, or ones that answer "not enabled".
const DDS_MonitoringHooks *DDS_MonitoringHooks_getI();
