#include "core/osapi/thread/Futex.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

int operation(int op, bool shared) {
    return shared ? op : op | FUTEX_PRIVATE_FLAG;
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
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), operation(FUTEX_WAKE, shared), count, nullptr,
            nullptr, 0);
}

bool OVXOsapi_severalCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) >= 2;
}

bool OVXOsapi_spinningPays() {
    static const bool pays = OVXOsapi_severalCpus();
    return pays;
}

void OVXOsapi_yield() {
    sched_yield();
}

std::int64_t OVXOsapi_monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
