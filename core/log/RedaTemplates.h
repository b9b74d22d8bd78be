// Messages of the infrastructure module: workers and their objects, buffer
// pools.
// Declares the templates the public headers do not.
#pragma once

#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s;
extern const OVXLogMessageTemplate REDA_LOG_FAST_BUFFER_POOL_BAD_RETURN_pss;
extern const OVXLogMessageTemplate REDA_LOG_FAST_BUFFER_POOL_WRITTEN_AFTER_RETURN_ps;
