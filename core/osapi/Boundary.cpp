#include "core/osapi/Boundary.h"

#include <exception>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"

void OVXOsapi_logBoundaryException(const char *method) noexcept {
    if (method == nullptr) {
        method = "(exported function)";
    }
    // Rethrowing the handled exception copies nothing: it only selects the
    // handler that names it.
    try {
        throw;
    } catch (const std::bad_alloc &) {
        OVXLog_moduleMessage(OVXOsapiLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, method);
    } catch (const std::exception &e) {
        OVXLog_moduleMessage(OVXOsapiLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss,
                             "exception at the C interface: ", e.what());
    } catch (...) {
        OVXLog_moduleMessage(OVXOsapiLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss,
                             "exception at the C interface: ", "unknown");
    }
}
