// The instance forms of the untyped read family on a keyed type: one
// instance, the walk over instances, one sample at a time, and the mapping
// between keys and instance handles.
#include "subscription/KeyedReaderFixture.h"

#include <set>

#include "support/LogCapture.h"

namespace {

using DataReaderInstanceTest = KeyedReaderFixture;

// Checks access to keyed data by instance, by single sample and by key. The two helpers wrap the
// untyped instance calls in loan.call, after which a test reads the outcome from loan.count,
// loan.text and loan.info. A walk starts from DDS_HANDLE_NIL and passes the handle of each result
// to the next call until NO_DATA. One loan object can serve several calls in a row.
DDS_ReturnCode_t readInstance(KeyedLoan &loan, const DDS_InstanceHandle_t *handle, bool take,
                              DDS_Long max = DDS_LENGTH_UNLIMITED) {
    return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_instance_untypedI(loan.reader, KEYED_LOAN_ARGS(l, d, c, i, max), handle,
                                                             nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                             DDS_ANY_INSTANCE_STATE, take);
    });
}

// Finds the next instance after previous, in key hash order, that has a sample in one of
// sampleStates. A nil previous starts at the lowest handle.
DDS_ReturnCode_t nextInstance(KeyedLoan &loan, const DDS_InstanceHandle_t *previous, bool take,
                              DDS_SampleStateKind sampleStates = DDS_ANY_SAMPLE_STATE) {
    return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_next_instance_untypedI(
            loan.reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED), previous, sampleStates, DDS_ANY_VIEW_STATE,
            DDS_ANY_INSTANCE_STATE, take);
    });
}

TEST_F(DataReaderInstanceTest, NextInstanceWalksEveryInstanceOnceInHandleOrder) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    const char *keys[] = {"delta", "alpha", "charlie", "bravo"};
    for (const char *k : keys) {
        write(k, "1");
        write(k, "2");
    }
    // Reading the walk twice: reads leave the samples, the walk sees them again.
    for (bool take : {false, true}) {
        // The set and the handle start afresh for each pass. The reading pass comes first, because
        // the taking pass empties the cache.
        std::set<std::string> seen;
        DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
        KeyedLoan loan(reader);
        // Any code but OK ends the loop, so the check of loan.result after it is what tells the
        // end of the walk from an error.
        while (nextInstance(loan, &previous, take) == DDS_RETCODE_OK) {
            // Both samples of a key come back in one call, although the walk moves on by instance.
            ASSERT_EQ(loan.count, 2);
            const std::string key = loan.at(0).key;
            EXPECT_EQ(loan.text(), key + "=1 " + key + "=2");
            // insert reports false for a key already in the set, so an instance returned twice
            // fails here.
            EXPECT_TRUE(seen.insert(key).second) << key;
            const DDS_InstanceHandle_t handle = loan.info(0).instance_handle;
            EXPECT_TRUE(DDS_InstanceHandle_equals(&handle, &loan.info(1).instance_handle));
            if (seen.size() > 1) {
                // The order is that of the 16 hash octets, not of the writes or the key text.
                // Strictly greater also means that no instance can come round again.
                EXPECT_GT(std::memcmp(handle.key_hash.value, previous.key_hash.value, 16), 0);
            }
            // Without this step the reading pass would get the first instance on every call and
            // never end.
            previous = handle;
        }
        EXPECT_EQ(loan.result, DDS_RETCODE_NO_DATA);
        EXPECT_EQ(seen.size(), 4u);
    }
    // The taking pass removed all eight samples, so a new walk from nil finds nothing.
    KeyedLoan loan(reader);
    EXPECT_EQ(nextInstance(loan, &DDS_HANDLE_NIL, false), DDS_RETCODE_NO_DATA);
}

