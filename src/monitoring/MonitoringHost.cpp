// The host side of monitoring: loading the monitoring library once per
// process, enabling it, and the family of mutexes through which it and the
// entities take turns. The library is a process-wide resource, so its
// record is too.
#include "src/monitoring/MonitoringHost.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Library.h"
#include "core/osapi/thread/Thread.h"
#include "core/pres/service/Monitoring.h"
#include "core/reda/LockGuard.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/monitoring/ParticipantMonitoring.h"
#include "src/domain/ParticipantAccess.h"
#include "src/monitoring/MonitoringTemplates.h"
#include "src/runtime/DomainParticipantGlobals.h"

// Turns the monitoring library on and off for the whole process and guards the calls into it.
// Enabling obtains a class create function, sets up two mutex families, builds the class and
// publishes it in the atomic pointer below; a null pointer means disabled. Event pushes and log
// posts take one mutex of their family, check the pointer again and then call the class, while
// disabling takes every mutex of both families before it finalizes the class. An epoch raised by
// each successful publication tells handles of the current class from older ones. Hook tables give
// the logger and the entities their way in.
std::atomic<OVX_MonitoringClass *> OVX_Monitoring_g_class{nullptr};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
constexpr const char *kLibraryName = "ovxmonitoring2";
// Looked up by this exact string and called with no arguments, so the loaded library must export
// it unmangled as a void function.
constexpr const char *kEntryName = "OVX_Monitoring_initialize";

// A family of mutexes indexed by concurrency index. Created by the first
// enable with its level and kept until the process ends.
struct Concurrency {
    // Never freed or replaced once set: a thread may still be blocked on one of these mutexes
    // while monitoring is disabled, and it wakes to find the class gone.
    std::unique_ptr<std::mutex[]> mutexes;
    // Number of mutexes, so valid indexes run from 0 to level - 1. It stays 0 until the array
    // exists.
    DDS_UnsignedLong level = 0;
};

// The process record. The class create function comes first: the loadable
// library's entry writes it through OVX_MonitoringGlobals_get_instance.
struct Globals {
    // Null until the library's entry, or the program itself, writes it. It is cleared again
    // whenever the host closes the library, because the function's code goes away with it.
    OVX_MonitoringClassCreateFunction classCreateFunction = nullptr;
    // Set only when the host opened the library itself. Null means the create function came from
    // elsewhere, so there is nothing to close and the function is kept for the next enable.
    OVXOsapiLibrary *library = nullptr;
    // Serializes enable and disable. It is a timed mutex because OVX_Monitoring_lockI can be given
    // a timeout, and it is not recursive, so a thread that holds it must not enter either
    // operation again.
    std::timed_mutex mutex;
    Concurrency eventConcurrency;
    Concurrency loggingConcurrency;
    // Goes up by one each time a class is about to be published. It never goes back on disable, so
    // handles from an earlier class stay recognisable.
    std::atomic<std::uint64_t> enableEpoch{0};
    OVXClock *clock = nullptr;
};

Globals g_globals;
// True while this thread runs the enable sequence. It makes OVX_Monitoring_configureFromQosPolicy
// return at once if the sequence leads back to it, which would otherwise disable the class being
// set up or lock the same mutex twice.
thread_local bool t_inEnable = false;

// The acquire load pairs with the release store in enableSequence: a thread that sees the class
// also sees the epoch and the concurrency levels written before it.
OVX_MonitoringClass *installedClass() { return OVX_Monitoring_g_class.load(std::memory_order_acquire); }

void logLocal(const char *method, const char *text) {
    DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, method, OVX_LOG_ANY_s, text);
}

// The mutex of kind and index, or NULL (logged) for a kind or an index out
// of range: an index from the monitoring library is not trusted.
std::mutex *familyMutex(int kind, DDS_UnsignedLong index, const char *method) {
    // Any kind other than the event one selects the logging family here; the test that follows
    // rejects unknown kinds before the reference is used.
    Concurrency &family = kind == OVX_MONITORING_LOCK_EVENT ? g_globals.eventConcurrency : g_globals.loggingConcurrency;
    if (kind != OVX_MONITORING_LOCK_EVENT && kind != OVX_MONITORING_LOCK_LOGGING) {
        DDSLog_message(OVX_LOG_BIT_FATAL, kSubmodule, method, OVX_LOG_PRECONDITION_FAILURE_s, "unknown kind");
        return nullptr;
    }
    // The null test covers the time before the first enable. With a level of 4, index 3 passes and
    // index 4 is refused.
    if (family.mutexes == nullptr || index >= family.level) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                  "concurrency index %u out of range", index);
        return nullptr;
    }
    return &family.mutexes[index];
}

