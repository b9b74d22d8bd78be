// Participants on the core engine: creation, enabling, the participant
// index (also against a second process), discovery within the process, QoS
// changes, deletion and the factory's list.
#include <dirent.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_domain_profiles.h"
#include "dds_c/dds_c_builtin.h"
#include "dds_c/dds_c_kluv_config.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "src/domain/participant/DomainParticipantQosCheck.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// A domain of its own for each test, away from other programs' traffic.
constexpr DDS_DomainId_t kDomain = 77;

// Starts from the factory's default QoS and puts a name on it. The structure is returned by value
// with the strings and sequences it owns, so the caller has to finalize it once, after the last
// use.
DDS_DomainParticipantQos namedQos(const char *name) {
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory_get_instance(), &qos);
    qos.participant_name.name = DDS_String_dup(name);
    return qos;
}

// Gives each test the factory and a list of the participants it made. TearDown deletes what is
// still in made_ and then finalizes the factory, which refuses while a participant remains. A test
// that deletes a participant itself must therefore take it out of made_, and one that creates a
// participant without make must add it.
class ParticipantTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
    }
    // Deletes newest first and only then finalizes the factory. Both results are checked, so a
    // participant left outside made_ makes the test fail here.
    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, *it), DDS_RETCODE_OK);
        }
        made_.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    // Creates an enabled participant from the named default QoS and records it for TearDown. The
    // user data is taken without its terminating zero, so "hello from beta" travels as 15 bytes. A
    // failed creation returns nullptr and records nothing, and the QoS is finalized on both paths.
    DDS_DomainParticipant *make(const char *name, DDS_DomainId_t domain = kDomain, const char *userData = nullptr) {
        DDS_DomainParticipantQos qos = namedQos(name);
        if (userData != nullptr) {
            DDS_OctetSeq_from_array(&qos.user_data.value, reinterpret_cast<const DDS_Octet *>(userData),
                                    static_cast<DDS_Long>(std::strlen(userData)));
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            made_.push_back(p);
        }
        return p;
    }
    // Takes the participant off the list so that TearDown does not delete it a second time. Tests
    // call it just before their own deletion.
    void forget(DDS_DomainParticipant *p) { std::erase(made_, p); }

    // Copies the handles out, because the sequence that holds them is finalized before returning.
    // A failed call also gives an empty vector, so an empty result alone does not tell "none
    // found" from "call refused".
    static std::vector<DDS_InstanceHandle_t> discovered(DDS_DomainParticipant *p) {
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        std::vector<DDS_InstanceHandle_t> out;
        if (DDS_DomainParticipant_get_discovered_participants(p, &seq) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_InstanceHandleSeq_get_length(&seq); ++i) {
                out.push_back(*DDS_InstanceHandleSeq_get_reference(&seq, i));
            }
        }
        DDS_InstanceHandleSeq_finalize(&seq);
        return out;
    }
    // Reads the participant index from the QoS in force, not from the QoS the participant was
    // created with, so an index chosen by the engine shows up here.
    static DDS_Long indexOf(DDS_DomainParticipant *p) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        EXPECT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
        const DDS_Long index = qos.wire_protocol.participant_id;
        DDS_DomainParticipantQos_finalize(&qos);
        return index;
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    std::vector<DDS_DomainParticipant *> made_;
};

TEST_F(ParticipantTest, CreatedEnabledWithDistinctIndexesAndListed) {
    DDS_DomainParticipant *a = make("alpha");
    DDS_DomainParticipant *b = make("beta");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(a)));
    EXPECT_EQ(DDS_DomainParticipant_get_domain_id(a), kDomain);
    const DDS_Long ia = indexOf(a);
    const DDS_Long ib = indexOf(b);
    // The index read back is a real one, zero or more, and two participants of one domain on one
    // host may not share it, since their ports are derived from it.
    EXPECT_GE(ia, 0);
    EXPECT_GE(ib, 0);
    EXPECT_NE(ia, ib);
    // Newest first.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, kDomain), b);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "alpha"), a);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "gamma"), nullptr);
    DDS_DomainParticipantSeq all = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participants(factory_, &all), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantSeq_get_length(&all), 2);
    EXPECT_EQ(*DDS_DomainParticipantSeq_get_reference(&all, 0), b);
    DDS_DomainParticipantSeq_finalize(&all);
    DDS_Long count = 0;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory_, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 2);
    // The key is derived from the handle, and two lookups take it: one answers the participant,
    // the other the same object seen as an entity.
    DDS_BuiltinTopicKey_t key{};
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(a);
    ASSERT_TRUE(DDS_BuiltinTopicKey_from_instance_handle(&key, &handle));
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory_, &key), a);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_entity(factory_, &key), DDS_DomainParticipant_as_entity(a));
}

// With local status logging on, enabling tells the peers the participant
// was given and the locators it listens on; without it, nothing.
TEST_F(ParticipantTest, EnablingLogsItsPeersAndLocatorsAtLocalStatusVerbosity) {
    // The verbosity belongs to the process-wide logger, so the old value is kept and put back.
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    const KLUV_Config_LogVerbosity saved = KLUV_Config_Logger_get_verbosity(logger);
    DDS_DomainParticipantQos qos = namedQos("peers");
    // The comma splits the text into two peers. The log line checked below joins them with a comma
    // again.
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "udpv4://127.0.0.1,239.255.0.1", ','),
              DDS_RETCODE_OK);
    // Both rounds create a participant from the same QoS and differ only in verbosity. Each has
    // its own capture, so lines of the first round cannot satisfy the second.
    for (const bool local : {true, false}) {
        LogCapture log;
        KLUV_Config_Logger_set_verbosity(
            logger, local ? KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL : KLUV_CONFIG_LOG_VERBOSITY_WARNING);
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        // Restored before the assertion, because a failing ASSERT leaves the test at once and
        // would carry the raised verbosity into later tests.
        KLUV_Config_Logger_set_verbosity(logger, saved);
        ASSERT_NE(p, nullptr);
        made_.push_back(p);
        // Comparing with local checks both directions in one line: the text must be there in the
        // first round and absent in the second.
        EXPECT_EQ(log.contains("Participant with initial peers: udpv4://127.0.0.1,239.255.0.1.\n"), local) << log.all();
        EXPECT_EQ(log.contains("Participant with metatraffic unicast locators "), local);
        EXPECT_EQ(log.contains("Participant with metatraffic multicast locators udpv4://239.255.0.1:"), local);
        EXPECT_EQ(log.contains("Participant with default unicast locators "), local);
    }
    DDS_DomainParticipantQos_finalize(&qos);
}

