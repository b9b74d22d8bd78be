// The user's log: messages an application writes through the logger, and
// the mapping between the logger's levels and syslog's.
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "core/osapi/thread/ActivityContext.h"
#include "src/config/Logger.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"
#include "src/runtime/MonitoringHooks.h"

namespace {

// A user message passes from a per-level entry point to KLUV_Config_Logger_log, which converts the
// syslog level and prints the message if the category mask for that level allows it. The same
// message may then go to the monitoring library, under a separate test and with its syslog level
// intact. The conversions between the two scales are plain tables and switches that lose detail,
// because several syslog values share one logger value.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;
// Marks the calling thread's context while a user message is printed, and is tested alone when
// deciding whether to post to monitoring.
constexpr std::uint32_t kUserCategory = 4;
constexpr std::uint32_t kUserActivityKind = 4;

struct SyslogVerbosityName {
    const char *name;
    KLUV_Config_SyslogVerbosity value;
};

// Names are compared whole and without regard to case: "warning" matches, "warn" does not.
constexpr SyslogVerbosityName kSyslogVerbosityNames[] = {
    {"SILENT", KLUV_CONFIG_SYSLOG_VERBOSITY_SILENT}, {"EMERGENCY", KLUV_CONFIG_SYSLOG_VERBOSITY_EMERGENCY},
    {"ALERT", KLUV_CONFIG_SYSLOG_VERBOSITY_ALERT},   {"CRITICAL", KLUV_CONFIG_SYSLOG_VERBOSITY_CRITICAL},
    {"ERROR", KLUV_CONFIG_SYSLOG_VERBOSITY_ERROR},   {"WARNING", KLUV_CONFIG_SYSLOG_VERBOSITY_WARNING},
    {"NOTICE", KLUV_CONFIG_SYSLOG_VERBOSITY_NOTICE}, {"INFORMATIONAL", KLUV_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL},
    {"DEBUG", KLUV_CONFIG_SYSLOG_VERBOSITY_DEBUG},
};

// Posts a message to the monitoring library, stamped with the system clock.
void postToMonitoring(const char *message, KLUV_Config_SyslogLevel level) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_log";
    OVXClock *clock = DDS_DomainParticipantGlobals_get_system_clock();
    if (clock == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "clock");
        return;
    }
    OVXNtpTime now{0, 0};
    // A message without a valid time is not posted; the failure is logged instead.
    if (!OVXClock_getTime(clock, &now)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "timestamp for USER log message");
        return;
    }
    DDS_Duration_t timestamp{0, 0};
    DDS_Duration_from_ntp_time(&timestamp, &now);
    DDS_MonitoringHooks_getI()->postLogMessage(message, level, OVX_LOG_USER_TEMPLATE.code, &timestamp, 1, 0, 0);
}

}  // namespace

// The syslog level is the index, so 1, 2 and 3 all become 1, 4 becomes 2, and 5 and 6 become 3.
// Anything below 0 or above 6 is treated as debug.
extern "C" DDS_C_API KLUV_Config_LogLevel KLUV_Config_LogLevel_from_syslog_level(KLUV_Config_SyslogLevel level) {
    static constexpr KLUV_Config_LogLevel kLevels[] = {0, 1, 1, 1, 2, 3, 3};
    if (level < 0) {
        return KLUV_CONFIG_LOG_LEVEL_DEBUG;
    }
    return level < 7 ? kLevels[level] : KLUV_CONFIG_LOG_LEVEL_DEBUG;
}

// Not an exact inverse of the conversion above: syslog level 5 becomes 3 there, and 3 becomes 6
// here. Values outside 0 to 4 give debug.
extern "C" DDS_C_API KLUV_Config_SyslogLevel KLUV_Config_SyslogLevel_from_log_level(KLUV_Config_LogLevel level) {
    static constexpr KLUV_Config_SyslogLevel kLevels[] = {0, 3, 4, 6, 6};
    if (level < 0) {
        return KLUV_CONFIG_SYSLOG_LEVEL_DEBUG;
    }
    return level < 5 ? kLevels[level] : KLUV_CONFIG_SYSLOG_LEVEL_DEBUG;
}

// Syslog verbosities are masks with one more low bit set at each step: 1, 3, 7 and so on up to
// 127. Only these exact values are recognised, so a mask with gaps, such as 5, falls to the
// default and gives the fullest verbosity.
extern "C" DDS_C_API KLUV_Config_LogVerbosity
KLUV_Config_LogVerbosity_from_syslog_verbosity(KLUV_Config_SyslogVerbosity verbosity) {
    switch (verbosity) {
        case 0:
            return KLUV_CONFIG_LOG_VERBOSITY_SILENT;
        case 1:
        case 3:
        case 7:
        case 15:
            return KLUV_CONFIG_LOG_VERBOSITY_ERROR;
        case 31:
            return KLUV_CONFIG_LOG_VERBOSITY_WARNING;
        case 63:
        case 127:
            return KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE;
        default:
            return KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL;
    }
}