TEST_F(DataReaderInstanceTest, NextInstanceSkipsInstancesWithoutMatchingSamples) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    write("b", "1");
    DDS_InstanceHandle_t first = DDS_HANDLE_NIL;
    {
        KeyedLoan loan(reader);
        // This read marks the sample of the first instance as read, which the state filter below
        // relies on.
        ASSERT_EQ(nextInstance(loan, &DDS_HANDLE_NIL, false), DDS_RETCODE_OK);
        first = loan.info(0).instance_handle;
    }
    // Only the other instance still has a sample not read.
    KeyedLoan loan(reader);
    // Starts from nil again, so without the NOT_READ filter it would return the first instance
    // once more.
    ASSERT_EQ(nextInstance(loan, &DDS_HANDLE_NIL, false, DDS_NOT_READ_SAMPLE_STATE), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_InstanceHandle_equals(&first, &loan.info(0).instance_handle));
}

TEST_F(DataReaderInstanceTest, OneInstanceIsReadAndTakenAlone) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    write("b", "1");
    write("a", "2");
    // The value plays no part in the lookup; the key alone decides the instance.
    DDS_KeyedString holder = sample("b", "ignored");
    const DDS_InstanceHandle_t b = DDS_DataReader_lookup_instance_untypedI(reader, &holder);
    ASSERT_NE(b.kind, DDS_INSTANCE_HANDLE_KIND_NIL);
    // The literal is lent to a field that is not const, so nothing may write to or free it through
    // holder.
    holder.key = const_cast<char *>("a");
    const DDS_InstanceHandle_t a = DDS_DataReader_lookup_instance_untypedI(reader, &holder);
    KeyedLoan loan(reader);
    ASSERT_EQ(readInstance(loan, &a, false), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1 a=2");
    // sample_rank counts the samples of the same instance that follow in the result: 1 for a=1 and
    // 0 for a=2. The write to b between them does not count.
    EXPECT_EQ(loan.info(0).sample_rank, 1);
    EXPECT_EQ(loan.info(1).sample_rank, 0);
    ASSERT_EQ(readInstance(loan, &b, true, 1), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "b=1");
    // The instance b is known but empty now, which is NO_DATA and not a bad parameter.
    EXPECT_EQ(readInstance(loan, &b, true), DDS_RETCODE_NO_DATA);
    // The earlier read left both samples of a in place, and the take of b did not touch them.
    ASSERT_EQ(readInstance(loan, &a, true), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1 a=2");
}

TEST_F(DataReaderInstanceTest, InstanceArgumentsAreChecked) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "1");
    // A handle of the right kind whose hash belongs to no instance of this reader. The copy below
    // differs only in its kind, so each is refused for its own reason.
    DDS_InstanceHandle_t unknown = DDS_HANDLE_NIL;
    unknown.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    unknown.key_hash.value[0] = 0x7f;
    DDS_InstanceHandle_t xcdr2 = unknown;
    xcdr2.kind = DDS_INSTANCE_HANDLE_KIND_XCDR2;
    // All rows expect the same return code, so the logged text is what tells one refusal from
    // another.
    struct Case {
        const DDS_InstanceHandle_t *handle;
        DDS_ReturnCode_t expected;
        const char *logged;
    } cases[] = {
        {nullptr, DDS_RETCODE_BAD_PARAMETER, "a_handle"},
        {&DDS_HANDLE_NIL, DDS_RETCODE_BAD_PARAMETER, "a_handle (NIL)"},
        {&xcdr2, DDS_RETCODE_BAD_PARAMETER, "'Non-Secure'-'xcdr2'"},
        {&unknown, DDS_RETCODE_BAD_PARAMETER, "take"},
    };
    for (const Case &c : cases) {
        // A new capture for each row keeps text logged for one row from satisfying the next.
        LogCapture log;
        KeyedLoan loan(reader);
        EXPECT_EQ(readInstance(loan, c.handle, true), c.expected) << c.logged;
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
    LogCapture log;
    KeyedLoan loan(reader);
    // Nil is a valid start for the walk, as the other tests show, but a handle of the wrong kind
    // is refused here as well.
    EXPECT_EQ(nextInstance(loan, &xcdr2, false), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("previous_handle"));
}