// Creates the array on the first enable and keeps it on later ones. If the first enable asked for
// 4 mutexes and a later one asks for 8, the level stays 4, a warning is logged and the call still
// succeeds. Callers must therefore read the level from the record, not from their property.
bool initializeConcurrency(Concurrency *family, DDS_UnsignedLong level) {
    if (family->mutexes != nullptr) {
        if (level != family->level) {
            DDSLog_messageParamString(OVX_LOG_BIT_WARN, kSubmodule, "OVX_MonitoringGlobalsConcurrency_initialize",
                                      OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                                      "The provided concurrency_level (%u) in the Monitoring Property is immutable and "
                                      "it will not be used. Previous value configured (%u) is already initialized.\n",
                                      level, family->level);
        }
        return true;
    }
    // The nothrow form yields null instead of an exception, so the failure can be logged and
    // reported as false.
    family->mutexes.reset(new (std::nothrow) std::mutex[level]);
    if (family->mutexes == nullptr) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, "OVX_MonitoringGlobalsConcurrency_initialize",
                                  OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE,
                                  "Array of %u Mutex for the Monitoring concurrency model\n", level);
        return false;
    }
    // Written only after the allocation succeeded. A failed attempt leaves a null array and level
    // 0, and the next enable can try again.
    family->level = level;
    return true;
}

// One row of the table below: the name to print, the format to print it with, and a getter that
// widens the setting to 64 bits so that signed and unsigned fields share one comparison.
struct ConsistencyCheck {
    const char *field;
    bool isSigned;
    // A plain function pointer. The table's generic lambdas convert to it only because they
    // capture nothing.
    std::int64_t (*value)(const OVX_MonitoringProperty_t &);
};

// Event then logging settings that must be at least 1, in the order they
// are checked.
const ConsistencyCheck kConsistency[] = {
    {"OVX_MonitoringEventProperty_t::concurrency_level", false,
     [](auto &p) -> std::int64_t { return p.event.concurrency_level; }},
    {"OVX_MonitoringEventProperty_t::gc_threshold", false,
     [](auto &p) -> std::int64_t { return p.event.gc_threshold; }},
    {"OVX_MonitoringEventProperty_t::initial_memory_size", true,
     [](auto &p) -> std::int64_t { return p.event.initial_memory_size; }},
    {"OVX_MonitoringLoggingProperty_t::concurrency_level", false,
     [](auto &p) -> std::int64_t { return p.logging.concurrency_level; }},
    {"OVX_MonitoringLoggingProperty_t::gc_threshold", false,
     [](auto &p) -> std::int64_t { return p.logging.gc_threshold; }},
    {"OVX_MonitoringLoggingProperty_t::max_logs_per_update", true,
     [](auto &p) -> std::int64_t { return p.logging.max_logs_per_update; }},
    {"OVX_MonitoringLoggingProperty_t::initial_memory_size", true,
     [](auto &p) -> std::int64_t { return p.logging.initial_memory_size; }},
};

// Walks the table and stops at the first setting below 1, so only that one is logged. With an
// event concurrency_level of 0 and a logging gc_threshold of 0, the message names the event field
// alone. A signed field can also fail with a negative value such as -1.
bool isConsistent(const OVX_MonitoringProperty_t &property) {
    static const char *const METHOD_NAME = "OVX_MonitoringProperty_t_is_consistent";
    for (const ConsistencyCheck &check : kConsistency) {
        const std::int64_t value = check.value(property);
        if (value < 1) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE,
                                      check.isSigned
                                          ? "The value of %s cannot be lower than 1. Current value is %lld.\n"
                                          : "The value of %s cannot be lower than 1. Current value is %llu.\n",
                                      check.field, static_cast<long long>(value));
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CONFIG_FAILURE_TEMPLATE, "OVX_MonitoringProperty_t.");
            return false;
        }
    }
    return true;
}

