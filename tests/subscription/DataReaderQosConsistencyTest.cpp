// The rules of a usable reader QoS and of a change of a reader's QoS.
#include <gtest/gtest.h>

#include <string>

#include "subscription/ReaderQosFixture.h"
#include "support/LogCapture.h"

namespace {

// The assert call replaces the value of a property that already exists, so a repeated name is not
// an error here. ASSERT_EQ needs a function that returns void, and when it fails it leaves only
// this helper: the row that called it still goes on to the check.
void setProperty(DDS_DataReaderQos &q, const char *name, const char *value) {
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_assert_property(&q.property, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
}

// One row per rule, in the order they are checked: each breaks its rule
// (or comes close to it) and expects the rule's message. The check starts
// from the library default, without a topic unless the row gives one.
TEST(DataReaderQosConsistency, Rules) {
    // A row is a change to a default QoS plus the outcome it must give. To add a rule, add a row:
    // the loop below needs no new code unless the rule depends on something other than the reader
    // QoS or the key kind.
    struct Row {
        const char *rule;
        // A plain function pointer is enough because the lambdas in the table capture nothing. It
        // also lets the shared fillReaderQos stand in a row directly.
        void (*change)(DDS_DataReaderQos &);
        bool consistent;
        // A part of the expected log text, or nullptr when the row makes no claim about the log.
        const char *message;
        // As the last member with a default, it can be left off by the rows that need no topic. A
        // value of 0 or more makes the loop hand a topic to the check.
        DDS_Long keyKind = -1;  // -1: no topic description
    };
    const Row rows[] = {
        {"library default", [](auto &) {}, true, nullptr},
        {"every member set", fillReaderQos, true, nullptr},
        {"1 deadline",
         [](auto &q) {
             // A negative period breaks the deadline policy by itself, with no other policy
             // involved.
             q.deadline.period = {-1, 0};
         },
         false, "inconsistent QoS policy: deadline"},
        {"2 deadline before filter (before liveliness)",
         [](auto &q) {
             // Two rules are broken at once: the 1 s deadline is shorter than the 2 s separation,
             // and the lease is negative. Since the expected message is the one about the deadline
             // and the filter, the row fails if the lease is reported in its place.
             q.deadline.period = {1, 0};
             q.time_based_filter.minimum_separation = {2, 0};
             q.liveliness.lease_duration = {-5, 0};
         },
         false, "deadline.period and time_based_filter.minimum_separation"},
        {"3 liveliness",
         [](auto &q) {
             // The same lease as in the row above, now with the deadline and filter left alone, so
             // the liveliness message has to appear.
             q.liveliness.lease_duration = {-5, 0};
         },
         false, "inconsistent QoS policy: liveliness"},
        {"5 recovery with source order in topic scope",
         [](auto &q) {
             // The rule needs a combination: recovery of instance state, reliable delivery and
             // ordering by source timestamp are all set, which leaves the topic scope as the part
             // the message objects to.
             q.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
             q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
             q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
             q.destination_order.scope = DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS;
         },
         false, "requires INSTANCE_SCOPE"},
        {"6 keep-all depth 0",
         [](auto &q) {
             // Keep-all does not excuse the depth: a depth of 0 is refused under this kind too.
             q.history = {DDS_KEEP_ALL_HISTORY_QOS, 0};
         },
         false, "inconsistent QoS policy: history"},
        {"6 depth above the bound", [](auto &q) { q.history.depth = 100000001; }, false,
         "inconsistent QoS policy: history"},
        {"8 resource limits", [](auto &q) { q.resource_limits.max_instances = 0; }, false,
         "inconsistent QoS policy: resource_limits"},
        {"10 user data too long", [](auto &q) { setOctets(&q.user_data.value, 257); }, false,
         "user_data.value.length and DDS_DomainParticipantQos.resource_limits.reader_user_data_max_length"},
        {"11 filter above a year",
         [](auto &q) {
             // A year of 365 days is 365 * 86400 = 31536000 seconds, so this separation is one
             // second over the bound.
             q.time_based_filter.minimum_separation = {31536001, 0};
         },
         false, "inconsistent QoS policy: time_based_filter"},
        {"12.1 nowriter samples delay zero",
         [](auto &q) {
             // Zero lies just under the lower end of the range, which starts at one nanosecond.
             q.reader_data_lifecycle.autopurge_nowriter_samples_delay = {0, 0};
         },
         false, "outside of range [1 nanosec, 1 year]"},
        {"12.3 disposed instances delay",
         [](auto &q) {
             // One second would be an ordinary delay elsewhere, but this member takes only the two
             // extremes, zero or infinite, and nothing between them.
             q.reader_data_lifecycle.autopurge_disposed_instances_delay = {1, 0};
         },
         false, "must be DDS_DURATION_ZERO or DDS_DURATION_INFINITE"},
        {"13.3 per instance above total",
         [](auto &q) {
             // The breach is 8 writers per instance against 4 in total. The per-sample limit of 3
             // fits within both numbers, so it does not add a second one.
             q.reader_resource_limits.max_remote_writers = 4;
             q.reader_resource_limits.max_remote_writers_per_instance = 8;
             q.reader_resource_limits.max_remote_writers_per_sample = 3;
         },
         false, "inconsistent QoS policy: reader_resource_limits"},
        {"13.3 per instance unlimited",
         [](auto &q) {
             // The per-instance limit stays at its default, which is unlimited. It is not compared
             // with the total of 4 as a number, so the QoS passes; the initial count of 2 fits
             // under the 4.
             q.reader_resource_limits.max_remote_writers = 4;
             q.reader_resource_limits.initial_remote_writers = 2;
         },
         true, nullptr},
        {"13 fragments per sample -1", [](auto &q) { q.reader_resource_limits.max_fragments_per_sample = -1; }, true,
         nullptr},
        {"13 fragments per sample 0", [](auto &q) { q.reader_resource_limits.max_fragments_per_sample = 0; }, false,
         "max_fragments_per_sample"},
        {"13 total instances -2", [](auto &q) { q.reader_resource_limits.max_total_instances = -2; }, true, nullptr},
        {"13 total instances -3", [](auto &q) { q.reader_resource_limits.max_total_instances = -3; }, false,
         "max_total_instances"},
        {"13 query condition filters -1", [](auto &q) { q.reader_resource_limits.max_query_condition_filters = -1; },
         false, "max_query_condition_filters"},
        {"14 samples per writer above samples",
         [](auto &q) {
             // One writer may hold 20 samples while the whole reader holds 10. The initial count
             // is set to 10 as well, so that it cannot exceed the lowered maximum and trip the
             // resource limits rule first. The next row keeps the total unlimited, and there the
             // same 20 is accepted.
             q.resource_limits.max_samples = 10;
             q.resource_limits.initial_samples = 10;
             q.reader_resource_limits.max_samples_per_remote_writer = 20;
         },
         false, "reader_resource_limits.max_samples_per_remote_writer and resource_limits.max_samples"},
        {"14 unlimited samples", [](auto &q) { q.reader_resource_limits.max_samples_per_remote_writer = 20; }, true,
         nullptr},
        {"15 total instances with unlimited instances",
         [](auto &q) { q.reader_resource_limits.max_total_instances = 100; }, false,
         "reader_resource_limits.max_total_instances and resource_limits.max_instances"},
        {"16 reliable reader", [](auto &q) { q.protocol.rtps_reliable_reader.receive_window_size = 0; }, false,
         "inconsistent QoS policy: protocol"},
        {"19 unicast-only multicast with settings",
         [](auto &q) {
             // The kind rules multicast out while the list still holds a setting; the
             // contradiction is refused rather than the list being ignored.
             q.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
             addMulticast(q, "239.255.0.9", 0);
         },
         false, "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements"},
        {"20 empty transport alias",
         [](auto &q) {
             // The setting must be added first, because the next line takes a reference to element
             // 0.
             addMulticast(q, "239.255.0.9", 0);
             setStrings(&DDS_TransportMulticastSettingsSeq_get_reference(&q.multicast.value, 0)->transports, {""});
         },
         false, "value[0].transports (empty string)"},
        {"20 negative port", [](auto &q) { addMulticast(q, "239.255.0.9", -1); }, false, "value[0].receive_port<0"},
        {"20 no receive address",
         [](auto &q) {
             // Unlike the alias and the port in the rows before, a missing address is accepted by
             // the check.
             addMulticast(q, "239.255.0.9", 0);
             DDS_String_replace(
                 &DDS_TransportMulticastSettingsSeq_get_reference(&q.multicast.value, 0)->receive_address, nullptr);
         },
         true, nullptr},
        {"22 property list too long",
         [](auto &q) { setProperty(q, "dds.data_reader.compute_sample_hash", std::string(2048, 'v').c_str()); }, false,
         "inconsistent QoS policy: property"},
        {"22 meta entity skips the limits",
         [](auto &q) {
             // The value is the same 2048 characters that the previous row sees refused. Only the
             // meta entity flag differs, so the flag alone accounts for the other result.
             q.protocol.meta_entity = DDS_BOOLEAN_TRUE;
             setProperty(q, "dds.data_reader.compute_sample_hash", std::string(2048, 'v').c_str());
         },
         true, nullptr},
        {"23 unknown property name", [](auto &q) { setProperty(q, "dds.data_reader.no_such_thing", "1"); }, false,
         "inconsistent QoS property"},
        {"23 meta entity still validates names",
         [](auto &q) {
             // The exemption covers lengths only: an unknown name is refused for a meta entity
             // just as for an ordinary reader.
             q.protocol.meta_entity = DDS_BOOLEAN_TRUE;
             setProperty(q, "dds.data_reader.no_such_thing", "1");
         },
         false, "inconsistent QoS property"},
        {"24 data tags above the participant's limit",
         [](auto &q) {
             // Three tags against the limit of 2 set on the participant below. With one-letter
             // names and values they come to 6 characters, far from the 64 allowed, so it is the
             // count that fails.
             for (const char *name : {"a", "b", "c"}) {
                 DDS_DataTagQosPolicyHelper_add_tag(&q.data_tags, name, "v");
             }
         },
         false, "inconsistent QoS policy: data tags"},
        {"26 subscription name too long",
         [](auto &q) { DDS_String_replace(&q.subscription_name.name, std::string(300, 'n').c_str()); }, false,
         "inconsistent QoS policy: subscription_name"},
        {"27 type consistency kind",
         [](auto &q) { q.type_consistency.kind = static_cast<DDS_TypeConsistencyKind>(-1); }, false,
         "inconsistent QoS policy: type_consistency"},
        {"28 representation not allowed",
         [](auto &q) {
             *DDS_DataRepresentationIdSeq_get_reference(&q.representation.value, 0) = DDS_XML_DATA_REPRESENTATION;
         },
         false, "inconsistent QoS policy: representation"},
        {"8 unkeyed type: per-instance limit is the total",
         [](auto &q) {
             // A type without keys has a single instance, so a per-instance limit of 5 under a
             // total of 10 contradicts itself. The initial 5 fits both limits. The 0 that ends the
             // row is the key kind; without it the check would get no topic and could not know
             // that the type is unkeyed.
             q.resource_limits.max_samples = 10;
             q.resource_limits.max_samples_per_instance = 5;
             q.resource_limits.initial_samples = 5;
         },
         false, "inconsistent QoS policy: resource_limits", 0},
    };
    // One participant serves all rows, and the check only gets a pointer to it. The tag limits are
    // set here explicitly because the data tag row depends on exactly 2.
    ParticipantQosValue participant;
    participant.qos.resource_limits.reader_data_tag_list_max_length = 2;
    participant.qos.resource_limits.reader_data_tag_string_max_length = 64;
    for (const Row &row : rows) {
        // A new default QoS for each row keeps the changes of one row out of the next.
        ReaderQos q;
        row.change(q.qos);
        DDS_ReaderTopicInfoI topic{"Topic", "Type", row.keyKind, 0x5, false};
        DDS_DataReaderQosCheckI check{&participant.qos};
        // The topic above is built in any case, but a row without a key kind leaves check.topic
        // unset, which is how a check without a topic is made.
        if (row.keyKind >= 0) {
            check.topic = &topic;
        }
        // The copy is taken after the row's change and before the check, so a difference found at
        // the end can only come from the check.
        ReaderQos before;
        ASSERT_EQ(DDS_DataReaderQos_copy(&before.qos, &q.qos), DDS_RETCODE_OK);
        // Capturing starts after the change and the copy, so what they log cannot satisfy the
        // expected message.
        LogCapture log;
        EXPECT_EQ(DDS_DataReaderQos_is_consistentI(&q.qos, check) != 0, row.consistent)
            << row.rule << ": " << log.all();
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.rule << ": " << log.all();
        }
        // The check leaves the value as it found it.
        EXPECT_TRUE(DDS_DataReaderQos_equals(&q.qos, &before.qos)) << row.rule;
    }
}

TEST(DataReaderQosConsistency, BestEffortWithDurabilityIsOnlyWarned) {
    ParticipantQosValue participant;
    ReaderQos q;
    // The reader default is best effort, so asking for transient local durability is enough to
    // make the pair.
    q.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    LogCapture log;
    EXPECT_TRUE(DDS_DataReaderQos_is_consistentI(&q.qos, DDS_DataReaderQosCheckI{&participant.qos}));
    // The result alone would not tell a warning from silence, hence the look at the log.
    EXPECT_TRUE(log.contains("will not receive historical data")) << log.all();
}

// An existing reader's properties change only as their mutability allows,
// unless the new QoS turns the validation off.
TEST(DataReaderQosConsistency, PropertyMutabilityOfAnExistingReader) {
    ParticipantQosValue participant;
    // Both start from the same default; the property added to next is then their only difference.
    ReaderQos current, next;
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&next.qos.property, "dds.data_reader.is_isolated", "1",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    DDS_DataReaderQosCheckI check{&participant.qos};
    // With no current QoS in the check there is nothing to compare with, so the property is
    // accepted as part of a new reader.
    EXPECT_TRUE(DDS_DataReaderQos_is_consistentI(&next.qos, check));  // at creation
    // Setting current turns the same call into a check of a change. The QoS in next is the one
    // just accepted, so the refusal comes from the comparison.
    check.current = &current.qos;
    check.enabled = true;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_DataReaderQos_is_consistentI(&next.qos, check));
        EXPECT_TRUE(log.contains("A property is immutable")) << log.all();
    }
    // The switch is read from the new QoS, not from the current one, which does not have it. The
    // isolation property still differs, yet the change now passes.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(
                  &next.qos.property, "dds.data_reader.validate_property_mutability", "no", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReaderQos_is_consistentI(&next.qos, check));
}

