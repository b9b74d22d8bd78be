// A wall clock that a test steps, for this program alone: the program
// defines clock_gettime, gettimeofday and time itself, so that every read
// of the system clock it makes (the library's, linked in, and the standard
// libraries') comes through SteppedWallClock.cpp, which adds an offset the
// test sets. The monotonic clocks are passed through untouched, and the
// machine's clock is never set. A program links the file only when its
// tests need it (tests/CMakeLists.txt).
//
// A child process started with DDS_C_TEST_WALL_OFFSET_MS in its
// environment starts with that offset (a host whose clock is off).
#pragma once

#include <chrono>

namespace walltest {

// Moves this process's wall clock by delta from now on (on top of earlier
// steps).
void step(std::chrono::milliseconds delta);
// Back to the system's own clock.
void reset();
// The offset in force.
std::chrono::milliseconds offset();

// Steps back to the system's clock on every way out of a test.
struct ResetOnExit {
    ~ResetOnExit() { reset(); }
};

}  // namespace walltest
