// The encoder: a sample written by walking its layout, in XCDR1 or XCDR2,
// whole or its key only, or as the image its key hash is made of.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/cdr/InterpreterImpl.h"

namespace ddscdrinterp {

namespace {

// Mirrors the decoder's recursion: value() brackets body() with a DHEADER where one is needed, and
// body() returns to value() for elements and, by way of aggregate() and member(), for members.
// Sizes unknown in advance are handled in two ways: XCDR2 writes a zero word and patches it once
// the content is out, while XCDR1 measures the content first, since the size decides the form of
// the header. Nested encoders write to the same stream, so position and alignment origin are
// shared. After a false return the stream can hold part of a value.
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
        // Aligning first makes the noted position that of the size word itself; padding added by
        // writeU32() would otherwise shift it.
        if (!s_.align(4)) {
            return false;
        }
        at = s_.position() + 1;  // 0 stays "no DHEADER"
        return s_.writeU32(0);
    }
    bool endDheader(std::size_t at) {
        const std::size_t start = at - 1;
        // The size excludes its own word: a DHEADER at 8 whose content ends at 32 gets 32 - 8 - 4
        // = 20.
        return s_.patchU32(start, static_cast<std::uint32_t>(s_.position() - start - 4));
    }

    bool primitive(const Layout *l, const void *p) {
        if (l->primitive == DDS_TK_BOOLEAN) {
            return s_.writeU8(*static_cast<const DDS_Boolean *>(p) != 0 ? 1 : 0);
        }
        if (l->primitive == DDS_TK_LONGDOUBLE) {
            // Zeroed so that the bytes past a smaller in-memory type are written with a fixed
            // value.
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
                // A NULL string is an error and is not written as an empty one.
                if (str == nullptr) {
                    return false;
                }
                const std::size_t length = std::strlen(str);
                // The upper limit leaves room for the NUL, so length + 1 still fits the 32-bit
                // count.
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
                // Keeps units * 2 within 32 bits: the largest accepted count, 0x7FFFFFFE, gives a
                // header of 0xFFFFFFFC.
                if ((l->bound != kUnbounded && units > l->bound) || units >= 0x7FFFFFFFu) {
                    return false;
                }
                // Bytes without a terminator in XCDR2, units with one in XCDR1, matching what the
                // decoder expects.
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
                // A negative length is written as 0.
                const auto length = static_cast<std::uint32_t>(seq->length < 0 ? 0 : seq->length);
                if (l->bound != kUnbounded && length > l->bound) {
                    return false;
                }
                if (!s_.writeU32(length)) {
                    return false;
                }
                // No padding follows an empty sequence, and the decoder depends on that. Otherwise
                // one alignment is enough for the whole block, since memory and wire sizes of the
                // elements are equal.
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
                    if (!value(l->element,
                               static_cast<const char *>(p) + static_cast<std::size_t>(i) * l->element->size)) {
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
            // Taken from the sample's current discriminator. If no case matches, the discriminator
            // is written alone.
            const DDS_Long selected = selectedCase(l, readInteger(p, l->discriminator.type));
            // The sample's own address serves as the discriminator's object, because a union keeps
            // it at offset 0.
            if (!member(l->discriminator, p, mutableFraming) ||
                (selected >= 0 &&
                 !member(l->members[static_cast<std::size_t>(selected)],
                         memberObject(p, l->members[static_cast<std::size_t>(selected)]), mutableFraming))) {
                return false;
            }
        } else {
            for (const auto &m : l->members) {
                if (visits(l, m, mode_) && !member(m, memberObject(p, m), mutableFraming)) {
                    return false;
                }
            }
        }
        // An XCDR1 list needs this sentinel even when no member was written; in XCDR2 the DHEADER
        // marks the end.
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
            // An absent optional member leaves no trace in a mutable type; the decoder infers the
            // absence from not having seen it.
            return object == nullptr || parameter(m, object, nested);
        }
        if (m.optional && !mode_.plain) {
            if (!s_.isXcdr2()) {
                // XCDR1 announces absence too, with a header of length 0, because the members of a
                // sequential type are matched by order.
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
                // Length codes 0 to 3 stand for 1, 2, 4 and 8 bytes and save the separate length
                // word. A 4-byte key member with id 5 gets 0x80000000 | 0x20000000 | 5 =
                // 0xA0000005.
                const std::uint32_t lc = t->wireSize == 1 ? 0 : t->wireSize == 2 ? 1 : t->wireSize == 4 ? 2 : 3;
                return s_.writeU32(mu | (lc << 28) | (m.id & 0x0FFFFFFFu)) && nested.value(t, object);
            }
            // Code 4 announces a length word of its own, written as 0 and patched below with the
            // bytes that follow it.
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
            // With no buffer this stream serves to count, and its final position is the length. It
            // takes over version and byte order, and starts at origin 0 just as the real content
            // does, so padding comes out the same. Parameters nested inside are measured again at
            // their own level.
            OVXCdrStream counter(static_cast<unsigned char *>(nullptr), 0, s_.version(), s_.littleEndian());
            Encoder measure(counter, Mode{mode_.keyOnly, mode_.plain});
            if (!measure.value(m.type, object)) {
                return false;
            }
            length = counter.position();
        }
        const std::uint16_t mu = m.key ? kPidMustUnderstand : 0;
        // Ids from 0x3F00 upwards collide with reserved values, and longer content does not fit 16
        // bits. A member of 70000 bytes therefore takes the extended form, whose 8 covers the id
        // and length words.
        if (m.id < 0x3F00 && length <= 0xFFFF) {
            if (!s_.writeU16(static_cast<std::uint16_t>(mu | m.id)) ||
                !s_.writeU16(static_cast<std::uint16_t>(length))) {
                return false;
            }
        } else if (length > 0xFFFFFFFFu || !s_.writeU16(mu | kPidExtended) || !s_.writeU16(8) || !s_.writeU32(m.id) ||
                   !s_.writeU32(static_cast<std::uint32_t>(length))) {
            return false;
        }
        if (object == nullptr) {
            return true;
        }
        const std::size_t outer = s_.origin();
        // Set after the header is written, so that the content is aligned from its first byte as
        // it was when measured.
        s_.setOrigin(s_.position());
        const bool ok = nested.value(m.type, object);
        s_.setOrigin(outer);
        return ok;
    }

    OVXCdrStream &s_;
    Mode mode_;
};

}  // namespace

// The sample is only read. On failure, what was already written stays in the stream.
bool encodeValue(OVXCdrStream &s, Mode mode, const Layout *l, const void *p) {
    Encoder encoder(s, mode);
    return encoder.value(l, p);
}

}  // namespace ddscdrinterp
