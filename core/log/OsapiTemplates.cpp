// Messages of the OS layer: heap exhaustion, libraries, formatting.
#include "core/log/OsapiTemplates.h"
#include "dds_c/generic/dds_c_namevalue_support_TSeq.h"

// Declared in the public headers (applications and the C templates use
// them): exported.
extern "C" {
// Printed with %d, so a byte count held in a size_t must be cast to int before it is passed.
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d = {0x010022,
                                                                         "Out of heap for a structure of %d bytes\n"};
// The element count comes first, then the size of one element, not the total.
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_ARRAY_dd = {
    0x010389, "Out of heap: array of %d elements of %d bytes\n"};
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRING_d = {0x01038a,
                                                                         "Out of heap: string of %d characters\n"};
}

// Takes the buffer size, the value and what snprintf returned: negative for an error, or at least
// the buffer size when the text was cut.
const OVXLogMessageTemplate OVX_OSAPI_UTILITY_LOG_SNPRINTF_INT_FAILURE_ddd = {
    0x010388, "snprintf into %d characters failed for %d (result %d)\n"};
const OVXLogMessageTemplate OVX_OSAPI_LIBRARY_LOG_FAILURE_CLOSE_LIBRARY = {0x010086, "Failed to close library: %s\n"};
// printReport passes the block's address, then the reason.
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_NOT_LIVE_ps = {0x01038b, "Heap block %p ignored: %s\n"};
const OVXLogMessageTemplate OVX_OSAPI_MEMORY_LOG_BAD_ALIGNMENT_d = {
    0x01038c, "Heap alignment %d is not a power of two up to 4096\n"};
