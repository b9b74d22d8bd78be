/*
 * Defines message templates, each a code with a printf-style text that callers fill through
 * varargs.
 */
#include "core/log/TransportTemplates.h"

// Joins both strings directly; any separator must be part of one.
const OVXLogMessageTemplate OVX_LOG_ANY_ss = {0x010081, "%s%s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PARSE_TEMPLATE = {0x010083, "Failed to parse %s\n"};
const OVXLogMessageTemplate OVX_LOG_IGNORE_TEMPLATE = {0x010084, "Ignored: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOAD_TEMPLATE = {0x010085, "Failed to load %s\n"};
const OVXLogMessageTemplate OVX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY = {0x010086,
                                                                          "Failed to close library: %s\n"};
