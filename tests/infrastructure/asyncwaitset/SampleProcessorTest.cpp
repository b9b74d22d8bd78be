// The sample processor over data readers of DDS::Octets written by data
// writers of the same participant: every sample handed out once, several
// samples of a reader at once on a pool, attach and detach with their
// listener, and what a dispatch thread may not do.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pres/endpoint/PsEndpoint.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_sample_processor.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/asyncwaitset/ThreadSupport.h"
#include "tests/topic/TopicSupport.h"

namespace {

using awstest::CountingThreadFactory;
using awstest::Signal;

// What one reader's handler received, by text; and how many handlers of it
// ran at once at most.
struct Received {
    // Runs on the pool's threads, possibly several at once. The order of its steps is what the
    // tests build on: count itself inside, run the action, record the text, count itself out, and
    // post last.
    static void onNewSample(void *data, const void *sample, const DDS_SampleInfo *info) {
        auto *self = static_cast<Received *>(data);
        const int inside = self->inside.fetch_add(1) + 1;
        int most = self->mostInside.load();
        // Keeps the highest number seen: a handler that finds itself the third inside while the
        // maximum is 2 stores 3. A failed exchange reloads most, and the loop stops if another
        // thread already stored as much.
        while (inside > most && !self->mostInside.compare_exchange_weak(most, inside)) {
        }
        // Runs while this handler counts as inside and before its text is recorded, so an action
        // that blocks holds the handler open.
        if (self->action) {
            self->action();
        }
        // Without valid data the sample is not looked at, but the call is still posted. calls
        // therefore counts handler calls, and texts only real samples.
        if (info->valid_data) {
            const auto *octets = static_cast<const DDS_Octets *>(sample);
            // The octets carry a length and no terminating zero, so the text is built from both.
            const std::string text(reinterpret_cast<const char *>(octets->value),
                                   static_cast<std::size_t>(octets->length));
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->texts[text];
            self->sequence.push_back(text);
        }
        // Counted out before the post, so once a test has waited for its last call, inside no
        // longer includes that handler.
        self->inside.fetch_sub(1);
        // The last use of the object in this call. A test that has waited for n calls, with no
        // more samples on the way, can read the results or change the action.
        self->calls.post();
    }
    // The handler points at this object, so a Received has to outlive the attachment it is used
    // for.
    DDS_SampleHandler handler() { return DDS_SampleHandler{this, onNewSample}; }

