// Messages of the infrastructure module: workers and their objects.
// Declares the templates the public headers do not.
#pragma once

#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s;
