// Conditions: the status-mask translation, counting and guard conditions,
// handlers, the read-condition accessors, and failed creations.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <atomic>
#include <functional>
#include <thread>

#include "core/osapi/Heap.h"
#include "core/pres/condition/StatusKind.h"
#include "dds_c/dds_c_waitset.h"
#include "src/infrastructure/entity/Condition.h"
#include "support/LogCapture.h"

namespace {

// Checks conditions through the C interface and, where needed, against the core objects beneath
// them. The mask, counting and read-condition tests walk tables of inputs and expected results,
// while the handler tests take a guard condition through setting a handler, triggering and
// dispatching. Failures are judged by the return code together with the logged text, caught by a
// LogCapture opened around the calls concerned. The last test makes heap allocations fail at
// successive points and compares the number of live blocks. Conditions are detached from their
// wait-set before they are deleted.
TEST(StatusMask, EveryStatusMapsToItsNamedCoreBitAndBack) {
    struct Row {
        DDS_StatusMask dds;
        std::uint32_t core;
    };
    // A status the translation knows but this table lacks makes the checks on the complements
    // below fail, since its bit would then map to something other than 0. Adding a status
    // therefore means adding a row.
    const Row rows[] = {
        {DDS_INCONSISTENT_TOPIC_STATUS, PRES_STATUS_INCONSISTENT_TOPIC},
        {DDS_OFFERED_DEADLINE_MISSED_STATUS, PRES_STATUS_OFFERED_DEADLINE_MISSED},
        {DDS_REQUESTED_DEADLINE_MISSED_STATUS, PRES_STATUS_REQUESTED_DEADLINE_MISSED},
        {DDS_OFFERED_INCOMPATIBLE_QOS_STATUS, PRES_STATUS_OFFERED_INCOMPATIBLE_QOS},
        {DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS, PRES_STATUS_REQUESTED_INCOMPATIBLE_QOS},
        {DDS_SAMPLE_LOST_STATUS, PRES_STATUS_SAMPLE_LOST},
        {DDS_SAMPLE_REJECTED_STATUS, PRES_STATUS_SAMPLE_REJECTED},
        {DDS_DATA_ON_READERS_STATUS, PRES_STATUS_DATA_ON_READERS},
        {DDS_DATA_AVAILABLE_STATUS, PRES_STATUS_DATA_AVAILABLE},
        {DDS_LIVELINESS_LOST_STATUS, PRES_STATUS_LIVELINESS_LOST},
        {DDS_LIVELINESS_CHANGED_STATUS, PRES_STATUS_LIVELINESS_CHANGED},
        {DDS_PUBLICATION_MATCHED_STATUS, PRES_STATUS_PUBLICATION_MATCHED},
        {DDS_SUBSCRIPTION_MATCHED_STATUS, PRES_STATUS_SUBSCRIPTION_MATCHED},
        {DDS_DATA_WRITER_EMPTY_VIRTUAL_WRITER_STATUS, PRES_STATUS_DATA_WRITER_EMPTY_VIRTUAL_WRITER},
        {DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS, PRES_STATUS_INVALID_LOCAL_ADVANCE_NOTICE},
        {DDS_SERVICE_REQUEST_ACCEPTED_STATUS, PRES_STATUS_SERVICE_REQUEST_ACCEPTED},
        {DDS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT_STATUS, PRES_STATUS_DATA_WRITER_APPLICATION_ACKNOWLEDGMENT},
        {DDS_DATA_WRITER_INSTANCE_REPLACED_STATUS, PRES_STATUS_DATA_WRITER_INSTANCE_REPLACED},
        {DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS, PRES_STATUS_RELIABLE_WRITER_CACHE_CHANGED},
        {DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS, PRES_STATUS_RELIABLE_READER_ACTIVITY_CHANGED},
        {DDS_WRITER_SERVICE_CALLBACKS_STATUS_BIT, PRES_STATUS_WRITER_SERVICE_CALLBACKS},
        {DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS, PRES_STATUS_DATA_WRITER_SAMPLE_REMOVED},
    };
    // The unions of the bits seen so far; they serve to find duplicates in the loop and as the
    // full masks after it.
    DDS_StatusMask allDds = 0;
    std::uint32_t allCore = 0;
    for (const Row &row : rows) {
        EXPECT_EQ(DDS_StatusMask_get_presentation_maskI(row.dds), row.core) << std::hex << row.dds;
        EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(row.core), row.dds) << std::hex << row.core;
        // One bit each side, and no bit named twice.
        EXPECT_EQ(std::popcount(row.dds), 1) << std::hex << row.dds;
        EXPECT_EQ(std::popcount(row.core), 1) << std::hex << row.core;
        // Has to run before the row is added to the unions, or each row would collide with itself.
        EXPECT_EQ(allDds & row.dds, 0u) << std::hex << row.dds;
        EXPECT_EQ(allCore & row.core, 0u) << std::hex << row.core;
        allDds |= row.dds;
        allCore |= row.core;
    }
    // Masks of several bits map bit by bit.
    EXPECT_EQ(
        DDS_StatusMask_get_presentation_maskI(DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS | DDS_INCONSISTENT_TOPIC_STATUS),
        PRES_STATUS_DATA_WRITER_SAMPLE_REMOVED | PRES_STATUS_INCONSISTENT_TOPIC);
    // Translating the union in one call shows that the bits do not disturb one another.
    EXPECT_EQ(DDS_StatusMask_get_presentation_maskI(allDds), allCore);
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(allCore), allDds);
    // Bits without a counterpart are dropped both ways.
    EXPECT_EQ(DDS_StatusMask_get_presentation_maskI(~allDds), 0u);
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(~allCore), 0u);
    // With every bit set, the known ones come through and the rest vanish, so unknown bits do not
    // cause the whole mask to be rejected.
    EXPECT_EQ(DDS_StatusMask_get_presentation_maskI(0xffffffffu), allCore);
    EXPECT_EQ(DDS_StatusMask_from_presentation_maskI(0xffffffffu), allDds);
}

