// The DDS-XTypes encoding of type objects: MINIMAL and COMPLETE TypeObjects
// written from type codes, COMPLETE ones read back into them, XCDR2 little endian, standalone
// (alignment from each object's first byte).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
// A new type code of the first object, read with the others as its
// library; NULL when the objects are malformed or incomplete.
DDS_TypeCode *OVXCdrTypeObject_toTypeCode(const DDS_TypeObject &object);
// The TypeObjectSeq encoding of all the objects, and its reading.
OVXCdrTypeObjectBlob OVXCdrTypeObject_serializeSeq(const DDS_TypeObject &object);
bool OVXCdrTypeObject_deserializeSeq(const unsigned char *data, std::size_t length, DDS_TypeObject &out);
OVXCdrEquivalenceHash OVXCdrTypeObject_hash(const OVXCdrTypeObjectBlob &blob);
// Whether every object reads as a complete type (its references found
// among the others) and the whole reads back from its own encoding: what
// a peer sends is taken only then.
bool OVXCdrTypeObject_validate(const DDS_TypeObject &object);

// Assignability over the type codes the objects convert to.
bool OVXCdrTypeCode_isAssignable(const DDS_TypeCode *reader, const DDS_TypeCode *writer,
                                 const OVXCdrTypeObjectAssignabilityProperty &property);
