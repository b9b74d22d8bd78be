// The writer's statuses: the value operations of the status records, the
// getters with and without clearing, the setters' admission and round
// trips, and the history fill behind the reliable-cache status.
#include "subscription/KeyedReaderFixture.h"

#include <cstring>

#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_endpoint_status.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// The records are compared through their own initialize and equals calls, with no writer involved,
// so a failure here points at the value operations and not at the status bookkeeping.
TEST(WriterStatusValueTest, InitialValuesAndEqualityRules) {
    DDS_DataWriterProtocolStatus protocol;
    // Filling the record with 0x5a first means each value checked below must have been written by
    // the initialize call; stack memory that happened to be zero could not pass for a default.
    std::memset(&protocol, 0x5a, sizeof protocol);
    ASSERT_EQ(DDS_DataWriterProtocolStatus_initialize(&protocol), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&protocol.protocol_handle, &DDS_HANDLE_NIL));
    // Read together as one signed 64-bit number the two halves are -1, so an unset sequence number
    // stays apart from a real 0, while plain counters such as the one below start at 0.
    EXPECT_EQ(protocol.protocol_sequence_7.high, -1);
    EXPECT_EQ(protocol.protocol_sequence_7.low, 0xffffffffu);
    EXPECT_EQ(protocol.protocol_counter_36, 0);

    // Equality accepts null on either side: two nulls are equal, and a record never equals null.
    EXPECT_TRUE(DDS_DataWriterProtocolStatus_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataWriterProtocolStatus_equals(&protocol, nullptr));
    DDS_DataWriterProtocolStatus other = protocol;
    // Octets beyond the handles' length take no part.
    other.protocol_handle.key_hash.length = 4;
    // Both lengths are cut to 4, since differing lengths would decide the result by themselves.
    // Octet 10 then lies outside the compared octets 0 to 3, and changing it leaves the handles
    // equal.
    protocol.protocol_handle.key_hash.length = 4;
    other.protocol_handle.key_hash.value[10] = 7;
    EXPECT_TRUE(DDS_DataWriterProtocolStatus_equals(&protocol, &other));
    // The kind is compared as well, so handles with the same compared octets still differ by it.
    other.protocol_handle.kind = 1;
    EXPECT_FALSE(DDS_DataWriterProtocolStatus_equals(&protocol, &other));

    // The last member of the cache-changed status is one 64-bit count.
    DDS_ReliableWriterCacheChangedStatus a, b;
    DDS_ReliableWriterCacheChangedStatus_initialize(&a);
    DDS_ReliableWriterCacheChangedStatus_initialize(&b);
    // The value 1 shifted by 40 has its low 32 bits all zero; a comparison cut to 32 bits would
    // see 0 on both sides and call the records equal.
    b.cache_count_3 = 1LL << 40;
    EXPECT_FALSE(DDS_ReliableWriterCacheChangedStatus_equals(&a, &b));
    // The event members were not touched and still compare equal, so the count alone caused the
    // difference above.
    EXPECT_TRUE(DDS_ReliableWriterCacheEventCount_equals(&a.cache_event_4, &b.cache_event_4));

    LogCapture log;
    EXPECT_EQ(DDS_LivelinessLostStatus_initialize(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_ServiceRequestAcceptedStatus_copy(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("self"));
}

// A copy whose policies do not fit the destination's loaned buffer says so.
TEST(WriterStatusValueTest, FailedPolicyCopyIsReported) {
    DDS_OfferedIncompatibleQosStatus source, copy;
    DDS_OfferedIncompatibleQosStatus_initialize(&source);
    DDS_OfferedIncompatibleQosStatus_initialize(&copy);
    // The source holds two policy entries, and the second gets a count of 3 so that a copy has
    // something beyond zeros to carry over.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_ensure_length(&source.policies, 2, 2));
    DDS_QosPolicyCountSeq_get_reference(&source.policies, 1)->count = 3;
    source.total_count = 5;
    DDS_QosPolicyCount one[1] = {};
    // The destination is lent an array with length 0 and room for one entry. Two entries must be
    // copied, and a sequence on loaned memory cannot grow, so the copy has to fail.
    ASSERT_TRUE(DDS_QosPolicyCountSeq_loan_contiguous(&copy.policies, one, 0, 1));
    {
        LogCapture log;
        EXPECT_NE(DDS_OfferedIncompatibleQosStatus_copy(&copy, &source), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("policies"));
    }
    // Finalizing keeps the loan and succeeds.
    EXPECT_EQ(DDS_OfferedIncompatibleQosStatus_finalize(&copy), DDS_RETCODE_OK);
    // The array is a local, so it is taken back from the sequence before the record is initialized
    // again for the second half. That unloan succeeds shows the loan was still in place after
    // finalize.
    EXPECT_TRUE(DDS_QosPolicyCountSeq_unloan(&copy.policies));

    // A freshly initialized record owns its sequence and may grow it, so the same copy that failed
    // on the loan now works.
    DDS_OfferedIncompatibleQosStatus_initialize(&copy);
    ASSERT_EQ(DDS_OfferedIncompatibleQosStatus_copy(&copy, &source), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_OfferedIncompatibleQosStatus_equals(&copy, &source));
    // Only the copy's entry is changed. The records then differ, which shows both that equality
    // looks into the policy counts and that the two sequences do not share one buffer.
    DDS_QosPolicyCountSeq_get_reference(&copy.policies, 1)->count = 4;
    EXPECT_FALSE(DDS_OfferedIncompatibleQosStatus_equals(&copy, &source));
    DDS_OfferedIncompatibleQosStatus_finalize(&copy);
    DDS_OfferedIncompatibleQosStatus_finalize(&source);
}

using DataWriterStatusTest = KeyedReaderFixture;

TEST_F(DataWriterStatusTest, StandardSettersNeedAnEnabledWriterTheOthersOnlyTheGuard) {
    // The publisher must not enable the writers it creates, or the writer would be past the state
    // under test as soon as it exists.
    DDS_PublisherQos pq = ddstest::qosWithoutAutoenable<DDS_PublisherQos>();
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant_, &pq, nullptr, 0);
    DDS_PublisherQos_finalize(&pq);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(writer)));

    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    LogCapture log;
    // A matched status is refused before enable, while the cache status below passes on the very
    // same disabled writer.
    EXPECT_EQ(DDS_DataWriter_set_publication_matched_statusT(writer, &matched), DDS_RETCODE_NOT_ENABLED);
    DDS_DataWriterCacheStatus cache;
    DDS_DataWriterCacheStatus_initialize(&cache);
    cache.cache_status_7 = 42;
    EXPECT_EQ(DDS_DataWriter_set_datawriter_cache_statusT(writer, &cache), DDS_RETCODE_OK);
    // The getters answer before enable.
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(writer, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cache.cache_status_7, 42);
    EXPECT_EQ(DDS_DataWriter_get_publication_matched_status(writer, &matched), DDS_RETCODE_OK);

    DDS_DataWriterProtocolStatus protocol;
    DDS_DataWriterProtocolStatus_initialize(&protocol);
    // A nil handle is a bad argument and not a state error: the writer is still disabled, yet the
    // answer is BAD_PARAMETER and not NOT_ENABLED.
    DDS_InstanceHandle_t invalid = DDS_HANDLE_NIL;
    // Clearing the capture makes sure that the argument name searched for below comes from the
    // next call.
    log.clear();
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(writer, &protocol, &invalid),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("subscription_handle"));
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(writer, &protocol, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status_by_locator(writer, &protocol, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("locator"));
}

