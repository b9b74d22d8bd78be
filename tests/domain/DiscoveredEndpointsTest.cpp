// Two participants of one domain, a writer in one and a reader in the
// other: what each participant learns of the other's endpoint, what the
// writer and reader learn of each other, and the reader's snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "src/infrastructure/entity/EndpointSnapshot.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// A domain of its own, away from other programs' traffic.
constexpr DDS_DomainId_t kDomain = 91;

// Takes the length from the sequence and not from a terminator, because octet sequences hold raw
// bytes. The result can therefore be compared with a plain literal.
std::string octets(const DDS_OctetSeq &seq) {
    return std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_buffer(&seq)),
                       static_cast<std::size_t>(DDS_OctetSeq_get_length(&seq)));
}

// The strlen count leaves the terminating zero out, so "topic data" is stored as 10 octets and
// octets() gives back exactly the same text. A text with an embedded zero would be cut there.
void setOctets(DDS_OctetSeq *seq, const char *text) {
    DDS_OctetSeq_from_array(seq, reinterpret_cast<const DDS_Octet *>(text), static_cast<DDS_Long>(std::strlen(text)));
}

// Copies the handles by value, so the vector stays valid after the sequence is finalized; only()
// depends on that. An empty sequence gives an empty vector.
std::vector<DDS_InstanceHandle_t> handles(DDS_InstanceHandleSeq *seq) {
    std::vector<DDS_InstanceHandle_t> out;
    for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(seq); ++i) {
        out.push_back(*DDS_InstanceHandleSeq_get_reference(seq, i));
    }
    return out;
}

// The key equals the handle's builtin topic key.
bool sameKey(const DDS_BuiltinTopicKey_t &key, const DDS_InstanceHandle_t &handle) {
    // Handles and builtin topic keys are different types, so the handle is converted first and key
    // is compared with key. A failed conversion is recorded as a test failure, but the comparison
    // still runs.
    DDS_BuiltinTopicKey_t expected{};
    EXPECT_TRUE(DDS_BuiltinTopicKey_from_instance_handle(&expected, &handle));
    return DDS_BuiltinTopicKey_equals(&key, &expected) != DDS_BOOLEAN_FALSE;
}

// Fixture that builds a matched writer and reader in separate participants, so that what crosses
// between them can be checked against values known locally. The writer's publisher is in
// partitions A and B and the reader's subscriber in B alone, so they meet through B. The QoS
// values set in SetUp are the ones that expectWriterData and expectReaderData look for, so a
// change in one place needs the same change in the other.
class DiscoveredEndpointsTest : public ::testing::Test {
protected:
    // Builds from the outside in, since each step needs the handles of the one before: factory,
    // participants, publisher and subscriber, topics, endpoints. It does not wait for discovery at
    // the end, and the tests read the endpoint lists straight afterwards.
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        pubSide_ = makeParticipant("publishing side");
        subSide_ = makeParticipant("subscribing side");
        // A fatal failure here ends SetUp and keeps the test body from running, but TearDown still
        // runs. That is why TearDown checks the participants for null.
        ASSERT_TRUE(pubSide_ != nullptr && subSide_ != nullptr);

        DDS_PublisherQos pubQos;
        // The QoS blocks below follow one order: initialize the structure, load the defaults,
        // change a few fields, create the entity, finalize. The defaults must come before the
        // changes, as loading them later would overwrite what was set.
        DDS_PublisherQos_initialize(&pubQos);
        DDS_DomainParticipant_get_default_publisher_qos(pubSide_, &pubQos);
        // The length must be 2 before elements 0 and 1 can be referenced. The duplicated strings
        // then belong to the sequence, and finalizing the QoS frees them, which is why literals
        // are not stored directly.
        DDS_StringSeq_ensure_length(&pubQos.partition.name, 2, 2);
        *DDS_StringSeq_get_reference(&pubQos.partition.name, 0) = DDS_String_dup("A");
        *DDS_StringSeq_get_reference(&pubQos.partition.name, 1) = DDS_String_dup("B");
        // Group data is set on the publisher, yet expectWriterData looks for it in the writer's
        // description: a discovered writer carries its publisher's group data along.
        setOctets(&pubQos.group_data.value, "publisher group");
        publisher_ = DDS_DomainParticipant_create_publisher(pubSide_, &pubQos, nullptr, 0);
        DDS_PublisherQos_finalize(&pubQos);

