// The stack-managed thread factory: threads on painted stacks, the measured
// stack use, its allocator and its thread list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_async_waitset.h"

namespace {

// Runs threads on stacks that the factory under test supplies and checks what it reports about
// them. A test passes a Work to deepRoutine, which recurses through useStack and then sets a flag;
// awaitDone waits for that flag before the test reads stack sizes or usage. The factory keeps a
// record of a thread from its creation until its deletion, so usage can be read after the routine
// has finished. The tests delete their threads before the factory, and the ShrinkingAllocator that
// owns stack memory outlives both.
constexpr DDS_UnsignedLong kFrameBytes = 1024;

// Uses about depth kilobytes of stack.
DDS_UnsignedLong useStack(int depth) {
    // The array is volatile and is read back after the fill, so the frame has to exist in memory.
    // The addition happens after the inner call returns, which keeps the frames stacked instead of
    // reused: useStack(64) holds 65 of them at its deepest point.
    volatile unsigned char frame[kFrameBytes];
    std::memset(const_cast<unsigned char *>(frame), depth, sizeof frame);
    return depth == 0 ? frame[0] : frame[kFrameBytes - 1] + useStack(depth - 1);
}

// Belongs to the test and is shared with one thread, so it must outlive the routine. The test sets
// depth before the thread starts and the thread does not change it; done is the one field both
// sides touch concurrently.
struct Work {
    int depth;
    std::atomic<bool> done{false};
};

void *deepRoutine(void *arg) {
    auto *work = static_cast<Work *>(arg);
    useStack(work->depth);
    // Set after the recursion has returned, so a test that sees the flag knows the deepest frames
    // have already been written. The release pairs with the acquire in awaitDone.
    work->done.store(true, std::memory_order_release);
    return nullptr;
}

// Yields until the flag is set, with no time limit, so a thread that does not run its routine
// hangs the test. The thread may still be on its way out when this returns.
void awaitDone(const Work &work) {
    while (!work.done.load(std::memory_order_acquire)) {
        std::this_thread::yield();
    }
}

DDS_ThreadSettings_t settingsWithStack(DDS_Long stackSize) {
    DDS_ThreadSettings_t settings;
    // Fills in the remaining fields, so it has to come before the stack size is set.
    DDS_ThreadSettings_t_initialize(&settings);
    settings.stack_size = stackSize;
    return settings;
}

// Gives stacks a little smaller than asked and remembers the request.
struct ShrinkingAllocator {
    // Size is both input and output: it arrives as the request and leaves as what was granted. The
    // request must be larger than 4096, since the subtraction is unsigned.
    static void *create(void *data, DDS_UnsignedLong *size) {
        auto *self = static_cast<ShrinkingAllocator *>(data);
        self->requested = *size;
        *size -= 4096;
        // Growing the outer vector moves the inner ones, which keep their buffers, so stacks
        // handed out earlier stay at the same address.
        self->stacks.push_back(std::vector<unsigned char>(*size));
        return self->stacks.back().data();
    }
    DDS_UnsignedLong requested = 0;
    std::vector<std::vector<unsigned char>> stacks;
};

TEST(StackManagedThreadFactoryTest, MeasuresHowMuchOfItsStackAThreadUsed) {
    KLUV_StackManagedThreadFactory *factory = KLUV_StackManagedThreadFactory_new(nullptr);
    ASSERT_NE(factory, nullptr);
    DDS_ThreadFactory *asFactory = KLUV_StackManagedThreadFactory_as_thread_factory(factory);
    const DDS_ThreadSettings_t settings = settingsWithStack(1 << 20);
    Work shallow{2};
    Work deep{64};
    void *first = asFactory->create_thread(asFactory->factory_data, "shallow", &settings, deepRoutine, &shallow);
    void *second = asFactory->create_thread(asFactory->factory_data, "deep", &settings, deepRoutine, &deep);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    awaitDone(shallow);
    awaitDone(deep);
    // Both routines have finished, yet both records are still counted, because a record stays
    // until delete_thread.
    ASSERT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 2u);
    KLUV_StackManagedThread *oldest = KLUV_StackManagedThreadFactory_get_thread_at(factory, 0);
    KLUV_StackManagedThread *newest = KLUV_StackManagedThreadFactory_get_thread_at(factory, 1);
    EXPECT_STREQ(KLUV_StackManagedThread_get_name(oldest), "shallow");
    EXPECT_EQ(KLUV_StackManagedThread_get_stack_size(newest), 1u << 20);
    const DDS_UnsignedLong shallowUse = KLUV_StackManagedThread_get_stack_usage_max(oldest);
    const DDS_UnsignedLong deepUse = KLUV_StackManagedThread_get_stack_usage_max(newest);
    // The 65 frames of 1024 bytes come to at least 66560 bytes, above the 65536 required here. The
    // upper bound shows that the measurement found an untouched part in the 1 MiB stack.
    EXPECT_GE(deepUse, 64 * kFrameBytes);
    EXPECT_LT(deepUse, 1u << 20);
    EXPECT_GT(shallowUse, 0u);
    EXPECT_LT(shallowUse, deepUse);
    // Valid indexes are 0 and 1 here; one past the end and a negative index both give null.
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_at(factory, 2), nullptr);
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_at(factory, -1), nullptr);
    // The summary goes to standard output, so capturing has to start before it is printed.
    testing::internal::CaptureStdout();
    KLUV_StackManagedThreadFactory_print_threads_stack_summary(factory);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_LT(report.find("thread: shallow"), report.find("thread: deep"));
    asFactory->delete_thread(asFactory->factory_data, first);
    ASSERT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 1u);
    // Removing the oldest thread moves the remaining one down from index 1 to index 0.
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_at(factory, 0), newest);
    asFactory->delete_thread(asFactory->factory_data, second);
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 0u);
    KLUV_StackManagedThreadFactory_delete(factory);
}

