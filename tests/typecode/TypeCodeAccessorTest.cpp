// Reading type codes: the accessor pattern's kind, index and NULL checks,
// the member lookups and ids, on a struct holding a union, a 2x3 array and
// a sequence of an aliased struct.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// Holds one struct that nests a union, an array and a sequence of an aliased struct, along with
// the parts it was built from. The members are public because the table of cases reaches them
// through a Composite reference, which a derived test class could not do if they were protected.
class Composite : public ::testing::Test {
public:
    void SetUp() override {
        // The first member is a key and the second optional, which the keyed, required and member
        // flag checks rely on.
        point = own(makeStruct("Point", {{"x", &DDS_g_tc_long, 0, true}, {"y", &DDS_g_tc_double, 1, false, true}}));
        pointAlias = own(makeAlias("PointAlias", point));
        string = own(DDS_TypeCodeFactory_create_string_tc(factory(), 16, &ex));
        // Member "c" at index 2 is the default and still has a label of its own, 4. Lookup by
        // label treats it differently from the labels of "b".
        choice = own(makeUnion("Choice", &DDS_g_tc_long, 2,
                               {{"a", &DDS_g_tc_long, {1}}, {"b", string, {2, 3}}, {"c", &DDS_g_tc_octet, {4}}}));
        matrix = own(makeArray({2, 3}, &DDS_g_tc_long));
        points = own(makeSequence(10, pointAlias));
        outer = own(makeStruct("Outer", {{"u", choice}, {"m", matrix}, {"s", points}}));
    }

    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *point = nullptr;
    DDS_TypeCode *pointAlias = nullptr;
    DDS_TypeCode *string = nullptr;
    DDS_TypeCode *choice = nullptr;
    DDS_TypeCode *matrix = nullptr;
    DDS_TypeCode *points = nullptr;
    DDS_TypeCode *outer = nullptr;
};

