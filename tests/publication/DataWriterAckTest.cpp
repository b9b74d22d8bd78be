// Application acknowledgment as the writer sees it: one sample's state and
// the wait for it, asynchronous publishing, the session count, and what
// the operations refuse.
#include "subscription/KeyedReaderFixture.h"

#include <string>
#include <thread>

#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

// Holds what the tests below share: switching explicit acknowledgment on, draining a reader into
// plain infos, and asking a writer about one sample. DDS_SampleInfo ties the two sides together:
// the reader acknowledges with the info itself, the writer is asked with the sample_identity
// inside it.
class DataWriterAckTest : public KeyedReaderFixture {
protected:
    static void explicitAck(DDS_ReliabilityQosPolicy &r) {
        r.acknowledgment_kind = DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE;
    }
    // The identities of what reader holds, oldest first, taken.
    static std::vector<DDS_SampleInfo> take(DDS_DataReader *reader) {
        KeyedLoan loan(reader);
        // A gtest ASSERT cannot stand in a function that returns a value, so a failure is recorded
        // here and the callers notice missing samples by checking the size.
        EXPECT_EQ(loan.all(DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        std::vector<DDS_SampleInfo> infos;
        for (DDS_Long n = 0; n < loan.count; ++n) {
            infos.push_back(loan.info(n));
        }
        return infos;
    }
    bool acknowledged(DDS_DataWriter *w, const DDS_SampleInfo &info) {
        DDS_Boolean flag = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(w, &flag, &info.sample_identity), DDS_RETCODE_OK);
        return flag != DDS_BOOLEAN_FALSE;
    }
    // A zero timeout turns a wait into a question about the present state: OK or TIMEOUT comes
    // back without sleeping.
    static constexpr DDS_Duration_t kNoWait{0, 0};
};

// Readers acknowledge one sample, up through one, or all; only readers
// that acknowledge explicitly count.
TEST_F(DataWriterAckTest, ASampleIsAcknowledgedOnceEveryExplicitReaderAcknowledgedIt) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { explicitAck(q.reliability); });
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) { explicitAck(q.reliability); });
    // Never takes or acknowledges anything, so the checks below that find a sample acknowledged
    // also show that the writer does not count this reader.
    ASSERT_NE(makeReader(), nullptr);  // acknowledges by protocol only
    ASSERT_NE(w, nullptr);
    ASSERT_NE(reader, nullptr);
    write("a", "1", w);
    write("a", "2", w);
    const std::vector<DDS_SampleInfo> infos = take(reader);
    ASSERT_EQ(infos.size(), 2u);
    // Taking a sample does not acknowledge it in explicit mode, so both the query and the zero
    // wait find it still open.
    EXPECT_FALSE(acknowledged(w, infos[0]));
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &infos[0].sample_identity, &kNoWait),
              DDS_RETCODE_TIMEOUT);

    // The newer sample goes first to show that acknowledge_sample covers exactly the one named:
    // infos[1] is acknowledged while the older infos[0] stays open.
    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &infos[1]), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, infos[1]));
    EXPECT_FALSE(acknowledged(w, infos[0]));

    // A waiter sleeping on the first sample wakes when it is acknowledged.
    DDS_ReturnCode_t waited = DDS_RETCODE_ERROR;
    // The thread alone writes waited, and it is read only after join, which orders the two
    // accesses. Its initial ERROR cannot be mistaken for success.
    std::thread waiter([&] {
        // The 60 s only bound a hang. Whether the thread reaches the wait before or after the
        // acknowledgment below, the result is OK, since an acknowledged sample needs no waiting.
        const DDS_Duration_t guard{60, 0};
        waited = DDS_DataWriter_wait_for_sample_acknowledgment(w, &infos[0].sample_identity, &guard);
    });
    ASSERT_EQ(DDS_DataReader_acknowledge_up_through_sample(reader, &infos[0]), DDS_RETCODE_OK);
    waiter.join();
    EXPECT_EQ(waited, DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, infos[0]));
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &infos[1].sample_identity, &kNoWait), DDS_RETCODE_OK);

    write("b", "1", w);
    const std::vector<DDS_SampleInfo> later = take(reader);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_FALSE(acknowledged(w, later[0]));
    ASSERT_EQ(DDS_DataReader_acknowledge_all(reader), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, later[0]));

    // A sample not yet written is not acknowledged.
    DDS_SampleIdentity_t future = later[0].sample_identity;
    // later[0] is the writer's third sample, so adding 5 names number 8 while only three were
    // written.
    future.sequence_number.low += 5;
    // Starts true, so the false checked below must have been written by the call, which succeeds
    // even for a number not yet reached.
    DDS_Boolean flag = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(w, &flag, &future), DDS_RETCODE_OK);
    EXPECT_FALSE(flag);

    EXPECT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(w, &kNoWait), DDS_RETCODE_OK);
    // Counts samples written: two under key a and one under key b make 3. Asking about the
    // unwritten number 8 added nothing. Session 0 is accepted here; ArgumentsAndStateAreChecked
    // shows session 1 refused.
    DDS_UnsignedLongLong count = 0;
    ASSERT_EQ(DDS_DataWriter_get_session_sample_count(w, &count, 0), DDS_RETCODE_OK);
    EXPECT_EQ(count, 3u);
}

