// Hand-written RTPS bytes for the codec and receiver tests: a message is a
// list of tokens laid out as the standard's tables show them. Integer tokens
// follow the byte order they are rendered in; octet tokens do not (entity
// ids, GUID prefixes, vendor ids and addresses are octets on the wire).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/rtps/Message.h"

namespace rtpswire {

using Bytes = std::vector<std::uint8_t>;

struct Token {
    enum Kind { U16, U32, Octets } kind;
    std::uint32_t value;
    Bytes octets;
};

inline Token u16(std::uint32_t v) { return {Token::U16, v, {}}; }
inline Token u32(std::uint32_t v) { return {Token::U32, v, {}}; }
inline Token oct(std::initializer_list<std::uint8_t> o) { return {Token::Octets, 0, Bytes(o)}; }
inline Token oct(const Bytes &o) { return {Token::Octets, 0, o}; }
// An entity id as its four big-endian octets.
inline Token eid(std::uint32_t id) {
    return oct({static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)});
}
inline Token zeros(std::size_t n) { return {Token::Octets, 0, Bytes(n, 0)}; }

inline Bytes render(const std::vector<Token> &tokens, bool littleEndian) {
    Bytes out;
    for (const Token &t : tokens) {
        const int width = t.kind == Token::U16 ? 2 : t.kind == Token::U32 ? 4 : 0;
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (littleEndian ? i : width - 1 - i);
            out.push_back(static_cast<std::uint8_t>(t.value >> shift));
        }
        out.insert(out.end(), t.octets.begin(), t.octets.end());
    }
    return out;
}

// A submessage: id, flags (E added for little endian), length, body.
inline Bytes submessage(std::uint8_t id, std::uint8_t flags, const std::vector<Token> &body, bool littleEndian) {
    const Bytes b = render(body, littleEndian);
    return render({oct({id, static_cast<std::uint8_t>(flags | (littleEndian ? MIG_RTPS_FLAG_E : 0))}),
                   u16(static_cast<std::uint32_t>(b.size())), oct(b)},
                  littleEndian);
}

inline const Bytes kPrefixA = {0x01, 0x0f, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03};
inline const Bytes kPrefixB = {0x01, 0x0f, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04};
inline const Bytes kPrefixRemote = {0xc0, 0xa8, 0x00, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

inline MIGRtpsGuidPrefix prefixOf(const Bytes &octets) {
    MIGRtpsGuidPrefix p;
    MIGRtpsGuidPrefix_read(octets.data(), &p);
    return p;
}

// The 20-octet header: "RTPS", version 2.5, our vendor id, the prefix.
inline Bytes header(const Bytes &prefix = kPrefixRemote, std::uint8_t major = 2) {
    Bytes h = {'R', 'T', 'P', 'S', major, 5, 0x01, 0xfe};
    h.insert(h.end(), prefix.begin(), prefix.end());
    return h;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace rtpswire
