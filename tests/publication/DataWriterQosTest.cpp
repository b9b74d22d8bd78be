// The data writer QoS value: initial and library defaults, the builtin
// names it does not own, equality, copying under failing allocations,
// rendering, the inheritance from a topic, the support and consistency
// rules, and the conversion to and from the core writer QoS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "dds_c/dds_c_string.h"
#include "src/publication/DataWriterQos.h"
#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"
#include "topic/QosText.h"

namespace {

// Ties a writer QoS to a scope: the destructor finalizes it even when a failed ASSERT leaves the
// test early. Use it in place and pass `qos` by reference. An implicit copy would duplicate the
// pointers inside, and both destructors would then finalize the same memory.
struct WriterQos {
    DDS_DataWriterQos qos;
    WriterQos() { DDS_DataWriterQos_initialize(&qos); }
    ~WriterQos() { DDS_DataWriterQos_finalize(&qos); }
};

// The same scope guard for a topic QoS, and the same rule applies: no copies, since the strings
// and sequences inside belong to one value.
struct TopicQos {
    DDS_TopicQos qos;
    TopicQos() { DDS_TopicQos_initialize(&qos); }
    ~TopicQos() { DDS_TopicQos_finalize(&qos); }
};

// A participant whose QoS holds its initial value.
struct Participant {
    DDS_DomainParticipantQos qos;
    // The empty braces zero the view, so a test that sets nothing more runs without a configurator
    // and without a flow controller lookup. Tests that need either one set it themselves.
    DDS_DataWriterQosParticipantI view{};
    Participant() {
        DDS_DomainParticipantQos_initialize(&qos);
        // The view points into this very object. A copied or moved Participant would carry a view
        // that still refers to the QoS of the original, so it has to stay where it was built.
        view.qos = &qos;
        // Set by hand because the zeroed view would otherwise allow no locator for a channel, and
        // the multicast channel test expects one to be made.
        view.max_locators_per_channel = 4;
    }
    ~Participant() { DDS_DomainParticipantQos_finalize(&qos); }
};

// The ASSERT inside a void helper leaves only the helper. The failure is recorded, but the calling
// test goes on with the property missing. The same holds for the other helpers here that assert.
void addProperty(DDS_DataWriterQos &q, const char *name, const char *value) {
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&q.property, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
}

// Replaces the whole list rather than appending: the sequence gets exactly as many elements as
// were passed, and the loop then writes them from index 0 in the order given. That order matters
// where a topic's first representation is the one handed to a writer.
void setIds(DDS_DataRepresentationQosPolicy *policy, std::initializer_list<DDS_DataRepresentationId_t> ids) {
    const auto n = static_cast<DDS_Long>(ids.size());
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&policy->value, n, n));
    DDS_Long i = 0;
    for (DDS_DataRepresentationId_t id : ids) {
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, i++) = id;
    }
}

void addChannel(DDS_DataWriterQos &q, const char *expression, bool withMulticast) {
    // Grows the sequence by one and works on the last element. The first call gives n = 1 and
    // fills index 0, the second gives n = 2 and fills index 1, so earlier channels keep their
    // place.
    const DDS_Long n = DDS_ChannelSettingsSeq_get_length(&q.multi_channel.channels) + 1;
    ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&q.multi_channel.channels, n, n));
    // The reference is taken after the sequence has grown, because growing may move the elements
    // and leave an older pointer dangling.
    DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&q.multi_channel.channels, n - 1);
    DDS_String_replace(&channel->filter_expression, expression);
    // A channel with a multicast address can only be converted when the participant view has a
    // configurator to make locators with. Tests without one pass false, unless they want the
    // conversion to fail.
    if (withMulticast) {
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&channel->multicast_settings, 1, 1));
        DDS_String_replace(
            &DDS_TransportMulticastSettingsSeq_get_reference(&channel->multicast_settings, 0)->receive_address,
            "239.255.0.9");
    }
}

// Something in every member that owns memory.
void fill(DDS_DataWriterQos &q) {
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&q.user_data.value, 3, 3));
    DDS_String_replace(&q.durability.storage_settings.file_name, "file");
    addProperty(q, "dds.data_writer.custom", "1");
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&q.data_tags, "tag", "value"), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&q.transport_selection.enabled_transports, 1, 1));
    DDS_String_replace(DDS_StringSeq_get_reference(&q.transport_selection.enabled_transports, 0), "udpv4");
    ASSERT_TRUE(DDS_TransportUnicastSettingsSeq_ensure_length(&q.unicast.value, 1, 1));
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&q.encapsulation.value, 1, 1));
    q.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    // The name set by initialization is a builtin constant, and a value could also hold a heap
    // string. This call releases whichever kind is there in the right way, so it has to come
    // before the pointer is overwritten.
    DDS_PublishModeQosPolicy_free_name(&q.publish_mode);
    // The new name must be on the heap. Whatever is not recognised as a builtin name by its
    // address gets freed with the value, so a string literal here would be passed to the heap's
    // free.
    q.publish_mode.flow_controller_name = OVXOsapiUtility_strDuplicate("my_controller");
    addChannel(q, "x > 1", true);
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&q.availability.required_matched_endpoint_groups, 1, 1));
    DDS_String_replace(
        &DDS_EndpointGroupSeq_get_reference(&q.availability.required_matched_endpoint_groups, 0)->role_name, "group");
    DDS_String_replace(&q.publication_name.name, "writer");
    setIds(&q.representation, {DDS_XCDR2_DATA_REPRESENTATION});
}

