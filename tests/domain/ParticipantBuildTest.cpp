// The parts of building a participant that are computed from its QoS: the
// identity, the bound on participant indexes, the user-object sizes, the
// QoS translation, the transports and the custom-transport loading.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dds_c/dds_c_string.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

// Checks the making of a participant at two levels. The first tests call the computing functions
// directly on a QoS or a small settings struct and compare the results with tables of cases. The
// later ones create whole participants through the factory, often disabled, and read back the
// transports, the core properties and the discovery plug-ins that came of the QoS. Participants
// are deleted before the factory instance is finalized, and a QoS is finalized by the test that
// uses it. The custom transport functions share one global count of deletions.
TEST(ParticipantIdentity, ThreadParticipantIdFollowsNameDomainAndIndex) {
    struct Case {
        const char *name;
        DDS_Long domain;
        DDS_Long participantId;
        DDS_UnsignedLong instance;
        const char *expected;
    };
    // Without a name the id is the domain in at least three digits and the participant id in two,
    // cut to five characters: domain 7 and id 3 give 00703, while domain 1234 and id 5 give
    // 123405, of which 12340 remains. With participant id -1 the last five digits of the instance
    // are used instead, padded with zeros, so 123456 gives 23456. A short name such as ABC is
    // taken whole, and SensorNode keeps its first three and last two characters, Sende.
    const Case cases[] = {
        {nullptr, 7, 3, 0, "00703"},    {nullptr, 7, -1, 123456, "23456"}, {nullptr, 7, -1, 42, "00042"},
        {nullptr, 1234, 5, 0, "12340"}, {"ABC", 0, -1, 0, "ABC"},          {"SensorNode", 0, -1, 0, "Sende"},
        {"", 2, 1, 0, "00201"},
    };
    for (const Case &c : cases) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // The QoS gets its own copy of the name, because DDS_DomainParticipantQos_finalize below
        // frees it; a string literal must not be handed over.
        qos.participant_name.name = c.name != nullptr ? DDS_String_dup(c.name) : nullptr;
        qos.wire_protocol.participant_id = c.participantId;
        char id[kThreadParticipantIdSize];
        ASSERT_TRUE(DDS_DomainParticipant_populateThreadParticipantId(id, &qos, c.domain, c.instance));
        EXPECT_STREQ(id, c.expected) << (c.name != nullptr ? c.name : "(none)") << " " << c.domain;
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

TEST(ParticipantIdentity, GuidPrefixFromTheAutoIdKind) {
    // The generator supplies the application id 0x1234 and a running instance id, so two calls
    // with the same policy give instance ids that differ by one.
    DDS_RtpsAppIdGenerator *generator = DDS_RtpsAppIdGenerator_new(0x1234);
    ASSERT_NE(generator, nullptr);
    // The ids start at zero, which asks for them to be computed by the kind set below.
    DDS_WireProtocolQosPolicy wire{};
    wire.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_IP;
    MIGRtpsGuid first{};
    MIGRtpsGuid second{};
    ASSERT_TRUE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &first));
    ASSERT_TRUE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &second));
    EXPECT_EQ(first.appId, 0x1234u);
    EXPECT_EQ(second.instanceId, first.instanceId + 1);
    EXPECT_EQ(first.objectId, MIG_RTPS_ENTITYID_PARTICIPANT);
    wire.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_MAC;
    // With the MAC kind a given instance id stays in the low bits and the application id is placed
    // above it: 5 | (0x1234 << 8) is 0x123405.
    wire.rtps_instance_id = 5;
    ASSERT_TRUE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &first));
    EXPECT_EQ(first.instanceId, 5u | (0x1234u << 8));
    wire.rtps_auto_id_kind = DDS_RTPS_AUTO_ID_FROM_UUID;
    // Back to zero, so that the 5 of the previous kind does not count as a given instance id here.
    wire.rtps_instance_id = 0;
    ASSERT_TRUE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &first));
    // The two expected values are defined by their place in memory, so the host id is viewed as
    // bytes; a comparison of the integer would depend on the byte order of the machine.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&first.hostId);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x01);
    // Given ids are used as they are, whatever the kind.
    wire = DDS_WireProtocolQosPolicy{};
    // 3 is a kind the function does not accept. While all three ids are given the kind is not
    // needed and the call succeeds; once the host id is set back to 0 below, the same policy is
    // refused.
    wire.rtps_auto_id_kind = static_cast<DDS_WireProtocolQosPolicyAutoKind>(3);
    wire.rtps_host_id = 1;
    wire.rtps_app_id = 2;
    wire.rtps_instance_id = 3;
    ASSERT_TRUE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &first));
    EXPECT_EQ(first.hostId, 1u);
    EXPECT_EQ(first.instanceId, 3u);
    {
        LogCapture log;
        wire.rtps_host_id = 0;
        EXPECT_FALSE(DDS_DomainParticipant_computeGuidPrefixI(&wire, generator, &first));
        EXPECT_TRUE(log.contains("invalid rtps_auto_id_kind"));
    }
    DDS_RtpsAppIdGenerator_delete(generator);
}

