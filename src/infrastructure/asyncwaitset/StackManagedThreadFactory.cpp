// The stack-managed thread factory: threads on stacks from an allocator,
// filled with a pattern before the thread starts, so that the untouched
// bytes at the far end of a stack tell how deep the thread has gone.
//
// Locks: the thread list has a mutex of its own (a leaf lock), so threads
// may be created and deleted through one factory from several threads (an
// asynchronous wait-set creates its pool under its critical section while
// another may be stopping).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/osapi/Heap.h"
#include "core/osapi/thread/StackThread.h"
#include "core/reda/InlineList.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_async_waitset.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/runtime/Arguments.h"

namespace {

// Starts threads on stacks taken from a pluggable allocator and measures how much of each stack
// has been used. createThread obtains a stack, fills it with the pattern, starts the thread and
// appends a record to the factory's list; deleteThread unlinks the record, deletes the thread and
// frees what the factory owns. The count, index and summary functions read that list under
// listMutex, while the per-thread getters read a record directly, so a record pointer is good only
// until deleteThread gets it. Callers that know only DDS_ThreadFactory reach the same two
// functions through the table in the factory's first field.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
// The byte every stack holds before its thread starts.
constexpr unsigned char kStackPattern = ':';
// In bytes; used when the settings ask for DDS_THREAD_STACK_SIZE_DEFAULT.
constexpr DDS_UnsignedLong kDefaultStackSize = 65536;
// What the size getters return for a missing thread. 0 would not do, since it is a possible stack
// usage.
constexpr DDS_UnsignedLong kInvalidSize = 0xffffffffu;

}  // namespace

struct KLUV_StackManagedThreadFactoryImpl {
    // First, so that the object is its own DDS_ThreadFactory.
    DDS_ThreadFactory threadFactory;
    // Guarded by listMutex: the threads created and not yet deleted, oldest
    // first.
    REDAInlineList threads;
    // Set once at creation and only read afterwards, so createThread uses it without listMutex.
    KLUV_ThreadStackAllocator allocator;
    std::mutex listMutex;
};

// One created thread. createThread returns it as an untyped handle, and deleteThread casts that
// handle back.
struct KLUV_StackManagedThreadImpl {
    // Has to stay the first member: get_thread_at and the summary cast a list node straight to its
    // record.
    REDAInlineListNode node;
    // Stays null until the thread has started; createThread relies on that as its one test for
    // failure.
    OVXOsapiStackThread *thread;
    // A copy owned by the record, so the caller's string may go away after createThread.
    char *name;
    void *stack;
    // The size as the allocator left it, which may differ from the one requested.
    DDS_UnsignedLong stackSize;
    // Only stored and handed back; deleteThread does not free it.
    void *userObject;
    // The stack came from the heap allocator: the factory frees it once the
    // thread was joined. Other allocators' stacks stay with their owner.
    bool heapStack;
};

namespace {

// Counts pattern bytes from the lowest address up and subtracts them from the size, which relies
// on stacks growing downwards. With 65536 bytes of which the first 61440 still hold the pattern,
// the usage is 4096. This is the deepest point reached so far, not the current depth, because
// overwritten bytes are not filled again.
DDS_UnsignedLong stackUsage(const KLUV_StackManagedThread *thread) {
    const auto *bytes = static_cast<const unsigned char *>(thread->stack);
    DDS_UnsignedLong untouched = 0;
    // The bound is tested before the byte is read, so a wholly untouched stack ends the scan at
    // stackSize and gives a usage of 0.
    while (untouched < thread->stackSize && bytes[untouched] == kStackPattern) {
        ++untouched;
    }
    return thread->stackSize - untouched;
}

}  // namespace

// The default allocator. It only reads the size, so the stack is as large as requested. The
// function's address also decides ownership: createThread compares create_stack with it, so a
// caller who passes this function explicitly gets stacks that the factory frees, exactly as with
// no allocator at all.
extern "C" DDS_C_API void *KLUV_HeapBasedStackAllocator_createHeapBasedStack(void *, DDS_UnsignedLong *stack_size) {
    if (DDS_Argument_isMissingI(stack_size, kSubmodule, "KLUV_HeapBasedStackAllocator_createHeapBasedStack",
                                "stack_size")) {
        return nullptr;
    }
    void *stack = OVXOsapiHeap_allocateArray<unsigned char>(*stack_size, "KLUV_ThreadStack");
    if (stack == nullptr) {
        DDSLog_exception(kSubmodule, "KLUV_HeapBasedStackAllocator_createHeapBasedStack",
                         OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d, static_cast<int>(*stack_size));
    }
    return stack;
}

