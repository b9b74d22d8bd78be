// The asynchronous wait-set: dispatch on pools of one and four threads,
// requests from other threads and from handlers, completion tokens, the
// lock-level rule, deletion and what is left of the threads afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dds_c/dds_c_async_waitset.h"
#include "dds_c/dds_c_string.h"
#include "support/AllocationFailure.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "tests/infrastructure/asyncwaitset/ThreadSupport.h"

namespace {

using awstest::CountingThreadFactory;
using awstest::Signal;

// Used for token waits: the infinite one returns once the request is done, while the zero one only
// polls and reports a timeout if the request is still pending.
const DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
const DDS_Duration_t kZero = {0, 0};

// The C interface has no implicit conversion to the base type, which the attach, detach and
// handler calls expect.
DDS_Condition *asCondition(DDS_GuardCondition *g) { return reinterpret_cast<DDS_Condition *>(g); }

// A guard condition whose handler resets it, runs an optional action and
// tells how often it ran and whether two runs ever overlapped.
struct GuardHandler {
    GuardHandler() : guard(DDS_GuardCondition_new()) {
        // The object's own address is the handler data, so it must not move or be destroyed while
        // its condition can still be dispatched.
        const DDS_ConditionHandler handler{this, onTriggered};
        DDS_Condition_set_handler(asCondition(guard), &handler);
    }
    // The tests delete the wait-set before their handlers go out of scope, so by now the condition
    // is attached nowhere and its deletion must succeed.
    ~GuardHandler() { EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_OK); }
    // Static, because the C handler is a plain function pointer; the object comes back through the
    // data argument.
    static void onTriggered(void *data, DDS_Condition *) {
        auto *self = static_cast<GuardHandler *>(data);
        // The exchange returns the earlier value: 0 for a run that enters alone, 1 if another run
        // is still inside. Two runs at once therefore count one overlap.
        if (self->inside.exchange(1) != 0) {
            self->overlaps.fetch_add(1);
        }
        // The reset comes before the action so that a trigger raised by the action, or by another
        // thread meanwhile, is not wiped out. Without any reset the condition would stay true and
        // be dispatched over and over.
        DDS_GuardCondition_set_trigger_value(self->guard, DDS_BOOLEAN_FALSE);
        if (self->action) {
            self->action();
        }
        // Widens the window in which a second dispatch would overlap.
        for (int i = 0; i < 50; ++i) {
            std::this_thread::yield();
        }
        // The order matters: the run is marked as left and counted before the signal is posted, so
        // a thread woken by the signal already sees this run in calls.
        self->inside.store(0);
        self->calls.fetch_add(1);
        self->done.post();
    }
    void trigger() { ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK); }
    DDS_Condition *condition() { return asCondition(guard); }

    DDS_GuardCondition *guard;
    // No lock guards it. The tests assign it only before the first trigger or after waiting for
    // the previous run, so no handler reads it during the assignment.
    std::function<void()> action;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    Signal done;
};

// The counters are atomic because callbacks may come from several pool threads. The listener
// stores this object's address, so the object must outlive the wait-set.
struct ListenerCounts {
    std::atomic<int> spawned{0};
    std::atomic<int> deleted{0};
    std::atomic<int> attached{0};
    std::atomic<int> detached{0};
    DDS_AsyncWaitSetListener listener() {
        DDS_AsyncWaitSetListener l = DDS_AsyncWaitSetListener_INITIALIZER;
        l.listener_data = this;
        // Lambdas without captures convert to the C function pointers of the listener; the
        // counters are reached through listener_data instead.
        l.on_thread_spawned = [](void *d, DDS_UnsignedLongLong) { static_cast<ListenerCounts *>(d)->spawned++; };
        l.on_thread_deleted = [](void *d, DDS_UnsignedLongLong) { static_cast<ListenerCounts *>(d)->deleted++; };
        l.on_condition_attached = [](void *d, DDS_Condition *) { static_cast<ListenerCounts *>(d)->attached++; };
        l.on_condition_detached = [](void *d, DDS_Condition *) { static_cast<ListenerCounts *>(d)->detached++; };
        return l;
    }
};

// Returns null if the creation is refused, which some tests expect. The property is finalized
// right after the creation, so the wait-set has to keep its own copy of what it needs. Fields not
// set here keep the values from the initialization.
DDS_AsyncWaitSet *newAws(DDS_UnsignedLong poolSize, const DDS_AsyncWaitSetListener *listener = nullptr,
                         const DDS_ThreadFactory *factory = &DDS_THREAD_FACTORY_USE_DEFAULT, DDS_Long level = 1) {
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = poolSize;
    property.level = level;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_thread_factory(&property, listener, factory);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    return aws;
}

