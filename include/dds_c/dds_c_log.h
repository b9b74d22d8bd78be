/* Log message templates and the core logging entry points that the C
 * templates (sequences, typed writers and readers) call from application
 * code. */
#ifndef dds_c_log_h
#define dds_c_log_h

#include "dds_c/dds_c_types.h"

DDS_C_BEGIN_DECLS

/* A log message template: a message code followed by a printf-style text. */
typedef struct OVXLogMessageTemplate {
    DDS_Long code;
    const char *text;
} OVXLogMessageTemplate;

/* Level bits of the instrumentation masks. */
#define OVX_LOG_BIT_FATAL 0x1
#define OVX_LOG_BIT_EXCEPTION 0x2
#define OVX_LOG_BIT_WARN 0x4
#define OVX_LOG_BIT_LOCAL 0x8
#define OVX_LOG_BIT_REMOTE 0x10
#define OVX_LOG_BIT_PERIODIC 0x20

/* Module identifier of this library's messages. */
#define DDS_LOG_MODULE_ID 0xf0000

/* Instrumentation (level) and submodule masks of this library's module.
 * Every thread that logs reads them: read and write them through
 * DDSLog_getMask and DDSLog_setMask, which are relaxed atomic accesses. */
extern DDS_C_API DDS_UnsignedLong DDSLog_g_instrumentationMask;
extern DDS_C_API DDS_UnsignedLong DDSLog_g_submoduleMask;

#if defined(__GNUC__) || defined(__clang__)
#define DDSLog_getMask(MASK) __atomic_load_n(&(MASK), __ATOMIC_RELAXED)
#define DDSLog_setMask(MASK, VALUE) __atomic_store_n(&(MASK), (DDS_UnsignedLong)(VALUE), __ATOMIC_RELAXED)
#else
#define DDSLog_getMask(MASK) (MASK)
#define DDSLog_setMask(MASK, VALUE) ((void)((MASK) = (DDS_UnsignedLong)(VALUE)))
#endif

/* Whether this library's module logs LEVEL for SUBMODULE. */
#define DDSLog_isEnabled(LEVEL, SUBMODULE) \
    ((DDSLog_getMask(DDSLog_g_instrumentationMask) & (LEVEL)) && (DDSLog_getMask(DDSLog_g_submoduleMask) & (SUBMODULE)))

/* Writes one message made from a template and its printf parameters. The
 * caller has already tested the masks. */
DDS_C_API void OVXLogMessage_printWithParams(int instrument, int level, int module, const char *file, int line,
                                             const char *method, const OVXLogMessageTemplate *tmpl, ...);

/* Writes one message from a template whose single %s parameter is itself
 * built from a printf format and its arguments. */
DDS_C_API void OVXLogMessageParamString_printWithParams(int instrument, int level, int module, const char *file,
                                                        int line, const char *method, const OVXLogMessageTemplate *tmpl,
                                                        const char *format, ...);

/* Writes one message made from a printf format and its arguments. */
DDS_C_API void OVXLogParamString_printWithParams(int instrument, int level, int module, const char *file, int line,
                                                 const char *method, const char *format, ...);

/* Writes a plain string of the given length (NUL excluded) to the log
 * output. Returns 1 on success, 0 on failure. */
DDS_C_API int OVXLogString_printWithParams(int instrument, int level, int module, const char *file, int line,
                                           const char *method, const char *text, size_t length);

/* This library's templates. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_GET_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SET_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_COPY_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_OUT_OF_RESOURCES_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_NOT_OWNER;

/* Core templates used by the C templates. */
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_ASSERT_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILURE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_EMPTY_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE;

