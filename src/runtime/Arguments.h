// The first check of every public operation: a required argument that is
// NULL is logged as a bad parameter under the operation's name.
#pragma once

#include "dds_c/dds_c_log.h"

// True (and logged) when argument is NULL.
inline bool DDS_Argument_isMissingI(const void *argument, DDS_UnsignedLong submodule, const char *method,
                                    const char *name) {
    if (argument != nullptr) {
        return false;
    }
    DDSLog_exception(submodule, method, DDS_LOG_BAD_PARAMETER_s, name);
    return true;
}
