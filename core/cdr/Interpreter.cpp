#include "core/cdr/Interpreter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/cdr/Md5.h"
#include "core/cdr/TypeCode.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_sequence.h"

// ------------------------------------------------------------------ layouts

namespace {

enum class LayoutKind : std::uint8_t { Primitive, Enum, String, Wstring, Sequence, Array, Struct, Union };

struct Layout;

struct LayoutMember {
    const char *name = nullptr;
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    Layout *type = nullptr;
    bool key = false;
    bool optional = false;
    bool pointer = false;  // the sample holds a pointer to the member's object
    std::vector<DDS_Long> labels;
};

struct Layout {
    const DDS_TypeCode *tc = nullptr;
    LayoutKind kind = LayoutKind::Primitive;
    DDS_TCKind primitive = DDS_TK_NULL;  // primitives: the kind; enumerations: DDS_TK_LONG
    std::uint32_t size = 0;              // in memory
    std::uint32_t align = 1;             // in memory
    std::uint32_t wireSize = 0;          // primitives and enumerations
    bool complete = false;
    DDS_ExtensibilityKind extensibility = DDS_FINAL_EXTENSIBILITY;
    std::uint32_t bound = 0;  // strings and sequences; unbounded = UINT32_MAX
    std::uint32_t count = 0;  // arrays: elements over all dimensions
    Layout *element = nullptr;
    std::vector<LayoutMember> members;
    LayoutMember discriminator;  // unions: id 0 at offset 0
    DDS_Long defaultIndex = -1;
    bool keyed = false;
    DDS_Long enumDefault = 0;
    std::uint32_t minWire = 0;  // a lower bound of the bytes one value takes on the wire
};

constexpr std::uint32_t kUnbounded = UINT32_MAX;
constexpr std::uint64_t kMaxObjectSize = 0x7FFFFFFFu;

std::uint64_t alignUp(std::uint64_t value, std::uint64_t align) { return align <= 1 ? value : (value + align - 1) / align * align; }

bool isPrimitiveKind(DDS_TCKind kind, std::uint32_t &memSize, std::uint32_t &memAlign, std::uint32_t &wireSize) {
    switch (kind) {
    case DDS_TK_BOOLEAN: case DDS_TK_CHAR: case DDS_TK_OCTET: case DDS_TK_INT8: case DDS_TK_UINT8:
        memSize = memAlign = wireSize = 1;
        return true;
    case DDS_TK_SHORT: case DDS_TK_USHORT: case DDS_TK_WCHAR:
        memSize = memAlign = wireSize = 2;
        return true;
    case DDS_TK_LONG: case DDS_TK_ULONG: case DDS_TK_FLOAT:
        memSize = memAlign = wireSize = 4;
        return true;
    case DDS_TK_LONGLONG: case DDS_TK_ULONGLONG: case DDS_TK_DOUBLE:
        memSize = memAlign = wireSize = 8;
        return true;
    case DDS_TK_LONGDOUBLE:
        memSize = sizeof(DDS_LongDouble);
        memAlign = alignof(DDS_LongDouble);
        wireSize = 16;
        return true;
    default:
        return false;
    }
}

bool isPlainElement(const Layout *l) { return l->kind == LayoutKind::Primitive || l->kind == LayoutKind::Enum; }

}  // namespace

struct OVXXCdrTypeLayoutSet {
    std::vector<std::unique_ptr<Layout>> nodes;
    std::map<const DDS_TypeCode *, Layout *> byTypeCode;
    Layout *root = nullptr;
    // Whether the root's key can take more than 16 bytes, so that its key
    // hash is a digest: fixed by the type, known once the set is built.
    bool keyHashIsDigest = false;
};

namespace {

class LayoutBuilder {
public:
    explicit LayoutBuilder(OVXXCdrTypeLayoutSet &set) : set_(set) {}

    Layout *build(const DDS_TypeCode *tc) {
        if (tc == nullptr) {
            return nullptr;
        }
        auto found = set_.byTypeCode.find(tc);
        if (found != set_.byTypeCode.end()) {
            return found->second;
        }
        DDS_TCKind kind = DDS_TK_NULL;
        if (!OVXCdrTypeCode_get_kindFunc(tc, &kind)) {
            return nullptr;
        }
        if (kind == DDS_TK_ALIAS) {
            DDS_Boolean pointer = DDS_BOOLEAN_FALSE;
            if (!OVXCdrTypeCode_is_alias_pointer(tc, &pointer) || pointer) {
                return nullptr;
            }
            // Mark the alias before following it, so an alias cycle ends.
            set_.byTypeCode[tc] = nullptr;
            Layout *content = build(OVXCdrTypeCode_get_content_type(tc));
            set_.byTypeCode[tc] = content;
            return content;
        }
        set_.nodes.push_back(std::make_unique<Layout>());
        Layout *l = set_.nodes.back().get();
        l->tc = tc;
        set_.byTypeCode[tc] = l;
        if (!fill(l, tc, kind)) {
            return nullptr;
        }
        l->complete = true;
        return l;
    }

private:
    bool fill(Layout *l, const DDS_TypeCode *tc, DDS_TCKind kind) {
        std::uint32_t memSize = 0;
        std::uint32_t memAlign = 0;
        std::uint32_t wireSize = 0;
        if (isPrimitiveKind(kind, memSize, memAlign, wireSize)) {
            l->kind = LayoutKind::Primitive;
            l->primitive = kind;
            l->size = memSize;
            l->align = memAlign;
            l->wireSize = l->minWire = wireSize;
            return true;
        }
        DDS_UnsignedLong length = 0;
        switch (kind) {
        case DDS_TK_ENUM: {
            l->kind = LayoutKind::Enum;
            l->primitive = DDS_TK_LONG;
            l->size = l->align = l->wireSize = l->minWire = 4;
            DDS_UnsignedLong count = 0;
            if (OVXCdrTypeCode_get_member_countFunc(tc, &count) && count > 0) {
                OVXCdrTypeCode_get_member_ordinal(tc, 0, &l->enumDefault);
            }
            return true;
        }
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
            if (!OVXCdrTypeCode_get_length(tc, &length)) {
                return false;
            }
            l->kind = kind == DDS_TK_STRING ? LayoutKind::String : LayoutKind::Wstring;
            l->bound = length >= OVXXCdrInterpreter_getUnboundedSize() ? kUnbounded : length;
            l->size = l->align = sizeof(void *);
            l->minWire = 4;
            return true;
        case DDS_TK_SEQUENCE:
            if (!OVXCdrTypeCode_get_length(tc, &length)) {
                return false;
            }
            l->kind = LayoutKind::Sequence;
            l->bound = length >= OVXXCdrInterpreter_getUnboundedSize() ? kUnbounded : length;
            l->size = sizeof(DDS_ShortSeq);
            l->align = alignof(DDS_ShortSeq);
            l->minWire = 4;
            l->element = build(OVXCdrTypeCode_get_content_type(tc));
            return l->element != nullptr;
        case DDS_TK_ARRAY:
            return fillArray(l, tc);
        case DDS_TK_STRUCT:
        case DDS_TK_VALUE:
            return fillStruct(l, tc, kind);
        case DDS_TK_UNION:
            return fillUnion(l, tc);
        default:
            return false;  // raw bytes and kinds without samples
        }
    }

    bool fillArray(Layout *l, const DDS_TypeCode *tc) {
        DDS_UnsignedLong dims = 0;
        if (!OVXCdrTypeCode_get_array_dimension_count(tc, &dims) || dims == 0) {
            return false;
        }
        std::uint64_t count = 1;
        for (DDS_UnsignedLong i = 0; i < dims; ++i) {
            DDS_UnsignedLong d = 0;
            if (!OVXCdrTypeCode_get_array_dimension(tc, i, &d) || d == 0) {
                return false;
            }
            count *= d;
            if (count > kMaxObjectSize) {
                return false;
            }
        }
        l->kind = LayoutKind::Array;
        l->element = build(OVXCdrTypeCode_get_content_type(tc));
        if (l->element == nullptr || !l->element->complete) {
            return false;
        }
        const std::uint64_t bytes = count * l->element->size;
        if (bytes > kMaxObjectSize) {
            return false;
        }
        l->count = static_cast<std::uint32_t>(count);
        l->size = static_cast<std::uint32_t>(bytes);
        l->minWire = static_cast<std::uint32_t>(std::min<std::uint64_t>(count * l->element->minWire, kMaxObjectSize));
        l->align = l->element->align;
        return true;
    }

    // One member: its type laid out, held by value or by pointer.
    bool member(const DDS_TypeCode *tc, DDS_UnsignedLong i, bool inUnion, LayoutMember &m,
                std::uint32_t &memSize, std::uint32_t &memAlign) {
        DDS_Boolean isPointer = DDS_BOOLEAN_FALSE;
        DDS_Boolean bitfield = DDS_BOOLEAN_FALSE;
        DDS_Octet flags = DDS_TYPECODE_MEMBER_REQUIRED;
        if (!OVXCdrTypeCode_is_member_pointer(tc, i, &isPointer) ||
            !OVXCdrTypeCode_is_member_bitfield(tc, i, &bitfield) || bitfield ||
            !OVXCdrTypeCode_get_representation_id(tc, i, &m.id) ||
            (!inUnion && !OVXCdrTypeCode_get_member_flags(tc, i, &flags))) {
            return false;
        }
        m.name = OVXCdrTypeCode_get_member_nameFunc(tc, i);
        m.type = build(OVXCdrTypeCode_get_member_typeFunc(tc, i));
        if (m.type == nullptr) {
            return false;
        }
        m.key = flags == DDS_TYPECODE_MEMBER_KEY;
        m.optional = !inUnion && flags == DDS_TYPECODE_MEMBER_OPTIONAL;
        m.pointer = isPointer || m.optional;
        if (!m.pointer && !m.type->complete) {
            return false;  // a type that holds itself by value
        }
        memSize = m.pointer ? sizeof(void *) : m.type->size;
        memAlign = m.pointer ? alignof(void *) : m.type->align;
        return true;
    }

