// The reader QoS in the core's reader record: the conversion, the
// read-back into receive buffers, and the round trip between them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "infrastructure/transport/TransportTestSupport.h"
#include "subscription/ReaderQosFixture.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

// The low byte is the entity kind and the rest is the key: 0x1207 >> 8 gives 0x12, the value the
// tests put in rtps_object_id. The kind 0x07 does not have the bit 0x80, so the record is not
// marked builtin.
constexpr DDS_UnsignedLong kEntityId = 0x00001207;  // key 0x12, user reader

// A converted record with what it borrows.
struct Converted {
    PRESPsReaderQos core;
    // Receives the multicast settings that are really in effect, which can differ from those in
    // the QoS.
    DDS_TransportMulticastQosPolicy multicast;
    // Both members are initialized before any conversion, so the destructor has valid values to
    // release even when from() fails or is not called.
    Converted() {
        PRESPsReaderQos_initialize(&core);
        DDS_TransportMulticastQosPolicy_initialize(&multicast);
    }
    // The record goes first, while the multicast settings it may borrow from still exist.
    ~Converted() {
        DDS_DataReaderQos_release_presentation_qosI(&core);
        DDS_TransportMulticastQosPolicy_finalize(&multicast);
    }
    // The defaults describe a plain user reader without participant or topic. The call leaves out
    // the transports argument, so tests that want locators from transports call the conversion
    // directly.
    DDS_ReturnCode_t from(const DDS_DataReaderQos &q, const DDS_DomainParticipantQos *participant = nullptr,
                          const DDS_ReaderTopicInfoI *topic = nullptr, DDS_UnsignedLong objectId = kEntityId,
                          const char *topicName = "Topic") {
        return DDS_DataReaderQos_to_presentation_qos(&q, &multicast, &core, topicName, participant, objectId, topic);
    }
};

// The read-back: receive buffers sized by the participant's limits, the
// core's report into them, the rebuild and what the reader keeps.
DDS_ReturnCode_t readBack(DDS_DataReaderQos &out, const PRESPsReaderQos &reported, const DDS_DataReaderQos &stored,
                          const DDS_DomainParticipantResourceLimitsQosPolicy &limits) {
    // The steps build on each other, so each runs only when the one before succeeded: size the
    // buffers, copy the report into them, rebuild the QoS from them, then add what comes from the
    // stored QoS and the entity id. The first error is the one returned.
    PRESPsReaderQos receive;
    PRESPsReaderQos_initialize(&receive);
    DDS_ReturnCode_t rc = DDS_DataReaderQos_setup_presentation_qosI(
        &out, &receive, limits.reader_user_data_max_length, limits.reader_property_list_max_length,
        limits.reader_property_string_max_length, limits.reader_data_tag_list_max_length,
        limits.reader_data_tag_string_max_length, limits.max_endpoint_groups,
        limits.max_endpoint_group_cumulative_characters);
    // The copy only answers yes or no; a report too large for the buffers becomes OUT_OF_RESOURCES
    // here, the code that the test of undersized limits expects.
    if (rc == DDS_RETCODE_OK && !PRESPsReaderQos_copyOut(&receive, &reported)) {
        rc = DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DataReaderQos_from_presentation_qosI(&out, &receive);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DataReaderQos_from_reader_recordI(&out, &stored, kEntityId);
    }
    // Runs on success and on failure alike, so that an early error does not leak the receive
    // buffers. The initialization at the top makes this valid even if the setup failed.
    DDS_DataReaderQos_finalize_presentation_qosI(&receive);
    return rc;
}

// Room for data tags is set explicitly because the filled QoS carries one: with a list limit of 0
// its read-back fails.
struct Limits {
    ParticipantQosValue participant;
    Limits() {
        participant.qos.resource_limits.reader_data_tag_list_max_length = 4;
        participant.qos.resource_limits.reader_data_tag_string_max_length = 64;
    }
    const DDS_DomainParticipantResourceLimitsQosPolicy &get() const { return participant.qos.resource_limits; }
};

