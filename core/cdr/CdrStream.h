// A CDR stream: a window on a byte buffer with a position, an alignment
// origin, a byte order and an encoding version. XCDR1 aligns primitives to
// their size up to 8 bytes; XCDR2 caps the alignment at 4. Alignment is
// measured from the origin, which the encapsulation header and parameter
// headers move. A stream without a buffer only counts: every write advances
// the position, so the same walk that serializes also measures. A stream
// over a vector grows it as it writes.
//
// Every codec of the library reads and writes through this one type: the
// RTPS submessage bodies (no alignment, fields at fixed offsets), the
// parameter lists of discovery data (CdrParameters.h), encapsulated
// payloads and the XCDR2 delimiters. A stream fails for good at the first
// fault and keeps the reason of that first fault; reads after a failure
// leave their target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum class OVXCdrEncodingVersion : std::uint8_t { XCDR1 = 1, XCDR2 = 2 };

// Encapsulation identifiers as the DDS-XTypes standard numbers them; the
// low bit is the byte order (1 little endian).
enum : std::uint16_t {
    OVX_CDR_ENCAPSULATION_CDR_BE = 0x0000,
    OVX_CDR_ENCAPSULATION_CDR_LE = 0x0001,
    OVX_CDR_ENCAPSULATION_PL_CDR_BE = 0x0002,
    OVX_CDR_ENCAPSULATION_PL_CDR_LE = 0x0003,
    OVX_CDR_ENCAPSULATION_CDR2_BE = 0x0006,
    OVX_CDR_ENCAPSULATION_CDR2_LE = 0x0007,
    OVX_CDR_ENCAPSULATION_D_CDR2_BE = 0x0008,
    OVX_CDR_ENCAPSULATION_D_CDR2_LE = 0x0009,
    OVX_CDR_ENCAPSULATION_PL_CDR2_BE = 0x000A,
    OVX_CDR_ENCAPSULATION_PL_CDR2_LE = 0x000B,
};

inline bool OVXCdrEncapsulation_isKnown(std::uint16_t id) {
    return id <= OVX_CDR_ENCAPSULATION_PL_CDR_LE ||
           (id >= OVX_CDR_ENCAPSULATION_CDR2_BE && id <= OVX_CDR_ENCAPSULATION_PL_CDR2_LE);
}
inline OVXCdrEncodingVersion OVXCdrEncapsulation_version(std::uint16_t id) {
    return id <= OVX_CDR_ENCAPSULATION_PL_CDR_LE ? OVXCdrEncodingVersion::XCDR1 : OVXCdrEncodingVersion::XCDR2;
}
inline bool OVXCdrEncapsulation_isLittleEndian(std::uint16_t id) { return (id & 1u) != 0; }
// The header of a received payload whose fixed layout the caller reads
// itself: true when it names a known encapsulation, with the body's byte
// order. Senders differ in the id they give such a payload (plain CDR or a
// parameter-list id over the same bytes); only the byte-order bit matters.
inline bool OVXCdrEncapsulation_readHeader(const std::uint8_t *payload, std::size_t length, bool *littleEndian) {
    if (payload == nullptr || length < 4) {
        return false;
    }
    const auto id = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
    if (!OVXCdrEncapsulation_isKnown(id)) {
        return false;
    }
    *littleEndian = OVXCdrEncapsulation_isLittleEndian(id);
    return true;
}

