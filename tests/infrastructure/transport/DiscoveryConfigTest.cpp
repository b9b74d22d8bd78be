// The discovery configuration policy: defaults, consistency rules and XML.
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"
#include "infrastructure/transport/TransportTestSupport.h"

namespace {

// Every test starts with a freshly initialized policy, which also serves as the base in the saving
// test.
class DiscoveryConfig : public ::testing::Test {
protected:
    void SetUp() override { DDS_DiscoveryConfigQosPolicy_initialize(&policy); }
    void TearDown() override { DDS_DiscoveryConfigQosPolicy_finalize(&policy); }
    DDS_DiscoveryConfigQosPolicy policy;
};

// Initialize and get_default set one field differently, 10 against -1. Making that field equal
// makes the policies equal, which shows that nothing else compared by equals differs.
TEST_F(DiscoveryConfig, InitializeAndDefaultDifferOnlyInStateWriterRetries) {
    DDS_DiscoveryConfigQosPolicy other;
    DDS_DiscoveryConfigQosPolicy_initialize(&other);
    DDS_DiscoveryConfigQosPolicy_get_default(&other);
    EXPECT_EQ(10, policy.participant_state_writer.max_heartbeat_retries);
    EXPECT_EQ(-1, other.participant_state_writer.max_heartbeat_retries);
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_equals(&policy, &other));
    other.participant_state_writer.max_heartbeat_retries = 10;
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_equals(&policy, &other));
    // GoogleTest compares two char pointers by address, so the field has to hold the shared
    // constant itself and not a copy of its text.
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, other.secure_volatile_writer_publish_mode.flow_controller_name);
    EXPECT_EQ(800, other.secure_volatile_writer.max_heartbeat_retries);
    EXPECT_EQ(2, other.participant_reader_resource_limits.initial_outstanding_reads);
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_is_consistent(&other, nullptr, nullptr));
    DDS_DiscoveryConfigQosPolicy_finalize(&other);
}

