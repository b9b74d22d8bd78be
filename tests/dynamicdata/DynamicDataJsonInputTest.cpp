// JSON input is strict JSON, whole: what json-c would also take (single
// quotes, comments, trailing commas, leading zeros, text after the value)
// is refused and changes nothing; the library's own JSON reads back as
// exactly the sample it was written from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dynamicdata/DynamicDataFixture.h"
#include "support/LogCapture.h"

using namespace ddtest;

namespace {

// Feeds JSON text to the parser and checks both the return code and the state of the target object
// afterwards. Refusals are judged against a snapshot taken beforehand, so a partial write shows up
// as an inequality. Accepted input is checked by reading members back, or by expectRoundTrip,
// which writes a sample as JSON, parses that into a fresh object of the same type and compares the
// two. The fixture supplies the type codes, and each test builds its own data objects from them.
class DynamicDataJsonInput : public ::testing::Test {
protected:
    Types types_;
};

TEST_F(DynamicDataJsonInput, OnlyOneStrictJsonValueIsAccepted) {
    Data dd(types_.sample);
    fillSample(dd);
    Data before(types_.sample);
    // The snapshot is taken before any parsing. Each refusal below is compared with it, and dd is
    // not refilled between entries, so one that altered dd would also fail the entries after it.
    ASSERT_EQ(DDS_DynamicData_copy(before, dd), DDS_RETCODE_OK);
    const char *const refused[] = {
        "{\"id\":1} xyz",
        "{\"id\":1}{\"id\":2}",
        "{'id':1}",
        "{\"id\":1,}",
        "{\"arr\":[1,2,3,]}",
        "{\"id\":/*c*/1}",
        "{\"id\":1} // c",
        "{\"id\":01}",
        "{\"id\":00}",
        "{\"id\":-01}",
        "{\"d\":1.}",
        "{\"d\":.5}",
        "{\"d\":+1}",
        "{\"d\":NaN}",
        "{\"d\":Infinity}",
        "{\"d\":1e999}",
        "{\"name\":\"a\tb\"}",
        "{\"name\":\"a\\u0000b\"}",
        "{\"name\":\"\\x41\"}",
        "{\"flag\":True}",
        "{id:1}",
        " ",
    };
    LogCapture log;
    for (const char *json : refused) {
        SCOPED_TRACE(json);
        EXPECT_EQ(DDS_DynamicDataFormatter_from_json(dd, json), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(DDS_DynamicData_equal(dd, before));
    }
    // White space around the value, and escapes, are JSON.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(dd, " \r\n\t{\"id\" : 7 ,\"name\":\"\\u00e9\\n\"}\n "),
              DDS_RETCODE_OK);
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 7);
}

