// The data reader QoS value: initial value and library default, copying,
// equality and rendering.
#include <gtest/gtest.h>

#include <string>

#include "core/osapi/Heap.h"
#include "subscription/ReaderQosFixture.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

// Three values that must stay distinct are pinned here: what initialize writes, the exported
// default objects and what get_defaultI writes. They part in the representation policy: initialize
// gives an empty list with compression ids 0, while the library default lists one entry with
// compression ids 7. Changing either side alone breaks the inequality checked halfway through or
// the equality checked at the end.
TEST(DataReaderQos, InitialValueAndLibraryDefault) {
    DDS_DataReaderQos initial;
    ASSERT_EQ(DDS_DataReaderQos_initialize(&initial), DDS_RETCODE_OK);
    EXPECT_EQ(initial.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    // The blocking time is 100 ms expressed in nanoseconds.
    EXPECT_EQ(initial.reliability.max_blocking_time.nanosec, 100000000u);
    EXPECT_EQ(initial.destination_order.source_timestamp_tolerance.sec, 30);
    EXPECT_EQ(initial.history.depth, 1);
    EXPECT_EQ(initial.resource_limits.initial_samples, 32);
    EXPECT_EQ(initial.reader_data_lifecycle.autopurge_nowriter_instances_delay.sec, 0);
    EXPECT_EQ(initial.reader_resource_limits.max_samples_per_read, 1024);
    EXPECT_EQ(initial.reader_resource_limits.max_remote_writers_per_sample, 3);
    // 62500000 ns is 62.5 ms.
    EXPECT_EQ(initial.protocol.rtps_reliable_reader.heartbeat_suppression_duration.nanosec, 62500000u);
    EXPECT_EQ(initial.protocol.rtps_reliable_reader.receive_window_size, 256);
    EXPECT_EQ(initial.type_consistency.kind, DDS_AUTO_TYPE_COERCION);
    EXPECT_TRUE(initial.type_consistency.ignore_sequence_bounds);
    EXPECT_EQ(initial.availability.max_data_availability_waiting_time.sec, -1);
    EXPECT_EQ(initial.type_support.cdr_padding_kind, DDS_AUTO_CDR_PADDING);
    // initialize: the representation policy's own initial value.
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&initial.representation.value), 0);
    EXPECT_EQ(initial.representation.compression_settings.compression_ids, 0u);
    // The exported objects: every algorithm, no representation listed.
    EXPECT_EQ(DDS_DATAREADER_QOS_DEFAULT.representation.compression_settings.compression_ids, 7u);
    EXPECT_EQ(DDS_DATAREADER_QOS_USE_TOPIC_QOS.representation.compression_settings.compression_ids, 7u);
    // This compares addresses, not contents: the print-all sentinel is the exported default object
    // itself, so an equal copy of it would not pass.
    EXPECT_EQ(DDS_DataReaderQos_get_print_all_sentinelI(), &DDS_DATAREADER_QOS_DEFAULT);

    // The fixture's ReaderQos starts out as the library default; the equality after get_defaultI
    // below depends on that.
    ReaderQos library;
    // The length is asserted, not merely expected, because the next line reads element 0.
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&library.qos.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&library.qos.representation.value, 0), DDS_AUTO_DATA_REPRESENTATION);
    EXPECT_EQ(library.qos.representation.compression_settings.compression_ids, 7u);
    {
        LogCapture log;
        // Here the initial value has an empty list and ids 0, the library one entry and ids 7, so
        // the representation policy has to be the member named in the message.
        EXPECT_FALSE(DDS_DataReaderQos_equals(&initial, &library.qos));
        EXPECT_TRUE(log.contains("DDS_DataReaderQos_equals_w_params: DDS_DataRepresentationQosPolicy unequal"))
            << log.all();
    }
    // The library default releases what the value held (the leak checker
    // watches) and is the same value again.
    fillReaderQos(initial);
    // The call is made on a filled value without finalizing it first, so get_defaultI has to cope
    // with a destination that already owns memory.
    ASSERT_EQ(DDS_DataReaderQos_get_defaultI(&initial), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReaderQos_equals(&initial, &library.qos));
    DDS_DataReaderQos_finalize(&initial);
}