// Both 15 and 31 give informational, so the difference between them is lost on the way back. Any
// value not listed, such as 63, gives debug.
extern "C" DDS_C_API KLUV_Config_SyslogVerbosity
KLUV_Config_SyslogVerbosity_from_log_verbosity(KLUV_Config_LogVerbosity verbosity) {
    switch (verbosity) {
        case 0:
            return KLUV_CONFIG_SYSLOG_VERBOSITY_SILENT;
        case 3:
            return KLUV_CONFIG_SYSLOG_VERBOSITY_ERROR;
        case 7:
            return KLUV_CONFIG_SYSLOG_VERBOSITY_WARNING;
        case 15:
        case 31:
            return KLUV_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL;
        default:
            return KLUV_CONFIG_SYSLOG_VERBOSITY_DEBUG;
    }
}

// Writes the result only on a match; on failure the caller's value stays as it was and the
// rejected text is logged.
extern "C" DDS_C_API DDS_Boolean KLUV_Config_SyslogVerbosity_from_string(KLUV_Config_SyslogVerbosity *out,
                                                                         const char *text) {
    static const char *const METHOD_NAME = "KLUV_Config_SyslogVerbosity_from_string";
    if (out != nullptr && text != nullptr) {
        for (const SyslogVerbosityName &entry : kSyslogVerbosityNames) {
            if (strcasecmp(text, entry.name) == 0) {
                *out = entry.value;
                return DDS_BOOLEAN_TRUE;
            }
        }
    }
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                              "Unknown syslog verbosity: %s", text != nullptr ? text : "NULL");
    return DDS_BOOLEAN_FALSE;
}

// Printing and monitoring are decided separately, so a message can reach one and not the other. A
// null self or message is logged as an error and nothing is sent.
void KLUV_Config_Logger_log(KLUV_Config_Logger *self, DDS_DomainParticipantFactory *factory, const char *message,
                            KLUV_Config_SyslogLevel syslogLevel) {
    static const char *const METHOD_NAME = "KLUV_Config_Logger_log";
    if (self == nullptr || message == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         self == nullptr ? "self" : "message");
        return;
    }
    const KLUV_Config_LogLevel level = KLUV_Config_LogLevel_from_syslog_level(syslogLevel);
    // The tables are indexed by the converted level, never by the caller's raw syslog level, which
    // may be out of range.
    const std::uint32_t bit = OVX_LOG_INSTRUMENT_BIT_FROM_LOG_LEVEL[level] & 0x3f;
    if (factory == nullptr) {
        factory = DDS_FactoryAccess_instanceI();
    }
    // Only the presence of a worker matters here; the pointer itself is not used further.
    if (DDS_DomainParticipantFactory_get_workerI(factory) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_s, "worker");
        return;
    }
    OVXOsapiActivityContext *context = OVXOsapiContextSupport_getContext();
    const std::uint32_t savedCategories = context != nullptr ? context->categories : 0;
    if (context != nullptr) {
        // Added before the mask test below, so the message counts as a user message whatever the
        // thread was doing. Categories already in the context stay and can also let it through.
        context->categories |= kUserCategory;
        const bool pushed = OVXOsapiActivityContext_push(context, kUserActivityKind, nullptr);
        if ((OVXLog_g_categoryMask[level] & context->categories) != 0) {
            // The message is an argument to "%s", so percent signs written by the application are
            // printed as they are.
            OVXLogMessageParamString_printWithParams(-1, static_cast<int>(bit), DDS_LOG_MODULE_ID, __FILE__, __LINE__,
                                                     METHOD_NAME, &OVX_LOG_USER_TEMPLATE, "%s", message);
        }
        // Popping without a successful push would remove an entry that belongs to the caller.
        if (pushed) {
            OVXOsapiActivityContext_pop(context);
        }
        // Restores the saved value instead of clearing the bit, since the context may have carried
        // the user category before this call.
        context->categories = savedCategories;
    }
    // Uses the user category alone and not the context, so it also works for a thread without one.
    if (DDS_MonitoringHooks_getI()->isEnabled() && (OVXLog_g_categoryMask[level] & kUserCategory) != 0) {
        postToMonitoring(message, syslogLevel);
    }
}

// The entry points, one per syslog level.
#define KLUV_CONFIG_LOGGER_LEVEL_ENTRY(NAME, LEVEL)                                                      \
    extern "C" DDS_C_API void KLUV_Config_Logger_##NAME(KLUV_Config_Logger *self, const char *message) { \
        KLUV_Config_Logger_log(self, nullptr, message, LEVEL);                                           \
    }                                                                                                    \
    void KLUV_Config_Logger_##NAME##I(KLUV_Config_Logger *self, DDS_DomainParticipantFactory *factory,   \
                                      const char *message) {                                             \
        KLUV_Config_Logger_log(self, factory, message, LEVEL);                                           \
    }
KLUV_CONFIG_LOGGER_LEVELS(KLUV_CONFIG_LOGGER_LEVEL_ENTRY)
#undef KLUV_CONFIG_LOGGER_LEVEL_ENTRY
