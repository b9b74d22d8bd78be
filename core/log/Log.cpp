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
