// UTF-8 and UTF-16 decoding for the text escapers: one decoder of a UTF-8
// sequence serves both validation and conversion.
#include "core/osapi/Utf.h"

namespace {

// Decodes one sequence; returns its length and the code point, or 0.
int decode(const char *s, DDS_UnsignedLong *out) {
    if (s == nullptr) {
        return 0;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(s);
    const unsigned char lead = b[0];
    int length;
    DDS_UnsignedLong cp;
    DDS_UnsignedLong minimum;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        minimum = 0x10000;
    } else {
        // Continuation bytes, 0xC0/0xC1 (always overlong) and 0xF5 and up.
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((b[i] & 0xC0u) != 0x80u) {
            return 0;
        }
        cp = (cp << 6) | (b[i] & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu)) {
        return 0;
    }
    *out = cp;
    return length;
}

}  // namespace

int OVXOsapiUtility_stringUtf8ValidateChar(const char *s) {
    DDS_UnsignedLong ignored = 0;
    return decode(s, &ignored);
}

int OVXOsapiUtility_stringUtf8ToCodepoint(DDS_UnsignedLong *codepoint, const char *s) {
    DDS_UnsignedLong cp = 0;
    const int length = decode(s, &cp);
    if (length > 0 && codepoint != nullptr) {
        *codepoint = cp;
    }
    return length;
}

bool OVXOsapiUtility_stringUtf16ToSurrogatePair(DDS_UnsignedShort *high, DDS_UnsignedShort *low,
                                                DDS_UnsignedLong codepoint) {
    if (high == nullptr || low == nullptr || codepoint < 0x10000u || codepoint > 0x10FFFFu) {
        return false;
    }
    const DDS_UnsignedLong v = codepoint - 0x10000u;
    *high = static_cast<DDS_UnsignedShort>(0xD800u + (v >> 10));
    *low = static_cast<DDS_UnsignedShort>(0xDC00u + (v & 0x3FFu));
    return true;
}
