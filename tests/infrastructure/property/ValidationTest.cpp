// Property-name validation, the validation action, mutability and the
// transports' minimum compatibility version.
#include <gtest/gtest.h>

#include <cstring>

#include "core/pres/PropertyNames.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/property/PropertyTestSupport.h"

namespace {

// Checks which property names are accepted, how strictly, and which values may change after
// creation. The action parsed from a policy decides whether an unknown name fails the call, is
// only logged, or passes silently. Names of plug-in instances cannot be listed in advance, so
// other tests follow how an instance prefix is mapped to a kind, whose suffixes are then known.
// The table tests guard the ordering that lookups depend on, and the mutability and version tests
// use policies built the same way. Where messages matter, a LogCapture is created before the call
// under test.
constexpr DDS_Long kWarning = DDS_PROPERTY_VALIDATION_ACTION_WARNING;
constexpr DDS_Long kException = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
constexpr DDS_Long kSkip = DDS_PROPERTY_VALIDATION_ACTION_SKIP;
constexpr DDS_Long kParticipant = DDS_PROPERTY_ENTITY_KIND_PARTICIPANT;

TEST(ValidationAction, ParsesWordsAndNumbers) {
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        DDS_Long action;
        const char *message;
    };
    // Both the full name and the short one used in plug-in lists are understood, words match in
    // any letter case, and numbers are range-checked. The message for "often" gives the full name
    // although the short one was set.
    const Case cases[] = {
        {"dds.participant.property_validation_action", "validation_action_warning", true, kWarning, nullptr},
        {"property_validation_action", "VALIDATION_ACTION_SKIP", true, kSkip, nullptr},
        {"dds.participant.property_validation_action", "-1", true, kWarning, nullptr},
        {"dds.participant.property_validation_action", "2", false, 2, "out of range [-1 , 1]"},
        {"property_validation_action", "often", false, 0,
         "Bad format of dds.participant.property_validation_action: 'often'"},
    };
    for (const Case &c : cases) {
        Policy policy{{c.name, c.text}};
        DDS_Long action = 99;
        LogCapture log;
        EXPECT_EQ(DDS_PropertyQosPolicy_parse_property_validation_action(&action, &policy.p) != 0, c.ok) << c.text;
        // Checked on failure too: "2" leaves 2 in the output and "often" leaves 0, not the initial
        // 99. After a false result the output must not be taken as a valid action.
        EXPECT_EQ(action, c.action) << c.text;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    Policy none;
    DDS_Long action = 99;
    // With no property set the call succeeds and picks the exception action, so validation is
    // strict by default.
    EXPECT_TRUE(DDS_PropertyQosPolicy_parse_property_validation_action(&action, &none.p));
    EXPECT_EQ(action, kException);
}

TEST(ValidationAction, AddedToAPluginListOnlyOnce) {
    Policy plugin;
    // The number 5 is not one of the named actions, yet it is written out as the skip word.
    EXPECT_TRUE(DDS_PropertyQosPolicy_add_property_validation_action(&plugin.p, 5));
    EXPECT_STREQ(DDS_PropertyQosPolicyHelper_lookup_property(&plugin.p, "property_validation_action")->value,
                 "VALIDATION_ACTION_SKIP");
    // An entry already in the list wins: the call reports success but leaves the skip value, so a
    // plug-in's own setting is not overridden.
    EXPECT_TRUE(DDS_PropertyQosPolicy_add_property_validation_action(&plugin.p, kWarning));
    EXPECT_EQ(plugin.length(), 1);
    EXPECT_STREQ(plugin.at(0).value, "VALIDATION_ACTION_SKIP");
}

TEST(NameValidation, UnknownParticipantNameByAction) {
    // A correct name, a misspelling of it one letter short, and a name that is simply unknown. The
    // correct one must not appear as unexpected.
    Policy policy{{"dds.participant.protocol.rtps_overhead", "10"},
                  {"dds.participant.protocol.rtps_overhed", "10"},
                  {"dds.participant.another_unknown_one", "1"}};
    {
        LogCapture log;
        EXPECT_FALSE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, kParticipant, kException));
        // Two names are unknown but a single entry is logged, and it names the misspelled one,
        // which comes first in the policy.
        ASSERT_EQ(log.count(), 1u) << log.all();
        EXPECT_EQ(log.entries()[0].level, OVX_LOG_BIT_EXCEPTION);
        EXPECT_TRUE(
            log.contains("Unexpected property: dds.participant.protocol.rtps_overhed. Closest valid "
                         "property: dds.participant.protocol.rtps_overhead."));
        EXPECT_TRUE(log.contains("dds.participant.property_validation_action"));
    }
    {
        LogCapture log;
        // The warning action changes the result and the log level, not the number of entries.
        EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, kParticipant, kWarning));
        ASSERT_EQ(log.count(), 1u) << log.all();
        EXPECT_EQ(log.entries()[0].level, OVX_LOG_BIT_WARN);
    }
    LogCapture log;
    EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, kParticipant, kSkip));
    EXPECT_EQ(log.count(), 0u);
}

