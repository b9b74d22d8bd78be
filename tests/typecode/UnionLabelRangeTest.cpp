// A union case label must be a value its discriminator can hold: a case
// that no discriminator value selects would be read and printed as a
// branch that was never made.
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

namespace {

using namespace tctest;

// Runs one table of discriminator, label and expected verdict through both ways of giving a union
// a case: handing it to the factory with the members, and adding it to a union built without any.
// Both must agree with the table in what they return and in the exception they set. A second test
// captures the log to check what a refusal says.
struct LabelCase {
    const DDS_TypeCode *discriminator;
    DDS_Long label;
    bool accepted;
};

// Some refused labels would pass if narrowed first: 300 becomes 44 as an octet, and -2 becomes
// 65534 as an unsigned short.
const LabelCase kCases[] = {
    {&DDS_g_tc_boolean, 0, true},    {&DDS_g_tc_boolean, 1, true},        {&DDS_g_tc_boolean, 2, false},
    {&DDS_g_tc_boolean, -1, false},  {&DDS_g_tc_octet, 255, true},        {&DDS_g_tc_octet, 300, false},
    {&DDS_g_tc_octet, -1, false},    {&DDS_g_tc_int8, -128, true},        {&DDS_g_tc_int8, 128, false},
    {&DDS_g_tc_short, -32768, true}, {&DDS_g_tc_short, 40000, false},     {&DDS_g_tc_ushort, 65535, true},
    {&DDS_g_tc_ushort, -2, false},   {&DDS_g_tc_long, -2000000000, true},
};

TEST(UnionLabelRange, TheFactoryRefusesALabelTheDiscriminatorCannotHold) {
    for (const LabelCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << "label " << c.label << " kind " << c.discriminator->kind_word);
        Owned own;
        Ex ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCode *whole = makeUnion("U", c.discriminator, -1, {{"a", &DDS_g_tc_long, {c.label}}}, &ex);
        if (c.accepted) {
            own(whole);
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
        } else {
            EXPECT_EQ(whole, nullptr);
            EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
        }
        // The same label added to a union built empty.
        DDS_TypeCode *empty = own(makeUnion("V", c.discriminator, -1, {}));
        DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_LongSeq_from_array(&labels, &c.label, 1));
        // A refused label leaves BAD_MEMBER_ID here from the factory call; without the reset the
        // last check could pass though the add reported nothing.
        ex = DDS_TC_EXCEPTION_NONE;
        const DDS_Long index = DDS_TypeCode_add_member_to_union(empty, "a", DDS_TYPECODE_MEMBER_ID_INVALID, &labels,
                                                                &DDS_g_tc_long, DDS_BOOLEAN_FALSE, &ex);
        DDS_LongSeq_finalize(&labels);
        EXPECT_EQ(index >= 0, c.accepted);
        EXPECT_EQ(ex == DDS_TC_EXCEPTION_NONE, c.accepted);
    }
}

TEST(UnionLabelRange, TheRefusalNamesTheLabelAndTheRange) {
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Label 0 is valid for a boolean, so the message has to single out the second case.
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_boolean, -1, {{"a", &DDS_g_tc_long, {0}}, {"b", &DDS_g_tc_long, {2}}}, &ex),
              nullptr);
    EXPECT_TRUE(log.contains("union label 2")) << log.all();
    EXPECT_TRUE(log.contains("holds 0 to 1")) << log.all();
}

}  // namespace
