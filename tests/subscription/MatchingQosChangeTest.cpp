// Publisher and subscriber partitions and a reader's deadline changed on
// live entities: the writer and the reader part and match again, as the
// writer's statuses and the reader's matched publications show.
#include "subscription/KeyedReaderFixture.h"

#include <functional>

namespace {

using MatchingQosChangeTest = KeyedReaderFixture;

// NULL: no names (the default partition).
void setPartition(DDS_PartitionQosPolicy &p, const char *name) {
    // A null name gives length 0, any other name length 1. The assertion leaves only this helper
    // when it fails, so the callers still go on to set and finalize their QoS.
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&p.name, name != nullptr ? 1 : 0, 1));
    if (name != nullptr) {
        // Replaced through the element's address, so the sequence holds its own string, which
        // finalizing the QoS releases, and not the caller's literal.
        DDS_String_replace(DDS_StringSeq_get_reference(&p.name, 0), name);
    }
}

// Starts from the publisher's current QoS so that the partition is the only policy that differs.
// The return code is kept until the copy is finalized, and the caller judges it.
DDS_ReturnCode_t setPublisherPartition(DDS_Publisher *p, const char *name) {
    DDS_PublisherQos q;
    DDS_PublisherQos_initialize(&q);
    EXPECT_EQ(DDS_Publisher_get_qos(p, &q), DDS_RETCODE_OK);
    setPartition(q.partition, name);
    const DDS_ReturnCode_t result = DDS_Publisher_set_qos(p, &q);
    DDS_PublisherQos_finalize(&q);
    return result;
}

DDS_ReturnCode_t setSubscriberPartition(DDS_Subscriber *s, const char *name) {
    DDS_SubscriberQos q;
    DDS_SubscriberQos_initialize(&q);
    EXPECT_EQ(DDS_Subscriber_get_qos(s, &q), DDS_RETCODE_OK);
    setPartition(q.partition, name);
    const DDS_ReturnCode_t result = DDS_Subscriber_set_qos(s, &q);
    DDS_SubscriberQos_finalize(&q);
    return result;
}

DDS_ReturnCode_t setReaderDeadline(DDS_DataReader *r, DDS_Long seconds) {
    DDS_DataReaderQos q;
    DDS_DataReaderQos_initialize(&q);
    EXPECT_EQ(DDS_DataReader_get_qos(r, &q), DDS_RETCODE_OK);
    // An infinite period needs both of its fields set to the infinite constants; a finite one,
    // such as 1, becomes {1, 0}.
    q.deadline.period = {seconds, seconds == DDS_DURATION_INFINITE_SEC ? DDS_DURATION_INFINITE_NSEC : 0u};
    const DDS_ReturnCode_t result = DDS_DataReader_set_qos(r, &q);
    DDS_DataReaderQos_finalize(&q);
    return result;
}

DDS_Long matchedPublications(DDS_DataReader *r) {
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_get_matched_publications(r, &handles), DDS_RETCODE_OK);
    const DDS_Long n = DDS_InstanceHandleSeq_get_length(&handles);
    DDS_InstanceHandleSeq_finalize(&handles);
    return n;
}

// Each row makes one live change, checks the match from both sides, writes once, undoes the change
// and writes again. Rows share the writer, the reader and the running counts, so their order
// matters.
TEST_F(MatchingQosChangeTest, LiveChangesPartAndMatchAgain) {
    // The writer offers a deadline of 2 s; the reader asks for none.
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { q.deadline.period = {2, 0}; });
    ASSERT_NE(w, nullptr);
    DDS_DataReader *r = makeReader();
    ASSERT_NE(r, nullptr);

    struct Row {
        const char *name;
        std::function<DDS_ReturnCode_t()> change;
        std::function<DDS_ReturnCode_t()> back;
        bool matched;
        DDS_QosPolicyId_t policy;  // incompatible: the policy both sides name
    };
    // A deadline matches only if the offered period is no longer than the requested one: 2 s
    // offered against 1 s requested fails, against infinite it holds. Differing partitions also
    // part the two, but count as no incompatible policy.
    const Row rows[] = {
        {"publisher partition", [&] { return setPublisherPartition(publisher_, "B"); },
         [&] { return setPublisherPartition(publisher_, nullptr); }, false, DDS_INVALID_QOS_POLICY_ID},
        {"subscriber partition", [&] { return setSubscriberPartition(subscriber_, "B"); },
         [&] { return setSubscriberPartition(subscriber_, nullptr); }, false, DDS_INVALID_QOS_POLICY_ID},
        {"subscriber wildcard partition", [&] { return setSubscriberPartition(subscriber_, "*"); },
         [&] { return setSubscriberPartition(subscriber_, nullptr); }, true, DDS_INVALID_QOS_POLICY_ID},
        {"reader deadline", [&] { return setReaderDeadline(r, 1); },
         [&] { return setReaderDeadline(r, DDS_DURATION_INFINITE_SEC); }, false, DDS_DEADLINE_QOS_POLICY_ID},
    };
    // Counts every match so far, the one made at creation included. It grows when a parted row is
    // undone: 2, 3, 3, 4 over the four rows.
    DDS_Long total = 1;
    DDS_Long incompatible = 0;
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.change(), DDS_RETCODE_OK);
        DDS_PublicationMatchedStatus matched{};
        // Read without waiting, so the change must have reached the matching by the time set_qos
        // returns.
        ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(w, &matched), DDS_RETCODE_OK);
        EXPECT_EQ(matched.current_count, row.matched ? 1 : 0);
        EXPECT_EQ(matchedPublications(r), row.matched ? 1 : 0);
        DDS_OfferedIncompatibleQosStatus offered{};
        ASSERT_EQ(DDS_DataWriter_get_offered_incompatible_qos_status(w, &offered), DDS_RETCODE_OK);
        incompatible += row.policy != DDS_INVALID_QOS_POLICY_ID ? 1 : 0;
        // The total is cumulative, so partition rows must leave it at 0 and the deadline row
        // brings it to 1.
        EXPECT_EQ(offered.total_count, incompatible);
        if (row.policy != DDS_INVALID_QOS_POLICY_ID) {
            EXPECT_EQ(offered.last_policy_id, row.policy);
        }
        DDS_QosPolicyCountSeq_finalize(&offered.policies);
        write("k", std::to_string(n).c_str(), w);
        // Unmatched, the write does not come; an instance the reader has
        // is told its writer left by a sample without data.
        EXPECT_EQ(takeText(r), row.matched ? "k=" + std::to_string(n) : n == 0 ? std::string() : std::string("-"));

        ASSERT_EQ(row.back(), DDS_RETCODE_OK);
        total += row.matched ? 0 : 1;
        ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(w, &matched), DDS_RETCODE_OK);
        EXPECT_EQ(matched.current_count, 1);
        EXPECT_EQ(matched.total_count, total);
        // Leaves the reader knowing instance "k", which is why later parted rows expect "-" while
        // the first expects nothing.
        write("k", std::to_string(++n).c_str(), w);
        // Exactly one: a value written while parted must not arrive late after the new match.
        EXPECT_EQ(takeCount(r), 1);
    }
    // Presentation stays what the entities were enabled with.
    DDS_SubscriberQos q;
    DDS_SubscriberQos_initialize(&q);
    ASSERT_EQ(DDS_Subscriber_get_qos(subscriber_, &q), DDS_RETCODE_OK);
    // The only field altered, so the refusal below can come from no other policy.
    q.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_Subscriber_set_qos(subscriber_, &q), DDS_RETCODE_IMMUTABLE_POLICY);
    DDS_SubscriberQos_finalize(&q);
}

}  // namespace
