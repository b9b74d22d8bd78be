// Messages of the CDR layer that the public headers do not declare.
#pragma once

#include "dds_c/dds_c_log.h"

extern const OVXLogMessageTemplate OVX_CDR_LOG_DESERIALIZE_FAILURE_s;
extern const OVXLogMessageTemplate OVX_CDR_LOG_INVALID_ENCAPSULATION_ID_d;
