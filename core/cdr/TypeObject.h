// DDS-XTypes type objects written from type codes: MINIMAL and COMPLETE
// TypeObjects, XCDR2 little endian, standalone (alignment from each
// object's first byte), their sequence and their hashes. Reading them back
// into type codes is src/typeobject's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/cdr/typecode/TypeCode.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

using OVXCdrTypeObjectBlob = std::vector<unsigned char>;
using OVXCdrEquivalenceHash = std::array<unsigned char, 14>;

// A type object: the type's own COMPLETE TypeObject first, then those of
// the named types it depends on (each once, in the order first met).
struct DDS_TypeObject {
    std::vector<OVXCdrTypeObjectBlob> objects;
};

// MINIMAL objects carry name hashes only; COMPLETE ones names and
// annotations. A type has an identifier of each.
enum class OVXCdrEquivalenceKind : unsigned char { MINIMAL = 0xF1, COMPLETE = 0xF2 };

// TI_STRONGLY_CONNECTED_COMPONENT: the discriminator of the identifier of
// a type that reaches itself.
constexpr unsigned char OVX_CDR_TI_STRONGLY_CONNECTED_COMPONENT = 0xB0;

// The TypeIdentifier of a type that has an object: the object's hash
// (discriminator EK_MINIMAL or EK_COMPLETE), or, for a type on a cycle,
// the hash of its strongly connected component with the component's
// length and the type's index in it.
struct OVXCdrTypeIdentifier {
    unsigned char discriminator = 0;
    unsigned char componentKind = 0;  // EK_MINIMAL or EK_COMPLETE of the component's hash
    OVXCdrEquivalenceHash hash{};
    std::int32_t componentLength = 0;
    std::int32_t componentIndex = 0;

    bool operator==(const OVXCdrTypeIdentifier &) const = default;
};

// The objects of tc of one kind: its own first, then those of the named
// types it depends on, depth first in the order they are first met, each
// once; the members of a strongly connected component follow each other
// in their index order (the first object of the component may be tc's own,
// listed first). False when tc is not a named type or holds what has no
// TypeObject (raw bytes, pointer aliases). identifiers, when given, gets
// the identifier of each object.
bool OVXCdrTypeObject_buildObjects(const DDS_TypeCode *tc, OVXCdrEquivalenceKind kind,
                                   std::vector<OVXCdrTypeObjectBlob> &out,
                                   std::vector<OVXCdrTypeIdentifier> *identifiers = nullptr);
// The COMPLETE objects of tc.
bool OVXCdrTypeObject_build(const DDS_TypeCode *tc, DDS_TypeObject &out);
// The TypeObjectSeq encoding of all the objects.
OVXCdrTypeObjectBlob OVXCdrTypeObject_serializeSeq(const DDS_TypeObject &object);
OVXCdrEquivalenceHash OVXCdrTypeObject_hash(const OVXCdrTypeObjectBlob &blob);
// The length of a TypeObjectSeq encoding followed by at most three octets
// of padding, from its own (little-endian) DHEADER; bytes.size() when that
// does not describe them.
std::size_t OVXCdrTypeObject_unpaddedLength(const std::vector<unsigned char> &bytes);

// The hashes of a type that never changes (one of the library's own),
// written down beside it: its objects are then written without a digest,
// so that a process whose types are all such never loads the digest
// library. names holds the NameHash of each of its member names.
struct OVXCdrFixedNameHash {
    const char *name;
    std::array<unsigned char, 4> hash;
};
struct OVXCdrFixedTypeHashes {
    OVXCdrEquivalenceHash minimal;
    OVXCdrEquivalenceHash complete;
    const OVXCdrFixedNameHash *names;
    std::size_t nameCount;
};
// Makes tc (which must live as long as the process, unchanged) use
// hashes, which must too; false when the few places for such types are
// taken (its objects are then hashed as any type's).
bool OVXCdrTypeObject_fixHashes(const DDS_TypeCode *tc, const OVXCdrFixedTypeHashes *hashes);
// The hashes tc was given; NULL when none.
const OVXCdrFixedTypeHashes *OVXCdrTypeObject_fixedHashes(const DDS_TypeCode *tc);

