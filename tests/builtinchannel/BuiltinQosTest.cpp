// Reserved builtin names and the QoS builtin readers and writers start
// from: the profiles by topic name and the discovery size-limit properties
// taken from the participant's resource limits.
#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "support/LogCapture.h"

namespace {

// Matching covers the whole name and its case: "dcpsparticipant" is refused. A Secure suffix
// settles nothing by itself, as DCPSParticipantVolatileMessageSecure is reserved while
// DDSServiceRequestSecure is not.
TEST(BuiltinNames, NineNamesAreReserved) {
    for (const char *name : {"DCPSParticipant", "DCPSTopic", "DCPSPublication", "DCPSSubscription", "DDSServiceRequest",
                             "DCPSParticipantStatelessMessage", "DCPSParticipantVolatileMessageSecure",
                             "DDSTypeLookupServiceRequest", "DDSTypeLookupServiceReply"}) {
        EXPECT_TRUE(DDS_Builtin_is_builtin_topicI(name)) << name;
    }
    for (const char *name : {"DDSInstanceStateDataResponse", "DDSServiceRequestSecure",
                             "DDSTypeLookupServiceRequestSecure", "dcpsparticipant", "Squares"}) {
        EXPECT_FALSE(DDS_Builtin_is_builtin_topicI(name)) << name;
    }
}

// Gives each test its own participant with known resource limits, plus one reader QoS and one
// writer QoS that the calls under test fill again and again.
class BuiltinQos : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // Starts from the factory defaults and changes just the limits the tests look for. 6, 300
        // and 40 are easy to recognize in the results, while the zeros check that a property is
        // left out.
        qos.resource_limits.remote_participant_allocation.initial_count = 6;
        qos.resource_limits.participant_user_data_max_length = 300;
        qos.resource_limits.contentfilter_property_max_length = 0;
        qos.resource_limits.channel_seq_max_length = 0;
        qos.resource_limits.channel_filter_expression_max_length = 40;
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, 74, &qos, nullptr, 0);
        // Released before the participant is checked, so a failed creation doesn't leak the QoS.
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant_, nullptr);
        DDS_DataReaderQos_initialize(&reader_);
        DDS_DataWriterQos_initialize(&writer_);
    }
    void TearDown() override {
        DDS_DataReaderQos_finalize(&reader_);
        DDS_DataWriterQos_finalize(&writer_);
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        // The participant has to be deleted first: a factory that still has participants refuses
        // to be finalized.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Overwrites reader_, so assertions apply to the latest topic asked for. Properties of the
    // previous topic must not survive the call: DCPSPublication is expected to lack the transport
    // info property that DCPSParticipant had just before.
    bool readerOf(const char *topic) { return DDS_Builtin_getDefaultCacheDataReaderQos(&reader_, participant_, topic); }
    // The value of a property of the reader QoS, "-" when absent.
    std::string property(const char *name) {
        // A property that exists with a null value also reads as "-". Returning std::string makes
        // the comparisons in the tests go by content, not by pointer.
        const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&reader_.property, name);
        return p == nullptr || p->value == nullptr ? "-" : p->value;
    }
    bool onlyXcdr() const {
        // The length is tested first, so element 0 is read only when it exists.
        return DDS_DataRepresentationIdSeq_get_length(&reader_.representation.value) == 1 &&
               *DDS_DataRepresentationIdSeq_get_reference(&reader_.representation.value, 0) ==
                   DDS_XCDR_DATA_REPRESENTATION;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_DataReaderQos reader_;
    DDS_DataWriterQos writer_;
};