/* Core templates of the threading, worker and condition layers. */
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_ss;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_DESTRUCTION_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_INIT_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_SET_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_ENABLE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CREATE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_DELETE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_GET_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_SET_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ADD_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ASSERT_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOCK_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_MUTEX_TAKE_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_MUTEX_GIVE_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d;
extern DDS_C_API const OVXLogMessageTemplate REDA_LOG_WORKER_CREATE_OBJECT_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate REDA_LOG_WORKER_GET_OBJECT_FAILURE;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_CREATE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INITIALIZE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_uu;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_RETURN_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_INVALID_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_ADD_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FIND_TEMPLATE;
extern DDS_C_API const OVXLogMessageTemplate OVX_CDR_LOG_SERIALIZE_FAILURE_s;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_MALLOC_FAILURE_d;
extern DDS_C_API const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE;

/* Logs a template message at LEVEL for SUBMODULE of this library's module,
 * only when both masks enable it; nothing is formatted otherwise. */
#define DDSLog_message(LEVEL, SUBMODULE, METHOD, TEMPLATE, ...)                                                      \
    do {                                                                                                             \
        if (DDSLog_isEnabled((LEVEL), (SUBMODULE))) {                                                                \
            OVXLogMessage_printWithParams(-1, (LEVEL), DDS_LOG_MODULE_ID, __FILE__, __LINE__, (METHOD), &(TEMPLATE), \
                                          __VA_ARGS__);                                                              \
        }                                                                                                            \
    } while (0)

#define DDSLog_exception(SUBMODULE, METHOD, TEMPLATE, ...) \
    DDSLog_message(OVX_LOG_BIT_EXCEPTION, SUBMODULE, METHOD, TEMPLATE, __VA_ARGS__)
#define DDSLog_warn(SUBMODULE, METHOD, TEMPLATE, ...) \
    DDSLog_message(OVX_LOG_BIT_WARN, SUBMODULE, METHOD, TEMPLATE, __VA_ARGS__)

/* Same, for a template built from a printf format. */
#define DDSLog_messageParamString(LEVEL, SUBMODULE, METHOD, TEMPLATE, ...)                                         \
    do {                                                                                                           \
        if (DDSLog_isEnabled((LEVEL), (SUBMODULE))) {                                                              \
            OVXLogMessageParamString_printWithParams(-1, (LEVEL), DDS_LOG_MODULE_ID, __FILE__, __LINE__, (METHOD), \
                                                     &(TEMPLATE), __VA_ARGS__);                                    \
        }                                                                                                          \
    } while (0)

/* Same, for a plain printf format. */
#define DDSLog_paramString(LEVEL, SUBMODULE, METHOD, ...)                                                   \
    do {                                                                                                    \
        if (DDSLog_isEnabled((LEVEL), (SUBMODULE))) {                                                       \
            OVXLogParamString_printWithParams(-1, (LEVEL), DDS_LOG_MODULE_ID, __FILE__, __LINE__, (METHOD), \
                                              __VA_ARGS__);                                                 \
        }                                                                                                   \
    } while (0)

/* Submodule bits of this library's module. */
#define DDS_SUBMODULE_MASK_SEQUENCE 0x1
#define DDS_SUBMODULE_MASK_STRING 0x2
#define DDS_SUBMODULE_MASK_INFRASTRUCTURE 0x4
#define DDS_SUBMODULE_MASK_DOMAIN 0x8
#define DDS_SUBMODULE_MASK_DATA 0x10
#define DDS_SUBMODULE_MASK_TOPIC 0x20
#define DDS_SUBMODULE_MASK_SUBSCRIPTION 0x40
#define DDS_SUBMODULE_MASK_PUBLICATION 0x80
#define DDS_SUBMODULE_MASK_BUILTIN 0x100
#define DDS_SUBMODULE_MASK_TYPECODE 0x1000
#define DDS_SUBMODULE_MASK_SQLFILTER 0x2000
#define DDS_SUBMODULE_MASK_BUILTINTYPES 0x10000
#define DDS_SUBMODULE_MASK_XML 0x20000
#define DDS_SUBMODULE_MASK_DYNAMICDATA 0x40000
#define DDS_SUBMODULE_MASK_TYPEOBJECT 0x400000
#define DDS_SUBMODULE_MASK_INTERPRETER 0x800000
#define DDS_SUBMODULE_MASK_ALL 0xffffffffu

DDS_C_END_DECLS

#endif
