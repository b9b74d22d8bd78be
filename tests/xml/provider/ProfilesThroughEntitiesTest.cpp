// Profiles through the factory and the entities: the working directory's
// file, the default profile as the meaning of the default QoS, reloading an
// edited file, the factory's default names, and the operations with a
// profile on participants, groups, topics, writers and readers.
#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/provider/ProviderFixture.h"

using namespace providertest;

namespace {

// DEPTH is a placeholder that userFile fills in. Reliable takes its values from a builtin profile,
// so the builtin libraries have to be loaded with this file. The order of the two profiles matters
// as well: FactoryNamesAndElements expects Reliable at index 0, while Default is the default
// through its attribute and not its place.
const char *const kUserFile = R"(<dds>
<qos_library name="App">
<qos_profile name="Reliable" base_name="BuiltinQosLib::Generic.StrictReliable"/>
<qos_profile name="Default" is_default_qos="true">
  <datawriter_qos><history><depth>DEPTH</depth></history></datawriter_qos>
  <datareader_qos topic_filter="Filtered*"><history><depth>11</depth></history></datareader_qos>
  <publisher_qos><partition><name><element>P1</element></name></partition></publisher_qos>
</qos_profile>
</qos_library>
</dds>
)";

// Replaces the first "DEPTH", five characters, with the number, so userFile(7) gives
// <depth>7</depth>. The search is case-sensitive and passes over the lower-case depth tags. If the
// placeholder were taken out of kUserFile, find would return npos and replace would throw
// std::out_of_range.
std::string userFile(int depth) {
    std::string text(kUserFile);
    text.replace(text.find("DEPTH"), 5, std::to_string(depth));
    return text;
}

