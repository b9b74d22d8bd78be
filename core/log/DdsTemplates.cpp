// The DDS layer's own messages, printed with the "ERROR:" prefix.
#include "dds_c/dds_c_log.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_s = {0x0f0001, "ERROR: Bad parameter: %s\n"};
const OVXLogMessageTemplate DDS_LOG_GET_FAILURE_s = {0x0f0002, "ERROR: Failed to get %s\n"};
const OVXLogMessageTemplate DDS_LOG_SET_FAILURE_s = {0x0f0003, "ERROR: Failed to set %s\n"};
const OVXLogMessageTemplate DDS_LOG_COPY_FAILURE_s = {0x0f0004, "ERROR: Failed to copy %s\n"};
const OVXLogMessageTemplate DDS_LOG_OUT_OF_RESOURCES_s = {0x0f0005, "ERROR: Out of resources for %s\n"};
const OVXLogMessageTemplate DDS_LOG_SEQUENCE_NOT_OWNER = {0x0f0006, "ERROR: Sequence does not own element buffer\n"};
const OVXLogMessageTemplate DDS_LOG_CREATE_FAILURE_s = {0x0f0101, "ERROR: Failed to create %s\n"};
const OVXLogMessageTemplate DDS_LOG_INITIALIZE_FAILURE_s = {0x0f0102, "ERROR: Failed to initialize %s\n"};
}