extern "C" DDS_C_API KLUV_StackManagedThreadFactory *KLUV_StackManagedThreadFactory_new(
    const KLUV_ThreadStackAllocator *allocator) {
    static const char *const METHOD_NAME = "KLUV_StackManagedThreadFactory_new";
    // Asked before anything is allocated, so an unsupported platform leaves nothing to undo.
    if (!OVXOsapiThread_isManagedStackSupported()) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_UNSUPPORTED_s,
                         "class. KLUV_StackManagedThreadFactory is not available in the running platform");
        return nullptr;
    }
    // createThread calls create_stack without testing it, so an allocator lacking it has to be
    // refused here.
    if (allocator != nullptr && allocator->create_stack == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "allocator.create_stack");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s,
                         "KLUV_StackManagedThreadFactory object");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_new<KLUV_StackManagedThreadFactory>("KLUV_StackManagedThreadFactory");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(KLUV_StackManagedThreadFactory)));
        return nullptr;
    }
    REDAInlineList_init(&self->threads);
    // The allocator struct is copied, so it need not outlive this call; whatever allocator_data
    // points to must last as long as threads are created.
    self->allocator = allocator != nullptr
                          ? *allocator
                          : KLUV_ThreadStackAllocator{nullptr, KLUV_HeapBasedStackAllocator_createHeapBasedStack};
    // The factory passes itself as the factory data, which createThread and deleteThread cast
    // back.
    self->threadFactory = DDS_ThreadFactory{self, KLUV_StackManagedThreadFactory_createThread,
                                            KLUV_StackManagedThreadFactory_deleteThread};
    return self;
}

// Does not walk the thread list. Delete the threads first, because deleteThread still needs this
// object's mutex and list.
extern "C" DDS_C_API void KLUV_StackManagedThreadFactory_delete(KLUV_StackManagedThreadFactory *self) {
    OVXOsapiHeap_delete(self);
}

extern "C" DDS_C_API DDS_ThreadFactory *KLUV_StackManagedThreadFactory_as_thread_factory(
    KLUV_StackManagedThreadFactory *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "KLUV_StackManagedThreadFactory_as_thread_factory", "self")) {
        return nullptr;
    }
    return &self->threadFactory;
}

extern "C" DDS_C_API DDS_UnsignedLong
KLUV_StackManagedThreadFactory_get_thread_count(KLUV_StackManagedThreadFactory *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "KLUV_StackManagedThreadFactory_get_thread_count", "self")) {
        return 0;
    }
    REDALeafLock lock(self->listMutex);
    return static_cast<DDS_UnsignedLong>(REDAInlineList_getSize(&self->threads));
}

// Index 0 is the oldest thread, and a deletion moves the later ones down: after A, B, C lose A,
// index 0 is B. The lock ends with the call, so the caller must see to it that the thread is not
// deleted while the result is in use.
extern "C" DDS_C_API KLUV_StackManagedThread *KLUV_StackManagedThreadFactory_get_thread_at(
    KLUV_StackManagedThreadFactory *self, DDS_Long index) {
    static const char *const METHOD_NAME = "KLUV_StackManagedThreadFactory_get_thread_at";
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "self")) {
        return nullptr;
    }
    REDALeafLock lock(self->listMutex);
    // Checked under the same lock as the walk below, so the list cannot shrink in between and the
    // walk cannot run off its end.
    if (index < 0 || index >= REDAInlineList_getSize(&self->threads)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "index");
        return nullptr;
    }
    REDAInlineListNode *n = REDAInlineList_getFirst(&self->threads);
    for (DDS_Long i = 0; i < index; ++i) {
        n = n->next;
    }
    return reinterpret_cast<KLUV_StackManagedThread *>(n);
}

