// The serialized form of a type code: written from any type code into one
// block, checked before it is trusted, turned to host order and bound in
// place, and moved with its block.
#include "core/cdr/typecode/TypeCodeLayout.h"

namespace ovxcdrtc {
namespace {

// ------------------------------------------------------------ writer

struct WriteChain {
    // Links the nodes being written from the innermost outward. The links live on the stack of the
    // recursive write calls, so a link is gone once its node is finished.
    const WriteChain *parent;
    const DDS_TypeCode *tc;
    std::size_t pos;
};

// Writes a block in host order and wire state.
class Writer {
public:
    // Grows while nested nodes are appended, which may move its storage. Positions are therefore
    // kept as indexes, and headers and member entries are built outside it and copied in late.
    std::vector<unsigned char> buf;

    // Pads to align, which must be a power of two, then appends n zeroed bytes and answers where
    // they begin. With 13 bytes in buf and align 8, (13 + 7) & ~7 gives 16, so bytes 13 to 15
    // become zero padding.
    std::size_t reserve(std::size_t n, std::size_t align) {
        std::size_t p = (buf.size() + align - 1) & ~(align - 1);
        buf.resize(p + n, 0);
        return p;
    }
    // Answers the offset from the node's start, with 0 standing for a null pointer. A present
    // string cannot get 0 because the header occupies that place. An empty string still takes one
    // byte for its NUL, so it stays distinct from null.
    std::uint32_t putString(const char *s, std::size_t start) {
        if (s == nullptr) {
            return 0;
        }
        std::size_t n = std::strlen(s) + 1;
        std::size_t p = reserve(n, 1);
        std::memcpy(buf.data() + p, s, n);
        return static_cast<std::uint32_t>(p - start);
    }
    // Counts in units of DDS_Wchar, the terminator included. Aligning within buf also aligns the
    // offset from the node, since nodes start at multiples of 8; Checker::wide insists on that.
    std::uint32_t putWide(const DDS_Wchar *s, std::size_t start) {
        if (s == nullptr) {
            return 0;
        }
        const std::size_t n = (wideLength(s) + 1) * sizeof(DDS_Wchar);
        std::size_t p = reserve(n, alignof(DDS_Wchar));
        std::memcpy(buf.data() + p, s, n);
        return static_cast<std::uint32_t>(p - start);
    }
    // String kinds leave bits at zero and other kinds leave dataOff at zero. Checker::annotations
    // refuses a wire value of a non-string kind that carries an offset.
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
        // A missing record is written as the default one, so a type without annotations and a type
        // with an explicit default record produce the same annotation bytes.
        const OVXXCdrTypeCodeAnnotations &a = src != nullptr ? *src : kDefaultAnnotations;
        putValue(w.values[0], a.default_value, start);
        putValue(w.values[1], a.min_value, start);
        putValue(w.values[2], a.max_value, start);
        w.mask = a.allowed_data_representation_mask;
        w.distributionKind = a.distribution_kind;
        w.classOff = putString(a.resource_class, start);
        w.ownerOff = putString(a.resource_owner, start);
        w.serialize = a.serialize;
        w.observable = a.observable != 0;
        w.rootResource = a.root_resource != 0;
        w.resource = a.resource != 0;
    }

