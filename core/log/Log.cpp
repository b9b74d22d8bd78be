// Writing one message: building its text in a fixed buffer, giving it to
// the hook (tests, the logger) and printing it. Output is one mutex for
// the process, as the output stream is one.
#include "core/log/Log.h"

#include "core/log/AdvLogger.h"

#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
DDS_UnsignedLong DDSLog_g_instrumentationMask = OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION;
DDS_UnsignedLong DDSLog_g_submoduleMask = DDS_SUBMODULE_MASK_ALL;
}

// ---- Messages -------------------------------------------------------------------

namespace {

// The output is one stream for the process, and so is the hook that
// watches it.
std::mutex g_outputMutex;
OVXLogMessageHook g_hook = nullptr;
void *g_hookParam = nullptr;

thread_local int t_muted = 0;

void emit(int level, int module, const char *file, int line, const char *method, DDS_Long code, OVXLogText &text) {
    if (t_muted > 0) {
        return;
    }
    OVXLogRecord record{
        level, module, file, line, method, code, text.c_str(), nullptr, OVXLog_facilityOfI(module, code)};
    OVXLogText formatted;
    OVXLog_formatLineI(record, formatted);
    record.formatted = formatted.c_str(true);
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

OVXLogMuteScope::OVXLogMuteScope(bool active) : active_(active) {
    if (active_) {
        ++t_muted;
    }
}

OVXLogMuteScope::~OVXLogMuteScope() {
    if (active_) {
        --t_muted;
    }
}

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

extern "C" DDS_C_API void OVXLogMessage_printWithParams(int, int level, int module, const char *file, int line,
                                                        const char *method, const OVXLogMessageTemplate *tmpl, ...) {
    if (tmpl == nullptr) {
        return;
    }
    OVXLogText text;
    va_list ap;
    va_start(ap, tmpl);
    text.appendV(tmpl->text, ap);
    va_end(ap);
    emit(level, module, file, line, method, tmpl->code, text);
}

extern "C" DDS_C_API void OVXLogMessageParamString_printWithParams(int, int level, int module, const char *file,
                                                                   int line, const char *method,
                                                                   const OVXLogMessageTemplate *tmpl,
                                                                   const char *format, ...) {
    if (tmpl == nullptr || format == nullptr) {
        return;
    }
    OVXLogText param;
    va_list ap;
    va_start(ap, format);
    param.appendV(format, ap);
    va_end(ap);
    // The template carries exactly one %s: substitute the built parameter
    // without giving it to printf again (it may contain '%').
    OVXLogText text;
    const char *t = tmpl->text;
    const char *pos = std::strstr(t, "%s");
    if (pos != nullptr) {
        text.append(t, static_cast<std::size_t>(pos - t));
        text.append(param.c_str());
        text.append(pos + 2);
    } else {
        text.append(t);
        text.append(param.c_str());
    }
    emit(level, module, file, line, method, tmpl->code, text);
}

extern "C" DDS_C_API void OVXLogParamString_printWithParams(int, int level, int module, const char *file, int line,
                                                            const char *method, const char *format, ...) {
    if (format == nullptr) {
        return;
    }
    OVXLogText text;
    va_list ap;
    va_start(ap, format);
    text.appendV(format, ap);
    va_end(ap);
    emit(level, module, file, line, method, 0, text);
}

extern "C" DDS_C_API int OVXLogString_printWithParams(int, int level, int module, const char *file, int line,
                                                      const char *method, const char *text, std::size_t length) {
    if (text == nullptr) {
        return 0;
    }
    std::size_t n = 0;
    while (n < length && text[n] != '\0') {
        ++n;
    }
    OVXLogText buffer;
    buffer.append(text, n);
    emit(level, module, file, line, method, 0, buffer);
    return 1;
}
