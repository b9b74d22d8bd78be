// Deletions that are refused while other threads create and delete entities
// in the same participant: a refusal must leave every area it entered, so
// that the creating threads never wait for an area nobody holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "dds_c/dds_c.h"
#include "domain/OneParticipantFixture.h"
#include "support/LogCapture.h"

namespace {

class RefusedDeletionRace : public OneParticipantFixture<86> {};

// Four threads create a publisher with a writer and delete both; four ask
// for the participant's and the topic's deletion, refused since a standing
// writer uses the topic. Repeated, since the faulty interleaving is rare:
// each round's threads must all end within a bound that only a hang
// exceeds.
TEST_F(RefusedDeletionRace, RefusedDeletionsBesideCreationLeaveNoAreaEntered) {
    constexpr int kRounds = 12;
    constexpr auto kRoundLength = std::chrono::milliseconds(400);
    constexpr int kThreadsPerSide = 4;
    ASSERT_EQ(DDS_StringTypeSupport_register_type(participant_, DDS_StringTYPENAME), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant_, "RefusedDeletionRace", DDS_StringTYPENAME,
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *standing =
        DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(standing, nullptr);
    ASSERT_NE(DDS_Publisher_create_datawriter(standing, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);

    std::atomic<int> failures{0};
    const LogCapture refusals;  // each refusal logs why
    auto create = [&](const std::atomic<bool> &stop) {
        while (!stop.load()) {
            DDS_Publisher *p =
                DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            DDS_DataWriter *w = p != nullptr
                                    ? DDS_Publisher_create_datawriter(p, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0)
                                    : nullptr;
            const bool ok = w != nullptr && DDS_Publisher_delete_datawriter(p, w) == DDS_RETCODE_OK &&
                            DDS_DomainParticipant_delete_publisher(participant_, p) == DDS_RETCODE_OK;
            failures += ok ? 0 : 1;
        }
    };
    auto refuse = [&](const std::atomic<bool> &stop) {
        while (!stop.load()) {
            const bool refused =
                DDS_DomainParticipantFactory_delete_participant(factory_, participant_) ==
                    DDS_RETCODE_PRECONDITION_NOT_MET &&
                DDS_DomainParticipant_delete_topic(participant_, topic) == DDS_RETCODE_PRECONDITION_NOT_MET;
            failures += refused ? 0 : 1;
        }
    };
    for (int round = 0; round < kRounds && failures.load() == 0; ++round) {
        std::atomic<bool> stop{false};
        std::mutex m;
        std::condition_variable cv;
        int finished = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < 2 * kThreadsPerSide; ++i) {
            threads.emplace_back([&, i] {
                if (i % 2 == 0) {
                    create(stop);
                } else {
                    refuse(stop);
                }
                const std::lock_guard<std::mutex> lock(m);
                ++finished;
                cv.notify_all();
            });
        }
        std::this_thread::sleep_for(kRoundLength);
        stop = true;
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished == 2 * kThreadsPerSide; })) {
            // The waiting threads cannot be joined: end the program.
            std::fprintf(stderr, "round %d: %d of %d threads still wait for an area after the others ended\n", round,
                         2 * kThreadsPerSide - finished, 2 * kThreadsPerSide);
            std::_Exit(1);
        }
        lock.unlock();
        for (std::thread &t : threads) {
            t.join();
        }
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
