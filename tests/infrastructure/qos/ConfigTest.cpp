/*
 * Checks policies that configure the middleware itself: protocol settings, profile sources,
 * logging and participant creation parameters. The save tests compare the XML text of a policy
 * with and without a base, where an empty string means nothing had to be written. The copy tests
 * compare string pointers as well as contents, to tell an owned duplicate from a shared string.
 * The last test adds string fields that may hold a constant sentinel, and arms the heap to fail so
 * that a copy stops with an error.
 */
#include <gtest/gtest.h>

#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/qos/QosPolicyEngine.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/qos/QosTestSupport.h"

namespace {

using ddsqos::freeString;

TEST(ProtocolPolicies, HiddenSaves) {
    DDS_PublisherProtocolQosPolicy off = {DDS_BOOLEAN_FALSE}, on = {DDS_BOOLEAN_TRUE};
    // Fixes the fourth save argument so that the cases vary in value, base and the hidden flag. A
    // false value without a base is written just when the flag is set, a true value is written
    // either way, and an equal base suppresses the output even with the flag.
    auto publisher = [](const DDS_PublisherProtocolQosPolicy *self, const DDS_PublisherProtocolQosPolicy *base,
                        bool hidden) {
        return saved([&](OVXXMLSaveContext *c) {
            DDS_PublisherProtocolQosPolicy_save(self, base, DDS_BOOLEAN_TRUE, hidden, c);
        });
    };
    EXPECT_EQ(publisher(&off, nullptr, false), "");
    EXPECT_EQ(publisher(&off, nullptr, true),
              "<!--\n<protocol>\n    <vendor_specific_entity>false</vendor_specific_entity>\n</protocol>\n-->\n");
    EXPECT_EQ(publisher(&on, nullptr, false),
              "<!--\n<protocol>\n    <vendor_specific_entity>true</vendor_specific_entity>\n</protocol>\n-->\n");
    EXPECT_EQ(publisher(&on, &on, true), "");

    DDS_SubscriberProtocolQosPolicy sub = {DDS_BOOLEAN_TRUE};
    // Looks for the element alone, so this holds whether or not the block is wrapped in an XML
    // comment.
    EXPECT_NE(saved([&](OVXXMLSaveContext *c) {
                  DDS_SubscriberProtocolQosPolicy_save(&sub, nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, c);
              }).find("<vendor_specific_entity>true"),
              std::string::npos);

    DDS_DomainParticipantProtocolQosPolicy participant = {DDS_BOOLEAN_FALSE}, pBase = {DDS_BOOLEAN_TRUE};
    // False is written here because it differs from the base's true; this save takes no hidden
    // flag.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) {
                  DDS_DomainParticipantProtocolQosPolicy_save(&participant, &pBase, DDS_BOOLEAN_TRUE, c);
              }),
              "<!--\n<protocol>\n    <vendor_specific_entity>false</vendor_specific_entity>\n</protocol>\n-->\n");
    EXPECT_TRUE(DDS_DomainParticipantProtocolQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_DomainParticipantProtocolQosPolicy_equals(&participant, &pBase));
}

TEST(ProfilePolicy, FamilyAndCommentedSave) {
    DDS_ProfileQosPolicy p, q;
    DDS_ProfileQosPolicy_initialize(&p);
    DDS_ProfileQosPolicy_initialize(&q);
    const char *urls[] = {"file://a.xml", "str://\"<dds/>\""};
    DDS_StringSeq_from_array(&p.url_profile, const_cast<char **>(urls), 2);
    p.ignore_resource_profile = DDS_BOOLEAN_TRUE;
    // q is freshly initialized, so the two fields changed in p are what appears. The quotes and
    // angle brackets of the second URL must come out escaped.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_ProfileQosPolicy_save(&p, &q, DDS_BOOLEAN_TRUE, c); }),
              "<!--\n<profile>\n"
              "    <url_profile>\n        <element>file://a.xml</element>\n"
              "        <element>str://&quot;&lt;dds/&gt;&quot;</element>\n    </url_profile>\n"
              "    <ignore_resource_profile>true</ignore_resource_profile>\n"
              "</profile>\n-->\n");
    ASSERT_EQ(DDS_ProfileQosPolicy_copy(&q, &p), &q);
    EXPECT_TRUE(DDS_ProfileQosPolicy_equals(&p, &q));
    // With nothing to write, the comment markers are left out too.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_ProfileQosPolicy_save(&p, &q, DDS_BOOLEAN_TRUE, c); }), "");
    DDS_ProfileQosPolicy_finalize(&p);
    DDS_ProfileQosPolicy_finalize(&q);
}

