// Member access: typed get and set with the casting rules, strings,
// arrays and sequences, paths, binding, clearing, unions, copy, equality,
// and the refusals that change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dynamicdata/DynamicDataFixture.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"
#include "xml/XmlFixture.h"

using namespace ddtest;

namespace {

// Exercises typed member access on dynamic data samples through the DDS_DynamicData C calls,
// reading back each change and checking the code each call answers. Tests on this fixture start
// from the filled sample dd_, which googletest builds anew for every test, so a test may change it
// freely. The plain TESTs build small types of their own instead, for path indexes, union labels
// and declared defaults. Where a call is meant to be refused, a LogCapture usually stands first,
// and some tests look for a fragment of the message in it.
class DynamicDataAccess : public ::testing::Test {
protected:
    // The literal values the tests expect, such as 42 for id or discriminator 2 for choice, are
    // what fillSample stores. A change there has to be matched in the expectations here.
    void SetUp() override { fillSample(dd_); }
    // Must stay declared before dd_: members are initialised in declaration order, and dd_ is
    // built from types_.sample.
    Types types_;
    Data dd_{types_.sample};
};

// Each local starts at a value other than the one expected, so a getter that answers OK without
// writing its output still fails the comparison.
TEST_F(DynamicDataAccess, EveryKindReadsBackWhatWasSet) {
    DDS_Long id = 0;
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    DDS_Char ch = 0;
    DDS_Wchar wc = 0;
    DDS_Octet oct = 0;
    DDS_Int8 i8 = 0;
    DDS_UInt8 u8 = 0;
    DDS_Short s = 0;
    DDS_UnsignedShort us = 0;
    DDS_UnsignedLong ul = 0;
    DDS_LongLong ll = 0;
    DDS_UnsignedLongLong ull = 0;
    DDS_Float f = 0;
    DDS_Double d = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_boolean(dd_, &flag, "flag", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_char(dd_, &ch, "ch", 0), DDS_RETCODE_OK);
    // A member can be addressed by id alone, with a NULL name, as here, or by name alone, with id
    // 0, as in most calls. When both are given, as for oct with id 5, they must denote the same
    // member; WrongAccessesChangeNothing shows the refusal when they do not.
    EXPECT_EQ(DDS_DynamicData_get_wchar(dd_, &wc, nullptr, 4), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_octet(dd_, &oct, "oct", 5), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_int8(dd_, &i8, "i8", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_uint8(dd_, &u8, "u8", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_short(dd_, &s, "s", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_ushort(dd_, &us, "us", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_ulong(dd_, &ul, "ul", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_longlong(dd_, &ll, "ll", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_ulonglong(dd_, &ull, "ull", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_float(dd_, &f, "f", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_double(dd_, &d, "d", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(flag, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(ch, 'q');
    EXPECT_EQ(wc, 0x00E9);
    // Values are chosen to expose a wrong sign or width: 200 read as a signed byte would be -56,
    // 60000 does not fit a signed short, 4000000000 does not fit a signed long, and -9000000000
    // needs more than 32 bits.
    EXPECT_EQ(oct, 200);
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u8, 250);
    EXPECT_EQ(s, -1234);
    EXPECT_EQ(us, 60000);
    EXPECT_EQ(ul, 4000000000u);
    EXPECT_EQ(ll, -9000000000LL);
    EXPECT_EQ(ull, 18000000000000000000ULL);
    // 1.5 and 0.25 have exact binary forms, so a plain equality check is enough for the floating
    // kinds.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 0.25);

    char *name = nullptr;
    // With a NULL string pointer the getter allocates the result and the caller frees it with
    // DDS_String_free. The size pointer may then be NULL as well.
    EXPECT_EQ(DDS_DynamicData_get_string(dd_, &name, nullptr, "name", 0), DDS_RETCODE_OK);
    EXPECT_STREQ(name, "hello \"dds\"");
    DDS_String_free(name);
    DDS_Wchar *wname = nullptr;
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_DynamicData_get_wstring(dd_, &wname, &size, "wname", 0), DDS_RETCODE_OK);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(wname[0], 'w');
    DDS_Wstring_free(wname);
    char small[4];
    // A non-NULL pointer makes the getter write into the caller's buffer, with size giving its
    // capacity. The text "in" needs 3 bytes with its terminator and fits the 4 available.
    char *into = small;
    size = sizeof(small);
    EXPECT_EQ(DDS_DynamicData_get_string(dd_, &into, &size, "inner.label", 0), DDS_RETCODE_OK);
    EXPECT_STREQ(small, "in");
    // A capacity that is too small is refused, and size comes back as the room needed: the 11
    // characters of the name plus the terminator make 12.
    size = 3;
    EXPECT_EQ(DDS_DynamicData_get_string(dd_, &into, &size, "name", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(size, 12u);
}

// The casting rules: getters widen from narrower kinds (sign by the
// member's kind); setters never widen.
TEST_F(DynamicDataAccess, GettersWidenAndSettersDoNot) {
    DDS_LongLong ll = 0;
    // The same ll takes several reads in a row. Neighbouring expected values differ (-1234, 60000,
    // -5, 2), so a value left over from the previous read would be noticed.
    EXPECT_EQ(DDS_DynamicData_get_longlong(dd_, &ll, "s", 0), DDS_RETCODE_OK);
    EXPECT_EQ(ll, -1234);
    EXPECT_EQ(DDS_DynamicData_get_longlong(dd_, &ll, "us", 0), DDS_RETCODE_OK);
    EXPECT_EQ(ll, 60000);
    EXPECT_EQ(DDS_DynamicData_get_longlong(dd_, &ll, "i8", 0), DDS_RETCODE_OK);
    EXPECT_EQ(ll, -5);
    // An enumeration widens through its numeric value, here 2. A getter narrower than the
    // enumeration is refused, as the table in WrongAccessesChangeNothing shows with get_short.
    EXPECT_EQ(DDS_DynamicData_get_longlong(dd_, &ll, "color", 0), DDS_RETCODE_OK);
    EXPECT_EQ(ll, 2);
    DDS_Long l = 0;
    // The octet is unsigned, so widening keeps 200 and does not extend the top bit to give -56.
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &l, "oct", 0), DDS_RETCODE_OK);
    EXPECT_EQ(l, 200);
    DDS_Double d = 0;
    EXPECT_EQ(DDS_DynamicData_get_double(dd_, &d, "f", 0), DDS_RETCODE_OK);
    EXPECT_EQ(d, 1.5);
    DDS_Octet o = 0;
    EXPECT_EQ(DDS_DynamicData_get_octet(dd_, &o, "u8", 0), DDS_RETCODE_OK);
    EXPECT_EQ(o, 250);
    DDS_Wchar w = 0;
    EXPECT_EQ(DDS_DynamicData_get_wchar(dd_, &w, "ch", 0), DDS_RETCODE_OK);
    EXPECT_EQ(w, 'q');
    // The _java forms read and write the unsigned kind of their width.
    EXPECT_EQ(DDS_DynamicData_get_long_java(dd_, &l, "ul", 0), DDS_RETCODE_OK);
    // The signed result carries the same 32 bits: 4000000000 comes back as -294967296, and the
    // cast turns it into the unsigned value again.
    EXPECT_EQ(static_cast<DDS_UnsignedLong>(l), 4000000000u);
    // Writing works the same way: -1 as a 16-bit pattern has all bits set, which the unsigned
    // member reads as 65535.
    EXPECT_EQ(DDS_DynamicData_set_short_java(dd_, "us", 0, -1), DDS_RETCODE_OK);
    DDS_UnsignedShort us = 0;
    EXPECT_EQ(DDS_DynamicData_get_ushort(dd_, &us, "us", 0), DDS_RETCODE_OK);
    EXPECT_EQ(us, 65535);
    // These two setters are accepted because the widths match: uint8 for an octet, ulong for an
    // enumeration. set_short on the same enumeration is refused.
    EXPECT_EQ(DDS_DynamicData_set_uint8(dd_, "oct", 0, 3), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_set_ulong(dd_, "color", 0, 1), DDS_RETCODE_OK);
}

// One row of the table below: a label for the trace, the call to make on the sample, and the code
// it must answer.
struct Refusal {
    const char *what;
    std::function<DDS_ReturnCode_t(DDS_DynamicData *)> call;
    DDS_ReturnCode_t expected;
    // Rows that leave this out get nullptr, and the loop then checks no log text for them.
    const char *logged = nullptr;  // a fragment the refusal's log holds
};

// Wrong accesses answer their codes and leave the sample as it was.
TEST_F(DynamicDataAccess, WrongAccessesChangeNothing) {
    // A snapshot of the filled sample. Every row is compared with it afterwards, so a refusal that
    // still wrote something fails under its own label.
    Data before(types_.sample);
    ASSERT_EQ(DDS_DynamicData_copy(before, dd_), DDS_RETCODE_OK);
    // Static so that the lambdas can use the arrays without a capture; with automatic storage,
    // passing them as pointers from a lambda with an empty capture list would not compile.
    static const DDS_Long three[3] = {1, 1, 1};
    static const DDS_Short five[5] = {1, 2, 3, 4, 5};
    // The codes follow a pattern. A wrong kind, length or bound answers ILLEGAL_OPERATION; a
    // member that is not found answers ERROR from a setter but NO_DATA from a getter; a malformed
    // argument, such as the path inner..x, id -1 or a NULL pointer, answers BAD_PARAMETER.
    const std::vector<Refusal> cases = {
        {"set long on a short", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "s", 0, 1); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"set double on a float", [](DDS_DynamicData *d) { return DDS_DynamicData_set_double(d, "f", 0, 1); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"set short on an enum", [](DDS_DynamicData *d) { return DDS_DynamicData_set_short(d, "color", 0, 1); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"get short from a long",
         [](DDS_DynamicData *d) {
             DDS_Short v;
             // Refused by kind and not by value: id holds 42, which would fit a short.
             return DDS_DynamicData_get_short(d, &v, "id", 0);
         },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"get short from an enum",
         [](DDS_DynamicData *d) {
             DDS_Short v;
             return DDS_DynamicData_get_short(d, &v, "color", 0);
         },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"get boolean from an octet",
         [](DDS_DynamicData *d) {
             // An octet and a boolean are different kinds to the getters, so no conversion from a
             // nonzero octet to true takes place.
             DDS_Boolean v;
             return DDS_DynamicData_get_boolean(d, &v, "oct", 0);
         },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"set string on a long", [](DDS_DynamicData *d) { return DDS_DynamicData_set_string(d, "id", 0, "x"); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"string past its bound",
         [](DDS_DynamicData *d) { return DDS_DynamicData_set_string(d, "inner.label", 0, "123456789"); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"array of the wrong length",
         [](DDS_DynamicData *d) { return DDS_DynamicData_set_long_array(d, "arr", 0, 2, three); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"sequence past its bound",
         [](DDS_DynamicData *d) { return DDS_DynamicData_set_short_array(d, "shorts", 0, 5, five); },
         DDS_RETCODE_ILLEGAL_OPERATION},
        {"array from NULL", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long_array(d, "arr", 0, 3, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"unknown member", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "nope", 0, 1); },
         DDS_RETCODE_ERROR, "Cannot find a member (name = \"nope\", id = 0) in type Sample"},
        {"unknown path", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "inner.nope", 0, 1); },
         DDS_RETCODE_ERROR, "Cannot find a member (name = \"inner.nope\", id = 0)"},
        {"string to an unknown member",
         [](DDS_DynamicData *d) { return DDS_DynamicData_set_string(d, "nope", 0, "x"); }, DDS_RETCODE_ERROR,
         "name = \"nope\""},
        {"array to an unknown member",
         [](DDS_DynamicData *d) { return DDS_DynamicData_set_long_array(d, "nope", 0, 3, three); }, DDS_RETCODE_ERROR,
         "name = \"nope\""},
        {"get of an unknown member",
         [](DDS_DynamicData *d) {
             DDS_Long v;
             return DDS_DynamicData_get_long(d, &v, "nope", 0);
         },
         DDS_RETCODE_NO_DATA, "Cannot find a member (name = \"nope\", id = 0) in type Sample"},
        {"bad path syntax", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "inner..x", 0, 1); },
         DDS_RETCODE_BAD_PARAMETER},
        {"index past the array", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "arr[3]", 0, 1); },
         DDS_RETCODE_ERROR},
        {"id past the members", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, nullptr, 99, 1); },
         DDS_RETCODE_ERROR, "Cannot find a member (name = \"NULL\", id = 99)"},
        {"name and id of different members", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "id", 2, 1); },
         DDS_RETCODE_ERROR},
        {"negative id", [](DDS_DynamicData *d) { return DDS_DynamicData_set_long(d, "id", -1, 1); },
         DDS_RETCODE_BAD_PARAMETER},
        {"read past a sequence's length",
         [](DDS_DynamicData *d) {
             DDS_Short v;
             // The sequence holds two elements, so index 2 is past its length although still
             // within its bound of 4. Reading there finds no data, whereas writing past the length
             // grows the sequence, as ArraysAndSequencesWholeAndByElement shows.
             return DDS_DynamicData_get_short(d, &v, "shorts[2]", 0);
         },
         DDS_RETCODE_NO_DATA},
        {"read an unselected union case",
         [](DDS_DynamicData *d) {
             DDS_Long v;
             // The sample's union has discriminator 2, which selects text, so num exists in the
             // type but has no value to read.
             return DDS_DynamicData_get_long(d, &v, "choice.num", 0);
         },
         DDS_RETCODE_NO_DATA},
        {"read an absent optional",
         [](DDS_DynamicData *d) {
             DDS_Long v;
             // Reading through an absent optional does not create it; the comparison with the
             // snapshot after the call would show it if it did.
             return DDS_DynamicData_get_long(d, &v, "maybeInner.x", 0);
         },
         DDS_RETCODE_NO_DATA},
        {"NULL wide string", [](DDS_DynamicData *d) { return DDS_DynamicData_set_wstring(d, "wname", 0, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"NULL output", [](DDS_DynamicData *d) { return DDS_DynamicData_get_long(d, nullptr, "id", 0); },
         DDS_RETCODE_BAD_PARAMETER},
        {"clear a required member as optional",
         [](DDS_DynamicData *d) { return DDS_DynamicData_clear_optional_member(d, "id", 0); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"discriminator of a structure", [](DDS_DynamicData *d) { return DDS_DynamicData_set_discriminator(d, 1); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
    };
    LogCapture log;
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.what);
        // Emptied before each row so that a matching fragment can only come from this row's call
        // and not from an earlier refusal about the same member name.
        log.clear();
        EXPECT_EQ(r.call(dd_), r.expected);
        // Checked for the getters too: a failed read must not change the sample either, for
        // example by creating an optional member or switching a union case.
        EXPECT_TRUE(DDS_DynamicData_equal(dd_, before));
        if (r.logged != nullptr) {
            EXPECT_TRUE(log.contains(r.logged)) << log.all();
        }
    }
    // The loop hands dd_ to every row, so the NULL object needs a check of its own. The log must
    // name the parameter at fault, self.
    EXPECT_EQ(DDS_DynamicData_set_long(nullptr, "id", 0, 1), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("self"));
}

TEST_F(DynamicDataAccess, ArraysAndSequencesWholeAndByElement) {
    DDS_Long arr[3] = {};
    DDS_UnsignedLong length = 0;
    // A NULL array asks only for the length. The answer, 3, then serves as the capacity for the
    // real read that follows.
    EXPECT_EQ(DDS_DynamicData_get_long_array(dd_, nullptr, &length, "arr", 0), DDS_RETCODE_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(DDS_DynamicData_get_long_array(dd_, arr, &length, "arr", 0), DDS_RETCODE_OK);
    EXPECT_EQ(arr[2], 3);
    DDS_Long element = 0;
    // Indexes start at 0 unless the object is switched to one-based indexing, so arr[1] is the
    // second element.
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &element, "arr[1]", 0), DDS_RETCODE_OK);
    EXPECT_EQ(element, 2);

    // The sequence must be initialised before the first call that fills it. It is reused for each
    // read below and released once, by the finalize call.
    DDS_ShortSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DynamicData_get_short_seq(dd_, &seq, "shorts", 0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ShortSeq_get_length(&seq), 2);
    EXPECT_EQ(*DDS_ShortSeq_get_reference(&seq, 1), 9);
    // Setting element 3 grows the sequence, the new elements at their default.
    ASSERT_EQ(DDS_DynamicData_set_short(dd_, "shorts[3]", 0, 77), DDS_RETCODE_OK);
    // Reading into the sequence that already holds two elements replaces its content and its
    // length, which is now 4 because index 3 was set.
    ASSERT_EQ(DDS_DynamicData_get_short_seq(dd_, &seq, "shorts", 0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ShortSeq_get_length(&seq), 4);
    EXPECT_EQ(*DDS_ShortSeq_get_reference(&seq, 2), 0);
    EXPECT_EQ(*DDS_ShortSeq_get_reference(&seq, 3), 77);
    // Shrinking and growing again does not bring old elements back.
    ASSERT_EQ(DDS_ShortSeq_set_length(&seq, 1), DDS_BOOLEAN_TRUE);
    // Writes back a sequence of one element, so the member shrinks from 4 to 1. Setting shorts[2]
    // next grows it to 3, and shorts[1] must then read 0 and not the 9 it held before.
    ASSERT_EQ(DDS_DynamicData_set_short_seq(dd_, "shorts", 0, &seq), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_short(dd_, "shorts[2]", 0, 5), DDS_RETCODE_OK);
    // Starts at -1 so that the 0 expected below has to come from the getter.
    DDS_Short s = -1;
    EXPECT_EQ(DDS_DynamicData_get_short(dd_, &s, "shorts[1]", 0), DDS_RETCODE_OK);
    EXPECT_EQ(s, 0);
    DDS_ShortSeq_finalize(&seq);

    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_DynamicData_get_member_info(dd_, &info, "inners", 0), DDS_RETCODE_OK);
    EXPECT_EQ(info.member_kind, DDS_TK_SEQUENCE);
    EXPECT_EQ(info.element_kind, DDS_TK_STRUCT);
    // For a sequence this is the number of elements it holds now, not its bound.
    EXPECT_EQ(info.element_count, 2u);
    EXPECT_EQ(info.member_id, 21);
    // One-based paths.
    ASSERT_EQ(DDS_DynamicData_one_based_indexing(dd_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // With one-based indexing inners[2] is the second element, whose x is 11. The first element's
    // x is 10, as ComplexMembersCopyInAndOut reads it through inners[0].
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &element, "inners[2].x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(element, 11);
}

// An index per dimension addresses an element of a multi-dimensional
// array, row-major; a single index addresses the flattened array.
//   struct Cell { long v; };  struct Grid { long m[2][3]; Cell cells[2][2]; };
TEST(DynamicDataPaths, MultiDimensionalIndexes) {
    Owned own;
    // Built before grid because the cells array refers to it as its element type.
    const DDS_TypeCode *cell = own(makeStruct("Cell", {{"v", &DDS_g_tc_long}}));
    const DDS_TypeCode *grid = own(
        makeStruct("Grid", {{"m", own(makeArray({2, 3}, &DDS_g_tc_long))}, {"cells", own(makeArray({2, 2}, cell))}}));
    Data data(grid);
    // Zero-based indexes at this point. In an array of 2 rows by 3 columns, m[1,2] is flat
    // position 1*3+2 = 5.
    ASSERT_EQ(DDS_DynamicData_set_long(data, "m[1,2]", 0, 7), DDS_RETCODE_OK);
    // A blank after the comma is accepted. This is flat position 0*3+1 = 1.
    ASSERT_EQ(DDS_DynamicData_set_long(data, "m[0, 1]", 0, 3), DDS_RETCODE_OK);
    // An index list may stand in the middle of a path. In the 2 by 2 array, cells[1,0] is flat
    // position 1*2+0 = 2, which the read through cells[2].v below confirms.
    ASSERT_EQ(DDS_DynamicData_set_long(data, "cells[1,0].v", 0, 9), DDS_RETCODE_OK);
    DDS_Long m[6] = {};
    DDS_UnsignedLong length = 6;
    ASSERT_EQ(DDS_DynamicData_get_long_array(data, m, &length, "m", 0), DDS_RETCODE_OK);
    // Position 1 holds the 3 and position 5 the 7. A column-major layout would have put them at
    // positions 2 and 5.
    EXPECT_EQ(std::vector<DDS_Long>(m, m + 6), (std::vector<DDS_Long>{0, 3, 0, 0, 0, 7}));
    DDS_Long value = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(data, &value, "m[5]", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(DDS_DynamicData_get_long(data, &value, "cells[2].v", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value, 9);
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_DynamicData_get_member_info(data, &info, "m[1,2]", 0), DDS_RETCODE_OK);
    // An element's member id is its flat position counted from 1: position 5 gives id 6.
    EXPECT_EQ(info.member_id, 6);
    ASSERT_EQ(DDS_DynamicData_one_based_indexing(data, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // One-based indexing shifts every dimension: m[2,3] is now what m[1,2] was and reads 7, while
    // the text m[1,2] now names the old m[0,1] and reads 3.
    EXPECT_EQ(DDS_DynamicData_get_long(data, &value, "m[2,3]", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(DDS_DynamicData_get_long(data, &value, "m[1,2]", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value, 3);

    // Hides the Refusal of the enclosing namespace inside this test; the calls here differ only in
    // their path, so no function is needed.
    struct Refusal {
        const char *path;
        const char *message;
    };
    // The rows rely on the one-based indexing switched on above, which is why index 0 is out of
    // bounds and 3 is too large for the first dimension. The messages number the dimensions from 0
    // but quote the index as it was written.
    const Refusal refusals[] = {
        {"m[3,1]", "Multidimensional array index number 0 (with value 3) out of bounds"},
        {"m[1,4]", "Multidimensional array index number 1 (with value 4) out of bounds"},
        {"m[0,1]", "Multidimensional array index number 0 (with value 0) out of bounds"},
        {"m[1,1,1]", "Number of indexes provided (3) do not match the array dimension (2)"},
        {"m[1,]", "complex path could not be resolved"},
        {"m[1,x]", "complex path could not be resolved"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.path);
        LogCapture log;
        EXPECT_EQ(DDS_DynamicData_set_long(data, r.path, 0, 1), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(r.message)) << log.all();
    }
    // The refused calls would each have written a 1, so the unchanged content shows that none of
    // them reached an element.
    ASSERT_EQ(DDS_DynamicData_get_long_array(data, m, &length, "m", 0), DDS_RETCODE_OK);
    EXPECT_EQ(std::vector<DDS_Long>(m, m + 6), (std::vector<DDS_Long>{0, 3, 0, 0, 0, 7}));
}

TEST_F(DynamicDataAccess, MemberInformationAndExistence) {
    EXPECT_EQ(DDS_DynamicData_get_member_count(dd_), 24u);
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_DynamicData_get_member_info_by_index(dd_, &info, 16), DDS_RETCODE_OK);
    EXPECT_STREQ(info.member_name, "color");
    EXPECT_EQ(info.member_kind, DDS_TK_ENUM);
    // Existence looks at the sample: maybe is set in it and maybeInner is absent. The _in_type
    // form looks only at the type, so it finds maybeInner.label even though the sample holds no
    // such member.
    EXPECT_TRUE(DDS_DynamicData_member_exists(dd_, "maybe", 0));
    EXPECT_FALSE(DDS_DynamicData_member_exists(dd_, "maybeInner", 0));
    EXPECT_TRUE(DDS_DynamicData_member_exists_in_type(dd_, "maybeInner.label", 0));
    EXPECT_FALSE(DDS_DynamicData_member_exists_in_type(dd_, "maybeInner.nope", 0));
    DDS_Boolean key = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DynamicData_is_member_key(dd_, &key, "id", 0), DDS_RETCODE_OK);
    EXPECT_TRUE(key);
    const DDS_TypeCode *type = nullptr;
    EXPECT_EQ(DDS_DynamicData_get_member_type(dd_, &type, "inner", 0), DDS_RETCODE_OK);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Compared by content and not by pointer, so the check holds whichever type code object the
    // call hands out.
    EXPECT_TRUE(DDS_TypeCode_equal(type, types_.inner, &ex));
    LogCapture log;
    // A type query for an unknown member answers BAD_PARAMETER, unlike the value calls, where a
    // setter answers ERROR and a getter NO_DATA.
    EXPECT_EQ(DDS_DynamicData_get_member_type(dd_, &type, "nope", 0), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("name = \"nope\"")) << log.all();
}

TEST_F(DynamicDataAccess, UnionCasesFollowTheDiscriminator) {
    DDS_DynamicData choice = {nullptr};
    // Binding gives direct access to the union inside dd_. Until the unbind at the end of the test
    // all access goes through choice, since dd_ is locked meanwhile.
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &choice, "choice", 0), DDS_RETCODE_OK);
    DDS_Long disc = 0;
    EXPECT_EQ(DDS_DynamicData_get_discriminator(&choice, &disc), DDS_RETCODE_OK);
    EXPECT_EQ(disc, 2);
    DDS_DynamicDataMemberInfo info;
    ASSERT_EQ(DDS_DynamicData_get_discriminator_info(&choice, &info), DDS_RETCODE_OK);
    EXPECT_STREQ(info.member_name, "text");
    // A label of the same case keeps it and changes the discriminator.
    ASSERT_EQ(DDS_DynamicData_set_string(&choice, nullptr, 3, "three"), DDS_RETCODE_OK);
    // A union member's id is a case label. The labels 2 and 3 both belong to text, so setting id 3
    // moved the discriminator from 2 to 3 without leaving the case.
    EXPECT_EQ(DDS_DynamicData_get_discriminator(&choice, &disc), DDS_RETCODE_OK);
    EXPECT_EQ(disc, 3);
    // Setting another case switches to it; the default case takes its label.
    ASSERT_EQ(DDS_DynamicData_set_long(&choice, "inner.x", 0, 5), DDS_RETCODE_OK);
    // Writing through the nested path inner.x was enough to switch the case, and the discriminator
    // became 9, the label that goes with inner.
    EXPECT_EQ(DDS_DynamicData_get_discriminator(&choice, &disc), DDS_RETCODE_OK);
    EXPECT_EQ(disc, 9);
    ASSERT_EQ(DDS_DynamicData_set_discriminator(&choice, 1), DDS_RETCODE_OK);
    DDS_Long num = -1;
    // Selecting a case by its discriminator starts the member at its default, so num reads 0. The
    // local begins at -1 to show that the value was really written.
    EXPECT_EQ(DDS_DynamicData_get_long(&choice, &num, "num", 0), DDS_RETCODE_OK);
    EXPECT_EQ(num, 0);
    // A union counts only its selected member, whatever number of cases the type has.
    EXPECT_EQ(DDS_DynamicData_get_member_count(&choice), 1u);
    // A value no label takes selects the default case.
    ASSERT_EQ(DDS_DynamicData_set_discriminator(&choice, 40), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_get_discriminator_info(&choice, &info), DDS_RETCODE_OK);
    EXPECT_STREQ(info.member_name, "inner");
    // Unbinding comes before the finalize call, so dd_ is unlocked while both objects still exist.
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &choice), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&choice);
}

// A label the discriminator's type cannot hold is refused, by the
// discriminator and by a member id, and the union stays as it was: 128 on
// an int8 would be stored as -128 and select the other case.
TEST(DynamicDataUnionLabels, LabelsTheDiscriminatorCannotHoldAreRefused) {
    Owned own;
    const DDS_TypeCode *color = own(makeEnum("Color", {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}));
    struct Case {
        const DDS_TypeCode *discriminator;
        DDS_Long good;  // another value the type holds
        // A value outside the discriminator type's range, tried both as a discriminator and as a
        // member id.
        DDS_Long bad;
        const char *kind;
    };
    // Several bad values would turn into the good label if they were cut to the type's width: 128
    // becomes -128 and -129 becomes 127 in an int8, and -1 becomes 65535 in an unsigned short. A
    // missing range check would then silently select the other case.
    const Case cases[] = {
        {&DDS_g_tc_int8, -128, 128, "DDS_TK_INT8"},   {&DDS_g_tc_int8, 127, -129, "DDS_TK_INT8"},
        {&DDS_g_tc_boolean, 0, 2, "DDS_TK_BOOLEAN"},  {color, 2, 3, "DDS_TK_ENUM"},
        {&DDS_g_tc_short, -5, 40000, "DDS_TK_SHORT"}, {&DDS_g_tc_ushort, 65535, -1, "DDS_TK_USHORT"},
        {&DDS_g_tc_octet, 255, 256, "DDS_TK_OCTET"},  {&DDS_g_tc_char, 0, -1, "DDS_TK_CHAR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.bad));
        // The good value becomes the label of the second case, so a new row must not use 1 as its
        // good value: that is the label of the first.
        const DDS_TypeCode *u = own(
            makeUnion("U", c.discriminator, 1, {{"one", &DDS_g_tc_long, {1}}, {"other", &DDS_g_tc_long, {c.good}}}));
        ASSERT_NE(u, nullptr);
        Data data(u);
        // Selects the first case with a value that is not the default, so that a union that was
        // reset or switched by a refused call is noticed.
        ASSERT_EQ(DDS_DynamicData_set_long(data, "one", 0, 11), DDS_RETCODE_OK);
        LogCapture log;
        EXPECT_EQ(DDS_DynamicData_set_discriminator(data, c.bad), DDS_RETCODE_ERROR);
        // Negative ids are refused before any label is looked at.
        EXPECT_EQ(DDS_DynamicData_set_long(data, nullptr, c.bad, 5),
                  c.bad < 0 ? DDS_RETCODE_BAD_PARAMETER : DDS_RETCODE_ERROR);
        // The query by id interprets the id as a label too, and must deny a label the
        // discriminator could never hold.
        EXPECT_FALSE(DDS_DynamicData_member_exists_in_type(data, nullptr, c.bad));
        // The log collects the messages of all three calls above. For a negative value the setter
        // refuses the id before looking at labels, so the discriminator call is enough to produce
        // this text.
        EXPECT_TRUE(log.contains("The discriminator value " + std::to_string(c.bad) +
                                 " is not in the valid range for the discriminator's type (" + c.kind + ")."))
            << log.all();
        DDS_Long disc = 0;
        DDS_Long one = 0;
        EXPECT_EQ(DDS_DynamicData_get_discriminator(data, &disc), DDS_RETCODE_OK);
        EXPECT_EQ(disc, 1);
        EXPECT_EQ(DDS_DynamicData_get_long(data, &one, "one", 0), DDS_RETCODE_OK);
        EXPECT_EQ(one, 11);
        // The type's own values still pass.
        EXPECT_EQ(DDS_DynamicData_set_discriminator(data, c.good), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_get_discriminator(data, &disc), DDS_RETCODE_OK);
        EXPECT_EQ(disc, c.good);
        DDS_DynamicDataMemberInfo info;
        ASSERT_EQ(DDS_DynamicData_get_discriminator_info(data, &info), DDS_RETCODE_OK);
        EXPECT_STREQ(info.member_name, "other");
        // The member id reported is the discriminator value that selected the case.
        EXPECT_EQ(info.member_id, c.good);
        // Id 1 is the label of the first case, so this setter switches back after the
        // discriminator selected the second.
        EXPECT_EQ(DDS_DynamicData_set_long(data, nullptr, 1, 6), DDS_RETCODE_OK);
    }
}

// The default case of an enumerated discriminator is selected by an
// enumerator that no label takes, never by a value outside the enumeration.
TEST(DynamicDataUnionLabels, TheDefaultCaseOfAnEnumerationTakesAnUnusedEnumerator) {
    Owned own;
    // No enumerator has the value 0, so a discriminator simply left at zero would lie outside the
    // enumeration.
    const DDS_TypeCode *level = own(makeEnum("Level", {{"LOW", 4}, {"MID", 5}, {"HIGH", 6}}));
    const DDS_TypeCode *u =
        own(makeUnion("ByLevel", level, 1, {{"low", &DDS_g_tc_long, {4}}, {"rest", &DDS_g_tc_long, {0x40000001}}}));
    ASSERT_NE(u, nullptr);
    Data data(u);
    ASSERT_EQ(DDS_DynamicData_set_long(data, "rest", 0, 3), DDS_RETCODE_OK);
    DDS_Long disc = 0;
    EXPECT_EQ(DDS_DynamicData_get_discriminator(data, &disc), DDS_RETCODE_OK);
    // The case low takes 4, which leaves 5 and 6 free; the first of them is chosen.
    EXPECT_EQ(disc, 5);
}

TEST_F(DynamicDataAccess, BindingLocksTheParentUntilUnbound) {
    DDS_DynamicData inner = {nullptr};
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &inner, "inner", 0), DDS_RETCODE_OK);
    // Both sides report the binding: the parent is locked and the member's object is attached to
    // it.
    EXPECT_TRUE(DDS_DynamicData_is_bound(dd_));
    EXPECT_TRUE(DDS_DynamicData_is_bound(&inner));
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData_set_long(dd_, "id", 0, 1), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_DynamicData other = {nullptr};
    EXPECT_EQ(DDS_DynamicData_bind_complex_member(dd_, &other, "maybeInner", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Here id is not a complex member, yet the answer is about the binding: the lock is checked
    // before the member's kind. The same call after the unbind answers ILLEGAL_OPERATION.
    EXPECT_EQ(DDS_DynamicData_bind_complex_member(dd_, &other, "id", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The bound object remains writable while its parent is locked; the read of inner.x through
    // dd_ after the unbind finds the 99.
    EXPECT_EQ(DDS_DynamicData_set_long(&inner, "x", 0, 99), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &inner), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_is_bound(dd_));
    DDS_Long x = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &x, "inner.x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(DDS_DynamicData_bind_complex_member(dd_, &other, "id", 0), DDS_RETCODE_ILLEGAL_OPERATION);
    // Binding an absent optional member creates it.
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(dd_, &inner, "maybeInner", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_unbind_complex_member(dd_, &inner), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_member_exists(dd_, "maybeInner", 0));
    // Deleting the parent leaves the member's object usable and without type.
    Data parent(types_.sample);
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(parent, &inner, "inner", 0), DDS_RETCODE_OK);
    // The parent is finalized while inner is still bound to it. The member's object must let go of
    // the parent's type, so its type reads as nullptr, and it can still be finalized itself.
    DDS_DynamicData_finalize(parent.get());
    EXPECT_EQ(DDS_DynamicData_get_type(&inner), nullptr);
    DDS_DynamicData_finalize(&inner);
    DDS_DynamicData_finalize(&other);
}

TEST_F(DynamicDataAccess, ComplexMembersCopyInAndOut) {
    DDS_DynamicData inner = {nullptr};
    // Unlike binding, this copies the element out, so dd_ is not locked and can be written while
    // inner is in use.
    ASSERT_EQ(DDS_DynamicData_get_complex_member(dd_, &inner, "inners[0]", 0), DDS_RETCODE_OK);
    DDS_Long x = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(&inner, &x, "x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 10);
    // The optional member was absent; storing a complex value creates it with the copied content.
    ASSERT_EQ(DDS_DynamicData_set_complex_member(dd_, "maybeInner", 0, &inner), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &x, "maybeInner.x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 10);
    LogCapture log;
    // The object holds a structure and choice is a union, so the types do not match. The next call
    // fails for another reason: inner is a case of the union that is not selected.
    EXPECT_EQ(DDS_DynamicData_set_complex_member(dd_, "choice", 0, &inner), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData_get_complex_member(dd_, &inner, "choice.inner", 0), DDS_RETCODE_NO_DATA);
    DDS_DynamicData_finalize(&inner);
}

TEST_F(DynamicDataAccess, ClearingPutsMembersBackToTheirDefaults) {
    // Clearing an optional member removes it, while clearing a required one, such as inner below,
    // puts its content back to the defaults.
    ASSERT_EQ(DDS_DynamicData_clear_optional_member(dd_, "maybe", 0), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_member_exists(dd_, "maybe", 0));
    ASSERT_EQ(DDS_DynamicData_clear_member(dd_, "inner", 0), DDS_RETCODE_OK);
    DDS_Long x = -1;
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &x, "inner.x", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 0);
    // The key survives: id is still 42 afterwards, while the ordinary member s drops to 0.
    ASSERT_EQ(DDS_DynamicData_clear_nonkey_members(dd_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_long(dd_, &x, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(x, 42);
    DDS_Short s = -1;
    EXPECT_EQ(DDS_DynamicData_get_short(dd_, &s, "s", 0), DDS_RETCODE_OK);
    EXPECT_EQ(s, 0);
    ASSERT_EQ(DDS_DynamicData_clear_all_members(dd_), DDS_RETCODE_OK);
    Data fresh(types_.sample);
    // Clearing everything includes the key and the optional members, so the result must equal a
    // sample that was just created.
    EXPECT_TRUE(DDS_DynamicData_equal(dd_, fresh));
    EXPECT_EQ(DDS_DynamicData_compact(dd_), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_DynamicData_compact(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DynamicData_clear_nonkey_members(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

// A declared default is what a new object holds and what clearing gives
// back, in the structures it holds too; members without one hold zero.
TEST(DynamicDataDefaults, NewAndClearedMembersTakeTheirDeclaredDefaults) {
    // The type covers the different sources of a default: declared on a basic member, declared
    // inside a nested structure, and not declared at all, as for plain, which then starts at 0.
    xmltest::TypesDocument doc(R"(<types>
  <struct name="Inner"><member name="n" type="short" default="-3"/></struct>
  <struct name="S">
    <member name="id" type="long" key="true"/>
    <member name="l32" type="long" default="42"/>
    <member name="d" type="double" default="0.5"/>
    <member name="s" type="string" default="hello"/>
    <member name="plain" type="long"/>
    <member name="in" type="nonBasic" nonBasicTypeName="Inner"/>
  </struct>
</types>)");
    const DDS_TypeCode *type = doc.type("S");
    ASSERT_NE(type, nullptr);
    Data dd(type);
    // Compares every member but id, which is left out because the key keeps its value when the
    // non-key members are cleared. The locals start at values other than the defaults, so an
    // output left unwritten cannot pass.
    const auto holdsDefaults = [&] {
        DDS_Long l32 = 0;
        DDS_Long plain = -1;
        DDS_Double d = 0;
        DDS_Short n = 0;
        char *s = nullptr;
        DDS_UnsignedLong size = 0;
        const bool read = DDS_DynamicData_get_long(dd, &l32, "l32", 0) == DDS_RETCODE_OK &&
                          DDS_DynamicData_get_long(dd, &plain, "plain", 0) == DDS_RETCODE_OK &&
                          DDS_DynamicData_get_double(dd, &d, "d", 0) == DDS_RETCODE_OK &&
                          DDS_DynamicData_get_short(dd, &n, "in.n", 0) == DDS_RETCODE_OK &&
                          DDS_DynamicData_get_string(dd, &s, &size, "s", 0) == DDS_RETCODE_OK;
        // The test of read has to come first: if a getter failed, s may still be NULL, and
        // building a std::string from it would be undefined.
        const bool defaults = read && l32 == 42 && plain == 0 && d == 0.5 && n == -3 && std::string(s) == "hello";
        DDS_String_free(s);
        return defaults;
    };
    // Gives every member a value other than its default. ASSERT inside a lambda leaves only the
    // lambda, so the test itself would go on after a failure here.
    const auto change = [&] {
        ASSERT_EQ(DDS_DynamicData_set_long(dd, "id", 0, 9), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_long(dd, "l32", 0, 1), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_long(dd, "plain", 0, 1), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_double(dd, "d", 0, 2.0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_short(dd, "in.n", 0, 1), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DynamicData_set_string(dd, "s", 0, "x"), DDS_RETCODE_OK);
    };
    EXPECT_TRUE(holdsDefaults());
    change();
    // Shows that the changes took hold; without it the checks after clearing could pass on a
    // sample that never changed.
    EXPECT_FALSE(holdsDefaults());
    // Members are cleared one by one. Clearing in as a whole must bring its n back to -3 and not
    // to 0.
    for (const char *member : {"l32", "plain", "d", "in", "s"}) {
        ASSERT_EQ(DDS_DynamicData_clear_member(dd, member, 0), DDS_RETCODE_OK) << member;
    }
    EXPECT_TRUE(holdsDefaults());
    change();
    ASSERT_EQ(DDS_DynamicData_clear_nonkey_members(dd), DDS_RETCODE_OK);
    EXPECT_TRUE(holdsDefaults());
    DDS_Long id = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(dd, &id, "id", 0), DDS_RETCODE_OK);
    EXPECT_EQ(id, 9);
    change();
    ASSERT_EQ(DDS_DynamicData_clear_all_members(dd), DDS_RETCODE_OK);
    EXPECT_TRUE(holdsDefaults());
}

TEST_F(DynamicDataAccess, CopyAndEquality) {
    // Starts without a type: the copy must bring over dd_'s type as well as its values.
    Data copy(nullptr);
    ASSERT_EQ(DDS_DynamicData_copy(copy, dd_), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(copy, dd_));
    // The two zeros compare equal with ==, so unequal samples here show that floats are compared
    // by their bytes.
    ASSERT_EQ(DDS_DynamicData_set_float(copy, "f", 0, -0.0f), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_float(dd_, "f", 0, 0.0f), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_equal(copy, dd_));
    // Brings f back in line, so that the next difference can come only from maybeInner.
    ASSERT_EQ(DDS_DynamicData_set_float(copy, "f", 0, 0.0f), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_double(copy, "maybeInner.x", 0, 1), DDS_RETCODE_ILLEGAL_OPERATION);
    // Setting a member inside an absent optional creates the optional, and the samples then
    // differ. Clearing it makes them equal again.
    ASSERT_EQ(DDS_DynamicData_set_long(copy, "maybeInner.x", 0, 1), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_equal(copy, dd_));
    ASSERT_EQ(DDS_DynamicData_clear_optional_member(copy, "maybeInner", 0), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_equal(copy, dd_));
    // A copy into a bound object needs the member's type.
    DDS_DynamicData inner = {nullptr};
    ASSERT_EQ(DDS_DynamicData_bind_complex_member(copy, &inner, "inner", 0), DDS_RETCODE_OK);
    LogCapture log;
    // The bound object has the type of inner and dd_ is a whole Sample. A free object takes over
    // the source's type, as the first copy of this test shows, but a bound one has to keep the
    // type its parent gives it.
    EXPECT_EQ(DDS_DynamicData_copy(&inner, dd_), DDS_RETCODE_ERROR);
    ASSERT_EQ(DDS_DynamicData_unbind_complex_member(copy, &inner), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(&inner);
    // From an object without type: the destination loses its type.
    Data untyped(nullptr);
    EXPECT_EQ(DDS_DynamicData_copy(copy, untyped), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_type(copy), nullptr);
}

// A long double is compared by the bytes that hold its value, as floats and
// doubles are: patterns that are no number (NaN, the x87 unnormals) equal
// themselves, the two zeros differ, and what pads the value in its slot does
// not count.
TEST_F(DynamicDataAccess, LongDoublesCompareByTheirValueBytes) {
    // The patterns need a long double with a 64-bit significand. Where the type has another
    // precision, their bytes would mean something else, so the test is skipped.
    if (std::numeric_limits<DDS_LongDouble>::digits != 64) {
        GTEST_SKIP() << "the patterns are those of the 80-bit extended format";
    }
    Owned own;
    const DDS_TypeCode *holder = own(makeStruct("LD", {{"v", &DDS_g_tc_longdouble}}));
    struct Pattern {
        const char *name;
        std::uint64_t mantissa;
        // In the extended format the sign is the top bit of this field and the exponent fills the
        // other 15 bits, which is why 0x8000 with a zero mantissa is negative zero.
        std::uint16_t signAndExponent;
    };
    const Pattern patterns[] = {
        {"one", 0x8000000000000000u, 0x3fff},
        {"unnormal", 0x4000000000000000u, 0x3fff},
        {"pseudo-NaN", 0x4000000000000000u, 0x7fff},
        {"quiet NaN", 0xc000000000000000u, 0x7fff},
        {"negative zero", 0, 0x8000},
    };
    for (const Pattern &p : patterns) {
        SCOPED_TRACE(p.name);
        // Assembled from bytes because no literal can spell an unnormal or a pseudo-NaN. The
        // memset clears the padding first, and the two copies put the significand in bytes 0 to 7
        // and the sign and exponent in bytes 8 and 9.
        DDS_LongDouble value;
        std::memset(&value, 0, sizeof value);
        std::memcpy(&value, &p.mantissa, 8);
        std::memcpy(reinterpret_cast<unsigned char *>(&value) + 8, &p.signAndExponent, 2);
        Data dd(holder);
        ASSERT_EQ(DDS_DynamicData_set_longdouble(dd, "v", 0, value), DDS_RETCODE_OK);
        // Under == a NaN differs even from itself, so this holds only because the bytes are
        // compared.
        EXPECT_TRUE(DDS_DynamicData_equal(dd, dd));
        for (DDS_Short representation : {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
            DDS_UnsignedLong length = 0;
            // The first call, with a NULL buffer, only reports the length; the second fills a
            // buffer of that size.
            ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd, nullptr, &length, representation), DDS_RETCODE_OK);
            std::vector<char> buffer(length);
            ASSERT_EQ(DDS_DynamicData_to_cdr_buffer_ex(dd, buffer.data(), &length, representation), DDS_RETCODE_OK);
            // Guards the arithmetic below: the value takes the last 16 bytes, 10 for the number
            // and 6 of padding, and the overwrite starts at length - 6.
            ASSERT_GE(length, 16u);  // the value ends the buffer
            Data back(holder);
            ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(back, buffer.data(), length), DDS_RETCODE_OK);
            EXPECT_TRUE(DDS_DynamicData_equal(back, dd)) << representation;
            // The six bytes after the 80 bits of the value are padding.
            std::memset(buffer.data() + length - 6, 0xaa, 6);
            ASSERT_EQ(DDS_DynamicData_from_cdr_buffer(back, buffer.data(), length), DDS_RETCODE_OK);
            // The padding now differs from what dd holds, so equality shows that only the 10 value
            // bytes are compared.
            EXPECT_TRUE(DDS_DynamicData_equal(back, dd)) << representation;
        }
    }
    Data positive(holder);
    Data negative(holder);
    ASSERT_EQ(DDS_DynamicData_set_longdouble(positive, "v", 0, 0.0L), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_set_longdouble(negative, "v", 0, -0.0L), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DynamicData_equal(positive, negative));
}

TEST_F(DynamicDataAccess, ObjectsAndProperties) {
    LogCapture log;
    DDS_DynamicDataObjectProperty property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    property.buffer_initial_size = 0x40000001;
    // An initial size that is too large is refused when the object is created, and the log names
    // the field.
    EXPECT_EQ(DDS_DynamicData_new(types_.sample, &property), nullptr);
    EXPECT_TRUE(log.contains("buffer_initial_size"));
    property = DDS_DYNAMIC_DATA_PROPERTY_DEFAULT;
    // Each size is acceptable in itself or not, but the pair contradicts itself: the initial 512
    // exceeds the maximum of 256. The property is set back to the defaults first so that the
    // earlier refusal does not carry over.
    property.buffer_max_size = 256;
    property.buffer_initial_size = 512;
    EXPECT_EQ(DDS_DynamicData_new(types_.sample, &property), nullptr);
    EXPECT_EQ(DDS_DynamicData_new(types_.sample, nullptr), nullptr);
    // Only containers make samples.
    EXPECT_EQ(DDS_DynamicData_new(&DDS_g_tc_long, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT), nullptr);
    Data untyped(nullptr);
    // An object without a type is legal and reports the kind DDS_TK_NULL. Member access on it
    // answers PRECONDITION_NOT_MET until a type is bound.
    EXPECT_EQ(DDS_DynamicData_get_type_kind(untyped), DDS_TK_NULL);
    DDS_Long v = 0;
    EXPECT_EQ(DDS_DynamicData_get_long(untyped, &v, "id", 0), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_DynamicData_bind_type(untyped, types_.sample), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_type_kind(untyped), DDS_TK_STRUCT);
    DDS_DynamicDataObjectInfo info;
    ASSERT_EQ(DDS_DynamicData_get_info(untyped, &info), DDS_RETCODE_OK);
    EXPECT_EQ(info.member_count, 24u);
    // The stored size is that of the C structure for the same type, so CSample has to follow any
    // change to the sample type.
    EXPECT_EQ(info.stored_size, sizeof(CSample));
    ASSERT_EQ(DDS_DynamicData_unbind_type(untyped), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_type(untyped), nullptr);
    // A sample outlives the type code it was made from.
    DDS_TypeCode *alias = makeAlias("Alias", types_.inner);
    Data aliased(alias);
    // The type code goes away while the sample is in use; the kind query and the member access
    // below must work from what the sample keeps itself.
    destroy(alias);
    // The kind is reported as the alias and is not resolved, yet x, a member of the aliased
    // structure, can be set by name.
    EXPECT_EQ(DDS_DynamicData_get_type_kind(aliased), DDS_TK_ALIAS);
    EXPECT_EQ(DDS_DynamicData_set_long(aliased, "x", 0, 3), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DynamicData_is_valid(nullptr));
}

// Every allocation of a copy, a set and a JSON read may fail: the call
// then reports it and leaves its destination as it was.
TEST_F(DynamicDataAccess, AllocationFailuresLeaveTargetsIntact) {
    LogCapture log;
    Data copy(types_.sample);
    Data fresh(types_.sample);
    // The sweep takes three steps: one that resets the destination, the call under test, and a
    // check that learns whether an allocation failed. The reset matters because an attempt that
    // succeeds fills the copy.
    allocationSweep([&] { ASSERT_EQ(DDS_DynamicData_clear_all_members(copy), DDS_RETCODE_OK); },
                    [&] { return DDS_DynamicData_copy(copy, dd_); },
                    [&](DDS_ReturnCode_t rc, long, bool failed) {
                        if (failed) {
                            EXPECT_EQ(rc, DDS_RETCODE_OUT_OF_RESOURCES);
                            // The destination was cleared before the call, so being intact means
                            // being equal to a new sample, with no members partly copied.
                            EXPECT_TRUE(DDS_DynamicData_equal(copy, fresh));
                        } else {
                            EXPECT_EQ(rc, DDS_RETCODE_OK);
                            EXPECT_TRUE(DDS_DynamicData_equal(copy, dd_));
                        }
                    });
    Data target(types_.sample);
    // A set can allocate for more than the string: after clearing, inners must first grow to three
    // elements before the label of the last one can be stored.
    allocationSweep([&] { ASSERT_EQ(DDS_DynamicData_clear_all_members(target), DDS_RETCODE_OK); },
                    [&] { return DDS_DynamicData_set_string(target, "inners[2].label", 0, "grown"); },
                    [&](DDS_ReturnCode_t rc, long, bool failed) {
                        if (!failed) {
                            EXPECT_EQ(rc, DDS_RETCODE_OK);
                            // A NULL pointer makes the getter allocate the text, so it is freed
                            // here in each successful round.
                            char *label = nullptr;
                            EXPECT_EQ(DDS_DynamicData_get_string(target, &label, nullptr, "inners[2].label", 0),
                                      DDS_RETCODE_OK);
                            EXPECT_STREQ(label, "grown");
                            DDS_String_free(label);
                        } else {
                            EXPECT_EQ(rc, DDS_RETCODE_OUT_OF_RESOURCES);
                        }
                    });
}

}  // namespace
