// Copies: plain, into a caller's buffer in serialized form (read back
// through the same accessors), optimized; recursive types; deletion.
#include <gtest/gtest.h>

#include <vector>

#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// Builds one nested type out of small parts, so a single clone passes through a struct, union,
// array, sequence and alias. SetUp runs before each test, so no test sees another's changes. Types
// passed through own(...) are not destroyed by hand in these tests; results that are not wrapped
// go to destroy(), unless they are static primitives.
class Sample : public ::testing::Test {
protected:
    void SetUp() override {
        // Built bottom up: choice and the alias take the point pointer, and sample takes the three
        // types made before it. The fourth value of x marks it as a key, which is_keyed finds
        // later through the alias.
        point = own(makeStruct("Point", {{"x", &DDS_g_tc_long, 0, true}, {"y", &DDS_g_tc_double}}));
        // The third argument is the default index, so member 1 ("b") is the default although it
        // also carries the explicit label 2.
        choice = own(makeUnion("Choice", &DDS_g_tc_long, 1, {{"a", point, {1, 7}}, {"b", &DDS_g_tc_octet, {2}}}));
        matrix = own(makeArray({2, 3}, &DDS_g_tc_long));
        points = own(makeSequence(10, own(makeAlias("PointAlias", point))));
        sample = own(makeStruct("Sample", {{"u", choice}, {"m", matrix}, {"s", points}}, DDS_MUTABLE_EXTENSIBILITY));
    }

    // The serialized form of the sample, in a caller's buffer.
    std::vector<unsigned char> serialized(Ex *ex) {
        // The clone takes its storage from *out, so out must already point at the buffer. Failure
        // shows only in ex, since the buffer is returned either way; callers assert on ex before
        // they read it.
        std::vector<unsigned char> buffer(4096);
        DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(buffer.data());
        DDS_TypeCodeFactory_clone_tc_no_mem(factory(), sample, DDS_BOOLEAN_FALSE, &out, 4096, ex);
        return buffer;
    }

    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *point = nullptr;
    DDS_TypeCode *choice = nullptr;
    DDS_TypeCode *matrix = nullptr;
    DDS_TypeCode *points = nullptr;
    DDS_TypeCode *sample = nullptr;
};

// Equality alone would also pass for a shallow copy, so the test compares a nested member's
// address as well.
TEST_F(Sample, PlainCloneIsDeepAndEqual) {
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), sample, &ex);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equal(copy, sample, &ex));
    EXPECT_NE(copy->members[0].type, sample->members[0].type);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(copy, &ex), DDS_MUTABLE_EXTENSIBILITY);
    destroy(copy);
    // Cloning a static primitive hands back the same pointer, so a clone result is not necessarily
    // a new allocation.
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc(factory(), &DDS_g_tc_long, &ex), &DDS_g_tc_long);
}