TEST(ParticipantPorts, MaximumParticipantIndex) {
    struct Case {
        DDS_RtpsWellKnownPorts_t ports;
        DDS_Long expected;
    };
    // With a domain gain of 250, a participant gain of 2 and a largest offset of 11, index 119
    // reaches 2 * 119 + 11 = 249 and stays inside its domain, while 120 would reach 251, among the
    // ports of the next one. With a participant gain of 250 the expected bound is 231, whose port
    // 7400 + 250 * 231 + 11 = 65161 still fits below 65536. The result -1 reports that there is no
    // usable index, as with base 65535, where adding an offset already leaves the port range.
    const Case cases[] = {
        {{7400, 250, 2, 0, 10, 1, 11}, 119},
        {{7400, 250, 250, 0, 10, 1, 11}, 231},
        {{65535, 250, 2, 0, 10, 1, 11}, -1},
        {{65000, 250, 1000, 0, 10, 1, 11}, -1},
    };
    LogCapture log;
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_DomainParticipantPresentation_get_max_participant_indexI(&c.ports), c.expected)
            << c.ports.port_base << " " << c.ports.participant_id_gain;
    }
}

TEST(ParticipantUserObject, SizesAndAlignments) {
    struct Case {
        DDS_UserObjectSettings_t setting;
        std::size_t base;
        bool ok;
        std::int64_t size;
        std::int64_t alignment;
    };
    // The base size is first rounded up to the requested alignment and the user object is added
    // behind it: for {16, 32} the base 100 becomes 128 and the total 144. The alignment reported
    // is at least 8, but the base is not padded for that minimum, so {16, 4} gives 116 and not
    // 120. A negative size and one that leaves no room for the base in a 32-bit range are refused.
    const Case cases[] = {
        {{0, 0}, 100, true, 100, 8}, {{16, 32}, 100, true, 128 + 16, 32}, {{16, 4}, 100, true, 100 + 16, 8},
        {{-1, 8}, 100, false, 0, 0}, {{2147483647, 8}, 100, false, 0, 0},
    };
    for (const Case &c : cases) {
        std::int64_t size = 0;
        std::int64_t alignment = 0;
        EXPECT_EQ(DDS_UserObjectSettings_to_core_sizeI(&c.setting, c.base, &size, &alignment), c.ok);
        // After a refusal the outputs carry no meaning, so they are compared for accepted rows
        // alone.
        if (c.ok) {
            EXPECT_EQ(size, c.size);
            EXPECT_EQ(alignment, c.alignment);
        }
    }
}

