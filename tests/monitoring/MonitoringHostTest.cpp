// The monitoring host: enabling and disabling the loadable monitoring
// library, its resources, metric groups, event metrics and log lines.
#include <atomic>
#include <cstring>
#include <thread>

#include <algorithm>

#include "core/pres/service/Monitoring.h"
#include "dds_c/dds_c_qos_provider.h"
#include "src/monitoring/MonitoringHost.h"
#include "src/publication/PublisherImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/monitoring/MonitoringFixture.h"

namespace {

using monitoringtest::assertRemoteReader;
using monitoringtest::Collecting;
using monitoringtest::MonitoringTest;

// Fixture for the monitoring host, with the collecting library as its class. A test builds
// entities, enables the host for factory_, and then looks at what the library recorded or asks a
// resource's forwarder for its metric groups. The order of building and enabling is part of what a
// test checks: entities made first are found by the enabling, later ones register themselves.
class MonitoringHost : public MonitoringTest {
protected:
    void SetUp() override {
        MonitoringTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, and the calls below go
        // through pointers looked up in this library.
        ASSERT_TRUE(collecting_.lib.loaded());
        collecting_.reset();
        // A core linked into the program loads no library: the application
        // calls the entry itself.
        collecting_.initialize();
    }
    void TearDown() override {
        // The host goes off while the entities still exist, so the base class deletes them with
        // monitoring disabled. The globals pointer is cleared at the end because collecting_
        // closes its library when the fixture is destroyed, after TearDown.
        OVX_Monitoring_disable();
        MonitoringTest::TearDown();
        *OVX_MonitoringGlobals_get_instance() = nullptr;
    }

    // A participant with a topic, a publisher with a writer and a
    // subscriber with a reader of it.
    struct Entities {
        // All members start as null, so the result of a failed makeEntities can be recognised by
        // its participant or reader.
        DDS_DomainParticipant *participant = nullptr;
        DDS_Topic *topic = nullptr;
        DDS_Publisher *publisher = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
    };
    // Builds the participant in domain 88 and one entity of each kind below it. If the participant
    // fails, the other members stay null; later failures are left to the caller's own checks.
    Entities makeEntities(const char *name = "P") {
        Entities e;
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        DDS_EntityNameQosPolicy_initialize(&qos.participant_name);
        // The QoS owns its strings and frees them when it is finalized, so the name has to be a
        // heap copy.
        qos.participant_name.name = DDS_String_dup(name);
        e.participant = DDS_DomainParticipantFactory_create_participant(factory_, 88, &qos, nullptr, 0);
        // Finalized before the null check, so both ways out release the QoS.
        DDS_DomainParticipantQos_finalize(&qos);
        if (e.participant == nullptr) {
            return e;
        }
        // Hands the participant to TearDown, which also deletes everything created below it.
        made_.push_back(e.participant);
        // The type has to be registered under this name before a topic can be created with it.
        DDS_StringTypeSupport_register_type(e.participant, "Text");
        e.topic =
            DDS_DomainParticipant_create_topic(e.participant, "Watched", "Text", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        e.publisher = DDS_DomainParticipant_create_publisher(e.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        e.subscriber = DDS_DomainParticipant_create_subscriber(e.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        e.writer = DDS_Publisher_create_datawriter(e.publisher, e.topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        e.reader = DDS_Subscriber_create_datareader(e.subscriber, DDS_Topic_as_topicdescription(e.topic),
                                                    &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        return e;
    }
    // Collects resource's group index and hands its value to inspect
    // before it is given back; false when the group is refused.
    template <typename F>
    bool withGroup(const CollectingResource *r, DDS_UnsignedLong index, F inspect) {
        // Stays null when the forwarder has no function for preparing a collection, and is then
        // passed on as null.
        void *data = nullptr;
        // The preparing function is optional. When it exists and refuses, nothing has been taken
        // yet, so there is nothing to give back.
        if (r->forwarder.get_data_for_metric_group_collection_function != nullptr &&
            !r->forwarder.get_data_for_metric_group_collection_function(&data, r->userResource)) {
            return false;
        }
        void *value = nullptr;
        const bool ok = r->forwarder.get_metric_group_function(&value, r->userResource, data, index);
        if (ok) {
            // The value is on loan until the return call below, so inspect must copy what it wants
            // to keep.
            inspect(value);
            r->forwarder.return_metric_group_function(value, index);
        }
        // Runs for a refused group too: the prepared data was obtained before the group was asked
        // for and is given back either way.
        if (r->forwarder.return_data_for_metric_group_collection_function != nullptr) {
            r->forwarder.return_data_for_metric_group_collection_function(data);
        }
        return ok;
    }
    // The same, value copied into out.
    template <typename T>
    bool group(const CollectingResource *r, DDS_UnsignedLong index, T *out) {
        // T must be the type the group really has, since its size decides how many bytes are read.
        // The copy is shallow, so this suits plain values; sequences and strings have to be read
        // inside withGroup while they are still on loan.
        return withGroup(r, index,
                         [out](const void *value) { std::memcpy(static_cast<void *>(out), value, sizeof(T)); });
    }
    std::string textGroup(const CollectingResource *r, DDS_UnsignedLong index) {
        // A refused group keeps this text, which tells it apart from a group whose string is
        // empty.
        std::string text = "<failed>";
        withGroup(r, index, [&text](const void *value) { text = static_cast<const char *>(value); });
        return text;
    }
    // The live resource of an entity.
    const CollectingResource *of(DDS_DomainParticipant *p) {
        // The user resource of an entity is its DDS_Entity pointer, so the lookup converts the
        // participant first. The kind is compared as well.
        return collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                                DDS_DomainParticipant_as_entity(p));
    }
    const CollectingResource *of(DDS_DataWriter *w) {
        return collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, DDS_DataWriter_as_entity(w));
    }
    const CollectingResource *of(DDS_DataReader *r) {
        return collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER, DDS_DataReader_as_entity(r));
    }

    // Built before SetUp and destroyed after TearDown, so the library stays loaded for as long as
    // the host can call it.
    Collecting collecting_;
};

// The entities exist before the host is enabled, so the resources found here come from the
// enabling itself and not from entity creation.
TEST_F(MonitoringHost, EnablingRegistersWhatExistsWithItsParents) {
    Entities e = makeEntities("Watcher");
    ASSERT_NE(e.reader, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *dp = collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                                                    DDS_DomainParticipant_as_entity(e.participant));
    const CollectingResource *topic =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC, DDS_Topic_as_entity(e.topic));
    const CollectingResource *pub =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER, DDS_Publisher_as_entity(e.publisher));
    const CollectingResource *dw =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, DDS_DataWriter_as_entity(e.writer));
    const CollectingResource *dr =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER, DDS_DataReader_as_entity(e.reader));
    ASSERT_TRUE(dp != nullptr && topic != nullptr && pub != nullptr && dw != nullptr && dr != nullptr);
    // The entities share the single registered type "Text", so one type resource is expected.
    EXPECT_EQ(collecting_.liveCount(OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE), 1);
    EXPECT_STREQ(dp->name, "Watcher");
    EXPECT_STREQ(topic->name, "Watched");
    // The parents follow the containment of the entities: the writer sits below its publisher and
    // the publisher below the participant.
    EXPECT_EQ(pub->parent, dp);
    EXPECT_EQ(dw->parent, pub);
    EXPECT_EQ(topic->relatedCount, 1);
    EXPECT_EQ(dw->relatedCount, 1);
    EXPECT_NE(dp->parent, nullptr);  // the class's default parent

    // Entities made later are registered when they are enabled.
    DDS_Publisher *later =
        DDS_DomainParticipant_create_publisher(e.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(later, nullptr);
    // The pointer has to be taken before the deletion, because find skips resources marked as
    // deleted.
    const CollectingResource *laterResource =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER, DDS_Publisher_as_entity(later));
    ASSERT_NE(laterResource, nullptr);
    ASSERT_EQ(DDS_DomainParticipant_delete_publisher(e.participant, later), DDS_RETCODE_OK);
    // The library keeps the record after the deletion, so the old pointer can still be read. A
    // deleted resource is expected to be paused as well.
    EXPECT_TRUE(laterResource->deleted);
    EXPECT_TRUE(laterResource->paused);
}

