// A CDR stream: a window on a byte buffer with a position, an alignment
// origin, a byte order and an encoding version. XCDR1 aligns primitives to
// their size up to 8 bytes; XCDR2 caps the alignment at 4. Alignment is
// measured from the origin, which the encapsulation header and parameter
// headers move. A stream without a buffer only counts: every write advances
// the position, so the same walk that serializes also measures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

class OVXCdrStream {
public:
    // buffer NULL makes a counting stream of unlimited capacity.
    OVXCdrStream(unsigned char *buffer, std::size_t capacity, OVXCdrEncodingVersion version, bool littleEndian)
        : buffer_(buffer), capacity_(buffer == nullptr ? SIZE_MAX : capacity), version_(version),
          swap_(littleEndian != OVXCdrStream_hostIsLittleEndian()), littleEndian_(littleEndian) {}
    // A read-only stream over bytes.
    OVXCdrStream(const unsigned char *buffer, std::size_t length, OVXCdrEncodingVersion version, bool littleEndian)
        : OVXCdrStream(const_cast<unsigned char *>(buffer), length, version, littleEndian) {
        counting_ = false;
        if (buffer == nullptr) {
            capacity_ = 0;
        }
    }

    OVXCdrEncodingVersion version() const { return version_; }
    bool isXcdr2() const { return version_ == OVXCdrEncodingVersion::XCDR2; }
    bool littleEndian() const { return littleEndian_; }
    // Whether values change byte order between memory and stream.
    bool swaps() const { return swap_; }
    bool isCounting() const { return buffer_ == nullptr && counting_; }
    std::size_t position() const { return position_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t remaining() const { return capacity_ - position_; }
    std::size_t origin() const { return origin_; }
    void setOrigin(std::size_t origin) { origin_ = origin; }
    unsigned char *buffer() const { return buffer_; }
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

    // The alignment a primitive of size bytes takes in this encoding.
    std::size_t alignmentOf(std::size_t size) const {
        const std::size_t cap = isXcdr2() ? 4 : 8;
        return size > cap ? cap : size;
    }

    // Pads to a multiple of n from the origin; writing streams write zeros.
    bool align(std::size_t n);
    // Skips to the alignment when reading (padding content is not checked).
    bool skipAlign(std::size_t n) { return align(n); }

    bool writeBytes(const void *data, std::size_t length);
    bool readBytes(void *data, std::size_t length);
    bool skip(std::size_t length);
    // Moves back (or forward) to an absolute position within the data.
    bool seek(std::size_t position) {
        if (failed_ || position > capacity_) {
            failed_ = true;
            return false;
        }
        position_ = position;
        return true;
    }

    // A value of size 1, 2, 4, 8 or 16 bytes, aligned and in stream order.
    bool writeValue(const void *value, std::size_t size);
    bool readValue(void *value, std::size_t size);

    bool writeU8(std::uint8_t v) { return writeValue(&v, 1); }
    bool writeU16(std::uint16_t v) { return writeValue(&v, 2); }
    bool writeU32(std::uint32_t v) { return writeValue(&v, 4); }
    bool readU8(std::uint8_t &v) { return readValue(&v, 1); }
    bool readU16(std::uint16_t &v) { return readValue(&v, 2); }
    bool readU32(std::uint32_t &v) { return readValue(&v, 4); }

    // Writes a 32-bit value at an earlier position without moving.
    bool patchU32(std::size_t at, std::uint32_t v);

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
    }
    // Points the stream at another writable buffer, from its start.
    void rebind(unsigned char *buffer, std::size_t capacity) {
        buffer_ = buffer;
        capacity_ = buffer == nullptr ? SIZE_MAX : capacity;
        resetPosition();
    }

private:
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
};
