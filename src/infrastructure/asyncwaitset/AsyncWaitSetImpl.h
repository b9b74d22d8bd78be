// The asynchronous wait-set's records, shared by its three files: the
// object (AsyncWaitSet.cpp), its requests and completion tokens
// (AsyncWaitSetRequests.cpp) and its dispatch threads
// (AsyncWaitSetThreads.cpp).
//
// Protocol. Every change to the attached conditions and the running state
// is a request, queued and run once by every pool thread (inline, once per
// pool thread, by the submitter when no thread runs). Only the run by the
// thread whose pick-up completes the count ("last") does the work; at that
// moment every other pool thread has picked the request up too and is parked
// at the barrier or waiting for leadership, so the condition list, its
// cursor and the dispatch state change while no handler runs.
//
// Locks: the critical section (level `level` + 1) guards the request queue,
// the token pool and loan count, the token states, `stopping`,
// `abortingStart` and the thread records' handles. With more than one
// thread, the synchronizer (level `level`) is held by the leader: only the
// leader waits on the wait-set or processes requests. Every thread uses one
// worker (the participant globals' worker of the thread), so the lock-order
// checks and re-entrance see every area a pool thread holds. Handlers run
// holding neither area.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/osapi/thread/Barrier.h"
#include "core/osapi/thread/Semaphore.h"
#include "core/osapi/thread/StackThread.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/FastBufferPool.h"
#include "core/reda/InlineList.h"
#include "dds_c/dds_c_async_waitset.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetGlobals.h"

constexpr DDS_UnsignedLong DDS_AWS_SUBMODULE = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

struct DDS_AWSTaskInfo;
struct DDS_AsyncWaitSetThread;

// A request's work: run once per pool thread (thread is NULL for a run by a
// thread that is no pool thread of the object); `last` marks the run that
// completes the pick-ups, the only one that changes the object.
typedef void (*DDS_AsyncWaitSetTaskFunction)(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request,
                                             DDS_AsyncWaitSetThread *thread, bool last);

struct DDS_AWSConditionInfo {
    REDAInlineListNode node;
    DDS_Condition *condition;
    // Atomic: set by the thread running the condition's handler, read by
    // the leader looking for a condition to dispatch.
    std::int32_t beingDispatched;
};

// A pool thread's link to a request it picked up; `last` is set at the
// pick-up that completed the count, under the critical section, and read
// by the picking thread alone.
struct DDS_AWSThreadLink {
    REDAInlineListUserDataNode link;
    bool last;
};

struct DDS_AWSTaskInfo {
    // In the object's queue; guarded by the critical section.
    REDAInlineListNode node;
    DDS_AsyncWaitSet *owner;
    // One link per pool thread (link i: thread i's list of picked-up
    // requests).
    DDS_AWSThreadLink *threadLinks;
    DDS_AsyncWaitSetTaskFunction function;
    void *argument;
    // Guarded by the critical section.
    DDS_UnsignedLong pickedUp;
    DDS_UnsignedLong executed;
    bool queued;
    // Written by the last run.
    DDS_ReturnCode_t result;
    DDS_AsyncWaitSetCompletionToken *token;
};

struct DDS_AsyncWaitSetThread {
    DDS_AsyncWaitSet *owner;
    char *name;
    // The thread factory's handle; guarded by the critical section.
    void *handle;
    // The worker the thread made for itself; destroyed after the thread
    // was joined.
    REDAWorker *worker;
    DDS_UnsignedLong index;
    // This thread only: requests run in the current round.
    DDS_UnsignedLong executedCount;
    // This thread only: the condition whose handler it runs.
    DDS_AWSConditionInfo *current;
    // Written by the thread under the critical section before its first
    // request; read under it.
    bool identified;
    DDS_UnsignedLongLong threadId;
    OVXOsapiThreadCpuClock cpuClock;
};

struct DDS_AsyncWaitSetCompletionTokenHandler {
    void *handler_data;
    DDS_ReturnCode_t (*reset)(void *data, DDS_AsyncWaitSetCompletionToken *token);
    DDS_ReturnCode_t (*notify)(void *data, DDS_AsyncWaitSetCompletionToken *token);
    DDS_ReturnCode_t (*wait)(void *data, DDS_AsyncWaitSetCompletionToken *token, const DDS_Duration_t *maxWait);
};

