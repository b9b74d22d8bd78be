// The topic QoS value: initial and participant defaults, equality, copying
// under failing allocations, rendering, the consistency rules and the
// conversion to and from the core topic property.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/topic/TopicQos.h"
#include "support/LogCapture.h"
#include "topic/QosText.h"

namespace {

// Tests the topic QoS as a plain value, without creating a participant or a topic. Small holders
// initialize a QoS when they are made and finalize it when they go, so a test that stops at a
// failed ASSERT still releases its memory. The tests change chosen policies, pass the value
// through the default, equality, copy, text, consistency or core conversion calls, and compare the
// outcome or the captured log. Tests driven by a table build a fresh value for each row, so one
// row's change cannot reach the next.
struct TopicQos {
    DDS_TopicQos qos;
    TopicQos() { DDS_TopicQos_initialize(&qos); }
    ~TopicQos() { DDS_TopicQos_finalize(&qos); }
};

// Needed by the consistency rules, where the participant's resource limits bound the topic data.
struct ParticipantQos {
    DDS_DomainParticipantQos qos;
    ParticipantQos() { DDS_DomainParticipantQos_initialize(&qos); }
    ~ParticipantQos() { DDS_DomainParticipantQos_finalize(&qos); }
};

// Fills the sequence with 0, 1, 2 and so on, so a count of 4 gives 0, 1, 2, 3. A failed ASSERT
// leaves only this helper, not the test that called it.
void setOctets(DDS_OctetSeq *seq, int count) {
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(seq, count, count));
    for (int i = 0; i < count; ++i) {
        *DDS_OctetSeq_get_reference(seq, i) = static_cast<DDS_Octet>(i);
    }
}

// Replaces the policy's list with the given ids in their order. The length is set first, because
// each element is then written through a reference to its place.
void setIds(DDS_DataRepresentationQosPolicy *policy, std::initializer_list<DDS_DataRepresentationId_t> ids) {
    const auto n = static_cast<DDS_Long>(ids.size());
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&policy->value, n, n));
    DDS_Long i = 0;
    for (DDS_DataRepresentationId_t id : ids) {
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, i++) = id;
    }
}

TEST(TopicQos, InitialValueAndParticipantDefault) {
    TopicQos initial;
    EXPECT_EQ(initial.qos.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(initial.qos.destination_order.source_timestamp_tolerance.sec, 30);
    EXPECT_EQ(initial.qos.resource_limits.initial_samples, 32);
    EXPECT_EQ(initial.qos.representation.compression_settings.writer_compression_threshold, 8192);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&initial.qos.representation.value), 0);
    // Text without a base lists only what differs from the initial value, so an unchanged QoS
    // gives an empty element.
    EXPECT_EQ(qosText(DDS_TopicQos_to_string, initial.qos), "<topic_qos>\n</topic_qos>\n");
    {
        LogCapture log;
        EXPECT_EQ(DDS_TopicQos_print(&initial.qos), DDS_RETCODE_OK);
        // Printing a value with no differences logs nothing at all, not even the empty element.
        EXPECT_EQ(log.count(), 0u);
    }

    TopicQos d;
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&d.qos), DDS_RETCODE_OK);
    // This is where the default departs from the initial value: the initial representation list is
    // empty, while the default holds one entry, AUTO. That entry is why the text and the print
    // below show a representation.
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&d.qos.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&d.qos.representation.value, 0), DDS_AUTO_DATA_REPRESENTATION);
    const std::string text = qosText(DDS_TopicQos_to_string, d.qos);
    EXPECT_NE(text.find("<representation>"), std::string::npos) << text;
    LogCapture log;
    EXPECT_EQ(DDS_TopicQos_print(&d.qos), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("<representation>"));
}

// A value that owned memory is released before the default is written.
TEST(TopicQos, DefaultReleasesWhatTheValueHeld) {
    TopicQos t;
    // The octets and the file name make the value own memory in a sequence and in a string, the
    // two forms that have to be released.
    setOctets(&t.qos.topic_data.value, 16);
    ASSERT_NE(DDS_String_replace(&t.qos.durability.storage_settings.file_name, "journal"), nullptr);
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&t.qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_OctetSeq_get_length(&t.qos.topic_data.value), 0);
    EXPECT_EQ(t.qos.durability.storage_settings.file_name, nullptr);
}

