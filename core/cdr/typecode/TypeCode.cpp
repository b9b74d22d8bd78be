// The getters of a type code: its kind, name, members and their
// properties, read through the views so that a built type code and a
// serialized block answer alike.
#include "core/cdr/typecode/TypeCodeLayout.h"

using namespace ovxcdrtc;

namespace {

// Returned as the content of a type without one; never written through,
// but the getters hand out non-const type codes.
DDS_TypeCode g_nullTypeCode = DDS_TYPECODE_NATIVE_INITIALIZER(DDS_TK_NULL, DDS_BOOLEAN_FALSE);

}  // namespace

// --------------------------------------------------------------- kinds

std::size_t OVXCdrTCKind_nativeWidth(DDS_UnsignedLong kind, std::size_t stringWidth) {
    // The kind is matched exactly, so a raw kind word that still carries flag bits falls to the
    // default and yields 0. Pass a bare kind, as kindOf gives it, not the result of
    // OVXCdrTypeCode_get_raw_kind_word.
    switch (kind) {
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_INT8:
        case DDS_TK_UINT8:
            return 1;
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            return 2;
        case DDS_TK_LONG:
        case DDS_TK_ULONG:
        case DDS_TK_FLOAT:
        case DDS_TK_ENUM:
            return 4;
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
        case DDS_TK_DOUBLE:
            return 8;
        // The width of a long double comes from the type that holds it, so memory offsets built on
        // it follow that definition instead of a fixed number.
        case DDS_TK_LONGDOUBLE:
            return sizeof(DDS_LongDouble);
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
            return stringWidth;
        default:
            return 0;
    }
}

bool OVXCdrTCKind_isPrimitive(DDS_UnsignedLong kind) {
    // Two closed ranges of the enumeration, so the answer rests on the numeric order of its kinds:
    // a new kind placed inside either range would count as primitive. The 8-bit integers are
    // tested on their own.
    return (kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR) ||
           kind == DDS_TK_INT8 || kind == DDS_TK_UINT8;
}

bool OVXCdrTCKind_isAggregation(DDS_UnsignedLong kind) {
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE;
}

bool OVXCdrTCKind_hasMembers(DDS_UnsignedLong kind) { return OVXCdrTCKind_isAggregation(kind) || kind == DDS_TK_ENUM; }

bool OVXCdrTCKind_isNamed(DDS_UnsignedLong kind) { return OVXCdrTCKind_hasMembers(kind) || kind == DDS_TK_ALIAS; }

// -------------------------------------------------------- type getters

DDS_UnsignedLong OVXCdrTypeCode_get_raw_kind_word(const DDS_TypeCode *tc) {
    TypeView v;
    // The word goes out without passing through kindOf, unlike in OVXCdrTypeCode_get_kindFunc. A
    // result of 0 also stands for a type code that could not be read, so it proves nothing about
    // the kind.
    return typeView(tc, v) ? v.kindWord : 0;
}

bool OVXCdrTypeCode_get_kindFunc(const DDS_TypeCode *tc, DDS_TCKind *kind) {
    TypeView v;
    // The pattern of the getters that fill an output: a null output pointer fails before the view
    // is built, and the output is written only after the view succeeds. On false the caller's
    // variable keeps its old value.
    if (kind == nullptr || !typeView(tc, v)) {
        return false;
    }
    *kind = OVXCdrTCKind_fromWord(kindOf(v));
    return true;
}

// No kind is checked here. The call succeeds for every type code that typeView can read, so a
// caller that needs members should look at the kind first.
bool OVXCdrTypeCode_get_member_countFunc(const DDS_TypeCode *tc, DDS_UnsignedLong *count) {
    TypeView v;
    if (count == nullptr || !typeView(tc, v)) {
        return false;
    }
    *count = v.memberCount;
    return true;
}

const char *OVXCdrTypeCode_get_member_nameFunc(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    MemberView m;
    return memberView(tc, index, m) ? m.name : nullptr;
}