TEST(DataReaderQos, LibraryDefaultReportsAFailedRepresentationList) {
    DDS_DataReaderQos q;
    DDS_DataReaderQos_initialize(&q);
    {
        // Both guards end with this block, so the finalize that follows runs with allocation
        // working again. The failure guard is created only after initialize has returned, which
        // puts the failed allocation inside get_defaultI.
        LogCapture log;
        AllocationFailure failure(1);
        EXPECT_EQ(DDS_DataReaderQos_get_defaultI(&q), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("reader default data representation")) << log.all();
    }
    // A value whose default could not be completed must still be fit to finalize.
    DDS_DataReaderQos_finalize(&q);
}

// With two members changed, the one compared first is reported.
TEST(DataReaderQos, EqualityReportsTheFirstDifferenceInCompareOrder) {
    // A plain function pointer is enough because no row's lambda captures anything. The label is
    // the exact text logged between the function prefix and the word "unequal", which is why some
    // labels carry a DDS_ prefix or an _equals suffix and others do not.
    struct Row {
        void (*change)(DDS_DataReaderQos &);
        const char *label;
    };
    const Row rows[] = {
        {[](auto &q) {
             // Transport priority is assigned first, yet availability is the one expected in the
             // log: the order of comparison decides, not the order of assignment.
             q.transport_priority.value = 3;
             q.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
         },
         "DDS_AvailabilityQosPolicy"},
        {[](auto &q) {
             // Destination order is compared before history, so the depth changed here goes
             // unreported.
             q.history.depth = 4;
             q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         },
         "DestinationOrderQosPolicy"},
        {[](auto &q) {
             q.user_data.value.length = 0;  // unchanged
             // One nanosecond is enough to differ. As the user data stays as it was, only two
             // members really differ in this row, and the filter is compared before the transport
             // priority.
             q.time_based_filter.minimum_separation = {0, 1};
             q.transport_priority.value = 3;
         },
         "TimeBasedFilterQosPolicy"},
        {[](auto &q) { q.transport_priority.value = 3; }, "DDS_TransportPriorityQosPolicy"},
        {[](auto &q) { q.liveliness.assertions_per_lease_duration = 5; }, "DDS_LivelinessQosPolicy_equals"},
    };
    for (const Row &row : rows) {
        // Fresh values for each row keep one row's change from leaking into the next.
        ReaderQos a, b;
        row.change(b.qos);
        LogCapture log;
        EXPECT_FALSE(DDS_DataReaderQos_equals(&a.qos, &b.qos));
        // For the fourth row the expected text is "DDS_DataReaderQos_equals_w_params:
        // DDS_TransportPriorityQosPolicy unequal".
        EXPECT_TRUE(log.contains(std::string("DDS_DataReaderQos_equals_w_params: ") + row.label + " unequal"))
            << row.label << ": " << log.all();
    }
    ReaderQos a;
    LogCapture log;
    // Two null pointers count as equal and a single null as unequal. Neither case writes a log
    // message, unlike a difference between two real values.
    EXPECT_TRUE(DDS_DataReaderQos_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DataReaderQos_equals(nullptr, &a.qos));
    EXPECT_EQ(log.count(), 0u);
}

