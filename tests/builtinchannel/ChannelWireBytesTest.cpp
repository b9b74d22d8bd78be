// The bytes of the channels' own wire forms: replies to topic queries as
// they travel between processes and the header of a type-lookup request or
// reply. Both are read from other processes, so the exact encoding, the
// byte orders read and what is refused are pinned here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "support/GoldenBytes.h"

namespace {

using golden::bytesOf;
using golden::hexOf;

const MIGRtpsGuid kWriter{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x00000102u};
const MIGRtpsGuid kReader{0x11121314u, 0x15161718u, 0x191a1b1cu, 0x00000207u};
const std::uint8_t kFirst[5] = {0, 1, 0, 0, 'x'};
const std::uint8_t kSecond[8] = {0, 1, 0, 0, 'a', 'b', 'c', 'd'};

struct Replies {
    unsigned char query[16];
    PRESTopicQueryWireReply list[2];
    Replies()
        : list{{{0, 7}, {12, 34}, {}, kFirst, sizeof kFirst},
               {{-2, 0x80000001u}, {-1, 5}, {}, kSecond, sizeof kSecond}} {
        for (int i = 0; i < 16; ++i) {
            query[i] = static_cast<unsigned char>(0xa0 + i);
            list[1].keyHash[i] = static_cast<unsigned char>(0x30 + i);
        }
    }
};

// CDR_LE header, writer, reader, query, count, then per reply sn (high,
// low), timestamp (sec, frac), key hash, length, payload padded to 4.
const char *const kRepliesLe =
    "00010000"
    "0102030405060708090a0b0c00000102"
    "1112131415161718191a1b1c00000207"
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
    "02000000"
    "00000000 07000000 0c000000 22000000 00000000000000000000000000000000 05000000 0001000078 000000"
    "feffffff 01000080 ffffffff 05000000 303132333435363738393a3b3c3d3e3f 08000000 0001000061626364";

// The same replies written big endian by another sender.
const char *const kRepliesBe =
    "00000000"
    "0102030405060708090a0b0c00000102"
    "1112131415161718191a1b1c00000207"
    "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
    "00000002"
    "00000000 00000007 0000000c 00000022 00000000000000000000000000000000 00000005 0001000078 000000"
    "fffffffe 80000001 ffffffff 00000005 303132333435363738393a3b3c3d3e3f 00000008 0001000061626364";

TEST(ChannelWireBytes, RepliesEncodeToTheirPinnedBytes) {
    Replies r;
    std::vector<std::uint8_t> bytes;
    PRESTopicQueryWire_encodeReplies(kWriter, kReader, r.query, r.list, 2, &bytes);
    EXPECT_EQ(hexOf(bytes), hexOf(bytesOf(kRepliesLe)));
    // No replies: the header alone.
    std::vector<std::uint8_t> none;
    PRESTopicQueryWire_encodeReplies(kWriter, kReader, r.query, nullptr, 0, &none);
    EXPECT_EQ(hexOf(none), hexOf(bytesOf(kRepliesLe)).substr(0, 2 * (4 + 48 + 4)).replace(2 * 52, 8, "00000000"));
}

TEST(ChannelWireBytes, RepliesReadInEitherByteOrderAndWithoutTheLastPadding) {
    Replies r;
    const std::vector<std::uint8_t> le = bytesOf(kRepliesLe);
    const std::vector<std::uint8_t> be = bytesOf(kRepliesBe);
    // A last payload that ends off the 4-octet grid may come unpadded.
    std::vector<std::uint8_t> unpadded = le;
    unpadded.resize(4 + 48 + 4 + 36 + sizeof kFirst);  // one reply, its padding cut off
    unpadded[52] = 1;
    for (const std::vector<std::uint8_t> *bytes :
         {&le, &be, static_cast<const std::vector<std::uint8_t> *>(&unpadded)}) {
        MIGRtpsGuid w{}, rd{};
        unsigned char q[16] = {};
        std::vector<PRESTopicQueryWireReply> out;
        ASSERT_TRUE(PRESTopicQueryWire_decodeReplies(bytes->data(), bytes->size(), &w, &rd, q, &out)) << hexOf(*bytes);
        EXPECT_EQ(std::memcmp(&w, &kWriter, sizeof w), 0);
        EXPECT_EQ(std::memcmp(&rd, &kReader, sizeof rd), 0);
        EXPECT_EQ(std::memcmp(q, r.query, 16), 0);
        ASSERT_EQ(out.size(), bytes == &unpadded ? 1u : 2u);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const PRESTopicQueryWireReply &want = r.list[i];
            EXPECT_EQ(out[i].sn.high, want.sn.high);
            EXPECT_EQ(out[i].sn.low, want.sn.low);
            EXPECT_EQ(out[i].sourceTimestamp.sec, want.sourceTimestamp.sec);
            EXPECT_EQ(out[i].sourceTimestamp.frac, want.sourceTimestamp.frac);
            EXPECT_EQ(std::memcmp(out[i].keyHash, want.keyHash, 16), 0);
            ASSERT_EQ(out[i].length, want.length);
            EXPECT_EQ(std::memcmp(out[i].payload, want.payload, want.length), 0);
        }
    }
    // Padding cut short before more data (it then ends off the last
    // reply) or an unknown encapsulation is no reply change, and leaves no
    // replies behind.
    struct Case {
        const char *what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> shortPadding = le;
    shortPadding.erase(shortPadding.begin() + 4 + 48 + 4 + 36 + 5);
    std::vector<std::uint8_t> unknown = le;
    unknown[1] = 0x05;
    std::vector<std::uint8_t> firstOctet = le;
    firstOctet[0] = 0x01;
    const Case refused[] = {
        {"padding short", shortPadding}, {"unknown encapsulation", unknown}, {"first octet", firstOctet}};
    for (const Case &c : refused) {
        MIGRtpsGuid w{}, rd{};
        unsigned char q[16] = {};
        std::vector<PRESTopicQueryWireReply> out;
        EXPECT_FALSE(PRESTopicQueryWire_decodeReplies(c.bytes.data(), c.bytes.size(), &w, &rd, q, &out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // Any known encapsulation id only gives the byte order: the body is
    // read as it stands.
    for (std::uint8_t id : {0x03, 0x07, 0x0b}) {
        std::vector<std::uint8_t> other = le;
        other[1] = id;
        MIGRtpsGuid w{}, rd{};
        unsigned char q[16] = {};
        std::vector<PRESTopicQueryWireReply> out;
        EXPECT_TRUE(PRESTopicQueryWire_decodeReplies(other.data(), other.size(), &w, &rd, q, &out)) << int(id);
        EXPECT_EQ(out.size(), 2u);
    }
}

// The writer keeps the last request of each key: any byte order, plain or
// delimited (the delimiter is passed over as it stands), nothing else.
TEST(ChannelWireBytes, RequestKeysAreReadFromPlainAndDelimitedCdr) {
    const std::string instance = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
    struct Case {
        const char *what;
        std::string hex;
        bool keyed;
    };
    const Case cases[] = {
        {"CDR big endian", "00000000 fffffff9" + instance, true},
        {"CDR little endian", "00010000 f9ffffff" + instance + "00", true},
        {"XCDR2 big endian", "00060000 fffffff9" + instance, true},
        {"XCDR2 little endian", "00070000 f9ffffff" + instance, true},
        {"delimited XCDR2 big endian", "00080000 00000000 fffffff9" + instance, true},
        {"delimited XCDR2 little endian, any delimiter", "00090003 ffffffff f9ffffff" + instance, true},
        {"one octet short", "00010000 f9ffffff" + instance.substr(0, 30), false},
        {"delimited, one octet short", "00090000 00000000 f9ffffff" + instance.substr(0, 30), false},
        {"parameter list", "00030000 f9ffffff" + instance, false},
        {"parameter list XCDR2", "000b0000 f9ffffff" + instance, false},
        {"unknown", "00050000 f9ffffff" + instance, false},
        {"first octet", "01010000 f9ffffff" + instance, false},
        {"header only", "0001", false},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(c.hex);
        DDS_Long serviceId = 0;
        unsigned char key[16] = {};
        EXPECT_EQ(
            PRESServiceRequestWire_requestKey(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &serviceId, key),
            c.keyed)
            << c.what;
        if (c.keyed) {
            EXPECT_EQ(serviceId, -7) << c.what;
            EXPECT_EQ(hexOf(key, 16), instance) << c.what;
        }
    }
}

TEST(ChannelWireBytes, TypeLookupHeaderNamesTheParticipantOfItsWriter) {
    const std::string guid = "0102030405060708090a0b0c000003c3";
    struct Case {
        const char *what;
        std::string hex;
        bool named;
    };
    const Case cases[] = {
        {"XCDR2 little endian", "00070000" + guid + "00000000", true},
        {"XCDR2 big endian", "00060000" + guid, true},
        {"XCDR2 options ignored", "00070003" + guid, true},
        {"one octet short", "00070000" + guid.substr(0, 30), false},
        {"XCDR1", "00010000" + guid, false},
        {"delimited XCDR2", "00090000" + guid, false},
        {"parameter list XCDR2", "000b0000" + guid, false},
        {"unknown", "00050000" + guid, false},
        {"header only", "0007", false},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(c.hex);
        MIGRtpsGuidPrefix prefix{};
        EXPECT_EQ(PRESTypeLookupWire_headerParticipant(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &prefix),
                  c.named)
            << c.what;
        if (c.named) {
            EXPECT_EQ(prefix, (MIGRtpsGuidPrefix{0x01020304u, 0x05060708u, 0x090a0b0cu})) << c.what;
        }
    }
}

}  // namespace
