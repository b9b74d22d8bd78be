// Messages of the CDR layer.
#include "dds_c/dds_c_log.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
const OVXLogMessageTemplate OVX_CDR_LOG_SERIALIZE_FAILURE_s = {0x010108, "Failed to serialize %s\n"};
}
