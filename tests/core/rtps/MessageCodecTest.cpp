// The codec against bytes written from the standard's layouts: every
// submessage kind, in both byte orders, is encoded from its record to
// exactly those bytes, and those bytes decode to a record that encodes back
// to them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/rtps/Message.h"
#include "core/rtps/ParameterList.h"
#include "tests/core/rtps/RtpsWire.h"

using namespace rtpswire;

namespace {

// Entity ids are kept as numbers with the first wire octet on top and travel in that order whether
// or not E is set, so the tables use eid for them rather than u32.
constexpr MIGRtpsEntityId kReader = 0x000003c7u;
constexpr MIGRtpsEntityId kWriter = 0x000003c2u;

// With its 4-octet parameter header and the 4-octet sentinel, this hash makes an inline QoS of 4 +
// 16 + 4 = 24 octets, the length the decoded DATA is checked for.
const Bytes kKeyHash = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Eight octets are already a multiple of 4, so the codec adds no padding and the table can compare
// payloads without filler. The padded case has tests of its own below.
const Bytes kPayload = {0x00, 0x01, 0x00, 0x00, 0xaa, 0xbb, 0xcc, 0xdd};

// Builds an IPv4 locator, whose four address octets sit at the end of the 16-octet field with
// zeros before them.
OVXNetioLocator udpLocator(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint32_t port) {
    OVXNetioLocator l;
    // Clears the whole struct, including the twelve leading address octets, because the last
    // locator check compares it with memcmp.
    std::memset(&l, 0, sizeof l);
    l.kind = 1;
    l.port = port;
    l.address[12] = a;
    l.address[13] = b;
    l.address[14] = c;
    l.address[15] = d;
    return l;
}
// These two stay at namespace scope because the INFO_REPLY records hold pointers to them, which
// must still be good when the builder encodes the record after fill has returned.
const OVXNetioLocator kUnicast = udpLocator(127, 0, 0, 1, 7411);
const OVXNetioLocator kMulticast = udpLocator(239, 255, 0, 1, 7401);

// Covers the address alone, as plain octets that no byte order changes. Kind and port are numbers
// that do swap, so the cases give them as u32 tokens.
Token locatorTokens(const OVXNetioLocator &l) { return oct(Bytes(l.address, l.address + 16)); }

// One row of the table: how to build a record, the body it must encode to, and what its decoded
// form must show. The body is held as tokens, not octets, so that one row serves both byte orders.
struct Case {
    std::string name;
    std::uint8_t id;
    // The test adds E itself for the little-endian run. A row that set E would be encoded in one
    // order and compared with a body rendered in the other.
    std::uint8_t flags;  // without E
    // Writes only the body in the union. The test has already zeroed the record and set id and
    // flags, and fill must leave those two alone.
    std::function<void(MIGRtpsSubmessage &)> fill;
    // Leaves out the 4-octet submessage header, whose length the test derives from the rendered
    // size.
    std::vector<Token> body;
    // Checks on the record decoded from the bytes.
    std::function<void(const MIGRtpsSubmessage &)> check;
};

// The inline QoS of the DATA cases: a key hash, then the sentinel.
std::vector<Token> inlineQosTokens() { return {u16(MIG_RTPS_PID_KEY_HASH), u16(16), oct(kKeyHash), u16(1), u16(0)}; }

// Builds the table afresh on each call. The records refer to payloads, locators and opaque bodies
// by pointer, so whatever a fill points at must be static or at namespace scope.
std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"PAD",
                 MIG_RTPS_PAD,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // Static, since the record keeps a pointer to these octets and they are read
                     // only after the lambda has returned.
                     static const std::uint8_t pad[8] = {};
                     s.u.opaque = {pad, sizeof pad};
                 },
                 {zeros(8)},
                 [](const MIGRtpsSubmessage &s) { EXPECT_EQ(s.u.opaque.length, 8u); }});
    c.push_back({"INFO_TS",
                 MIG_RTPS_INFO_TS,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // Seconds are signed and the fraction is not: -2 goes out as 0xfffffffe, and
                     // a fraction with its top bit set must come back unchanged.
                     s.u.infoTimestamp.timestamp = {-2, 0x80000000u};
                 },
                 {u32(0xfffffffeu), u32(0x80000000u)},
                 [](const MIGRtpsSubmessage &s) {
                     EXPECT_EQ(s.u.infoTimestamp.timestamp.seconds, -2);
                     EXPECT_EQ(s.u.infoTimestamp.timestamp.fraction, 0x80000000u);
                 }});
    c.push_back(
        {"INFO_TS invalidate", MIG_RTPS_INFO_TS, MIG_RTPS_INFO_TS_FLAG_I, [](MIGRtpsSubmessage &) {}, {}, nullptr});
    c.push_back({"INFO_DST",
                 MIG_RTPS_INFO_DST,
                 0,
                 [](MIGRtpsSubmessage &s) { s.u.infoDestination.guidPrefix = prefixOf(kPrefixA); },
                 {oct(kPrefixA)},
                 [](const MIGRtpsSubmessage &s) {
                     // The prefix is held as three numbers but travels as twelve octets in a fixed
                     // order, so the same values must come out of both byte orders.
                     EXPECT_EQ(s.u.infoDestination.guidPrefix.hostId, 0x010f0001u);
                     EXPECT_EQ(s.u.infoDestination.guidPrefix.instanceId, 3u);
                 }});
    c.push_back({"INFO_SRC",
                 MIG_RTPS_INFO_SRC,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // The fields are an unused word, version 2.4, the vendor id and the prefix.
                     // The vendor id is expected as the octets 01 02 in both orders, which is why
                     // the body spells it with oct and not u16.
                     s.u.infoSource = {0, 2, 4, 0x0102, prefixOf(kPrefixB)};
                 },
                 {u32(0), oct({2, 4}), oct({0x01, 0x02}), oct(kPrefixB)},
                 [](const MIGRtpsSubmessage &s) {
                     EXPECT_EQ(s.u.infoSource.vendorId, 0x0102);
                     EXPECT_EQ(s.u.infoSource.versionMinor, 4);
                 }});
    c.push_back({"INFO_REPLY unicast",
                 MIG_RTPS_INFO_REPLY,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // Without flag M only the unicast list is written. The body is then a count
                     // of 1, kind 1, port 7411 and the address.
                     s.u.infoReply.unicast = {nullptr, &kUnicast, 1, false};
                     s.u.infoReply.multicast = {};
                 },
                 {u32(1), u32(1), u32(7411), locatorTokens(kUnicast)},
                 [](const MIGRtpsSubmessage &s) {
                     // ASSERT leaves only this lambda, so a wrong count skips the locator read
                     // below while the test goes on. It also requires the lambda to return void.
                     ASSERT_EQ(s.u.infoReply.unicast.count, 1u);
                     OVXNetioLocator l;
                     // The locator is fetched through the accessor because a decoded list is still
                     // in its wire form; the accessor turns the entry into host values for either
                     // byte order.
                     MIGRtpsLocatorList_get(s.u.infoReply.unicast, 0, &l);
                     EXPECT_EQ(l.port, 7411u);
                     EXPECT_EQ(l.address[12], 127);
                     EXPECT_EQ(s.u.infoReply.multicast.count, 0u);
                 }});
    c.push_back({"INFO_REPLY multicast",
                 MIG_RTPS_INFO_REPLY,
                 MIG_RTPS_INFO_REPLY_FLAG_M,
                 [](MIGRtpsSubmessage &s) {
                     // An empty unicast list still writes its count of 0, and the multicast count
                     // and locator follow because M is set.
                     s.u.infoReply.unicast = {nullptr, nullptr, 0, false};
                     s.u.infoReply.multicast = {nullptr, &kMulticast, 1, false};
                 },
                 {u32(0), u32(1), u32(1), u32(7401), locatorTokens(kMulticast)},
                 [](const MIGRtpsSubmessage &s) { EXPECT_EQ(s.u.infoReply.multicast.count, 1u); }});
    c.push_back({"DATA with inline QoS and data",
                 MIG_RTPS_DATA,
                 MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D,
                 [](MIGRtpsSubmessage &s) {
                     // Clears the fragment fields and the inline QoS pointer, which the test fills
                     // in only after this has run.
                     std::memset(&s.u.data, 0, sizeof s.u.data);
                     s.u.data.readerId = kReader;
                     s.u.data.writerId = kWriter;
                     // A sequence number goes out as two 32-bit words, the high one first in both
                     // byte orders. This value gives 1 then 7, so swapped halves or a lost high
                     // word would show.
                     s.u.data.writerSN = (INT64_C(1) << 32) + 7;
                     s.u.data.payload = kPayload.data();
                     s.u.data.payloadLength = kPayload.size();
                 },
                 {u16(0), u16(16), eid(kReader), eid(kWriter), u32(1), u32(7)},
                 [](const MIGRtpsSubmessage &s) {
                     EXPECT_EQ(s.u.data.writerSN, (INT64_C(1) << 32) + 7);
                     EXPECT_EQ(s.u.data.readerId, kReader);
                     // The length counts the sentinel too: 20 octets of key hash parameter plus 4.
                     EXPECT_EQ(s.u.data.inlineQosLength, 24u);
                     ASSERT_EQ(s.u.data.payloadLength, kPayload.size());
                     EXPECT_EQ(0, std::memcmp(s.u.data.payload, kPayload.data(), kPayload.size()));
                 }});
    c.push_back({"DATA with key",
                 MIG_RTPS_DATA,
                 MIG_RTPS_DATA_FLAG_K,
                 [](MIGRtpsSubmessage &s) {
                     // The body's 16 is the distance from the end of that field to where inline
                     // QoS would start: 4 + 4 for the ids and 8 for the sequence number. It is
                     // written even though this case has no Q.
                     std::memset(&s.u.data, 0, sizeof s.u.data);
                     s.u.data.readerId = MIG_RTPS_ENTITYID_UNKNOWN;
                     s.u.data.writerId = kWriter;
                     s.u.data.writerSN = 2;
                     s.u.data.payload = kPayload.data();
                     s.u.data.payloadLength = kPayload.size();
                 },
                 {u16(0), u16(16), eid(0), eid(kWriter), u32(0), u32(2), oct(kPayload)},
                 [](const MIGRtpsSubmessage &s) {
                     // Without Q the payload starts straight after the fixed fields, and the
                     // record must say so with a null pointer.
                     EXPECT_EQ(s.u.data.inlineQos, nullptr);
                     EXPECT_EQ(s.u.data.payloadLength, kPayload.size());
                 }});
    c.push_back(
        {"DATA_FRAG",
         MIG_RTPS_DATA_FRAG,
         0,
         [](MIGRtpsSubmessage &s) {
             std::memset(&s.u.data, 0, sizeof s.u.data);
             s.u.data.readerId = kReader;
             s.u.data.writerId = kWriter;
             s.u.data.writerSN = 9;
             // Fragments count from 1. A sample of 20 octets cut into eights gives fragments of 8,
             // 8 and 4, so number 2 is a full one and its payload is 8 octets.
             s.u.data.fragmentStartingNum = 2;
             s.u.data.fragmentsInSubmessage = 1;
             // The offset in this body is 28, not 16, because the fragment fields come before any
             // inline QoS: 16 + 4 + 2 + 2 + 4.
             s.u.data.fragmentSize = 8;
             s.u.data.sampleSize = 20;
             s.u.data.payload = kPayload.data();
             s.u.data.payloadLength = kPayload.size();
         },
         {u16(0), u16(28), eid(kReader), eid(kWriter), u32(0), u32(9), u32(2), u16(1), u16(8), u32(20), oct(kPayload)},
         [](const MIGRtpsSubmessage &s) {
             EXPECT_EQ(s.u.data.fragmentStartingNum, 2u);
             EXPECT_EQ(s.u.data.sampleSize, 20u);
             EXPECT_EQ(s.u.data.payloadLength, 8u);
         }});
    c.push_back({"HEARTBEAT",
                 MIG_RTPS_HEARTBEAT,
                 MIG_RTPS_HEARTBEAT_FLAG_F | MIG_RTPS_HEARTBEAT_FLAG_L,
                 [](MIGRtpsSubmessage &s) {
                     // The last number needs its high word, so it must appear as the words 2 and
                     // 5, while the first is 0 and 1.
                     s.u.heartbeat = {kReader, kWriter, 1, (INT64_C(2) << 32) | 5, 3};
                 },
                 {eid(kReader), eid(kWriter), u32(0), u32(1), u32(2), u32(5), u32(3)},
                 [](const MIGRtpsSubmessage &s) {
                     EXPECT_EQ(s.u.heartbeat.lastSN, (INT64_C(2) << 32) | 5);
                     EXPECT_EQ(s.u.heartbeat.count, 3u);
                 }});
    c.push_back({"ACKNACK",
                 MIG_RTPS_ACKNACK,
                 MIG_RTPS_ACKNACK_FLAG_F,
                 [](MIGRtpsSubmessage &s) {
                     std::memset(&s.u.ackNack, 0, sizeof s.u.ackNack);
                     s.u.ackNack.readerId = kReader;
                     s.u.ackNack.writerId = kWriter;
                     // A base of 5 and 40 bits cover 5 to 44 and take two bitmap words, since 40
                     // bits do not fit in one.
                     s.u.ackNack.readerSNState.bitmapBase = 5;
                     s.u.ackNack.readerSNState.numBits = 40;
                     // Bits count from the most significant end of each word. Number 5 is offset
                     // 0, giving 0x80000000 in the first word; 44 is offset 39, bit 7 of the
                     // second word, giving 0x01000000.
                     MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, 5);
                     MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, 44);
                     s.u.ackNack.count = 12;
                 },
                 {eid(kReader), eid(kWriter), u32(0), u32(5), u32(40), u32(0x80000000u), u32(0x01000000u), u32(12)},
                 [](const MIGRtpsSubmessage &s) {
                     EXPECT_TRUE(MIGRtpsNumberSet_isSet(s.u.ackNack.readerSNState, 5));
                     EXPECT_TRUE(MIGRtpsNumberSet_isSet(s.u.ackNack.readerSNState, 44));
                     EXPECT_FALSE(MIGRtpsNumberSet_isSet(s.u.ackNack.readerSNState, 6));
                     // 45 is the first number past the 40 bits, so it must read as not set rather
                     // than reach into what follows.
                     EXPECT_FALSE(MIGRtpsNumberSet_isSet(s.u.ackNack.readerSNState, 45));
                 }});
    c.push_back({"GAP",
                 MIG_RTPS_GAP,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     std::memset(&s.u.gap, 0, sizeof s.u.gap);
                     s.u.gap.readerId = kReader;
                     s.u.gap.writerId = kWriter;
                     s.u.gap.gapStart = 3;
                     // An empty set still sends its base and a bit count of 0, but no bitmap
                     // words. The gap is then 3 to 5, the numbers from gapStart up to the base.
                     s.u.gap.gapList.bitmapBase = 6;
                 },
                 {eid(kReader), eid(kWriter), u32(0), u32(3), u32(0), u32(6), u32(0)},
                 [](const MIGRtpsSubmessage &s) { EXPECT_EQ(s.u.gap.gapList.numBits, 0u); }});
    c.push_back(
        {"NACK_FRAG",
         MIG_RTPS_NACK_FRAG,
         0,
         [](MIGRtpsSubmessage &s) {
             std::memset(&s.u.nackFrag, 0, sizeof s.u.nackFrag);
             s.u.nackFrag.readerId = kReader;
             s.u.nackFrag.writerId = kWriter;
             s.u.nackFrag.writerSN = 4;
             // A fragment number is 32 bits wide, so this base takes one word on the wire where
             // the sequence number sets above take two.
             s.u.nackFrag.fragmentNumberState.bitmapBase = 1;
             s.u.nackFrag.fragmentNumberState.numBits = 3;
             // Fragment 3 is offset 2 from base 1, hence 0x20000000 in the single bitmap word.
             MIGRtpsNumberSet_add(s.u.nackFrag.fragmentNumberState, 3);
             s.u.nackFrag.count = 2;
         },
         {eid(kReader), eid(kWriter), u32(0), u32(4), u32(1), u32(3), u32(0x20000000u), u32(2)},
         [](const MIGRtpsSubmessage &s) { EXPECT_TRUE(MIGRtpsNumberSet_isSet(s.u.nackFrag.fragmentNumberState, 3)); }});
    c.push_back({"HEARTBEAT_FRAG",
                 MIG_RTPS_HEARTBEAT_FRAG,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // The values are writer sequence number 4, last fragment 7 and count 1. The
                     // sequence number takes two words, the other two take one each.
                     s.u.heartbeatFrag = {kReader, kWriter, 4, 7, 1};
                 },
                 {eid(kReader), eid(kWriter), u32(0), u32(4), u32(7), u32(1)},
                 [](const MIGRtpsSubmessage &s) { EXPECT_EQ(s.u.heartbeatFrag.lastFragmentNum, 7u); }});
    c.push_back({"secure prefix passed through",
                 0x31,
                 0,
                 [](MIGRtpsSubmessage &s) {
                     // The codec does not interpret this kind: the body must come through octet
                     // for octet, with no swapping in either byte order.
                     static const std::uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                     s.u.opaque = {body, sizeof body};
                 },
                 {oct({1, 2, 3, 4, 5, 6, 7, 8})},
                 [](const MIGRtpsSubmessage &s) { EXPECT_EQ(s.u.opaque.body[7], 8); }});
    // The DATA with inline QoS carries it in the submessage's byte order,
    // so its body is finished per byte order in the test itself.
    return c;
}

