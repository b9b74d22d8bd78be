// COMPLETE DDS-XTypes type objects read back into type codes (written by
// core/cdr/TypeObject.h), their validation and the assignability of the
// types they describe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cdr/TypeObject.h"
#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

// A new type code of the first object, read with the others as its
// library; NULL when the objects are malformed or incomplete.
DDS_TypeCode *OVXCdrTypeObject_toTypeCode(const DDS_TypeObject &object);
// Reads the TypeObjectSeq encoding (OVXCdrTypeObject_serializeSeq).
bool OVXCdrTypeObject_deserializeSeq(const unsigned char *data, std::size_t length, DDS_TypeObject &out);
// Whether every object reads as a complete type (its references found
// among the others) and the whole reads back from its own encoding: what
// a peer sends is taken only then.
bool OVXCdrTypeObject_validate(const DDS_TypeObject &object);

// Assignability over the type codes the objects convert to.
bool OVXCdrTypeCode_isAssignable(const DDS_TypeCode *reader, const DDS_TypeCode *writer,
                                 const OVXCdrTypeObjectAssignabilityProperty &property);
