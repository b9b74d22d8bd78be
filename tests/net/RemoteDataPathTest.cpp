// Keyed data between two processes: a writer process and a reader process,
// each told of the other's endpoint through the core's remote-endpoint hook
// (RemoteDataRoles.h), over UDPv4 and shared memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace nettest;

// What the reader process saw.
struct Seen {
    std::map<std::string, std::vector<int>> values;  // per key, in arrival order
    std::vector<std::string> disposed;
    std::vector<std::string> unregistered;
    int lost = -1;
    bool ended = false;
    std::vector<int> big;  // 1 per intact big sample
    int torn = 0;          // padded values that came cut or changed
    int received = -1;     // changes that came from the writer
    std::size_t total() const {
        std::size_t n = 0;
        for (const auto &[key, v] : values) {
            n += v.size();
        }
        return n;
    }
};

struct Exchange {
    const char *kind;
    bool reliable;
    bool durable;
    int count;
    int bigBytes = 0;
    int padBytes = 0;
    std::string filter = "";
};

class RemoteDataPath : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ddsc-remote-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        stopDroppingUdpPackets();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts both processes (the reader after the writer has written when
    // the run is durable) and collects what the reader printed.
    Seen exchange(const Exchange &run) {
        const std::string domain = std::to_string(domain_);
        const std::vector<std::string> args{dir_,
                                            domain,
                                            run.kind,
                                            run.reliable ? "1" : "0",
                                            run.durable ? "1" : "0",
                                            std::to_string(run.count),
                                            "0",
                                            std::to_string(run.bigBytes),
                                            "automatic",
                                            std::to_string(run.padBytes),
                                            run.filter};
        Child writer = spawnChild("dds-writer", args);
        if (run.durable) {
            // The reader comes once the writer's history is written: the
            // writer has published itself by then.
            EXPECT_TRUE(awaitFile((dir_ + "/writer").c_str(), std::chrono::seconds(30)));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        Child reader = spawnChild("dds-reader", args);
        Seen seen;
        for (std::string line = reader.readLine(30000); !line.empty(); line = reader.readLine(30000)) {
            std::istringstream in(line);
            std::string word, key;
            in >> word >> key;
            if (word == "GOT") {
                int value = -1;
                std::string mark;
                in >> value >> mark;
                seen.values[key].push_back(value);
                seen.torn += mark == "TORN" ? 1 : 0;
            } else if (word == "BIG") {
                seen.big.push_back(std::atoi(key.c_str()));
            } else if (word == "DISPOSED") {
                seen.disposed.push_back(key);
            } else if (word == "UNREGISTERED") {
                seen.unregistered.push_back(key);
            } else if (word == "RECEIVED") {
                seen.received = std::atoi(key.c_str());
            } else if (word == "LOST") {
                seen.lost = std::atoi(key.c_str());
            } else if (word == "END") {
                seen.ended = true;
                break;
            }
        }
        EXPECT_EQ(reader.wait(10000), 0);
        EXPECT_EQ(writer.wait(10000), 0);
        // One take may hold several instances, in the cache's order.
        std::sort(seen.disposed.begin(), seen.disposed.end());
        return seen;
    }

    std::string dir_;
    // Its own domain, so that shared-memory queues (not in the namespace)
    // are not those of a test running beside it.
    const int domain_ = 1 + getpid() % 200;
    // The domain's ports.
    unsigned firstPort() const { return 7400u + 250u * static_cast<unsigned>(domain_); }
};

// Every key's values came in the order they were written, none twice.
void expectOrdered(const Seen &seen) {
    for (const auto &[key, values] : seen.values) {
        for (std::size_t i = 1; i < values.size(); ++i) {
            EXPECT_LT(values[i - 1], values[i]) << key << " at " << i;
        }
    }
}

// Without loss, best effort delivers every sample, in order per instance,
// and the dispose and unregister that follow. (Fewer messages than a
// shared-memory queue holds, so that a busy machine loses none.)
TEST_F(RemoteDataPath, BestEffortKeyedSamplesDisposeAndUnregisterArriveInOrder) {
    for (const char *kind : {"udpv4", "shmem"}) {
        SCOPED_TRACE(kind);
        const Seen seen = exchange({kind, false, false, 60});
        ASSERT_TRUE(seen.ended);
        EXPECT_EQ(seen.total(), 60u);
        for (const char *key : {"k0", "k1", "k2"}) {
            const auto it = seen.values.find(key);
            ASSERT_NE(it, seen.values.end()) << key;
            ASSERT_EQ(it->second.size(), 20u) << key;
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(it->second[static_cast<std::size_t>(i)], i) << key;
            }
        }
        EXPECT_EQ(seen.disposed, (std::vector<std::string>{"k0", "k9"}));
        EXPECT_EQ(seen.unregistered, std::vector<std::string>{"k1"});
        EXPECT_EQ(seen.lost, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        std::filesystem::create_directory(dir_);
    }
}

// Datagrams dropped on the way: best effort never delivers out of order,
// and what it skipped is reported as lost.
TEST_F(RemoteDataPath, BestEffortUnderLossReportsLostSamplesAndKeepsOrder) {
    if (!dropUdpPackets(firstPort(), firstPort() + 249, 10)) {
        GTEST_SKIP() << "nftables is not available in this namespace";
    }
    const Seen seen = exchange({"udpv4", false, false, 600});
    expectOrdered(seen);
    EXPECT_GT(seen.total(), 0u);
    EXPECT_LT(seen.total(), 600u);
    EXPECT_GT(seen.lost, 0);
}

// Reliably, with one datagram in ten dropped on the way: every sample
// arrives, in order per instance, a 1 MiB sample through fragments, and the
// dispose and unregister after them.
TEST_F(RemoteDataPath, ReliableDeliversEverySampleInOrderDespiteLoss) {
    if (!dropUdpPackets(firstPort(), firstPort() + 249, 10)) {
        GTEST_SKIP() << "nftables is not available in this namespace";
    }
    const Seen seen = exchange({"udpv4", true, false, 600, 1 << 20});
    ASSERT_TRUE(seen.ended);
    EXPECT_EQ(seen.total(), 600u);
    EXPECT_EQ(seen.big, std::vector<int>{1});
    for (const auto &[key, values] : seen.values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], static_cast<int>(i)) << key;
        }
    }
    EXPECT_EQ(seen.disposed, (std::vector<std::string>{"k0", "k9"}));
    EXPECT_EQ(seen.unregistered, std::vector<std::string>{"k1"});
    EXPECT_EQ(seen.lost, 0);
}

