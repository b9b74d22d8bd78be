// Named indexes of a data reader and index conditions: the three orderings,
// conditions that select the samples a request's replies carry, their
// triggers and wait-sets, and the rules that keep indexes and conditions
// consistent.
#include "subscription/KeyedReaderFixture.h"

#include <cstring>

#include "dds_c/dds_c_waitset.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

using IndexConditionTest = KeyedReaderFixture;

// Builds a sample info that is zero except for the related identity and the related source GUID.
// Just the first octet of each GUID is set, which is enough to order two records.
DDS_SampleInfo record(unsigned char guidFirst, DDS_Long snHigh, DDS_UnsignedLong snLow, unsigned char sourceFirst = 0) {
    DDS_SampleInfo info{};
    info.related_sample_identity.writer_guid.value[0] = guidFirst;
    info.related_sample_identity.sequence_number = {snHigh, snLow};
    info.related_source_guid.value[0] = sourceFirst;
    return info;
}

// Reduces a comparison result to -1, 0 or 1, so the table depends on its sign and not on its size.
int sign(DDS_Long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(IndexCompareTest, OrderingsFollowTheRelatedIdentityAndSource) {
    // Each row gives the expected sign of left against right under the three orderings.
    // Correlation looks at the sequence number alone, identity at the GUID first and then the
    // sequence number, and source at the related source GUID alone. For GUID 1 with sequence 9
    // against GUID 2 with sequence 1, correlation gives 1 because 9 is after 1, while identity
    // gives -1 because GUID 1 is before GUID 2.
    struct Case {
        const char *what;
        DDS_SampleInfo left, right;
        int correlation, identity, source;
    } cases[] = {
        {"same GUID, sequence 5 before 7", record(1, 0, 5), record(1, 0, 7), -1, -1, 0},
        {"the high word is signed", record(1, -1, 9), record(1, 0, 1), -1, -1, 0},
        {"the low word is unsigned", record(1, 0, 0x80000000u), record(1, 0, 1), 1, 1, 0},
        {"GUID 0x01 before 0x02 whatever the sequence", record(1, 0, 9), record(2, 0, 1), 1, -1, 0},
        {"GUID octets compare unsigned", record(0x80, 0, 1), record(0x01, 0, 1), 0, 1, 0},
        {"related source GUIDs", record(1, 0, 1, 0x02), record(1, 0, 1, 0xF0), 0, 0, -1},
        {"equal records", record(3, 2, 1, 4), record(3, 2, 1, 4), 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(DDS_DataReader_correlation_index_compare(&c.left, &c.right)), c.correlation) << c.what;
        EXPECT_EQ(sign(DDS_DataReader_related_sample_identity_index_compare(&c.left, &c.right)), c.identity) << c.what;
        EXPECT_EQ(sign(DDS_DataReader_related_source_guid_index_compare(&c.left, &c.right)), c.source) << c.what;
        // Antisymmetric, and each record equals itself.
        EXPECT_EQ(sign(DDS_DataReader_related_sample_identity_index_compare(&c.right, &c.left)), -c.identity) << c.what;
        // The same object stands on both sides, so the result must be exactly zero and needs no
        // sign().
        EXPECT_EQ(DDS_DataReader_related_sample_identity_index_compare(&c.left, &c.left), 0) << c.what;
    }
}

// Adds what the index tests share: writing a sample that carries a related identity, reading
// through a condition, and asking a condition for its trigger.
class IndexedReader : public IndexConditionTest {
protected:
    // A reply to the request (guidFirst, sn) from source.
    void reply(const char *key, const char *value, unsigned char guidFirst, DDS_UnsignedLong sn,
               unsigned char source = 0) {
        // Starting from the defaults leaves all other write parameters as they are in a plain
        // write.
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        params.related_sample_identity = record(guidFirst, 0, sn).related_sample_identity;
        params.related_source_guid.value[0] = source;
        const DDS_KeyedString s = sample(key, value);
        // A failed ASSERT leaves only this helper, so the calling test goes on and fails at its
        // own checks.
        ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer(), nullptr, &s, &params), DDS_RETCODE_OK);
    }
    // With take false the samples stay in the cache and become read; with take true they are
    // removed. The tests use this difference to clear a trigger in two ways.
    static DDS_ReturnCode_t withCondition(KeyedLoan &loan, DDS_ReadCondition *condition, bool take) {
        return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_w_condition_untypedI(
                loan.reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED), condition, take);
        });
    }
    // The trigger belongs to the base condition type, hence the cast.
    static bool triggered(DDS_ReadCondition *c) {
        return DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(c)) != DDS_BOOLEAN_FALSE;
    }
};

