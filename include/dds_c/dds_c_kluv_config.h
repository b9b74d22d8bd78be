/* Process-wide configuration: the logger (verbosity per category, facility
 * or service, print formats, output to a stream, a file, a rotating file
 * set or an application device), user log messages, syslog conversions,
 * version information and compliance masks. */
#ifndef dds_c_kluv_config_h
#define dds_c_kluv_config_h

#include <stdio.h>

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_log.h"

/* Declares the C interface for tuning and feeding the process's one logger, plus version queries
   and process-wide switches. Callers obtain an opaque handle from get_instance, test it for NULL,
   then pass it to the calls that set verbosity, print format and output or that log user text.
   Verbosities are bit masks, while levels are plain ordinals naming one bit position, so the two
   are not interchangeable. An application device receives each message as a record holding the
   text with its level, facility and timestamp. Functions without a handle, such as those for the
   clock, the security masks and compliance, act on process-wide state. */
DDS_C_BEGIN_DECLS

struct DDS_LoggingQosPolicy;

/* ---- Verbosity, categories, facilities, print formats ----------------------- */

typedef DDS_UnsignedLong KLUV_Config_LogVerbosity;
/* Each verbosity is a mask of the level bits in dds_c_log.h and contains all the bits of the one
   before it. ERROR is 3, fatal 0x1 plus exception 0x2; WARNING adds 0x4 to make 7; STATUS_ALL is
   63, all six bits. A new value must keep this nesting, or raising the verbosity would silence
   some level. */
#define KLUV_CONFIG_LOG_VERBOSITY_SILENT 0u
#define KLUV_CONFIG_LOG_VERBOSITY_ERROR 3u
#define KLUV_CONFIG_LOG_VERBOSITY_WARNING 7u
#define KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL 15u
#define KLUV_CONFIG_LOG_VERBOSITY_STATUS_REMOTE 31u
#define KLUV_CONFIG_LOG_VERBOSITY_STATUS_ALL 63u

/* Categories are consecutive numbers from 0 to 7, not bits, so they cannot be combined with OR.
   ALL is 8, one past the last real category, and would be out of range as an index into a table of
   eight entries. */
typedef DDS_Long KLUV_Config_LogCategory;
#define KLUV_CONFIG_LOG_CATEGORY_PLATFORM 0
#define KLUV_CONFIG_LOG_CATEGORY_COMMUNICATION 1
#define KLUV_CONFIG_LOG_CATEGORY_DATABASE 2
#define KLUV_CONFIG_LOG_CATEGORY_ENTITIES 3
#define KLUV_CONFIG_LOG_CATEGORY_API 4
#define KLUV_CONFIG_LOG_CATEGORY_DISCOVERY 5
#define KLUV_CONFIG_LOG_CATEGORY_SECURITY 6
#define KLUV_CONFIG_LOG_CATEGORY_USER 7
#define KLUV_CONFIG_LOG_CATEGORY_ALL 8

/* Facility values have gaps (1, 10, 22, 23), so they cannot serve directly as indexes into a
   four-entry table or be looped over by counting. */
typedef DDS_Long KLUV_Config_LogFacility;
#define KLUV_CONFIG_LOG_FACILITY_USER 1
#define KLUV_CONFIG_LOG_FACILITY_SECURITY_EVENT 10
#define KLUV_CONFIG_LOG_FACILITY_SERVICE 22
#define KLUV_CONFIG_LOG_FACILITY_MIDDLEWARE 23

/* Formats are bit masks, not an increasing scale. The timestamped variants differ from their bases
   by bit 0x100 alone: 0x3412 becomes 0x3512, and 0x3E16 becomes 0x3F16. DEBUG (0x366F) lacks that
   bit, and MINIMAL (0x11) has bit 0x1, which DEFAULT does not, so comparing two formats with
   less-than says nothing about their content. MAXIMAL contains the bits of all the others. */
typedef DDS_UnsignedLong KLUV_Config_LogPrintFormat;
#define KLUV_CONFIG_LOG_PRINT_FORMAT_DEFAULT 0x3412u
#define KLUV_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED 0x3512u
#define KLUV_CONFIG_LOG_PRINT_FORMAT_VERBOSE 0x3E16u
#define KLUV_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED 0x3F16u
#define KLUV_CONFIG_LOG_PRINT_FORMAT_DEBUG 0x366Fu
#define KLUV_CONFIG_LOG_PRINT_FORMAT_MINIMAL 0x11u
#define KLUV_CONFIG_LOG_PRINT_FORMAT_MAXIMAL 0x3F7Fu

