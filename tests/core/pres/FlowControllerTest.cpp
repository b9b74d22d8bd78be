// The core flow controllers: scheduling order of each policy, token costs,
// leaking and refilling, the table's names and refusals, and periods run
// on an event thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/event/ActiveDatabase.h"
#include "core/pres/FlowController.h"
#include "core/reda/Result.h"
#include "core/reda/Worker.h"
#include "tests/support/Fixture.h"

namespace {

// What the flows released, in order.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> released;
    std::atomic<int> onEventThread{0};
    OVXEvent *event = nullptr;
};

struct FlowData {
    Log *log;
    std::string name;
};

void recordRelease(void *flowData, void *sample, REDAWorker *) {
    auto *f = static_cast<FlowData *>(flowData);
    if (f->log->event != nullptr && OVXEvent_isEventThread(f->log->event)) {
        ++f->log->onEventThread;
    }
    std::lock_guard<std::mutex> lock(f->log->mutex);
    f->log->released.push_back(f->name + static_cast<const char *>(sample));
    f->log->changed.notify_all();
}

PRESFlowControllerProperty property(DDS_Long policy, DDS_Long maxTokens, DDS_Long added, DDS_Long leaked = 0,
                                    DDS_Long bytesPerToken = -1) {
    PRESFlowControllerProperty p{};
    p.schedPolicy = policy;
    p.isPeriodInfinite = 1;
    p.bytesPerToken = bytesPerToken;
    p.maxTokens = maxTokens;
    p.tokensAddedPerPeriod = added;
    p.tokensLeakedPerPeriod = leaked;
    p.period = OVX_NTP_TIME_INFINITE;
    return p;
}

OVXNtpTime at(std::int64_t ns) { return OVXEvent_ntpTimeFromNanosec(ns); }

class FlowControllerTest : public ::testing::Test {
protected:
    void TearDown() override { PRESFlowControllerTable_delete(table_, nullptr); }
    // A controller whose bucket starts empty and fills by trigger only.
    PRESFlowController *make(DDS_Long policy, DDS_Long perTrigger) {
        PRESFlowControllerProperty p = property(policy, 100, 0);
        std::uint32_t reason = 0;
        PRESFlowController *fc = PRESFlowControllerTable_create(table_, &reason, "fc", false, &p, nullptr);
        EXPECT_NE(fc, nullptr);
        p.tokensAddedPerPeriod = perTrigger;
        EXPECT_TRUE(PRESFlowController_setProperty(fc, &p, nullptr));
        return fc;
    }
    PRESFlowControllerFlow *flow(PRESFlowController *fc, const char *name, DDS_Long priority = 0) {
        flows_.push_back(new FlowData{&log_, name});
        return PRESFlowController_addFlow(fc, priority, recordRelease, flows_.back());
    }
    ~FlowControllerTest() override {
        for (FlowData *f : flows_) {
            delete f;
        }
    }
    std::vector<std::string> released() {
        std::lock_guard<std::mutex> lock(log_.mutex);
        return log_.released;
    }
    PRESFlowControllerTable *table_ = PRESFlowControllerTable_new(nullptr, 0, 0, nullptr, nullptr);
    Log log_;
    std::vector<FlowData *> flows_;
};