// Under every allocation failure a copy either succeeds with an equal value
// or reports the failure; past durability, the members that own nothing
// are copied before the rest.
TEST(DataReaderQos, CopyReportsEveryFailure) {
    // The filled source gives the copy members that need memory, so that there are allocations to
    // fail; a plain default would exercise far fewer of them.
    ReaderQos source;
    fillReaderQos(source.qos);
    ReaderQos target;
    // The first callback puts the target back to the library default, the second makes the copy
    // and the third judges its return code. Without that reset, members left by an earlier
    // successful run would hide what a failing copy did not write.
    const long runs =
        allocationSweep([&] { DDS_DataReaderQos_get_defaultI(&target.qos); },
                        [&] { return DDS_DataReaderQos_copy(&target.qos, &source.qos); },
                        [&](DDS_ReturnCode_t rc, long n, bool failed) {
                            // Only one direction is asserted: a run without a failure must return
                            // OK. A run with one may also return OK, and then the equality check
                            // below still has to hold.
                            if (!failed) {
                                EXPECT_EQ(rc, DDS_RETCODE_OK) << n;
                            }
                            if (rc == DDS_RETCODE_OK) {
                                EXPECT_TRUE(DDS_DataReaderQos_equals(&target.qos, &source.qos)) << n;
                                return;
                            }
                            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << n;
                            // Durability serves as the gauge of progress. If it did not arrive,
                            // the copy stopped at its first member and nothing can be expected of
                            // the others; if it did, the members checked next must have arrived
                            // too.
                            if (!DDS_DurabilityQosPolicy_equals(&target.qos.durability, &source.qos.durability)) {
                                return;  // the first member failed
                            }
                            // History and the reader resource limits own no memory, so a failure
                            // in a later member that allocates must find them already copied.
                            EXPECT_TRUE(DDS_HistoryQosPolicy_equals(&target.qos.history, &source.qos.history)) << n;
                            EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_equals(
                                &target.qos.reader_resource_limits, &source.qos.reader_resource_limits))
                                << n;
                        });
    // More than five runs show that the sweep reached several different allocations and did not
    // end after the first.
    EXPECT_GT(runs, 5);
    LogCapture log;
    EXPECT_EQ(DDS_DataReaderQos_copy(nullptr, &source.qos), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderQos_copy(&target.qos, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // One capture serves both calls, so each parameter's name is looked for separately: "out" is
    // the destination and "in" is the source.
    EXPECT_TRUE(log.contains("Bad parameter: out"));
    EXPECT_TRUE(log.contains("Bad parameter: in"));
}

TEST(DataReaderQos, ToStringOfTheInitialValueIsAnEmptyElement) {
    DDS_DataReaderQos q;
    DDS_DataReaderQos_initialize(&q);
    DDS_UnsignedLong size = 0;
    // Rendering takes two calls: a null buffer only asks for the size, and the second call writes
    // into a buffer of that size.
    ASSERT_EQ(DDS_DataReaderQos_to_string(&q, nullptr, &size), DDS_RETCODE_OK);
    std::string text(size, '\0');
    ASSERT_EQ(DDS_DataReaderQos_to_string(&q, text.data(), &size), DDS_RETCODE_OK);
    // The comparison stops at the first NUL, so it does not depend on whether the reported size
    // counts the terminator.
    EXPECT_STREQ(text.c_str(), "<datareader_qos>\n</datareader_qos>\n");
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataReaderQos_print(&q), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DataReaderQos_log(&q), DDS_RETCODE_OK);
        // For a value with nothing to show, print and log both succeed without leaving a captured
        // message.
        EXPECT_EQ(log.count(), 0u);
    }
    // The library default differs from it in its representation.
    ReaderQos library;
    // Without an explicit base the rendering is taken against the initial value. That is why the
    // initial value gave an empty element above and the library default now shows its
    // representation.
    DDS_UnsignedLong librarySize = 0;
    ASSERT_EQ(DDS_DataReaderQos_to_string(&library.qos, nullptr, &librarySize), DDS_RETCODE_OK);
    text.assign(librarySize, '\0');
    ASSERT_EQ(DDS_DataReaderQos_to_string(&library.qos, text.data(), &librarySize), DDS_RETCODE_OK);
    EXPECT_NE(text.find("<representation>"), std::string::npos) << text;

    // Exactly the size asked for fits; one less is refused with the size.
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    // With the library default as base, q now differs in its representation and its transport
    // priority, so there is real content to measure.
    q.transport_priority.value = 4;
    ASSERT_EQ(DDS_DataReaderQos_to_string_w_params(&q, nullptr, &size, &library.qos, &format), DDS_RETCODE_OK);
    text.assign(size, '\0');
    EXPECT_EQ(DDS_DataReaderQos_to_string_w_params(&q, text.data(), &size, &library.qos, &format), DDS_RETCODE_OK);
    // The short size is a separate variable because the call overwrites it, while the true size is
    // still needed for the comparison and for the last call.
    DDS_UnsignedLong shortSize = size - 1;
    LogCapture log;
    EXPECT_EQ(DDS_DataReaderQos_to_string_w_params(&q, text.data(), &shortSize, &library.qos, &format),
              DDS_RETCODE_BAD_PARAMETER);
    // The refusal raises the value from size - 1 to size, so a caller can allocate that much and
    // try again.
    EXPECT_EQ(shortSize, size);
    // The buffer is large enough this time, which leaves the null base as the only reason to
    // refuse.
    EXPECT_EQ(DDS_DataReaderQos_to_string_w_params(&q, text.data(), &size, nullptr, &format),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: base"));
    DDS_DataReaderQos_finalize(&q);
}

