// Prints what the operating-system layer reports about its own faults, under
// its module and with the file and line where the fault was seen.
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/log/OsapiTemplates.h"
#include "core/osapi/Report.h"

#include "dds_c/dds_c_log.h"

namespace {

constexpr std::uint32_t kLevel = OVX_LOG_BIT_EXCEPTION;

template <typename... Args>
void print(const OVXOsapiReport &r, const OVXLogMessageTemplate &tmpl, Args... args) {
    OVXLogMessage_printWithParams(-1, kLevel, OVXLogModule_getId(OVX_LOG_MODULE_OVXOsapiLog), r.file, r.line, r.method,
                                  &tmpl, args...);
}

void printReport(const OVXOsapiReport &r) {
    if (!OVXLogModule_isEnabled(OVX_LOG_MODULE_OVXOsapiLog, 0xffffffffu, kLevel)) {
        return;
    }
    switch (r.kind) {
        case OVXOsapiReportKind::HEAP_BAD_ALIGNMENT:
            print(r, OVX_OSAPI_MEMORY_LOG_BAD_ALIGNMENT_d, static_cast<int>(r.number));
            break;
        case OVXOsapiReportKind::HEAP_NOT_LIVE:
            print(r, OVX_OSAPI_MEMORY_LOG_NOT_LIVE_ps, r.block, r.text);
            break;
        case OVXOsapiReportKind::OUT_OF_RESOURCES:
            print(r, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, r.method);
            break;
        case OVXOsapiReportKind::EXCEPTION:
            print(r, OVX_LOG_ANY_FAILURE_ss, "exception at the C interface: ", r.text);
            break;
    }
}

// Every program links the library's objects whole, so this runs at load
// time; ADVLOGLogger_registerOsapiReports registers again for a program
// that would link an archive and drop this object otherwise.
[[maybe_unused]] const bool g_registered = (OVXOsapi_setReportFunction(printReport), true);

}  // namespace

void ADVLOGLogger_registerOsapiReports() { OVXOsapi_setReportFunction(printReport); }