TEST_F(DynamicDataJsonInput, EmptyTextLengthsAndFormatKinds) {
    Data dd(types_.inner);
    // Text of no length gets a code of its own. A lone space, refused in the test above, is a bad
    // parameter instead.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(dd, ""), DDS_RETCODE_PRECONDITION_NOT_MET);
    const char text[] = "{\"x\":5}garbage";
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json_w_params(dd, text, 0, nullptr), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The array has 14 characters and a terminator, so sizeof(text) - 1 passes 14 and the parser
    // sees the trailing word.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json_w_params(dd, text, sizeof(text) - 1, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    // Length 7 ends just after the closing brace of {"x":5}. The same buffer is now accepted, so
    // the parser has to honour the length and not run on to the terminator.
    EXPECT_EQ(
        DDS_DynamicDataFormatter_from_json_w_params(dd, text, 7, &DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT),
        DDS_RETCODE_OK);
    DDS_Long x = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd, &x, "x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 5);
    DDS_DynamicDataJsonParserProperties_t bad = DDS_DYNAMIC_DATA_JSON_PARSER_PROPERTIES_DEFAULT;
    bad.dynamic_data_property.buffer_max_size = -5;
    // These 7 characters were accepted a moment ago, so the refusal can only come from the
    // negative buffer size.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json_w_params(dd, text, 7, &bad), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json_w_params(nullptr, text, 7, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json_w_params(dd, nullptr, 7, nullptr), DDS_RETCODE_BAD_PARAMETER);

    // Stores 6 where 5 was held, so the read below cannot pass on the earlier value.
    EXPECT_EQ(DDS_DynamicData_from_string(dd, "{\"x\":6}", DDS_JSON_PRINT_FORMAT), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(dd, &x, "x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 6);
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData_from_string(dd, "<Inner/>", DDS_XML_PRINT_FORMAT), DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(DDS_DynamicData_from_string(dd, "x: 1", DDS_DEFAULT_PRINT_FORMAT), DDS_RETCODE_UNSUPPORTED);
    EXPECT_TRUE(log.contains("unsupported format_kind: from_string only supports JSON")) << log.all();
    // The format is the supported one here, which leaves the null text as the reason for the
    // refusal.
    EXPECT_EQ(DDS_DynamicData_from_string(dd, nullptr, DDS_JSON_PRINT_FORMAT), DDS_RETCODE_BAD_PARAMETER);
}

std::string json(const DDS_DynamicData *dd) { return render(DDS_DynamicDataFormatter_to_json, dd); }

// The target starts without values, so whatever matches must have travelled through the text. The
// ASSERT leaves only this helper when parsing fails; the calling test carries on with its next
// step.
void expectRoundTrip(const DDS_TypeCode *type, const DDS_DynamicData *dd) {
    const std::string text = json(dd);
    Data back(type);
    ASSERT_EQ(DDS_DynamicDataFormatter_from_json(back, text.c_str()), DDS_RETCODE_OK) << text;
    EXPECT_TRUE(DDS_DynamicData_equal(back, dd)) << text << "\nread back as\n" << json(back);
}

TEST_F(DynamicDataJsonInput, SignedZerosInfinitiesAndLongDoublesRoundTrip) {
    Data dd(types_.sample);
    fillSample(dd);
    // Negative zero compares equal to zero in C++, so a lost sign is easy to miss. The search for
    // -0.0 in the text below pins it separately from the round trip.
    ASSERT_EQ(DDS_DynamicData_set_double(dd, "d", 0, -0.0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_float(dd, "f", 0, -std::numeric_limits<float>::infinity()), DDS_RETCODE_OK);
    expectRoundTrip(types_.sample, dd);
    EXPECT_NE(json(dd).find("\"d\":-0.0"), std::string::npos) << json(dd);
    // JSON has no number for infinity, so it is written as a string. The bare word Infinity is
    // among the refused inputs of the first test.
    EXPECT_NE(json(dd).find("\"f\":\"-Infinity\""), std::string::npos) << json(dd);
    ASSERT_EQ(DDS_DynamicData_set_double(dd, "d", 0, std::numeric_limits<double>::infinity()), DDS_RETCODE_OK);
    expectRoundTrip(types_.sample, dd);

    // A long double goes as its bytes, read back byte for byte.
    Ex ex = DDS_TC_EXCEPTION_NONE;
    Owned own;
    DDS_TypeCode *holder = own(makeStruct("LD", {{"v", &DDS_g_tc_longdouble}}));
    Data ld(holder);
    DDS_LongDouble value = 0;
    // A long double can occupy more bytes than its value uses. Since the JSON form carries raw
    // bytes, the whole object is cleared before the value is assigned.
    std::memset(&value, 0, sizeof(value));
    value = -1.25L;
    ASSERT_EQ(DDS_DynamicData_set_longdouble(ld, "v", 0, value), DDS_RETCODE_OK);
    expectRoundTrip(holder, ld);
    Data fromText(holder);
    // The 32 hexadecimal digits describe 16 bytes, each 0xff.
    ASSERT_EQ(DDS_DynamicDataFormatter_from_json(fromText, "{\"v\":\"0xffffffffffffffffffffffffffffffff\"}"),
              DDS_RETCODE_OK);
    DDS_LongDouble read = 0;
    ASSERT_EQ(DDS_DynamicData_get_longdouble(fromText, &read, "v", 0), DDS_RETCODE_OK);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&read);
    // Stops at 10 bytes because the x87 extended format keeps its value in those; what follows in
    // the object is padding.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(bytes[i], 0xff) << i;
    }
    // The text has a digit that is not hexadecimal and is also far shorter than 32 digits.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(fromText, "{\"v\":\"0xfg\"}"), DDS_RETCODE_BAD_PARAMETER);
    (void)ex;
}

TEST_F(DynamicDataJsonInput, CharactersPastSixteenBitsRoundTripWhateverTheirSurrogates) {
    // The library writes such characters as escaped surrogate pairs; json-c
    // alone turns some pairs (D836 or D8F7 as the high half) into U+FFFD.
    Data dd(types_.sample);
    fillSample(dd);
    // The array mixes pairs with a plain letter and includes both ends of the range: D800 DC00 is
    // U+10000, the lowest character that needs a pair, and DBFF DFFF is U+10FFFF, the highest.
    // D836 DC00 works out as 0x10000 + 0x36 * 0x400 = U+1D800.
    const DDS_Wchar wide[] = {0xD836, 0xDC00, 'a', 0xD8F7, 0xDC05, 0xDBFF, 0xDFFF, 0xD800, 0xDC00, 0};
    ASSERT_EQ(DDS_DynamicData_set_wstring(dd, "wname", 0, wide), DDS_RETCODE_OK);
    expectRoundTrip(types_.sample, dd);
    // The same pairs written by hand, and as UTF-8, read as the same text.
    Data escaped(types_.sample);
    ASSERT_EQ(DDS_DynamicDataFormatter_from_json(escaped, "{\"wname\":\"\\uD836\\uDC00\u00f1\\ud8f7\\udc05\"}"),
              DDS_RETCODE_OK);
    DDS_Wchar *read = nullptr;
    DDS_UnsignedLong length = 0;
    ASSERT_EQ(DDS_DynamicData_get_wstring(escaped, &read, &length, "wname", 0), DDS_RETCODE_OK);
    const DDS_Wchar expected[] = {0xD836, 0xDC00, 0xF1, 0xD8F7, 0xDC05, 0};
    std::size_t units = 0;
    while (read[units] != 0) {
        ++units;
    }
    // Compares the count first: six array entries less the terminator make 5 units. A shorter
    // result stops here, before memcmp could read past its end.
    ASSERT_EQ(units, sizeof expected / sizeof expected[0] - 1);
    // The size covers the terminating zero as well, so the end of the text is compared too.
    EXPECT_EQ(std::memcmp(read, expected, sizeof expected), 0);
    // The getter was handed a null pointer and supplied the buffer itself, so the caller has to
    // free it.
    DDS_Wstring_free(read);
}

// Several discriminator values can select one branch, so a round trip has to bring back the
// discriminator as well as the member. One object goes through all the cases in turn, which also
// exercises switching from one branch to another.
TEST_F(DynamicDataJsonInput, EveryUnionBranchRoundTrips) {
    Data choice(types_.choice);
    // The default branch under a label of its own, under a value no label
    // takes, and the branches of one and of two labels.
    ASSERT_EQ(DDS_DynamicData_set_discriminator(choice, 9), DDS_RETCODE_OK);
    expectRoundTrip(types_.choice, choice);
    ASSERT_EQ(DDS_DynamicData_set_discriminator(choice, 0), DDS_RETCODE_OK);
    expectRoundTrip(types_.choice, choice);
    ASSERT_EQ(DDS_DynamicData_set_discriminator(choice, 77), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_long(choice, "inner.x", 0, 5), DDS_RETCODE_OK);
    expectRoundTrip(types_.choice, choice);
    // Setting a member of another branch switches the union to it, without a call to
    // set_discriminator.
    ASSERT_EQ(DDS_DynamicData_set_long(choice, "num", 0, -3), DDS_RETCODE_OK);
    expectRoundTrip(types_.choice, choice);
    ASSERT_EQ(DDS_DynamicData_set_discriminator(choice, 3), DDS_RETCODE_OK);
    expectRoundTrip(types_.choice, choice);
    // A case given with a discriminator that selects another is refused.
    LogCapture log;
    // The value 0 does not select num. The two entries contradict each other, and the input is
    // refused instead of letting one of them win.
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(choice, "{\"$discriminator\":0,\"num\":1}"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("the discriminator selects another case")) << log.all();
}

}  // namespace
