// The participant QoS value: initial and default values, the system
// properties, copying, equality, rendering and the consistency rules; and
// the factory's default participant QoS.
#include <gtest/gtest.h>

#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "support/LogCapture.h"

namespace {

// A participant QoS holding the participant default.
struct DefaultQos {
    DDS_DomainParticipantQos qos;
    DefaultQos() {
        // The members have to be initialized before the default is written over them, because that
        // step replaces existing strings and sequences. The destructor frees whatever the value
        // owns by then, so tests may change it freely.
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantQos_get_defaultI(&qos);
    }
    ~DefaultQos() { DDS_DomainParticipantQos_finalize(&qos); }
};

// The property is added with propagate off. A failed assertion ends this helper and not the test
// that called it.
void addProperty(DDS_DomainParticipantQos &q, const char *name, const char *value) {
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&q.property, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
}

// Gives the sequence exactly count elements, all with the same text. This is enough for rules
// about length, and it makes the value own several strings.
void setStrings(DDS_StringSeq *seq, int count, const char *value) {
    ASSERT_TRUE(DDS_StringSeq_ensure_length(seq, count, count));
    for (int i = 0; i < count; ++i) {
        DDS_String_replace(DDS_StringSeq_get_reference(seq, i), value);
    }
}

const char *const kSystemProperties[] = {
    "dds.sys_info.hostname", "dds.sys_info.process_id",         "dds.sys_info.executable_filepath",
    "dds.sys_info.target",   "dds.sys_info.creation_timestamp", "dds.sys_info.execution_timestamp",
    "dds.sys_info.username",
};

TEST(ParticipantQos, DefaultDiffersFromTheInitialValueWhereExpected) {
    DDS_DomainParticipantQos initial;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&initial), DDS_RETCODE_OK);
    DefaultQos d;
    // The initial value and the default are two different things: initialize gives zero masks, no
    // alignment and no properties, and the default fills these in. The lines below check both
    // sides, so that one cannot quietly turn into the other.
    EXPECT_EQ(initial.event.thread.mask, 0u);
    EXPECT_EQ(d.qos.event.thread.mask, 3u);
    EXPECT_EQ(d.qos.receiver_pool.thread.mask, 3u);
    EXPECT_EQ(d.qos.database.thread.mask, 2u);
    EXPECT_EQ(initial.user_object.flow_controller_user_object.alignment, 0);
    EXPECT_EQ(d.qos.user_object.flow_controller_user_object.alignment, 8);
    EXPECT_EQ(DDS_PropertySeq_get_length(&initial.property.value), 0);
    for (const char *name : kSystemProperties) {
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&d.qos.property, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->propagate) << name;
        EXPECT_NE(p->value[0], '\0') << name;
    }
    // Parses the property back to a number and compares it with this process, since a text that is
    // merely not empty could hold any id.
    EXPECT_EQ(
        std::stoul(DDS_PropertyQosPolicyHelper_lookup_property(&d.qos.property, "dds.sys_info.process_id")->value),
        static_cast<unsigned long>(getpid()));
    EXPECT_EQ(initial.wire_protocol.rtps_well_known_ports.port_base, 7400);
    EXPECT_EQ(initial.wire_protocol.rtps_auto_id_kind, DDS_RTPS_AUTO_ID_FROM_UUID);
    EXPECT_EQ(initial.transport_builtin.mask, DDS_TRANSPORTBUILTIN_MASK_DEFAULT);
    LogCapture log;  // the difference is reported
    EXPECT_FALSE(DDS_DomainParticipantQos_equals(&initial, &d.qos));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantQos_equals_w_params: "));
    DDS_DomainParticipantQos_finalize(&initial);
}

