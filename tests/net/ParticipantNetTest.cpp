// Participants on the network: the ports they bind, the receive threads and
// shared-memory queues they own, and what deletion leaves behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "net/NetTestSupport.h"
#include "src/domain/participant/DomainParticipantImpl.h"
#include "support/Fixture.h"
#include "support/LogCapture.h"

namespace {

std::set<std::string> threadNames() {
    std::set<std::string> names;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

// The shared-memory queues in this namespace's /dev/shm, with their modes.
std::set<std::string> queueSegments(bool ownerOnly) {
    std::set<std::string> names;
    DIR *dir = opendir("/dev/shm");
    if (dir == nullptr) {
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name.rfind("ovxnetio.", 0) == 0 && stat(("/dev/shm/" + name).c_str(), &st) == 0 &&
            (!ownerOnly || (st.st_mode & 0777) == 0600)) {
            names.insert(name);
        }
    }
    closedir(dir);
    return names;
}

void ignoreDatagram(void *, const DDS_Octet *, DDS_Long, const OVXNetioLocator *, DDS_UnsignedLong) {}

constexpr int kLimitedShmSamples = 20;

class ParticipantOnTheNetwork : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK); }

    DDS_DomainParticipant *create(DDS_DomainId_t domain) {
        return DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), domain,
                                                               &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    }
    void destroy(DDS_DomainParticipant *p) {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), p),
                  DDS_RETCODE_OK);
    }
};

// Another program on the host shares the discovery multicast port with
// SO_REUSEPORT alone; the participant still takes its share of it.
TEST_F(ParticipantOnTheNetwork, StartsBesideAProgramSharingTheDiscoveryPortWithReusePortAlone) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const int one = 1;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one)), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(7400);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    DDS_DomainParticipant *p = create(0);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) {
        destroy(p);
    }
    close(fd);
}

// The receive threads and shared-memory queues live as long as the
// participant: deleting it stops and joins every thread and unlinks every
// segment.
TEST_F(ParticipantOnTheNetwork, DeletionStopsItsReceiveThreadsAndRemovesItsQueues) {
    const std::set<std::string> before = threadNames();
    // A peer another test killed leaves its queues behind.
    const std::set<std::string> stale = queueSegments(false);
    DDS_DomainParticipant *p = create(3);
    ASSERT_NE(p, nullptr);
    const OVXNetioReceiveListener listener{ignoreDatagram, nullptr, nullptr, nullptr};
    ASSERT_TRUE(DDS_DomainParticipant_set_receive_listenerI(p, &listener));
    OVXNetioConfigurator *netio = DDS_DomainParticipant_get_netio_configuratorI(p);
    // Unicast and multicast ports on UDPv4, unicast ports on shared memory.
    EXPECT_GE(OVXNetioConfigurator_getReceiveThreadCount(netio), 4);
    std::set<std::string> started;
    const std::string prefix = std::string("rTr") + DDS_DomainParticipant_get_thread_participant_id(p);
    for (const std::string &name : threadNames()) {
        if (before.count(name) == 0 && name.rfind(prefix.substr(0, 8) + "r", 0) == 0) {
            started.insert(name);
        }
    }
    EXPECT_FALSE(started.empty());
    // Domain 3: ports 8150 and up; its queues are owner-only.
    EXPECT_GT(queueSegments(true).size(), stale.size());
    EXPECT_EQ(queueSegments(true), queueSegments(false));
    destroy(p);
    for (const std::string &name : threadNames()) {
        EXPECT_EQ(started.count(name), 0u) << name;
    }
    EXPECT_EQ(queueSegments(false), stale);
}