bool coreIsSharedLibrary() { return OVXOsapiLibrary_isSharedLibrary(); }

// Registers the participants that exist already (enable step 11).
void collectExisting(DDS_DomainParticipantFactory *factory) {
    if (factory == nullptr) {
        return;
    }
    DDS_DomainParticipantFactory_forEachParticipantI(
        factory,
        [](DDS_DomainParticipant *participant, void *) {
            if (!OVX_Monitoring_collectParticipantEntities(participant, DDS_BOOLEAN_FALSE)) {
                DDSLog_exception(kSubmodule, "OVX_Monitoring_enable", OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                                 "Monitoring DomainParticipant resource and all its contained entities");
            }
        },
        nullptr);
}

// Does the work behind both public enable functions. Under the mutex it finds the create function,
// prepares the families, creates the class and publishes it; each failure breaks out to the
// cleanup at the end. That cleanup undoes a published class through OVX_Monitoring_disableI and
// otherwise just closes a library opened here. The callers have checked the property or supplied
// the default one.
bool enableSequence(DDS_DomainParticipantFactory *factory, const OVX_MonitoringProperty_t &property,
                    OVX_MonitoringEnableCallback callback) {
    static const char *const METHOD_NAME = "OVX_Monitoring_enable";
    std::unique_lock<std::timed_mutex> lock(g_globals.mutex);
    // The callers test this without the mutex, so two threads can both get here. The second one
    // finds the class of the first and reports success without building another.
    if (installedClass() != nullptr) {
        return true;
    }
    t_inEnable = true;
    bool result = false;
    OVX_MonitoringClass *cls = nullptr;
    // Runs once; the loop exists so that every break reaches the shared unlocking and cleanup
    // below it.
    do {
        // Only a shared core loads the library by name, and only if no create function was
        // supplied beforehand. A static core goes straight to the null test further down.
        if (coreIsSharedLibrary() && g_globals.classCreateFunction == nullptr) {
            g_globals.library = OVXOsapiLibrary_open(kLibraryName, 2);
            if (g_globals.library == nullptr) {
                DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                                          OVX_LOG_FAILED_TO_LOAD_TEMPLATE, "Monitoring Library 2.0 (%s)\n",
                                          kLibraryName);
                DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME,
                                          OVX_LOG_FAILED_TO_LOAD_TEMPLATE,
                                          "Monitoring Library 2.0. Make sure that '%s' is installed in your system "
                                          "and added to your library search path.",
                                          kLibraryName);
                break;
            }
            auto entry = reinterpret_cast<void (*)()>(OVXOsapiLibrary_getSymbolAddress(g_globals.library, kEntryName));
            if (entry == nullptr) {
                DDSLog_messageParamString(
                    OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_GET_TEMPLATE,
                    "Pointer to Monitoring Library 2.0 (%s) initialize function (%s).", kLibraryName, kEntryName);
                // Closed on the spot and reset to null, so the cleanup at the end does not close
                // it a second time.
                OVXOsapiLibrary_close(g_globals.library);
                g_globals.library = nullptr;
                g_globals.classCreateFunction = nullptr;
                break;
            }
            // The entry is expected to fill classCreateFunction through
            // OVX_MonitoringGlobals_get_instance. The next test catches an entry that left it
            // null.
            entry();
        }
        if (g_globals.classCreateFunction == nullptr) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE,
                                      "Monitoring Library 2.0. If you are linking the library either dynamically or "
                                      "statically, you need to call '%s' (included in "
                                      "'kluv/monitoring/monitoring_monitoringClass.h') explicitly in advance.",
                                      kEntryName);
            break;
        }
        // Both families must exist before the class is published, since pushes and posts pick
        // their mutex as soon as they see a class.
        if (!initializeConcurrency(&g_globals.eventConcurrency, property.event.concurrency_level)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                             "Monitoring event concurrency model.");
            break;
        }
        if (!initializeConcurrency(&g_globals.loggingConcurrency, property.logging.concurrency_level)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE,
                             "Monitoring logging concurrency model.");
            break;
        }
        cls = g_globals.classCreateFunction(factory, &property);
        if (cls == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Monitoring Library 2.0.");
            break;
        }
        // Core and monitoring library must be linked the same way, both shared or both static. The
        // class itself is the one to ask, so this can be tested only after it has been created.
        const bool classShared = cls->isSharedLibrary() != DDS_BOOLEAN_FALSE;
        if (classShared != coreIsSharedLibrary()) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_LIBRARY_MISMATCH_TEMPLATE,
                                      "Core (%s), Monitoring (%s)\n", coreIsSharedLibrary() ? "Shared" : "Static",
                                      classShared ? "Shared" : "Static");
            // The class was made for nothing: give it back.
            cls->finalize(cls);
            cls = nullptr;
            break;
        }
        // Raised before the class is stored, so a thread that sees the new class cannot still read
        // the old epoch. After a first enable the epoch is 1; after a disable and a second enable
        // it is 2.
        g_globals.enableEpoch.fetch_add(1);
        OVX_Monitoring_g_class.store(cls, std::memory_order_release);
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_ENABLE_TEMPLATE, "Monitoring\n");
        // Installed after the class, so an event arriving through this function pointer finds the
        // class already published.
        PRESMonitoring_g_pushEventMetricToDdsFunction.store(OVX_Monitoring_pushEventMetricToDds,
                                                            std::memory_order_release);
        // The callback is optional. If it returns false the class is already visible to other
        // threads, so it cannot simply be dropped: result stays false and the cleanup takes the
        // full disable path.
        if (callback != nullptr && !callback(cls, reinterpret_cast<void *>(OVX_Monitoring_pushEventMetricToDds))) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ADD_TEMPLATE,
                             "Monitoring current user resources.");
            break;
        }
        result = true;
    } while (false);
    // Also needed for the failure path, where OVX_Monitoring_disableI takes this same
    // non-recursive mutex.
    lock.unlock();
    // The entities are read without the monitoring mutex, which is taken
    // after their areas, never before.
    if (result) {
        collectExisting(factory != nullptr ? factory : DDS_DomainParticipantFactory_get_instance());
    }
    t_inEnable = false;
    // Reached when the class was published but the callback refused it. The disable also closes
    // the library if the host opened it.
    if (!result && installedClass() != nullptr) {
        OVX_Monitoring_disableI(factory);
    }
    // Handles failures from before publication. If the disable above was aborted, the class is
    // still installed and its code is still in use, so the library must remain open.
    if (!result && g_globals.library != nullptr && installedClass() == nullptr) {
        OVXOsapiLibrary_close(g_globals.library);
        g_globals.library = nullptr;
        g_globals.classCreateFunction = nullptr;
    }
    return result;
}

