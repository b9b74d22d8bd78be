// The floor every data-path figure is read against: one memcpy of the same
// payload, measured in the same run, reported beside the figure as
// memcpy_ns and the ratio x_memcpy.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace benchFloor {

// One memcpy of size bytes, in nanoseconds, averaged over many.
inline double memcpyNanos(std::size_t size) {
    std::vector<unsigned char> from(size, 0x5a), to(size);
    const int rounds = size >= 65536 ? 20000 : 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        from[0] = static_cast<unsigned char>(i);
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Reports nanosPerItem beside the floor for payloads of size bytes.
inline void report(benchmark::State &state, std::size_t size, double nanosPerItem) {
    const double floor = memcpyNanos(size);
    state.counters["memcpy_ns"] = floor;
    state.counters["x_memcpy"] = nanosPerItem / floor;
}

// The mean time per item of the timed loop that ran from start.
inline double nanosPerItem(const benchmark::State &state, std::chrono::steady_clock::time_point start,
                           std::int64_t itemsPerIteration = 1) {
    const double items = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1) * itemsPerIteration);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / items;
}

// The value below which the given fraction of values lie (0.5: the median).
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const auto k = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Times roundTrip() (true when answered): warmUp untimed ones, then one
// timed round trip per iteration, reported as median_us and p99_us.
template <typename RoundTrip>
void timeRoundTrips(benchmark::State &state, int warmUp, RoundTrip &&roundTrip) {
    for (int i = 0; i < warmUp; ++i) {
        if (!roundTrip()) {
            state.SkipWithError("no answer during warm-up");
            return;
        }
    }
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(std::max<benchmark::IterationCount>(state.max_iterations, 1)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!roundTrip()) {
            state.SkipWithError("no answer");
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        micros.push_back(elapsed.count() * 1e6);
    }
    state.counters["median_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
}

// Runs the registered benchmarks with Google Benchmark's own options: the
// end of the main of a program that registers its benchmarks itself.
inline int runBenchmarks(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchFloor
