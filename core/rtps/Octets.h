// Loads and stores of wire integers in an explicit byte order, for the
// codec's cursors. Big-endian words go through the GUID helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/osapi/Guid.h"

inline std::uint16_t MIGRtpsOctets_load16(const std::uint8_t *p, bool littleEndian) {
    return littleEndian ? static_cast<std::uint16_t>(p[0] | (p[1] << 8))
                        : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t MIGRtpsOctets_load32(const std::uint8_t *p, bool littleEndian) {
    if (!littleEndian) {
        return OVXOsapiGuid_readWordBigEndian(p);
    }
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void MIGRtpsOctets_store16(std::uint8_t *p, std::uint16_t v, bool littleEndian) {
    p[littleEndian ? 0 : 1] = static_cast<std::uint8_t>(v);
    p[littleEndian ? 1 : 0] = static_cast<std::uint8_t>(v >> 8);
}

inline void MIGRtpsOctets_store32(std::uint8_t *p, std::uint32_t v, bool littleEndian) {
    if (!littleEndian) {
        OVXOsapiGuid_writeWordBigEndian(v, p);
        return;
    }
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
