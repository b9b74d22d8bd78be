// The statuses of a data reader: matching, rejected samples by each limit,
// incompatible QoS, and the status changes they raise.
#include "subscription/KeyedReaderFixture.h"

#include "dds_c/dds_c_endpoint_status.h"
#include "dds_c/dds_c_status.h"
#include "dds_c/dds_c_waitset.h"
#include "support/LogCapture.h"

#include <functional>

namespace {

using DataReaderStatusTest = KeyedReaderFixture;

// The change count is followed through three reads: 1 when read without clearing, 1 again on the
// normal read that clears it, then 0. The status bit of the entity goes down together with the
// count.
TEST_F(DataReaderStatusTest, MatchingAWriterIsCountedOnce) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // Asking the fixture for its writer is what causes the match. The same writer is asked for
    // again below, where its handle is compared.
    ASSERT_NE(writer(), nullptr);
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader)) & DDS_SUBSCRIPTION_MATCHED_STATUS, 0u);
    DDS_SubscriptionMatchedStatus matched{};
    // DDS_BOOLEAN_FALSE leaves the change in place, so this read is a peek and the following one
    // still sees 1.
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status_ex(reader, &matched, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count_change, 1);
    // This form clears the change after reporting it, which the third read relies on.
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.total_count, 1);
    EXPECT_EQ(matched.current_count, 1);
    EXPECT_EQ(matched.current_count_change, 1);
    // The handles a status names are the endpoints' own instance handles.
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer()));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&matched.last_publication_handle, &writerHandle));
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count_change, 0);
    // The mask is needed because the same match also affects other statuses, such as liveliness,
    // whose bits may still be set.
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader)) & DDS_SUBSCRIPTION_MATCHED_STATUS, 0u);
    DDS_LivelinessChangedStatus alive{};
    ASSERT_EQ(DDS_DataReader_get_liveliness_changed_status(reader, &alive), DDS_RETCODE_OK);
    // The writer has written nothing in this test: being matched is enough for it to count as
    // alive.
    EXPECT_EQ(alive.alive_count, 1);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&alive.last_publication_handle, &writerHandle));
    DDS_SampleLostStatus lost{};
    ASSERT_EQ(DDS_DataReader_get_sample_lost_status(reader, &lost), DDS_RETCODE_OK);
    EXPECT_EQ(lost.total_count, 0);
    LogCapture log;
    // A missing status and a missing reader are refused with the same code.
    EXPECT_EQ(DDS_DataReader_get_sample_lost_status(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_get_sample_lost_status(nullptr, &lost), DDS_RETCODE_BAD_PARAMETER);
}

// Before anything happened, every handle a status names is the nil handle
// (which the application compares with DDS_InstanceHandle_equals), on a
// reader and a writer that match nothing.
TEST_F(DataReaderStatusTest, AStatusWithoutEventsNamesTheNilHandle) {
    // The fixture's own writer is never asked for in this test, so this reader stays without a
    // match.
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_Publisher *other = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(other, nullptr);
    // The writer gets a topic of its own. On the reader's topic the two would match, and the
    // matching and liveliness statuses would then name real handles.
    DDS_Topic *lonely = DDS_DomainParticipant_create_topic(participant_, "Lonely", DDS_KeyedStringTYPENAME,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(lonely, nullptr);
    // This local variable hides the fixture's writer() function for the rest of the test.
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(other, lonely, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);

    DDS_RequestedDeadlineMissedStatus deadline{};
    DDS_SampleRejectedStatus rejected{};
    DDS_LivelinessChangedStatus liveliness{};
    DDS_SubscriptionMatchedStatus subscription{};
    DDS_OfferedDeadlineMissedStatus offered{};
    DDS_PublicationMatchedStatus publication{};
    DDS_ReliableReaderActivityChangedStatus activity{};
    DDS_ServiceRequestAcceptedStatus accepted{};
    // Each getter is asserted, because the handles compared below are meaningful only once the
    // call has filled the status.
    ASSERT_EQ(DDS_DataReader_get_requested_deadline_missed_status(reader, &deadline), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &rejected), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_liveliness_changed_status(reader, &liveliness), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &subscription), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(writer, &offered), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &publication), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_reliable_reader_activity_changed_status(writer, &activity), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_service_request_accepted_status(writer, &accepted), DDS_RETCODE_OK);
    // The table holds pointers into the local statuses above, so one loop can check them all and
    // name the one that fails.
    const std::pair<const char *, const DDS_InstanceHandle_t *> handles[] = {
        {"requested deadline missed", &deadline.last_instance_handle},
        {"sample rejected", &rejected.last_instance_handle},
        {"liveliness changed", &liveliness.last_publication_handle},
        {"subscription matched", &subscription.last_publication_handle},
        {"offered deadline missed", &offered.last_instance_handle},
        {"publication matched", &publication.last_subscription_handle},
        {"reliable reader activity", &activity.last_instance_handle},
        {"service request accepted", &accepted.last_request_handle},
    };
    for (const auto &[name, handle] : handles) {
        EXPECT_TRUE(DDS_InstanceHandle_equals(handle, &DDS_HANDLE_NIL)) << name;
    }
}

