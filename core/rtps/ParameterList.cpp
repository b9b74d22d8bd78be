// Parameter lists: one bounded walk for reading, one writer for building.
#include "core/rtps/ParameterList.h"

#include <cstring>

#include "core/rtps/Message.h"
#include "core/rtps/Octets.h"

bool MIGRtpsParameter_getU32(const MIGRtpsParameter &parameter, std::size_t offset, std::uint32_t *value) {
    if (offset > parameter.length || parameter.length - offset < 4) {
        return false;
    }
    *value = MIGRtpsOctets_load32(parameter.value + offset, parameter.littleEndian);
    return true;
}

MIGRtpsParameterListResult MIGRtpsParameterList_walk(const std::uint8_t *list, std::size_t length,
                                                    bool littleEndian, bool fromOurVendor,
                                                    MIGRtpsParameterVisitor visitor, void *param) {
    std::size_t position = 0;
    // Every turn consumes at least the 4-octet parameter header, so the walk
    // ends within length / 4 turns whatever the octets say.
    while (length - position >= 4) {
        MIGRtpsParameter p;
        p.id = MIGRtpsOctets_load16(list + position, littleEndian);
        p.length = MIGRtpsOctets_load16(list + position + 2, littleEndian);
        p.littleEndian = littleEndian;
        position += 4;
        if (p.id == MIG_RTPS_PID_SENTINEL) {
            // The sentinel's own length is meaningless; some peers send junk.
            return {MIG_RTPS_PARAMETER_LIST_OK, position, 0};
        }
        if ((p.length & 3u) != 0 || p.length > length - position) {
            return {MIG_RTPS_PARAMETER_LIST_BAD_LENGTH, 0, p.id};
        }
        p.value = list + position;
        position += p.length;
        if (p.id == MIG_RTPS_PID_PAD) {
            continue;
        }
        // Another vendor's extensions mean nothing to us, whatever their
        // must-understand bit says.
        if ((p.id & MIG_RTPS_PID_VENDOR_SPECIFIC) != 0 && !fromOurVendor) {
            continue;
        }
        const bool understood = visitor == nullptr || visitor(param, p);
        if (!understood && (p.id & MIG_RTPS_PID_MUST_UNDERSTAND) != 0) {
            return {MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD, 0, p.id};
        }
    }
    return {MIG_RTPS_PARAMETER_LIST_NO_SENTINEL, 0, 0};
}

const char *MIGRtpsParameterListStatus_reason(MIGRtpsParameterListStatus status) {
    switch (status) {
    case MIG_RTPS_PARAMETER_LIST_OK:
        return "valid";
    case MIG_RTPS_PARAMETER_LIST_NO_SENTINEL:
        return "parameter list without sentinel";
    case MIG_RTPS_PARAMETER_LIST_BAD_LENGTH:
        return "parameter length not a multiple of 4 or past the end";
    case MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD:
        return "must-understand parameter not understood";
    }
    return "unknown";
}

bool MIGRtpsParameterList_fromPayload(const std::uint8_t *payload, std::size_t length, const std::uint8_t **list,
                                      std::size_t *listLength, bool *littleEndian) {
    if (payload == nullptr || length < 4 || payload[0] != 0 || (payload[1] != 0x02 && payload[1] != 0x03)) {
        return false;
    }
    *littleEndian = payload[1] == 0x03;
    *list = payload + 4;
    *listLength = length - 4;
    return true;
}

bool MIGRtpsParameterListWriter::writeEncapsulation() {
    if (capacity_ - length_ < 4) {
        return false;
    }
    const std::uint8_t header[4] = {0x00, static_cast<std::uint8_t>(littleEndian_ ? 0x03 : 0x02), 0x00, 0x00};
    std::memcpy(buffer_ + length_, header, 4);
    length_ += 4;
    return true;
}

bool MIGRtpsParameterListWriter::add(std::uint16_t id, const void *value, std::size_t length) {
    const std::size_t padded = (length + 3u) & ~static_cast<std::size_t>(3u);
    if (padded > 0xfffcu || capacity_ - length_ < 4 || capacity_ - length_ - 4 < padded) {
        return false;
    }
    std::uint8_t *p = buffer_ + length_;
    MIGRtpsOctets_store16(p, id, littleEndian_);
    MIGRtpsOctets_store16(p + 2, static_cast<std::uint16_t>(padded), littleEndian_);
    if (length != 0) {
        std::memcpy(p + 4, value, length);
    }
    std::memset(p + 4 + length, 0, padded - length);
    length_ += 4 + padded;
    return true;
}

bool MIGRtpsParameterListWriter::addU32(std::uint16_t id, std::uint32_t value) {
    std::uint8_t octets[4];
    MIGRtpsOctets_store32(octets, value, littleEndian_);
    return add(id, octets, sizeof octets);
}

bool MIGRtpsParameterListWriter::addGuid(std::uint16_t id, const MIGRtpsGuid &guid) {
    DDS_Octet octets[16];
    OVXOsapiGuid_toOctets(&guid, octets);
    return add(id, octets, sizeof octets);
}

bool MIGRtpsParameterListWriter::addLocator(std::uint16_t id, const OVXNetioLocator &locator) {
    std::uint8_t octets[MIG_RTPS_LOCATOR_LENGTH];
    MIGRtpsLocator_write(locator, littleEndian_, octets);
    return add(id, octets, sizeof octets);
}

bool MIGRtpsParameterListWriter::finish() { return add(MIG_RTPS_PID_SENTINEL, nullptr, 0); }
