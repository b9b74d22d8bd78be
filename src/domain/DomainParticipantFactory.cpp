// The participant factory itself: its members and their life, the one
// instance of the process, and the factory-wide settings (its QoS, the
// default participant QoS, the listeners, the registry). Its participants,
// its profiles and its thread factory have files of their own.
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/FactoryXmlPlugin.h"

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "core/reda/LockGuard.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/domain/DomainService.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetGlobals.h"
#include "dds_c/dds_c_qos_transport.h"
#include "src/config/Logger.h"
#include "src/runtime/Arguments.h"
#include "src/runtime/FactoryAccess.h"
#include "src/typeobject/TypeConsistencyMatch.h"

// Builds, publishes and tears down the process's single participant factory and serves its
// settings. The first get_instance creates it under the process-wide lock through newI and
// initializeI, and later calls read an atomic pointer; finalize_instance takes the same lock and
// clears that pointer once deleteI has succeeded. The factory mutex guards the stored QoS values,
// and where the globals mutex is needed too it is taken first. A change of QoS is checked and
// passed to the logger and the monitoring service before it is stored. Other areas reach the
// factory through tables of functions registered here.
static_assert(sizeof(DDS_FactoryEntityListener) == 63 * sizeof(void *), "62 hook slots and the listener data");

// Process-wide: the clocks and registry sizing every participant of the
// process starts from, settable before the factory exists.
KLUV_InternalDefaults KLUV_g_internalDefaults = {{nullptr, nullptr, nullptr}, nullptr};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kQosHeader = "Using the following QoS (only non-default values are shown):\n";

// The one factory of the process (the product's singleton). Published with
// release once built under the process-wide lock, so the fast path of
// get_instance sees a complete factory.
constinit std::atomic<DDS_DomainParticipantFactory *> g_instance{nullptr};
// Process-wide like the defaults it guards; read and set only under the
// process-wide lock, by the factory's creation.
bool g_internalDefaultsInitialized = false;

// Tested before a QoS is printed, so that the text is not produced when local messages are
// switched off.
bool localLoggingEnabled() { return DDSLog_isEnabled(OVX_LOG_BIT_LOCAL, DDS_SUBMODULE_MASK_DOMAIN); }

// Runs call under the factory mutex; a failure to give the mutex back is
// logged and the call's result still answered.
template <typename Call>
DDS_ReturnCode_t underFactoryMutex(DDS_DomainParticipantFactory *self, const char *method, Call call) {
    return DDS_DomainParticipantFactory_underMutexI(self, method, call);
}

// ---- What the runtime asks of the factory ----

void onWorkerFactoryRequested(DDS_DomainParticipantFactory *factory) {
    // Relaxed order is enough because no other data is published through the flag. Once it is set
    // and the worker factory exists, set_qos refuses to change the per-thread object limits.
    factory->workerFactoryRequested.store(DDS_BOOLEAN_TRUE, std::memory_order_relaxed);
}

// The objects per thread follow the factory QoS's resource limits, read
// under the factory mutex (the runtime holds the globals mutex).
bool getWorkerFactorySizing(DDS_DomainParticipantFactory *factory, REDAWorkerFactoryProperty *property) {
    // The globals mutex is already held here, so the order is globals, then factory. set_qos takes
    // the two in the same order; reversing either one could deadlock them.
    REDALockGuard lock(factory->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_get_worker_factoryI", OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return false;
    }
    *property = REDAWorkerFactoryProperty{factory->qos.resource_limits.initial_objects_per_thread,
                                          factory->qos.resource_limits.max_objects_per_thread};
    return true;
}

// The runtime is given only this table's address, so it must have static lifetime.
constexpr DDS_DomainParticipantFactoryHooks kFactoryHooks = {onWorkerFactoryRequested, getWorkerFactorySizing};

