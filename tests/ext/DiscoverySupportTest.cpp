// An application's endpoint discovery plug-in: what the participant tells
// it of local endpoints and remote participants, and what it feeds back by
// hand (remote participants, writers and readers, cookies), which the
// participant matches as if discovered on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "core/disc/PluginManager.h"
#include "core/osapi/Guid.h"
#include "ext/RecordingDiscoveryPlugin.h"
#include "support/HeadAccess.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using testplugin::aChange;
using testplugin::RecordingEndpointPlugin;

constexpr DDS_DomainId_t kDomain = 73;
// A participant of another process, asserted by hand.
constexpr DDS_BuiltinTopicKey_t kRemoteParticipant{{0x0a0b0c0d, 0x11, 0x22, 0x1c1}};
// The first three words are those of kRemoteParticipant, which is what makes the reader one of its
// endpoints; only the last word, the object, differs.
constexpr DDS_BuiltinTopicKey_t kRemoteReader{{0x0a0b0c0d, 0x11, 0x22, 0x107}};
constexpr DDS_BuiltinTopicKey_t kRemoteWriter{{0x0a0b0c0d, 0x11, 0x22, 0x102}};

// A participant plug-in that counts the changes of its participant and
// keeps the user data length last announced.
struct ChangeCounter {
    // Must stay the first member: the callbacks get a pointer to record and cast it back to the
    // ChangeCounter around it.
    KLUV_Discovery_ParticipantPlugin record;
    // Atomic, so that the test can read the counters whichever thread the callback runs on.
    std::atomic<int> changes{0};
    // -1 means that no change was announced yet, as distinct from an announced length of 0.
    std::atomic<int> userDataLength{-1};

    // Fills in the callbacks, most of them doing nothing. They are plain function pointers, so the
    // lambdas capture nothing and reach the counter through their first argument.
    ChangeCounter() : record{} {
        using P = KLUV_Discovery_ParticipantPlugin;
        record.compare_cookies = [](const void *, const void *) -> DDS_Long { return 0; };
        record.on_registered = [](P *, KLUV_Discovery_PluginHandle) {};
        record.get_plugin_information = [](P *, void *, void *) -> DDS_Long { return 0; };
        record.on_after_local_participant_enabled = [](P *, void *, const DDS_ParticipantBuiltinTopicData *) {};
        record.on_after_local_participant_changed = [](P *p, void *, const DDS_ParticipantBuiltinTopicData *d) {
            auto *self = reinterpret_cast<ChangeCounter *>(p);
            // Stored before changes goes up, so that whoever sees the new count also sees the
            // length belonging to it.
            self->userDataLength = DDS_OctetSeq_get_length(&d->user_data.value);
            ++self->changes;
        };
        record.on_before_local_participant_deleted = [](P *, void *, const DDS_BuiltinTopicKey_t *) {};
        record.on_after_remote_participant_enabled = [](P *, void *, const DDS_ParticipantBuiltinTopicData *) {};
        record.on_before_remote_participant_ignored = [](P *, void *, const DDS_BuiltinTopicKey_t *) {};
    }
};

