/*
 * Puts the resource limits of writers, readers and participants through consistency checks, XML
 * saving, equality and conversion to core records. The rule tables hold lambdas that alter a fresh
 * copy of the default policy, so a row states only what it changes. The altered copy is then
 * checked under a LogCapture, and the verdict and message are compared with the row. Save tests
 * use a null base to get the full output and a second policy as base to get the differences alone.
 * Conversion tests fill a zeroed core record and, for readers, convert it back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

using WriterLimits = DDS_DataWriterResourceLimitsQosPolicy;
using ReaderLimits = DDS_DataReaderResourceLimitsQosPolicy;
using ParticipantLimits = DDS_DomainParticipantResourceLimitsQosPolicy;

TEST(WriterResourceLimits, Check) {
    // The rows probe both sides of a limit: max_remote_reader_filters passes at 2147483645 and
    // fails from 2147483646 on. Its default of -1 passes too, while -2 fails. A max_batches of 5
    // is in conflict with the initial_batches left at its default.
    struct Case {
        std::function<void(WriterLimits &)> change;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {[](WriterLimits &) {}, nullptr},
        {[](WriterLimits &w) { w.max_remote_reader_filters = 2147483645; }, nullptr},
        {[](WriterLimits &w) { w.max_remote_reader_filters = 2147483646; }, "policy: max_remote_reader_filters"},
        {[](WriterLimits &w) { w.max_remote_reader_filters = 2147483647; }, "policy: max_remote_reader_filters"},
        {[](WriterLimits &w) { w.max_remote_reader_filters = -2; }, "policy: max_remote_reader_filters"},
        {[](WriterLimits &w) { w.max_batches = 5; }, "policies: max_batches and initial_batches"},
        {[](WriterLimits &w) { w.initial_virtual_writers = -1; }, nullptr},
        {[](WriterLimits &w) { w.initial_concurrent_blocking_threads = 0, w.max_batches = 0; },
         "policy: initial_concurrent_blocking_threads"},
        {[](WriterLimits &w) { w.max_active_topic_queries = 0; }, "policy: max_active_topic_queries"},
        {[](WriterLimits &w) {
             // An initial count of 5 above the maximum count of 2.
             w.writer_loaned_sample_allocation = {5, 2, 1};
         },
         "policy: writer_loaned_sample_allocation"},
    };
    for (const Case &c : cases) {
        WriterLimits w = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        c.change(w);
        LogCapture log;
        // The message doubles as the verdict: a row without one must be consistent.
        EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&w) != 0, c.message == nullptr) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    // Only the first failing rule is reported.
    WriterLimits w = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    // The same two changes as in the table row that names the blocking threads, so that rule is
    // tested before the one on max_batches. The count of one shows that the second is not reported
    // as well.
    w.initial_concurrent_blocking_threads = 0;
    w.max_batches = 0;
    LogCapture log;
    EXPECT_FALSE(DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(&w));
    EXPECT_EQ(log.count(), 1u) << log.all();
}

// A count of -2 is worked out from the sample limits during conversion: the initial count becomes
// initial_samples + 1 and the maximum max_samples + 1, unless that is unlimited. The increment
// follows the initial count, or is 0 when initial and maximum are equal, as with 33 and 33.
TEST(WriterResourceLimits, LoanedSampleResolutionAndKinds) {
    struct Case {
        // In {4, -2, -2} with limits 32 and 100 the given 4 is kept, the maximum becomes 100 + 1 =
        // 101 and the increment takes the 4. {4, 8, 2} has nothing to work out and passes through
        // unchanged.
        DDS_AllocationSettings_t loaned;
        DDS_Long initialSamples, maxSamples;
        DDS_AllocationSettings_t expected;
    } cases[] = {
        {{-2, -2, -2}, 32, -1, {33, -1, 33}},
        {{-2, -2, -2}, 32, 32, {33, 33, 0}},
        {{4, -2, -2}, 32, 100, {4, 101, 4}},
        {{4, 8, 2}, 32, 100, {4, 8, 2}},
    };
    for (const Case &c : cases) {
        WriterLimits w = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        w.writer_loaned_sample_allocation = c.loaned;
        DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        limits.initial_samples = c.initialSamples;
        limits.max_samples = c.maxSamples;
        PRESWriterResourceLimits core{};
        // The resource limits are a third argument because the writer policy alone does not hold
        // the sample counts needed for the -2 values.
        ASSERT_EQ(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&w, &core, &limits), DDS_RETCODE_OK);
        EXPECT_EQ(core.loaned_sample_initial_count, c.expected.initial_count);
        EXPECT_EQ(core.loaned_sample_max_count, c.expected.max_count);
        EXPECT_EQ(core.loaned_sample_incremental_count, c.expected.incremental_count);
    }
    LogCapture log;
    WriterLimits w = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    // Both directions refuse an unknown replacement kind: 6 on the way to the core record, 7 on
    // the way back.
    w.instance_replacement = 6;
    PRESWriterResourceLimits core{};
    EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&w, &core,
                                                                               &DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("unexpected DataWriterResourceLimitsInstanceReplacementKind"));
    core.instance_replacement = 7;
    EXPECT_EQ(DDS_DataWriterResourceLimitsQosPolicy_from_presentation_qos_policy(&w, &core), DDS_RETCODE_BAD_PARAMETER);
    // The policy still holds an unusable kind here, which the save must report as well.
    bool failed = false;
    const std::string text = savedWithError(
        [&](OVXXMLSaveContext *c) { DDS_DataWriterResourceLimitsQosPolicy_save(&w, nullptr, DDS_BOOLEAN_FALSE, c); },
        &failed);
    EXPECT_TRUE(failed);
    // The save gives up at the bad kind, so this later member is missing from the text.
    EXPECT_EQ(text.find("initial_virtual_writers"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity writer_resource_limits, field instance_replacement"));
}

// The flag passed before the context decides about the cookie length. Without it the member is
// left out even though there is no base; with it the member is written inside an XML comment,
// where a parser passes over it.
TEST(WriterResourceLimits, SaveHidesCookieLength) {
    const WriterLimits w = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    const std::string plain = saved(
        [&](OVXXMLSaveContext *c) { DDS_DataWriterResourceLimitsQosPolicy_save(&w, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_EQ(plain.find("cookie_max_length"), std::string::npos);
    EXPECT_NE(plain.find("    <max_remote_reader_filters>-1</max_remote_reader_filters>\n"), std::string::npos);
    // The counts are saved as the stored -2. They are worked out only in the conversion to the
    // core record, so a saved profile keeps following the sample limits.
    EXPECT_NE(plain.find("    <writer_loaned_sample_allocation>\n        <initial_count>-2</initial_count>\n"),
              std::string::npos);
    const std::string hidden = saved(
        [&](OVXXMLSaveContext *c) { DDS_DataWriterResourceLimitsQosPolicy_save(&w, nullptr, DDS_BOOLEAN_TRUE, c); });
    EXPECT_NE(hidden.find("    <!--\n    <cookie_max_length>LENGTH_UNLIMITED</cookie_max_length>\n    -->\n"),
              std::string::npos)
        << hidden;
}

TEST(ReaderResourceLimits, Check) {
    // With max_remote_writers at 5 the default per-sample limit still fits, but a per-instance
    // limit of 10 does not. Lowering the total to 2 breaks the per-sample rule instead. For
    // max_total_instances -2 is accepted and -3 is not.
    struct Case {
        std::function<void(ReaderLimits &)> change;
        // The newline closing the fragment for max_infos pins the end of the reported name, so a
        // longer name would not match.
        const char *message;  // nullptr: consistent
    } cases[] = {
        {[](ReaderLimits &) {}, nullptr},
        {[](ReaderLimits &r) { r.max_remote_writers = 5; }, nullptr},
        {[](ReaderLimits &r) { r.max_remote_writers = 5, r.max_remote_writers_per_instance = 10; },
         "max_remote_writers_per_instance and max_remote_writers"},
        {[](ReaderLimits &r) { r.max_remote_writers = 2; }, "max_remote_writers_per_sample and max_remote_writers"},
        {[](ReaderLimits &r) {
             // The initial count is set to 5 to stay under the maximum of 10, which leaves the
             // unlimited per-writer limit as the rule that fails.
             r.max_fragmented_samples = 10, r.initial_fragmented_samples = 5;
             r.max_fragmented_samples_per_remote_writer = -1;
         },
         "max_fragmented_samples_per_remote_writer and max_fragmented_samples"},
        {[](ReaderLimits &r) { r.max_remote_virtual_writers = 1, r.initial_remote_virtual_writers = 2; }, nullptr},
        {[](ReaderLimits &r) { r.max_infos = 0; }, "policy: max_info\n"},
        {[](ReaderLimits &r) { r.max_infos = 16; }, "initial_infos and max_infos"},
        {[](ReaderLimits &r) { r.max_fragments_per_sample = 0; }, "policy: max_fragments_per_sample"},
        {[](ReaderLimits &r) { r.max_total_instances = -3; }, "policy: max_total_instances"},
        {[](ReaderLimits &r) { r.max_total_instances = -2; }, nullptr},
        {[](ReaderLimits &r) { r.max_topic_queries = 0; }, "policy: max_topic_queries"},
        {[](ReaderLimits &r) {
             r.shmem_ref_transfer_mode_attached_segment_allocation = {0, 0, 1};
         },
         "policy: shmem_ref_transfer_mode_attached_segment_allocation"},
        {[](ReaderLimits &r) {
             // A zero delay is refused along with negative ones, and the message repeats both
             // parts of the value.
             r.autopurge_remote_not_alive_writer_delay = {0, 0};
         },
         "autopurge_remote_not_alive_writer_delay (sec: 0, nanosec: 0) is less than or equal to zero."},
        {[](ReaderLimits &r) {
             r.autopurge_remote_not_alive_writer_delay = {-2, 0};
         },
         "(sec: -2, nanosec: 0) is less than or equal to zero."},
    };
    for (const Case &c : cases) {
        ReaderLimits r = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        c.change(r);
        LogCapture log;
        // Asking for instance state recovery keeps the notice about a delay without effect, tested
        // further down, out of these rows.
        EXPECT_EQ(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&r, DDS_RECOVER_INSTANCE_STATE_CONSISTENCY) != 0,
                  c.message == nullptr)
            << log.all();
        // Only entries logged by the checker itself are counted. Functions it calls may add
        // entries under their own names, which must not upset the count of one for each broken
        // row.
        std::size_t own = 0;
        for (const auto &e : log.entries()) {
            own += e.method == "DDS_DataReaderResourceLimitsQosPolicy_is_consistentI" ? 1 : 0;
        }
        EXPECT_EQ(own, c.message == nullptr ? 0u : 1u) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }

    // A positive delay without instance-state recovery only notes that it
    // has no effect.
    ReaderLimits r = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    r.autopurge_remote_not_alive_writer_delay = {1, 0};
    LogCapture log;
    // The notice is logged at the local level, so that bit has to be in the mask for the capture
    // to see it.
    DDSLog_g_instrumentationMask |= OVX_LOG_BIT_LOCAL;
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&r, DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY));
    EXPECT_TRUE(log.contains("while Instance State Consistency is disabled will have no effect."));
    // Drops the notice so that the count below covers only the second call. The local bit is still
    // set, so a count of zero means nothing was logged, not that it was filtered.
    log.clear();
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(&r, DDS_RECOVER_INSTANCE_STATE_CONSISTENCY));
    EXPECT_EQ(log.count(), 0u);
}

TEST(ReaderResourceLimits, SaveAndConversion) {
    const ReaderLimits r = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    const std::string text =
        saved([&](OVXXMLSaveContext *c) { DDS_DataReaderResourceLimitsQosPolicy_save(&r, nullptr, c); });
    EXPECT_NE(text.find("    <max_total_instances>AUTO_MAX_TOTAL_INSTANCES</max_total_instances>\n"),
              std::string::npos);
    EXPECT_NE(text.find("    <instance_replacement>\n"
                        "        <alive_instance_removal>NO_INSTANCE_REMOVAL</alive_instance_removal>\n"
                        "        <disposed_instance_removal>EMPTY_INSTANCE_REMOVAL</disposed_instance_removal>\n"
                        "        <no_writers_instance_removal>EMPTY_INSTANCE_REMOVAL</no_writers_instance_removal>\n"
                        "    </instance_replacement>\n</reader_resource_limits>\n"),
              std::string::npos)
        << text;
    // A missing element gives npos, the largest position, so the virtual writer delay must be
    // present and come first.
    EXPECT_LT(text.find("<autopurge_remote_virtual_writer_delay>"),
              text.find("<shmem_ref_transfer_mode_attached_segment_allocation>"));

    ReaderLimits other = r;
    // A member of a nested structure. The save writes the enclosing element with this one changed
    // kind and leaves out the two that match the base.
    other.instance_replacement.no_writers_instance_removal = DDS_ANY_INSTANCE_REMOVAL;
    // Not the same value as the default, which is saved as AUTO_MAX_TOTAL_INSTANCES; both
    // automatic values have their own name in the XML.
    other.max_total_instances = DDS_LENGTH_AUTO;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataReaderResourceLimitsQosPolicy_save(&other, &r, c); }),
              "<reader_resource_limits>\n    <max_total_instances>LENGTH_AUTO</max_total_instances>\n"
              "    <instance_replacement>\n"
              "        <no_writers_instance_removal>ANY_INSTANCE_REMOVAL</no_writers_instance_removal>\n"
              "    </instance_replacement>\n</reader_resource_limits>\n");

    PRESReaderResourceLimits core{};
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&other, &core);
    EXPECT_EQ(core.no_writers_instance_removal, DDS_ANY_INSTANCE_REMOVAL);
    // Infinite seconds are 0x7fffffff in the policy and 0xffffffff in the core record. The
    // conversion maps one to the other, and the way back below restores the first.
    EXPECT_EQ(core.autopurge_remote_virtual_writer_delay.sec, 0xffffffffLL);
    ReaderLimits back{};
    DDS_DataReaderResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core);
    EXPECT_EQ(back.autopurge_remote_virtual_writer_delay.sec, 0x7fffffff);
    // Taken from the original so that the comparison judges the other members; the seconds of this
    // delay were checked on the line above.
    back.autopurge_remote_virtual_writer_delay = other.autopurge_remote_virtual_writer_delay;
    EXPECT_TRUE(DDS_DataReaderResourceLimitsQosPolicy_equals(&back, &other));
}

TEST(ParticipantResourceLimits, DefaultsCheckAndSave) {
    ParticipantLimits p;
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(&p);
    LogCapture log;
    // The defaults must pass without any notice, not just with a positive verdict.
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&p));
    EXPECT_EQ(log.count(), 0u);

    const std::string plain = saved([&](OVXXMLSaveContext *c) {
        DDS_DomainParticipantResourceLimitsQosPolicy_save(&p, nullptr, DDS_BOOLEAN_FALSE, c);
    });
    EXPECT_EQ(plain.find("<!--"), std::string::npos);
    EXPECT_NE(plain.find("    <local_writer_allocation>\n        <initial_count>16</initial_count>\n"
                         "        <max_count>LENGTH_UNLIMITED</max_count>\n"),
              std::string::npos);
    EXPECT_NE(
        plain.find("    <type_object_max_deserialized_length>LENGTH_UNLIMITED</type_object_max_deserialized_length>\n"),
        std::string::npos);
    // Ending in the closing tag, the fragment pins this as the last member written.
    EXPECT_NE(plain.find("    <shmem_ref_transfer_mode_max_segments>500</shmem_ref_transfer_mode_max_segments>\n"
                         "</resource_limits>\n"),
              std::string::npos);
    const std::string hidden = saved([&](OVXXMLSaveContext *c) {
        DDS_DomainParticipantResourceLimitsQosPolicy_save(&p, nullptr, DDS_BOOLEAN_TRUE, c);
    });
    // The capture opened before the check is still active, so neither save may log anything.
    EXPECT_EQ(log.count(), 0u);
    std::size_t comments = 0;
    // Each search starts one character past the last hit, so every comment opening is counted once
    // and the loop ends at npos.
    for (std::size_t at = hidden.find("<!--"); at != std::string::npos; at = hidden.find("<!--", at + 1)) {
        ++comments;
    }
    // Four hidden members, each in a comment of its own; the plain save above has none.
    EXPECT_EQ(comments, 4u);
    EXPECT_NE(hidden.find("    <!--\n    <allow_no_partitions>false</allow_no_partitions>\n    -->\n"),
              std::string::npos);

    // Every field takes part in equality, the ones discovery never reads too.
    ParticipantLimits other = p;
    // One changed member makes the policies unequal and is the only one saved against the base.
    other.channel_seq_max_length = 33;
    EXPECT_FALSE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&other, &p));
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_DomainParticipantResourceLimitsQosPolicy_save(&other, &p, DDS_BOOLEAN_FALSE, c);
              }),
              "<resource_limits>\n    <channel_seq_max_length>33</channel_seq_max_length>\n</resource_limits>\n");
    // Starts again from the default so that the second member is the only difference.
    other = p;
    other.inter_participant_data_max_length = 512;
    EXPECT_NE(saved([&](OVXXMLSaveContext *c) {
                  DDS_DomainParticipantResourceLimitsQosPolicy_save(&other, &p, DDS_BOOLEAN_FALSE, c);
              }).find("<inter_participant_data_max_length>512"),
              std::string::npos);
}

TEST(ParticipantResourceLimits, RulesAndDiscoveryLimits) {
    // Here the message does not imply failure: a type_object_max_serialized_length of 100 passes
    // and logs that a threshold will be adjusted, so the verdict has its own column.
    struct Case {
        std::function<void(ParticipantLimits &)> change;
        bool ok;
        // The discovery conversion applies only some of the rules. It refuses the partition limits
        // that the check refuses, 65, -1 and 257, but accepts rows such as
        // local_topic_hash_buckets 10001 that fail the check.
        bool sdpOk;
        const char *message;
    } cases[] = {
        {[](ParticipantLimits &p) { p.max_partitions = 65; }, false, false, "policy: max_partitions"},
        {[](ParticipantLimits &p) { p.max_partitions = -1; }, false, false, "policy: max_partitions"},
        {[](ParticipantLimits &p) { p.max_partition_cumulative_characters = 257; }, false, false,
         "policy: max_partition_cumulative_characters"},
        {[](ParticipantLimits &p) { p.local_topic_hash_buckets = 10001; }, false, true,
         "policy: local_topic_hash_buckets"},
        {[](ParticipantLimits &p) { p.max_gather_destinations = 15; }, false, true, "policy: max_gather_destinations"},
        {[](ParticipantLimits &p) {
             p.remote_topic_query_allocation = {0, 0, 1};
         },
         false, true, "policy: remote_topic_query_allocation"},
        {[](ParticipantLimits &p) { p.transport_info_list_max_length = 101; }, false, true,
         "transport_info_list_max_length: range [0, 100]"},
        {[](ParticipantLimits &p) { p.type_object_max_serialized_length = 100; }, true, true,
         "serialized_type_object_dynamic_allocation_threshold will be adjusted"},
        {[](ParticipantLimits &p) { p.deserialized_type_object_dynamic_allocation_threshold = 1 << 30; }, true, true,
         nullptr},
    };
    for (const Case &c : cases) {
        ParticipantLimits p = DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        c.change(p);
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(&p) != 0, c.ok) << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        } else {
            EXPECT_EQ(log.count(), 0u) << log.all();
        }
        // Converted whatever the check said, into a fresh record, so the two verdicts are tested
        // apart.
        PRESParticipantDiscoveryLimits sdp{};
        EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(&p, &sdp) == DDS_RETCODE_OK, c.sdpOk);
    }
    ParticipantLimits p = DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    // The conversion carries out the adjustment that the check only announces: the serialized
    // threshold comes down to the maximum of 100, while the deserialized one stays at 4096.
    p.type_object_max_serialized_length = 100;
    PRESParticipantDiscoveryLimits sdp{};
    ASSERT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_to_sdp_property(&p, &sdp), DDS_RETCODE_OK);
    EXPECT_EQ(sdp.serialized_type_object_dynamic_allocation_threshold, 100);
    EXPECT_EQ(sdp.deserialized_type_object_dynamic_allocation_threshold, 4096);

    // The writer helper turns 1024 into 1070, adding 46; the reader helper returns 4096 as given.
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedWriterMaxPropertyStringLength(1024), 1070);
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicyHelper_getAdjustedReaderMaxPropertyStringLength(4096), 4096);

    LogCapture log;
    // A null source gives a null result and a message naming the parameter.
    EXPECT_EQ(DDS_DomainParticipantResourceLimitsQosPolicy_copy(&p, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
}

}  // namespace