DDS_TypeCode *OVXCdrTypeCode_get_member_typeFunc(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    MemberView m;
    return memberView(tc, index, m) ? m.type : nullptr;
}

const char *OVXCdrTypeCode_get_name(const DDS_TypeCode *tc) {
    TypeView v;
    return typeView(tc, v) ? v.name : nullptr;
}

bool OVXCdrTypeCode_get_length(const DDS_TypeCode *tc, DDS_UnsignedLong *length) {
    TypeView v;
    if (length == nullptr || !typeView(tc, v)) {
        return false;
    }
    *length = v.length;
    return true;
}

// NULL has two meanings here, an unreadable type code and a type without content.
// OVXCdrTypeCode_get_concrete_base_type keeps the two apart.
DDS_TypeCode *OVXCdrTypeCode_get_content_type(const DDS_TypeCode *tc) {
    TypeView v;
    return typeView(tc, v) ? v.content : nullptr;
}

// A union's discriminator type sits in the same view field as the content of other types. The kind
// is not checked, so a type code that is no union gets its content type back.
DDS_TypeCode *OVXCdrTypeCode_get_discriminator_type(const DDS_TypeCode *tc) {
    return OVXCdrTypeCode_get_content_type(tc);
}

bool OVXCdrTypeCode_get_default_index(const DDS_TypeCode *tc, DDS_Long *index) {
    TypeView v;
    if (index == nullptr || !typeView(tc, v)) {
        return false;
    }
    *index = v.defaultIndex;
    return true;
}

DDS_TypeCode *OVXCdrTypeCode_get_concrete_base_type(const DDS_TypeCode *tc) {
    TypeView v;
    if (!typeView(tc, v)) {
        return nullptr;
    }
    // Having no base is a valid answer and gets the shared null record, while NULL is left for a
    // type code that cannot be read. The record is static and shared by all callers: it must not
    // be freed or changed.
    return v.content != nullptr ? v.content : &g_nullTypeCode;
}

bool OVXCdrTypeCode_get_array_dimension_count(const DDS_TypeCode *tc, DDS_UnsignedLong *count) {
    TypeView v;
    if (count == nullptr || !typeView(tc, v)) {
        return false;
    }
    *count = v.dimCount;
    return true;
}

bool OVXCdrTypeCode_get_array_dimension(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *dimension) {
    TypeView v;
    // The index is held against dimCount before either source is read. With dimensions 2 and 3,
    // index 1 gives 3 and index 2 fails.
    if (dimension == nullptr || !typeView(tc, v) || index >= v.dimCount) {
        return false;
    }
    if (v.dims == nullptr) {
        // A one-dimensional array keeps its size in its length.
        if (index != 0) {
            // Reached only when the view reports more than one dimension but has no array of them;
            // the length can answer for the first one alone.
            return false;
        }
        *dimension = v.length;
        return true;
    }
    *dimension = v.dims[index];
    return true;
}

bool OVXCdrTypeCode_is_alias_pointer(const DDS_TypeCode *tc, DDS_Boolean *isPointer) {
    TypeView v;
    if (isPointer == nullptr || !typeView(tc, v)) {
        return false;
    }
    *isPointer = v.isPointer;
    return true;
}

bool OVXCdrTypeCode_get_type_modifier(const DDS_TypeCode *tc, DDS_Short *modifier) {
    TypeView v;
    if (modifier == nullptr || !typeView(tc, v)) {
        return false;
    }
    *modifier = v.typeModifier;
    return true;
}

