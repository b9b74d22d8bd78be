/*
 * Defines message templates, each pairing a numeric code with a printf-style text that the
 * printers in Log.cpp fill in.
 */
#include "core/log/FactoryTemplates.h"

const OVXLogMessageTemplate OVX_LOG_FAILED_TO_OPEN_TEMPLATE = {0x010601, "Failed to open %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CLOSE_TEMPLATE = {0x010602, "Failed to close %s\n"};
const OVXLogMessageTemplate OVX_LOG_CONFIG_FAILURE_TEMPLATE = {0x010603, "Failed to configure %s\n"};
// Passes the caller's text through without adding a newline.
const OVXLogMessageTemplate OVX_LOG_USER_TEMPLATE = {0x010604, "%s"};
const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s = {
    0x010606, "Failed to associate worker '%s' with the calling thread\n"};