// Every name that the library reads from a participant, writer or reader
// passes validation, or creation would refuse legitimate properties.
TEST(NameValidation, EveryListedNameIsAccepted) {
    struct Kind {
        DDS_Long kind;
        const char *const *names;
    };
    // Each kind is paired with its own public list, so a name is tested only against the entity
    // that reads it.
    for (const Kind &k : {Kind{kParticipant, PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT},
                          Kind{DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER},
                          Kind{DDS_PROPERTY_ENTITY_KIND_DATA_READER, PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER}}) {
        Policy policy;
        // The lists end with an empty string, not a null pointer, so the loop tests the first
        // character.
        for (const char *const *name = k.names; **name != '\0'; ++name) {
            DDS_PropertyQosPolicyHelper_add_property(&policy.p, *name, "1", DDS_BOOLEAN_FALSE);
        }
        LogCapture log;
        // The exception action is used because it is the one that turns an unknown name into a
        // false result.
        EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, k.kind, kException))
            << log.all();
    }
}

TEST(NameValidation, PluginInstancesBringTheirOwnNames) {
    // Some entries make others valid. The load_plugins value introduces
    // "dds.transport.UDPv4.second", whose subtransport value "tcpv4" in turn makes names under
    // "dds.transport.UDPv4.second.tcpv4" known. Under "dds.transport.mine", whose name tells no
    // kind, even "anything_at_all" passes. The discovery plug-in is introduced the same way by its
    // own load_plugins entry.
    Policy policy{{"dds.transport.UDPv4.builtin.parent.message_size_max", "9216"},
                  {"dds.transport.shmem.builtin.received_message_count_max", "8"},
                  {"dds.flow_controller.token_bucket.fc1.token_bucket.period.sec", "1"},
                  {"dds.flow_controller.token_bucket.fc1.token_bucket.max_tokens", "8"},
                  {"dds.transport.load_plugins", "dds.transport.mine,dds.transport.UDPv4.second"},
                  {"dds.transport.UDPv4.second.subtransport", "tcpv4"},
                  {"dds.transport.UDPv4.second.tcpv4.server_bind_port", "7400"},
                  {"dds.transport.mine.library", "libmine.so"},
                  {"dds.transport.mine.anything_at_all", "x"},
                  {"dds.discovery.endpoint.load_plugins", "dds.discovery.endpoint.lbediscovery"},
                  {"dds.discovery.endpoint.lbediscovery.library", "lib.so"},
                  {"dds.discovery.endpoint.lbediscovery.create_function", "f"},
                  {"dds.transport.UDPv4.builtin.openssl_engine.x", "x"},
                  {"dds.domain_participant.test.expiration_time_for_purging_no_writers_instances.sec", "1"}};
    LogCapture log;
    EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, kParticipant, kException))
        << log.all();
    // A flow controller accepts only its own suffixes.
    DDS_PropertyQosPolicyHelper_add_property(&policy.p, "dds.flow_controller.token_bucket.fc1.token_bucket.max_tokenz",
                                             "8", DDS_BOOLEAN_FALSE);
    // The policy is otherwise the one just accepted, so the added name alone causes the failure.
    EXPECT_FALSE(DDS_PropertyQosPolicy_validate_property_names_per_entity(&policy.p, kParticipant, kException));
    // The suggestion is built for this instance: the known suffix is put behind the "fc1" prefix.
    EXPECT_TRUE(log.contains("Closest valid property: dds.flow_controller.token_bucket.fc1.token_bucket.max_tokens."))
        << log.all();
}

