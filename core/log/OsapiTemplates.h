// Messages of the OS layer: heap exhaustion, libraries, formatting.
// Declares the templates the public headers do not.
#pragma once

#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd;
extern const OVXLogMessageTemplate OVX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY;
extern const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_NOT_LIVE_ps;
extern const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_BAD_ALIGNMENT_d;