// Fetches the attached conditions into a temporary sequence and compares pointers. With nothing
// attached the loop does not run and the answer is false. The sequence is finalized here because
// it may have allocated a buffer.
bool isAttached(DDS_AsyncWaitSet *aws, DDS_Condition *condition) {
    DDS_ConditionSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_AsyncWaitSet_get_conditions(aws, &seq), DDS_RETCODE_OK);
    bool found = false;
    for (DDS_Long i = 0; i < DDS_ConditionSeq_get_length(&seq); ++i) {
        found = found || DDS_ConditionSeq_get(&seq, i) == condition;
    }
    DDS_ConditionSeq_finalize(&seq);
    return found;
}

// The parameter is the number of pool threads, given with the instantiation as 1 and 4.
class PoolTest : public ::testing::TestWithParam<DDS_UnsignedLong> {};

// With four conditions and 100 triggers each, every handler must run exactly 100 times. The
// guard's own counters tell whether two threads ever ran the same handler at once, which only the
// pool of four could do.
TEST_P(PoolTest, GuardHandlersRunOncePerTriggerAndNeverTwiceAtOnce) {
    constexpr int kConditions = 4;
    constexpr int kTriggers = 100;
    CountingThreadFactory threads;
    DDS_AsyncWaitSet *aws = newAws(GetParam(), nullptr, &threads.factory);
    ASSERT_NE(aws, nullptr);
    std::vector<std::unique_ptr<GuardHandler>> handlers;
    for (int i = 0; i < kConditions; ++i) {
        // Held by pointer because each handler registers its own address: the vector may move its
        // pointers when it grows, but the handlers stay in place.
        handlers.push_back(std::make_unique<GuardHandler>());
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, handlers.back()->condition()), DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    // Read without waiting, so all pool threads must have been created by the time the start
    // returns.
    EXPECT_EQ(threads.created.load(), static_cast<int>(GetParam()));
    // One application thread per condition, all triggering at once.
    std::vector<std::thread> triggerers;
    for (auto &h : handlers) {
        // The lambda refers to the vector's element, which stays valid because the vector is not
        // changed until the threads are joined.
        triggerers.emplace_back([&h] {
            for (int i = 1; i <= kTriggers; ++i) {
                h->trigger();
                // A trigger is a flag, not a counter: two triggers before one dispatch would merge
                // into a single run. Waiting for run i before trigger i + 1 keeps the final count
                // at exactly 100.
                ASSERT_TRUE(h->done.waitFor(i));
            }
        });
    }
    for (std::thread &t : triggerers) {
        t.join();
    }
    // Deleting ends the pool threads, so the counters below can no longer change while they are
    // read.
    ASSERT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    for (auto &h : handlers) {
        EXPECT_EQ(h->calls.load(), kTriggers);
        EXPECT_EQ(h->overlaps.load(), 0);
    }
    EXPECT_EQ(threads.deleted.load(), threads.created.load());
    EXPECT_EQ(threads.running.load(), 0);
}

// Two full rounds show that a stopped object can be started again. With a pool of 4, the spawned
// and deleted counts reach 4 and then 8, while the number of running threads goes back to 0 after
// each stop.
TEST_P(PoolTest, StartAndStopRunTheListenerOnEveryThreadAndLeaveNoThread) {
    CountingThreadFactory threads;
    ListenerCounts counts;
    const DDS_AsyncWaitSetListener listener = counts.listener();
    DDS_AsyncWaitSet *aws = newAws(GetParam(), &listener, &threads.factory);
    ASSERT_NE(aws, nullptr);
    const int n = static_cast<int>(GetParam());
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_AsyncWaitSet_is_started(aws));
        // A second start succeeds without creating threads; the counts checked next would be
        // higher otherwise.
        EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);  // already started
        EXPECT_EQ(counts.spawned.load(), n * round);
        EXPECT_EQ(threads.running.load(), n);
        ASSERT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);
        EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
        // There is no wait between the stop and these checks: the stop returns only after every
        // thread has reported its end and its thread object has been deleted.
        EXPECT_EQ(counts.deleted.load(), n * round);
        EXPECT_EQ(threads.running.load(), 0);
        EXPECT_EQ(threads.deleted.load(), n * round);
    }
    EXPECT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);  // not started: nothing to do
    // Deleting a started object with a condition stops it and detaches it.
    GuardHandler h;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    // Two rounds and the start just before the deletion make three sets of threads, so a pool of 4
    // ends at 12. The single detach callback comes from the deletion itself, since the test never
    // detaches the condition.
    EXPECT_EQ(counts.deleted.load(), 3 * n);
    EXPECT_EQ(counts.detached.load(), 1);
    EXPECT_EQ(threads.created.load(), 3 * n);
    EXPECT_EQ(threads.deleted.load(), 3 * n);
    EXPECT_EQ(threads.running.load(), 0);
}

