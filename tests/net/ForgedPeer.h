// Tests that play a remote participant themselves, on a plain UDP socket on
// the loopback: the socket, the participant's announcement and the RTPS
// messages it sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/disc/WireData.h"
#include "core/rtps/Protocol.h"

namespace nettest {

// A UDP socket bound to 127.0.0.1:port, with a receive buffer of
// receiveBuffer octets when that is not 0; closed with the object.
class LoopbackSocket {
public:
    explicit LoopbackSocket(std::uint16_t port, int receiveBuffer = 0);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    int fd() const { return fd_; }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// The UDPv4 locator 127.0.0.1:port.
OVXNetioLocator loopbackLocator(std::uint16_t port);

// The announcement of a participant of domain from vendor, reached at
// 127.0.0.1:port alone (its metatraffic and its data), with a lease of
// leaseSeconds and the participant, publications and subscriptions builtin
// endpoints.
DISCParticipantParameter loopbackParticipant(int domain, std::uint16_t port, std::uint16_t vendor, int leaseSeconds);

// A DATA submessage of change sn from writer to reader (flags besides E as
// given), carrying payload; the payload must outlive the submessage.
MIGRtpsSubmessage dataSubmessage(MIGRtpsEntityId reader, MIGRtpsEntityId writer, MIGRtpsSequenceNumber sn,
                                 std::uint8_t flags, const std::vector<std::uint8_t> &payload);

// One RTPS message from the participant of prefix as vendor holding the
// submessages; empty when it cannot be built.
std::vector<std::uint8_t> rtpsMessage(const MIGRtpsGuidPrefix &prefix, std::uint16_t vendor,
                                      const std::vector<MIGRtpsSubmessage> &submessages);

// Sends the datagram from socket to the metatraffic unicast port of each
// of the first participants of domain on 127.0.0.1; whether any left.
bool sendToParticipantsOf(const LoopbackSocket &socket, int domain, const std::vector<std::uint8_t> &datagram);

}  // namespace nettest
