// The property policy: the core helpers, growth, equality, consistency and
// the XML writer.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/property/PropertyTestSupport.h"

namespace {

using Names = std::vector<std::string>;

// The refused add must leave the stored value alone, so the element still reads "1" and not the
// "2" that was passed in.
TEST(PropertyHelper, AddRefusesAnExistingNameAndKeepsOneElement) {
    Policy policy{{"a", "1"}};
    LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "a", "2", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("ELEMENT 'a' ALREADY EXISTS"));
    EXPECT_TRUE(log.contains("Add property: a"));
    ASSERT_EQ(policy.length(), 1);
    EXPECT_STREQ(policy.at(0).value, "1");
}

// Overwriting happens in the element's own slot: "b" stays at index 1 between its neighbours,
// while its value and propagate flag both take the new settings.
TEST(PropertyHelper, AssertReplacesValueAndPropagateInPlace) {
    Policy policy{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy.p, "b", "twenty", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(policy.names(), (Names{"a", "b", "c"}));
    EXPECT_STREQ(policy.at(1).value, "twenty");
    EXPECT_TRUE(policy.at(1).propagate);
    // A new name is appended.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy.p, "d", "4", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(policy.names(), (Names{"a", "b", "c", "d"}));
}

// The first add reserves 10 slots and the next 9 fill them. The eleventh finds the sequence full
// and raises the maximum to 20.
TEST(PropertyHelper, GrowsTenElementsAtATime) {
    Policy policy;
    // Eight bytes are enough, since the longest name, "p10", takes four with its terminator.
    char name[8];
    for (int i = 0; i < 11; ++i) {
        std::snprintf(name, sizeof(name), "p%d", i);
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, name, "v", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        if (i == 0) {
            EXPECT_EQ(DDS_PropertySeq_get_maximum(&policy.p.value), 10);
        }
    }
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&policy.p.value), 20);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&policy.p), 11);
    // "p10" is the element that forced the growth, so finding it shows that the add was completed
    // in the enlarged sequence.
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy.p, "p10")->value, "v");
}

TEST(PropertyHelper, AddToALoanedFullSequenceFailsWithoutChange) {
    DDS_Property_t buffer[1] = {};
    // A plain policy is used instead of the Policy helper because its sequence is set up by hand
    // on a stack buffer, and the test does its own cleanup at the end.
    DDS_PropertyQosPolicy policy;
    DDS_PropertySeq_initialize(&policy.value);
    ASSERT_TRUE(DDS_PropertySeq_loan_contiguous(&policy.value, buffer, 0, 1));
    // The loan has a maximum of 1, so the first property fits into the lent slot without any
    // growth.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, "a", "1", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    LogCapture log;
    // The second property would need a larger buffer, which a loaned sequence cannot get. The call
    // fails and the length stays at 1.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, "b", "2", DDS_BOOLEAN_FALSE), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Failed to set length"));
    EXPECT_EQ(DDS_PropertySeq_get_length(&policy.value), 1);
    // The strings were allocated by the successful add and sit in the caller's buffer, so they are
    // freed here while the buffer still refers to them, before the loan ends.
    DDS_String_free(buffer[0].name);
    DDS_String_free(buffer[0].value);
    DDS_PropertySeq_unloan(&policy.value);
}

TEST(PropertyHelper, FailedStringCopyRestoresTheLengthAndLeaksNothing) {
    Policy policy{{"a", "1"}};
    // The baseline is taken once "a" is stored. Its add already reserved ten slots, so adding "b"
    // allocates nothing but its two strings, and any block above this number is a leak.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    for (long n = 1; n <= 2; ++n) {  // the name copy, then the value copy
        // Makes the n-th allocation from here fail: with 1 the name copy fails at once, with 2 the
        // name is copied first and has to be released when the value copy fails.
        OVXOsapiHeap_failAfter(n);
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "b", "2", DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OUT_OF_RESOURCES);
        // Switches the failure off again before the checks, so that it cannot hit a later
        // allocation.
        OVXOsapiHeap_failAfter(0);
        EXPECT_EQ(policy.length(), 1);
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    }
}

