// The data protection kind of a writer or reader: what its endpoint
// security attributes (the DDS Security standard's mask) say is protected.
#pragma once

#include "dds_c/dds_c_types.h"
#include "src/runtime/Arguments.h"

inline constexpr DDS_UnsignedLong DDS_ENDPOINT_SECURITY_ATTRIBUTES_VALID = 0x80000000u;
inline constexpr DDS_UnsignedLong DDS_ENDPOINT_SECURITY_ATTRIBUTES_PAYLOAD_PROTECTED = 0x10u;
inline constexpr DDS_UnsignedLong DDS_ENDPOINT_SECURITY_ATTRIBUTES_KEY_PROTECTED = 0x20u;

// 2 key protected, 1 payload protected, 0 nothing (or an invalid mask).
inline DDS_Long DDS_EndpointSecurityAttributes_get_protection_kindI(DDS_UnsignedLong mask) {
    if ((mask & DDS_ENDPOINT_SECURITY_ATTRIBUTES_VALID) == 0) {
        return 0;
    }
    if ((mask & DDS_ENDPOINT_SECURITY_ATTRIBUTES_KEY_PROTECTED) != 0) {
        return 2;
    }
    return (mask & DDS_ENDPOINT_SECURITY_ATTRIBUTES_PAYLOAD_PROTECTED) != 0 ? 1 : 0;
}

// The get_data_protection_kindI of both endpoint kinds: kind into *out, or
// BAD_PARAMETER (logged) for a missing endpoint or out argument.
inline DDS_ReturnCode_t DDS_Endpoint_report_protection_kindI(const void *endpoint, DDS_Long kind, DDS_Long *out,
                                                             DDS_UnsignedLong submodule, const char *method) {
    if (DDS_Argument_isMissingI(endpoint, submodule, method, "self") ||
        DDS_Argument_isMissingI(out, submodule, method, "protection_kind")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *out = kind;
    return DDS_RETCODE_OK;
}
