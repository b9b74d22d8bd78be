// The participant's status values: their method family and which fields
// equality looks at.
#include <gtest/gtest.h>

#include <functional>

#include "dds_c/dds_c_domain_status.h"
#include "support/LogCapture.h"

namespace {

// The method family of one status, so that one typed test covers both.
template <typename Status>
struct Family;

// Token pasting finds each C function by the status type's own name, so
// STATUS_FAMILY(DDS_DomainParticipantProtocolStatus) binds F::copy to
// DDS_DomainParticipantProtocolStatus_copy. A status lacking one of the four functions fails to
// compile here. The closing semicolon is left to the use.
#define STATUS_FAMILY(STATUS_)                                   \
    template <>                                                  \
    struct Family<STATUS_> {                                     \
        static constexpr auto initialize = STATUS_##_initialize; \
        static constexpr auto finalize = STATUS_##_finalize;     \
        static constexpr auto copy = STATUS_##_copy;             \
        static constexpr auto equals = STATUS_##_equals;         \
    }
STATUS_FAMILY(DDS_DomainParticipantProtocolStatus);
STATUS_FAMILY(DDS_InvalidLocalAdvanceNoticeStatus);

// The unnamed parameter only selects the overload, which lets a typed test write
// someValue(TypeParam{}). The fields are nonzero so that the value differs from a freshly
// initialized one.
DDS_DomainParticipantProtocolStatus someValue(DDS_DomainParticipantProtocolStatus) { return {7, 2, {40, 5}}; }
DDS_InvalidLocalAdvanceNoticeStatus someValue(DDS_InvalidLocalAdvanceNoticeStatus) { return {{90, 1}, 3, -4}; }

// Holds no state. It exists so that each test body below is instantiated once per type in
// Statuses.
template <typename Status>
class StatusFamily : public ::testing::Test {};
using Statuses = ::testing::Types<DDS_DomainParticipantProtocolStatus, DDS_InvalidLocalAdvanceNoticeStatus>;
TYPED_TEST_SUITE(StatusFamily, Statuses);

TYPED_TEST(StatusFamily, NullArgumentsAreRefusedAndNamed) {
    using F = Family<TypeParam>;
    TypeParam value = someValue(TypeParam{});
    LogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, F::initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, F::finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, F::copy(nullptr, &value));
    // The count is taken before the null source is tried: initialize, finalize and copy have each
    // been given one null self, which makes exactly three messages.
    EXPECT_EQ(3u, log.count("Bad parameter: self"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, F::copy(&value, nullptr));
    EXPECT_TRUE(log.contains("Bad parameter: source"));
    EXPECT_EQ(DDS_RETCODE_OK, F::finalize(&value));
}

TYPED_TEST(StatusFamily, CopyIsEqualAndNullsCompare) {
    using F = Family<TypeParam>;
    const TypeParam value = someValue(TypeParam{});
    TypeParam copy;
    ASSERT_EQ(DDS_RETCODE_OK, F::initialize(&copy));
    // Checked before copying, so that the later equality must come from copy: for the protocol
    // status, count is still 0 here against 7.
    EXPECT_FALSE(F::equals(&copy, &value));
    ASSERT_EQ(DDS_RETCODE_OK, F::copy(&copy, &value));
    EXPECT_TRUE(F::equals(&copy, &value));
    // Two nulls are equal, while a null on either side alone is unequal.
    EXPECT_TRUE(F::equals(nullptr, nullptr));
    EXPECT_FALSE(F::equals(&value, nullptr));
    EXPECT_FALSE(F::equals(nullptr, &value));
}

TEST(DomainParticipantProtocolStatus, InitializedIsZeroWithAnInvalidTimestamp) {
    // The two start with different contents, 1s and 2s, so a field that initialize skipped would
    // still differ in the final equality check.
    DDS_DomainParticipantProtocolStatus a = {1, 1, {1, 1}};
    DDS_DomainParticipantProtocolStatus b = {2, 2, {2, 2}};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_initialize(&a));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantProtocolStatus_initialize(&b));
    EXPECT_EQ(0u, a.count);
    EXPECT_EQ(0u, a.count_change);
    EXPECT_EQ(DDS_TIME_INVALID.sec, a.last_timestamp.sec);
    EXPECT_EQ(DDS_TIME_INVALID.nanosec, a.last_timestamp.nanosec);
    EXPECT_TRUE(DDS_DomainParticipantProtocolStatus_equals(&a, &b));
}

TEST(DomainParticipantProtocolStatus, EveryFieldTakesPart) {
    const DDS_DomainParticipantProtocolStatus base = {7, 2, {40, 5}};
    const std::function<void(DDS_DomainParticipantProtocolStatus &)> changes[] = {
        [](auto &s) { ++s.count; },
        [](auto &s) { ++s.count_change; },
        [](auto &s) { ++s.last_timestamp.nanosec; },
        // a special time equals only itself
        [](auto &s) { s.last_timestamp = DDS_TIME_INFINITE; },
    };
    // Each change works on a fresh copy of base, so exactly one member differs per round, for
    // example count 8 against 7.
    for (const auto &change : changes) {
        DDS_DomainParticipantProtocolStatus other = base;
        change(other);
        EXPECT_FALSE(DDS_DomainParticipantProtocolStatus_equals(&base, &other));
    }
    // Two different special times must not count as equal to each other either.
    DDS_DomainParticipantProtocolStatus invalid = base;
    invalid.last_timestamp = DDS_TIME_INVALID;
    DDS_DomainParticipantProtocolStatus infinite = base;
    infinite.last_timestamp = DDS_TIME_INFINITE;
    EXPECT_FALSE(DDS_DomainParticipantProtocolStatus_equals(&invalid, &infinite));
}

TEST(InvalidLocalAdvanceNoticeStatus, InitializedIsZeroAndNoticeDataTakesNoPart) {
    DDS_InvalidLocalAdvanceNoticeStatus a = {{5, 5}, 5, 5};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_InvalidLocalAdvanceNoticeStatus_initialize(&a));
    // Unlike the protocol status, whose timestamp starts as DDS_TIME_INVALID, this time starts at
    // plain zero.
    EXPECT_EQ(0, a.expiration_time.sec);
    EXPECT_EQ(0u, a.expiration_time.nanosec);
    EXPECT_EQ(0, a.notice_value);
    EXPECT_EQ(0, a.notice_data);

    const DDS_InvalidLocalAdvanceNoticeStatus base = {{90, 1}, 3, -4};
    DDS_InvalidLocalAdvanceNoticeStatus other = base;
    other.notice_data = 99;
    EXPECT_TRUE(DDS_InvalidLocalAdvanceNoticeStatus_equals(&base, &other));
    // Starting again from base drops the 99, so notice_value alone decides the next result.
    other = base;
    other.notice_value = 4;
    EXPECT_FALSE(DDS_InvalidLocalAdvanceNoticeStatus_equals(&base, &other));
    other = base;
    other.expiration_time.sec = 91;
    EXPECT_FALSE(DDS_InvalidLocalAdvanceNoticeStatus_equals(&base, &other));
}

}  // namespace
