// Two participants of one process matching each other's endpoints: the
// matching listener of an endpoint of one runs while the other creates or
// deletes its endpoint, and must run once, with no area of the other held
// (the lock order allows no participant area under a group's area, and two
// threads doing the mirror operations would wait for each other).
#include "subscription/KeyedReaderFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "dds_c/dds_c_domain_listener.h"
#include "dds_c/dds_c_status.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

constexpr const char *kOrderBroken = "exclusive area order";

struct Matches {
    std::atomic<int> calls{0};
    std::atomic<DDS_Long> current{-1};
};

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status) {
    auto *m = static_cast<Matches *>(data);
    m->current = status->current_count;
    ++m->calls;
}

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status) {
    auto *m = static_cast<Matches *>(data);
    m->current = status->current_count;
    ++m->calls;
}

// The fixture's participant plus a second one in the same domain with the
// same topic and groups of its own.
class CrossParticipantListenerTest : public KeyedReaderFixture {
protected:
    void SetUp() override {
        KeyedReaderFixture::SetUp();
        other_ = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &otherTopic_);
        ASSERT_NE(other_, nullptr);
        ASSERT_NE(otherTopic_, nullptr);
        otherSubscriber_ = DDS_DomainParticipant_create_subscriber(other_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        otherPublisher_ = DDS_DomainParticipant_create_publisher(other_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(otherSubscriber_, nullptr);
        ASSERT_NE(otherPublisher_, nullptr);
    }
    void TearDown() override {
        if (other_ != nullptr) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other_), DDS_RETCODE_OK);
        }
        KeyedReaderFixture::TearDown();
    }

    DDS_DataReader *otherReader(Matches *m) {
        DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
        l.listener_data = m;
        l.on_subscription_matched = onSubscriptionMatched;
        return DDS_Subscriber_create_datareader(otherSubscriber_, DDS_Topic_as_topicdescription(otherTopic_),
                                                &DDS_DATAREADER_QOS_DEFAULT, &l, DDS_SUBSCRIPTION_MATCHED_STATUS);
    }
    DDS_DataWriter *ownWriter(Matches *m) {
        DDS_DataWriterListener l{};
        l.listener_data = m;
        l.on_publication_matched = onPublicationMatched;
        return DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, &l,
                                               DDS_PUBLICATION_MATCHED_STATUS);
    }

    // A listener record that outlives TearDown: for the endpoints a test
    // leaves to it, whose listeners hear the deletions there.
    Matches &standing() { return standing_.emplace_back(); }

    std::deque<Matches> standing_;
    DDS_DomainParticipant *other_ = nullptr;
    DDS_Topic *otherTopic_ = nullptr;
    DDS_Subscriber *otherSubscriber_ = nullptr;
    DDS_Publisher *otherPublisher_ = nullptr;
};

// Each side's listener hears the other side come and go, once each time,
// whichever side made the change.
TEST_F(CrossParticipantListenerTest, MatchingListenersRunOnceOutsideTheOtherSidesAreas) {
    LogCapture log;
    Matches readerSide;
    Matches writerSide;
    DDS_DataReader *reader = otherReader(&readerSide);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = ownWriter(&writerSide);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(readerSide.calls, 1);
    EXPECT_EQ(readerSide.current, 1);
    EXPECT_EQ(writerSide.calls, 1);
    EXPECT_EQ(writerSide.current, 1);

    // The mirror: the reader goes and comes back while the writer stays.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(otherSubscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(writerSide.calls, 2);
    EXPECT_EQ(writerSide.current, 0);
    Matches again;
    ASSERT_NE(otherReader(&again), nullptr);
    EXPECT_EQ(writerSide.calls, 3);
    EXPECT_EQ(writerSide.current, 1);
    EXPECT_EQ(again.calls, 1);

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_EQ(again.calls, 2);
    EXPECT_EQ(again.current, 0);

    // A writer deleted with its participant's contents, under the areas of
    // the participant and of its publisher.
    Matches last;
    ASSERT_NE(ownWriter(&last), nullptr);
    EXPECT_EQ(again.calls, 3);
    ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
    EXPECT_EQ(again.calls, 4);
    EXPECT_EQ(again.current, 0);
    EXPECT_FALSE(log.contains(kOrderBroken)) << log.all();
}

// One thread makes and deletes writers in one participant while another
// makes and deletes readers in the other, each side listening for the
// other: each thread's operation runs the other side's listener. A thread
// that entered the other participant's areas out of order could wait for
// the other thread forever: a watchdog ends the program then.
// The unmatch of a writer deleted on one thread must not reach a reader
// deleted on the other at the same moment.
TEST_F(CrossParticipantListenerTest, MirrorCreationsOnTwoThreadsFinish) {
    LogCapture log;
    constexpr int kRounds = 150;
    Matches &standingReader = standing();
    Matches &standingWriter = standing();
    ASSERT_NE(otherReader(&standingReader), nullptr);
    ASSERT_NE(ownWriter(&standingWriter), nullptr);
    std::mutex m;
    std::condition_variable cv;
    int finished = 0;
    auto churn = [&](auto make, auto destroy) {
        Matches own;
        for (int i = 0; i < kRounds; ++i) {
            auto *e = make(&own);
            if (e == nullptr) {
                ADD_FAILURE() << "creation failed in round " << i;
                break;
            }
            destroy(e);
        }
        const std::lock_guard<std::mutex> lock(m);
        ++finished;
        cv.notify_all();
    };
    std::thread writers(
        churn, [&](Matches *o) { return ownWriter(o); },
        [&](DDS_DataWriter *w) { EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), 0); });
    std::thread readers(
        churn, [&](Matches *o) { return otherReader(o); },
        [&](DDS_DataReader *r) { EXPECT_EQ(DDS_Subscriber_delete_datareader(otherSubscriber_, r), 0); });
    {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished == 2; })) {
            std::fprintf(stderr, "two threads creating matching endpoints wait for each other\n");
            std::_Exit(1);
        }
    }
    writers.join();
    readers.join();
    // The standing endpoints heard each creation and deletion of the other
    // side, and stand matched with each other alone again.
    EXPECT_EQ(standingReader.calls, 1 + 2 * kRounds);
    EXPECT_EQ(standingReader.current, 1);
    EXPECT_EQ(standingWriter.calls, 1 + 2 * kRounds);
    EXPECT_EQ(standingWriter.current, 1);
    EXPECT_FALSE(log.contains(kOrderBroken)) << log.all();
}