    bool fillStruct(Layout *l, const DDS_TypeCode *tc, DDS_TCKind kind) {
        l->kind = LayoutKind::Struct;
        if (!OVXCdrTypeCode_get_extensibility_kind(tc, &l->extensibility)) {
            return false;
        }
        std::uint64_t size = 0;
        std::uint32_t align = 1;
        if (kind == DDS_TK_VALUE) {
            const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
            DDS_TCKind baseKind = DDS_TK_NULL;
            if (base != nullptr && OVXCdrTypeCode_get_kindFunc(base, &baseKind) && baseKind != DDS_TK_NULL) {
                Layout *b = build(base);
                if (b == nullptr || !b->complete || b->kind != LayoutKind::Struct) {
                    return false;
                }
                l->members = b->members;
                l->keyed = b->keyed;
                l->minWire = b->minWire;
                size = b->members.empty() ? 0 : b->size;
                align = b->align;
            }
        }
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            LayoutMember m;
            std::uint32_t memSize = 0;
            std::uint32_t memAlign = 1;
            if (!member(tc, i, false, m, memSize, memAlign)) {
                return false;
            }
            size = alignUp(size, memAlign);
            m.offset = static_cast<std::uint32_t>(size);
            size += memSize;
            align = std::max(align, memAlign);
            l->keyed = l->keyed || m.key;
            if (!m.optional) {
                l->minWire = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    static_cast<std::uint64_t>(l->minWire) + m.type->minWire, kMaxObjectSize));
            }
            l->members.push_back(std::move(m));
            if (size > kMaxObjectSize) {
                return false;
            }
        }
        l->align = align;
        l->size = static_cast<std::uint32_t>(std::max<std::uint64_t>(alignUp(size, align), 1));
        return true;
    }

    bool fillUnion(Layout *l, const DDS_TypeCode *tc) {
        l->kind = LayoutKind::Union;
        if (!OVXCdrTypeCode_get_extensibility_kind(tc, &l->extensibility) ||
            !OVXCdrTypeCode_get_default_index(tc, &l->defaultIndex)) {
            return false;
        }
        Layout *d = build(OVXCdrTypeCode_get_discriminator_type(tc));
        if (d == nullptr || (d->kind != LayoutKind::Enum &&
                             (d->kind != LayoutKind::Primitive || d->primitive == DDS_TK_FLOAT ||
                              d->primitive == DDS_TK_DOUBLE || d->primitive == DDS_TK_LONGDOUBLE))) {
            return false;
        }
        l->discriminator.type = d;
        l->discriminator.name = "_d";
        l->minWire = d->minWire;
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            return false;
        }
        std::uint32_t bodySize = 0;
        std::uint32_t bodyAlign = 1;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            LayoutMember m;
            std::uint32_t memSize = 0;
            std::uint32_t memAlign = 1;
            DDS_UnsignedLong labels = 0;
            if (!member(tc, i, true, m, memSize, memAlign) ||
                !OVXCdrTypeCode_get_member_label_count(tc, i, &labels)) {
                return false;
            }
            for (DDS_UnsignedLong j = 0; j < labels; ++j) {
                DDS_Long label = 0;
                if (!OVXCdrTypeCode_get_member_label(tc, i, j, &label)) {
                    return false;
                }
                m.labels.push_back(label);
            }
            bodySize = std::max(bodySize, memSize);
            bodyAlign = std::max(bodyAlign, memAlign);
            l->members.push_back(std::move(m));
        }
        const std::uint64_t bodyOffset = alignUp(d->size, bodyAlign);
        for (auto &m : l->members) {
            m.offset = static_cast<std::uint32_t>(bodyOffset);
        }
        l->align = std::max(d->align, bodyAlign);
        const std::uint64_t size = alignUp(bodyOffset + bodySize, l->align);
        if (size > kMaxObjectSize) {
            return false;
        }
        l->size = static_cast<std::uint32_t>(size);
        return true;
    }

    OVXXCdrTypeLayoutSet &set_;
};

const Layout *rootOf(const OVXXCdrInterpreterPrograms *programs) {
    return programs == nullptr || programs->layouts == nullptr ? nullptr : programs->layouts->root;
}

// ------------------------------------------------------------ value access

char *memberPlace(void *sample, const LayoutMember &m) { return static_cast<char *>(sample) + m.offset; }
const char *memberPlace(const void *sample, const LayoutMember &m) { return static_cast<const char *>(sample) + m.offset; }

// The member's object, or NULL when a pointer member is absent.
const void *memberObject(const void *sample, const LayoutMember &m) {
    const char *place = memberPlace(sample, m);
    return m.pointer ? *reinterpret_cast<void *const *>(place) : place;
}

// Discriminator and enumeration values widened to 64 bits.
std::int64_t readInteger(const void *p, const Layout *l) {
    switch (l->primitive) {
    case DDS_TK_BOOLEAN: return *static_cast<const DDS_Boolean *>(p) != 0 ? 1 : 0;
    case DDS_TK_CHAR: return *static_cast<const DDS_Char *>(p);
    case DDS_TK_OCTET: case DDS_TK_UINT8: return *static_cast<const std::uint8_t *>(p);
    case DDS_TK_INT8: return *static_cast<const std::int8_t *>(p);
    case DDS_TK_SHORT: return *static_cast<const std::int16_t *>(p);
    case DDS_TK_USHORT: case DDS_TK_WCHAR: return *static_cast<const std::uint16_t *>(p);
    case DDS_TK_LONG: return *static_cast<const std::int32_t *>(p);
    case DDS_TK_ULONG: return *static_cast<const std::uint32_t *>(p);
    case DDS_TK_LONGLONG: return *static_cast<const std::int64_t *>(p);
    case DDS_TK_ULONGLONG: return static_cast<std::int64_t>(*static_cast<const std::uint64_t *>(p));
    default: return 0;
    }
}

void writeInteger(void *p, const Layout *l, std::int64_t v) {
    switch (l->size) {
    case 1: { const auto b = static_cast<std::uint8_t>(v); std::memcpy(p, &b, 1); break; }
    case 2: { const auto s = static_cast<std::uint16_t>(v); std::memcpy(p, &s, 2); break; }
    case 4: { const auto w = static_cast<std::uint32_t>(v); std::memcpy(p, &w, 4); break; }
    default: std::memcpy(p, &v, 8); break;
    }
}

// The case a discriminator value selects: the member with that label, else
// the default member; -1 when none.
DDS_Long selectedCase(const Layout *u, std::int64_t disc) {
    for (std::size_t i = 0; i < u->members.size(); ++i) {
        for (DDS_Long label : u->members[i].labels) {
            // Labels are 32-bit; wider discriminators compare on their value.
            if (static_cast<std::int64_t>(label) == disc ||
                (u->discriminator.type->size < 4 && static_cast<std::int64_t>(label) == static_cast<std::int64_t>(
                     static_cast<std::uint64_t>(disc) & ((1ull << (8 * u->discriminator.type->size)) - 1)))) {
                return static_cast<DDS_Long>(i);
            }
        }
    }
    return u->defaultIndex >= 0 && static_cast<std::size_t>(u->defaultIndex) < u->members.size() ? u->defaultIndex : -1;
}

