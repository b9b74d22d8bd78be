// The logger's configuration: the process's one logger, its verbosity by
// category and facility, and its preparation with the process runtime.
#include "src/config/Logger.h"

#include <cerrno>
#include <iterator>

#include "core/osapi/thread/Backtrace.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Process.h"
#include "dds_c/dds_c_qos_config.h"
#include "core/reda/LockGuard.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/MonitoringHooks.h"
#include "src/runtime/Arguments.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// The process's one logger: the API hands out a single instance, and the
// advanced logger it configures is the process's.
KLUV_Config_Logger g_logger;
// Set once the advanced logger has been prepared; guarded by g_globalLock.
DDS_Boolean g_preinitialized = DDS_BOOLEAN_FALSE;
// Serializes preparing and finalizing the process's logger.
OVXOsapiGlobalLock g_globalLock;

void logGlobalLockFailure(const char *method, const char *what) {
    // errno is saved before anything else runs, since later library calls may overwrite it.
    const int error = errno;
    char text[128];
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                              "%s global mutex with error %#X (%s)", what, static_cast<unsigned>(error),
                              OVXOsapiUtility_getErrorString(error, text, sizeof text));
}

// ---- Categories, facilities and services as groups of the core's masks ----------

using Module = OVXLogModuleIndex;

// One category: its modules, its core category bit (0: none) and whether it
// carries the security-event mask.
struct CategoryGroup {
    // Null with a count of 0 for a category that exists only as a core category bit, such as
    // discovery and user.
    const Module *modules;
    std::size_t moduleCount;
    DDS_UnsignedLong categoryBit;
    bool securityEvents;
};

constexpr Module kPlatform[] = {OVX_LOG_MODULE_OVXOsapiLog, OVX_LOG_MODULE_OVXClockLog, OVX_LOG_MODULE_ADVLOGLog};
constexpr Module kCommunication[] = {OVX_LOG_MODULE_OVXXCdrLog,     OVX_LOG_MODULE_OVXCdrLog,
                                     OVX_LOG_MODULE_MIGLog,         OVX_LOG_MODULE_KLUV_Transport_Log,
                                     OVX_LOG_MODULE_OVXNetioLog,    OVX_LOG_MODULE_COMMENDLog,
                                     OVX_LOG_MODULE_OVXNetioCapLog, OVX_LOG_MODULE_METPLog};
constexpr Module kDatabase[] = {OVX_LOG_MODULE_OVXEventLog, OVX_LOG_MODULE_REDALog, OVX_LOG_MODULE_DLDRIVERLog};
constexpr Module kEntities[] = {OVX_LOG_MODULE_KLUV_WriterHistory_Log, OVX_LOG_MODULE_PRESLog, OVX_LOG_MODULE_DISCLog};
constexpr Module kApi[] = {OVX_LOG_MODULE_VERSLog, OVX_LOG_MODULE_DDSLog, OVX_LOG_MODULE_OVXXMLLog,
                           OVX_LOG_MODULE_PROPERTYLog, OVX_LOG_MODULE_OVXJSONLog};
constexpr Module kSecurity[] = {OVX_LOG_MODULE_OVX_Security_Log};

constexpr DDS_UnsignedLong kDiscoveryCategoryBit = 1;
constexpr DDS_UnsignedLong kSecurityCategoryBit = 2;
constexpr DDS_UnsignedLong kUserCategoryBit = 4;

// Indexed by KLUV_Config_LogCategory (PLATFORM to USER).
constexpr CategoryGroup kCategories[] = {
    {kPlatform, std::size(kPlatform), 0, false},
    {kCommunication, std::size(kCommunication), 0, false},
    {kDatabase, std::size(kDatabase), 0, false},
    {kEntities, std::size(kEntities), 0, false},
    {kApi, std::size(kApi), 0, false},
    {nullptr, 0, kDiscoveryCategoryBit, false},
    {kSecurity, std::size(kSecurity), kSecurityCategoryBit, true},
    {nullptr, 0, kUserCategoryBit, false},
};
// Exclusive upper bound for category indexes: with the eight entries above, 0 to 7 are accepted. A
// new category needs its entry at the position of its enum value, because lookups index the table
// directly.
constexpr int kCategoryCount = static_cast<int>(std::size(kCategories));

// With a count of 0 the loop body never runs, so the null module list of a bit-only category is
// not dereferenced.
void setModules(const Module *modules, std::size_t count, DDS_UnsignedLong verbosity) {
    for (std::size_t i = 0; i < count; ++i) {
        OVXLogModule_setBitmaps(modules[i], 0xffffffffu, verbosity);
    }
}

