// The property list's layout in one buffer and the parsers of the values
// that properties carry (durations, product versions).
#include "core/pres/Property.h"

#include <cctype>
#include <cstring>

#include "core/reda/StringConvert.h"

void PRESSequenceProperty_initializeFromBuffer(PRESSequenceProperty *self, DDS_Long n, std::size_t s, void *buffer) {
    self->maximum = n;
    self->length = 0;
    self->elements = static_cast<PRESProperty *>(buffer);
    // The string space begins right after the n elements, so with n = 2 and 24-byte elements it
    // starts 48 bytes into the buffer.
    self->stringBuffer = static_cast<char *>(buffer) + static_cast<std::size_t>(n) * sizeof(PRESProperty);
    self->stringBufferSize = s;
}

bool PRESSequenceProperty_placeString(char **slot, const char *text, char *space, std::size_t capacity,
                                      std::size_t *used) {
    if (text == nullptr) {
        *slot = nullptr;
        return true;
    }
    const std::size_t size = std::strlen(text) + 1;
    // The subtraction is unsigned and relies on *used never exceeding capacity, which holds
    // because *used grows only after this check passes. size includes the terminator, so "abc"
    // needs 4 free bytes. On failure *slot and *used keep their values.
    if (space == nullptr || capacity - *used < size) {
        return false;
    }
    *slot = space + *used;
    std::memcpy(*slot, text, size);
    *used += size;
    return true;
}

int PRESSequenceProperty_parseDurationString(const char *text, DDS_Duration_t *out) {
    // Requiring a leading digit rejects empty text, signs, leading spaces and forms such as ".5".
    if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text))) {
        return 0;
    }
    long long sec = 0;
    const char *p = text;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        sec = sec * 10 + (*p - '0');
        // Testing after each digit keeps sec small enough that the next multiplication cannot
        // overflow; 2147483647 passes and 2147483648 is refused.
        if (sec > 0x7fffffff) {
            return 0;
        }
    }
    unsigned long nanosec = 0;
    if (*p == '.') {
        ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            return 0;
        }
        // The first fraction digit is worth 100000000 ns and each later one a tenth of that, so
        // "0.25" gives 200000000 + 50000000 = 250000000.
        unsigned long scale = 100000000ul;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            // The scale reaches 0 after nine digits, so a tenth is refused even if it is a zero.
            if (scale == 0) {
                return 0;  // finer than a nanosecond
            }
            nanosec += static_cast<unsigned long>(*p - '0') * scale;
            scale /= 10;
        }
    }
    if (*p != '\0') {
        return 0;
    }
    out->sec = static_cast<DDS_Long>(sec);
    out->nanosec = static_cast<DDS_UnsignedLong>(nanosec);
    return 1;
}

int PRESProductVersion_fromString(PRESProductVersion *out, const char *text) {
    if (out == nullptr || text == nullptr) {
        return 0;
    }
    DDS_Octet parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char *p = text;
    while (true) {
        // The count test stops a fifth part before it could be written past parts; the digit test
        // refuses "", "1." and "1..2".
        if (count == 4 || !std::isdigit(static_cast<unsigned char>(*p))) {
            return 0;
        }
        unsigned value = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (value > 255) {
                return 0;
            }
        }
        parts[count++] = static_cast<DDS_Octet>(value);
        if (*p == '\0') {
            break;
        }
        if (*p++ != '.') {
            return 0;
        }
    }
    // "5" alone fails, while "5.1" yields {5, 1, 0, 0}.
    if (count < 2) {
        return 0;
    }
    *out = {parts[0], parts[1], parts[2], parts[3]};
    return 1;
}

int PRESProductVersion_compare(const PRESProductVersion *left, const PRESProductVersion *right) {
    const DDS_Octet a[4] = {left->major, left->minor, left->release, left->revision};
    const DDS_Octet b[4] = {right->major, right->minor, right->release, right->revision};
    for (int i = 0; i < 4; ++i) {
        // The first differing part decides, compared as a number, so 5.10 is newer than 5.9.
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}