enum : DDS_UnsignedLong {
    DDS_AWS_TOKEN_IDLE = 0,
    DDS_AWS_TOKEN_PENDING = 1,
    DDS_AWS_TOKEN_PROCESSED = 2,
};

// Every field after `owner` is guarded by the owner's critical section.
struct DDS_AsyncWaitSetCompletionTokenImpl {
    DDS_UnsignedLong state;
    DDS_AsyncWaitSet *owner;
    DDS_UnsignedLong waiting;
    DDS_AsyncWaitSetCompletionTokenHandler handler;
    REDAInlineListUserDataNode poolLink;
    DDS_ReturnCode_t result;
    OVXOsapiSemaphore *semaphore;
};

typedef DDS_Long (*DDS_AsyncWaitSet_CompareFunction)(void *newHandlerData, void *listedHandlerData, void *compareData);

// The dispatch state: whether the wait set dispatches its conditions.
inline constexpr DDS_UnsignedLong DDS_AWS_DISPATCH_SUSPENDED = 0;
inline constexpr DDS_UnsignedLong DDS_AWS_DISPATCH_RUNNING = 1;

struct DDS_AsyncWaitSetImpl {
    // Read-only after creation.
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetListener listener;
    DDS_AsyncWaitSetGlobals *globals;
    DDS_DomainParticipantFactory *factory;
    DDS_WaitSet *waitSet;
    DDS_CountingCondition *requestCondition;
    DDS_ThreadFactory threadFactory;
    DDS_AsyncWaitSetThread *threads;
    REDAExclusiveArea *criticalSection;
    REDAExclusiveArea *synchronizer;
    OVXOsapiBarrier *barrier;
    void (*wakeUp)(DDS_AsyncWaitSet *self);
    DDS_AsyncWaitSet_CompareFunction compare;
    void *compareData;
    REDAFastBufferPool *conditionPool;
    REDAFastBufferPool *taskPool;
    // Changed by the last run of a request only (see the protocol above).
    REDAInlineList conditions;
    DDS_AWSConditionInfo *cursor;
    std::atomic<DDS_UnsignedLong> dispatchState{DDS_AWS_DISPATCH_RUNNING};
    // Guarded by the critical section.
    REDAInlineList requestQueue;
    REDAInlineList tokenPool;
    DDS_Long tokensOnLoan;
    // From the queuing of a stop request until every thread has run it.
    DDS_UnsignedLong stopping;
    // Set while the threads of a start that could not create them all are
    // told to end.
    DDS_UnsignedLong abortingStart;
    // Written under the critical section; read anywhere.
    std::atomic<DDS_UnsignedLong> started{0};
};

// ---- Shared helpers ---------------------------------------------------------------------

// The calling thread's worker (the participant globals'); NULL, logged.
REDAWorker *DDS_AsyncWaitSet_callerWorkerI(DDS_AsyncWaitSet *self, const char *method);
// The calling thread's record when it is a pool thread of any object.
DDS_AsyncWaitSetThread *DDS_AsyncWaitSet_currentThreadI();
// Refuses (logged, DDS_RETCODE_PRECONDITION_NOT_MET) a wait on self by a
// pool thread of self or of an object whose level is not lower.
DDS_ReturnCode_t DDS_AsyncWaitSet_checkMayWaitI(DDS_AsyncWaitSet *self, const char *method);
bool DDS_AsyncWaitSet_isPoolI(const DDS_AsyncWaitSet *self);

// ---- Requests (AsyncWaitSetRequests.cpp) -------------------------------------------------

// Queues (or, when not started, runs inline) a request; the caller holds
// the critical section. token is NULL or a token of this object.
DDS_ReturnCode_t DDS_AsyncWaitSet_submitTaskI(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskFunction function,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *token,
                                              const char *method);
// Submits a request; with DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT
// it waits for it (refused from a pool thread of self before anything is
// queued) and answers the request's result. *queued tells whether the
// request was taken, so that it runs and its function owns the argument.
DDS_ReturnCode_t DDS_AsyncWaitSet_submit_task(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetTaskFunction function,
                                              void *argument, DDS_AsyncWaitSetCompletionToken *token,
                                              const char *method, bool *queued);
