// The application's own transports in a participant: installed before
// enabling, found again, limited by routes, and carrying the participant's
// traffic; the UDP transports' statistics and fake addresses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/netio/Configurator.h"
#include "core/netio/TransportPlugin.h"
#include "core/rtps/MessageReceiver.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_transport.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackTransport.h"

namespace {

// Domain 13: metatraffic unicast port 10010 + 2 * index.
constexpr DDS_DomainId_t kDomain = 13;
// Follows the RTPS default port mapping. With domain 13, index 0 gives 7400 + 3250 + 10 = 10660
// and index 1 gives 10662. The tests address participants by this number, so it has to agree with
// the participant_id set in makeParticipant.
constexpr DDS_UnsignedLong metatrafficUnicastPort(int index) { return 7400 + 250 * kDomain + 10 + 2 * index; }

// The caller owns the result and must delete it through the factory. The result may be null, which
// the callers check. With loadTransport set, the participant also loads the transport library at
// that path.
DDS_DomainParticipant *makeParticipant(DDS_TransportBuiltinKindMask mask, bool autoenable, int index,
                                       const char *loadTransport = nullptr) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // The optional keeps the guard alive beyond the if block, until the function returns, so the
    // participant is still created under it.
    std::optional<ddstest::FactoryAutoenableOff> off;
    if (!autoenable) {
        off.emplace();
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = mask;
    // Fixing the index makes the participant's ports predictable; two participants alive in the
    // same domain need different ones.
    qos.wire_protocol.participant_id = index;
    if (loadTransport != nullptr) {
        DDS_PropertyQosPolicy *p = &qos.property;
        // This value is the prefix under which the library, create function and aliases are given
        // below; a change to it has to be made in all four names.
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.load_plugins", "dds.transport.loop",
                                                 DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.loop.library", loadTransport, DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.loop.create_function", "LoopbackTransport_create",
                                                 DDS_BOOLEAN_FALSE);
        // The name by which the test later finds the loaded plug-in.
        DDS_PropertyQosPolicyHelper_add_property(p, "dds.transport.loop.aliases", "loop", DDS_BOOLEAN_FALSE);
    }
    // The QoS is finalized right after this call whether or not creation succeeded, so its strings
    // are released on both paths.
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

// Gives each test a participant that is not enabled, plus an alias list and a network address to
// register with. Both start empty or zero for every test, since the framework builds a new fixture
// each time.
struct Registry : ::testing::Test {
    DDS_DomainParticipant *participant = nullptr;
    DDS_StringSeq aliases;
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};

    void SetUp() override {
        DDS_StringSeq_initialize(&aliases);
        // Not enabled, because transports and routes are accepted only before enabling; tests that
        // need a running participant enable it themselves.
        participant = makeParticipant(DDS_TRANSPORTBUILTIN_UDPv4, false, 0);
        ASSERT_NE(participant, nullptr);
    }
    void TearDown() override {
        // The participant does not depend on this list any more, so it can go first. The factory
        // is finalized last, once its participant is gone.
        DDS_StringSeq_finalize(&aliases);
        EXPECT_EQ(
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant),
            DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Replaces the whole list with copies of names, so the literals passed in are never owned by
    // the sequence. It may be called repeatedly in one test.
    void setAliases(std::initializer_list<const char *> names) {
        // The maximum is raised first because a sequence's length cannot exceed it.
        DDS_StringSeq_set_maximum(&aliases, static_cast<DDS_Long>(names.size()));
        DDS_StringSeq_set_length(&aliases, static_cast<DDS_Long>(names.size()));
        DDS_Long i = 0;
        for (const char *name : names) {
            char **slot = DDS_StringSeq_get_reference(&aliases, i++);
            // On a later call the slot may still hold an earlier name, such as "mine" when "shm_a"
            // is set, so that string is freed before the slot is overwritten.
            DDS_String_free(*slot);
            *slot = name != nullptr ? DDS_String_dup(name) : nullptr;
        }
    }
    // The plug-in belongs to the test until a registration succeeds. One that was refused or never
    // registered must be deleted by the test.
    static KLUV_Transport_Plugin *udp() { return KLUV_Transport_UDPv4_create(nullptr, nullptr); }
};

// Looks up one registered plug-in in both directions: from its pointer to handle, aliases and
// address, and from an alias back to the pointer.
TEST_F(Registry, RegisterAndFindAgain) {
    KLUV_Transport_Plugin *mine = udp();
    ASSERT_NE(mine, nullptr);
    setAliases({"mine", "second_udp"});
    // A nonzero byte makes the later comparison meaningful: foundAddress starts as all zeros and
    // matches only if the lookup really wrote to it.
    address[15] = 7;
    const KLUV_Transport_Handle handle =
        KLUV_Transport_Support_register_transport(participant, mine, &aliases, address);
    ASSERT_FALSE(KLUV_Transport_Handle_is_nil(&handle));
    EXPECT_EQ(handle.participant, participant);

    DDS_StringSeq found;
    DDS_StringSeq_initialize(&found);
    DDS_Octet foundAddress[KLUV_TRANSPORT_ADDRESS_LENGTH] = {};
    const KLUV_Transport_Handle again =
        KLUV_Transport_Support_lookup_transport(participant, &found, foundAddress, mine);
    EXPECT_EQ(again.handle, handle.handle);
    // Both aliases come back, in the order they were registered.
    ASSERT_EQ(DDS_StringSeq_get_length(&found), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&found, 0), "mine");
    EXPECT_STREQ(DDS_StringSeq_get(&found, 1), "second_udp");
    EXPECT_EQ(std::memcmp(foundAddress, address, sizeof(address)), 0);
    DDS_StringSeq_finalize(&found);
    // Asking by the second alias shows that the lookup is not limited to the first one.
    EXPECT_EQ(KLUV_Transport_Support_get_transport_plugin(participant, "second_udp"), mine);
    EXPECT_EQ(KLUV_Transport_Support_get_transport_plugin(participant, "nobody"), nullptr);

