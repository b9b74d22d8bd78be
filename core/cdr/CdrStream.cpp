// The out-of-line parts of the CDR stream: growing, alignment past the
// fast path, strings, sequences and the delimited blocks of XCDR2. The
// primitive reads and writes stay inline in the header, where the hot paths
// want them.
#include "core/cdr/CdrStream.h"

#include <new>

// Moves a cursor over a byte buffer and checks every step against the capacity before it touches
// an octet. The same alignment and room checks serve a fixed buffer, a growing vector and a stream
// without a buffer, which only advances its position. Delimited blocks work by lowering the
// capacity while they are open, so ordinary reads stop at the block's end and leaving restores the
// outer bound. The first failure is kept as a pointer to one of these constants, and later calls
// answer false without replacing it.
const char *const OVX_CDR_TRUNCATED = "value shorter than its content";
const char *const OVX_CDR_NO_ROOM = "no room for the value";
const char *const OVX_CDR_NO_MEMORY = "out of memory";
const char *const OVX_CDR_NO_TERMINATOR = "string without its terminator";
const char *const OVX_CDR_EMBEDDED_NUL = "string with a terminator inside";
const char *const OVX_CDR_STRING_TOO_LONG = "string longer than its bound";
const char *const OVX_CDR_SEQUENCE_TOO_LONG = "sequence longer than its bound";
const char *const OVX_CDR_BAD_ENUM = "enumeration value out of range";
const char *const OVX_CDR_TOO_DEEP = "blocks nested deeper than their bound";
const char *const OVX_CDR_BAD_LENGTH = "length past the end of its block";
const char *const OVX_CDR_FAILED = "stream failed";