        DDS_SubscriberQos subQos;
        DDS_SubscriberQos_initialize(&subQos);
        DDS_DomainParticipant_get_default_subscriber_qos(subSide_, &subQos);
        // One shared name is enough for a match: {A, B} and {B} have B in common. With no name in
        // common, the matched lists that the tests read would be empty.
        DDS_StringSeq_ensure_length(&subQos.partition.name, 1, 1);
        *DDS_StringSeq_get_reference(&subQos.partition.name, 0) = DDS_String_dup("B");
        subscriber_ = DDS_DomainParticipant_create_subscriber(subSide_, &subQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subQos);
        ASSERT_TRUE(publisher_ != nullptr && subscriber_ != nullptr);

        DDS_TopicQos topicQos;
        DDS_TopicQos_initialize(&topicQos);
        DDS_DomainParticipant_get_default_topic_qos(pubSide_, &topicQos);
        // Topic data is given to the publishing side's topic alone. The subscribing side's topic
        // uses the default QoS, and expectReaderData makes no check on topic data.
        setOctets(&topicQos.topic_data.value, "topic data");
        pubTopic_ = makeTopic(pubSide_, &topicQos);
        DDS_TopicQos_finalize(&topicQos);
        // Topics belong to one participant, so the second side needs its own. The endpoints match
        // because makeTopic gives both the same topic name and type name.
        subTopic_ = makeTopic(subSide_, &DDS_TOPIC_QOS_DEFAULT);
        ASSERT_TRUE(pubTopic_ != nullptr && subTopic_ != nullptr);

        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher_, &wq);
        // The reader below asks for reliable delivery, so the writer has to offer it; a
        // best-effort writer would be incompatible and the two would not match.
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // Transient local offers more than the volatile durability the reader is left with, so the
        // pair stays compatible while the two descriptions differ in a way the checks can see.
        wq.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        // A value other than the default of 0, so that the check for 7 fails if the strength is
        // not carried across. The ownership kind is not set here.
        wq.ownership_strength.value = 7;
        setOctets(&wq.user_data.value, "writer user data");
        // The QoS owns this name and frees it when finalized, so it has to be a duplicate and not
        // the literal itself.
        wq.publication_name.name = DDS_String_dup("the writer");
        writer_ = DDS_Publisher_create_datawriter(publisher_, pubTopic_, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);

        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber_, &rq);
        // Durability is deliberately absent from the settings here: expectReaderData expects the
        // default, volatile.
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        setOctets(&rq.user_data.value, "reader user data");
        rq.subscription_name.name = DDS_String_dup("the reader");
        reader_ =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(subTopic_), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        ASSERT_TRUE(writer_ != nullptr && reader_ != nullptr);
        DDS_PublicationBuiltinTopicData_initialize(&publication_);
        DDS_SubscriptionBuiltinTopicData_initialize(&subscription_);
        DDS_ParticipantBuiltinTopicData_initialize(&participant_);
    }
    void TearDown() override {
        DDS_PublicationBuiltinTopicData_finalize(&publication_);
        DDS_SubscriptionBuiltinTopicData_finalize(&subscription_);
        DDS_ParticipantBuiltinTopicData_finalize(&participant_);
        // Either participant may be null if SetUp stopped early. A participant can't be deleted
        // while it still holds entities, so the contents go first; that also removes the
        // publisher, subscriber, topics and endpoints, which need no deletion of their own.
        for (DDS_DomainParticipant *p : {pubSide_, subSide_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        // Comes last because the factory can't be finalized while a participant exists. Each test
        // then starts from a new factory instance.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Uses factory_, so SetUp must fetch the factory first. The name given here is what the
    // opposite side later reads from the participant data. Creation failure is returned as null
    // for the caller to assert on.
    DDS_DomainParticipant *makeParticipant(const char *name) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        qos.participant_name.name = DDS_String_dup(name);
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        return p;
    }
    static DDS_Topic *makeTopic(DDS_DomainParticipant *p, const DDS_TopicQos *qos) {
        // The type has to be registered with this participant before a topic can name it. The
        // plugin is deleted before the topic is created, so the topic relies on the registration
        // and not on this pointer.
        PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
        EXPECT_EQ(DDS_DomainParticipant_register_type(p, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
        DDS_KeyedStringPlugin_delete(plugin);
        return DDS_DomainParticipant_create_topic(p, "Shapes", DDS_KeyedStringTYPENAME, qos, nullptr, 0);
    }
    // The single handle a list call gives.
    template <typename List>
    static DDS_InstanceHandle_t only(List list) {
        // Failures are recorded without stopping the test. For an empty list the size check
        // reports 0 instead of 1 and the nil handle is returned, so later calls with it fail too;
        // for a longer list the first handle is returned along with the failure.
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(list(&seq), DDS_RETCODE_OK);
        const std::vector<DDS_InstanceHandle_t> all = handles(&seq);
        DDS_InstanceHandleSeq_finalize(&seq);
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? DDS_HANDLE_NIL : all[0];
    }

    // Compares a remote description with the handles and settings of the local writer. Two routes
    // lead here: the subscribing participant's publication data and the reader's matched
    // publication data, so both must give the same content. An ASSERT in here leaves this helper
    // only; the calling test carries on.
    void expectWriterData(const DDS_PublicationBuiltinTopicData &d) {
        const DDS_InstanceHandle_t writer = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_));
        const DDS_InstanceHandle_t participant = DDS_DomainParticipant_get_instance_handle(pubSide_);
        const DDS_InstanceHandle_t publisher = DDS_Entity_get_instance_handle(DDS_Publisher_as_entity(publisher_));
        // The description names three separate entities: the writer, its participant and its
        // publisher. Checking all three against different handles catches a key put in the wrong
        // field.
        EXPECT_TRUE(sameKey(d.key, writer));
        EXPECT_TRUE(sameKey(d.participant_key, participant));
        EXPECT_TRUE(sameKey(d.publisher_key, publisher));
        EXPECT_STREQ(d.topic_name, "Shapes");
        EXPECT_STREQ(d.type_name, DDS_KeyedStringTYPENAME);
        EXPECT_EQ(d.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
        EXPECT_EQ(d.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
        EXPECT_EQ(d.ownership_strength.value, 7);
        EXPECT_EQ(octets(d.user_data.value), "writer user data");
        // This text was set on the topic and the next one on the publisher, so neither comes from
        // the writer's own QoS.
        EXPECT_EQ(octets(d.topic_data.value), "topic data");
        EXPECT_EQ(octets(d.group_data.value), "publisher group");
        // Fatal, because the next two lines reference elements 0 and 1, which exist only if the
        // length is right. The order of the names is checked as well.
        ASSERT_EQ(DDS_StringSeq_get_length(&d.partition.name), 2);
        EXPECT_STREQ(*DDS_StringSeq_get_reference(&d.partition.name, 0), "A");
        EXPECT_STREQ(*DDS_StringSeq_get_reference(&d.partition.name, 1), "B");
        ASSERT_NE(d.publication_name.name, nullptr);
        EXPECT_STREQ(d.publication_name.name, "the writer");
        // Its type, known here by the type information it announced.
        ASSERT_NE(d.type_code, nullptr);
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        EXPECT_STREQ(DDS_TypeCode_name(d.type_code, &ex), DDS_KeyedStringTYPENAME);
        EXPECT_NE(d.type_object, nullptr);
    }
    // The counterpart for the reader, reached through the publishing participant's subscription
    // data and through the writer's matched subscription data.
    void expectReaderData(const DDS_SubscriptionBuiltinTopicData &d) {
        const DDS_InstanceHandle_t reader = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_));
        const DDS_InstanceHandle_t participant = DDS_DomainParticipant_get_instance_handle(subSide_);
        const DDS_InstanceHandle_t subscriber = DDS_Entity_get_instance_handle(DDS_Subscriber_as_entity(subscriber_));
        EXPECT_TRUE(sameKey(d.key, reader));
        EXPECT_TRUE(sameKey(d.participant_key, participant));
        EXPECT_TRUE(sameKey(d.subscriber_key, subscriber));
        EXPECT_STREQ(d.topic_name, "Shapes");
        EXPECT_STREQ(d.type_name, DDS_KeyedStringTYPENAME);
        EXPECT_EQ(d.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
        // SetUp leaves the reader's durability alone, so this shows that a default is reported
        // too, and that the writer's transient local does not leak into the reader's description.
        EXPECT_EQ(d.durability.kind, DDS_VOLATILE_DURABILITY_QOS);
        EXPECT_EQ(octets(d.user_data.value), "reader user data");
        ASSERT_EQ(DDS_StringSeq_get_length(&d.partition.name), 1);
        EXPECT_STREQ(*DDS_StringSeq_get_reference(&d.partition.name, 0), "B");
        ASSERT_NE(d.subscription_name.name, nullptr);
        EXPECT_STREQ(d.subscription_name.name, "the reader");
        // The reader was created on the plain topic and not on a content-filtered one, so there is
        // no filter expression to report.
        EXPECT_EQ(d.content_filter_property.filter_expression, nullptr);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *pubSide_ = nullptr;
    DDS_DomainParticipant *subSide_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_Topic *pubTopic_ = nullptr;
    DDS_Topic *subTopic_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    DDS_DataReader *reader_ = nullptr;
    // These three are output buffers shared by the calls within a test. A later call into the same
    // member replaces its contents, so check them before making that call.
    DDS_PublicationBuiltinTopicData publication_;
    DDS_SubscriptionBuiltinTopicData subscription_;
    DDS_ParticipantBuiltinTopicData participant_;
};

TEST_F(DiscoveredEndpointsTest, EachParticipantListsAndDescribesTheOthersEndpoint) {
    // A participant lists the other's endpoints, never its own.
    const DDS_InstanceHandle_t writer = only([&](DDS_InstanceHandleSeq *s) {
        // Asked of the reader's participant, because the writer is remote only from there. The
        // subscription query below is crosswise for the same reason.
        return DDS_DomainParticipant_get_publications(subSide_, s, DDS_BOOLEAN_FALSE);
    });
    const DDS_InstanceHandle_t reader = only([&](DDS_InstanceHandleSeq *s) {
        return DDS_DomainParticipant_get_subscriptions(pubSide_, s, DDS_BOOLEAN_FALSE);
    });
    DDS_InstanceHandleSeq none = DDS_SEQUENCE_INITIALIZER;
    // The publishing side has discovered no remote writer. That is a successful call with an empty
    // list, not an error.
    EXPECT_EQ(DDS_DomainParticipant_get_publications(pubSide_, &none, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&none), 0);
    DDS_InstanceHandleSeq_finalize(&none);

    ASSERT_EQ(DDS_DomainParticipant_get_publication_data(subSide_, &publication_, &writer), DDS_RETCODE_OK);
    expectWriterData(publication_);
    ASSERT_EQ(DDS_DomainParticipant_get_subscription_data(pubSide_, &subscription_, &reader), DDS_RETCODE_OK);
    expectReaderData(subscription_);

    // Its own writer is no publication the participant discovered.
    LogCapture log;
    const DDS_InstanceHandle_t own = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_));
    // The handle belongs to a live writer, and the other participant described that writer above.
    // The refusal therefore depends on which participant is asked, not on the form of the handle.
    EXPECT_EQ(DDS_DomainParticipant_get_publication_data(pubSide_, &publication_, &own), DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(DiscoveredEndpointsTest, MatchedEndpointsDescribeEachOtherAndTheirParticipants) {
    // These handles come from the endpoints' matched lists, not from the participants as in the
    // test above. The same two helpers then check the data, which shows that both views agree.
    const DDS_InstanceHandle_t reader =
        only([&](DDS_InstanceHandleSeq *s) { return DDS_DataWriter_get_matched_subscriptions(writer_, s); });
    const DDS_InstanceHandle_t writer =
        only([&](DDS_InstanceHandleSeq *s) { return DDS_DataReader_get_matched_publications(reader_, s); });
    ASSERT_EQ(DDS_DataWriter_get_matched_subscription_data(writer_, &subscription_, &reader), DDS_RETCODE_OK);
    expectReaderData(subscription_);
    ASSERT_EQ(DDS_DataReader_get_matched_publication_data(reader_, &publication_, &writer), DDS_RETCODE_OK);
    expectWriterData(publication_);

    DDS_Boolean alive = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(reader_, &alive, &writer), DDS_RETCODE_OK);
    EXPECT_TRUE(alive);

    // Participant discovery runs on its own: wait until each side knows the other.
    ASSERT_TRUE(ddstest::waitFor([&] {
        // The return code is the condition polled. Once it is OK, participant_ has already been
        // filled by that call, so the name can be read without another query.
        return DDS_DataWriter_get_matched_subscription_participant_data(writer_, &participant_, &reader) ==
               DDS_RETCODE_OK;
    }));
    ASSERT_NE(participant_.participant_name.name, nullptr);
    EXPECT_STREQ(participant_.participant_name.name, "subscribing side");
    ASSERT_TRUE(ddstest::waitFor([&] {
        // Writes into the same participant_ as the wait above, so the subscribing side's name had
        // to be checked first.
        return DDS_DataReader_get_matched_publication_participant_data(reader_, &participant_, &writer) ==
               DDS_RETCODE_OK;
    }));
    EXPECT_STREQ(participant_.participant_name.name, "publishing side");
}

TEST_F(DiscoveredEndpointsTest, AGoneEndpointIsNotFound) {
    // The handle has to be taken while the reader is still matched; after the deletion there is no
    // list left to get it from.
    const DDS_InstanceHandle_t reader =
        only([&](DDS_InstanceHandleSeq *s) { return DDS_DataWriter_get_matched_subscriptions(writer_, s); });
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader_), DDS_RETCODE_OK);
    // The deleted pointer must not be used again. The lookups below work from the saved handle
    // alone.
    reader_ = nullptr;
    LogCapture log;
    EXPECT_EQ(DDS_DataWriter_get_matched_subscription_data(writer_, &subscription_, &reader),
              DDS_RETCODE_BAD_PARAMETER);
    // The reader must be gone from both views: the writer's matched list and the participant's
    // list of discovered subscriptions. Neither lookup is retried, so the removal has to be
    // visible as soon as the deletion returns.
    EXPECT_EQ(DDS_DomainParticipant_get_subscription_data(pubSide_, &subscription_, &reader),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("subscription_data"));
    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_subscriptions(pubSide_, &seq, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // Listing succeeds with length 0, while a lookup by the stale handle is refused: no endpoints
    // is a normal answer, an unknown handle is a bad argument.
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&seq), 0);
    DDS_InstanceHandleSeq_finalize(&seq);
}

