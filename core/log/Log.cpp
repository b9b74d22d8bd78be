#include "core/log/Log.h"

#include "core/log/AdvLogger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

extern "C" {
DDS_UnsignedLong DDSLog_g_instrumentationMask = OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION;
DDS_UnsignedLong DDSLog_g_submoduleMask = DDS_SUBMODULE_MASK_ALL;

const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_s = {0x0f0001, "ERROR: Bad parameter: %s\n"};
const OVXLogMessageTemplate DDS_LOG_GET_FAILURE_s = {0x0f0002, "ERROR: Failed to get %s\n"};
const OVXLogMessageTemplate DDS_LOG_SET_FAILURE_s = {0x0f0003, "ERROR: Failed to set %s\n"};
const OVXLogMessageTemplate DDS_LOG_COPY_FAILURE_s = {0x0f0004, "ERROR: Failed to copy %s\n"};
const OVXLogMessageTemplate DDS_LOG_OUT_OF_RESOURCES_s = {0x0f0005, "ERROR: Out of resources for %s\n"};
const OVXLogMessageTemplate DDS_LOG_SEQUENCE_NOT_OWNER = {0x0f0006, "ERROR: Sequence does not own element buffer\n"};

const OVXLogMessageTemplate OVX_LOG_ASSERT_FAILURE_s = {0x010001, "ASSERT FAILURE: %s\n"};
const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_s = {0x010002, "FAILURE: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILURE_TEMPLATE = {0x010003, "FAILURE: %s\n"};
const OVXLogMessageTemplate OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE = {0x010004, "Bad parameter: %s\n"};
const OVXLogMessageTemplate OVX_LOG_EMPTY_TEMPLATE = {0x010005, "%s"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE = {0x010006, "Failed to allocate: %s\n"};

// Core templates of the threading, worker and condition layers.
const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_s = {0x010010, "Failed to create %s\n"};
const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_ss = {0x010011, "Failed to create %s%s\n"};
const OVXLogMessageTemplate OVX_LOG_DESTRUCTION_FAILURE_s = {0x010012, "Failed to destroy %s\n"};
const OVXLogMessageTemplate OVX_LOG_INIT_FAILURE_s = {0x010013, "Failed to initialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_s = {0x010014, "Failed to get %s\n"};
const OVXLogMessageTemplate OVX_LOG_SET_FAILURE_s = {0x010015, "Failed to set %s\n"};
const OVXLogMessageTemplate OVX_LOG_ENABLE_FAILURE_s = {0x010016, "Failed to enable %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CREATE_TEMPLATE = {0x010017, "Failed to create %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_DELETE_TEMPLATE = {0x010018, "Failed to delete %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE = {0x010019, "Failed to initialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_GET_TEMPLATE = {0x01001a, "Failed to get %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_SET_TEMPLATE = {0x01001b, "Failed to set %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ADD_TEMPLATE = {0x01001c, "Failed to add %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ASSERT_TEMPLATE = {0x01001d, "Failed to assert %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOCK_TEMPLATE = {0x01001e, "Failed to lock %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE = {0x01001f, "Failed to unlock %s\n"};
const OVXLogMessageTemplate OVX_LOG_MUTEX_TAKE_FAILURE = {0x010020, "Failed to take mutex\n"};
const OVXLogMessageTemplate OVX_LOG_MUTEX_GIVE_FAILURE = {0x010021, "Failed to give mutex\n"};
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d = {0x010022, "Out of heap for a structure of %d bytes\n"};
const OVXLogMessageTemplate REDA_LOG_WORKER_CREATE_OBJECT_FAILURE = {0x010023, "Failed to create the worker's object\n"};
const OVXLogMessageTemplate REDA_LOG_WORKER_GET_OBJECT_FAILURE = {0x010024, "Failed to get the worker's object\n"};
const OVXLogMessageTemplate DDS_LOG_CREATE_FAILURE_s = {0x0f0101, "ERROR: Failed to create %s\n"};
const OVXLogMessageTemplate DDS_LOG_INITIALIZE_FAILURE_s = {0x0f0102, "ERROR: Failed to initialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_TEMPLATE = {0x010101, "Out of resources: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE = {0x010102, "Failed to convert %s\n"};
const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_uu = {0x010103, "Insufficient space: need %u, have %u\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_RETURN_TEMPLATE = {0x010104, "Failed to return %s\n"};
const OVXLogMessageTemplate OVX_LOG_INVALID_s = {0x010105, "Invalid %s\n"};
const OVXLogMessageTemplate OVX_LOG_ADD_FAILURE_s = {0x010106, "Failed to add %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FIND_TEMPLATE = {0x010107, "Failed to find %s\n"};
const OVXLogMessageTemplate OVX_CDR_LOG_SERIALIZE_FAILURE_s = {0x010108, "Failed to serialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd = {0x010201, "Insufficient space: %d, %d\n"};
const OVXLogMessageTemplate OVX_LOG_MALLOC_FAILURE_d = {0x010202, "Failed to allocate %d bytes\n"};
const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE = {0x010203, "Out of resources: failed to %s\n"};
}

namespace {

std::mutex g_outputMutex;
OVXLogMessageHook g_hook = nullptr;
void *g_hookParam = nullptr;

std::string formatV(const char *format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        return std::string(format);
    }
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void emit(int level, int module, const char *file, int line, const char *method, DDS_Long code,
          const std::string &text) {
    OVXLogRecord record{level, module, file, line, method, code, text.c_str(), nullptr,
                        OVXLog_facilityOfI(module, code)};
    const std::string formatted = OVXLog_formatLineI(record);
    record.formatted = formatted.c_str();
    {
        std::lock_guard<std::mutex> lock(g_outputMutex);
        if (g_hook != nullptr && g_hook(&record, g_hookParam)) {
            return;
        }
    }
    // Outside the hook's lock: an output may itself log.
    OVXLog_writeI(record);
}

}  // namespace

OVXLogMessageHook OVXLog_setMessageHook(OVXLogMessageHook hook, void *param, void **previousParam) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    OVXLogMessageHook previous = g_hook;
    if (previousParam != nullptr) {
        *previousParam = g_hookParam;
    }
    g_hook = hook;
    g_hookParam = param;
    return previous;
}

extern "C" DDS_C_API void OVXLogMessage_printWithParams(
    int, int level, int module, const char *file, int line, const char *method,
    const OVXLogMessageTemplate *tmpl, ...) {
    if (tmpl == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, tmpl);
    std::string text = formatV(tmpl->text, ap);
    va_end(ap);
    emit(level, module, file, line, method, tmpl->code, text);
}

extern "C" DDS_C_API void OVXLogMessageParamString_printWithParams(
    int, int level, int module, const char *file, int line, const char *method,
    const OVXLogMessageTemplate *tmpl, const char *format, ...) {
    if (tmpl == nullptr || format == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    std::string param = formatV(format, ap);
    va_end(ap);
    std::string text;
    const char *t = tmpl->text;
    // The template carries exactly one %s: substitute the built parameter
    // without giving it to printf again (it may contain '%').
    const char *pos = std::strstr(t, "%s");
    if (pos != nullptr) {
        text.assign(t, static_cast<std::size_t>(pos - t));
        text += param;
        text += pos + 2;
    } else {
        text = std::string(t) + param;
    }
    emit(level, module, file, line, method, tmpl->code, text);
}

extern "C" DDS_C_API void OVXLogParamString_printWithParams(
    int, int level, int module, const char *file, int line, const char *method,
    const char *format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    std::string text = formatV(format, ap);
    va_end(ap);
    emit(level, module, file, line, method, 0, text);
}

extern "C" DDS_C_API int OVXLogString_printWithParams(
    int, int level, int module, const char *file, int line, const char *method,
    const char *text, std::size_t length) {
    if (text == nullptr) {
        return 0;
    }
    std::size_t n = 0;
    while (n < length && text[n] != '\0') {
        ++n;
    }
    emit(level, module, file, line, method, 0, std::string(text, n));
    return 1;
}