// ---- Requests from other threads and from handlers -------------------------------------

enum class Request { START, STOP, ATTACH, DETACH, SUSPEND, RESUME };
// OWN_HANDLER issues the request on a thread of the very pool that has to carry it out, so waiting
// there would block the thread the request may need.
enum class Caller { OTHER_THREAD, OWN_HANDLER };
// IMPLICIT makes the call itself wait until the request is done; with EXPLICIT the call returns at
// once and the test waits on its own token.
enum class Token { IMPLICIT, EXPLICIT };

struct RequestCase {
    Request request;
    Caller caller;
    Token token;
    DDS_UnsignedLong poolSize;
};

// Builds names such as StartFromOtherThreadImplicitPool1. The array is indexed by the enumerator's
// value, so its order must follow Request. Names have to be unique within the suite and may hold
// only letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<RequestCase> &info) {
    static const char *const requests[] = {"Start", "Stop", "Attach", "Detach", "Suspend", "Resume"};
    const RequestCase &c = info.param;
    return std::string(requests[static_cast<int>(c.request)]) +
           (c.caller == Caller::OTHER_THREAD ? "FromOtherThread" : "FromOwnHandler") +
           (c.token == Token::IMPLICIT ? "Implicit" : "WithToken") + "Pool" + std::to_string(c.poolSize);
}

// The runner's condition is attached throughout and supplies the handler from which a request can
// be issued. The target's condition is the one that the attach and detach requests act on.
class RequestTest : public ::testing::TestWithParam<RequestCase> {
protected:
    // The object is left stopped here, because a start request from another thread needs a stopped
    // object to act on.
    void SetUp() override {
        aws_ = newAws(GetParam().poolSize, nullptr, &threads_.factory);
        ASSERT_NE(aws_, nullptr);
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws_, runner_.condition()), DDS_RETCODE_OK);
    }
    void TearDown() override {
        // The token goes first: a wait-set refuses to be deleted while one of its tokens is alive.
        // Doing this in TearDown also covers a test body that ended early at a failed assertion.
        if (token_ != nullptr) {
            EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws_, token_), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws_), DDS_RETCODE_OK);
        EXPECT_EQ(threads_.running.load(), 0);
        EXPECT_EQ(threads_.deleted.load(), threads_.created.load());
    }
    DDS_ReturnCode_t issue(DDS_AsyncWaitSetCompletionToken *token) {
        switch (GetParam().request) {
            case Request::START:
                return DDS_AsyncWaitSet_start_with_completion_token(aws_, token);
            case Request::STOP:
                return DDS_AsyncWaitSet_stop_with_completion_token(aws_, token);
            case Request::ATTACH:
                return DDS_AsyncWaitSet_attach_condition_with_completion_token(aws_, target_.condition(), token);
            case Request::DETACH:
                return DDS_AsyncWaitSet_detach_condition_with_completion_token(aws_, target_.condition(), token);
            case Request::SUSPEND:
                return DDS_AsyncWaitSet_suspend_with_completion_token(aws_, token);
            case Request::RESUME:
                return DDS_AsyncWaitSet_resume_with_completion_token(aws_, token);
        }
        // Reached only for a value outside the enumeration; the error makes the test fail.
        return DDS_RETCODE_ERROR;
    }
    // Whether the request took effect; the state before it is the opposite.
    bool tookEffect() {
        switch (GetParam().request) {
            case Request::START:
                return DDS_AsyncWaitSet_is_started(aws_);
            case Request::STOP:
                return !DDS_AsyncWaitSet_is_started(aws_);
            case Request::ATTACH:
                return isAttached(aws_, target_.condition());
            case Request::DETACH:
                return !isAttached(aws_, target_.condition());
            case Request::SUSPEND:
                // Read directly from the implementation's structure: 0 while dispatching is
                // suspended, 1 while it is active.
                return aws_->dispatchState.load() == 0;
            case Request::RESUME:
                return aws_->dispatchState.load() == 1;
        }
        return false;
    }

    // The wait-set uses this factory and the two handlers' conditions. TearDown deletes it before
    // the members are destroyed, so none of them disappears under a running pool.
    CountingThreadFactory threads_;
    DDS_AsyncWaitSet *aws_ = nullptr;
    GuardHandler runner_;
    GuardHandler target_;
    DDS_AsyncWaitSetCompletionToken *token_ = nullptr;
};

