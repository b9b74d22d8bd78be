// The core's semaphores, thread-specific storage, workers and exclusive
// areas.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/osapi/thread/Barrier.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/Worker.h"
#include "tests/core/reda/ExclusiveAreaFixture.h"
#include "support/LogCapture.h"

namespace {

// A zero timeout turns a take into a poll, so an empty semaphore answers TIMEOUT at once instead
// of blocking. A null semaphore answers ERROR, which lets a caller tell a wait that ran out from a
// call that could not work.
TEST(CoreSemaphore, TimeoutIsReportedApartFromError) {
    OVXOsapiSemaphore *binary = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(binary, 0), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(nullptr, 0), OVX_OSAPI_SEMAPHORE_STATUS_ERROR);
    // Gives saturate at one: a give before the take is kept, a second is not.
    EXPECT_TRUE(OVXOsapiSemaphore_give(binary));
    EXPECT_TRUE(OVXOsapiSemaphore_give(binary));
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(binary, 0), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(binary, 0), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    OVXOsapiSemaphore_delete(binary);

    // The count starts at one with a maximum of two: the first give raises it from 1 to 2, the
    // second is refused, two takes bring it down to 0 and the poll after them times out.
    const OVXOsapiSemaphoreProperty property{1, 2};
    OVXOsapiSemaphore *counting = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_COUNTING, &property);
    ASSERT_NE(counting, nullptr);
    EXPECT_TRUE(OVXOsapiSemaphore_give(counting));
    EXPECT_FALSE(OVXOsapiSemaphore_give(counting));  // at its maximum
    // These takes have no timeout, so a count lower than two would hang the test here rather than
    // fail it.
    EXPECT_EQ(OVXOsapiSemaphore_take(counting), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(OVXOsapiSemaphore_take(counting), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(counting, 0), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    OVXOsapiSemaphore_delete(counting);
    // An unknown kind yields null rather than a semaphore of some default kind.
    EXPECT_EQ(OVXOsapiSemaphore_new(0x1234, nullptr), nullptr);
}

TEST(CoreSemaphore, MutexIsReentrantAndOnlyItsHolderGivesIt) {
    OVXOsapiSemaphore *mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_FALSE(OVXOsapiSemaphore_give(mutex));  // not held
    ASSERT_EQ(OVXOsapiSemaphore_take(mutex), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    ASSERT_EQ(OVXOsapiSemaphore_take(mutex), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    // The checks need a second thread, because a take by the holder would succeed as re-entry.
    // While the main thread holds the mutex twice, this one can neither give it nor take it.
    std::thread other([mutex] {
        EXPECT_FALSE(OVXOsapiSemaphore_give(mutex));
        EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(mutex, 0), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    });
    other.join();
    // Two takes need two gives; after the first one the mutex is still held once.
    EXPECT_TRUE(OVXOsapiSemaphore_give(mutex));
    EXPECT_TRUE(OVXOsapiSemaphore_give(mutex));
    // Polling from a fresh thread shows that the mutex is really free: on the main thread the take
    // would succeed even if one of its own holds were left over.
    std::thread after([mutex] {
        EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(mutex, 0), OVX_OSAPI_SEMAPHORE_STATUS_OK);
        EXPECT_TRUE(OVXOsapiSemaphore_give(mutex));
    });
    after.join();
    OVXOsapiSemaphore_delete(mutex);
}

TEST(CoreThread, TssValuesArePerThreadAndDestructorRunsAtExit) {
    // Static because the destructor lambda has no captures and could not reach a local. The reset
    // on the next line keeps a repeated run in one process from starting at the old count.
    static std::atomic<int> destroyed;
    destroyed = 0;
    OVXOsapiThreadTssFactory *factory = OVXOsapiThread_createTssFactory();
    ASSERT_NE(factory, nullptr);
    OVXOsapiThreadTssKey plain = OVXOsapiThread_getInvalidTssKey();
    OVXOsapiThreadTssKey withDtor = OVXOsapiThread_getInvalidTssKey();
    ASSERT_TRUE(OVXOsapiThread_createKey(&plain, factory));
    ASSERT_TRUE(OVXOsapiThread_createKeyWithDtor(&withDtor, factory, [](void *) { ++destroyed; }));
    int mine = 1;
    ASSERT_TRUE(OVXOsapiThread_setTss(plain, &mine));

    // The thread reads this array through its argument, so the array has to outlive it; the join
    // below comes before the end of this scope.
    OVXOsapiThreadTssKey keys[] = {plain, withDtor};
    OVXOsapiThread *thread = OVXOsapiThread_create(
        "tss",
        [](void *arg) -> void * {
            auto *keys = static_cast<OVXOsapiThreadTssKey *>(arg);
            // Static so that the pointer stored in the thread's slot is still valid when the key's
            // destructor runs at thread exit, after this function has returned.
            static int value = 2;
            void *seen = OVXOsapiThread_getTss(keys[0]);  // another thread's value is not visible
            OVXOsapiThread_setTss(keys[1], &value);
            return seen;
        },
        keys);
    ASSERT_NE(thread, nullptr);
    // Starts out non-null, so that the null expected after the join must have been written by it,
    // as the value the thread saw under the plain key.
    void *seen = &mine;
    ASSERT_TRUE(OVXOsapiThread_join(thread, &seen));
    EXPECT_EQ(seen, nullptr);
    // One run, not two: the thread set a value for the key with a destructor, while the main
    // thread set one for the plain key only. The count is read after the join, when the thread's
    // exit is complete.
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(OVXOsapiThread_getTss(plain), &mine);

    // A deleted key's value is never seen again, not even through a new key.
    ASSERT_TRUE(OVXOsapiThread_deleteKey(plain, factory));
    // The new key may take over the slot of the deleted one, where this thread had stored the
    // address of mine, so null here means the old value did not carry over.
    OVXOsapiThreadTssKey next = OVXOsapiThread_getInvalidTssKey();
    ASSERT_TRUE(OVXOsapiThread_createKey(&next, factory));
    EXPECT_EQ(OVXOsapiThread_getTss(next), nullptr);
    OVXOsapiThread_deleteTssFactory(factory);
}

TEST(CoreBarrier, ReleasesEveryRoundOnceAllArrive) {
    OVXOsapiBarrier *barrier = OVXOsapiBarrier_new(3);
    ASSERT_NE(barrier, nullptr);
    // Counts arrivals over all rounds without a reset: once all three have arrived it is at least
    // 3 in round 0, 6 in round 1 and 15 in round 4.
    std::atomic<int> arrived{0};
    std::atomic<int> passedEarly{0};
    auto party = [&] {
        for (int round = 0; round < 5; ++round) {
            ++arrived;
            ASSERT_TRUE(OVXOsapiBarrier_wait(barrier));
            // A thread let through in round 1 while the counter stands at 5 would be counted as
            // early, since 5 is less than 3 * 2.
            if (arrived.load() < 3 * (round + 1)) {
                ++passedEarly;
            }
            // The second wait holds everyone until all have done the check above. Without it a
            // fast thread could add its arrival for the next round first and hide an early pass.
            // It also makes the barrier work twice per round, ten times in all.
            ASSERT_TRUE(OVXOsapiBarrier_wait(barrier));
        }
    };
    std::thread a(party), b(party), c(party);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(passedEarly.load(), 0);
    EXPECT_EQ(OVXOsapiBarrier_new(0), nullptr);
    OVXOsapiBarrier_delete(barrier);
}

TEST_F(ExclusiveAreaTest, ReentrantForItsHolderAndExclusiveForOthers) {
    REDAExclusiveArea *a = area(40, "A");
    EXPECT_EQ(REDAExclusiveArea_getLevel(a), 40);
    EXPECT_STREQ(REDAExclusiveArea_getName(a), "A");
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, a));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, a));
    std::atomic<bool> otherEntered{false};
    // The thread uses a worker of its own, which does not hold the area although worker_ does, so
    // its leave has to fail and its enter has to wait.
    std::thread other([&] {
        REDAWorker *w = REDAWorkerFactory_createWorker(factory_, "other");
        EXPECT_FALSE(REDAWorker_leaveExclusiveArea(w, a));  // it does not hold it
        EXPECT_TRUE(REDAWorker_enterExclusiveArea(w, a));   // blocks until released twice
        otherEntered = true;
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(w, a));
        REDAWorkerFactory_destroyWorkerEx(factory_, w, w);
    });
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, a));
    // This does not depend on timing: the flag is set only after an enter that has to wait for the
    // second leave below, whether or not the thread has already got that far.
    EXPECT_FALSE(otherEntered.load());  // still held once
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, a));
    other.join();
    EXPECT_TRUE(otherEntered.load());
    // Two enters were matched by two leaves, so a third leave finds nothing held and is refused.
    EXPECT_FALSE(REDAWorker_leaveExclusiveArea(worker_, a));
}

