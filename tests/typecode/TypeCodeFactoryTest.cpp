// Building type codes: creation checks, adding members under the name, id
// and label rules, the factory's life, and that failures leave nothing behind.
#include <gtest/gtest.h>

#include "core/osapi/Heap.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/typecode/TypeCodeImpl.h"
#include "support/LogCapture.h"
#include "typecode/TypeCodeFixture.h"

using namespace tctest;

namespace {

// Breaks one rule at a time and checks the code for each: a repeated name, a repeated id, then an
// id that is too large. Creation gives null in each case, so nothing needs destroying.
TEST(TypeCodeCreate, StructMemberRules) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    LogCapture log;
    EXPECT_EQ(makeStruct("S", {{"a", &DDS_g_tc_long}, {"a", &DDS_g_tc_long}}, DDS_EXTENSIBLE_EXTENSIBILITY, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
    EXPECT_TRUE(log.contains("member"));
    EXPECT_EQ(makeStruct("S", {{"a", &DDS_g_tc_long, 4}, {"b", &DDS_g_tc_long, 4}}, DDS_EXTENSIBLE_EXTENSIBILITY, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    // One above the largest explicit id: 0x0FFFBFFF is accepted further down, 0x0FFFC000 is not.
    EXPECT_EQ(makeStruct("S", {{"a", &DDS_g_tc_long, 0x0FFFC000}}, DDS_EXTENSIBLE_EXTENSIBILITY, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);

    // Both automatic values take the next free id.
    DDS_TypeCode *s = own(makeStruct("S", {{"a", &DDS_g_tc_long, 5},
                                           {"b", &DDS_g_tc_long, static_cast<DDS_Long>(DDS_TYPECODE_MEMBER_ID_AUTO)},
                                           {"c", &DDS_g_tc_long, 0x0FFFBFFF},
                                           {"d", &DDS_g_tc_long}}));
    EXPECT_EQ(DDS_TypeCode_member_id(s, 1, &ex), 6u);
    EXPECT_EQ(DDS_TypeCode_member_id(s, 2, &ex), 0x0FFFBFFFu);
    EXPECT_EQ(DDS_TypeCode_member_id(s, 3, &ex), 0x0FFFC000u);
    // Static member types are shared, factory-made ones copied.
    EXPECT_EQ(DDS_TypeCode_member_type(s, 0, &ex), &DDS_g_tc_long);
    DDS_TypeCode *inner = own(makeStruct("Inner", {{"x", &DDS_g_tc_short}}));
    DDS_TypeCode *outer = own(makeStruct("Outer", {{"i", inner}}));
    // The member is a separate record equal to inner, so outer does not depend on inner staying
    // alive.
    EXPECT_NE(DDS_TypeCode_member_type(outer, 0, &ex), inner);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_member_type(outer, 0, &ex), inner, &ex));
}

// Each union differs from a valid one in a single respect. A repeated label is reported with the
// member id code, not with one of its own.
TEST(TypeCodeCreate, UnionIsValidated) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    LogCapture log;
    // The default index must name a member.
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_long, 2, {{"a", &DDS_g_tc_long, {1}}, {"b", &DDS_g_tc_long, {2}}}, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    // Two members allow the default indexes 0 and 1, and -1 for none; 2 is just past the end.
    EXPECT_TRUE(log.contains("default_index"));
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1}}, {"a", &DDS_g_tc_long, {2}}}, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
    // Label 2 appears in both members, so a value of 2 could select either one.
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1, 2}}, {"b", &DDS_g_tc_long, {2}}}, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    // With no default index, a member without labels could not be selected at all.
    EXPECT_EQ(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {}}}, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    // An empty member list is accepted elsewhere in these tests, so the null discriminator is what
    // fails here, as the log confirms.
    EXPECT_EQ(makeUnion("U", nullptr, -1, {}, &ex), nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("discriminator_type"));
}

