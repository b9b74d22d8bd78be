// Writers and readers made directly on a participant: the implicit groups
// they live in, their lookup by full name and the participant's default
// writer and reader QoS.
#include "subscription/KeyedReaderFixture.h"

#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_qos_property.h"
#include "src/domain/participant/contents/ImplicitGroups.h"
#include "src/publication/DataWriterQos.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using ParticipantWritersReadersTest = KeyedReaderFixture;

// Starts from the default writer QoS and changes only the publication name, a duplicated string.
// The struct is returned by value with that string still in it, so the caller has to finalize it;
// finalizing it here would hand back members that are already released.
DDS_DataWriterQos namedWriterQos(const char *name) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_DataWriterQos_get_defaultI(&qos);
    qos.publication_name.name = DDS_String_dup(name);
    return qos;
}

// Fetches the participant's publishers into an empty sequence and reads its length before the
// sequence is finalized. Implicit publishers are counted as well: the tests see 1 with the
// fixture's publisher alone and 2 once a writer was made on the participant.
DDS_Long publisherCount(DDS_DomainParticipant *participant) {
    DDS_PublisherSeq all = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipant_get_publishers(participant, &all), DDS_RETCODE_OK);
    const DDS_Long count = DDS_PublisherSeq_get_length(&all);
    DDS_PublisherSeq_finalize(&all);
    return count;
}

TEST_F(ParticipantWritersReadersTest, EndpointsLiveInImplicitGroupsMadeOnce) {
    // With false as the last argument the call only looks: it answers null and makes no publisher,
    // so the count below stays at the fixture's one.
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisherI(participant_, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(publisherCount(participant_), 1);

    DDS_DataWriter *w1 =
        DDS_DomainParticipant_create_datawriter(participant_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w1, nullptr);
    DDS_Publisher *implicit = DDS_DataWriter_get_publisher(w1);
    // Making w1 brought its publisher into being, so the plain getter has to answer that one and
    // not make a second.
    EXPECT_EQ(implicit, DDS_DomainParticipant_get_implicit_publisher(participant_));
    EXPECT_TRUE(DDS_DomainParticipant_is_implicit_publisherI(participant_, implicit));
    EXPECT_FALSE(DDS_DomainParticipant_is_implicit_publisherI(participant_, publisher_));
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DataWriter_as_entity(w1)));
    DDS_DataWriter *w2 =
        DDS_DomainParticipant_create_datawriter(participant_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w2, nullptr);
    EXPECT_EQ(DDS_DataWriter_get_publisher(w2), implicit);
    // The fixture's publisher plus the one made for w1 give 2; w2 moved into the existing implicit
    // publisher and added none.
    EXPECT_EQ(publisherCount(participant_), 2);

    // A reader made on the participant receives what the writer writes.
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
        participant_, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    // Starts as true so that the false expected below proves the call wrote it. Creating the
    // reader already made the implicit subscriber, so even with creation allowed the call finds it
    // and makes none.
    bool created = true;
    DDS_Subscriber *sub = DDS_DomainParticipant_get_implicit_subscriberI(participant_, &created, nullptr, true);
    EXPECT_FALSE(created);
    EXPECT_EQ(DDS_DataReader_get_subscriber(reader), sub);
    write("k", "v", w1);
    EXPECT_EQ(takeCount(reader), 1);

    // Only w1 goes. w2 stays in the implicit publisher, which is therefore still in use when the
    // participant forgets it further down.
    EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(participant_, w1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, reader), DDS_RETCODE_OK);
    {
        LogCapture log;
        DDS_DataWriter *other = writer();  // of the fixture's publisher
        // The fixture's publisher belongs to the same participant, yet the delete is refused:
        // through the participant only endpoints of its implicit groups can be deleted.
        EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(participant_, other), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(nullptr, w2), DDS_RETCODE_BAD_PARAMETER);
    }

    // Forgotten groups stay the participant's; the next need makes new ones.
    DDS_DomainParticipant_set_implicit_entities_nullI(participant_);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisherI(participant_, nullptr, nullptr, false), nullptr);
    // Forgetting clears only the participant's note of which publisher is the implicit one. The
    // publisher itself still exists with w2 in it, so the count remains 2.
    EXPECT_EQ(publisherCount(participant_), 2);
    DDS_DataWriter *w3 =
        DDS_DomainParticipant_create_datawriter(participant_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(w3, nullptr);
    EXPECT_NE(DDS_DataWriter_get_publisher(w3), implicit);
    // The fixture's publisher, the forgotten one and the one just made for w3.
    EXPECT_EQ(publisherCount(participant_), 3);
}

