// Our discovery payloads as a standard dissector sees them: each one in an
// RTPS DATA message of the core's builder, written to a capture file (no
// socket: IPv4 and UDP headers made here), read back by tshark, which must
// find no malformed packet and show the names and GUIDs we announced.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/disc/WireData.h"
#include "net/TsharkCapture.h"
#include "tests/core/disc/WireDataFixture.h"

using namespace wiredata;

namespace {

using nettest::haveTshark;
using nettest::run;
using nettest::tsharkReading;

// High byte first, the network order that the IPv4 and UDP headers need whatever the host's order:
// 0x1234 is appended as 12 34.
void put16(std::vector<std::uint8_t> &v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

// Low byte first on every host, so that all the capture file's own headers share one byte order;
// the packets inside them use put16.
void putLe32(std::vector<std::uint8_t> &v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    }
}

// A pcap file of raw IPv4 packets, each a UDP datagram on 127.0.0.1 (by
// default from port 7410 to port 7400).
class PcapFile {
public:
    // Wraps one RTPS message in IPv4 and UDP headers and appends it to records_ as a pcap record.
    // The bytes are copied, so the caller may reuse its vector. The message may hold at most 65507
    // bytes: with the 28 bytes of headers that is 65535, the most the 16-bit length field can
    // carry.
    void add(const std::vector<std::uint8_t> &rtps, std::uint16_t from = 7410, std::uint16_t to = 7400) {
        std::vector<std::uint8_t> ip;
        const auto total = static_cast<std::uint16_t>(20 + 8 + rtps.size());
        // Version 4 and a header of five 32-bit words: 20 bytes without options, the length that
        // the checksum loop relies on.
        ip.insert(ip.end(), {0x45, 0x00});
        put16(ip, total);
        // Identification 1, don't fragment, time to live 64, protocol 17 (UDP), then the checksum
        // and both addresses. The checksum has to be zero here because the loop below sums these
        // bytes too.
        ip.insert(ip.end(), {0x00, 0x01, 0x40, 0x00, 64, 17, 0x00, 0x00, 127, 0, 0, 1, 127, 0, 0, 1});
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 20; i += 2) {
            sum += static_cast<std::uint32_t>((ip[i] << 8) | ip[i + 1]);
        }
        // Folds the carries back in, as one's complement addition asks. For a message of 100 bytes
        // the total is 0x0080 and the ten words add up to 0x1c394; folding gives 0xc395, and its
        // complement 0x3c6a is stored as 3c 6a.
        while (sum > 0xffff) {
            sum = (sum & 0xffff) + (sum >> 16);
        }
        ip[10] = static_cast<std::uint8_t>(~sum >> 8);
        ip[11] = static_cast<std::uint8_t>(~sum);
        put16(ip, from);
        put16(ip, to);
        // The UDP length counts its own 8-byte header, but not the IP header.
        put16(ip, static_cast<std::uint16_t>(8 + rtps.size()));
        put16(ip, 0);  // no checksum
        ip.insert(ip.end(), rtps.begin(), rtps.end());
        // The record header starts with seconds and microseconds. Using the count as an offset
        // puts packets one second apart, so their times rise in the order they were added.
        putLe32(records_, 1700000000u + count_);
        putLe32(records_, 0);
        // Captured length and original length: equal, so the reader sees no packet as cut short.
        putLe32(records_, static_cast<std::uint32_t>(ip.size()));
        putLe32(records_, static_cast<std::uint32_t>(ip.size()));
        records_.insert(records_.end(), ip.begin(), ip.end());
        ++count_;
    }
    // Writes the file header and then the records gathered so far. If the file can't be opened the
    // stream is already failed, both writes do nothing and the result is false.
    bool write(const std::string &path) const {
        std::vector<std::uint8_t> header;
        // The magic number tells the reader the byte order: written low byte first as d4 c3 b2 a1,
        // it marks the fields that follow as little-endian, with times in microseconds.
        putLe32(header, 0xa1b2c3d4u);
        // Format version 2.4, as two little-endian 16-bit numbers.
        header.insert(header.end(), {2, 0, 4, 0});
        putLe32(header, 0);
        putLe32(header, 0);
        putLe32(header, 65535);
        // With this link type a record begins directly at the IP header, which is why add() makes
        // no Ethernet header.
        putLe32(header, 101);  // raw IP
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char *>(records_.data()), static_cast<std::streamsize>(records_.size()));
        return static_cast<bool>(out);
    }
    std::uint32_t count() const { return count_; }

private:
    std::vector<std::uint8_t> records_;
    std::uint32_t count_ = 0;
};

