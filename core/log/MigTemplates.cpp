// Messages of the RTPS message layer.
#include "core/log/MigTemplates.h"

// The counter is read as %llu, so callers must pass exactly an unsigned long long; any other
// integer type needs a cast before it enters the varargs.
const OVXLogMessageTemplate MIG_LOG_MALFORMED_MESSAGE_sllu = {
    0x070001, "Malformed RTPS message refused: %s (%llu refused so far)\n"};
const OVXLogMessageTemplate MIG_LOG_MALFORMED_SUBMESSAGE_ssllu = {
    0x070002, "Malformed RTPS %s submessage refused: %s (%llu refused so far)\n"};
const OVXLogMessageTemplate MIG_LOG_PROTOCOL_REFUSED_sssllu = {
    0x070003, "RTPS %s ignored a %s submessage: %s (%llu ignored so far)\n"};
const OVXLogMessageTemplate MIG_LOG_PROTOCOL_FAILURE_ss = {0x070004, "RTPS %s failed: %s\n"};
