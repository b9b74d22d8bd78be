// Coherent sets of a writer group reach a reader as one whole: no take,
// condition or listener sees part of a set.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/pres/endpoint/PsEndpointImpl.h"
#include "tests/core/pres/PsGroupsFixture.h"

namespace {

using CoherentSetTest = PsGroupsTest;

constexpr PRESPresentationQosPolicy kGroupCoherent{2, 1, 0, 1};

// One set: n changes over n instances, alternating between the writers.
void writeSet(PRESPsWriterGroup *g, const std::vector<PRESPsWriter *> &writers, int n, int set, REDAWorker *worker) {
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsWriterGroup_beginCoherentChanges(g, &reason, worker));
    for (int i = 0; i < n; ++i) {
        dataPathTestType::Sample s{i, set, {}};
        ASSERT_TRUE(PRESPsWriter_writeInternal(writers[static_cast<std::size_t>(i) % writers.size()], &reason,
                                               PRES_PS_CHANGE_WRITE, &s, nullptr, worker));
    }
    ASSERT_TRUE(PRESPsWriterGroup_endCoherentChanges(g, &reason, worker));
}

TEST_F(CoherentSetTest, ConcurrentTakesSeeWholeSetsOfTwoWriters) {
    constexpr int kSets = 300;
    constexpr int kPerSet = 8;
    PRESPsWriterGroup *pub = publisher("", kGroupCoherent);
    const std::vector<PRESPsWriter *> writers{writer(pub), writer(pub)};
    PRESPsReader *r = reader(subscriber({}, kGroupCoherent));
    ASSERT_EQ(matchedCount(r), 2);

    std::atomic<int> taken{0};
    std::thread taker([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "taker");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (taken.load() < kSets * kPerSet && std::chrono::steady_clock::now() < giveUp) {
            for (const auto &[set, count] : takeValues(r, worker)) {
                EXPECT_EQ(count, kPerSet) << "set " << set;
                taken += count;
            }
            std::this_thread::yield();
        }
        REDAWorkerFactory_destroyWorkerEx(workers_, worker, worker);
    });
    for (int set = 1; set <= kSets; ++set) {
        writeSet(pub, writers, kPerSet, set, worker_);
    }
    taker.join();
    EXPECT_EQ(taken.load(), kSets * kPerSet);
}

// The reader's own record of what its listener saw: the samples in the
// cache at each call.
struct DataSeen {
    PRESPsReader *reader = nullptr;
    std::vector<DDS_Long> counts;
    static void onData(void *data, void *, const void *, REDAWorker *) {
        auto *self = static_cast<DataSeen *>(data);
        self->counts.push_back(PRESPsReader_getSampleCount(self->reader));
    }
};

TEST_F(CoherentSetTest, ListenerAndConditionsAreToldOnceTheWholeSetIsIn) {
    PRESPsWriterGroup *pub = publisher("", kGroupCoherent);
    const std::vector<PRESPsWriter *> writers{writer(pub), writer(pub)};
    PRESPsReader *coherent = reader(subscriber({}, kGroupCoherent));
    // A subscriber without coherent access receives each change at once.
    PRESPsReader *plain = reader(subscriber({}));
    DataSeen seen{coherent, {}};
    PRESPsEndpointListener listener{};
    listener.table.slots[PRES_PS_SERVICE_LISTENER_ON_DATA_AVAILABLE] = DataSeen::onData;
    listener.table.listenerData = &seen;
    listener.mask = PRES_STATUS_DATA_AVAILABLE;
    ASSERT_TRUE(PRESPsReader_setListener(coherent, &listener));
    PRESPsReaderCondition *condition = PRESPsReader_createReadCondition(
        coherent, PRES_NOT_READ_SAMPLE_STATE, PRES_ANY_STATE, PRES_ANY_STATE, nullptr, nullptr, worker_);
    ASSERT_NE(condition, nullptr);

    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsWriterGroup_beginCoherentChanges(pub, &reason, worker_));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(write(writers[static_cast<std::size_t>(i % 2)], i, 1));
    }
    EXPECT_FALSE(PRESPsReaderCondition_getTriggerValue(condition));
    EXPECT_EQ(PRESPsReader_getSampleCount(coherent), 0);
    EXPECT_EQ(PRESPsReader_getSampleCount(plain), 5);
    ASSERT_TRUE(PRESPsWriterGroup_endCoherentChanges(pub, &reason, worker_));
    EXPECT_EQ(seen.counts, std::vector<DDS_Long>{5});
    EXPECT_TRUE(PRESPsReaderCondition_getTriggerValue(condition));
    EXPECT_EQ(takeValues(coherent, worker_), (std::map<int, int>{{1, 5}}));
    EXPECT_EQ(takeValues(plain, worker_), (std::map<int, int>{{1, 5}}));
    ASSERT_TRUE(PRESPsReader_deleteReadCondition(coherent, condition, worker_));
    ASSERT_TRUE(PRESPsReader_setListener(coherent, nullptr));
}

// A reliable KEEP_ALL reader without room for a whole set makes the set
// wait for a take rather than receive its first part; a set larger than
// the reader could ever hold is filed with rejections, never waited for.
TEST_F(CoherentSetTest, ASetWaitsWholeForRoomInAFullKeepAllReader) {
    PRESPsWriterGroup *pub = publisher("", kGroupCoherent);
    PRESPsWriter *w = writer(pub);
    PRESPsReaderQos rq = readerQos();
    rq.resource_limits.max_samples = 4;
    PRESPsReader *r = reader(subscriber({}, kGroupCoherent), rq);
    ASSERT_TRUE(write(w, 0, 0));
    ASSERT_TRUE(write(w, 1, 0));

    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsWriterGroup_beginCoherentChanges(pub, &reason, worker_));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(write(w, 10 + i, 1));
    }
    std::thread ender([&] {
        REDAWorker *worker = REDAWorkerFactory_createWorker(workers_, "ender");
        std::uint32_t endReason = 0;
        EXPECT_TRUE(PRESPsWriterGroup_endCoherentChanges(pub, &endReason, worker));
        REDAWorkerFactory_destroyWorkerEx(workers_, worker, worker);
    });
    TestSignal never;
    ASSERT_TRUE(never.waitUntil([r] {
        std::lock_guard<std::mutex> lock(r->mutex);
        return r->roomWaiters > 0;
    }));
    EXPECT_EQ(PRESPsReader_getSampleCount(r), 2);
    EXPECT_EQ(takeValues(r, worker_), (std::map<int, int>{{0, 2}}));
    ender.join();
    EXPECT_EQ(takeValues(r, worker_), (std::map<int, int>{{1, 3}}));

    ASSERT_TRUE(PRESPsWriterGroup_beginCoherentChanges(pub, &reason, worker_));
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(write(w, 20 + i, 2));
    }
    ASSERT_TRUE(PRESPsWriterGroup_endCoherentChanges(pub, &reason, worker_));
    EXPECT_EQ(takeValues(r, worker_), (std::map<int, int>{{2, 4}}));
    PRESSampleRejectedStatus rejected{};
    PRESPsReader_getSampleRejectedStatus(r, &rejected, false, worker_);
    // One for the set that waited, however often it was offered; two for
    // the writes of the set that could never fit.
    EXPECT_EQ(rejected.totalCount, 3);
}

}  // namespace
