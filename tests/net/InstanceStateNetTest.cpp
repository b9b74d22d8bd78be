// Instance-state recovery across processes: a recovering reader that loses
// contact with a writer of another process while the writer disposes one
// instance and unregisters another shows those states once contact comes
// back, without the lost changes ever reaching it, and the instance the
// writer kept alive alive again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <sstream>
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

namespace {

using namespace nettest;

// A writer of ours registers, writes, disposes and unregisters instances at
// a thousand a second; a reliable KEEP_LAST 1 reader of ours in another
// process takes them as they come. Each write, dispose and unregister is
// the last change of its instance when written, so the writer must send
// it before the next one of the instance replaces it: the reader may
// count none lost to the writer's history. (A writer that held its writes
// to send them a datagram at a time once the reader acknowledged the
// earlier ones lost four in five of them that way.)
TEST(InstanceStateNet, KeepLastOneReaderLosesNoInstanceLifeCycleToTheWritersHistory) {
    constexpr int kInstances = 3000;
    const std::string domain = std::to_string(1 + (getpid() + 29) % 200);
    Child reader = spawnChild("lc-reader", {"-", domain});
    Child writer = spawnChild("lc-writer", {"-", domain, std::to_string(kInstances)});
    ASSERT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
    const std::string counts = lineStarting(reader, "COUNTS", 90000);
    long valid = -1, invalid = -1, lost = -1, reason = -1;
    std::string word;
    std::istringstream(counts) >> word >> valid >> invalid >> lost >> reason;
    // Every instance's life ends with a sample without data (its dispose,
    // its unregister, or both); a valid one comes too when the reader took
    // it before the dispose replaced it in the reader's own history.
    EXPECT_GE(invalid, kInstances) << counts;
    EXPECT_GT(valid, 0) << counts;
    // Loose: a datagram the loopback dropped may let the history replace a
    // few before they are repaired.
    EXPECT_LT(lost, kInstances / 20) << counts;
    std::printf("%s\n", counts.c_str());
    EXPECT_EQ(lineStarting(writer, "SENT", 40000), "SENT 0");
    release(writer);
    EXPECT_EQ(reader.wait(10000), 0);
}

// A writer that disposes what it unregisters, in another process: its
// reader sees the instance disposed, whether the writer unregistered it or
// was deleted (the deletion unregisters every instance first).
TEST(InstanceStateNet, AnAutodisposingWriterLeavesItsInstanceDisposed) {
    for (const char *mode : {"unregister", "delete"}) {
        SCOPED_TRACE(mode);
        char dir[] = "/tmp/adnetXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string d = dir;
        const std::string domain = std::to_string(1 + (getpid() + (mode[0] == 'u' ? 41 : 53)) % 200);
        {
            Child reader = spawnChild("ad-reader", {"-", domain});
            Child writer = spawnChild("ad-writer", {d, domain, mode});
            ASSERT_EQ(lineStarting(writer, "WRITTEN", 40000), "WRITTEN");
            ASSERT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
            touch(d + "/go");
            EXPECT_EQ(lineStarting(writer, "DONE", 20000), "DONE");
            EXPECT_EQ(lineStarting(reader, "STATE", 30000), "STATE disposed");
            release(writer);
            release(reader);
            for (Child *c : {&reader, &writer}) {
                EXPECT_EQ(c->wait(30000), 0);
            }
        }
        std::remove((d + "/go").c_str());
        rmdir(dir);
    }
}

}  // namespace
