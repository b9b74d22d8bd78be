// Parameter lists of RTPS: the stream's parameter reader and writer with
// the RTPS rules, plus what only RTPS says of ids (another vendor's
// extensions are ignored, a must-understand id not understood refuses).
#include "core/rtps/ParameterList.h"

#include "core/cdr/CdrParameters.h"
#include "core/rtps/Message.h"

// Reads and writes the id, length and value records that make up a parameter list. On the receive
// side, fromPayload strips the encapsulation header and yields the bounds and byte order that walk
// needs; walk then hands parameters to a visitor, which can decode numbers with getU32. On the
// send side, a writer appends at length_ within a fixed capacity: writeEncapsulation first when
// the list is a payload, then the add methods, then finish.
bool MIGRtpsParameter_getU32(const MIGRtpsParameter &parameter, std::size_t offset, std::uint32_t *value) {
    // Testing the offset first keeps the unsigned subtraction from wrapping. With length 6, offset
    // 2 passes, while offset 3 leaves 3 octets and fails with *value untouched.
    if (offset > parameter.length || parameter.length - offset < 4) {
        return false;
    }
    *value = OVXCdr_load32(parameter.value + offset, parameter.littleEndian);
    return true;
}

MIGRtpsParameterListResult MIGRtpsParameterList_walk(const std::uint8_t *list, std::size_t length, bool littleEndian,
                                                     bool fromOurVendor, MIGRtpsParameterVisitor visitor, void *param) {
    OVXCdrStream in(list, length, OVXCdrEncodingVersion::XCDR1, littleEndian);
    OVXCdrParameterReader reader(in, OVX_CDR_RTPS_PARAMETERS);
    OVXCdrParameter value;
    while (reader.next(value)) {
        MIGRtpsParameter p;
        p.id = static_cast<std::uint16_t>(value.id);
        p.length = static_cast<std::uint16_t>(value.value.remaining());
        p.value = value.value.buffer() + value.value.position();
        p.littleEndian = littleEndian;
        // Another vendor's extensions mean nothing to us, whatever their
        // must-understand bit says.
        if (value.vendorDefined && !fromOurVendor) {
            continue;
        }
        // A null visitor counts as understanding everything, so the walk then only checks
        // structure. A visitor's false stops the walk only if the must-understand bit is set;
        // otherwise the parameter is passed over.
        const bool understood = visitor == nullptr || visitor(param, p);
        if (!understood && value.mustUnderstand) {
            return {MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD, 0, p.id};
        }
    }
    // The loop also stops on a failure, so ended() tells a properly closed list from one that
    // broke off. Only the closed one reports an end position.
    if (reader.ended()) {
        return {MIG_RTPS_PARAMETER_LIST_OK, reader.endPosition(), 0};
    }
    if (in.failure() == OVX_CDR_PARAMETER_BAD_LENGTH) {
        return {MIG_RTPS_PARAMETER_LIST_BAD_LENGTH, 0, static_cast<std::uint16_t>(reader.lastId())};
    }
    return {MIG_RTPS_PARAMETER_LIST_NO_SENTINEL, 0, 0};
}

const char *MIGRtpsParameterListStatus_reason(MIGRtpsParameterListStatus status) {
    switch (status) {
        case MIG_RTPS_PARAMETER_LIST_OK:
            return "valid";
        case MIG_RTPS_PARAMETER_LIST_NO_SENTINEL:
            return OVX_CDR_PARAMETER_NO_END;
        case MIG_RTPS_PARAMETER_LIST_BAD_LENGTH:
            return OVX_CDR_PARAMETER_BAD_LENGTH;
        case MIG_RTPS_PARAMETER_LIST_NOT_UNDERSTOOD:
            return "must-understand parameter not understood";
    }
    return "unknown";
}

bool MIGRtpsParameterList_fromPayload(const std::uint8_t *payload, std::size_t length, const std::uint8_t **list,
                                      std::size_t *listLength, bool *littleEndian) {
    if (payload == nullptr || length < 4) {
        return false;
    }
    // The identifier is read high octet first whatever the list's order, because it is what
    // selects that order: 00 03 announces a little-endian list. Octets 2 and 3 are skipped unread.
    const auto id = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
    if (id != OVX_CDR_ENCAPSULATION_PL_CDR_BE && id != OVX_CDR_ENCAPSULATION_PL_CDR_LE) {
        return false;
    }
    *littleEndian = OVXCdrEncapsulation_isLittleEndian(id);
    *list = payload + 4;
    *listLength = length - 4;
    return true;
}

bool MIGRtpsParameterListWriter::writeEncapsulation() {
    // The stream covers only the free tail, so its position starts at zero and is added to
    // length_, which moves only on success.
    OVXCdrStream out(buffer_ + length_, capacity_ - length_, OVXCdrEncodingVersion::XCDR1, littleEndian_);
    if (!out.writeEncapsulation(littleEndian_ ? OVX_CDR_ENCAPSULATION_PL_CDR_LE : OVX_CDR_ENCAPSULATION_PL_CDR_BE)) {
        return false;
    }
    length_ += out.position();
    return true;
}

bool MIGRtpsParameterListWriter::add(std::uint16_t id, const void *value, std::size_t length) {
    // Measured first, so that a parameter that does not fit leaves nothing.
    const std::size_t padded = (length + 3u) & ~static_cast<std::size_t>(3u);
    // Room is needed for the 4-octet header plus the padded value: 5 octets pad to 8 and take 12.
    // The middle test keeps the last subtraction from wrapping.
    if (padded > OVX_CDR_RTPS_PARAMETERS.valueMax || capacity_ - length_ < 4 || capacity_ - length_ - 4 < padded) {
        return false;
    }
    OVXCdrStream out(buffer_ + length_, capacity_ - length_, OVXCdrEncodingVersion::XCDR1, littleEndian_);
    OVXCdrParameterWriter writer(out, OVX_CDR_RTPS_PARAMETERS);
    if (!writer.add(id, value, length)) {
        return false;
    }
    length_ += out.position();
    return true;
}

bool MIGRtpsParameterListWriter::addU32(std::uint16_t id, std::uint32_t value) {
    std::uint8_t octets[4];
    OVXCdr_store32(octets, value, littleEndian_);
    return add(id, octets, sizeof octets);
}

bool MIGRtpsParameterListWriter::addGuid(std::uint16_t id, const MIGRtpsGuid &guid) {
    // Unlike addU32 and addLocator, the conversion takes no byte order, so the octets are the same
    // in either kind of list.
    DDS_Octet octets[16];
    OVXOsapiGuid_toOctets(&guid, octets);
    return add(id, octets, sizeof octets);
}

bool MIGRtpsParameterListWriter::addLocator(std::uint16_t id, const OVXNetioLocator &locator) {
    std::uint8_t octets[MIG_RTPS_LOCATOR_LENGTH];
    MIGRtpsLocator_write(locator, littleEndian_, octets);
    return add(id, octets, sizeof octets);
}

// The sentinel has no value but still takes 4 octets, so this fails when the buffer is filled to
// the brim.
bool MIGRtpsParameterListWriter::finish() { return add(MIG_RTPS_PID_SENTINEL, nullptr, 0); }
