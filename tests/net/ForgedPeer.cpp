/*
 * Plays an RTPS participant over loopback UDP without a real DDS stack behind it. The free
 * functions build submessages, pack them into one datagram and send it to the ports a domain's
 * participants listen on, or to the discovery multicast group. ForgedParticipant ties these
 * together under one GUID prefix: announce() presents the participant, announceEndpoint() and
 * deleteEndpoint() then speak as its builtin discovery writers, and these three go out through
 * send(). Submessages only point at their payloads, so the buffers must live until the datagram is
 * built. Sending is not acknowledged here, so repeatUntil() lets a caller resend until an effect
 * shows.
 */
#include "net/ForgedPeer.h"

#include "core/osapi/Guid.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace nettest {

// A failure does not throw: it leaves bound_ false, which also covers a port already taken. A
// receiveBuffer of 0 keeps the system's default size.
LoopbackSocket::LoopbackSocket(std::uint16_t port, int receiveBuffer) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ >= 0 && receiveBuffer != 0) {
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
}

LoopbackSocket::~LoopbackSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

OVXNetioLocator loopbackLocator(std::uint16_t port) {
    OVXNetioLocator locator{};
    locator.kind = 1;  // UDPv4
    locator.address[12] = 127;
    locator.address[15] = 1;
    locator.port = port;
    return locator;
}

// Discovery and user traffic are both directed to the one port, so a single socket bound there
// receives both.
DISCParticipantParameter loopbackParticipant(int domain, std::uint16_t port, std::uint16_t vendor, int leaseSeconds) {
    DISCParticipantParameter p{};
    p.protocolVersion = MIG_RTPS_PROTOCOL_VERSION;
    p.vendorId = vendor;
    p.leaseDuration = {leaseSeconds, 0};
    p.builtinEndpointMask = 0x3fu;  // participant, publications, subscriptions
    p.domainId = domain;
    p.metatrafficUnicastLocators.count = 1;
    p.metatrafficUnicastLocators.locators[0] = loopbackLocator(port);
    p.defaultUnicastLocators.count = 1;
    p.defaultUnicastLocators.locators[0] = loopbackLocator(port);
    return p;
}

// The payload is borrowed, not copied: the vector must outlive the submessage and stay unresized
// until rtpsMessage() has run.
MIGRtpsSubmessage dataSubmessage(MIGRtpsEntityId reader, MIGRtpsEntityId writer, MIGRtpsSequenceNumber sn,
                                 std::uint8_t flags, const std::vector<std::uint8_t> &payload) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_DATA;
    s.flags = static_cast<std::uint8_t>(MIG_RTPS_FLAG_E | flags);
    s.u.data.readerId = reader;
    s.u.data.writerId = writer;
    s.u.data.writerSN = sn;
    s.u.data.payload = payload.data();
    s.u.data.payloadLength = payload.size();
    return s;
}

// Returns an empty vector when the header or a submessage does not fit or is refused, never a
// partial message.
std::vector<std::uint8_t> rtpsMessage(const MIGRtpsGuidPrefix &prefix, std::uint16_t vendor,
                                      const std::vector<MIGRtpsSubmessage> &submessages) {
    // An estimate with slack, cut to the real length at the end: a DATA of 100 payload bytes and a
    // HEARTBEAT reserve 256 + 164 + 64 = 484 bytes.
    std::size_t room = 256;
    for (const MIGRtpsSubmessage &s : submessages) {
        const bool data = s.id == MIG_RTPS_DATA || s.id == MIG_RTPS_DATA_FRAG;
        room += data ? s.u.data.payloadLength + s.u.data.inlineQosLength + 64 : 64;
    }
    std::vector<std::uint8_t> datagram(room);
    MIGRtpsMessageBuilder builder(datagram.data(), datagram.size());
    if (!MIGRtpsProtocol_beginMessage(builder, prefix, vendor, nullptr)) {
        return {};
    }
    for (const MIGRtpsSubmessage &s : submessages) {
        if (builder.add(s) != MIG_RTPS_BUILD_OK) {
            return {};
        }
    }
    datagram.resize(builder.length());
    return datagram;
}

// True once at least one port took the whole datagram, which does not tell that a participant
// received it.
bool sendToParticipantsOf(const LoopbackSocket &socket, int domain, const std::vector<std::uint8_t> &datagram) {
    bool sent = false;
    for (unsigned index = 0; index < 4; ++index) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        // The unicast discovery port of participant index 0 to 3: domain 3, index 1 gives 7410 +
        // 750 + 2 = 8162. From domain 233 on, the sum exceeds 16 bits and wraps.
        to.sin_port = htons(static_cast<std::uint16_t>(7410u + 250u * static_cast<unsigned>(domain) + 2u * index));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sent |= sendto(socket.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
                       sizeof to) == static_cast<ssize_t>(datagram.size());
    }
    return sent;
}

// Returns how many datagrams were sent whole, 0 also when no socket could be made.
int sendToGroup(const std::vector<std::vector<std::uint8_t>> &datagrams, int domain, int spreadMs) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return 0;
    }
    const in_addr loopback{htonl(INADDR_LOOPBACK)};
    // Without this the routing table would pick the interface for the multicast.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(7400u + 250u * static_cast<unsigned>(domain)));
    inet_pton(AF_INET, "239.255.0.1", &to.sin_addr);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        // Times are counted from the start, so a late send does not delay the later ones. Four
        // datagrams over 100 ms leave at 0, 25, 50 and 75 ms. An empty list never reaches the
        // division.
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(static_cast<long long>(spreadMs) * 1000 * static_cast<long long>(i) /
                                              static_cast<long long>(datagrams.size())));
        sent += sendto(fd, datagrams[i].data(), datagrams[i].size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
                        static_cast<ssize_t>(datagrams[i].size())
                    ? 1
                    : 0;
    }
    close(fd);
    return sent;
}

