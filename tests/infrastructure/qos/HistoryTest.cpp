/*
 * Runs the resource limits, history, lifecycle and durability service policies through their
 * consistency checks, XML saving, equality and core conversion, and parses instance removal kinds.
 * The consistency tests are tables whose rows give the policy values and the expected verdict,
 * checked in a loop. A LogCapture is opened ahead of the calls it watches, so its place in the
 * scope decides which messages are seen. Save tests pass a lambda to saved or savedWithError and
 * compare the returned text, whole or by fragment.
 */
#include <gtest/gtest.h>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Seconds and nanoseconds both at 0x7fffffff. The equality test sets it against a value that
// shares only the seconds.
constexpr DDS_Duration_t kInf = {0x7fffffff, 0x7fffffff};

TEST(ResourceLimits, KeyedAndUnkeyedRules) {
    struct Case {
        // Columns are max_samples, max_instances, max_samples_per_instance, initial_samples,
        // initial_instances and instance_hash_buckets. In the first three -1 means unlimited.
        DDS_ResourceLimitsQosPolicy limits;
        // Decides the per-instance rule: with max_samples 100, a per-instance limit of 10 fails
        // unkeyed, where both must be equal, but passes keyed, where 200 fails for exceeding 100.
        bool keyed;
        bool ok;
        // Part of the expected log text, or nullptr for a row that must pass in silence. {10, -1,
        // 5} satisfies the keyed rule, 5 being below 10, so what gets reported is initial_samples
        // 32 above max_samples 10.
        const char *message;
    } cases[] = {
        {{-1, -1, -1, 32, 32, 1}, true, true, nullptr},
        {{-1, -1, -1, 32, 32, 1}, false, true, nullptr},
        {{100, -1, 10, 32, 32, 1},
         false,
         false,
         "For an unkeyed type, max_samples_per_instance (10) must equal max_samples (100)"},
        {{100, -1, 10, 32, 32, 1}, true, true, nullptr},
        {{100, -1, 200, 32, 32, 1},
         true,
         false,
         "For a keyed type, max_samples_per_instance (200) must be either no greater than max_samples (100)"},
        {{10, -1, -1, 32, 32, 1}, true, false, "max_samples and initial_samples"},
        {{10, -1, 5, 32, 32, 1}, true, false, "max_samples and initial_samples"},
        {{0, -1, -1, 32, 32, 1}, true, false, "policy: max_samples"},
        {{-1, 1000001, -1, 32, 32, 1}, true, false, "policy: max_instances"},
        {{-1, -1, 0, 32, 32, 1}, true, false, "max_samples_per_instance (0) must be either within [1, 100000000]"},
        {{-1, -1, -1, 0, 32, 1}, true, false, "policy: initial_samples"},
        {{-1, 10, -1, 32, 32, 1}, true, false, "max_instances and initial_instances"},
        {{-1, -1, -1, 32, 32, -1}, true, true, nullptr},
        {{-1, -1, -1, 32, 32, 0}, true, false, "policy: instance_hash_buckets"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_ResourceLimitsQosPolicy_is_consistentI(&c.limits, c.keyed) != 0, c.ok)
            << (c.message ? c.message : "consistent");
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            // Exactly one entry: a broken rule is reported once and brings no follow-up message
            // from another rule.
            EXPECT_EQ(log.count(), 1u) << log.all();
        } else {
            EXPECT_EQ(log.count(), 0u) << log.all();
        }
    }
}

