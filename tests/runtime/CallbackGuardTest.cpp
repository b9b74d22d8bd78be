// The callback guard: what an operation may do while a listener callback
// runs on its thread.
#include <gtest/gtest.h>

#include "src/domain/DomainParticipantFactory.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "support/LogCapture.h"

namespace {

// The top bit alone. Read as a signed 32-bit number it is -2147483648, which is how the recursion
// message below prints it.
constexpr DDS_UnsignedLong kSampleRemoved = 0x80000000u;

// Builds what the guard judges by: the worker of the calling thread, areas at levels 10, 20 and
// 30, and two entities of which just the area is filled in. No participant or endpoint is needed,
// as the tests set and clear the callback record by hand.
class CallbackGuard : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        worker_ = DDS_DomainParticipantFactory_get_workerI(factory_);
        ASSERT_NE(worker_, nullptr);
        for (int level : {10, 20, 30}) {
            areas_.push_back(DDS_DomainParticipantFactory_create_EA(factory_, level, "GUARD_EA"));
        }
        // The callback's entity sits at the middle level, so there is an area below it and one
        // above it to try.
        callbackEntity_._ea = areaOfLevel(20);
        other_._ea = areaOfLevel(30);
    }
    void TearDown() override {
        // The areas go before the factory, since destroying them needs it. A test that creates
        // another area adds it to areas_ to have it destroyed here as well.
        for (REDAExclusiveArea *area : areas_) {
            DDS_DomainParticipantFactory_destroy_EA(factory_, area);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // The first area of the level wins. When RuleTable appends a second area of level 20, this
    // still returns the one that belongs to callbackEntity_.
    REDAExclusiveArea *areaOfLevel(int level) {
        for (REDAExclusiveArea *area : areas_) {
            if (REDAExclusiveArea_getLevel(area) == level) {
                return area;
            }
        }
        return nullptr;
    }
    // The callback record of this thread's worker, the one that the set and clear calls change.
    DDS_CallbackInfo *info() {
        return static_cast<DDS_CallbackInfo *>(
            REDAWorker_getObject(worker_, DDS_DomainParticipantGlobals_get_instanceI()->callbackInfoPerWorker.load()));
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    std::vector<REDAExclusiveArea *> areas_;
    DDS_Entity callbackEntity_{};
    DDS_Entity other_{};
};

// Each row records its callback if it has one, asks the guard once, checks answer and log, and
// clears the record again so that the next row starts idle.
TEST_F(CallbackGuard, RuleTable) {
    enum Callback { kNone, kPlain, kSampleRemovedCallback };
    enum Area { kNoArea, kCallbackArea, kLower, kSameLevel, kHigher };
    struct Row {
        const char *name;
        Callback callback;
        Area area;
        bool deletesCallbackEntity;
        bool legal;
        const char *message;
    };
    // Inside a callback an area must be the callback's own or of a strictly higher level: from 20,
    // level 30 passes, while 10 and another area of level 20 are refused. Where two rules refuse,
    // the message shows which is checked first. Without a callback even deleting the entity is
    // legal.
    const Row rows[] = {
        {"no callback runs", kNone, kNoArea, true, true, nullptr},
        {"no area inside a callback", kPlain, kNoArea, false, false, "ERROR: This operation is illegal in callback\n"},
        {"no area takes precedence over deleting", kPlain, kNoArea, true, false, "illegal in callback"},
        {"the callback's own area", kPlain, kCallbackArea, false, true, nullptr},
        {"a lower level", kPlain, kLower, false, false, "Cannot enter EA from level 20 to level 10\n"},
        {"the same level", kPlain, kSameLevel, false, false, "Cannot enter EA from level 20 to level 20\n"},
        {"a higher level", kPlain, kHigher, false, true, nullptr},
        {"deleting the callback's entity", kPlain, kHigher, true, false,
         "ERROR: Cannot delete entity within the entity's callback\n"},
        {"inside sample-removed", kSampleRemovedCallback, kHigher, false, false,
         "ERROR: Callback does not allow recursive operation\n"},
    };
    // Another area of the same level as the callback's own, which shows that being the same area
    // is what counts and not having the same level.
    REDAExclusiveArea *sameLevel = DDS_DomainParticipantFactory_create_EA(factory_, 20, "SAME_LEVEL_EA");
    areas_.push_back(sameLevel);
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    for (const Row &row : rows) {
        if (row.callback != kNone) {
            // The record belongs to the worker, so it must be set, queried and cleared with the
            // same one.
            ASSERT_TRUE(DDS_Entity_set_callback_infoI(&callbackEntity_,
                                                      row.callback == kSampleRemovedCallback ? kSampleRemoved : 1u,
                                                      row.callback == kSampleRemovedCallback, worker_))
                << row.name;
        }
        REDAExclusiveArea *area = row.area == kNoArea         ? nullptr
                                  : row.area == kCallbackArea ? callbackEntity_._ea
                                  : row.area == kLower        ? areaOfLevel(10)
                                  : row.area == kSameLevel    ? sameLevel
                                                              : areaOfLevel(30);
        // Captured from here on, so that the log holds what the query itself says and not what
        // setting the record might.
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantGlobals_is_operation_legalI(
                      globals, area, row.deletesCallbackEntity ? &callbackEntity_ : nullptr, worker_),
                  row.legal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)
            << row.name;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << row.name << ": " << log.all();
        } else {
            // The rows without a message are the legal ones, and a legal operation must log
            // nothing.
            EXPECT_EQ(log.count(), 0u) << row.name << ": " << log.all();
        }
        if (row.callback != kNone) {
            ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&callbackEntity_, worker_));
        }
    }
}