// Checks groups against what the entities say of themselves: first that one pass collects them,
// then value by value, and last that an index the writer does not have is refused and logged.
TEST_F(MonitoringHost, MetricGroupsCarryTheEntitiesValues) {
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *dp = collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                                                    DDS_DomainParticipant_as_entity(e.participant));
    const CollectingResource *dw =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, DDS_DataWriter_as_entity(e.writer));
    const CollectingResource *dr =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER, DDS_DataReader_as_entity(e.reader));
    ASSERT_TRUE(dp != nullptr && dw != nullptr && dr != nullptr);

    EXPECT_GT(collecting_.collectAll(), 0);
    EXPECT_TRUE(dw->collected[5] && dw->collected[14] && dr->collected[7] && dp->collected[29]);
    EXPECT_FALSE(dw->collected[4]);  // not a group of a writer

    // Starts at a value that differs from the expected 88, so a group that reports success without
    // writing anything would be noticed.
    DDS_DomainId_t domain = -1;
    ASSERT_TRUE(group(dp, 1, &domain));
    EXPECT_EQ(domain, 88);
    DDS_ProductVersion_t version{};
    ASSERT_TRUE(group(dp, 2, &version));
    EXPECT_EQ(version.major, 7);
    EXPECT_EQ(version.minor, 6);
    DDS_GUID_t guid{};
    DDS_GUID_t expected{};
    ASSERT_TRUE(group(dw, 0, &guid));
    // The expected GUID comes from the entity itself, so the test does not depend on how GUIDs are
    // assigned.
    DDS_Entity_get_guid(DDS_DataWriter_as_entity(e.writer), &expected);
    EXPECT_EQ(std::memcmp(&guid, &expected, sizeof guid), 0);
    EXPECT_EQ(textGroup(dw, 7), "Watched");
    EXPECT_EQ(textGroup(dr, 9), "Text");

    // The expected reliability is read from the writer, so a change of the defaults does not break
    // this test.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DataWriter_get_qos(e.writer, &qos), DDS_RETCODE_OK);
    DDS_ReliabilityQosPolicy reliability{};
    ASSERT_TRUE(group(dw, 14, &reliability));
    EXPECT_EQ(reliability.kind, qos.reliability.kind);
    DDS_DataWriterQos_finalize(&qos);

    // The writer and reader of one participant match; reading the status
    // for monitoring leaves its change flag to the application.
    DDS_PublicationMatchedStatus matched{};
    // Matching may still be under way, so the group is read repeatedly for up to two seconds. The
    // result of the wait is not used, because the next line checks the count.
    ddstest::waitFor([&] { return group(dw, 5, &matched) && matched.current_count != 0; }, std::chrono::seconds(2));
    EXPECT_EQ(matched.current_count, 1);
    // Nothing before this line may call the writer's own matched status getter, since that call
    // clears the change flag and the check would fail.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataWriter_as_entity(e.writer)) & DDS_PUBLICATION_MATCHED_STATUS, 0u);

    LogCapture log;
    int unused = 0;
    // The same index that the collection pass left unset above: asked for directly, it is refused
    // with a log line.
    EXPECT_FALSE(group(dw, 4, &unused));
    EXPECT_TRUE(log.contains("Unknown metricGroupIndex: 4"));
}

// Builds one incompatible pair beside the default pair and reads both sides' counts, then takes
// two readings of a transport group, whose value exists only as a change between readings.
TEST_F(MonitoringHost, IncompatibleQosAndTransportGroupsCarryRealCounts) {
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    // A reliable reader of the best-effort writer's topic: incompatible.
    DDS_DataReaderQos rqos;
    DDS_DataReaderQos_initialize(&rqos);
    // Both QoS start from the defaults and differ from them in reliability alone, so reliability
    // is the policy that has to be reported below.
    DDS_Subscriber_get_default_datareader_qos(e.subscriber, &rqos);
    rqos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriterQos wqos;
    DDS_DataWriterQos_initialize(&wqos);
    DDS_Publisher_get_default_datawriter_qos(e.publisher, &wqos);
    wqos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    DDS_DataWriter *bestEffort = DDS_Publisher_create_datawriter(e.publisher, e.topic, &wqos, nullptr, 0);
    DDS_DataReader *reliable =
        DDS_Subscriber_create_datareader(e.subscriber, DDS_Topic_as_topicdescription(e.topic), &rqos, nullptr, 0);
    DDS_DataWriterQos_finalize(&wqos);
    DDS_DataReaderQos_finalize(&rqos);
    ASSERT_TRUE(bestEffort != nullptr && reliable != nullptr);
    // Enabled after the mismatch has happened, so the counts below must come from the entities'
    // stored status and not from an event seen by the host.
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *dw =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, DDS_DataWriter_as_entity(bestEffort));
    const CollectingResource *dr =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER, DDS_DataReader_as_entity(reliable));
    const CollectingResource *dp = collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                                                    DDS_DomainParticipant_as_entity(e.participant));
    ASSERT_TRUE(dw != nullptr && dr != nullptr && dp != nullptr);
    DDS_OfferedIncompatibleQosStatus offered{};
    ASSERT_TRUE(group(dw, 3, &offered));
    // Exactly one mismatch: the default writer and reader on the same topic must not add another.
    // If their default reliability changed, this count could change too.
    EXPECT_EQ(offered.total_count, 1);
    EXPECT_EQ(offered.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    DDS_RequestedIncompatibleQosStatus requested{};
    ASSERT_TRUE(group(dr, 4, &requested));
    EXPECT_EQ(requested.total_count, 1);

    // The first reading of a transport group is only kept; the next one
    // reports the change over the period.
    OVX_MonitoringTransportStatistics sent{};
    LogCapture log;
    EXPECT_FALSE(group(dp, 60, &sent));
    // The refusal of the first reading is part of normal operation and logs nothing, unlike the
    // refusal of a missing transport further down.
    EXPECT_EQ(log.count(), 0u) << log.all();
    // The period itself is what is measured: time must pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(group(dp, 60, &sent));
    EXPECT_GE(sent.period_ms, 20u);
    // The rate is per second while the period is in milliseconds. A change of 5 over 25 ms, for
    // example, gives 5 / 0.025 = 200.
    EXPECT_FLOAT_EQ(sent.rate[0], static_cast<float>(sent.change) / (sent.period_ms / 1000.0f));
    // A transport that the participant does not have is refused on each reading, and this time
    // with a log line that names the group.
    EXPECT_FALSE(group(dp, 69, &sent));  // no UDPv6 transport
    EXPECT_TRUE(log.contains("Transport UDPv6 Statistics"));
}