// The encoding's own numbers, shared by the writer and the reader.
namespace ddstypeobject {

// DDS-XTypes type kinds and identifier discriminators.
inline constexpr std::uint8_t TK_NONE = 0x00;
inline constexpr std::uint8_t TK_STRING8 = 0x20;
inline constexpr std::uint8_t TK_STRING16 = 0x21;
inline constexpr std::uint8_t TK_ALIAS = 0x30;
inline constexpr std::uint8_t TK_ENUM = 0x40;
inline constexpr std::uint8_t TK_STRUCTURE = 0x51;
inline constexpr std::uint8_t TK_UNION = 0x52;
inline constexpr std::uint8_t TI_STRING8_SMALL = 0x70;
inline constexpr std::uint8_t TI_STRING8_LARGE = 0x71;
inline constexpr std::uint8_t TI_STRING16_SMALL = 0x72;
inline constexpr std::uint8_t TI_STRING16_LARGE = 0x73;
inline constexpr std::uint8_t TI_PLAIN_SEQUENCE_SMALL = 0x80;
inline constexpr std::uint8_t TI_PLAIN_SEQUENCE_LARGE = 0x81;
inline constexpr std::uint8_t TI_PLAIN_ARRAY_SMALL = 0x90;
inline constexpr std::uint8_t TI_PLAIN_ARRAY_LARGE = 0x91;
inline constexpr std::uint8_t EK_MINIMAL = 0xF1;
inline constexpr std::uint8_t EK_COMPLETE = 0xF2;
inline constexpr std::uint8_t EK_BOTH = 0xF3;

// Type and member flags. Every member and collection element carries a
// try-construct kind: 00 is invalid to other implementations, which then
// hash the type differently or refuse it, so DISCARD (TRY_CONSTRUCT1) is
// always set.
inline constexpr std::uint16_t TRY_CONSTRUCT1 = 1u << 0;
inline constexpr std::uint16_t IS_FINAL = 1u << 0;
inline constexpr std::uint16_t IS_APPENDABLE = 1u << 1;
inline constexpr std::uint16_t IS_MUTABLE = 1u << 2;
inline constexpr std::uint16_t IS_EXTERNAL = 1u << 2;
inline constexpr std::uint16_t IS_OPTIONAL = 1u << 3;
inline constexpr std::uint16_t IS_MUST_UNDERSTAND = 1u << 4;
inline constexpr std::uint16_t IS_KEY = 1u << 5;
inline constexpr std::uint16_t IS_DEFAULT = 1u << 6;

inline constexpr DDS_UnsignedLong kUnbounded = 0x7FFFFFFFu;

// Each primitive kind, its identifier and the octets of its value in an
// annotation parameter (the value union's member of the kind has that
// size; 0: the kind has no value form there).
struct PrimitiveCode {
    DDS_TCKind kind;
    std::uint8_t code;
    std::uint8_t valueSize;
};
inline constexpr PrimitiveCode kPrimitives[] = {
    {DDS_TK_BOOLEAN, 0x01, 1},  {DDS_TK_OCTET, 0x02, 1},  {DDS_TK_SHORT, 0x03, 2},      {DDS_TK_LONG, 0x04, 4},
    {DDS_TK_LONGLONG, 0x05, 8}, {DDS_TK_USHORT, 0x06, 2}, {DDS_TK_ULONG, 0x07, 4},      {DDS_TK_ULONGLONG, 0x08, 8},
    {DDS_TK_FLOAT, 0x09, 4},    {DDS_TK_DOUBLE, 0x0A, 8}, {DDS_TK_LONGDOUBLE, 0x0B, 0}, {DDS_TK_INT8, 0x0C, 1},
    {DDS_TK_UINT8, 0x0D, 1},    {DDS_TK_CHAR, 0x10, 1},   {DDS_TK_WCHAR, 0x11, 2},      {DDS_TK_ENUM, TK_ENUM, 4},
};

inline std::uint8_t primitiveCode(DDS_TCKind kind) {
    for (const auto &p : kPrimitives) {
        if (p.kind == kind) {
            return p.code;
        }
    }
    return 0;
}

inline const DDS_TypeCode *primitiveType(std::uint8_t code) {
    static DDS_TypeCode *const table[] = {nullptr,          &DDS_g_tc_boolean, &DDS_g_tc_octet,
                                          &DDS_g_tc_short,  &DDS_g_tc_long,    &DDS_g_tc_longlong,
                                          &DDS_g_tc_ushort, &DDS_g_tc_ulong,   &DDS_g_tc_ulonglong,
                                          &DDS_g_tc_float,  &DDS_g_tc_double,  &DDS_g_tc_longdouble,
                                          &DDS_g_tc_int8,   &DDS_g_tc_uint8};
    if (code >= 1 && code <= 0x0D) {
        return table[code];
    }
    if (code == 0x10) {
        return &DDS_g_tc_char;
    }
    return code == 0x11 ? &DDS_g_tc_wchar : nullptr;
}

// A name or string value as type objects hold them: only the terminator
// is checked, the octets before it are the text's whatever they are.
bool readText(OVXCdrStream &in, std::string &text);
// An AnnotationParameterValue: the kind's octet, then the value. A string
// read points into text (wide), which the caller keeps.
bool writeAnnotationValue(OVXCdrStream &out, const DDS_AnnotationParameterValue &v);
bool readAnnotationValue(OVXCdrStream &in, DDS_AnnotationParameterValue &v, std::string &text,
                         std::vector<DDS_Wchar> &wide);

inline bool isNamed(DDS_TCKind kind) {
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_ALIAS ||
           kind == DDS_TK_VALUE;
}

inline DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TCKind kind = DDS_TK_NULL;
    return tc != nullptr && OVXCdrTypeCode_get_kindFunc(tc, &kind) ? kind : DDS_TK_NULL;
}

}  // namespace ddstypeobject
