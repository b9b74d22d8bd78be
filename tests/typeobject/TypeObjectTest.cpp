// Type objects: the DDS-XTypes encoding against hand-computed bytes, round
// trips through serialization and back to type codes, equivalence and the
// assignability table.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_typeobject.h"
#include "support/LogCapture.h"
#include "typeobject/TypeObjectFixture.h"

using namespace tctest;

namespace {

// The size is asked for first, then passed again as the capacity of the buffer. serialize writes
// the octets it used back into it, and the two must agree.
std::vector<unsigned char> serialize(const DDS_TypeObject *object) {
    DDS_UnsignedLong size = DDS_TypeObject_get_serialized_size(object);
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(DDS_TypeObject_serialize(object, reinterpret_cast<char *>(bytes.data()), &size), DDS_RETCODE_OK);
    EXPECT_EQ(size, bytes.size());
    return bytes;
}

using TypeObjectTest = TypeObjectFixture;

TEST_F(TypeObjectTest, FinalStructEncodesAsTheXTypesCompleteTypeObject) {
    DDS_TypeCode *tc = own(makeStruct("P", {{"x", &DDS_g_tc_long, 0}}, DDS_FINAL_EXTENSIBILITY));
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(tc);
    ASSERT_NE(object, nullptr);
    // The lengths can be checked by hand: 0x30 is the 48 octets after the first four, 0x18 the 24
    // of the member sequence after its own DHEADER, and 0x10 the 16 of the one member. The header
    // counts 0x0A, so the two padding octets after 'P' and its terminator are not part of it. Name
    // lengths include the terminator, hence 2 for a single letter.
    const std::vector<unsigned char> expected = {
        0x30, 0,    0,    0,                        // DHEADER of the TypeObject (appendable union)
        0xF2, 0x51, 0x01, 0x00,                     // EK_COMPLETE, TK_STRUCTURE, IS_FINAL
        0x0A, 0,    0,    0,                        // DHEADER of the header
        0x00, 0x00, 0x00, 0x00,                     // no base type; no annotations (2); padding
        0x02, 0,    0,    0,    'P', 0, 0,    0,    // type name, padding
        0x18, 0,    0,    0,                        // DHEADER of the member sequence
        0x01, 0,    0,    0,                        // one member
        0x10, 0,    0,    0,                        // DHEADER of the member
        0x00, 0,    0,    0,                        // member id 0
        0x01, 0x00, 0x04, 0x00,                     // flags (TRY_CONSTRUCT1), TK_INT32, padding
        0x02, 0,    0,    0,    'x', 0, 0x00, 0x00  // name, no annotations (2)
    };
    const std::vector<unsigned char> bytes = serialize(object);
    // The sequence of objects: its DHEADER and count, then the object.
    ASSERT_EQ(bytes.size(), 8 + expected.size());
    // The 8 octets in front belong to the sequence and are skipped, so 52 of the 60 octets are
    // compared.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8, bytes.end()), expected);
    DDS_Octet hash[14];
    ASSERT_TRUE(DDS_TypeObject_get_equivalence_hash(object, hash));
    unsigned char digest[16];
    unsigned int size = 0;
    // The hash covers the object alone, without the sequence's DHEADER and count, and is the first
    // 14 of the 16 octets of the MD5 digest.
    EVP_Digest(expected.data(), expected.size(), digest, &size, EVP_md5(), nullptr);
    EXPECT_EQ(std::memcmp(hash, digest, 14), 0);
    DDS_TypeObject_delete(object);
}

TEST_F(TypeObjectTest, TypeObjectsRoundTripAndConvertBackToEqualTypeCodes) {
    DDS_TypeCode *top = makeTop();
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(top);
    ASSERT_NE(object, nullptr);
    // The octets are kept in a vector of their own because the truncation check at the end uses
    // them after every object made here is deleted.
    const std::vector<unsigned char> bytes = serialize(object);
    DDS_TypeObjectFactory *f = DDS_TypeObjectFactory_new();
    ASSERT_NE(f, nullptr);
    DDS_TypeObject *back = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        f, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(DDS_TypeObject_equal(object, back));
    DDS_TypeCode *converted = DDS_TypeObject_convert_to_typecode(back);
    ASSERT_NE(converted, nullptr);
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // The type code has gone through four forms by now: type code, object, octets and object
    // again. Comparing it with the original shows what any of these steps lost.
    EXPECT_TRUE(DDS_TypeCode_equal(top, converted, &ex));
    // Index 8 is the label member, whose default makeTop sets to "none". The kind is asserted
    // before the text is read, since string_value is meaningful only for a string.
    const DDS_AnnotationParameterValue *def = DDS_TypeCode_member_default_value(converted, 8, &ex);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->kind, static_cast<DDS_UnsignedLong>(DDS_TK_STRING));
    EXPECT_STREQ(def->value.string_value, "none");
    DDS_TypeObject *clone = DDS_TypeObjectFactory_clone_typeobject(f, back);
    EXPECT_TRUE(DDS_TypeObject_equal(clone, object));
    // What the factory made goes back to the factory before the factory itself is deleted, while
    // the object built from the type code has its own delete call.
    DDS_TypeObjectFactory_delete_typeobject(f, clone);
    DDS_TypeObjectFactory_delete_typeobject(f, back);
    DDS_TypeObjectFactory_delete(f);
    DDS_TypeObject_delete(object);
    destroy(converted);
    // Truncated or altered bytes are refused.
    LogCapture log;
    DDS_TypeObjectFactory *g = DDS_TypeObjectFactory_new();
    // One octet less than the full length is enough for a refusal, which is reported as a null
    // object.
    EXPECT_EQ(DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
                  g, reinterpret_cast<const char *>(bytes.data()), static_cast<DDS_UnsignedLong>(bytes.size() - 1)),
              nullptr);
    DDS_TypeObjectFactory_delete(g);
}

