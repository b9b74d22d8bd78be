// Time-based logging of exclusive areas: a worker warns when it gives back a
// tracked area that it held longer than its threshold.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/reda/LockOrder.h"
#include "tests/core/reda/ExclusiveAreaFixture.h"
#include "support/LogCapture.h"

namespace {

class EaTimeBasedLoggingTest : public ExclusiveAreaTest {
protected:
    static constexpr std::int64_t kThreshold = 2000000;  // 2 ms
    void holdLong(REDAExclusiveArea *a) {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, a));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, a));
    }
    REDAWorkerEaTimeBasedLogging *record() { return REDAWorker_getEaTimeBasedLogging(worker_); }
};

TEST_F(EaTimeBasedLoggingTest, WarnsOnlyForTrackedAreasHeldPastTheThreshold) {
    REDAExclusiveArea *table = area(REDA_EA_LEVEL_DP_TABLE, "TABLE");
    REDAExclusiveArea *condition = area(REDA_EA_LEVEL_CONDITION, "CONDITION");
    LogCapture log;
    holdLong(table);  // off by default
    EXPECT_EQ(log.count("held \""), 0u);

    ASSERT_TRUE(REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(record(), REDA_EA_LEVEL_DP_TABLE, kThreshold));
    holdLong(condition);  // above the tracked level
    EXPECT_EQ(log.count("held \""), 0u);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, table));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, table));  // short hold
    EXPECT_EQ(log.count("held \""), 0u);

    // Nested: the hold counts from the outermost enter and is reported once,
    // at the last leave, also when a higher area was taken inside it.
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, table));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, table));
    holdLong(condition);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, table));
    EXPECT_EQ(log.count("held \""), 0u);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, table));
    EXPECT_EQ(log.count("held \"TABLE\""), 1u) << log.all();

    ASSERT_TRUE(REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(record(), REDA_EA_LEVEL_DP_TABLE, 0));
    holdLong(table);
    EXPECT_EQ(log.count("held \""), 1u);
}

TEST_F(EaTimeBasedLoggingTest, RefusesBadArguments) {
    EXPECT_EQ(REDAWorker_getEaTimeBasedLogging(nullptr), nullptr);
    EXPECT_FALSE(REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(nullptr, 10, 1));
    ASSERT_TRUE(REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(record(), 20, 5));
    EXPECT_FALSE(REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(record(), 30, -1));
    EXPECT_EQ(record()->trackedLevel, 20);
    EXPECT_EQ(record()->thresholdNanoseconds, 5);
}

}  // namespace