// Walks from the outer struct down through each member and checks that what was passed to the
// creation calls comes back.
TEST_F(Composite, StructureReadsBackThroughTheAccessors) {
    EXPECT_EQ(DDS_TypeCode_kind(outer, &ex), DDS_TK_STRUCT);
    EXPECT_STREQ(DDS_TypeCode_name(outer, &ex), "Outer");
    ASSERT_EQ(DDS_TypeCode_member_count(outer, &ex), 3u);
    // Member types are deep copies owned by the outer struct.
    const DDS_TypeCode *u = DDS_TypeCode_member_type(outer, 0, &ex);
    // A different address but an equal type: changing choice after the struct was made would not
    // alter the member.
    EXPECT_NE(u, choice);
    EXPECT_TRUE(DDS_TypeCode_equal(u, choice, &ex));
    EXPECT_EQ(DDS_TypeCode_member_count(u, &ex), 3u);
    EXPECT_EQ(DDS_TypeCode_default_index(u, &ex), 2);
    EXPECT_EQ(DDS_TypeCode_member_label_count(u, 1, &ex), 2u);
    EXPECT_EQ(DDS_TypeCode_member_label(u, 1, 1, &ex), 3);
    // Compared by address: the primitive is the shared global object and not a copy, unlike the
    // union member type above.
    EXPECT_EQ(DDS_TypeCode_discriminator_type(u, &ex), &DDS_g_tc_long);
    // Union members are numbered from 1 in sequence order.
    EXPECT_EQ(DDS_TypeCode_member_id(u, 2, &ex), 3u);

    const DDS_TypeCode *m = DDS_TypeCode_member_type(outer, 1, &ex);
    EXPECT_EQ(DDS_TypeCode_array_dimension_count(m, &ex), 2u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(m, 1, &ex), 3u);
    // An array has no length in this sense and gives 0. Its size comes from the dimensions, 2 * 3
    // = 6 elements; a sequence reports its bound as the length.
    EXPECT_EQ(DDS_TypeCode_length(m, &ex), 0u);
    EXPECT_EQ(DDS_TypeCode_element_count(m, &ex), 6u);

    const DDS_TypeCode *s = DDS_TypeCode_member_type(outer, 2, &ex);
    EXPECT_EQ(DDS_TypeCode_length(s, &ex), 10u);
    const DDS_TypeCode *alias = DDS_TypeCode_content_type(s, &ex);
    EXPECT_STREQ(DDS_TypeCode_name(alias, &ex), "PointAlias");
    const DDS_TypeCode *p = DDS_TypeCode_resolve_alias(alias, &ex);
    EXPECT_STREQ(DDS_TypeCode_name(p, &ex), "Point");
    // The alias counts as keyed because the struct behind it has the key member x.
    EXPECT_TRUE(DDS_TypeCode_is_keyed(alias, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_member_key(p, 0, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_member_required(p, 1, &ex));
    EXPECT_EQ(DDS_TypeCode_get_member_flags(p, 1, &ex), DDS_TYPECODE_MEMBER_OPTIONAL);
    // Automatic ids follow the struct's members: 0, 1, 2.
    EXPECT_EQ(DDS_TypeCode_member_id(outer, 2, &ex), 2u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
}

// One row of the table: a call on the fixture, the result it should give and the exception code it
// should leave. Results are widened to long long so that flags, ids, indices and null checks fit
// the same column.
struct Case {
    const char *what;
    std::function<long long(Composite &, Ex *)> call;
    long long expected;
    Ex code;
};

TEST_F(Composite, AccessorResultsAndExceptionCodes) {
    // As an unsigned index this is 4294967295, far beyond the three members, so it is answered as
    // out of bounds.
    const DDS_UnsignedLong minusOne = static_cast<DDS_UnsignedLong>(-1);
    // The result alone does not reveal a failure. Finding by id in NULL gives 0, which is also a
    // valid index, while finding by a NULL name gives -1; label 4, held only by the default
    // member, gives -1 with no exception. Error codes differ as well: NULL is a bad type code to
    // is_keyed but a bad parameter to kind.
    const std::vector<Case> cases = {
        {"member_name index -1",
         [&](Composite &c, Ex *e) { return (long long)(DDS_TypeCode_member_name(c.outer, minusOne, e) != nullptr); }, 0,
         DDS_TC_EXCEPTION_BOUNDS},
        {"name of a sequence",
         [&](Composite &c, Ex *e) { return (long long)(DDS_TypeCode_name(c.points, e) != nullptr); }, 0,
         DDS_TC_EXCEPTION_BAD_KIND},
        {"union member is never required",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_is_member_required(c.choice, 0, e); }, 0,
         DDS_TC_EXCEPTION_NONE},
        {"is_keyed of NULL", [&](Composite &, Ex *e) { return (long long)DDS_TypeCode_is_keyed(nullptr, e); }, 0,
         DDS_TC_EXCEPTION_BAD_TYPECODE},
        {"kind of NULL", [&](Composite &, Ex *e) { return (long long)DDS_TypeCode_kind(nullptr, e); }, 0,
         DDS_TC_EXCEPTION_BAD_PARAM},
        {"member_id out of range",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_member_id(c.outer, 3, e); }, 0,
         DDS_TC_EXCEPTION_BOUNDS},
        {"member_id of a sequence",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_member_id(c.points, 0, e); }, 0x7FFFFFFF,
         DDS_TC_EXCEPTION_BAD_KIND},
        {"extensibility of NULL",
         [&](Composite &, Ex *e) { return (long long)DDS_TypeCode_extensibility_kind(nullptr, e); }, 1,
         DDS_TC_EXCEPTION_BAD_PARAM},
        {"label index past the labels",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_member_label(c.choice, 0, 1, e); }, 0,
         DDS_TC_EXCEPTION_BOUNDS},
        {"dimension index past the dimensions",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_array_dimension(c.matrix, 2, e); }, 0,
         DDS_TC_EXCEPTION_BOUNDS},
        {"min value of a boolean",
         [&](Composite &, Ex *e) { return (long long)(DDS_TypeCode_min_value(&DDS_g_tc_boolean, e) != nullptr); }, 0,
         DDS_TC_EXCEPTION_BAD_KIND},
        {"min value of an alias of long",
         [&](Composite &, Ex *e) {
             DDS_TypeCode *a = makeAlias("L", &DDS_g_tc_long);
             // The alias answers with its own annotation block and not with that of the long
             // behind it. The comparison has to be made while the alias still exists.
             const bool own = DDS_TypeCode_min_value(a, e) == &a->annotations.min_value;
             // Saved before the alias is destroyed and restored after, so the code that is checked
             // belongs to the accessor call.
             Ex keep = *e;
             destroy(a);
             *e = keep;
             return (long long)own;
         },
         1, DDS_TC_EXCEPTION_NONE},
        {"distribution kind of a member that is not observable",
         [&](Composite &c, Ex *e) {
             // The value returned along with the error, 2, is the one a fresh annotation block
             // holds as its distribution kind.
             return (long long)DDS_TypeCode_member_observable_distribution_kind(c.outer, 0, e);
         },
         2, DDS_TC_EXCEPTION_BAD_PARAM},
        {"member value past the members, without an exception pointer check",
         [&](Composite &c, Ex *e) { return (long long)(DDS_TypeCode_member_min_value(c.point, 7, e) != nullptr); }, 0,
         DDS_TC_EXCEPTION_BOUNDS},
        {"member type reference past the members",
         [&](Composite &c, Ex *e) { return (long long)(DDS_TypeCode_member_type_reference(c.outer, 3, e) != nullptr); },
         0, DDS_TC_EXCEPTION_BOUNDS},
        {"find by name with NULL name",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_find_member_by_name(c.outer, nullptr, e); }, -1,
         DDS_TC_EXCEPTION_BAD_PARAM},
        {"find by name",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_find_member_by_name(c.outer, "s", e); }, 2,
         DDS_TC_EXCEPTION_NONE},
        {"find by id of NULL",
         [&](Composite &, Ex *e) { return (long long)DDS_TypeCode_find_member_by_id(nullptr, 0, e); }, 0,
         DDS_TC_EXCEPTION_BAD_PARAM},
        {"find by label",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_find_member_by_label(c.choice, 3, e); }, 1,
         DDS_TC_EXCEPTION_NONE},
        {"find by a label only the default member takes",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_find_member_by_label(c.choice, 4, e); }, -1,
         DDS_TC_EXCEPTION_NONE},
        {"id 0 exists in every union",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_exist_member_id(c.choice, 0, e); }, 1,
         DDS_TC_EXCEPTION_NONE},
        {"next id of a struct",
         [&](Composite &c, Ex *e) { return (long long)DDS_TypeCode_get_next_member_id(c.outer, e); }, 3,
         DDS_TC_EXCEPTION_NONE},
        {"content reference of a serialized-form-free primitive",
         [&](Composite &, Ex *e) {
             return (long long)(DDS_TypeCode_content_type_reference(&DDS_g_tc_long, e) != nullptr);
         },
         0, DDS_TC_EXCEPTION_BAD_KIND},
    };
    for (const Case &c : cases) {
        // No real code, so a successful call has to write the "none" code itself; one that left
        // the variable alone would fail its row.
        Ex code = static_cast<Ex>(-1);
        EXPECT_EQ(c.call(*this, &code), c.expected) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
}

