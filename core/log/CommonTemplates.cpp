// Messages shared by every core module: failures to create, get, set, parse,
// lock or free something, named by the caller.
#include "core/log/CommonTemplates.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
// Each entry pairs a numeric code with a printf-style format. No two entries here share a code,
// and new ones must keep it so, because several share the same text. A namespace-scope const is
// internal to its source file in C++ unless declared extern beforehand, even inside this block, so
// an entry used elsewhere needs its extern declaration in the included header.
const OVXLogMessageTemplate OVX_LOG_ASSERT_FAILURE_s = {0x010001, "ASSERT FAILURE: %s\n"};
// Prints the same text as the next entry; only the codes, 0x010002 and 0x010003, tell the two
// apart.
const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_s = {0x010002, "FAILURE: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILURE_TEMPLATE = {0x010003, "FAILURE: %s\n"};
const OVXLogMessageTemplate OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE = {0x010004, "Bad parameter: %s\n"};
// Adds no prefix and no line end, so the caller's string must bring its own newline.
const OVXLogMessageTemplate OVX_LOG_EMPTY_TEMPLATE = {0x010005, "%s"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE = {0x010006, "Failed to allocate: %s\n"};
const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_s = {0x010010, "Failed to create %s\n"};
// The two strings are joined with no separator: "data" and "writer" give "Failed to create
// datawriter", so a space has to be part of an argument.
const OVXLogMessageTemplate OVX_LOG_CREATION_FAILURE_ss = {0x010011, "Failed to create %s%s\n"};
const OVXLogMessageTemplate OVX_LOG_DESTRUCTION_FAILURE_s = {0x010012, "Failed to destroy %s\n"};
const OVXLogMessageTemplate OVX_LOG_INIT_FAILURE_s = {0x010013, "Failed to initialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_s = {0x010014, "Failed to get %s\n"};
const OVXLogMessageTemplate OVX_LOG_SET_FAILURE_s = {0x010015, "Failed to set %s\n"};
const OVXLogMessageTemplate OVX_LOG_ENABLE_FAILURE_s = {0x010016, "Failed to enable %s\n"};
// Same text as OVX_LOG_CREATION_FAILURE_s, under code 0x010017 instead of 0x010010.
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CREATE_TEMPLATE = {0x010017, "Failed to create %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_DELETE_TEMPLATE = {0x010018, "Failed to delete %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_INITIALIZE_TEMPLATE = {0x010019, "Failed to initialize %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_GET_TEMPLATE = {0x01001a, "Failed to get %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_SET_TEMPLATE = {0x01001b, "Failed to set %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ADD_TEMPLATE = {0x01001c, "Failed to add %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ASSERT_TEMPLATE = {0x01001d, "Failed to assert %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOCK_TEMPLATE = {0x01001e, "Failed to lock %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE = {0x01001f, "Failed to unlock %s\n"};
// This text and the next take no parameters. OVXLog_moduleMessage puts a comma before its variadic
// arguments, so a call through it must still pass something after the template.
const OVXLogMessageTemplate OVX_LOG_MUTEX_TAKE_FAILURE = {0x010020, "Failed to take mutex\n"};
const OVXLogMessageTemplate OVX_LOG_MUTEX_GIVE_FAILURE = {0x010021, "Failed to give mutex\n"};
const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_TEMPLATE = {0x010101, "Out of resources: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CONVERT_TYPE_TEMPLATE = {0x010102, "Failed to convert %s\n"};
// The size needed comes first, then the size available: 100 and 64 give "need 100, have 64".
// Swapped arguments would still print, with the wrong meaning.
const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_uu = {0x010103,
                                                                     "Insufficient space: need %u, have %u\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_RETURN_TEMPLATE = {0x010104, "Failed to return %s\n"};
const OVXLogMessageTemplate OVX_LOG_INVALID_s = {0x010105, "Invalid %s\n"};
const OVXLogMessageTemplate OVX_LOG_ADD_FAILURE_s = {0x010106, "Failed to add %s\n"};
// The codes that follow this one, 0x010108 to 0x01010A, belong to the CDR templates, so this run
// cannot simply be continued.
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FIND_TEMPLATE = {0x010107, "Failed to find %s\n"};
// Unlike the _uu form, the text does not say which number is which, and both are signed.
const OVXLogMessageTemplate OVX_LOG_INSUFFICIENT_SPACE_FAILURE_dd = {0x010201, "Insufficient space: %d, %d\n"};
// %d reads an int, so a size_t byte count has to be converted by the caller.
const OVXLogMessageTemplate OVX_LOG_MALLOC_FAILURE_d = {0x010202, "Failed to allocate %d bytes\n"};
// The argument completes "failed to", so it is a verb phrase such as "open the file", not a noun.
const OVXLogMessageTemplate OVX_LOG_OUT_OF_RESOURCES_FAILURE_TEMPLATE = {0x010203, "Out of resources: failed to %s\n"};
}

// From here on the entries are outside the extern "C" block.
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_OPEN_TEMPLATE = {0x010601, "Failed to open %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_CLOSE_TEMPLATE = {0x010602, "Failed to close %s\n"};
const OVXLogMessageTemplate OVX_LOG_CONFIG_FAILURE_TEMPLATE = {0x010603, "Failed to configure %s\n"};
// Same bare format as OVX_LOG_EMPTY_TEMPLATE under its own code. Passing text as the argument of
// %s keeps percent signs in it from being read as conversions.
const OVXLogMessageTemplate OVX_LOG_USER_TEMPLATE = {0x010604, "%s"};
const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_ss = {0x010380, "FAILURE: %s%s\n"};
const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_PROPERTY_sssss = {
    0x010381,
    "Unexpected property: %s%s. Closest valid property: %s%s. Set the property "
    "%sproperty_validation_action to VALIDATION_ACTION_SKIP to skip this check.\n"};
// The name comes first, then the offending text; the quotes make an empty or blank value visible.
const OVXLogMessageTemplate OVX_LOG_BAD_STRING_FORMAT_ss = {0x010382, "Bad format of %s: '%s'\n"};
// The second string is the range, not the rejected value.
const OVXLogMessageTemplate OVX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss = {0x010383, "Value of %s out of range %s\n"};
const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_ss = {0x010384, "Failed to parse %s: '%s'\n"};
const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_ss = {0x010385, "Failed to get %s%s\n"};
const OVXLogMessageTemplate OVX_LOG_FINALIZE_s = {0x010386, "Failed to finalize %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE = {0x010387, "Failed to finalize %s"};
const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_QOS_TEMPLATE = {0x010040, "Inconsistent QoS: %s\n"};
const OVXLogMessageTemplate OVX_LOG_INCOMPATIBLE_QOS_TEMPLATE = {0x010041, "Incompatible QoS: %s\n"};
const OVXLogMessageTemplate OVX_LOG_INCONSISTENT_FAILURE_TEMPLATE = {0x010042, "Inconsistent: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_COPY_TEMPLATE = {0x010043, "Failed to copy %s\n"};
const OVXLogMessageTemplate OVX_LOG_NOT_SUPPORTED_TEMPLATE = {0x010044, "Not supported: %s\n"};
const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_s = {0x010045, "Failed to parse %s\n"};
const OVXLogMessageTemplate OVX_LOG_ANY_s = {0x010046, "%s\n"};
// The string must come before the int, as the _sd suffix shows; the reverse order mismatches the
// conversions, which is undefined behaviour in printf formatting.
const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_VALUE_sd = {0x010047, "Unexpected value of %s: %d\n"};
const OVXLogMessageTemplate OVX_LOG_ANY_ss = {0x010081, "%s%s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_PARSE_TEMPLATE = {0x010083, "Failed to parse %s\n"};
const OVXLogMessageTemplate OVX_LOG_IGNORE_TEMPLATE = {0x010084, "Ignored: %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_LOAD_TEMPLATE = {0x010085, "Failed to load %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_REGISTER_TEMPLATE = {0x010087, "Failed to register %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_VALIDATE_TEMPLATE = {0x010088, "Failed to validate %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_TRANSFORM_TEMPLATE = {0x010089, "Failed to transform %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_UPDATE_TEMPLATE = {0x01008a, "Failed to update %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_ENABLE_TEMPLATE = {0x01008b, "Failed to enable %s\n"};
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_POST_TEMPLATE = {0x01008c, "Failed to post %s\n"};
const OVXLogMessageTemplate OVX_LOG_ENABLE_TEMPLATE = {0x01008d, "Enabled %s\n"};
