// Flow controllers through the participant: the builtin controllers, the
// default property, creation, change, listing and deletion with their
// refusals, and the controllers the participant's properties define.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dds_c/dds_c.h"
#include "src/infrastructure/entity/ParticipantHead.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/publication/FlowController.h"
#include "support/LogCapture.h"

namespace {

// Exercises flow controllers through the participant's C API, checking return codes, the
// properties read back and fragments of the logged text. Tests on the fixture share a participant
// made in SetUp; make() records each participant it creates, so that TearDown can delete them
// before the factory instance is finalized. Properties are built with prop(), read back with
// propertyOf() and compared with expectProperty(). Tests that need topics, publishers and writers
// make their own participant and empty it before deleting it. Refusals are mostly provoked while a
// LogCapture is alive, so the message can be checked along with the code.
constexpr DDS_DomainId_t kDomain = 82;
// Both fields hold 0x7fffffff. It is the period expected of the on-demand controller, and the one
// used below to try a change from finite to infinite.
const DDS_Duration_t kInfinite = {0x7fffffff, 0x7fffffffu};

// The braces fill the structures by position, so the arguments must stay in the order of the token
// bucket's fields. The vendor flag starts as false; a test that needs it set changes the result
// afterwards.
DDS_FlowControllerProperty_t prop(DDS_FlowControllerSchedulingPolicy policy, DDS_Long max, DDS_Long added,
                                  DDS_Long leaked, DDS_Duration_t period, DDS_Long bytesPerToken = -1) {
    return DDS_FlowControllerProperty_t{policy, {max, added, leaked, period, bytesPerToken}, DDS_BOOLEAN_FALSE};
}

// Compares field by field, so each field that differs gives its own failure, marked with the text
// in what. EXPECT lets the remaining fields be checked after a mismatch.
void expectProperty(const DDS_FlowControllerProperty_t &a, const DDS_FlowControllerProperty_t &b,
                    const std::string &what) {
    EXPECT_EQ(a.scheduling_policy, b.scheduling_policy) << what;
    EXPECT_EQ(a.token_bucket.max_tokens, b.token_bucket.max_tokens) << what;
    EXPECT_EQ(a.token_bucket.tokens_added_per_period, b.token_bucket.tokens_added_per_period) << what;
    EXPECT_EQ(a.token_bucket.tokens_leaked_per_period, b.token_bucket.tokens_leaked_per_period) << what;
    EXPECT_EQ(a.token_bucket.period.sec, b.token_bucket.period.sec) << what;
    EXPECT_EQ(a.token_bucket.period.nanosec, b.token_bucket.period.nanosec) << what;
    EXPECT_EQ(a.token_bucket.bytes_per_token, b.token_bucket.bytes_per_token) << what;
    EXPECT_EQ(a.is_vendor_specific, b.is_vendor_specific) << what;
}

// Uses EXPECT because a fatal ASSERT returns without a value and cannot stand in a function that
// returns one. The zeroed structure means that a failed read yields zeros next to the recorded
// failure.
DDS_FlowControllerProperty_t propertyOf(DDS_FlowController *fc) {
    DDS_FlowControllerProperty_t p{};
    EXPECT_EQ(DDS_FlowController_get_property(fc, &p), DDS_RETCODE_OK);
    return p;
}

class FlowControllerTest : public ::testing::Test {
protected:
    // The factory has to be fetched first, since make() uses it. A fatal failure here keeps the
    // test body from running with a null participant.
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = make(nullptr);
        ASSERT_NE(participant_, nullptr);
    }
    // GoogleTest calls this even after a fatal failure in SetUp; the loop then has nothing to
    // delete. Controllers that a test left behind are not deleted first, so the expected OK also
    // covers a participant that still has some.
    void TearDown() override {
        for (DDS_DomainParticipant *p : made_) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // properties: name, value pairs ending with NULL.
    DDS_DomainParticipant *make(const char *const *properties, DDS_Long userObjectSize = 0) {
        // Initialized before the defaults are copied in, because the copy replaces strings and
        // sequences that must already be in a valid state.
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        // Each turn takes a name and its value. With {"a", "1", NULL} the loop runs once and then
        // stops at NULL; a name without a value would make the step of two jump over the
        // terminator. A null list adds nothing.
        for (const char *const *p = properties; p != nullptr && *p != nullptr; p += 2) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, p[0], p[1], DDS_BOOLEAN_FALSE);
        }
        // The size and alignment of the per-controller user area are part of the participant's
        // QoS, so they are set before creation. With the default size of 0 no area is asked for.
        qos.user_object.flow_controller_user_object.size = userObjectSize;
        qos.user_object.flow_controller_user_object.alignment = 8;
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        // Finalized before the result is looked at, so the QoS is released whether or not the
        // creation succeeded.
        DDS_DomainParticipantQos_finalize(&qos);
        // A failed creation is not recorded, so TearDown has no null participant to delete.
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    // Holds the participants that TearDown must delete, participant_ among them. A test that
    // deleted one itself would have to take it out of here first.
    std::vector<DDS_DomainParticipant *> made_;
};

