// The sample interpreter: every typed sample that has no hand-written
// plug-in is initialized, finalized, copied, serialized, deserialized and
// sized by walking its type code.
//
// Programs. Walking a type code through its getters on every sample would
// be slow, so the interpreter first turns it into programs: one layout node
// per type reached, with the in-memory C layout of the generated type (each
// member's offset, whether it is held by pointer) and what the encodings
// need (member ids, key flags, bounds, labels). The programs are built once
// per type and shared (see the factory's programs cache); running them
// takes no lock.
//
// In-memory layout: the C layout generated code gives a type. Primitives
// are their C types (enumerations 32-bit, long double the compiler's);
// strings and wide strings are pointers to NUL-terminated heap blocks;
// sequences are sequence records; arrays are inline; a struct lays its
// members out in order with natural alignment, a value type its base first;
// a union is its discriminator followed by the storage of its largest case;
// an optional struct member (neither key nor required) and a pointer member
// are pointers to a separately allocated object.
//
// Encodings (OMG DDS-XTypes 1.3): XCDR1 is plain CDR, with parameter-list
// framing for mutable types and for optional members; XCDR2 adds DHEADERs to
// appendable and mutable types and to sequences and arrays of non-primitive
// elements, EMHEADERs to the members of mutable types, and a presence byte
// to optional members of final and appendable types. Wide strings take
// 16-bit code units: in XCDR1 the length counts the code units with the
// terminating NUL, in XCDR2 it counts the bytes without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cdr/CdrStream.h"
#include "dds_c/dds_c_typecode.h"

// The generation property of programs: 32 opaque bytes that distinguish
// programs made for different purposes.
struct OVXXCdrInterpreterProgramsGenProperty {
    unsigned char bytes[32];
};

void OVXXCdrInterpreterProgramsGenProperty_setDefault(OVXXCdrInterpreterProgramsGenProperty *self);
int OVXXCdrInterpreterProgramsGenProperty_compare(const OVXXCdrInterpreterProgramsGenProperty *left,
                                                  const OVXXCdrInterpreterProgramsGenProperty *right);

// Program kinds (bits of a kind mask).
enum : std::uint32_t {
    OVXXCDR_PROGRAM_SERIALIZE = 0x1,
    OVXXCDR_PROGRAM_DESERIALIZE = 0x2,
    OVXXCDR_PROGRAM_SERIALIZE_KEY = 0x4,
    OVXXCDR_PROGRAM_DESERIALIZE_KEY = 0x8,
    OVXXCDR_PROGRAM_MAX_SIZE = 0x10,
    OVXXCDR_PROGRAM_MIN_SIZE = 0x20,
    OVXXCDR_PROGRAM_INITIALIZE = 0x40,
    OVXXCDR_PROGRAM_FINALIZE = 0x80,
    OVXXCDR_PROGRAM_COPY = 0x100,
    OVXXCDR_PROGRAM_KEY_HASH = 0x200,
    OVXXCDR_PROGRAM_ALL = 0x3FF,
};

struct OVXXCdrTypeLayoutSet;

// Programs of one type code. The leading fields are read by the programs
// cache; layouts is the interpreter's own.
struct OVXXCdrInterpreterPrograms {
    const DDS_TypeCode *topLevelTypeCode;
    const DDS_TypeCode *typeCode;
    OVXXCdrInterpreterProgramsGenProperty property;
    std::uint32_t kinds;
    OVXXCdrTypeLayoutSet *layouts;
};

// Builds programs of the kinds in mask for tc. False (the record then
// cleared) when tc holds what the interpreter cannot lay out: raw bytes, a
// bitfield, a pointer alias, a member holding its own type by value, a
// layout above 2 GiB.
bool OVXXCdrInterpreterPrograms_initialize(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                           const OVXXCdrInterpreterProgramsGenProperty *property, std::uint32_t kinds);
// Programs of a member type bound to the programs of the type holding it:
// they share the top-level type code and generation property.
bool OVXXCdrInterpreterPrograms_initializeFromPrograms(OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                                       const OVXXCdrInterpreterPrograms *from, std::uint32_t kinds);
// Adds the kinds of mask not yet present.
bool OVXXCdrInterpreterPrograms_assertPrograms(OVXXCdrInterpreterPrograms *self, std::uint32_t kinds);
void OVXXCdrInterpreterPrograms_finalize(OVXXCdrInterpreterPrograms *self);

