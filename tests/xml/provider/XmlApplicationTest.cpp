// Whole applications from one XML file: the element objects of domain and
// participant libraries, and the participant the factory creates from them
// with its registered type, topics, groups, writers, readers and
// content-filtered topic.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_factory_plugin.h"
#include "dds_c/dds_c_xml_application.h"
#include "src/domain/DomainParticipantFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/XmlFixture.h"
#include "tests/xml/provider/ProviderFixture.h"
#include "tests/support/Fixture.h"

using namespace providertest;

namespace {

// Checks applications described in XML from two sides: created as live entities through the
// participant factory, and walked as parsed element objects without a factory. The document below
// feeds both sides. The fixture writes it to a scratch directory and reloads the factory's
// profiles, so the tests can name its elements by paths such as Apps::App, while the object tests
// parse the same string directly. The expected numbers come from its differences: a default
// profile that matches Circle* alone, a domain D that redeclares its base's topics in the opposite
// order, and a participant Many that derives from App.
const char *const kApplication = R"(<dds>
<qos_library name="Q">
  <qos_profile name="Defaults" is_default_qos="true">
    <datawriter_qos topic_filter="Circle*"><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>9</depth></history>
    </datawriter_qos>
    <topic_qos topic_filter="Circle*"><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>7</depth></history>
    </topic_qos>
  </qos_profile>
</qos_library>
<types>
  <struct name="Shape">
    <member name="color" type="string" stringMaxLength="32" key="true"/>
    <member name="x" type="long"/>
  </struct>
</types>
<domain_library name="Domains">
  <domain name="Base" domain_id="0">
    <register_type name="ShapeType" type_ref="Shape"/>
    <topic name="Square" register_type_ref="ShapeType"/>
    <topic name="Circle" register_type_ref="ShapeType"><registered_name>CircleTopic</registered_name></topic>
  </domain>
  <domain name="D" base_name="Base">
    <topic name="Circle" register_type_ref="ShapeType"><registered_name>CircleTopic</registered_name></topic>
    <topic name="Square" register_type_ref="ShapeType"/>
  </domain>
</domain_library>
<domain_participant_library name="Apps">
  <domain_participant name="App" domain_ref="Domains::D">
    <publisher name="Pub">
      <data_writer name="SquareWriter" topic_ref="Square">
        <datawriter_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datawriter_qos>
      </data_writer>
      <data_writer name="CircleWriter" topic_ref="Circle"/>
    </publisher>
    <subscriber name="Sub">
      <data_reader name="SquareReader" topic_ref="Square">
        <datareader_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>
          <history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datareader_qos>
        <content_filter name="big" kind="builtin.sql">
          <expression>x &gt; %0</expression>
          <expression_parameters><element>10</element></expression_parameters>
        </content_filter>
      </data_reader>
    </subscriber>
  </domain_participant>
  <domain_participant name="Many" base_name="App">
    <publisher name="Extra" multiplicity="3">
      <data_writer name="W" topic_ref="Square" multiplicity="2"/>
    </publisher>
    <data_writer name="Direct" topic_ref="Circle"/>
    <data_reader name="DirectReader" topic_ref="Circle"/>
  </domain_participant>
  <domain_participant name="Broken" domain_ref="Domains::D">
    <register_type name="Missing" type_ref="NoSuchType"/>
    <topic name="Lost" register_type_ref="Missing"/>
  </domain_participant>
</domain_participant_library>
</dds>
)";