// A handle carries the epoch in which it was issued. The test keeps one across a disable and an
// enable, and follows the library's push counter to see which calls get through: 1 after the first
// push, 2 after the renewed handle's, 3 after the core's hook.
TEST_F(MonitoringHost, AReEnableStartsANewEpochAndOldHandlesAreIgnored) {
    Entities e = makeEntities();
    ASSERT_NE(e.writer, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const OVX_MonitoringResourceHandle old =
        DDS_Entity_get_monitoring_resource_handle(DDS_DataWriter_as_entity(e.writer));
    ASSERT_NE(old.resource, nullptr);
    DDS_Long value[6] = {5};  // the test library keeps six words of a value
    EXPECT_TRUE(OVX_Monitoring_push_event_metric(value, old, 23));
    EXPECT_EQ(collecting_.counters().pushedMetrics, 1);

    OVX_Monitoring_disable();
    EXPECT_FALSE(OVX_Monitoring_is_enabled());
    // This success says nothing about delivery; the counter, still 1 further down, shows that the
    // push went nowhere.
    EXPECT_TRUE(OVX_Monitoring_push_event_metric(value, old, 23));  // disabled: success, no effect
    // The library's entry is called again before the host is enabled for the second time.
    collecting_.initialize();
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const OVX_MonitoringResourceHandle renewed =
        DDS_Entity_get_monitoring_resource_handle(DDS_DataWriter_as_entity(e.writer));
    // Disabling and enabling once moves the epoch on by one, which is what makes the old handle
    // recognisable.
    EXPECT_EQ(renewed.epoch, old.epoch + 1);
    // Calls with the old handle report success so that a caller racing with a re-enable sees no
    // error, but they must not reach the library: the counter stays at 1.
    EXPECT_TRUE(OVX_Monitoring_push_event_metric(value, old, 23));
    EXPECT_TRUE(OVX_Monitoring_pause_resource_metrics(old, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(collecting_.counters().pushedMetrics, 1);
    EXPECT_TRUE(OVX_Monitoring_push_event_metric(value, renewed, 23));
    EXPECT_EQ(collecting_.counters().pushedMetrics, 2);
    // A nil handle is accepted and ignored, while a null value with a live handle is an error.
    // Neither may raise the counter, as the final count of 3 confirms.
    EXPECT_TRUE(OVX_Monitoring_push_event_metric(value, PRESMonitoringResourceHandle_NIL, 23));
    EXPECT_FALSE(OVX_Monitoring_push_event_metric(nullptr, renewed, 23));
    // The core's hook reaches the class through the endpoint's user object.
    PRESMonitoring_pushEventMetric(value, PRESPsWriter_getUserObject(e.writer->_writer),
                                   OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, 23);
    EXPECT_EQ(collecting_.counters().pushedMetrics, 3);
    EXPECT_EQ(collecting_.counters().lastPushedIndex, 23u);
}

// Here the host is enabled first, so the matching itself happens while events are being forwarded
// and the pushes can be checked.
TEST_F(MonitoringHost, MatchingPushesTheMatchedStatusesAsEventMetrics) {
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    const CollectingResource *dw =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, DDS_DataWriter_as_entity(e.writer));
    ASSERT_NE(dw, nullptr);
    // DDS_PublicationMatchedStatus: total, total change, current, ...
    std::vector<CollectingPush> matched = collecting_.pushesTo(dw, 5);
    // The list is checked before back() is used on it. The last push counts, since matching may
    // push more than once.
    ASSERT_FALSE(matched.empty());
    // Words 0 and 2 are the total and the current count: 1 and 1 after the match, then 1 and 0
    // once the reader is deleted, because the total never goes down.
    EXPECT_EQ(matched.back().words[0], 1);
    EXPECT_EQ(matched.back().words[2], 1);

    ASSERT_EQ(DDS_Subscriber_delete_datareader(e.subscriber, e.reader), DDS_RETCODE_OK);
    // The reader no longer exists, so the pointer is cleared to keep it from being used again.
    e.reader = nullptr;
    matched = collecting_.pushesTo(dw, 5);
    ASSERT_FALSE(matched.empty());
    EXPECT_EQ(matched.back().words[0], 1);
    EXPECT_EQ(matched.back().words[2], 0);

    // With the host disabled the core pushes nothing.
    OVX_Monitoring_disable();
    // Counts the pushes to all resources, so a push to the writer, the new reader or anything else
    // would show.
    const int before = collecting_.pushCount();
    // This reader has the same topic and QoS as the first one and would match the writer, which is
    // the event that pushed before.
    DDS_DataReader *again = DDS_Subscriber_create_datareader(e.subscriber, DDS_Topic_as_topicdescription(e.topic),
                                                             &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(collecting_.pushCount(), before);
}

// A set_qos pushes each mutable policy it changed, in the group that
// carries it, and nothing for a policy it left as it was.
TEST_F(MonitoringHost, SetQosPushesTheMutablePoliciesItChanged) {
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    // The resources are looked up once and reused: pushesTo compares this pointer with the one
    // stored in each push.
    const CollectingResource *dw = of(e.writer);
    const CollectingResource *dr = of(e.reader);
    const CollectingResource *topic =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC, DDS_Topic_as_entity(e.topic));
    const CollectingResource *pub =
        collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER, DDS_Publisher_as_entity(e.publisher));
    ASSERT_TRUE(dw != nullptr && dr != nullptr && topic != nullptr && pub != nullptr);

    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(e.writer, &wq), DDS_RETCODE_OK);
    // Seconds and nanoseconds differ from each other, so words 0 and 1 show that both arrive and
    // in which order.
    wq.deadline.period = DDS_Duration_t{5, 7};
    // Two bytes of user data change a second policy in the same call. One set_qos is therefore
    // expected to give two separate pushes, one in group 11 and one in group 21.
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&wq.user_data.value, 2, 2));
    ASSERT_EQ(DDS_DataWriter_set_qos(e.writer, &wq), DDS_RETCODE_OK);
    std::vector<CollectingPush> deadline = collecting_.pushesTo(dw, 11);
    ASSERT_EQ(deadline.size(), 1u);
    EXPECT_EQ(deadline[0].words[0], 5);
    EXPECT_EQ(deadline[0].words[1], 7);
    EXPECT_EQ(collecting_.pushesTo(dw, 21).size(), 1u);
    EXPECT_TRUE(collecting_.pushesTo(dw, 12).empty());  // latency budget unchanged
    // The same QoS again changes nothing.
    ASSERT_EQ(DDS_DataWriter_set_qos(e.writer, &wq), DDS_RETCODE_OK);
    // The size is still 1 because the list covers all pushes since the start of the test, so a
    // repeated push would make it 2.
    EXPECT_EQ(collecting_.pushesTo(dw, 11).size(), 1u);
    DDS_DataWriterQos_finalize(&wq);

    DDS_DataReaderQos rq;
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_EQ(DDS_DataReader_get_qos(e.reader, &rq), DDS_RETCODE_OK);
    // The reader is changed the other way round: latency budget here, with the deadline left
    // alone, so group 12 gets a push and group 11 stays empty.
    rq.latency_budget.duration = DDS_Duration_t{2, 0};
    ASSERT_EQ(DDS_DataReader_set_qos(e.reader, &rq), DDS_RETCODE_OK);
    ASSERT_EQ(collecting_.pushesTo(dr, 12).size(), 1u);
    EXPECT_EQ(collecting_.pushesTo(dr, 12)[0].words[0], 2);
    EXPECT_TRUE(collecting_.pushesTo(dr, 11).empty());
    DDS_DataReaderQos_finalize(&rq);

    DDS_TopicQos tq;
    DDS_TopicQos_initialize(&tq);
    ASSERT_EQ(DDS_Topic_get_qos(e.topic, &tq), DDS_RETCODE_OK);
    // The topic's lifespan is expected in group 16, with its 3 seconds in word 0.
    tq.lifespan.duration = DDS_Duration_t{3, 0};
    ASSERT_EQ(DDS_Topic_set_qos(e.topic, &tq), DDS_RETCODE_OK);
    ASSERT_EQ(collecting_.pushesTo(topic, 16).size(), 1u);
    EXPECT_EQ(collecting_.pushesTo(topic, 16)[0].words[0], 3);
    DDS_TopicQos_finalize(&tq);

    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    ASSERT_EQ(DDS_Publisher_get_qos(e.publisher, &pq), DDS_RETCODE_OK);
    // Makes room for one partition name. The string put into the slot is a heap copy which the
    // sequence owns and frees with the QoS.
    ASSERT_TRUE(DDS_StringSeq_set_length(&pq.partition.name, 1));
    *DDS_StringSeq_get_reference(&pq.partition.name, 0) = DDS_String_dup("A");
    ASSERT_EQ(DDS_Publisher_set_qos(e.publisher, &pq), DDS_RETCODE_OK);
    // Group 2 carries the partition; group 3 belongs to a policy that was not touched.
    EXPECT_EQ(collecting_.pushesTo(pub, 2).size(), 1u);
    EXPECT_TRUE(collecting_.pushesTo(pub, 3).empty());
    DDS_PublisherQos_finalize(&pq);

    // With the host disabled nothing is pushed.
    OVX_Monitoring_disable();
    const int before = collecting_.pushCount();
    // The structure was finalized above and has to be initialised again before get_qos can fill
    // it.
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(e.writer, &wq), DDS_RETCODE_OK);
    // Differs from the 5 seconds set earlier, so the call does change a policy. With an equal
    // value the unchanged count would prove nothing.
    wq.deadline.period = DDS_Duration_t{6, 0};
    ASSERT_EQ(DDS_DataWriter_set_qos(e.writer, &wq), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&wq);
    EXPECT_EQ(collecting_.pushCount(), before);
}