// Brings the object into the state opposite to the requested one, issues the request from the
// chosen thread, then checks either the effect or that a refusal left the state as it was.
TEST_P(RequestTest, IsDoneOrRefusedBeforeAnythingChanges) {
    const RequestCase c = GetParam();
    // Without this attach the target would already count as detached and the check would prove
    // nothing.
    if (c.request == Request::DETACH) {
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws_, target_.condition()), DDS_RETCODE_OK);
    }
    // A start from another thread is tried on a stopped object. From the own handler the object
    // has to be running already, since otherwise no handler could run; that start finds nothing to
    // do.
    if (c.request != Request::START || c.caller == Caller::OWN_HANDLER) {
        ASSERT_EQ(DDS_AsyncWaitSet_start(aws_), DDS_RETCODE_OK);
    }
    // A resume needs a suspended object to have an effect. The suspend waits for its completion,
    // so the state is settled before the resume is issued.
    if (c.request == Request::RESUME) {
        ASSERT_EQ(DDS_AsyncWaitSet_suspend_with_completion_token(
                      aws_, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT),
                  DDS_RETCODE_OK);
    }
    if (c.token == Token::EXPLICIT) {
        token_ = DDS_AsyncWaitSet_create_completion_token(aws_);
        ASSERT_NE(token_, nullptr);
    }
    DDS_AsyncWaitSetCompletionToken *token =
        c.token == Token::IMPLICIT ? DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT : token_;
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    if (c.caller == Caller::OTHER_THREAD) {
        // The result is written by the other thread and read only after the join, so it needs no
        // lock of its own.
        std::thread other([&] { result = issue(token); });
        other.join();
    } else {
        runner_.action = [&] { result = issue(token); };
        runner_.trigger();
        // Waiting for the handler's signal orders its write to result before the read below. It
        // also shows that a handler which requests a stop with a token still runs to its end.
        ASSERT_TRUE(runner_.done.waitFor(1));
    }
    // A pool thread may not wait for its own object: the implicit forms are
    // refused there, except a start of a started object, which has nothing
    // to do.
    const bool refused = c.caller == Caller::OWN_HANDLER && c.token == Token::IMPLICIT && c.request != Request::START;
    if (refused) {
        EXPECT_EQ(result, DDS_RETCODE_PRECONDITION_NOT_MET);
        // Requests run in order: once this one is done, nothing refused is
        // queued behind it.
        GuardHandler unrelated;
        // Detaching a condition that was never attached is accepted, so this call changes nothing
        // and serves only as a marker in the queue.
        ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws_, unrelated.condition()), DDS_RETCODE_OK);
        EXPECT_FALSE(tookEffect());
        return;
    }
    ASSERT_EQ(result, DDS_RETCODE_OK);
    if (c.token == Token::EXPLICIT) {
        // With an explicit token, the OK above only says that the request was accepted; its effect
        // may be checked only after this wait.
        EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token_, &kInfinite), DDS_RETCODE_OK);
    }
    EXPECT_TRUE(tookEffect());
}

