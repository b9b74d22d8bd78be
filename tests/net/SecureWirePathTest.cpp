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
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

constexpr const char *kMarker = "confidential-";

// Everything a role printed, once it ended.
struct Report {
    int matched = -1;
    int participants = -1;
    int requests = -1, replies = -1, processed = -1;
    int handlesLeft = -1, tokensLeft = -1;
    int tokensApplied = -1;                  // crypto tokens of the peer taken by the suite
    int revised = -1;                        // the writer's key renewal's return code
    int revisions = -1;                      // key revisions of the peer taken by the suite
    std::vector<std::string> endpointCalls;  // crypto registrations of writers and readers, in order
    int endpointTokensMade = -1, endpointTokensTaken = -1;
    int unregisteredOnUnmatch = -1;  // the reader's remote writer handles given back once unmatched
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
        } else if (word == "TOKENS") {
            in >> r.tokensApplied;
        } else if (word == "REVISED") {
            in >> r.revised;
        } else if (word == "REVISIONS") {
            in >> r.revisions;
        } else if (word == "LEFT") {
            in >> r.handlesLeft >> r.tokensLeft;
        } else if (word == "UNMATCHED_UNREGISTERED") {
            in >> r.unregisteredOnUnmatch;
        } else if (word == "ENDPOINT_TOKENS") {
            in >> r.endpointTokensMade >> r.endpointTokensTaken;
        } else if (word == "ENDPOINTS") {
            for (std::string call; in >> call;) {
                r.endpointCalls.push_back(call);
            }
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
    std::string protectedTopic = "-";  // its endpoints protect their submessages
    bool bestEffortWriter = false;     // the reader does not accept it
    bool revise = false;               // the writer renews its keys halfway
};

struct Children {
    Child writer, reader;
};

Children spawnPair(const Exchange &run) {
    auto args = [&](const std::string &deny, const std::string &fail) {
        return std::vector<std::string>{
            "5",  std::to_string(run.count), std::to_string(run.waitMs), DDS_C_TEST_SECURITY_PLUGIN, deny,
            fail, run.protectedTopic};
    };
    // Built in place: a Child is not copied.
    std::vector<std::string> writerArgs = args("-", run.writerFail);
    writerArgs.push_back(run.bestEffortWriter ? "best-effort" : "reliable");
    std::vector<std::string> readerArgs = args(run.readerDeny, "-");
    if (run.revise) {
        readerArgs.push_back("reliable");
        writerArgs.push_back("revise");
        readerArgs.push_back("revise");
    }
    return Children{spawnChild("sec-writer", writerArgs), spawnChild("sec-reader", readerArgs)};
}

std::pair<Report, Report> exchange(const Exchange &run) {
    Children c = spawnPair(run);
    Report r = collect(c.reader);
    Report w = collect(c.writer);
    return {w, r};
}

// Each side gave back every handle and token it got from its suite.
void expectBalanced(const Report &r, const char *side) {
    EXPECT_EQ(r.status, 0) << side;
    EXPECT_EQ(r.handlesLeft, 0) << side;
    EXPECT_EQ(r.tokensLeft, 0) << side;
}

