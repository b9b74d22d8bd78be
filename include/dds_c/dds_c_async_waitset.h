/* The asynchronous wait-set: a wait-set with a pool of its own threads that
 * call the handler of every attached condition that triggers. Changes
 * (start, stop, attach, detach, suspend, resume) are requests that every
 * pool thread processes before they count as done; a completion token tells
 * the caller when that is.
 *
 * Also here: the stack-managed thread factory, a ready-made thread factory
 * whose threads run on stacks it fills with a pattern so that their stack
 * use can be measured. */
#ifndef dds_c_async_waitset_h
#define dds_c_async_waitset_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_time.h"
#include "dds_c/dds_c_condition.h"
#include "dds_c/dds_c_waitset.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_thread.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"

DDS_C_BEGIN_DECLS

/* ---- Property -------------------------------------------------------------------------- */

typedef struct DDS_AsyncWaitSetProperty_t {
    /* Given to the wait-set on which the pool threads wait. */
    DDS_WaitSetProperty waitset_property;
    /* 1: one thread dispatches every triggered condition of a wake-up;
     * more: leader and followers, one condition per wake-up. */
    DDS_UnsignedLong thread_pool_size;
    DDS_ThreadSettings_t thread_settings;
    /* Owned; at most its first 8 characters are used in thread and lock
     * names. NULL: a default. */
    char *thread_name_prefix;
    /* Every wait of a pool thread; on expiry on_wait_timeout is called. */
    DDS_Duration_t wait_timeout;
    /* Lock level of the object, below 39. A pool thread may submit to or
     * wait on another asynchronous wait-set only when the other's level is
     * higher. */
    DDS_Long level;
} DDS_AsyncWaitSetProperty_t;

extern DDS_C_API const DDS_AsyncWaitSetProperty_t DDS_ASYNC_WAITSET_PROPERTY_DEFAULT;

/* Writes the defaults (prefix NULL) into raw memory. */
DDS_C_API void DDS_AsyncWaitSetProperty_t_initialize(DDS_AsyncWaitSetProperty_t *self);
/* NULL (self unchanged) on failure. */
DDS_C_API DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_copy(DDS_AsyncWaitSetProperty_t *self,
                                                                      const DDS_AsyncWaitSetProperty_t *from);
DDS_C_API void DDS_AsyncWaitSetProperty_t_finalize(DDS_AsyncWaitSetProperty_t *self);
/* The thread settings are not compared. */
DDS_C_API DDS_Boolean DDS_AsyncWaitSetProperty_is_equal(const DDS_AsyncWaitSetProperty_t *self,
                                                        const DDS_AsyncWaitSetProperty_t *other);

/* ---- Listener -------------------------------------------------------------------------- */

typedef void (*DDS_AsyncWaitSetListener_ThreadCallback)(void *listener_data, DDS_UnsignedLongLong thread_id);
typedef void (*DDS_AsyncWaitSetListener_ConditionCallback)(void *listener_data, DDS_Condition *condition);

/* Every callback may be NULL. */
typedef struct DDS_AsyncWaitSetListener {
    void *listener_data;
    /* On each pool thread as it starts and as it stops. */
    DDS_AsyncWaitSetListener_ThreadCallback on_thread_spawned;
    DDS_AsyncWaitSetListener_ThreadCallback on_thread_deleted;
    DDS_AsyncWaitSetListener_ThreadCallback on_wait_timeout;
    DDS_AsyncWaitSetListener_ConditionCallback on_condition_attached;
    DDS_AsyncWaitSetListener_ConditionCallback on_condition_detached;
} DDS_AsyncWaitSetListener;

#define DDS_AsyncWaitSetListener_INITIALIZER \
    { NULL, NULL, NULL, NULL, NULL, NULL }

/* ---- Pool statistics ------------------------------------------------------------------- */

/* The processor time a thread has used. */
typedef struct OVXOsapiThreadCpuInfo {
    DDS_UnsignedLongLong thread_id;
    DDS_Long cpu_time_sec;
    DDS_UnsignedLong cpu_time_nanosec;
} OVXOsapiThreadCpuInfo;