TEST_F(ParticipantWritersReadersTest, DeletingThroughTheParticipantMakesNoGroup) {
    LogCapture log;
    // The writer lives in the fixture's publisher while no implicit publisher exists at all, so
    // the delete must be refused without making a group just to compare against.
    EXPECT_EQ(DDS_DomainParticipant_delete_datawriter(participant_, writer()), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_datareader(participant_, makeReader()), DDS_RETCODE_PRECONDITION_NOT_MET);
    // Looks with false, since asking with creation allowed would make the very group whose absence
    // is checked.
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisherI(participant_, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriberI(participant_, nullptr, nullptr, false), nullptr);
    EXPECT_EQ(publisherCount(participant_), 1);
}

TEST_F(ParticipantWritersReadersTest, WritersAreFoundByFullName) {
    LogCapture log;
    // No implicit publisher yet: a bare name finds nothing and makes none.
    EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(participant_, "w1"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisherI(participant_, nullptr, nullptr, false), nullptr);

    // One QoS serves two writers, so both are named w1 and only the publisher part of the full
    // name can tell them apart.
    DDS_DataWriterQos qos = namedWriterQos("w1");
    DDS_DataWriter *implicitW1 = DDS_DomainParticipant_create_datawriter(participant_, topic_, &qos, nullptr, 0);
    ASSERT_NE(implicitW1, nullptr);
    DDS_PublisherQos pubQos;
    DDS_PublisherQos_initialize(&pubQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant_, &pubQos), DDS_RETCODE_OK);
    // The QoS holds this duplicate until it is finalized at the end of the test.
    pubQos.publisher_name.name = DDS_String_dup("pub");
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(participant_, &pubQos, nullptr, 0);
    ASSERT_NE(pub, nullptr);
    DDS_DataWriter *pubW1 = DDS_Publisher_create_datawriter(pub, topic_, &qos, nullptr, 0);
    ASSERT_NE(pubW1, nullptr);

    // A null logged means that the case does not look at the log, not that the log must be empty.
    struct Case {
        const char *name;
        DDS_DataWriter *expected;
        const char *logged;
    };
    // A bare name is looked up in the implicit publisher, and pub::w1 in the publisher named pub.
    // An unknown publisher or writer simply gives null. Two separators, as in a::b::c, make three
    // names and are refused, and so is an empty part on either side of the separator.
    const Case cases[] = {
        {"w1", implicitW1, nullptr},
        {"pub::w1", pubW1, nullptr},
        {"pub::w2", nullptr, nullptr},
        {"nopub::w1", nullptr, nullptr},
        {"a::b::c", nullptr, "more than two names"},
        {"", nullptr, "Malformed"},
        {"::w1", nullptr, "Malformed"},
        {"pub::", nullptr, "Malformed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the message of the empty name would otherwise satisfy the
        // check for ::w1 and pub:: too.
        log.clear();
        EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(participant_, c.name), c.expected);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.all();
        }
    }
    EXPECT_EQ(DDS_DomainParticipant_lookup_datawriter_by_name(participant_, nullptr), nullptr);
    // The message names the parameter that was null, which sets this failure apart from the
    // malformed names above.
    EXPECT_TRUE(log.contains("datawriter_full_name"));
    // This test makes no reader, so the reader lookup has nothing to find under a bare name.
    EXPECT_EQ(DDS_DomainParticipant_lookup_datareader_by_name(participant_, "r1"), nullptr);
    DDS_PublisherQos_finalize(&pubQos);
    DDS_DataWriterQos_finalize(&qos);
}

