// The builtin data types' bounds: unbounded unless the participant's
// "dds.builtin_type.*" properties bound them, a sample over a configured
// bound refused as a bad parameter naming the bound and its property, and
// samples far beyond the old fixed sizes carried end to end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dds_c/dds_c.h"
#include "tests/support/LogCapture.h"

namespace {

// Both participants of a flow join this one domain; in different domains the writer and the reader
// would never match.
constexpr DDS_DomainId_t kDomain = 94;

using Properties = std::vector<std::pair<const char *, const char *>>;

// Returns null when the creation is refused, which the callers check. The properties are added
// after the defaults are fetched, because fetching them fills the whole QoS and would drop earlier
// additions. The QoS is finalized on both outcomes.
DDS_DomainParticipant *participantWith(const Properties &properties) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    for (const auto &[name, value] : properties) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE);
    }
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

// A writer in one participant and a reader in another, both with the given
// properties, on a topic of a builtin type registered by the participants.
class BoundsFlow {
public:
    // A failed step leaves writer and reader null instead of reporting anything, so each user has
    // to assert the ends it needs before using them.
    BoundsFlow(const char *typeName, const Properties &properties) {
        // The reference to the pointer stores each result in the member array, where the
        // destructor finds it even if the other participant could not be created.
        for (DDS_DomainParticipant *&p : participants_) {
            p = participantWith(properties);
        }
        if (participants_[0] == nullptr || participants_[1] == nullptr) {
            return;
        }
        DDS_Topic *out = DDS_DomainParticipant_create_topic(participants_[0], "Bounded", typeName,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *in = DDS_DomainParticipant_create_topic(participants_[1], "Bounded", typeName,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *pub =
            DDS_DomainParticipant_create_publisher(participants_[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *sub =
            DDS_DomainParticipant_create_subscriber(participants_[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        // Both topics have the same name and type, which is what lets the two ends match across
        // the participants.
        if (out != nullptr && in != nullptr && pub != nullptr && sub != nullptr) {
            writer = DDS_Publisher_create_datawriter(pub, out, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            reader = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(in),
                                                      &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        }
    }
    // The contained entities go first, as a participant that still has any cannot be deleted.
    // Writer and reader are among them and need no deletion of their own.
    ~BoundsFlow() {
        for (DDS_DomainParticipant *p : participants_) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(
                    DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
                    DDS_RETCODE_OK);
            }
        }
    }
    // A copy would hold the same participants and delete them a second time.
    BoundsFlow(const BoundsFlow &) = delete;
    BoundsFlow &operator=(const BoundsFlow &) = delete;

    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;

private:
    DDS_DomainParticipant *participants_[2] = {};
};

// Gives "(nothing)" when the take fails and also when it yields more than one sample, so a match
// with the sent text proves that exactly one arrived. The take follows the write directly, without
// waiting, and removes what it returns.
std::string takeString(DDS_DataReader *reader) {
    DDS_StringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    std::string taken = "(nothing)";
    if (DDS_StringDataReader_take(DDS_StringDataReader_narrow(reader), &data, &infos, DDS_LENGTH_UNLIMITED,
                                  DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        if (DDS_StringSeq_get_length(&data) == 1) {
            // The text is copied into the string here, because the loaned sample must not be used
            // after return_loan.
            taken = DDS_StringSeq_get(&data, 0);
        }
        DDS_StringDataReader_return_loan(DDS_StringDataReader_narrow(reader), &data, &infos);
    }
    return taken;
}

// Works like takeString, but reports nothing as an empty vector. A sample without octets would
// look the same, so this only suits samples that have some.
std::vector<DDS_Octet> takeOctets(DDS_DataReader *reader) {
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    std::vector<DDS_Octet> taken;
    if (DDS_OctetsDataReader_take(DDS_OctetsDataReader_narrow(reader), &data, &infos, DDS_LENGTH_UNLIMITED,
                                  DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        if (DDS_OctetsSeq_get_length(&data) == 1) {
            const DDS_Octets *sample = DDS_OctetsSeq_get_reference(&data, 0);
            taken.assign(sample->value, sample->value + sample->length);
        }
        DDS_OctetsDataReader_return_loan(DDS_OctetsDataReader_narrow(reader), &data, &infos);
    }
    return taken;
}

// By default the types are unbounded: a user's large sample simply works.
TEST(BuiltinTypeBounds, LargeSamplesFlowWithoutAnyConfiguration) {
    {
        // The inner scope ends this flow, and with it its participants, before the one for octets
        // is created.
        BoundsFlow flow("DDS::String", {});
        ASSERT_NE(flow.writer, nullptr);
        ASSERT_NE(flow.reader, nullptr);
        const std::string text(100000, 'x');
        ASSERT_EQ(DDS_StringDataWriter_write(DDS_StringDataWriter_narrow(flow.writer), text.c_str(), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        EXPECT_EQ(takeString(flow.reader), text);
    }
    {
        BoundsFlow flow("DDS::Octets", {});
        ASSERT_NE(flow.writer, nullptr);
        ASSERT_NE(flow.reader, nullptr);
        std::vector<DDS_Octet> octets(64 * 1024);
        for (std::size_t i = 0; i < octets.size(); ++i) {
            // The cast keeps the value modulo 256, so 37 * 7 = 259 becomes 3. As 7 is odd, the
            // pattern takes 256 steps to repeat, and a lost or swapped piece changes the
            // comparison unless it moves data by a multiple of 256.
            octets[i] = static_cast<DDS_Octet>(i * 7);
        }
        ASSERT_EQ(DDS_OctetsDataWriter_write_octets(DDS_OctetsDataWriter_narrow(flow.writer), octets.data(),
                                                    static_cast<DDS_Long>(octets.size()), &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
        EXPECT_EQ(takeOctets(flow.reader), octets);
    }
}

// A configured bound takes a sample that fits it, end to end, and refuses
// one over it before anything is written.
TEST(BuiltinTypeBounds, AConfiguredBoundAdmitsWhatFitsAndRefusesTheRestNamingTheProperty) {
    // The bound counts the terminator: 1048575 characters fill it exactly, while the 1048576 of
    // the second write need one byte more than it allows.
    BoundsFlow flow("DDS::String", {{"dds.builtin_type.string.max_size", "1048576"}});
    ASSERT_NE(flow.writer, nullptr);
    ASSERT_NE(flow.reader, nullptr);
    DDS_StringDataWriter *writer = DDS_StringDataWriter_narrow(flow.writer);
    const std::string fits(1048575, 'f');  // with its terminator, the bound
    ASSERT_EQ(DDS_StringDataWriter_write(writer, fits.c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    EXPECT_EQ(takeString(flow.reader), fits);

    // Captured only from here, so that the messages looked for below come from the refused write
    // and not from the setup.
    LogCapture log;
    const std::string over(1048576, 'o');
    EXPECT_EQ(DDS_StringDataWriter_write(writer, over.c_str(), &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("1048576")) << log.all();
    EXPECT_TRUE(log.contains("dds.builtin_type.string.max_size")) << log.all();
    // The first sample was already taken, so a refused write that still sent something would be
    // visible here.
    EXPECT_EQ(takeString(flow.reader), "(nothing)");
    // No string at all is a bad argument, as a missing sample of any type is.
    EXPECT_EQ(DDS_StringDataWriter_write(writer, nullptr, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(takeString(flow.reader), "(nothing)");
}

// One row per property. The properties configure the flow, so the other member of a keyed type
// stays without a bound.
struct OverBound {
    const char *typeName;
    Properties properties;
    const char *property;  // the one the refusal names
};

// Every bound of every type, keys included, and every sample operation of
// the writers that takes a sample.
TEST(BuiltinTypeBounds, EachBoundRefusesItsOwnMemberOnly) {
    // With the terminator the 9 characters need 10 bytes and break a string bound of 9, while 8
    // characters need exactly 9. Octets have no terminator, so their bound is 8: nine are over it
    // and eight fit.
    char key9[] = "123456789";
    char key8[] = "12345678";
    char value9[] = "123456789";
    DDS_Octet octets[9] = {};
    const OverBound cases[] = {
        {"DDS::String", {{"dds.builtin_type.string.max_size", "9"}}, "dds.builtin_type.string.max_size"},
        {"DDS::KeyedString",
         {{"dds.builtin_type.keyed_string.max_size", "9"}},
         "dds.builtin_type.keyed_string.max_size"},
        {"DDS::KeyedString",
         {{"dds.builtin_type.keyed_string.max_key_size", "9"}},
         "dds.builtin_type.keyed_string.max_key_size"},
        {"DDS::Octets", {{"dds.builtin_type.octets.max_size", "8"}}, "dds.builtin_type.octets.max_size"},
        {"DDS::KeyedOctets",
         {{"dds.builtin_type.keyed_octets.max_size", "8"}},
         "dds.builtin_type.keyed_octets.max_size"},
        {"DDS::KeyedOctets",
         {{"dds.builtin_type.keyed_octets.max_key_size", "9"}},
         "dds.builtin_type.keyed_octets.max_key_size"},
    };
    for (const OverBound &c : cases) {
        SCOPED_TRACE(c.property);
        BoundsFlow flow(c.typeName, c.properties);
        // Only the writer matters, as the bound has to act before anything is sent; nothing is
        // read in this loop.
        ASSERT_NE(flow.writer, nullptr);
        const bool keyBound = std::string(c.property).find("max_key_size") != std::string::npos;
        // Over the bound: the value or the key, whichever the property bounds.
        DDS_KeyedString keyedString{keyBound ? key9 : key8, keyBound ? key8 : value9};
        // Just one member is over its bound: with a key property the value keeps 8 octets,
        // otherwise it gets 9 and the key stays short. The refusal can then only come from the
        // member under test.
        DDS_Octets plain{keyBound ? 8 : 9, octets};
        DDS_KeyedOctets keyedOctets{keyBound ? key9 : key8, keyBound ? 8 : 9, octets};
        const std::string type = c.typeName;
        LogCapture log;
        std::vector<DDS_ReturnCode_t> results;
        if (type == "DDS::String") {
            DDS_StringDataWriter *w = DDS_StringDataWriter_narrow(flow.writer);
            results = {DDS_StringDataWriter_write(w, value9, &DDS_HANDLE_NIL),
                       DDS_StringDataWriter_write(w, key8, &DDS_HANDLE_NIL)};
        } else if (type == "DDS::KeyedString") {
            DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(flow.writer);
            // Registering an instance also takes a sample, so a key over the bound has to give the
            // nil handle there too.
            if (keyBound) {
                const DDS_InstanceHandle_t handle = DDS_KeyedStringDataWriter_register_instance(w, &keyedString);
                EXPECT_TRUE(DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
            }
            DDS_KeyedString fits{key8, key8};
            results = {DDS_KeyedStringDataWriter_write(w, &keyedString, &DDS_HANDLE_NIL),
                       DDS_KeyedStringDataWriter_write(w, &fits, &DDS_HANDLE_NIL)};
        } else if (type == "DDS::Octets") {
            DDS_OctetsDataWriter *w = DDS_OctetsDataWriter_narrow(flow.writer);
            // The second call passes pointer and length instead of a sample, so both ways of
            // writing octets are covered.
            results = {DDS_OctetsDataWriter_write(w, &plain, &DDS_HANDLE_NIL),
                       DDS_OctetsDataWriter_write_octets(w, octets, 8, &DDS_HANDLE_NIL)};
        } else {
            DDS_KeyedOctetsDataWriter *w = DDS_KeyedOctetsDataWriter_narrow(flow.writer);
            DDS_KeyedOctets fits{key8, 8, octets};
            results = {DDS_KeyedOctetsDataWriter_write(w, &keyedOctets, &DDS_HANDLE_NIL),
                       DDS_KeyedOctetsDataWriter_write(w, &fits, &DDS_HANDLE_NIL)};
        }
        // The braces run the calls from left to right, so the accepted write comes after the
        // refused one and shows that the writer is still usable.
        EXPECT_EQ(results, (std::vector<DDS_ReturnCode_t>{DDS_RETCODE_BAD_PARAMETER, DDS_RETCODE_OK}));
        EXPECT_TRUE(log.contains(c.property)) << log.all();
        // Key bounds are 9 in both keyed types, so the number is part of the text. Value bounds
        // are 9 for strings and 8 for octets, so the number is left out.
        EXPECT_TRUE(log.contains(keyBound ? "key exceeds its bound of 9" : "value exceeds its bound of")) << log.all();
    }
}

// Bounds that are not numbers from 1 to 2147483647 fail the creation, as
// do names under the prefix that name nothing.
TEST(BuiltinTypeBounds, UnreadableBoundsAndUnknownNamesFailTheCreation) {
    // The rows cover a value just below the range, a negative one, a word, one just above the
    // range (2147483648), a key bound on a type without a key, and a type name that does not
    // exist.
    const Properties refused[] = {
        {{"dds.builtin_type.string.max_size", "0"}},
        {{"dds.builtin_type.octets.max_size", "-5"}},
        {{"dds.builtin_type.keyed_string.max_key_size", "big"}},
        {{"dds.builtin_type.keyed_octets.max_size", "2147483648"}},
        {{"dds.builtin_type.string.max_key_size", "64"}},
        {{"dds.builtin_type.strings.max_size", "64"}},
    };
    for (const Properties &properties : refused) {
        SCOPED_TRACE(properties[0].first);
        LogCapture log;
        DDS_DomainParticipant *p = participantWith(properties);
        EXPECT_EQ(p, nullptr);
        EXPECT_TRUE(log.contains(properties[0].first)) << log.all();
        // Reached when the expectation above has failed: the participant is removed so that it
        // does not stay in the domain for what follows.
        if (p != nullptr) {
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p);
        }
    }
    // Both ends of the range are accepted, 1 and 2147483647, here on two different types in the
    // same participant.
    DDS_DomainParticipant *p = participantWith({{"dds.builtin_type.keyed_octets.max_key_size", "2147483647"},
                                                {"dds.builtin_type.keyed_string.max_size", "1"}});
    ASSERT_NE(p, nullptr);
    // No entities were created in this participant, so it can be deleted directly.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
              DDS_RETCODE_OK);
}

}  // namespace
