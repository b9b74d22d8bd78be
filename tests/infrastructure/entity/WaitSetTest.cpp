// Wait-sets: blocking and waking, collecting conditions, arguments,
// properties and deletion.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/osapi/Heap.h"
#include "core/pres/condition/WaitSet.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_waitset.h"
#include "src/infrastructure/entity/WaitSet.h"
#include "support/LogCapture.h"

namespace {

// With a zero timeout a wait is a poll: it returns OK if something is already triggered and
// TIMEOUT otherwise.
const DDS_Duration_t kZero = {0, 0};
// Used where only a trigger may end the wait. A lost wake-up then shows as a test that hangs, not
// as a failed check.
const DDS_Duration_t kInfinite = {DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};

DDS_Condition *asCondition(DDS_GuardCondition *g) { return reinterpret_cast<DDS_Condition *>(g); }

// Returns once a thread is blocked in the wait-set's wait: it has found no
// active condition, so only a trigger from now on can wake it.
void awaitBlockedWaiter(DDS_WaitSet *ws) {
    // Spins with no limit of its own, so call it only when the waiting thread is bound to block.
    // If the wait returned at once, for example with an error, the count would not rise.
    while (PRESWaitSet_getBlockedWaiterCountI(ws->_presentation_wait_set) == 0) {
        std::this_thread::yield();
    }
}

// Each test starts with a fresh wait-set and three guard conditions that are not yet attached; a
// test that needs them calls attachAll().
class WaitSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws_ = DDS_WaitSet_new();
        ASSERT_NE(ws_, nullptr);
        for (DDS_GuardCondition *&g : guards_) {
            g = DDS_GuardCondition_new();
            ASSERT_NE(g, nullptr);
        }
    }
    // Deleting the wait-set first detaches the guards, which are then deleted on their own. No
    // thread may still be waiting here, since deletion would be refused, so tests must join their
    // waiters before they end.
    void TearDown() override {
        DDS_ConditionSeq_finalize(&seq_);
        EXPECT_EQ(DDS_WaitSet_delete(ws_), DDS_RETCODE_OK);  // detaches what is attached
        for (DDS_GuardCondition *g : guards_) {
            EXPECT_EQ(DDS_GuardCondition_delete(g), DDS_RETCODE_OK);
        }
    }
    // Attaches in index order. Several tests rely on this, because conditions are listed in the
    // order in which they were attached.
    void attachAll() {
        for (DDS_GuardCondition *g : guards_) {
            ASSERT_EQ(DDS_WaitSet_attach_condition(ws_, asCondition(g)), DDS_RETCODE_OK);
        }
    }
    DDS_WaitSet *ws_ = nullptr;
    DDS_GuardCondition *guards_[3] = {};
    // Starts empty and owning its storage, so a wait can grow it. A test that loans it a buffer
    // must take the loan back before TearDown finalizes it.
    DDS_ConditionSeq seq_ = DDS_SEQUENCE_INITIALIZER;
};

TEST_F(WaitSetTest, GuardSetFromAnotherThreadWakesTheWaitWithExactlyThatCondition) {
    attachAll();
    // Atomic because it is read while the waiter runs. result needs no such care: it is read only
    // after join().
    std::atomic<bool> returned{false};
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    std::thread waiter([&] {
        result = DDS_WaitSet_wait(ws_, &seq_, &kInfinite);
        returned = true;
    });
    // Triggering only once the waiter is blocked makes this a test of waking. An earlier trigger
    // could be found by the first check and the wait would not block at all.
    awaitBlockedWaiter(ws_);
    EXPECT_FALSE(returned.load());
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[1], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    waiter.join();
    EXPECT_TRUE(returned.load());
    ASSERT_EQ(result, DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&seq_), 1);
    EXPECT_EQ(DDS_ConditionSeq_get(&seq_, 0), asCondition(guards_[1]));
}