// Goes through separate reasons for a failed enable. Each block has its own log capture, so a
// message has to come from the failure of that block.
TEST_F(MonitoringHost, EnableFailuresLeaveMonitoringOffAndReleaseTheClass) {
    {
        // The class disagrees with the core about being a shared library.
        collecting_.configure({DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE});
        LogCapture log;
        EXPECT_FALSE(OVX_Monitoring_enable(factory_));
        EXPECT_TRUE(log.contains("Core (Static), Monitoring (Shared)"));
        EXPECT_FALSE(OVX_Monitoring_is_enabled());
        // One class created and one finalized: the class had already been obtained when the
        // mismatch was found, and the failed enable released it again.
        const CollectingCounters c = collecting_.counters();
        EXPECT_EQ(c.classesCreated, 1);
        EXPECT_EQ(c.classesFinalized, 1);
    }
    {
        *OVX_MonitoringGlobals_get_instance() = nullptr;
        LogCapture log;
        // With the globals pointer cleared there is no class to use, and the message tells the
        // application which call it left out.
        EXPECT_FALSE(OVX_Monitoring_enable(factory_));
        EXPECT_TRUE(log.contains("you need to call 'OVX_Monitoring_initialize'"));
    }
    {
        // Installs the class again, so that the missing class of the block before cannot be the
        // reason for the next failure.
        collecting_.initialize();
        OVX_MonitoringProperty_t property;
        OVX_MonitoringProperty_t_initialize(&property);
        // The lowest accepted value is 1, so 0 is the first one below the limit.
        property.logging.max_logs_per_update = 0;
        LogCapture log;
        EXPECT_FALSE(OVX_Monitoring_enable_with_property(factory_, &property, nullptr));
        EXPECT_TRUE(log.contains("OVX_MonitoringLoggingProperty_t::max_logs_per_update cannot be lower than 1"));
        EXPECT_FALSE(OVX_Monitoring_enable(nullptr));
    }
}

// The class may refuse to be shut down. The host then has to stay enabled with its event hook in
// place until a later attempt is accepted.
TEST_F(MonitoringHost, ARefusedDisableKeepsTheClassAndItsEvents) {
    // The first field is the class's answer to pre-finalization: false here makes it refuse, and
    // the second configure below sets it to true.
    collecting_.configure({DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE});
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    {
        LogCapture log;
        // The function returns nothing, so the refusal is seen through the log line and the state
        // checked afterwards.
        OVX_Monitoring_disable();
        EXPECT_TRUE(log.contains("pre-finalization"));
    }
    EXPECT_TRUE(OVX_Monitoring_is_enabled());
    // The core reaches the host through this function pointer, so it must remain set for as long
    // as the class is kept.
    EXPECT_NE(PRESMonitoring_g_pushEventMetricToDdsFunction.load(), nullptr);
    // A disable for another factory changes nothing.
    OVX_Monitoring_disableI(reinterpret_cast<DDS_DomainParticipantFactory *>(&collecting_));
    // Still the one call from the refused attempt, so the disable for the other factory stopped
    // before it asked the class.
    EXPECT_EQ(collecting_.counters().preFinalizeCalls, 1);
    // From here on the class agrees, which lets both this disable and the ones in TearDown go
    // through.
    collecting_.configure({DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE});
    OVX_Monitoring_disable();
    EXPECT_FALSE(OVX_Monitoring_is_enabled());
    // Once the host is off the hook is null again, so the core has nothing to call.
    EXPECT_EQ(PRESMonitoring_g_pushEventMetricToDdsFunction.load(), nullptr);
}

TEST_F(MonitoringHost, AConcurrencyIndexBeyondTheLevelIsRefused) {
    // The fourth field is the concurrency index that the class gives out. The default level is 5,
    // so the indexes run from 0 to 4 and 5 is the first one beyond them.
    collecting_.configure({DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 5, DDS_BOOLEAN_TRUE});
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    // Serves only as a non-null address for the user resource.
    int user = 0;
    OVX_MonitoringResourceHandle handle = PRESMonitoringResourceHandle_NIL;
    LogCapture log;
    EXPECT_FALSE(OVX_Monitoring_assert_resource(&handle, nullptr, 1, "r", &user, PRESMonitoringResourceHandle_NIL,
                                                nullptr, &OVX_MONITORING_TOPIC_FORWARDER, DDS_BOOLEAN_FALSE));
    // A refused registration leaves the handle nil, so a caller cannot mistake it for a registered
    // resource.
    EXPECT_EQ(handle.resource, nullptr);
    EXPECT_TRUE(log.contains("concurrency index 5"));
}

