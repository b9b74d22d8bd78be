// Text, XML and JSON renderings, and JSON input.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dynamicdata/DynamicDataFixture.h"
#include "support/LogCapture.h"

using namespace ddtest;

namespace {

// Renders samples as text, XML and JSON, compares the results with exact strings, and feeds JSON
// back in. SetUp gives a small inner sample known values for the format tests, while tests of
// every member kind build a full sample and fill it with fillSample. Input tests parse into an
// object and compare it with the source or with a snapshot taken earlier. The string calls share
// one size protocol: the caller passes the capacity in and learns the needed size when it does not
// suffice.
class DynamicDataText : public ::testing::Test {
protected:
    // The label contains < because the formats differ on it: XML has to escape it, while text and
    // JSON leave it alone.
    void SetUp() override {
        ASSERT_EQ(DDS_DynamicData_set_long(inner_, "x", 0, 7), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_string(inner_, "label", 0, "a<b"), DDS_RETCODE_OK);
    }
    Types types_;
    // Built from types_, so it must stay declared after it; members are initialized in the order
    // of declaration.
    Data inner_{types_.inner};
};

TEST_F(DynamicDataText, RendersEachFormat) {
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_string, inner_), "x: 7\nlabel: \"a<b\"\n");
    // One indent level is three spaces at the start of each line.
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_string, inner_, 1), "   x: 7\n   label: \"a<b\"\n");
    // The root element takes its name from the type, Inner, and not from the variable.
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_xml, inner_), "<Inner>\n<x>7</x>\n<label>a&lt;b</label>\n</Inner>\n");
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_json, inner_), "{\n\"x\":7,\n\"label\":\"a<b\"\n}\n");
}

// Checks when the JSON form spells out the discriminator. The case num implies its value, so the
// member alone is enough. The case text can be selected by more than one value, so 2 is written
// beside it. The XML form leaves it out even then.
TEST_F(DynamicDataText, UnionDiscriminatorOnlyWhenTheCaseDoesNotTellIt) {
    Data choice(types_.choice);
    ASSERT_EQ(DDS_DynamicData_set_long(choice, "num", 0, 4), DDS_RETCODE_OK);
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_json, choice), "{\n\"num\":4\n}\n");
    ASSERT_EQ(DDS_DynamicData_set_string(choice, "text", 0, "t"), DDS_RETCODE_OK);
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_json, choice), "{\n\"$discriminator\":2,\n\"text\":\"t\"\n}\n");
    EXPECT_EQ(render(DDS_DynamicDataFormatter_to_xml, choice), "<Choice>\n<text>t</text>\n</Choice>\n");
}