TEST(CountingCondition, TriggerFollowsTheCountAndTheCountNeverWraps) {
    DDS_CountingCondition *c = DDS_CountingCondition_new();
    ASSERT_NE(c, nullptr);
    // The general condition functions take the counting condition through this cast, so the
    // trigger value is read from the same object whose count changes.
    DDS_Condition *asCondition = reinterpret_cast<DDS_Condition *>(c);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(asCondition));
    enum Op { INC, DEC };
    struct Step {
        Op op;
        DDS_Long n;
        DDS_ReturnCode_t result;
        DDS_Long count;
        bool trigger;
    };
    // The steps run in order on one condition, so a row's count builds on the row before it. From
    // 3, taking 1 leaves 2, and taking 5 from 2 stops at 0 instead of going negative. Negative
    // amounts are refused and leave the count alone. At INT_MAX, adding 1 is refused and the count
    // stays INT_MAX. Moving or inserting a row changes the expected values after it.
    const Step steps[] = {
        {INC, 0, DDS_RETCODE_OK, 0, false},
        {INC, 3, DDS_RETCODE_OK, 3, true},
        {DEC, 1, DDS_RETCODE_OK, 2, true},
        {DEC, 5, DDS_RETCODE_OK, 0, false},
        {DEC, 2, DDS_RETCODE_OK, 0, false},
        {INC, -1, DDS_RETCODE_BAD_PARAMETER, 0, false},
        {DEC, -1, DDS_RETCODE_BAD_PARAMETER, 0, false},
        {INC, INT_MAX, DDS_RETCODE_OK, INT_MAX, true},
        {INC, 1, DDS_RETCODE_BAD_PARAMETER, INT_MAX, true},
        {DEC, INT_MAX, DDS_RETCODE_OK, 0, false},
    };
    int i = 0;
    for (const Step &step : steps) {
        // A fresh capture for each step, so a message from an earlier refusal cannot satisfy a
        // later check.
        LogCapture log;
        const DDS_ReturnCode_t rc =
            step.op == INC ? DDS_CountingCondition_increment(c, step.n) : DDS_CountingCondition_decrement(c, step.n);
        EXPECT_EQ(rc, step.result) << "step " << i;
        EXPECT_EQ(DDS_CountingCondition_get_count(c), step.count) << "step " << i;
        EXPECT_EQ(DDS_Condition_get_trigger_value(asCondition) != 0, step.trigger) << "step " << i;
        // A negative amount and an overflowing one are both reported against the count parameter.
        if (rc == DDS_RETCODE_BAD_PARAMETER) {
            EXPECT_TRUE(log.contains("Bad parameter: count")) << "step " << i;
        }
        ++i;
    }
    LogCapture log;
    EXPECT_EQ(DDS_CountingCondition_increment(nullptr, 1), DDS_RETCODE_BAD_PARAMETER);
    // A null condition is reported as self, which tells it apart from a bad count.
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    EXPECT_EQ(DDS_CountingCondition_delete(c), DDS_RETCODE_OK);
}

