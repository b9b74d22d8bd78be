// The floor every data-path figure is read against: one memcpy of the same
// payload, measured in the same run, reported beside the figure as
// memcpy_ns and the ratio x_memcpy.
#pragma once

#include <benchmark/benchmark.h>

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

}  // namespace benchFloor
