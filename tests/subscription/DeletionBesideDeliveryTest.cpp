// Readers of this process deleted while a writer of another participant
// delivers to them: their subscriber, or their whole participant, goes on
// one thread while writes, disposes, unregisters and liveliness assertions
// reach them on another. A delivery under way never reads what the
// deletion frees (the ThreadSanitizer build is where a fault shows), and
// every operation of both sides succeeds.
#include "subscription/KeyedReaderFixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "dds_c/dds_c_domain_contents.h"
#include "support/Fixture.h"

namespace {

using DeletionBesideDelivery = KeyedReaderFixture;

// How a round lets its reader go.
enum class Deletion { SUBSCRIBER, CONTENTS, PARTICIPANT };

TEST_F(DeletionBesideDelivery, ReadersGoWhileAnotherParticipantWritesToThem) {
    constexpr int kRounds = 45;
    DDS_DataWriter *untyped = writer();
    DDS_KeyedStringDataWriter *typed = DDS_KeyedStringDataWriter_narrow(untyped);
    ASSERT_NE(typed, nullptr);
    std::atomic<int> writerFailures{0};
    // Stopped and joined on every way out of the test.
    struct Writing {
        std::atomic<bool> stop{false};
        std::thread thread;
        void finish() {
            stop = true;
            if (thread.joinable()) {
                thread.join();
            }
        }
        ~Writing() { finish(); }
    } writing;
    writing.thread = std::thread([&] {
        const char *const keys[] = {"a", "b", "c", "d"};
        for (unsigned i = 0; !writing.stop.load(); ++i) {
            const char *key = keys[i % 4];
            bool ok = DDS_KeyedStringDataWriter_write_string_w_key(typed, key, "v", &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
            if (i % 2 == 1) {
                ok = ok && DDS_KeyedStringDataWriter_dispose_w_key(typed, key, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
            }
            if (i % 3 == 2) {
                ok = ok && DDS_KeyedStringDataWriter_unregister_instance_w_key(typed, key, &DDS_HANDLE_NIL) ==
                               DDS_RETCODE_OK;
            }
            if (i % 16 == 0) {
                ok = ok && DDS_DataWriter_assert_liveliness(untyped) == DDS_RETCODE_OK;
            }
            writerFailures += ok ? 0 : 1;
        }
    });

    DDS_Topic *topic = nullptr;
    DDS_DomainParticipant *other = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &topic);
    for (int round = 0; round < kRounds && other != nullptr && topic != nullptr && !HasFailure(); ++round) {
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(other, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic),
                                                                  &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(reader, nullptr);
        // Deleted once deliveries reach it.
        ASSERT_TRUE(ddstest::waitFor([&] {
            DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_KeyedStringDataReader *r = DDS_KeyedStringDataReader_narrow(reader);
            const bool got = DDS_KeyedStringDataReader_read(r, &data, &infos, 1, DDS_ANY_SAMPLE_STATE,
                                                            DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK;
            if (got) {
                DDS_KeyedStringDataReader_return_loan(r, &data, &infos);
            }
            return got;
        })) << "round " << round;
        switch (static_cast<Deletion>(round % 3)) {
            case Deletion::SUBSCRIBER:
                ASSERT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
                ASSERT_EQ(DDS_DomainParticipant_delete_subscriber(other, subscriber), DDS_RETCODE_OK);
                break;
            case Deletion::CONTENTS:
                // The topic goes too: made again for the next round.
                ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
                topic = DDS_DomainParticipant_create_topic(other, "Keyed", DDS_KeyedStringTYPENAME,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
                break;
            case Deletion::PARTICIPANT:
                ASSERT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
                ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
                other = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &topic);
                break;
        }
    }
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, other), DDS_RETCODE_OK);
    writing.finish();
    EXPECT_EQ(writerFailures.load(), 0);
}

}  // namespace