// With two policies changed, the one compared first is reported, whatever
// their order in the value.
TEST(ParticipantQos, EqualityReportsTheFirstDifferenceInCompareOrder) {
    struct Row {
        void (*change)(DDS_DomainParticipantQos &);
        const char *label;
    };
    const Row rows[] = {
        {[](auto &q) {
             // participant_id belongs to the wire protocol, which comes before the database in the
             // value. The database is expected in the log all the same, so the comparison does not
             // follow the order of the members.
             q.wire_protocol.participant_id = 3;
             q.database.initial_weak_references = 99;
         },
         "DDS_DatabaseQosPolicy"},
        {[](auto &q) {
             // User data is the first member of the value, yet the entity factory, changed after
             // it, is the one reported.
             DDS_OctetSeq_ensure_length(&q.user_data.value, 1, 1);
             q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
         },
         "DDS_EntityFactoryQosPolicy"},
        {[](auto &q) {
             q.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
             DDS_TransportMulticastMappingSeq_ensure_length(&q.multicast_mapping.value, 1, 1);
         },
         "DDS_TransportMulticastQosPolicy"},
        {[](auto &q) {
             q.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
             q.transport_builtin.mask = 1;
         },
         "DDS_TransportBuiltinQosPolicy"},
    };
    for (const Row &row : rows) {
        // Two defaults made one after the other are equal until b is changed. The table depends on
        // this: a difference in any other policy could be reported first.
        DefaultQos a, b;
        row.change(b.qos);
        LogCapture log;
        EXPECT_FALSE(DDS_DomainParticipantQos_equals(&a.qos, &b.qos));
        EXPECT_TRUE(log.contains(std::string("DDS_DomainParticipantQos_equals_w_params: ") + row.label + " unequal"))
            << row.label << ": " << log.all();
    }
}

TEST(ParticipantQos, EqualToItselfSilently) {
    DefaultQos d;
    LogCapture log;
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&d.qos, &d.qos));
    // A log entry is how a difference is reported, so equal values must leave the log empty.
    EXPECT_EQ(log.count(), 0u);
}

// Under every allocation failure a copy either succeeds with an equal value
// or reports the failure: it never answers OK with a partial copy.
TEST(ParticipantQos, CopyReportsEveryFailedPolicyCopy) {
    DefaultQos source;
    // The source has changes of two kinds: plain numbers, whose copy allocates nothing, and string
    // sequences, whose copy must allocate and can therefore fail.
    source.qos.wire_protocol.participant_id = 3;
    source.qos.resource_limits.max_partitions = 12;
    setStrings(&source.qos.partition.name, 2, "p");
    setStrings(&source.qos.discovery.multicast_receive_addresses, 1, "239.255.0.2");
    bool succeeded = false;
    // Moves the failing allocation further along with each round until the copy gets through. The
    // bound only keeps the loop from running forever, as it allows 399 rounds.
    for (long n = 1; n < 400 && !succeeded; ++n) {
        // A fresh target for every round, so that values copied before an earlier failure cannot
        // make a later partial copy look complete.
        DDS_DomainParticipantQos target;
        DDS_DomainParticipantQos_initialize(&target);
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_DomainParticipantQos_copy(&target, &source.qos);
        // Turned off again before anything else runs, because the comparison, the log and the
        // assertions may allocate memory too.
        OVXOsapiHeap_failAfter(0);
        if (rc == DDS_RETCODE_OK) {
            EXPECT_TRUE(DDS_DomainParticipantQos_equals(&target, &source.qos)) << "failure " << n << log.all();
            succeeded = true;
        } else {
            // After a failure the target may be half copied, and the message has to say which copy
            // failed.
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << "failure " << n;
            EXPECT_TRUE(log.contains("ERROR: Failed to copy ")) << "failure " << n;
            // The policies that own nothing are copied before any other.
            EXPECT_TRUE(DDS_WireProtocolQosPolicy_equals(&target.wire_protocol, &source.qos.wire_protocol));
            EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&target.resource_limits,
                                                                            &source.qos.resource_limits));
        }
        // Also done after a failed copy, so a partly copied value must still be fit to be
        // finalized.
        DDS_DomainParticipantQos_finalize(&target);
    }
    // Without this check the test would pass even if the copy failed in all 399 rounds.
    EXPECT_TRUE(succeeded);
}