// Releases what initializeI built, in the reverse order; safe on a
// partially built record.
void finalizeMembers(DDS_DomainParticipantFactory *self) {
    // Used only when creation fails, before get_instance has published the factory, so no lock is
    // taken. The plug-in goes first because it was built last and was given the factory itself.
    // Each pointer is cleared once its object is gone.
    DDS_FactoryXmlPlugin_delete(static_cast<DDS_FactoryXmlPlugin *>(self->xmlPlugin));
    self->xmlPlugin = nullptr;
    DDS_QosProvider_delete(self->qosProvider);
    self->qosProvider = nullptr;
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    DDS_Registry_delete(self->registry);
    self->registry = nullptr;
    DDS_ThreadFactoryAdapter_deleteDefaultFactory(self->defaultThreadFactory);
    self->defaultThreadFactory = nullptr;
    // This is a copy of the default factory's structure, so it is reset together with the object
    // it was copied from.
    self->threadFactory = DDS_ThreadFactory{};
    DDS_DomainParticipantQos_finalize(&self->defaultParticipantQos);
    DDS_DomainParticipantFactoryQos_finalize(&self->qos);
}

}  // namespace

// Builds the members in the order they need each other. After a failure the members already built
// have been released, so the caller has only the record itself to free.
DDS_ReturnCode_t DDS_DomainParticipantFactory_initializeI(DDS_DomainParticipantFactory *self, const char *versionText) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_initializeI";
    // Nothing else has been built yet, so this failure returns without finalizeMembers; the later
    // ones call it.
    if (DDS_DomainParticipantFactoryQos_initialize(&self->qos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "DomainParticipantFactoryQos");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantFactoryQos_get_defaultI(&self->qos);
    if (DDS_DomainParticipantQos_initialize(&self->defaultParticipantQos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "DomainParticipantQos");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantQos_get_defaultI(&self->defaultParticipantQos) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Default Participant QoS");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    // get_instance passes the joined version text; a caller that passes null gets the same text
    // from KLUV_Config_Version_to_string.
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, DDS_LOG_STARTED_KLUV_VERSION_s,
                   versionText != nullptr ? versionText : KLUV_Config_Version_to_string());
    REDAInlineList_init(&self->participantList);
    self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "DomainParticipantFactory Mutex");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    // Only the function half of the two thread slots is filled here. The data half, the listener
    // itself, is set later by DDS_DomainParticipantFactory_set_thread_listenerI.
    self->serviceCallbacks[DDS_FACTORY_SERVICE_CALLBACK_THREAD_STARTED].function =
        reinterpret_cast<void *>(&DDS_DomainParticipantFactory_thread_listener_on_startedI);
    self->serviceCallbacks[DDS_FACTORY_SERVICE_CALLBACK_THREAD_STOPPED].function =
        reinterpret_cast<void *>(&DDS_DomainParticipantFactory_thread_listener_on_stoppedI);
    // The configuration comes from the process-wide defaults, which newI must have set before it
    // calls this function.
    self->registry = DDS_Registry_new(nullptr, KLUV_g_internalDefaults.registryConfiguration);
    if (self->registry == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "dds registry");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    self->defaultThreadFactory = DDS_ThreadFactoryAdapter_createDefaultFactory();
    if (self->defaultThreadFactory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "default DDS_ThreadFactory");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    // The structure is copied, while defaultThreadFactory keeps the original pointer, which is the
    // one that has to be handed back for deletion.
    self->threadFactory = *self->defaultThreadFactory;
    // The provider loads nothing until a profile is first needed.
    self->qosProvider = DDS_QosProvider_new(&self->qos.profile);
    if (self->qosProvider == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "QoS provider");
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    // Receives the factory itself, so it is made last, when the mutex, the registry and the
    // profile provider are in place.
    self->xmlPlugin = DDS_FactoryXmlPlugin_new(self);
    if (self->xmlPlugin == nullptr) {
        finalizeMembers(self);
        return DDS_RETCODE_ERROR;
    }
    self->spinPerMicrosecond = 0;
    self->spinMeasurementPending = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

