// Internal locator operations.
#pragma once

#include "dds_c/dds_c_infrastructure.h"

// Equal kind, port and address, and matching encapsulation lists (an empty
// list matches a list that names only one plain CDR encapsulation).
DDS_Boolean DDS_Locator_t_equals(const DDS_Locator_t *left, const DDS_Locator_t *right);