// Yields the union of the modules' masks, so a group whose modules differ reads as everything that
// at least one of them logs: masks 2 and 6 give 6. An empty group gives 0.
DDS_UnsignedLong readModules(const Module *modules, std::size_t count) {
    DDS_UnsignedLong out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t instrumentation = 0;
        OVXLogModule_getBitmaps(modules[i], nullptr, &instrumentation);
        out |= instrumentation;
    }
    return out;
}

DDS_UnsignedLong readCategoryMask(DDS_UnsignedLong bit) {
    std::uint32_t mask = 0;
    OVXLogCategory_getCategoryInstrumentation(&mask, bit);
    return mask;
}

// Sets one category; the security-event mask only when asked.
void setCategory(const CategoryGroup &group, DDS_UnsignedLong verbosity, bool withSecurityEvents) {
    setModules(group.modules, group.moduleCount, verbosity);
    if (group.categoryBit != 0) {
        OVXLogCategory_setCategoryBitmaps(group.categoryBit, verbosity);
    }
    // Both conditions are needed. Setting by category moves the event mask along with the security
    // category, while setting by facility leaves it alone, because the event mask is a facility of
    // its own there.
    if (group.securityEvents && withSecurityEvents) {
        OVXLog_g_securityEventInstrumentationMask = verbosity;
    }
}

// The raw union over modules, category bit and, for security, the event mask. Callers round it to
// a verbosity level; one that must leave out the event mask cannot use this function for the
// security group.
DDS_UnsignedLong readCategoryRaw(const CategoryGroup &group) {
    DDS_UnsignedLong mask = readModules(group.modules, group.moduleCount);
    if (group.categoryBit != 0) {
        mask |= readCategoryMask(group.categoryBit);
    }
    if (group.securityEvents) {
        mask |= OVXLog_g_securityEventInstrumentationMask;
    }
    return mask;
}

// The services: what a number sets and what it reads back.
struct ServiceGroup {
    DDS_Long number;
    // Four is the capacity, not the count: service 3 fills three slots, and the last one is merely
    // zero-initialized. Loops must stop at setCount, and a service with a fifth module needs a
    // larger array.
    Module set[4];
    std::size_t setCount;
    // May be narrower than set: service 4 sets four modules but reads back only its own, so
    // changes made to the shared modules through other services do not show in its verbosity.
    Module read[4];
    std::size_t readCount;
};

// These three modules are shared by several services, so the last service set decides their mask.
// Setting service 2 to mask 2 and then service 3 to mask 6 makes service 2 read back 2 | 6 = 6.
constexpr Module kAppUtils = OVX_LOG_MODULE_APPUTILSLog;
constexpr Module kXmlUtils = OVX_LOG_MODULE_OVXXMLUTILSLog;
constexpr Module kSvc3 = OVX_LOG_MODULE_SVC3Log;

constexpr ServiceGroup kServices[] = {
    {1, {OVX_LOG_MODULE_SVC1Log}, 1, {OVX_LOG_MODULE_SVC1Log}, 1},
    {2,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC2Log},
     4,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC2Log},
     4},
    {3, {kAppUtils, kXmlUtils, kSvc3}, 3, {kAppUtils, kXmlUtils, kSvc3}, 3},
    {4, {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC4Log}, 4, {OVX_LOG_MODULE_SVC4Log}, 1},
    {7, {OVX_LOG_MODULE_SVC7Log}, 1, {OVX_LOG_MODULE_SVC7Log}, 1},
    {8,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC8Log},
     4,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC8Log},
     4},
    {9,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC9Log},
     4,
     {kAppUtils, kXmlUtils, kSvc3, OVX_LOG_MODULE_SVC9Log},
     4},
};
// This number has no entry in kServices; it stands for the core's service bitmap. Setter and
// getter therefore test for it before calling findService, which would answer null.
constexpr DDS_Long kServiceBitmapNumber = 10;

// Null for a number without an entry, such as 5 or 6. The callers hand that null to the
// missing-argument check, which logs it under the name "service".
const ServiceGroup *findService(DDS_Long number) {
    for (const ServiceGroup &s : kServices) {
        if (s.number == number) {
            return &s;
        }
    }
    return nullptr;
}

// The answer is the reverse of the missing-argument check: true means the caller may go on.
bool checkSelf(const KLUV_Config_Logger *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return false;
    }
    return true;
}

