// The property, tag and binary-property sequences and the conversions to
// and from the core's property list.
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "core/pres/Property.h"
#include "core/reda/FastBufferPool.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/property/PropertyTestSupport.h"

namespace {

// The two sequence types treat the flag differently on copy: a property takes it from the source,
// while a binary property keeps the one its destination element already has.
TEST(PropertySeq, CopyCarriesPropagateButBinaryCopyKeepsTheDestinationFlag) {
    Policy source{{"a", "1"}};
    DDS_PropertySeq_get_reference(&source.p.value, 0)->propagate = DDS_BOOLEAN_TRUE;
    Policy copy;
    ASSERT_NE(DDS_PropertySeq_copy(&copy.p.value, &source.p.value), nullptr);
    EXPECT_TRUE(copy.at(0).propagate);

    DDS_BinaryPropertySeq from;
    DDS_BinaryPropertySeq to;
    DDS_BinaryPropertySeq_initialize(&from);
    DDS_BinaryPropertySeq_initialize(&to);
    ASSERT_TRUE(DDS_BinaryPropertySeq_ensure_length(&from, 1, 1));
    // The destination gets its element beforehand, with the flag false, so a flag taken over from
    // the source would show up as true.
    ASSERT_TRUE(DDS_BinaryPropertySeq_ensure_length(&to, 1, 1));
    DDS_BinaryProperty_t *f = DDS_BinaryPropertySeq_get_reference(&from, 0);
    EXPECT_STREQ(f->name, "");  // a new element has an empty name, not NULL
    EXPECT_FALSE(f->propagate);
    // The name is replaced through the string function and not by plain assignment, because the
    // new element already holds an empty string.
    DDS_String_replace(&f->name, "blob");
    f->propagate = DDS_BOOLEAN_TRUE;
    const DDS_Octet bytes[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&f->value, bytes, 3));
    ASSERT_NE(DDS_BinaryPropertySeq_copy(&to, &from), nullptr);
    const DDS_BinaryProperty_t *t = DDS_BinaryPropertySeq_get_reference(&to, 0);
    EXPECT_STREQ(t->name, "blob");
    // The octets do travel with the copy; of the three fields only the flag is left out.
    EXPECT_TRUE(DDS_OctetSeq_equals(&t->value, &f->value));
    EXPECT_FALSE(t->propagate);
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&from));
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&to));
}

TEST(PropertySeq, FinalizingBinaryPropertiesUnloansLoanedOctets) {
    // The known pattern lets the last check see whether finalizing has written into the lent
    // buffer.
    DDS_Octet lent[4] = {9, 9, 9, 9};
    DDS_BinaryPropertySeq seq;
    DDS_BinaryPropertySeq_initialize(&seq);
    ASSERT_TRUE(DDS_BinaryPropertySeq_ensure_length(&seq, 1, 2));
    DDS_OctetSeq *value = &DDS_BinaryPropertySeq_get_reference(&seq, 0)->value;
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(value, lent, 4, 4));
    // Taken after the loan is in place, so a lower count after finalizing means that the
    // sequence's own storage was released, not just the loan dropped.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&seq));  // would crash freeing the stack buffer
    EXPECT_LT(OVXOsapiHeap_getLiveBlockCount(), live);
    EXPECT_EQ(lent[0], 9);
}

TEST(PropertySeq, GrowingOverAnUnfilledElementFails) {
    DDS_PropertySeq seq;
    DDS_PropertySeq_initialize(&seq);
    ASSERT_TRUE(DDS_PropertySeq_set_length(&seq, 1));  // slot 0 has NULL strings
    LogCapture log;
    // Growing from a maximum of 1 to 5 has to copy slot 0 into new storage, and the element copy
    // refuses a null name. The whole call then fails and the old maximum of 1 stays.
    EXPECT_FALSE(DDS_PropertySeq_ensure_length(&seq, 3, 5));
    EXPECT_TRUE(log.contains("Bad parameter: from->name"));
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&seq), 1);
    DDS_PropertySeq_finalize(&seq);
}