// The reader's response reaches the writer's listener; one longer than the
// reader may send is refused whole, and acknowledges nothing.
TEST_F(DataWriterAckTest, TheResponseReachesTheListenerAndATooLongOneIsRefused) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { explicitAck(q.reliability); });
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) {
        explicitAck(q.reliability);
        // Four octets let "okay" through exactly at the limit, while the 7 of "toolong" exceed it.
        q.reader_resource_limits.max_app_ack_response_length = 4;
    });
    ASSERT_NE(w, nullptr);
    ASSERT_NE(reader, nullptr);
    // What the callback leaves for the test to check. calls adds up over the test, while flag and
    // response describe the latest call only.
    struct Heard {
        int calls = 0;
        bool flag = false;
        std::string response;
    } heard;
    DDS_DataWriterListener listener{};
    listener.listener_data = &heard;
    listener.on_application_acknowledgment = [](void *data, DDS_DataWriter *, const DDS_AcknowledgmentInfo *info) {
        auto *h = static_cast<Heard *>(data);
        ++h->calls;
        h->flag = info->response_flag == DDS_BOOLEAN_TRUE;
        h->response.clear();
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&info->response_data.value); ++i) {
            h->response += static_cast<char>(*DDS_OctetSeq_get_reference(&info->response_data.value, i));
        }
    };
    ASSERT_EQ(DDS_DataWriter_set_listener(w, &listener, DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS),
              DDS_RETCODE_OK);
    write("a", "1", w);
    write("a", "2", w);
    const std::vector<DDS_SampleInfo> infos = take(reader);
    ASSERT_EQ(infos.size(), 2u);
    DDS_OctetSeq response = DDS_SEQUENCE_INITIALIZER;
    // The length 4 leaves out the literal's terminating zero, which would otherwise make five
    // octets and exceed the reader's limit.
    ASSERT_TRUE(DDS_OctetSeq_from_array(&response, reinterpret_cast<const DDS_Octet *>("okay"), 4));
    ASSERT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &infos[0], &response), DDS_RETCODE_OK);
    // Read directly after the acknowledgment with no wait: the test relies on the callback having
    // run by the time the reader's call returns.
    EXPECT_EQ(heard.calls, 1);
    EXPECT_TRUE(heard.flag);
    EXPECT_EQ(heard.response, "okay");
    ASSERT_TRUE(DDS_OctetSeq_from_array(&response, reinterpret_cast<const DDS_Octet *>("toolong"), 7));
    EXPECT_EQ(DDS_DataReader_acknowledge_sample_w_response(reader, &infos[1], &response), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_FALSE(acknowledged(w, infos[1]));
    // The refusal left the sample open, so it can still be acknowledged. Without a response the
    // listener is called all the same, now with the flag false.
    ASSERT_EQ(DDS_DataReader_acknowledge_sample(reader, &infos[1]), DDS_RETCODE_OK);
    EXPECT_EQ(heard.calls, 2);
    EXPECT_FALSE(heard.flag);
    EXPECT_TRUE(acknowledged(w, infos[1]));
    DDS_OctetSeq_finalize(&response);
}