// In-memory size and alignment of one sample.
std::size_t OVXXCdrInterpreterPrograms_getSampleSize(const OVXXCdrInterpreterPrograms *self);
std::size_t OVXXCdrInterpreterPrograms_getSampleAlignment(const OVXXCdrInterpreterPrograms *self);
// Whether the type has key members of its own (or, for a value type, in its base).
bool OVXXCdrInterpreterPrograms_isKeyed(const OVXXCdrInterpreterPrograms *self);

// For readers that walk samples themselves. The in-memory size of a value
// of tc, a type reached from the programs' type (aliases followed); and where
// member index of the aggregate tc lies in one of its values: the offset from
// the value's start and whether the place holds a pointer to the member's
// object. A value type numbers its own members from 0 after its base's, and
// its base's members lie at the same offsets in both; a union's cases share
// the place after the discriminator, which is at offset 0. False when tc is
// not part of the programs or the index is out of range.
bool OVXXCdrInterpreterPrograms_getTypeSize(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                            std::size_t *size);
bool OVXXCdrInterpreterPrograms_getMemberPlace(const OVXXCdrInterpreterPrograms *self, const DDS_TypeCode *tc,
                                               DDS_UnsignedLong index, std::uint32_t *offset, bool *pointer);

// Samples. initialize expects storage of the sample size and sets every
// field to its default (strings empty, sequences empty, optional members
// absent, pointer members allocated); finalize releases what initialize and
// the other operations allocated; copy needs an initialized destination.
bool OVXXCdrSample_initialize(const OVXXCdrInterpreterPrograms *programs, void *sample);
void OVXXCdrSample_finalize(const OVXXCdrInterpreterPrograms *programs, void *sample);
bool OVXXCdrSample_copy(const OVXXCdrInterpreterPrograms *programs, void *dst, const void *src);
// Structural equality of two samples (absent optionals equal each other).
bool OVXXCdrSample_equals(const OVXXCdrInterpreterPrograms *programs, const void *left, const void *right);

// Serializes a sample (or its key only) into stream at its position.
bool OVXXCdrSample_serializeToStream(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                     OVXCdrStream &stream, bool keyOnly);
bool OVXXCdrSample_deserializeFromStream(const OVXXCdrInterpreterPrograms *programs, void *sample, OVXCdrStream &stream,
                                         bool keyOnly);

// Whole payloads: the 4-byte encapsulation header, then the sample. NULL
// buffer with capacity 0 measures: *length receives the bytes written (or
// that would be written).
bool OVXXCdrSample_serialize(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                             std::uint16_t encapsulationId, bool keyOnly, unsigned char *buffer, std::size_t capacity,
                             std::size_t *length);
// The encapsulation is taken from the header.
bool OVXXCdrSample_deserialize(const OVXXCdrInterpreterPrograms *programs, void *sample, const unsigned char *buffer,
                               std::size_t length, bool keyOnly);

// Serialized sizes. The maximum sets *overflow when the type is unbounded
// or its maximum exceeds OVXXCDR_MAX_SERIALIZED_SIZE; the minimum is what
// the smallest sample takes. currentAlignment is the stream position the
// sample starts at (ignored with the header, which restarts alignment).
constexpr std::uint32_t OVXXCDR_MAX_SERIALIZED_SIZE = 0x7FFFFBFFu;
std::uint32_t OVXXCdrSample_getMaxSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment, bool *overflow);
std::uint32_t OVXXCdrSample_getMinSerializedSize(const OVXXCdrInterpreterPrograms *programs,
                                                 std::uint16_t encapsulationId, bool keyOnly, bool includeHeader,
                                                 std::uint32_t currentAlignment);

// The key hash of DDS-XTypes: the key members serialized as XCDR2 big
// endian with every type taken as final; that image zero-padded when the
// type's maximum key size is at most 16 bytes, else its MD5 (also when
// forceDigest is set, as an endpoint may ask). An unkeyed type's hash is
// all zeros.
bool OVXXCdrSample_computeKeyHash(const OVXXCdrInterpreterPrograms *programs, const void *sample,
                                  unsigned char hash[16], bool forceDigest = false);