// Returns a complete factory, or null after undoing its own steps. The caller must hold the
// process-wide lock, because the internal defaults and their flag are read and written here
// without any other protection.
DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *versionText) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_newI";
    auto *self = OVXOsapiHeap_new<DDS_DomainParticipantFactory>("struct DDS_DomainParticipantFactoryImpl");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant factory");
        return nullptr;
    }
    // Happens once per process: the flag stays set when a factory is deleted, so a later one
    // starts from whatever the defaults hold by then. It has to come before initializeI, which
    // sizes the registry from them.
    if (!g_internalDefaultsInitialized) {
        g_internalDefaultsInitialized = true;
        KLUV_g_internalDefaults =
            KLUV_InternalDefaults{{nullptr, nullptr, nullptr}, &DDS_INTERNAL_REGISTRY_CONFIGURATION_DEFAULT};
    }
    // An invalid mask in the environment stops the creation. It is checked before any member is
    // built, so only the record has to be freed.
    if (!KLUV_Config_load_compliance_masks()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOAD_TEMPLATE,
                         "could not load the compliance masks'.");
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // initializeI has already released its own members when it fails; calling finalizeMembers here
    // as well would release them twice.
    if (DDS_DomainParticipantFactory_initializeI(self, versionText) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "participant factory");
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // The runtime reaches the factory, the logger and the monitoring host
    // through their hooks.
    DDS_DomainParticipantGlobals_set_factory_hooksI(&kFactoryHooks);
    DDS_TypeConsistency_installMatcherI();
    KLUV_Config_Logger_attachI();
    // From here on a failure gives back everything built so far.
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // The globals did not come up, so they are not finalized here; the failures further down do
    // finalize them.
    if (DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "participant globals");
        finalizeMembers(self);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // Names the step that failed, though below it is only tested for null. The steps form one
    // else-if chain, so each runs only if those before it succeeded.
    const char *failed = nullptr;
    // A non-null result is the service that could not attach, and it supplies the text for the
    // log. The monotonic clock is preferred and the system clock stands in when there is none.
    if (const DDS_DomainService *service = DDS_DomainService_factoryAttachedI(
            globals->monotonicClock != nullptr ? globals->monotonicClock : globals->systemClock, globals->tssFactory);
        service != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, service->attachFailure);
        failed = service->name;
    } else if (DDS_DomainParticipantGlobals_addFactoryToList(globals, self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "factory to the list of factories");
        failed = "factory list";
    } else if (DDS_AsyncWaitSetGlobals_create_instance(self) != DDS_RETCODE_OK) {
        // Only this branch has to take the factory off the list: in the two before it the factory
        // was not added.
        DDS_DomainParticipantGlobals_deleteFactoryFromList(globals, self);
        failed = "AsyncWaitSet globals";
    }
    // The members go first, then the globals, and the record last because the members live inside
    // it.
    if (failed != nullptr) {
        finalizeMembers(self);
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // Printing is for diagnosis only: a failure is logged and the finished factory is still
    // returned.
    if (localLoggingEnabled() && DDS_DomainParticipantFactoryQos_printI(&self->qos, kQosHeader) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_DomainParticipantFactoryQos");
    }
    return self;
}