// Sets up a participant with three plug-ins: plugin_, which the tests feed entities through,
// changes_, which counts changes, and bare_, which the core alone knows. The order in SetUp
// matters: create disabled, register, then enable, so that the plug-ins hear of the enabling.
class DiscoverySupport : public ::testing::Test {
protected:
    void SetUp() override {
        // Created disabled: the plug-ins are registered before the participant is enabled.
        ddstest::FactoryAutoenableOff off;
        factory_ = off.factory();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        // With no initial peers and no multicast addresses the participant does not go looking for
        // others, so the counts of remote entities in the tests rest on what is asserted by hand.
        DDS_StringSeq_set_length(&qos.discovery.initial_peers, 0);
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, which is
        // why it checks participant_ for null.
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(KLUV_Discovery_Support_register_endpoint_plugin(participant_, &plugin_.record), DDS_RETCODE_OK);
        ASSERT_EQ(KLUV_Discovery_Support_register_participant_plugin(participant_, &changes_.record), DDS_RETCODE_OK);
        // A plug-in registered with the core alone: no factory with it.
        static const DISCDiscoveryPluginListener silent{};
        void *const param = nullptr;
        // Goes to the core's plug-in manager directly instead of through KLUV_Discovery_Support.
        // The listener is static because it stays registered after SetUp returns; it is zeroed, so
        // it has no callbacks.
        bare_ = DISCPluginManager_registerEndpointDiscoveryPlugin(ddstest::headOf(participant_)->disc_manager, &silent,
                                                                  &param, nullptr);
        ASSERT_NE(bare_, nullptr);
        // From here on the plug-ins hear events; the "local+" that the first test waits for comes
        // from this call.
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entity(participant_)), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participant_, DDS_KeyedStringTypeSupport_get_type_name()),
                  DDS_RETCODE_OK);
        // RemoteReader names the same topic and type, and must, or its subscription would not
        // match a writer on this topic.
        topic_ = DDS_DomainParticipant_create_topic(participant_, "Fruit", DDS_KeyedStringTypeSupport_get_type_name(),
                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic_, nullptr);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            // The publishers and writers the tests create are not tracked one by one; they go
            // here, as the participant cannot be deleted while it holds them.
            DDS_DomainParticipant_delete_contained_entities(participant_);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DomainParticipantFactory_finalize_instance();
    }

    // Creates a publisher for each writer and gives back only the writer, or null when it could
    // not be created. Both are left to TearDown unless the test deletes them.
    DDS_DataWriter *createWriter() {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        if (writer != nullptr) {
            // The publisher first, because an entity cannot be enabled while the one that created
            // it is still disabled. Enabling one that is enabled already changes nothing.
            DDS_Entity_enable(DDS_Publisher_as_entity(publisher));
            DDS_Entity_enable(DDS_DataWriter_as_entity(writer));
        }
        return writer;
    }
    // Gives the readers matched now, not the total over time, so it falls back to 0 when a remote
    // reader is withdrawn.
    DDS_Long matchedReaders(DDS_DataWriter *writer) {
        DDS_PublicationMatchedStatus status;
        DDS_DataWriter_get_publication_matched_status(writer, &status);
        return status.current_count;
    }
    // Announces kRemoteParticipant through the endpoint plug-in's handle, as if it had been heard
    // on the wire. A cookie groups it for later removal; null leaves it ungrouped.
    DDS_ReturnCode_t assertRemoteParticipant(const char *name, KLUV_Discovery_CookieHandle cookie = nullptr) {
        DDS_ParticipantBuiltinTopicData data;
        DDS_ParticipantBuiltinTopicData_initialize(&data);
        data.key = kRemoteParticipant;
        // Nobody renews this lease, so its 100 seconds have to outlast a test, or the participant
        // would expire in the middle of it.
        data.lease_duration = DDS_Duration_t{100, 0};
        data.domain_id = kDomain;
        // Duplicated because finalize frees the name; a literal must not be put there.
        data.participant_name.name = DDS_String_dup(name);
        DDS_LocatorSeq_ensure_length(&data.default_unicast_locators, 1, 1);
        DDS_Locator_t *l = DDS_LocatorSeq_get_reference(&data.default_unicast_locators, 0);
        l->kind = DDS_LOCATOR_KIND_UDPv4;
        l->port = 7399;
        // An IPv4 address takes the last four of the locator's sixteen octets, 12 to 15, so these
        // two lines set its first and last part to form the loopback address.
        l->address[12] = 127;
        l->address[15] = 1;
        const KLUV_Discovery_ChangeInfo change = aChange();
        const DDS_ReturnCode_t rc =
            KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(plugin_.handle, &data, &change, cookie);
        // The answer is kept in rc, so that the name and the locators are freed whether or not the
        // assertion succeeded.
        DDS_ParticipantBuiltinTopicData_finalize(&data);
        return rc;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    // Registered by address, like changes_, so both must outlive the participant. They do, because
    // TearDown deletes it before the fixture's members are destroyed.
    RecordingEndpointPlugin plugin_;
    ChangeCounter changes_;
    // The plug-in registered with the core alone, used as a handle in
    // AHandleWithoutFactoryFailsWhereItIsNeeded.
    DISCDiscoveryPlugin *bare_ = nullptr;
};

