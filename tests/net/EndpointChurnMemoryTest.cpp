// Endpoints created and deleted over and over, in three processes that see
// each other's: once the first rounds have filled the pools and caches,
// what each process holds stays level, locally and for the remote
// endpoints it saw come and go (ChurnRoles.h; the long run is in
// docs/benchmarks.md).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

TEST(EndpointChurn, MemoryLevelsOffAfterWarmUp) {
    constexpr int kProcesses = 3;
    constexpr int kRounds = 360;
    // The least a stretch of rounds held: what the process keeps whatever
    // its live endpoints and matches at the time.
    constexpr int kWindow = 60;
    const std::string domain = std::to_string(1 + getpid() % 200);
    std::vector<Child> peers;
    for (int i = 0; i < kProcesses; ++i) {
        peers.push_back(spawnChild(
            "churn-peer", {domain, "2", "2", "4", "20", "60", std::to_string(kRounds), "150", std::to_string(7 + i)}));
    }
    for (int i = 0; i < kProcesses; ++i) {
        SCOPED_TRACE(i);
        std::vector<long long> inuse;
        for (std::string line = lineStarting(peers[i], "MEMORY", 60000); !line.empty();
             line = lineStarting(peers[i], "MEMORY", 60000)) {
            long long round = 0, bytes = 0;
            parse(line, round, bytes);
            inuse.push_back(bytes);
            if (round == kRounds) {
                break;
            }
        }
        ASSERT_EQ(inuse.size(), static_cast<std::size_t>(kRounds));
        // Three stretches, the first after the pools and caches filled: a
        // record left behind by each endpoint seen grows the process by
        // the same amount from each to the next (a kilobyte or more per
        // round: two endpoints made and deleted here, four in the other
        // processes), where a late warm-up (a buffer made once, on first
        // need) shows between two of them only.
        auto least = [&](int from) { return *std::min_element(inuse.begin() + from, inuse.begin() + from + kWindow); };
        constexpr int kStep = (kRounds - 2 * kWindow) / 2;
        const long long a = least(kWindow), b = least(kWindow + kStep), c = least(kWindow + 2 * kStep);
        const long long perRound = std::min(b - a, c - b) / kStep;
        std::string series;
        for (std::size_t r = 0; r < inuse.size(); r += kWindow) {
            series += " " + std::to_string(inuse[r]);
        }
        std::printf("process %d: %lld per round; every %d rounds:%s\n", i, perRound, kWindow, series.c_str());
        EXPECT_LT(perRound, 600);
    }
    for (Child &peer : peers) {
        release(peer);
    }
    for (Child &peer : peers) {
        EXPECT_FALSE(lineStarting(peer, "DONE", 60000).empty());
        EXPECT_EQ(peer.wait(60000), 0);
    }
}

}  // namespace