TEST(NameValidation, WriterHistoryPlugin) {
    // The value of plugin_name is itself the prefix of the plug-in's properties, which is why the
    // "dsn" entry below it is recognized.
    Policy writer{{"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                  {"dds.data_writer.history.odbc_plugin.builtin.dsn", "db"}};
    LogCapture log;
    EXPECT_TRUE(DDS_PropertyQosPolicy_validate_property_names_per_entity(
        &writer.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, kException))
        << log.all();
    // Two letters are swapped, "dns" for "dsn"; being under a known plug-in prefix is not enough
    // to be accepted.
    DDS_PropertyQosPolicyHelper_add_property(&writer.p, "dds.data_writer.history.odbc_plugin.builtin.dns", "db",
                                             DDS_BOOLEAN_FALSE);
    EXPECT_FALSE(DDS_PropertyQosPolicy_validate_property_names_per_entity(
        &writer.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, kException));
    // A reader does not know the writer's history plug-in.
    Policy reader{{"dds.data_reader.history.plugin_name", "x"}};
    EXPECT_FALSE(DDS_PropertyQosPolicy_validate_property_names_per_entity(
        &reader.p, DDS_PROPERTY_ENTITY_KIND_DATA_READER, kException));
}

TEST(NameValidation, PrefixMapOfSubtransportsAndFlowControllers) {
    Policy policy{{"dds.transport.UDPv4.builtin.subtransport", "tcpv4"},
                  {"dds.flow_controller.token_bucket.fc1.token_bucket.period.sec", "1"},
                  {"dds.flow_controller.token_bucket.fc1.max_tokens", "2"},
                  {"dds.flow_controller.token_bucket.fc2.max_tokens", "2"}};
    DDS_TagSeq map;
    DDS_StringSeq omitted;
    DDS_TagSeq_initialize(&map);
    DDS_StringSeq_initialize(&omitted);
    // The subtransport step starts from plug-ins already in the map, so the parent transport is
    // entered first.
    ASSERT_EQ(DDS_TagSeq_add_or_assert_element(&map, "dds.transport.UDPv4.builtin", "UDPV4", DDS_BOOLEAN_TRUE, "t"),
              DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(&map, &omitted, &policy.p));
    // The key is the parent prefix, a dot and the subtransport value:
    // "dds.transport.UDPv4.builtin" and "tcpv4". The value is the kind in upper case.
    const DDS_Tag *sub = DDS_TagSeq_lookup_element(&map, "dds.transport.UDPv4.builtin.tcpv4");
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->value, "TCPV4");
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateFlowControllerPrefixes(&map, &policy.p));
    // The parent, its subtransport, fc1 and fc2 make four. Two properties mention fc1, but its
    // prefix is entered once.
    EXPECT_EQ(DDS_TagSeq_get_length(&map), 4);
    EXPECT_STREQ(DDS_TagSeq_lookup_element(&map, "dds.flow_controller.token_bucket.fc1")->value, "FLOW_CONTROLLER");
    EXPECT_NE(DDS_TagSeq_lookup_element(&map, "dds.flow_controller.token_bucket.fc2"), nullptr);
    // An unknown plug-in is remembered as omitted, not mapped.
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&map, &omitted, &policy.p, "dds.transport.mine",
                                                                      "dds.transport.mine"));
    // The result is true for an unknown plug-in as well, so the omitted list is what tells it
    // apart from a mapped one.
    EXPECT_EQ(DDS_StringSeq_get_length(&omitted), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&omitted, 0), "dds.transport.mine");
    // A prefix already in the map is refused.
    LogCapture log;
    EXPECT_FALSE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&map, &omitted, &policy.p,
                                                                       "dds.transport.UDPv4.builtin", "udpv4"));
    DDS_TagSeq_finalize(&map);
    DDS_StringSeq_finalize(&omitted);
}

TEST(NameValidation, PluginCreateFunctionClassifiesAnUnnamedPlugin) {
    // "custom" says nothing about the kind of transport, so the only hint is the create function's
    // name, which contains "TCPv4".
    Policy policy{{"dds.transport.custom.create_function", "KLUV_TransportTCPv4_create"}};
    // The extra byte holds the terminator of a name of maximum length.
    char buffer[DDS_PROPERTY_CREATE_FUNCTION_MAX + 1];
    ASSERT_TRUE(DDS_PropertyQosPolicy_getPluginCreateFunction(buffer, &policy.p, "dds.transport.custom"));
    EXPECT_STREQ(buffer, "KLUV_TransportTCPv4_create");
    DDS_TagSeq map;
    DDS_StringSeq omitted;
    DDS_TagSeq_initialize(&map);
    DDS_StringSeq_initialize(&omitted);
    ASSERT_TRUE(DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&map, &omitted, &policy.p, "dds.transport.custom",
                                                                      "dds.transport.custom"));
    EXPECT_STREQ(DDS_TagSeq_lookup_element(&map, "dds.transport.custom")->value, "TCPV4");
    DDS_TagSeq_finalize(&map);
    DDS_StringSeq_finalize(&omitted);

    // One character over the limit, so the name cannot fit the buffer together with its
    // terminator.
    const std::string tooLong(DDS_PROPERTY_CREATE_FUNCTION_MAX + 1, 'f');
    Policy bad{{"p.create_function", tooLong.c_str()}};
    LogCapture log;
    EXPECT_FALSE(DDS_PropertyQosPolicy_getPluginCreateFunction(buffer, &bad.p, "p"));
    // The buffer held the earlier function name; failure empties it, so a stale name cannot be
    // mistaken for this plug-in's.
    EXPECT_STREQ(buffer, "");
}