// A subscription of the remote reader, filtered, on the test's topic.
struct RemoteReader {
    DDS_SubscriptionBuiltinTopicData s;
    // The filter's strings are duplicated because finalize frees them. An object must not be
    // copied, since both copies would then free the same strings.
    RemoteReader() {
        DDS_SubscriptionBuiltinTopicData_initialize(&s);
        s.key = kRemoteReader;
        s.participant_key = kRemoteParticipant;
        std::strcpy(s.topic_name, "Fruit");
        std::strcpy(s.type_name, DDS_KeyedStringTypeSupport_get_type_name());
        DDS_ContentFilterProperty_t &cf = s.content_filter_property;
        cf.content_filter_topic_name = DDS_String_dup("RipeFruit");
        cf.related_topic_name = DDS_String_dup("Fruit");
        cf.filter_class_name = DDS_String_dup("DDSSQL");
        // %0 stands for the first parameter. That one carries its own quotes, so the filter
        // amounts to key = 'k1'.
        cf.filter_expression = DDS_String_dup("key = %0");
        DDS_StringSeq_ensure_length(&cf.expression_parameters, 1, 1);
        *DDS_StringSeq_get_reference(&cf.expression_parameters, 0) = DDS_String_dup("'k1'");
    }
    ~RemoteReader() { DDS_SubscriptionBuiltinTopicData_finalize(&s); }
};

TEST_F(DiscoverySupport, TheEndpointPluginHearsOfLocalEndpointsAndRemoteParticipants) {
    // Exactly once, from the registration in SetUp; enabling the participant must not register the
    // plug-in again.
    EXPECT_EQ(plugin_.registered, 1);
    ASSERT_NE(plugin_.handle, nullptr);
    EXPECT_TRUE(plugin_.waitFor("local+"));
    DDS_DataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(plugin_.waitFor("writer+ Fruit"));
    // A copy, to be compared at the end with the key reported for the deleted writer.
    const DDS_BuiltinTopicKey_t announced = plugin_.lastLocalKey;
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer));
    MIGRtpsGuid own{};
    // The instance handle carries the writer's GUID as octets. Converted to words, its host and
    // object parts must be the first and the last word of the announced key.
    OVXOsapiGuid_fromOctets(handle.key_hash.value, &own);
    EXPECT_EQ(announced.value[0], own.hostId);
    EXPECT_EQ(announced.value[3], own.objectId);

    // What it announces changes.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriter_get_qos(writer, &qos);
    // User data may be changed on an enabled writer and is part of what it announces, so one octet
    // is enough to cause the "writer~" event.
    DDS_OctetSeq_ensure_length(&qos.user_data.value, 1, 1);
    *DDS_OctetSeq_get_reference(&qos.user_data.value, 0) = 5;
    EXPECT_EQ(DDS_DataWriter_set_qos(writer, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    EXPECT_TRUE(plugin_.waitFor("writer~ Fruit"));

    ASSERT_EQ(assertRemoteParticipant("far"), DDS_RETCODE_OK);
    EXPECT_TRUE(plugin_.waitFor("remote+ far"));

    // A writer can be deleted only through the publisher that created it, and createWriter did not
    // give that back.
    DDS_Publisher *publisher = DDS_DataWriter_get_publisher(writer);
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_TRUE(plugin_.waitFor("writer-"));
    // The deleted writer's key is the announced one.
    EXPECT_EQ(std::memcmp(&plugin_.lastLocalKey, &announced, sizeof announced), 0);
}

// A participant plug-in hears what its participant announces once it
// changes.
TEST_F(DiscoverySupport, TheParticipantPluginHearsItsParticipantChange) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant_, &qos), DDS_RETCODE_OK);
    // Only the length matters: the callback stores it, and the 3 is expected below.
    DDS_OctetSeq_ensure_length(&qos.user_data.value, 3, 3);
    EXPECT_EQ(DDS_DomainParticipant_set_qos(participant_, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&qos);
    // Read without waiting, so the callback has to have run by the time set_qos returns. The count
    // of 1 also shows that enabling the participant was not reported as a change.
    EXPECT_EQ(changes_.changes, 1);
    EXPECT_EQ(changes_.userDataLength, 3);
}

