// A data reader's listener: the callbacks run after the state changed, may
// read from the reader, and stop when the listener is removed.
#include "subscription/KeyedReaderFixture.h"

#include <string>
#include <vector>

#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_status.h"
#include "support/LogCapture.h"

namespace {

using DataReaderListenerTest = KeyedReaderFixture;

// Checks when a reader's callbacks run, what they may do and who takes a status change. Each test
// passes a local struct as listener_data; the callbacks cast the pointer back to that type and
// record what they saw. The tests compare the record as soon as a write or a writer's creation
// returns, so they rely on the callbacks having run by then. As the struct lives on the test's
// stack, the listener is removed or the reader deleted before the struct goes out of scope.
struct Seen {
    std::vector<std::string> taken;
    DDS_Long matched = 0;
    int dataCalls = 0;
};

void onDataAvailable(void *data, DDS_DataReader *reader) {
    auto *seen = static_cast<Seen *>(data);
    // Counted apart from the samples, so the test can tell a call that found nothing from no call
    // at all.
    ++seen->dataCalls;
    // The callback holds no lock of the reader: it takes what arrived.
    KeyedLoan loan(reader);
    // Each take removes what it returns, so the loop ends once the cache is empty. A plain read in
    // any state would return the same samples for ever.
    while (loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    }) == DDS_RETCODE_OK) {
        seen->taken.push_back(loan.text());
    }
}

// Stores the latest count instead of adding up changes, so the test sees the number of writers
// matched at the last call.
void onMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status) {
    static_cast<Seen *>(data)->matched = status->current_count;
}

TEST_F(DataReaderListenerTest, CallbacksSeeTheEventsTheirMaskSelects) {
    Seen seen;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &seen;
    listener.on_data_available = onDataAvailable;
    listener.on_subscription_matched = onMatched;
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &qos, &listener,
                                         DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    // The reader has its own copy of the QoS by now, so the local one can go.
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    const DDS_DataReaderListener back = DDS_DataReader_get_listener(reader);
    EXPECT_EQ(back.listener_data, &seen);
    EXPECT_EQ(back.on_data_available, &onDataAvailable);

    ASSERT_NE(writer(), nullptr);
    EXPECT_EQ(seen.matched, 1);
    write("a", "1");
    write("b", "2");
    // One call for each write, and each call took just the sample that caused it.
    EXPECT_EQ(seen.dataCalls, 2);
    EXPECT_EQ(seen.taken, (std::vector<std::string>{"a=1", "b=2"}));

    // A mask without data available keeps that callback quiet.
    ASSERT_EQ(DDS_DataReader_set_listener(reader, &listener, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    write("c", "3");
    // "c" reached the reader without a call, so the count stays at 2.
    EXPECT_EQ(seen.dataCalls, 2);
    // A null listener with an empty mask removes the listener, after which seen is no longer used.
    ASSERT_EQ(DDS_DataReader_set_listener(reader, nullptr, 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_get_listener(reader).on_data_available, nullptr);
    write("d", "4");
    EXPECT_EQ(seen.dataCalls, 2);
}

// Carries the subscriber into the callback and the answers back out to the test.
struct SelfDeletion {
    DDS_Subscriber *subscriber;
    // What each way of deleting the reader answered: directly, through its
    // subscriber's contents and through its participant's.
    std::vector<DDS_ReturnCode_t> results;
    int calls = 0;
};

void deleteOwnReader(void *data, DDS_DataReader *reader) {
    auto *attempt = static_cast<SelfDeletion *>(data);
    ++attempt->calls;
    // The elements of a braced list are evaluated in order, so results holds the direct delete,
    // the subscriber's and the participant's. The later two run on live entities only because the
    // first is refused.
    attempt->results = {
        DDS_Subscriber_delete_datareader(attempt->subscriber, reader),
        DDS_Subscriber_delete_contained_entities(attempt->subscriber),
        DDS_DomainParticipant_delete_contained_entities(DDS_Subscriber_get_participant(attempt->subscriber)),
    };
}

TEST_F(DataReaderListenerTest, AReaderCannotBeDeletedFromItsOwnCallback) {
    // The call counter is not listed and keeps its default of 0.
    SelfDeletion attempt{subscriber_, {}};
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &attempt;
    listener.on_data_available = deleteOwnReader;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_),
                                         &DDS_DATAREADER_QOS_DEFAULT, &listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(reader, nullptr);
    // The bit must be clear before the write, or finding it set afterwards would prove nothing.
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_Subscriber_as_entity(subscriber_)) & DDS_DATA_ON_READERS_STATUS, 0u);
    {
        LogCapture log;
        // The callback with its three deletions runs during this write, inside the life of the log
        // capture.
        write("a", "1");
        EXPECT_TRUE(log.contains("reader")) << log.all();
    }
    // An assertion that stops the test: if the callback had not run, the results would be empty.
    ASSERT_EQ(attempt.calls, 1);
    EXPECT_EQ(attempt.results, std::vector<DDS_ReturnCode_t>(3, DDS_RETCODE_ILLEGAL_OPERATION));
    // The reader lives on: its data is there and its subscriber reports it.
    EXPECT_NE(DDS_Entity_get_status_changes(DDS_Subscriber_as_entity(subscriber_)) & DDS_DATA_ON_READERS_STATUS, 0u);
    KeyedLoan loan(reader);
    ASSERT_EQ(loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    }),
              DDS_RETCODE_OK);
    EXPECT_EQ(loan.text(), "a=1");
    // A reader with a loan still out cannot be deleted, so the loan goes back before the deletion
    // below.
    loan.giveBack();
    EXPECT_EQ(DDS_Entity_get_status_changes(DDS_Subscriber_as_entity(subscriber_)) & DDS_DATA_ON_READERS_STATUS, 0u)
        << "a take answers it";
    // Deleting a null reader is accepted and does nothing.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, nullptr), DDS_RETCODE_OK);
    // The deletion refused inside the callback works once the callback has returned.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
}

}  // namespace

