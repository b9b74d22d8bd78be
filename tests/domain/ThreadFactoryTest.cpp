// The thread factory in force, the adapter through which the core makes
// threads with the application's factory, and thread unregistration.
#include <gtest/gtest.h>

#include <vector>

#include "core/osapi/thread/ThreadFactory.h"
#include "dds_c/dds_c_kluv_config.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/domain/ThreadFactory.h"
#include "support/LogCapture.h"

namespace {

// A thread factory that records what it is asked for and starts the thread
// with the default factory.
struct RecordingFactory {
    // The factory that really starts and ends the threads. It has to be filled in before either
    // callback runs, since both forward to it.
    DDS_ThreadFactory defaults{};
    std::string name;
    DDS_ThreadSettings_t settings{};
    std::vector<DDS_Long> cpus;
    int deleted = 0;
};

void *recordCreate(void *data, const char *name, const DDS_ThreadSettings_t *settings, void *(*routine)(void *),
                   void *param) {
    // The data is the factory_data given with the callbacks, so it must point to a
    // RecordingFactory. The test that installs them with null data asks for no thread while they
    // are in force.
    auto *self = static_cast<RecordingFactory *>(data);
    self->name = name;
    self->settings = *settings;
    // Emptied first, so that cpus holds the last request only.
    self->cpus.clear();
    for (DDS_Long i = 0; i < DDS_LongSeq_get_length(&settings->cpu_list); ++i) {
        // Copied out one by one, because assigning the settings above does not promise a separate
        // copy of the list's buffer, which belongs to the caller.
        self->cpus.push_back(*DDS_LongSeq_get_reference(&settings->cpu_list, i));
    }
    // The default factory gets its own factory_data and not the recorder, as each pair of
    // callbacks understands only its own data.
    return self->defaults.create_thread(self->defaults.factory_data, name, settings, routine, param);
}

void recordDelete(void *data, void *thread) {
    auto *self = static_cast<RecordingFactory *>(data);
    ++self->deleted;
    self->defaults.delete_thread(self->defaults.factory_data, thread);
}

// The thread routine. Its param must point to an int that lives until the thread has ended.
void *markRan(void *param) {
    *static_cast<int *>(param) = 1;
    return nullptr;
}

class ThreadFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    // Finalizing after each test keeps a thread factory set by one test from staying in force for
    // the next.
    void TearDown() override { EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK); }
    DDS_DomainParticipantFactory *factory_ = nullptr;
};

TEST_F(ThreadFactoryTest, IncompleteFactoryIsRefusedAndTheDefaultComesBack) {
    const DDS_ThreadFactory defaults = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    EXPECT_EQ(defaults.create_thread, DDS_ThreadFactoryDefault_createThread);
    RecordingFactory recording;
    // Has the create callback but a null delete callback, which is enough for the whole factory to
    // be refused.
    const DDS_ThreadFactory onlyCreate = {&recording, recordCreate, nullptr};
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &onlyCreate), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("All the operations in the DDS_ThreadFactory interface must be implemented"));
    }
    // The refused factory replaced nothing, not even the half of it that was given.
    EXPECT_EQ(DDS_DomainParticipantFactory_get_thread_factory(factory_).create_thread, defaults.create_thread);
    const DDS_ThreadFactory custom = {nullptr, recordCreate, recordDelete};  // no data is allowed
    EXPECT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &custom), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_thread_factory(factory_).delete_thread, recordDelete);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &DDS_THREAD_FACTORY_USE_DEFAULT),
              DDS_RETCODE_OK);
    const DDS_ThreadFactory restored = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    // All three members are compared, since the default callbacks are of use only together with
    // their own data.
    EXPECT_EQ(restored.factory_data, defaults.factory_data);
    EXPECT_EQ(restored.create_thread, defaults.create_thread);
    EXPECT_EQ(restored.delete_thread, defaults.delete_thread);
}

