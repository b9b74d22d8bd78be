// Whole-type questions (subsets, aliases, bounds, optional members,
// extensibility) and printing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// Asks questions of small hand-built types and checks both the answer and, for bad input, the
// exception code or the log message. The query tests cover subsets, aliases, bounds, optional
// members and extensibility, often wrapping a type in aliases or sequences to show that the query
// looks through them. The print tests call the string operation twice, first without a buffer to
// learn the size and then to write. Types are held by an Owned object per test, and a LogCapture
// is set up ahead of the calls whose messages are checked.
TEST(TypeCodeQueries, SubsetsAndAliases) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *big =
        own(makeStruct("Big", {{"a", &DDS_g_tc_long, 0}, {"b", &DDS_g_tc_long, 1}, {"c", &DDS_g_tc_long, 2}}));
    DDS_TypeCode *small = own(makeStruct("Small", {{"b", &DDS_g_tc_long, 1}, {"c", &DDS_g_tc_long, 2}}));
    // The direction is the reverse of a set of members: big has ids 0, 1 and 2, small has 1 and 2,
    // and it is big that counts as the subset. The other way round fails, since small lacks id 0.
    EXPECT_TRUE(DDS_TypeCode_is_subset_of(big, small, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_subset_of(small, big, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_subset_of(own(makeAlias("A", big)), small, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_subset_of(nullptr, small, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);

    // A struct is not an alias, so there is nothing to resolve: the result is null with a bad-kind
    // code, not the struct itself.
    EXPECT_EQ(DDS_TypeCode_resolve_alias(big, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_KIND);
    DDS_TypeCode *twice = own(makeAlias("Twice", own(makeAlias("Once", &DDS_g_tc_long))));
    // Both alias levels are followed in one call. The check compares addresses, so the built-in
    // long must be the shared static object and not a copy.
    EXPECT_EQ(DDS_TypeCode_resolve_alias(twice, &ex), &DDS_g_tc_long);
    EXPECT_EQ(DDS_TypeCode_resolve_alias_kind(twice, &ex), DDS_TK_LONG);
    EXPECT_EQ(DDS_TypeCode_get_content_no_alias(twice), &DDS_g_tc_long);

    DDS_TypeCode *base = own(makeStruct("Base", {{"k", &DDS_g_tc_long}}));
    DDS_TypeCode *value =
        own(DDS_TypeCodeFactory_create_value_tc(factory(), "V", 0, own(makeAlias("BA", base)), nullptr, &ex));
    // The base was given through the alias BA and must come back resolved. It is compared by
    // structure, not by address.
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_concrete_base_no_alias_type(value, &ex), base, &ex));
}

TEST(TypeCodeQueries, UnboundedAndKeyOnly) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    const DDS_UnsignedLong unbounded = OVXXCdrInterpreter_getUnboundedSize();
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(own(makeSequence(unbounded, &DDS_g_tc_long)), DDS_BOOLEAN_FALSE, &ex));
    // Only the exact unbounded size counts as unbounded; one less is an ordinary bound.
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(own(makeSequence(unbounded - 1, &DDS_g_tc_long)), DDS_BOOLEAN_FALSE, &ex));
    DDS_TypeCode *text = own(DDS_TypeCodeFactory_create_string_tc(factory(), unbounded, &ex));
    DDS_TypeCode *keyed = own(makeStruct("K", {{"k", &DDS_g_tc_long, 0, true}, {"t", text}}));
    DDS_TypeCode *unkeyed = own(makeStruct("U", {{"k", &DDS_g_tc_long}, {"t", text}}));
    // With the key-only flag just the key member k is looked at, so the unbounded string t does
    // not matter.
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(keyed, DDS_BOOLEAN_TRUE, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(keyed, DDS_BOOLEAN_FALSE, &ex));
    // With no key member at all, the key-only question covers every member, so t makes the type
    // unbounded.
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(unkeyed, DDS_BOOLEAN_TRUE, &ex));
}