// A reader's QoS change that makes it match (its deadline was too short
// for the writer's) has the writer's history replayed to it, and its data
// available callback runs from within set_qos. That callback writes to a
// topic whose reader, in the other participant, takes in its own callback:
// the take is not refused, as no area of the first callback is held while
// the second runs.
struct Echo {
    DDS_DataWriter *echo = nullptr;  // the first callback writes here
    std::atomic<int> echoed{0};
    std::atomic<int> takes{0};
    std::atomic<int> refused{0};
};

void echoData(void *data, DDS_DataReader *reader) {
    auto *e = static_cast<Echo *>(data);
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    DDS_KeyedStringSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_KeyedStringDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return;
    }
    for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&samples); ++i) {
        const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&samples, i);
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data &&
            DDS_KeyedStringDataWriter_write(DDS_KeyedStringDataWriter_narrow(e->echo), s, &DDS_HANDLE_NIL) ==
                DDS_RETCODE_OK) {
            ++e->echoed;
        }
    }
    DDS_KeyedStringDataReader_return_loan(typed, &samples, &infos);
}

void takeEcho(void *data, DDS_DataReader *reader) {
    auto *e = static_cast<Echo *>(data);
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    DDS_KeyedStringSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_ReturnCode_t rc =
        DDS_KeyedStringDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    if (rc == DDS_RETCODE_OK) {
        e->takes += DDS_KeyedStringSeq_get_length(&samples);
        DDS_KeyedStringDataReader_return_loan(typed, &samples, &infos);
    } else if (rc != DDS_RETCODE_NO_DATA) {
        ++e->refused;
    }
}

TEST_F(CrossParticipantListenerTest, ACallbackMadeFromSetQosRunsOutsideEveryArea) {
    // The history: a durable writer whose deadline the reader asks too much of.
    DDS_DataWriter *history = makeWriter([](DDS_DataWriterQos &q) {
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        q.deadline.period = DDS_Duration_t{10, 0};
    });
    ASSERT_NE(history, nullptr);
    write("k1", "one", history);
    write("k2", "two", history);
    // The echo: written in the other participant, read in this one.
    DDS_Topic *ownEcho = DDS_DomainParticipant_create_topic(participant_, "Echo", DDS_KeyedStringTYPENAME,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *otherEcho =
        DDS_DomainParticipant_create_topic(other_, "Echo", DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(ownEcho != nullptr && otherEcho != nullptr);
    Echo echo;
    DDS_DataWriterQos reliable;
    DDS_DataWriterQos_initialize(&reliable);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos(otherPublisher_, &reliable), DDS_RETCODE_OK);
    reliable.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    echo.echo = DDS_Publisher_create_datawriter(otherPublisher_, otherEcho, &reliable, nullptr, 0);
    DDS_DataWriterQos_finalize(&reliable);
    ASSERT_NE(echo.echo, nullptr);
    DDS_DataReaderListener taking = DDS_DataReaderListener_INITIALIZER;
    taking.listener_data = &echo;
    taking.on_data_available = takeEcho;
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &readerQos), DDS_RETCODE_OK);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    ASSERT_NE(DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(ownEcho), &readerQos, &taking,
                                               DDS_DATA_AVAILABLE_STATUS),
              nullptr);
    // The other participant's reader of the history, not matched yet.
    readerQos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    readerQos.deadline.period = DDS_Duration_t{1, 0};
    DDS_DataReaderListener echoing = DDS_DataReaderListener_INITIALIZER;
    echoing.listener_data = &echo;
    echoing.on_data_available = echoData;
    DDS_DataReader *late = DDS_Subscriber_create_datareader(
        otherSubscriber_, DDS_Topic_as_topicdescription(otherTopic_), &readerQos, &echoing, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(echo.echoed, 0);

    readerQos.deadline.period = DDS_DURATION_INFINITE;
    {
        LogCapture log;
        ASSERT_EQ(DDS_DataReader_set_qos(late, &readerQos), DDS_RETCODE_OK);
        EXPECT_FALSE(log.contains("Cannot enter EA")) << log.all();
    }
    DDS_DataReaderQos_finalize(&readerQos);
    EXPECT_TRUE(ddstest::waitFor([&] { return echo.takes == 2; }));
    EXPECT_EQ(echo.echoed, 2);
    EXPECT_EQ(echo.refused, 0);
}

}  // namespace
