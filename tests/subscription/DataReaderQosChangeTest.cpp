// Changing an existing reader's QoS: what a live reader takes and applies
// to what arrives next, what it refuses, and what a disabled reader still
// takes.
#include "subscription/KeyedReaderFixture.h"

#include <functional>
#include <string>

#include "dds_c/dds_c_qos_property.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using DataReaderQosChangeTest = KeyedReaderFixture;

// Reads the reader's QoS, lets edit change it and sets it.
DDS_ReturnCode_t change(DDS_DataReader *reader, const std::function<void(DDS_DataReaderQos &)> &edit) {
    // Starts from the reader's current QoS, so the only difference set_qos sees is the one made by
    // edit. The edit works on a local copy; the reader changes only if set_qos accepts it, and the
    // code is returned for the caller to check.
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    EXPECT_EQ(DDS_DataReader_get_qos(reader, &qos), DDS_RETCODE_OK);
    edit(qos);
    const DDS_ReturnCode_t rc = DDS_DataReader_set_qos(reader, &qos);
    DDS_DataReaderQos_finalize(&qos);
    return rc;
}

TEST_F(DataReaderQosChangeTest, ALiveReaderAppliesATimeBasedFilterToWhatArrivesNext) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    write("a", "2");
    // Empties the cache, so the next count covers only what arrives under the filter.
    EXPECT_EQ(takeCount(reader), 2);
    ASSERT_EQ(change(reader,
                     [](DDS_DataReaderQos &q) {
                         q.time_based_filter.minimum_separation = {3600, 0};
                     }),
              DDS_RETCODE_OK);
    // The instance's last sample came just now: the next hour's are dropped;
    // a new instance keeps its first.
    write("a", "3");
    // Of the three writes, a=3 falls within an hour of a=2 and is dropped, b=1 is the first of its
    // instance and is kept, and b=2 follows it too soon. That leaves 1.
    write("b", "1");
    write("b", "2");
    EXPECT_EQ(takeCount(reader), 1);
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &back), DDS_RETCODE_OK);
    EXPECT_EQ(back.time_based_filter.minimum_separation.sec, 3600);
    DDS_DataReaderQos_finalize(&back);
}

// One QoS change and the code it must give; the name labels a failure in the test's trace.
struct ChangeCase {
    const char *name;
    std::function<void(DDS_DataReaderQos &)> edit;
    DDS_ReturnCode_t expected;
};

