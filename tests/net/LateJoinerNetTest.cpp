// A reliable TRANSIENT_LOCAL reader of another process that joins after a
// KEEP_LAST writer wrote gets the writer's stored samples and then what it
// writes live, over UDPv4 and over shared memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

struct Joining {
    const char *kind;
    int depth;
    int size;
};

void touch(const std::string &path) {
    if (std::FILE *f = std::fopen(path.c_str(), "w")) {
        std::fclose(f);
    }
}

// The first word, the line's tag, is read and dropped; numbers follow until one fails to parse.
// "STORED 15 16" gives {15, 16}, and a line with no numbers gives an empty list.
std::vector<int> indicesOf(const std::string &line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<int> out;
    for (int i = 0; in >> i;) {
        out.push_back(i);
    }
    return out;
}

TEST(LateJoinerNet, DurableLateReaderGetsTheStoredSamplesThenTheLiveOnes) {
    // A sample of 200000 octets exceeds what one UDP datagram can carry, so the last run also
    // covers stored samples sent in pieces.
    const Joining runs[] = {{"udpv4", 5, 100}, {"shmem", 5, 100}, {"udpv4", 3, 100}, {"udpv4", 6, 200000}};
    int n = 0;
    for (const Joining &run : runs) {
        SCOPED_TRACE(std::string(run.kind) + " depth " + std::to_string(run.depth) + " size " +
                     std::to_string(run.size));
        char dir[] = "/tmp/ljnetXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string d = dir;
        // Both peers get the same arguments and so meet in one domain, kept within 1 to 200. The
        // step of 11 gives each run its own: process id 1234 yields 35, then 46.
        const std::vector<std::string> args{std::to_string(1 + (getpid() + 11 * n++) % 200), run.kind,
                                            std::to_string(run.depth), std::to_string(run.size), d};
        {
            Child writer = spawnChild("lj-writer", args);
            // The reader is spawned only after this line, which is what makes it late.
            ASSERT_EQ(lineStarting(writer, "WRITTEN", 30000), "WRITTEN");
            Child reader = spawnChild("lj-reader", args);
            EXPECT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
            const std::vector<int> stored = indicesOf(lineStarting(reader, "STORED", 40000));
            std::vector<int> expected;
            // KEEP_LAST leaves the newest of the 20 samples: depth 5 expects 15 to 19.
            for (int i = 20 - run.depth; i < 20; ++i) {
                expected.push_back(i);
            }
            EXPECT_EQ(stored, expected);
            EXPECT_EQ(lineStarting(writer, "ACKED", 70000), "ACKED 0");
            // Made only after STORED was read, so no live sample can mix with the stored ones.
            touch(d + "/go");
            EXPECT_EQ(lineStarting(writer, "ACKED", 70000), "ACKED 0");
            // Live samples in order up to the newest (KEEP_LAST may replace
            // some before they are taken).
            const std::vector<int> live = indicesOf(lineStarting(reader, "LIVE", 70000));
            // Made before the assertions below, so a failing one does not leave the peers waiting
            // for it.
            touch(d + "/done");
            ASSERT_FALSE(live.empty());
            for (std::size_t i = 1; i < live.size(); ++i) {
                EXPECT_LT(live[i - 1], live[i]);
            }
            EXPECT_GE(live.front(), 20);
            EXPECT_EQ(live.back(), 39);
            EXPECT_EQ(reader.wait(30000), 0);
            EXPECT_EQ(writer.wait(30000), 0);
        }
        // rmdir removes only an empty directory, so the marker files go first.
        for (const char *name : {"/go", "/done"}) {
            std::remove((d + name).c_str());
        }
        rmdir(dir);
    }
}

}  // namespace
