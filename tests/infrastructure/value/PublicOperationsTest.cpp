// Public operations that other parts of the system call on values: the
// coherent-set record's equality, the filling step of a delimited string,
// the per-policy counts from the core's record and type matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/pres/Status.h"
#include "dds_c/dds_c.h"
#include "support/LogCapture.h"

namespace {

// Null counts as a value here: two null pointers are equal, while a record never equals null.
TEST(CoherentSetInfo, EqualityComparesEveryField) {
    DDS_CoherentSetInfo a = DDS_COHERENTSETINFO_DEFAULT;
    a.group_guid.value[3] = 7;
    a.coherent_set_sequence_number = {1, 2};
    a.group_coherent_set_sequence_number = {3, 4};
    a.flags = 1;
    EXPECT_TRUE(DDS_CoherentSetInfo_equals(&a, &a));
    EXPECT_TRUE(DDS_CoherentSetInfo_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_CoherentSetInfo_equals(&a, nullptr));
    DDS_CoherentSetInfo b = a;
    EXPECT_TRUE(DDS_CoherentSetInfo_equals(&a, &b));
    // Each entry flips one bit in one field. Octet 15 is the last of the GUID, so a comparison
    // that stops early fails here. One sequence number changes in its low half and the other in
    // its high half, and flags goes from 1 to 3.
    void (*const changes[])(DDS_CoherentSetInfo &) = {
        [](DDS_CoherentSetInfo &x) { x.group_guid.value[15] ^= 1; },
        [](DDS_CoherentSetInfo &x) { x.coherent_set_sequence_number.low ^= 1; },
        [](DDS_CoherentSetInfo &x) { x.group_coherent_set_sequence_number.high ^= 1; },
        [](DDS_CoherentSetInfo &x) { x.flags ^= 2; },
    };
    for (auto change : changes) {
        // Starting again from a copy of a keeps the changes from piling up, so only the field
        // under test can explain the inequality.
        b = a;
        change(b);
        EXPECT_FALSE(DDS_CoherentSetInfo_equals(&a, &b));
    }
}

TEST(StringSeqTokenize, FillsTheGivenElementsOwnedOrLent) {
    DDS_StringSeq owned = DDS_SEQUENCE_INITIALIZER;
    // The filling step writes into elements that already exist and does not grow the sequence, so
    // the length must be set first.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&owned, 3, 3));
    // Adjacent delimiters give an empty token: "ab;;c" splits into "ab", "" and "c", which uses up
    // exactly the three elements.
    ASSERT_EQ(DDS_StringSeq_tokenize_source_string(&owned, "ab;;c", ';', 3), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_StringSeq_get(&owned, 0), "ab");
    EXPECT_STREQ(DDS_StringSeq_get(&owned, 1), "");
    EXPECT_STREQ(DDS_StringSeq_get(&owned, 2), "c");

    // A lent buffer takes the tokens into its own strings when they fit.
    char first[4] = "xxx";
    // Room for one character and the terminator: "d" fits, but "de" needs three bytes and does
    // not.
    char second[2] = "y";
    char *strings[2] = {first, second};
    DDS_StringSeq lent = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&lent, strings, 2, 2));
    EXPECT_EQ(DDS_StringSeq_tokenize_source_string(&lent, "abc,d", ',', 2), DDS_RETCODE_OK);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(second, "d");
    {
        LogCapture log;
        // The first token would fit in its four bytes, but the second is too long for its two. A
        // lent string cannot be reallocated, so the call fails as a whole.
        EXPECT_EQ(DDS_StringSeq_tokenize_source_string(&lent, "a,de", ',', 2), DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_STREQ(second, "d");  // nothing written
        EXPECT_EQ(DDS_StringSeq_tokenize_source_string(&owned, nullptr, ',', 1), DDS_RETCODE_BAD_PARAMETER);
        // Asking for four tokens in a sequence of length three is refused as a bad parameter,
        // although the source holds just one token.
        EXPECT_EQ(DDS_StringSeq_tokenize_source_string(&owned, "a", ',', 4), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("string sequence element"));
    }
    // The loan ends before the local arrays go out of scope; the owned sequence has its own
    // strings to release.
    ASSERT_TRUE(DDS_StringSeq_unloan(&lent));
    DDS_StringSeq_finalize(&owned);
}

