/*
 * Checks, byte for byte, the XML text that the save helpers produce. Nearly all tests hand the
 * context inside an XmlText to one or more helpers and compare the accumulated text with a
 * literal, where I(n) stands for the indentation of level n. The depth in the context is the state
 * that carries over between calls: block tags move it, and later lines take their indentation from
 * it. The value writers also take a base value and write nothing when the value equals it, so
 * several tests call them with and without a base.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "support/XmlText.h"
#include "dds_c/dds_c_guid.h"

// ---- Save context ----------------------------------------------------------

TEST(SaveContext, CountingModeMeasuresWhatBufferModeWrites) {
    // A null buffer of capacity 0 stores nothing, yet length still grows, so a first pass can
    // measure the text before a buffer is allocated.
    OVXXMLSaveContext counting;
    ASSERT_EQ(1, OVXXMLSaveContext_initialize(&counting, nullptr, 0));
    // Set by hand to match the XmlText(2) below; at another depth the indentation, and with it the
    // length, would differ.
    counting.depth = 2;
    DDS_XMLHelper_save_long("value", -12, nullptr, DDS_BOOLEAN_TRUE, &counting);
    EXPECT_EQ(0u, counting.error);

    XmlText written(2);
    DDS_XMLHelper_save_long("value", -12, nullptr, DDS_BOOLEAN_TRUE, &written.ctx);
    EXPECT_EQ(counting.length, written.text().size());
    EXPECT_EQ(I(2) + "<!--\n" + I(2) + "<value>-12</value>\n" + I(2) + "-->\n", written.text());
}

TEST(SaveContext, TextBeyondCapacityIsCountedButNotStored) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    OVXXMLSaveContext ctx;
    // The capacity given is 6 of the 8 bytes, so the last two keep their 'x' and reveal a write
    // past the end.
    ASSERT_EQ(1, OVXXMLSaveContext_initialize(&ctx, buffer, 6));
    OVXXMLSaveContext_freeform(&ctx, "%s", "abc");
    OVXXMLSaveContext_freeform(&ctx, "%d", 12345);
    // Length is what the full text needs, 3 + 5 = 8, not what was stored. A length that reaches
    // the capacity is how truncation shows, since error stays 0.
    EXPECT_EQ(8u, ctx.length);
    EXPECT_STREQ("abc12", buffer);  // 5 characters and the terminator
    EXPECT_EQ('x', buffer[6]);      // nothing written past the capacity
    // Truncated text is withheld altogether instead of being returned as "abc12".
    EXPECT_TRUE(OVXXMLSaveContext_getText(&ctx).empty());
    OVXXMLSaveContext_indent(&ctx);  // level 0: nothing
    EXPECT_EQ(8u, ctx.length);
    EXPECT_EQ(0u, ctx.error);
    EXPECT_EQ(0, OVXXMLSaveContext_initialize(nullptr, buffer, 6));
}

// ---- Tags, comments, document frame -----------------------------------------

TEST(XMLHelperTag, FlagCombinations) {
    // LEVEL_DOWN takes effect before the indentation and LEVEL_UP after the tag. With both set at
    // depth 2, the tag is indented at level 1 and the depth ends at 2 again. The same order puts a
    // closing block tag, called at depth 3, on level 2 below its opening tag.
    struct Case {
        DDS_Long flags;
        int depthBefore;
        std::string expected;
        int depthAfter;
    } cases[] = {
        {DDS_XMLHELPER_OPEN_BLOCK, 2, I(2) + "<a>\n", 3},
        {DDS_XMLHELPER_CLOSE_BLOCK, 3, I(2) + "</a>\n", 2},
        {DDS_XMLHELPER_OPEN_INLINE, 2, I(2) + "<a>", 2},
        {DDS_XMLHELPER_CLOSE_INLINE, 2, "</a>\n", 2},
        {0, 2, "<a>", 2},
        {DDS_XMLHELPER_LEVEL_DOWN | DDS_XMLHELPER_LEVEL_UP | DDS_XMLHELPER_INDENT, 2, I(1) + "<a>", 2},
        {0x20 | 0x40, 1, "<a>", 1},  // unknown bits ignored
    };
    for (const Case &c : cases) {
        XmlText out(c.depthBefore);
        DDS_XMLHelper_save_tag("a", c.flags, &out.ctx);
        EXPECT_EQ(c.expected, out.text()) << "flags " << c.flags;
        EXPECT_EQ(c.depthAfter, out.ctx.depth) << "flags " << c.flags;
    }
}

// Comment markers leave the depth alone, so the enclosed element stays at level 3 beside them and
// not one level deeper.
TEST(XMLHelperTag, BlockAndCommentLayout) {
    XmlText out(3);
    DDS_XMLHelper_save_comment_open(&out.ctx);
    DDS_XMLHelper_save_tag("a", DDS_XMLHELPER_OPEN_BLOCK, &out.ctx);
    DDS_XMLHelper_save_tag("a", DDS_XMLHELPER_CLOSE_BLOCK, &out.ctx);
    DDS_XMLHelper_save_comment_close(&out.ctx);
    EXPECT_EQ(I(3) + "<!--\n" + I(3) + "<a>\n" + I(3) + "</a>\n" + I(3) + "-->\n", out.text());
    EXPECT_EQ(3, out.ctx.depth);
}

TEST(XMLHelperTag, DocumentFrameLeavesTheDeclarationLevel) {
    XmlText out(0);
    DDS_XMLHelper_save_xmlHeader(&out.ctx);
    DDS_XMLHelper_save_ddsHeader(&out.ctx);
    DDS_XMLHelper_save_ddsFooter(&out.ctx);
    EXPECT_EQ("<?xml version=\"1.0\"?>\n" + I(1) + "<dds xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
                  I(1) + "</dds>\n",
              out.text());
    // The frame as a whole ends one level deeper than it began, at 1 and not 0; a second document
    // written to the same context would start from there.
    EXPECT_EQ(1, out.ctx.depth);
}

TEST(XMLHelperTag, NameIsWrittenAsGivenButAttributeValuesAreEscaped) {
    XmlText out(1);
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, &out.ctx, "%s name=\"%s\"", "qos_profile", "P");
    // The name goes out unescaped, so the caller has to pass a valid element name. It is indented
    // at level 2 because the block tag before it raised the depth.
    DDS_XMLHelper_save_tag("a<&b", DDS_XMLHELPER_OPEN_INLINE, &out.ctx);
    EXPECT_EQ(I(1) + "<qos_profile name=\"P\">\n" + I(2) + "<a<&b>", out.text());
    EXPECT_EQ(2, out.ctx.depth);

    XmlText escaped;
    // Escaping applies to the string arguments, not to the format: the quotes around the values
    // stay literal while the one inside the name becomes &quot;.
    DDS_XMLHelper_save_tag_parameterized(0, &escaped.ctx, "%s name=\"%s\" base_name=\"%s::%s\" n=\"%d\"", "qos_profile",
                                         "a\"b<c>&'", "Lib", "x&y", 42);
    EXPECT_EQ("<qos_profile name=\"a&quot;b&lt;c&gt;&amp;&apos;\" base_name=\"Lib::x&amp;y\" n=\"42\">",
              escaped.text());
}

TEST(XMLHelperTag, AttributeFormatsWithWidthPrecisionAndPercent) {
    XmlText out;
    // Precision and width count the characters before escaping. "%.2s" keeps two of the three '<'
    // and then escapes them, where cutting afterwards would split an entity; "%-4s" pads "&" with
    // three spaces although "&amp;" is already five long. A negative "*" width means
    // left-justified, as in printf. 2.25 is an exact tie and rounds to the even 2.2.
    DDS_XMLHelper_save_tag_parameterized(0, &out.ctx, "e a=\"%.2s|%-4s|%*s|%*s|\" b=\"%lld%%\" c=\"%5.1f\"", "<<<", "&",
                                         3, "<", -3, ">", 9000000000LL, 2.25);
    EXPECT_EQ("<e a=\"&lt;&lt;|&amp;   |  &lt;|&gt;  |\" b=\"9000000000%\" c=\"  2.2\">", out.text());
}

// ---- Value writers -----------------------------------------------------------

TEST(XMLHelperValue, ScalarTexts) {
    XmlText out(1);
    const DDS_Boolean one = 1;
    // Booleans are compared with the base as stored, so 2 against 1 counts as different and is
    // written, although both read as true.
    DDS_XMLHelper_save_bool("b", 2, &one, DDS_BOOLEAN_FALSE, &out.ctx);  // stored bytes differ
    DDS_XMLHelper_save_bool("b", 0, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    DDS_XMLHelper_save_length("l", -1, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    // Of the negative lengths tried here, -1 has a symbolic name and -2 is printed as a number.
    DDS_XMLHelper_save_length("l", -2, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    DDS_XMLHelper_save_long("n", INT_MIN, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    DDS_XMLHelper_save_int("i", 7, nullptr, &out.ctx);
    DDS_XMLHelper_save_short("s", -1, nullptr, &out.ctx);
    DDS_XMLHelper_save_unsigned_short("us", static_cast<DDS_UnsignedShort>(-1), nullptr, &out.ctx);
    DDS_XMLHelper_save_unsigned_long("ul", 0xffffffffu, nullptr, &out.ctx);
    DDS_XMLHelper_save_unsigned_long_as_hex("h", 255, nullptr, &out.ctx);
    // Zero keeps its prefix, which printf's "%#x" would drop.
    DDS_XMLHelper_save_unsigned_long_as_hex("h", 0, nullptr, &out.ctx);
    EXPECT_EQ(I(1) + "<b>true</b>\n" + I(1) + "<b>false</b>\n" + I(1) + "<l>LENGTH_UNLIMITED</l>\n" + I(1) +
                  "<l>-2</l>\n" + I(1) + "<n>-2147483648</n>\n" + I(1) + "<i>7</i>\n" + I(1) + "<s>-1</s>\n" + I(1) +
                  "<us>65535</us>\n" + I(1) + "<ul>4294967295</ul>\n" + I(1) + "<h>0xff</h>\n" + I(1) + "<h>0x0</h>\n",
              out.text());
    EXPECT_EQ(1, out.ctx.depth);
}

// An equal value also suppresses the comment markers, so asking for a comment leaves no empty one
// behind.
TEST(XMLHelperValue, EqualBaseWritesNothing) {
    XmlText out(1);
    const DDS_Boolean b = 1;
    const DDS_Long l = -1;
    const int i = 3;
    const DDS_Short s = -4;
    const DDS_UnsignedShort us = 5;
    const DDS_UnsignedLong ul = 6;
    DDS_XMLHelper_save_string("x", "same", "same", DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_bool("x", 1, &b, DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_length("x", -1, &l, DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_long("x", -1, &l, DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_int("x", 3, &i, &out.ctx);
    DDS_XMLHelper_save_short("x", -4, &s, &out.ctx);
    DDS_XMLHelper_save_unsigned_short("x", 5, &us, &out.ctx);
    DDS_XMLHelper_save_unsigned_long("x", 6, &ul, &out.ctx);
    DDS_XMLHelper_save_unsigned_long_as_hex("x", 6, &ul, &out.ctx);
    DDS_XMLHelper_save_pointer("x", &i, &i, DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_string("x", nullptr, nullptr, DDS_BOOLEAN_TRUE, &out.ctx);  // NULL value
    EXPECT_EQ("", out.text());
}

TEST(XMLHelperValue, StringsAreEscapedAndCommentsEnclose) {
    XmlText out(2);
    // An empty string is a value and gives an empty element, unlike the null string in the test
    // above, which writes nothing.
    DDS_XMLHelper_save_string("s", "", nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    DDS_XMLHelper_save_string("s", "a\"b&c'd<e>f", "other", DDS_BOOLEAN_FALSE, &out.ctx);
    // Bytes other than the five escaped characters pass through unchanged, control and non-ASCII
    // ones included.
    DDS_XMLHelper_save_string("s", "\x01\xe9", nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    DDS_XMLHelper_save_length("l", -1, nullptr, DDS_BOOLEAN_TRUE, &out.ctx);
    EXPECT_EQ(I(2) + "<s></s>\n" + I(2) + "<s>a&quot;b&amp;c&apos;d&lt;e&gt;f</s>\n" + I(2) + "<s>\x01\xe9</s>\n" +
                  I(2) + "<!--\n" + I(2) + "<l>LENGTH_UNLIMITED</l>\n" + I(2) + "-->\n",
              out.text());
}

TEST(XMLHelperValue, PointerWithNullBaseIsAlwaysWritten) {
    XmlText out;
    int x = 0;
    DDS_XMLHelper_save_pointer("p", &x, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    char expected[64];
    // The text of "%p" depends on the platform, so the expectation is formatted the same way and
    // not spelled out.
    std::snprintf(expected, sizeof(expected), "<p>%p</p>\n", static_cast<void *>(&x));
    EXPECT_EQ(expected, out.text());
}

TEST(XMLHelperCompound, SequenceNumber) {
    XmlText out(1);
    // High -1 with low 0xffffffff equals DDS_SEQUENCE_NUMBER_UNKNOWN, so the second call below has
    // nothing to write.
    const DDS_SequenceNumber_t sn = {-1, 0xffffffffu};
    DDS_XMLHelper_save_sequence_number("sn", &sn, nullptr, &out.ctx);
    DDS_XMLHelper_save_sequence_number("sn", &sn, &DDS_SEQUENCE_NUMBER_UNKNOWN, &out.ctx);  // equal: nothing
    EXPECT_EQ(I(1) + "<sn>\n" + I(2) + "<high>-1</high>\n" + I(2) + "<low>4294967295</low>\n" + I(1) + "</sn>\n",
              out.text());
}

TEST(XMLHelperCompound, OctetArray) {
    const DDS_Octet octets[] = {1, 2, 255};
    const DDS_Octet other[] = {1, 2, 254};
    XmlText out;
    DDS_XMLHelper_save_octet_array("o", octets, 3, nullptr, 0, &out.ctx);
    DDS_XMLHelper_save_octet_array("o", octets, 3, octets, 3, &out.ctx);  // equal: nothing
    DDS_XMLHelper_save_octet_array("o", octets, 3, other, 3, &out.ctx);
    // The two octets match the start of the base, but counts 2 and 3 differ, so the array is
    // written.
    DDS_XMLHelper_save_octet_array("o", octets, 2, octets, 3, &out.ctx);  // numbers differ
    // A null base with length 0 means no base, so even an empty array is written; in the next call
    // the base pointer is set and the two empty arrays compare equal.
    DDS_XMLHelper_save_octet_array("o", nullptr, 0, nullptr, 0, &out.ctx);
    DDS_XMLHelper_save_octet_array("o", nullptr, 0, octets, 0, &out.ctx);  // both empty: nothing
    EXPECT_EQ("<o>1,2,255</o>\n<o>1,2,255</o>\n<o>1,2</o>\n<o></o>\n", out.text());
}