// Where the shared-memory segments cannot be made (a read-only /dev/shm, or
// a full one, as many containers give a small one) a participant still
// comes up, on UDPv4, says so, finds its peers and delivers its samples:
// never a fault on a page the file system has no room for.
TEST_F(ParticipantOnTheNetwork, ComesUpOnUdpWhereSharedMemoryIsUnusable) {
    constexpr DDS_DomainId_t kDomain = 5;
    DDS_DomainParticipant *p = create(kDomain);
    ASSERT_NE(p, nullptr);
    DDS_DataReader *reader =
        nettest::newReader(DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0),
                           nettest::keyedStringTopic(p, "UnusableShm"), [](DDS_DataReaderQos &qos) {
                               qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                               qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                           });
    ASSERT_NE(reader, nullptr);
    for (const char *mode : {"readonly", "full=64k", "full=1m"}) {
        SCOPED_TRACE(mode);
        nettest::Child child = nettest::spawnChild("limited-shm", {mode, std::to_string(kDomain)});
        EXPECT_EQ(nettest::lineStarting(child, "ENABLED", 20000), "ENABLED");
        EXPECT_EQ(nettest::lineStarting(child, "LOGGED", 5000), "LOGGED");
        EXPECT_EQ(nettest::lineStarting(child, "SENT", 30000), "SENT");
        EXPECT_EQ(child.wait(20000), 0);
        int got = 0;
        EXPECT_TRUE(ddstest::waitFor(
            [&] {
                got += nettest::takeAndPrintKeyedStrings(DDS_KeyedStringDataReader_narrow(reader), false);
                return got >= kLimitedShmSamples;
            },
            std::chrono::seconds(10)));
        EXPECT_EQ(got, kLimitedShmSamples);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
    destroy(p);
}

// With room for fewer threads than a participant starts, its creation
// answers NULL and leaves no thread behind; with room for them all it
// works. The child takes a user id of its own, whose thread count the
// limit bounds.
TEST_F(ParticipantOnTheNetwork, IsNotCreatedWithoutRoomForItsThreads) {
    nettest::Child child = nettest::spawnChild("thread-limit", {"7"});
    const std::string needs = nettest::lineStarting(child, "NEEDS", 30000);
    ASSERT_FALSE(needs.empty()) << "the child could not take a user id of its own and a thread limit";
    int threads = 0;
    nettest::parse(needs, threads);
    EXPECT_GT(threads, 1);
    for (int room = 0; room < threads; ++room) {
        SCOPED_TRACE(room);
        int seen = -1;
        int created = -1;
        int left = -1;
        nettest::parse(nettest::lineStarting(child, "ROOM", 60000), seen, created, left);
        EXPECT_EQ(seen, room);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(left, 0);
    }
    EXPECT_EQ(nettest::lineStarting(child, "CREATED", 30000), "CREATED");
    EXPECT_EQ(child.wait(30000), 0);
}

// An application that ends with a participant still running, or deletes it
// from an exit handler, ends cleanly: its receive threads may still run
// while the process tears down its static objects.
TEST_F(ParticipantOnTheNetwork, AProcessEndsCleanlyWithAParticipantItDidNotDeleteBeforeExit) {
    constexpr DDS_DomainId_t kDomain = 6;
    DDS_DomainParticipant *p = create(kDomain);
    ASSERT_NE(p, nullptr);
    for (const char *role : {"exit-undeleted", "exit-handler-delete"}) {
        SCOPED_TRACE(role);
        nettest::Child child = nettest::spawnChild(role, {std::to_string(kDomain)});
        EXPECT_EQ(nettest::lineStarting(child, "DISCOVERED", 20000), "DISCOVERED");
        EXPECT_EQ(child.wait(20000), 0);
    }
    destroy(p);
}

bool discoversSomeone(DDS_DomainParticipant *p) {
    return ddstest::waitFor(
        [p] {
            DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
            const bool any = DDS_DomainParticipant_get_discovered_participants(p, &handles) == DDS_RETCODE_OK &&
                             DDS_InstanceHandleSeq_get_length(&handles) > 0;
            DDS_InstanceHandleSeq_finalize(&handles);
            return any;
        },
        std::chrono::seconds(15));
}

DDS_DomainParticipant *g_leftAtExit = nullptr;

void deleteAtExit() {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantFactory_delete_participant(factory, g_leftAtExit);
}

// Ends with its participant running: returned from, or deleted by an exit
// handler.
int exitRole(const std::string &role, int argc, char **argv) {
    const DDS_DomainId_t domain = argc > 1 ? static_cast<DDS_DomainId_t>(std::atoi(argv[1])) : 0;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    if (p == nullptr) {
        return 1;
    }
    const bool found = discoversSomeone(p);
    nettest::say(found ? "DISCOVERED" : "ALONE");
    if (role == "exit-handler-delete") {
        g_leftAtExit = p;
        std::atexit(deleteAtExit);
    }
    return found ? 0 : 1;
}

int threadCount() { return static_cast<int>(threadNames().size()); }

