// The whole scenario of Scenario.h with its n-th allocation failing, on any
// thread, in the core heap or in operator new: densely over the first
// allocations (the factory, the globals, the first participant), then with
// a stride over all of them. At every n nothing aborts or hangs, a run that
// failed said so (an error answered and logged) and a run that answered
// success did all its work; the scenario then succeeds in the same process
// with every sample intact and leaves the heap as it found it. The shards
// split the points between test processes, so that they run side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/osapi/Heap.h"
#include "exhaustion/Scenario.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

constexpr int kShards = 4;
constexpr long kDense = 320;
// Points after the dense ones, spread evenly over the rest of a run.
constexpr long kStridePoints = 480;
constexpr auto kRunLimit = std::chrono::seconds(90);

// Ends the process, naming the point, when one run outlasts kRunLimit: a
// hang must fail the test rather than its time limit.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!stop_) {
                  const long n = point_.load();
                  if (!wake_.wait_for(lock, kRunLimit, [&] { return stop_ || point_.load() != n; }) && n != 0) {
                      std::fprintf(stderr, "the run with allocation %ld failing hangs\n", n);
                      std::fflush(stderr);
                      _exit(3);
                  }
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // A new run (a clean one counts as its point's negative).
    void at(long n) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            point_.store(n);
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<long> point_{0};
    bool stop_ = false;
    std::thread thread_;
};

class ScenarioSweep : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/dds_c_sweep_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    static void TearDownTestSuite() {
        exhaustion::prepareProfiles("");
        std::filesystem::remove_all(dir_);
    }

    // The sweep of this shard's points; with profiles, over the XML
    // profile and application too.
    void sweep(bool withProfiles);

    static std::string dir_;
};

std::string ScenarioSweep::dir_;

// The allocations of one clean run, counted by the failure switch.
long countAllocations(bool withProfiles) {
    const long far = LONG_MAX / 2;
    exhaustion::RunResult result;
    long left = 0;
    {
        AllocationFailure counting(far, false, AllocationScope::AllThreads);
        result = exhaustion::runScenario(withProfiles);
        left = OVXOsapiHeap_getFailureCountdown();
    }
    EXPECT_TRUE(result.complete()) << (result.failedStep != nullptr ? result.failedStep : "");
    return far - left;
}

void ScenarioSweep::sweep(bool withProfiles) {
    exhaustion::prepareProfiles(withProfiles ? dir_ : std::string());
    const int shard = GetParam();
    Watchdog watchdog;
    LogCapture log;
    // The first run makes what a process keeps for its life (the key
    // table, the libraries loaded); the heap is measured after the second.
    ASSERT_TRUE(exhaustion::runScenario(withProfiles).complete()) << log.all();
    const long total = countAllocations(withProfiles);
    ASSERT_GT(total, kDense);
    const std::size_t baseline = OVXOsapiHeap_getLiveBlockCount();
    const long stride = std::max(1L, (total - kDense) / kStridePoints);
    long index = 0;
    long failedRuns = 0;
    for (long n = 1; n <= total + stride; n += n < kDense ? 1 : stride, ++index) {
        if (index % kShards != shard) {
            continue;
        }
        watchdog.at(n);
        log.clear();
        exhaustion::RunResult failed;
        std::size_t hit = 0;
        {
            AllocationFailure failure(n, false, AllocationScope::AllThreads);
            try {
                failed = exhaustion::runScenario(withProfiles);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "allocation " << n << ": " << e.what() << " left the library in step "
                              << exhaustion::stepUnderWay();
                failed.failedStep = "an exception";
            }
            hit = failure.failuresHit();
        }
        exhaustion::cleanUpLeftovers();
        if (hit == 0) {
            EXPECT_TRUE(failed.complete())
                << "allocation " << n << " (none failed): " << (failed.failedStep != nullptr ? failed.failedStep : "")
                << log.all();
            continue;
        }
        EXPECT_EQ(failed.silentStep, nullptr)
            << "allocation " << n << ": every call succeeded, yet " << failed.silentStep << "\n"
            << log.all();
        if (!failed.complete()) {
            ++failedRuns;
            EXPECT_GT(log.count(), 0u) << "allocation " << n << ": " << failed.failedStep
                                       << " failed without a log line";
        }
        watchdog.at(-n);
        log.clear();
        const exhaustion::RunResult again = exhaustion::runScenario(withProfiles);
        EXPECT_TRUE(again.complete()) << "allocation " << n << " failed "
                                      << (failed.failedStep ? failed.failedStep : "") << ", the next run failed at "
                                      << (again.failedStep != nullptr ? again.failedStep : "the samples") << "\n"
                                      << log.all();
        exhaustion::cleanUpLeftovers();
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
        if (::testing::Test::HasFailure() && !again.complete()) {
            break;  // the process is broken: the next points say nothing new
        }
    }
    watchdog.at(0);
    EXPECT_GT(failedRuns, 0);
}

TEST_P(ScenarioSweep, EveryFailedAllocationIsAnsweredAndTheNextRunSucceeds) { sweep(false); }

// The same with the XML profile and application in each run.
TEST_P(ScenarioSweep, WithProfilesEveryFailedAllocationIsAnsweredAndTheNextRunSucceeds) { sweep(true); }

INSTANTIATE_TEST_SUITE_P(Shards, ScenarioSweep, ::testing::Range(0, kShards));

}  // namespace
