// Samples larger than a datagram between processes: over shared memory each
// goes as one message, while a reader of the same writer over UDP gets it
// in fragments that an independent dissector reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/rtps/Message.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace nettest;

// What the user writer's samples came in, read from a participant's
// capture (pcap of IPv4/UDP frames, each cut at 64 KiB but carrying its
// whole length).
struct Arrivals {
    int frames = 0;           // frames with the user writer's DATA or DATA_FRAG
    int wholeLarge = 0;       // DATA in a message larger than 64 KiB
    int fragments = 0;        // DATA_FRAG
    std::size_t largest = 0;  // the largest such message
};

// User entities (not the builtin ones of discovery) have the top bits of
// their kind clear.
bool isUserEntity(MIGRtpsEntityId id) { return (id & 0xc0u) != 0xc0u; }

Arrivals readCapture(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Arrivals a;
    constexpr std::size_t kFileHeader = 24, kRecordHeader = 16, kIpUdp = 28;
    for (std::size_t at = kFileHeader; at + kRecordHeader <= bytes.size();) {
        std::uint32_t record[4];
        std::memcpy(record, bytes.data() + at, sizeof record);
        const std::size_t kept = record[2];
        const std::size_t whole = record[3] - kIpUdp;
        at += kRecordHeader;
        if (kept < kIpUdp + MIG_RTPS_HEADER_LENGTH || at + kept > bytes.size()) {
            break;
        }
        const std::uint8_t *rtps = bytes.data() + at + kIpUdp;
        MIGRtpsSubmessageIterator it(rtps, kept - kIpUdp);
        bool user = false;
        while (it.hasNext()) {
            MIGRtpsSubmessage s{};
            if (it.next(&s).status != MIG_RTPS_DECODE_OK || (s.id != MIG_RTPS_DATA && s.id != MIG_RTPS_DATA_FRAG) ||
                !isUserEntity(s.u.data.writerId)) {
                continue;
            }
            user = true;
            a.fragments += s.id == MIG_RTPS_DATA_FRAG ? 1 : 0;
            a.wholeLarge += s.id == MIG_RTPS_DATA && whole > 65536 ? 1 : 0;
        }
        if (user) {
            ++a.frames;
            a.largest = std::max(a.largest, whole);
        }
        at += kept;
    }
    return a;
}

class LargeSampleNet : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ddsc-large-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string dir_;
    // Its own domain, so that shared-memory queues (not in the namespace)
    // are not those of a test running beside it.
    const int domain_ = 1 + getpid() % 200;
};