// A peer no installed transport can reach (the default list's shared memory
// entry on a UDP-only participant, or one the application names) is skipped
// with one local-status line naming it, and no warning.
TEST_F(ParticipantTest, APeerNoInstalledTransportReachesIsSkippedQuietly) {
    // When: 0 the participant's creation, 1 adding the peer, 2 removing it.
    struct Case {
        const char *peers;  // nullptr: the default list
        const char *skipped;
        int when;
    };
    // Each row gives the peer list, the text expected in front of " skipped", and the step that
    // should log it. The first three rows have the unreachable peer in the list at creation. The
    // last two start from a reachable peer and name the unreachable one later.
    const Case cases[] = {
        {nullptr, "builtin.shmem://", 0},
        {"shmem://,udpv4://127.0.0.1", "shmem://", 0},
        {"2@builtin.shmem://", "builtin.shmem://", 0},
        {"udpv4://127.0.0.1", "builtin.shmem://", 1},
        {"udpv4://127.0.0.1", "builtin.shmem://", 2},
    };
    KLUV_Config_Logger *logger = KLUV_Config_Logger_get_instance();
    const KLUV_Config_LogVerbosity saved = KLUV_Config_Logger_get_verbosity(logger);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.peers != nullptr ? c.peers : "default") + " when " + std::to_string(c.when));
        DDS_DomainParticipantQos qos = namedQos("udp only");
        // Leaves UDPv4 as the only builtin transport, so a shared memory peer has nothing to carry
        // it.
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
        if (c.peers != nullptr) {
            ASSERT_EQ(DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, c.peers, ','), DDS_RETCODE_OK);
        }
        // Held in an optional so that the capture can be replaced in the middle of a case.
        std::optional<LogCapture> log;
        log.emplace();
        KLUV_Config_Logger_set_verbosity(logger, KLUV_CONFIG_LOG_VERBOSITY_STATUS_LOCAL);
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            made_.push_back(p);
        }
        // The null check is needed here because the assertion on p waits until the verbosity is
        // restored.
        if (p != nullptr && c.when > 0) {
            EXPECT_EQ(DDS_DomainParticipant_add_peer(p, c.skipped), DDS_RETCODE_OK);
            if (c.when == 2) {
                // Replacing the capture drops the line logged by add_peer, so the count below sees
                // the removal alone.
                log.emplace();
                EXPECT_EQ(DDS_DomainParticipant_remove_peer(p, c.skipped), DDS_RETCODE_OK);
            }
        }
        KLUV_Config_Logger_set_verbosity(logger, saved);
        ASSERT_NE(p, nullptr);
        std::size_t skipped = 0;
        for (const LogCapture::Entry &e : log->entries()) {
            // The mask joins the three severities that would make the skip noisy. An entry with
            // one of these bits set fails the case and is printed with its method.
            EXPECT_EQ(e.level & (OVX_LOG_BIT_FATAL | OVX_LOG_BIT_EXCEPTION | OVX_LOG_BIT_WARN), 0)
                << e.method << ":" << e.text;
            // Searches within the line, so text before the peer, such as the "2@" of the third
            // row, does not stop a match. Counting instead of just looking also catches a peer
            // reported twice.
            skipped += e.text.find(std::string(c.skipped) + " skipped") != std::string::npos ? 1 : 0;
        }
        // A removal has nothing left to skip.
        EXPECT_EQ(skipped, c.when == 2 ? 0u : 1u) << log->all();
    }
}

TEST_F(ParticipantTest, ParticipantsOfOneDomainDiscoverEachOtherAndLoseADeletedOne) {
    DDS_DomainParticipant *a = make("alpha", kDomain, "hello from alpha");
    DDS_DomainParticipant *b = make("beta", kDomain, "hello from beta");
    // Lives in domain 78, next to the 77 of the other two, to show that discovery stops at the
    // domain border.
    DDS_DomainParticipant *other = make("elsewhere", kDomain + 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(other, nullptr);
    // Discovery runs on other threads, so the test polls until each side knows exactly one peer
    // instead of checking once after creation.
    ASSERT_TRUE(ddstest::waitFor([&] { return discovered(a).size() == 1 && discovered(b).size() == 1; }));
    const DDS_InstanceHandle_t bHandle = DDS_DomainParticipant_get_instance_handle(b);
    const std::vector<DDS_InstanceHandle_t> seen = discovered(a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&seen[0], &bHandle));
    // Checked after a and b have found each other, when announcements have demonstrably been
    // flowing.
    EXPECT_TRUE(discovered(other).empty());

    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    ASSERT_EQ(DDS_DomainParticipant_get_discovered_participant_data(a, &data, &seen[0]), DDS_RETCODE_OK);
    ASSERT_NE(data.participant_name.name, nullptr);
    EXPECT_STREQ(data.participant_name.name, "beta");
    // User data is a run of bytes with a length and no terminating zero, so the string is built
    // from both.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(DDS_OctetSeq_get_contiguous_buffer(&data.user_data.value)),
                          static_cast<std::size_t>(DDS_OctetSeq_get_length(&data.user_data.value))),
              "hello from beta");
    EXPECT_EQ(data.domain_id, kDomain);
    DDS_ParticipantBuiltinTopicData_finalize(&data);

    // Taken off the list first, because the test deletes b itself and TearDown must not repeat it.
    forget(b);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, b), DDS_RETCODE_OK);
    ASSERT_TRUE(ddstest::waitFor([&] { return discovered(a).empty(); }));
    // The structure was finalized above, so it is initialized again before being used as an
    // output.
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    {
        LogCapture log;
        // seen[0] is a copied handle and outlives b's entry in a. Asking for its data now is
        // refused, where the same call succeeded before the deletion.
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_data(a, &data, &seen[0]),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    DDS_ParticipantBuiltinTopicData_finalize(&data);
}