TEST(DataReaderQosConversion, RoundTripGivesTheSameValue) {
    Limits limits;
    // The first pass takes the bare default, the second a QoS with its members and lists filled.
    for (const bool filled : {false, true}) {
        ReaderQos q;
        if (filled) {
            fillReaderQos(q.qos);
            // Half a second survives the trip exactly, because it is 2^31 parts of 2^32. A
            // fraction that must be truncated could come back slightly smaller and spoil the
            // comparison.
            q.qos.time_based_filter.minimum_separation = {1, 500000000};
            DDS_String_replace(&q.qos.durability.storage_settings.trace_file_name, "trace.log");
        }
        // The QoS names the same id, 0x12, that the record is converted and read back under, so
        // the id cannot make the two values differ.
        q.qos.protocol.rtps_object_id = kEntityId >> 8;
        Converted converted;
        ASSERT_EQ(converted.from(q.qos, &limits.participant.qos), DDS_RETCODE_OK);
        ReaderQos back;
        ASSERT_EQ(readBack(back.qos, converted.core, q.qos, limits.get()), DDS_RETCODE_OK);
        LogCapture log;
        EXPECT_TRUE(DDS_DataReaderQos_equals(&back.qos, &q.qos)) << filled << ": " << log.all();
        // The user data keeps room for the participant's limit.
        EXPECT_GE(DDS_OctetSeq_get_maximum(&back.qos.user_data.value), 256);
    }
}