TEST_F(BuiltinQos, DiscoveryReaders) {
    // Limits are held as text because properties carry their values as strings; "-" stands for a
    // property that must be absent.
    struct Case {
        const char *topic;
        DDS_Long initialRemoteWriters;
        const char *userData;
        const char *filterProperty;     // DiscBuiltinCFTPropertyMaxLength
        const char *channelSeq;         // DiscBuiltinLocatorFilterSeqMaxLength
        const char *channelExpression;  // DiscBuiltinLocatorFilterExpMaxLength
        const char *transportInfo;      // DiscTransportInfoListMaxLength
    };
    // These three limits keep their defaults, so they are read back from the participant and the
    // test follows whatever the defaults are.
    DDS_DomainParticipantQos p;
    DDS_DomainParticipantQos_initialize(&p);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant_, &p), DDS_RETCODE_OK);
    // The cases below keep c_str() pointers into these strings, so the strings must stay alive and
    // unchanged until the loop ends.
    const std::string writerUserData = std::to_string(p.resource_limits.writer_user_data_max_length);
    const std::string readerUserData = std::to_string(p.resource_limits.reader_user_data_max_length);
    const std::string transportInfo = std::to_string(p.resource_limits.transport_info_list_max_length);
    DDS_DomainParticipantQos_finalize(&p);
    // With an initial count of 6 remote participants, DCPSParticipant expects 6 + 1 = 7 initial
    // remote writers and the other two expect 6.
    const Case cases[] = {
        // The participant reader also counts its own participant's writer.
        {"DCPSParticipant", 7, "300", "-", "-", "-", transportInfo.c_str()},
        {"DCPSPublication", 6, writerUserData.c_str(), "-", "-", "40", "-"},
        // Limits of 0 leave their optional properties out.
        {"DCPSSubscription", 6, readerUserData.c_str(), "-", "-", "-", "-"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(readerOf(c.topic)) << c.topic;
        EXPECT_EQ(reader_.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS) << c.topic;
        EXPECT_EQ(reader_.history.depth, 1) << c.topic;
        EXPECT_EQ(reader_.reader_resource_limits.initial_remote_writers, c.initialRemoteWriters) << c.topic;
        EXPECT_EQ(property("DiscBuiltinUserDataMaxLength"), c.userData) << c.topic;
        EXPECT_EQ(property("DiscBuiltinCFTPropertyMaxLength"), c.filterProperty) << c.topic;
        EXPECT_EQ(property("DiscBuiltinLocatorFilterSeqMaxLength"), c.channelSeq) << c.topic;
        EXPECT_EQ(property("DiscBuiltinLocatorFilterExpMaxLength"), c.channelExpression) << c.topic;
        EXPECT_EQ(property("DiscTransportInfoListMaxLength"), c.transportInfo) << c.topic;
        EXPECT_TRUE(onlyXcdr()) << c.topic;
    }
    // The loop left the DCPSSubscription QoS in reader_, so the participant QoS has to be fetched
    // again before its protocol settings are checked.
    ASSERT_TRUE(readerOf("DCPSParticipant"));
    EXPECT_EQ(reader_.protocol.rtps_reliable_reader.receive_window_size, 256);
    // 62500000 nanoseconds is 62.5 milliseconds, a sixteenth of a second.
    EXPECT_EQ(reader_.protocol.rtps_reliable_reader.heartbeat_suppression_duration.nanosec, 62500000u);
    EXPECT_EQ(reader_.reader_resource_limits.max_query_condition_filters, 0);
    ASSERT_TRUE(readerOf("DCPSTopic"));
    // Only the presence of the topic data limit is checked, not its value.
    EXPECT_NE(property("DiscBuiltinTopicDataMaxLength"), "-");
    EXPECT_EQ(property("DiscBuiltinUserDataMaxLength"), "-");
}