    std::mutex mutex;
    std::map<std::string, int> texts;
    // In the order handlers got them.
    std::vector<std::string> sequence;
    // Read by handlers without a lock, so it may be set only before the attach or while no handler
    // can run.
    std::function<void()> action;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    Signal calls;
};

// Has no lock: the test reads it only after the attach, detach or delete call that adds to it has
// returned.
struct ListenerLog {
    std::vector<std::string> events;
    std::vector<DDS_ReadCondition *> conditions;
    DDS_SampleHandler offered{nullptr, nullptr};
    DDS_SampleProcessorListener listener() {
        DDS_SampleProcessorListener l = DDS_SampleProcessorListener_INITIALIZER;
        l.listener_data = this;
        // A lambda without captures converts to the C callback's function pointer, which is why
        // the log is reached through the data argument.
        l.on_reader_attached = [](void *d, DDS_ReadCondition *c) {
            static_cast<ListenerLog *>(d)->note("attached", c);
        };
        l.on_reader_already_attached = [](void *d, DDS_ReadCondition *c, const DDS_SampleHandler *h) {
            // Copied by value, so the test does not depend on the pointer after the callback has
            // returned.
            static_cast<ListenerLog *>(d)->offered = *h;
            static_cast<ListenerLog *>(d)->note("already attached", c);
        };
        l.on_reader_detached = [](void *d, DDS_ReadCondition *c) {
            static_cast<ListenerLog *>(d)->note("detached", c);
        };
        return l;
    }
    // Adds to both vectors together, so the event and the condition at one index belong to the
    // same callback.
    void note(const char *event, DDS_ReadCondition *condition) {
        events.emplace_back(event);
        conditions.push_back(condition);
    }
};

// Copies nothing: the result points into text, which must stay alive and unchanged while the
// sample is used. The cast only drops const for the C struct; the sample is meant for writing, not
// for being filled.
DDS_Octets octets(const std::string &text) {
    return DDS_Octets{static_cast<DDS_Long>(text.size()),
                      reinterpret_cast<DDS_Octet *>(const_cast<char *>(text.data()))};
}

// Gives each test one topic with a publisher and a subscriber in the same participant; the tests
// create their own readers and writers on it.
class SampleProcessorTest : public topictest::TopicFixture {
protected:
    void SetUp() override {
        // The base comes first because it provides the participant used below. The type has to be
        // registered before a topic can name it.
        TopicFixture::SetUp();
        plugin_ = DDS_OctetsPlugin_new();
        ASSERT_NE(plugin_, nullptr);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant_, "DDS::Octets", plugin_, nullptr), DDS_RETCODE_OK);
        topic_ = topic("Samples", "DDS::Octets");
        ASSERT_NE(topic_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
        ASSERT_NE(subscriber_, nullptr);
    }
    void TearDown() override {
        // The plugin is deleted only after the base teardown, because the type registered with the
        // participant refers to it.
        TopicFixture::TearDown();
        DDS_OctetsPlugin_delete(plugin_);
    }
    // A reliable reader that keeps every sample until it is taken.
    DDS_DataReader *reader() {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        // Starts from the subscriber's defaults, so only reliability and history differ from them.
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        // With the default history of one sample, several samples written before an attach would
        // replace one another and only the last would be delivered.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *r =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return r;
    }
    DDS_DataWriter *writer() {
        return DDS_Publisher_create_datawriter(publisher_, topic_, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    }
    static void write(DDS_DataWriter *w, const std::string &text) {
        const DDS_Octets sample = octets(text);
        // The sample points into text, which the caller keeps alive until the write returns. A
        // failed assertion leaves only this function; the calling test goes on.
        ASSERT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &sample, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
    }
    static DDS_AsyncWaitSet *aws(DDS_UnsignedLong poolSize, const DDS_ThreadFactory *threads) {
        DDS_AsyncWaitSetProperty_t property;
        DDS_AsyncWaitSetProperty_t_initialize(&property);
        property.thread_pool_size = poolSize;
        // The thread factory is kept apart from the property so that tests can count the threads
        // the pool creates and deletes.
        DDS_AsyncWaitSet *made = DDS_AsyncWaitSet_new_with_thread_factory(&property, nullptr, threads);
        DDS_AsyncWaitSetProperty_t_finalize(&property);
        return made;
    }
    // Reads the count from the reader's internal object. Zero means that the processor has
    // returned each loan it took.
    static DDS_Long outstandingLoans(DDS_DataReader *r) { return PRESPsReader_getOutstandingLoanCount(r->_reader); }

    PRESTypePlugin *plugin_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
};

class SampleProcessorPoolTest : public SampleProcessorTest, public ::testing::WithParamInterface<DDS_UnsignedLong> {};

// Two readers each get 3 x 60 = 180 samples through one processor on a wait-set the test owns.
// Results are compared after the pool is deleted, when no handler can add to them.
TEST_P(SampleProcessorPoolTest, EverySampleOfSeveralWritersReachesEachReaderOnce) {
    constexpr int kWriters = 3;
    constexpr int kReaders = 2;
    constexpr int kSamples = 60;
    // Declared before the pool, and so still there when the pool's threads are deleted through it.
    CountingThreadFactory threads;
    DDS_AsyncWaitSet *pool = aws(GetParam(), &threads.factory);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(pool), DDS_RETCODE_OK);
    // Given a wait-set, the processor ignores the property.
    DDS_SampleProcessor *processor =
        DDS_SampleProcessor_new_with_params(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT, pool, nullptr);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(DDS_SampleProcessor_get_aws(processor), pool);
    Received received[kReaders];
    DDS_DataReader *readers[kReaders];
    // The readers are attached before a writer exists, and each has a Received of its own, so
    // their counts cannot mix.
    for (int r = 0; r < kReaders; ++r) {
        readers[r] = reader();
        ASSERT_NE(readers[r], nullptr);
        const DDS_SampleHandler handler = received[r].handler();
        ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, readers[r], &handler), DDS_RETCODE_OK);
    }
    std::vector<std::thread> writing;
    for (int w = 0; w < kWriters; ++w) {
        DDS_DataWriter *dw = writer();
        ASSERT_NE(dw, nullptr);
        // dw and w belong to one turn of the loop and are captured by value. Writer 1's eighth
        // sample gets the text "1/7", so no two samples share a text.
        writing.emplace_back([dw, w] {
            for (int i = 0; i < kSamples; ++i) {
                write(dw, std::to_string(w) + "/" + std::to_string(i));
            }
        });
    }
    for (auto &t : writing) {
        t.join();
    }
    for (int r = 0; r < kReaders; ++r) {
        // Waits for 180 calls per reader before the deletion, which would otherwise detach readers
        // with samples still undelivered.
        ASSERT_TRUE(received[r].calls.waitFor(kWriters * kSamples));
    }
    // Deletion stops nothing it does not own: the wait-set still runs.
    ASSERT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_AsyncWaitSet_is_started(pool));
    // Deleting the pool also ends its threads, so the factory's counters are final on the next
    // lines.
    ASSERT_EQ(DDS_AsyncWaitSet_delete(pool), DDS_RETCODE_OK);
    EXPECT_EQ(threads.running.load(), 0);
    EXPECT_EQ(threads.deleted.load(), threads.created.load());
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_EQ(received[r].calls.value(), kWriters * kSamples);
        // Holds the 180 texts, each with a count of 1. One comparison then finds lost, repeated
        // and unexpected samples alike.
        std::map<std::string, int> expected;
        for (int w = 0; w < kWriters; ++w) {
            for (int i = 0; i < kSamples; ++i) {
                expected[std::to_string(w) + "/" + std::to_string(i)] = 1;
            }
        }
        EXPECT_EQ(received[r].texts, expected);
        // A loan not returned would show here, and it would also stand in the way of deleting the
        // reader.
        EXPECT_EQ(outstandingLoans(readers[r]), 0);
        // Detached: the reader can go.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, readers[r]), DDS_RETCODE_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndFourThreads, SampleProcessorPoolTest, ::testing::Values(1u, 4u));

