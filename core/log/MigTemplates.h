// Messages of the RTPS message layer (the MIGLog module).
#pragma once

#include "dds_c/dds_c_log.h"

// A datagram whose RTPS header is unusable: reason, refusals so far.
extern const OVXLogMessageTemplate MIG_LOG_MALFORMED_MESSAGE_sllu;
// A submessage that was refused: kind, reason, refusals of that kind so far.
extern const OVXLogMessageTemplate MIG_LOG_MALFORMED_SUBMESSAGE_ssllu;
// A protocol engine ignored a submessage: engine ("writer"/"reader"),
// submessage kind, reason, refusals so far.
extern const OVXLogMessageTemplate MIG_LOG_PROTOCOL_REFUSED_sssllu;
// A protocol engine could not do something: what, why.
extern const OVXLogMessageTemplate MIG_LOG_PROTOCOL_FAILURE_ss;
