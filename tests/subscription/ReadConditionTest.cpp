// Read and query conditions of a data reader: triggers that follow the
// cache, wait-sets woken by them, reads and takes through them, their
// parameters, listing and deletion.
#include "subscription/KeyedReaderFixture.h"

#include <functional>

#include "dds_c/dds_c_waitset.h"
#include "support/LogCapture.h"

namespace {

using ReadConditionTest = KeyedReaderFixture;

// Runs a read (take false) or a take (take true) through the condition and leaves the samples in
// the loan. The length is unlimited, so the condition alone decides what comes back. A null
// condition is handed on unchecked, which the last test relies on. A loan that got samples is
// given back before it is used for another call.
DDS_ReturnCode_t withCondition(KeyedLoan &loan, DDS_ReadCondition *condition, bool take) {
    return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_w_condition_untypedI(
            loan.reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED), condition, take);
    });
}

// Query conditions are passed here too, as they convert to read conditions without a cast.
// Comparing with DDS_BOOLEAN_FALSE turns the C boolean into a C++ one.
bool triggered(DDS_ReadCondition *c) {
    return DDS_Condition_get_trigger_value(reinterpret_cast<DDS_Condition *>(c)) != DDS_BOOLEAN_FALSE;
}

// The wait-set takes and returns plain conditions. The cast keeps the address, so a pointer found
// in its active list can be compared with the condition that was attached.
DDS_Condition *asCondition(DDS_ReadCondition *c) { return reinterpret_cast<DDS_Condition *>(c); }

TEST_F(ReadConditionTest, TriggersFollowTheStatesOfTheCache) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // Each of the three conditions narrows one kind of state and leaves the other two at ANY, so a
    // wrong trigger points at the kind of state that went wrong.
    DDS_ReadCondition *notRead = DDS_DataReader_create_readcondition(reader, DDS_NOT_READ_SAMPLE_STATE,
                                                                     DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    DDS_ReadCondition *fresh =
        DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_NEW_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    DDS_ReadCondition *disposed = DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                      DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    ASSERT_NE(notRead, nullptr);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(disposed, nullptr);
    EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(notRead), DDS_NOT_READ_SAMPLE_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_view_state_mask(fresh), DDS_NEW_VIEW_STATE);
    EXPECT_EQ(DDS_ReadCondition_get_datareader(disposed), reader);

    // What is read is ignored; only the effect on the states counts. A read leaves the samples in
    // the cache as READ and their instance as no longer NEW, a take removes them.
    auto readAll = [&](bool take) {
        KeyedLoan loan(reader);
        loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, take);
        });
    };
    // The steps work on one cache and build on each other, so their order matters; the flags are
    // the triggers expected once act has run. The dispose after the read gives a sample not yet
    // read, of an instance already seen: true, false, true. The write after it revives the
    // instance, which counts as NEW again and is no longer disposed: true, true, false.
    struct Step {
        const char *what;
        std::function<void()> act;
        bool notRead, fresh, disposed;
    } steps[] = {
        {"nothing yet", [] {}, false, false, false},
        {"a write", [&] { write("a", "1"); }, true, true, false},
        {"a read", [&] { readAll(false); }, false, false, false},
        {"a dispose", [&] { dispose("a"); }, true, false, true},
        {"a write after the dispose", [&] { write("a", "2"); }, true, true, false},
        {"a take", [&] { readAll(true); }, false, false, false},
    };
    // The triggers are checked right after the act, without waiting, so a write or dispose must
    // have reached the cache by the time it returns.
    for (const Step &step : steps) {
        step.act();
        EXPECT_EQ(triggered(notRead), step.notRead) << step.what;
        EXPECT_EQ(triggered(fresh), step.fresh) << step.what;
        EXPECT_EQ(triggered(disposed), step.disposed) << step.what;
    }
    {
        LogCapture log;
        // The reader keeps its conditions: deletion is refused until they go.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // This deletes the three conditions together, after which the same deletion of the reader
    // succeeds.
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

TEST_F(ReadConditionTest, AWaitSetWakesWhenMatchingSamplesArrive) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_ReadCondition *condition = DDS_DataReader_create_readcondition(reader, DDS_NOT_READ_SAMPLE_STATE,
                                                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(condition, nullptr);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    ASSERT_EQ(DDS_WaitSet_attach_condition(waitset, asCondition(condition)), DDS_RETCODE_OK);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    // A zero timeout makes the wait a poll: it reports TIMEOUT at once when no attached condition
    // is triggered.
    const DDS_Duration_t none = {0, 0};
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &none), DDS_RETCODE_TIMEOUT);
    write("a", "1");
    // Ten seconds is only an upper bound, since the wait returns as soon as the condition
    // triggers.
    const DDS_Duration_t long_ = {10, 0};
    ASSERT_EQ(DDS_WaitSet_wait(waitset, &active, &long_), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    EXPECT_EQ(*DDS_ConditionSeq_get_reference(&active, 0), asCondition(condition));
    KeyedLoan loan(reader);
    // The take removes the only unread sample, so the trigger falls and the poll below times out
    // again. A condition stays triggered for as long as matching samples remain, not just for one
    // wait.
    ASSERT_EQ(withCondition(loan, condition, true), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1");
    loan.giveBack();
    EXPECT_EQ(DDS_WaitSet_wait(waitset, &active, &none), DDS_RETCODE_TIMEOUT);
    DDS_ConditionSeq_finalize(&active);
    // Deleting an attached condition detaches it.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, condition), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
}

TEST_F(ReadConditionTest, QueryConditionsKeepOnlyWhatTheirExpressionSelects) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    // These samples are in the cache before the query exists, so its creation has to judge what is
    // already there and not only later arrivals.
    write("a", "red");
    write("b", "blue");
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 1, 1));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'green'");
    // %0 stands for the first parameter, whose inner quotes make it a string literal: the filter
    // reads value = 'green', which neither red nor blue meets.
    DDS_QueryCondition *query = DDS_DataReader_create_querycondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                                     DDS_ANY_INSTANCE_STATE, "value = %0", &parameters);
    ASSERT_NE(query, nullptr);
    EXPECT_STREQ(DDS_QueryCondition_get_query_expression(query), "value = %0");
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters_length(query), 1);
    EXPECT_FALSE(triggered(query));
    write("c", "green");
    EXPECT_TRUE(triggered(query));

    // New parameters select again among what the cache holds.
    DDS_String_free(*DDS_StringSeq_get_reference(&parameters, 0));
    *DDS_StringSeq_get_reference(&parameters, 0) = DDS_String_dup("'blue'");
    ASSERT_EQ(DDS_QueryCondition_set_query_parameters(query, &parameters), DDS_RETCODE_OK);
    // The parameters are read back into a sequence of their own, which is finalized separately.
    DDS_StringSeq back = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QueryCondition_get_query_parameters(query, &back), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&back), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&back, 0), "'blue'");
    DDS_StringSeq_finalize(&back);
    KeyedLoan loan(reader);
    // Only b=blue matches now. The green sample that triggered the query before is no longer
    // selected and stays in the cache with the red one.
    ASSERT_EQ(withCondition(loan, query, true), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "b=blue");
    loan.giveBack();
    EXPECT_FALSE(triggered(query));
    // The red and green samples are still cached, so NO_DATA comes from the filter and not from an
    // empty cache.
    EXPECT_EQ(withCondition(loan, query, false), DDS_RETCODE_NO_DATA);

    {
        LogCapture log;
        // 101 is the smallest length above the limit of 100. Element 0 is still 'blue', so the
        // loop fills in the elements from 1 on.
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&parameters, 101, 101));
        for (DDS_Long i = 1; i < 101; ++i) {
            *DDS_StringSeq_get_reference(&parameters, i) = DDS_String_dup("'x'");
        }
        EXPECT_EQ(DDS_QueryCondition_set_query_parameters(query, &parameters), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_create_querycondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                       DDS_ANY_INSTANCE_STATE, "value = %0", &parameters),
                  nullptr);
        EXPECT_TRUE(log.contains("query_parameters seq length not in range [0,100]"));
    }
    // The refused call left the earlier single parameter in place.
    EXPECT_EQ(DDS_QueryCondition_get_query_parameters_length(query), 1);
    DDS_StringSeq_finalize(&parameters);
}

