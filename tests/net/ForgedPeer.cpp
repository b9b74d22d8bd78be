#include "net/ForgedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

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

std::vector<std::uint8_t> rtpsMessage(const MIGRtpsGuidPrefix &prefix, std::uint16_t vendor,
                                      const std::vector<MIGRtpsSubmessage> &submessages) {
    std::size_t room = 256;
    for (const MIGRtpsSubmessage &s : submessages) {
        room += s.id == MIG_RTPS_DATA ? s.u.data.payloadLength + s.u.data.inlineQosLength + 64 : 64;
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

bool sendToParticipantsOf(const LoopbackSocket &socket, int domain, const std::vector<std::uint8_t> &datagram) {
    bool sent = false;
    for (unsigned index = 0; index < 4; ++index) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(7410u + 250u * static_cast<unsigned>(domain) + 2u * index));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sent |= sendto(socket.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to),
                       sizeof to) == static_cast<ssize_t>(datagram.size());
    }
    return sent;
}

}  // namespace nettest