    // Writes tc as a node (or finds the enclosing node it already is) and
    // answers the node's position; -1 on failure.
    long long write(const DDS_TypeCode *tc, const WriteChain *chain, unsigned depth) {
        // Matching is by address and covers enclosing nodes, not finished siblings. A recursive
        // type ends here with a back reference, while a type used by two members is written twice,
        // as the checker's rule against overlapping regions requires.
        for (const WriteChain *c = chain; c != nullptr; c = c->parent) {
            if (c->tc == tc) {
                return static_cast<long long>(c->pos);
            }
        }
        TypeView v;
        // The checker counts depth the same way and has the same limit, so nesting accepted here
        // is not refused there. The chain is searched first, so a back reference at the limit
        // still succeeds.
        if (depth > kMaxDepth || !typeView(tc, v)) {
            return -1;
        }
        // The space is claimed now so that the header comes first, but it is filled at the very
        // end, when the offsets and the node length are known.
        const std::size_t start = reserve(sizeof(SerHeader), 8);
        SerHeader h;
        std::memset(static_cast<void *>(&h), 0, sizeof h);
        h.marker = OVX_CDR_TYPECODE_STREAM_MARKER;
        h.order = kHostOrder;
        h.state = kWireState;
        // The indexed flag is kept out of the stream; OVXCdrTypeCode_is_indexed answers false for
        // a block without looking at its kind word.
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
            std::size_t p = reserve(sizeof(std::uint32_t) * v.dimCount, 4);
            std::memcpy(buf.data() + p, v.dims, sizeof(std::uint32_t) * v.dimCount);
            h.dimsOff = static_cast<std::uint32_t>(p - start);
        }
        // The entries are collected here rather than in buf, because the strings, labels and
        // nested nodes appended below can reallocate buf and would leave pointers into it
        // dangling.
        std::vector<SerMember> members(v.memberCount);
        if (v.memberCount > 0) {
            std::memset(static_cast<void *>(members.data()), 0, sizeof(SerMember) * v.memberCount);
        }
        std::vector<MemberView> views(v.memberCount);
        std::size_t membersPos = 0;
        if (v.memberCount > 0) {
            // The entries take one contiguous run, reserved before any member string is appended,
            // so that entry i is found at membersOff + i * sizeof(SerMember).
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
            // A single label travels in the entry's label field alone. The array is written from
            // two labels on, and the checker refuses a count above 1 without an array.
            if (m.labels != nullptr && m.labelCount > 1) {
                std::size_t p = reserve(sizeof(std::int32_t) * static_cast<std::size_t>(m.labelCount), 4);
                std::memcpy(buf.data() + p, m.labels, sizeof(std::int32_t) * static_cast<std::size_t>(m.labelCount));
                s.labelsOff = static_cast<std::uint32_t>(p - start);
            }
        }
        // The node joins its own chain before its content and member types are written, which lets
        // a member refer back to the type that contains it.
        const WriteChain here{chain, tc, start};
        if (v.content != nullptr) {
            long long pos = write(v.content, &here, depth + 1);
            if (pos < 0) {
                return -1;
            }
            // Content is referenced from the node's start, unlike member types. A node at 64 whose
            // content lands at 200 stores 136; content that is an enclosing node at 0 stores -64.
            h.contentOff = static_cast<std::int32_t>(pos - static_cast<long long>(start));
        }
        for (DDS_UnsignedLong i = 0; i < v.memberCount; ++i) {
            if (views[i].type == nullptr) {
                continue;
            }
            long long pos = write(views[i].type, &here, depth + 1);
            if (pos < 0) {
                return -1;
            }
            // Member references are taken from the member entry itself.
            const std::size_t entry = membersPos + i * sizeof(SerMember);
            // With an entry at 320, a nested type at 400 is stored as 80 and a back reference to
            // the enclosing node at 0 as -320. A member without a type keeps 0.
            members[i].typeOff = static_cast<std::int32_t>(pos - static_cast<long long>(entry));
        }
        if (v.memberCount > 0) {
            std::memcpy(buf.data() + membersPos, members.data(), sizeof(SerMember) * v.memberCount);
        }
        // Nested nodes have been appended by now, so the length covers them along with the node's
        // own strings and arrays.
        const std::size_t total = buf.size() - start;
        // The limit keeps references within their signed 32-bit fields. An offset cut short by the
        // casts above cannot get out, because a node that large fails here.
        if (total > 0x7FFFFFFFu) {
            return -1;
        }
        h.nodeLength = static_cast<std::uint32_t>(total);
        std::memcpy(buf.data() + start, &h, sizeof h);
        return static_cast<long long>(start);
    }
};