TEST(TypeCodeQueries, OptionalMembersAndExtensibility) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *opt = own(makeStruct("Opt", {{"o", &DDS_g_tc_long, 0, false, true}}));
    // The optional member sits in the sequence's element type, so the query must look past the
    // sequence.
    EXPECT_TRUE(DDS_TypeCode_has_optional_members(own(makeSequence(4, opt)), &ex));
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(own(makeSequence(4, &DDS_g_tc_long)), &ex));

    DDS_TypeCode *mutableInner = own(makeStruct("M", {{"x", &DDS_g_tc_long}}, DDS_MUTABLE_EXTENSIBILITY));
    DDS_TypeCode *finalOuter = own(makeStruct("F", {{"m", mutableInner}}, DDS_FINAL_EXTENSIBILITY));
    LogCapture log;
    // A final struct may not hold a mutable one. The reverse, a mutable struct with a final
    // member, is accepted below.
    EXPECT_FALSE(DDS_TypeCode_is_member_extensibility_consistent(finalOuter));
    EXPECT_TRUE(log.contains("Inconsistent extensibility of member 'm' in type 'F'"));
    DDS_TypeCode *finalInner = own(makeStruct("FI", {{"x", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY));
    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(
        own(makeStruct("MO", {{"f", finalInner}, {"v", &DDS_g_tc_long}}, DDS_MUTABLE_EXTENSIBILITY))));

    // finalOuter is itself final; the answer comes from the type of its member m.
    EXPECT_TRUE(DDS_TypeCode_has_mutable_aggregation_type(finalOuter, &ex));
    EXPECT_TRUE(
        DDS_TypeCode_has_mutable_aggregation_type(own(makeSequence(3, own(makeSequence(3, mutableInner)))), &ex));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(finalInner, &ex));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(nullptr, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

// Prints in two passes: a null buffer yields the size, then a buffer of just that size is filled.
std::string text(const DDS_TypeCode *tc, bool complete) {
    const DDS_TypeCodeTextFormat format = {0, 0, 0, complete};
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLong size = 0;
    EXPECT_TRUE(DDS_TypeCode_to_string_w_format(tc, nullptr, &size, &format, &ex));
    // The 'x' filling means a terminator in the last place can only have been written by the
    // second call.
    std::vector<char> buffer(size, 'x');
    EXPECT_TRUE(DDS_TypeCode_to_string_w_format(tc, buffer.data(), &size, &format, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    EXPECT_EQ(buffer.back(), '\0');
    return std::string(buffer.data());
}

TEST(TypeCodePrint, MeasureThenWrite) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *s =
        own(makeStruct("S", {{"a", &DDS_g_tc_long, 0, true}, {"b", own(makeArray({2, 3}, &DDS_g_tc_short))}}));
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_TypeCode_to_string(s, nullptr, &size, &ex));
    std::vector<char> exact(size);
    // A separate copy keeps the measured size intact, so the value reported by the writing call
    // can be compared with it.
    DDS_UnsignedLong given = size;
    ASSERT_TRUE(DDS_TypeCode_to_string(s, exact.data(), &given, &ex));
    EXPECT_EQ(given, size);
    EXPECT_EQ(exact.back(), '\0');
    const std::string printed(exact.data());
    EXPECT_NE(printed.find("struct S {"), std::string::npos);
    EXPECT_NE(printed.find("short b[2][3];"), std::string::npos);

    LogCapture log;
    // One byte short, which leaves no room for the terminator, must be refused.
    DDS_UnsignedLong small = size - 1;
    EXPECT_FALSE(DDS_TypeCode_to_string(s, exact.data(), &small, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("str_size is not large enough"));
    // The size pointer is required even when only measuring.
    EXPECT_FALSE(DDS_TypeCode_to_string(s, nullptr, nullptr, &ex));
    EXPECT_TRUE(log.contains("Bad parameter: str_size"));
}

TEST(TypeCodePrint, CompleteModePrintsDependenciesFirstAndOnce) {
    Owned own;
    DDS_TypeCode *inner = own(makeStruct("Inner", {{"x", &DDS_g_tc_long}}));
    DDS_TypeCode *twice = own(makeStruct("Twice", {{"a", inner}, {"b", inner}}));
    std::string out = text(twice, true);
    // First and last occurrence being the same means a single definition. Both would also be equal
    // if the text were absent, which the next check rules out.
    EXPECT_EQ(out.find("struct Inner"), out.rfind("struct Inner"));
    EXPECT_LT(out.find("struct Inner"), out.find("struct Twice"));

    DDS_TypeCode *color = own(makeEnum("Color", {{"RED", 0}, {"GREEN", 1}}));
    DDS_TypeCode *byEnum = own(makeUnion("ByEnum", color, -1, {{"r", &DDS_g_tc_long, {0}}}));
    out = text(byEnum, true);
    EXPECT_LT(out.find("enum Color"), out.find("union ByEnum"));
    DDS_TypeCode *byLong = own(makeUnion("ByLong", &DDS_g_tc_long, -1, {{"r", &DDS_g_tc_long, {0}}}));
    // A long discriminator needs no definition of its own, so complete mode adds nothing. The enum
    // discriminator above does need one.
    EXPECT_EQ(text(byLong, true), text(byLong, false));

    // Inner is reached only through two levels of sequence.
    DDS_TypeCode *nested = own(makeStruct("Nested", {{"s", own(makeSequence(3, own(makeSequence(2, inner))))}}));
    out = text(nested, true);
    EXPECT_LT(out.find("struct Inner"), out.find("struct Nested"));

    // Two different records of the same name and structure print once.
    DDS_TypeCode *copy = own(makeStruct("Inner", {{"x", &DDS_g_tc_long}}));
    out = text(own(makeStruct("Both", {{"a", inner}, {"b", copy}})), true);
    EXPECT_EQ(out.find("struct Inner"), out.rfind("struct Inner"));
}

TEST(TypeCodePrint, ToTheLog) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *s = own(makeStruct("Logged", {{"a", &DDS_g_tc_long}}));
    LogCapture log;
    // Indent level 1 puts four spaces before the struct line.
    DDS_TypeCode_print_IDL(s, 1, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    EXPECT_TRUE(log.contains("    struct Logged {"));
    DDS_TypeCode_print(nullptr, nullptr, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("self"));
}

}  // namespace