// Runs a verbosity change under the monitoring library's event-metric lock
// (when that library is enabled) and tells the library about it. apply
// answers whether the library should be told.
template <typename Apply>
void changeVerbosity(const char *method, Apply apply) {
    const DDS_MonitoringHooks *monitoring = DDS_MonitoringHooks_getI();
    const int lock = monitoring->lock(OVX_MONITORING_LOCK_EVENT, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr);
    // A library that is not enabled is a normal case and stays silent. Other failures are logged,
    // but the change below is still made, only without telling the library.
    if (lock != OVX_MONITORING_LOCK_TAKEN && lock != OVX_MONITORING_LOCK_NOT_ENABLED) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_FAILED_TO_LOCK_TEMPLATE,
                                  "Taking Monitoring event metric lock with concurrency index %u", 0u);
    }
    // Runs exactly once whatever the lock answered, so the masks change even when monitoring is
    // unavailable.
    const bool notify = apply();
    // Only a lock that was taken is given back, and the notification is sent while it is still
    // held, before another holder can change the verbosity again.
    if (lock == OVX_MONITORING_LOCK_TAKEN) {
        if (notify) {
            monitoring->notifyLoggingCollectionChange();
        }
        if (monitoring->unlock(0, DDS_BOOLEAN_TRUE) != 0) {
            DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                                      "Giving Monitoring event metric lock with concurrency index %u", 0u);
        }
    }
}

// Releases the logger's state when the participant globals go: all of it
// when a worker factory was built (the advanced logger was installed with
// it), else only the preparation.
void finalizeWithGlobals(REDAWorker *worker) {
    if (worker == nullptr) {
        KLUV_Config_Logger_Globals_finalize();
    } else {
        KLUV_Config_Logger_finalize(worker);
    }
}

// Ties the logger to the participant globals: init receives the worker factory, clock and
// thread-specific storage factory from them, and finalizeWithGlobals undoes it when they go.
constexpr DDS_DomainParticipantGlobalsHooks kGlobalsHooks = {KLUV_Config_Logger_init, finalizeWithGlobals};

}  // namespace

// ---- Instance and life cycle ------------------------------------------------------

bool KLUV_Config_Logger_attachI() { return DDS_DomainParticipantGlobals_register_hooksI(&kGlobalsHooks); }

// Gives the address without preparing anything or taking a lock, and is never null. Code that
// needs the advanced logger prepared goes through KLUV_Config_Logger_get_instance instead.
KLUV_Config_Logger *KLUV_Config_Logger_get_instanceI() { return &g_logger; }

// Prepares the logger on first use. Once init has set the installed flag, callers return without
// locking; until then each call takes the global lock and looks at g_preinitialized. Null means
// that the lock or the preparation failed.
extern "C" DDS_C_API KLUV_Config_Logger *KLUV_Config_Logger_get_instance(void) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_get_instance";
    // The acquire load pairs with the fetch_or at the end of the installation in init: a thread
    // that sees the flag also sees the mutex, print masks and outputs set up before it.
    if ((g_logger.flags.load(std::memory_order_acquire) & KLUV_CONFIG_LOGGER_FLAG_INSTALLED) != 0) {
        return &g_logger;
    }
    REDALockGuard lock(&g_globalLock);
    if (!lock.held()) {
        logGlobalLockFailure(METHOD_NAME, "take");
        return nullptr;
    }
    KLUV_Config_Logger *result = &g_logger;
    if (!g_preinitialized) {
        if (KLUV_Config_Logger_preinit()) {
            // Set only on success, so after a failed preparation the next call tries again instead
            // of handing out an unprepared logger. Setting it under the lock keeps two first
            // callers from both preparing.
            g_preinitialized = DDS_BOOLEAN_TRUE;
            // Registering the hooks here is what later lets the participant globals call init and
            // the finalizer.
            KLUV_Config_Logger_attachI();
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE, "logger");
            result = nullptr;
        }
    }
    // Released by hand rather than left to the guard, so that a failure to give the lock can be
    // logged and reported. The preparation stays recorded in that case, and a later call does not
    // repeat it.
    if (!lock.release()) {
        logGlobalLockFailure(METHOD_NAME, "give");
        return nullptr;
    }
    return result;
}