// The builtin types' static type codes hold strings and sequences without
// extensibility bits; what comes back from their type objects must still be
// the same type.
TEST_F(TypeObjectTest, BuiltinTypesConvertBackToEqualTypeCodes) {
    // The type codes returned here are static and must not be destroyed. Only the object and the
    // converted type code belong to the test, and both are released in each round.
    for (DDS_TypeCode *(*get)(void) : {DDS_String_get_typecode, DDS_KeyedString_get_typecode, DDS_Octets_get_typecode,
                                       DDS_KeyedOctets_get_typecode}) {
        const DDS_TypeCode *tc = get();
        DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(tc);
        ASSERT_NE(object, nullptr);
        DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
        ASSERT_NE(back, nullptr);
        Ex ex = DDS_TC_EXCEPTION_NONE;
        EXPECT_TRUE(DDS_TypeCode_equal(tc, back, &ex)) << DDS_TypeCode_name(tc, &ex);
        destroy(back);
        DDS_TypeObject_delete(object);
    }
    // Extensibility still tells structs apart.
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Name, member, id and bound are the same in both structs, so extensibility is the only thing
    // that can make them unequal.
    EXPECT_FALSE(DDS_TypeCode_equal(own(makeStruct("S", {{"s", string(10), 0}}, DDS_FINAL_EXTENSIBILITY)),
                                    own(makeStruct("S", {{"s", string(10), 0}}, DDS_MUTABLE_EXTENSIBILITY)), &ex));
}