TEST_F(FlowControllerTest, EveryParticipantHasTheThreeBuiltinControllers) {
    DDS_FlowControllerSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_flowcontrollers(participant_, &all), DDS_RETCODE_OK);
    // Fatal on a mismatch, because the loop below reads three references from the sequence.
    ASSERT_EQ(DDS_FlowControllerSeq_get_length(&all), 3);
    struct Expected {
        const char *name;
        DDS_FlowControllerProperty_t property;
    };
    // The rows are in the order in which the participant lists its controllers, as the loop pairs
    // them by index. They differ in the period (60 s, 1 s, infinite) and in the leaked tokens, 0
    // for the first and -1 for the others.
    const Expected expected[] = {
        {DDS_DEFAULT_FLOW_CONTROLLER_NAME, prop(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, -1, -1, 0, {60, 0})},
        {DDS_FIXED_RATE_FLOW_CONTROLLER_NAME, prop(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, -1, -1, -1, {1, 0})},
        {DDS_ON_DEMAND_FLOW_CONTROLLER_NAME, prop(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, -1, -1, -1, kInfinite)},
    };
    for (DDS_Long i = 0; i < 3; ++i) {
        // The elements are themselves pointers, so the reference is dereferenced once to get the
        // controller. The lookup by name must then give this same pointer, not an equal copy.
        DDS_FlowController *fc = *DDS_FlowControllerSeq_get_reference(&all, i);
        EXPECT_STREQ(DDS_FlowController_get_name(fc), expected[i].name);
        EXPECT_EQ(DDS_FlowController_get_participant(fc), participant_);
        EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(participant_, expected[i].name), fc);
        expectProperty(propertyOf(fc), expected[i].property, expected[i].name);
    }
    DDS_FlowControllerSeq_finalize(&all);
    // Writers find them through the participant's lookup.
    const DDS_FlowControllerLookupI lookup = DDS_DomainParticipant_get_flowcontroller_lookupI(participant_);
    // The lookup is a function pointer paired with the participant it must be given as its first
    // argument. An unknown name yields null.
    EXPECT_NE(lookup.lookup(lookup.participant, DDS_ON_DEMAND_FLOW_CONTROLLER_NAME), nullptr);
    EXPECT_EQ(lookup.lookup(lookup.participant, "none"), nullptr);
}

TEST_F(FlowControllerTest, ALoanedSequenceIsFilledUpToItsMaximum) {
    // Two slots, of which only one is lent below. The second is a guard: it must still be null
    // afterwards, which shows that the call kept to the maximum.
    DDS_FlowController *buffer[2] = {nullptr, nullptr};
    DDS_FlowControllerSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Length 0 and maximum 1, while the participant has three builtin controllers. The call
    // therefore stores one, sets the length to 1 and reports that it ran out of space instead of
    // growing a buffer it does not own.
    ASSERT_TRUE(DDS_FlowControllerSeq_loan_contiguous(&seq, buffer, 0, 1));
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_get_flowcontrollers(participant_, &seq), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_FlowControllerSeq_get_length(&seq), 1);
    EXPECT_NE(buffer[0], nullptr);
    EXPECT_EQ(buffer[1], nullptr);
    EXPECT_TRUE(log.contains("sequence out of space"));
    // The loan has to be returned while the buffer still exists, since the sequence points into
    // this stack array.
    DDS_FlowControllerSeq_unloan(&seq);
}