TEST(PropertySeq, CopyElementNeedsBothStrings) {
    // The destination starts with allocated strings, since the failing copy releases them. String
    // literals would not do here.
    DDS_Property_t to{DDS_String_dup("old"), DDS_String_dup("old"), DDS_BOOLEAN_FALSE};
    // The source is only read, which is why literals with their const cast away are enough.
    const DDS_Property_t noValue{const_cast<char *>("n"), nullptr, DDS_BOOLEAN_TRUE};
    LogCapture log;
    EXPECT_EQ(DDS_PropertySeq_copy_element(&to, &noValue), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: from->value"));
    EXPECT_EQ(to.name, nullptr);  // emptied, not half-copied
    EXPECT_EQ(to.value, nullptr);
}

TEST(TagSeq, EqualsComparesNamesAndValuesNullSafely) {
    Tags a;
    Tags b;
    DDS_DataTagQosPolicyHelper_add_tag(&a.p, "t", "1");
    DDS_DataTagQosPolicyHelper_add_tag(&b.p, "t", "1");
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&a.p, &b.p));
    DDS_Tag *tag = DDS_TagSeq_get_reference(&b.p.tags, 0);
    DDS_String_free(tag->value);
    tag->value = nullptr;
    // A null value on one side only makes the tags unequal, without being dereferenced.
    EXPECT_FALSE(DDS_DataTagQosPolicy_equals(&a.p, &b.p));
    // Now the lengths differ as well, 2 against 1, which also means unequal.
    DDS_DataTagQosPolicyHelper_add_tag(&b.p, "u", "2");
    EXPECT_FALSE(DDS_DataTagQosPolicy_equals(&a.p, &b.p));
}

TEST(NameValueSupport, LookupOfNullNameOrInEmptySequence) {
    DDS_TagSeq tags;
    DDS_TagSeq_initialize(&tags);
    LogCapture log;
    EXPECT_EQ(DDS_TagSeq_lookup_element(&tags, "a"), nullptr);
    // Has to be checked before the next call: a name missing from an empty sequence is a silent
    // miss, whereas a null name is logged as an error.
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(DDS_TagSeq_lookup_element(&tags, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: name"));
}

TEST(NameValueSupport, ToTheCoreSharesStrings) {
    Policy policy{{"a", "1"}, {"b", "2"}};
    DDS_PropertySeq_get_reference(&policy.p.value, 1)->propagate = DDS_BOOLEAN_TRUE;
    PRESSequenceProperty core{};
    ASSERT_EQ(DDS_PropertySeq_to_presentation_sequence(&policy.p.value, &core), 0);
    // The core list takes over the capacity of the sequence, not just its length. Adding the first
    // property had reserved ten slots for the two in use.
    EXPECT_EQ(core.maximum, 10);
    EXPECT_EQ(core.length, 2);
    // Equal addresses show that the core list borrows the strings. The policy must therefore
    // outlive it, and only the element array may be freed afterwards.
    EXPECT_EQ(core.elements[0].name, policy.at(0).name);
    EXPECT_EQ(core.elements[1].value, policy.at(1).value);
    EXPECT_EQ(core.elements[0].propagate, 0);
    EXPECT_EQ(core.elements[1].propagate, 1);
    // Back from a core list wrapping the sequence's own buffer: nothing changes.
    PRESSequenceProperty wrap{10, 2, reinterpret_cast<PRESProperty *>(policy.p.value.contiguous_buffer), nullptr, 0};
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, &wrap), 0);
    EXPECT_STREQ(policy.at(1).name, "b");
    OVXOsapiHeap_freeArray(core.elements);

    Tags tags;
    DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "t", "v");
    ASSERT_EQ(DDS_TagSeq_to_presentation_sequence(&tags.p.tags, &core), 0);
    // A tag has no propagate flag, so its core element gets 0.
    EXPECT_EQ(core.elements[0].propagate, 0);
    OVXOsapiHeap_freeArray(core.elements);

    Policy empty;
    // The list still holds the pointer freed just above. Converting an empty sequence must
    // overwrite it with null and set the maximum to 0, with no array for the caller to free.
    ASSERT_EQ(DDS_PropertySeq_to_presentation_sequence(&empty.p.value, &core), 0);
    EXPECT_EQ(core.elements, nullptr);
    EXPECT_EQ(core.maximum, 0);
}

