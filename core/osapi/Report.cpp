// The OS layer's report hook. It is one per process: the layer sits below
// the logger, which installs it once.
#include "core/osapi/Report.h"

#include <atomic>

namespace {

// Constant-initialised, so a report raised while other objects are still
// being constructed at load time reads a defined value.
constinit std::atomic<OVXOsapiReportFunction> g_reportFunction{nullptr};

}  // namespace

void OVXOsapi_setReportFunction(OVXOsapiReportFunction function) noexcept {
    g_reportFunction.store(function, std::memory_order_release);
}

void OVXOsapi_report(const OVXOsapiReport &report) noexcept {
    const OVXOsapiReportFunction function = g_reportFunction.load(std::memory_order_acquire);
    if (function != nullptr) {
        function(report);
    }
}