// A working directory with USER_QOS_PROFILES.xml, the factory's documents
// read from it, and everything put back at the end: the directory, the
// environment and the factory's documents.
class ProfilesThroughEntities : public ::testing::Test {
protected:
    // The order matters: the environment is cleared, the file written and the directory entered
    // before the factory reads its documents, since the file is found through the working
    // directory. isolate also unsets the builtin switch, which leaves the builtin libraries on for
    // App::Reliable to derive from.
    void SetUp() override {
        isolate(env_);
        scratch_.write("USER_QOS_PROFILES.xml", userFile(7));
        scratch_.enter();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        // The factory is a single instance for the process, so a plain load could keep documents
        // read earlier. A reload makes it read the file just written.
        ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
    }
    // Runs even when a test body stopped at a failed ASSERT, and before the fixture's members are
    // destroyed, so the scratch directory and the environment are still in place here.
    void TearDown() override {
        for (DDS_DomainParticipant *p : participants_) {
            // DDS refuses to delete a participant that still holds entities, so its topics,
            // groups, writers and readers go first. This is why the tests never delete what they
            // create in a participant.
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        // Null names clear the default profile that a test may have set, such as App::Reliable in
        // the reload test. This comes before the unload, while the documents that the names refer
        // to are still there. It has to succeed as well after a test that unloaded App itself.
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_profile(factory_, nullptr, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Creates a participant in domain 0 with the default QoS and hands it to TearDown for
    // deletion. A gtest ASSERT needs a function returning void, so a failure is only recorded here
    // and null is returned; callers check the result before going on.
    DDS_DomainParticipant *participant() {
        DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }
    // The type has to be registered with the participant before a topic can name it. The result is
    // not checked here, so callers test it for null.
    DDS_Topic *topic(DDS_DomainParticipant *p, const char *name) {
        EXPECT_EQ(DDS_StringTypeSupport_register_type(p, DDS_StringTypeSupport_get_type_name()), DDS_RETCODE_OK);
        return DDS_DomainParticipant_create_topic(p, name, DDS_StringTypeSupport_get_type_name(),
                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }
    // Returns the C struct by value, which hands its strings and sequences to the caller: the
    // local is not finalized here, and the caller must finalize the result once. The struct is
    // initialized first because get_qos fills an existing value.
    static DDS_DataWriterQos writerQos(DDS_DataWriter *writer) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_DataWriter_get_qos(writer, &qos), DDS_RETCODE_OK);
        return qos;
    }

    // Members are destroyed in reverse order of declaration: scratch_ goes back to the earlier
    // directory and removes its own, then env_ restores the variables.
    EnvGuard env_;
    Scratch scratch_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // What TearDown deletes. A test that creates a participant without participant(), because it
    // needs a profile, must add it here itself.
    std::vector<DDS_DomainParticipant *> participants_;
};

TEST_F(ProfilesThroughEntities, WritersTakeTheProfileOrTheDefaultProfile) {
    DDS_DomainParticipant *p = participant();
    ASSERT_NE(p, nullptr);
    DDS_Topic *t = topic(p, "Square");
    ASSERT_NE(t, nullptr);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pub, nullptr);

    DDS_DataWriter *reliable = DDS_Publisher_create_datawriter_with_profile(pub, t, "App", "Reliable", nullptr, 0);
    ASSERT_NE(reliable, nullptr);
    DDS_DataWriterQos qos = writerQos(reliable);
    // App::Reliable sets nothing of its own, so both values checked here come through its
    // base_name.
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    // Released now because qos is assigned a whole new struct below, which would drop the pointers
    // it holds.
    DDS_DataWriterQos_finalize(&qos);

    // The documents' default profile is what the default QoS means.
    DDS_DataWriter *plain = DDS_Publisher_create_datawriter(pub, t, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    qos = writerQos(plain);
    // 7 is the depth SetUp wrote through userFile(7). The library's own writer default is 1, so
    // the value can only have come from the file.
    EXPECT_EQ(qos.history.depth, 7);
    DDS_DataWriterQos_finalize(&qos);
    DDS_PublisherQos pubQos;
    DDS_PublisherQos_initialize(&pubQos);
    ASSERT_EQ(DDS_Publisher_get_qos(pub, &pubQos), DDS_RETCODE_OK);
    // The publisher was created with the default QoS too, so its partition comes from the same
    // default profile.
    ASSERT_EQ(DDS_StringSeq_get_length(&pubQos.partition.name), 1);
    EXPECT_STREQ(DDS_StringSeq_get(&pubQos.partition.name, 0), "P1");
    DDS_PublisherQos_finalize(&pubQos);

    // A reader's topic chooses among the profile's topic filters.
    DDS_Topic *filtered = DDS_DomainParticipant_create_topic(p, "FilteredTopic", DDS_StringTypeSupport_get_type_name(),
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(filtered, nullptr);
    // Null library and profile names select the default profile, App::Default. The topic name
    // FilteredTopic matches its filter "Filtered*", which gives the reader depth 11. The string
    // type was already registered by topic() above, so this second topic could be created
    // directly.
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader_with_profile(
        p, DDS_Topic_as_topicdescription(filtered), nullptr, nullptr, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &readerQos), DDS_RETCODE_OK);
    EXPECT_EQ(readerQos.history.depth, 11);
    DDS_DataReaderQos_finalize(&readerQos);

    // set_qos_with_profile changes a writer's mutable policies.
    ASSERT_EQ(DDS_DataWriter_set_qos_with_profile(plain, "App", "Default"), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_set_qos_with_profile(plain, "App", "Missing"), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile 'App::Missing' not found")) << log.all();
    // An unknown library makes creation fail with null; it does not fall back on the default
    // profile.
    EXPECT_EQ(DDS_Publisher_create_datawriter_with_profile(pub, t, "Nope", "Reliable", nullptr, 0), nullptr);
}

TEST_F(ProfilesThroughEntities, ReloadAndTheFactoryDefaultProfileReachNewParticipants) {
    // One value serves the queries that follow, each get overwriting the last, and is finalized
    // once after the last of them.
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory_, &qos, "App", "Default"),
              DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 7);

    // An edited file is read on reload only.
    scratch_.write("USER_QOS_PROFILES.xml", userFile(9));
    ASSERT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory_, &qos, "App", "Default"),
              DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 7);
    ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile(factory_, &qos, "App", "Default"),
              DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 9);
    // Created after the reload, so its default writer QoS has the new depth 9.
    DDS_DomainParticipant *p = participant();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(p, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 9);

    // The default profile set on the factory is what later participants
    // take as their defaults; the participant's names fall back on it.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_profile(factory_, "App", "Reliable"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_DomainParticipantFactory_get_default_profile(factory_), "Reliable");
    DDS_DomainParticipant *q = participant();
    ASSERT_NE(q, nullptr);
    // No profile was set on q itself, so the name it returns is the factory's. The participant p
    // was made before the factory's default changed.
    EXPECT_STREQ(DDS_DomainParticipant_get_default_profile(q), "Reliable");
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(q, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    DDS_DataWriterQos_finalize(&qos);

    // A group's own default profile is taken before its participant's.
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(q, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pub, nullptr);
    // From here the publisher's own default, App::Default, differs from the App::Reliable it would
    // get through q, so the next steps can tell which one is used.
    ASSERT_EQ(DDS_Publisher_set_default_profile(pub, "App", "Default"), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_Publisher_get_default_profile(pub), "Default");
    // Null names resolve through the publisher's default profile. Its default writer QoS therefore
    // gets depth 9, the value from the reloaded file.
    ASSERT_EQ(DDS_Publisher_set_default_datawriter_qos_with_profile(pub, nullptr, nullptr), DDS_RETCODE_OK);
    DDS_DataWriterQos fromGroup;
    DDS_DataWriterQos_initialize(&fromGroup);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(pub, &fromGroup), DDS_RETCODE_OK);
    EXPECT_EQ(fromGroup.history.depth, 9);
    DDS_DataWriterQos_finalize(&fromGroup);
    LogCapture log;
    // "App::Default" names a profile, and a default library must be the name of a library.
    EXPECT_EQ(DDS_Publisher_set_default_library(pub, "App::Default"), DDS_RETCODE_ERROR);
    // Clearing the publisher's own names opens the fallback again: the lookup passes through q to
    // the factory and ends at Reliable.
    EXPECT_EQ(DDS_Publisher_set_default_profile(pub, nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_STREQ(DDS_Publisher_get_default_profile(pub), "Reliable");
}

TEST_F(ProfilesThroughEntities, FactoryNamesAndElements) {
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_qos_profiles(factory_, &names, "App"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&names), 2);
    EXPECT_STREQ(DDS_StringSeq_get(&names, 0), "Reliable");
    DDS_StringSeq_finalize(&names);
    // Default is second in the file, so it was chosen by is_default_qos and not by position. The
    // default library follows from it.
    EXPECT_STREQ(DDS_DomainParticipantFactory_get_default_profile(factory_), "Default");
    EXPECT_STREQ(DDS_DomainParticipantFactory_get_default_library(factory_), "App");

    const char *name = nullptr;
    // "App" is the library the element is added to. The name handed back is qualified with it,
    // giving App::Added, though the text says only Added.
    ASSERT_EQ(DDS_DomainParticipantFactory_load_xml_element(
                  factory_, &name, "App",
                  "<qos_profile name=\"Added\"><participant_qos><participant_name><name>added</name>"
                  "</participant_name></participant_qos></qos_profile>"),
              DDS_RETCODE_OK);
    EXPECT_STREQ(name, "App::Added");
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_with_profile(factory_, 0, "App", "Added", nullptr, 0);
    ASSERT_NE(p, nullptr);
    // Made without participant(), so it is registered for TearDown by hand.
    participants_.push_back(p);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    EXPECT_STREQ(qos.participant_name.name, "added");
    DDS_DomainParticipantQos_finalize(&qos);

    // Unloading the default profile's library leaves no default behind.
    ASSERT_EQ(DDS_DomainParticipantFactory_unload_xml_element(factory_, "App"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_default_profile(factory_), nullptr);
    LogCapture log;
    // With both names null and no default profile left, there is nothing to resolve, so creation
    // returns null and logs the reason.
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_with_profile(factory_, 0, nullptr, nullptr, nullptr, 0),
              nullptr);
    EXPECT_TRUE(log.contains("ERROR: profile not found")) << log.all();
    // The library is already gone, so a second unload is refused as a bad parameter.
    EXPECT_EQ(DDS_DomainParticipantFactory_unload_xml_element(factory_, "App"), DDS_RETCODE_BAD_PARAMETER);
}

