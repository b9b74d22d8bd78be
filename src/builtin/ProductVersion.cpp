// Product version, vendor id and protocol version: the identifiers that a
// participant announces about its implementation and wire protocol.
#include <cstdio>

#include "core/pres/Property.h"
#include "src/builtin/BuiltinValue.h"

// The core holds a version in the same four bytes, field for field.
static_assert(sizeof(DDS_ProductVersion_t) == sizeof(PRESProductVersion));
// fromMig writes exactly two octets, one per pointer, so these sizes confirm that a call fills the
// whole structure and leaves no octet unset.
static_assert(sizeof(DDS_VendorId_t) == 2 && sizeof(DDS_ProtocolVersion_t) == 2);

namespace {

// Copies member by member in the order major, minor, release, revision, which is the order the
// braces assume for the core structure.
PRESProductVersion toCore(const DDS_ProductVersion_t &v) { return {v.major, v.minor, v.release, v.revision}; }

// Splits by shifting rather than by copying memory, so the high octet comes first whatever the
// byte order of the host. For example, 0x0203 gives first = 2 and second = 3.
void fromMig(DDS_Octet *first, DDS_Octet *second, DDS_UnsignedShort value) {
    *first = static_cast<DDS_Octet>(value >> 8);
    *second = static_cast<DDS_Octet>(value & 0xff);
}

}  // namespace

extern "C" {

// The ordering itself is left to the core. Only a missing argument is settled here: with left NULL
// and right given, the result is 0 - 1 = -1.
DDS_C_API DDS_Long DDS_ProductVersion_compare(const DDS_ProductVersion_t *left, const DDS_ProductVersion_t *right) {
    if (!DDS_Builtin_argumentsGivenI(left, "left", right, "right", "DDS_ProductVersion_compare")) {
        // A missing version sorts before every version; two missing are equal.
        return (left != nullptr) - (right != nullptr);
    }
    const PRESProductVersion l = toCore(*left);
    const PRESProductVersion r = toCore(*right);
    return PRESProductVersion_compare(&l, &r);
}

DDS_C_API DDS_Boolean DDS_ProductVersion_from_string(DDS_ProductVersion_t *self, const char *text) {
    if (self == nullptr || text == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // Parsing goes into a local, so a text that the core rejects leaves *self as it was.
    PRESProductVersion parsed = {0, 0, 0, 0};
    if (!PRESProductVersion_fromString(&parsed, text)) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = {parsed.major, parsed.minor, parsed.release, parsed.revision};
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_ProductVersion_to_string(const DDS_ProductVersion_t *self, char *buffer) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", buffer, "buffer", "DDS_ProductVersion_to_string")) {
        return DDS_BOOLEAN_FALSE;
    }
    std::snprintf(buffer, DDS_PRODUCTVERSION_STRING_SIZE, "%u.%u.%u.%u", static_cast<unsigned>(self->major),
                  static_cast<unsigned>(self->minor), static_cast<unsigned>(self->release),
                  static_cast<unsigned>(self->revision));
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_ProductVersion_get_ovxdds_version(DDS_ProductVersion_t *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_ProductVersion_get_ovxdds_version")) {
        return;
    }
    *self = *KLUV_Config_Version_get_product_version();
}

DDS_C_API void DDS_ProductVersion_copyI(DDS_ProductVersion_t *self, const DDS_ProductVersion_t *src) {
    if (DDS_Builtin_argumentsGivenI(self, "self", src, "src", "DDS_ProductVersion_copyI")) {
        *self = *src;
    }
}

// The high octet becomes vendorId[0], so 0x010A is stored as {1, 10}.
DDS_C_API void DDS_VendorId_tPlugin_copy_from_mig_vendor_id(DDS_VendorId_t *self, DDS_UnsignedShort mig_vendor_id) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_VendorId_tPlugin_copy_from_mig_vendor_id")) {
        return;
    }
    fromMig(&self->vendorId[0], &self->vendorId[1], mig_vendor_id);
}

// The high octet is the major number: 0x0205 becomes major 2, minor 5.
DDS_C_API void DDS_ProtocolVersion_tPlugin_copy_from_mig_version(DDS_ProtocolVersion_t *self,
                                                                 DDS_UnsignedShort mig_version) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr,
                                     "DDS_ProtocolVersion_tPlugin_copy_from_mig_version")) {
        return;
    }
    fromMig(&self->major, &self->minor, mig_version);
}

}  // extern "C"
