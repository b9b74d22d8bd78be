// What a publisher or subscriber holds as a whole: its endpoints found by
// builtin topic key or name, all deleted at once, its own key, and the
// subscriber's access brackets.
#include "subscription/KeyedReaderFixture.h"

#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_builtin_discovery.h"
#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/dds_c_waitset.h"
#include "src/infrastructure/entity/GroupContents.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using GroupContentsTest = KeyedReaderFixture;

// Returns the number of readers the subscriber lists. The sequence is finalized before the return,
// so the caller has nothing to release. A failed call is reported with EXPECT because ASSERT
// cannot be used in a function that returns a value.
DDS_Long readerCount(DDS_Subscriber *subscriber) {
    DDS_DataReaderSeq all = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber, &all), DDS_RETCODE_OK);
    const DDS_Long count = DDS_DataReaderSeq_get_length(&all);
    DDS_DataReaderSeq_finalize(&all);
    return count;
}

// Works as readerCount does, for the conditions that get_all_read_conditions lists on one reader.
DDS_Long conditionCount(DDS_DataReader *reader) {
    DDS_ReadConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_get_all_read_conditions(reader, &conditions), DDS_RETCODE_OK);
    const DDS_Long count = DDS_ReadConditionSeq_get_length(&conditions);
    DDS_ReadConditionSeq_finalize(&conditions);
    return count;
}

// One reader that would refuse to go (a loan out, a condition a wait-set
// holds) keeps the whole subscriber as it was: every reader and every
// condition stays, and the wait-set goes on working with its condition.
TEST_F(GroupContentsTest, AReaderThatWouldRefuseKeepsEveryReaderAndCondition) {
    // Both passes use the same subscriber, so the first must end with no readers left, or the
    // count of 2 in the second would be wrong.
    for (const bool loanOut : {true, false}) {
        SCOPED_TRACE(loanOut ? "loan out" : "condition in a wait-set");
        DDS_DataReader *plain = makeReader();
        DDS_DataReader *held = makeReader();
        ASSERT_TRUE(plain != nullptr && held != nullptr);
        // Nothing holds this reader or its condition. If the delete worked through the readers one
        // by one and stopped at the first refusal, this pair could be lost.
        ASSERT_NE(DDS_DataReader_create_readcondition(plain, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                      DDS_ANY_INSTANCE_STATE),
                  nullptr);
        // The mask takes unread samples only, so in the wait-set pass the sample written after the
        // refusal is what triggers this condition.
        DDS_ReadCondition *kept = DDS_DataReader_create_readcondition(held, DDS_NOT_READ_SAMPLE_STATE,
                                                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
        ASSERT_NE(kept, nullptr);
        DDS_Condition *condition = reinterpret_cast<DDS_Condition *>(kept);
        DDS_WaitSet *waitSet = DDS_WaitSet_new();
        ASSERT_NE(waitSet, nullptr);
        // Attached in the second pass only, so that each pass has a single reason for the refusal.
        if (!loanOut) {
            ASSERT_EQ(DDS_WaitSet_attach_condition(waitSet, condition), DDS_RETCODE_OK);
        }
        // Declared outside the branch so that the loan is still out when the delete is tried. In
        // the wait-set pass it stays empty.
        KeyedLoan loan(held);
        if (loanOut) {
            write("k", "v");
            ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
                return DDS_DataReader_read_or_take_untypedI(held, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_FALSE);
            }),
                      DDS_RETCODE_OK);
        }
        {
            // The capture lasts just for the call that is expected to be refused.
            LogCapture log;
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
        }
        EXPECT_EQ(readerCount(subscriber_), 2);
        EXPECT_EQ(conditionCount(plain), 1);
        EXPECT_EQ(conditionCount(held), 1);
        if (!loanOut) {
            // Written after the refused delete, so a wake-up shows that the attachment outlived
            // it.
            write("k", "v");
            DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
            const DDS_Duration_t second{1, 0};
            ASSERT_EQ(DDS_WaitSet_wait(waitSet, &active, &second), DDS_RETCODE_OK);
            ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
            // The sequence stores condition pointers and get_reference gives the address of an
            // element, hence the dereference before comparing.
            EXPECT_EQ(*DDS_ConditionSeq_get_reference(&active, 0), condition);
            DDS_ConditionSeq_finalize(&active);
            // The condition must be detached before the delete is tried again, since the
            // attachment is what caused the refusal.
            ASSERT_EQ(DDS_WaitSet_detach_condition(waitSet, condition), DDS_RETCODE_OK);
        }
        // With the loan back, the same call succeeds. Neither condition was deleted by hand, so
        // the call also removes what the readers contain.
        loan.giveBack();
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
        EXPECT_EQ(readerCount(subscriber_), 0);
        // By now the wait-set holds no condition: it was detached above, or was never attached in
        // the loan pass.
        EXPECT_EQ(DDS_WaitSet_delete(waitSet), DDS_RETCODE_OK);
    }
    // The subscriber itself can go now.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_OK);
}