// Each row applies one change to an initialized policy, so a refusal can be traced to that change
// alone. Rows with a message expect a refusal that logs it; rows with nullptr expect acceptance.
TEST_F(DiscoveryConfig, ConsistencyRules) {
    using Change = void (*)(DDS_DiscoveryConfigQosPolicy &);
    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing; their auto
        // parameter takes its type from this alias.
        Change change;
        const char *message;  // nullptr: consistent
    };
    const Case cases[] = {
        {[](auto &p) {
             // The comparison with the lease is strict: 100 seconds is refused and 99, in the next
             // row, is accepted.
             p.participant_liveliness_assert_period = {100, 0};
         },
         "participant_liveliness_assert_period must be < participant_liveliness_lease_duration"},
        {[](auto &p) {
             p.participant_liveliness_assert_period = {99, 0};
         },
         nullptr},
        {[](auto &p) { p.participant_liveliness_lease_duration = DDS_DURATION_INFINITE; },
         "7fffffff,7FFFFFFF} is not a valid value for participant_liveliness_lease_duration"},
        {[](auto &p) {
             // The period alone is refused because it belongs to SPDP2; the next row sets the same
             // period together with a plugin mask of 0x12 and passes.
             p.participant_announcement_period = {5, 0};
         },
         "participant_announcement_period should only be set when using SPDP2."},
        {[](auto &p) {
             p.participant_announcement_period = {5, 0};
             p.builtin_discovery_plugins = 0x12;
         },
         nullptr},
        {[](auto &p) { p.builtin_discovery_plugins = 0x12; }, nullptr},
        {[](auto &p) { p.remote_participant_purge_kind = 2; },
         "2 is not a valid value for remote_participant_purge_kind"},
        {[](auto &p) { p.initial_participant_announcements = 0; }, nullptr},
        {[](auto &p) { p.new_remote_participant_announcements = 0; }, nullptr},
        {[](auto &p) { p.new_remote_participant_announcements = 1000001; },
         "1000001 is not a valid value for new_remote_participant_announcements"},
        {[](auto &p) {
             // Only the minimum is raised, and 2 seconds is no longer below the maximum that
             // initialize sets.
             p.min_initial_participant_announcement_period = {2, 0};
         },
         "min_initial_participant_announcement_period must be < max_initial_participant_announcement_period"},
        {[](auto &p) { p.publication_reader_resource_limits.max_samples = 0; }, "publication_reader_resource_limits"},
        {[](auto &p) { p.builtin_discovery_plugins = 0x11; }, "SPDP and SPDP2 cannot both be enabled."},
        {[](auto &p) { p.builtin_discovery_plugins = 0xa; }, "SEDP (Simple Endpoint Discovery Protocol) cannot be"},
        {[](auto &p) { p.builtin_discovery_plugins = 0x8; }, nullptr},
        {[](auto &p) { p.enabled_builtin_channels = 0x1; }, "writer is enabled without corresponding reader"},
        {[](auto &p) { p.enabled_builtin_channels = 0x3003; }, nullptr},
        {[](auto &p) { p.enabled_builtin_channels = 0x4; }, "enabled_builtin_channels value of 4 is not valid"},
        {[](auto &p) { p.enabled_builtin_channels = 0x8003; }, "bad configuration of TypeLookup Service Reply channel"},
        {[](auto &p) {
             // The lease is finite while every builtin channel is switched off, and the check
             // refuses this combination.
             p.locator_reachability_lease_duration = {10, 0};
             p.enabled_builtin_channels = 0;
         },
         "non-infinite locator_reachability_lease_duration"},
        {[](auto &p) { p.endpoint_type_object_lb_serialization_threshold = -2; },
         "-2 is not a valid value for endpoint_type_object_lb_serialization_threshold"},
        {[](auto &p) {
             // Half a second is below the lower limit of 1 second. The rows that follow test both
             // ends of the range, which are inclusive.
             p.dns_tracker_polling_period = {0, 500000000};
         },
         "dns_tracker_polling_period"},
        {[](auto &p) {
             p.dns_tracker_polling_period = {1, 0};
         },
         nullptr},
        {[](auto &p) {
             // 365 days of 86400 seconds are 31536000 seconds, the longest finite period accepted.
             // One nanosecond more is refused in the next row, while an infinite period passes.
             p.dns_tracker_polling_period = {31536000, 0};
         },
         nullptr},
        {[](auto &p) {
             p.dns_tracker_polling_period = {31536000, 1};
         },
         "[1 second, 1 year] or DDS_DURATION_INFINITE"},
        {[](auto &p) { p.dns_tracker_polling_period = DDS_DURATION_INFINITE; }, nullptr},
    };
    for (const auto &c : cases) {
        // The trace names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.message != nullptr ? c.message : "consistent");
        DDS_DiscoveryConfigQosPolicy p;
        DDS_DiscoveryConfigQosPolicy_initialize(&p);
        c.change(p);
        // Capturing starts after the change is made, so the log holds only what the consistency
        // check reports.
        LogCapture log;
        EXPECT_EQ(c.message == nullptr, DDS_DiscoveryConfigQosPolicy_is_consistent(&p, nullptr, nullptr) != 0)
            << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
        DDS_DiscoveryConfigQosPolicy_finalize(&p);
    }
    // Zero initial announcements only warn.
    policy.initial_participant_announcements = 0;
    LogCapture log;
    // The table already shows that 0 is accepted; this repeats the case to look at the log,
    // because a consistent policy may still produce a message.
    EXPECT_TRUE(DDS_DiscoveryConfigQosPolicy_is_consistent(&policy, nullptr, nullptr));
    EXPECT_TRUE(log.contains("At least 1 initial participant announcement is always sent."));
}

TEST_F(DiscoveryConfig, DynamicParticipantPluginAndProperties) {
    DDS_PropertyQosPolicy properties;
    DDS_PropertyQosPolicy_initialize(&properties);
    // The value "x" carries no meaning here; the test depends on the property being present.
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                  &properties, "dds.discovery.endpoint.load_plugins", "x", DDS_BOOLEAN_FALSE));
    // The table accepts this same mask when no properties are passed, so the refusal below comes
    // from the mask and the property being used together.
    policy.builtin_discovery_plugins = 0x8;
    LogCapture log;
    EXPECT_FALSE(DDS_DiscoveryConfigQosPolicy_is_consistent(&policy, nullptr, &properties));
    EXPECT_TRUE(log.contains("both the QoS policy builtin_discovery_plugins mask and the property"));
    DDS_PropertyQosPolicy_finalize(&properties);
}

