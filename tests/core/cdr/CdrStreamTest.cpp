// The stream every codec reads and writes through: alignment rules, byte
// orders, growing and counting sinks, the reasons of failures, strings and
// sequences under limits, XCDR2 delimiters and member headers, parameter
// lists and field tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cdr/CdrFields.h"
#include "core/cdr/CdrParameters.h"
#include "core/cdr/CdrStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream reads straight from the vector's memory, so the vector must outlive it; do not pass a
// temporary. The version stays XCDR1 here, and only the alignment rule varies.
OVXCdrStream reader(const Bytes &b, bool le, OVXCdrAlignment rule = OVXCdrAlignment::XCDR1) {
    OVXCdrStream s(b.data(), b.size(), OVXCdrEncodingVersion::XCDR1, le);
    s.setAlignment(rule);
    return s;
}

}  // namespace

TEST(CdrStreamTest, ValuesTakeTheAlignmentOfTheRuleInEitherByteOrder) {
    struct Case {
        OVXCdrAlignment rule;
        bool le;
        Bytes expected;
    };
    // With alignment, the values start at offsets 0, 2, 4 and 8, which gives 16 octets with one of
    // padding after the first. Without it they are packed into 1 + 2 + 4 + 8 = 15. The XCDR2 rule
    // gives the same octets as XCDR1 because offset 8 suits both a limit of 4 and one of 8.
    const Case cases[] = {
        {OVXCdrAlignment::XCDR1, true, {0x11, 0, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 8, 7, 6, 5, 4, 3, 2, 1}},
        {OVXCdrAlignment::XCDR1, false, {0x11, 0, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4, 5, 6, 7, 8}},
        {OVXCdrAlignment::XCDR2, false, {0x11, 0, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4, 5, 6, 7, 8}},
        {OVXCdrAlignment::NONE, true, {0x11, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        // Twice the rule plus the byte order gives each combination its own number in a failure
        // message.
        SCOPED_TRACE(static_cast<int>(c.rule) * 2 + c.le);
        Bytes sink;
        OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, c.le);
        out.setAlignment(c.rule);
        ASSERT_TRUE(out.writeU8(0x11) && out.writeU16(0x1122) && out.writeU32(0x11223344u) &&
                    out.writeU64(0x0102030405060708ull));
        EXPECT_EQ(sink, c.expected);
        EXPECT_EQ(out.position(), sink.size());

        // A null buffer of size 0 makes a stream that only counts: nothing is stored, but the
        // position moves on, padding included. The cast selects the constructor for a writable
        // buffer, since the reading one also takes a pointer and a size.
        OVXCdrStream count(static_cast<unsigned char *>(nullptr), 0, OVXCdrEncodingVersion::XCDR1, c.le);
        count.setAlignment(c.rule);
        // The values do not matter to a counting stream, only their sizes and order, which must
        // match the writes above.
        count.writeU8(0);
        count.writeU16(0);
        count.writeU32(0);
        count.writeU64(0);
        EXPECT_EQ(count.position(), sink.size());

        OVXCdrStream in = reader(sink, c.le, c.rule);
        std::uint8_t a = 0;
        std::uint16_t b = 0;
        std::uint32_t d = 0;
        std::uint64_t e = 0;
        ASSERT_TRUE(in.readU8(a) && in.readU16(b) && in.readU32(d) && in.readU64(e));
        EXPECT_EQ(a, 0x11);
        EXPECT_EQ(b, 0x1122);
        EXPECT_EQ(d, 0x11223344u);
        EXPECT_EQ(e, 0x0102030405060708ull);
        EXPECT_EQ(in.remaining(), 0u);
    }
    // XCDR2 from the version alone caps an 8-octet value's alignment at 4.
    Bytes sink;
    // No alignment rule is set, so the version decides. The 8-octet value follows the 4-octet one
    // directly, 4 + 8 = 12. Aligned to 8 it would start at offset 8 and end at 16.
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR2, true);
    out.writeU32(1);
    out.writeU64(2);
    EXPECT_EQ(sink.size(), 12u);
}

