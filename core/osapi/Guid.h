// The core's GUID: four 32-bit words in host byte order (host id, app id,
// instance id, object id). Its record is public (exported conversions take
// it); this header adds the byte-order helpers the library uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>

#include "dds_c/dds_c_guid.h"

static_assert(sizeof(MIGRtpsGuid) == 16, "core GUID layout");
static_assert(sizeof(PRESOctetGuid) == 16, "core octet GUID layout");

// The word whose big-endian form is the four octets at o.
constexpr std::uint32_t OVXOsapiGuid_readWordBigEndian(const DDS_Octet *o) {
    return (static_cast<std::uint32_t>(o[0]) << 24) | (static_cast<std::uint32_t>(o[1]) << 16) |
           (static_cast<std::uint32_t>(o[2]) << 8) | static_cast<std::uint32_t>(o[3]);
}

constexpr void OVXOsapiGuid_writeWordBigEndian(std::uint32_t word, DDS_Octet *o) {
    o[0] = static_cast<DDS_Octet>(word >> 24);
    o[1] = static_cast<DDS_Octet>(word >> 16);
    o[2] = static_cast<DDS_Octet>(word >> 8);
    o[3] = static_cast<DDS_Octet>(word);
}

// The core GUID from 16 network-order octets, and back.
constexpr void OVXOsapiGuid_fromOctets(const DDS_Octet *octets, MIGRtpsGuid *guid) {
    guid->hostId = OVXOsapiGuid_readWordBigEndian(octets);
    guid->appId = OVXOsapiGuid_readWordBigEndian(octets + 4);
    guid->instanceId = OVXOsapiGuid_readWordBigEndian(octets + 8);
    guid->objectId = OVXOsapiGuid_readWordBigEndian(octets + 12);
}

constexpr void OVXOsapiGuid_toOctets(const MIGRtpsGuid *guid, DDS_Octet *octets) {
    OVXOsapiGuid_writeWordBigEndian(guid->hostId, octets);
    OVXOsapiGuid_writeWordBigEndian(guid->appId, octets + 4);
    OVXOsapiGuid_writeWordBigEndian(guid->instanceId, octets + 8);
    OVXOsapiGuid_writeWordBigEndian(guid->objectId, octets + 12);
}

// The GUID as a key: equality, prefix equality, ordering and hash, the one
// definition every map, set and search of the library uses.
constexpr bool OVXOsapiGuid_equals(const MIGRtpsGuid &a, const MIGRtpsGuid &b) {
    return a.hostId == b.hostId && a.appId == b.appId && a.instanceId == b.instanceId && a.objectId == b.objectId;
}

// Whether two GUIDs name entities of one participant.
constexpr bool OVXOsapiGuid_samePrefix(const MIGRtpsGuid &a, const MIGRtpsGuid &b) {
    return a.hostId == b.hostId && a.appId == b.appId && a.instanceId == b.instanceId;
}

constexpr bool OVXOsapiGuid_less(const MIGRtpsGuid &a, const MIGRtpsGuid &b) {
    return std::tie(a.hostId, a.appId, a.instanceId, a.objectId) <
           std::tie(b.hostId, b.appId, b.instanceId, b.objectId);
}

inline std::size_t OVXOsapiGuid_hash(const MIGRtpsGuid &g) noexcept {
    const std::uint64_t high = (std::uint64_t{g.hostId} << 32) | g.appId;
    const std::uint64_t low = (std::uint64_t{g.instanceId} << 32) | g.objectId;
    return std::hash<std::uint64_t>()(high * 0x9e3779b97f4a7c15ULL ^ low);
}

// Network-order GUIDs (16 octets) compare as their octets.
inline bool OVXOsapiGuid_equalOctets(const DDS_Octet *a, const DDS_Octet *b) { return std::memcmp(a, b, 16) == 0; }
inline bool OVXOsapiGuid_samePrefixOctets(const DDS_Octet *a, const DDS_Octet *b) { return std::memcmp(a, b, 12) == 0; }

// Function objects for the standard containers.
struct OVXOsapiGuidLess {
    constexpr bool operator()(const MIGRtpsGuid &a, const MIGRtpsGuid &b) const { return OVXOsapiGuid_less(a, b); }
};
struct OVXOsapiGuidEqual {
    constexpr bool operator()(const MIGRtpsGuid &a, const MIGRtpsGuid &b) const { return OVXOsapiGuid_equals(a, b); }
};
struct OVXOsapiGuidHash {
    std::size_t operator()(const MIGRtpsGuid &g) const noexcept { return OVXOsapiGuid_hash(g); }
};
