// The secure submessages read and written through the message codec, so
// that the security plug-ins and the receiver delimit a submessage the
// same way.
#include "core/rtps/TrustSubmessage.h"

#include "core/rtps/Message.h"

namespace {

// Guards the subtraction length - position that callers make right after: both are unsigned, so
// position 12 in a buffer of 8 would wrap to a huge size. A cursor exactly at the end passes, and
// the codec is then handed zero octets.
bool usable(const MIGRtpsTrustStream *stream) {
    return stream != nullptr && stream->buffer != nullptr && stream->position <= stream->length;
}

// The submessage at the cursor, decoded by the message codec; *consumed is
// 0 when it cannot be delimited.
bool peek(const MIGRtpsTrustStream *stream, MIGRtpsSubmessage *s, std::size_t *consumed) {
    *consumed = 0;
    if (!usable(stream)) {
        return false;
    }
    // Success and extent are separate answers: the result is true only when the contents decoded,
    // while a non-zero consumed is enough for a caller that needs just the boundaries.
    const MIGRtpsDecodeResult r =
        MIGRtpsSubmessage_decode(stream->buffer + stream->position, stream->length - stream->position, s, consumed);
    return r.status == MIG_RTPS_DECODE_OK;
}

// Takes two ids because prefix and postfix each come in two kinds; a caller with a single kind
// passes it twice. On failure neither *out nor the cursor has changed.
bool readSecure(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *out, std::uint8_t id, std::uint8_t otherId) {
    MIGRtpsSubmessage s{};
    std::size_t consumed = 0;
    // The order matters: s.id means something only after peek() has filled s.
    if (out == nullptr || !peek(stream, &s, &consumed) || (s.id != id && s.id != otherId)) {
        return false;
    }
    *out = MIGRtpsTrustSubmessage{s.id, s.flags, s.octetsToNextHeader, s.u.opaque.body,
                                  static_cast<std::uint32_t>(s.u.opaque.length)};
    // consumed spans header and body, so the cursor lands on the next submessage.
    stream->position += static_cast<std::uint32_t>(consumed);
    return true;
}

// Common end of every write here. The cursor moves only after the codec reports success, so 0
// means that the next write starts at the same place.
std::int32_t write(MIGRtpsTrustStream *stream, const MIGRtpsSubmessage &s) {
    std::size_t written = 0;
    if (!usable(stream) || MIGRtpsSubmessage_encode(s, stream->buffer + stream->position,
                                                    stream->length - stream->position, &written) != MIG_RTPS_BUILD_OK) {
        return 0;
    }
    stream->position += static_cast<std::uint32_t>(written);
    return static_cast<std::int32_t>(written);
}

std::int32_t writeSecure(MIGRtpsTrustStream *stream, const MIGRtpsTrustSubmessage *in, std::uint8_t id,
                         std::uint8_t otherId) {
    if (in == nullptr || (in->id != id && in->id != otherId)) {
        return 0;
    }
    // in->octetsToNextHeader is not carried over: the codec gets only body and length, so a caller
    // sets length and need not keep the two in step.
    MIGRtpsSubmessage s{};
    s.id = in->id;
    s.flags = in->flags;
    s.u.opaque.body = in->body;
    s.u.opaque.length = in->length;
    return write(stream, s);
}

bool readHeader(const std::uint8_t *octets, std::uint32_t length, MIGRtpsHeader *header) {
    return octets != nullptr && MIGRtpsHeader_decode(octets, length, header).status == MIG_RTPS_DECODE_OK;
}

}  // namespace

bool MIGRtpsTrustSubmessage_deserializeSubMsgHeader(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *out) {
    MIGRtpsSubmessage s{};
    std::size_t consumed = 0;
    // The result is ignored on purpose: a submessage whose contents do not decode still yields its
    // header as long as it could be delimited. A zero consumed also covers a null or unusable
    // stream, so the test below must precede any use of stream.
    peek(stream, &s, &consumed);
    if (out == nullptr || consumed == 0) {
        return false;
    }
    // With the cursor at 8, a header of 4 octets and consumed 24, the body starts at 12 and is 20
    // long; the cursor stays at 8.
    const std::uint32_t bodyStart = stream->position + static_cast<std::uint32_t>(MIG_RTPS_SUBMESSAGE_HEADER_LENGTH);
    *out = MIGRtpsTrustSubmessage{s.id, s.flags, s.octetsToNextHeader, stream->buffer + bodyStart,
                                  static_cast<std::uint32_t>(consumed - MIG_RTPS_SUBMESSAGE_HEADER_LENGTH)};
    return true;
}

