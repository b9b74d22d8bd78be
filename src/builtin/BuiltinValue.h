// Helpers shared by the value types of the discovery samples.
#pragma once

#include "dds_c/dds_c_builtin.h"

// The same pointer, or both set with equal contents.
bool DDS_BuiltinString_equalsI(const char *left, const char *right);

// Frees *dst and makes it a heap copy of src (NULL for NULL). False when the
// copy of a set src fails; *dst is then NULL.
bool DDS_BuiltinString_replaceI(char **dst, const char *src);

// Logs the bad-parameter message naming the first missing argument (first,
// then second; a NULL second pointer with a NULL name is not checked) and
// returns false when one is missing.
bool DDS_Builtin_argumentsGivenI(const void *first, const char *firstName, const void *second, const char *secondName,
                                 const char *method);