// A reader that leaves stops holding the writer's acknowledgment back; a
// writer without application acknowledgment never reports one.
TEST_F(DataWriterAckTest, ReadersLeavingAndPlainWriters) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { explicitAck(q.reliability); });
    DDS_DataWriter *plain = makeWriter([](DDS_DataWriterQos &) {});
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) { explicitAck(q.reliability); });
    ASSERT_NE(reader, nullptr);
    write("a", "1", w);
    write("a", "1", plain);
    const std::vector<DDS_SampleInfo> infos = take(reader);
    ASSERT_EQ(infos.size(), 2u);
    // Received in the order written.
    const DDS_SampleInfo *ofW = &infos[0];
    const DDS_SampleInfo *ofPlain = &infos[1];
    // Names no writer or sample, so it covers what came from plain too; the false below therefore
    // stems from that writer's own mode and not from an acknowledgment left out.
    ASSERT_EQ(DDS_DataReader_acknowledge_all(reader), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, *ofW));
    EXPECT_FALSE(acknowledged(plain, *ofPlain));
    // The plain writer's sample wait is its protocol acknowledgment.
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(plain, &ofPlain->sample_identity, &kNoWait),
              DDS_RETCODE_OK);
    // Another writer's sample is not this writer's to wait for.
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &ofPlain->sample_identity, &kNoWait),
              DDS_RETCODE_PRECONDITION_NOT_MET);

    // This sample is taken but never acknowledged, so the reader's departure is the only thing
    // that can release it.
    write("a", "2", w);
    EXPECT_EQ(take(reader).size(), 1u);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    // The info of the second sample was not kept, so its identity is built from the first: same
    // writer, sequence number one higher, 1 becoming 2.
    DDS_SampleIdentity_t second = ofW->sample_identity;
    second.sequence_number.low += 1;
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &second, &kNoWait), DDS_RETCODE_OK);
}