TEST(NameValidation, PluginSuffixes) {
    // Both lists end with an empty string, as the library's own tables do.
    const char *const publicSuffixes[] = {"message_size_max", "send_socket_buffer_size", ""};
    const char *const privateSuffixes[] = {"classid", ""};
    // Suffixes only, without the instance prefix. The first is public and the second private;
    // "skip.me" is in neither list and passes through the skip argument, which matches in either
    // letter case, as the calls with "SKIP" and "skip" show.
    Policy list{{"message_size_max", "1"}, {"classid", "2"}, {"skip.me", "3"}};
    EXPECT_TRUE(DDS_PropertyQosPolicy_validate_plugin_property_suffixes(&list.p, "dds.transport.x.", publicSuffixes,
                                                                        privateSuffixes, "SKIP", kException));
    DDS_PropertyQosPolicyHelper_add_property(&list.p, "message_size_mx", "1", DDS_BOOLEAN_FALSE);
    LogCapture log;
    EXPECT_FALSE(DDS_PropertyQosPolicy_validate_plugin_property_suffixes(&list.p, "dds.transport.x.", publicSuffixes,
                                                                         privateSuffixes, "skip", kException));
    // The prefix argument is put back in front of the suffixes for the message, so the user sees
    // full names, and the advice points to the plug-in's own action property.
    EXPECT_TRUE(
        log.contains("Unexpected property: dds.transport.x.message_size_mx. Closest valid property: "
                     "dds.transport.x.message_size_max. Set the property "
                     "dds.transport.x.property_validation_action"));
    // With an empty prefix there is no plug-in to point to, so the advice names the participant's
    // property. The warning action lets the call succeed.
    EXPECT_TRUE(DDS_PropertyQosPolicy_validate_plugin_property_suffixes(&list.p, "", publicSuffixes, privateSuffixes,
                                                                        "skip", kWarning));
    EXPECT_TRUE(log.contains("Set the property dds.participant.property_validation_action"));
}

TEST(Mutability, TablesAreSortedForBinarySearch) {
    auto sorted = [](const PROPERTYAttribute *a, DDS_Long n) {
        for (DDS_Long i = 1; i < n; ++i) {
            // Equal neighbours fail as well: a duplicate name would make the row found by a binary
            // search depend on where it probes. Order is by strcmp, so it is byte order and case
            // counts.
            if (std::strcmp(a[i - 1].name, a[i].name) >= 0) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(sorted(PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT));
    for (int i = 0; i < PROPERTY_PLUGIN_VALUE_ATTRIBUTES_COUNT; ++i) {
        const PROPERTYPluginValueAttributes &row = PROPERTY_PLUGIN_VALUE_ATTRIBUTES[i];
        EXPECT_TRUE(sorted(row.attributes, row.attributeCount)) << row.prefix;
        if (i > 0) {
            // The plug-in rows need the same strict order by prefix as the names inside each row;
            // a new row must go in its sorted place.
            EXPECT_LT(std::strcmp(PROPERTY_PLUGIN_VALUE_ATTRIBUTES[i - 1].prefix, row.prefix), 0);
        }
    }
    for (const PROPERTYPluginRow &row : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        // The count leaves out the terminator, so it is also the terminator's index: with two
        // suffixes, element 2 is the empty string. A count not updated with its list fails here.
        EXPECT_STREQ(row.publicSuffixes[row.publicCount], "") << row.kind;
        EXPECT_STREQ(row.privateSuffixes[row.privateCount], "") << row.kind;
    }
}

TEST(Mutability, LookedUpByInstanceCreateFunctionOrName) {
    // "udp2" does not tell its kind, so the policy must supply the create function; the name alone
    // would not lead to the UDPv6 properties.
    Policy policy{{"dds.transport.load_plugins", "dds.transport.udp2"},
                  {"dds.transport.udp2.create_function", "KLUV_TransportUDPv6_create"}};
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_property_mutability("dds.transport.UDPv4.builtin.parent.message_size_max",
                                                                  &policy.p),
              DDS_PROPERTY_IMMUTABLE);
    // A second property of the same instance has another mutability, so the answer comes from the
    // suffix and not from the prefix alone.
    EXPECT_EQ(
        DDS_PropertyQosPolicyHelper_get_property_mutability("dds.transport.UDPv4.builtin.multicast_ttl", &policy.p),
        DDS_PROPERTY_MUTABLE_UNTIL_ENABLE);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_property_mutability("dds.transport.udp2.enable_v4mapped", &policy.p),
              DDS_PROPERTY_IMMUTABLE);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_property_mutability("dds.clock.internal_clock", &policy.p),
              DDS_PROPERTY_IMMUTABLE);
    // A name the tables do not know counts as mutable, so applications can change their own
    // properties freely.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_property_mutability("my.own.property", &policy.p), DDS_PROPERTY_MUTABLE);
}

