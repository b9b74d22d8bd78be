// With monitoring off the entity operations reach monitoring through hooks
// that do nothing: the whole life cycle still runs, and deletions go ahead.
#include <vector>

#include "src/runtime/EntityMonitoringHooks.h"
#include "tests/monitoring/MonitoringFixture.h"

namespace {

using monitoringtest::MonitoringTest;
using monitoringtest::Recording;

// The hooks of a process whose monitoring host never registered, for the
// life of the object; the host's come back after.
class HooksNeverRegistered {
public:
    HooksNeverRegistered() : host_(DDS_EntityMonitoringHooks_getI()) { DDS_EntityMonitoringHooks_setI(nullptr); }
    ~HooksNeverRegistered() { DDS_EntityMonitoringHooks_setI(host_); }
    HooksNeverRegistered(const HooksNeverRegistered &) = delete;
    HooksNeverRegistered &operator=(const HooksNeverRegistered &) = delete;

private:
    const DDS_EntityMonitoringHooks *host_;
};

using EntityHooksOff = MonitoringTest;

TEST_F(EntityHooksOff, LifeCycleRunsToTheEndAndNothingIsReported) {
    Recording recording;
    ASSERT_TRUE(recording.lib.loaded());
    recording.reset();
    {
        HooksNeverRegistered off;
        // The participant still loads its monitoring library: only the
        // events go through the hooks.
        DDS_DomainParticipant *p = make(recordingProps());
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "Text"), DDS_RETCODE_OK);
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(p, "Unmonitored", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_TRUE(topic != nullptr && pub != nullptr && sub != nullptr);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *spare = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_TRUE(writer != nullptr && spare != nullptr && reader != nullptr);

        // A set_qos of every kind of entity pushes its changes through the hooks.
        DDS_DomainParticipantQos participantQos;
        DDS_DomainParticipantQos_initialize(&participantQos);
        ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &participantQos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &participantQos), DDS_RETCODE_OK);
        DDS_DomainParticipantQos_finalize(&participantQos);
        EXPECT_EQ(DDS_Topic_set_qos(topic, &DDS_TOPIC_QOS_DEFAULT), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_set_qos(pub, &DDS_PUBLISHER_QOS_DEFAULT), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_set_qos(sub, &DDS_SUBSCRIBER_QOS_DEFAULT), DDS_RETCODE_OK);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        ASSERT_EQ(DDS_DataWriter_get_qos(writer, &writerQos), DDS_RETCODE_OK);
        writerQos.deadline.period = DDS_Duration_t{5, 0};
        EXPECT_EQ(DDS_DataWriter_set_qos(writer, &writerQos), DDS_RETCODE_OK);
        DDS_DataWriterQos_finalize(&writerQos);
        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        ASSERT_EQ(DDS_DataReader_get_qos(reader, &readerQos), DDS_RETCODE_OK);
        readerQos.deadline.period = DDS_Duration_t{5, 0};
        EXPECT_EQ(DDS_DataReader_set_qos(reader, &readerQos), DDS_RETCODE_OK);
        DDS_DataReaderQos_finalize(&readerQos);

        // Nothing paused a deletion: one alone, then the contents, then the
        // participant.
        EXPECT_EQ(DDS_Publisher_delete_datawriter(pub, spare), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(pub), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        forget(p);
        // Only the matching of the writers and the reader is reported: the
        // core tells of it on a path of its own.
        std::vector<DDS_UnsignedLong> codes = recording.codes();
        std::erase_if(codes, [](DDS_UnsignedLong code) { return (code & 0xF00u) == 0x700u; });
        EXPECT_TRUE(codes.empty()) << ::testing::PrintToString(codes);
    }
    // The host's hooks are the way the events take: back in place, the
    // next participant is reported again.
    ASSERT_NE(make(recordingProps()), nullptr);
    EXPECT_FALSE(recording.codes().empty());
}

}  // namespace
