// The writer and reader of parameter lists. A value's length is patched in
// once it is written, so that a value is written in one pass whatever its
// size; the reader hands out each value in a window of its own, so that a
// bad length cannot carry a read past its parameter.
#include "core/cdr/CdrParameters.h"

const char *const OVX_CDR_PARAMETER_NO_END = "parameter list without sentinel";
const char *const OVX_CDR_PARAMETER_BAD_LENGTH = "parameter length not a multiple of 4 or past the end";
const char *const OVX_CDR_PARAMETER_TOO_LONG = "value longer than a parameter holds";

namespace {

// The header of a list is read in the list's byte order, unaligned: lists
// start 4-aligned and every value is padded to 4.
bool read16(OVXCdrStream &in, std::uint16_t &v) {
    const unsigned char *at = nullptr;
    if (!in.readView(2, &at)) {
        return false;
    }
    v = OVXCdr_load16(at, in.littleEndian());
    return true;
}
bool read32(OVXCdrStream &in, std::uint32_t &v) {
    const unsigned char *at = nullptr;
    if (!in.readView(4, &at)) {
        return false;
    }
    v = OVXCdr_load32(at, in.littleEndian());
    return true;
}
bool write16(OVXCdrStream &out, std::uint16_t v) {
    std::uint8_t o[2];
    OVXCdr_store16(o, v, out.littleEndian());
    return out.writeBytes(o, 2);
}
bool write32(OVXCdrStream &out, std::uint32_t v) {
    std::uint8_t o[4];
    OVXCdr_store32(o, v, out.littleEndian());
    return out.writeBytes(o, 4);
}

}  // namespace

OVXCdrStream &OVXCdrParameterWriter::open(std::uint32_t id) {
    extendedOpen_ = rules_.extended && id > 0x3f00u;
    if (extendedOpen_) {
        // Bit 30 of a long id asks the receiver to understand it.
        write16(out_, static_cast<std::uint16_t>(OVX_CDR_PARAMETER_EXTENDED |
                                                 ((id & 0x40000000u) != 0 ? rules_.mustUnderstandBit : 0)));
        write16(out_, 8);
        write32(out_, id);
    } else {
        write16(out_, static_cast<std::uint16_t>(id));
    }
    lengthAt_ = out_.position();
    if (extendedOpen_) {
        write32(out_, 0);
    } else {
        write16(out_, 0);
    }
    valueAt_ = out_.position();
    outerOrigin_ = out_.origin();
    out_.setOrigin(valueAt_);
    return out_;
}

bool OVXCdrParameterWriter::close() {
    static const unsigned char zeros[4] = {};
    out_.writeBytes(zeros, (4 - (out_.position() - valueAt_) % 4) % 4);
    out_.setOrigin(outerOrigin_);
    if (out_.failed()) {
        return false;
    }
    const std::size_t length = out_.position() - valueAt_;
    if (extendedOpen_) {
        if (length > UINT32_MAX) {
            return out_.fail(OVX_CDR_PARAMETER_TOO_LONG);
        }
        if (out_.buffer() != nullptr) {
            OVXCdr_store32(out_.buffer() + lengthAt_, static_cast<std::uint32_t>(length), out_.littleEndian());
        }
        return true;
    }
    if (length > rules_.valueMax) {
        return out_.fail(OVX_CDR_PARAMETER_TOO_LONG);
    }
    if (out_.buffer() != nullptr) {
        OVXCdr_store16(out_.buffer() + lengthAt_, static_cast<std::uint16_t>(length), out_.littleEndian());
    }
    return true;
}

bool OVXCdrParameterWriter::add(std::uint32_t id, const void *value, std::size_t length) {
    open(id).writeBytes(value, length);
    return close();
}

bool OVXCdrParameterWriter::finish() { return write16(out_, rules_.end) && write16(out_, 0); }

bool OVXCdrParameterReader::next(OVXCdrParameter &p) {
    // Every turn consumes at least a 4-octet header, so the walk ends
    // within length / 4 turns whatever the octets say.
    while (!ended_ && !in_.failed()) {
        if (in_.remaining() < 4) {
            lastId_ = 0;
            return in_.fail(OVX_CDR_PARAMETER_NO_END);
        }
        std::uint16_t id = 0;
        std::uint16_t shortLength = 0;
        read16(in_, id);
        read16(in_, shortLength);
        lastId_ = id;
        if (id == rules_.end) {
            // The end id's own length is meaningless; some peers send junk.
            ended_ = true;
            endPosition_ = in_.position();
            return false;
        }
        std::uint32_t fullId = id;
        std::uint32_t length = shortLength;
        if (rules_.extended && (id & 0x3fffu) == OVX_CDR_PARAMETER_EXTENDED) {
            if (shortLength != 8 || in_.remaining() < 8) {
                return in_.fail(OVX_CDR_PARAMETER_BAD_LENGTH);
            }
            read32(in_, fullId);
            read32(in_, length);
            lastId_ = fullId;
        }
        if ((length & 3u) != 0 || length > in_.remaining()) {
            return in_.fail(OVX_CDR_PARAMETER_BAD_LENGTH);
        }
        p.value = in_.window(length, true);
        if (id == rules_.pad) {
            continue;
        }
        p.id = fullId;
        p.mustUnderstand = (id & rules_.mustUnderstandBit) != 0;
        p.vendorDefined = (id & rules_.vendorBit) != 0;
        return true;
    }
    return false;
}