#ifdef DDS_C_DEBUG_CHECKS
TEST_F(ExclusiveAreaTest, EntersOnlyInIncreasingLevel) {
    REDAExclusiveArea *low = area(10, "LOW");
    REDAExclusiveArea *mid = area(40, "MID");
    REDAExclusiveArea *midToo = area(40, "MID_TOO");
    REDAExclusiveArea *high = area(70, "HIGH");
    struct Case {
        REDAExclusiveArea *held;
        REDAExclusiveArea *entered;
        bool allowed;
    };
    // Levels must strictly rise. Going from 40 to 70 is allowed and from 70 to 40 is not; MID to
    // MID_TOO is refused although both are at 40, while MID to MID passes because it is the same
    // area.
    const Case cases[] = {
        {low, mid, true},  {mid, high, true},    {high, mid, false},
        {mid, low, false}, {mid, midToo, false}, {mid, mid, true},  // re-entry of the held area
    };
    for (const Case &c : cases) {
        // A new capture for each case keeps the message of a refused enter from being found again
        // in the next case.
        LogCapture log;
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, c.held));
        const bool entered = REDAWorker_enterExclusiveArea(worker_, c.entered);
        EXPECT_EQ(entered, c.allowed) << REDAExclusiveArea_getName(c.held) << " -> "
                                      << REDAExclusiveArea_getName(c.entered);
        EXPECT_EQ(log.contains("exclusive area order"), !c.allowed);
        // A refused enter holds nothing, so there is nothing to leave. In the re-entry case both
        // leaves are needed, one for each enter of MID.
        if (entered) {
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, c.entered));
        }
        // Each case has to end with nothing held: if HIGH stayed held after the third case, the
        // next one could not even enter MID.
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, c.held));
    }
    // Once everything is left, any level may be entered again.
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker_, low));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, low));
}
#endif