TEST(TypeCodeCreate, ArraysEnumsValuesAndBoundedKinds) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *one = own(makeArray({4}, &DDS_g_tc_long));
    // One dimension is stored in length with dimensions left null; two or more are stored in
    // dimensions with length 0. Code that reads these fields directly has to handle both forms.
    EXPECT_EQ(one->length, 4u);
    EXPECT_EQ(one->dimensions, nullptr);
    DDS_TypeCode *two = own(makeArray({2, 3}, &DDS_g_tc_long));
    EXPECT_EQ(two->length, 0u);
    ASSERT_NE(two->dimensions, nullptr);
    EXPECT_EQ(two->dimensions[1], 3u);
    // An array needs at least one dimension, so an empty list gives null.
    EXPECT_EQ(makeArray({}, &DDS_g_tc_long), nullptr);

    DDS_TypeCode *e = own(makeEnum("E", {{"A", 5}, {"B", 6}}));
    // Enum members carry no usable id; what tells them apart is the name and the ordinal. The
    // default value is the first member's ordinal, 5.
    EXPECT_EQ(e->members[1].id, DDS_TYPECODE_MEMBER_ID_INVALID);
    EXPECT_EQ(DDS_TypeCode_default_value(e, &ex)->value.enum_value, 5);
    DDS_TypeCode *none = own(DDS_TypeCodeFactory_create_enum_tc(factory(), "None", nullptr, &ex));
    EXPECT_EQ(DDS_TypeCode_member_count(none, &ex), 0u);

    DDS_TypeCode *raw = own(DDS_TypeCodeFactory_create_raw_bytes_tc(factory(), 64, DDS_BOOLEAN_TRUE, &ex));
    // The boolean passed at creation selects the keyed kind, so being keyed is part of the kind
    // itself.
    EXPECT_EQ(DDS_TypeCode_kind(raw, &ex), DDS_TK_RAW_BYTES_KEYED);
    EXPECT_EQ(DDS_TypeCode_length(raw, &ex), 64u);

    // A value type inherits its base's extensibility, or is refused when it
    // asks for another.
    DDS_TypeCode *base = own(makeStruct("B", {{"k", &DDS_g_tc_long}}, DDS_FINAL_EXTENSIBILITY));
    LogCapture log;
    // The base is final and the value type asks for mutable, so it is refused with a message that
    // names both types. create_value_tc below takes no extensibility and ends up with the base's.
    EXPECT_EQ(DDS_TypeCodeFactory_create_value_tc_ex(factory(), "V", DDS_MUTABLE_EXTENSIBILITY, 0, base, nullptr, &ex),
              nullptr);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_TRUE(log.contains("Mismatch in the Extensibility kind in 'V' when inheriting from 'B'"));
    DDS_TypeCode *v = own(DDS_TypeCodeFactory_create_value_tc(factory(), "V", 0, base, nullptr, &ex));
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(v, &ex), DDS_FINAL_EXTENSIBILITY);
}

// Initializing the sequence with a false copy flag moves the element's contents into it instead of
// cloning them. The caller still owns the emptied element record.
TEST(TypeCodeCreate, MovedElementLeavesAnEmptyLong) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *element = makeStruct("El", {{"x", &DDS_g_tc_long}});
    DDS_TypeCode *seq = DDS_TypeCodeFactory_create_typecodeI(DDS_TK_SEQUENCE);
    ASSERT_TRUE(DDS_TypeCodeFactory_initialize_sequence_tcI(factory(), seq, 5, element, DDS_BOOLEAN_FALSE, &ex));
    // The source is reset to a plain long with no members, so destroying element and then seq does
    // not release the same members twice.
    EXPECT_EQ(element->kind_word, static_cast<DDS_UnsignedLong>(DDS_TK_LONG));
    EXPECT_EQ(element->members, nullptr);
    EXPECT_STREQ(DDS_TypeCode_name(seq->content_type, &ex), "El");
    destroy(element);
    destroy(seq);
}