// What a setter stores, the matching getter reads back; clearing reads
// report the changes once.
TEST_F(DataWriterStatusTest, SettersRoundTripAndClearingReadsReportChangesOnce) {
    DDS_DataWriter *w = writer();
    ASSERT_NE(w, nullptr);
    DDS_DataWriterProtocolStatus protocol, back;
    DDS_DataWriterProtocolStatus_initialize(&protocol);
    DDS_DataWriterProtocolStatus_initialize(&back);
    // Members from both ends of the record get distinct values, so a setter or getter that skipped
    // or swapped some of them would show up in the comparison below.
    protocol.protocol_counter_1 = 1;
    protocol.protocol_counter_30 = 30;
    protocol.protocol_value = -7;
    protocol.protocol_sequence_3 = {2, 5};
    // Bit 50 lies beyond 32 bits, so this value is lost if the count is narrowed anywhere on the
    // way in or out.
    protocol.protocol_counter_36 = 1LL << 50;
    for (int i = 0; i < 16; ++i) {
        protocol.protocol_handle.key_hash.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    protocol.protocol_handle.kind = 1;
    ASSERT_EQ(DDS_DataWriter_set_datawriter_protocol_statusT(w, &protocol), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_datawriter_protocol_status(w, &back), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataWriterProtocolStatus_equals(&protocol, &back));

    // The total is 4 and the change 2; the reads below follow these two numbers.
    DDS_LivelinessLostStatus lost{4, 2};
    ASSERT_EQ(DDS_DataWriter_set_liveliness_lost_statusT(w, &lost), DDS_RETCODE_OK);
    DDS_LivelinessLostStatus read{};
    // Reading with the clear flag false leaves the change in place. The next plain read therefore
    // still reports 2 and clears it, and the one after that reports 0 while the total stays at 4.
    ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status_ex(w, &read, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_LivelinessLostStatus_equals(&lost, &read));
    ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.total_count_change, 2);
    ASSERT_EQ(DDS_DataWriter_get_liveliness_lost_status(w, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.total_count, 4);
    EXPECT_EQ(read.total_count_change, 0);

    DDS_ServiceRequestAcceptedStatus request{3, 1, 2, 1, DDS_HANDLE_NIL, 9}, requestBack;
    ASSERT_EQ(DDS_DataWriter_set_service_request_accepted_statusT(w, &request), DDS_RETCODE_OK);
    // This read must not clear, because the comparison covers the change counts too.
    ASSERT_EQ(DDS_DataWriter_get_service_request_accepted_status_ex(w, &requestBack, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ServiceRequestAcceptedStatus_equals(&request, &requestBack));

    // A matched reader's share: stored for a matched reader, its value 0;
    // refused for a handle that names no matched reader.
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    const DDS_InstanceHandle_t readerHandle = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader));
    ASSERT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_statusT(w, &protocol, &readerHandle),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(w, &back, &readerHandle),
              DDS_RETCODE_OK);
    // The record went in with -7 here and comes back with 0, while the 64-bit counter checked next
    // returns as it was stored.
    EXPECT_EQ(back.protocol_value, 0);
    EXPECT_EQ(back.protocol_counter_36, protocol.protocol_counter_36);
    LogCapture log;
    // The writer's own handle is well formed but belongs to no reader, so the lookup fails with
    // ERROR, unlike the nil handle, which is refused as a bad argument.
    const DDS_InstanceHandle_t writerHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_datawriter_protocol_status(w, &back, &writerHandle),
              DDS_RETCODE_ERROR);
    // The locator is passed as a valid pointer, so it gets through the null check and fails only
    // because no matched reader has it.
    DDS_Locator_t locator = DDS_LOCATOR_INVALID;
    EXPECT_EQ(DDS_DataWriter_set_matched_subscription_datawriter_protocol_status_by_locatorT(w, &protocol, &locator),
              DDS_RETCODE_ERROR);
}

