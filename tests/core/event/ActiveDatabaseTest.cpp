// The participant's event thread: made through the thread factory, timers,
// two-phase shutdown, joined on delete.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/event/ActiveDatabase.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/osapi/thread/Thread.h"
#include "core/reda/Worker.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// The bound for waits on the event thread. A passing wait ends as soon as its condition holds, so
// the length only matters on a slow machine or in a failing test.
constexpr auto GENEROUS = std::chrono::seconds(20);

// Counts threads made and joined through it; backed by the default factory.
struct CountingFactory {
    // The outer factory does no thread work itself: its callbacks count the call and forward it to
    // this one, so the tests see real threads.
    OVXOsapiThreadFactory *inner = OVXOsapiThreadFactory_newDefault();
    OVXOsapiThreadFactory *outer = nullptr;
    std::atomic<int> created{0};
    std::atomic<int> deleted{0};
    std::string lastName;

    CountingFactory() {
        // The lambdas capture nothing, because the factory takes plain function pointers. They
        // reach the counters through the user object, which is this struct's own address, so the
        // struct must stay where it was built while outer exists.
        outer = OVXOsapiThreadFactory_new(
            [](OVXOsapiThreadFactory *f, const char *name, int priority, int options, int stackSize,
               const OVXOsapiCpuBitmap *cpus, OVXOsapiThreadRoutine routine, void *param) -> void * {
                auto *self = static_cast<CountingFactory *>(OVXOsapiThreadFactory_getUserObject(f));
                ++self->created;
                self->lastName = name;
                return OVXOsapiThreadFactory_createThread(self->inner, name, priority, options, stackSize, cpus,
                                                          routine, param);
            },
            [](OVXOsapiThreadFactory *f, void *thread) {
                auto *self = static_cast<CountingFactory *>(OVXOsapiThreadFactory_getUserObject(f));
                ++self->deleted;
                OVXOsapiThreadFactory_destroyThread(self->inner, thread);
            },
            this);
    }
    // Outer goes first because its callbacks forward to inner.
    ~CountingFactory() {
        OVXOsapiThreadFactory_delete(outer);
        OVXOsapiThreadFactory_delete(inner);
    }
};

// Something a callback signals and the test waits for.
struct Signal {
    // Guards count, which the event thread raises while the test thread reads it. It is not
    // recursive, so waitFor must not hold it when its predicate calls value.
    std::mutex mutex;
    int count = 0;
    void raise() {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
    }
    // Passes once the count is at least n, so extra raises go unnoticed here. A test that needs an
    // exact number checks value afterwards, when no further run can come.
    bool waitFor(int n) {
        return ddstest::waitFor([&] { return value() >= n; }, GENEROUS);
    }
    int value() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

// Gives each test a worker factory, a timer and a counting thread factory, and holds the one
// database the test makes. Tests that delete the database themselves set db_ to null, so that
// TearDown does not delete it a second time.
class ActiveDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        workers_ = REDAWorkerFactory_newWithProperty("events", nullptr);
        ASSERT_NE(workers_, nullptr);
        timer_ = OVXEventSmartTimer_new(nullptr, nullptr);
        ASSERT_NE(timer_, nullptr);
    }
    void TearDown() override {
        // The database goes before the timer and the workers it was built with, since its thread
        // may use both until the delete has joined it. Where db_ is null the call just returns
        // false, and the result is ignored.
        OVXEventActiveDatabase_delete(db_, nullptr);
        OVXEventSmartTimer_delete(timer_);
        REDAWorkerFactory_delete(workers_);
    }
    OVXEventActiveDatabase *make(const OVXEventActiveDatabaseListener *listener = nullptr,
                                 const OVXEventActiveDatabaseProperty *property = nullptr) {
        // Storing the result in db_ is what lets TearDown free it when an assertion ends the test
        // early. A second call in one test would overwrite the pointer and lose the first
        // database.
        db_ = OVXEventActiveDatabase_new(workers_, nullptr, timer_, listener, property, factory_.outer, nullptr);
        return db_;
    }
    // As a member it outlives TearDown, so the factory is still there when the database returns
    // its thread to it.
    CountingFactory factory_;
    REDAWorkerFactory *workers_ = nullptr;
    OVXEventSmartTimer *timer_ = nullptr;
    OVXEventActiveDatabase *db_ = nullptr;
};

