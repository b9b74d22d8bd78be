// Operations that take a QoS from a profile, with a factory whose QoS
// provider holds no document: the names resolve as documented, then no
// profile is found and nothing changes or is created.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dds_c/dds_c.h"
#include "support/LogCapture.h"
#include "domain/OneParticipantFixture.h"

namespace {

using ParticipantProfiles = OneParticipantFixture<85>;

// Runs 13 operations against three pairs of names. One combination is skipped, which leaves 38
// calls, and each has to fail with the message that belongs to its pair. The checks at the end
// confirm that the failed creations left nothing behind.
TEST_F(ParticipantProfiles, EveryOperationResolvesTheNamesAndFindsNoProfile) {
    DDS_Topic *topic = nullptr;
    {
        // The type and topic are real because the writer, reader and topic set_qos operations need
        // an existing topic. Their failure then comes from the profile lookup and not from a
        // missing topic.
        PRESTypePlugin *plugin = DDS_StringPlugin_new();
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "DDS::String", plugin, nullptr), DDS_RETCODE_OK);
        DDS_StringPlugin_delete(plugin);
        topic = DDS_DomainParticipant_create_topic(participant_, "Profiled", "DDS::String", &DDS_TOPIC_QOS_DEFAULT,
                                                   nullptr, 0);
        ASSERT_NE(topic, nullptr);
    }
    // Each operation answers whether it succeeded, given (library, profile).
    DDS_DomainParticipant *p = participant_;
    // The wrappers bring two kinds of answer down to one bool: a setter succeeded if its return
    // code is 0, a creation if its pointer is not NULL. They capture p and topic by reference and
    // so can be used only within this test.
    const std::pair<const char *, std::function<bool(const char *, const char *)>> operations[] = {
        {"participant set_qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_qos_with_profile(p, l, n) == 0; }},
        {"default publisher qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_default_publisher_qos_with_profile(p, l, n) == 0; }},
        {"default subscriber qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_default_subscriber_qos_with_profile(p, l, n) == 0; }},
        {"default topic qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_default_topic_qos_with_profile(p, l, n) == 0; }},
        {"default writer qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_default_datawriter_qos_with_profile(p, l, n) == 0; }},
        {"default reader qos",
         [&](auto l, auto n) { return DDS_DomainParticipant_set_default_datareader_qos_with_profile(p, l, n) == 0; }},
        {"publisher",
         [&](auto l, auto n) { return DDS_DomainParticipant_create_publisher_with_profile(p, l, n, nullptr, 0); }},
        {"subscriber",
         [&](auto l, auto n) { return DDS_DomainParticipant_create_subscriber_with_profile(p, l, n, nullptr, 0); }},
        {"topic",
         [&](auto l, auto n) {
             // Uses a topic name of its own, so that the lookup at the end can tell whether this
             // call created anything.
             return DDS_DomainParticipant_create_topic_with_profile(p, "Other", "DDS::String", l, n, nullptr, 0);
         }},
        {"writer",
         [&](auto l, auto n) {
             return DDS_DomainParticipant_create_datawriter_with_profile(p, topic, l, n, nullptr, 0);
         }},
        {"reader",
         [&](auto l, auto n) {
             return DDS_DomainParticipant_create_datareader_with_profile(p, DDS_Topic_as_topicdescription(topic), l, n,
                                                                         nullptr, 0);
         }},
        {"topic set_qos", [&](auto l, auto n) { return DDS_Topic_set_qos_with_profile(topic, l, n) == 0; }},
        {"default profile", [&](auto l, auto n) { return DDS_DomainParticipant_set_default_profile(p, l, n) == 0; }},
    };
    struct Names {
        const char *library;
        const char *profile;
        // Text the log must contain. It shows at which step the lookup stopped, on the library, on
        // the profile, or on the pair as a whole.
        const char *logged;
    };
    // Without a default profile a library alone is ignored; without a
    // default library a profile alone names none.
    const Names names[] = {
        {"lib", "prof", "Profile 'lib::prof' not found"},
        {nullptr, "prof", "library not found"},
        {"lib", nullptr, "profile not found"},
    };
    for (const auto &[what, call] : operations) {
        for (const Names &n : names) {
            // For this operation a NULL profile is a valid request that succeeds, so it does not
            // belong among the failures.
            if (n.profile == nullptr && std::string(what) == "default profile") {
                continue;  // clears the default profile instead
            }
            // One capture per call, so that a message from the previous call cannot be taken for
            // this one's.
            LogCapture log;
            EXPECT_FALSE(call(n.library, n.profile)) << what;
            EXPECT_TRUE(log.contains(n.logged)) << what << ": " << log.all();
        }
    }
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(participant_, &publishers), DDS_RETCODE_OK);
    // The create-publisher operation ran once for each pair of names; an empty list shows that no
    // attempt left a publisher in the participant.
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 0);
    DDS_PublisherSeq_finalize(&publishers);
    EXPECT_EQ(DDS_DomainParticipant_lookup_topicdescription(participant_, "Other"), nullptr);
}

// Covers both directions: clearing names that were not set succeeds, while setting a name that no
// document defines fails and leaves the old value in place.
TEST_F(ParticipantProfiles, DefaultNamesAreClearedAndOnlyExistingOnesSet) {
    EXPECT_EQ(DDS_DomainParticipant_get_default_library(participant_), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_default_profile(participant_), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_default_profile_library(participant_), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_set_default_library(participant_, nullptr), DDS_RETCODE_OK);
    // The NULL profile makes this a request to clear, so the library name given with it is not
    // looked up, although no library "lib" exists.
    EXPECT_EQ(DDS_DomainParticipant_set_default_profile(participant_, "lib", nullptr), DDS_RETCODE_OK);
    {
        LogCapture log;
        // An unknown library gives a general error, while a NULL participant, tried next, gives a
        // bad parameter.
        EXPECT_EQ(DDS_DomainParticipant_set_default_library(participant_, "lib"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile library 'lib' not found"));
        EXPECT_EQ(DDS_DomainParticipant_set_default_library(nullptr, "lib"), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_get_default_profile(nullptr), nullptr);
    }
    // Read again after the failed set, to show that "lib" was not stored before it was looked up.
    EXPECT_EQ(DDS_DomainParticipant_get_default_library(participant_), nullptr);
}

}  // namespace
