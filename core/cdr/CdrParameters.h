// Parameter lists: a sequence of (id, length, value padded to 4) ended by an
// end id, as RTPS discovery data and inline QoS carry them and as XCDR1
// mutable structures (PL_CDR) do, these with an extended header for ids and
// lengths that do not fit 16 bits. Each value is read and written through a
// stream whose alignment origin is the value's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cdr/CdrStream.h"

struct OVXCdrParameterRules {
    std::uint16_t pad;                // skipped wherever it appears
    std::uint16_t end;                // ends the list (its length is not read)
    bool extended;                    // 0x3f01 introduces a 32-bit id and length
    std::uint16_t mustUnderstandBit;  // set in ids the receiver must understand
    std::uint16_t vendorBit;          // set in ids whose meaning is the sender's vendor's
    std::size_t valueMax;             // longest value in a 16-bit length
};

inline constexpr OVXCdrParameterRules OVX_CDR_RTPS_PARAMETERS = {0x0000, 0x0001, false, 0x4000, 0x8000, 0xfffc};
inline constexpr OVXCdrParameterRules OVX_CDR_XCDR1_PARAMETERS = {0x0000, 0x3f02, true, 0x4000, 0x8000, 0xfffc};

// The XCDR1 extended header's id (the low 14 bits of a 16-bit id).
inline constexpr std::uint16_t OVX_CDR_PARAMETER_EXTENDED = 0x3f01;

extern const char *const OVX_CDR_PARAMETER_NO_END;      // the octets end before the end id
extern const char *const OVX_CDR_PARAMETER_BAD_LENGTH;  // not a multiple of 4, or past the end
extern const char *const OVX_CDR_PARAMETER_TOO_LONG;    // a value longer than a parameter holds

// Writes parameters into a stream: open one, write its value into the
// stream, close it; finish writes the end id. Failures stay in the stream.
class OVXCdrParameterWriter {
public:
    OVXCdrParameterWriter(OVXCdrStream &out, const OVXCdrParameterRules &rules) : out_(out), rules_(rules) {}
    // The value follows in the stream, aligned from its own start.
    OVXCdrStream &open(std::uint32_t id);
    // Pads the value to 4 with zeros and writes its length.
    bool close();
    // A whole parameter whose value is octets.
    bool add(std::uint32_t id, const void *value, std::size_t length);
    bool finish();
    OVXCdrStream &stream() { return out_; }

private:
    OVXCdrStream &out_;
    const OVXCdrParameterRules &rules_;
    std::size_t lengthAt_ = 0;
    std::size_t valueAt_ = 0;
    std::size_t outerOrigin_ = 0;
    bool extendedOpen_ = false;
};

// One parameter read: its id as on the wire (flag bits included) and a
// window on its value, with the value's start as alignment origin.
struct OVXCdrParameter {
    std::uint32_t id = 0;
    bool mustUnderstand = false;
    bool vendorDefined = false;
    OVXCdrStream value{static_cast<const unsigned char *>(nullptr), 0, OVXCdrEncodingVersion::XCDR1, true};
};

class OVXCdrParameterReader {
public:
    OVXCdrParameterReader(OVXCdrStream &in, const OVXCdrParameterRules &rules) : in_(in), rules_(rules) {}
    // The next parameter but pads; false at the end id or on a fault (the
    // stream's failure then says which, and lastId() names the parameter).
    bool next(OVXCdrParameter &p);
    bool ended() const { return ended_; }
    std::uint32_t lastId() const { return lastId_; }
    // Where the list ended, just past the end id's header.
    std::size_t endPosition() const { return endPosition_; }

private:
    OVXCdrStream &in_;
    const OVXCdrParameterRules &rules_;
    bool ended_ = false;
    std::uint32_t lastId_ = 0;
    std::size_t endPosition_ = 0;
};