TEST(ParticipantQos, ToStringOfTheInitialValueIsAnEmptyElement) {
    DDS_DomainParticipantQos q;
    DDS_DomainParticipantQos_initialize(&q);
    DDS_UnsignedLong size = 0;
    // Called first without a buffer to learn the size, then again with a buffer of that size. The
    // size counts the terminating zero as well.
    ASSERT_EQ(DDS_DomainParticipantQos_to_string(&q, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_DomainParticipantQos_to_string(&q, text.data(), &size), DDS_RETCODE_OK);
    // Compared as a C string because text also holds the terminating zero, which a comparison of
    // std::string values would count as a character.
    EXPECT_STREQ(text.c_str(), "<domain_participant_qos>\n</domain_participant_qos>\n");
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantQos_print(&q), DDS_RETCODE_OK);
        EXPECT_EQ(log.count(), 0u);
    }
    // The size asked for fits exactly; one less is refused with the size.
    q.service.kind = DDS_SERVICE_1_QOS;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    // This base asks for all policies instead of only those that differ from the initial value, so
    // elements appear even where the value was not changed.
    ASSERT_EQ(
        DDS_DomainParticipantQos_to_string_w_params(&q, nullptr, &size, DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, &format),
        DDS_RETCODE_OK);
    text.assign(size, '\0');
    EXPECT_EQ(DDS_DomainParticipantQos_to_string_w_params(&q, text.data(), &size, DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL,
                                                          &format),
              DDS_RETCODE_OK);
    for (const char *element : {"<user_data>", "<wire_protocol>", "<discovery>", "<resource_limits>", "<event>",
                                "<database>", "<discovery_config>", "<service>", "<type_support>"}) {
        EXPECT_NE(text.find(element), std::string::npos) << element;
    }
    EXPECT_EQ(text.find("<user_object>"), std::string::npos);  // private
    DDS_UnsignedLong shortSize = size - 1;
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantQos_to_string_w_params(&q, text.data(), &shortSize,
                                                          DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, &format),
              DDS_RETCODE_BAD_PARAMETER);
    // The refused call writes the size it needs to the same variable, so a caller can allocate
    // that much and try again.
    EXPECT_EQ(shortSize, size);
    DDS_DomainParticipantQos_finalize(&q);
}

// The elements follow the members; the service and the protocol appear
// without print_private only when they hold more than their initial value,
// the user objects never.
TEST(ParticipantQos, SaveWritesThePoliciesInMemberOrder) {
    DefaultQos d;
    // Renders in the usual two calls, one for the size and one for the text. The final resize
    // drops the terminating zero, so that searches see the text alone.
    const auto render = [](const DDS_DomainParticipantQos &q, const DDS_DomainParticipantQos *base,
                           DDS_Boolean printPrivate) {
        const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, printPrivate, 0};
        DDS_UnsignedLong size = 0;
        EXPECT_EQ(DDS_DomainParticipantQos_to_string_w_params(&q, nullptr, &size, base, &format), DDS_RETCODE_OK);
        std::string text(size, '\0');
        EXPECT_EQ(DDS_DomainParticipantQos_to_string_w_params(&q, text.data(), &size, base, &format), DDS_RETCODE_OK);
        text.resize(size - 1);
        return text;
    };
    const std::string all = render(d.qos, DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_BOOLEAN_TRUE);
    // Zero works as the start because the first policy comes after the opening tag and so is found
    // at a position above zero.
    std::size_t previous = 0;
    for (const char *element :
         {"<user_data>", "<entity_factory>", "<wire_protocol>", "<transport_builtin>", "<default_unicast>",
          "<discovery>", "<resource_limits>", "<event>", "<receiver_pool>", "<database>", "<discovery_config>",
          "<property>", "<participant_name>", "<multicast_mapping>", "<service>", "<partition>", "<user_object>",
          "<protocol>", "<type_support>"}) {
        // The line break and the four spaces restrict the match to elements directly below the
        // root. An element of the same name nested deeper has a wider indent and is not found.
        const std::size_t at = all.find(std::string("\n    ") + element);
        ASSERT_NE(at, std::string::npos) << element << "\n" << all;
        // Each element has to start after the one before it, so checking neighbours proves the
        // order of the whole list.
        EXPECT_GT(at, previous) << element;
        previous = at;
    }
    // The same value without the private switch: the service and the protocol are at their initial
    // values here, so all three elements are gone.
    const std::string shown = render(d.qos, DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL, DDS_BOOLEAN_FALSE);
    for (const char *element : {"<service>", "<user_object>", "<protocol>"}) {
        EXPECT_EQ(shown.find(element), std::string::npos) << element;
    }
    // Against a base that differs, the service at its initial value still
    // stays out, and a changed protocol comes in.
    DefaultQos base;
    base.qos.service.kind = DDS_SERVICE_1_QOS;
    // The base leaves this flag as it was, so the protocol now differs from both the base and its
    // initial value.
    d.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    const std::string diff = render(d.qos, &base.qos, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(diff.find("<service>"), std::string::npos) << diff;
    EXPECT_NE(diff.find("<protocol>"), std::string::npos) << diff;
}