// Undoes what newI built and frees the record. finalize_instance calls it with the process-wide
// lock held, so no new factory can be published through get_instance meanwhile.
DDS_ReturnCode_t DDS_DomainParticipantFactory_deleteI(DDS_DomainParticipantFactory *self) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_deleteI";
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->mutex == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "factory instance: mutex already deleted");
        return DDS_RETCODE_ERROR;
    }
    // Refuse before changing anything: the factory stays as it was.
    const DDS_Long participants = self->participantCount.load();
    // With two participants left, for example, the count 2 is logged, the remaining participants
    // are logged too, and the caller gets PRECONDITION_NOT_MET with the factory unchanged.
    if (participants != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d,
                         static_cast<int>(participants));
        DDS_DomainParticipantFactory_log_remaining_participantsI(self);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Asynchronous wait-sets run threads through this factory's thread factory.
    if (DDS_AsyncWaitSetGlobals_get_object_countI() != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                         "factory instance: AsyncWaitSets exist");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The services are told first, while the factory still has all its members and is still on the
    // list of factories.
    DDS_DomainService_factoryDetachedI(self);
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    DDS_DomainParticipantGlobals_deleteFactoryFromList(globals, self);
    DDS_DomainParticipantFactoryQos_finalize(&self->qos);
    DDS_DomainParticipantQos_finalize(&self->defaultParticipantQos);
    {
        // Wait for anyone still inside a factory-mutex section.
        REDALockGuard lock(self->mutex);
        if (!lock.held()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
            return DDS_RETCODE_ERROR;
        }
        DDS_Registry_delete(self->registry);
        self->registry = nullptr;
        DDS_ThreadFactoryAdapter_deleteDefaultFactory(self->defaultThreadFactory);
        self->defaultThreadFactory = nullptr;
        DDS_FactoryXmlPlugin_delete(static_cast<DDS_FactoryXmlPlugin *>(self->xmlPlugin));
        self->xmlPlugin = nullptr;
        DDS_QosProvider_delete(self->qosProvider);
        self->qosProvider = nullptr;
        // Released by hand rather than by the guard's end, so that a failure can be reported and
        // the semaphore is not deleted while it is held.
        if (!lock.release()) {
            return DDS_RETCODE_ERROR;
        }
    }
    // The guard's block has ended, so nothing here refers to the mutex any more when it is
    // deleted.
    OVXOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    // Matches the create_instance call in newI, and like there in reverse it comes before the
    // globals are finalized. The count tested above was zero, so no wait-set still depends on it.
    DDS_AsyncWaitSetGlobals_finalize_instance();
    const DDS_ReturnCode_t globalsResult =
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
    OVXOsapiHeap_delete(self);
    if (globalsResult != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant globals");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Creates the factory on first use with double-checked locking: an unlocked look, then the
// process-wide lock and a second look. Once the factory exists, calls return after a single atomic
// load. Null means that the lock or the creation failed.
extern "C" DDS_C_API DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_instance";
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the members written before it.
    DDS_DomainParticipantFactory *instance = g_instance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    REDALockGuard lock(&OVXOsapi_global_lock);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return nullptr;
    }
    // Another thread may have created the factory while this one waited for the lock; without this
    // second look there would be two. Relaxed order is enough, as the lock already orders the
    // threads.
    instance = g_instance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = DDS_DomainParticipantFactory_newI(KLUV_Config_Version_textI());
        if (instance != nullptr) {
            // Undone by finalize_instance after a successful deletion, so the two calls match for
            // each factory.
            OVXOsapiProcess_keepSpareDescriptors();
            g_instance.store(instance, std::memory_order_release);
        } else {
            // The stored pointer stays null, so the next call tries the creation again.
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "participant factory");
        }
    }
    if (!lock.release()) {
        // The factory is already published, so it is returned even though the lock could not be
        // given back.
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
    }
    return instance;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_finalize_instance";
    // With no factory there is nothing to do. This succeeds without creating one, so finalizing
    // twice in a row is allowed.
    if (g_instance.load(std::memory_order_acquire) == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDALockGuard lock(&OVXOsapi_global_lock);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Read again under the lock, since another thread may have deleted the factory after the first
    // look.
    DDS_DomainParticipantFactory *instance = g_instance.load(std::memory_order_relaxed);
    if (instance != nullptr) {
        result = DDS_DomainParticipantFactory_deleteI(instance);
        // The pointer is cleared only after a successful deletion. A refusal because participants
        // or wait-sets remain therefore leaves the factory reachable, and the call can be repeated
        // once they are gone.
        if (result == DDS_RETCODE_OK) {
            g_instance.store(nullptr, std::memory_order_release);
            OVXOsapiProcess_releaseSpareDescriptors();
        }
    }
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// The true argument asks the shared helper to take the mutex; unlockI passes false to give it
// back. A null factory becomes a null mutex, so the helper decides on the answer.
DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self) {
    return DDS_DomainParticipantGlobals_useMutexI(self != nullptr ? self->mutex : nullptr, true,
                                                  "DDS_DomainParticipantFactory_lockI", "DomainParticipantFactory");
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self) {
    return DDS_DomainParticipantGlobals_useMutexI(self != nullptr ? self->mutex : nullptr, false,
                                                  "DDS_DomainParticipantFactory_unlockI", "DomainParticipantFactory");
}

// ---- Factory QoS ---------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                                           const DDS_DomainParticipantFactoryQos *qos) {
    // The new QoS is checked first, then the logger and the monitoring service are configured, and
    // only then is it copied into the factory. A rejection before the copy leaves the stored QoS
    // as it was.
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_qos";
    OVXOsapiActivityGuard activity(0, "SET QOS");
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (localLoggingEnabled() && DDS_DomainParticipantFactoryQos_printI(qos, kQosHeader) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_PRINTING_QOS_FAILURE_s, "DDS_DomainParticipantFactoryQos");
    }
    // Depends only on the caller's structure, so it is done before any lock is taken.
    if (!DDS_DomainParticipantFactoryQos_is_consistentI(qos)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_QOS, 0);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // Taken before the factory mutex because getWorkerFactorySizing is entered with this one held
    // and then takes the other. Holding it also keeps the worker factory from being sized between
    // the test below and its result.
    REDALockGuard globalsLock(globals->mutex);
    if (!globalsLock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock globals");
        return DDS_RETCODE_ERROR;
    }
    REDALockGuard factoryLock(self->mutex);
    if (!factoryLock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    // Once the worker factory exists, it was sized by resource_limits.
    if (DDS_DomainParticipantGlobals_get_worker_factoryI() != nullptr && self->workerFactoryRequested.load()) {
        // Only the two limits that sized the worker factory are fixed. The maximum is compared
        // first, so a change to both is reported as resource_limits.max_objects_per_thread;
        // passing the same values again is accepted.
        const char *changed =
            qos->resource_limits.max_objects_per_thread != self->qos.resource_limits.max_objects_per_thread
                ? "resource_limits.max_objects_per_thread"
            : qos->resource_limits.initial_objects_per_thread != self->qos.resource_limits.initial_objects_per_thread
                ? "resource_limits.initial_objects_per_thread"
                : nullptr;
        if (changed != nullptr) {
            DDSLog_exception(kSubmodule, "DDS_SystemResourceLimitsQosPolicy_check_immutableI",
                             DDS_LOG_IMMUTABLE_POLICY_s, changed);
            return DDS_RETCODE_IMMUTABLE_POLICY;
        }
    }
    // The globals were needed only for the worker-factory test. The factory mutex stays held for
    // the comparisons that follow.
    if (!globalsLock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock globals");
        return DDS_RETCODE_ERROR;
    }
    // An unchanged policy does not touch the logger. A changed one is applied before the copy, so
    // if the logger refuses it the factory does not store a policy that is not in force.
    if (!DDS_LoggingQosPolicy_equals(&self->qos.logging, &qos->logging)) {
        if (!KLUV_Config_Logger_is_initialized()) {
            KLUV_Config_Logger_get_instance();
        }
        if (!KLUV_Config_Logger_configure_from_qos_policy(&qos->logging)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set logging qos policy");
            return DDS_RETCODE_ERROR;
        }
    }
    if (!DDS_MonitoringQosPolicy_equals(&self->qos.monitoring, &qos->monitoring)) {
        // The monitoring library reads the factory QoS through get_qos.
        if (!factoryLock.release()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "DPF mutex.");
            return DDS_RETCODE_ERROR;
        }
        // The factory still stores the old QoS at this point, which is why the new monitoring
        // policy is passed as an argument. A non-null result is the service that could not be
        // configured.
        if (const DDS_DomainService *service = DDS_DomainService_factoryQosChangedI(self, &qos->monitoring);
            service != nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, service->configureFailure);
            return DDS_RETCODE_ERROR;
        }
        // The lock is needed again because the rest compares and overwrites the stored QoS.
        if (!factoryLock.acquire()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "DPF mutex.");
            return DDS_RETCODE_ERROR;
        }
    }
    // Has to be compared before the copy: afterwards the two policies would be equal and no change
    // would be seen.
    const bool profileChanged = !DDS_ProfileQosPolicy_equals(&self->qos.profile, &qos->profile);
    // The result is kept rather than returned at once, so that the mutex is given back first on
    // success and failure alike.
    const DDS_ReturnCode_t copied = DDS_DomainParticipantFactoryQos_copy(&self->qos, qos);
    // Documents already loaded are read again under the new policy; the
    // provider loads under it anyway when nothing is loaded yet.
    const bool reload =
        profileChanged && copied == DDS_RETCODE_OK && DDS_QosProvider_are_profiles_loaded(self->qosProvider);
    // The provider gets the factory's own copy of the policy, not the caller's structure. If the
    // policy changed but nothing is loaded yet, this is all that happens; if documents are loaded,
    // they are also read again below.
    if (profileChanged && copied == DDS_RETCODE_OK) {
        DDS_QosProvider_set_profile_qos(self->qosProvider, &self->qos.profile);
    }
    if (!factoryLock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    // A failed copy leaves a partly new QoS: say so rather than succeed.
    if (copied != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "DomainParticipantFactoryQos");
        return copied;
    }
    // Runs after the factory mutex has been given back. The new QoS is already stored, so a
    // failure here is reported but does not bring the old one back.
    if (reload &&
        DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_qos(DDS_DomainParticipantFactory *self,
                                                                           DDS_DomainParticipantFactoryQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_qos";
    OVXOsapiActivityGuard activity(0, "GET QOS");
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Copied under the factory mutex, so the caller cannot receive a mixture of old and new values
    // while set_qos is storing a QoS.
    return underFactoryMutex(self, METHOD_NAME, [&] { return DDS_DomainParticipantFactoryQos_copy(qos, &self->qos); });
}

// ---- Default participant QoS ---------------------------------------------------------------

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qosI(DDS_DomainParticipantFactory *self,
                                                                           const DDS_DomainParticipantQos *qos) {
    // Takes no lock itself: the caller must hold the factory mutex, as the public function below
    // does.
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_default_participant_qosI";
    DDS_DomainParticipantQos builtIn;
    // The default is recognized by its address, not its contents: passing
    // DDS_PARTICIPANT_QOS_DEFAULT itself restores the built-in values, while a copy of it is
    // treated as an ordinary QoS. The answer is kept because qos is redirected to builtIn below.
    const bool useBuiltIn = qos == &DDS_PARTICIPANT_QOS_DEFAULT;
    if (useBuiltIn) {
        if (DDS_DomainParticipantQos_initialize(&builtIn) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "Default Participant QoS");
            return DDS_RETCODE_ERROR;
        }
        if (DDS_DomainParticipantQos_get_defaultI(&builtIn) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE, "Default Participant QoS");
            // builtIn was already initialized, so this early return has to finalize it too.
            DDS_DomainParticipantQos_finalize(&builtIn);
            return DDS_RETCODE_ERROR;
        }
        qos = &builtIn;
    }
    // Checked before the copy, so an inconsistent QoS leaves the current default unchanged.
    DDS_ReturnCode_t result = DDS_DomainParticipantQos_is_consistentI(qos, nullptr, -1);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INCONSISTENT_QOS_TEMPLATE, "Default Participant QoS");
    } else {
        result = DDS_DomainParticipantQos_copy(&self->defaultParticipantQos, qos);
    }
    // builtIn is initialized only for the built-in case, so it may be finalized only then. A
    // failure gives a warning and does not change the result, since the default has already been
    // stored or refused.
    if (useBuiltIn && DDS_DomainParticipantQos_finalize(&builtIn) != DDS_RETCODE_OK) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE, "Default Participant QoS");
    }
    return result;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(
    DDS_DomainParticipantFactory *self, const DDS_DomainParticipantQos *qos) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_default_participant_qos";
    OVXOsapiActivityGuard activity(0, "SET_DEFAULT_QOS %s", "DP");
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Both the check and the copy run under the mutex, so get_default_participant_qos cannot read
    // a half-written default.
    return underFactoryMutex(self, METHOD_NAME,
                             [&] { return DDS_DomainParticipantFactory_set_default_participant_qosI(self, qos); });
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipantQos *qos) {
    // The profiles are loaded before the factory mutex is taken, and the default is copied out
    // under it afterwards. If the loading fails the caller's structure is not touched.
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_get_default_participant_qos";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(qos, kSubmodule, METHOD_NAME, "qos")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The default profile of the documents is the default participant QoS.
    if (DDS_DomainParticipantFactory_load_defaultsI(self) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_LOAD_PROFILE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    return underFactoryMutex(self, METHOD_NAME,
                             [&] { return DDS_DomainParticipantQos_copy(qos, &self->defaultParticipantQos); });
}

// ---- Hooks, listeners and accessors ------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_entity_listener(
    DDS_DomainParticipantFactory *self, const DDS_FactoryEntityListener *listener) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_entity_listener";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(listener, kSubmodule, METHOD_NAME, "listener")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The whole structure is copied, so the caller's own may go away afterwards. A pointer
    // obtained earlier from get_entity_listener refers to this same member and shows the new
    // hooks.
    self->entityListener = *listener;
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_FactoryEntityListener *DDS_DomainParticipantFactory_get_entity_listener(
    DDS_DomainParticipantFactory *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantFactory_get_entity_listener", "self")) {
        return nullptr;
    }
    // This is the factory's own structure, not a copy: writing through it changes the hooks in
    // use, and it is valid only as long as the factory.
    return &self->entityListener;
}