TEST_F(DiscoveredEndpointsTest, BadArgumentsAndDisabledEntitiesAreRefused) {
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    const DDS_InstanceHandle_t writer = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_));
    DDS_Boolean alive = DDS_BOOLEAN_FALSE;
    // One row per refused call. std::function gives calls with different signatures a common type,
    // and the lambdas capture by reference, so the locals above must outlive the table. The last
    // field is text the log must contain, which tells whether the intended argument was the one
    // refused.
    struct Case {
        const char *name;
        std::function<DDS_ReturnCode_t()> call;
        const char *logged;
    };
    // Some rows have more than one bad argument, and the expected text then fixes which is
    // reported. The first passes NULL for both the participant and the list and must log "self";
    // the NULL writer row also passes a nil handle and must log "self" too.
    const std::vector<Case> cases = {
        {"NULL participant", [&] { return DDS_DomainParticipant_get_publications(nullptr, nullptr, 0); }, "self"},
        {"NULL handle list", [&] { return DDS_DomainParticipant_get_publications(subSide_, nullptr, 0); },
         "publication_handles"},
        {"NULL sample", [&] { return DDS_DomainParticipant_get_publication_data(subSide_, nullptr, &writer); },
         "publication_data"},
        {"nil handle", [&] { return DDS_DomainParticipant_get_subscription_data(pubSide_, &subscription_, &nil); },
         "subscription_handle"},
        {"NULL writer", [&] { return DDS_DataWriter_get_matched_subscription_data(nullptr, &subscription_, &nil); },
         "self"},
        {"matched data, nil handle",
         [&] { return DDS_DataReader_get_matched_publication_data(reader_, &publication_, &nil); },
         "publication_handle"},
        {"participant data, nil handle",
         [&] { return DDS_DataWriter_get_matched_subscription_participant_data(writer_, &participant_, &nil); },
         "subscription_handle"},
        {"liveliness, NULL out", [&] { return DDS_DataReader_is_matched_publication_alive(reader_, nullptr, &writer); },
         "is_alive"},
        {"liveliness, nil handle", [&] { return DDS_DataReader_is_matched_publication_alive(reader_, &alive, &nil); },
         "publication_handle"},
        {"last sequence number, nil handle",
         [&] {
             // High part 0 and low part 1 make sequence number 1, an ordinary value, so the nil
             // handle is what the call has to refuse.
             const DDS_SequenceNumber_t sn{0, 1};
             return DDS_DataReader_set_last_publication_sequence_number(reader_, &nil, 0, &sn);
         },
         "publication_handle"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, so that a message from an earlier row can't satisfy this
        // one. Several rows expect the same text, such as "publication_handle".
        LogCapture log;
        EXPECT_EQ(c.call(), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.logged));
    }

    // A writer's own handle names no reader matched with it.
    LogCapture log;
    // This is the reader's own handle: not nil, but belonging to no writer matched with the
    // reader. It is refused with the same code as a nil handle.
    const DDS_InstanceHandle_t self = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_));
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(reader_, &alive, &self), DDS_RETCODE_BAD_PARAMETER);

    // Entities not yet enabled.
    DDS_SubscriberQos subQos = ddstest::qosWithoutAutoenable<DDS_SubscriberQos>();
    DDS_Subscriber *lazy = DDS_DomainParticipant_create_subscriber(subSide_, &subQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subQos);
    ASSERT_NE(lazy, nullptr);
    // The subscriber's QoS turns automatic enabling off, so this reader exists but stays disabled.
    // Creation still succeeds.
    DDS_DataReader *idle = DDS_Subscriber_create_datareader(lazy, DDS_Topic_as_topicdescription(subTopic_),
                                                            &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(idle, nullptr);
    // The writer's handle is a real one, so the refusal comes from the reader's state. The code
    // differs from the bad-parameter one above, which lets a caller tell the two causes apart.
    EXPECT_EQ(DDS_DataReader_get_matched_publication_data(idle, &publication_, &writer), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_is_matched_publication_alive(idle, &alive, &writer), DDS_RETCODE_NOT_ENABLED);
    // This call returns a plain boolean and can't report the disabled state in its result; the log
    // check that follows covers that.
    EXPECT_FALSE(DDS_DataReader_has_matched_publications_with_related_readerI(idle));
    EXPECT_TRUE(log.contains("The DataReader provided must be enabled"));
    // The idle reader was never announced: no participant lists it.
    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_subscriptions(pubSide_, &seq, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // The one subscription counted is the fixture's enabled reader; a second would mean the idle
    // one had been announced.
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&seq), 1);
    DDS_InstanceHandleSeq_finalize(&seq);
}

