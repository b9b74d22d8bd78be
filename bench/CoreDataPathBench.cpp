// Write -> take through the data path on one thread, between two
// participants of one domain, each figure beside a memcpy of the same
// payload as its floor (memcpy_ns, x_memcpy):
// - WriteTake: the core's small test type (64 octets) to 0, 1, 4 or 16
//   readers; ns_per_delivered is the cost per sample a reader took.
// - KeyedWriteTake: DDS::KeyedOctets with 64 octets, keys of 16 or 40
//   characters, one write and one take per iteration, the writer and the
//   reader holding 1, 1,000 or 100,000 live instances; the instance written
//   goes round them all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench/BenchFloor.h"
#include "bench/CoreBenchDomain.h"
#include "bench/KeyedOctetsDomain.h"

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
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++s.value;
        if (!domain.write(s) || domain.takeAll() != state.range(0)) {
            state.SkipWithError("write or take failed");
            break;
        }
    }
    const double perPair = benchFloor::nanosPerItem(state, start);
    benchFloor::report(state, 64, perPair);
    if (state.range(0) > 0) {
        state.counters["ns_per_delivered"] = perPair / static_cast<double>(state.range(0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}
BENCHMARK(WriteTake)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

// Args: key length, live instances.
void KeyedWriteTake(benchmark::State &state) {
    constexpr DDS_DomainId_t kDomain = 78;
    keyedBench::Domain domain(kDomain);
    const std::vector<std::string> keys =
        keyedBench::keys(static_cast<std::size_t>(state.range(1)), static_cast<std::size_t>(state.range(0)));
    std::vector<DDS_Octet> payload(64, 0x5a);
    if (!domain.ok() || !domain.fill(keys, payload) || domain.drain() != state.range(1)) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::size_t next = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++payload[0];
        if (!domain.write(keys[next], payload) || domain.take() != 1) {
            state.SkipWithError("write or take failed");
            break;
        }
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start));
}
BENCHMARK(KeyedWriteTake)->ArgsProduct({{16, 40}, {1, 1000, 100000}});

}  // namespace
