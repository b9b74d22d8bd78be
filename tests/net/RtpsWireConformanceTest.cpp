// Our RTPS bytes as an independent dissector reads them: every submessage
// kind the codec builds, in both byte orders, is sent over loopback while
// tshark captures, and the capture must hold no malformed packet and no
// error-level finding.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/rtps/Message.h"
#include "net/TsharkCapture.h"

namespace {

using nettest::Capture;
using nettest::haveTshark;
using nettest::run;
using nettest::tsharkReading;

// Only the test binds them: the datagrams are swallowed, so loopback carries
// no port-unreachable replies that quote them. kControlPort gets one broken
// datagram that the checker must flag, so that a checker that finds nothing
// at all cannot pass the test.
constexpr std::uint16_t kPort = 7690;
// The capture filter below spans kPort to kControlPort as one range, so this must stay the higher
// of the two, and a gap between them would let other traffic into the capture.
constexpr std::uint16_t kControlPort = 7691;

// One datagram per submessage kind and form, in the byte order e.
std::vector<std::vector<std::uint8_t>> datagrams(bool littleEndian) {
    // Zero means big endian. The bit is merged into each submessage's flags in the build loop at
    // the end, so the entries below set only the flags of their own kind.
    const std::uint8_t e = littleEndian ? MIG_RTPS_FLAG_E : 0;
    // The payload is the same in both runs: its first four octets are an encapsulation header
    // naming the byte order of what follows, independently of the submessage's E flag.
    static const std::uint8_t kPayload[] = {0x00, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    // PID_KEY_HASH (16 octets), then PID_SENTINEL, in the submessage's order.
    std::vector<std::uint8_t> inlineQos = littleEndian ? std::vector<std::uint8_t>{0x70, 0x00, 0x10, 0x00}
                                                       : std::vector<std::uint8_t>{0x00, 0x70, 0x00, 0x10};
    // Sixteen octets, 0 to 15, match the length 0x0010 announced above. With the two four-octet
    // parameter headers the list comes to 24 octets.
    for (std::uint8_t i = 0; i < 16; ++i) {
        inlineQos.push_back(i);
    }
    const std::vector<std::uint8_t> sentinel = littleEndian ? std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00}
                                                            : std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00};
    inlineQos.insert(inlineQos.end(), sentinel.begin(), sentinel.end());
    static const std::uint8_t kPadBody[8] = {};
    OVXNetioLocator locators[2] = {};
    for (OVXNetioLocator &l : locators) {
        l.kind = 1;  // UDPv4
        l.port = 7411;
        l.address[12] = 127;
        l.address[15] = 1;
    }
    locators[1].address[12] = 239;
    locators[1].address[13] = 255;
    const MIGRtpsEntityId reader = 0x00001207u;
    const MIGRtpsEntityId writer = 0x00001102u;

