/*
 * Drives the C subscriber API against a live participant: creation and deletion, QoS defaults, QoS
 * changes and the enabled state. The fixture makes one participant before each test, then deletes
 * it and finalizes the factory afterwards. A test must therefore delete the explicit subscribers
 * and extra participants it makes, or the checks in TearDown fail. QoS records are initialized
 * before the first get and finalized at the end, because they hold strings. Calls that should be
 * refused run while a LogCapture is alive.
 */
#include <gtest/gtest.h>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "support/LogCapture.h"

namespace {

constexpr DDS_DomainId_t kDomain = 61;

class SubscriberTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                       nullptr, 0);
        // A fatal failure here skips the test body, so the tests can use participant_ without
        // checking it again. TearDown still runs.
        ASSERT_NE(participant_, nullptr);
    }
    void TearDown() override {
        // The order matters: the participant goes before the factory it came from. Deletion is
        // refused while an explicit subscriber remains, so the OK also shows that the test left
        // none behind.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

// Shows that DDS_SUBSCRIBER_QOS_DEFAULT stands for the participant's current default, not for
// fixed values. Once the default holds the partitions "a" and "b*", a subscriber created with the
// constant reports both of them.
TEST_F(SubscriberTest, CreatedWithTheDefaultQosEnabledAndDeleted) {
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    // Reading the current default first means that only the partition list differs from it when
    // the record is set again.
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &qos), DDS_RETCODE_OK);
    // The partition list is kept name by name.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup("a");
    *DDS_StringSeq_get_reference(&qos.partition.name, 1) = DDS_String_dup("b*");
    ASSERT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participant_, &qos), DDS_RETCODE_OK);

    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(DDS_Subscriber_get_participant(sub), participant_);
    // The participant was created enabled, so its subscriber is enabled without a call to
    // DDS_Entity_enable.
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(sub)));
    DDS_SubscriberQos got;
    DDS_SubscriberQos_initialize(&got);
    ASSERT_EQ(DDS_Subscriber_get_qos(sub, &got), DDS_RETCODE_OK);
    // Comparing whole records catches a policy lost anywhere between the default and the
    // subscriber. The string check after it pins the second name by its text.
    EXPECT_TRUE(DDS_SubscriberQos_equals(&got, &qos));
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&got.partition.name, 1), "b*");

    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_OK);
    // A deleted (or foreign) subscriber is refused, not touched.
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // Passing the constant to the setter resets the participant's default. The record got still
    // holds two names from the earlier get, so the length of 0 also shows that a get replaces old
    // contents instead of adding to them.
    ASSERT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &got), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&got.partition.name), 0);
    DDS_SubscriberQos_finalize(&got);
    DDS_SubscriberQos_finalize(&qos);
}

// A create call can only answer with null, while the getters and setters return a code, so the
// same kind of mistake is checked in two ways.
TEST_F(SubscriberTest, BadArgumentsAreRefused) {
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(nullptr, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(participant_, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_SubscriberQos bad;
    DDS_SubscriberQos_initialize(&bad);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant_, &bad), DDS_RETCODE_OK);
    // A comma cannot be part of a partition name.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&bad.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&bad.partition.name, 0) = DDS_String_dup("a,b");
    // The same record goes through both entry points: as a new default it yields
    // INCONSISTENT_POLICY, and as an explicit QoS for a new subscriber it yields null.
    EXPECT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participant_, &bad), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_EQ(DDS_DomainParticipant_create_subscriber(participant_, &bad, nullptr, 0), nullptr);
    // The capture spans the whole test, so this asks for at least one logged refusal, not one for
    // each.
    EXPECT_GT(log.count(), 0u);
    DDS_SubscriberQos_finalize(&bad);
}

// The first request makes the implicit subscriber and the second returns the same pointer. Unlike
// an explicit subscriber, it does not block deletion of the participant.
TEST_F(SubscriberTest, ImplicitSubscriberIsMadeOnceAndGoesWithTheParticipant) {
    DDS_Subscriber *implicit = DDS_DomainParticipant_get_implicit_subscriber(participant_);
    ASSERT_NE(implicit, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriber(participant_), implicit);
    // An explicit subscriber stops the participant's deletion; the
    // contained-entity deletion removes both.
    ASSERT_NE(DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // From here on the pointer held in implicit is stale and must not be used.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    // Asking again makes a new implicit subscriber. The result is compared with null only, since a
    // new object may reuse the old address.
    EXPECT_NE(DDS_DomainParticipant_get_implicit_subscriber(participant_), nullptr);
    // TearDown deletes the participant with its implicit subscriber still there.
}

// Uses a second participant in the same domain, created disabled, beside the enabled one of the
// fixture.
TEST_F(SubscriberTest, DisabledParticipantMakesDisabledSubscribers) {
    DDS_DomainParticipant *disabled = DDS_DomainParticipantFactory_create_participant_disabled(
        factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(disabled, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_Subscriber_as_entity(sub)));
    {
        LogCapture log;
        // A subscriber cannot be enabled before its participant. Only the failure is pinned here,
        // not which code it returns.
        EXPECT_NE(DDS_Entity_enable(DDS_Subscriber_as_entity(sub)), DDS_RETCODE_OK);
        // Another participant's subscriber is refused.
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_BAD_PARAMETER);
    }
    // TearDown knows only participant_, so the disabled participant must be deleted here, after
    // its subscriber.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(disabled, sub), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, disabled), DDS_RETCODE_OK);
}

