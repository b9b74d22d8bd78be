// The asynchronous wait-set object: its property and statistics values,
// the process-wide globals, creation and deletion, and the accessors. The
// requests it serves and its dispatch threads live in their own files.
#include <cstdio>
#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/infrastructure/asyncwaitset/AsyncWaitSetImpl.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/WaitSet.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/runtime/FactoryAccess.h"
#include "src/runtime/Arguments.h"

// Builds, describes and tears down a wait-set that is served by its own threads. A new object
// takes a deep copy of the caller's property, then gets its pools, locks, inner wait-set, request
// condition and thread records; a failure at any step hands the partial object to the common
// release routine. The process-wide globals must have been created before the first object, since
// they hold the thread-specific key that tells whether a caller is itself a dispatch thread. That
// answer guards waiting and deletion against deadlock. Deletion refuses first, then stops,
// detaches, joins and releases.
DDS_SEQUENCE_DEFINE(OVXOsapiThreadCpuInfoSeq, OVXOsapiThreadCpuInfo, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)

extern "C" DDS_C_API const DDS_AsyncWaitSetProperty_t DDS_ASYNC_WAITSET_PROPERTY_DEFAULT = {
    DDS_WaitSetProperty_INITIALIZER,
    1,
    {DDS_THREAD_SETTINGS_KIND_MASK_DEFAULT, DDS_THREAD_PRIORITY_DEFAULT, DDS_THREAD_STACK_SIZE_DEFAULT,
     DDS_SEQUENCE_INITIALIZER, DDS_THREAD_SETTINGS_CPU_NO_ROTATION, 0},
    nullptr,
    {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE},
    1};

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_AWS_SUBMODULE;
// Characters of the name prefix used in thread and lock names.
constexpr std::size_t kPrefixLength = 8;

// Process-wide, like the participant factory that creates and finalizes
// them: the thread-specific key every wait-set's threads share, and the count
// of wait-sets and tokens alive, which keeps the factory from finalizing.
constinit std::atomic<DDS_AsyncWaitSetGlobals *> g_globals{nullptr};
constinit std::atomic<DDS_Long> g_objectCount{0};

// The mask drops the top bit of nanosec, so 0x7fffffff and 0xffffffff both count as infinite,
// whatever sec holds.
bool isInfinite(const DDS_Duration_t &d) {
    return d.sec == DDS_DURATION_INFINITE_SEC_VALUE || (d.nanosec & 0x7fffffffu) == 0x7fffffffu;
}

// Two infinite durations are equal however they are written, so {3, 0xffffffff} matches the
// infinite constant; an infinite and a finite one never match. Only two finite durations are
// compared field by field.
bool durationsEqualInfinite(const DDS_Duration_t &a, const DDS_Duration_t &b) {
    const bool ai = isInfinite(a);
    const bool bi = isInfinite(b);
    if (ai || bi) {
        return ai == bi;
    }
    return a.sec == b.sec && a.nanosec == b.nanosec;
}

// The prefix of the names: its first 8 characters, or "UNKNOWN".
void areaName(char *buffer, std::size_t size, const char *prefix, const char *suffix) {
    // The precision limits the prefix alone, never the suffix: "MyDispatcher" with
    // "_AWS_SYNCHRONIZER_EA" becomes "MyDispat_AWS_SYNCHRONIZER_EA". A prefix shorter than 8
    // characters is used whole, without padding.
    std::snprintf(buffer, size, "%.*s%s", static_cast<int>(kPrefixLength), prefix != nullptr ? prefix : "UNKNOWN",
                  suffix);
}

}  // namespace

// ---- Property -----------------------------------------------------------------------------

extern "C" DDS_C_API void DDS_AsyncWaitSetProperty_t_initialize(DDS_AsyncWaitSetProperty_t *self) {
    // Overwrites self without releasing anything, so it is meant for raw storage or for a value
    // already finalized; a prefix still held by self would be lost. A null self is ignored without
    // a log entry.
    if (self != nullptr) {
        *self = DDS_ASYNC_WAITSET_PROPERTY_DEFAULT;
        DDS_ThreadSettings_t_initialize(&self->thread_settings);
    }
}

