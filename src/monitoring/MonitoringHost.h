// The process side of the loadable monitoring library: the class it
// installs, the locks that keep it alive while it is used, the epochs that
// tell stale resource handles apart, and what the factory, the logger and
// the entity operations call.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/clock/Clock.h"
#include "core/osapi/thread/Thread.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_monitoring.h"
#include "src/runtime/EntityMonitoringHooks.h"
#include "src/runtime/MonitoringHooks.h"

// Non-zero while a class is installed: the one word the entity operations
// read when monitoring is off.
extern std::atomic<OVX_MonitoringClass *> OVX_Monitoring_g_class;

inline bool OVX_Monitoring_isEnabledFastI() {
    return OVX_Monitoring_g_class.load(std::memory_order_acquire) != nullptr;
}

// Registers the host's functions with the runtime; the participant
// globals exist. False, logged, when the record cannot be built.
bool OVX_Monitoring_attachI(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory);

// Results of the lock operations.
enum : int { OVX_MONITORING_LOCK_OK = 0, OVX_MONITORING_LOCK_FAILED = 1 };
int OVX_Monitoring_lockI(int kind, DDS_UnsignedLong index, DDS_Boolean checkEnabled, DDS_Boolean logDisabled,
                         const DDS_Duration_t *timeout);
int OVX_Monitoring_unlockI(int kind, DDS_UnsignedLong index, DDS_Boolean checkEnabled);

// Disables when the installed class was created for factory (any class
// when factory is NULL).
void OVX_Monitoring_disableI(DDS_DomainParticipantFactory *factory);
DDS_Boolean OVX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                  const DDS_MonitoringQosPolicy *policy);

// Whether handle names a resource of the current enable.
bool OVX_MonitoringResourceHandle_isValidI(const OVX_MonitoringResourceHandle &handle);
bool OVX_MonitoringResourceHandle_isNilI(const OVX_MonitoringResourceHandle &handle);
std::uint64_t OVX_Monitoring_currentEpochI();
// The clock the host was attached with (NULL before).
OVXClock *OVX_Monitoring_clockI();
DDS_UnsignedLong OVX_Monitoring_eventConcurrencyLevelI();

// The core's hook: converts a core value and pushes it as an event metric.
void OVX_Monitoring_pushEventMetricToDds(const void *value, void *coreEntity, DDS_UnsignedLong kind,
                                         DDS_UnsignedLong index);

// What the host registers for the entity operations
// (DDS_EntityMonitoringHooks), beside the per-participant library's
// DDS_DomainParticipantMonitoring_onEntityEventI.
void OVX_Monitoring_onEntityEnabledI(DDS_Entity *entity, unsigned slot);
bool OVX_Monitoring_onEntityDeleteI(DDS_Entity *entity, unsigned slot, OVX_MonitoringResourceHandle *saved);
void OVX_Monitoring_onEntityDeletedI(const OVX_MonitoringResourceHandle *saved);
void OVX_Monitoring_resumeI(const OVX_MonitoringResourceHandle *saved);
void OVX_Monitoring_onDeleteContainedI(DDS_Entity *parent, bool publisher);
DDS_ReturnCode_t OVX_Monitoring_onContainedDeletedI(DDS_Entity *parent, DDS_ReturnCode_t result);
void OVX_Monitoring_assertTypeOfTopicI(DDS_Entity *topicEntity, DDS_Boolean alreadyLocked);
// Nothing is compared while no monitoring class is installed.
void OVX_Monitoring_pushQosChangesI(DDS_Entity *entity, DDS_QosKind kind, const void *before, const void *after);
