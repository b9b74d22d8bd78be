// The service-request endpoints of a participant and the listener of its
// reader: which participants have them, under which ids, and how requests
// are dispatched, kept for a later event, removed and copied to the
// application's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/reda/Result.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_qos_property.h"
#include "builtinchannel/ChannelTestSupport.h"
#include "src/builtinchannel/BuiltinListeners.h"
#include "src/builtinchannel/BuiltinRecord.h"
#include "src/builtinchannel/GenericMessageListener.h"
#include "src/builtinchannel/GenericMessageEndpoints.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/builtinchannel/ServiceRequestChannel.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "core/pres/channel/VendorBuiltinMask.h"
#include "src/builtinchannel/BuiltinSubscriber.h"
#include "support/HeadAccess.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "security/SecurityFixture.h"
#include "support/LogCapture.h"
#include "support/Fixture.h"

namespace {

// Checks which participants own the service-request endpoints and what becomes of a request after
// it arrives. Dispatch tests feed requests in with receive(), mostly count them in a fake
// dispatcher, and look with held() at what the internal and the application's readers keep.
// Further tests write serialized samples between participants, or check the secure and generic
// message endpoints and the vendor bit mask. The dispatcher is a plain function pointer, so its
// counts and answers are globals under g_mutex: SetUp clears them, and TearDown takes the fake out
// before it deletes the participants.
constexpr DDS_DomainId_t kDomain = 75;

// The key hash of an entity's handle holds its 16-octet GUID, whose last four octets are the
// object id. They are joined most significant first, so 00 02 00 87 gives 0x00020087 whatever the
// byte order of the host.
std::uint32_t objectIdOf(DDS_Entity *entity) {
    const DDS_InstanceHandle_t h = DDS_Entity_get_instance_handle(entity);
    const unsigned char *v = h.key_hash.value + 12;
    return (std::uint32_t{v[0]} << 24) | (std::uint32_t{v[1]} << 16) | (std::uint32_t{v[2]} << 8) | v[3];
}

// The fake dispatch: counts each request (by the last octet of its
// instance id) and answers out of resources for the ones marked so.
std::mutex g_mutex;
// Keyed by one octet, so only the ids 0 to 255 can be told apart.
std::map<int, int> g_dispatched;
// An id without an entry here is answered with PRES_RETCODE_OK.
std::map<int, std::uint32_t> g_answers;

// Counts the request before looking up its answer, so refused and failed attempts count too. That
// is how a test sees a kept request being tried again.
std::uint32_t fakeDispatch(DDS_DomainParticipant *, const DDS_ServiceRequest *request, const DDS_SampleInfo *,
                           REDAWorker *) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const int id = request->instance_id.value[15];
    ++g_dispatched[id];
    auto it = g_answers.find(id);
    return it != g_answers.end() ? it->second : PRES_RETCODE_OK;
}

class ServiceRequestChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The maps outlive the fixture, so counts and answers of an earlier test would otherwise
        // carry over into this one.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_dispatched.clear();
        g_answers.clear();
    }
    void TearDown() override {
        // The fake goes first, so nothing that happens during the deletions below is counted by
        // it.
        DDS_ServiceRequestChannel_setDispatcherI(nullptr);
        for (DDS_DomainParticipant *p : participants_) {
            // A participant can be deleted only once its contained entities are gone, and the
            // factory can be finalized only once no participant is left, so these three steps keep
            // their order.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Starts from the factory's default QoS and changes nothing but the channel mask, so
    // participants made here differ only in channels and domain. One that was made is noted for
    // TearDown; on failure the caller gets null and has to check it.
    DDS_DomainParticipant *make(DDS_UnsignedLong channels, DDS_DomainId_t domain = kDomain) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        qos.discovery_config.enabled_builtin_channels = channels;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }

    static DDS_DataReader *internalReader(DDS_DomainParticipant *p) { return DDS_ServiceRequestChannel_readerI(p); }

    // Hands a request to the channel's receiving side directly, so no second participant is
    // needed. The instance id differs from call to call only in its last octet: each id up to 255
    // is an instance of its own, while 256 would wrap to 0. The sender GUID is the same each time.
    // Callers check counts and readers right after the call without waiting, so they rely on the
    // request being dealt with by the time receiveI returns.
    static void receive(DDS_DomainParticipant *p, int id, DDS_Long serviceId = 7) {
        DDS_ServiceRequest request{};
        ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
        request.service_id = serviceId;
        request.instance_id.value[0] = 0x42;
        request.instance_id.value[15] = static_cast<DDS_Octet>(id);
        DDS_GUID_t sender{};
        sender.value[0] = 0x0A;
        sender.value[15] = 0xC1;
        DDS_ServiceRequestChannel_receiveI(p, &sender, &request, PRES_PS_CHANGE_WRITE, nullptr);
        DDS_ServiceRequest_finalize(&request);
    }

    // The fake dispatch from now on, answering out of resources for one
    // request and failing another.
    static void fakeDispatchRefusing(int outOfResources, int failed) {
        DDS_ServiceRequestChannel_setDispatcherI(&fakeDispatch);
        std::lock_guard<std::mutex> lock(g_mutex);
        // The two answers end differently: out of resources keeps the request in the internal
        // reader for a later event, while an error removes it.
        g_answers[outOfResources] = PRES_RETCODE_OUT_OF_RESOURCES;
        g_answers[failed] = PRES_RETCODE_ERROR;
    }

    // Looking up an id that was never dispatched inserts a 0 for it, so even this read changes the
    // map and needs the lock.
    static int dispatched(int id) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_dispatched[id];
    }

    // The requests (by last instance-id octet) the reader holds, and how
    // many of its samples are not read yet.
    static std::map<int, int> held(DDS_DataReader *reader, bool take) {
        // Counts samples of any state, so those an earlier call has read count again. Reading
        // leaves the reader as it was, which suits the internal reader between two events; taking
        // empties it, so that the next call shows only what came later.
        std::map<int, int> out;
        DDS_ServiceRequestSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_ServiceRequestDataReader *r = DDS_ServiceRequestDataReader_narrow(reader);
        const DDS_ReturnCode_t rc =
            take ? DDS_ServiceRequestDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE)
                 : DDS_ServiceRequestDataReader_read(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
        // Any other result, DDS_RETCODE_NO_DATA among them, leaves the map empty, which is what
        // callers expect of a drained reader.
        if (rc == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_ServiceRequestSeq_get_length(&data); ++i) {
                ++out[DDS_ServiceRequestSeq_get_reference(&data, i)->instance_id.value[15]];
            }
            EXPECT_EQ(DDS_ServiceRequestDataReader_return_loan(r, &data, &infos), DDS_RETCODE_OK);
        }
        DDS_ServiceRequestSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        return out;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Holds what TearDown still has to delete, in the order of creation. A test that deletes a
    // participant itself must take it out of here, or it would be deleted twice.
    std::vector<DDS_DomainParticipant *> participants_;
};

TEST_F(ServiceRequestChannelTest, TheReaderFollowsTheEnabledChannelsWithItsFixedId) {
    DDS_DomainParticipant *with = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    DDS_DomainParticipant *without = make(DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    DDS_DataReader *reader = internalReader(with);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(objectIdOf(DDS_DataReader_as_entity(reader)), 0x00020087u);
    EXPECT_EQ(internalReader(without), nullptr);
    // The reader has a subscriber of its own: enabling does not make the
    // application's builtin subscriber, which comes when first asked for.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_group_countI(with, true), 1);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_group_countI(without, true), 0);
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(with);
    ASSERT_NE(builtin, nullptr);
    EXPECT_NE(DDS_DataReader_get_subscriber(reader), builtin);
    // The count went from 1 to 2 only because the builtin subscriber was asked for above; the
    // first one counted is the internal reader's own.
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_group_countI(with, true), 2);
}

// The counting callback is a lambda without captures, as a C listener needs, so its counter has to
// be global. It is atomic because the test's thread polls it while the callback may run on
// another.
std::atomic<int> g_dataAvailable{0};