// One row per rule, in the order they are checked: each breaks its rule
// and expects the rule's message; the last rows are values that pass.
TEST(ParticipantQos, ConsistencyRules) {
    struct Row {
        const char *rule;
        void (*change)(DDS_DomainParticipantQos &);
        DDS_ReturnCode_t expected;
        // Text the log must contain, or NULL where the check has to be silent. It is independent
        // of the expected code: the long domain tag passes and is logged nonetheless.
        const char *message;
    };
    // With the default gains of 250 and 2 the index limit is 250 / 2 = 125. Index 125 is therefore
    // refused and 124, in the rows that pass, is the highest accepted.
    const Row rows[] = {
        {"1 user data", [](auto &q) { DDS_OctetSeq_ensure_length(&q.user_data.value, 257, 257); },
         DDS_RETCODE_INCONSISTENT_POLICY,
         "user_data.value.length and resource_limits.participant_user_data_max_length"},
        {"2 default unicast",
         [](auto &q) {
             DDS_TransportUnicastSettingsSeq_ensure_length(&q.default_unicast.value, 1, 1);
             // One element is enough: the sequence itself is allowed, and the negative port is
             // what makes it inconsistent.
             DDS_TransportUnicastSettingsSeq_get_reference(&q.default_unicast.value, 0)->receive_port = -1;
         },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: default_unicast"},
        {"3 multicast mapping",
         [](auto &q) { DDS_TransportMulticastMappingSeq_ensure_length(&q.multicast_mapping.value, 1, 1); },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: multicast_mapping"},
        {"4 wire protocol index", [](auto &q) { q.wire_protocol.participant_id = 125; },
         DDS_RETCODE_INCONSISTENT_POLICY, "participant_index < (domain_id_gain / participant_id_gain)"},
        {"4 wire protocol offsets",
         [](auto &q) { q.wire_protocol.rtps_well_known_ports.user_unicast_port_offset = 10; },
         DDS_RETCODE_INCONSISTENT_POLICY, "X_port_offset unique"},
        {"5 discovery", [](auto &q) { setStrings(&q.discovery.multicast_receive_addresses, 5, "239.255.0.1"); },
         DDS_RETCODE_INCONSISTENT_POLICY, "multicast_receive_addresses length"},
        {"6 resource limits", [](auto &q) { q.resource_limits.local_writer_allocation.initial_count = 2000000; },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: resource_limits"},
        {"7 event", [](auto &q) { q.event.initial_count = 0; }, DDS_RETCODE_INCONSISTENT_POLICY,
         "inconsistent QoS policy: event"},
        {"8 receiver pool alignment", [](auto &q) { q.receiver_pool.buffer_alignment = 24; },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: receiver_pool"},
        {"8 receiver pool size", [](auto &q) { q.receiver_pool.buffer_size = -1; }, DDS_RETCODE_INCONSISTENT_POLICY,
         "buffer_size"},
        {"9 database", [](auto &q) { q.database.max_weak_references = 0; }, DDS_RETCODE_INCONSISTENT_POLICY,
         "initial_weak_references and max_weak_references"},
        {"10 discovery config", [](auto &q) { q.discovery_config.remote_participant_purge_kind = 5; },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: discovery_config"},
        {"11 user object", [](auto &q) { q.user_object.topic_user_object.alignment = 0; },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: user_object"},
        {"12 property names", [](auto &q) { addProperty(q, "dds.participant.no_such_switch", "1"); },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS property"},
        {"13 partition", [](auto &q) { setStrings(&q.partition.name, 65, "p"); }, DDS_RETCODE_INCONSISTENT_POLICY,
         "inconsistent QoS policy: partition"},
        {"14 header extension without AAD",
         [](auto &q) {
             // Property names are checked by rule 12, ahead of this one, so the names added here
             // must get past that check for the AAD message to appear at all.
             addProperty(q, "dds.participant.property_validation_action", "1");
             addProperty(q, "dds.participant.wire_protocol.enable_message_length_header_extension", "true");
             // The value given here, "sec", is also the prefix of the cryptography property that
             // follows. The two have to agree for that setting to be taken as the loaded plugin's.
             addProperty(q, "com.ovx.serv.load_plugin", "sec");
             addProperty(q, "sec.cryptography.enable_additional_authenticated_data", "false");
         },
         DDS_RETCODE_INCONSISTENT_POLICY, "Additional Authenticated Data (AAD) is explicitly disabled"},
        {"14 legacy CRC with security",
         [](auto &q) {
             addProperty(q, "dds.participant.property_validation_action", "1");
             addProperty(q, "dds.participant.wire_protocol.computed_crc_kind", "crc_32_legacy");
             addProperty(q, "com.ovx.serv.load_plugin", "sec");
             // The row combines a legacy CRC kind, CRC checking and a security plugin, the
             // combination that the expected message speaks of.
             q.wire_protocol.check_crc = DDS_BOOLEAN_TRUE;
         },
         DDS_RETCODE_INCONSISTENT_POLICY, "Legacy CRC can't be enabled when using security"},
        {"15 participant name",
         [](auto &q) { q.participant_name.name = DDS_String_dup(std::string(256, 'n').c_str()); },
         DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: participant_name"},
        {"16 discovery writers",
         [](auto &q) {
             q.resource_limits.local_writer_allocation = {2, 4, -1};
             // The limit set just above allows at most 4 local writers, and a watermark of 5 is
             // the smallest that exceeds it. Both policies are valid alone; only their combination
             // is refused.
             q.discovery_config.publication_writer.high_watermark = 5;
         },
         DDS_RETCODE_INCONSISTENT_POLICY,
         "discovery_config.publication_writer.high_watermark and resource_limits.local_writer_allocation.max_count"},
        {"passes: index 124", [](auto &q) { q.wire_protocol.participant_id = 124; }, DDS_RETCODE_OK, nullptr},
        {"passes: gains 2 and 4",
         [](auto &q) {
             // With the domain gain below the participant gain the limit on the index no longer
             // applies: 2 / 4 is less than one, and still index 1000 passes. The three offsets are
             // set to 1, 3 and 2, which keeps them distinct as the rule on offsets demands.
             q.wire_protocol.rtps_well_known_ports.domain_id_gain = 2;
             q.wire_protocol.rtps_well_known_ports.participant_id_gain = 4;
             q.wire_protocol.rtps_well_known_ports.user_multicast_port_offset = 1;
             q.wire_protocol.rtps_well_known_ports.builtin_unicast_port_offset = 3;
             q.wire_protocol.rtps_well_known_ports.user_unicast_port_offset = 2;
             q.wire_protocol.participant_id = 1000;
         },
         DDS_RETCODE_OK, nullptr},
        {"passes: four multicast addresses",
         [](auto &q) { setStrings(&q.discovery.multicast_receive_addresses, 4, "239.255.0.1"); }, DDS_RETCODE_OK,
         nullptr},
        {"passes: domain tag of 256 is only logged",
         [](auto &q) { addProperty(q, "dds.domain_participant.domain_tag", std::string(256, 't').c_str()); },
         DDS_RETCODE_OK, "inconsistent QoS policy: dds.domain_participant.domain_tag"},
        {"17 the default passes", [](auto &) {}, DDS_RETCODE_OK, nullptr},
    };
    for (const Row &row : rows) {
        // Starts each row from a new default, so that the row's own change is the only thing that
        // can break a rule.
        DefaultQos d;
        row.change(d.qos);
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&d.qos, nullptr, -1), row.expected)
            << row.rule << ": " << log.all();
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.rule << ": " << log.all();
        } else {
            // A value that passes has to do so without a word, as a stray message would tell users
            // of a problem that does not exist.
            EXPECT_EQ(log.count(), 0u) << row.rule << ": " << log.all();
        }
    }
    // A value that was only initialized has no user-object alignment.
    DDS_DomainParticipantQos initial;
    DDS_DomainParticipantQos_initialize(&initial);
    LogCapture log;
    // The flow controller's alignment is 0 after initialize, as the first test shows, and 0 is
    // also the value with which the table breaks rule 11. A value has to be given the default
    // before it can pass.
    EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&initial, nullptr, -1), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: user_object"));
    DDS_DomainParticipantQos_finalize(&initial);
}

// Each test gets the factory instance and finalizes it afterwards, so a default QoS set by one
// test is not there for the next. Finalizing succeeds only while no participant is left.
class DefaultParticipantQos : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK); }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Initialized by its constructor and freed by its destructor, so tests can hand it to the
    // getter more than once without cleaning up in between.
    DefaultQos read_;
};

TEST_F(DefaultParticipantQos, HoldsTheSystemProperties) {
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &read_.qos), DDS_RETCODE_OK);
    for (const char *name : kSystemProperties) {
        EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&read_.qos.property, name), nullptr) << name;
    }
    // The built-in default has to pass the rules itself, system properties included, because the
    // setter refuses inconsistent values.
    EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&read_.qos, nullptr, 0), DDS_RETCODE_OK);
}