TEST_F(DynamicDataText, StringSizesAndProperties) {
    const std::string text = render(DDS_DynamicDataFormatter_to_string, inner_);
    // Sizes count the terminator. The text here is 18 characters, so 19 are needed; passing 18
    // fails and changes size to 19.
    const auto needed = static_cast<DDS_UnsignedLong>(text.size() + 1);
    std::string buffer(needed, 'x');
    DDS_UnsignedLong size = needed - 1;
    EXPECT_EQ(DDS_DynamicDataFormatter_to_string(inner_, buffer.data(), &size, 0), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(size, needed);
    size = needed + 10;
    EXPECT_EQ(DDS_DynamicDataFormatter_to_string(inner_, buffer.data(), &size, 0), DDS_RETCODE_OK);
    // On success size keeps the capacity passed in and is not reduced to the length used.
    EXPECT_EQ(size, needed + 10);
    EXPECT_STREQ(buffer.c_str(), text.c_str());

    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    property.kind = DDS_JSON_PRINT_FORMAT;
    // Without pretty printing the line breaks go, including the one after the closing brace.
    property.pretty_print = DDS_BOOLEAN_FALSE;
    char line[64];
    size = sizeof(line);
    ASSERT_EQ(DDS_DynamicData_to_string(inner_, line, &size, &property), DDS_RETCODE_OK);
    EXPECT_STREQ(line, "{\"x\":7,\"label\":\"a<b\"}");
    LogCapture log;
    // The value 7 is not a kind the function can print, which is reported as a general error; the
    // missing size pointer below is a bad parameter.
    property.kind = static_cast<DDS_PrintFormatKind>(7);
    EXPECT_EQ(DDS_DynamicData_to_string(inner_, line, &size, &property), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DynamicData_to_string(inner_, line, nullptr, &property), DDS_RETCODE_BAD_PARAMETER);
    DDS_PrintFormat broken;
    ASSERT_EQ(DDS_PrintFormat_initialize(&broken, DDS_XML_PRINT_FORMAT), DDS_RETCODE_OK);
    // Starts from a complete format and takes away one callback, so the call must check the table
    // before it prints through it.
    broken.printEscapedString = nullptr;
    EXPECT_EQ(DDS_DynamicDataFormatter_to_string_w_format(inner_, line, &size, &broken), DDS_RETCODE_BAD_PARAMETER);
}

// The compact JSON form: one line whatever the sample holds, and the same
// sample when read back.
TEST_F(DynamicDataText, CompactJsonIsOneLineForEveryKindOfMember) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT inside
        // one of them leaves only that lambda.
        void (*fill)(DDS_DynamicData *);
    };
    const Case cases[] = {
        {"every member, optional struct unset", [](DDS_DynamicData *dd) { fillSample(dd); }},
        {"optional struct set, union holding a struct, string with a line break",
         [](DDS_DynamicData *dd) {
             fillSample(dd);
             // Setting a member inside an optional struct that is absent makes the struct present.
             ASSERT_EQ(DDS_DynamicData_set_long(dd, "maybeInner.x", 0, 5), DDS_RETCODE_OK);
             ASSERT_EQ(DDS_DynamicData_set_long(dd, "choice.inner.x", 0, 8), DDS_RETCODE_OK);
             // The line break has to come out as an escape, or the result would no longer be a
             // single line.
             ASSERT_EQ(DDS_DynamicData_set_string(dd, "name", 0, "two\nlines"), DDS_RETCODE_OK);
         }},
        {"empty sequences, nothing set", [](DDS_DynamicData *) {}},
    };
    DDS_PrintFormatProperty property = DDS_PRINT_FORMAT_PROPERTY_DEFAULT;
    property.kind = DDS_JSON_PRINT_FORMAT;
    property.pretty_print = DDS_BOOLEAN_FALSE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Data dd(types_.sample);
        c.fill(dd);
        DDS_UnsignedLong size = 0;
        // Size 0 with a null buffer only asks for the size needed, terminator included.
        ASSERT_EQ(DDS_DynamicData_to_string(dd, nullptr, &size, &property), DDS_RETCODE_OK);
        std::string json(size, '\0');
        ASSERT_EQ(DDS_DynamicData_to_string(dd, json.data(), &size, &property), DDS_RETCODE_OK);
        // Drops the terminator, so that back() below sees the closing brace and not a NUL.
        json.resize(size - 1);
        EXPECT_EQ(json.find_first_of("\r\n"), std::string::npos) << json;
        // Three spaces are one indent step, so finding them would mean that pretty printing had
        // leaked into the compact form.
        EXPECT_EQ(json.find("   "), std::string::npos) << json;
        EXPECT_EQ(json.front(), '{') << json;
        EXPECT_EQ(json.back(), '}') << json;
        Data back(types_.sample);
        ASSERT_EQ(DDS_DynamicDataFormatter_from_json(back, json.c_str()), DDS_RETCODE_OK) << json;
        EXPECT_TRUE(DDS_DynamicData_equal(back, dd)) << json;
    }
}

