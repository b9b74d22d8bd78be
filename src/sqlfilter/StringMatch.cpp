// The pattern matcher of LIKE and MATCH. A pattern is a list of
// alternatives separated by ','; in each, '%' and '*' match any run of
// characters, '_' and '?' one character, "[...]" one character of a class
// (ranges a-z, negated by a leading '!' or '^'), and, when escapes are
// allowed, '\' makes the next character literal. Characters are code
// points: UTF-8 sequences in 8-bit text, 16-bit units in wide text.
#include <cstddef>
#include <cstdint>

#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

struct Text {
    const void *base;
    bool wide;

    // The code point at i (0 at the end) and the index after it.
    std::uint32_t at(std::size_t i, std::size_t *next) const {
        if (wide) {
            *next = i + 1;
            return static_cast<const DDS_Wchar *>(base)[i];
        }
        const auto *s = static_cast<const unsigned char *>(base);
        const unsigned char c = s[i];
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? (c < 0xF0 ? 2 : 0) : c >= 0xC0 ? 1 : 0;
        std::uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + static_cast<std::size_t>(k)] & 0xC0u) != 0x80u) {
                // Not a valid sequence: the byte stands alone.
                *next = i + 1;
                return c;
            }
            cp = cp << 6 | (s[i + static_cast<std::size_t>(k)] & 0x3Fu);
        }
        *next = i + 1 + static_cast<std::size_t>(extra);
        return cp;
    }
};

// Whether the class starting after '[' at p holds c; *end is the index
// after the closing ']' (0 when the class is not closed).
bool classHolds(const Text &pattern, std::size_t p, std::size_t patternEnd, std::uint32_t c, bool escapes,
                std::size_t *end) {
    std::size_t next;
    bool negate = false;
    std::uint32_t ch = pattern.at(p, &next);
    if (p < patternEnd && (ch == '!' || ch == '^')) {
        negate = true;
        p = next;
    }
    bool found = false;
    bool first = true;
    while (p < patternEnd) {
        ch = pattern.at(p, &next);
        if (ch == ']' && !first) {
            *end = next;
            return found != negate;
        }
        first = false;
        if (escapes && ch == '\\' && next < patternEnd) {
            p = next;
            ch = pattern.at(p, &next);
        }
        std::uint32_t low = ch;
        std::uint32_t high = ch;
        std::size_t after;
        if (next < patternEnd && pattern.at(next, &after) == '-' && after < patternEnd) {
            std::size_t afterHigh;
            const std::uint32_t h = pattern.at(after, &afterHigh);
            if (h != ']') {
                high = h;
                next = afterHigh;
            }
        }
        if (c >= low && c <= high) {
            found = true;
        }
        p = next;
    }
    *end = 0;
    return false;
}

// Glob matching of value against pattern[p, patternEnd), with backtracking
// to the last run wildcard only (linear in practice).
bool matchOne(const Text &value, const Text &pattern, std::size_t p, std::size_t patternEnd, bool escapes) {
    std::size_t v = 0;
    std::size_t starP = SIZE_MAX;
    std::size_t starV = 0;
    for (;;) {
        std::size_t vNext;
        const std::uint32_t c = value.at(v, &vNext);
        if (p < patternEnd) {
            std::size_t pNext;
            std::uint32_t pc = pattern.at(p, &pNext);
            if (pc == '%' || pc == '*') {
                starP = pNext;
                starV = v;
                p = pNext;
                continue;
            }
            if (c != 0) {
                bool ok;
                std::size_t after = pNext;
                if (pc == '_' || pc == '?') {
                    ok = true;
                } else if (pc == '[') {
                    ok = classHolds(pattern, pNext, patternEnd, c, escapes, &after);
                    if (after == 0) {
                        ok = c == '[';
                        after = pNext;
                    }
                } else {
                    if (escapes && pc == '\\' && pNext < patternEnd) {
                        pc = pattern.at(pNext, &after);
                    }
                    ok = pc == c;
                }
                if (ok) {
                    p = after;
                    v = vNext;
                    continue;
                }
            }
        } else if (c == 0) {
            return true;
        }
        if (starP == SIZE_MAX) {
            return false;
        }
        // Let the last run wildcard take one more character.
        std::size_t skip;
        if (value.at(starV, &skip) == 0) {
            return false;
        }
        starV = skip;
        v = starV;
        p = starP;
    }
}

}  // namespace

bool DDS_SqlFilter_matchI(const void *value, int value_wide, const void *pattern, int pattern_wide, bool escapes) {
    const Text v{value, value_wide != 0};
    const Text p{pattern, pattern_wide != 0};
    std::size_t start = 0;
    std::size_t i = 0;
    for (;;) {
        std::size_t next;
        const std::uint32_t c = p.at(i, &next);
        if (c == 0 || c == ',') {
            if (matchOne(v, p, start, i, escapes)) {
                return true;
            }
            if (c == 0) {
                return false;
            }
            start = next;
        } else if (escapes && c == '\\') {
            // An escaped character (',' included) stays in the alternative.
            std::size_t after;
            if (p.at(next, &after) != 0) {
                next = after;
            }
        }
        i = next;
    }
}