TEST(TopicQos, EqualityNamesTheFirstDifferenceInCompareOrder) {
    // Two null pointers count as equal, but a value and a null pointer do not.
    EXPECT_TRUE(DDS_TopicQos_equals(nullptr, nullptr));
    TopicQos a, b;
    EXPECT_FALSE(DDS_TopicQos_equals(&a.qos, nullptr));
    struct Row {
        // Lambdas that capture nothing convert to plain function pointers, so the rows can hold
        // them without a wrapper.
        void (*change)(DDS_TopicQos &);
        const char *label;
    };
    const Row rows[] = {
        {[](DDS_TopicQos &q) { q.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE; }, "TopicProtocolQosPolicy"},
        // The deadline is compared before anything else.
        {[](DDS_TopicQos &q) {
             q.transport_priority.value = 4;
             // Two policies differ in this row, and the log must name the deadline. Naming the
             // transport priority would mean that the order of comparison had changed.
             q.deadline.period = DDS_Duration_t{1, 0};
         },
         "DDS_DeadlineQosPolicy"},
        {[](DDS_TopicQos &q) {
             setOctets(&q.topic_data.value, 1);
             // Topic data differs as well, yet ownership is the policy expected in the log, so it
             // has to be compared before the topic data.
             q.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
         },
         "DDS_OwnershipQosPolicy"},
    };
    for (const Row &row : rows) {
        TopicQos changed;
        row.change(changed.qos);
        LogCapture log;
        EXPECT_FALSE(DDS_TopicQos_equals(&a.qos, &changed.qos));
        // The log must hold both the name of the comparing function and the label of the policy
        // that differed.
        EXPECT_TRUE(log.contains(std::string("DDS_TopicQos_equals_w_params: ")) && log.contains(row.label))
            << row.label << ": " << log.all();
    }
    LogCapture log;
    EXPECT_TRUE(DDS_TopicQos_equals(&a.qos, &b.qos));
    // Equal values are compared without a word in the log.
    EXPECT_EQ(log.count(), 0u);
}