TEST_F(SampleProcessorTest, SamplesOfOneLoanAreHandledOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    // The processor's own wait-set takes the participant factory's threads.
    CountingThreadFactory threads;
    // Has to come before the processor is created, since that is when its wait-set gets its
    // threads.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &threads.factory), DDS_RETCODE_OK);
    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = kThreads;
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&property);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    DDS_DataWriter *w = writer();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    // The handlers wait for one another: they return only once all four
    // run at once, so a loan handed out one sample at a time would block.
    Received received;
    // The count only grows: each handler posts once and waits for the total of four, so the fourth
    // post releases them together.
    Signal entered;
    received.action = [&] {
        entered.post();
        ASSERT_TRUE(entered.waitFor(kThreads));
    };
    // Written before the attach, so the four samples are waiting together when the processor first
    // takes from the reader.
    for (int i = 0; i < kThreads; ++i) {
        write(w, "sample " + std::to_string(i));
    }
    const DDS_SampleHandler handler = received.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &handler), DDS_RETCODE_OK);
    ASSERT_TRUE(received.calls.waitFor(kThreads));
    // Each handler counts itself inside before it blocks in the action, so four at once is certain
    // if the wait succeeded.
    EXPECT_EQ(received.mostInside.load(), kThreads);
    // The one loan of the four samples went back with the last handler.
    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    // Checked after the detach, not right after the wait: calls is posted from inside the handler,
    // before the processor can have returned the loan.
    EXPECT_EQ(outstandingLoans(r), 0);
    EXPECT_EQ(received.texts.size(), static_cast<std::size_t>(kThreads));
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
    // Exactly four threads were created, so the processor's wait-set adds none beyond the pool
    // size asked for.
    EXPECT_EQ(threads.created.load(), kThreads);
    EXPECT_EQ(threads.deleted.load(), kThreads);
    EXPECT_EQ(threads.running.load(), 0);
    // Puts the base factory back, because the counting one is a local that ends with this test
    // while the participant factory goes on using what it was given.
    EXPECT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &threads.base), DDS_RETCODE_OK);
}