// Doubles as the handler data: the test passes its address to the condition, and recordDispatch
// stores the pointer it received so the two can be compared.
struct Dispatched {
    int calls = 0;
    void *data = nullptr;
    DDS_Condition *condition = nullptr;
};

void recordDispatch(void *data, DDS_Condition *condition) {
    auto *d = static_cast<Dispatched *>(data);
    ++d->calls;
    d->data = data;
    d->condition = condition;
}

TEST(ConditionHandler, DefaultIsTheNoOpAndDispatchCallsOnlyWhenTriggered) {
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(guard, nullptr);
    DDS_Condition *c = reinterpret_cast<DDS_Condition *>(guard);
    DDS_ConditionHandler h = DDS_Condition_get_handler(c);
    EXPECT_EQ(h.handler_data, nullptr);
    // A new condition already has a callable handler, so its function pointer is not null even
    // before one is set.
    EXPECT_EQ(h.on_condition_triggered, &DDS_NoOpConditionHandler_onConditionTriggered);

    Dispatched d;
    const DDS_ConditionHandler mine{&d, recordDispatch};
    ASSERT_EQ(DDS_Condition_set_handler(c, &mine), DDS_RETCODE_OK);
    h = DDS_Condition_get_handler(c);
    EXPECT_EQ(h.handler_data, &d);
    // The trigger value is still false, so the handler must not run.
    DDS_Condition_dispatch(c);
    EXPECT_EQ(d.calls, 0);
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The same call now reaches the handler once, with the data pointer it was registered with and
    // the condition that was dispatched.
    DDS_Condition_dispatch(c);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.data, &d);
    EXPECT_EQ(d.condition, c);

    // Null as the handler means going back to the no-op. It also takes the address of the local d
    // out of the condition before d goes away.
    ASSERT_EQ(DDS_Condition_set_handler(c, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Condition_get_handler(c).on_condition_triggered, &DDS_NoOpConditionHandler_onConditionTriggered);
    {
        LogCapture log;
        h = DDS_Condition_get_handler(nullptr);
        // For a null condition the returned handler has a null function, unlike the no-op of a
        // real condition, so a caller must not call it unchecked.
        EXPECT_EQ(h.on_condition_triggered, nullptr);
        EXPECT_EQ(DDS_Condition_set_handler(nullptr, &mine), DDS_RETCODE_BAD_PARAMETER);
        // Both calls on null, the getter as well as the setter, have to log the message.
        EXPECT_EQ(log.count("Bad parameter: self"), 2u);
    }
    EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_OK);
}