// Renders the body a case must produce in the given order. For the DATA with Q it appends the
// inline QoS, then the payload, which must come last because nothing but its position marks its
// start.
Bytes expectedBody(const Case &c, bool littleEndian) {
    Bytes body = render(c.body, littleEndian);
    if (c.id == MIG_RTPS_DATA && (c.flags & MIG_RTPS_DATA_FLAG_Q) != 0) {
        const Bytes qos = render(inlineQosTokens(), littleEndian);
        body.insert(body.end(), qos.begin(), qos.end());
        body.insert(body.end(), kPayload.begin(), kPayload.end());
    }
    return body;
}

// The parameter is true for little endian and false for big endian.
class RtpsCodecTest : public ::testing::TestWithParam<bool> {};

// Takes each case from record to octets, compares them with the expected message, decodes that
// message and encodes the result again. The second encoding catches fields that the case's own
// check does not look at.
TEST_P(RtpsCodecTest, EverySubmessageEncodesToTheStandardLayoutAndBack) {
    const bool le = GetParam();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name + (le ? " LE" : " BE"));
        const Bytes body = expectedBody(c, le);
        // Rendered per byte order and kept in a local that outlives the encoding, because the
        // record only points at it.
        const Bytes qos = render(inlineQosTokens(), le);
        MIGRtpsSubmessage record;
        // Fields that a fill leaves out, and the unused part of the union, must be zero and not
        // stack contents.
        std::memset(&record, 0, sizeof record);
        record.id = c.id;
        record.flags = static_cast<std::uint8_t>(c.flags | (le ? MIG_RTPS_FLAG_E : 0));
        c.fill(record);
        // Must come after fill, which clears the DATA body and would wipe the pointer. The
        // condition matches the one in expectedBody, so record and expected octets gain the inline
        // QoS together.
        if (c.id == MIG_RTPS_DATA && (c.flags & MIG_RTPS_DATA_FLAG_Q) != 0) {
            record.u.data.inlineQos = qos.data();
            record.u.data.inlineQosLength = qos.size();
        }
        // The length is rendered in the submessage's own order, while id and flags are single
        // octets. The reader learns the order from E before it comes to the length.
        const Bytes expected =
            concat({header(),
                    render({oct({c.id, record.flags}), u16(static_cast<std::uint32_t>(body.size())), oct(body)}, le)});

        std::uint8_t buffer[512];
        MIGRtpsMessageBuilder builder(buffer, sizeof buffer);
        // Must say the same as header() in the expected bytes: version 2.5, vendor 0x01fe and the
        // remote prefix.
        MIGRtpsHeader h{2, 5, 0x01fe, prefixOf(kPrefixRemote)};
        ASSERT_EQ(builder.begin(h), MIG_RTPS_BUILD_OK);
        ASSERT_EQ(builder.add(record), MIG_RTPS_BUILD_OK);
        ASSERT_EQ(Bytes(buffer, buffer + builder.length()), expected);

        MIGRtpsHeader decodedHeader;
        ASSERT_EQ(MIGRtpsHeader_decode(expected.data(), expected.size(), &decodedHeader).status, MIG_RTPS_DECODE_OK);
        EXPECT_EQ(decodedHeader.vendorId, 0x01fe);
        EXPECT_TRUE(decodedHeader.guidPrefix == prefixOf(kPrefixRemote));
        // Reads expected rather than buffer, so pointers the decoded record may hold into its
        // input stay good when the second builder overwrites buffer. It is given the whole message
        // and steps over the header itself.
        MIGRtpsSubmessageIterator it(expected.data(), expected.size());
        MIGRtpsSubmessage decoded;
        const MIGRtpsDecodeResult r = it.next(&decoded);
        ASSERT_EQ(r.status, MIG_RTPS_DECODE_OK) << r.reason;
        // The single submessage must use up the message exactly. Anything left over means the
        // length was misread.
        EXPECT_FALSE(it.hasNext());
        EXPECT_EQ(decoded.id, c.id);
        EXPECT_EQ(decoded.octetsToNextHeader, body.size());
        if (c.check) {
            c.check(decoded);
        }

        MIGRtpsMessageBuilder again(buffer, sizeof buffer);
        ASSERT_EQ(again.begin(h), MIG_RTPS_BUILD_OK);
        // The decoded flags still carry E, so the record goes out in the byte order it came in.
        ASSERT_EQ(again.add(decoded), MIG_RTPS_BUILD_OK);
        EXPECT_EQ(Bytes(buffer, buffer + again.length()), expected);
    }
}