// Locks in ascending order, and does nothing for a family of level 0. Its caller holds the
// monitoring mutex, so two threads cannot each hold part of a family while waiting for the rest.
void lockFamily(Concurrency &family) {
    for (DDS_UnsignedLong i = 0; i < family.level; ++i) {
        family.mutexes[i].lock();
    }
}

void unlockFamily(Concurrency &family) {
    for (DDS_UnsignedLong i = 0; i < family.level; ++i) {
        family.mutexes[i].unlock();
    }
}

// The logger's view of the host.
bool hookIsEnabled() { return OVX_Monitoring_isEnabledFastI(); }
// Fixes the kind to the event family, so it may only give back a mutex that was taken with the
// event kind.
int hookUnlock(DDS_UnsignedLong index, DDS_Boolean checkEnabled) {
    return OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_EVENT, index, checkEnabled);
}
// Adapts the logger's signed arguments to the unsigned ones of the post function. Negative values
// keep their bit pattern with sign extension: an a of -1 arrives as 18446744073709551615.
void hookPost(const char *text, DDS_Long level, DDS_Long messageId, const DDS_Duration_t *timestamp, DDS_Long kind,
              DDS_Long a, DDS_Long b) {
    OVX_Monitoring_post_log_message(text, static_cast<DDS_UnsignedLong>(level), messageId, timestamp,
                                    static_cast<DDS_UnsignedLong>(kind), static_cast<DDS_UnsignedLongLong>(a),
                                    static_cast<DDS_UnsignedLongLong>(b));
}

// Filled by position, so the entries must follow the field order of DDS_MonitoringHooks. Static
// storage keeps the address given to the setter valid.
constexpr DDS_MonitoringHooks kMonitoringHooks = {hookIsEnabled, OVX_Monitoring_lockI, hookUnlock,
                                                  OVX_Monitoring_notify_logging_collection_change, hookPost};