// Goes through the refusals of add_member in turn. Where a call is meant to break one rule, its
// other arguments are chosen to be acceptable, so that the code points at that rule.
TEST(TypeCodeAddMember, NameIdAndLabelRules) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *s = own(makeStruct("S", {}));
    EXPECT_EQ(DDS_TypeCode_add_member(s, "a", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_long, 2, &ex), 0);
    EXPECT_EQ(DDS_TypeCode_add_member(s, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 2, &ex), 1);
    // Both automatic values were used above, and in an empty struct they give 0 and then 1.
    EXPECT_EQ(DDS_TypeCode_member_id(s, 0, &ex), 0u);
    EXPECT_EQ(DDS_TypeCode_member_id(s, 1, &ex), 1u);
    // Id 7 is still free, so the repeated name is what fails.
    EXPECT_EQ(DDS_TypeCode_add_member(s, "a", 7, &DDS_g_tc_long, 2, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
    EXPECT_EQ(DDS_TypeCode_add_member(s, "c", 0x0FFFC000, &DDS_g_tc_long, 2, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    EXPECT_EQ(DDS_TypeCode_add_member(s, "c", 1, &DDS_g_tc_long, 2, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    // The largest explicit id is valid here; the null type causes the refusal.
    EXPECT_EQ(DDS_TypeCode_add_member(s, "c", 0x0FFFBFFF, nullptr, 2, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    EXPECT_EQ(DDS_TypeCode_add_member(s, nullptr, 1, &DDS_g_tc_long, 2, &ex), -1);
    // Still 2 after five refused calls: a failed add leaves the struct as it was.
    EXPECT_EQ(DDS_TypeCode_member_count(s, &ex), 2u);

    DDS_TypeCode *u = own(makeUnion("U", &DDS_g_tc_long, -1, {}));
    // For a union the number is the label and not the id: 5 becomes label 0 of the member, while
    // the id is assigned and starts at 1.
    EXPECT_EQ(DDS_TypeCode_add_member(u, "x", 5, &DDS_g_tc_long, 0, &ex), 0);
    EXPECT_EQ(DDS_TypeCode_member_id(u, 0, &ex), 1u);
    EXPECT_EQ(DDS_TypeCode_member_label(u, 0, 0, &ex), 5);
    EXPECT_EQ(DDS_TypeCode_add_member(u, "y", 5, &DDS_g_tc_long, 0, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    // Label 6 is free, so the refusal comes from the fifth argument: 2 is accepted for the struct
    // above, but a union member takes 0.
    EXPECT_EQ(DDS_TypeCode_add_member(u, "y", 6, &DDS_g_tc_long, 2, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);

    DDS_TypeCode *u2 = own(makeUnion("U2", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {2}}}));
    DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long values[] = {1, 2};
    ASSERT_TRUE(DDS_LongSeq_from_array(&labels, values, 2));
    // The labels are {1, 2} and "a" already holds 2, so the whole member is refused although 1 is
    // free.
    EXPECT_EQ(DDS_TypeCode_add_member_to_union(u2, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long,
                                               DDS_BOOLEAN_FALSE, &ex),
              -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_ID);
    // Overwrites the second label in place, making the list {1, 3}. Nothing overlaps now, and the
    // member gets index 1 and id 2, one after the first member's id.
    labels.contiguous_buffer[1] = 3;
    EXPECT_EQ(DDS_TypeCode_add_member_to_union(u2, "b", DDS_TYPECODE_MEMBER_ID_AUTO, &labels, &DDS_g_tc_long,
                                               DDS_BOOLEAN_FALSE, &ex),
              1);
    EXPECT_EQ(DDS_TypeCode_member_id(u2, 1, &ex), 2u);
    EXPECT_EQ(DDS_TypeCode_member_label(u2, 1, 1, &ex), 3);
    DDS_LongSeq_finalize(&labels);

    DDS_TypeCode *e = own(makeEnum("E", {}));
    EXPECT_EQ(DDS_TypeCode_add_member_to_enum(e, "A", 5, &ex), 0);
    // Two enum members may share the ordinal 5, but not a name.
    EXPECT_EQ(DDS_TypeCode_add_member_to_enum(e, "B", 5, &ex), 1);
    EXPECT_EQ(DDS_TypeCode_add_member_to_enum(e, "A", 6, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_MEMBER_NAME);
    EXPECT_EQ(DDS_TypeCode_default_value(e, &ex)->value.enum_value, 5);
    EXPECT_EQ(DDS_TypeCode_add_member_to_enum(s, "A", 6, &ex), -1);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_KIND);
}

// Adding to an indexed record has to keep its index in step with the members. "a" sorts before "m"
// but is member 1, so a new entry merely put last by name would break the order that searches rely
// on.
TEST(TypeCodeAddMember, IndexedCopyKeepsFindingNewMembers) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *s = own(makeStruct("S", {{"m", &DDS_g_tc_long}}));
    DDS_TypeCode *indexed = own(DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), s, 1, &ex));
    ASSERT_NE(DDS_TypeCode_get_indexI(indexed), nullptr);
    EXPECT_EQ(DDS_TypeCode_add_member(indexed, "a", 40, &DDS_g_tc_long, 2, &ex), 1);
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(indexed, "a", &ex), 1);
    EXPECT_EQ(DDS_TypeCode_find_member_by_id(indexed, 40, &ex), 1);
    EXPECT_EQ(DDS_TypeCode_find_member_by_name(indexed, "m", &ex), 0);
}

// Every allocation of a build can fail: each failure is reported and leaves
// no block behind.
TEST(TypeCodeCreate, AllocationFailuresLeaveNothingBehind) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *inner = makeStruct("Inner", {{"x", &DDS_g_tc_short}});
    // The union has a nested struct and a member with two labels, and it is itself nested in the
    // outer struct, so failures can strike at different depths of the copy.
    DDS_TypeCode *choice = makeUnion("C", &DDS_g_tc_long, -1, {{"a", inner, {1, 2}}, {"b", &DDS_g_tc_long, {3}}});
    DDS_TypeCode *sample = makeStruct("Outer", {{"c", choice}, {"i", inner, 3, true}});
    LogCapture log;
    bool succeeded = false;
    // Each round makes a later allocation fail, and the loop ends with the first round in which
    // both clones come through. The bound of 200 stops it if that never happens.
    for (long n = 1; n < 200 && !succeeded; ++n) {
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        OVXOsapiHeap_failAfter(n);
        DDS_TypeCode *copy = DDS_TypeCodeFactory_clone_tc(factory(), sample, &ex);
        DDS_TypeCode *optimized = DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory(), sample, 2, &ex);
        // Switched off before the cleanup, so a countdown that was not used up cannot hit a later
        // allocation.
        OVXOsapiHeap_failAfter(0);
        succeeded = copy != nullptr && optimized != nullptr;
        // Either clone may have succeeded while the other failed, so both go to destroy(), null or
        // not, before the live blocks are compared.
        destroy(copy);
        destroy(optimized);
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before) << "failing allocation " << n;
    }
    // Without this check the test would also pass if the loop ran out before a complete build was
    // reached.
    EXPECT_TRUE(succeeded);
    destroy(sample);
    destroy(choice);
    destroy(inner);
}

// The same for creation from member descriptions and for printing.
TEST(TypeCodeCreate, CreationAndPrintingFailuresLeaveNothingBehind) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *inner = makeStruct("Inner", {{"x", &DDS_g_tc_short}});
    DDS_UnionMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_UnionMemberSeq_ensure_length(&members, 2, 2));
    const DDS_Long labels[] = {1, 2, 3};
    DDS_UnionMember *a = DDS_UnionMemberSeq_get_reference(&members, 0);
    a->name = const_cast<char *>("a");
    a->type = inner;
    // a takes the first two values, {1, 2}, and b takes one value from offset 2, {3}, so the
    // labels do not overlap and the union is valid.
    ASSERT_TRUE(DDS_LongSeq_from_array(&a->labels, labels, 2));
    DDS_UnionMember *b = DDS_UnionMemberSeq_get_reference(&members, 1);
    b->name = const_cast<char *>("b");
    b->type = &DDS_g_tc_long;
    ASSERT_TRUE(DDS_LongSeq_from_array(&b->labels, labels + 2, 1));
    const DDS_TypeCodeTextFormat complete = {0, 0, 0, DDS_BOOLEAN_TRUE};
    LogCapture log;
    bool succeeded = false;
    for (long n = 1; n < 200 && !succeeded; ++n) {
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        OVXOsapiHeap_failAfter(n);
        DDS_TypeCode *u = DDS_TypeCodeFactory_create_union_tc(factory(), "U", &DDS_g_tc_long, 1, &members, &ex);
        DDS_UnsignedLong size = 0;
        // Printing is tried only once creation has succeeded, so small values of n strike during
        // creation and larger ones during printing. No text buffer is passed; size receives the
        // output.
        const bool printed = u != nullptr && DDS_TypeCode_to_string_w_format(u, nullptr, &size, &complete, &ex);
        OVXOsapiHeap_failAfter(0);
        succeeded = printed;
        destroy(u);
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before) << "failing allocation " << n;
    }
    EXPECT_TRUE(succeeded);
    // The first member still points at inner, so the sequence is finalized before inner is
    // destroyed.
    DDS_UnionMemberSeq_finalize(&members);
    destroy(inner);
}

