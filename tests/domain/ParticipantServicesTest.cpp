// The services a participant offers to libraries built on it.
#include <gtest/gtest.h>

#include <vector>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_domain_services.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/publication/FlowController.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// Drives participants through functions that sit beside the public DDS calls and checks limits,
// enabling, builtin reader listeners, monitoring handles, flow controllers, spin counts and
// refusals. The fixture fetches the factory before each test, and participants created through it
// are recorded so that teardown can delete them before the factory is finalized. Tests that need
// special settings fill a QoS, create from it, finalize it and only then read the participant, so
// the answers must come from what the participant kept. The clock test needs no participant,
// stands outside the fixture and finalizes the factory itself.
constexpr DDS_DomainId_t kDomain = 86;

class ParticipantServices : public ::testing::Test {
protected:
    void SetUp() override { factory_ = DDS_DomainParticipantFactory_get_instance(); }
    // Runs even when an ASSERT ends the test body early, so recorded participants are still
    // deleted. The deletions come first because the factory must hold no participants when it is
    // finalized.
    void TearDown() override {
        for (DDS_DomainParticipant *p : made_) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // A failed creation is returned as null and not recorded, so teardown is never handed a null;
    // callers check the result themselves. The trailing null and 0 mean no listener and an empty
    // status mask.
    DDS_DomainParticipant *make(const DDS_DomainParticipantQos *qos) {
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, qos, nullptr, 0);
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Teardown deletes each entry, so a test must not delete a participant it got from make().
    std::vector<DDS_DomainParticipant *> made_;
};

TEST_F(ParticipantServices, LimitsAndStateComeFromTheCreationQos) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    // Two different values, so a getter that read the other limit would fail the checks below.
    qos.resource_limits.topic_data_max_length = 77;
    qos.resource_limits.reader_property_list_max_length = 33;
    DDS_DomainParticipant *p = make(&qos);
    // Finalized before the ASSERT, whose early return would otherwise leak what the QoS holds.
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_topic_data_max_lengthI(p), 77);
    EXPECT_EQ(DDS_DomainParticipant_get_reader_property_list_max_lengthI(p), 33);
    EXPECT_TRUE(DDS_DomainParticipant_is_fully_enabledI(p));
    // Only the address of qos matters here: the participant has to hand back the same pointer, and
    // the test does not read the finalized QoS through it.
    DDS_DomainParticipant_set_remote_endpoint_config_listener_user_dataI(p, &qos);
    EXPECT_EQ(DDS_DomainParticipant_get_remote_endpoint_config_listener_user_dataI(p), &qos);
}

TEST_F(ParticipantServices, DisablingANotEnabledParticipantDoesNothing) {
    DDS_DomainParticipant *p = nullptr;
    {
        // The inner block ends the guard's life right after the creation, so the enable call
        // further down runs without it.
        ddstest::FactoryAutoenableOff off;
        p = make(&DDS_PARTICIPANT_QOS_DEFAULT);
    }
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(DDS_DomainParticipant_is_fully_enabledI(p));
    // Disabling answers OK although the participant was never enabled, and the enable that follows
    // must still succeed, which shows that the disable left nothing behind.
    EXPECT_EQ(DDS_DomainParticipant_disableI(p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_enable(p), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipant_is_fully_enabledI(p));
}

TEST_F(ParticipantServices, BuiltinDiscoveryReaderListenersByObjectId) {
    DDS_DomainParticipant *p = make(&DDS_PARTICIPANT_QOS_DEFAULT);
    ASSERT_NE(p, nullptr);
    // Static because the participant still holds this pointer when teardown deletes it, after the
    // test body has returned.
    static const int listener = 0;
    ASSERT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(p, 0x000100c7u, &listener), DDS_RETCODE_OK);
    const void *read = nullptr;
    // The id used for reading differs from the one used for setting in its low byte, 0x87 against
    // 0xc7, yet the same listener must come back. This getter answers 0 for success and 1 for
    // failure rather than a DDS return code, and takes the output pointer before the id.
    EXPECT_EQ(DDS_DomainParticipant_getBuiltinDiscReaderListener(p, &read, 0x00010087u), 0);
    EXPECT_EQ(read, &listener);
    LogCapture log;
    // The participant runs the first participant discovery plug-in only.
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(p, 0x00010187u, &listener), DDS_RETCODE_UNSUPPORTED);
    EXPECT_TRUE(log.contains("reader (OID: 0x00010187) doesn't exist"));
    // An id that matches no builtin reader gives ERROR, while the absent reader above gives
    // UNSUPPORTED, so a caller can tell the two apart.
    EXPECT_EQ(DDS_DomainParticipant_setBuiltinDiscReaderListener(p, 0x12345678u, &listener), DDS_RETCODE_ERROR);
    EXPECT_EQ(DDS_DomainParticipant_getBuiltinDiscReaderListener(p, &read, 0x12345678u), 1);
}