TEST_F(DynamicDataText, PrintsToAStream) {
    std::FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(DDS_DynamicData_print(inner_, fp, 0), DDS_RETCODE_OK);
    // Going back to the start is needed before reading, both to reach the text and because a
    // stream must be repositioned between writing and reading.
    std::rewind(fp);
    char line[32] = {};
    // fgets stops after the first line break, so only the x member is compared and the label line
    // stays unread.
    ASSERT_NE(std::fgets(line, sizeof(line), fp), nullptr);
    EXPECT_STREQ(line, "x: 7\n");
    std::fclose(fp);
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData_print(inner_, nullptr, 0), DDS_RETCODE_BAD_PARAMETER);
    // The stream is valid here, so the negative indent alone causes the refusal, with a different
    // code than a null stream gets.
    EXPECT_EQ(DDS_DynamicData_print(inner_, stdout, -1), DDS_RETCODE_PRECONDITION_NOT_MET);
}

TEST_F(DynamicDataText, JsonRoundTripsTheWholeSample) {
    Data dd(types_.sample);
    fillSample(dd);
    const std::string json = render(DDS_DynamicDataFormatter_to_json, dd);
    Data back(types_.sample);
    ASSERT_EQ(DDS_DynamicDataFormatter_from_json(back, json.c_str()), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(back, dd)) << render(DDS_DynamicDataFormatter_to_json, back);
    // Members the document leaves out keep their values; null makes an optional absent.
    ASSERT_EQ(DDS_DynamicDataFormatter_from_json(back,
                                                 "{\"s\": 5, \"maybe\": null, \"color\": 1, "
                                                 "\"choice\": {\"inner\": {\"x\": 3}}}"),
              DDS_RETCODE_OK);
    DDS_Short s = 0;
    DDS_Long id = 0;
    DDS_Long color = 0;
    DDS_Long disc = 0;
    EXPECT_EQ(DDS_DynamicData_get_short(back, &s, "s", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(back, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(back, &color, "color", 0), DDS_RETCODE_OK);
    // Despite its name, disc receives x of the struct inside the union, which the document set to
    // 3.
    EXPECT_EQ(DDS_DynamicData_get_long(back, &disc, "choice.inner.x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(color, 1);
    EXPECT_EQ(disc, 3);
    EXPECT_FALSE(DDS_DynamicData_member_exists(back, "maybe", 0));
}

// Each entry is well-formed JSON that does not fit the type, apart from the last, which is cut
// off. The first is the strictest: s is fine on its own, yet it must not remain set once oct
// fails.
TEST_F(DynamicDataText, JsonInputRefusesValuesOutOfRangeAndChangesNothing) {
    Data dd(types_.sample);
    fillSample(dd);
    Data before(types_.sample);
    ASSERT_EQ(DDS_DynamicData_copy(before, dd), DDS_RETCODE_OK);
    // The numbers sit outside their member's range: 300 is above 255 for an octet, -129 is one
    // below the lowest 8-bit value, and 1e300 is far beyond a float. An array needs its exact
    // length, while a sequence must stay within its bound.
    const char *const refused[] = {
        "{\"s\": 1, \"oct\": 300}",  // octet out of range, after a member that was accepted
        "{\"flag\": \"yes\"}",       // not a Boolean
        "{\"i8\": -129}",
        "{\"ul\": -1}",
        "{\"us\": 1.5}",
        "{\"f\": 1e300}",
        "{\"ch\": \"ab\"}",
        "{\"color\": \"PURPLE\"}",
        "{\"color\": 7}",
        "{\"nope\": 1}",
        "{\"id\": null}",
        "{\"inner\": {\"label\": \"123456789\"}}",  // past the bound
        "{\"arr\": [1, 2]}",
        "{\"shorts\": [1, 2, 3, 4, 5]}",
        "{\"choice\": {\"num\": 1, \"text\": \"t\"}}",
        "{\"choice\": {\"$discriminator\": 1, \"text\": \"t\"}}",
        "[1]",
        "{\"s\": ",
    };
    LogCapture log;
    for (const char *json : refused) {
        SCOPED_TRACE(json);
        EXPECT_EQ(DDS_DynamicDataFormatter_from_json(dd, json), DDS_RETCODE_BAD_PARAMETER);
        // Checked after each entry, so the trace names the input that left a change behind.
        EXPECT_TRUE(DDS_DynamicData_equal(dd, before));
    }
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(dd, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicDataFormatter_from_json(nullptr, "{}"), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
