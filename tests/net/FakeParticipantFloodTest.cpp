// Forged participant announcements, each naming a port of the sender's
// choosing as the participant's locators, must not turn a participant
// into an amplifier aimed at that port, nor keep real participants from
// finding each other while they arrive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/disc/WireData.h"
#include "core/pres/channel/ServiceRequestWire.h"
#include "core/pres/channel/TypeLookupWire.h"
#include "core/rtps/Protocol.h"
#include "net/ForgedPeer.h"
#include "net/NetTestSupport.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

// UDP sockets on 127.0.0.1, ports port to port + count - 1, that count
// what arrives.
class Sink {
public:
    explicit Sink(std::uint16_t port, int count = 1) {
        for (int i = 0; i < count; ++i) {
            sockets_.push_back(std::make_unique<LoopbackSocket>(static_cast<std::uint16_t>(port + i), 8 << 20));
        }
    }
    bool bound() const {
        return std::all_of(sockets_.begin(), sockets_.end(), [](const auto &s) { return s->bound(); });
    }
    // Reads until deadline; how many datagrams came.
    long countUntil(Clock::time_point deadline) {
        std::vector<pollfd> fds;
        for (const auto &s : sockets_) {
            fds.push_back({s->fd(), POLLIN, 0});
        }
        std::uint8_t buffer[65536];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return count_;
            }
            if (poll(fds.data(), fds.size(), static_cast<int>(left)) > 0) {
                for (const pollfd &p : fds) {
                    for (ssize_t got; (got = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;) {
                        ++count_;
                        bytes_ += got;
                    }
                }
            }
        }
    }
    long long bytes() const { return bytes_; }

private:
    std::vector<std::unique_ptr<LoopbackSocket>> sockets_;
    long count_ = 0;
    long long bytes_ = 0;
};

// count forged participant announcements (SPDP DATA), each of a
// participant of its own of domain, whose locators are 127.0.0.1:sinkPort
// to sinkPort + ports - 1 (each as metatraffic and as default unicast),
// claiming every builtin endpoint there is, with a lease of leaseSeconds.
std::vector<std::vector<std::uint8_t>> forgedAnnouncements(int count, int domain, std::uint16_t sinkPort,
                                                           int leaseSeconds, int ports = 1) {
    DISCParticipantParameter p = loopbackParticipant(domain, sinkPort, MIG_RTPS_VENDOR_ID, leaseSeconds);
    p.builtinEndpointMask |= DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_WRITER |
                             DISC_BUILTIN_ENDPOINT_PARTICIPANT_MESSAGE_READER | PRES_TYPE_LOOKUP_BUILTIN_ALL;
    p.vendorBuiltinEndpointMask = PRES_VENDOR_BUILTIN_SERVICE_REQUEST_ALL;
    for (int i = 0; i < ports; ++i) {
        p.metatrafficUnicastLocators.locators[i] = loopbackLocator(static_cast<std::uint16_t>(sinkPort + i));
        p.defaultUnicastLocators.locators[i] = loopbackLocator(static_cast<std::uint16_t>(sinkPort + i));
    }
    p.metatrafficUnicastLocators.count = ports;
    p.defaultUnicastLocators.count = ports;
    std::vector<std::vector<std::uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        const MIGRtpsGuidPrefix prefix{0x0f0f0000u | static_cast<std::uint32_t>(getpid() & 0xffff),
                                       static_cast<std::uint32_t>(i), 0x5eed0001u};
        std::vector<std::uint8_t> payload;
        if (!DISCWireData_encodeParticipant(MIGRtpsGuid_make(prefix, MIG_RTPS_ENTITYID_PARTICIPANT), p, nullptr, true,
                                            &payload)
                 .ok) {
            return {};
        }
        std::vector<std::uint8_t> datagram =
            rtpsMessage(prefix, MIG_RTPS_VENDOR_ID,
                        {dataSubmessage(MIG_RTPS_ENTITYID_SPDP_READER, MIG_RTPS_ENTITYID_SPDP_WRITER, 1,
                                        MIG_RTPS_DATA_FLAG_D, payload)});
        if (datagram.empty()) {
            return {};
        }
        out.push_back(std::move(datagram));
    }
    return out;
}

int testDomain() { return 1 + getpid() % 200; }

// The most participants the target said it had discovered, up to its
// "CPU" line (returned in *cpu).
long mostDiscovered(Child &target, std::string *cpu) {
    long most = -1;
    for (std::string line = lineStarting(target, "", 30000); !line.empty(); line = lineStarting(target, "", 30000)) {
        if (line.rfind("CPU ", 0) == 0) {
            *cpu = line.substr(4);
            break;
        }
        if (line.rfind("PARTICIPANTS ", 0) == 0) {
            most = std::max(most, std::atol(line.c_str() + 13));
        }
    }
    return most;
}

// The participant announcements among the datagrams that reach fd within
// the time given, up to the first one when first says so.
int announcementsWithin(int fd, std::chrono::milliseconds within, bool first) {
    static const std::uint8_t kAnnouncingWriter[] = {0x00, 0x01, 0x00, 0xc2};
    const auto deadline = Clock::now() + within;
    std::uint8_t buffer[65536];
    int found = 0;
    for (pollfd p{fd, POLLIN, 0}; !(first && found > 0);) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            found += std::search(buffer, buffer + got, std::begin(kAnnouncingWriter), std::end(kAnnouncingWriter)) !=
                             buffer + got
                         ? 1
                         : 0;
        }
    }
    return found;
}

