// Whole-text number parsing and name searches for the configuration
// readers; the closest valid name is chosen by edit distance so that an
// error can suggest it.
#include "core/reda/StringConvert.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Parses the whole text with strtoll/strtoull rules but without the blanks
// and partial parses those accept.
template <typename T>
int parseWhole(const char *text, T *out) {
    // strtoll and strtoull skip leading blanks, so a blank must be refused here. The cast keeps
    // bytes above 127 from reaching isspace as negative values, which is undefined.
    if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text))) {
        return 0;
    }
    const bool negative = text[0] == '-';
    if constexpr (std::is_unsigned_v<T>) {
        // strtoull accepts a minus sign and negates in unsigned arithmetic: with 64 bits,
        // "-18446744073709551615" would come back as 1 and pass the range check.
        if (negative) {
            return 0;
        }
    }
    char *end = nullptr;
    // The library sets errno on overflow but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    if constexpr (std::is_unsigned_v<T>) {
        // Base 0 takes the radix from the prefix: "0x10" gives 16 and "010" gives 8.
        unsigned long long v = std::strtoull(text, &end, 0);
        if (errno != 0 || end == text || *end != '\0' || v > std::numeric_limits<T>::max()) {
            return 0;
        }
        *out = static_cast<T>(v);
    } else {
        long long v = std::strtoll(text, &end, 0);
        if (errno != 0 || end == text || *end != '\0' || v < std::numeric_limits<T>::min() ||
            v > std::numeric_limits<T>::max()) {
            return 0;
        }
        *out = static_cast<T>(v);
    }
    return 1;
}

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the distance table is enough: after round i, row[j] is the distance between the
    // first i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the previous round's value before it is overwritten; it becomes the diagonal
            // of the next column.
            std::size_t above = row[j];
            std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // The cheapest of a deletion, an insertion, and a match or substitution. For "ab"
            // against "b" the last cell goes from 1 to 1: b matches b at no cost on top of the
            // diagonal 1.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

int REDAString_strToLong(const char *text, DDS_Long *out) { return parseWhole(text, out); }
int REDAString_strToUnsignedLong(const char *text, DDS_UnsignedLong *out) { return parseWhole(text, out); }
int REDAString_strToLongLong(const char *text, DDS_LongLong *out) { return parseWhole(text, out); }

const char *REDAString_iFindSubString(const char *haystack, const char *needle) {
    if (haystack == nullptr || needle == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::strlen(needle);
    for (const char *p = haystack;; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] != '\0' && lower(p[i]) == lower(needle[i])) {
            ++i;
        }
        // Tested before the end of haystack, so that an empty needle is found even in an empty
        // haystack.
        if (i == n) {
            return p;
        }
        if (*p == '\0') {
            return nullptr;
        }
    }
}

// NULL and "" are equal here, whereas REDAString_strcmp orders NULL first.
int REDAString_compare(const char *left, const char *right) {
    return std::strcmp(left != nullptr ? left : "", right != nullptr ? right : "");
}

int REDAString_validateName(const char *name, const char *const *list, const char **closest, int *distance) {
    const char *best = nullptr;
    std::size_t bestDistance = 0;
    const std::string_view key = name != nullptr ? name : "";
    try {
        for (const char *const *entry = list; entry != nullptr && *entry != nullptr && **entry != '\0'; ++entry) {
            // An exact match leaves *closest and *distance unwritten. A name that differs only in
            // case does not match, but can be suggested with distance 0.
            if (key == *entry) {
                return 1;
            }
            // Distances are computed only when a suggestion is wanted; with closest NULL,
            // *distance becomes -1.
            if (closest != nullptr) {
                std::size_t d = editDistance(key, *entry);
                if (best == nullptr || d < bestDistance) {
                    best = *entry;
                    bestDistance = d;
                }
            }
        }
    } catch (...) {
        best = nullptr;  // no room for the distance row: no suggestion
    }
    if (closest != nullptr) {
        *closest = best;
    }
    if (distance != nullptr) {
        *distance = best != nullptr ? static_cast<int>(std::min<std::size_t>(bestDistance, 0x7fffffff)) : -1;
    }
    return 0;
}
