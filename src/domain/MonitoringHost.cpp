/*
 * Keeps one static monitoring record and hands the runtime two constant tables: the functions the
 * logger calls, and a teardown hook for that record. Attaching installs both tables and then
 * builds the record under the process-wide lock; the teardown hook finalizes it again. The mutex
 * pointer doubles as the "built" mark that attach and teardown both test. The functions in the
 * logger's table leave the record alone and answer with fixed results.
 */
#include "src/domain/MonitoringHost.h"

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/reda/LockGuard.h"
#include "src/runtime/DomainParticipantGlobals.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

OVX_MonitoringGlobals g_monitoringGlobals;

// Does nothing when the record was not built or its building failed, since both leave the mutex
// NULL.
void finalizeWithGlobals(REDAWorker *) {
    if (g_monitoringGlobals.mutex != nullptr) {
        OVX_MonitoringGlobals_finalizeI(&g_monitoringGlobals);
    }
}

constexpr DDS_DomainParticipantGlobalsHooks kGlobalsHooks = {nullptr, finalizeWithGlobals};
constexpr DDS_MonitoringHooks kMonitoringHooks = {OVX_Monitoring_isEnabledI, OVX_Monitoring_lockI,
                                                  OVX_Monitoring_unlockI,
                                                  OVX_Monitoring_notify_logging_collection_change,
                                                  OVX_Monitoring_post_log_message};

}  // namespace

OVX_MonitoringGlobals *OVX_MonitoringGlobals_get_instance() {
    return &g_monitoringGlobals;
}

// Can be called repeatedly: a record already built is kept, along with its first clock and TSS
// factory, and later arguments are ignored.
bool OVX_Monitoring_attachI(OVXClock *clock, OVXOsapiThreadTssFactory *tssFactory) {
    REDALockGuard lock(&OVXOsapi_global_lock);
    DDS_MonitoringHooks_setI(&kMonitoringHooks);
    if (!DDS_DomainParticipantGlobals_register_hooksI(&kGlobalsHooks)) {
        return false;
    }
    if (g_monitoringGlobals.mutex != nullptr) {
        return true;
    }
    if (!OVX_MonitoringGlobals_initializeI(&g_monitoringGlobals, clock, tssFactory)) {
        // Puts the mutex back to NULL. Without this, a failure at the TSS key would leave the
        // mutex set, and the next attach would report success for a record with no key.
        OVX_MonitoringGlobals_finalizeI(&g_monitoringGlobals);
        return false;
    }
    return true;
}

bool OVX_MonitoringGlobals_initializeI(OVX_MonitoringGlobals *self, OVXClock *clock,
                                       OVXOsapiThreadTssFactory *tssFactory) {
    static const char *const METHOD_NAME = "OVX_MonitoringGlobals_initialize";
    *self = OVX_MonitoringGlobals{};
    self->clock = clock;
    self->tssFactory = tssFactory;
    const OVXOsapiSemaphoreProperty property{0, 1};
    self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_COUNTING, &property);
    // The semaphore is given once here so that its first taker can pass; a failed give counts as a
    // failed creation.
    if (self->mutex == nullptr || !OVXOsapiSemaphore_give(self->mutex)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Monitoring Mutex\n");
        return false;
    }
    if (!OVXOsapiThread_createKey(&self->enableTssKey, tssFactory)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "inEnableTssKey TSS\n");
        return false;
    }
    return true;
}

// Also cleans up a half-built record, so the key is deleted only if it is valid. The key's
// deletion needs the TSS factory, which is therefore cleared last.
void OVX_MonitoringGlobals_finalizeI(OVX_MonitoringGlobals *self) {
    if (self->library == nullptr) {
        for (DDS_Long i = 0; i < self->eventMutexCount; ++i) {
            OVXOsapiSemaphore_delete(self->eventMutexes[i]);
        }
        for (DDS_Long i = 0; i < self->loggingMutexCount; ++i) {
            OVXOsapiSemaphore_delete(self->loggingMutexes[i]);
        }
        self->eventMutexes = nullptr;
        self->loggingMutexes = nullptr;
        self->eventMutexCount = 0;
        self->loggingMutexCount = 0;
    }
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    if (self->enableTssKey != OVXOsapiThread_getInvalidTssKey() &&
        !OVXOsapiThread_deleteKey(self->enableTssKey, self->tssFactory)) {
        DDSLog_exception(kSubmodule, "OVX_MonitoringGlobals_finalize", OVX_LOG_FAILED_TO_DELETE_TEMPLATE,
                         "enable tss key");
    }
    self->enableTssKey = OVXOsapiThread_getInvalidTssKey();
    self->clock = nullptr;
    self->tssFactory = nullptr;
}

bool OVX_Monitoring_isEnabledI() {
    return false;
}

void OVX_Monitoring_disableI() {}

// Returns at once without taking a mutex, whatever the timeout.
int OVX_Monitoring_lockI(int, DDS_UnsignedLong, DDS_Boolean, DDS_Boolean, const DDS_Duration_t *) {
    return OVX_MONITORING_LOCK_NOT_ENABLED;
}

// With checkEnabled set the answer is OVX_MONITORING_LOCK_NOT_ENABLED, as from the lock; without
// it the answer is 0.
int OVX_Monitoring_unlockI(DDS_UnsignedLong, DDS_Boolean checkEnabled) {
    return checkEnabled ? OVX_MONITORING_LOCK_NOT_ENABLED : 0;
}

void OVX_Monitoring_notify_logging_collection_change() {
    DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, "OVX_Monitoring_notify_logging_collection_change",
                       "Monitoring library is disabled\n");
}

void OVX_Monitoring_post_log_message(const char *, DDS_Long, DDS_Long, const DDS_Duration_t *, DDS_Long, DDS_Long,
                                     DDS_Long) {}

// A policy with enable off succeeds, while a NULL policy fails without a log message and one with
// enable on fails with one.
DDS_Boolean OVX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *, const DDS_MonitoringQosPolicy *policy) {
    if (policy == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!policy->enable) {
        OVX_Monitoring_disableI();
        return DDS_BOOLEAN_TRUE;
    }
    DDSLog_exception(kSubmodule, "OVX_Monitoring_configureFromQosPolicy", OVX_LOG_FAILED_TO_LOAD_TEMPLATE,
                     "monitoring library: no monitoring library is available");
    return DDS_BOOLEAN_FALSE;
}