// The depth is held against the per-instance limit, or against max_samples where the former is
// unlimited: {5, -1} refuses depth 6. KEEP_ALL does not excuse the depth, so 20 over a limit of 10
// fails, and an unlimited depth of -1 does not fit a finite 5.
TEST(ResourceLimits, AgainstHistory) {
    struct Case {
        DDS_Long maxSamples, perInstance;
        DDS_HistoryQosPolicy history;
        bool ok;
    } cases[] = {
        {-1, -1, {DDS_KEEP_LAST_HISTORY_QOS, 1}, true},   {100, 10, {DDS_KEEP_ALL_HISTORY_QOS, 20}, false},
        {100, 10, {DDS_KEEP_LAST_HISTORY_QOS, 10}, true}, {5, -1, {DDS_KEEP_LAST_HISTORY_QOS, 6}, false},
        {5, -1, {DDS_KEEP_LAST_HISTORY_QOS, -1}, false},  {-1, -1, {DDS_KEEP_LAST_HISTORY_QOS, 500}, true},
    };
    for (const Case &c : cases) {
        LogCapture log;
        DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        limits.max_samples = c.maxSamples;
        limits.max_samples_per_instance = c.perInstance;
        EXPECT_EQ(DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&limits, &c.history) != 0, c.ok)
            << c.maxSamples << " " << c.perInstance << " " << c.history.depth;
        // Compared with !c.ok, so a passing row must also be free of this message.
        EXPECT_EQ(log.contains("exceeds DDS_ResourceLimitsQosPolicy"), !c.ok);
    }
    // A depth of 0 is refused by the history policy's own check, even under KEEP_ALL.
    DDS_HistoryQosPolicy allZero = {DDS_KEEP_ALL_HISTORY_QOS, 0};
    LogCapture log;
    EXPECT_FALSE(DDS_HistoryQosPolicy_is_consistentI(&allZero));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: depth"));
}

TEST(HistorySaves, LimitsAndLifecycles) {
    DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    // Saved as the number -1, while the unlimited sample and instance limits are saved by name.
    limits.instance_hash_buckets = -1;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_ResourceLimitsQosPolicy_save(&limits, nullptr, c); }),
              "<resource_limits>\n"
              "    <max_samples>LENGTH_UNLIMITED</max_samples>\n"
              "    <max_instances>LENGTH_UNLIMITED</max_instances>\n"
              "    <max_samples_per_instance>LENGTH_UNLIMITED</max_samples_per_instance>\n"
              "    <initial_samples>32</initial_samples>\n"
              "    <initial_instances>32</initial_instances>\n"
              "    <instance_hash_buckets>-1</instance_hash_buckets>\n"
              "</resource_limits>\n");

    // Infinite delays are written like any other value that differs.
    DDS_WriterDataLifecycleQosPolicy w = DDS_WRITER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT, wBase = w;
    // The base is changed and w keeps its defaults, so the infinity written is the policy's own;
    // the two members equal to the base are left out.
    wBase.autopurge_disposed_instances_delay = {5, 0};
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &w, &wBase, c);
              }),
              "<writer_data_lifecycle>\n    <autopurge_disposed_instances_delay>\n"
              "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "    </autopurge_disposed_instances_delay>\n</writer_data_lifecycle>\n");
    // The element name comes from the caller, and a null base makes the save write every member.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_WriterDataLifecycleQosPolicy_save("publication_writer_data_lifecycle", &w, nullptr, c);
              }),
              "<publication_writer_data_lifecycle>\n"
              "    <autodispose_unregistered_instances>false</autodispose_unregistered_instances>\n"
              "    <autopurge_unregistered_instances_delay>\n"
              "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "    </autopurge_unregistered_instances_delay>\n"
              "    <autopurge_disposed_instances_delay>\n"
              "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "    </autopurge_disposed_instances_delay>\n"
              "</publication_writer_data_lifecycle>\n");

    DDS_ReaderDataLifecycleQosPolicy r = DDS_READER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT;
    const std::string reader =
        saved([&](OVXXMLSaveContext *c) { DDS_ReaderDataLifecycleQosPolicy_save(&r, nullptr, c); });
    // The fragment runs on into the closing tag, which pins this delay as the last element.
    EXPECT_NE(reader.find("    <autopurge_nowriter_instances_delay>\n        <sec>0</sec>\n"
                          "        <nanosec>0</nanosec>\n    </autopurge_nowriter_instances_delay>\n"
                          "</reader_data_lifecycle>\n"),
              std::string::npos)
        << reader;
    EXPECT_NE(reader.find("<autopurge_disposed_samples_delay>"), std::string::npos);

    LogCapture log;
    DDS_DurabilityServiceQosPolicy ds = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
    // Not a history kind the save accepts. The failure reaches the test through the flag and the
    // log.
    ds.history_kind = 3;
    bool failed = false;
    savedWithError([&](OVXXMLSaveContext *c) { DDS_DurabilityServiceQosPolicy_save(&ds, nullptr, c); }, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.contains("found inconsistent entity durability_service, field history_kind"));
}

