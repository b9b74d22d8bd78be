// Requests (start, stop, attach, detach, suspend, resume) and completion
// tokens of the asynchronous wait-set.
//
// A refusal comes before anything changes: a request that the caller would
// have to wait for from a pool thread that may not wait is refused before it
// is queued, and a token loaned for a refused request goes back to the pool.
#include <chrono>
#include <cstdint>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockGuard.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "src/infrastructure/asyncwaitset/HeldConditions.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/WaitSet.h"
#include "src/runtime/Arguments.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_AWS_SUBMODULE;
// Shares the table cells with the token states, so it must stay different from each of them.
constexpr DDS_UnsignedLong kRefused = 3;

// The two special tokens the public constants point at: only their
// addresses mean anything, so one of each serves the whole process.
constinit DDS_AsyncWaitSetCompletionTokenImpl g_implicitToken{};
// selectToken turns this one into a null token: the request runs, but nobody is told its result.
// Stop refuses it for that reason.
constinit DDS_AsyncWaitSetCompletionTokenImpl g_ignoreToken{};

// Token transitions: [state][event]; kRefused marks a refused transition.
enum TokenEvent { ON_WAIT = 0, ON_SUBMIT = 1, ON_PROCESSED = 2 };
// The rows follow the order idle, pending, processed, so the state constants must have the values
// 0, 1 and 2. A normal round is idle, submit, pending, processed, then a wait that brings it back
// to idle. A processed token whose result has not been collected by a wait refuses a new submit,
// so an outcome cannot be overwritten unseen.
constexpr DDS_UnsignedLong kTokenStates[3][3] = {
    {DDS_AWS_TOKEN_IDLE, DDS_AWS_TOKEN_PENDING, kRefused},
    {DDS_AWS_TOKEN_IDLE, kRefused, DDS_AWS_TOKEN_PROCESSED},
    {DDS_AWS_TOKEN_IDLE, kRefused, kRefused},
};

// Compares addresses only. Test this before using a token's owner or semaphore, because neither is
// ever set here for the two special tokens.
bool isSpecial(const DDS_AsyncWaitSetCompletionToken *token) {
    return token == &g_implicitToken || token == &g_ignoreToken;
}

void logStatus(const char *method, const char *text) {
    DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, method, "[AWS|%llu]: %s\n",
                       static_cast<unsigned long long>(OVXOsapiThread_getCurrentThreadId()), text);
}

// ---- The semaphore handler of the tokens ----

DDS_ReturnCode_t semaphoreReset(void *, DDS_AsyncWaitSetCompletionToken *token) {
    // Drains a give that no wait has consumed. A start that cannot create its threads, for
    // example, notifies its implicit token and returns it to the pool without a wait; without this
    // take, the next request using that token would look finished at once. A timeout is the usual
    // outcome, so the status is ignored.
    OVXOsapiSemaphore_takeTimeout(token->semaphore, 0);
    return DDS_RETCODE_OK;
}

// The give may come before the wait: the semaphore counts it, so a wait that begins later returns
// at once and no wake-up is lost.
DDS_ReturnCode_t semaphoreNotify(void *, DDS_AsyncWaitSetCompletionToken *token) {
    if (!OVXOsapiSemaphore_give(token->semaphore)) {
        DDSLog_exception(kSubmodule, "DDS_SemaphoreAsyncWaitSetCompletionTokenHandler_notify", OVX_LOG_ANY_FAILURE_s,
                         "semaphore give");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t semaphoreWait(void *, DDS_AsyncWaitSetCompletionToken *token, const DDS_Duration_t *maxWait) {
    std::int64_t timeout = OVX_OSAPI_SEMAPHORE_TIMEOUT_INFINITE;
    // The infinite value is tested on the seconds alone and nanosec is then ignored. Other
    // durations become nanoseconds in 64 bits: 3 s and 500 ns give 3000000500, which is already
    // more than a signed 32-bit value holds. Negative seconds do not arrive here through
    // DDS_AsyncWaitSetCompletionToken_wait, which refuses them.
    if (maxWait->sec != DDS_DURATION_INFINITE_SEC_VALUE) {
        timeout = static_cast<std::int64_t>(maxWait->sec) * 1000000000LL + maxWait->nanosec;
    }
    switch (OVXOsapiSemaphore_takeTimeout(token->semaphore, timeout)) {
        case OVX_OSAPI_SEMAPHORE_STATUS_OK:
            return DDS_RETCODE_OK;
        // A timeout has its own code and is not logged, since the caller may simply wait again.
        case OVX_OSAPI_SEMAPHORE_STATUS_TIMEOUT:
            return DDS_RETCODE_TIMEOUT;
        default:
            DDSLog_exception(kSubmodule, "DDS_SemaphoreAsyncWaitSetCompletionTokenHandler_wait", OVX_LOG_ANY_FAILURE_s,
                             "semaphore take");
            return DDS_RETCODE_ERROR;
    }
}

// Goes through the whole list even when one condition fails: the failure is logged and the
// remaining conditions still get the new mask.
void setDispatchMask(DDS_AsyncWaitSet *self, bool enabled, const char *method) {
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->conditions); n != nullptr; n = n->next) {
        if (DDS_WaitSet_mask_condition(self->waitSet, DDS_AsyncWaitSet_conditionOf(n)->condition,
                                       enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "mask condition");
        }
    }
}

