// Write -> take of a 64-byte payload through the core data path on one
// thread, between two participants of one domain, beside a memcpy of the
// same payload as the floor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/CoreBenchDomain.h"

namespace {

using coreBench::Domain;
using coreBench::Sample;

void MemcpyFloor(benchmark::State &state) {
    Sample in{1, 2, {}};
    Sample out{};
    for (auto _ : state) {
        std::memcpy(&out, &in, sizeof in);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}
BENCHMARK(MemcpyFloor);

// Arg: matched readers (0: write alone).
void WriteTake(benchmark::State &state) {
    Domain domain(static_cast<int>(state.range(0)));
    Sample s{1, 0, {}};
    for (auto _ : state) {
        ++s.value;
        if (!domain.write(s) || domain.takeAll() != state.range(0)) {
            state.SkipWithError("write or take failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}
BENCHMARK(WriteTake)->Arg(0)->Arg(1)->Arg(10);

}  // namespace