TEST_F(ParticipantTest, BadInputIsRefusedWithNothingLeftBehind) {
    // The worker factory and this thread's worker live until the factory goes.
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    // So do the XML profiles, loaded when the default QoS is first needed.
    ASSERT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_OK);
    // Taken after the worker and the profiles exist. If they were first created by a refused call
    // below, their blocks would look like a leak.
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    LogCapture log;
    // A negative domain is turned down by its range alone; the message gives the accepted limits.
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, -1, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0),
              nullptr);
    EXPECT_TRUE(log.contains("domainId must be between 0 and 2147483647."));
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: qos"));
    // Domain 300: its ports lie above 65535 with the default gains.
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, 300, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0),
              nullptr);
    // With port base 7400 and a domain gain of 250, domain 300 starts at 7400 + 250 * 300 = 82400,
    // beyond the 65535 a port can hold.
    EXPECT_TRUE(log.contains("domainId"));
    DDS_DomainParticipantQos qos = namedQos("bad");
    // Allows one byte of user data while four are set below, so the QoS contradicts itself.
    qos.resource_limits.participant_user_data_max_length = 1;
    const DDS_Octet bytes[4] = {1, 2, 3, 4};
    DDS_OctetSeq_from_array(&qos.user_data.value, bytes, 4);
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0), nullptr);
    EXPECT_TRUE(log.contains("Inconsistent QoS"));
    DDS_DomainParticipantQos_finalize(&qos);
    DDS_Long count = -1;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_participant_count(factory_, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0);
    // Compared after the local QoS is finalized, so what remains to be counted is what the refused
    // creations might have left.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
    // A NULL or foreign participant.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, nullptr), DDS_RETCODE_OK);
    // A block of the right type that the factory did not create. Deletion and get_qos must both
    // refuse it, and because the deletion is refused the test still owns the block and frees it
    // itself.
    DDS_DomainParticipantImpl *foreign = OVXOsapiHeap_allocateStructure<DDS_DomainParticipantImpl>("foreign");
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, foreign), DDS_RETCODE_BAD_PARAMETER);
    DDS_DomainParticipantQos out;
    DDS_DomainParticipantQos_initialize(&out);
    EXPECT_EQ(DDS_DomainParticipant_get_qos(foreign, &out), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_qos(nullptr, &out), DDS_RETCODE_BAD_PARAMETER);
    DDS_DomainParticipantQos_finalize(&out);
    OVXOsapiHeap_freeStructure(foreign);
}

TEST_F(ParticipantTest, DeletionWithAnEntityLeftIsRefusedAndChangesNothing) {
    DDS_DomainParticipant *a = make("alpha");
    DDS_DomainParticipant *b = make("beta");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // b has to know a first, otherwise the later check that b still sees a would prove nothing.
    ASSERT_TRUE(ddstest::waitFor([&] { return discovered(b).size() == 1; }));
    // An application publisher: a writer group of the core service.
    ASSERT_TRUE(PRESPsService_addGroupI(a->ps_service, true));
    // Remembered before the attempt, to show that the refused deletion did not give up the index.
    const DDS_Long index = indexOf(a);
    {
        LogCapture log;
        // Refused because of the group added above. The checks that follow cover the list, the
        // index, the peer's view and liveliness, so a deletion that stopped halfway would show in
        // one of them.
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, a), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("outstanding publisher/subscriber"));
    }
    // Still listed, still discovered, still holding its index.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "alpha"), a);
    EXPECT_EQ(indexOf(a), index);
    EXPECT_EQ(discovered(b).size(), 1u);
    EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(a), DDS_RETCODE_OK);
    {
        LogCapture log;
        // The factory refuses too while participants exist, and its log names each one left, which
        // helps to find what was forgotten.
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("DomainParticipant alpha"));
        EXPECT_TRUE(log.contains("DomainParticipant beta"));
    }
    // Undoes the group added above with the same flag. Without it TearDown's deletion of a would
    // be refused as well.
    PRESPsService_removeGroupI(a->ps_service, true);
}

TEST_F(ParticipantTest, ConcurrentEnableWaitsForTheFirst) {
    DDS_DomainParticipantQos qos = namedQos("late");
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_disabled(factory_, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    // Recorded by hand, since this participant was not created through make.
    made_.push_back(p);
    EXPECT_FALSE(DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p)));
    {
        LogCapture log;
        DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
        // Discovery and liveliness need an enabled participant, and before that they answer
        // NOT_ENABLED.
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_participants(p, &seq), DDS_RETCODE_NOT_ENABLED);
        EXPECT_EQ(DDS_DomainParticipant_assert_liveliness(p), DDS_RETCODE_NOT_ENABLED);
    }
    std::vector<std::thread> threads;
    // One int for each thread. A vector<bool> packs its elements into shared words, so writing to
    // it from several threads would be a data race; separate ints are not.
    std::vector<int> enabledAfter(4, 0);
    for (int i = 0; i < 4; ++i) {
        // Each thread records 1 only if its call succeeded and the participant is enabled at the
        // moment the call returns. A thread that came back while the first was still at work would
        // record 0.
        threads.emplace_back([p, &enabledAfter, i] {
            const DDS_ReturnCode_t rc = DDS_DomainParticipant_enable(p);
            enabledAfter[static_cast<std::size_t>(i)] =
                rc == DDS_RETCODE_OK && DDS_Entity_is_enabled(DDS_DomainParticipant_as_entity(p));
        });
    }
    for (std::thread &t : threads) {
        // The joins come before the results are read, so the writes of the threads are complete
        // and visible here.
        t.join();
    }
    for (int e : enabledAfter) {
        EXPECT_EQ(e, 1);
    }
    // The index is settled by the time the participant is enabled.
    EXPECT_GE(indexOf(p), 0);
}

// Counts the entries of /proc/self/task, which on Linux has one directory for each thread of the
// process. "." and ".." are left out by their first character. The result is 0 if the directory
// cannot be opened.
std::size_t threadCount() {
    std::size_t n = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            n += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return n;
}

TEST_F(ParticipantTest, ManyParticipantsAcrossDomainsLeakNothing) {
    // One round first: threads a runtime starts once (a sanitizer's) are
    // there before the count is taken.
    ASSERT_NE(make("warm-up"), nullptr);
    // The warm-up participant and the factory are both removed, so the baseline is taken with
    // neither in place and each round must return to that state.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, made_.back()), DDS_RETCODE_OK);
    made_.clear();
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    const std::size_t blocks = OVXOsapiHeap_getLiveBlockCount();
    const std::size_t threads = threadCount();
    // The second round starts from a new factory instance, so it also shows that the factory can
    // be made again after being finalized.
    for (int round = 0; round < 2; ++round) {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        // Six participants over three domains, two in each: i % 3 puts p0 and p3 in 77, p1 and p4
        // in 78, p2 and p5 in 79.
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(make(("p" + std::to_string(i)).c_str(), kDomain + (i % 3)), nullptr);
        }
        {
            // Refused while they remain, naming each of them.
            LogCapture log;
            EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET);
            EXPECT_TRUE(log.contains("(6 left)")) << log.all();
            for (int i = 0; i < 6; ++i) {
                EXPECT_TRUE(log.contains("DomainParticipant p" + std::to_string(i) + " with GUID")) << i;
            }
        }
        // Repeats TearDown's deletion inside the round, because blocks and threads have to be
        // compared before the test ends.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, *it), DDS_RETCODE_OK);
        }
        made_.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        // Exact equality with the baseline: one block or one thread too many in either round
        // fails.
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), blocks);
        EXPECT_EQ(threadCount(), threads);
    }
    // The instance factory_ pointed to has just been finalized, so a new one is fetched for
    // TearDown to finish.
    factory_ = DDS_DomainParticipantFactory_get_instance();
}

}  // namespace

