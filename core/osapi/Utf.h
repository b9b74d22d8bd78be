// UTF-8 and UTF-16 helpers of the core layer, used by the text escapers.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

// Length in bytes (1 to 4) of the UTF-8 sequence that starts at s, or 0 when
// it does not start a valid one. The check stops at the first byte that is
// not a continuation byte, so a sequence cut short by the terminating NUL is
// invalid and nothing past the NUL is read. Overlong forms, encoded
// surrogates and code points above U+10FFFF are invalid.
int OVXOsapiUtility_stringUtf8ValidateChar(const char *s);

// Decodes the valid UTF-8 sequence at s into *codepoint and returns the
// number of bytes it took; 0 (and *codepoint untouched) when it is not
// valid.
int OVXOsapiUtility_stringUtf8ToCodepoint(DDS_UnsignedLong *codepoint, const char *s);

// Splits a code point from U+10000 to U+10FFFF into its UTF-16 surrogate
// pair. Returns false, writing nothing, for any other value.
bool OVXOsapiUtility_stringUtf16ToSurrogatePair(DDS_UnsignedShort *high, DDS_UnsignedShort *low,
                                                DDS_UnsignedLong codepoint);