// Also filled by position. Swapping two entries with the same signature would compile and send
// entity events to the wrong function.
constexpr DDS_EntityMonitoringHooks kEntityHooks = {
    DDS_DomainParticipantMonitoring_onEntityEventI,
    OVX_Monitoring_onEntityEnabledI,
    OVX_Monitoring_onEntityDeleteI,
    OVX_Monitoring_onEntityDeletedI,
    OVX_Monitoring_resumeI,
    OVX_Monitoring_onDeleteContainedI,
    OVX_Monitoring_onContainedDeletedI,
    OVX_Monitoring_assertTypeOfTopicI,
    OVX_Monitoring_pushQosChangesI,
};

}  // namespace

const char *const OVX_MONITORING_PERIODIC_TOPIC_NAME = "DCPSPeriodicStatusMonitoring";
const char *const OVX_MONITORING_EVENT_TOPIC_NAME = "DCPSEventStatusMonitoring";
const char *const OVX_MONITORING_LOGGING_TOPIC_NAME = "DCPSLoggingStatusMonitoring";

OVXClock *OVX_Monitoring_clockI() { return g_globals.clock; }

// Connects the host to the rest of the core by installing both hook tables and keeping the clock.
// Until it has run, OVX_Monitoring_clockI returns null.
bool OVX_Monitoring_attachI(OVXClock *clock, OVXOsapiThreadTssFactory *) {
    DDS_MonitoringHooks_setI(&kMonitoringHooks);
    DDS_EntityMonitoringHooks_setI(&kEntityHooks);
    g_globals.clock = clock;
    return true;
}

// Returns the address of the slot, not the function, so that the caller can write to it. A program
// that supplies the create function itself must do so before enabling; with a static core that is
// the only way to succeed.
extern "C" DDS_C_API OVX_MonitoringClassCreateFunction *OVX_MonitoringGlobals_get_instance(void) {
    return &g_globals.classCreateFunction;
}

// Nil takes all three fields at zero. A handle with a null resource but an epoch of 3 is not nil.
bool OVX_MonitoringResourceHandle_isNilI(const OVX_MonitoringResourceHandle &handle) {
    return handle.resource == nullptr && handle.concurrencyIndex == 0 && handle.epoch == 0;
}

// Compares the handle's epoch with the current one. A handle made under epoch 1 fails once a
// second enable has raised it to 2, which keeps its resource pointer from reaching a class that
// did not create it. Disabling alone does not change the epoch, so callers must also know that a
// class is installed.
bool OVX_MonitoringResourceHandle_isValidI(const OVX_MonitoringResourceHandle &handle) {
    return !OVX_MonitoringResourceHandle_isNilI(handle) && handle.epoch == g_globals.enableEpoch.load();
}

std::uint64_t OVX_Monitoring_currentEpochI() { return g_globals.enableEpoch.load(); }

// Gives 0 before the first enable. The level survives a disable, so a nonzero value does not mean
// that monitoring is on.
DDS_UnsignedLong OVX_Monitoring_eventConcurrencyLevelI() { return g_globals.eventConcurrency.level; }

