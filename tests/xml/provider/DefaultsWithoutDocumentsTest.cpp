// The factory's default participant QoS reads the documents only when the
// application has one: without any it is the library's default and nothing
// is parsed; each kind of source, once present, is read and its default
// profile applies. Profiles named later still find the builtin documents.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dds_c/dds_c.h"
#include "src/domain/DomainParticipantFactory.h"
#include "tests/xml/provider/ProviderFixture.h"

using namespace providertest;

namespace {

// The one value this document sets is the participant's name, and its profile is marked as the
// default. Reading back "FromDocument" therefore shows both that the document was parsed and that
// its default profile was applied.
const std::string kNamedDocument =
    library("App",
            "<qos_profile name=\"P\" is_default_qos=\"true\"><domain_participant_qos><participant_name>"
            "<name>FromDocument</name></participant_name></domain_participant_qos></qos_profile>\n");

// Each test starts in a scratch directory with nothing written to it and with the factory's
// profiles unloaded, so a source exists only once the test adds one. TearDown handles the factory
// alone: a test that creates a participant has to delete it itself.
class DefaultsWithoutDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        isolate(env_);
        scratch_.enter();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The factory is one instance for the whole process. Unloading, where a reload would
        // parse, lets loaded() start out false.
        ASSERT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
    }
    void TearDown() override {
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // The default participant's name, or "" when it has none.
    std::string defaultName() {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // This getter is the step that reads the documents if there are any, so tests call
        // defaultName() first and check loaded() afterwards.
        EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos), DDS_RETCODE_OK);
        // The name is copied into a string before the QoS is finalized, because finalizing
        // releases the memory it points to. A null name becomes "".
        const std::string name = qos.participant_name.name != nullptr ? qos.participant_name.name : "";
        DDS_DomainParticipantQos_finalize(&qos);
        return name;
    }
    // Asks the factory's provider for its state without causing a load, so it can show that an
    // earlier call parsed nothing.
    bool loaded() {
        return DDS_QosProvider_are_profiles_loaded(DDS_DomainParticipantFactory_get_qos_providerI(factory_));
    }

    EnvGuard env_;
    Scratch scratch_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

TEST_F(DefaultsWithoutDocuments, OnlyTheApplicationsDocumentsAreRead) {
    EXPECT_EQ(defaultName(), "");
    EXPECT_FALSE(loaded());

    // Entities made with the default QoS read none either.
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_StringTypeSupport_register_type(participant, DDS_StringTypeSupport_get_type_name()), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(
        participant, "Defaults", DDS_StringTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    // The writer and reader are checked but not kept; deleting the participant's contained
    // entities below removes them with the topic, publisher and subscriber.
    EXPECT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);
    EXPECT_NE(DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                               &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
              nullptr);
    // One check after all the creations covers every entity kind: a load by any of them would
    // still show here.
    EXPECT_FALSE(loaded());
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);

    // Naming a builtin profile still loads the builtin documents.
    DDS_DataWriterQos writer;
    DDS_DataWriterQos_initialize(&writer);
    // This must follow the checks that nothing is loaded, since the lookup by name itself turns
    // loaded() true.
    EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory_, &writer, "BuiltinQosLib",
                                                                           "Generic.StrictReliable"),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    DDS_DataWriterQos_finalize(&writer);
    EXPECT_TRUE(loaded());
}

TEST_F(DefaultsWithoutDocuments, EachSourceOfTheApplicationIsRead) {
    using Provide = std::function<void(Scratch &, EnvGuard &, DDS_DomainParticipantFactory *)>;
    // Each row puts exactly one source in place, so a pass can't be owed to another.
    const struct {
        const char *source;
        Provide provide;
    } cases[] = {
        {"working directory",
         [](Scratch &scratch, EnvGuard &, DDS_DomainParticipantFactory *) {
             scratch.write("USER_QOS_PROFILES.xml", kNamedDocument);
         }},
        {"environment",
         [](Scratch &scratch, EnvGuard &env, DDS_DomainParticipantFactory *) {
             // The file name differs from the working directory's USER_QOS_PROFILES.xml, so the
             // document is reached through the variable, which gets the path that write returns.
             env.set("KLUV_QOS_PROFILES", scratch.write("listed.xml", kNamedDocument));
         }},
        {"policy text",
         [](Scratch &, EnvGuard &, DDS_DomainParticipantFactory *factory) {
             DDS_DomainParticipantFactoryQos qos;
             DDS_DomainParticipantFactoryQos_initialize(&qos);
             ASSERT_EQ(DDS_DomainParticipantFactory_get_qos(factory, &qos), DDS_RETCODE_OK);
             // The element holds the document's text itself, not a path, and is added to the QoS
             // just read so that the other policies stay as they were.
             DDS_StringSeq_addElement(&qos.profile.string_profile, kNamedDocument.c_str());
             ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &qos), DDS_RETCODE_OK);
             DDS_DomainParticipantFactoryQos_finalize(&qos);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        {
            // These locals belong to one case: its directory and environment changes end with the
            // block, before the factory is reset below.
            EnvGuard env;
            Scratch scratch;
            scratch.enter();
            c.provide(scratch, env, factory_);
            EXPECT_EQ(defaultName(), "FromDocument");
            EXPECT_TRUE(loaded());
        }
        // No source at all again for the next case.
        DDS_DomainParticipantFactoryQos none;
        // A freshly initialized QoS has no profile strings, so setting it drops the text that the
        // "policy text" case added.
        DDS_DomainParticipantFactoryQos_initialize(&none);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &none), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&none);
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &DDS_PARTICIPANT_QOS_DEFAULT),
                  DDS_RETCODE_OK);
        // Proves the reset worked. Without this check a leftover "FromDocument" could make the
        // next case pass although its own source was never read.
        EXPECT_EQ(defaultName(), "");
    }
}

}  // namespace