TEST(ParticipantTranslation, MatchingPairsCombineAndAFailedRowFailsTheTranslation) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // The core keeps one table for both directions, so the two settings are added: 8 + 8 gives 16
    // at the start and 4 + 4 gives steps of 8. An unlimited maximum, -1, is not summed to -2 but
    // stays -1.
    qos.resource_limits.matching_writer_reader_pair_allocation = DDS_AllocationSettings_t{8, -1, 4};
    qos.resource_limits.matching_reader_writer_pair_allocation = DDS_AllocationSettings_t{8, -1, 4};
    // A count this large is expected to come out as -1, not as a number that wrapped around.
    qos.resource_limits.remote_participant_allocation.initial_count = 715827883;
    DDS_DomainParticipantPresentation presentation{};
    // Six bytes are the five characters and their terminator; the translation takes the suffix of
    // the event thread's name from here.
    std::memcpy(presentation.thread_participant_id, "abcde", 6);
    PRESParticipantProperty property = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    char partition[256];
    // The buffer belongs to the test and is lent to one property after the other, so it has to
    // stay valid while a property is in use.
    PRESParticipantProperty_setPartitionBuffer(&property, partition, sizeof(partition));
    const MIGRtpsGuid guid{1, 2, 3, MIG_RTPS_ENTITYID_PARTICIPANT};
    // The result is 0 for success and 1 for failure, so it must not be read as a boolean.
    ASSERT_EQ(DDS_DomainParticipantPresentation_translate_qos(&presentation, &property, &qos, &guid, nullptr), 0);
    EXPECT_EQ(property.matchingPairTable.initial, 16);
    EXPECT_EQ(property.matchingPairTable.max, -1);
    EXPECT_EQ(property.matchingPairTable.incremental, 8);
    EXPECT_EQ(property.remoteParticipantRecordTable.initial, -1);
    EXPECT_EQ(property.rtpsInstanceId, 3u);
    EXPECT_STREQ(property.eventThreadNameSuffix, "abcde");
    // A successful translation leaves memory in the property that the caller has to release. A
    // failed one cleans up after itself, which the null elements pointer in the loop below shows,
    // so no release follows there.
    DDS_DomainParticipantPresentation_release_property(&property);
    struct Bad {
        const char *name;
        const char *value;
    };
    // The first value is not a boolean and the last not a number. 61 is one above the largest
    // timeout accepted; 60 passes at the end of this test.
    const Bad bad[] = {
        {"dds.participant.receiver_pool.enable_resource_binding", "perhaps"},
        {"dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "61"},
        {"dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "x"},
    };
    LogCapture log;
    for (const Bad &b : bad) {
        DDS_PropertyQosPolicyHelper_assert_property(&qos.property, b.name, b.value, DDS_BOOLEAN_FALSE);
        PRESParticipantProperty failed = PRES_PARTICIPANT_PROPERTY_DEFAULT;
        PRESParticipantProperty_setPartitionBuffer(&failed, partition, sizeof(partition));
        EXPECT_EQ(DDS_DomainParticipantPresentation_translate_qos(&presentation, &failed, &qos, &guid, nullptr), 1)
            << b.name << "=" << b.value;
        EXPECT_EQ(failed.properties.elements, nullptr);
        // Taken out again so that the next round fails through its own value, and so that the QoS
        // is good once more for the accepted translation after the loop.
        DDS_PropertyQosPolicyHelper_remove_property(&qos.property, b.name);
    }
    DDS_PropertyQosPolicyHelper_assert_property(
        &qos.property, "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout", "60",
        DDS_BOOLEAN_FALSE);
    PRESParticipantProperty accepted = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    PRESParticipantProperty_setPartitionBuffer(&accepted, partition, sizeof(partition));
    EXPECT_EQ(DDS_DomainParticipantPresentation_translate_qos(&presentation, &accepted, &qos, &guid, nullptr), 0);
    EXPECT_EQ(accepted.asynchronousPublisherThreadDestructionTimeout, 60);
    DDS_DomainParticipantPresentation_release_property(&accepted);
    DDS_DomainParticipantQos_finalize(&qos);
}

// ---- Transports -------------------------------------------------------------------------------

int g_customDeleted = 0;

// Undoes the new in createCustom, so it may be installed just on plug-ins made there. The count
// lets a test see that the deletion took place once and not twice.
void deleteCustom(OVXNetioTransportPlugin *self, REDAWorker *) {
    ++g_customDeleted;
    delete self;
}

const char *customName(OVXNetioTransportPlugin *) { return "mine"; }

// Reports one address whatever max is, but writes it only where there is room, so a caller that
// passes max 0 learns the count without supplying a buffer. The address is zero except for the 9
// in byte 15.
bool customAddresses(OVXNetioTransportPlugin *, DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                     DDS_Long *count, REDAWorker *) {
    *count = 1;
    if (max >= 1) {
        std::memset(addresses[0], 0, KLUV_TRANSPORT_ADDRESS_LENGTH);
        addresses[0][15] = 9;
    }
    return true;
}

// The new plug-in passes to the caller, who gives it back through deletePlugin. Neither argument
// is used, and fields that are not set here keep their value-initialized state.
OVXNetioTransportPlugin *createCustom(DDS_Octet *, const void *) {
    auto *plugin = new OVXNetioTransportPlugin{};
    plugin->property = OVXNetioTransportProperty{0x7000, 128};
    plugin->messageSizeMax = 1024;
    plugin->getClassName = customName;
    plugin->getReceiveAddresses = customAddresses;
    plugin->deletePlugin = deleteCustom;
    return plugin;
}

class ParticipantTransports : public ::testing::Test {
protected:
    // A factory that still has participants refuses to be finalized, so a test that forgets to
    // delete one fails here.
    void TearDown() override { EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK); }
    // The result is returned with the memory it holds, so the local is not finalized here and the
    // caller must finalize the returned QoS once. The mask is set last, since fetching the
    // defaults would overwrite it.
    static DDS_DomainParticipantQos qosFor(DDS_UnsignedLong mask) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory_get_instance(), &qos);
        qos.transport_builtin.mask = mask;
        return qos;
    }
};

