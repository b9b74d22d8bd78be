// String operations internal to the library.
#pragma once

#include "dds_c/dds_c_string.h"

// TRUE when both are NULL, FALSE when exactly one is, else strcmp == 0.
DDS_Boolean DDS_String_equals(const char *a, const char *b);

// Fills a string member of builtin-topic data whose buffer the copy may not
// own. Returns FALSE only when a needed allocation fails (*dst unchanged).
DDS_Boolean DDS_String_safe_replace(char **dst, const char *src, const char *member_name);