TEST_F(FlowControllerTest, EarliestDeadlineFirstAcrossFlows) {
    PRESFlowController *fc = make(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, 2);
    PRESFlowControllerFlow *a = flow(fc, "a");
    PRESFlowControllerFlow *b = flow(fc, "b");
    const OVXNtpTime d30 = at(30), d10 = at(10), d20 = at(20), d5 = at(5);
    char s1[] = "30", s2[] = "10", s3[] = "20", s4[] = "5", s5[] = "-";
    ASSERT_TRUE(PRESFlowController_enqueue(fc, a, s1, 1, &d30, nullptr));
    ASSERT_TRUE(PRESFlowController_enqueue(fc, a, s2, 1, &d10, nullptr));
    ASSERT_TRUE(PRESFlowController_enqueue(fc, b, s3, 1, &d20, nullptr));
    ASSERT_TRUE(PRESFlowController_enqueue(fc, b, s5, 1, nullptr, nullptr));
    ASSERT_TRUE(PRESFlowController_enqueue(fc, b, s4, 1, &d5, nullptr));
    EXPECT_TRUE(released().empty());
    EXPECT_EQ(PRESFlowController_getPendingCount(fc), 5);
    ASSERT_TRUE(PRESFlowController_triggerFlow(fc, nullptr));
    EXPECT_EQ(released(), (std::vector<std::string>{"b5", "a10"}));
    ASSERT_TRUE(PRESFlowController_triggerFlow(fc, nullptr));
    ASSERT_TRUE(PRESFlowController_triggerFlow(fc, nullptr));
    EXPECT_EQ(released(), (std::vector<std::string>{"b5", "a10", "b20", "a30", "b-"}));
    EXPECT_EQ(PRESFlowController_getPendingCount(fc), 0);
    EXPECT_TRUE(PRESFlowController_removeFlow(fc, a));
    EXPECT_TRUE(PRESFlowController_removeFlow(fc, b));
}

TEST_F(FlowControllerTest, HighestPriorityFirstThenQueueOrder) {
    PRESFlowController *fc = make(PRES_FLOW_CONTROLLER_SCHED_POLICY_HPF, 3);
    PRESFlowControllerFlow *low = flow(fc, "low", 1);
    PRESFlowControllerFlow *b = flow(fc, "b", 5);
    PRESFlowControllerFlow *c = flow(fc, "c", 5);
    char one[] = "1", two[] = "2";
    const OVXNtpTime early = at(1);
    // An early deadline does not matter to this policy.
    PRESFlowController_enqueue(fc, low, one, 1, &early, nullptr);
    PRESFlowController_enqueue(fc, b, one, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, c, one, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, b, two, 1, nullptr, nullptr);
    PRESFlowController_triggerFlow(fc, nullptr);
    EXPECT_EQ(released(), (std::vector<std::string>{"b1", "c1", "b2"}));
    PRESFlowController_triggerFlow(fc, nullptr);
    EXPECT_EQ(released().back(), "low1");
    // A sample's own priority outranks its flow's; what its flow queued
    // before it goes first, in order.
    char three[] = "3", four[] = "4", five[] = "5";
    ASSERT_EQ(PRESFlowController_getTokens(fc), 2);
    PRESFlowController_enqueue(fc, c, three, 1, nullptr, nullptr);  // spend what is left
    PRESFlowController_enqueue(fc, c, four, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, b, three, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, low, four, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, low, five, 1, nullptr, nullptr, 9);
    PRESFlowController_triggerFlow(fc, nullptr);
    const std::vector<std::string> all = released();
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), (std::vector<std::string>{"low4", "low5", "b3"}));
    for (auto *f : {low, b, c}) {
        PRESFlowController_removeFlow(fc, f);
    }
}

TEST_F(FlowControllerTest, RoundRobinTakesOneSampleOfEachFlowInTurn) {
    PRESFlowController *fc = make(PRES_FLOW_CONTROLLER_SCHED_POLICY_RR, 2);
    PRESFlowControllerFlow *a = flow(fc, "a");
    PRESFlowControllerFlow *b = flow(fc, "b");
    PRESFlowControllerFlow *c = flow(fc, "c");
    char one[] = "1", two[] = "2", three[] = "3";
    for (char *s : {one, two, three}) {
        PRESFlowController_enqueue(fc, a, s, 1, nullptr, nullptr);
    }
    PRESFlowController_enqueue(fc, b, one, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, c, one, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, c, two, 1, nullptr, nullptr);
    // The turn carries over from one period to the next.
    const std::vector<std::vector<std::string>> rounds = {
        {"a1", "b1"}, {"a1", "b1", "c1", "a2"}, {"a1", "b1", "c1", "a2", "c2", "a3"}};
    for (const auto &expected : rounds) {
        PRESFlowController_triggerFlow(fc, nullptr);
        EXPECT_EQ(released(), expected);
    }
    for (auto *f : {a, b, c}) {
        PRESFlowController_removeFlow(fc, f);
    }
}

