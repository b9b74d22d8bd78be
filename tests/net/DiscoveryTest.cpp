// Two processes of ours that know nothing of each other find each other by
// discovery on the wire (DiscoveryRoles.h): they match, exchange keyed
// data, report incompatible QoS, and lose each other when one goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

class Discovery : public testing::Test {
protected:
    // Its own domain, so that shared-memory queues are not those of a test
    // running beside it.
    std::string domain() const { return std::to_string(1 + getpid() % 200); }

    std::vector<std::string> args(const char *mode, int count, bool incompatible, int leaseMs) const {
        return {domain(), mode, std::to_string(count), incompatible ? "1" : "0", std::to_string(leaseMs)};
    }
};

// The next line that starts with word (empty when none came in time).
std::string lineStarting(Child &child, const std::string &word, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        const std::string line = child.readLine(timeoutMs);
        if (line.empty() || line.rfind(word, 0) == 0) {
            return line;
        }
    }
    return "";
}

// In every configuration the reader gets every sample, in order per
// instance, learns the writer's participant with our vendor id, and the
// writer sees the reader go at once when it is deleted (well within the
// default lease of 100 s).
TEST_F(Discovery, DiscoverMatchAndExchangeKeyedDataInEveryConfiguration) {
    for (const char *mode : {"default", "unicast", "loopback", "shmem"}) {
        SCOPED_TRACE(mode);
        const int count = 30;
        Child writer = spawnChild("disc-writer", args(mode, count, false, 0));
        Child reader = spawnChild("disc-reader", args(mode, count, false, 0));
        EXPECT_EQ(lineStarting(writer, "MATCHED", 20000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "PEER", 5000), "PEER " + domain() + " 01fe");
        std::map<std::string, std::vector<int>> got;
        for (int i = 0; i < count; ++i) {
            const std::string line = lineStarting(reader, "GOT", 20000);
            ASSERT_FALSE(line.empty()) << "after " << i << " samples";
            std::istringstream in(line);
            std::string word, key;
            int value = -1;
            in >> word >> key >> value;
            got[key].push_back(value);
        }
        for (const auto &[key, values] : got) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i], static_cast<int>(i)) << key;
            }
        }
        EXPECT_EQ(reader.wait(20000), 0);
        const auto readerGone = Clock::now();
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
        EXPECT_LT(Clock::now() - readerGone, std::chrono::seconds(5));
        EXPECT_EQ(writer.wait(20000), 0);
    }
}

// A best-effort writer and a reliable reader of two processes: each side
// reports the incompatibility.
TEST_F(Discovery, IncompatibleQosIsReportedOnBothSides) {
    Child writer = spawnChild("disc-writer", args("default", 0, true, 0));
    Child reader = spawnChild("disc-reader", args("default", 0, true, 0));
    EXPECT_EQ(lineStarting(writer, "INCOMPATIBLE", 25000), "INCOMPATIBLE 1");
    EXPECT_EQ(lineStarting(reader, "INCOMPATIBLE", 25000), "INCOMPATIBLE 1");
    EXPECT_EQ(writer.wait(20000), 0);
    EXPECT_EQ(reader.wait(20000), 0);
}

// A writer that takes no unknown peers and has none refuses the reader's
// announcements; once it adds the loopback peer at run time it announces
// itself there at once, takes the reader's answer, and they match.
TEST_F(Discovery, APeerAddedAtRunTimeIsAnnouncedToAndAccepted) {
    Child writer = spawnChild("disc-writer", args("strict", 3, false, 0));
    Child reader = spawnChild("disc-reader", args("unicast", 3, false, 0));
    EXPECT_EQ(lineStarting(writer, "PARTICIPANTS", 20000), "PARTICIPANTS 0");
    EXPECT_EQ(lineStarting(writer, "MATCHED", 20000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "MATCHED", 20000), "MATCHED");
    EXPECT_EQ(reader.wait(20000), 0);
    EXPECT_EQ(lineStarting(writer, "UNMATCHED", 20000), "UNMATCHED");
    EXPECT_EQ(writer.wait(20000), 0);
}

// A peer killed outright announces nothing: it is lost when its
// participant lease runs out, with its endpoints. (Over UDP: a killed
// process leaves no shared-memory queue behind for later tests.)
TEST_F(Discovery, KilledPeerIsLostWithinItsLease) {
    const int leaseMs = 2000;
    Child writer = spawnChild("disc-writer", args("unicast", 3, false, leaseMs));
    Child reader = spawnChild("disc-reader", args("unicast", 3, false, leaseMs));
    ASSERT_EQ(lineStarting(reader, "WAITING", 30000), "WAITING");
    const auto killed = Clock::now();
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    EXPECT_EQ(lineStarting(reader, "PEER_LOST", 20000), "PEER_LOST 0");
    const auto noticed = Clock::now();
    EXPECT_LT(noticed - killed, std::chrono::milliseconds(leaseMs + 2000));
    EXPECT_GT(noticed - killed, std::chrono::milliseconds(leaseMs / 2));
    EXPECT_EQ(reader.wait(20000), 0);
    writer.wait(1000);
}

}  // namespace

namespace {

// Everything two participants exchange while they discover each other,
// match and exchange data (UDP over loopback: what a dissector can see)
// dissects without a malformed packet or an error-level finding, and holds
// the participant, publication and subscription announcements.
TEST_F(Discovery, EveryPacketTwoParticipantsExchangeDissectsWithoutError) {
    if (!haveTshark()) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    char dir[] = "/tmp/discwireXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/capture.pcapng";
    const unsigned first = 7400u + 250u * static_cast<unsigned>(std::stoi(domain()));
    {
        Capture capture(file, "udp portrange " + std::to_string(first) + "-" + std::to_string(first + 249));
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        Child writer = spawnChild("disc-writer", args("unicast", 10, false, 0));
        Child reader = spawnChild("disc-reader", args("unicast", 10, false, 0));
        EXPECT_EQ(lineStarting(writer, "UNMATCHED", 30000), "UNMATCHED");
        EXPECT_EQ(reader.wait(20000), 0);
        EXPECT_EQ(writer.wait(20000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        capture.stop();
    }
    const std::string decode = "tshark -r " + file + " --enable-heuristic rtps_udp ";
    const auto frames = [&](const std::string &filter) {
        const std::string out = run(decode + "-Y '" + filter + "' -T fields -e frame.number");
        return std::count(out.begin(), out.end(), '\n');
    };
    EXPECT_EQ(frames("udp"), frames("rtps"));
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000100c2"), 0);
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000003c2"), 0);
    EXPECT_GT(frames("rtps.sm.wrEntityId == 0x000004c2"), 0);
    int status = -1;
    const std::string findings = run(
        decode + "-Y '_ws.malformed || _ws.expert.severity >= error' -T fields -e frame.number -e _ws.expert.message",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(findings, "");
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
