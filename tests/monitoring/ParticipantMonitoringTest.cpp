// The per-participant monitoring library: loading and sharing it, the
// instance per participant, and the event codes of the entity operations.
#include <algorithm>
#include <cinttypes>

#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/monitoring/MonitoringFixture.h"
#include "support/HeadAccess.h"

namespace {

using monitoringtest::MonitoringTest;
using monitoringtest::Recording;
using Codes = std::vector<DDS_UnsignedLong>;

// Each test runs against a recording library whose counters and event list can be read back. The
// tests compare exact counts and whole code lists, so they depend on starting from nothing and on
// calling reset wherever earlier events should not count.
class ParticipantMonitoring : public MonitoringTest {
protected:
    void SetUp() override {
        MonitoringTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test takes a missing
        // library for one that sent no events.
        ASSERT_TRUE(recording_.lib.loaded());
        recording_.reset();
    }
    Recording recording_;
};

// Events pile up in one list that is compared whole, so a missing, extra or misplaced event fails
// the test. Creation of an enabled entity gives two codes, such as 0x400 then 0x410 for the
// writer. Its deletion gives the first code plus 0x31, here 0x431.
TEST_F(ParticipantMonitoring, EntityLifeCycleSendsTheEventsInOrder) {
    DDS_DomainParticipant *p = make(recordingProps());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(recording_.codes(), (Codes{0x010}));
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "Text"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Monitored", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(topic != nullptr && pub != nullptr && sub != nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic),
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(writer != nullptr && reader != nullptr);
    // Setting the same QoS again still reports a change: this call accounts for the 0x220 at the
    // end of the list below.
    ASSERT_EQ(DDS_Publisher_set_qos(pub, &DDS_PUBLISHER_QOS_DEFAULT), DDS_RETCODE_OK);
    // Enabling the reader matches it with the writer: one new matching
    // pair for each side, told for that side's endpoint.
    EXPECT_EQ(recording_.codes(), (Codes{0x010, 0x100, 0x110, 0x200, 0x210, 0x300, 0x310, 0x400, 0x410, 0x500, 0x700,
                                         0x700, 0x510, 0x220}));
    // The entity passed is the public entity; a topic is its entity head.
    EXPECT_EQ(recording_.eventEntity(1), DDS_Topic_as_entity(topic));
    // The indexes count from zero in the code list above: 3 is the publisher's 0x200 and 7 the
    // writer's 0x400. The two 0x700 at 10 and 11 look alike by code, so only the entity shows that
    // the writer is told first and the reader second.
    EXPECT_EQ(recording_.eventEntity(3), DDS_Publisher_as_entity(pub));
    EXPECT_EQ(recording_.eventEntity(7), DDS_DataWriter_as_entity(writer));
    EXPECT_EQ(recording_.eventEntity(10), DDS_DataWriter_as_entity(writer));
    EXPECT_EQ(recording_.eventEntity(11), DDS_DataReader_as_entity(reader));

    // Taken while the writer still exists. After the deletion the pointer serves only as an
    // address to compare and must not be dereferenced.
    DDS_Entity *writerEntity = DDS_DataWriter_as_entity(writer);
    recording_.reset();
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    // The walk reports the deletions first; the deletions themselves then
    // part the pair.
    EXPECT_EQ(recording_.codes(), (Codes{0x041, 0x431, 0x231, 0x531, 0x331, 0x131, 0x730, 0x730}));
    // Index 1 is the writer's 0x431 and index 6 the first 0x730, so the writer's own deletion is
    // reported before the end of its match.
    EXPECT_EQ(recording_.eventEntity(1), writerEntity);
    EXPECT_EQ(recording_.eventEntity(6), writerEntity);
}

// With autoenable off in the publisher's QoS, creation and enabling of a writer become separate
// steps, so their events can be checked apart. No reader exists here, so no matching codes mix
// into the lists.
TEST_F(ParticipantMonitoring, GroupDeletionsAndDisabledCreationReportTheirEndpoints) {
    DDS_DomainParticipant *p = make(recordingProps());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "Text"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Grouped", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_PublisherQos pubQos = ddstest::qosWithoutAutoenable<DDS_PublisherQos>();
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &pubQos, nullptr, 0);
    DDS_PublisherQos_finalize(&pubQos);
    ASSERT_NE(pub, nullptr);
    // Drops the events of the participant, topic and publisher, so the lists below hold the
    // writers' codes alone.
    recording_.reset();
    DDS_DataWriter *w1 = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *w2 = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(w1 != nullptr && w2 != nullptr);
    // Created disabled: no enable event until enabled.
    EXPECT_EQ(recording_.codes(), (Codes{0x400, 0x400}));
    ASSERT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(w2)), DDS_RETCODE_OK);
    // Enabling an enabled writer succeeds but changes nothing: the two calls together add a single
    // 0x410.
    ASSERT_EQ(DDS_Entity_enable(DDS_DataWriter_as_entity(w2)), DDS_RETCODE_OK);
    EXPECT_EQ(recording_.codes(), (Codes{0x400, 0x400, 0x410}));

    recording_.reset();
    ASSERT_EQ(DDS_Publisher_delete_contained_entities(pub), DDS_RETCODE_OK);
    // The publisher's group deletion comes first as 0x241, then one 0x431 for each writer. The
    // first writer was never enabled and is reported all the same.
    EXPECT_EQ(recording_.codes(), (Codes{0x241, 0x431, 0x431}));
    recording_.reset();
    // The publisher is empty by now, so its own deletion adds just 0x231, and the topic's adds
    // 0x131.
    ASSERT_EQ(DDS_DomainParticipant_delete_publisher(p, pub), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_topic(p, topic), DDS_RETCODE_OK);
    EXPECT_EQ(recording_.codes(), (Codes{0x231, 0x131}));
}