// Makes a deep copy of the prefix and the thread settings. self must already be initialized,
// because its old settings and prefix are released once the new ones are ready. Returns self, or
// null when an argument is missing or a copy fails.
extern "C" DDS_C_API DDS_AsyncWaitSetProperty_t *DDS_AsyncWaitSetProperty_t_copy(
    DDS_AsyncWaitSetProperty_t *self, const DDS_AsyncWaitSetProperty_t *from) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetProperty_t_copy";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(from, kSubmodule, METHOD_NAME, "from")) {
        return nullptr;
    }
    if (self == from) {
        return self;
    }
    // Everything that can fail comes first, into temporaries, so that a
    // failed copy leaves self as it was.
    char *prefix = nullptr;
    if (from->thread_name_prefix != nullptr) {
        prefix = DDS_String_dup(from->thread_name_prefix);
        if (prefix == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "thread_name_prefix");
            return nullptr;
        }
    }
    DDS_ThreadSettings_t settings;
    DDS_ThreadSettings_t_initialize(&settings);
    if (DDS_ThreadSettings_t_copy(&settings, &from->thread_settings) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "thread_settings");
        DDS_ThreadSettings_t_finalize(&settings);
        DDS_String_free(prefix);
        return nullptr;
    }
    // From here on nothing can fail. The old settings and prefix are released only now, when their
    // replacements exist.
    DDS_ThreadSettings_t_finalize(&self->thread_settings);
    // A plain assignment moves whatever the settings own into self. The local value must therefore
    // not be finalized afterwards, or self would be left with released storage.
    self->thread_settings = settings;
    DDS_String_free(self->thread_name_prefix);
    self->thread_name_prefix = prefix;
    self->waitset_property = from->waitset_property;
    self->wait_timeout = from->wait_timeout;
    self->level = from->level;
    self->thread_pool_size = from->thread_pool_size;
    return self;
}

// Clears the prefix pointer after freeing it, so that self does not keep a pointer to freed text.
// The other plain fields keep their values, which is why the pool size can still be read
// afterwards.
extern "C" DDS_C_API void DDS_AsyncWaitSetProperty_t_finalize(DDS_AsyncWaitSetProperty_t *self) {
    if (self == nullptr) {
        return;
    }
    DDS_ThreadSettings_t_finalize(&self->thread_settings);
    DDS_String_free(self->thread_name_prefix);
    self->thread_name_prefix = nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_AsyncWaitSetProperty_is_equal(const DDS_AsyncWaitSetProperty_t *self,
                                                                   const DDS_AsyncWaitSetProperty_t *other) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetProperty_is_equal";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(other, kSubmodule, METHOD_NAME, "other")) {
        return DDS_BOOLEAN_FALSE;
    }
    // The same pointer, which includes two null ones, is equal without looking at the text. The
    // null tests keep strcmp away from a null prefix, so a null prefix differs from an empty
    // string.
    const bool prefixEqual = self->thread_name_prefix == other->thread_name_prefix ||
                             (self->thread_name_prefix != nullptr && other->thread_name_prefix != nullptr &&
                              std::strcmp(self->thread_name_prefix, other->thread_name_prefix) == 0);
    // max_event_delay treats all spellings of infinity as equal, whereas wait_timeout has to match
    // in both of its fields.
    const bool equal =
        self->waitset_property.max_event_count == other->waitset_property.max_event_count &&
        durationsEqualInfinite(self->waitset_property.max_event_delay, other->waitset_property.max_event_delay) &&
        self->wait_timeout.sec == other->wait_timeout.sec &&
        self->wait_timeout.nanosec == other->wait_timeout.nanosec && self->level == other->level &&
        self->thread_pool_size == other->thread_pool_size && prefixEqual;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- Pool statistics ------------------------------------------------------------------------

extern "C" DDS_C_API DDS_Boolean DDS_AsyncWaitSetThreadPoolStats_initialize(DDS_AsyncWaitSetThreadPoolStats *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_AsyncWaitSetThreadPoolStats_initialize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    return OVXOsapiThreadCpuInfoSeq_initialize(&self->thread_info);
}

// The copy goes into the sequence that self already holds, so self must have been initialized. A
// failed sequence copy is reported through the null result.
extern "C" DDS_C_API DDS_AsyncWaitSetThreadPoolStats *DDS_AsyncWaitSetThreadPoolStats_copy(
    DDS_AsyncWaitSetThreadPoolStats *self, const DDS_AsyncWaitSetThreadPoolStats *src) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetThreadPoolStats_copy";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(src, kSubmodule, METHOD_NAME, "src")) {
        return nullptr;
    }
    return OVXOsapiThreadCpuInfoSeq_copy(&self->thread_info, &src->thread_info) != nullptr ? self : nullptr;
}

extern "C" DDS_C_API DDS_Boolean DDS_AsyncWaitSetThreadPoolStats_finalize(DDS_AsyncWaitSetThreadPoolStats *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_AsyncWaitSetThreadPoolStats_finalize", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    return OVXOsapiThreadCpuInfoSeq_finalize(&self->thread_info);
}

// ---- Globals ---------------------------------------------------------------------------------

DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_create_instance(DDS_DomainParticipantFactory *factory) {
    // A second call keeps the existing globals, and with them a key already created, and only
    // points them at the given factory. Threads that hold the key's value are thus not disturbed.
    DDS_AsyncWaitSetGlobals *g = g_globals.load(std::memory_order_acquire);
    if (g != nullptr) {
        g->factory = factory;
        return DDS_RETCODE_OK;
    }
    g = OVXOsapiHeap_new<DDS_AsyncWaitSetGlobals>("struct DDS_AsyncWaitSetGlobals");
    if (g == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSetGlobals_create_instance",
                         OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d, static_cast<int>(sizeof(DDS_AsyncWaitSetGlobals)));
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Each field is set before the pointer is published. The release store pairs with the acquire
    // loads of the readers, so a thread that sees the pointer also sees these values. The key
    // itself is left to the first get_instance call.
    g->factory = factory;
    g->tssFactory = nullptr;
    g->threadKey = OVX_OSAPI_THREAD_TSS_KEY_INVALID;
    g->keyCreated.store(0, std::memory_order_relaxed);
    g_globals.store(g, std::memory_order_release);
    return DDS_RETCODE_OK;
}

