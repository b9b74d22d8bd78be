// The dispatch threads of the asynchronous wait-set: each waits on the
// shared wait-set, calls the handlers of triggered conditions and runs the
// queued requests. With more than one thread only the leader (the holder of
// the synchronizer) waits and runs requests; it masks the condition it
// picked, hands leadership on and calls the handler, so a handler of one
// condition never runs twice at once unless it unlocks its condition.
#include <cstdio>
#include <cstring>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/reda/LockGuard.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/WaitSet.h"
#include "src/runtime/DomainParticipantGlobals.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_AWS_SUBMODULE;
constexpr const char *kDefaultPrefix = "rCo#####";
// Room for 8 prefix characters, the 3 of "AWs", up to 5 digits and the terminating null: 8 + 3 + 5
// + 1 = 17.
constexpr std::size_t kThreadNameSize = 17;

void logStatus(const DDS_AsyncWaitSetThread *thread, const char *method, const char *text) {
    DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, method, "[AWS|%s]: %s\n",
                       thread != nullptr && thread->name != nullptr ? thread->name : "", text);
}

// The flag is a plain integer in the condition record, so every access in this code goes through
// this wrapper. The leader reads it while the thread that ran a handler may be clearing it without
// holding the synchronizer.
std::atomic_ref<std::int32_t> dispatchedFlag(DDS_AWSConditionInfo *info) {
    return std::atomic_ref<std::int32_t>(info->beingDispatched);
}

// DONE keeps the loop in DDS_AsyncWaitSet_run going and the other three end it. STOPPED means that
// a stop request ran and still has to be reported, ABORTED that the pool could not be created in
// full.
enum class Round { DONE, STOPPED, ABORTED, FAILED };

// Runs the requests queued for this thread (every one it has not run yet).
Round executeInternalTasks(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread, DDS_AWSTaskInfo **stopRequest) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_executeInternalTasks";
    REDAWorker *worker = thread->worker;
    REDAInlineList picked{nullptr, nullptr, 0};
    {
        // The critical section covers only the picking. It is released at the end of this block,
        // before any request function is called.
        REDALockGuard area(worker, self->criticalSection);
        if (!area.held()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "enter");
            return Round::FAILED;
        }
        // createThreadsI raises this flag while it holds the critical section, so a new thread
        // blocked on the lock above sees it as soon as it gets in and leaves without touching the
        // queue.
        if (self->abortingStart) {
            return Round::ABORTED;
        }
        if (!thread->identified) {
            thread->threadId = OVXOsapiThread_getCurrentThreadId();
            thread->cpuClock = OVXOsapiThread_getCurrentCpuClock();
            thread->identified = true;
        }
        // A request carries one link for each thread, selected by thread->index, so several
        // threads can have the same request in their own picked lists at once. The cast needs the
        // queue node to sit at the very start of the request.
        for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->requestQueue); n != nullptr; n = n->next) {
            auto *request = reinterpret_cast<DDS_AWSTaskInfo *>(n);
            DDS_AWSThreadLink *link = &request->threadLinks[thread->index];
            REDAInlineList_addNodeToBackEA(&picked, &link->link.node);
            // Counting under the critical section lets exactly one thread reach the pool size.
            // With three threads the pickups give 1, 2 and 3, and only the third thread gets last
            // = true.
            link->last = ++request->pickedUp == self->property.thread_pool_size;
        }
    }
    if (REDAInlineList_getSize(&picked) == 0) {
        return Round::DONE;
    }
    while (REDAInlineListNode *n = REDAInlineList_getFirst(&picked)) {
        auto *link = reinterpret_cast<DDS_AWSThreadLink *>(n);
        // The link is stored inside the request, so the request must stay valid through its
        // function and the check of request->function below. It is not touched again here once it
        // has been notified.
        auto *request = static_cast<DDS_AWSTaskInfo *>(link->link.userData);
        REDAInlineList_removeNodeEA(&picked, n);
        ++thread->executedCount;
        request->function(self, request, thread, link->last);
        if (request->function == DDS_AsyncWaitSetTask_stop) {
            // Reported once the thread has left its loop.
            *stopRequest = request;
        } else if (DDS_AsyncWaitSet_notify_task_executed(self, request, worker) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "notify request processed");
            return Round::FAILED;
        }
    }
    const bool pool = DDS_AsyncWaitSet_isPoolI(self);
    // The stop request has released the leadership. Nothing is queued
    // after a stop request, so every thread waits at the barrier once for
    // each other request, in the same order.
    DDS_UnsignedLong rounds = thread->executedCount;
    // The stop request has no barrier round of its own. A thread that ran two ordinary requests
    // and then a stop has executedCount 3 and waits twice.
    if (*stopRequest != nullptr) {
        --rounds;
    } else if (pool && !DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "promote new leader");
        return Round::FAILED;
    }
    // Leadership must be given up before this wait. The other threads need it to run the same
    // requests and arrive at the barrier, so a thread waiting here as leader would block the whole
    // pool.
    if (pool) {
        logStatus(thread, METHOD_NAME, "waiting for thread pool");
        for (DDS_UnsignedLong i = 0; i < rounds; ++i) {
            if (!OVXOsapiBarrier_wait(self->barrier)) {
                DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "barrier wait");
                return Round::FAILED;
            }
        }
    }
    thread->executedCount = 0;
    // A stopping thread leaves before taking the synchronizer again, so it does not exit as the
    // leader.
    if (*stopRequest != nullptr) {
        return Round::STOPPED;
    }
    // The caller goes straight back to waiting on the wait-set, which in a pool only the leader
    // may do.
    if (pool && !DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "become leader");
        return Round::FAILED;
    }
    return Round::DONE;
}

