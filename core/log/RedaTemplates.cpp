// Messages of the infrastructure module: workers and their objects, buffer
// pools.
#include "core/log/RedaTemplates.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
const OVXLogMessageTemplate REDA_LOG_WORKER_CREATE_OBJECT_FAILURE = {0x010023,
                                                                     "Failed to create the worker's object\n"};
const OVXLogMessageTemplate REDA_LOG_WORKER_GET_OBJECT_FAILURE = {0x010024, "Failed to get the worker's object\n"};
}

const OVXLogMessageTemplate REDA_LOG_WORKER_ASSOCIATE_THREAD_FAILURE_s = {
    0x010606, "Failed to associate worker '%s' with the calling thread\n"};
const OVXLogMessageTemplate REDA_LOG_FAST_BUFFER_POOL_BAD_RETURN_pss = {
    0x010607, "Buffer %p given back to pool \"%s\" ignored: %s\n"};
const OVXLogMessageTemplate REDA_LOG_FAST_BUFFER_POOL_WRITTEN_AFTER_RETURN_ps = {
    0x010608, "Buffer %p of pool \"%s\" was written after it was given back\n"};
