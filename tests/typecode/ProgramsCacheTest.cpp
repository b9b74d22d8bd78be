// The factory's interpreter-programs cache and the serialized-size queries
// that run on it.
#include <gtest/gtest.h>

#include "core/cdr/Interpreter.h"
#include "core/cdr/typecode/TypeCode.h"
#include "core/cdr/XTypesCompliance.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// The factory is one instance for the whole process, so entries left behind by one test would
// still be there in the next. The tests therefore compare the number of live heap blocks before
// and after their own use of the cache.
class ProgramsCacheTest : public ::testing::Test {
protected:
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    Owned own;
    // Each successful call takes one reference, which the test must give back with a remove.
    OVXXCdrInterpreterPrograms *assertPrograms(const DDS_TypeCode *tc,
                                               const OVXXCdrInterpreterProgramsGenProperty *property = nullptr) {
        return DDS_TypeCodeFactory_assert_programs_in_global_list(f, tc, property, DDS_PROGRAM_KIND_MAX_SIZE);
    }
};

TEST_F(ProgramsCacheTest, SameKeySharesOneEntryReleasedByTheLastRemove) {
    DDS_TypeCode *tc = own(makeStruct("P", {{"x", &DDS_g_tc_long}}));
    // The baseline is taken after the type code is built, so that only memory of the cache shows
    // up in the difference.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    OVXXCdrInterpreterPrograms *a = assertPrograms(tc);
    ASSERT_NE(a, nullptr);
    // The type and property match the first call and only the program kind differs. The existing
    // entry is extended with the missing kind and returned again, so it then carries both bits.
    OVXXCdrInterpreterPrograms *b =
        DDS_TypeCodeFactory_assert_programs_in_global_list(f, tc, nullptr, DDS_PROGRAM_KIND_MIN_SIZE);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->kinds & (DDS_PROGRAM_KIND_MAX_SIZE | DDS_PROGRAM_KIND_MIN_SIZE),
              DDS_PROGRAM_KIND_MAX_SIZE | DDS_PROGRAM_KIND_MIN_SIZE);
    // Two asserts need two removes, even though both returned the same pointer. The first leaves
    // the entry allocated and the second frees it.
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, a);
    EXPECT_GT(OVXOsapiHeap_getLiveBlockCount(), before);
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, b);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);

    OVXXCdrInterpreterProgramsGenProperty other;
    OVXXCdrInterpreterProgramsGenProperty_setDefault(&other);
    // One changed byte is enough for a separate entry, because the property is part of the key
    // along with the type.
    other.bytes[31] = 1;
    OVXXCdrInterpreterPrograms *c = assertPrograms(tc);
    OVXXCdrInterpreterPrograms *d = assertPrograms(tc, &other);
    EXPECT_NE(c, d);
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, c);
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, d);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

TEST_F(ProgramsCacheTest, ReferencedProgramsOutliveTheirGroupAndAMaskChange) {
    DDS_TypeCode *inner = own(makeStruct("Inner", {{"x", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY));
    DDS_TypeCode *outer = own(makeStruct("Outer", {{"in", inner}}));
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    OVXXCdrInterpreterPrograms *top = assertPrograms(outer);
    ASSERT_NE(top, nullptr);
    // These are programs for Inner as used within Outer, so they join the group of the top-level
    // entry and name Outer as their top-level type.
    OVXXCdrInterpreterPrograms *bound = DDS_TypeCodeFactory_assert_bound_programs_in_global_list(f, inner, top);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->topLevelTypeCode, outer);
    // The top-level entry's last remove takes the group out of the list...
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, top);
    // ...but the bound programs, still referenced, keep working.
    DDS_Long value = 5;
    std::size_t length = 0;
    // With no buffer the call only measures. The length is 4 bytes of encapsulation header plus 4
    // for the long, 8 in all. The plain long can serve as the sample because it is the only member
    // of Inner.
    EXPECT_TRUE(OVXXCdrSample_serialize(bound, &value, OVX_CDR_ENCAPSULATION_CDR_LE, false, nullptr, 0, &length));
    EXPECT_EQ(length, 8u);
    // A compliance mask changed in between does not lose the entry.
    const std::uint32_t mask = OVXXCdrInterpreter_getGlobalXtypeComplianceMask();
    // Flipping a bit guarantees a mask different from the one the entry was made under. The remove
    // must still find the entry, or its blocks would leak. The mask is global and is put back for
    // the tests that follow.
    OVXXCdrInterpreter_setGlobalXtypeComplianceMask(mask ^ 0x10);
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, bound);
    OVXXCdrInterpreter_setGlobalXtypeComplianceMask(mask);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

