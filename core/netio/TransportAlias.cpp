// The table of builtin transports and the alias matching over it.
#include "core/netio/TransportAlias.h"

#include <strings.h>

#include <cstring>

#include "dds_c/dds_c_transport.h"

namespace {

// The order of the rows is the order that OVXNetioTransportAlias_getBuiltins hands out and its
// header promises, so a new transport must be placed with that in mind.
const OVXNetioTransportAlias kBuiltins[] = {
    {"builtin.intra", "intra", kOVXNetioBuiltinIntra, KLUV_TRANSPORT_CLASSID_INTRA, 32},
    {"builtin.shmem", "shmem", kOVXNetioBuiltinShmem, KLUV_TRANSPORT_CLASSID_SHMEM, 32},
    {"builtin.udpv4", "udpv4", kOVXNetioBuiltinUdpv4, KLUV_TRANSPORT_CLASSID_UDPv4, 32},
    {"builtin.udpv4_wan", "udpv4_wan", kOVXNetioBuiltinUdpv4Wan, KLUV_TRANSPORT_CLASSID_UDPv4_WAN, 128},
    {"builtin.udpv6", "udpv6", kOVXNetioBuiltinUdpv6, KLUV_TRANSPORT_CLASSID_UDPv6, 128},
};

// Compares a counted piece of text, which needs no terminator, with a whole string. The lengths
// are compared first, so a mere prefix never matches: "UDPv4" with length 5 equals "udpv4" but not
// "udpv4_wan", whose length is 9.
bool sameText(const char *name, std::size_t length, const char *text) {
    return std::strlen(text) == length && strncasecmp(name, text, length) == 0;
}

}  // namespace

const OVXNetioTransportAlias *OVXNetioTransportAlias_getBuiltins(std::size_t *count) {
    *count = sizeof(kBuiltins) / sizeof(kBuiltins[0]);
    return kBuiltins;
}

const OVXNetioTransportAlias *OVXNetioTransportAlias_lookup(const char *alias) {
    if (alias == nullptr) {
        return nullptr;
    }
    for (const auto &row : kBuiltins) {
        if (strcasecmp(alias, row.alias) == 0 || strcasecmp(alias, row.shortName) == 0) {
            return &row;
        }
    }
    return nullptr;
}

bool OVXNetioTransportAlias_matches(const char *name, std::size_t nameLength, const char *alias) {
    if (name == nullptr || alias == nullptr) {
        return false;
    }
    if (sameText(name, nameLength, alias)) {
        return true;
    }
    const std::size_t prefix = std::strlen(OVX_NETIO_ALIAS_PREFIX);
    // The prefix is tested before it is skipped, so that alias + prefix stays inside the string.
    // For "builtin.shmem" the first 8 characters go and "shmem" is left to compare.
    return strncasecmp(alias, OVX_NETIO_ALIAS_PREFIX, prefix) == 0 && sameText(name, nameLength, alias + prefix);
}
