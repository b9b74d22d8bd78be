// Instance-state requests between two participants of one process: the
// writer's participant answers with the last state of each instance, and
// the answer reaches the reader of the requesting subscriber alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/osapi/Guid.h"
#include "core/pres/channel/BuiltinChannel.h"
#include "dds_c/dds_c_builtin_channel.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "builtinchannel/ChannelTestSupport.h"
#include "support/LogCapture.h"
#include "src/builtinchannel/InstanceStateEndpoints.h"
#include "src/infrastructure/entity/ParticipantHead.h"

namespace {

// Both participants join this domain, so the writer of one matches the readers of the other.
constexpr DDS_DomainId_t kDomain = 74;

// An entity's instance handle carries its GUID in the 16 bytes of the key hash, so a plain byte
// copy yields the GUID that ask and the response checks compare against.
DDS_GUID_t guidOf(DDS_Entity *entity) {
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
    DDS_GUID_t guid{};
    std::memcpy(guid.value, handle.key_hash.value, 16);
    return guid;
}

// One participant writes and the other reads through two subscribers, each with a recovering
// reader. Requests go out from asking_, while other_ serves as the control that must stay without
// an answer. Every handle starts null, so TearDown can tell what a broken-off SetUp left behind.
class InstanceStateFixture : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // The loop assigns through the addresses of the members. If the first creation fails, the
        // assertion leaves SetUp with both still null; if the second fails, TearDown still deletes
        // the first.
        for (DDS_DomainParticipant **p : {&writing_, &reading_}) {
            *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                 nullptr, 0);
            ASSERT_NE(*p, nullptr);
            // Types are registered per participant and must be known before create_topic names
            // them, so this comes first for both.
            ASSERT_EQ(DDS_KeyedStringTypeSupport_register_type(*p, DDS_KeyedStringTYPENAME), DDS_RETCODE_OK);
        }
        // Each participant needs a topic object of its own; the equal topic and type names are
        // what make the endpoints match across them.
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(writing_, "Squares", DDS_KeyedStringTYPENAME,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        readTopic_ = DDS_DomainParticipant_create_topic(reading_, "Squares", DDS_KeyedStringTYPENAME,
                                                        &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(readTopic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(writing_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        // The publisher's defaults are loaded first and one field is then changed, so the rest of
        // the writer's QoS stays as an application would get it.
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &wq), DDS_RETCODE_OK);
        // Without this kind the writer would not take part in instance-state recovery, and
        // requests for its instances would have nothing to answer them.
        wq.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
        writer_ = DDS_Publisher_create_datawriter(publisher_, topic, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        ASSERT_NE(writer_, nullptr);
        for (DDS_Subscriber **s : {&asking_, &other_}) {
            *s = DDS_DomainParticipant_create_subscriber(reading_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(*s, nullptr);
        }
        // The readers need readTopic_ and their subscribers, so they come last. The reader on
        // other_ is not stored: it has to exist so that other_ has a response channel too, which a
        // subscriber without recovering readers lacks.
        recovering_ = recoveringReader(asking_);
        ASSERT_NE(recovering_, nullptr);
        ASSERT_NE(recoveringReader(other_), nullptr);
    }
    // GoogleTest calls this even after a fatal failure in SetUp, hence the null checks. The order
    // is fixed: a participant can be deleted once its contents are gone, and the factory can be
    // finalized once no participant is left.
    void TearDown() override {
        for (DDS_DomainParticipant *p : {reading_, writing_}) {
            if (p != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
            }
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // Creates a reliable, keep-all reader on readTopic_ that asks for instance-state recovery. It
    // returns null if the defaults cannot be read or the creation fails, and finalizes the QoS on
    // either path; callers assert on the result.
    DDS_DataReader *recoveringReader(DDS_Subscriber *subscriber) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_DataReader *reader = nullptr;
        if (DDS_Subscriber_get_default_datareader_qos(subscriber, &qos) == DDS_RETCODE_OK) {
            // Readers are best effort by default, so reliability has to be requested here.
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
            // Keeping all samples means that no write is replaced by a later one before stateOf
            // looks at its instance.
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(readTopic_), &qos,
                                                      nullptr, 0);
        }
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    // The recovering reader of the asking subscriber asks for writer's
    // instances.
    void ask(const DDS_GUID_t &writer) {
        // The request must return OK even for a GUID that no writer has. Callers look at the
        // results right after this call without waiting, so they rely on the answer having been
        // handled by the time it returns.
        ASSERT_EQ(DDS_DataReader_request_instance_statesI(recovering_, &writer), DDS_RETCODE_OK);
    }

    // These pointers do not own anything in the C++ sense: the entities belong to their
    // participants and are released through them in TearDown.
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *writing_ = nullptr;
    DDS_DomainParticipant *reading_ = nullptr;
    DDS_Topic *readTopic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
    DDS_Subscriber *asking_ = nullptr;
    DDS_Subscriber *other_ = nullptr;
    DDS_DataReader *recovering_ = nullptr;
};

// Passed where a take should find nothing, so being called at all is the failure. The generic
// parameters let it stand in for a callback of any sequence type.
const auto noSamples = [](auto &, auto &) { ADD_FAILURE() << "samples where none were expected"; };

// The instance state of key in reader (what its last sample says).
DDS_InstanceStateKind stateOf(DDS_DataReader *reader, const char *key) {
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    // The lookup goes by key, so the value may stay null. The cast drops const because the C
    // struct holds plain char pointers.
    DDS_KeyedString holder{const_cast<char *>(key), nullptr};
    const DDS_InstanceHandle_t handle = DDS_KeyedStringDataReader_lookup_instance(typed, &holder);
    DDS_KeyedStringSeq seq = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // Zero is none of the instance-state kinds, which are 1, 2 and 4, so a failed read makes the
    // caller's comparison fail instead of passing as alive.
    DDS_InstanceStateKind state = static_cast<DDS_InstanceStateKind>(0);
    // Reading rather than taking leaves the samples in the reader, so a test can ask for the same
    // key before and after a recovery.
    if (DDS_KeyedStringDataReader_read_instance(typed, &seq, &infos, DDS_LENGTH_UNLIMITED, &handle,
                                                DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
        // An OK result comes with at least one sample, so length minus one is a valid index. The
        // state is copied out before the loan is returned, after which infos must not be used.
        state = DDS_SampleInfoSeq_get_reference(&infos, DDS_SampleInfoSeq_get_length(&infos) - 1)->instance_state;
        DDS_KeyedStringDataReader_return_loan(typed, &seq, &infos);
    }
    return state;
}

TEST_F(InstanceStateFixture, TheWriterAnswersWithTheLastStateOfEachInstance) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    // The repeated k1 gives four writes for three instances, so a response built per write instead
    // of per instance would list k1 twice. The changes are numbered 1 to 4, and the dispose of k2
    // becomes 5.
    for (const char *key : {"k1", "k2", "k3", "k1"}) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, key, "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_KeyedStringDataWriter_dispose_w_key(w, "k2", &DDS_HANDLE_NIL), DDS_RETCODE_OK);

    // The first lookup creates the response reader and later ones return that same reader. It has
    // to happen before ask, because an answer that finds no reader is dropped.
    DDS_DataReader *responses = DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME), responses);
    // This reader also has to exist before the request; otherwise finding it empty at the end
    // would prove nothing about where the answer was sent.
    DDS_DataReader *others = DDS_Subscriber_lookup_datareader(other_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(others, nullptr);
    ASSERT_NE(others, responses);

    const DDS_GUID_t writer = guidOf(DDS_DataWriter_as_entity(writer_));
    ask(writer);
    // Flipping one bit of the last byte leaves the first 12 bytes, the participant's prefix, as
    // they were. The request thus names a participant that exists but a writer it does not have.
    DDS_GUID_t stranger = writer;
    stranger.value[15] ^= 0x40;
    ask(stranger);  // no writer of that GUID: no answer

    const auto check = [&](DDS_InstanceStateDataResponseSeq &seq, DDS_SampleInfoSeq &) {
        // Two requests were made, so a single response also shows that the unknown GUID produced
        // none.
        ASSERT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&seq), 1);
        const DDS_InstanceStateDataResponse *r = DDS_InstanceStateDataResponseSeq_get_reference(&seq, 0);
        EXPECT_EQ(std::memcmp(r->writer_guid.value, writer.value, 16), 0);
        EXPECT_TRUE(r->complete_snapshot);
        // All three lists must be present even if empty: the unregistered one is expected to exist
        // with length 0, not to be null.
        ASSERT_NE(r->alive_instances, nullptr);
        ASSERT_NE(r->disposed_instances, nullptr);
        ASSERT_NE(r->unregistered_instances, nullptr);
        EXPECT_EQ(DDS_InstanceUpdateDataSeq_get_length(r->unregistered_instances), 0);
        // Each instance reports its last change: k1 and k3 alive, k2 disposed.
        std::vector<std::string> alive;
        // Hashes are turned back into key names by comparing them with the writer's own handles
        // for the three keys. A key reported twice would appear twice in alive and break the
        // comparison below.
        for (DDS_Long i = 0; i < DDS_InstanceUpdateDataSeq_get_length(r->alive_instances); ++i) {
            const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, i);
            ASSERT_NE(u->key_hash, nullptr);
            for (const char *key : {"k1", "k2", "k3"}) {
                const DDS_InstanceHandle_t handle = DDS_KeyedStringDataWriter_lookup_instance_w_key(w, key);
                if (std::memcmp(*u->key_hash, handle.key_hash.value, 16) == 0) {
                    alive.emplace_back(key);
                }
            }
        }
        // Sorting keeps the test independent of the order in which the response lists its
        // instances.
        std::sort(alive.begin(), alive.end());
        EXPECT_EQ(alive, (std::vector<std::string>{"k1", "k3"}));
        if (DDS_InstanceUpdateDataSeq_get_length(r->disposed_instances) == 1) {
            const DDS_InstanceUpdateData *u = DDS_InstanceUpdateDataSeq_get_reference(r->disposed_instances, 0);
            const DDS_InstanceHandle_t k2 = DDS_KeyedStringDataWriter_lookup_instance_w_key(w, "k2");
            ASSERT_NE(u->key_hash, nullptr);
            EXPECT_EQ(std::memcmp(*u->key_hash, k2.key_hash.value, 16), 0);
            // k2's dispose came after every alive instance's last write.
            for (DDS_Long i = 0; i < DDS_InstanceUpdateDataSeq_get_length(r->alive_instances); ++i) {
                // With the numbering above, k2's 5 is compared with k3's 3 and k1's 4. The low
                // halves suffice, since so few changes leave the high half at zero.
                EXPECT_GT(u->update_sequence_number.low,
                          DDS_InstanceUpdateDataSeq_get_reference(r->alive_instances, i)->update_sequence_number.low);
            }
        } else {
            ADD_FAILURE() << "k2 is not reported disposed";
        }
    };
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, responses, check), DDS_RETCODE_OK);
    // Taken after the answer was seen on responses, so an empty result here shows that it was
    // addressed to one subscriber and not to the whole participant.
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, others, noSamples), DDS_RETCODE_NO_DATA);
}