// The builtin readers' listeners take every status (the ones they do not
// act on through callbacks that do nothing), and the meta subscriber's
// data-on-readers callback hands data to each reader's own listener.
TEST_F(ServiceRequestChannelTest, BuiltinListenersTakeEveryStatusAndDataOnReadersReachesTheReaders) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    DDS_DataReader *internal = internalReader(p);
    ASSERT_NE(internal, nullptr);
    const DDS_DataReaderListener l = DDS_DataReader_get_listener(internal);
    EXPECT_EQ(l.on_data_available, &DDS_ServiceRequestChannel_onDataAvailable);
    EXPECT_EQ(l.on_subscription_matched, &DDS_ServiceRequestChannel_onSubscriptionMatched);
    // The third table is the reader part embedded in the builtin subscriber's listener, so all
    // three can be checked through the same pointer type.
    for (const DDS_DataReaderListener *table : {&DDS_SERVICE_REQUEST_SUBSCRIPTION_LISTENER_GLOBAL,
                                                &DDS_PARTICIPANT_GENERIC_MESSAGE_SUBSCRIPTION_LISTENER_GLOBAL,
                                                &DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL.as_datareaderlistener}) {
        EXPECT_TRUE(table->on_requested_deadline_missed != nullptr && table->on_requested_incompatible_qos != nullptr &&
                    table->on_sample_rejected != nullptr && table->on_liveliness_changed != nullptr &&
                    table->on_data_available != nullptr && table->on_subscription_matched != nullptr &&
                    table->on_sample_lost != nullptr);
    }
    EXPECT_EQ(DDS_BUILTIN_SUBSCRIBER_LISTENER_GLOBAL.on_data_on_readers, &DDS_Builtin_onDataOnReaders);
    const DDS_SubscriberListener meta = DDS_Subscriber_get_listener(DDS_DataReader_get_subscriber(internal));
    EXPECT_EQ(meta.on_data_on_readers, &DDS_Builtin_onDataOnReaders);

    // An ordinary topic with one counting reader makes the effect of the data-on-readers callback
    // visible: the test calls it by hand below and compares the counter.
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Notified", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr,
                                                          DDS_STATUS_MASK_NONE);
    ASSERT_NE(topic, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReaderListener counting = DDS_DataReaderListener_INITIALIZER;
    counting.on_data_available = [](void *, DDS_DataReader *) { ++g_dataAvailable; };
    // The counter is global, so a repeated run of this test in one process would otherwise start
    // from the last count.
    g_dataAvailable = 0;
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                               &DDS_DATAREADER_QOS_DEFAULT, &counting, DDS_DATA_AVAILABLE_STATUS),
              nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
        DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE), topic,
        &DDS_DATAWRITER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(writer), "x", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // Lets the notification of the write itself arrive before the count is noted. The wait gives
    // up after five seconds, and the check on the count below then fails the test.
    ddstest::waitFor([] { return g_dataAvailable.load() != 0; }, std::chrono::seconds(5));
    const int before = g_dataAvailable.load();
    ASSERT_GE(before, 1);
    LogCapture log;
    DDS_Builtin_onDataOnReaders(nullptr, subscriber);
    // The counting callback never reads, so "x" is still waiting when the callback is called by
    // hand. With a single reader in the subscriber, that makes exactly one more call.
    EXPECT_EQ(g_dataAvailable.load(), before + 1);
    EXPECT_TRUE(log.contains("on_data_on_readers not supported for the builtin subscriber"));
}

// The channel's writer sits on the builtin publisher with the fixed id the
// senders of requests are known by; the record's lookups find the
// endpoints by the external topic name.
TEST_F(ServiceRequestChannelTest, TheWriterAndTheRecordOfTheChannel) {
    DDS_DomainParticipant *with = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    DDS_DomainParticipant *without = make(DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    DDS_DataWriter *writer = DDS_ServiceRequestChannel_writerI(with);
    ASSERT_NE(writer, nullptr);
    // Writer and reader of the channel share the object 0x000200 and differ only in the last
    // octet, 0x82 for the writer and 0x87 for the reader.
    EXPECT_EQ(objectIdOf(DDS_DataWriter_as_entity(writer)), 0x00020082u);
    EXPECT_EQ(DDS_DataWriter_get_publisher(writer), DDS_DomainParticipant_get_builtin_publisher(with));
    EXPECT_EQ(DDS_ServiceRequestChannel_writerI(without), nullptr);
    // Made on first need, once; an emptied builtin publisher gets a new one.
    EXPECT_EQ(DDS_ServiceRequestChannel_writerI(with), writer);
    ASSERT_EQ(DDS_Publisher_delete_contained_entities(DDS_DataWriter_get_publisher(writer)), DDS_RETCODE_OK);
    // The old writer was deleted with the publisher's contents, so its pointer must not be used
    // any more. The new one is recognised by its fixed id and not by its address.
    writer = DDS_ServiceRequestChannel_writerI(with);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(objectIdOf(DDS_DataWriter_as_entity(writer)), 0x00020082u);

    DDS_Builtin builtin{};
    ASSERT_TRUE(DDS_Builtin_getI(with, &builtin));
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME, false), writer);
    // The last argument asks for the secure writer, which this participant does not have, so the
    // plain one must not be returned in its place.
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME, true), nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(builtin.internal_service_request_topic)),
                 "PRESServiceRequest");
    // The user reader, never the internal one, and only once looked up.
    EXPECT_EQ(DDS_Builtin_lookup_datareaderI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME), nullptr);
    DDS_DataReader *user = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(with),
                                                            DDS_SERVICE_REQUEST_TOPIC_NAME);
    ASSERT_NE(user, nullptr);
    // The record is fetched again because the copy from above was filled before the user reader
    // existed.
    ASSERT_TRUE(DDS_Builtin_getI(with, &builtin));
    EXPECT_EQ(DDS_Builtin_lookup_datareaderI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME), user);
    EXPECT_NE(DDS_Builtin_lookup_topicI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME), nullptr);
    // The internal topic carries this very name, as checked above, yet the lookups answer to the
    // external name only.
    EXPECT_EQ(DDS_Builtin_lookup_topicI(&builtin, "PRESServiceRequest"), nullptr);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, "PRESServiceRequest", false), nullptr);
    EXPECT_EQ(builtin.enabled_builtin_channels,
              static_cast<DDS_UnsignedLong>(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL));
}