// A sample queued in parts (one token each) keeps its flow's turn until
// its last part: round robin still takes one sample of each flow in turn.
TEST_F(FlowControllerTest, RoundRobinCountsASamplesPartsAsOneSample) {
    PRESFlowController *fc = make(PRES_FLOW_CONTROLLER_SCHED_POLICY_RR, 1);
    PRESFlowControllerFlow *a = flow(fc, "a");
    PRESFlowControllerFlow *b = flow(fc, "b");
    char part[] = "1part", one[] = "1", two[] = "2";
    PRESFlowController_enqueue(fc, a, part, 1, nullptr, nullptr, 0, true);
    PRESFlowController_enqueue(fc, a, part, 1, nullptr, nullptr, 0, true);
    PRESFlowController_enqueue(fc, a, one, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, a, two, 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, b, one, 1, nullptr, nullptr);
    for (int i = 0; i < 5; ++i) {
        PRESFlowController_triggerFlow(fc, nullptr);
    }
    EXPECT_EQ(released(), (std::vector<std::string>{"a1part", "a1part", "a1", "b1", "a2"}));
    for (auto *f : {a, b}) {
        PRESFlowController_removeFlow(fc, f);
    }
}

TEST_F(FlowControllerTest, SamplesCostTheirSizeInTokensAndAreNotOvertaken) {
    // 100 bytes a token, 5 tokens at most, 5 added a period.
    PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, 5, 5, 0, 100);
    std::uint32_t reason = 0;
    PRESFlowController *fc = PRESFlowControllerTable_create(table_, &reason, "bytes", false, &p, nullptr);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(PRESFlowController_getTokens(fc), 5);
    PRESFlowControllerFlow *f = flow(fc, "f");
    char big1[] = "big1", big2[] = "big2", small[] = "small", huge[] = "huge";
    PRESFlowController_enqueue(fc, f, big1, 250, nullptr, nullptr);  // 3 tokens: paid at once
    PRESFlowController_enqueue(fc, f, big2, 300, nullptr, nullptr);  // 3 tokens: 2 left
    PRESFlowController_enqueue(fc, f, small, 1, nullptr, nullptr);   // 1 token, but behind big2
    EXPECT_EQ(released(), (std::vector<std::string>{"fbig1"}));
    EXPECT_EQ(PRESFlowController_getTokens(fc), 2);
    PRESFlowController_triggerFlow(fc, nullptr);  // 2 + 5, capped at 5
    EXPECT_EQ(released(), (std::vector<std::string>{"fbig1", "fbig2", "fsmall"}));
    EXPECT_EQ(PRESFlowController_getTokens(fc), 1);
    // A sample dearer than the bucket holds is paid over the periods its
    // 100 tokens take: the token left, then five a period.
    PRESFlowController_enqueue(fc, f, huge, 10000, nullptr, nullptr);
    int periods = 0;
    while (released().size() == 3u && periods < 100) {
        PRESFlowController_triggerFlow(fc, nullptr);
        ++periods;
    }
    EXPECT_EQ(periods, 20);
    EXPECT_EQ(released().back(), "fhuge");
    EXPECT_EQ(PRESFlowController_getTokens(fc), 1);
    PRESFlowController_removeFlow(fc, f);
}