TEST_F(ParticipantTransports, BuiltinMaskSelectsTheTransportsAndTheBufferMustHoldTheirMessages) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos = qosFor(DDS_TRANSPORTBUILTIN_UDPv4);
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, 91, &qos, nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(DDS_DomainParticipant_get_netio_configuratorI(p)), 1);
    // Kind 1 is UDPv4 in the RTPS standard. Kind 2 must be off, since the mask selects nothing
    // besides UDPv4.
    EXPECT_TRUE(DDS_DomainParticipant_is_transport_enabled(p, 1));
    EXPECT_FALSE(DDS_DomainParticipant_is_transport_enabled(p, 2));
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    // Too small for the largest message of the UDPv4 transport. The QoS can be changed here
    // because the first participant is already deleted.
    qos.receiver_pool.buffer_size = 9000;
    {
        LogCapture log;
        // Created disabled so that the code returned by enabling can be read; a creation that also
        // enables would give no more than NULL. The refused participant stays disabled and still
        // has to be deleted.
        p = DDS_DomainParticipantFactory_create_participant_disabled(factory, 91, &qos, nullptr, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(DDS_DomainParticipant_enable(p), DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_TRUE(log.contains("participant_qos.receiver_pool.buffer_size"));
        EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p)));
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&qos);
}

