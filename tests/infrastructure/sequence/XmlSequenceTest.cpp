/*
 * Checks the XML text written for sequences of numbers, octets and strings. Each test fills
 * sequences through a small holder that releases them at scope end, saves them into one text
 * collector and compares the whole output. The save calls take an optional base sequence, and one
 * equal to the base writes nothing. Numbers and strings get one child element per item, while
 * octets go on a single comma-separated line.
 */
#include <gtest/gtest.h>

#include "support/XmlText.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_string.h"
#include "support/LogCapture.h"

namespace {

// Sequences filled from a list, released at the end of the test.
template <typename Seq, typename T>
struct Filled {
    Seq seq{};
    // The C interface has separate functions for each sequence type, so the template is handed the
    // matching pair and keeps the finalizer for its destructor.
    DDS_Boolean (*fromArray)(Seq *, const T *, DDS_Long);
    DDS_Boolean (*finalize)(Seq *);
    Filled(std::initializer_list<T> items, DDS_Boolean (*from)(Seq *, const T *, DDS_Long), DDS_Boolean (*fin)(Seq *))
        : fromArray(from), finalize(fin) {
        EXPECT_TRUE(fromArray(&seq, items.begin(), static_cast<DDS_Long>(items.size())));
    }
    // A copied holder would share the buffer and finalize it a second time, so the tests use these
    // objects in place.
    ~Filled() { finalize(&seq); }
};

using Longs = Filled<DDS_LongSeq, DDS_Long>;
using Shorts = Filled<DDS_ShortSeq, DDS_Short>;
using Octets = Filled<DDS_OctetSeq, DDS_Octet>;
using Strings = Filled<DDS_StringSeq, char *>;

}  // namespace

TEST(XMLHelperSequence, LongAndShort) {
    Longs items({5, -7}, DDS_LongSeq_from_array, DDS_LongSeq_finalize);
    Longs same({5, -7}, DDS_LongSeq_from_array, DDS_LongSeq_finalize);
    Longs empty({}, DDS_LongSeq_from_array, DDS_LongSeq_finalize);
    Shorts shorts({-1, 2}, DDS_ShortSeq_from_array, DDS_ShortSeq_finalize);
    // The collector starts at depth 1, which is why even the outer tags are indented; the depth
    // must be 1 again after the saves.
    XmlText out(1);
    DDS_XMLHelper_save_long_seq("l", &items.seq, nullptr, &out.ctx);
    DDS_XMLHelper_save_long_seq("l", &items.seq, &same.seq, &out.ctx);  // equal: nothing
    DDS_XMLHelper_save_long_seq("e", &empty.seq, nullptr, &out.ctx);
    DDS_XMLHelper_save_short_seq("s", &shorts.seq, nullptr, &out.ctx);
    EXPECT_EQ(I(1) + "<l>\n" + I(2) + "<element>5</element>\n" + I(2) + "<element>-7</element>\n" + I(1) + "</l>\n" +
                  I(1) + "<e>\n" + I(1) + "</e>\n" + I(1) + "<s>\n" + I(2) + "<element>-1</element>\n" + I(2) +
                  "<element>2</element>\n" + I(1) + "</s>\n",
              out.text());
    EXPECT_EQ(1, out.ctx.depth);
}

TEST(XMLHelperSequence, NullSequenceReadsAsEmpty) {
    Longs base({1}, DDS_LongSeq_from_array, DDS_LongSeq_finalize);
    LogCapture log;
    XmlText out;
    // The missing sequence counts as empty and so differs from the base of one element, which is
    // why its tags are written. The octet call below writes nothing in the same situation.
    DDS_XMLHelper_save_long_seq("l", nullptr, &base.seq, &out.ctx);
    DDS_XMLHelper_save_octet_seq("o", nullptr, nullptr, &out.ctx);
    EXPECT_EQ("<l>\n</l>\n", out.text());
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST(XMLHelperSequence, Octets) {
    Octets octets({1, 2, 255}, DDS_OctetSeq_from_array, DDS_OctetSeq_finalize);
    Octets same({1, 2, 255}, DDS_OctetSeq_from_array, DDS_OctetSeq_finalize);
    Octets empty({}, DDS_OctetSeq_from_array, DDS_OctetSeq_finalize);
    XmlText out;
    DDS_XMLHelper_save_octet_seq("o", &octets.seq, nullptr, &out.ctx);
    DDS_XMLHelper_save_octet_seq("o", &octets.seq, &same.seq, &out.ctx);
    DDS_XMLHelper_save_octet_seq("o", &empty.seq, nullptr, &out.ctx);  // empty: no element at all
    EXPECT_EQ("<o>1,2,255</o>\n", out.text());
}

TEST(XMLHelperSequence, StringsSkipNullItemsAndAreEscaped) {
    // The holder needs real strings to copy, so the middle item starts as an empty string and is
    // turned into null below.
    char x[] = "x", hole[] = "", y[] = "y&z";
    Strings items({x, hole, y}, DDS_StringSeq_from_array, DDS_StringSeq_finalize);
    Strings same({x, hole, y}, DDS_StringSeq_from_array, DDS_StringSeq_finalize);
    for (DDS_StringSeq *seq : {&items.seq, &same.seq}) {
        // The reference gives access to the slot itself, so the string can be freed and the slot
        // then cleared; finalize will not meet the freed pointer again.
        char **item = DDS_StringSeq_get_reference(seq, 1);
        DDS_String_free(*item);
        *item = nullptr;
    }
    Strings empty({}, DDS_StringSeq_from_array, DDS_StringSeq_finalize);
    XmlText out(1);
    // The true flag wraps the element in an XML comment. The null item leaves no trace, and the
    // ampersand is escaped.
    DDS_XMLHelper_save_string_seq("n", &items.seq, nullptr, DDS_BOOLEAN_TRUE, &out.ctx);
    DDS_XMLHelper_save_string_seq("n", &items.seq, &same.seq, DDS_BOOLEAN_TRUE, &out.ctx);  // equal: nothing
    DDS_XMLHelper_save_string_seq("n", &empty.seq, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    EXPECT_EQ(I(1) + "<!--\n" + I(1) + "<n>\n" + I(2) + "<element>x</element>\n" + I(2) +
                  "<element>y&amp;z</element>\n" + I(1) + "</n>\n" + I(1) + "-->\n" + I(1) + "<n>\n" + I(1) + "</n>\n",
              out.text());
}