bool MIGRtpsTrustSubmessage_skipToSubmessage(MIGRtpsTrustStream *stream, std::uint8_t id) {
    if (!usable(stream)) {
        return false;
    }
    // The walk uses a copy, so a failed search leaves the stream's cursor alone.
    std::uint32_t position = stream->position;
    // Each step moves by at least a header, so the walk ends at the buffer's end.
    while (position < stream->length) {
        MIGRtpsSubmessage s{};
        std::size_t consumed = 0;
        // The status is not looked at: submessages that do not decode are stepped over by their
        // extent.
        MIGRtpsSubmessage_decode(stream->buffer + position, stream->length - position, &s, &consumed);
        // Without an extent there is no next position, and going on would loop here forever.
        if (consumed == 0) {
            return false;
        }
        // The submessage under the cursor counts too, and the cursor stops before its header,
        // ready for a deserialize call.
        if (s.id == id) {
            stream->position = position;
            return true;
        }
        position += static_cast<std::uint32_t>(consumed);
    }
    return false;
}

// Which of the two kinds was read is left in submessage->id.
bool MIGRtpsTrustSubmessage_deserializePrefix(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage) {
    return readSecure(stream, submessage, MIG_RTPS_SEC_PREFIX, MIG_RTPS_SRTPS_PREFIX);
}

bool MIGRtpsTrustSubmessage_deserializeBody(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage) {
    return readSecure(stream, submessage, MIG_RTPS_SEC_BODY, MIG_RTPS_SEC_BODY);
}

bool MIGRtpsTrustSubmessage_deserializePostfix(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage) {
    return readSecure(stream, submessage, MIG_RTPS_SEC_POSTFIX, MIG_RTPS_SRTPS_POSTFIX);
}

// The caller chooses the kind by setting submessage->id beforehand; another id writes nothing and
// returns 0.
std::int32_t MIGRtpsTrustSubmessage_serializePrefix(MIGRtpsTrustStream *stream,
                                                    const MIGRtpsTrustSubmessage *submessage) {
    return writeSecure(stream, submessage, MIG_RTPS_SEC_PREFIX, MIG_RTPS_SRTPS_PREFIX);
}

std::int32_t MIGRtpsTrustSubmessage_serializeBody(MIGRtpsTrustStream *stream,
                                                  const MIGRtpsTrustSubmessage *submessage) {
    return writeSecure(stream, submessage, MIG_RTPS_SEC_BODY, MIG_RTPS_SEC_BODY);
}

std::int32_t MIGRtpsTrustSubmessage_serializePostfix(MIGRtpsTrustStream *stream,
                                                     const MIGRtpsTrustSubmessage *submessage) {
    return writeSecure(stream, submessage, MIG_RTPS_SEC_POSTFIX, MIG_RTPS_SRTPS_POSTFIX);
}

bool MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(MIGRtpsTrustStream *stream, const std::uint8_t *rtpsHeader,
                                                           std::uint32_t rtpsHeaderLength) {
    MIGRtpsHeader header{};
    if (!readHeader(rtpsHeader, rtpsHeaderLength, &header)) {
        return false;
    }
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_INFO_SRC;
    // The E flag marks the submessage's multi-octet fields as little-endian.
    s.flags = MIG_RTPS_FLAG_E;
    s.u.infoSource = MIGRtpsInfoSource{0, header.versionMajor, header.versionMinor, header.vendorId, header.guidPrefix};
    // A written submessage has at least its header, so 0 can only mean failure.
    return write(stream, s) != 0;
}

bool MIGRtpsTrustSubmessage_validateInfoSrc(MIGRtpsTrustStream *stream, const std::uint8_t *rtpsHeader,
                                            std::uint32_t rtpsHeaderLength) {
    MIGRtpsHeader header{};
    MIGRtpsSubmessage s{};
    std::size_t consumed = 0;
    // The id is tested last, and must be before infoSource is read: the union holds that member
    // only for an INFO_SRC.
    if (!readHeader(rtpsHeader, rtpsHeaderLength, &header) || !peek(stream, &s, &consumed) ||
        s.id != MIG_RTPS_INFO_SRC) {
        return false;
    }
    const MIGRtpsInfoSource &source = s.u.infoSource;
    // One differing field is enough to refuse, with the cursor still before the INFO_SRC.
    if (source.versionMajor != header.versionMajor || source.versionMinor != header.versionMinor ||
        source.vendorId != header.vendorId || !(source.guidPrefix == header.guidPrefix)) {
        return false;
    }
    stream->position += static_cast<std::uint32_t>(consumed);
    return true;
}
