// The hooks through which the runtime reaches the areas above it.
#include <gtest/gtest.h>

#include <vector>

#include "src/runtime/DomainParticipantGlobals.h"

namespace {

// What the hooks were called with. They get no user data of their own, so they record into the
// global g_seen. Only the first finalize hook adds to finalizedWith, whose size is thus the number
// of its calls.
struct Seen {
    int built = 0;
    REDAWorkerFactory *workerFactory = nullptr;
    std::vector<REDAWorker *> finalizedWith;
    std::vector<int> finalizeOrder;
};
Seen g_seen;

void onBuilt(REDAWorkerFactory *workerFactory, const ADVLOGWorkerFunctions *functions, OVXClock *,
             OVXOsapiThreadTssFactory *tssFactory) {
    ++g_seen.built;
    g_seen.workerFactory = workerFactory;
    EXPECT_NE(functions, nullptr);
    EXPECT_NE(tssFactory, nullptr);
}
void onFinalizeFirst(REDAWorker *worker) {
    g_seen.finalizedWith.push_back(worker);
    g_seen.finalizeOrder.push_back(1);
}
void onFinalizeSecond(REDAWorker *) { g_seen.finalizeOrder.push_back(2); }

// Constants with static storage, so the registered pointers outlive the test.
constexpr DDS_DomainParticipantGlobalsHooks kFirst = {onBuilt, onFinalizeFirst};
// Without a built hook, so building the worker factory must cope with a null entry.
constexpr DDS_DomainParticipantGlobalsHooks kSecond = {nullptr, onFinalizeSecond};

TEST(GlobalsHooks, RunWhenTheWorkerFactoryIsBuiltAndInReverseOrderWhenTheGlobalsGo) {
    // Drops a factory left by an earlier test, so that the globals start afresh.
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    g_seen = Seen{};
    ASSERT_TRUE(DDS_DomainParticipantGlobals_register_hooksI(&kFirst));
    ASSERT_TRUE(DDS_DomainParticipantGlobals_register_hooksI(&kSecond));
    ASSERT_TRUE(DDS_DomainParticipantGlobals_register_hooksI(&kFirst));  // once is enough

    // Globals without a worker factory: the hooks see no worker.
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(globals, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(g_seen.built, 0);
    EXPECT_EQ(g_seen.finalizedWith, std::vector<REDAWorker *>{nullptr});
    // Last registered runs first. Had kFirst been registered twice, a second 1 would appear.
    EXPECT_EQ(g_seen.finalizeOrder, (std::vector<int>{2, 1}));

    // With a worker factory built for a participant factory.
    g_seen = Seen{};
    // The hooks are not registered again: they must outlast the finalization above.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    // A second request must reuse the worker factory, so built stays at 1.
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    EXPECT_EQ(g_seen.built, 1);
    EXPECT_EQ(g_seen.workerFactory, DDS_DomainParticipantGlobals_get_worker_factoryI());
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_EQ(g_seen.finalizedWith.size(), 1u);
    // The hook still gets a live worker; the worker factory goes afterwards.
    EXPECT_NE(g_seen.finalizedWith[0], nullptr);
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_worker_factoryI(), nullptr);
}

}  // namespace