// Builds every useful combination. For each pool size, six requests times two callers, less the
// resume from a handler, make 11 pairs; two token forms make 22, and two pool sizes make 44 cases.
std::vector<RequestCase> requestCases() {
    std::vector<RequestCase> cases;
    for (DDS_UnsignedLong pool : {1u, 4u}) {
        for (Request r :
             {Request::START, Request::STOP, Request::ATTACH, Request::DETACH, Request::SUSPEND, Request::RESUME}) {
            for (Caller caller : {Caller::OTHER_THREAD, Caller::OWN_HANDLER}) {
                // A suspended object dispatches no handler that could resume it.
                if (r == Request::RESUME && caller == Caller::OWN_HANDLER) {
                    continue;
                }
                for (Token t : {Token::IMPLICIT, Token::EXPLICIT}) {
                    cases.push_back({r, caller, t, pool});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AsyncWaitSet, RequestTest, ::testing::ValuesIn(requestCases()), caseName);
// One thread shows that nothing depends on a second one; four threads allow handlers of different
// conditions to run in parallel.
INSTANTIATE_TEST_SUITE_P(AsyncWaitSet, PoolTest, ::testing::Values(1u, 4u));

// ---- Deletion, lock levels, tokens ---------------------------------------------------------

TEST(AsyncWaitSetTest, DeleteFromOwnDispatchThreadIsRefusedAndTheObjectStaysUsable) {
    DDS_AsyncWaitSet *aws = newAws(2);
    ASSERT_NE(aws, nullptr);
    GuardHandler h;
    // Starts as the value that is not expected, so the check below fails if the handler never
    // stores its result.
    DDS_ReturnCode_t fromHandler = DDS_RETCODE_OK;
    h.action = [&] { fromHandler = DDS_AsyncWaitSet_delete(aws); };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    h.trigger();
    ASSERT_TRUE(h.done.waitFor(1));
    EXPECT_EQ(fromHandler, DDS_RETCODE_PRECONDITION_NOT_MET);
    // May be changed here because the first run has signalled its end. Without it, the second run
    // would try to delete the object again instead of showing that it still dispatches.
    h.action = nullptr;
    h.trigger();
    ASSERT_TRUE(h.done.waitFor(2));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

TEST(AsyncWaitSetTest, AnUnlockedConditionIsDispatchedAgainWhileItsHandlerStillRuns) {
    // Two threads are required: the first stays inside the handler until the second has run it, so
    // a single thread would wait for itself.
    DDS_AsyncWaitSet *aws = newAws(2);
    ASSERT_NE(aws, nullptr);
    GuardHandler h;
    Signal secondRan;
    std::atomic<int> runs{0};
    DDS_ReturnCode_t unlocked = DDS_RETCODE_ERROR;
    h.action = [&] {
        // Only the first run sees 0 and takes this branch; the nested run sees 1 and merely posts,
        // which lets the first one go on.
        if (runs.fetch_add(1) == 0) {
            // The wait-set normally holds a condition back while its handler runs. The unlock
            // lifts that, and the trigger after it works because the guard was reset before this
            // action began.
            unlocked = DDS_AsyncWaitSet_unlock_condition(aws, h.condition());
            h.trigger();
            // Returns only once the other thread has run the handler too.
            EXPECT_TRUE(secondRan.waitFor(1));
        } else {
            secondRan.post();
        }
    };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    h.trigger();
    // Both runs must finish before the results are read. The second one ends while the first may
    // still be on its way out.
    ASSERT_TRUE(h.done.waitFor(2));
    EXPECT_EQ(unlocked, DDS_RETCODE_OK);
    EXPECT_EQ(h.overlaps.load(), 1);  // the one the unlock allowed
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// One thread triggers the condition without pause while another detaches it. This makes it likely
// that a handler is running, or about to run, when the detach arrives.
TEST(AsyncWaitSetTest, NoHandlerRunsOnceDetachReturns) {
    DDS_AsyncWaitSet *aws = newAws(4);
    ASSERT_NE(aws, nullptr);
    GuardHandler busy;
    GuardHandler witness;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, busy.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, witness.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    std::atomic<bool> stop{false};
    std::thread triggerer([&] {
        while (!stop.load()) {
            busy.trigger();
            std::this_thread::yield();
        }
    });
    // Ten completed runs prove that the condition is being dispatched before it is taken away.
    ASSERT_TRUE(busy.done.waitFor(10));
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, busy.condition()), DDS_RETCODE_OK);
    // Taken straight after the detach: any run finishing later would raise calls above this number
    // and be noticed at the end.
    const int callsAtDetach = busy.calls.load();
    // The detach must have waited for a handler that was still running, so nobody may be inside
    // now.
    EXPECT_EQ(busy.inside.load(), 0);
    stop.store(true);
    triggerer.join();
    // Nothing resets this trigger any more, so the detached condition stays true and would be
    // dispatched if the pool still looked at it.
    busy.trigger();
    // The pool keeps dispatching, but never the detached condition.
    for (int i = 1; i <= 20; ++i) {
        // Twenty complete rounds through the pool give a wrongly kept condition many chances to
        // run. Each round waits for its own run so that no triggers merge.
        witness.trigger();
        ASSERT_TRUE(witness.done.waitFor(i));
    }
    EXPECT_EQ(busy.calls.load(), callsAtDetach);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// The test attaches no condition, so every wait of the pool thread ends by its timeout. Three
// callbacks show that the thread goes back to waiting after each one.
TEST(AsyncWaitSetTest, AWaitThatTimesOutCallsTheListener) {
    Signal timeouts;
    DDS_AsyncWaitSetListener listener = DDS_AsyncWaitSetListener_INITIALIZER;
    listener.listener_data = &timeouts;
    listener.on_wait_timeout = [](void *data, DDS_UnsignedLongLong id) {
        EXPECT_NE(id, 0u);
        static_cast<Signal *>(data)->post();
    };
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    // Zero seconds and 1000000 nanoseconds, that is one millisecond, which keeps the test short.
    property.wait_timeout = {0, 1000000};
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_listener(&property, &listener);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    EXPECT_TRUE(timeouts.waitFor(3));
    // The callback uses the local signal, so the wait-set has to be deleted before the signal goes
    // out of scope.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

// The handler runs on a thread of the object at level 1 and makes two attach calls that wait for
// completion. The call to the other level 1 object is refused and the one to level 2 succeeds.
// Waiting only upwards keeps two objects from waiting for each other in a circle.
TEST(AsyncWaitSetTest, AHandlerWaitsOnlyOnObjectsOfAHigherLevel) {
    DDS_AsyncWaitSet *low = newAws(1, nullptr, &DDS_THREAD_FACTORY_USE_DEFAULT, 1);
    DDS_AsyncWaitSet *same = newAws(1, nullptr, &DDS_THREAD_FACTORY_USE_DEFAULT, 1);
    DDS_AsyncWaitSet *high = newAws(1, nullptr, &DDS_THREAD_FACTORY_USE_DEFAULT, 2);
    ASSERT_TRUE(low != nullptr && same != nullptr && high != nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(same), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(high), DDS_RETCODE_OK);
    GuardHandler h;
    GuardHandler other;
    // Each result starts as the opposite of what is expected, so a handler that never ran cannot
    // pass the checks.
    DDS_ReturnCode_t toSame = DDS_RETCODE_OK;
    DDS_ReturnCode_t toHigh = DDS_RETCODE_ERROR;
    h.action = [&] {
        toSame = DDS_AsyncWaitSet_attach_condition(same, other.condition());
        toHigh = DDS_AsyncWaitSet_attach_condition(high, other.condition());
    };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(low, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(low), DDS_RETCODE_OK);
    h.trigger();
    ASSERT_TRUE(h.done.waitFor(1));
    EXPECT_EQ(toSame, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(toHigh, DDS_RETCODE_OK);
    // The refused attach must leave nothing behind in the object at the same level.
    EXPECT_FALSE(isAttached(same, other.condition()));
    EXPECT_TRUE(isAttached(high, other.condition()));
    // The object whose handler uses the other two is deleted first, so no handler can still call
    // into them.
    for (DDS_AsyncWaitSet *aws : {low, same, high}) {
        EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    }
}

// Follows one token through its states: idle, pending, done and deleted. While a request is
// pending the token can be neither reused nor deleted; once the request is done it may be deleted,
// and only then can its wait-set go.
TEST(AsyncWaitSetTest, CompletionTokensServeOneRequestAtATime) {
    DDS_AsyncWaitSet *aws = newAws(1);
    ASSERT_NE(aws, nullptr);
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_create_completion_token(aws);
    ASSERT_NE(token, nullptr);
    // An idle token has nothing to wait for, so even a zero wait succeeds instead of timing out.
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &kZero), DDS_RETCODE_OK);  // never submitted
    // A live token keeps the object.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_PRECONDITION_NOT_MET);
    // A suspend is refused before the object is started. The refusal leaves the token idle, since
    // the attach below accepts it.
    EXPECT_EQ(DDS_AsyncWaitSet_suspend_with_completion_token(aws, token), DDS_RETCODE_PRECONDITION_NOT_MET);
    // A stop cannot be sent with the ignore token, although the detach further down can.
    EXPECT_EQ(DDS_AsyncWaitSet_stop_with_completion_token(aws, DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE),
              DDS_RETCODE_BAD_PARAMETER);

    // A handler that blocks keeps the attach below pending.
    GuardHandler blocker;
    Signal release;
    // The pool has a single thread. While this action waits for the release, that thread cannot
    // carry out any request.
    blocker.action = [&] { ASSERT_TRUE(release.waitFor(1)); };
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, blocker.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    blocker.trigger();
    GuardHandler target;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, target.condition(), token), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &kZero), DDS_RETCODE_TIMEOUT);
    // The refused second use does not disturb the first request, which still completes after the
    // release.
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(aws, target.condition(), token),
              DDS_RETCODE_PRECONDITION_NOT_MET);  // still pending
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Lets the handler return, so the only pool thread is free to carry out the waiting attach.
    // The infinite wait below would never end without it.
    release.post();
    EXPECT_EQ(DDS_AsyncWaitSetCompletionToken_wait(token, &kInfinite), DDS_RETCODE_OK);
    EXPECT_TRUE(isAttached(aws, target.condition()));
    // The ignore token: queued, nobody waits.
    ASSERT_EQ(DDS_AsyncWaitSet_detach_condition_with_completion_token(aws, target.condition(),
                                                                      DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE),
              DDS_RETCODE_OK);
    // A token of another object is refused.
    DDS_AsyncWaitSet *other = newAws(1);
    ASSERT_NE(other, nullptr);
    // The token was created by the first wait-set, and only that one accepts it, even though no
    // request is pending on it now.
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition_with_completion_token(other, target.condition(), token),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // This object can be deleted although the token is still alive, because the token belongs to
    // the other one.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete_completion_token(aws, token), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    // The blocker was triggered once, and none of the refused or pending requests caused another
    // run.
    EXPECT_EQ(blocker.calls.load(), 1);
}

// Creation reports a bad argument by returning null, the other calls by a return code. A bad
// parameter and a call from the wrong thread are told apart by different codes.
TEST(AsyncWaitSetTest, BadArgumentsAreRefused) {
    EXPECT_EQ(DDS_AsyncWaitSet_new(nullptr), nullptr);
    // A pool without threads could never dispatch, so it is refused at creation and not at the
    // start.
    EXPECT_EQ(newAws(0), nullptr);
    EXPECT_EQ(newAws(1, nullptr, &DDS_THREAD_FACTORY_USE_DEFAULT, 39), nullptr);  // above a condition's area
    EXPECT_EQ(DDS_AsyncWaitSet_delete(nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_AsyncWaitSet *aws = newAws(1);
    ASSERT_NE(aws, nullptr);
    EXPECT_EQ(DDS_AsyncWaitSet_attach_condition(aws, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_AsyncWaitSet_start_with_completion_token(aws, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // The pointer is valid memory but not a condition. The refusal therefore has to come from
    // checking the calling thread, before the condition is looked at.
    EXPECT_EQ(DDS_AsyncWaitSet_unlock_condition(aws, reinterpret_cast<DDS_Condition *>(aws)),
              DDS_RETCODE_PRECONDITION_NOT_MET);  // not a dispatch thread
    // This function has no return code, so a null object simply counts as not started.
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(nullptr));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

TEST(AsyncWaitSetTest, PropertyCopiesAndComparesAsDocumented) {
    DDS_AsyncWaitSetProperty_t a;
    DDS_AsyncWaitSetProperty_t b;
    DDS_AsyncWaitSetProperty_t_initialize(&a);
    DDS_AsyncWaitSetProperty_t_initialize(&b);
    // Duplicated on the DDS string heap because the property owns its prefix and frees it when
    // finalized; a literal could not be used here.
    a.thread_name_prefix = DDS_String_dup("fourteen_chars");
    a.thread_pool_size = 3;
    ASSERT_NE(DDS_AsyncWaitSetProperty_t_copy(&b, &a), nullptr);
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a, &b));
    // Equal text at different addresses: the copy has a string of its own, so both properties can
    // be finalized.
    EXPECT_NE(a.thread_name_prefix, b.thread_name_prefix);
    b.thread_settings.priority = 5;  // not compared
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a, &b));
    // Either field at 0x7fffffff makes this delay infinite, so {0x7fffffff, 0} and {5, 0x7fffffff}
    // compare as equal.
    a.waitset_property.max_event_delay = {0x7fffffff, 0};
    b.waitset_property.max_event_delay = {5, 0x7fffffff};
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&a, &b));
    // The wait timeout is compared field by field instead. The seconds agree, but 0 and 0x7fffffff
    // nanoseconds differ, and that alone makes the properties unequal, since they were equal one
    // step earlier.
    a.wait_timeout = {0x7fffffff, 0};
    b.wait_timeout = {0x7fffffff, 0x7fffffff};
    EXPECT_FALSE(DDS_AsyncWaitSetProperty_is_equal(&a, &b));
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&a);
    ASSERT_NE(aws, nullptr);
    // Only the first part of the prefix, fourteen, appears in the names of the two exclusive
    // areas; the rest of fourteen_chars is cut off before the fixed ending.
    EXPECT_STREQ(REDAExclusiveArea_getName(aws->criticalSection), "fourteen_AWS_CRITICAL_SECTION_EA");
    EXPECT_STREQ(REDAExclusiveArea_getName(aws->synchronizer), "fourteen_AWS_SYNCHRONIZER_EA");
    DDS_AsyncWaitSetProperty_t got;
    // The result must be initialized first because the property is copied into it, including a
    // string that it then owns.
    DDS_AsyncWaitSetProperty_t_initialize(&got);
    ASSERT_EQ(DDS_AsyncWaitSet_get_property(aws, &got), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_AsyncWaitSetProperty_is_equal(&got, &a));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    DDS_AsyncWaitSetProperty_t_finalize(&got);
    DDS_AsyncWaitSetProperty_t_finalize(&a);
    DDS_AsyncWaitSetProperty_t_finalize(&b);
}