// A loan out anywhere in the participant, on a reader of the application or
// on a builtin reader, keeps everything the participant holds: no writer,
// reader or topic goes before the refusal.
TEST_F(GroupContentsTest, AParticipantWithALoanOutKeepsAllItHolds) {
    DDS_DataReader *reader = makeReader();
    ASSERT_TRUE(reader != nullptr && writer() != nullptr);
    // A second publisher with its own topic and writer spreads the contents over several groups. A
    // loan on the subscriber's side must then stop the delete before either publisher loses a
    // writer.
    DDS_Publisher *second =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(second, nullptr);
    DDS_Topic *other = DDS_DomainParticipant_create_topic(participant_, "Other", DDS_KeyedStringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(other, nullptr);
    DDS_DataWriter *otherWriter =
        DDS_Publisher_create_datawriter(second, other, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(otherWriter, nullptr);
    // Tries the delete, then looks up each endpoint by its topic name and expects the same pointer
    // as before, so a partial delete shows whichever kind of entity went first.
    const auto refusedKeepingAll = [&] {
        {
            LogCapture log;
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_PRECONDITION_NOT_MET);
        }
        EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Keyed"), writer_);
        EXPECT_EQ(DDS_Publisher_lookup_datawriter(second, "Other"), otherWriter);
        EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Keyed"), reader);
        EXPECT_NE(DDS_DomainParticipant_lookup_topicdescription(participant_, "Other"), nullptr);
    };

    write("k", "v");
    {
        SCOPED_TRACE("loan of the application's reader");
        // The loan lives for this block only, so the refusal in the next block has to come from
        // the builtin reader.
        KeyedLoan loan(reader);
        ASSERT_EQ(loan.all(DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        refusedKeepingAll();
    }
    {
        SCOPED_TRACE("loan of a builtin reader");
        DDS_Topic *peerTopic = nullptr;
        // A second participant gives the builtin participant reader a sample to lend.
        DDS_DomainParticipant *peer = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &peerTopic);
        ASSERT_NE(peer, nullptr);
        auto *participants = DDS_ParticipantBuiltinTopicDataDataReader_narrow(DDS_Subscriber_lookup_datareader(
            DDS_DomainParticipant_get_builtin_subscriber(participant_), DDS_PARTICIPANT_TOPIC_NAME));
        ASSERT_NE(participants, nullptr);
        DDS_ParticipantBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        // Discovery runs in the background, so the read is repeated until it finds data. The first
        // success ends the polling and leaves exactly one loan in data and infos.
        EXPECT_TRUE(ddstest::waitFor([&] {
            return DDS_ParticipantBuiltinTopicDataDataReader_read(participants, &data, &infos, DDS_LENGTH_UNLIMITED,
                                                                  DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                  DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
        }));
        refusedKeepingAll();
        // Returned only after the refusal was checked, and before the fixture deletes the
        // participant's contents, which this loan would block.
        EXPECT_EQ(DDS_ParticipantBuiltinTopicDataDataReader_return_loan(participants, &data, &infos), DDS_RETCODE_OK);
        // The factory does not delete a participant that still contains entities, so the peer is
        // emptied first.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(peer), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, peer), DDS_RETCODE_OK);
    }
    // With the loans back everything goes (TearDown deletes the contents).
}

// Shared by both hooks through listener_data. The test sets veto to choose what beforeHook
// reports. Because seen starts as an error, a later OK in it can only have come from afterHook.
struct HookLog {
    int before = 0;
    int after = 0;
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    DDS_ReturnCode_t seen = DDS_RETCODE_ERROR;
};

// Reports the veto through result, where anything but OK stops the delete. The returned pointer is
// the cookie handed to afterHook, which checks that it arrives unchanged.
void *beforeHook(DDS_Entity *, DDS_ReturnCode_t *result, void *data) {
    auto *log = static_cast<HookLog *>(data);
    ++log->before;
    *result = log->veto;
    return log;
}

// Runs after a vetoed delete as well as a completed one, and records the code that the delete
// ended with.
void afterHook(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *log = static_cast<HookLog *>(data);
    EXPECT_EQ(cookie, data);
    ++log->after;
    log->seen = result;
}

TEST_F(GroupContentsTest, DeletingContainedEntitiesRunsTheFactoryHooks) {
    HookLog hooks;
    // Value initialization leaves the other callbacks null, so just the two set below are called.
    DDS_FactoryEntityListener listener{};
    listener.listener_data = &hooks;
    listener.on_before_Publisher_delete_contained_entities = beforeHook;
    listener.on_after_Publisher_delete_contained_entities = afterHook;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &listener), DDS_RETCODE_OK);
    ASSERT_NE(writer(), nullptr);
    ASSERT_NE(makeWriter([](DDS_DataWriterQos &) {}), nullptr);

    // The veto becomes the return value of the delete, and the writer can still be looked up.
    hooks.veto = DDS_RETCODE_ERROR;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_ERROR);
    EXPECT_EQ(hooks.seen, DDS_RETCODE_ERROR);
    EXPECT_NE(DDS_Publisher_lookup_datawriter(publisher_, "Keyed"), nullptr);

    hooks.veto = DDS_RETCODE_OK;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    // One vetoed call and one completed call make two runs of each hook.
    EXPECT_EQ(hooks.before, 2);
    EXPECT_EQ(hooks.after, 2);
    EXPECT_EQ(hooks.seen, DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Keyed"), nullptr);
    // The fixture's writer went with the publisher's contents, so its pointer is cleared before
    // anything can use it again.
    writer_ = nullptr;
    // An empty listener replaces the hooks before the test returns, because listener_data points
    // to a local variable.
    DDS_FactoryEntityListener none{};
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &none), DDS_RETCODE_OK);
}

