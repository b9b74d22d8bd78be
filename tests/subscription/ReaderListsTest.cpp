// Lists a subscriber and a reader give: the readers holding samples in
// given states, and the writers matched with a reader.
#include "subscription/KeyedReaderFixture.h"

#include <cstring>

#include "dds_c/dds_c_entity.h"
#include "support/LogCapture.h"

namespace {

using ReaderListsTest = KeyedReaderFixture;

// The last argument, true, makes the call a take: the samples leave the reader, so a later query
// by state finds nothing in it.
void takeAll(DDS_DataReader *reader) {
    KeyedLoan loan(reader);
    loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    });
}

// The same call as in takeAll with the last argument false: the samples stay in the reader, but
// from now on count as read.
void readAll(DDS_DataReader *reader) {
    KeyedLoan loan(reader);
    loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_FALSE);
    });
}

// One write reaches three readers of the same subscriber, which are then put in three conditions:
// untouched, read, and emptied by a take. The order of creation matters, because the expected
// lists are compared in that order.
TEST_F(ReaderListsTest, ReadersAreListedByTheStatesOfTheirSamples) {
    DDS_DataReader *unread = makeReader();
    DDS_DataReader *read = makeReader();
    DDS_DataReader *empty = makeReader();
    ASSERT_TRUE(unread != nullptr && read != nullptr && empty != nullptr);
    write("a", "1");
    readAll(read);
    takeAll(empty);

    struct Case {
        const char *name;
        DDS_SampleStateMask sample;
        DDS_InstanceStateMask instance;
        std::vector<DDS_DataReader *> expected;
    };
    // The mask 0x0F holds the three instance states (1, 2 and 4) and the bit 8, which is no state;
    // it has to give the same list as the any-state mask. The last case finds nothing because the
    // sample's instance was never disposed.
    const Case cases[] = {
        {"any state: the readers holding anything, oldest first",
         DDS_ANY_SAMPLE_STATE,
         DDS_ANY_INSTANCE_STATE,
         {unread, read}},
        {"not read", DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_INSTANCE_STATE, {unread}},
        {"read", DDS_READ_SAMPLE_STATE, DDS_ANY_INSTANCE_STATE, {read}},
        {"undefined instance bits are cut", DDS_ANY_SAMPLE_STATE, 0x0F, {unread, read}},
        {"no alive instance wanted", DDS_ANY_SAMPLE_STATE, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE, {}},
    };
    // One sequence serves all the cases, so each call has to replace the result of the one before:
    // the last case must bring the length from 2 back to 0.
    DDS_DataReaderSeq list = DDS_SEQUENCE_INITIALIZER;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DDS_Subscriber_get_datareaders(subscriber_, &list, c.sample, DDS_ANY_VIEW_STATE, c.instance),
                  DDS_RETCODE_OK);
        // Copied into a vector so that a single comparison checks the count, the members and their
        // order.
        std::vector<DDS_DataReader *> got;
        for (DDS_Long i = 0; i < DDS_DataReaderSeq_get_length(&list); ++i) {
            got.push_back(*DDS_DataReaderSeq_get_reference(&list, i));
        }
        EXPECT_EQ(got, c.expected);
    }
    // This call takes no state masks, so the emptied reader is listed as well, giving 3 where the
    // any-state query gave 2.
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber_, &list), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&list), 3);
    DDS_DataReaderSeq_finalize(&list);

    // A sequence on the caller's buffer keeps what fits.
    DDS_DataReader *buffer[1] = {nullptr};
    DDS_DataReaderSeq loaned = DDS_SEQUENCE_INITIALIZER;
    // Length 0 and maximum 1 on a stack array: the sequence may not replace a buffer it does not
    // own, so the second of the two matching readers has no place.
    ASSERT_TRUE(DDS_DataReaderSeq_loan_contiguous(&loaned, buffer, 0, 1));
    {
        LogCapture log;
        EXPECT_EQ(DDS_Subscriber_get_datareaders(subscriber_, &loaned, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                 DDS_ANY_INSTANCE_STATE),
                  DDS_RETCODE_OUT_OF_RESOURCES);
        EXPECT_TRUE(log.contains("sequence out of space"));
    }
    // The call failed, yet the first reader was stored and counted. A caller who sees
    // OUT_OF_RESOURCES still has a valid, shortened list.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&loaned), 1);
    EXPECT_EQ(buffer[0], unread);
    // The loan is undone before finalize, as the buffer belongs to the test's stack and not to the
    // sequence.
    EXPECT_TRUE(DDS_DataReaderSeq_unloan(&loaned));
    DDS_DataReaderSeq_finalize(&loaned);
    EXPECT_EQ(DDS_Subscriber_get_datareaders(subscriber_, nullptr, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                             DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_BAD_PARAMETER);
}

TEST_F(ReaderListsTest, MatchedPublicationsAreTheMatchedWritersHandles) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
    // Asked before the test has called writer(), so success with an empty list is expected, not an
    // error.
    ASSERT_EQ(DDS_DataReader_get_matched_publications(reader, &handles), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 0);
    DDS_DataWriter *first = writer();
    DDS_DataWriter *second = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(DDS_DataReader_get_matched_publications(reader, &handles), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 2);
    // No order of the handles is assumed: each writer is looked for in the whole list. With the
    // length fixed at 2 and both writers found, there is no room for a foreign handle.
    for (DDS_DataWriter *w : {first, second}) {
        const DDS_InstanceHandle_t expected = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(w));
        bool found = false;
        for (DDS_Long i = 0; i < 2; ++i) {
            found = found || std::memcmp(DDS_InstanceHandleSeq_get_reference(&handles, i)->key_hash.value,
                                         expected.key_hash.value, 16) == 0;
        }
        EXPECT_TRUE(found);
    }
    // A sample tells its writer by the writer's own handle.
    write("a", "1", second);
    KeyedLoan loan(reader);
    ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    }),
              DDS_RETCODE_OK);
    const DDS_InstanceHandle_t secondHandle = DDS_Entity_get_instance_handle(DDS_DataWriter_as_entity(second));
    // The 16 octets of the writer's handle have to turn up twice in the info, as the publication
    // handle and as the writer GUID of the sample's identity.
    EXPECT_EQ(std::memcmp(loan.info(0).publication_handle.key_hash.value, secondHandle.key_hash.value, 16), 0);
    EXPECT_EQ(std::memcmp(loan.info(0).sample_identity.writer_guid.value, secondHandle.key_hash.value, 16), 0);
    // The loan ends here by hand, after the last use of loan.info(0).
    loan.giveBack();
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, second), DDS_RETCODE_OK);
    // The same sequence is filled again, and the deleted writer has to be gone from it at once: 2
    // handles become 1.
    ASSERT_EQ(DDS_DataReader_get_matched_publications(reader, &handles), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&handles), 1);
    DDS_InstanceHandleSeq_finalize(&handles);
    EXPECT_EQ(DDS_DataReader_get_matched_publications(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