TEST_F(ParticipantServices, TypeMonitoringHandleOfAnUnregisteredTypeIsNil) {
    DDS_DomainParticipant *p = make(&DDS_PARTICIPANT_QOS_DEFAULT);
    ASSERT_NE(p, nullptr);
    int resource = 0;
    // Starts with non-nil values in its fields, so the checks below can pass only if the call
    // overwrote them. An unregistered type is not an error: the call answers OK with a nil handle.
    PRESMonitoringResourceHandle handle = {&resource, 2, 3};
    EXPECT_EQ(DDS_DomainParticipant_get_type_monitoring_resource_handle(p, &handle, "NoSuchType"), DDS_RETCODE_OK);
    EXPECT_EQ(handle.resource, nullptr);
    // The OR is zero only when both fields are zero; the starting values would give 2 | 3 = 3.
    EXPECT_EQ(handle.concurrencyIndex | handle.epoch, 0u);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_type_monitoring_resource_handle(p, nullptr, "T"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_type_monitoring_resource_handle(p, &handle, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace

namespace {

// An asynchronous builtin discovery writer is given the participant's flow
// controller it names; a synchronous one none.
TEST_F(ParticipantServices, BuiltinWritersPublishThroughTheNamedFlowController) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    // A reference into qos, so it must not be used once the QoS is finalized.
    DDS_PublishModeQosPolicy &mode = qos.discovery_config.publication_writer_publish_mode;
    mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // Replaces the string with a copy that the QoS owns and that its finalize call frees.
    DDS_String_replace(&mode.flow_controller_name, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    DDS_DomainParticipant *p = make(&qos);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->discovery.sedp_plugin, nullptr);
    DISCSimpleEndpointDiscoveryPluginProperty property;
    ASSERT_TRUE(DISCSimpleEndpointDiscoveryPlugin_getProperty(p->discovery.sedp_plugin, &property));
    const DDS_FlowControllerLookupI lookup = DDS_DomainParticipant_get_flowcontroller_lookupI(p);
    // Looked up by the same name through the participant's own interface, so the check below
    // compares the very object and not just an equal configuration.
    PRESFlowController *fixedRate = lookup.lookup(p, DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    ASSERT_NE(fixedRate, nullptr);
    EXPECT_EQ(property.publicationWriter.publishMode.flow_controller, fixedRate);
    // Only the publication writer's mode was changed, so the subscription writer keeps its default
    // and has no flow controller.
    EXPECT_EQ(property.subscriptionWriter.publishMode.flow_controller, nullptr);
}

}  // namespace

namespace {

// The spin count is measured once per process and given to each
// participant that asks for automatic throttling; the others get none.
TEST_F(ParticipantServices, AutoThrottleGivesTheServiceTheSpinCount) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
    // Created before the property is added, so one QoS serves both the case without throttling and
    // the two with it.
    DDS_DomainParticipant *plain = make(&qos);
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.auto_throttle.enable",
                                                       "true", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    DDS_DomainParticipant *first = make(&qos);
    DDS_DomainParticipant *second = make(&qos);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PRESPsService_getSpinPerMicrosecond(plain->ps_service), 0u);
    EXPECT_GT(PRESPsService_getSpinPerMicrosecond(first->ps_service), 0u);
    // Equality between two participants shows that the second was given the stored count: two
    // separate measurements would hardly agree exactly.
    EXPECT_EQ(PRESPsService_getSpinPerMicrosecond(second->ps_service),
              PRESPsService_getSpinPerMicrosecond(first->ps_service));
}

}  // namespace

namespace {

// The core has no message generator and no table printer: both answer
// their refusal, logged, and leave the participant usable.
TEST_F(ParticipantServices, TamperingListenerAndTablePrintingAreRefused) {
    DDS_DomainParticipant *p = make(&DDS_PARTICIPANT_QOS_DEFAULT);
    ASSERT_NE(p, nullptr);
    LogCapture log;
    // Any non-null address will do as the listener, since the call is refused. A valid participant
    // gets ERROR, while the null one further down gets BAD_PARAMETER.
    EXPECT_EQ(DDS_DomainParticipant_set_tampering_listener(p, &log), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("facade"));
    EXPECT_FALSE(DDS_DomainParticipant_print_table(p, 0));
    EXPECT_TRUE(log.contains("print table"));
    EXPECT_EQ(DDS_DomainParticipant_set_tampering_listener(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(DDS_DomainParticipant_print_table(nullptr, 0));
    EXPECT_NE(DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0), nullptr);
    // The publisher has to go before teardown, because a participant that still contains entities
    // cannot be deleted.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
}

}  // namespace

namespace {

TEST(ParticipantClockNames, TheFirstKnownNameOfTheListWins) {
    // The clocks belong to the globals the factory builds.
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    OVXClock *system = DDS_DomainParticipantGlobals_get_system_clock();
    OVXClock *monotonic = DDS_DomainParticipantGlobals_get_monotonic_clock();
    ASSERT_NE(system, nullptr);
    struct Case {
        const char *list;
        OVXClock *expected;
    };
    // Names are split at commas, stripped of blanks and tried in list order: " system , monotonic
    // " yields system, "bogus,monotonic" skips the unknown name, and "monotonic,realtime" yields
    // monotonic because it comes first. "realtime" is another name for the system clock. Matching
    // is case-sensitive, so "System" finds nothing, and a list without a known name gives null.
    const Case cases[] = {
        {" system , monotonic ", system},
        {"bogus,monotonic", monotonic},
        {"realtime", system},
        {"monotonic,realtime", monotonic},
        {"", nullptr},
        {" , ,", nullptr},
        {"bogus", nullptr},
        {"System", nullptr},
    };
    for (const Case &c : cases) {
        // The participant argument is null throughout, so these names must resolve without one.
        EXPECT_EQ(DDS_DomainParticipant_get_clock_from_stringI(nullptr, c.list), c.expected) << '"' << c.list << '"';
    }
    EXPECT_EQ(DDS_DomainParticipant_get_clock_from_stringI(nullptr, nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