// A remote reader asserted by hand, with a content filter, is matched with
// the local writer like one discovered on the wire; the conversion's
// buffers are released (the leak checker sees the rest); withdrawing it
// unmatches it, and withdrawing its participant's cookie takes what is
// left.
TEST_F(DiscoverySupport, AHandAssertedRemoteReaderMatchesAndGoesWithItsParticipant) {
    DDS_DataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    // Only the addresses of these integers are used, as cookie handles; the test does not look at
    // their values. They must stay in scope as long as the cookies are used.
    int participantCookie = 0;
    int readerCookie = 0;
    RemoteReader reader;
    const KLUV_Discovery_ChangeInfo change = aChange();
    // Its participant must be known first.
    EXPECT_EQ(
        KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(plugin_.handle, &reader.s, &change, nullptr),
        DDS_RETCODE_ERROR);
    ASSERT_EQ(assertRemoteParticipant("far", &participantCookie), DDS_RETCODE_OK);
    ASSERT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(plugin_.handle, &reader.s, &change,
                                                                            &readerCookie),
              DDS_RETCODE_OK);
    // Checked without waiting: the match must be in place when the assertion returns. The removal
    // by key below is held to the same.
    EXPECT_EQ(matchedReaders(writer), 1);
    // The caller's sample is its own still.
    EXPECT_STREQ(reader.s.content_filter_property.filter_expression, "key = %0");

    // By key, then again: not found the second time.
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_remote_datareader(plugin_.handle, &kRemoteReader, &change),
              DDS_RETCODE_OK);
    EXPECT_EQ(matchedReaders(writer), 0);
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_remote_datareader(plugin_.handle, &kRemoteReader, &change),
              DDS_RETCODE_ERROR);

    // Asserted again: its participant's cookie takes it with the participant.
    ASSERT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(plugin_.handle, &reader.s, &change,
                                                                            &readerCookie),
              DDS_RETCODE_OK);
    EXPECT_EQ(matchedReaders(writer), 1);
    // The reader was asserted under readerCookie, not under this one. It goes because its
    // participant goes, not because the cookie groups it.
    EXPECT_EQ(KLUV_Discovery_ParticipantPluginSupport_remove_remote_participants_by_cookie(plugin_.handle,
                                                                                           &participantCookie, &change),
              DDS_RETCODE_OK);
    EXPECT_TRUE(plugin_.waitFor("remote-"));
    // Here the reader may go a little after the call returns, so the test polls for up to 5
    // seconds. The answer of the wait is not used; the check below reports the count.
    ddstest::waitFor([&] { return matchedReaders(writer) == 0; }, std::chrono::seconds(5));
    EXPECT_EQ(matchedReaders(writer), 0);
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(ddstest::headOf(participant_)->disc_manager), 0);
}

// Readers grouped under a cookie go together; a cookie removed by value
// no longer groups them.
TEST_F(DiscoverySupport, CookiesGroupWhatIsAssertedUnderThem) {
    DDS_DataWriter *writer = createWriter();
    ASSERT_NE(writer, nullptr);
    // Asserted without a cookie, so the removals by cookie below can concern only the reader.
    ASSERT_EQ(assertRemoteParticipant("far"), DDS_RETCODE_OK);
    int cookie = 0;
    KLUV_Discovery_CookieValue value{};
    // Sets this value apart from a zeroed one. The cookie is known by its handle, the address of
    // the integer, and by this value; the test removes it once by each.
    value.value[0] = 7;
    ASSERT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_cookie(plugin_.handle, &cookie, &value), DDS_RETCODE_OK);
    RemoteReader reader;
    const KLUV_Discovery_ChangeInfo change = aChange();
    ASSERT_EQ(
        KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(plugin_.handle, &reader.s, &change, &cookie),
        DDS_RETCODE_OK);
    // Holds the starting point: without a matched reader the checks that it stays would prove
    // nothing.
    ASSERT_EQ(matchedReaders(writer), 1);
    // Writers of the cookie: none, the reader stays.
    EXPECT_EQ(
        KLUV_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(plugin_.handle, &cookie, &change),
        DDS_RETCODE_OK);
    EXPECT_EQ(matchedReaders(writer), 1);

    // The first call finds the cookie, the second finds nothing and must say so.
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value(plugin_.handle, &value), DDS_RETCODE_OK);
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value(plugin_.handle, &value), DDS_RETCODE_ERROR);
    // The cookie is no longer known, yet the answer is OK: success here does not mean that
    // something was withdrawn, so the match count has to be checked as well.
    EXPECT_EQ(
        KLUV_Discovery_EndpointPluginSupport_unregister_remote_datareaders_by_cookie(plugin_.handle, &cookie, &change),
        DDS_RETCODE_OK);
    EXPECT_EQ(matchedReaders(writer), 1);

    // The cookie has to be asserted anew before it can group again. The reader is still known at
    // this point, and asserting it once more places it under the cookie.
    ASSERT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_cookie(plugin_.handle, &cookie, &value), DDS_RETCODE_OK);
    ASSERT_EQ(
        KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(plugin_.handle, &reader.s, &change, &cookie),
        DDS_RETCODE_OK);
    EXPECT_EQ(
        KLUV_Discovery_EndpointPluginSupport_unregister_remote_datareaders_by_cookie(plugin_.handle, &cookie, &change),
        DDS_RETCODE_OK);
    // The same call as before now takes the reader, which shows that the cookie made the
    // difference.
    EXPECT_EQ(matchedReaders(writer), 0);
    // Withdrawing the group left the cookie itself in place, so it can still be removed once; the
    // second removal finds nothing.
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_cookie(plugin_.handle, &cookie), DDS_RETCODE_OK);
    EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_remove_cookie(plugin_.handle, &cookie), DDS_RETCODE_ERROR);
}

