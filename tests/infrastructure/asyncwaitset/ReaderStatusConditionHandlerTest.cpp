// The reader status-condition handler: a reader's status condition, its
// handler attached to an asynchronous wait-set, serving samples and status
// events through a reader listener; the order and mask of one dispatch; and
// the arguments it refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dds_c/dds_c_sample_processor.h"
#include "subscription/KeyedReaderFixture.h"
#include "support/LogCapture.h"
#include "tests/infrastructure/asyncwaitset/ThreadSupport.h"

namespace {

using awstest::Signal;

// The pool test passes this one mask to both the handler and the status condition, so the
// condition triggers only for statuses the handler serves. The liveliness and rejected callbacks
// are set in the listener but lie outside it.
constexpr DDS_StatusMask kServed =
    DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS;

// What the callbacks saw: every sample taken by text, the status change
// counts summed, the callbacks in the order they ran, and how many
// dispatches ran at once at most.
struct Events {
    // The C callbacks get their object back from listener_data, which listener() sets to the
    // Events itself.
    static Events &of(void *data) { return *static_cast<Events *>(data); }

    // Takes every sample; runs on a pool thread.
    static void onDataAvailable(void *data, DDS_DataReader *reader) {
        Events &self = of(data);
        self.enter("data_available");
        // With takeOnData off the samples stay in the reader, so data available remains set and a
        // second dispatch reports it again.
        if (self.takeOnData) {
            KeyedLoan loan(reader);
            const DDS_ReturnCode_t rc = loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *n, DDS_SampleInfoSeq *i) {
                return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, n, i, DDS_LENGTH_UNLIMITED),
                                                            DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                            DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
            });
            // A return code other than OK, such as no data, counts nothing and is not a failure
            // here: one callback may already have taken the samples that raised the next.
            if (rc == DDS_RETCODE_OK) {
                for (DDS_Long k = 0; k < loan.count; ++k) {
                    // A sample without valid data carries only an instance state change, so its
                    // key and value are not counted.
                    if (loan.info(k).valid_data) {
                        {
                            // The inner block releases the mutex before the post, so a thread
                            // woken by the signal does not meet a held lock.
                            std::lock_guard<std::mutex> lock(self.mutex);
                            // Key "w1" with value "7" counts under "w1=7". A sample served twice
                            // would show as a count of 2 instead of a second entry.
                            ++self.samples[std::string(loan.at(k).key) + "=" + loan.at(k).value];
                        }
                        self.taken.post();
                    }
                }
            }
        }
        self.leave();
    }
    static void onMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *s) {
        Events &self = of(data);
        self.enter("subscription_matched");
        self.matched = s->current_count;
        // One callback can report several matches: if two writers match before a dispatch,
        // total_count_change is 2 and the signal is posted twice. The test can thus wait for
        // matches without knowing how many callbacks brought them.
        for (int k = 0; k < s->total_count_change; ++k) {
            self.matches.post();
        }
        self.leave();
    }
    static void onIncompatible(void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *s) {
        Events &self = of(data);
        self.enter("requested_incompatible_qos");
        self.lastPolicy = s->last_policy_id;
        // Posts once per incompatible writer, not once per callback, for the same reason as in
        // onMatched.
        for (int k = 0; k < s->total_count_change; ++k) {
            self.incompatibles.post();
        }
        self.leave();
    }
    static void onRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *s) {
        Events &self = of(data);
        self.enter("sample_rejected");
        // total_count is cumulative, so storing the latest value is enough; nothing has to be
        // summed.
        self.rejected = s->total_count;
        self.leave();
    }
    static void onLiveliness(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *) {
        of(data).enter("liveliness_changed");
        of(data).leave();
    }

    // The listener keeps a pointer to this object, so the Events must stay alive for as long as
    // callbacks may run. on_sample_lost stays unset, and the refusal test depends on that.
    DDS_DataReaderListener listener() {
        DDS_DataReaderListener l = DDS_DataReaderListener_INITIALIZER;
        l.listener_data = this;
        l.on_data_available = onDataAvailable;
        l.on_subscription_matched = onMatched;
        l.on_requested_incompatible_qos = onIncompatible;
        l.on_sample_rejected = onRejected;
        l.on_liveliness_changed = onLiveliness;
        return l;
    }
    void enter(const char *callback) {
        // fetch_add returns the value before the addition, hence the + 1: the first callback
        // inside sees 1, a second one overlapping it sees 2.
        const int now = inside.fetch_add(1) + 1;
        int most = mostInside.load();
        // Raises the maximum without a lock. When the exchange fails, most is reloaded with the
        // current value, and the loop ends once another thread has stored a number at least as
        // high.
        while (now > most && !mostInside.compare_exchange_weak(most, now)) {
        }
        std::lock_guard<std::mutex> lock(mutex);
        order.emplace_back(callback);
    }
    void leave() { inside.fetch_sub(1); }

    // Plain and unguarded, so it has to be set before the first dispatch.
    bool takeOnData = true;
    // Guards samples and order while callbacks run. The tests read the two without it, but only
    // after the wait-set has stopped or a direct dispatch has returned.
    std::mutex mutex;
    std::map<std::string, int> samples;
    std::vector<std::string> order;
    std::atomic<int> matched{0};
    std::atomic<int> rejected{0};
    // Starts at the invalid id, so the check for the reliability policy cannot pass unless the
    // callback ran.
    std::atomic<DDS_QosPolicyId_t> lastPolicy{DDS_INVALID_QOS_POLICY_ID};
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    Signal taken;
    Signal matches;
    Signal incompatibles;
};

