// Allocation failure for sweeps. The test programs replace the global
// operator new (AllocationFailure.cpp); while an AllocationFailure is alive,
// operator new on the thread that made it counts against the core heap's
// failure switch (OVXOsapiHeap_failAfter), so "the n-th allocation" counts
// container and heap allocations alike, and a failing operator new throws
// std::bad_alloc as the real one does. With AllocationScope::AllThreads the
// library's own threads count too (the core heap always counts on every
// thread).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>

#include "core/osapi/Heap.h"

enum class AllocationScope { ThisThread, AllThreads };

class AllocationFailure {
public:
    // Fails the n-th allocation from now; with repeat, every one after it
    // too.
    explicit AllocationFailure(long n, bool repeat = false, AllocationScope scope = AllocationScope::ThisThread);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure &) = delete;
    AllocationFailure &operator=(const AllocationFailure &) = delete;

    // Failures injected so far.
    std::size_t failuresHit() const { return OVXOsapiHeap_getInjectedFailureCount(); }

private:
    AllocationScope scope_;
};

// While alive, operator new on this thread does not count (the test's own
// bookkeeping, such as the log capture's).
class AllocationCountingPause {
public:
    AllocationCountingPause();
    ~AllocationCountingPause();
    AllocationCountingPause(const AllocationCountingPause &) = delete;
    AllocationCountingPause &operator=(const AllocationCountingPause &) = delete;
};

// Runs call() with the n-th allocation failing, n = 1, 2, ..., until a run
// meets no injected failure. Before each run prepare() sets up what the run
// needs, and after it check(result, n, failed) looks at the outcome; both
// run outside the injection. An exception escaping call() is a test
// failure. Returns the number of runs.
template <typename Prepare, typename Call, typename Check>
long allocationSweep(Prepare prepare, Call call, Check check, bool repeat = false, long limit = 100000) {
    for (long n = 1; n <= limit; ++n) {
        prepare();
        bool failed = false;
        decltype(call()) result{};
        bool escaped = false;
        {
            AllocationFailure failure(n, repeat);
            try {
                result = call();
            } catch (...) {
                escaped = true;
            }
            failed = failure.failuresHit() > 0;
        }
        if (escaped) {
            ADD_FAILURE() << "an exception escaped with allocation " << n << " failing";
            return n;
        }
        check(result, n, failed);
        if (!failed) {
            return n;
        }
    }
    ADD_FAILURE() << "no run succeeded within " << limit << " allocations";
    return limit;
}
