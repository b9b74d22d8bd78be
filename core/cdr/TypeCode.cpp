/*
 * Reads, writes, compares and annotates type codes held in either of two forms: a native record
 * with pointers, or one contiguous block of nodes linked by offsets. The getters go through
 * typeView and memberView, which hide the form. Writer turns a type code into a block in wire
 * state; Checker must accept a block before it is turned to host order and bound, after which the
 * getters can read it. Strings and nested types that getters return still belong to the type code
 * they came from.
 */
#include "core/cdr/TypeCode.h"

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

namespace {
// ------------------------------------------------------------ layout

// Every field of a node has a fixed width and place, whatever the host: the
// block travels between processes. A block is written in one byte order,
// named by the order byte of each node (1 little-endian, 0 big-endian, as a
// CDR encapsulation does); loading it turns it to host order in place.
constexpr std::uint8_t kLittleEndian = 1;
// The two order values differ in their lowest bit alone, so kHostOrder ^ 1 names the other order.
constexpr std::uint8_t kBigEndian = 0;
constexpr std::uint8_t kHostOrder = std::endian::native == std::endian::little ? kLittleEndian : kBigEndian;

// The state byte: a written block is in wire state; a loaded one is in host
// order and its annotation records are the core's own records, their
// strings pointing into the block.
constexpr std::uint8_t kWireState = 0;
// typeView and memberView refuse a block that is not in this state, because its annotation rooms
// still hold offsets where they would hand out a core record.
constexpr std::uint8_t kLoadedState = 1;

// An annotation value on the wire: the kind, the offset of a string or
// wide-string value from the node, and any other value zero-extended from
// the width of its kind.
struct WireValue {
    // The kind decides which of the other two fields counts: dataOff for DDS_TK_STRING and
    // DDS_TK_WSTRING, bits for the rest. Writer leaves the unused one zero.
    std::uint32_t kind;
    std::uint32_t dataOff;
    std::uint64_t bits;
};

// The wire record of an annotation block. Its room also holds the core's
// record once the block is loaded, so that the annotation accessors answer
// in place.
struct WireAnnotations {
    // The three values take 48 bytes, the fields up to pad0 another 24, and room fills the record
    // up to 96.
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

// A change of size here would change the layout of SerHeader and SerMember and with it the format
// that other processes read.
static_assert(sizeof(WireAnnotations) == 96, "the wire record has one size on every host");
// bindAnnotations builds the core's record over the wire record, so the core's record may shrink
// but not outgrow 96 bytes or need more than 8-byte alignment.
static_assert(sizeof(OVXXCdrTypeCodeAnnotations) <= sizeof(WireAnnotations) &&
                  alignof(OVXXCdrTypeCodeAnnotations) <= 8,
              "a loaded record fits the room of its wire record");

// One node of a block. The offsets count from the first byte of this header, and 0 means that the
// item is absent, which is unambiguous because the header itself lies at 0. The content offset is
// signed: a negative one leads back to an enclosing node.
struct SerHeader {
    std::uint32_t marker;
    std::uint8_t order;
    std::uint8_t state;  // ends the 6-byte prefix
    std::uint16_t pad0;
    // Covers the node with its strings, arrays and nested nodes, not the header alone.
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

// One entry of a node's member array. The name, labels and annotation strings are placed from the
// start of the node, but typeOff counts from this entry, so both starting points are needed to
// read it.
struct SerMember {
    std::uint32_t nameOff;
    std::uint32_t id;
    std::int32_t typeOff;
    std::int32_t ordinal;
    // With a count of 1 the label stands in the field label and labelsOff is 0; larger counts need
    // the array at labelsOff.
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

// These sizes are part of the format: 56 bytes of header fields and 40 of member fields, each
// followed by the 96-byte annotation record.
static_assert(sizeof(SerHeader) == 152 && sizeof(SerMember) == 136, "one layout on every host");
static_assert(offsetof(SerHeader, annotations) % 8 == 0 && offsetof(SerMember, annotations) % 8 == 0,
              "annotation records are 8-aligned");
// Member entries lie side by side, so a size that is no multiple of 8 would leave the second
// entry's annotation record misaligned.
static_assert(sizeof(SerHeader) % 8 == 0 && sizeof(SerMember) % 8 == 0, "nodes stay 8-aligned");

// Bounds the recursion of the writer, the checker, the comparison and the key and extensibility
// searches, so that a deep or cyclic type ends in an answer instead of using up the stack.
constexpr unsigned kMaxDepth = 512;

const unsigned char *bytes(const DDS_TypeCode *tc) { return reinterpret_cast<const unsigned char *>(tc); }
const SerHeader *header(const DDS_TypeCode *tc) { return reinterpret_cast<const SerHeader *>(tc); }

// The const is dropped because the getters hand out mutable type codes; the node returned lies
// inside the same block and lives as long as it does.
DDS_TypeCode *nodeAt(const DDS_TypeCode *tc, std::int32_t off) {
    if (off == 0) {
        return nullptr;
    }
    return reinterpret_cast<DDS_TypeCode *>(const_cast<unsigned char *>(bytes(tc) + off));
}

const char *stringAt(const DDS_TypeCode *tc, std::uint32_t off) {
    return off == 0 ? nullptr : reinterpret_cast<const char *>(bytes(tc) + off);
}

// Tests the index but not the state of the block, which memberView checks for itself.
const SerMember *serMember(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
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
OVXXCdrTypeCodeAnnotations *loadedRecord(const WireAnnotations &room) {
    // The object in the room was made by placement new over a WireAnnotations, so the pointer has
    // to be laundered before use. Valid for nodes in loaded state; in wire state the same bytes
    // are offsets.
    return std::launder(reinterpret_cast<OVXXCdrTypeCodeAnnotations *>(const_cast<WireAnnotations *>(&room)));
}

// One shared object that OVXCdrTypeCode_get_concrete_base_type returns for a type without a base.
// It is static, so callers must not delete it.
DDS_TypeCode g_nullTypeCode = DDS_TYPECODE_NATIVE_INITIALIZER(DDS_TK_NULL, DDS_BOOLEAN_FALSE);

// ------------------------------------------------------------ views

// What the getters read of a type code, whatever its form.
struct TypeView {
    // The whole word with its flag bits; kindOf takes the kind out of it.
    DDS_UnsignedLong kindWord;
    DDS_Boolean isPointer;
    DDS_Long defaultIndex;
    // This and the other pointers of the view are borrowed from the type code, so a view must not
    // outlive it.
    const char *name;
    DDS_TypeCode *content;
    DDS_UnsignedLong length;
    DDS_UnsignedLong dimCount;
    // Null for an array that keeps its single size in length.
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
    // Null when the member has no label array; labelAt then answers from label.
    const DDS_Long *labels;
    DDS_Octet flags;
    DDS_Short visibility;
    OVXXCdrTypeCodeAnnotations *annotations;
};

// Fills v from either form. Returns false for null and for a block not yet loaded, and v is then
// left unset, so callers must test the result before they read it.
bool typeView(const DDS_TypeCode *tc, TypeView &v) {
    if (tc == nullptr) {
        return false;
    }
    // The form is told by the first four bytes alone, so the first four bytes of a native record
    // must not equal the stream marker.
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
    // Without a member array the count reads as 0, so that loops over the members do not touch a
    // null pointer whatever member_count says.
    v.memberCount = tc->members == nullptr ? 0 : tc->member_count;
    v.typeModifier = tc->type_modifier;
    // Packs the two Booleans into the bits of the wire header, so that Writer copies one byte for
    // either form. Nested and hash autoid together give 3.
    v.typeFlags = static_cast<std::uint8_t>((tc->is_nested ? kTypeFlagNested : 0) |
                                            (tc->is_hash_autoid ? kTypeFlagHashAutoid : 0));
    // The getters hand out the record itself and not a copy, so a change made through the pointer
    // changes the type code.
    v.annotations = const_cast<OVXXCdrTypeCodeAnnotations *>(&tc->annotations);
    return true;
}

// The member counterpart of typeView: false for null, an index past the end or a block not yet
// loaded, with m unset in those cases.
bool memberView(const DDS_TypeCode *tc, DDS_UnsignedLong index, MemberView &m) {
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
        // Counted from the member entry and not from the node, unlike the name and the labels.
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

// Comparing kindWord itself with a DDS_TK_ constant would fail as soon as a flag bit is set.
DDS_UnsignedLong kindOf(const TypeView &v) { return v.kindWord & DDS_TK_KIND_MASK; }

// Hides where labels are kept: an array when there is one, else the field in the member. The index
// is not checked, so callers keep j below labelCount.
DDS_Long labelAt(const MemberView &m, DDS_Long j) { return m.labels != nullptr ? m.labels[j] : m.label; }

// Looks for a key member through aliases and base types. Null, an unreadable type code and nesting
// beyond kMaxDepth count as not keyed, which also ends the search if bases or aliases form a
// cycle.
bool keyedWithDepth(const DDS_TypeCode *tc, unsigned depth) {
    TypeView v;
    if (depth > kMaxDepth || !typeView(tc, v)) {
        return false;
    }
    switch (kindOf(v)) {
    case DDS_TK_ALIAS:
        return keyedWithDepth(v.content, depth + 1);
    case DDS_TK_VALUE:
        // A value type is keyed if its base is, even when it declares no key of its own. With no
        // key in the base, its own members are scanned as for a struct.
        if (v.content != nullptr && keyedWithDepth(v.content, depth + 1)) {
            return true;
        }
        [[fallthrough]];
    case DDS_TK_STRUCT:
        for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
            MemberView m;
            // The member flags are compared as one value and not tested bit by bit.
            if (memberView(tc, i, m) && m.flags == DDS_TYPECODE_MEMBER_KEY) {
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

// Follows aliases to the type they name and reads the extensibility from its kind word. Returns
// false with *kind unset when an alias has no content or the type cannot be read.
bool extensibilityWithDepth(const DDS_TypeCode *tc, DDS_ExtensibilityKind *kind, unsigned depth) {
    TypeView v;
    if (depth > kMaxDepth || !typeView(tc, v)) {
        return false;
    }
    const DDS_UnsignedLong k = kindOf(v);
    if (k == DDS_TK_ALIAS) {
        return v.content != nullptr && extensibilityWithDepth(v.content, kind, depth + 1);
    }
    // Primitives, strings, arrays and sequences have no members and answer final, whatever bits
    // their kind word carries.
    if (!OVXCdrTCKind_hasMembers(k)) {
        *kind = DDS_FINAL_EXTENSIBILITY;
        return true;
    }
    // The final bit is tested first and wins if both are set; a kind word with neither means
    // extensible.
    if (v.kindWord & DDS_TK_FLAG_FINAL_EXTENSIBILITY) {
        *kind = DDS_FINAL_EXTENSIBILITY;
    } else if (v.kindWord & DDS_TK_FLAG_MUTABLE_EXTENSIBILITY) {
        *kind = DDS_MUTABLE_EXTENSIBILITY;
    } else {
        *kind = DDS_EXTENSIBLE_EXTENSIBILITY;
    }
    return true;
}

// ------------------------------------------------------- annotations

bool isStringValueKind(DDS_UnsignedLong kind) { return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING; }

// Frees the string a value owns, chosen by its kind, and leaves the value empty. Call it only on
// records that own their strings: the strings of a loaded block lie inside the block.
void freeValue(DDS_AnnotationParameterValue &v) {
    if (v.kind == DDS_TK_STRING) {
        OVXOsapiHeap_freeString(v.value.string_value);
    } else if (v.kind == DDS_TK_WSTRING) {
        OVXOsapiHeap_freeArray(v.value.wstring_value);
    }
    v.kind = 0;
    v.value.raw = 0;
}

// Copies one value and duplicates its string. On failure dst keeps a string kind with a null
// pointer and not the pointer of src, and the caller resets it.
bool copyValue(DDS_AnnotationParameterValue &dst, const DDS_AnnotationParameterValue &src) {
    // This already completes numbers and null strings; the branches below replace the pointer that
    // dst must not share with src.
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
        // One unit more than the length, for the 0 unit that ends the string.
        dst.value.wstring_value = OVXOsapiHeap_allocateArray<DDS_Wchar>(n + 1, "DDS_Wchar");
        if (dst.value.wstring_value == nullptr) {
            return false;
        }
        std::memcpy(dst.value.wstring_value, src.value.wstring_value, (n + 1) * sizeof(DDS_Wchar));
    }
    return true;
}

// Counts the units before the 0 unit, so the string must not be null and must be terminated.
std::size_t wideLength(const DDS_Wchar *s) {
    std::size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

// The width of the value an annotation of a kind holds: 0 for no value and
// for string values (held elsewhere), 8 for kinds this table does not know.
unsigned valueWidth(DDS_UnsignedLong kind) {
    switch (kind) {
    case DDS_TK_NULL:
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return 0;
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
    default:
        // Reading the full 8 bytes keeps the whole value of kinds such as the 64-bit ones, at the
        // price that shorter values of an unlisted kind include whatever else the union holds.
        return 8;
    }
}

// T must be unsigned so that the widening fills with zeros: a byte of 0xFF reads as 255 and not as
// a sign-extended value.
template <typename T>
std::uint64_t readBits(const void *p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Keeps the low bytes of bits, so that readBits with the same T gives the value back.
template <typename T>
void writeBits(void *p, std::uint64_t bits) {
    const T x = static_cast<T>(bits);
    std::memcpy(p, &x, sizeof x);
}

// The value of its kind's width, zero-extended: the same on every host
// whatever the rest of the union holds.
std::uint64_t valueBits(const DDS_AnnotationParameterValue &v) {
    // A short of -1 gives 0xFFFF. Kinds without a width, strings included, give 0 and must be
    // handled by the caller.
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

// The reverse of valueBits. The kind must be set before the call because it selects the width.
void setValueBits(DDS_AnnotationParameterValue &v, std::uint64_t bits) {
    // Clearing the whole union first leaves no old bytes beside a narrow value.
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

// Null equals null but not the empty string. Lengths are compared first, so memcmp does not read
// past the shorter string.
bool sameWide(const DDS_Wchar *a, const DDS_Wchar *b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    const std::size_t n = wideLength(a);
    return n == wideLength(b) && std::memcmp(a, b, n * sizeof(DDS_Wchar)) == 0;
}

// A missing text and an empty one are different here too.
bool sameText(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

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
    return valueBits(a) == valueBits(b);
}

// Stands in for a missing record when comparing and writing, and is the starting point when a
// block is loaded.
const OVXXCdrTypeCodeAnnotations kDefaultAnnotations = OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER;

// Every field of two annotation blocks but the private ownership flag; a
// missing block reads as the defaults.
bool sameAnnotations(const OVXXCdrTypeCodeAnnotations *a, const OVXXCdrTypeCodeAnnotations *b) {
    const OVXXCdrTypeCodeAnnotations &x = a != nullptr ? *a : kDefaultAnnotations;
    const OVXXCdrTypeCodeAnnotations &y = b != nullptr ? *b : kDefaultAnnotations;
    // Booleans are compared as zero or nonzero, because a 1 and another nonzero value both mean
    // true.
    return sameValue(x.default_value, y.default_value) && sameValue(x.min_value, y.min_value) &&
           sameValue(x.max_value, y.max_value) &&
           x.allowed_data_representation_mask == y.allowed_data_representation_mask &&
           x.distribution_kind == y.distribution_kind && (x.observable != 0) == (y.observable != 0) &&
           sameText(x.resource_class, y.resource_class) && sameText(x.resource_owner, y.resource_owner) &&
           (x.root_resource != 0) == (y.root_resource != 0) && (x.resource != 0) == (y.resource != 0) &&
           x.serialize == y.serialize;
}

// ------------------------------------------------------------ writer

struct WriteChain {
    // Links the nodes now being written, from the innermost outwards. The links live on the stack
    // of Writer::write, one for each level of recursion.
    const WriteChain *parent;
    const DDS_TypeCode *tc;
    // Position of the node in the buffer, which a reference back to it is measured against.
    std::size_t pos;
};

// Writes a block in host order and wire state.
class Writer {
public:
    // The vector may move its bytes whenever it grows, so the methods pass positions around and
    // not pointers.
    std::vector<unsigned char> buf;

    // Appends n zero bytes at the next multiple of align, which must be a power of two, and
    // returns their position. With 153 bytes in the buffer and an alignment of 8, (153 + 7) & ~7
    // puts them at 160. The gap is zero too, so equal types give equal bytes.
    std::size_t reserve(std::size_t n, std::size_t align) {
        std::size_t p = (buf.size() + align - 1) & ~(align - 1);
        buf.resize(p + n, 0);
        return p;
    }
    // Appends the text with its terminating zero and returns its offset from the node at start. A
    // real string cannot get offset 0, since the header comes first, so 0 is free to mean null.
    std::uint32_t putString(const char *s, std::size_t start) {
        if (s == nullptr) {
            return 0;
        }
        std::size_t n = std::strlen(s) + 1;
        std::size_t p = reserve(n, 1);
        std::memcpy(buf.data() + p, s, n);
        // Narrowing is harmless for a block that is accepted: write refuses nodes longer than
        // 0x7FFFFFFF bytes.
        return static_cast<std::uint32_t>(p - start);
    }
    std::uint32_t putWide(const DDS_Wchar *s, std::size_t start) {
        if (s == nullptr) {
            return 0;
        }
        const std::size_t n = (wideLength(s) + 1) * sizeof(DDS_Wchar);
        // Aligned to its unit, which Checker::wide demands and reading in place needs.
        std::size_t p = reserve(n, alignof(DDS_Wchar));
        std::memcpy(buf.data() + p, s, n);
        return static_cast<std::uint32_t>(p - start);
    }
    // Expects w to be zeroed, since it fills either dataOff or bits and leaves the other alone.
    void putValue(WireValue &w, const DDS_AnnotationParameterValue &v, std::size_t start) {
        w.kind = v.kind;
        if (v.kind == DDS_TK_STRING) {
            w.dataOff = putString(v.value.string_value, start);
        } else if (v.kind == DDS_TK_WSTRING) {
            w.dataOff = putWide(v.value.wstring_value, start);
        } else {
            w.bits = valueBits(v);
        }
    }
    // Field by field into zeroed storage, so that equal blocks give equal
    // bytes (the digest of a type depends on them).
    void putAnnotations(WireAnnotations &w, const OVXXCdrTypeCodeAnnotations *src, std::size_t start) {
        std::memset(static_cast<void *>(&w), 0, sizeof w);
        // A missing record is written like one with the defaults, just as sameAnnotations compares
        // it.
        const OVXXCdrTypeCodeAnnotations &a = src != nullptr ? *src : kDefaultAnnotations;
        putValue(w.values[0], a.default_value, start);
        putValue(w.values[1], a.min_value, start);
        putValue(w.values[2], a.max_value, start);
        w.mask = a.allowed_data_representation_mask;
        w.distributionKind = a.distribution_kind;
        w.classOff = putString(a.resource_class, start);
        w.ownerOff = putString(a.resource_owner, start);
        w.serialize = a.serialize;
        // Reduced to 0 or 1 so that two nonzero spellings of true do not give different bytes.
        w.observable = a.observable != 0;
        w.rootResource = a.root_resource != 0;
        w.resource = a.resource != 0;
    }

    // Writes tc as a node (or finds the enclosing node it already is) and
    // answers the node's position; -1 on failure.
    long long write(const DDS_TypeCode *tc, const WriteChain *chain, unsigned depth) {
        // A type inside itself becomes a reference to the node already begun, which ends the
        // recursion. The search covers enclosing nodes alone: a type used by two sibling members
        // is written twice.
        for (const WriteChain *c = chain; c != nullptr; c = c->parent) {
            if (c->tc == tc) {
                return static_cast<long long>(c->pos);
            }
        }
        TypeView v;
        if (depth > kMaxDepth || !typeView(tc, v)) {
            return -1;
        }
        // The room for the header is taken first but filled last, since its offsets and length
        // become known as the parts are appended. Until then the fields are kept in h, because the
        // buffer may move.
        const std::size_t start = reserve(sizeof(SerHeader), 8);
        SerHeader h;
        std::memset(static_cast<void *>(&h), 0, sizeof h);
        h.marker = OVX_CDR_TYPECODE_STREAM_MARKER;
        h.order = kHostOrder;
        h.state = kWireState;
        // The index belongs to native records; OVXCdrTypeCode_is_indexed answers false for a
        // block.
        h.kindWord = v.kindWord & ~DDS_TK_FLAG_INDEXED;
        h.defaultIndex = v.defaultIndex;
        h.length = v.length;
        h.dimCount = v.dimCount;
        h.memberCount = v.memberCount;
        h.typeModifier = v.typeModifier;
        h.typeFlags = v.typeFlags;
        h.isPointer = v.isPointer;
        h.nameOff = putString(v.name, start);
        putAnnotations(h.annotations, v.annotations, start);
        if (v.dims != nullptr && v.dimCount > 0) {
            // Four-byte aligned so that the sizes can be read in place as an array.
            std::size_t p = reserve(sizeof(std::uint32_t) * v.dimCount, 4);
            std::memcpy(buf.data() + p, v.dims, sizeof(std::uint32_t) * v.dimCount);
            h.dimsOff = static_cast<std::uint32_t>(p - start);
        }
        std::vector<SerMember> members(v.memberCount);
        if (v.memberCount > 0) {
            // Clears the padding bytes as well, which would otherwise enter the block and its
            // digest.
            std::memset(static_cast<void *>(members.data()), 0, sizeof(SerMember) * v.memberCount);
        }
        // Kept for the second loop, which needs the member types after the entries and their
        // strings are laid out.
        std::vector<MemberView> views(v.memberCount);
        std::size_t membersPos = 0;
        if (v.memberCount > 0) {
            // The entries are reserved together before any member's strings, because serMember
            // finds an entry by multiplying the index by the entry size.
            membersPos = reserve(sizeof(SerMember) * v.memberCount, 8);
            h.membersOff = static_cast<std::uint32_t>(membersPos - start);
        }
        for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
            MemberView &m = views[i];
            if (!memberView(tc, i, m)) {
                return -1;
            }
            SerMember &s = members[i];
            s.nameOff = putString(m.name, start);
            s.id = m.id;
            s.ordinal = m.ordinal;
            s.labelCount = m.labelCount;
            s.label = m.label;
            s.bits = m.bits;
            s.visibility = m.visibility;
            s.isPointer = m.isPointer;
            s.flags = m.flags;
            putAnnotations(s.annotations, m.annotations, start);
            // With a single label no array is written, and labelsOff stays 0 so that readers take
            // the field label.
            if (m.labels != nullptr && m.labelCount > 1) {
                std::size_t p = reserve(sizeof(std::int32_t) * static_cast<std::size_t>(m.labelCount), 4);
                std::memcpy(buf.data() + p, m.labels, sizeof(std::int32_t) * static_cast<std::size_t>(m.labelCount));
                s.labelsOff = static_cast<std::uint32_t>(p - start);
            }
        }
        // Adds this node to the chain before its content and member types are written, so that
        // they can refer back to it.
        const WriteChain here{chain, tc, start};
        if (v.content != nullptr) {
            long long pos = write(v.content, &here, depth + 1);
            if (pos < 0) {
                return -1;
            }
            // Positive for a node appended after this one, negative for an enclosing one: from a
            // node at 400 to an enclosing node at 0 the offset is -400.
            h.contentOff = static_cast<std::int32_t>(pos - static_cast<long long>(start));
        }
        for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
            // typeOff stays 0, which reads back as a member without a type.
            if (views[i].type == nullptr) {
                continue;
            }
            long long pos = write(views[i].type, &here, depth + 1);
            if (pos < 0) {
                return -1;
            }
            // Member references are taken from the member entry itself.
            const std::size_t entry = membersPos + i * sizeof(SerMember);
            // If the entry lies 160 bytes into its node, a member that refers to that node gets
            // -160. Counted from the node the offset would be 0, which means no type.
            members[i].typeOff = static_cast<std::int32_t>(pos - static_cast<long long>(entry));
        }
        if (v.memberCount > 0) {
            // Done after the nested nodes are written, since their positions go into typeOff.
            std::memcpy(buf.data() + membersPos, members.data(), sizeof(SerMember) * v.memberCount);
        }
        // Whatever was appended since start belongs to this node, nested nodes included.
        const std::size_t total = buf.size() - start;
        // References are signed 32-bit offsets, so a longer node could not be addressed
        // throughout.
        if (total > 0x7FFFFFFFu) {
            return -1;
        }
        h.nodeLength = static_cast<std::uint32_t>(total);
        std::memcpy(buf.data() + start, &h, sizeof h);
        return static_cast<long long>(start);
    }
};

// Gives the block in out, or returns false and leaves out untouched. The outermost node is written
// into an empty buffer, so 0 is its position on success; any other answer is a failure.
bool serializeToVector(const DDS_TypeCode *tc, std::vector<unsigned char> &out) {
    try {
        Writer w;
        if (w.write(tc, nullptr, 0) != 0) {
            return false;
        }
        out.swap(w.buf);
        return true;
    } catch (const std::bad_alloc &) {
        // Exceptions of the vectors end here, so callers see an allocation failure as false.
        return false;
    }
}

// ------------------------------------------------------- byte order

template <typename T>
void flip(T &x) {
    // Goes through an unsigned integer of the same size, so signed fields turn without changing
    // bits. A size other than 2, 4 or 8 is left as it is.
    if constexpr (sizeof(T) == 2) {
        std::uint16_t u;
        std::memcpy(&u, &x, 2);
        u = __builtin_bswap16(u);
        std::memcpy(&x, &u, 2);
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t u;
        std::memcpy(&u, &x, 4);
        u = __builtin_bswap32(u);
        std::memcpy(&x, &u, 4);
    } else if constexpr (sizeof(T) == 8) {
        std::uint64_t u;
        std::memcpy(&u, &x, 8);
        u = __builtin_bswap64(u);
        std::memcpy(&x, &u, 8);
    }
}

// Valid for wire records alone: a loaded record has other fields at these places. The single-byte
// flags and the padding need no turning.
void flip(WireAnnotations &a) {
    for (WireValue &v : a.values) {
        flip(v.kind);
        flip(v.dataOff);
        flip(v.bits);
    }
    flip(a.mask);
    flip(a.distributionKind);
    flip(a.classOff);
    flip(a.ownerOff);
    flip(a.serialize);
}

// The order byte is one byte and the state byte stays: both read the same
// in either order.
void flip(SerHeader &h) {
    // Turning twice gives the header back. The order byte is not updated here; flipNode sets it to
    // match the new order.
    flip(h.marker);
    flip(h.nodeLength);
    flip(h.kindWord);
    flip(h.defaultIndex);
    flip(h.nameOff);
    flip(h.contentOff);
    flip(h.length);
    flip(h.dimCount);
    flip(h.dimsOff);
    flip(h.memberCount);
    flip(h.membersOff);
    flip(h.typeModifier);
    flip(h.annotations);
}

// The caller must keep a copy in host order if it still needs the count and the offsets.
void flip(SerMember &m) {
    flip(m.nameOff);
    flip(m.id);
    flip(m.typeOff);
    flip(m.ordinal);
    flip(m.labelCount);
    flip(m.label);
    flip(m.labelsOff);
    flip(m.bits);
    flip(m.visibility);
    flip(m.annotations);
}

// Works through memcpy on one element at a time, so p may have any alignment.
template <typename T>
void flipArray(unsigned char *p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        T x;
        std::memcpy(&x, p + i * sizeof x, sizeof x);
        flip(x);
        std::memcpy(p + i * sizeof x, &x, sizeof x);
    }
}

// ------------------------------------------------------------ checker

struct CheckChain {
    // The enclosing nodes on the path to the node being checked: the only places a negative offset
    // may lead to.
    const CheckChain *parent;
    std::size_t pos;
};

// Checks a block, in wire state and either byte order or loaded, before
// anything reads it in place or turns it: every field inside its node,
// strings terminated, arrays aligned, references to nodes inside the
// referring node or back to an enclosing one, and no two regions (headers,
// member entries, arrays, strings) overlapping, so that turning the byte
// order touches every field exactly once.
class Checker {
public:
    // The block is read and not changed. Where the order differs, copies of the headers and
    // entries are turned instead.
    const unsigned char *base;
    std::size_t total;
    bool swap;
    bool loaded;
    // Half-open ranges [first, second), counted from the start of the block and collected while
    // the nodes are walked; disjoint compares them at the end.
    std::vector<std::pair<std::size_t, std::size_t>> regions;

    // Records a range whose bounds the caller has checked. It returns true so that it can end a
    // chain of conditions.
    bool claim(std::size_t pos, std::uint64_t len) {
        regions.emplace_back(pos, pos + static_cast<std::size_t>(len));
        return true;
    }
    // The sums are made in 64 bits, so that large 32-bit offsets and counts cannot wrap around to
    // a small number. An offset of 152 with 16 bytes needs a node of at least 168.
    bool inNode(std::size_t nodePos, std::size_t nodeLen, std::uint64_t off, std::uint64_t len) const {
        return off + len <= nodeLen && nodePos + off + len <= total;
    }
    // Accepts an absent string, or one that ends inside its node. The search for the terminating
    // zero stops at the end of the node, so unterminated text is refused without reading on.
    bool string(std::size_t nodePos, std::size_t nodeLen, std::uint32_t off) {
        if (off == 0) {
            return true;
        }
        if (off >= nodeLen) {
            return false;
        }
        const void *end = std::memchr(base + nodePos + off, 0, nodeLen - off);
        // The claim includes the terminating zero: 4 characters take 5 bytes.
        return end != nullptr &&
               claim(nodePos + off, static_cast<const unsigned char *>(end) - (base + nodePos + off) + 1);
    }
    bool wide(std::size_t nodePos, std::size_t nodeLen, std::uint32_t off) {
        if (off == 0) {
            return true;
        }
        // Nodes are 8-aligned in the block, so an even offset in the node is also an even address.
        if (off % alignof(DDS_Wchar) != 0 || off >= nodeLen) {
            return false;
        }
        // A zero unit reads as zero in either byte order.
        for (std::size_t p = off; p + sizeof(DDS_Wchar) <= nodeLen; p += sizeof(DDS_Wchar)) {
            if (base[nodePos + p] == 0 && base[nodePos + p + 1] == 0) {
                return claim(nodePos + off, p + sizeof(DDS_Wchar) - off);
            }
        }
        return false;
    }
    // The offset from its node of a string a loaded record points to.
    bool offsetOf(std::size_t nodePos, std::size_t nodeLen, const void *p, std::uint32_t &off) const {
        // Turns the pointer back into an offset, so that loaded and wire blocks go through the
        // same string checks. Addresses are compared as integers, and the pointer is not followed
        // before it is known to lie in the node.
        if (p == nullptr) {
            off = 0;
            return true;
        }
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t node = reinterpret_cast<std::uintptr_t>(base + nodePos);
        // The node's own address is refused as well, because its offset of 0 would pass for an
        // absent string.
        if (at <= node || at - node >= nodeLen) {
            return false;
        }
        off = static_cast<std::uint32_t>(at - node);
        return true;
    }
    // Brings a record in either state to three kinds and five offsets, then checks them in one
    // way. Offsets 0 to 2 belong to the default, minimum and maximum, 3 to the resource class and
    // 4 to the owner.
    bool annotations(std::size_t nodePos, std::size_t nodeLen, const WireAnnotations &w) {
        std::uint32_t kinds[3];
        std::uint32_t offs[5];
        if (loaded) {
            OVXXCdrTypeCodeAnnotations a;
            std::memcpy(static_cast<void *>(&a), &w, sizeof a);
            const DDS_AnnotationParameterValue *values[3] = {&a.default_value, &a.min_value, &a.max_value};
            // The strings of a loaded record are parts of the block, so a record that claims to
            // own them would have finalize free memory inside it.
            if (a._owns_strings) {
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                kinds[i] = values[i]->kind;
                const void *p = kinds[i] == DDS_TK_STRING    ? static_cast<const void *>(values[i]->value.string_value)
                                : kinds[i] == DDS_TK_WSTRING ? static_cast<const void *>(values[i]->value.wstring_value)
                                                             : nullptr;
                if (!offsetOf(nodePos, nodeLen, p, offs[i])) {
                    return false;
                }
            }
            if (!offsetOf(nodePos, nodeLen, a.resource_class, offs[3]) ||
                !offsetOf(nodePos, nodeLen, a.resource_owner, offs[4])) {
                return false;
            }
        } else {
            for (int i = 0; i < 3; ++i) {
                kinds[i] = w.values[i].kind;
                offs[i] = w.values[i].dataOff;
                // A number has no data elsewhere in the node, so its offset must be 0. The shared
                // check below then passes it as an absent string.
                if (!isStringValueKind(kinds[i]) && offs[i] != 0) {
                    return false;
                }
            }
            offs[3] = w.classOff;
            offs[4] = w.ownerOff;
        }
        for (int i = 0; i < 3; ++i) {
            // Numbers take the string branch with offset 0, which is accepted.
            if (kinds[i] == DDS_TK_WSTRING ? !wide(nodePos, nodeLen, offs[i]) : !string(nodePos, nodeLen, offs[i])) {
                return false;
            }
        }
        return string(nodePos, nodeLen, offs[3]) && string(nodePos, nodeLen, offs[4]);
    }
    // Checks one link and the node it leads to. The offset counts from the position from: the
    // header for a content type, the member entry for a member type.
    bool reference(std::size_t nodePos, std::size_t nodeLen, std::size_t from, std::int32_t off,
                   const CheckChain *chain, unsigned depth) {
        if (off == 0) {
            return true;
        }
        // Added in a wider signed type, so a negative offset can give a target below 0 instead of
        // wrapping.
        const long long target = static_cast<long long>(from) + off;
        // A back reference is not descended into, as its node is already being checked; this is
        // what ends the walk of a recursive type.
        if (off < 0) {
            // Back references must land on an enclosing node.
            for (const CheckChain *c = chain; c != nullptr; c = c->parent) {
                if (static_cast<long long>(c->pos) == target) {
                    return true;
                }
            }
            return false;
        }
        if (target < static_cast<long long>(nodePos) || static_cast<std::size_t>(target) >= nodePos + nodeLen) {
            return false;
        }
        // The node at the target checks its own alignment, marker, length and parts.
        return node(static_cast<std::size_t>(target), chain, depth + 1);
    }
    // Copies the header in host order to h and tests its marker, order byte and state. The caller
    // must have made sure that a whole header lies at pos.
    bool readHeader(std::size_t pos, SerHeader &h) const {
        std::memcpy(static_cast<void *>(&h), base + pos, sizeof h);
        if (swap) {
            flip(h);
        }
        // The order byte must agree with the order found from the marker. On a little-endian host,
        // where kHostOrder is 1, a block that needs turning must say 0.
        const std::uint8_t order = loaded || !swap ? kHostOrder : kHostOrder ^ 1;
        return h.marker == OVX_CDR_TYPECODE_STREAM_MARKER && h.order == order &&
               h.state == (loaded ? kLoadedState : kWireState);
    }
    // Checks one node and, through reference, those below it. The room for the header is tested
    // before it is read, and the length before it limits anything else.
    bool node(std::size_t pos, const CheckChain *chain, unsigned depth) {
        if (depth > kMaxDepth || pos % 8 != 0 || pos + sizeof(SerHeader) > total) {
            return false;
        }
        SerHeader h;
        if (!readHeader(pos, h) || h.nodeLength < sizeof(SerHeader) || pos + h.nodeLength > total) {
            return false;
        }
        const std::size_t len = h.nodeLength;
        claim(pos, sizeof(SerHeader));
        if (!string(pos, len, h.nameOff) || !annotations(pos, len, h.annotations)) {
            return false;
        }
        // An array may not begin inside the header. The count is multiplied in 64 bits, so a huge
        // dimCount is refused and does not wrap to a small size.
        if (h.dimsOff != 0 && (h.dimsOff % 4 != 0 || h.dimsOff < sizeof(SerHeader) ||
                               !inNode(pos, len, h.dimsOff, 4ull * h.dimCount) || !claim(pos + h.dimsOff, 4ull * h.dimCount))) {
            return false;
        }
        // The same for the entries, at 136 bytes each: 3 members need 408 bytes inside the node.
        if (h.memberCount != 0 &&
            (h.membersOff % 8 != 0 || h.membersOff < sizeof(SerHeader) ||
             !inNode(pos, len, h.membersOff, sizeof(SerMember) * std::uint64_t(h.memberCount)) ||
             !claim(pos + h.membersOff, sizeof(SerMember) * std::uint64_t(h.memberCount)))) {
            return false;
        }
        // Links this node in before its references are followed, so that a nested member may point
        // back to it.
        const CheckChain here{chain, pos};
        if (!reference(pos, len, pos, h.contentOff, &here, depth)) {
            return false;
        }
        for (std::uint32_t i = 0; i < h.memberCount; ++i) {
            const std::size_t entry = pos + h.membersOff + i * sizeof(SerMember);
            SerMember m;
            std::memcpy(static_cast<void *>(&m), base + entry, sizeof m);
            if (swap) {
                flip(m);
            }
            // A negative label count would turn into an enormous size where the label array is
            // measured or turned.
            if (!string(pos, len, m.nameOff) || m.labelCount < 0 || !annotations(pos, len, m.annotations)) {
                return false;
            }
            if (m.labelsOff != 0 &&
                (m.labelsOff % 4 != 0 || !inNode(pos, len, m.labelsOff, 4ull * std::uint64_t(m.labelCount)) ||
                 !claim(pos + m.labelsOff, 4ull * std::uint64_t(m.labelCount)))) {
                return false;
            }
            // labelAt falls back to the single field label when there is no array, so a larger
            // count would answer the same label for all of them.
            if (m.labelsOff == 0 && m.labelCount > 1) {
                return false;
            }
            if (!reference(pos, len, entry, m.typeOff, &here, depth)) {
                return false;
            }
        }
        return true;
    }
    // After sorting by start, comparing neighbours is enough: if no range reaches into the next
    // one, none reaches further. [0, 152) and [152, 160) pass, while a second range starting at
    // 150 fails. Two forward references to one node also fail here, since its header is claimed
    // twice.
    bool disjoint() {
        std::sort(regions.begin(), regions.end());
        for (std::size_t i = 1; i < regions.size(); ++i) {
            if (regions[i].first < regions[i - 1].second) {
                return false;
            }
        }
        return true;
    }
};

// Whether buffer holds a well-formed block of exactly length bytes: in wire
// state (either order; *swap tells whether it is the other one) or loaded.
bool checkBlock(const unsigned char *buffer, std::size_t length, bool *swap, bool *loaded) {
    // The block is later read through structure pointers, so it must be aligned for the 64-bit
    // fields it holds.
    if (buffer == nullptr || length < sizeof(SerHeader) || reinterpret_cast<std::uintptr_t>(buffer) % 8 != 0) {
        return false;
    }
    SerHeader h;
    std::memcpy(static_cast<void *>(&h), buffer, sizeof h);
    // The order is found by trying the marker as it stands and then turned. If neither reading
    // matches, this is no block.
    if (h.marker != OVX_CDR_TYPECODE_STREAM_MARKER) {
        flip(h);
        if (h.marker != OVX_CDR_TYPECODE_STREAM_MARKER) {
            return false;
        }
        *swap = true;
    } else {
        *swap = false;
    }
    *loaded = h.state == kLoadedState;
    // The length must match exactly, so trailing bytes are refused. Loaded blocks hold pointers of
    // this process, so one in the other byte order cannot be valid.
    if (h.nodeLength != length || (*loaded && *swap)) {
        return false;
    }
    try {
        Checker c{buffer, length, *swap, *loaded, {}};
        // The overlaps can be judged only after the walk has collected the regions of the whole
        // block.
        return c.node(0, nullptr, 0) && c.disjoint();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// ------------------------------------------------------ turning a block

// Walks the nodes of a checked block once each, through the references to
// nested nodes (back references lead to nodes already walked).
template <typename F>
void eachNode(unsigned char *base, std::size_t pos, F &&visit) {
    // Does no checks and has no depth limit of its own, so it relies on a block from Writer or one
    // that checkBlock accepted.
    SerHeader *h = reinterpret_cast<SerHeader *>(base + pos);
    // The visitor runs before the links are read, so a visitor that turns a node to host order
    // makes its offsets readable just in time. One that turns it away from host order must not be
    // used here directly.
    visit(pos);
    // Negative offsets lead to enclosing nodes and 0 to none, so following the positive ones
    // reaches each node once.
    if (h->contentOff > 0) {
        eachNode(base, pos + static_cast<std::size_t>(h->contentOff), visit);
    }
    for (std::uint32_t i = 0; i < h->memberCount; ++i) {
        const std::size_t entry = pos + h->membersOff + i * sizeof(SerMember);
        const SerMember *m = reinterpret_cast<const SerMember *>(base + entry);
        if (m->typeOff > 0) {
            eachNode(base, entry + static_cast<std::size_t>(m->typeOff), visit);
        }
    }
}

// Turns the units of wide annotation strings; the bytes of plain strings read the same in either
// order. The record passed in must be in host order, as its kinds and offsets lead to the data.
void flipValues(unsigned char *node, const WireAnnotations &host) {
    for (const WireValue &v : host.values) {
        if (v.kind == DDS_TK_WSTRING && v.dataOff != 0) {
            unsigned char *p = node + v.dataOff;
            std::size_t n = 0;
            // The length is found byte by byte, because the 0 unit is recognisable whichever order
            // the units are in.
            while (p[n * 2] != 0 || p[n * 2 + 1] != 0) {
                ++n;
            }
            flipArray<std::uint16_t>(p, n);
        }
    }
}

// Turns the byte order of one wire node in place: from the other order to
// the host's when toHost, from the host's to the other otherwise. The fields
// that lead to the rest (counts, offsets) are read in host order.
void flipNode(unsigned char *base, std::size_t pos, bool toHost) {
    unsigned char *node = base + pos;
    // Both readings of the header are kept, since one is stored and the other may be needed to
    // find the arrays.
    SerHeader as;
    std::memcpy(static_cast<void *>(&as), node, sizeof as);
    SerHeader turned = as;
    flip(turned);
    // When turning to host order the turned copy has usable counts and offsets, otherwise the one
    // read from the block does.
    const SerHeader &host = toHost ? turned : as;
    // Set explicitly because flip leaves the order byte alone. With a wrong value here Checker
    // would refuse the block.
    turned.order = toHost ? kHostOrder : kHostOrder ^ 1;
    std::memcpy(node, &turned, sizeof turned);
    flipValues(node, host.annotations);
    if (host.dimsOff != 0) {
        flipArray<std::uint32_t>(node + host.dimsOff, host.dimCount);
    }
    for (std::uint32_t i = 0; i < host.memberCount; ++i) {
        unsigned char *entry = node + host.membersOff + i * sizeof(SerMember);
        SerMember ma;
        std::memcpy(static_cast<void *>(&ma), entry, sizeof ma);
        SerMember mt = ma;
        flip(mt);
        // The same choice for the entry: its label count and offsets must come from the host-order
        // copy.
        const SerMember &mh = toHost ? mt : ma;
        std::memcpy(entry, &mt, sizeof mt);
        flipValues(node, mh.annotations);
        if (mh.labelsOff != 0) {
            flipArray<std::uint32_t>(node + mh.labelsOff, static_cast<std::size_t>(mh.labelCount));
        }
    }
}

void decodeValue(DDS_AnnotationParameterValue &v, const WireValue &w, unsigned char *node) {
    // Set first, because setValueBits takes the width from the kind.
    v.kind = w.kind;
    if (w.kind == DDS_TK_STRING) {
        v.value.raw = 0;
        // The string is not copied, so the value is valid as long as the block stays where it is.
        v.value.string_value = w.dataOff == 0 ? nullptr : reinterpret_cast<char *>(node + w.dataOff);
    } else if (w.kind == DDS_TK_WSTRING) {
        v.value.raw = 0;
        v.value.wstring_value = w.dataOff == 0 ? nullptr : reinterpret_cast<DDS_Wchar *>(node + w.dataOff);
    } else {
        setValueBits(v, w.bits);
    }
}

// Replaces a host-order wire record by the core's record, its strings
// pointing into the node.
void bindAnnotations(WireAnnotations &room, unsigned char *node) {
    // Copied out first, because the core's record is built over the same bytes.
    const WireAnnotations w = room;
    OVXXCdrTypeCodeAnnotations a = kDefaultAnnotations;
    decodeValue(a.default_value, w.values[0], node);
    decodeValue(a.min_value, w.values[1], node);
    decodeValue(a.max_value, w.values[2], node);
    a.allowed_data_representation_mask = w.mask;
    a.distribution_kind = w.distributionKind;
    a.observable = w.observable;
    a.resource_class = w.classOff == 0 ? nullptr : reinterpret_cast<char *>(node + w.classOff);
    a.resource_owner = w.ownerOff == 0 ? nullptr : reinterpret_cast<char *>(node + w.ownerOff);
    a.root_resource = w.rootResource;
    a.resource = w.resource;
    a.serialize = w.serialize;
    // Keeps finalize from freeing strings that are parts of the block.
    a._owns_strings = DDS_BOOLEAN_FALSE;
    // Clears the whole 96 bytes, so that no old offsets remain behind a smaller record.
    std::memset(static_cast<void *>(&room), 0, sizeof room);
    new (static_cast<void *>(&room)) OVXXCdrTypeCodeAnnotations(a);
}

// Brings one node from wire to loaded state. It must be in host order and must not be bound twice:
// a second pass would take the pointers for offsets.
void bindNode(unsigned char *base, std::size_t pos) {
    unsigned char *node = base + pos;
    SerHeader *h = reinterpret_cast<SerHeader *>(node);
    bindAnnotations(h->annotations, node);
    for (std::uint32_t i = 0; i < h->memberCount; ++i) {
        bindAnnotations(reinterpret_cast<SerMember *>(node + h->membersOff)[i].annotations, node);
    }
    // Marks the annotation rooms as converted; from here on typeView accepts the node.
    h->state = kLoadedState;
}

// Adds delta to each string pointer of a record and leaves null alone. With a block moved from
// 0x1000 to 0x3000, delta is 0x2000 and a string at 0x1098 is found at 0x3098.
void moveRecord(OVXXCdrTypeCodeAnnotations *a, std::ptrdiff_t delta) {
    auto move = [delta](auto *&p) {
        if (p != nullptr) {
            p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(reinterpret_cast<std::uintptr_t>(p) + delta);
        }
    };
    for (DDS_AnnotationParameterValue *v : {&a->default_value, &a->min_value, &a->max_value}) {
        // The kind tells whether the union holds a pointer; moving a number would change its
        // value.
        if (v->kind == DDS_TK_STRING) {
            move(v->value.string_value);
        } else if (v->kind == DDS_TK_WSTRING) {
            move(v->value.wstring_value);
        }
    }
    move(a->resource_class);
    move(a->resource_owner);
}

// A loaded block moved by delta bytes: its records point into the new place.
void relocateNode(unsigned char *base, std::size_t pos, std::ptrdiff_t delta) {
    // The links between nodes are relative and survive a move unchanged. The annotation records
    // hold real addresses and are what needs correcting.
    SerHeader *h = reinterpret_cast<SerHeader *>(base + pos);
    moveRecord(loadedRecord(h->annotations), delta);
    for (std::uint32_t i = 0; i < h->memberCount; ++i) {
        moveRecord(loadedRecord(reinterpret_cast<SerMember *>(base + pos + h->membersOff)[i].annotations), delta);
    }
}

// ------------------------------------------------------------ equality

struct EqualChain {
    // The pairs of type codes being compared on the current path, innermost first, kept on the
    // stack of equalWithChain.
    const EqualChain *parent;
    const DDS_TypeCode *left;
    const DDS_TypeCode *right;
};

// A null pointer and a type code of kind DDS_TK_NULL both mean that there is no type, so a missing
// base and an explicit null base compare as equal.
bool nullOrNullKind(const DDS_TypeCode *tc) {
    TypeView v;
    return tc == nullptr || (typeView(tc, v) && kindOf(v) == DDS_TK_NULL);
}

// Compares two type codes of either form, field by field and then through their content and
// members. A false result with ok still true means that they differ; ok is cleared when one could
// not be read or the nesting is too deep.
bool equalWithChain(const DDS_TypeCode *a, const DDS_TypeCode *b, const EqualChain *chain, unsigned depth, bool &ok) {
    if (a == b) {
        return true;
    }
    if (nullOrNullKind(a) || nullOrNullKind(b)) {
        return nullOrNullKind(a) && nullOrNullKind(b);
    }
    // Meeting the same pair again means that both types recurse at the same point. Calling it
    // equal ends the recursion, and a difference elsewhere is still found by the comparison
    // already under way.
    for (const EqualChain *c = chain; c != nullptr; c = c->parent) {
        if (c->left == a && c->right == b) {
            return true;  // equal so far on this path
        }
    }
    TypeView va;
    TypeView vb;
    if (depth > kMaxDepth || !typeView(a, va) || !typeView(b, vb)) {
        ok = false;
        return false;
    }
    // Only types with members have an extensibility of their own; a copy of
    // a string or an alias may carry the bits without them meaning anything.
    const DDS_UnsignedLong extensibilityBits = DDS_TK_FLAG_FINAL_EXTENSIBILITY | DDS_TK_FLAG_MUTABLE_EXTENSIBILITY;
    // Two strings that differ in the final bit alone compare as equal, two structs do not. The
    // kind itself is not masked, so deciding by the left side is enough.
    const DDS_UnsignedLong ignored =
        DDS_TK_FLAG_INDEXED | (OVXCdrTCKind_hasMembers(kindOf(va)) ? 0u : extensibilityBits);
    if ((va.kindWord & ~ignored) != (vb.kindWord & ~ignored) || va.isPointer != vb.isPointer ||
        va.defaultIndex != vb.defaultIndex || !sameText(va.name, vb.name) || va.length != vb.length ||
        va.dimCount != vb.dimCount || va.memberCount != vb.memberCount || va.typeModifier != vb.typeModifier) {
        return false;
    }
    // The counts are known to be equal here, so one size fits both arrays.
    if ((va.dims == nullptr) != (vb.dims == nullptr) ||
        (va.dims != nullptr && std::memcmp(va.dims, vb.dims, sizeof(DDS_UnsignedLong) * va.dimCount) != 0)) {
        return false;
    }
    if (!sameAnnotations(va.annotations, vb.annotations)) {
        return false;
    }
    const EqualChain here{chain, a, b};
    if (!equalWithChain(va.content, vb.content, &here, depth + 1, ok)) {
        return false;
    }
    // Members are compared by position: the same members in another order make a different type.
    for (DDS_UnsignedLong i = 0; i < va.memberCount; ++i) {
        MemberView ma;
        MemberView mb;
        if (!memberView(a, i, ma) || !memberView(b, i, mb)) {
            ok = false;
            return false;
        }
        if (!sameText(ma.name, mb.name) || ma.id != mb.id || ma.isPointer != mb.isPointer ||
            ma.bits != mb.bits || ma.ordinal != mb.ordinal || ma.labelCount != mb.labelCount ||
            ma.flags != mb.flags || ma.visibility != mb.visibility || !sameAnnotations(ma.annotations, mb.annotations)) {
            return false;
        }
        // labelAt is used on both sides, so a single label held in the field equals one held in an
        // array.
        for (DDS_Long j = 0; j < ma.labelCount; ++j) {
            if (labelAt(ma, j) != labelAt(mb, j)) {
                return false;
            }
        }
        // Stricter than for content types: a member without a type does not equal one whose type
        // is of the null kind.
        if ((ma.type == nullptr) != (mb.type == nullptr)) {
            return false;
        }
        if (ma.type != nullptr && !equalWithChain(ma.type, mb.type, &here, depth + 1, ok)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// --------------------------------------------------------------- kinds

bool OVXCdrTCKind_isPrimitive(DDS_UnsignedLong kind) {
    // Relies on the numeric order of the kinds: the ranges must hold nothing but primitives, so
    // check this test when a kind is added.
    return (kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR) ||
           kind == DDS_TK_INT8 || kind == DDS_TK_UINT8;
}

bool OVXCdrTCKind_isAggregation(DDS_UnsignedLong kind) {
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE;
}

// Enumerations have members but are no aggregation; their enumerators are kept in the member
// array.
bool OVXCdrTCKind_hasMembers(DDS_UnsignedLong kind) { return OVXCdrTCKind_isAggregation(kind) || kind == DDS_TK_ENUM; }

bool OVXCdrTCKind_isNamed(DDS_UnsignedLong kind) { return OVXCdrTCKind_hasMembers(kind) || kind == DDS_TK_ALIAS; }

// ---------------------------------------------------------- form, stream

bool OVXCdrTypeCode_hasCdrRepresentation(const DDS_TypeCode *tc) {
    // Holds for blocks in host order, whether loaded or not. One in the other order shows a turned
    // marker and is not recognised until OVXCdrTypeCode_initialize_stream has turned it.
    return tc != nullptr && header(tc)->marker == OVX_CDR_TYPECODE_STREAM_MARKER;
}

long OVXCdrTypeCode_get_stream_length(const DDS_TypeCode *tc) {
    if (!OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        // Null and native records have no stream length, so -1 keeps them apart from a real one.
        return -1;
    }
    return static_cast<long>(header(tc)->nodeLength);
}

bool OVXCdrTypeCode_is_indexed(const DDS_TypeCode *tc, DDS_Boolean *indexed) {
    // Native records alone carry the flag: Writer clears it, and a block answers false without its
    // kind word being read.
    if (tc == nullptr || indexed == nullptr) {
        return false;
    }
    *indexed = !OVXCdrTypeCode_hasCdrRepresentation(tc) && (tc->kind_word & DDS_TK_FLAG_INDEXED) != 0;
    return true;
}

// The result leaves out the 6-byte prefix of marker, order and state, so a caller adds 6 for the
// buffer size: a block of 152 bytes answers 146. The type is written in full to be measured. 0
// means failure, and the first parameter is not used.
DDS_UnsignedLong OVXCdrTypeCode_get_serialized_size(DDS_UnsignedLong, const DDS_TypeCode *tc) {
    std::vector<unsigned char> out;
    if (!serializeToVector(tc, out) || out.size() < 6) {
        return 0;
    }
    return static_cast<DDS_UnsignedLong>(out.size() - 6);
}

bool OVXCdrTypeCode_serialize_w_order(const DDS_TypeCode *tc, void *buffer, DDS_UnsignedLong size,
                                      DDS_UnsignedLong *length, bool littleEndian) {
    std::vector<unsigned char> out;
    // size must cover the whole block, prefix included. The block is built aside, so the buffer is
    // unchanged on failure.
    if (buffer == nullptr || !serializeToVector(tc, out) || out.size() > size) {
        return false;
    }
    if ((littleEndian ? kLittleEndian : kBigEndian) != kHostOrder) {
        // Turned node by node once the links have all been read in host order.
        try {
            std::vector<std::size_t> nodes;
            // The positions are collected first because eachNode reads a node's links after
            // visiting it, and by then they would already be in the other order.
            eachNode(out.data(), 0, [&nodes](std::size_t pos) { nodes.push_back(pos); });
            for (std::size_t pos : nodes) {
                flipNode(out.data(), pos, false);
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    std::memcpy(buffer, out.data(), out.size());
    if (length != nullptr) {
        *length = static_cast<DDS_UnsignedLong>(out.size());
    }
    return true;
}

bool OVXCdrTypeCode_serialize(const DDS_TypeCode *tc, void *buffer, DDS_UnsignedLong size, DDS_UnsignedLong *length) {
    return OVXCdrTypeCode_serialize_w_order(tc, buffer, size, length, kHostOrder == kLittleEndian);
}

// Makes received bytes usable as a type code, in place. The checks come before any change, so a
// refused block keeps its bytes. The buffer must stay where it is afterwards, since the annotation
// records point into it.
bool OVXCdrTypeCode_initialize_stream(void *buffer, DDS_UnsignedLong length) {
    unsigned char *base = static_cast<unsigned char *>(buffer);
    bool swap = false;
    bool loaded = false;
    if (!checkBlock(base, length, &swap, &loaded)) {
        return false;
    }
    // Binding again would misread the records, so a second call on the same block does nothing and
    // succeeds.
    if (loaded) {
        return true;
    }
    if (swap) {
        eachNode(base, 0, [base](std::size_t pos) { flipNode(base, pos, true); });
    }
    // A separate walk after the turning, because binding reads the counts, kinds and offsets in
    // host order.
    eachNode(base, 0, [base](std::size_t pos) { bindNode(base, pos); });
    return true;
}

// Copies a block and leaves the copy in loaded state, whichever state the source is in. dst needs
// 8-byte alignment and at least the stream length. A native source is refused, as its length is
// -1.
bool OVXCdrTypeCode_copy_stream(void *dst, DDS_UnsignedLong size, const DDS_TypeCode *src) {
    const long length = OVXCdrTypeCode_get_stream_length(src);
    bool swap = false;
    bool loaded = false;
    if (dst == nullptr || reinterpret_cast<std::uintptr_t>(dst) % 8 != 0 || length < 0 ||
        static_cast<DDS_UnsignedLong>(length) > size ||
        !checkBlock(bytes(src), static_cast<std::size_t>(length), &swap, &loaded)) {
        return false;
    }
    // Allows the two places to overlap. Nothing below reads from src, only its address is used.
    std::memmove(dst, src, static_cast<std::size_t>(length));
    unsigned char *base = static_cast<unsigned char *>(dst);
    if (loaded) {
        // Subtracted as unsigned integers, so a destination below the source gives a negative
        // distance.
        const std::ptrdiff_t delta =
            static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src));
        eachNode(base, 0, [base, delta](std::size_t pos) { relocateNode(base, pos, delta); });
    } else {
        // A copy is a type code: a block as written is loaded on the way.
        eachNode(base, 0, [base](std::size_t pos) { bindNode(base, pos); });
    }
    return true;
}

DDS_TypeCode *OVXCdrTypeCode_create_stream(DDS_UnsignedLong length) {
    // A block is at least one header long. The memory returned is not yet a type code: it has to
    // be filled and loaded first.
    if (length < sizeof(SerHeader)) {
        return nullptr;
    }
    return reinterpret_cast<DDS_TypeCode *>(OVXOsapiHeap_allocateArray<unsigned char>(length, "OVXCdrTypeCodeStream"));
}

// For blocks from OVXCdrTypeCode_create_stream. Nested nodes lie in the same allocation and go
// with it, so they must not be deleted one by one.
void OVXCdrTypeCode_delete_stream(DDS_TypeCode *stream) { OVXOsapiHeap_freeArray(reinterpret_cast<unsigned char *>(stream)); }

// -------------------------------------------------------- type getters

DDS_UnsignedLong OVXCdrTypeCode_get_raw_kind_word(const DDS_TypeCode *tc) {
    TypeView v;
    // Includes the flag bits, unlike OVXCdrTypeCode_get_kindFunc. 0 also stands for a type code
    // that cannot be read.
    return typeView(tc, v) ? v.kindWord : 0;
}

bool OVXCdrTypeCode_get_kindFunc(const DDS_TypeCode *tc, DDS_TCKind *kind) {
    TypeView v;
    if (kind == nullptr || !typeView(tc, v)) {
        return false;
    }
    *kind = OVXCdrTCKind_fromWord(kindOf(v));
    return true;
}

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
    // Null stands both for a member without a name and for a bad index.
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

DDS_TypeCode *OVXCdrTypeCode_get_content_type(const DDS_TypeCode *tc) {
    TypeView v;
    // For a block this is a node inside it, so it must not be deleted and does not outlive the
    // block.
    return typeView(tc, v) ? v.content : nullptr;
}

// A union keeps the type of its discriminator in the content slot.
DDS_TypeCode *OVXCdrTypeCode_get_discriminator_type(const DDS_TypeCode *tc) { return OVXCdrTypeCode_get_content_type(tc); }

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
    // Null is thus left to mean failure, while a type without a base gets the shared null type
    // code.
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
    // The index is tested against the dimension count in both cases, so a type without dimensions
    // has no dimension 0.
    if (dimension == nullptr || !typeView(tc, v) || index >= v.dimCount) {
        return false;
    }
    // With a length of 10 and no array of sizes, index 0 answers 10 and any other index fails.
    if (v.dims == nullptr) {
        // A one-dimensional array keeps its size in its length.
        if (index != 0) {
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
    if (nested == nullptr || hashAutoid == nullptr || !typeView(tc, v)) {
        return false;
    }
    *nested = (v.typeFlags & kTypeFlagNested) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    *hashAutoid = (v.typeFlags & kTypeFlagHashAutoid) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool OVXCdrTypeCode_is_keyed(const DDS_TypeCode *tc, DDS_Boolean *keyed) {
    // The result tells whether both pointers were given; whether the type is keyed goes to *keyed.
    if (tc == nullptr || keyed == nullptr) {
        return false;
    }
    *keyed = keyedWithDepth(tc, 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool OVXCdrTypeCode_get_extensibility_kind(const DDS_TypeCode *tc, DDS_ExtensibilityKind *kind) {
    // *kind is written only on success.
    return kind != nullptr && extensibilityWithDepth(tc, kind, 0);
}

// Picks the encapsulation that suits the extensibility of a type while keeping the encoding
// version and byte order of id. An unknown id, or a type whose extensibility cannot be found,
// leaves id as it is.
std::uint16_t OVXCdrTypeCode_wireEncapsulation(const DDS_TypeCode *tc, std::uint16_t id) {
    DDS_ExtensibilityKind kind = DDS_FINAL_EXTENSIBILITY;
    if (!OVXCdrEncapsulation_isKnown(id) || tc == nullptr || !OVXCdrTypeCode_get_extensibility_kind(tc, &kind)) {
        return id;
    }
    // The lowest bit marks little-endian, so it can be combined with the big-endian identifiers
    // below, whose lowest bit is 0.
    const auto little = static_cast<std::uint16_t>(id & 1u);
    if (OVXCdrEncapsulation_version(id) == OVXCdrEncodingVersion::XCDR1) {
        // The first version has two forms: a mutable type gets the parameter list and the others
        // plain CDR. A mutable type with a little-endian id becomes
        // OVX_CDR_ENCAPSULATION_PL_CDR_BE | 1.
        return static_cast<std::uint16_t>(
            (kind == DDS_MUTABLE_EXTENSIBILITY ? OVX_CDR_ENCAPSULATION_PL_CDR_BE : OVX_CDR_ENCAPSULATION_CDR_BE) | little);
    }
    // The second version tells all three kinds apart; an extensible type gets the delimited form.
    return static_cast<std::uint16_t>((kind == DDS_MUTABLE_EXTENSIBILITY      ? OVX_CDR_ENCAPSULATION_PL_CDR2_BE
                                       : kind == DDS_EXTENSIBLE_EXTENSIBILITY ? OVX_CDR_ENCAPSULATION_D_CDR2_BE
                                                                              : OVX_CDR_ENCAPSULATION_CDR2_BE) |
                                      little);
}

// ------------------------------------------------------ member getters

namespace {
// Shared by the member getters: it finds the member in either form and lets field pick the value.
// *out stays unchanged when the member cannot be read.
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
        // A negative count would become a huge unsigned one and send callers far past the labels.
        return static_cast<DDS_UnsignedLong>(m.labelCount < 0 ? 0 : m.labelCount);
    });
}

bool OVXCdrTypeCode_get_member_label(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_UnsignedLong labelIndex,
                                     DDS_Long *label) {
    MemberView m;
    // The negative count is ruled out before the cast, so the index is compared with a true count.
    if (label == nullptr || !memberView(tc, index, m) || m.labelCount < 0 ||
        labelIndex >= static_cast<DDS_UnsignedLong>(m.labelCount)) {
        return false;
    }
    *label = labelAt(m, static_cast<DDS_Long>(labelIndex));
    return true;
}

bool OVXCdrTypeCode_is_member_key(const DDS_TypeCode *tc, DDS_UnsignedLong index, DDS_Boolean *key) {
    // The flags hold one value, so a key is found by equality.
    return readMember(tc, index, key, [](const MemberView &m) -> DDS_Boolean { return m.flags == DDS_TYPECODE_MEMBER_KEY; });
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
    return readMember(tc, index, bits, [](const MemberView &m) { return m.bits; });
}

DDS_TypeCode_Member *OVXCdrTypeCode_get_member(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    // Entries of a block are laid out differently from DDS_TypeCode_Member, so there is no such
    // record to hand out and the answer is null.
    if (tc == nullptr || OVXCdrTypeCode_hasCdrRepresentation(tc) || tc->members == nullptr ||
        index >= tc->member_count) {
        return nullptr;
    }
    // Points into the type code's own member array, so changes through it take effect there.
    return &tc->members[index];
}

// Finds the enumerator whose ordinal is label, or the union member with a case of that label.
// False covers both no match and a type that cannot be read, and *index is then unchanged.
bool OVXCdrTypeCode_find_member_by_label(const DDS_TypeCode *tc, DDS_Long *index, DDS_Long label) {
    TypeView v;
    if (index == nullptr || !typeView(tc, v)) {
        return false;
    }
    const DDS_UnsignedLong kind = kindOf(v);
    for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
        MemberView m;
        if (!memberView(tc, i, m)) {
            return false;
        }
        if (kind == DDS_TK_ENUM) {
            if (m.ordinal == label) {
                *index = static_cast<DDS_Long>(i);
                return true;
            }
            // Enumerators are matched by ordinal, so their labels are not looked at.
            continue;
        }
        // The default member answers for every label that no case names.
        if (static_cast<DDS_Long>(i) == v.defaultIndex) {
            // Its own labels are not matched. With cases 1 and 2 beside a default, label 5 gives
            // false, and the caller falls back to the default index.
            continue;
        }
        for (DDS_Long j = 0; j < m.labelCount; ++j) {
            if (labelAt(m, j) == label) {
                *index = static_cast<DDS_Long>(i);
                return true;
            }
        }
    }
    return false;
}

// --------------------------------------------------------- annotations

OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_annotations(const DDS_TypeCode *tc) {
    TypeView v;
    // Returns the record inside the type code, for either form. It is valid as long as the type
    // code is and must not be freed.
    return typeView(tc, v) ? v.annotations : nullptr;
}

OVXXCdrTypeCodeAnnotations *OVXCdrTypeCode_get_memberAnnotations(const DDS_TypeCode *tc, DDS_UnsignedLong index) {
    MemberView m;
    return memberView(tc, index, m) ? m.annotations : nullptr;
}

// Overwrites without releasing, so a record that owns strings goes through finalize instead.
void OVXXCdrTypeCodeAnnotations_initialize(OVXXCdrTypeCodeAnnotations *self) {
    if (self != nullptr) {
        *self = OVXXCdrTypeCodeAnnotations OVXXCDR_TYPECODE_ANNOTATIONS_INITIALIZER;
    }
}

void OVXXCdrTypeCodeAnnotations_finalize(OVXXCdrTypeCodeAnnotations *self) {
    if (self == nullptr) {
        return;
    }
    // Records bound to a block own nothing; their strings are left to the block.
    if (self->_owns_strings) {
        freeValue(self->default_value);
        freeValue(self->min_value);
        freeValue(self->max_value);
        OVXOsapiHeap_freeString(self->resource_class);
        OVXOsapiHeap_freeString(self->resource_owner);
    }
    // Leaves the defaults behind and no pointers to freed strings.
    OVXXCdrTypeCodeAnnotations_initialize(self);
}

// Makes a deep copy that owns its strings. dst is overwritten and not released, so callers
// finalize it first. On failure dst holds the defaults.
bool OVXXCdrTypeCodeAnnotations_copy(OVXXCdrTypeCodeAnnotations *dst, const OVXXCdrTypeCodeAnnotations *src) {
    if (dst == nullptr || src == nullptr) {
        return false;
    }
    OVXXCdrTypeCodeAnnotations copy = *src;
    // Set before the first duplicate is made, so that finalize can release a copy left half done.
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
    for (int i = 0; i < 3 && ok; ++i) {
        if (!copyValue(*to[i], *from[i])) {
            // copyValue leaves a string kind with a null pointer on failure; resetting it keeps
            // finalize from treating it as a string.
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
        // Frees the strings duplicated before the failure; those not reached are null or have kind
        // 0.
        OVXXCdrTypeCodeAnnotations_finalize(&copy);
        OVXXCdrTypeCodeAnnotations_initialize(dst);
        return false;
    }
    *dst = copy;
    return true;
}

bool OVXCdrTypeCode_initializeAnnotations(DDS_TypeCode *tc) {
    // A block already has complete annotation records, and this writes to the fields of a native
    // record.
    if (tc == nullptr || OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        return false;
    }
    // An enum's default is its first enumerator.
    if ((tc->kind_word & DDS_TK_KIND_MASK) == DDS_TK_ENUM && tc->members != nullptr && tc->member_count > 0 &&
        tc->annotations.default_value.kind == 0) {
        // Reached when no default was set before, so an explicit one is kept. Enumerators with
        // ordinals 5 and 7 give a default of 5.
        tc->annotations.default_value.kind = DDS_TK_ENUM;
        tc->annotations.default_value.value.enum_value = tc->members[0].ordinal;
    }
    return true;
}

// A member needs no derived default, so this reports just whether there is a member.
bool OVXCdrTypeCodeMember_initializeAnnotations(DDS_TypeCode_Member *member) { return member != nullptr; }

// src may be in either form, but dst must be a native record, because its annotations field is
// written directly.
bool OVXCdrTypeCode_copyAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src) {
    const OVXXCdrTypeCodeAnnotations *from = OVXCdrTypeCode_get_annotations(src);
    if (dst == nullptr || from == nullptr) {
        return false;
    }
    // Releases the strings dst owns, which the copy would otherwise overwrite.
    OVXXCdrTypeCodeAnnotations_finalize(&dst->annotations);
    return OVXXCdrTypeCodeAnnotations_copy(&dst->annotations, from);
}

bool OVXCdrTypeCode_copyMemberAnnotations(DDS_TypeCode *dst, const DDS_TypeCode *src, DDS_UnsignedLong index,
                                          const DDS_TypeCode *) {
    // Null when dst is a block, so this copies into native records alone. The same index is used
    // on both sides, and the last parameter is not used.
    DDS_TypeCode_Member *member = OVXCdrTypeCode_get_member(dst, index);
    const OVXXCdrTypeCodeAnnotations *from = OVXCdrTypeCode_get_memberAnnotations(src, index);
    if (member == nullptr || from == nullptr) {
        return false;
    }
    OVXXCdrTypeCodeAnnotations_finalize(&member->annotations);
    return OVXXCdrTypeCodeAnnotations_copy(&member->annotations, from);
}

// ------------------------------------------------------ member records

const char *OVXCdrTypeCodeMember_get_name(const DDS_TypeCode_Member *member) {
    return member == nullptr ? nullptr : member->name;
}

DDS_TypeCode *OVXCdrTypeCodeMember_get_type(const DDS_TypeCode_Member *member) {
    return member == nullptr ? nullptr : member->type;
}

bool OVXCdrTypeCodeMember_is_key(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr) return false;
    *value = member->flags == DDS_TYPECODE_MEMBER_KEY;
    return true;
}

bool OVXCdrTypeCodeMember_is_required(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr) return false;
    *value = member->flags != DDS_TYPECODE_MEMBER_OPTIONAL;
    return true;
}

bool OVXCdrTypeCodeMember_is_pointer(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr) return false;
    *value = member->is_pointer;
    return true;
}

bool OVXCdrTypeCodeMember_is_bitfield(const DDS_TypeCode_Member *member, DDS_Boolean *value) {
    if (member == nullptr || value == nullptr) return false;
    *value = member->bits != DDS_TYPECODE_NOT_BITFIELD;
    return true;
}

bool OVXXCdrTypeCodeMember_getId(const DDS_TypeCode_Member *member, DDS_UnsignedLong *id) {
    if (member == nullptr || id == nullptr) return false;
    *id = member->id;
    return true;
}

// Stores the labels in the layout that labelAt expects: one label in the field, several in an
// array. An array the member already holds is not released here.
bool OVXCdrTypeCodeMember_set_labels(DDS_TypeCode_Member *member, const DDS_Long *labels, DDS_UnsignedLong count,
                                     DDS_Boolean copy) {
    // label_count is a signed 32-bit field, so a larger count would turn negative.
    if (member == nullptr || (count > 0 && labels == nullptr) || count > 0x7FFFFFFFu) {
        return false;
    }
    member->labels = nullptr;
    member->label = 0;
    member->label_count = static_cast<DDS_Long>(count);
    if (count == 1) {
        member->label = labels[0];
    } else if (count > 1) {
        // Without copy the member borrows the caller's array, which must live as long as the
        // member uses it.
        if (!copy) {
            member->labels = const_cast<DDS_Long *>(labels);
            return true;
        }
        member->labels = OVXOsapiHeap_allocateArray<DDS_Long>(count, "OVXCdrLong");
        if (member->labels == nullptr) {
            // Takes back the count set above, so that the member does not claim labels it does not
            // have.
            member->label_count = 0;
            return false;
        }
        std::memcpy(member->labels, labels, sizeof(DDS_Long) * count);
    }
    return true;
}

// ------------------------------------------------------------- equality

bool OVXCdrTypeCode_equal(const DDS_TypeCode *left, const DDS_TypeCode *right, DDS_Boolean *equal) {
    // Null is refused here although nested null types are compared. A false result means that no
    // answer was found, and *equal is then untouched.
    if (left == nullptr || right == nullptr || equal == nullptr) {
        return false;
    }
    bool ok = true;
    const bool same = equalWithChain(left, right, nullptr, 0, ok);
    if (!ok) {
        return false;
    }
    *equal = same ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return true;
}

bool OVXXCdrTypeCode_isResourceVisited(const DDS_TypeCode *tc, const OVXXCdrTypeCodeVisitNode *node, DDS_TypeCode **copy) {
    // Walks from the given node outwards to the root. The copy recorded for a match may go to the
    // caller, who passes null if only the answer matters.
    for (const OVXXCdrTypeCodeVisitNode *n = node; n != nullptr; n = n->parent) {
        // A copy under construction counts as visited too: releasing a
        // half-made copy must not enter the records above it.
        if (tc != nullptr && (n->tc == tc || n->copy == tc)) {
            if (copy != nullptr) {
                *copy = n->copy;
            }
            return true;
        }
    }
    return false;
}

// 2147483647, the largest value that a signed 32-bit length can hold.
DDS_UnsignedLong OVXXCdrInterpreter_getUnboundedSize() { return 0x7FFFFFFFu; }
