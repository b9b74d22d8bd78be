// The publication and subscription samples as values: their initial
// members, the copy (names into the sample's own buffers, the type object
// made from the cloned type code), finalize and the printer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "builtin/PrintLines.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_builtin_topic_data.h"
#include "dds_c/dds_c_string.h"
#include "support/LogCapture.h"

namespace {

// The operations of one sample type.
template <typename D>
struct Ops;

// Gives the typed tests one set of names for the C functions of the publication sample. Both
// specializations need the same members, because the test bodies are compiled once against each.
template <>
struct Ops<DDS_PublicationBuiltinTopicData> {
    static constexpr auto initialize = DDS_PublicationBuiltinTopicData_initialize;
    // Leaves topic_name and type_name NULL instead of giving them buffers.
    static constexpr auto initializeNoStrings = DDS_PublicationBuiltinTopicData_initialize_no_string_allocI;
    static constexpr auto finalize = DDS_PublicationBuiltinTopicData_finalize;
    static constexpr auto copy = DDS_PublicationBuiltinTopicData_copy;
    static constexpr auto print = DDS_PublicationBuiltinTopicDataPluginSupport_print_data;
    static constexpr auto create = DDS_PublicationBuiltinTopicDataPluginSupport_create_data;
    static constexpr auto destroy = DDS_PublicationBuiltinTopicDataPluginSupport_destroy_data;
    // The entity name sits in a member that is called differently in the two types; this accessor
    // hides that.
    static DDS_EntityNameQosPolicy &name(DDS_PublicationBuiltinTopicData &d) { return d.publication_name; }
};

template <>
struct Ops<DDS_SubscriptionBuiltinTopicData> {
    static constexpr auto initialize = DDS_SubscriptionBuiltinTopicData_initialize;
    static constexpr auto initializeNoStrings = DDS_SubscriptionBuiltinTopicData_initialize_no_string_allocI;
    static constexpr auto finalize = DDS_SubscriptionBuiltinTopicData_finalize;
    static constexpr auto copy = DDS_SubscriptionBuiltinTopicData_copy;
    static constexpr auto print = DDS_SubscriptionBuiltinTopicDataPluginSupport_print_data;
    static constexpr auto create = DDS_SubscriptionBuiltinTopicDataPluginSupport_create_data;
    static constexpr auto destroy = DDS_SubscriptionBuiltinTopicDataPluginSupport_destroy_data;
    static DDS_EntityNameQosPolicy &name(DDS_SubscriptionBuiltinTopicData &d) { return d.subscription_name; }
};

// Holds two initialized samples, used mostly as source a_ and destination b_. Both are finalized
// after each test, so a test that finalizes one itself must initialize it again or leave it in a
// state that finalize accepts.
template <typename D>
class EndpointDataTest : public ::testing::Test {
protected:
    using O = Ops<D>;
    void SetUp() override {
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(O::initialize(&a_));
        ASSERT_TRUE(O::initialize(&b_));
    }
    void TearDown() override {
        O::finalize(&a_);
        O::finalize(&b_);
    }
    D a_;
    D b_;
};

using Types = ::testing::Types<DDS_PublicationBuiltinTopicData, DDS_SubscriptionBuiltinTopicData>;
// Every TYPED_TEST below runs once for publications and once for subscriptions.
TYPED_TEST_SUITE(EndpointDataTest, Types);

// Makes a struct type code named "Shape" with one long member, "size". Ownership passes to the
// caller; the tests hand it to a sample, whose finalize releases it.
DDS_TypeCode *stringStruct() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory_get_instance(), "Shape", nullptr, &ex);
    DDS_TypeCode_add_member(tc, "size", DDS_TYPECODE_MEMBER_ID_AUTO, &DDS_g_tc_long, 0, &ex);
    return tc;
}