TEST(CdrStreamTest, FixedOrderWordsSignedAndBooleans) {
    Bytes sink;
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, true);
    out.writeU8(0);
    // The leading octet puts the first big-endian word at offset 1, where it stays: these words
    // take no padding and ignore the stream's little-endian order. They end at offset 7, the
    // boolean fills that octet, and -2 starts at 8. The 64-bit value then needs four octets of
    // padding to reach 16.
    ASSERT_TRUE(out.writeBigEndianU16(0x01fe) && out.writeBigEndianU32(0x000001c1u) && out.writeBool(true) &&
                out.writeI32(-2) && out.writeI64(-3));
    EXPECT_EQ(sink, (Bytes{0, 0x01, 0xfe, 0, 0,    1,    0xc1, 1,    0xfe, 0xff, 0xff, 0xff,
                           0, 0,    0,    0, 0xfd, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    OVXCdrStream in = reader(sink, true);
    std::uint8_t skipped = 0;
    std::uint16_t vendor = 0;
    std::uint32_t entity = 0;
    bool flag = false;
    std::int32_t i = 0;
    std::int64_t j = 0;
    ASSERT_TRUE(in.readU8(skipped) && in.readBigEndianU16(vendor) && in.readBigEndianU32(entity) && in.readBool(flag) &&
                in.readI32(i) && in.readI64(j));
    EXPECT_EQ(vendor, 0x01fe);
    EXPECT_EQ(entity, 0x1c1u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(j, -3);
    const Bytes two = {2, 0, 0, 0};
    OVXCdrStream e = reader(two, true);
    std::int32_t v = 9;
    // The value 2 lies outside the range 0 to 1. The read reports its own reason and leaves the
    // target at 9.
    EXPECT_FALSE(e.readEnum(v, 0, 1));
    EXPECT_EQ(e.failure(), OVX_CDR_BAD_ENUM);
    EXPECT_EQ(v, 9);
}

TEST(CdrStreamTest, TheFirstFaultIsKeptAndLaterReadsLeaveTheirTarget) {
    const Bytes three = {1, 2, 3};
    OVXCdrStream in = reader(three, true);
    // The 16-bit read uses two of the three octets. The 32-bit read then cannot be satisfied, and
    // its target has to keep the value 7.
    std::uint16_t a = 0;
    EXPECT_TRUE(in.readU16(a));
    EXPECT_EQ(in.failure(), nullptr);
    std::uint32_t b = 7;
    EXPECT_FALSE(in.readU32(b));
    EXPECT_EQ(in.failure(), OVX_CDR_TRUNCATED);
    // A later fault does not replace the first, so the reason reported is the one where things
    // went wrong, not a consequence of it.
    in.fail(OVX_CDR_BAD_ENUM);
    EXPECT_EQ(in.failure(), OVX_CDR_TRUNCATED);
    std::uint8_t c = 5;
    // A failed stream refuses even a read that needs just one octet, so a caller may chain reads
    // and check once at the end.
    EXPECT_FALSE(in.readU8(c));
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(c, 5);

    std::uint8_t fixed[3];
    OVXCdrStream out(fixed, sizeof fixed, OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_TRUE(out.writeU16(1));
    // The first value fills two of the three octets and the second would need four in all. After
    // that failure even a view of a single octet is refused with null.
    EXPECT_FALSE(out.writeU16(2));
    EXPECT_EQ(out.failure(), OVX_CDR_NO_ROOM);
    EXPECT_EQ(out.writeView(1), nullptr);

    // Padding cut off at the very end: a fault unless the limits allow it.
    const Bytes odd = {1};
    // After one octet, alignment to 4 needs three more that are not there. With endCountsAligned
    // the end of the data counts as aligned and the call succeeds. In both cases no octets remain.
    for (bool tolerate : {false, true}) {
        OVXCdrStream s = reader(odd, true);
        OVXCdrLimits limits;
        limits.endCountsAligned = tolerate;
        s.setLimits(limits);
        std::uint8_t o = 0;
        s.readU8(o);
        EXPECT_EQ(s.align(4), tolerate);
        EXPECT_EQ(s.remaining(), 0u);
    }
}

TEST(CdrStreamTest, StringsAndSequencesAreCheckedAgainstTheirBoundsAndTheOctetsLeft) {
    // One string read per case. The tolerance for a zero length is a setting of the stream's
    // limits, while the maximum is an argument of the read.
    struct Case {
        const char *name;
        Bytes bytes;
        bool emptyWithoutTerminator;
        std::uint32_t max;
        const char *reason;  // NULL: read as text
        std::string text;
    };
    // The length on the wire counts the terminator, but the maximum does not: "ab" has length 3
    // and breaks a maximum of 1, while the empty string has length 1 and passes a maximum of 0.
    const Case cases[] = {
        {"plain", {3, 0, 0, 0, 'a', 'b', 0}, false, 10, nullptr, "ab"},
        {"empty", {1, 0, 0, 0, 0}, false, 0, nullptr, ""},
        {"zero length tolerated", {0, 0, 0, 0}, true, 0, nullptr, ""},
        {"zero length refused", {0, 0, 0, 0}, false, 0, OVX_CDR_NO_TERMINATOR, ""},
        {"no terminator", {2, 0, 0, 0, 'a', 'b'}, false, 10, OVX_CDR_NO_TERMINATOR, ""},
        {"terminator inside", {3, 0, 0, 0, 'a', 0, 0}, false, 10, OVX_CDR_EMBEDDED_NUL, ""},
        {"over its bound", {3, 0, 0, 0, 'a', 'b', 0}, false, 1, OVX_CDR_STRING_TOO_LONG, ""},
        {"past the end", {9, 0, 0, 0, 'a', 0}, false, 10, OVX_CDR_TRUNCATED, ""},
        {"no length", {9, 0}, false, 10, OVX_CDR_TRUNCATED, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OVXCdrStream in = reader(c.bytes, true);
        OVXCdrLimits limits;
        limits.emptyStringWithoutTerminator = c.emptyWithoutTerminator;
        in.setLimits(limits);
        // A marker that no case produces. It shows that a refused string leaves the target alone
        // and that an accepted empty string really replaces it.
        std::string s = "unchanged";
        EXPECT_EQ(in.readString(s, c.max), c.reason == nullptr);
        EXPECT_EQ(in.failure(), c.reason);
        EXPECT_EQ(s, c.reason == nullptr ? c.text : "unchanged");
    }

    Bytes sink;
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, false);
    const std::uint8_t octets[3] = {7, 8, 9};
    // The string takes 4 + 3 = 7 octets, so one octet of padding comes before the length of the
    // sequence at offset 8. The octets themselves follow without padding.
    ASSERT_TRUE(out.writeString(std::string("hi")) && out.writeOctetSequence(octets, 3));
    EXPECT_EQ(sink, (Bytes{0, 0, 0, 3, 'h', 'i', 0, 0, 0, 0, 0, 3, 7, 8, 9}));
    OVXCdrStream in = reader(sink, false);
    OVXCdrLimits limits;
    // The limit applies to the number of elements in a sequence. The string, whose length is 3,
    // still passes under it, and the sequence of three octets does not.
    limits.sequenceMax = 2;
    in.setLimits(limits);
    std::string text;
    std::vector<std::uint8_t> got;
    EXPECT_TRUE(in.readString(text));
    EXPECT_FALSE(in.readOctetSequence(got));
    EXPECT_EQ(in.failure(), OVX_CDR_SEQUENCE_TOO_LONG);
    // A failure cannot be undone on a stream, so the successful read needs a new one over the same
    // octets.
    OVXCdrStream again = reader(sink, false);
    ASSERT_TRUE(again.readString(text) && again.readOctetSequence(got));
    EXPECT_EQ(got, (Bytes{7, 8, 9}));

    // A count no larger than the octets left allow at the element's size.
    const Bytes counted = {0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7};
    // Seven octets follow the count of 2. Elements of 3 octets need 6 and fit, elements of 4 need
    // 8 and do not. Checking this before any element is read keeps a false count from making the
    // caller allocate for data that cannot be there.
    OVXCdrStream c1 = reader(counted, false);
    std::uint32_t n = 0;
    EXPECT_TRUE(c1.readCount(n, 3));
    EXPECT_EQ(n, 2u);
    OVXCdrStream c2 = reader(counted, false);
    EXPECT_FALSE(c2.readCount(n, 4));
    EXPECT_EQ(c2.failure(), OVX_CDR_TRUNCATED);
}

TEST(CdrStreamTest, DelimitedBlocksPatchTheirLengthAndSkipWhatANewerWriterAppended) {
    Bytes sink;
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR2, true);
    // Leaves room for the length and returns a mark that endDelimited uses to fill it in once the
    // content is written.
    const std::size_t outer = out.beginDelimited();
    out.writeU16(5);
    const std::size_t inner = out.beginDelimited();
    out.writeU32(6);
    out.writeU32(99);  // what an older reader does not know
    // Blocks are closed from the inside out. The inner one holds two words, 8 octets. The outer
    // one holds the 16-bit value, two octets of padding, the inner length and its 8 octets: 2 + 2
    // + 4 + 8 = 16.
    ASSERT_TRUE(out.endDelimited(inner) && out.endDelimited(outer));
    out.writeU8(0xee);
    EXPECT_EQ(sink, (Bytes{16, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 6, 0, 0, 0, 99, 0, 0, 0, 0xee}));

    OVXCdrStream in(sink.data(), sink.size(), OVXCdrEncodingVersion::XCDR2, true);
    OVXCdrBlock a;
    OVXCdrBlock b;
    std::uint16_t five = 0;
    std::uint32_t six = 0;
    std::uint8_t after = 0;
    ASSERT_TRUE(in.enterDelimited(a) && in.readU16(five) && in.enterDelimited(b) && in.readU32(six));
    EXPECT_EQ(in.remaining(), 4u);  // reads stop at the block's end
    // Leaving the inner block skips the 99 that was not read, and leaving the outer one puts the
    // stream just after it, so the next octet is 0xee.
    ASSERT_TRUE(in.leave(b) && in.leave(a) && in.readU8(after));
    EXPECT_EQ(five, 5);
    EXPECT_EQ(six, 6u);
    EXPECT_EQ(after, 0xee);

    // The length claims 9 octets where two are left. This is refused on entry as a bad length, not
    // later as truncated data.
    const Bytes lie = {9, 0, 0, 0, 1, 2};
    OVXCdrStream l(lie.data(), lie.size(), OVXCdrEncodingVersion::XCDR2, true);
    EXPECT_FALSE(l.enterDelimited(a));
    EXPECT_EQ(l.failure(), OVX_CDR_BAD_LENGTH);

    // Both lengths are true and a third length word is present, so nothing but the depth limit of
    // 2 can refuse the third block.
    const Bytes nested = {8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    OVXCdrStream d(nested.data(), nested.size(), OVXCdrEncodingVersion::XCDR2, true);
    OVXCdrLimits limits;
    limits.depthMax = 2;
    d.setLimits(limits);
    OVXCdrBlock c;
    EXPECT_TRUE(d.enterDelimited(a) && d.enterDelimited(b));
    EXPECT_FALSE(d.enterDelimited(c));
    EXPECT_EQ(d.failure(), OVX_CDR_TOO_DEEP);
}

TEST(CdrStreamTest, MemberHeadersReadTheirLengthCodes) {
    // The word after the header is either the length itself or the start of the content, depending
    // on the code, so the position after the header is part of what each case expects.
    struct Case {
        std::uint8_t code;
        std::uint32_t nextInt;
        std::uint32_t length;
        std::size_t positionAfter;  // 8 when NEXTINT was consumed as the length
    };
    // Codes 0 to 3 give the lengths 1, 2, 4 and 8. Code 4 takes the length from the next word and
    // consumes it. For codes 5 to 7 that word is a count inside the content, with elements of 1, 4
    // and 8 octets, and its own 4 octets are included: 4 + 3 = 7, 4 + 2 * 4 = 12, 4 + 1 * 8 = 12.
    const Case cases[] = {
        {0, 0, 1, 4},   {1, 0, 2, 4}, {2, 0, 4, 4},  {3, 0, 8, 4},
        {4, 12, 12, 8}, {5, 3, 7, 4}, {6, 2, 12, 4}, {7, 1, 12, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Bytes sink;
        OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR2, false);
        ASSERT_TRUE(out.writeMemberHeader(0x0abcdef, true, c.code));
        out.writeU32(c.nextInt);
        // Adds enough octets for the longest member, since a length past the end would be refused.
        sink.resize(sink.size() + 16, 0);
        // The shift binds tighter than the OR. The top four bits of the 28-bit id are zero, so the
        // first octet holds just the flag and the code: code 4 gives 0x80 | 0x40 = 0xC0.
        EXPECT_EQ(sink[0], 0x80 | c.code << 4);
        OVXCdrStream in(sink.data(), sink.size(), OVXCdrEncodingVersion::XCDR2, false);
        OVXCdrMemberHeader h;
        ASSERT_TRUE(in.readMemberHeader(h));
        EXPECT_EQ(h.id, 0x0abcdefu);
        EXPECT_TRUE(h.mustUnderstand);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.nextIntIsContent, c.code >= 5);
        EXPECT_EQ(in.position(), c.positionAfter);
    }
    // Code 4 without the must-understand flag, id 1, and a length of 9 with nothing behind it.
    const Bytes past = {0x40, 0, 0, 1, 0, 0, 0, 9};
    OVXCdrStream in(past.data(), past.size(), OVXCdrEncodingVersion::XCDR2, false);
    OVXCdrMemberHeader h;
    EXPECT_FALSE(in.readMemberHeader(h));
    EXPECT_EQ(in.failure(), OVX_CDR_BAD_LENGTH);
}

TEST(CdrParameterListTest, ValuesArePaddedAndAlignedFromTheirOwnStart) {
    for (bool le : {true, false}) {
        SCOPED_TRACE(le);
        Bytes sink;
        OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, le);
        out.writeEncapsulation(le ? OVX_CDR_ENCAPSULATION_PL_CDR_LE : OVX_CDR_ENCAPSULATION_PL_CDR_BE);
        OVXCdrParameterWriter w(out, OVX_CDR_RTPS_PARAMETERS);
        // The text takes 4 + 3 = 7 octets. Closing the parameter pads it to 8, and the padding is
        // included in the length written to the header.
        w.open(0x0005).writeString(std::string("ab"));
        ASSERT_TRUE(w.close());
        // The top bit of the id marks a parameter defined by a vendor. The reader below reports
        // that flag and keeps it apart from must-understand, which is not set here.
        OVXCdrStream &v = w.open(0x8001);
        v.writeU8(1);
        // After the single octet, three of padding bring the word to offset 4 of the value, which
        // makes the length 8.
        v.writeU32(2);  // aligned from the value's start
        ASSERT_TRUE(w.close());
        ASSERT_TRUE(w.finish());
        const Bytes expected = le ? Bytes{0, 3,    0, 0, 5, 0, 8, 0, 3, 0, 0, 0, 'a', 'b', 0, 0,
                                          1, 0x80, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1,   0,   0, 0}
                                  : Bytes{0,    2, 0, 0, 0, 5, 0, 8, 0, 0, 0, 3, 'a', 'b', 0, 0,
                                          0x80, 1, 0, 8, 1, 0, 0, 0, 0, 0, 0, 2, 0,   1,   0, 0};
        EXPECT_EQ(sink, expected);

        OVXCdrStream in(sink.data(), sink.size(), OVXCdrEncodingVersion::XCDR1, le);
        std::uint16_t id = 0;
        ASSERT_TRUE(in.readEncapsulation(id));
        OVXCdrParameterReader r(in, OVX_CDR_RTPS_PARAMETERS);
        OVXCdrParameter p;
        std::string s;
        ASSERT_TRUE(r.next(p));
        EXPECT_EQ(p.id, 5u);
        EXPECT_TRUE(p.value.readString(s));
        EXPECT_EQ(s, "ab");
        ASSERT_TRUE(r.next(p));
        EXPECT_TRUE(p.vendorDefined);
        EXPECT_FALSE(p.mustUnderstand);
        std::uint8_t a = 0;
        std::uint32_t b = 0;
        ASSERT_TRUE(p.value.readU8(a) && p.value.readU32(b));
        EXPECT_EQ(b, 2u);
        // next returns false both at the end of the list and after a fault. ended() tells the two
        // apart, and the end position lies after the end marker.
        EXPECT_FALSE(r.next(p));
        EXPECT_TRUE(r.ended());
        EXPECT_EQ(r.endPosition(), sink.size());
    }
}

TEST(CdrParameterListTest, PadsAreSkippedAndLiesRefused) {
    struct Case {
        const char *name;
        Bytes list;         // little endian
        std::uint32_t ids;  // how many parameters are given
        const char *reason;
    };
    // Each case checks one rule. In the first, the pad is skipped without being handed out, a
    // parameter of length 0 is valid, and the length field of the end marker (0x55, 0x55) is not
    // looked at.
    const Case cases[] = {
        {"pad then one", {0, 0, 4, 0, 9, 9, 9, 9, 7, 0, 0, 0, 1, 0, 0x55, 0x55}, 1, nullptr},
        {"no end", {7, 0, 0, 0}, 1, OVX_CDR_PARAMETER_NO_END},
        {"length not a multiple of 4", {7, 0, 2, 0, 1, 2, 0, 0, 1, 0, 0, 0}, 0, OVX_CDR_PARAMETER_BAD_LENGTH},
        {"length past the end", {7, 0, 8, 0, 1, 2, 3, 4}, 0, OVX_CDR_PARAMETER_BAD_LENGTH},
        {"header cut", {7, 0, 0}, 0, OVX_CDR_PARAMETER_NO_END},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OVXCdrStream in(c.list.data(), c.list.size(), OVXCdrEncodingVersion::XCDR1, true);
        OVXCdrParameterReader r(in, OVX_CDR_RTPS_PARAMETERS);
        OVXCdrParameter p;
        std::uint32_t ids = 0;
        while (r.next(p)) {
            ++ids;
        }
        // In the case without an end marker, one parameter is handed out before the fault is
        // found. A caller must therefore check after the loop that the list really ended.
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(in.failure(), c.reason);
        EXPECT_EQ(r.ended(), c.reason == nullptr);
    }
    // XCDR1 lists carry long ids and lengths in an extended header.
    Bytes sink;
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, true);
    OVXCdrParameterWriter w(out, OVX_CDR_XCDR1_PARAMETERS);
    // The id 0x12345 does not fit into 16 bits, so the writer uses the extended header: a marker
    // with length 8, then id and length as 32-bit words. The id 3 gets a short header, and its
    // single octet is padded to 4.
    w.open(0x12345).writeU32(7);
    w.close();
    w.open(3).writeU8(1);
    w.close();
    w.finish();
    EXPECT_EQ(sink, (Bytes{0x01, 0x3f, 8, 0, 0x45, 0x23, 1, 0, 4, 0, 0,    0,    7, 0,
                           0,    0,    3, 0, 4,    0,    1, 0, 0, 0, 0x02, 0x3f, 0, 0}));
    OVXCdrStream in(sink.data(), sink.size(), OVXCdrEncodingVersion::XCDR1, true);
    OVXCdrParameterReader r(in, OVX_CDR_XCDR1_PARAMETERS);
    OVXCdrParameter p;
    ASSERT_TRUE(r.next(p));
    EXPECT_EQ(p.id, 0x12345u);
    // The value starts after the extended header, so only the 4 octets of the number are left to
    // read.
    EXPECT_EQ(p.value.remaining(), 4u);
    ASSERT_TRUE(r.next(p));
    EXPECT_EQ(p.id, 3u);
    EXPECT_FALSE(r.next(p));
    EXPECT_TRUE(r.ended());
}

namespace {

// Holds one member for each kind of field in the table below, so a single round trip covers them
// all.
struct Record {
    std::uint8_t kind;
    bool flag;
    std::uint16_t vendor;
    std::int32_t strength;
    std::uint32_t entity;
    std::int64_t sn;
    struct {
        std::int32_t seconds;
        std::uint32_t fraction;
    } time;
    std::uint8_t address[4];
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint32_t custom;
};

// A word written as its complement, to show the custom pair is used.
bool writeComplement(OVXCdrStream &out, const void *m) { return out.writeU32(~*static_cast<const std::uint32_t *>(m)); }
// Reads into a local first, so that the member keeps its value when the read fails.
bool readComplement(OVXCdrStream &in, void *m) {
    std::uint32_t v = 0;
    if (!in.readU32(v)) {
        return false;
    }
    *static_cast<std::uint32_t *>(m) = ~v;
    return true;
}

// The order of the entries is the order on the wire, and writing and reading use the same table.
// Moving an entry changes the format in both directions at once, which a round trip alone would
// not reveal; the literal octets in the test do.
const OVXCdrField kRecordFields[] = {
    OVX_CDR_FIELD(U8, Record, kind),
    OVX_CDR_FIELD(BOOL, Record, flag),
    OVX_CDR_FIELD(BIG_ENDIAN_U16, Record, vendor),
    OVX_CDR_FIELD(I32, Record, strength),
    OVX_CDR_FIELD(BIG_ENDIAN_U32, Record, entity),
    OVX_CDR_FIELD(SEQUENCE_NUMBER, Record, sn),
    OVX_CDR_FIELD(TIME, Record, time),
    OVX_CDR_FIELD(OCTETS, Record, address),
    OVX_CDR_FIELD(STRING, Record, name),
    OVX_CDR_FIELD(OCTET_SEQUENCE, Record, data),
    OVX_CDR_CUSTOM_FIELD(Record, custom, writeComplement, readComplement),
};

}  // namespace

TEST(CdrFieldsTest, OneTableWritesAndReadsARecord) {
    Record r{};
    r.kind = 7;
    r.flag = true;
    r.vendor = 0x01fe;
    r.strength = -5;
    r.entity = 0x000003c2u;
    // The two halves differ, so their order shows: the sequence number is written as its high word
    // 1 and then its low word 2, each in the stream's byte order.
    r.sn = 0x0000000100000002LL;
    r.time = {3, 0x80000000u};
    r.address[0] = 127;
    r.address[3] = 1;
    r.name = "n";
    r.data = {1, 2};
    // The custom pair stores the complement, so 0xffffff00 appears on the wire as 0x000000ff, and
    // a plain write would not pass the comparison.
    r.custom = 0xffffff00u;
    Bytes sink;
    OVXCdrStream out(&sink, OVXCdrEncodingVersion::XCDR1, true);
    ASSERT_TRUE(OVXCdr_writeFields(out, kRecordFields, &r));
    // The vendor and entity words stay big-endian in a little-endian stream. The address has no
    // length in front, unlike the name and the data, and two octets of padding follow each of
    // those two before the next word.
    EXPECT_EQ(sink, (Bytes{7,   1, 0x01, 0xfe, 0xfb, 0xff, 0xff, 0xff, 0, 0,    3,   0xc2, 1,    0, 0, 0, 2, 0,
                           0,   0, 3,    0,    0,    0,    0,    0,    0, 0x80, 127, 0,    0,    1, 2, 0, 0, 0,
                           'n', 0, 0,    0,    2,    0,    0,    0,    1, 2,    0,   0,    0xff, 0, 0, 0}));
    Record back{};
    OVXCdrStream in(sink.data(), sink.size(), OVXCdrEncodingVersion::XCDR1, true);
    ASSERT_TRUE(OVXCdr_readFields(in, kRecordFields, &back));
    EXPECT_EQ(back.kind, 7);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.vendor, 0x01fe);
    EXPECT_EQ(back.strength, -5);
    EXPECT_EQ(back.entity, 0x3c2u);
    EXPECT_EQ(back.sn, r.sn);
    EXPECT_EQ(back.time.fraction, 0x80000000u);
    EXPECT_EQ(back.address[3], 1);
    EXPECT_EQ(back.name, "n");
    EXPECT_EQ(back.data, r.data);
    EXPECT_EQ(back.custom, r.custom);
    // Tries each shorter prefix, from 0 to 51 of the 52 octets. The last field is a word of fixed
    // size, so even one missing octet has to make the read fail.
    for (std::size_t n = 0; n < sink.size(); ++n) {
        OVXCdrStream cut(sink.data(), n, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(OVXCdr_readFields(cut, kRecordFields, &back)) << n;
    }
}

namespace {

// A 16-bit member followed by a 32-bit one, so two octets of padding show up between them on the
// wire.
struct Inner {
    std::uint16_t x;
    std::uint32_t y;
};
struct Outer {
    Inner inner;
    std::int32_t kind;
};
constexpr OVXCdrField kInnerFields[] = {OVX_CDR_FIELD(U16, Inner, x), OVX_CDR_FIELD(U32, Inner, y)};
// The nested record refers to the table of its own type, so kInnerFields must be declared first.
// The enumeration accepts 0 to 2, both ends included.
constexpr OVXCdrField kOuterFields[] = {
    OVX_CDR_RECORD_FIELD(Outer, inner, kInnerFields, true),
    OVX_CDR_ENUM_FIELD(Outer, kind, 0, 2),
};

}  // namespace

TEST(CdrFieldsTest, FramedRecordsNestAndCarryDheadersInXcdr2Only) {
    const Outer r{{5, 6}, 2};
    struct Case {
        OVXCdrEncodingVersion version;
        Bytes expected;
    };
    // XCDR1 has no length words: 8 octets for the inner record, 4 for the kind, and the 4
    // appended. XCDR2 puts a length before each record: the inner one is 8, and the outer one is 4
    // + 8 + 4 = 16, raised to 20 by the appended octets.
    const Case cases[] = {
        {OVXCdrEncodingVersion::XCDR1, {5, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
        {OVXCdrEncodingVersion::XCDR2, {20, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Bytes sink;
        OVXCdrStream out(&sink, c.version, true);
        ASSERT_TRUE(OVXCdr_writeFramedFields(out, kOuterFields, &r));
        // The last four octets stand for what a newer writer appended to the
        // outer record (XCDR2 frames them; XCDR1 leaves them after it).
        sink.insert(sink.end(), {0, 0, 0, 0});
        if (c.version == OVXCdrEncodingVersion::XCDR2) {
            // The appended octets must count as part of the outer record. Changing the lowest
            // octet is enough, because the length is little-endian and 16 + 4 causes no carry.
            sink[0] += 4;
        }
        EXPECT_EQ(sink, c.expected);
        Outer back{};
        OVXCdrStream in(sink.data(), sink.size(), c.version, true);
        ASSERT_TRUE(OVXCdr_readFramedFields(in, kOuterFields, &back));
        EXPECT_EQ(back.inner.x, 5);
        EXPECT_EQ(back.inner.y, 6u);
        EXPECT_EQ(back.kind, 2);
        // In XCDR2 the frame tells the reader where the record ends, so the unknown octets are
        // skipped. XCDR1 has no such mark, and they stay in the stream for the caller.
        EXPECT_EQ(in.remaining(), c.version == OVXCdrEncodingVersion::XCDR2 ? 0u : 4u);
    }

    // An enumeration out of its range is refused with its reason.
    const Bytes bad = {5, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0};
    Outer back{};
    OVXCdrStream in(bad.data(), bad.size(), OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_FALSE(OVXCdr_readFramedFields(in, kOuterFields, &back));
    EXPECT_EQ(in.failure(), OVX_CDR_BAD_ENUM);

    // A frame longer than the octets is refused, and leaving it keeps the
    // stream's bounds those of the octets.
    const Bytes lie = {0, 0, 0, 0, 9, 0, 0, 0, 1, 2};
    OVXCdrStream l(lie.data(), lie.size(), OVXCdrEncodingVersion::XCDR2, true);
    std::uint32_t first = 0;
    OVXCdrBlock block;
    // Moves the frame away from the start of the data, so a bound wrongly counted from there would
    // show.
    ASSERT_TRUE(l.readU32(first));
    EXPECT_FALSE(l.enterFramed(block));
    EXPECT_FALSE(l.leaveFramed(block));
    EXPECT_EQ(l.failure(), OVX_CDR_BAD_LENGTH);
    // The length word was consumed before the frame was refused, which leaves the two octets after
    // it.
    EXPECT_EQ(l.remaining(), 2u);
}

TEST(CdrStreamTest, NextReadsYieldZeroOnceTheStreamFailed) {
    const Bytes b = {1, 2, 0, 0, 3, 0, 0, 0, 4};
    OVXCdrStream in(b.data(), b.size(), OVXCdrEncodingVersion::XCDR2, true);
    EXPECT_EQ(in.nextU8(), 1);
    EXPECT_EQ(in.nextU8(), 2);
    // Two octets have been read, so two of padding are skipped before the word at offset 4.
    EXPECT_EQ(in.nextU32(), 3u);
    EXPECT_EQ(in.nextCount(1), 0u);  // a count read past the end
    EXPECT_TRUE(in.failed());
    // One octet is still there, but the failed stream gives 0. As 0 can also be a real value,
    // failed() must be asked before the results are used.
    EXPECT_EQ(in.nextU8(), 0);
    EXPECT_EQ(in.nextU64(), 0u);
}

TEST(CdrStreamTest, AWindowIsBoundedAndAlignsFromItsOwnStart) {
    const Bytes b = {9, 0, 0, 0, 1, 0, 0, 0, 0xaa};
    OVXCdrStream in = reader(b, true);
    std::uint8_t first = 0;
    in.readU8(first);
    // The window covers the seven octets after the first and the parent moves past them, which
    // leaves it only the final 0xaa.
    OVXCdrStream w = in.window(7, true);
    EXPECT_EQ(in.remaining(), 1u);
    std::uint8_t a = 0;
    std::uint16_t h = 0;
    std::uint32_t v = 0;
    ASSERT_TRUE(w.readU8(a) && w.readU16(h));
    // Offset 1 in the window is offset 2 in the parent, which is already even. Aligned from the
    // parent's start there would be no padding and the result would be 3, so the 4 proves that the
    // window counts from its own start.
    EXPECT_EQ(w.position() - w.origin(), 4u);  // one octet, one of padding, two
    EXPECT_FALSE(w.readU32(v));
    EXPECT_EQ(w.failure(), OVX_CDR_TRUNCATED);
    // A fault inside a window stays there, and the parent can go on reading after it.
    EXPECT_EQ(in.failure(), nullptr);
    // Asks for two octets with one left. Here the request to the parent is at fault, so both the
    // parent and the new window have failed.
    OVXCdrStream past = in.window(2, true);
    EXPECT_TRUE(past.failed());
    EXPECT_EQ(in.failure(), OVX_CDR_TRUNCATED);
}
