// The decoder: a sample read by walking its layout, in XCDR1 or XCDR2,
// whole or its key only; what a newer writer appended is passed over.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/cdr/InterpreterImpl.h"
#include "core/osapi/Heap.h"

namespace ddscdrinterp {

namespace {

// Recursive descent over the Layout tree: value() handles a DHEADER where the type has one and
// hands over to body(), which branches on the layout kind and comes back to value() for elements
// and, through member(), for struct and union members. Nested decoders share the stream by
// reference, so its position and alignment origin are common state, and a helper that moves the
// origin has to put it back. Mutable aggregates are read by member header, others in declaration
// order. The target must already be initialized, because its pointers are read, reused and freed.
// A false return ends the walk and can leave the target partly filled.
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
            // Position just past the announced data. It cannot be 0, even for a size of 0, since
            // the size word itself has been read by now; that leaves 0 free to mean "no DHEADER".
            end = s_.position() + size;
        }
        if (!body(l, p, end)) {
            return false;
        }
        if (end != 0) {
            // What a newer writer appended is skipped.
            if (s_.position() > end) {
                // The body consumed more than its DHEADER announced, so size and content
                // contradict each other.
                return false;
            }
            return s_.skip(end - s_.position());
        }
        return true;
    }

private:
    bool primitive(const Layout *l, void *p) {
        if (l->primitive == DDS_TK_BOOLEAN) {
            // A nonzero byte such as 2 is stored as 1. This normalization is why isBulkElement()
            // leaves booleans out of block copies.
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
            // The wire form takes 16 bytes whatever the platform's type; the min keeps a smaller
            // in-memory type from being overrun.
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
                // The length counts the terminating NUL, so 0 is malformed, and the bound is
                // compared with length - 1: a bound of 5 admits a length of 6. Checking against
                // the remaining bytes first makes the direct look into the buffer below stay
                // inside it.
                if (!s_.readU32(length) || length == 0 || length > s_.remaining() ||
                    (l->bound != kUnbounded && length - 1 > l->bound)) {
                    return false;
                }
                const char *bytes = reinterpret_cast<const char *>(s_.buffer() + s_.position());
                // The NUL must be the last byte and the sole one, so that strlen() of the stored
                // string equals length - 1.
                if (bytes[length - 1] != '\0' || std::memchr(bytes, 0, length - 1) != nullptr) {
                    return false;
                }
                char **slot = static_cast<char **>(p);
                // A bounded string keeps its buffer across decodes, which is why a new one is made
                // for the full bound and not for the current length. An existing buffer must
                // therefore have room for the bound plus the NUL. Unbounded strings get a new
                // buffer of the exact length.
                if (*slot == nullptr || l->bound == kUnbounded) {
                    char *fresh = newString(l->bound == kUnbounded ? length - 1 : l->bound);
                    if (fresh == nullptr) {
                        return false;
                    }
                    // Released after the new allocation has succeeded, so a shortage of memory
                    // leaves the old string in place.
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
                // XCDR2 counts bytes and has no terminator; XCDR1 counts units including one.
                // Three characters arrive with a header of 6 in XCDR2 and of 4 in XCDR1, and both
                // give units = 3.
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
                // Done in 64 bits because doubling a large XCDR1 count would wrap in 32, and done
                // before the allocation so that a huge count costs no memory.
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
                // In XCDR1 the terminator is on the wire and has to be consumed, or the next value
                // would start two bytes early.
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
                // The length grows as elements are completed, so after a failure the sequence
                // counts just the elements that were fully read.
                seq->length = 0;
                // An empty sequence must not reach the align call: the encoder writes no padding
                // after a count of 0. Elements behind a discontiguous buffer lie apart in memory
                // and need the loop.
                if (length != 0 && seq->discontiguous_buffer == nullptr && isBulkElement(l->element, s_)) {
                    if (!s_.align(s_.alignmentOf(l->element->wireSize)) ||
                        !s_.readBytes(seq->contiguous_buffer, static_cast<std::size_t>(length) * l->element->size)) {
                        return false;
                    }
                    seq->length = static_cast<DDS_Long>(length);
                    return true;
                }
                for (std::uint32_t i = 0; i < length; ++i) {
                    // Going through value() lets an element that has its own DHEADER be read and
                    // skipped to its end separately.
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
                // In plain mode effectiveExtensibility() reports final, so even a mutable type is
                // read in sequence there.
                return effectiveExtensibility(l, mode_) == DDS_MUTABLE_EXTENSIBILITY ? mutableAggregate(l, p, end)
                                                                                     : sequentialAggregate(l, p, end);
        }
        return false;
    }

    // The member's object, allocated when a pointer member is absent.
    void *materialize(const LayoutMember &m, void *sample) {
        // An inline member has its storage within the sample; a pointer member may need an object
        // first. NULL is returned if that allocation fails, and member() turns it into a decoding
        // failure.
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
        // The member must be stored as a pointer, since its place is read as one. Clearing the
        // slot after the delete keeps the sample from holding a dangling pointer.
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
            // A union whose DHEADER announces no data keeps the discriminator and case it had.
            if (atEnd(end)) {
                return true;
            }
            // Read into scratch space and not into the sample, so that unionSelect() can switch
            // the case while the sample's old state is still consistent.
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
            // A value that selects no case is valid and has no further data. The same holds when
            // the announced data stops after the discriminator.
            return selected < 0 || atEnd(end) || member(l->members[static_cast<std::size_t>(selected)], p);
        }
        for (const auto &m : l->members) {
            // With keyOnly, a keyed struct's other members are not in the stream, and their values
            // in the sample are left as they were.
            if (!visits(l, m, mode_)) {
                continue;
            }
            // Tested before each member: with a DHEADER of 4 and two 4-byte members, the first is
            // read and the second is left untouched.
            if (atEnd(end)) {
                return true;
            }
            if (!m.optional || mode_.plain) {
                if (!member(m, p)) {
                    return false;
                }
                continue;
            }
            // XCDR2 puts one presence byte before an optional member; XCDR1, below, wraps it in a
            // parameter header in which length 0 means absent.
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
            // A sentinel closes a mutable member list and has no place in front of a single
            // optional member.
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
        // Drops the two flag bits at the top: 0x4005 gives id 5.
        const std::uint16_t bare = pid & 0x3FFF;
        sentinel = bare == kPidListEnd;
        if (bare == kPidExtended) {
            // In the extended form the short length describes the header's own two 32-bit words,
            // hence 8; the real id and content length follow in them.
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
        // Alignment now counts from the content's first byte: if that is position 12, an 8-byte
        // value lies at 12 and not at 16. The outer origin is restored before the result is
        // examined, so failure does not leave it moved.
        s_.setOrigin(start);
        const bool ok = member(m, p);
        s_.setOrigin(outer);
        if (!ok || s_.position() > start + length) {
            return false;
        }
        // Content shorter than its parameter is followed by a skip, so the next header is found at
        // the announced place. Callers have checked length against the remaining bytes.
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
        // Structs have nothing to wait for. For a union, the first parameter is taken as the
        // discriminator, because no case can be chosen before it.
        bool discriminatorRead = l->kind != LayoutKind::Union;
        for (;;) {
            std::uint32_t id = 0;
            std::uint32_t length = 0;
            std::size_t contentStart = 0;
            bool lengthShared = false;
            if (s_.isXcdr2()) {
                // XCDR2 lists have no sentinel and rely on end, which is set here because a
                // mutable type outside plain mode has a DHEADER. XCDR1 leaves end at 0 and stops
                // at the sentinel.
                if (s_.position() >= end) {
                    break;
                }
                std::uint32_t header = 0;
                if (!s_.align(4) || !s_.readU32(header)) {
                    return false;
                }
                // The low 28 bits are the id and the next three the length code: 0x20000005 is id
                // 5 with code 2, so 1 << 2 = 4 bytes.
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
                        // The total includes the length word itself: code 6 with a word of 3 gives
                        // 4 + 4 * 3 = 16 bytes. 64-bit arithmetic lets an excessive total be seen
                        // instead of wrapping.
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
                // A known member outside the key is skipped like an unknown one in a key-only
                // walk.
                if (m != nullptr && !visits(l, *m, mode_)) {
                    m = nullptr;
                }
            } else {
                // Reads the discriminator back from the sample, and so depends on unionSelect()
                // having stored it there.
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
                // XCDR1 parameters have their own alignment origin; in XCDR2 the origin stays put
                // and the restore below changes nothing.
                if (!s_.isXcdr2()) {
                    s_.setOrigin(start);
                }
                Decoder nested(s_, mode_);
                const bool read = nested.value(m->type, disc);
                s_.setOrigin(outer);
                if (!read || s_.position() > start + length || !s_.skip(start + length - s_.position()) ||
                    !unionSelect(l, p, readInteger(disc, m->type))) {
                    return false;
                }
                discriminatorRead = true;
                continue;
            }
            if (l->kind == LayoutKind::Struct) {
                // The pointer difference is a valid index because memberById() returns an address
                // inside l->members.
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
                // Clears optional members left over from the sample's earlier contents. Missing
                // members that are not optional keep their values, as do those a key-only walk
                // does not visit.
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

// On failure p may hold a mix of old and new values. Bytes left in the stream after the value are
// not checked here.
bool decodeValue(OVXCdrStream &s, Mode mode, const Layout *l, void *p) {
    Decoder decoder(s, mode);
    return decoder.value(l, p);
}

}  // namespace ddscdrinterp