extern "C" DDS_C_API void KLUV_StackManagedThreadFactory_print_threads_stack_summary(
    KLUV_StackManagedThreadFactory *self) {
    if (DDS_Argument_isMissingI(self, kSubmodule, "KLUV_StackManagedThreadFactory_print_threads_stack_summary",
                                "self")) {
        return;
    }
    // Held for the whole printout: deleteThread needs this lock to unlink a record before freeing
    // it, so names and stacks stay readable here.
    REDALeafLock lock(self->listMutex);
    std::puts("KLUV_StackManagedThreadFactory: stack summary of created threads shown below:");
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&self->threads); n != nullptr; n = n->next) {
        const auto *thread = reinterpret_cast<const KLUV_StackManagedThread *>(n);
        std::printf("thread: %s, stack size: %u bytes, stack usage: %u bytes\n", thread->name,
                    static_cast<unsigned>(thread->stackSize), static_cast<unsigned>(stackUsage(thread)));
    }
}

extern "C" DDS_C_API void *KLUV_StackManagedThreadFactory_createThread(void *factory_data, const char *thread_name,
                                                                       const DDS_ThreadSettings_t *settings,
                                                                       void *(*routine)(void *), void *routine_param) {
    static const char *const METHOD_NAME = "KLUV_StackManagedThreadFactory_createThread";
    auto *self = static_cast<KLUV_StackManagedThreadFactory *>(factory_data);
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "factory_data") ||
        DDS_Argument_isMissingI(settings, kSubmodule, METHOD_NAME, "settings") ||
        DDS_Argument_isMissingI(reinterpret_cast<void *>(routine), kSubmodule, METHOD_NAME, "routine")) {
        return nullptr;
    }
    DDS_UnsignedLong size = settings->stack_size == DDS_THREAD_STACK_SIZE_DEFAULT
                                ? kDefaultStackSize
                                : static_cast<DDS_UnsignedLong>(settings->stack_size);
    // The allocator may change size through the pointer; the fill, the thread and the record all
    // use the value it leaves.
    void *stack = self->allocator.create_stack(self->allocator.allocator_data, &size);
    if (stack == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s,
                         "!create stack from KLUV_ThreadStackAllocator");
        return nullptr;
    }
    OVXOsapiCpuBitmap bitmap{};
    DDS_ThreadSettings_cpuListToBitmap(&bitmap, settings);
    auto *thread = OVXOsapiHeap_allocateStructure<KLUV_StackManagedThread>("KLUV_StackManagedThread");
    if (thread == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_OSAPI_MEMORY_LOG_OUT_OF_HEAP_STRUCT_d,
                         static_cast<int>(sizeof(KLUV_StackManagedThread)));
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "KLUV_StackManagedThread");
        // No record exists yet to carry heapStack, so the allocator function itself tells who owns
        // the stack.
        if (self->allocator.create_stack == KLUV_HeapBasedStackAllocator_createHeapBasedStack) {
            OVXOsapiHeap_freeArray(static_cast<unsigned char *>(stack));
        }
        return nullptr;
    }
    const bool heapStack = self->allocator.create_stack == KLUV_HeapBasedStackAllocator_createHeapBasedStack;
    *thread = KLUV_StackManagedThread{{nullptr, nullptr, nullptr}, nullptr, nullptr, stack, size, nullptr, heapStack};
    thread->name = DDS_String_dup(thread_name != nullptr ? thread_name : "");
    if (thread->name == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "copy thread name");
    } else {
        // Has to happen before the thread starts, since filling a stack in use would destroy its
        // frames.
        std::memset(stack, kStackPattern, size);
        thread->thread = OVXOsapiThread_newWithStack(thread->name, settings->priority, static_cast<int>(settings->mask),
                                                     stack, size, &bitmap, routine, routine_param);
        if (thread->thread == nullptr) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_CREATE_FAILURE_s, "thread");
        }
    }
    // Reached after a failed name copy as well as a failed start, since both leave thread->thread
    // null.
    if (thread->thread == nullptr) {
        if (heapStack) {
            OVXOsapiHeap_freeArray(static_cast<unsigned char *>(stack));
        }
        DDS_String_free(thread->name);
        OVXOsapiHeap_freeStructure(thread);
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "KLUV_StackManagedThread object");
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_INITIALIZE_FAILURE_s, "KLUV_StackManagedThread");
        return nullptr;
    }
    // Taken only now, so allocating, filling and starting do not block other users of the list.
    // The routine may therefore already be running before its record is listed.
    REDALeafLock lock(self->listMutex);
    REDAInlineList_addNodeToBackEA(&self->threads, &thread->node);
    return thread;
}

