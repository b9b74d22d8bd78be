// A coherent set written in one process reaches a reader of another whole:
// no take gives part of a set, with TOPIC scope (one writer) and GROUP
// scope (two writers of one publisher taking turns within each set), over
// UDPv4, shared memory and a lossy UDPv4 link. A set whose writer goes
// before all of it came is dropped, or kept as it is when the subscriber
// asks so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

constexpr int kSets = 40;
constexpr int kSize = 6;

// A directory for the roles' signal files, gone with the test.
struct SignalDir {
    std::string path;
    SignalDir() {
        char dir[] = "/tmp/cohnetXXXXXX";
        path = mkdtemp(dir) != nullptr ? dir : "";
    }
    ~SignalDir() {
        for (const char *name : {"/go", "/lose"}) {
            std::remove((path + name).c_str());
        }
        rmdir(path.c_str());
    }
    void touch(const char *name) const {
        if (std::FILE *f = std::fopen((path + name).c_str(), "w")) {
            std::fclose(f);
        }
    }
};

std::string domain(int n) { return std::to_string(1 + (getpid() + 17 * n) % 200); }

struct Taken {
    int samples = -1, takes = 0, partial = -1;
};

Taken takenBy(Child &reader, int timeoutMs) {
    Taken t;
    parse(lineStarting(reader, "TAKEN", timeoutMs), t.samples, t.takes, t.partial);
    return t;
}

TEST(CoherentSetNet, EveryTakeGivesWholeSets) {
    struct Run {
        const char *kind;
        const char *scope;
        unsigned lossPercent;
    };
    const Run runs[] = {{"udpv4", "topic", 0}, {"shmem", "topic", 0}, {"udpv4", "topic", 25},
                        {"udpv4", "group", 0}, {"shmem", "group", 0}, {"udpv4", "group", 25}};
    int n = 0;
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string(run.kind) + " " + run.scope + " loss " + std::to_string(run.lossPercent) + "%");
        SignalDir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string d = domain(n++);
        Child reader =
            spawnChild("coh-reader", {d, run.kind, run.scope, std::to_string(kSets), std::to_string(kSize), dir.path});
        Child writer = spawnChild(
            "coh-writer", {d, run.kind, run.scope, std::to_string(kSets), std::to_string(kSize), "100", dir.path});
        ASSERT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
        ASSERT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
        if (run.lossPercent > 0) {
            ASSERT_TRUE(dropUdpPercent(run.lossPercent)) << "nft could not install the loss rule";
        }
        dir.touch("/go");
        const Taken t = takenBy(reader, 70000);
        const std::string partial = lineStarting(reader, "FIRST", 1000);
        stopDroppingUdpPackets();
        EXPECT_EQ(t.samples, kSets * kSize);
        EXPECT_EQ(t.partial, 0) << "first take with part of a set:" << partial.substr(5);
        EXPECT_EQ(lineStarting(writer, "ACKED", 70000), "ACKED");
        release(reader);
        release(writer);
        EXPECT_EQ(reader.wait(30000), 0);
        EXPECT_EQ(writer.wait(30000), 0);
    }
}

// The second set goes out once, through a link that fails after its first
// 100 kB (a few samples), and its writer ends before repairing any: the
// reader learns of its going by its lease.
TEST(CoherentSetNet, SetWhoseWriterWentBeforeItWasWholeIsDropped) {
    constexpr int kLargeSize = 30;
    struct Run {
        const char *scope;
        bool keep;
    };
    const Run runs[] = {{"topic", false}, {"group", false}, {"topic", true}};
    int n = 100;
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string(run.scope) + (run.keep ? " keeping incomplete sets" : ""));
        SignalDir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string d = domain(n++);
        std::vector<std::string> readerArgs{d, "udpv4", run.scope, "2", std::to_string(kLargeSize), dir.path};
        if (run.keep) {
            readerArgs.push_back("keep");
        }
        Child reader = spawnChild("coh-reader", readerArgs);
        Child writer = spawnChild("coh-writer",
                                  {d, "udpv4", run.scope, "2", std::to_string(kLargeSize), "30000", dir.path, "lose"});
        ASSERT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
        ASSERT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
        dir.touch("/go");
        ASSERT_EQ(lineStarting(writer, "ACKED", 60000), "ACKED");
        ASSERT_TRUE(dropUdpAfter(100000)) << "nft could not install the loss rule";
        dir.touch("/lose");
        EXPECT_EQ(writer.wait(30000), 0);
        const Taken t = takenBy(reader, 70000);
        stopDroppingUdpPackets();
        if (run.keep) {
            // What came of the second set, which cannot be all of it.
            EXPECT_GT(t.samples, kLargeSize);
            EXPECT_LT(t.samples, 2 * kLargeSize);
        } else {
            EXPECT_EQ(t.samples, kLargeSize);
            EXPECT_EQ(t.partial, 0);
        }
        release(reader);
        EXPECT_EQ(reader.wait(30000), 0);
    }
}

}  // namespace