// The default property gives a pool of one thread, which is what makes the order of the handlers
// predictable.
TEST_F(SampleProcessorTest, OneThreadHandsOutOneLoanInOrder) {
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    DDS_DataWriter *w = writer();
    // The samples are written first so that one take finds the five of them and they share a loan.
    for (int i = 0; i < 5; ++i) {
        write(w, std::to_string(i));
    }
    Received received;
    std::vector<DDS_Long> loans;
    // Counts the reader's loans from inside each handler. The vector needs no lock because the
    // single pool thread fills it and the test reads it after the detach.
    received.action = [&] { loans.push_back(outstandingLoans(r)); };
    const DDS_SampleHandler handler = received.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &handler), DDS_RETCODE_OK);
    ASSERT_TRUE(received.calls.waitFor(5));
    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    // The five samples came as one loan, handed out one by one, in order,
    // and the loan went back after the last.
    EXPECT_EQ(loans, (std::vector<DDS_Long>{1, 1, 1, 1, 1}));
    // The sequence is compared instead of the map, because texts would hold the same entries in
    // any order.
    EXPECT_EQ(received.sequence, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(outstandingLoans(r), 0);
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
}

TEST_F(SampleProcessorTest, AnAttachedReaderKeepsItsConditionUntilDetached) {
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    DDS_DataWriter *w = writer();
    Received received;
    const DDS_SampleHandler handler = received.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &handler), DDS_RETCODE_OK);
    DDS_ReadConditionSeq conditions = DDS_SEQUENCE_INITIALIZER;
    // The attach does not return the condition it creates, so the test fetches it from the reader.
    // It is the only one so far, hence the length of 1.
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(r, &conditions), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ReadConditionSeq_get_length(&conditions), 1);
    // The pointer is copied out before the sequence is finalized, since the reference leads into
    // the sequence's own storage.
    DDS_ReadCondition *condition = *DDS_ReadConditionSeq_get_reference(&conditions, 0);
    DDS_ReadConditionSeq_finalize(&conditions);
    // A plain condition of the reader beside it, which nothing refuses.
    ASSERT_NE(DDS_DataReader_create_readcondition(r, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE),
              nullptr);
    {
        LogCapture log;
        // Deleting the condition directly is refused while the processor uses it. The next call
        // has to fail as a whole because of the same condition, even though the plain one could
        // go.
        EXPECT_EQ(DDS_DataReader_delete_readcondition(r, condition), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DataReader_delete_contained_entities(r), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // Refused before anything changed: both conditions remain and the
    // processor still delivers.
    ASSERT_EQ(DDS_DataReader_get_all_read_conditions(r, &conditions), DDS_RETCODE_OK);
    // Two conditions left means that the refused call did not delete the plain one before it came
    // to the attached one.
    EXPECT_EQ(DDS_ReadConditionSeq_get_length(&conditions), 2);
    DDS_ReadConditionSeq_finalize(&conditions);
    // A delivery after the refusals shows that the condition is not only still listed but still
    // attached and dispatched.
    write(w, "after");
    ASSERT_TRUE(received.calls.waitFor(1));
    EXPECT_EQ(received.sequence, std::vector<std::string>{"after"});
    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    // Once detached, the same call succeeds and takes the plain condition with it.
    EXPECT_EQ(DDS_DataReader_delete_contained_entities(r), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
}

TEST_F(SampleProcessorTest, AnAttachThatCannotBeCompletedLeavesTheReaderDetached) {
    // Never started: the requests run in the calling thread, where the
    // allocations fail.
    DDS_AsyncWaitSet *stopped = aws(1, &DDS_THREAD_FACTORY_USE_DEFAULT);
    ASSERT_NE(stopped, nullptr);
    // The processor uses the given wait-set as it is and does not start it, so the attach runs in
    // this thread throughout the sweep.
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new_with_aws(stopped);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    ASSERT_NE(r, nullptr);
    Received received;
    const DDS_SampleHandler handler = received.handler();
    // Asks the processor how many readers it holds, with a new sequence each time so that nothing
    // carries over between attempts.
    const auto attached = [&] {
        DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_SampleProcessor_get_datareaders(processor, &readers), DDS_RETCODE_OK);
        const DDS_Long length = DDS_DataReaderSeq_get_length(&readers);
        DDS_DataReaderSeq_finalize(&readers);
        return length;
    };
    // The failing attempts are expected to log errors; the capture keeps these out of the test
    // output.
    LogCapture quiet;
    // Repeats the attach with failing allocations and checks each attempt by its result: after a
    // failure the processor must list no reader, after a success one.
    allocationSweep([] {}, [&] { return DDS_SampleProcessor_attach_reader(processor, r, &handler); },
                    [&](DDS_ReturnCode_t result, long n, bool) {
                        EXPECT_EQ(attached(), result == DDS_RETCODE_OK ? 1 : 0) << "allocation " << n;
                        // A successful attach is undone at once, so the next attempt, or the
                        // deletion of the reader, starts from a detached state.
                        if (result == DDS_RETCODE_OK) {
                            EXPECT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
                        }
                    });
    // No attempt left a condition behind: the reader can go.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_OK);
    // The processor goes before the wait-set, which it only borrowed and which the test has to
    // delete itself.
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(stopped), DDS_RETCODE_OK);
}

