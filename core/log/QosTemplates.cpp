/*
 * Defines message templates, each a code with a printf-style text whose arguments the caller
 * supplies in the order of the conversions.
 */
#include "core/log/QosTemplates.h"

const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_QOS_TEMPLATE = {0x010040, "Inconsistent QoS: %s\n"};
const OVXLogMessageTemplate OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE = {0x010041, "Incompatible QoS: %s\n"};
const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE = {0x010042, "Inconsistent: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_COPY_TEMPLATE = {0x010043, "Failed to copy %s\n"};
const OVXLogMessageTemplate OVX_LOG_NOT_SUPPORTED_TEMPLATE = {0x010044, "Not supported: %s\n"};
const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_s = {0x010045, "Failed to parse %s\n"};
// The caller supplies the whole line except its newline.
const OVXLogMessageTemplate OVX_LOG_ANY_s = {0x010046, "%s\n"};
// The value goes through %d, so wider integers must be cast to int.
const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_VALUE_sd = {0x010047, "Unexpected value of %s: %d\n"};
