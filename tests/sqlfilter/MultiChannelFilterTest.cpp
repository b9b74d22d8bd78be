// The multi-channel callbacks over compiled SQL and priority filters.
#include "sqlfilter/SqlFilterFixture.h"
#include "src/sqlfilter/MultiChannelFilter.h"

namespace {

using namespace sqltest;

// The expression accepts priority 0 and everything above 5, so a missing information structure,
// which must count as priority 0, gives 1 and still logs the bad parameter. Priority 3 lies in the
// gap and gives 0, and 6 gives 1, so the three calls tell the default apart from a wrapper that
// passes or drops everything.
TEST(MultiChannelFilter, PriorityChannelWithoutInformationActsAsPriorityZero) {
    void *compiled = nullptr;
    ASSERT_EQ(
        DDS_PriFilter_compile(nullptr, &compiled, "@priority = 0 OR @priority > 5", nullptr, nullptr, nullptr, nullptr),
        DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_MultiChannelFilter_PRI_evaluate_wrapperI(nullptr, nullptr, compiled, nullptr, nullptr), 1);
    EXPECT_TRUE(log.contains("Bad parameter: other"));
    PRESFilterSampleInfo info{};
    info.priority = 3;
    EXPECT_EQ(DDS_MultiChannelFilter_PRI_evaluate_wrapperI(nullptr, nullptr, compiled, nullptr, &info), 0);
    info.priority = 6;
    EXPECT_EQ(DDS_MultiChannelFilter_PRI_evaluate_wrapperI(nullptr, nullptr, compiled, nullptr, &info), 1);
    // Priority 6 has just passed the compiled filter, so the 0 here comes from the null program
    // alone.
    EXPECT_EQ(DDS_MultiChannelFilter_PRI_evaluate_wrapperI(nullptr, nullptr, nullptr, nullptr, &info), 0);
    DDS_MultiChannelFilter_PRI_finalize_wrapperI(nullptr, nullptr, compiled);
    DDS_MultiChannelFilter_PRI_finalize_wrapperI(nullptr, nullptr, nullptr);
}

TEST(MultiChannelFilter, SqlChannelEvaluatesTheSampleWithItsInformation) {
    TestType type;
    SampleWithShade sample;
    Inner inners[2] = {{1, 1.0}, {2, 2.0}};
    DDS_Long values[2] = {100, 200};
    DDS_Wchar wide[2] = {'w', 0};
    fill(&sample, inners, values, wide);
    void *compiled = nullptr;
    // Both conjuncts must hold for a result of 1. The sample stays the same throughout this test,
    // so the priority alone turns the result: none given counts as 0 and passes, 2 fails.
    ASSERT_EQ(
        DDS_SqlFilter_compile(nullptr, &compiled, "s16 = -5 AND @priority = 0", nullptr, type.type(), nullptr, nullptr),
        DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_wrapperI(nullptr, nullptr, compiled, &sample, nullptr), 1);
    }
    PRESFilterSampleInfo info{};
    info.priority = 2;
    EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_wrapperI(nullptr, nullptr, compiled, &sample, &info), 0);
    EXPECT_EQ(DDS_MultiChannelFilter_SQL_evaluate_wrapperI(nullptr, nullptr, nullptr, &sample, &info), 0);
    DDS_MultiChannelFilter_SQL_finalize_wrapperI(nullptr, nullptr, compiled);
    DDS_MultiChannelFilter_SQL_finalize_wrapperI(nullptr, nullptr, nullptr);
    // The sequence in the sample works on a borrowed buffer, so the loan is ended before the local
    // arrays go out of scope.
    DDS_LongSeq_unloan(&sample.s.seq);
}

}  // namespace