TEST_F(IndexedReader, AConditionSelectsTheSamplesOfOneRequestAndTriggersWhileTheyAreThere) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // The index must exist before a condition can be created that names it.
    ASSERT_EQ(DDS_DataReader_create_related_sample_identity_index(reader, "requests"), DDS_RETCODE_OK);
    reply("a", "before", 1, 5);  // in the cache before the condition: counted when it is made
    const DDS_SampleInfo request5 = record(1, 0, 5);
    const DDS_SampleInfo request7 = record(1, 0, 7);
    // This condition accepts unread samples only, so reading is enough to clear its trigger. The
    // next one accepts any sample state and stays triggered until its samples are taken.
    DDS_ReadCondition *five = DDS_DataReader_create_indexcondition(
        reader, DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "requests", &request5);
    DDS_ReadCondition *seven = DDS_DataReader_create_indexcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                    DDS_ANY_INSTANCE_STATE, "requests", &request7);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(five), DDS_NOT_READ_SAMPLE_STATE);
    EXPECT_TRUE(triggered(five));
    EXPECT_FALSE(triggered(seven));

    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    // Only this condition is attached, so replies to request 5 cannot wake the wait-set.
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(seven)), DDS_RETCODE_OK);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    // A zero timeout turns the wait into a poll: it returns TIMEOUT at once if nothing is
    // triggered.
    const DDS_Duration_t none = {0, 0};
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &none), DDS_RETCODE_TIMEOUT);
    write("b", "plain");        // no related identity: neither
    // Sequence 7 matches but GUID 2 does not. An index that compared sequence numbers alone would
    // select this sample.
    reply("c", "other", 2, 7);  // same sequence, another requester
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &none), DDS_RETCODE_TIMEOUT);
    reply("d", "seven", 1, 7);
    reply("e", "five", 1, 5);
    // An upper bound only, as the wait ends once the reply to request 7 has triggered the
    // condition.
    const DDS_Duration_t long_ = {10, 0};
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &long_), DDS_RETCODE_OK);

    KeyedLoan loan(reader);
    ASSERT_EQ(withCondition(loan, five, false), DDS_RETCODE_OK);
    // One sample arrived before the condition was made and one after it, and both are selected.
    EXPECT_EQ(loan.text(), "a=before e=five");
    loan.giveBack();
    EXPECT_FALSE(triggered(five)) << "read: no longer in its sample state mask";
    EXPECT_EQ(withCondition(loan, five, false), DDS_RETCODE_NO_DATA);
    // Taken and not just read, because this condition also accepts read samples and would
    // otherwise stay triggered.
    ASSERT_EQ(withCondition(loan, seven, true), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "d=seven");
    loan.giveBack();
    EXPECT_FALSE(triggered(seven));
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &none), DDS_RETCODE_TIMEOUT);
    DDS_ConditionSeq_finalize(&active);

    // Index conditions are deleted through delete_readcondition, and with
    // the reader's contained entities.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, seven), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    // The other index condition was not deleted by hand. It goes here, before the reader itself is
    // deleted.
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

TEST_F(IndexedReader, TheSampleInfoCarriesWhatTheIndexesCompare) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // One reader can carry several indexes, each with its own name and ordering.
    ASSERT_EQ(DDS_DataReader_create_related_source_guid_index(reader, "sources"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_create_correlation_index(reader, "correlation"), DDS_RETCODE_OK);
    // Only the field that the named index compares matters in a key. This one has a zero identity
    // yet finds replies to requests 1/3 and 1/4, and the next has a zero GUID yet finds sequence 3
    // from two requesters.
    const DDS_SampleInfo source9 = record(0, 0, 0, 9);
    const DDS_SampleInfo sequence3 = record(0, 0, 3);
    DDS_ReadCondition *bySource = DDS_DataReader_create_indexcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                       DDS_ANY_INSTANCE_STATE, "sources", &source9);
    DDS_ReadCondition *bySequence = DDS_DataReader_create_indexcondition(
        reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE, "correlation", &sequence3);
    ASSERT_NE(bySource, nullptr);
    ASSERT_NE(bySequence, nullptr);
    // Source 9 selects a and c, sequence 3 selects a and b. Sample a is in both results, since the
    // first read leaves it in the cache and both conditions accept read samples.
    reply("a", "1", 1, 3, 9);
    reply("b", "2", 2, 3, 8);
    reply("c", "3", 1, 4, 9);
    KeyedLoan loan(reader);
    ASSERT_EQ(withCondition(loan, bySource, false), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1 c=3");
    // The values given to the writer arrive in the reader's sample info, in the fields the indexes
    // compare.
    EXPECT_EQ(loan.info(0).related_source_guid.value[0], 9);
    EXPECT_EQ(loan.info(0).related_sample_identity.sequence_number.low, 3u);
    ASSERT_EQ(withCondition(loan, bySequence, false), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1 b=2");
    loan.giveBack();
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader), DDS_RETCODE_OK);
}