TEST(AsyncWaitSetTest, AStartThatCannotCreateEveryThreadLeavesNoneAndCanBeRetried) {
    CountingThreadFactory threads;
    // The first two thread creations succeed and the third fails, which is why two threads are
    // counted as created below.
    threads.failAt = 2;
    ListenerCounts counts;
    const DDS_AsyncWaitSetListener listener = counts.listener();
    DDS_AsyncWaitSet *aws = newAws(3, &listener, &threads.factory);
    ASSERT_NE(aws, nullptr);
    // The failed start has to undo its own work: the two threads it did create are ended and
    // deleted before it returns, so the counts can be read at once.
    EXPECT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_ERROR);
    EXPECT_FALSE(DDS_AsyncWaitSet_is_started(aws));
    EXPECT_EQ(threads.created.load(), 2);
    EXPECT_EQ(threads.deleted.load(), 2);
    EXPECT_EQ(threads.running.load(), 0);
    // The listener hears nothing of threads from a start that failed.
    EXPECT_EQ(counts.spawned.load(), 0);
    // Turns the failure off for the second attempt on the same object.
    threads.failAt = -1;
    GuardHandler h;
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, h.condition()), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    h.trigger();
    EXPECT_TRUE(h.done.waitFor(1));
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    // Two threads from the failed start plus three from the successful one.
    EXPECT_EQ(threads.created.load(), 5);
    EXPECT_EQ(threads.deleted.load(), 5);
    EXPECT_EQ(threads.running.load(), 0);
}