// The cast comes before the multiplication because an int would overflow: one hour is 3600000 ms,
// or 3600000000000 ns, far beyond 32 bits.
OVXNtpTime millis(int ms) { return OVXEvent_ntpTimeFromNanosec(static_cast<std::int64_t>(ms) * 1000000); }

TEST_F(ActiveDatabaseTest, ThreadComesFromTheFactoryCarriesTheIdAndIsJoinedOnDelete) {
    struct Seen {
        Signal started;
        Signal stopped;
        std::atomic<bool> startedOnThread{false};
        OVXEvent *event = nullptr;
    } seen;
    OVXEventActiveDatabaseListener listener{};
    listener.onStarted = [](OVXEventActiveDatabase *db, void *data, void *thread) {
        auto *s = static_cast<Seen *>(data);
        // Set before the raise, so a test that has waited for started reads the final value. The
        // check covers both the thread handle and that the callback itself runs on the event
        // thread.
        s->startedOnThread = thread != nullptr && OVXEvent_isEventThread(OVXEventActiveDatabase_getEvent(db));
        s->started.raise();
    };
    listener.onStartedData = &seen;
    listener.onShutdown = [](OVXEventActiveDatabase *, void *data, void *) {
        static_cast<Seen *>(data)->stopped.raise();
    };
    listener.onShutdownData = &seen;
    OVXEventActiveDatabaseProperty property = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    std::snprintf(property.threadNameSuffix, sizeof property.threadNameSuffix, "%s", "00a1b");
    ASSERT_NE(make(&listener, &property), nullptr);
    EXPECT_EQ(factory_.created, 1);
    // The name is a fixed start followed by the suffix from the property: "rDtb" and "00a1b" give
    // "rDtb00a1b". The factory and the database must report the same one.
    EXPECT_EQ(factory_.lastName, "rDtb00a1b");
    EXPECT_STREQ(OVXEventActiveDatabase_getThreadName(db_), "rDtb00a1b");
    ASSERT_TRUE(seen.started.waitFor(1));
    EXPECT_TRUE(seen.startedOnThread);
    // The same question asked from the test's thread must say no, which shows that the answer
    // depends on the caller.
    EXPECT_FALSE(OVXEvent_isEventThread(OVXEventActiveDatabase_getEvent(db_)));

    OVXEventActiveDatabaseProperty back{};
    ASSERT_TRUE(OVXEventActiveDatabase_getProperty(db_, &back, nullptr));
    EXPECT_EQ(0, std::memcmp(&back, &property, sizeof back));

    ASSERT_TRUE(OVXEventActiveDatabase_delete(db_, nullptr));
    db_ = nullptr;
    // No wait is needed here: delete joins the thread, so its shutdown callback has already run,
    // exactly once.
    EXPECT_EQ(seen.stopped.value(), 1);
    EXPECT_EQ(factory_.deleted, 1);
}