TEST(DataReaderQosConversion, RecordHoldsTheCoreForms) {
    ReaderQos q;
    fillReaderQos(q.qos);
    q.qos.time_based_filter.minimum_separation = {1, 500000000};
    Converted c;
    ASSERT_EQ(c.from(q.qos), DDS_RETCODE_OK);
    // The filter's fraction is truncated.
    EXPECT_EQ(c.core.time_based_filter.sec, 1);
    // 500000000 ns is half a second, and half of 2^32 is 2147483648.
    EXPECT_EQ(c.core.time_based_filter.frac, 2147483648u);
    EXPECT_EQ(c.core.reliability.kind, PRES_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(c.core.history.depth, 5);
    EXPECT_EQ(c.core.resource_limits.instance_hash_buckets, 3);
    // The record holds this limit in two places, and both must get the 50 from the QoS.
    EXPECT_EQ(c.core.max_samples_per_remote_writer, 50);
    EXPECT_EQ(c.core.reader_resource_limits.max_samples_per_remote_writer, 50);
    // The pointers are compared, not the bytes: the record borrows the user data, so resizing or
    // finalizing the QoS would leave the record with a dangling pointer.
    EXPECT_EQ(c.core.user_data.buffer, DDS_OctetSeq_get_contiguous_bufferI(&q.qos.user_data.value));
    EXPECT_STREQ(c.core.enabled_transports, "udpv4");
    EXPECT_STREQ(c.core.entity_name.name, "reader one");
    EXPECT_EQ(c.core.property.length, 1);
    EXPECT_EQ(c.core.data_tags.length, 1);
    EXPECT_EQ(c.core.availability.required_matched_endpoint_groups.length, 1);
    // No transports were given to the conversion, so the reader falls back on the participant's
    // unicast locators.
    EXPECT_EQ(c.core.uses_participant_unicast, 1);
    EXPECT_EQ(c.core.instance_state_recovery, 1);
    EXPECT_EQ(c.core.builtin, 0);
    // Multicast settings with an address of their own are used as given.
    EXPECT_TRUE(DDS_TransportMulticastQosPolicy_equals(&c.multicast, &q.qos.multicast));
}

// An isolated reader is best effort in the core, whatever it asks for.
TEST(DataReaderQosConversion, IsolatedReaderIsBestEffort) {
    // Three spellings that count as true and one that does not; the last shows that the value
    // decides, not the mere presence of the property.
    for (const char *value : {"TRUE", "yes", "1", "false"}) {
        ReaderQos q;
        // Asking for reliable delivery makes the override visible, since the reader default is
        // already best effort.
        q.qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&q.qos.property, "dds.data_reader.is_isolated", value,
                                                           DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        Converted c;
        ASSERT_EQ(c.from(q.qos), DDS_RETCODE_OK);
        const bool isolated = std::strcmp(value, "false") != 0;
        EXPECT_EQ(c.core.reliability.kind, isolated ? PRES_BEST_EFFORT_RELIABILITY_QOS : PRES_RELIABLE_RELIABILITY_QOS)
            << value;
        // Recovery of instance state goes away together with reliability.
        EXPECT_EQ(c.core.instance_state_recovery, isolated ? 0 : 1) << value;
    }
    ReaderQos q;
    Converted c;
    ASSERT_EQ(c.from(q.qos, nullptr, nullptr, kEntityId, "PRESInstanceStateDataResponseSecure"), DDS_RETCODE_OK);
    EXPECT_EQ(c.core.instance_state_recovery, 0);
}

TEST(DataReaderQosConversion, EffectiveMulticastSettings) {
    ParticipantQosValue participant;
    ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&participant.qos.multicast_mapping.value, 1, 1));
    DDS_TransportMulticastMapping_t *mapping =
        DDS_TransportMulticastMappingSeq_get_reference(&participant.qos.multicast_mapping.value, 0);
    // The range holds four addresses, ending in 1 to 4, and the expression below matches any topic
    // name, including the default "Topic".
    DDS_String_replace(&mapping->addresses, "[239.255.1.1-239.255.1.4]");
    DDS_String_replace(&mapping->topic_expression, "*");

    {  // "AUTOMATIC": the address comes from the mapping, the port stays.
        ReaderQos q;
        addMulticast(q.qos, "AUTOMATIC", 7402);
        Converted c;
        ASSERT_EQ(c.from(q.qos, &participant.qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_TransportMulticastSettingsSeq_get_length(&c.multicast.value), 1);
        const DDS_TransportMulticastSettings_t *s =
            DDS_TransportMulticastSettingsSeq_get_reference(&c.multicast.value, 0);
        EXPECT_EQ(s->receive_port, 7402);
        ASSERT_NE(s->receive_address, nullptr);
        // rfind with position 0 tests for a prefix. The test does not fix which of the four
        // addresses is chosen, only that it comes from the range.
        EXPECT_EQ(std::string(s->receive_address).rfind("239.255.1.", 0), 0u) << s->receive_address;
        // Without a participant nothing can choose the address.
        Converted alone;
        LogCapture log;
        EXPECT_NE(alone.from(q.qos), DDS_RETCODE_OK);
    }
    {  // An empty list stays empty; unicast-only means no multicast at all.
        ReaderQos q;
        Converted c;
        ASSERT_EQ(c.from(q.qos, &participant.qos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_TransportMulticastSettingsSeq_get_length(&c.multicast.value), 0);
        EXPECT_EQ(c.core.multicast_locators.count, 0);
        // The same QoS is converted again into a new record. The count tells the cases apart: 0 is
        // an empty list, -1 means that multicast is ruled out.
        q.qos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
        Converted unicastOnly;
        ASSERT_EQ(unicastOnly.from(q.qos, &participant.qos), DDS_RETCODE_OK);
        EXPECT_EQ(unicastOnly.core.multicast_locators.count, -1);
    }
}

// With an enabled participant's transports the record gets the reader's
// own locators.
TEST(DataReaderQosConversion, LocatorsFromTheParticipantsTransports) {
    TestConfigurator configurator;
    // The context refers to the configurator, so it is declared after it, and both last through
    // all the blocks below.
    const DDS_ReaderTransportContextI transports{configurator.self, 3, 1, &DDS_INTEROPERABLE_RTPS_WELL_KNOWN_PORTS,
                                                 nullptr};
    {  // Nothing of its own: the participant's unicast, no multicast.
        ReaderQos q;
        Converted c;
        // Called directly because from() has no way to pass the transports. The Converted object
        // still owns the results and releases them.
        ASSERT_EQ(DDS_DataReaderQos_to_presentation_qos(&q.qos, &c.multicast, &c.core, "Topic", nullptr, kEntityId,
                                                        nullptr, &transports),
                  DDS_RETCODE_OK);
        EXPECT_EQ(c.core.unicast_locators.count, 0);
        EXPECT_EQ(c.core.uses_participant_unicast, 1);
        EXPECT_EQ(c.core.multicast_locators.count, 0);
    }
    {  // A unicast port and a multicast address of its own.
        ReaderQos q;
        // The port 7777 makes the locator recognizable as the reader's own, and the transport
        // selection below limits the reader to UDPv4.
        ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&q.qos.unicast.value, 1, 1));
        DDS_TransportUnicastSettingsSeq_get_reference(&q.qos.unicast.value, 0)->receive_port = 7777;
        setStrings(&q.qos.transport_selection.enabled_transports, {"builtin.udpv4"});
        addMulticast(q.qos, "239.255.0.5", 7400);
        Converted c;
        LogCapture log;
        ASSERT_EQ(DDS_DataReaderQos_to_presentation_qos(&q.qos, &c.multicast, &c.core, "Topic", nullptr, kEntityId,
                                                        nullptr, &transports),
                  DDS_RETCODE_OK)
            << log.all();
        // These are ASSERT checks because the next line reads locators[0], which must exist.
        ASSERT_GT(c.core.unicast_locators.count, 0);
        EXPECT_EQ(c.core.unicast_locators.locators[0].port, 7777u);
        // Having unicast locators of its own, the reader no longer uses the participant's, the
        // opposite of the first block.
        EXPECT_EQ(c.core.uses_participant_unicast, 0);
        ASSERT_GT(c.core.multicast_locators.count, 0);
        EXPECT_EQ(c.core.multicast_locators.locators[0].port, 7400u);
    }
    {  // Unicast only: no multicast at all.
        ReaderQos q;
        q.qos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
        Converted c;
        ASSERT_EQ(DDS_DataReaderQos_to_presentation_qos(&q.qos, &c.multicast, &c.core, "Topic", nullptr, kEntityId,
                                                        nullptr, &transports),
                  DDS_RETCODE_OK);
        EXPECT_EQ(c.core.multicast_locators.count, -1);
    }
    {  // An alias no transport answers to.
        ReaderQos q;
        // The conversion fails instead of falling back to the participant's locators, and the
        // message shows that it stops at the unicast step.
        setStrings(&q.qos.transport_selection.enabled_transports, {"nowhere"});
        Converted c;
        LogCapture log;
        EXPECT_NE(DDS_DataReaderQos_to_presentation_qos(&q.qos, &c.multicast, &c.core, "Topic", nullptr, kEntityId,
                                                        nullptr, &transports),
                  DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("!determine unicast transport locators")) << log.all();
    }
}