TEST_F(DiscoveredEndpointsTest, RelatedEndpointsAndTheLastSequenceNumber) {
    // Both answers must start as false, otherwise the true results further down would prove
    // nothing about the setters.
    EXPECT_FALSE(DDS_DataReader_has_matched_publications_with_related_readerI(reader_));
    EXPECT_FALSE(DDS_DataWriter_has_matched_subscriptions_with_related_writerI(writer_));

    const DDS_InstanceHandle_t writer = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(writer_));
    // The setter takes just the bytes of the key, not a whole handle. The getter has to return a
    // complete handle, so its length of 16 and its non-nil kind are checked as well as the bytes.
    ASSERT_EQ(DDS_DataReader_set_related_writer_keyI(reader_, writer.key_hash.value), DDS_RETCODE_OK);
    DDS_InstanceHandle_t related = DDS_HANDLE_NIL;
    ASSERT_EQ(DDS_DataReader_get_related_writer_keyI(reader_, &related), DDS_RETCODE_OK);
    EXPECT_EQ(std::memcmp(related.key_hash.value, writer.key_hash.value, 16), 0);
    EXPECT_EQ(related.key_hash.length, 16u);
    EXPECT_NE(related.kind, DDS_INSTANCE_HANDLE_KIND_NIL);
    // The writer now has a matched reader that names a related writer.
    EXPECT_TRUE(DDS_DataWriter_has_matched_subscriptions_with_related_writerI(writer_));

    const DDS_InstanceHandle_t reader = DDS_Entity_get_instance_handle(DDS_DataReader_as_entity(reader_));
    // The effect shows on the opposite endpoint: setting a related writer on the reader changed
    // the writer's answer, and setting a related reader on the writer changes the reader's.
    ASSERT_EQ(DDS_DataWriter_set_related_reader_keyI(writer_, reader.key_hash.value), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DataReader_has_matched_publications_with_related_readerI(reader_));

    // High part 0 and low part 5 make sequence number 5. The same number is used in both calls, so
    // only the handle decides between success and refusal.
    const DDS_SequenceNumber_t sn{0, 5};
    EXPECT_EQ(DDS_DataReader_set_last_publication_sequence_number(reader_, &writer, 0, &sn), DDS_RETCODE_OK);
    LogCapture log;
    // The reader's own handle is not nil but names no matched writer, which gives a failed
    // precondition here. A nil handle gives a bad parameter instead, as the table in the previous
    // test shows.
    EXPECT_EQ(DDS_DataReader_set_last_publication_sequence_number(reader_, &reader, 0, &sn),
              DDS_RETCODE_PRECONDITION_NOT_MET);
}

