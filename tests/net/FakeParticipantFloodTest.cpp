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

constexpr const char *kGroup = "239.255.0.1";

unsigned discoveryPort(int domain) { return 7400u + 250u * static_cast<unsigned>(domain); }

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

// Sends the datagrams to the domain's discovery multicast group, spread
// evenly over spreadMs; how many left.
int sendToGroup(const std::vector<std::vector<std::uint8_t>> &datagrams, int domain, int spreadMs) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return 0;
    }
    const in_addr loopback{htonl(INADDR_LOOPBACK)};
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(discoveryPort(domain)));
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    const auto start = Clock::now();
    int sent = 0;
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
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
