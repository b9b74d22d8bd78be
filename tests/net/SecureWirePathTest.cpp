// Secure participants of two processes: they authenticate each other over
// the secure builtin channels before their endpoints are discovered, their
// samples cross the wire transformed and reach the reader restored, and a
// refused endpoint or a failed authentication keeps them apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace nettest;

constexpr const char *kMarker = "confidential-";

// Everything a role printed, once it ended.
struct Report {
    int matched = -1;
    int participants = -1;
    int requests = -1, replies = -1, processed = -1;
    int handlesLeft = -1, tokensLeft = -1;
    std::vector<std::string> got;
    int status = -2;
};

Report collect(Child &child) {
    Report r;
    // Until the child closes its output (its log may print empty lines),
    // or a minute passes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((child.output >= 0 || !child.pending.empty()) && std::chrono::steady_clock::now() < until) {
        const std::string line = child.readLine(1000);
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "MATCHED") {
            in >> r.matched;
        } else if (word == "PARTICIPANTS") {
            in >> r.participants;
        } else if (word == "CALLS") {
            in >> r.requests >> r.replies >> r.processed;
        } else if (word == "LEFT") {
            in >> r.handlesLeft >> r.tokensLeft;
        } else if (word == "GOT") {
            r.got.push_back(line.substr(4));
        }
    }
    r.status = child.wait(10000);
    return r;
}

struct Exchange {
    int count = 0;
    int waitMs = 20000;
    std::string readerDeny = "-";
    std::string writerFail = "-";
};

std::pair<Report, Report> exchange(const Exchange &run) {
    auto args = [&](const std::string &deny, const std::string &fail) {
        return std::vector<std::string>{"5", std::to_string(run.count), std::to_string(run.waitMs),
                                        DDS_C_TEST_SECURITY_PLUGIN, deny, fail};
    };
    Child writer = spawnChild("sec-writer", args("-", run.writerFail));
    Child reader = spawnChild("sec-reader", args(run.readerDeny, "-"));
    Report r = collect(reader);
    Report w = collect(writer);
    return {w, r};
}

// Each side gave back every handle and token it got from its suite.
void expectBalanced(const Report &r, const char *side) {
    EXPECT_EQ(r.status, 0) << side;
    EXPECT_EQ(r.handlesLeft, 0) << side;
    EXPECT_EQ(r.tokensLeft, 0) << side;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the bytes hold the marker XOR some one-octet key (the test
// suite's transformation; the key is the writer participant's).
bool holdsMarkerUnderSomeKey(const std::string &bytes) {
    const std::string marker(kMarker);
    for (int key = 1; key < 256; ++key) {
        std::string x = marker;
        for (char &c : x) {
            c = static_cast<char>(c ^ key);
        }
        if (bytes.find(x) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SecureWirePath, PeersAuthenticateAndSamplesCrossTransformed) {
    const bool tshark = haveTshark();
    char pattern[] = "/tmp/ddsc-secure-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::unique_ptr<Capture> capture;
    if (tshark) {
        capture = std::make_unique<Capture>(dir + "/all.pcap", "udp");
        ASSERT_TRUE(capture->waitUntilCapturing(20000)) << capture->log();
    }
    constexpr int kCount = 6;
    auto [w, r] = exchange(Exchange{kCount});
    if (capture != nullptr) {
        capture->stop();
    }

    EXPECT_EQ(w.matched, 1);
    EXPECT_EQ(r.matched, 1);
    std::vector<std::string> expected;
    for (int i = 0; i < kCount; ++i) {
        expected.push_back("k" + std::to_string(i % 3) + " " + kMarker + std::to_string(i));
    }
    std::sort(r.got.begin(), r.got.end());  // taken instance by instance
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(r.got, expected);
    // One handshake: one side began, the other replied, the first
    // processed the reply.
    EXPECT_EQ(w.requests + r.requests, 1);
    EXPECT_EQ(w.replies + r.replies, 1);
    EXPECT_EQ(w.processed + r.processed, 1);
    expectBalanced(w, "writer");
    expectBalanced(r, "reader");

    if (tshark) {
        // What tshark dissects as RTPS holds the samples transformed, never
        // in the clear.
        int status = 0;
        run("tshark -r " + dir + "/all.pcap -Y rtps -w " + dir + "/rtps.pcap", &status);
        const std::string rtps = readFile(dir + "/rtps.pcap");
        ASSERT_FALSE(rtps.empty());
        EXPECT_EQ(rtps.find(kMarker), std::string::npos);
        EXPECT_TRUE(holdsMarkerUnderSomeKey(rtps));
        const std::string handshakes = run("tshark -r " + dir + "/all.pcap -Y \"rtps.sm.rdEntityId == 0x000201c4\"");
        EXPECT_NE(handshakes.find("RTPS"), std::string::npos) << handshakes;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(SecureWirePath, ARefusedRemoteEndpointIsNotMatched) {
    auto [w, r] = exchange(Exchange{3, 6000, "SecureFruit", "-"});
    // They authenticated each other (the access check comes after), but the
    // reader's access control refuses the writer.
    EXPECT_EQ(w.requests + r.requests, 1);
    EXPECT_EQ(w.processed + r.processed, 1);
    EXPECT_EQ(r.matched, 0);
    EXPECT_TRUE(r.got.empty());
    expectBalanced(w, "writer");
    expectBalanced(r, "reader");
}

TEST(SecureWirePath, AParticipantThatFailsAuthenticationIsNeverMet) {
    auto [w, r] = exchange(Exchange{3, 5000, "-", "validate_remote_identity"});
    // Each hears of the other, but no handshake completes and no endpoint
    // of the other is discovered.
    EXPECT_EQ(w.replies + r.replies, 0);
    EXPECT_EQ(w.processed + r.processed, 0);
    EXPECT_EQ(w.matched, 0);
    EXPECT_EQ(r.matched, 0);
    expectBalanced(w, "writer");
    expectBalanced(r, "reader");
}

}  // namespace