TEST(DataWriterQos, InitialValueAndBuiltinNames) {
    // The static default holds null for both names, while an initialized value holds the addresses
    // of the builtin constants. Code that reads the static value directly therefore can't count on
    // a name being there.
    EXPECT_EQ(DDS_DATAWRITER_QOS_DEFAULT.publish_mode.flow_controller_name, nullptr);
    EXPECT_EQ(DDS_DATAWRITER_QOS_DEFAULT.multi_channel.filter_name, nullptr);
    EXPECT_EQ(DDS_DATAWRITER_QOS_PRINT_ALL, &DDS_DATAWRITER_QOS_DEFAULT);
    WriterQos w;
    EXPECT_EQ(w.qos.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(w.qos.multi_channel.filter_name, DDS_STRINGMATCHFILTER_NAME);
    EXPECT_EQ(w.qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(w.qos.destination_order.source_timestamp_tolerance.nanosec, 100000000u);
    EXPECT_EQ(w.qos.protocol.rtps_reliable_writer.heartbeat_period.nanosec, 200000000u);
    EXPECT_EQ(w.qos.writer_resource_limits.writer_loaned_sample_allocation.max_count, DDS_LENGTH_AUTO);
    EXPECT_EQ(w.qos.topic_query_dispatch.publication_period.sec, 1);
    EXPECT_EQ(w.qos.type_support.cdr_padding_kind, DDS_AUTO_CDR_PADDING);
    // Rendering without a base writes only what differs from the defaults, so a fresh value gives
    // an empty element. This also shows that the builtin names in the value and the nulls in the
    // static default don't count as a difference.
    EXPECT_EQ(qosText(DDS_DataWriterQos_to_string, w.qos), "<datawriter_qos>\n</datawriter_qos>\n");
    LogCapture log;
    // Printing succeeds without passing through the log, which is why the capture stays empty.
    EXPECT_EQ(DDS_DataWriterQos_print(&w.qos), DDS_RETCODE_OK);
    EXPECT_EQ(log.count(), 0u);
    // Finalizing frees nothing it does not own and clears the name.
    WriterQos f;
    // The destructor of `f` finalizes the same value a second time, so finalizing has to tolerate
    // repetition. Clearing the name to null is part of what makes the second pass harmless.
    ASSERT_EQ(DDS_DataWriterQos_finalize(&f.qos), DDS_RETCODE_OK);
    EXPECT_EQ(f.qos.publish_mode.flow_controller_name, nullptr);
}

// The builtin names are recognised by address: a builtin pointer is left
// alone, a heap copy of the same text is freed (the sanitizer watches both).
TEST(DataWriterQos, LibraryDefaultKeepsTheBuiltinNames) {
    WriterQos w;
    // The field is a plain char pointer, hence the cast. Nothing may write through it, and
    // resetting to the default must drop this pointer without freeing it.
    w.qos.publish_mode.flow_controller_name = const_cast<char *>(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    ASSERT_EQ(DDS_DataWriterQos_get_defaultI(&w.qos), DDS_RETCODE_OK);
    EXPECT_EQ(w.qos.multi_channel.filter_name, DDS_STRINGMATCHFILTER_NAME);
    EXPECT_EQ(w.qos.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    // The library default holds one explicit representation, the automatic one, rather than an
    // empty list.
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&w.qos.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&w.qos.representation.value, 0), DDS_AUTO_DATA_REPRESENTATION);
    EXPECT_EQ(w.qos.representation.compression_settings.compression_ids, 0u);

    // The text equals a builtin name but the address doesn't, so this copy is owned by the value.
    // Comparing by text would take it for a builtin and leak it when the default replaces it.
    w.qos.publish_mode.flow_controller_name = OVXOsapiUtility_strDuplicate(DDS_FIXED_RATE_FLOW_CONTROLLER_NAME);
    ASSERT_EQ(DDS_DataWriterQos_get_defaultI(&w.qos), DDS_RETCODE_OK);
    EXPECT_EQ(w.qos.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    // With memory behind the owning members, the reset has to release each old value before it
    // puts the default in place. The null publication name afterwards shows that a string without
    // a default is cleared, not kept.
    fill(w.qos);
    ASSERT_EQ(DDS_DataWriterQos_get_defaultI(&w.qos), DDS_RETCODE_OK);
    EXPECT_EQ(w.qos.publication_name.name, nullptr);
}

TEST(DataWriterQos, EqualityIgnoresTheTransferMode) {
    // Two null pointers count as equal, while a null against a value is unequal and is reported by
    // the result alone, without a log line.
    EXPECT_TRUE(DDS_DataWriterQos_equals(nullptr, nullptr));
    WriterQos a, b;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_DataWriterQos_equals(&a.qos, nullptr));
        EXPECT_EQ(log.count(), 0u);
    }
    // The changed flag must not matter to equality. The rendering against `a` below gives an empty
    // element, so the text leaves out the difference in the same way.
    b.qos.transfer_mode.shmem_ref_settings.enable_data_consistency_check = DDS_BOOLEAN_FALSE;
    EXPECT_TRUE(DDS_DataWriterQos_equals(&a.qos, &b.qos));
    EXPECT_EQ(qosText(DDS_DataWriterQos_to_string_w_params, b.qos, &a.qos), "<datawriter_qos>\n</datawriter_qos>\n");

    // Availability is compared first; without report nothing is written.
    b.qos.batch.enable = DDS_BOOLEAN_TRUE;
    // Two policies now differ, batch and availability. The message names availability, which pins
    // the order of comparison: the first difference found is the one reported.
    b.qos.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
    LogCapture log;
    // The third argument switches reporting off. The plain equals call further down reports by
    // default, so code that compares as a matter of routine should use this form to keep the log
    // quiet.
    EXPECT_FALSE(DDS_DataWriterQos_equals_w_params(&a.qos, &b.qos, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(log.count(), 0u);
    EXPECT_FALSE(DDS_DataWriterQos_equals(&a.qos, &b.qos));
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_equals_w_params: DDS_AvailabilityQosPolicy unequal")) << log.all();
}

TEST(DataWriterQos, CopyReportsEveryFailedAllocation) {
    WriterQos source;
    fill(source.qos);
    bool succeeded = false;
    // Each round lets the failure strike one allocation later, starting with the first, until the
    // copy gets through without meeting it. The bound of 400 only keeps a copy that never succeeds
    // from looping on.
    for (long n = 1; n < 400 && !succeeded; ++n) {
        // A fresh target per round, so each failure leaves a different half-copied value behind.
        // Its destructor then has to finalize that value, which is where a dangling or doubly
        // owned pointer would show up.
        WriterQos target;
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_DataWriterQos_copy(&target.qos, &source.qos);
        // Switched off before anything else runs. Left armed, the failure could strike in the
        // comparison or the cleanup and be blamed on the copy.
        OVXOsapiHeap_failAfter(0);
        if (rc == DDS_RETCODE_OK) {
            EXPECT_TRUE(DDS_DataWriterQos_equals(&target.qos, &source.qos)) << "failure " << n;
            succeeded = true;
        } else {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << "failure " << n;
            EXPECT_TRUE(log.contains("ERROR: Failed to copy ")) << "failure " << n << log.all();
        }
    }
    // Tells a loop that ended in a complete copy from one that merely ran out of rounds.
    EXPECT_TRUE(succeeded);
    // A missing target is a caller's mistake and gets its own code, distinct from the plain error
    // that a failed allocation gives.
    EXPECT_EQ(DDS_DataWriterQos_copy(nullptr, &source.qos), DDS_RETCODE_BAD_PARAMETER);
}

TEST(DataWriterQos, RenderingWithEveryField) {
    WriterQos w;
    // Both names lead to the same address, as the first test checks. Passing it as the base, with
    // the second format flag set, asks for the full text: the elements appear although `w` still
    // holds its initial values, which would otherwise be left out as unchanged.
    for (const DDS_DataWriterQos *base : {DDS_DATAWRITER_QOS_PRINT_ALL, &DDS_DATAWRITER_QOS_DEFAULT}) {
        const std::string all = qosText(DDS_DataWriterQos_to_string_w_params, w.qos, base,
                                        DDS_QosPrintFormat{DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0});
        for (const char *element :
             {"<durability>", "<latency_budget>", "<user_data>", "<ownership_strength>", "<writer_data_lifecycle>",
              "<writer_resource_limits>", "<protocol>", "<publish_mode>", "<service>", "<batch>", "<availability>",
              "<topic_query_dispatch>", "<transfer_mode>", "<type_support>"}) {
            EXPECT_NE(all.find(element), std::string::npos) << element;
        }
    }
    // One character short of the text: refused with the size needed.
    w.qos.ownership_strength.value = 5;
    const std::string text = qosText(DDS_DataWriterQos_to_string, w.qos);
    EXPECT_NE(text.find("<ownership_strength>"), std::string::npos) << text;
    // An initialized value as the base yields the same text as no base at all, so the length
    // measured above also applies to this call.
    WriterQos base;
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    std::string buffer(text.size(), '\0');
    // The string's size doesn't count the terminating null, so this buffer is exactly one byte
    // short. For a text of 100 characters it offers 100 bytes where 101 are needed, and the call
    // writes the 101 back into `size`. A caller can allocate that much and try again.
    DDS_UnsignedLong size = static_cast<DDS_UnsignedLong>(text.size());
    LogCapture log;
    EXPECT_EQ(DDS_DataWriterQos_to_string_w_params(&w.qos, buffer.data(), &size, &base.qos, &format),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(size, text.size() + 1);
}

TEST(DataWriterQos, LogHeaderNamesTheEntity) {
    WriterQos w;
    DDS_String_replace(&w.qos.publication_name.name, "w1");
    LogCapture log;
    // The header is written as a local-level message, and the mask must let that level through or
    // the capture would see nothing.
    DDSLog_g_instrumentationMask |= OVX_LOG_BIT_LOCAL;
    EXPECT_EQ(DDS_DataWriterQos_log(&w.qos), DDS_RETCODE_OK);
    // The role name was never set. The null is rendered as a placeholder instead of being handed
    // to the formatter as a string.
    EXPECT_TRUE(log.contains("Entity name: 'w1', Role name: '<unset>'")) << log.all();
}

TEST(DataWriterQos, InheritsTheTopicPolicies) {
    TopicQos t;
    t.qos.history = DDS_HistoryQosPolicy{DDS_KEEP_ALL_HISTORY_QOS, 4};
    t.qos.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    t.qos.transport_priority.value = 9;
    t.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_String_replace(&t.qos.durability.storage_settings.file_name, "journal");
    // A topic may list several representations but a writer may hold only one, so the writer takes
    // the first entry. Here that is XCDR2. Copying both would produce a writer QoS that the
    // consistency check refuses.
    setIds(&t.qos.representation, {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION});
    // Two compression ids are offered, and the writer is left with the ZLIB bit alone, not the
    // whole mask.
    t.qos.representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB | DDS_COMPRESSION_ID_LZ4;
    WriterQos w;
    // Ownership strength is not among the policies a topic passes on. The 7 has to survive the
    // copy, which shows that the writer's own settings are left as they were.
    w.qos.ownership_strength.value = 7;
    ASSERT_EQ(DDS_DataWriterQos_copy_from_topic_qosI(&w.qos, &t.qos), DDS_RETCODE_OK);
    EXPECT_EQ(w.qos.history.depth, 4);
    EXPECT_EQ(w.qos.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(w.qos.transport_priority.value, 9);
    EXPECT_STREQ(w.qos.durability.storage_settings.file_name, "journal");
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&w.qos.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&w.qos.representation.value, 0), DDS_XCDR2_DATA_REPRESENTATION);
    EXPECT_EQ(w.qos.representation.compression_settings.compression_ids, DDS_COMPRESSION_ID_ZLIB);
    EXPECT_EQ(w.qos.ownership_strength.value, 7);

    // A failed copy is reported, not answered as success.
    bool succeeded = false;
    // The same walk through the allocations as in the copy test. The storage file name and the
    // representation list of the topic give the copy something to allocate, and therefore
    // something to fail on.
    for (long n = 1; n < 50 && !succeeded; ++n) {
        WriterQos target;
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_DataWriterQos_copy_from_topic_qosI(&target.qos, &t.qos);
        OVXOsapiHeap_failAfter(0);
        succeeded = rc == DDS_RETCODE_OK;
        if (!succeeded) {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR);
            EXPECT_TRUE(log.contains("copy")) << log.all();
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST(DataWriterQos, DurableHistoryIsNotSupportedWithBatchesOrChannels) {
    struct Row {
        const char *name;
        bool batch;
        bool channel;
        const char *plugin;
        bool supported;
        // The number of messages expected, one for each conflict. With both batching and channels
        // the count is 2, so this check looks at both features instead of stopping at the first,
        // unlike the consistency check.
        int lines;
    };
    const Row rows[] = {
        {"batching, durable history", true, false, "dds.data_writer.history.odbc_plugin.builtin", false, 1},
        {"batching, another plug-in", true, false, "dds.data_writer.history.memory", true, 0},
        {"neither", false, false, "dds.data_writer.history.odbc_plugin.builtin", true, 0},
        {"channels, durable history", false, true, "dds.data_writer.history.odbc_plugin.builtin", false, 1},
        {"both, durable history", true, true, "dds.data_writer.history.odbc_plugin.builtin", false, 2},
        {"batching, no plug-in", true, false, nullptr, true, 0},
    };
    for (const Row &row : rows) {
        WriterQos w;
        w.qos.batch.enable = row.batch;
        if (row.channel) {
            addChannel(w.qos, "a = 1", false);
        }
        // A null plug-in leaves the property out altogether. That differs from naming another
        // plug-in, yet both count as supported, because only the durable history plug-in
        // conflicts.
        if (row.plugin != nullptr) {
            addProperty(w.qos, "dds.data_writer.history.plugin_name", row.plugin);
        }
        LogCapture log;
        EXPECT_EQ(DDS_DataWriterQos_is_supportedI(&w.qos) != 0, row.supported) << row.name;
        EXPECT_EQ(log.count("unsupported durable writer history"), static_cast<std::size_t>(row.lines)) << row.name;
    }
}

using Change = void (*)(DDS_DataWriterQos &, Participant &);

// Each row starts from an initial QoS and a fresh participant, applies one change and checks the
// verdict. The changes are lambdas without captures, which is what lets them convert to the plain
// function pointer in `Change`. A null `logged` means that no message is looked for, not that the
// log must be empty.
TEST(DataWriterQos, ConsistencyRules) {
    struct Row {
        const char *name;
        Change change;
        bool consistent;
        const char *logged;
    };
    const Row rows[] = {
        {"initial", [](DDS_DataWriterQos &, Participant &) {}, true, nullptr},
        {"keep all with depth 0",
         [](DDS_DataWriterQos &q, Participant &) {
             // The depth must be positive even with keep-all, although that kind doesn't limit the
             // history by it.
             q.history = DDS_HistoryQosPolicy{DDS_KEEP_ALL_HISTORY_QOS, 0};
         },
         false, "history"},
        {"depth above the maximum", [](DDS_DataWriterQos &q, Participant &) { q.history.depth = 100000001; }, false,
         "history"},
        {"writer depth above keep-last depth",
         [](DDS_DataWriterQos &q, Participant &) {
             // With keep-last, a writer depth of 3 can't be served from a history of 2. The next
             // row uses the same two numbers with keep-all and passes, because there the depth is
             // no bound.
             q.history.depth = 2;
             q.durability.writer_depth = 3;
         },
         false, "durability.writer_depth (3) must be less than or equal to history.depth (2)"},
        {"writer depth above depth with keep all",
         [](DDS_DataWriterQos &q, Participant &) {
             q.history = DDS_HistoryQosPolicy{DDS_KEEP_ALL_HISTORY_QOS, 2};
             q.durability.writer_depth = 3;
         },
         true, nullptr},
        {"source timestamp without thread-safe write",
         [](DDS_DataWriterQos &q, Participant &) {
             q.destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
             // The rule looks at this flag even though batching itself isn't turned on in this
             // row.
             q.batch.thread_safe_write = DDS_BOOLEAN_FALSE;
         },
         false, "thread safe write"},
        {"negative ownership strength", [](DDS_DataWriterQos &q, Participant &) { q.ownership_strength.value = -1; },
         false, "ownership_strength"},
        {"ownership strength 1000000",
         [](DDS_DataWriterQos &q, Participant &) { q.ownership_strength.value = 1000000; }, true, nullptr},
        {"max_remote_reader_filters 0",
         [](DDS_DataWriterQos &q, Participant &) { q.writer_resource_limits.max_remote_reader_filters = 0; }, true,
         nullptr},
        {"max_remote_reader_filters -2",
         [](DDS_DataWriterQos &q, Participant &) { q.writer_resource_limits.max_remote_reader_filters = -2; }, false,
         "writer_resource_limits"},
        {"user data above the limit",
         [](DDS_DataWriterQos &q, Participant &p) {
             // The limit belongs to the participant, not to the writer: three octets against a
             // maximum of two. The same writer QoS can thus pass under one participant and fail
             // under another.
             p.qos.resource_limits.writer_user_data_max_length = 2;
             DDS_OctetSeq_ensure_length(&q.user_data.value, 3, 3);
         },
         false, "writer_user_data_max_length"},
        {"high watermark above max samples",
         [](DDS_DataWriterQos &q, Participant &) {
             // The per-instance maximum and the initial count are lowered along with the maximum,
             // so that the sample limits still agree among themselves. What remains wrong is the
             // watermark: 5 against a maximum of 4.
             q.resource_limits.max_samples = 4;
             q.resource_limits.max_samples_per_instance = 4;
             q.resource_limits.initial_samples = 4;
             q.protocol.rtps_reliable_writer.high_watermark = 5;
         },
         false, "high_watermark"},
        {"best effort skips the reliable rules",
         [](DDS_DataWriterQos &q, Participant &) {
             // Exactly the numbers of the row above, now accepted. The watermark steers the
             // reliable protocol and isn't checked for a best-effort writer.
             q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
             q.resource_limits.max_samples = 4;
             q.resource_limits.max_samples_per_instance = 4;
             q.resource_limits.initial_samples = 4;
             q.protocol.rtps_reliable_writer.high_watermark = 5;
         },
         true, nullptr},
        {"batch without limits",
         [](DDS_DataWriterQos &q, Participant &) {
             q.batch.enable = DDS_BOOLEAN_TRUE;
             // With bytes and samples both unlimited, neither size would close a batch, and the
             // combination is refused.
             q.batch.max_data_bytes = DDS_LENGTH_UNLIMITED;
             q.batch.max_samples = DDS_LENGTH_UNLIMITED;
         },
         false, "batch"},
        {"required subscriptions with a finite writer depth",
         [](DDS_DataWriterQos &q, Participant &) {
             q.availability.enable_required_subscriptions = DDS_BOOLEAN_TRUE;
             q.durability.writer_depth = 5;
             // The depth is raised to 10 so that the writer depth of 5 stays within it. Otherwise
             // the rule on writer depth could answer first and the one under test would go unseen.
             q.history.depth = 10;
         },
         false, "finite writer_depth"},
        {"dispatch period of one year",
         [](DDS_DataWriterQos &q, Participant &) {
             // One year is 365 times 86400, or 31536000 seconds, and the bound is inclusive. The
             // next row adds a single nanosecond and is refused, which shows that the nanoseconds
             // take part in the comparison.
             q.topic_query_dispatch.publication_period = {31536000, 0};
         },
         true, nullptr},
        {"dispatch period past one year",
         [](DDS_DataWriterQos &q, Participant &) {
             q.topic_query_dispatch.publication_period = {31536000, 1};
         },
         false, "publication_period"},
        {"negative dispatch period",
         [](DDS_DataWriterQos &q, Participant &) {
             q.topic_query_dispatch.publication_period = {-1, 0};
         },
         false, "publication_period"},
        {"dispatch with batching",
         [](DDS_DataWriterQos &q, Participant &) {
             q.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
             q.batch.enable = DDS_BOOLEAN_TRUE;
         },
         false, "Both policies currently not supported together"},
        {"two representations",
         [](DDS_DataWriterQos &q, Participant &) {
             setIds(&q.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
         },
         false, "Writer can't have more than one"},
        {"channel without expression",
         [](DDS_DataWriterQos &q, Participant &) {
             // The channel is first built complete and then loses its expression, so the null
             // expression is the one thing wrong with it.
             addChannel(q, "x = 1", false);
             DDS_String_replace(&DDS_ChannelSettingsSeq_get_reference(&q.multi_channel.channels, 0)->filter_expression,
                                nullptr);
         },
         false, "bad structure"},
        {"more channels than allowed",
         [](DDS_DataWriterQos &q, Participant &p) {
             // Another limit taken from the participant: one channel allowed, two added. The
             // channels themselves are well formed.
             p.qos.resource_limits.channel_seq_max_length = 1;
             addChannel(q, "x = 1", false);
             addChannel(q, "x = 2", false);
         },
         false, "multi_channel"},
    };
    for (const Row &row : rows) {
        WriterQos w;
        Participant p;
        row.change(w.qos, p);
        // Capturing starts after the change has been applied, so a message from building the row
        // can't be mistaken for one from the check.
        LogCapture log;
        EXPECT_EQ(DDS_DataWriterQos_is_consistentI(&w.qos, &p.view, nullptr, nullptr) != 0, row.consistent)
            << row.name << ": " << log.all();
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << row.name << ": " << log.all();
        }
    }
}

// The first broken rule decides and a later one goes unreported, but the
// participant's validation action is read, and a bad one reported, all the
// same.
TEST(DataWriterQos, ConsistencyStopsAtTheFirstBrokenRule) {
    WriterQos w;
    Participant p;
    w.qos.ownership_strength.value = -1;
    // A second broken rule, placed on a policy that is checked after ownership strength. Its
    // message has to stay away, or the check has gone on past the first failure.
    setIds(&w.qos.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&p.qos.property, "dds.participant.property_validation_action",
                                                       "sometimes", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&w.qos, &p.view, nullptr, nullptr));
    EXPECT_TRUE(log.contains("ownership_strength")) << log.all();
    EXPECT_FALSE(log.contains("Writer can't have more than one")) << log.all();
    EXPECT_TRUE(log.contains("property_validation_action: 'sometimes'")) << log.all();
}

// A changed multi-channel writer whose object id the application chose.
TEST(DataWriterQos, ConsistencyOfAnExistingWritersObjectId) {
    WriterQos w;
    Participant p;
    addChannel(w.qos, "x = 1", false);
    w.qos.protocol.rtps_object_id = 0x100;
    // The check takes a pointer, which gives three cases: null, as the other tests pass, then a
    // flag that is false for an automatic object id and true for a chosen one. The same channels
    // and id are refused with false and accepted with true.
    const DDS_Boolean automatic = DDS_BOOLEAN_FALSE, chosen = DDS_BOOLEAN_TRUE;
    LogCapture log;
    EXPECT_FALSE(DDS_DataWriterQos_is_consistentI(&w.qos, &p.view, &automatic, nullptr));
    EXPECT_TRUE(log.contains("protocol.rtps_object_id")) << log.all();
    EXPECT_TRUE(DDS_DataWriterQos_is_consistentI(&w.qos, &p.view, &chosen, nullptr));
}

TEST(DataWriterQos, CoreRoundTripGivesTheSameValue) {
    WriterQos source;
    // The settings from here on differ from the initial value wherever possible. A policy that the
    // conversion forgets would come back at its initial value and be caught by the comparison at
    // the end.
    source.qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    source.qos.deadline.period = DDS_Duration_t{3, 250};
    source.qos.reliability.max_blocking_time = DDS_Duration_t{1, 0};
    source.qos.history = DDS_HistoryQosPolicy{DDS_KEEP_LAST_HISTORY_QOS, 12};
    source.qos.resource_limits = DDS_ResourceLimitsQosPolicy{200, 10, 20, 50, 4, 2};
    source.qos.ownership = DDS_OwnershipQosPolicy{DDS_EXCLUSIVE_OWNERSHIP_QOS};
    source.qos.ownership_strength.value = 12;
    source.qos.writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_TRUE;
    source.qos.writer_data_lifecycle.autopurge_disposed_instances_delay = DDS_Duration_t{5, 0};
    source.qos.writer_resource_limits.max_batches = 40;
    source.qos.protocol.push_on_write = DDS_BOOLEAN_FALSE;
    source.qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 3;
    source.qos.service.kind = DDS_SERVICE_2_QOS;
    source.qos.batch.enable = DDS_BOOLEAN_TRUE;
    source.qos.batch.max_samples = 10;
    source.qos.topic_query_dispatch.samples_per_period = 8;
    source.qos.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&source.qos.user_data.value, 4, 4));
    addProperty(source.qos, "dds.data_writer.custom", "1");
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&source.qos.data_tags, "tag", "value"), DDS_RETCODE_OK);
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&source.qos.availability.required_matched_endpoint_groups, 1, 1));
    DDS_String_replace(
        &DDS_EndpointGroupSeq_get_reference(&source.qos.availability.required_matched_endpoint_groups, 0)->role_name,
        "group");
    DDS_String_replace(&source.qos.publication_name.role_name, "primary");
    setIds(&source.qos.representation, {DDS_XCDR2_DATA_REPRESENTATION});
    Participant p;
    PRESPsWriterQos core{};
    ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&source.qos, &core, &p.view, 0x80000003u, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(core.history.depth, 12);
    // The writer is synchronous and the view has no lookup, so the controller stays null even
    // though the QoS carries a controller name.
    EXPECT_EQ(core.publish_mode.flow_controller, nullptr);
    EXPECT_EQ(core.property.length, 1);
    // The core record borrows the property strings instead of copying them. The source must
    // therefore outlive the record and stay unchanged while the record is in use.
    EXPECT_EQ(core.property.elements[0].name,
              DDS_PropertySeq_get_reference(&source.qos.property.value, 0)->name);  // lent
    WriterQos back;
    ASSERT_EQ(DDS_DataWriterQos_from_presentation_qosI(&back.qos, &core, nullptr), DDS_RETCODE_OK);
    // Equality holds although the controller name sits at another address, so names are compared
    // by text here. Only the question of who frees a name is settled by address.
    EXPECT_TRUE(DDS_DataWriterQos_equals(&back.qos, &source.qos));
    // The name read back is the record's own copy.
    EXPECT_NE(back.qos.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    // Called while `source` still exists, since the record borrows from it. The value read back
    // doesn't depend on the record and is finalized later by its own destructor.
    DDS_DataWriterQos_free_presentation_qosI(&core);
    EXPECT_EQ(core.property.elements, nullptr);
}

