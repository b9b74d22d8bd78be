/*
 * Defines message templates as pairs of a code and a printf-style text. Arguments reach them
 * through varargs, so their number, order and types must match the conversions in the text.
 */
#include "core/log/PropertyTemplates.h"

#include "dds_c/dds_c_dll.h"
#include "dds_c/generic/dds_c_namevalue_support_TSeq.h"

// The two strings are joined with nothing between them, so the first brings its own separator, as
// printReport does with "exception at the C interface: ".
const OVXLogMessageTemplate OVX_LOG_ANY_FAILURE_ss = {0x010380, "FAILURE: %s%s\n"};
// Takes five strings; the fifth is glued directly in front of property_validation_action, so a
// prefix must include its own trailing separator.
const OVXLogMessageTemplate OVX_LOG_UNEXPECTED_PROPERTY_sssss = {
    0x010381,
    "Unexpected property: %s%s. Closest valid property: %s%s. Set the property "
    "%sproperty_validation_action to VALIDATION_ACTION_SKIP to skip this check.\n"};
const OVXLogMessageTemplate OVX_LOG_BAD_STRING_FORMAT_ss = {0x010382, "Bad format of %s: '%s'\n"};
const OVXLogMessageTemplate OVX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss = {0x010383, "Value of %s out of range %s\n"};
const OVXLogMessageTemplate OVX_LOG_PARSER_FAILURE_ss = {0x010384, "Failed to parse %s: '%s'\n"};
const OVXLogMessageTemplate OVX_LOG_GET_FAILURE_ss = {0x010385, "Failed to get %s%s\n"};
const OVXLogMessageTemplate OVX_LOG_FINALIZE_s = {0x010386, "Failed to finalize %s\n"};
// Unlike OVX_LOG_FINALIZE_s, this text has no newline of its own.
const OVXLogMessageTemplate OVX_LOG_FAILED_TO_FINALIZE_TEMPLATE = {0x010387, "Failed to finalize %s"};
const OVXLogMessageTemplate OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd = {
    0x010388, "snprintf into %d characters failed for %d (result %d)\n"};

// Used by the name/value support template, which applications may
// instantiate: exported.
extern "C" {
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd = {
    0x010389, "Out of heap: array of %d elements of %d bytes\n"};
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d = {
    0x01038a, "Out of heap: string of %d characters\n"};
}