// AUTO type coercion is sent as DISALLOW when the reader has
// encapsulations and its type is not flat data; the read-back shows AUTO.
TEST(DataReaderQosConversion, TypeCoercionFollowsEncapsulationAndFlatData) {
    struct Row {
        bool encapsulation;
        bool topic;
        bool flatData;
        // The kind expected in the record: 1 where coercion stays allowed, 0 where it is
        // disallowed.
        DDS_Long core;
    };
    // Only the second row gives 0. Each of the others lacks one condition: no encapsulation, flat
    // data, or no topic to tell what the type is.
    const Row rows[] = {
        {false, true, false, 1}, {true, true, false, 0}, {true, true, true, 1}, {true, false, false, 1}};
    for (const Row &row : rows) {
        ReaderQos q;
        if (row.encapsulation) {
            ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&q.qos.encapsulation.value, 1, 1));
        }
        // Built for each row, but passed only when the row asks for it; otherwise the conversion
        // gets nullptr.
        const DDS_ReaderTopicInfoI topic{"Topic", "Type", 2, 0x5, row.flatData};
        Converted c;
        ASSERT_EQ(c.from(q.qos, nullptr, row.topic ? &topic : nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(c.core.type_consistency.kind, row.core) << row.encapsulation << row.topic << row.flatData;
        // The one lossy case: the record says disallow although the QoS says AUTO, and the
        // read-back must not show that internal choice to the user.
        if (row.core == 0) {
            Limits limits;
            ReaderQos back;
            ASSERT_EQ(readBack(back.qos, c.core, q.qos, limits.get()), DDS_RETCODE_OK);
            EXPECT_EQ(back.qos.type_consistency.kind, DDS_AUTO_TYPE_COERCION);
        }
    }
}