namespace {

// ---- QoS changes ------------------------------------------------------------------------------

struct ImmutableCase {
    const char *name;
    void (*change)(DDS_DomainParticipantQos *qos);
};

// Most entries change a field relative to its present value, by adding, flipping or doubling, so
// the result differs from what the participant has whatever that was. The entries that assign a
// fixed value rely on the participant having another one. type_support uses the address of the QoS
// just as a value that differs.
const ImmutableCase kImmutableCases[] = {
    {"wire_protocol.participant_id", [](DDS_DomainParticipantQos *q) { q->wire_protocol.participant_id += 7; }},
    {"wire_protocol.rtps_host_id", [](DDS_DomainParticipantQos *q) { q->wire_protocol.rtps_host_id ^= 0x10u; }},
    {"wire_protocol.rtps_well_known_ports",
     [](DDS_DomainParticipantQos *q) { q->wire_protocol.rtps_well_known_ports.port_base += 2; }},
    {"transport_builtin", [](DDS_DomainParticipantQos *q) { q->transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4; }},
    {"discovery.enable_endpoint_discovery",
     [](DDS_DomainParticipantQos *q) {
         q->discovery.enable_endpoint_discovery = !q->discovery.enable_endpoint_discovery;
     }},
    {"resource_limits", [](DDS_DomainParticipantQos *q) { q->resource_limits.max_gather_destinations += 1; }},
    {"event", [](DDS_DomainParticipantQos *q) { q->event.thread.priority += 1; }},
    {"receiver_pool", [](DDS_DomainParticipantQos *q) { q->receiver_pool.buffer_alignment *= 2; }},
    {"database", [](DDS_DomainParticipantQos *q) { q->database.initial_records += 1; }},
    {"discovery_config",
     [](DDS_DomainParticipantQos *q) { q->discovery_config.initial_participant_announcements += 1; }},
    {"service", [](DDS_DomainParticipantQos *q) { q->service.kind = DDS_SERVICE_3_QOS; }},
    {"type_support", [](DDS_DomainParticipantQos *q) { q->type_support.plugin_data = q; }},
};

class ParticipantQosChange : public ParticipantTest {};

// Sends one forbidden change at a time, together with a permitted rename, and compares the whole
// QoS afterwards. This shows that set_qos is all or nothing: a refusal must leave the permitted
// part undone too.
TEST_F(ParticipantQosChange, ImmutablePoliciesAreRefusedAndChangeNothing) {
    DDS_DomainParticipant *p = make("fixed");
    ASSERT_NE(p, nullptr);
    DDS_DomainParticipantQos before;
    DDS_DomainParticipantQos_initialize(&before);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &before), DDS_RETCODE_OK);
    for (const ImmutableCase &c : kImmutableCases) {
        DDS_DomainParticipantQos changed;
        DDS_DomainParticipantQos_initialize(&changed);
        // A fresh copy for each case, so the change of one case does not ride into the next.
        ASSERT_EQ(DDS_DomainParticipantQos_copy(&changed, &before), DDS_RETCODE_OK);
        // A mutable change rides along: it must not be applied either.
        DDS_String_free(changed.participant_name.name);
        changed.participant_name.name = DDS_String_dup("renamed");
        c.change(&changed);
        {
            LogCapture log;
            EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &changed), DDS_RETCODE_IMMUTABLE_POLICY) << c.name;
        }
        DDS_DomainParticipantQos after;
        DDS_DomainParticipantQos_initialize(&after);
        ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &after), DDS_RETCODE_OK);
        // Compares the complete QoS, so a side effect in a policy the case did not touch is
        // noticed as well.
        EXPECT_TRUE(DDS_DomainParticipantQos_equals(&after, &before)) << c.name;
        DDS_DomainParticipantQos_finalize(&after);
        DDS_DomainParticipantQos_finalize(&changed);
    }
    // The factory finds participants by name, so a rename that had slipped through in one of the
    // cases would show up here.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "renamed"), nullptr);
    DDS_DomainParticipantQos_finalize(&before);
}

