// Listeners of readers fed by writers of another process: they run with no
// lock of the library held, so that deleting a listening reader while the
// writer sends never hangs and a callback may call what the application may
// call from it (set_qos among them); every change of the liveliness status
// reaches the listener; and no callback that is due is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/LogCapture.h"
#include "support/Fixture.h"

namespace {

using namespace nettest;

// What a reader's listener saw; the callbacks run on the library's threads.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    DDS_Subscriber *subscriber = nullptr;
    int data = 0;
    int dataOnReaders = 0;
    int livelinessCalls = 0;
    int publicationMatched = 0;  // a writer's listener
    DDS_LivelinessChangedStatus liveliness{};
    // What the calls made from inside the callbacks answered, when not OK.
    std::vector<std::string> failures;
    DDS_ReturnCode_t selfDelete = DDS_RETCODE_OK;
    bool triedSelfDelete = false;

    void fail(const std::string &what) {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(what);
    }
    bool await(const std::function<bool()> &done, std::chrono::seconds within) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, within, done);
    }
};

Seen *seenOf(void *data) { return static_cast<Seen *>(data); }

void expectOk(Seen *seen, DDS_ReturnCode_t rc, const char *what) {
    if (rc != DDS_RETCODE_OK) {
        seen->fail(std::string(what) + " " + std::to_string(rc));
    }
}

// The reads any callback may make of its reader.
void readStatuses(Seen *seen, DDS_DataReader *reader) {
    DDS_SubscriptionMatchedStatus matched;
    DDS_SubscriptionMatchedStatus_initialize(&matched);
    expectOk(seen, DDS_DataReader_get_subscription_matched_status(reader, &matched), "matched status");
    DDS_LivelinessChangedStatus liveliness;
    DDS_LivelinessChangedStatus_initialize(&liveliness);
    expectOk(seen, DDS_DataReader_get_liveliness_changed_status(reader, &liveliness), "liveliness status");
    DDS_SampleLostStatus lost;
    DDS_SampleLostStatus_initialize(&lost);
    expectOk(seen, DDS_DataReader_get_sample_lost_status(reader, &lost), "lost status");
    DDS_InstanceHandleSeq writers = DDS_SEQUENCE_INITIALIZER;
    expectOk(seen, DDS_DataReader_get_matched_publications(reader, &writers), "matched publications");
    DDS_InstanceHandleSeq_finalize(&writers);
}

void onData(void *data, DDS_DataReader *reader) {
    Seen *seen = seenOf(data);
    readStatuses(seen, reader);
    DDS_KeyedStringSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    auto *typed = DDS_KeyedStringDataReader_narrow(reader);
    const DDS_ReturnCode_t taken =
        DDS_KeyedStringDataReader_take(typed, &samples, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    if (taken == DDS_RETCODE_OK) {
        DDS_KeyedStringDataReader_return_loan(typed, &samples, &infos);
    } else if (taken != DDS_RETCODE_NO_DATA) {
        seen->fail("take " + std::to_string(taken));
    }
    // A QoS change weighs the reader's pairs again, with the remote writer
    // too.
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    expectOk(seen, DDS_DataReader_get_qos(reader, &qos), "get_qos");
    qos.latency_budget.duration.nanosec = qos.latency_budget.duration.nanosec == 0 ? 1000 : 0;
    expectOk(seen, DDS_DataReader_set_qos(reader, &qos), "set_qos");
    DDS_DataReaderQos_finalize(&qos);
    bool trySelfDelete = false;
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        trySelfDelete = !seen->triedSelfDelete;
        seen->triedSelfDelete = true;
    }
    // The one operation refused inside its own callback.
    const DDS_ReturnCode_t deleted =
        trySelfDelete ? DDS_Subscriber_delete_datareader(seen->subscriber, reader) : DDS_RETCODE_ILLEGAL_OPERATION;
    std::lock_guard<std::mutex> lock(seen->mutex);
    if (trySelfDelete) {
        seen->selfDelete = deleted;
    }
    ++seen->data;
    seen->changed.notify_all();
}

void onLiveliness(void *data, DDS_DataReader *reader, const DDS_LivelinessChangedStatus *status) {
    Seen *seen = seenOf(data);
    readStatuses(seen, reader);
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->livelinessCalls;
    seen->liveliness = *status;
    seen->changed.notify_all();
}

void onMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *) {
    readStatuses(seenOf(data), reader);
}
void onLost(void *data, DDS_DataReader *reader, const DDS_SampleLostStatus *) { readStatuses(seenOf(data), reader); }
void onIncompatible(void *data, DDS_DataReader *reader, const DDS_RequestedIncompatibleQosStatus *) {
    readStatuses(seenOf(data), reader);
}
void onDeadline(void *data, DDS_DataReader *reader, const DDS_RequestedDeadlineMissedStatus *) {
    readStatuses(seenOf(data), reader);
}
void onRejected(void *data, DDS_DataReader *reader, const DDS_SampleRejectedStatus *) {
    readStatuses(seenOf(data), reader);
}

void onDataOnReaders(void *data, DDS_Subscriber *subscriber) {
    Seen *seen = seenOf(data);
    // Each reader with data is told in turn.
    expectOk(seen, DDS_Subscriber_notify_datareaders(subscriber), "notify_datareaders");
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->dataOnReaders;
    seen->changed.notify_all();
}

DDS_DataReaderListener everyCallback(Seen *seen) {
    DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
    l.listener_data = seen;
    l.on_requested_deadline_missed = onDeadline;
    l.on_requested_incompatible_qos = onIncompatible;
    l.on_sample_rejected = onRejected;
    l.on_liveliness_changed = onLiveliness;
    l.on_data_available = onData;
    l.on_subscription_matched = onMatched;
    l.on_sample_lost = onLost;
    return l;
}

// The reads any callback may make of its writer.
void readWriterStatuses(Seen *seen, DDS_DataWriter *writer) {
    DDS_PublicationMatchedStatus matched;
    DDS_PublicationMatchedStatus_initialize(&matched);
    expectOk(seen, DDS_DataWriter_get_publication_matched_status(writer, &matched), "publication matched status");
    DDS_LivelinessLostStatus lost;
    DDS_LivelinessLostStatus_initialize(&lost);
    expectOk(seen, DDS_DataWriter_get_liveliness_lost_status(writer, &lost), "liveliness lost status");
}

void onPublicationMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *) {
    Seen *seen = seenOf(data);
    readWriterStatuses(seen, writer);
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->publicationMatched;
    seen->changed.notify_all();
}

DDS_DataWriterListener everyWriterCallback(Seen *seen) {
    DDS_DataWriterListener l{};
    l.listener_data = seen;
    l.on_publication_matched = onPublicationMatched;
    l.on_offered_deadline_missed = [](void *d, DDS_DataWriter *w, const DDS_OfferedDeadlineMissedStatus *) {
        readWriterStatuses(seenOf(d), w);
    };
    l.on_offered_incompatible_qos = [](void *d, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *) {
        readWriterStatuses(seenOf(d), w);
    };
    l.on_liveliness_lost = [](void *d, DDS_DataWriter *w, const DDS_LivelinessLostStatus *) {
        readWriterStatuses(seenOf(d), w);
    };
    l.on_reliable_writer_cache_changed = [](void *d, DDS_DataWriter *w, const DDS_ReliableWriterCacheChangedStatus *) {
        readWriterStatuses(seenOf(d), w);
    };
    l.on_reliable_reader_activity_changed = [](void *d, DDS_DataWriter *w,
                                               const DDS_ReliableReaderActivityChangedStatus *) {
        readWriterStatuses(seenOf(d), w);
    };
    return l;
}

constexpr DDS_StatusMask kWriterStatuses = DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS |
                                           DDS_LIVELINESS_LOST_STATUS | DDS_PUBLICATION_MATCHED_STATUS |
                                           DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS |
                                           DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS;

constexpr DDS_StatusMask kReaderStatuses = DDS_REQUESTED_DEADLINE_MISSED_STATUS |
                                           DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS | DDS_SAMPLE_REJECTED_STATUS |
                                           DDS_LIVELINESS_CHANGED_STATUS | DDS_DATA_AVAILABLE_STATUS |
                                           DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_LOST_STATUS;

