// The core's printer of one type-code declaration.
#pragma once

#include "dds_c/dds_c_typecode.h"

// With buffer NULL, stores in *length the bytes the declaration needs (its
// NUL included). With a buffer, writes the declaration and its NUL and sets
// *length to the bytes written; when *length is too small it stores the
// needed length there and fails without writing.
bool OVXCdrTypeCodePrint_to_string_w_format(const DDS_TypeCode *tc, char *buffer, DDS_UnsignedLong *length,
                                            const DDS_TypeCodeTextFormat *format);
