// Publication and subscription samples into the core's record of a remote
// endpoint: what each member becomes, and the samples that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock/NtpTime.h"
#include "src/ext/EndpointSampleConversion.h"
#include "support/LogCapture.h"

namespace {

// A sample initialized and finalized with the test; the names are given.
template <typename Sample, DDS_Boolean (*Init)(Sample *), void (*Fini)(Sample *)>
struct Owned {
    // The braces zero the C struct before Init runs, so no member holds an indeterminate value at
    // any point.
    Sample s{};
    Owned() {
        Init(&s);
        // strcpy writes into the buffers these members already point at, so Init has to come first
        // and the names have to fit what it allocated.
        std::strcpy(s.topic_name, "Orders");
        std::strcpy(s.type_name, "Order");
    }
    // Fini releases whatever hangs off the sample at that moment. A test may therefore attach
    // strings made with DDS_String_dup and leave them, but must detach any pointer the sample does
    // not own.
    ~Owned() { Fini(&s); }
};
using Subscription = Owned<DDS_SubscriptionBuiltinTopicData, DDS_SubscriptionBuiltinTopicData_initialize,
                           DDS_SubscriptionBuiltinTopicData_finalize>;
using Publication = Owned<DDS_PublicationBuiltinTopicData, DDS_PublicationBuiltinTopicData_initialize,
                          DDS_PublicationBuiltinTopicData_finalize>;

bool convert(const DDS_SubscriptionBuiltinTopicData &s, PRESPsRemoteEndpointRecord &r) {
    const bool done = DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool(&s, &r) != DDS_BOOLEAN_FALSE;
    return done;
}

// ASSERT_TRUE returns from this helper alone, not from the calling test: if the length cannot be
// set, the test goes on with the sequence as it was. It also forces the helper to return void.
void setStrings(DDS_StringSeq *seq, const std::vector<const char *> &values) {
    ASSERT_TRUE(DDS_StringSeq_set_length(seq, static_cast<DDS_Long>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The slot's old string is released before the duplicate takes its place, otherwise it
        // would leak. The duplicate belongs to the sequence and goes away with the sample.
        DDS_String_free(*DDS_StringSeq_get_reference(seq, static_cast<DDS_Long>(i)));
        *DDS_StringSeq_get_reference(seq, static_cast<DDS_Long>(i)) = DDS_String_dup(values[i]);
    }
}

TEST(EndpointSampleConversion, ASubscriptionKeepsItsMembersAndFilterParameters) {
    Subscription sub;
    // The last word of a key is what the record carries as an object id: 0x107 comes back as
    // guid.objectId, and 0x109 from the subscriber key as groupObjectId.
    sub.s.key = DDS_BuiltinTopicKey_t{{1, 2, 3, 0x107}};
    sub.s.subscriber_key = DDS_BuiltinTopicKey_t{{1, 2, 3, 0x109}};
    setStrings(&sub.s.partition.name, {"A", "B*"});
    DDS_ContentFilterProperty_t &cf = sub.s.content_filter_property;
    cf.content_filter_topic_name = DDS_String_dup("Big");
    cf.related_topic_name = DDS_String_dup("Orders");
    cf.filter_class_name = DDS_String_dup("DDSSQL");
    // Three placeholders, %0 to %2, go with the three parameters set below; the last of these is
    // empty, to show that it is not dropped.
    cf.filter_expression = DDS_String_dup("x > %0 and y = %1 or z = %2");
    setStrings(&cf.expression_parameters, {"a", "bb", ""});
    sub.s.time_based_filter.minimum_separation = DDS_Duration_t{1, 500000000};
    // 255 characters is the longest name accepted; the refusal table further down tries 256.
    sub.s.subscription_name.name = DDS_String_dup(std::string(255, 'n').c_str());

    PRESPsRemoteEndpointRecord r;
    ASSERT_TRUE(convert(sub.s, r));
    EXPECT_FALSE(r.isWriter);
    EXPECT_EQ(r.guid.objectId, 0x107u);
    EXPECT_EQ(r.groupObjectId, 0x109u);
    EXPECT_EQ(r.topicName, "Orders");
    EXPECT_EQ(r.typeName, "Order");
    EXPECT_EQ(r.partitions, (std::vector<std::string>{"A", "B*"}));
    EXPECT_TRUE(r.hasContentFilter);
    EXPECT_EQ(r.contentFilterTopicName, "Big");
    EXPECT_EQ(r.filterExpression, "x > %0 and y = %1 or z = %2");
    // The parameters come back as they were given, the empty one included.
    EXPECT_EQ(r.filterParameters, (std::vector<std::string>{"a", "bb", ""}));
    EXPECT_EQ(r.timeBasedFilter.sec, 1);
    // The record keeps fractions of a second in NTP form, so the 500000000 ns are put through the
    // clock's own conversion before they are compared.
    EXPECT_EQ(r.timeBasedFilter.frac, OVXNtpTime_fractionFromNanosec(500000000));
    EXPECT_TRUE(r.hasName);
    EXPECT_EQ(r.name.size(), 255u);
    EXPECT_FALSE(r.hasRoleName);

    // An infinite separation stays infinite.
    sub.s.time_based_filter.minimum_separation = DDS_DURATION_INFINITE;
    // The record still holds the first conversion's results here, so this call also shows that a
    // record can be filled again without a release in between.
    ASSERT_TRUE(convert(sub.s, r));
    EXPECT_EQ(r.timeBasedFilter.sec, OVX_NTP_TIME_INFINITE.sec);
    EXPECT_EQ(r.timeBasedFilter.frac, OVX_NTP_TIME_INFINITE.frac);

    // The release acts on the record alone. The sample keeps its own strings, which the Owned
    // destructor finalizes afterwards.
    DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&r);
    EXPECT_TRUE(r.filterParameters.empty());
    EXPECT_TRUE(r.topicName.empty());
}

TEST(EndpointSampleConversion, ASampleWithoutFilterStringsHasNoFilter) {
    Subscription sub;
    PRESPsRemoteEndpointRecord r;
    // Having no filter at all is a valid sample. It is the half-filled filter that gets refused,
    // as the first two rows of kRefusals show.
    ASSERT_TRUE(convert(sub.s, r));
    EXPECT_FALSE(r.hasContentFilter);
    EXPECT_TRUE(r.filterParameters.empty());
}

// Samples the conversion refuses, each with its message.
struct Refusal {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; they reach the sample
    // through their argument alone.
    void (*spoil)(DDS_SubscriptionBuiltinTopicData *);
    const char *message;
};

// Each row is applied to a fresh sample that would convert if left alone, so the refusal can be
// put down to that one change.
const Refusal kRefusals[] = {
    {"expression without topic",
     [](DDS_SubscriptionBuiltinTopicData *s) { s->content_filter_property.filter_expression = DDS_String_dup("x"); },
     "NULL content_filter_topic_name"},
    {"topic without class",
     [](DDS_SubscriptionBuiltinTopicData *s) {
         // Both topic names are filled in so that the missing filter class is what remains to
         // complain about.
         s->content_filter_property.content_filter_topic_name = DDS_String_dup("F");
         s->content_filter_property.related_topic_name = DDS_String_dup("Orders");
     },
     "NULL filter_class_name"},
    {"long name",
     [](DDS_SubscriptionBuiltinTopicData *s) {
         // One character over the 255 that the first test converts successfully.
         s->subscription_name.name = DDS_String_dup(std::string(256, 'n').c_str());
     },
     "subscription name exceeds max length"},
    {"long role name",
     [](DDS_SubscriptionBuiltinTopicData *s) {
         s->subscription_name.role_name = DDS_String_dup(std::string(256, 'r').c_str());
     },
     "subscription role_name exceeds max length"},
    {"seventeen unicast locators",
     [](DDS_SubscriptionBuiltinTopicData *s) { DDS_LocatorSeq_set_length(&s->unicast_locators, 17); },
     "unicast locator"},
    {"five multicast locators",
     [](DDS_SubscriptionBuiltinTopicData *s) { DDS_LocatorSeq_set_length(&s->multicast_locators, 5); },
     "multicast locator"},
    {"no topic name",
     [](DDS_SubscriptionBuiltinTopicData *s) {
         // The string is freed before the pointer is cleared, since Fini could no longer find it
         // afterwards.
         DDS_String_free(s->topic_name);
         s->topic_name = nullptr;
     },
     "NULL topic name"},
};

TEST(EndpointSampleConversion, RefusedSamplesSayWhyAndReleaseCleanly) {
    for (const Refusal &c : kRefusals) {
        SCOPED_TRACE(c.name);
        Subscription sub;
        c.spoil(&sub.s);
        PRESPsRemoteEndpointRecord r;
        // The capture has to exist before the conversion runs, because the refusal's message is
        // logged during that call.
        LogCapture log;
        EXPECT_FALSE(convert(sub.s, r));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
        // A refused conversion may stop partway, so the release has to cope with a record in
        // whatever state the failure left it.
        DDS_SubscriptionBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&r);
    }
}