class XmlApplication : public ::testing::Test {
protected:
    // The order matters: the XML file has to exist and the scratch directory has to be entered
    // before the reload, because the factory looks for USER_QOS_PROFILES.xml in the working
    // directory. The reload result is asserted, so a document that does not load stops the test
    // here and not at some later lookup.
    void SetUp() override {
        isolate(env_);
        scratch_.write("USER_QOS_PROFILES.xml", kApplication);
        scratch_.enter();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
    }
    // Takes things down from the inside out. A participant that still contains entities cannot be
    // deleted, and the factory instance cannot be finalized while participants exist. Finalizing
    // the singleton gives the next test a new factory without this test's profiles.
    void TearDown() override {
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Creates from a "Library::Participant" path and records the result for TearDown. A failed
    // creation returns null and is not recorded, so tests can use this for expected failures too.
    // A participant made in another way has to be pushed to participants_ by hand.
    DDS_DomainParticipant *create(const char *name) {
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant_from_config(factory_, name);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }
    // An unset policy name is a null pointer, from which a std::string must not be built, so it is
    // compared as the empty string.
    static std::string entityName(const DDS_EntityNameQosPolicy &policy) {
        return policy.name != nullptr ? policy.name : "";
    }

    // Members are destroyed after TearDown, in reverse order, so the environment and scratch
    // objects outlive the participants and the factory instance that were used under them.
    EnvGuard env_;
    Scratch scratch_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Participants that TearDown still has to delete. A test must not delete one of these itself,
    // or it would be deleted twice.
    std::vector<DDS_DomainParticipant *> participants_;
};

// The x of every sample the reader holds, taken.
std::vector<DDS_Long> takeAll(DDS_DynamicDataReader *reader) {
    std::vector<DDS_Long> xs;
    // Both sequences start empty, which makes the reader lend its own buffers instead of copying
    // into ours. That loan has to go back through return_loan below, after the values have been
    // read out.
    DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_DynamicDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                   DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
            DDS_Long x = 0;
            // Member id 0 leaves the id unspecified, so the field is found by its name.
            EXPECT_EQ(DDS_DynamicData_get_long(DDS_DynamicDataSeq_get_reference(&data, i), &x, "x", 0), DDS_RETCODE_OK);
            xs.push_back(x);
        }
        EXPECT_EQ(DDS_DynamicDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
    }
    return xs;
}

