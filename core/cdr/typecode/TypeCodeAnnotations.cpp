// Annotation blocks: their values (of any kind, strings owned), copies,
// comparison and the blocks of a type and of its members.
#include "core/cdr/typecode/TypeCode.h"
#include "core/cdr/typecode/TypeCodeLayout.h"

namespace ovxcdrtc {

// ------------------------------------------------------- annotations

bool isStringValueKind(DDS_UnsignedLong kind) { return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING; }

// Uses the release call that matches how copyValue allocated: a string for the narrow kind, an
// array for the wide one. Kind and slot are cleared afterwards, so a second call finds no string
// and releases nothing twice.
void freeValue(DDS_AnnotationParameterValue &v) {
    if (v.kind == DDS_TK_STRING) {
        OVXOsapiHeap_freeString(v.value.string_value);
    } else if (v.kind == DDS_TK_WSTRING) {
        OVXOsapiHeap_freeArray(v.value.wstring_value);
    }
    v.kind = 0;
    v.value.raw = 0;
}

// Overwrites dst without releasing what it held, so dst must own nothing on entry. A null string
// copies as null and counts as success. When a duplication fails, dst keeps its string kind with a
// null pointer, which the caller has to clear.
bool copyValue(DDS_AnnotationParameterValue &dst, const DDS_AnnotationParameterValue &src) {
    // Settles every plain value at once. For a string kind dst shares the source's pointer until
    // the code below replaces it.
    dst = src;
    if (src.kind == DDS_TK_STRING && src.value.string_value != nullptr) {
        dst.value.string_value = OVXOsapiUtility_strDuplicate(src.value.string_value);
        return dst.value.string_value != nullptr;
    }
    if (src.kind == DDS_TK_WSTRING && src.value.wstring_value != nullptr) {
        std::size_t n = 0;
        while (src.value.wstring_value[n] != 0) {
            ++n;
        }
        // n leaves out the terminator, so one more element is allocated and copied: a text of two
        // characters takes three elements.
        dst.value.wstring_value = OVXOsapiHeap_allocateArray<DDS_Wchar>(n + 1, "DDS_Wchar");
        if (dst.value.wstring_value == nullptr) {
            return false;
        }
        std::memcpy(dst.value.wstring_value, src.value.wstring_value, (n + 1) * sizeof(DDS_Wchar));
    }
    return true;
}

std::size_t wideLength(const DDS_Wchar *s) {
    std::size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

// The width of the value an annotation of a kind holds: 0 for no value and
// for string values (held elsewhere), 8 for a long double (slots hold 8
// octets) and for kinds the width table does not know.
unsigned valueWidth(DDS_UnsignedLong kind) {
    if (kind == DDS_TK_NULL || kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        return 0;
    }
    const std::size_t width = OVXCdrTCKind_nativeWidth(kind, 0);
    // Widths of 0 and 16 both become 8 while 2 stays 2, so the result fits the 64-bit carrier that
    // valueBits and setValueBits share.
    return width == 0 || width > 8 ? 8 : static_cast<unsigned>(width);
}

// Copies the bytes instead of casting the pointer, which avoids aliasing and alignment trouble. T
// is unsigned, so widening fills with zeros: a 16-bit -1 reads as 0xFFFF, not as 64 set bits.
template <typename T>
std::uint64_t readBits(const void *p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// The inverse of readBits. Narrowing to T before the copy puts the low-order bits at the start of
// the slot in either byte order; copying all eight octets on a big-endian host would put zeros
// there for a small value.
template <typename T>
void writeBits(void *p, std::uint64_t bits) {
    const T x = static_cast<T>(bits);
    std::memcpy(p, &x, sizeof x);
}

// The value of its kind's width, zero-extended: the same on every host
// whatever the rest of the union holds.
std::uint64_t valueBits(const DDS_AnnotationParameterValue &v) {
    switch (valueWidth(v.kind)) {
        case 1:
            return readBits<std::uint8_t>(&v.value);
        case 2:
            return readBits<std::uint16_t>(&v.value);
        case 4:
            return readBits<std::uint32_t>(&v.value);
        case 8:
            return readBits<std::uint64_t>(&v.value);
        default:
            return 0;
    }
}

// The kind must be set before the call, since it decides how many octets are written. The slot is
// cleared first, so the octets beyond that width are zero. For a null or string kind the clearing
// is all that happens, and a string held there is not released.
void setValueBits(DDS_AnnotationParameterValue &v, std::uint64_t bits) {
    v.value.raw = 0;
    switch (valueWidth(v.kind)) {
        case 1:
            writeBits<std::uint8_t>(&v.value, bits);
            break;
        case 2:
            writeBits<std::uint16_t>(&v.value, bits);
            break;
        case 4:
            writeBits<std::uint32_t>(&v.value, bits);
            break;
        case 8:
            writeBits<std::uint64_t>(&v.value, bits);
            break;
        default:
            break;
    }
}

// Null equals only null and so differs from an empty string. The lengths are compared first, which
// keeps the memcmp within both arrays.
bool sameWide(const DDS_Wchar *a, const DDS_Wchar *b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    const std::size_t n = wideLength(a);
    return n == wideLength(b) && std::memcmp(a, b, n * sizeof(DDS_Wchar)) == 0;
}

// The null test comes first because strcmp must not be given a null pointer. As in sameWide, null
// and an empty text are different.
bool sameText(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

// The kinds must match before the slots are read, because the kind says which union field counts
// and how wide it is. Two null-kind values are equal whatever their slots hold.
bool sameValue(const DDS_AnnotationParameterValue &a, const DDS_AnnotationParameterValue &b) {
    if (a.kind != b.kind) {
        return false;
    }
    if (a.kind == DDS_TK_STRING) {
        return sameText(a.value.string_value, b.value.string_value);
    }
    if (a.kind == DDS_TK_WSTRING) {
        return sameWide(a.value.wstring_value, b.value.wstring_value);
    }
    // Floating values are compared by their bits: 0.0 and -0.0 differ, while two NaNs with the
    // same bits are equal.
    return valueBits(a) == valueBits(b);
}

// Every field of two annotation blocks but the private ownership flag; a
// missing block reads as the defaults.
bool sameAnnotations(const OVXXCdrTypeCodeAnnotations *a, const OVXXCdrTypeCodeAnnotations *b) {
    const OVXXCdrTypeCodeAnnotations &x = a != nullptr ? *a : kDefaultAnnotations;
    const OVXXCdrTypeCodeAnnotations &y = b != nullptr ? *b : kDefaultAnnotations;
    // The three resource flags are compared as truth values, so 1 and 2 count as the same; the
    // mask, the distribution kind and serialize must match exactly.
    return sameValue(x.default_value, y.default_value) && sameValue(x.min_value, y.min_value) &&
           sameValue(x.max_value, y.max_value) &&
           x.allowed_data_representation_mask == y.allowed_data_representation_mask &&
           x.distribution_kind == y.distribution_kind && (x.observable != 0) == (y.observable != 0) &&
           sameText(x.resource_class, y.resource_class) && sameText(x.resource_owner, y.resource_owner) &&
           (x.root_resource != 0) == (y.root_resource != 0) && (x.resource != 0) == (y.resource != 0) &&
           x.serialize == y.serialize;
}

}  // namespace ovxcdrtc

using namespace ovxcdrtc;

// --------------------------------------------------------- annotations

OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_annotations(const DDS_TypeCode *tc) {
    TypeView v;
    // The result points into the type itself, either at its own field or at the record inside a
    // loaded block, so a write through it changes the type. It is null for a null type and for a
    // block that is not loaded yet.
    return typeView(tc, v) ? v.annotations : nullptr;
}

// Answers in place as the type's getter does, and also gives null when index is at or past the
// member count.
OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_memberAnnotations(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    MemberView m;
    return memberView(tc, index, m) ? m.annotations : nullptr;
}

// Overwrites the record without releasing anything, so one that owns strings has to go through
// finalize instead.
void OVXXCdrTypeCodeAnnotations_initialize(OVXXCdrTypeCodeAnnotations *self) {
    if (self != nullptr) {
        *self = OVXXCdrTypeCodeAnnotations OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER;
    }
}

void OVXXCdrTypeCodeAnnotations_finalize(OVXXCdrTypeCodeAnnotations *self) {
    if (self == nullptr) {
        return;
    }
    // Strings of a record without this flag belong to someone else, such as the block a loaded
    // record points into, and must not be released here.
    if (self->_owns_strings) {
        freeValue(self->default_value);
        freeValue(self->min_value);
        freeValue(self->max_value);
        OVXOsapiHeap_freeString(self->resource_class);
        OVXOsapiHeap_freeString(self->resource_owner);
    }
    // Back to the defaults, so that no released pointer stays in the record. The record's own
    // memory remains the caller's.
    OVXXCdrTypeCodeAnnotations_initialize(self);
}

// Builds the result in a local record and assigns it only when complete. The old strings of dst
// are not released, so a dst that owns any must be finalized first. A null argument leaves dst
// alone; a failed duplication leaves it at the defaults.
bool OVXXCdrTypeCodeAnnotations_copy(OVXXCdrTypeCodeAnnotations *dst, const OVXXCdrTypeCodeAnnotations *src) {
    if (dst == nullptr || src == nullptr) {
        return false;
    }
    OVXXCdrTypeCodeAnnotations copy = *src;
    // Set before the first duplication, so that finalize on the failure path releases the strings
    // already made.
    copy._owns_strings = 1;
    copy.resource_class = nullptr;
    copy.resource_owner = nullptr;
    DDS_AnnotationParameterValue *to[3] = {&copy.default_value, &copy.min_value, &copy.max_value};
    const DDS_AnnotationParameterValue *from[3] = {&src->default_value, &src->min_value, &src->max_value};
    // Nothing of the source is owned by the copy until it is duplicated.
    for (DDS_AnnotationParameterValue *v : to) {
        if (isStringValueKind(v->kind)) {
            v->kind = 0;
            v->value.raw = 0;
        }
    }
    bool ok = true;
    // Stops at the first failure. If the minimum cannot be duplicated, the default's string is
    // already owned and gets released below, while a string maximum still has kind 0 and is
    // skipped.
    for (int i = 0; i < 3 && ok; ++i) {
        if (!copyValue(*to[i], *from[i])) {
            // copyValue left a string kind with no string behind it; the slot goes back to holding
            // no value.
            to[i]->kind = 0;
            to[i]->value.raw = 0;
            ok = false;
        }
    }
    if (ok && src->resource_class != nullptr) {
        copy.resource_class = OVXOsapiUtility_strDuplicate(src->resource_class);
        ok = copy.resource_class != nullptr;
    }
    if (ok && src->resource_owner != nullptr) {
        copy.resource_owner = OVXOsapiUtility_strDuplicate(src->resource_owner);
        ok = copy.resource_owner != nullptr;
    }
    if (!ok) {
        OVXXCdrTypeCodeAnnotations_finalize(&copy);
        OVXXCdrTypeCodeAnnotations_initialize(dst);
        return false;
    }
    *dst = copy;
    return true;
}

// Refuses a serialized block, because the code below reads and writes the fields of the native
// form directly.
bool OVXCdrTypeCode_initializeAnnotations(DDS_TypeCode *tc) {
    if (tc == nullptr || OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        return false;
    }
    // An enum's default is its first enumerator.
    if ((tc->kind_word & DDS_TK_KIND_MASK) == DDS_TK_ENUM && tc->members != nullptr && tc->member_count > 0 &&
        tc->annotations.default_value.kind == 0) {
        // Reached only while no default is set, so an explicit one is kept and a repeated call
        // changes nothing. An enum whose first enumerator has ordinal 3 gets the default 3.
        tc->annotations.default_value.kind = DDS_TK_ENUM;
        tc->annotations.default_value.value.enum_value = tc->members[0].ordinal;
    }
    return true;
}

bool OVXCdrTypeCodeMember_initializeAnnotations(DDS_TypeCode_Member *member) { return member != nullptr; }

// The source may have either form, but dst is written through its native field. Both are checked
// before anything is released, so a missing source leaves dst as it was.
bool OVXCdrTypeCode_copyAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src) {
    const OVXXCdrTypeCodeAnnotations *from = OVXCdrTypeCode_get_annotations(src);
    if (dst == nullptr || from == nullptr) {
        return false;
    }
    // The copy overwrites without releasing, so the old strings have to go first. If the copy then
    // fails, dst holds the defaults and not its former annotations.
    OVXXCdrTypeCodeAnnotations_finalize(&dst->annotations);
    return OVXXCdrTypeCodeAnnotations_copy(&dst->annotations, from);
}

// Members are paired by position alone: the same index is used in both types, and neither name nor
// id is compared.
bool OVXCdrTypeCode_copyMemberAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src, DDS_UnsignedLong index,
                                          const DDS_TypeCode *) {
    DDS_TypeCode_Member *member = OVXCdrTypeCode_get_member(dst, index);
    const OVXXCdrTypeCodeAnnotations *from = OVXCdrTypeCode_get_memberAnnotations(src, index);
    if (member == nullptr || from == nullptr) {
        return false;
    }
    // Done only after both lookups succeeded, for the same reason as in the copy for a whole type.
    OVXXCdrTypeCodeAnnotations_finalize(&member->annotations);
    return OVXXCdrTypeCodeAnnotations_copy(&member->annotations, from);
}
