// Read, take, take by instance and take next instance on a reader whose cache holds 10, 1,000
// or 100,000 instances (KEEP_LAST 1, one sample each), through the core
// data path. A take writes its instance again so the cache keeps its size;
// the write is measured with it, the same in every row, so the rows show how
// selection scales with the cache. ReadNextUnread reads the NOT_READ samples
// of one instance's long history one at a time. Each figure is per sample,
// beside a memcpy of the 64-octet payload as its floor.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchFloor.h"
#include "bench/CoreBenchDomain.h"

namespace {

using coreBench::Domain;
using coreBench::Sample;

class FilledCache {
public:
    explicit FilledCache(DDS_Long instances) : domain_(1, instances), instances_(instances) {
        for (DDS_Long k = 0; k < instances; ++k) {
            if (!write(k)) {
                ok_ = false;
                return;
            }
        }
        ok_ = handles();
    }
    bool ok() const { return ok_; }
    bool write(DDS_Long key) {
        const Sample s{static_cast<std::int32_t>(key), ++value_, {}};
        return domain_.write(s);
    }
    PRESPsReader *reader() const { return domain_.reader(0); }
    REDAWorker *worker() const { return domain_.worker(); }
    DDS_Long instances() const { return instances_; }
    DDS_Long lastKey() const { return lastKey_; }
    const DDS_InstanceHandle_t &handle(DDS_Long i) const { return handles_[static_cast<std::size_t>(i)]; }

    // Reads or takes with `selection`; the count, -1 on failure. The first
    // sample's instance handle goes to `handle` when given.
    DDS_Long run(DDS_Long maxSamples, const PRESPsReadSelection &selection, bool take,
                 DDS_InstanceHandle_t *handle = nullptr) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        if (!PRESPsReader_readOrTake(reader(), nullptr, &data, &n, &infos, maxSamples, &selection, take, worker())) {
            return -1;
        }
        if (n > 0) {
            benchmark::DoNotOptimize(static_cast<Sample *>(data[0])->value);
            lastKey_ = static_cast<Sample *>(data[0])->key;
            if (handle != nullptr) {
                *handle = infos[0]->instance_handle;
            }
            PRESPsReader_finish(reader(), data, infos, n, false, worker());
        }
        return n;
    }

private:
    // Every instance's handle, in key order, read once from the cache.
    bool handles() {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        const PRESPsReadSelection all{};
        if (!PRESPsReader_readOrTake(reader(), nullptr, &data, &n, &infos, -1, &all, false, worker()) ||
            n != instances_) {
            return false;
        }
        handles_.resize(static_cast<std::size_t>(n));
        for (DDS_Long i = 0; i < n; ++i) {
            const auto key = static_cast<std::size_t>(static_cast<Sample *>(data[i])->key);
            handles_[key] = infos[i]->instance_handle;
        }
        PRESPsReader_finish(reader(), data, infos, n, false, worker());
        return true;
    }

    Domain domain_;
    DDS_Long instances_;
    std::int32_t value_ = 0;
    DDS_Long lastKey_ = 0;
    bool ok_ = true;
    std::vector<DDS_InstanceHandle_t> handles_;
};

// Every sample of the cache; items are samples.
void ReadAll(benchmark::State &state) {
    FilledCache cache(state.range(0));
    const PRESPsReadSelection all{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!cache.ok() || cache.run(-1, all, false) != cache.instances()) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start, state.range(0)));
}
BENCHMARK(ReadAll)->Arg(10)->Arg(1000)->Arg(100000);

// The first sample only: the cost of finding it in a large cache.
void ReadOne(benchmark::State &state) {
    FilledCache cache(state.range(0));
    const PRESPsReadSelection all{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!cache.ok() || cache.run(1, all, false) != 1) {
            state.SkipWithError("read failed");
            break;
        }
    }
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start));
}
BENCHMARK(ReadOne)->Arg(10)->Arg(1000)->Arg(100000);

