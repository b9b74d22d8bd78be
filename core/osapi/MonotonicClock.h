// The library's one monotonic clock, in nanoseconds: every deadline, period
// and elapsed time inside the library is read from it, so that times taken
// by different parts compare.
#pragma once

#include <time.h>

#include <cstdint>

inline std::int64_t OVXOsapi_monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