// Follows the factory through its life: one shared instance, lock and unlock in pairs, then
// finalize and restart. The pointer f is not used again after finalize_instance.
TEST(TypeCodeFactory, InstanceStatelessAndPrimitives) {
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(DDS_TypeCodeFactory_get_instance(), f);
    EXPECT_TRUE(DDS_TypeCodeFactory_lock(f));
    EXPECT_TRUE(DDS_TypeCodeFactory_unlock(f));
    EXPECT_EQ(DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_LONG), &DDS_g_tc_long);
    EXPECT_EQ(DDS_TypeCodeFactory_get_primitive_tc(f, 0x4002), nullptr);
    // Struct is a valid kind, but there is no ready-made type for it, so the lookup gives null
    // just as it does for a value it does not know.
    EXPECT_EQ(DDS_TypeCodeFactory_get_primitive_tc(f, DDS_TK_STRUCT), nullptr);
    // Only the first call takes a reference on the participant globals, and
    // finalizing gives it back with the factory.
    EXPECT_EQ(DDS_TypeCodeFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    EXPECT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    EXPECT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    // Two calls were made since the restart but the count is 1, so callers do not each hold a
    // reference and a single finalize is enough.
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_instanceI()->refCount, 1u);
    LogCapture log;
    // The stateless instance cannot be locked; code that needs the lock has to use the regular
    // one.
    EXPECT_FALSE(DDS_TypeCodeFactory_lock(DDS_TypeCodeFactory_get_stateless_instance()));
}