TEST_F(TypeObjectTest, EquivalenceSeesEveryDifferenceTheTypeObjectCarries) {
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // The two structs are built separately, so the first comparison has to find them equivalent by
    // content and not by address.
    DDS_TypeCode *a = own(makeStruct("S", {{"s", string(10), 0}}));
    DDS_TypeCode *b = own(makeStruct("S", {{"s", string(10), 0}}));
    EXPECT_TRUE(DDS_TypeCode_equivalent(a, b, &ex));
    setMemberDefault(b, 0, "other");
    EXPECT_FALSE(DDS_TypeCode_equivalent(a, b, &ex));
    // Not being equivalent is a valid answer and leaves the exception at none. A null argument
    // also returns false, so only the exception tells the two apart.
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    EXPECT_FALSE(DDS_TypeCode_equivalent(nullptr, b, &ex));
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
    // A recursive type has a type object like any other.
    LogCapture log;
    // This node is not handed to own, so it is destroyed by hand below, after the type object made
    // from it.
    DDS_TypeCode *node = makeRecursiveNode();
    DDS_TypeObject *recursive = DDS_TypeObject_create_from_typecode(node);
    EXPECT_NE(recursive, nullptr);
    DDS_TypeObject_delete(recursive);
    destroy(node);
    // A valid type has a size above 0, which leaves 0 free to report a failure.
    EXPECT_GT(DDS_TypeCode_get_type_object_serialized_size(a, &ex), 0u);
    EXPECT_EQ(DDS_TypeCode_get_type_object_serialized_size(nullptr, &ex), 0u);
    EXPECT_EQ(ex, DDS_TC_EXCEPTION_BAD_PARAM);
}