TEST_F(ReadConditionTest, ConditionsBelongToTheirReader) {
    DDS_DataReader *reader = makeReader();
    DDS_DataReader *other = makeReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(other, nullptr);
    DDS_ReadCondition *first = DDS_DataReader_create_readcondition(reader, 0xffff, 0xffff, 0xffff);
    DDS_ReadConditionParams params = DDS_READCONDITIONPARAMS_DEFAULT;
    params.view_states = 0x0f;
    DDS_ReadCondition *second = DDS_DataReader_create_readcondition_w_params(reader, &params);
    DDS_QueryCondition *third =
        DDS_DataReader_create_querycondition(reader, 0xffff, 0xffff, 0xffff, "key = 'a'", nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    // Only two view states exist, NEW (1) and NOT_NEW (2), so the surplus bits of 0x0f are dropped
    // and 3 remains.
    EXPECT_EQ(DDS_ReadCondition_get_view_state_mask(second), 3u);
    write("a", "1");
    {
        LogCapture log;
        // The condition is valid but belongs to the first reader. Using it with the other one is a
        // failed precondition, while a null condition is a bad parameter.
        EXPECT_EQ(DDS_DataReader_delete_readcondition(other, first), DDS_RETCODE_PRECONDITION_NOT_MET);
        KeyedLoan loan(other);
        EXPECT_EQ(withCondition(loan, first, false), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(withCondition(loan, nullptr, false), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_create_readcondition_w_params(reader, nullptr), nullptr);
        EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    // A caller's buffer of two keeps the two oldest.
    DDS_ReadCondition *buffer[2] = {nullptr, nullptr};
    DDS_ReadConditionSeq lent = DDS_SEQUENCE_INITIALIZER;
    // The loan starts at length 0 with a maximum of 2. A sequence on a lent buffer cannot grow, so
    // the third condition has no room and the call reports OUT_OF_RESOURCES after filling both
    // places.
    ASSERT_TRUE(DDS_ReadConditionSeq_loan_contiguous(&lent, buffer, 0, 2));
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataReader_get_all_read_conditions(reader, &lent), DDS_RETCODE_OUT_OF_RESOURCES);
    }
    EXPECT_EQ(buffer[0], first);
    EXPECT_EQ(buffer[1], second);
    // The buffer lives on the stack and is not the sequence's to free, so the loan is ended
    // explicitly.
    ASSERT_TRUE(DDS_ReadConditionSeq_unloan(&lent));
    // Without a lent buffer the sequence can grow to hold all three conditions, listed in order of
    // creation.
    DDS_ReadConditionSeq all = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(reader, &all), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ReadConditionSeq_get_length(&all), 3);
    EXPECT_EQ(*DDS_ReadConditionSeq_get_reference(&all, 2), third);
    DDS_ReadConditionSeq_finalize(&all);
    // Deleting the middle condition must leave the others working: the third still triggers on the
    // sample of key a.
    EXPECT_EQ(DDS_DataReader_delete_readcondition(reader, second), DDS_RETCODE_OK);
    EXPECT_TRUE(triggered(third));
}

}  // namespace
