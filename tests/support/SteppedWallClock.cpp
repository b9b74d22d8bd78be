// The definitions of the system's clock calls that take precedence over the
// C library's in this program (see SteppedWallClock.h): the real ones are
// found next in the lookup order, and only the wall clock's readings are
// offset.
#include "support/SteppedWallClock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSec = 1000000000;

// The text is in milliseconds and may be negative: "-1500" gives -1500000000 ns. Unset, or not a
// number, gives 0.
std::int64_t startingOffsetNs() {
    const char *text = std::getenv("DDS_C_TEST_WALL_OFFSET_MS");
    return text != nullptr ? std::strtoll(text, nullptr, 10) * kNsPerMs : 0;
}

// A static inside the function is initialized on first use, so a clock read during the start-up of
// another source file already finds the offset.
std::atomic<std::int64_t> &offsetNs() {
    static std::atomic<std::int64_t> offset{startingOffsetNs()};
    return offset;
}

using ClockGettime = int (*)(clockid_t, timespec *);

// RTLD_NEXT skips this program's own definition; calling clock_gettime by name here would recurse.
ClockGettime realClockGettime() {
    static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

bool isWallClock(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec *ts) noexcept {
    const int rc = realClockGettime()(id, ts);
    if (rc != 0 || !isWallClock(id)) {
        return rc;
    }
    const std::int64_t ns =
        static_cast<std::int64_t>(ts->tv_sec) * kNsPerSec + ts->tv_nsec + offsetNs().load(std::memory_order_relaxed);
    ts->tv_sec = static_cast<time_t>(ns / kNsPerSec);
    ts->tv_nsec = static_cast<long>(ns % kNsPerSec);
    // Division rounds towards zero, so a time before the epoch leaves a negative remainder:
    // -1500000000 ns gives -1 s and -500000000 ns, corrected here to -2 s and 500000000 ns.
    if (ts->tv_nsec < 0) {
        ts->tv_nsec += kNsPerSec;
        --ts->tv_sec;
    }
    return 0;
}

extern "C" int gettimeofday(struct timeval *tv, void *) noexcept {
    timespec ts{};
    // Goes through the definition above, which adds the offset; adding it here too would count it
    // twice.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return -1;
    }
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = static_cast<suseconds_t>(ts.tv_nsec / 1000);
    return 0;
}

extern "C" time_t time(time_t *out) noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out != nullptr) {
        *out = ts.tv_sec;
    }
    return ts.tv_sec;
}

namespace walltest {

void step(std::chrono::milliseconds delta) {
    offsetNs().fetch_add(static_cast<std::int64_t>(delta.count()) * kNsPerMs, std::memory_order_relaxed);
}

// Sets 0, which also drops an offset that came from the environment.
void reset() { offsetNs().store(0, std::memory_order_relaxed); }

std::chrono::milliseconds offset() {
    // Exact, since the offset is built from whole milliseconds only.
    return std::chrono::milliseconds(offsetNs().load(std::memory_order_relaxed) / kNsPerMs);
}

}  // namespace walltest