// Takes the monitoring mutex or one family mutex. With checkEnabled the class is tested before the
// wait, to return quickly, and again after it, because a disable may have finished in between; on
// NOT_ENABLED the caller holds nothing. The timeout applies only to the monitoring mutex, and the
// index only to the families.
int OVX_Monitoring_lockI(int kind, DDS_UnsignedLong index, DDS_Boolean checkEnabled, DDS_Boolean logDisabled,
                         const DDS_Duration_t *timeout) {
    static const char *const METHOD_NAME = "OVX_Monitoring_lockI";
    if (checkEnabled && installedClass() == nullptr) {
        if (logDisabled) {
            logLocal(METHOD_NAME, "Monitoring Library 2.0 is disabled.");
        }
        return OVX_MONITORING_LOCK_NOT_ENABLED;
    }
    // Unlocks directly, since OVX_Monitoring_unlockI with checkEnabled would see the missing class
    // and return with the mutex still held. The second lookup cannot yield null: the same kind and
    // index passed before, and a family is never replaced.
    auto giveBack = [&]() {
        if (kind == OVX_MONITORING_LOCK_MUTEX) {
            g_globals.mutex.unlock();
        } else {
            familyMutex(kind, index, METHOD_NAME)->unlock();
        }
    };
    if (kind == OVX_MONITORING_LOCK_MUTEX) {
        if (timeout != nullptr) {
            // Seconds and nanoseconds are added up: a sec of 1 and a nanosec of 500000000 wait for
            // at most 1.5 seconds. A null timeout waits without limit.
            const auto wait = std::chrono::seconds(timeout->sec) + std::chrono::nanoseconds(timeout->nanosec);
            if (!g_globals.mutex.try_lock_for(wait)) {
                return OVX_MONITORING_LOCK_TIMEOUT;
            }
        } else {
            g_globals.mutex.lock();
        }
    } else {
        std::mutex *m = familyMutex(kind, index, METHOD_NAME);
        if (m == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Taking mutex\n");
            return OVX_MONITORING_LOCK_FAILED;
        }
        m->lock();
    }
    if (checkEnabled && installedClass() == nullptr) {
        if (logDisabled) {
            logLocal(METHOD_NAME, "Monitoring Library 2.0 was disabled after taking the mutex\n");
        }
        giveBack();
        return OVX_MONITORING_LOCK_NOT_ENABLED;
    }
    return OVX_MONITORING_LOCK_OK;
}

// The calling thread must hold the mutex, and checkEnabled should match the value used to lock.
// With it set and no class installed, the function returns without unlocking. A holder that locked
// with the check does not meet this case, because a disable needs the same mutex before it can
// remove the class.
int OVX_Monitoring_unlockI(int kind, DDS_UnsignedLong index, DDS_Boolean checkEnabled) {
    static const char *const METHOD_NAME = "OVX_Monitoring_unlockI";
    if (checkEnabled && installedClass() == nullptr) {
        return OVX_MONITORING_LOCK_NOT_ENABLED;
    }
    if (kind == OVX_MONITORING_LOCK_MUTEX) {
        g_globals.mutex.unlock();
        return OVX_MONITORING_LOCK_OK;
    }
    std::mutex *m = familyMutex(kind, index, METHOD_NAME);
    if (m == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "Giving mutex\n");
        return OVX_MONITORING_LOCK_FAILED;
    }
    m->unlock();
    return OVX_MONITORING_LOCK_OK;
}