TEST_F(BuiltinQos, ChannelReaders) {
    DDS_DataReaderQos defaults;
    DDS_DataReaderQos_initialize(&defaults);
    // A name that isn't builtin still succeeds and yields a general QoS, which serves as the
    // baseline for the topics below.
    ASSERT_TRUE(readerOf("NotBuiltin"));
    // The baseline needs its own copy because the next readerOf call overwrites reader_.
    ASSERT_EQ(DDS_DataReaderQos_copy(&defaults, &reader_), DDS_RETCODE_OK);
    EXPECT_TRUE(onlyXcdr());
    EXPECT_EQ(property("dds.data_reader.is_isolated"), "-");

    ASSERT_TRUE(readerOf(DDS_SERVICE_REQUEST_TOPIC_NAME));
    EXPECT_EQ(reader_.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(property("dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size"), "512");
    EXPECT_EQ(property("dds.data_reader.is_isolated"), "true");
    EXPECT_TRUE(reader_.reader_resource_limits.dynamically_allocate_fragmented_samples);

    for (const char *topic : {DDS_TYPE_LOOKUP_SERVICE_REQUEST_TOPIC_NAME, DDS_TYPE_LOOKUP_SERVICE_REPLY_TOPIC_NAME,
                              DDS_INSTANCE_STATE_TOPIC_NAME}) {
        ASSERT_TRUE(readerOf(topic)) << topic;
        // These topics switch the history kind to keep-all but leave the depth as it is in the
        // baseline, so the depth is compared with defaults and not with a fixed number.
        EXPECT_EQ(reader_.history.kind, DDS_KEEP_ALL_HISTORY_QOS) << topic;
        EXPECT_EQ(reader_.history.depth, defaults.history.depth) << topic;
        EXPECT_EQ(reader_.resource_limits.initial_samples, 32) << topic;
        EXPECT_EQ(reader_.durability.kind, DDS_VOLATILE_DURABILITY_QOS) << topic;
        EXPECT_EQ(property("dds.data_reader.is_isolated"), "true") << topic;
    }
    // The stateless message reader is the exception among the channel readers here: it is checked
    // for best-effort delivery and an unlimited number of instances.
    ASSERT_TRUE(readerOf(DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME));
    EXPECT_EQ(reader_.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(reader_.resource_limits.max_instances, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(reader_.reader_resource_limits.initial_remote_virtual_writers, 1);

    DDS_DataReaderQos_finalize(&defaults);
    // This call takes the participant first and reports a return code instead of a boolean: OK for
    // a builtin topic, and ERROR when the participant is null.
    EXPECT_EQ(DDS_DomainParticipant_get_default_builtin_datareader_qosI(participant_, &reader_, "DCPSTopic"),
              DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_default_builtin_datareader_qosI(nullptr, &reader_, "DCPSTopic"),
              DDS_RETCODE_ERROR);
}

TEST_F(BuiltinQos, ChannelWriters) {
    struct Case {
        const char *topic;
        bool secure;
        DDS_UnsignedLong objectId;
        bool metaEntity;
    };
    // The service request topic appears twice to show what the secure flag does to the object id:
    // 0x200 becomes 0xff0200, the same low 16 bits with 0xff above them.
    const Case cases[] = {
        {DDS_SERVICE_REQUEST_TOPIC_NAME, false, 0x200, true},
        {DDS_SERVICE_REQUEST_TOPIC_NAME, true, 0xff0200, true},
        {DDS_PARTICIPANT_STATELESS_MESSAGE_TOPIC_NAME, false, 0x201, true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(
            DDS_Builtin_get_default_datawriter_qosI(&writer_, c.topic, c.secure ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE))
            << c.topic;
        EXPECT_EQ(writer_.protocol.rtps_object_id, c.objectId) << c.topic;
        EXPECT_EQ(writer_.protocol.meta_entity, c.metaEntity) << c.topic;
        EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&writer_.representation.value), 1) << c.topic;
    }
    // writer_ still holds the QoS of the last case, the stateless message topic, so this limit of
    // one sample belongs to that writer. Reordering or extending the cases changes what is checked
    // here.
    EXPECT_EQ(writer_.resource_limits.max_samples, 1);
    // The name passed here is that of a secure writer, not a topic; the lookup accepts it as well.
    ASSERT_TRUE(DDS_Builtin_get_default_datawriter_qosI(&writer_, DDS_INSTANCE_STATE_RESPONSE_SECURE_WRITER_NAME,
                                                        DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(writer_.protocol.meta_entity);
    // The capture has to exist before the failing call so that its message can be found
    // afterwards.
    LogCapture log;
    // The writer lookup is stricter than the reader one: DCPSTopic has reader QoS, yet here it is
    // refused with a logged message.
    EXPECT_FALSE(DDS_Builtin_get_default_datawriter_qosI(&writer_, "DCPSTopic", DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("unexpected builtin topic name"));
}

}  // namespace
