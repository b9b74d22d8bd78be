// The protocol's fixed numbers, each defined here once: the protocol
// version we speak, our vendor id, and the entity ids of the builtin
// endpoints (the standard's, the secure ones and our vendor-specific
// channels). Entity ids are host-order words of their big-endian octets.
#pragma once

#include <cstdint>

#include "core/osapi/Guid.h"

inline constexpr std::uint8_t MIG_RTPS_PROTOCOL_MAJOR = 2;
inline constexpr std::uint8_t MIG_RTPS_PROTOCOL_MINOR = 5;
// Both octets in one word, the major in the high octet (as announced).
inline constexpr std::uint16_t MIG_RTPS_PROTOCOL_VERSION =
    static_cast<std::uint16_t>((MIG_RTPS_PROTOCOL_MAJOR << 8) | MIG_RTPS_PROTOCOL_MINOR);
// Our vendor id, its first octet in the high octet.
inline constexpr std::uint16_t MIG_RTPS_VENDOR_ID = 0x01fe;

typedef std::uint32_t MIGRtpsEntityId;
enum : std::uint32_t {
    MIG_RTPS_ENTITYID_UNKNOWN = 0x00000000u,
    MIG_RTPS_ENTITYID_PARTICIPANT = 0x000001c1u,
    MIG_RTPS_ENTITYID_SPDP_WRITER = 0x000100c2u,
    MIG_RTPS_ENTITYID_SPDP_READER = 0x000100c7u,
    MIG_RTPS_ENTITYID_SEDP_TOPICS_WRITER = 0x000002c2u,
    MIG_RTPS_ENTITYID_SEDP_TOPICS_READER = 0x000002c7u,
    MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER = 0x000003c2u,
    MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_READER = 0x000003c7u,
    MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER = 0x000004c2u,
    MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_READER = 0x000004c7u,
    MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER = 0x000200c2u,
    MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER = 0x000200c7u,

    // The second participant-discovery protocol's bootstrap and
    // configuration endpoints, and the locator ping.
    MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_WRITER = 0x00010082u,
    MIG_RTPS_ENTITYID_SPDP_BOOTSTRAP_READER = 0x00010087u,
    MIG_RTPS_ENTITYID_SPDP_CONFIG_READER = 0x00010187u,
    MIG_RTPS_ENTITYID_LOCATOR_PING_WRITER = 0x00020182u,
    MIG_RTPS_ENTITYID_LOCATOR_PING_READER = 0x00020187u,

    // Secure builtin endpoints: authentication handshakes (stateless),
    // key exchange (volatile secure) and secure participant discovery.
    MIG_RTPS_ENTITYID_STATELESS_WRITER = 0x000201c3u,
    MIG_RTPS_ENTITYID_STATELESS_READER = 0x000201c4u,
    MIG_RTPS_ENTITYID_VOLATILE_SECURE_WRITER = 0xff0202c3u,
    MIG_RTPS_ENTITYID_VOLATILE_SECURE_READER = 0xff0202c4u,
    MIG_RTPS_ENTITYID_SPDP_SECURE_READER = 0xff0101c7u,
    MIG_RTPS_ENTITYID_SPDP_CONFIG_SECURE_READER = 0xff010187u,

    // Type lookup service (standard builtin ids).
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_WRITER = 0x000300c3u,
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REQUEST_READER = 0x000300c4u,
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_WRITER = 0x000301c3u,
    MIG_RTPS_ENTITYID_TYPE_LOOKUP_REPLY_READER = 0x000301c4u,

    // Our vendor-specific channels (kind bits 0x40): service requests, and
    // the replies to topic queries.
    MIG_RTPS_ENTITYID_SERVICE_REQUEST_WRITER = 0x00020082u,
    MIG_RTPS_ENTITYID_SERVICE_REQUEST_READER = 0x00020087u,
    MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_WRITER = 0x00020342u,
    MIG_RTPS_ENTITYID_TOPIC_QUERY_REPLY_READER = 0x00020347u,
};

// The GUID of the participant that owns guid: the same prefix, the
// participant's entity id.
constexpr MIGRtpsGuid MIGRtpsGuid_participantOf(const MIGRtpsGuid &guid) {
    return MIGRtpsGuid{guid.hostId, guid.appId, guid.instanceId, MIG_RTPS_ENTITYID_PARTICIPANT};
}