TEST_F(WaitSetTest, ZeroTimeoutWithNothingTriggeredTimesOutWithAnEmptyList) {
    attachAll();
    // Two stale entries are planted so that the length of 0 after the timeout shows the list being
    // cleared and not merely left empty.
    ASSERT_TRUE(DDS_ConditionSeq_set_length(&seq_, 2));  // stale content is cleared
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_TIMEOUT);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), 0);
    // A timed-out wait ends by itself: the next wait works.
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[0], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The guard is not reset by a successful wait. It stays triggered for the rest of the test, so
    // the results below change with the mask alone.
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), 1);
    // A masked condition neither wakes the wait-set nor is listed.
    ASSERT_EQ(DDS_WaitSet_mask_condition(ws_, asCondition(guards_[0]), DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_TIMEOUT);
    ASSERT_EQ(DDS_WaitSet_mask_condition(ws_, asCondition(guards_[0]), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // Unmasking is enough to make the condition count again; no new trigger is set.
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_OK);
}

TEST_F(WaitSetTest, LoanedSequenceTooSmallKeepsTheFirstConditionAndReportsOutOfResources) {
    attachAll();
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[0], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[2], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_Condition *buffer[1] = {nullptr};
    // A loan of length 0 and maximum 1 fixes the capacity, since a sequence cannot grow a buffer
    // it does not own. Two guards are triggered, so the second has no place.
    ASSERT_TRUE(DDS_ConditionSeq_loan_contiguous(&seq_, buffer, 0, 1));
    LogCapture log;
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_TRUE(log.contains("sequence out of space"));
    ASSERT_EQ(DDS_ConditionSeq_get_length(&seq_), 1);
    EXPECT_EQ(buffer[0], asCondition(guards_[0]));
    // Ends the loan so the next wait can allocate room for both conditions, and so seq_ no longer
    // points at a local array when TearDown finalizes it.
    ASSERT_TRUE(DDS_ConditionSeq_unloan(&seq_));
    // The failed collection still ended the wait.
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &seq_, &kZero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), 2);
}

TEST_F(WaitSetTest, OwnedSequenceGrowsToHoldEveryAttachedCondition) {
    attachAll();
    // Attaching again changes nothing.
    ASSERT_EQ(DDS_WaitSet_attach_condition(ws_, asCondition(guards_[0])), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_get_conditions(ws_, &seq_), DDS_RETCODE_OK);
    // The maximum is three, not four: the repeated attach of the first guard added no entry.
    EXPECT_EQ(DDS_ConditionSeq_get_maximum(&seq_), 3);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&seq_), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_ConditionSeq_get(&seq_, i), asCondition(guards_[i]));
    }
    ASSERT_EQ(DDS_WaitSet_detach_condition(ws_, asCondition(guards_[1])), DDS_RETCODE_OK);
    // Detaching is stricter than attaching: repeating an attach is accepted, but a condition that
    // is no longer attached cannot be detached again.
    EXPECT_EQ(DDS_WaitSet_detach_condition(ws_, asCondition(guards_[1])), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_WaitSet_get_conditions(ws_, &seq_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), 2);
}