TEST_F(FlowControllerTest, LeakingAndRefilling) {
    struct Case {
        DDS_Long max, added, leaked;
        std::vector<DDS_Long> tokensAfterEachPeriod;  // -1: unlimited
    };
    const Case cases[] = {
        {10, 4, 0, {8, 10, 10}},    // accumulate up to the maximum
        {10, 4, -1, {4, 4, 4}},     // unused tokens leak away
        {10, 4, 1, {7, 10, 10}},    // one leaks before four come
        {10, -1, 0, {10, 10, 10}},  // fill up
        {-1, -1, 0, {-1, -1, -1}},  // no limit
        {-1, 3, 0, {6, 9, 12}},     // no maximum, growing
    };
    int n = 0;
    for (const Case &c : cases) {
        PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, c.max, c.added, c.leaked);
        std::uint32_t reason = 0;
        const std::string name = "leak" + std::to_string(n++);
        PRESFlowController *fc = PRESFlowControllerTable_create(table_, &reason, name.c_str(), false, &p, nullptr);
        ASSERT_NE(fc, nullptr);
        for (DDS_Long expected : c.tokensAfterEachPeriod) {
            PRESFlowController_triggerFlow(fc, nullptr);
            EXPECT_EQ(PRESFlowController_getTokens(fc), expected) << name;
        }
        // A smaller maximum cuts what is held.
        if (c.max > 0) {
            p.maxTokens = 2;
            PRESFlowController_setProperty(fc, &p, nullptr);
            EXPECT_EQ(PRESFlowController_getTokens(fc), 2) << name;
        }
    }
}

TEST_F(FlowControllerTest, UnlimitedBucketReleasesAtOnce) {
    PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, -1, -1);
    std::uint32_t reason = 0;
    PRESFlowController *fc = PRESFlowControllerTable_create(table_, &reason, "open", false, &p, nullptr);
    PRESFlowControllerFlow *f = flow(fc, "f");
    char x[] = "x";
    for (int i = 0; i < 3; ++i) {
        PRESFlowController_enqueue(fc, f, x, 1 << 20, nullptr, nullptr);
    }
    EXPECT_EQ(released().size(), 3u);
    PRESFlowController_removeFlow(fc, f);
}

// A bucket that leaks and fills without limit (on demand, or at a fixed
// rate) pays at each period for what is pending then, and for nothing
// queued later: otherwise it would pace nothing after its first period.
TEST_F(FlowControllerTest, UnlimitedGrantOfALeakingBucketEndsWithItsPeriod) {
    PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, -1, -1, -1);
    std::uint32_t reason = 0;
    PRESFlowController *fc = PRESFlowControllerTable_create(table_, &reason, "demand", false, &p, nullptr);
    ASSERT_NE(fc, nullptr);
    PRESFlowControllerFlow *f = flow(fc, "f");
    char samples[4][2] = {"0", "1", "2", "3"};
    PRESFlowController_enqueue(fc, f, samples[0], 1 << 20, nullptr, nullptr);
    PRESFlowController_enqueue(fc, f, samples[1], 1, nullptr, nullptr);
    EXPECT_TRUE(released().empty());
    PRESFlowController_triggerFlow(fc, nullptr);
    EXPECT_EQ(released(), (std::vector<std::string>{"f0", "f1"}));
    PRESFlowController_enqueue(fc, f, samples[2], 1, nullptr, nullptr);
    PRESFlowController_enqueue(fc, f, samples[3], 1, nullptr, nullptr);
    EXPECT_EQ(released().size(), 2u);
    EXPECT_EQ(PRESFlowController_getPendingCount(fc), 2);
    PRESFlowController_triggerFlow(fc, nullptr);
    EXPECT_EQ(released(), (std::vector<std::string>{"f0", "f1", "f2", "f3"}));
    PRESFlowController_removeFlow(fc, f);
}

// The table: names, refusals, user objects and finalizers.
struct Finalized {
    std::vector<void *> userObjects;
};

void recordFinalize(void *data, void *userObject, REDAWorker *) {
    static_cast<Finalized *>(data)->userObjects.push_back(userObject);
}