TEST(QosPolicyCountSeq, CountsFromTheCoreRecordInSlotOrder) {
    PRESIncompatibleQosStatus in{};
    in.lastPolicyId = 11;
    in.policies[0] = {11, 3};
    in.policies[4] = {2, 0};
    // Three slots are filled but slot 4 has a zero count, so the result has two entries: slot 0
    // and then slot 7. Gaps between used slots are closed up.
    in.policies[7] = {12, 1};
    DDS_QosPolicyCountSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq, &in), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&seq), 2);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq, 0).policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq, 0).count, 3);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get(&seq, 1).policy_id, DDS_DESTINATIONORDER_QOS_POLICY_ID);
    // No last policy: empty whatever the slots hold.
    in.lastPolicyId = 0;
    // The sequence still holds two entries from the call above, so an empty result means that the
    // call shortened it.
    ASSERT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&seq, &in), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosPolicyCountSeq_get_length(&seq), 0);
    // A lent buffer below the record's slots cannot take them.
    in.lastPolicyId = 11;
    // The two policies with a non-zero count would fit in two elements. The call still fails,
    // because room is demanded for the slots and not for the entries in use.
    DDS_QosPolicyCount buffer[2];
    DDS_QosPolicyCountSeq lent = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_QosPolicyCountSeq_loan_contiguous(&lent, buffer, 0, 2));
    LogCapture log;
    EXPECT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(&lent, &in), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("unable to resize sequence"));
    EXPECT_EQ(DDS_QosPolicyCountSeq_from_presentation_sequence(nullptr, &in), DDS_RETCODE_BAD_PARAMETER);
    // The failed call leaves the loan in place, so it still has to be returned.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_unloan(&lent));
    DDS_QosPolicyCountSeq_finalize(&seq);
}

TEST(TypeConsistency, MatchTypesByNamesObjectsOrAssignability) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *narrow = DDS_TypeCodeFactory_create_struct_tc(factory, "Point", nullptr, &ex);
    // Both structs are named "Point" and differ only in the extra member y, so the name inside the
    // type cannot tell them apart.
    DDS_TypeCode *wide = DDS_TypeCodeFactory_create_struct_tc(factory, "Point", nullptr, &ex);
    ASSERT_NE(narrow, nullptr);
    ASSERT_NE(wide, nullptr);
    DDS_TypeCode_add_member(narrow, "x", DDS_TYPECODE_MEMBER_ID_INVALID,
                            DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_TypeCode_add_member(wide, "x", DDS_TYPECODE_MEMBER_ID_INVALID,
                            DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    DDS_TypeCode_add_member(wide, "y", DDS_TYPECODE_MEMBER_ID_INVALID,
                            DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), DDS_TYPECODE_MEMBER_REQUIRED,
                            &ex);
    ASSERT_EQ(ex, DDS_TC_EXCEPTION_NONE);
    DDS_TypeObject *first = DDS_TypeObject_create_from_typecode(narrow);
    // A second object built from the same type code has another address but equal content, which
    // shows that matching does not rest on pointer identity.
    DDS_TypeObject *same = DDS_TypeObject_create_from_typecode(narrow);
    DDS_TypeObject *other = DDS_TypeObject_create_from_typecode(wide);
    ASSERT_TRUE(first != nullptr && same != nullptr && other != nullptr);

    DDS_TypeConsistencyEnforcementQosPolicy policy{};
    policy.kind = DDS_DISALLOW_TYPE_COERCION;
    // With a type object missing on either side, the registered names decide: "A" with "A"
    // matches, and "A" with "B" does not.
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", nullptr, "A", other));
    EXPECT_FALSE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", first, "B", nullptr));
    // Once both objects are present they outweigh the names. Equal objects match under the names
    // "A" and "B", and different ones fail under the same name "A".
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", first, "B", same));
    EXPECT_FALSE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", first, "A", other));
    policy.kind = DDS_ALLOW_TYPE_COERCION;
    // With coercion allowed, the answer for unequal objects is whatever assignability says. The
    // argument order matters, since assignability need not be symmetric.
    EXPECT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", first, "A", other),
              DDS_TypeObject_is_assignable(first, other));
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_match_types(&policy, "A", first, "B", same));

    DDS_TypeObject_delete(first);
    DDS_TypeObject_delete(same);
    DDS_TypeObject_delete(other);
    // Type codes go back through the factory that created them; the primitive member types were
    // only borrowed from it and are not deleted here.
    DDS_TypeCodeFactory_delete_tc(factory, narrow, &ex);
    DDS_TypeCodeFactory_delete_tc(factory, wide, &ex);
}

}  // namespace
