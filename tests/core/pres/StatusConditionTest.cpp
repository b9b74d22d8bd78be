// Status conditions: the trigger follows the enabled statuses and the
// entity's status changes, whether or not a wait-set holds the condition,
// and whichever threads update them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/pres/condition/Condition.h"
#include "core/pres/condition/WaitSet.h"
#include "core/reda/LockOrder.h"
#include "tests/core/reda/ExclusiveAreaFixture.h"

namespace {

// Drives one status condition and one wait-set and checks that the trigger is true just while the
// enabled mask and the status changes share a bit. The fixture builds both objects for each test;
// trigger() asks the condition directly, while waitNow() asks through the wait-set, so a test can
// check either view. Two tests add a second thread that files status changes against the main
// thread's wait, attachments or mask updates. The two masks have no bit in common: 0x400 & 0x2000
// is 0.
constexpr std::uint32_t kData = 0x400;
constexpr std::uint32_t kMatched = 0x2000;

class StatusConditionTest : public ExclusiveAreaTest {
protected:
    void SetUp() override {
        ExclusiveAreaTest::SetUp();
        condition_ = PRESStatusCondition_new(nullptr, nullptr, worker_);
        ASSERT_NE(condition_, nullptr);
        waitSet_ = PRESWaitSet_new_ex(1, nullptr, area(REDA_EA_LEVEL_WAITSET, "WAITSET"), worker_);
        ASSERT_NE(waitSet_, nullptr);
    }
    void TearDown() override {
        // The first test leaves the condition attached, so deleting the wait-set must succeed
        // while it still holds one. Deleting it first also means the condition is let go before it
        // is deleted itself.
        EXPECT_EQ(PRESWaitSet_delete(waitSet_, worker_), PRES_RETCODE_OK);
        PRESStatusCondition_delete(condition_, worker_);
        ExclusiveAreaTest::TearDown();
    }
    bool trigger() const { return PRESCondition_get_trigger_value(condition_, worker_); }
    // The zero timeout turns the wait into a poll: OK if the trigger is already up, TIMEOUT if
    // not. The wait is ended after either result.
    std::uint32_t waitNow() {
        const OVXNtpTime zero{0, 0};
        const std::uint32_t result = PRESWaitSet_wait(waitSet_, &zero, worker_);
        PRESWaitSet_end_wait(waitSet_, worker_);
        return result;
    }

    PRESStatusCondition *condition_ = nullptr;
    PRESWaitSet *waitSet_ = nullptr;
};

TEST_F(StatusConditionTest, TriggerFollowsTheMasksAttachedOrNot) {
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "alone");
        if (attached) {
            ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, condition_, worker_, 0), PRES_RETCODE_OK);
        }
        PRESStatusCondition_set_enabled_statuses(condition_, kData, 0, worker_);
        // Enabled 0x400 against changes 0x2000 shares no bit; the next call makes the changes
        // 0x2400, which does.
        PRESStatusCondition_set_status_changes(condition_, kMatched, worker_);
        EXPECT_FALSE(trigger());
        PRESStatusCondition_set_status_changes(condition_, kMatched | kData, worker_);
        EXPECT_TRUE(trigger());
        PRESStatusCondition_set_status_changes(condition_, kMatched | kData, worker_);  // no change
        EXPECT_TRUE(trigger());
        // The changes stay at 0x2400 here, so the mask alone lowers the trigger and, set to
        // 0x2000, raises it again. A mask update must therefore weigh the changes filed earlier.
        PRESStatusCondition_set_enabled_statuses(condition_, 0, 0, worker_);
        EXPECT_FALSE(trigger());
        PRESStatusCondition_set_enabled_statuses(condition_, kMatched, 0, worker_);
        EXPECT_TRUE(trigger());
        PRESStatusCondition_set_status_changes(condition_, 0, worker_);
        EXPECT_FALSE(trigger());
    }
}