/* A level is an ordinal, with lower numbers more severe, and level n matches verbosity bit 1 << n.
   WARNING is 2, so its bit is 4: present in verbosity 7 but not in verbosity 3. Testing a level
   directly against a verbosity mask, without the shift, gives wrong answers. */
typedef DDS_Long KLUV_Config_LogLevel;
#define KLUV_CONFIG_LOG_LEVEL_FATAL_ERROR 0
#define KLUV_CONFIG_LOG_LEVEL_ERROR 1
#define KLUV_CONFIG_LOG_LEVEL_WARNING 2
#define KLUV_CONFIG_LOG_LEVEL_STATUS_LOCAL 3
#define KLUV_CONFIG_LOG_LEVEL_STATUS_REMOTE 4
#define KLUV_CONFIG_LOG_LEVEL_DEBUG 5

/* Syslog has eight levels against the logger's six, so a conversion to logger levels must merge
   some of them, and a round trip need not return the level it started from. */
typedef DDS_Long KLUV_Config_SyslogLevel;
#define KLUV_CONFIG_SYSLOG_LEVEL_EMERGENCY 0
#define KLUV_CONFIG_SYSLOG_LEVEL_ALERT 1
#define KLUV_CONFIG_SYSLOG_LEVEL_CRITICAL 2
#define KLUV_CONFIG_SYSLOG_LEVEL_ERROR 3
#define KLUV_CONFIG_SYSLOG_LEVEL_WARNING 4
#define KLUV_CONFIG_SYSLOG_LEVEL_NOTICE 5
#define KLUV_CONFIG_SYSLOG_LEVEL_INFORMATIONAL 6
#define KLUV_CONFIG_SYSLOG_LEVEL_DEBUG 7

/* The mask for syslog level n holds bits 0 to n, that is (1 << (n + 1)) - 1. ERROR is level 3,
   giving 15, and DEBUG is level 7, giving 255. SILENT is 0 and has no matching level. The numbers
   overlap with the logger's own verbosities but mean something else: 7 is CRITICAL here and
   WARNING there, so convert before passing one for the other. */
typedef DDS_UnsignedLong KLUV_Config_SyslogVerbosity;
#define KLUV_CONFIG_SYSLOG_VERBOSITY_SILENT 0u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_EMERGENCY 1u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_ALERT 3u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_CRITICAL 7u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_ERROR 15u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_WARNING 31u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_NOTICE 63u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_INFORMATIONAL 127u
#define KLUV_CONFIG_SYSLOG_VERBOSITY_DEBUG 255u

/* ---- Output devices ---------------------------------------------------------------- */

/* One message as a device receives it. */
typedef struct KLUV_Config_LogMessage {
    const char *text;
    /* An ordinal from 0 to 5, so a device that filters by verbosity must shift it into a bit
       first. */
    KLUV_Config_LogLevel level;
    DDS_Boolean is_security_message;
    DDS_UnsignedLong message_id;
    /* Held as a duration rather than as a time type, so a device must format it from its seconds
       and nanoseconds parts. */
    DDS_Duration_t timestamp;
    KLUV_Config_LogFacility facility;
} KLUV_Config_LogMessage;

/* A device that the application supplies and keeps; the library calls
 * close when it removes or replaces it, and never frees it. */
typedef struct KLUV_Config_LoggerDevice {
    /* The callbacks take no separate context argument; they reach the application's own state
       through this field of the device they are handed. */
    void *device_data;
    /* The message is const, so a device that wants to alter the text must work on its own copy. */
    void (*write)(struct KLUV_Config_LoggerDevice *device, const KLUV_Config_LogMessage *message);
    void (*close)(struct KLUV_Config_LoggerDevice *device);
} KLUV_Config_LoggerDevice;

/* ---- The logger ------------------------------------------------------------------------ */

typedef struct KLUV_Config_LoggerImpl KLUV_Config_Logger;

/* The process's logger; NULL when it cannot be prepared. */
DDS_C_API KLUV_Config_Logger *KLUV_Config_Logger_get_instance(void);
/* These two queries take no logger, so they can be called without first obtaining one from
   get_instance. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_is_initialized(void);
DDS_C_API DDS_Boolean KLUV_Config_Logger_is_adv_initialized(void);

/* The verbosity setters return nothing, so a caller that needs confirmation has to read the value
   back with the matching getter. */
