// The builtin transports by alias: their aliases ("builtin." followed by a
// short name), builtin-mask bits, locator class ids and address sizes.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

#define OVX_NETIO_ALIAS_PREFIX "builtin."

// The builtin-transport mask bits, one per builtin transport; they also
// name the kind of a builtin transport record.
inline constexpr DDS_UnsignedLong kOVXNetioBuiltinUdpv4 = 0x01u;
inline constexpr DDS_UnsignedLong kOVXNetioBuiltinShmem = 0x02u;
inline constexpr DDS_UnsignedLong kOVXNetioBuiltinIntra = 0x04u;
inline constexpr DDS_UnsignedLong kOVXNetioBuiltinUdpv6 = 0x08u;
inline constexpr DDS_UnsignedLong kOVXNetioBuiltinUdpv4Wan = 0x10u;

struct OVXNetioTransportAlias {
    const char *alias;      // "builtin.udpv4"
    const char *shortName;  // "udpv4"
    DDS_UnsignedLong mask;  // builtin-transport mask bit
    DDS_Long classId;       // kind of the transport's locators
    // Bits of the 128-bit address that the transport uses for its own
    // addresses; the rest is its network address.
    DDS_Long addressBitCount;
};

// The builtin transports in the order intra, shmem, udpv4, udpv4_wan, udpv6.
const OVXNetioTransportAlias *OVXNetioTransportAlias_getBuiltins(std::size_t *count);

// The builtin transport named by alias, compared without regard to case
// with the full alias and then with the short name; NULL when none.
const OVXNetioTransportAlias *OVXNetioTransportAlias_lookup(const char *alias);

// Whether name stands for the transport registered as alias: the same text
// without regard to case, or the short name of a "builtin." alias.
bool OVXNetioTransportAlias_matches(const char *name, std::size_t nameLength, const char *alias);