// Bool() runs the suite for false and then true, and the lambda turns these into readable test
// names.
INSTANTIATE_TEST_SUITE_P(ByteOrder, RtpsCodecTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "LittleEndian" : "BigEndian"; });

// Two messages spelled out octet by octet, so that the token renderer the
// table uses is itself held to the standard.
TEST(RtpsCodecLiteralTest, HeartbeatBigEndianAndDataLittleEndianOctets) {
    std::uint8_t buffer[128];
    MIGRtpsMessageBuilder builder(buffer, sizeof buffer);
    ASSERT_EQ(builder.begin({2, 5, 0x01fe, {0x01020304u, 0x05060708u, 0x090a0b0cu}}), MIG_RTPS_BUILD_OK);
    MIGRtpsSubmessage hb;
    std::memset(&hb, 0, sizeof hb);
    hb.id = MIG_RTPS_HEARTBEAT;
    // Without E this submessage is big endian. Its length 0x1c is 28: two ids of 4, two sequence
    // numbers of 8 and a count of 4.
    hb.flags = MIG_RTPS_HEARTBEAT_FLAG_F;
    hb.u.heartbeat = {0x000003c7u, 0x000003c2u, 1, 2, 1};
    ASSERT_EQ(builder.add(hb), MIG_RTPS_BUILD_OK);
    MIGRtpsSubmessage data;
    std::memset(&data, 0, sizeof data);
    data.id = MIG_RTPS_DATA;
    // E applies to one submessage only, so a little-endian DATA may follow a big-endian HEARTBEAT
    // in the same message.
    data.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
    data.u.data.readerId = 0;
    // Stays 00 01 00 c2 in the little-endian octets below, while the length and both halves of the
    // sequence number are swapped.
    data.u.data.writerId = 0x000100c2u;
    data.u.data.writerSN = 1;
    // Six octets need two of padding, and the length field counts them: 20 + 6 + 2 = 28, which is
    // 0x1c.
    const std::uint8_t payload[6] = {0x00, 0x03, 0x00, 0x00, 0x01, 0x00};
    data.u.data.payload = payload;
    data.u.data.payloadLength = sizeof payload;
    ASSERT_EQ(builder.add(data), MIG_RTPS_BUILD_OK);
    const Bytes expected = {
        'R', 'T', 'P', 'S', 2, 5, 0x01, 0xfe, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
        // HEARTBEAT, big endian, F
        0x07, 0x02, 0x00, 0x1c, 0x00, 0x00, 0x03, 0xc7, 0x00, 0x00, 0x03, 0xc2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
        // DATA, little endian, D; payload padded to 4
        0x15, 0x05, 0x1c, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xc2, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(buffer, buffer + builder.length()), expected);
}