DDS_C_API void KLUV_Config_Logger_set_verbosity(KLUV_Config_Logger *self, KLUV_Config_LogVerbosity verbosity);
DDS_C_API void KLUV_Config_Logger_set_verbosity_by_category(KLUV_Config_Logger *self, KLUV_Config_LogCategory category,
                                                            KLUV_Config_LogVerbosity verbosity);
DDS_C_API void KLUV_Config_Logger_set_verbosity_by_facility(KLUV_Config_Logger *self, KLUV_Config_LogFacility facility,
                                                            KLUV_Config_LogVerbosity verbosity);
DDS_C_API void KLUV_Config_Logger_set_verbosity_by_service(KLUV_Config_Logger *self, DDS_Long service,
                                                           KLUV_Config_LogVerbosity verbosity);
/* Returns a single value even though categories can be set apart from one another; ask by category
   when they may differ. */
DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity(KLUV_Config_Logger *self);
DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity_by_category(KLUV_Config_Logger *self,
                                                                                KLUV_Config_LogCategory category);
DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity_by_facility(KLUV_Config_Logger *self,
                                                                                KLUV_Config_LogFacility facility);
DDS_C_API KLUV_Config_LogVerbosity KLUV_Config_Logger_get_verbosity_by_service(KLUV_Config_Logger *self,
                                                                               DDS_Long service);

DDS_C_API DDS_Boolean KLUV_Config_Logger_set_print_format(KLUV_Config_Logger *self, KLUV_Config_LogPrintFormat format);
/* Sets the format of one level, given as an ordinal and not as a mask bit. Note the argument
   order: format comes before level, whereas the verbosity setters take the selector first. Both
   are integer types, so swapped arguments still compile. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_print_format_by_log_level(KLUV_Config_Logger *self,
                                                                       KLUV_Config_LogPrintFormat format,
                                                                       KLUV_Config_LogLevel level);
/* One mask cannot describe formats that were set differently per level; use the by-level getter in
   that case. */
DDS_C_API KLUV_Config_LogPrintFormat KLUV_Config_Logger_get_print_format(KLUV_Config_Logger *self);
DDS_C_API KLUV_Config_LogPrintFormat KLUV_Config_Logger_get_print_format_by_log_level(KLUV_Config_Logger *self,
                                                                                      KLUV_Config_LogLevel level);

/* Raw instrumentation masks (not rounded to a verbosity). */
DDS_C_API void KLUV_Config_Logger_set_security_instrumentation_mask(DDS_UnsignedLong mask);
DDS_C_API void KLUV_Config_Logger_set_security_category_instrumentation_mask(DDS_UnsignedLong mask);
DDS_C_API DDS_UnsignedLong KLUV_Config_Logger_get_security_instrumentation_mask(void);
DDS_C_API DDS_UnsignedLong KLUV_Config_Logger_get_security_category_instrumentation_mask(void);
DDS_C_API void KLUV_Config_Logger_set_user_instrumentation_mask(DDS_UnsignedLong mask);

/* The clock (a core clock object) that stamps messages. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_clock(void *clock);
/* Applies a logging QoS policy: verbosity of its category, print format,
 * and its output (file, rotating file set or standard output). */
DDS_C_API DDS_Boolean KLUV_Config_Logger_configure_from_qos_policy(const struct DDS_LoggingQosPolicy *policy);

/* Output. A NULL stream, file name or device returns output to the standard
 * output; a file set of (NULL, NULL, 0, 0) is removed. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file(KLUV_Config_Logger *self, FILE *out);
DDS_C_API FILE *KLUV_Config_Logger_get_output_file(KLUV_Config_Logger *self);
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file_name(KLUV_Config_Logger *self, const char *file_name);
/* The file set is described by a name prefix and suffix around a varying part, with limits on
   capacity and on the number of files. Both limits are signed, and 0 for both belongs to the
   removal form. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_file_set(KLUV_Config_Logger *self, const char *file_preffix,
                                                             const char *file_suffix, DDS_Long max_capacity,
                                                             DDS_Long max_files);
/* The device is passed by pointer and stays the application's, so it must remain valid until it
   has been replaced or removed; freeing it earlier would leave the logger calling through a
   dangling pointer. */