TEST(Mutability, ChangesByMutabilityAndEnablement) {
    Policy current{
        {"dds.data_writer.enable_deferred_write", "1"}, {"dds.clock.internal_clock", "monotonic"}, {"free", "1"}};
    struct Case {
        const char *name;
        const char *value;
        bool beforeEnable;
        bool afterEnable;
    };
    // One row for each mutability: changeable until enable, immutable, and unknown, plus an
    // immutable property given its old value. Immutable refuses a change even before enable, but
    // only a real difference counts as one.
    const Case cases[] = {
        {"dds.data_writer.enable_deferred_write", "0", true, false},
        {"dds.clock.internal_clock", "realtime", false, false},
        {"dds.clock.internal_clock", "monotonic", true, true},  // unchanged
        {"free", "2", true, true},
    };
    for (const Case &c : cases) {
        Policy changed;
        // Starting from a full copy makes the asserted property the only possible difference. The
        // new policy goes first in the check below, the current one second.
        DDS_PropertyQosPolicy_copy(&changed.p, &current.p);
        DDS_PropertyQosPolicyHelper_assert_property(&changed.p, c.name, c.value, DDS_BOOLEAN_FALSE);
        LogCapture log;
        EXPECT_EQ(DDS_PropertyQosPolicy_isMutabilityConsistent(&changed.p, &current.p, DDS_BOOLEAN_FALSE) != 0,
                  c.beforeEnable)
            << c.name;
        // Same pair of policies, now with the entity enabled; only the deferred-write row should
        // change its answer.
        EXPECT_EQ(DDS_PropertyQosPolicy_isMutabilityConsistent(&changed.p, &current.p, DDS_BOOLEAN_TRUE) != 0,
                  c.afterEnable)
            << c.name;
    }
    LogCapture log;
    Policy removed{{"free", "1"}};  // deleting properties never fails
    EXPECT_TRUE(DDS_PropertyQosPolicy_isMutabilityConsistent(&removed.p, &current.p, DDS_BOOLEAN_TRUE));
    Policy changed{{"dds.data_writer.enable_deferred_write", "0"}};
    // The other current properties are absent here, which is allowed, so the refusal comes from
    // the changed value alone.
    EXPECT_FALSE(DDS_PropertyQosPolicy_isMutabilityConsistent(&changed.p, &current.p, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(
        log.contains("inconsistent entity's dds.data_writer.enable_deferred_write property: cannot modify "
                     "because entity is already enabled"));
}

TEST(CompatibilityVersion, ParsedOrDefaultedWithTheSharedMemoryWarning) {
    DDS_Octet version[4];
    Policy old{{"dds.transport.minimum_compatibility_version", "7.1.0.0"}};
    {
        LogCapture log;
        DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(&old.p, version, DDS_BOOLEAN_TRUE);
        EXPECT_EQ(version[0], 7);
        EXPECT_EQ(version[1], 1);
        EXPECT_TRUE(log.contains("is not supported for SHMEM with a value smaller than 7.2.0.0"));
        log.clear();
        // The same old version gives no warning when the shared-memory flag is off. The log is
        // cleared first so that the count covers this call only.
        DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(&old.p, version, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(log.count(), 0u);
    }
    Policy bad{{"dds.transport.minimum_compatibility_version", "seven"}};
    LogCapture log;
    // The function's result is not checked, so bad text shows in two ways: the version falls back
    // to 6.0 and a message quotes the text.
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(&bad.p, version, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(version[0], 6);
    EXPECT_EQ(version[1], 0);
    EXPECT_TRUE(log.contains("Failed to parse dds.transport.minimum_compatibility_version: 'seven'"));
    Policy none;
    // With no property the major version is 6, the same fallback as for bad text.
    DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(&none.p, version, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(version[0], 6);
}

}  // namespace