// The thread is null when a submitter runs the request itself because the set is not started, and
// it may belong to another wait-set; neither counts as a thread of this pool.
bool isOwnThread(const DDS_AsyncWaitSet *self, const DDS_AsyncWaitSetThread *thread) {
    return thread != nullptr && thread->owner == self;
}

// ---- Request functions ----

void attachTask(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *, bool last) {
    // A request function runs once per pool thread, and only the run flagged last does the work. A
    // pool of 4 thus calls this four times but attaches the condition once.
    if (last) {
        request->result = DDS_AsyncWaitSet_attachConditionI(self, static_cast<DDS_Condition *>(request->argument));
    }
}

void detachTask(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *, bool last) {
    // Until this last run the result stays at the DDS_RETCODE_ERROR that the submission stored.
    if (last) {
        request->result = DDS_AsyncWaitSet_detachConditionI(self, static_cast<DDS_Condition *>(request->argument));
    }
}

void setStateTask(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *, bool last) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetTask_setState";
    if (!last) {
        return;
    }
    logStatus(METHOD_NAME, "processing set state request");
    const auto state = static_cast<DDS_UnsignedLong>(reinterpret_cast<std::uintptr_t>(request->argument));
    // The stored state serves conditions attached later, whose first mask
    // DDS_AsyncWaitSet_attachConditionI picks from it. The call after it covers the conditions
    // that are attached already; both are needed for the whole set to agree.
    self->dispatchState.store(state, std::memory_order_relaxed);
    setDispatchMask(self, state == DDS_AWS_DISPATCH_RUNNING, METHOD_NAME);
    request->result = DDS_RETCODE_OK;
}

// Waits for a loaned token and gives it back; answers the request's result.
DDS_ReturnCode_t waitAndReturn(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token, REDAWorker *worker,
                               const char *method) {
    // The wait answers with the request's own result, so an attach that failed in the pool reaches
    // the caller as that error. The caller must have left the critical section before this.
    const DDS_ReturnCode_t result = DDS_AsyncWaitSetCompletionToken_wait(token, &DDS_DURATION_INFINITE);
    REDALockGuard area(worker, self->criticalSection);
    // A failure to give the token back replaces the request's result, even when the request itself
    // succeeded.
    if (!area.held() || DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "return loaned token");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// Picks the token a request uses: a loaned one for the implicit token, none
// for the ignore token, else the given one. NULL with *failed set when a
// token cannot be loaned. The caller holds the critical section.
DDS_AsyncWaitSetCompletionToken *selectToken(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token,
                                             const char *method, bool *failed) {
    *failed = false;
    if (token == &g_ignoreToken) {
        return nullptr;
    }
    if (token != &g_implicitToken) {
        return token;
    }
    // Each implicit request has its own loaned token, so concurrent callers never share a
    // semaphore or a result.
    DDS_AsyncWaitSetCompletionToken *loaned = DDS_AsyncWaitSet_loanCompletionToken(self);
    if (loaned == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "loan completion token");
        *failed = true;
    }
    return loaned;
}

// Suspend and resume pass YES. Stop, attach, detach and DDS_AsyncWaitSet_submit_task pass NO,
// because the submitter can run their requests itself when no thread is running.
enum class NeedsStarted { NO, YES };