// A participant that does not answer may have lost the announcement it was
// sent: it gets it again each time it announces itself again, not only at
// the next periodic announcement (which goes elsewhere), and no more than
// once for each of its own.
TEST(FakeParticipantFlood, AnUnheardParticipantAnnouncingItselfAgainGetsTheAnnouncementAgain) {
    const int domain = testDomain();
    // Its own announcements (one at once, then one a minute) stay out of
    // the way.
    DDS_DomainParticipant *participant = openParticipant(domain, [](DDS_DomainParticipantQos &qos) {
        qos.discovery_config.initial_participant_announcements = 1;
        qos.discovery_config.participant_liveliness_assert_period = DDS_Duration_t{60, 0};
        qos.discovery_config.participant_liveliness_lease_duration = DDS_Duration_t{120, 0};
        return discoverOnlyOver(&qos, Kind::UDPV4);
    });
    ASSERT_NE(participant, nullptr);
    ForgedParticipant peer(domain, static_cast<std::uint16_t>(freePort()));
    ASSERT_TRUE(peer.bound());
    ASSERT_TRUE(peer.announce());
    EXPECT_EQ(announcementsWithin(peer.fd(), std::chrono::seconds(10), true), 1);
    for (int again = 1; again <= 2; ++again) {
        ASSERT_TRUE(peer.announce());
        EXPECT_EQ(announcementsWithin(peer.fd(), std::chrono::seconds(10), true), 1) << again;
    }
    EXPECT_EQ(announcementsWithin(peer.fd(), std::chrono::seconds(3), false), 0);
    closeParticipant(participant);
}

// 1,000 forged participants, announced within 0.2 s, each get a few
// datagrams from the participant over their whole lease (the answer to
// their announcement and a few tries to start endpoint discovery, backing
// off), not a stream of heartbeats and announcements for as long as they
// are known: the participant is no amplifier for whoever forged them,
// however many locators they name there (each more would get a copy of
// everything). It still discovers every one of them.
TEST(FakeParticipantFlood, ForgedParticipantsGetAFewDatagramsEachOverTheirLease) {
    const int fakes = 1000;
    const int leaseSeconds = 10;
    // Locators per announcement, and the most octets sent there for each
    // octet received: the factor another vendor's participant shows here.
    const std::pair<int, double> rows[] = {{1, 9.8}, {8, 2.3}, {16, 1.2}};
    for (const auto &[ports, most] : rows) {
        SCOPED_TRACE(std::to_string(ports) + " locators");
        const int domain = testDomain();
        const std::uint16_t sinkPort = static_cast<std::uint16_t>(freePort());
        for (int taken = 10; taken < ports; taken += 10) {
            freePort();  // the ranges that follow, for the ports beyond the first ten
        }
        Sink sink(sinkPort, ports);
        ASSERT_TRUE(sink.bound());
        const auto datagrams = forgedAnnouncements(fakes, domain, sinkPort, leaseSeconds, ports);
        ASSERT_EQ(datagrams.size(), static_cast<std::size_t>(fakes));
        long long sentBytes = 0;
        for (const auto &d : datagrams) {
            sentBytes += static_cast<long long>(d.size());
        }

        Child target = spawnChild("flood-target", {std::to_string(domain), std::to_string(leaseSeconds + 6)});
        ASSERT_EQ(lineStarting(target, "READY", 20000), "READY");
        const auto start = Clock::now();
        EXPECT_EQ(sendToGroup(datagrams, domain, 200), fakes);
        // Until well after their lease ran out: nothing should come after.
        const long received = sink.countUntil(start + std::chrono::seconds(leaseSeconds + 4));
        std::string cpu;
        EXPECT_EQ(mostDiscovered(target, &cpu), fakes);
        const double factor = static_cast<double>(sink.bytes()) / static_cast<double>(sentBytes);
        std::printf(
            "%ld datagrams for %d forged participants with %d locators each (%.1f each), %.1f times the "
            "octets they took; target's processor time %s us\n",
            received, fakes, ports, static_cast<double>(received) / fakes, factor, cpu.c_str());
        EXPECT_LE(received, 5L * fakes);
        EXPECT_LE(factor, most);
        EXPECT_EQ(target.wait(20000), 0);
    }
}

// Two participants in processes of their own, started while 5,000 forged
// participants are announced over two seconds, still find each other,
// match and exchange every sample.
TEST(FakeParticipantFlood, RealParticipantsMatchAndExchangeDataDuringAFlood) {
    const int domain = testDomain();
    const int fakes = 5000;
    const int count = 20;
    const std::uint16_t sinkPort = static_cast<std::uint16_t>(freePort());
    Sink sink(sinkPort);
    ASSERT_TRUE(sink.bound());
    const auto datagrams = forgedAnnouncements(fakes, domain, sinkPort, 30);
    ASSERT_EQ(datagrams.size(), static_cast<std::size_t>(fakes));

    const std::vector<std::string> args{std::to_string(domain), "default", std::to_string(count), "0", "0"};
    Child writer = spawnChild("disc-writer", args);
    Child reader = spawnChild("disc-reader", args);
    EXPECT_EQ(sendToGroup(datagrams, domain, 2000), fakes);
    EXPECT_EQ(lineStarting(writer, "MATCHED", 60000), "MATCHED");
    EXPECT_EQ(lineStarting(reader, "MATCHED", 60000), "MATCHED");
    for (int i = 0; i < count; ++i) {
        ASSERT_FALSE(lineStarting(reader, "GOT", 30000).empty()) << "after " << i << " samples";
    }
    EXPECT_EQ(reader.wait(30000), 0);
    EXPECT_EQ(lineStarting(writer, "UNMATCHED", 30000), "UNMATCHED");
    EXPECT_EQ(writer.wait(30000), 0);
}

}  // namespace
