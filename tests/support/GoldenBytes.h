// Bytes as lower-case hex text and back: encodings pinned in tests read as
// one string each, and a difference shows where it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {

inline std::string hexOf(const void *data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto *p = static_cast<const std::uint8_t *>(data);
    std::string s;
    s.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

template <typename Container>
std::string hexOf(const Container &bytes) {
    return hexOf(bytes.data(), bytes.size());
}

// Spaces between the digits are ignored.
inline std::vector<std::uint8_t> bytesOf(const std::string &hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

}  // namespace golden
