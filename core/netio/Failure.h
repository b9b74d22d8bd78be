// The one shape of a failure the network layer logs: the operation, what it
// was doing and why it failed.
#pragma once

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"

inline void OVXNetio_logFailure(const char *method, const char *what, const char *detail) {
    OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss, what, detail);
}
