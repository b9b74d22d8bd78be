/*
 * Checks the timing-related QoS policies from three sides: which values the consistency functions
 * accept, what XML the save functions write with and without a base policy, and what the
 * conversions to and from the core presentation structs leave behind. The consistency tests walk
 * tables of boundary values, build a policy from each row and compare the verdict with the
 * expected one. LogCapture collects what a failing call logs, so a refusal can be tied to its
 * message. The save tests hand a lambda to a helper that returns the written text for an exact
 * comparison.
 */
#include <gtest/gtest.h>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Infinity with both words at their maximum. BaseComparisonRules below shows that the deadline
// comparison also takes {0x7fffffff, 5} as equal to this value, while the latency budget
// comparison does not.
constexpr DDS_Duration_t kInf = {0x7fffffff, 0x7fffffff};

// A finite period must be at least 1 ns and at most 31536000 s, which is 365 days: {31536000, 0}
// passes and one nanosecond more fails. Seconds of 0x7fffffff pass although they exceed that
// bound, with nanoseconds at 0 as well as at 0x7fffffff. Nanoseconds may exceed one second, as {5,
// 0x7fffffff} shows.
TEST(Deadline, PeriodBound) {
    struct Case {
        DDS_Duration_t period;
        bool ok;
    } cases[] = {{{0, 0}, false},  {{0, 1}, true}, {{31536000, 0}, true},   {{31536000, 1}, false},
                 {{-1, 0}, false}, {kInf, true},   {{0x7fffffff, 0}, true}, {{5, 0x7fffffff}, true}};
    for (const Case &c : cases) {
        // A new capture for each row, so that a message from an earlier rejected period cannot
        // satisfy the check for this one.
        LogCapture log;
        DDS_DeadlineQosPolicy d = {c.period};
        EXPECT_EQ(DDS_DeadlineQosPolicy_is_consistentI(&d) != 0, c.ok) << c.period.sec << "/" << c.period.nanosec;
        // Read before the lifespan call, so the text can only come from the deadline check.
        // Comparing with !c.ok works both ways: a rejected period must log it and an accepted one
        // must not.
        EXPECT_EQ(log.contains("inconsistent QoS policy: period"), !c.ok);
        // Lifespan is held to the same bounds, so one table serves both policies.
        DDS_LifespanQosPolicy l = {c.period};
        EXPECT_EQ(DDS_LifespanQosPolicy_is_consistentI(&l) != 0, c.ok);
    }
}

