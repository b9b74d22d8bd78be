// Return codes: their names, and the single translation of the core's
// results into them, so that every entity reports a core failure alike.
#include "src/infrastructure/value/ReturnCode.h"

// Turns return codes into names and core result codes into return codes, each by indexing a
// constant table after a bounds check. Neither function keeps state or fails: a value outside its
// table ends as "UNKNOWN" or DDS_RETCODE_ERROR. The names are string literals, so callers must not
// free them.
extern "C" DDS_C_API const char *DDS_ReturnCode_toString(DDS_ReturnCode_t retcode) {
    static const char *const kNames[] = {
        "DDS_RETCODE_OK",
        "DDS_RETCODE_ERROR",
        "DDS_RETCODE_UNSUPPORTED",
        "DDS_RETCODE_BAD_PARAMETER",
        "DDS_RETCODE_PRECONDITION_NOT_MET",
        "DDS_RETCODE_OUT_OF_RESOURCES",
        "DDS_RETCODE_NOT_ENABLED",
        "DDS_RETCODE_IMMUTABLE_POLICY",
        "DDS_RETCODE_INCONSISTENT_POLICY",
        "DDS_RETCODE_ALREADY_DELETED",
        "DDS_RETCODE_TIMEOUT",
        "DDS_RETCODE_NO_DATA",
        "DDS_RETCODE_ILLEGAL_OPERATION",
    };
    // Unsigned, so a negative code becomes huge and fails the one upper-bound test.
    const auto code = static_cast<DDS_UnsignedLong>(retcode);
    if (code < sizeof(kNames) / sizeof(kNames[0])) {
        return kNames[code];
    }
    // This code lies outside the contiguous run that indexes kNames, so it needs its own test.
    if (code == DDS_RETCODE_NOT_ALLOWED_BY_SECURITY) {
        return "DDS_RETCODE_NOT_ALLOWED_BY_SECURITY";
    }
    return "UNKNOWN";
}

// The two numberings differ, so a cast will not do: core index 3 is DDS_RETCODE_OUT_OF_RESOURCES,
// while return code 3 is DDS_RETCODE_BAD_PARAMETER. Several core results share one return code, so
// the mapping cannot be reversed.
DDS_ReturnCode_t DDS_ReturnCode_from_presentation_return_codeI(DDS_UnsignedLong coreCode) {
    static const DDS_UnsignedShort kTable[32] = {
        DDS_RETCODE_OK,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_UNSUPPORTED,
        DDS_RETCODE_OUT_OF_RESOURCES,
        DDS_RETCODE_NOT_ENABLED,
        DDS_RETCODE_IMMUTABLE_POLICY,
        DDS_RETCODE_INCONSISTENT_POLICY,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_BAD_PARAMETER,
        DDS_RETCODE_TIMEOUT,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_BAD_PARAMETER,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_PRECONDITION_NOT_MET,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_ERROR,
        DDS_RETCODE_NOT_ALLOWED_BY_SECURITY,
    };
    // A code below PRES_RETCODE_OK wraps to a large index and is caught by the same test.
    const DDS_UnsignedLong index = coreCode - PRES_RETCODE_OK;
    if (index > 31) {
        return DDS_RETCODE_ERROR;
    }
    return kTable[index];
}