std::size_t wstringUnits(const DDS_Wchar *s) {
    std::size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

DDS_ShortSeq *asSequence(void *p) { return static_cast<DDS_ShortSeq *>(p); }
const DDS_ShortSeq *asSequence(const void *p) { return static_cast<const DDS_ShortSeq *>(p); }

void *sequenceElement(const DDS_ShortSeq *seq, const Layout *element, std::size_t i) {
    if (seq->discontiguous_buffer != nullptr) {
        return reinterpret_cast<void **>(seq->discontiguous_buffer)[i];
    }
    return reinterpret_cast<char *>(seq->contiguous_buffer) + i * element->size;
}

const DDS_ShortSeq kEmptySequence = DDS_SEQUENCE_INITIALIZER;

// ---------------------------------------------- initialize, finalize, copy

bool initialize(const Layout *l, void *p);
void finalize(const Layout *l, void *p);
bool copy(const Layout *l, void *dst, const void *src);

char *newString(std::size_t length) {
    char *s = OVXOsapiHeap_allocateString(length);
    if (s != nullptr) {
        s[0] = '\0';
    }
    return s;
}

DDS_Wchar *newWstring(std::size_t units) {
    auto *s = OVXOsapiHeap_allocateArray<DDS_Wchar>(units + 1, "DDS_Wchar");
    if (s != nullptr) {
        std::memset(s, 0, (units + 1) * sizeof(DDS_Wchar));
    }
    return s;
}

// A new object of l, initialized; NULL when memory is short.
void *newObject(const Layout *l) {
    void *block = nullptr;
    if (!OVXOsapiHeap_reallocateMemoryInternal(&block, l->size, OVX_OSAPI_ALIGNMENT_DEFAULT, 0, 0,
            "OVXOsapiHeap_allocateStructure", OVX_OSAPI_HEAP_KIND_STRUCTURE, "OVXXCdrSample")) {
        return nullptr;
    }
    std::memset(block, 0, l->size);
    if (!initialize(l, block)) {
        finalize(l, block);
        OVXOsapiHeap_freeStructure(block);
        return nullptr;
    }
    return block;
}

void deleteObject(const Layout *l, void *object) {
    if (object != nullptr) {
        finalize(l, object);
        OVXOsapiHeap_freeStructure(object);
    }
}

bool initializeMember(const LayoutMember &m, void *sample) {
    char *place = memberPlace(sample, m);
    if (!m.pointer) {
        return initialize(m.type, place);
    }
    *reinterpret_cast<void **>(place) = nullptr;
    if (m.optional) {
        return true;
    }
    void *object = newObject(m.type);
    *reinterpret_cast<void **>(place) = object;
    return object != nullptr;
}

void finalizeMember(const LayoutMember &m, void *sample) {
    char *place = memberPlace(sample, m);
    if (!m.pointer) {
        finalize(m.type, place);
        return;
    }
    void **slot = reinterpret_cast<void **>(place);
    deleteObject(m.type, *slot);
    *slot = nullptr;
}

// Gives a sequence room for count initialized elements; the old elements
// are released when the buffer is remade. Lent buffers are never resized.
// Makes room for count elements. With keep, the elements the sequence holds
// move to the new buffer (they hold no pointers into themselves, so they
// move as bytes); without, they are released and every element starts
// fresh.
bool sequenceReserve(const Layout *l, DDS_ShortSeq *seq, std::uint32_t count, bool keep = false) {
    if (seq->init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        *seq = kEmptySequence;
    }
    if (l->bound != kUnbounded && count > l->bound) {
        return false;
    }
    if (static_cast<std::uint32_t>(seq->maximum) >= count) {
        return true;
    }
    if (!seq->owned || seq->discontiguous_buffer != nullptr) {
        return false;
    }
    const Layout *e = l->element;
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * e->size;
    if (bytes > kMaxObjectSize) {
        return false;
    }
    auto *buffer = OVXOsapiHeap_allocateArray<unsigned char>(static_cast<std::size_t>(bytes), "unsigned char");
    if (buffer == nullptr) {
        return false;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(bytes));
    const std::uint32_t kept = keep ? static_cast<std::uint32_t>(seq->maximum) : 0;
    bool ok = true;
    std::uint32_t made = kept;
    for (; made < count && ok; ++made) {
        ok = initialize(e, buffer + static_cast<std::size_t>(made) * e->size);
    }
    if (!ok) {
        for (std::uint32_t i = kept; i < made; ++i) {
            finalize(e, buffer + static_cast<std::size_t>(i) * e->size);
        }
        OVXOsapiHeap_freeArray(buffer);
        return false;
    }
    if (kept > 0) {
        std::memcpy(buffer, seq->contiguous_buffer, static_cast<std::size_t>(kept) * e->size);
    } else {
        // Nothing kept: every element the sequence held is released.
        for (DDS_Long i = 0; i < seq->maximum; ++i) {
            finalize(e, sequenceElement(seq, e, static_cast<std::size_t>(i)));
        }
    }
    OVXOsapiHeap_freeArray(seq->contiguous_buffer);
    seq->contiguous_buffer = reinterpret_cast<DDS_Short *>(buffer);
    seq->maximum = static_cast<DDS_Long>(count);
    return true;
}

// Switches a union to the case of disc: the old case is released and the
// new one initialized when they differ.
bool unionSelect(const Layout *u, void *p, std::int64_t disc) {
    const DDS_Long previous = selectedCase(u, readInteger(p, u->discriminator.type));
    const DDS_Long next = selectedCase(u, disc);
    writeInteger(p, u->discriminator.type, disc);
    if (previous == next) {
        return true;
    }
    if (previous >= 0) {
        finalizeMember(u->members[static_cast<std::size_t>(previous)], p);
    }
    if (!u->members.empty()) {
        std::memset(static_cast<char *>(p) + u->members[0].offset, 0, u->size - u->members[0].offset);
    }
    return next < 0 || initializeMember(u->members[static_cast<std::size_t>(next)], p);
}

bool initialize(const Layout *l, void *p) {
    switch (l->kind) {
    case LayoutKind::Primitive:
        std::memset(p, 0, l->size);
        return true;
    case LayoutKind::Enum:
        std::memcpy(p, &l->enumDefault, 4);
        return true;
    case LayoutKind::String: {
        char *s = newString(l->bound == kUnbounded ? 0 : l->bound);
        *static_cast<char **>(p) = s;
        return s != nullptr;
    }
    case LayoutKind::Wstring: {
        DDS_Wchar *s = newWstring(l->bound == kUnbounded ? 0 : l->bound);
        *static_cast<DDS_Wchar **>(p) = s;
        return s != nullptr;
    }
    case LayoutKind::Sequence: {
        DDS_ShortSeq *seq = asSequence(p);
        *seq = kEmptySequence;
        if (l->bound != kUnbounded) {
            seq->absolute_maximum = static_cast<DDS_Long>(l->bound);
        }
        return true;
    }
    case LayoutKind::Array:
        for (std::uint32_t i = 0; i < l->count; ++i) {
            if (!initialize(l->element, static_cast<char *>(p) + static_cast<std::size_t>(i) * l->element->size)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Struct:
        std::memset(p, 0, l->size);
        for (const auto &m : l->members) {
            if (!initializeMember(m, p)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Union: {
        std::memset(p, 0, l->size);
        // The first case with a label is the initial one.
        std::int64_t disc = 0;
        for (const auto &m : l->members) {
            if (!m.labels.empty()) {
                disc = m.labels[0];
                break;
            }
        }
        if (l->discriminator.type->kind == LayoutKind::Enum && l->members.empty()) {
            disc = l->discriminator.type->enumDefault;
        }
        writeInteger(p, l->discriminator.type, disc);
        const DDS_Long selected = selectedCase(l, disc);
        return selected < 0 || initializeMember(l->members[static_cast<std::size_t>(selected)], p);
    }
    }
    return false;
}

void finalize(const Layout *l, void *p) {
    switch (l->kind) {
    case LayoutKind::Primitive:
    case LayoutKind::Enum:
        return;
    case LayoutKind::String: {
        char **s = static_cast<char **>(p);
        OVXOsapiHeap_freeString(*s);
        *s = nullptr;
        return;
    }
    case LayoutKind::Wstring: {
        DDS_Wchar **s = static_cast<DDS_Wchar **>(p);
        OVXOsapiHeap_freeArray(*s);
        *s = nullptr;
        return;
    }
    case LayoutKind::Sequence: {
        DDS_ShortSeq *seq = asSequence(p);
        if (seq->init_marker != DDS_SEQUENCE_MAGIC_NUMBER || !seq->owned || seq->discontiguous_buffer != nullptr) {
            return;  // never initialized, or lent: nothing of ours to release
        }
        for (DDS_Long i = 0; i < seq->maximum; ++i) {
            finalize(l->element, sequenceElement(seq, l->element, static_cast<std::size_t>(i)));
        }
        OVXOsapiHeap_freeArray(seq->contiguous_buffer);
        seq->contiguous_buffer = nullptr;
        seq->maximum = 0;
        seq->length = 0;
        return;
    }
    case LayoutKind::Array:
        for (std::uint32_t i = 0; i < l->count; ++i) {
            finalize(l->element, static_cast<char *>(p) + static_cast<std::size_t>(i) * l->element->size);
        }
        return;
    case LayoutKind::Struct:
        for (const auto &m : l->members) {
            finalizeMember(m, p);
        }
        return;
    case LayoutKind::Union: {
        const DDS_Long selected = selectedCase(l, readInteger(p, l->discriminator.type));
        if (selected >= 0) {
            finalizeMember(l->members[static_cast<std::size_t>(selected)], p);
        }
        return;
    }
    }
}

bool copyMember(const LayoutMember &m, void *dst, const void *src) {
    const void *from = memberObject(src, m);
    if (!m.pointer) {
        return copy(m.type, memberPlace(dst, m), from);
    }
    void **slot = reinterpret_cast<void **>(memberPlace(dst, m));
    if (from == nullptr) {
        deleteObject(m.type, *slot);
        *slot = nullptr;
        return true;
    }
    if (*slot == nullptr && (*slot = newObject(m.type)) == nullptr) {
        return false;
    }
    return copy(m.type, *slot, from);
}

bool copy(const Layout *l, void *dst, const void *src) {
    switch (l->kind) {
    case LayoutKind::Primitive:
    case LayoutKind::Enum:
        std::memcpy(dst, src, l->size);
        return true;
    case LayoutKind::String: {
        const char *from = *static_cast<char *const *>(src);
        char **to = static_cast<char **>(dst);
        const std::size_t length = from == nullptr ? 0 : std::strlen(from);
        if (l->bound != kUnbounded && length > l->bound) {
            return false;
        }
        if (*to == nullptr || l->bound == kUnbounded) {
            char *fresh = newString(l->bound == kUnbounded ? length : l->bound);
            if (fresh == nullptr) {
                return false;
            }
            OVXOsapiHeap_freeString(*to);
            *to = fresh;
        }
        std::memcpy(*to, from == nullptr ? "" : from, length + 1);
        return true;
    }
    case LayoutKind::Wstring: {
        const DDS_Wchar *from = *static_cast<DDS_Wchar *const *>(src);
        DDS_Wchar **to = static_cast<DDS_Wchar **>(dst);
        const std::size_t units = from == nullptr ? 0 : wstringUnits(from);
        if (l->bound != kUnbounded && units > l->bound) {
            return false;
        }
        if (*to == nullptr || l->bound == kUnbounded) {
            DDS_Wchar *fresh = newWstring(l->bound == kUnbounded ? units : l->bound);
            if (fresh == nullptr) {
                return false;
            }
            OVXOsapiHeap_freeArray(*to);
            *to = fresh;
        }
        if (from != nullptr) {
            std::memcpy(*to, from, units * sizeof(DDS_Wchar));
        }
        (*to)[units] = 0;
        return true;
    }
    case LayoutKind::Sequence: {
        const DDS_ShortSeq *from = asSequence(src);
        DDS_ShortSeq *to = asSequence(dst);
        const auto length = static_cast<std::uint32_t>(from->length < 0 ? 0 : from->length);
        if (!sequenceReserve(l, to, length)) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            if (!copy(l->element, sequenceElement(to, l->element, i), sequenceElement(from, l->element, i))) {
                return false;
            }
        }
        to->length = static_cast<DDS_Long>(length);
        return true;
    }
    case LayoutKind::Array:
        for (std::uint32_t i = 0; i < l->count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * l->element->size;
            if (!copy(l->element, static_cast<char *>(dst) + at, static_cast<const char *>(src) + at)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Struct:
        for (const auto &m : l->members) {
            if (!copyMember(m, dst, src)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Union: {
        const std::int64_t disc = readInteger(src, l->discriminator.type);
        if (!unionSelect(l, dst, disc)) {
            return false;
        }
        const DDS_Long selected = selectedCase(l, disc);
        return selected < 0 || copyMember(l->members[static_cast<std::size_t>(selected)], dst, src);
    }
    }
    return false;
}

bool equals(const Layout *l, const void *a, const void *b);

bool memberEquals(const LayoutMember &m, const void *a, const void *b) {
    const void *x = memberObject(a, m);
    const void *y = memberObject(b, m);
    if (x == nullptr || y == nullptr) {
        return x == y;
    }
    return equals(m.type, x, y);
}

bool equals(const Layout *l, const void *a, const void *b) {
    switch (l->kind) {
    case LayoutKind::Primitive:
        if (l->primitive == DDS_TK_LONGDOUBLE) {
            return *static_cast<const DDS_LongDouble *>(a) == *static_cast<const DDS_LongDouble *>(b);
        }
        if (l->primitive == DDS_TK_BOOLEAN) {
            return (*static_cast<const DDS_Boolean *>(a) != 0) == (*static_cast<const DDS_Boolean *>(b) != 0);
        }
        return std::memcmp(a, b, l->size) == 0;
    case LayoutKind::Enum:
        return std::memcmp(a, b, 4) == 0;
    case LayoutKind::String: {
        const char *x = *static_cast<char *const *>(a);
        const char *y = *static_cast<char *const *>(b);
        return std::strcmp(x == nullptr ? "" : x, y == nullptr ? "" : y) == 0;
    }
    case LayoutKind::Wstring: {
        static const DDS_Wchar empty[1] = {0};
        const DDS_Wchar *x = *static_cast<DDS_Wchar *const *>(a);
        const DDS_Wchar *y = *static_cast<DDS_Wchar *const *>(b);
        x = x == nullptr ? empty : x;
        y = y == nullptr ? empty : y;
        const std::size_t n = wstringUnits(x);
        return n == wstringUnits(y) && std::memcmp(x, y, n * sizeof(DDS_Wchar)) == 0;
    }
    case LayoutKind::Sequence: {
        const DDS_ShortSeq *x = asSequence(a);
        const DDS_ShortSeq *y = asSequence(b);
        if (x->length != y->length) {
            return false;
        }
        for (DDS_Long i = 0; i < x->length; ++i) {
            if (!equals(l->element, sequenceElement(x, l->element, static_cast<std::size_t>(i)),
                        sequenceElement(y, l->element, static_cast<std::size_t>(i)))) {
                return false;
            }
        }
        return true;
    }
    case LayoutKind::Array:
        for (std::uint32_t i = 0; i < l->count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * l->element->size;
            if (!equals(l->element, static_cast<const char *>(a) + at, static_cast<const char *>(b) + at)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Struct:
        for (const auto &m : l->members) {
            if (!memberEquals(m, a, b)) {
                return false;
            }
        }
        return true;
    case LayoutKind::Union: {
        const std::int64_t disc = readInteger(a, l->discriminator.type);
        if (disc != readInteger(b, l->discriminator.type)) {
            return false;
        }
        const DDS_Long selected = selectedCase(l, disc);
        return selected < 0 || memberEquals(l->members[static_cast<std::size_t>(selected)], a, b);
    }
    }
    return false;
}

// ------------------------------------------------------------ the encoder

// How one walk encodes: the key only, and the key-hash image (every type
// taken as final, so no DHEADER, EMHEADER or parameter header).
struct Mode {
    bool keyOnly = false;
    bool plain = false;
};

constexpr std::uint16_t kPidExtended = 0x3F01;
constexpr std::uint16_t kPidListEnd = 0x3F02;
constexpr std::uint16_t kPidMustUnderstand = 0x4000;
constexpr std::uint32_t kEmheaderMustUnderstand = 0x80000000u;

DDS_ExtensibilityKind effectiveExtensibility(const Layout *l, const Mode &mode) {
    return mode.plain ? DDS_FINAL_EXTENSIBILITY : l->extensibility;
}

bool needsDheader(const Layout *l, const OVXCdrStream &s, const Mode &mode) {
    if (!s.isXcdr2() || mode.plain) {
        return false;
    }
    switch (l->kind) {
    case LayoutKind::Sequence:
    case LayoutKind::Array:
        return !isPlainElement(l->element);
    case LayoutKind::Struct:
    case LayoutKind::Union:
        return l->extensibility != DDS_FINAL_EXTENSIBILITY;
    default:
        return false;
    }
}

// The members a walk visits: with keyOnly, a keyed struct's key members;
// an unkeyed struct inside a key contributes all of its members.
bool visits(const Layout *l, const LayoutMember &m, const Mode &mode) {
    return !mode.keyOnly || !l->keyed || m.key;
}

// Plain elements whose memory image is their stream image (same size, no
// normalization) move as one block when no byte swap is needed.
bool isBulkElement(const Layout *e, const OVXCdrStream &s) {
    return isPlainElement(e) && e->wireSize == e->size && e->primitive != DDS_TK_BOOLEAN && !s.swaps();
}

class Encoder {
public:
    Encoder(OVXCdrStream &s, Mode mode) : s_(s), mode_(mode) {}

    bool value(const Layout *l, const void *p) {
        std::size_t dheader = 0;
        if (needsDheader(l, s_, mode_) && !beginDheader(dheader)) {
            return false;
        }
        if (!body(l, p)) {
            return false;
        }
        return dheader == 0 ? true : endDheader(dheader);
    }

private:
    bool beginDheader(std::size_t &at) {
        if (!s_.align(4)) {
            return false;
        }
        at = s_.position() + 1;  // 0 stays "no DHEADER"
        return s_.writeU32(0);
    }
    bool endDheader(std::size_t at) {
        const std::size_t start = at - 1;
        return s_.patchU32(start, static_cast<std::uint32_t>(s_.position() - start - 4));
    }

    bool primitive(const Layout *l, const void *p) {
        if (l->primitive == DDS_TK_BOOLEAN) {
            return s_.writeU8(*static_cast<const DDS_Boolean *>(p) != 0 ? 1 : 0);
        }
        if (l->primitive == DDS_TK_LONGDOUBLE) {
            unsigned char image[16] = {};
            std::memcpy(image, p, std::min<std::size_t>(sizeof(DDS_LongDouble), 16));
            return s_.writeValue(image, 16);
        }
        return s_.writeValue(p, l->wireSize);
    }

    bool body(const Layout *l, const void *p) {
        switch (l->kind) {
        case LayoutKind::Primitive:
        case LayoutKind::Enum:
            return primitive(l, p);
        case LayoutKind::String: {
            const char *str = *static_cast<char *const *>(p);
            if (str == nullptr) {
                return false;
            }
            const std::size_t length = std::strlen(str);
            if ((l->bound != kUnbounded && length > l->bound) || length >= 0xFFFFFFFFu) {
                return false;
            }
            return s_.writeU32(static_cast<std::uint32_t>(length + 1)) && s_.writeBytes(str, length + 1);
        }
        case LayoutKind::Wstring: {
            const DDS_Wchar *str = *static_cast<DDS_Wchar *const *>(p);
            if (str == nullptr) {
                return false;
            }
            const std::size_t units = wstringUnits(str);
            if ((l->bound != kUnbounded && units > l->bound) || units >= 0x7FFFFFFFu) {
                return false;
            }
            const auto header = static_cast<std::uint32_t>(s_.isXcdr2() ? units * 2 : units + 1);
            if (!s_.writeU32(header)) {
                return false;
            }
            for (std::size_t i = 0; i < units; ++i) {
                if (!s_.writeU16(str[i])) {
                    return false;
                }
            }
            return s_.isXcdr2() || s_.writeU16(0);
        }
        case LayoutKind::Sequence: {
            const DDS_ShortSeq *seq = asSequence(p);
            const auto length = static_cast<std::uint32_t>(seq->length < 0 ? 0 : seq->length);
            if (l->bound != kUnbounded && length > l->bound) {
                return false;
            }
            if (!s_.writeU32(length)) {
                return false;
            }
            if (length != 0 && seq->discontiguous_buffer == nullptr && isBulkElement(l->element, s_)) {
                return s_.align(s_.alignmentOf(l->element->wireSize)) &&
                       s_.writeBytes(seq->contiguous_buffer, static_cast<std::size_t>(length) * l->element->size);
            }
            for (std::uint32_t i = 0; i < length; ++i) {
                if (!value(l->element, sequenceElement(seq, l->element, i))) {
                    return false;
                }
            }
            return true;
        }
        case LayoutKind::Array:
            if (isBulkElement(l->element, s_)) {
                return s_.align(s_.alignmentOf(l->element->wireSize)) && s_.writeBytes(p, l->size);
            }
            for (std::uint32_t i = 0; i < l->count; ++i) {
                if (!value(l->element, static_cast<const char *>(p) + static_cast<std::size_t>(i) * l->element->size)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Struct:
            return aggregate(l, p);
        case LayoutKind::Union:
            return aggregate(l, p);
        }
        return false;
    }

    // The members an aggregate writes: a struct's (filtered by the mode), or
    // a union's discriminator and selected case.
    bool aggregate(const Layout *l, const void *p) {
        const bool mutableFraming = effectiveExtensibility(l, mode_) == DDS_MUTABLE_EXTENSIBILITY;
        if (l->kind == LayoutKind::Union) {
            const DDS_Long selected = selectedCase(l, readInteger(p, l->discriminator.type));
            if (!member(l->discriminator, p, mutableFraming) ||
                (selected >= 0 && !member(l->members[static_cast<std::size_t>(selected)],
                                          memberObject(p, l->members[static_cast<std::size_t>(selected)]),
                                          mutableFraming))) {
                return false;
            }
        } else {
            for (const auto &m : l->members) {
                if (visits(l, m, mode_) && !member(m, memberObject(p, m), mutableFraming)) {
                    return false;
                }
            }
        }
        if (mutableFraming && !s_.isXcdr2()) {
            return s_.align(4) && s_.writeU16(kPidListEnd) && s_.writeU16(0);
        }
        return true;
    }

    // One member with whatever frames it; object NULL is an absent one.
    bool member(const LayoutMember &m, const void *object, bool mutableFraming) {
        if (object == nullptr && !m.optional) {
            return false;  // a pointer member that is not there
        }
        Encoder nested(s_, mode_);
        if (mutableFraming) {
            return object == nullptr || parameter(m, object, nested);
        }
        if (m.optional && !mode_.plain) {
            if (!s_.isXcdr2()) {
                return parameter(m, object, nested);
            }
            return s_.writeU8(object != nullptr ? 1 : 0) && (object == nullptr || nested.value(m.type, object));
        }
        return nested.value(m.type, object);
    }

    // A member with its header: XCDR1 parameter (short or extended), or
    // XCDR2 EMHEADER. A NULL object writes an XCDR1 parameter of length 0.
    bool parameter(const LayoutMember &m, const void *object, Encoder &nested) {
        if (!s_.align(4)) {
            return false;
        }
        if (s_.isXcdr2()) {
            const std::uint32_t mu = m.key ? kEmheaderMustUnderstand : 0;
            const Layout *t = m.type;
            if (isPlainElement(t) && t->wireSize <= 8 && !m.optional) {
                const std::uint32_t lc = t->wireSize == 1 ? 0 : t->wireSize == 2 ? 1 : t->wireSize == 4 ? 2 : 3;
                return s_.writeU32(mu | (lc << 28) | (m.id & 0x0FFFFFFFu)) && nested.value(t, object);
            }
            if (!s_.writeU32(mu | (4u << 28) | (m.id & 0x0FFFFFFFu))) {
                return false;
            }
            const std::size_t at = s_.position();
            if (!s_.writeU32(0) || !nested.value(t, object)) {
                return false;
            }
            return s_.patchU32(at, static_cast<std::uint32_t>(s_.position() - at - 4));
        }
        // XCDR1: the content starts a new alignment origin, so its size does
        // not depend on where it lands and is measured first.
        std::size_t length = 0;
        if (object != nullptr) {
            OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, s_.version(), s_.littleEndian());
            Encoder measure(counter, Mode{mode_.keyOnly, mode_.plain});
            if (!measure.value(m.type, object)) {
                return false;
            }
            length = counter.position();
        }
        const std::uint16_t mu = m.key ? kPidMustUnderstand : 0;
        if (m.id < 0x3F00 && length <= 0xFFFF) {
            if (!s_.writeU16(static_cast<std::uint16_t>(mu | m.id)) || !s_.writeU16(static_cast<std::uint16_t>(length))) {
                return false;
            }
        } else if (length > 0xFFFFFFFFu || !s_.writeU16(mu | kPidExtended) || !s_.writeU16(8) ||
                   !s_.writeU32(m.id) || !s_.writeU32(static_cast<std::uint32_t>(length))) {
            return false;
        }
        if (object == nullptr) {
            return true;
        }
        const std::size_t outer = s_.origin();
        s_.setOrigin(s_.position());
        const bool ok = nested.value(m.type, object);
        s_.setOrigin(outer);
        return ok;
    }

    OVXCdrStream &s_;
    Mode mode_;
};

// ------------------------------------------------------------ the decoder

class Decoder {
public:
    Decoder(OVXCdrStream &s, Mode mode) : s_(s), mode_(mode) {}

    bool value(const Layout *l, void *p) {
        std::size_t end = 0;
        if (needsDheader(l, s_, mode_)) {
            std::uint32_t size = 0;
            if (!s_.readU32(size) || size > s_.remaining()) {
                return false;
            }
            end = s_.position() + size;
        }
        if (!body(l, p, end)) {
            return false;
        }
        if (end != 0) {
            // What a newer writer appended is skipped.
            if (s_.position() > end) {
                return false;
            }
            return s_.skip(end - s_.position());
        }
        return true;
    }

private:
    bool primitive(const Layout *l, void *p) {
        if (l->primitive == DDS_TK_BOOLEAN) {
            std::uint8_t b = 0;
            if (!s_.readU8(b)) {
                return false;
            }
            *static_cast<DDS_Boolean *>(p) = b != 0 ? 1 : 0;
            return true;
        }
        if (l->primitive == DDS_TK_LONGDOUBLE) {
            unsigned char image[16];
            if (!s_.readValue(image, 16)) {
                return false;
            }
            std::memcpy(p, image, std::min<std::size_t>(sizeof(DDS_LongDouble), 16));
            return true;
        }
        return s_.readValue(p, l->wireSize);
    }

    bool body(const Layout *l, void *p, std::size_t end) {
        switch (l->kind) {
        case LayoutKind::Primitive:
        case LayoutKind::Enum:
            return primitive(l, p);
        case LayoutKind::String: {
            std::uint32_t length = 0;
            if (!s_.readU32(length) || length == 0 || length > s_.remaining() ||
                (l->bound != kUnbounded && length - 1 > l->bound)) {
                return false;
            }
            const char *bytes = reinterpret_cast<const char *>(s_.buffer() + s_.position());
            if (bytes[length - 1] != '\0' || std::memchr(bytes, 0, length - 1) != nullptr) {
                return false;
            }
            char **slot = static_cast<char **>(p);
            if (*slot == nullptr || l->bound == kUnbounded) {
                char *fresh = newString(l->bound == kUnbounded ? length - 1 : l->bound);
                if (fresh == nullptr) {
                    return false;
                }
                OVXOsapiHeap_freeString(*slot);
                *slot = fresh;
            }
            return s_.readBytes(*slot, length);
        }
        case LayoutKind::Wstring: {
            std::uint32_t header = 0;
            if (!s_.readU32(header)) {
                return false;
            }
            std::uint32_t units = 0;
            if (s_.isXcdr2()) {
                if (header % 2 != 0) {
                    return false;
                }
                units = header / 2;
            } else {
                if (header == 0) {
                    return false;
                }
                units = header - 1;
            }
            if (static_cast<std::uint64_t>(header) * (s_.isXcdr2() ? 1 : 2) > s_.remaining() ||
                (l->bound != kUnbounded && units > l->bound)) {
                return false;
            }
            DDS_Wchar **slot = static_cast<DDS_Wchar **>(p);
            if (*slot == nullptr || l->bound == kUnbounded) {
                DDS_Wchar *fresh = newWstring(l->bound == kUnbounded ? units : l->bound);
                if (fresh == nullptr) {
                    return false;
                }
                OVXOsapiHeap_freeArray(*slot);
                *slot = fresh;
            }
            for (std::uint32_t i = 0; i < units; ++i) {
                std::uint16_t unit = 0;
                if (!s_.readU16(unit)) {
                    return false;
                }
                (*slot)[i] = unit;
            }
            (*slot)[units] = 0;
            std::uint16_t terminator = 0;
            return s_.isXcdr2() || (s_.readU16(terminator) && terminator == 0);
        }
        case LayoutKind::Sequence: {
            std::uint32_t length = 0;
            if (!s_.readU32(length)) {
                return false;
            }
            // Every element takes at least its minimum wire size: a count the
            // remaining bytes cannot hold is refused before any allocation.
            if (l->element->minWire != 0 && length > s_.remaining() / l->element->minWire) {
                return false;
            }
            DDS_ShortSeq *seq = asSequence(p);
            if (!sequenceReserve(l, seq, length)) {
                return false;
            }
            seq->length = 0;
            if (length != 0 && seq->discontiguous_buffer == nullptr && isBulkElement(l->element, s_)) {
                if (!s_.align(s_.alignmentOf(l->element->wireSize)) ||
                    !s_.readBytes(seq->contiguous_buffer, static_cast<std::size_t>(length) * l->element->size)) {
                    return false;
                }
                seq->length = static_cast<DDS_Long>(length);
                return true;
            }
            for (std::uint32_t i = 0; i < length; ++i) {
                if (!value(l->element, sequenceElement(seq, l->element, i))) {
                    return false;
                }
                seq->length = static_cast<DDS_Long>(i + 1);
            }
            return true;
        }
        case LayoutKind::Array:
            if (isBulkElement(l->element, s_)) {
                return s_.align(s_.alignmentOf(l->element->wireSize)) && s_.readBytes(p, l->size);
            }
            for (std::uint32_t i = 0; i < l->count; ++i) {
                if (!value(l->element, static_cast<char *>(p) + static_cast<std::size_t>(i) * l->element->size)) {
                    return false;
                }
            }
            return true;
        case LayoutKind::Struct:
        case LayoutKind::Union:
            return effectiveExtensibility(l, mode_) == DDS_MUTABLE_EXTENSIBILITY ? mutableAggregate(l, p, end)
                                                                                : sequentialAggregate(l, p, end);
        }
        return false;
    }

    // The member's object, allocated when a pointer member is absent.
    void *materialize(const LayoutMember &m, void *sample) {
        if (!m.pointer) {
            return memberPlace(sample, m);
        }
        void **slot = reinterpret_cast<void **>(memberPlace(sample, m));
        if (*slot == nullptr) {
            *slot = newObject(m.type);
        }
        return *slot;
    }

    void makeAbsent(const LayoutMember &m, void *sample) {
        void **slot = reinterpret_cast<void **>(memberPlace(sample, m));
        deleteObject(m.type, *slot);
        *slot = nullptr;
    }

    bool member(const LayoutMember &m, void *sample) {
        void *object = materialize(m, sample);
        Decoder nested(s_, mode_);
        return object != nullptr && nested.value(m.type, object);
    }

    // At the end of an appendable type's data (its DHEADER) the remaining
    // members keep their defaults.
    bool atEnd(std::size_t end) const { return end != 0 && s_.position() >= end; }

    bool sequentialAggregate(const Layout *l, void *p, std::size_t end) {
        if (l->kind == LayoutKind::Union) {
            if (atEnd(end)) {
                return true;
            }
            alignas(8) unsigned char disc[8] = {};
            Decoder nested(s_, mode_);
            if (!nested.value(l->discriminator.type, disc)) {
                return false;
            }
            const std::int64_t value = readInteger(disc, l->discriminator.type);
            if (!unionSelect(l, p, value)) {
                return false;
            }
            const DDS_Long selected = selectedCase(l, value);
            return selected < 0 || atEnd(end) || member(l->members[static_cast<std::size_t>(selected)], p);
        }
        for (const auto &m : l->members) {
            if (!visits(l, m, mode_)) {
                continue;
            }
            if (atEnd(end)) {
                return true;
            }
            if (!m.optional || mode_.plain) {
                if (!member(m, p)) {
                    return false;
                }
                continue;
            }
            if (s_.isXcdr2()) {
                std::uint8_t present = 0;
                if (!s_.readU8(present)) {
                    return false;
                }
                if (present == 0) {
                    makeAbsent(m, p);
                } else if (!member(m, p)) {
                    return false;
                }
                continue;
            }
            std::uint32_t id = 0;
            std::uint32_t length = 0;
            bool sentinel = false;
            if (!parameterHeader(id, length, sentinel) || sentinel || length > s_.remaining()) {
                return false;
            }
            if (length == 0) {
                makeAbsent(m, p);
                continue;
            }
            if (!parameterContent(m, p, length)) {
                return false;
            }
        }
        return true;
    }

    // XCDR1 parameter header; the sentinel ends a list.
    bool parameterHeader(std::uint32_t &id, std::uint32_t &length, bool &sentinel) {
        std::uint16_t pid = 0;
        std::uint16_t shortLength = 0;
        if (!s_.align(4) || !s_.readU16(pid) || !s_.readU16(shortLength)) {
            return false;
        }
        const std::uint16_t bare = pid & 0x3FFF;
        sentinel = bare == kPidListEnd;
        if (bare == kPidExtended) {
            return shortLength == 8 && s_.readU32(id) && s_.readU32(length);
        }
        id = bare;
        length = shortLength;
        return true;
    }

    // A parameter's content, read with its own alignment origin and exactly
    // its length consumed.
    bool parameterContent(const LayoutMember &m, void *p, std::uint32_t length) {
        const std::size_t start = s_.position();
        const std::size_t outer = s_.origin();
        s_.setOrigin(start);
        const bool ok = member(m, p);
        s_.setOrigin(outer);
        if (!ok || s_.position() > start + length) {
            return false;
        }
        return s_.skip(start + length - s_.position());
    }

    const LayoutMember *memberById(const Layout *l, std::uint32_t id) const {
        for (const auto &m : l->members) {
            if (m.id == id) {
                return &m;
            }
        }
        return nullptr;
    }

    bool mutableAggregate(const Layout *l, void *p, std::size_t end) {
        // Optional members not in the data are absent.
        std::vector<bool> seen(l->members.size(), false);
        bool discriminatorRead = l->kind != LayoutKind::Union;
        for (;;) {
            std::uint32_t id = 0;
            std::uint32_t length = 0;
            std::size_t contentStart = 0;
            bool lengthShared = false;
            if (s_.isXcdr2()) {
                if (s_.position() >= end) {
                    break;
                }
                std::uint32_t header = 0;
                if (!s_.align(4) || !s_.readU32(header)) {
                    return false;
                }
                id = header & 0x0FFFFFFFu;
                const std::uint32_t lc = (header >> 28) & 0x7u;
                if (lc < 4) {
                    length = 1u << lc;
                } else {
                    std::uint32_t next = 0;
                    if (!s_.readU32(next)) {
                        return false;
                    }
                    if (lc == 4) {
                        length = next;
                    } else {
                        // The length word is also the member's own first word.
                        const std::uint64_t unit = lc == 5 ? 1 : lc == 6 ? 4 : 8;
                        const std::uint64_t total = 4 + unit * next;
                        if (total > 0xFFFFFFFFu) {
                            return false;
                        }
                        length = static_cast<std::uint32_t>(total);
                        lengthShared = true;
                    }
                }
                if (lengthShared) {
                    // The length word is the member's own first word: step back onto it.
                    contentStart = s_.position() - 4;
                    if (!s_.seek(contentStart)) {
                        return false;
                    }
                }
            } else {
                bool sentinel = false;
                if (!parameterHeader(id, length, sentinel)) {
                    return false;
                }
                if (sentinel) {
                    break;
                }
            }
            if (length > s_.remaining()) {
                return false;
            }
            const LayoutMember *m = nullptr;
            if (!discriminatorRead) {
                m = &l->discriminator;
            } else if (l->kind == LayoutKind::Struct) {
                m = memberById(l, id);
                if (m != nullptr && !visits(l, *m, mode_)) {
                    m = nullptr;
                }
            } else {
                const DDS_Long selected = selectedCase(l, readInteger(p, l->discriminator.type));
                m = selected >= 0 ? &l->members[static_cast<std::size_t>(selected)] : nullptr;
            }
            if (m == nullptr) {
                if (!s_.skip(length)) {
                    return false;
                }
                continue;
            }
            if (m == &l->discriminator) {
                alignas(8) unsigned char disc[8] = {};
                const std::size_t start = s_.position();
                const std::size_t outer = s_.origin();
                if (!s_.isXcdr2()) {
                    s_.setOrigin(start);
                }
                Decoder nested(s_, mode_);
                const bool read = nested.value(m->type, disc);
                s_.setOrigin(outer);
                if (!read || s_.position() > start + length ||
                    !s_.skip(start + length - s_.position()) ||
                    !unionSelect(l, p, readInteger(disc, m->type))) {
                    return false;
                }
                discriminatorRead = true;
                continue;
            }
            if (l->kind == LayoutKind::Struct) {
                seen[static_cast<std::size_t>(m - l->members.data())] = true;
            }
            if (s_.isXcdr2()) {
                const std::size_t start = s_.position();
                if (!member(*m, p) || s_.position() > start + length || !s_.skip(start + length - s_.position())) {
                    return false;
                }
            } else if (!parameterContent(*m, p, length)) {
                return false;
            }
        }
        if (l->kind == LayoutKind::Struct) {
            for (std::size_t i = 0; i < l->members.size(); ++i) {
                if (!seen[i] && l->members[i].optional && visits(l, l->members[i], mode_)) {
                    makeAbsent(l->members[i], p);
                }
            }
        }
        return true;
    }

    OVXCdrStream &s_;
    Mode mode_;
};

}  // namespace

// ------------------------------------------------------------------ sizes

namespace {

// Walks a type as the encoder would, counting the largest or the smallest
// sample; positions in 64 bits so that no product wraps.
class Sizer {
public:
    Sizer(bool xcdr2, bool maximum, Mode mode, std::uint64_t start)
        : xcdr2_(xcdr2), maximum_(maximum), mode_(mode), pos_(start) {}

    bool overflow() const { return overflow_; }
    std::uint64_t position() const { return pos_; }

    void value(const Layout *l) {
        if (overflow_) {
            return;
        }
        if (std::find(path_.begin(), path_.end(), l) != path_.end()) {
            overflow_ = overflow_ || maximum_;  // a recursive type has no bound
            return;
        }
        path_.push_back(l);
        if (dheader(l)) {
            word();
        }
        body(l);
        path_.pop_back();
        if (pos_ > OVXXCDR_MAX_SERIALIZED_SIZE) {
            overflow_ = true;
        }
    }

private:
    bool dheader(const Layout *l) const {
        if (!xcdr2_ || mode_.plain) {
            return false;
        }
        if (l->kind == LayoutKind::Sequence || l->kind == LayoutKind::Array) {
            return !isPlainElement(l->element);
        }
        return (l->kind == LayoutKind::Struct || l->kind == LayoutKind::Union) &&
               l->extensibility != DDS_FINAL_EXTENSIBILITY;
    }
    void alignTo(std::uint64_t n) {
        const std::uint64_t cap = xcdr2_ ? 4 : 8;
        pos_ = origin_ + alignUp(pos_ - origin_, std::min(n, cap));
    }
    void add(std::uint64_t n) { pos_ += n; }
    void word() { alignTo(4); add(4); }

    void repeat(const Layout *e, std::uint64_t count) {
        if (count == 0) {
            return;
        }
        if (isPlainElement(e)) {
            alignTo(e->wireSize);
            add(count * e->wireSize);
            return;
        }
        for (std::uint64_t i = 0; i < count && !overflow_; ++i) {
            value(e);
        }
    }

    void body(const Layout *l) {
        switch (l->kind) {
        case LayoutKind::Primitive:
        case LayoutKind::Enum:
            alignTo(l->wireSize);
            add(l->wireSize);
            return;
        case LayoutKind::String:
        case LayoutKind::Wstring: {
            word();
            const std::uint64_t unit = l->kind == LayoutKind::String ? 1 : 2;
            const std::uint64_t terminator = (l->kind == LayoutKind::String || !xcdr2_) ? unit : 0;
            if (!maximum_) {
                add(terminator);
                return;
            }
            if (l->bound == kUnbounded) {
                overflow_ = true;
                return;
            }
            add(unit * l->bound + terminator);
            return;
        }
        case LayoutKind::Sequence:
            word();
            if (!maximum_) {
                return;
            }
            if (l->bound == kUnbounded) {
                overflow_ = true;
                return;
            }
            repeat(l->element, l->bound);
            return;
        case LayoutKind::Array:
            repeat(l->element, l->count);
            return;
        case LayoutKind::Struct:
            aggregate(l);
            return;
        case LayoutKind::Union:
            unionBody(l);
            return;
        }
    }

    bool mutableFraming(const Layout *l) const {
        return !mode_.plain && l->extensibility == DDS_MUTABLE_EXTENSIBILITY;
    }

    // One member with whatever frames it.
    void member(const Layout *holder, const LayoutMember &m) {
        if (mutableFraming(holder)) {
            if (m.optional && !maximum_) {
                return;
            }
            alignTo(4);
            if (xcdr2_) {
                add(isPlainElement(m.type) && m.type->wireSize <= 8 && !m.optional ? 4 : 8);
                value(m.type);
                return;
            }
            parameter(m, true);
            return;
        }
        if (m.optional && !mode_.plain) {
            if (xcdr2_) {
                add(1);
                if (maximum_) {
                    value(m.type);
                }
                return;
            }
            alignTo(4);
            parameter(m, maximum_);
            return;
        }
        value(m.type);
    }

    // An XCDR1 parameter: the short header when the id and the content's
    // largest size fit it, else the extended one; the content restarts the
    // alignment origin.
    void parameter(const LayoutMember &m, bool withContent) {
        std::uint64_t content = 0;
        if (withContent) {
            Sizer inner(xcdr2_, maximum_, mode_, 0);
            inner.path_ = path_;
            inner.value(m.type);
            if (inner.overflow_) {
                overflow_ = true;
                return;
            }
            content = inner.pos_;
        }
        add(m.id >= 0x3F00 || content > 0xFFFF ? 12 : 4);
        add(content);
    }

    void aggregate(const Layout *l) {
        for (const auto &m : l->members) {
            if (visits(l, m, mode_)) {
                member(l, m);
            }
        }
        if (mutableFraming(l) && !xcdr2_) {
            alignTo(4);
            add(4);
        }
    }

    void unionBody(const Layout *l) {
        if (mutableFraming(l)) {
            alignTo(4);
            if (xcdr2_) {
                add(4);
                value(l->discriminator.type);
            } else {
                parameter(l->discriminator, true);
            }
        } else {
            value(l->discriminator.type);
        }
        const std::uint64_t start = pos_;
        std::uint64_t chosen = start;
        bool any = false;
        for (const auto &m : l->members) {
            pos_ = start;
            member(l, m);
            if (overflow_) {
                return;
            }
            chosen = !any ? pos_ : maximum_ ? std::max(chosen, pos_) : std::min(chosen, pos_);
            any = true;
        }
        if (!maximum_ && l->defaultIndex < 0) {
            chosen = start;  // a discriminator no label selects carries no case
        }
        pos_ = any ? chosen : start;
        if (mutableFraming(l) && !xcdr2_) {
            alignTo(4);
            add(4);
        }
    }

    bool xcdr2_;
    bool maximum_;
    Mode mode_;
    std::uint64_t pos_;
    std::uint64_t origin_ = 0;
    bool overflow_ = false;
    std::vector<const Layout *> path_;
};

}  // namespace

// --------------------------------------------------------------- programs

void OVXXCdrInterpreterProgramsGenProperty_setDefault(OVXXCdrInterpreterProgramsGenProperty *self) {
    if (self == nullptr) {
        return;
    }
    std::memset(self->bytes, 0, sizeof(self->bytes));
    std::memset(self->bytes, 1, 10);
    const std::uint16_t alignment = 8;
    std::memcpy(self->bytes + 14, &alignment, 2);
    const std::uint32_t limit = 0x7FFFFFFFu;
    std::memcpy(self->bytes + 24, &limit, 4);
}

int OVXXCdrInterpreterProgramsGenProperty_compare(const OVXXCdrInterpreterProgramsGenProperty *left,
                                                  const OVXXCdrInterpreterProgramsGenProperty *right) {
    if (left == right) {
        return 0;
    }
    if (left == nullptr || right == nullptr) {
        return left == nullptr ? -1 : 1;
    }
    return std::memcmp(left->bytes, right->bytes, sizeof(left->bytes));
}

bool OVXXCdrInterpreterPrograms_initialize(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                           const OVXXCdrInterpreterProgramsGenProperty *property,
                                           std::uint32_t kinds) {
    if (self == nullptr) {
        return false;
    }
    std::memset(self, 0, sizeof(*self));
    if (tc == nullptr) {
        return false;
    }
    if (property != nullptr) {
        self->property = *property;
    } else {
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&self->property);
    }
    OVXXCdrTypeLayoutSet *set = nullptr;
    try {
        set = OVXOsapiHeap_new<OVXXCdrTypeLayoutSet>("OVXXCdrTypeLayoutSet");
        if (set == nullptr) {
            return false;
        }
        LayoutBuilder builder(*set);
        set->root = builder.build(tc);
        if (set->root != nullptr && set->root->complete && set->root->keyed) {
            Sizer sizer(true, true, Mode{true, true}, 0);
            sizer.value(set->root);
            set->keyHashIsDigest = sizer.overflow() || sizer.position() > 16;
        }
    } catch (const std::bad_alloc &) {
        if (set != nullptr) {
            set->root = nullptr;
        }
    }
    if (set == nullptr || set->root == nullptr || !set->root->complete) {
        OVXOsapiHeap_delete(set);
        return false;
    }
    self->topLevelTypeCode = tc;
    self->typeCode = tc;
    self->kinds = kinds;
    self->layouts = set;
    return true;
}

bool OVXXCdrInterpreterPrograms_initializeFromPrograms(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                                       const OVXXCdrInterpreterPrograms *from, std::uint32_t kinds) {
    if (from == nullptr || !OVXXCdrInterpreterPrograms_initialize(self, tc, &from->property, kinds)) {
        return false;
    }
    self->topLevelTypeCode = from->topLevelTypeCode;
    return true;
}

bool OVXXCdrInterpreterPrograms_assertPrograms(OVXXCdrInterpreterPrograms *self, std::uint32_t kinds) {
    // The layouts serve every kind: adding kinds costs nothing more.
    if (self == nullptr || self->layouts == nullptr) {
        return false;
    }
    self->kinds |= kinds;
    return true;
}

void OVXXCdrInterpreterPrograms_finalize(OVXXCdrInterpreterPrograms *self) {
    if (self == nullptr) {
        return;
    }
    OVXOsapiHeap_delete(self->layouts);
    std::memset(self, 0, sizeof(*self));
}

std::size_t OVXXCdrInterpreterPrograms_getSampleSize(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    return l == nullptr ? 0 : l->size;
}

std::size_t OVXXCdrInterpreterPrograms_getSampleAlignment(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    return l == nullptr ? 0 : l->align;
}

bool OVXXCdrInterpreterPrograms_isKeyed(const OVXXCdrInterpreterPrograms *self) {
    const Layout *l = rootOf(self);
    return l != nullptr && l->keyed;
}

namespace {

const Layout *layoutOf(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc) {
    if (self == nullptr || self->layouts == nullptr || tc == nullptr) {
        return nullptr;
    }
    const auto found = self->layouts->byTypeCode.find(tc);
    return found == self->layouts->byTypeCode.end() || found->second == nullptr || !found->second->complete
               ? nullptr
               : found->second;
}

}  // namespace

bool OVXXCdrInterpreterPrograms_getTypeSize(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                            std::size_t *size) {
    const Layout *l = layoutOf(self, tc);
    if (l == nullptr || size == nullptr) {
        return false;
    }
    *size = l->size;
    return true;
}

bool OVXXCdrInterpreterPrograms_getMemberPlace(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                               DDS_UnsignedLong index, std::uint32_t *offset, bool *pointer) {
    const Layout *l = layoutOf(self, tc);
    DDS_UnsignedLong own = 0;
    if (l == nullptr || offset == nullptr || pointer == nullptr ||
        (l->kind != LayoutKind::Struct && l->kind != LayoutKind::Union) ||
        !OVXCdrTypeCode_get_member_countFunc(l->tc, &own) || index >= own || own > l->members.size()) {
        return false;
    }
    const LayoutMember &m = l->members[l->members.size() - own + index];
    *offset = m.offset;
    *pointer = m.pointer;
    return true;
}

// ---------------------------------------------------------------- samples

bool OVXXCdrSample_initialize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    std::memset(sample, 0, l->size);
    if (!initialize(l, sample)) {
        finalize(l, sample);
        return false;
    }
    return true;
}

void OVXXCdrSample_finalize(const OVXXCdrInterpreterPrograms *programs, void *sample) {
    const Layout *l = rootOf(programs);
    if (l != nullptr && sample != nullptr) {
        finalize(l, sample);
    }
}

bool OVXXCdrSample_copy(const OVXXCdrInterpreterPrograms *programs, void *dst, const void *src) {
    const Layout *l = rootOf(programs);
    return l != nullptr && dst != nullptr && src != nullptr && (dst == src || copy(l, dst, src));
}

bool OVXXCdrSample_equals(const OVXXCdrInterpreterPrograms *programs, const void *left, const void *right) {
    const Layout *l = rootOf(programs);
    return l != nullptr && left != nullptr && right != nullptr && equals(l, left, right);
}

bool OVXXCdrSample_serializeToStream(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                     OVXCdrStream &stream, bool keyOnly) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    try {
        Encoder encoder(stream, Mode{keyOnly, false});
        return encoder.value(l, sample) && !stream.failed();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXXCdrSample_deserializeFromStream(const OVXXCdrInterpreterPrograms *programs, void *sample,
                                         OVXCdrStream &stream, bool keyOnly) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr) {
        return false;
    }
    try {
        Decoder decoder(stream, Mode{keyOnly, false});
        return decoder.value(l, sample) && !stream.failed();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool OVXXCdrSample_serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                             std::uint16_t encapsulationId, bool keyOnly, unsigned char *buffer,
                             std::size_t capacity, std::size_t *length) {
    if (!OVXCdrEncapsulation_isKnown(encapsulationId)) {
        return false;
    }
    OVXCdrStream stream(buffer, capacity, OVXCdrEncapsulation_version(encapsulationId),
                        OVXCdrEncapsulation_isLittleEndian(encapsulationId));
    if (!stream.writeEncapsulation(encapsulationId) ||
        !OVXXCdrSample_serializeToStream(programs, sample, stream, keyOnly)) {
        return false;
    }
    if (length != nullptr) {
        *length = stream.position();
    }
    return true;
}

bool OVXXCdrSample_deserialize(const OVXXCdrInterpreterPrograms *programs, void *sample,
                               const unsigned char *buffer, std::size_t length, bool keyOnly) {
    if (buffer == nullptr || length < 4) {
        return false;
    }
    const std::uint16_t id = static_cast<std::uint16_t>((buffer[0] << 8) | buffer[1]);
    if (!OVXCdrEncapsulation_isKnown(id)) {
        return false;
    }
    const unsigned char *data = buffer;
    OVXCdrStream stream(data, length, OVXCdrEncapsulation_version(id), OVXCdrEncapsulation_isLittleEndian(id));
    std::uint16_t read = 0;
    return stream.readEncapsulation(read) && OVXXCdrSample_deserializeFromStream(programs, sample, stream, keyOnly);
}

namespace {

std::uint32_t measure(const OVXXCdrInterpreterPrograms *programs, std::uint16_t encapsulationId, bool keyOnly,
                      bool includeHeader, std::uint32_t currentAlignment, bool maximum, bool *overflow) {
    const Layout *l = rootOf(programs);
    if (overflow != nullptr) {
        *overflow = false;
    }
    if (l == nullptr || !OVXCdrEncapsulation_isKnown(encapsulationId)) {
        return 0;
    }
    const bool xcdr2 = OVXCdrEncapsulation_version(encapsulationId) == OVXCdrEncodingVersion::XCDR2;
    const std::uint64_t start = includeHeader ? 0 : currentAlignment;
    try {
        Sizer sizer(xcdr2, maximum, Mode{keyOnly, false}, start);
        sizer.value(l);
        if (sizer.overflow()) {
            if (overflow != nullptr) {
                *overflow = true;
            }
            return OVXXCDR_MAX_SERIALIZED_SIZE;
        }
        return static_cast<std::uint32_t>(sizer.position() - start + (includeHeader ? 4 : 0));
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

}  // namespace

std::uint32_t OVXXCdrSample_getMaxSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment, bool *overflow) {
    return measure(programs, encapsulationId, keyOnly, includeHeader, currentAlignment, true, overflow);
}

std::uint32_t OVXXCdrSample_getMinSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment) {
    return measure(programs, encapsulationId, keyOnly, includeHeader, currentAlignment, false, nullptr);
}

bool OVXXCdrSample_computeKeyHash(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                  unsigned char hash[16], bool forceDigest) {
    const Layout *l = rootOf(programs);
    if (l == nullptr || sample == nullptr || hash == nullptr) {
        return false;
    }
    std::memset(hash, 0, 16);
    if (!l->keyed) {
        return true;
    }
    const Mode mode{true, true};
    const bool digest = forceDigest || programs->layouts->keyHashIsDigest;
    // Most keys fit a buffer on the stack; a longer one is measured and
    // serialized into the heap.
    unsigned char small[256];
    OVXCdrStream stream(small, sizeof small, OVXCdrEncodingVersion::XCDR2, false);
    Encoder encoder(stream, mode);
    if (encoder.value(l, sample) && !stream.failed()) {
        if (!digest) {
            std::memcpy(hash, small, std::min<std::size_t>(stream.position(), 16));
            return true;
        }
        return OVXCdrStream_computeMd5(small, stream.position(), hash);
    }
    try {
        OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncodingVersion::XCDR2, false);
        Encoder measureKey(counter, mode);
        if (!measureKey.value(l, sample)) {
            return false;
        }
        std::vector<unsigned char> image(counter.position());
        OVXCdrStream large(image.data(), image.size(), OVXCdrEncodingVersion::XCDR2, false);
        Encoder encodeKey(large, mode);
        if (!encodeKey.value(l, sample)) {
            return false;
        }
        if (!digest) {
            std::memcpy(hash, image.data(), std::min<std::size_t>(image.size(), 16));
            return true;
        }
        return OVXCdrStream_computeMd5(image.data(), image.size(), hash);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// -------------------------------------------------------------- layout view

namespace {

const Layout *asLayout(const OVXXCdrLayout *l) { return reinterpret_cast<const Layout *>(l); }
const OVXXCdrLayout *asView(const Layout *l) { return reinterpret_cast<const OVXXCdrLayout *>(l); }

OVXXCdrLayoutMember viewOf(const LayoutMember &m) {
    return OVXXCdrLayoutMember{m.name, m.offset, asView(m.type), m.key, m.optional, m.pointer,
                               m.labels.empty() ? nullptr : m.labels.data(),
                               static_cast<std::uint32_t>(m.labels.size())};
}

}  // namespace

const OVXXCdrLayout *OVXXCdrInterpreterPrograms_getLayout(const OVXXCdrInterpreterPrograms *programs) {
    return asView(rootOf(programs));
}

OVXXCdrLayoutKind OVXXCdrLayout_getKind(const OVXXCdrLayout *self) {
    return static_cast<OVXXCdrLayoutKind>(asLayout(self)->kind);
}
const DDS_TypeCode *OVXXCdrLayout_getTypeCode(const OVXXCdrLayout *self) { return asLayout(self)->tc; }
DDS_TCKind OVXXCdrLayout_getPrimitiveKind(const OVXXCdrLayout *self) { return asLayout(self)->primitive; }
std::uint32_t OVXXCdrLayout_getSize(const OVXXCdrLayout *self) { return asLayout(self)->size; }
std::uint32_t OVXXCdrLayout_getBound(const OVXXCdrLayout *self) { return asLayout(self)->bound; }
std::uint32_t OVXXCdrLayout_getElementCount(const OVXXCdrLayout *self) { return asLayout(self)->count; }
const OVXXCdrLayout *OVXXCdrLayout_getElement(const OVXXCdrLayout *self) { return asView(asLayout(self)->element); }
std::uint32_t OVXXCdrLayout_getMemberCount(const OVXXCdrLayout *self) {
    return static_cast<std::uint32_t>(asLayout(self)->members.size());
}
OVXXCdrLayoutMember OVXXCdrLayout_getMember(const OVXXCdrLayout *self, std::uint32_t index) {
    return viewOf(asLayout(self)->members.at(index));
}
OVXXCdrLayoutMember OVXXCdrLayout_getDiscriminator(const OVXXCdrLayout *self) {
    return viewOf(asLayout(self)->discriminator);
}
bool OVXXCdrLayout_isKeyed(const OVXXCdrLayout *self) { return asLayout(self)->keyed; }
DDS_Long OVXXCdrLayout_getDefaultIndex(const OVXXCdrLayout *self) { return asLayout(self)->defaultIndex; }

DDS_Long OVXXCdrLayout_getSelectedCase(const OVXXCdrLayout *self, std::int64_t discriminator) {
    return selectedCase(asLayout(self), discriminator);
}
std::int64_t OVXXCdrLayout_getDiscriminatorValue(const OVXXCdrLayout *self, const void *p) {
    return readInteger(p, asLayout(self)->discriminator.type);
}
bool OVXXCdrLayout_selectCase(const OVXXCdrLayout *self, void *p, std::int64_t discriminator) {
    return unionSelect(asLayout(self), p, discriminator);
}

bool OVXXCdrLayout_initialize(const OVXXCdrLayout *self, void *p) { return initialize(asLayout(self), p); }
void OVXXCdrLayout_finalize(const OVXXCdrLayout *self, void *p) { finalize(asLayout(self), p); }
bool OVXXCdrLayout_copy(const OVXXCdrLayout *self, void *dst, const void *src) {
    return copy(asLayout(self), dst, src);
}
bool OVXXCdrLayout_equals(const OVXXCdrLayout *self, const void *left, const void *right) {
    return equals(asLayout(self), left, right);
}
void *OVXXCdrLayout_newObject(const OVXXCdrLayout *self) { return newObject(asLayout(self)); }
void OVXXCdrLayout_deleteObject(const OVXXCdrLayout *self, void *object) { deleteObject(asLayout(self), object); }

bool OVXXCdrLayout_reserveSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count) {
    return sequenceReserve(asLayout(self), asSequence(sequence), count);
}
bool OVXXCdrLayout_growSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count) {
    return sequenceReserve(asLayout(self), asSequence(sequence), count, true);
}

void *OVXXCdrLayout_getSequenceElement(const OVXXCdrLayout *self, const void *sequence, std::uint32_t index) {
    return sequenceElement(asSequence(sequence), asLayout(self)->element, index);
}
