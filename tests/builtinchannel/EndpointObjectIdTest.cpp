// The object ids endpoints get: the fixed ids of the monitoring topics'
// endpoints, the entity kinds the protocol QoS asks for, and the ids the
// security plug-ins' endpoint types are keyed on.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "builtinchannel/ChannelTestSupport.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_security.h"

namespace {

// Creates topics, writers and readers through the public API and compares the object ids read from
// their instance handles with pinned values. An object id is the last four octets of the 16-octet
// key hash, most significant first, so octets 00 00 01 83 give 0x183. The fixture registers a
// type, creates its topic and makes endpoints from the default QoS, which a callback may edit
// before creation. The tests then compare the whole id, or just its low octet, the entity kind,
// where the key is not fixed. Some ids are also passed to the security plug-ins' classifier.
std::uint32_t objectIdOf(DDS_Entity *entity) {
    const DDS_InstanceHandle_t h = DDS_Entity_get_instance_handle(entity);
    const unsigned char *v = h.key_hash.value + 12;
    return (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) | v[3];
}

// The helpers return values, so they can't use ASSERT macros. A failure is recorded with EXPECT
// and the test goes on with a null topic or an id of 0.
class EndpointObjectId : public channeltest::ParticipantWithGroups {
protected:
    // Registers a plain or keyed string type under the given type name. The monitoring rows
    // therefore show that topic name and type name are enough to get the fixed ids, since the data
    // type behind them is just a string.
    DDS_Topic *topic(const char *name, const char *typeName, bool keyed) {
        const DDS_ReturnCode_t registered = keyed ? DDS_KeyedStringTypeSupport_register_type(participant_, typeName)
                                                  : DDS_StringTypeSupport_register_type(participant_, typeName);
        EXPECT_EQ(registered, DDS_RETCODE_OK);
        return DDS_DomainParticipant_create_topic(participant_, name, typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }
    // Applies edit to a copy of the publisher's default QoS, so a test states only the fields it
    // cares about. An empty edit is skipped, because calling an empty std::function would throw.
    std::uint32_t writerId(DDS_Topic *t, const std::function<void(DDS_DataWriterQos &)> &edit = {}) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        if (edit) {
            edit(qos);
        }
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher_, t, &qos, nullptr, 0);
        // The QoS is finalized before the result is checked, so it is released whether or not
        // creation succeeded.
        DDS_DataWriterQos_finalize(&qos);
        EXPECT_NE(w, nullptr);
        return w != nullptr ? objectIdOf(DDS_DataWriter_as_entity(w)) : 0;
    }
    // Reader counterpart of writerId, with the same 0 on failure. The topic has to be passed as a
    // topic description.
    std::uint32_t readerId(DDS_Topic *t, const std::function<void(DDS_DataReaderQos &)> &edit = {}) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        if (edit) {
            edit(qos);
        }
        DDS_DataReader *r =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(t), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        EXPECT_NE(r, nullptr);
        return r != nullptr ? objectIdOf(DDS_DataReader_as_entity(r)) : 0;
    }
};

// The monitoring topics' endpoints have the same ids in every participant,
// the ones the security plug-ins classify; the name alone is not enough.
TEST_F(EndpointObjectId, MonitoringTopicsEndpointsHaveFixedIds) {
    // The isolated value is the reader id moved up one octet with the 0x3c argument as the low
    // octet: 0x184 becomes 0x18400, then 0x1843c.
    const struct {
        const char *name;
        const char *typeName;
        std::uint32_t writer;
        std::uint32_t reader;
        std::uint32_t isolated;
        DDS_Long endpointType;
    } rows[] = {
        {"DCPSPeriodicStatusMonitoring", "dds::monitoring::Periodic", 0x183, 0x184, 0x1843c, 7},
        {"DCPSEventStatusMonitoring", "dds::monitoring::Event", 0x283, 0x284, 0x2843c, 7},
        {"DCPSLoggingStatusMonitoring", "dds::monitoring::Logging", 0x383, 0x384, 0x3843c, 8},
    };
    for (const auto &row : rows) {
        DDS_Topic *t = topic(row.name, row.typeName, false);
        ASSERT_NE(t, nullptr) << row.name;
        DDS_TopicDescription *d = DDS_Topic_as_topicdescription(t);
        EXPECT_EQ(DDS_Entity_generateExternalBuiltinObjectId(1, d, 0x3c), row.isolated) << row.name;
        // These ids come from endpoints with unedited default QoS, so nothing but the topic can
        // have fixed them.
        const std::uint32_t w = writerId(t);
        const std::uint32_t r = readerId(t);
        EXPECT_EQ(w, row.writer) << row.name;
        EXPECT_EQ(r, row.reader) << row.name;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(w), row.endpointType) << row.name;
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(r), row.endpointType) << row.name;
    }
    // The event topic's name with another type is an ordinary user topic.
    DDS_DomainParticipant_delete_contained_entities(participant_);
    // The old publisher went with the contained entities, so writerId needs a new one. The
    // subscriber is not replaced, so readerId must not be called from here on.
    publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *other = topic("DCPSEventStatusMonitoring", "Other", false);
    ASSERT_NE(other, nullptr);
    // A result of 0 means there is no fixed id for this topic. The null description below gives
    // the same answer.
    EXPECT_EQ(DDS_Entity_generateExternalBuiltinObjectId(2, DDS_Topic_as_topicdescription(other), 0), 0u);
    // Only the kind is compared. 0x03 is that of an unkeyed writer with neither protocol flag set.
    EXPECT_EQ(writerId(other) & 0xffu, 0x03u);
    EXPECT_EQ(DDS_Entity_generateExternalBuiltinObjectId(2, nullptr, 0), 0u);
}

