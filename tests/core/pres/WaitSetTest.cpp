// The wait-set's wait: a waiter answered soon the last time first looks for
// the next answer and then sleeps; either way a trigger ends its wait, a
// timeout ends it on time, and the wait-set's rules hold meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/pres/condition/Condition.h"
#include "core/pres/condition/WaitSet.h"
#include "core/reda/LockOrder.h"
#include "tests/core/reda/ExclusiveAreaFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bounds a wait that must end by a trigger: it ending by this instead is a
// lost wake-up.
constexpr auto kLongWaitSpan = std::chrono::seconds(20);
constexpr OVXNtpTime kLongWait{20, 0};

OVXNtpTime ntpOf(Clock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    OVXNtpTime t{};
    t.sec = static_cast<std::int32_t>(ns / 1000000000);
    t.frac = OVXNtpTime_fractionFromNanosec(static_cast<std::uint32_t>(ns % 1000000000));
    return t;
}

class WaitSetTest : public ExclusiveAreaTest {
protected:
    void SetUp() override {
        ExclusiveAreaTest::SetUp();
        waiterWorker_ = REDAWorkerFactory_createWorker(factory_, "waiter");
        ASSERT_NE(waiterWorker_, nullptr);
        waitSet_ = PRESWaitSet_new_ex(1, nullptr, area(REDA_EA_LEVEL_WAITSET, "WAITSET"), worker_);
        ASSERT_NE(waitSet_, nullptr);
        for (PRESGuardCondition *&g : guards_) {
            g = PRESGuardCondition_new(nullptr, nullptr, worker_);
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, g, worker_, 0), PRES_RETCODE_OK);
        }
    }
    void TearDown() override {
        EXPECT_EQ(PRESWaitSet_delete(waitSet_, worker_), PRES_RETCODE_OK);
        for (PRESGuardCondition *g : guards_) {
            EXPECT_EQ(PRESGuardCondition_delete(g, worker_), PRES_RETCODE_OK);
        }
        ExclusiveAreaTest::TearDown();
    }

    void set(int guard, bool value) { PRESGuardCondition_set_trigger_value(guards_[guard], value, nullptr); }

    // One wait of the calling (waiting) thread, ended when it succeeded.
    std::uint32_t waitOnce(const OVXNtpTime &timeout) {
        const std::uint32_t result = PRESWaitSet_wait(waitSet_, &timeout, waiterWorker_);
        if (result == PRES_RETCODE_OK) {
            PRESWaitSet_end_wait(waitSet_, waiterWorker_);
        }
        return result;
    }

    // A wait answered at once: the next wait starts by looking.
    void answerSoon() {
        set(0, true);
        ASSERT_EQ(waitOnce(OVXNtpTime{0, 0}), PRES_RETCODE_OK);
        set(0, false);
    }

    void awaitBlocked() const {
        while (PRESWaitSet_getBlockedWaiterCountI(waitSet_) == 0) {
            std::this_thread::yield();
        }
    }

    REDAWorker *waiterWorker_ = nullptr;
    PRESWaitSet *waitSet_ = nullptr;
    PRESGuardCondition *guards_[2] = {};
};