// Tells whether init ran through to the installation. After preparation alone this is still false,
// while KLUV_Config_Logger_is_adv_initialized is already true.
extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_is_initialized(void) {
    return (g_logger.flags.load(std::memory_order_acquire) & KLUV_CONFIG_LOGGER_FLAG_INSTALLED) != 0;
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_is_adv_initialized(void) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_is_adv_initialized";
    REDALockGuard lock(&g_globalLock);
    if (!lock.held()) {
        logGlobalLockFailure(METHOD_NAME, "take");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Boolean result = g_preinitialized;
    // Unlike in get_instance, a failed release is only logged: the flag was copied under the lock,
    // so the answer is still valid.
    if (!lock.release()) {
        logGlobalLockFailure(METHOD_NAME, "give");
    }
    return result;
}

// Neither locks nor records anything itself; get_instance calls it with g_globalLock held and sets
// g_preinitialized from the result.
DDS_Boolean KLUV_Config_Logger_preinit() {
    if (ADVLOGLogger_preinit() == 0) {
        DDSLog_exception(kSubmodule, "KLUV_Config_Logger_preinit", OVX_LOG_INIT_FAILURE_s, "ADVLOGLogger pre");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Takes g_globalLock itself, so it is called without it. Clearing the flag makes the next
// get_instance prepare the advanced logger anew.
void KLUV_Config_Logger_finalize_preinit() {
    ADVLOGLogger_finalize_preinit(0);
    REDALockGuard lock(&g_globalLock);
    g_preinitialized = DDS_BOOLEAN_FALSE;
}

// Second stage after the preparation: mutex, advanced logger, print formats, outputs,
// installation, and last the backtrace support. Every early return leaves the installed flag
// unset, which finalize uses to choose how to tear down.
void KLUV_Config_Logger_init(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions, OVXClock *clock,
                             OVXOsapiThreadTssFactory *tssFactory) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_init";
    KLUV_Config_Logger *self = KLUV_Config_Logger_get_instance();
    if (self == nullptr) {
        return;
    }
    // A mutex left from an earlier call that stopped halfway is reused, so repeating init does not
    // leak one.
    if (self->mutex == nullptr) {
        self->mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (self->mutex == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "logger mutex");
            return;
        }
    }
    if (ADVLOGLogger_init(workerFactory, functions, clock, tssFactory)) {
        // The flag is already set when the application chose a format before any participant
        // existed; that choice must not be replaced by the defaults.
        if ((self->flags.load() & KLUV_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET) == 0) {
            // Fatal messages carry the debug layout unless configured
            // otherwise.
            const std::uint32_t basic = OVXLog_getPrintMask();
            std::uint32_t levelZero = OVX_LOG_PRINT_MASK_DEBUG;
            // A mask given directly to the basic logger wins over the default and is copied to the
            // advanced one. Level zero gets the same mask with the debug bits added and without
            // the "set" bit.
            if ((basic & OVX_LOG_PRINT_MASK_SET) != 0) {
                ADVLOGLogger_setPrintMask(basic, nullptr, 0);
                OVXLog_setPrintMask(basic);
                levelZero = (basic & ~OVX_LOG_PRINT_MASK_SET) | OVX_LOG_PRINT_MASK_DEBUG;
            } else {
                ADVLOGLogger_setPrintMask(OVX_LOG_PRINT_MASK_DEFAULT, nullptr, 0);
                OVXLog_setPrintMask(OVX_LOG_PRINT_MASK_DEFAULT);
            }
            // Comes after the general masks, because those apply to all levels and would replace
            // the level zero layout.
            ADVLOGLogger_setPrintMaskByLogLevel(levelZero, 0, nullptr, 0);
            OVXLog_setPrintMaskByLogLevel(levelZero, 0);
            // From here on the format getters combine the masks of both loggers instead of
            // answering with a fallback.
            self->flags.fetch_or(KLUV_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET);
        }
        // The outputs have to be in place before the advanced logger is installed. On failure init
        // ends here, without installation and without the backtrace setup below.
        if (!KLUV_Config_Logger_installOutputsI(self)) {
            return;
        }
        ADVLOGLogger_install(OVX_OSAPI_HEAP_KIND_STRUCTURE, "struct KLUV_Config_Logger_ADVLOGLoggerDevice_impl");
        // Set last, because readers that see this flag skip the global lock and rely on everything
        // above being finished.
        self->flags.fetch_or(KLUV_CONFIG_LOGGER_FLAG_INSTALLED);
    } else {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "ADVLOGLogger");
    }
    // Reached also when ADVLOGLogger_init failed. Failures in this part are logged at local level
    // and do not affect the state of the logger.
    if (OVXLog_g_enable_backtrace_upon_sigsegv) {
        if (!OVXOsapiThread_enableBacktraceSupport(tssFactory)) {
            DDSLog_messageParamString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "%s",
                                      "enable Backtrace support");
        }
        if (!OVXOsapiThread_installSigsegvHandler()) {
            DDSLog_messageParamString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "%s",
                                      "install signal handler");
        }
    } else {
        DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME,
                           "backtrace support is disabled, you can enable it by setting the property "
                           "dds.participant.enable_backtrace_upon_sigsegv\n");
    }
}