// The work of the last run of an attach and of a detach request: also for
// requests of other kinds that attach or detach a condition.
DDS_ReturnCode_t DDS_AsyncWaitSet_attachConditionI(DDS_AsyncWaitSet *self, DDS_Condition *condition);
DDS_ReturnCode_t DDS_AsyncWaitSet_detachConditionI(DDS_AsyncWaitSet *self, DDS_Condition *condition);
// One run of the request is done; the last completes it.
DDS_ReturnCode_t DDS_AsyncWaitSet_notify_task_executed(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request,
                                                       REDAWorker *worker);
DDS_ReturnCode_t DDS_AsyncWaitSet_notifyTaskExecutedI(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request);
// Takes a request that never ran out of the queue and gives it back.
void DDS_AsyncWaitSet_discardTaskI(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request);
// Caller holds the critical section.
DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_loanCompletionToken(DDS_AsyncWaitSet *self);
DDS_ReturnCode_t DDS_AsyncWaitSet_returnLoanedCompletionToken(DDS_AsyncWaitSet *self,
                                                              DDS_AsyncWaitSetCompletionToken *token);
// Frees a token taken out of the pool.
void DDS_AsyncWaitSet_freeCompletionTokenI(DDS_AsyncWaitSetCompletionToken *token);

void DDS_AsyncWaitSetTask_start(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *thread,
                                bool last);
void DDS_AsyncWaitSetTask_stop(DDS_AsyncWaitSet *self, DDS_AWSTaskInfo *request, DDS_AsyncWaitSetThread *thread,
                               bool last);

// ---- Dispatch threads (AsyncWaitSetThreads.cpp) -------------------------------------------

// Creates the pool threads; the caller holds the critical section. On
// failure the threads made so far are told to end and joined (the critical
// section is left meanwhile) and false is answered.
bool DDS_AsyncWaitSet_createThreadsI(DDS_AsyncWaitSet *self, REDAWorker *worker);
// Joins every ended thread and releases its record's resources; the
// caller holds the critical section and no thread of the pool runs its
// loop any more.
void DDS_AsyncWaitSet_finalizeThreadsI(DDS_AsyncWaitSet *self, REDAWorker *worker);
void DDS_AsyncWaitSetThread_finalize(DDS_AsyncWaitSetThread *thread, REDAWorker *worker);
void *DDS_AsyncWaitSet_run(void *threadRecord);
void DDS_AsyncWaitSet_onWakeUpSingleThread(DDS_AsyncWaitSet *self);
void DDS_AsyncWaitSet_onWakeUpThreadPool(DDS_AsyncWaitSet *self);
bool DDS_AsyncWaitSet_becomeNewLeader(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread);
bool DDS_AsyncWaitSet_promoteNewLeader(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThread *thread);

// ---- Condition list (AsyncWaitSet.cpp) -----------------------------------------------------

DDS_AWSConditionInfo *DDS_AsyncWaitSet_findConditionI(DDS_AsyncWaitSet *self, const DDS_Condition *condition);
// Inserts in the order of the comparison function.
void DDS_AsyncWaitSet_insertConditionI(DDS_AsyncWaitSet *self, DDS_AWSConditionInfo *info);
// Unlinks, moving the cursor past the record.
void DDS_AsyncWaitSet_removeConditionI(DDS_AsyncWaitSet *self, DDS_AWSConditionInfo *info);
inline DDS_AWSConditionInfo *DDS_AsyncWaitSet_conditionOf(REDAInlineListNode *node) {
    return reinterpret_cast<DDS_AWSConditionInfo *>(node);
}

// Internal accessors.
DDS_WaitSet *DDS_AsyncWaitSet_get_waitsetI(DDS_AsyncWaitSet *self);
void DDS_AsyncWaitSet_get_thread_pool_statsI(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThreadPoolStats *pool_stats);
DDS_AsyncWaitSet *DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory *factory,
                                        const DDS_AsyncWaitSetProperty_t *property,
                                        const DDS_AsyncWaitSetListener *listener,
                                        const DDS_ThreadFactory *threadFactory,
                                        DDS_AsyncWaitSet_CompareFunction compare, void *compareData);
DDS_Long DDS_AsyncWaitSet_compareHandlerAlwaysRightIsBigger(void *, void *, void *);