namespace {

// The swap reverses the whole value, so 01 02 03 04 becomes 04 03 02 01 and a 16-byte value turns
// round as one unit. The source and destination must not overlap.
void copySwapped(unsigned char *dst, const unsigned char *src, std::size_t size, bool swap) {
    if (!swap) {
        std::memcpy(dst, src, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        dst[i] = src[size - 1 - i];
    }
}

}  // namespace

bool OVXCdrStream::grow(std::size_t n) {
    // The subtraction keeps position_ + n from wrapping round.
    if (sink_ == nullptr || n > SIZE_MAX - position_) {
        return fail(counting_ ? OVX_CDR_NO_ROOM : OVX_CDR_TRUNCATED);
    }
    try {
        sink_->resize(position_ + n);
    } catch (const std::bad_alloc &) {
        return fail(OVX_CDR_NO_MEMORY);
    }
    // Resizing may move the vector's storage, so the cached pointer and capacity are taken again;
    // pointers handed out earlier may no longer hold.
    buffer_ = sink_->data();
    capacity_ = sink_->size();
    return true;
}

bool OVXCdrStream::alignSlow(std::size_t n) {
    if (failed_) {
        return false;
    }
    // Only reached when misaligned, so the padding is 1 to n - 1: at position 5 from origin 0 with
    // n = 4 it is 4 - 1 = 3.
    const std::size_t pad = n - (position_ - origin_) % n;
    // counting_ is false only in read-only streams, so this branch takes those that read and those
    // that measure; neither has padding to write.
    if (!counting_ || isCounting()) {
        if (pad > remaining() && !counting_ && limits_.endCountsAligned) {
            // Stopping at the end lets a trailing alignment pass, while a value read after it
            // finds no octets left and fails.
            position_ = capacity_;
            return true;
        }
        return skip(pad);
    }
    if (!room(pad)) {
        return false;
    }
    std::memset(buffer_ + position_, 0, pad);
    position_ += pad;
    return true;
}

// Moves within the present capacity only: it writes nothing and does not grow a sink.
bool OVXCdrStream::skip(std::size_t length) {
    if (failed_ || length > remaining()) {
        return fail(counting_ ? OVX_CDR_NO_ROOM : OVX_CDR_TRUNCATED);
    }
    position_ += length;
    return true;
}

bool OVXCdrStream::writeValue(const void *value, std::size_t size) {
    // Alignment comes first because the padding uses up room too. A 16-byte value aligns to 8 or 4
    // at most, as the encoding caps it.
    if (!align(alignmentOf(size)) || !room(size)) {
        return false;
    }
    if (buffer_ != nullptr) {
        copySwapped(buffer_ + position_, static_cast<const unsigned char *>(value), size, swap_);
    }
    position_ += size;
    return true;
}

bool OVXCdrStream::readValue(void *value, std::size_t size) {
    if (!align(alignmentOf(size))) {
        return false;
    }
    if (size > remaining()) {
        return fail(OVX_CDR_TRUNCATED);
    }
    copySwapped(static_cast<unsigned char *>(value), buffer_ + position_, size, swap_);
    position_ += size;
    return true;
}

bool OVXCdrStream::readEnum(std::int32_t &v, std::int32_t low, std::int32_t high) {
    std::int32_t w = 0;
    if (!readI32(w)) {
        return false;
    }
    // Both bounds are inclusive, and v is set only once the value has passed.
    if (w < low || w > high) {
        return fail(OVX_CDR_BAD_ENUM);
    }
    v = w;
    return true;
}

bool OVXCdrStream::writeString(const char *s, std::size_t length) {
    // The length on the wire counts the terminator, so UINT32_MAX characters would wrap it to 0.
    // "abc" goes out as 4, then three characters and the NUL.
    if (length >= UINT32_MAX) {
        return fail(OVX_CDR_STRING_TOO_LONG);
    }
    if (!writeU32(static_cast<std::uint32_t>(length + 1)) || !writeBytes(s, length)) {
        return false;
    }
    const unsigned char nul = 0;
    return writeBytes(&nul, 1);
}

bool OVXCdrStream::readStringView(const char **chars, std::uint32_t *length, std::uint32_t max) {
    std::uint32_t n = 0;
    if (!readU32(n)) {
        return false;
    }
    // This must come before the terminator check, which reads the octet at n - 1.
    if (n > remaining()) {
        return fail(OVX_CDR_TRUNCATED);
    }
    const char *at = reinterpret_cast<const char *>(buffer_ + position_);
    if (n == 0) {
        if (!limits_.emptyStringWithoutTerminator) {
            return fail(OVX_CDR_NO_TERMINATOR);
        }
        *chars = at;
        *length = 0;
        return true;
    }
    if (at[n - 1] != '\0') {
        return fail(OVX_CDR_NO_TERMINATOR);
    }
    // The search leaves out the last octet, so it finds only a NUL that would cut the string
    // short.
    if (std::memchr(at, '\0', n - 1) != nullptr) {
        return fail(OVX_CDR_EMBEDDED_NUL);
    }
    // max counts characters without the terminator and is taken literally: 0 admits only the empty
    // string.
    if (n - 1 > max) {
        return fail(OVX_CDR_STRING_TOO_LONG);
    }
    *chars = at;
    *length = n - 1;
    position_ += n;
    return true;
}

bool OVXCdrStream::readString(std::string &s, std::uint32_t max) {
    const char *chars = nullptr;
    std::uint32_t length = 0;
    if (!readStringView(&chars, &length, max)) {
        return false;
    }
    // Copies the characters, so s does not depend on the buffer afterwards.
    s.assign(chars, length);
    return true;
}

bool OVXCdrStream::writeOctetSequence(const void *p, std::size_t n) {
    if (n > UINT32_MAX) {
        return fail(OVX_CDR_SEQUENCE_TOO_LONG);
    }
    return writeU32(static_cast<std::uint32_t>(n)) && writeBytes(p, n);
}

bool OVXCdrStream::readCount(std::uint32_t &n, std::size_t minElementSize, std::uint32_t max) {
    std::uint32_t c = 0;
    if (!readU32(c)) {
        return false;
    }
    if (c > max) {
        return fail(OVX_CDR_SEQUENCE_TOO_LONG);
    }
    // Dividing avoids an overflow in count times size. With 10 octets left and elements of at
    // least 4, 10 / 4 = 2, so a count of 3 is refused before the caller makes room for it.
    if (minElementSize != 0 && c > remaining() / minElementSize) {
        return fail(OVX_CDR_TRUNCATED);
    }
    n = c;
    return true;
}

bool OVXCdrStream::readOctetSequence(std::vector<std::uint8_t> &v, std::uint32_t max) {
    std::uint32_t n = 0;
    const unsigned char *at = nullptr;
    if (!readCount(n, 1, max) || !readView(n, &at)) {
        return false;
    }
    v.assign(at, at + n);
    return true;
}

std::size_t OVXCdrStream::beginDelimited() {
    // Aligning first makes the returned position that of the length word itself and not of the
    // padding before it.
    align(4);
    const std::size_t at = position_;
    writeU32(0);
    return at;
}

bool OVXCdrStream::endDelimited(std::size_t at) {
    if (failed_ || at + 4 > position_) {
        return fail(OVX_CDR_BAD_LENGTH);
    }
    // The length leaves out its own word: begun at 8 and ended at 22, it is 22 - 8 - 4 = 10. The
    // check above keeps this from going below zero.
    const std::size_t length = position_ - at - 4;
    if (length > UINT32_MAX) {
        return fail(OVX_CDR_SEQUENCE_TOO_LONG);
    }
    return patchU32(at, static_cast<std::uint32_t>(length));
}

bool OVXCdrStream::enterDelimited(OVXCdrBlock &block) {
    // A block that could not be entered leaves the stream's bounds as they
    // are when it is left.
    block.outerEnd = capacity_;
    block.end = capacity_;
    std::uint32_t length = 0;
    if (!readU32(length)) {
        return false;
    }
    if (length > remaining()) {
        return fail(OVX_CDR_BAD_LENGTH);
    }
    if (depth_ >= limits_.depthMax) {
        return fail(OVX_CDR_TOO_DEEP);
    }
    // Counted only after every check has passed; each entered block is to be left once, innermost
    // first, for the bounds to nest.
    ++depth_;
    block.outerEnd = capacity_;
    block.end = position_ + length;
    capacity_ = block.end;
    return true;
}

bool OVXCdrStream::leave(const OVXCdrBlock &block) {
    if (depth_ > 0) {
        --depth_;
    }
    // The outer bound comes back even when the stream has failed.
    capacity_ = block.outerEnd;
    if (failed_ || position_ > block.end) {
        return fail(OVX_CDR_BAD_LENGTH);
    }
    // With a block ending at 20 and reading stopped at 16, the last 4 octets are passed over here.
    position_ = block.end;
    return true;
}

bool OVXCdrStream::writeMemberHeader(std::uint32_t id, bool mustUnderstand, std::uint8_t lengthCode) {
    // Bit 31 is the must-understand flag, bits 28 to 30 the length code and the rest the id;
    // higher id bits are dropped. Id 5 with the flag and code 2 gives 0xa0000005. For codes 4 and
    // up the caller writes the word that follows.
    const std::uint32_t word =
        (mustUnderstand ? 0x80000000u : 0u) | (static_cast<std::uint32_t>(lengthCode & 7u) << 28) | (id & 0x0fffffffu);
    return writeU32(word);
}

// Fills h as it goes, so its fields count only when this answers true.
bool OVXCdrStream::readMemberHeader(OVXCdrMemberHeader &h) {
    std::uint32_t word = 0;
    if (!readU32(word)) {
        return false;
    }
    h.mustUnderstand = (word & 0x80000000u) != 0;
    h.lengthCode = static_cast<std::uint8_t>((word >> 28) & 7u);
    h.id = word & 0x0fffffffu;
    h.nextIntIsContent = false;
    if (h.lengthCode < 4) {
        h.length = 1u << h.lengthCode;
    } else {
        std::uint32_t next = 0;
        const std::size_t at = position_;
        if (!readU32(next)) {
            return false;
        }
        if (h.lengthCode == 4) {
            h.length = next;
        } else {
            // The word is the member's own first word: count it and read it
            // again with the member.
            static const std::uint64_t unit[] = {1, 4, 8};
            // The 4 is the word itself, which belongs to the member: code 7 with a word of 3 gives
            // 4 + 8 * 3 = 28. The 64-bit product cannot overflow.
            const std::uint64_t length = 4 + unit[h.lengthCode - 5] * next;
            if (length > UINT32_MAX) {
                return fail(OVX_CDR_BAD_LENGTH);
            }
            h.length = static_cast<std::uint32_t>(length);
            h.nextIntIsContent = true;
            position_ = at;
        }
    }
    // The length runs from the current position in every case, since codes 5 to 7 have moved back
    // to their word.
    if (h.length > remaining()) {
        return fail(OVX_CDR_BAD_LENGTH);
    }
    return true;
}

// The window borrows the buffer and keeps absolute positions, so its position() starts at this
// stream's and not at 0. Too long a request fails both streams.
OVXCdrStream OVXCdrStream::window(std::size_t n, bool newOrigin) {
    OVXCdrStream w(static_cast<const unsigned char *>(nullptr), 0, version_, littleEndian_);
    w.alignment_ = alignment_;
    w.limits_ = limits_;
    if (failed_ || n > remaining()) {
        fail(OVX_CDR_TRUNCATED);
        w.fail(OVX_CDR_TRUNCATED);
        return w;
    }
    w.buffer_ = buffer_;
    w.position_ = position_;
    w.capacity_ = position_ + n;
    w.origin_ = newOrigin ? position_ : origin_;
    position_ += n;
    return w;
}

// The position must be that of the value itself, as no padding is added, and its octets must
// already lie behind the cursor. A counting stream makes the same check but stores nothing.
bool OVXCdrStream::patchU32(std::size_t at, std::uint32_t v) {
    if (failed_ || at + 4 > position_) {
        return fail(OVX_CDR_NO_ROOM);
    }
    if (buffer_ != nullptr) {
        copySwapped(buffer_ + at, reinterpret_cast<const unsigned char *>(&v), 4, swap_);
    }
    return true;
}

bool OVXCdrStream::patchU16(std::size_t at, std::uint16_t v) {
    if (failed_ || at + 2 > position_) {
        return fail(OVX_CDR_NO_ROOM);
    }
    if (buffer_ != nullptr) {
        copySwapped(buffer_ + at, reinterpret_cast<const unsigned char *>(&v), 2, swap_);
    }
    return true;
}
