// A reliable KEEP_LAST writer of large samples with one reader stopped
// (SIGSTOP): the writer's memory stays within its history and a bounded
// send queue however long the reader stays stopped, and the other reader
// keeps receiving (StoppedReaderRoles.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>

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

}  // namespace
