// The data-tag policy and its helper.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tests/infrastructure/property/PropertyTestSupport.h"

namespace {

// Follows one name through its whole life, so each step relies on the state left by the one before
// it.
TEST(DataTag, AddAssertRemoveLookup) {
    Tags tags;
    ASSERT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "team", "red"), DDS_RETCODE_OK);
    {
        // The inner block ends this capture before the second one below is created, so the
        // messages of the refused add stay apart from those of the bad-parameter calls.
        LogCapture log;
        EXPECT_EQ(DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "team", "blue"), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("ALREADY EXISTS"));
        EXPECT_TRUE(log.contains("Failed to add element"));
    }
    // Where add refuses a known name, assert overwrites its value: "red" becomes "blue" and the
    // count stays at 1.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_assert_tag(&tags.p, "team", "blue"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_DataTagQosPolicyHelper_lookup_tag(&tags.p, "team")->value, "blue");
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(&tags.p), 1);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_remove_tag(&tags.p, "team"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(&tags.p), 0);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_lookup_tag(&tags.p, "team"), nullptr);
    // Removing a name that is already gone is reported through the return code, not treated as
    // success.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_remove_tag(&tags.p, "team"), DDS_RETCODE_PRECONDITION_NOT_MET);

    LogCapture log;
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_add_tag(nullptr, "a", "b"), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_assert_tag(&tags.p, "a", nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ASSERT FAILURE: element"));
    // A null policy gives -1, which keeps it distinct from the 0 of an empty one.
    EXPECT_EQ(DDS_DataTagQosPolicyHelper_get_number_of_tags(nullptr), -1);
}

TEST(DataTag, CopyIsDeep) {
    Tags source;
    DDS_DataTagQosPolicyHelper_add_tag(&source.p, "a", "1");
    Tags copy;
    ASSERT_EQ(DDS_DataTags_copy(&copy.p, &source.p), &copy.p);
    EXPECT_TRUE(DDS_DataTagQosPolicy_equals(&copy.p, &source.p));
    // Changing the source after the copy shows that the two share no strings: the copy must still
    // read "1".
    DDS_DataTagQosPolicyHelper_assert_tag(&source.p, "a", "2");
    EXPECT_STREQ(DDS_DataTagQosPolicyHelper_lookup_tag(&copy.p, "a")->value, "1");
    LogCapture log;
    EXPECT_EQ(DDS_DataTags_copy(&copy.p, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: in"));
}

TEST(DataTag, ConsistencyCountsTerminatorsAndNamesTheLimit) {
    Tags tags;
    DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "abc", "de");  // 5 characters
    DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "fgh", "ij");  // 5 characters
    // Each tag costs its characters plus two terminators, 5 + 2 = 7, so two tags need 14. The
    // limit is inclusive: 14 passes and 13 fails.
    EXPECT_TRUE(DDS_DataTagQosPolicy_is_consistent(&tags.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 2, 14));
    LogCapture log;
    EXPECT_FALSE(DDS_DataTagQosPolicy_is_consistent(&tags.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 2, 13));
    EXPECT_TRUE(
        log.contains("cumulative string length of the data tags in the DataTag QoS policy and "
                     "DDS_DomainParticipantQos.resource_limits.writer_data_tag_string_max_length"));
    // The string limit of 100 is ample here, so only the count of 2 tags against a limit of 0 can
    // fail.
    EXPECT_FALSE(DDS_DataTagQosPolicy_is_consistent(&tags.p, DDS_PROPERTY_ENTITY_KIND_DATA_WRITER, 0, 100));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantQos.resource_limits.writer_data_tag_list_max_length"));
    // The entity kind decides which resource limit the message names, here the reader's instead of
    // the writer's.
    EXPECT_FALSE(DDS_DataTagQosPolicy_is_consistent(&tags.p, DDS_PROPERTY_ENTITY_KIND_DATA_READER, 1, 100));
    EXPECT_TRUE(log.contains("resource_limits.reader_data_tag_list_max_length"));
}

TEST(DataTag, SaveSkipsAnEqualBaseAndNeverRedacts) {
    Tags tags;
    // The property writer redacts a name such as ".password", whereas a data tag with that ending
    // is written out in clear.
    DDS_DataTagQosPolicyHelper_add_tag(&tags.p, "x.password", "shown");
    Tags base;
    DDS_DataTags_copy(&base.p, &tags.p);
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&tags.p, &base.p, c); }), "");
    const std::string text = saved([&](OVXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&tags.p, nullptr, c); });
    EXPECT_EQ(text,
              "<data_tags>\n"
              "    <tags>\n"
              "        <element>\n"
              "            <name>x.password</name>\n"
              "            <value>shown</value>\n"
              "        </element>\n"
              "    </tags>\n"
              "</data_tags>\n");
    Tags empty;
    // Without a base even an empty policy writes its outer element, but no inner tags element.
    EXPECT_EQ(saved([&](OVXXMLSaveContext *c) { DDS_DataTagQosPolicy_save(&empty.p, nullptr, c); }),
              "<data_tags>\n</data_tags>\n");
}

}  // namespace