// Under every allocation failure a copy either gives an equal value or
// reports ERROR; nothing leaks either way.
TEST(TopicQos, CopyReportsEveryFailedAllocation) {
    TopicQos source;
    ASSERT_EQ(DDS_TopicQos_get_defaultI(&source.qos), DDS_RETCODE_OK);
    // Together with the representation list from the default, the octets and the two strings give
    // the copy several separate allocations that can fail.
    setOctets(&source.qos.topic_data.value, 8);
    DDS_String_replace(&source.qos.durability.storage_settings.file_name, "file");
    DDS_String_replace(&source.qos.durability.storage_settings.trace_file_name, "trace");
    source.qos.history.depth = 7;
    bool succeeded = false;
    // The count rises by one until a copy gets through. The bound ends the loop after 99 tries if
    // none does, and the check on succeeded below then fails the test.
    for (long n = 1; n < 100 && !succeeded; ++n) {
        TopicQos target;
        LogCapture log;
        // Armed only after the target and the log capture exist, so their set-up is not what the
        // failure hits.
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_TopicQos_copy(&target.qos, &source.qos);
        // Switched off straight after the copy, before the checks and the clean-up of the target
        // can run into it.
        OVXOsapiHeap_failAfter(0);
        if (rc == DDS_RETCODE_OK) {
            EXPECT_TRUE(DDS_TopicQos_equals(&target.qos, &source.qos)) << "failure " << n;
            succeeded = true;
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << "failure " << n;
            // A failed copy must also say so in the log; the error code alone is not enough.
            EXPECT_TRUE(log.contains("ERROR: Failed to copy ")) << "failure " << n << log.all();
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(DDS_TopicQos_copy(nullptr, &source.qos), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQos_copy(&source.qos, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST(TopicQos, RenderingAgainstBasesAndBufferSizes) {
    TopicQos q;
    // Every policy with no base; the protocol in a comment with print_private.
    const std::string all = qosText(DDS_TopicQos_to_string_w_params, q.qos, DDS_TOPIC_QOS_PRINT_ALL,
                                    DDS_QosPrintFormat{DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0});
    for (const char *element :
         {"<topic_data>", "<durability>", "<durability_service>", "<deadline>", "<latency_budget>", "<liveliness>",
          "<reliability>", "<destination_order>", "<history>", "<resource_limits>", "<transport_priority>",
          "<lifespan>", "<ownership>", "<representation>"}) {
        EXPECT_NE(all.find(element), std::string::npos) << element;
    }
    const std::size_t comment = all.find("<!--");
    ASSERT_NE(comment, std::string::npos) << all;
    // The search starts at the comment's opening, so the same element written earlier in the text
    // would not count.
    EXPECT_NE(all.find("<vendor_specific_entity>false</vendor_specific_entity>", comment), std::string::npos) << all;
    // Without print_private a false protocol is not written.
    EXPECT_EQ(qosText(DDS_TopicQos_to_string_w_params, q.qos, DDS_TOPIC_QOS_PRINT_ALL).find("<!--"), std::string::npos);

    // A standalone document frames the element.
    const std::string document = qosText(DDS_TopicQos_to_string_w_params, q.qos, &q.qos,
                                         DDS_QosPrintFormat{DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0});
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the document begins with the XML declaration. The value is rendered against itself here,
    // which leaves the frame as the point of the check.
    EXPECT_EQ(document.rfind("<?xml", 0), 0u) << document;
    EXPECT_NE(document.find("<qos_profile name=\"QosProfile\">"), std::string::npos) << document;

    // One character short: refused with the size needed.
    q.qos.transport_priority.value = 12;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    DDS_UnsignedLong size = 0;
    // With a null buffer the call writes no text and only reports the size needed.
    ASSERT_EQ(DDS_TopicQos_to_string_w_params(&q.qos, nullptr, &size, DDS_TOPIC_QOS_PRINT_ALL, &format),
              DDS_RETCODE_OK);
    const DDS_UnsignedLong needed = size;
    std::string buffer(needed, '\0');
    // The size works both ways: it goes in as the room available and comes out as the room needed.
    // A refused call must still set it to the full amount, so that the caller can try again.
    size = needed - 1;
    LogCapture log;
    EXPECT_EQ(DDS_TopicQos_to_string_w_params(&q.qos, buffer.data(), &size, DDS_TOPIC_QOS_PRINT_ALL, &format),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(size, needed);
    // Priority 12 is the one change from the initial value, so it is the only policy written.
    EXPECT_EQ(
        qosText(DDS_TopicQos_to_string, q.qos),
        "<topic_qos>\n    <transport_priority>\n        <value>12</value>\n    </transport_priority>\n</topic_qos>\n");
}

// Each row breaks one rule of a valid QoS; the message names it.
TEST(TopicQos, ConsistencyRules) {
    struct Row {
        const char *name;
        void (*change)(DDS_TopicQos &, DDS_DomainParticipantQos &);
        bool consistent;
        // Null means that no message is checked for the row, which the valid rows and one of the
        // refused ones use.
        const char *logged;
    };
    const Row rows[] = {
        {"valid", [](DDS_TopicQos &, DDS_DomainParticipantQos &) {}, true, nullptr},
        {"topic data at the limit",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &p) {
             p.resource_limits.topic_data_max_length = 4;
             // Four octets against a limit of 4 must pass, and the next row has five against the
             // same limit and must fail, so the limit itself is allowed.
             setOctets(&q.topic_data.value, 4);
         },
         true, nullptr},
        {"topic data above the limit",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &p) {
             p.resource_limits.topic_data_max_length = 4;
             setOctets(&q.topic_data.value, 5);
         },
         false, "topic_data.value.length"},
        {"negative deadline",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) {
             q.deadline.period = DDS_Duration_t{-5, 0};
         },
         false, "deadline"},
        {"history depth 0 with keep all",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) {
             q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
             // The depth is checked under keep all too, so a depth of 0 is refused there.
             q.history.depth = 0;
         },
         false, "history"},
        {"history depth above the maximum",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) {
             q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
             q.history.depth = 100000001;
         },
         false, "history"},
        {"history deeper than the samples per instance",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) {
             // Each number is acceptable by itself; it is the pair that clashes, since a history
             // of 10 cannot fit into 5 samples per instance.
             q.history.depth = 10;
             q.resource_limits.max_samples_per_instance = 5;
         },
         false, nullptr},
        {"storage without a file",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) { q.durability.storage_settings.enable = 1; }, false,
         "durability"},
        {"negative lifespan",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) {
             q.lifespan.duration = DDS_Duration_t{-1, 0};
         },
         false, "lifespan"},
        {"XML representation",
         [](DDS_TopicQos &q, DDS_DomainParticipantQos &) { setIds(&q.representation, {DDS_XML_DATA_REPRESENTATION}); },
         false, "representation"},
    };
    for (const Row &row : rows) {
        TopicQos t;
        ParticipantQos p;
        row.change(t.qos, p.qos);
        LogCapture log;
        // Comparing with 0 turns the library's boolean into a bool, so that it can be matched with
        // the row's expectation.
        EXPECT_EQ(DDS_TopicQos_is_consistentI(&t.qos, &p.qos, DDS_BOOLEAN_TRUE) != 0, row.consistent)
            << row.name << ": " << log.all();
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << row.name << ": " << log.all();
        }
    }
}