TEST(LoggingPolicy, SaveWritesWhatDiffers) {
    DDS_LoggingQosPolicy p, base;
    DDS_LoggingQosPolicy_initialize(&p);
    DDS_LoggingQosPolicy_initialize(&base);
    // Defaults are written when there is no base, but there is no output_file element, since no
    // file name has been set.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&p, nullptr, c); }),
              "<logging>\n"
              "    <verbosity>ERROR</verbosity>\n"
              "    <category>ALL</category>\n"
              "    <print_format>DEFAULT</print_format>\n"
              "    <max_bytes_per_file>-1</max_bytes_per_file>\n"
              "    <max_files>-1</max_files>\n"
              "</logging>\n");

    // Another file name than the base's is written.
    p.output_file = OVXOsapiUtility_strDuplicate("mine.log");
    // Both names are heap duplicates because finalize releases them below.
    base.output_file = OVXOsapiUtility_strDuplicate("theirs.log");
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&p, &base, c); }),
              "<logging>\n    <output_file>mine.log</output_file>\n</logging>\n");

    // A value outside its table has no name and is not written.
    DDS_LoggingQosPolicy q;
    DDS_LoggingQosPolicy_initialize(&q);
    // Searching for the bare word afterwards covers the opening and the closing tag at once.
    q.verbosity = 1;
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_LoggingQoSPolicy_save(&q, nullptr, c); }).find("verbosity"),
              std::string::npos);

    // q goes in with an odd verbosity and no file name, so equality afterwards shows that both
    // were overwritten.
    ASSERT_EQ(DDS_LoggingQosPolicy_copy(&q, &p), &q);
    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(&q, &p));
    // Separate buffers let p and q be finalized independently.
    EXPECT_NE(q.output_file, p.output_file);
    DDS_LoggingQosPolicy_finalize(&p);
    DDS_LoggingQosPolicy_finalize(&q);
    DDS_LoggingQosPolicy_finalize(&base);
    // Finalize also clears the pointer, so no stale address stays behind.
    EXPECT_EQ(p.output_file, nullptr);
}

TEST(ConfigParams, SentinelsAndCopies) {
    DDS_DomainParticipantConfigParams_t a, b;
    DDS_DomainParticipantConfigParams_t_initialize(&a);
    DDS_DomainParticipantConfigParams_t_initialize(&b);
    EXPECT_EQ(a.domain_id, -1);
    EXPECT_STREQ(a.participant_name, DDS_ENTITY_NAME_USE_XML_CONFIG);
    // Compares addresses: initialize stores a duplicate with the sentinel's text, which the field
    // owns and which must be freed.
    EXPECT_NE(a.participant_name, DDS_ENTITY_NAME_USE_XML_CONFIG);
    EXPECT_STREQ(a.domain_entity_qos_profile_name, DDS_QOS_ELEMENT_NAME_USE_XML_CONFIG);
    EXPECT_TRUE(DDS_DomainParticipantConfigParams_t_equals(&a, &b));

    {
        LogCapture log;
        // Copying onto itself is refused with a null result, not treated as a successful no-op.
        EXPECT_EQ(DDS_DomainParticipantConfigParams_t_copy(&a, &a), nullptr);
        EXPECT_TRUE(log.contains("self and src cannot be the same pointer"));
    }

    // A field holding a sentinel pointer is never freed, and is replaced
    // by a copy when overwritten.
    OVXOsapiHeap_freeString(b.participant_name);
    // The duplicate made by initialize had to be freed first, because this assignment drops the
    // pointer to it.
    b.participant_name = const_cast<char *>(DDS_ENTITY_NAME_USE_XML_CONFIG);
    a.domain_id = 7;
    ASSERT_EQ(DDS_DomainParticipantConfigParams_t_copy(&b, &a), &b);
    EXPECT_NE(b.participant_name, DDS_ENTITY_NAME_USE_XML_CONFIG);
    EXPECT_TRUE(DDS_DomainParticipantConfigParams_t_equals(&a, &b));

    // A string that cannot be copied fails the copy; the others are copied.
    freeString(&a.participant_qos_library_name);
    // Longer than the name b holds, so copying it needs a new buffer and runs into the armed heap
    // below.
    a.participant_qos_library_name = OVXOsapiUtility_strDuplicate("a much longer library name than before");
    a.domain_id = 9;
    LogCapture log;
    // Armed right before the copy and disarmed with 0 right after, so that no other allocation is
    // affected.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_DomainParticipantConfigParams_t_copy(&b, &a), nullptr);
    OVXOsapiHeap_failAfter(0);
    // The new domain id has arrived although the copy returned null: after a failure the
    // destination is partly updated, not rolled back.
    EXPECT_EQ(b.domain_id, 9);
    EXPECT_TRUE(log.contains("Failed to copy participant_qos_library_name"));

    DDS_DomainParticipantConfigParams_t_finalize(&a);
    freeString(&b.participant_name);
    // Puts the constant back to show that finalize skips it: the sentinel pointer stays in place,
    // while the owned library name is freed and set to null.
    b.participant_name = const_cast<char *>(DDS_ENTITY_NAME_USE_XML_CONFIG);
    DDS_DomainParticipantConfigParams_t_finalize(&b);
    EXPECT_EQ(b.participant_name, DDS_ENTITY_NAME_USE_XML_CONFIG);
    EXPECT_EQ(b.participant_qos_library_name, nullptr);
}

}  // namespace
