// The core heap and the fast buffer pool against the system allocator, for
// the block sizes the library hands out most.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/osapi/Heap.h"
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
    REDAFastBufferPool *pool = REDAFastBufferPool_newWithParams(static_cast<std::size_t>(state.range(0)), -1,
                                                                &growth, "bench");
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