TEST_F(GroupContentsTest, EndpointsAreFoundByBuiltinTopicKeyAndName) {
    // The name is duplicated because the QoS owns its strings and frees them when it is finalized.
    DDS_DataWriter *first = makeWriter([](DDS_DataWriterQos &q) { q.publication_name.name = DDS_String_dup("w"); });
    DDS_DataWriter *second = makeWriter([](DDS_DataWriterQos &) {});
    DDS_DataReader *reader = makeReader();
    ASSERT_TRUE(first != nullptr && second != nullptr && reader != nullptr);

    DDS_BuiltinTopicKey_t key{};
    // The key of the second writer is used because both write the same topic: a lookup that merely
    // returned the first writer would fail here.
    ASSERT_EQ(DDS_DataWriter_get_builtin_topic_key(second, &key), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher_, &key), second);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_builtin_topic_key(subscriber_, &key), nullptr);
    const DDS_BuiltinTopicKey_t readerKey = ddsgroup::keyOf(DDS_DataReader_as_entity(reader));
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_builtin_topic_key(subscriber_, &readerKey), reader);

    // A group's key shares its participant's prefix and is no endpoint's.
    DDS_BuiltinTopicKey_t pubKey{};
    DDS_BuiltinTopicKey_t subKey{};
    ASSERT_EQ(DDS_Publisher_get_builtin_topic_key(publisher_, &pubKey), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_get_builtin_topic_key(subscriber_, &subKey), DDS_RETCODE_OK);
    // Compares the first three of the key's four elements, which are common to one participant.
    // The fourth tells its entities apart, as the next two checks show.
    EXPECT_EQ(std::memcmp(pubKey.value, key.value, 3 * sizeof key.value[0]), 0);
    EXPECT_NE(pubKey.value[3], key.value[3]);
    EXPECT_NE(pubKey.value[3], subKey.value[3]);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher_, &pubKey), nullptr);

    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher_, "w"), first);
    // Names are matched with regard to case.
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher_, "W"), nullptr);

    // With a null argument the lookups return null, while the operations that return a code give
    // BAD_PARAMETER.
    LogCapture log;
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher_, nullptr), nullptr);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader_by_builtin_topic_key(nullptr, &key), nullptr);
    EXPECT_EQ(DDS_Publisher_get_builtin_topic_key(publisher_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_get_builtin_topic_key(nullptr, &key), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher_, nullptr), nullptr);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("key"));
}

TEST_F(GroupContentsTest, AccessBracketsNestAndMustMatch) {
    // The nesting depth goes 1, 2, 1, 0 over these four calls, so the next end_access has no open
    // bracket to close and is refused.
    EXPECT_EQ(DDS_Subscriber_begin_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_begin_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Subscriber_begin_access(nullptr), DDS_RETCODE_BAD_PARAMETER);

    // A subscriber that is not enabled refuses both.
    ASSERT_EQ(ddstest::setAutoenable(participant_, false), DDS_RETCODE_OK);
    // Created after autoenable was turned off on the participant, since otherwise it would be
    // enabled at once.
    DDS_Subscriber *disabled =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_Subscriber_begin_access(disabled), DDS_RETCODE_NOT_ENABLED);
    // No access was begun here, yet the answer is NOT_ENABLED and not PRECONDITION_NOT_MET: the
    // enabled state is checked before the matching of brackets.
    EXPECT_EQ(DDS_Subscriber_end_access(disabled), DDS_RETCODE_NOT_ENABLED);
}

}  // namespace