TEST(StackManagedThreadFactoryTest, AnAllocatorMayGrantLessThanItIsAskedFor) {
    ShrinkingAllocator shrinking;
    const KLUV_ThreadStackAllocator allocator{&shrinking, ShrinkingAllocator::create};
    KLUV_StackManagedThreadFactory *factory = KLUV_StackManagedThreadFactory_new(&allocator);
    ASSERT_NE(factory, nullptr);
    const DDS_ThreadSettings_t settings = settingsWithStack(1 << 21);
    Work work{0};
    void *thread = KLUV_StackManagedThreadFactory_createThread(factory, "small", &settings, deepRoutine, &work);
    ASSERT_NE(thread, nullptr);
    awaitDone(work);
    EXPECT_EQ(shrinking.requested, 1u << 21);
    auto *record = static_cast<KLUV_StackManagedThread *>(thread);
    // The record holds the granted size, 2097152 - 4096 = 2093056 bytes, not the size in the
    // settings.
    EXPECT_EQ(KLUV_StackManagedThread_get_stack_size(record), (1u << 21) - 4096u);
    // The far end still holds the pattern: the thread stayed far from it.
    EXPECT_EQ(shrinking.stacks.back()[0], ':');
    KLUV_StackManagedThreadFactory_deleteThread(factory, thread);
    KLUV_StackManagedThreadFactory_delete(factory);
}

TEST(StackManagedThreadFactoryTest, DefaultStackRequestAndRefusals) {
    struct Refusing {
        // Notes the size asked for and then grants nothing, so the test can see the request even
        // though no thread results.
        static void *create(void *data, DDS_UnsignedLong *size) {
            *static_cast<DDS_UnsignedLong *>(data) = *size;
            return nullptr;
        }
    };
    DDS_UnsignedLong requested = 0;
    const KLUV_ThreadStackAllocator refusing{&requested, Refusing::create};
    KLUV_StackManagedThreadFactory *factory = KLUV_StackManagedThreadFactory_new(&refusing);
    ASSERT_NE(factory, nullptr);
    const DDS_ThreadSettings_t settings = settingsWithStack(DDS_THREAD_STACK_SIZE_DEFAULT);
    Work work{0};
    EXPECT_EQ(KLUV_StackManagedThreadFactory_createThread(factory, "none", &settings, deepRoutine, &work), nullptr);
    // The default constant reaches the allocator as a concrete request of 65536 bytes.
    EXPECT_EQ(requested, 65536u);
    // A refused stack leaves no record behind.
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 0u);
    KLUV_StackManagedThreadFactory_delete(factory);

    // An allocator without a function is turned down when the factory is made, not at the first
    // thread.
    const KLUV_ThreadStackAllocator noFunction{nullptr, nullptr};
    EXPECT_EQ(KLUV_StackManagedThreadFactory_new(&noFunction), nullptr);
    // Null gives the largest 32-bit value, which cannot be mistaken for a thread that used little
    // stack.
    EXPECT_EQ(KLUV_StackManagedThread_get_stack_usage_max(nullptr), 0xffffffffu);
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(nullptr), 0u);
}

TEST(StackManagedThreadFactoryTest, RunsTheThreadsOfAnAsyncWaitSet) {
    KLUV_StackManagedThreadFactory *factory = KLUV_StackManagedThreadFactory_new(nullptr);
    ASSERT_NE(factory, nullptr);
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = 2;
    property.thread_settings.stack_size = 1 << 20;
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new_with_thread_factory(
        &property, nullptr, KLUV_StackManagedThreadFactory_as_thread_factory(factory));
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);
    ASSERT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 2u);
    EXPECT_STREQ(KLUV_StackManagedThread_get_name(KLUV_StackManagedThreadFactory_get_thread_at(factory, 1)),
                 "rCo#####AWs1");
    // Stopping gives the threads back to the factory, so the count is 0 before the wait-set itself
    // is deleted. The factory goes last because the wait-set makes and deletes its threads through
    // it.
    ASSERT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);
    EXPECT_EQ(KLUV_StackManagedThreadFactory_get_thread_count(factory), 0u);
    ASSERT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    KLUV_StackManagedThreadFactory_delete(factory);
    EXPECT_GT(KLUV_Utility_get_spin_per_microsecond(), 0u);
}

}  // namespace