TEST_F(ParticipantWritersReadersTest, DefaultWriterQosIsCheckedAndTakenByNewPublishers) {
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &qos), DDS_RETCODE_OK);
    // Differs from the built-in depth of 1 seen at the end of the test, so a 7 read back later can
    // only come from this change.
    qos.history.depth = 7;
    ASSERT_EQ(DDS_DomainParticipant_set_default_datawriter_qos(participant_, &qos), DDS_RETCODE_OK);
    {
        LogCapture log;
        DDS_DataWriterQos bad;
        DDS_DataWriterQos_initialize(&bad);
        // Starting from a QoS that was just accepted leaves the one changed field as the only
        // cause for a refusal.
        ASSERT_EQ(DDS_DataWriterQos_copy(&bad, &qos), DDS_RETCODE_OK);
        bad.history.depth = -5;
        EXPECT_EQ(DDS_DomainParticipant_set_default_datawriter_qos(participant_, &bad),
                  DDS_RETCODE_INCONSISTENT_POLICY);
        // Consistent, but the durable history cannot batch.
        ASSERT_EQ(DDS_DataWriterQos_copy(&bad, &qos), DDS_RETCODE_OK);
        // The copy above put the depth back from -5 to 7, so the call gets past the consistency
        // check and fails with UNSUPPORTED instead of INCONSISTENT_POLICY.
        bad.batch.enable = DDS_BOOLEAN_TRUE;
        ASSERT_EQ(
            DDS_PropertyQosPolicyHelper_add_property(&bad.property, "dds.data_writer.history.plugin_name",
                                                     "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE),
            DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_set_default_datawriter_qos(participant_, &bad), DDS_RETCODE_UNSUPPORTED);
        EXPECT_EQ(DDS_DomainParticipant_set_default_datawriter_qos(nullptr, &qos), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, nullptr), DDS_RETCODE_BAD_PARAMETER);
        DDS_DataWriterQos_finalize(&bad);
    }
    DDS_DataWriterQos got;
    DDS_DataWriterQos_initialize(&got);
    // Neither refused set left a trace: the depth is still 7 and batching is off. The variant with
    // a topic name answers the same participant default.
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant_, &got, "Keyed"),
              DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 7);
    EXPECT_FALSE(got.batch.enable);
    // The publisher is made after the default was changed and takes it over as the default for its
    // own writers, so it answers 7 as well.
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(pub, nullptr);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(pub, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 7);

    // Passing the DDS_DATAWRITER_QOS_DEFAULT constant does not store a new QoS of the application
    // but resets the default, which takes the depth from 7 back to 1.
    ASSERT_EQ(DDS_DomainParticipant_set_default_datawriter_qos(participant_, &DDS_DATAWRITER_QOS_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant_, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 1);
    DDS_DataWriterQos_finalize(&got);
    DDS_DataWriterQos_finalize(&qos);
}

