// What the C boundary reports when it catches an exception: the operation
// and what was thrown, logged once through the OS layer's report hook.
#include "core/osapi/Boundary.h"

#include <exception>
#include <new>

#include "core/osapi/Report.h"

void OVXOsapi_logBoundaryException(const char *method) noexcept {
    if (method == nullptr) {
        method = "(exported function)";
    }
    // Rethrowing the handled exception copies nothing: it only selects the
    // handler that names it.
    try {
        throw;
    } catch (const std::bad_alloc &) {
        OVXOsapi_report({OVXOsapiReportKind::OUT_OF_RESOURCES, __FILE__, __LINE__, method, 0, nullptr, nullptr});
    } catch (const std::exception &e) {
        OVXOsapi_report({OVXOsapiReportKind::EXCEPTION, __FILE__, __LINE__, method, 0, nullptr, e.what()});
    } catch (...) {
        OVXOsapi_report({OVXOsapiReportKind::EXCEPTION, __FILE__, __LINE__, method, 0, nullptr, "unknown"});
    }
}