// One writer, a reader over shared memory and one over UDP, samples of
// 64 KiB and 200 KiB: every sample arrives intact at both; over shared
// memory each is one DATA in one message and nothing is fragmented, over
// UDP each goes in fragments within datagrams UDP carries, which tshark
// dissects without a fault.
TEST_F(LargeSampleNet, ASampleCrossesSharedMemoryWholeAndUdpInFragments) {
    constexpr int kCount = 12;
    const std::string sizes = std::to_string(64 * 1024) + "," + std::to_string(200 * 1024);
    const std::string domain = std::to_string(domain_);
    const std::string done = dir_ + "/done";
    const bool tshark = haveTshark();
    if (!tshark && std::getenv("CI") != nullptr) {
        FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    const std::string wire = dir_ + "/udp.pcapng";
    {
        std::unique_ptr<Capture> capture;
        if (tshark) {
            capture = std::make_unique<Capture>(wire, "udp portrange " + std::to_string(firstPortOfDomain(domain_)) +
                                                          "-" + std::to_string(lastPortOfDomain(domain_)));
            ASSERT_TRUE(capture->waitUntilCapturing(20000)) << capture->log();
        }
        Child writer = spawnChild("big-writer", {domain, "2", std::to_string(kCount), sizes, done});
        Child shmem =
            spawnChild("big-reader", {domain, "shmem", std::to_string(kCount), sizes, dir_ + "/shmem.pcap", done});
        Child udp =
            spawnChild("big-reader", {domain, "udpv4", std::to_string(kCount), sizes, dir_ + "/udpv4.pcap", done});
        const std::string expected = "GOT " + std::to_string(kCount) + " INTACT " + std::to_string(kCount);
        EXPECT_EQ(lineStarting(shmem, "GOT", 60000), expected) << "over shared memory";
        EXPECT_EQ(lineStarting(udp, "GOT", 60000), expected) << "over UDP";
        EXPECT_EQ(lineStarting(writer, "ACKED", 60000), "ACKED 0");
        std::ofstream(done) << "done\n";
        EXPECT_EQ(shmem.wait(20000), 0);
        EXPECT_EQ(udp.wait(20000), 0);
        EXPECT_EQ(writer.wait(20000), 0);
        if (capture) {
            capture->stop();
        }
    }
    const Arrivals overShmem = readCapture(dir_ + "/shmem.pcap");
    EXPECT_EQ(overShmem.fragments, 0);
    EXPECT_GE(overShmem.wholeLarge, kCount);
    EXPECT_GT(overShmem.largest, std::size_t{200 * 1024});
    const Arrivals overUdp = readCapture(dir_ + "/udpv4.pcap");
    EXPECT_EQ(overUdp.wholeLarge, 0);
    EXPECT_GE(overUdp.fragments, 2 * kCount);
    EXPECT_LE(overUdp.largest, std::size_t{65507});
    if (!tshark) {
        GTEST_SKIP() << "tshark is not installed: the UDP datagrams were not dissected";
    }
    const std::string decode = tsharkReading(wire);
    const std::string fragments = run(decode + "-Y 'rtps.sm.id == 0x16' -T fields -e frame.number");
    EXPECT_GE(std::count(fragments.begin(), fragments.end(), '\n'), 2 * kCount);
    EXPECT_EQ(tsharkFindings(decode), "");
}

// Samples of megabytes between two processes over shared memory, the
// participants' settings left at their defaults (a ring of 1 MiB to start
// with, fragments of a quarter of it): a reliable reader gets every sample
// of 8 and 16 MiB written back to back, and a best-effort reader every
// sample of 8 MiB of a writer that waits for the last to be taken: the
// ring makes room for a sample's fragments rather than refuse most of them.
TEST_F(LargeSampleNet, SamplesOfMegabytesCrossSharedMemoryWithDefaultSettings) {
    constexpr int kMiB = 1 << 20;
    const struct {
        const char *what;
        std::string sizes;
        int count;
        bool paced;
    } cases[] = {
        {"reliable, written back to back", std::to_string(8 * kMiB) + "," + std::to_string(16 * kMiB), 4, false},
        {"best effort, each written once the last was taken", std::to_string(8 * kMiB), 6, true},
    };
    const std::string domain = std::to_string(domain_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string done = dir_ + "/done-" + std::to_string(c.paced);
        std::vector<std::string> writerArgs{domain, "1", std::to_string(c.count), c.sizes, done};
        std::vector<std::string> readerArgs{domain, "shmem", std::to_string(c.count), c.sizes, "-", done};
        if (c.paced) {
            writerArgs.push_back(dir_);
            readerArgs.push_back(dir_);
        }
        Child reader = spawnChild("big-reader", readerArgs);
        Child writer = spawnChild("big-writer", writerArgs);
        const std::string expected = "GOT " + std::to_string(c.count) + " INTACT " + std::to_string(c.count);
        EXPECT_EQ(lineStarting(reader, "GOT", 90000), expected);
        EXPECT_EQ(lineStarting(writer, "ACKED", 60000), "ACKED 0");
        std::ofstream(done) << "done\n";
        EXPECT_EQ(reader.wait(20000), 0);
        EXPECT_EQ(writer.wait(20000), 0);
    }
}

}  // namespace