TEST_F(ParticipantWritersReadersTest, DefaultReaderQosIsCheckedAndTakenByNewSubscribers) {
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos(participant_, &qos), DDS_RETCODE_OK);
    qos.history.depth = 9;
    ASSERT_EQ(DDS_DomainParticipant_set_default_datareader_qos(participant_, &qos), DDS_RETCODE_OK);
    {
        LogCapture log;
        // Reuses the struct, so from here on qos holds -5 while the participant must keep the
        // accepted 9; both reads below check this.
        qos.history.depth = -5;
        EXPECT_EQ(DDS_DomainParticipant_set_default_datareader_qos(participant_, &qos),
                  DDS_RETCODE_INCONSISTENT_POLICY);
    }
    // Nothing was made on the participant before, so this call also makes the implicit subscriber.
    // That subscriber takes the participant's default, and the reader gets its depth of 9 from it
    // through DDS_DATAREADER_QOS_DEFAULT.
    DDS_DataReader *reader = DDS_DomainParticipant_create_datareader(
        participant_, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderQos got;
    DDS_DataReaderQos_initialize(&got);
    ASSERT_EQ(DDS_DataReader_get_qos(reader, &got), DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 9);
    // A null topic name is accepted here and gives the participant's default.
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(participant_, &got, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(got.history.depth, 9);
    DDS_DataReaderQos_finalize(&got);
    DDS_DataReaderQos_finalize(&qos);
}

// Participants of one process match without discovery: what one ignores
// or banishes must come apart and stay apart all the same.
TEST_F(ParticipantWritersReadersTest, IgnoredAndBanishedPeersOfThisProcessStopMatching) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // One further participant of this process with its writer. The pointers own nothing by
    // themselves; the loop at the end of the test deletes what they point to.
    struct Peer {
        DDS_DomainParticipant *participant = nullptr;
        DDS_DataWriter *writer = nullptr;
    };
    Peer peers[3];
    // One key for each peer, in the order of the peers array, so the key of a sample tells which
    // writer sent it.
    const char *const keys[3] = {"p0", "p1", "p2"};
    for (Peer &peer : peers) {
        peer.participant = DDS_DomainParticipantFactory_create_participant(factory_, kDomain,
                                                                           &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(peer.participant, nullptr);
        PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
        ASSERT_EQ(DDS_DomainParticipant_register_type(peer.participant, DDS_KeyedStringTYPENAME, plugin, nullptr),
                  DDS_RETCODE_OK);
        // Deleted as soon as the type is registered; the topic and the writer are made afterwards
        // and work without the caller's plug-in.
        DDS_KeyedStringPlugin_delete(plugin);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(peer.participant, "Keyed", DDS_KeyedStringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_DataWriterQos_get_defaultI(&qos);
        // Reliable, since the rounds below read a missing key as a writer that no longer matches.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        peer.writer = DDS_DomainParticipant_create_datawriter(peer.participant, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(peer.writer, nullptr);
    }
    const auto matched = [&] {
        DDS_SubscriptionMatchedStatus status;
        EXPECT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
        // The current count, not the running total, since it has to fall as peers are ignored.
        return status.current_count;
    };
    // What arrives of one write by every peer, in the peers' order.
    const auto round = [&] {
        for (int i = 0; i < 3; ++i) {
            write(keys[i], "v", peers[i].writer);
        }
        const std::string taken = takeText(reader);
        std::string arrived;
        for (const char *key : keys) {
            // Goes through the keys and not through the text, so the order of arrival does not
            // matter: samples taken as p2, p1 still give "p1p2".
            arrived += taken.find(key) != std::string::npos ? key : "";
        }
        return arrived;
    };
    // All three writers have to be matched before the first write, or a sample could miss the
    // reader and p0's handle would not be found.
    ASSERT_TRUE(ddstest::waitFor([&] { return matched() == 3; }));
    // Written by hand instead of through round, which returns only the keys, while the sample info
    // is needed here for the publication handle.
    for (int i = 0; i < 3; ++i) {
        write(keys[i], "v", peers[i].writer);
    }
    // Picks p0's writer handle out of the sample info, searching by key because the samples of
    // three writers may come in another order. If no sample has that key the result is nil, which
    // the assertion below catches.
    const DDS_InstanceHandle_t first = takeAll(
        reader,
        [&](KeyedLoan &loan) {
            for (DDS_Long i = 0; i < loan.count; ++i) {
                if (std::string(loan.at(i).key) == keys[0]) {
                    return loan.info(i).publication_handle;
                }
            }
            return DDS_HANDLE_NIL;
        },
        DDS_HANDLE_NIL);
    ASSERT_NE(first.kind, DDS_INSTANCE_HANDLE_KIND_NIL);

    ASSERT_EQ(DDS_DomainParticipant_ignore_publication(participant_, &first), DDS_RETCODE_OK);
    // Read without waiting, so the writer must already be unmatched when the ignore call returns.
    // The same holds for the two steps that follow.
    EXPECT_EQ(matched(), 2);
    EXPECT_EQ(round(), "p1p2");

    // The handle of the participant entity itself serves as the identity to ignore, so no
    // discovery sample is needed to get it.
    const DDS_InstanceHandle_t second = DDS_DomainParticipant_get_instance_handle(peers[1].participant);
    ASSERT_EQ(DDS_DomainParticipant_ignore_participant(participant_, &second), DDS_RETCODE_OK);
    EXPECT_EQ(matched(), 1);
    EXPECT_EQ(round(), "p2");

    const DDS_InstanceHandle_t third = DDS_DomainParticipant_get_instance_handle(peers[2].participant);
    ASSERT_EQ(DDS_DomainParticipant_banish_participant(participant_, &third), DDS_RETCODE_OK);
    EXPECT_EQ(matched(), 0);
    // All three peers still write in this round; an empty result means that p0 and p1 also stayed
    // apart after the later steps.
    EXPECT_EQ(round(), "");

    // A reader made afterwards does not match the ignored either.
    DDS_DataReader *late = makeReader();
    ASSERT_NE(late, nullptr);
    // Writes through p2, which was banished and not ignored, so banishing must hold for readers
    // made later too.
    write("p2", "late", peers[2].writer);
    EXPECT_EQ(takeText(late), "");

    // The fixture does not know these participants, so the test removes them. Their contents go
    // first, because a participant that still contains entities cannot be deleted.
    for (Peer &peer : peers) {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(peer.participant), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, peer.participant), DDS_RETCODE_OK);
    }
}

}  // namespace