// A reliable stream of samples larger than a datagram, written as fast as
// the writer may (KEEP_ALL: it waits for acknowledgments), completes over
// UDP: every sample arrives whole and in order, then the dispose and
// unregister. Both transports, for the same reason.
TEST_F(RemoteDataPath, ReliableStreamOfLargeSamplesCompletes) {
    for (const char *kind : {"udpv4", "shmem"}) {
        SCOPED_TRACE(kind);
        const Seen seen = exchange({kind, true, false, 300, 0, 64 * 1024});
        ASSERT_TRUE(seen.ended);
        EXPECT_EQ(seen.total(), 300u);
        EXPECT_EQ(seen.torn, 0);
        for (const auto &[key, values] : seen.values) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i], static_cast<int>(i)) << key;
            }
        }
        EXPECT_EQ(seen.unregistered, std::vector<std::string>{"k1"});
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        std::filesystem::create_directory(dir_);
    }
}

// A reliable writer that runs ahead of its reader sends several changes to
// a datagram: a burst over UDP arrives in fewer datagrams than it has
// samples, every sample once and in order per instance, and an independent
// dissector reads every datagram as well-formed RTPS.
TEST_F(RemoteDataPath, ABurstSharesDatagramsThatADissectorReads) {
    if (!haveTshark()) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    const std::string file = dir_ + "/capture.pcapng";
    constexpr int kCount = 3000;
    Seen seen;
    {
        Capture capture(file, "udp portrange " + std::to_string(firstPort()) + "-" + std::to_string(firstPort() + 249));
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        seen = exchange({"udpv4", true, false, kCount});
        capture.stop();
    }
    ASSERT_TRUE(seen.ended);
    EXPECT_EQ(seen.total(), static_cast<std::size_t>(kCount));
    expectOrdered(seen);
    const std::string decode = tsharkReading(file);
    const std::vector<CapturedFrame> frames = capturedFrames(file, "rtps.sm.id == 0x15");
    std::size_t data = 0;
    for (const CapturedFrame &frame : frames) {
        data += frame.count("0x15");
    }
    EXPECT_GE(data, static_cast<std::size_t>(kCount));
    // How far the writer gets ahead depends on the machine's speed (the
    // engine's own test counts datagrams exactly): here, that some share.
    EXPECT_LT(frames.size(), data) << frames.size() << " datagrams carried " << data << " DATA";
    EXPECT_EQ(tsharkFindings(decode), "");
}

