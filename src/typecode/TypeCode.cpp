// The read interface of a type code, for the native and the serialized form.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dds_c/dds_c_print_format.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/typecode/TypeCodeImpl.h"

// Exported through their declarations in the public header.
extern "C" {
const OVXLogMessageTemplate DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds = {0x0f1001, "typecode error %d on %s\n"};
const OVXLogMessageTemplate DDS_LOG_TYPECODE_MISMATCHING_EXTENSIBILITY_ss = {
    0x0f1002, "Mismatch in the Extensibility kind in '%s' when inheriting from '%s'\n"};
const OVXLogMessageTemplate DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps = {
    0x0f1003,
    "TC [l=%d, op=%d, h=%02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x] "
    "(n=%s, rc: %d, tc: %p): %s\n"};
}

// Layouts the interface fixes.
static_assert(sizeof(DDS_TypeCodeFactoryTypeCodeKey) == 34, "a list key is 32 digest bytes, length and flag");
static_assert(sizeof(DDS_AnnotationParameterValue) == 8 + sizeof(((DDS_AnnotationParameterValue *)nullptr)->value) &&
                  sizeof(((DDS_AnnotationParameterValue *)nullptr)->value) == 8,
              "an annotation value is a kind and an 8-byte value");
static_assert(offsetof(DDS_IndexedTypeCode, index) >= sizeof(DDS_TypeCode), "the index follows the native record");
static_assert(offsetof(DDS_ValueMember, visibility) > offsetof(DDS_ValueMember, is_key) &&
                  offsetof(DDS_ValueMember, visibility) < offsetof(DDS_ValueMember, id),
              "a value member's visibility lies between is_key and id");

// Every public enumeration spans all 32-bit values (DDS_ENUM_32BIT_RANGE), so
// that any integer a C caller passes is a value of the type here.
template <typename E>
constexpr bool isWide32BitEnum() {
    return sizeof(E) == 4 && std::is_signed_v<std::underlying_type_t<E>>;
}
static_assert(isWide32BitEnum<DDS_TCKind>() && isWide32BitEnum<DDS_ExtensibilityKind>() &&
                  isWide32BitEnum<DDS_TypeCodeExceptionCode>() && isWide32BitEnum<DDS_PrintFormatKind>() &&
                  isWide32BitEnum<DDS_PrintFormatDiscriminatorMode>(),
              "public enumerations are 32-bit and take every 32-bit value");

namespace {

using KindSet = std::uint64_t;

constexpr KindSet bit(unsigned k) { return 1ull << k; }
constexpr KindSet kRawBytes = 1ull << 63;
constexpr KindSet kAll = ~0ull;
constexpr KindSet kStructValue = bit(DDS_TK_STRUCT) | bit(DDS_TK_VALUE);
constexpr KindSet kAggregation = kStructValue | bit(DDS_TK_UNION);
constexpr KindSet kMembers = kAggregation | bit(DDS_TK_ENUM);
constexpr KindSet kNamed = kMembers | bit(DDS_TK_ALIAS);
constexpr KindSet kUnion = bit(DDS_TK_UNION);
constexpr KindSet kEnum = bit(DDS_TK_ENUM);
constexpr KindSet kArray = bit(DDS_TK_ARRAY);
constexpr KindSet kAlias = bit(DDS_TK_ALIAS);
constexpr KindSet kContent = bit(DDS_TK_SEQUENCE) | kArray | kAlias;
constexpr KindSet kLength = bit(DDS_TK_STRING) | bit(DDS_TK_SEQUENCE) | kArray | bit(DDS_TK_WSTRING) | kRawBytes;
constexpr KindSet kNumeric = bit(DDS_TK_SHORT) | bit(DDS_TK_LONG) | bit(DDS_TK_USHORT) | bit(DDS_TK_ULONG) |
                             bit(DDS_TK_FLOAT) | bit(DDS_TK_DOUBLE) | bit(DDS_TK_LONGLONG) | bit(DDS_TK_ULONGLONG) |
                             bit(DDS_TK_LONGDOUBLE);
constexpr KindSet kDefaultValue = kNumeric | bit(DDS_TK_BOOLEAN) | bit(DDS_TK_CHAR) | bit(DDS_TK_OCTET) |
                                  bit(DDS_TK_ENUM) | bit(DDS_TK_STRING) | bit(DDS_TK_WCHAR) | bit(DDS_TK_WSTRING) |
                                  bit(DDS_TK_INT8) | bit(DDS_TK_UINT8);

KindSet kindBit(DDS_UnsignedLong kind) {
    if (kind < 63) {
        return bit(static_cast<unsigned>(kind));
    }
    return (kind == DDS_TK_RAW_BYTES || kind == DDS_TK_RAW_BYTES_KEYED) ? kRawBytes : 0;
}

using Ex = DDS_TypeCodeExceptionCode;

// Steps 1 to 4 of every accessor: clear the code, refuse NULL, read the
// kind, check it against the accepted set.
bool begin(const char *method, const DDS_TypeCode *tc, KindSet accepted, Ex *ex, bool logNull,
           DDS_UnsignedLong *kindOut = nullptr, Ex nullCode = DDS_TC_EXCEPTION_BAD_PARAM) {
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_enterI(method, tc, ex, logNull, &kind, nullCode)) {
        return false;
    }
    if ((kindBit(kind) & accepted) == 0) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return false;
    }
    if (kindOut != nullptr) {
        *kindOut = kind;
    }
    return true;
}