TEST(RtpsCodecBuilderTest, RefusesWhatDoesNotFitOrCannotBeSent) {
    // Sized for the header of 20 and one HEARTBEAT of 32. That fills 52, and a second one would
    // need 84.
    std::uint8_t buffer[64];
    MIGRtpsMessageBuilder builder(buffer, sizeof buffer);
    MIGRtpsSubmessage hb;
    std::memset(&hb, 0, sizeof hb);
    hb.id = MIG_RTPS_HEARTBEAT;
    hb.u.heartbeat = {kReader, kWriter, 1, 1, 1};
    // Nothing may be added before begin has written the message header.
    EXPECT_EQ(builder.add(hb), MIG_RTPS_BUILD_INVALID) << "no header yet";
    ASSERT_EQ(builder.begin({2, 5, 0x01fe, {1, 2, 3}}), MIG_RTPS_BUILD_OK);
    ASSERT_EQ(builder.add(hb), MIG_RTPS_BUILD_OK);
    const std::size_t length = builder.length();
    EXPECT_EQ(builder.add(hb), MIG_RTPS_BUILD_NO_SPACE);
    // A refused add must leave the length as it was, so the message built so far can still be
    // sent.
    EXPECT_EQ(builder.length(), length);

    MIGRtpsMessageBuilder roomy(buffer, sizeof buffer);
    ASSERT_EQ(roomy.begin({2, 5, 0x01fe, {1, 2, 3}}), MIG_RTPS_BUILD_OK);
    MIGRtpsSubmessage data;
    std::memset(&data, 0, sizeof data);
    data.id = MIG_RTPS_DATA;
    // D says the payload is data and K that it is a key. Both together contradict each other, so
    // the record is refused although its 24 octets would fit.
    data.flags = MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K;
    data.u.data.writerSN = 1;
    EXPECT_EQ(roomy.add(data), MIG_RTPS_BUILD_INVALID);
    MIGRtpsSubmessage ack;
    std::memset(&ack, 0, sizeof ack);
    ack.id = MIG_RTPS_ACKNACK;
    // A set holds at most 256 numbers, and 257 bits would run past its bitmap.
    ack.u.ackNack.readerSNState = {1, 257, {}};
    EXPECT_EQ(roomy.add(ack), MIG_RTPS_BUILD_INVALID);
    // After both refusals the message is still just its header.
    EXPECT_EQ(roomy.length(), MIG_RTPS_HEADER_LENGTH);
}