// A reader of another process on a content-filtered topic gets from the
// writer only the samples that pass its filter (the others are skipped with
// GAPs, so the reliable stream goes on), plus the dispose and unregister.
TEST_F(RemoteDataPath, WriterFiltersForARemoteFilteredReader) {
    const Seen seen = exchange({"udpv4", true, false, 60, 0, 0, "not k2"});
    ASSERT_TRUE(seen.ended);
    EXPECT_EQ(seen.values.count("k2"), 0u);
    for (const char *key : {"k0", "k1"}) {
        const auto it = seen.values.find(key);
        ASSERT_NE(it, seen.values.end()) << key;
        ASSERT_EQ(it->second.size(), 20u) << key;
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(it->second[static_cast<std::size_t>(i)], i) << key;
        }
    }
    EXPECT_EQ(seen.unregistered, std::vector<std::string>{"k1"});
    // 40 samples, the disposes of k9 and k0 and the unregister of k1: the
    // 20 samples of k2 never left the writer.
    EXPECT_EQ(seen.received, 43);
}

// A reliable TRANSIENT_LOCAL reader of another process that comes after the
// writes receives the writer's history.
TEST_F(RemoteDataPath, LateDurableReaderReceivesTheHistory) {
    const Seen seen = exchange({"udpv4", true, true, 30});
    ASSERT_TRUE(seen.ended);
    expectOrdered(seen);
    EXPECT_EQ(seen.total(), 30u);
    EXPECT_EQ(seen.disposed, (std::vector<std::string>{"k0", "k9"}));
    EXPECT_EQ(seen.unregistered, std::vector<std::string>{"k1"});
}

}  // namespace

namespace {

// The writer process killed outright: its reader sees it lose liveliness
// within the lease, and not before (the participant's automatic messages
// keep an idle writer alive), in its status and in the matched
// publication's.
TEST_F(RemoteDataPath, KilledWriterLosesLivelinessWithinItsLease) {
    const std::vector<std::string> args{dir_, std::to_string(domain_), "udpv4", "1", "0", "9", "500"};
    Child writer = spawnChild("dds-writer", args);
    Child reader = spawnChild("dds-reader", args);
    std::string line;
    do {
        line = reader.readLine(30000);
    } while (!line.empty() && line.rfind("ALIVE", 0) != 0);
    ASSERT_EQ(line, "ALIVE 1 alive");
    // Three leases without data: still alive.
    EXPECT_EQ(reader.readLine(1500), "");
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    line = reader.readLine(15000);
    const auto noticed = std::chrono::steady_clock::now();
    EXPECT_EQ(line, "NOT_ALIVE 0 1 lost");
    EXPECT_LT(noticed - killed, std::chrono::milliseconds(2500));
    EXPECT_EQ(reader.wait(10000), 0);
    writer.wait(1000);
}

// A manual writer (by participant or by topic) whose application stops
// asserting loses its liveliness one lease later, though its process runs
// on; while it asserted, it stayed alive.
TEST_F(RemoteDataPath, ManualWriterThatStopsAssertingLosesLiveliness) {
    for (const char *kind : {"participant", "topic"}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> args{dir_, std::to_string(domain_), "udpv4", "1", "0", "9", "500", "0", kind};
        Child writer = spawnChild("dds-writer", args);
        Child reader = spawnChild("dds-reader", args);
        std::string line;
        do {
            line = reader.readLine(30000);
        } while (!line.empty() && line.rfind("ALIVE", 0) != 0);
        ASSERT_EQ(line, "ALIVE 1 alive");
        do {
            line = writer.readLine(30000);
        } while (!line.empty() && line != "STOPPED");
        ASSERT_EQ(line, "STOPPED");
        const auto stopped = std::chrono::steady_clock::now();
        line = reader.readLine(15000);
        const auto noticed = std::chrono::steady_clock::now();
        EXPECT_EQ(line, "NOT_ALIVE 0 1 lost");
        // Not before the assertions stopped (a line already waiting would
        // come at once), and within the lease after them.
        EXPECT_GT(noticed - stopped, std::chrono::milliseconds(200));
        EXPECT_LT(noticed - stopped, std::chrono::milliseconds(2500));
        EXPECT_EQ(reader.wait(10000), 0);
        EXPECT_EQ(writer.wait(10000), 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        std::filesystem::create_directory(dir_);
    }
}

}  // namespace