// The entity kind follows the protocol QoS's vendor-specific and meta
// flags, whether or not the QoS fixes the entity key.
TEST_F(EndpointObjectId, ProtocolFlagsGiveTheEntityKind) {
    DDS_Topic *unkeyed = topic("Plain", "Text", false);
    DDS_Topic *keyed = topic("Keyed", "KeyedText", true);
    ASSERT_NE(unkeyed, nullptr);
    ASSERT_NE(keyed, nullptr);
    // The flags choose the top two bits of the kind, but not one bit each: vendor alone adds 0x40,
    // both add 0x80 and meta alone adds 0xc0. The low bits stay 3 for an unkeyed writer and 4 for
    // an unkeyed reader.
    const struct {
        DDS_Boolean vendor;
        DDS_Boolean meta;
        std::uint32_t writerKind;
        std::uint32_t readerKind;
    } rows[] = {
        {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0x03, 0x04},
        {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0x43, 0x44},
        {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, 0x83, 0x84},
        {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0xc3, 0xc4},
    };
    for (const auto &row : rows) {
        // Both flags are written in each row, even when false, so the expected kind does not
        // depend on the defaults.
        const std::uint32_t w = writerId(unkeyed, [&](DDS_DataWriterQos &q) {
            q.protocol.vendor_specific_entity = row.vendor;
            q.protocol.meta_entity = row.meta;
        });
        const std::uint32_t r = readerId(unkeyed, [&](DDS_DataReaderQos &q) {
            q.protocol.vendor_specific_entity = row.vendor;
            q.protocol.meta_entity = row.meta;
        });
        EXPECT_EQ(w & 0xffu, row.writerKind);
        EXPECT_EQ(r & 0xffu, row.readerKind);
    }
    // A fixed entity key keeps the kind of a keyed topic.
    EXPECT_EQ(writerId(keyed,
                       [](DDS_DataWriterQos &q) {
                           // The key fills the octets above the kind: 6 moved up one octet is
                           // 0x600, and a keyed writer's 2 with the vendor bits 0x40 makes 0x642.
                           q.protocol.rtps_object_id = 6;
                           q.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
                       }),
              0x642u);
    EXPECT_EQ(readerId(keyed,
                       [](DDS_DataReaderQos &q) {
                           // No key is fixed here, so the result is masked to the kind: 0x80 for
                           // both flags plus 7 for a keyed reader.
                           q.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
                           q.protocol.meta_entity = DDS_BOOLEAN_TRUE;
                       }) &
                  0xffu,
              0x87u);
}

// The security plug-ins classify the library's own endpoints by their ids,
// which carry the vendor-specific meta kind; an endpoint of the same key
// without it is an ordinary one.
TEST_F(EndpointObjectId, TrustRulesMatchVendorSpecificMetaEndpoints) {
    DDS_Topic *keyed = topic("Keyed", "KeyedText", true);
    ASSERT_NE(keyed, nullptr);
    // Each id is the 24-bit key moved up one octet plus the kind. 0xff0101 with both flags gives
    // 0xff010182 for the keyed writer and 0xff010187 for the reader. The last row lacks the vendor
    // flag, so its kinds are 0xc2 and 0xc7 and its expected type is 10.
    const struct {
        DDS_UnsignedLong rtpsObjectId;
        DDS_Boolean vendor;
        std::uint32_t writer;
        std::uint32_t reader;
        DDS_Long endpointType;
    } rows[] = {
        {0x000101, DDS_BOOLEAN_TRUE, 0x00010182, 0x00010187, 0},
        {0xff0101, DDS_BOOLEAN_TRUE, 0xff010182, 0xff010187, 2},
        {0x000102, DDS_BOOLEAN_FALSE, 0x000102c2, 0x000102c7, 10},
    };
    for (const auto &row : rows) {
        // The meta flag is on in each row, so only the key and the vendor flag vary.
        const std::uint32_t w = writerId(keyed, [&](DDS_DataWriterQos &q) {
            q.protocol.rtps_object_id = row.rtpsObjectId;
            q.protocol.vendor_specific_entity = row.vendor;
            q.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        });
        const std::uint32_t r = readerId(keyed, [&](DDS_DataReaderQos &q) {
            q.protocol.rtps_object_id = row.rtpsObjectId;
            q.protocol.vendor_specific_entity = row.vendor;
            q.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        });
        EXPECT_EQ(w, row.writer) << std::hex << row.rtpsObjectId;
        EXPECT_EQ(r, row.reader) << std::hex << row.rtpsObjectId;
        // Writer and reader of one key must fall into the same endpoint type, although their kinds
        // differ.
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(w), row.endpointType);
        EXPECT_EQ(DDS_DomainParticipantTrustPlugins_getEndpointTypeFromOid(r), row.endpointType);
    }
}

}  // namespace
