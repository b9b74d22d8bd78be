/*
 * Sends reliable octet samples between two processes while a third disturbs the link they share.
 * The writer and the reader each build an End from their arguments, wait for their match and then
 * work through the same count and size, which is how the reader can judge a sample intact. The
 * bridge reads raw frames from two packet sockets, holds them in a queue ordered by due time and
 * sends each out of the opposite socket. It has to be running before the two ends can discover
 * each other across it.
 */
#include "net/LossyLinkRoles.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "net/OctetsSamples.h"

namespace nettest {

namespace {

// Both ends need the same topic name to match; separate runs are kept apart by their domain
// instead.
constexpr const char *kTopic = "LossyLink";

// A participant over UDPv4 alone that looks for its peer at peer's address;
// the octets topic into *topic.
DDS_DomainParticipant *openPeer(const char *domain, const char *peer, DDS_Topic **topic) {
    const std::string peers = std::string("builtin.udpv4://") + peer;
    DDS_DomainParticipant *participant = openParticipant(std::atoi(domain), [&](DDS_DomainParticipantQos &qos) {
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        return setStringList(&qos.discovery.initial_peers, peers.c_str());
    });
    *topic = octetsTopic(participant, kTopic);
    return participant;
}

// What both ends take (DOMAIN PEER COUNT SIZE) and their participant,
// closed with the object.
struct End {
    explicit End(char **argv) : count(std::atoi(argv[3])), size(std::strtoul(argv[4], nullptr, 10)) {
        // Opened in the body, after topic has its null default, because openPeer writes through
        // its address.
        closing.participant = openPeer(argv[1], argv[2], &topic);
    }
    const int count;
    const std::size_t size;
    DDS_Topic *topic = nullptr;
    Closing closing{nullptr};
    DDS_DomainParticipant *participant() const { return closing.participant; }
};

int writerRole(int argc, char **argv) {
    if (argc < 5) {
        return 1;
    }
    // From here on, each return closes the participant through the destructor of end.
    const End end(argv);
    // A sample has to have room for its 32-bit index.
    if (end.topic == nullptr || end.size < 4) {
        return 2;
    }
    DDS_DataWriter *dw = nullptr;
    DDS_OctetsDataWriter *writer = octetsWriter(
        end.participant(), end.topic, [](DDS_DataWriterQos &qos) { reliableKeepAll(qos, 60); }, &dw);
    if (writer == nullptr || !awaitMatched(dw, 1, std::chrono::seconds(30))) {
        return 3;
    }
    say("MATCHED");
    writeIndexedSamples(writer, 0, end.count, [&end](std::uint32_t) { return end.size; });
    const DDS_Duration_t wait{90, 0};
    // A timeout does not end the role: the return code is only printed, and 0 (DDS_RETCODE_OK) is
    // what the test expects.
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(dw, &wait)));
    awaitUnmatched(dw, std::chrono::seconds(60));
    return 0;
}

int readerRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const End end(argv);
    if (end.topic == nullptr) {
        return 2;
    }
    DDS_DataReader *dr = nullptr;
    DDS_OctetsDataReader *reader = octetsReader(
        end.participant(), end.topic, [](DDS_DataReaderQos &qos) { reliableKeepAll(qos); }, &dr);
    if (reader == nullptr || !awaitMatched(dr, 1, std::chrono::seconds(30))) {
        return 3;
    }
    say("MATCHED");
    const IntactCount counted = takeIntact(
        reader, end.count, [&end](std::uint32_t) { return end.size; }, std::chrono::milliseconds(std::atoi(argv[5])));
    // The counts do not affect the exit code; the test judges this line.
    say("GOT " + std::to_string(counted.got) + " INTACT " + std::to_string(counted.intact));
    // The last acknowledgment has time to cross before the reader goes.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
}

