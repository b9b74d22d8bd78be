// The UDP transports beyond plain UDPv4: the WAN transport's port offset,
// UDPv6 unicast and its multicast joins, and the counters the statistics
// report.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using namespace std::chrono_literals;

// What one configurator's receive listener got.
struct Inbox {
    std::mutex mutex;
    std::vector<std::string> datagrams;
    std::vector<DDS_UnsignedLong> ports;

    static void on(void *context, const DDS_Octet *data, DDS_Long length, const OVXNetioLocator *,
                   DDS_UnsignedLong port) {
        auto *self = static_cast<Inbox *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->datagrams.emplace_back(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
        self->ports.push_back(port);
    }
    bool waitFor(std::size_t count) {
        return ddstest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return datagrams.size() >= count;
            },
            10s);
    }
};

// A configurator with one UDP plug-in made from property, listening.
struct Endpoint {
    OVXNetioConfigurator *configurator = OVXNetioConfigurator_new();
    OVXNetioTransportPlugin *plugin = nullptr;
    Inbox inbox;

    Endpoint(OVXNetioTransportPlugin *made, const char *alias) : plugin(made) {
        OVXNetioConfigurator_installTransportPlugin(configurator, nullptr, plugin, alias, nullptr, nullptr);
        const OVXNetioReceiveListener listener{Inbox::on, &inbox, nullptr, nullptr};
        OVXNetioConfigurator_setReceiveListener(configurator, &listener, nullptr);
    }
    ~Endpoint() {
        OVXNetioConfigurator_delete(configurator);
        OVXNetioTransportPlugin_delete(plugin, nullptr);
    }
    OVXNetioEntryPort *reserve(const char *address, DDS_UnsignedLong port) {
        OVXNetioLocator l{};
        l.kind = plugin->property.classId;
        KLUV_Transport_Address_from_string(l.address, address);
        l.port = port;
        OVXNetioEntryPort *entry = nullptr;
        return OVXNetioConfigurator_reserveEntryPort(configurator, &entry, &l, nullptr, nullptr) ? entry : nullptr;
    }
    bool send(const char *address, DDS_UnsignedLong port, const std::string &text) {
        OVXNetioLocator l{};
        l.kind = plugin->property.classId;
        KLUV_Transport_Address_from_string(l.address, address);
        l.port = port;
        const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(text.size()),
                                    reinterpret_cast<const DDS_Octet *>(text.data())};
        return OVXNetioConfigurator_send(configurator, &l, &buffer, 1, nullptr);
    }
};

// The WAN transport binds and sends to RTPS port + port_offset, so it shares
// a host with UDPv4 on the same RTPS ports.
TEST(UdpTransport, WanTransportShiftsItsPortsByTheOffset) {
    const DDS_UnsignedLong port = nettest::freePort();
    KLUV_Transport_UDPProperty wan = KLUV_Transport_UDPv4WanProperty_getDefault();
    ASSERT_EQ(wan.port_offset, 125);
    Endpoint receiver(KLUV_Transport_UDPv4_WAN_newI(&wan, nullptr, nullptr), "wan");
    Endpoint sender(KLUV_Transport_UDPv4_WAN_newI(&wan, nullptr, nullptr), "wan");
    Endpoint udpv4(KLUV_Transport_UDPv4_newI(&KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT, nullptr, nullptr), "udpv4");
    ASSERT_NE(receiver.reserve("127.0.0.1", port), nullptr);
    ASSERT_NE(udpv4.reserve("127.0.0.1", port), nullptr) << "the UDPv4 transport keeps the RTPS port itself";

    ASSERT_TRUE(sender.send("127.0.0.1", port, "through the transport"));
    // A plain socket reaches the WAN port at the shifted UDP port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port + 125));
    const std::string raw = "from a socket";
    ASSERT_EQ(sendto(fd, raw.data(), raw.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)),
              static_cast<ssize_t>(raw.size()));
    close(fd);
    ASSERT_TRUE(receiver.inbox.waitFor(2));
    EXPECT_EQ(receiver.inbox.datagrams, (std::vector<std::string>{"through the transport", "from a socket"}));
    EXPECT_EQ(receiver.inbox.ports, (std::vector<DDS_UnsignedLong>{port, port}));
    {
        std::lock_guard<std::mutex> lock(udpv4.inbox.mutex);
        EXPECT_TRUE(udpv4.inbox.datagrams.empty());
    }
    // A port whose shifted value leaves the UDP range cannot be used.
    EXPECT_EQ(receiver.reserve("127.0.0.1", 65500), nullptr);
    EXPECT_FALSE(sender.send("127.0.0.1", 65500, "nowhere"));

    KLUV_Transport_UDP_Statistics sent;
    KLUV_Transport_UDP_Statistics received;
    ASSERT_TRUE(KLUV_Transport_UDP_get_statistics(sender.plugin, &sent));
    ASSERT_TRUE(KLUV_Transport_UDP_get_statistics(receiver.plugin, &received));
    EXPECT_EQ(sent.unicast.sent_datagram_count, 1u);
    EXPECT_EQ(sent.unicast.sent_byte_count, std::string("through the transport").size());
    EXPECT_EQ(received.unicast.received_datagram_count, 2u);
    EXPECT_EQ(received.unicast.received_byte_count, std::string("through the transport").size() + raw.size());
    EXPECT_EQ(received.multicast.received_datagram_count, 0u);
}

