// Records described by their fields: one table of (kind, offset, size) per
// record serves both directions, so what is written and what is read
// cannot drift apart. Fields go through the stream in table order, aligned
// by the stream's rule; what no kind describes is a CUSTOM field with its
// own pair of functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cdr/CdrStream.h"

enum class OVXCdrFieldKind : std::uint8_t {
    U8,
    U16,
    U32,
    U64,
    I32,
    BOOL,             // any integer member; one octet on the wire
    BIG_ENDIAN_U16,   // two octets, high first, whatever the stream's order
    BIG_ENDIAN_U32,   // four octets, high first
    OCTETS,           // `size` raw octets
    STRING,           // std::string
    OCTET_SEQUENCE,   // std::vector<std::uint8_t>
    TIME,             // {int32 seconds, uint32 fraction}
    SEQUENCE_NUMBER,  // std::int64_t as {int32 high, uint32 low}
    CUSTOM,
};

struct OVXCdrField {
    OVXCdrFieldKind kind;
    std::uint16_t offset;
    std::uint16_t size;
    bool (*write)(OVXCdrStream &out, const void *member);  // CUSTOM only
    bool (*read)(OVXCdrStream &in, void *member);          // CUSTOM only
};

#define OVX_CDR_FIELD(KIND, RECORD, MEMBER)                                          \
    OVXCdrField {                                                                    \
        OVXCdrFieldKind::KIND, static_cast<std::uint16_t>(offsetof(RECORD, MEMBER)), \
            static_cast<std::uint16_t>(sizeof(RECORD::MEMBER)), nullptr, nullptr     \
    }
#define OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, WRITE, READ)                              \
    OVXCdrField {                                                                      \
        OVXCdrFieldKind::CUSTOM, static_cast<std::uint16_t>(offsetof(RECORD, MEMBER)), \
            static_cast<std::uint16_t>(sizeof(RECORD::MEMBER)), WRITE, READ            \
    }

// Both stop at the first fault, which stays in the stream.
bool OVXCdr_writeFields(OVXCdrStream &out, const OVXCdrField *fields, std::size_t count, const void *record);
bool OVXCdr_readFields(OVXCdrStream &in, const OVXCdrField *fields, std::size_t count, void *record);

template <std::size_t N>
bool OVXCdr_writeFields(OVXCdrStream &out, const OVXCdrField (&fields)[N], const void *record) {
    return OVXCdr_writeFields(out, fields, N, record);
}
template <std::size_t N>
bool OVXCdr_readFields(OVXCdrStream &in, const OVXCdrField (&fields)[N], void *record) {
    return OVXCdr_readFields(in, fields, N, record);
}

// A record of appendable extensibility: framed by a DHEADER in XCDR2 (what
// a newer writer appended after the fields known here is passed over),
// bare in XCDR1.
bool OVXCdr_writeFramedFields(OVXCdrStream &out, const OVXCdrField *fields, std::size_t count, const void *record);
bool OVXCdr_readFramedFields(OVXCdrStream &in, const OVXCdrField *fields, std::size_t count, void *record);

template <std::size_t N>
bool OVXCdr_writeFramedFields(OVXCdrStream &out, const OVXCdrField (&fields)[N], const void *record) {
    return OVXCdr_writeFramedFields(out, fields, N, record);
}
template <std::size_t N>
bool OVXCdr_readFramedFields(OVXCdrStream &in, const OVXCdrField (&fields)[N], void *record) {
    return OVXCdr_readFramedFields(in, fields, N, record);
}

// A member that is itself a record described by a table (plain or framed):
// the pair of functions a CUSTOM field takes.
template <const auto &FIELDS, bool FRAMED = false>
struct OVXCdrNestedRecord {
    static bool write(OVXCdrStream &out, const void *member) {
        return FRAMED ? OVXCdr_writeFramedFields(out, FIELDS, member) : OVXCdr_writeFields(out, FIELDS, member);
    }
    static bool read(OVXCdrStream &in, void *member) {
        return FRAMED ? OVXCdr_readFramedFields(in, FIELDS, member) : OVXCdr_readFields(in, FIELDS, member);
    }
};

#define OVX_CDR_RECORD_FIELD(RECORD, MEMBER, FIELDS, FRAMED)                          \
    OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, (OVXCdrNestedRecord<FIELDS, FRAMED>::write), \
                         (OVXCdrNestedRecord<FIELDS, FRAMED>::read))

// A 32-bit enumeration member whose value must lie in [LOW, HIGH]
// (OVX_CDR_BAD_ENUM otherwise); any value goes out as it is.
template <std::int32_t LOW, std::int32_t HIGH>
struct OVXCdrEnumeration {
    static bool write(OVXCdrStream &out, const void *member) {
        std::int32_t v = 0;
        std::memcpy(&v, member, sizeof v);
        return out.writeI32(v);
    }
    static bool read(OVXCdrStream &in, void *member) {
        std::int32_t v = 0;
        if (!in.readEnum(v, LOW, HIGH)) {
            return false;
        }
        std::memcpy(member, &v, sizeof v);
        return true;
    }
};

#define OVX_CDR_ENUM_FIELD(RECORD, MEMBER, LOW, HIGH) \
    OVX_CDR_CUSTOM_FIELD(RECORD, MEMBER, (OVXCdrEnumeration<LOW, HIGH>::write), (OVXCdrEnumeration<LOW, HIGH>::read))
