/*
 * Tests the monitoring policy: the rules on its distribution settings, its XML form with and
 * without a base, and copying with and without the metric selections. The policies live in a small
 * holder that initializes and finalizes them, because tests hang duplicated strings and sequence
 * elements on them and do not free these themselves. Checks run on a changed default and read the
 * captured log. The copy test fills a source, copies it in two steps into one destination, and
 * compares after each step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Pairs initialize with finalize, so the policy is released on every way out of a test, including
// an ASSERT that returns early.
struct Monitoring {
    DDS_MonitoringQosPolicy p;
    Monitoring() { DDS_MonitoringQosPolicy_initialize(&p); }
    ~Monitoring() { DDS_MonitoringQosPolicy_finalize(&p); }
};

TEST(Monitoring, DistributionChecks) {
    // Rows sit on the edges of the rules: a polling period of one nanosecond passes and zero
    // fails, a concurrency level of 100 passes while 0 and 101 fail. The log limit is unsigned,
    // and 0x80000000 is 2147483648, one above the largest value accepted.
    struct Case {
        std::function<void(DDS_MonitoringDistributionSettings &)> change;
        const char *detail;  // nullptr: consistent
        // Name of the settings member that holds the broken value, looked for in the log next to
        // the detail.
        const char *part;
    } cases[] = {
        {[](DDS_MonitoringDistributionSettings &) {}, nullptr, nullptr},
        {[](DDS_MonitoringDistributionSettings &d) { d.dedicated_participant.enable = DDS_BOOLEAN_FALSE; },
         "non-dedicated Participant", "dedicated_participant"},
        {[](DDS_MonitoringDistributionSettings &d) {
             d.periodic_settings.polling_period = {0, 1};
         },
         nullptr, nullptr},
        {[](DDS_MonitoringDistributionSettings &d) {
             d.periodic_settings.polling_period = {0, 0};
         },
         "polling_period must be greater than 0 seconds", "periodic_settings"},
        {[](DDS_MonitoringDistributionSettings &d) { d.event_settings.concurrency_level = 0; },
         "concurrency_level 0 must be within [1,100]", "event_settings"},
        {[](DDS_MonitoringDistributionSettings &d) { d.event_settings.concurrency_level = 101; },
         "concurrency_level 101 must be within [1,100]", "event_settings"},
        {[](DDS_MonitoringDistributionSettings &d) { d.event_settings.concurrency_level = 100; }, nullptr, nullptr},
        {[](DDS_MonitoringDistributionSettings &d) { d.logging_settings.max_historical_logs = 0x80000000u; },
         "max_historical_logs 2147483648 must be smaller or equal than 2147483647", "logging_settings"},
    };
    for (const Case &c : cases) {
        Monitoring m;
        c.change(m.p.distribution_settings);
        LogCapture log;
        EXPECT_EQ(DDS_MonitoringDistributionSettings_is_consistent(&m.p.distribution_settings) != 0,
                  c.detail == nullptr)
            << log.all();
        if (c.detail != nullptr) {
            EXPECT_TRUE(log.contains(c.detail)) << log.all();
            EXPECT_TRUE(log.contains(c.part)) << log.all();
            // Two entries for one fault: the rule that failed and the member it was found in.
            EXPECT_EQ(log.count(), 2u) << log.all();
        }
    }
}

TEST(Monitoring, DefaultSaveWritesEveryMember) {
    Monitoring m;
    const std::string text =
        saved([&](OVXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.p, nullptr, DDS_BOOLEAN_FALSE, c); });
    // Consecutive pieces of the output. What lies between them, such as the contents of the thread
    // elements, is not pinned.
    const char *fragments[] = {
        "<monitoring>\n    <enable>false</enable>\n    <distribution_settings>\n"
        "        <dedicated_participant>\n            <enable>true</enable>\n            <domain_id>2</domain_id>\n"
        "            <collector_initial_peers>\n            </collector_initial_peers>\n"
        "        </dedicated_participant>\n        <event_settings>\n"
        "            <concurrency_level>5</concurrency_level>\n            <thread>\n",
        "            <publication_period>\n                <sec>1</sec>\n",
        "        <periodic_settings>\n            <thread>\n",
        "            <polling_period>\n                <sec>5</sec>\n",
        "        <logging_settings>\n            <concurrency_level>5</concurrency_level>\n"
        "            <max_historical_logs>128</max_historical_logs>\n",
        "    <telemetry_data>\n        <metrics>\n        </metrics>\n        <logs>\n"
        "            <middleware_forwarding_level>WARNING</middleware_forwarding_level>\n"
        "            <security_event_forwarding_level>WARNING</security_event_forwarding_level>\n"
        "            <service_forwarding_level>WARNING</service_forwarding_level>\n"
        "            <user_forwarding_level>WARNING</user_forwarding_level>\n"
        "        </logs>\n    </telemetry_data>\n</monitoring>\n",
    };
    for (const char *f : fragments) {
        EXPECT_NE(text.find(f), std::string::npos) << f << "\n---\n" << text;
    }
    // A name that is not set gets no element, even in a save without a base.
    EXPECT_EQ(text.find("application_name"), std::string::npos);
    EXPECT_TRUE(DDS_MonitoringDistributionSettings_is_consistent(&m.p.distribution_settings));
}

TEST(Monitoring, SaveAgainstBaseAndInvalidLevel) {
    Monitoring m, base;
    // 255 is accepted and saved as DEBUG. Only this level differs from the base, so its parents
    // are written with nothing else inside.
    m.p.telemetry_data.logs.security_event_forwarding_level = 255;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&m.p, &base.p, DDS_BOOLEAN_FALSE, c); }),
              "<monitoring>\n    <telemetry_data>\n        <logs>\n"
              "            <security_event_forwarding_level>DEBUG</security_event_forwarding_level>\n"
              "        </logs>\n    </telemetry_data>\n</monitoring>\n");

    LogCapture log;
    Monitoring bad;
    // Unlike 255 above, 5 is no level the save can name, so it fails.
    bad.p.telemetry_data.logs.user_forwarding_level = 5;
    bool failed = false;
    const std::string text = savedWithError(
        [&](OVXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&bad.p, nullptr, DDS_BOOLEAN_FALSE, c); }, &failed);
    EXPECT_TRUE(failed);
    // The text written before the failure is kept: the level saved just before the bad one is
    // there, the bad one is not.
    EXPECT_NE(text.find("<service_forwarding_level>WARNING</service_forwarding_level>\n"), std::string::npos);
    EXPECT_EQ(text.find("user_forwarding_level"), std::string::npos);
    EXPECT_TRUE(log.contains("found inconsistent entity logs, field user_forwarding_level"));
}

TEST(Monitoring, CopiesWithAndWithoutMetrics) {
    Monitoring src, dst;
    // Duplicated on the heap because the policy is finalized with its holder; a literal must not
    // be hung on it.
    src.p.application_name = OVXOsapiUtility_strDuplicate("app");
    src.p.distribution_settings.publisher_qos_profile_name = OVXOsapiUtility_strDuplicate("Lib::Pub");
    const char *peers[] = {"udpv4://10.0.0.1"};
    // The cast only meets the parameter type. The array points at a literal, which must not be
    // written to.
    DDS_StringSeq_from_array(&src.p.distribution_settings.dedicated_participant.collector_initial_peers,
                             const_cast<char **>(peers), 1);
    // The sequence must have length 1 before element 0 can be referenced and filled in place.
    ASSERT_TRUE(DDS_MonitoringMetricSelectionSeq_ensure_length(&src.p.telemetry_data.metrics, 1, 1));
    DDS_MonitoringMetricSelection *sel =
        DDS_MonitoringMetricSelectionSeq_get_reference(&src.p.telemetry_data.metrics, 0);
    sel->resource_selection = OVXOsapiUtility_strDuplicate("//participants");
    src.p.telemetry_data.logs.user_forwarding_level = 63;

    // Without the metrics: the destination keeps its own selections.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copyI(&dst.p, &src.p, DDS_BOOLEAN_FALSE), &dst.p);
    // Zero selections here against one in the source is what makes the policies unequal below,
    // although the log levels were copied.
    EXPECT_EQ(DDS_MonitoringMetricSelectionSeq_get_length(&dst.p.telemetry_data.metrics), 0);
    EXPECT_EQ(dst.p.telemetry_data.logs.user_forwarding_level, 63);
    EXPECT_FALSE(DDS_MonitoringQosPolicy_equals(&dst.p, &src.p));

    // The full copy goes over a destination already filled by the first one and must end up equal
    // to the source, selections included.
    ASSERT_EQ(DDS_MonitoringQosPolicy_copy(&dst.p, &src.p), &dst.p);
    EXPECT_TRUE(DDS_MonitoringQosPolicy_equals(&dst.p, &src.p));
    EXPECT_STREQ(DDS_MonitoringMetricSelectionSeq_get_reference(&dst.p.telemetry_data.metrics, 0)->resource_selection,
                 "//participants");
    const std::string metrics =
        saved([&](OVXXMLSaveContext *c) { DDS_MonitoringQosPolicy_save(&dst.p, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_NE(
        metrics.find("        <metrics>\n            <element>\n"
                     "                <resource_selection>//participants</resource_selection>\n"
                     "                <enabled_metrics_selection>\n                </enabled_metrics_selection>\n"),
        std::string::npos)
        << metrics;

    LogCapture log;
    // A null source gives a null result and is logged under the parameter name.
    EXPECT_EQ(DDS_MonitoringQosPolicy_copy(&dst.p, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: from"));
    // Two null pointers count as equal.
    EXPECT_TRUE(DDS_MonitoringLoggingForwardingSettings_equals(nullptr, nullptr));
}

}  // namespace
