// A reader that stops reading (its process stopped) slows no one else: a
// writer's sends to it never wait for room, the other reader keeps
// receiving, a reliable writer's writes block no longer than their
// max_blocking_time, and after the reader runs again it receives whatever
// a reliable writer accepted (SlowReaderRoles.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

struct Wrote {
    long long ok = -1, sum = -1, timeouts = -1, other = -1, slowestMs = -1, timedOutAfterMs = -1;
};

struct Received {
    long long count = -1, sum = -1;
};

struct Outcome {
    Wrote wrote;
    std::string acked;
    std::string lines;  // what the processes said, for a failure's message
    Received healthy, stopped;
};

class SlowReader : public testing::Test {
protected:
    std::string domain() const { return std::to_string(1 + getpid() % 200); }

    // A writer of kind and two readers in mode; one reader is stopped from
    // before the first write until the writer has written; the stopped one
    // runs again before a reliable writer waits for its acknowledgments.
    Outcome run(const std::string &mode, const std::string &kind, int count) {
        const std::string reliable = kind == "best-effort" ? "0" : "1";
        Child healthy = spawnChild("sr-reader", {domain(), mode, reliable});
        Child stopped = spawnChild("sr-reader", {domain(), mode, reliable});
        Child writer = spawnChild("sr-writer", {domain(), mode, kind, std::to_string(count)});
        Outcome r;
        if (lineStarting(healthy, "READY", 30000).empty() || lineStarting(stopped, "READY", 30000).empty() ||
            lineStarting(writer, "MATCHED", 30000).empty()) {
            ADD_FAILURE() << "the three processes did not match";
            return r;
        }
        std::string wrote;
        {
            Resume resume{stopped.pid};
            EXPECT_EQ(kill(stopped.pid, SIGSTOP), 0);
            EXPECT_EQ(kill(writer.pid, SIGUSR1), 0);
            wrote = lineStarting(writer, "WROTE", 30000);
            parse(wrote, r.wrote.ok, r.wrote.sum, r.wrote.timeouts, r.wrote.other, r.wrote.slowestMs,
                  r.wrote.timedOutAfterMs);
        }
        if (reliable == "1") {
            r.acked = lineStarting(writer, "ACKED", 30000);
        }
        const std::string healthyGot = lineStarting(healthy, "RECEIVED", 30000);
        const std::string stoppedGot = lineStarting(stopped, "RECEIVED", 30000);
        parse(healthyGot, r.healthy.count, r.healthy.sum);
        parse(stoppedGot, r.stopped.count, r.stopped.sum);
        r.lines = wrote + " | " + r.acked + " | healthy " + healthyGot + " | stopped " + stoppedGot;
        EXPECT_EQ(writer.wait(30000), 0);
        EXPECT_EQ(healthy.wait(30000), 0);
        EXPECT_EQ(stopped.wait(30000), 0);
        return r;
    }
};

// A best-effort writer at a thousand samples a second: no write waits for
// the stopped reader's full queue, and the other reader gets nearly every
// sample, over shared memory alone, the default transports and UDP alike.
TEST_F(SlowReader, ABestEffortWriterIsNotSlowedByAStoppedReader) {
    constexpr int kCount = 2000;
    for (const char *mode : {"shmem", "default", "udpv4"}) {
        SCOPED_TRACE(mode);
        const Outcome r = run(mode, "best-effort", kCount);
        SCOPED_TRACE(r.lines);
        EXPECT_EQ(r.wrote.ok, kCount);
        // Bounds loose enough for a loaded machine, far from the fault (a
        // second per write, a few samples in all).
        EXPECT_LT(r.wrote.slowestMs, 800);
        EXPECT_GE(r.healthy.count, kCount / 2);
    }
}

// A reliable KEEP_LAST writer goes on writing while a reader is stopped:
// the other reader gets every sample, and the stopped one, once it runs
// again, acknowledges what the history still holds.
TEST_F(SlowReader, AReliableKeepLastWriterIsNotSlowedByAStoppedReader) {
    constexpr int kCount = 2000;
    for (const char *mode : {"shmem", "default"}) {
        SCOPED_TRACE(mode);
        const Outcome r = run(mode, "keep-last", kCount);
        SCOPED_TRACE(r.lines);
        EXPECT_EQ(r.wrote.ok, kCount);
        EXPECT_LT(r.wrote.slowestMs, 800);
        EXPECT_EQ(r.acked, "ACKED 0");
        // KEEP_LAST may replace what a reader busy for a moment had not got
        // yet (counted lost by the writer); the fault left it a few dozen.
        EXPECT_GE(r.healthy.count, kCount / 2);
        EXPECT_GT(r.stopped.count, 0);
    }
}

// A reliable KEEP_ALL writer whose history a stopped reader keeps full:
// each write waits its max_blocking_time (300 ms) and answers TIMEOUT,
// never much longer, whatever the transport; what it accepted reaches both
// readers, the stopped one once it runs again, nothing lost.
TEST_F(SlowReader, AReliableKeepAllWriterTimesOutAtItsBlockingTimeAndLosesNothing) {
    for (const char *mode : {"shmem", "default", "udpv4"}) {
        SCOPED_TRACE(mode);
        const Outcome r = run(mode, "keep-all", 115);
        SCOPED_TRACE(r.lines);
        EXPECT_EQ(r.wrote.other, 0);
        EXPECT_GT(r.wrote.ok, 0);
        EXPECT_GT(r.wrote.timeouts, 0);
        EXPECT_GE(r.wrote.timedOutAfterMs, 250);
        EXPECT_LT(r.wrote.slowestMs, 1500);
        EXPECT_EQ(r.acked, "ACKED 0");
        EXPECT_EQ(r.healthy.count, r.wrote.ok);
        EXPECT_EQ(r.healthy.sum, r.wrote.sum);
        EXPECT_EQ(r.stopped.count, r.wrote.ok);
        EXPECT_EQ(r.stopped.sum, r.wrote.sum);
    }
}

}  // namespace
