// What a passing shortage (a full heap, no descriptor free) may leave
// behind: a one-time build or a library load that failed is tried again by
// the next call instead of failing every later one, and an endpoint that
// said it was enabled is matched.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/osapi/Library.h"
#include "core/osapi/Once.h"
#include "core/osapi/Process.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_builtin_types.h"
#include "support/AllocationFailure.h"
#include "support/LogCapture.h"

namespace {

constexpr DDS_DomainId_t kDomain = 47;

TEST(OneTimeBuild, AFailedBuildRunsAgainAndASuccessStays) {
    OVXOsapiOnce once;
    int runs = 0;
    int *made = nullptr;
    int value = 7;
    EXPECT_EQ(OVXOsapiOnce_make(once, made, [&]() -> int * { return ++runs == 1 ? nullptr : &value; }), nullptr);
    EXPECT_EQ(OVXOsapiOnce_make(once, made, [&]() -> int * { return ++runs == 1 ? nullptr : &value; }), &value);
    EXPECT_EQ(OVXOsapiOnce_make(once, made, [&]() -> int * { return ++runs, nullptr; }), &value);
    EXPECT_EQ(runs, 2);
}

// Every allocation of the process's first participant fails in turn (the
// builtin channel types and their programs are built then, once): each
// failed creation is answered NULL, and the next creation succeeds.
TEST(OneTimeBuild, AParticipantFollowsOneWhoseCreationRanOutOfMemory) {
    LogCapture log;
    long failures = 0;
    allocationSweep(
        [] {},
        [&] {
            return DDS_DomainParticipantFactory_create_participant_disabled(
                DDS_DomainParticipantFactory_get_instance(), kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        },
        [&](DDS_DomainParticipant *p, long n, bool failed) {
            DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
            ASSERT_NE(factory, nullptr);
            if (p == nullptr) {
                ++failures;
                EXPECT_TRUE(failed) << n;
                p = DDS_DomainParticipantFactory_create_participant_disabled(factory, kDomain,
                                                                             &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
                ASSERT_NE(p, nullptr) << "allocation " << n << " failed; the next creation failed too:\n" << log.all();
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK) << n;
            EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK) << n;
            log.clear();
        });
    EXPECT_GT(failures, 20);
}

// A library the process has not loaded: the tests' discovery plug-in.
struct PluginLibrary {
    static constexpr const char *kName = DDS_C_TEST_DISCOVERY_PLUGIN;
    void *counts = nullptr;
    bool bind(OVXOsapiLibrary *library) {
        return OVXOsapiLibrary_bindSymbol(library, "CountingDiscoveryPlugin_counts", &counts);
    }
};

// The lowest descriptor number free: as a limit, it leaves none to open.
int lowestFreeDescriptor() {
    const int fd = dup(0);
    close(fd);
    return fd;
}

// With no descriptor free the loader cannot open the file, and the load
// is tried again by the next call: with the descriptor kept for the loader
// (the participant factory keeps it from its creation), the same call
// loads the library at the same limit, and the descriptor is kept again.
TEST(LazyLibrary, ALoadThatFoundNoDescriptorIsTriedAgainWithTheOneKeptForIt) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto atNoneFree = [&saved](auto load) {
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowestFreeDescriptor());
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        const auto *result = load();
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        return result;
    };
    const char *why = nullptr;
    EXPECT_EQ(atNoneFree([&] { return OVXOsapiLibrary_loadOnce<PluginLibrary>(&why); }), nullptr);
    EXPECT_NE(std::string(why).find("cannot load"), std::string::npos) << why;
    OVXOsapiProcess_keepSpareDescriptors();
    const int kept = lowestFreeDescriptor() - 1;
    const PluginLibrary *loaded = atNoneFree([&] { return OVXOsapiLibrary_loadOnce<PluginLibrary>(&why); });
    ASSERT_NE(loaded, nullptr) << why;
    EXPECT_NE(loaded->counts, nullptr);
    EXPECT_EQ(lowestFreeDescriptor() - 1, kept) << "the descriptor kept for the loader was not taken again";
    OVXOsapiProcess_releaseSpareDescriptors();
}

// Every allocation of a writer's and a reader's creation fails in turn:
// whenever both are made, they match.
TEST(EndpointAnnouncement, EndpointsMadeOnAnExhaustedHeapMatch) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    const char *type = DDS_StringTypeSupport_get_type_name();
    ASSERT_EQ(DDS_StringTypeSupport_register_type(p, type), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Announced", type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(topic != nullptr && pub != nullptr && sub != nullptr);
    LogCapture log;
    long matchedRuns = 0;
    allocationSweep(
        [] {},
        [&] {
            DDS_DataWriter *w = DDS_Publisher_create_datawriter(pub, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
            DDS_DataReader *r = DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic),
                                                                 &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
            return std::make_pair(w, r);
        },
        [&](std::pair<DDS_DataWriter *, DDS_DataReader *> made, long n, bool) {
            if (made.first != nullptr && made.second != nullptr) {
                DDS_PublicationMatchedStatus status{};
                ASSERT_EQ(DDS_DataWriter_get_publication_matched_status(made.first, &status), DDS_RETCODE_OK);
                EXPECT_EQ(status.current_count, 1) << "allocation " << n << ": both made, never matched";
                ++matchedRuns;
            }
            if (made.first != nullptr) {
                EXPECT_EQ(DDS_Publisher_delete_datawriter(pub, made.first), DDS_RETCODE_OK);
            }
            if (made.second != nullptr) {
                EXPECT_EQ(DDS_Subscriber_delete_datareader(sub, made.second), DDS_RETCODE_OK);
            }
        });
    EXPECT_GT(matchedRuns, 0);
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace
