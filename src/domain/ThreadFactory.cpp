// How the library's threads are made: the default thread factory, the
// adapter that lets the core make its threads through the application's
// factory, and the factory's thread listener. Apart from the factory
// because a participant also reaches the adapter when it builds its
// threads.
#include "src/domain/ThreadFactory.h"

#include "core/osapi/thread/ActivityContext.h"
#include "core/osapi/thread/Backtrace.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockGuard.h"
#include "src/domain/Allocate.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/infrastructure/qos/QosPolicy.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Gives a thread-settings record's CPU list back.
void releaseCpuList(DDS_ThreadSettings_t *settings) {
    // Setting the maximum to 0 makes the sequence drop its buffer. That fails for a sequence that
    // doesn't own its memory, which is logged and not passed on.
    if (!DDS_LongSeq_set_maximum(&settings->cpu_list, 0)) {
        DDSLog_exception(kSubmodule, "DDS_ThreadSettings_t_finalize", DDS_LOG_SEQUENCE_NOT_OWNER, 0);
    }
}

}  // namespace

extern "C" DDS_C_API void *DDS_ThreadFactoryDefault_createThread(void *factory_data, const char *thread_name,
                                                                 const DDS_ThreadSettings_t *settings,
                                                                 void *(*routine)(void *), void *routine_param) {
    static const char *const METHOD_NAME = "DDS_ThreadFactoryDefault_createThread";
    // Just these two are checked, being the ones used here; the name, routine and parameter go on
    // to the core factory as given.
    if (factory_data == nullptr || settings == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         factory_data == nullptr ? "factory_data" : "settings");
        return nullptr;
    }
    OVXOsapiCpuBitmap bitmap{};
    // The core takes processors as a bitmap while the settings hold a list. If the list can't be
    // converted, no thread is made, rather than one with the wrong processors.
    if (DDS_ThreadSettings_cpuListToBitmap(&bitmap, settings) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "DDS_ThreadSettings_cpuListToBitmap");
        return nullptr;
    }
    // factory_data must be the core factory that DDS_ThreadFactoryAdapter_createDefaultFactory
    // stored; any other pointer would break this cast.
    return OVXOsapiThreadFactory_createThread(static_cast<OVXOsapiThreadFactory *>(factory_data), thread_name,
                                              settings->priority, static_cast<int>(settings->mask),
                                              settings->stack_size, &bitmap, routine, routine_param);
}

extern "C" DDS_C_API void DDS_ThreadFactoryDefault_deleteThread(void *factory_data, void *thread) {
    if (factory_data == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_ThreadFactoryDefault_deleteThread", DDS_LOG_BAD_PARAMETER_s, "factory_data");
        return;
    }
    // The thread goes back to the same core factory that made it.
    OVXOsapiThreadFactory_destroyThread(static_cast<OVXOsapiThreadFactory *>(factory_data), thread);
}

DDS_ThreadFactory *DDS_ThreadFactoryAdapter_createDefaultFactory() {
    static const char *const METHOD_NAME = "DDS_ThreadFactoryAdapter_createDefaultFactory";
    auto *factory = ddsdomain::allocateStructure<DDS_ThreadFactory>("struct DDS_ThreadFactory", METHOD_NAME);
    if (factory == nullptr) {
        return nullptr;
    }
    *factory = DDS_ThreadFactory{OVXOsapiThreadFactory_newDefault(), DDS_ThreadFactoryDefault_createThread,
                                 DDS_ThreadFactoryDefault_deleteThread};
    // The core factory is created inside the initializer, so its failure shows up only here, and
    // the structure around it has to be freed again.
    if (factory->factory_data == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "default thread factory");
        OVXOsapiHeap_freeStructure(factory);
        return nullptr;
    }
    return factory;
}

void DDS_ThreadFactoryAdapter_deleteDefaultFactory(DDS_ThreadFactory *factory) {
    if (factory != nullptr) {
        // The core factory goes first, because the pointer to it is stored in the structure freed
        // next.
        OVXOsapiThreadFactory_delete(static_cast<OVXOsapiThreadFactory *>(factory->factory_data));
        OVXOsapiHeap_freeStructure(factory);
    }
}

