#include "core/cdr/Md5.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/cdr/TypeCode.h"
#include "core/osapi/Heap.h"

// The digest is computed here rather than by a crypto library: every keyed
// write of a type whose key may exceed 16 bytes digests a key of a few dozen
// bytes, where a library's context set-up, copies and wiping of the context
// cost about half as much again as the one block itself.
namespace {

constexpr std::array<std::uint32_t, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Step I of the 64: the state's four words rotate roles every step, so
// that after the last step they are back in place.
template <std::size_t I>
[[gnu::always_inline]] inline void step(std::uint32_t (&v)[4], const std::uint32_t (&x)[16]) {
    constexpr std::size_t round = I / 16;
    constexpr std::size_t a = (64 - I) % 4, b = (65 - I) % 4, c = (66 - I) % 4, d = (67 - I) % 4;
    constexpr std::size_t word = round == 0   ? I % 16
                                 : round == 1 ? (5 * I + 1) % 16
                                 : round == 2 ? (3 * I + 5) % 16
                                              : (7 * I) % 16;
    std::uint32_t f;
    if constexpr (round == 0) {
        f = v[d] ^ (v[b] & (v[c] ^ v[d]));
    } else if constexpr (round == 1) {
        f = v[c] ^ (v[d] & (v[b] ^ v[c]));
    } else if constexpr (round == 2) {
        f = v[b] ^ v[c] ^ v[d];
    } else {
        f = v[c] ^ (v[b] | ~v[d]);
    }
    constexpr int s = kShift[round][I % 4];
    const std::uint32_t t = v[a] + f + kSine[I] + x[word];
    v[a] = v[b] + ((t << s) | (t >> (32 - s)));
}

template <std::size_t... I>
[[gnu::always_inline]] inline void steps(std::uint32_t (&v)[4], const std::uint32_t (&x)[16],
                                         std::index_sequence<I...>) {
    (step<I>(v, x), ...);
}

void block(std::uint32_t (&h)[4], const unsigned char *p) {
    std::uint32_t x[16];
    std::memcpy(x, p, sizeof x);
    if constexpr (std::endian::native != std::endian::little) {
        for (std::uint32_t &w : x) {
            w = (w >> 24) | ((w >> 8) & 0xff00) | ((w << 8) & 0xff0000) | (w << 24);
        }
    }
    std::uint32_t v[4] = {h[0], h[1], h[2], h[3]};
    steps(v, x, std::make_index_sequence<64>{});
    for (std::size_t i = 0; i < 4; ++i) {
        h[i] += v[i];
    }
}

}  // namespace

bool OVXCdrStream_computeMd5(const void *data, std::size_t length, unsigned char digest[16]) {
    if ((data == nullptr && length != 0) || digest == nullptr) {
        return false;
    }
    std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const auto *p = static_cast<const unsigned char *>(data);
    std::size_t left = length;
    for (; left >= 64; left -= 64, p += 64) {
        block(h, p);
    }
    // The rest, the 0x80 marker and the length in bits take one block, or
    // two when fewer than 9 bytes of the first remain.
    unsigned char tail[128] = {};
    if (left > 0) {
        std::memcpy(tail, p, left);
    }
    tail[left] = 0x80;
    const std::size_t tailSize = left < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(length) << 3;
    for (std::size_t i = 0; i < 8; ++i) {
        tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    block(h, tail);
    if (tailSize == 128) {
        block(h, tail + 64);
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(digest, h, sizeof h);
    } else {
        for (std::size_t i = 0; i < 16; ++i) {
            digest[i] = static_cast<unsigned char>(h[i / 4] >> (8 * (i % 4)));
        }
    }
    return true;
}

bool OVXCdrTypeCode_computeDigest(const DDS_TypeCode *tc, unsigned char digest[16]) {
    const DDS_UnsignedLong body = OVXCdrTypeCode_get_serialized_size(6, tc);
    if (body == 0) {
        return false;
    }
    const DDS_UnsignedLong size = body + 6;
    unsigned char *buffer = OVXOsapiHeap_allocateArray<unsigned char>(size, "OVXCdrTypeCodeStream");
    if (buffer == nullptr) {
        return false;
    }
    DDS_UnsignedLong written = 0;
    const bool ok = OVXCdrTypeCode_serialize(tc, buffer, size, &written) &&
                    OVXCdrStream_computeMd5(buffer, written, digest);
    OVXOsapiHeap_freeArray(buffer);
    return ok;
}
