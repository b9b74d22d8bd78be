// What a publisher or subscriber holds as a whole: its endpoints found by
// builtin topic key or name, all deleted at once, its own key, and the
// subscriber's access brackets.
#include "subscription/KeyedReaderFixture.h"

#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_entity.h"
#include "src/infrastructure/entity/GroupContents.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using GroupContentsTest = KeyedReaderFixture;

DDS_Long readerCount(DDS_Subscriber *subscriber) {
    DDS_DataReaderSeq all = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_Subscriber_get_all_datareaders(subscriber, &all), DDS_RETCODE_OK);
    const DDS_Long count = DDS_DataReaderSeq_get_length(&all);
    DDS_DataReaderSeq_finalize(&all);
    return count;
}

TEST_F(GroupContentsTest, ReaderWithLoansOutKeepsItselfAndItsConditions) {
    DDS_DataReader *plain = makeReader();
    DDS_DataReader *loaned = makeReader();
    ASSERT_TRUE(plain != nullptr && loaned != nullptr);
    ASSERT_NE(
        DDS_DataReader_create_readcondition(plain, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
        nullptr);
    DDS_ReadCondition *kept =
        DDS_DataReader_create_readcondition(loaned, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(kept, nullptr);
    write("k", "v");
    KeyedLoan loan(loaned);
    ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(loaned, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_FALSE);
    }),
              DDS_RETCODE_OK);
    {
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    EXPECT_EQ(readerCount(subscriber_), 1);
    EXPECT_EQ(DDS_Subscriber_lookup_datareader(subscriber_, "Keyed"), loaned);
    // The condition is still the reader's.
    DDS_ReadConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(loaned, &conditions), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ReadConditionSeq_get_length(&conditions), 1);
    EXPECT_EQ(*DDS_ReadConditionSeq_get_reference(&conditions, 0), kept);
    DDS_ReadConditionSeq_finalize(&conditions);

    loan.giveBack();
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(readerCount(subscriber_), 0);
    // The subscriber itself can go now.
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber_), DDS_RETCODE_OK);
}

struct HookLog {
    int before = 0;
    int after = 0;
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    DDS_ReturnCode_t seen = DDS_RETCODE_ERROR;
};

void *beforeHook(DDS_Entity *, DDS_ReturnCode_t *result, void *data) {
    auto *log = static_cast<HookLog *>(data);
    ++log->before;
    *result = log->veto;
    return log;
}

void afterHook(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *log = static_cast<HookLog *>(data);
    EXPECT_EQ(cookie, data);
    ++log->after;
    log->seen = result;
}

TEST_F(GroupContentsTest, DeletingContainedEntitiesRunsTheFactoryHooks) {
    HookLog hooks;
    DDS_FactoryEntityListener listener{};
    listener.listener_data = &hooks;
    listener.on_before_Publisher_delete_contained_entities = beforeHook;
    listener.on_after_Publisher_delete_contained_entities = afterHook;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &listener), DDS_RETCODE_OK);
    ASSERT_NE(writer(), nullptr);
    ASSERT_NE(makeWriter([](DDS_DataWriterQos &) {}), nullptr);

    hooks.veto = DDS_RETCODE_ERROR;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_ERROR);
    EXPECT_EQ(hooks.seen, DDS_RETCODE_ERROR);
    EXPECT_NE(DDS_Publisher_lookup_datawriter(publisher_, "Keyed"), nullptr);

    hooks.veto = DDS_RETCODE_OK;
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher_), DDS_RETCODE_OK);
    EXPECT_EQ(hooks.before, 2);
    EXPECT_EQ(hooks.after, 2);
    EXPECT_EQ(hooks.seen, DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter(publisher_, "Keyed"), nullptr);
    writer_ = nullptr;
    DDS_FactoryEntityListener none{};
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &none), DDS_RETCODE_OK);
}

TEST_F(GroupContentsTest, EndpointsAreFoundByBuiltinTopicKeyAndName) {
    DDS_DataWriter *first = makeWriter([](DDS_DataWriterQos &q) { q.publication_name.name = DDS_String_dup("w"); });
    DDS_DataWriter *second = makeWriter([](DDS_DataWriterQos &) {});
    DDS_DataReader *reader = makeReader();
    ASSERT_TRUE(first != nullptr && second != nullptr && reader != nullptr);

    DDS_BuiltinTopicKey_t key{};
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
    EXPECT_EQ(std::memcmp(pubKey.value, key.value, 3 * sizeof key.value[0]), 0);
    EXPECT_NE(pubKey.value[3], key.value[3]);
    EXPECT_NE(pubKey.value[3], subKey.value[3]);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_builtin_topic_key(publisher_, &pubKey), nullptr);

    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher_, "w"), first);
    EXPECT_EQ(DDS_Publisher_lookup_datawriter_by_name(publisher_, "W"), nullptr);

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
    EXPECT_EQ(DDS_Subscriber_begin_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_begin_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_Subscriber_end_access(subscriber_), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Subscriber_begin_access(nullptr), DDS_RETCODE_BAD_PARAMETER);

    // A subscriber that is not enabled refuses both.
    ASSERT_EQ(ddstest::setAutoenable(participant_, false), DDS_RETCODE_OK);
    DDS_Subscriber *disabled =
        DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(DDS_Subscriber_begin_access(disabled), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_Subscriber_end_access(disabled), DDS_RETCODE_NOT_ENABLED);
}

}  // namespace