TEST_F(DiscoveredEndpointsTest, TheReadersSnapshotShowsItsHeaderAndItsWriters) {
    DDS_UnsignedLong size = 0;
    // With a null buffer the call only reports the space needed. The second call passes a buffer
    // of that size and fills it.
    ASSERT_EQ(DDS_DataReader_get_discovery_snapshot_as_string(reader_, nullptr, &size), DDS_RETCODE_OK);
    std::vector<char> text(size);
    ASSERT_EQ(DDS_DataReader_get_discovery_snapshot_as_string(reader_, text.data(), &size), DDS_RETCODE_OK);
    // Built from the C string, so it stops at the terminator; the size check below relies on that.
    const std::string snapshot(text.data());
    const std::string rule(76, '-');
    // Searching backwards from position 0 can match only at the very start, so the result is 0 or
    // npos. The match ends at "0x" because the digits of the guid vary from run to run.
    EXPECT_EQ(snapshot.rfind("\n" + rule + "\nReader guid=\"0x", 0), 0u) << snapshot;
    // One unbroken piece from the end of the reader's line to the first matched writer, so the
    // order of the sections is checked along with their text. The space before the newline is part
    // of the format.
    EXPECT_NE(snapshot.find("topic=\"Shapes\" type=\"DDS::KeyedString\" keyed_type=\"true\" name=\"the reader\" "
                            "subscriber_partitions=\"B\" \n" +
                            rule + "\nMatched Writers:\n" + rule + "\nWriter guid=\"0x"),
              std::string::npos)
        << snapshot;
    EXPECT_NE(snapshot.find("Not Matched Writers (on the Same Topic):\n" + rule + "\n"), std::string::npos);
    // The reported size includes the terminator: a snapshot of 500 characters needs 501.
    EXPECT_EQ(snapshot.size() + 1, size);

    // The buffer itself is large enough; it is the stated size of 10 that must cause the refusal,
    // which shows that the call goes by the size it is told.
    DDS_UnsignedLong small = 10;
    EXPECT_EQ(DDS_DataReader_get_discovery_snapshot_as_string(reader_, text.data(), &small),
              DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DataReader_take_discovery_snapshot(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

TEST(EndpointSnapshotKinds, TheKeyBitDecidesWhateverTheBuiltinOrVendorBits) {
    struct Case {
        // Only the lowest byte of the value passed to the call. The top two bits of that byte vary
        // between rows without changing the answer: 0x02, 0x42 and 0xC2 all leave 0x02 once those
        // bits are masked off, and all are keyed, while 0x03 and 0x43 both leave 0x03 and are not.
        DDS_UnsignedLong kind;
        bool keyed;
    };
    const Case cases[] = {{0x02, true}, {0x42, true},  {0xC2, true},  {0x07, true},  {0x47, true},
                          {0xC7, true}, {0x03, false}, {0x43, false}, {0x04, false}, {0xC4, false}};
    for (const Case &c : cases) {
        // The upper bytes are filled in so that the function has to look at the low byte alone:
        // 0x00012300 with 0x42 becomes 0x00012342. A failure prints the kind in hexadecimal, to
        // match the table.
        EXPECT_EQ(DDS_EndpointSnapshot_isKeyedKindI(0x00012300u | c.kind), c.keyed) << std::hex << c.kind;
    }
}

}  // namespace