TEST_F(TypeObjectTest, AssignabilityFollowsTheXTypesRules) {
    // Builds a struct that own keeps, so the rows of the table need no cleanup of their own.
    const auto S = [&](const char *name, std::initializer_list<StructMember> members, DDS_ExtensibilityKind ext) {
        return own(makeStruct(name, members, ext));
    };
    const DDS_ExtensibilityKind F = DDS_FINAL_EXTENSIBILITY;
    // The rows below that speak of appendable types use this kind.
    const DDS_ExtensibilityKind A = DDS_EXTENSIBLE_EXTENSIBILITY;
    const DDS_ExtensibilityKind M = DDS_MUTABLE_EXTENSIBILITY;
    // The two enumerations share their name and their labels and differ only in the value of Y, 1
    // against 2.
    DDS_TypeCode *enumA = own(makeEnum("E", {{"X", 0}, {"Y", 1}}));
    DDS_TypeCode *enumB = own(makeEnum("E", {{"X", 0}, {"Y", 2}}));
    // Each row asks whether the reader's type can be assigned from the writer's, so the order of
    // the two matters. The flags after a member's id are key and then optional. Several rows come
    // in pairs that show where a rule ends: a reader's bound of 10 takes a writer's 20 on a plain
    // member but not on a key, and an optional flag on one side is accepted only between the
    // mutable structs. New rows go at the end, because row 7 is used by its index below.
    const struct {
        const char *what;
        DDS_TypeCode *reader;
        DDS_TypeCode *writer;
        bool assignable;
    } cases[] = {
        {"same type", S("T", {{"a", &DDS_g_tc_long, 0}}, F), S("T", {{"a", &DDS_g_tc_long, 0}}, F), true},
        {"member added to appendable", S("T", {{"a", &DDS_g_tc_long, 0}}, A),
         S("T", {{"a", &DDS_g_tc_long, 0}, {"b", &DDS_g_tc_short, 1}}, A), true},
        {"member added to final", S("T", {{"a", &DDS_g_tc_long, 0}}, F),
         S("T", {{"a", &DDS_g_tc_long, 0}, {"b", &DDS_g_tc_short, 1}}, F), false},
        {"mutable members reordered", S("T", {{"a", &DDS_g_tc_long, 1}, {"b", string(5), 2}}, M),
         S("T", {{"b", string(5), 2}, {"a", &DDS_g_tc_long, 1}}, M), true},
        {"mutable member renamed", S("T", {{"a", &DDS_g_tc_long, 1}}, M), S("T", {{"z", &DDS_g_tc_long, 1}}, M), false},
        {"member type changed", S("T", {{"a", &DDS_g_tc_long, 0}}, A), S("T", {{"a", &DDS_g_tc_short, 0}}, A), false},
        {"narrowed bound", S("T", {{"s", string(10), 0}}, A), S("T", {{"s", string(20), 0}}, A), true},
        {"narrowed key bound", S("T", {{"s", string(10), 0, true}}, A), S("T", {{"s", string(20), 0, true}}, A), false},
        {"changed key", S("T", {{"a", &DDS_g_tc_long, 0, true}, {"b", &DDS_g_tc_long, 1}}, A),
         S("T", {{"a", &DDS_g_tc_long, 0}, {"b", &DDS_g_tc_long, 1, true}}, A), false},
        {"different enumeration", S("T", {{"e", enumA, 0}}, A), S("T", {{"e", enumB, 0}}, A), false},
        {"member optional on the writer only", S("T", {{"a", &DDS_g_tc_long, 0, true}, {"v", &DDS_g_tc_double, 1}}, A),
         S("T", {{"a", &DDS_g_tc_long, 0, true}, {"v", &DDS_g_tc_double, 1, false, true}}, A), false},
        {"member optional on the reader only", S("T", {{"v", &DDS_g_tc_double, 1, false, true}}, F),
         S("T", {{"v", &DDS_g_tc_double, 1}}, F), false},
        {"mutable member optional on one side", S("T", {{"v", &DDS_g_tc_double, 1, false, true}}, M),
         S("T", {{"v", &DDS_g_tc_double, 1}}, M), true},
        {"extensibility differs", S("T", {{"a", &DDS_g_tc_long, 0}}, A), S("T", {{"a", &DDS_g_tc_long, 0}}, M), false},
        {"union case changed",
         S("T", {{"u", own(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_long, {1}}}))}}, A),
         S("T", {{"u", own(makeUnion("U", &DDS_g_tc_long, -1, {{"a", &DDS_g_tc_double, {1}}}))}}, A), false},
    };
    for (const auto &c : cases) {
        Ex ex = DDS_TC_EXCEPTION_NONE;
        // The comparison with 0 turns the DDS boolean into a bool. The exception must stay at none
        // in every row, so that a refused pair is an answer and not an error.
        EXPECT_EQ(DDS_TypeCode_is_assignable_from(c.reader, c.writer, &ex) != 0, c.assignable) << c.what;
        EXPECT_EQ(ex, DDS_TC_EXCEPTION_NONE) << c.what;
    }
    // The type-consistency flags relax the rules.
    DDS_TypeObject *reader = DDS_TypeObject_create_from_typecode(cases[7].reader);
    DDS_TypeObject *writer = DDS_TypeObject_create_from_typecode(cases[7].writer);
    // Only the second of the four flags is set, and it alone is enough to make the refused pair
    // assignable.
    OVXCdrTypeObjectAssignabilityProperty relaxed = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE,
                                                     DDS_BOOLEAN_FALSE};
    EXPECT_TRUE(DDS_TypeObject_is_assignable_w_property(reader, writer, &relaxed));
    DDS_TypeObject_delete(reader);
    DDS_TypeObject_delete(writer);
}