// Repeats the creation with memory running out at one place after another. Each failed attempt
// must return null and give back all it had allocated; an attempt without a failure must give a
// usable object.
TEST(AsyncWaitSetTest, CreationFailsCleanlyWhereverMemoryRunsOut) {
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = 2;
    // Builds what the process keeps across objects first.
    ASSERT_EQ(DDS_AsyncWaitSet_delete(DDS_AsyncWaitSet_new(&property)), DDS_RETCODE_OK);
    // The baseline is taken after one object has come and gone, so blocks that stay for the life
    // of the process are not mistaken for leaks.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    const long runs = allocationSweep([] {}, [&] { return DDS_AsyncWaitSet_new(&property); },
                                      [&](DDS_AsyncWaitSet *aws, long, bool failed) {
                                          if (failed) {
                                              // Null alone is not enough: the number of live
                                              // blocks must also return to the baseline.
                                              EXPECT_EQ(aws, nullptr);
                                              EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
                                          } else {
                                              ASSERT_NE(aws, nullptr);
                                              EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
                                          }
                                      });
    // Guards against a sweep that ends too early: with only a few attempts, hardly any place of
    // failure would have been tried.
    EXPECT_GT(runs, 5);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
}

TEST(AsyncWaitSetTest, ThreadsComeFromTheApplicationsFactoryThreadFactory) {
    CountingThreadFactory threads;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // No thread factory is passed to the wait-set below, so its threads have to come from the one
    // set here.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory, &threads.factory), DDS_RETCODE_OK);
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = 2;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property);
    // An object keeps the thread factory it was made with.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory, nullptr), DDS_RETCODE_OK);
    // Checked only after the factory has been reset, so a failure that ends the test here does not
    // leave the shared factory pointing at a local object.
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    // The two threads still come from the counting factory although it was removed before the
    // start.
    EXPECT_EQ(threads.created.load(), 2);
    ASSERT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    EXPECT_EQ(threads.deleted.load(), 2);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
}

