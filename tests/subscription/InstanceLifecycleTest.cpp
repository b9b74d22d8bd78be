// What a reader sees of a writer's instances when the writer names an
// instance by handle, unregisters it, or misses its deadlines.
#include "subscription/KeyedReaderFixture.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/LogCapture.h"

namespace {

using InstanceLifecycleTest = KeyedReaderFixture;

// Every sample the reader holds, taken: "key=value" with data, "-" without.
std::string takeAll(DDS_DataReader *reader, std::vector<DDS_InstanceStateKind> *states = nullptr) {
    KeyedLoan loan(reader);
    const DDS_ReturnCode_t rc = loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                    DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    DDS_BOOLEAN_TRUE);
    });
    if (rc != DDS_RETCODE_OK) {
        return "";
    }
    for (DDS_Long i = 0; states != nullptr && i < loan.count; ++i) {
        states->push_back(loan.info(i).instance_state);
    }
    return loan.text();
}

// Each operation that names its instance by handle, given the sample of
// "B" and the handle of "A".
struct Named {
    const char *name;
    std::function<DDS_ReturnCode_t(DDS_DataWriter *, const DDS_KeyedString *, const DDS_InstanceHandle_t *)> call;
};

DDS_WriteParams_t paramsWith(const DDS_InstanceHandle_t *handle) {
    DDS_WriteParams_t p = DDS_WRITEPARAMS_DEFAULT;
    p.handle = *handle;
    return p;
}

const DDS_Time_t kStamp = {10, 0};

const Named kNamed[] = {
    {"write",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, s, h);
     }},
    {"write_w_timestamp",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_write_w_timestamp_untyped_generalI(w, nullptr, nullptr, s, h, &kStamp);
     }},
    {"write_w_params",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         DDS_WriteParams_t p = paramsWith(h);
         return DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, s, &p);
     }},
    {"dispose",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, s, h);
     }},
    {"dispose_w_timestamp",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_dispose_w_timestamp_untyped_generalI(w, nullptr, nullptr, s, h, &kStamp);
     }},
    {"dispose_w_params",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         DDS_WriteParams_t p = paramsWith(h);
         return DDS_DataWriter_dispose_w_params_untyped_generalI(w, nullptr, s, &p);
     }},
    {"unregister",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, s, h);
     }},
    {"unregister_w_timestamp",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         return DDS_DataWriter_unregister_instance_w_timestamp_untyped_generalI(w, nullptr, s, h, &kStamp);
     }},
    {"unregister_w_params",
     [](DDS_DataWriter *w, const DDS_KeyedString *s, const DDS_InstanceHandle_t *h) {
         DDS_WriteParams_t p = paramsWith(h);
         return DDS_DataWriter_unregister_instance_w_params_untyped_generalI(w, nullptr, s, &p);
     }},
};

// A handle of one instance with the sample of another is refused by every
// form, and the reader's "A" never holds a "B" sample.
TEST_F(InstanceLifecycleTest, AHandleOfAnotherInstanceIsRefusedAndStoresNothing) {
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    const DDS_KeyedString a = sample("A", "a");
    const DDS_KeyedString b = sample("B", "b");
    for (const Named &op : kNamed) {
        SCOPED_TRACE(op.name);
        const DDS_InstanceHandle_t ha = DDS_DataWriter_register_instance_untypedI(writer(), &a);
        ASSERT_EQ(ha.kind != 0, true);
        const DDS_InstanceHandle_t hb = DDS_DataWriter_register_instance_untypedI(writer(), &b);
        {
            LogCapture log;
            EXPECT_EQ(op.call(writer(), &b, &ha), DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_TRUE(log.contains("instance handle does not match"));
        }
        EXPECT_EQ(takeAll(reader), "");
        // The handle of the sample's own instance is accepted.
        EXPECT_EQ(op.call(writer(), &b, &hb), DDS_RETCODE_OK);
        EXPECT_NE(takeAll(reader), "");
        // Both registered again for the next form.
        write("A", "a");
        write("B", "b");
        takeAll(reader);
    }
}

// A second unregister of one instance is refused whatever the writer's
// history and durability, and the reader sees the instance lose its
// writer once.
TEST_F(InstanceLifecycleTest, ASecondUnregisterIsRefusedInEveryConfiguration) {
    struct Config {
        const char *name;
        DDS_HistoryQosPolicyKind history;
        DDS_DurabilityQosPolicyKind durability;
        DDS_Boolean autodispose;
    };
    const Config configs[] = {
        {"keep all, transient local, no autodispose", DDS_KEEP_ALL_HISTORY_QOS, DDS_TRANSIENT_LOCAL_DURABILITY_QOS,
         DDS_BOOLEAN_FALSE},
        {"keep last, transient local, no autodispose", DDS_KEEP_LAST_HISTORY_QOS, DDS_TRANSIENT_LOCAL_DURABILITY_QOS,
         DDS_BOOLEAN_FALSE},
        {"keep all, volatile, no autodispose", DDS_KEEP_ALL_HISTORY_QOS, DDS_VOLATILE_DURABILITY_QOS,
         DDS_BOOLEAN_FALSE},
    };
    DDS_DataReader *reader = makeReader();
    ASSERT_NE(reader, nullptr);
    for (const Config &c : configs) {
        SCOPED_TRACE(c.name);
        DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) {
            q.history.kind = c.history;
            q.history.depth = 4;
            q.durability.kind = c.durability;
            q.writer_data_lifecycle.autodispose_unregistered_instances = c.autodispose;
        });
        ASSERT_NE(w, nullptr);
        write("K", "v", w);
        unregister("K", w);
        const DDS_KeyedString s = sample("K", "");
        EXPECT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w, nullptr, &s, &DDS_HANDLE_NIL),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        std::vector<DDS_InstanceStateKind> states;
        EXPECT_EQ(takeAll(reader, &states), "K=v -");
        EXPECT_EQ(states.back(), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        // A write registers the instance again, and it may be unregistered once more.
        write("K", "w", w);
        unregister("K", w);
        EXPECT_EQ(takeAll(reader), "K=w -");
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        takeAll(reader);
    }
}

// Each whole period without a write is one miss, on the offered and the
// requested side, however the checks fall; the bounds leave room for a
// slow machine.
TEST_F(InstanceLifecycleTest, EveryElapsedDeadlinePeriodIsOneMiss) {
    const DDS_Duration_t period = {0, 100000000};
    DDS_DataReader *reader = makeReader([&](DDS_DataReaderQos &q) { q.deadline.period = period; });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) { q.deadline.period = period; });
    ASSERT_NE(w, nullptr);
    write("K", "v", w);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    DDS_OfferedDeadlineMissedStatus offered{};
    ASSERT_EQ(DDS_DataWriter_get_offered_deadline_missed_status(w, &offered), DDS_RETCODE_OK);
    DDS_RequestedDeadlineMissedStatus requested{};
    ASSERT_EQ(DDS_DataReader_get_requested_deadline_missed_status(reader, &requested), DDS_RETCODE_OK);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // No more misses than whole periods passed, and no period left out
    // beyond the one a late check may not yet have counted.
    const int most = static_cast<int>(elapsed / 100) + 1;
    EXPECT_GE(offered.total_count, 12);
    EXPECT_LE(offered.total_count, std::max(16, most));
    EXPECT_GE(requested.total_count, 12);
    EXPECT_LE(requested.total_count, std::max(16, most));
}

}  // namespace
