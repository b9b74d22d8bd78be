// The secure submessage operations a plug-in calls: prefix, body and postfix
// written and read back at a cursor, refusals that leave the cursor alone,
// skipping, and the INFO_SRC that repeats a message header.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dds_c/dds_c_security.h"

namespace {

using Bytes = std::vector<DDS_Octet>;

// The stream only borrows the vector's storage, so the vector must outlive it and must not
// reallocate meanwhile. The position is not checked against the size, which lets a test place the
// cursor past the end.
DDS_TrustSubmessageStream streamOf(Bytes &b, DDS_UnsignedLong position = 0) {
    return DDS_TrustSubmessageStream{b.data(), static_cast<DDS_UnsignedLong>(b.size()), position};
}

// The header length is left at zero while the real size goes in the last field, so a writer has to
// work out the wire length itself. The body is borrowed, not copied.
DDS_TrustSubmessage submessage(DDS_Octet id, DDS_Octet flags, const Bytes &body) {
    return DDS_TrustSubmessage{id, flags, 0, body.data(), static_cast<DDS_UnsignedLong>(body.size())};
}

using Serialize = DDS_Boolean (*)(DDS_TrustSubmessageStream *, const DDS_TrustSubmessage *);
// Passes the stream on unchecked, so a test can hand a null stream to the writer.
bool put(Serialize out, DDS_TrustSubmessageStream *s, DDS_Octet id, DDS_Octet flags, const Bytes &body) {
    const DDS_TrustSubmessage m = submessage(id, flags, body);
    return out(s, &m);
}
using Deserialize = DDS_Boolean (*)(DDS_TrustSubmessageStream *, DDS_TrustSubmessage *);

// The three writers share one signature and the three readers another, so the case tables below
// can hold them as data and pair an operation with an id it must refuse.
const Serialize kPrefixOut = DDS_DomainParticipantTrustPlugins_serialize_prefix_submsg;
const Serialize kBodyOut = DDS_DomainParticipantTrustPlugins_serialize_body_submsg;
const Serialize kPostfixOut = DDS_DomainParticipantTrustPlugins_serialize_postfix_submsg;
const Deserialize kPrefixIn = DDS_DomainParticipantTrustPlugins_deserialize_prefix_submsg;
const Deserialize kBodyIn = DDS_DomainParticipantTrustPlugins_deserialize_body;
const Deserialize kPostfixIn = DDS_DomainParticipantTrustPlugins_deserialize_postfix_submsg;

// A SEC_PREFIX, SEC_BODY (5 octets, padded) and SEC_POSTFIX, big-endian.
Bytes triple() {
    Bytes b(64, 0xee);
    DDS_TrustSubmessageStream s = streamOf(b);
    const Bytes prefix{0, 0, 0, 2, 0, 0, 0x12, 0x02}, body{1, 2, 3, 4, 5}, postfix{0, 0, 0, 0};
    // Offsets that later tests rely on: the prefix takes 4 + 8 = 12 octets at 0, the body 4 + 5
    // padded to 12 at 12, and the postfix 4 + 4 = 8 at 24, for 32 in all.
    EXPECT_TRUE(put(kPrefixOut, &s, 0x31, 0, prefix));
    EXPECT_TRUE(put(kBodyOut, &s, 0x30, 0, body));
    EXPECT_TRUE(put(kPostfixOut, &s, 0x32, 0, postfix));
    // Cuts off the unwritten filler, so the buffer ends exactly with the postfix.
    b.resize(s.position);
    return b;
}

}  // namespace

