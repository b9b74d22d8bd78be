// The secure submessages as the security plug-ins read and write them.
//
// A plug-in that protects a submessage or a whole message works on a buffer
// of its own with a cursor (MIGRtpsTrustStream): it writes the prefix, the
// body and the postfix that wrap what it protects, and reads them back on
// the receiving side. These operations are those of the message codec
// (Message.h) applied at the cursor: a submessage is refused, and the cursor
// left where it was, when its header or its declared length runs past the
// buffer, or when it is not of the kind asked for.
//
// Bodies are written padded to four octets and read back with their
// padding: what a plug-in puts in a body must delimit itself.
#pragma once

#include <cstddef>
#include <cstdint>

// A buffer and the position of the next octet to read or write.
struct MIGRtpsTrustStream {
    std::uint8_t *buffer;
    std::uint32_t length;
    std::uint32_t position;
};

// One submessage: its header and its body. When read, body points into the
// stream's buffer and length is the body's length (octetsToNextHeader, or
// the rest of the buffer when that is zero).
struct MIGRtpsTrustSubmessage {
    std::uint8_t id;
    std::uint8_t flags;
    std::uint16_t octetsToNextHeader;
    const std::uint8_t *body;
    std::uint32_t length;
};

// Reads the header of the submessage at the cursor without moving it.
bool MIGRtpsTrustSubmessage_deserializeSubMsgHeader(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage);
// Moves the cursor over whole submessages until it stands on one of the
// given id; false, the cursor unmoved, when none follows.
bool MIGRtpsTrustSubmessage_skipToSubmessage(MIGRtpsTrustStream *stream, std::uint8_t id);
// Read the submessage at the cursor and move past it: SEC_PREFIX or
// SRTPS_PREFIX; SEC_BODY; SEC_POSTFIX or SRTPS_POSTFIX.
bool MIGRtpsTrustSubmessage_deserializePrefix(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage);
bool MIGRtpsTrustSubmessage_deserializeBody(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage);
bool MIGRtpsTrustSubmessage_deserializePostfix(MIGRtpsTrustStream *stream, MIGRtpsTrustSubmessage *submessage);
// Write the submessage at the cursor (its id must be of the kind) and move
// past it; the result is the octets written, 0 when it does not fit or is
// not of the kind.
std::int32_t MIGRtpsTrustSubmessage_serializePrefix(MIGRtpsTrustStream *stream,
                                                    const MIGRtpsTrustSubmessage *submessage);
std::int32_t MIGRtpsTrustSubmessage_serializeBody(MIGRtpsTrustStream *stream, const MIGRtpsTrustSubmessage *submessage);
std::int32_t MIGRtpsTrustSubmessage_serializePostfix(MIGRtpsTrustStream *stream,
                                                     const MIGRtpsTrustSubmessage *submessage);
// Writes at the cursor the INFO_SRC that repeats the RTPS message header at
// rtpsHeader (version, vendor, GUID prefix), so that a protected message
// carries its header inside the protection.
bool MIGRtpsTrustSubmessage_serializeInfoSrcFromRtpsBuffer(MIGRtpsTrustStream *stream, const std::uint8_t *rtpsHeader,
                                                           std::uint32_t rtpsHeaderLength);
// Reads the INFO_SRC at the cursor and checks that it repeats the RTPS
// message header at rtpsHeader; moves past it only when it does.
bool MIGRtpsTrustSubmessage_validateInfoSrc(MIGRtpsTrustStream *stream, const std::uint8_t *rtpsHeader,
                                            std::uint32_t rtpsHeaderLength);
