// Core templates of the QoS policy checks, conversions and parsers.
#pragma once

#include "dds_c/dds_c_log.h"

// A namespace-scope const has internal linkage in C++ unless declared extern first, so the
// defining source must include this header for other files to link against its templates.
extern const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_QOS_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_COPY_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_NOT_SUPPORTED_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_s;
extern const OVXLogMessageTemplate OVX_LOG_ANY_s;
extern const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_VALUE_sd;