// Step 5: the member index against the member count (compared unsigned).
bool memberIndex(const DDS_TypeCode *tc, DDS_UnsignedLong index, Ex *ex) {
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    if (index >= count) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BOUNDS);
        return false;
    }
    return true;
}

template <typename R, typename Read>
R typeAccess(const char *method, const DDS_TypeCode *tc, KindSet accepted, R failure, Ex *ex, Read read) {
    if (!begin(method, tc, accepted, ex, true)) {
        return failure;
    }
    R value{};
    if (!read(tc, value)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return failure;
    }
    return value;
}

template <typename R, typename Read>
R memberAccess(const char *method, const DDS_TypeCode *tc, DDS_UnsignedLong index, KindSet accepted, R failure, Ex *ex,
               Read read, R indexFailure) {
    if (!begin(method, tc, accepted, ex, true)) {
        return failure;
    }
    if (!memberIndex(tc, index, ex)) {
        return indexFailure;
    }
    R value{};
    if (!read(tc, index, value)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return failure;
    }
    return value;
}

template <typename R, typename Read>
R memberAccess(const char *method, const DDS_TypeCode *tc, DDS_UnsignedLong index, KindSet accepted, R failure, Ex *ex,
               Read read) {
    return memberAccess(method, tc, index, accepted, failure, ex, read, failure);
}

// Adapts a core getter of the form bool(tc, index, T*) to the readers above.
template <typename T>
auto memberGetter(bool (*getter)(const DDS_TypeCode *, DDS_UnsignedLong, T *)) {
    return [getter](const DDS_TypeCode *tc, DDS_UnsignedLong i, T &out) { return getter(tc, i, &out); };
}

template <typename T>
auto typeGetter(bool (*getter)(const DDS_TypeCode *, T *)) {
    return [getter](const DDS_TypeCode *tc, T &out) { return getter(tc, &out); };
}

}  // namespace

bool DDS_TypeCode_get_kindI(const DDS_TypeCode *tc, DDS_UnsignedLong *kind) {
    if (tc == nullptr || kind == nullptr) {
        return false;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        DDS_TCKind k;
        if (!OVXCdrTypeCode_get_kindFunc(tc, &k)) {
            return false;
        }
        *kind = static_cast<DDS_UnsignedLong>(k);
        return true;
    }
    *kind = tc->kind_word & DDS_TK_KIND_MASK;
    return true;
}