// The core asks the adapter for a thread; the application's factory gets
// the same mask, priority, stack size and CPUs, and the thread runs.
TEST_F(ThreadFactoryTest, AdapterHandsTheCoreRequestToTheApplicationFactory) {
    RecordingFactory recording;
    // Must be read before the custom factory is set; afterwards the getter would answer the
    // recorder itself, and recordCreate would call itself without end.
    recording.defaults = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    const DDS_ThreadFactory custom = {&recording, recordCreate, recordDelete};
    ASSERT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, &custom), DDS_RETCODE_OK);
    DDS_ThreadFactoryAdapter *adapter = DDS_ThreadFactoryAdapter_new(&factory_->threadFactory);
    ASSERT_NE(adapter, nullptr);
    // A later change of the factory in force does not reach the adapter.
    ASSERT_EQ(DDS_DomainParticipantFactory_set_thread_factory(factory_, nullptr), DDS_RETCODE_OK);
    OVXOsapiCpuBitmap cpus{};
    // Bit 0 stands for CPU 0, which has to reach the factory as a list with the single entry 0.
    OVXOsapiCpuBitmap_set(&cpus, 0);
    int ran = 0;
    void *thread =
        OVXOsapiThreadFactory_createThread(adapter->coreFactory, "rTrAbcde", 7, 3, 1 << 20, &cpus, markRan, &ran);
    // The default factory is in force again by now, so the values recorded below prove that the
    // adapter kept the custom one.
    ASSERT_NE(thread, nullptr);
    // The flag is read only after this call, so the test relies on it not returning before the
    // routine has finished.
    OVXOsapiThreadFactory_destroyThread(adapter->coreFactory, thread);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(recording.name, "rTrAbcde");
    // The core call passes the priority before the mask: 7 must arrive as the priority and 3 as
    // the mask. Different numbers make a mix-up visible.
    EXPECT_EQ(recording.settings.mask, 3u);
    EXPECT_EQ(recording.settings.priority, 7);
    EXPECT_EQ(recording.settings.stack_size, 1 << 20);
    EXPECT_EQ(recording.cpus, std::vector<DDS_Long>{0});
    EXPECT_EQ(recording.deleted, 1);
    // Deleted last, since the thread was both made and destroyed through the adapter's core
    // factory.
    DDS_ThreadFactoryAdapter_delete(adapter);
}

TEST_F(ThreadFactoryTest, DefaultFactoryChecksItsArguments) {
    LogCapture log;
    DDS_ThreadSettings_t settings;
    // Valid settings leave the null factory data as the only fault in the first call.
    DDS_ThreadSettings_t_initialize(&settings);
    int ran = 0;
    EXPECT_EQ(DDS_ThreadFactoryDefault_createThread(nullptr, "t", &settings, markRan, &ran), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: factory_data"));
    const DDS_ThreadFactory defaults = DDS_DomainParticipantFactory_get_thread_factory(factory_);
    // Uses the real factory data, so that only the missing settings can be refused this time.
    EXPECT_EQ(DDS_ThreadFactoryDefault_createThread(defaults.factory_data, "t", nullptr, markRan, &ran), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: settings"));
    DDS_ThreadSettings_t_finalize(&settings);
}

// With thread-specific destructors off, unregistering releases the thread's
// worker now; twice is harmless, and the thread gets a new worker on its
// next call.
TEST_F(ThreadFactoryTest, UnregisteringReleasesTheCallingThreadsWorker) {
    // Makes sure that the calling thread has a worker, without which the unregistering below would
    // have nothing to release.
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(factory_);
    ASSERT_NE(worker, nullptr);
    // The switch takes no factory and so is not tied to this fixture's instance; it is turned on
    // again before the test ends.
    KLUV_Config_enable_automatic_tss_cleanup(DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DomainParticipantFactory_unregister_thread(factory_), DDS_RETCODE_OK);
    // Reads the thread's slot directly, because get_workerI would make a new worker and hide that
    // the old one is gone.
    EXPECT_EQ(OVXOsapiThread_getTss(DDS_DomainParticipantGlobals_get_instanceI()->workerTssKey), nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_unregister_thread(factory_), DDS_RETCODE_OK);
    KLUV_Config_enable_automatic_tss_cleanup(DDS_BOOLEAN_TRUE);
    // Checked for null only: the new worker may get the address of the released one, so comparing
    // the two pointers would prove nothing.
    EXPECT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_unregister_thread(nullptr), DDS_RETCODE_BAD_PARAMETER);
}

}  // namespace
