// The core's GUID: four 32-bit words in host byte order (host id, app id,
// instance id, object id). Its record is public (exported conversions take
// it); this header adds the byte-order helpers the library uses.
#pragma once

#include <cstdint>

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