bool serializeToVector(const DDS_TypeCode *tc, std::vector<unsigned char> &out) {
    try {
        Writer w;
        // The first node of an empty buffer lands at position 0, so a single comparison catches
        // the failure value -1 too. The caller's vector is replaced only after success.
        if (w.write(tc, nullptr, 0) != 0) {
            return false;
        }
        out.swap(w.buf);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// ------------------------------------------------------- byte order

template <typename T>
void flip(T &x) {
    // Picks the swap by size and goes through memcpy to avoid aliasing the value as another type.
    // 0x11223344 becomes 0x44332211, and a second flip restores it, so the same code serves both
    // directions. Sizes other than 2, 4 and 8 are left unchanged.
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

// A multi-byte field added to the wire record has to be added here as well, or blocks from the
// other byte order will load with that field reversed.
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
    // Turns the header's fields but not the arrays and strings it leads to; flipNode does those.
    // The order byte keeps its old value here, so flipNode must set it separately.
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
    // Holds the positions of the nodes now being checked, innermost first. These are the places
    // where a negative reference may land.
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
    const unsigned char *base;
    std::size_t total;
    bool swap;
    bool loaded;
    // Half-open byte ranges gathered during the walk and compared at the end by disjoint. Because
    // they include node headers, a nested node reached by two forward references is refused as an
    // overlap.
    std::vector<std::pair<std::size_t, std::size_t>> regions;

    // Answers true in all cases so that it can close a chain of conditions; a conflict shows up
    // later, in disjoint.
    bool claim(std::size_t pos, std::uint64_t len) {
        regions.emplace_back(pos, pos + static_cast<std::size_t>(len));
        return true;
    }
    // Lengths arrive as 64-bit values so that a large count cannot wrap. A dimCount of 0x40000000
    // gives 0x100000000 bytes here and is refused, where 32-bit arithmetic would give 0 and pass.
    bool inNode(std::size_t nodePos, std::size_t nodeLen, std::uint64_t off, std::uint64_t len) const {
        return off + len <= nodeLen && nodePos + off + len <= total;
    }
    bool string(std::size_t nodePos, std::size_t nodeLen, std::uint32_t off) {
        if (off == 0) {
            return true;
        }
        if (off >= nodeLen) {
            return false;
        }
        // The search stops at the node's end, so a string without a NUL is refused instead of
        // being read beyond it. The claimed range includes the NUL.
        const void *end = std::memchr(base + nodePos + off, 0, nodeLen - off);
        return end != nullptr &&
               claim(nodePos + off, static_cast<const unsigned char *>(end) - (base + nodePos + off) + 1);
    }
    bool wide(std::size_t nodePos, std::size_t nodeLen, std::uint32_t off) {
        if (off == 0) {
            return true;
        }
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
        if (p == nullptr) {
            off = 0;
            return true;
        }
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t node = reinterpret_cast<std::uintptr_t>(base + nodePos);
        // An address equal to the node's start is refused because its offset would be 0, which
        // means no string. Comparing integers also allows for pointers that lie outside the block
        // altogether.
        if (at <= node || at - node >= nodeLen) {
            return false;
        }
        off = static_cast<std::uint32_t>(at - node);
        return true;
    }
    bool annotations(std::size_t nodePos, std::size_t nodeLen, const WireAnnotations &w) {
        std::uint32_t kinds[3];
        std::uint32_t offs[5];
        // Loading puts a record with real pointers where the wire record was. Those pointers are
        // turned back into offsets here so that the string checks below serve both states.
        if (loaded) {
            OVXXCdrTypeCodeAnnotations a;
            std::memcpy(static_cast<void *>(&a), &w, sizeof a);
            const DDS_AnnotationParameterValue *values[3] = {&a.default_value, &a.min_value, &a.max_value};
            // Strings of a loaded block lie inside the block and go away with it; bindAnnotations
            // clears this flag, so a set one does not belong to a bound record.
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
                if (!isStringValueKind(kinds[i]) && offs[i] != 0) {
                    return false;
                }
            }
            offs[3] = w.classOff;
            offs[4] = w.ownerOff;
        }
        for (int i = 0; i < 3; ++i) {
            // The kind decides how the data is scanned. Values that are not strings have offset 0
            // by now and pass at once.
            if (kinds[i] == DDS_TK_WSTRING ? !wide(nodePos, nodeLen, offs[i]) : !string(nodePos, nodeLen, offs[i])) {
                return false;
            }
        }
        return string(nodePos, nodeLen, offs[3]) && string(nodePos, nodeLen, offs[4]);
    }
    bool reference(std::size_t nodePos, std::size_t nodeLen, std::size_t from, std::int32_t off,
                   const CheckChain *chain, unsigned depth) {
        if (off == 0) {
            return true;
        }
        // from is the node itself for content and the member entry for a member type, the same
        // bases the writer uses.
        const long long target = static_cast<long long>(from) + off;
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
        // A forward target lies beyond the place it is referenced from, so the walk moves ahead
        // with each step and cannot circle.
        return node(static_cast<std::size_t>(target), chain, depth + 1);
    }
    bool readHeader(std::size_t pos, SerHeader &h) const {
        std::memcpy(static_cast<void *>(&h), base + pos, sizeof h);
        if (swap) {
            flip(h);
        }
        // Nested nodes must agree with the outer block in order and state. flip does not touch the
        // order byte, so a block of the other order still shows the other value after its header
        // copy has been turned.
        const std::uint8_t order = loaded || !swap ? kHostOrder : kHostOrder ^ 1;
        return h.marker == OVX_CDR_TYPECODE_STREAM_MARKER && h.order == order &&
               h.state == (loaded ? kLoadedState : kWireState);
    }
    bool node(std::size_t pos, const CheckChain *chain, unsigned depth) {
        // Together with the 8-byte alignment of the whole buffer, checked in checkBlock, this
        // allows headers to be used in place later on.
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
        if (h.dimsOff != 0 &&
            (h.dimsOff % 4 != 0 || h.dimsOff < sizeof(SerHeader) || !inNode(pos, len, h.dimsOff, 4ull * h.dimCount) ||
             !claim(pos + h.dimsOff, 4ull * h.dimCount))) {
            return false;
        }
        // Entries are kept at multiples of 8 because bound annotation records with pointers in
        // them are built there.
        if (h.memberCount != 0 && (h.membersOff % 8 != 0 || h.membersOff < sizeof(SerHeader) ||
                                   !inNode(pos, len, h.membersOff, sizeof(SerMember) * std::uint64_t(h.memberCount)) ||
                                   !claim(pos + h.membersOff, sizeof(SerMember) * std::uint64_t(h.memberCount)))) {
            return false;
        }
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
            // A negative label count is stopped before the conversion to 64 bits below, where -1
            // would turn into a huge length.
            if (!string(pos, len, m.nameOff) || m.labelCount < 0 || !annotations(pos, len, m.annotations)) {
                return false;
            }
            if (m.labelsOff != 0 &&
                (m.labelsOff % 4 != 0 || !inNode(pos, len, m.labelsOff, 4ull * std::uint64_t(m.labelCount)) ||
                 !claim(pos + m.labelsOff, 4ull * std::uint64_t(m.labelCount)))) {
                return false;
            }
            if (m.labelsOff == 0 && m.labelCount > 1) {
                return false;
            }
            if (!reference(pos, len, entry, m.typeOff, &here, depth)) {
                return false;
            }
        }
        return true;
    }
    bool disjoint() {
        // After sorting by start, comparing neighbours is enough: if a range reaches into a later
        // one, it also reaches into the one right after it. Ranges 0-8 and 8-12 may touch, while
        // 0-8 and 6-10 fail.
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
    if (buffer == nullptr || length < sizeof(SerHeader) || reinterpret_cast<std::uintptr_t>(buffer) % 8 != 0) {
        return false;
    }
    SerHeader h;
    std::memcpy(static_cast<void *>(&h), buffer, sizeof h);
    if (h.marker != OVX_CDR_TYPECODE_STREAM_MARKER) {
        // If the marker does not match as read, the header copy is turned once and tried again.
        // The buffer itself is not changed by the check.
        flip(h);
        if (h.marker != OVX_CDR_TYPECODE_STREAM_MARKER) {
            return false;
        }
        *swap = true;
    } else {
        *swap = false;
    }
    *loaded = h.state == kLoadedState;
    // Bytes after the outermost node are refused, as its length must match exactly. A loaded block
    // holds addresses of this process, so it makes no sense in the other byte order.
    if (h.nodeLength != length || (*loaded && *swap)) {
        return false;
    }
    try {
        Checker c{buffer, length, *swap, *loaded, {}};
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
    SerHeader *h = reinterpret_cast<SerHeader *>(base + pos);
    // The visit comes before the links are read. That lets a visitor turn a node to host order
    // first, but a visitor that turns it away from host order would spoil the links about to be
    // followed.
    visit(pos);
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

void flipValues(unsigned char *node, const WireAnnotations &host) {
    for (const WireValue &v : host.values) {
        if (v.kind == DDS_TK_WSTRING && v.dataOff != 0) {
            unsigned char *p = node + v.dataOff;
            std::size_t n = 0;
            // The scan stops at the zero unit, which reads the same in both orders, so it works
            // before the turn. Narrow strings are single bytes and need nothing.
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
    SerHeader as;
    std::memcpy(static_cast<void *>(&as), node, sizeof as);
    SerHeader turned = as;
    flip(turned);
    // Whichever copy is in host order supplies counts and offsets. A memberCount of 2 in the other
    // order reads as 33554432 and would send the loop far outside the node. Both copies are local,
    // so overwriting the node does not disturb them.
    const SerHeader &host = toHost ? turned : as;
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
        const SerMember &mh = toHost ? mt : ma;
        std::memcpy(entry, &mt, sizeof mt);
        flipValues(node, mh.annotations);
        if (mh.labelsOff != 0) {
            flipArray<std::uint32_t>(node + mh.labelsOff, static_cast<std::size_t>(mh.labelCount));
        }
    }
}

void decodeValue(DDS_AnnotationParameterValue &v, const WireValue &w, unsigned char *node) {
    v.kind = w.kind;
    if (w.kind == DDS_TK_STRING) {
        // Clearing raw first leaves no old bits in it beside the pointer.
        v.value.raw = 0;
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
    // The record is built over the wire form it comes from, so that form is copied out first. A
    // second run would take pointer bytes for offsets; the loaded state set by bindNode lets
    // callers avoid that.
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
    a._owns_strings = DDS_BOOLEAN_FALSE;
    std::memset(static_cast<void *>(&room), 0, sizeof room);
    // Constructed in place after the whole room is zeroed, so bytes beyond the record do not keep
    // remains of the wire form.
    new (static_cast<void *>(&room)) OVXXCdrTypeCodeAnnotations(a);
}

void bindNode(unsigned char *base, std::size_t pos) {
    unsigned char *node = base + pos;
    SerHeader *h = reinterpret_cast<SerHeader *>(node);
    bindAnnotations(h->annotations, node);
    for (std::uint32_t i = 0; i < h->memberCount; ++i) {
        bindAnnotations(reinterpret_cast<SerMember *>(node + h->membersOff)[i].annotations, node);
    }
    // Marks the records as holding pointers. The checker chooses its reading of the annotation
    // bytes by this state, so it must change together with them.
    h->state = kLoadedState;
}

void moveRecord(OVXXCdrTypeCodeAnnotations *a, std::ptrdiff_t delta) {
    auto move = [delta](auto *&p) {
        if (p != nullptr) {
            // The sum is done on unsigned integers, so a negative delta works by wrapping. A
            // string at 0x1040 in a block moved from 0x1000 to 0x3000 ends at 0x3040. Null stays
            // null.
            p = reinterpret_cast<std::remove_reference_t<decltype(p)>>(reinterpret_cast<std::uintptr_t>(p) + delta);
        }
    };
    for (DDS_AnnotationParameterValue *v : {&a->default_value, &a->min_value, &a->max_value}) {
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
    SerHeader *h = reinterpret_cast<SerHeader *>(base + pos);
    // The annotation records hold the block's absolute addresses. Names, arrays and type
    // references are offsets and remain right after a move.
    moveRecord(loadedRecord(h->annotations), delta);
    for (std::uint32_t i = 0; i < h->memberCount; ++i) {
        moveRecord(loadedRecord(reinterpret_cast<SerMember *>(base + pos + h->membersOff)[i].annotations), delta);
    }
}

}  // namespace
}  // namespace ovxcdrtc

using namespace ovxcdrtc;

// ---------------------------------------------------------- form, stream

bool OVXCdrTypeCode_hasCdrRepresentation(const DDS_TypeCode *tc) {
    // True for a host-order block in wire or loaded state. A block still in the other byte order
    // shows a reversed marker and is answered false until it is initialized.
    return tc != nullptr && header(tc)->marker == OVX_CDR_TYPECODE_STREAM_MARKER;
}

long OVXCdrTypeCode_get_stream_length(const DDS_TypeCode *tc) {
    if (!OVXCdrTypeCode_hasCdrRepresentation(tc)) {
        return -1;
    }
    return static_cast<long>(header(tc)->nodeLength);
}

bool OVXCdrTypeCode_is_indexed(const DDS_TypeCode *tc, DDS_Boolean *indexed) {
    if (tc == nullptr || indexed == nullptr) {
        return false;
    }
    *indexed = !OVXCdrTypeCode_hasCdrRepresentation(tc) && (tc->kind_word & DDS_TK_FLAG_INDEXED) != 0;
    return true;
}

DDS_UnsignedLong OVXCdrTypeCode_get_serialized_size(DDS_UnsignedLong, const DDS_TypeCode *tc) {
    std::vector<unsigned char> out;
    // Serializes the whole type just to measure it, so the cost is that of a real write. Failure
    // is answered as 0.
    if (!serializeToVector(tc, out) || out.size() < 6) {
        return 0;
    }
    // The result is 6 less than the block's full length. OVXCdrTypeCode_serialize_w_order compares
    // its size argument with the full length, so this number is not the buffer size it needs.
    return static_cast<DDS_UnsignedLong>(out.size() - 6);
}

bool OVXCdrTypeCode_serialize_w_order(const DDS_TypeCode *tc, void *buffer, DDS_UnsignedLong size,
                                      DDS_UnsignedLong *length, bool littleEndian) {
    std::vector<unsigned char> out;
    // The block is finished in a private vector first, so on failure neither the caller's buffer
    // nor *length is touched.
    if (buffer == nullptr || !serializeToVector(tc, out) || out.size() > size) {
        return false;
    }
    if ((littleEndian ? kLittleEndian : kBigEndian) != kHostOrder) {
        // Turned node by node once the links have all been read in host order.
        try {
            std::vector<std::size_t> nodes;
            // Positions are collected before anything is turned because eachNode reads a node's
            // links after visiting it; turning during this walk would make it follow reversed
            // offsets.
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

bool OVXCdrTypeCode_initialize_stream(void *buffer, DDS_UnsignedLong length) {
    unsigned char *base = static_cast<unsigned char *>(buffer);
    bool swap = false;
    bool loaded = false;
    if (!checkBlock(base, length, &swap, &loaded)) {
        return false;
    }
    // A block that is already loaded passes the check and is left alone, so calling this again on
    // the same buffer does no harm.
    if (loaded) {
        return true;
    }
    if (swap) {
        // Here turning during the walk is right, since each node reaches host order before its
        // links are read. Binding comes afterwards because it needs host-order offsets throughout.
        eachNode(base, 0, [base](std::size_t pos) { flipNode(base, pos, true); });
    }
    // From here on the annotation strings point into buffer, so the buffer must stay in place
    // while the type code is used. OVXCdrTypeCode_copy_stream is the way to move it, as a plain
    // byte copy would keep pointing at the old place.
    eachNode(base, 0, [base](std::size_t pos) { bindNode(base, pos); });
    return true;
}

bool OVXCdrTypeCode_copy_stream(void *dst, DDS_UnsignedLong size, const DDS_TypeCode *src) {
    // Gives -1 for anything but a host-order block, so swap stays false below and the copy needs
    // no byte turning.
    const long length = OVXCdrTypeCode_get_stream_length(src);
    bool swap = false;
    bool loaded = false;
    if (dst == nullptr || reinterpret_cast<std::uintptr_t>(dst) % 8 != 0 || length < 0 ||
        static_cast<DDS_UnsignedLong>(length) > size ||
        !checkBlock(bytes(src), static_cast<std::size_t>(length), &swap, &loaded)) {
        return false;
    }
    // The check has to come before this, as it compares a loaded block's pointers with the source
    // address. memmove permits overlapping places; src may be overwritten, and below only its
    // address is used.
    std::memmove(dst, src, static_cast<std::size_t>(length));
    unsigned char *base = static_cast<unsigned char *>(dst);
    if (loaded) {
        const std::ptrdiff_t delta =
            static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src));
        eachNode(base, 0, [base, delta](std::size_t pos) { relocateNode(base, pos, delta); });
    } else {
        // A copy is a type code: a block as written is loaded on the way.
        eachNode(base, 0, [base](std::size_t pos) { bindNode(base, pos); });
    }
    return true;
}

// Reserves room without writing a header, so the result is not a type code until a block has been
// placed in it and initialized, or copied in by OVXCdrTypeCode_copy_stream. Release it with
// OVXCdrTypeCode_delete_stream.
DDS_TypeCode *OVXCdrTypeCode_create_stream(DDS_UnsignedLong length) {
    if (length < sizeof(SerHeader)) {
        return nullptr;
    }
    return reinterpret_cast<DDS_TypeCode *>(OVXOsapiHeap_allocateArray<unsigned char>(length, "OVXCdrTypeCodeStream"));
}

void OVXCdrTypeCode_delete_stream(DDS_TypeCode *stream) {
    // One release is enough because nested nodes, arrays and annotation strings all lie inside the
    // block. The cast restores the element type used for the allocation.
    OVXOsapiHeap_freeArray(reinterpret_cast<unsigned char *>(stream));
}