TEST(CoreWorker, ObjectsPerWorkerAreCreatedOnDemandAndDestroyedWithTheWorker) {
    REDAWorkerFactory *factory = REDAWorkerFactory_newWithProperty("objects", nullptr);
    ASSERT_NE(factory, nullptr);
    static int created;
    static int destroyed;
    static int object;
    // The counters are static so that the lambdas can reach them without captures, and are reset
    // for a repeated run in the same process.
    created = destroyed = 0;
    REDAObjectPerWorker *handle = REDAWorkerFactory_createObjectPerWorker(
        factory, 0,
        [](void *, REDAWorker *) -> void * {
            ++created;
            return &object;
        },
        nullptr, [](void *, void *, REDAWorker *) { ++destroyed; }, nullptr);
    ASSERT_NE(handle, nullptr);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    // Neither the handle nor the worker has made an object yet: getObject only looks and gives
    // null, while assertObject creates on first use and returns the same object after that, so
    // created stays at 1.
    EXPECT_EQ(REDAWorker_getObject(worker, handle), nullptr);
    EXPECT_EQ(REDAWorker_assertObject(worker, handle), &object);
    EXPECT_EQ(REDAWorker_assertObject(worker, handle), &object);
    EXPECT_EQ(created, 1);
    REDAWorkerFactory_destroyWorkerEx(factory, worker, worker);
    // Destroying the worker has already destroyed its object, so the handle destroyed next has
    // none left to clean up.
    EXPECT_EQ(destroyed, 1);
    REDAWorkerFactory_destroyObjectPerWorker(factory, handle, nullptr);
    REDAWorkerFactory_delete(factory);
}

// A worker makes the slots of objects past its first ones as they come:
// objects far past them are kept, found and destroyed like the first ones.
TEST(CoreWorker, ObjectsPastTheInitialOnesAreKeptAndDestroyed) {
    // The 4000 handles made below go far past 8 and stay under 5000, so the worker has to add
    // slots as they are used.
    const REDAWorkerFactoryProperty sizing{8, 5000};
    REDAWorkerFactory *factory = REDAWorkerFactory_newWithProperty("objects", &sizing);
    ASSERT_NE(factory, nullptr);
    static int destroyed;
    static int objects[3];
    destroyed = 0;
    // The creator returns its own parameter, so the object expected for handle i is the one
    // registered with it, objects[i % 3].
    const auto create = [](void *param, REDAWorker *) -> void * { return param; };
    const auto destroy = [](void *, void *, REDAWorker *) { ++destroyed; };
    std::vector<REDAObjectPerWorker *> handles;
    for (int i = 0; i < 4000; ++i) {
        handles.push_back(
            REDAWorkerFactory_createObjectPerWorker(factory, 0, create, &objects[i % 3], destroy, nullptr));
        ASSERT_NE(handles.back(), nullptr) << i;
    }
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    ASSERT_NE(worker, nullptr);
    // In the first block, in a later one, in the last one made.
    for (int i : {3, 1500, 3999}) {
        EXPECT_EQ(REDAWorker_getObject(worker, handles[i]), nullptr) << i;
        EXPECT_EQ(REDAWorker_assertObject(worker, handles[i]), &objects[i % 3]) << i;
        EXPECT_EQ(REDAWorker_getObject(worker, handles[i]), &objects[i % 3]) << i;
    }
    // Destroying a handle while the worker still lives destroys that worker's object for it at
    // once, which brings the count to 1. The worker then takes the other two with it, making 3;
    // the 3997 handles that were never asserted have no object and add nothing.
    REDAWorkerFactory_destroyObjectPerWorker(factory, handles[1500], nullptr);
    EXPECT_EQ(destroyed, 1);
    REDAWorkerFactory_destroyWorkerEx(factory, worker, worker);
    EXPECT_EQ(destroyed, 3);
    for (REDAObjectPerWorker *handle : handles) {
        // This handle was destroyed above and must not be passed in a second time.
        if (handle != handles[1500]) {
            REDAWorkerFactory_destroyObjectPerWorker(factory, handle, nullptr);
        }
    }
    REDAWorkerFactory_delete(factory);
}

}  // namespace