TEST_F(ServiceRequestChannelTest, ARequestRefusedForResourcesStaysAndIsDispatchedOncePerEvent) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // Looked up before the first request arrives, so that the copies checked further down have a
    // reader to go to.
    DDS_DataReader *user = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(p),
                                                            DDS_SERVICE_REQUEST_TOPIC_NAME);
    ASSERT_NE(user, nullptr);
    // Request 2 is refused for resources and request 3 fails. Request 1 is handled and gone at
    // once, 2 is tried on its own arrival and again on those of 3 and 4, so its count runs 1, 2, 3
    // while the others stay at 1.
    fakeDispatchRefusing(2, 3);
    LogCapture log;
    receive(p, 1);
    receive(p, 2);
    EXPECT_EQ(dispatched(2), 1);
    // Each later event dispatches the kept request once, although the walk
    // starts again after removing the new one.
    receive(p, 3);
    EXPECT_EQ(dispatched(2), 2);
    receive(p, 4);
    EXPECT_EQ(dispatched(2), 3);
    for (int id : {1, 3, 4}) {
        EXPECT_EQ(dispatched(id), 1) << id;
    }
    // A failed dispatch is reported and still removes its request.
    EXPECT_EQ(log.count("dispatch service requests"), 1u);
    // Read and not taken: request 2 must remain in the internal reader for the event of request 5
    // to find it.
    EXPECT_EQ(held(internalReader(p), false), (std::map<int, int>{{2, 1}}));
    // The application's reader got every request once.
    EXPECT_EQ(held(user, true), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));

    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Without its entry the request is answered with OK, so the next event dispatches it a
        // fourth time and then removes it.
        g_answers.erase(2);
    }
    receive(p, 5);
    EXPECT_EQ(dispatched(2), 4);
    EXPECT_TRUE(held(internalReader(p), false).empty());
    // Only request 5 is new to the application's reader: the first four were taken above, and the
    // last dispatch of request 2 did not copy it again.
    EXPECT_TRUE(held(user, true) == (std::map<int, int>{{5, 1}}));
}

// Every request is an instance of its own: a handled one must not stay in
// the reader, or each query or instance-state request would cost one for
// the participant's life. Only the request kept for lack of resources
// stays.
TEST_F(ServiceRequestChannelTest, HandledRequestsLeaveNoInstanceBehind) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // Request 7 is the one that has to stay; 8 fails and must still go like the 198 that succeed.
    fakeDispatchRefusing(7, 8);
    LogCapture log;
    // The ids end at 200 because only the last octet tells them apart: beyond 255 they would
    // repeat and no longer be instances of their own.
    for (int id = 1; id <= 200; ++id) {
        receive(p, id);
    }
    EXPECT_EQ(dispatched(100), 1);
    // Asks the core reader for its instances, since an instance can remain after its last sample
    // is gone and held() would not show that. The one left is request 7.
    EXPECT_EQ(PRESPsReader_getInstanceCount(internalReader(p)->_reader), 1);
    EXPECT_EQ(held(internalReader(p), false), (std::map<int, int>{{7, 1}}));
    // A request sent again after it was handled is a new one.
    receive(p, 100);
    // The second count shows that nothing remembered from the first handling made the reader drop
    // the request as already known.
    EXPECT_EQ(dispatched(100), 2);
    EXPECT_EQ(PRESPsReader_getInstanceCount(internalReader(p)->_reader), 1);
    EXPECT_EQ(log.count("unregister"), 0u);
}

TEST_F(ServiceRequestChannelTest, TheInternalTopicIsNotAmongTheParticipantsTopics) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // Makes sure the internal reader, and with it its topic, exists. Otherwise the loop below
    // could pass simply because there was nothing to find.
    ASSERT_NE(internalReader(p), nullptr);
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_topics(p, &topics), DDS_RETCODE_OK);
    for (DDS_Long i = 0; i < DDS_TopicSeq_get_length(&topics); ++i) {
        EXPECT_STRNE(
            DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(*DDS_TopicSeq_get_reference(&topics, i))),
            "PRESServiceRequest");
    }
    DDS_TopicSeq_finalize(&topics);
}

TEST_F(ServiceRequestChannelTest, MonitoringRepliesAndCommandsAreNotDispatchedAndLeaveTheReader) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // No fake dispatcher is set here: the service ids alone must keep these two requests from
    // being dispatched, and the log must not mention a dispatch at all.
    LogCapture log;
    receive(p, 1, DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID);
    receive(p, 2, DDS_MONITORING_LIBRARY_COMMAND_SERVICE_REQUEST_ID);
    EXPECT_TRUE(held(internalReader(p), false).empty());
    EXPECT_EQ(log.count("dispatch"), 0u);
}

}  // namespace

