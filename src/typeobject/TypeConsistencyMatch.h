// Type consistency at matching: the function the core weighs a reader's
// and a writer's announced types with, and the type object an endpoint
// announces beside its TypeInformation.
#pragma once

#include <cstddef>
#include <vector>

#include "dds_c/dds_c_typecode.h"
#include "dds_c/dds_c_typeobject.h"

// Makes matching apply the readers' type-consistency policies; idempotent.
void DDS_TypeConsistency_installMatcherI();

// The serialized type object of tc as endpoints announce it; empty when tc
// has none or memory ran out.
std::vector<DDS_Octet> DDS_TypeConsistency_serializedTypeObjectI(const DDS_TypeCode *tc);

// A new type object (DDS_TypeObject_delete) of the type an endpoint
// announced: the object it sent when that reads back whole and is the type
// its TypeInformation names, else the one of the process's known types
// (its own, and those learned since from their owners) the information
// names; NULL when neither is had.
DDS_TypeObject *DDS_TypeConsistency_typeObjectI(const DDS_Octet *object, std::size_t objectLength,
                                                const DDS_Octet *information, std::size_t informationLength);