// The automatic loaned-sample counts are resolved from the sample limits.
TEST(DataWriterQos, CoreConversionResolvesAutomaticLoanCounts) {
    struct Row {
        DDS_Long initialSamples, maxSamples;
        DDS_AllocationSettings_t loans;
        DDS_Long initial, max, incremental;
    };
    // An automatic initial count is the initial samples plus one: 32 gives 33 and 99 gives 100. An
    // automatic maximum is the sample maximum plus one, so 100 gives 101, while -1 stays
    // unlimited. The automatic increment equals the initial count, except in the last row, where
    // the initial count of 101 already reaches the maximum and the increment is 0.
    const Row rows[] = {
        {32, -1, {DDS_LENGTH_AUTO, DDS_LENGTH_AUTO, DDS_LENGTH_AUTO}, 33, -1, 33},
        {99, 100, {DDS_LENGTH_AUTO, DDS_LENGTH_AUTO, DDS_LENGTH_AUTO}, 100, 101, 100},
        {99, 100, {101, DDS_LENGTH_AUTO, DDS_LENGTH_AUTO}, 101, 101, 0},
    };
    for (const Row &row : rows) {
        WriterQos w;
        w.qos.resource_limits.initial_samples = row.initialSamples;
        w.qos.resource_limits.max_samples = row.maxSamples;
        w.qos.writer_resource_limits.writer_loaned_sample_allocation = row.loans;
        Participant p;
        PRESPsWriterQos core{};
        ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&w.qos, &core, &p.view, 0x80000003u, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(core.writer_resource_limits.loaned_sample_initial_count, row.initial);
        EXPECT_EQ(core.writer_resource_limits.loaned_sample_max_count, row.max);
        EXPECT_EQ(core.writer_resource_limits.loaned_sample_incremental_count, row.incremental);
        WriterQos back;
        // The value is given the same settings before it is read into. The maximum must come back
        // as automatic rather than as the resolved number, such as the 101 of the second row.
        // Otherwise a QoS that was read and set again would freeze a derived figure.
        back.qos.writer_resource_limits.writer_loaned_sample_allocation = row.loans;
        ASSERT_EQ(DDS_DataWriterQos_from_presentation_qosI(&back.qos, &core, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(back.qos.writer_resource_limits.writer_loaned_sample_allocation.max_count, row.loans.max_count);
        DDS_DataWriterQos_free_presentation_qosI(&core);
    }
}

TEST(DataWriterQos, CoreConversionOfPublishModeAndChannels) {
    Participant p;
    // A controller that is not found leaves the writer synchronous.
    const DDS_FlowControllerLookupI none = {nullptr,
                                            [](void *, const char *) -> PRESFlowController * { return nullptr; }};
    p.view.flow_controllers = &none;
    WriterQos w;
    w.qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    DDS_PublishModeQosPolicy_free_name(&w.qos.publish_mode);
    w.qos.publish_mode.flow_controller_name = OVXOsapiUtility_strDuplicate("missing");
    addChannel(w.qos, "x = 1", false);
    addChannel(w.qos, "x = 2", false);
    PRESPsWriterQos core{};
    {
        LogCapture log;
        ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&w.qos, &core, &p.view, 0x80000003u, nullptr), DDS_RETCODE_OK);
    }
    EXPECT_EQ(core.publish_mode.flow_controller, nullptr);
    ASSERT_EQ(core.multi_channel.length, 2);
    EXPECT_STREQ(core.multi_channel.filters[1].expression, "x = 2");
    // The length counts the terminating null: five characters and one more make 6.
    EXPECT_EQ(core.multi_channel.filters[1].expressionLength, 6);
    WriterQos back;
    ASSERT_EQ(DDS_DataWriterQos_from_presentation_qosI(&back.qos, &core, nullptr), DDS_RETCODE_OK);
    // The record holds no controller, and that is what the read-back goes by. The asynchronous
    // kind and the name that was asked for are not restored; the value says synchronous with the
    // default controller name.
    EXPECT_EQ(back.qos.publish_mode.kind, DDS_SYNCHRONOUS_PUBLISH_MODE_QOS);
    EXPECT_STREQ(back.qos.publish_mode.flow_controller_name, DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    // The record is used again below, so what it holds must be released before the next conversion
    // overwrites the pointers.
    DDS_DataWriterQos_free_presentation_qosI(&core);

    // A channel whose locators cannot be made fails the conversion, and
    // the record holds no entry that was not filled.
    WriterQos multicast;
    addChannel(multicast.qos, "y = 1", false);
    // Only this second channel asks for a multicast address, and the view has no configurator to
    // make locators with. The first converts and the second fails, so the length ends at 1 instead
    // of 2.
    addChannel(multicast.qos, "y = 2", true);
    LogCapture log;
    EXPECT_NE(DDS_DataWriterQos_to_presentation_qosI(&multicast.qos, &core, &p.view, 0x80000003u, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(core.multi_channel.length, 1);
    EXPECT_TRUE(log.contains("multi_channel")) << log.all();
    // A failed conversion is released like a successful one. Because the length covers only filled
    // entries, the release doesn't walk into one that was never set.
    DDS_DataWriterQos_free_presentation_qosI(&core);
}

// With the participant's transports, the writer's own unicast locators and
// its channels' multicast locators are made.
TEST(DataWriterQos, CoreConversionWithTheParticipantsTransports) {
    TestConfigurator configurator;
    Participant p;
    p.view.configurator = configurator.self;
    p.view.max_unicast_locators = 8;
    WriterQos w;
    // Naming the transport on the writer gives it a selection of its own, so it needs unicast
    // locators of its own instead of the participant's.
    assign(&w.qos.transport_selection.enabled_transports, {"udpv4"});
    addChannel(w.qos, "x = 1", true);
    PRESPsWriterQos core{};
    // Set beforehand to show that the conversion clears it. The zeroed record would hold 0 either
    // way and prove nothing.
    core.use_participant_unicast = 1;
    LogCapture log;
    ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&w.qos, &core, &p.view, 0x80000003u, nullptr), DDS_RETCODE_OK)
        << log.all();
    EXPECT_STREQ(core.enabled_transports, "udpv4");
    EXPECT_GT(core.unicast_locators.count, 0);
    EXPECT_EQ(core.use_participant_unicast, 0);
    ASSERT_EQ(core.multi_channel.length, 1);
    EXPECT_EQ(core.multi_channel.filters[0].locators.count, 1);
    DDS_DataWriterQos_free_presentation_qosI(&core);
    // Calls the transport step on its own with the record just released, to show that it works
    // apart from the full conversion.
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                  &core, &w.qos.transport_selection, &w.qos.unicast, &w.qos.encapsulation, &p.view, DDS_BOOLEAN_FALSE,
                  DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    // Without a configurator this step refuses the call outright. The full conversion is more
    // lenient: other tests run it with a null configurator, and it succeeds as long as no channel
    // wants multicast.
    p.view.configurator = nullptr;
    EXPECT_EQ(DDS_DataWriterQosHelper_transport_qos_policies_to_presentation_qos(
                  &core, &w.qos.transport_selection, &w.qos.unicast, &w.qos.encapsulation, &p.view, DDS_BOOLEAN_FALSE,
                  DDS_BOOLEAN_TRUE),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_DataWriterQos_free_presentation_qosI(&core);
}

TEST(DataWriterQos, CoreConversionOfTheLibrarysOwnWriters) {
    struct Row {
        DDS_UnsignedLong objectId;
        bool converts;
        const char *logged;
    };
    // Among the writers marked as meta entities, the object id decides. Three ids of the library's
    // own writers are refused with a message naming the writer, an unknown id is refused for the
    // id itself, and one converts.
    const Row rows[] = {
        {0x000100c2u, false, "spdp participant writer"},
        {0x00010082u, false, "SPDP2 participant bootstrap writer"},
        {0x00020182u, false, "locator ping writer"},
        {0x000201c3u, true, nullptr},
        {0x12345678u, false, "object-id"},
    };
    for (const Row &row : rows) {
        WriterQos w;
        w.qos.protocol.meta_entity = DDS_BOOLEAN_TRUE;
        w.qos.protocol.rtps_object_id = 0x201;
        Participant p;
        PRESPsWriterQos core{};
        // Starts the record as a user writer. On success the flags must equal the meta and
        // participant message bits exactly, so the user bit is replaced and not merely joined by
        // others.
        core.endpoint_flags = PRES_WRITER_FLAG_USER;
        LogCapture log;
        const DDS_ReturnCode_t rc =
            DDS_DataWriterQos_to_presentation_qosI(&w.qos, &core, &p.view, row.objectId, nullptr);
        EXPECT_EQ(rc == DDS_RETCODE_OK, row.converts) << std::hex << row.objectId;
        if (row.logged != nullptr) {
            EXPECT_TRUE(log.contains(row.logged)) << log.all();
        } else {
            EXPECT_EQ(core.endpoint_flags, PRES_WRITER_FLAG_META | PRES_WRITER_FLAG_PARTICIPANT_MESSAGE);
            // The companion id differs from the writer's own 0x000201c3 in the low byte alone.
            EXPECT_EQ(core.companion_object_id, 0x000201c4u);
            EXPECT_EQ(core.writer_resource_limits.max_concurrent_blocking_threads, 1);
        }
        // Runs for the refused rows too, so a conversion that stops early must leave the record
        // fit to be released.
        DDS_DataWriterQos_free_presentation_qosI(&core);
    }
    // The instance-state response topics clear their marker.
    WriterQos w;
    Participant p;
    PRESPsWriterQos core{};
    // Set beforehand so that the 0 below can only come from the conversion. This is also the one
    // call here that passes a topic; the others pass null, which the conversion accepts.
    core.instance_state_marker = 1;
    const DDS_DataWriterQosTopicI topic = {"PRESInstanceStateDataResponse", "T", DDS_BOOLEAN_TRUE,
                                           DDS_DATA_REPRESENTATION_MASK_XCDR, DDS_BOOLEAN_FALSE};
    ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&w.qos, &core, &p.view, 0x80000003u, &topic), DDS_RETCODE_OK);
    EXPECT_EQ(core.instance_state_marker, 0);
    DDS_DataWriterQos_free_presentation_qosI(&core);
}

}  // namespace