// Returns the globals with the thread-specific key in place, creating the key on first use. It
// fails when create_instance has not run. A failure on the way leaves keyCreated at 0, so that a
// later call tries again.
DDS_AsyncWaitSetGlobals *DDS_AsyncWaitSetGlobals_get_instance() {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSetGlobals_get_instance";
    DDS_AsyncWaitSetGlobals *g = g_globals.load(std::memory_order_acquire);
    if (g == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "concurrency");
        return nullptr;
    }
    // The usual path takes no lock. The acquire load pairs with the release store made after the
    // key was created, so threadKey can be read once this flag is seen set.
    if (g->keyCreated.load(std::memory_order_acquire)) {
        return g;
    }
    if (DDS_DomainParticipantFactory_get_worker_factoryI(g->factory, nullptr) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s,
                         "worker factory from DomainParticipantFactory");
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "concurrency");
        return nullptr;
    }
    REDALockGuard lock(&OVXOsapi_global_lock);
    if (!lock.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "lock factory");
        return nullptr;
    }
    // The flag is tested again under the lock, since two threads can both have found it clear
    // above. The second one then finds it set and does not create another key. A relaxed load is
    // enough because the lock already orders the two threads.
    if (!g->keyCreated.load(std::memory_order_relaxed)) {
        // The factory of the key is remembered because finalize_instance has to pass the same one
        // when it deletes the key.
        g->tssFactory = DDS_DomainParticipantFactory_get_tss_factoryI();
        if (!OVXOsapiThread_createKey(&g->threadKey, g->tssFactory)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "thread-specific storage for WSCT");
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "concurrency");
            return nullptr;
        }
        g->keyCreated.store(1, std::memory_order_release);
    }
    return g;
}

// The exchange hands the pointer to one caller only, so a repeated or concurrent call finds null
// and returns OK. No wait-set may be alive at this point, as each holds a pointer to these
// globals. A key that cannot be deleted is logged, but the memory is still freed and the result is
// OK.
DDS_ReturnCode_t DDS_AsyncWaitSetGlobals_finalize_instance() {
    DDS_AsyncWaitSetGlobals *g = g_globals.exchange(nullptr, std::memory_order_acq_rel);
    if (g == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (g->keyCreated.load(std::memory_order_acquire) && !OVXOsapiThread_deleteKey(g->threadKey, g->tssFactory)) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSetGlobals_finalize_instance", OVX_LOG_DESTRUCTION_FAILURE_s,
                         "awst tss key");
    }
    OVXOsapiHeap_delete(g);
    return DDS_RETCODE_OK;
}

DDS_Long DDS_AsyncWaitSetGlobals_get_object_countI() { return g_objectCount.load(std::memory_order_acquire); }

// delta is added as it stands: creation of a wait-set passes 1 and its deletion passes -1. Every
// addition needs its matching subtraction, or the count never returns to 0.
void DDS_AsyncWaitSetGlobals_add_objectI(DDS_Long delta) { g_objectCount.fetch_add(delta, std::memory_order_acq_rel); }

// ---- Shared helpers ---------------------------------------------------------------------------

REDAWorker *DDS_AsyncWaitSet_callerWorkerI(DDS_AsyncWaitSet *self, const char *method) {
    // The worker belongs to the calling thread, and lock guards on the object's critical section
    // need it. A failure is logged under the name of the calling method, which the caller passes
    // in.
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(self->factory);
    if (worker == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "worker");
    }
    return worker;
}