// A start-up that fails half-way releases what it built and is tried again.
TEST(TypeCodeFactory, FailedStartUpReleasesWhatItBuilt) {
    // Without this the existing instance would simply be returned, and no start-up would take
    // place to fail.
    ASSERT_EQ(DDS_TypeCodeFactory_finalize_instance(), DDS_RETCODE_OK);
    LogCapture log;
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    // Failing the second allocation lets the first succeed, so there is something to release when
    // start-up is abandoned.
    OVXOsapiHeap_failAfter(2);
    EXPECT_EQ(DDS_TypeCodeFactory_get_instance(), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
    EXPECT_TRUE(log.contains("typecode factory"));
    // Shows that the failure is not remembered, and leaves a working factory for the tests that
    // follow.
    EXPECT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
}

TEST(TypeCodeGlobalList, SharedEntriesAreCountedByReference) {
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    ASSERT_NE(f, nullptr);
    Owned own;
    DDS_TypeCode *s = own(makeStruct("Listed", {{"a", &DDS_g_tc_long}}));
    DDS_TypeCode *same = own(makeStruct("Listed", {{"a", &DDS_g_tc_long}}));
    // Static, because the callbacks are passed as plain function pointers and such lambdas cannot
    // capture locals. They are reset below so that a repeated run in the same process starts from
    // zero.
    static int created = 0;
    static int destroyed = 0;
    created = destroyed = 0;
    auto create = [](const DDS_TypeCode *tc, DDS_Long level) {
        ++created;
        return DDS_TypeCodeFactory_create_tc(tc, level);
    };
    auto destroyCb = [](DDS_TypeCode *tc) {
        ++destroyed;
        DDS_TypeCodeFactory_destroy_tc(tc);
    };
    // Starts as true, so the false expected after the first call must have been written by that
    // call.
    DDS_Boolean listed = DDS_BOOLEAN_TRUE;
    DDS_TypeCodeFactoryTypeCodeData *first =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 7, 1, nullptr, s, create, destroyCb);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(listed);
    // Another record describing the same type shares the entry.
    DDS_TypeCodeFactoryTypeCodeData *second =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 7, 1, nullptr, same, create, destroyCb);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(listed);
    // The count is now 2, but create ran once: the second record is a different object with equal
    // content and is matched to the existing entry.
    EXPECT_EQ(first->reference_count, 2);
    EXPECT_EQ(created, 1);
    EXPECT_NE(DDS_TypeCode_get_indexI(first->type_code), nullptr);
    // Another level or another owner is another entry.
    DDS_TypeCodeFactoryTypeCodeData *level2 =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 7, 2, nullptr, s, create, destroyCb);
    // Same type and level as first but owner tag 8, which is enough to keep the entries apart.
    DDS_TypeCodeFactoryTypeCodeData *sql =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 8, 1, nullptr, s, create, destroyCb);
    EXPECT_NE(level2, first);
    EXPECT_NE(sql, first);
    EXPECT_NE(sql, level2);

    // Each successful assert needs one removal. The first takes the count from 2 to 1 and destroys
    // nothing; the second reaches 0 and runs the destroy callback, after which first must not be
    // used.
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, first);
    EXPECT_EQ(destroyed, 0);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, first);
    EXPECT_EQ(destroyed, 1);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, level2);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, sql);
    // One destruction for each distinct entry: first, level2 and sql.
    EXPECT_EQ(destroyed, 3);

    // A create callback that fails leaves no entry.
    auto failing = [](const DDS_TypeCode *, DDS_Long) -> DDS_TypeCode * { return nullptr; };
    LogCapture log;
    EXPECT_EQ(DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 7, 1, nullptr, s, failing, nullptr), nullptr);
    EXPECT_FALSE(listed);
    // The same tag, level and type as the failed attempt. listed comes back false, so that attempt
    // left nothing to find. Null callbacks are accepted too, and an entry is still created.
    DDS_TypeCodeFactoryTypeCodeData *again =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 7, 1, nullptr, s, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(listed);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, again);
}

