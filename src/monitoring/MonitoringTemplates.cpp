// The log message templates of monitoring, defined once for the host and
// the library to share.
#include "src/monitoring/MonitoringTemplates.h"

// Pairs message numbers with printf-style texts. A text with %s needs one string argument from the
// logging call, while ParticipantMonitoring.cpp passes 0 for those without a placeholder. The
// numbers have gaps, such as 0x0D0005 followed by 0x0D0010, so a position in the list says nothing
// about a number.
const OVXLogMessageTemplate DDS_LOG_MONITORING_ATTACH_FAILURE_s = {0x0D0001, "Failed to attach %s\n"};
const OVXLogMessageTemplate DDS_LOG_MONITORING_DETACH_FAILURE_s = {0x0D0002, "Failed to detach %s\n"};
const OVXLogMessageTemplate DDS_LOG_MONITORING_RELEASE_FAILURE = {0x0D0003, "Failed to release record\n"};
const OVXLogMessageTemplate DDS_LOG_MONITORING_LIBRARY_NOT_ATTACHED = {0x0D0004, "Library is not attached\n"};
const OVXLogMessageTemplate DDS_LOG_PARTICIPANT_ENABLED_ERROR = {0x0D0005,
                                                                 "ERROR: participant has already been enabled\n"};
const OVXLogMessageTemplate OVX_LOG_LIBRARY_MISMATCH_TEMPLATE = {0x0D0010, "Library mismatch: %s"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PUSH_TEMPLATE = {0x0D0012, "Failed to push %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PROCESS_TEMPLATE = {0x0D0014, "Failed to process %s\n"};
const OVXLogMessageTemplate OVX_LOG_PRECONDITION_FAILURE_s = {0x0D0019, "Precondition not met: %s\n"};