// Only logs. The caller ends the loop itself and still goes through the cleanup at the end of
// DDS_AsyncWaitSet_run.
void ungraceful(const DDS_AsyncWaitSetThread *thread, const char *what) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_run";
    DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, what);
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                              "%s: thread with ID %llu exited ungracefully\n", METHOD_NAME,
                              static_cast<unsigned long long>(thread->threadId));
}

}  // namespace

// Blocks until the current leader leaves the synchronizer. It enters with the worker of the given
// thread, so it has to be called on that thread, and promoteNewLeader must later leave with the
// same worker.
bool DDS_AsyncWaitSet_becomeNewLeader(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread) {
    if (!REDAWorker_enterExclusiveArea(thread->worker, self->synchronizer)) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSet_becomeNewLeader", OVX_LOG_FAILED_TO_LOCK_TEMPLATE,
                         "Pool synchronizer EA.");
        return false;
    }
    logStatus(thread, "DDS_AsyncWaitSet_becomeNewLeader", "became new leader");
    return true;
}

bool DDS_AsyncWaitSet_promoteNewLeader(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread) {
    logStatus(thread, "DDS_AsyncWaitSet_promoteNewLeader", "promoting new leader");
    if (!REDAWorker_leaveExclusiveArea(thread->worker, self->synchronizer)) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSet_promoteNewLeader", OVX_LOG_FAILED_TO_UNLOCK_TEMPLATE,
                         "Pool synchronizer EA.");
        return false;
    }
    return true;
}

// With one thread there is nobody to hand over to, so nothing is masked or flagged, and every
// attached condition is dispatched in list order without a trigger check here. The next node is
// read after the handler returns, so the current node must still be linked then.
void DDS_AsyncWaitSet_onWakeUpSingleThread(DDS_AsyncWaitSet *self) {
    DDS_WaitSet_end_waitI(self->waitSet);
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->conditions); n != nullptr; n = n->next) {
        DDS_Condition_dispatch(DDS_AsyncWaitSet_conditionOf(n)->condition);
    }
}