TYPED_TEST(EndpointDataTest, StartsWithTheDefaults) {
    // The this-> is required: a_ comes from a base class that depends on the template parameter.
    TypeParam &d = this->a_;
    ASSERT_NE(d.topic_name, nullptr);
    EXPECT_STREQ(d.topic_name, "");
    EXPECT_EQ(d.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    // In nanoseconds, which makes 0.1 s.
    EXPECT_EQ(d.reliability.max_blocking_time.nanosec, 100000000u);
    EXPECT_EQ(d.destination_order.source_timestamp_tolerance.sec, 30);
    EXPECT_EQ(d.liveliness.assertions_per_lease_duration, 3);
    EXPECT_TRUE(d.presentation.drop_incomplete_coherent_set);
    EXPECT_EQ(d.type_code, nullptr);
    EXPECT_EQ(d.type_object, nullptr);
    EXPECT_EQ(DDS_StringSeq_get_length(&d.partition.name), 0);
    EXPECT_EQ(std::memcmp(&d.virtual_guid, &DDS_GUID_UNKNOWN, sizeof d.virtual_guid), 0);
    // The branch not taken is discarded at compile time, so each one may name members that only
    // its own type has.
    if constexpr (std::is_same_v<TypeParam, DDS_SubscriptionBuiltinTopicData>) {
        EXPECT_EQ(d.max_samples_per_remote_writer, 1);
        EXPECT_EQ(d.content_filter_property.filter_expression, nullptr);
    } else {
        EXPECT_EQ(d.opaque_endpoint_value, 1);
        EXPECT_EQ(d.durability_service.history_depth, 1);
    }
    TypeParam bare;
    Ops<TypeParam>::initializeNoStrings(&bare);
    EXPECT_EQ(bare.topic_name, nullptr);
    EXPECT_EQ(bare.type_name, nullptr);
    // Finalize has to cope with a sample whose name buffers were never allocated.
    Ops<TypeParam>::finalize(&bare);
}

TYPED_TEST(EndpointDataTest, CopiesNamesIntoItsOwnBuffersUpTo255Characters) {
    using O = Ops<TypeParam>;
    TypeParam &src = this->a_;
    TypeParam &dst = this->b_;
    // With its terminator this takes 256 bytes, the most a name buffer has to hold.
    const std::string longest(255, 'x');
    // Writes into the buffer that initialize allocated, so the text must not be longer than 255
    // characters.
    std::strcpy(src.topic_name, longest.c_str());
    std::strcpy(src.type_name, "T");
    O::name(src).name = DDS_String_dup("named");
    DDS_StringSeq_ensure_length(&src.partition.name, 1, 1);
    *DDS_StringSeq_get_reference(&src.partition.name, 0) = DDS_String_dup("P");
    // Kept to prove that copy writes into the existing buffer and does not replace it with a new
    // string.
    char *buffer = dst.topic_name;
    ASSERT_TRUE(O::copy(&dst, &src));
    EXPECT_EQ(dst.topic_name, buffer);
    EXPECT_EQ(std::string(dst.topic_name), longest);
    EXPECT_STREQ(O::name(dst).name, "named");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&dst.partition.name, 0), "P");

    // A name of 256 characters does not fit the destination's buffer.
    const std::string tooLong(256, 'y');
    // The source's own buffer cannot take 256 characters, so it is exchanged for a heap string of
    // the right size, which finalize frees later.
    DDS_String_free(src.topic_name);
    src.topic_name = DDS_String_dup(tooLong.c_str());
    {
        LogCapture log;
        EXPECT_FALSE(O::copy(&dst, &src));
        EXPECT_TRUE(log.contains("topic_name"));
    }
    // Nor into a sample that has no buffers.
    TypeParam bare;
    O::initializeNoStrings(&bare);
    // A short name again, so the failure that follows is caused by the missing destination buffer
    // and not by the length.
    std::strcpy(src.topic_name, "t");
    {
        LogCapture log;
        EXPECT_FALSE(O::copy(&bare, &src));
        EXPECT_TRUE(log.contains("topic_name"));
    }
    O::finalize(&bare);
}