TEST_F(ParticipantQosChange, MutableChangesHoldAndReachDiscovery) {
    DDS_DomainParticipant *p = make("mutable");
    DDS_DomainParticipant *watcher = make("watcher");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(watcher, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    // What get_qos answers is accepted as it is.
    EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_OK);
    const DDS_Octet bytes[3] = {'n', 'e', 'w'};
    DDS_OctetSeq_from_array(&qos.user_data.value, bytes, 3);
    // The QoS owns its name, so the old string is freed before a duplicate takes its place.
    DDS_String_free(qos.participant_name.name);
    qos.participant_name.name = DDS_String_dup("changed");
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_StringSeq_from_delimited_string(&qos.partition.name, "red,green", ',');
    // The last argument marks the property for propagation to other participants.
    DDS_PropertyQosPolicyHelper_assert_property(&qos.property, "my.own.setting", "42", DDS_BOOLEAN_TRUE);
    // The user-object settings are fixed: a change is ignored, not refused.
    qos.user_object.participant_user_object.size = 64;
    // All the changes go in with one call and are read back together, so they are accepted as a
    // set.
    ASSERT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos after;
    DDS_DomainParticipantQos_initialize(&after);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &after), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_UserDataQosPolicy_equals(&after.user_data, &qos.user_data));
    EXPECT_STREQ(after.participant_name.name, "changed");
    EXPECT_FALSE(after.entity_factory.autoenable_created_entities);
    EXPECT_EQ(DDS_StringSeq_get_length(&after.partition.name), 2);
    const DDS_Property_t *own = DDS_PropertyQosPolicyHelper_lookup_property(&after.property, "my.own.setting");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->value, "42");
    // The 64 asked for above was ignored: the size in force is still 0.
    EXPECT_EQ(after.user_object.participant_user_object.size, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "changed"), p);
    DDS_DomainParticipantQos_finalize(&after);
    // The change is announced: the other participant sees the new name.
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(p);
    // The announcement arrives on another thread, so the watcher is polled. Each attempt
    // initializes and finalizes its own data, and an attempt that fails or still sees the old name
    // returns false to be tried again.
    ASSERT_TRUE(ddstest::waitFor([&] {
        DDS_ParticipantBuiltinTopicData data;
        DDS_ParticipantBuiltinTopicData_initialize(&data);
        const bool renamed =
            DDS_DomainParticipant_get_discovered_participant_data(watcher, &data, &handle) == DDS_RETCODE_OK &&
            data.participant_name.name != nullptr && std::strcmp(data.participant_name.name, "changed") == 0;
        DDS_ParticipantBuiltinTopicData_finalize(&data);
        return renamed;
    }));
    // Changes a single property of the participant directly, without passing a whole QoS.
    EXPECT_EQ(DDS_DomainParticipant_set_property(p, "my.own.setting", "43", DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    {
        LogCapture log;
        // The user data is now the three bytes of "new", so a limit of 1 contradicts it. The limit
        // is also an immutable policy, and the INCONSISTENT_POLICY answer shows that consistency
        // is judged before mutability.
        qos.resource_limits.participant_user_data_max_length = 1;
        EXPECT_EQ(DDS_DomainParticipant_set_qos(p, &qos), DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_EQ(DDS_DomainParticipant_set_qos(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
    }
    DDS_DomainParticipantQos_finalize(&qos);
}

// With a participant the check knows its flow controllers and its
// properties in force; without one it knows only the QoS.
TEST_F(ParticipantQosChange, ConsistencyIsCheckedAgainstTheParticipant) {
    DDS_DomainParticipant *p = make("checked");
    ASSERT_NE(p, nullptr);
    // Each case carries two expected results, one for the check of the QoS alone and one for the
    // check against the participant. message is nullptr where the second check passes and there is
    // nothing to log.
    struct Case {
        const char *name;
        void (*change)(DDS_DomainParticipantQos *qos);
        DDS_ReturnCode_t alone;
        DDS_ReturnCode_t withParticipant;
        const char *message;  // logged with the participant
    };
    // The first two rows differ in whether the participant really has the named flow controller;
    // describing one by properties is not enough. The last two make the same property change, and
    // the fourth also switches the mutability check off in the same QoS, which turns the refusal
    // into an acceptance.
    const Case cases[] = {
        {"controller defined only by properties",
         [](DDS_DomainParticipantQos *q) {
             q->discovery_config.publication_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
             DDS_String_replace(&q->discovery_config.publication_writer_publish_mode.flow_controller_name,
                                "my.controller");
             DDS_PropertyQosPolicyHelper_assert_property(&q->property, "my.controller.rate", "1", DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_OK, DDS_RETCODE_INCONSISTENT_POLICY, "inconsistent QoS policy: discovery_config"},
        {"a controller the participant has",
         [](DDS_DomainParticipantQos *q) {
             q->discovery_config.publication_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
             DDS_String_replace(&q->discovery_config.publication_writer_publish_mode.flow_controller_name,
                                DDS_DEFAULT_FLOW_CONTROLLER_NAME);
         },
         DDS_RETCODE_OK, DDS_RETCODE_OK, nullptr},
        {"immutable property changed",
         [](DDS_DomainParticipantQos *q) {
             DDS_PropertyQosPolicyHelper_assert_property(&q->property, "dds.clock.external_clock", "realtime",
                                                         DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_OK, DDS_RETCODE_IMMUTABLE_POLICY, "A property is immutable and cannot be modified"},
        {"immutable property changed, validation off",
         [](DDS_DomainParticipantQos *q) {
             DDS_PropertyQosPolicyHelper_assert_property(&q->property, "dds.clock.external_clock", "realtime",
                                                         DDS_BOOLEAN_FALSE);
             DDS_PropertyQosPolicyHelper_assert_property(&q->property, "dds.participant.validate_property_mutability",
                                                         "false", DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_OK, DDS_RETCODE_OK, nullptr},
    };
    for (const Case &c : cases) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        // Starts from the participant's own QoS each time, so the change made by the case is the
        // one difference the check can find.
        ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
        c.change(&qos);
        LogCapture log;
        // The same QoS goes through both checks. Where the results differ, the difference comes
        // from what the participant adds.
        EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&qos, nullptr, -1), c.alone) << c.name << log.all();
        EXPECT_EQ(DDS_DomainParticipantQos_is_consistentI(&qos, p, -1), c.withParticipant) << c.name << log.all();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.name << log.all();
        }
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

}  // namespace

// ---- Two processes ----------------------------------------------------------------------------

extern char **environ;

namespace {

// Both processes use this domain, and it lies apart from the 77 to 79 of the tests above, so
// participants of those tests take no index here.
constexpr DDS_DomainId_t kSharedDomain = 81;
// Set in the environment of the spawned process alone; it tells the child test that it is meant to
// run.
constexpr const char *kChildVariable = "DDS_C_TEST_PARTICIPANT_CHILD";

// Run by the test below in a second process: holds a participant of the
// shared domain, reports its index, and deletes it when its input closes.
TEST(ParticipantChildProcess, HoldsAParticipantUntilTold) {
    // In an ordinary run of the whole program this test is skipped, since nobody would be there to
    // close its input.
    if (std::getenv(kChildVariable) == nullptr) {
        GTEST_SKIP() << "run by ParticipantProcesses only";
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(
        factory, kSharedDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(p, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(p, &qos), DDS_RETCODE_OK);
    std::printf("INDEX %d\n", static_cast<int>(qos.wire_protocol.participant_id));
    // Standard output is a pipe here and so fully buffered. Without the flush the line would stay
    // in the buffer while the parent waits for it and the child waits for its input to close.
    std::fflush(stdout);
    DDS_DomainParticipantQos_finalize(&qos);
    char c;
    // The bytes themselves do not matter. read returns 0 once the parent has closed its end, and
    // that ends the loop.
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    // A failure here makes the test program exit with a status other than 0, which the parent
    // checks.
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

// Runs this same program a second time, restricted to the child test, and creates a participant of
// its own meanwhile. One pipe brings back the child's index and the other, by being closed, tells
// it to finish. Both participants exist while the indexes are collected, so equal numbers would
// mean a real collision.
TEST(ParticipantProcesses, TwoProcessesCreatedAtOnceTakeDistinctIndexes) {
    int toChild[2];
    int fromChild[2];
    // In each pair element 0 is the reading end and element 1 the writing end.
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads its standard input from the first pipe and writes its standard output to the
    // second.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The child must not keep the writing end of its own input. If it did, that pipe would never
    // reach its end when the parent closes its copy, and the child would wait for ever.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    // Copies the environment so that the variable can be added for the child without changing this
    // process.
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(std::string(kChildVariable) + "=1");
    // Collected in a second pass, after env has stopped growing: adding to a vector can move its
    // strings, and pointers taken earlier would then be invalid.
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=ParticipantChildProcess.HoldsAParticipantUntilTold";
    // argv needs writable char pointers, which is why the two arguments are held in strings first.
    char *argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the child's ends. If it kept the writing end of fromChild,
    // the reads below would never see the end of the output.
    close(toChild[0]);
    close(fromChild[1]);

    // Created while the other process creates its own.
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *mine = DDS_DomainParticipantFactory_create_participant(
        factory, kSharedDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(mine, nullptr);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(mine, &qos), DDS_RETCODE_OK);
    const DDS_Long myIndex = qos.wire_protocol.participant_id;
    DDS_DomainParticipantQos_finalize(&qos);

    std::string output;
    // -1 means no index read yet, and it stays so if the child ends without reporting one.
    int theirIndex = -1;
    char buffer[256];
    ssize_t n = 0;
    // A read can return any part of the output, and the test framework prints lines of its own
    // before the index. The text is therefore collected, and the number is parsed only once its
    // newline has arrived. Otherwise "INDEX 12" cut after the 1 would be taken as 1.
    while (theirIndex < 0 && (n = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = output.find("INDEX ");
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            // Skips the six characters of "INDEX " to reach the number.
            theirIndex = std::atoi(output.c_str() + at + 6);
        }
    }
    // Closing the child's input tells it to delete its participant. By now both indexes have been
    // taken, so neither could have been freed for the other to reuse.
    close(toChild[1]);
    // Keeps reading until the child closes its output, so that its closing lines cannot fill the
    // pipe or meet a closed one.
    while (read(fromChild[0], buffer, sizeof(buffer)) > 0) {
    }
    close(fromChild[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have ended by itself with status 0, which means its own expectations held.
    // Its output is shown if not.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    ASSERT_GE(theirIndex, 0) << output;
    EXPECT_GE(myIndex, 0);
    EXPECT_NE(myIndex, theirIndex);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, mine), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
}

}  // namespace

// ---- Interface changes ------------------------------------------------------------------------

namespace {

// Tells whether the watcher's view of p lists the address among the default unicast locators. Only
// address bytes are compared, not kind or port. While p is not yet discovered the answer is false,
// so the function can be polled.
bool announces(DDS_DomainParticipant *watcher, DDS_DomainParticipant *p, const char *address) {
    DDS_Octet wanted[KLUV_TRANSPORT_ADDRESS_LENGTH];
    KLUV_Transport_Address_from_string(wanted, address);
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(p);
    DDS_ParticipantBuiltinTopicData data;
    DDS_ParticipantBuiltinTopicData_initialize(&data);
    bool found = false;
    if (DDS_DomainParticipant_get_discovered_participant_data(watcher, &data, &handle) == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.default_unicast_locators); ++i) {
            const DDS_Locator_t *l = DDS_LocatorSeq_get_reference(&data.default_unicast_locators, i);
            found = found || std::memcmp(l->address, wanted, sizeof(wanted)) == 0;
        }
    }
    DDS_ParticipantBuiltinTopicData_finalize(&data);
    return found;
}

TEST_F(ParticipantTest, AnInterfaceChangeMovesTheAnnouncedLocators) {
    // Set up before the participants, so that they find these interfaces when they are created
    // instead of the host's own.
    FakeInterfaces interfaces{makeInterface("lo", "127.0.0.1", kLoopback),
                              makeInterface("eth0", "10.1.2.3", kUpRunning | OVX_NETIO_INTERFACE_MULTICAST)};
    DDS_DomainParticipant *p = make("mobile");
    DDS_DomainParticipant *watcher = make("watcher");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(ddstest::waitFor([&] { return announces(watcher, p, "10.1.2.3"); }));
    // Swaps the whole interface list, keeping eth0 under a new address, and wakes whoever watches
    // it.
    interfaces.setAndWake({makeInterface("lo", "127.0.0.1", kLoopback),
                           makeInterface("eth0", "10.9.9.9", kUpRunning | OVX_NETIO_INTERFACE_MULTICAST)});
    // Asks for both, the new address present and the old one gone. The second alone would also
    // hold if the watcher had lost p altogether.
    EXPECT_TRUE(
        ddstest::waitFor([&] { return announces(watcher, p, "10.9.9.9") && !announces(watcher, p, "10.1.2.3"); }));
}

}  // namespace

// ---- Peers ------------------------------------------------------------------------------------

namespace {

// Answers nullptr when the participant has no such plugin; the test asserts that it is there
// before using hasDestination.
DISCSimpleParticipantDiscoveryBasePlugin *baseOf(DDS_DomainParticipant *p) {
    return p->discovery.spdp_plugin != nullptr ? p->discovery.spdp_plugin->base : nullptr;
}

// Looks for an exact destination. The locator starts zeroed, so fields not set here hold zero, and
// the port has to match as well as the address.
bool hasDestination(DDS_DomainParticipant *p, const char *address, DDS_UnsignedLong port) {
    OVXNetioLocator locator{};
    locator.kind = 1;
    KLUV_Transport_Address_from_string(locator.address, address);
    locator.port = port;
    return DISCSimpleParticipantDiscoveryBasePlugin_hasDestination(baseOf(p), &locator);
}

TEST_F(ParticipantTest, PeersAreAddedAndRemovedAndNamesNeedTheTracker) {
    DDS_DomainParticipantQos qos = namedQos("peers");
    // An infinite polling period means the tracker is off, the state in which the first part of
    // the test runs.
    qos.discovery_config.dns_tracker_polling_period =
        DDS_Duration_t{DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    made_.push_back(p);
    ASSERT_NE(baseOf(p), nullptr);
    // Domain 77, index 3: 7400 + 250 * 77 + 10 + 2 * 3.
    const DDS_UnsignedLong port = 7400 + 250 * kDomain + 10 + 2 * 3;
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "3@udpv4://127.0.0.1"), DDS_RETCODE_OK);
    EXPECT_TRUE(hasDestination(p, "127.0.0.1", port));
    EXPECT_EQ(DDS_DomainParticipant_remove_peer(p, "3@udpv4://127.0.0.1"), DDS_RETCODE_OK);
    // The removal must be complete before the next step, which reaches the same destination by
    // name; a leftover would make that check pass for nothing.
    EXPECT_FALSE(hasDestination(p, "127.0.0.1", port));
    // A host name goes through its addresses.
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "3@udpv4://localhost"), DDS_RETCODE_OK);
    EXPECT_TRUE(hasDestination(p, "127.0.0.1", port));
    {
        LogCapture log;
        // Names ending in .invalid are reserved and do not resolve. With the tracker off there is
        // nobody to try again later, so the peer is refused and the log points to the tracker.
        EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "no-such-host.invalid"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("enable the DNS Tracker"));
        EXPECT_EQ(DDS_DomainParticipant_add_peer(p, nullptr), DDS_RETCODE_BAD_PARAMETER);
        // Half a second is refused as a period, while the whole seconds used here and in the next
        // test are accepted.
        const DDS_Duration_t half{0, 500000000};
        EXPECT_EQ(DDS_DomainParticipant_set_dns_tracker_polling_period(p, &half), DDS_RETCODE_BAD_PARAMETER);
    }
    const DDS_Duration_t period{5, 0};
    ASSERT_EQ(DDS_DomainParticipant_set_dns_tracker_polling_period(p, &period), DDS_RETCODE_OK);
    DDS_Duration_t read{};
    ASSERT_EQ(DDS_DomainParticipant_get_dns_tracker_polling_period(p, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.sec, 5);
    // With the tracker a name that does not resolve yet is kept.
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "no-such-host.invalid"), DDS_RETCODE_OK);
    // Going back to the infinite period turns tracking off again, with an unresolved name still in
    // the list.
    const DDS_Duration_t infinite{DDS_DURATION_INFINITE_SEC_VALUE, DDS_DURATION_INFINITE_NSEC_VALUE};
    EXPECT_EQ(DDS_DomainParticipant_set_dns_tracker_polling_period(p, &infinite), DDS_RETCODE_OK);
}

// The threads of this process whose name starts with prefix.
std::size_t threadsNamed(const std::string &prefix) {
    // Reads each thread's name from its comm file. A thread that ends between the listing and the
    // open simply fails to open and is not counted.
    std::size_t n = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            char name[32] = "";
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            if (FILE *f = entry->d_name[0] != '.' ? std::fopen(path.c_str(), "r") : nullptr) {
                // rfind with position 0 can match only at the start, which makes it a test for the
                // prefix and leaves the newline at the end of the name out of play.
                n += std::fgets(name, sizeof(name), f) != nullptr && std::string(name).rfind(prefix, 0) == 0;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return n;
}

TEST_F(ParticipantTest, TheTrackerThreadStartsWithTheFirstHostName) {
    DDS_DomainParticipantQos qos = namedQos("tracked");
    // One second, so tracking is on from the start, unlike in the test above.
    qos.discovery_config.dns_tracker_polling_period = DDS_Duration_t{1, 0};
    DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(p, nullptr);
    made_.push_back(p);
    // Addresses alone need no tracker; tracking is on all the same, so a
    // name that does not resolve yet is kept, and its thread starts.
    EXPECT_EQ(threadsNamed("rDnsTrk"), 0u);
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "udpv4://127.0.0.1"), DDS_RETCODE_OK);
    EXPECT_EQ(threadsNamed("rDnsTrk"), 0u);
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "no-such-host.invalid"), DDS_RETCODE_OK);
    // Counted straight after the call, without polling, so the thread must already exist under its
    // name when add_peer returns.
    EXPECT_EQ(threadsNamed("rDnsTrk"), 1u);
    EXPECT_EQ(DDS_DomainParticipant_add_peer(p, "other-host.invalid"), DDS_RETCODE_OK);
    // A second name is served by the same thread.
    EXPECT_EQ(threadsNamed("rDnsTrk"), 1u);
}

}  // namespace

// ---- Ignore and banish ----------------------------------------------------------------------

namespace {

TEST_F(ParticipantTest, AnIgnoredParticipantIsDroppedForGood) {
    DDS_DomainParticipant *a = make("ignoring");
    DDS_DomainParticipant *b = make("ignored");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // a must have discovered b first, so that the ignore removes something a really had.
    ASSERT_TRUE(ddstest::waitFor([&] { return discovered(a).size() == 1; }));
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(b);
    ASSERT_EQ(DDS_DomainParticipant_ignore_participant(a, &handle), DDS_RETCODE_OK);
    EXPECT_TRUE(ddstest::waitFor([&] { return discovered(a).empty(); }));
    // b keeps announcing itself (a changed QoS is a new announcement): a does not take it back. A third
    // participant made after that announcement is discovered after it on this host, so once a knows c,
    // a re-discovered b would be known too.
    EXPECT_EQ(DDS_DomainParticipant_set_property(b, "my.announcement", "again", DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // Searches for one particular handle. The size of the list would not do, because the witness
    // joins it later.
    const auto knows = [](DDS_DomainParticipant *p, const DDS_InstanceHandle_t &h) {
        for (const DDS_InstanceHandle_t &seen : discovered(p)) {
            if (DDS_InstanceHandle_equals(&seen, &h)) {
                return true;
            }
        }
        return false;
    };
    // Both are filled by the first lambda below and read by the second, so they live outside them.
    DDS_DomainParticipant *c = nullptr;
    DDS_InstanceHandle_t cHandle = DDS_HANDLE_NIL;
    // Waiting a fixed time could not show that b stays away. Instead the arrival of c marks the
    // point by which b would have come back, and b's absence is judged against it.
    EXPECT_TRUE(ddstest::absentBefore(
        [&] {
            c = make("witness");
            // A failing ASSERT leaves just this lambda, with c still null. The second lambda
            // checks for that before using the handle.
            ASSERT_NE(c, nullptr);
            cHandle = DDS_DomainParticipant_get_instance_handle(c);
        },
        [&] { return c != nullptr && knows(a, cHandle); }, [&] { return !knows(a, handle); }));
    const DDS_InstanceHandle_t aHandle = DDS_DomainParticipant_get_instance_handle(a);
    // Ignoring works in one direction: b did not ignore anyone and still knows a.
    EXPECT_TRUE(ddstest::waitFor([&] { return knows(b, aHandle); }));
    LogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_ignore_participant(a, &DDS_HANDLE_NIL), DDS_RETCODE_BAD_PARAMETER);
    // Banishing one named participant is accepted, while banishing the ignored ones as a group is
    // refused when security is not enabled.
    EXPECT_EQ(DDS_DomainParticipant_banish_participant(a, &handle), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_banish_ignored_participants(a), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("has not enabled security"));
}

}  // namespace

// ---- Accessors --------------------------------------------------------------------------------

namespace {

// Does nothing; the test needs only an address to install and read back.
void onNotice(void *, DDS_DomainParticipant *, const DDS_InvalidLocalAdvanceNoticeStatus *) {}

TEST_F(ParticipantTest, ListenerClockAndTheListsThatNeedSecurityOrProfiles) {
    DDS_DomainParticipant *a = make("alpha");
    DDS_DomainParticipant *b = make("beta");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(ddstest::waitFor([&] { return discovered(a).size() == 1; }));
    DDS_InstanceHandleSeq seq = DDS_SEQUENCE_INITIALIZER;
    // Nothing waits halfway through discovery here, and the list comes back empty with an OK.
    EXPECT_EQ(DDS_DomainParticipant_get_partially_discovered_participants(a, &seq), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&seq), 0);
    // No participant has this subject name, and that too is an empty list and not an error.
    EXPECT_EQ(DDS_DomainParticipant_get_discovered_participants_from_subject_name(a, &seq, "CN=beta"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_InstanceHandleSeq_get_length(&seq), 0);
    DDS_InstanceHandleSeq_finalize(&seq);
    const DDS_InstanceHandle_t handle = DDS_DomainParticipant_get_instance_handle(b);
    char name[64];
    // Passed by address together with the buffer, holding its capacity.
    DDS_UnsignedLong size = sizeof(name);
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_get_discovered_participant_subject_name(a, name, &size, &handle),
                  DDS_RETCODE_UNSUPPORTED);
        EXPECT_EQ(DDS_DomainParticipant_set_qos_with_profile(a, "NoSuchLibrary", "NoSuchProfile"), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("Profile 'NoSuchLibrary::NoSuchProfile' not found"));
        EXPECT_EQ(DDS_DomainParticipant_enable_monitoring(a), DDS_RETCODE_NOT_ENABLED);
    }
    DDS_Time_t now{};
    EXPECT_EQ(DDS_DomainParticipant_get_current_time(a, &now), DDS_RETCODE_OK);
    EXPECT_GT(now.sec, 0);

    DDS_DomainParticipantListener listener{};
    // The address of this variable serves as a mark that can be recognised when the listener is
    // read back.
    int data = 0;
    listener.listener_data = &data;
    listener.on_invalid_local_status_advance_notice = onNotice;
    EXPECT_EQ(DDS_DomainParticipant_set_listener(a, &listener, DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS),
              DDS_RETCODE_OK);
    DDS_DomainParticipantListener read = DDS_DomainParticipant_get_listener(a);
    EXPECT_EQ(read.listener_data, &data);
    EXPECT_EQ(read.on_invalid_local_status_advance_notice, &onNotice);
    // The mask still asks for this status but the callback is gone. The pair is refused, since the
    // status would have nobody to go to.
    listener.on_invalid_local_status_advance_notice = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_listener(a, &listener, DDS_INVALID_LOCAL_ADVANCE_NOTICE_STATUS),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    // A null listener with an empty mask removes the listener, and reading it back then gives null
    // data.
    EXPECT_EQ(DDS_DomainParticipant_set_listener(a, nullptr, 0), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_listener(a).listener_data, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_participant_user_data_max_lengthI(a),
              DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT.participant_user_data_max_length);
}

}  // namespace