DDS_SEQUENCE_DECLARE(OVXOsapiThreadCpuInfoSeq, OVXOsapiThreadCpuInfo, DDS_C_API)

typedef struct DDS_AsyncWaitSetThreadPoolStats {
    /* One element per pool thread. */
    OVXOsapiThreadCpuInfoSeq thread_info;
} DDS_AsyncWaitSetThreadPoolStats;

DDS_C_API DDS_Boolean DDS_AsyncWaitSetThreadPoolStats_initialize(DDS_AsyncWaitSetThreadPoolStats *self);
DDS_C_API DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_copy(
    DDS_AsyncWaitSetThreadPoolStats *self, const DDS_AsyncWaitSetThreadPoolStats *src);
DDS_C_API DDS_Boolean DDS_AsyncWaitSetThreadPoolStats_finalize(DDS_AsyncWaitSetThreadPoolStats *self);

/* ---- Object ---------------------------------------------------------------------------- */

typedef struct DDS_AsyncWaitSetImpl DDS_AsyncWaitSet;
typedef struct DDS_AsyncWaitSetCompletionTokenImpl DDS_AsyncWaitSetCompletionToken;

/* Special tokens, compared by address: the operation waits for its request
 * itself; or nobody learns when the request is done. */
extern DDS_C_API DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT;
extern DDS_C_API DDS_AsyncWaitSetCompletionToken *const DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE;

/* Threads come from the participant factory's thread factory unless one is
 * given (DDS_THREAD_FACTORY_USE_DEFAULT: the participant factory's). The
 * object is created stopped. NULL on failure. */
DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new(const DDS_AsyncWaitSetProperty_t *property);
DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_listener(const DDS_AsyncWaitSetProperty_t *property,
                                                               const DDS_AsyncWaitSetListener *listener);
DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_thread_factory(const DDS_AsyncWaitSetProperty_t *property,
                                                                     const DDS_AsyncWaitSetListener *listener,
                                                                     const DDS_ThreadFactory *thread_factory);
/* Stops the object, detaches its conditions and frees it. Refused with
 * DDS_RETCODE_PRECONDITION_NOT_MET, the object unchanged, while a completion
 * token of it is alive or when called from one of its own pool threads. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_delete(DDS_AsyncWaitSet *self);

DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_get_property(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetProperty_t *property);
/* The attached conditions, in no particular order. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_get_conditions(DDS_AsyncWaitSet *self,
                                                           DDS_ConditionSeq *attached_conditions);
DDS_C_API DDS_Boolean DDS_AsyncWaitSet_is_started(DDS_AsyncWaitSet *self);

/* Requests. While a stop request is being processed every request is
 * refused with DDS_RETCODE_PRECONDITION_NOT_MET. With
 * DDS_ASYNC_WAITSET_COMPLETION_TOKEN_USE_IMPLICIT_AND_WAIT
 * (the forms without a token) the call returns when every pool thread has
 * processed the request; such a call from a pool thread of the same object
 * is refused with DDS_RETCODE_PRECONDITION_NOT_MET before anything is
 * queued. With a token of this object it returns once the request is
 * queued; DDS_AsyncWaitSetCompletionToken_wait tells when it is done. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_start(DDS_AsyncWaitSet *self);
DDS_C_API DDS_ReturnCode_t
DDS_AsyncWaitSet_start_with_completion_token(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
/* The implicit form also waits for the pool threads to end. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_stop(DDS_AsyncWaitSet *self);
/* DDS_ASYNC_WAITSET_COMPLETION_TOKEN_IGNORE is refused. */
DDS_C_API DDS_ReturnCode_t
DDS_AsyncWaitSet_stop_with_completion_token(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_attach_condition_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token);
/* Once it is done no handler of the condition runs or will run. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_detach_condition_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_Condition *condition, DDS_AsyncWaitSetCompletionToken *completion_token);
/* Refused with DDS_RETCODE_PRECONDITION_NOT_MET when not started. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_suspend_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_resume_with_completion_token(
    DDS_AsyncWaitSet *self, DDS_AsyncWaitSetCompletionToken *completion_token);
/* From a handler: lets other pool threads dispatch the condition whose
 * handler runs, before the handler returns. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_unlock_condition(DDS_AsyncWaitSet *self, DDS_Condition *condition);

/* Completion tokens: a token belongs to the object that made it, serves one
 * request at a time and must be waited for before it is used again. */
