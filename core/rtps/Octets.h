// The octet loads and stores of the CDR stream under the names the RTPS
// layer's users know them by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cdr/CdrStream.h"
#include "core/osapi/Guid.h"

inline std::uint16_t MIGRtpsOctets_load16(const std::uint8_t *p, bool littleEndian) {
    return OVXCdr_load16(p, littleEndian);
}
inline std::uint32_t MIGRtpsOctets_load32(const std::uint8_t *p, bool littleEndian) {
    return OVXCdr_load32(p, littleEndian);
}
inline void MIGRtpsOctets_store16(std::uint8_t *p, std::uint16_t v, bool littleEndian) {
    OVXCdr_store16(p, v, littleEndian);
}
inline void MIGRtpsOctets_store32(std::uint8_t *p, std::uint32_t v, bool littleEndian) {
    OVXCdr_store32(p, v, littleEndian);
}