TEST_F(SampleProcessorTest, NoHandlerRunsOnceDetachReturned) {
    CountingThreadFactory threads;
    DDS_AsyncWaitSet *pool = aws(4, &threads.factory);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_start(pool), DDS_RETCODE_OK);
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new_with_aws(pool);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    DDS_DataWriter *w = writer();
    Received received;
    // Slow handlers, so that detach meets some running.
    received.action = [] { std::this_thread::yield(); };
    const DDS_SampleHandler handler = received.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &handler), DDS_RETCODE_OK);
    // Writes from a second thread, so that samples keep arriving before, during and after the
    // detach.
    std::thread writing([&] {
        for (int i = 0; i < 200; ++i) {
            write(w, std::to_string(i));
        }
    });
    // One handled sample is enough to know that delivery is under way when the detach begins.
    ASSERT_TRUE(received.calls.waitFor(1));
    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    // The detach must have waited for the handlers it met: if one were still running on a pool
    // thread, inside would be above 0.
    EXPECT_EQ(received.inside.load(), 0);
    // The reference for the check after the stop. With 200 samples written, some may come after
    // this point, and they must not raise it.
    const int handled = received.calls.value();
    // The writing has to finish first, so that samples written after the detach also had their
    // chance to trigger a handler.
    writing.join();
    // Stopping waits for every dispatch thread: a late handler would have
    // run by now.
    ASSERT_EQ(DDS_AsyncWaitSet_stop(pool), DDS_RETCODE_OK);
    // If the count was 37 when the detach returned, it must still be 37 here, however many samples
    // the reader received since.
    EXPECT_EQ(received.calls.value(), handled);
    EXPECT_EQ(outstandingLoans(r), 0);
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(pool), DDS_RETCODE_OK);
    EXPECT_EQ(threads.running.load(), 0);
}

