// String tokens and comparison.
#include "core/reda/String.h"

#include <cstring>

// Counts and splits delimiter-separated tokens in place, without copying, and compares strings
// that may be NULL.
std::size_t REDAString_getTokenCount(const char *text, char delimiter) {
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    std::size_t count = 0;
    const char *p = text;
    for (; *p != '\0'; ++p) {
        if (*p == delimiter) {
            ++count;
        }
    }
    // The empty text has already returned, so p[-1] exists. "a,,b" has two delimiters and ends in
    // b, giving 3; "a," ends in its delimiter, giving 1.
    return p[-1] == delimiter ? count : count + 1;
}

const char *REDAString_getToken(std::size_t *length, const char *text, char delimiter) {
    const char *end = text;
    while (*end != '\0' && *end != delimiter) {
        ++end;
    }
    if (length != nullptr) {
        *length = static_cast<std::size_t>(end - text);
    }
    return *end == '\0' ? nullptr : end + 1;
}

int REDAString_strcmp(const char *left, const char *right) {
    if (left == nullptr || right == nullptr) {
        return (left != nullptr) - (right != nullptr);
    }
    return std::strcmp(left, right);
}