TEST_F(ParticipantTransports, CompatibilityVersionSelectsTheOlderLocatorKinds) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    struct Case {
        const char *override;
        bool older;
    };
    // The version 5.1.0 alone selects the older kinds. The second property, where present, decides
    // over the version: false keeps the newer kinds although the old version is still set.
    const Case cases[] = {{nullptr, true}, {"false", false}, {"true", true}};
    for (const Case &c : cases) {
        DDS_DomainParticipantQos qos = qosFor(DDS_TRANSPORTBUILTIN_SHMEM | DDS_TRANSPORTBUILTIN_UDPv4);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.minimum_compatibility_version", "5.1.0",
                                                 DDS_BOOLEAN_FALSE);
        if (c.override != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.use_510_compatible_locator_kinds",
                                                     c.override, DDS_BOOLEAN_FALSE);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, 96, &qos, nullptr, 0);
        ASSERT_NE(p, nullptr) << (c.override != nullptr ? c.override : "(none)");
        // Kind 2 tells the two numberings apart: with shared memory and UDPv4 selected, it is
        // enabled under the older kinds and not under the newer ones.
        EXPECT_EQ(DDS_DomainParticipant_is_transport_enabled(p, 2) != DDS_BOOLEAN_FALSE, c.older);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

TEST_F(ParticipantTransports, ACustomTransportIsCreatedFromItsFunctionPointerAndDeletedWithTheParticipant) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos = qosFor(DDS_TRANSPORTBUILTIN_UDPv4);
    char pointer[32];
    // The address is passed as decimal text, which for 64 bits takes at most 20 digits and a
    // terminator, so 32 characters are enough. The text has a meaning within this process alone.
    std::snprintf(pointer, sizeof(pointer), "%" PRIuPTR, reinterpret_cast<std::uintptr_t>(&createCustom));
    // load_plugins gives the prefix of the entry, and the properties below carry that prefix:
    // where to find the create function and the alias by which the plug-in is looked up later.
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.load_plugins", "dds.transport.mine",
                                             DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.mine.create_function_ptr", pointer,
                                             DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.mine.aliases", "mine", DDS_BOOLEAN_FALSE);
    // The count runs on through the whole process and is not reset, so the test looks at its
    // growth.
    const int deletedBefore = g_customDeleted;
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, 92, &qos, nullptr, 0);
    ASSERT_NE(p, nullptr);
    DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH];
    EXPECT_NE(OVXNetioConfigurator_getTransportPluginFromAlias(DDS_DomainParticipant_get_netio_configuratorI(p),
                                                               address, "mine", nullptr),
              nullptr);
    // One is the builtin UDPv4 transport from the mask, the other the custom one.
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(DDS_DomainParticipant_get_netio_configuratorI(p)), 2);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(g_customDeleted, deletedBefore + 1);
    DDS_DomainParticipantQos_finalize(&qos);
}

}  // namespace

// ---- Failed creation ---------------------------------------------------------------------------

namespace {

// Every allocation of a creation fails in turn: each failure leaves no
// participant, no count and no block behind.
TEST(ParticipantCreation, EveryFailedStepUnwindsWhatWasBuilt) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    // What the first participant of the process builds once (the worker
    // factory, this thread's worker) stays with the factory.
    DDS_DomainParticipant *warm =
        DDS_DomainParticipantFactory_create_participant_disabled(factory, 93, &qos, nullptr, 0);
    ASSERT_NE(warm, nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, warm), DDS_RETCODE_OK);
    // Taken after the QoS is filled and the first participant is gone, so that the blocks both
    // leave in place belong to the baseline and are not mistaken for a leak.
    const std::size_t baseline = OVXOsapiHeap_getLiveBlockCount();
    LogCapture log;
    // The second function is the step under test and the third judges its outcome. A participant
    // may come back even from a run in which an allocation failed, and is then deleted like any
    // other; NULL is accepted only if an allocation did fail. After either outcome the participant
    // count must be 0 and the live blocks must be back at the baseline.
    const long runs = allocationSweep(
        [] {}, [&] { return DDS_DomainParticipantFactory_create_participant_disabled(factory, 93, &qos, nullptr, 0); },
        [&](DDS_DomainParticipant *p, long n, bool failed) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK) << n;
            } else {
                EXPECT_TRUE(failed) << n;
            }
            // Starts at -1 so that a call which leaves the output untouched cannot pass for a
            // count of 0.
            DDS_Long count = -1;
            EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory, &count), DDS_RETCODE_OK);
            EXPECT_EQ(count, 0) << n;
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << n;
            log.clear();
        });
    // Guards against a sweep that ends after a few steps and would pass without having exercised
    // the creation.
    EXPECT_GT(runs, 20);
    DDS_DomainParticipantQos_finalize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