// Participants the plug-in may not assert: one of this process, and one
// whose name is too long (refused before anything reaches discovery).
TEST_F(DiscoverySupport, RefusedParticipants) {
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(DDS_DomainParticipant_as_entity(participant_));
    MIGRtpsGuid own{};
    OVXOsapiGuid_fromOctets(handle.key_hash.value, &own);
    // All four words of the participant's own GUID, so that the sample describes the participant
    // of this very process.
    data.key = DDS_BuiltinTopicKey_t{{own.hostId, own.appId, own.instanceId, own.objectId}};
    const KLUV_Discovery_ChangeInfo change = aChange();
    EXPECT_EQ(
        KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(plugin_.handle, &data, &change, nullptr),
        DDS_RETCODE_UNSUPPORTED);

    // The same sample with a key that would be accepted, so that the name is the only reason left
    // to refuse it.
    data.key = kRemoteParticipant;
    data.participant_name.name = DDS_String_dup(std::string(256, 'n').c_str());
    // Started after the first refusal, so that the message can come only from the second.
    LogCapture log;
    EXPECT_EQ(
        KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(plugin_.handle, &data, &change, nullptr),
        DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("participant name exceeds max length"));
    // Counts for both refusals: neither left a remote participant in the core.
    EXPECT_EQ(DISCPluginManager_getRemoteParticipantCount(ddstest::headOf(participant_)->disc_manager), 0);
    DDS_ParticipantBuiltinTopicData_finalize(&data);
}