TEST_F(DefaultParticipantQos, InconsistentValueIsRefusedAndTheSentinelRestoresTheBuiltIn) {
    DefaultQos changed;
    DDS_String_replace(&changed.qos.participant_name.name, "first");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &changed.qos), DDS_RETCODE_OK);
    // Breaks the event rule in the same value that was just accepted. The name is changed along
    // with it, so that reading the default back tells the two attempts apart.
    changed.qos.event.initial_count = 0;
    DDS_String_replace(&changed.qos.participant_name.name, "second");
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &changed.qos),
                  DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_TRUE(log.contains("Default Participant QoS"));
    }
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &read_.qos), DDS_RETCODE_OK);
    // Still "first": the refused value was turned down as a whole, and its valid new name was not
    // taken over either.
    EXPECT_STREQ(read_.qos.participant_name.name, "first");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &DDS_PARTICIPANT_QOS_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &read_.qos), DDS_RETCODE_OK);
    // The built-in default has no participant name, so NULL shows that "first" is gone, and that
    // the getter also clears a string the target already held.
    EXPECT_EQ(read_.qos.participant_name.name, nullptr);
    EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&read_.qos.property, "dds.sys_info.username"), nullptr);
    LogCapture log;
    // NULL does not stand for the default here. Going back to the built-in value takes the
    // sentinel used above.
    EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: qos"));
}

}  // namespace

TEST(ParticipantQos, SecurityIsEnabledByTheLoadPluginProperty) {
    DDS_DomainParticipantQos qos;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantQos_is_security_enabled(&qos));
    // The property alone decides the answer: no plugin is loaded, and no settings are added for
    // the name "security".
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.ovx.serv.load_plugin", "security",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipantQos_is_security_enabled(&qos));
    {
        LogCapture log;
        // A NULL value answers false like one without security, so the log entry is what tells the
        // two cases apart.
        EXPECT_FALSE(DDS_DomainParticipantQos_is_security_enabled(nullptr));
        EXPECT_TRUE(log.contains("Bad parameter: self"));
    }
    DDS_DomainParticipantQos_finalize(&qos);
}