TEST(DataReaderQosConsistency, ChangesOfFixedPolicies) {
    // Unlike the table of rules, this one expects return codes: an immutable policy and an
    // inconsistent result are told apart.
    struct Row {
        const char *what;
        void (*change)(DDS_DataReaderQos &);
        DDS_ReturnCode_t expected;
        const char *message;
        // Rows are keyed unless they say otherwise; a trailing 0 selects the unkeyed rules.
        DDS_Long keyKind = 2;
    };
    const Row rows[] = {
        {"a mutable policy",
         [](auto &q) {
             q.deadline.period = {3, 0};
         },
         DDS_RETCODE_OK, nullptr},
        {"transport selection", [](auto &q) { setStrings(&q.transport_selection.enabled_transports, {"shmem"}); },
         DDS_RETCODE_IMMUTABLE_POLICY, "immutable policy selection"},
        {"unicast",
         [](auto &q) {
             // The list must have an element before a reference to element 0 can be taken.
             DDS_TransportUnicastSettingsSeq_ensure_length(&q.unicast.value, 1, 1);
             DDS_TransportUnicastSettingsSeq_get_reference(&q.unicast.value, 0)->receive_port = 7411;
         },
         DDS_RETCODE_IMMUTABLE_POLICY, "immutable policy unicast"},
        {"multicast kind", [](auto &q) { q.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY, "immutable policy multicast"},
        {"multicast settings", [](auto &q) { addMulticast(q, "239.255.0.3", 0); }, DDS_RETCODE_IMMUTABLE_POLICY,
         "immutable policy multicast"},
        {"encapsulation",
         [](auto &q) { DDS_TransportEncapsulationSettingsSeq_ensure_length(&q.encapsulation.value, 1, 1); },
         DDS_RETCODE_IMMUTABLE_POLICY, "immutable policy encapsulation"},
        {"type consistency kind", [](auto &q) { q.type_consistency.kind = DDS_ALLOW_TYPE_COERCION; },
         DDS_RETCODE_IMMUTABLE_POLICY, "type consistency enforcement kind"},
        {"vendor specific", [](auto &q) { q.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; },
         DDS_RETCODE_IMMUTABLE_POLICY, "protocol.vendor_specific_entity"},
        {"meta entity", [](auto &q) { q.protocol.meta_entity = DDS_BOOLEAN_TRUE; }, DDS_RETCODE_IMMUTABLE_POLICY,
         "protocol.meta_entity"},
        {"object id 0", [](auto &q) { q.protocol.rtps_object_id = 0; }, DDS_RETCODE_OK, nullptr},
        {"object id of the reader", [](auto &q) { q.protocol.rtps_object_id = 0x12; }, DDS_RETCODE_OK, nullptr},
        {"another object id", [](auto &q) { q.protocol.rtps_object_id = 0x13; }, DDS_RETCODE_IMMUTABLE_POLICY,
         "immutable policy protocol"},
        {"unkeyed: per-instance writers below the total",
         [](auto &q) {
             // For an unkeyed type the two limits must agree, and 5 is not 10. The next row leaves
             // the per-instance limit unlimited, which is accepted beside a total of 10.
             q.reader_resource_limits.max_remote_writers = 10;
             q.reader_resource_limits.max_remote_writers_per_instance = 5;
         },
         DDS_RETCODE_INCONSISTENT_POLICY, "max_remote_writers and max_remote_writers_per_instance", 0},
        {"unkeyed: per-instance writers unlimited", [](auto &q) { q.reader_resource_limits.max_remote_writers = 10; },
         DDS_RETCODE_OK, nullptr, 0},
        {"unkeyed: initial writers differ", [](auto &q) { q.reader_resource_limits.initial_remote_writers = 3; },
         DDS_RETCODE_INCONSISTENT_POLICY, "initial_remote_writers and initial_remote_writers_per_instance", 0},
        {"keyed: initial writers differ", [](auto &q) { q.reader_resource_limits.initial_remote_writers = 3; },
         DDS_RETCODE_OK, nullptr},
    };
    for (const Row &row : rows) {
        // Two equal defaults, of which only next is changed, so each row tests one difference.
        ReaderQos current, next;
        row.change(next.qos);
        LogCapture log;
        // The last argument is the object id the reader already has. That is why the rows with 0
        // and 0x12 pass, while 0x13 counts as a change of an immutable policy.
        EXPECT_EQ(DDS_DataReaderQos_check_changeI(&current.qos, &next.qos, row.keyKind, 0x12), row.expected)
            << row.what << ": " << log.all();
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.what << ": " << log.all();
        }
    }
}

}  // namespace