// The record keeps the outermost callback: a nested entry raises the depth and leaves entity and
// status kind alone.
TEST_F(CallbackGuard, NestedCallbacksCountDepthAndKeepTheOuterEntity) {
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&callbackEntity_, 1u, DDS_BOOLEAN_FALSE, worker_));
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&other_, 2u, DDS_BOOLEAN_FALSE, worker_));
    EXPECT_EQ(info()->depth, 2);
    EXPECT_EQ(info()->entity, &callbackEntity_);
    EXPECT_EQ(info()->statusKind, 1u);
    // Leaving the inner callback brings the depth from 2 to 1, so the outer entity must still be
    // recorded. It goes when the depth reaches 0.
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&other_, worker_));
    EXPECT_EQ(info()->entity, &callbackEntity_);
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&callbackEntity_, worker_));
    EXPECT_EQ(info()->entity, nullptr);
    EXPECT_EQ(info()->depth, 0);
}

// A forwarder whose entry is refused runs no callback and clears nothing:
// the outer sample-removed callback stays recorded, with its depth.
TEST_F(CallbackGuard, RefusedEntrySkipsTheCallbackAndKeepsTheOuterRecord) {
    // The third argument forbids recursion, so a further entry on this worker is refused until
    // this one is cleared.
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&callbackEntity_, kSampleRemoved, DDS_BOOLEAN_TRUE, worker_));
    int calls = 0;
    {
        LogCapture log;
        EXPECT_FALSE(DDS_Entity_forwardCallbackI(&other_, 4u, DDS_BOOLEAN_FALSE, worker_, [&] { ++calls; }));
        EXPECT_TRUE(
            log.contains("recursive callback detected, previous status kind: -2147483648 current status kind: 4"));
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(info()->entity, &callbackEntity_);
    // Still 1: a refused entry neither counts nor clears. If the forwarder cleared after a
    // refusal, the outer record would be lost while its callback was still running.
    EXPECT_EQ(info()->depth, 1);
    EXPECT_TRUE(info()->recursionForbidden);
    // With the outer record gone, the same forward that was refused above must now be accepted.
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&callbackEntity_, worker_));
    // An accepted entry runs the callback and leaves the record idle.
    EXPECT_TRUE(DDS_Entity_forwardCallbackI(&other_, 4u, DDS_BOOLEAN_FALSE, worker_, [&] {
        ++calls;
        EXPECT_EQ(info()->entity, &other_);
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(info()->entity, nullptr);
    EXPECT_EQ(info()->depth, 0);
}

TEST_F(CallbackGuard, WorkerOfAnotherWorkerFactoryIsOnlyWarnedAbout) {
    // A worker from a factory the globals did not build, offered to them as this thread's worker.
    REDAWorkerFactory *foreign = REDAWorkerFactory_newWithProperty("foreign", &REDA_WORKER_FACTORY_PROPERTY_DEFAULT);
    REDAWorker *stranger = REDAWorkerFactory_createWorker(foreign, "stranger");
    {
        LogCapture log;
        EXPECT_EQ(
            DDS_DomainParticipantGlobals_set_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI(), stranger),
            DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("Worker factory mismatch: worker='stranger'"));
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_get_workerI(factory_), worker_);  // unchanged
    // The stranger was not taken over, so the globals do not refer to a worker of the factory
    // deleted here.
    REDAWorkerFactory_delete(foreign);
}

}  // namespace