class ReaderStatusConditionHandlerTest : public KeyedReaderFixture {
protected:
    // The condition belongs to the reader: the tests never delete it, and it is gone once the
    // reader is deleted.
    DDS_StatusCondition *statusCondition(DDS_DataReader *reader) {
        return DDS_Entity_get_statuscondition(DDS_DataReader_as_entity(reader));
    }
    static DDS_Condition *asCondition(DDS_StatusCondition *c) { return reinterpret_cast<DDS_Condition *>(c); }
    // Asking for the changed statuses does not reset them, so the tests can look before and after
    // a dispatch.
    DDS_StatusMask changes(DDS_DataReader *reader) {
        return DDS_Entity_get_status_changes(DDS_DataReader_as_entity(reader));
    }
};

// The parameter is the number of threads in the wait-set's pool.
class ReaderStatusConditionHandlerPoolTest : public ReaderStatusConditionHandlerTest,
                                             public ::testing::WithParamInterface<DDS_UnsignedLong> {};

// Three threads write 40 samples each under keys of their own, which makes 120 distinct texts,
// while a fourth writer offers too little reliability to match. The signals tell when enough has
// arrived; the exact counts are compared after the stop.
TEST_P(ReaderStatusConditionHandlerPoolTest, EverySampleAndStatusEventIsServedOnce) {
    constexpr int kWriters = 3;
    constexpr int kSamplesEach = 40;
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    Events events;
    const DDS_DataReaderListener listener = events.listener();
    DDS_ConditionHandler *handler = DDS_DataReaderStatusConditionHandler_new(reader, &listener, kServed);
    ASSERT_NE(handler, nullptr);
    DDS_StatusCondition *condition = statusCondition(reader);
    // A status that is enabled but not served would stay set and keep the condition triggered.
    // Liveliness, for one, changes as writers match, and this handler would not clear it.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(condition, kServed), DDS_RETCODE_OK);
    // The handler is in place before the condition is attached, so the first dispatch already
    // finds it.
    ASSERT_EQ(DDS_Condition_set_handler(asCondition(condition), handler), DDS_RETCODE_OK);

    DDS_AsyncWaitSetProperty_t property;
    DDS_AsyncWaitSetProperty_t_initialize(&property);
    property.thread_pool_size = GetParam();
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&property);
    DDS_AsyncWaitSetProperty_t_finalize(&property);
    ASSERT_NE(aws, nullptr);
    ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, asCondition(condition)), DDS_RETCODE_OK);
    // Started before a writer exists, so the matches and the incompatible offer occur while the
    // pool is already running.
    ASSERT_EQ(DDS_AsyncWaitSet_start(aws), DDS_RETCODE_OK);

    std::vector<DDS_DataWriter *> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The vector is filled completely before a writing thread starts, because the threads
        // index it and a later push_back could move its elements.
        writers.push_back(makeWriter([](DDS_DataWriterQos &) {}));
        ASSERT_NE(writers.back(), nullptr);
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop changes it while the threads run; the rest
        // outlives the join and is captured by reference.
        threads.emplace_back([&, w] {
            const std::string key = "w" + std::to_string(w);
            for (int n = 0; n < kSamplesEach; ++n) {
                write(key.c_str(), std::to_string(n).c_str(), writers[w]);
            }
        });
    }
    // A reliable request that a best-effort writer cannot serve.
    ASSERT_NE(makeWriter([](DDS_DataWriterQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; }), nullptr);
    for (std::thread &t : threads) {
        t.join();
    }

    // The three waits are for reaching a number, so they cannot notice one event too many. The
    // equality checks after the stop do that.
    ASSERT_TRUE(events.taken.waitFor(kWriters * kSamplesEach));
    ASSERT_TRUE(events.matches.waitFor(kWriters));
    ASSERT_TRUE(events.incompatibles.waitFor(1));
    // After the stop no callback runs any more, so the counts are final and the samples map can be
    // read without its mutex.
    ASSERT_EQ(DDS_AsyncWaitSet_stop(aws), DDS_RETCODE_OK);
    EXPECT_EQ(events.taken.value(), kWriters * kSamplesEach);
    EXPECT_EQ(events.matches.value(), kWriters);
    EXPECT_EQ(events.incompatibles.value(), 1);
    EXPECT_EQ(events.matched.load(), kWriters);
    EXPECT_EQ(events.lastPolicy.load(), DDS_RELIABILITY_QOS_POLICY_ID);
    // 120 different texts, each with a count of 1 in the loop below, together rule out both lost
    // and repeated samples.
    EXPECT_EQ(events.samples.size(), static_cast<std::size_t>(kWriters * kSamplesEach));
    for (const auto &[text, count] : events.samples) {
        EXPECT_EQ(count, 1) << text;
    }
    // The status condition is masked while its handler runs.
    EXPECT_EQ(events.mostInside.load(), 1);

    // The order matters: first the wait-set that could dispatch goes, then the condition lets go
    // of the handler, and only then is the handler deleted.
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Condition_set_handler(asCondition(condition), nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(handler), DDS_RETCODE_OK);
}