// A wait-set thread dispatches while the application replaces the handler:
// every dispatch calls one whole handler, old or new (a torn pair would
// call one handler with the other's data).
TEST(ConditionHandler, ReplacingTheHandlerDuringDispatchesCallsOneWholeHandler) {
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    ASSERT_NE(guard, nullptr);
    DDS_Condition *c = reinterpret_cast<DDS_Condition *>(guard);
    // Stays true for the whole test, so each dispatch has to call a handler and the calls can be
    // counted exactly.
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The counters are static because the handlers are plain function pointers: a lambda converts
    // to one only without captures, and statics can be used without capturing.
    static std::atomic<int> torn{0};
    static std::atomic<int> calls{0};
    struct Tag {
        int id;
    };
    static Tag tags[2] = {{0}, {1}};
    // Expects the tag with id 0, while the second handler expects id 1. A function paired with the
    // other handler's data sees the wrong id and adds to torn.
    auto first = [](void *data, DDS_Condition *) {
        calls.fetch_add(1);
        if (static_cast<Tag *>(data)->id != 0)
            torn.fetch_add(1);
    };
    auto second = [](void *data, DDS_Condition *) {
        calls.fetch_add(1);
        if (static_cast<Tag *>(data)->id != 1)
            torn.fetch_add(1);
    };
    const DDS_ConditionHandler handlers[2] = {{&tags[0], first}, {&tags[1], second}};
    // Installed before the dispatcher starts; otherwise early dispatches could reach the no-op
    // handler and the total would fall short of kRounds.
    ASSERT_EQ(DDS_Condition_set_handler(c, &handlers[0]), DDS_RETCODE_OK);
    constexpr int kRounds = 2000;
    std::thread dispatcher([&] {
        for (int i = 0; i < kRounds; ++i) {
            DDS_Condition_dispatch(c);
        }
    });
    // Alternates between the two pairs while the other thread dispatches. The loops are not
    // synchronised with each other, so the many rounds are what make overlaps likely.
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(DDS_Condition_set_handler(c, &handlers[i % 2]), DDS_RETCODE_OK);
    }
    // The dispatcher uses c through its capture, so it has to finish before the totals are read
    // and the condition is deleted.
    dispatcher.join();
    // Exactly 2000 calls: a replacement neither loses a dispatch nor causes a second one.
    EXPECT_EQ(calls.load(), kRounds);
    EXPECT_EQ(torn.load(), 0);
    ASSERT_EQ(DDS_Condition_set_handler(c, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_OK);
}

TEST(GuardCondition, NullIsNamedAsTheGuardCondition) {
    LogCapture log;
    EXPECT_EQ(DDS_GuardCondition_delete(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_GuardCondition_set_trigger_value(nullptr, DDS_BOOLEAN_TRUE), DDS_RETCODE_BAD_PARAMETER);
    // The guard functions report null under the name Guard Condition, not as self like the general
    // condition functions.
    EXPECT_EQ(log.count("Bad parameter: Guard Condition"), 2u);
}

TEST(GuardCondition, DeletionIsRefusedWhileAttached) {
    DDS_GuardCondition *guard = DDS_GuardCondition_new();
    DDS_WaitSet *ws = DDS_WaitSet_new();
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(ws, nullptr);
    DDS_Condition *c = reinterpret_cast<DDS_Condition *>(guard);
    ASSERT_EQ(DDS_WaitSet_attach_condition(ws, c), DDS_RETCODE_OK);
    {
        LogCapture log;
        // The refusal must leave both the guard and its attachment untouched, which the steps
        // after it rely on.
        EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("PRESGuardCondition"));
    }
    // Still whole: it triggers the wait-set it is attached to.
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guard, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    // A zero timeout keeps the wait from blocking: it succeeds because the guard is already
    // triggered.
    const DDS_Duration_t zero = {0, 0};
    ASSERT_EQ(DDS_WaitSet_wait(ws, &active, &zero), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    // The wait-set hands back the very pointer that was attached, so callers can compare
    // addresses.
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), c);
    // Detaching removes what blocked the first deletion, so the same call now succeeds.
    ASSERT_EQ(DDS_WaitSet_detach_condition(ws, c), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_GuardCondition_delete(guard), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_delete(ws), DDS_RETCODE_OK);
    DDS_ConditionSeq_finalize(&active);
}