namespace {

// Feeds one writer's changes to a reader of an unkeyed topic by hand. What a change means is read
// from its info: valid data is a sample, no data with no writers left is an unregister, and no
// data with a disposed instance is a dispose, the only one of the three that is refused.
TEST_F(ServiceRequestChannelTest, AnUnkeyedChannelTakesSamplesAndUnregistersButRefusesADispose) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    // Responses reach a subscriber whose readers recover.
    ASSERT_TRUE(DDS_Subscriber_assertInstanceStateReader(subscriber, false, nullptr));
    DDS_DataReader *user = DDS_Subscriber_lookup_datareader(subscriber, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(user, nullptr);
    DDS_InstanceStateDataResponse response{};
    ASSERT_TRUE(DDS_InstanceStateDataResponse_initialize(&response));
    struct Case {
        bool valid;
        DDS_InstanceStateKind state;
        bool accepted;
    };
    const Case cases[] = {
        {true, DDS_ALIVE_INSTANCE_STATE, true},
        {false, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, true},
        {false, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // The infos and the samples array run in parallel, one entry each, so the sequence needs a
        // length of 1 before its element can be filled in.
        ASSERT_TRUE(DDS_SampleInfoSeq_ensure_length(&infos, 1, 1));
        DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, 0);
        info->valid_data = c.valid ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        info->instance_state = c.state;
        // All three cases name the same writer, so the unregister concerns the writer whose sample
        // the first case added.
        info->publication_handle.key_hash.value[0] = 0x0A;
        info->publication_handle.key_hash.value[15] = 0xC2;
        void *samples[] = {&response};
        LogCapture log;
        // The comparison with 0 turns the returned DDS boolean into a bool that can be compared
        // with the expected one.
        EXPECT_EQ(DDS_Builtin_addSamplesToUnkeyedUserReader(user, DDS_INSTANCE_STATE_TOPIC_NAME, &infos, samples,
                                                            nullptr) != 0,
                  c.accepted);
        EXPECT_EQ(log.contains("received dispose sample for unkeyed topic DDSInstanceStateDataResponse"), !c.accepted);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, user,
                                   [](DDS_InstanceStateDataResponseSeq &, DDS_SampleInfoSeq &infos) {
                                       // Two infos for three cases: the refused dispose left
                                       // nothing. The order is that of the cases, first the sample
                                       // and then the unregister, which has a state but no data.
                                       ASSERT_EQ(DDS_SampleInfoSeq_get_length(&infos), 2);
                                       EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data);
                                       EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 1)->instance_state,
                                                 DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
                                   }),
              DDS_RETCODE_OK);
    DDS_InstanceStateDataResponse_finalize(&response);
}

}  // namespace

namespace {

// The application's reader holds a sender's requests in a queue of the
// sender's channel writer, which goes when that writer stops matching: its
// participant leaves the channel.
TEST_F(ServiceRequestChannelTest, AWriterThatStopsMatchingTakesItsQueueInTheUserReaderAlong) {
    DDS_DomainParticipant *sender = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    DDS_DomainParticipant *receiver = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(receiver, nullptr);
    DDS_DataWriter *writer = DDS_ServiceRequestChannel_writerI(sender);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *user = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(receiver),
                                                            DDS_SERVICE_REQUEST_TOPIC_NAME);
    ASSERT_NE(user, nullptr);
    DDS_ServiceRequest request{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    request.service_id = DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID;  // copied, never dispatched
    std::vector<unsigned char> cdr;
    DDS_UnsignedLong size = 0;
    // With a null buffer the call only works out the size; the second call writes into a buffer of
    // just that size.
    ASSERT_TRUE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &size, &request));
    cdr.resize(size);
    ASSERT_TRUE(
        DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(cdr.data()), &size, &request));
    DDS_ServiceRequest_finalize(&request);
    ASSERT_TRUE(PRESParticipant_writeBuiltinChannelSample(ddstest::headOf(sender)->core, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                          cdr.data(), static_cast<std::uint32_t>(cdr.size()), nullptr,
                                                          nullptr));
    // The handle is read while the writer still exists. Its 16 octets are the writer's GUID, which
    // is also the name of its queue in the receiver's reader.
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    DDS_GUID_t queue{};
    std::memcpy(queue.value, handle.key_hash.value, 16);
    // Taking the sample proves that the request arrived and so that the writer had its queue. It
    // empties the reader without deleting the queue.
    EXPECT_EQ(held(user, true).size(), 1u);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(sender), DDS_RETCODE_OK);
    DDS_GUID_t other = queue;
    // Flipping the first octet gives a GUID that surely differs from the writer's. Its queue is
    // the control: it must still be there after the sender has left.
    other.value[0] ^= 0xFF;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(user, &other, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, sender), DDS_RETCODE_OK);
    // The sender was made first, so it is the first entry; TearDown must not delete it again.
    participants_.erase(participants_.begin());
    LogCapture quiet;
    // This is the answer for a queue that is not there, so the sender's departure took it along.
    // The other queue can still be deleted, which shows that the reader was not simply cleared.
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(user, &queue), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(user, &other), DDS_RETCODE_OK);
}

