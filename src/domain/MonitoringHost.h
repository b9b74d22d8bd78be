// The process side of the monitoring library host as the factory, the
// logger and the participant globals reach it. No monitoring library can
// be loaded yet: every query answers "not enabled", and enabling one
// through the factory QoS fails.
#pragma once

#include "core/clock/Clock.h"
#include "core/osapi/Semaphore.h"
#include "core/osapi/Thread.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_monitoring.h"

// Held by value in the participant globals.
struct OVX_MonitoringGlobals {
    void *library = nullptr;  // the loaded monitoring library; NULL while none is
    OVXOsapiSemaphore *mutex = nullptr;
    OVXOsapiSemaphore **eventMutexes = nullptr;
    DDS_Long eventMutexCount = 0;
    OVXOsapiSemaphore **loggingMutexes = nullptr;
    DDS_Long loggingMutexCount = 0;
    OVXClock *clock = nullptr;
    OVXOsapiThreadTssFactory *tssFactory = nullptr;
    OVXOsapiThreadTssKey enableTssKey = OVX_OSAPI_THREAD_TSS_KEY_INVALID;
};

OVX_MonitoringGlobals *OVX_MonitoringGlobals_get_instance();
// Builds the record's mutex and key (false, logged, on failure) and
// releases them.
bool OVX_MonitoringGlobals_initializeI(OVX_MonitoringGlobals *self, OVXClock *clock,
                                       OVXOsapiThreadTssFactory *tssFactory);
void OVX_MonitoringGlobals_finalizeI(OVX_MonitoringGlobals *self);

bool OVX_Monitoring_isEnabledI();
void OVX_Monitoring_disableI();

// Lock kinds and results of OVX_Monitoring_lockI.
enum : int {
    OVX_MONITORING_LOCK_MUTEX = 0,
    OVX_MONITORING_LOCK_EVENT = 1,
    OVX_MONITORING_LOCK_LOGGING = 2,
    OVX_MONITORING_LOCK_TAKEN = 0,
    OVX_MONITORING_LOCK_NOT_ENABLED = 2,
    OVX_MONITORING_LOCK_TIMEOUT = 3,
};
int OVX_Monitoring_lockI(int kind, DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled,
                         DDS_Boolean logWhenDisabled, const DDS_Duration_t *timeout);
int OVX_Monitoring_unlockI(DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled);
void OVX_Monitoring_notify_logging_collection_change();
void OVX_Monitoring_post_log_message(const char *text, DDS_Long syslogLevel, DDS_Long messageId,
                                     const DDS_Duration_t *timestamp, DDS_Long flag, DDS_Long word1, DDS_Long word2);
// Enables, re-enables or disables the monitoring library after the policy.
DDS_Boolean OVX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                  const DDS_MonitoringQosPolicy *policy);
