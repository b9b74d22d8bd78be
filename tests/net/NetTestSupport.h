// Helpers of the tests that open sockets. They run only inside the private
// network namespace of scripts/netns-run.sh (CTest's launcher of test_net):
// every address used is a loopback or a multicast address routed to the
// namespace's loopback.
//
// Peers are real child processes: this same program started again with
// DDS_C_NET_CHILD naming a role (see NetMain.cpp); the child writes its
// progress as lines on its standard output, which the parent reads with a
// deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/netio/Configurator.h"
#include "dds_c/dds_c_builtin_types.h"

namespace nettest {

// The builtin transports the tests install, by their short names.
enum class Kind { UDPV4, SHMEM };
Kind kindFromName(const std::string &name);

// A configurator with one builtin transport of kind ("builtin.udpv4" or
// "builtin.shmem") at its default properties; the plug-in, which stays the
// caller's, goes to *plugin.
OVXNetioConfigurator *makeConfigurator(Kind kind, OVXNetioTransportPlugin **plugin);
// Deletes the configurator, then the plug-in.
void deleteConfigurator(OVXNetioConfigurator *configurator, OVXNetioTransportPlugin *plugin);
// A locator of kind on port: address is an IPv4 text for UDP; shared memory
// takes the host's own address from the installed transport.
OVXNetioLocator makeLocator(OVXNetioConfigurator *configurator, Kind kind, const char *address, DDS_UnsignedLong port);

// A running child process and the read end of its standard output.
struct Child {
    pid_t pid = -1;
    int output = -1;
    std::string pending;

    // The next line, waiting up to timeoutMs; empty when none came.
    std::string readLine(int timeoutMs);
    // Waits for the child to end (killing it after timeoutMs); its exit
    // status, or -1 when it was killed.
    int wait(int timeoutMs);

    // One owner at a time: a copy's end would kill the process the other
    // still reads.
    Child() = default;
    Child(Child &&other) noexcept
        : pid(std::exchange(other.pid, -1)),
          output(std::exchange(other.output, -1)),
          pending(std::move(other.pending)) {}
    Child &operator=(Child &&other) noexcept {
        if (this != &other) {
            Child gone(std::move(*this));
            pid = std::exchange(other.pid, -1);
            output = std::exchange(other.output, -1);
            pending = std::move(other.pending);
        }
        return *this;
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();
};

// The child's next line that starts with word, skipping the others (empty
// when none came within timeoutMs).
std::string lineStarting(Child &child, const std::string &word, int timeoutMs);

// Starts this program again in role with args.
Child spawnChild(const std::string &role, const std::vector<std::string> &args);
// The same through launcher (a command and its arguments that end by
// running the program given after them, e.g. nsenter), with extraEnv
// ("NAME=value" entries) replacing or adding to the environment.
Child spawnChildVia(const std::vector<std::string> &launcher, const std::string &role,
                    const std::vector<std::string> &args, const std::vector<std::string> &extraEnv = {});

// Drops outgoing UDP datagrams to ports first..last at random, one in
// every `every`, through nftables in the test's namespace (refused outside
// one). False when nft is not available.
bool dropUdpPackets(unsigned first, unsigned last, unsigned every);
// Drops percent of all outgoing UDP datagrams at random, whatever their
// port, in the same table (stopDroppingUdpPackets removes it).
bool dropUdpPercent(unsigned percent);
// Lets the next `bytes` octets of outgoing UDP through and drops all after
// them, in the same table: a link that fails part way through a burst.
bool dropUdpAfter(unsigned bytes);
// Refuses every outgoing UDP datagram to port with an ICMP host-unreachable,
// in the same table (stopDroppingUdpPackets removes it too).
bool rejectUdpPackets(unsigned port);
void stopDroppingUdpPackets();
// The shell command that adds rule to the chain of hook in the test's
// nftables table, in the network namespace the command runs in (the table
// of dropUdpPackets and stopDroppingUdpPackets). A datagram dropped at
// OUTPUT fails its sender's send; one dropped at INPUT is lost unseen, as
// on a network.
enum class Hook { OUTPUT, INPUT };
std::string ruleCommand(const std::string &rule, Hook hook);
// The rule dropUdpPackets adds.
std::string dropUdpRule(unsigned first, unsigned last, unsigned every);

// A child's line for its parent: printed and flushed at once.
void say(const std::string &line);
// The library logs at verbosity (a number: 7 warnings, 15 local status),
// each message said as a line "LOGGED level text".
void logAsLines(int verbosity);

// The values of line after each of its words ("GOT 3 INTACT 2" gives 3 and
// 2); fields not in the line keep their values.
template <typename... Fields>
void parse(const std::string &line, Fields &...fields) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    ((in >> word >> fields), ...);
}

// A stopped process runs again whatever the test's outcome, so that it
// ends as it should.
struct Resume {
    pid_t pid;
    ~Resume();
};

// Whether path comes to exist within the deadline: how a parent tells a
// role to go on.
bool awaitFile(const char *path, std::chrono::seconds within = std::chrono::seconds(60));

// A role that stays so that its peers can still see it lingers here for at
// most `longest`, and goes as soon as its parent, having seen what it
// needs, releases it.
void lingerUntilReleased(std::chrono::milliseconds longest);
void release(const Child &child);

// One role a child process can play: its name and its entry point, which
// takes the role's arguments.
struct RoleEntry {
    const char *name;
    int (*main)(int argc, char **argv);
};
// Runs the entry named role; -1 when none has that name.
int runRole(std::initializer_list<RoleEntry> roles, const std::string &role, int argc, char **argv);

// A string list from comma-separated text ("" empties it); false when it
// cannot be set.
bool setStringList(DDS_StringSeq *list, const char *text);
// Keeps a participant to one transport of this host, finding its peers
// there alone: UDPv4 with 127.0.0.1 as the one initial peer, or shared
// memory with its own; no multicast discovery.
bool discoverOnlyOver(DDS_DomainParticipantQos *qos, Kind kind);
// A participant lease of leaseMs, asserted four times per lease.
void setParticipantLease(DDS_DomainParticipantQos *qos, int leaseMs);

// A participant of domain with the factory's default participant QoS as
// tune changes it; NULL when tune answers false or the creation fails.
DDS_DomainParticipant *openParticipant(DDS_DomainId_t domain,
                                       const std::function<bool(DDS_DomainParticipantQos &)> &tune = {});
// The keyed-string type registered with participant and a topic of it
// named name; NULL when either fails.
DDS_Topic *keyedStringTopic(DDS_DomainParticipant *participant, const char *name);
// Deletes participant (when there is one) with everything it holds, then
// the factory's instance, as a role does on its way out.
void closeParticipant(DDS_DomainParticipant *participant);
// Closes the participant on every way out of a role: one left running would
// still receive while the process ends.
struct Closing {
    DDS_DomainParticipant *participant;
    ~Closing() { closeParticipant(participant); }
};

// How many remote readers (writers) the writer (reader) matches now.
DDS_Long matchedCount(DDS_DataWriter *writer);
DDS_Long matchedCount(DDS_DataReader *reader);
// Whether the endpoint comes to match at least atLeast peers (no peer at
// all, for awaitUnmatched) within the deadline.
bool awaitMatched(DDS_DataWriter *writer, DDS_Long atLeast = 1, std::chrono::seconds within = std::chrono::seconds(20));
bool awaitMatched(DDS_DataReader *reader, DDS_Long atLeast = 1, std::chrono::seconds within = std::chrono::seconds(20));
bool awaitUnmatched(DDS_DataWriter *writer, std::chrono::seconds within);
bool awaitUnmatched(DDS_DataReader *reader, std::chrono::seconds within);

// A writer (reader) of topic in the group, with the group's default writer
// (reader) QoS as tweak changes it, and the listener for the statuses of
// mask; NULL when the group or the topic is NULL or the creation fails.
DDS_DataWriter *newWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                          const std::function<void(DDS_DataWriterQos &)> &tweak,
                          const DDS_DataWriterListener *listener = nullptr, DDS_StatusMask mask = 0);