TEST_F(FlowControllerTest, DefaultPropertyIsUsedForNewControllers) {
    DDS_FlowControllerProperty_t p{};
    ASSERT_EQ(DDS_DomainParticipant_get_default_flowcontroller_property(participant_, &p), DDS_RETCODE_OK);
    expectProperty(p, DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT, "initial default");
    // Round robin with at most 8 tokens, 2 added and 1 leaked every 5 ms (5000000 ns), and 2048
    // bytes to a token.
    const DDS_FlowControllerProperty_t rr = prop(DDS_RR_FLOW_CONTROLLER_SCHED_POLICY, 8, 2, 1, {0, 5000000}, 2048);
    ASSERT_EQ(DDS_DomainParticipant_set_default_flowcontroller_property(participant_, &rr), DDS_RETCODE_OK);
    // The sentinel keeps what is stored; an inconsistent one is refused.
    EXPECT_EQ(
        DDS_DomainParticipant_set_default_flowcontroller_property(participant_, &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT),
        DDS_RETCODE_OK);
    // Differs from the accepted property in max_tokens alone, so the refusal can only come from
    // that field.
    DDS_FlowControllerProperty_t bad = rr;
    bad.token_bucket.max_tokens = 0;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_default_flowcontroller_property(participant_, &bad),
                  DDS_RETCODE_INCONSISTENT_POLICY);
    }
    DDS_FlowController *fc =
        DDS_DomainParticipant_create_flowcontroller(participant_, "mine", &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT);
    ASSERT_NE(fc, nullptr);
    // Finding the round robin values here shows that neither the sentinel nor the refused property
    // replaced the stored default.
    expectProperty(propertyOf(fc), rr, "from the default");
    // Existing controllers keep theirs.
    ASSERT_EQ(
        DDS_DomainParticipant_set_default_flowcontroller_property(participant_, &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT),
        DDS_RETCODE_OK);
    expectProperty(propertyOf(fc), rr, "kept");
    EXPECT_EQ(DDS_DomainParticipant_get_default_flowcontroller_property(participant_, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
}

// Needs no participant: the consistency check and the conversion to the core's form work on a
// property alone.
TEST(FlowControllerProperty, ConsistencyRules) {
    // The label is a fragment the log must contain for a refused row. It is null for an accepted
    // one, whose log is not checked.
    struct Case {
        DDS_Duration_t period;
        DDS_Long bytesPerToken;
        DDS_Long overhead;
        DDS_Long max;
        DDS_Long added;
        bool consistent;
        const char *label;
    };
    // The rows sit on either side of each limit. A period of 1 ns passes and 0 does not; 31536000
    // s passes and 1 ns more does not, yet 0x7fffffff s does. With an overhead of -1,
    // bytes_per_token must reach 1024; with an overhead of 100, 100 is refused and 101 passes.
    // Zero max_tokens or zero added tokens are refused, while -7 and 3 go together.
    const Case cases[] = {
        {{0, 0}, -1, -1, -1, -1, false, "period"},
        {{-1, 0}, -1, -1, -1, -1, false, "period"},
        {{31536001, 0}, -1, -1, -1, -1, false, "period"},
        {{31536000, 1}, -1, -1, -1, -1, false, "period"},
        {{0, 1}, -1, -1, -1, -1, true, nullptr},
        {{31535999, 999999999}, -1, -1, -1, -1, true, nullptr},
        {{31536000, 0}, -1, -1, -1, -1, true, nullptr},
        {{0x7fffffff, 0}, -1, -1, -1, -1, true, nullptr},
        {{-5, 0xffffffffu}, -1, -1, -1, -1, true, nullptr},
        {{1, 0}, 1023, -1, -1, -1, false, "bytes_per_token"},
        {{1, 0}, 1024, -1, -1, -1, true, nullptr},
        {{1, 0}, 100, 100, -1, -1, false, "bytes_per_token"},
        {{1, 0}, 101, 100, -1, -1, true, nullptr},
        {{1, 0}, -1, 100, 0, -1, false, "max_tokens"},
        {{1, 0}, -1, -1, -7, 0, false, "tokens_added_per_period"},
        {{1, 0}, -1, -1, -7, 3, true, nullptr},
    };
    for (const Case &c : cases) {
        const DDS_FlowControllerProperty_t p =
            prop(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, c.max, c.added, 0, c.period, c.bytesPerToken);
        // A new capture for each row, so that a label is not found among the messages of an
        // earlier one.
        LogCapture log;
        EXPECT_EQ(DDS_FlowControllerProperty_is_consistentI(&p, c.overhead) != 0, c.consistent)
            << c.period.sec << " " << c.period.nanosec << " " << c.bytesPerToken;
        if (c.label != nullptr) {
            EXPECT_TRUE(log.contains(c.label)) << c.label;
        }
    }
    // Negative counts reach the core as unlimited; an unknown policy is
    // refused by the conversion.
    PRESFlowControllerProperty core{};
    // The counts -7, -3, -2 and -9 all differ, so getting -1 for each shows that they are
    // normalized and not copied. The period of 1 s and 500000000 ns is finite and must come out as
    // one second plus a half-second fraction.
    DDS_FlowControllerProperty_t p = prop(DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY, -7, -3, -2, {1, 500000000}, -9);
    ASSERT_EQ(DDS_FlowControllerProperty_to_presentation_qos(&p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.schedPolicy, PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF);
    EXPECT_EQ(core.maxTokens, -1);
    EXPECT_EQ(core.tokensAddedPerPeriod, -1);
    EXPECT_EQ(core.tokensLeakedPerPeriod, -1);
    EXPECT_EQ(core.bytesPerToken, -1);
    EXPECT_EQ(core.isPeriodInfinite, 0);
    EXPECT_EQ(core.period.sec, 1);
    EXPECT_EQ(core.period.frac, OVXNtpTime_fractionFromNanosec(500000000));
    const DDS_Long unknown = 9;  // as a C caller may write it
    // Copying the bytes puts a value into the field that no enumerator has, without converting an
    // out-of-range number to the enumeration in C++. It relies on the enumeration being as wide as
    // DDS_Long.
    std::memcpy(&p.scheduling_policy, &unknown, sizeof unknown);
    LogCapture log;
    EXPECT_EQ(DDS_FlowControllerProperty_to_presentation_qos(&p, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("schedPolicy"));
}

TEST_F(FlowControllerTest, ChangingAControllersProperty) {
    DDS_FlowControllerProperty_t p = prop(DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, 10, 5, 0, {1, 0});
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(participant_, "paced", &p);
    ASSERT_NE(fc, nullptr);
    // Moving from one finite period to another is allowed after creation, unlike the step to an
    // infinite one below.
    p.token_bucket.period.sec = 2;
    p.token_bucket.max_tokens = -7;
    ASSERT_EQ(DDS_FlowController_set_property(fc, &p), DDS_RETCODE_OK);
    DDS_FlowControllerProperty_t now = propertyOf(fc);
    EXPECT_EQ(now.token_bucket.period.sec, 2);
    // The -7 is read back as -1, so a caller cannot expect the exact negative number it set.
    EXPECT_EQ(now.token_bucket.max_tokens, -1);
    struct Refused {
        DDS_FlowControllerProperty_t property;
        DDS_ReturnCode_t rc;
        const char *label;
    };
    // This variant and the next three each start from the accepted property and alter one thing,
    // which ties each refusal to its field. The first three touch what cannot change after
    // creation; the last is inconsistent in itself.
    DDS_FlowControllerProperty_t infinite = p;
    infinite.token_bucket.period = kInfinite;
    DDS_FlowControllerProperty_t roundRobin = p;
    roundRobin.scheduling_policy = DDS_RR_FLOW_CONTROLLER_SCHED_POLICY;
    DDS_FlowControllerProperty_t vendor = p;
    vendor.is_vendor_specific = DDS_BOOLEAN_TRUE;
    DDS_FlowControllerProperty_t noTokens = p;
    noTokens.token_bucket.tokens_added_per_period = 0;
    const Refused refused[] = {
        {infinite, DDS_RETCODE_IMMUTABLE_POLICY, "token_bucket.period (infinite <-> finite)"},
        {roundRobin, DDS_RETCODE_IMMUTABLE_POLICY, "scheduling_policy"},
        {vendor, DDS_RETCODE_IMMUTABLE_POLICY, "is_vendor_specific"},
        {noTokens, DDS_RETCODE_INCONSISTENT_POLICY, "tokens_added_per_period"},
    };
    for (const Refused &r : refused) {
        LogCapture log;
        EXPECT_EQ(DDS_FlowController_set_property(fc, &r.property), r.rc) << r.label;
        EXPECT_TRUE(log.contains(r.label)) << r.label;
        // The period of 2 s must survive every refusal. For the infinite variant this shows that
        // the new period was not stored before the call failed.
        EXPECT_EQ(propertyOf(fc).token_bucket.period.sec, 2) << r.label;
    }
    EXPECT_EQ(DDS_FlowController_set_property(nullptr, &p), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_FlowController_set_property(fc, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_FlowController_trigger_flow(fc), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_FlowController_trigger_flow(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(FlowControllerTest, CreateAndDeleteWithTheirRefusals) {
    const DDS_FlowControllerProperty_t p = prop(DDS_RR_FLOW_CONTROLLER_SCHED_POLICY, 4, 4, 0, {0, 1000000});
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(participant_, "one", &p);
    ASSERT_NE(fc, nullptr);
    {
        LogCapture log;
        // Creation reports failure only as a null pointer, so the log is what tells a duplicate
        // name from other causes. The builtin names count as taken too.
        EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(participant_, "one", &p), nullptr);
        EXPECT_TRUE(log.contains("name not unique"));
        EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(participant_, DDS_DEFAULT_FLOW_CONTROLLER_NAME, &p),
                  nullptr);
        EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(participant_, nullptr, &p), nullptr);
        EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(participant_, "two", nullptr), nullptr);
        EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(participant_, nullptr), nullptr);
    }
    // Another participant cannot delete it.
    DDS_DomainParticipant *other = make(nullptr);
    ASSERT_NE(other, nullptr);
    {
        LogCapture log;
        // The controller is valid but belongs to participant_, hence a precondition error where a
        // null controller gives a bad parameter.
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(other, fc), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // The refused deletion left the controller in place, and its name is known only to the
    // participant that created it.
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(participant_, "one"), fc);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(other, "one"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participant_, fc), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(participant_, "one"), nullptr);
    // One left for the participant's destruction.
    EXPECT_NE(DDS_DomainParticipant_create_flowcontroller(participant_, "left", &p), nullptr);
}

// A controller that an asynchronous writer paces through stays while the
// writer does; a synchronous writer naming it does not hold it.
TEST(FlowControllerInUse, IsNotDeleted) {
    // Works without the fixture, whose TearDown does not delete contained entities: a participant
    // that still holds a topic and a publisher cannot be deleted.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant_ =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant_, nullptr);
    const DDS_FlowControllerProperty_t p = prop(DDS_RR_FLOW_CONTROLLER_SCHED_POLICY, 4, 4, 0, {0, 1000000});
    DDS_FlowController *fc = DDS_DomainParticipant_create_flowcontroller(participant_, "used", &p);
    ASSERT_NE(fc, nullptr);
    // The type has to be registered under this name before a topic can refer to it.
    ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participant_, DDS_KeyedStringTypeSupport_get_type_name()),
              DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(
        participant_, "Paced", DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(publisher, nullptr);
    // Both writers name the same controller and differ only in the publish mode, so the mode alone
    // decides whether the controller is held.
    const auto writerOn = [&](DDS_PublishModeQosPolicyKind kind) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        qos.publish_mode.kind = kind;
        // The name copied from the defaults is released before the field is overwritten, otherwise
        // it would leak. The new name is a duplicate because finalizing the QoS frees it.
        DDS_PublishModeQosPolicy_free_name(&qos.publish_mode);
        qos.publish_mode.flow_controller_name = DDS_String_dup("used");
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    };
    // Both writers exist when the first deletion is refused. Only the asynchronous one is gone
    // when the second succeeds, so the order of the deletions below is what proves that the
    // synchronous writer does not hold the controller.
    DDS_DataWriter *synchronous = writerOn(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS);
    DDS_DataWriter *asynchronous = writerOn(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);
    ASSERT_NE(synchronous, nullptr);
    ASSERT_NE(asynchronous, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participant_, fc), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(participant_, "used"), fc);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, asynchronous), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(participant_, fc), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, synchronous), DDS_RETCODE_OK);
    // Removes the remaining topic and publisher, without which the participant's deletion would be
    // refused.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