TEST(NameValueSupport, RoundTripThroughTheCoreKeepsEverything) {
    // The empty value of "b" has to come back as an empty string, which is not the same as a null
    // one.
    Policy policy{{"a", "1"}, {"b", ""}, {"c", "3"}};
    DDS_PropertySeq_get_reference(&policy.p.value, 2)->propagate = DDS_BOOLEAN_TRUE;
    PRESSequenceProperty core{};
    ASSERT_EQ(DDS_PropertySeq_to_presentation_sequence(&policy.p.value, &core), 0);
    // Starts with an unrelated element, which the conversion must replace and not append to.
    Policy back{{"stale", "x"}};
    ASSERT_EQ(DDS_PropertySeq_from_presentation_sequence(&back.p.value, &core), 0);
    // Freed before the comparison, so the result cannot depend on the core array.
    OVXOsapiHeap_freeArray(core.elements);
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&back.p, &policy.p, DDS_BOOLEAN_FALSE));
}

TEST(NameValueSupport, FromTheCoreCopiesAndReportsMissingStrings) {
    PRESProperty elements[3] = {{const_cast<char *>("a"), const_cast<char *>("1"), 1},
                                {const_cast<char *>("b"), const_cast<char *>("2"), 0},
                                {const_cast<char *>("c"), nullptr, 0}};
    // The maximum is 3 but the length is 2, so the third element with its null value lies outside
    // the list and must not be read.
    PRESSequenceProperty core{3, 2, elements, nullptr, 0};
    Policy policy;
    ASSERT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, &core), 0);
    EXPECT_EQ(policy.names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(policy.at(0).name, elements[0].name);
    EXPECT_TRUE(policy.at(0).propagate);

    // Brings the element without a value into range. The conversion now fails at index 2, and that
    // element is left with a null value.
    core.length = 3;
    LogCapture log;
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, &core), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("Bad parameter: from->value"));
    EXPECT_EQ(policy.at(2).value, nullptr);

    // A core list of length 0 is valid input and empties the sequence, even after the failure
    // above.
    core.length = 0;
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, &core), 0);
    EXPECT_EQ(policy.length(), 0);
}

TEST(NameValueSupport, FromTheCoreIntoATooSmallLoanChangesNothing) {
    PRESProperty elements[3] = {{const_cast<char *>("a"), const_cast<char *>("1"), 0},
                                {const_cast<char *>("b"), const_cast<char *>("2"), 0},
                                {const_cast<char *>("c"), const_cast<char *>("3"), 0}};
    PRESSequenceProperty core{3, 3, elements, nullptr, 0};
    DDS_Tag buffer[2] = {};
    DDS_TagSeq tags;
    DDS_TagSeq_initialize(&tags);
    DDS_TagSeq_loan_contiguous(&tags, buffer, 0, 2);
    LogCapture log;
    // Three elements cannot fit into a loan of two. The space is checked before anything is
    // copied, so the length stays 0 and the first slot stays untouched.
    EXPECT_EQ(DDS_TagSeq_from_presentation_sequence(&tags, &core), 1);
    EXPECT_TRUE(log.contains("not enough space in sequence"));
    EXPECT_EQ(DDS_TagSeq_get_length(&tags), 0);
    EXPECT_EQ(buffer[0].name, nullptr);
    DDS_TagSeq_unloan(&tags);
}