DDS_DataReader *newReader(DDS_Subscriber *subscriber, DDS_Topic *topic,
                          const std::function<void(DDS_DataReaderQos &)> &tweak,
                          const DDS_DataReaderListener *listener = nullptr, DDS_StatusMask mask = 0);

// Takes what the reader holds and prints each valid sample as a line
// "GOT key value" for the parent to read (unless print is false); how many
// valid samples were taken.
int takeAndPrintKeyedStrings(DDS_KeyedStringDataReader *reader, bool print = true);
// Takes what the reader holds and hands each valid sample, with its
// record, to each; how many valid samples were taken.
int takeKeyedStrings(DDS_KeyedStringDataReader *reader,
                     const std::function<void(const DDS_KeyedString &, const DDS_SampleInfo &)> &each);

// The roles of the participant tests (ParticipantNetTest.cpp); -1 for a
// role it does not know.
//   limited-shm MODE DOMAIN
//                         make a participant where /dev/shm is read-only
//                         (MODE "readonly") or a full tmpfs ("full=64k"),
//                         print ENABLED (or FAILED), LOGGED when the
//                         unusable shared memory was reported, then SENT
//                         once a reliable writer of keyed strings on topic
//                         "UnusableShm" had its samples acknowledged
//   exit-undeleted DOMAIN, exit-handler-delete DOMAIN
//                         make a participant, print DISCOVERED once it
//                         found another, then end with it still running
//                         (or deleted from an exit handler)
int participantRole(const std::string &role, int argc, char **argv);

// The role of the descriptor-limit tests (DescriptorLimitTest.cpp); -1 for
// a role it does not know.
//   fd-limit DOMAIN MOST  make participants until one is refused (at most
//                         MOST), print MADE n, NAMED when the refusal's log
//                         named the descriptor limit (else its LOGGED
//                         lines), then WROTE w GOT g for samples written by
//                         the first to the second; lingers until released
int descriptorLimitRole(const std::string &role, int argc, char **argv);

// The resident memory of process pid (0: this one) in KiB; -1 when it
// cannot be read.
long long residentKib(pid_t pid = 0);
// The bytes this process holds now: what its allocator counts as in use
// (the sanitizer's count in a sanitized build) less the freed blocks the
// core heap keeps for reuse. Steadier than resident memory, which the
// allocators' caches and the sanitizer's quarantine move.
long long allocatorInUseBytes();

// A port range no other test of this program uses.
DDS_UnsignedLong freePort();

}  // namespace nettest