// The lease is judged whether or not assertions are checked: a negative one and one just above
// 31536000 s fail with the flag off. Zero passes here, unlike a deadline period. With the flag on,
// the count must also lie in [2, 100000000] and must not be too dense for a finite lease: 1 s
// takes 65536 assertions, one per unit of 1/65536 s, but not 65537.
TEST(Liveliness, LeaseAndAssertionRate) {
    struct Case {
        DDS_Duration_t lease;
        DDS_Long assertions;
        // When false, the assertion count plays no part: three assertions with a zero lease pass,
        // and the same pair fails once this is true.
        bool checkAssertions;
        bool ok;
        const char *message;
    } cases[] = {
        {{0, 0}, 3, false, true, nullptr},
        {{0, 0}, 3, true, false, "more than 1000000 assertions per second"},
        {{-1, 0}, 3, false, false, "lease_duration"},
        {{31536000, 1}, 3, false, false, "lease_duration"},
        {kInf, 1, true, false, "not in the range [2, 100000000]"},
        {kInf, 2, true, true, nullptr},
        {kInf, 100000000, true, true, nullptr},
        {kInf, 100000001, true, false, "not in the range [2, 100000000]"},
        {{1, 0}, 65536, true, true, nullptr},
        {{1, 0}, 65537, true, false, "more than 1000000 assertions per second"},
        // Half a second is exactly 32768 units of 1/65536 s.
        {{0, 500000000}, 32768, true, true, nullptr},
        {{0, 500000000}, 32769, true, false, "more than 1000000 assertions per second"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        DDS_LivelinessQosPolicy p = {DDS_AUTOMATIC_LIVELINESS_QOS, c.lease, c.assertions};
        EXPECT_EQ(DDS_LivelinessQosPolicy_is_consistentI(&p, c.checkAssertions) != 0, c.ok)
            << c.lease.sec << "/" << c.lease.nanosec << " " << c.assertions;
        // Passing rows hold nullptr, and their log is not inspected.
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

// Two rules meet here. Application acknowledgment needs the reliable kind, and recovering instance
// state needs both the reliable kind and the service request channel. Each refused row breaks one
// rule and names the message for it, so a refusal for the wrong reason fails the test.
TEST(Reliability, AcknowledgmentAndInstanceStateRules) {
    const DDS_Long best = DDS_BEST_EFFORT_RELIABILITY_QOS, reliable = DDS_RELIABLE_RELIABILITY_QOS;
    const DDS_Long protocol = DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, app = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    const DDS_Long recover = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY, none = DDS_NO_RECOVER_INSTANCE_STATE_CONSISTENCY;
    struct Case {
        DDS_Long kind, ack, isc;
        bool serviceRequest;
        bool ok;
        const char *message;
    } cases[] = {
        {best, app, none, true, false, "reliability.kind and reliability.acknowledgmentKind"},
        {reliable, app, recover, true, true, nullptr},
        {reliable, app, recover, false, false, "service request channel has been disabled"},
        {reliable, app, none, false, true, nullptr},
        {best, protocol, recover, true, false, "when reliability.kind is set to DDS_BEST_EFFORT_RELIABILITY_QOS"},
        {reliable, protocol, recover, true, true, nullptr},
        {reliable, protocol, recover, false, false, "service request channel has been disabled"},
        {best, protocol, none, false, true, nullptr},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // The blocking time is a valid 100 ms in each row, which leaves the three kinds and the
        // channel flag to decide the outcome.
        DDS_ReliabilityQosPolicy p = {c.kind, {0, 100000000}, c.ack, c.isc};
        EXPECT_EQ(DDS_ReliabilityQosPolicy_is_consistentI(&p, c.serviceRequest) != 0, c.ok)
            << c.kind << " " << c.ack << " " << c.isc << " " << c.serviceRequest;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
    LogCapture log;
    DDS_ReliabilityQosPolicy p = DDS_RELIABILITY_QOS_POLICY_WRITER_DEFAULT;
    // The writer default is otherwise consistent, so the negative seconds alone cause the refusal.
    p.max_blocking_time = {-1, 0};
    EXPECT_FALSE(DDS_ReliabilityQosPolicy_is_consistentI(&p, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: max_blocking_time"));
}

// With no base, the whole policy is written. The boolean argument then decides whether the
// instance state kind appears: false leaves the default out, true writes it even though it is the
// default.
TEST(Reliability, SaveHidesInstanceStateConsistencyUnlessAsked) {
    const DDS_ReliabilityQosPolicy writer = DDS_RELIABILITY_QOS_POLICY_WRITER_DEFAULT;
    const std::string body =
        "<reliability>\n"
        "    <kind>RELIABLE_RELIABILITY_QOS</kind>\n"
        "    <max_blocking_time>\n"
        "        <sec>0</sec>\n"
        "        <nanosec>100000000</nanosec>\n"
        "    </max_blocking_time>\n"
        "    <acknowledgment_kind>PROTOCOL_ACKNOWLEDGMENT_MODE</acknowledgment_kind>\n";
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&writer, nullptr, DDS_BOOLEAN_FALSE, c); }),
        body + "</reliability>\n");
    EXPECT_EQ(
        saved([&](OVXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&writer, nullptr, DDS_BOOLEAN_TRUE, c); }),
        body +
            "    <instance_state_consistency_kind>NO_RECOVER_INSTANCE_STATE_CONSISTENCY"
            "</instance_state_consistency_kind>\n</reliability>\n");

    // Against a base that differs elsewhere, a recovering kind is written
    // even when the base recovers too.
    DDS_ReliabilityQosPolicy self = writer, base = writer;
    self.instance_state_consistency_kind = base.instance_state_consistency_kind =
        DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
    // The reliability kind is the one difference from the base. Blocking time and acknowledgment
    // kind match it and are left out, whereas the instance state kind is written with the boolean
    // argument at false.
    self.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(&self, &base, DDS_BOOLEAN_FALSE, c); }),
              "<reliability>\n    <kind>BEST_EFFORT_RELIABILITY_QOS</kind>\n"
              "    <instance_state_consistency_kind>RECOVER_INSTANCE_STATE_CONSISTENCY"
              "</instance_state_consistency_kind>\n</reliability>\n");
}