// Pairs are counted by locator and matches by reader, so the two numbers differ once readers share
// a locator. The test adds two overlapping readers, removes one, then deletes the writer, and
// checks at each step which locators are left.
TEST_F(ParticipantMonitoring, RemoteReadersGiveTheirWriterLocatorPairs) {
    DDS_DomainParticipant *p = make(recordingProps());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, "Text"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Located", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(topic != nullptr && pub != nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    DDS_Entity *writerEntity = DDS_DataWriter_as_entity(writer);
    // Each locator the writer starts sending to is a new pair; a locator
    // that a second reader shares is not.
    recording_.reset();
    ASSERT_TRUE(monitoringtest::assertRemoteReader(p, "Located", {7411, 7412}, 0x107));
    ASSERT_TRUE(monitoringtest::assertRemoteReader(p, "Located", {7412, 7413}, 0x207));
    // The first reader brings 7411 and 7412, giving two 0x600 and then its match 0x700. The second
    // shares 7412, so only 7413 gives a 0x600 before its own 0x700.
    EXPECT_EQ(recording_.codes(), (Codes{0x600, 0x600, 0x700, 0x600, 0x700}));
    for (int i = 0; i < recording_.eventCount(); ++i) {
        EXPECT_EQ(recording_.eventEntity(i), writerEntity);
    }
    // The first reader goes: only the locator no other reader has is gone.
    recording_.reset();
    // The last word, 0x107, is the one given to the first reader above, so the removal hits that
    // reader and leaves 0x207 matched.
    const MIGRtpsGuid first = {0x0a0b0c0d, 0x01020304, 0x05060708, 0x107};
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(ddstest::headOf(p)->ps_service, &reason, &first, nullptr));
    // 7411 was used by the first reader alone and gives the single 0x630. 7412 stays because the
    // second reader still uses it.
    EXPECT_EQ(recording_.codes(), (Codes{0x630, 0x730}));
    // Deleting the writer parts it from the second reader and its locators.
    recording_.reset();
    ASSERT_EQ(DDS_Publisher_delete_datawriter(pub, writer), DDS_RETCODE_OK);
    const Codes codes = recording_.codes();
    // 7412 and 7413 were left, hence two locator pairs ended and one match ended. Counting leaves
    // the order open, and also any other codes the deletion sends.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x630u), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x730u), 1);
}

