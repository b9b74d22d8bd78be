/*
 * Calls the CDR print functions with fixed values while a LogCapture collects their output, then
 * compares the captured entries one by one with a table of expected lines. The capture has to
 * exist before the first print call. Each indentation level shows up as three spaces, and a value,
 * a label or an array element each make an entry of their own.
 */
#include <gtest/gtest.h>

#include "core/cdr/Print.h"
#include "support/LogCapture.h"

TEST(CdrPrint, NamedLinesAndArrays) {
    LogCapture log;
    // Too large for 32 bits, so a narrowed value would print differently.
    const DDS_LongLong big = -9000000000LL;
    const DDS_Octet octets[] = {0x0a, 0xff};
    // The pointers run opposite to the array's order, so 0xff printed first shows that the
    // pointers are followed rather than the memory walked.
    const DDS_Octet *pointers[] = {&octets[1], &octets[0]};
    OVXCdrType_printString("abc", "name", 1);
    OVXCdrType_printString(nullptr, "value", 0);
    OVXCdrType_printLongLong(&big, "sequence_number", 0);
    OVXCdrType_printIndent(2);  // adds to the next line's own level
    // Level 0 plus the pending indent of 2 gives six spaces in one entry. A null name leaves out
    // the label.
    OVXCdrType_printOctet(&octets[0], nullptr, 0);
    OVXCdrType_printArray(octets, 2, 1, OVXCdrType_printOctet, "vendorId", 0);
    OVXCdrType_printPointerArray(reinterpret_cast<const void *const *>(pointers), 2, OVXCdrType_printOctet, "p", 1);
    const auto e = log.entries();
    const char *expected[] = {
        "   name: \"abc\"\n", "value: NULL\n", "sequence_number: -9000000000\n",
        "      0x0a\n",       "vendorId:\n",   "   [0]: 0x0a\n",
        "   [1]: 0xff\n",     "   p:\n",       "      [0]: 0xff\n",
        "      [1]: 0x0a\n",
    };
    // Equal sizes are required first, because the loop uses one index for both lists.
    ASSERT_EQ(std::size(expected), e.size()) << log.all();
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(expected[i], e[i].text);
    }
}

TEST(CdrPrint, NumbersPreamblesLiteralLinesAndStringArrays) {
    LogCapture log;
    const DDS_Long negative = -7;
    // Above the signed 32-bit maximum, so signed formatting would show a negative number.
    const DDS_UnsignedLong big = 4000000000u;
    const DDS_Short s = -2;
    const DDS_Boolean yes = DDS_BOOLEAN_TRUE;
    const char *strings[] = {"a", nullptr};
    // The first element points to a null string and the second is itself null; both must print
    // NULL.
    const char *const *pointers[] = {&strings[1], nullptr};
    OVXCdrType_printLong(&negative, "l", 0);
    OVXCdrType_printUnsignedLong(&big, "u", 0);
    OVXCdrType_printShort(&s, "s", 0);
    OVXCdrType_printBoolean(&yes, "b", 0);
    OVXCdrType_printEnum(&negative, "Kind", 1);
    EXPECT_EQ(1, OVXCdrType_printPreamble(&yes, "member", 0));
    // A null sample returns 0 and prints two entries, the label and an indented NULL. A present
    // one returns 1 and prints the label alone.
    EXPECT_EQ(0, OVXCdrType_printPreamble(nullptr, "missing", 0));
    OVXCdrType_printLine(2, "%s-%d", "x", 3);
    OVXCdrType_printStringArray(strings, 2, "names", 0);
    OVXCdrType_printStringPointerArray(pointers, 2, "byPointer", 0);
    const auto e = log.entries();
    const char *expected[] = {"l: -7\n",         "u: 4000000000\n", "s: -2\n",      "b: true\n",      "   Kind: -7\n",
                              "member:\n",       "missing:\n",      "   NULL\n",    "      x-3\n",    "names:\n",
                              "   [0]: \"a\"\n", "   [1]: NULL\n",  "byPointer:\n", "   [0]: NULL\n", "   [1]: NULL\n"};
    ASSERT_EQ(std::size(expected), e.size()) << log.all();
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(expected[i], e[i].text);
    }
}