TEST_F(DataReaderQosChangeTest, WhatALiveReaderStandsOnIsRefusedAndLeftAsItWas) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // Matched before the changes, and still after them: the writer offers
    // the deadline the reader comes to ask for.
    DDS_DataWriter *offering = makeWriter([](DDS_DataWriterQos &q) { q.deadline.period = {1, 0}; });
    ASSERT_NE(offering, nullptr);
    // The rows run in order on one reader. A refused row must leave the QoS as it was, so the next
    // one starts from the same state; the accepted rows come last.
    const ChangeCase cases[] = {
        {"history kind", [](DDS_DataReaderQos &q) { q.history.kind = DDS_KEEP_LAST_HISTORY_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"reliability", [](DDS_DataReaderQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"durability", [](DDS_DataReaderQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"ownership", [](DDS_DataReaderQos &q) { q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"destination order",
         [](DDS_DataReaderQos &q) { q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"resource limits", [](DDS_DataReaderQos &q) { q.resource_limits.max_samples = 100; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"type consistency", [](DDS_DataReaderQos &q) { q.type_consistency.kind = DDS_DISALLOW_TYPE_COERCION; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"another entity key", [](DDS_DataReaderQos &q) { q.protocol.rtps_object_id += 1; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"an inconsistent deadline",
         [](DDS_DataReaderQos &q) {
             // Both policies can change on a live reader, but not to this pair: a separation of 2
             // s could hold samples back beyond a deadline of 1 s. Hence INCONSISTENT and not
             // IMMUTABLE.
             q.deadline.period = {1, 0};
             q.time_based_filter.minimum_separation = {2, 0};
         },
         DDS_RETCODE_INCONSISTENT_POLICY},
        {"entity key 0 stands for its own", [](DDS_DataReaderQos &q) { q.protocol.rtps_object_id = 0; },
         DDS_RETCODE_OK},
        {"deadline, latency budget and user data",
         [](DDS_DataReaderQos &q) {
             // The writer offers 1 s, which satisfies a request for 5 s, so the two stay matched.
             q.deadline.period = {5, 0};
             q.latency_budget.duration = {0, 1000};
             // Only the length of 2 is checked later; the content does not matter.
             DDS_OctetSeq_ensure_length(&q.user_data.value, 2, 2);
         },
         DDS_RETCODE_OK},
    };
    // One capture spans all rows, because the messages are looked up after the loop.
    LogCapture log;
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderQos before;
        DDS_DataReaderQos_initialize(&before);
        ASSERT_EQ(DDS_DataReader_get_qos(reader, &before), DDS_RETCODE_OK);
        EXPECT_EQ(change(reader, c.edit), c.expected);
        DDS_DataReaderQos after;
        DDS_DataReaderQos_initialize(&after);
        ASSERT_EQ(DDS_DataReader_get_qos(reader, &after), DDS_RETCODE_OK);
        if (c.expected != DDS_RETCODE_OK) {
            // Compares the whole QoS, so a refused change that was applied in part would show up
            // here.
            EXPECT_TRUE(DDS_DataReaderQos_equals(&before, &after));
        }
        DDS_DataReaderQos_finalize(&before);
        DDS_DataReaderQos_finalize(&after);
    }
    // What the enabled core reader refuses is named.
    for (const char *policy :
         {"history", "reliability", "durability", "ownership", "destination_order", "resource_limits"}) {
        EXPECT_TRUE(log.contains(std::string("Trying to change immutable policy ") + policy)) << policy;
    }
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &back), DDS_RETCODE_OK);
    EXPECT_EQ(back.deadline.period.sec, 5);
    EXPECT_EQ(DDS_OctetSeq_get_length(&back.user_data.value), 2);
    DDS_DataReaderQos_finalize(&back);
    // The cache still keeps everything (KEEP_ALL, unlimited).
    for (int i = 0; i < 3; ++i) {
        // Written through the writer matched before the changes, which also shows that the match
        // outlived them.
        write("a", std::to_string(i).c_str(), offering);
    }
    // All three samples belong to instance a. Had the refused KEEP_LAST taken hold with a depth of
    // 1, only one would be left.
    EXPECT_EQ(takeCount(reader), 3);
    EXPECT_EQ(DDS_DataReader_set_qos(nullptr, &DDS_DATAREADER_QOS_DEFAULT), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReader_set_qos(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DataReaderQosChangeTest, ADisabledReaderTakesAnyChangeAndTheDefaultIsTheSubscribers) {
    // Set before the reader is created, so that it starts out disabled.
    ASSERT_EQ(ddstest::setAutoenable(subscriber_, false), DDS_RETCODE_OK);
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_FALSE(DDS_Entity_is_enabled(DDS_DataReader_as_entity(reader)));
    // The change of history kind that a live reader refuses is accepted while the reader is
    // disabled.
    ASSERT_EQ(change(reader,
                     [](DDS_DataReaderQos &q) {
                         q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                         q.history.depth = 2;
                     }),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(DDS_DataReader_as_entity(reader)), DDS_RETCODE_OK);
    for (int i = 0; i < 5; ++i) {
        write("a", std::to_string(i).c_str());
    }
    // Five samples of one instance went into a history of depth 2, so only the last two, 3 and 4,
    // remain.
    EXPECT_EQ(takeCount(reader), 2);

    // The default stands for the subscriber's default reader QoS.
    DDS_DataReaderQos dq;
    DDS_DataReaderQos_initialize(&dq);
    // The new default is built from this reader's own QoS. The reader is enabled by now, so a
    // default with another history or reliability would be refused as immutable when it is applied
    // below.
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &dq), DDS_RETCODE_OK);
    // The QoS read back may carry this reader's entity key, which does not belong in a default for
    // other readers. Zero stands for a reader's own key, so applying the default here is no change
    // of key.
    dq.protocol.rtps_object_id = 0;
    dq.latency_budget.duration = {0, 777};
    ASSERT_EQ(DDS_Subscriber_set_default_datareader_qos(subscriber_, &dq), DDS_RETCODE_OK);
    DDS_DataReaderQos_finalize(&dq);
    ASSERT_EQ(DDS_DataReader_set_qos(reader, &DDS_DATAREADER_QOS_DEFAULT), DDS_RETCODE_OK);
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &back), DDS_RETCODE_OK);
    EXPECT_EQ(back.latency_budget.duration.nanosec, 777u);
    DDS_DataReaderQos_finalize(&back);
}

TEST_F(DataReaderQosChangeTest, SetPropertyAddsOrReplacesThroughSetQos) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(DDS_DataReader_set_property(reader, "my.name", "one", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // The same name again with another value: the lookup below must find "two", and the count of 1
    // shows that the first entry was replaced and not joined by a second.
    ASSERT_EQ(DDS_DataReader_set_property(reader, "my.name", "two", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    DDS_DataReaderQos back;
    DDS_DataReaderQos_initialize(&back);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &back), DDS_RETCODE_OK);
    // The result points into back.property, so back must not be finalized until the value has been
    // checked.
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(&back.property, "my.name");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->value, "two");
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&back.property), 1);
    DDS_DataReaderQos_finalize(&back);
    EXPECT_EQ(DDS_DataReader_set_property(reader, nullptr, "x", DDS_BOOLEAN_FALSE), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