// Waits for a churn thread to finish its rounds: a churn that stops is a
// deadlock, and the process leaves at once rather than hang the suite.
void finishChurn(std::thread &churn, const std::atomic<bool> &finished, const std::atomic<int> &rounds, int total,
                 std::chrono::seconds limit, const std::vector<std::string> &problems, LogCapture &log) {
    ddstest::waitFor([&] { return finished.load(); }, limit);
    if (!finished.load()) {
        std::fprintf(stderr, "deadlock: the churn stopped after %d of %d rounds\n", rounds.load(), total);
        std::fflush(stderr);
        std::_Exit(1);
    }
    churn.join();
    EXPECT_EQ(rounds.load(), total);
    for (const std::string &p : problems) {
        ADD_FAILURE() << p;
    }
    EXPECT_FALSE(log.contains("user callback not called")) << log.all();
    EXPECT_FALSE(log.contains("worker's object")) << log.all();
}

class ListenerNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        participant_ = openParticipant(domain_, [](DDS_DomainParticipantQos &qos) {
            setParticipantLease(&qos, 2000);
            return discoverOnlyOver(&qos, Kind::UDPV4);
        });
        ASSERT_NE(participant_, nullptr);
        topic_ = keyedStringTopic(participant_, topicName_.c_str());
        ASSERT_NE(topic_, nullptr);
    }
    void TearDown() override { closeParticipant(participant_); }

    DDS_Subscriber *newSubscriber(const DDS_SubscriberListener *listener = nullptr, DDS_StatusMask mask = 0) {
        return DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, listener, mask);
    }
    DDS_DataReader *newListeningReader(DDS_Subscriber *subscriber, Seen *seen) {
        const DDS_DataReaderListener listener = everyCallback(seen);
        return DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_),
                                                &DDS_DATAREADER_QOS_DEFAULT, &listener, kReaderStatuses);
    }
    void livelinessSteps(bool killLast);
    Child spawnWriter(int ms, int leaseMs) { return spawnPeer("ls-writer", ms, leaseMs); }
    Child spawnPeer(const char *role, int ms, int leaseMs) {
        return spawnChild(role, {std::to_string(domain_), topicName_, std::to_string(ms), std::to_string(leaseMs)});
    }

    const DDS_DomainId_t domain_ = 1 + getpid() % 200;
    const std::string topicName_ = "ListenerNet" + std::to_string(getpid());
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
};

// Readers that listen to everything are made and deleted, alone or with the
// subscriber's other contents, while a writer of another process sends; each
// reader's callbacks read statuses, take and change its QoS. A hang here is
// a deadlock between a deletion and a listener: the rounds run on a thread
// of their own and the test ends the process when they do not finish.
TEST_F(ListenerNetTest, ListeningReadersComeAndGoWhileARemoteWriterSends) {
    LogCapture log;
    Child writer = spawnWriter(300000, 0);
    ASSERT_EQ(lineStarting(writer, "READY", 30000), "READY");
    DDS_Subscriber *subscriber = newSubscriber();
    ASSERT_NE(subscriber, nullptr);
    constexpr int kRounds = 25;
    std::atomic<int> rounds{0};
    std::atomic<bool> finished{false};
    std::vector<std::string> problems;
    std::thread churn([&] {
        for (int i = 0; i < kRounds; ++i) {
            Seen seen;
            seen.subscriber = subscriber;
            DDS_DataReader *reader = newListeningReader(subscriber, &seen);
            if (reader == nullptr) {
                problems.push_back("round " + std::to_string(i) + ": no reader");
                break;
            }
            if (!seen.await([&] { return seen.data >= 2; }, std::chrono::seconds(20))) {
                problems.push_back("round " + std::to_string(i) + ": no data");
            }
            const DDS_ReturnCode_t rc = i % 2 == 0 ? DDS_Subscriber_delete_datareader(subscriber, reader)
                                                   : DDS_Subscriber_delete_contained_entities(subscriber);
            if (rc != DDS_RETCODE_OK) {
                problems.push_back("round " + std::to_string(i) + ": delete " + std::to_string(rc));
            }
            std::lock_guard<std::mutex> lock(seen.mutex);
            for (const std::string &f : seen.failures) {
                problems.push_back("round " + std::to_string(i) + ": " + f);
            }
            if (seen.selfDelete != DDS_RETCODE_ILLEGAL_OPERATION) {
                problems.push_back("round " + std::to_string(i) + ": self delete " + std::to_string(seen.selfDelete));
            }
            rounds.fetch_add(1);
        }
        finished.store(true);
    });
    finishChurn(churn, finished, rounds, kRounds, std::chrono::seconds(100), problems, log);
}