// Null means that the caller is not a dispatch thread, or that no key exists yet, in which case
// there can be no such thread. The key is shared by all wait-sets, so a non-null result may belong
// to another object; callers have to compare its owner.
DDS_AsyncWaitSetThread *DDS_AsyncWaitSet_currentThreadI() {
    DDS_AsyncWaitSetGlobals *g = g_globals.load(std::memory_order_acquire);
    if (g == nullptr || !g->keyCreated.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return static_cast<DDS_AsyncWaitSetThread *>(OVXOsapiThread_getTss(g->threadKey));
}

// A size of 1 is not a pool: such an object gets neither barrier nor synchronizer and uses the
// single-thread wake-up function.
bool DDS_AsyncWaitSet_isPoolI(const DDS_AsyncWaitSet *self) { return self->property.thread_pool_size > 1; }

// Decides whether the calling thread may block until self has processed a request. Threads outside
// any wait-set always may. A dispatch thread may wait only for an object of a strictly higher
// level than its own, so chains of waits always climb and can never close into a circle.
DDS_ReturnCode_t DDS_AsyncWaitSet_checkMayWaitI(DDS_AsyncWaitSet *self, const char *method) {
    DDS_AsyncWaitSetThread *thread = DDS_AsyncWaitSet_currentThreadI();
    if (thread == nullptr) {
        return DDS_RETCODE_OK;
    }
    // The thread would be waiting for work that its own wait-set has to do. The level test below
    // would refuse this case too, as the levels are equal, but this message names the actual
    // cause.
    if (thread->owner == self) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                         "waiting for request processed is not allowed within the same thread");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // From a thread of level 1, a wait-set of level 2 may be waited for, while those of level 1
    // and 0 are refused.
    if (thread->owner->property.level >= self->property.level) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kSubmodule, method, OVX_LOG_ANY_FAILURE_s,
                                  "%s: tid %llu dead lock risk: cannot enter AWS of level %d from AWS of level %d\n",
                                  method, static_cast<unsigned long long>(thread->threadId),
                                  static_cast<int>(self->property.level),
                                  static_cast<int>(thread->owner->property.level));
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

// ---- Condition list ---------------------------------------------------------------------------

DDS_Long DDS_AsyncWaitSet_compareHandlerAlwaysRightIsBigger(void *, void *, void *) { return 1; }

// Searches from the front and compares addresses, so it finds this very condition and not one with
// equal contents. Null means that the condition is not in the list.
DDS_AWSConditionInfo *DDS_AsyncWaitSet_findConditionI(DDS_AsyncWaitSet *self, const DDS_Condition *condition) {
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->conditions); n != nullptr; n = n->next) {
        if (DDS_AsyncWaitSet_conditionOf(n)->condition == condition) {
            return DDS_AsyncWaitSet_conditionOf(n);
        }
    }
    return nullptr;
}

// Keeps the list sorted by handler data: the new entry goes in front of the first one that
// compares greater. Equal entries stay in order of insertion, so a new 20 added to 10, 20, 30
// lands between 20 and 30. The default comparison always returns 1, which sends every entry to the
// back and keeps the order of attachment.
void DDS_AsyncWaitSet_insertConditionI(DDS_AsyncWaitSet *self, DDS_AWSConditionInfo *info) {
    void *newData = DDS_Condition_get_handler(info->condition).handler_data;
    REDAInlineList *list = &self->conditions;
    for (REDAInlineListNode *n = REDAInlineList_getFirst(list); n != nullptr; n = n->next) {
        void *listedData = DDS_Condition_get_handler(DDS_AsyncWaitSet_conditionOf(n)->condition).handler_data;
        if (self->compare(newData, listedData, self->compareData) < 0) {
            // The node is linked by hand in front of n. The old n->prev is needed twice, for the
            // new node and for its predecessor or the list head, so it may be overwritten only
            // after both uses. The tail does not change, because n stays behind the new node.
            REDAInlineListNode *node = &info->node;
            node->inlineList = list;
            node->next = n;
            node->prev = n->prev;
            (n->prev != nullptr ? n->prev->next : list->head) = node;
            n->prev = node;
            // Linking by hand bypasses the list functions, so the size has to be kept in step
            // here.
            ++list->size;
            return;
        }
    }
    REDAInlineList_addNodeToBackEA(list, &info->node);
}

// The cursor must not stay on an entry that leaves the list. It moves on to the following entry
// first, while the node is still linked and its next pointer is valid. Removing any other entry
// leaves the cursor where it is.
void DDS_AsyncWaitSet_removeConditionI(DDS_AsyncWaitSet *self, DDS_AWSConditionInfo *info) {
    if (self->cursor == info) {
        self->cursor = DDS_AsyncWaitSet_conditionOf(info->node.next);
    }
    REDAInlineList_removeNodeEA(&self->conditions, &info->node);
}

// ---- Creation and deletion ----------------------------------------------------------------------