// A channel sample reaches the participants of its own domain whose
// channel is enabled, the writer's included, and none once they left.
TEST_F(ServiceRequestChannelTest, ASampleReachesTheEnabledParticipantsOfItsDomainOnly) {
    DDS_DomainParticipant *a = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    DDS_DomainParticipant *b = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    DDS_DomainParticipant *disabled = make(DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE);
    // Has the channel enabled like a and b, so only the domain sets it apart.
    DDS_DomainParticipant *elsewhere = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL, kDomain + 1);
    ASSERT_TRUE(a != nullptr && b != nullptr && disabled != nullptr && elsewhere != nullptr);
    DDS_ServiceRequest request{};
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    request.service_id = DDS_MONITORING_LIBRARY_REPLY_SERVICE_REQUEST_ID;  // copied, never dispatched
    std::vector<unsigned char> cdr;
    DDS_UnsignedLong size = 0;
    ASSERT_TRUE(DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(nullptr, &size, &request));
    cdr.resize(size);
    ASSERT_TRUE(
        DDS_ServiceRequestPlugin_serialize_to_cdr_buffer(reinterpret_cast<char *>(cdr.data()), &size, &request));
    DDS_ServiceRequest_finalize(&request);
    // Turns a refused write into -1, so that it cannot be mistaken for one that was accepted but
    // reached nobody.
    const auto receiversOf = [&cdr](DDS_DomainParticipant *sender) {
        DDS_Long receivers = -1;
        const bool written = PRESParticipant_writeBuiltinChannelSample(
            ddstest::headOf(sender)->core, DDS_SERVICE_REQUEST_TOPIC_NAME, cdr.data(),
            static_cast<std::uint32_t>(cdr.size()), &receivers, nullptr);
        return written ? receivers : -1;
    };
    // The two receivers are a itself and b; the participant without the channel and the one in the
    // next domain are left out.
    EXPECT_EQ(receiversOf(a), 2);
    // Alone in its domain, the participant is its own only receiver. The disabled one below cannot
    // write to the channel at all.
    EXPECT_EQ(receiversOf(elsewhere), 1);
    EXPECT_EQ(receiversOf(disabled), -1);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(b), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, b), DDS_RETCODE_OK);
    participants_.erase(std::find(participants_.begin(), participants_.end(), b));
    EXPECT_EQ(receiversOf(a), 1);
}

TEST_F(ServiceRequestChannelTest, WithoutItsReaderAParticipantDispatchesRequestsAsTheyArrive) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // This takes the internal reader away while the participant itself lives on with the channel
    // enabled in its QoS.
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    EXPECT_EQ(internalReader(p), nullptr);
    DDS_ServiceRequestChannel_setDispatcherI(&fakeDispatch);
    receive(p, 9);
    // With no reader to hold the request until an event, receiving it has to lead to the dispatch
    // directly.
    EXPECT_EQ(dispatched(9), 1);
}