// ---- Entity hooks ---------------------------------------------------------------------------------

namespace {

// Shared between the test and the four hooks. The test sets the vetoes and the new name before a
// call, and the hooks leave the count and the last result for it to check afterwards. It reaches
// the hooks as listener_data, and the "before" hooks hand it on as the cookie.
struct HookRecord {
    DDS_ReturnCode_t vetoCreate = DDS_RETCODE_OK;
    DDS_ReturnCode_t vetoDelete = DDS_RETCODE_OK;
    const char *rename = nullptr;
    int afterCreate = 0;
    DDS_ReturnCode_t lastDeleteResult = -1;
};

// Runs before the participant is created and may change the QoS it will get. Writing something
// other than OK to result stops the creation. The return value comes back to afterCreate as its
// cookie.
void *beforeCreate(DDS_DomainId_t, DDS_DomainParticipantQos *qos, DDS_DomainParticipantListener *, DDS_StatusMask *,
                   DDS_ReturnCode_t *result, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    *result = r->vetoCreate;
    if (r->rename != nullptr) {
        // The QoS owns its name, so the old string is freed before the new one replaces it.
        DDS_String_free(qos->participant_name.name);
        qos->participant_name.name = DDS_String_dup(r->rename);
    }
    return r;
}
// Works from the cookie and not from the listener data, so the count also proves that the value
// returned by beforeCreate arrived here.
void afterCreate(DDS_Entity *, DDS_ReturnCode_t, void *cookie, void *) {
    ++static_cast<HookRecord *>(cookie)->afterCreate;
}
// Writes the veto, or OK, as the result and passes the record on as the cookie.
void *beforeDelete(DDS_Entity *, DDS_ReturnCode_t *result, void *data) {
    *result = static_cast<HookRecord *>(data)->vetoDelete;
    return data;
}
// Keeps the outcome of the deletion as the hook was told it, to be compared with what the caller
// got.
void afterDelete(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *) {
    static_cast<HookRecord *>(cookie)->lastDeleteResult = result;
}

// Goes through a vetoed creation, a creation the hook alters, a vetoed deletion and a permitted
// one, steering each by a field of the record set just before the call.
TEST_F(ParticipantTest, EntityHooksVetoAndChangeCreationAndDeletion) {
    HookRecord record;
    DDS_FactoryEntityListener hooks{};
    hooks.on_before_participant_created = beforeCreate;
    hooks.on_after_participant_created = afterCreate;
    hooks.on_before_participant_deleted = beforeDelete;
    hooks.on_after_participant_deleted = afterDelete;
    hooks.listener_data = &record;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);
    record.vetoCreate = DDS_RETCODE_ERROR;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory_, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT,
                                                                  nullptr, 0),
                  nullptr);
    }
    // The "after" hook runs even when the creation was vetoed, so what a "before" hook has set up
    // can always be released.
    EXPECT_EQ(record.afterCreate, 1);
    record.vetoCreate = DDS_RETCODE_OK;
    record.rename = "renamed by the hook";
    DDS_DomainParticipant *p = make("original");
    ASSERT_NE(p, nullptr);
    // make asked for "original"; the participant is found under the hook's name, so the change was
    // made before the QoS was used.
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_name(factory_, "renamed by the hook"), p);
    record.vetoDelete = DDS_RETCODE_PRECONDITION_NOT_MET;
    {
        LogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    // The hook is told the same code as the caller, and the participant stays in the factory's
    // list.
    EXPECT_EQ(record.lastDeleteResult, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant(factory_, kDomain), p);
    // The veto must be lifted before deleting, or p would remain and the factory could not be
    // finalized.
    record.vetoDelete = DDS_RETCODE_OK;
    forget(p);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    EXPECT_EQ(record.lastDeleteResult, DDS_RETCODE_OK);
    // An empty listener takes the hooks out again. The record is a local of this test, and the
    // factory must not keep its address once the test has ended.
    const DDS_FactoryEntityListener none{};
    EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &none), DDS_RETCODE_OK);
}

}  // namespace