TEST(EndpointSampleConversion, APublicationWithATypeObjectIsRefused) {
    Publication pub;
    PRESPsRemoteEndpointRecord r;
    // Without a locator filter the record has none; the writer's members
    // come across.
    pub.s.ownership_strength.value = 7;
    pub.s.lifespan.duration = DDS_Duration_t{2, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&pub.s, &r));
    EXPECT_TRUE(r.isWriter);
    EXPECT_EQ(r.ownershipStrength, 7);
    EXPECT_EQ(r.lifespan.sec, 2);

    // Never read: the conversion refuses before it looks at the object.
    pub.s.type_object = reinterpret_cast<DDS_TypeObject *>(&r);
    LogCapture log;
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(&pub.s, &r));
    EXPECT_TRUE(log.contains("type object not supported in discovery plugins"));
    // The pointer really refers to the record, so it must be cleared before the Owned destructor
    // hands the sample to Fini, which would take it for a type object.
    pub.s.type_object = nullptr;
    DDS_PublicationBuiltinTopicDataReverseTransform_NoPool_free_allocated_buffers(&r);
    // Releasing empties the strings but leaves plain members such as isWriter as they were.
    EXPECT_TRUE(r.isWriter);
    EXPECT_TRUE(r.topicName.empty());

    // A null sample is refused through the return value, not dereferenced.
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataReverseTransform_NoPool(nullptr, &r));
}

}  // namespace