void KLUV_Config_Logger_finalize(REDAWorker *worker) {
    KLUV_Config_Logger *self = &g_logger;
    OVXOsapiSemaphore_delete(self->mutex);
    // Null makes the next init create a new mutex.
    self->mutex = nullptr;
    ADVLOGLogger_disableFunctionHistorySupport();
    if (self->openedOutputFile != nullptr) {
        // The message callback is removed before the file is closed, and the close happens under
        // the writing lock, so that no message is being written to the file while it goes away.
        OVXLog_registerOnMessageMethod(nullptr);
        ADVLOGLogger_takeLockForWriting();
        std::fclose(self->openedOutputFile);
        self->openedOutputFile = nullptr;
        ADVLOGLogger_giveLockForWriting();
    }
    // After a full installation the advanced logger is uninstalled and finalized with the worker,
    // and the demux pointer is merely dropped. Without installation, a demux that exists is closed
    // here by hand.
    if ((self->flags.load() & KLUV_CONFIG_LOGGER_FLAG_INSTALLED) != 0) {
        ADVLOGLogger_uninstall();
        ADVLOGLogger_finalize(worker);
        self->demux = nullptr;
    } else if (self->demux != nullptr) {
        OVXLog_registerOnMessageMethod(nullptr);
        ADVLOGLogger_takeLockForWriting();
        KLUV_Config_DemuxLoggerDevice *demux = self->demux;
        // The member is cleared before the device is closed, so self never refers to a closed
        // device.
        self->demux = nullptr;
        demux->head.close(&demux->head);
        ADVLOGLogger_giveLockForWriting();
    }
    // Clears the print-format flag along with the installed one. A later init therefore applies
    // the default formats again, and get_instance returns to its locked path.
    self->flags.store(0);
    OVXOsapiThread_disableBacktraceSupport();
    KLUV_Config_Logger_finalize_preinit();
}

void KLUV_Config_Logger_Globals_finalize() {
    // The query gives back g_globalLock before returning, so finalize_preinit can take it in turn.
    // If nothing was prepared, nothing is undone.
    if (KLUV_Config_Logger_is_adv_initialized()) {
        KLUV_Config_Logger_finalize_preinit();
    }
}

// ---- Verbosity ------------------------------------------------------------------------

KLUV_Config_LogVerbosity KLUV_Config_Logger_roundVerbosityI(DDS_UnsignedLong mask) {
    // Compares by size, not by single bits, so the highest bit decides: 0 to 2 is silent, 3 to 6
    // error, 7 to 14 warning, 15 to 30 local status, 31 to 62 remote status, 63 and up everything.
    // A mask of 8 thus counts as warning although its lower bits are clear.
    if (mask > 62) {
        return KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL;
    }
    if (mask > 30) {
        return KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE;
    }
    if (mask > 14) {
        return KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL;
    }
    if (mask > 6) {
        return KLUV_CONFIG_LOG_VERBOSITY_WARNING;
    }
    if (mask > 2) {
        return KLUV_CONFIG_LOG_VERBOSITY_ERROR;
    }
    return KLUV_CONFIG_LOG_VERBOSITY_SILENT;
}

// A null self is caught in the call below, so the logged method name is that of the category
// setter.
extern "C" DDS_C_API void KLUV_Config_Logger_set_verbosity(KLUV_Config_Logger *self,
                                                           KLUV_Config_LogVerbosity verbosity) {
    KLUV_Config_Logger_set_verbosity_by_category(self, KLUV_CONFIG_LOG_CATEGORY_ALL, verbosity);
}

// self is only checked for null; the masks belong to the process, so the change applies to all
// logging in it.
extern "C" DDS_C_API void KLUV_Config_Logger_set_verbosity_by_category(KLUV_Config_Logger *self,
                                                                       KLUV_Config_LogCategory category,
                                                                       KLUV_Config_LogVerbosity verbosity) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_verbosity_by_category";
    if (!checkSelf(self, METHOD_NAME)) {
        return;
    }
    changeVerbosity(METHOD_NAME, [&] {
        // ALL stands for the whole table and is not an index into it, so it is handled before the
        // range check.
        if (category == KLUV_CONFIG_LOG_CATEGORY_ALL) {
            for (const CategoryGroup &group : kCategories) {
                setCategory(group, verbosity, true);
            }
        } else if (category >= 0 && category < kCategoryCount) {
            setCategory(kCategories[category], verbosity, true);
        } else {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "category");
            // False keeps the monitoring library from being told about a change that did not take
            // place.
            return false;
        }
        return true;
    });
}

// The extra notify argument lets internal callers change masks without the monitoring library
// being told; the change still runs under its lock.
void KLUV_Config_Logger_set_verbosity_by_facilityI(KLUV_Config_Logger *self, KLUV_Config_LogFacility facility,
                                                   KLUV_Config_LogVerbosity verbosity, DDS_Boolean notify) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_verbosity_by_facility";
    if (!checkSelf(self, METHOD_NAME)) {
        return;
    }
    changeVerbosity(METHOD_NAME, [&] {
        switch (facility) {
            case KLUV_CONFIG_LOG_FACILITY_USER:
                setCategory(kCategories[KLUV_CONFIG_LOG_CATEGORY_USER], verbosity, false);
                break;
            case KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT:
                OVXLog_g_securityEventInstrumentationMask = verbosity;
                break;
            case KLUV_CONFIG_LOG_FACILITY_SERVICE:
                OVXLog_setServiceBitmap(verbosity);
                break;
            case KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE:
                // Goes up to and including security but passes false, so the event mask keeps the
                // value set through its own facility. The user category is left out, being a
                // facility too.
                for (int c = KLUV_CONFIG_LOG_CATEGORY_PLATFORM; c <= KLUV_CONFIG_LOG_CATEGORY_SECURITY; ++c) {
                    setCategory(kCategories[c], verbosity, false);
                }
                break;
            default:
                DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "facility");
                break;
        }
        return notify != 0;
    });
}