TEST_F(ProgramsCacheTest, RefusesForeignProgramsAndTypesWithoutLayout) {
    LogCapture log;
    // This object was never handed out by the cache and lives on the stack. Each operation has to
    // recognise that it is not in the list, since releasing it would free memory the heap does not
    // own.
    OVXXCdrInterpreterPrograms foreign{};
    EXPECT_FALSE(DDS_TypeCodeFactory_expand_programs_in_global_list(f, &foreign, DDS_PROGRAM_KIND_MAX_SIZE));
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, &foreign);  // ignored
    EXPECT_EQ(DDS_TypeCodeFactory_assert_bound_programs_in_global_list(f, &DDS_g_tc_long, &foreign), nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *raw = own(DDS_TypeCodeFactory_create_raw_bytes_tc(factory(), 4, DDS_BOOLEAN_FALSE, &ex));
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    // No programs can be generated for a raw bytes type. The failed call must also undo its own
    // allocations, which the unchanged block count confirms.
    EXPECT_EQ(assertPrograms(raw), nullptr);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
    EXPECT_EQ(
        DDS_TypeCodeFactory_assert_programs_in_global_list(&DDS_TypeCodeFactory_g_stateless_instance, raw, nullptr, 16),
        nullptr);
}

TEST_F(ProgramsCacheTest, DroppingTheLastGlobalListReferenceDropsTheGroup) {
    DDS_TypeCode *tc = own(makeStruct("G", {{"x", &DDS_g_tc_long}}));
    DDS_TypeCodeFactoryTypeCodeData *entry =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, nullptr, 0, 0, nullptr, tc, nullptr, nullptr);
    ASSERT_NE(entry, nullptr);
    // The list entry already exists here, so the baseline includes it and the comparison covers
    // the programs alone.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    OVXXCdrInterpreterPrograms *p = assertPrograms(entry->type_code);
    ASSERT_NE(p, nullptr);
    DDS_TypeCodeFactory_remove_programs_from_global_list(f, p);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
    // The programs were built from the type code held by this entry, so they are released first
    // and the entry last.
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, entry);
}

// ------------------------------------------------------------ sizes

