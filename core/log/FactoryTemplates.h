// Core templates of the factory, logger and participant QoS layers.
#pragma once

#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_OPEN_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CLOSE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_CONFIG_FAILURE_TEMPLATE;
extern const OVXLogMessageTemplate OVX_LOG_USER_TEMPLATE;
extern const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s;