// The stateless builtin readers by object id.
TEST(DataReaderQosConversion, StatelessBuiltinReaders) {
    struct Row {
        DDS_UnsignedLong objectId;
        DDS_ReturnCode_t expected;
        // In the 0xc4 row the associated id differs from the reader's only in its low byte, 0xc3:
        // same key 0x201, but the writer's side. The other rows expect 0.
        DDS_UnsignedLong associated;
        // A message does not imply failure: the 0x00010087 row logs one and still returns OK.
        const char *message;
    };
    const Row rows[] = {
        {0x000100c7, DDS_RETCODE_UNSUPPORTED, 0, "unsupported spdp participant reader"},
        {0x00020187, DDS_RETCODE_UNSUPPORTED, 0, "unsupported locator ping reader"},
        {0x00010087, DDS_RETCODE_OK, 0, "unsupported SPDP2 participant bootstrap reader"},
        {0x000201c4, DDS_RETCODE_OK, 0x000201c3, nullptr},
        {0x00030004, DDS_RETCODE_BAD_PARAMETER, 0, "Bad parameter: object-id"},
    };
    for (const Row &row : rows) {
        ReaderQos q;
        q.qos.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        q.qos.protocol.rtps_object_id = 0x201;
        // A value that is clearly not zero, so that the zero expected at the end shows it was
        // dropped and not merely left unset.
        q.qos.protocol.rtps_reliable_reader.nack_period = {9, 0};
        Converted c;
        LogCapture log;
        EXPECT_EQ(c.from(q.qos, nullptr, nullptr, row.objectId), row.expected) << std::hex << row.objectId;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.all();
        }
        // These three hold for the refused ids too, so the record must have them before the
        // refusal is returned.
        EXPECT_EQ(c.core.associated_object_id, row.associated);
        EXPECT_EQ(c.core.protocol_flags & PRES_READER_PROTOCOL_FLAG_STATELESS, PRES_READER_PROTOCOL_FLAG_STATELESS);
        // The bit 0x80 of the kind byte marks a builtin entity. 0xc7, 0x87 and 0xc4 have it; 0x04
        // does not.
        EXPECT_EQ(c.core.builtin, (row.objectId & 0x80) != 0 ? 1 : 0);
        if (row.expected == DDS_RETCODE_OK) {
            EXPECT_EQ(c.core.reliable_reader.nack_period.sec, 0);  // a stateless reader keeps none
        }
    }
}