TEST_F(ActiveDatabaseTest, OneShotAndPeriodicEventsRunOnTheThread) {
    ASSERT_NE(make(), nullptr);
    OVXEvent *event = OVXEventActiveDatabase_getEvent(db_);
    struct Counter {
        Signal signal;
        OVXEvent *event;
        std::atomic<bool> onThread{true};
        // The callback asks to go on while its run count is below this. With 0 the first run gives
        // 1 < 0, false. With 3 the runs give 1 < 3, 2 < 3 and then 3 < 3, so the third is the
        // last.
        int stopAfter;
    };
    Counter once{{}, event, {true}, 0};
    Counter periodic{{}, event, {true}, 3};
    const OVXNtpTime delay = millis(5);
    const OVXNtpTime period = millis(2);
    auto callback = [](void *data, void *, REDAWorker *worker) -> bool {
        auto *c = static_cast<Counter *>(data);
        // Only a failure is recorded: onThread starts true and a single run on a wrong thread, or
        // without a worker, turns it false for good.
        if (!OVXEvent_isEventThread(c->event) || worker == nullptr) {
            c->onThread = false;
        }
        c->signal.raise();
        return c->signal.value() < c->stopAfter;
    };
    OVXEventHandle h1 = 0;
    OVXEventHandle h2 = 0;
    ASSERT_TRUE(OVXEvent_post(event, &h1, &delay, nullptr, callback, &once, nullptr));
    // A null delay with a period of 2 ms: the first run does not wait for a delay, and the later
    // ones follow the period.
    ASSERT_TRUE(OVXEvent_post(event, &h2, nullptr, &period, callback, &periodic, nullptr));
    EXPECT_NE(h1, 0u);
    // Both events are posted before either handle is compared, and each gets its own nonzero
    // handle, since 0 names no event.
    EXPECT_NE(h1, h2);
    ASSERT_TRUE(once.signal.waitFor(1));
    ASSERT_TRUE(periodic.signal.waitFor(3));
    // The periodic event said stop at its third run: it is gone.
    ASSERT_TRUE(OVXEventActiveDatabase_delete(db_, nullptr));
    db_ = nullptr;
    // Read after the join, so these counts are final. A one-shot that ran twice, or a periodic
    // event that ignored the false it returned, would show here although the waits above passed.
    EXPECT_EQ(once.signal.value(), 1);
    EXPECT_EQ(periodic.signal.value(), 3);
    EXPECT_TRUE(once.onThread);
    EXPECT_TRUE(periodic.onThread);
}