    // A plug-in that is not installed has no handle; the registered one
    // belongs to the participant (deleted with it, as the leak check sees).
    KLUV_Transport_Plugin *other = udp();
    {
        LogCapture log;
        const KLUV_Transport_Handle none =
            KLUV_Transport_Support_lookup_transport(participant, nullptr, foundAddress, other);
        EXPECT_TRUE(KLUV_Transport_Handle_is_nil(&none));
        EXPECT_TRUE(log.contains("!install transport plugin aliases"));
    }
    // This one was never registered, so the participant will not delete it.
    OVXNetioTransportPlugin_delete(other, nullptr);
}

// Each row of the table spoils a single argument and keeps the others valid, so the logged text
// can be tied to that argument. No row succeeds, which leaves mine with the test until the end.
TEST_F(Registry, RegistrationRefusals) {
    KLUV_Transport_Plugin *mine = udp();
    setAliases({"mine"});
    // 130 characters in a single alias; the sequence itself is well formed, so the refusal comes
    // from converting the names.
    std::string longAlias(130, 'a');
    DDS_StringSeq tooLong;
    DDS_StringSeq_initialize(&tooLong);
    DDS_StringSeq_set_maximum(&tooLong, 1);
    DDS_StringSeq_set_length(&tooLong, 1);
    *DDS_StringSeq_get_reference(&tooLong, 0) = DDS_String_dup(longAlias.c_str());
    struct Case {
        const char *name;
        DDS_DomainParticipant *participant;
        KLUV_Transport_Plugin *plugin;
        const DDS_StringSeq *aliases;
        const DDS_Octet *address;
        // Part of the message the call must log.
        const char *logged;
    };
    // The texts are matched as substrings, character for character, including the two blanks in
    // "must be  non-NULL".
    const Case cases[] = {
        {"no participant", nullptr, mine, &aliases, address, "participant_in must be  non-NULL"},
        {"no plug-in", participant, nullptr, &aliases, address, "transport_in must be non-NULL"},
        {"no aliases", participant, mine, nullptr, address, "aliases_in must be non-NULL"},
        {"no address", participant, mine, &aliases, nullptr, "network_address_in must be non-NULL"},
        {"aliases too long", participant, mine, &tooLong, address,
         "aliases_in could not be converted to internal format"},
    };
    for (const Case &c : cases) {
        // A new capture for each row, so a message from an earlier row cannot satisfy this one.
        LogCapture log;
        const KLUV_Transport_Handle h =
            KLUV_Transport_Support_register_transport(c.participant, c.plugin, c.aliases, c.address);
        EXPECT_TRUE(KLUV_Transport_Handle_is_nil(&h)) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
    }
    DDS_StringSeq_finalize(&tooLong);

    // Only one shared-memory transport: the participant's enable makes its
    // own, so a second one registered first is refused when the builtin one
    // is installed; here the registered one is the first.
    KLUV_Transport_Plugin *shmem = KLUV_Transport_Shmem_create(nullptr, nullptr, nullptr);
    // Both are created without trouble; the limit of one applies at registration, not at creation.
    KLUV_Transport_Plugin *shmem2 = KLUV_Transport_Shmem_create(nullptr, nullptr, nullptr);
    setAliases({"shm_a"});
    // From here on the participant owns shmem, which is why it is missing from the deletions at
    // the end.
    const KLUV_Transport_Handle first =
        KLUV_Transport_Support_register_transport(participant, shmem, &aliases, address);
    EXPECT_FALSE(KLUV_Transport_Handle_is_nil(&first));
    setAliases({"shm_b"});
    {
        LogCapture log;
        // Alias and plug-in both differ from the first registration, so neither a repeated name
        // nor a repeated pointer can be the reason for the refusal.
        const KLUV_Transport_Handle second =
            KLUV_Transport_Support_register_transport(participant, shmem2, &aliases, address);
        EXPECT_TRUE(KLUV_Transport_Handle_is_nil(&second));
        EXPECT_TRUE(log.contains("Only one shared memory transport is accepted")) << log.all();
    }
    // A refused registration does not take the plug-in over, so shmem2 and mine are deleted here.
    OVXNetioTransportPlugin_delete(shmem2, nullptr);
    OVXNetioTransportPlugin_delete(mine, nullptr);
}