// A deleted writer's status condition leaves every wait-set as the writer
// is deleted, though the sample a reader still holds keeps the writer's
// memory (freed later, perhaps on another thread): a wait-set never
// reports a condition of an entity already gone.
TEST_F(DataReaderStatusTest, ADeletedWritersStatusConditionLeavesTheWaitSetsAtOnce) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // The test makes its own writer because it deletes it halfway through.
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_NE(w, nullptr);
    // The sample is neither read nor taken anywhere in this test, so the reader still holds it
    // when the writer is deleted.
    write("k", "held by the reader", w);
    DDS_WaitSet *waitSet = DDS_WaitSet_new();
    ASSERT_NE(waitSet, nullptr);
    // A status condition is used through its base type here, since the wait-set calls take a
    // DDS_Condition.
    auto *condition = reinterpret_cast<DDS_Condition *>(DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(w)));
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitSet, condition), DDS_RETCODE_OK);
    // The condition is still attached and is not detached first; deletion must succeed all the
    // same and do the detaching itself.
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    DDS_ConditionSeq attached = DDS_SEQUENCE_INITIALIZER;
    // The list is read straight after the deletion, with no wait between, so a removal put off
    // until the writer's memory is freed would fail here.
    EXPECT_EQ(DDS_WaitSet_get_conditions(waitSet, &attached), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&attached), 0);
    // The sequence is this test's own and its storage is released here, apart from the wait-set.
    DDS_ConditionSeq_finalize(&attached);
    EXPECT_EQ(DDS_WaitSet_delete(waitSet), DDS_RETCODE_OK);
}

// A status read with its change cleared lowers the status condition, so
// that a wait-set waiting on it does not wake again at once.
TEST_F(DataReaderStatusTest, ReadingAStatusLowersItsStatusCondition) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer(), nullptr);
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    // Only the matched status is enabled. The match also changes liveliness, and with that enabled
    // the trigger would stay up after the matched status had been read. The match comes before
    // this call, so a change that is already pending must raise the trigger as well.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    auto *asCondition = reinterpret_cast<DDS_Condition *>(condition);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(asCondition));
    DDS_SubscriptionMatchedStatus matched{};
    // A read that does not clear the change must leave the trigger up; the pair of reads shows
    // that the clearing, not the reading, lowers it.
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status_ex(reader, &matched, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(asCondition));
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &matched), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
}

