// Typed values, names composed from a prefix, and the properties gathered
// under a prefix.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tests/infrastructure/property/PropertyTestSupport.h"

namespace {

// Drives the typed lookup and add helpers against a small policy and checks the return code
// together with the output variable, because the two follow separate rules. Outputs start at a
// value that no lookup would produce, so an untouched output can be told from one that was
// written. The later tests compose names from a prefix and then gather properties by prefix into a
// sequence, a borrowed buffer or another policy. In those the order and number of results matter,
// since elements are read by index.
struct BooleanCase {
    const char *text;
    DDS_ReturnCode_t rc;
    DDS_Boolean value;  // meaningful when rc is OK
};

TEST(TypedProperty, BooleanWords) {
    // Accepted words match in any letter case, but the whole text must match: a leading blank, a
    // trailing letter or empty text is an error, not false.
    const BooleanCase cases[] = {
        {"true", DDS_RETCODE_OK, DDS_BOOLEAN_TRUE},
        {"YeS", DDS_RETCODE_OK, DDS_BOOLEAN_TRUE},
        {"1", DDS_RETCODE_OK, DDS_BOOLEAN_TRUE},
        {"TRUE", DDS_RETCODE_OK, DDS_BOOLEAN_TRUE},
        {"NO", DDS_RETCODE_OK, DDS_BOOLEAN_FALSE},
        {"False", DDS_RETCODE_OK, DDS_BOOLEAN_FALSE},
        {"0", DDS_RETCODE_OK, DDS_BOOLEAN_FALSE},
        {" 1", DDS_RETCODE_ERROR, 0},
        {"truex", DDS_RETCODE_ERROR, 0},
        {"on", DDS_RETCODE_ERROR, 0},
        {"", DDS_RETCODE_ERROR, 0},
    };
    for (const BooleanCase &c : cases) {
        Policy policy{{"flag", c.text}};
        // Seven is neither boolean value, so finding it afterwards shows that the lookup did not
        // write.
        DDS_Boolean value = 7;
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy.p, &value, "flag", DDS_BOOLEAN_FALSE),
                  c.rc)
            << c.text;
        // Text that cannot be parsed leaves the output alone even though a default was passed; the
        // default is for an absent property only.
        EXPECT_EQ(value, c.rc == DDS_RETCODE_OK ? c.value : 7) << c.text;
        DDS_Long number = 7;
        // This variant takes a DDS_Long, has no default and reports success as nonzero, so its
        // result is compared as a truth value and not with a return code.
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_propertyI(&policy.p, &number, "flag") != 0,
                  c.rc == DDS_RETCODE_OK)
            << c.text;
        EXPECT_EQ(number, c.rc == DDS_RETCODE_OK ? c.value : 7) << c.text;
    }
}