TEST(FlowControllerTable, NamesRefusalsAndUserObjects) {
    Finalized finalized;
    PRESFlowControllerTable *table = PRESFlowControllerTable_new(nullptr, 40, 16, recordFinalize, &finalized);
    PRESFlowControllerTable *other = PRESFlowControllerTable_new(nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    const PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_RR, -1, -1);
    std::uint32_t reason = 0;
    PRESFlowController *one = PRESFlowControllerTable_create(table, &reason, "one", true, &p, nullptr);
    PRESFlowController *two = PRESFlowControllerTable_create(table, &reason, "two", false, &p, nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(PRESFlowControllerTable_create(table, &reason, "one", false, &p, nullptr), nullptr);
    EXPECT_EQ(reason, PRES_RETCODE_NOT_UNIQUE);
    PRESFlowControllerProperty unknown = p;
    unknown.schedPolicy = 7;
    EXPECT_EQ(PRESFlowControllerTable_create(table, &reason, "bad", false, &unknown, nullptr), nullptr);
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(PRESFlowController_setProperty(one, &unknown, nullptr));

    EXPECT_EQ(PRESFlowControllerTable_lookup(table, "two", nullptr), two);
    EXPECT_EQ(PRESFlowControllerTable_lookup(table, "three", nullptr), nullptr);
    EXPECT_EQ(PRESFlowControllerTable_getCount(table), 2);
    std::vector<std::string> names;
    PRESFlowControllerTable_forEach(
        table,
        [](void *data, PRESFlowController *fc) {
            static_cast<std::vector<std::string> *>(data)->push_back(PRESFlowController_getName(fc));
            return true;
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(PRESFlowController_isVendorSpecific(one));
    EXPECT_FALSE(PRESFlowController_isVendorSpecific(two));

    void *area = PRESFlowController_getUserObject(one);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % 16, 0u);
    EXPECT_EQ(static_cast<const unsigned char *>(area)[39], 0);
    EXPECT_EQ(PRESFlowController_fromUserObject(area), one);

    // In use, or of another table: refused and kept.
    Log log;
    FlowData data{&log, "f"};
    PRESFlowControllerFlow *f = PRESFlowController_addFlow(one, 0, recordRelease, &data);
    EXPECT_FALSE(PRESFlowControllerTable_destroy(table, &reason, one, nullptr));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESFlowControllerTable_destroy(other, &reason, one, nullptr));
    EXPECT_EQ(reason, PRES_RETCODE_BAD_PARAMETER);
    EXPECT_FALSE(PRESFlowController_removeFlow(two, f));
    EXPECT_TRUE(PRESFlowController_removeFlow(one, f));
    EXPECT_TRUE(finalized.userObjects.empty());
    EXPECT_TRUE(PRESFlowControllerTable_destroy(table, &reason, one, nullptr));
    EXPECT_EQ(finalized.userObjects, (std::vector<void *>{area}));
    EXPECT_EQ(PRESFlowControllerTable_lookup(table, "one", nullptr), nullptr);
    // The rest go with the table.
    PRESFlowControllerTable_delete(table, nullptr);
    EXPECT_EQ(finalized.userObjects.size(), 2u);
    PRESFlowControllerTable_delete(other, nullptr);
}

// Periods on a real event thread: short periods, and waits bounded only
// to end a broken run.
class FlowControllerPeriods : public ::testing::Test {
protected:
    void SetUp() override {
        workers = REDAWorkerFactory_newWithProperty("flow", nullptr);
        timer = OVXEventSmartTimer_new(nullptr, nullptr);
        db = OVXEventActiveDatabase_new(workers, nullptr, timer, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(db, nullptr);
        log.event = OVXEventActiveDatabase_getEvent(db);
        table = PRESFlowControllerTable_new(log.event, 0, 0, nullptr, nullptr);
    }
    void TearDown() override {
        PRESFlowControllerTable_delete(table, nullptr);
        OVXEventActiveDatabase_delete(db, nullptr);
        OVXEventSmartTimer_delete(timer);
        REDAWorkerFactory_delete(workers);
    }

    REDAWorkerFactory *workers = nullptr;
    OVXEventSmartTimer *timer = nullptr;
    OVXEventActiveDatabase *db = nullptr;
    Log log;
    PRESFlowControllerTable *table = nullptr;
};

TEST_F(FlowControllerPeriods, TokensComeOnTheEventThread) {
    // Queued before the periods start: one token pays for the first sample
    // at once, the periods pay for the others.
    PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_EDF, 1, 1, -1);
    std::uint32_t reason = 0;
    PRESFlowController *fc = PRESFlowControllerTable_create(table, &reason, "paced", false, &p, nullptr);
    ASSERT_NE(fc, nullptr);
    FlowData data{&log, "s"};
    PRESFlowControllerFlow *f = PRESFlowController_addFlow(fc, 0, recordRelease, &data);
    char samples[6][2] = {"0", "1", "2", "3", "4", "5"};
    for (auto &s : samples) {
        PRESFlowController_enqueue(fc, f, s, 1, nullptr, nullptr);
    }
    EXPECT_EQ(PRESFlowController_getPendingCount(fc), 5);
    p.isPeriodInfinite = 0;
    p.period = OVXEvent_ntpTimeFromNanosec(2000000);  // 2 ms
    ASSERT_TRUE(PRESFlowController_setProperty(fc, &p, nullptr));
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        log.changed.wait_for(lock, std::chrono::seconds(30), [&] { return log.released.size() == 6; });
        EXPECT_EQ(log.released, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5"}));
    }
    EXPECT_EQ(log.onEventThread.load(), 5);
    PRESFlowController_removeFlow(fc, f);
}

// An idle controller's periods stop once they change nothing (a full
// bucket, nothing queued) and start again for whatever empties the bucket:
// a sample queued, or tokens paid at once.
TEST_F(FlowControllerPeriods, AnIdleControllerWakesForWhatEmptiesItsBucket) {
    PRESFlowControllerProperty p = property(PRES_FLOW_CONTROLLER_SCHED_POLICY_RR, 2, 1);
    p.isPeriodInfinite = 0;
    p.period = OVXEvent_ntpTimeFromNanosec(2000000);  // 2 ms
    std::uint32_t reason = 0;
    PRESFlowController *fc = PRESFlowControllerTable_create(table, &reason, "idle", false, &p, nullptr);
    ASSERT_NE(fc, nullptr);
    FlowData data{&log, "s"};
    PRESFlowControllerFlow *f = PRESFlowController_addFlow(fc, 0, recordRelease, &data);
    const auto waitUntil = [](const std::function<bool()> &done) {
        return ddstest::waitFor(done, std::chrono::seconds(30));
    };
    // The periods fill the bucket, then, changing nothing, park (a loaded
    // machine may run the event thread late: waited for, not assumed).
    ASSERT_TRUE(waitUntil([&] { return PRESFlowController_getTokens(fc) == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char samples[4][2] = {"0", "1", "2", "3"};
    for (auto &s : samples) {
        PRESFlowController_enqueue(fc, f, s, 1, nullptr, nullptr);
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(log.mutex);
        return log.released.size() == 4;
    }));
    EXPECT_EQ(log.released, (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
    // The bucket's two go at once, the rest with the periods that woke;
    // a loaded machine may let a period pass between two enqueues, which
    // sends one more at once.
    EXPECT_GE(log.onEventThread.load(), 1);
    EXPECT_LE(log.onEventThread.load(), 2);
    EXPECT_TRUE(waitUntil([&] { return PRESFlowController_getTokens(fc) == 2; }));
    // Idle again, then paid at once: the periods refill what was paid.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(PRESFlowController_payNow(fc, 1, nullptr));
    ASSERT_TRUE(PRESFlowController_payNow(fc, 1, nullptr));
    EXPECT_TRUE(waitUntil([&] { return PRESFlowController_getTokens(fc) == 2; }));
    PRESFlowController_removeFlow(fc, f);
}

}  // namespace