bool OVXCdrTypeCode_get_type_flags(const DDS_TypeCode *tc, DDS_Boolean *nested, DDS_Boolean *hashAutoid) {
    TypeView v;
    // Both outputs are required, even from a caller interested in one flag, and either both are
    // written or neither.
    if (nested == nullptr || hashAutoid == nullptr || !typeView(tc, v)) {
        return false;
    }
    *nested = (v.typeFlags & kTypeFlagNested) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    *hashAutoid = (v.typeFlags & kTypeFlagHashAutoid) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool OVXCdrTypeCode_is_keyed(const DDS_TypeCode *tc, DDS_Boolean *keyed) {
    if (tc == nullptr || keyed == nullptr) {
        // Past this check the call returns true whatever the walk finds: the result of
        // keyedWithDepth becomes the answer in *keyed, never the return value. The walk starts at
        // depth 0.
        return false;
    }
    *keyed = keyedWithDepth(tc, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool OVXCdrTypeCode_get_extensibility_kind(const DDS_TypeCode *tc, DDS_ExtensibilityKind *kind) {
    // Here the helper's result is the return value, so an extensibility that cannot be determined
    // reaches the caller as false, unlike in OVXCdrTypeCode_is_keyed.
    return kind != nullptr && extensibilityWithDepth(tc, kind, 0);
}

std::uint16_t OVXCdrTypeCode_wireEncapsulation(const DDS_TypeCode *tc, std::uint16_t id) {
    DDS_ExtensibilityKind kind = DDS_FINAL_EXTENSIBILITY;
    // Whatever cannot be judged keeps the caller's identifier: an unknown id, no type code, or an
    // extensibility that cannot be read.
    if (!OVXCdrEncapsulation_isKnown(id) || tc == nullptr || !OVXCdrTypeCode_get_extensibility_kind(tc, &kind)) {
        return id;
    }
    // The lowest bit of an identifier carries the byte order. It is set aside here and put back on
    // the big-endian constant chosen below, which works because those constants have that bit
    // clear.
    const auto little = static_cast<std::uint16_t>(id & 1u);
    // Only version and byte order of the id survive; its framing is chosen anew from the type.
    // With the RTPS values, CDR little endian (1) for a mutable type becomes 2 | 1 = 3, the
    // little-endian parameter list. XCDR1 has no framing of its own for extensible types, so they
    // share plain CDR with final ones.
    if (OVXCdrEncapsulation_version(id) == OVXCdrEncodingVersion::XCDR1) {
        return static_cast<std::uint16_t>(
            (kind == DDS_MUTABLE_EXTENSIBILITY ? OVX_CDR_ENCAPSULATION_PL_CDR_BE : OVX_CDR_ENCAPSULATION_CDR_BE) |
            little);
    }
    return static_cast<std::uint16_t>((kind == DDS_MUTABLE_EXTENSIBILITY      ? OVX_CDR_ENCAPSULATION_PL_CDR2_BE
                                       : kind == DDS_EXTENSIBLE_EXTENSIBILITY ? OVX_CDR_ENCAPSULATION_D_CDR2_BE
                                                                              : OVX_CDR_ENCAPSULATION_CDR2_BE) |
                                      little);
}

// ------------------------------------------------------ member getters

namespace {
// Shared frame of the member getters: check the output, build the member view, then let field pick
// or compute one value from it. The output is untouched on failure, and field never sees a view
// that failed to fill.
template <typename T, typename F>
bool readMember(const DDS_TypeCode *tc, DDS_UnsignedLong index, T *out, F field) {
    MemberView m;
    if (out == nullptr || !memberView(tc, index, m)) {
        return false;
    }
    *out = field(m);
    return true;
}
}  // namespace

bool OVXCdrTypeCode_get_representation_id(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *id) {
    return readMember(tc, index, id, [](const MemberView &m) { return m.id; });
}

bool OVXCdrTypeCode_get_member_ordinal(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Long *ordinal) {
    return readMember(tc, index, ordinal, [](const MemberView &m) { return m.ordinal; });
}

bool OVXCdrTypeCode_get_member_label_count(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong *count) {
    return readMember(tc, index, count, [](const MemberView &m) {
        // A negative count is reported as no labels. Cast directly, -1 would become 4294967295 and
        // send a caller's loop far past the end.
        return static_cast<DDS_UnsignedLong>(m.labelCount < 0 ? 0 : m.labelCount);
    });
}

bool OVXCdrTypeCode_get_member_label(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex,
                                     DDS_Long *label) {
    MemberView m;
    // The negative count has to be ruled out before the cast, since as an unsigned number it would
    // let almost every labelIndex through. An index below the count also fits the signed type that
    // labelAt takes.
    if (label == nullptr || !memberView(tc, index, m) || m.labelCount < 0 ||
        labelIndex >= static_cast<DDS_UnsignedLong>(m.labelCount)) {
        return false;
    }
    *label = labelAt(m, static_cast<DDS_Long>(labelIndex));
    return true;
}

bool OVXCdrTypeCode_is_member_key(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *key) {
    // The flags are compared as one whole value, not as a bit mask, so a member is a key only when
    // they equal the key constant exactly.
    return readMember(tc, index, key,
                      [](const MemberView &m) -> DDS_Boolean { return m.flags == DDS_TYPECODE_MEMBER_KEY; });
}

bool OVXCdrTypeCode_is_member_required(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *required) {
    // Keys are required too: only optional members are not.
    return readMember(tc, index, required,
                      [](const MemberView &m) -> DDS_Boolean { return m.flags != DDS_TYPECODE_MEMBER_OPTIONAL; });
}

bool OVXCdrTypeCode_get_member_flags(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Octet *flags) {
    return readMember(tc, index, flags, [](const MemberView &m) { return m.flags; });
}

bool OVXCdrTypeCode_get_member_visibility(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Short *visibility) {
    return readMember(tc, index, visibility, [](const MemberView &m) { return m.visibility; });
}

bool OVXCdrTypeCode_is_member_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *isPointer) {
    return readMember(tc, index, isPointer, [](const MemberView &m) { return m.isPointer; });
}

bool OVXCdrTypeCode_is_member_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *bitfield) {
    return readMember(tc, index, bitfield,
                      [](const MemberView &m) -> DDS_Boolean { return m.bits != DDS_TYPECODE_NOT_BITFIELD; });
}

bool OVXCdrTypeCode_get_member_bitfield_bits(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Short *bits) {
    // For a member that is no bitfield this still succeeds and hands out
    // DDS_TYPECODE_NOT_BITFIELD. Test for that value, or ask OVXCdrTypeCode_is_member_bitfield,
    // before using it as a width.
    return readMember(tc, index, bits, [](const MemberView &m) { return m.bits; });
}

DDS_TypeCode_Member *OVXCdrTypeCode_get_member(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    // The form is tested before the members field is read, because a serialized block is laid out
    // as nodes and does not hold the fields of the native record.
    if (tc == nullptr || OVXCdrTypeCode_hasCdrRepresentation(tc) || tc->members == nullptr ||
        index >= tc->member_count) {
        return nullptr;
    }
    // Points into the type code's own member array: it is not the caller's to free, and writing
    // through it changes the type code even though tc is const.
    return &tc->members[index];
}

bool OVXCdrTypeCode_find_member_by_label(const DDS_TypeCode *tc, DDS_Long *index, DDS_Long label) {
    TypeView v;
    if (index == nullptr || !typeView(tc, v)) {
        return false;
    }
    // The kind decides what a label is compared with: the ordinal of an enum's member, or the case
    // labels of any other type. Members are searched in order, so the first match wins.
    const DDS_UnsignedLong kind = kindOf(v);
    for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
        MemberView m;
        // One unreadable member ends the whole search, even if a later one would have matched.
        if (!memberView(tc, i, m)) {
            return false;
        }
        if (kind == DDS_TK_ENUM) {
            if (m.ordinal == label) {
                *index = static_cast<DDS_Long>(i);
                return true;
            }
            // An enum member has no case labels to try, so the label loop below is skipped.
            continue;
        }
        // The default member answers for every label that no case names.
        if (static_cast<DDS_Long>(i) == v.defaultIndex) {
            // This also keeps a label recorded on the default case, such as
            // OVX_CDR_TYPECODE_DEFAULT_CASE_LABEL, from being matched as if it were a real
            // discriminator value.
            continue;
        }
        // With cases 1 and 2 on member 0, case 3 on member 1 and the default on member 2, label 2
        // finds index 0, label 3 finds index 1, and label 7 finds nothing.
        for (DDS_Long j = 0; j < m.labelCount; ++j) {
            if (labelAt(m, j) == label) {
                *index = static_cast<DDS_Long>(i);
                return true;
            }
        }
    }
    // A label that belongs to the default case ends here as well, with *index unchanged. A caller
    // that wants the default member has to ask OVXCdrTypeCode_get_default_index.
    return false;
}