// Submits a request and, for the implicit token, waits for it.
// *queued (when given) tells whether the request was taken: it then runs.
DDS_ReturnCode_t submitRequest(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskFunction function, void *argument,
                               DDS_AsyncWaitSetCompletionToken *token, const char *method, NeedsStarted needsStarted,
                               bool *queued = nullptr) {
    // Cleared first, so that each refusal below leaves it false.
    if (queued != nullptr) {
        *queued = false;
    }
    const bool implicit = token == &g_implicitToken;
    if (implicit) {
        // Only the implicit token waits in this call. For a token of the caller the same check is
        // made later, in DDS_AsyncWaitSetCompletionToken_wait.
        const DDS_ReturnCode_t allowed = DDS_AsyncWaitSet_checkMayWaitI(self, method);
        if (allowed != DDS_RETCODE_OK) {
            return allowed;
        }
    }
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, method);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    // Read inside the critical section, where start also sets it, so a start cannot slip in
    // between this test and the submission.
    if (needsStarted == NeedsStarted::YES && !self->started.load(std::memory_order_relaxed)) {
        DDSLog_warn(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "AWS is not started");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // The flag is set when a stop is queued and cleared once the whole pool has run it. Refusing
    // requests in between keeps the stop last in the queue; a request behind it could find no
    // thread left to run it.
    if (self->stopping) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                         "cannot accept more completion tokens while the thread is stopping");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    bool failed = false;
    DDS_AsyncWaitSetCompletionToken *used = selectToken(self, token, method, &failed);
    if (failed) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t submitted = DDS_AsyncWaitSet_submitTaskI(self, function, argument, used, method);
    if (submitted != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "submit internal task");
        // The loan can be returned because the failing paths of the submission do not leave the
        // token pending, a state in which the return would be refused.
        if (implicit) {
            DDS_AsyncWaitSet_returnLoanedCompletionToken(self, used);
        }
        return submitted;
    }
    // Set before the section is left. If leaving fails, the caller gets an error although the
    // request has been taken, and only this flag tells the two cases apart.
    if (queued != nullptr) {
        *queued = true;
    }
    // The section must be free before the wait: the pool thread that completes the request enters
    // it in DDS_AsyncWaitSet_notify_task_executed, so waiting with it held would block both sides.
    if (!area.release()) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return implicit ? waitAndReturn(self, used, worker, method) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t checkObjectAndToken(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token,
                                     const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(token, kSubmodule, method, "completion_token")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

// ---- The work of attach and detach ---------------------------------------------------------------

DDS_ReturnCode_t DDS_AsyncWaitSet_attachConditionI(DDS_AsyncWaitSet *self, DDS_Condition *condition) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetTask_attachCondition";
    // Attaching a condition twice succeeds without a second entry, a second hold or another
    // listener call.
    if (DDS_AsyncWaitSet_findConditionI(self, condition) != nullptr) {
        return DDS_RETCODE_OK;
    }
    auto *info = static_cast<DDS_AWSConditionInfo *>(REDAFastBufferPool_getBufferWithSize(self->conditionPool, -1));
    if (info == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "event handler info object from pool");
        return DDS_RETCODE_ERROR;
    }
    // Held before any thread can dispatch it, so that its owner cannot
    // delete it from here on.
    if (!DDS_AsyncWaitSet_holdConditionI(condition)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "hold condition");
        REDAFastBufferPool_returnBuffer(self->conditionPool, info);
        return DDS_RETCODE_ERROR;
    }
    *info = DDS_AWSConditionInfo{{nullptr, nullptr, nullptr}, condition, 0};
    DDS_AsyncWaitSet_insertConditionI(self, info);
    const DDS_ReturnCode_t attached = DDS_WaitSet_attach_conditionI(self->waitSet, condition, 0);
    // A refused attach takes back the entry, the pool buffer and the hold, so the set is as it was
    // before the request. The hold goes last, after the entry that points at the condition is
    // gone.
    if (attached != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "attach condition");
        DDS_AsyncWaitSet_removeConditionI(self, info);
        REDAFastBufferPool_returnBuffer(self->conditionPool, info);
        DDS_AsyncWaitSet_releaseConditionI(condition);
        return attached;
    }
    // A condition attached to a suspended set starts out masked. The next resume unmasks it along
    // with the others, as it is in the list by then.
    const bool running = self->dispatchState.load(std::memory_order_relaxed) == DDS_AWS_DISPATCH_RUNNING;
    if (DDS_WaitSet_mask_condition(self->waitSet, condition, running ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "mask condition");
        return DDS_RETCODE_OK;
    }
    // When the set is not started, an attach request reaches this callback in the submitting
    // thread, with the critical section held.
    if (self->listener.on_condition_attached != nullptr) {
        self->listener.on_condition_attached(self->listener.listener_data, condition);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_detachConditionI(DDS_AsyncWaitSet *self, DDS_Condition *condition) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetTask_detachCondition";
    DDS_AWSConditionInfo *info = DDS_AsyncWaitSet_findConditionI(self, condition);
    // Detaching a condition that is not attached counts as done, so a repeated detach succeeds.
    if (info == nullptr) {
        return DDS_RETCODE_OK;
    }
    // A suspended set has masked its conditions, so the mask is lifted first and the condition
    // does not leave the wait-set disabled. If this or the detach fails, the entry and the hold
    // stay, and the detach can be requested again.
    if (DDS_WaitSet_mask_condition(self->waitSet, condition, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "mask condition");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t detached = DDS_WaitSet_detach_condition(self->waitSet, condition);
    if (detached != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "detach condition");
        return detached;
    }
    // The listener runs while the condition is still held, so its owner cannot have deleted it
    // yet. The hold is released at the very end, and the condition must not be touched after that.
    if (self->listener.on_condition_detached != nullptr) {
        self->listener.on_condition_detached(self->listener.listener_data, condition);
    }
    DDS_AsyncWaitSet_removeConditionI(self, info);
    REDAFastBufferPool_returnBuffer(self->conditionPool, info);
    DDS_AsyncWaitSet_releaseConditionI(condition);
    return DDS_RETCODE_OK;
}

// A const pointer at namespace scope would normally be local to its translation unit in C++. The
// linkage specification written directly on the definition makes it external, so applications can
// link to it.
extern "C" DDS_C_API DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT =
    &g_implicitToken;
// Waiting on this token returns success at once and says nothing about the request it was passed
// with.
extern "C" DDS_C_API DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE = &g_ignoreToken;

// ---- Start and stop requests ------------------------------------------------------------------

void DDS_AsyncWaitSetTask_start(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *thread,
                                bool last) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetTask_start";
    // Without a thread of this pool there is nothing to lead and no spawned thread to report, so
    // only the log entry and the result below remain.
    if (!isOwnThread(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "AsyncWaitSet thread");
    } else if (DDS_AsyncWaitSet_isPoolI(self) && !DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "become leader");
    } else {
        logStatus(METHOD_NAME, "on thread spawned");
        // Called once per pool thread, in that thread: a pool of 4 reports four spawned threads
        // for one start request.
        if (self->listener.on_thread_spawned != nullptr) {
            self->listener.on_thread_spawned(self->listener.listener_data, thread->threadId);
        }
    }
    if (last) {
        request->result = DDS_RETCODE_OK;
    }
}

