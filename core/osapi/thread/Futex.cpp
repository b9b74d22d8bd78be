// The futex calls and the spin helpers. A private futex is the default
// (cheaper); a word in memory mapped by several processes asks for a
// shared one.
#include "core/osapi/thread/Futex.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int operation(int op, bool shared) { return shared ? op : op | FUTEX_PRIVATE_FLAG; }

// The shortest time slice the scheduler grants a thread that asks.
constexpr std::uint64_t kPromptSliceNs = 100000;
constexpr std::uint64_t kResetOnFork = 0x01;

// The system's scheduling attributes, first version (the C library of
// some hosts declares no such record).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // of a normal thread: its time slice
    std::uint64_t deadline;
    std::uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48);

// A thread that spins waits for an answer, and on a busy machine, having
// given its CPU to another thread, it is made ready again where that
// thread runs: nothing wakes it (it does not sleep), so with the usual
// slice it waits for that thread's slice (milliseconds) to end, with a
// short one the scheduler lets it run at the next tick. Its share of the
// CPU stays what it was (only how it is cut changes), as do its nice value
// and policy; a thread of another policy is left alone. Asked once per
// thread; a system without such slices ignores or refuses the request.
// Sleepers keep their slice: a sleeper woken is run promptly anyway, and
// short slices for every thread that sleeps cost a crowd of processes
// starting at once more than they give.
void preferPromptWakeups() {
    thread_local bool asked = false;
    if (asked) {
        return;
    }
    asked = true;
    const int error = errno;
    SchedAttr attr{};
    // The system reports the thread's present slice as its runtime.
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof(attr), 0) == 0 && attr.policy == SCHED_OTHER &&
        (attr.runtime == 0 || attr.runtime > kPromptSliceNs)) {
        attr.size = sizeof(attr);
        attr.flags &= kResetOnFork;
        attr.runtime = kPromptSliceNs;
        syscall(SYS_sched_setattr, 0, &attr, 0);
    }
    errno = error;
}

}  // namespace

OVXOsapiFutexStatus OVXOsapiFutex_wait(std::atomic<std::uint32_t> *word, std::uint32_t expected,
                                       std::int64_t timeoutNanosec, bool shared) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    timespec span{};
    timespec *bound = nullptr;
    if (timeoutNanosec >= 0) {
        span.tv_sec = static_cast<time_t>(timeoutNanosec / 1000000000);
        span.tv_nsec = static_cast<long>(timeoutNanosec % 1000000000);
        bound = &span;
    }
    // FUTEX_WAIT's bound is relative and measured on the monotonic clock.
    if (syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), operation(FUTEX_WAIT, shared), expected, bound,
                nullptr, 0) == 0) {
        return OVX_OSAPI_FUTEX_WOKEN;
    }
    switch (errno) {
        case EAGAIN:
        case EINTR:
            return OVX_OSAPI_FUTEX_WOKEN;
        case ETIMEDOUT:
            return OVX_OSAPI_FUTEX_TIMEOUT;
        default:
            return OVX_OSAPI_FUTEX_ERROR;
    }
}

void OVXOsapiFutex_wake(std::atomic<std::uint32_t> *word, std::int32_t count, bool shared) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), operation(FUTEX_WAKE, shared), count, nullptr, nullptr,
            0);
}

bool OVXOsapi_severalCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) >= 2;
}

namespace {

// The threads ready to run on the machine now (the caller among them), as
// the system's load record counts them; 0 when it cannot be read.
int runnableThreads() {
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[128];
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    text[n] = '\0';
    // "1.00 0.50 0.25 running/total last-pid"
    const char *slash = std::strchr(text, '/');
    const char *at = slash;
    while (at != nullptr && at > text && at[-1] != ' ') {
        --at;
    }
    return at != nullptr && at != slash ? std::atoi(at) : 0;
}

}  // namespace

bool OVXOsapi_idleCpuKnown() {
    // Shared by the process's threads: one look serves every waiter.
    static std::atomic<std::int64_t> lookedAt{INT64_MIN / 2};
    static std::atomic<bool> idle{false};
    const std::int64_t now = OVXOsapi_monotonicNs();
    std::int64_t last = lookedAt.load(std::memory_order_relaxed);
    if (now - last < OVX_OSAPI_IDLE_CPU_CHECK_NS ||
        !lookedAt.compare_exchange_strong(last, now, std::memory_order_relaxed)) {
        return idle.load(std::memory_order_relaxed);
    }
    const int error = errno;
    cpu_set_t set;
    CPU_ZERO(&set);
    const int allowed = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    const int runnable = runnableThreads();
    errno = error;
    const bool known = runnable > 0 && runnable < allowed;
    idle.store(known, std::memory_order_relaxed);
    return known;
}

constinit thread_local bool OVXOsapiSpinWindow_answerExpected = false;

void OVXOsapi_yield() {
    preferPromptWakeups();
    sched_yield();
}
