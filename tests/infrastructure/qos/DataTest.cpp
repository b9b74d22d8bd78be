/*
 * Checks the policies that carry data or names: octet data, partitions, entity names, type
 * support, type consistency and topic query dispatch. Their tests follow a value from the policy
 * into its core form and back, and look at who owns the buffers on the way: some are shared, some
 * lent by the caller, some duplicated. Limits are tested with one value that just fits and one
 * that is just too big. Several tests reuse one object through a chain of steps, so a later
 * expectation may rest on what an earlier, even a failed, call left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

struct Partition {
    DDS_PartitionQosPolicy p;
    explicit Partition(std::vector<const char *> names = {}) {
        DDS_PartitionQosPolicy_initialize(&p);
        // An empty list passes a count of 0, and data() may then be null. Null entries are handed
        // on as they are, since the consistency table needs one.
        DDS_StringSeq_from_array(&p.name, const_cast<char **>(names.data()), static_cast<DDS_Long>(names.size()));
    }
    ~Partition() { DDS_PartitionQosPolicy_finalize(&p); }
};

TEST(OctetData, FamilyAndSave) {
    DDS_UserDataQosPolicy a, b;
    DDS_UserDataQosPolicy_initialize(&a);
    DDS_UserDataQosPolicy_initialize(&b);
    EXPECT_TRUE(DDS_UserDataQosPolicy_equals(&a, &b));
    EXPECT_TRUE(DDS_UserDataQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_UserDataQosPolicy_equals(&a, nullptr));
    // Both values have length 1 and differ in content alone, so comparing lengths would not be
    // enough.
    DDS_Octet zero = 0, one = 1;
    DDS_OctetSeq_from_array(&a.value, &zero, 1);
    DDS_OctetSeq_from_array(&b.value, &one, 1);
    EXPECT_FALSE(DDS_UserDataQosPolicy_equals(&a, &b));

    // 255 shows that octets are written as unsigned decimals; as a signed byte it would read -1.
    DDS_Octet bytes[] = {1, 2, 255};
    DDS_OctetSeq_from_array(&a.value, bytes, 3);
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&a, nullptr, c); }),
              "<user_data>\n    <value>1,2,255</value>\n</user_data>\n");
    ASSERT_EQ(DDS_UserDataQosPolicy_copy(&b, &a), &b);
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_UserDataQosPolicy_save(&a, &b, c); }), "");

    DDS_GroupDataQosPolicy g;
    DDS_GroupDataQosPolicy_initialize(&g);
    // Without a base the outer tag is written even for empty data, but the value element is left
    // out.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_GroupDataQosPolicy_save(&g, nullptr, c); }),
              "<group_data>\n</group_data>\n");

    // The core writes received data straight into the policy's buffer.
    PRESSequenceOctet core{};
    // Raises the capacity to 16 while keeping the three octets copied from a. As core then points
    // into b's sequence, b has to stay alive and unresized while core is in use.
    ASSERT_EQ(DDS_UserDataQosPolicy_setup_presentation_policyI(&b, &core, 16), DDS_RETCODE_OK);
    EXPECT_EQ(core.maximum, 16);
    EXPECT_EQ(core.length, 3);
    EXPECT_EQ(core.buffer, DDS_OctetSeq_get_contiguous_buffer(&b.value));

    LogCapture log;
    // With both arguments null the message names self, so the destination is checked first.
    EXPECT_EQ(DDS_TopicDataQosPolicy_copy(nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    DDS_UserDataQosPolicy_finalize(&a);
    DDS_UserDataQosPolicy_finalize(&b);
    DDS_GroupDataQosPolicy_finalize(&g);
}

TEST(Partition, Consistency) {
    // A comma is refused because it separates the names in the core string, where "a,b" would read
    // as two partitions. The character limit counts a terminator or separator per name: "ab" and
    // "c" need 3 + 2 = 5, so 4 fails and 5 passes.
    struct Case {
        std::vector<const char *> names;
        DDS_Long maxPartitions, maxCharacters;
        const char *message;  // nullptr: consistent
    } cases[] = {
        {{"A", "B"}, 64, 256, nullptr},
        {{"a,b"}, 64, 256, "illegal character in partition name"},
        {{nullptr}, 64, 256, "NULL partition name"},
        {{"A", "B"}, 1, 256, "partition and DDS_DomainParticipantQos.resource_limits.max_partitions"},
        {{"ab", "c"}, 64, 4, "resource_limits.max_partition_cumulative_characters"},
        {{"ab", "c"}, 64, 5, nullptr},
    };
    for (const Case &c : cases) {
        Partition p(c.names);
        LogCapture log;
        EXPECT_EQ(DDS_PartitionQosPolicy_is_consistent(&p.p, c.maxPartitions, c.maxCharacters) != 0,
                  c.message == nullptr)
            << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
        }
    }
}

TEST(Partition, CoreStringBothWays) {
    // The old text and the length of -1 make it visible that converting an empty policy resets
    // both.
    char buffer[16] = "junk";
    PRESPartitionQosPolicy core = {sizeof(buffer), -1, buffer};
    Partition empty;
    ASSERT_EQ(DDS_PartitionQosPolicy_to_presentation_policy(&empty.p, &core), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(core.length, 0);
    Partition ab({"A", "B"});
    ASSERT_EQ(DDS_PartitionQosPolicy_to_presentation_policy(&ab.p, &core), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "A,B");
    // The length leaves out the terminator: "A,B" has 3 characters but takes 4 bytes of the
    // buffer.
    EXPECT_EQ(core.length, 3);

    LogCapture log;
    char small[4];
    PRESPartitionQosPolicy tight = {sizeof(small), 0, small};
    // Joined as "abc,d" this needs 5 characters and a terminator, 6 bytes in all, and the target
    // has 4.
    Partition longer({"abc", "d"});
    EXPECT_NE(DDS_PartitionQosPolicy_to_presentation_policy(&longer.p, &tight), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("partition QoS policy"));

    // Reading back lends the caller's buffers to the sequence.
    char xyz[] = "X,Y,Z";
    const PRESPartitionQosPolicy source = {sizeof(xyz), 5, xyz};
    char *pointers[3];
    // Holds the three names, one after the other with their terminators: 3 * 2 = 6 bytes. The
    // second name therefore starts at offset 2.
    char characters[6];
    DDS_PartitionQosPolicy back;
    DDS_PartitionQosPolicy_initialize(&back);
    ASSERT_EQ(DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(&back, &source, pointers, 3, 3, characters), 0);
    EXPECT_STREQ(DDS_StringSeq_get(&back.name, 0), "X");
    EXPECT_STREQ(DDS_StringSeq_get(&back.name, 2), "Z");
    EXPECT_EQ(DDS_StringSeq_get(&back.name, 1), characters + 2);
    // The loan has to be returned before the sequence can take the next one.
    DDS_StringSeq_unloan(&back.name);
    // Three names do not fit into two slots, which gives 1 where the successful call gave 0. The
    // sequence is unloaned after this call as well.
    EXPECT_EQ(DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(&back, &source, pointers, 2, 2, characters), 1);
    DDS_StringSeq_unloan(&back.name);

    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_PartitionQosPolicy_save(&ab.p, nullptr, c); }),
              "<partition>\n    <name>\n        <element>A</element>\n        <element>B</element>\n"
              "    </name>\n</partition>\n");
}

TEST(EntityName, ConsistencyConversionsAndCopy) {
    // Just at and just over the longest entity name the check accepts.
    const std::string n255(255, 'n'), n256(256, 'n');
    DDS_EntityNameQosPolicy name;
    DDS_EntityNameQosPolicy_initialize(&name);
    EXPECT_TRUE(DDS_EntityNameQosPolicy_is_consistentI(nullptr));
    name.name = OVXOsapiUtility_strDuplicate(n255.c_str());
    EXPECT_TRUE(DDS_EntityNameQosPolicy_is_consistentI(&name));

    PRESEntityNameQosPolicy core = {nullptr, nullptr};
    DDS_EntityNameQosPolicy back;
    DDS_EntityNameQosPolicy_initialize(&back);
    // Setup comes first so that core has buffers: the conversion then has a place for the name and
    // a role buffer to free.
    ASSERT_EQ(DDS_EntityNameQosPolicy_setup_presentation_policyI(&back, &core), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&name, &core), DDS_RETCODE_OK);
    EXPECT_EQ(core.role_name, nullptr);  // a NULL role name frees the core's buffer
    ASSERT_EQ(DDS_EntityNameQosPolicy_from_presentation_qos_policy(&back, &core), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&back, &name));

    ddsqos::freeString(&name.name);
    name.name = OVXOsapiUtility_strDuplicate(n256.c_str());
    EXPECT_FALSE(DDS_EntityNameQosPolicy_is_consistentI(&name));
    // The failed conversion leaves the earlier 255-character name in core, and the endpoint
    // property step further down reads it from there.
    EXPECT_EQ(DDS_EntityNameQosPolicy_to_presentation_qos_policy(&name, &core), DDS_RETCODE_ERROR);

    name.role_name = OVXOsapiUtility_strDuplicate("role&");
    // The base holds the shorter name and no role, so both fields differ and are written. The
    // caller chooses the outer tag, and saving does not apply the length limit.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_EntityNameQosPolicy_save("publication_name", &name, &back, c); }),
              "<publication_name>\n    <name>" + n256 +
                  "</name>\n    <role_name>role&amp;</role_name>\n"
                  "</publication_name>\n");

    // A name that cannot be copied fails the copy.
    DDS_EntityNameQosPolicy target;
    DDS_EntityNameQosPolicy_initialize(&target);
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_EntityNameQosPolicy_copy(&target, &name), nullptr);
    OVXOsapiHeap_failAfter(0);
    // The same target is used again, so a failed copy must leave it in a usable state. The
    // 256-character name is copied in full; the limit belongs to the consistency check and the
    // conversion.
    ASSERT_EQ(DDS_EntityNameQosPolicy_copy(&target, &name), &target);
    EXPECT_TRUE(DDS_EntityNameQosPolicy_equals(&target, &name));

    DDS_EntityNameQosPolicy_from_endpoint_property(&target, &core);
    EXPECT_STREQ(target.name, n255.c_str());
    // The role copied in before is dropped, because core has none.
    EXPECT_EQ(target.role_name, nullptr);

    // core's role buffer is already gone, so the name is what remains to be freed by hand.
    ddsqos::freeString(&core.name);
    DDS_EntityNameQosPolicy_finalize(&name);
    DDS_EntityNameQosPolicy_finalize(&back);
    DDS_EntityNameQosPolicy_finalize(&target);
}

TEST(TypePolicies, SupportConsistencyAndDispatch) {
    // Its address serves as an opaque pointer. The printed value changes from run to run, so the
    // text is checked in two parts around it.
    int plugin = 0;
    DDS_TypeSupportQosPolicy support = {&plugin, DDS_AUTO_CDR_PADDING};
    const std::string text = saved([&](OVXXMLSaveContext *c) { DDS_TypeSupportQosPolicy_save(&support, nullptr, c); });
    // Searching backwards from position 0 can match at the start alone, which makes this a
    // starts-with test.
    EXPECT_EQ(text.rfind("<type_support>\n    <!--\n    <plugin_data>", 0), 0u) << text;
    EXPECT_NE(text.find("</plugin_data>\n    -->\n    <cdr_padding_kind>DDS_AUTO_CDR_PADDING</cdr_padding_kind>\n"),
              std::string::npos);
    PRESTypeSupportQosPolicy coreSupport{};
    support.cdr_padding_kind = 3;
    LogCapture log;
    EXPECT_EQ(DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&support, &coreSupport), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("cdr_padding_kind (unknown kind)"));

    DDS_TypeConsistencyEnforcementQosPolicy tc = {DDS_AUTO_TYPE_COERCION, 1, 1, 0, 0, 0, 0};
    PRESTypeConsistencyEnforcementQosPolicy core{};
    // Automatic coercion is resolved by the last argument: true gives core kind 0, false gives 1.
    ASSERT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&tc, &core, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_EQ(core.kind, 0);
    ASSERT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&tc, &core, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(core.kind, 1);
    core.kind = 2;
    // Unlike the zeros and ones in tc, 7 shows that the flag arrived even though kind 2 makes the
    // call fail.
    core.ignore_member_names = 7;
    EXPECT_EQ(DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(&tc, &core),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(tc.ignore_member_names, 7);  // the flags are copied in every case
    EXPECT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_equals(nullptr, nullptr));

    DDS_TopicQueryDispatchQosPolicy d, e;
    DDS_TopicQueryDispatchQosPolicy_initialize(&d);
    DDS_TopicQueryDispatchQosPolicy_initialize(&e);
    EXPECT_EQ(DDS_TopicQueryDispatchQosPolicy_copy(&d, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    // Two nulls are unequal here, in contrast to the type consistency policy above.
    EXPECT_FALSE(DDS_TopicQueryDispatchQosPolicy_equals(nullptr, nullptr));
    // A duration is infinite when either part is 0x7fffffff, so these two compare equal although
    // their fields differ.
    d.publication_period = {0x7fffffff, 1};
    e.publication_period = {3, 0x7fffffff};
    EXPECT_TRUE(DDS_TopicQueryDispatchQosPolicy_equals(&d, &e));
    e.samples_per_period = 4;
    // The period is written although equality treats it as unchanged, so the save goes by the
    // fields themselves. It prints the 3 as stored and the infinite nanoseconds by name.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_TopicQueryDispatchQosPolicy_save(&e, &d, c); }),
              "<topic_query_dispatch>\n"
              "    <publication_period>\n        <sec>3</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
              "    </publication_period>\n    <samples_per_period>4</samples_per_period>\n"
              "</topic_query_dispatch>\n");
}

}  // namespace