namespace {

// Releases whatever the object holds, in the reverse order of creation;
// safe on a partly built object whose threads are joined and whose lists
// are empty.
DDS_ReturnCode_t releaseParts(DDS_AsyncWaitSet *self, REDAWorker *worker) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_finalize";
    // Each token is unlinked before it is freed, so the list never refers to a freed token and the
    // loop ends when the pool is empty.
    while (REDAInlineListNode *n = REDAInlineList_getFirst(&self->tokenPool)) {
        auto *token =
            static_cast<DDS_AsyncWaitSetCompletionToken *>(reinterpret_cast<REDAInlineListUserDataNode *>(n)->userData);
        REDAInlineList_removeNodeEA(&self->tokenPool, n);
        DDS_AsyncWaitSet_freeCompletionTokenI(token);
    }
    if (self->threads != nullptr) {
        // Counts down from the size and uses i - 1 as the index, because an unsigned index tested
        // with >= 0 would never end the loop.
        for (DDS_UnsignedLong i = self->property.thread_pool_size; i > 0; --i) {
            DDS_AsyncWaitSetThread_finalize(&self->threads[i - 1], worker);
        }
        OVXOsapiHeap_freeArray(self->threads);
        self->threads = nullptr;
    }
    OVXOsapiBarrier_delete(self->barrier);
    self->barrier = nullptr;
    DDS_DomainParticipantFactory_destroy_EA(self->factory, self->synchronizer);
    self->synchronizer = nullptr;
    // The wait-set goes before the request condition, which initialize attached to it; the other
    // way round, the wait-set would still refer to a deleted condition. If the deletion fails, the
    // pointer stays set and the parts below are left in place.
    if (self->waitSet != nullptr) {
        const DDS_ReturnCode_t result = DDS_WaitSet_deleteI(self->waitSet, DDS_BOOLEAN_TRUE);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "delete shared WaitSet");
            return result;
        }
        self->waitSet = nullptr;
    }
    if (self->requestCondition != nullptr) {
        if (DDS_CountingCondition_delete(self->requestCondition) != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s, "delete shared request condition");
            return DDS_RETCODE_ERROR;
        }
        self->requestCondition = nullptr;
    }
    DDS_AsyncWaitSetProperty_t_finalize(&self->property);
    REDAFastBufferPool_delete(self->taskPool);
    self->taskPool = nullptr;
    REDAFastBufferPool_delete(self->conditionPool);
    self->conditionPool = nullptr;
    DDS_DomainParticipantFactory_destroy_EA(self->factory, self->criticalSection);
    self->criticalSection = nullptr;
    return DDS_RETCODE_OK;
}

// Builds a zeroed object; false (logged) leaves parts for releaseParts.
bool initialize(DDS_AsyncWaitSet *self, DDS_DomainParticipantFactory *factory,
                const DDS_AsyncWaitSetProperty_t *property, const DDS_AsyncWaitSetListener *listener,
                const DDS_ThreadFactory *threadFactory, DDS_AsyncWaitSet_CompareFunction compare, void *compareData) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_initialize";
    // This comes first because releaseParts destroys the locks through self->factory, even when
    // the very next step fails.
    self->factory = factory;
    self->globals = DDS_AsyncWaitSetGlobals_get_instance();
    if (self->globals == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "AsyncWaitSet globals");
        return false;
    }
    // The copy releases the old settings and prefix of its target, so the target has to be a valid
    // default value first.
    DDS_AsyncWaitSetProperty_t_initialize(&self->property);
    if (DDS_AsyncWaitSetProperty_t_copy(&self->property, property) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "property");
        return false;
    }
    // With no comparison function given, conditions keep the order in which they were attached.
    // compareData is handed to the function unchanged on each comparison.
    self->compare = compare != nullptr ? compare : DDS_AsyncWaitSet_compareHandlerAlwaysRightIsBigger;
    self->compareData = compareData;
    const REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
    self->taskPool = REDAFastBufferPool_newWithParams(sizeof(DDS_AWSTaskInfo), -1, &growth, "struct DDS_AWSTaskInfo");
    self->conditionPool =
        REDAFastBufferPool_newWithParams(sizeof(DDS_AWSConditionInfo), -1, &growth, "struct DDS_AWSConditionInfo");
    // Both pools are tried before either is tested. If only one was created, it stays in the
    // object for releaseParts to delete.
    if (self->taskPool == nullptr || self->conditionPool == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "handler info buffer pool");
        return false;
    }
    REDAInlineList_init(&self->conditions);
    REDAInlineList_init(&self->requestQueue);
    REDAInlineList_init(&self->tokenPool);
    // 33 characters hold the longest name built here: 8 of the prefix, 24 of
    // "_AWS_CRITICAL_SECTION_EA" and the terminator. A longer suffix needs a larger buffer, or the
    // name is cut.
    char name[33];
    areaName(name, sizeof name, self->property.thread_name_prefix, "_AWS_CRITICAL_SECTION_EA");
    // Locks are taken in rising order of level. At property level 4 the synchronizer has level 4
    // and this critical section level 5, so a thread that holds the synchronizer can still enter
    // the critical section, but not the other way round.
    self->criticalSection = DDS_DomainParticipantFactory_create_EA(factory, self->property.level + 1, name);
    if (self->criticalSection == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, name);
        return false;
    }
    // The delay is passed from the object's own copy of the property, so the address stays valid
    // for as long as the object does, whatever the caller does with its value.
    self->waitSet = DDS_WaitSet_newI(factory, self->property.waitset_property.max_event_count,
                                     &self->property.waitset_property.max_event_delay);
    if (self->waitSet == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "shared WaitSet");
        return false;
    }
    self->requestCondition = DDS_CountingCondition_newI(factory);
    if (self->requestCondition == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "shared request condition");
        return false;
    }
    // The request condition sits in the same wait-set as the user's conditions, so one wait covers
    // both requests and user events. get_conditions has to leave it out of its answer for this
    // reason.
    if (DDS_WaitSet_attach_conditionI(self->waitSet, &self->requestCondition->_as_condition, 0) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "attach internal request condition");
        return false;
    }
    // Requests are queued inside the critical section (level + 1) by
    // counting the request condition (a condition's level): a level that
    // breaks that order would make every request fail.
    if (self->property.level + 1 >= REDA_EA_LEVEL_CONDITION) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "AWS_property.level");
        return false;
    }
    // A pool of no thread could run no request.
    if (self->property.thread_pool_size == 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "AWS_property.thread_pool_size");
        return false;
    }
    self->threads = OVXOsapiHeap_allocateArray<DDS_AsyncWaitSetThread>(self->property.thread_pool_size,
                                                                       "struct DDS_AsyncWaitSetThread");
    if (self->threads == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "thread pool");
        return false;
    }
    // All records are filled in before a later step can fail, because releaseParts finalizes every
    // one of the thread_pool_size entries as soon as the array exists. The owner set here is what
    // checkMayWaitI and delete compare with the object.
    for (DDS_UnsignedLong i = 0; i < self->property.thread_pool_size; ++i) {
        self->threads[i] = DDS_AsyncWaitSetThread{};
        self->threads[i].owner = self;
        self->threads[i].index = i;
    }
    if (!DDS_AsyncWaitSet_isPoolI(self)) {
        self->wakeUp = DDS_AsyncWaitSet_onWakeUpSingleThread;
    } else {
        // The barrier is sized for the whole pool, so its count has to equal the number of
        // threads.
        self->barrier = OVXOsapiBarrier_new(static_cast<std::int32_t>(self->property.thread_pool_size));
        if (self->barrier == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s,
                             "internal request synchronization OVXOsapiBarrier");
            return false;
        }
        areaName(name, sizeof name, self->property.thread_name_prefix, "_AWS_SYNCHRONIZER_EA");
        // One level below the critical section, which allows a pool thread to enter the critical
        // section while it holds this lock.
        self->synchronizer = DDS_DomainParticipantFactory_create_EA(factory, self->property.level, name);
        if (self->synchronizer == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, name);
            return false;
        }
        self->wakeUp = DDS_AsyncWaitSet_onWakeUpThreadPool;
    }
    // The listener is copied by value, so the caller's structure may go away afterwards, though
    // the functions and data it points to must live on. Without a listener the zeroed fields
    // remain.
    if (listener != nullptr) {
        self->listener = *listener;
    }
    // The default is recognized by its address, not by its contents, so a copy of that constant
    // counts as a custom factory. A custom factory needs both functions, and this is checked now
    // rather than when the first thread is created or deleted.
    if (threadFactory != nullptr && threadFactory != &DDS_THREAD_FACTORY_USE_DEFAULT) {
        if (threadFactory->create_thread == nullptr || threadFactory->delete_thread == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "thread_factory");
            return false;
        }
        self->threadFactory = *threadFactory;
    } else {
        self->threadFactory = DDS_FactoryAccess_threadFactoryI(factory);
    }
    // A relaxed store is enough, since no other thread knows the object yet. No dispatch thread is
    // started by building the object.
    self->dispatchState.store(DDS_AWS_DISPATCH_RUNNING, std::memory_order_relaxed);
    return true;
}

}  // namespace