TEST_F(TypeObjectTest, SerializeChecksItsBuffer) {
    LogCapture log;
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(own(makeStruct("S", {{"a", &DDS_g_tc_long}})));
    ASSERT_NE(object, nullptr);
    // With a null buffer the call fails and leaves the size at 3. It does not report the size
    // needed, which callers have to get from get_serialized_size.
    DDS_UnsignedLong size = 3;
    EXPECT_EQ(DDS_TypeObject_serialize(object, nullptr, &size), DDS_RETCODE_ERROR);
    EXPECT_EQ(size, 3u);
    std::vector<char> buffer(DDS_TypeObject_get_serialized_size(object));
    // One octet too few is refused and the exact size is accepted. The size is set again before
    // each call because serialize takes it by pointer and may change it.
    size = static_cast<DDS_UnsignedLong>(buffer.size() - 1);
    EXPECT_EQ(DDS_TypeObject_serialize(object, buffer.data(), &size), DDS_RETCODE_ERROR);
    size = static_cast<DDS_UnsignedLong>(buffer.size());
    EXPECT_EQ(DDS_TypeObject_serialize(object, buffer.data(), &size), DDS_RETCODE_OK);
    DDS_TypeObject_delete(object);
    // Nothing is checked after these two calls: deleting null just has to return without a crash.
    DDS_TypeObject_delete(nullptr);
    DDS_TypeObjectV2_delete(nullptr);
}

TEST(TypeIdTest, OrderAndLibraryLookup) {
    DDS_TypeId a{};
    DDS_TypeId b{};
    // The kind decides first: 2 is below 14, so a sorts before b although its value 9 is greater
    // than b's id 0.
    a.kind = 2;
    a.value.primitive_kind = 9;
    b.kind = 14;
    b.value.id = 0;
    EXPECT_EQ(DDS_TypeId_compare(&a, &b), -1);
    // With equal kinds the ids decide, compared as unsigned numbers. As a signed value, a's id
    // would be -1 and would sort before 1.
    a.kind = 14;
    a.value.id = 0xFFFFFFFFFFFFFFFFull;
    b.value.id = 1;
    EXPECT_EQ(DDS_TypeId_compare(&a, &b), 1);
    // With the same kind and the same primitive kind the two are equal, which gives 0.
    a.kind = b.kind = 5;
    a.value.primitive_kind = b.value.primitive_kind = 3;
    EXPECT_EQ(DDS_TypeId_compare(&a, &b), 0);

    // The three libraries form a chain: top holds a module for outer, outer holds a module for
    // inner, and inner holds the type. The lookup has to descend through two modules to reach it.
    DDS_TypeObjectLibrary inner = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeObjectLibrary outer = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeObjectLibrary top = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&inner, 1, 1));
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&outer, 1, 1));
    ASSERT_TRUE(DDS_TypeLibraryElementSeq_ensure_length(&top, 1, 1));
    DDS_TypeLibraryElement *t = DDS_TypeLibraryElementSeq_get_reference(&inner, 0);
    t->kind = 15;
    // The kind is set on the element and again in its type id; the wanted id below matches the
    // latter in both kind and id.
    t->value.type.type_id.kind = 15;
    t->value.type.type_id.value.id = 42;
    DDS_TypeLibraryElement *m1 = DDS_TypeLibraryElementSeq_get_reference(&outer, 0);
    m1->kind = DDS_TYPE_LIBRARY_ELEMENT_MODULE_KIND;
    m1->value.module.library = &inner;
    DDS_TypeLibraryElement *m2 = DDS_TypeLibraryElementSeq_get_reference(&top, 0);
    m2->kind = DDS_TYPE_LIBRARY_ELEMENT_MODULE_KIND;
    m2->value.module.library = &outer;
    DDS_TypeId wanted{};
    wanted.kind = 15;
    wanted.value.id = 42;
    // The result is the address of the element inside inner and not a copy, so it is valid only as
    // long as inner is.
    EXPECT_EQ(DDS_TypeObjectLibrary_find_type(&top, &wanted), t);
    wanted.value.id = 43;
    // Id 43 differs from the stored 42 only in the id, so a match on the kind alone would be
    // caught here.
    EXPECT_EQ(DDS_TypeObjectLibrary_find_type(&top, &wanted), nullptr);
    // Each library is finalized on its own, because finalizing a sequence with module elements
    // does not release the libraries they point to.
    DDS_TypeLibraryElementSeq_finalize(&inner);
    DDS_TypeLibraryElementSeq_finalize(&outer);
    DDS_TypeLibraryElementSeq_finalize(&top);
}

}  // namespace