bool DDS_TypeCode_enterI(const char *method, const DDS_TypeCode *tc, Ex *ex, bool logNull, DDS_UnsignedLong *kind,
                         Ex nullCode) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (tc == nullptr) {
        if (logNull) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        }
        DDS_TypeCodeException_set(ex, nullCode);
        return false;
    }
    if (!DDS_TypeCode_get_kindI(tc, kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    return true;
}

bool DDS_TypeCode_is_sharedI(const DDS_TypeCode *tc) {
    return tc != nullptr && !OVXCdrTypeCode_hasCdrRepresentation(tc) && !tc->is_copyable;
}

// ------------------------------------------------------ type accessors

extern "C" {

DDS_C_API DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *self, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    if (!begin("DDS_TypeCode_kind", self, kAll, ex, false, &kind)) {
        return DDS_TK_NULL;
    }
    return OVXCdrTCKind_fromWord(kind);
}

DDS_C_API const char *DDS_TypeCode_name(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<const char *>("DDS_TypeCode_name", self, kNamed, nullptr, ex,
                                    [](const DDS_TypeCode *tc, const char *&out) {
                                        out = OVXCdrTypeCode_get_name(tc);
                                        return true;
                                    });
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_UnsignedLong>("DDS_TypeCode_member_count", self, kMembers, 0, ex,
                                        typeGetter(OVXCdrTypeCode_get_member_countFunc));
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_TypeCode *>("DDS_TypeCode_discriminator_type", self, kUnion, nullptr, ex,
                                      [](const DDS_TypeCode *tc, DDS_TypeCode *&out) {
                                          out = OVXCdrTypeCode_get_discriminator_type(tc);
                                          return out != nullptr;
                                      });
}

DDS_C_API DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_Long>("DDS_TypeCode_default_index", self, kUnion, 0, ex,
                                typeGetter(OVXCdrTypeCode_get_default_index));
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_UnsignedLong>("DDS_TypeCode_length", self, kLength, 0, ex,
                                        typeGetter(OVXCdrTypeCode_get_length));
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_TypeCode *>("DDS_TypeCode_content_type", self, kContent, nullptr, ex,
                                      [](const DDS_TypeCode *tc, DDS_TypeCode *&out) {
                                          out = OVXCdrTypeCode_get_content_type(tc);
                                          return out != nullptr;
                                      });
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_concrete_base_type", self, kStructValue, ex, true)) {
        return nullptr;
    }
    DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(self);
    if (base == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return nullptr;
    }
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(base, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return base;
    }
    return kind == DDS_TK_NULL ? nullptr : base;
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_UnsignedLong>("DDS_TypeCode_array_dimension_count", self, kArray, 0, ex,
                                        typeGetter(OVXCdrTypeCode_get_array_dimension_count));
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_array_dimension(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    if (!begin("DDS_TypeCode_array_dimension", self, kArray, ex, true)) {
        return 0;
    }
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_array_dimension_count(self, &count)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    if (index >= count) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BOUNDS);
        return 0;
    }
    DDS_UnsignedLong dimension = 0;
    if (!OVXCdrTypeCode_get_array_dimension(self, index, &dimension)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    return dimension;
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *self, Ex *ex) {
    const char *const method = "DDS_TypeCode_element_count";
    if (!begin(method, self, kArray, ex, true)) {
        return 0;
    }
    DDS_UnsignedLong count = 0;
    if (!OVXCdrTypeCode_get_array_dimension_count(self, &count)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    // The product is kept in 64 bits: a count that does not fit the result
    // is refused rather than wrapped.
    std::uint64_t product = 1;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_UnsignedLong dimension = 0;
        if (!OVXCdrTypeCode_get_array_dimension(self, i, &dimension)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return static_cast<DDS_UnsignedLong>(product);
        }
        product *= dimension;
        if (product > 0xFFFFFFFFull) {
            DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "element count overflows");
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return 0;
        }
    }
    return static_cast<DDS_UnsignedLong>(product);
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_Boolean>("DDS_TypeCode_is_alias_pointer", self, kAlias, DDS_BOOLEAN_FALSE, ex,
                                   typeGetter(OVXCdrTypeCode_is_alias_pointer));
}

DDS_C_API DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *self, Ex *ex) {
    return typeAccess<DDS_Short>("DDS_TypeCode_type_modifier", self, kStructValue, 0, ex,
                                 typeGetter(OVXCdrTypeCode_get_type_modifier));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_keyed(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_is_keyed", self, kStructValue | kAlias, ex, false, nullptr,
               DDS_TC_EXCEPTION_BAD_TYPECODE)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean keyed = DDS_BOOLEAN_FALSE;
    if (!OVXCdrTypeCode_is_keyed(self, &keyed)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return keyed;
}

DDS_C_API DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_extensibility_kind", self, kAll, ex, false)) {
        return DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    DDS_ExtensibilityKind kind = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (!OVXCdrTypeCode_get_extensibility_kind(self, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    return kind;
}

// The reference accessors hand out a field to be filled in later; only a
// native record has fields that may be written.
DDS_C_API DDS_TypeCode **DDS_TypeCode_content_type_reference(DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_content_type_reference", self, kContent, ex, true)) {
        return nullptr;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(self)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_IMMUTABLE);
        return nullptr;
    }
    return &self->content_type;
}

// ---------------------------------------------------- member accessors