TEST(TypedProperty, AbsentBooleanGivesTheDefault) {
    Policy policy;
    DDS_Boolean value = DDS_BOOLEAN_FALSE;
    // NO_DATA is not a failure here: the output has still been set to the default, so a caller may
    // use it.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_property(&policy.p, &value, "x", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(value);
    LogCapture log;
    // Reset to the opposite of the default, otherwise the true left by the first lookup would
    // satisfy the check below.
    value = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_boolean_property(nullptr, &value, "x", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(value);
    EXPECT_TRUE(log.contains("Provided policy does not exist."));
}

TEST(TypedProperty, NumbersRoundTripAndAbsentOrBadTextLeavesTheValue) {
    Policy policy;
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would give a wider type.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_integer_property(&policy.p, "i", -2147483647 - 1), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(&policy.p, "u", 4294967295u), DDS_RETCODE_OK);
    // Below the 32-bit minimum of -2147483648, so only a 64-bit lookup can return it intact.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "ll", "-9000000000", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "bad", "12x", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // One more than the largest DDS_Long, 2147483647: well-formed digits that must be refused for
    // their range.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "big", "2147483648", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_FALSE(policy.at(0).propagate);
    DDS_Long i = 5;
    // The lookups return a truth value while the add functions return a code in which OK is zero,
    // so the two kinds of check cannot be swapped.
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy.p, &i, "i"));
    EXPECT_EQ(i, -2147483647 - 1);
    DDS_UnsignedLong u = 0;
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_unsigned_integer_property(&policy.p, &u, "u"));
    EXPECT_EQ(u, 4294967295u);
    DDS_LongLong ll = 0;
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_long_long_property(&policy.p, &ll, "ll"));
    EXPECT_EQ(ll, -9000000000LL);
    // No property, trailing garbage and overflow look the same to the caller: a false result and
    // the earlier value kept. A caller can therefore preload its own default.
    for (const char *name : {"absent", "bad", "big"}) {
        DDS_Long kept = 42;
        EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_integer_property(&policy.p, &kept, name)) << name;
        EXPECT_EQ(kept, 42) << name;
    }
    // Adding refuses a name that is already present; replacing a value takes an assert function,
    // as the pointer test does.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_integer_property(&policy.p, "i", 1), DDS_RETCODE_PRECONDITION_NOT_MET);
    LogCapture log;
    // The signed and unsigned helpers answer a null policy with different codes, so both are
    // pinned.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_integer_property(nullptr, "i", 1), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_add_unsigned_integer_property(nullptr, "u", 1), DDS_RETCODE_BAD_PARAMETER);
}

TEST(TypedProperty, PointerAndDuration) {
    Policy policy;
    int target = 0;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_pointer_property(&policy.p, "ptr", &target), DDS_RETCODE_OK);
    void *back = nullptr;
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_pointer_property(&policy.p, &back, "ptr"));
    EXPECT_EQ(back, &target);
    int other = 0;
    // Assert replaces the value under the existing name, where add would have been refused.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_pointer_property(&policy.p, "ptr", &other), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_pointer_property(&policy.p, &back, "ptr"));
    EXPECT_EQ(back, &other);

    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "d", "2.5", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy.p, "nd", "2.x", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_Duration_t d{0, 0};
    EXPECT_TRUE(DDS_PropertyQosPolicyHelper_lookup_duration_property(&policy.p, &d, "d"));
    EXPECT_EQ(d.sec, 2);
    // The fraction becomes nanoseconds: 2.5 gives 2 seconds and 0.5 * 1000000000 = 500000000.
    EXPECT_EQ(d.nanosec, 500000000u);
    EXPECT_FALSE(DDS_PropertyQosPolicyHelper_lookup_duration_property(&policy.p, &d, "nd"));
    // Still 2 from the earlier success; the bad text begins with the same digit, so this shows no
    // partial write only together with the false result above.
    EXPECT_EQ(d.sec, 2);
}

TEST(PrefixedProperty, ComposedNames) {
    Policy policy;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(&policy.p, "dds.x", "y", "1", DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assertPropertyWithPrefix(&policy.p, nullptr, "plain", "2", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // The helper puts a dot between prefix and name, and a null prefix adds neither prefix nor
    // dot.
    EXPECT_EQ(policy.names(), (std::vector<std::string>{"dds.x.y", "plain"}));
    EXPECT_TRUE(policy.at(0).propagate);
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy.p, "dds.x", "y")->value, "1");
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy.p, nullptr, "plain")->value, "2");
    // Composes "dds.y", which is not stored; the lookup wants the exact name and does not search
    // below the prefix.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(&policy.p, "dds", "y"), nullptr);
}

