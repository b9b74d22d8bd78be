// The process side of the monitoring library host as the factory and the
// logger reach it. The host loads no monitoring library: every query
// answers "not enabled", and enabling one through the factory QoS fails.
// It registers with the runtime the functions the logger calls and the
// hook that releases its state when the participant globals go.
#pragma once

#include "core/clock/Clock.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/osapi/thread/Thread.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_monitoring.h"
#include "src/runtime/MonitoringHooks.h"

// The host's process record: built when a participant factory is created
// (OVX_Monitoring_attachI), released when the participant globals go.
// Guarded by the process-wide lock.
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
// Registers the host's functions and teardown hook with the runtime (once)
// and builds the record when it is not built; the participant globals
// exist. False, logged, when the record cannot be built.
bool OVX_Monitoring_attachI(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory);
// Builds the record's mutex and key (false, logged, on failure) and
// releases them.
bool OVX_MonitoringGlobals_initializeI(OVX_MonitoringGlobals *self, OVXClock *clock,
                                       OVXOsapiThreadTssFactory *tssFactory);
void OVX_MonitoringGlobals_finalizeI(OVX_MonitoringGlobals *self);

bool OVX_Monitoring_isEnabledI();
void OVX_Monitoring_disableI();

// Lock kinds and results: src/runtime/MonitoringHooks.h.
int OVX_Monitoring_lockI(int kind, DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled,
                         DDS_Boolean logWhenDisabled, const DDS_Duration_t *timeout);
int OVX_Monitoring_unlockI(DDS_UnsignedLong concurrencyIndex, DDS_Boolean checkEnabled);
void OVX_Monitoring_notify_logging_collection_change();
void OVX_Monitoring_post_log_message(const char *text, DDS_Long syslogLevel, DDS_Long messageId,
                                     const DDS_Duration_t *timestamp, DDS_Long flag, DDS_Long word1, DDS_Long word2);
// Enables, re-enables or disables the monitoring library after the policy.
DDS_Boolean OVX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                  const DDS_MonitoringQosPolicy *policy);