// Each row of the table spoils one argument and keeps the others valid, so the logged message
// shows which check refused the call. The end of the test covers the blank name that is accepted.
TEST_F(MonitoringHost, AssertResourceChecksItsArguments) {
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    int user = 0;
    const DDS_GUID_t guid = {{1, 2, 3}};
    // 256 characters are too many for a resource name; the GUID given in that row does not make up
    // for it.
    const std::string longName(256, 'n');
    // A forwarder without functions. The group getter is the one that may not be missing;
    // withGroup shows that the two functions for the collection data are optional.
    const OVX_MonitoringResourceForwarder noGetter = {nullptr, nullptr, nullptr, nullptr};
    // A row names a part of the expected message and the arguments to pass. withHandle stands for
    // the address of the loop's own handle, which does not exist yet when the table is built.
    struct Case {
        const char *message;
        bool withHandle;
        const DDS_GUID_t *guid;
        const char *name;
        void *user;
        const OVX_MonitoringResourceForwarder *forwarder;
    } cases[] = {
        {"handle cannot be NULL.", false, &guid, "n", &user, &OVX_MONITORING_TOPIC_FORWARDER},
        {"user_resource cannot be NULL.", true, &guid, "n", nullptr, &OVX_MONITORING_TOPIC_FORWARDER},
        {"cannot be NULL at the same time.", true, nullptr, nullptr, &user, &OVX_MONITORING_TOPIC_FORWARDER},
        {"resource_name", true, &guid, longName.c_str(), &user, &OVX_MONITORING_TOPIC_FORWARDER},
        {"empty string.", true, nullptr, "   ", &user, &OVX_MONITORING_TOPIC_FORWARDER},
        {"forwarder cannot be NULL.", true, &guid, "n", &user, nullptr},
        {"get_metric_group_function cannot be NULL.", true, &guid, "n", &user, &noGetter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The handle and the log capture are new for each row, so no state or message carries over
        // from the row before.
        OVX_MonitoringResourceHandle handle = PRESMonitoringResourceHandle_NIL;
        LogCapture log;
        EXPECT_FALSE(OVX_Monitoring_assert_resource(c.withHandle ? &handle : nullptr, c.guid, 1, c.name, c.user,
                                                    PRESMonitoringResourceHandle_NIL, nullptr, c.forwarder,
                                                    DDS_BOOLEAN_FALSE));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    // Blank with a GUID: registered under the empty name, below the root.
    OVX_MonitoringResourceHandle handle = PRESMonitoringResourceHandle_NIL;
    ASSERT_TRUE(OVX_Monitoring_assert_resource(&handle, &guid, 1, "  \t ", &user, PRESMonitoringResourceHandle_NIL,
                                               nullptr, &OVX_MONITORING_TOPIC_FORWARDER, DDS_BOOLEAN_FALSE));
    // With this class installed, the resource pointer in a handle is the library's own record,
    // which is why it can be cast and inspected.
    const auto *r = static_cast<const CollectingResource *>(handle.resource);
    EXPECT_STREQ(r->name, "");
    // The parent passed in was nil, so a non-null parent here is the default one supplied for the
    // resource.
    EXPECT_NE(r->parent, nullptr);
}

// Deletes through a handle of another epoch while this thread holds the mutex, then uses a second
// thread to find out whether the hold has survived.
TEST_F(MonitoringHost, DeletingAStaleHandleReleasesOnlyWhatItTook) {
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    ASSERT_EQ(OVX_Monitoring_lockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr),
              OVX_MONITORING_LOCK_OK);
    // An epoch 7 ahead of the current one cannot match. The resource pointer is not a resource at
    // all, so the delete has to reject the handle by its epoch before it looks at the pointer.
    OVX_MonitoringResourceHandle stale = {&collecting_, 0, OVX_Monitoring_currentEpochI() + 7};
    OVX_Monitoring_delete_resource(stale, DDS_BOOLEAN_TRUE);
    // The caller still holds the mutex: another thread times out on it.
    std::atomic<int> other{-1};
    // The attempt is made on another thread, because the question is whether someone other than
    // the holder can get the mutex.
    std::thread t([&] {
        // 50000000 ns are 50 ms. The bounded wait lets the thread end with a timeout where an
        // unlimited one would hang the test at join.
        const DDS_Duration_t wait = {0, 50000000};
        other = OVX_Monitoring_lockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, &wait);
    });
    // The result is read after the join, when the thread has certainly stored it.
    t.join();
    EXPECT_EQ(other.load(), OVX_MONITORING_LOCK_TIMEOUT);
    // The unlock succeeds because the hold taken at the start is still there. It has to be given
    // back before the host is disabled.
    EXPECT_EQ(OVX_Monitoring_unlockI(OVX_MONITORING_LOCK_MUTEX, 0, DDS_BOOLEAN_TRUE), OVX_MONITORING_LOCK_OK);
    OVX_Monitoring_disable();
    // Without an enabled host the lock call returns at once with its own code, even though no time
    // limit was given.
    EXPECT_EQ(OVX_Monitoring_lockI(OVX_MONITORING_LOCK_EVENT, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, nullptr),
              OVX_MONITORING_LOCK_NOT_ENABLED);
}

TEST_F(MonitoringHost, LogLinesReachTheLibraryWhileItIsEnabled) {
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    // Logged before the host is enabled, so it must be missing from the count of 1 checked below.
    KLUV_Config_Logger_error(logger, "before enabling");
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    KLUV_Config_Logger_error(logger, "a forwarded line");
    // A snapshot taken by value: its index is compared with the one of a later line.
    CollectingCounters c = collecting_.counters();
    EXPECT_EQ(c.logLines, 1);
    EXPECT_NE(std::strstr(c.lastLogLine, "a forwarded line"), nullptr);
    // The index of the logging mutex has to lie between 0 and 4.
    EXPECT_LT(c.lastLogIndex, 5u);
    // One thread always uses the same logging mutex.
    OVX_Monitoring_post_log_message("again", 3, 0, nullptr, 1, 0, 0);
    EXPECT_EQ(collecting_.counters().lastLogIndex, c.lastLogIndex);
    // A verbosity change is told to the library.
    KLUV_Config_Logger_set_verbosity(logger, KLUV_Config_Logger_get_verbosity(logger));
    EXPECT_GE(collecting_.counters().loggingChanges, 1);
    OVX_Monitoring_disable();
    KLUV_Config_Logger_error(logger, "after disabling");
    OVX_Monitoring_post_log_message("after disabling", 3, 0, nullptr, 1, 0, 0);
    // The two lines are the forwarded error and the direct "again". The one before enabling and
    // both after disabling are left out.
    EXPECT_EQ(collecting_.counters().logLines, 2);
}

// Uses set_qos on the factory in place of the direct enable call: on, then off, then on with a
// setting that cannot be resolved.
TEST_F(MonitoringHost, TheFactoryQosEnablesAndDisablesTheHost) {
    Entities e = makeEntities();
    ASSERT_NE(e.participant, nullptr);
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory_, &qos), DDS_RETCODE_OK);
    qos.monitoring.enable = DDS_BOOLEAN_TRUE;
    qos.monitoring.distribution_settings.event_settings.concurrency_level = 3;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
    EXPECT_TRUE(OVX_Monitoring_is_enabled());
    // The participant existed before the QoS was set, so this way of enabling also registers
    // existing entities.
    EXPECT_NE(collecting_.find(OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT,
                               DDS_DomainParticipant_as_entity(e.participant)),
              nullptr);
    qos.monitoring.enable = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
    EXPECT_FALSE(OVX_Monitoring_is_enabled());
    // Switching the policy off releases the class, as a direct disable does.
    EXPECT_EQ(collecting_.counters().classesFinalized, 1);
    // A profile name the factory cannot resolve leaves the host off.
    qos.monitoring.enable = DDS_BOOLEAN_TRUE;
    // A profile is named as library and profile joined by "::". This name has no such separator,
    // so it cannot be split and set_qos fails with the field's name in the log.
    qos.monitoring.distribution_settings.publisher_qos_profile_name = DDS_String_dup("NoSeparator");
    {
        LogCapture log;
        EXPECT_NE(DDS_DomainParticipantFactory_set_qos(factory_, &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("distribution_settings.publisher_qos_profile_name"));
    }
    EXPECT_FALSE(OVX_Monitoring_is_enabled());
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    // Puts the default QoS on the factory, so the test does not leave its own monitoring settings
    // there.
    DDS_DomainParticipantFactoryQos defaults;
    DDS_DomainParticipantFactoryQos_initialize(&defaults);
    DDS_DomainParticipantFactory_set_qos(factory_, &defaults);
    DDS_DomainParticipantFactoryQos_finalize(&defaults);
}

// The indexes of a kind's groups (the transport statistics aside).
struct KindGroups {
    // The resource kind, compared with the kind of the recorded resources.
    DDS_UnsignedLong kind;
    // The groups that a collection pass must deliver for this kind; the indexes left out must stay
    // uncollected.
    std::vector<DDS_UnsignedLong> indexes;
};

// Lists the indexes from one bound to the other, both included, without the exceptions: range(0,
// 8, {5}) gives 0 to 4 and 6 to 8. If from is greater than to, the list is empty.
std::vector<DDS_UnsignedLong> range(DDS_UnsignedLong from, DDS_UnsignedLong to,
                                    std::initializer_list<DDS_UnsignedLong> except = {}) {
    std::vector<DDS_UnsignedLong> out;
    for (DDS_UnsignedLong i = from; i <= to; ++i) {
        if (std::find(except.begin(), except.end(), i) == except.end()) {
            out.push_back(i);
        }
    }
    return out;
}