// Wraps an application factory for the core. The data pointer and both callbacks are copied, so
// the structure passed in may go away afterwards, but what factory_data points to must outlive the
// adapter.
DDS_ThreadFactoryAdapter *DDS_ThreadFactoryAdapter_new(const DDS_ThreadFactory *threadFactory) {
    static const char *const METHOD_NAME = "DDS_ThreadFactoryAdapter_new";
    auto *self = ddsdomain::allocateStructure<DDS_ThreadFactoryAdapter>("struct DDS_ThreadFactoryAdapter", METHOD_NAME);
    if (self == nullptr) {
        return nullptr;
    }
    *self = DDS_ThreadFactoryAdapter{nullptr, threadFactory->factory_data, threadFactory->create_thread,
                                     threadFactory->delete_thread};
    // Passing self as the user object is what lets the two static callbacks find the application's
    // factory again. The fields are filled in before this, so the adapter is usable as soon as the
    // core knows of it.
    self->coreFactory =
        OVXOsapiThreadFactory_new(DDS_ThreadFactoryAdapter_createThread, DDS_ThreadFactoryAdapter_deleteThread, self);
    if (self->coreFactory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "thread factory adapter");
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_ThreadFactoryAdapter_delete(DDS_ThreadFactoryAdapter *self) {
    if (self != nullptr) {
        // The core factory refers to the adapter as its user object, so it must be gone before the
        // adapter is freed.
        OVXOsapiThreadFactory_delete(self->coreFactory);
        OVXOsapiHeap_freeStructure(self);
    }
}

// The reverse of DDS_ThreadFactoryDefault_createThread: the core's separate values are packed into
// thread settings for the application. A bitmap with processors 0 and 2 set, for example, becomes
// a CPU list naming those two.
void *DDS_ThreadFactoryAdapter_createThread(OVXOsapiThreadFactory *coreFactory, const char *name, int priority,
                                            int options, int stackSize, const OVXOsapiCpuBitmap *cpuBitmap,
                                            OVXOsapiThreadRoutine routine, void *param) {
    auto *self = static_cast<DDS_ThreadFactoryAdapter *>(OVXOsapiThreadFactory_getUserObject(coreFactory));
    // A missing adapter or callback yields a null thread without a log entry from here.
    if (self == nullptr || self->create_thread == nullptr) {
        return nullptr;
    }
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    settings.mask = static_cast<DDS_ThreadSettingsKindMask>(options);
    settings.priority = priority;
    settings.stack_size = stackSize;
    void *thread = nullptr;
    OVXOsapiCpuBitmap none{};
    // A null bitmap is replaced by an empty one, so the conversion gets a valid pointer and the
    // application sees no processors requested.
    if (DDS_ThreadSettings_CpuListFromBitmap(cpuBitmap != nullptr ? cpuBitmap : &none, &settings) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_ThreadFactoryAdapter_createThread", OVX_LOG_ANY_FAILURE_s,
                         "convert CPU list from CPU bit map");
    } else {
        // The settings are a local whose CPU list is released right after the call, so the
        // application's factory must copy whatever it needs later.
        thread = self->create_thread(self->factory_data, name, &settings, routine, param);
    }
    // Done after a failed conversion too, since the list may already hold memory by then.
    releaseCpuList(&settings);
    return thread;
}

void DDS_ThreadFactoryAdapter_deleteThread(OVXOsapiThreadFactory *coreFactory, void *thread) {
    auto *self = static_cast<DDS_ThreadFactoryAdapter *>(OVXOsapiThreadFactory_getUserObject(coreFactory));
    if (self != nullptr && self->delete_thread != nullptr) {
        // The application gets its own data pointer and the same thread value that its create
        // callback returned.
        self->delete_thread(self->factory_data, thread);
    }
}

