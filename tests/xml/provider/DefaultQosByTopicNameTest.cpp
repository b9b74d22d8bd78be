// The participant's default topic, writer and reader QoS while they refer
// to a profile: each topic name picks the profile's element whose filter
// matches it, through the getters, the entities made with the default QoS,
// the find-or-create path and Topic_set_qos; a publisher or subscriber
// keeps the profile its participant's default referred to at its creation.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/provider/ProviderFixture.h"

using namespace providertest;

namespace {

std::string qosElement(const char *tag, const char *filter, int depth) {
    return std::string("<") + tag + (filter != nullptr ? std::string(" topic_filter=\"") + filter + "\"" : "") +
           "><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>" + std::to_string(depth) + "</depth></history></" +
           tag + ">\n";
}

// A profile's topic, writer and reader QoS: the writer's depths are the
// topic's plus 10, the reader's plus 20.
std::string profileQos(const char *filter, int filteredDepth, int depth) {
    std::string out;
    for (const auto &[tag, offset] : {std::pair{"topic_qos", 0}, {"datawriter_qos", 10}, {"datareader_qos", 20}}) {
        out += qosElement(tag, filter, filteredDepth + offset) + qosElement(tag, nullptr, depth + offset);
    }
    return out;
}

// Base is the documents' default profile: "Fast*" topics get depth 3, the
// rest 2. Other: "Slow*" 8, the rest 5.
const std::string kDocument = library(
    "Lib", "<qos_profile name=\"Base\" is_default_qos=\"true\">\n" + profileQos("Fast*", 3, 2) +
               "</qos_profile>\n<qos_profile name=\"Other\">\n" + profileQos("Slow*", 8, 5) + "</qos_profile>\n");

class DefaultTopicQosByName : public ::testing::Test {
protected:
    void SetUp() override {
        isolate(env_);
        scratch_.write("USER_QOS_PROFILES.xml", kDocument);
        scratch_.enter();
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactory_reload_profiles(factory_), DDS_RETCODE_OK);
        participant_ =
            DDS_DomainParticipantFactory_create_participant(factory_, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(participant_, nullptr);
        ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, DDS_StringTypeSupport_get_type_name()),
                  DDS_RETCODE_OK);
    }
    void TearDown() override {
        if (participant_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // The history depth of the default for a topic name (-1: the getter failed).
    int defaultDepth(const char *topicName) {
        DDS_TopicQos qos;
        DDS_TopicQos_initialize(&qos);
        const DDS_ReturnCode_t rc =
            DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant_, &qos, topicName);
        const int depth = rc == DDS_RETCODE_OK ? qos.history.depth : -1;
        DDS_TopicQos_finalize(&qos);
        return depth;
    }
    static int depthOf(DDS_Topic *topic) {
        DDS_TopicQos qos;
        DDS_TopicQos_initialize(&qos);
        const int depth = DDS_Topic_get_qos(topic, &qos) == DDS_RETCODE_OK ? qos.history.depth : -1;
        DDS_TopicQos_finalize(&qos);
        return depth;
    }
    DDS_Topic *createTopic(const char *name) {
        return DDS_DomainParticipant_create_topic(participant_, name, DDS_StringTypeSupport_get_type_name(),
                                                  &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }
    void expectDepths(std::initializer_list<std::pair<const char *, int>> cases) {
        for (const auto &[name, depth] : cases) {
            EXPECT_EQ(defaultDepth(name), depth) << (name != nullptr ? name : "(no name)");
        }
    }

    EnvGuard env_;
    Scratch scratch_;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
};

TEST_F(DefaultTopicQosByName, TheDefaultProfileChoosesByTopicName) {
    expectDepths({{"FastA", 3}, {"Plain", 2}, {nullptr, 2}});
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 2);
    EXPECT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(nullptr, &qos, "FastA"),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_TopicQos_finalize(&qos);
    EXPECT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participant_, nullptr, "FastA"),
              DDS_RETCODE_BAD_PARAMETER);

    DDS_Topic *fast = createTopic("FastB");
    DDS_Topic *plain = createTopic("Plain");
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(depthOf(fast), 3);
    EXPECT_EQ(depthOf(plain), 2);
    // The default applied to an existing topic is the one for its name: the
    // history, which cannot change, stays the same.
    EXPECT_EQ(DDS_Topic_set_qos(fast, &DDS_TOPIC_QOS_DEFAULT), DDS_RETCODE_OK);
    EXPECT_EQ(depthOf(fast), 3);

    // The find-or-create path resolves the name before it locks.
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Topic *found = DDS_DomainParticipant_check_and_create_topic_if_no_existI(
        participant_, &created, nullptr, "FastC", DDS_StringTypeSupport_get_type_name());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(depthOf(found), 3);
}

