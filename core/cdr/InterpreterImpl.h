// The sample interpreter's own parts, shared by its files: the layout
// nodes its programs are made of, access to the values they describe, the
// value operations and the walks that encode, decode and measure them.
// Private to core/cdr/Interpreter*.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/cdr/Interpreter.h"
#include "dds_c/dds_c_sequence.h"

namespace ddscdrinterp {

// The layout kinds the interpreter exports are its own.
using LayoutKind = OVXXCdrLayoutKind;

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

inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t align) {
    return align <= 1 ? value : (value + align - 1) / align * align;
}

inline bool isPlainElement(const Layout *l) { return l->kind == LayoutKind::Primitive || l->kind == LayoutKind::Enum; }

}  // namespace ddscdrinterp

struct OVXXCdrTypeLayoutSet {
    std::vector<std::unique_ptr<ddscdrinterp::Layout>> nodes;
    std::map<const DDS_TypeCode *, ddscdrinterp::Layout *> byTypeCode;
    ddscdrinterp::Layout *root = nullptr;
    // Whether the root's key can take more than 16 bytes, so that its key
    // hash is a digest: fixed by the type, known once the set is built.
    bool keyHashIsDigest = false;
};

namespace ddscdrinterp {

inline const Layout *rootOf(const OVXXCdrInterpreterPrograms *programs) {
    return programs == nullptr || programs->layouts == nullptr ? nullptr : programs->layouts->root;
}

// ------------------------------------------------------------ value access

inline char *memberPlace(void *sample, const LayoutMember &m) { return static_cast<char *>(sample) + m.offset; }
inline const char *memberPlace(const void *sample, const LayoutMember &m) {
    return static_cast<const char *>(sample) + m.offset;
}

// The member's object, or NULL when a pointer member is absent.
inline const void *memberObject(const void *sample, const LayoutMember &m) {
    const char *place = memberPlace(sample, m);
    return m.pointer ? *reinterpret_cast<void *const *>(place) : place;
}

// Discriminator and enumeration values widened to 64 bits.
inline std::int64_t readInteger(const void *p, const Layout *l) {
    switch (l->primitive) {
        case DDS_TK_BOOLEAN:
            return *static_cast<const DDS_Boolean *>(p) != 0 ? 1 : 0;
        case DDS_TK_CHAR:
            return *static_cast<const DDS_Char *>(p);
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            return *static_cast<const std::uint8_t *>(p);
        case DDS_TK_INT8:
            return *static_cast<const std::int8_t *>(p);
        case DDS_TK_SHORT:
            return *static_cast<const std::int16_t *>(p);
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            return *static_cast<const std::uint16_t *>(p);
        case DDS_TK_LONG:
            return *static_cast<const std::int32_t *>(p);
        case DDS_TK_ULONG:
            return *static_cast<const std::uint32_t *>(p);
        case DDS_TK_LONGLONG:
            return *static_cast<const std::int64_t *>(p);
        case DDS_TK_ULONGLONG:
            return static_cast<std::int64_t>(*static_cast<const std::uint64_t *>(p));
        default:
            return 0;
    }
}

// The case a discriminator value selects: the member with that label, else
// the default member; -1 when none.
inline DDS_Long selectedCase(const Layout *u, std::int64_t disc) {
    for (std::size_t i = 0; i < u->members.size(); ++i) {
        for (DDS_Long label : u->members[i].labels) {
            // Labels are 32-bit; wider discriminators compare on their value.
            if (static_cast<std::int64_t>(label) == disc ||
                (u->discriminator.type->size < 4 &&
                 static_cast<std::int64_t>(label) ==
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(disc) &
                                               ((1ull << (8 * u->discriminator.type->size)) - 1)))) {
                return static_cast<DDS_Long>(i);
            }
        }
    }
    return u->defaultIndex >= 0 && static_cast<std::size_t>(u->defaultIndex) < u->members.size() ? u->defaultIndex : -1;
}

inline std::size_t wstringUnits(const DDS_Wchar *s) {
    std::size_t n = 0;
    while (s[n] != 0) {
        ++n;
    }
    return n;
}

inline DDS_ShortSeq *asSequence(void *p) { return static_cast<DDS_ShortSeq *>(p); }
inline const DDS_ShortSeq *asSequence(const void *p) { return static_cast<const DDS_ShortSeq *>(p); }

inline void *sequenceElement(const DDS_ShortSeq *seq, const Layout *element, std::size_t i) {
    if (seq->discontiguous_buffer != nullptr) {
        return reinterpret_cast<void **>(seq->discontiguous_buffer)[i];
    }
    return reinterpret_cast<char *>(seq->contiguous_buffer) + i * element->size;
}

// ---------------------------------------------- initialize, finalize, copy

// Sequences are reserved, unions switched and objects made through these,
// so that what a sample holds is always initialized or released as a whole.
bool initialize(const Layout *l, void *p);
void finalize(const Layout *l, void *p);
bool copy(const Layout *l, void *dst, const void *src);
bool equals(const Layout *l, const void *a, const void *b);
char *newString(std::size_t length);
DDS_Wchar *newWstring(std::size_t units);
// A new object of l, initialized; NULL when memory is short.
void *newObject(const Layout *l);
void deleteObject(const Layout *l, void *object);
// Makes room for count elements. With keep, the elements the sequence holds
// move to the new buffer; without, they are released and every element
// starts fresh. Lent buffers are never resized.
bool sequenceReserve(const Layout *l, DDS_ShortSeq *seq, std::uint32_t count, bool keep = false);
bool unionSelect(const Layout *u, void *p, std::int64_t disc);

// --------------------------------------------------------------- the walks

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

inline DDS_ExtensibilityKind effectiveExtensibility(const Layout *l, const Mode &mode) {
    return mode.plain ? DDS_FINAL_EXTENSIBILITY : l->extensibility;
}

inline bool needsDheader(const Layout *l, const OVXCdrStream &s, const Mode &mode) {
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
inline bool visits(const Layout *l, const LayoutMember &m, const Mode &mode) {
    return !mode.keyOnly || !l->keyed || m.key;
}

// Plain elements whose memory image is their stream image (same size, no
// normalization) move as one block when no byte swap is needed.
inline bool isBulkElement(const Layout *e, const OVXCdrStream &s) {
    return isPlainElement(e) && e->wireSize == e->size && e->primitive != DDS_TK_BOOLEAN && !s.swaps();
}

// The root layout of tc and of every type it reaches, into set; NULL when
// tc holds what has no layout.
Layout *buildLayouts(OVXXCdrTypeLayoutSet &set, const DDS_TypeCode *tc);
// One value of l at p written to, or read from, the stream as mode says.
bool encodeValue(OVXCdrStream &s, Mode mode, const Layout *l, const void *p);
bool decodeValue(OVXCdrStream &s, Mode mode, const Layout *l, void *p);
// The stream position after the largest (or the smallest) value of l,
// starting at start; overflow when it has no bound or passes the largest
// serialized size.
struct Extent {
    std::uint64_t position;
    bool overflow;
};
Extent measureValue(bool xcdr2, bool maximum, Mode mode, std::uint64_t start, const Layout *l);

}  // namespace ddscdrinterp