bool joinedOnLoopback(const std::string &groupHex) {
    std::ifstream igmp6("/proc/net/igmp6");
    std::string line;
    while (std::getline(igmp6, line)) {
        if (line.find(" lo ") != std::string::npos && line.find(groupHex) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(UdpTransport, Udpv6CarriesUnicastAndJoinsItsMulticastGroups) {
    const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
    if (probe < 0) {
        GTEST_SKIP() << "no IPv6 in this namespace";
    }
    close(probe);
    const DDS_UnsignedLong port = nettest::freePort();
    KLUV_Transport_UDPProperty v6 = KLUV_Transport_UDPv6Property_getDefault();
    Endpoint receiver(KLUV_Transport_UDPv6_newI(&v6, nullptr, nullptr), "udpv6");
    Endpoint sender(KLUV_Transport_UDPv6_newI(&v6, nullptr, nullptr), "udpv6");
    ASSERT_NE(receiver.reserve("::1", port), nullptr);
    ASSERT_TRUE(sender.send("::1", port, "six"));
    ASSERT_TRUE(receiver.inbox.waitFor(1));
    EXPECT_EQ(receiver.inbox.datagrams.front(), "six");

    // The group is joined on the loopback interface for as long as the port
    // is reserved. (The namespace's loopback does not loop IPv6 multicast
    // back, so only the membership is checked.)
    const char *group = "ff15::7e57";
    const std::string groupHex = "ff150000000000000000000000007e57";
    ASSERT_FALSE(joinedOnLoopback(groupHex));
    OVXNetioEntryPort *multicast = receiver.reserve(group, port + 1);
    ASSERT_NE(multicast, nullptr);
    EXPECT_TRUE(joinedOnLoopback(groupHex)) << std::ifstream("/proc/net/igmp6").rdbuf();
    OVXNetioConfigurator_releaseEntryPort(receiver.configurator, multicast, nullptr);
    EXPECT_FALSE(joinedOnLoopback(groupHex));
}

}  // namespace

namespace {

// Sends that fail because the destination cannot be reached (here: no route
// to it) are told in the log as they start to fail, once, not at every send
// and not never; once one went, the next failure is told again.
TEST(UdpTransport, AFailingDestinationIsLoggedOncePerSpellOfFailures) {
    const DDS_UnsignedLong port = nettest::freePort();
    Endpoint sender(KLUV_Transport_UDPv4_newI(&KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT, nullptr, nullptr), "udpv4");
    LogCapture log;
    const auto failedSends = [&log] { return log.count("send to 198.51.100.7: "); };
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(sender.send("198.51.100.7", port, "no route"));
    }
    EXPECT_EQ(failedSends(), 1u) << log.all();
    EXPECT_TRUE(sender.send("127.0.0.1", port, "elsewhere"));
    EXPECT_FALSE(sender.send("198.51.100.7", port, "still no route"));
    EXPECT_EQ(failedSends(), 1u) << log.all();
    ASSERT_EQ(std::system("ip route add 198.51.100.0/24 dev lo"), 0);
    EXPECT_TRUE(sender.send("198.51.100.7", port, "routed"));
    ASSERT_EQ(std::system("ip route del 198.51.100.0/24 dev lo"), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(sender.send("198.51.100.7", port, "no route again"));
    }
    EXPECT_EQ(failedSends(), 2u) << log.all();
}

}  // namespace