TEST_F(ProgramsCacheTest, SampleSizesThroughTheCheckedOperations) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Primitives answer from the table, whatever header and alignment.
    EXPECT_EQ(DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(&DDS_g_tc_long, DDS_BOOLEAN_TRUE, 1, 3), 4u);
    // The checked operation refuses a primitive with BAD_KIND and size 0, unlike the internal
    // query above, which answers for it.
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(&DDS_g_tc_long, 0, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_KIND);

    DDS_TypeCode *app = own(makeStruct("A", {{"o", &DDS_g_tc_octet, 0, true}}));
    // The size is 4 bytes of encapsulation header plus 1 octet. Representation 2 adds a 4 byte
    // delimiter header before the member, so it gives 4 + 4 + 1 = 9. The value -1 gives the same
    // result as 0. The octet is the key as well as the only member, so the key size equals the
    // full size.
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, 0, &ex), 5u);
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, 2, &ex), 9u);
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, -1, &ex), 5u);
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_min_size(app, 2, &ex), 9u);
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_key_max_size(app, 2, &ex), 9u);
    // The variable still held BAD_KIND from the primitive, so this also shows that successful
    // calls reset it.
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    // Across all representations the larger size wins, 9 over 5.
    EXPECT_EQ(DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(app, DDS_BOOLEAN_TRUE), 9u);
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, 5, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);

    // An XCDR-only type refuses XCDR2.
    app->annotations.allowed_data_representation_mask = 1;
    {
        LogCapture log;
        // A mask of 1 has only bit 0 set, so the request that gave 9 before now fails, while -1
        // still resolves to the allowed representation and gives 5.
        EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, 2, &ex), 0u);
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    }
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(app, -1, &ex), 5u);

    DDS_TypeCode *unbounded = own(makeStruct("U", {{"v", own(makeSequence(0x7FFFFFFF, &DDS_g_tc_long))}}));
    // A bound of 0x7FFFFFFF elements yields the special unbounded value instead of a multiplied
    // and overflowing size.
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_max_size(unbounded, 0, &ex), DDS_TYPECODE_SERIALIZED_SIZE_UNBOUNDED);
    // Without the encapsulation header this is 4 bytes of sequence length plus 3 shorts of 2 bytes
    // each, 10 in all.
    EXPECT_EQ(DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(own(makeSequence(3, &DDS_g_tc_short)), DDS_BOOLEAN_FALSE,
                                                               1, 0),
              10u);
    LogCapture log;
    EXPECT_EQ(DDS_TypeCode_cdr_serialized_sample_min_size(nullptr, 0, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

TEST_F(ProgramsCacheTest, TypeCodeSerializedSize) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = own(makeStruct("T", {{"x", &DDS_g_tc_long}}));
    const DDS_UnsignedLong size = DDS_TypeCode_get_serialized_size(tc, &ex);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    // The inner function is given 6 and the same 6 is added to its result, so both figures must
    // change together.
    EXPECT_EQ(size, OVXCdrTypeCode_get_serialized_size(6, tc) + 6);
    LogCapture log;
    EXPECT_EQ(DDS_TypeCode_get_serialized_size(nullptr, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

TEST_F(ProgramsCacheTest, TypeKeyedness) {
    LogCapture log;
    DDS_TypeCode *keyed = own(makeStruct("K", {{"id", &DDS_g_tc_long, 0, true}}));
    // The member k is not itself marked as a key, so N is unkeyed even though the type of k has
    // one.
    DDS_TypeCode *nested = own(makeStruct("N", {{"k", keyed}}));
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *rawKeyed = own(DDS_TypeCodeFactory_create_raw_bytes_tc(factory(), 4, DDS_BOOLEAN_TRUE, &ex));
    DDS_TypeCode *raw = own(DDS_TypeCodeFactory_create_raw_bytes_tc(factory(), 4, DDS_BOOLEAN_FALSE, &ex));
    const struct {
        const DDS_TypeCode *tc;
        bool keyed;
    } cases[] = {
        {keyed, true},
        {nested, false},
        {own(makeAlias("KA", own(makeAlias("KB", keyed)))), true},
        {own(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1}}})), false},
        {rawKeyed, true},
        {raw, false},
        {&DDS_g_tc_long, false},
        {nullptr, false},
    };
    for (const auto &c : cases) {
        // A null type code counts as unkeyed and does not fail. The comparison with 0 turns the
        // DDS boolean into a bool.
        EXPECT_EQ(DDS_TypeCode_is_type_keyed(c.tc) != 0, c.keyed);
    }
}

TEST(MemberPathTest, ArrayIndexParsing) {
    const struct {
        const char *text;
        DDS_Long value;
        // The parser skips white space on both sides of the number and leaves the end pointer on
        // the closing character. Hexadecimal works with either case of the prefix, so 0x1F is 16 +
        // 15 = 31, while a leading zero does not mean octal: 010 is 10, not 8.
        char endsAt;
    } cases[] = {{" 0x1F ]", 31, ']'}, {"010]", 10, ']'}, {"-1)", -1, ')'}, {"\t7\n]", 7, ']'}, {"0X10]", 16, ']'}};
    for (const auto &c : cases) {
        const char *end = nullptr;
        EXPECT_EQ(DDS_TypeCode_get_array_index(c.text, &end), c.value) << c.text;
        // The pointer starts as null, so a parse that never sets it stops here before it is
        // dereferenced.
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(*end, c.endsAt) << c.text;
    }
}

TEST_F(ProgramsCacheTest, CompletePrintingWalkChecksItsArguments) {
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLong left = 0;
    char *cursor = nullptr;
    const DDS_TypeCodeTextFormat format = {0, 0, 0, DDS_BOOLEAN_TRUE};
    // The missing buffer argument is reported as a bad parameter, even though the type, format and
    // remaining length are all supplied.
    EXPECT_FALSE(DDS_TypeCode_to_string_w_format_complete(&DDS_g_tc_long, nullptr, &cursor, &left, &format, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_EQ(DDS_TypeCodeFactory_get_stateless_instance(), &DDS_TypeCodeFactory_g_stateless_instance);
}

}  // namespace
