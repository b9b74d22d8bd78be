// Tests that play a remote participant themselves, on a plain UDP socket on
// the loopback: the socket, the participant's announcement and the RTPS
// messages it sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Sends the datagrams to the domain's discovery multicast group
// (239.255.0.1, over the loopback), spread evenly over spreadMs; how many
// left.
int sendToGroup(const std::vector<std::vector<std::uint8_t>> &datagrams, int domain, int spreadMs);

// A remote participant of another vendor played through a socket on
// 127.0.0.1:port, which swallows what is sent to it and is its only
// locator, with a lease of leaseSeconds: its announcements, its endpoints'
// and whatever submessages a test makes it send to the participants of
// domain on this host.
class ForgedParticipant {
public:
    static constexpr std::uint16_t kVendor = 0x0110;

    ForgedParticipant(int domain, std::uint16_t port, int leaseSeconds = 100);
    bool bound() const { return socket_.bound(); }
    // Where what is sent to it arrives.
    int fd() const { return socket_.fd(); }
    MIGRtpsGuid guid(MIGRtpsEntityId entity) const { return MIGRtpsGuid_make(prefix_, entity); }

    // Its participant announcement.
    bool announce();
    // The announcement of a reliable endpoint, change sn of its builtin
    // writer (a writer's change 1 is its first).
    bool announceEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, const char *topic, const char *type,
                          MIGRtpsSequenceNumber sn = 1);
    // The endpoint's deletion as change sn: status info "disposed and
    // unregistered", no key hash, the key alone as the payload (the octets
    // as the other vendor sends them), with flag K or D.
    bool deleteEndpoint(const MIGRtpsGuid &endpoint, bool isWriter, std::uint8_t flag, MIGRtpsSequenceNumber sn = 2);
    // The submessages in one datagram; their octets must outlive the call.
    bool send(const std::vector<MIGRtpsSubmessage> &submessages);

private:
    int domain_;
    std::uint16_t port_;
    int leaseSeconds_;
    LoopbackSocket socket_;
    MIGRtpsGuidPrefix prefix_{};
    std::uint32_t heartbeatCount_ = 0;
};

// A HEARTBEAT of writer announcing [first, last].
MIGRtpsSubmessage heartbeatSubmessage(MIGRtpsEntityId writer, MIGRtpsSequenceNumber first, MIGRtpsSequenceNumber last,
                                      std::uint32_t count);

// Repeats step every 100 ms until done answers true or within has passed
// (false at once when step fails).
bool repeatUntil(const std::function<bool()> &step, const std::function<bool()> &done, std::chrono::seconds within);

}  // namespace nettest