// ---- Creation switches --------------------------------------------------------------------------

namespace {

TEST(ParticipantCreation, PropertiesReadAtCreationAreChecked) {
    struct Case {
        const char *name;
        const char *value;
        bool created;
    };
    // The pairs mark the edges of the accepted ranges: 0 to 16 for the locator list, up to 2 for
    // the serialization kind and up to 60000 for the delay. The overhead may be negative but must
    // be a number. A malformed time-based logging timeout, by contrast, does not fail the
    // creation.
    const Case cases[] = {
        {"dds.domain_participant.max_announced_locator_list_size", "16", true},
        {"dds.domain_participant.max_announced_locator_list_size", "0", true},
        {"dds.domain_participant.max_announced_locator_list_size", "17", false},
        {"dds.domain_participant.max_announced_locator_list_size", "-1", false},
        {"dds.participant.directed_write_serialization_kind", "2", true},
        {"dds.participant.directed_write_serialization_kind", "3", false},
        {"dds.participant.protocol.rtps_overhead", "-5", true},
        {"dds.participant.protocol.rtps_overhead", "lots", false},
        {"dds.domain_participant.network_interface_event_notification_delay", "60000", true},
        {"dds.domain_participant.network_interface_event_notification_delay", "60001", false},
        {"dds.domain_participant.network_interface_event_notification_delay", "-1", false},
        {"dds.participant.use_45d_compatible_alignment_enforcement", "true", true},
        {"dds.participant.use_45d_compatible_alignment_enforcement", "maybe", false},
        {"dds.participant.discovery_config.log_discovery_mismatch", "nope", false},
        {"dds.participant.logging.time_based_logging.send.timeout", "soon", true},
        {"dds.participant.logging.time_based_logging.process_received_message.tracked_ports", "7400,7410", true},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    LogCapture log;
    for (const Case &c : cases) {
        // A fresh QoS for each row keeps a property of one row from deciding the next.
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, c.name, c.value, DDS_BOOLEAN_FALSE);
        // A disabled creation is enough, since these properties are already read before the
        // participant is enabled.
        DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant_disabled(factory, 94, &qos, nullptr, 0);
        EXPECT_EQ(p != nullptr, c.created) << c.name << "=" << c.value;
        if (p != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
        }
        DDS_DomainParticipantQos_finalize(&qos);
    }
    DDS_Long count = -1;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// The exclusive-area threshold goes to the creating thread's worker with its
// tracked level; the durations and tracked ports reach the core participant.
TEST(ParticipantCreation, TimeBasedLoggingReachesTheWorkerAndTheCore) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    const struct {
        const char *name;
        const char *value;
    } properties[] = {
        {"dds.participant.logging.time_based_logging.ea.timeout", "0.25"},
        {"dds.participant.logging.time_based_logging.ea.tracked_level", "40"},
        {"dds.participant.logging.time_based_logging.send.timeout", "1.5"},
        {"dds.participant.logging.time_based_logging.process_received_message.tracked_ports", "7400,7410"},
    };
    for (const auto &property : properties) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.name, property.value, DDS_BOOLEAN_FALSE);
    }
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant_disabled(factory, 94, &qos, nullptr, 0);
    ASSERT_NE(p, nullptr);
    // The record is looked up for the calling thread, so this has to run on the thread that
    // created the participant.
    REDAWorkerEaTimeBasedLogging *logging =
        REDAWorker_getEaTimeBasedLogging(DDS_DomainParticipantGlobals_get_worker_per_threadI(p->globals));
    ASSERT_NE(logging, nullptr);
    EXPECT_EQ(logging->trackedLevel, 40);
    // 0.25 seconds are 250000000 nanoseconds.
    EXPECT_EQ(logging->thresholdNanoseconds, 250000000);
    PRESParticipantProperty core = PRES_PARTICIPANT_PROPERTY_DEFAULT;
    char partition[256];
    // The property needs a partition buffer before it is filled, here just as for a translation.
    PRESParticipantProperty_setPartitionBuffer(&core, partition, sizeof(partition));
    ASSERT_TRUE(PRESParticipant_getProperty(p->transports.presentation.participant, &core, nullptr));
    // 1.5 seconds are split into whole seconds and the rest: 1 and 500000000 nanoseconds.
    EXPECT_EQ(core.sendTimeBasedLoggingTimeout.sec, 1);
    EXPECT_EQ(core.sendTimeBasedLoggingTimeout.nanosec, 500000000u);
    ASSERT_NE(core.processReceivedMessageTrackedPorts, nullptr);
    EXPECT_STREQ(core.processReceivedMessageTrackedPorts, "7400,7410");
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    // The record belongs to the thread's worker, which outlives the participant, so the pointer is
    // still good here. Without the reset the threshold would stay in force for later tests on this
    // thread; it must come before the factory is finalized.
    REDAWorker_setEaTimeBasedLoggingLevelAndThreshold(logging, 0, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

// ---- Discovery plug-ins from the QoS -------------------------------------------------------------

namespace {

TEST(ParticipantDiscoveryPlugins, PropertiesFollowTheQos) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    // One setting that has to arrive in three places: the endpoint writer, the endpoint reader and
    // the participant plug-in.
    qos.discovery.metatraffic_transport_priority = 7;
    qos.discovery_config.sedp_rely_on_spdp_only = DDS_BOOLEAN_TRUE;
    qos.discovery_config.participant_liveliness_assert_period = DDS_Duration_t{3, 0};
    qos.discovery_config.publication_writer_latency_budget.duration = DDS_Duration_t{0, 500000000};
    DDS_PropertyQosPolicyHelper_add_property(
        &qos.property, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold", "321",
        DDS_BOOLEAN_FALSE);
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant_disabled(factory, 95, &qos, nullptr, 0);
    ASSERT_NE(p, nullptr);
    // Both builtin plug-ins exist before the participant is enabled, so a disabled one is enough
    // to read their properties.
    ASSERT_NE(p->discovery.sedp_plugin, nullptr);
    DISCSimpleEndpointDiscoveryPluginProperty sedp{};
    ASSERT_TRUE(DISCSimpleEndpointDiscoveryPlugin_getProperty(p->discovery.sedp_plugin, &sedp));
    EXPECT_EQ(sedp.publicationWriter.transportPriority, 7);
    EXPECT_EQ(sedp.subscriptionReader.transportPriority, 7);
    EXPECT_EQ(sedp.relyOnSpdpOnly, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(sedp.typeObjectLbSerializationThreshold, 321);
    // The plug-in holds the duration as NTP time, whose fraction counts in units of 1/2^32 second.
    // Half a second is exactly 2^31 of them, so the way back to nanoseconds loses nothing and the
    // values can be compared for equality.
    EXPECT_EQ(OVXEvent_ntpTimeToNanosec(&sedp.publicationWriter.latencyBudget), 500000000);
    ASSERT_NE(p->discovery.spdp_plugin, nullptr);
    const DISCSimpleParticipantDiscoveryBasePluginProperty *base =
        DISCSimpleParticipantDiscoveryBasePlugin_getProperty(p->discovery.spdp_plugin->base);
    // The liveliness assert period of the QoS becomes the announcement period: 3 seconds, or
    // 3000000000 nanoseconds, which needs more than 32 bits.
    EXPECT_EQ(OVXEvent_ntpTimeToNanosec(&base->announcementPeriod), 3000000000LL);
    EXPECT_EQ(base->metatrafficTransportPriority, 7);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