// A raw socket that takes every frame arriving on the interface; -1 when it
// cannot be made.
int listenOn(const char *interface) {
    const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    const int index = static_cast<int>(if_nametoindex(interface));
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    // Binding to the index limits the socket to this interface and also lets the bridge call send
    // without an address.
    at.sll_ifindex = index;
    packet_mreq promiscuous{};
    promiscuous.mr_ifindex = index;
    // Unicast frames carry the MAC address of the far host, not of this interface, so promiscuous
    // mode asks for those as well.
    promiscuous.mr_type = PACKET_MR_PROMISC;
    // Failures of the two calls above are caught here too; if_nametoindex reports an unknown name
    // as 0.
    if (fd < 0 || index == 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promiscuous, sizeof promiscuous) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// A veth leaves the checksum of a whole UDP datagram to its receiver
// (checksum offload), which a frame forwarded from user space no longer
// tells: the forwarded IPv4 datagram goes without one (0, which IPv4
// allows). A datagram sent in IP fragments has its checksum already.
void clearUdpChecksum(std::uint8_t *frame, std::size_t length) {
    // An Ethernet header and the shortest IPv4 header must be present, with the EtherType 0x0800
    // of IPv4.
    if (length < 14 + 20 || frame[12] != 0x08 || frame[13] != 0x00) {
        return;
    }
    const std::size_t ip = 14;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 octets.
    const std::size_t headerLength = static_cast<std::size_t>(frame[ip] & 0x0f) * 4;
    const unsigned fragment = static_cast<unsigned>(frame[ip + 6] << 8 | frame[ip + 7]);
    // Protocol 17 is UDP. The mask keeps the more-fragments bit and the offset but ignores
    // don't-fragment: 0x4000 passes as a whole datagram, 0x2000 is a first fragment and is left
    // alone.
    if (frame[ip + 9] != 17 || (fragment & 0x3fff) != 0 || length < ip + headerLength + 8) {
        return;
    }
    // With a 20-octet IP header these are frame octets 40 and 41. The IP header checksum does not
    // cover them, so it stays valid.
    frame[ip + headerLength + 6] = 0;
    frame[ip + headerLength + 7] = 0;
}

int bridgeRole(int argc, char **argv) {
    if (argc < 6) {
        return 1;
    }
    const int delayedPercent = std::atoi(argv[4]);
    const int duplicatedPercent = std::atoi(argv[5]);
    const int fds[2] = {listenOn(argv[1]), listenOn(argv[2])};
    if (fds[0] < 0 || fds[1] < 0) {
        return 2;
    }
    say("BRIDGING");
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Clock::time_point due;
        int out;
        std::vector<std::uint8_t> octets;
        bool operator>(const Frame &other) const { return due > other.due; }
    };
    // A priority_queue puts its largest element on top; std::greater turns that round, so top() is
    // the frame due first.
    std::priority_queue<Frame, std::vector<Frame>, std::greater<>> waiting;
    constexpr std::size_t kMostWaiting = 50000;
    // The fixed seed repeats the same series of draws in each run, though which frame meets which
    // draw depends on arrival.
    std::mt19937 random(12345);
    // A draw below the percentage counts as a hit: 75 is met by 0 to 74, 0 by no draw and 100 by
    // every one.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delayMs(10, 90);
    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    std::vector<std::uint8_t> buffer(65536);
    while (Clock::now() < end) {
        int timeoutMs = 50;
        if (!waiting.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.top().due - Clock::now());
            // Sleeps no longer than until the next frame is due. An overdue frame gives 0, and the
            // cap of 50 ms keeps the end time checked on a silent link.
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
        }
        pollfd polls[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        poll(polls, 2, timeoutMs);
        for (int i = 0; i < 2; ++i) {
            for (;;) {
                sockaddr_ll from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = recvfrom(fds[i], buffer.data(), buffer.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (n <= 0) {
                    break;
                }
                // A packet socket also reports frames leaving its interface, which must not be
                // sent across. A frame met by a full queue is read and dropped, leaving the repair
                // to the reliable ends.
                if (from.sll_pkttype == PACKET_OUTGOING || waiting.size() >= kMostWaiting) {
                    continue;
                }
                clearUdpChecksum(buffer.data(), static_cast<std::size_t>(n));
                const int copies = percent(random) < duplicatedPercent ? 2 : 1;
                for (int c = 0; c < copies; ++c) {
                    // Each copy draws its own delay, so one may cross at once and its twin up to
                    // 90 ms later.
                    const auto delay = percent(random) < delayedPercent ? std::chrono::milliseconds(delayMs(random))
                                                                        : std::chrono::milliseconds(0);
                    // The frame gets its own copy of the octets, as the next receive overwrites
                    // buffer; fds[1 - i] is the opposite side.
                    waiting.push(Frame{Clock::now() + delay, fds[1 - i],
                                       std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n)});
                }
            }
        }
        while (!waiting.empty() && waiting.top().due <= Clock::now()) {
            // f refers into the queue, so it must be sent before pop destroys it.
            const Frame &f = waiting.top();
            send(f.out, f.octets.data(), f.octets.size(), 0);
            waiting.pop();
        }
    }
    // Frames still waiting when the time is up are discarded.
    close(fds[0]);
    close(fds[1]);
    return 0;
}

}  // namespace

int lossyLinkRole(const std::string &role, int argc, char **argv) {
    return runRole({{"ll-writer", writerRole}, {"ll-reader", readerRole}, {"ll-bridge", bridgeRole}}, role, argc, argv);
}

}  // namespace nettest