// Compares field by field: owner tag, then key flag, then key digest, then optimization level.
// Both records start zeroed, and each step first evens out the previous difference, so one field
// at a time decides the result.
TEST(TypeCodeGlobalList, EntryOrder) {
    DDS_TypeCodeFactoryTypeCodeData a{};
    DDS_TypeCodeFactoryTypeCodeData b{};
    a.owner_tag = 7;
    b.owner_tag = 8;
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    b.owner_tag = 7;
    b.key_flag = 1;
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    a.key_flag = 1;
    // Both lengths are set to 16, so the difference at digest byte 3 is what decides.
    a.key_length = b.key_length = 16;
    b.key_digest[3] = 1;
    EXPECT_LT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    a.key_digest[3] = 1;
    a.optimization_level = 2;
    b.optimization_level = 1;
    // Level 2 against 1 with the rest equal gives a positive result; once the levels match, the
    // result is 0.
    EXPECT_GT(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
    b.optimization_level = 2;
    EXPECT_EQ(DDS_TypeCodeFactoryTypeCodeData_compare(&a, &b), 0);
}

// New elements are not simply zeroed: they come with defaults such as bits of -1 and visibility of
// 1, so a caller may fill in just the fields it needs.
TEST(TypeCodeMemberSeq, ElementRules) {
    DDS_StructMemberSeq s = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StructMemberSeq_ensure_length(&s, 2, 4));
    const DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&s, 1);
    EXPECT_EQ(m->bits, -1);
    EXPECT_EQ(m->id, 0x7FFFFFFF);
    EXPECT_EQ(m->name, nullptr);
    DDS_StructMemberSeq_finalize(&s);
    DDS_ValueMemberSeq v = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ValueMemberSeq_ensure_length(&v, 1, 1));
    EXPECT_EQ(DDS_ValueMemberSeq_get_reference(&v, 0)->visibility, 1);
    DDS_ValueMemberSeq_finalize(&v);

    // Union members own their labels: copies and growth keep them readable.
    DDS_UnionMemberSeq u = DDS_SEQUENCE_INITIALIZER;
    // The maximum of 1 is deliberate: raising it to 8 later forces the elements into a larger
    // buffer.
    ASSERT_TRUE(DDS_UnionMemberSeq_ensure_length(&u, 1, 1));
    const DDS_Long values[] = {1, 2};
    ASSERT_TRUE(DDS_LongSeq_from_array(&DDS_UnionMemberSeq_get_reference(&u, 0)->labels, values, 2));
    DDS_UnionMemberSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(DDS_UnionMemberSeq_copy(&copy, &u), nullptr);
    ASSERT_TRUE(DDS_UnionMemberSeq_set_maximum(&u, 8));
    EXPECT_EQ(DDS_LongSeq_get(&DDS_UnionMemberSeq_get_reference(&u, 0)->labels, 1), 2);
    // u is finalized before copy is read, so labels still shared between the two would show up in
    // the checks below.
    DDS_UnionMemberSeq_finalize(&u);
    const DDS_LongSeq *kept = &DDS_UnionMemberSeq_get_reference(&copy, 0)->labels;
    EXPECT_EQ(DDS_LongSeq_get_length(kept), 2);
    EXPECT_EQ(DDS_LongSeq_get(kept, 0), 1);
    DDS_UnionMemberSeq_finalize(&copy);
}

}  // namespace
