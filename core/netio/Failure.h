// The one shape of a failure the network layer logs: the operation, what it
// was doing and why it failed.
#pragma once

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"

inline void OVXNetio_logFailure(const char *method, const char *what, const char *detail) {
    OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss, what, detail);
}

// The text of a system error, in buffer. Out of descriptors, it names the
// limit that was met (the process's, or the system's): "Too many open
// files" alone does not tell which limit to raise, nor to what.
inline const char *OVXNetio_errorText(int error, char *buffer, std::size_t size) {
    if (error == EMFILE) {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            std::snprintf(buffer, size, "%s (the process's limit of open descriptors, %llu, is reached)",
                          std::strerror(error), static_cast<unsigned long long>(limit.rlim_cur));
            return buffer;
        }
    } else if (error == ENFILE) {
        std::snprintf(buffer, size, "%s (the system's limit of open files is reached)", std::strerror(error));
        return buffer;
    }
    std::snprintf(buffer, size, "%s", std::strerror(error));
    return buffer;
}

// A failed system call, by the errno it set, at level (OVX_LOG_BIT_*).
inline void OVXNetio_logSystemFailure(const char *method, const char *what, int error,
                                      std::uint32_t level = OVX_LOG_BIT_EXCEPTION) {
    char text[160];
    OVXLog_moduleMessage(OVXNetioLog, level, method, OVX_LOG_ANY_FAILURE_ss, what,
                         OVXNetio_errorText(error, text, sizeof text));
}