// One DATA submessage (with the sample's key hash, and for a dispose its
// status, as inline QoS) in a message of the participant.
std::vector<std::uint8_t> dataMessage(bool le, MIGRtpsEntityId writer, MIGRtpsEntityId reader, const MIGRtpsGuid &key,
                                      const std::vector<std::uint8_t> &payload, bool dispose) {
    // Room for both parameters: 4 + 16 bytes for the key hash, 4 + 4 for the status and 4 for the
    // end marker make 32.
    std::uint8_t inlineQos[64];
    MIGRtpsParameterListWriter q(inlineQos, sizeof inlineQos, le);
    std::uint8_t hash[16];
    DISCWireData_keyHash(key, hash);
    EXPECT_TRUE(q.add(MIG_RTPS_PID_KEY_HASH, hash, sizeof hash));
    if (dispose) {
        // The status is a fixed sequence of bytes, the same for either value of le. The last byte
        // sets the disposed (1) and unregistered (2) bits.
        const std::uint8_t status[4] = {0, 0, 0, 0x3};
        EXPECT_TRUE(q.add(MIG_RTPS_PID_STATUS_INFO, status, sizeof status));
    }
    EXPECT_TRUE(q.finish());

    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    // E must agree with the order the payload was encoded in, and Q is set because inline QoS is
    // present in every message. Exactly one of K and D is set: a dispose carries only the key,
    // anything else the full data.
    s.flags = static_cast<std::uint8_t>((le ? MIG_RTPS_FLAG_E : 0) | MIG_RTPS_DATA_FLAG_Q |
                                        (dispose ? MIG_RTPS_DATA_FLAG_K : MIG_RTPS_DATA_FLAG_D));
    s.u.data.readerId = reader;
    s.u.data.writerId = writer;
    s.u.data.writerSN = 1;
    // The submessage only points at this array and at the caller's payload, so both must live
    // until the builder has added it.
    s.u.data.inlineQos = inlineQos;
    s.u.data.inlineQosLength = q.length();
    s.u.data.payload = payload.data();
    s.u.data.payloadLength = payload.size();

    // The extra 256 bytes leave space for the message header, the submessage header and the inline
    // QoS.
    std::vector<std::uint8_t> buffer(payload.size() + 256);
    MIGRtpsMessageBuilder b(buffer.data(), buffer.size());
    // The sender's GUID prefix comes from the key, so the key must belong to the participant that
    // sends the message.
    const MIGRtpsHeader header{2, 5, MIG_RTPS_VENDOR_ID, {key.hostId, key.appId, key.instanceId}};
    EXPECT_EQ(b.begin(header), MIG_RTPS_BUILD_OK);
    EXPECT_EQ(b.add(s), MIG_RTPS_BUILD_OK);
    // Cuts the unused tail, since add() derives the IP and UDP lengths from the vector's size.
    buffer.resize(b.length());
    return buffer;
}

