// The builtin transports by alias: their aliases ("builtin." followed by a
// short name), builtin-mask bits, locator class ids and address sizes.
#pragma once

#include <cstddef>

#include "dds_c/dds_c_types.h"

#define OVX_NETIO_ALIAS_PREFIX "builtin."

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