// Room for more threads than this process runs now; all the room the hard
// limit gives, without more.
bool limitThreads(std::optional<rlim_t> more) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = more ? static_cast<rlim_t>(threadCount()) + *more : limit.rlim_max;
    return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// Measures the threads a participant starts ("NEEDS threads n"), then
// creates one with room for each fewer number, saying "ROOM room r created
// c left l" (c: 1 when it was created, l: threads more than before), then
// once more with room for all ("CREATED").
int threadLimitRole(int argc, char **argv) {
    const auto domain = static_cast<DDS_DomainId_t>(argc > 1 ? std::atoi(argv[1]) : 0);
    // Root is not bound by the limit: a user id nothing else on the host
    // uses is.
    const auto uid = static_cast<uid_t>(2000000000u + static_cast<unsigned>(getpid()));
    if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) {
        return 2;
    }
    // What the failed creations log comes as lines of its own.
    nettest::logAsLines(7);
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const auto create = [&] {
        return DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr,
                                                               0);
    };
    const int before = threadCount();
    DDS_DomainParticipant *p = create();
    if (p == nullptr) {
        return 1;
    }
    const int needs = threadCount() - before;
    DDS_DomainParticipantFactory_delete_participant(factory, p);
    nettest::say("NEEDS threads " + std::to_string(needs));
    for (int room = 0; room < needs; ++room) {
        const int was = threadCount();
        if (!limitThreads(static_cast<rlim_t>(room))) {
            return 2;
        }
        p = create();
        if (!limitThreads(std::nullopt)) {
            return 2;
        }
        nettest::say("ROOM room " + std::to_string(room) + " created " + std::to_string(p != nullptr ? 1 : 0) +
                     " left " + std::to_string(threadCount() - was));
        DDS_DomainParticipantFactory_delete_participant(factory, p);
    }
    p = create();
    nettest::say(p != nullptr ? "CREATED" : "FAILED");
    nettest::closeParticipant(p);
    return p != nullptr ? 0 : 1;
}

}  // namespace

int nettest::participantRole(const std::string &role, int argc, char **argv) {
    if (role == "exit-undeleted" || role == "exit-handler-delete") {
        return exitRole(role, argc, argv);
    }
    if (role == "thread-limit") {
        return threadLimitRole(argc, argv);
    }
    if (role != "limited-shm" || argc < 3) {
        return -1;
    }
    // Its own mount namespace: the /dev/shm made unusable is this child's
    // alone. "readonly", or "full=SIZE": a tmpfs of SIZE filled up.
    const std::string mode = argv[1];
    const bool full = mode.rfind("full=", 0) == 0;
    const std::string options = full ? "mode=1777,size=" + mode.substr(5) : "mode=1777";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", full ? 0 : MS_RDONLY, options.c_str()) != 0 ||
        (full && std::system("cat /dev/zero > /dev/shm/filler 2>/dev/null; test -s /dev/shm/filler") != 0)) {
        nettest::say("NOMOUNT");
        return 2;
    }
    const auto domain = static_cast<DDS_DomainId_t>(std::atoi(argv[2]));
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *p = nullptr;
    bool logged = false;
    {
        LogCapture log;
        p = DDS_DomainParticipantFactory_create_participant(factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        logged = log.contains("Unusable shared memory transport");
    }
    nettest::say(p != nullptr ? "ENABLED" : "FAILED");
    nettest::Closing closing{p};
    if (p == nullptr) {
        return 1;
    }
    if (logged) {
        nettest::say("LOGGED");
    }
    DDS_DataWriter *writer =
        nettest::newWriter(DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0),
                           nettest::keyedStringTopic(p, "UnusableShm"), [](DDS_DataWriterQos &qos) {
                               qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
                               qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                           });
    if (writer == nullptr || !nettest::awaitMatched(writer)) {
        return 1;
    }
    for (int i = 0; i < kLimitedShmSamples; ++i) {
        const std::string value = "v" + std::to_string(i);
        if (DDS_KeyedStringDataWriter_write_string_w_key(DDS_KeyedStringDataWriter_narrow(writer), "k", value.c_str(),
                                                         &DDS_HANDLE_NIL) != DDS_RETCODE_OK) {
            return 1;
        }
    }
    const DDS_Duration_t wait = {20, 0};
    if (DDS_DataWriter_wait_for_acknowledgments(writer, &wait) != DDS_RETCODE_OK) {
        return 1;
    }
    nettest::say("SENT");
    return 0;
}
