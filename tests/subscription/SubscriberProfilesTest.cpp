// The subscriber's profile operations, and creation and QoS changes from a
// profile, over a participant whose QoS provider holds no document: names
// resolve as documented, then no profile is found and nothing is made or
// changed.
#include "subscription/KeyedReaderFixture.h"

#include <functional>

#include "support/LogCapture.h"

namespace {

using SubscriberProfilesTest = KeyedReaderFixture;

// Checks what the calls that take a library and profile name return and log when no such profile
// exists, and how topic QoS is laid over reader QoS. The first test shows that default names start
// out null, that clearing them succeeds and that setting an unknown name fails. The second runs a
// table of calls against a table of name pairs, each call wrapped in a closure that turns its own
// form of failure, an error code or a null entity, into true. The last test works on plain QoS
// values and needs no profile.
TEST_F(SubscriberProfilesTest, DefaultNamesAreTheParticipantsAndCanOnlyBeCleared) {
    EXPECT_EQ(DDS_Subscriber_get_default_library(subscriber_), nullptr);
    EXPECT_EQ(DDS_Subscriber_get_default_profile(subscriber_), nullptr);
    EXPECT_EQ(DDS_Subscriber_get_default_profile_library(subscriber_), nullptr);
    EXPECT_EQ(DDS_Subscriber_set_default_library(subscriber_, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_set_default_profile(subscriber_, nullptr, nullptr), DDS_RETCODE_OK);
    // Capturing starts after the calls that should succeed, so the messages looked for come from
    // the refused names.
    LogCapture log;
    EXPECT_EQ(DDS_Subscriber_set_default_library(subscriber_, "Lib"), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile library 'Lib' not found"));
    EXPECT_EQ(DDS_Subscriber_set_default_profile(subscriber_, "Lib", "P"), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile 'Lib::P' not found"));
    EXPECT_EQ(DDS_Subscriber_get_default_library(nullptr), nullptr);
}

// Each operation is tried with three pairs of names and then once with a null argument, which must
// be reported as a bad parameter and not as a missing profile.
TEST_F(SubscriberProfilesTest, EveryOperationWithAProfileFindsNone) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_TopicDescription *description = DDS_Topic_as_topicdescription(topic_);
    struct Case {
        const char *what;
        std::function<bool(const char *, const char *)> call;  // true: refused as it should be
        // Passes null for the object the call works on, except in reader creation, where the
        // subscriber is valid and the topic description is null.
        std::function<bool()> callWithBadSelf;
    };
    // The closures hold reader and description by reference, so the table must not outlive this
    // test body. Calls that return a code must give DDS_RETCODE_ERROR, while those that create an
    // entity can only show failure as null.
    const Case cases[] = {
        {"subscriber default reader qos",
         [&](const char *l, const char *p) {
             return DDS_Subscriber_set_default_datareader_qos_with_profile(subscriber_, l, p) == DDS_RETCODE_ERROR;
         },
         [] {
             return DDS_Subscriber_set_default_datareader_qos_with_profile(nullptr, "L", "P") ==
                    DDS_RETCODE_BAD_PARAMETER;
         }},
        {"subscriber qos",
         [&](const char *l, const char *p) {
             return DDS_Subscriber_set_qos_with_profile(subscriber_, l, p) == DDS_RETCODE_ERROR;
         },
         [] { return DDS_Subscriber_set_qos_with_profile(nullptr, "L", "P") == DDS_RETCODE_BAD_PARAMETER; }},
        {"reader qos",
         [&](const char *l, const char *p) {
             return DDS_DataReader_set_qos_with_profile(reader, l, p) == DDS_RETCODE_ERROR;
         },
         [] { return DDS_DataReader_set_qos_with_profile(nullptr, "L", "P") == DDS_RETCODE_BAD_PARAMETER; }},
        {"reader creation",
         [&](const char *l, const char *p) {
             return DDS_Subscriber_create_datareader_with_profile(subscriber_, description, l, p, nullptr, 0) ==
                    nullptr;
         },
         [&] {
             return DDS_Subscriber_create_datareader_with_profile(subscriber_, nullptr, "L", "P", nullptr, 0) ==
                    nullptr;
         }},
        {"writer creation",
         [&](const char *l, const char *p) {
             return DDS_Publisher_create_datawriter_with_profile(publisher_, topic_, l, p, nullptr, 0) == nullptr;
         },
         [&] {
             return DDS_Publisher_create_datawriter_with_profile(nullptr, topic_, "L", "P", nullptr, 0) == nullptr;
         }},
        {"participant creation",
         [&](const char *l, const char *p) {
             return DDS_DomainParticipantFactory_create_participant_with_profile(factory_, kDomain, l, p, nullptr, 0) ==
                    nullptr;
         },
         [] {
             return DDS_DomainParticipantFactory_create_participant_with_profile(nullptr, 0, "L", "P", nullptr, 0) ==
                    nullptr;
         }},
    };
    // A full pair is looked up and reported as 'Lib::P'. A null half would fall back on a default
    // name, but none is set, so the message says which half is missing.
    const struct {
        const char *library;
        const char *profile;
        const char *logged;
    } names[] = {{"Lib", "P", "Profile 'Lib::P' not found"},
                 {nullptr, "P", "library not found"},
                 {"Lib", nullptr, "profile not found"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &n : names) {
            // A new capture for each pair, so a message logged for an earlier pair cannot satisfy
            // this check.
            LogCapture log;
            EXPECT_TRUE(c.call(n.library, n.profile));
            EXPECT_TRUE(log.contains(n.logged)) << log.all();
        }
        LogCapture log;
        EXPECT_TRUE(c.callWithBadSelf());
        EXPECT_TRUE(log.contains("Bad parameter")) << log.all();
    }
}

// Both values start from their defaults, so the numbers checked after the copy can only come from
// the assignments made here.
TEST_F(SubscriberProfilesTest, CopyFromTopicQosOverlaysTheSharedPolicies) {
    DDS_TopicQos topic;
    DDS_TopicQos_initialize(&topic);
    topic.deadline.period = {4, 0};
    topic.history.depth = 6;
    topic.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    DDS_DataReaderQos reader;
    DDS_DataReaderQos_initialize(&reader);
    // Set before the copy to show that a policy the topic lacks keeps the reader's own value:
    // still 1 second afterwards, while the deadline becomes 4.
    reader.time_based_filter.minimum_separation = {1, 0};
    ASSERT_EQ(DDS_Subscriber_copy_from_topic_qos(subscriber_, &reader, &topic), DDS_RETCODE_OK);
    EXPECT_EQ(reader.deadline.period.sec, 4);
    EXPECT_EQ(reader.history.depth, 6);
    EXPECT_EQ(reader.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    EXPECT_EQ(reader.time_based_filter.minimum_separation.sec, 1);  // not a topic policy
    // Each of the three arguments is null in turn, with the other two valid.
    EXPECT_EQ(DDS_Subscriber_copy_from_topic_qos(nullptr, &reader, &topic), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_copy_from_topic_qos(subscriber_, nullptr, &topic), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_copy_from_topic_qos(subscriber_, &reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    // Both values were set up by their initialize calls and are given back by the matching
    // finalize calls.
    DDS_DataReaderQos_finalize(&reader);
    DDS_TopicQos_finalize(&topic);
}

}  // namespace