// The builtin transports' settings of a profile reach the transports the
// participant makes: the properties the XML reader writes are the ones the
// participant reads (and validates) when it enables.
TEST_F(ProfilesThroughEntities, BuiltinTransportSettingsReachTheTransports) {
    const char *name = nullptr;
    // The text mixes the forms a value can take in XML: a mask of names, lists of elements, a
    // named constant, a named bit and plain numbers. The checks below expect each in its C form.
    ASSERT_EQ(DDS_DomainParticipantFactory_load_xml_element(factory_, &name, "App", R"(
<qos_profile name="Transports"><participant_qos><transport_builtin>
  <mask>UDPv4|SHMEM</mask>
  <udpv4>
    <message_size_max>9000</message_size_max>
    <allow_interfaces_list><element>lo</element><element>127.0.0.1</element></allow_interfaces_list>
    <deny_multicast_interfaces_list><element>eth9</element></deny_multicast_interfaces_list>
    <max_interface_count>LENGTH_UNLIMITED</max_interface_count>
    <gather_send_buffer_count_max>12</gather_send_buffer_count_max>
    <thread_name_prefix>xmlUdp</thread_name_prefix>
    <properties_bitmap>TRANSPORT_PROPERTY_BIT_BUFFER_ALWAYS_LOANED</properties_bitmap>
    <use_zero_copy>false</use_zero_copy>
    <send_ping>0</send_ping>
    <public_address>10.1.2.3</public_address>
    <port_offset>7</port_offset>
  </udpv4>
  <shmem><message_size_max>65536</message_size_max><received_message_count_max>77</received_message_count_max>
    <max_interface_count>4</max_interface_count></shmem>
</transport_builtin></participant_qos></qos_profile>)"),
              DDS_RETCODE_OK);
    // Started before the participant is created so that a refused property shows its message in
    // the failure text.
    LogCapture log;
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_with_profile(factory_, 0, "App", "Transports", nullptr, 0);
    ASSERT_NE(p, nullptr) << log.all();
    participants_.push_back(p);

    // The getter works on the parent part common to the transports, and the kind argument says
    // which transport is asked for. Starting from the default initializer gives the struct defined
    // values before the call.
    KLUV_Transport_UDPProperty udp = KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT;
    ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_UDPv4, &udp.parent),
              DDS_RETCODE_OK);
    EXPECT_EQ(udp.parent.message_size_max, 9000);
    ASSERT_EQ(udp.parent.allow_interfaces_list_length, 2);
    EXPECT_STREQ(udp.parent.allow_interfaces_list[0], "lo");
    EXPECT_STREQ(udp.parent.allow_interfaces_list[1], "127.0.0.1");
    ASSERT_EQ(udp.parent.deny_multicast_interfaces_list_length, 1);
    EXPECT_STREQ(udp.parent.deny_multicast_interfaces_list[0], "eth9");
    // LENGTH_UNLIMITED in the text becomes -1 in the property.
    EXPECT_EQ(udp.parent.max_interface_count, -1);
    EXPECT_EQ(udp.parent.gather_send_buffer_count_max, 12);
    EXPECT_STREQ(udp.parent.thread_name_prefix, "xmlUdp");
    // The bit is given by name in the XML and arrives as the number 2.
    EXPECT_EQ(udp.parent.properties_bitmap, 2);
    // The sense is inverted between the two: use_zero_copy false in the XML is no_zero_copy 1 in
    // the property.
    EXPECT_EQ(udp.no_zero_copy, 1);
    EXPECT_EQ(udp.send_ping, 0);
    EXPECT_STREQ(udp.public_address, "10.1.2.3");
    EXPECT_EQ(udp.port_offset, 7);

    // The second transport in the mask, read the same way. Its received_message_count_max lies
    // outside the common parent part.
    KLUV_Transport_ShmemProperty shmem = KLUV_TRANSPORT_SHMEM_PROPERTY_DEFAULT;
    ASSERT_EQ(KLUV_Transport_Support_get_builtin_transport_property(p, DDS_TRANSPORTBUILTIN_SHMEM, &shmem.parent),
              DDS_RETCODE_OK);
    EXPECT_EQ(shmem.parent.message_size_max, 65536);
    EXPECT_EQ(shmem.received_message_count_max, 77);
    EXPECT_EQ(shmem.parent.max_interface_count, 4);
}

}  // namespace