DDS_C_API const char *DDS_TypeCode_member_name(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<const char *>("DDS_TypeCode_member_name", self, index, kMembers, nullptr, ex,
                                      [](const DDS_TypeCode *tc, DDS_UnsignedLong i, const char *&out) {
                                          out = OVXCdrTypeCode_get_member_nameFunc(tc, i);
                                          return out != nullptr;
                                      });
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_member_representation_type(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                Ex *ex) {
    return memberAccess<DDS_TypeCode *>("DDS_TypeCode_member_representation_type", self, index, kAggregation, nullptr,
                                        ex, [](const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TypeCode *&out) {
                                            out = OVXCdrTypeCode_get_member_typeFunc(tc, i);
                                            return out != nullptr;
                                        });
}

DDS_C_API DDS_TypeCode *DDS_TypeCode_member_type(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return DDS_TypeCode_member_representation_type(self, index, ex);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_representation_id(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                 Ex *ex) {
    return memberAccess<DDS_UnsignedLong>("DDS_TypeCode_member_representation_id", self, index, kAggregation,
                                          DDS_TYPECODE_MEMBER_ID_INVALID, ex,
                                          memberGetter(OVXCdrTypeCode_get_representation_id), 0u);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_id(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return DDS_TypeCode_member_representation_id(self, index, ex);
}

DDS_C_API DDS_Long DDS_TypeCode_member_ordinal(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<DDS_Long>("DDS_TypeCode_member_ordinal", self, index, kEnum, 0, ex,
                                  memberGetter(OVXCdrTypeCode_get_member_ordinal));
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_member_label_count(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<DDS_UnsignedLong>("DDS_TypeCode_member_label_count", self, index, kUnion, 0, ex,
                                          memberGetter(OVXCdrTypeCode_get_member_label_count));
}

DDS_C_API DDS_Long DDS_TypeCode_member_label(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                             DDS_UnsignedLong labelIndex, Ex *ex) {
    return memberAccess<DDS_Long>("DDS_TypeCode_member_label", self, index, kUnion, 0, ex,
                                  [labelIndex, ex](const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_Long &out) {
                                      DDS_UnsignedLong count = 0;
                                      if (!OVXCdrTypeCode_get_member_label_count(tc, i, &count)) {
                                          return false;
                                      }
                                      if (labelIndex >= count) {
                                          DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BOUNDS);
                                          out = 0;
                                          return true;
                                      }
                                      return OVXCdrTypeCode_get_member_label(tc, i, labelIndex, &out);
                                  });
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_key(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<DDS_Boolean>("DDS_TypeCode_is_member_key", self, index, kAggregation, DDS_BOOLEAN_FALSE, ex,
                                     memberGetter(OVXCdrTypeCode_is_member_key));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_required(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    if (!begin("DDS_TypeCode_is_member_required", self, kAggregation, ex, true, &kind) ||
        !memberIndex(self, index, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Union cases are never required.
    if (kind == DDS_TK_UNION) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean required = DDS_BOOLEAN_FALSE;
    if (!OVXCdrTypeCode_is_member_required(self, index, &required)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return required;
}

DDS_C_API DDS_Octet DDS_TypeCode_get_member_flags(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<DDS_Octet>("DDS_TypeCode_get_member_flags", self, index, kAggregation, 0, ex,
                                   memberGetter(OVXCdrTypeCode_get_member_flags));
}

DDS_C_API DDS_Short DDS_TypeCode_member_visibility(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return memberAccess<DDS_Short>("DDS_TypeCode_member_visibility", self, index, kStructValue, 0, ex,
                                   memberGetter(OVXCdrTypeCode_get_member_visibility));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_representation_pointer(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                    Ex *ex) {
    return memberAccess<DDS_Boolean>("DDS_TypeCode_is_member_representation_pointer", self, index, kAggregation,
                                     DDS_BOOLEAN_FALSE, ex, memberGetter(OVXCdrTypeCode_is_member_pointer));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_pointer(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return DDS_TypeCode_is_member_representation_pointer(self, index, ex);
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_representation_bitfield(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                     Ex *ex) {
    return memberAccess<DDS_Boolean>("DDS_TypeCode_is_member_representation_bitfield", self, index, kAggregation,
                                     DDS_BOOLEAN_FALSE, ex, memberGetter(OVXCdrTypeCode_is_member_bitfield));
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_bitfield(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return DDS_TypeCode_is_member_representation_bitfield(self, index, ex);
}

DDS_C_API DDS_Short DDS_TypeCode_member_representation_bitfield_bits(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                     Ex *ex) {
    return memberAccess<DDS_Short>("DDS_TypeCode_member_representation_bitfield_bits", self, index, kAggregation, 0, ex,
                                   memberGetter(OVXCdrTypeCode_get_member_bitfield_bits));
}

DDS_C_API DDS_Short DDS_TypeCode_member_bitfield_bits(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return DDS_TypeCode_member_representation_bitfield_bits(self, index, ex);
}

DDS_C_API DDS_TypeCode_Member *DDS_TypeCode_get_member_by_index(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                Ex *ex) {
    return memberAccess<DDS_TypeCode_Member *>(
        "DDS_TypeCode_get_member_by_index", self, index, kMembers, nullptr, ex,
        [](const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TypeCode_Member *&out) {
            out = OVXCdrTypeCode_get_member(tc, i);
            return out != nullptr;
        });
}

// The index is checked like every other member accessor's: a reference
// past the member array would be written through by the caller.
DDS_C_API DDS_TypeCode **DDS_TypeCode_member_type_reference(DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    if (!begin("DDS_TypeCode_member_type_reference", self, kAggregation, ex, true) || !memberIndex(self, index, ex)) {
        return nullptr;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(self)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_IMMUTABLE);
        return nullptr;
    }
    return &self->members[index].type;
}

// ------------------------------------------------- annotation accessors

DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_annotations(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    return OVXCdrTypeCode_get_annotations(self);
}

DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_default_annotation(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_default_annotation", self, kAll, ex, true)) {
        return nullptr;
    }
    return OVXCdrTypeCode_get_annotations(self);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_min_annotation(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_min_annotation", self, kAll, ex, true)) {
        return nullptr;
    }
    OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_annotations(self);
    return block == nullptr ? nullptr : &block->min_value;
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_max_annotation(const DDS_TypeCode *self, Ex *ex) {
    if (!begin("DDS_TypeCode_max_annotation", self, kAll, ex, true)) {
        return nullptr;
    }
    OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_annotations(self);
    return block == nullptr ? nullptr : &block->max_value;
}

DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_member_annotations(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    return OVXCdrTypeCode_get_memberAnnotations(self, index);
}

DDS_C_API OVXXCdrTypeCodeAnnotations *DDS_TypeCode_member_default_annotation(const DDS_TypeCode *self,
                                                                             DDS_UnsignedLong index, Ex *ex) {
    if (!begin("DDS_TypeCode_member_default_annotation", self, kAggregation, ex, true) ||
        !memberIndex(self, index, ex)) {
        return nullptr;
    }
    return OVXCdrTypeCode_get_memberAnnotations(self, index);
}

}  // extern "C"

namespace {

// The type-level value queries: the kind the annotation applies to is that
// of the type with aliases resolved; the block read is the type's own.
DDS_AnnotationParameterValue *typeValue(const DDS_TypeCode *tc, KindSet accepted, int which, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (tc == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    DDS_TypeCodeExceptionSlot slot(ex);
    const DDS_UnsignedLong kind = DDS_TypeCode_resolve_alias_kind(tc, slot.ptr());
    if (slot.failed()) {
        return nullptr;
    }
    if ((kindBit(kind) & accepted) == 0) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return nullptr;
    }
    OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_annotations(tc);
    if (block == nullptr) {
        return nullptr;
    }
    return which == 0 ? &block->default_value : which == 1 ? &block->min_value : &block->max_value;
}

// The member value queries check kind, index and the member's type always,
// with or without an exception pointer.
DDS_AnnotationParameterValue *memberValue(const char *method, const DDS_TypeCode *tc, DDS_UnsignedLong index,
                                          KindSet memberKinds, int which, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (tc == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    if (!begin(method, tc, kAggregation, ex, false) || !memberIndex(tc, index, ex)) {
        return nullptr;
    }
    DDS_TypeCodeExceptionSlot slot(ex);
    const DDS_TypeCode *type = DDS_TypeCode_member_representation_type(tc, index, slot.ptr());
    if (slot.failed()) {
        return nullptr;
    }
    const DDS_UnsignedLong kind = DDS_TypeCode_resolve_alias_kind(type, slot.ptr());
    if (slot.failed()) {
        return nullptr;
    }
    if ((kindBit(kind) & memberKinds) == 0) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return nullptr;
    }
    OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_memberAnnotations(tc, index);
    if (block == nullptr) {
        return nullptr;
    }
    return which == 0 ? &block->default_value : which == 1 ? &block->min_value : &block->max_value;
}

}  // namespace

extern "C" {

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_default_value(const DDS_TypeCode *self, Ex *ex) {
    return typeValue(self, kDefaultValue, 0, ex);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_min_value(const DDS_TypeCode *self, Ex *ex) {
    return typeValue(self, kNumeric, 1, ex);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_max_value(const DDS_TypeCode *self, Ex *ex) {
    return typeValue(self, kNumeric, 2, ex);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_default_value(const DDS_TypeCode *self,
                                                                          DDS_UnsignedLong index, Ex *ex) {
    return memberValue("DDS_TypeCode_member_default_value", self, index, kAll, 0, ex);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_min_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      Ex *ex) {
    return memberValue("DDS_TypeCode_member_min_value", self, index, kNumeric, 1, ex);
}

DDS_C_API DDS_AnnotationParameterValue *DDS_TypeCode_member_max_value(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                      Ex *ex) {
    return memberValue("DDS_TypeCode_member_max_value", self, index, kNumeric, 2, ex);
}

}  // extern "C"

// ------------------------------------------ observability and resources

namespace {

// The shared routines: a wrong kind and a missing block report 3, and a
// serialized type code whose kind cannot be read counts as kind 0.
OVXXCdrTypeCodeAnnotations *sharedAnnotations(const char *method, const DDS_TypeCode *tc, KindSet accepted, bool member,
                                              DDS_UnsignedLong index, Ex *ex) {
    if (tc == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        kind = DDS_TK_NULL;
    }
    OVXXCdrTypeCodeAnnotations *block = nullptr;
    if ((kindBit(kind) & accepted) != 0) {
        block = member ? OVXCdrTypeCode_get_memberAnnotations(tc, index) : OVXCdrTypeCode_get_annotations(tc);
    }
    if (block == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    }
    return block;
}

OVXXCdrTypeCodeAnnotations *memberBlock(const DDS_TypeCode *tc, DDS_UnsignedLong index, Ex *ex) {
    return sharedAnnotations("DDS_TypeCode_getAggregationMemberAnnotations", tc, kAggregation, true, index, ex);
}

OVXXCdrTypeCodeAnnotations *groupBlock(const DDS_TypeCode *tc, Ex *ex) {
    return sharedAnnotations("DDS_TypeCode_getAggregationAnnotations", tc, kAggregation, false, 0, ex);
}

OVXXCdrTypeCodeAnnotations *resourceBlock(const DDS_TypeCode *tc, Ex *ex) {
    return sharedAnnotations("DDS_TypeCode_getStructAnnotations", tc, kStructValue, false, 0, ex);
}

// The pre-check of the flag queries: an unreadable kind reports 5, a
// wrong one 6, before the shared routine runs.
bool preCheck(const DDS_TypeCode *tc, KindSet accepted, Ex *ex) {
    if (tc == nullptr) {
        return true;  // the shared routine logs and reports it
    }
    DDS_UnsignedLong kind = 0;
    if (!DDS_TypeCode_get_kindI(tc, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return false;
    }
    if ((kindBit(kind) & accepted) == 0) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return false;
    }
    return true;
}

// A flag of the block: the kind pre-check, then the shared routine.
template <typename Block>
DDS_Boolean flagOf(const DDS_TypeCode *tc, KindSet accepted, Ex *ex, DDS_Boolean OVXXCdrTypeCodeAnnotations::*flag,
                   Block block) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (!preCheck(tc, accepted, ex)) {
        return DDS_BOOLEAN_FALSE;
    }
    const OVXXCdrTypeCodeAnnotations *b = block();
    return b != nullptr && b->*flag;
}

// The distribution kind counts only for an observable member or group.
DDS_Long distributionOf(const OVXXCdrTypeCodeAnnotations *block, Ex *ex) {
    if (block == nullptr) {
        return 2;
    }
    if (!block->observable) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 2;
    }
    return block->distribution_kind;
}

}  // namespace

extern "C" {

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_non_serialized(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const OVXXCdrTypeCodeAnnotations *block = memberBlock(self, index, ex);
    return block != nullptr && block->serialize == 0;
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_member_observable(const DDS_TypeCode *self, DDS_UnsignedLong index, Ex *ex) {
    return flagOf(self, kAggregation, ex, &OVXXCdrTypeCodeAnnotations::observable,
                  [&] { return memberBlock(self, index, ex); });
}

DDS_C_API DDS_Long DDS_TypeCode_member_observable_distribution_kind(const DDS_TypeCode *self, DDS_UnsignedLong index,
                                                                    Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    return distributionOf(memberBlock(self, index, ex), ex);
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_observable_group(const DDS_TypeCode *self, Ex *ex) {
    return flagOf(self, kAggregation, ex, &OVXXCdrTypeCodeAnnotations::observable,
                  [&] { return groupBlock(self, ex); });
}

DDS_C_API DDS_Long DDS_TypeCode_observable_group_distribution_kind(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    return distributionOf(groupBlock(self, ex), ex);
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_resource(const DDS_TypeCode *self, Ex *ex) {
    return flagOf(self, kStructValue, ex, &OVXXCdrTypeCodeAnnotations::resource,
                  [&] { return resourceBlock(self, ex); });
}

}  // extern "C"

namespace {
// The resource fields count only when the type is a resource.
const OVXXCdrTypeCodeAnnotations *resourceOnly(const DDS_TypeCode *tc, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const OVXXCdrTypeCodeAnnotations *block = resourceBlock(tc, ex);
    if (block != nullptr && !block->resource) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return nullptr;
    }
    return block;
}
}  // namespace

extern "C" {

DDS_C_API DDS_Boolean DDS_TypeCode_is_root_resource(const DDS_TypeCode *self, Ex *ex) {
    const OVXXCdrTypeCodeAnnotations *block = resourceOnly(self, ex);
    return block != nullptr && block->root_resource;
}

DDS_C_API const char *DDS_TypeCode_resource_class(const DDS_TypeCode *self, Ex *ex) {
    const OVXXCdrTypeCodeAnnotations *block = resourceOnly(self, ex);
    return block == nullptr ? nullptr : block->resource_class;
}

DDS_C_API const char *DDS_TypeCode_resource_owner(const DDS_TypeCode *self, Ex *ex) {
    const OVXXCdrTypeCodeAnnotations *block = resourceOnly(self, ex);
    return block == nullptr ? nullptr : block->resource_owner;
}

// ---------------------------------------------------- representations

DDS_C_API DDS_UnsignedLong DDS_TypeCode_data_representation_mask(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 5;
    }
    const OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_annotations(self);
    return block == nullptr ? 5 : block->allowed_data_representation_mask;
}

DDS_C_API DDS_UnsignedShort DDS_TypeCode_get_native_encapsulation(const DDS_TypeCode *self,
                                                                  DDS_Short representation_id) {
    if (self == nullptr) {
        return 0xFFFF;
    }
    const OVXXCdrTypeCodeAnnotations *block = OVXCdrTypeCode_get_annotations(self);
    const DDS_UnsignedLong mask = block == nullptr ? 5 : block->allowed_data_representation_mask;
    if (representation_id == -1) {
        return mask == 4 ? 7 : 1;
    }
    if (!DDS_DataRepresentationQosPolicy_is_representation_allowed(representation_id, mask, nullptr, nullptr,
                                                                   OVX_LOG_BIT_EXCEPTION)) {
        return 0xFFFF;
    }
    if (representation_id == 2) {
        return 7;
    }
    if (representation_id == 0) {
        return 1;
    }
    DDS_TypeCodeLog_exception("DDS_DataRepresentationQosPolicy_getNativeEncapsulationWithRepresentationMask",
                              DDS_LOG_BAD_PARAMETER_s,
                              "representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2");
    return 0xFFFF;
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    return (OVXCdrTypeCode_get_raw_kind_word(self) & DDS_TK_FLAG_FLAT_DATA) != 0;
}

DDS_C_API DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return DDS_BOOLEAN_FALSE;
    }
    return (OVXCdrTypeCode_get_raw_kind_word(self) & DDS_TK_FLAG_SHMEM_REF) != 0;
}

DDS_C_API DDS_Long DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *destination, const DDS_TypeCode *source) {
    DDS_ExtensibilityKind kind = DDS_EXTENSIBLE_EXTENSIBILITY;
    if (destination == nullptr || source == nullptr || !OVXCdrTypeCode_get_extensibility_kind(source, &kind)) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_copyAnnotationFlags", OVX_LOG_GET_FAILURE_s,
                                  "typecode extensibility kind");
        return DDS_TC_EXCEPTION_BAD_TYPECODE;
    }
    DDS_TypeCode_set_extensibility_kindI(destination, kind);
    // Either form: a serialized type code keeps these flags in its kind word.
    destination->kind_word |=
        OVXCdrTypeCode_get_raw_kind_word(source) & (DDS_TK_FLAG_FLAT_DATA | DDS_TK_FLAG_SHMEM_REF);
    return DDS_TC_EXCEPTION_NONE;
}

// ------------------------------------------------------ alias resolution

DDS_C_API DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *self) {
    const char *const method = "DDS_TypeCode_get_content_no_alias";
    const DDS_TypeCode *tc = self;
    for (unsigned depth = 0;; ++depth) {
        DDS_UnsignedLong kind = 0;
        int code = DDS_TC_EXCEPTION_NONE;
        const char *step = "DDS_TypeCode_kind";
        if (tc == nullptr) {
            code = DDS_TC_EXCEPTION_BAD_PARAM;
        } else if (!DDS_TypeCode_get_kindI(tc, &kind)) {
            code = DDS_TC_EXCEPTION_BAD_TYPECODE;
        } else if (kind != DDS_TK_ALIAS) {
            return const_cast<DDS_TypeCode *>(tc);
        } else if (depth > 1000) {
            code = DDS_TC_EXCEPTION_BAD_TYPECODE;
        } else {
            tc = OVXCdrTypeCode_get_content_type(tc);
            if (tc != nullptr) {
                continue;
            }
            code = DDS_TC_EXCEPTION_BAD_TYPECODE;
            step = "DDS_TypeCode_content_type";
        }
        DDS_TypeCodeLog_exception(method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds, code, step);
        return nullptr;
    }
}

DDS_C_API DDS_TCKind DDS_TypeCode_resolve_alias_kind(const DDS_TypeCode *self, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    if (!begin("DDS_TypeCode_resolve_alias_kind", self, kAll, ex, false, &kind)) {
        return DDS_TK_NULL;
    }
    if (kind != DDS_TK_ALIAS) {
        return OVXCdrTCKind_fromWord(kind);
    }
    const DDS_TypeCode *resolved = DDS_TypeCode_get_content_no_alias(self);
    if (resolved == nullptr || !DDS_TypeCode_get_kindI(resolved, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_TK_NULL;
    }
    return OVXCdrTCKind_fromWord(kind);
}

// -------------------------------------------------- member-record access

DDS_C_API const char *DDS_TypeCodeMember_get_name(const DDS_TypeCode_Member *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const char *name = OVXCdrTypeCodeMember_get_name(self);
    if (name == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return name;
}

DDS_C_API DDS_TypeCode *DDS_TypeCodeMember_get_type(const DDS_TypeCode_Member *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    DDS_TypeCode *type = OVXCdrTypeCodeMember_get_type(self);
    if (type == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return type;
}

}  // extern "C"

namespace {
DDS_Boolean memberFlag(bool (*getter)(const DDS_TypeCode_Member *, DDS_Boolean *), const DDS_TypeCode_Member *m,
                       Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    if (!getter(m, &value)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return DDS_BOOLEAN_FALSE;
    }
    return value;
}
}  // namespace

extern "C" {

DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_key(const DDS_TypeCode_Member *self, Ex *ex) {
    return memberFlag(OVXCdrTypeCodeMember_is_key, self, ex);
}

DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_required(const DDS_TypeCode_Member *self, Ex *ex) {
    return memberFlag(OVXCdrTypeCodeMember_is_required, self, ex);
}

DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_pointer(const DDS_TypeCode_Member *self, Ex *ex) {
    return memberFlag(OVXCdrTypeCodeMember_is_pointer, self, ex);
}

DDS_C_API DDS_Boolean DDS_TypeCodeMember_is_bitfield(const DDS_TypeCode_Member *self, Ex *ex) {
    return memberFlag(OVXCdrTypeCodeMember_is_bitfield, self, ex);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCodeMember_get_id(const DDS_TypeCode_Member *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    DDS_UnsignedLong id = 0;
    return OVXXCdrTypeCodeMember_getId(self, &id) ? id : 0;
}

}  // extern "C"

// ------------------------------------------------------ internal setters

void DDS_TypeCode_set_extensibility_kindI(DDS_TypeCode *tc, DDS_Long kind) {
    tc->kind_word &= ~(DDS_TK_FLAG_FINAL_EXTENSIBILITY | DDS_TK_FLAG_MUTABLE_EXTENSIBILITY);
    if (kind == DDS_FINAL_EXTENSIBILITY) {
        tc->kind_word |= DDS_TK_FLAG_FINAL_EXTENSIBILITY;
    } else if (kind == DDS_MUTABLE_EXTENSIBILITY) {
        tc->kind_word |= DDS_TK_FLAG_MUTABLE_EXTENSIBILITY;
    }
}

void DDS_TypeCode_set_is_copyableI(DDS_TypeCode *tc, DDS_Boolean flag) { tc->is_copyable = flag != 0; }

void DDS_TypeCode_set_sample_access_infoI(DDS_TypeCode *tc, struct OVXXCdrSampleAccessInfo *info) {
    tc->sample_access_info = info;
}

void DDS_TypeCode_set_type_pluginI(DDS_TypeCode *tc, struct OVXXCdrTypePlugin *plugin) { tc->type_plugin = plugin; }

void DDS_TypeCode_set_sequence_saiI(DDS_TypeCode *tc) { tc->sample_access_info = &DDS_g_sai_seq; }