// With two instances, "abc" stores a and b and refuses c. With three samples, "abab" refuses the
// fourth write. With two samples per instance, "aaab" refuses the third a but still stores b,
// giving 3 accepted. The last row stays within its limits and must report no reason at all.
TEST_F(DataReaderStatusTest, EachResourceLimitRejectsWithItsReason) {
    // The accepted count is what the reader should still hold after the writes, and the reason is
    // that of the last refusal, which a later accepted write does not reset.
    struct Case {
        const char *what;
        DDS_Long maxSamples, maxInstances, maxPerInstance;
        const char *keys;  // one write per letter
        DDS_Long accepted;
        DDS_SampleRejectedStatusKind reason;
    } cases[] = {
        {"instances", 8, 2, 8, "abc", 2, DDS_REJECTED_BY_INSTANCES_LIMIT},
        {"samples", 3, 4, 3, "abab", 3, DDS_REJECTED_BY_SAMPLES_LIMIT},
        {"samples per instance", 8, 4, 2, "aaab", 3, DDS_REJECTED_BY_SAMPLES_PER_INSTANCE_LIMIT},
        {"none", 8, 4, 4, "ab", 2, DDS_NOT_REJECTED},
    };
    for (const Case &c : cases) {
        // Best effort: a reliable pair would make the writer wait instead.
        DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) {
            q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
            // No row's limit per instance exceeds its total limit, because DDS treats such a pair
            // as inconsistent; that is why the "samples" row uses 3 for both.
            q.resource_limits.max_samples = c.maxSamples;
            q.resource_limits.max_instances = c.maxInstances;
            q.resource_limits.max_samples_per_instance = c.maxPerInstance;
            // The initial counts have to stay within the maxima. The initial value of 32 samples
            // would exceed even the largest limit used here, which is 8.
            q.resource_limits.initial_samples = 1;
            q.resource_limits.initial_instances = 1;
        });
        ASSERT_NE(reader, nullptr) << c.what;
        for (const char *k = c.keys; *k != '\0'; ++k) {
            // Each letter becomes a one-character key, so a repeated letter writes to the same
            // instance again.
            const char key[2] = {*k, '\0'};
            write(key, "v");
        }
        DDS_SampleRejectedStatus rejected{};
        ASSERT_EQ(DDS_DataReader_get_sample_rejected_status(reader, &rejected), DDS_RETCODE_OK);
        const DDS_Long writes = static_cast<DDS_Long>(std::strlen(c.keys));
        // For "aaab" this is 4 writes less 3 accepted, so one rejection.
        EXPECT_EQ(rejected.total_count, writes - c.accepted) << c.what;
        EXPECT_EQ(rejected.last_reason, c.reason) << c.what;
        // The samples are then fetched without a length limit, so that the contents of the cache
        // confirm the count independently of the status.
        KeyedLoan loan(reader);
        const DDS_ReturnCode_t rc = loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *n, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, n, i, DDS_LENGTH_UNLIMITED),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        });
        ASSERT_EQ(rc, DDS_RETCODE_OK) << c.what;
        EXPECT_EQ(loan.count, c.accepted) << c.what;
        // The loan goes back before the reader is deleted, since a reader with a loan outstanding
        // cannot be deleted.
        loan.giveBack();
        // Deleting the reader leaves the next row's writes to that row's reader alone.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

// The fixture's reader asks for reliable delivery unless told otherwise, so lowering the writer to
// best effort makes it offer less than is requested.
TEST_F(DataReaderStatusTest, AReliableRequestOfABestEffortWriterIsIncompatible) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; });
    ASSERT_NE(w, nullptr);
    DDS_RequestedIncompatibleQosStatus status;
    // The status contains a sequence that the getter fills, so it must start as zeros and not as
    // stray memory. The caller then owns that sequence and finalizes it.
    std::memset(&status, 0, sizeof status);
    ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(reader, &status), DDS_RETCODE_OK);
    EXPECT_EQ(status.total_count, 1);
    EXPECT_EQ(status.last_policy_id, DDS_RELIABILITY_QOS_POLICY_ID);
    DDS_QosPolicyCountSeq_finalize(&status.policies);
    // An incompatible pair must be reported and also stay unmatched.
    DDS_SubscriptionMatchedStatus matched{};
    ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &matched), DDS_RETCODE_OK);
    EXPECT_EQ(matched.current_count, 0);
}