// Runs the send and the receive variant through the same table, as both must check their arguments
// alike, and then shows that enabling closes the door on routes and registrations.
TEST_F(Registry, RouteChecks) {
    setAliases({"mine"});
    const KLUV_Transport_Handle handle =
        KLUV_Transport_Support_register_transport(participant, udp(), &aliases, address);
    ASSERT_FALSE(KLUV_Transport_Handle_is_nil(&handle));
    // An IPv4 address fills the last four bytes of the 16, after twelve zeros.
    const DDS_Octet range[KLUV_TRANSPORT_ADDRESS_LENGTH] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0};
    struct Case {
        const char *name;
        const KLUV_Transport_Handle *handle;
        const DDS_Octet *range;
        // Counted from the start of the whole 128-bit address: an IPv4 /8 is therefore 96 + 8 =
        // 104.
        DDS_UnsignedLong bits;
        DDS_ReturnCode_t result;
        const char *logged;
    };
    // The rows with a nil handle or no range use 8 bits, which is in range, so only the named
    // argument is wrong. 129 is the first count above the limit, and 0 is accepted.
    const Case cases[] = {
        {"nil handle", &KLUV_TRANSPORT_HANDLE_NIL, range, 8, DDS_RETCODE_BAD_PARAMETER,
         "transport_handle_in must be valid"},
        {"no range", &handle, nullptr, 8, DDS_RETCODE_BAD_PARAMETER, "address_range_in must be non-NULL"},
        {"129 bits", &handle, range, 129, DDS_RETCODE_BAD_PARAMETER, "0 <= address_range_bit_count_in <= 128"},
        {"no bit at all", &handle, range, 0, DDS_RETCODE_OK, nullptr},
        {"127.0.0.0/8", &handle, range, 104, DDS_RETCODE_OK, nullptr},
    };
    for (const Case &c : cases) {
        for (bool send : {true, false}) {
            LogCapture log;
            const DDS_ReturnCode_t rc = send ? KLUV_Transport_Support_add_send_route(c.handle, c.range, c.bits)
                                             : KLUV_Transport_Support_add_receive_route(c.handle, c.range, c.bits);
            EXPECT_EQ(rc, c.result) << c.name;
            // Accepted rows have no expected message, and their log is not examined.
            if (c.logged != nullptr) {
                EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
            }
        }
    }
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);
    LogCapture log;
    // The same handle was accepted above, so the participant's state is what refuses it now.
    EXPECT_EQ(KLUV_Transport_Support_add_send_route(&handle, range, 8), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("participant has already been enabled"));
    // No plug-in is passed, so the refused call leaves nothing to delete.
    const KLUV_Transport_Handle late =
        KLUV_Transport_Support_register_transport(participant, nullptr, &aliases, address);
    EXPECT_TRUE(KLUV_Transport_Handle_is_nil(&late));
}

