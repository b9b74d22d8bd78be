// The core's property list: the record through which QoS properties, builtin
// topic data and discovery data enter and leave the core, and the parsers
// that read property values.
#pragma once

#include <cstddef>

#include "core/vers/Version.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_types.h"

// One property. The strings belong to whoever filled the element.
struct PRESProperty {
    char *name;
    char *value;
    DDS_Long propagate;
};
static_assert(sizeof(void *) != 8 || sizeof(PRESProperty) == 24, "core property element is 24 bytes");

// A list of properties: maximum elements at `elements`, `length` in use.
// When the list was laid out in one buffer, the string space follows the
// elements; otherwise both words are zero.
struct PRESSequenceProperty {
    DDS_Long maximum;
    DDS_Long length;
    PRESProperty *elements;
    char *stringBuffer;
    std::size_t stringBufferSize;
};

// Lays a list out in buffer (at least n * sizeof(PRESProperty) + s bytes,
// aligned for pointers): n elements, then s bytes of string space. The
// list is empty (length 0) with maximum n.
void PRESSequenceProperty_initializeFromBuffer(PRESSequenceProperty *self, DDS_Long n, std::size_t s, void *buffer);

// Places text (NULL: *slot becomes NULL) in string space of capacity bytes
// after the *used bytes taken, and counts it in *used; false when it does
// not fit.
bool PRESSequenceProperty_placeString(char **slot, const char *text, char *space, std::size_t capacity,
                                      std::size_t *used);

// A duration written as seconds, optionally with a decimal fraction
// ("2", "0.25", "1.000000001"): returns 1 and fills *out, or 0 (out
// untouched) when the text is not such a number or is out of range.
int PRESSequenceProperty_parseDurationString(const char *text, DDS_Duration_t *out);

// A product version {major, minor, release, revision}.
struct PRESProductVersion {
    DDS_Octet major;
    DDS_Octet minor;
    DDS_Octet release;
    DDS_Octet revision;
};

// The product version this library announces: the core's version, whose
// release is a digit character there and a number here.
inline constexpr PRESProductVersion PRES_PRODUCT_VERSION = {
    VERS_CORE_MAJOR, VERS_CORE_MINOR, static_cast<DDS_Octet>(VERS_CORE_RELEASE - '0'), VERS_CORE_BUILD};

// Parses "major.minor[.release[.revision]]" (each 0 to 255; missing parts
// are 0). Returns 1 on success; 0 leaves *out untouched.
int PRESProductVersion_fromString(PRESProductVersion *out, const char *text);
// Negative, 0 or positive as left is older than, equal to or newer than right.
int PRESProductVersion_compare(const PRESProductVersion *left, const PRESProductVersion *right);