// Needs a factory, unlike the variant with a property, and uses the default settings without a
// callback. The null test comes first, so a null factory fails even when monitoring is already on.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_enable(DDS_DomainParticipantFactory *factory) {
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_enable", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "Factory is NULL\n");
        return DDS_BOOLEAN_FALSE;
    }
    if (installedClass() != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    OVX_MonitoringProperty_t property = OVX_MonitoringProperty_t_DEFAULT;
    return enableSequence(factory, property, nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// When a class is already installed this returns true before looking at its arguments: the
// property is neither checked nor applied, and the callback is not called. New settings need a
// disable first.
extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_enable_with_property(DDS_DomainParticipantFactory *factory,
                                                                     const OVX_MonitoringProperty_t *property,
                                                                     OVX_MonitoringEnableCallback callback) {
    if (installedClass() != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (property == nullptr) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_enable_with_property", OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "property");
        return DDS_BOOLEAN_FALSE;
    }
    if (!isConsistent(*property)) {
        return DDS_BOOLEAN_FALSE;
    }
    return enableSequence(factory, *property, callback) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_is_enabled(void) {
    return OVX_Monitoring_isEnabledFastI() ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Takes the class down in stages: stop new events, let the class prepare, shut out the holders of
// family mutexes, finalize, clear the pointer, close the library. A null factory matches any
// class; a factory other than the one the class was made for returns without effect. The caller
// must not hold the monitoring mutex or a family mutex.
void OVX_Monitoring_disableI(DDS_DomainParticipantFactory *factory) {
    static const char *const METHOD_NAME = "OVX_Monitoring_disableI";
    if (installedClass() == nullptr) {
        return;
    }
    std::unique_lock<std::timed_mutex> lock(g_globals.mutex);
    // Read again under the mutex, since another thread may have completed a disable after the
    // first test.
    OVX_MonitoringClass *cls = installedClass();
    if (cls == nullptr || (factory != nullptr && factory != cls->factory)) {
        return;
    }
    // Cleared before preFinalize so that no further events are started through this pointer while
    // the class winds down.
    PRESMonitoring_g_pushEventMetricToDdsFunction.store(nullptr, std::memory_order_release);
    if (!cls->preFinalize(cls)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE,
                         "Monitoring Class pre-finalization. The disable operation of Monitoring Library 2.0 will be "
                         "aborted.\n");
        // The class stays: so does the hook that feeds it its events.
        PRESMonitoring_g_pushEventMetricToDdsFunction.store(OVX_Monitoring_pushEventMetricToDds,
                                                            std::memory_order_release);
        return;
    }
    // Waits until each thread working under a family mutex has left. Those that queue up meanwhile
    // see a null class when they get their mutex and give it back.
    lockFamily(g_globals.eventConcurrency);
    lockFamily(g_globals.loggingConcurrency);
    // Must come before the library is closed, because the code of finalize may live in that
    // library.
    cls->finalize(cls);
    OVX_Monitoring_g_class.store(nullptr, std::memory_order_release);
    if (g_globals.library != nullptr) {
        // The create function is cleared along with the handle, which makes the next enable load
        // the library afresh instead of calling into unloaded code.
        OVXOsapiLibrary_close(g_globals.library);
        g_globals.library = nullptr;
        g_globals.classCreateFunction = nullptr;
    }
    unlockFamily(g_globals.loggingConcurrency);
    unlockFamily(g_globals.eventConcurrency);
}

// Takes the global lock first and the monitoring mutex inside OVX_Monitoring_disableI; code that
// needs both must keep this order. The null factory disables the class whichever factory it
// belongs to.
extern "C" DDS_C_API void OVX_Monitoring_disable(void) {
    REDALockGuard lock(&OVXOsapi_global_lock);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, "OVX_Monitoring_disable", OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Taking global lock\n");
        return;
    }
    OVX_Monitoring_disableI(nullptr);
}

// Applies a changed policy by disabling and then, if the policy asks for it, enabling with a
// property built from it. The disable has to come first, since enabling while a class is installed
// would ignore the new settings.
DDS_Boolean OVX_Monitoring_configureFromQosPolicy(DDS_DomainParticipantFactory *factory,
                                                  const DDS_MonitoringQosPolicy *policy) {
    static const char *const METHOD_NAME = "OVX_Monitoring_configureFromQosPolicy";
    if (t_inEnable) {
        return DDS_BOOLEAN_TRUE;
    }
    if (policy == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "policy");
        return DDS_BOOLEAN_FALSE;
    }
    // The caller has compared the factory's policy with the new one.
    OVX_Monitoring_disable();
    if (!policy->enable) {
        return DDS_BOOLEAN_TRUE;
    }
    OVX_MonitoringProperty_t property;
    OVX_MonitoringProperty_t_initialize(&property);
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    if (!OVX_MonitoringProperty_fromMonitoringQosPolicy(&property, policy,
                                                        factory != nullptr ? factory->qosProvider : nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE,
                         "DDS_MonitoringQosPolicy to OVX_MonitoringProperty_t.");
        result = DDS_BOOLEAN_FALSE;
    } else if (!OVX_Monitoring_enable_with_property(factory, &property, nullptr)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_ENABLE_TEMPLATE, "Monitoring Library 2.0.");
        result = DDS_BOOLEAN_FALSE;
    }
    // Reached on success and on both failures, so the initialized property is finalized exactly
    // once.
    OVX_MonitoringProperty_t_finalize_ex(&property, DDS_BOOLEAN_FALSE);
    return result;
}