    // The entries point into inlineQos, locators and the static arrays rather than owning those
    // octets, so they must be serialized before this function returns.
    std::vector<MIGRtpsSubmessage> kinds;
    MIGRtpsSubmessage s{};
    // Clearing s before each kind keeps flags and union members of the previous one from leaking
    // into the next.
    s = {};
    s.id = MIG_RTPS_PAD;
    s.u.opaque = {kPadBody, sizeof(kPadBody)};
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_INFO_TS;
    // The fraction counts units of 2^-32 second, so 0x80000000 is one half: 1700000000.5 s.
    s.u.infoTimestamp.timestamp = {1700000000, 0x80000000u};
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_INFO_TS;
    s.flags = MIG_RTPS_INFO_TS_FLAG_I;
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_INFO_DST;
    s.u.infoDestination.guidPrefix = {0x01020304, 0x05060708, 0x090a0b0c};
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_INFO_SRC;
    s.u.infoSource = {
        0, MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101, {0x0d0e0f10, 0x11121314, 0x15161718}};
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_INFO_REPLY;
    // The M flag announces that a multicast locator list follows the unicast one; without it a
    // dissector would not expect the second list.
    s.flags = MIG_RTPS_INFO_REPLY_FLAG_M;
    s.u.infoReply.unicast.locators = &locators[0];
    s.u.infoReply.unicast.count = 1;
    s.u.infoReply.multicast.locators = &locators[1];
    s.u.infoReply.multicast.count = 1;
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_DATA;
    // Q announces the inline QoS list and D the serialized data, so both optional parts of DATA
    // are exercised at once.
    s.flags = MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D;
    s.u.data.readerId = reader;
    s.u.data.writerId = writer;
    s.u.data.writerSN = 5;
    s.u.data.inlineQos = inlineQos.data();
    s.u.data.inlineQosLength = inlineQos.size();
    s.u.data.payload = kPayload;
    s.u.data.payloadLength = sizeof(kPayload);
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_DATA_FRAG;
    s.u.data.readerId = reader;
    s.u.data.writerId = writer;
    s.u.data.writerSN = 6;
    // Fragment numbers start at 1. The sample is 16 octets in fragments of 8, so this is the first
    // of two and its payload fills exactly one fragment.
    s.u.data.fragmentStartingNum = 1;
    s.u.data.fragmentsInSubmessage = 1;
    s.u.data.fragmentSize = sizeof(kPayload);
    s.u.data.sampleSize = 2 * sizeof(kPayload);
    s.u.data.payload = kPayload;
    s.u.data.payloadLength = sizeof(kPayload);
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_HEARTBEAT;
    s.flags = MIG_RTPS_HEARTBEAT_FLAG_F;
    // Sequence numbers 1 to 6 are available, with heartbeat count 3; the F flag says that no
    // answer is required.
    s.u.heartbeat = {reader, writer, 1, 6, 3};
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_ACKNACK;
    s.u.ackNack.readerId = reader;
    s.u.ackNack.writerId = writer;
    // The base comes first because a number's bit is its distance from it: 2 is bit 0 and 40 is
    // bit 38, so the bitmap needs more than one 32-bit word.
    s.u.ackNack.readerSNState.bitmapBase = 2;
    MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, 2);
    MIGRtpsNumberSet_add(s.u.ackNack.readerSNState, 40);
    s.u.ackNack.count = 4;
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_GAP;
    s.u.gap.readerId = reader;
    s.u.gap.writerId = writer;
    // The gap covers 2 and 3, from gapStart up to just before the list's base, plus 5 from the
    // list; 4 is not declared irrelevant.
    s.u.gap.gapStart = 2;
    s.u.gap.gapList.bitmapBase = 4;
    MIGRtpsNumberSet_add(s.u.gap.gapList, 5);
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_NACK_FRAG;
    s.u.nackFrag.readerId = reader;
    s.u.nackFrag.writerId = writer;
    s.u.nackFrag.writerSN = 6;
    // Asks for fragment 2 of sample 6, the one that the DATA_FRAG above leaves out.
    s.u.nackFrag.fragmentNumberState.bitmapBase = 2;
    MIGRtpsNumberSet_add(s.u.nackFrag.fragmentNumberState, 2);
    s.u.nackFrag.count = 1;
    kinds.push_back(s);
    s = {};
    s.id = MIG_RTPS_HEARTBEAT_FRAG;
    s.u.heartbeatFrag = {reader, writer, 6, 2, 1};
    kinds.push_back(s);

    std::vector<std::vector<std::uint8_t>> out;
    for (MIGRtpsSubmessage &k : kinds) {
        k.flags = static_cast<std::uint8_t>(k.flags | e);
        // A fresh buffer and builder for each entry give one submessage per datagram, so a finding
        // points at a single kind. The buffer is trimmed to the built length, or trailing zeros
        // would be sent as part of the message.
        std::vector<std::uint8_t> buffer(512);
        MIGRtpsMessageBuilder builder(buffer.data(), buffer.size());
        const MIGRtpsHeader header{
            MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101, {0x0a0b0c0d, 0x01020304, 0x05060708}};
        EXPECT_EQ(builder.begin(header), MIG_RTPS_BUILD_OK);
        EXPECT_EQ(builder.add(k), MIG_RTPS_BUILD_OK) << MIGRtpsSubmessage_name(k.id);
        buffer.resize(builder.length());
        out.push_back(buffer);
    }
    return out;
}

