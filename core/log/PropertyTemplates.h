// Core templates of the property readers, plug-in configuration and the
// heap and formatting failures they report.
#pragma once

#include "dds_c/dds_c_log.h"

// Exported ones are declared in dds_c/generic/dds_c_namevalue_support_TSeq.h.
extern const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_ss;
extern const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_PROPERTY_sssss;
extern const OVXLogMessageTemplate OVX_LOG_BAD_STRING_FORMAT_ss;
extern const OVXLogMessageTemplate OVX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss;
extern const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_ss;
extern const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_ss;
extern const OVXLogMessageTemplate OVX_LOG_FINALIZE_s;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd;
