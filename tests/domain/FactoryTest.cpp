// The factory singleton and the participant globals it holds.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "support/LogCapture.h"

namespace {

// Every allocation of the first get_instance may fail: no factory and no
// globals are left, and the next call builds them afresh.
TEST(ParticipantFactory, FailedCreationLeavesNothingAndIsRetried) {
    // Finalizing first, which succeeds even with no factory, ensures that the calls below really
    // create one. The block baseline is taken only afterwards, so that a leftover factory is not
    // counted in it.
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    const std::size_t baseline = OVXOsapiHeap_getLiveBlockCount();
    DDS_DomainParticipantFactory *factory = nullptr;
    // Each pass makes the n-th allocation fail, and the loop ends with the first creation that
    // succeeds. If five allocations were needed and each was essential, n from 1 to 5 would fail
    // and n = 6 succeed. The bound of 20 stops a creation that never succeeds, which the assertion
    // after the loop then reports.
    for (long n = 1; n < 20 && factory == nullptr; ++n) {
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        factory = DDS_DomainParticipantFactory_get_instance();
        // Passing 0 disarms the failure, so that the checks and the next pass are not hit by one
        // that is still pending.
        OVXOsapiHeap_failAfter(0);
        if (factory == nullptr) {
            EXPECT_TRUE(log.contains("participant factory")) << "failure " << n;
            EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI()) << "failure " << n;
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "failure " << n;
        }
    }
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(DDS_DomainParticipantFactory_is_globals_initializedI());
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    // The successful path is held to the same baseline: finalizing must give back every block that
    // creation took.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline);
}

TEST(ParticipantFactory, ConcurrentFirstCallsShareOneInstance) {
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    std::vector<DDS_DomainParticipantFactory *> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element and the vector is never resized, so no lock is needed; the joins
        // below make the results visible before they are read.
        threads.emplace_back([&seen, i] {
            seen[i] = DDS_DomainParticipantFactory_get_instance();
            // Each thread also gets its own worker from the one worker factory.
            EXPECT_NE(DDS_DomainParticipantFactory_get_workerI(seen[i]), nullptr);
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (DDS_DomainParticipantFactory *f : seen) {
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(f, seen[0]);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

TEST(ParticipantFactory, FinalizeIsRefusedWhileParticipantsExist) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    // The count is set by hand in place of creating participants, as finalizing checks only this
    // number.
    factory->participantCount = 2;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("Not all the participants created were destroyed (2 left)"));
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_get_instance(), factory);  // still there and usable
    // Without this reset the factory could not be finalized, here or in any later test.
    factory->participantCount = 0;
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

TEST(ParticipantFactory, ExclusiveAreasCarryTheirLevelAndName) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    REDAExclusiveArea *area = DDS_DomainParticipantFactory_create_EA(factory, 70, "DDS_WAITSET_EA");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(REDAExclusiveArea_getLevel(area), 70);
    EXPECT_STREQ(REDAExclusiveArea_getName(area), "DDS_WAITSET_EA");
    EXPECT_EQ(DDS_DomainParticipantFactory_destroy_EA(factory, area), DDS_RETCODE_OK);
    // A null area is accepted and reported as success, so callers need no check of their own.
    EXPECT_EQ(DDS_DomainParticipantFactory_destroy_EA(factory, nullptr), DDS_RETCODE_OK);
    LogCapture log;
    // The very next allocation fails, so creation must return null. As no name was given, the log
    // has to show the substitute UNNAMED_EA.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_DomainParticipantFactory_create_EA(factory, 40, nullptr), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("EA: UNNAMED_EA"));
}

}  // namespace