TEST_F(InstanceStateFixture, WithoutAReaderTheAnswerIsDropped) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, "k1", "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    const DDS_GUID_t writer = guidOf(DDS_DataWriter_as_entity(writer_));
    // No response reader has been looked up yet, so this answer has nowhere to go.
    ask(writer);
    // A reader made afterwards sees only what comes after it.
    DDS_DataReader *responses = DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(responses, nullptr);
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, responses, noSamples), DDS_RETCODE_NO_DATA);
    // The same request with the reader in place gets an answer. Exactly one sample shows that the
    // earlier answer was not kept back and delivered late.
    ask(writer);
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(DDS_InstanceStateDataResponse, responses,
                                   [](DDS_InstanceStateDataResponseSeq &seq, DDS_SampleInfoSeq &) {
                                       EXPECT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&seq), 1);
                                   }),
              DDS_RETCODE_OK);
}

// The user reader holds the answers of a response writer in a queue of
// that writer, which goes when the writer stops matching.
TEST_F(InstanceStateFixture, AResponseWriterThatStopsMatchingTakesItsQueueAlong) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, "k1", "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    DDS_DataReader *responses = DDS_Subscriber_lookup_datareader(asking_, DDS_INSTANCE_STATE_TOPIC_NAME);
    ASSERT_NE(responses, nullptr);
    ask(guidOf(DDS_DataWriter_as_entity(writer_)));
    // Filled from the publication handle of the received sample, because the answer comes from the
    // hidden response writer, whose GUID differs from that of writer_.
    DDS_GUID_t responder{};
    EXPECT_EQ(CHANNELTEST_TAKE_ALL(
                  DDS_InstanceStateDataResponse, responses,
                  [&](DDS_InstanceStateDataResponseSeq &seq, DDS_SampleInfoSeq &infos) {
                      ASSERT_EQ(DDS_InstanceStateDataResponseSeq_get_length(&seq), 1);
                      std::memcpy(responder.value,
                                  DDS_SampleInfoSeq_get_reference(&infos, 0)->publication_handle.key_hash.value, 16);
                  }),
              DDS_RETCODE_OK);
    // The publisher emptied, its hidden response writer goes with it.
    ASSERT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    // The deletion above destroyed the writer, so the pointer is cleared to keep it from being
    // used again.
    writer_ = nullptr;
    LogCapture quiet;
    // Deleting a queue needs one for that GUID. The refusal shows that it already went when the
    // response writer stopped matching.
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(responses, &responder), DDS_RETCODE_PRECONDITION_NOT_MET);
}

}  // namespace