TEST(ReadCondition, MasksComeFromTheCoreConditionWithAnyAs0xffff) {
    struct Case {
        bool index;
        std::int32_t sample, view, instance, stream;
        DDS_UnsignedLong expectSample, expectView, expectInstance, expectStream;
    };
    // A core mask of -1 stands for any and comes back as 0xffff. Bits beyond the known states are
    // dropped: in the first row sample 0x7 comes back as 0x3 and instance 0xf as 0x7. In the last
    // row the stream kind 0x1 is passed in but 0xffff comes out, because of the index flag.
    const Case cases[] = {
        {false, 0x7, -1, 0xf, 0x2, 0x3, 0xffff, 0x7, 0x2},
        {false, -1, 0x1, -1, -1, 0xffff, 0x1, 0xffff, 0xffff},
        {true, 0x2, 0x2, 0x4, 0x1, 0x2, 0x2, 0x4, 0xffff},  // an index condition has any stream kind
    };
    int reader = 0;
    for (const Case &c : cases) {
        PRESPsReadCondition *core =
            PRESPsReadCondition_new(nullptr, nullptr, c.index, c.sample, c.view, c.instance, c.stream, nullptr);
        ASSERT_NE(core, nullptr);
        // Built by hand so that the accessors can be tested without a reader. They receive it cast
        // to a read condition, so they may touch nothing beyond this head.
        DDS_ReadConditionHead head{};
        head._as_condition._presentation_condition = core;
        head._reader = reinterpret_cast<DDS_DataReader *>(&reader);
        auto *rc = reinterpret_cast<DDS_ReadCondition *>(&head);
        EXPECT_EQ(DDS_ReadCondition_get_datareader(rc), head._reader);
        EXPECT_EQ(DDS_ReadCondition_get_sample_state_mask(rc), c.expectSample);
        EXPECT_EQ(DDS_ReadCondition_get_view_state_mask(rc), c.expectView);
        EXPECT_EQ(DDS_ReadCondition_get_instance_state_mask(rc), c.expectInstance);
        EXPECT_EQ(DDS_ReadCondition_get_stream_kind_mask(rc), c.expectStream);
        // The test made the core condition itself and the head is a local, so the core is deleted
        // directly and not through the read condition.
        PRESPsReadCondition_delete(core, nullptr);
    }
}

// Every allocation of a creation may fail: the creation then answers NULL
// and leaves no block behind.
TEST(ConditionCreation, EveryFailedAllocationLeavesNothingBehind) {
    // Hides the object types behind void pointers, so one loop can run the same failure check on
    // each kind.
    struct Kind {
        const char *name;
        std::function<void *()> create;
        std::function<DDS_ReturnCode_t(void *)> destroy;
    };
    const Kind kinds[] = {
        {"guard", [] { return static_cast<void *>(DDS_GuardCondition_new()); },
         [](void *p) { return DDS_GuardCondition_delete(static_cast<DDS_GuardCondition *>(p)); }},
        {"counting", [] { return static_cast<void *>(DDS_CountingCondition_new()); },
         [](void *p) { return DDS_CountingCondition_delete(static_cast<DDS_CountingCondition *>(p)); }},
        {"wait-set", [] { return static_cast<void *>(DDS_WaitSet_new()); },
         [](void *p) { return DDS_WaitSet_delete(static_cast<DDS_WaitSet *>(p)); }},
    };
    for (const Kind &kind : kinds) {
        // Warm up: the factory, the worker factory and this thread's worker
        // exist from here on.
        ASSERT_EQ(kind.destroy(kind.create()), DDS_RETCODE_OK);
        // Taken after the warm-up, so blocks that outlive the first creation count as part of the
        // baseline and not as leaks.
        const std::size_t baseline = OVXOsapiHeap_getLiveBlockCount();
        bool created = false;
        // Each round lets the creation get further before an allocation fails, until one round
        // completes it and ends the loop. The limit of 20 keeps the loop finite if creation goes
        // on failing.
        for (long n = 1; n < 20 && !created; ++n) {
            LogCapture log;
            OVXOsapiHeap_failAfter(n);
            void *object = kind.create();
            // Switched off straight after the creation, so that deleting the object and checking
            // the log run with a working heap.
            OVXOsapiHeap_failAfter(0);
            if (object != nullptr) {
                created = true;
                EXPECT_EQ(kind.destroy(object), DDS_RETCODE_OK);
            } else {
                EXPECT_GT(log.count(), 0u) << kind.name << " failure " << n << " is logged";
            }
            // Holds for both outcomes: after a failed creation has undone its partial work, and
            // after a finished object has been deleted.
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << kind.name << " failure " << n;
        }
        // Shows that the loop ended because a creation got through, so the failure points before
        // it were covered and not cut off by the limit.
        EXPECT_TRUE(created) << kind.name;
    }
}

}  // namespace