TEST(TrustSubmessageTest, WrittenSubmessagesReadBackAtTheCursor) {
    struct Case {
        const char *name;
        Serialize out;
        Deserialize in;
        DDS_Octet id;
        DDS_Octet flags;
        Bytes body;
        Bytes expectedBody;  // as read: padded to four octets
    };
    const Case cases[] = {
        {"SEC_PREFIX big-endian", kPrefixOut, kPrefixIn, 0x31, 0, {0, 0, 0, 2, 0, 0, 0x12, 0x02}, {}},
        {"SRTPS_PREFIX little-endian", kPrefixOut, kPrefixIn, 0x33, 1, {9, 8, 7}, {9, 8, 7, 0}},
        {"SEC_BODY padded", kBodyOut, kBodyIn, 0x30, 1, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0, 0, 0}},
        {"SEC_POSTFIX of four zeros", kPostfixOut, kPostfixIn, 0x32, 0, {0, 0, 0, 0}, {}},
        {"SRTPS_POSTFIX empty at the end", kPostfixOut, kPostfixIn, 0x34, 1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expectedBody means that the body needs no padding and is read back as written.
        const Bytes expected = c.expectedBody.empty() ? c.body : c.expectedBody;
        // Four octets before the cursor, four of header and the padded body, with nothing to
        // spare. For the 5-octet body that is 4 + 8 + 4 = 16. The 0xee filler makes padding that
        // was skipped instead of zeroed visible.
        Bytes buffer(4 + expected.size() + 4, 0xee);
        // Starting at 4 and not at 0 catches an operation that works from the start of the buffer
        // and ignores the cursor.
        DDS_TrustSubmessageStream s = streamOf(buffer, 4);
        ASSERT_TRUE(put(c.out, &s, c.id, c.flags, c.body));
        EXPECT_EQ(s.position, 8 + expected.size());
        EXPECT_EQ(buffer[4], c.id);
        EXPECT_EQ(buffer[5], c.flags);
        // Bit 0 of the flags gives the byte order of the length: a length of 8 is 08 00 when it is
        // set and 00 08 when it is clear.
        const unsigned wireLength = c.flags & 1 ? buffer[6] | buffer[7] << 8 : buffer[6] << 8 | buffer[7];
        EXPECT_EQ(wireLength, expected.size());

        // What follows the last submessage is not part of it.
        buffer.resize(s.position);
        DDS_TrustSubmessageStream r = streamOf(buffer, 4);
        DDS_TrustSubmessage read{};
        ASSERT_TRUE(c.in(&r, &read));
        EXPECT_EQ(r.position, buffer.size());
        EXPECT_EQ(read.id, c.id);
        EXPECT_EQ(read.flags, c.flags);
        // The length read back includes the padding, because the wire does not tell the original 5
        // octets from the 8 written. A plug-in that needs the exact size has to carry it in the
        // body.
        EXPECT_EQ(Bytes(read.body, read.body + read.length), expected);
    }
}

TEST(TrustSubmessageTest, SerializersAnswerFalseAndLeaveTheCursor) {
    // One octet short of the 4 + 8 = 12 that a header and the eight-octet body need.
    Bytes small(11, 0);
    const Bytes eight(8, 1);
    struct Case {
        const char *name;
        Serialize out;
        DDS_Octet id;
        DDS_UnsignedLong position;
    };
    // At position 9 only two octets are left for a four-octet header. Position 12 lies past the
    // size of 11, where an unsigned size minus position would wrap to a huge amount of room, so
    // the cursor has to be compared first.
    const Case cases[] = {
        {"prefix with a body id", kPrefixOut, 0x30, 0},     {"body with a prefix id", kBodyOut, 0x31, 0},
        {"postfix with a prefix id", kPostfixOut, 0x33, 0}, {"no room for the body", kBodyOut, 0x30, 0},
        {"no room for the header", kPrefixOut, 0x31, 9},    {"cursor past the end", kPostfixOut, 0x32, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_TrustSubmessageStream s = streamOf(small, c.position);
        EXPECT_FALSE(put(c.out, &s, c.id, 0, eight));
        EXPECT_EQ(s.position, c.position);
    }
    // Null arguments are answered with false as well, not dereferenced.
    EXPECT_FALSE(put(kBodyOut, nullptr, 0x30, 0, eight));
    DDS_TrustSubmessageStream s = streamOf(small);
    EXPECT_FALSE(kBodyOut(&s, nullptr));
}

TEST(TrustSubmessageTest, ReadersRefuseCutShortOrOtherKinds) {
    const Bytes whole = triple();
    struct Case {
        const char *name;
        Bytes buffer;
        Deserialize in;
        bool delimited;  // whether its header can still be read
    };
    // The 10-octet cut keeps a whole header announcing 8 octets but only 6 of them. The two cases
    // of another kind use an intact buffer, so only the id can be the ground for refusal.
    const Case cases[] = {
        {"header cut short", Bytes(whole.begin(), whole.begin() + 3), kPrefixIn, false},
        {"length past the end", Bytes(whole.begin(), whole.begin() + 10), kPrefixIn, false},
        {"a prefix read as a body", whole, kBodyIn, true},
        {"a prefix read as a postfix", whole, kPostfixIn, true},
        {"empty buffer", Bytes{}, kPrefixIn, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and streamOf needs a vector it can modify, so each case works on its
        // own copy.
        Bytes buffer = c.buffer;
        buffer.reserve(1);  // a valid pointer even when empty
        DDS_TrustSubmessageStream s = streamOf(buffer);
        DDS_TrustSubmessage read{};
        EXPECT_FALSE(c.in(&s, &read));
        EXPECT_EQ(s.position, 0u);
        // Reading just the header separates the two sorts of refusal: it succeeds where only the
        // kind was wrong and fails where the octets do not hold a whole submessage. The cursor is
        // still at 0 from the refused read.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(&s, &read) != 0, c.delimited);
    }
}

TEST(TrustSubmessageTest, HeaderIsReadInPlaceAndSkipFindsTheNextOfAKind) {
    Bytes b = triple();
    DDS_TrustSubmessageStream s = streamOf(b);
    DDS_TrustSubmessage header{};
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_deserialize_submsg_header(&s, &header));
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(header.id, 0x31);
    EXPECT_EQ(header.octets_to_next_header, 8);
    // The body points into the caller's buffer past the four header octets, so it is valid only as
    // long as that buffer.
    EXPECT_EQ(header.body, b.data() + 4);

    // From the prefix over the body to the postfix, and there it stays.
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_skip_to_submsg(&s, 0x32));
    EXPECT_EQ(s.position, 12u + 12u);
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_skip_to_submsg(&s, 0x32));
    EXPECT_EQ(s.position, 24u);
    DDS_TrustSubmessage postfix{};
    ASSERT_TRUE(kPostfixIn(&s, &postfix));
    EXPECT_EQ(s.position, b.size());

    s.position = 0;
    // No 0x34 is present, so the search walks to the end and fails; the cursor has to return to
    // where it began, not stay at the last submessage reached.
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_skip_to_submsg(&s, 0x34));
    EXPECT_EQ(s.position, 0u);
    // A body whose length runs past the end hides the postfix behind it.
    b[12 + 3] = 0xf0;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_skip_to_submsg(&s, 0x32));
    EXPECT_EQ(s.position, 0u);
}