inline bool OVXCdrStream_hostIsLittleEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Loads and stores of integers in an explicit byte order, for layouts read
// at fixed offsets.
inline std::uint16_t OVXCdr_load16(const std::uint8_t *p, bool littleEndian) {
    return littleEndian ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                        : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t OVXCdr_load32(const std::uint8_t *p, bool littleEndian) {
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return littleEndian ? (b0 | b1 << 8 | b2 << 16 | b3 << 24) : (b0 << 24 | b1 << 16 | b2 << 8 | b3);
}
inline void OVXCdr_store16(std::uint8_t *p, std::uint16_t v, bool littleEndian) {
    p[littleEndian ? 0 : 1] = static_cast<std::uint8_t>(v);
    p[littleEndian ? 1 : 0] = static_cast<std::uint8_t>(v >> 8);
}
inline void OVXCdr_store32(std::uint8_t *p, std::uint32_t v, bool littleEndian) {
    for (int i = 0; i < 4; ++i) {
        p[littleEndian ? i : 3 - i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// How primitives align: not at all (RTPS submessage bodies, whose fields
// lie at fixed offsets), or to their size up to 8 (XCDR1) or 4 (XCDR2).
enum class OVXCdrAlignment : std::uint8_t { NONE, XCDR1, XCDR2 };

// What a reading stream accepts. Codecs differ on the two tolerances and
// keep their own rule; a bound of 0 is no bound.
struct OVXCdrLimits {
    std::uint32_t stringMax = 0;    // characters, the terminator not counted
    std::uint32_t sequenceMax = 0;  // elements
    std::uint16_t depthMax = 32;    // delimited blocks entered at once
    // A string of length 0 (no terminator at all) reads as "".
    bool emptyStringWithoutTerminator = false;
    // Padding cut off at the very end is no fault; the value after it is.
    bool endCountsAligned = false;
};

// The reasons a stream fails (the first one is kept).
extern const char *const OVX_CDR_TRUNCATED;
extern const char *const OVX_CDR_NO_ROOM;
extern const char *const OVX_CDR_NO_MEMORY;  // a growing stream could not grow
extern const char *const OVX_CDR_NO_TERMINATOR;
extern const char *const OVX_CDR_EMBEDDED_NUL;
extern const char *const OVX_CDR_STRING_TOO_LONG;
extern const char *const OVX_CDR_SEQUENCE_TOO_LONG;
extern const char *const OVX_CDR_BAD_ENUM;
extern const char *const OVX_CDR_TOO_DEEP;
extern const char *const OVX_CDR_BAD_LENGTH;
extern const char *const OVX_CDR_FAILED;  // failed without a reason given

// A delimited block being read: reads stop at its end.
struct OVXCdrBlock {
    std::size_t end = 0;
    std::size_t outerEnd = 0;
};

// An XCDR2 member header (EMHEADER) as read: for length codes 0-3 the
// length is fixed (1, 2, 4, 8), for 4 it was the next word, for 5-7 the
// next word is also the member's own first word (its DHEADER or sequence
// length) and is left unread.
struct OVXCdrMemberHeader {
    std::uint32_t id = 0;
    bool mustUnderstand = false;
    std::uint8_t lengthCode = 0;
    std::uint32_t length = 0;
    bool nextIntIsContent = false;
};

class OVXCdrStream {
public:
    // buffer NULL makes a counting stream of unlimited capacity.
    OVXCdrStream(unsigned char *buffer, std::size_t capacity, OVXCdrEncodingVersion version, bool littleEndian)
        : buffer_(buffer),
          capacity_(buffer == nullptr ? SIZE_MAX : capacity),
          version_(version),
          swap_(littleEndian != OVXCdrStream_hostIsLittleEndian()),
          littleEndian_(littleEndian) {}
    // A read-only stream over bytes.
    OVXCdrStream(const unsigned char *buffer, std::size_t length, OVXCdrEncodingVersion version, bool littleEndian)
        : OVXCdrStream(const_cast<unsigned char *>(buffer), length, version, littleEndian) {
        counting_ = false;
        if (buffer == nullptr) {
            capacity_ = 0;
        }
    }
    // A writing stream that fills sink from its start, growing it; the sink
    // ends as long as the furthest octet written.
    OVXCdrStream(std::vector<unsigned char> *sink, OVXCdrEncodingVersion version, bool littleEndian)
        : OVXCdrStream(static_cast<unsigned char *>(nullptr), 0, version, littleEndian) {
        sink_ = sink;
        sink_->clear();
        buffer_ = sink_->data();
        capacity_ = 0;
    }

    OVXCdrEncodingVersion version() const { return version_; }
    bool isXcdr2() const { return version_ == OVXCdrEncodingVersion::XCDR2; }
    bool littleEndian() const { return littleEndian_; }
    // Whether values change byte order between memory and stream.
    bool swaps() const { return swap_; }
    bool isCounting() const { return buffer_ == nullptr && counting_ && sink_ == nullptr; }
    std::size_t position() const { return position_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t remaining() const { return capacity_ - position_; }
    std::size_t origin() const { return origin_; }
    void setOrigin(std::size_t origin) { origin_ = origin; }
    unsigned char *buffer() const { return buffer_; }
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    // Fails the stream, keeping the first reason; answers false.
    bool fail(const char *reason) {
        if (!failed_) {
            failed_ = true;
            reason_ = reason;
        }
        return false;
    }
    // Why the stream failed; NULL while it has not.
    const char *failure() const { return failed_ ? (reason_ != nullptr ? reason_ : OVX_CDR_FAILED) : nullptr; }

    void setAlignment(OVXCdrAlignment rule) { alignment_ = rule; }
    OVXCdrAlignment alignment() const {
        if (alignment_ != UNSET) {
            return alignment_;
        }
        return isXcdr2() ? OVXCdrAlignment::XCDR2 : OVXCdrAlignment::XCDR1;
    }
    void setLimits(const OVXCdrLimits &limits) { limits_ = limits; }
    const OVXCdrLimits &limits() const { return limits_; }

    // The alignment a primitive of size bytes takes in this encoding.
    std::size_t alignmentOf(std::size_t size) const {
        const OVXCdrAlignment rule = alignment();
        if (rule == OVXCdrAlignment::NONE) {
            return 1;
        }
        const std::size_t cap = rule == OVXCdrAlignment::XCDR2 ? 4 : 8;
        return size > cap ? cap : size;
    }

    // Pads to a multiple of n from the origin; writing streams write zeros.
    bool align(std::size_t n) {
        if (n <= 1 || (position_ - origin_) % n == 0) {
            return !failed_;
        }
        return alignSlow(n);
    }
    // Skips to the alignment when reading (padding content is not checked).
    bool skipAlign(std::size_t n) { return align(n); }

    bool writeBytes(const void *data, std::size_t length);
    bool readBytes(void *data, std::size_t length);
    bool skip(std::size_t length);
    // Moves back (or forward) to an absolute position within the data.
    bool seek(std::size_t position) {
        if (failed_ || position > capacity_) {
            return fail(OVX_CDR_TRUNCATED);
        }
        position_ = position;
        return true;
    }

    // A value of size 1, 2, 4, 8 or 16 bytes, aligned and in stream order.
    bool writeValue(const void *value, std::size_t size);
    bool readValue(void *value, std::size_t size);

    bool writeU8(std::uint8_t v) { return put(v); }
    bool writeU16(std::uint16_t v) { return put(v); }
    bool writeU32(std::uint32_t v) { return put(v); }
    bool writeU64(std::uint64_t v) { return put(v); }
    bool readU8(std::uint8_t &v) { return get(v); }
    bool readU16(std::uint16_t &v) { return get(v); }
    bool readU32(std::uint32_t &v) { return get(v); }
    bool readU64(std::uint64_t &v) { return get(v); }
    bool writeI16(std::int16_t v) { return put(static_cast<std::uint16_t>(v)); }
    bool writeI32(std::int32_t v) { return put(static_cast<std::uint32_t>(v)); }
    bool writeI64(std::int64_t v) { return put(static_cast<std::uint64_t>(v)); }
    bool readI16(std::int16_t &v) { return getAs<std::uint16_t>(v); }
    bool readI32(std::int32_t &v) { return getAs<std::uint32_t>(v); }
    bool readI64(std::int64_t &v) { return getAs<std::uint64_t>(v); }
    bool writeF32(float v) { return writeValue(&v, 4); }
    bool writeF64(double v) { return writeValue(&v, 8); }
    bool readF32(float &v) { return readValue(&v, 4); }
    bool readF64(double &v) { return readValue(&v, 8); }
    // A CDR boolean: one octet, any non-zero octet reads as true.
    bool writeBool(bool v) { return put(static_cast<std::uint8_t>(v ? 1 : 0)); }
    bool readBool(bool &v) {
        std::uint8_t o = 0;
        if (!get(o)) {
            return false;
        }
        v = o != 0;
        return true;
    }
    // A 32-bit enumeration that must lie in [low, high] (OVX_CDR_BAD_ENUM).
    bool readEnum(std::int32_t &v, std::int32_t low, std::int32_t high);
    // The next value, or 0 once the stream has failed: for walks that read
    // many values and look at the stream's verdict at the points that
    // matter.
    std::uint8_t nextU8() { return next<std::uint8_t>(); }
    std::uint16_t nextU16() { return next<std::uint16_t>(); }
    std::uint32_t nextU32() { return next<std::uint32_t>(); }
    std::uint64_t nextU64() { return next<std::uint64_t>(); }
    // A sequence's count as readCount checks it, or 0.
    std::uint32_t nextCount(std::size_t minElementSize) {
        std::uint32_t n = 0;
        return readCount(n, minElementSize) ? n : 0;
    }

    // Words whose byte order the standard fixes whatever the stream's
    // (entity ids, vendor ids, GUID words): raw octets, never aligned.
    bool writeBigEndianU16(std::uint16_t v) {
        std::uint8_t o[2];
        OVXCdr_store16(o, v, false);
        return writeBytes(o, 2);
    }
    bool writeBigEndianU32(std::uint32_t v) {
        std::uint8_t o[4];
        OVXCdr_store32(o, v, false);
        return writeBytes(o, 4);
    }
    bool readBigEndianU16(std::uint16_t &v) {
        const unsigned char *at = nullptr;
        if (!readView(2, &at)) {
            return false;
        }
        v = OVXCdr_load16(at, false);
        return true;
    }
    bool readBigEndianU32(std::uint32_t &v) {
        const unsigned char *at = nullptr;
        if (!readView(4, &at)) {
            return false;
        }
        v = OVXCdr_load32(at, false);
        return true;
    }

    // Strings: a length counting the terminator, the characters, the NUL.
    bool writeString(const char *s, std::size_t length);
    bool writeString(const std::string &s) { return writeString(s.data(), s.size()); }
    // A C string; NULL goes out as the empty string.
    bool writeCString(const char *s) { return s != nullptr ? writeString(s, std::strlen(s)) : writeString("", 0); }
    // Bounded by the stream's stringMax, or by max.
    bool readString(std::string &s) { return readString(s, limits_.stringMax == 0 ? UINT32_MAX : limits_.stringMax); }
    bool readString(std::string &s, std::uint32_t max);
    // The characters in the buffer, without the terminator (length 0 and a
    // pointer to no character for an empty string).
    bool readStringView(const char **chars, std::uint32_t *length, std::uint32_t max = UINT32_MAX);
    // Octet sequences: a count, the octets.
    bool writeOctetSequence(const void *p, std::size_t n);
    bool readOctetSequence(std::vector<std::uint8_t> &v) {
        return readOctetSequence(v, limits_.sequenceMax == 0 ? UINT32_MAX : limits_.sequenceMax);
    }
    bool readOctetSequence(std::vector<std::uint8_t> &v, std::uint32_t max);
    // A sequence's count, checked against its bound (the stream's
    // sequenceMax, or max) and against the octets left when each element
    // takes at least minElementSize octets.
    bool readCount(std::uint32_t &n, std::size_t minElementSize) {
        return readCount(n, minElementSize, limits_.sequenceMax == 0 ? UINT32_MAX : limits_.sequenceMax);
    }
    bool readCount(std::uint32_t &n, std::size_t minElementSize, std::uint32_t max);
    // The next n octets in place, without a copy.
    bool readView(std::size_t n, const unsigned char **at) {
        if (failed_ || n > capacity_ - position_) {
            return fail(OVX_CDR_TRUNCATED);
        }
        *at = buffer_ + position_;
        position_ += n;
        return true;
    }
    // Room for the next n octets, written by the caller in place; NULL when
    // they do not fit (and for counting streams). A growing stream may move
    // its buffer at the next write.
    unsigned char *writeView(std::size_t n) {
        if (!room(n)) {
            return nullptr;
        }
        unsigned char *at = buffer_ != nullptr ? buffer_ + position_ : nullptr;
        position_ += n;
        return at;
    }

    // XCDR2 delimiters. beginDelimited writes a DHEADER placeholder and
    // answers where; endDelimited patches it with the length written since.
    std::size_t beginDelimited();
    bool endDelimited(std::size_t at);
    // Reads a DHEADER: reads stop at the block's end until leave, which
    // skips what a newer writer appended.
    bool enterDelimited(OVXCdrBlock &block);
    bool leave(const OVXCdrBlock &block);
    // The same for what XCDR2 frames and XCDR1 does not (appendable structs,
    // sequences of non-primitive elements): a DHEADER in XCDR2, nothing in
    // XCDR1, so one walk serves both encodings.
    std::size_t beginFramed() { return isXcdr2() ? beginDelimited() : SIZE_MAX; }
    bool endFramed(std::size_t at) { return at == SIZE_MAX ? !failed_ : endDelimited(at); }
    bool enterFramed(OVXCdrBlock &block) { return !isXcdr2() || enterDelimited(block); }
    bool leaveFramed(const OVXCdrBlock &block) { return !isXcdr2() || leave(block); }
    bool writeMemberHeader(std::uint32_t id, bool mustUnderstand, std::uint8_t lengthCode);
    bool readMemberHeader(OVXCdrMemberHeader &h);

    // A read-only stream on the next n octets, which this stream skips; its
    // origin is at its start when newOrigin, else this stream's. It shares
    // the byte order, alignment and limits.
    OVXCdrStream window(std::size_t n, bool newOrigin);

    // Writes a 32-bit (16-bit) value at an earlier position without moving.
    bool patchU32(std::size_t at, std::uint32_t v);
    bool patchU16(std::size_t at, std::uint16_t v);

    // The encapsulation header (identifier, then the two option bytes) and
    // the move of the origin past it. Both record the identifier and the
    // options in the stream; writing writes the stream's options.
    bool writeEncapsulation(std::uint16_t id);
    bool readEncapsulation(std::uint16_t &id);

    std::uint16_t encapsulationId() const { return encapsulationId_; }
    std::uint16_t encapsulationOptions() const { return encapsulationOptions_; }
    void setEncapsulationOptions(std::uint16_t options) { encapsulationOptions_ = options; }
    // Changes the encoding of what follows (after an encapsulation header
    // names it).
    void setEncoding(OVXCdrEncodingVersion version, bool littleEndian) {
        version_ = version;
        littleEndian_ = littleEndian;
        swap_ = littleEndian != OVXCdrStream_hostIsLittleEndian();
    }
    // Back to the start of the buffer, without failure.
    void resetPosition() {
        position_ = 0;
        origin_ = 0;
        failed_ = false;
        reason_ = nullptr;
        depth_ = 0;
    }
    // Points the stream at another writable buffer, from its start.
    void rebind(unsigned char *buffer, std::size_t capacity) {
        buffer_ = buffer;
        capacity_ = buffer == nullptr ? SIZE_MAX : capacity;
        sink_ = nullptr;
        resetPosition();
    }

private:
    static constexpr OVXCdrAlignment UNSET = static_cast<OVXCdrAlignment>(0xff);

    static std::uint8_t swapped(std::uint8_t v) { return v; }
    static std::uint16_t swapped(std::uint16_t v) { return __builtin_bswap16(v); }
    static std::uint32_t swapped(std::uint32_t v) { return __builtin_bswap32(v); }
    static std::uint64_t swapped(std::uint64_t v) { return __builtin_bswap64(v); }

    // Whether n more octets fit, growing a sink; fails the stream if not.
    bool room(std::size_t n) {
        if (failed_) {
            return false;
        }
        if (n <= capacity_ - position_) {
            return true;
        }
        return grow(n);
    }
    bool grow(std::size_t n);
    bool alignSlow(std::size_t n);
    bool failRead() { return fail(OVX_CDR_TRUNCATED); }

    template <typename T>
    bool put(T v) {
        if (!align(alignmentOf(sizeof(T))) || !room(sizeof(T))) {
            return false;
        }
        if (buffer_ != nullptr) {
            if (swap_) {
                v = swapped(v);
            }
            std::memcpy(buffer_ + position_, &v, sizeof(T));
        }
        position_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool get(T &out) {
        if (!align(alignmentOf(sizeof(T)))) {
            return false;
        }
        if (sizeof(T) > capacity_ - position_) {
            return failRead();
        }
        T v;
        std::memcpy(&v, buffer_ + position_, sizeof(T));
        out = swap_ ? swapped(v) : v;
        position_ += sizeof(T);
        return true;
    }
    template <typename T>
    T next() {
        T v = 0;
        return get(v) ? v : T{0};
    }
    template <typename Wire, typename T>
    bool getAs(T &out) {
        Wire w = 0;
        if (!get(w)) {
            return false;
        }
        out = static_cast<T>(w);
        return true;
    }

    unsigned char *buffer_;
    std::size_t capacity_;
    std::size_t position_ = 0;
    std::size_t origin_ = 0;
    OVXCdrEncodingVersion version_;
    bool swap_;
    bool littleEndian_;
    bool counting_ = true;
    bool failed_ = false;
    std::uint16_t encapsulationId_ = 0;
    std::uint16_t encapsulationOptions_ = 0;
    OVXCdrAlignment alignment_ = UNSET;
    std::uint16_t depth_ = 0;
    const char *reason_ = nullptr;
    std::vector<unsigned char> *sink_ = nullptr;
    OVXCdrLimits limits_;
};

// Inline: every sample crosses these, and most payloads are small.
inline bool OVXCdrStream::writeBytes(const void *data, std::size_t length) {
    if (!room(length)) {
        return false;
    }
    if (buffer_ != nullptr && length != 0) {
        std::memcpy(buffer_ + position_, data, length);
    }
    position_ += length;
    return true;
}

inline bool OVXCdrStream::readBytes(void *data, std::size_t length) {
    if (failed_ || length > remaining()) {
        return fail(OVX_CDR_TRUNCATED);
    }
    if (length != 0) {
        std::memcpy(data, buffer_ + position_, length);
    }
    position_ += length;
    return true;
}

inline bool OVXCdrStream::writeEncapsulation(std::uint16_t id) {
    const unsigned char header[4] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id & 0xFF),
                                     static_cast<unsigned char>(encapsulationOptions_ >> 8),
                                     static_cast<unsigned char>(encapsulationOptions_ & 0xFF)};
    if (!writeBytes(header, 4)) {
        return false;
    }
    encapsulationId_ = id;
    origin_ = position_;
    return true;
}

inline bool OVXCdrStream::readEncapsulation(std::uint16_t &id) {
    unsigned char header[4];
    if (!readBytes(header, 4)) {
        return false;
    }
    id = static_cast<std::uint16_t>((header[0] << 8) | header[1]);
    encapsulationId_ = id;
    encapsulationOptions_ = static_cast<std::uint16_t>((header[2] << 8) | header[3]);
    origin_ = position_;
    return true;
}