// A participant's threads look for its channel records (a remote writer
// left, say) while the application deletes its builtin entities, again
// and again: the records go, what holds them stays until the participant
// does.
TEST_F(ServiceRequestChannelTest, RecordsAreLookedForSafelyWhileTheBuiltinEntitiesGo) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    std::atomic<bool> stop{false};
    // Looks records up without pause and drops the result, which may be null or not depending on
    // how far the other thread is. What matters is that the lookups and the deletions get along.
    std::thread looker([&] {
        while (!stop.load()) {
            (void)DDS_Builtin_channelRecordI(p, DDS_BUILTIN_CHANNEL_RECORD_SERVICE_REQUEST, nullptr);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Asking for the builtin subscriber makes builtin entities again, so each round has
        // something for the deletion to remove.
        if (DDS_DomainParticipant_get_builtin_subscriber(p) == nullptr ||
            DDS_DomainParticipant_delete_contained_entities(p) != DDS_RETCODE_OK) {
            // Notes the failure and leaves the loop instead of asserting: an ASSERT would return
            // from the test with the thread still running, and destroying a joinable std::thread
            // ends the program.
            ADD_FAILURE() << "round " << i;
            break;
        }
    }
    stop = true;
    looker.join();
    // With the looker joined and the last round's deletion done, nothing makes the record again,
    // so the answer must now be null.
    EXPECT_EQ(DDS_Builtin_channelRecordI(p, DDS_BUILTIN_CHANNEL_RECORD_SERVICE_REQUEST, nullptr), nullptr);
}

// A participant with security plug-ins has the secure twins of the
// channel's reader and writer; one without them refuses to make them.
class SecureServiceRequestChannelTest : public SecurityFixture {};

TEST_F(SecureServiceRequestChannelTest, SecureTwinsNeedSecurityPlugIns) {
    DDS_DomainParticipant *secure = create(kDomain);
    DDS_DomainParticipant *plain = create(kDomain, false);
    ASSERT_NE(secure, nullptr);
    ASSERT_NE(plain, nullptr);
    DDS_Builtin builtin{};
    ASSERT_TRUE(DDS_Builtin_getI(secure, &builtin));
    ASSERT_NE(builtin.secure_service_request_reader, nullptr);
    ASSERT_NE(builtin.secure_service_request_writer, nullptr);
    // The secure ids are the plain ones with 0xFF as their first octet: 0x00020087 becomes
    // 0xFF020087, and 0x00020082 becomes 0xFF020082.
    EXPECT_EQ(objectIdOf(DDS_DataReader_as_entity(builtin.secure_service_request_reader)), 0xFF020087u);
    EXPECT_EQ(objectIdOf(DDS_DataWriter_as_entity(builtin.secure_service_request_writer)), 0xFF020082u);
    EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_Topic_as_topicdescription(builtin.secure_service_request_topic)),
                 "PRESServiceRequestSecure");
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, DDS_SERVICE_REQUEST_TOPIC_NAME, true),
              builtin.secure_service_request_writer);
    // Asking for endpoints that exist already succeeds, and the writer returned is the one in the
    // record and not a second one.
    EXPECT_TRUE(DDS_Builtin_create_service_request_datareader(&builtin, secure, true));
    EXPECT_EQ(DDS_Builtin_create_service_request_datawriter(&builtin, secure, true),
              builtin.secure_service_request_writer);

    DDS_Builtin without{};
    ASSERT_TRUE(DDS_Builtin_getI(plain, &without));
    EXPECT_EQ(without.secure_service_request_reader, nullptr);
    EXPECT_EQ(without.secure_service_request_writer, nullptr);
    LogCapture log;
    EXPECT_FALSE(DDS_Builtin_create_service_request_datareader(&without, plain, true));
    EXPECT_EQ(DDS_Builtin_create_service_request_datawriter(&without, plain, true), nullptr);
    // One message for the reader and one for the writer, so neither refusal is silent.
    EXPECT_EQ(log.count("security is not enabled"), 2u);
    // The plain ones are made as asked.
    EXPECT_TRUE(DDS_Builtin_create_service_request_datareader(&without, plain, false));
    EXPECT_NE(DDS_Builtin_create_service_request_datawriter(&without, plain, false), nullptr);
    // The record and the channel must agree on one writer; two would mean two endpoints competing
    // for the same fixed id.
    EXPECT_EQ(without.service_request_writer, DDS_ServiceRequestChannel_writerI(plain));
}

// A secure participant has the generic message endpoints of the security
// exchange under their fixed ids; a plain one has none.
TEST_F(SecureServiceRequestChannelTest, GenericMessageEndpointsOfASecureParticipant) {
    DDS_DomainParticipant *secure = create(kDomain);
    DDS_DomainParticipant *plain = create(kDomain, false);
    ASSERT_NE(secure, nullptr);
    ASSERT_NE(plain, nullptr);
    struct Case {
        bool volatileSecure;
        std::uint32_t reader;
        std::uint32_t writer;
        const char *topic;
    };
    // In each pair the reader and the writer share their first three octets and differ in the
    // last: c4 for the reader, c3 for the writer.
    const Case cases[] = {{false, 0x000201c4u, 0x000201c3u, "DCPSParticipantStatelessMessage"},
                          {true, 0xFF0202c4u, 0xFF0202c3u, "DCPSParticipantVolatileMessageSecure"}};
    for (const Case &c : cases) {
        DDS_DataReader *reader = DDS_GenericMessageEndpoints_readerI(secure, c.volatileSecure);
        DDS_DataWriter *writer = DDS_GenericMessageEndpoints_writerI(secure, c.volatileSecure);
        ASSERT_NE(reader, nullptr) << c.topic;
        ASSERT_NE(writer, nullptr) << c.topic;
        EXPECT_EQ(objectIdOf(DDS_DataReader_as_entity(reader)), c.reader) << c.topic;
        EXPECT_EQ(objectIdOf(DDS_DataWriter_as_entity(writer)), c.writer) << c.topic;
        EXPECT_STREQ(DDS_TopicDescription_get_name(DDS_DataReader_get_topicdescription(reader)), c.topic);
        EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)));
        // The plain participant is asked for the same kind of endpoint each time, so both the
        // stateless and the volatile pair are shown to depend on security.
        EXPECT_EQ(DDS_GenericMessageEndpoints_readerI(plain, c.volatileSecure), nullptr);
        EXPECT_EQ(DDS_GenericMessageEndpoints_writerI(plain, c.volatileSecure), nullptr);
    }
    // The volatile secure endpoints are reliable and keep everything.
    DDS_DataReaderQos rq;
    // The call below fills in a QoS that the caller owns, so it is initialized before and
    // finalized after, just like the writer's further down.
    DDS_DataReaderQos_initialize(&rq);
    ASSERT_TRUE(DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(nullptr, &rq, secure));
    EXPECT_EQ(rq.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(rq.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(rq.reader_resource_limits.max_fragments_per_sample, 512);
    EXPECT_EQ(rq.multicast.kind, DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS);
    const DDS_Property_t *hash =
        DDS_PropertyQosPolicyHelper_lookup_property(&rq.property, "dds.data_reader.compute_sample_hash");
    ASSERT_NE(hash, nullptr);
    EXPECT_STREQ(hash->value, "true");
    // The property must be absent altogether; being present with a value of "false" would fail
    // here too.
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&rq.property, "dds.data_reader.is_isolated"), nullptr);
    DDS_DataReaderQos_finalize(&rq);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_TRUE(DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(nullptr, &wq, secure));
    EXPECT_EQ(wq.reliability.max_blocking_time.sec, 5);
    EXPECT_EQ(wq.resource_limits.max_instances, 1);
    EXPECT_EQ(wq.writer_resource_limits.max_concurrent_blocking_threads, 1);
    // The object id is the writer's id from the table without its last octet: 0xFF0202c3 gives
    // 0xFF0202.
    EXPECT_EQ(wq.protocol.rtps_object_id, 0xFF0202u);
    DDS_DataWriterQos_finalize(&wq);
}

