// The standard TypeInformation of a type: the identifiers (hashes of the
// serialized type objects) that endpoint announcements carry so that a
// peer can tell whether it knows the type without asking for it. The types
// of this process's endpoints are kept by their identifier, so that a
// remote endpoint that announces one of them is shown with its type.
#pragma once

#include <cstddef>
#include <vector>

#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

// The TypeInformation of tc, XCDR2 little endian: the complete identifier
// of its type object with those of the types it depends on. This library
// builds complete type objects only, so the minimal member is left out (a
// reader of the mutable TypeInformation takes it as "no identifier").
// Empty when tc has no type object or memory ran out. The type is kept
// from then on (one copy per distinct type) for
// DDS_TypeInformation_findTypeObjectI.
std::vector<DDS_Octet> DDS_TypeInformation_fromTypeCodeI(const DDS_TypeCode *tc);

// The complete identifier (14 octets of hash) a serialized TypeInformation
// names, in either byte order; false when it names none or is malformed.
bool DDS_TypeInformation_completeHashI(const DDS_Octet *data, std::size_t length, DDS_Octet hash[14]);

// A new type object of a type of this process that information names, to
// be deleted with DDS_TypeObject_delete; NULL when none is known.
DDS_TypeObject *DDS_TypeInformation_findTypeObjectI(const std::vector<DDS_Octet> &information);