// Against a base only what differs is written; the print-all sentinel
// writes every member in member order.
TEST(DataReaderQos, SaveWritesTheMembersInOrder) {
    ReaderQos q, base;
    q.qos.transport_priority.value = 12;
    // Both values start as the library default, so the priority of 12 is the single difference;
    // the deadline is equal on both sides and must not appear.
    const std::string diff = renderReaderQos(q.qos, &base.qos);
    EXPECT_NE(diff.find("<transport_priority>\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("<value>12</value>"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("<deadline>"), std::string::npos) << diff;

    fillReaderQos(q.qos);
    const std::string all = renderReaderQos(q.qos, DDS_DATAREADER_QOS_PRINT_ALL, DDS_BOOLEAN_TRUE);
    std::size_t previous = 0;
    for (const char *element : {"<durability>",        "<deadline>",
                                "<latency_budget>",    "<liveliness>",
                                "<reliability>",       "<destination_order>",
                                "<history>",           "<resource_limits>",
                                "<user_data>",         "<ownership>",
                                "<time_based_filter>", "<reader_data_lifecycle>",
                                "<representation>",    "<type_consistency>",
                                "<data_tags>",         "<reader_resource_limits>",
                                "<protocol>",          "<transport_selection>",
                                "<unicast>",           "<multicast>",
                                "<encapsulation>",     "<property>",
                                "<service>",           "<availability>",
                                "<subscription_name>", "<transport_priority>",
                                "<type_support>"}) {
        // The newline and exactly four spaces restrict the search to direct children of the reader
        // element. An element of the same name nested deeper has more indentation and does not
        // match.
        const std::size_t at = all.find(std::string("\n    ") + element);
        // This has to be an assertion: npos is the largest position, so it would pass the order
        // check below and spoil it for the next element.
        ASSERT_NE(at, std::string::npos) << element << "\n" << all;
        // Each element must start after the one before it, so moving a member in the output means
        // moving it in this list as well.
        EXPECT_GT(at, previous) << element;
        previous = at;
    }
    // A standalone document wraps the element in a profile.
    const DDS_QosPrintFormat standalone = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0};
    // The size is asked for again because the standalone format adds the enclosing elements to the
    // text.
    DDS_UnsignedLong size = 0;
    ASSERT_EQ(DDS_DataReaderQos_to_string_w_params(&q.qos, nullptr, &size, &base.qos, &standalone), DDS_RETCODE_OK);
    std::string document(size, '\0');
    ASSERT_EQ(DDS_DataReaderQos_to_string_w_params(&q.qos, document.data(), &size, &base.qos, &standalone),
              DDS_RETCODE_OK);
    EXPECT_NE(document.find("<qos_profile name=\"QosProfile\">"), std::string::npos) << document;
    EXPECT_NE(document.find("</dds>"), std::string::npos) << document;
}

}  // namespace