extern "C" DDS_C_API void KLUV_Config_Logger_set_verbosity_by_facility(KLUV_Config_Logger *self,
                                                                       KLUV_Config_LogFacility facility,
                                                                       KLUV_Config_LogVerbosity verbosity) {
    KLUV_Config_Logger_set_verbosity_by_facilityI(self, facility, verbosity, DDS_BOOLEAN_TRUE);
}

extern "C" DDS_C_API void KLUV_Config_Logger_set_verbosity_by_service(KLUV_Config_Logger *self, DDS_Long service,
                                                                      KLUV_Config_LogVerbosity verbosity) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_verbosity_by_service";
    if (!checkSelf(self, METHOD_NAME)) {
        return;
    }
    changeVerbosity(METHOD_NAME, [&] {
        if (service == kServiceBitmapNumber) {
            OVXLog_setServiceBitmap(verbosity);
            return true;
        }
        const ServiceGroup *group = findService(service);
        // An unknown number is logged as a missing "service"; no mask changes and no notification
        // is sent.
        if (DDS_Argument_isMissingI(group, kSubmodule, METHOD_NAME, "service")) {
            return false;
        }
        setModules(group->set, group->setCount, verbosity);
        return true;
    });
}

// Each category is rounded first and the highest level wins: one category at warning and the rest
// silent gives warning. A null self reads as 0.
extern "C" DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity(KLUV_Config_Logger *self) {
    if (!checkSelf(self, "KLUV_Config_Logger_get_verbosity")) {
        return 0;
    }
    KLUV_Config_LogVerbosity highest = 0;
    for (const CategoryGroup &group : kCategories) {
        const KLUV_Config_LogVerbosity v = KLUV_Config_Logger_roundVerbosityI(readCategoryRaw(group));
        highest = v > highest ? v : highest;
    }
    return highest;
}

extern "C" DDS_C_API KLUV_Config_LogVerbosity
KLUV_Config_Logger_get_verbosity_by_category(KLUV_Config_Logger *self, KLUV_Config_LogCategory category) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_get_verbosity_by_category";
    if (!checkSelf(self, METHOD_NAME)) {
        return 0;
    }
    // Checked before indexing, because the value comes straight from the caller and kCategories
    // has no entry outside this range.
    if (category < 0 || category >= kCategoryCount) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "category");
        return 0;
    }
    // Modules of one category holding 3 and 7 combine to 7, which rounds to warning.
    return KLUV_Config_Logger_roundVerbosityI(readCategoryRaw(kCategories[category]));
}

extern "C" DDS_C_API KLUV_Config_LogVerbosity
KLUV_Config_Logger_get_verbosity_by_facility(KLUV_Config_Logger *self, KLUV_Config_LogFacility facility) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_get_verbosity_by_facility";
    if (!checkSelf(self, METHOD_NAME)) {
        return 0;
    }
    switch (facility) {
        case KLUV_CONFIG_LOG_FACILITY_USER:
            return KLUV_Config_Logger_roundVerbosityI(readCategoryRaw(kCategories[KLUV_CONFIG_LOG_CATEGORY_USER]));
        case KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT:
            // This mask and the service bitmap below come back as they are, without rounding, so a
            // mask of 5 is answered as 5.
            return OVXLog_g_securityEventInstrumentationMask;
        case KLUV_CONFIG_LOG_FACILITY_SERVICE:
            return OVXLog_getServiceBitmap();
        case KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE: {
            KLUV_Config_LogVerbosity highest = 0;
            // Stops before security, which is read separately below: readCategoryRaw would mix in
            // the event mask, and that belongs to another facility.
            for (int c = KLUV_CONFIG_LOG_CATEGORY_PLATFORM; c <= KLUV_CONFIG_LOG_CATEGORY_DISCOVERY; ++c) {
                const KLUV_Config_LogVerbosity v = KLUV_Config_Logger_roundVerbosityI(readCategoryRaw(kCategories[c]));
                highest = v > highest ? v : highest;
            }
            const DDS_UnsignedLong security =
                readCategoryMask(kSecurityCategoryBit) | readModules(kSecurity, std::size(kSecurity));
            return security > highest ? security : highest;
        }
        default:
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "facility");
            return 0;
    }
}