// Allocates the object and lets initialize build it. listener, threadFactory and compare may be
// null and then take their defaults, but factory and property may not. The object is returned
// stopped, and the caller has to delete it.
DDS_AsyncWaitSet *DDS_AsyncWaitSet_newI(DDS_DomainParticipantFactory *factory,
                                        const DDS_AsyncWaitSetProperty_t *property,
                                        const DDS_AsyncWaitSetListener *listener,
                                        const DDS_ThreadFactory *threadFactory,
                                        DDS_AsyncWaitSet_CompareFunction compare, void *compareData) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_newI";
    if (DDS_Argument_isMissingI(factory, kSubmodule, METHOD_NAME, "factory") ||
        DDS_Argument_isMissingI(property, kSubmodule, METHOD_NAME, "AWS_property")) {
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<DDS_AsyncWaitSet>("DDS_AsyncWaitSet");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(DDS_AsyncWaitSet)));
        return nullptr;
    }
    // The failed object is released with the same routine that deletion uses and then freed. It
    // was never added to the object count, so there is nothing to subtract.
    if (!initialize(self, factory, property, listener, threadFactory, compare, compareData)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "DDS_AsyncWaitSet");
        releaseParts(self, DDS_DomainParticipantFactory_get_workerI(factory));
        OVXOsapiHeap_delete(self);
        return nullptr;
    }
    // Counted only when complete; DDS_AsyncWaitSet_delete makes the matching subtraction.
    DDS_AsyncWaitSetGlobals_add_objectI(1);
    return self;
}