// An owner keeps one event that runs only when something is due: posted
// idle, run by runBy, and kept by the times asked during its run (the
// earliest wins: another thread may ask sooner than the run itself).
TEST_F(ActiveDatabaseTest, AnEventMovedByRunByRunsThenAndStaysWhileItsRunsAskAgain) {
    // One callback serves both halves of the test and picks its behaviour from the number of
    // finished runs, because raise comes at the end of each run. Run 0 asks for two times, run 1
    // parks the event, and later runs ask for nothing.
    ASSERT_NE(make(), nullptr);
    OVXEvent *event = OVXEventActiveDatabase_getEvent(db_);
    struct Owner {
        Signal runs;
        OVXEvent *event = nullptr;
        OVXEventHandle handle = 0;
        OVXEventSmartTimer *timer = nullptr;
    } owner;
    owner.event = event;
    owner.timer = timer_;
    auto callback = [](void *data, void *, REDAWorker *) -> bool {
        auto *o = static_cast<Owner *>(data);
        const std::int64_t now = OVXEventSmartTimer_getTime(o->timer);
        switch (o->runs.value()) {
            case 0:  // its own next run far off, another thread's sooner one
                // The far time is one hour in nanoseconds, and the LL suffix keeps the product out
                // of int range. Asking for the later time first shows that the sooner request
                // replaces it; otherwise the second run would miss the wait's bound.
                OVXEvent_runBy(o->event, o->handle, now + 3600LL * 1000000000);
                OVXEvent_runBy(o->event, o->handle, now);
                break;
            case 1:  // idle until asked
                // A time of -1 means no time at all: the event stays in the database without being
                // due. That differs from asking nothing, which ends a one-shot event.
                OVXEvent_runBy(o->event, o->handle, -1);
                break;
            default:  // asks nothing: a one-shot event ends
                break;
        }
        o->runs.raise();
        // For this one-shot event the true does not keep it alive; only a runBy made during the
        // run does. For the periodic event posted below, the same true keeps the period going.
        return true;
    };
    // The infinite delay parks the event, so the callback cannot run before post has stored the
    // handle that it reads from owner. The parked event still counts as pending.
    ASSERT_TRUE(OVXEvent_post(event, &owner.handle, &OVX_NTP_TIME_INFINITE, nullptr, callback, &owner, nullptr));
    EXPECT_EQ(OVXEvent_getPendingCount(event), 1);
    ASSERT_TRUE(OVXEvent_runBy(event, owner.handle, OVXEventSmartTimer_getTime(timer_)));
    ASSERT_TRUE(owner.runs.waitFor(2));
    // Parked by its second run: still there, and runs again when asked.
    ASSERT_TRUE(ddstest::waitFor([&] { return OVXEvent_getPendingCount(event) == 1; }, GENEROUS));
    // Once the event is pending again after its second run, the count is still 2: parking it did
    // not cause another run.
    EXPECT_EQ(owner.runs.value(), 2);
    // Time 0 has long passed on the timer's clock, so the parked event is due at once.
    ASSERT_TRUE(OVXEvent_runBy(event, owner.handle, 0));
    ASSERT_TRUE(owner.runs.waitFor(3));
    ASSERT_TRUE(ddstest::waitFor([&] { return OVXEvent_getPendingCount(event) == 0; }, GENEROUS));
    // The third run asked for nothing, so the event is gone and its old handle is refused. So are
    // handle 0 and a null event.
    EXPECT_FALSE(OVXEvent_runBy(event, owner.handle, 0));
    EXPECT_FALSE(OVXEvent_runBy(event, 0, 0));
    EXPECT_FALSE(OVXEvent_runBy(nullptr, owner.handle, 0));
    // A periodic event moved sooner runs then, and keeps its period after.
    Owner periodic;
    periodic.event = event;
    periodic.timer = timer_;
    // Starting at 2 sends the callback straight to its default case, so a third raise means one
    // run. The plain write needs no lock because the event is not posted yet.
    periodic.runs.count = 2;  // asks nothing of its own
    const OVXNtpTime hour = millis(3600 * 1000);
    ASSERT_TRUE(OVXEvent_post(event, &periodic.handle, &hour, &hour, callback, &periodic, nullptr));
    // Without this call the first run would be an hour away, so reaching 3 within the bound proves
    // that the event was moved.
    ASSERT_TRUE(OVXEvent_runBy(event, periodic.handle, OVXEventSmartTimer_getTime(timer_)));
    ASSERT_TRUE(periodic.runs.waitFor(3));
    // Pending again after the run means the period put it back. It must be cancelled before
    // periodic, a local that the callback uses, goes out of scope.
    ASSERT_TRUE(ddstest::waitFor([&] { return OVXEvent_getPendingCount(event) == 1; }, GENEROUS));
    EXPECT_TRUE(OVXEvent_cancel(event, periodic.handle));
}