// Each policy that keeps a pair apart is reported by its own public id, on
// both sides, in the last id and in the per-policy counts.
TEST_F(DataReaderStatusTest, EachIncompatiblePolicyIsReportedByItsId) {
    // One second serves both time-based rows: the reader asks for a shorter deadline or lease than
    // the unchanged writer offers, and DDS requires the offer to be no longer than the request.
    const DDS_Duration_t second{1, 0};
    // The callbacks are std::function because two of the reader lambdas capture the duration,
    // which a plain function pointer could not hold.
    struct Case {
        const char *what;
        // One id is expected on both sides, so a row may make only one policy incompatible. A
        // second one would lengthen the per-policy list beyond the single entry asserted below.
        DDS_QosPolicyId_t policy;
        std::function<void(DDS_DataWriterQos &)> writer;
        std::function<void(DDS_DataReaderQos &)> reader;
    } cases[] = {
        {"durability", DDS_DURABILITY_QOS_POLICY_ID,
         [](DDS_DataWriterQos &q) { q.durability.kind = DDS_VOLATILE_DURABILITY_QOS; },
         [](DDS_DataReaderQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }},
        {"deadline", DDS_DEADLINE_QOS_POLICY_ID, [](DDS_DataWriterQos &) {},
         [&](DDS_DataReaderQos &q) { q.deadline.period = second; }},
        {"ownership", DDS_OWNERSHIP_QOS_POLICY_ID, [](DDS_DataWriterQos &) {},
         [](DDS_DataReaderQos &q) { q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; }},
        {"liveliness", DDS_LIVELINESS_QOS_POLICY_ID, [](DDS_DataWriterQos &) {},
         [&](DDS_DataReaderQos &q) { q.liveliness.lease_duration = second; }},
        {"destination order", DDS_DESTINATIONORDER_QOS_POLICY_ID, [](DDS_DataWriterQos &) {},
         [](DDS_DataReaderQos &q) { q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; }},
        {"data representation", DDS_DATA_REPRESENTATION_QOS_POLICY_ID,
         [](DDS_DataWriterQos &q) {
             // The length has to be set before element 0 can be referenced. The writer offers
             // XCDR2 alone and the reader accepts XCDR alone, so they have no representation in
             // common.
             DDS_DataRepresentationIdSeq_ensure_length(&q.representation.value, 1, 1);
             *DDS_DataRepresentationIdSeq_get_reference(&q.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
         },
         [](DDS_DataReaderQos &q) {
             DDS_DataRepresentationIdSeq_ensure_length(&q.representation.value, 1, 1);
             *DDS_DataRepresentationIdSeq_get_reference(&q.representation.value, 0) = DDS_XCDR_DATA_REPRESENTATION;
         }},
    };
    for (const Case &c : cases) {
        // The trace adds the row's name to every failure in the loop body, so the checks need not
        // repeat it.
        SCOPED_TRACE(c.what);
        DDS_DataReader *reader = makeReader(c.reader);
        ASSERT_NE(reader, nullptr);
        // The reader exists before the writer, and both statuses are read without waiting, so the
        // mismatch must be recorded by the time this call returns.
        DDS_DataWriter *w = makeWriter(c.writer);
        ASSERT_NE(w, nullptr);
        DDS_RequestedIncompatibleQosStatus requested;
        std::memset(&requested, 0, sizeof requested);
        ASSERT_EQ(DDS_DataReader_get_requested_incompatible_qos_status(reader, &requested), DDS_RETCODE_OK);
        EXPECT_EQ(requested.total_count, 1);
        EXPECT_EQ(requested.last_policy_id, c.policy);
        // The length is asserted because the next line dereferences element 0.
        ASSERT_EQ(DDS_QosPolicyCountSeq_get_length(&requested.policies), 1);
        EXPECT_EQ(DDS_QosPolicyCountSeq_get_reference(&requested.policies, 0)->policy_id, c.policy);
        DDS_QosPolicyCountSeq_finalize(&requested.policies);
        DDS_OfferedIncompatibleQosStatus offered;
        // The writer's status holds a sequence too and needs the same zeroed start and final
        // release.
        std::memset(&offered, 0, sizeof offered);
        ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(w, &offered), DDS_RETCODE_OK);
        EXPECT_EQ(offered.total_count, 1);
        EXPECT_EQ(offered.last_policy_id, c.policy);
        DDS_QosPolicyCountSeq_finalize(&offered.policies);
        // Both endpoints go before the next row. A leftover could meet the next row's reader or
        // writer and push a total count above 1.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}

}  // namespace