TEST_F(SubscriberTest, DefaultReaderQosIsKeptPerSubscriber) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    // The record initial keeps the untouched default for the comparison at the end, while qos is
    // the copy that gets edited.
    DDS_DataReaderQos initial;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&initial);
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &initial), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderQos_copy(&qos, &initial), DDS_RETCODE_OK);
    qos.history.depth = 5;
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos(sub, &qos), DDS_RETCODE_OK);
    DDS_DataReaderQos got;
    DDS_DataReaderQos_initialize(&got);
    // The lookup by topic name gives the same default as the plain getter: for "any" it returns
    // the depth of 5 just set.
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(sub, &got, "any"), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 5);
    {
        LogCapture log;
        // A history depth of 0 makes the record inconsistent. The two calls after it check a null
        // QoS and a null subscriber.
        qos.history.depth = 0;
        EXPECT_EQ(DDS_Subscriber_set_default_datareader_qos(sub, &qos), DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_EQ(DDS_Subscriber_set_default_datareader_qos(sub, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(nullptr, &got), DDS_RETCODE_BAD_PARAMETER);
    }
    // A refused set must leave nothing behind, so the depth is still 5 and not 0.
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 5);
    // The constant restores the starting default, so the whole record equals initial again, not
    // just its depth.
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos(sub, &DDS_DATAREADER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(sub, &got), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReaderQos_equals(&got, &initial));
    DDS_DataReaderQos_finalize(&got);
    DDS_DataReaderQos_finalize(&qos);
    DDS_DataReaderQos_finalize(&initial);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_OK);
}

// Each refused change leaves the QoS in force; an accepted one is read back.
TEST_F(SubscriberTest, SetQosOnTheLiveSubscriber) {
    DDS_Subscriber *sub =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sub, nullptr);
    DDS_SubscriberQos qos;
    DDS_SubscriberQos got;
    DDS_SubscriberQos_initialize(&qos);
    DDS_SubscriberQos_initialize(&got);
    ASSERT_EQ(DDS_Subscriber_get_qos(sub, &qos), DDS_RETCODE_OK);
    // Partition and autoenable_created_entities are policies that may change on an enabled
    // subscriber. The accepted record then serves as the baseline for the refused changes below.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup("p*");
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_Subscriber_set_qos(sub, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_qos(sub, &got), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_SubscriberQos_equals(&got, &qos));

    // The change member is a plain function pointer, so the lambdas in the table cannot capture
    // anything and work only on the record passed in.
    struct Case {
        const char *name;
        void (*change)(DDS_SubscriberQos *);
        DDS_ReturnCode_t expected;
    };
    const Case cases[] = {
        {"presentation once enabled", [](DDS_SubscriberQos *q) { q->presentation.ordered_access = DDS_BOOLEAN_TRUE; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"vendor specific", [](DDS_SubscriberQos *q) { q->protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"comma in a partition",
         [](DDS_SubscriberQos *q) {
             // The slot already holds the copied "p*", which must be freed before the pointer is
             // overwritten, or it would leak.
             DDS_String_free(*DDS_StringSeq_get_reference(&q->partition.name, 0));
             *DDS_StringSeq_get_reference(&q->partition.name, 0) = DDS_String_dup("a,b");
         },
         DDS_RETCODE_INCONSISTENT_POLICY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the baseline, so one change cannot hide or cause
        // the result of the next.
        DDS_SubscriberQos changed;
        DDS_SubscriberQos_initialize(&changed);
        ASSERT_EQ(DDS_SubscriberQos_copy(&changed, &qos), DDS_RETCODE_OK);
        c.change(&changed);
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_set_qos(sub, &changed), c.expected);
        ASSERT_EQ(DDS_Subscriber_get_qos(sub, &got), DDS_RETCODE_OK);
        // The baseline is still in force: a refused record is dropped whole, including the fields
        // that were valid.
        EXPECT_TRUE(DDS_SubscriberQos_equals(&got, &qos));
        DDS_SubscriberQos_finalize(&changed);
    }
    {
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_set_qos(sub, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_Subscriber_set_qos(nullptr, &qos), DDS_RETCODE_BAD_PARAMETER);
    }
    // Resetting undoes both earlier changes: the partition list goes from one name to none, and
    // autoenable_created_entities returns to true.
    ASSERT_EQ(DDS_Subscriber_set_qos(sub, &DDS_SUBSCRIBER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_qos(sub, &got), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&got.partition.name), 0);
    EXPECT_TRUE(got.entity_factory.autoenable_created_entities);
    DDS_SubscriberQos_finalize(&got);
    DDS_SubscriberQos_finalize(&qos);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, sub), DDS_RETCODE_OK);
}

}  // namespace
