// Reads and writes records through their field tables: one switch per
// direction over the field kinds, so that a record's table is the only place
// its layout on the wire is written down.
#include "core/cdr/CdrFields.h"

#include <string>
#include <vector>

namespace {

// Copies the value out with memcpy, because a record is known here only as an address and an
// offset: no typed pointer is formed, so neither alignment nor aliasing rules come into play. T
// must be trivially copyable.
template <typename T>
T load(const void *record, std::uint16_t offset) {
    T v;
    std::memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
    return v;
}
template <typename T>
void store(void *record, std::uint16_t offset, const T &v) {
    std::memcpy(static_cast<unsigned char *>(record) + offset, &v, sizeof v);
}
// Refers to the member in place, as strings and vectors can't be copied octet by octet. The cast
// checks nothing: the table's kind must match the member's real type, and the object must already
// be constructed.
template <typename T>
T &member(void *record, std::uint16_t offset) {
    return *reinterpret_cast<T *>(static_cast<unsigned char *>(record) + offset);
}
template <typename T>
const T &member(const void *record, std::uint16_t offset) {
    return *reinterpret_cast<const T *>(static_cast<const unsigned char *>(record) + offset);
}

// An integer member of any width as the 64 bits of its value.
std::uint64_t loadInteger(const void *record, const OVXCdrField &f) {
    // The size is the member's width in the record, not on the wire. Whatever isn't 1, 2 or 4 is
    // accessed as 8 octets, so integer members must have one of these four widths.
    switch (f.size) {
        case 1:
            return load<std::uint8_t>(record, f.offset);
        case 2:
            return load<std::uint16_t>(record, f.offset);
        case 4:
            return load<std::uint32_t>(record, f.offset);
        default:
            return load<std::uint64_t>(record, f.offset);
    }
}
// Keeps the low octets that fit the member: 0x12345 stored in a 2-octet member becomes 0x2345.
void storeInteger(void *record, const OVXCdrField &f, std::uint64_t v) {
    switch (f.size) {
        case 1:
            store(record, f.offset, static_cast<std::uint8_t>(v));
            break;
        case 2:
            store(record, f.offset, static_cast<std::uint16_t>(v));
            break;
        case 4:
            store(record, f.offset, static_cast<std::uint32_t>(v));
            break;
        default:
            store(record, f.offset, v);
            break;
    }
}

// The layout a TIME member must have in the record, since it is copied whole as these 8 octets,
// seconds first.
struct Time {
    std::int32_t seconds;
    std::uint32_t fraction;
};

// The kind picks the width on the wire while the size picks the width in memory, so the two may
// differ: a 4-octet member of kind U8 sends its low octet.
bool writeField(OVXCdrStream &out, const OVXCdrField &f, const void *record) {
    switch (f.kind) {
        case OVXCdrFieldKind::U8:
            return out.writeU8(static_cast<std::uint8_t>(loadInteger(record, f)));
        case OVXCdrFieldKind::U16:
            return out.writeU16(static_cast<std::uint16_t>(loadInteger(record, f)));
        // Both kinds share a path because a signed value and its unsigned conversion have the same
        // 32 bits: -1 goes out as 0xFFFFFFFF.
        case OVXCdrFieldKind::U32:
        case OVXCdrFieldKind::I32:
            return out.writeU32(static_cast<std::uint32_t>(loadInteger(record, f)));
        case OVXCdrFieldKind::U64:
            return out.writeU64(loadInteger(record, f));
        // Compared with zero at full width, so 256 in a 4-octet member goes out as true although
        // its low octet is 0.
        case OVXCdrFieldKind::BOOL:
            return out.writeBool(loadInteger(record, f) != 0);
        case OVXCdrFieldKind::BIG_ENDIAN_U16:
            return out.writeBigEndianU16(static_cast<std::uint16_t>(loadInteger(record, f)));
        case OVXCdrFieldKind::BIG_ENDIAN_U32:
            return out.writeBigEndianU32(static_cast<std::uint32_t>(loadInteger(record, f)));
        case OVXCdrFieldKind::OCTETS:
            return out.writeBytes(static_cast<const unsigned char *>(record) + f.offset, f.size);
        case OVXCdrFieldKind::STRING:
            return out.writeString(member<std::string>(record, f.offset));
        case OVXCdrFieldKind::OCTET_SEQUENCE: {
            const auto &v = member<std::vector<std::uint8_t>>(record, f.offset);
            return out.writeOctetSequence(v.data(), v.size());
        }
        case OVXCdrFieldKind::TIME: {
            const Time t = load<Time>(record, f.offset);
            return out.writeI32(t.seconds) && out.writeU32(t.fraction);
        }
        // Made unsigned before it is split, high half first: 0x100000002 goes out as 1, then 2.
        case OVXCdrFieldKind::SEQUENCE_NUMBER: {
            const auto sn = static_cast<std::uint64_t>(load<std::int64_t>(record, f.offset));
            return out.writeU32(static_cast<std::uint32_t>(sn >> 32)) && out.writeU32(static_cast<std::uint32_t>(sn));
        }
        // Calls through the table's pointer untested, so a CUSTOM entry needs both functions set;
        // OVX_CDR_FIELD leaves them null.
        case OVXCdrFieldKind::CUSTOM:
            return f.write(out, static_cast<const unsigned char *>(record) + f.offset);
    }
    return false;
}

// Numeric kinds are decoded into a local and stored only once the read succeeds, so a failed read
// leaves the member as it was. Octets, strings and octet sequences are instead read by the stream
// straight into the member.
bool readField(OVXCdrStream &in, const OVXCdrField &f, void *record) {
    switch (f.kind) {
        case OVXCdrFieldKind::U8:
        case OVXCdrFieldKind::BOOL: {
            std::uint8_t v = 0;
            if (!in.readU8(v)) {
                return false;
            }
            // Any non-zero octet becomes 1, so a 7 on the wire is not kept as 7.
            storeInteger(record, f, f.kind == OVXCdrFieldKind::BOOL ? (v != 0 ? 1 : 0) : v);
            return true;
        }
        case OVXCdrFieldKind::U16: {
            std::uint16_t v = 0;
            // The comma expression runs only after a successful read: it stores the value, then
            // yields true.
            return in.readU16(v) && (storeInteger(record, f, v), true);
        }
        case OVXCdrFieldKind::U32: {
            std::uint32_t v = 0;
            return in.readU32(v) && (storeInteger(record, f, v), true);
        }
        // For example, -2 becomes 0xFFFFFFFFFFFFFFFE in an 8-octet member, and its low half
        // 0xFFFFFFFE, still -2, in a 4-octet one.
        case OVXCdrFieldKind::I32: {
            std::int32_t v = 0;
            // Sign-extended, so that a wider member keeps a negative value.
            return in.readI32(v) &&
                   (storeInteger(record, f, static_cast<std::uint64_t>(static_cast<std::int64_t>(v))), true);
        }
        case OVXCdrFieldKind::U64: {
            std::uint64_t v = 0;
            return in.readU64(v) && (storeInteger(record, f, v), true);
        }
        case OVXCdrFieldKind::BIG_ENDIAN_U16: {
            std::uint16_t v = 0;
            return in.readBigEndianU16(v) && (storeInteger(record, f, v), true);
        }
        case OVXCdrFieldKind::BIG_ENDIAN_U32: {
            std::uint32_t v = 0;
            return in.readBigEndianU32(v) && (storeInteger(record, f, v), true);
        }
        case OVXCdrFieldKind::OCTETS:
            return in.readBytes(static_cast<unsigned char *>(record) + f.offset, f.size);
        case OVXCdrFieldKind::STRING:
            return in.readString(member<std::string>(record, f.offset));
        case OVXCdrFieldKind::OCTET_SEQUENCE:
            return in.readOctetSequence(member<std::vector<std::uint8_t>>(record, f.offset));
        case OVXCdrFieldKind::TIME: {
            // Both halves must arrive before the store, so the record never gets new seconds with
            // an old fraction.
            Time t{};
            if (!in.readI32(t.seconds) || !in.readU32(t.fraction)) {
                return false;
            }
            store(record, f.offset, t);
            return true;
        }
        case OVXCdrFieldKind::SEQUENCE_NUMBER: {
            std::uint32_t high = 0;
            std::uint32_t low = 0;
            if (!in.readU32(high) || !in.readU32(low)) {
                return false;
            }
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 2 give 4294967298; all ones in both give -1.
            store(record, f.offset, static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low));
            return true;
        }
        case OVXCdrFieldKind::CUSTOM:
            return f.read(in, static_cast<unsigned char *>(record) + f.offset);
    }
    return false;
}

}  // namespace