// Compares one collection pass with a table of the groups of each kind. A group added to or
// removed from a kind has to be changed in this table too.
TEST_F(MonitoringHost, EveryGroupOfEveryKindIsCollected) {
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const KindGroups kinds[] = {
        {OVX_MONITORING_RESOURCE_CLASS_KIND_DOMAIN_PARTICIPANT, range(0, 39, {7, 12, 13, 15, 17, 19, 21, 22})},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE, range(0, 3)},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_TOPIC, range(0, 19, {13})},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_PUBLISHER, range(0, 8, {5})},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_SUBSCRIBER, range(0, 6)},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_WRITER, range(0, 54, {4, 17, 28, 30, 47, 48, 50, 51, 53})},
        {OVX_MONITORING_RESOURCE_CLASS_KIND_DATA_READER, range(0, 49, {6, 17, 27, 29, 44, 45, 47, 48})},
    };
    // A single pass, so groups that need an earlier reading to compare with, such as the transport
    // statistics, cannot be expected from it.
    EXPECT_GT(collecting_.collectAll(), 0);
    for (const KindGroups &k : kinds) {
        SCOPED_TRACE(k.kind);
        const CollectingResource *r = nullptr;
        for (int i = 0; i < collecting_.resourceCount() && r == nullptr; ++i) {
            // Takes the first resource of the kind. Deleted ones need no check, since this test
            // deletes nothing before the search.
            r = collecting_.resource(i)->kind == k.kind ? collecting_.resource(i) : nullptr;
        }
        ASSERT_NE(r, nullptr);
        // Checks groups 0 to 56 in both directions: a listed group that is missing fails, and so
        // does a collected group that is not listed. The bound leaves out transport groups such as
        // 60 and 69.
        for (DDS_UnsignedLong g = 0; g < 57; ++g) {
            const bool expected = std::find(k.indexes.begin(), k.indexes.end(), g) != k.indexes.end();
            EXPECT_EQ(r->collected[g] != 0, expected) << "group " << g;
        }
    }
}

TEST_F(MonitoringHost, TypeGroupsCarryTheRegisteredTypesObject) {
    Entities e = makeEntities();
    ASSERT_NE(e.participant, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *type = nullptr;
    for (int i = 0; i < collecting_.resourceCount() && type == nullptr; ++i) {
        const CollectingResource *r = collecting_.resource(i);
        // The test has no user resource pointer for a type, so it searches by kind and liveness
        // where other tests use find.
        type = r->kind == OVX_MONITORING_RESOURCE_CLASS_KIND_TYPE && !r->deleted ? r : nullptr;
    }
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(textGroup(type, 3), "Text");
    // Builds the expected type object from the string type code, the type that makeEntities
    // registers under the name "Text".
    DDS_TypeObject *object = DDS_TypeObject_create_from_typecode(&DDS_String_g_tc);
    ASSERT_NE(object, nullptr);
    auto octets = [this, type](DDS_UnsignedLong index) {
        // The octets are copied one by one inside the callback, because the sequence goes back to
        // the host when withGroup returns. A refused group gives an empty vector.
        std::vector<DDS_Octet> out;
        withGroup(type, index, [&out](const void *value) {
            auto *seq = const_cast<DDS_OctetSeq *>(static_cast<const DDS_OctetSeq *>(value));
            for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(seq); ++i) {
                out.push_back(*DDS_OctetSeq_get_reference(seq, i));
            }
        });
        return out;
    };
    DDS_Octet hash[14];
    ASSERT_TRUE(DDS_TypeObject_get_equivalence_hash(object, hash));
    // The expected identifier is 16 bytes long: the leading 0xF2, the 14 bytes of the equivalence
    // hash and a closing 0.
    std::vector<DDS_Octet> id = {0xF2};
    id.insert(id.end(), hash, hash + 14);
    id.push_back(0);
    EXPECT_EQ(octets(1), id);
    // The serialized object reads back as the type's own.
    const std::vector<DDS_Octet> serialized = octets(2);
    // The size is compared before the bytes are parsed, so a truncated group stops the test here.
    ASSERT_EQ(serialized.size(), DDS_TypeObject_get_serialized_size(object));
    DDS_TypeObjectFactory *objects = DDS_TypeObjectFactory_new();
    DDS_TypeObject *read = DDS_TypeObjectFactory_create_typeobject_from_serialize_buffer(
        objects, reinterpret_cast<const char *>(serialized.data()), static_cast<DDS_UnsignedLong>(serialized.size()));
    ASSERT_NE(read, nullptr);
    // Compares the parsed object with the expected one as types, beyond the equal sizes checked
    // above.
    EXPECT_TRUE(DDS_TypeObject_equal(read, object));
    // The object that was read goes back to the factory that made it, so it has to be deleted
    // before that factory is.
    DDS_TypeObjectFactory_delete_typeobject(objects, read);
    DDS_TypeObjectFactory_delete(objects);
    DDS_TypeObject_delete(object);
}