void DDS_AsyncWaitSetTask_stop(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *thread,
                               bool last) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetTask_stop";
    // Skipped when a set that is not started is stopped: the submitter then runs the request with
    // a null thread, and the listener hears of no deleted thread.
    if (isOwnThread(self, thread)) {
        if (self->listener.on_thread_deleted != nullptr) {
            self->listener.on_thread_deleted(self->listener.listener_data, thread->threadId);
        }
        logStatus(METHOD_NAME, "on thread deleted");
        if (DDS_AsyncWaitSet_isPoolI(self) && !DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "promote new leader");
        }
    }
    if (last) {
        // Stopping also ends a suspension. The conditions are unmasked and the state goes back to
        // running, so the next start dispatches without needing a resume.
        if (self->dispatchState.load(std::memory_order_relaxed) == DDS_AWS_DISPATCH_SUSPENDED) {
            setDispatchMask(self, true, METHOD_NAME);
        }
        self->dispatchState.store(DDS_AWS_DISPATCH_RUNNING, std::memory_order_relaxed);
        // Cleared in the last run only, when the request has been picked up once for each pool
        // thread. The join in DDS_AsyncWaitSet_stop_with_completion_token relies on finding it
        // cleared.
        self->started.store(0, std::memory_order_release);
        request->result = DDS_RETCODE_OK;
    }
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_start_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_start_with_completion_token";
    DDS_ReturnCode_t result = checkObjectAndToken(self, completion_token, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    const bool implicit = completion_token == &g_implicitToken;
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    // Starting a running set succeeds and submits nothing, so an idle token stays idle and a wait
    // on it returns at once. As this comes before the may-wait check, a pool thread can also call
    // start on its own running set.
    if (self->started.load(std::memory_order_relaxed)) {
        DDSLog_warn(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "already started");
        return DDS_RETCODE_OK;
    }
    if (implicit && (result = DDS_AsyncWaitSet_checkMayWaitI(self, METHOD_NAME)) != DDS_RETCODE_OK) {
        return result;
    }
    // The last stop run clears started a little before the completion of the request clears
    // stopping. A start in that gap is refused, because the old threads have not yet finished with
    // the stop request.
    if (self->stopping) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "cannot accept more completion tokens while the thread is stopping");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    logStatus(METHOD_NAME, "sending start request");
    bool failed = false;
    DDS_AsyncWaitSetCompletionToken *token = selectToken(self, completion_token, METHOD_NAME, &failed);
    if (failed) {
        return DDS_RETCODE_ERROR;
    }
    // The threads of an earlier stop have all run it: join them.
    DDS_AsyncWaitSet_finalizeThreadsI(self, worker);
    // Must precede the submission. With started still 0, DDS_AsyncWaitSet_submitTaskI would run
    // the start request right here with a null thread, instead of queueing it for the threads
    // created next.
    self->started.store(1, std::memory_order_release);
    result = DDS_AsyncWaitSet_submitTaskI(self, DDS_AsyncWaitSetTask_start, nullptr, token, METHOD_NAME);
    // The request is queued before the threads exist, so it is already waiting for them when they
    // begin.
    if (result == DDS_RETCODE_OK && !DDS_AsyncWaitSet_createThreadsI(self, worker)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "DDS_AsyncWaitSet_createThread");
        // No thread runs: take the start request back and fail its token.
        if (REDAInlineListNode *n = REDAInlineList_getFirst(&self->requestQueue)) {
            // The queue's head is the start request, because requests made to a set that is not
            // started run at once and are not queued. The cast relies on the list node standing at
            // the beginning of DDS_AWSTaskInfo. Discarding also moves the token out of pending,
            // which lets the implicit one be returned below.
            DDS_AsyncWaitSet_discardTaskI(self, reinterpret_cast<DDS_AWSTaskInfo *>(n));
        }
        result = DDS_RETCODE_ERROR;
    }
    if (result != DDS_RETCODE_OK) {
        // Puts the set back to not started, so that later requests run in their submitter again
        // and start can be tried once more.
        self->started.store(0, std::memory_order_release);
        if (implicit) {
            DDS_AsyncWaitSet_returnLoanedCompletionToken(self, token);
        }
        return result;
    }
    if (!area.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return implicit ? waitAndReturn(self, token, worker, METHOD_NAME) : DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_start(DDS_AsyncWaitSet *self) {
    const DDS_ReturnCode_t result = DDS_AsyncWaitSet_start_with_completion_token(self, &g_implicitToken);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSet_start", OVX_LOG_ANY_FAILURE_s,
                         "DDS_AsyncWaitSet_start_with_completion_token");
    }
    return result;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_AsyncWaitSet_stop_with_completion_token(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_stop_with_completion_token";
    DDS_ReturnCode_t result = checkObjectAndToken(self, completion_token, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // Without a token, nobody could learn when the pool has finished stopping.
    if (completion_token == &g_ignoreToken) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s,
                         "completion_token. NIL is not allowed for stop");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    logStatus(METHOD_NAME, "sending stop request");
    // Stopping a set that is not started is accepted. With a pool size of 3, the submitter runs
    // the stop function three times, and the third run resets the state and sets the result.
    result = submitRequest(self, DDS_AsyncWaitSetTask_stop, nullptr, completion_token, METHOD_NAME, NeedsStarted::NO);
    // With a token of its own, the caller gets control back as soon as the stop is queued. The
    // threads are then joined by the next start, not here.
    if (result != DDS_RETCODE_OK || completion_token != &g_implicitToken) {
        return result;
    }
    // Every thread has run the stop request: join them, so that none is
    // left when stop returns.
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    REDALockGuard area(worker, self->criticalSection);
    // The section was free during the wait, so another caller may have started the set again or
    // queued another stop. The threads are then no longer those of this stop, and joining them
    // here would be wrong.
    if (area.held() && !self->started.load(std::memory_order_relaxed) && !self->stopping) {
        DDS_AsyncWaitSet_finalizeThreadsI(self, worker);
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_stop(DDS_AsyncWaitSet *self) {
    return DDS_AsyncWaitSet_stop_with_completion_token(self, &g_implicitToken);
}

DDS_ReturnCode_t DDS_AsyncWaitSet_submit_task(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskFunction function,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *token,
                                              const char *method, bool *queued) {
    // Once queued is true the function runs with the argument, even if the call returns an error
    // for another reason. The argument must therefore stay valid until the request has run.
    return submitRequest(self, function, argument, token, method, NeedsStarted::NO, queued);
}

// ---- Attach, detach, suspend, resume -----------------------------------------------------------

namespace {

// The checks and the request of an attach or a detach; method is the
// public operation's name.
DDS_ReturnCode_t submitConditionRequest(DDS_AsyncWaitSet *self, DDS_Condition *condition,
                                        DDS_AsyncWaitSetCompletionToken *completion_token,
                                        DDS_AsyncWaitSetTaskFunction task, const char *method, const char *status) {
    // When both pointers are null, this test steps aside and the missing self is what gets
    // reported.
    if (condition == nullptr && self != nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "condition");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_ReturnCode_t result = checkObjectAndToken(self, completion_token, method);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    logStatus(method, status);
    // The condition travels as the untyped argument and attachTask or detachTask casts it back, so
    // the task given here must be one that expects a condition.
    return submitRequest(self, task, condition, completion_token, method, NeedsStarted::NO);
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token) {
    return submitConditionRequest(self, condition, completion_token, attachTask,
                                  "DDS_AsyncWaitSet_attach_condition_with_completion_token",
                                  "sending attach condition request");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition(DDS_AsyncWaitSet *self,
                                                                        DDS_Condition *condition) {
    return DDS_AsyncWaitSet_attach_condition_with_completion_token(self, condition, &g_implicitToken);
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token) {
    return submitConditionRequest(self, condition, completion_token, detachTask,
                                  "DDS_AsyncWaitSet_detach_condition_with_completion_token",
                                  "sending detach condition request");
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition(DDS_AsyncWaitSet *self,
                                                                        DDS_Condition *condition) {
    return DDS_AsyncWaitSet_detach_condition_with_completion_token(self, condition, &g_implicitToken);
}

namespace {

DDS_ReturnCode_t setState(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *token, DDS_UnsignedLong state,
                          const char *method) {
    const DDS_ReturnCode_t result = checkObjectAndToken(self, token, method);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    logStatus(method, "sending set_state request");
    // The state value itself is packed into the pointer argument, so nothing has to be allocated
    // or outlive the call. setStateTask reverses the same two casts; the argument must never be
    // dereferenced.
    return submitRequest(self, setStateTask, reinterpret_cast<void *>(static_cast<std::uintptr_t>(state)), token,
                         method, NeedsStarted::YES);
}

}  // namespace

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_suspend_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token) {
    return setState(self, completion_token, DDS_AWS_DISPATCH_SUSPENDED,
                    "DDS_AsyncWaitSet_suspend_with_completion_token");
}

// Asking for the state the set already has is allowed: the same masks are applied again and the
// request succeeds.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_resume_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token) {
    return setState(self, completion_token, DDS_AWS_DISPATCH_RUNNING, "DDS_AsyncWaitSet_resume_with_completion_token");
}

// Ends the exclusive dispatch of a condition early, from inside its own handler: the condition is
// enabled in the wait-set again while the handler is still running. It acts directly, without a
// request or a token.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_unlock_condition(DDS_AsyncWaitSet *self,
                                                                        DDS_Condition *condition) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_unlock_condition";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_Argument_isMissingI(condition, kSubmodule, METHOD_NAME, "condition")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSet_currentThreadI();
    if (!isOwnThread(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "a condition can be unlocked only from a dispatching thread");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_AWSConditionInfo *info = thread->current;
    // There is nothing to unlock, for instance because this handler has already done it: a
    // successful unlock clears current, so a second call ends here with success.
    if (info == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (info->condition != condition) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "specified condition is not being dispatched");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // On failure the entry keeps its dispatch mark and the thread keeps its current entry, so the
    // unlock can be repeated.
    const DDS_ReturnCode_t result = DDS_WaitSet_mask_condition(self->waitSet, condition, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "mask condition");
        return result;
    }
    // The field is a plain integer shared between threads, hence the atomic view. The release
    // order makes what this thread wrote before visible to a thread that reads the 0 with acquire
    // order.
    std::atomic_ref<std::int32_t>(info->beingDispatched).store(0, std::memory_order_release);
    thread->current = nullptr;
    return DDS_RETCODE_OK;
}

// ---- Submission and completion ---------------------------------------------------------------

DDS_ReturnCode_t DDS_AsyncWaitSet_submitTaskI(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskFunction function,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *token,
                                              const char *method) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_submitTaskI";
    DDS_AsyncWaitSetThread *current = DDS_AsyncWaitSet_currentThreadI();
    // A pool thread may send requests to another wait-set only if that set has a higher level. A
    // thread of a level 1 set may enter level 2, while going from 2 to 2 or from 2 to 1 is
    // refused. As levels can only rise, pools cannot end up waiting for each other in a circle. A
    // thread's own set is exempt here.
    if (current != nullptr && current->owner != self && current->owner->property.level >= self->property.level) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                                  "%s: tid %llu dead lock risk: cannot enter WSCT of level %d from WSCT of level %d\n",
                                  method, static_cast<unsigned long long>(current->threadId),
                                  static_cast<int>(self->property.level),
                                  static_cast<int>(current->owner->property.level));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (token != nullptr) {
        if (token->owner != self) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "completion token does not belong to this AWS");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
        // Pending and processed tokens are both refused. A processed one becomes usable again
        // after a wait has collected its result.
        if (kTokenStates[token->state][ON_SUBMIT] == kRefused) {
            if (token->state == DDS_AWS_TOKEN_PENDING) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "completion token currently in use");
            }
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "invalid completion token state");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    // The token is not touched until the request and its links have been allocated, so running out
    // of memory leaves it ready for another try.
    const DDS_UnsignedLong poolSize = self->property.thread_pool_size;
    auto *request = static_cast<DDS_AWSTaskInfo *>(REDAFastBufferPool_getBufferWithSize(self->taskPool, -1));
    if (request == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "task info");
        return DDS_RETCODE_ERROR;
    }
    *request = DDS_AWSTaskInfo{};
    request->threadLinks = OVXOsapiHeap_allocateArray<DDS_AWSThreadLink>(poolSize, "struct REDAInlineListUserDataNode");
    if (request->threadLinks == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_AWSThreadLink) * poolSize));
        REDAFastBufferPool_returnBuffer(self->taskPool, request);
        return DDS_RETCODE_ERROR;
    }
    // There is one link per pool thread, and each carries the request as its user data, so the
    // request can be found from any of its links.
    for (DDS_UnsignedLong i = 0; i < poolSize; ++i) {
        request->threadLinks[i] = DDS_AWSThreadLink{{{nullptr, nullptr, nullptr}, request}, false};
    }
    request->owner = self;
    request->function = function;
    request->argument = argument;
    // A function that never sets a result in its last run is thus reported as failed.
    request->result = DDS_RETCODE_ERROR;
    request->token = token;
    if (token != nullptr) {
        token->state = DDS_AWS_TOKEN_IDLE;
        token->result = DDS_RETCODE_ERROR;
        const DDS_ReturnCode_t reset = token->handler.reset(token->handler.handler_data, token);
        if (reset != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "reset event completion token handler");
            // The request is not queued yet, so this only frees its memory; it neither changes the
            // counter nor notifies the token.
            DDS_AsyncWaitSet_discardTaskI(self, request);
            return reset;
        }
        // Also needed when the request runs right below, because completing a request is refused
        // for an idle token.
        token->state = DDS_AWS_TOKEN_PENDING;
    }
    if (!self->started.load(std::memory_order_relaxed)) {
        // No thread runs: the submitter runs the request once per pool
        // thread.
        for (DDS_UnsignedLong i = 0; i < poolSize; ++i) {
            // With a pool size of 3, pickedUp goes through 1, 2 and 3, and only the third run is
            // the last. After that run executed reaches 3 as well, and the completion frees the
            // request, so it must not be used afterwards. The token is notified before the
            // submitter begins to wait, and that wait returns at once.
            const bool last = ++request->pickedUp == poolSize;
            function(self, request, nullptr, last);
            if (++request->executed == poolSize &&
                DDS_AsyncWaitSet_notifyTaskExecutedI(self, request) != DDS_RETCODE_OK) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "notify request processed");
            }
        }
        return DDS_RETCODE_OK;
    }
    REDAInlineList_addNodeToBackEA(&self->requestQueue, &request->node);
    request->queued = true;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Only the first outstanding request switches the wake-up options. With two requests queued,
    // the switch happens at the first, and the configured options return when the second has
    // completed and the count is 0 again. The switch precedes the increment, so the trigger
    // already finds the immediate options.
    if (DDS_CountingCondition_get_count(self->requestCondition) == 0) {
        // Wake the pool at once for a request, whatever the configured
        // wake-up options.
        const DDS_WaitSetProperty immediate = DDS_WaitSetProperty_INITIALIZER;
        result = DDS_WaitSet_set_property(self->waitSet, &immediate);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set WaitSet property");
        }
    }
    if (result == DDS_RETCODE_OK) {
        result = DDS_CountingCondition_increment(self->requestCondition, 1);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "trigger internal request condition");
        }
    }
    if (result != DDS_RETCODE_OK) {
        // Taken out by hand, because DDS_AsyncWaitSet_discardTaskI would otherwise decrement a
        // counter that was not incremented and notify the token of a request the caller already
        // sees refused. The idle state lets the token be used or returned.
        REDAInlineList_removeNodeEA(&self->requestQueue, &request->node);
        request->queued = false;
        if (token != nullptr) {
            token->state = DDS_AWS_TOKEN_IDLE;
        }
        DDS_AsyncWaitSet_discardTaskI(self, request);
        return result;
    }
    // Set only once the stop is really in the queue. A stop run by the submitter has returned
    // earlier and leaves the flag alone.
    if (function == DDS_AsyncWaitSetTask_stop) {
        self->stopping = 1;
    }
    return DDS_RETCODE_OK;
}

