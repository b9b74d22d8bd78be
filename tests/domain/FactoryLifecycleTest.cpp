// The factory singleton's life: concurrent first calls, teardown and
// rebuilding (with the type-code factory's hold on the globals), refusal
// while participants remain, and roll-back of a failed creation.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_waitset.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/typecode/TypeCodeFactoryImpl.h"
#include "support/LogCapture.h"

namespace {

TEST(FactoryLifecycle, ConcurrentFirstCallsShareOneFactoryAndTeardownRebuilds) {
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    for (int round = 0; round < 2; ++round) {
        std::vector<DDS_DomainParticipantFactory *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] { seen[i] = DDS_DomainParticipantFactory_get_instance(); });
        }
        for (std::thread &t : threads) {
            t.join();
        }
        ASSERT_NE(seen[0], nullptr);
        for (DDS_DomainParticipantFactory *f : seen) {
            EXPECT_EQ(f, seen[0]);
        }
        // The rebuilt factory is whole: it holds its QoS and hands out workers.
        DDS_DomainParticipantFactoryQos qos;
        DDS_DomainParticipantFactoryQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipantFactory_get_qos(seen[0], &qos), DDS_RETCODE_OK);
        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos, &DDS_DOMAINPARTICIPANTFACTORY_QOS_DEFAULT));
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        EXPECT_NE(DDS_DomainParticipantFactory_get_workerI(seen[0]), nullptr);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);  // none left
}

// The type-code factory's reference never keeps the globals alone: they go
// with the last other holder, and the type-code factory with them.
TEST(FactoryLifecycle, TheTypeCodeFactoryGoesWithTheLastOtherHolder) {
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_TypeCodeFactory_finalize_instance(), DDS_RETCODE_OK);
    ASSERT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());

    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    EXPECT_EQ(DDS_TypeCodeFactory_g_initialized.load(), 0);
    EXPECT_EQ(DDS_TypeCodeFactory_finalize_instance(), DDS_RETCODE_OK);  // nothing left to do

    // While other holders remain (a wait-set and the participant factory it
    // made), the type-code factory's own finalize changes nothing; the last
    // of them takes everything down.
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    ASSERT_NE(waitset, nullptr);
    ASSERT_NE(DDS_TypeCodeFactory_get_instance(), nullptr);
    EXPECT_EQ(DDS_TypeCodeFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TypeCodeFactory_g_initialized.load(), 1);
    EXPECT_EQ(DDS_WaitSet_delete(waitset), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipantFactory_is_globals_initializedI());
    EXPECT_EQ(DDS_TypeCodeFactory_g_initialized.load(), 1);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI());
    EXPECT_EQ(DDS_TypeCodeFactory_g_initialized.load(), 0);
}

TEST(FactoryLifecycle, RefusalWithParticipantsLeftChangesNothing) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_Registry *registry = DDS_DomainParticipantFactory_get_registry(factory);
    factory->participantCount = 2;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("Not all the participants created were destroyed (2 left)"));
    }
    // Still the same, fully usable factory.
    EXPECT_EQ(DDS_DomainParticipantFactory_get_instance(), factory);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_registry(factory), registry);
    int ok = 0;
    EXPECT_EQ(DDS_Registry_assertRecord(&ok, registry, "still-there", nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry, "still-there"), DDS_REGISTRY_RECORD_FOUND);
    DDS_DomainParticipantFactoryQos qos;
    DDS_DomainParticipantFactoryQos_initialize(&qos);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_qos(factory, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantFactoryQos_finalize(&qos);
    factory->participantCount = 0;
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

// Every allocation of the creation fails in turn: a failed creation leaves
// no factory, no globals and no block behind, and a later call succeeds.
TEST(FactoryLifecycle, EveryFailedCreationStepRollsBack) {
    ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    const std::size_t baseline = OVXOsapiHeap_getLiveBlockCount();
    int failures = 0;
    for (long n = 1; n < 600; ++n) {
        LogCapture log;
        OVXOsapiHeap_failAfter(n);
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        OVXOsapiHeap_failAfter(0);
        if (factory == nullptr) {
            ++failures;
            EXPECT_FALSE(DDS_DomainParticipantFactory_is_globals_initializedI()) << "failure " << n;
        } else {
            ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK) << "failure " << n;
        }
        ASSERT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "failure " << n;
    }
    EXPECT_GT(failures, 10);
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

TEST(FactoryLifecycle, HooksAndListenerWordsAreKept) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_FactoryEntityListener hooks{};
    int data = 0;
    hooks.listener_data = &data;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("Bad parameter: listener"));
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory, &hooks), DDS_RETCODE_OK);
    DDS_FactoryEntityListener *stored = DDS_DomainParticipantFactory_get_entity_listener(factory);
    EXPECT_EQ(stored->listener_data, &data);
    // The finalize data reaches the nine finalizer pairs, the thread listener
    // the two thread pairs.
    DDS_DomainParticipantFactory_set_finalize_listenerI(factory, &data);
    DDS_DomainParticipantFactoryThreadListener threads{};
    DDS_DomainParticipantFactory_set_thread_listenerI(factory, &threads);
    for (int i = 0; i < DDS_FACTORY_SERVICE_CALLBACK_COUNT; ++i) {
        const void *expected = i == 0                                             ? nullptr
                               : i <= DDS_FACTORY_SERVICE_CALLBACK_LAST_FINALIZER ? static_cast<void *>(&data)
                                                                                  : static_cast<void *>(&threads);
        EXPECT_EQ(factory->serviceCallbacks[i].data, expected) << i;
    }
    *stored = DDS_FactoryEntityListener{};
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