// Writers that listen to everything are made and deleted, alone, with the
// publisher's other contents or with their publisher, while a reader of
// another process acknowledges what they write; their deadline and manual
// liveliness run out meanwhile. Each callback reads its writer's statuses.
// A call that an acknowledgment or a timer made due waits for no deletion
// and finds a writer deleted meanwhile, and its publisher, gone safely. A
// hang is a deadlock between a deletion and a listener (see above).
TEST_F(ListenerNetTest, ListeningWritersComeAndGoWhileARemoteReaderAcknowledges) {
    LogCapture log;
    Child reader = spawnPeer("ls-reader", 300000, 0);
    ASSERT_EQ(lineStarting(reader, "READY", 30000), "READY");
    constexpr int kRounds = 60;
    std::atomic<int> rounds{0};
    std::atomic<bool> finished{false};
    std::vector<std::string> problems;
    std::thread churn([&] {
        DDS_Publisher *publisher = nullptr;
        for (int i = 0; i < kRounds; ++i) {
            const std::string round = "round " + std::to_string(i) + ": ";
            if (publisher == nullptr) {
                publisher =
                    DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            }
            Seen seen;
            const DDS_DataWriterListener listener = everyWriterCallback(&seen);
            DDS_DataWriterQos qos;
            DDS_DataWriterQos_initialize(&qos);
            DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
            qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            qos.deadline.period = {0, 1000000};
            qos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
            qos.liveliness.lease_duration = {0, 2000000};
            DDS_DataWriter *dw = publisher != nullptr ? DDS_Publisher_create_datawriter(publisher, topic_, &qos,
                                                                                        &listener, kWriterStatuses)
                                                      : nullptr;
            DDS_DataWriterQos_finalize(&qos);
            auto *writer = DDS_KeyedStringDataWriter_narrow(dw);
            if (writer == nullptr) {
                problems.push_back(round + "no writer");
                break;
            }
            if (!seen.await([&] { return seen.publicationMatched >= 1; }, std::chrono::seconds(20))) {
                problems.push_back(round + "not matched");
            }
            for (int n = 0; n < 20; ++n) {
                const std::string key = "k" + std::to_string(n % 3);
                DDS_KeyedStringDataWriter_write_string_w_key(writer, key.c_str(), "v", &DDS_HANDLE_NIL);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const DDS_Duration_t wait{20, 0};
            const DDS_ReturnCode_t acked = DDS_DataWriter_wait_for_acknowledgments(dw, &wait);
            if (acked != DDS_RETCODE_OK) {
                problems.push_back(round + "acknowledgments " + std::to_string(acked));
            }
            // More acknowledgments under way while the writer goes.
            for (int n = 0; n < 100; ++n) {
                DDS_KeyedStringDataWriter_write_string_w_key(writer, "k0", "last", &DDS_HANDLE_NIL);
            }
            DDS_ReturnCode_t rc = DDS_RETCODE_OK;
            switch (i % 3) {
                case 0:
                    rc = DDS_Publisher_delete_datawriter(publisher, dw);
                    break;
                case 1:
                    rc = DDS_Publisher_delete_contained_entities(publisher);
                    break;
                default:
                    rc = DDS_Publisher_delete_contained_entities(publisher);
                    if (rc == DDS_RETCODE_OK) {
                        rc = DDS_DomainParticipant_delete_publisher(participant_, publisher);
                        publisher = nullptr;
                    }
                    break;
            }
            if (rc != DDS_RETCODE_OK) {
                problems.push_back(round + "delete " + std::to_string(rc));
            }
            std::lock_guard<std::mutex> lock(seen.mutex);
            for (const std::string &f : seen.failures) {
                problems.push_back(round + f);
            }
            rounds.fetch_add(1);
        }
        finished.store(true);
    });
    finishChurn(churn, finished, rounds, kRounds, std::chrono::seconds(200), problems, log);
}

// The liveliness status moves as writers come, go gracefully or are lost,
// local or of another process; each move reaches the listener with the
// counts it shows. With killLast, the last writer is lost by its lease.
void ListenerNetTest::livelinessSteps(bool killLast) {
    LogCapture log;
    Seen seen;
    DDS_SubscriberListener groupListener = DDS_SubscriberListener_INITIALIZER;
    groupListener.as_datareaderlistener.listener_data = &seen;
    groupListener.on_data_on_readers = onDataOnReaders;
    DDS_Subscriber *subscriber = newSubscriber(&groupListener, DDS_DATA_ON_READERS_STATUS);
    ASSERT_NE(subscriber, nullptr);
    seen.subscriber = subscriber;
    DDS_DataReaderListener listener = DDS_DataReaderListener_INITIALIZER;
    listener.listener_data = &seen;
    listener.on_liveliness_changed = onLiveliness;
    listener.on_data_available = onData;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic_), &DDS_DATAREADER_QOS_DEFAULT,
                                         &listener, DDS_LIVELINESS_CHANGED_STATUS | DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(reader, nullptr);
    const auto aliveNow = [&](int calls, DDS_Long alive, DDS_Long notAlive) {
        return seen.await(
            [&] {
                return seen.livelinessCalls >= calls && seen.liveliness.alive_count == alive &&
                       seen.liveliness.not_alive_count == notAlive;
            },
            std::chrono::seconds(30));
    };
    const auto show = [&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return "calls " + std::to_string(seen.livelinessCalls) + " alive " +
               std::to_string(seen.liveliness.alive_count) + " not alive " +
               std::to_string(seen.liveliness.not_alive_count);
    };

    // A local writer comes and goes.
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *local = newWriter(publisher, topic_, [](DDS_DataWriterQos &) {});
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(aliveNow(1, 1, 0)) << show();
    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, local), DDS_RETCODE_OK);
    ASSERT_TRUE(aliveNow(2, 0, 0)) << show();

    // A remote writer comes, a second one too; the first leaves gracefully.
    Child first = spawnWriter(4000, 0);
    ASSERT_EQ(lineStarting(first, "READY", 30000), "READY");
    ASSERT_TRUE(aliveNow(3, 1, 0)) << show();
    Child second = spawnWriter(300000, 1500);
    ASSERT_EQ(lineStarting(second, "READY", 30000), "READY");
    ASSERT_TRUE(aliveNow(4, 2, 0)) << show();
    ASSERT_EQ(lineStarting(first, "DONE", 30000), "DONE");
    ASSERT_TRUE(aliveNow(5, 1, 0)) << show();

    // The second one is lost: its instances lose their last writer, which
    // the reader's group is told as data.
    int dataOnReaders = 0;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        dataOnReaders = seen.dataOnReaders;
    }
    kill(second.pid, SIGKILL);
    if (killLast) {
        ASSERT_TRUE(aliveNow(6, 0, 0)) << show();
        EXPECT_TRUE(seen.await([&] { return seen.dataOnReaders > dataOnReaders; }, std::chrono::seconds(30)));
    }
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        for (const std::string &f : seen.failures) {
            ADD_FAILURE() << f;
        }
        // Told through its subscriber's callback, the reader is still in a
        // callback of its own.
        EXPECT_TRUE(seen.triedSelfDelete);
        EXPECT_EQ(seen.selfDelete, DDS_RETCODE_ILLEGAL_OPERATION);
    }
    EXPECT_FALSE(log.contains("user callback not called")) << log.all();
    EXPECT_FALSE(log.contains("worker's object")) << log.all();
    // Data still on its way must not reach the listeners once `seen` is gone.
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant_, subscriber), DDS_RETCODE_OK);
}

TEST_F(ListenerNetTest, EveryLivelinessChangeReachesTheListener) { livelinessSteps(false); }

// The reader's listeners change its QoS, which weighs its writers again
// while the first one leaves: it stays gone, and the last alive count is 0.
TEST_F(ListenerNetTest, AWriterLostByItsLeaseIsToldOnceAndAsData) { livelinessSteps(true); }

}  // namespace