DDS_C_API DDS_AsyncWaitSetCompletionToken *DDS_AsyncWaitSet_create_completion_token(DDS_AsyncWaitSet *self);
/* Refused while the token's request is pending. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_delete_completion_token(DDS_AsyncWaitSet *self,
                                                                    DDS_AsyncWaitSetCompletionToken *completion_token);
/* The request's result once done; DDS_RETCODE_TIMEOUT when max_wait passed
 * first (wait again later); DDS_RETCODE_OK at once for a token that was not
 * submitted. */
DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSetCompletionToken_wait(DDS_AsyncWaitSetCompletionToken *self,
                                                                const DDS_Duration_t *max_wait);

/* ---- Stack-managed thread factory ------------------------------------------------------ */

/* Gives a stack of *stack_size bytes (the function may lower the size to
 * what it provides), or NULL. */
typedef void *(*KLUV_ThreadStackAllocator_CreateStackFunction)(void *allocator_data, DDS_UnsignedLong *stack_size);

typedef struct KLUV_ThreadStackAllocator {
    void *allocator_data;
    KLUV_ThreadStackAllocator_CreateStackFunction create_stack;
} KLUV_ThreadStackAllocator;

typedef struct KLUV_StackManagedThreadFactoryImpl KLUV_StackManagedThreadFactory;
typedef struct KLUV_StackManagedThreadImpl KLUV_StackManagedThread;

/* NULL allocator: stacks from the heap. The factory never frees a stack:
 * the allocator's owner does, after the thread was deleted. NULL where
 * threads cannot run on given stacks. */
DDS_C_API KLUV_StackManagedThreadFactory *KLUV_StackManagedThreadFactory_new(
    const KLUV_ThreadStackAllocator *allocator);
/* Threads it still lists are left alone. */
DDS_C_API void KLUV_StackManagedThreadFactory_delete(KLUV_StackManagedThreadFactory *self);
DDS_C_API DDS_ThreadFactory *KLUV_StackManagedThreadFactory_as_thread_factory(KLUV_StackManagedThreadFactory *self);
DDS_C_API DDS_UnsignedLong KLUV_StackManagedThreadFactory_get_thread_count(KLUV_StackManagedThreadFactory *self);
/* Index 0 is the oldest thread still listed. */
DDS_C_API KLUV_StackManagedThread *KLUV_StackManagedThreadFactory_get_thread_at(KLUV_StackManagedThreadFactory *self,
                                                                                DDS_Long index);
/* Writes each listed thread's name, stack size and stack use to standard
 * output. */
DDS_C_API void KLUV_StackManagedThreadFactory_print_threads_stack_summary(KLUV_StackManagedThreadFactory *self);
/* The factory's thread-factory operations. */
DDS_C_API void *KLUV_StackManagedThreadFactory_createThread(void *factory_data, const char *thread_name,
                                                            const DDS_ThreadSettings_t *settings,
                                                            void *(*routine)(void *), void *routine_param);
DDS_C_API void KLUV_StackManagedThreadFactory_deleteThread(void *factory_data, void *thread);

DDS_C_API const char *KLUV_StackManagedThread_get_name(KLUV_StackManagedThread *thread);
/* 0xffffffff for NULL. */
DDS_C_API DDS_UnsignedLong KLUV_StackManagedThread_get_stack_size(KLUV_StackManagedThread *thread);
/* The most of its stack the thread has used so far, in bytes. */
DDS_C_API DDS_UnsignedLong KLUV_StackManagedThread_get_stack_usage_max(KLUV_StackManagedThread *thread);

DDS_C_API void *KLUV_HeapBasedStackAllocator_createHeapBasedStack(void *allocator_data, DDS_UnsignedLong *stack_size);

/* Iterations of the busy-wait loop per microsecond; 0 when it cannot be
 * measured. */
DDS_C_API DDS_UnsignedLongLong KLUV_Utility_get_spin_per_microsecond(void);

DDS_C_END_DECLS

#endif
