// The lock guard, leaf locks and the limits of exclusive areas.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/osapi/thread/Semaphore.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "tests/core/reda/ExclusiveAreaFixture.h"
#include "support/LogCapture.h"

namespace {

class LockTest : public ExclusiveAreaTest {
protected:
    // Whether another thread can take the semaphore right now.
    static bool takenElsewhere(OVXOsapiSemaphore *semaphore) {
        bool taken = false;
        std::thread other([&] {
            taken = OVXOsapiSemaphore_takeTimeout(semaphore, 0) == OVX_OSAPI_SEMAPHORE_STATUS_OK;
            if (taken) {
                OVXOsapiSemaphore_give(semaphore);
            }
        });
        other.join();
        return taken;
    }
};

TEST_F(LockTest, GuardGivesTheLockBackOnEveryExit) {
    REDAExclusiveArea *a = area(REDA_EA_LEVEL_CONDITION);
    {
        REDALockGuard guard(worker_, a);
        ASSERT_TRUE(guard.held());
        EXPECT_TRUE(REDAWorker_isInExclusiveArea(worker_, a));
        EXPECT_TRUE(guard.release());
        EXPECT_FALSE(REDAWorker_isInExclusiveArea(worker_, a));
        EXPECT_TRUE(guard.release());  // nothing held: nothing to give
        EXPECT_TRUE(guard.acquire());
        EXPECT_TRUE(REDAWorker_isInExclusiveArea(worker_, a));
    }
    EXPECT_FALSE(REDAWorker_isInExclusiveArea(worker_, a));
    EXPECT_FALSE(REDALockGuard(nullptr, a).held());

    OVXOsapiSemaphore *mutex = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(mutex, nullptr);
    {
        REDALockGuard guard(mutex);
        ASSERT_TRUE(guard.held());
        EXPECT_FALSE(takenElsewhere(mutex));
    }
    EXPECT_TRUE(takenElsewhere(mutex));
    OVXOsapiSemaphore_delete(mutex);

    // A bounded take tells a timeout from an error, and holds nothing.
    OVXOsapiSemaphore *binary = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(binary, nullptr);
    {
        REDALockGuard guard(binary, 0);
        EXPECT_FALSE(guard.held());
        EXPECT_EQ(guard.status(), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    }
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(binary, 0), OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT);  // nothing given
    OVXOsapiSemaphore_delete(binary);
    EXPECT_EQ(REDALockGuard(static_cast<OVXOsapiSemaphore *>(nullptr)).status(), OVX_OSAPI_SEMAPHORE_STATUS_ERROR);

    // A process-wide lock, or none for a caller that holds it already.
    OVXOsapiGlobalLock global;
    {
        REDALockGuard guard(&global);
        EXPECT_TRUE(guard.held());
        std::thread other([&] { EXPECT_FALSE(global.mutex.try_lock()); });
        other.join();
    }
    EXPECT_TRUE(global.mutex.try_lock());
    global.mutex.unlock();
    EXPECT_FALSE(REDALockGuard(static_cast<OVXOsapiGlobalLock *>(nullptr)).held());
}

TEST_F(LockTest, AWorkerHoldsABoundedNumberOfAreasAndLeavesThemInAnyOrder) {
    std::vector<REDAExclusiveArea *> held;
    for (int i = 0; i < REDA_WORKER_MAX_HELD_AREAS; ++i) {
        held.push_back(area(i + 1));
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, held.back()));
    }
    {
        LogCapture log;
        EXPECT_FALSE(REDAWorker_enterExclusiveArea(worker_, area(1000)));
        EXPECT_TRUE(log.contains("holding the most areas a worker may hold"));
    }
    // Re-entering a held area needs no room.
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker_, held.back()));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, held.back()));
    // Leave in the order of entry: each leave forgets exactly its area.
    for (REDAExclusiveArea *a : held) {
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, a));
        EXPECT_FALSE(REDAWorker_isInExclusiveArea(worker_, a));
    }
    EXPECT_EQ(worker_->heldAreaCount, 0);
    EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker_, held.front()));
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, held.front()));
}

// Work put off until the worker holds no area runs once, after the last
// area is given back (it may enter that area itself), and not at the leave
// of an inner area or of a re-entry.
TEST_F(LockTest, WorkWaitingForTheAreasToBeLeftRunsOnceAfterTheLast) {
    struct Waiting {
        REDAWorker *worker;
        REDAExclusiveArea *outer;
        int runs = 0;
        bool outerFree = false;
    };
    REDAExclusiveArea *outer = area(10);
    REDAExclusiveArea *inner = area(30);
    Waiting w{worker_, outer};
    auto run = [](void *param) {
        auto *waiting = static_cast<Waiting *>(param);
        ++waiting->runs;
        waiting->outerFree = REDAWorker_enterExclusiveArea(waiting->worker, waiting->outer) &&
                             REDAWorker_leaveExclusiveArea(waiting->worker, waiting->outer);
    };
    EXPECT_FALSE(REDAWorker_callWhenAreasLeft(worker_, run, &w));  // no area held: the caller does it
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, outer));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, inner));
    ASSERT_TRUE(REDAWorker_callWhenAreasLeft(worker_, run, &w));
    EXPECT_FALSE(REDAWorker_callWhenAreasLeft(worker_, run, &w));  // one waits already
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, outer));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, outer));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, inner));
    EXPECT_EQ(w.runs, 0);
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, outer));
    EXPECT_EQ(w.runs, 1);
    EXPECT_TRUE(w.outerFree);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, outer));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, outer));
    EXPECT_EQ(w.runs, 1);
}

#ifdef DDS_C_DEBUG_CHECKS
TEST_F(LockTest, NoAreaIsEnteredWhileALeafLockIsHeld) {
    REDAExclusiveArea *a = area(REDA_EA_LEVEL_WAITSET);
    std::mutex leaf;
    {
        REDALeafLock lock(leaf);
        EXPECT_EQ(REDALeafLock_heldByThread(), 1);
        LogCapture log;
        EXPECT_FALSE(REDAWorker_enterExclusiveArea(worker_, a));
        EXPECT_TRUE(log.contains("while its thread holds a leaf lock"));
        // Another thread holds no leaf lock of its own.
        std::thread other([&] {
            REDAWorker *w = REDAWorkerFactory_createWorker(factory_, "other");
            EXPECT_EQ(REDALeafLock_heldByThread(), 0);
            EXPECT_TRUE(REDAWorker_enterExclusiveArea(w, a));
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(w, a));
            REDAWorkerFactory_destroyWorkerEx(factory_, w, w);
        });
        other.join();
    }
    EXPECT_EQ(REDALeafLock_heldByThread(), 0);
    // A leaf lock taken inside an area is the order the check expects.
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, a));
    { REDALeafLock lock(leaf); }
    EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker_, a));
}
#endif

}  // namespace