TEST_F(ActiveDatabaseTest, CancelRemovesPendingEventsAndWaitsForARunningOne) {
    ASSERT_NE(make(), nullptr);
    OVXEvent *event = OVXEventActiveDatabase_getEvent(db_);
    std::atomic<int> runs{0};
    auto count = [](void *data, void *, REDAWorker *) -> bool {
        ++*static_cast<std::atomic<int> *>(data);
        return true;
    };
    // An hour away, so the event cannot run during the test and any count in runs would mean that
    // cancel had failed.
    const OVXNtpTime later = millis(60 * 60 * 1000);
    OVXEventHandle pending = 0;
    ASSERT_TRUE(OVXEvent_post(event, &pending, &later, nullptr, count, &runs, nullptr));
    EXPECT_EQ(OVXEvent_getPendingCount(event), 1);
    EXPECT_TRUE(OVXEvent_cancel(event, pending));
    // The handle died with the first cancel, so a second one finds nothing and says so.
    EXPECT_FALSE(OVXEvent_cancel(event, pending));
    EXPECT_EQ(OVXEvent_getPendingCount(event), 0);

    // A periodic event that is running when cancelled: cancel returns only
    // after the run, and there is no run after it.
    struct Slow {
        Signal entered;
        std::mutex gate;
        std::atomic<int> runs{0};
    } slow;
    // Taken before the post, so the first run is sure to stop inside the callback after raising
    // entered. The same thread must unlock it, as std::mutex requires.
    slow.gate.lock();
    const OVXNtpTime period = millis(1);
    OVXEventHandle running = 0;
    ASSERT_TRUE(OVXEvent_post(
        event, &running, nullptr, &period,
        [](void *data, void *, REDAWorker *) -> bool {
            auto *s = static_cast<Slow *>(data);
            s->entered.raise();
            std::lock_guard<std::mutex> wait(s->gate);
            ++s->runs;
            return true;
        },
        &slow, nullptr));
    ASSERT_TRUE(slow.entered.waitFor(1));
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        OVXEvent_cancel(event, running);
        cancelled = true;
    });
    // The canceller is blocked behind the running callback until the gate
    // opens (it cannot return before the run it waits for has ended).
    slow.gate.unlock();
    canceller.join();
    EXPECT_TRUE(cancelled);
    // At least 1, because the run that raised entered had to finish before cancel could return.
    // The exact number is open: more periods may have passed between the unlock and the cancel.
    const int after = slow.runs;
    EXPECT_GE(after, 1);
    // Nothing runs after cancel: a one-shot event posted now runs and the
    // periodic count has not moved by then.
    Signal flush;
    // With neither delay nor period the event is due at once and runs a single time. The null
    // handle pointer is allowed when the caller will not cancel or move the event.
    ASSERT_TRUE(OVXEvent_post(
        event, nullptr, nullptr, nullptr,
        [](void *data, void *, REDAWorker *) -> bool {
            static_cast<Signal *>(data)->raise();
            return false;
        },
        &flush, nullptr));
    ASSERT_TRUE(flush.waitFor(1));
    EXPECT_EQ(slow.runs, after);
    EXPECT_EQ(runs, 0);
}

TEST_F(ActiveDatabaseTest, ShutdownDropsPendingEventsRefusesNewOnesAndSignalsFromTheStoppingThread) {
    OVXOsapiSemaphore *stopped = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    ASSERT_NE(stopped, nullptr);
    OVXEventActiveDatabaseListener listener{};
    listener.onShutdown = [](OVXEventActiveDatabase *, void *data, void *) {
        OVXOsapiSemaphore_give(static_cast<OVXOsapiSemaphore *>(data));
    };
    listener.onShutdownData = stopped;
    ASSERT_NE(make(&listener), nullptr);
    OVXEvent *event = OVXEventActiveDatabase_getEvent(db_);
    std::atomic<int> runs{0};
    auto count = [](void *data, void *, REDAWorker *) -> bool {
        ++*static_cast<std::atomic<int> *>(data);
        return true;
    };
    const OVXNtpTime later = millis(60 * 60 * 1000);
    // Still pending when shutdown is asked for. It must be dropped rather than run early, which
    // the zero in runs confirms at the end.
    ASSERT_TRUE(OVXEvent_post(event, nullptr, &later, nullptr, count, &runs, nullptr));

    // Phase one: ask, then wait for the thread with a bound.
    ASSERT_TRUE(OVXEventActiveDatabase_shutdown(db_, nullptr));
    // Asking twice is allowed and succeeds again, so callers need not track whether shutdown has
    // begun.
    EXPECT_TRUE(OVXEventActiveDatabase_shutdown(db_, nullptr));
    EXPECT_EQ(OVXOsapiSemaphore_takeTimeout(stopped, 20LL * 1000000000), OVX_OSAPI_SEMAPHORE_STATUS_OK);
    // The event object is still valid between the two phases, so it can be asked: it refuses the
    // post and reports nothing pending. After the delete below it must not be used.
    EXPECT_FALSE(OVXEvent_post(event, nullptr, nullptr, nullptr, count, &runs, nullptr));
    EXPECT_EQ(OVXEvent_getPendingCount(event), 0);
    // Phase two: join and free.
    ASSERT_TRUE(OVXEventActiveDatabase_delete(db_, nullptr));
    db_ = nullptr;
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(factory_.deleted, 1);
    // Only after the join, since the stopping thread gives this semaphore.
    OVXOsapiSemaphore_delete(stopped);
}