TEST(AsyncWaitSetTest, FactoryFinalizationWaitsForTheLastObject) {
    CountingThreadFactory threads;
    DDS_AsyncWaitSet *aws = newAws(3, nullptr, &threads.factory);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    DDS_AsyncWaitSetThreadPoolStats stats;
    // The statistics must be initialized before they are filled and finalized afterwards, as they
    // hold a sequence with one entry per pool thread, three here.
    ASSERT_TRUE(DDS_AsyncWaitSetThreadPoolStats_initialize(&stats));
    DDS_AsyncWaitSet_get_thread_pool_statsI(aws, &stats);
    EXPECT_EQ(OVXOsapiThreadCpuInfoSeq_get_length(&stats.thread_info), 3);
    EXPECT_NE(OVXOsapiThreadCpuInfoSeq_get(&stats.thread_info, 0).thread_id, 0u);
    DDS_AsyncWaitSetThreadPoolStats_finalize(&stats);
    // Its threads come from the factory's thread factory.
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
    // The refused finalization must not touch the wait-set: its pool is still running afterwards.
    EXPECT_TRUE(DDS_AsyncWaitSet_is_started(aws));
    ASSERT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    // The same call that was refused before succeeds once the last wait-set is gone.
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_EQ(threads.created.load(), 3);
    EXPECT_EQ(threads.deleted.load(), 3);
    EXPECT_EQ(threads.running.load(), 0);
}

}  // namespace