// Follows one reader through a first attach, a refused replacement, both lookups, a detach, a
// second detach and a new attach, and compares the listener's events along the way.
TEST_F(SampleProcessorTest, AttachDetachLookupAndTheListener) {
    ListenerLog log;
    const DDS_SampleProcessorListener listener = log.listener();
    // Without a wait-set the processor creates its own from the property, and it starts that one
    // itself, as the next check shows.
    DDS_SampleProcessor *processor =
        DDS_SampleProcessor_new_with_params(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT, nullptr, &listener);
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(DDS_AsyncWaitSet_is_started(DDS_SampleProcessor_get_aws(processor)));
    DDS_DataReader *r = reader();
    ASSERT_NE(r, nullptr);
    Received first;
    Received second;
    const DDS_SampleHandler firstHandler = first.handler();
    const DDS_SampleHandler secondHandler = second.handler();
    DDS_SampleHandler found{nullptr, nullptr};
    {
        LogCapture quiet;
        // Before the attach the arguments are valid but the state is not, so the answer is a
        // precondition error, not a bad parameter.
        EXPECT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor, &found, r), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &firstHandler), DDS_RETCODE_OK);
    // A second attach keeps the first handler and offers the second to the
    // listener.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &secondHandler), DDS_RETCODE_OK);
    EXPECT_EQ(log.events, (std::vector<std::string>{"attached", "already attached"}));
    // The handlers are told apart by their data: &second is the one offered, &first the one that
    // stays in use.
    EXPECT_EQ(log.offered.handler_data, &second);
    ASSERT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor, &found, r), DDS_RETCODE_OK);
    EXPECT_EQ(found.handler_data, &first);
    // The first entry belongs to the "attached" event. The detach must later report this same
    // condition.
    DDS_ReadCondition *condition = log.conditions.front();
    EXPECT_EQ(DDS_ReadCondition_get_datareader(condition), r);
    // Cleared so that the lookup by condition cannot pass on what the lookup by reader left
    // behind.
    found = DDS_SampleHandler{nullptr, nullptr};
    ASSERT_EQ(
        DDS_SampleProcessor_get_sample_handler_from_conditionI(&found, reinterpret_cast<DDS_Condition *>(condition)),
        DDS_RETCODE_OK);
    EXPECT_EQ(found.handler_data, &first);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    EXPECT_EQ(*DDS_DataReaderSeq_get_reference(&readers, 0), r);
    {
        LogCapture quiet;
        // An attached reader cannot be deleted.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // Delivery confirms what the lookup said: the sample goes to first, and second gets nothing
    // although its attach returned OK.
    DDS_DataWriter *w = writer();
    write(w, "after attach");
    ASSERT_TRUE(first.calls.waitFor(1));
    EXPECT_EQ(second.calls.value(), 0);

    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    EXPECT_EQ(log.events.back(), "detached");
    EXPECT_EQ(log.conditions.back(), condition);
    // Detaching a reader that is not attached succeeds and tells nobody.
    ASSERT_EQ(DDS_SampleProcessor_detach_reader(processor, r), DDS_RETCODE_OK);
    // Three events in total: attached, already attached and detached. The repeated detach added
    // none.
    EXPECT_EQ(log.events.size(), 3u);
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor, &readers), DDS_RETCODE_OK);
    // The sequence still held one reader from the earlier call, so the length of 0 also shows that
    // the call resets it.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
    // Attached again, a reader is detached by the processor's deletion.
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &secondHandler), DDS_RETCODE_OK);
    // The processor is deleted with the reader still attached, so the "detached" event checked
    // next can only come from the deletion.
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
    EXPECT_EQ(log.events.back(), "detached");
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_OK);
}