// Statistics and fake addresses of the participant's UDP transports.
TEST_F(Registry, StatisticsCountWhatTheTransportSent) {
    KLUV_Transport_UDP_Statistics stats;
    // Before enabling, neither UDP transport has figures to report, not even UDPv4, which is in
    // the mask.
    EXPECT_EQ(KLUV_Transport_Support_get_udpv6_statistics(participant, &stats), DDS_RETCODE_NO_DATA);
    EXPECT_EQ(KLUV_Transport_Support_get_udpv4_statistics(participant, &stats), DDS_RETCODE_NO_DATA);
    const DDS_Octet fake[KLUV_TRANSPORT_ADDRESS_LENGTH] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 9};
    EXPECT_EQ(KLUV_Transport_Support_assert_fake_address(participant, fake, 2), DDS_RETCODE_BAD_PARAMETER);
    // The same call with the same address succeeds at the end of the test, after enabling; only
    // the participant's state is wrong here.
    EXPECT_EQ(KLUV_Transport_Support_assert_fake_ipv4_address(participant, fake), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant)), DDS_RETCODE_OK);

    ASSERT_EQ(KLUV_Transport_Support_get_udpv4_statistics(participant, &stats), DDS_RETCODE_OK);
    // Enabling may already have sent datagrams, so the test compares with this baseline rather
    // than with zero.
    const DDS_UnsignedLongLong before = stats.unicast.sent_datagram_count;
    OVXNetioLocator to{};
    to.kind = KLUV_TRANSPORT_CLASSID_UDPv4;
    KLUV_Transport_Address_from_string(to.address, "127.0.0.1");
    // The participant's own metatraffic port, 10660, so the datagram goes to itself over the
    // loopback address.
    to.port = metatrafficUnicastPort(0);
    // The four letters are followed by 16 zero bytes, which makes up the length of an RTPS header.
    // The test looks only at what was sent, not at what the receiver makes of it.
    const DDS_Octet bytes[20] = {'R', 'T', 'P', 'S'};
    const OVXNetioBuffer buffer{sizeof(bytes), bytes};
    ASSERT_TRUE(
        OVXNetioConfigurator_send(participant->transports.configurator.netio_configurator, &to, &buffer, 1, nullptr));
    ASSERT_EQ(KLUV_Transport_Support_get_udpv4_statistics(participant, &stats), DDS_RETCODE_OK);
    // One buffer to one unicast locator is exactly one datagram.
    EXPECT_EQ(stats.unicast.sent_datagram_count, before + 1);
    DDS_UnsignedLongLong sent = 0;
    DDS_UnsignedLongLong sentBytes = 0;
    // Null is accepted for the figures that are not wanted. The two that are requested must equal
    // the unicast totals read just before.
    ASSERT_EQ(KLUV_Transport_Support_get_udp_liveliness_statistics(participant, nullptr, &sent, nullptr, &sentBytes,
                                                                   KLUV_TRANSPORT_CLASSID_UDPv4, DDS_BOOLEAN_FALSE,
                                                                   DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(sent, stats.unicast.sent_datagram_count);
    EXPECT_EQ(sentBytes, stats.unicast.sent_byte_count);
    // Class id 3 is refused even though no figure is requested.
    EXPECT_EQ(KLUV_Transport_Support_get_udp_liveliness_statistics(participant, nullptr, nullptr, nullptr, nullptr, 3,
                                                                   DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);

    // The fake address is what the transport reports from then on.
    ASSERT_EQ(KLUV_Transport_Support_assert_fake_ipv4_address(participant, fake), DDS_RETCODE_OK);
    // The alias under which enabling installed the builtin transport.
    OVXNetioTransportPlugin *plugin = KLUV_Transport_Support_get_transport_plugin(participant, "builtin.udpv4");
    ASSERT_NE(plugin, nullptr);
    DDS_Octet reported[4][KLUV_TRANSPORT_ADDRESS_LENGTH];
    DDS_Long count = 0;
    ASSERT_TRUE(plugin->getReceiveAddresses(plugin, reported, 4, &count, nullptr));
    // There is room for four, but a single address comes back: the fake one replaces the machine's
    // addresses and is not added to them.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(reported[0], fake, sizeof(fake)), 0);
}

// A transport of the application's own library, named by the participant's
// properties, carries datagrams between two participants: one sends through
// its configurator, the other's receive thread hands them to its RTPS
// receiver. The library counts what it moved, and the participants delete
// its plug-ins with themselves.
TEST(CustomTransport, ALoadedTransportCarriesAParticipantsTraffic) {
    // RTLD_NOW resolves every symbol at once, so an incomplete library fails here and not in the
    // middle of the traffic. Opening a path that is already loaded yields the same library, so
    // counts() sees what the participants' plug-ins do.
    void *library = dlopen(DDS_C_TEST_LOOPBACK_TRANSPORT, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto counts = reinterpret_cast<LoopbackTransport_countsFunction>(dlsym(library, "LoopbackTransport_counts"));
    ASSERT_NE(counts, nullptr);
    // The counters belong to the library, not to a participant, so all checks below are
    // differences from this snapshot.
    const LoopbackTransportCounts start = counts();
    // Indexes 0 and 1 give the two participants separate ports, and both are enabled on creation.
    DDS_DomainParticipant *sender = makeParticipant(DDS_TRANSPORTBUILTIN_UDPv4, true, 0, DDS_C_TEST_LOOPBACK_TRANSPORT);
    DDS_DomainParticipant *receiver =
        makeParticipant(DDS_TRANSPORTBUILTIN_UDPv4, true, 1, DDS_C_TEST_LOOPBACK_TRANSPORT);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    // One plug-in per participant.
    EXPECT_EQ(counts().created, start.created + 2);
    EXPECT_NE(KLUV_Transport_Support_get_transport_plugin(receiver, "loop"), nullptr);

    MIGRtpsMessageReceiver *rtps = DDS_DomainParticipant_get_rtps_receiverI(receiver);
    ASSERT_NE(rtps, nullptr);
    MIGRtpsReceiverCounters before{};
    MIGRtpsMessageReceiver_getCounters(rtps, &before);
    std::uint8_t bytes[128];
    // The builder writes into bytes, which therefore has to outlive the sends below.
    MIGRtpsMessageBuilder message(bytes, sizeof(bytes));
    // The message carries the sender's GUID prefix, so to the receiver it comes from that
    // participant.
    const MIGRtpsHeader header{MIG_RTPS_PROTOCOL_MAJOR, MIG_RTPS_PROTOCOL_MINOR, 0x0101,
                               MIGRtpsGuid_prefix(sender->guid)};
    ASSERT_EQ(message.begin(header), MIG_RTPS_BUILD_OK);
    // A PAD submessage has no effect in RTPS, so the datagram is valid and counted but changes
    // nothing in the receiver.
    MIGRtpsSubmessage pad{};
    pad.id = MIG_RTPS_PAD;
    ASSERT_EQ(message.add(pad), MIG_RTPS_BUILD_OK);
    OVXNetioLocator to{};
    // The class id directs the send to the loaded transport and not to UDPv4.
    to.kind = LOOPBACK_TRANSPORT_CLASSID;
    to.address[12] = 10;
    to.address[15] = 1;
    // Index 1 is the receiver, so the port is 10662.
    to.port = metatrafficUnicastPort(1);
    // Only the bytes the builder has filled, not the whole array of 128.
    const OVXNetioBuffer buffer{static_cast<DDS_UnsignedLong>(message.length()), bytes};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            OVXNetioConfigurator_send(sender->transports.configurator.netio_configurator, &to, &buffer, 1, nullptr));
    }
    // The participants' own discovery traffic arrives too: the loaded
    // transport's count says when the test's datagrams are in.
    EXPECT_TRUE(ddstest::waitFor([&] {
        MIGRtpsReceiverCounters now{};
        MIGRtpsMessageReceiver_getCounters(rtps, &now);
        // At least three, not exactly three, since discovery traffic can raise either counter at
        // any time.
        return now.datagrams >= before.datagrams + 3 && counts().received >= start.received + 3;
    }));
    EXPECT_GE(counts().sent, start.sent + 3);
    EXPECT_GE(counts().received, start.received + 3);

    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    // Both participants must be deleted before the deleted counter is read, as each takes its own
    // plug-in with it.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, sender), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, receiver), DDS_RETCODE_OK);
    EXPECT_EQ(counts().deleted, start.deleted + 2);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    // Comes last because counts points into the library and is still called just above.
    dlclose(library);
}

}  // namespace