TEST_F(DataReaderInstanceTest, KeysAndHandlesMapBothWays) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("sensor-7", "on");
    KeyedLoan loan(reader);
    ASSERT_EQ(nextInstance(loan, &DDS_HANDLE_NIL, false), DDS_RETCODE_OK);
    // A copy, so it remains valid after the loan is given back.
    const DDS_InstanceHandle_t handle = loan.info(0).instance_handle;
    loan.giveBack();

    // get_key_value writes the key into the holder, so it needs a holder with its own memory and
    // not one that borrows a literal.
    DDS_KeyedString *holder = DDS_KeyedString_new();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(DDS_DataReader_get_key_value_untypedI(reader, holder, &handle), DDS_RETCODE_OK);
    EXPECT_STREQ(holder->key, "sensor-7");
    const DDS_InstanceHandle_t found = DDS_DataReader_lookup_instance_untypedI(reader, holder);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&found, &handle));
    // A key the reader does not hold is the nil handle itself, through every
    // form of lookup, as the writer's is.
    DDS_KeyedString other = sample("sensor-8", "");
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    const DDS_InstanceHandle_t unknowns[] = {
        DDS_DataReader_lookup_instance_untypedI(reader, &other),
        DDS_KeyedStringDataReader_lookup_instance(typed, &other),
        DDS_KeyedStringDataReader_lookup_instance_w_key(typed, "sensor-8"),
        DDS_DataWriter_lookup_instance_untypedI(writer(), &other),
    };
    for (const DDS_InstanceHandle_t &unknown : unknowns) {
        EXPECT_TRUE(DDS_InstanceHandle_equals(&unknown, &DDS_HANDLE_NIL));
        // equals and compare must agree: a failed lookup gives exactly the nil handle, not just
        // one of kind nil.
        EXPECT_EQ(DDS_InstanceHandle_compare(&unknown, &DDS_HANDLE_NIL), 0);
    }
    {
        LogCapture log;
        DDS_InstanceHandle_t unknown = handle;
        // One changed octet is enough to name an instance that the reader does not hold.
        unknown.key_hash.value[15] ^= 0xff;
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, holder, &unknown), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, holder, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("handle (NIL)"));
        EXPECT_EQ(DDS_DataReader_get_key_value_untypedI(reader, holder, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("handle (NULL)"));
        EXPECT_EQ(DDS_DataReader_lookup_instance_untypedI(reader, nullptr).kind, DDS_INSTANCE_HANDLE_KIND_NIL);
    }
    // The refused calls above left the key from the successful one untouched.
    EXPECT_STREQ(holder->key, "sensor-7");
    DDS_KeyedString_delete(holder);
}

TEST_F(DataReaderInstanceTest, NextSampleCopiesOneUnreadSampleAtATime) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    write("a", "first");
    write("b", "second");
    // The caller owns this sample and the calls copy into it, so there is no loan to return, but
    // it must be deleted at the end.
    DDS_KeyedString *into = DDS_KeyedString_new();
    ASSERT_NE(into, nullptr);
    DDS_SampleInfo info{};
    // A plain read, yet it moves the reader on: "first" is now marked read, so the next call gets
    // "second".
    ASSERT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader, into, &info, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_STREQ(into->value, "first");
    // The info gives the state from before this read, hence NOT_READ.
    EXPECT_EQ(info.sample_state, DDS_NOT_READ_SAMPLE_STATE);
    ASSERT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader, into, &info, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_STREQ(into->value, "second");
    // "first" is still in the cache, but it has been read and this call returns only unread
    // samples.
    EXPECT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader, into, &info, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_NO_DATA);
    // The read sample stays in the cache, the taken one is gone.
    KeyedLoan loan(reader);
    ASSERT_EQ(nextInstance(loan, &DDS_HANDLE_NIL, false), DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=first");
    {
        LogCapture log;
        EXPECT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader, nullptr, &info, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DataReader_read_or_take_next_sample_untypedI(reader, into, nullptr, DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_KeyedString_delete(into);
}

}  // namespace