TEST(DataReaderQosConversion, UnknownKindsAreRefused) {
    ReaderQos q;
    // The cast makes a kind outside the enumeration, which must be refused and not passed on to
    // the core.
    q.qos.history.kind = static_cast<DDS_HistoryQosPolicyKind>(7);
    Converted c;
    LogCapture log;
    EXPECT_EQ(c.from(q.qos), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("history (unknown kind)")) << log.all();

    ReaderQos good;
    Converted record;
    ASSERT_EQ(record.from(good.qos), DDS_RETCODE_OK);
    // The conversion would not produce such a kind, so it is written into a good record to test
    // the other direction. The read-back answers with ERROR, where the conversion gave
    // BAD_PARAMETER.
    record.core.history.kind = 9;
    Limits limits;
    ReaderQos back;
    // Drops the message of the first half, so that the last check sees only what came after.
    log.clear();
    EXPECT_EQ(readBack(back.qos, record.core, good.qos, limits.get()), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Failed to get history")) << log.all();
}

// The core's report must fit the receive buffers the participant's limits
// sized; when it does not, the read-back fails instead of overrunning them.
TEST(DataReaderQosConversion, ReadBackRefusesWhatDoesNotFit) {
    Limits limits;
    ReaderQos q;
    // The filled QoS has something in each part that a row shrinks; with empty lists the small
    // limits would still fit.
    fillReaderQos(q.qos);
    Converted c;
    ASSERT_EQ(c.from(q.qos), DDS_RETCODE_OK);
    struct Row {
        const char *what;
        void (*shrink)(DDS_DomainParticipantResourceLimitsQosPolicy &);
    };
    const Row rows[] = {
        {"user data", [](auto &l) { l.reader_user_data_max_length = 3; }},
        {"properties", [](auto &l) { l.reader_property_list_max_length = 0; }},
        {"property strings", [](auto &l) { l.reader_property_string_max_length = 8; }},
        {"data tags", [](auto &l) { l.reader_data_tag_list_max_length = 0; }},
        {"endpoint groups", [](auto &l) { l.max_endpoint_groups = 0; }},
        {"role names", [](auto &l) { l.max_endpoint_group_cumulative_characters = 4; }},
    };
    for (const Row &row : rows) {
        // Each row starts from full limits and lowers a single one, so the failure belongs to that
        // limit. The record itself is shared and stays unchanged.
        Limits small;
        row.shrink(small.participant.qos.resource_limits);
        ReaderQos back;
        EXPECT_EQ(readBack(back.qos, c.core, q.qos, small.get()), DDS_RETCODE_OUT_OF_RESOURCES) << row.what;
    }
}

// Under every allocation failure the conversion and the read-back report
// the failure or succeed completely, and release what they took.
TEST(DataReaderQosConversion, FailedAllocationsAreReported) {
    Limits limits;
    ReaderQos q;
    fillReaderQos(q.qos);
    q.qos.protocol.rtps_object_id = kEntityId >> 8;
    // The setup and the result check are empty: a failed conversion may return any error here. The
    // record lives inside the action, so its destructor releases it within the same run.
    allocationSweep([] {},
                    [&] {
                        Converted c;
                        return c.from(q.qos, &limits.participant.qos);
                    },
                    [](DDS_ReturnCode_t, long, bool) {});
    // This conversion runs outside the sweep, so the read-back below starts from a complete record
    // and the failures hit only the read-back.
    Converted c;
    ASSERT_EQ(c.from(q.qos, &limits.participant.qos), DDS_RETCODE_OK);
    ReaderQos back;
    // A failed run may leave the output half filled, so it is reset to the default before each
    // run.
    allocationSweep([&] { DDS_DataReaderQos_get_defaultI(&back.qos); },
                    [&] { return readBack(back.qos, c.core, q.qos, limits.get()); },
                    [&](DDS_ReturnCode_t rc, long n, bool failed) {
                        // Without a failed allocation there is no excuse for an error.
                        if (!failed) {
                            EXPECT_EQ(rc, DDS_RETCODE_OK) << n;
                        }
                        // Checked even if an allocation failed: a run that reports success must
                        // have delivered the whole value, not one with a part silently missing.
                        if (rc == DDS_RETCODE_OK) {
                            EXPECT_TRUE(DDS_DataReaderQos_equals(&back.qos, &q.qos)) << n;
                        }
                    });
}

}  // namespace