// Each vendor-specific builtin endpoint has a bit of its own, which an
// endpoint reserves once; each participant has a mask of its own.
TEST_F(ServiceRequestChannelTest, OneVendorBuiltinBitPerEndpointReservedOnce) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE);
    DDS_DomainParticipant *other = make(DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(other, nullptr);
    PRESParticipant *participant = ddstest::headOf(p)->core;
    // With no channel enabled the mask starts empty, so every bit seen later was set by this test.
    ASSERT_EQ(PRESParticipant_getVendorBuiltinEndpointMask(participant), 0u);
    const std::uint32_t ids[] = {0x00020082u, 0x00020087u, 0x00020342u, 0x00020347u};
    DDS_UnsignedLong all = 0;
    for (std::uint32_t id : ids) {
        const DDS_UnsignedLong bit = PRESParticipant_vendorBuiltinEndpointBitOfObjectId(id);
        // A value with at most one bit set has nothing in common with its predecessor: 4 & 3 is 0,
        // while 6 & 5 is 4. This lets 0 through as well, but four ids could not then add up to the
        // 0xF checked after the loop.
        EXPECT_EQ(bit & (bit - 1), 0u) << std::hex << id;
        EXPECT_EQ(all & bit, 0u) << std::hex << id;
        all |= bit;
        // Starts out true so that the first call is seen to write false. The second call for the
        // same id succeeds too and reports the bit as already set.
        bool already = true;
        EXPECT_TRUE(PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(participant, &already, id, true));
        EXPECT_FALSE(already);
        EXPECT_TRUE(PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(participant, &already, id, true));
        EXPECT_TRUE(already);
    }
    EXPECT_EQ(all, 0xFu);
    EXPECT_EQ(PRESParticipant_getVendorBuiltinEndpointMask(participant), all);
    EXPECT_EQ(PRESParticipant_getVendorBuiltinEndpointMask(ddstest::headOf(other)->core), 0u);
    // The liveliness endpoints' builtin kind of the same object has no bit.
    EXPECT_FALSE(
        PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(participant, nullptr, 0x000200c2u, true));
    EXPECT_FALSE(PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(nullptr, nullptr, ids[0], true));
    bool already = false;
    EXPECT_TRUE(PRESParticipant_setBitInVendorBuiltinEndpointMaskFromObjectId(participant, &already, ids[1], false));
    EXPECT_TRUE(already);
    // The second id, 0x00020087, owns the bit 0x2, so clearing it turns 0xF into 0xD. The flag
    // above came back true because the bit was still set at the time of the call.
    EXPECT_EQ(PRESParticipant_getVendorBuiltinEndpointMask(participant), all & ~0x2u);
    PRESParticipant_clearVendorBuiltinEndpointMask(participant);
    EXPECT_EQ(PRESParticipant_getVendorBuiltinEndpointMask(participant), 0u);
}

// Every receiver takes requests up to a size: a larger one is refused
// whole.
TEST_F(ServiceRequestChannelTest, ARequestLargerThanReceiversTakeIsRefused) {
    DDS_DomainParticipant *p = make(DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL);
    ASSERT_NE(p, nullptr);
    // One octet over the limit is the smallest size that has to be refused.
    std::vector<unsigned char> huge(PRES_SERVICE_REQUEST_MAX_SIZE + 1, 0);
    huge[1] = 1;  // CDR, little endian
    // Starts at -1 so that the 0 checked below is seen to come from the refused call itself.
    DDS_Long receivers = -1;
    LogCapture log;
    EXPECT_FALSE(PRESParticipant_writeBuiltinChannelSample(ddstest::headOf(p)->core, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                           huge.data(), static_cast<std::uint32_t>(huge.size()),
                                                           &receivers, nullptr));
    EXPECT_EQ(receivers, 0);
    EXPECT_TRUE(log.contains("service request of")) << log.all();
}

}  // namespace