// The submessages a stream sends per sample, at the edge of their room:
// the fixed part, the inline QoS, the payload and the padding must all fit,
// or nothing is written; the same bodies cut short are refused on receipt.
TEST(RtpsCodecBuilderTest, DataAndTimestampFitExactlyOrAreRefused) {
    // Rendered in little endian to agree with the E flag set on the DATA below.
    const Bytes qos = render(inlineQosTokens(), true);
    const std::uint8_t payload[6] = {1, 2, 3, 4, 5, 6};
    MIGRtpsSubmessage data;
    std::memset(&data, 0, sizeof data);
    data.id = MIG_RTPS_DATA;
    data.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_Q;
    data.u.data.writerId = kWriter;
    data.u.data.writerSN = 7;
    data.u.data.inlineQos = qos.data();
    data.u.data.inlineQosLength = qos.size();
    data.u.data.payload = payload;
    data.u.data.payloadLength = sizeof payload;
    MIGRtpsSubmessage ts;
    std::memset(&ts, 0, sizeof ts);
    ts.id = MIG_RTPS_INFO_TS;
    ts.u.infoTimestamp.timestamp = {5, 6};
    struct Case {
        const char *name;
        const MIGRtpsSubmessage *s;
        std::size_t size;  // header, fixed part, inline QoS, payload, padding
    };
    // For DATA this comes to 4 + 20 + 24 + 6 + 2 = 56 octets, for INFO_TS to 12.
    const Case cases[] = {
        {"DATA", &data, 4 + 20 + qos.size() + sizeof payload + 2},
        {"INFO_TS", &ts, 4 + 8},
    };
    for (const Case &c : cases) {
        // Rooms one and two short lack only padding octets in the DATA case, three short cuts into
        // its payload, half cuts into the inline QoS, and 4 holds no more than the submessage
        // header.
        for (std::size_t room : {c.size, c.size - 1, c.size - 2, c.size - 3, c.size / 2, std::size_t{4}}) {
            SCOPED_TRACE(std::string(c.name) + " room " + std::to_string(room));
            std::uint8_t buffer[256];
            // Starts at a value other than 0, so that the check below proves a refusal sets it to
            // 0.
            std::size_t written = 1;
            // The last argument tells the encoder that this submessage ends its message.
            const MIGRtpsBuildResult r = MIGRtpsSubmessage_encode(*c.s, buffer, room, &written, true);
            EXPECT_EQ(r, room == c.size ? MIG_RTPS_BUILD_OK : MIG_RTPS_BUILD_NO_SPACE);
            EXPECT_EQ(written, room == c.size ? c.size : 0u);
            if (r != MIG_RTPS_BUILD_OK) {
                continue;
            }
            // Every cut of the fixed part is refused; the whole is read back.
            const std::size_t fixed = c.s->id == MIG_RTPS_DATA ? 20 : 8;
            // Starts at an empty body and stops one octet short of the fixed part. decodeBody
            // takes the octets after the 4-octet submessage header, hence buffer + 4.
            for (std::size_t body = 0; body < fixed; ++body) {
                MIGRtpsSubmessage cut;
                EXPECT_EQ(MIGRtpsSubmessage_decodeBody(c.s->id, c.s->flags, buffer + 4, body, &cut).status,
                          MIG_RTPS_DECODE_INVALID);
            }
            MIGRtpsSubmessage back;
            std::size_t consumed = 0;
            ASSERT_EQ(MIGRtpsSubmessage_decode(buffer, written, &back, &consumed).status, MIG_RTPS_DECODE_OK);
            // The count includes the submessage header and the padding, so a reader that moves on
            // by it lands on the next submessage.
            EXPECT_EQ(consumed, c.size);
            if (c.s->id == MIG_RTPS_DATA) {
                EXPECT_EQ(back.u.data.writerSN, 7);
                EXPECT_EQ(back.u.data.writerId, kWriter);
                EXPECT_EQ(back.u.data.inlineQosLength, qos.size());
                // The payload comes back with its two padding octets, since the wire has no
                // separate count that would tell them apart.
                EXPECT_EQ(Bytes(back.u.data.payload, back.u.data.payload + back.u.data.payloadLength),
                          concat({Bytes(payload, payload + sizeof payload), Bytes{0, 0}}));
            } else {
                EXPECT_EQ(back.u.infoTimestamp.timestamp.seconds, 5);
                EXPECT_EQ(back.u.infoTimestamp.timestamp.fraction, 6u);
            }
        }
    }
}

