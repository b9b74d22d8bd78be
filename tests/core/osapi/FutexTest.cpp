// A sleep on a futex word: what it does to the sleeping thread's
// scheduling.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/osapi/thread/Futex.h"

namespace {

// The thread's time slice as the system reports it (0 where it reports
// none).
std::uint64_t sliceNs() {
    std::uint64_t attr[6] = {};  // the first version of the system's record
    return syscall(SYS_sched_getattr, 0, attr, sizeof(attr), 0) == 0 ? attr[3] : 0;
}

}  // namespace

// A thread that spins asks for a short slice, so that a busy machine runs
// it again soon after it gave its CPU away, and keeps the nice value it
// had; one that only sleeps keeps its slice.
TEST(Futex, ASpinnerKeepsItsNiceValueAndGetsAShortSlice) {
    std::uint64_t before = 0, slept = 0, after = 0;
    int nice = -100;
    std::thread sleeper([&] {
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        ASSERT_EQ(setpriority(PRIO_PROCESS, tid, 3), 0);
        before = sliceNs();
        std::atomic<std::uint32_t> word{0};
        EXPECT_EQ(OVXOsapiFutex_wait(&word, 0, 1000), OVX_OSAPI_FUTEX_TIMEOUT);
        slept = sliceNs();
        OVXOsapi_yield();
        after = sliceNs();
        nice = getpriority(PRIO_PROCESS, tid);
    });
    sleeper.join();
    EXPECT_EQ(nice, 3);
    if (before == 0) {
        GTEST_SKIP() << "the system reports no time slices";
    }
    EXPECT_EQ(slept, before);
    EXPECT_LE(after, 100000u);
    EXPECT_GT(after, 0u);
}