TEST_F(XmlApplication, OneCallCreatesTheWholeApplicationAndDataFlows) {
    DDS_DomainParticipant *p = create("Apps::App");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "App"), p);

    // The XML type is registered, both topics exist under their DDS names.
    DDS_TopicDescription *square = DDS_DomainParticipant_lookup_topicdescription(p, "Square");
    ASSERT_NE(square, nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(square), "ShapeType");
    // The lookup uses the registered_name, CircleTopic, and not the element's name, Circle.
    DDS_Topic *circleTopic = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(p, "CircleTopic"));
    ASSERT_NE(circleTopic, nullptr);
    // Topics without a topic_qos take the default profile's topic QoS for
    // their name.
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_Topic_get_qos(circleTopic, &topicQos), DDS_RETCODE_OK);
    // CircleTopic matches the profile's topic_filter Circle* and gets depth 7. Square does not
    // match, so the check below sees the built-in depth of 1.
    EXPECT_EQ(topicQos.history.depth, 7);
    ASSERT_EQ(DDS_Topic_get_qos(DDS_Topic_narrow(square), &topicQos), DDS_RETCODE_OK);
    EXPECT_EQ(topicQos.history.depth, 1);
    DDS_TopicQos_finalize(&topicQos);
    // The content-filtered topic is named from the topic and the content_filter element: Square
    // and big give Square::big.
    DDS_TopicDescription *filtered = DDS_DomainParticipant_lookup_topicdescription(p, "Square::big");
    ASSERT_NE(filtered, nullptr);
    EXPECT_NE(DDS_ContentFilteredTopic_narrow(filtered), nullptr);

    // Endpoints inside a named group are looked up by the group's name and their own, joined by
    // "::".
    DDS_DataWriter *writer = DDS_DomainParticipant_lookup_datawriter_by_name(p, "Pub::SquareWriter");
    DDS_DataWriter *circle = DDS_DomainParticipant_lookup_datawriter_by_name(p, "Pub::CircleWriter");
    DDS_DataReader *reader = DDS_DomainParticipant_lookup_datareader_by_name(p, "Sub::SquareReader");
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(reader, nullptr);

    // Own QoS element, and the default profile filtered by the topic name.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    // The configuration names the entity after its element, and the same text is also stored as
    // the role name.
    EXPECT_EQ(entityName(qos.publication_name), "SquareWriter");
    EXPECT_STREQ(qos.publication_name.role_name, "SquareWriter");
    DDS_DataWriterQos_finalize(&qos);

    DDS_DynamicDataWriter *dw = DDS_DynamicDataWriter_narrow(writer);
    DDS_DynamicDataReader *dr = DDS_DynamicDataReader_narrow(reader);
    ASSERT_NE(dw, nullptr);
    ASSERT_NE(dr, nullptr);
    // The three samples share the key RED and so belong to one instance. The reader's KEEP_ALL
    // history matters here: with a depth of 1, sample 30 could replace 20 before it is taken.
    for (DDS_Long x : {5, 20, 30}) {
        DDS_DynamicData *sample = DDS_DynamicDataWriter_create_data_w_property(dw, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(DDS_DynamicData_set_string(sample, "color", 0, "RED"), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicData_set_long(sample, "x", 0, x), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DynamicDataWriter_write(dw, sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DynamicDataWriter_delete_data(dw, sample));
    }
    // The filter of the configuration keeps x > 10 only.
    std::vector<DDS_Long> got;
    // Samples may arrive spread over several takes, so they are collected until two are there. A
    // timeout needs no check of its own, since the comparison below then fails. If the filter let
    // 5 through, it would appear in the result as well, because it was written first.
    ddstest::waitFor(
        [&] {
            const std::vector<DDS_Long> more = takeAll(dr);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= 2;
        },
        std::chrono::seconds(2));
    EXPECT_EQ(got, (std::vector<DDS_Long>{20, 30}));
}

TEST_F(XmlApplication, MultiplicitiesBasesAndDirectWriters) {
    DDS_DomainParticipant *first = create("Apps::Many");
    ASSERT_NE(first, nullptr);
    // The second creation of one configuration gets the next free name.
    DDS_DomainParticipant *second = create("Apps::Many");
    ASSERT_NE(second, nullptr);
    // The first participant keeps the plain name Many, and the suffix #1 keeps the second distinct
    // in lookups by name.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Many#1"), second);

    // Extra x3, each with W and W#1; the base's publisher is there once.
    for (const char *name : {"Extra::W", "Extra#1::W#1", "Extra#2::W", "Pub::SquareWriter", "implicit::Direct"}) {
        EXPECT_NE(DDS_DomainParticipant_lookup_datawriter_by_name(first, name), nullptr) << name;
    }
    DDS_PublisherSeq publishers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(first, &publishers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publishers), 5);  // Pub, Extra x3, the implicit one
    DDS_PublisherSeq_finalize(&publishers);
    DDS_PublisherQos implicit;
    DDS_PublisherQos_initialize(&implicit);
    // The participant's default publisher QoS carries the same name under which the writer Direct
    // was found above.
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(first, &implicit), DDS_RETCODE_OK);
    EXPECT_STREQ(implicit.publisher_name.name, "implicit");
    EXPECT_STREQ(implicit.publisher_name.role_name, "implicit");
    DDS_PublisherQos_finalize(&implicit);

    // Parts of a configuration in existing entities.
    DDS_PublisherSeq made = DDS_SEQUENCE_INITIALIZER;
    // The path now goes one level deeper, to a publisher element. The sequence receives the
    // publishers made by this call, so its length is the multiplicity 3 and does not include the
    // five counted before.
    ASSERT_EQ(DDS_DomainParticipant_create_publishers_from_config(first, &made, "Apps::Many::Extra"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&made), 3);
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    // A fourth level names a writer element. Its multiplicity 2 applies within the one publisher
    // passed in, hence two writers and not six.
    ASSERT_EQ(
        DDS_Publisher_create_datawriters_from_config(DDS_PublisherSeq_get(&made, 0), &writers, "Apps::Many::Extra::W"),
        DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&writers), 2);
    DDS_DataWriterSeq_finalize(&writers);
    DDS_PublisherSeq_finalize(&made);
}