void DDS_DomainParticipantFactory_thread_listener_on_startedI(void *,
                                                              DDS_DomainParticipantFactoryThreadListener *listener,
                                                              const void *threadInfo) {
    // The listener and each of its callbacks are optional; if one is missing, the event is dropped
    // silently.
    if (listener != nullptr && listener->onStarted != nullptr) {
        listener->onStarted(listener->onStartedData, threadInfo);
    }
}

void DDS_DomainParticipantFactory_thread_listener_on_stoppedI(void *,
                                                              DDS_DomainParticipantFactoryThreadListener *listener,
                                                              const void *threadInfo) {
    if (listener != nullptr && listener->onStopped != nullptr) {
        // Stopping has a data pointer of its own, separate from the one used for starting.
        listener->onStopped(listener->onStoppedData, threadInfo);
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_thread_factory(
    DDS_DomainParticipantFactory *self, const DDS_ThreadFactory *thread_factory) {
    static const char *const METHOD_NAME = "DDS_DomainParticipantFactory_set_thread_factory";
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Held while the three fields are replaced, so two setters can't leave the data of one factory
    // with the callbacks of another.
    REDALockGuard lock(self->mutex);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_TAKE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // The default is recognized by the address of the constant, and before the callbacks are
    // looked at, so that constant needs no callbacks of its own.
    if (thread_factory == nullptr || thread_factory == &DDS_THREAD_FACTORY_USE_DEFAULT) {
        // Copies the fields but shares factory_data with the default factory, which therefore has
        // to live as long as this setting is used.
        self->threadFactory = *self->defaultThreadFactory;
    } else if (thread_factory->create_thread == nullptr || thread_factory->delete_thread == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "thread_factory. All the operations in the DDS_ThreadFactory interface must be implemented");
        // An incomplete factory is refused and the earlier one stays in force.
        result = DDS_RETCODE_BAD_PARAMETER;
    } else {
        self->threadFactory = *thread_factory;
    }
    // Released by hand instead of by the destructor so that a failure can be reported. Such an
    // error replaces result, and the new factory may already be stored by then.
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_MUTEX_GIVE_FAILURE, 0);
        return DDS_RETCODE_ERROR;
    }
    return result;
}

extern "C" DDS_C_API DDS_ThreadFactory
DDS_DomainParticipantFactory_get_thread_factory(DDS_DomainParticipantFactory *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_get_thread_factory", DDS_LOG_BAD_PARAMETER_s,
                         "self");
        // With no return code available, three null fields stand for the failure.
        return DDS_ThreadFactory{nullptr, nullptr, nullptr};
    }
    return self->threadFactory;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_DomainParticipantFactory_unregister_thread(DDS_DomainParticipantFactory *self) {
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_DomainParticipantFactory_unregister_thread", DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // With destructors on, a thread's state goes when the thread ends.
    if (OVXOsapiThread_tssDestructorsAreEnabled()) {
        // In that case this call has nothing to do and succeeds.
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    // Reads the slot of the calling thread, so a thread can unregister itself but not another one.
    auto *worker = static_cast<REDAWorker *>(OVXOsapiThread_getTss(globals->workerTssKey));
    REDAWorkerFactory *workerFactory = DDS_DomainParticipantGlobals_get_worker_factoryI();
    // A thread that never got a worker skips this part, as does a second call, since the first one
    // cleared the slot.
    if (worker != nullptr && workerFactory != nullptr) {
        // Both slots are cleared before the worker is destroyed, so nothing running later on this
        // thread can pick up a dangling pointer.
        OVXOsapiThread_setTss(globals->workerTssKey, nullptr);
        OVXOsapiThread_setTss(globals->userWorkerTssKey.load(), nullptr);
        REDAWorkerFactory_destroyWorkerEx(workerFactory, worker, worker);
    }
    // These two steps also run for a thread without a worker, because the backtrace and the
    // activity context are kept apart from it.
    OVXOsapiThread_finalizeCachedBacktrace();
    OVXOsapiContextSupport_finalizeContextTss();
    return DDS_RETCODE_OK;
}
