// Topic queries across processes: a reader created after a volatile writer
// of another process wrote its history asks for part of it and receives
// exactly that, marked as replies to its query, while the other readers of
// the topic (of its own participant and of a third one) receive nothing;
// a query deleted at once gets no replies, and a writer that comes later
// answers the queries still alive and not the deleted one. The writer's
// participant files the queries under the sender's channel writer.
// Everything on the wire dissects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/pres/channel/ServiceRequestWire.h"
#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"

namespace {

using namespace nettest;

void touch(const std::string &path) {
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fclose(f);
    }
}

TEST(TopicQueryNet, LateReaderOfAnotherProcessReceivesWhatItsQuerySelectsAndNothingElse) {
    const bool tshark = haveTshark();
    if (!tshark && std::getenv("CI") != nullptr) {
        FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    char dir[] = "/tmp/tqnetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    const std::string domain = std::to_string(1 + getpid() % 200);
    const std::string file = d + "/capture.pcapng";
    const unsigned first = firstPortOfDomain(static_cast<unsigned>(std::stoi(domain)));
    const unsigned last = lastPortOfDomain(static_cast<unsigned>(std::stoi(domain)));
    {
        std::unique_ptr<Capture> capture;
        if (tshark) {
            capture =
                std::make_unique<Capture>(file, "udp portrange " + std::to_string(first) + "-" + std::to_string(last));
            ASSERT_TRUE(capture->waitUntilCapturing(20000)) << capture->log();
        }
        // Four readers in one participant, one in another that has no
        // builtin channels.
        Child writer = spawnChild("tq-writer", {d, domain, "first", "5"});
        ASSERT_EQ(lineStarting(writer, "WRITTEN", 20000), "WRITTEN");
        Child reader = spawnChild("tq-reader", {d, domain});
        Child plain = spawnChild("tq-plain", {d, domain});
        EXPECT_EQ(lineStarting(writer, "MATCHED", 40000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "QUERIED", 40000), "QUERIED");
        // Exactly the ten samples of k3 and the whole history, each marked
        // as a reply to the reader's own query; nothing for the third.
        EXPECT_EQ(lineStarting(reader, "K3", 30000), "K3 10 10 1 k3");
        EXPECT_EQ(lineStarting(reader, "ALL", 5000), "ALL 100 100 10");
        EXPECT_EQ(lineStarting(reader, "NONE", 5000), "NONE 0");
        // A query deleted at once gets no replies.
        EXPECT_EQ(lineStarting(reader, "GONE", 5000), "GONE 0");
        EXPECT_EQ(lineStarting(reader, "DELETED", 5000), "DELETED");

        // A writer that comes later answers the query still alive (which
        // reached it before it matched the reader), not the deleted one.
        Child late = spawnChild("tq-writer", {d, domain, "late", "5"});
        EXPECT_EQ(lineStarting(late, "WRITTEN", 20000), "WRITTEN");
        EXPECT_EQ(lineStarting(late, "MATCHED", 40000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "LATE_K3", 30000), "LATE_K3 0");
        EXPECT_EQ(lineStarting(reader, "LATE_ALL", 5000), "LATE_ALL 100 100");
        EXPECT_EQ(lineStarting(reader, "LATE_NONE", 5000), "LATE_NONE 0");
        touch(d + "/done");
        EXPECT_EQ(lineStarting(plain, "PLAIN", 20000), "PLAIN 0");
        // The first writer's participant filed the reader's queries (k3,
        // all, gone) under the sending participant's service-request writer.
        int fromWriter = -1, zero = -1;
        const std::string requests = lineStarting(writer, "REQUESTS", 20000);
        EXPECT_EQ(std::sscanf(requests.c_str(), "REQUESTS %d %d", &fromWriter, &zero), 2) << requests;
        EXPECT_GE(fromWriter, 2);
        EXPECT_EQ(zero, 0);
        for (Child *c : {&reader, &plain, &late, &writer}) {
            EXPECT_EQ(c->wait(30000), 0);
        }
        if (capture != nullptr) {
            capture->stop();
        }
    }
    if (tshark) {
        const std::string decode = tsharkReading(file);
        // A filter tshark refuses counts nothing: it fails the test instead.
        const auto frames = [&](const std::string &filter) {
            int status = -1;
            const std::string out = run(decode + "-Y '" + filter + "' -T fields -e frame.number", &status);
            EXPECT_EQ(status, 0) << filter;
            return std::count(out.begin(), out.end(), '\n');
        };
        EXPECT_EQ(frames("udp"), frames("rtps"));
        // The requests and the replies went on their builtin endpoints, never
        // to the participant that does not announce them (index 4).
        EXPECT_GT(frames("rtps.sm.wrEntityId == 0x00020082"), 0);
        EXPECT_GT(frames("rtps.sm.wrEntityId == 0x00020342"), 0);
        const std::string plainPort = "udp.dstport == " + std::to_string(first + 10 + 2 * 4);
        EXPECT_GT(frames(plainPort), 0);
        EXPECT_EQ(frames(plainPort + " && (rtps.sm.wrEntityId == 0x00020082 || rtps.sm.wrEntityId == 0x00020342)"), 0);
        EXPECT_EQ(tsharkFindings(decode), "");
    }
    for (const char *name : {"capture.pcapng", "first-matched", "late-matched", "deleted", "done"}) {
        std::remove((d + "/" + name).c_str());
    }
    rmdir(dir);
}

// The replies travel in a form of our own; what arrives from the network
// is read within its bounds: a change cut short anywhere, a count larger
// than what follows or another encapsulation is refused whole.
TEST(TopicQueryNet, RepliesReadBackAndRefuseMalformedChanges) {
    const MIGRtpsGuid writer{0x01020304u, 0x05060708u, 0x090a0b0cu, 0x00000102u};
    const MIGRtpsGuid reader{0x11121314u, 0x15161718u, 0x191a1b1cu, 0x00000207u};
    unsigned char query[16];
    for (int i = 0; i < 16; ++i) {
        query[i] = static_cast<unsigned char>(0xa0 + i);
    }
    // Payloads of 5 and 8 octets: one padded, one not.
    const std::uint8_t first[5] = {0, 1, 0, 0, 'x'};
    const std::uint8_t second[8] = {0, 1, 0, 0, 'a', 'b', 'c', 'd'};
    PRESTopicQueryWireReply replies[2] = {{{0, 7}, {12, 34}, {}, first, sizeof first},
                                          {{1, 2}, {-1, 5}, {}, second, sizeof second}};
    replies[1].keyHash[15] = 9;
    std::vector<std::uint8_t> bytes;
    PRESTopicQueryWire_encodeReplies(writer, reader, query, replies, 2, &bytes);

    MIGRtpsGuid w{}, r{};
    unsigned char q[16] = {};
    std::vector<PRESTopicQueryWireReply> out;
    ASSERT_TRUE(PRESTopicQueryWire_decodeReplies(bytes.data(), bytes.size(), &w, &r, q, &out));
    EXPECT_EQ(std::memcmp(&w, &writer, sizeof w), 0);
    EXPECT_EQ(std::memcmp(&r, &reader, sizeof r), 0);
    EXPECT_EQ(std::memcmp(q, query, 16), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].sn.low, 7u);
    EXPECT_EQ(out[0].sourceTimestamp.frac, 34u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out[0].payload), out[0].length),
              std::string(reinterpret_cast<const char *>(first), sizeof first));
    EXPECT_EQ(out[1].sn.high, 1);
    EXPECT_EQ(out[1].sourceTimestamp.sec, -1);
    EXPECT_EQ(out[1].keyHash[15], 9);
    EXPECT_EQ(out[1].length, sizeof second);

    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(PRESTopicQueryWire_decodeReplies(bytes.data(), cut, &w, &r, q, &out)) << cut;
        EXPECT_TRUE(out.empty());
    }
    struct Case {
        const char *what;
        std::size_t at;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"encapsulation unknown", 1, 0x05},
        {"count beyond the data", 52, 200},
        {"count of one too many", 52, 3},
        {"payload longer than the data", 88, 0xff},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> bad = bytes;
        bad[c.at] = c.value;
        EXPECT_FALSE(PRESTopicQueryWire_decodeReplies(bad.data(), bad.size(), &w, &r, q, &out)) << c.what;
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.resize(bytes.size() + 4, 0);
    EXPECT_FALSE(PRESTopicQueryWire_decodeReplies(longer.data(), longer.size(), &w, &r, q, &out))
        << "octets after the last reply";
}

