// Core participants for tests: each with its own event database, made from
// a property the test adjusts, and torn down in the order the library
// uses. Shared by the presentation and discovery tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/event/ActiveDatabase.h"
#include "core/pres/participant/Participant.h"
#include "core/reda/ExclusiveArea.h"
#include "core/reda/LockOrder.h"
#include "core/reda/Worker.h"
#include "support/Fixture.h"

// Something a callback raises and a test waits for, with a generous bound.
class TestSignal {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    // Waits until pred() holds, checked under the signal's mutex.
    bool waitUntil(const std::function<bool()> &pred, std::chrono::seconds bound = std::chrono::seconds(20)) {
        return ddstest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return pred();
            },
            bound);
    }
    bool waitFor(int n) {
        return waitUntil([this, n] { return count_ >= n; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    std::mutex &mutex() { return mutex_; }

private:
    std::mutex mutex_;
    int count_ = 0;
};

struct TestCoreParticipant {
    REDAExclusiveArea *tableEA = nullptr;
    OVXEventSmartTimer *timer = nullptr;
    OVXEventActiveDatabase *database = nullptr;
    PRESParticipant *participant = nullptr;
};

class CoreParticipantTest : public ::testing::Test {
protected:
    void SetUp() override {
        workers_ = REDAWorkerFactory_newWithProperty("core-participants", nullptr);
        ASSERT_NE(workers_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(workers_, "main");
        ASSERT_NE(worker_, nullptr);
    }
    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            destroy(**it);
        }
        made_.clear();
        REDAWorkerFactory_delete(workers_);
    }

    // The property tests start from.
    static PRESParticipantProperty baseProperty(DDS_Long domainId) {
        PRESParticipantProperty p = PRES_PARTICIPANT_PROPERTY_DEFAULT;
        p.domainId = domainId;
        return p;
    }

    static MIGRtpsGuid guidOf(DDS_UnsignedLong instance) { return {0x0a000001u, 0x1234u, instance, 0x000001c1u}; }

    // NULL participant when the core refuses; the rest is kept for
    // teardown either way.
    TestCoreParticipant &make(const PRESParticipantProperty &property, DDS_UnsignedLong instance,
                              const PRESParticipantFinalizerTable *finalizers = nullptr) {
        made_.push_back(std::make_unique<TestCoreParticipant>());
        TestCoreParticipant &p = *made_.back();
        p.tableEA = REDAWorkerFactory_createExclusiveAreaEx(workers_, REDA_EA_LEVEL_DP_TABLE, "DP_TABLE_EA");
        p.timer = OVXEventSmartTimer_new(nullptr, nullptr);
        OVXEventActiveDatabaseProperty dbProperty = OVX_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
        p.database = OVXEventActiveDatabase_new(workers_, nullptr, p.timer, nullptr, &dbProperty, nullptr, worker_);
        const MIGRtpsGuid guid = guidOf(instance);
        p.participant = PRESParticipant_new(&guid, nullptr, workers_, p.database, nullptr, nullptr, p.tableEA, nullptr,
                                            nullptr, nullptr, finalizers, &property, nullptr, 0, nullptr, nullptr,
                                            nullptr, nullptr, worker_);
        return p;
    }

    // Deletes the core participant (when still there), then its database.
    void destroy(TestCoreParticipant &p) {
        if (p.participant != nullptr) {
            PRESParticipant_preShutdown(p.participant, worker_);
            PRESParticipant_preShutdownWakeup(p.participant, worker_);
            PRESParticipant_shutdown(p.participant, nullptr, worker_);
            std::uint32_t reason = 0;
            EXPECT_TRUE(PRESParticipant_delete(p.participant, &reason, worker_));
            p.participant = nullptr;
        }
        if (p.database != nullptr) {
            EXPECT_TRUE(OVXEventActiveDatabase_delete(p.database, worker_));
            p.database = nullptr;
        }
        OVXEventSmartTimer_delete(p.timer);
        p.timer = nullptr;
        REDAWorkerFactory_destroyExclusiveArea(workers_, p.tableEA);
        p.tableEA = nullptr;
    }

    REDAWorkerFactory *workers_ = nullptr;
    REDAWorker *worker_ = nullptr;
    std::vector<std::unique_ptr<TestCoreParticipant>> made_;
};

inline OVXNtpTime testMillis(int ms) { return OVXEvent_ntpTimeFromNanosec(static_cast<std::int64_t>(ms) * 1000000); }