TEST_F(DefaultTopicQosByName, AProfileDefaultIsResolvedOnEachUseUntilAValueReplacesIt) {
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, "Lib", "Other"), DDS_RETCODE_OK);
    expectDepths({{"SlowA", 8}, {"FastA", 5}, {nullptr, 5}});
    DDS_Topic *slow = createTopic("SlowB");
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(depthOf(slow), 8);

    // A library left out is the participant's default library; a profile
    // left out, its default profile.
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, nullptr, nullptr), DDS_RETCODE_OK);
    expectDepths({{"FastA", 3}, {"SlowA", 2}});
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, nullptr, "Other"), DDS_RETCODE_OK);
    expectDepths({{"SlowA", 8}});

    // The documents, unloaded meanwhile, are read again for the lookup.
    ASSERT_EQ(DDS_DomainParticipantFactory_unload_profiles(factory_), DDS_RETCODE_OK);
    expectDepths({{"SlowA", 8}});

    // A stored value ends the profile's reign, for every name.
    DDS_TopicQos qos;
    DDS_TopicQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.history.depth = 4;
    ASSERT_EQ(DDS_DomainParticipant_set_default_topic_qos(participant_, &qos), DDS_RETCODE_OK);
    DDS_TopicQos_finalize(&qos);
    expectDepths({{"SlowA", 4}, {"FastA", 4}, {nullptr, 4}});

    // A profile the documents do not hold leaves the default as it was.
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, "Lib", "Missing"),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile 'Lib::Missing' not found")) << log.all();
    }
    expectDepths({{"SlowA", 4}});
}