// Reads the same facts from the serialized form that the native record would give, then compares
// the two representations directly and converts back to a native one.
TEST_F(Sample, SerializedFormReadsBackThroughTheAccessors) {
    std::vector<unsigned char> buffer = serialized(&ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    const DDS_TypeCode *tc = reinterpret_cast<const DDS_TypeCode *>(buffer.data());
    ASSERT_TRUE(OVXCdrTypeCode_hasCdrRepresentation(tc));
    EXPECT_EQ(DDS_TypeCode_kind(tc, &ex), DDS_TK_STRUCT);
    EXPECT_STREQ(DDS_TypeCode_name(tc, &ex), "Sample");
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &ex), DDS_MUTABLE_EXTENSIBILITY);
    EXPECT_STREQ(DDS_TypeCode_member_name(tc, 2, &ex), "s");
    const DDS_TypeCode *u = DDS_TypeCode_member_type(tc, 0, &ex);
    EXPECT_EQ(DDS_TypeCode_member_label(u, 0, 1, &ex), 7);
    EXPECT_EQ(DDS_TypeCode_default_index(u, &ex), 1);
    // Member "b" carries label 2, yet the search gives -1, because labels of the default member
    // are not reported as a match. Callers have to fall back on default_index, which is 1 here.
    // Label 7 is the second label of "a" and does find index 0.
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(u, 2, &ex), -1);  // the default member's
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(u, 7, &ex), 0);
    const DDS_TypeCode *m = DDS_TypeCode_member_type(tc, 1, &ex);
    // The array is 2 by 3, so the count over both dimensions is 2 * 3 = 6.
    EXPECT_EQ(DDS_TypeCode_element_count(m, &ex), 6u);
    // Member 2 is the sequence, its content is PointAlias, and the key is found by following the
    // alias to Point.x.
    const DDS_TypeCode *alias = DDS_TypeCode_content_type(DDS_TypeCode_member_type(tc, 2, &ex), &ex);
    EXPECT_TRUE(DDS_TypeCode_is_keyed(alias, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    EXPECT_TRUE(DDS_TypeCode_equal(tc, sample, &ex));

    // A serialized type code cannot grow.
    EXPECT_EQ(DDS_TypeCode_add_member(const_cast<DDS_TypeCode *>(tc), "z", 9, &DDS_g_tc_long, 2, &ex), -1);
    // The name "z" is new to the sample, so the code reported is for the record being immutable
    // and not for a name clash.
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_IMMUTABLE);

    // Copies of it: a block of its own, and a native indexed record.
    DDS_TypeCode *block = DDS_TypeCodeFactory_clone_tc(factory(), tc, &ex);
    ASSERT_NE(block, nullptr);
    // A plain clone of a serialized type stays serialized, with the same stream length. Asking for
    // level 1 instead converts it to a native record.
    EXPECT_EQ(OVXCdrTypeCode_get_stream_length(block), OVXCdrTypeCode_get_stream_length(tc));
    DDS_TypeCode *native = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), tc, 1, &ex);
    ASSERT_NE(native, nullptr);
    EXPECT_FALSE(OVXCdrTypeCode_hasCdrRepresentation(native));
    // An array has an element type but no members, so member_type gives null and the element has
    // to be read with content_type.
    EXPECT_EQ(DDS_TypeCode_member_type(DDS_TypeCode_member_type(native, 1, &ex), 0, &ex), nullptr);
    EXPECT_EQ(DDS_TypeCode_content_type(DDS_TypeCode_member_type(native, 1, &ex), &ex), &DDS_g_tc_long);
    EXPECT_TRUE(DDS_TypeCode_equal(native, sample, &ex));
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(native, "m", &ex), 1);
    destroy(block);
    destroy(native);
}

// Two different refusals: a null *out is a bad parameter even though a size is given, while a real
// buffer of 64 bytes that cannot hold the sample is reported as a bad type code.
TEST_F(Sample, CallerBufferThatIsMissingOrTooSmall) {
    LogCapture log;
    DDS_TypeCode *out = nullptr;
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), sample, DDS_BOOLEAN_FALSE, &out, 100, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("*tc_out"));
    // The 0xAB fill makes an untouched byte recognizable; a zeroed buffer could not show whether
    // something had been written.
    std::vector<unsigned char> small(64, 0xAB);
    out = reinterpret_cast<DDS_TypeCode *>(small.data());
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), sample, DDS_BOOLEAN_FALSE, &out, 64, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    EXPECT_EQ(small[0], 0xAB);  // nothing written past a refusal
}

