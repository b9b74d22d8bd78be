// The SQL filter's compiler settings from a participant's properties.
#include <gtest/gtest.h>

#include "src/sqlfilter/SqlFilter.h"
#include "support/LogCapture.h"

namespace {

// Turns name/value properties into the SQL filter's generator settings and checks the values that
// come out, with properties present, malformed or without a policy at all. The fixture keeps one
// policy alive from SetUp to TearDown, and tests add to it through set before they call the
// conversion. qos_ starts uninitialized, so an expected default must have been written by the call
// under test.
class GeneratorQos : public ::testing::Test {
protected:
    void SetUp() override { DDS_PropertyQosPolicy_initialize(&policy_); }
    void TearDown() override { DDS_PropertyQosPolicy_finalize(&policy_); }
    void set(const char *name, const char *value) {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy_, name, value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    }
    DDS_PropertyQosPolicy policy_;
    DDS_SqlFilterGeneratorQos qos_;
};

TEST_F(GeneratorQos, DefaultsAndProperties) {
    ASSERT_TRUE(DDS_SqlFilterGeneratorQos_from_propertiesI(&qos_, &policy_));
    EXPECT_EQ(qos_.min_buffer_size, 32768);
    EXPECT_EQ(qos_.trim_to_size, 0);
    EXPECT_EQ(qos_.assignability[1], 1);
    EXPECT_EQ(qos_.symbol_lookup, &DDS_SqlFilter_symbol_lookup);
    set("dds.content_filter.sql.deserialized_sample.min_buffer_size", "1024");
    set("dds.content_filter.sql.deserialized_sample.trim_to_size", "YES");
    set("dds.sample_assignability.accept_unknown_union_discriminator", "2");
    // Fills the same qos_ again, so the results of the first call must be overwritten: 32768
    // becomes 1024, and assignability[1] goes from its default 1 to 2.
    ASSERT_TRUE(DDS_SqlFilterGeneratorQos_from_propertiesI(&qos_, &policy_));
    EXPECT_EQ(qos_.min_buffer_size, 1024);
    EXPECT_EQ(qos_.trim_to_size, 1);
    EXPECT_EQ(qos_.assignability[0], 1);
    EXPECT_EQ(qos_.assignability[1], 2);
}

TEST_F(GeneratorQos, BufferSizeThatIsNoNumberFails) {
    set("dds.content_filter.sql.deserialized_sample.min_buffer_size", "abc");
    LogCapture log;
    EXPECT_FALSE(DDS_SqlFilterGeneratorQos_from_propertiesI(&qos_, &policy_));
    EXPECT_TRUE(log.contains("Error reading property dds.content_filter.sql.deserialized_sample.min_buffer_size"));
}

TEST_F(GeneratorQos, WithoutPolicyTheDefaultsStay) {
    LogCapture log;
    // A null policy is logged but is no failure: the call still returns true.
    ASSERT_TRUE(DDS_SqlFilterGeneratorQos_from_propertiesI(&qos_, nullptr));
    EXPECT_EQ(qos_.assignability[0], 0);
    EXPECT_TRUE(log.contains("Provided policy does not exist."));
}

}  // namespace
