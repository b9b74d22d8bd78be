// Reliable delivery across processes over UDP while the namespace drops
// 30% of all datagrams at random, both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "net/NetTestSupport.h"

namespace {

using namespace nettest;

class RepairUnderLoss : public testing::Test {
protected:
    std::string domain() const { return std::to_string(1 + (getpid() + 97) % 200); }
    void TearDown() override {
        stopDroppingUdpPackets();
        std::remove(go_.c_str());
        std::remove(done_.c_str());
    }
    // count samples from a writer with the history of depth (0: KEEP_ALL)
    // over heartbeat periods of 20 s: every one arrives, once and in order,
    // and the writer is acknowledged.
    void everySampleArrives(int count, int depth) {
        std::remove(go_.c_str());
        std::remove(done_.c_str());
        Child reader = spawnChild("rep-reader", {domain(), std::to_string(count), "45000", done_});
        Child writer = spawnChild("rep-writer", {domain(), std::to_string(count), go_, "20000", std::to_string(depth)});
        ASSERT_EQ(lineStarting(reader, "MATCHED", 30000), "MATCHED");
        ASSERT_EQ(lineStarting(writer, "MATCHED", 30000), "MATCHED");
        if (!dropUdpPercent(30)) {
            GTEST_SKIP() << "nft cannot drop datagrams here";
        }
        std::ofstream(go_).put('\n');
        const std::string all = std::to_string(count);
        ASSERT_EQ(lineStarting(reader, "GOT", 60000), "GOT " + all + " ORDERED " + all + " DUPLICATES 0");
        // The reader's last answer may have been lost: the writer hears of it
        // at its next period at the latest.
        stopDroppingUdpPackets();
        EXPECT_EQ(lineStarting(writer, "ACKED", 50000), "ACKED 0");
        std::ofstream(done_).put('\n');
        EXPECT_EQ(writer.wait(30000), 0);
        EXPECT_EQ(reader.wait(30000), 0);
    }
    // The file whose creation tells the writer to start.
    const std::string go_ = "/tmp/ddsc-repair-go-" + std::to_string(getpid());
    // The file whose creation tells the reader to leave.
    const std::string done_ = "/tmp/ddsc-repair-done-" + std::to_string(getpid());
};

// 3,000 samples are twelve windows' worth, each released, repaired and
// acknowledged under a 30% loss that takes heartbeats and acknowledgments
// too. A lost one would leave both sides waiting for the writer's periodic
// heartbeat, 20 s here: a handful of such rounds and the reader gives up
// (45 s). The writer asks again soon while its window holds changes back,
// and the reader says again what a repair settled, so that everything
// arrives, once and in order, without waiting for the period.
TEST_F(RepairUnderLoss, ALostHeartbeatOrAnswerDoesNotStopTheStreamUntilThePeriod) { everySampleArrives(3000, 0); }

// A volatile KEEP_LAST writer lets go of its changes once its reader
// acknowledged them, not before: whatever the drops took is still there to
// repair.
TEST_F(RepairUnderLoss, AVolatileKeepLastWriterRepairsUntilAcknowledged) { everySampleArrives(1000, 1000); }

}  // namespace