// A participant's own writer and reader elements go into its implicit
// publisher and subscriber, which the first of them makes.
TEST_F(XmlApplication, EndpointsFromConfigurationInTheImplicitGroups) {
    DDS_DomainParticipant *p = create("Apps::App");
    ASSERT_NE(p, nullptr);
    // App has no Direct element, so the name is unknown at first. This proves that the later
    // lookup finds the writer made by the call below.
    EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(p, "Direct"), nullptr);
    DDS_DataWriterSeq writers = DDS_SEQUENCE_INITIALIZER;
    // The element belongs to Many, but the participant was made from App. Its topic Circle is
    // available there, because both configurations use the domain Domains::D.
    ASSERT_EQ(DDS_DomainParticipant_create_datawriters_from_config(p, &writers, "Apps::Many::Direct"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriterSeq_get_length(&writers), 1);
    // A writer in the implicit publisher can be looked up by its bare name, without a group in
    // front.
    EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(p, "Direct"), DDS_DataWriterSeq_get(&writers, 0));
    EXPECT_EQ(DDS_DataWriter_get_publisher(DDS_DataWriterSeq_get(&writers, 0)),
              DDS_DomainParticipant_get_implicit_publisher(p));
    DDS_DataWriterSeq_finalize(&writers);

    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_create_datareaders_from_config(p, &readers, "Apps::Many::DirectReader"),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    EXPECT_EQ(DDS_DomainParticipant_lookup_datareader_by_name(p, "DirectReader"), DDS_DataReaderSeq_get(&readers, 0));
    DDS_DataReaderSeq_finalize(&readers);

    // A name that is not a reader element, and no participant at all.
    EXPECT_NE(DDS_DomainParticipant_create_datareaders_from_config(p, nullptr, "Apps::Many::Direct"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_create_datawriters_from_config(nullptr, nullptr, "Apps::Many::Direct"),
              DDS_RETCODE_ERROR);
}