TEST_F(ActiveDatabaseTest, WakeupRunsEveryCleanupPeriodAndDeleteFromTheThreadIsRefused) {
    struct Seen {
        Signal wakeups;
        std::atomic<bool> deleteRefused{false};
    } seen;
    // The thread calls the listener with seen every period until it is
    // joined: joined here, before seen goes, however the test ends.
    struct JoinFirst {
        // A reference to the fixture's db_, which is still null when this is built; the destructor
        // sees whatever make stored later. Locals are destroyed in reverse order, so this one,
        // declared after seen, goes first. It clears db_ so that TearDown has nothing left to
        // join.
        OVXEventActiveDatabase *&db;
        ~JoinFirst() {
            if (db != nullptr) {
                OVXEventActiveDatabase_delete(db, nullptr);
                db = nullptr;
            }
        }
    } joinFirst{db_};
    OVXEventActiveDatabaseProperty property = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    property.cleanupPeriod = millis(2);
    ASSERT_NE(make(nullptr, &property), nullptr);
    OVXEventActiveDatabase_setWakeupListener(
        db_,
        [](void *data, OVXEventActiveDatabase *db, REDAWorker *) {
            auto *s = static_cast<Seen *>(data);
            // Only the first wakeup tries the delete, as a thread cannot join itself. The later
            // wakeups show that the refusal left the database working. The result is stored before
            // the raise, so the waiting test sees it.
            if (s->wakeups.value() == 0) {
                s->deleteRefused = !OVXEventActiveDatabase_delete(db, nullptr);
            }
            s->wakeups.raise();
        },
        &seen);
    LogCapture log;
    ASSERT_TRUE(seen.wakeups.waitFor(3));
    EXPECT_TRUE(seen.deleteRefused);
    EXPECT_TRUE(log.contains("active database"));
}

// Creation needs a worker factory and a timer, while listener, property and thread factory may be
// null. Each refusal returns null and is logged.
TEST(ActiveDatabase, RefusesMissingPartsAndBadProperty) {
    REDAWorkerFactory *workers = REDAWorkerFactory_newWithProperty("events", nullptr);
    OVXEventSmartTimer *timer = OVXEventSmartTimer_new(nullptr, nullptr);
    LogCapture log;
    EXPECT_EQ(OVXEventActiveDatabase_new(nullptr, nullptr, timer, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(OVXEventActiveDatabase_new(workers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    OVXEventActiveDatabaseProperty property = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
    // A level beyond what the property check accepts, with the other fields left at their
    // defaults, so this one field causes the refusal.
    property.maxSkiplistLevel = 40;
    EXPECT_EQ(OVXEventActiveDatabase_new(workers, nullptr, timer, nullptr, &property, nullptr, nullptr), nullptr);
    // Without a factory the database makes and joins its own thread.
    OVXEventActiveDatabase *db =
        OVXEventActiveDatabase_new(workers, nullptr, timer, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(OVXEventActiveDatabase_delete(db, nullptr));
    EXPECT_FALSE(OVXEventActiveDatabase_delete(nullptr, nullptr));
    EXPECT_TRUE(log.contains("workerFactory"));
    EXPECT_TRUE(log.contains("property"));
    OVXEventSmartTimer_delete(timer);
    REDAWorkerFactory_delete(workers);
}

// In nanoseconds, infinity is written as -1, and it converts both ways. 1500000000 ns becomes a
// whole second plus a fraction, and converting back gives exactly the same number.
TEST(ActiveDatabase, NtpTimeConversions) {
    EXPECT_EQ(OVXEvent_ntpTimeToNanosec(&OVX_NTP_TIME_INFINITE), -1);
    const OVXNtpTime oneAndHalf = OVXEvent_ntpTimeFromNanosec(1500000000);
    EXPECT_EQ(oneAndHalf.sec, 1);
    EXPECT_EQ(OVXEvent_ntpTimeToNanosec(&oneAndHalf), 1500000000);
    const OVXNtpTime infinite = OVXEvent_ntpTimeFromNanosec(-1);
    EXPECT_EQ(infinite.sec, OVX_NTP_TIME_SEC_MAX);
}

}  // namespace