// A trigger raised while the condition was alone is seen by a wait-set it
// joins; once held, a rise wakes a blocked wait.
TEST_F(StatusConditionTest, AWaitSetSeesRisesBeforeAndAfterItAttaches) {
    PRESStatusCondition_set_enabled_statuses(condition_, kData, 0, worker_);
    PRESStatusCondition_set_status_changes(condition_, kData, worker_);
    ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, condition_, worker_, 0), PRES_RETCODE_OK);
    EXPECT_EQ(waitNow(), PRES_RETCODE_OK);
    PRESStatusCondition_set_status_changes(condition_, 0, worker_);
    EXPECT_EQ(waitNow(), PRES_RETCODE_TIMEOUT);

    std::thread raiser([this] {
        // Holding the change back until a waiter counts as blocked makes it arrive during the
        // wait. Filed sooner, it would be found at once and no wake-up would be tested.
        while (PRESWaitSet_getBlockedWaiterCountI(waitSet_) == 0) {
            std::this_thread::yield();
        }
        PRESStatusCondition_set_status_changes(condition_, kData, nullptr);
    });
    // A lost wake-up ends as a TIMEOUT failure after 20 seconds instead of hanging the test.
    const OVXNtpTime longWait{20, 0};
    EXPECT_EQ(PRESWaitSet_wait(waitSet_, &longWait, worker_), PRES_RETCODE_OK);
    PRESWaitSet_end_wait(waitSet_, worker_);
    raiser.join();
    EXPECT_EQ(PRESWaitSet_detach_condition(waitSet_, condition_, worker_), PRES_RETCODE_OK);
}

// Changes filed while no wait-set held the condition decide what the next
// wait-set to hold it sees, whatever the condition was when it was let go.
TEST_F(StatusConditionTest, AWaitSetThatAttachesAgainSeesTheChangesMadeMeanwhile) {
    PRESStatusCondition_set_enabled_statuses(condition_, kData, 0, worker_);
    for (bool raisedMeanwhile : {false, true}) {
        SCOPED_TRACE(raisedMeanwhile ? "raised while alone" : "lowered while alone");
        // Each pass starts from the opposite of the state it ends in: kData then 0 when lowering,
        // 0 then kData when raising. A wait-set that kept the answer from before the detach would
        // fail both passes.
        PRESStatusCondition_set_status_changes(condition_, raisedMeanwhile ? 0 : kData, worker_);
        ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, condition_, worker_, 0), PRES_RETCODE_OK);
        EXPECT_EQ(waitNow(), raisedMeanwhile ? PRES_RETCODE_TIMEOUT : PRES_RETCODE_OK);
        ASSERT_EQ(PRESWaitSet_detach_condition(waitSet_, condition_, worker_), PRES_RETCODE_OK);
        PRESStatusCondition_set_status_changes(condition_, raisedMeanwhile ? kData : 0, worker_);
        EXPECT_EQ(trigger(), raisedMeanwhile);
        ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, condition_, worker_, 0), PRES_RETCODE_OK);
        EXPECT_EQ(waitNow(), raisedMeanwhile ? PRES_RETCODE_OK : PRES_RETCODE_TIMEOUT);
        ASSERT_EQ(PRESWaitSet_detach_condition(waitSet_, condition_, worker_), PRES_RETCODE_OK);
    }
}

// Changes and masks updated from two threads at once, while wait-sets
// come and go: once both stop, the trigger is what the last values give.
TEST_F(StatusConditionTest, RacingUpdatesLeaveTheTriggerOfTheLastValues) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> go{false};
        std::thread changer([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 200; ++i) {
                PRESStatusCondition_set_status_changes(condition_, (i % 2) != 0 ? kData : kMatched, nullptr);
            }
        });
        go.store(true);
        for (int i = 0; i < 20; ++i) {
            PRESStatusCondition_set_enabled_statuses(condition_, (i % 2) != 0 ? kData : kMatched, 0, worker_);
            // Attaches at i = 0, 5, 10, 15 and detaches at 2, 7, 12, 17. Of every five mask
            // updates two meet an attached condition and three a lone one, and the loop ends with
            // it detached.
            if (i % 5 == 0) {
                PRESWaitSet_attach_condition(waitSet_, condition_, worker_, 0);
            } else if (i % 5 == 2) {
                PRESWaitSet_detach_condition(waitSet_, condition_, worker_);
            }
        }
        changer.join();
        // Last values: changes kData (i = 199), enabled kData (i = 19).
        ASSERT_TRUE(trigger()) << "round " << round;
        // The changes are still kData, so this mask must lower the trigger; one stuck at true
        // would have passed the check above.
        PRESStatusCondition_set_enabled_statuses(condition_, kMatched, 0, worker_);
        ASSERT_FALSE(trigger()) << "round " << round;
        PRESWaitSet_detach_condition(waitSet_, condition_, worker_);
    }
}

}  // namespace