// Frees a request that will not run. One still in the queue is also uncounted and its token told
// of the failure; one that never got there just gives back its memory. The request is invalid
// afterwards.
void DDS_AsyncWaitSet_discardTaskI(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request) {
    if (request->queued) {
        REDAInlineList_removeNodeEA(&self->requestQueue, &request->node);
        request->queued = false;
        // If this was the last outstanding request, the configured wake-up options come back, as
        // they do after a normal completion.
        if (DDS_CountingCondition_decrement(self->requestCondition, 1) == DDS_RETCODE_OK &&
            DDS_CountingCondition_get_count(self->requestCondition) == 0) {
            DDS_WaitSet_set_property(self->waitSet, &self->property.waitset_property);
        }
        if (request->token != nullptr) {
            // The request fails: a waiter learns it.
            request->token->state = DDS_AWS_TOKEN_PROCESSED;
            request->token->result = DDS_RETCODE_ERROR;
            request->token->handler.notify(request->token->handler.handler_data, request->token);
        }
    }
    OVXOsapiHeap_freeArray(request->threadLinks);
    REDAFastBufferPool_returnBuffer(self->taskPool, request);
}

// Completes a request that every pool thread has run. The caller holds the critical section and
// must not use the request afterwards.
DDS_ReturnCode_t DDS_AsyncWaitSet_notifyTaskExecutedI(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_notifyTaskExecutedI";
    // What is needed later is copied out, because the request goes back to the pool before the
    // token is notified.
    const bool queued = request->queued;
    const bool stop = request->function == DDS_AsyncWaitSetTask_stop;
    DDS_AsyncWaitSetCompletionToken *token = request->token;
    const DDS_ReturnCode_t requestResult = request->result;
    if (queued) {
        REDAInlineList_removeNodeEA(&self->requestQueue, &request->node);
    }
    OVXOsapiHeap_freeArray(request->threadLinks);
    REDAFastBufferPool_returnBuffer(self->taskPool, request);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // A request run by its submitter was never queued or counted, so the counter must not be
    // decremented for it.
    if (queued) {
        // A failure here is remembered but does not end the method, because the waiter still has
        // to be told.
        if (DDS_CountingCondition_decrement(self->requestCondition, 1) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "reset internal request condition");
            result = DDS_RETCODE_ERROR;
        } else if (DDS_CountingCondition_get_count(self->requestCondition) == 0 &&
                   DDS_WaitSet_set_property(self->waitSet, &self->property.waitset_property) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set WaitSet property");
            result = DDS_RETCODE_ERROR;
        }
    }
    // Must stay ahead of the early returns below. If one of them skipped it, the set would go on
    // refusing requests after the stop.
    if (stop) {
        self->stopping = 0;
    }
    if (token == nullptr) {
        return result;
    }
    if (kTokenStates[token->state][ON_PROCESSED] == kRefused) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "invalid event completion token state");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // State and result are written before the notification, so whoever it wakes finds them
    // complete.
    token->state = DDS_AWS_TOKEN_PROCESSED;
    token->result = requestResult;
    const DDS_ReturnCode_t notified = token->handler.notify(token->handler.handler_data, token);
    return notified != DDS_RETCODE_OK ? notified : result;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_notify_task_executed(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request,
                                                       REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_notify_task_executed";
    // The count is changed only with the section held, so a plain increment is enough and exactly
    // one thread sees it reach the pool size.
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // In a pool of 4 the first three threads only count, and the fourth completes the request.
    // From then on it may be freed, so no thread may use it after this call.
    if (++request->executed == self->property.thread_pool_size) {
        result = DDS_AsyncWaitSet_notifyTaskExecutedI(self, request);
    }
    if (!area.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "leave");
        return DDS_RETCODE_ERROR;
    }
    return result;
}

