// The two forms of a type code as the files of the type code read them: the
// fixed layout of a serialized block (one node per type, its members and
// annotation records at fixed places, in one byte order) and the views that
// read a type the same way whichever form it has. The getters, annotation
// blocks, the serialized form and equality are files of their own over it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "core/cdr/typecode/TypeCode.h"

namespace ovxcdrtc {
// ------------------------------------------------------------ layout

// Every field of a node has a fixed width and place, whatever the host: the
// block travels between processes. A block is written in one byte order,
// named by the order byte of each node (1 little-endian, 0 big-endian, as a
// CDR encapsulation does); loading it turns it to host order in place.
constexpr std::uint8_t kLittleEndian = 1;
constexpr std::uint8_t kBigEndian = 0;
constexpr std::uint8_t kHostOrder = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;

// The state byte: a written block is in wire state; a loaded one is in host
// order and its annotation records are the core's own records, their
// strings pointing into the block.
constexpr std::uint8_t kWireState = 0;
constexpr std::uint8_t kLoadedState = 1;

// An annotation value on the wire: the kind, the offset of a string or
// wide-string value from the node, and any other value zero-extended from
// the width of its kind.
struct WireValue {
    std::uint32_t kind;
    std::uint32_t dataOff;
    std::uint64_t bits;
};

// The wire record of an annotation block. Its room also holds the core's
// record once the block is loaded, so that the annotation accessors answer
// in place.
struct WireAnnotations {
    WireValue values[3];  // default, minimum, maximum
    std::uint32_t mask;
    std::int32_t distributionKind;
    std::uint32_t classOff;
    std::uint32_t ownerOff;
    std::int32_t serialize;
    std::uint8_t observable;
    std::uint8_t rootResource;
    std::uint8_t resource;
    std::uint8_t pad0;
    std::uint8_t room[24];
};

static_assert(sizeof(WireAnnotations) == 96, "the wire record has one size on every host");
static_assert(sizeof(OVXXCdrTypeCodeAnnotations) <= sizeof(WireAnnotations) && alignof(OVXXCdrTypeCodeAnnotations) <= 8,
              "a loaded record fits the room of its wire record");

struct SerHeader {
    std::uint32_t marker;
    std::uint8_t order;
    std::uint8_t state;  // ends the 6-byte prefix
    std::uint16_t pad0;
    std::uint32_t nodeLength;
    std::uint32_t kindWord;
    std::int32_t defaultIndex;
    std::uint32_t nameOff;
    std::int32_t contentOff;
    std::uint32_t length;
    std::uint32_t dimCount;
    std::uint32_t dimsOff;
    std::uint32_t memberCount;
    std::uint32_t membersOff;
    std::int16_t typeModifier;
    std::uint8_t isPointer;
    std::uint8_t typeFlags;  // kTypeFlagNested | kTypeFlagHashAutoid
    std::uint32_t pad2;
    WireAnnotations annotations;
};

struct SerMember {
    std::uint32_t nameOff;
    std::uint32_t id;
    std::int32_t typeOff;
    std::int32_t ordinal;
    std::int32_t labelCount;
    std::int32_t label;
    std::uint32_t labelsOff;
    std::int16_t bits;
    std::int16_t visibility;
    std::uint8_t isPointer;
    std::uint8_t flags;
    std::uint8_t pad[6];
    WireAnnotations annotations;
};

static_assert(sizeof(SerHeader) == 152 && sizeof(SerMember) == 136, "one layout on every host");
static_assert(offsetof(SerHeader, annotations) % 8 == 0 && offsetof(SerMember, annotations) % 8 == 0,
              "annotation records are 8-aligned");
static_assert(sizeof(SerHeader) % 8 == 0 && sizeof(SerMember) % 8 == 0, "nodes stay 8-aligned");

constexpr unsigned kMaxDepth = 512;

inline const unsigned char *bytes(const DDS_TypeCode *tc) { return reinterpret_cast<const unsigned char *>(tc); }
inline const SerHeader *header(const DDS_TypeCode *tc) { return reinterpret_cast<const SerHeader *>(tc); }

inline DDS_TypeCode *nodeAt(const DDS_TypeCode *tc, std::int32_t off) {
    if (off == 0) {
        return nullptr;
    }
    return reinterpret_cast<DDS_TypeCode *>(const_cast<unsigned char *>(bytes(tc) + off));
}

inline const char *stringAt(const DDS_TypeCode *tc, std::uint32_t off) {
    return off == 0 ? nullptr : reinterpret_cast<const char *>(bytes(tc) + off);
}

inline const SerMember *serMember(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    const SerHeader *h = header(tc);
    if (index >= h->memberCount) {
        return nullptr;
    }
    return reinterpret_cast<const SerMember *>(bytes(tc) + h->membersOff) + index;
}

// The declaration flags of a type, one bit each in its wire header.
constexpr std::uint8_t kTypeFlagNested = 0x1;
constexpr std::uint8_t kTypeFlagHashAutoid = 0x2;

// The core's record held in the room of a loaded wire record.
inline OVXXCdrTypeCodeAnnotations *loadedRecord(const WireAnnotations &room) {
    return std::launder(reinterpret_cast<OVXXCdrTypeCodeAnnotations *>(const_cast<WireAnnotations *>(&room)));
}

// ------------------------------------------------------------ views

// What the getters read of a type code, whatever its form.
struct TypeView {
    DDS_UnsignedLong kindWord;
    DDS_Boolean isPointer;
    DDS_Long defaultIndex;
    const char *name;
    DDS_TypeCode *content;
    DDS_UnsignedLong length;
    DDS_UnsignedLong dimCount;
    const DDS_UnsignedLong *dims;
    DDS_UnsignedLong memberCount;
    DDS_Short typeModifier;
    std::uint8_t typeFlags;
    OVXXCdrTypeCodeAnnotations *annotations;
};

struct MemberView {
    const char *name;
    DDS_UnsignedLong id;
    DDS_Boolean isPointer;
    DDS_Short bits;
    DDS_TypeCode *type;
    DDS_Long ordinal;
    DDS_Long labelCount;
    DDS_Long label;
    const DDS_Long *labels;
    DDS_Octet flags;
    DDS_Short visibility;
    OVXXCdrTypeCodeAnnotations *annotations;
};

inline bool typeView(const DDS_TypeCode *tc, TypeView &v) {
    if (tc == nullptr) {
        return false;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        // A block is read once it is loaded.
        const SerHeader *h = header(tc);
        if (h->state != kLoadedState) {
            return false;
        }
        v.kindWord = h->kindWord;
        v.isPointer = h->isPointer;
        v.defaultIndex = h->defaultIndex;
        v.name = stringAt(tc, h->nameOff);
        v.content = nodeAt(tc, h->contentOff);
        v.length = h->length;
        v.dimCount = h->dimCount;
        v.dims = h->dimsOff == 0 ? nullptr : reinterpret_cast<const DDS_UnsignedLong *>(bytes(tc) + h->dimsOff);
        v.memberCount = h->memberCount;
        v.typeModifier = h->typeModifier;
        v.typeFlags = h->typeFlags;
        v.annotations = loadedRecord(h->annotations);
        return true;
    }
    v.kindWord = tc->kind_word;
    v.isPointer = tc->is_pointer;
    v.defaultIndex = tc->default_index;
    v.name = tc->name;
    v.content = tc->content_type;
    v.length = tc->length;
    v.dimCount = tc->dimension_count;
    v.dims = tc->dimensions;
    v.memberCount = tc->members == nullptr ? 0 : tc->member_count;
    v.typeModifier = tc->type_modifier;
    v.typeFlags = static_cast<std::uint8_t>((tc->is_nested ? kTypeFlagNested : 0) |
                                            (tc->is_hash_autoid ? kTypeFlagHashAutoid : 0));
    v.annotations = const_cast<OVXXCdrTypeCodeAnnotations *>(&tc->annotations);
    return true;
}

inline bool memberView(const DDS_TypeCode *tc, DDS_UnsignedLong index, MemberView &m) {
    if (tc == nullptr) {
        return false;
    }
    if (OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        const SerMember *s = serMember(tc, index);
        if (s == nullptr || header(tc)->state != kLoadedState) {
            return false;
        }
        m.name = stringAt(tc, s->nameOff);
        m.id = s->id;
        m.isPointer = s->isPointer;
        m.bits = s->bits;
        m.type = s->typeOff == 0 ? nullptr
                                 : reinterpret_cast<DDS_TypeCode *>(const_cast<unsigned char *>(
                                       reinterpret_cast<const unsigned char *>(s) + s->typeOff));
        m.ordinal = s->ordinal;
        m.labelCount = s->labelCount;
        m.label = s->label;
        m.labels = s->labelsOff == 0 ? nullptr : reinterpret_cast<const DDS_Long *>(bytes(tc) + s->labelsOff);
        m.flags = s->flags;
        m.visibility = s->visibility;
        m.annotations = loadedRecord(s->annotations);
        return true;
    }
    if (tc->members == nullptr || index >= tc->member_count) {
        return false;
    }
    const DDS_TypeCode_Member &n = tc->members[index];
    m.name = n.name;
    m.id = n.id;
    m.isPointer = n.is_pointer;
    m.bits = n.bits;
    m.type = n.type;
    m.ordinal = n.ordinal;
    m.labelCount = n.label_count;
    m.label = n.label;
    m.labels = n.labels;
    m.flags = n.flags;
    m.visibility = n.visibility;
    m.annotations = const_cast<OVXXCdrTypeCodeAnnotations *>(&n.annotations);
    return true;
}

inline DDS_UnsignedLong kindOf(const TypeView &v) { return v.kindWord & DDS_TK_KIND_MASK; }

inline DDS_Long labelAt(const MemberView &m, DDS_Long j) { return m.labels != nullptr ? m.labels[j] : m.label; }

inline bool keyedWithDepth(const DDS_TypeCode *tc, unsigned depth) {
    TypeView v;
    if (depth > kMaxDepth || !typeView(tc, v)) {
        return false;
    }
    switch (kindOf(v)) {
        case DDS_TK_ALIAS:
            return keyedWithDepth(v.content, depth + 1);
        case DDS_TK_VALUE:
            if (v.content != nullptr && keyedWithDepth(v.content, depth + 1)) {
                return true;
            }
            [[fallthrough]];
        case DDS_TK_STRUCT:
            for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
                MemberView m;
                if (memberView(tc, i, m) && m.flags == DDS_TYPECODE_MEMBER_KEY) {
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

inline bool extensibilityWithDepth(const DDS_TypeCode *tc, DDS_ExtensibilityKind *kind, unsigned depth) {
    TypeView v;
    if (depth > kMaxDepth || !typeView(tc, v)) {
        return false;
    }
    const DDS_UnsignedLong k = kindOf(v);
    if (k == DDS_TK_ALIAS) {
        return v.content != nullptr && extensibilityWithDepth(v.content, kind, depth + 1);
    }
    if (!OVXCdrTCKind_hasMembers(k)) {
        *kind = DDS_FINAL_EXTENSIBILITY;
        return true;
    }
    if (v.kindWord & DDS_TK_FLAG_FINAL_EXTENSIBILITY) {
        *kind = DDS_FINAL_EXTENSIBILITY;
    } else if (v.kindWord & DDS_TK_FLAG_MUTABLE_EXTENSIBILITY) {
        *kind = DDS_MUTABLE_EXTENSIBILITY;
    } else {
        *kind = DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    return true;
}

// ------------------------------------------------- annotation values

inline const OVXXCdrTypeCodeAnnotations kDefaultAnnotations = OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER;

bool isStringValueKind(DDS_UnsignedLong kind);

std::size_t wideLength(const DDS_Wchar *s);

// The value of its kind's width, zero-extended: the same on every host
// whatever the rest of the union holds.
std::uint64_t valueBits(const DDS_AnnotationParameterValue &v);

void setValueBits(DDS_AnnotationParameterValue &v, std::uint64_t bits);

bool sameText(const char *a, const char *b);

// Every field of two annotation blocks but the private ownership flag; a
// missing block reads as the defaults.
bool sameAnnotations(const OVXXCdrTypeCodeAnnotations *a, const OVXXCdrTypeCodeAnnotations *b);

}  // namespace ovxcdrtc