// Checks groups whose content comes from the participant's announcements and transports, and the
// filter group on a filtered and a plain reader.
TEST_F(MonitoringHost, CoreGroupsCarryWhatTheEntitiesAnnounce) {
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    // One parameter, which replaces %0 in the filter expression. Its inner quotes are part of the
    // value, as the filter needs a string literal.
    DDS_StringSeq_ensure_length(&parameters, 1, 1);
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'b'");
    DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
        e.participant, "Filtered", e.topic, "value > %0", &parameters);
    // Finalized right after the creation: the topic has its own copy of the parameters, and the
    // filter group still shows 'b' further down.
    DDS_StringSeq_finalize(&parameters);
    ASSERT_NE(cft, nullptr);
    DDS_DataReader *filtered = DDS_Subscriber_create_datareader(
        e.subscriber, DDS_ContentFilteredTopic_as_topicdescription(cft), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(filtered, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *dp = of(e.participant);
    const CollectingResource *dw = of(e.writer);
    const CollectingResource *dr = of(e.reader);
    const CollectingResource *dfr = of(filtered);
    ASSERT_TRUE(dp != nullptr && dw != nullptr && dr != nullptr && dfr != nullptr);

    EXPECT_NE(textGroup(dp, 3), "");
    DDS_UnsignedLong protocol = 0;
    ASSERT_TRUE(group(dp, 31, &protocol));
    // The group holds the bytes 02 05 01 fe in this order. Read as an integer on a little-endian
    // machine they give 0xfe010502, which is what the swap makes of the constant.
    EXPECT_EQ(protocol, __builtin_bswap32(0x020501feu));  // protocol 2.5, this vendor's id
    DDS_UnsignedLong builtin = 0;
    ASSERT_TRUE(group(dp, 32, &builtin));
    // Three announcers and three detectors are six bits, so the mask is 0x3f. Further bits may be
    // set and are ignored.
    EXPECT_EQ(builtin & 0x3fu, 0x3fu);  // participant, publication and subscription announcers and detectors

    // The endpoints are reached on the participant's default unicast
    // locators: the same list in all three groups.
    auto locators = [this](const CollectingResource *r, DDS_UnsignedLong index) {
        // Copies the locators out while the sequence is on loan. A refused group gives an empty
        // list, which the checks below notice.
        std::vector<DDS_Locator_t> out;
        withGroup(r, index, [&out](const void *value) {
            const auto *seq = static_cast<const DDS_LocatorSeq *>(value);
            for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(seq); ++i) {
                out.push_back(*DDS_LocatorSeq_get_reference(const_cast<DDS_LocatorSeq *>(seq), i));
            }
        });
        return out;
    };
    const std::vector<DDS_Locator_t> unicast = locators(dp, 33);
    // Fatal, because the next line reads the first element.
    ASSERT_FALSE(unicast.empty());
    EXPECT_NE(unicast[0].port, 0u);
    for (const auto &other : {locators(dw, 45), locators(dr, 40)}) {
        // Fatal as well, because the loop uses one index for both lists.
        ASSERT_EQ(other.size(), unicast.size());
        for (std::size_t i = 0; i < other.size(); ++i) {
            // Kind, port and address are compared one at a time, so a failure shows which part
            // differs.
            EXPECT_EQ(other[i].kind, unicast[i].kind);
            EXPECT_EQ(other[i].port, unicast[i].port);
            EXPECT_EQ(std::memcmp(other[i].address, unicast[i].address, sizeof other[i].address), 0);
        }
    }
    EXPECT_FALSE(locators(dp, 34).empty());
    // Filled inside the callback and checked after it: the size check in the loop would also pass
    // if the list were empty.
    DDS_Long transports = 0;
    ASSERT_TRUE(withGroup(dp, 36, [&transports](const void *value) {
        const auto *seq = static_cast<const DDS_TransportInfoSeq *>(value);
        transports = DDS_TransportInfoSeq_get_length(seq);
        for (DDS_Long i = 0; i < transports; ++i) {
            EXPECT_GT(DDS_TransportInfoSeq_get_reference(const_cast<DDS_TransportInfoSeq *>(seq), i)->message_size_max,
                      0);
        }
    }));
    EXPECT_GT(transports, 0);
    DDS_UnsignedLong maxSize = 0;
    ASSERT_TRUE(group(dw, 44, &maxSize));
    EXPECT_GT(maxSize, 0u);

    // A reader of a filtered topic shows its filter, with its own copies of
    // the strings; a plain reader shows none.
    ASSERT_TRUE(withGroup(dfr, 42, [](const void *value) {
        const auto *cf = static_cast<const DDS_ContentFilterProperty_t *>(value);
        EXPECT_STREQ(cf->content_filter_topic_name, "Filtered");
        EXPECT_STREQ(cf->related_topic_name, "Watched");
        EXPECT_STREQ(cf->filter_expression, "value > %0");
        // A fatal check inside a lambda leaves only the lambda. That is enough here, as it
        // protects the access to element 0 on the next line.
        ASSERT_EQ(DDS_StringSeq_get_length(&cf->expression_parameters), 1);
        EXPECT_STREQ(DDS_StringSeq_get(&cf->expression_parameters, 0), "'b'");
    }));
    ASSERT_TRUE(withGroup(dr, 42, [](const void *value) {
        const auto *cf = static_cast<const DDS_ContentFilterProperty_t *>(value);
        // An unset expression may appear as a null pointer or as an empty string; both mean that
        // the reader has no filter.
        EXPECT_TRUE(cf->filter_expression == nullptr || cf->filter_expression[0] == '\0');
        EXPECT_EQ(DDS_StringSeq_get_length(&cf->expression_parameters), 0);
    }));
    // The reader goes before the filtered topic, because a topic that a reader still uses cannot
    // be deleted.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(e.subscriber, filtered), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(e.participant, cft), DDS_RETCODE_OK);
}

// Whether a group's value is the entity's own and not all zero.
template <typename T>
bool sameAndCounted(const T &group, const T &own) {
    // Equality alone would also hold while nothing has been counted on either side, so a value
    // that is all zero does not pass. The comparison is bytewise and therefore meant for plain
    // counter structures.
    static const T none{};
    return std::memcmp(&group, &own, sizeof(T)) == 0 && std::memcmp(&group, &none, sizeof(T)) != 0;
}

// Adds a reader announced from outside to the local pair and writes three samples, then compares
// the groups with the status that the entities return themselves.
TEST_F(MonitoringHost, CountsIncludeRemoteReadersAndWrittenSamples) {
    Entities e = makeEntities();
    ASSERT_NE(e.reader, nullptr);
    ASSERT_TRUE(OVX_Monitoring_enable(factory_));
    const CollectingResource *dw = of(e.writer);
    const CollectingResource *dr = of(e.reader);
    ASSERT_TRUE(dw != nullptr && dr != nullptr);
    // A reader of another process, announced with one loopback locator,
    // besides the local one.
    ASSERT_TRUE(assertRemoteReader(e.participant, "Watched", {7411}));
    DDS_PublicationMatchedStatus matched{};
    // Two matches are expected, the local reader and the announced one. The wait allows for the
    // announcement being processed later.
    EXPECT_TRUE(ddstest::waitFor([&] { return group(dw, 5, &matched) && matched.current_count == 2; }));
    // Read after the wait has seen 2, so both readings describe the settled state.
    DDS_PublicationMatchedStatus own{};
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(e.writer, &own), DDS_RETCODE_OK);
    EXPECT_EQ(own.current_count, matched.current_count);

    for (const char *text : {"a", "b", "c"}) {
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(e.writer), text, &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }
    // The cache groups are what the entities report of themselves, once
    // the samples are in.
    EXPECT_TRUE(ddstest::waitFor([&] {
        // Both structures are fresh on each attempt and filled one right after the other. If a
        // counter moves between the two readings they differ, and the next attempt compares again.
        DDS_DataWriterCacheStatus value{};
        DDS_DataWriterCacheStatus self{};
        return group(dw, 49, &value) && DDS_DataWriter_get_datawriter_cache_status(e.writer, &self) == DDS_RETCODE_OK &&
               sameAndCounted(value, self);
    }));
    EXPECT_TRUE(ddstest::waitFor([&] {
        // The same comparison on the reading side, where samples arrive some time after they were
        // written.
        DDS_DataReaderCacheStatus value{};
        DDS_DataReaderCacheStatus self{};
        return group(dr, 46, &value) && DDS_DataReader_get_datareader_cache_status(e.reader, &self) == DDS_RETCODE_OK &&
               sameAndCounted(value, self);
    }));
}

