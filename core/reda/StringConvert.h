// Text conversions and searches of the core layer used by configuration
// readers: whole-text numbers, case-insensitive substring search and the
// closest-name search over a list of valid names.
#pragma once

#include "dds_c/dds_c_types.h"

// The whole text as a number (optional sign, decimal digits or 0x and hex
// digits; no blanks, nothing after the digits, within the type's range).
// Returns 1 and writes *out on success; 0 leaves *out untouched.
int REDAString_strToLong(const char *text, DDS_Long *out);
int REDAString_strToUnsignedLong(const char *text, DDS_UnsignedLong *out);
int REDAString_strToLongLong(const char *text, DDS_LongLong *out);

// The first occurrence of needle in haystack ignoring ASCII case, or NULL
// (also for a NULL argument). An empty needle is found at the start.
const char *REDAString_iFindSubString(const char *haystack, const char *needle);

// strcmp with a NULL string counting as "".
int REDAString_compare(const char *left, const char *right);

// Looks name up in list, an array of names closed by an empty string.
// Returns 1 when name is an entry (exact comparison). Otherwise returns 0
// and, when closest is not NULL, writes the entry nearest to name by edit
// distance (ignoring case; the first of equals wins) with that distance, or
// NULL and -1 for an empty list.
int REDAString_validateName(const char *name, const char *const *list, const char **closest, int *distance);
