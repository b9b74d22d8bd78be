// Types whose samples could not exist (a required member leading back to
// its own type by pointer) are refused, not recursed into; the collection
// accessors' _java forms; the member-representation queries; and the
// formatter chosen by kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dynamicdata/DynamicDataFixture.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "support/LogCapture.h"
#include "xml/XmlFixture.h"

using namespace ddtest;

namespace {

// Refusal is checked at two entry points, sample creation and program building, so neither may
// recurse into the type. The accepted types that follow keep the check from being too broad: a
// type may refer to itself as long as some finite sample exists.
TEST(DynamicDataTypeShapes, ATypeThatHoldsItselfThroughRequiredPointersHasNoSample) {
    // Types that name each other by pointer, as a type document makes them.
    xmltest::TypesDocument doc(R"(<types>
  <struct name="Node"><member name="value" type="long"/>
    <member name="next" type="nonBasic" nonBasicTypeName="Node" pointer="true"/></struct>
  <struct name="A"><member name="b" type="nonBasic" nonBasicTypeName="B" pointer="true"/></struct>
  <struct name="B"><member name="a" type="nonBasic" nonBasicTypeName="A" pointer="true"/></struct>
  <struct name="W"><member name="arr" type="nonBasic" nonBasicTypeName="A" arrayDimensions="2"/></struct>
  <struct name="List"><member name="next" type="nonBasic" nonBasicTypeName="List" pointer="true" optional="true"/></struct>
</types>)");
    ASSERT_NE(doc.root(), nullptr);
    // Each name reaches the cycle differently: Node points straight at itself, A comes back
    // through B, and W is on no cycle but its array elements are A, so the search has to descend
    // into array elements as well.
    for (const char *name : {"Node", "A", "W"}) {
        SCOPED_TRACE(name);
        const DDS_TypeCode *type = doc.type(name);
        ASSERT_NE(type, nullptr);
        // Declared inside the loop, so each type has to log its own refusal; a message left by an
        // earlier name cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT), nullptr);
        EXPECT_TRUE(log.contains("would hold itself without end")) << log.all();
        EXPECT_EQ(DDS_TypeCodeFactory_assert_programs_in_global_list(DDS_TypeCodeFactory_get_instance(), type, nullptr,
                                                                     OVXXCDR_PROGRAM_ALL),
                  nullptr);
    }
    // List has the same self pointer as Node, but optional: the member can be absent, so a sample
    // ends at the first level and creation must succeed.
    DDS_DynamicData *listSample = DDS_DynamicData_new(doc.type("List"), &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    EXPECT_NE(listSample, nullptr);
    DDS_DynamicData_delete(listSample);

    Owned own;
    // A sequence, or a union that starts elsewhere, ends the chain too.
    DDS_TypeCode *tree = own(makeStruct("Tree", {{"value", &DDS_g_tc_long}}));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Tree has to exist before a sequence of it can be made, so this member is added afterwards.
    // The sequence may be empty, which gives the required member a finite value.
    ASSERT_GE(DDS_TypeCode_add_member(tree, "children", DDS_TYPECODE_MEMBER_ID_INVALID,
                                      own(DDS_TypeCodeFactory_create_sequence_tc(factory(), 4, tree, &ex)),
                                      DDS_TYPECODE_MEMBER_REQUIRED, &ex),
              0);
    DDS_TypeCode *chain = own(makeUnion("Chain", &DDS_g_tc_long, -1, {{"end", &DDS_g_tc_long, {0}}}));
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long one = 1;
    ASSERT_TRUE(DDS_LongSeq_from_array(&labels, &one, 1));
    // Label 0 selects the plain long "end" and label 1 leads back to Chain by pointer. A new
    // sample that starts on "end" never follows "more".
    ASSERT_GE(DDS_TypeCode_add_member_to_union(chain, "more", DDS_TYPECODE_MEMBER_ID_INVALID, &labels, chain,
                                               DDS_BOOLEAN_TRUE, &ex),
              0);
    DDS_LongSeq_finalize(&labels);
    for (const DDS_TypeCode *type :
         {static_cast<const DDS_TypeCode *>(tree), static_cast<const DDS_TypeCode *>(chain)}) {
        DDS_DynamicData *dd = DDS_DynamicData_new(type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        EXPECT_NE(dd, nullptr);
        DDS_DynamicData_delete(dd);
    }
}

// Java has no unsigned integers, so these forms carry unsigned elements in signed ones of the same
// width. The plain signed forms refuse the same members, which is why both are called with the
// same data.
TEST(DynamicDataTypeShapes, JavaCollectionFormsReachUnsignedElements) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *type = own(
        makeStruct("U", {{"us", own(DDS_TypeCodeFactory_create_sequence_tc(factory(), 8, &DDS_g_tc_ushort, &ex))},
                         {"ul", own(makeArray({3}, &DDS_g_tc_ulong))},
                         {"ull", own(DDS_TypeCodeFactory_create_sequence_tc(factory(), 8, &DDS_g_tc_ulonglong, &ex))},
                         {"o", own(makeArray({2}, &DDS_g_tc_octet))},
                         {"w", own(makeArray({2}, &DDS_g_tc_wchar))}}));
    Data dd(type);
    DDS_ShortSeq shorts = DDS_SEQUENCE_INITIALIZER;
    // As an unsigned 16-bit element, -1 is 65535, beyond the range of a signed short. Reading -1
    // back shows that the bits are kept rather than the value being range-checked.
    const DDS_Short two[2] = {-1, 7};
    ASSERT_TRUE(DDS_ShortSeq_from_array(&shorts, two, 2));
    EXPECT_EQ(DDS_DynamicData_set_short_seq(dd, "us", 0, &shorts), DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_DynamicData_set_short_seq_java(dd, "us", 0, &shorts), DDS_RETCODE_OK);
    // Emptied before being reused as the target, so the length and the -1 read next can only have
    // come from the sample.
    DDS_ShortSeq_finalize(&shorts);
    EXPECT_EQ(DDS_DynamicData_get_short_seq_java(dd, &shorts, "us", 0), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ShortSeq_get_length(&shorts), 2);
    EXPECT_EQ(*DDS_ShortSeq_get_reference(&shorts, 0), -1);
    DDS_ShortSeq_finalize(&shorts);

    const DDS_Long longs[3] = {-2, 0, 2};
    EXPECT_EQ(DDS_DynamicData_set_long_array(dd, "ul", 0, 3, longs), DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_DynamicData_set_long_array_java(dd, "ul", 0, 3, longs), DDS_RETCODE_OK);
    DDS_Long out[3] = {};
    DDS_UnsignedLong length = 3;
    EXPECT_EQ(DDS_DynamicData_get_long_array_java(dd, out, &length, "ul", 0), DDS_RETCODE_OK);
    EXPECT_EQ(out[0], -2);
    DDS_LongLongSeq lls = DDS_SEQUENCE_INITIALIZER;
    // Nothing has been stored in "ull", so this pair covers reading an unset sequence and writing
    // the result back.
    EXPECT_EQ(DDS_DynamicData_get_longlong_seq_java(dd, &lls, "ull", 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_set_longlong_seq_java(dd, "ull", 0, &lls), DDS_RETCODE_OK);
    DDS_LongLongSeq_finalize(&lls);
    // Octet elements are reached by the uint8 forms, but not by a _java form.
    const DDS_Short pair[2] = {1, 2};
    EXPECT_EQ(DDS_DynamicData_set_short_array_java(dd, "o", 0, 2, pair), DDS_RETCODE_ILLEGAL_OPERATION);
    DDS_Wchar wide[2] = {};
    // The length goes in as the room in the buffer and comes out as the element count, so it is
    // set again for the two-element array instead of keeping the value from the earlier call.
    length = 2;
    EXPECT_EQ(DDS_DynamicData_get_wchar_array_java(dd, wide, &length, "w", 0), DDS_RETCODE_OK);
    EXPECT_EQ(length, 2u);

    EXPECT_EQ(DDS_DynamicData_get_member_representation_count(dd, "us", 0), 0u);
    DDS_DynamicDataMemberInfo info;
    // A null sample and a negative index must give 0 without being followed; info is left
    // uninitialized and is not read.
    EXPECT_EQ(DDS_DynamicData_get_member_representation_info(nullptr, &info, nullptr, -4, 9), 0);
}

TEST(DynamicDataTypeShapes, FormatterByKind) {
    Types types;
    Data inner(types.inner);
    ASSERT_EQ(DDS_DynamicData_set_long(inner, "x", 0, 7), DDS_RETCODE_OK);
    // Formats in two passes: a null buffer asks for the size, then a string of that size is
    // filled. The checks are EXPECT because ASSERT returns without a value, which a lambda
    // returning a string cannot do.
    const auto byKind = [&](DDS_Long kind) {
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_DynamicDataFormatter_to_string_w_format_kind(inner, nullptr, &size, 0, kind), DDS_RETCODE_OK);
        std::string text(size, '\0');
        EXPECT_EQ(DDS_DynamicDataFormatter_to_string_w_format_kind(inner, text.data(), &size, 0, kind), DDS_RETCODE_OK);
        // The size counts the terminating null: 10 characters report 11, and the cut back to 10
        // lets the text compare equal to a plain string.
        text.resize(size - 1);
        return text;
    };
    EXPECT_EQ(byKind(7), render(DDS_DynamicDataFormatter_to_string, inner));
    EXPECT_EQ(byKind(DDS_JSON_PRINT_FORMAT), render(DDS_DynamicDataFormatter_to_json, inner));
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    EXPECT_EQ(DDS_DynamicDataFormatter_print_w_format(inner, stream, 0, DDS_XML_PRINT_FORMAT), DDS_RETCODE_OK);
    // open_memstream guarantees buffer and size only after a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller, hence the free at the
    // end.
    std::fclose(stream);
    EXPECT_EQ(std::string(buffer, size), render(DDS_DynamicDataFormatter_to_xml, inner));
    std::free(buffer);
}

}  // namespace