DDS_C_API DDS_Boolean KLUV_Config_Logger_set_output_device(KLUV_Config_Logger *self, KLUV_Config_LoggerDevice *device);
DDS_C_API KLUV_Config_LoggerDevice *KLUV_Config_Logger_get_output_device(KLUV_Config_Logger *self);

/* ---- User messages and syslog conversions --------------------------------------------- */

DDS_C_API void KLUV_Config_Logger_emergency(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_alert(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_critical(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_error(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_warning(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_notice(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_informational(KLUV_Config_Logger *self, const char *message);
DDS_C_API void KLUV_Config_Logger_debug(KLUV_Config_Logger *self, const char *message);

/* These four convert between the two scales, levels with levels and verbosities with verbosities.
   Passing a verbosity to a level conversion compiles, since all are integer typedefs, but gives a
   meaningless result. */
DDS_C_API KLUV_Config_LogLevel KLUV_Config_LogLevel_from_syslog_level(KLUV_Config_SyslogLevel level);
DDS_C_API KLUV_Config_SyslogLevel KLUV_Config_SyslogLevel_from_log_level(KLUV_Config_LogLevel level);
DDS_C_API KLUV_Config_LogVerbosity
KLUV_Config_LogVerbosity_from_syslog_verbosity(KLUV_Config_SyslogVerbosity verbosity);
DDS_C_API KLUV_Config_SyslogVerbosity
KLUV_Config_SyslogVerbosity_from_log_verbosity(KLUV_Config_LogVerbosity verbosity);
/* Case-insensitive name ("SILENT" to "DEBUG"); FALSE, out untouched, for
 * any other text. */
DDS_C_API DDS_Boolean KLUV_Config_SyslogVerbosity_from_string(KLUV_Config_SyslogVerbosity *out, const char *text);

/* ---- Versions, compliance masks and switches -------------------------------------- */

typedef struct KLUV_Config_LibraryVersion_t {
    DDS_Long major;
    DDS_Long minor;
    /* A character here, while the product version below stores its release as a number, so the two
       need different printf conversions. */
    char release;
    DDS_Long build;
} KLUV_Config_LibraryVersion_t;

/* Each part is one octet, so it is limited to 0 to 255. */
typedef struct DDS_ProductVersion_t {
    DDS_Octet major;
    DDS_Octet minor;
    DDS_Octet release;
    DDS_Octet revision;
} DDS_ProductVersion_t;

/* The version getters return pointers to const data: callers must neither modify nor free the
   result. */
DDS_C_API const char *KLUV_Config_Version_get_C_build_number_string(void);
DDS_C_API const char *KLUV_Config_Version_get_core_build_number_string(void);
DDS_C_API const KLUV_Config_LibraryVersion_t *KLUV_Config_Version_get_core_version(void);
DDS_C_API const KLUV_Config_LibraryVersion_t *KLUV_Config_Version_get_api_version(void);
DDS_C_API const DDS_ProductVersion_t *KLUV_Config_Version_get_product_version(void);
/* The core's build string and this library's, on two lines. */
DDS_C_API const char *KLUV_Config_Version_to_string(void);

DDS_C_API DDS_Boolean KLUV_Config_load_compliance_masks(void);
/* Setters take the whole mask, so to change one bit, read the current mask, alter the bit and
   write the result back. That sequence is not atomic, and concurrent callers could lose an update. */
DDS_C_API void KLUV_Config_set_xtypes_compliance_mask(DDS_UnsignedLong mask);
DDS_C_API DDS_UnsignedLong KLUV_Config_get_xtypes_compliance_mask(void);
DDS_C_API void KLUV_Config_set_rpc_compliance_mask(DDS_UnsignedLong mask);
DDS_C_API DDS_UnsignedLong KLUV_Config_get_rpc_compliance_mask(void);
DDS_C_API DDS_Boolean KLUV_Config_ActivityContext_set_attribute_mask(DDS_UnsignedLong mask);
/* Not offered: always FALSE. */
DDS_C_API DDS_Boolean KLUV_Utility_enable_function_history(DDS_Boolean enable);
/* With TRUE, a thread's library state (its worker) is released when the
 * thread ends. */
DDS_C_API void KLUV_Config_enable_automatic_tss_cleanup(DDS_Boolean enable);

DDS_C_END_DECLS

#endif