TEST_F(IndexedReader, IndexesAndTheirConditionsRefuseWhatWouldLeaveThemInconsistent) {
    // A reader not yet enabled takes no index; deleting one does not ask.
    DDS_SubscriberQos sqos = ddstest::qosWithoutAutoenable<DDS_SubscriberQos>();
    DDS_Subscriber *quiet = DDS_DomainParticipant_create_subscriber(participant_, &sqos, nullptr, 0);
    DDS_SubscriberQos_finalize(&sqos);
    ASSERT_NE(quiet, nullptr);
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader(quiet, DDS_Topic_as_topicdescription(topic_),
                                                                &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataReader_create_correlation_index(disabled, "x"), DDS_RETCODE_NOT_ENABLED);
        // The error comes from the missing index, not from the reader being disabled, which would
        // give NOT_ENABLED.
        EXPECT_EQ(DDS_DataReader_delete_index(disabled, "x"), DDS_RETCODE_ERROR);
        EXPECT_EQ(DDS_DataReader_create_index(nullptr, "x", DDS_DataReader_correlation_index_compare),
                  DDS_RETCODE_BAD_PARAMETER);
    }

    DDS_DataReader *reader = makeReader();
    // Needed only to try deleting a condition through a reader that does not own it.
    DDS_DataReader *other = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(other, nullptr);
    const DDS_SampleInfo key = record(1, 0, 1);
    ASSERT_EQ(DDS_DataReader_create_correlation_index(reader, "index"), DDS_RETCODE_OK);
    DDS_ReadCondition *plain =
        DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(plain, nullptr);
    DDS_ReadCondition *indexed = DDS_DataReader_create_indexcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                      DDS_ANY_INSTANCE_STATE, "index", &key);
    ASSERT_NE(indexed, nullptr);
    {
        LogCapture log;
        // A name can be used once per reader, even if the second index would have another
        // ordering.
        EXPECT_EQ(DDS_DataReader_create_related_source_guid_index(reader, "index"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Failed to create index")) << log.all();
        // An index cannot be made without a comparison function.
        EXPECT_EQ(DDS_DataReader_create_index(reader, "null", nullptr), DDS_RETCODE_ERROR);
        // Creating a condition gives null for an unknown index name, and below for a known index
        // with a null key.
        EXPECT_EQ(DDS_DataReader_create_indexcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE, "unknown", &key),
                  nullptr);
        EXPECT_TRUE(log.contains("DDS_IndexCondition")) << log.all();
        EXPECT_EQ(DDS_DataReader_create_indexcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE, "index", nullptr),
                  nullptr);
        // The index stays while a condition selects by it.
        EXPECT_EQ(DDS_DataReader_delete_index(reader, "index"), DDS_RETCODE_ERROR);
        // The refusal leaves the condition intact, and its own reader deletes it further down.
        EXPECT_EQ(DDS_DataReader_delete_readcondition(other, indexed), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The listing holds the read and query conditions.
    DDS_ReadConditionSeq listed = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(reader, &listed), DDS_RETCODE_OK);
    // Two conditions exist on the reader but just the plain one is listed, so code that walks this
    // list does not meet index conditions.
    ASSERT_EQ(DDS_ReadConditionSeq_get_length(&listed), 1);
    EXPECT_EQ(*DDS_ReadConditionSeq_get_reference(&listed, 0), plain);
    DDS_ReadConditionSeq_finalize(&listed);

    // The condition has to go first, because the index cannot be deleted while a condition selects
    // by it.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, indexed), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_index(reader, "index"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_create_correlation_index(reader, "index"), DDS_RETCODE_OK) << "the name is free again";
    // The plain condition is deleted by hand because a reader that still has conditions cannot be
    // deleted. The index created again above may stay.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, plain), DDS_RETCODE_OK);
    // Indexes go with their reader.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

}  // namespace