// ------------------------------------------------------------ layout view
//
// Read-only access to the layouts the programs made, for code that reaches
// members of a sample by type at run time (dynamic data). A layout is the
// interpreter's own node: its pointer stays valid as long as the programs.
struct OVXXCdrLayout;

enum class OVXXCdrLayoutKind : std::uint8_t { Primitive, Enum, String, Wstring, Sequence, Array, Struct, Union };

struct OVXXCdrLayoutMember {
    const char *name;
    std::uint32_t offset;
    const OVXXCdrLayout *type;
    bool key;
    bool optional;
    bool pointer;  // the sample holds a pointer to the member's object (NULL when absent)
    const DDS_Long *labels;
    std::uint32_t labelCount;
};

constexpr std::uint32_t OVXXCDR_LAYOUT_UNBOUNDED = UINT32_MAX;

const OVXXCdrLayout *OVXXCdrInterpreterPrograms_getLayout(const OVXXCdrInterpreterPrograms *programs);
OVXXCdrLayoutKind OVXXCdrLayout_getKind(const OVXXCdrLayout *self);
// The type code the node was made from (aliases resolved).
const DDS_TypeCode *OVXXCdrLayout_getTypeCode(const OVXXCdrLayout *self);
// Primitives: their kind; enumerations: DDS_TK_LONG.
DDS_TCKind OVXXCdrLayout_getPrimitiveKind(const OVXXCdrLayout *self);
std::uint32_t OVXXCdrLayout_getSize(const OVXXCdrLayout *self);
// Strings and sequences: the bound, OVXXCDR_LAYOUT_UNBOUNDED when none.
std::uint32_t OVXXCdrLayout_getBound(const OVXXCdrLayout *self);
// Arrays: the elements over all dimensions.
std::uint32_t OVXXCdrLayout_getElementCount(const OVXXCdrLayout *self);
const OVXXCdrLayout *OVXXCdrLayout_getElement(const OVXXCdrLayout *self);
// Structures (base members first) and unions (their cases).
std::uint32_t OVXXCdrLayout_getMemberCount(const OVXXCdrLayout *self);
OVXXCdrLayoutMember OVXXCdrLayout_getMember(const OVXXCdrLayout *self, std::uint32_t index);
OVXXCdrLayoutMember OVXXCdrLayout_getDiscriminator(const OVXXCdrLayout *self);
bool OVXXCdrLayout_isKeyed(const OVXXCdrLayout *self);
// Unions: the index of the default case, -1 when none.
DDS_Long OVXXCdrLayout_getDefaultIndex(const OVXXCdrLayout *self);
// Unions: the case a discriminator value selects (-1 when none), the
// discriminator at p widened to 64 bits, and the switch to another value
// (the old case released, the new one initialized).
DDS_Long OVXXCdrLayout_getSelectedCase(const OVXXCdrLayout *self, std::int64_t discriminator);
std::int64_t OVXXCdrLayout_getDiscriminatorValue(const OVXXCdrLayout *self, const void *p);
bool OVXXCdrLayout_selectCase(const OVXXCdrLayout *self, void *p, std::int64_t discriminator);
// Objects of the node: as the sample operations above, for one value.
bool OVXXCdrLayout_initialize(const OVXXCdrLayout *self, void *p);
void OVXXCdrLayout_finalize(const OVXXCdrLayout *self, void *p);
bool OVXXCdrLayout_copy(const OVXXCdrLayout *self, void *dst, const void *src);
bool OVXXCdrLayout_equals(const OVXXCdrLayout *self, const void *left, const void *right);
void *OVXXCdrLayout_newObject(const OVXXCdrLayout *self);
void OVXXCdrLayout_deleteObject(const OVXXCdrLayout *self, void *object);
// Sequences: room for count initialized elements (the length is left), and
// the address of element i.
bool OVXXCdrLayout_reserveSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count);
// Room for count elements keeping the elements it holds (a larger buffer,
// when one is needed, takes them over unchanged).
bool OVXXCdrLayout_growSequence(const OVXXCdrLayout *self, void *sequence, std::uint32_t count);
void *OVXXCdrLayout_getSequenceElement(const OVXXCdrLayout *self, const void *sequence, std::uint32_t index);
