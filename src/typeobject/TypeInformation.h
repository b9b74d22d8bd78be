// The standard TypeInformation of a type: the identifiers (hashes of the
// serialized type objects) that endpoint announcements carry so that a
// peer can tell whether it knows the type without asking for it. The types
// of this process's endpoints are kept by their identifiers, so that a
// remote endpoint that announces one of them is shown with its type and a
// peer that asks for one is answered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

// A hashed TypeIdentifier (EK_MINIMAL 0xF1 or EK_COMPLETE 0xF2 and 14
// octets of hash) with the size of the type object it names. A type on a
// cycle is named by its strongly connected component instead (kind
// TI_STRONGLY_CONNECTED_COMPONENT 0xB0): the component's hash, of
// equivalence kind sccKind, its length and the type's index in it.
struct DDS_TypeIdentifierWithSizeI {
    DDS_Octet kind = 0;
    std::array<DDS_Octet, 14> hash{};
    std::uint32_t serializedSize = 0;
    DDS_Octet sccKind = 0;
    std::int32_t sccLength = 0;
    std::int32_t sccIndex = 0;

    bool operator==(const DDS_TypeIdentifierWithSizeI &o) const {
        return kind == o.kind && hash == o.hash && serializedSize == o.serializedSize && sccKind == o.sccKind &&
               sccLength == o.sccLength && sccIndex == o.sccIndex;
    }
};

// One member of a TypeInformation: the type's identifier and those of the
// types it depends on (count is what the sender says there are; the list
// may hold fewer).
struct DDS_TypeIdentifierWithDependenciesI {
    bool present = false;
    DDS_TypeIdentifierWithSizeI type;
    std::int32_t dependentCount = 0;
    std::vector<DDS_TypeIdentifierWithSizeI> dependencies;
};

struct DDS_TypeInformationI {
    DDS_TypeIdentifierWithDependenciesI minimal;
    DDS_TypeIdentifierWithDependenciesI complete;
};

// The TypeInformation of tc, XCDR2 little endian: the minimal and the
// complete identifiers of its type objects, each with those of the types
// it depends on. Empty when tc has no type object or memory ran out. The
// type's objects are kept from then on (one copy per distinct type) for
// the lookups below.
std::vector<DDS_Octet> DDS_TypeInformation_fromTypeCodeI(const DDS_TypeCode *tc);

// Reads a serialized TypeInformation in either byte order; members it
// does not hold are left absent. False when it is malformed.
bool DDS_TypeInformation_parseI(const DDS_Octet *data, std::size_t length, DDS_TypeInformationI *out);

// The complete identifier (14 octets of hash) a serialized TypeInformation
// names, in either byte order; false when it names none or is malformed.
bool DDS_TypeInformation_completeHashI(const DDS_Octet *data, std::size_t length, DDS_Octet hash[14]);

// A new type object of a type of this process that information names, to
// be deleted with DDS_TypeObject_delete; NULL when none is known.
DDS_TypeObject *DDS_TypeInformation_findTypeObjectI(const std::vector<DDS_Octet> &information);

// The serialized type object (minimal or complete) of a type of this
// process by its identifier; false when none is known.
bool DDS_TypeInformation_findObjectI(DDS_Octet kind, const DDS_Octet hash[14], std::vector<DDS_Octet> *object);

// The identifiers of the types a type of this process depends on; false
// when the type is not known.
bool DDS_TypeInformation_findDependenciesI(DDS_Octet kind, const DDS_Octet hash[14],
                                           std::vector<DDS_TypeIdentifierWithSizeI> *dependencies);

// The same lookups by a whole identifier, hashed or of a strongly
// connected component (its size is not looked at).
bool DDS_TypeInformation_findObjectI(const DDS_TypeIdentifierWithSizeI &id, std::vector<DDS_Octet> *object);
bool DDS_TypeInformation_findDependenciesI(const DDS_TypeIdentifierWithSizeI &id,
                                           std::vector<DDS_TypeIdentifierWithSizeI> *dependencies);
// Keeps a type object a peer sent (standard XCDR2, DHEADER first) under
// its identifier, so that the lookups above find it: false when its hash
// is not the identifier's or the heap ran out.
bool DDS_TypeInformation_learnObjectI(DDS_Octet kind, const DDS_Octet hash[14], const DDS_Octet *object,
                                      std::size_t length);
// The identifiers of the types a learned type depends on, as its peer
// announced them.
bool DDS_TypeInformation_learnDependenciesI(DDS_Octet kind, const DDS_Octet hash[14],
                                            const std::vector<DDS_TypeIdentifierWithSizeI> &dependencies);
