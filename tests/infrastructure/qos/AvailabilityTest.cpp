/*
 * Checks how the availability policy is validated, saved as XML, copied, compared and converted to
 * and from its core form. The tests build their policies through a small fixture that turns pairs
 * of role name and quorum into endpoint groups and finalizes the policy at scope end. Expected
 * failures are read from a LogCapture declared before the failing call, so its messages can be
 * matched by text, count or level. In the conversion test one core policy passes through several
 * calls in turn, so the order of those steps matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/infrastructure/qos/QosPolicy.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

// Ties initialize and finalize to a scope, so a failing ASSERT, which returns from the test early,
// still releases the groups.
struct Availability {
    DDS_AvailabilityQosPolicy p;
    explicit Availability(std::vector<std::pair<const char *, DDS_Long>> groups = {}) {
        DDS_AvailabilityQosPolicy_initialize(&p);
        // Length and maximum both become the number of groups, which makes the references taken in
        // the loop valid. With no groups the sequence stays at length zero.
        DDS_EndpointGroupSeq_ensure_length(&p.required_matched_endpoint_groups, static_cast<DDS_Long>(groups.size()),
                                           static_cast<DDS_Long>(groups.size()));
        for (std::size_t i = 0; i < groups.size(); ++i) {
            // g merely borrows the caller's string for the copy that follows, which is why casting
            // away const is enough here. A null role name takes the same path, because the
            // consistency table has such a case.
            DDS_EndpointGroup_t g = {const_cast<char *>(groups[i].first), groups[i].second};
            DDS_EndpointGroup_t_copy(
                DDS_EndpointGroupSeq_get_reference(&p.required_matched_endpoint_groups, static_cast<DDS_Long>(i)), &g);
        }
    }
    ~Availability() { DDS_AvailabilityQosPolicy_finalize(&p); }
};

TEST(Availability, Consistency) {
    // 255 characters is the longest role name the check accepts, and 256 is the first length it
    // refuses.
    const std::string name255(255, 'r'), name256(256, 'r');
    struct Case {
        std::vector<std::pair<const char *, DDS_Long>> groups;
        bool isWriter;
        bool enable;
        // Limits handed to the check. A role name counts with its terminator: "ab" and "c" take 3
        // + 2 = 5, so a limit of 4 fails and 5 passes.
        DDS_Long maxGroups, maxCharacters;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {{}, true, false, 32, 1024, nullptr},
        {{{"a", 1}}, true, false, 32, 1024, "enable_required_subscriptions and required_matched_endpoint_groups"},
        {{{"a", 1}}, false, false, 32, 1024, nullptr},
        {{{"a", 0}}, false, false, 32, 1024, "policy: endpoint_group.quorum_count"},
        {{{"a", -1}}, false, false, 32, 1024, "policy: endpoint_group.quorum_count"},
        {{{"a", 2}}, false, false, 32, 1024, nullptr},
        {{{nullptr, 1}}, false, false, 32, 1024, "policy: endpoint_group.role_name"},
        {{{"a", 1}, {"a", 2}}, false, false, 32, 1024, "endpoint_group.role_name (duplicate role name)"},
        {{{name255.c_str(), 1}}, false, false, 32, 1024, nullptr},
        {{{name256.c_str(), 1}}, false, false, 32, 1024, "policy: endpoint_group.role_name"},
        {{{"a", 1}, {"b", 1}}, true, true, 1, 1024, "number of endpoint groups"},
        {{{"ab", 1}, {"c", 1}}, false, false, 32, 4, "endpoint group cumulative characters"},
        {{{"ab", 1}, {"c", 1}}, false, false, 32, 5, nullptr},
    };
    for (const Case &c : cases) {
        Availability a(c.groups);
        // For a writer, groups without this flag are inconsistent; the same group on a reader
        // passes with the flag off.
        a.p.enable_required_subscriptions = c.enable;
        // A new capture per row, declared after the policy is built, keeps messages of other rows
        // and of the setup out of the count.
        LogCapture log;
        EXPECT_EQ(DDS_AvailabilityQosPolicy_is_consistentI(&a.p, c.isWriter, c.maxGroups, c.maxCharacters) != 0,
                  c.message == nullptr)
            << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            // A refused policy must report one problem and no more, so a check that goes on after
            // its first finding breaks this.
            EXPECT_EQ(log.count(), 1u) << log.all();
        }
    }
}

TEST(Availability, SaveCopyAndEquality) {
    Availability a({{"x", 1}, {"y", 2}});
    // Without a base the defaults are written too, including both waiting times at -1 seconds.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&a.p, nullptr, c); }),
              "<availability>\n"
              "    <enable_required_subscriptions>false</enable_required_subscriptions>\n"
              "    <max_data_availability_waiting_time>\n        <sec>-1</sec>\n        <nanosec>0</nanosec>\n"
              "    </max_data_availability_waiting_time>\n"
              "    <max_endpoint_availability_waiting_time>\n        <sec>-1</sec>\n        <nanosec>0</nanosec>\n"
              "    </max_endpoint_availability_waiting_time>\n"
              "    <required_matched_endpoint_groups>\n"
              "        <element>\n            <role_name>x</role_name>\n            <quorum_count>1</quorum_count>\n"
              "        </element>\n"
              "        <element>\n            <role_name>y</role_name>\n            <quorum_count>2</quorum_count>\n"
              "        </element>\n"
              "    </required_matched_endpoint_groups>\n"
              "</availability>\n");

    Availability b;
    ASSERT_EQ(DDS_AvailabilityQosPolicy_copy(&b.p, &a.p), &b.p);
    EXPECT_TRUE(DDS_AvailabilityQosPolicy_equals(&a.p, &b.p));
    // Against an equal base not even the outer tag is written.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_AvailabilityQosPolicy_save(&a.p, &b.p, c); }), "");
    // Changes the second quorum from 2 to 3 in the copy alone. If the copy shared its elements
    // with a, both would change and still compare equal.
    DDS_EndpointGroupSeq_get_reference(&b.p.required_matched_endpoint_groups, 1)->quorum_count = 3;
    EXPECT_FALSE(DDS_AvailabilityQosPolicy_equals(&a.p, &b.p));

    // A shorter name is copied into the destination's own buffer.
    DDS_EndpointGroup_t dst = {nullptr, 1}, longer = {const_cast<char *>("longer"), 1},
                        shorter = {const_cast<char *>("ab"), 4};
    // dst starts with a null name, so this first copy has to give it a buffer, large enough for
    // "longer" and thus for "ab" later.
    ASSERT_TRUE(DDS_EndpointGroup_t_copy(&dst, &longer));
    char *buffer = dst.role_name;
    ASSERT_TRUE(DDS_EndpointGroup_t_copy(&dst, &shorter));
    EXPECT_EQ(dst.role_name, buffer);
    EXPECT_STREQ(dst.role_name, "ab");
    EXPECT_EQ(dst.quorum_count, 4);
    DDS_EndpointGroup_t_finalize(&dst);

    LogCapture log;
    EXPECT_EQ(DDS_AvailabilityQosPolicy_copy(nullptr, &a.p), nullptr);
    ASSERT_EQ(log.count(), 1u);
    // A null destination is logged as a warning, and the caller learns of it through the null
    // result.
    EXPECT_EQ(log.entries()[0].level, OVX_LOG_BIT_WARN);
    EXPECT_TRUE(log.contains("bad parameter"));
}

TEST(Availability, CoreConversions) {
    Availability empty;
    PRESAvailabilityQosPolicy core{};
    ASSERT_EQ(DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&empty.p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.required_matched_endpoint_groups.length, 0);
    EXPECT_EQ(core.required_matched_endpoint_groups.array, nullptr);
    EXPECT_EQ(core.max_data_availability_waiting_time.sec, -1);

    Availability three({{"a", 1}, {"b", 2}, {"c", 3}});
    // Reuses the core policy that held no array after the empty conversion, so the array must be
    // created for three groups here.
    ASSERT_EQ(DDS_AvailabilityQosPolicy_to_presentation_qos_policy(&three.p, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.required_matched_endpoint_groups.length, 3);
    EXPECT_STREQ(core.required_matched_endpoint_groups.array[2].role_name, "c");

    Availability back;
    ASSERT_EQ(DDS_AvailabilityQosPolicy_from_presentation_qos_policy(&back.p, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_AvailabilityQosPolicy_equals(&back.p, &three.p));

    LogCapture log;
    DDS_EndpointGroup_t storage[3] = {};
    Availability loaned;
    // The loan has length 0 and room for 3, so space is not the problem: the conversion fails
    // because the sequence does not own the buffer it would fill.
    ASSERT_TRUE(DDS_EndpointGroupSeq_loan_contiguous(&loaned.p.required_matched_endpoint_groups, storage, 0, 3));
    EXPECT_EQ(DDS_AvailabilityQosPolicy_from_presentation_qos_policy(&loaned.p, &core), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Sequence does not own element buffer"));
    PRESAvailabilityQosPolicy_finalize(&core);
}

}  // namespace
