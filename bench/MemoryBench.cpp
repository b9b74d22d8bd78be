// The core heap and the fast buffer pool against the system allocator, for
// the block sizes the library hands out most; and the memory a writer and a
// reader hold per instance.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/KeyedOctetsDomain.h"
#include "core/osapi/Heap.h"
#include "core/osapi/HeapMonitor.h"
#include "core/reda/FastBufferPool.h"

static void SystemMallocFree(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void *p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(SystemMallocFree)->Arg(32)->Arg(256)->Arg(4096);

static void CoreHeapAllocateFree(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        char *p = OVXOsapiHeap_allocateArray<char>(size, "bench");
        benchmark::DoNotOptimize(p);
        OVXOsapiHeap_freeArray(p);
    }
}
BENCHMARK(CoreHeapAllocateFree)->Arg(32)->Arg(256)->Arg(4096);

// Get and return: O(1) whatever the number of buffers already out.
static void FastBufferPoolGetReturn(benchmark::State &state) {
    const REDAFastBufferPoolGrowthProperty growth = {static_cast<int>(state.range(1)) + 1, -1, -1};
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithParams(static_cast<std::size_t>(state.range(0)), -1, &growth, "bench");
    for (long i = 0; i < state.range(1); ++i) {
        REDAFastBufferPool_getBufferWithSize(pool, -1);  // kept out
    }
    for (auto _ : state) {
        void *p = REDAFastBufferPool_getBufferWithSize(pool, -1);
        benchmark::DoNotOptimize(p);
        REDAFastBufferPool_returnBuffer(pool, p);
    }
    REDAFastBufferPool_delete(pool);
}
BENCHMARK(FastBufferPoolGetReturn)->Args({256, 0})->Args({256, 10000})->Args({4096, 0});

namespace {

std::size_t coreHeapBytes(std::vector<OVXOsapiHeapTagUsage> *usage = nullptr) {
    std::vector<OVXOsapiHeapTagUsage> tags = OVXOsapiHeap_getTagUsage();
    std::size_t total = 0;
    for (const OVXOsapiHeapTagUsage &t : tags) {
        total += t.bytes;
    }
    if (usage != nullptr) {
        *usage = std::move(tags);
    }
    return total;
}

// Large blocks are mapped on their own and counted apart.
std::size_t mallocBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The tags that grew the most between two snapshots, on standard error.
void printGrowth(const std::vector<OVXOsapiHeapTagUsage> &before, const std::vector<OVXOsapiHeapTagUsage> &after,
                 std::size_t instances) {
    struct Growth {
        const OVXOsapiHeapTagUsage *tag;
        long bytes;
    };
    std::vector<Growth> growth;
    for (const OVXOsapiHeapTagUsage &a : after) {
        long bytes = static_cast<long>(a.bytes);
        for (const OVXOsapiHeapTagUsage &b : before) {
            if (b.tag == a.tag && b.kind == a.kind) {
                bytes -= static_cast<long>(b.bytes);
            }
        }
        growth.push_back({&a, bytes});
    }
    std::sort(growth.begin(), growth.end(), [](const Growth &x, const Growth &y) { return x.bytes > y.bytes; });
    for (std::size_t i = 0; i < growth.size() && i < 6 && growth[i].bytes > 0; ++i) {
        std::fprintf(stderr, "  %-32s %8.1f B per instance (%zu blocks)\n", growth[i].tag->tag.c_str(),
                     static_cast<double>(growth[i].bytes) / static_cast<double>(instances), growth[i].tag->blocks);
    }
}

}  // namespace

// Memory a KeyedOctets writer and its reader (KEEP_LAST 1) hold per
// instance, each instance with one sample of 64 octets, at 100,000
// instances. Arg 0: the core heap's own accounting (heap monitoring on, the
// bytes asked for, per tag on standard error); arg 1: the whole process as
// the C allocator counts it (standard containers included, monitoring off).
static void MemoryPerInstance(benchmark::State &state) {
    constexpr std::size_t kInstances = 100000;
    const bool coreHeap = state.range(0) == 0;
    const std::vector<std::string> keys = keyedBench::keys(kInstances, 16);
    const std::vector<DDS_Octet> payload(64, 0x5a);
    for (auto _ : state) {
        if (coreHeap && !OVXOsapiHeap_enableMonitoring()) {
            state.SkipWithError("heap monitoring unavailable");
            break;
        }
        double perInstance = 0;
        {
            keyedBench::Domain domain(79);
            std::vector<OVXOsapiHeapTagUsage> before, after;
            const std::size_t start = coreHeap ? coreHeapBytes(&before) : mallocBytes();
            if (!domain.ok() || !domain.fill(keys, payload)) {
                state.SkipWithError("set-up failed");
                break;
            }
            const std::size_t end = coreHeap ? coreHeapBytes(&after) : mallocBytes();
            perInstance = (static_cast<double>(end) - static_cast<double>(start)) / kInstances;
            if (coreHeap) {
                printGrowth(before, after, kInstances);
            }
        }
        if (coreHeap) {
            OVXOsapiHeap_disableMonitoring();
        }
        state.counters["bytes_per_instance"] = perInstance;
    }
}
// The process figure first: the core heap keeps the blocks a run frees for
// reuse, so a run after another takes less from the C allocator.
BENCHMARK(MemoryPerInstance)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
