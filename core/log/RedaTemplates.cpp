// Messages of the infrastructure module: workers and their objects.
#include "core/log/RedaTemplates.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
const OVXLogMessageTemplate REDA_LOG_WORKER_CREATE_OBJECT_FAILURE = {0x010023, "Failed to create the worker's object\n"};
const OVXLogMessageTemplate REDA_LOG_WORKER_GET_OBJECT_FAILURE = {0x010024, "Failed to get the worker's object\n"};
}

const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s = {
    0x010606, "Failed to associate worker '%s' with the calling thread\n"};