TEST(RtpsWireConformance, TsharkFindsEveryKindWellFormedInBothByteOrders) {
    if (!haveTshark()) {
        // A skipped test would look like a pass in CI, so there a missing tshark is a failure.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/rtpswireXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/capture.pcapng";

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in control = to;
    control.sin_port = htons(kControlPort);
    const int sink = socket(AF_INET, SOCK_DGRAM, 0);
    const int controlSink = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sink, 0);
    ASSERT_GE(controlSink, 0);
    ASSERT_EQ(bind(sink, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
    ASSERT_EQ(bind(controlSink, reinterpret_cast<sockaddr *>(&control), sizeof(control)), 0);

    std::size_t sent = 0;
    std::string captureLog;
    {
        Capture capture(file, "udp portrange " + std::to_string(kPort) + "-" + std::to_string(kControlPort));
        // Packets sent before the capture is running would be missing from the file and make the
        // frame count fall short.
        ASSERT_TRUE(capture.waitUntilCapturing(20000)) << capture.log();
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        // Thirteen datagrams in each byte order make sent 26; the control datagram is left out of
        // that number.
        for (bool littleEndian : {false, true}) {
            for (const std::vector<std::uint8_t> &d : datagrams(littleEndian)) {
                EXPECT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
                          static_cast<ssize_t>(d.size()));
                ++sent;
            }
        }
        // A HEARTBEAT whose length runs 200 octets past the datagram's end.
        static const std::uint8_t kBroken[] = {'R', 'T', 'P', 'S', 2,    5,    1,   1, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0,   0,   0,   0,   0x07, 0x01, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(sendto(fd, kBroken, sizeof(kBroken), 0, reinterpret_cast<sockaddr *>(&control), sizeof(control)),
                  static_cast<ssize_t>(sizeof(kBroken)));
        close(fd);
        capture.stop();
        // The log is copied out because capture is destroyed at the end of this block, while the
        // assertions below still print it.
        captureLog = capture.log();
    }
    close(sink);
    close(controlSink);

    // RTPS is found by tshark's heuristic on UDP (on by default; named so
    // that a profile turning it off cannot hide every packet).
    const std::string decode = tsharkReading(file);
    // One frame number is printed per line, so counting newlines counts packets. The port
    // condition keeps the control datagram out.
    const std::string rtpsFrames =
        run(decode + "-Y 'rtps && udp.dstport == " + std::to_string(kPort) + "' -T fields -e frame.number");
    std::size_t frames = 0;
    for (char c : rtpsFrames) {
        frames += c == '\n' ? 1 : 0;
    }
    // This count gives the search for findings its meaning: a datagram that was lost or not
    // recognized as RTPS would raise no RTPS finding either.
    EXPECT_EQ(frames, sent) << rtpsFrames << captureLog << run("tshark -r " + file);
    // Starts at a value other than 0, so the check below passes only if run stores a successful
    // status.
    int status = -1;
    // The destination port is the first of the tab-separated fields, which lets the check below
    // identify the control by the start of the output.
    const std::string findings =
        run(decode +
                "-Y '_ws.malformed || _ws.expert.severity >= error' -T fields -e udp.dstport -e frame.number "
                "-e _ws.expert.message -e rtps.sm.id",
            &status);
    EXPECT_EQ(status, 0);
    // Exactly one finding, the control's.
    const std::string controlPrefix = std::to_string(kControlPort) + "\t";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Together with the single newline it rules out a finding on kPort.
    EXPECT_EQ(findings.rfind(controlPrefix, 0), 0u) << findings;
    EXPECT_EQ(std::count(findings.begin(), findings.end(), '\n'), 1) << findings;
    // The file goes first because rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
