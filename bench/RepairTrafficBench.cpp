// What the repairs of large samples cost on the link: a reliable KEEP_ALL
// TRANSIENT_LOCAL writer of blobs of 1 MB, 1 MB and 8 MB on one host and
// its reader on another (TwoHosts.h: two namespaces joined by a veth pair,
// MTU 1,500), each host dropping one UDP datagram in twenty as it leaves.
// The figure is the frames the writer's host put on the link (the kernel's
// count: discovery, heartbeats and acknowledgments included) per fragment
// delivered, a fragment being a 1,500-octet frame's worth of payload
// (InteropRun.h's kFragmentOctets), so that writers whose fragments differ
// in size are measured alike. 1.0 would be every fragment sent once and
// nothing else. A reader whose socket buffer overflows drops datagrams the
// writer must repair, more the busier its host: beyond_drops_per_fragment
// leaves out one frame for each datagram the reader's host dropped so (the
// kernel's RcvbufErrors), which is what the writer's repairs decide.
//
// The datagrams each way over a long lossy path (LongLossyPath/*): 100 ms
// each way, one frame in fifty lost, four samples of 1 MiB, with the C
// peer in every direction.
//
// Ours to ours, and ours beside each peer installed: our writer to the
// peer's reader and the peer's writer to our reader. The processes are the
// interoperability runs' (InteropRun.h): ours is this program again in its
// child role, a peer's is its own program. The program runs itself inside
// the private network namespace (scripts/netns-run.sh) and every run ends
// by itself: the processes bound their waits and are killed past them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bench/BenchFloor.h"
#include "bench/PeerProcess.h"
#include "interop/InteropRun.h"
#include "interop/OursRoles.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace interop;

// The samples the reader took whole.
int intactSamples(const Result &r) {
    int intact = 0;
    for (const std::string &line : r.reader) {
        if (line.rfind("GOT ", 0) == 0 && line.size() > 3 && line.compare(line.size() - 3, 3, " ok") == 0) {
            ++intact;
        }
    }
    return intact;
}

// Runs the case across hosts once per iteration, timed, and hands each
// result to tally; false (the benchmark skipped with the reason) when the
// peer is not installed, a run could not be made or the reader did not
// take every sample whole.
template <typename Tally>
bool runEach(benchmark::State &state, const Case &c, const DirectionInfo *d, PeerIndex p, Tally tally) {
    const Peer &peer = kPeers[p];
    if ((d->writer == PEER || d->reader == PEER) && peer.program[0] == '\0') {
        state.SkipWithError(("the " + std::string(peer.name) + " peer is not installed").c_str());
        return false;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        Result r;
        if (std::string why; !runAcrossHosts(c, *d, peer, &r, &why)) {
            state.SkipWithError(("no two hosts: " + why).c_str());
            return false;
        }
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const int intact = intactSamples(r);
        if (!r.problem.empty() || r.framesSent <= 0 || intact != c.minSamples) {
            const std::string why = !r.problem.empty()  ? r.problem
                                    : r.framesSent <= 0 ? "no count of the link's frames"
                                                        : "the reader took " + std::to_string(intact) + " of " +
                                                              std::to_string(c.minSamples) + " samples whole";
            state.SkipWithError(why.c_str());
            return false;
        }
        state.SetIterationTime(elapsed.count());
        tally(r);
    }
    return true;
}

void BM_RepairTraffic(benchmark::State &state, const DirectionInfo *d, PeerIndex p) {
    const Case c = fragmentedRepairsAcrossHosts();
    double frames = 0, drops = 0, fragments = 0;
    const bool ran = runEach(state, c, d, p, [&](const Result &r) {
        frames += static_cast<double>(r.framesSent);
        drops += static_cast<double>(std::max(r.readerSocketDrops, 0LL));
        fragments += blobFragments(c);
    });
    if (!ran) {
        return;
    }
    state.counters["frames_per_fragment"] = fragments > 0 ? frames / fragments : 0;
    state.counters["drops_per_fragment"] = fragments > 0 ? drops / fragments : 0;
    state.counters["beyond_drops_per_fragment"] = fragments > 0 ? (frames - drops) / fragments : 0;
    state.counters["frames"] = frames / static_cast<double>(state.iterations());
}

// Over a long lossy path (InteropRun.h's longLossyPath): the datagrams the
// writer's host and the reader's host sent per sample, user traffic only.
void BM_LongLossyPath(benchmark::State &state, const DirectionInfo *d, PeerIndex p) {
    const Case c = longLossyPath();
    double writer = 0, reader = 0, samples = 0;
    const bool ran = runEach(state, c, d, p, [&](const Result &r) {
        writer += static_cast<double>(r.writerDatagrams);
        reader += static_cast<double>(r.readerDatagrams);
        samples += c.minSamples;
    });
    if (!ran) {
        return;
    }
    state.counters["writer_datagrams_per_sample"] = samples > 0 ? writer / samples : 0;
    state.counters["reader_datagrams_per_sample"] = samples > 0 ? reader / samples : 0;
}

const DirectionInfo *direction(Direction bit) {
    for (const DirectionInfo &d : kDirections) {
        if (d.bit == bit) {
            return &d;
        }
    }
    return nullptr;
}

void registerAll() {
    // Ours to ours once (the peer does not take part), then each peer both
    // ways.
    const std::pair<Direction, PeerIndex> runs[] = {
        {OURS_TO_OURS, C_PEER},   {OURS_TO_PEER, C_PEER},   {PEER_TO_OURS, C_PEER},
        {OURS_TO_PEER, CXX_PEER}, {PEER_TO_OURS, CXX_PEER},
    };
    for (const auto &[bit, p] : runs) {
        const DirectionInfo *d = direction(bit);
        benchmark::RegisterBenchmark(("RepairTraffic/" + directionName(*d, kPeers[p])).c_str(), BM_RepairTraffic, d, p)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    // Every direction with the C peer, its own included.
    for (const Direction bit : {OURS_TO_OURS, OURS_TO_PEER, PEER_TO_OURS, PEER_TO_PEER}) {
        const DirectionInfo *d = direction(bit);
        benchmark::RegisterBenchmark(("LongLossyPath/" + directionName(*d, kPeers[C_PEER])).c_str(), BM_LongLossyPath,
                                     d, C_PEER)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Our side of a run, started by the runs themselves.
    if (const char *role = std::getenv("DDS_C_NET_CHILD"); role != nullptr && std::strcmp(role, "ours") == 0) {
        return interop::oursRole(argc, argv);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    registerAll();
    return benchFloor::runBenchmarks(argc, argv);
}