void DDS_AsyncWaitSet_onWakeUpThreadPool(DDS_AsyncWaitSet *self) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_onWakeUpThreadPool";
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSet_currentThreadI();
    if (thread == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "AsyncWaitSet thread");
        return;
    }
    REDAInlineListNode *first = REDAInlineList_getFirst(&self->conditions);
    // The scan resumes where the previous one left off. The cursor has no lock of its own: it is
    // read and moved only while this thread is leader.
    REDAInlineListNode *n = self->cursor != nullptr ? &self->cursor->node : first;
    DDS_AWSConditionInfo *found = nullptr;
    int examined = 0;
    // Makes at most one lap and wraps at the end of the list; an empty list never dereferences n.
    // With conditions A, B, C, the cursor on C and only B triggered, it visits C, A, B and ends
    // with examined = 2, which is the distance from the cursor and not the list position.
    for (int i = 0; i < REDAInlineList_getSize(&self->conditions); ++i, ++examined) {
        DDS_AWSConditionInfo *info = DDS_AsyncWaitSet_conditionOf(n);
        // Skips a condition whose handler is still running on another thread. The acquire pairs
        // with the release store made after the handler, so the next handler sees what the
        // previous one wrote.
        if (dispatchedFlag(info).load(std::memory_order_acquire) == 0 &&
            DDS_Condition_get_trigger_value(info->condition)) {
            found = info;
            break;
        }
        n = n->next != nullptr ? n->next : first;
    }
    // Nothing to dispatch, for instance when the wake-up was for a queued request. The thread
    // stays leader and goes on to the requests.
    if (found == nullptr) {
        DDS_WaitSet_end_waitI(self->waitSet);
        return;
    }
    // Starting the next scan behind the picked condition keeps one that is triggered all the time
    // from starving the others.
    self->cursor = DDS_AsyncWaitSet_conditionOf(found->node.next);
    // A condition that is still triggered would wake the next leader at once, so it is masked
    // before leadership changes hands. If masking fails the handler is still called, and the flag
    // set below keeps other threads from picking the condition.
    if (DDS_WaitSet_mask_condition(self->waitSet, found->condition, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock condition");
    }
    thread->current = found;
    dispatchedFlag(found).store(1, std::memory_order_release);
    // The wait has to be ended before the synchronizer is released, because the next leader starts
    // its own wait on the same wait-set.
    DDS_WaitSet_end_waitI(self->waitSet);
    if (!DDS_AsyncWaitSet_promoteNewLeader(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "promote new leader");
        // The handler has not been called, so the mask, the current condition and the flag are all
        // undone and a later scan can pick the condition again.
        DDS_WaitSet_mask_condition(self->waitSet, found->condition, DDS_BOOLEAN_TRUE);
        thread->current = nullptr;
        dispatchedFlag(found).store(0, std::memory_order_release);
        return;
    }
    DDSLog_paramString(0x40, kSubmodule, METHOD_NAME, "notifying condition handler at index %d\n", examined);
    // Runs without leadership, so another thread can wait and dispatch other conditions however
    // long this handler takes.
    DDS_Condition_dispatch(found->condition);
    // A null value means that current was cleared while the handler ran; the condition is then not
    // unmasked a second time.
    if (thread->current != nullptr) {
        if (DDS_WaitSet_mask_condition(self->waitSet, found->condition, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unlock condition");
        }
        thread->current = nullptr;
    }
    dispatchedFlag(found).store(0, std::memory_order_release);
    if (!DDS_AsyncWaitSet_becomeNewLeader(self, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "become leader");
    }
}

void *DDS_AsyncWaitSet_run(void *threadRecord) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_run";
    auto *thread = static_cast<DDS_AsyncWaitSetThread *>(threadRecord);
    DDS_AsyncWaitSet *self = thread->owner;
    char workerName[36];
    std::snprintf(workerName, sizeof workerName, "%.*s_aws", 15, thread->name);
    thread->worker = DDS_DomainParticipantFactory_create_worker_per_threadI(self->factory, workerName);
    if (thread->worker == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "worker");
        return nullptr;
    }
    // onWakeUpThreadPool finds its thread record through this slot, so it must be set before the
    // first wake-up.
    if (!OVXOsapiThread_setTss(self->globals->threadKey, thread)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "store WSCT in thread-specific storage");
        return nullptr;
    }
    DDS_AWSTaskInfo *stopRequest = nullptr;
    // Runs before the first wait. Nothing in this function enters the synchronizer, so in a pool
    // the request run here has to leave this thread as leader, because executeInternalTasks hands
    // leadership on afterwards.
    Round round = executeInternalTasks(self, thread, &stopRequest);
    if (round == Round::FAILED) {
        ungraceful(thread, "execute start task. Thread will terminate.");
    }
    // The wait needs somewhere to put the active conditions, but the result is ignored: the
    // wake-up functions walk the list of attached conditions themselves.
    DDS_ConditionSeq unused = DDS_SEQUENCE_INITIALIZER;
    while (round == Round::DONE) {
        const DDS_ReturnCode_t waited = DDS_WaitSet_waitI(self->waitSet, &unused, &self->property.wait_timeout);
        if (waited == DDS_RETCODE_TIMEOUT) {
            if (self->listener.on_wait_timeout != nullptr) {
                self->listener.on_wait_timeout(self->listener.listener_data, thread->threadId);
            }
            logStatus(thread, METHOD_NAME, "on wait timeout");
            // Requests are not looked at after a timeout, so queueing one has to wake the wait-set
            // as well.
            continue;
        }
        if (waited != DDS_RETCODE_OK) {
            ungraceful(thread, "wait for event. Thread will terminate.");
            break;
        }
        // When dispatching is not running, handlers are left out but requests still run. The wait
        // is then ended here, as the wake-up functions that normally end it are not called.
        if (self->dispatchState.load(std::memory_order_relaxed) == DDS_AWS_DISPATCH_RUNNING) {
            self->wakeUp(self);
        } else {
            DDS_WaitSet_end_waitI(self->waitSet);
        }
        round = executeInternalTasks(self, thread, &stopRequest);
        if (round == Round::FAILED) {
            ungraceful(thread, "execute internal tasks. Thread will terminate.");
        }
    }
    DDS_ConditionSeq_finalize(&unused);
    OVXOsapiThread_setTss(self->globals->threadKey, nullptr);
    // Reporting comes last, after the thread has left its loop and cleared its slot. The worker is
    // still needed here, which is why it is destroyed only after the thread has been joined.
    if (round == Round::STOPPED &&
        DDS_AsyncWaitSet_notify_task_executed(self, stopRequest, thread->worker) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "notify request processed");
    }
    return nullptr;
}