// A NULL type code is logged under the parameter name "self" by the member count accessor, whereas
// the kind accessor sets only the exception code.
TEST(TypeCodeAccessors, NullTypeCodeIsLoggedAsSelf) {
    LogCapture log;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(DDS_TypeCode_member_count(nullptr, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    // The kind accessor reports without logging.
    log.clear();
    DDS_TypeCode_kind(nullptr, &ex);
    EXPECT_EQ(log.count(), 0u);
}

TEST(TypeCodeAccessors, KindWordFlags) {
    // The kind is the low part of the word: 0x4002 is kind 2, a long, with the bit 0x4000 above
    // it, and 0x30001 below is kind 1, a short, with both binding flags set.
    DDS_TypeCode tc = DDS_TYPECODE_NATIVE_INITIALIZER(0x4002, DDS_BOOLEAN_FALSE);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_EQ(DDS_TypeCode_kind(&tc, &ex), DDS_TK_LONG);
    DDS_TypeCode flat = DDS_TYPECODE_NATIVE_INITIALIZER(0x30001, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_TypeCode_kind(&flat, &ex), DDS_TK_SHORT);
    EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(&flat, &ex));
    EXPECT_TRUE(DDS_TypeCode_is_shmem_ref_transfer_mode(&flat, &ex));

    DDS_TypeCode s = DDS_TYPECODE_NATIVE_INITIALIZER(DDS_TK_STRUCT | 0x4000, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(&s, &ex), DDS_FINAL_EXTENSIBILITY);
    // Replaces the earlier setting and does not add to it: 0x4000, which marked the type as final,
    // is gone and 0x2000 takes its place.
    DDS_TypeCode_set_extensibility_kindI(&s, DDS_MUTABLE_EXTENSIBILITY);
    EXPECT_EQ(s.kind_word, DDS_TK_STRUCT | 0x2000u);
    // A value that is no extensibility kind clears both bits and leaves the bare struct kind.
    DDS_TypeCode_set_extensibility_kindI(&s, 7);
    EXPECT_EQ(s.kind_word, static_cast<DDS_UnsignedLong>(DDS_TK_STRUCT));
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(&DDS_g_tc_long, &ex), DDS_FINAL_EXTENSIBILITY);

    // A fresh annotation block.
    EXPECT_EQ(DDS_TypeCode_data_representation_mask(&DDS_g_tc_long, &ex), 5u);
    EXPECT_EQ(DDS_g_tc_long.annotations.distribution_kind, 2);
    EXPECT_EQ(DDS_g_tc_long.annotations.serialize, 1);
    EXPECT_EQ(DDS_g_tc_long.annotations.default_value.kind, 0u);
}