// Starts from a good stream and damages it step by step. The later damage is added on top of the
// earlier, as the buffer is not rebuilt in between.
TEST_F(Sample, CorruptStreamsAreRefused) {
    std::vector<unsigned char> buffer = serialized(&ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    const long length = OVXCdrTypeCode_get_stream_length(reinterpret_cast<DDS_TypeCode *>(buffer.data()));
    // The exact stream length is accepted and a length 8 bytes shorter is refused, so the size
    // passed in is checked against what the stream claims.
    EXPECT_TRUE(OVXCdrTypeCode_initialize_stream(buffer.data(), static_cast<DDS_UnsignedLong>(length)));
    EXPECT_FALSE(OVXCdrTypeCode_initialize_stream(buffer.data(), static_cast<DDS_UnsignedLong>(length - 8)));
    // A nested reference pointing outside the block.
    buffer[24] = 0xF0;
    // Read as a little-endian 32-bit value, the bytes F0 FF FF 7F at offsets 24 to 27 give
    // 0x7FFFFFF0, far beyond the 4096-byte buffer.
    buffer[25] = 0xFF;
    buffer[26] = 0xFF;
    buffer[27] = 0x7F;
    LogCapture log;
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc(factory(), reinterpret_cast<DDS_TypeCode *>(buffer.data()), &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    // A stream that claims 5 bytes is no type code.
    buffer[8] = 5;
    // The three upper bytes are cleared too; otherwise what was left of the old length would make
    // the claim larger than 5.
    buffer[9] = buffer[10] = buffer[11] = 0;
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc(factory(), reinterpret_cast<DDS_TypeCode *>(buffer.data()), &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    EXPECT_TRUE(log.contains("bad type code"));
}

// Deleting a static primitive succeeds and changes nothing, so code that does not know where a
// type came from can still pass it to delete_tc. Repeating it shows that no state is used up. A
// null type is different and gives BAD_PARAM.
TEST_F(Sample, StaticPrimitivesAreNeverFreed) {
    for (int i = 0; i < 3; ++i) {
        DDS_TypeCodeFactory_delete_tc(factory(), &DDS_g_tc_long, &ex);
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    }
    EXPECT_EQ(DDS_g_tc_long.kind_word, static_cast<DDS_UnsignedLong>(DDS_TK_LONG));
    LogCapture log;
    DDS_TypeCodeFactory_delete_tc(factory(), nullptr, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

TEST_F(Sample, OptimizedLevels) {
    // Declared as b, a, so that name order differs from declaration order. Sorted, entry 0 is "a"
    // and entry 1 is "b", which still refers to member 0.
    DDS_TypeCode *ba = own(makeStruct("BA", {{"b", &DDS_g_tc_long, 0}, {"a", &DDS_g_tc_long, 1}}));
    DDS_TypeCode *level1 = own(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), ba, 1, &ex));
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(level1);
    ASSERT_NE(index, nullptr);
    EXPECT_STREQ(index->name_entries[0].name, "a");
    EXPECT_EQ(index->name_entries[1].index, 0u);
    // A plain clone of an indexed record is plain and finds the same members.
    DDS_TypeCode *plain = own(DDS_TypeCodeFactory_clone_tc(factory(), level1, &ex));
    EXPECT_EQ(DDS_TypeCode_get_indexI(plain), nullptr);
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(plain, "a", &ex), 1);

    DDS_TypeCode *longAlias = own(makeAlias("LongAlias", &DDS_g_tc_long));
    DDS_TypeCode *s = own(DDS_TypeCodeFactory_create_struct_tc(factory(), "P", nullptr, &ex));
    DDS_TypeCode_add_member_ex(s, "p", DDS_TYPECODE_MEMBER_ID_AUTO, longAlias, 2, 1, DDS_BOOLEAN_TRUE, -1, &ex);
    DDS_TypeCode *level2 = own(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), s, 2, &ex));
    // Level 2 replaces the alias by the type behind it, here the static long itself, and drops the
    // pointer flag that was set when the member was added.
    EXPECT_EQ(level2->members[0].type, &DDS_g_tc_long);
    EXPECT_FALSE(level2->members[0].is_pointer);

    DDS_TypeCode *pointAlias = own(makeAlias("PA", point));
    DDS_TypeCode *resolved = own(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), pointAlias, 2, &ex));
    EXPECT_EQ(DDS_TypeCode_kind(resolved, &ex), DDS_TK_STRUCT);
    // When the root itself is an alias, the result takes the kind of the target but keeps the
    // alias's own name. The index of level 1 is built at level 2 as well.
    EXPECT_STREQ(DDS_TypeCode_name(resolved, &ex), "PA");
    EXPECT_NE(DDS_TypeCode_get_indexI(resolved), nullptr);

    LogCapture log;
    // Levels 1 and 2 are accepted above; 3 gives null, so there is nothing to own.
    EXPECT_EQ(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), s, 3, &ex), nullptr);
    EXPECT_TRUE(log.contains("invalid optimization level"));
}