// The final flag is left unset, which asks a reliable reader to answer with an ACKNACK.
MIGRtpsSubmessage heartbeatSubmessage(MIGRtpsEntityId writer, MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last,
                                      std::uint32_t count) {
    MIGRtpsSubmessage s{};
    s.id = MIG_RTPS_HEARTBEAT;
    s.flags = MIG_RTPS_FLAG_E;
    s.u.heartbeat = {MIG_RTPS_ENTITYID_UNKNOWN, writer, first, last, count};
    return s;
}

ForgedParticipant::ForgedParticipant(int domain, std::uint16_t port, int leaseSeconds)
    : domain_(domain), port_(port), leaseSeconds_(leaseSeconds), socket_(port) {
    // The process id and the port keep the prefixes of forged participants apart, across processes
    // and within one.
    prefix_ = {0x0f0e0d0cu, static_cast<std::uint32_t>(getpid()), 0x00de1e7eu ^ port};
}

bool ForgedParticipant::announce() {
    const DISCParticipantParameter p = loopbackParticipant(domain_, port_, kVendor, leaseSeconds_);
    std::vector<std::uint8_t> payload;
    return DISCWireData_encodeParticipant(guid(MIG_RTPS_ENTITYID_PARTICIPANT), p, nullptr, true, &payload).ok &&
           send({dataSubmessage(MIG_RTPS_ENTITYID_UNKNOWN, MIG_RTPS_ENTITYID_SPDP_WRITER, 1, MIG_RTPS_DATA_FLAG_D,
                                payload)});
}

namespace {

MIGRtpsEntityId builtinWriter(bool isWriter) {
    return isWriter ? MIG_RTPS_ENTITYID_SEDP_PUBLICATIONS_WRITER : MIG_RTPS_ENTITYID_SEDP_SUBSCRIPTIONS_WRITER;
}

}  // namespace

// The heartbeat declares samples 1 to sn available, so number the calls from 1 separately for
// writers and for readers, as each kind has its own builtin writer. A gap would leave the peer
// asking for a sample.
bool ForgedParticipant::announceEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, const char *topic,
                                         const char *type, MIGRtpsSequenceNumber sn) {
    DISCWireEndpointData data;
    // Defaults go in first so that the fields set below stand.
    DISCWireData_setEndpointDefaults(&data.record, isWriter);
    data.record.isWriter = isWriter;
    data.record.guid = endpoint;
    data.record.topicName = topic;
    data.record.typeName = type;
    data.record.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
    std::vector<std::uint8_t> payload;
    const MIGRtpsEntityId writer = builtinWriter(isWriter);
    // The count rises with every heartbeat, since a reader ignores one whose count it has already
    // seen.
    return DISCWireData_encodeEndpoint(data, true, &payload).ok &&
           send({dataSubmessage(MIG_RTPS_ENTITYID_UNKNOWN, writer, sn, MIG_RTPS_DATA_FLAG_D, payload),
                 heartbeatSubmessage(writer, 1, sn, ++heartbeatCount_)});
}

// The payload carries just the endpoint's GUID as key; flag is the caller's choice of how the DATA
// declares that payload. sn continues the numbering of announceEndpoint() for the same kind.
bool ForgedParticipant::deleteEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, std::uint8_t flag,
                                       MIGRtpsSequenceNumber sn) {
    const std::vector<std::uint8_t> statusInfo = {0x71, 0x00, 0x04, 0x00, 0x00, 0x00,
                                                  0x00, 0x03, 0x01, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> key = {0x00, 0x03, 0x00, 0x00, 0x5a, 0x00, 0x10, 0x00};
    std::uint8_t octets[16];
    OVXOsapiGuid_toOctets(&endpoint, octets);
    key.insert(key.end(), octets, octets + 16);
    key.insert(key.end(), {0x01, 0x00, 0x00, 0x00});
    const MIGRtpsEntityId writer = builtinWriter(isWriter);
    MIGRtpsSubmessage data = dataSubmessage(MIG_RTPS_ENTITYID_UNKNOWN, writer, sn,
                                            static_cast<std::uint8_t>(flag | MIG_RTPS_DATA_FLAG_Q), key);
    data.u.data.inlineQos = statusInfo.data();
    data.u.data.inlineQosLength = statusInfo.size();
    return send({data, heartbeatSubmessage(writer, 1, sn, ++heartbeatCount_)});
}

bool ForgedParticipant::send(const std::vector<MIGRtpsSubmessage> &submessages) {
    const std::vector<std::uint8_t> datagram = rtpsMessage(prefix_, kVendor, submessages);
    return !datagram.empty() && sendToParticipantsOf(socket_, domain_, datagram);
}

// Runs step, then polls done up to ten times 10 ms apart before the next step. The deadline is
// checked only between rounds, so the wait can overrun by about 100 ms. A failing step ends it at
// once with false; with within at 0, step never runs and done alone decides.
bool repeatUntil(const std::function<bool()> &step, const std::function<bool()> &done, std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!step()) {
            return false;
        }
        for (int i = 0; i < 10; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return done();
}

}  // namespace nettest