namespace {

TEST(TypeObjectGlobalListTest, TypesDifferingOnlyInAStringDefaultGetTwoEntries) {
    Owned own;
    Ex ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *str = own(DDS_TypeCodeFactory_create_string_tc(factory(), 16, &ex));
    // The three structs have the same name and member and share one string type, so the defaults
    // set below are their only difference: a and c agree, b does not.
    DDS_TypeCode *a = own(makeStruct("D", {{"s", str, 0}}));
    DDS_TypeCode *b = own(makeStruct("D", {{"s", str, 0}}));
    DDS_TypeCode *c = own(makeStruct("D", {{"s", str, 0}}));
    setMemberDefault(a, 0, "first");
    setMemberDefault(b, 0, "second");
    setMemberDefault(c, 0, "first");
    DDS_TypeCodeFactory *f = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeFactoryTypeCodeData *ea =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, nullptr, 0, 0, nullptr, a, nullptr, nullptr);
    DDS_TypeCodeFactoryTypeCodeData *eb =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, nullptr, 0, 0, nullptr, b, nullptr, nullptr);
    DDS_Boolean listed = DDS_BOOLEAN_FALSE;
    // Only this call asks whether the type was already listed. It was, since c has the same
    // content as a, although it is another type code.
    DDS_TypeCodeFactoryTypeCodeData *ec =
        DDS_TypeCodeFactory_assert_tc_in_global_list(f, &listed, 0, 0, nullptr, c, nullptr, nullptr);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_NE(ea, eb);
    EXPECT_EQ(ea, ec);
    EXPECT_TRUE(listed);
    // There is one removal for each assert. Since ec and ea are the same entry, that entry is
    // removed twice, and it still has to be valid after the first removal.
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, ec);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, eb);
    DDS_TypeCodeFactory_remove_tc_from_global_list(f, ea);
}

}  // namespace

namespace {

TEST(TypeObjectAllocationTest, FailedAllocationsLeaveNothingBehind) {
    Owned own;
    // Inner is reached twice from Outer, as a key member and as the element of a sequence, so
    // failures also hit the handling of nested types.
    DDS_TypeCode *inner = own(makeStruct("Inner", {{"x", &DDS_g_tc_short, 0}}));
    DDS_TypeCode *tc = own(makeStruct("Outer", {{"i", inner, 0, true}, {"v", own(makeSequence(4, inner)), 1}}));
    LogCapture log;
    bool succeeded = false;
    // Each round lets a later allocation fail: n = 1 hits the first one, n = 2 the second, and so
    // on until n is past the last one and both calls succeed. The limit of 400 ends the loop if
    // that never happens, and the check after it then fails.
    for (long n = 1; n < 400 && !succeeded; ++n) {
        // The count is taken after the type codes are built and before failures are switched on,
        // so it covers just what this round allocates.
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        OVXOsapiHeap_failAfter(n);
        DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(tc);
        // The conversion runs only if the object was built, and the countdown continues from one
        // call into the other, so higher values of n reach failures inside the conversion.
        DDS_TypeCode *back = object != nullptr ? DDS_TypeObject_convert_to_typecode(object) : nullptr;
        // Failures are switched off before anything is compared or released, so the rest of the
        // round allocates normally.
        OVXOsapiHeap_failAfter(0);
        succeeded = back != nullptr;
        if (succeeded) {
            Ex ex = DDS_TC_EXCEPTION_NONE;
            EXPECT_TRUE(DDS_TypeCode_equal(tc, back, &ex));
        }
        // After a failed round back is null here, so destroy has to accept null, while the object
        // is tested before it is deleted.
        destroy(back);
        if (object != nullptr) {
            DDS_TypeObject_delete(object);
        }
        // Equal counts mean that the failed call released whatever it had allocated before the
        // failure. The message names the n at which a block was left over.
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before) << "failing allocation " << n;
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