namespace {

// One entry for each call, so the vector shows both how often the callback ran and what it was
// told.
struct MatchCalls {
    std::vector<DDS_Long> changes;
};

void countMatchChange(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status) {
    static_cast<MatchCalls *>(data)->changes.push_back(status->current_count_change);
}

// Whichever listener runs for a status takes its change, as a read would:
// each call reports only what happened since the one before, and a read
// after the calls finds nothing new.
TEST_F(DataReaderListenerTest, AListenerThatRanTakesTheChangeAtEveryLevel) {
    enum Level { READER, SUBSCRIBER, PARTICIPANT };
    for (Level level : {READER, SUBSCRIBER, PARTICIPANT}) {
        SCOPED_TRACE(level);
        MatchCalls calls;
        DDS_DataReaderListener readerListener = DDS_DataReaderListener_INITIALIZER;
        readerListener.listener_data = &calls;
        readerListener.on_subscription_matched = countMatchChange;
        // A subscriber listener contains a reader listener, and a participant listener contains a
        // subscriber listener. The same callback and the same record can therefore be installed at
        // any of the three levels.
        DDS_SubscriberListener subscriberListener = DDS_SubscriberListener_INITIALIZER;
        subscriberListener.as_datareaderlistener = readerListener;
        DDS_DomainParticipantListener participantListener = DDS_DomainParticipantListener_INITIALIZER;
        participantListener.subscriber = subscriberListener;
        const DDS_StatusMask bit = DDS_SUBSCRIPTION_MATCHED_STATUS;
        if (level == SUBSCRIBER) {
            ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, &subscriberListener, bit), DDS_RETCODE_OK);
        } else if (level == PARTICIPANT) {
            ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, &participantListener, bit), DDS_RETCODE_OK);
        }
        // Above the READER level the reader gets no listener and an empty mask, so the status
        // passes up to the subscriber or the participant.
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber_, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT,
            level == READER ? &readerListener : nullptr, level == READER ? bit : 0);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *first = makeWriter([](DDS_DataWriterQos &) {});
        DDS_DataWriter *second = makeWriter([](DDS_DataWriterQos &) {});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Each writer adds one match. If the first call had not taken its change, the second would
        // report 2 and the record would be {1, 2}.
        EXPECT_EQ(calls.changes, (std::vector<DDS_Long>{1, 1}));
        DDS_SubscriptionMatchedStatus status{};
        ASSERT_EQ(DDS_DataReader_get_subscription_matched_status(reader, &status), DDS_RETCODE_OK);
        EXPECT_EQ(status.current_count, 2);
        // The calls have already taken the changes, while the current count remains at 2.
        EXPECT_EQ(status.current_count_change, 0);
        EXPECT_EQ(status.total_count_change, 0);

        // The listeners above the reader go before the writers do, since each deletion changes the
        // match again and calls ends with this pass. A listener on the reader itself stays until
        // the reader is deleted.
        ASSERT_EQ(DDS_DomainParticipant_set_listener(participant_, nullptr, 0), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_set_listener(subscriber_, nullptr, 0), DDS_RETCODE_OK);
        // Both writers must go, or the reader of the next pass would match them at creation and
        // record more than {1, 1}.
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, first), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, second), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

}  // namespace