// Each refused call names the argument at fault in the log, and the return value depends on the
// kind of call: a return code, -1 for a count or index, or a null pointer.
TEST(PropertyHelper, BadParameters) {
    Policy policy;
    LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(nullptr, "a", "1", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: policy"));
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, nullptr, "1", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: name"));
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&policy.p, "a", nullptr, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: value"));
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy.p, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(nullptr), -1);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(nullptr, "a"), nullptr);
    EXPECT_TRUE(log.contains("Provided policy does not exist."));
    // The last argument, the place for the found element, is optional. The -1 comes from the
    // missing name, as the log message confirms.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_index(&policy.p, nullptr, nullptr), -1);
    EXPECT_TRUE(log.contains("Provided name does not exist."));
    // None of the refused calls may have left a half-made element behind.
    EXPECT_EQ(policy.length(), 0);
}

TEST(PropertyHelper, RemoveKeepsTheOrderAndIsSilentWhenAbsent) {
    Policy policy{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // Only the last element gets the flag, so the test can tell whether the flag moves along with
    // the strings when "c" shifts from index 2 to index 1.
    DDS_PropertySeq_get_reference(&policy.p.value, 2)->propagate = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy.p, "b"), DDS_RETCODE_OK);
    EXPECT_EQ(policy.names(), (Names{"a", "c"}));
    EXPECT_STREQ(policy.at(1).value, "3");
    EXPECT_TRUE(policy.at(1).propagate);
    LogCapture log;
    // An absent name is an ordinary outcome for the caller to handle: it yields a return code but
    // no log message, and so does removal from an empty policy.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy.p, "zz"), DDS_RETCODE_PRECONDITION_NOT_MET);
    Policy empty;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&empty.p, "a"), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(log.count(), 0u);
}

// Lookups stop at the first empty slot; removal skips it.
TEST(PropertyHelper, EmptySlotHidesLaterNamesFromLookupButNotFromRemoval) {
    Policy policy{{"a", "1"}, {"hole", "x"}, {"c", "3"}};
    DDS_Property_t *hole = DDS_PropertySeq_get_reference(&policy.p.value, 1);
    // The name is freed before the pointer is cleared, otherwise the string would leak. A null
    // name is what marks the slot as empty.
    DDS_String_free(hole->name);
    hole->name = nullptr;
    EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&policy.p, "a"), nullptr);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy.p, "c"), nullptr);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_index(&policy.p, "c", nullptr), -1);
    // Removal walks past the hole at index 1 and finds "c" at index 2, though both lookups above
    // missed it. The hole itself still counts, so the length goes from 3 to 2.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_remove_property(&policy.p, "c"), DDS_RETCODE_OK);
    EXPECT_EQ(policy.length(), 2);
}

TEST(PropertyHelper, LookupIndexGivesTheElement) {
    Policy policy{{"a", "1"}, {"b", "2"}};
    // A dummy non-null address that must not be dereferenced. The successful lookup has to replace
    // it before the value is read.
    DDS_Property_t *element = reinterpret_cast<DDS_Property_t *>(1);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_index(&policy.p, "b", &element), 1);
    EXPECT_STREQ(element->value, "2");
    // A miss returns -1 and also clears the caller's pointer, so the element found by the previous
    // call cannot be used by mistake.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_index(&policy.p, "x", &element), -1);
    EXPECT_EQ(element, nullptr);
}

TEST(PropertyPolicy, CopyIsDeepAndFinalizeLeavesALoanAlone) {
    Policy source{{"a", "1"}, {"b", "2"}};
    DDS_PropertySeq_get_reference(&source.p.value, 1)->propagate = DDS_BOOLEAN_TRUE;
    Policy copy;
    ASSERT_EQ(DDS_PropertyQosPolicy_copy(&copy.p, &source.p), &copy.p);
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(&copy.p, &source.p, DDS_BOOLEAN_FALSE));
    // Different addresses show that the copy holds its own strings, which equal contents alone
    // would not prove.
    EXPECT_NE(copy.at(0).name, source.at(0).name);
    EXPECT_TRUE(copy.at(1).propagate);

    DDS_Property_t buffer[1] = {};
    DDS_PropertyQosPolicy loaned;
    DDS_PropertySeq_initialize(&loaned.value);
    DDS_PropertySeq_loan_contiguous(&loaned.value, buffer, 0, 1);
    // The buffer lives on the stack, so finalizing must hand it back and not free it. Afterwards
    // the sequence is an empty one that owns its storage: maximum 0, ownership true.
    DDS_PropertyQosPolicy_finalize(&loaned);
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&loaned.value), 0);
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&loaned.value));

    LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicy_copy(nullptr, &source.p), nullptr);
    DDS_PropertyQosPolicy_initialize(nullptr);
    // The two null calls, copy and initialize, must together log the message twice.
    EXPECT_EQ(log.count("bad parameter"), 2u);
}