// A DATA longer than the 16-bit length field carries is written with
// length 0 and ends its message: the builder takes nothing after it, and
// the parser reads it to the end after the INFO_DST and INFO_TS before it.
// One that fits keeps its length and the message stays open.
TEST(RtpsCodecBuilderTest, ADataTooLongForItsLengthRunsToTheEndOfTheMessage) {
    struct Case {
        std::size_t payload;
        bool toTheEnd;
    };
    // Body = 20 octets of fields + payload (padded): 65532 fits, 65536 not.
    const Case cases[] = {{65512, false}, {65516, true}, {200 * 1024, true}};
    // Bodies are padded to multiples of 4, so 65532 is the largest the length field can hold and
    // 65536 the next one up. The first two cases stand on either side of that limit.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        Bytes payload(c.payload);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            // The pattern repeats only after 256 octets, because 13 is odd, so a payload read from
            // a slightly wrong offset does not compare equal.
            payload[i] = static_cast<std::uint8_t>(i * 13 + 5);
        }
        // The other parts need 20 + 16 + 12 + 24 + 32 = 104 octets at most, so there is always
        // room for the HEARTBEAT. When it is refused below, the cause is the closed message and
        // not a full buffer.
        std::vector<std::uint8_t> buffer(c.payload + 256);
        MIGRtpsMessageBuilder builder(buffer.data(), buffer.size());
        ASSERT_EQ(builder.begin({2, 5, 0x01fe, {1, 2, 3}}), MIG_RTPS_BUILD_OK);
        MIGRtpsSubmessage dst{};
        dst.id = MIG_RTPS_INFO_DST;
        dst.flags = MIG_RTPS_FLAG_E;
        dst.u.infoDestination.guidPrefix = {4, 5, 6};
        MIGRtpsSubmessage ts{};
        ts.id = MIG_RTPS_INFO_TS;
        ts.flags = MIG_RTPS_FLAG_E;
        ts.u.infoTimestamp.timestamp = {7, 8};
        MIGRtpsSubmessage data{};
        data.id = MIG_RTPS_DATA;
        data.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        data.u.data = {};
        data.u.data.readerId = kReader;
        data.u.data.writerId = kWriter;
        data.u.data.writerSN = 9;
        data.u.data.payload = payload.data();
        data.u.data.payloadLength = payload.size();
        MIGRtpsSubmessage hb{};
        hb.id = MIG_RTPS_HEARTBEAT;
        hb.flags = MIG_RTPS_FLAG_E;
        hb.u.heartbeat = {kReader, kWriter, 1, 9, 1};
        ASSERT_EQ(builder.add(dst), MIG_RTPS_BUILD_OK);
        ASSERT_EQ(builder.add(ts), MIG_RTPS_BUILD_OK);
        // Remembers where the DATA starts, after the header, INFO_DST and INFO_TS, so its length
        // field can be read directly.
        const std::size_t at = builder.length();
        ASSERT_EQ(builder.add(data), MIG_RTPS_BUILD_OK);
        // The length follows id and flags and is little endian here because E is set.
        const std::uint16_t written = static_cast<std::uint16_t>(buffer[at + 2] | buffer[at + 3] << 8);
        EXPECT_EQ(written == 0, c.toTheEnd);
        EXPECT_EQ(builder.closed(), c.toTheEnd);
        const std::size_t dataEnd = builder.length();
        // A closed builder answers NO_SPACE, the same result as for a full buffer, so the caller
        // can treat both as the end of this message.
        EXPECT_EQ(builder.add(hb), c.toTheEnd ? MIG_RTPS_BUILD_NO_SPACE : MIG_RTPS_BUILD_OK);
        if (c.toTheEnd) {
            EXPECT_EQ(builder.length(), dataEnd);
        }

        // Uses the builder's length and not the buffer's size. A DATA that runs to the end would
        // otherwise take in the unused octets behind it.
        MIGRtpsSubmessageIterator it(buffer.data(), builder.length());
        std::vector<std::uint8_t> ids;
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            ASSERT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK);
            ids.push_back(s.id);
            if (s.id == MIG_RTPS_INFO_TS) {
                EXPECT_EQ(s.u.infoTimestamp.timestamp.seconds, 7);
            } else if (s.id == MIG_RTPS_DATA) {
                EXPECT_EQ(s.u.data.writerSN, 9);
                // Each payload here is a multiple of 4, so no padding is added and the octets must
                // match exactly, also when their number comes from the end of the message.
                EXPECT_EQ(Bytes(s.u.data.payload, s.u.data.payload + s.u.data.payloadLength), payload);
            }
        }
        const std::vector<std::uint8_t> expected =
            c.toTheEnd
                ? std::vector<std::uint8_t>{MIG_RTPS_INFO_DST, MIG_RTPS_INFO_TS, MIG_RTPS_DATA}
                : std::vector<std::uint8_t>{MIG_RTPS_INFO_DST, MIG_RTPS_INFO_TS, MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT};
        EXPECT_EQ(ids, expected);
        // Outside a builder, only a caller that ends the message with it
        // may have it.
        std::size_t alone = 0;
        // Writes over the message from the start of the buffer, which is fine only because the
        // parsing above is finished. Without the last argument the encoder refuses to write length
        // 0.
        EXPECT_EQ(MIGRtpsSubmessage_encode(data, buffer.data(), buffer.size(), &alone),
                  c.toTheEnd ? MIG_RTPS_BUILD_NO_SPACE : MIG_RTPS_BUILD_OK);
        EXPECT_EQ(MIGRtpsSubmessage_encode(data, buffer.data(), buffer.size(), &alone, true), MIG_RTPS_BUILD_OK);
    }
}