namespace {

// A reader that lost contact while its writer disposed, unregistered and
// forgot instances still shows them alive; the writer's answer repairs
// them as if the lost changes had arrived.
TEST_F(InstanceStateFixture, ARecoveringReaderLearnsWhatItsWriterNoLongerHas) {
    DDS_KeyedStringDataWriter *w = DDS_KeyedStringDataWriter_narrow(writer_);
    for (const char *key : {"k1", "k2", "k3"}) {
        ASSERT_EQ(DDS_KeyedStringDataWriter_write_string_w_key(w, key, "v", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    ASSERT_EQ(DDS_KeyedStringDataWriter_dispose_w_key(w, "k2", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // The fixture has a single writer, so unregistering k3 leaves that instance without any.
    ASSERT_EQ(DDS_KeyedStringDataWriter_unregister_instance_w_key(w, "k3", &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    // Shows that the reader did follow the dispose, so the alive state seen further down comes
    // from the stale samples and not from a lost change.
    EXPECT_EQ(stateOf(recovering_, "k2"), DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);

    // The stale view: k2 and k3 alive again and k9, which the writer never
    // had, alive too, all from the writer.
    const DDS_GUID_t writer = guidOf(DDS_DataWriter_as_entity(writer_));
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    // The queue is opened under the real writer's GUID, since samples are added to a writer's
    // queue and recovery looks at what the reader attributes to that writer.
    ASSERT_EQ(DDS_DataReader_add_remote_writer_queue(recovering_, &writer, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    for (const char *key : {"k2", "k3", "k9"}) {
        DDS_KeyedString sample{const_cast<char *>(key), const_cast<char *>("stale")};
        // The samples go straight into the reader's queue, so the writer knows nothing of them and
        // its own record still has k2 disposed and k3 unregistered.
        ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(recovering_, &sample, &writer,
                                                                            &DDS_WRITEPARAMS_DEFAULT),
                  DDS_RETCODE_OK);
    }
    for (const char *key : {"k1", "k2", "k3", "k9"}) {
        // A fatal check, since the repair proves something only if all four keys start out alive.
        ASSERT_EQ(stateOf(recovering_, key), DDS_ALIVE_INSTANCE_STATE) << key;
    }

    ask(writer);
    // k1 must stay untouched and k2 becomes disposed again. k9 cannot be in the writer's answer,
    // so its absence from a complete snapshot has to count as having no writer, the same outcome
    // as for the unregistered k3.
    const struct {
        const char *key;
        DDS_InstanceStateKind state;
    } expected[] = {{"k1", DDS_ALIVE_INSTANCE_STATE},
                    {"k2", DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE},
                    {"k3", DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE},
                    {"k9", DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE}};
    for (const auto &e : expected) {
        EXPECT_EQ(stateOf(recovering_, e.key), e.state) << e.key;
    }
}

TEST_F(InstanceStateFixture, GroupsHoldOneHiddenInternalEndpointEach) {
    // The flag picks the secure channel; false asks for the plain one, which SetUp's recovering
    // reader brought into being.
    DDS_DataReader *internal = DDS_Subscriber_instanceStateReaderI(asking_, false);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(DDS_Subscriber_instanceStateReaderI(asking_, true), nullptr);
    // A second recovering reader in the same subscriber must share the existing internal reader,
    // not add another.
    ASSERT_NE(recoveringReader(asking_), nullptr);
    EXPECT_EQ(DDS_Subscriber_instanceStateReaderI(asking_, false), internal);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(asking_, &readers), DDS_RETCODE_OK);
    // The two are the reader from SetUp and the one just created. The internal reader is left out
    // of the listing, so application code does not come across it.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 2);
    for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&readers); ++i) {
        EXPECT_NE(DDS_DataReaderSeq_get(&readers, i), internal);
    }
    DDS_DataReaderSeq_finalize(&readers);

    DDS_DataWriter *writerSide = DDS_Publisher_instanceStateWriterI(publisher_, false);
    ASSERT_NE(writerSide, nullptr);
    DDS_DataWriterQos wq;
    DDS_DataWriterQos_initialize(&wq);
    ASSERT_EQ(DDS_DataWriter_get_qos(writer_, &wq), DDS_RETCODE_OK);
    // The new writer takes over the QoS of writer_, including the recovery kind, so it would bring
    // up a second response writer if the publisher did not reuse the first.
    EXPECT_NE(DDS_Publisher_create_datawriter(publisher_, DDS_DataWriter_get_topic(writer_), &wq, nullptr, 0), nullptr);
    DDS_DataWriterQos_finalize(&wq);
    EXPECT_EQ(DDS_Publisher_instanceStateWriterI(publisher_, false), writerSide);
    // A secure channel needs security plug-ins.
    EXPECT_FALSE(DDS_Subscriber_assertInstanceStateReader(asking_, true, nullptr));
    EXPECT_FALSE(DDS_Publisher_assertInstanceStateWriter(publisher_, true, nullptr));

    // A subscriber none of whose readers recovers gets no responses.
    DDS_Subscriber *plain = DDS_DomainParticipant_create_subscriber(reading_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(plain, DDS_INSTANCE_STATE_TOPIC_NAME), nullptr);

    // Deleting a subscriber's contents takes its internal reader along; the
    // next recovering reader makes a new one.
    ASSERT_EQ(DDS_Subscriber_delete_contained_entities(asking_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_instanceStateReaderI(asking_, false), nullptr);
    ASSERT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_instanceStateWriterI(publisher_, false), nullptr);
    recovering_ = recoveringReader(asking_);
    ASSERT_NE(recovering_, nullptr);
    EXPECT_NE(DDS_Subscriber_instanceStateReaderI(asking_, false), nullptr);
}

}  // namespace