// Checks which encapsulation id comes out of an allowed mask and a requested representation, with
// 0xFFFF as the answer on failure.
TEST(TypeCodeAccessors, NativeEncapsulation) {
    DDS_TypeCode tc = DDS_TYPECODE_NATIVE_INITIALIZER(DDS_TK_STRUCT, DDS_BOOLEAN_FALSE);
    struct {
        DDS_UnsignedLong mask;
        DDS_Short id;
        DDS_UnsignedShort expected;
    } const cases[] = {{4, -1, 7}, {5, -1, 1}, {1, 2, 0xFFFF}, {5, 2, 7}, {5, 0, 1}, {7, 1, 0xFFFF}, {5, 9, 0xFFFF}};
    LogCapture log;
    for (const auto &c : cases) {
        tc.annotations.allowed_data_representation_mask = c.mask;
        EXPECT_EQ(DDS_TypeCode_get_native_encapsulation(&tc, c.id), c.expected) << c.mask << " " << c.id;
    }
    EXPECT_TRUE(log.contains("This type does not allow xcdr2 data representation"));
    EXPECT_TRUE(log.contains("representation_id: unsupported value. Must be AUTO, XCDR, or XCDR2"));
}

TEST(TypeCodeLookup, IdsAndLabels) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // For an enum, the label is the ordinal: 20 belongs to "B" at index 1.
    DDS_TypeCode *e = own(makeEnum("E", {{"A", 10}, {"B", 20}, {"C", 30}}));
    EXPECT_EQ(DDS_TypeCode_find_member_by_label(e, 20, &ex), 1);
    DDS_TypeCode *s = own(makeStruct("S", {{"a", &DDS_g_tc_long, 7}, {"b", &DDS_g_tc_long, 3}}));
    // The next id follows the last member in order, 3 + 1 = 4, and not the highest id, which is 7.
    EXPECT_EQ(DDS_TypeCode_get_next_member_id(s, &ex), 4u);
    EXPECT_EQ(DDS_TypeCode_find_member_by_id(s, 3, &ex), 1);

    DDS_TypeCode *empty = own(makeStruct("Empty", {}));
    EXPECT_EQ(DDS_TypeCode_get_next_member_id(empty, &ex), 0u);

    // An empty value type derived from a type whose last id is 9.
    DDS_TypeCode *base = own(makeStruct("Base", {{"k", &DDS_g_tc_long, 5}, {"z", &DDS_g_tc_long, 9}}));
    // No members of its own, so the next id continues from the last one of the base, 9 + 1 = 10.
    // Testing whether an id exists looks into the base too: 5 is found there, 6 is not.
    DDS_TypeCode *derived = own(DDS_TypeCodeFactory_create_value_tc(factory(), "Derived", 0, base, nullptr, &ex));
    EXPECT_EQ(DDS_TypeCode_get_next_member_id(derived, &ex), 10u);
    EXPECT_TRUE(DDS_TypeCode_exist_member_id(derived, 5, &ex));
    EXPECT_FALSE(DDS_TypeCode_exist_member_id(derived, 6, &ex));
    // Unlike the existence test, this lookup does not go on to the base: it returns -1 and reports
    // a bad kind for the empty derived type.
    EXPECT_EQ(DDS_TypeCode_find_member_by_id(derived, 0, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_KIND);
}

// Checks the order of the lookup entries built for a struct, then that a union's default member is
// left out of its label entries.
TEST(TypeCodeMemberIndex, EntriesAreSortedAndSkipTheDefaultMember) {
    Owned own;
    DDS_TypeCode *s = own(makeStruct("S", {{"b", &DDS_g_tc_long, 0}, {"a", &DDS_g_tc_long, 1}}));
    DDS_TypeCodeIndex *index = DDS_TypeCodeIndex_new(s);
    ASSERT_NE(index, nullptr);
    // Sorted by name, "a" comes before "b" although it was declared second. The stored index, 1,
    // leads back to its position in the struct.
    EXPECT_STREQ(index->name_entries[0].name, "a");
    EXPECT_EQ(index->name_entries[0].index, 1u);
    EXPECT_EQ(index->id_entries[1].key, 1);
    EXPECT_EQ(index->id_entries[1].index, 1u);
    EXPECT_EQ(index->mutable_id_entries, nullptr);
    // The index is an object separate from the type code and is deleted on its own, here before
    // the variable is reused for the union.
    DDS_TypeCodeIndex_delete(index);

    DDS_TypeCode *u =
        own(makeUnion("U", &DDS_g_tc_long, 0, {{"d", &DDS_g_tc_long, {1, 2}}, {"x", &DDS_g_tc_long, {3}}}));
    index = DDS_TypeCodeIndex_new(u);
    ASSERT_NE(index, nullptr);
    // The default member "d" has labels 1 and 2, but neither gets an entry; only label 3 of "x"
    // remains. This agrees with lookup by label returning -1 for a default member's label.
    ASSERT_EQ(index->id_entry_count, 1u);
    EXPECT_EQ(index->id_entries[0].key, 3);
    DDS_TypeCodeIndex_delete(index);
    // Deleting a null index is accepted, so cleanup code needs no check of its own.
    DDS_TypeCodeIndex_delete(nullptr);
}

}  // namespace