// Unlike newI, this call insists on a thread factory; callers without one pass
// DDS_THREAD_FACTORY_USE_DEFAULT, as new_with_listener does. A null listener is accepted. No
// comparison function is given, so conditions keep their order of attachment.
extern "C" DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_thread_factory(
    const DDS_AsyncWaitSetProperty_t *property, const DDS_AsyncWaitSetListener *listener,
    const DDS_ThreadFactory *thread_factory) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_new_with_thread_factory";
    if (DDS_Argument_isMissingI(property, kSubmodule, METHOD_NAME, "property") ||
        DDS_Argument_isMissingI(thread_factory, kSubmodule, METHOD_NAME, "thread_factory")) {
        return nullptr;
    }
    DDS_DomainParticipantFactory *factory = DDS_FactoryAccess_instanceI();
    if (factory == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_GET_FAILURE_s, "factory");
        return nullptr;
    }
    return DDS_AsyncWaitSet_newI(factory, property, listener, thread_factory, nullptr, nullptr);
}

extern "C" DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new_with_listener(const DDS_AsyncWaitSetProperty_t *property,
                                                                          const DDS_AsyncWaitSetListener *listener) {
    return DDS_AsyncWaitSet_new_with_thread_factory(property, listener, &DDS_THREAD_FACTORY_USE_DEFAULT);
}

extern "C" DDS_C_API DDS_AsyncWaitSet *DDS_AsyncWaitSet_new(const DDS_AsyncWaitSetProperty_t *property) {
    DDS_AsyncWaitSet *self = DDS_AsyncWaitSet_new_with_listener(property, nullptr);
    // A null property has already been logged as a missing argument further down the chain, so the
    // general message is left out in that case.
    if (self == nullptr && property != nullptr) {
        DDSLog_exception(kSubmodule, "DDS_AsyncWaitSet_new", DDS_LOG_CREATE_FAILURE_s,
                         "AsyncWaitSet with NIL listener");
    }
    return self;
}

// Must not run while another thread still uses the object. The steps are ordered so that each
// finds what it needs: threads are stopped before conditions are detached, and joined before the
// parts they use are released. A failure after the stop returns with the object still allocated
// and still counted, but possibly stopped and with some conditions gone.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_delete(DDS_AsyncWaitSet *self) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_delete";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // Every refusal comes before anything changes. A pool thread cannot
    // delete its own object: deletion waits for that very thread to end.
    DDS_AsyncWaitSetThread *current = DDS_AsyncWaitSet_currentThreadI();
    if (current != nullptr && current->owner == self) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "AsyncWaitSet cannot be deleted from one of its own threads");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // Stopping may have to wait for the dispatch threads, so the level rule is applied up front,
    // before anything has been changed.
    DDS_ReturnCode_t result = DDS_AsyncWaitSet_checkMayWaitI(self, METHOD_NAME);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    if (worker == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    {
        // The lock covers only the test of the token count and is released at the end of this
        // block, before stop and detach run. A token still on loan refers to this object, so
        // deletion has to wait until it is returned.
        REDALockGuard area(worker, self->criticalSection);
        if (!area.held()) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "AWS EA.");
            return DDS_RETCODE_ERROR;
        }
        if (self->tokensOnLoan > 0) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_DESTRUCTION_FAILURE_s,
                             "AsyncWaitSet. There are alive completion tokens created from this object.");
            return DDS_RETCODE_PRECONDITION_NOT_MET;
        }
    }
    // An object that was never started, or is already stopped, skips this step.
    if (self->started.load(std::memory_order_acquire)) {
        result = DDS_AsyncWaitSet_stop(self);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "request stop");
            return result;
        }
    }
    // The first entry is fetched anew in each round instead of stepping along the list, because
    // detaching removes the entry that the loop stands on.
    while (REDAInlineListNode *n = REDAInlineList_getFirst(&self->conditions)) {
        result = DDS_AsyncWaitSet_detach_condition(self, DDS_AsyncWaitSet_conditionOf(n)->condition);
        if (result != DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "detach condition");
            return result;
        }
    }
    {
        // Threads of a stop that was waited for through a token are joined
        // here.
        REDALockGuard area(worker, self->criticalSection);
        DDS_AsyncWaitSet_finalizeThreadsI(self, worker);
    }
    result = releaseParts(self, worker);
    // When a part could not be released, the object is neither freed nor taken off the count, so
    // the factory still sees it as alive.
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_AsyncWaitSetGlobals_add_objectI(-1);
    OVXOsapiHeap_delete(self);
    return DDS_RETCODE_OK;
}

// ---- Accessors -----------------------------------------------------------------------------------

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_get_property(DDS_AsyncWaitSet *self,
                                                                    DDS_AsyncWaitSetProperty_t *property) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_get_property";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(property, kSubmodule, METHOD_NAME, "property")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The target has to be an initialized property, since the copy releases its old prefix and
    // settings. The caller owns the result and finalizes it.
    if (DDS_AsyncWaitSetProperty_t_copy(property, &self->property) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "copy property");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