// Changing the default's origin while other threads read it and create
// topics: the profile's names are never read while they are replaced, and
// the find-or-create path never waits for the factory under the
// participant's lock.
TEST_F(DefaultTopicQosByName, ConcurrentChangesAndCreations) {
    constexpr int kRounds = 40;
    std::atomic<bool> failed{false};
    std::thread changer([&] {
        for (int i = 0; i < kRounds; ++i) {
            const char *profile = i % 2 == 0 ? "Other" : "Base";
            if (DDS_DomainParticipant_set_default_topic_qos_with_profile(participant_, "Lib", profile) !=
                    DDS_RETCODE_OK ||
                (i % 5 == 4 &&
                 DDS_DomainParticipant_set_default_topic_qos(participant_, &DDS_TOPIC_QOS_DEFAULT) != DDS_RETCODE_OK)) {
                failed = true;
            }
        }
    });
    std::thread creator([&] {
        for (int i = 0; i < kRounds; ++i) {
            const std::string name = "Fast" + std::to_string(i);
            if (DDS_DomainParticipant_check_and_create_topic_if_no_existI(
                    participant_, nullptr, nullptr, name.c_str(), DDS_StringTypeSupport_get_type_name()) == nullptr) {
                failed = true;
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const int depth = defaultDepth("SlowA");
        if (depth != 8 && depth != 2 && depth != 1) {
            failed = true;
        }
    }
    changer.join();
    creator.join();
    EXPECT_FALSE(failed);
}

struct WriterKind {
    using Qos = DDS_DataWriterQos;
    using Group = DDS_Publisher;
    static constexpr int kOffset = 10;
    static void initialize(Qos *q) { DDS_DataWriterQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataWriterQos_finalize(q); }
    static DDS_ReturnCode_t participantDefault(DDS_DomainParticipant *p, Qos *q, const char *name) {
        return DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(p, q, name);
    }
    static DDS_ReturnCode_t setWithProfile(DDS_DomainParticipant *p, const char *library, const char *profile) {
        return DDS_DomainParticipant_set_default_datawriter_qos_with_profile(p, library, profile);
    }
    static DDS_ReturnCode_t set(DDS_DomainParticipant *p, const Qos *q) {
        return DDS_DomainParticipant_set_default_datawriter_qos(p, q);
    }
    static Group *group(DDS_DomainParticipant *p) {
        return DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    }
    static DDS_ReturnCode_t groupDefault(Group *g, Qos *q, const char *name) {
        return DDS_Publisher_get_default_datawriter_qos_w_topic_name(g, q, name);
    }
    // The QoS of an endpoint made with the default QoS (creation failure:
    // an error code).
    static DDS_ReturnCode_t madeWithDefault(Group *g, DDS_Topic *topic, Qos *q) {
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(g, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        return writer != nullptr ? DDS_DataWriter_get_qos(writer, q) : DDS_RETCODE_ERROR;
    }
};

struct ReaderKind {
    using Qos = DDS_DataReaderQos;
    using Group = DDS_Subscriber;
    static constexpr int kOffset = 20;
    static void initialize(Qos *q) { DDS_DataReaderQos_initialize(q); }
    static void finalize(Qos *q) { DDS_DataReaderQos_finalize(q); }
    static DDS_ReturnCode_t participantDefault(DDS_DomainParticipant *p, Qos *q, const char *name) {
        return DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(p, q, name);
    }
    static DDS_ReturnCode_t setWithProfile(DDS_DomainParticipant *p, const char *library, const char *profile) {
        return DDS_DomainParticipant_set_default_datareader_qos_with_profile(p, library, profile);
    }
    static DDS_ReturnCode_t set(DDS_DomainParticipant *p, const Qos *q) {
        return DDS_DomainParticipant_set_default_datareader_qos(p, q);
    }
    static Group *group(DDS_DomainParticipant *p) {
        return DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    }
    static DDS_ReturnCode_t groupDefault(Group *g, Qos *q, const char *name) {
        return DDS_Subscriber_get_default_datareader_qos_w_topic_name(g, q, name);
    }
    static DDS_ReturnCode_t madeWithDefault(Group *g, DDS_Topic *topic, Qos *q) {
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(g, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        return reader != nullptr ? DDS_DataReader_get_qos(reader, q) : DDS_RETCODE_ERROR;
    }
};

template <typename Kind>
class DefaultEndpointQosByName : public DefaultTopicQosByName {
protected:
    using Qos = typename Kind::Qos;

    // The history depth the call leaves in a QoS, less the kind's offset
    // (-1 - offset: the call failed).
    template <typename Call>
    static int depth(Call call) {
        Qos qos;
        Kind::initialize(&qos);
        const int result = call(&qos) == DDS_RETCODE_OK ? qos.history.depth - Kind::kOffset : -1 - Kind::kOffset;
        Kind::finalize(&qos);
        return result;
    }
    // The participant's default, a group's and an endpoint's made with the
    // default QoS, for each name (a group made now, unless given).
    void expectAtEveryLevel(std::initializer_list<std::pair<const char *, int>> cases,
                            typename Kind::Group *group = nullptr) {
        if (group == nullptr) {
            group = Kind::group(participant_);
            ASSERT_NE(group, nullptr);
        }
        for (const auto &[name, expected] : cases) {
            const char *shown = name != nullptr ? name : "(no name)";
            EXPECT_EQ(depth([&](Qos *q) { return Kind::participantDefault(participant_, q, name); }), expected)
                << "participant " << shown;
            EXPECT_EQ(depth([&](Qos *q) { return Kind::groupDefault(group, q, name); }), expected) << "group " << shown;
            if (name == nullptr) {
                continue;
            }
            DDS_Topic *topic = createTopic(name);
            ASSERT_NE(topic, nullptr) << shown;
            EXPECT_EQ(depth([&](Qos *q) { return Kind::madeWithDefault(group, topic, q); }), expected)
                << "endpoint " << shown;
        }
    }
};

using EndpointKinds = ::testing::Types<WriterKind, ReaderKind>;
TYPED_TEST_SUITE(DefaultEndpointQosByName, EndpointKinds);

TYPED_TEST(DefaultEndpointQosByName, TheDefaultProfileChoosesByTopicName) {
    this->expectAtEveryLevel({{"FastA", 3}, {"Plain", 2}, {nullptr, 2}});
}

TYPED_TEST(DefaultEndpointQosByName, AProfileDefaultIsResolvedOnEachUseUntilAValueReplacesIt) {
    using Kind = TypeParam;
    typename Kind::Group *before = Kind::group(this->participant_);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(Kind::setWithProfile(this->participant_, "Lib", "Other"), DDS_RETCODE_OK);
    this->expectAtEveryLevel({{"SlowA", 8}, {"FastA", 5}, {nullptr, 5}});
    // A group keeps the default its participant had when it was made.
    EXPECT_EQ(this->depth([&](auto *q) { return Kind::groupDefault(before, q, "FastB"); }), 3);

    // The documents, unloaded meanwhile, are read again for the lookup.
    ASSERT_EQ(DDS_DomainParticipantFactory_unload_profiles(this->factory_), DDS_RETCODE_OK);
    EXPECT_EQ(this->depth([&](auto *q) { return Kind::participantDefault(this->participant_, q, "SlowB"); }), 8);

    // A stored value ends the profile's reign, for every name and level.
    typename Kind::Qos qos;
    Kind::initialize(&qos);
    ASSERT_EQ(Kind::participantDefault(this->participant_, &qos, nullptr), DDS_RETCODE_OK);
    qos.history.depth = Kind::kOffset + 4;
    ASSERT_EQ(Kind::set(this->participant_, &qos), DDS_RETCODE_OK);
    Kind::finalize(&qos);
    this->expectAtEveryLevel({{"SlowC", 4}, {"FastC", 4}, {nullptr, 4}});

    // A profile the documents do not hold leaves the default as it was.
    {
        LogCapture log;
        EXPECT_EQ(Kind::setWithProfile(this->participant_, "Lib", "Missing"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile 'Lib::Missing' not found")) << log.all();
    }
    EXPECT_EQ(this->depth([&](auto *q) { return Kind::participantDefault(this->participant_, q, "SlowD"); }), 4);
}

}  // namespace