// ---- Completion tokens ---------------------------------------------------------------------------

DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_loanCompletionToken(DDS_AsyncWaitSet *self) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_loanCompletionToken";
    DDS_AsyncWaitSetCompletionToken *token = nullptr;
    // Returned tokens are reused together with their semaphore, and a new one is built only when
    // the pool is empty. The caller holds the critical section.
    if (REDAInlineListNode *n = REDAInlineList_getFirst(&self->tokenPool)) {
        REDAInlineList_removeNodeEA(&self->tokenPool, n);
        // The link lies inside the token, and its user data leads back to the token wherever the
        // link stands in the structure.
        token =
            static_cast<DDS_AsyncWaitSetCompletionToken *>(reinterpret_cast<REDAInlineListUserDataNode *>(n)->userData);
    } else {
        token = OVXOsapiHeap_allocateStructure<DDS_AsyncWaitSetCompletionToken>(
            "struct DDS_SemaphoreAsyncWaitSetCompletionToken");
        if (token == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                             static_cast<int>(sizeof(DDS_AsyncWaitSetCompletionToken)));
            return nullptr;
        }
        *token = DDS_AsyncWaitSetCompletionToken{};
        token->owner = self;
        token->handler = DDS_AsyncWaitSetCompletionTokenHandler{token, semaphoreReset, semaphoreNotify, semaphoreWait};
        token->poolLink = REDAInlineListUserDataNode{{nullptr, nullptr, nullptr}, token};
        token->semaphore = OVXOsapiSemaphore_new(OVX_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
        if (token->semaphore == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "counting semaphore");
            OVXOsapiHeap_freeStructure(token);
            return nullptr;
        }
    }
    // Counts reused and new tokens alike; each real return takes one off again.
    ++self->tokensOnLoan;
    return token;
}