// A group made with a profile keeps it: its endpoints made with the default
// QoS take the profile's endpoint QoS for their topic, until the group's
// default is set explicitly.
TEST_F(XmlApplication, GroupsMadeWithAProfileGiveTopicFilteredDefaults) {
    DDS_DomainParticipant *p = create("Apps::App");
    ASSERT_NE(p, nullptr);
    // The profile is passed by library and name, and the group remembers it beyond its own
    // creation. The writers below depend on that.
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher_with_profile(p, "Q", "Defaults", nullptr, 0);
    ASSERT_NE(pub, nullptr);
    EXPECT_STREQ(DDS_Publisher_get_default_profile(pub), "Defaults");
    DDS_Topic *circle = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(p, "CircleTopic"));
    DDS_Topic *square = DDS_Topic_narrow(DDS_DomainParticipant_lookup_topicdescription(p, "Square"));
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(square, nullptr);
    // Reads the depth back from the created writer, so the checks see the QoS that took effect and
    // not the one that was asked for.
    const auto depthOf = [](DDS_DataWriter *w) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DataWriter_get_qos(w, &qos), DDS_RETCODE_OK);
        const DDS_Long depth = qos.history.depth;
        DDS_DataWriterQos_finalize(&qos);
        return depth;
    };
    DDS_DataWriter *w = DDS_Publisher_create_datawriter(pub, circle, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    // CircleTopic matches the profile's writer filter Circle* and gets depth 9. The same call for
    // Square finds no match and ends up with depth 1.
    EXPECT_EQ(depthOf(w), 9);
    w = DDS_Publisher_create_datawriter(pub, square, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(depthOf(w), 1);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(pub, &qos, "CircleTopic"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 9);
    // Set explicitly, the default stands for every topic.
    qos.history.depth = 4;
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos(pub, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    // The topic and the QoS constant are those of the first writer, which got depth 9. The
    // explicit default now takes precedence over the profile, so the depth is 4.
    w = DDS_Publisher_create_datawriter(pub, circle, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(depthOf(w), 4);
}

TEST_F(XmlApplication, TopicsFromConfigurationRegisterTheirType) {
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(p, nullptr);
    // This participant was not made through create(), so it has to be recorded here for TearDown
    // to delete it.
    participants_.push_back(p);
    // A domain's topic: its type is found in the domain and its bases.
    DDS_Topic *square = DDS_DomainParticipant_create_topic_from_config(p, "Domains::D::Square");
    ASSERT_NE(square, nullptr);
    EXPECT_STREQ(DDS_TopicDescription_get_type_name(DDS_Topic_as_topicdescription(square)), "ShapeType");
    // Asking again for a topic that already exists returns the same object and does not fail as a
    // duplicate.
    EXPECT_EQ(DDS_DomainParticipant_create_topic_from_config(p, "Domains::D::Square"), square);
    LogCapture log;
    // The path leads to an existing element of the wrong kind, a publisher. The last call below
    // covers a path that leads nowhere.
    EXPECT_EQ(DDS_DomainParticipant_create_topic_from_config(p, "Apps::App::Pub"), nullptr);
    EXPECT_TRUE(log.contains("is not a XML Topic object")) << log.all();
    EXPECT_EQ(DDS_DomainParticipant_create_topic_from_config(p, "Domains::D::Nothing"), nullptr);
}

// A writer's topic that goes away with an unloaded library: the element
// keeps its own copy of the topic name, and creation from it fails as a
// precondition with nothing left behind.
TEST_F(XmlApplication, AWriterWhoseTopicWasUnloadedFailsItsCreation) {
    const char *name = nullptr;
    // The three texts form a chain and must be loaded in this order: Late::P uses the domain
    // Kept::F, which is empty and gets the topic Lost from its base Gone::E. The type Shape comes
    // from the document loaded in SetUp.
    for (const char *text :
         {R"(<domain_library name="Gone"><domain name="E" domain_id="0"><register_type name="T" type_ref="Shape"/>
             <topic name="Lost" register_type_ref="T"/></domain></domain_library>)",
          R"(<domain_library name="Kept"><domain name="F" base_name="Gone::E"/></domain_library>)",
          R"(<domain_participant_library name="Late"><domain_participant name="P" domain_ref="Kept::F">
             <publisher name="Pub"><data_writer name="W" topic_ref="Lost"/></publisher>
             </domain_participant></domain_participant_library>)"}) {
        ASSERT_EQ(DDS_DomainParticipantFactory_load_xml_element(factory_, &name, "", text), DDS_RETCODE_OK) << text;
    }
    // Removes the library at the far end of the chain. F and the writer element W stay loaded, but
    // Lost can no longer be found through F.
    ASSERT_EQ(DDS_DomainParticipantFactory_unload_xml_element(factory_, "Gone"), DDS_RETCODE_OK);

    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(DDS_DomainParticipantFactory_get_qos_providerI(factory_));
    DDS_XMLDataWriter *w = DDS_XMLDataWriter_narrow(DDS_XMLObject_lookup(root, "Late::P::Pub::W"));
    ASSERT_NE(w, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    // The writer's QoS can still be worked out, since the element does not need the topic element
    // for the name.
    EXPECT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(w, &qos));
    DDS_DataWriterQos_finalize(&qos);

    LogCapture log;
    EXPECT_EQ(create("Late::P"), nullptr);
    EXPECT_TRUE(log.contains("does not contain XML Topic \"Lost\"")) << log.all();
    // The failure happens while the participant's contents are being made, so the participant
    // itself must be gone again and its name free.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "P"), nullptr);

    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(p, nullptr);
    participants_.push_back(p);
    DDS_PublisherSeq made = DDS_SEQUENCE_INITIALIZER;
    // The same publisher element, now created inside a participant that already exists. Here the
    // caller gets a return code and not just null, so the kind of failure can be checked.
    EXPECT_EQ(DDS_DomainParticipant_create_publishers_from_config(p, &made, "Late::P::Pub"),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_PublisherSeq_finalize(&made);
}

TEST_F(XmlApplication, AFailedCreationLeavesNoParticipant) {
    LogCapture log;
    // The unknown type NoSuchType does not keep the document from loading, as SetUp has shown. It
    // comes to light when the participant is created and the type has to be registered.
    EXPECT_EQ(create("Apps::Broken"), nullptr);
    EXPECT_TRUE(log.contains("failed to get type definition")) << log.all();
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "Broken"), nullptr);
    // Q::Defaults exists but is a QoS profile, which is reported differently from a name that is
    // not found at all, such as Apps::Nobody.
    EXPECT_EQ(create("Q::Defaults"), nullptr);
    EXPECT_TRUE(log.contains("is not a participant configuration")) << log.all();
    EXPECT_EQ(create("Apps::Nobody"), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_from_config(factory_, nullptr), nullptr);
}

// ---- The element objects ------------------------------------------------------------

using xmltest::Parser;

TEST(XmlApplicationObjects, DomainWalkSkipsWhatADerivedDomainOverrides) {
    Parser doc;
    LogCapture log;
    ASSERT_TRUE(doc.parse(kApplication)) << log.all();
    DDS_XMLDomain *d = DDS_XMLDomain_narrow(doc.find("Domains::D"));
    ASSERT_NE(d, nullptr);
    // D has no domain_id attribute of its own, and its base Base states 0.
    EXPECT_EQ(DDS_XMLDomain_get_domain_id(d), 0);
    // D and its base both hold Circle and Square: each once, D's own.
    std::vector<DDS_XMLTopic *> topics;
    // The limit of ten ends the loop if the walk ever returns to an earlier topic. The size check
    // below then fails, and the test does not hang.
    for (DDS_XMLTopic *t = DDS_XMLDomain_get_first_xml_topic(d); t != nullptr && topics.size() < 10;
         t = DDS_XMLDomain_get_next_xml_topic(d, t)) {
        topics.push_back(t);
    }
    ASSERT_EQ(topics.size(), 2u);
    // D lists Circle before Square and Base lists them the other way round, so this order shows
    // that D's own topics are being walked.
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(topics[0]), "CircleTopic");
    EXPECT_STREQ(DDS_XMLTopic_get_topic_name(topics[1]), "Square");
    // The name alone could not tell D's Square from the one in Base, so the element's address is
    // compared.
    EXPECT_EQ(reinterpret_cast<DDS_XMLObject *>(topics[1]), doc.find("Domains::D::Square"));
    // The register type comes from the base.
    DDS_XMLRegisterType *type = DDS_XMLDomain_get_first_xml_register_type(d);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(DDS_XMLRegisterType_get_registered_type_name(type), "ShapeType");
    EXPECT_NE(DDS_XMLRegisterType_get_type_code(type), nullptr);

    DDS_XMLParticipant *app = DDS_XMLParticipant_narrow(doc.find("Apps::App"));
    ASSERT_NE(app, nullptr);
    // The participant gives its domain as the text Domains::D, and here it resolves to that very
    // element.
    EXPECT_EQ(reinterpret_cast<DDS_XMLObject *>(DDS_XMLParticipant_get_xml_domain(app)), doc.find("Domains::D"));
    DDS_XMLSubscriber *sub = DDS_XMLParticipant_get_first_xml_subscriber(app);
    ASSERT_NE(sub, nullptr);
    DDS_XMLDataReader *reader = DDS_XMLSubscriber_get_first_xml_datareader(sub);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(DDS_XMLDataReader_has_filter(reader));
    // The kind builtin.sql in the XML is translated to the name under which the built-in SQL
    // filter is registered.
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_name(reader), "DDSSQL");
    EXPECT_STREQ(DDS_XMLDataReader_get_filtered_topic_name(reader), "Square::big");
    // The parser has turned the escaped &gt; back into a plain character. The placeholder %0 stays
    // in the text, and its value 10 is kept apart in the parameter list.
    EXPECT_STREQ(DDS_XMLDataReader_get_filter_expression(reader), "x > %0");
    ASSERT_EQ(DDS_StringSeq_get_length(DDS_XMLDataReader_get_filter_parameters(reader)), 1);
    EXPECT_EQ(DDS_XMLDataReader_get_parent_xml_participant(reader), app);
    // Without a QoS element of its own, a writer takes the document's default
    // profile for its topic.
    DDS_XMLPublisher *pubElement = DDS_XMLParticipant_get_first_xml_publisher(app);
    ASSERT_NE(pubElement, nullptr);
    // CircleWriter is the second writer in Pub, so it is reached by one step on from the first.
    DDS_XMLDataWriter *circle =
        DDS_XMLPublisher_get_next_xml_datawriter(pubElement, DDS_XMLPublisher_get_first_xml_datawriter(pubElement));
    ASSERT_NE(circle, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    EXPECT_TRUE(DDS_XMLDataWriter_get_datawriter_qos(circle, &writerQos));
    EXPECT_EQ(writerQos.history.depth, 9);
    DDS_DataWriterQos_finalize(&writerQos);

    // A derived participant inherits the reference and sees its base's groups
    // after its own.
    DDS_XMLParticipant *many = DDS_XMLParticipant_narrow(doc.find("Apps::Many"));
    ASSERT_NE(many, nullptr);
    // Many has no domain_ref attribute, so this value comes from its base App.
    EXPECT_STREQ(DDS_XMLParticipant_get_xml_domain_name(many), "Domains::D");
    DDS_XMLPublisher *pub = DDS_XMLParticipant_get_first_xml_publisher(many);
    ASSERT_NE(pub, nullptr);
    // The first publisher is Many's own Extra with multiplicity 3. The next is App's Pub, which
    // has no multiplicity attribute and counts as 1, and after it the walk ends.
    EXPECT_EQ(DDS_XMLPublisher_get_multiplicity(pub), 3);
    DDS_XMLPublisher *next = DDS_XMLParticipant_get_next_xml_publisher(many, pub);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(DDS_XMLPublisher_get_multiplicity(next), 1);
    EXPECT_EQ(DDS_XMLParticipant_get_next_xml_publisher(many, next), nullptr);
}

