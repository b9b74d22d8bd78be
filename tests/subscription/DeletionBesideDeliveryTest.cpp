// Readers of this process deleted while a writer of another participant
// delivers to them: the writing thread is held just as it begins to tell a
// reader about a write, a dispose or an unregister, and the reader's
// subscriber, its participant's contents or the whole participant go
// meanwhile. The delivery then goes on and must not read what the deletion
// freed (the sanitizer builds report it); every operation of both sides
// succeeds.
#include "subscription/KeyedReaderFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "dds_c/dds_c_domain_contents.h"
#include "support/Fixture.h"

namespace {

using DeletionBesideDelivery = KeyedReaderFixture;

// Holds the writing thread at the start of its next telling of a "Keyed"
// reader, once armed, until released. Relaxed atomics only: holding and
// releasing must not order the test's deletion before what the delivery
// does next, so that a read of freed memory stays visible to the thread
// sanitizer. Of static storage: a telling on another thread may still look
// at it as the test ends.
struct TellGate {
    std::atomic<bool> armed{false};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};

    // Waits (bounded) until done holds.
    template <typename Done>
    static bool spinUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    bool holdNextTelling() {
        released.store(false, std::memory_order_relaxed);
        armed.store(true, std::memory_order_relaxed);
        return spinUntil([this] { return held.load(std::memory_order_relaxed); });
    }
    bool release() {
        armed.store(false, std::memory_order_relaxed);
        released.store(true, std::memory_order_relaxed);
        return spinUntil([this] { return !held.load(std::memory_order_relaxed); });
    }
} g_gate;

thread_local bool t_writing = false;

void holdTelling(const PRESPsEndpointBase *endpoint) {
    if (!t_writing || endpoint->busEntry.isWriter || endpoint->topicName != "Keyed" ||
        !g_gate.armed.exchange(false, std::memory_order_relaxed)) {
        return;
    }
    g_gate.held.store(true, std::memory_order_relaxed);
    TellGate::spinUntil([] { return g_gate.released.load(std::memory_order_relaxed); });
    g_gate.held.store(false, std::memory_order_relaxed);
}

// The gate in the delivery path for its own life.
struct InstalledGate {
    InstalledGate() { PRESPsEndpoint_onTell.store(&holdTelling); }
    ~InstalledGate() {
        PRESPsEndpoint_onTell.store(nullptr);
        g_gate.release();
    }
};

// What goes while the writing thread is held: the reader's subscriber, all
// its participant holds, or that participant too.
enum class Deletion { SUBSCRIBER, CONTENTS, PARTICIPANT };

bool readsOne(DDS_DataReader *reader) {
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
    const bool got = DDS_KeyedStringDataReader_read(r, &data, &infos, 1, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                    DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
    if (got) {
        DDS_KeyedStringDataReader_return_loan(r, &data, &infos);
    }
    return got;
}

TEST_F(DeletionBesideDelivery, AReaderGoesWhileAWriteOfAnotherParticipantTellsIt) {
    constexpr int kRounds = 9;
    DDS_DataWriter *untyped = writer();
    DDS_KeyedStringDataWriter *typed = DDS_KeyedStringDataWriter_narrow(untyped);
    ASSERT_NE(typed, nullptr);
    const InstalledGate installed;
    std::atomic<int> writerFailures{0};
    // Stopped and joined on every way out of the test, after the gate let
    // it go.
    struct Writing {
        std::atomic<bool> stop{false};
        std::thread thread;
        void finish() {
            stop = true;
            g_gate.release();
            if (thread.joinable()) {
                thread.join();
            }
        }
        ~Writing() { finish(); }
    } writing;
    writing.thread = std::thread([&] {
        t_writing = true;
        const char *const keys[] = {"a", "b", "c", "d"};
        for (unsigned i = 0; !writing.stop.load(); ++i) {
            const char *key = keys[i % 4];
            bool ok = DDS_KeyedStringDataWriter_write_string_w_key(typed, key, "v", &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
            if (i % 2 == 1) {
                ok = ok && DDS_KeyedStringDataWriter_dispose_w_key(typed, key, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
            }
            if (i % 3 == 2) {
                ok = ok &&
                     DDS_KeyedStringDataWriter_unregister_instance_w_key(typed, key, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
            }
            writerFailures += ok ? 0 : 1;
        }
    });

    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *other = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &topic);
    ASSERT_NE(other, nullptr);
    auto newSubscriber = [&] {
        return DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    };
    DDS_Subscriber *subscriber = newSubscriber();
    for (int round = 0; round < kRounds && subscriber != nullptr && topic != nullptr && !HasFailure(); ++round) {
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(ddstest::waitFor([&] { return readsOne(reader); })) << "round " << round;
        ASSERT_TRUE(g_gate.holdNextTelling()) << "round " << round;
        switch (static_cast<Deletion>(round % 3)) {
            case Deletion::SUBSCRIBER:
                EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(other, subscriber), DDS_RETCODE_OK);
                break;
            case Deletion::CONTENTS:
                // The topic goes too: made again for the next round.
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
                topic = DDS_DomainParticipant_create_topic(other, "Keyed", DDS_KeyedStringTYPENAME,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                break;
            case Deletion::PARTICIPANT:
                EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
                other = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &topic);
                ASSERT_NE(other, nullptr);
                break;
        }
        // Made before the writing thread goes on: it takes the memory the
        // deletion gave back.
        subscriber = newSubscriber();
        ASSERT_TRUE(g_gate.release()) << "round " << round;
    }
    writing.finish();
    EXPECT_EQ(writerFailures.load(), 0);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
}

}  // namespace