TEST(NameValueSupport, PoolLoanRoundTripFreesEveryString) {
    // One pool buffer holds four elements, matching the maximum of 4 passed with the loan below.
    REDAFastBufferPool *pool = REDAFastBufferPool_new(4 * sizeof(DDS_Property_t));
    ASSERT_NE(pool, nullptr);
    PRESProperty elements[2] = {{const_cast<char *>("a"), const_cast<char *>("1"), 0},
                                {const_cast<char *>("b"), const_cast<char *>("2"), 1}};
    PRESSequenceProperty core{2, 2, elements, nullptr, 0};
    // Counted after the pool exists but before the loan, so the pool's own blocks are part of the
    // baseline.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    DDS_PropertySeq seq;
    DDS_PropertySeq_initialize(&seq);
    ASSERT_TRUE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&seq, &core, pool, 4));
    // The sequence only borrows the pool's buffer, so it must go back through the matching return
    // call.
    EXPECT_FALSE(DDS_PropertySeq_has_ownership(&seq));
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&seq, 1)->value, "2");
    // A shortened loan still gives back the strings beyond its length.
    DDS_PropertySeq_set_length(&seq, 0);
    DDS_PropertySeq_return_loan_to_pool(&seq, pool);
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&seq));
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&seq), 0);
    EXPECT_EQ(REDAFastBufferPool_getOutstandingBufferCount(pool), 0u);
    // The one block above the baseline is the buffer. Had the four strings of the two elements
    // leaked, the count would be five above it.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live + 1);  // the pooled buffer, kept for reuse

    Policy owned{{"x", "y"}};
    // Returning must check ownership first: a sequence that owns its storage never got it from the
    // pool.
    DDS_PropertySeq_return_loan_to_pool(&owned.p.value, pool);  // not a loan: left alone
    EXPECT_EQ(owned.length(), 1);
    REDAFastBufferPool_delete(pool);
}

TEST(NameValueSupport, NullArgumentsAreRefused) {
    Policy policy{{"a", "1"}};
    // Claims two elements but has no array, so a conversion that trusted the length would read
    // through a null pointer.
    PRESSequenceProperty noElements{2, 2, nullptr, nullptr, 0};
    LogCapture log;
    EXPECT_EQ(DDS_PropertySeq_to_presentation_sequence(&policy.p.value, nullptr), 1);
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, nullptr), 1);
    EXPECT_EQ(DDS_PropertySeq_from_presentation_sequence(&policy.p.value, &noElements), 1);
    EXPECT_EQ(DDS_PropertySeq_copy_element(nullptr, &policy.at(0)), nullptr);
    EXPECT_FALSE(DDS_PropertySeq_from_presentation_sequence_loan_from_pool(&policy.p.value, &noElements, nullptr, 4));
    // Five calls are refused, yet the message is expected four times, so adding or removing a
    // logged check changes this number.
    EXPECT_EQ(log.count("Bad parameter"), 4u);
    EXPECT_EQ(policy.length(), 1);
}

TEST(NameValueSupport, SetupLaysOutTheCoreListInOneBlock) {
    PRESSequenceProperty core{};
    ASSERT_EQ(DDS_PropertySeq_setup_presentation_qosI(&core, 4, 100), 0);
    EXPECT_EQ(core.maximum, 4);
    EXPECT_EQ(core.length, 0);
    // The string area begins right behind the last of the 4 elements, within the same allocation.
    EXPECT_EQ(core.stringBuffer, reinterpret_cast<char *>(core.elements + 4));
    EXPECT_EQ(core.stringBufferSize, 100u);
    // The slots start out with null names although the list is still empty.
    EXPECT_EQ(core.elements[3].name, nullptr);
    // Freeing the elements also releases the 100 bytes of string space, which must not be freed
    // separately.
    OVXOsapiHeap_freeArray(core.elements);
}

}  // namespace
