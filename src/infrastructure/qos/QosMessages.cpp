// The messages of the participant factory and of the entities' QoS: one
// table, here below every area that logs them. Declared in the public
// headers (applications and the C templates use them): exported.
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_publication.h"

extern "C" {
// The letters that end a name list the arguments its text takes, in order: d for an integer, s for
// a string. A log call must pass exactly those, so a change to the text has to go with a change of
// the name and of the callers. Here the one integer is the count of participants still left.
const OVXLogMessageTemplate DDS_LOG_DESTRUCTION_FAILURE_OUTSTANDING_PARTICIPANTS_d = {
    0x020F0049,
    "ERROR: Failed to delete the DomainParticipantFactory instance. Not all the participants created were destroyed "
    "(%d left).\n"};
// The g stands for four arguments, the words of the GUID, so a call passes six values: the index,
// the name and four words, each padded to eight hex digits.
const OVXLogMessageTemplate DDS_LOG_IDENTIFY_OUTSTANDING_PARTICIPANT_dsg = {
    0x020F004A, "\t%d) DomainParticipant %s with GUID (0x%08X,0x%08X,0x%08X:0x%08X) was not destroyed.\n"};
const OVXLogMessageTemplate DDS_LOG_STARTED_KLUV_VERSION_s = {0x020F004B, "Welcome to KLUV\n%s\r\n"};
const OVXLogMessageTemplate DDS_LOG_PRINTING_QOS_FAILURE_s = {0x020F004C, "ERROR: could not log '%s' QoS object\n"};
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_QOS = {0x020F004D, "ERROR: Inconsistent QoS\n"};
const OVXLogMessageTemplate DDS_LOG_NOT_FOUND_s = {0x020F004E, "ERROR: %s not found\n"};
// Two strings joined by a double colon: "A" and "B" give 'A::B'.
const OVXLogMessageTemplate DDS_LOG_PROFILE_NOT_FOUND_ss = {0x020F004F, "ERROR: Profile '%s::%s' not found\n"};
const OVXLogMessageTemplate DDS_LOG_LOAD_PROFILE_FAILURE = {0x020F0050, "ERROR: loading profiles\n"};
// The value comes before the bounds: "x", 7, 1, 5 gives "x is 7, expected range: 1 to 5".
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_WITH_RANGE_sddd = {
    0x020F0051, "inconsistent QoS policy: %s is %d, expected range: %d to %d\n"};
// The argument is the length needed, not the length the caller gave.
const OVXLogMessageTemplate DDS_LOG_BUFFER_TOO_SMALL_d = {0x020F0052, "buffer must be at least length %d\n"};
const OVXLogMessageTemplate DDS_LOG_LIBRARY_NOT_FOUND_s = {0x020F0053, "ERROR: Profile library '%s' not found\n"};
// The ids leave a gap here, from 0x020F0053 to 0x020F0070, so the next id can't be found by
// counting entries.
const OVXLogMessageTemplate DDS_LOG_UNSUPPORTED_s = {0x020F0070, "unsupported %s\n"};
// The third argument is the text between the two policies: "a", 5, ">", "b", 3 gives "a (5) > b
// (3)".
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd = {
    0x020F0071, "inconsistent QoS policies: %s (%d) %s %s (%d). \n"};
const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_PROPERTY = {0x020F0072, "inconsistent QoS property\n"};
}