// Each NULL argument is refused with its message, before anything else:
// BAD_PARAMETER, except the assertions of remote entities (ERROR).
TEST_F(DiscoverySupport, NullArgumentsAreRefusedWithTheirMessage) {
    auto h = plugin_.handle;
    int cookie = 0;
    const KLUV_Discovery_ChangeInfo change = aChange();
    const DDS_BuiltinTopicKey_t key{};
    DDS_ParticipantBuiltinTopicData participant;
    DDS_ParticipantBuiltinTopicData_initialize(&participant);
    // The call is stored and run later, inside the loop, where a log capture is open around it.
    // The lambdas refer to the locals above, so the cases must not outlive this test.
    struct Case {
        const char *message;
        DDS_ReturnCode_t expected;
        std::function<DDS_ReturnCode_t()> call;
    };
    // Each case leaves out one required argument, so its message tells which check answered. The
    // null at the end of the assertions is the optional cookie, not the argument under test.
    const Case cases[] = {
        {"cookie_value must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_ParticipantPluginSupport_assert_cookie(h, &cookie, nullptr); }},
        {"plugin must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_ParticipantPluginSupport_remove_cookie(nullptr, &cookie); }},
        {"discovered_by must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_ParticipantPluginSupport_remove_remote_participant(h, nullptr, &key, &change); }},
        {"remote_participant_data must be non-NULL", DDS_RETCODE_ERROR,
         [&] {
             return KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(h, nullptr, &change, nullptr);
         }},
        {"plugin_handle must be non-NULL", DDS_RETCODE_ERROR,
         [&] {
             return KLUV_Discovery_ParticipantPluginSupport_assert_remote_participant(nullptr, &participant, &change,
                                                                                      nullptr);
         }},
        {"discovered_by must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] {
             return KLUV_Discovery_ParticipantPluginSupport_unregister_remote_participants_by_cookie(nullptr, &cookie,
                                                                                                     &change);
         }},
        {"cookie_handle must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_EndpointPluginSupport_remove_remote_datawriters_by_cookie(h, nullptr, &change); }},
        {"remote_datawriter_key must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_EndpointPluginSupport_unregister_remote_datawriter(h, nullptr, &change); }},
        {"cookie_value must be non-NULL", DDS_RETCODE_BAD_PARAMETER,
         [&] { return KLUV_Discovery_EndpointPluginSupport_remove_cookie_by_value(h, nullptr); }},
        {"discovered_by must be non-NULL", DDS_RETCODE_ERROR,
         [&] {
             // The same missing handle is called discovered_by here and plugin_handle in the
             // reader's case below; the expected texts follow the function called.
             DDS_PublicationBuiltinTopicData pub;
             DDS_PublicationBuiltinTopicData_initialize(&pub);
             const DDS_ReturnCode_t rc =
                 KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter(nullptr, &pub, &change, nullptr);
             // The sample is finalized before the answer goes back, as the lambda owns it.
             DDS_PublicationBuiltinTopicData_finalize(&pub);
             return rc;
         }},
        {"plugin_handle must be non-NULL", DDS_RETCODE_ERROR,
         [&] {
             RemoteReader reader;
             return KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(nullptr, &reader.s, &change, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A new capture for each case. Some messages occur in several cases, so with a shared log
        // an earlier line could satisfy a later check.
        LogCapture log;
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
    DDS_ParticipantBuiltinTopicData_finalize(&participant);
}

// A handle whose plug-in carries no factory: the reader's assertion fails on
// the factory before converting anything, the writer's converts its sample
// first (and fails there on a sample it cannot convert).
TEST_F(DiscoverySupport, AHandleWithoutFactoryFailsWhereItIsNeeded) {
    // The core's plug-in pointer itself serves as the handle here.
    auto bare = reinterpret_cast<KLUV_Discovery_PluginHandle>(bare_);
    const KLUV_Discovery_ChangeInfo change = aChange();
    {
        RemoteReader reader;
        // A name of 300 characters would make the conversion fail with "exceeds max length". That
        // this message is missing below shows the factory was checked before the conversion began.
        reader.s.subscription_name.name = DDS_String_dup(std::string(300, 'n').c_str());
        LogCapture log;
        EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_remote_datareader(bare, &reader.s, &change, nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("factory"));
        EXPECT_FALSE(log.contains("exceeds max length"));
    }
    {
        DDS_PublicationBuiltinTopicData pub;
        DDS_PublicationBuiltinTopicData_initialize(&pub);
        // Never read through: the conversion refuses any type object.
        pub.type_object = reinterpret_cast<DDS_TypeObject *>(&pub);
        LogCapture log;
        EXPECT_EQ(KLUV_Discovery_EndpointPluginSupport_assert_remote_datawriter(bare, &pub, &change, nullptr),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("type object not supported in discovery plugins"));
        // The reverse of the reader's case: the conversion failed first, so the missing factory
        // was not reached.
        EXPECT_FALSE(log.contains("factory"));
        // The pointer refers to the sample itself, so it must be cleared before finalize, which
        // would otherwise treat it as a type object to release.
        pub.type_object = nullptr;
        DDS_PublicationBuiltinTopicData_finalize(&pub);
    }
    // Removing a participant cookie needs the factory too. The blocks above have closed their
    // captures, so this log holds this call alone.
    int cookie = 0;
    LogCapture log;
    EXPECT_EQ(KLUV_Discovery_ParticipantPluginSupport_remove_cookie(bare, &cookie), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("factory"));
}

// Static endpoint discovery loads its own endpoint plug-in, and the
// participant enables with participant discovery alone.
TEST(StaticEndpointDiscovery, TheParticipantEnablesWithItsOwnEndpointPlugin) {
    // Does without the fixture, whose own plug-ins would change the count below, and so it creates
    // and finalizes the factory itself.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    qos.discovery_config.builtin_discovery_plugins = DDS_DISCOVERYCONFIG_BUILTIN_DPSE;
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    // The test registers no plug-in, so the one counted is the one the participant loaded by
    // itself.
    EXPECT_EQ(KLUV_Discovery_Support_get_num_registered_endpoint_plugins(participant), 1);
    // Nothing was created in the participant, so it can be deleted directly.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    DDS_DomainParticipantFactory_finalize_instance();
}

}  // namespace