extern "C" DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity_by_service(KLUV_Config_Logger *self,
                                                                                          DDS_Long service) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_get_verbosity_by_service";
    if (!checkSelf(self, METHOD_NAME)) {
        return 0;
    }
    if (service == kServiceBitmapNumber) {
        // The same bitmap as the service facility, but rounded to a level here, so the two getters
        // can differ for a mask that is not itself a level.
        return KLUV_Config_Logger_roundVerbosityI(OVXLog_getServiceBitmap());
    }
    const ServiceGroup *group = findService(service);
    if (DDS_Argument_isMissingI(group, kSubmodule, METHOD_NAME, "service")) {
        return 0;
    }
    // Uses the read list, which for service 4 is shorter than the list its setter writes.
    return KLUV_Config_Logger_roundVerbosityI(readModules(group->read, group->readCount));
}

// ---- Print formats ----------------------------------------------------------------------

namespace {

// Gives a format to both loggers (all levels, or one) and remembers that a
// format was set.
DDS_Boolean applyPrintFormat(KLUV_Config_Logger *self, const char *method, KLUV_Config_LogPrintFormat format,
                             const KLUV_Config_LogLevel *level) {
    if (!checkSelf(self, method)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A null level means all levels. Both loggers get the same format, since the getter later
    // takes some bits from each.
    if (level == nullptr) {
        ADVLOGLogger_setPrintMask(format, nullptr, 0);
        OVXLog_setPrintMask(format);
    } else {
        ADVLOGLogger_setPrintMaskByLogLevel(format, *level, nullptr, 0);
        OVXLog_setPrintMaskByLogLevel(format, *level);
    }
    // Also tells a later init to keep this format instead of applying its defaults.
    self->flags.fetch_or(KLUV_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET);
    return DDS_BOOLEAN_TRUE;
}

}  // namespace

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_print_format(KLUV_Config_Logger *self,
                                                                     KLUV_Config_LogPrintFormat format) {
    return applyPrintFormat(self, "KLUV_Config_Logger_set_print_format", format, nullptr);
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_print_format_by_log_level(KLUV_Config_Logger *self,
                                                                                  KLUV_Config_LogPrintFormat format,
                                                                                  KLUV_Config_LogLevel level) {
    // The address of the parameter is enough, because the level is read before the call returns.
    return applyPrintFormat(self, "KLUV_Config_Logger_set_print_format_by_log_level", format, &level);
}

namespace {

// Once a format has been set, the two loggers' masks combined; before, the
// basic logger's mask when it carries one, else the fallback.
KLUV_Config_LogPrintFormat printFormat(const KLUV_Config_Logger *self, std::uint32_t advanced, std::uint32_t basic,
                                       std::uint32_t fallback, std::uint32_t basicExtra) {
    // The basic logger's "set" bit is its own bookkeeping, not a format.
    if (self != nullptr && (self->flags.load() & KLUV_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET) != 0) {
        // Bits 8 to 15 come from the advanced logger, bits 0 to 7 from the basic one, bits 28 to
        // 31 from either, and the rest is dropped. Advanced 0x1234 and basic 0x5678 give 0x1200 |
        // 0x78 = 0x1278 before the "set" bit is removed.
        return ((advanced & 0xF000FF00u) | (basic & 0xF00000FFu)) & ~OVX_LOG_PRINT_MASK_SET;
    }
    // basicExtra is added only to a mask the basic logger really carries; the fallback is returned
    // unchanged.
    return (basic & OVX_LOG_PRINT_MASK_SET) != 0 ? (basic | basicExtra) & ~OVX_LOG_PRINT_MASK_SET : fallback;
}

}  // namespace

extern "C" DDS_C_API KLUV_Config_LogPrintFormat KLUV_Config_Logger_get_print_format(KLUV_Config_Logger *self) {
    if (!checkSelf(self, "KLUV_Config_Logger_get_print_format")) {
        return OVX_LOG_PRINT_MASK_DEFAULT;
    }
    return printFormat(self, ADVLOGLogger_getPrintMask(), OVXLog_getPrintMask(), OVX_LOG_PRINT_MASK_DEFAULT, 0);
}

extern "C" DDS_C_API KLUV_Config_LogPrintFormat
KLUV_Config_Logger_get_print_format_by_log_level(KLUV_Config_Logger *self, KLUV_Config_LogLevel level) {
    // Level 0 falls back to the debug layout, the same one init gives it, so the answer matches
    // before and after initialization.
    const std::uint32_t fallback = level == 0 ? OVX_LOG_PRINT_MASK_DEBUG : OVX_LOG_PRINT_MASK_DEFAULT;
    if (!checkSelf(self, "KLUV_Config_Logger_get_print_format_by_log_level")) {
        return fallback;
    }
    return printFormat(self, ADVLOGLogger_getPrintMaskByLogLevel(level), OVXLog_getPrintMaskByLogLevel(level), fallback,
                       level == 0 ? OVX_LOG_PRINT_MASK_DEBUG : 0);
}

// ---- Instrumentation masks ------------------------------------------------------------

extern "C" DDS_C_API void KLUV_Config_Logger_set_security_instrumentation_mask(DDS_UnsignedLong mask) {
    // Writes the masks directly, without changeVerbosity, so neither the monitoring lock nor its
    // notification is involved. This setter covers module, category and event mask; the category
    // variant below leaves the event mask as it is.
    OVX_Security_Log_setBitmaps(0xffffffffu, mask);
    OVXLogCategory_setCategoryBitmaps(kSecurityCategoryBit, mask);
    OVXLog_g_securityEventInstrumentationMask = mask;
}

extern "C" DDS_C_API void KLUV_Config_Logger_set_security_category_instrumentation_mask(DDS_UnsignedLong mask) {
    OVX_Security_Log_setBitmaps(0xffffffffu, mask);
    OVXLogCategory_setCategoryBitmaps(kSecurityCategoryBit, mask);
}

// The union of what the two setters above write, unrounded, so bits that differ between the parts
// all show up.
extern "C" DDS_C_API DDS_UnsignedLong KLUV_Config_Logger_get_security_instrumentation_mask(void) {
    return KLUV_Config_Logger_get_security_category_instrumentation_mask() | OVXLog_g_securityEventInstrumentationMask;
}

extern "C" DDS_C_API DDS_UnsignedLong KLUV_Config_Logger_get_security_category_instrumentation_mask(void) {
    return readCategoryMask(kSecurityCategoryBit) | readModules(kSecurity, std::size(kSecurity));
}

extern "C" DDS_C_API void KLUV_Config_Logger_set_user_instrumentation_mask(DDS_UnsignedLong mask) {
    OVXLogCategory_setCategoryBitmaps(kUserCategoryBit, mask);
}

// ---- Clock and QoS ----------------------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_set_clock(void *clock) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_set_clock";
    // Prepares the logger if this is its first use; the clock can only be set once that has
    // worked.
    KLUV_Config_Logger *self = KLUV_Config_Logger_get_instance();
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // In nanoseconds. The wait is bounded, so a holder that does not let go leads to a logged
    // failure rather than a blocked caller.
    constexpr std::int64_t kTwoSeconds = 2000000000;
    REDALockGuard lock(self->mutex, kTwoSeconds);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "logger mutex");
        return DDS_BOOLEAN_FALSE;
    }
    ADVLOGLogger_setClock(static_cast<OVXClock *>(clock));
    // The clock has already been changed at this point, so false after a failed release does not
    // mean that the old clock is still in use.
    if (!lock.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE, "logger mutex");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