TEST_F(FlowControllerTest, PropertiesDefineControllers) {
    const std::string prefix = "dds.flow_controller.token_bucket.";
    // A controller's full name includes the prefix, and the lookups below use it whole. One name,
    // "fa", is the beginning of another, "fast", so a match on the leading characters alone would
    // mix up their values of 5 and 10.
    const std::string slow = prefix + "slow", fast = prefix + "fast", fa = prefix + "fa", lower = prefix + "lower";
    const std::string names[] = {slow + ".scheduling_policy",
                                 slow + ".token_bucket.period.sec",
                                 fast + ".token_bucket.max_tokens",
                                 fa + ".token_bucket.max_tokens",
                                 prefix + "x",
                                 lower + ".scheduling_policy",
                                 lower + ".token_bucket.max_tokens",
                                 lower + ".token_bucket.tokens_added_per_period"};
    // The array points into the strings of names, which must therefore outlive the call to make().
    // Three entries are faulty: the name ending in "x" has no field after it, "round_robin" is not
    // in the accepted upper case, and "many" is not a number.
    const char *properties[] = {names[0].c_str(), "ROUND_ROBIN", names[1].c_str(), "2", names[2].c_str(), "10",
                                names[3].c_str(), "5", names[4].c_str(), "1", names[5].c_str(), "round_robin",
                                names[6].c_str(), "DDS_LENGTH_UNLIMITED", names[7].c_str(), "many",
                                // Some names are malformed on purpose: the
                                // name check would refuse them first.
                                "dds.participant.property_validation_action", "VALIDATION_ACTION_SKIP", nullptr};
    LogCapture log;
    // The 24 is the size in bytes of each controller's user area, filled at the end of the test.
    DDS_DomainParticipant *p = make(properties, 24);
    // Faulty controller properties are logged but do not make the participant's creation fail.
    ASSERT_NE(p, nullptr) << log.all();
    EXPECT_TRUE(log.contains("Flow controller name missing"));
    EXPECT_TRUE(log.contains("invalid value for scheduling policy"));
    EXPECT_TRUE(log.contains("error reading token_bucket.tokens_added_per_period"));

    // Fields that no property mentions come from the default, so only the policy and the period's
    // seconds are changed for the slow controller.
    DDS_FlowControllerProperty_t expected = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    expected.scheduling_policy = DDS_RR_FLOW_CONTROLLER_SCHED_POLICY;
    expected.token_bucket.period.sec = 2;
    DDS_FlowController *fc = DDS_DomainParticipant_lookup_flowcontroller(p, slow.c_str());
    ASSERT_NE(fc, nullptr);
    expectProperty(propertyOf(fc), expected, slow);
    expected = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    // Only max_tokens differs between these three. The last keeps the default policy and added
    // tokens, as its values for them could not be read, while DDS_LENGTH_UNLIMITED became -1.
    // After the loop fc still points to this last controller, and the checks at the end depend on
    // that.
    for (auto [name, max] : {std::pair{fast, 10}, std::pair{fa, 5}, std::pair{lower, -1}}) {
        expected.token_bucket.max_tokens = max;
        fc = DDS_DomainParticipant_lookup_flowcontroller(p, name.c_str());
        ASSERT_NE(fc, nullptr) << name;
        expectProperty(propertyOf(fc), expected, name);
    }
    DDS_FlowControllerSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_flowcontrollers(p, &all), DDS_RETCODE_OK);
    // Three builtin controllers plus slow, fast, fa and lower make 7; the property without a field
    // created none.
    EXPECT_EQ(DDS_FlowControllerSeq_get_length(&all), 7);
    DDS_FlowControllerSeq_finalize(&all);

    // A QoS change creates the new names and changes the known ones.
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    // Starting from the current QoS keeps the earlier properties in the list, so the change below
    // only adds to them.
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    const std::string added = prefix + "added.token_bucket.max_tokens";
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, added.c_str(), "3", DDS_BOOLEAN_FALSE);
    // Asserting replaces the value of a property that is already there, here 10 by 11, whereas the
    // line above appends a new name.
    DDS_PropertyQosPolicyHelper_assert_property(&qos.property, names[2].c_str(), "11", DDS_BOOLEAN_FALSE);
    ASSERT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(DDS_DomainParticipant_lookup_flowcontroller(p, (prefix + "added").c_str()), nullptr);
    EXPECT_EQ(propertyOf(DDS_DomainParticipant_lookup_flowcontroller(p, fast.c_str())).token_bucket.max_tokens, 11);

    // The application's area is there once asserted.
    EXPECT_EQ(DDS_FlowController_get_user_objectI(fc), nullptr);
    void *area = DDS_FlowController_assert_user_objectI(fc);
    ASSERT_NE(area, nullptr);
    // The alignment of 8 is the one make() put in the QoS.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % 8, 0u);
    // Writes the whole area of 24 bytes. The same pointer and an intact name afterwards show that
    // the area is kept and that filling it does not spill over the controller's name.
    std::memset(area, 0xab, 24);
    EXPECT_EQ(DDS_FlowController_get_user_objectI(fc), area);
    EXPECT_STREQ(DDS_FlowController_get_name(fc), lower.c_str());
}

}  // namespace

