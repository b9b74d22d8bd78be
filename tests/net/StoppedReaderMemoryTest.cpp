// A reliable writer with one reader stopped (SIGSTOP): a KEEP_LAST writer's
// memory stays within its history and a bounded send queue however long
// the reader stays stopped, the other readers keep receiving whatever the
// stopped one has not acknowledged, and a KEEP_ALL writer with the default
// resource limits waits (then times out) rather than keep without limit
// what the stopped reader lacks (StoppedReaderRoles.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

// Samples of 1 MiB and of 64 KiB, twenty a second for eight seconds: the
// fault kept every sample the stopped reader had not acknowledged (160 MiB,
// 10 MiB) and held the healthy reader's stream for seconds at a time.
TEST(StoppedReader, AKeepLastWriterStaysWithinItsHistoryAndServesTheOthers) {
    constexpr int kRate = 20;
    constexpr int kSeconds = 8;
    const struct Case {
        long long size;
        long long maxGrowthKib;
    } cases[] = {{1 << 20, 48 * 1024}, {64 << 10, 8 * 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const std::string domain = std::to_string(1 + (getpid() + c.size) % 200);
        Child healthy = spawnChild("ur-reader", {domain});
        Child stopped = spawnChild("ur-reader", {domain});
        Child writer =
            spawnChild("ur-writer", {domain, std::to_string(c.size), std::to_string(kRate), std::to_string(kSeconds)});
        ASSERT_FALSE(lineStarting(healthy, "READY", 30000).empty());
        ASSERT_FALSE(lineStarting(stopped, "READY", 30000).empty());
        ASSERT_FALSE(lineStarting(writer, "MATCHED", 30000).empty());
        std::string wrote;
        {
            Resume resume{stopped.pid};
            ASSERT_EQ(kill(stopped.pid, SIGSTOP), 0);
            ASSERT_EQ(kill(writer.pid, SIGUSR1), 0);
            wrote = lineStarting(writer, "WROTE", 60000);
            kill(writer.pid, SIGUSR1);  // done: the writer goes
        }
        long long written = -1, growth = -1, received = -1, longestWait = -1;
        parse(wrote, written, growth);
        const std::string got = lineStarting(healthy, "RECEIVED", 60000);
        parse(got, received, longestWait);
        SCOPED_TRACE(wrote + " | healthy " + got);
        EXPECT_EQ(written, kRate * kSeconds);
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, c.maxGrowthKib);
        // KEEP_LAST may replace a sample the healthy reader had not got yet
        // while it was busy; a stall of seconds loses most of them.
        EXPECT_GE(received, written * 3 / 4);
        EXPECT_LT(longestWait, 2000);
        EXPECT_EQ(writer.wait(30000), 0);
        EXPECT_EQ(healthy.wait(30000), 0);
        EXPECT_EQ(stopped.wait(30000), 0);
    }
}

// Three readers, one stopped, and a KEEP_LAST writer whose history holds
// everything it writes (nothing is replaced) and whose heartbeats are 30 s
// apart: a stream that waited for the stopped reader's acknowledgment
// would reach the others only when the heartbeat periods let the stopped
// reader stop pacing it, a minute later. Over the default transports
// (shared memory on one host) and over UDPv4.
TEST(StoppedReader, ItsPeersGetEverySampleWithoutWaitingForIt) {
    constexpr int kRate = 50;
    constexpr int kSeconds = 2;
    constexpr int kWritten = kRate * kSeconds;
    for (const char *transport : {"", "udp:"}) {
        SCOPED_TRACE(transport);
        const std::string domain = transport + std::to_string(1 + (getpid() + (*transport != '\0' ? 7 : 0)) % 200);
        std::vector<Child> healthy;
        for (int i = 0; i < 2; ++i) {
            healthy.push_back(spawnChild("ur-reader", {domain, std::to_string(kWritten)}));
        }
        Child stopped = spawnChild("ur-reader", {domain});
        Child writer = spawnChild(
            "ur-writer", {domain, "64", std::to_string(kRate), std::to_string(kSeconds), "1000", "30000", "3"});
        for (Child &h : healthy) {
            ASSERT_FALSE(lineStarting(h, "READY", 30000).empty());
        }
        ASSERT_FALSE(lineStarting(stopped, "READY", 30000).empty());
        ASSERT_FALSE(lineStarting(writer, "MATCHED", 30000).empty());
        {
            Resume resume{stopped.pid};
            ASSERT_EQ(kill(stopped.pid, SIGSTOP), 0);
            ASSERT_EQ(kill(writer.pid, SIGUSR1), 0);
            EXPECT_FALSE(lineStarting(writer, "WROTE OK " + std::to_string(kWritten), 30000).empty());
            // The stopped reader has acknowledged none of it all along.
            for (Child &h : healthy) {
                EXPECT_FALSE(lineStarting(h, "GOT " + std::to_string(kWritten), 20000).empty());
            }
        }
        kill(writer.pid, SIGUSR1);  // done: the writer goes
        for (Child &h : healthy) {
            EXPECT_FALSE(lineStarting(h, "RECEIVED COUNT " + std::to_string(kWritten), 60000).empty());
            EXPECT_EQ(h.wait(30000), 0);
        }
        EXPECT_EQ(writer.wait(30000), 0);
        EXPECT_EQ(stopped.wait(30000), 0);
    }
}

// A KEEP_ALL writer with the default resource limits (max_samples
// unlimited) beside a stopped reader: its writes wait, then answer
// TIMEOUT, once what the reader has not acknowledged reaches a bound,
// rather than keep every sample; the reader, continued, gets every sample
// that was answered OK, and the writer writes again.
TEST(StoppedReader, AKeepAllWriterWaitsForItRatherThanGrowWithoutBound) {
    constexpr long long kTries = 200000;
    const std::string domain = std::to_string(1 + (getpid() + 13) % 200);
    Child reader = spawnChild("ur-reader", {domain});
    Child writer = spawnChild("ur-flood", {domain, std::to_string(kTries)});
    ASSERT_FALSE(lineStarting(reader, "READY", 30000).empty());
    ASSERT_FALSE(lineStarting(writer, "MATCHED", 30000).empty());
    long long ok = -1, timeouts = -1, growthKib = -1, after = -1;
    {
        Resume resume{reader.pid};
        ASSERT_EQ(kill(reader.pid, SIGSTOP), 0);
        ASSERT_EQ(kill(writer.pid, SIGUSR1), 0);
        const std::string wrote = lineStarting(writer, "WROTE", 120000);
        parse(wrote, ok, timeouts, growthKib);
        SCOPED_TRACE(wrote);
        EXPECT_EQ(timeouts, 1);
        EXPECT_GT(ok, 1000);
        EXPECT_LT(ok, kTries / 2);
        // Every sample kept costs far more than its 64 octets: the bound's
        // 16,384 take a few MiB, 200,000 of them more than twice this.
        EXPECT_LT(growthKib, 24 * 1024);
    }
    ASSERT_EQ(kill(writer.pid, SIGUSR1), 0);
    parse(lineStarting(writer, "AFTER", 60000), after);
    EXPECT_EQ(after, 10);
    kill(writer.pid, SIGUSR1);  // done: the writer goes
    EXPECT_FALSE(lineStarting(reader, "RECEIVED COUNT " + std::to_string(ok + 10), 60000).empty());
    EXPECT_EQ(writer.wait(30000), 0);
    EXPECT_EQ(reader.wait(30000), 0);
}

}  // namespace