// The class from the library is created once and shared, while each participant gets an instance
// of its own. The class must outlive the first deletion and go with the last participant.
TEST_F(ParticipantMonitoring, TwoParticipantsShareOneLoadedLibrary) {
    DDS_DomainParticipant *a = make(recordingProps());
    DDS_DomainParticipant *b = make(recordingProps());
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // A copy of the counters at this moment. It does not follow later calls, so it is read again
    // after the deletions.
    RecordingMonitoring_Counters c = recording_.counters();
    EXPECT_EQ(c.createCalls, 1);
    EXPECT_EQ(c.createInstanceCalls, 2);
    EXPECT_EQ(c.version.major, 7);
    EXPECT_EQ(c.version.minor, 6);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, a), DDS_RETCODE_OK);
    forget(a);
    // The second participant still uses the class, so deleting it now would leave that
    // participant's instance without one.
    EXPECT_EQ(recording_.counters().deleteClassCalls, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, b), DDS_RETCODE_OK);
    forget(b);
    c = recording_.counters();
    EXPECT_EQ(c.deleteInstanceCalls, 2);
    EXPECT_EQ(c.deleteClassCalls, 1);
    EXPECT_EQ(c.deleteInstanceWithNull, 0);
}

TEST_F(ParticipantMonitoring, WithoutTheLibraryPropertyNothingIsLoaded) {
    DDS_DomainParticipant *p = make({});
    ASSERT_NE(p, nullptr);
    // An enabled publisher would give 0x200 and 0x210 if monitoring were on, so the zero event
    // count below means something.
    ASSERT_NE(DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_EQ(recording_.counters().createCalls, 0);
    EXPECT_EQ(recording_.eventCount(), 0);
}

TEST_F(ParticipantMonitoring, TheCreateFunctionMayComeAsAPointer) {
    char pointer[32];
    // The property value is text, so the function's address is printed into it. A 64-bit address
    // written as 0x and 16 digits takes 18 characters, which fits in the buffer with its
    // terminator.
    std::snprintf(pointer, sizeof pointer, "%p", reinterpret_cast<void *>(recording_.create));
    // The symbol wins when both are given: this one does not exist.
    DDS_DomainParticipant *p =
        make({{"ovx.monitor.library", "pointer-given"}, {"ovx.monitor.create_function_ptr", pointer}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(recording_.counters().createInstanceCalls, 1);
    LogCapture log;
    // The pointer is the one that has just worked, so a participant would be created here if it
    // took precedence. The failure shows that the symbol name was followed, which requires loading
    // a library called both-given.
    EXPECT_EQ(make({{"ovx.monitor.library", "both-given"},
                    {"ovx.monitor.create_function", "NoSuchCreateFunction"},
                    {"ovx.monitor.create_function_ptr", pointer}}),
              nullptr);
    EXPECT_TRUE(log.contains("load monitoring library"));
}

// One way for loading to fail. The properties select the library and function, createStatus and
// returnClass set how the recording create function answers, and message is a piece of text the
// log must contain. deleteClassCalls is 1 only where a class was returned along with a failure
// status, since that class still has to be released.
struct LoadFailure {
    const char *name;
    std::vector<std::pair<std::string, std::string>> props;
    DDS_Long createStatus;
    int returnClass;
    const char *message;
    int deleteClassCalls;
};

// Each case fails once and is followed by a good load in the same process, so a failed attempt
// that left state behind would show up in the second half of the loop.
TEST_F(ParticipantMonitoring, AFailedLoadFailsTheParticipantAndALaterOneRetries) {
    const std::string lib = DDS_C_TEST_RECORDING_MONITORING;
    const LoadFailure cases[] = {
        {"status left at 1", recordingProps(), DDS_MONITORING_STATUS_FAILURE, 1, "monitoring class", 1},
        {"no class", recordingProps(), DDS_MONITORING_STATUS_OK, 0, "monitoring class", 0},
        {"unknown symbol",
         {{"ovx.monitor.library", lib}, {"ovx.monitor.create_function", "Nope"}},
         DDS_MONITORING_STATUS_OK,
         1,
         "create function",
         0},
        {"unknown library",
         {{"ovx.monitor.library", "/nonexistent/libnothing.so"},
          {"ovx.monitor.create_function", "RecordingMonitoring_create"}},
         DDS_MONITORING_STATUS_OK,
         1,
         "load monitoring library",
         0},
        {"pointer text",
         {{"ovx.monitor.library", "by-pointer"}, {"ovx.monitor.create_function_ptr", "zz9"}},
         DDS_MONITORING_STATUS_OK,
         1,
         "create function",
         0},
        {"null pointer",
         {{"ovx.monitor.library", "by-pointer"}, {"ovx.monitor.create_function_ptr", "0"}},
         DDS_MONITORING_STATUS_OK,
         1,
         "create function ptr",
         0},
        {"no create property",
         {{"ovx.monitor.library", lib}},
         DDS_MONITORING_STATUS_OK,
         1,
         "create function property",
         0},
    };
    for (const LoadFailure &c : cases) {
        SCOPED_TRACE(c.name);
        recording_.reset();
        // The two instance statuses stay OK in every case, so the failure can come only from the
        // properties or from the create function's answer.
        recording_.configure(c.createStatus, c.returnClass, DDS_MONITORING_STATUS_OK, DDS_MONITORING_STATUS_OK);
        LogCapture log;
        EXPECT_EQ(make(c.props), nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        // Checked before the retry, because deleting the retry's participant releases a class too
        // and would raise the count.
        EXPECT_EQ(recording_.counters().deleteClassCalls, c.deleteClassCalls);
        // The failure is not remembered: the same name loads now.
        recording_.configure(DDS_MONITORING_STATUS_OK, 1, DDS_MONITORING_STATUS_OK, DDS_MONITORING_STATUS_OK);
        DDS_DomainParticipant *p = make(recordingProps());
        ASSERT_NE(p, nullptr);
        // Removes the only user of the library, so the next case has to load it again instead of
        // sharing the class from this one.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        forget(p);
    }
}

// The class loads fine throughout; only the instance calls fail. The third configure argument
// decides creation and the fourth deletion.
TEST_F(ParticipantMonitoring, InstanceStatusesDecideCreationAndDestruction) {
    recording_.configure(DDS_MONITORING_STATUS_OK, 1, DDS_MONITORING_STATUS_FAILURE, DDS_MONITORING_STATUS_OK);
    {
        LogCapture log;
        EXPECT_EQ(make(recordingProps()), nullptr);
        EXPECT_TRUE(log.contains("Failed to attach participant"));
    }
    // No instance was made: none is handed back, NULL least of all.
    EXPECT_EQ(recording_.counters().deleteInstanceCalls, 0);

    recording_.configure(DDS_MONITORING_STATUS_OK, 1, DDS_MONITORING_STATUS_OK, DDS_MONITORING_STATUS_FAILURE);
    DDS_DomainParticipant *p = make(recordingProps());
    ASSERT_NE(p, nullptr);
    {
        LogCapture log;
        // A failed detach stops the deletion and leaves the participant valid, so it is not
        // forgotten here and can be deleted again below.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Failed to detach participant"));
    }
    recording_.configure(DDS_MONITORING_STATUS_OK, 1, DDS_MONITORING_STATUS_OK, DDS_MONITORING_STATUS_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    forget(p);
    const RecordingMonitoring_Counters c = recording_.counters();
    // The refused attempt and the successful one each reach the library, making two calls for one
    // instance. The counters were not reset in between, so this also shows that the failed
    // creation added none.
    EXPECT_EQ(c.deleteInstanceCalls, 2);
    EXPECT_EQ(c.deleteInstanceWithNull, 0);
}

}  // namespace