// An asynchronous writer needs its publisher's thread: one whose settings
// the platform refuses (a stack of one octet) makes the writer's creation
// fail with a message, and leaves the publisher and its synchronous
// writers as they were.
TEST(AsynchronousPublisherThread, ThatCannotStartRefusesTheWriter) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(participant, DDS_KeyedStringTypeSupport_get_type_name()),
              DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(
        participant, "Paced", DDS_KeyedStringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_PublisherQos pq;
    DDS_PublisherQos_initialize(&pq);
    DDS_DomainParticipant_get_default_publisher_qos(participant, &pq);
    // The publisher itself is still created with this setting; it matters only once an
    // asynchronous writer needs the thread.
    pq.asynchronous_publisher.thread.stack_size = 1;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(publisher, nullptr);
    // Changes nothing but the publish mode, so the outcome of the two calls below depends on that
    // alone.
    const auto writerOf = [&](DDS_PublishModeQosPolicyKind kind) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        qos.publish_mode.kind = kind;
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return w;
    };
    {
        LogCapture log;
        EXPECT_EQ(writerOf(DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS), nullptr);
        EXPECT_TRUE(log.contains("asynchronous publisher thread"));
    }
    // Created after the failure on the same publisher, which must therefore still be usable. The
    // pointer is not kept, as the deletion of the contained entities takes the writer with it.
    EXPECT_NE(writerOf(DDS_SYNCHRONOUS_PUBLISH_MODE_QOS), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}