extern "C" DDS_C_API DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_DomainParticipantFactory_get_registry", "self")) {
        return nullptr;
    }
    // The factory keeps ownership and deletes the registry in deleteI, so the caller must not
    // delete it or keep the pointer beyond the factory's life.
    return self->registry;
}

// Both arguments are ignored; the call has no effect.
extern "C" DDS_C_API void DDS_DomainParticipantFactory_set_product_JMS(DDS_DomainParticipantFactory *, DDS_Boolean) {}

void DDS_DomainParticipantFactory_set_finalize_listenerI(DDS_DomainParticipantFactory *self, void *data) {
    self->finalizeListenerData = data;
    // Both bounds are finalizer slots themselves, hence the inclusive comparison. Only the data
    // half is written, so the functions in these slots stay as they are.
    for (int i = DDS_FACTORY_SERVICE_CALLBACK_FIRST_FINALIZER; i <= DDS_FACTORY_SERVICE_CALLBACK_LAST_FINALIZER; ++i) {
        self->serviceCallbacks[i].data = data;
    }
}

void *DDS_DomainParticipantFactory_get_finalize_listenerI(DDS_DomainParticipantFactory *self) {
    return self->finalizeListenerData;
}

// The listener is kept by pointer, so it must stay valid while it is set. It goes into both thread
// slots as the data for the functions that initializeI stored there, and the separate member
// serves the getter.
void DDS_DomainParticipantFactory_set_thread_listenerI(DDS_DomainParticipantFactory *self,
                                                       DDS_DomainParticipantFactoryThreadListener *listener) {
    self->threadListenerData = listener;
    self->serviceCallbacks[DDS_FACTORY_SERVICE_CALLBACK_THREAD_STARTED].data = listener;
    self->serviceCallbacks[DDS_FACTORY_SERVICE_CALLBACK_THREAD_STOPPED].data = listener;
}