extern "C" DDS_C_API DDS_ReturnCode_t DDS_AsyncWaitSet_get_conditions(DDS_AsyncWaitSet *self,
                                                                      DDS_ConditionSeq *attached_conditions) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_get_conditions";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(attached_conditions, kSubmodule, METHOD_NAME, "attached_conditions")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The worker itself is not used; the call only makes sure that the calling thread has one
    // before the iteration starts.
    if (DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // Emptied first, so that after a failure the sequence holds no entries from an earlier call,
    // only those copied so far.
    if (!DDS_ConditionSeq_set_length(attached_conditions, 0)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    // Once started, the iteration has to be ended on every path. That is why the errors below set
    // result and fall through to the end call instead of returning.
    const DDS_Long count = DDS_WaitSet_start_conditions_iteratorI(self->waitSet, DDS_BOOLEAN_FALSE);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Room is made once for the whole count, so the loop does not have to grow the sequence step
    // by step. The internal request condition belongs to the same wait-set, so the capacity may
    // exceed the final length by one.
    if (count > 0 && DDS_ConditionSeq_get_maximum(attached_conditions) < count &&
        !DDS_ConditionSeq_set_maximum(attached_conditions, count)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "set maximum in attach_conditions sequence");
        result = DDS_RETCODE_ERROR;
    }
    DDS_Long length = 0;
    while (result == DDS_RETCODE_OK) {
        DDS_Condition *condition = DDS_WaitSet_get_next_conditionI(self->waitSet, DDS_BOOLEAN_FALSE);
        if (condition == nullptr) {
            break;
        }
        if (condition == &self->requestCondition->_as_condition) {
            continue;
        }
        // The length grows together with the entries written, so it never covers an unset slot.
        // Only pointers are stored; the conditions stay with their owners.
        if (!DDS_ConditionSeq_set_length(attached_conditions, length + 1)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                             "ensure length in attach_conditions sequence");
            result = DDS_RETCODE_ERROR;
            break;
        }
        *DDS_ConditionSeq_get_reference(attached_conditions, length++) = condition;
    }
    DDS_WaitSet_end_conditions_iteratorI(self->waitSet);
    return result;
}

// Lends out the inner wait-set, which remains the property of self and is gone once self is
// deleted.
DDS_WaitSet *DDS_AsyncWaitSet_get_waitsetI(DDS_AsyncWaitSet *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_AsyncWaitSet_get_waitsetI", "self")) {
        return nullptr;
    }
    return self->waitSet;
}

// The answer is a snapshot: another thread may start or stop the object before the caller acts on
// it.
extern "C" DDS_C_API DDS_Boolean DDS_AsyncWaitSet_is_started(DDS_AsyncWaitSet *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "DDS_AsyncWaitSet_is_started", "self")) {
        return DDS_BOOLEAN_FALSE;
    }
    return self->started.load(std::memory_order_acquire) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Fills in one entry per pool thread while the critical section is held. There is no return value,
// so failures show only in the log.
void DDS_AsyncWaitSet_get_thread_pool_statsI(DDS_AsyncWaitSet *self, DDS_AsyncWaitSetThreadPoolStats *pool_stats) {
    static const char *const METHOD_NAME = "DDS_AsyncWaitSet_get_thread_pool_statsI";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self") ||
        DDS_Argument_isMissingI(pool_stats, kSubmodule, METHOD_NAME, "pool_stats")) {
        return;
    }
    REDAWorker *worker = DDS_AsyncWaitSet_callerWorkerI(self, METHOD_NAME);
    REDALockGuard area(worker, self->criticalSection);
    if (!area.held()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_FAILED_TO_LOCK_TEMPLATE, "AWS EA.");
        return;
    }
    OVXOsapiThreadCpuInfoSeq *seq = &pool_stats->thread_info;
    // The lock is held, so a relaxed load is enough. A stopped object reports an empty sequence
    // rather than old figures.
    if (!self->started.load(std::memory_order_relaxed)) {
        OVXOsapiThreadCpuInfoSeq_set_length(seq, 0);
        return;
    }
    const auto size = static_cast<DDS_Long>(self->property.thread_pool_size);
    if (!OVXOsapiThreadCpuInfoSeq_ensure_length(seq, size, size)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "ensure length of thread pool info sequence");
        return;
    }
    // Entry i always describes thread i. A thread that is not yet identified keeps its place with
    // a zeroed entry, so positions do not shift, and one whose CPU time cannot be read still
    // reports its id, with zero times.
    for (DDS_Long i = 0; i < size; ++i) {
        const DDS_AsyncWaitSetThread &thread = self->threads[i];
        OVXOsapiThreadCpuInfo info{};
        if (thread.identified) {
            info.thread_id = thread.threadId;
            std::int64_t sec = 0;
            std::uint32_t nanosec = 0;
            if (OVXOsapiThread_getCpuTime(&thread.cpuClock, &sec, &nanosec)) {
                info.cpu_time_sec = static_cast<DDS_Long>(sec);
                info.cpu_time_nanosec = nanosec;
            }
        }
        *OVXOsapiThreadCpuInfoSeq_get_reference(seq, i) = info;
    }
}
