// The four builtin plug-ins share their slots; only their kinds tell them
// apart: which flags they carry, whether their receive addresses may be
// replaced, and what they answer as receive addresses.
#include <gtest/gtest.h>

#include <memory>

#include "core/netio/TransportPlugin.h"
#include "support/LogCapture.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// Lets unique_ptr free a plug-in through the library's own delete call, so a failed assertion
// inside the loop does not leak it.
struct PluginDeleter {
    void operator()(OVXNetioTransportPlugin *p) const { OVXNetioTransportPlugin_delete(p, nullptr); }
};
using Plugin = std::unique_ptr<OVXNetioTransportPlugin, PluginDeleter>;

}  // namespace

TEST(BuiltinTransport, KindsDifferInFlagsAndInWhetherTheirAddressesMayBeReplaced) {
    // A made-up host keeps the result independent of the real machine: a loopback, one IPv4 and
    // one IPv6 address. Each UDP kind should answer with just the non-loopback address of its own
    // family.
    FakeInterfaces host({makeInterface("lo", "127.0.0.1", kLoopback | OVX_NETIO_INTERFACE_MULTICAST),
                         makeInterface("eth0", "10.1.2.3", kUpRunning | OVX_NETIO_INTERFACE_MULTICAST),
                         makeInterface("eth0", "fd00::5", kUpRunning | OVX_NETIO_INTERFACE_MULTICAST)});
    const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
    const KLUV_Transport_UDPProperty wan = KLUV_Transport_UDPv4WanProperty_getDefault();
    const KLUV_Transport_UDPProperty v6 = KLUV_Transport_UDPv6Property_getDefault();
    KLUV_Transport_ShmemProperty shmem = KLUV_Transport_ShmemProperty_getDefault();
    shmem.network_address[15] = 9;
    struct Row {
        DDS_UnsignedLong kind;
        const char *name;
        DDS_UnsignedLong flags;
        bool replaceable;
        const char *ownAddress;  // the first receive address before any replacement
    } rows[] = {
        {0x01, "udpv4", OVX_NETIO_TRANSPORT_ADDRESSED | OVX_NETIO_TRANSPORT_MULTICAST, true, "10.1.2.3"},
        {0x02, "shmem", 0, false, "0.0.0.9"},
        {0x08, "udpv6", OVX_NETIO_TRANSPORT_ADDRESSED | OVX_NETIO_TRANSPORT_MULTICAST, true, "fd00::5"},
        {0x10, "udpv4_wan", OVX_NETIO_TRANSPORT_ADDRESSED, true, "10.1.2.3"},
    };
    DDS_Octet fake[KLUV_TRANSPORT_ADDRESS_LENGTH];
    ASSERT_TRUE(KLUV_Transport_Address_from_string(fake, "192.0.2.7"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The shmem row falls through to the wan property too, but that kind is built from the
        // shmem property, so the pointer makes no difference there.
        const KLUV_Transport_UDPProperty *udp = row.kind == 0x01 ? &v4 : row.kind == 0x08 ? &v6 : &wan;
        Plugin plugin(OVXNetioBuiltinTransport_new(row.kind, udp, &shmem, nullptr));
        ASSERT_NE(plugin, nullptr);
        EXPECT_STREQ(plugin->getClassName(plugin.get()), row.name);
        EXPECT_EQ(plugin->flags, row.flags);

        DDS_Octet addresses[4][KLUV_TRANSPORT_ADDRESS_LENGTH];
        DDS_Long count = 0;
        ASSERT_TRUE(plugin->getReceiveAddresses(plugin.get(), addresses, 4, &count, nullptr));
        // There is room for four, so a count of 1 shows that the loopback and the other family
        // were left out, not that the array was full.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(addressText(addresses[0]), row.ownAddress);

        EXPECT_EQ(KLUV_Transport_UDP_assert_fake_ip_address(plugin.get(), fake), row.replaceable);
        ASSERT_TRUE(plugin->getReceiveAddresses(plugin.get(), addresses, 4, &count, nullptr));
        ASSERT_EQ(count, 1);
        EXPECT_EQ(addressText(addresses[0]), row.replaceable ? "192.0.2.7" : row.ownAddress);

        KLUV_Transport_UDP_Statistics statistics;
        KLUV_Transport_UDP_Statistics_initialize(&statistics);
        EXPECT_TRUE(KLUV_Transport_UDP_get_statistics(plugin.get(), &statistics));
    }
}

// Each builtin kind gets only the property of the other sort, so the refusal shows that it does
// not make do with the wrong one. Kind 0x04 gets both and is still refused, because no builtin has
// that kind.
TEST(BuiltinTransport, AKindWithoutItsPropertyOrAnUnknownKindIsRefused) {
    const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
    const KLUV_Transport_ShmemProperty shmem = KLUV_Transport_ShmemProperty_getDefault();
    struct Row {
        DDS_UnsignedLong kind;
        const KLUV_Transport_UDPProperty *udp;
        const KLUV_Transport_ShmemProperty *shmem;
    } rows[] = {{0x01, nullptr, &shmem},
                {0x02, &v4, nullptr},
                {0x04, &v4, &shmem},
                {0x08, nullptr, &shmem},
                {0x10, nullptr, &shmem}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kind);
        // A new capture for each row, so that a message from an earlier row cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(OVXNetioBuiltinTransport_new(row.kind, row.udp, row.shmem, nullptr), nullptr);
        EXPECT_TRUE(log.contains("no property of that kind")) << log.all();
    }
}