TYPED_TEST(EndpointDataTest, CopyMakesTheTypeObjectFromTheClonedTypeCode) {
    using O = Ops<TypeParam>;
    TypeParam &src = this->a_;
    TypeParam &dst = this->b_;
    src.type_code = stringStruct();
    ASSERT_NE(src.type_code, nullptr);
    src.type_object = DDS_TypeObject_create_from_typecode(src.type_code);
    ASSERT_NE(src.type_object, nullptr);
    ASSERT_TRUE(O::copy(&dst, &src));
    ASSERT_NE(dst.type_code, nullptr);
    // A different pointer proves a deep copy; sharing it would make both samples free the same
    // type code.
    EXPECT_NE(dst.type_code, src.type_code);
    ASSERT_NE(dst.type_object, nullptr);
    EXPECT_TRUE(DDS_TypeObject_equal(dst.type_object, src.type_object));

    // A type object without a type code is copied too.
    DDS_TypeObject *alone = src.type_object;
    // Takes the object out of the sample, so the finalize that follows does not free it. It is
    // handed back to the fresh source below.
    src.type_object = nullptr;
    O::finalize(&src);
    ASSERT_TRUE(O::initialize(&src));
    src.type_object = alone;
    ASSERT_TRUE(O::copy(&dst, &src));
    // The destination still held the type code of the first copy; copying must remove it and not
    // just skip the member.
    EXPECT_EQ(dst.type_code, nullptr);
    ASSERT_NE(dst.type_object, nullptr);
    EXPECT_NE(dst.type_object, src.type_object);
    EXPECT_TRUE(DDS_TypeObject_equal(dst.type_object, src.type_object));

    // From a source without a type code the destination keeps none.
    O::finalize(&src);
    ASSERT_TRUE(O::initialize(&src));
    ASSERT_TRUE(O::copy(&dst, &src));
    EXPECT_EQ(dst.type_code, nullptr);
    EXPECT_EQ(dst.type_object, nullptr);

    // finalize leaves nothing behind.
    dst.type_code = stringStruct();
    O::name(dst).role_name = DDS_String_dup("role");
    O::finalize(&dst);
    EXPECT_EQ(dst.topic_name, nullptr);
    EXPECT_EQ(dst.type_name, nullptr);
    EXPECT_EQ(dst.type_code, nullptr);
    EXPECT_EQ(O::name(dst).role_name, nullptr);
    // A maximum of 0 means the sequence holds no buffer any more.
    EXPECT_EQ(DDS_LocatorSeq_get_maximum(&dst.unicast_locators), 0);
    // TearDown finalizes this sample again, so it is brought back to a normal state.
    ASSERT_TRUE(O::initialize(&dst));
}

TYPED_TEST(EndpointDataTest, PrintsItsMembersButNotTheOpaqueOnes) {
    using O = Ops<TypeParam>;
    std::strcpy(this->a_.topic_name, "Shapes");
    const std::string text = printed([&] { O::print(&this->a_, "sample", 0); });
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("sample:\n", 0), 0u) << text;
    EXPECT_NE(text.find("topic_name: \"Shapes\""), std::string::npos) << text;
    EXPECT_NE(text.find("type_code: NULL\n"), std::string::npos) << text;
    EXPECT_NE(text.find("virtual guid"), std::string::npos);
    EXPECT_EQ(text.find("opaque"), std::string::npos);
    // No "service:" heading (the durability service's members do not count).
    std::istringstream lines(text);
    // Leading blanks are cut before comparing: "   service:" becomes "service:", while
    // "durability_service:" stays different. A line without any other character is taken from
    // position 0, because npos would make substr throw.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ')),
                  "service:");
    }
}

TYPED_TEST(EndpointDataTest, HeapSamplesAndNullArguments) {
    using O = Ops<TypeParam>;
    TypeParam *heap = O::create();
    ASSERT_NE(heap, nullptr);
    // A sample from create is ready for use as it has its name buffers; it goes back through
    // destroy, not through finalize alone.
    EXPECT_NE(heap->topic_name, nullptr);
    O::destroy(heap);

    LogCapture log;
    EXPECT_FALSE(O::initialize(nullptr));
    EXPECT_FALSE(O::copy(&this->a_, nullptr));
    EXPECT_TRUE(log.contains("src"));
    O::finalize(nullptr);
    // Taken before the allocation failure is set up. A create that fails must return NULL and give
    // back whatever it had already allocated, so the count has to be the same afterwards.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(O::create(), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

}  // namespace
