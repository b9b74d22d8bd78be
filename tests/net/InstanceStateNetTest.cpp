// Instance-state recovery across processes: a recovering reader that loses
// contact with a writer of another process while the writer disposes one
// instance and unregisters another shows those states once contact comes
// back, without the lost changes ever reaching it, and the instance the
// writer kept alive alive again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <string>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

void touch(const std::string &path) {
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fclose(f);
    }
}

// Stops dropping when the test ends, however it ends.
struct Cut {
    bool on = false;
    ~Cut() {
        if (on) {
            stopDroppingUdpPackets();
        }
    }
};

TEST(InstanceStateNet, RecoveringReaderLearnsWhatItsWriterDidWhileContactWasLost) {
    char dir[] = "/tmp/isnetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string domain = std::to_string(1 + getpid() % 200);
    const unsigned first = 7400u + 250u * static_cast<unsigned>(std::stoi(domain));
    {
        Child writer = spawnChild("is-writer", {d, domain});
        Child reader = spawnChild("is-reader", {d, domain});
        ASSERT_EQ(lineStarting(writer, "WRITTEN", 40000), "WRITTEN");
        ASSERT_EQ(lineStarting(reader, "SEEN", 30000), "SEEN 3");

        // Nothing of the domain passes: each side loses the other once its
        // lease (2 s) runs out, and the writer's changes never reach the
        // reader (a volatile writer forgets a reader it lost).
        Cut cut;
        cut.on = dropUdpPackets(first, first + 249, 1);
        if (!cut.on) {
            touch(d + "/done");
            GTEST_SKIP() << "nftables is not available in the test's namespace";
        }
        touch(d + "/cut");
        EXPECT_EQ(lineStarting(writer, "CHANGED", 10000), "CHANGED");
        EXPECT_EQ(lineStarting(reader, "LOST", 20000), "LOST");
        // Both must have lost the other before contact returns.
        sleep(3);
        stopDroppingUdpPackets();
        cut.on = false;

        EXPECT_EQ(lineStarting(reader, "FOUND", 30000), "FOUND");
        // k0, which the writer kept alive, has its writer again.
        EXPECT_EQ(lineStarting(reader, "STATES", 30000), "STATES alive disposed no_writers");
        touch(d + "/done");
        for (Child *c : {&reader, &writer}) {
            EXPECT_EQ(c->wait(30000), 0);
        }
    }
    for (const char *name : {"cut", "done"}) {
        std::remove((d + "/" + name).c_str());
    }
    rmdir(dir);
}

// A writer process killed outright (participant lease 2 s): at the lease its
// reader's instances become NOT_ALIVE_NO_WRITERS, told by a sample without
// data both to a reader that took every sample and to one that read them.
TEST(InstanceStateNet, KilledWriterLeavesItsInstancesWithoutWriters) {
    for (const char *mode : {"take", "read"}) {
        SCOPED_TRACE(mode);
        char dir[] = "/tmp/lwnetXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string d = dir;
        const std::string domain = std::to_string(1 + (getpid() + (mode[0] == 't' ? 7 : 13)) % 200);
        {
            Child writer = spawnChild("lw-writer", {d, domain});
            Child reader = spawnChild("lw-reader", {d, domain, mode});
            ASSERT_EQ(lineStarting(writer, "WRITTEN", 40000), "WRITTEN");
            ASSERT_EQ(lineStarting(reader, "SEEN", 30000), "SEEN");
            ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
            EXPECT_EQ(lineStarting(reader, "LOST", 20000), "LOST");
            EXPECT_EQ(lineStarting(reader, "GONE", 20000), "GONE invalid invalid");
            touch(d + "/done");
            EXPECT_EQ(reader.wait(30000), 0);
            writer.wait(5000);
        }
        std::remove((d + "/done").c_str());
        rmdir(dir);
    }
}

}  // namespace