TEST(PrefixedProperty, WithoutPrefixCutsTheNamesAndAddsThePrefixProperty) {
    // One name matches. The second shares the characters but continues with X where the separator
    // must be, and the third has the prefix only in its middle.
    Policy policy{{"dds.transport.UDPv4.builtin.parent.message_size_max", "9216"},
                  {"dds.transport.UDPv4.builtinX", "no"},
                  {"other.dds.transport.UDPv4.builtin.a", "no"}};
    DDS_PropertySeq out;
    DDS_PropertySeq_initialize(&out);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy.p, &out, "dds.transport.UDPv4.builtin",
                                                                        DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // One match plus the added "prefix" entry, which comes last.
    ASSERT_EQ(DDS_PropertySeq_get_length(&out), 2);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 0)->name, "parent.message_size_max");
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 0)->value, "9216");
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 1)->name, "prefix");
    // The prefix was passed without a final dot, and the stored value has it.
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 1)->value, "dds.transport.UDPv4.builtin.");
    // Again into the same output, ignoring case: the slots are reused.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_without_prefix(&policy.p, &out, "DDS.TRANSPORT.udpv4.builtin.",
                                                                        DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertySeq_get_length(&out), 2);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 0)->name, "parent.message_size_max");
    // A prefix that already ends in a dot does not get a second one, and the entry keeps the
    // caller's spelling instead of that found in the policy.
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&out, 1)->value, "DDS.TRANSPORT.udpv4.builtin.");
    DDS_PropertySeq_finalize(&out);
}

TEST(PrefixedProperty, GatheringIntoAFullLoanStopsWithTheFirstMatch) {
    Policy policy{{"p.a", "1"}, {"q", "x"}, {"p.b", "2"}};
    DDS_Property_t buffer[1] = {};
    DDS_PropertySeq out;
    DDS_PropertySeq_initialize(&out);
    // Length 0 and maximum 1: the sequence borrows the array and has room for a single element.
    DDS_PropertySeq_loan_contiguous(&out, buffer, 0, 1);
    LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_properties(&policy.p, &out, "p."), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("sequence out of space"));
    // The element copied before space ran out stays in the output, so a failed call can still
    // leave strings to release.
    ASSERT_EQ(DDS_PropertySeq_get_length(&out), 1);
    EXPECT_STREQ(buffer[0].name, "p.a");
    // The strings gathered into the borrowed array are released by hand, since unloan only
    // detaches the array from the sequence.
    DDS_String_free(buffer[0].name);
    DDS_String_free(buffer[0].value);
    DDS_PropertySeq_unloan(&out);

    // With append the output grows one element at a time after what it holds.
    DDS_PropertySeq grown;
    DDS_PropertySeq_initialize(&grown);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_propertiesI(&policy.p, &grown, "q", "test", DDS_BOOLEAN_TRUE,
                                                          DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_propertiesI(&policy.p, &grown, "p.", "test", DDS_BOOLEAN_TRUE,
                                                          DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    // One element from the first call and two from the second. The gathered names keep their
    // prefix here, unlike in the test above.
    ASSERT_EQ(DDS_PropertySeq_get_length(&grown), 3);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&grown, 0)->name, "q");
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&grown, 2)->name, "p.b");
    DDS_PropertySeq_finalize(&grown);
}

TEST(PrefixedProperty, IntoPolicyCutsThePrefixAndItsSeparator) {
    Policy policy{{"dds.sec.auth.key", "k"}, {"dds.sec.auth.x.y", "v"}, {"dds.other", "o"}};
    DDS_PropertySeq_get_reference(&policy.p.value, 0)->propagate = DDS_BOOLEAN_TRUE;
    // Starts with three entries where two will match, so leftovers would show whether the call
    // overwrote only the front of the list.
    Policy out{{"stale", "s"}, {"stale2", "s"}, {"stale3", "s"}};
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_get_properties_into_policy(&policy.p, &out.p, "dds.sec.auth"),
              DDS_RETCODE_OK);
    // Old contents are gone, order follows the source, and only the leading prefix is cut, so the
    // dot inside "x.y" remains.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"key", "x.y"}));
    EXPECT_STREQ(out.at(1).value, "v");
    LogCapture log;
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_properties_into_policy(&policy.p, nullptr, "x"),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("outPolicy."));
}

}  // namespace