// Length 0 means "to the end" whatever follows: a DATA claiming it takes
// the octets after it as its own, while an empty INFO_TS (flag I) stays
// empty.
TEST(RtpsCodecParserTest, LengthZeroReadsToTheEndOfTheMessage) {
    const Bytes payload = {0x00, 0x01, 0x00, 0x00, 0xaa, 0xbb, 0xcc, 0xdd};
    // A complete submessage with a length of 28. A parser that took the DATA as empty or guessed
    // its end would find it, so its absence from the iteration shows that it was read as payload.
    const Bytes heartbeat = {MIG_RTPS_HEARTBEAT,
                             MIG_RTPS_FLAG_E,
                             28,
                             0,
                             0xc7,
                             3,
                             0,
                             0,
                             0xc2,
                             3,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             0,
                             9,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0};
    Bytes message = {'R', 'T', 'P', 'S', 2, 5, 0x01, 0xfe, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    // Same length of 0 as the DATA after it. Here it must be taken as written, or the INFO_TS
    // would take in the rest of the message.
    const Bytes infoTs = {MIG_RTPS_INFO_TS, MIG_RTPS_FLAG_E | MIG_RTPS_INFO_TS_FLAG_I, 0, 0};
    // Holds the 4-octet header and the 20 octets of fixed fields. The length is 0, and the 16 is
    // the offset to inline QoS, which D alone leaves out.
    const Bytes dataHead = {MIG_RTPS_DATA,
                            MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D,
                            0,
                            0,
                            0,
                            0,
                            16,
                            0,
                            0xc7,
                            3,
                            0,
                            0,
                            0xc2,
                            3,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            9,
                            0,
                            0,
                            0};
    message.insert(message.end(), infoTs.begin(), infoTs.end());
    message.insert(message.end(), dataHead.begin(), dataHead.end());
    message.insert(message.end(), payload.begin(), payload.end());
    message.insert(message.end(), heartbeat.begin(), heartbeat.end());
    MIGRtpsSubmessageIterator it(message.data(), message.size());
    MIGRtpsSubmessage s{};
    ASSERT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK);
    EXPECT_EQ(s.id, MIG_RTPS_INFO_TS);
    ASSERT_EQ(it.next(&s).status, MIG_RTPS_DECODE_OK);
    ASSERT_EQ(s.id, MIG_RTPS_DATA);
    // The payload must be the 8 octets of its own plus the 32 of the HEARTBEAT, 40 in all.
    Bytes expected = payload;
    expected.insert(expected.end(), heartbeat.begin(), heartbeat.end());
    EXPECT_EQ(Bytes(s.u.data.payload, s.u.data.payload + s.u.data.payloadLength), expected);
    EXPECT_FALSE(it.hasNext());
}