// Null arguments give a bad parameter, while a valid condition of the wrong kind gives a
// precondition error. The constructors have no return code and answer with null.
TEST_F(SampleProcessorTest, BadArgumentsAndForeignConditionsAreRefused) {
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    Received received;
    const DDS_SampleHandler handler = received.handler();
    // Has valid data but no callback, so a check of the handler pointer alone would let it
    // through.
    const DDS_SampleHandler noCallback{&received, nullptr};
    DDS_SampleHandler out;
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    LogCapture quiet;
    EXPECT_EQ(DDS_SampleProcessor_new(nullptr), nullptr);
    EXPECT_EQ(DDS_SampleProcessor_new_with_aws(nullptr), nullptr);
    // With neither a property nor a wait-set there is nothing to run on. The listener may be null,
    // as the pool test shows.
    EXPECT_EQ(DDS_SampleProcessor_new_with_params(nullptr, nullptr, nullptr), nullptr);
    // The calls run while the array is being initialized, in the order listed; the loop below only
    // compares the stored results.
    const struct {
        DDS_ReturnCode_t got;
        const char *what;
    } refusals[] = {
        {DDS_SampleProcessor_delete(nullptr), "delete"},
        {DDS_SampleProcessor_attach_reader(nullptr, r, &handler), "attach without processor"},
        {DDS_SampleProcessor_attach_reader(processor, nullptr, &handler), "attach without reader"},
        {DDS_SampleProcessor_attach_reader(processor, r, nullptr), "attach without handler"},
        {DDS_SampleProcessor_attach_reader(processor, r, &noCallback), "attach without on_new_sample"},
        {DDS_SampleProcessor_detach_reader(processor, nullptr), "detach without reader"},
        {DDS_SampleProcessor_get_datareaders(processor, nullptr), "get_datareaders"},
        {DDS_SampleProcessor_lookup_sample_handler(processor, nullptr, r), "lookup without output"},
        {DDS_SampleProcessor_lookup_sample_handler(processor, &out, nullptr), "lookup without reader"},
        {DDS_SampleProcessor_get_sample_handler_from_conditionI(&out, nullptr), "from no condition"},
    };
    for (const auto &refusal : refusals) {
        EXPECT_EQ(refusal.got, DDS_RETCODE_BAD_PARAMETER) << refusal.what;
    }
    EXPECT_EQ(DDS_SampleProcessor_get_aws(nullptr), nullptr);
    // The guard condition is a real condition that no processor created, so it has to be
    // recognized as foreign and not read as if it held a sample handler.
    EXPECT_EQ(DDS_SampleProcessor_get_sample_handler_from_conditionI(&out, reinterpret_cast<DDS_Condition *>(guard)),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    // Nothing was attached by the refused calls.
    ASSERT_EQ(DDS_SampleProcessor_get_datareaders(processor, &readers), DDS_RETCODE_OK);
    // An empty list shows that the refused attach calls left no half-made entry for the reader.
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
    EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
}

// A detach waits until no handler runs, so from inside a handler it would wait for itself. The
// calls therefore have to be refused at once, leaving the processor and the attachment as they
// were.
TEST_F(SampleProcessorTest, ADispatchThreadCannotDetachOrDeleteAndChangesNothing) {
    DDS_SampleProcessor *processor = DDS_SampleProcessor_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    ASSERT_NE(processor, nullptr);
    DDS_DataReader *r = reader();
    DDS_DataWriter *w = writer();
    Received received;
    // Both start as OK, so the checks fail if the action never ran.
    DDS_ReturnCode_t fromHandler[2] = {DDS_RETCODE_OK, DDS_RETCODE_OK};
    received.action = [&] {
        LogCapture quiet;
        // The delete is tried before the detach; the second call then also shows that the
        // processor survived the first.
        fromHandler[0] = DDS_SampleProcessor_delete(processor);
        fromHandler[1] = DDS_SampleProcessor_detach_reader(processor, r);
    };
    const DDS_SampleHandler handler = received.handler();
    ASSERT_EQ(DDS_SampleProcessor_attach_reader(processor, r, &handler), DDS_RETCODE_OK);
    write(w, "one");
    // The handler posts after its action, so both results are stored by the time the wait returns.
    ASSERT_TRUE(received.calls.waitFor(1));
    EXPECT_EQ(fromHandler[0], DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(fromHandler[1], DDS_RETCODE_PRECONDITION_NOT_MET);
    // Still attached and working.
    received.action = nullptr;
    // The action could be cleared without a lock because the first handler had already posted, and
    // no other sample was written in between.
    write(w, "two");
    // The signal counts from the start of the test, so the second sample is awaited as a total of
    // two.
    ASSERT_TRUE(received.calls.waitFor(2));
    DDS_SampleHandler found;
    EXPECT_EQ(DDS_SampleProcessor_lookup_sample_handler(processor, &found, r), DDS_RETCODE_OK);
    // The same deletion that was refused inside the handler succeeds from the test's own thread,
    // with the reader still attached.
    EXPECT_EQ(DDS_SampleProcessor_delete(processor), DDS_RETCODE_OK);
}

}  // namespace