// A reader reassembles changes of replies up to a size: replies that do not
// fit one change go in several, each within the size, in their order; a
// reply too large for a change of its own is left out and counted.
TEST(TopicQueryNet, RepliesAreSplitIntoChangesOfBoundedSize) {
    const MIGRtpsGuid writer{1, 2, 3, 0x102u};
    const MIGRtpsGuid reader{4, 5, 6, 0x207u};
    const unsigned char query[16] = {};
    const std::uint8_t payload[100] = {0, 1, 0, 0};
    // One change: 56 octets of header, then 36 per reply and its padded payload.
    constexpr std::size_t kOne = 56 + 36 + 4;
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char *what;
        std::vector<std::size_t> lengths;
        std::size_t maxSize;
        Runs runs;
        std::size_t tooLarge;
    };
    const Case cases[] = {
        {"all in one", {4, 4, 4}, kOne + 2 * 40, {{0, 3}}, 0},
        {"one per change", {4, 4, 4}, kOne, {{0, 1}, {1, 2}, {2, 3}}, 0},
        {"two, then one", {4, 3, 4}, kOne + 40, {{0, 2}, {2, 3}}, 0},
        {"too large between", {4, 100, 4}, kOne, {{0, 1}, {2, 3}}, 1},
        {"too large alone", {100}, kOne, {}, 1},
        {"none", {}, kOne, {{0, 0}}, 0},
    };
    for (const Case &c : cases) {
        std::vector<PRESTopicQueryWireReply> replies;
        for (std::size_t length : c.lengths) {
            replies.push_back({{0, 1}, {0, 0}, {}, payload, length});
        }
        Runs runs;
        std::size_t tooLarge = 99;
        PRESTopicQueryWire_splitReplies(replies.data(), replies.size(), c.maxSize, &runs, &tooLarge);
        EXPECT_EQ(runs, c.runs) << c.what;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.what;
        for (const auto &[begin, end] : runs) {
            std::vector<std::uint8_t> bytes;
            PRESTopicQueryWire_encodeReplies(writer, reader, query, replies.data() + begin, end - begin, &bytes);
            EXPECT_LE(bytes.size(), c.maxSize) << c.what;
        }
    }
}

}  // namespace