// Take one sample of any instance, then write that instance again.
void TakeOne(benchmark::State &state) {
    FilledCache cache(state.range(0));
    const PRESPsReadSelection all{};
    DDS_Long key = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!cache.ok() || cache.run(1, all, true) != 1 || !cache.write(key)) {
            state.SkipWithError("take failed");
            break;
        }
        key = (key + 1) % cache.instances();
    }
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start));
}
BENCHMARK(TakeOne)->Arg(10)->Arg(1000)->Arg(100000);

// Take the samples of one instance by its handle, walking every instance,
// then write it again.
void TakeInstance(benchmark::State &state) {
    FilledCache cache(state.range(0));
    DDS_Long key = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PRESPsReadSelection one{};
        one.handle = &cache.handle(key);
        if (!cache.ok() || cache.run(-1, one, true) != 1 || !cache.write(key)) {
            state.SkipWithError("take by instance failed");
            break;
        }
        key = (key + 1) % cache.instances();
    }
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start));
}
BENCHMARK(TakeInstance)->Arg(10)->Arg(1000)->Arg(100000);

// take_next_instance after the instance last taken (in handle order), round
// the cache, writing each instance again.
void TakeNextInstance(benchmark::State &state) {
    FilledCache cache(state.range(0));
    DDS_InstanceHandle_t last{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PRESPsReadSelection next{};
        next.next = true;
        next.handle = &last;
        DDS_Long n = cache.run(-1, next, true, &last);
        if (n == 0) {
            last = DDS_InstanceHandle_t{};  // past the last: from the first again
            n = cache.run(-1, next, true, &last);
        }
        if (!cache.ok() || n != 1 || !cache.write(cache.lastKey())) {
            state.SkipWithError("take next instance failed");
            break;
        }
    }
    benchFloor::report(state, 64, benchFloor::nanosPerItem(state, start));
}
BENCHMARK(TakeNextInstance)->Arg(10)->Arg(1000)->Arg(100000);

// Arg: the history depth of the one instance. Reads one NOT_READ sample per
// iteration; once all are read the history is taken and written again,
// outside the figure.
void ReadNextUnread(benchmark::State &state) {
    const DDS_Long depth = state.range(0);
    Domain domain(1, 8, depth);
    std::int32_t value = 0;
    auto refill = [&] {
        for (DDS_Long i = 0; i < depth; ++i) {
            if (!domain.write(Sample{0, ++value, {}})) {
                return false;
            }
        }
        return true;
    };
    auto readOne = [&](bool take) {
        void **data = nullptr;
        DDS_SampleInfo **infos = nullptr;
        DDS_Long n = 0;
        PRESPsReadSelection notRead{};
        notRead.sampleMask = take ? PRES_ANY_STATE : PRES_NOT_READ_SAMPLE_STATE;
        if (!PRESPsReader_readOrTake(domain.reader(0), nullptr, &data, &n, &infos, take ? -1 : 1, &notRead, take,
                                     domain.worker())) {
            return DDS_Long{-1};
        }
        if (n > 0) {
            benchmark::DoNotOptimize(static_cast<Sample *>(data[0])->value);
            PRESPsReader_finish(domain.reader(0), data, infos, n, false, domain.worker());
        }
        return n;
    };
    if (!refill()) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::chrono::steady_clock::duration aside{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        DDS_Long n = readOne(false);
        if (n == 0) {
            state.PauseTiming();
            const auto pause = std::chrono::steady_clock::now();
            const bool ok = readOne(true) == depth && refill();
            aside += std::chrono::steady_clock::now() - pause;
            state.ResumeTiming();
            n = ok ? readOne(false) : -1;
        }
        if (n != 1) {
            state.SkipWithError("read failed");
            break;
        }
    }
    const double busy =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start - aside).count();
    benchFloor::report(state, 64, busy / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
}
BENCHMARK(ReadNextUnread)->Arg(100)->Arg(10000);

}  // namespace
