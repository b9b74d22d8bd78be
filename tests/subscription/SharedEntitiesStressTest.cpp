// Many threads on entities they share, as a server uses the library: each
// runs its own random sequence of operations (a fixed seed per thread) on
// two participants, their topics, a writer and readers with listeners, and
// entities it makes and deletes beside them. Built with ThreadSanitizer,
// this is where a race inside the library shows; in every build nothing may
// fail that the operations' contracts do not allow, and a callback's take is
// never refused.
#include "subscription/KeyedReaderFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c_domain_contents.h"
#include "dds_c/dds_c_waitset.h"

namespace {

using SharedEntitiesStressTest = KeyedReaderFixture;

// Together with the next constant this gives at most 8 times 400, or 3200, operations.
constexpr int kThreads = 8;
constexpr int kOperationsPerThread = 400;
// Bounded whatever the machine: a thread stops early past this.
constexpr auto kTimeBudget = std::chrono::seconds(60);

// What the listeners saw: a take inside a callback must never be refused.
struct CallbackTally {
    // Atomic because two readers report to the same tally, and their callbacks may run at the same
    // time on different threads.
    std::atomic<int> takes{0};
    std::atomic<int> refusedTakes{0};
};

// Expects listener_data to point to a CallbackTally that outlives the reader's use of the
// listener. Every take is counted; a loan is returned only after OK, as the other results lend
// nothing.
void takeInCallback(void *data, DDS_DataReader *reader) {
    auto *tally = static_cast<CallbackTally *>(data);
    DDS_KeyedStringSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedStringDataReader *typed = DDS_KeyedStringDataReader_narrow(reader);
    const DDS_ReturnCode_t rc =
        DDS_KeyedStringDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    tally->takes.fetch_add(1);
    if (rc == DDS_RETCODE_OK) {
        DDS_KeyedStringDataReader_return_loan(typed, &samples, &infos);
    } else if (rc != DDS_RETCODE_NO_DATA) {
        // NO_DATA is not a refusal: an earlier callback may already have taken everything. Any
        // other failure is counted here and checked once the threads are done.
        tally->refusedTakes.fetch_add(1);
    }
}

// A result the operation may give under contention, or the failure.
::testing::AssertionResult allowed(DDS_ReturnCode_t rc, const char *what,
                                   std::initializer_list<DDS_ReturnCode_t> also = {}) {
    // OK always passes; the caller lists the further codes that contention can produce, and the
    // failure message names the operation and the code.
    if (rc == DDS_RETCODE_OK || std::find(also.begin(), also.end(), rc) != also.end()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << " answered " << rc;
}

TEST_F(SharedEntitiesStressTest, RandomOperationsOnSharedEntitiesFromManyThreads) {
    CallbackTally tally;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    // The tally and the listener are locals of the test, so the readers must be rid of them before
    // it returns; the calls at the end see to that.
    listener.listener_data = &tally;
    listener.on_data_available = takeInCallback;
    DDS_DataReader *reader = makeReader();
    DDS_DataReader *listening = makeReader();
    ASSERT_TRUE(reader != nullptr && listening != nullptr && writer() != nullptr);
    ASSERT_EQ(DDS_DataReader_set_listener(listening, &listener, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    // The other participant's reader of the same topic, matched across.
    DDS_Topic *otherTopic = nullptr;
    DDS_DomainParticipant *other = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &otherTopic);
    ASSERT_NE(other, nullptr);
    DDS_DataReader *remote =
        DDS_DomainParticipant_create_datareader(other, DDS_Topic_as_topicdescription(otherTopic),
                                                &DDS_DATAREADER_QOS_DEFAULT, &listener, DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(remote, nullptr);
    // One condition for all the threads: each attaches it to its own wait set, so it can sit in
    // several at once while takes and writes change its state.
    DDS_ReadCondition *shared =
        DDS_DataReader_create_readcondition(reader, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    ASSERT_NE(shared, nullptr);
    DDS_KeyedStringDataWriter *typedWriter = DDS_KeyedStringDataWriter_narrow(writer());
    DDS_KeyedStringDataReader *typedReader = DDS_KeyedStringDataReader_narrow(reader);

    // A single start time for all the threads, so the budget bounds the whole run and not each
    // thread by itself.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, as the loop variable moves on before the thread
        // reads it. The rest is captured by reference and lives until the joins below.
        threads.emplace_back([&, t] {
            // Thread 3 is seeded with 8803 in each run, so its draws repeat; how the threads
            // interleave is still up to the scheduler.
            std::mt19937 random(8800u + static_cast<unsigned>(t));
            DDS_WaitSet *waitSet = DDS_WaitSet_new();
            // A topic name of its own for each thread, such as Own3, so that two threads never
            // create or delete a topic of the same name.
            const std::string own = "Own" + std::to_string(t);
            for (int i = 0; i < kOperationsPerThread && std::chrono::steady_clock::now() - start < kTimeBudget; ++i) {
                // Just eight keys, k0 to k7, shared by all the threads, so that writes, disposes
                // and takes often meet on one instance.
                const std::string key = "k" + std::to_string(random() % 8);
                // Thirteen draws for eleven kinds of work: writing and changing a reader's QoS
                // have two numbers each, and 12 falls to the default.
                switch (random() % 13) {
                    case 0:
                    case 1:
                        EXPECT_TRUE(allowed(DDS_KeyedStringDataWriter_write_string_w_key(typedWriter, key.c_str(), "v",
                                                                                         &DDS_HANDLE_NIL),
                                            "write"));
                        break;
                    case 2:
                        // The key may be drawn before anything has written it, so
                        // PRECONDITION_NOT_MET is a proper answer here.
                        EXPECT_TRUE(
                            allowed(DDS_KeyedStringDataWriter_dispose_w_key(typedWriter, key.c_str(), &DDS_HANDLE_NIL),
                                    "dispose", {DDS_RETCODE_PRECONDITION_NOT_MET}));
                        break;
                    case 3: {
                        DDS_KeyedStringSeq samples = DDS_SEQUENCE_INITIALIZER;
                        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
                        const DDS_ReturnCode_t rc =
                            DDS_KeyedStringDataReader_take(typedReader, &samples, &infos, 4, DDS_ANY_SAMPLE_STATE,
                                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
                        EXPECT_TRUE(allowed(rc, "take", {DDS_RETCODE_NO_DATA}));
                        if (rc == DDS_RETCODE_OK) {
                            EXPECT_EQ(DDS_KeyedStringDataReader_return_loan(typedReader, &samples, &infos),
                                      DDS_RETCODE_OK);
                        }
                        break;
                    }
                    case 4: {
                        // Four names for all the threads, so they keep replacing each other's
                        // values on the same participant.
                        const std::string name = "stress.property." + std::to_string(random() % 4);
                        const std::string value = std::to_string(random());
                        DDS_DomainParticipant *p = random() % 2 == 0 ? participant_ : other;
                        EXPECT_TRUE(allowed(
                            DDS_DomainParticipant_set_property(p, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE),
                            "set_property"));
                        break;
                    }
                    case 5:
                    case 6: {
                        DDS_DataReaderQos qos;
                        DDS_DataReaderQos_initialize(&qos);
                        DDS_DataReader *r = random() % 2 == 0 ? reader : remote;
                        EXPECT_EQ(DDS_DataReader_get_qos(r, &qos), DDS_RETCODE_OK);
                        // Only the deadline is changed, a policy DDS lets an enabled entity
                        // change. It becomes infinite or 1 to 3 seconds.
                        qos.deadline.period = random() % 3 == 0 ? DDS_DURATION_INFINITE
                                                                : DDS_Duration_t{1 + static_cast<int>(random() % 3), 0};
                        EXPECT_TRUE(allowed(DDS_DataReader_set_qos(r, &qos), "reader set_qos"));
                        DDS_DataReaderQos_finalize(&qos);
                        break;
                    }
                    case 7: {
                        DDS_DataWriterQos qos;
                        DDS_DataWriterQos_initialize(&qos);
                        EXPECT_EQ(DDS_DataWriter_get_qos(writer(), &qos), DDS_RETCODE_OK);
                        // A writer's 0.5 seconds satisfies every deadline the readers can ask for,
                        // while an infinite one satisfies only an infinite request. The draws
                        // therefore make and break matches while other threads write and take.
                        qos.deadline.period = random() % 2 == 0 ? DDS_DURATION_INFINITE : DDS_Duration_t{0, 500000000};
                        EXPECT_TRUE(allowed(DDS_DataWriter_set_qos(writer(), &qos), "writer set_qos"));
                        DDS_DataWriterQos_finalize(&qos);
                        break;
                    }
                    case 8:
                        // Listener and mask are drawn apart, so all four pairings occur, also a
                        // listener with an empty mask. The remote reader keeps its listener
                        // throughout, so callbacks go on while this one is switched off.
                        EXPECT_TRUE(allowed(DDS_DataReader_set_listener(listening, random() % 2 ? &listener : nullptr,
                                                                        random() % 2 ? DDS_DATA_AVAILABLE_STATUS : 0),
                                            "set_listener"));
                        break;
                    case 9: {
                        // A topic, a writer and a reader of its own, made and deleted.
                        DDS_Topic *topic = DDS_DomainParticipant_create_topic(
                            participant_, own.c_str(), DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                        ASSERT_NE(topic, nullptr);
                        DDS_DataWriter *w =
                            DDS_Publisher_create_datawriter(publisher_, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
                        DDS_DataReader *r = DDS_Subscriber_create_datareader(
                            subscriber_, DDS_Topic_as_topicdescription(topic), &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
                        EXPECT_TRUE(w != nullptr && r != nullptr);
                        // The reader and the writer go before the topic, because a topic still in
                        // use cannot be deleted.
                        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_OK);
                        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
                        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant_, topic), DDS_RETCODE_OK);
                        break;
                    }
                    case 10: {
                        // The struct wants non-const pointers, hence the casts. The result of the
                        // lookup is dropped: whether the reader knows the key depends on the other
                        // threads, and the call is made for its concurrent access.
                        DDS_KeyedString holder{const_cast<char *>(key.c_str()), const_cast<char *>("")};
                        (void)DDS_KeyedStringDataReader_lookup_instance(typedReader, &holder);
                        DDS_InstanceHandleSeq matched = DDS_SEQUENCE_INITIALIZER;
                        EXPECT_EQ(DDS_DataReader_get_matched_publications(reader, &matched), DDS_RETCODE_OK);
                        DDS_InstanceHandleSeq_finalize(&matched);
                        break;
                    }
                    case 11: {
                        DDS_Condition *condition = reinterpret_cast<DDS_Condition *>(shared);
                        EXPECT_EQ(DDS_WaitSet_attach_condition(waitSet, condition), DDS_RETCODE_OK);
                        DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
                        // One millisecond: long enough to sleep now and then, short enough not to
                        // stall the run. A timeout is normal, as the samples may be gone before
                        // the wait starts.
                        const DDS_Duration_t brief{0, 1000000};
                        EXPECT_TRUE(allowed(DDS_WaitSet_wait(waitSet, &active, &brief), "wait", {DDS_RETCODE_TIMEOUT}));
                        DDS_ConditionSeq_finalize(&active);
                        // Detached in the same step, so the next attach starts from an empty wait
                        // set and the delete after the loop finds nothing attached.
                        EXPECT_EQ(DDS_WaitSet_detach_condition(waitSet, condition), DDS_RETCODE_OK);
                        break;
                    }
                    // Reached by 1 draw in 13 and then acting on 1 in 4, so about 1 operation in
                    // 52, or some 60 participants in a full run of 3200.
                    default:
                        // Rarely: a whole participant made and deleted beside the others.
                        if (random() % 4 == 0) {
                            DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
                                factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
                            ASSERT_NE(p, nullptr);
                            // Nothing was created inside this participant, so it can be deleted
                            // directly, perhaps while the others are still discovering it.
                            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
                        }
                        break;
                }
            }
            EXPECT_EQ(DDS_WaitSet_delete(waitSet), DDS_RETCODE_OK);
        });
    }
    // Joined before anything is read or torn down, since the threads use the test's locals and
    // entities by reference.
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tally.refusedTakes.load(), 0) << "of " << tally.takes.load() << " takes in callbacks";
    // Takes the local listener off the reader, which the test leaves undeleted, so no later
    // callback reaches the tally after it is gone.
    EXPECT_EQ(DDS_DataReader_set_listener(listening, nullptr, 0), DDS_RETCODE_OK);
    // The remote reader and its topic have to go first: a participant that still contains entities
    // refuses to be deleted.
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
}

}  // namespace