DDS_DomainParticipantFactoryThreadListener *DDS_DomainParticipantFactory_get_thread_listenerI(
    DDS_DomainParticipantFactory *self) {
    return self->threadListenerData;
}

void DDS_DomainParticipantFactory_set_sampleinfo_listenerI(DDS_DomainParticipantFactory *self, void *listener) {
    self->sampleInfoListener = listener;
}

void *DDS_DomainParticipantFactory_get_sampleinfo_listenerI(DDS_DomainParticipantFactory *self) {
    return self->sampleInfoListener;
}

void DDS_DomainParticipantFactory_set_remote_endpoint_config_listenerI(DDS_DomainParticipantFactory *self,
                                                                       void *const listener[3]) {
    // The three pointers are copied, so the array itself need not stay alive. A null array clears
    // all three entries; a null element clears only its own.
    for (int i = 0; i < 3; ++i) {
        self->remoteEndpointConfigListener[i] = listener != nullptr ? listener[i] : nullptr;
    }
}

// The areas below reach the factory through this table.
namespace {
constexpr DDS_FactoryAccess kFactoryAccess = {DDS_DomainParticipantFactory_get_instance,
                                              DDS_DomainParticipantFactory_get_thread_factory,
                                              DDS_DomainParticipantFactory_get_entity_listener};
// Nothing reads this variable: it exists so that its initializer registers the table while the
// library's static objects are set up. The comma expression gives it the value true, and
// kFactoryAccess is a compile-time constant, so the table is complete by then.
[[maybe_unused]] const bool g_factoryAccessRegistered = (DDS_FactoryAccess_registerI(&kFactoryAccess), true);
}  // namespace