// Request and answer between two threads, many rounds: every trigger ends
// its wait whether it meets the waiter looking, going to sleep or asleep.
TEST_F(WaitSetTest, EveryTriggerEndsTheWaitWhetherTheWaiterLooksOrSleeps) {
    enum Moment { ANY, ASLEEP };
    for (Moment moment : {ANY, ASLEEP}) {
        SCOPED_TRACE(moment == ANY ? "any moment" : "asleep");
        const int kRounds = moment == ANY ? 300 : 30;
        std::atomic<int> answered{0};
        std::thread waiter([&] {
            for (int i = 0; i < kRounds; ++i) {
                const Clock::time_point start = Clock::now();
                if (waitOnce(kLongWait) != PRES_RETCODE_OK || Clock::now() - start >= kLongWaitSpan) {
                    answered.store(-1);
                    return;
                }
                set(0, false);
                answered.store(i + 1);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            while (answered.load() != i && answered.load() >= 0) {
                std::this_thread::yield();
            }
            if (answered.load() < 0) {
                break;
            }
            if (moment == ASLEEP) {
                while (!PRESWaitSet_isWaiterAsleepI(waitSet_)) {
                    std::this_thread::yield();
                }
            } else if (i % 2 == 0) {
                awaitBlocked();
            }
            set(0, true);
        }
        waiter.join();
        EXPECT_EQ(answered.load(), kRounds);
    }
}

// A wait that starts by looking still ends at its timeout, whether that
// falls within the look or after it, and ends as TIMEOUT.
TEST_F(WaitSetTest, TimeoutEndsTheWaitOnTimeAfterALookingStart) {
    for (Clock::duration timeout :
         {Clock::duration(std::chrono::microseconds(10)), Clock::duration(std::chrono::milliseconds(30))}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
        answerSoon();
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(waitOnce(ntpOf(timeout)), PRES_RETCODE_TIMEOUT);
        EXPECT_GE(Clock::now() - start, timeout);
        EXPECT_EQ(PRESWaitSet_getBlockedWaiterCountI(waitSet_), 0);
    }
}

// While a wait looks or sleeps, deletion is refused, and a condition
// detached meanwhile no longer ends it.
TEST_F(WaitSetTest, DeletionIsRefusedAndADetachedConditionIsIgnoredDuringAWait) {
    answerSoon();
    std::uint32_t result = PRES_RETCODE_OK;
    std::thread waiter([&] { result = waitOnce(ntpOf(std::chrono::milliseconds(200))); });
    awaitBlocked();
    EXPECT_EQ(PRESWaitSet_delete(waitSet_, worker_), PRES_RETCODE_WAITING);
    ASSERT_EQ(PRESWaitSet_detach_condition(waitSet_, guards_[1], worker_), PRES_RETCODE_OK);
    set(1, true);
    waiter.join();
    EXPECT_EQ(result, PRES_RETCODE_TIMEOUT);
    set(1, false);
    ASSERT_EQ(PRESWaitSet_attach_condition(waitSet_, guards_[1], worker_, 0), PRES_RETCODE_OK);
}

// With two events wanted, the first trigger does not end a looking wait;
// lowering the count to one while it waits does.
TEST_F(WaitSetTest, WakeupOptionsHoldWhileTheWaiterLooks) {
    const OVXNtpTime infinite = OVX_NTP_TIME_INFINITE;
    ASSERT_EQ(PRESWaitSet_setWakeupOptions(waitSet_, 2, &infinite, worker_), PRES_RETCODE_OK);
    for (bool byOptions : {false, true}) {
        SCOPED_TRACE(byOptions ? "count lowered" : "second trigger");
        set(0, true);
        set(1, true);
        ASSERT_EQ(waitOnce(OVXNtpTime{0, 0}), PRES_RETCODE_OK);  // answered at once
        set(0, false);
        set(1, false);
        std::atomic<bool> secondCame{false};
        std::uint32_t result = PRES_RETCODE_ERROR;
        bool sawSecond = false;
        std::thread waiter([&] {
            result = waitOnce(kLongWait);
            sawSecond = secondCame.load();
        });
        awaitBlocked();
        set(0, true);
        // Time for a wrong wake-up to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        secondCame.store(true);
        if (byOptions) {
            ASSERT_EQ(PRESWaitSet_setWakeupOptions(waitSet_, 1, &infinite, worker_), PRES_RETCODE_OK);
        } else {
            set(1, true);
        }
        waiter.join();
        EXPECT_EQ(result, PRES_RETCODE_OK);
        EXPECT_TRUE(sawSecond);
        set(0, false);
        set(1, false);
        ASSERT_EQ(PRESWaitSet_setWakeupOptions(waitSet_, 2, &infinite, worker_), PRES_RETCODE_OK);
    }
}

// A wait-set deleted, or its conditions listed, on one thread while another
// deletes a status condition it holds (an endpoint's last release on a
// receive thread): each waits for the other where they meet, and neither
// touches the other's freed memory.
TEST_F(WaitSetTest, DeletingOrListingRacesTheDeletionOfAnAttachedCondition) {
    constexpr int kRounds = 2000;
    REDAExclusiveArea *waitSetArea = area(REDA_EA_LEVEL_WAITSET, "RACED");
    for (bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "deleting" : "listing");
        std::atomic<PRESStatusCondition *> doomed{nullptr};
        std::atomic<int> deleted{0};
        std::thread owner([&] {
            for (int i = 0; i < kRounds; ++i) {
                PRESStatusCondition *condition = nullptr;
                while ((condition = doomed.exchange(nullptr)) == nullptr) {
                    std::this_thread::yield();
                }
                PRESStatusCondition_delete(condition, nullptr);
                deleted.store(i + 1);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            PRESWaitSet *waitSet = PRESWaitSet_new_ex(1, nullptr, waitSetArea, worker_);
            int ownerObject = 0;
            PRESStatusCondition *condition = PRESStatusCondition_new(&ownerObject, nullptr, worker_);
            ASSERT_NE(waitSet, nullptr);
            ASSERT_NE(condition, nullptr);
            ASSERT_EQ(PRESWaitSet_attach_condition(waitSet, condition, worker_, 0), PRES_RETCODE_OK);
            doomed.store(condition);
            if (deleting) {
                EXPECT_EQ(PRESWaitSet_delete(waitSet, worker_), PRES_RETCODE_OK);
            } else {
                const std::int32_t listed = PRESWaitSet_start_conditions_iterator(waitSet, false, worker_);
                for (std::int32_t c = 0; c < listed; ++c) {
                    EXPECT_EQ(PRESCondition_getUserObject(PRESWaitSet_get_next_condition(waitSet, worker_)),
                              &ownerObject);
                }
                PRESWaitSet_end_conditions_iterator(waitSet, worker_);
            }
            while (deleted.load() != i + 1) {
                std::this_thread::yield();
            }
            if (!deleting) {
                EXPECT_EQ(PRESWaitSet_delete(waitSet, worker_), PRES_RETCODE_OK);
            }
        }
        owner.join();
    }
}

}  // namespace