TEST(TopicQos, CoreRoundTripGivesTheSameValue) {
    // Many policies are moved away from their initial values. A field that the conversion dropped
    // would come back with its initial value and fail the final comparison.
    TopicQos source;
    source.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    source.qos.durability.writer_depth = 3;
    // This is 2.5 seconds: 2 whole seconds and 500000000 nanoseconds.
    source.qos.deadline.period = DDS_Duration_t{2, 500000000};
    source.qos.latency_budget.duration = DDS_Duration_t{0, 1000};
    source.qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
    source.qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    source.qos.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    source.qos.history = DDS_HistoryQosPolicy{DDS_KEEP_ALL_HISTORY_QOS, 9};
    source.qos.resource_limits = DDS_ResourceLimitsQosPolicy{100, 10, 10, 20, 5, 3};
    // A negative priority shows that the sign survives the trip.
    source.qos.transport_priority.value = -4;
    source.qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    source.qos.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    setOctets(&source.qos.topic_data.value, 6);
    setIds(&source.qos.representation, {DDS_XCDR2_DATA_REPRESENTATION});

    PRESTopicQos core{};
    ASSERT_EQ(DDS_TopicQos_to_presentation_qos(&source.qos, DDS_BOOLEAN_TRUE, &core), DDS_RETCODE_OK);
    // The topic data is lent, not copied.
    EXPECT_EQ(core.topic_data.buffer, DDS_OctetSeq_get_contiguous_buffer(&source.qos.topic_data.value));
    EXPECT_EQ(core.vendor_specific, 1);
    // Only the whole seconds are looked at here; the half second is covered by comparing the value
    // that comes back.
    EXPECT_EQ(core.deadline.sec, 2);
    TopicQos back;
    ASSERT_EQ(DDS_TopicQos_from_presentation_qos(&back.qos, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQos_equals(&back.qos, &source.qos));
    // The way back makes its own copy of the topic data, so the result does not depend on the
    // source's buffer.
    EXPECT_NE(DDS_OctetSeq_get_contiguous_buffer(&back.qos.topic_data.value), core.topic_data.buffer);

    // Infinite durations survive as infinite.
    TopicQos initial;
    ASSERT_EQ(DDS_TopicQos_to_presentation_qos(&initial.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_OK);
    // The core marks an infinite duration with 4294967295 seconds, more than a signed 32-bit
    // number can hold, so the way back must recognise this mark and not treat it as a count.
    EXPECT_EQ(core.lifespan.sec, 0xffffffffLL);
    TopicQos initialBack;
    ASSERT_EQ(DDS_TopicQos_from_presentation_qos(&initialBack.qos, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQos_equals(&initialBack.qos, &initial.qos));
}

TEST(TopicQos, CoreConversionRefusesUnknownKinds) {
    struct Row {
        const char *name;
        void (*change)(DDS_TopicQos &);
    };
    // One field in each row holds a number that the conversion does not know. The rest stays at
    // the initial value, so the refusal has to come from that field.
    const Row rows[] = {
        {"ownership", [](DDS_TopicQos &q) { q.ownership.kind = 2; }},
        {"history", [](DDS_TopicQos &q) { q.history.kind = 2; }},
        {"liveliness", [](DDS_TopicQos &q) { q.liveliness.kind = 3; }},
    };
    for (const Row &row : rows) {
        TopicQos t;
        row.change(t.qos);
        PRESTopicQos core{};
        LogCapture log;
        EXPECT_EQ(DDS_TopicQos_to_presentation_qos(&t.qos, DDS_BOOLEAN_FALSE, &core), DDS_RETCODE_BAD_PARAMETER)
            << row.name;
        // The message is the same for the three policies, so the row's name is added to the output
        // to tell which one failed.
        EXPECT_TRUE(log.contains("unknown kind")) << row.name << ": " << log.all();
    }
}

}  // namespace