// For the durability service, seconds of 0x7fffffff are enough to make two delays equal, whatever
// the nanoseconds. The reader lifecycle compares both parts, so 3 nanoseconds makes a difference
// there.
TEST(HistoryEquality, InfinityRuleOnlyForDurabilityService) {
    DDS_DurabilityServiceQosPolicy a = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT, b = a;
    a.service_cleanup_delay = kInf;
    b.service_cleanup_delay = {0x7fffffff, 3};
    EXPECT_TRUE(DDS_DurabilityServiceQosPolicy_equals(&a, &b));
    DDS_ReaderDataLifecycleQosPolicy r1 = DDS_READER_DATA_LIFECYCLE_QOS_POLICY_DEFAULT, r2 = r1;
    r2.autopurge_nowriter_samples_delay = {0x7fffffff, 3};
    EXPECT_FALSE(DDS_ReaderDataLifecycleQosPolicy_equals(&r1, &r2));
    // Two null pointers are equal; a policy and a null pointer are not.
    EXPECT_TRUE(DDS_EntityFactoryQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_HistoryQosPolicy_equals(&DDS_HISTORY_QOS_POLICY_DEFAULT, nullptr));
}

TEST(DurabilityService, Conversions) {
    LogCapture log;
    DDS_DurabilityServiceQosPolicy ds = {{2, 0}, DDS_KEEP_ALL_HISTORY_QOS, 4, 10, 20, 5};
    PRESDurabilityServiceQosPolicy core{};
    ASSERT_EQ(DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&ds, &core), DDS_RETCODE_OK);
    DDS_DurabilityServiceQosPolicy back{};
    ASSERT_EQ(DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DurabilityServiceQosPolicy_equals(&ds, &back));
    ds.history_kind = 2;
    // Cleared after the successful round trip, so that a 2 found here later can only come from the
    // failing call. A failed conversion thus leaves its target partly filled.
    core.service_cleanup_delay = {};
    EXPECT_EQ(DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&ds, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.service_cleanup_delay.sec, 2);  // written before the kind
    EXPECT_TRUE(log.contains("history (unknown kind)"));
}

// Names are accepted in lower case without the DDS_ prefix as well as in full.
TEST(InstanceRemovalKind, Parse) {
    DDS_DataReaderInstanceRemovalKind out = DDS_ANY_INSTANCE_REMOVAL;
    EXPECT_TRUE(DDS_DataReaderInstanceRemovalKind_parse(&out, "empty_instance_removal"));
    EXPECT_EQ(out, DDS_EMPTY_INSTANCE_REMOVAL);
    EXPECT_TRUE(DDS_DataReaderInstanceRemovalKind_parse(&out, "DDS_FULLY_PROCESSED_INSTANCE_REMOVAL"));
    EXPECT_EQ(out, DDS_FULLY_PROCESSED_INSTANCE_REMOVAL);
    LogCapture log;
    // A shortened name does not match. The output keeps the kind of the last successful parse.
    EXPECT_FALSE(DDS_DataReaderInstanceRemovalKind_parse(&out, "EMPTY"));
    EXPECT_EQ(out, DDS_FULLY_PROCESSED_INSTANCE_REMOVAL);
    EXPECT_TRUE(log.contains("EMPTY"));
}

}  // namespace
