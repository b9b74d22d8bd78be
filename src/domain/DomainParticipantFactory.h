// The participant factory singleton: built on the first get_instance under
// the process-wide lock, holding one reference on the participant globals
// for its lifetime.
#pragma once

#include <atomic>

#include "core/osapi/thread/Semaphore.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/InlineList.h"
#include "dds_c/dds_c_domain.h"
#include "core/log/CommonTemplates.h"
#include "core/reda/LockGuard.h"
#include "dds_c/dds_c_qos_provider.h"
#include "src/domain/Registry.h"
#include "src/runtime/DomainParticipantGlobals.h"

// A callback the core calls for every participant, with its data word.
struct DDS_DomainParticipantFactoryServiceCallback {
    void *function;
    void *data;
};

enum : int {
    // Pairs 2 to 10 (indexes 1 to 9) finalize the DDS object inside each core
    // entity; 11 and 12 tell of threads starting and stopping.
    DDS_FACTORY_SERVICE_CALLBACK_FIRST_FINALIZER = 1,
    DDS_FACTORY_SERVICE_CALLBACK_LAST_FINALIZER = 9,
    DDS_FACTORY_SERVICE_CALLBACK_THREAD_STARTED = 10,
    DDS_FACTORY_SERVICE_CALLBACK_THREAD_STOPPED = 11,
    DDS_FACTORY_SERVICE_CALLBACK_COUNT = 12,
};

// What the factory's thread listener points to.
typedef void (*DDS_DomainParticipantFactoryThreadListener_Function)(void *data, const void *threadInfo);
struct DDS_DomainParticipantFactoryThreadListener {
    DDS_DomainParticipantFactoryThreadListener_Function onStarted;
    void *onStartedData;
    DDS_DomainParticipantFactoryThreadListener_Function onStopped;
    void *onStoppedData;
};

struct DDS_DomainParticipantFactoryImpl {
    // Participants created and not yet deleted; the factory cannot be
    // deleted while it is above 0.
    std::atomic<DDS_Long> participantCount{0};
    DDS_DomainParticipantFactoryQos qos{};
    DDS_DomainParticipantQos defaultParticipantQos{};
    REDAInlineList participantList{nullptr, nullptr, 0};
    // The factory mutex; NULL once deleted. Guards the QoS values, the
    // participant list and the registry.
    OVXOsapiSemaphore *mutex = nullptr;
    void *finalizeListenerData = nullptr;
    DDS_DomainParticipantFactoryThreadListener *threadListenerData = nullptr;
    void *sampleInfoListener = nullptr;
    DDS_Registry *registry = nullptr;
    // The XML QoS provider, made with the factory; its calls run under the
    // factory mutex.
    DDS_QosProvider *qosProvider = nullptr;
    DDS_DomainParticipantFactoryServiceCallback serviceCallbacks[DDS_FACTORY_SERVICE_CALLBACK_COUNT]{};
    DDS_FactoryEntityListener entityListener{};
    void *remoteEndpointConfigListener[3]{};
    // Raised by participant creations, which run on any thread at once.
    std::atomic<DDS_Boolean> participantDiscoveryPluginsUsed{DDS_BOOLEAN_FALSE};
    std::atomic<DDS_Boolean> endpointDiscoveryPluginsUsed{DDS_BOOLEAN_FALSE};
    // Set once anything has asked for the worker factory; from then on the
    // QoS resource_limits cannot change.
    std::atomic<DDS_Boolean> workerFactoryRequested{DDS_BOOLEAN_FALSE};
    void *xmlPlugin = nullptr;
    // The thread factory in force, written under the mutex.
    DDS_ThreadFactory threadFactory{};
    DDS_ThreadFactory *defaultThreadFactory = nullptr;
    DDS_LongLong spinPerMicrosecond = 0;
    DDS_Boolean spinMeasurementPending = DDS_BOOLEAN_TRUE;
};

// The process's internal defaults: three clocks (NULL: the globals') and the
// registry configuration.
struct KLUV_InternalDefaults {
    void *clock[3];
    const DDS_RegistryConfiguration *registryConfiguration;
};
extern KLUV_InternalDefaults KLUV_g_internalDefaults;

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *versionText);
DDS_ReturnCode_t DDS_DomainParticipantFactory_initializeI(DDS_DomainParticipantFactory *self, const char *versionText);
DDS_ReturnCode_t DDS_DomainParticipantFactory_deleteI(DDS_DomainParticipantFactory *self);

DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self);

// Runs call (answering a return code) under the factory mutex; a failed
// lock is DDS_RETCODE_ERROR, a failed unlock is logged only.
template <typename Call>
DDS_ReturnCode_t DDS_DomainParticipantFactory_underMutexI(DDS_DomainParticipantFactory *self, const char *method,
                                                          Call call) {
    REDALockGuard lock(self->mutex);
    if (!lock.held()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, OVX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = call();
    if (!lock.release()) {
        DDSLog_exception(DDS_SUBMODULE_MASK_DOMAIN, method, OVX_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}

// Loads the XML profiles unless they are (reload: reads them again), then
// takes the default participant QoS and, with resetFactoryQos, the factory
// QoS the documents set from the default profile. Takes the factory mutex.
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self, DDS_Boolean reload,
                                                             DDS_Boolean resetFactoryQos);
// The same where only the defaults are wanted: nothing is read while the
// documents would be the builtin ones alone, which change no default.
DDS_ReturnCode_t DDS_DomainParticipantFactory_load_defaultsI(DDS_DomainParticipantFactory *self);
DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(DDS_DomainParticipantFactory *self);
DDS_XMLObject *DDS_DomainParticipantFactory_get_xml_rootI(DDS_DomainParticipantFactory *self);
DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self);

// The data words that participant creation hands to the core. None takes a
// lock: set them before participants are created.
void DDS_DomainParticipantFactory_set_finalize_listenerI(DDS_DomainParticipantFactory *self, void *data);
void *DDS_DomainParticipantFactory_get_finalize_listenerI(DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_set_thread_listenerI(DDS_DomainParticipantFactory *self,
                                                       DDS_DomainParticipantFactoryThreadListener *listener);
DDS_DomainParticipantFactoryThreadListener *DDS_DomainParticipantFactory_get_thread_listenerI(
    DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_set_sampleinfo_listenerI(DDS_DomainParticipantFactory *self, void *listener);
void *DDS_DomainParticipantFactory_get_sampleinfo_listenerI(DDS_DomainParticipantFactory *self);
void DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(DDS_DomainParticipantFactory *self,
                                                                       void *const listener[3]);

// Checks and stores a new default participant QoS; the factory mutex is
// held.
DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qosI(DDS_DomainParticipantFactory *self,
                                                                           const DDS_DomainParticipantQos *qos);

// The thread listener's two service callbacks.
void DDS_DomainParticipantFactory_thread_listener_on_startedI(void *ignored,
                                                              DDS_DomainParticipantFactoryThreadListener *listener,
                                                              const void *threadInfo);
void DDS_DomainParticipantFactory_thread_listener_on_stoppedI(void *ignored,
                                                              DDS_DomainParticipantFactoryThreadListener *listener,
                                                              const void *threadInfo);

// Names each participant still in the factory's list (one log line each),
// under the factory mutex.
void DDS_DomainParticipantFactory_log_remaining_participantsI(DDS_DomainParticipantFactory *self);

// The default thread factory record, and its deletion.
DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory();
void DDS_ThreadFactoryAdapter_deleteDefaultFactory(DDS_ThreadFactory *factory);