// ---- Event metrics and log forwarding ---------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean OVX_Monitoring_push_event_metric(const void *value,
                                                                  OVX_MonitoringResourceHandle handle,
                                                                  DDS_UnsignedLong index) {
    static const char *const METHOD_NAME = "OVX_Monitoring_push_event_metric";
    if (value == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         "application_metric_group cannot be NULL.");
        return DDS_BOOLEAN_FALSE;
    }
    if (OVX_MonitoringResourceHandle_isNilI(handle)) {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PUSH_TEMPLATE,
                       "NIL Monitoring Resource Handle");
        return DDS_BOOLEAN_TRUE;
    }
    const int lock = OVX_Monitoring_lockI(OVX_MONITORING_LOCK_EVENT, handle.concurrencyIndex, DDS_BOOLEAN_TRUE,
                                          DDS_BOOLEAN_TRUE, nullptr);
    if (lock == OVX_MONITORING_LOCK_NOT_ENABLED) {
        logLocal(METHOD_NAME, "Monitoring Library 2.0 is not enabled");
        return DDS_BOOLEAN_TRUE;
    }
    if (lock != OVX_MONITORING_LOCK_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                  "Taking Monitoring event metric lock with concurrency index %u",
                                  handle.concurrencyIndex);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    OVX_MonitoringClass *cls = installedClass();
    // Checked while the mutex is held. A disable, and so a later enable, cannot complete during
    // that time, which means that the epoch and cls still belong together at the call.
    if (!OVX_MonitoringResourceHandle_isValidI(handle)) {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PUSH_TEMPLATE,
                       "Invalid Monitoring Resource Handle");
    } else if (cls->pushEventMetric != nullptr && !cls->pushEventMetric(cls, value, handle.resource, index)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PUSH_TEMPLATE,
                                  "Event metric with index %u for resource", index);
        result = DDS_BOOLEAN_FALSE;
    }
    if (OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_EVENT, handle.concurrencyIndex, DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                                  "Giving Monitoring event metric lock with concurrency index %u",
                                  handle.concurrencyIndex);
        result = DDS_BOOLEAN_FALSE;
    }
    return result;
}

extern "C" DDS_C_API void OVX_Monitoring_post_log_message(const char *message, DDS_UnsignedLong level,
                                                          DDS_Long message_template, const DDS_Duration_t *timestamp,
                                                          DDS_UnsignedLong message_kind, DDS_UnsignedLongLong word_a,
                                                          DDS_UnsignedLongLong word_b) {
    static const char *const METHOD_NAME = "OVX_Monitoring_post_log_message";
    if (installedClass() == nullptr) {
        return;
    }
    // Read after the class was seen, so the level set by the enable is visible.
    const DDS_UnsignedLong concurrency = g_globals.loggingConcurrency.level;
    // Spreads threads over the logging mutexes and keeps each thread on one of them: with 4
    // mutexes, thread id 4213 gets index 1. The test for 0 avoids a division by zero; index 0
    // would then be refused by the lock.
    const auto index =
        concurrency == 0 ? 0u : static_cast<DDS_UnsignedLong>(OVXOsapiThread_getCurrentThreadId() % concurrency);
    // logDisabled is false here, so a library that is off is passed over without a message for
    // each log line.
    const int lock =
        OVX_Monitoring_lockI(OVX_MONITORING_LOCK_LOGGING, index, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr);
    if (lock == OVX_MONITORING_LOCK_NOT_ENABLED) {
        return;
    }
    if (lock != OVX_MONITORING_LOCK_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                  "Logging mutex with index %u", index);
        return;
    }
    OVX_MonitoringClass *cls = installedClass();
    // The index goes along with the message, so the class can use the queue that matches the mutex
    // held. A refused message is logged and dropped, as the function has no result to return.
    if (cls->postLogMessage != nullptr &&
        !cls->postLogMessage(cls, message, level, message_template, timestamp, message_kind, word_a, word_b, index)) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_POST_TEMPLATE,
                                  "Security event into concurrent queue with index %u", index);
    }
    if (OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_LOGGING, index, DDS_BOOLEAN_TRUE) != 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                                  "Logging mutex with index %u", index);
    }
}

extern "C" DDS_C_API void OVX_Monitoring_notify_logging_collection_change(void) {
    static const char *const METHOD_NAME = "OVX_Monitoring_notify_logging_collection_change";
    // Loaded once into a local, so the null test and the call use the same pointer.
    OVX_MonitoringClass *cls = installedClass();
    if (cls == nullptr) {
        DDSLog_message(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_PUSH_TEMPLATE,
                       "Monitoring Library 2.0 is not enabled");
        return;
    }
    if (cls->notifyLoggingCollectionChange != nullptr && !cls->notifyLoggingCollectionChange(cls)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UPDATE_TEMPLATE,
                         "Monitoring Library 2.0 Logging Configuration");
    }
}