extern "C" DDS_C_API DDS_Boolean KLUV_Config_Logger_configure_from_qos_policy(const DDS_LoggingQosPolicy *policy) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_configure_from_qos_policy";
    if (DDS_Argument_isMissingI(policy, kSubmodule, METHOD_NAME, "policy")) {
        return DDS_BOOLEAN_FALSE;
    }
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    // May run with a null logger: the setter checks self, logs and returns. The null test below
    // then ends the configuration.
    KLUV_Config_Logger_set_verbosity_by_category(logger, policy->category,
                                                 static_cast<KLUV_Config_LogVerbosity>(policy->verbosity));
    if (logger == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_SET_FAILURE_s, "print format");
        return DDS_BOOLEAN_FALSE;
    }
    KLUV_Config_Logger_set_print_format(logger, static_cast<KLUV_Config_LogPrintFormat>(policy->print_format));
    // A positive size selects a rotating set of files; zero or a negative value selects a single
    // file. Each branch switches off the other kind of output first, so a logger configured before
    // does not keep both.
    if (policy->max_bytes_per_file > 0) {
        KLUV_Config_Logger_set_output_file_name(logger, nullptr);
        // Here the outcome of opening the file set is the result, while the single-file branch
        // answers true whatever its calls return.
        return KLUV_Config_Logger_set_output_file_set(logger, policy->output_file, policy->output_file_suffix,
                                                      policy->max_bytes_per_file, policy->max_files);
    }
    KLUV_Config_Logger_set_output_file_set(logger, nullptr, nullptr, 0, 0);
    KLUV_Config_Logger_set_output_file_name(logger, policy->output_file);
    return DDS_BOOLEAN_TRUE;
}