TEST(XmlApplicationObjects, RefusedElements) {
    // Each body breaks one rule inside an otherwise valid library. Two cases are less obvious:
    // domain_ref is refused in a derived participant although its base B sets none, and
    // participant_qos and domain_participant_qos count as the same tag, so using both is a
    // duplicate.
    const struct {
        const char *body;
        const char *message;
    } cases[] = {
        {R"(<domain_participant name="P"><publisher name="G" multiplicity="-1"/></domain_participant>)",
         "multiplicity cannot be a negative number"},
        {R"(<domain_participant name="P"><publisher name="G" multiplicity="three"/></domain_participant>)",
         "No valid digit found"},
        {R"(<domain_participant name="P"><data_writer name="W" topic_ref="Nowhere"/></domain_participant>)",
         "XML DataWriter \"W\" refers to XML Topic \"Nowhere\", which is not defined before it"},
        {R"(<domain_participant name="B"/><domain_participant name="P" base_name="B" domain_ref="X"/>)",
         "domain_ref is not overridable"},
        {R"(<domain_participant name="P"><memory_management><sample_buffer_min_size>-2</sample_buffer_min_size>
            </memory_management></domain_participant>)",
         "sample_buffer_min_size cannot be a negative number"},
        {R"(<domain_participant name="P"><participant_qos/><domain_participant_qos/></domain_participant>)",
         "tag 'participant_qos' already previously defined"},
        {R"(<domain_participant name="P"><publisher name="G"><publisher_qos/><publisher_qos/></publisher>
            </domain_participant>)",
         "tag 'publisher_qos' already previously defined"},
    };
    for (const auto &c : cases) {
        // Names the failing body in the output. The parser and the log capture are made anew in
        // each pass, so a message from an earlier case cannot satisfy a later one.
        SCOPED_TRACE(c.body);
        Parser doc;
        LogCapture log;
        EXPECT_FALSE(doc.parse(std::string("<dds><domain_participant_library name=\"L\">") + c.body +
                               "</domain_participant_library></dds>"));
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }
}

TEST(XmlApplicationObjects, EntityFullNames) {
    DDS_EntityFullName name{};
    ASSERT_TRUE(DDS_EntityNameHelper_toEntityFullName(&name, "a::b::c"));
    ASSERT_EQ(name.level_count, 3);
    EXPECT_STREQ(name.level[2], "c");
    // A leading separator is accepted and yields an empty first level, so "::b" splits into "" and
    // "b". The structure is reused, and the call replaces the levels of the previous name.
    ASSERT_TRUE(DDS_EntityNameHelper_toEntityFullName(&name, "::b"));
    EXPECT_STREQ(name.level[0], "");
    // Three levels passed above, so the fourth is what makes this name fail.
    EXPECT_FALSE(DDS_EntityNameHelper_toEntityFullName(&name, "a::b::c::d"));
    // Longer than the buffer: refused, nothing written past it.
    EXPECT_FALSE(DDS_EntityNameHelper_toEntityFullName(&name, std::string(2000, 'x').c_str()));
}

}  // namespace