// A reader that acknowledges automatically does so for each sample once the
// application is done with it (its loan given back, its copy made), once
// only, and the writer's listener hears of each.
TEST_F(DataWriterAckTest, AnAutomaticReaderAcknowledgesWhatTheApplicationIsDoneWith) {
    auto autoAck = [](auto &q) { q.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE; };
    DDS_DataWriter *w = makeWriter(autoAck);
    DDS_KeyedStringDataReader *reader = DDS_KeyedStringDataReader_narrow(makeReader(autoAck));
    ASSERT_NE(makeReader(), nullptr);  // acknowledges by protocol only
    ASSERT_NE(w, nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<DDS_Long> heard;  // the acknowledged sequence numbers
    DDS_DataWriterListener listener{};
    listener.listener_data = &heard;
    // Records one number per call, so the vector shows at once how often, for which samples and in
    // what order the writer was told.
    listener.on_application_acknowledgment = [](void *data, DDS_DataWriter *, const DDS_AcknowledgmentInfo *info) {
        static_cast<std::vector<DDS_Long> *>(data)->push_back(
            static_cast<DDS_Long>(info->sample_identity.sequence_number.low));
    };
    ASSERT_EQ(DDS_DataWriter_set_listener(w, &listener, DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS),
              DDS_RETCODE_OK);
    write("a", "1", w);
    write("a", "2", w);

    DDS_KeyedStringSeq loaned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto readAll = [&] {
        // Reads rather than takes, so the samples stay in the reader for a second pass; that pass
        // needs ANY_SAMPLE_STATE, because by then they are marked read.
        ASSERT_EQ(DDS_KeyedStringDataReader_read(reader, &loaned, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                 DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
                  DDS_RETCODE_OK);
    };
    readAll();
    ASSERT_EQ(DDS_SampleInfoSeq_get_length(&infos), 2);
    const DDS_SampleInfo first = *DDS_SampleInfoSeq_get_reference(&infos, 0);
    const DDS_SampleInfo second = *DDS_SampleInfoSeq_get_reference(&infos, 1);
    // Still on loan: not yet.
    EXPECT_FALSE(acknowledged(w, first));
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &loaned, &infos), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, first));
    EXPECT_TRUE(acknowledged(w, second));
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &second.sample_identity, &kNoWait), DDS_RETCODE_OK);
    EXPECT_EQ(heard, (std::vector<DDS_Long>{1, 2}));
    // Read again: acknowledged before, not told again.
    readAll();
    ASSERT_EQ(DDS_KeyedStringDataReader_return_loan(reader, &loaned, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(heard.size(), 2u);

    // Copied out by a take into the caller's sequences, or by a take of the
    // next sample.
    write("b", "3", w);
    DDS_KeyedStringSeq owned = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq ownedInfos = DDS_SEQUENCE_INITIALIZER;
    // A nonzero maximum gives the sequences memory of their own, so take copies into them and no
    // loan has to be returned. The copy is complete when take returns, and so is the
    // acknowledgment.
    ASSERT_TRUE(DDS_KeyedStringSeq_set_maximum(&owned, 4) && DDS_SampleInfoSeq_set_maximum(&ownedInfos, 4));
    // Samples 1 and 2 were only read and are still in the reader; the NOT_READ mask skips them,
    // which is why one sample comes back.
    ASSERT_EQ(DDS_KeyedStringDataReader_take(reader, &owned, &ownedInfos, 4, DDS_NOT_READ_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_SampleInfoSeq_get_length(&ownedInfos), 1);
    EXPECT_TRUE(acknowledged(w, *DDS_SampleInfoSeq_get_reference(&ownedInfos, 0)));
    write("b", "4", w);
    DDS_KeyedString *next = DDS_KeyedString_new_w_size(8, 8);
    DDS_SampleInfo nextInfo{};
    ASSERT_EQ(DDS_KeyedStringDataReader_take_next_sample(reader, next, &nextInfo), DDS_RETCODE_OK);
    EXPECT_TRUE(acknowledged(w, nextInfo));
    EXPECT_EQ(heard, (std::vector<DDS_Long>{1, 2, 3, 4}));
    DDS_KeyedString_delete(next);
    DDS_KeyedStringSeq_finalize(&owned);
    DDS_SampleInfoSeq_finalize(&ownedInfos);
    DDS_KeyedStringSeq_finalize(&loaned);
    DDS_SampleInfoSeq_finalize(&infos);
}

TEST_F(DataWriterAckTest, ArgumentsAndStateAreChecked) {
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) { explicitAck(q.reliability); });
    ASSERT_NE(w, nullptr);
    const DDS_SampleIdentity_t some{{{1}}, {0, 1}};
    const DDS_Duration_t negative{-1, 0};
    DDS_Boolean flag = DDS_BOOLEAN_FALSE;
    DDS_UnsignedLongLong count = 0;
    struct Case {
        const char *name;
        DDS_ReturnCode_t result;
        const char *logged;
    };
    // The calls run while the table is being initialized, in row order; the loop afterwards only
    // compares the stored results.
    const Case cases[] = {
        {"NULL writer", DDS_DataWriter_wait_for_sample_acknowledgment(nullptr, &some, &kNoWait), "self"},
        {"NULL timeout before AUTO identity",
         DDS_DataWriter_wait_for_sample_acknowledgment(w, &DDS_AUTO_SAMPLE_IDENTITY, nullptr), "timeout"},
        {"AUTO identity", DDS_DataWriter_wait_for_sample_acknowledgment(w, &DDS_AUTO_SAMPLE_IDENTITY, &kNoWait),
         "identity"},
        {"NULL identity", DDS_DataWriter_wait_for_sample_acknowledgment(w, nullptr, &kNoWait), "identity"},
        {"negative timeout", DDS_DataWriter_wait_for_sample_acknowledgment(w, &some, &negative), "timeout"},
        {"is_acknowledged NULL identity", DDS_DataWriter_is_sample_app_acknowledged(w, &flag, nullptr), "identity"},
        {"is_acknowledged NULL out", DDS_DataWriter_is_sample_app_acknowledged(w, nullptr, &some), "is_acknowledged"},
        {"async NULL timeout", DDS_DataWriter_wait_for_asynchronous_publishing(w, nullptr), "timeout"},
        {"NULL count", DDS_DataWriter_get_session_sample_count(w, nullptr, 0), "count"},
        {"unknown session", DDS_DataWriter_get_session_sample_count(w, &count, 1), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, DDS_RETCODE_BAD_PARAMETER);
    }
    {
        LogCapture log;
        // Both arguments are wrong and only the timeout is named, so it is checked ahead of the
        // identity.
        EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(w, &DDS_AUTO_SAMPLE_IDENTITY, nullptr),
                  DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("timeout"));
        EXPECT_FALSE(log.contains("identity"));
    }

    // Has to come before makeWriter, since a publisher that autoenables would hand back a writer
    // already enabled.
    ASSERT_EQ(ddstest::setAutoenable(publisher_, false), DDS_RETCODE_OK);
    DDS_DataWriter *disabled = makeWriter([](DDS_DataWriterQos &q) { explicitAck(q.reliability); });
    ASSERT_NE(disabled, nullptr);
    // Set true so the check below proves that even the refused call writes false to it.
    flag = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DataWriter_is_sample_app_acknowledged(disabled, &flag, &some), DDS_RETCODE_NOT_ENABLED);
    EXPECT_FALSE(flag);
    EXPECT_EQ(DDS_DataWriter_wait_for_sample_acknowledgment(disabled, &some, &kNoWait), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_wait_for_asynchronous_publishing(disabled, &kNoWait), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataWriter_get_session_sample_count(disabled, &count, 0), DDS_RETCODE_NOT_ENABLED);
}

}  // namespace