// ------------------------------------------------------ member records

const char *OVXCdrTypeCodeMember_get_name(const DDS_TypeCode_Member *member) {
    // The functions on member records read the native record directly, without a view. They accept
    // null, which is what OVXCdrTypeCode_get_member gives for a serialized type code or an index
    // out of range.
    return member == nullptr ? nullptr : member->name;
}

DDS_TypeCode *OVXCdrTypeCodeMember_get_type(const DDS_TypeCode_Member *member) {
    return member == nullptr ? nullptr : member->type;
}

bool OVXCdrTypeCodeMember_is_key(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr)
        return false;
    *value = member->flags == DDS_TYPECODE_MEMBER_KEY;
    return true;
}

bool OVXCdrTypeCodeMember_is_required(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr)
        return false;
    *value = member->flags != DDS_TYPECODE_MEMBER_OPTIONAL;
    return true;
}

bool OVXCdrTypeCodeMember_is_pointer(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr)
        return false;
    *value = member->is_pointer;
    return true;
}

bool OVXCdrTypeCodeMember_is_bitfield(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr)
        return false;
    *value = member->bits != DDS_TYPECODE_NOT_BITFIELD;
    return true;
}

bool OVXXCdrTypeCodeMember_getId(const DDS_TypeCode_Member *member, DDS_UnsignedLong *id) {
    if (member == nullptr || id == nullptr)
        return false;
    *id = member->id;
    return true;
}