TEST_F(DiscoveryConfig, SaveHiddenFieldsAndMasks) {
    DDS_DiscoveryConfigQosPolicy byDefault;
    DDS_DiscoveryConfigQosPolicy_initialize(&byDefault);
    DDS_DiscoveryConfigQosPolicy_get_default(&byDefault);

    // With no base the policy is saved against nothing, and the false flag keeps hidden fields out
    // unless they differ from their defaults.
    const std::string fromDefault = savedText(
        [&](OVXXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&byDefault, nullptr, DDS_BOOLEAN_FALSE, c); });
    EXPECT_EQ(std::string::npos, fromDefault.find("<!--"));
    EXPECT_NE(std::string::npos, fromDefault.find("<builtin_discovery_plugins>DISCOVERYCONFIG_BUILTIN_SDP"
                                                  "</builtin_discovery_plugins>"));
    EXPECT_NE(std::string::npos,
              fromDefault.find("<enabled_builtin_channels>DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL"
                               "</enabled_builtin_channels>"));
    EXPECT_NE(std::string::npos, fromDefault.find("<remote_participant_purge_kind>"
                                                  "LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE"));

    // The initialized policy differs from the default in the hidden writer retries, 10 against -1,
    // so that part is written, but inside an XML comment.
    const std::string fromInitialize = savedText(
        [&](OVXXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&policy, nullptr, DDS_BOOLEAN_FALSE, c); });
    const auto comment = fromInitialize.find("<!--");
    ASSERT_NE(std::string::npos, comment);
    EXPECT_LT(comment, fromInitialize.find("<participant_state_writer>"));
    // The loop counts comment openings, resuming one character past each hit. Exactly one is
    // expected, matching the single field in which the two policies differ.
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (auto at = fromInitialize.find("<!--"); at != std::string::npos; at = fromInitialize.find("<!--", at + 1)) {
            ++n;
        }
        return n;
    }());

    // The true flag asks for hidden fields even at their default values, so elements missing from
    // the earlier text must now appear.
    const std::string everything = savedText(
        [&](OVXXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&byDefault, nullptr, DDS_BOOLEAN_TRUE, c); });
    for (const char *hidden :
         {"<endpoint_plugin_redundancy_level>", "<sedp_rely_on_spdp_only>", "<participant_state_writer_publish_mode>",
          "<participant_proxy_reader_fragmentation_resource_limits>"}) {
        EXPECT_NE(std::string::npos, everything.find(hidden)) << hidden;
    }

    // Against a base: only what differs, channels always.
    DDS_DiscoveryConfigQosPolicy changed;
    DDS_DiscoveryConfigQosPolicy_initialize(&changed);
    DDS_DiscoveryConfigQosPolicy_copy(&changed, &policy);
    // A policy equal to its base yields an empty text, without even the outer element.
    EXPECT_EQ("", savedText([&](OVXXMLSaveContext *c) {
                  DDS_DiscoveryConfigQosPolicy_save(&changed, &policy, DDS_BOOLEAN_FALSE, c);
              }));
    struct MaskCase {
        DDS_UnsignedLong channels;
        const char *text;
    };
    // Full and empty masks have names of their own: 0x3003 and 0xC000 together make 0xF003, which
    // is written as the single ALL name and not as a list, and 0 is written as NONE.
    const MaskCase masks[] = {
        {0x3003,
         "DDS_DISCOVERYCONFIG_SERVICE_REQUEST_CHANNEL | DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REQUEST_CHANNEL"},
        {0xC000, "DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_REPLY_CHANNEL"},
        {0xF003, "DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_ALL"},
        {0, "DDS_DISCOVERYCONFIG_BUILTIN_CHANNEL_MASK_NONE"},
    };
    for (const auto &m : masks) {
        changed.enabled_builtin_channels = m.channels;
        // This mask differs from the base, so its element is written, though with no text inside;
        // the full comparison below therefore includes an empty element.
        changed.builtin_discovery_plugins = 0x10;
        const std::string text = savedText(
            [&](OVXXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&changed, &policy, DDS_BOOLEAN_FALSE, c); });
        EXPECT_EQ(
            "<discovery_config>\n"
            "    <builtin_discovery_plugins></builtin_discovery_plugins>\n"
            "    <enabled_builtin_channels>" +
                std::string(m.text) +
                "</enabled_builtin_channels>\n"
                "</discovery_config>\n",
            text);
    }

    // A kind of 5 cannot be written. The failure comes back through the error flag, which starts
    // false, and the log names the policy element concerned.
    changed.participant_message_reader_reliability_kind = 5;
    bool error = false;
    LogCapture log;
    savedText([&](OVXXMLSaveContext *c) { DDS_DiscoveryConfigQosPolicy_save(&changed, &policy, DDS_BOOLEAN_FALSE, c); },
              &error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(log.contains("discovery_config"));
    DDS_DiscoveryConfigQosPolicy_finalize(&changed);
    DDS_DiscoveryConfigQosPolicy_finalize(&byDefault);
}

}  // namespace