// ---- Interface changes during deletion ----------------------------------------------------------

namespace {

// Interfaces keep changing while participants come and go: no interface
// callback reaches a deleted participant (the sanitizers would see it).
TEST_F(ParticipantTest, InterfaceChangesDuringDeletionNeverReachADeletedParticipant) {
    // Declared before the thread that uses it by reference, and the thread is joined before it
    // goes away.
    FakeInterfaces interfaces{makeInterface("lo", "127.0.0.1", kLoopback),
                              makeInterface("eth0", "10.2.0.1", kUpRunning | OVX_NETIO_INTERFACE_MULTICAST)};
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::string address = "10.2." + std::to_string(i % 200) + ".1";
            interfaces.setAndWake({makeInterface("lo", "127.0.0.1", kLoopback),
                                   makeInterface("eth0", address.c_str(), kUpRunning | OVX_NETIO_INTERFACE_MULTICAST)});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 8; ++round) {
        DDS_DomainParticipant *p = make(("churn" + std::to_string(round)).c_str());
        ASSERT_NE(p, nullptr);
        // Interfaces change about once a millisecond, so several changes can land in these five,
        // and the deletion starts with the changer still running.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        forget(p);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
    }
    // The flag has to be set before the join, since the changer loops until it sees it.
    stop = true;
    changer.join();
}

}  // namespace