// Fields written before a failure stay in the stream. An empty table succeeds unless the stream
// had already failed, which the final check catches.
bool OVXCdr_writeFields(OVXCdrStream &out, const OVXCdrField *fields, std::size_t count, const void *record) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!writeField(out, fields[i], record)) {
            return false;
        }
    }
    return !out.failed();
}

// On failure the fields before the bad one have already been stored, so the caller must treat the
// record as partly filled.
bool OVXCdr_readFields(OVXCdrStream &in, const OVXCdrField *fields, std::size_t count, void *record) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!readField(in, fields[i], record)) {
            return false;
        }
    }
    return !in.failed();
}

// The position from beginFramed has to reach the matching endFramed, which is skipped when a field
// fails.
bool OVXCdr_writeFramedFields(OVXCdrStream &out, const OVXCdrField *fields, std::size_t count, const void *record) {
    const std::size_t at = out.beginFramed();
    return OVXCdr_writeFields(out, fields, count, record) && out.endFramed(at);
}

// The order matters: the block filled on entry is what leaveFramed needs, and it is left only
// after each field in the table has been read.
bool OVXCdr_readFramedFields(OVXCdrStream &in, const OVXCdrField *fields, std::size_t count, void *record) {
    OVXCdrBlock block;
    return in.enterFramed(block) && OVXCdr_readFields(in, fields, count, record) && in.leaveFramed(block);
}