// Counts newlines, so empty output gives 0; tshark ends each packet's line with one.
std::size_t lines(const std::string &s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(DiscWireTshark, DiscoveryPayloadsDissectWellFormedWithTheirNamesAndGuids) {
    if (!haveTshark()) {
        // In CI a missing tshark is a failure, so that the check can't silently drop out;
        // elsewhere it's a skip.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
        }
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    PcapFile pcap;
    FilledParticipant participant;
    const DISCWireEndpointData writer = filledEndpoint(true);
    const DISCWireEndpointData reader = filledEndpoint(false);
    // Five messages in each byte order, ten frames in all.
    for (bool le : {true, false}) {
        std::vector<std::uint8_t> payload;
        ASSERT_TRUE(
            DISCWireData_encodeParticipant(PARTICIPANT_GUID, participant.p, &participant.defaultMulticast, le, &payload)
                .ok);
        pcap.add(dataMessage(le, MIG_RTPS_ENTITYID_SPDP_WRITER, MIG_RTPS_ENTITYID_SPDP_READER, PARTICIPANT_GUID,
                             payload, false));
        ASSERT_TRUE(DISCWireData_encodeEndpoint(writer, le, &payload).ok);
        pcap.add(dataMessage(le, MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER, MIG_RTPS_ENTITYID_UNKNOWN,
                             writer.record.guid, payload, false));
        ASSERT_TRUE(DISCWireData_encodeEndpoint(reader, le, &payload).ok);
        pcap.add(dataMessage(le, MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER, MIG_RTPS_ENTITYID_UNKNOWN,
                             reader.record.guid, payload, false));
        // The dispose: the payload is the key alone, and the last argument below selects the K
        // flag and the status parameter.
        ASSERT_TRUE(DISCWireData_encodeKey(PARTICIPANT_GUID, true, le, &payload).ok);
        pcap.add(dataMessage(le, MIG_RTPS_ENTITYID_SPDP_WRITER, MIG_RTPS_ENTITYID_SPDP_READER, PARTICIPANT_GUID,
                             payload, true));
        DISCWireParticipantMessage message;
        message.prefix = {PARTICIPANT_GUID.hostId, PARTICIPANT_GUID.appId, PARTICIPANT_GUID.instanceId};
        message.data = {1, 2, 3};
        ASSERT_TRUE(DISCWireData_encodeParticipantMessage(message, le, &payload).ok);
        pcap.add(dataMessage(
            le, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER,
            MIGRtpsGuid{message.prefix.hostId, message.prefix.appId, message.prefix.instanceId, 0x000200c1u}, payload,
            false));
    }

    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char dir[] = "/tmp/discwireXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/discovery.pcap";
    ASSERT_TRUE(pcap.write(file));
    const std::string decode = tsharkReading(file);

    // One line for each frame recognised as RTPS; equality with the count shows that none was
    // taken for something else.
    const std::string frames = run(decode + "-Y rtps -T fields -e frame.number");
    EXPECT_EQ(lines(frames), pcap.count()) << run("tshark -r " + file);
    const std::string findings =
        run(decode +
            "-Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number -e _ws.expert.message");
    EXPECT_EQ(findings, "") << run(decode + "-V");

    // The endpoints' names, and every GUID we put in.
    const std::string names = run(decode +
                                  "-Y 'rtps.param.topicName' -T fields -e rtps.param.topicName -e "
                                  "rtps.param.typeName -e rtps.param.entityName");
    // One line each for the writer and the reader, in both byte orders.
    EXPECT_EQ(names,
              "Square\tShapeType\tendpoint\nSquare\tShapeType\tendpoint\n"
              "Square\tShapeType\tendpoint\nSquare\tShapeType\tendpoint\n");
    const std::string participants =
        run(decode + "-Y 'rtps.param.entityName == \"participant A\"' -T fields -e frame.number");
    // The announcement in each byte order; the disposes carry no name.
    EXPECT_EQ(lines(participants), 2u);
    const std::string guids = run(decode +
                                  "-T fields -E occurrence=a -e rtps.param.guid.hostId -e "
                                  "rtps.param.guid.entityId");
    // Looks for each id anywhere in the output, so it proves presence but not which frame held it.
    for (const char *expected : {"0x01fe0a0b", "0x000001c1", "0x00000102", "0x00000207", "0x00000108", "0x00000109"}) {
        EXPECT_NE(guids.find(expected), std::string::npos) << expected << "\n" << guids;
    }
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(dir);
}

// A sender's ephemeral port may be one tshark gives to another protocol by
// port (34980: EtherCAT) and lower than the domain's (domain 111 and up):
// the capture still reads as RTPS, without findings.
TEST(DiscWireTshark, DatagramsFromAPortOfAnotherProtocolStillDissectAsRtps) {
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    DISCWireParticipantMessage message;
    message.prefix = {PARTICIPANT_GUID.hostId, PARTICIPANT_GUID.appId, PARTICIPANT_GUID.instanceId};
    message.data = {1, 2, 3};
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(DISCWireData_encodeParticipantMessage(message, true, &payload).ok);
    const MIGRtpsGuid key{message.prefix.hostId, message.prefix.appId, message.prefix.instanceId, 0x000200c1u};
    PcapFile pcap;
    // By the standard port mapping, domain 111 starts at 7400 + 250 * 111 = 35150; adding 10 gives
    // the first participant's discovery port, and 2 more the second's. Both lie above the source
    // port 34980.
    for (std::uint16_t to : {35160, 35162}) {
        pcap.add(dataMessage(true, MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_WRITER,
                             MIG_RTPS_ENTITYID_PARTICIPANT_MESSAGE_READER, key, payload, false),
                 34980, to);
    }
    char dir[] = "/tmp/discwireXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/ports.pcap";
    ASSERT_TRUE(pcap.write(file));
    EXPECT_EQ(lines(run(tsharkReading(file) + "-Y rtps -T fields -e frame.number")), pcap.count())
        << run("tshark -r " + file);
    // The threshold is error here, where the test above already objects to warnings.
    EXPECT_EQ(run(tsharkReading(file) + "-Y '_ws.malformed || _ws.expert.severity >= error' -T fields -e "
                                        "_ws.expert.message"),
              "");
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