// The history's fill: the first sample reaches the default high watermark
// (1), an unregistration that empties the history is the empty event, and
// the cache status counts samples and instances. The writer answers topic
// queries, so that it keeps its history although it is volatile.
TEST_F(DataWriterStatusTest, HistoryFillDrivesTheReliableCacheStatus) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) {
        q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        q.history.depth = 1;
        q.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
    });
    ASSERT_NE(w, nullptr);
    DDS_StatusCondition *condition = DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(w));
    // Enabling this status alone ties the condition's trigger value to it; other pending statuses
    // cannot make the checks below pass.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS),
              DDS_RETCODE_OK);
    write("a", "1", w);
    write("a", "2", w);  // replaces the first
    write("b", "1", w);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(condition)));

    DDS_ReliableWriterCacheChangedStatus status;
    ASSERT_EQ(DDS_DataWriter_get_reliable_writer_cache_changed_status(w, &status), DDS_RETCODE_OK);
    // The fill goes 0, 1 with the first sample, stays at 1 through the replacement, and reaches 2
    // with the second instance. The mark of 1 is reached once, so the total is 1 and not 3.
    EXPECT_EQ(status.cache_event_3.total_count, 1);
    EXPECT_EQ(status.cache_event_3.total_count_change, 1);
    EXPECT_EQ(status.cache_count_1, 2);
    EXPECT_EQ(status.cache_count_2, 2);
    EXPECT_EQ(status.cache_count_3, 1);
    // The getter has taken the change, so the condition no longer triggers.
    EXPECT_FALSE(DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(condition)));

    DDS_DataWriterCacheStatus cache;
    ASSERT_EQ(DDS_DataWriter_get_datawriter_cache_status(w, &cache), DDS_RETCODE_OK);
    EXPECT_EQ(cache.cache_status_1, 2);
    EXPECT_EQ(cache.cache_status_2, 2);
    EXPECT_EQ(cache.cache_status_3, 2);

    // After the first call the sample of "b" is still held; the history is empty only after the
    // second, which is why the empty event below has a total of 1.
    unregister("a", w);
    unregister("b", w);
    ASSERT_EQ(DDS_DataWriter_get_reliable_writer_cache_changed_status(w, &status), DDS_RETCODE_OK);
    // The earlier getter call cleared this change, and removing samples does not reach the high
    // mark again.
    EXPECT_EQ(status.cache_event_3.total_count_change, 0);
    EXPECT_EQ(status.cache_event_1.total_count, 1);
    EXPECT_EQ(status.cache_count_1, 0);

    // A stored status comes back with its counts.
    status.cache_event_2 = {5, 1};
    ASSERT_EQ(DDS_DataWriter_set_reliable_writer_cache_changed_statusT(w, &status), DDS_RETCODE_OK);
    DDS_ReliableWriterCacheChangedStatus back;
    // The read keeps the changes, so the whole record, including the change of 1 just stored, can
    // be compared.
    ASSERT_EQ(DDS_DataWriter_get_reliable_writer_cache_changed_status_ex(w, &back, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_ReliableWriterCacheChangedStatus_equals(&status, &back));
}

}  // namespace