// The caller must hold the critical section and holds it again on return, but on failure it is
// released in between. New threads block on it in executeInternalTasks, so none picks up a request
// until the whole pool exists.
bool DDS_AsyncWaitSet_createThreadsI(DDS_AsyncWaitSet *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_createThreadsI";
    OVX_ASSERT(REDAWorker_isInExclusiveArea(worker, self->criticalSection));
    const char *prefix = self->property.thread_name_prefix;
    if (prefix == nullptr || prefix[0] == '\0') {
        prefix = kDefaultPrefix;
    } else if (std::strlen(prefix) > 8) {
        // A long prefix is only reported, not refused. The format below cuts it to 8 characters,
        // so "Telemetry" gives "TelemetrAWs0" for the first thread.
        DDSLog_paramString(OVX_LOG_BIT_LOCAL, kSubmodule, METHOD_NAME, "Size of threadNamePrefix (%s) bigger than %d\n",
                           prefix, 9);
    }
    DDS_UnsignedLong created = 0;
    for (; created < self->property.thread_pool_size; ++created) {
        DDS_AsyncWaitSetThread *thread = &self->threads[created];
        // Releases what an earlier use of this slot left behind before the record is overwritten;
        // otherwise its name and worker would leak.
        DDS_AsyncWaitSetThread_finalize(thread, worker);
        *thread = DDS_AsyncWaitSetThread{};
        // Owner, index and name must be in place before create_thread, since the new thread may
        // read them at once.
        thread->owner = self;
        thread->index = created;
        thread->name = OVXOsapiHeap_allocateString(kThreadNameSize - 1);
        if (thread->name == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "thread name");
            break;
        }
        // At most 8 + 3 + 5 characters: the pool never has 100000 threads.
        std::snprintf(thread->name, kThreadNameSize, "%.8sAWs%u", prefix, static_cast<unsigned>(created % 100000));
        thread->handle =
            self->threadFactory.create_thread(self->threadFactory.factory_data, thread->name,
                                              &self->property.thread_settings, DDS_AsyncWaitSet_run, thread);
        if (thread->handle == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "processing thread");
            break;
        }
    }
    if (created == self->property.thread_pool_size) {
        return true;
    }
    // The threads made so far wait for the critical section: tell them to
    // end, let them see it, and join them.
    self->abortingStart = 1;
    self->stopping = 1;
    // The new threads need this lock to see the flag and end, so joining them while holding it
    // would deadlock.
    REDAWorker_leaveExclusiveArea(worker, self->criticalSection);
    // Includes the slot that failed, since its name may already be allocated. If the third of four
    // threads fails, created is 2 and slots 0, 1 and 2 are finalized.
    for (DDS_UnsignedLong i = 0; i <= created && i < self->property.thread_pool_size; ++i) {
        DDS_AsyncWaitSetThread_finalize(&self->threads[i], worker);
    }
    REDAWorker_enterExclusiveArea(worker, self->criticalSection);
    self->abortingStart = 0;
    self->stopping = 0;
    return false;
}

void DDS_AsyncWaitSetThread_finalize(DDS_AsyncWaitSetThread *thread, REDAWorker *worker) {
    DDS_AsyncWaitSet *self = thread->owner;
    // The thread goes first because it uses its worker and name until it ends. The owner is needed
    // only if there is a handle, so a blank record can be passed too.
    if (thread->handle != nullptr) {
        self->threadFactory.delete_thread(self->threadFactory.factory_data, thread->handle);
        thread->handle = nullptr;
    }
    if (thread->worker != nullptr) {
        // The last argument is the worker of the calling thread, which must not be the one being
        // destroyed.
        REDAWorkerFactory_destroyWorkerEx(DDS_DomainParticipantGlobals_get_worker_factoryI(), thread->worker, worker);
        thread->worker = nullptr;
    }
    OVXOsapiHeap_freeString(thread->name);
    thread->name = nullptr;
    thread->identified = false;
}

void DDS_AsyncWaitSet_finalizeThreadsI(DDS_AsyncWaitSet *self, REDAWorker *worker) {
    // The pool size must still be the one the threads were created with. Counting from the size
    // down to 1 and using i - 1 keeps the unsigned counter from wrapping below zero, and a size of
    // 0 does nothing.
    for (DDS_UnsignedLong i = self->property.thread_pool_size; i > 0; --i) {
        DDS_AsyncWaitSetThread_finalize(&self->threads[i - 1], worker);
    }
}