// One row of the comparison table: two lists, whether only propagated properties count, and the
// expected result.
struct EqualsCase {
    const char *label;
    std::vector<std::pair<const char *, bool>> left, right;  // name (value = name), propagate
    bool onlyPropagated;
    bool equal;
};

class PropertyEquals : public ::testing::TestWithParam<EqualsCase> {};

// Uses the name as the value too, so two lists can differ only in names, order, length or flags.
void fill(Policy &policy, const std::vector<std::pair<const char *, bool>> &elements) {
    for (const auto &[name, propagate] : elements) {
        DDS_PropertyQosPolicyHelper_add_property(&policy.p, name, name,
                                                 propagate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    }
}

TEST_P(PropertyEquals, ComparesTheWholeListOrItsPropagatedPart) {
    const EqualsCase &c = GetParam();
    Policy left;
    Policy right;
    fill(left, c.left);
    fill(right, c.right);
    // Each case runs in both directions. A comparison that walks only the left list would accept
    // {a} against {a, b} and be caught by the swapped call.
    EXPECT_EQ(DDS_PropertyQosPolicy_equals(&left.p, &right.p, c.onlyPropagated) != 0, c.equal) << c.label;
    EXPECT_EQ(DDS_PropertyQosPolicy_equals(&right.p, &left.p, c.onlyPropagated) != 0, c.equal) << c.label;
}

// With the propagated-only switch on, local properties are passed over wherever they stand. In
// "only local ones differ", "a" is at index 0 on the left and 1 on the right, yet both propagated
// parts are just {a}.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyEquals,
    ::testing::Values(
        EqualsCase{"same", {{"a", true}, {"b", false}}, {{"a", true}, {"b", false}}, false, true},
        EqualsCase{"flag differs", {{"a", true}}, {{"a", false}}, false, false},
        EqualsCase{"prefix of the other", {{"a", true}}, {{"a", true}, {"b", true}}, false, false},
        // The propagated parts must match in full: a shorter or empty one is not equal.
        EqualsCase{"propagated prefix", {{"a", true}}, {{"a", true}, {"b", true}}, true, false},
        EqualsCase{"empty against propagated", {}, {{"a", true}}, true, false},
        EqualsCase{"only local ones differ", {{"a", true}, {"x", false}}, {{"y", false}, {"a", true}}, true, true},
        EqualsCase{"no propagated on either side", {{"x", false}}, {}, true, true},
        EqualsCase{"propagated order matters", {{"a", true}, {"b", true}}, {{"b", true}, {"a", true}}, true, false}),
    [](const ::testing::TestParamInfo<EqualsCase> &info) {
        // GoogleTest does not accept spaces in parameterized test names, so they become
        // underscores: "flag differs" turns into "flag_differs". Labels must still be unique after
        // this replacement.
        std::string name;
        for (const char *c = info.param.label; *c != '\0'; ++c) {
            // The cast is needed because std::isalnum has undefined behaviour for a negative char.
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(PropertyPolicy, EqualsSurvivesNullStrings) {
    Policy left{{"a", "1"}};
    Policy right{{"a", "1"}};
    DDS_Property_t *e = DDS_PropertySeq_get_reference(&left.p.value, 0);
    DDS_String_free(e->value);
    e->value = nullptr;
    // A null value differs from "1" and must not be dereferenced. Policy pointers follow the same
    // pattern: two nulls are equal, one null is not.
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&left.p, &right.p, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_PropertyQosPolicy_equals(nullptr, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_PropertyQosPolicy_equals(&left.p, nullptr, DDS_BOOLEAN_FALSE));
}

TEST(PropertyPolicy, ConsistencyNamesTheLimitOfTheEntity) {
    Policy three{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    {
        LogCapture log;
        // The three properties need only 12 of the 100 characters allowed, so the failure can come
        // only from the count, 3 against 2.
        EXPECT_FALSE(DDS_PropertyQosPolicy_is_consistentI(&three.p, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, 2, 100));
        EXPECT_TRUE(
            log.contains("number of properties in the property QoS policy (3) and "
                         "DDS_DomainParticipantQos.resource_limits.participant_property_list_max_length (2). "
                         "By default, the property QoS policy in a participant QoS is populated with some "
                         "system properties. Delete these properties or increase the resource limit "
                         "DDS_DomainParticipantQos.resource_limits.participant_property_list_max_length\n"));
    }
    {
        LogCapture log;
        // Each property counts its two strings and their terminators: 3 * 4 = 12.
        EXPECT_TRUE(DDS_PropertyQosPolicy_is_consistentI(&three.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 3, 12));
        // The same 12 characters that just met the limit exactly now exceed it by one. The reader
        // kind also switches the limit named in the message.
        EXPECT_FALSE(DDS_PropertyQosPolicy_is_consistentI(&three.p, DDS_PROPERTY_ENTITY_KIND_DATA_READER, 3, 11));
        EXPECT_TRUE(
            log.contains("(12) and DDS_DomainParticipantQos.resource_limits.reader_property_string_max_length "
                         "(11)\n"));
    }
    Policy empty;
    // Zero limits are valid for an empty policy, as 0 properties and 0 characters do not exceed
    // them.
    EXPECT_TRUE(DDS_PropertyQosPolicy_is_consistentI(&empty.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 0, 0));
    DDS_PropertySeq_set_length(&empty.p.value, 1);  // an unfilled slot
    LogCapture log;
    // Both limits leave plenty of room, so it is the slot with null strings that makes the policy
    // inconsistent. The message gives its index and the sequence length.
    EXPECT_FALSE(DDS_PropertyQosPolicy_is_consistentI(&empty.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 5, 100));
    EXPECT_TRUE(log.contains("(name=NULL, value=NULL) at index 0 of the PropertyQosPolicy sequence with length 1."));
}

TEST(PropertyPolicy, SaveRedactsSecretsAndEscapes) {
    // The first two names must be redacted. "password" without the leading dot is not a secret
    // name and keeps its value, and "word" carries the characters that XML has to escape.
    Policy policy{{"dds.sec.auth.private_key", "KEY"}, {".password", "pw"}, {"password", "visible"}, {"word", "<a&b>"}};
    const std::string text = saved([&](OVXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy.p, nullptr, c); });
    EXPECT_EQ(text.find("KEY"), std::string::npos);
    EXPECT_EQ(text.find(">pw<"), std::string::npos);
    EXPECT_NE(text.find("<value>visible</value>"), std::string::npos);
    EXPECT_NE(text.find("&lt;a&amp;b&gt;"), std::string::npos);
    std::size_t redacted = 0;
    // Counts every occurrence by resuming one character after the last hit. Exactly two means that
    // neither harmless property was redacted.
    for (std::size_t at = text.find("[redacted]"); at != std::string::npos; at = text.find("[redacted]", at + 1)) {
        ++redacted;
    }
    EXPECT_EQ(redacted, 2u);
    // A reverse search limited to position 0 can match only at the start, so this checks that the
    // text begins with the element.
    EXPECT_EQ(text.rfind("<property>", 0), 0u);
}

TEST(PropertyPolicy, SaveWritesNothingForAnEqualBaseOrAFailedContext) {
    Policy policy{{"a", "1"}};
    Policy base{{"a", "1"}};
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy.p, &base.p, c); }), "");
    // The extra argument makes the context start out failed. There is no base to match here, so
    // the empty result is due to the context alone.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&policy.p, nullptr, c); }, true), "");
    Policy empty;
    // An empty policy differs from a base with one property, so it is written, as an element
    // without any values. Omitting it would hide the difference from the base.
    const std::string text = saved([&](OVXXMLSaveContext *c) { DDS_PropertyQosPolicy_save(&empty.p, &policy.p, c); });
    EXPECT_NE(text.find("<property>"), std::string::npos);
    EXPECT_EQ(text.find("<value>"), std::string::npos);
}

}  // namespace