// Each side registered its endpoint, then the matched remote one with it
// (once, however often the match was weighed), and gave them back in the
// reverse order; each made its endpoint's tokens for the other once and
// took the other's once, whichever side matched first.
void expectEndpointsRegistered(const Report &w, const Report &r) {
    EXPECT_EQ(w.endpointTokensMade, 1);
    EXPECT_EQ(w.endpointTokensTaken, 1);
    EXPECT_EQ(r.endpointTokensMade, 1);
    EXPECT_EQ(r.endpointTokensTaken, 1);
    // A local endpoint's pre-unregistration comes before its pairs go.
    const std::vector<std::string> writer{"register_local_datawriter", "register_matched_remote_datareader",
                                          "preunregister_datawriter", "unregister_datareader", "unregister_datawriter"};
    const std::vector<std::string> reader{"register_local_datareader", "register_matched_remote_datawriter",
                                          "unregister_datawriter", "preunregister_datareader", "unregister_datareader"};
    EXPECT_EQ(w.endpointCalls, writer);
    EXPECT_EQ(r.endpointCalls, reader);
    EXPECT_EQ(r.unregisteredOnUnmatch, 1);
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

// Drops, inside the test's namespace, every datagram whose first DATA comes
// from the given secure builtin writer: its entity id is read at a fixed
// octet of the UDP payload (header 20, INFO_DST 16, then the DATA's ids;
// the volatile writer's engine puts an INFO_TS of 4 before its DATA).
// False outside a namespace or without nft.
constexpr unsigned kStatelessWriterIdAt = 20 + 16 + 12;
constexpr unsigned kVolatileWriterIdAt = 20 + 16 + 4 + 12;

bool dropDatagramsOfWriter(unsigned writerIdAt, const char *entityId) {
    const char *flag = std::getenv("DDS_C_IN_NETNS");
    if (flag == nullptr || std::string(flag) != "1") {
        return false;
    }
    const std::string bits = std::to_string((8 + writerIdAt) * 8);
    const std::string rule =
        "nft add table inet ddsctest && "
        "nft add chain inet ddsctest out '{ type filter hook output priority 0; }' && "
        "nft add rule inet ddsctest out meta l4proto udp @th," +
        bits + ",32 " + entityId + " counter drop";
    return std::system(("command -v nft >/dev/null 2>&1 && " + rule + " 2>/dev/null").c_str()) == 0;
}

// What the rule above dropped so far.
int droppedDatagrams() {
    int status = 0;
    const std::string listing = run("nft list table inet ddsctest", &status);
    const std::size_t at = listing.find("counter packets ");
    return at == std::string::npos ? -1 : std::atoi(listing.c_str() + at + 16);
}

std::vector<std::string> expectedSamples(int count) {
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        expected.push_back("k" + std::to_string(i % 3) + " " + kMarker + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Every sample reached the reader, and each side gave back what it got.
void expectDelivered(Report &w, Report &r, int count) {
    std::sort(r.got.begin(), r.got.end());  // taken instance by instance
    EXPECT_EQ(r.got, expectedSamples(count));
    expectBalanced(w, "writer");
    expectBalanced(r, "reader");
}

// An exchange during which the datagrams of one secure builtin writer are
// lost until whileLost returns.
struct LossRun {
    bool ran = false;
    int dropped = -1;
    Report w, r;
};

LossRun exchangeWithLoss(unsigned writerIdAt, const char *entityId, const Exchange &run,
                         const std::function<void(Children &)> &whileLost) {
    LossRun out;
    if (!dropDatagramsOfWriter(writerIdAt, entityId)) {
        return out;
    }
    out.ran = true;
    Children c = spawnPair(run);
    // The loss lasts from the first datagram dropped, not from the start:
    // on a loaded machine the children may take seconds to get that far.
    ddstest::waitFor([] { return droppedDatagrams() >= 1; }, std::chrono::seconds(20));
    whileLost(c);
    out.dropped = droppedDatagrams();
    stopDroppingUdpPackets();
    out.r = collect(c.reader);
    out.w = collect(c.writer);
    return out;
}

// Whether the child prints a line that begins with what within seconds
// (every line it prints meanwhile is read).
bool printsWithin(Child &child, int seconds, const char *what) {
    bool printed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (auto left = until - std::chrono::steady_clock::now(); left.count() > 0;
         left = until - std::chrono::steady_clock::now()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
        printed |= child.readLine(static_cast<int>(ms) + 1).rfind(what, 0) == 0;
    }
    return printed;
}

// The exchange while tshark captures every datagram (when there is a
// tshark); inspect gets the capture's directory once the exchange is over.
std::pair<Report, Report> exchangeCaptured(const Exchange &run,
                                           const std::function<void(const std::string &)> &inspect) {
    const bool tshark = haveTshark();
    char pattern[] = "/tmp/ddsc-secure-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ADD_FAILURE() << "no capture directory";
        return exchange(run);
    }
    const std::string dir = pattern;
    std::unique_ptr<Capture> capture;
    if (tshark) {
        capture = std::make_unique<Capture>(dir + "/all.pcap", "udp");
        EXPECT_TRUE(capture->waitUntilCapturing(20000)) << capture->log();
    }
    auto reports = exchange(run);
    if (capture != nullptr) {
        capture->stop();
        inspect(dir);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return reports;
}

// What tshark shows of the capture for a display filter.
std::string shown(const std::string &dir, const std::string &filter) {
    return run("tshark -r " + dir + "/all.pcap -Y \"" + filter + "\"");
}

// Submessages of the user writer and reader that tshark can read.
constexpr const char *kReadableUserSubmessages =
    "rtps.sm.wrEntityId.entityKind == 0x02 || rtps.sm.wrEntityId.entityKind == 0x03";

TEST(SecureWirePath, PeersAuthenticateAndSamplesCrossTransformed) {
    constexpr int kCount = 6;
    auto [w, r] = exchangeCaptured(Exchange{kCount}, [](const std::string &dir) {
        // What tshark dissects as RTPS holds the samples transformed, never
        // in the clear.
        int status = 0;
        run("tshark -r " + dir + "/all.pcap -Y rtps -w " + dir + "/rtps.pcap", &status);
        const std::string rtps = readFile(dir + "/rtps.pcap");
        ASSERT_FALSE(rtps.empty());
        EXPECT_EQ(rtps.find(kMarker), std::string::npos);
        EXPECT_TRUE(holdsMarkerUnderSomeKey(rtps));
        const std::string handshakes = shown(dir, "rtps.sm.rdEntityId == 0x000201c4");
        EXPECT_NE(handshakes.find("RTPS"), std::string::npos) << handshakes;
        // The peers protect their messages: what is not discovery, the
        // handshake or the key exchange goes inside SRTPS_PREFIX, and no
        // submessage of a user writer or of endpoint discovery is readable.
        const std::string protectedOnes = shown(dir, "rtps.sm.id == 0x33");
        EXPECT_NE(protectedOnes.find("RTPS"), std::string::npos) << protectedOnes;
        const std::string readable = shown(dir, std::string(kReadableUserSubmessages) +
                                                    " || rtps.sm.wrEntityId == 0x000003c2 || "
                                                    "rtps.sm.wrEntityId == 0x000004c2");
        EXPECT_EQ(readable.find("RTPS"), std::string::npos) << readable;
    });

    EXPECT_EQ(w.matched, 1);
    EXPECT_EQ(r.matched, 1);
    // One handshake: one side began, the other replied, the first
    // processed the reply.
    EXPECT_EQ(w.requests + r.requests, 1);
    EXPECT_EQ(w.replies + r.replies, 1);
    EXPECT_EQ(w.processed + r.processed, 1);
    // Each took the other's crypto tokens once.
    EXPECT_EQ(w.tokensApplied, 1);
    EXPECT_EQ(r.tokensApplied, 1);
    expectEndpointsRegistered(w, r);
    expectDelivered(w, r, kCount);
}

// The user endpoints' attributes protect their submessages and the
// participants leave their messages plain: every DATA, HEARTBEAT, GAP and
// ACKNACK of those endpoints crosses as SEC_PREFIX, SEC_BODY and
// SEC_POSTFIX, and the reader still gets every sample.
TEST(SecureWirePath, SubmessagesOfProtectedEndpointsCrossAsSecureSubmessages) {
    constexpr int kCount = 4;
    Exchange exchangeRun{kCount};
    exchangeRun.protectedTopic = "SecureFruit";
    auto [w, r] = exchangeCaptured(exchangeRun, [](const std::string &dir) {
        EXPECT_EQ(readFile(dir + "/all.pcap").find(kMarker), std::string::npos);
        const std::string secure = shown(dir, "rtps.sm.id == 0x31");
        EXPECT_NE(secure.find("RTPS"), std::string::npos) << secure;
        EXPECT_EQ(shown(dir, "rtps.sm.id == 0x33").find("RTPS"), std::string::npos);
        const std::string readable = shown(dir, kReadableUserSubmessages);
        EXPECT_EQ(readable.find("RTPS"), std::string::npos) << readable;
        // Endpoint discovery is not protected here: it announces the
        // protection.
        const std::string discovery = shown(dir, "rtps.sm.wrEntityId == 0x000003c2");
        EXPECT_NE(discovery.find("RTPS"), std::string::npos) << discovery;
    });
    EXPECT_EQ(w.matched, 1);
    EXPECT_EQ(r.matched, 1);
    expectEndpointsRegistered(w, r);
    expectDelivered(w, r, kCount);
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

// A writer whose suite cannot register the matched reader shares no keys
// with it: it does not match, and what it registered goes back.
TEST(SecureWirePath, AReaderThatCannotBeRegisteredIsNotMatched) {
    auto [w, r] = exchange(Exchange{3, 5000, "-", "register_matched_remote_datareader"});
    EXPECT_EQ(w.requests + r.requests, 1);
    EXPECT_EQ(w.matched, 0);
    EXPECT_TRUE(r.got.empty());
    ASSERT_FALSE(w.endpointCalls.empty());
    EXPECT_EQ(w.endpointCalls.front(), "register_local_datawriter");
    EXPECT_EQ(w.endpointCalls.back(), "unregister_datawriter");
    expectBalanced(w, "writer");
    expectBalanced(r, "reader");
}

// Endpoints whose QoS do not match never ask for the pair's crypto: each
// side registers and gives back only its own endpoint.
TEST(SecureWirePath, APairWithIncompatibleQosHoldsNoCryptoHandles) {
    Exchange incompatible{2, 4000};
    incompatible.bestEffortWriter = true;
    auto [w, r] = exchange(incompatible);
    EXPECT_EQ(w.requests + r.requests, 1);
    EXPECT_EQ(w.matched, 0);
    EXPECT_EQ(r.matched, 0);
    EXPECT_EQ(w.endpointCalls, (std::vector<std::string>{"register_local_datawriter", "preunregister_datawriter",
                                                         "unregister_datawriter"}));
    EXPECT_EQ(r.endpointCalls, (std::vector<std::string>{"register_local_datareader", "preunregister_datareader",
                                                         "unregister_datareader"}));
    EXPECT_EQ(w.endpointTokensMade + r.endpointTokensMade, 0);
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

// The crypto tokens are lost on the wire (each side's, and the repairs)
// for a few seconds: the volatile secure channel is reliable, so they are
// repaired once the loss ends, and taken once. Until a side holds its
// peer's keys it reads nothing the peer protected (endpoint discovery
// included), so neither side can take the samples, or let the other leave,
// before both have their peer's tokens.
TEST(SecureWirePath, LostCryptoTokensAreRepaired) {
    constexpr int kCount = 3;
    bool matchedWithoutKeys = false;
    LossRun run = exchangeWithLoss(kVolatileWriterIdAt, "0xff0202c3", Exchange{kCount},
                                   [&](Children &c) { matchedWithoutKeys = printsWithin(c.writer, 3, "MATCHED"); });
    if (!run.ran) {
        GTEST_SKIP() << "nftables is not available in this namespace";
    }
    EXPECT_GE(run.dropped, 2);
    EXPECT_FALSE(matchedWithoutKeys);
    EXPECT_EQ(run.w.matched, 1);
    EXPECT_EQ(run.r.matched, 1);
    EXPECT_EQ(run.w.tokensApplied, 1);
    EXPECT_EQ(run.r.tokensApplied, 1);
    expectDelivered(run.w, run.r, kCount);
}

// The writer's participant renews its keys halfway through its samples:
// the new revision's tokens cross the volatile secure channel to the peer
// of the other process, whose suite takes them once, and the samples
// written after the renewal still arrive.
TEST(SecureWirePath, ARenewedKeyRevisionReachesThePeerOfAnotherProcess) {
    constexpr int kCount = 6;
    Exchange run{kCount};
    run.revise = true;
    auto [w, r] = exchange(run);
    EXPECT_EQ(w.revised, 0);
    EXPECT_EQ(r.revisions, 1);
    EXPECT_EQ(w.revisions, 0);
    expectDelivered(w, r, kCount);
}

// The participants leave their messages plain and only the samples are
// transformed (with the writer's own handle): the endpoints match at once,
// but the writer's tokens for the pair are lost for a few seconds. The
// reader holds the samples meanwhile, reads none of them undecoded, and
// gets every one once the tokens are repaired.
TEST(SecureWirePath, SamplesWaitForTheKeysOfTheirWriter) {
    constexpr int kCount = 3;
    Exchange plainMessages{kCount};
    plainMessages.protectedTopic = "NoSuchTopic";
    bool readWithoutKeys = false;
    LossRun run = exchangeWithLoss(kVolatileWriterIdAt, "0xff0202c3", plainMessages,
                                   [&](Children &c) { readWithoutKeys = printsWithin(c.reader, 3, "GOT"); });
    if (!run.ran) {
        GTEST_SKIP() << "nftables is not available in this namespace";
    }
    EXPECT_GE(run.dropped, 1);
    EXPECT_FALSE(readWithoutKeys);
    EXPECT_EQ(run.w.matched, 1);
    EXPECT_EQ(run.w.endpointTokensTaken, 1);
    EXPECT_EQ(run.r.endpointTokensTaken, 1);
    expectDelivered(run.w, run.r, kCount);
}

// Every handshake message is lost for longer than the participants'
// initial announcements last: the unfinished handshake goes again on its
// own, without waiting for the peer's next periodic announcement.
TEST(SecureWirePath, ALostHandshakeIsSentAgainOnItsOwn) {
    constexpr int kCount = 2;
    LossRun run = exchangeWithLoss(kStatelessWriterIdAt, "0x000201c3", Exchange{kCount, 15000},
                                   [](Children &) { std::this_thread::sleep_for(std::chrono::seconds(6)); });
    if (!run.ran) {
        GTEST_SKIP() << "nftables is not available in this namespace";
    }
    EXPECT_GE(run.dropped, 2);
    EXPECT_EQ(run.w.matched, 1);
    EXPECT_EQ(run.r.matched, 1);
    EXPECT_EQ(run.w.processed + run.r.processed, 1);
    expectDelivered(run.w, run.r, kCount);
}

}  // namespace