// Covers defaults, the two kinds of copy and equality first, and then the derivation of a property
// from a monitoring policy, with a table of accepted and refused policies.
TEST(MonitoringProperty, ValueOperationsAndDerivation) {
    OVX_MonitoringProperty_t a;
    OVX_MonitoringProperty_t_initialize(&a);
    EXPECT_EQ(a.domain_id, 2);
    EXPECT_EQ(a.event.concurrency_level, 5u);
    EXPECT_EQ(a.logging.max_historical_logs, 128u);
    EXPECT_EQ(a.command_dispatcher.duration_c.sec, 15);
    EXPECT_TRUE(OVX_MonitoringProperty_t_equals(&a, &OVX_MonitoringProperty_t_DEFAULT));

    // An owning copy has QoS objects of its own; a shallow one shares them.
    a.event.writer_qos = static_cast<DDS_DataWriterQos *>(std::calloc(1, sizeof(DDS_DataWriterQos)));
    DDS_DataWriterQos_initialize(a.event.writer_qos);
    OVX_MonitoringProperty_t owned;
    OVX_MonitoringProperty_t_initialize(&owned);
    // With false as the last argument the copy duplicates the QoS objects. The pointers then
    // differ while the properties still count as equal, so equality looks at the QoS content.
    ASSERT_NE(OVX_MonitoringProperty_t_copy_ex(&owned, &a, DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_NE(owned.event.writer_qos, a.event.writer_qos);
    EXPECT_TRUE(OVX_MonitoringProperty_t_equals(&owned, &a));
    OVX_MonitoringProperty_t shallow;
    OVX_MonitoringProperty_t_initialize(&shallow);
    ASSERT_NE(OVX_MonitoringProperty_t_copy(&shallow, &a), nullptr);
    EXPECT_EQ(shallow.event.writer_qos, a.event.writer_qos);
    // Plain finalize leaves the shared QoS object alone. The next line still reads it through a,
    // which would fail if the shallow copy had freed it.
    OVX_MonitoringProperty_t_finalize(&shallow);
    EXPECT_EQ(a.event.writer_qos->history.depth, owned.event.writer_qos->history.depth);
    // One differing scalar is enough to make the two properties unequal.
    owned.event.aux_value_a = 4;
    EXPECT_FALSE(OVX_MonitoringProperty_t_equals(&owned, &a));
    // The counterpart of the owning copy: it frees the QoS objects that the copy duplicated.
    OVX_MonitoringProperty_t_finalize_ex(&owned, DDS_BOOLEAN_FALSE);
    // The test allocated this object itself, and plain finalize does not free it. It is therefore
    // released by hand and its pointer cleared before the property is finalized.
    DDS_DataWriterQos_finalize(a.event.writer_qos);
    std::free(a.event.writer_qos);
    a.event.writer_qos = nullptr;
    OVX_MonitoringProperty_t_finalize(&a);

    DDS_MonitoringQosPolicy policy;
    DDS_MonitoringQosPolicy_initialize(&policy);
    // A row changes a fresh policy through its function and says whether the derivation succeeds,
    // or which text the log must contain if it does not. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct Case {
        const char *what;
        void (*change)(DDS_MonitoringQosPolicy *);
        bool ok;
        const char *message;
    } cases[] = {
        {"defaults", [](DDS_MonitoringQosPolicy *) {}, true, nullptr},
        {"largest history",
         [](DDS_MonitoringQosPolicy *p) {
             // 2147483647 is the largest value a signed 32-bit number can hold and is still
             // accepted; the next row is one higher and refused.
             p->distribution_settings.logging_settings.max_historical_logs = 2147483647u;
         },
         true, nullptr},
        {"history too large",
         [](DDS_MonitoringQosPolicy *p) {
             p->distribution_settings.logging_settings.max_historical_logs = 2147483648u;
         },
         false, "max_historical_logs 2147483648"},
        {"no dedicated participant",
         [](DDS_MonitoringQosPolicy *p) { p->distribution_settings.dedicated_participant.enable = DDS_BOOLEAN_FALSE; },
         false, "dedicated Participant"},
        {"profile without library",
         [](DDS_MonitoringQosPolicy *p) {
             // The name lacks the library part in front of "::", so the derivation refuses it and
             // reports the field.
             DDS_String_replace(&p->distribution_settings.event_settings.datawriter_qos_profile_name, "Profile");
         },
         false, "event_settings.datawriter_qos_profile_name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_MonitoringQosPolicy changed;
        DDS_MonitoringQosPolicy_initialize(&changed);
        // Each row works on its own copy of the untouched defaults, so the changes do not add up.
        DDS_MonitoringQosPolicy_copy(&changed, &policy);
        c.change(&changed);
        // Set for all rows, so the accepted ones can show that the name is carried over.
        // Finalizing the policy frees the string.
        changed.application_name = DDS_String_dup("app");
        OVX_MonitoringProperty_t derived;
        OVX_MonitoringProperty_t_initialize(&derived);
        LogCapture log;
        // The comparison turns the DDS boolean into a bool that can be checked against the row's
        // expectation.
        EXPECT_EQ(OVX_MonitoringProperty_fromMonitoringQosPolicy(&derived, &changed, nullptr) != DDS_BOOLEAN_FALSE,
                  c.ok);
        if (c.ok) {
            EXPECT_STREQ(derived.application_name, "app");
            EXPECT_EQ(derived.logging.max_historical_logs,
                      changed.distribution_settings.logging_settings.max_historical_logs);
        } else {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        // Also runs after a refused derivation, which must therefore leave the property in a state
        // that can be finalized.
        OVX_MonitoringProperty_t_finalize_ex(&derived, DDS_BOOLEAN_FALSE);
        DDS_MonitoringQosPolicy_finalize(&changed);
    }
    DDS_MonitoringQosPolicy_finalize(&policy);
}

}  // namespace

namespace {

// A provider reading only the given document (no builtin or user profiles).
DDS_QosProvider *providerOf(const char *document) {
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    // The document goes in as an element of the string profile list, next to the three switches
    // that shut out the other sources.
    DDS_StringSeq_addElement(&policy.string_profile, document);
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    // The policy can be finalized as soon as the provider is built, since the provider is used
    // after this by the caller, who also has to delete it.
    DDS_ProfileQosPolicy_finalize(&policy);
    return provider;
}

// One profile supplies participant, publisher and writer QoS, and each of the three named fields
// must pick its own part of it. A second derivation then fails on a missing profile.
TEST(MonitoringProperty, NamedProfilesGiveTheirQos) {
    DDS_QosProvider *provider = providerOf(
        "<dds><qos_library name=\"Mon\"><qos_profile name=\"Telemetry\">"
        "<participant_qos><participant_name><name>collector</name></participant_name></participant_qos>"
        "<publisher_qos><partition><name><element>telemetry</element></name></partition></publisher_qos>"
        "<datawriter_qos><history><depth>7</depth></history></datawriter_qos>"
        "</qos_profile></qos_library></dds>");
    ASSERT_NE(provider, nullptr);
    DDS_MonitoringQosPolicy policy;
    DDS_MonitoringQosPolicy_initialize(&policy);
    // A reference into policy, so the changes made through it are part of what the derivation
    // reads.
    DDS_MonitoringDistributionSettings &d = policy.distribution_settings;
    // Library and profile as named in the document above: "Mon" and "Telemetry".
    DDS_String_replace(&d.publisher_qos_profile_name, "Mon::Telemetry");
    DDS_String_replace(&d.dedicated_participant.participant_qos_profile_name, "Mon::Telemetry");
    DDS_String_replace(&d.periodic_settings.datawriter_qos_profile_name, "Mon::Telemetry");
    OVX_MonitoringProperty_t derived;
    OVX_MonitoringProperty_t_initialize(&derived);
    ASSERT_TRUE(OVX_MonitoringProperty_fromMonitoringQosPolicy(&derived, &policy, provider));
    ASSERT_NE(derived.publisher_qos, nullptr);
    // Fatal, because the next line reads element 0. The partition, the participant name and the
    // depth of 7 are the values written in the document.
    ASSERT_EQ(DDS_StringSeq_get_length(&derived.publisher_qos->partition.name), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&derived.publisher_qos->partition.name, 0), "telemetry");
    ASSERT_NE(derived.participant_qos, nullptr);
    EXPECT_STREQ(derived.participant_qos->participant_name.name, "collector");
    ASSERT_NE(derived.periodic.writer_qos, nullptr);
    EXPECT_EQ(derived.periodic.writer_qos->history.depth, 7);
    EXPECT_EQ(derived.event.writer_qos, nullptr);  // no profile named
    // The derived QoS objects belong to the property, so the owning form of finalize is needed to
    // free them.
    OVX_MonitoringProperty_t_finalize_ex(&derived, DDS_BOOLEAN_FALSE);

    // A profile the provider does not have fails with its field; nothing
    // resolved before it stays behind.
    DDS_String_replace(&d.logging_settings.datawriter_qos_profile_name, "Mon::Missing");
    // Initialised again after the finalize above. The earlier profile names are still set in the
    // policy, so the derivation has profiles it can resolve besides the missing one.
    OVX_MonitoringProperty_t_initialize(&derived);
    LogCapture log;
    EXPECT_FALSE(OVX_MonitoringProperty_fromMonitoringQosPolicy(&derived, &policy, provider));
    EXPECT_TRUE(log.contains("logging_settings.datawriter_qos_profile_name")) << log.all();
    // The publisher profile does exist, yet its QoS must not be left in the property after the
    // failure.
    EXPECT_EQ(derived.publisher_qos, nullptr);
    OVX_MonitoringProperty_t_finalize_ex(&derived, DDS_BOOLEAN_FALSE);
    DDS_MonitoringQosPolicy_finalize(&policy);
    DDS_QosProvider_delete(provider);
}

}  // namespace
