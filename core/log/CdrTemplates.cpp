// Messages of the CDR layer.
#include "core/log/CdrTemplates.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
const OVXLogMessageTemplate OVX_CDR_LOG_SERIALIZE_FAILURE_s = {0x010108, "Failed to serialize %s\n"};
}

const OVXLogMessageTemplate OVX_CDR_LOG_DESERIALIZE_FAILURE_s = {0x010109, "Failed to deserialize %s\n"};
const OVXLogMessageTemplate OVX_CDR_LOG_INVALID_ENCAPSULATION_ID_d = {0x01010A, "Invalid encapsulation id %d\n"};