TEST(TrustSubmessageTest, InfoSourceRepeatsTheMessageHeader) {
    const Bytes header{'R', 'T', 'P', 'S', 2, 5, 0x01, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // An INFO_SRC takes 4 octets of submessage header, 4 unused and the 16 that follow 'RTPS' in
    // the message header: version, vendor and GUID prefix.
    Bytes b(24, 0);
    DDS_TrustSubmessageStream s = streamOf(b);
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&s, header.data(), 20));
    EXPECT_EQ(s.position, 24u);
    EXPECT_EQ(b[0], 0x0c);
    // Skips the submessage header and the unused word on one side and 'RTPS' on the other, leaving
    // 16 octets each to compare.
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), Bytes(header.begin() + 4, header.end()));

    s.position = 0;
    ASSERT_TRUE(DDS_DomainParticipantTrustPlugins_validate_infosrc(&s, header.data(), 20));
    EXPECT_EQ(s.position, 24u);

    struct Case {
        const char *name;
        std::size_t octet;  // of the header, changed
        DDS_UnsignedLong length;
    };
    // Octets 19, 7, 5 and 0 each fall in a different field of the header. The last case names
    // octet 20, which does not exist, so its header stays intact and only the length of 19 is
    // wrong.
    const Case refused[] = {
        {"another GUID prefix", 19, 20}, {"another vendor", 7, 20},    {"another minor version", 5, 20},
        {"not an RTPS header", 0, 20},   {"header cut short", 20, 19},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        Bytes other = header;
        if (c.octet < other.size()) {
            // Flipping one bit always gives a different value, such as 5 to 69 for the minor
            // version, so no case can match by chance.
            other[c.octet] ^= 0x40;
        }
        // Returns to the INFO_SRC written above, so each case is judged against the same valid
        // submessage.
        s.position = 0;
        EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_validate_infosrc(&s, other.data(), c.length));
        EXPECT_EQ(s.position, 0u);
    }
    Bytes notRtps = header;
    notRtps[0] = 'X';
    s.position = 0;
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&s, notRtps.data(), 20));
    // Room for the message header's 20 octets but not for the 24 of an INFO_SRC; the refusal must
    // leave the cursor at 0.
    Bytes tooSmall(20, 0);
    DDS_TrustSubmessageStream t = streamOf(tooSmall);
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_serialize_infosrc_from_rtps_header(&t, header.data(), 20));
    EXPECT_EQ(t.position, 0u);
    // What stands at the cursor must be an INFO_SRC.
    Bytes secure = triple();
    // The triple starts with a SEC_PREFIX, id 0x31, where an INFO_SRC would have 0x0c.
    DDS_TrustSubmessageStream u = streamOf(secure);
    EXPECT_FALSE(DDS_DomainParticipantTrustPlugins_validate_infosrc(&u, header.data(), 20));
}
