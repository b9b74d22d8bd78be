// Parameter lists: discovery data (PL_CDR_LE / PL_CDR_BE payloads) and the
// inline QoS of DATA submessages. Each parameter is an id, a length (a
// multiple of 4) and the value; PID_PAD is skipped and PID_SENTINEL ends the
// list. Reading never trusts a length; writing goes into a caller's buffer
// without allocating.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/netio/Locator.h"
#include "core/osapi/Guid.h"

enum : std::uint16_t {
    MIG_RTPS_PID_PAD = 0x0000,
    MIG_RTPS_PID_SENTINEL = 0x0001,
    MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION = 0x0002,
    MIG_RTPS_PID_TIME_BASED_FILTER = 0x0004,
    MIG_RTPS_PID_TOPIC_NAME = 0x0005,
    MIG_RTPS_PID_OWNERSHIP_STRENGTH = 0x0006,
    MIG_RTPS_PID_TYPE_NAME = 0x0007,
    MIG_RTPS_PID_DOMAIN_ID = 0x000f,
    MIG_RTPS_PID_PROTOCOL_VERSION = 0x0015,
    MIG_RTPS_PID_VENDORID = 0x0016,
    MIG_RTPS_PID_RELIABILITY = 0x001a,
    MIG_RTPS_PID_LIVELINESS = 0x001b,
    MIG_RTPS_PID_DURABILITY = 0x001d,
    MIG_RTPS_PID_DURABILITY_SERVICE = 0x001e,
    MIG_RTPS_PID_OWNERSHIP = 0x001f,
    MIG_RTPS_PID_PRESENTATION = 0x0021,
    MIG_RTPS_PID_DEADLINE = 0x0023,
    MIG_RTPS_PID_DESTINATION_ORDER = 0x0025,
    MIG_RTPS_PID_LATENCY_BUDGET = 0x0027,
    MIG_RTPS_PID_PARTITION = 0x0029,
    MIG_RTPS_PID_LIFESPAN = 0x002b,
    MIG_RTPS_PID_USER_DATA = 0x002c,
    MIG_RTPS_PID_GROUP_DATA = 0x002d,
    MIG_RTPS_PID_TOPIC_DATA = 0x002e,
    MIG_RTPS_PID_UNICAST_LOCATOR = 0x002f,
    MIG_RTPS_PID_MULTICAST_LOCATOR = 0x0030,
    MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR = 0x0031,
    MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR = 0x0032,
    MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR = 0x0033,
    MIG_RTPS_PID_CONTENT_FILTER_PROPERTY = 0x0035,
    MIG_RTPS_PID_HISTORY = 0x0040,
    MIG_RTPS_PID_RESOURCE_LIMITS = 0x0041,
    MIG_RTPS_PID_EXPECTS_INLINE_QOS = 0x0043,
    MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR = 0x0048,
    MIG_RTPS_PID_TRANSPORT_PRIORITY = 0x0049,
    MIG_RTPS_PID_PARTICIPANT_GUID = 0x0050,
    MIG_RTPS_PID_GROUP_GUID = 0x0052,
    MIG_RTPS_PID_BUILTIN_ENDPOINT_SET = 0x0058,
    MIG_RTPS_PID_PROPERTY_LIST = 0x0059,
    MIG_RTPS_PID_ENDPOINT_GUID = 0x005a,
    MIG_RTPS_PID_ENTITY_NAME = 0x0062,
    MIG_RTPS_PID_KEY_HASH = 0x0070,
    MIG_RTPS_PID_STATUS_INFO = 0x0071,
    MIG_RTPS_PID_DATA_REPRESENTATION = 0x0073,
    MIG_RTPS_PID_TYPE_CONSISTENCY = 0x0074,
    MIG_RTPS_PID_TYPE_INFORMATION = 0x0075,
    MIG_RTPS_PID_BUILTIN_ENDPOINT_QOS = 0x0077,
    MIG_RTPS_PID_DOMAIN_TAG = 0x4014,

    // Bits of an id: the receiver must understand it or ignore the sample;
    // its meaning is the sending vendor's.
    MIG_RTPS_PID_MUST_UNDERSTAND = 0x4000,
    MIG_RTPS_PID_VENDOR_SPECIFIC = 0x8000,
};

struct MIGRtpsParameter {
    std::uint16_t id;
    std::uint16_t length;
    const std::uint8_t *value;  // length octets, inside the list
    bool littleEndian;
};

// Reads a 32-bit value at offset within the parameter's value; false when
// it does not lie inside the value.
bool MIGRtpsParameter_getU32(const MIGRtpsParameter &parameter, std::size_t offset, std::uint32_t *value);

// Called for every parameter but PID_PAD and the sentinel, and for
// vendor-specific ids only from a peer of our own vendor. Returns whether
// the parameter was understood.
typedef bool (*MIGRtpsParameterVisitor)(void *param, const MIGRtpsParameter &parameter);

enum MIGRtpsParameterListStatus {
    MIG_RTPS_PARAMETER_LIST_OK,
    MIG_RTPS_PARAMETER_LIST_NO_SENTINEL,     // the octets end before the sentinel
    MIG_RTPS_PARAMETER_LIST_BAD_LENGTH,      // not a multiple of 4, or past the end
    MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD,  // a must-understand parameter was not understood
};

struct MIGRtpsParameterListResult {
    MIGRtpsParameterListStatus status;
    std::size_t length;      // octets up to and including the sentinel (when OK)
    std::uint16_t failedId;  // the parameter that failed, when there is one
};

// Walks a list; visitor may be NULL to only check and measure it.
MIGRtpsParameterListResult MIGRtpsParameterList_walk(const std::uint8_t *list, std::size_t length, bool littleEndian,
                                                     bool fromOurVendor, MIGRtpsParameterVisitor visitor, void *param);
const char *MIGRtpsParameterListStatus_reason(MIGRtpsParameterListStatus status);

// The list inside a payload that starts with a PL_CDR_BE or PL_CDR_LE
// encapsulation header; false for any other payload.
bool MIGRtpsParameterList_fromPayload(const std::uint8_t *payload, std::size_t length, const std::uint8_t **list,
                                      std::size_t *listLength, bool *littleEndian);

// Writes a list into a caller's buffer. Every add either writes the whole
// parameter or, when it does not fit, nothing (and returns false).
class MIGRtpsParameterListWriter {
public:
    MIGRtpsParameterListWriter(std::uint8_t *buffer, std::size_t capacity, bool littleEndian)
        : buffer_(buffer), capacity_(capacity), littleEndian_(littleEndian) {}
    // The PL_CDR_LE or PL_CDR_BE encapsulation header of a payload.
    bool writeEncapsulation();
    // The value is padded with zeros to a multiple of 4.
    bool add(std::uint16_t id, const void *value, std::size_t length);
    bool addU32(std::uint16_t id, std::uint32_t value);
    bool addGuid(std::uint16_t id, const MIGRtpsGuid &guid);
    bool addLocator(std::uint16_t id, const OVXNetioLocator &locator);
    bool finish();  // the sentinel
    std::size_t length() const { return length_; }
    bool littleEndian() const { return littleEndian_; }

private:
    std::uint8_t *buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool littleEndian_;
};