bool OVXCdrTypeCodeMember_set_labels(DDS_TypeCode_Member *member, const DDS_Long *labels, DDS_UnsignedLong count,
                                     DDS_Boolean copy) {
    // The count is stored as a signed number, so anything above 0x7FFFFFFF is refused: 0x80000000
    // would be stored as negative. A null labels pointer is fine with a count of 0, which clears
    // the labels. A refused call leaves the member as it was.
    if (member == nullptr || (count > 0 && labels == nullptr) || count > 0x7FFFFFFFu) {
        return false;
    }
    // An earlier array is only unlinked here, not released; that stays with whoever owns it.
    member->labels = nullptr;
    member->label = 0;
    member->label_count = static_cast<DDS_Long>(count);
    if (count == 1) {
        member->label = labels[0];
    } else if (count > 1) {
        // Without a copy the member borrows the caller's array, which must then outlive it. The
        // copy flag matters only from two labels up, because a single label is held by value.
        if (!copy) {
            member->labels = const_cast<DDS_Long *>(labels);
            return true;
        }
        // This array belongs to the member from here on and has to go back to the same heap as an
        // array.
        member->labels = OVXOsapiHeap_allocateArray<DDS_Long>(count, "OVXCdrLong");
        if (member->labels == nullptr) {
            // The count was already set above. It goes back to 0 so that no reader walks a label
            // array that does not exist.
            member->label_count = 0;
            return false;
        }
        std::memcpy(member->labels, labels, sizeof(DDS_Long) * count);
    }
    return true;
}
