// Type consistency at matching: the function the core weighs a reader's
// and a writer's announced types with, and the type object an endpoint
// announces beside its TypeInformation.
#pragma once

#include <vector>

#include "dds_c/dds_c_typecode.h"

// Makes matching apply the readers' type-consistency policies; idempotent.
void DDS_TypeConsistency_installMatcherI();

// The serialized type object of tc as endpoints announce it; empty when tc
// has none or memory ran out.
std::vector<DDS_Octet> DDS_TypeConsistency_serializedTypeObjectI(const DDS_TypeCode *tc);
