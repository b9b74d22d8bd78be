// The builtin transports take their settings from the participant's
// "dds.transport.*" properties: read, checked against the receive buffer,
// and refused (the participant is not created) when a value does not read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/netio/Configurator.h"
#include "dds_c/dds_c.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/LogCapture.h"

namespace {

// Creates participants with different transport properties and checks whether creation succeeds,
// what is logged and which message size the UDPv4 plugin ends up with. A table drives the first
// test: each row becomes a QoS, then a participant, which is deleted before the next row runs. The
// second test enables two transports and asks, for peer strings with different prefixes, whether
// participant indices are ignored. Both tests finalize the factory last, once their participants
// are gone.
constexpr DDS_DomainId_t kDomain = 87;

struct Case {
    const char *name;
    // Goes to receiver_pool.buffer_size. With 9000, a message size of 8000 is accepted and the
    // default 65507 is refused; with -2 the default is accepted, so -2 is not compared as a plain
    // size.
    DDS_Long bufferSize;
    std::vector<std::pair<const char *, const char *>> properties;
    // The value 0 doubles as the mark for a refused creation, so a row cannot expect a real size
    // of 0.
    DDS_Long messageSizeMax;  // of the UDPv4 transport; 0: no participant
    // A fragment that the log must contain, or null when the log is not checked.
    const char *logged;
};

TEST(ParticipantTransportProperties, BuiltinTransportsReadTheirProperties) {
    // Sizes may be written in hexadecimal, as "0x1000" for 4096, or by name:
    // "udpv4_payload_size_max" gives 65507, which is 65535 less 20 bytes of IP header and 8 of UDP
    // header. That is also the default, so the row shows that the name is accepted, since an
    // unreadable value would refuse the participant. The 129 address bits lie one past the upper
    // bound of 128. Case is ignored in the prefix and in size names, but not in bitmap names.
    const Case cases[] = {
        {"defaults", -2, {}, 65507, nullptr},
        {"smaller messages fit the receive buffer",
         9000,
         {{"dds.transport.UDPv4.builtin.parent.message_size_max", "8000"}},
         8000,
         nullptr},
        {"the prefix is matched ignoring case",
         -2,
         {{"dds.transport.udpv4.BUILTIN.parent.message_size_max", "0x1000"},
          {"dds.participant.property_validation_action", "1"}},
         4096,
         nullptr},
        {"receive buffer below the message size",
         9000,
         {},
         0,
         "builtin_udpv4_transport_property.parent.message_size_max and participant_qos.receiver_pool.buffer_size"},
        {"a value that does not read",
         -2,
         {{"dds.transport.UDPv4.builtin.parent.message_size_max", "lots"}},
         0,
         "udpv4 transport properties."},
        {"message size names are read ignoring case",
         -2,
         {{"dds.transport.UDPv4.builtin.parent.message_size_max", "udpv4_payload_size_max"}},
         65507,
         nullptr},
        {"address bits out of range",
         -2,
         {{"dds.transport.UDPv4.builtin.parent.address_bit_count", "129"}},
         0,
         "[-128, 128]"},
        {"bitmap names are case-sensitive",
         -2,
         {{"dds.transport.UDPv4.builtin.parent.properties_bitmap", "transport_property_bitmap_default"}},
         0,
         "parent.properties_bitmap"},
        {"the blocking names of another kind",
         -2,
         {{"dds.transport.UDPv4.builtin.send_blocking", "KLUV_TRANSPORT_UDPV6_BLOCKING_NEVER"}},
         0,
         "send_blocking"},
        {"blocking, buffer and interface settings that read",
         -2,
         {{"dds.transport.UDPv4.builtin.send_blocking", "KLUV_TRANSPORT_UDPV4_BLOCKING_NEVER"},
          {"dds.transport.UDPv4.builtin.recv_socket_buffer_size", "kluv_transport_udpv4_socket_buffer_size_os_max"},
          {"dds.transport.UDPv4.builtin.parent.allow_interfaces", " lo , 127.0.0.1 "},
          {"dds.transport.UDPv4.builtin.parent.thread_name_prefix", "tenletters"}},
         65507,
         nullptr},
        {"a misspelt locator-kind switch is reported",
         -2,
         {{"dds.transport.use_510_compatible_locator_kind", "true"},
          {"dds.participant.property_validation_action", "1"}},
         65507,
         "Closest valid property: dds.transport.use_510_compatible_locator_kinds"},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (const Case &c : cases) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        // Leaves UDPv4 as the only builtin transport, so no other one can affect the creation or
        // the log.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        qos.receiver_pool.buffer_size = c.bufferSize;
        for (const auto &[name, value] : c.properties) {
            ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE),
                      DDS_RETCODE_OK);
        }
        // A new capture for each row, so a message logged by an earlier row cannot satisfy this
        // one.
        LogCapture log;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
        // Done before the checks, because both the continue and a failing ASSERT would skip a
        // later finalize.
        DDS_DomainParticipantQos_finalize(&qos);
        // Checked apart from the outcome, since a message does not always mean refusal: the
        // misspelt switch is reported, yet its participant is created with 65507.
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
        }
        // A refused row has no participant to inspect or delete, so it ends here.
        if (c.messageSizeMax == 0) {
            EXPECT_EQ(p, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.name << ": " << log.all();
        // The plugin is fetched from the participant's own configurator, so the size compared
        // below is the one in use and not the one requested in the QoS.
        OVXNetioTransportPlugin *udp = OVXNetioConfigurator_getTransportPluginByClass(
            p->transports.configurator.netio_configurator, 1, DDS_DomainParticipant_get_workerI(p));
        ASSERT_NE(udp, nullptr) << c.name;
        EXPECT_EQ(udp->messageSizeMax, c.messageSizeMax) << c.name;
        // Deleted within the loop, so the next row creates its participant in the same domain
        // without this one, and none is left when the factory is finalized.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// Peers reached over the WAN transport carry no participant index.
TEST(ParticipantTransportProperties, OnlyTheWanTransportIgnoresParticipantIndices) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    // Both transports are enabled so that the "udpv4_wan" and "udpv4" prefixes each find a plugin,
    // and the differing answers come from the transport and not from a failed lookup.
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | DDS_TRANSPORTBUILTIN_UDPv4_WAN;
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    OVXNetioConfigurator *netio = p->transports.configurator.netio_configurator;
    REDAWorker *worker = DDS_DomainParticipant_get_workerI(p);
    EXPECT_TRUE(
        DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(netio, "udpv4_wan://10.0.0.1", worker));
    EXPECT_FALSE(
        DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(netio, "udpv4://10.0.0.1", worker));
    // A peer without a transport prefix is answered like plain UDPv4.
    EXPECT_FALSE(DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(netio, "10.0.0.1", worker));
    {
        // UDPv6 is not in the mask, so no plugin matches this peer. The answer is false, as for
        // plain UDPv4, and only the logged message tells the failed lookup apart. The block keeps
        // the capture to this one call.
        LogCapture log;
        EXPECT_FALSE(
            DDS_DomainParticipantConfigurator_ignoreParticipantIndexForInitialPeers(netio, "udpv6://[::1]", worker));
        EXPECT_TRUE(log.contains("transport plugin for locator: udpv6://[::1]"));
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