TEST(RtpsCodecIdentityTest, GuidPrefixAndLocatorTravelAsTheStandardSays) {
    const MIGRtpsGuidPrefix p = prefixOf(kPrefixRemote);
    // The first octet on the wire becomes the top of the number, c0 a8 00 07, whatever the byte
    // order of the machine.
    EXPECT_EQ(p.hostId, 0xc0a80007u);
    EXPECT_EQ(p.appId, 0x11223344u);
    std::uint8_t out[12];
    MIGRtpsGuidPrefix_write(p, out);
    EXPECT_EQ(Bytes(out, out + 12), kPrefixRemote);

    std::uint8_t wire[24];
    // false asks for big endian. Port 7411 is 0x1cf3, which goes out as 00 00 1c f3, after kind 1
    // and before the 16 address octets.
    MIGRtpsLocator_write(kUnicast, false, wire);
    const Bytes expected = concat({{0, 0, 0, 1, 0, 0, 0x1c, 0xf3}, Bytes(12, 0), {127, 0, 0, 1}});
    EXPECT_EQ(Bytes(wire, wire + 24), expected);
    OVXNetioLocator back;
    MIGRtpsLocator_read(wire, false, &back);
    // Compares whole structs, so the read must restore the zeros in front of the IPv4 address as
    // well as kind and port.
    EXPECT_EQ(0, std::memcmp(&back, &kUnicast, sizeof back));
}

}  // namespace

namespace {

TEST(RtpsNumberSetTest, OnlyTheWindowOf256FromTheBaseHoldsNumbers) {
    MIGRtpsNumberSet set{};
    // The distance from this base to INT64_MAX does not fit a signed 64-bit number, so the set
    // must judge the range without a plain signed subtraction.
    set.bitmapBase = INT64_MIN + 1;
    EXPECT_FALSE(MIGRtpsNumberSet_add(set, INT64_MAX)) << "far outside, without overflow";
    set.bitmapBase = 100;
    EXPECT_TRUE(MIGRtpsNumberSet_add(set, 100));
    // 355 is offset 255, the last bit of the bitmap; 356 would be offset 256 and 99 lies before
    // the base. Refused numbers must not change the set.
    EXPECT_TRUE(MIGRtpsNumberSet_add(set, 355));
    EXPECT_FALSE(MIGRtpsNumberSet_add(set, 356));
    EXPECT_FALSE(MIGRtpsNumberSet_add(set, 99));
    // Adding a number stretches the count to take it in: offset 255 makes it 256, though only two
    // bits are set.
    EXPECT_EQ(set.numBits, 256u);
    EXPECT_TRUE(MIGRtpsNumberSet_isSet(set, 355));
    // 354 is inside the window but was never added, so being in range is not enough.
    EXPECT_FALSE(MIGRtpsNumberSet_isSet(set, 354));
    EXPECT_FALSE(MIGRtpsNumberSet_isSet(set, INT64_MIN));
    // Now only 100 to 109 count. The bit for 355 may still be in the bitmap, but a lookup must
    // check the count before it looks at the words.
    set.numBits = 10;
    EXPECT_FALSE(MIGRtpsNumberSet_isSet(set, 355)) << "beyond numBits";
}

}  // namespace