extern "C" DDS_C_API void KLUV_StackManagedThreadFactory_deleteThread(void *factory_data, void *thread) {
    static const char *const METHOD_NAME = "KLUV_StackManagedThreadFactory_deleteThread";
    auto *self = static_cast<KLUV_StackManagedThreadFactory *>(factory_data);
    auto *record = static_cast<KLUV_StackManagedThread *>(thread);
    if (DDS_Argument_isMissingI(self, kSubmodule, METHOD_NAME, "factory_data") ||
        DDS_Argument_isMissingI(record, kSubmodule, METHOD_NAME, "thread")) {
        return;
    }
    {
        // Unlinking comes first, so nobody can find the record while it is taken apart. The scope
        // ends before the thread is deleted, so the list is not locked during that wait.
        REDALeafLock lock(self->listMutex);
        REDAInlineList_removeNodeEA(&self->threads, &record->node);
    }
    // Must precede freeing the stack, which the thread runs on until it ends.
    OVXOsapiStackThread_delete(record->thread);
    if (record->heapStack) {
        OVXOsapiHeap_freeArray(static_cast<unsigned char *>(record->stack));
    }
    DDS_String_free(record->name);
    OVXOsapiHeap_freeStructure(record);
}

// The string belongs to the record and goes away with it in deleteThread.
extern "C" DDS_C_API const char *KLUV_StackManagedThread_get_name(KLUV_StackManagedThread *thread) {
    if (DDS_Argument_isMissingI(thread, kSubmodule, "KLUV_StackManagedThread_get_name", "self")) {
        return nullptr;
    }
    return thread->name;
}

extern "C" DDS_C_API DDS_UnsignedLong KLUV_StackManagedThread_get_stack_size(KLUV_StackManagedThread *thread) {
    if (DDS_Argument_isMissingI(thread, kSubmodule, "KLUV_StackManagedThread_get_stack_size", "self")) {
        return kInvalidSize;
    }
    return thread->stackSize;
}

extern "C" DDS_C_API DDS_UnsignedLong KLUV_StackManagedThread_get_stack_usage_max(KLUV_StackManagedThread *thread) {
    if (DDS_Argument_isMissingI(thread, kSubmodule, "KLUV_StackManagedThread_get_stack_usage_max", "self")) {
        return kInvalidSize;
    }
    return stackUsage(thread);
}

void *KLUV_StackManagedThread_getUserObjectI(KLUV_StackManagedThread *thread);
void KLUV_StackManagedThread_setUserObjectI(KLUV_StackManagedThread *thread, void *object);

void *KLUV_StackManagedThread_getUserObjectI(KLUV_StackManagedThread *thread) {
    if (DDS_Argument_isMissingI(thread, kSubmodule, "KLUV_StackManagedThread_getUserObjectI", "self")) {
        return nullptr;
    }
    return thread->userObject;
}

// Neither this nor the getter takes a lock, so callers sharing a thread record must order the two
// themselves.
void KLUV_StackManagedThread_setUserObjectI(KLUV_StackManagedThread *thread, void *object) {
    if (!DDS_Argument_isMissingI(thread, kSubmodule, "KLUV_StackManagedThread_setUserObjectI", "self")) {
        thread->userObject = object;
    }
}

// Divides the iterations by the elapsed whole microseconds, rounding down: 4194304 iterations in
// 2000 microseconds give 2097.
extern "C" DDS_C_API DDS_UnsignedLongLong KLUV_Utility_get_spin_per_microsecond(void) {
    // Times a fixed number of iterations of the busy-wait loop.
    constexpr DDS_UnsignedLongLong kIterations = 1u << 22;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Volatile, so that the compiler has to keep every store and cannot drop the loop.
    volatile DDS_UnsignedLongLong counter = 0;
    for (DDS_UnsignedLongLong i = 0; i < kIterations; ++i) {
        counter = i;
    }
    (void)counter;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // A run shorter than one microsecond counts as 0 and would divide by zero; the caller gets 0
    // instead.
    if (micros <= 0) {
        return 0;
    }
    return kIterations / static_cast<DDS_UnsignedLongLong>(micros);
}
