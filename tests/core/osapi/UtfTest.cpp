/*
 * Checks UTF-8 decoding at the edges of each sequence length, and the split of code points into
 * UTF-16 surrogate pairs.
 */
#include <gtest/gtest.h>

#include "core/osapi/Utf.h"

TEST(Utf, Utf8SequencesAtTheBoundaries) {
    const struct {
        const char *bytes;
        int length;
        DDS_UnsignedLong codepoint;
    } cases[] = {
        {"A", 1, 0x41},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC1\xBF", 0, 0},              // overlong
        {"\xE0\x9F\xBF", 0, 0},          // overlong
        {"\xED\xA0\x80", 0, 0},          // surrogate
        {"\xF4\x90\x80\x80", 0, 0},      // above U+10FFFF
        {"\x80", 0, 0},                  // lone continuation
        {"\xE2\x82", 0, 0},              // cut short by the terminator
        {"\xF8\x88\x80\x80\x80", 0, 0},  // five-byte form
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OVXOsapiUtility_stringUtf8ValidateChar(c.bytes), c.length) << c.bytes;
        // A value no row expects from a valid sequence: finding it unchanged shows that a rejected
        // sequence writes nothing to the output.
        DDS_UnsignedLong cp = 0xDEAD;
        EXPECT_EQ(OVXOsapiUtility_stringUtf8ToCodepoint(&cp, c.bytes), c.length);
        EXPECT_EQ(cp, c.length > 0 ? c.codepoint : 0xDEAD);
    }
}

TEST(Utf, SurrogatePairs) {
    DDS_UnsignedShort high = 0;
    DDS_UnsignedShort low = 0;
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    ASSERT_TRUE(OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, 0x1F600));
    EXPECT_EQ(high, 0xD83D);
    EXPECT_EQ(low, 0xDE00);
    ASSERT_TRUE(OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, 0x10FFFF));
    EXPECT_EQ(high, 0xDBFF);
    EXPECT_EQ(low, 0xDFFF);
    // Pairs exist only for 0x10000 to 0x10FFFF, so the values directly below and above are
    // refused.
    EXPECT_FALSE(OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, 0xFFFF));
    EXPECT_FALSE(OVXOsapiUtility_stringUtf16ToSurrogatePair(&high, &low, 0x110000));
}
