/*
 * Exercises the C functions for product versions, wire identifiers and content filter properties,
 * with null arguments and failed allocations included. The version tests work on local values and
 * mostly check them as text, so a mismatch shows the whole version at once. The property tests
 * share a fixture in which a_ starts filled and b_ starts merely initialized, and copies run
 * between these and local properties. Live heap block counts taken around the copies show whether
 * strings were released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_builtin.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

// EXPECT_TRUE is used because a fatal ASSERT can't appear in a function that returns a value.
// Returning std::string copies the characters out before the local buffer goes out of scope.
std::string text(const DDS_ProductVersion_t &v) {
    char buffer[DDS_PRODUCTVERSION_STRING_SIZE];
    EXPECT_TRUE(DDS_ProductVersion_to_string(&v, buffer));
    return buffer;
}

TEST(ProductVersion, ToStringWritesFourUnsignedNumbers) {
    DDS_ProductVersion_t own = {0, 0, 0, 0};
    DDS_ProductVersion_get_ovxdds_version(&own);
    EXPECT_EQ("7.6.0.0", text(own));
    EXPECT_EQ("255.255.255.255", text({255, 255, 255, 255}));  // fifteen characters fill the buffer
}

TEST(ProductVersion, FromStringFillsOnlyOnSuccess) {
    DDS_ProductVersion_t v = {1, 2, 3, 4};
    EXPECT_FALSE(DDS_ProductVersion_from_string(&v, nullptr));
    EXPECT_FALSE(DDS_ProductVersion_from_string(nullptr, "1.0"));
    EXPECT_FALSE(DDS_ProductVersion_from_string(&v, "7.x"));
    EXPECT_FALSE(DDS_ProductVersion_from_string(&v, "256.0"));
    // The rejected "7.x" starts with a valid number, so a parser that stored fields while reading
    // would leave 7 here instead of 1.
    EXPECT_EQ("1.2.3.4", text(v));
    EXPECT_TRUE(DDS_ProductVersion_from_string(&v, "6.1"));
    EXPECT_EQ("6.1.0.0", text(v));
}

TEST(ProductVersion, CompareOrdersMostSignificantFirst) {
    struct Case {
        DDS_ProductVersion_t left, right;
        int sign;
    };
    const Case cases[] = {
        {{7, 6, 0, 0}, {7, 6, 0, 0}, 0},   {{5, 9, 9, 9}, {6, 0, 0, 0}, -1}, {{6, 0, 0, 0}, {5, 255, 0, 0}, 1},
        {{7, 6, 1, 0}, {7, 6, 0, 255}, 1}, {{7, 6, 0, 1}, {7, 6, 0, 2}, -1},
    };
    for (const Case &c : cases) {
        const DDS_Long result = DDS_ProductVersion_compare(&c.left, &c.right);
        // Reduces the result to -1, 0 or 1, so only its sign matters: a result of -3 gives 0 - 1 =
        // -1.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << text(c.left) << " vs " << text(c.right);
    }
    DDS_ProductVersion_t copy = {0, 0, 0, 0};
    DDS_ProductVersion_copyI(&copy, &cases[1].left);
    EXPECT_EQ(0, DDS_ProductVersion_compare(&copy, &cases[1].left));
}

TEST(WireIdentifiers, HighOrderByteComesFirst) {
    DDS_VendorId_t vendor = {{0, 0}};
    // 0x0A0B splits into 0x0A = 10 and 0x0B = 11; the bytes differ so that a swapped order is
    // noticed.
    DDS_VendorId_tPlugin_copy_from_mig_vendor_id(&vendor, 0x0A0B);
    EXPECT_EQ(10, vendor.vendorId[0]);
    EXPECT_EQ(11, vendor.vendorId[1]);
    DDS_ProtocolVersion_t version = {0, 0};
    DDS_ProtocolVersion_tPlugin_copy_from_mig_version(&version, 0x0205);
    EXPECT_EQ(2, version.major);
    EXPECT_EQ(5, version.minor);
}

TEST(BuiltinValues, NullArgumentsAreReportedNotFollowed) {
    LogCapture log;
    const DDS_ProductVersion_t v = {7, 6, 0, 0};
    char buffer[DDS_PRODUCTVERSION_STRING_SIZE];
    DDS_ContentFilterProperty_t property;
    DDS_ContentFilterProperty_t_initialize(&property);
    // Null sorts below any version, and two nulls compare equal.
    EXPECT_LT(DDS_ProductVersion_compare(nullptr, &v), 0);
    EXPECT_GT(DDS_ProductVersion_compare(&v, nullptr), 0);
    EXPECT_EQ(0, DDS_ProductVersion_compare(nullptr, nullptr));
    EXPECT_FALSE(DDS_ProductVersion_to_string(nullptr, buffer));
    EXPECT_FALSE(DDS_ProductVersion_to_string(&v, nullptr));
    DDS_ProductVersion_get_ovxdds_version(nullptr);
    DDS_ProductVersion_copyI(nullptr, &v);
    DDS_VendorId_tPlugin_copy_from_mig_vendor_id(nullptr, 1);
    DDS_ProtocolVersion_tPlugin_copy_from_mig_version(nullptr, 1);
    DDS_ContentFilterProperty_t_initialize(nullptr);
    DDS_ContentFilterProperty_t_finalize(nullptr);
    EXPECT_EQ(nullptr, DDS_ContentFilterProperty_t_copy(nullptr, &property));
    EXPECT_EQ(nullptr, DDS_ContentFilterProperty_t_copy(&property, nullptr));
    // Thirteen is one message for each call above with a null argument: three compares, two
    // to_string, two property copies and six single calls. Adding such a call means raising this
    // number.
    EXPECT_EQ(13u, log.count("Bad parameter")) << log.all();
    DDS_ContentFilterProperty_t_finalize(&property);
}

class ContentFilterProperty : public ::testing::Test {
protected:
    void SetUp() override {
        DDS_ContentFilterProperty_t_initialize(&a_);
        DDS_ContentFilterProperty_t_initialize(&b_);
        a_.content_filter_topic_name = DDS_String_dup("cft");
        a_.related_topic_name = DDS_String_dup("topic");
        a_.filter_class_name = DDS_String_dup("DDSSQL");
        a_.filter_expression = DDS_String_dup("x > %0 AND y < %1");
        // The length must be set before the elements are written through their references. Two
        // parameters match %0 and %1 in the expression.
        DDS_StringSeq_ensure_length(&a_.expression_parameters, 2, 2);
        *DDS_StringSeq_get_reference(&a_.expression_parameters, 0) = DDS_String_dup("1");
        *DDS_StringSeq_get_reference(&a_.expression_parameters, 1) = DDS_String_dup("2");
    }
    // Finalize must tolerate a second call, since FailedCopyReturnsNullAndLeaksNothing has already
    // finalized b_ by the time this runs.
    void TearDown() override {
        DDS_ContentFilterProperty_t_finalize(&a_);
        DDS_ContentFilterProperty_t_finalize(&b_);
    }
    DDS_ContentFilterProperty_t a_;
    DDS_ContentFilterProperty_t b_;
};

TEST_F(ContentFilterProperty, NullStringDiffersFromEmptyAndNullPropertiesAreEqual) {
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a_, nullptr));
    b_.filter_expression = DDS_String_dup("");
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a_, &b_));
    DDS_ContentFilterProperty_t c;
    DDS_ContentFilterProperty_t_initialize(&c);
    // c and b_ differ in filter_expression alone, which is null in c and set in b_.
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&c, &b_));
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&c, &c));
}

TEST_F(ContentFilterProperty, CopyIsDeepAndEqual) {
    ASSERT_EQ(&b_, DDS_ContentFilterProperty_t_copy(&b_, &a_));
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&a_, &b_));
    // Compares the pointers, not the text: the copy must own its own string.
    EXPECT_NE(a_.filter_expression, b_.filter_expression);
    *DDS_StringSeq_get_reference(&b_.expression_parameters, 1)[0] = '3';
    // The index binds before the dereference, so the line above changes the first character of
    // b_'s second parameter, "2" to "3". Were the strings shared, a_ would change too and the two
    // would still be equal.
    EXPECT_FALSE(DDS_ContentFilterProperty_equals(&a_, &b_));
    EXPECT_EQ(&a_, DDS_ContentFilterProperty_t_copy(&a_, &a_));  // onto itself: unchanged
    EXPECT_STREQ("cft", a_.content_filter_topic_name);
}

TEST_F(ContentFilterProperty, CopyOfNullStringsFreesTheDestinations) {
    DDS_ContentFilterProperty_t empty;
    DDS_ContentFilterProperty_t_initialize(&empty);
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    ASSERT_EQ(&a_, DDS_ContentFilterProperty_t_copy(&a_, &empty));
    EXPECT_EQ(nullptr, a_.content_filter_topic_name);
    EXPECT_EQ(nullptr, a_.filter_expression);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&a_.expression_parameters));
    // Asks for fewer blocks instead of an exact number, so the test doesn't depend on how the
    // sequence manages its storage.
    EXPECT_LT(OVXOsapiHeap_getLiveBlockCount(), before);
    EXPECT_TRUE(DDS_ContentFilterProperty_equals(&a_, &empty));
}

TEST_F(ContentFilterProperty, FailedCopyReturnsNullAndLeaksNothing) {
    LogCapture log;
    // Taken with a_ filled and b_ empty, so every round has to come back to this count once b_ is
    // finalized.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    const long runs = allocationSweep([&] { DDS_ContentFilterProperty_t_initialize(&b_); },
                                      [&] { return DDS_ContentFilterProperty_t_copy(&b_, &a_); },
                                      [&](DDS_ContentFilterProperty_t *result, long n, bool failed) {
                                          EXPECT_EQ(failed ? nullptr : &b_, result) << "allocation " << n;
                                          if (!failed) {
                                              EXPECT_TRUE(DDS_ContentFilterProperty_equals(&a_, &b_));
                                          }
                                          // Finalized after failed copies too, because whatever a
                                          // partial copy left in b_ must be released before the
                                          // blocks are counted.
                                          DDS_ContentFilterProperty_t_finalize(&b_);
                                          EXPECT_EQ(before, OVXOsapiHeap_getLiveBlockCount()) << "allocation " << n;
                                      });
    // Without a lower bound, a sweep that reached hardly any allocations would pass unnoticed.
    EXPECT_GT(runs, 5);  // four strings and the parameters
}

}  // namespace