DDS_ReturnCode_t DDS_AsyncWaitSet_returnLoanedCompletionToken(DDS_AsyncWaitSet *self,
                                                              DDS_AsyncWaitSetCompletionToken *token) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_returnLoanedCompletionToken";
    if (token->owner != self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "the specified completion token was not loaned from this AsyncWaitSet");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A pending token will still be notified by the pool, and a waiting one is in use by a blocked
    // thread. Reusing or freeing either would disturb them, so a token whose wait timed out must
    // stay until its request has been processed.
    if (token->state == DDS_AWS_TOKEN_PENDING || token->waiting) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "completion token cannot be returned for reuse or deletion.\nIt is associated with a task "
                         "pending processing.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // A token that is already back in the pool is left alone, so a second return neither links it
    // twice nor lowers the count twice.
    if (token->poolLink.node.inlineList == &self->tokenPool) {
        return DDS_RETCODE_OK;
    }
    // An outcome that nobody waited for is dropped here. Its leftover give stays in the semaphore
    // until the reset at the next submission.
    token->state = DDS_AWS_TOKEN_IDLE;
    REDAInlineList_addNodeToBackEA(&self->tokenPool, &token->poolLink.node);
    OVX_ASSERT(self->tokensOnLoan > 0);
    --self->tokensOnLoan;
    return DDS_RETCODE_OK;
}