namespace {

// A read-back: the record is set up over a fresh value, the core writes
// the writer's QoS into the record's buffers, and the value reads it.
TEST(DataWriterQos, ReadBackThroughAPreparedRecord) {
    WriterQos source;
    source.qos.ownership_strength.value = 30;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&source.qos.user_data.value, 3, 3));
    *DDS_OctetSeq_get_reference(&source.qos.user_data.value, 2) = 7;
    addProperty(source.qos, "dds.data_writer.custom", "on");
    DDS_String_replace(&source.qos.publication_name.name, "sensor writer");
    DDS_String_replace(&source.qos.publication_name.role_name, "role");
    DDS_String_replace(&source.qos.durability.storage_settings.file_name, "store");
    DDS_String_replace(&source.qos.durability.storage_settings.trace_file_name, "trace");
    Participant p;
    PRESPsWriterQos written{};
    ASSERT_EQ(DDS_DataWriterQos_to_presentation_qosI(&source.qos, &written, &p.view, 0x80000003u, nullptr),
              DDS_RETCODE_OK);

    WriterQos back;
    PRESPsWriterQos record{};
    // Prepares the buffers that the incoming values are written into, so it must come before any
    // fill. A record set up this way is released with the finalize function, while one made by
    // converting a QoS goes to the free function. The test ends with one call of each.
    ASSERT_EQ(DDS_DataWriterQos_setup_presentation_qosI(&back.qos, &record, 16, 4, 256, 4, 256, 2), DDS_RETCODE_OK);
    // The core's get-QoS: the values, with strings and octets into the
    // prepared buffers.
    PRESPsWriterQos filled = written;
    filled.user_data = record.user_data;
    std::memcpy(filled.user_data.buffer, written.user_data.buffer, 3);
    // Assigning the prepared buffer brought its own length along, so the length is set again to
    // the three octets just copied.
    filled.user_data.length = 3;
    filled.publication_name = record.publication_name;
    std::strcpy(filled.publication_name.name, "sensor writer");
    std::strcpy(filled.publication_name.role_name, "role");
    filled.durability.file_name = record.durability.file_name;
    filled.durability.trace_file_name = record.durability.trace_file_name;
    std::strcpy(filled.durability.file_name, "store");
    std::strcpy(filled.durability.trace_file_name, "trace");
    filled.property = record.property;
    filled.property.length = 1;
    // Name and value share one string buffer. The name takes 22 characters and a null, 23 bytes
    // from offset 0, so the value can start at offset 32 without touching it. A name of 32
    // characters or more would run into the value.
    filled.property.elements[0] = PRESProperty{filled.property.stringBuffer, filled.property.stringBuffer + 32, 0};
    std::strcpy(filled.property.elements[0].name, "dds.data_writer.custom");
    std::strcpy(filled.property.elements[0].value, "on");
    // The source has neither tags nor endpoint groups, so the prepared but unfilled lists are
    // taken over as they are and must read back as empty.
    filled.data_tags = record.data_tags;
    filled.availability.required_matched_endpoint_groups = record.availability.required_matched_endpoint_groups;
    ASSERT_EQ(DDS_DataWriterQos_from_presentation_qosI(&back.qos, &filled, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataWriterQos_equals(&back.qos, &source.qos));
    EXPECT_EQ(DDS_DataWriterQos_finalize_presentation_qosI(&record), 0);
    DDS_DataWriterQos_free_presentation_qosI(&written);
}

// Whatever allocation fails, the setup says so and its release leaves
// nothing behind.
TEST(DataWriterQos, ReadBackSetupUnderFailingAllocations) {
    bool succeeded = false;
    for (long n = 1; n < 50 && !succeeded; ++n) {
        WriterQos w;
        // Zeroed so that a release after the very first failed allocation finds null pointers and
        // not random ones.
        PRESPsWriterQos record{};
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        const DDS_ReturnCode_t rc = DDS_DataWriterQos_setup_presentation_qosI(&w.qos, &record, 8, 2, 64, 2, 64, 2);
        OVXOsapiHeap_failAfter(0);
        succeeded = rc == DDS_RETCODE_OK;
        if (!succeeded) {
            EXPECT_EQ(rc, DDS_RETCODE_ERROR) << "failure " << n;
        }
        // Runs after failures and after the final success alike. Whatever was allocated before the
        // failing step is released here, and this happens before the QoS that the record was set
        // up over is finalized.
        DDS_DataWriterQos_finalize_presentation_qosI(&record);
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
