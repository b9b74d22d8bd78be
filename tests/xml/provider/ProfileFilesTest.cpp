// Profiles spread over the documents the factory loads: a base may be in a
// document loaded after the profile that names it, a base in none is
// named when the load fails, and a profile whose values an entity refuses
// is named when the entity is not made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/provider/ProviderFixture.h"

using namespace providertest;

namespace {

// The environment's documents load before the working directory's.
class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        isolate(env_);
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        DDS_DomainParticipantFactory_unload_profiles(factory_);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Loads the environment's document early and the working directory's
    // document user (none when empty).
    DDS_ReturnCode_t load(const std::string &early, const std::string &user) {
        env_.set("KLUV_QOS_PROFILES", scratch_.write("early.xml", early));
        if (!user.empty()) {
            scratch_.write("USER_QOS_PROFILES.xml", user);
        }
        scratch_.enter();
        return DDS_DomainParticipantFactory_reload_profiles(factory_);
    }
    DDS_DataWriterQos writerQos(const char *library, const char *profile) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory_, &qos, library, profile),
                  DDS_RETCODE_OK);
        return qos;
    }

    EnvGuard env_;
    Scratch scratch_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

const char *const kDepthFour = "<datawriter_qos><history><depth>4</depth></history></datawriter_qos>";

TEST_F(ProfileFiles, BasesResolveAcrossEveryLoadedDocument) {
    // Derived's base is in the later document; Chained inherits through
    // Derived, and QosBased names the later document's QoS element itself.
    const std::string early =
        library("Early", std::string("<qos_profile name=\"Derived\" base_name=\"Late::Base\">") + kDepthFour +
                             "</qos_profile>\n"
                             "<qos_profile name=\"Chained\"><base_name><element>Early::Derived</element></base_name>"
                             "</qos_profile>\n"
                             "<qos_profile name=\"QosBased\"><datawriter_qos base_name=\"Late::Base::BaseWriter\">"
                             "<history><depth>5</depth></history></datawriter_qos></qos_profile>\n");
    const std::string late = library("Late",
                                     "<qos_profile name=\"Base\"><datawriter_qos name=\"BaseWriter\">"
                                     "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>"
                                     "<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>9</depth></history>"
                                     "</datawriter_qos></qos_profile>\n");
    ASSERT_EQ(load(early, late), DDS_RETCODE_OK);
    const struct {
        const char *profile;
        DDS_Long depth;
    } cases[] = {{"Derived", 4}, {"Chained", 4}, {"QosBased", 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.profile);
        DDS_DataWriterQos qos = writerQos("Early", c.profile);
        EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
        EXPECT_EQ(qos.history.depth, c.depth);
        DDS_DataWriterQos_finalize(&qos);
    }
}

TEST_F(ProfileFiles, ABaseInNoDocumentIsNamed) {
    LogCapture log;
    const std::string early =
        library("Early", std::string("<qos_profile name=\"Orphan\" base_name=\"Nowhere::Base\">") + kDepthFour +
                             "</qos_profile>\n");
    EXPECT_NE(load(early, ""), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("Nowhere::Base")) << log.all();
    EXPECT_FALSE(log.contains("Malformed xml url")) << log.all();
}

// The first definition of a name is the one lookups find; a later one is
// kept, and named with the first in a warning.
TEST_F(ProfileFiles, AProfileDefinedAgainInAnotherFileKeepsTheFirst) {
    const auto depth = [](int n) {
        return library("L",
                       "<qos_profile name=\"P\"><datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind>"
                       "<depth>" +
                           std::to_string(n) + "</depth></history></datawriter_qos></qos_profile>\n");
    };
    LogCapture log;
    ASSERT_EQ(load(depth(4), depth(5)), DDS_RETCODE_OK);
    DDS_DataWriterQos qos = writerQos("L", "P");
    EXPECT_EQ(qos.history.depth, 4);
    DDS_DataWriterQos_finalize(&qos);
    EXPECT_TRUE(log.contains("QoS profile 'L::P' at line 3 of '")) << log.all();
    EXPECT_TRUE(log.contains("USER_QOS_PROFILES.xml' is defined already at line 3 of '" + scratch_.dir() +
                             "/early.xml': the first definition is used"))
        << log.all();
}

// Values are judged when an entity takes them; the refusal names the
// profile they came from.
TEST_F(ProfileFiles, AProfileAnEntityRefusesIsNamed) {
    ASSERT_EQ(load(library("App",
                           "<qos_profile name=\"Negative\"><datawriter_qos><history>"
                           "<kind>KEEP_LAST_HISTORY_QOS</kind><depth>-3</depth></history>"
                           "</datawriter_qos></qos_profile>\n"),
                   ""),
              DDS_RETCODE_OK);
    participant_ =
        DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant_, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, DDS_StringTypeSupport_get_type_name()), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "Square", DDS_StringTypeSupport_get_type_name(),
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_create_datawriter_with_profile(participant_, topic, "App", "Negative", nullptr, 0),
              nullptr);
    EXPECT_EQ(log.count("profile 'App::Negative'"), 1u) << log.all();
    EXPECT_EQ(DDS_Publisher_create_datawriter_with_profile(publisher, topic, "App", "Negative", nullptr, 0), nullptr);
    EXPECT_EQ(log.count("profile 'App::Negative'"), 2u) << log.all();
}

}  // namespace