TEST(TimingSaves, BaseComparisonRules) {
    // The whole-policy test is infinity-aware: two infinite periods match.
    DDS_DeadlineQosPolicy d = {{0x7fffffff, 5}}, dBase = {kInf};
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DeadlineQosPolicy_save(&d, &dBase, c); }), "");
    EXPECT_TRUE(DDS_DeadlineQosPolicy_equals(&d, &dBase));
    // The latency budget compares words as they are.
    DDS_LatencyBudgetQosPolicy l = {{0x7fffffff, 5}}, lBase = {kInf};
    EXPECT_FALSE(DDS_LatencyBudgetQosPolicy_equalI(&l, &lBase));
    // Seconds are equal in both policies and only the nanoseconds differ, yet the duration is
    // written whole. With the flag set to true the element comes out inside an XML comment.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_LatencyBudgetQosPolicy_save("publication_writer_latency_budget", &l, &lBase, DDS_BOOLEAN_TRUE, c);
              }),
              "<!--\n<publication_writer_latency_budget>\n    <duration>\n"
              "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>5</nanosec>\n"
              "    </duration>\n</publication_writer_latency_budget>\n-->\n");

    DDS_PresentationQosPolicy p = DDS_PRESENTATION_QOS_POLICY_DEFAULT, pBase = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    // One member differs from the base, so it is the only one written inside the element.
    p.drop_incomplete_coherent_set = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_PresentationQosPolicy_save(&p, &pBase, c); }),
              "<presentation>\n    <drop_incomplete_coherent_set>false</drop_incomplete_coherent_set>\n"
              "</presentation>\n");

    LogCapture log;
    // Kind 2 is unknown to the save function. The opening tag is already out when the kind is
    // examined, so the text stops there without a closing tag and the error is reported through
    // the flag.
    DDS_OwnershipQosPolicy o = {2};
    bool failed = false;
    EXPECT_EQ(savedWithError([&](OVXXMLSaveContext *c) { DDS_OwnershipQosPolicy_save(&o, nullptr, c); }, &failed),
              "<ownership>\n");
    EXPECT_TRUE(failed);
    EXPECT_TRUE(log.contains("found inconsistent entity ownership, field kind"));
}

// An unknown kind makes a policy conversion return BAD_PARAMETER, but the other fields have been
// written by then. Callers must therefore not take the target as untouched after a failure.
TEST(TimingConversions, PartialWritesAndUnknownKinds) {
    LogCapture log;
    DDS_ReliabilityQosPolicy r = DDS_RELIABILITY_QOS_POLICY_WRITER_DEFAULT;
    r.kind = 5;
    r.acknowledgment_kind = DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
    r.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
    PRESReliabilityQosPolicy core{};
    EXPECT_EQ(DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&r, &core), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(core.acknowledgment_kind, 3);
    EXPECT_EQ(core.instance_state_consistency_kind, 1);
    EXPECT_EQ(core.max_blocking_time.sec, 0);
    // The default blocking time is 100 ms, so the seconds are 0 and the fraction must be non-zero.
    // This shows that the duration was converted despite the unknown kind.
    EXPECT_NE(core.max_blocking_time.frac, 0u);

    r.kind = DDS_RELIABLE_RELIABILITY_QOS;
    ASSERT_EQ(DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&r, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.kind, PRES_RELIABLE_RELIABILITY_QOS);
    DDS_ReliabilityQosPolicy back{};
    ASSERT_EQ(DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    // The 100 ms pass through the core's fraction and back and must still compare equal to the
    // original.
    EXPECT_TRUE(DDS_ReliabilityQosPolicy_equals(&back, &r));
    core.kind = 0;
    EXPECT_EQ(DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_BAD_PARAMETER);

    // Kind 7 is unknown, yet scope and tolerance still reach the core struct, as with reliability
    // above.
    DDS_DestinationOrderQosPolicy d = {7, DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS, {2, 0}};
    PRESDestinationOrderQosPolicy dc{};
    EXPECT_EQ(DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&d, &dc), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(dc.scope, 1);
    EXPECT_EQ(dc.source_timestamp_tolerance.sec, 2);
    EXPECT_TRUE(log.contains("destination order (unknown kind)"));

    DDS_LivelinessQosPolicy lv = {9, {1, 0}, 3};
    PRESLivelinessQosPolicy lc{};
    EXPECT_EQ(DDS_LivelinessQosPolicy_to_presentation_qos_policy(&lv, &lc), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("livliness (unknown kind)"));

    DDS_PresentationQosPolicy p = {DDS_GROUP_PRESENTATION_QOS, 1, 0, 1};
    PRESPresentationQosPolicy pc{};
    ASSERT_EQ(DDS_PresentationQosPolicy_to_presentation_qos_policy(&p, &pc), DDS_RETCODE_OK);
    pc.ordered_access = 0x101;  // only the low byte is read back
    DDS_PresentationQosPolicy pb{};
    ASSERT_EQ(DDS_PresentationQosPolicy_from_presentation_qos_policy(&pb, &pc), DDS_RETCODE_OK);
    EXPECT_EQ(pb.access_scope, DDS_GROUP_PRESENTATION_QOS);
    EXPECT_EQ(pb.ordered_access, 1);

    // The single-kind conversion differs from the whole-policy ones: on an unknown kind it leaves
    // its output alone, which the -1 put there beforehand makes visible.
    DDS_Long out = -1;
    EXPECT_EQ(DDS_ReliabilityQosPolicy_to_presentation_instance_state_consistency_kind(2, &out),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(out, -1);
}

}  // namespace