namespace {

// What on_reliable_writer_cache_changed saw, and for which writer.
struct CacheSeen {
    int calls = 0;
    DDS_DataWriter *writer = nullptr;
    // The status is copied by value so that the test can look at it after the callback has
    // returned.
    DDS_ReliableWriterCacheChangedStatus last{};
};

void onCacheChanged(void *data, DDS_DataWriter *writer, const DDS_ReliableWriterCacheChangedStatus *status) {
    // The listener data set by the test comes back here as an untyped pointer. No lock is taken,
    // and the test checks the call count directly after the write, so the callback is expected to
    // have run by then.
    auto *seen = static_cast<CacheSeen *>(data);
    ++seen->calls;
    seen->writer = writer;
    seen->last = *status;
}

}  // namespace

// A KEEP_ALL history that fills up reaches the listener that asks for the
// status: the writer's own, else its publisher's, else the participant's;
// the writer's and publisher's callbacks take the change.
TEST_F(DataWriterStatusTest, FullHistoryReachesTheCacheChangedListener) {
    enum Level { kWriter, kPublisher, kParticipant };
    // Each round installs the listener at one level only, uses a fresh record and a fresh writer,
    // and clears the listeners at its end so that rounds do not affect each other.
    for (Level level : {kWriter, kPublisher, kParticipant}) {
        SCOPED_TRACE(level);
        CacheSeen seen;
        DDS_DataWriterListener listener{};
        listener.listener_data = &seen;
        listener.on_reliable_writer_cache_changed = onCacheChanged;
        DDS_PublisherListener publisherListener{};
        // The publisher's listener is filled from the leading bytes of the writer's. This relies
        // on both having the same layout over that size, with the data pointer and callbacks at
        // the same offsets.
        std::memcpy(static_cast<void *>(&publisherListener), &listener, sizeof publisherListener);
        const DDS_StatusMask mask = DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS;
        DDS_DomainParticipantListener participantListener = DDS_DomainParticipantListener_INITIALIZER;
        participantListener.publisher = publisherListener;
        if (level == kPublisher) {
            ASSERT_EQ(DDS_Publisher_set_listener(publisher_, &publisherListener, mask), DDS_RETCODE_OK);
        } else if (level == kParticipant) {
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &participantListener, mask), DDS_RETCODE_OK);
        }
        DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) {
            q.resource_limits.max_samples = 2;
            q.resource_limits.initial_samples = 2;
            q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;  // KEEP_ALL keeps only what it must
            // The high mark equals the sample limit of 2, so the write that fills the history is
            // also the one that reaches the mark.
            q.protocol.rtps_reliable_writer.high_watermark = 2;
            q.protocol.rtps_reliable_writer.low_watermark = 0;
            q.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 2;
        });
        ASSERT_NE(w, nullptr);
        if (level == kWriter) {
            ASSERT_EQ(DDS_DataWriter_set_listener(w, &listener, mask), DDS_RETCODE_OK);
        }
        write("a", "1", w);
        // One sample of two is below the mark, so nothing is reported yet; the second write brings
        // exactly one call.
        EXPECT_EQ(seen.calls, 0);
        write("b", "1", w);
        ASSERT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.writer, w);
        EXPECT_EQ(seen.last.cache_event_2.total_count, 1);
        // Inside the callback the change still counts 1; the getter below shows what is left of it
        // afterwards.
        EXPECT_EQ(seen.last.cache_event_2.total_count_change, 1);
        EXPECT_EQ(seen.last.cache_count_1, 2);

        DDS_ReliableWriterCacheChangedStatus status;
        ASSERT_EQ(DDS_DataWriter_get_reliable_writer_cache_changed_status(w, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.cache_event_2.total_count, 1);
        if (level != kParticipant) {
            EXPECT_EQ(status.cache_event_2.total_count_change, 0);
        }

        // The record and the listeners are locals of the loop body, so both levels are cleared and
        // the writer is deleted before they go out of scope.
        ASSERT_EQ(DDS_Publisher_set_listener(publisher_, nullptr, 0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
    }
}