TEST_F(WaitSetTest, BadArgumentsAreNamedAndLeaveTheSequenceEmpty) {
    attachAll();
    struct Case {
        DDS_WaitSet *ws;
        DDS_ConditionSeq *seq;
        const DDS_Duration_t *timeout;
        const char *name;
    };
    const DDS_Duration_t negative = {-1, 0};
    // Each row has one argument at fault except the second, where both the null sequence and the
    // negative timeout are bad; the message must name the sequence, which fixes the order of the
    // checks.
    const Case cases[] = {
        {nullptr, &seq_, &kZero, "self"},
        {ws_, nullptr, &negative, "active_conditions"},  // checked before the timeout
        {ws_, &seq_, nullptr, "timeout"},
        {ws_, &seq_, &negative, "timeout"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // Planted so that clearing can be seen. Even the call with a null wait-set empties the
        // sequence; only in the row that passes no sequence does seq_ keep its length of 1.
        ASSERT_TRUE(DDS_ConditionSeq_set_length(&seq_, 1));
        EXPECT_EQ(DDS_WaitSet_wait(c.ws, c.seq, c.timeout), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(std::string("Bad parameter: ") + c.name)) << log.all();
        EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), c.seq != nullptr ? 0 : 1);
    }
    LogCapture log;
    EXPECT_EQ(DDS_WaitSet_attach_condition(ws_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_WaitSet_detach_condition(nullptr, asCondition(guards_[0])), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_WaitSet_get_conditions(ws_, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_WaitSet_new_ex(nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: cond"));
    EXPECT_TRUE(log.contains("Bad parameter: attached_conditions"));
    // The capture spans all four calls above, so another call added to this block that logs the
    // same text changes the count.
    EXPECT_EQ(log.count("Bad parameter: self"), 2u);
}

TEST_F(WaitSetTest, OneConditionWakesEveryWaitSetItIsAttachedTo) {
    DDS_WaitSet *second = DDS_WaitSet_new();
    ASSERT_NE(second, nullptr);
    DDS_Condition *c = asCondition(guards_[0]);
    ASSERT_EQ(DDS_WaitSet_attach_condition(ws_, c), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_attach_condition(second, c), DDS_RETCODE_OK);
    // Preset to an error so that a thread which stored nothing cannot pass. Each thread writes its
    // own element, and both are read after the joins.
    DDS_ReturnCode_t results[2] = {DDS_RETCODE_ERROR, DDS_RETCODE_ERROR};
    DDS_ConditionSeq secondSeq = DDS_SEQUENCE_INITIALIZER;
    std::thread a([&] { results[0] = DDS_WaitSet_wait(ws_, &seq_, &kInfinite); });
    std::thread b([&] { results[1] = DDS_WaitSet_wait(second, &secondSeq, &kInfinite); });
    // Both threads must be blocked before the guard is set, so that the one trigger has two
    // waiters to wake.
    awaitBlockedWaiter(ws_);
    awaitBlockedWaiter(second);
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[0], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    a.join();
    b.join();
    EXPECT_EQ(results[0], DDS_RETCODE_OK);
    EXPECT_EQ(results[1], DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get(&secondSeq, 0), c);
    DDS_ConditionSeq_finalize(&secondSeq);
    // Deleting a wait-set detaches its conditions; the other keeps its own.
    ASSERT_EQ(DDS_WaitSet_delete(second), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_get_conditions(ws_, &seq_), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq_), 1);
}

// Deleting a wait-set in which another thread waits is refused, and the
// wait-set stays whole: the waiting thread is still woken and returns.
TEST_F(WaitSetTest, DeletionWhileAnotherThreadWaitsIsRefusedAndKeepsTheWaitSet) {
    // The deletion is attempted while the waiter is known to be blocked, and the guard set later
    // shows that the refusal detached nothing: the thread still wakes with that condition.
    attachAll();
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    std::thread waiter([&] { result = DDS_WaitSet_wait(ws_, &seq_, &kInfinite); });
    awaitBlockedWaiter(ws_);
    // One waiter at a time: a second wait is refused.
    DDS_ConditionSeq probe = DDS_SEQUENCE_INITIALIZER;
    // Uses its own sequence because the blocked thread is working with seq_. The refusal is
    // PRECONDITION_NOT_MET and not TIMEOUT, so the call is turned away before any waiting.
    EXPECT_EQ(DDS_WaitSet_wait(ws_, &probe, &kZero), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_ConditionSeq_finalize(&probe);
    {
        LogCapture log;
        EXPECT_EQ(DDS_WaitSet_delete(ws_), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("WaitSet delete"));
    }
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[2], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    waiter.join();
    EXPECT_EQ(result, DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&seq_), 1);
    EXPECT_EQ(DDS_ConditionSeq_get(&seq_, 0), asCondition(guards_[2]));
}

// With max_event_count 2 one triggered condition does not end the wait;
// the second trigger does, and both conditions are listed.
TEST_F(WaitSetTest, WaitEndsOnceMaxEventCountEventsHaveCome) {
    attachAll();
    // The infinite delay matters: with a finite one, the wait could also end on time after the
    // first event, and the count alone would not be tested.
    const DDS_WaitSetProperty twoEvents = {2, DDS_DURATION_INFINITE};
    ASSERT_EQ(DDS_WaitSet_set_property(ws_, &twoEvents), DDS_RETCODE_OK);
    // Set before the wait starts, so this event is found on entry and the thread has to block for
    // the second one.
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[0], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    std::atomic<bool> done{false};
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    std::thread waiter([&] {
        result = DDS_WaitSet_wait(ws_, &seq_, &kInfinite);
        done = true;
    });
    // The wait blocks with one event counted.
    awaitBlockedWaiter(ws_);
    EXPECT_FALSE(done.load()) << "the wait ended after one event";
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[2], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    waiter.join();
    ASSERT_EQ(result, DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&seq_), 2);
    // Listed in the order of attachment: first and third guard, without the second, which was not
    // triggered.
    EXPECT_EQ(DDS_ConditionSeq_get(&seq_, 0), asCondition(guards_[0]));
    EXPECT_EQ(DDS_ConditionSeq_get(&seq_, 1), asCondition(guards_[2]));
}

// The asynchronous dispatchers wait, iterate the active conditions and end
// the wait themselves; until then the wait-set admits no other wait.
TEST_F(WaitSetTest, InternalWaitIterateAndEnd) {
    attachAll();
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(guards_[1], DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // Unlike DDS_WaitSet_wait, this call leaves the wait open when it succeeds. Each success must
    // be paired with DDS_WaitSet_end_waitI.
    ASSERT_EQ(DDS_WaitSet_waitI(ws_, &seq_, &kZero), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_start_conditions_iteratorI(ws_, DDS_BOOLEAN_TRUE), 1);
    EXPECT_EQ(DDS_WaitSet_get_next_conditionI(ws_, DDS_BOOLEAN_TRUE), asCondition(guards_[1]));
    EXPECT_EQ(DDS_WaitSet_get_next_conditionI(ws_, DDS_BOOLEAN_TRUE), nullptr);
    DDS_WaitSet_end_conditions_iteratorI(ws_);
    // Ending the iterator does not end the wait, so a new one is still refused here, although the
    // guard is triggered and would satisfy it.
    EXPECT_EQ(DDS_WaitSet_waitI(ws_, &seq_, &kZero), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_WaitSet_end_waitI(ws_);
    EXPECT_EQ(DDS_WaitSet_waitI(ws_, &seq_, &kZero), DDS_RETCODE_OK);
    DDS_WaitSet_end_waitI(ws_);
    // With FALSE the iterator covers all three attached conditions; with TRUE it covered only the
    // one that was triggered. It can also be used when no wait is open.
    ASSERT_EQ(DDS_WaitSet_start_conditions_iteratorI(ws_, DDS_BOOLEAN_FALSE), 3);
    DDS_WaitSet_end_conditions_iteratorI(ws_);
}

TEST(WaitSetProperty, PropertyIsSetReadAndCompared) {
    DDS_WaitSet *ws = DDS_WaitSet_new();
    ASSERT_NE(ws, nullptr);
    DDS_WaitSetProperty p = DDS_WaitSetProperty_INITIALIZER;
    ASSERT_EQ(DDS_WaitSet_get_property(ws, &p), DDS_RETCODE_OK);
    // A new wait-set returns after a single event and puts no limit on the delay.
    EXPECT_EQ(p.max_event_count, 1);
    EXPECT_EQ(DDS_Duration_compare(&p.max_event_delay, &DDS_DURATION_INFINITE), 0);
    const DDS_WaitSetProperty wanted = {4, {2, 500000000}};
    ASSERT_EQ(DDS_WaitSet_set_property(ws, &wanted), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_get_property(ws, &p), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_WaitSetProperty_is_equal(&p, &wanted));
    {
        LogCapture log;
        const DDS_WaitSetProperty zeroCount = {0, {1, 0}};
        // The count must be at least 1. The property is checked in the same way when a wait-set is
        // created from it, which then gives null.
        EXPECT_EQ(DDS_WaitSet_set_property(ws, &zeroCount), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("Bad parameter: property.max_event_count"));
        EXPECT_EQ(DDS_WaitSet_new_ex(&zeroCount), nullptr);
    }
    EXPECT_EQ(DDS_WaitSet_delete(ws), DDS_RETCODE_OK);

    struct Row {
        DDS_WaitSetProperty left, right;
        bool equal;
    };
    // An infinite delay has several spellings: seconds of 0x7fffffff, or nanoseconds of 0x7fffffff
    // or 0xffffffff with any seconds shown here. So {5, 0x7fffffff} equals {0x7fffffff, 0}, while
    // finite delays differ by a single nanosecond.
    const Row rows[] = {
        {{1, {0x7fffffff, 0}}, {1, {5, 0x7fffffff}}, true},  // both infinite
        {{1, {1, 0}}, {1, {1, 1}}, false},
        {{1, {1, 0}}, {1, {1, 0}}, true},
        {{1, {1, 0}}, {2, {1, 0}}, false},
        {{1, {1, 0xffffffffu}}, {1, {0x7fffffff, 0}}, true},
        {{1, {1, 0}}, {1, {0x7fffffff, 0}}, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DDS_WaitSetProperty_is_equal(&row.left, &row.right) != 0, row.equal);
    }
}

TEST(WaitSetProperty, SaveWritesWhatDiffersFromTheBase) {
    const DDS_WaitSetProperty defaults = DDS_WaitSetProperty_INITIALIZER;
    char buffer[512];
    OVXXMLSaveContext context;
    ASSERT_TRUE(OVXXMLSaveContext_initialize(&context, buffer, sizeof buffer));
    // Without a base to compare with, everything is written, defaults included, and infinite
    // values appear as symbolic names.
    DDS_WaitSetProperty_save(&defaults, nullptr, &context);
    EXPECT_STREQ(buffer,
                 "<wait_set>\n"
                 "    <max_event_count>1</max_event_count>\n"
                 "    <max_event_delay>\n"
                 "        <sec>DURATION_INFINITE_SEC</sec>\n"
                 "        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
                 "    </max_event_delay>\n"
                 "</wait_set>\n");
    OVXXMLSaveContext_finalize(&context);

    ASSERT_TRUE(OVXXMLSaveContext_initialize(&context, buffer, sizeof buffer));
    DDS_WaitSetProperty_save(&defaults, &defaults, &context);
    // When nothing differs, not even the enclosing element is written. The context is therefore
    // still empty, and the next save can be compared from the start of the buffer.
    EXPECT_EQ(context.length, 0u);
    const DDS_WaitSetProperty changed = {3, DDS_DURATION_INFINITE};
    // Only the count differs from the base, 3 against 1, so the equal delay is left out.
    DDS_WaitSetProperty_save(&changed, &defaults, &context);
    EXPECT_STREQ(buffer, "<wait_set>\n    <max_event_count>3</max_event_count>\n</wait_set>\n");
    OVXXMLSaveContext_finalize(&context);
}

// A wait-set outlives the factory: the globals it holds stay until it is
// deleted, and a new factory can be made meanwhile.
TEST(WaitSetLifecycle, WaitSetKeepsWorkingAfterTheFactoryIsFinalized) {
    DDS_WaitSet *ws = DDS_WaitSet_new();
    DDS_GuardCondition *g = DDS_GuardCondition_new();
    ASSERT_NE(ws, nullptr);
    ASSERT_NE(g, nullptr);
    // Finalizing succeeds although the wait-set and the guard still exist. Attaching, triggering
    // and waiting below then all run without a factory.
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_WaitSet_attach_condition(ws, asCondition(g)), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_GuardCondition_set_trigger_value(g, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_ConditionSeq seq = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_WaitSet_wait(ws, &seq, &kZero), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ConditionSeq_get_length(&seq), 1);
    DDS_ConditionSeq_finalize(&seq);
    EXPECT_EQ(DDS_WaitSet_delete(ws), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_GuardCondition_delete(g), DDS_RETCODE_OK);
    EXPECT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    // Removes the factory that the line above had just created, so that the last call meets the
    // case of no factory and must succeed as well.
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);  // none left
}

TEST(WaitSetLifecycle, EmbeddedWaitSetIsInitializedAndFinalizedInPlace) {
    // The storage belongs to the test, so it is set up with initialize and taken down with
    // finalizeI; DDS_WaitSet_new and DDS_WaitSet_delete are for wait-sets on the heap.
    DDS_WaitSet embedded{};
    EXPECT_EQ(DDS_WaitSet_sizeof(), static_cast<DDS_Long>(sizeof(DDS_WaitSet)));
    ASSERT_EQ(DDS_WaitSet_initialize(&embedded), DDS_RETCODE_OK);
    DDS_ConditionSeq seq = DDS_SEQUENCE_INITIALIZER;
    // With no conditions attached the wait is still legal and simply times out.
    EXPECT_EQ(DDS_WaitSet_wait(&embedded, &seq, &kZero), DDS_RETCODE_TIMEOUT);
    EXPECT_EQ(DDS_WaitSet_finalizeI(&embedded, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    LogCapture log;
    EXPECT_EQ(DDS_WaitSet_finalizeI(&embedded, DDS_BOOLEAN_TRUE), DDS_RETCODE_ERROR);  // no longer initialized
    EXPECT_TRUE(log.contains("Failed to get factory"));
}

}  // namespace