// A struct that contains a sequence of itself.
TEST(TypeCodeRecursive, CopiesPointBackToThemselves) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *node = makeRecursiveNode();
    const DDS_TypeCode *children = DDS_TypeCode_member_type(node, 1, &ex);
    // Confirms the loop in the source first: node, member 1, its content, and back to the same
    // address.
    ASSERT_EQ(DDS_TypeCode_content_type(children, &ex), node);

    DDS_TypeCode *plain = DDS_TypeCodeFactory_clone_tc(factory(), node, &ex);
    ASSERT_NE(plain, nullptr);
    // The inner reference must lead to the copy's root and not to node; otherwise the copy would
    // depend on a type with its own lifetime.
    EXPECT_EQ(DDS_TypeCode_content_type(DDS_TypeCode_member_type(plain, 1, &ex), &ex), plain);

    DDS_TypeCode *optimized = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), node, 1, &ex);
    ASSERT_NE(optimized, nullptr);
    EXPECT_EQ(DDS_TypeCode_content_type(DDS_TypeCode_member_type(optimized, 1, &ex), &ex), optimized);

    // The serialized form refers back to its enclosing node.
    std::vector<unsigned char> buffer(2048);
    DDS_TypeCode *out = reinterpret_cast<DDS_TypeCode *>(buffer.data());
    DDS_TypeCodeFactory_clone_tc_no_mem(factory(), node, DDS_BOOLEAN_FALSE, &out, 2048, &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    const DDS_TypeCode *seq = DDS_TypeCode_member_type(out, 1, &ex);
    // Compares addresses, not contents: following the reference in the stream must end at the
    // start of the buffer.
    EXPECT_EQ(DDS_TypeCode_content_type(seq, &ex), out);
    EXPECT_TRUE(DDS_TypeCode_equal(out, node, &ex));
    DDS_TypeCode *fromStream = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), out, 2, &ex);
    ASSERT_NE(fromStream, nullptr);
    EXPECT_EQ(DDS_TypeCode_content_type(DDS_TypeCode_member_type(fromStream, 1, &ex), &ex), fromStream);

    // The structural queries end.
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(node, DDS_BOOLEAN_FALSE, &ex));
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(node, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_extensibility_consistent(node));
    EXPECT_FALSE(DDS_TypeCode_has_mutable_aggregation_type(node, &ex));
    // Both sides contain themselves here, so the comparison has to stop on pairs it is already
    // comparing.
    EXPECT_TRUE(DDS_TypeCode_is_subset_of(node, plain, &ex));
    EXPECT_TRUE(DDS_TypeCode_equal(plain, optimized, &ex));

    destroy(fromStream);
    destroy(optimized);
    destroy(plain);
    destroy(node);
}

TEST(TypeCodeStaticOptional, CopiedAsTheExportedPrimitive) {
    // A static primitive carrying sample-access information is not shared by
    // a copy: the copy gets the exported primitive of its kind.
    DDS_TypeCode withInfo = DDS_TYPECODE_NATIVE_INITIALIZER(DDS_TK_LONG, DDS_BOOLEAN_FALSE);
    // The record's own address serves as a non-null marker; no real access information is set up.
    withInfo.sample_access_info = reinterpret_cast<struct OVXXCdrSampleAccessInfo *>(&withInfo);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *s = DDS_TypeCodeFactory_create_struct_tc(factory(), "S", nullptr, &ex);
    DDS_TypeCode_add_member_exI(s, "o", DDS_TYPECODE_MEMBER_ID_AUTO, &withInfo, 0, 1, 0, -1, DDS_BOOLEAN_TRUE, &ex);
    // Adding a static type stores the pointer itself, so withInfo has to stay alive as long as s
    // uses it. It is a local of this test and s is destroyed before it goes out of scope.
    EXPECT_EQ(s->members[0].type, &withInfo);
    DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), s, &ex);
    EXPECT_EQ(copy->members[0].type, &DDS_g_tc_long);
    destroy(copy);
    destroy(s);
    // Nor does a copy carry the sample-access record of its source.
    DDS_TypeCode *seq = makeSequence(4, &DDS_g_tc_long);
    DDS_TypeCode_set_sequence_saiI(seq);
    EXPECT_EQ(seq->sample_access_info, &DDS_g_sai_seq);
    copy = DDS_TypeCodeFactory_clone_tc(factory(), seq, &ex);
    EXPECT_EQ(copy->sample_access_info, nullptr);
    destroy(copy);
    destroy(seq);
}

}  // namespace