// The token must be out of the pool's list and must have no request or waiter, as nothing is
// checked here.
void DDS_AsyncWaitSet_freeCompletionTokenI(DDS_AsyncWaitSetCompletionToken *token) {
    OVXOsapiSemaphore_delete(token->semaphore);
    OVXOsapiHeap_freeStructure(token);
}

extern "C" DDS_C_API DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_create_completion_token(DDS_AsyncWaitSet *self) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_create_completion_token";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
        return nullptr;
    }
    // The application's token is an ordinary loan and counts as one until it is deleted.
    DDS_AsyncWaitSetCompletionToken *token = DDS_AsyncWaitSet_loanCompletionToken(self);
    if (token == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "loan completion token");
    }
    return token;
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_AsyncWaitSet_delete_completion_token(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_delete_completion_token";
    const DDS_ReturnCode_t checked = checkObjectAndToken(self, completion_token, METHOD_NAME);
    if (checked != DDS_RETCODE_OK) {
        return checked;
    }
    // The special tokens are static and were never loaned, so deleting them does nothing.
    if (isSpecial(completion_token)) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
        return DDS_RETCODE_ERROR;
    }
    // Deletion goes through the return to get its ownership and in-use checks and its count. The
    // token is then taken out of the pool and freed, where an internal loan would stay there for
    // reuse.
    if (DDS_AsyncWaitSet_returnLoanedCompletionToken(self, completion_token) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "return loaned completion");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    REDAInlineList_removeNodeEA(&self->tokenPool, &completion_token->poolLink.node);
    DDS_AsyncWaitSet_freeCompletionTokenI(completion_token);
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_wait(DDS_AsyncWaitSetCompletionToken *self,
                                                                           const DDS_Duration_t *max_wait) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetCompletionToken_wait";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Zero is valid and makes the wait a poll: the semaphore is tried once without blocking.
    if (max_wait == nullptr || max_wait->sec < 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "max_wait");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (isSpecial(self)) {
        return DDS_RETCODE_OK;
    }
    DDS_AsyncWaitSet *owner = self->owner;
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(owner, METHOD_NAME);
    REDALockGuard area(worker, owner->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "Owner AWS EA.");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Applies to any duration: a thread that may not wait is refused even with a zero max_wait.
    DDS_ReturnCode_t result = DDS_AsyncWaitSet_checkMayWaitI(owner, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    // A request gives the semaphore once, so a second waiter could stay blocked after the first
    // has taken that give.
    if (self->waiting) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "there is already a thread waiting on this completion token");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Idle means never submitted or already collected. If a request fails, the first wait returns
    // its error and leaves the token idle, and a second wait then returns success: a result is
    // delivered once.
    if (self->state == DDS_AWS_TOKEN_IDLE) {
        self->result = DDS_RETCODE_OK;
        return DDS_RETCODE_OK;
    }
    // While the section is free during the wait, this flag keeps the token from being returned or
    // deleted under the waiter.
    self->waiting = 1;
    if (!area.release()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "owner WSCT EA");
        return DDS_RETCODE_ERROR;
    }
    result = self->handler.wait(self->handler.handler_data, self, max_wait);
    if (!area.acquire()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "owner WSCT EA");
        return DDS_RETCODE_ERROR;
    }
    self->waiting = 0;
    // A successful wait answers with the request's result and makes the token idle for the next
    // submission. After a timeout the state is left as it is, so the caller can wait again for the
    // same request.
    if (result == DDS_RETCODE_OK) {
        self->state = kTokenStates[self->state][ON_WAIT];
        result = self->result;
    } else if (result != DDS_RETCODE_TIMEOUT) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "wait for AsyncWaitSet to execute task");
    }
    return result;
}