// One thread gives the serial case; with four, the check that callbacks never overlap has
// something to prove.
INSTANTIATE_TEST_SUITE_P(OneAndFourThreads, ReaderStatusConditionHandlerPoolTest, ::testing::Values(1u, 4u));

// No wait-set here: the statuses are raised first, then the condition is dispatched by hand, so
// the order of the callbacks can be compared exactly.
TEST_F(ReaderStatusConditionHandlerTest, ADispatchServesItsMaskInOrderAndClearsWhatItServed) {
    // One instance at most, so that a second key is rejected; a
    // transient-local request that a volatile writer cannot serve.
    DDS_DataReader *reader = makeReader([](DDS_DataReaderQos &q) {
        q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        q.resource_limits.max_instances = 1;
        // Lowered together with the maximum, since initial instances above max_instances would
        // make the QoS inconsistent.
        q.resource_limits.initial_instances = 1;
    });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *w = makeWriter([](DDS_DataWriterQos &q) {
        q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        // Offers what the reader requests, so this writer matches; the next one keeps the default
        // durability and does not.
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    });
    ASSERT_NE(w, nullptr);
    ASSERT_NE(makeWriter([](DDS_DataWriterQos &q) { q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; }), nullptr);
    // Key "a" takes the only instance, so key "b" is the one rejected: one sample to read and a
    // rejected count of 1.
    write("a", "1", w);
    write("b", "2", w);
    constexpr DDS_StatusMask kUnserved = DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS;
    // The writers that matched count alive: the liveliness status moved too.
    constexpr DDS_StatusMask kCleared =
        DDS_SAMPLE_REJECTED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS;
    // All five statuses have to be set beforehand, or the later checks that some were cleared and
    // others kept would prove nothing.
    ASSERT_EQ(changes(reader) & (kCleared | kUnserved | DDS_DATA_AVAILABLE_STATUS),
              kCleared | kUnserved | DDS_DATA_AVAILABLE_STATUS);

    Events events;
    events.takeOnData = false;
    const DDS_DataReaderListener listener = events.listener();
    // The mask leaves out kUnserved, although the listener has a callback for it: the mask decides
    // what is served, not the callbacks present.
    DDS_ConditionHandler *handler =
        DDS_DataReaderStatusConditionHandler_new(reader, &listener, kCleared | DDS_DATA_AVAILABLE_STATUS);
    ASSERT_NE(handler, nullptr);
    DDS_Condition *condition = asCondition(statusCondition(reader));
    ASSERT_EQ(DDS_Condition_set_handler(condition, handler), DDS_RETCODE_OK);

    // Runs the callbacks before it returns, so the order can be read on the next line without
    // waiting or locking.
    DDS_Condition_dispatch(condition);
    EXPECT_EQ(events.order, (std::vector<std::string>{"sample_rejected", "data_available", "liveliness_changed",
                                                      "subscription_matched"}));
    EXPECT_EQ(events.rejected.load(), 1);
    EXPECT_EQ(events.matched.load(), 1);
    EXPECT_EQ(changes(reader) & kCleared, 0u);
    // Outside the mask, and data available (left to the application's take).
    EXPECT_EQ(changes(reader) & (kUnserved | DDS_DATA_AVAILABLE_STATUS), kUnserved | DDS_DATA_AVAILABLE_STATUS);

    // Emptied so that the second dispatch is seen by itself. Only data available is left to
    // report, because sample "a" was never taken.
    events.order.clear();
    DDS_Condition_dispatch(condition);
    EXPECT_EQ(events.order, std::vector<std::string>{"data_available"});

    ASSERT_EQ(DDS_Condition_set_handler(condition, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(handler), DDS_RETCODE_OK);
}

// Each case spoils one argument of an otherwise valid call, and the logged text shows that the
// refusal came from that argument.
TEST_F(ReaderStatusConditionHandlerTest, RefusesWhatItCannotServe) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderListener full = Events().listener();
    // A copy that differs in one callback, so the refusal with kServed can only come from the
    // missing on_data_available.
    DDS_DataReaderListener noData = full;
    noData.on_data_available = nullptr;
    struct Case {
        const char *what;
        DDS_DataReader *reader;
        const DDS_DataReaderListener *listener;
        DDS_StatusMask mask;
        const char *logged;
    } cases[] = {
        {"no reader", nullptr, &full, kServed, "reader"},
        {"no listener", reader, nullptr, kServed, "listener"},
        {"empty mask", reader, &full, 0, "listener_mask"},
        {"data available without its callback", reader, &noData, kServed, "on_data_available in listener is NULL"},
        {"sample lost without its callback", reader, &full, DDS_SAMPLE_LOST_STATUS, "on_sample_lost"},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case, so a message from an earlier one cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_EQ(DDS_DataReaderStatusConditionHandler_new(c.reader, c.listener, c.mask), nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
    }
    // A mask of statuses the listener has callbacks for is accepted, and a
    // handler it did not make cannot be deleted through it.
    DDS_ConditionHandler *handler =
        DDS_DataReaderStatusConditionHandler_new(reader, &noData, DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(handler, nullptr);
    // Carries the real handler's data but another callback, so matching data alone must not be
    // enough. Were it accepted, the real handler's state would be released here and again by the
    // last delete.
    DDS_ConditionHandler foreign{handler->handler_data, DDS_NoOpConditionHandler_onConditionTriggered};
    LogCapture log;
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(&foreign), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataReaderStatusConditionHandler_delete(handler), DDS_RETCODE_OK);
}

// An endpoint's status condition lives in the endpoint: while an
// asynchronous wait-set holds it, deleting the endpoint is refused.
TEST_F(ReaderStatusConditionHandlerTest, EndpointsWhoseStatusConditionIsHeldAreNotDeleted) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter([](DDS_DataWriterQos &) {});
    ASSERT_NE(writer, nullptr);
    // Both conditions share this local handler; it outlives their attachment because they are
    // detached before the test ends.
    DDS_ConditionHandler handler{nullptr, DDS_NoOpConditionHandler_onConditionTriggered};
    DDS_Condition *conditions[] = {asCondition(statusCondition(reader)),
                                   asCondition(DDS_Entity_get_statuscondition(DDS_DataWriter_as_entity(writer)))};
    // The wait-set is never started: being attached is enough for the refusal, without a thread
    // running.
    DDS_AsyncWaitSet *aws = DDS_AsyncWaitSet_new(&DDS_ASYNC_WAITSET_PROPERTY_DEFAULT);
    ASSERT_NE(aws, nullptr);
    for (DDS_Condition *c : conditions) {
        ASSERT_EQ(DDS_Condition_set_handler(c, &handler), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_AsyncWaitSet_attach_condition(aws, c), DDS_RETCODE_OK);
    }
    {
        LogCapture log;
        // A refused deletion must leave the endpoint intact, since the same pointers are detached
        // and deleted further down.
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("asynchronous wait-set"));
    }
    for (DDS_Condition *c : conditions) {
        ASSERT_EQ(DDS_AsyncWaitSet_detach_condition(aws, c), DDS_RETCODE_OK);
    }
    // The same two calls as before, now successful; the detach is the only thing that changed in
    // between.
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher_, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_AsyncWaitSet_delete(aws), DDS_RETCODE_OK);
}

}  // namespace
