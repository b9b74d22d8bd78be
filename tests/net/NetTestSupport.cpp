/*
 * Runs tests against peers that are real processes and helps both sides set up, observe and tear
 * down DDS entities. The parent starts this same program again with a role in its environment and
 * a pipe on its standard output; the role prints lines with say, and the parent collects them
 * through readLine and lineStarting. A role that lingers is let go by a file named after its pid,
 * and wait reaps it and removes that file. The packet-loss helpers share one nftables table, so
 * they add up until stopDroppingUdpPackets deletes it, and they act only when the environment
 * marks the test's namespace. The remaining helpers open participants, topics and endpoints, poll
 * match counts against a deadline and read memory use.
 */
#include "net/NetTestSupport.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/log/Log.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_kluv_config.h"
#include "support/Fixture.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes handed out and not freed (its
// header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

extern char **environ;

namespace nettest {

// Only the exact text "shmem" selects shared memory; every other name, an empty or misspelt one
// included, gives UDPv4.
Kind kindFromName(const std::string &name) { return name == "shmem" ? Kind::SHMEM : Kind::UDPV4; }

// The plug-in is written straight into the caller's pointer through a reference, so out must not
// be null. If the configurator cannot be made, *out keeps its old value; if the plug-in cannot,
// *out is null and the configurator is deleted here, so a null result leaves the caller nothing to
// free.
OVXNetioConfigurator *makeConfigurator(Kind kind, OVXNetioTransportPlugin **out) {
    OVXNetioConfigurator *c = OVXNetioConfigurator_new();
    if (c == nullptr) {
        return nullptr;
    }
    OVXNetioTransportPlugin *&plugin = *out;
    if (kind == Kind::SHMEM) {
        const KLUV_Transport_ShmemProperty p = KLUV_Transport_ShmemProperty_getDefault();
        plugin = OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, c, "builtin.shmem", &p, nullptr);
    } else {
        const KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
        plugin = OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, c, nullptr, "builtin.udpv4", &p, nullptr);
    }
    if (plugin == nullptr) {
        OVXNetioConfigurator_delete(c);
        return nullptr;
    }
    return c;
}

void deleteConfigurator(OVXNetioConfigurator *configurator, OVXNetioTransportPlugin *plugin) {
    OVXNetioConfigurator_delete(configurator);
    OVXNetioTransportPlugin_delete(plugin, nullptr);
}

// For shared memory the address argument is ignored and configurator must already hold the
// "builtin.shmem" transport, since it is asked for its own unicast locators. For UDP the
// configurator is not used and address is parsed as text.
OVXNetioLocator makeLocator(OVXNetioConfigurator *configurator, Kind kind, const char *address, DDS_UnsignedLong port) {
    OVXNetioLocator locator{};
    locator.port = port;
    if (kind == Kind::SHMEM) {
        locator.kind = 0x01000000;
        int excess = 0;
        DDS_Long count = 0;
        // There is room for four locators, but only the address of the first is used. With none
        // reported, the address keeps the zeros from the initialisation above.
        OVXNetioLocator own[4];
        OVXNetioConfigurator_populateUnicastLocators(configurator, &excess, &count, own, 4, "builtin.shmem", port,
                                                     nullptr, nullptr);
        if (count > 0) {
            std::memcpy(locator.address, own[0].address, sizeof(locator.address));
        }
    } else {
        locator.kind = 1;
        KLUV_Transport_Address_from_string(locator.address, address);
    }
    return locator;
}

// Bytes gather in pending until they hold a newline; the text before it is returned and the rest
// kept for the next call. If "A 1\nB" arrives, "A 1" is returned and "B" waits for its end. A
// blank line from the child looks the same as a timeout or the end of output, so roles should not
// print one that matters.
std::string Child::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Buffered lines are looked for before the deadline and the descriptor are checked, so
        // lines that arrived together are still handed out one by one after the child has closed
        // its output.
        const auto newline = pending.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            return line;
        }
        // Rounds down to whole milliseconds, so less than one millisecond left counts as none and
        // the loop ends instead of spinning on zero-length polls.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || output < 0) {
            return {};
        }
        pollfd wait{output, POLLIN, 0};
        // A timeout and an interrupted poll both go round again; the time left, worked out afresh,
        // decides whether to go on waiting.
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = read(output, chunk, sizeof(chunk));
        // At end of file the descriptor is closed and set to -1, which makes this and later calls
        // return at once and keeps the destructor from closing it twice.
        if (n <= 0) {
            close(output);
            output = -1;
            continue;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

namespace {

// Parent and child each build this path on their own, one from Child::pid and the other from
// getpid(): pid 4242 gives "nettest-release-4242" in the temporary directory. They meet only if
// both see the same temporary directory, which TMPDIR can change, and if a launcher replaces
// itself with the program instead of forking it.
std::string releaseFileOf(pid_t pid) {
    return (std::filesystem::temp_directory_path() / ("nettest-release-" + std::to_string(pid))).string();
}

// Once the child is reaped its pid may be used again.
void forgetChild(pid_t *pid) {
    // A file left behind would release a later child that happened to get the same pid as soon as
    // it began to linger.
    std::remove(releaseFileOf(*pid).c_str());
    *pid = -1;
}

}  // namespace

// Polls every 10 ms, and after the deadline dumps the stacks, kills the child and reaps it.
// Afterwards pid is -1, so a second call returns -1 at once and the destructor has no process to
// kill. Nothing reads the pipe meanwhile: a child that prints more than the pipe can hold blocks
// until the deadline, so read its lines first.
int Child::wait(int timeoutMs) {
    if (pid < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A child that does not end is a hang worth seeing: its threads'
            // stacks go to the test's log (when a debugger is at hand).
            std::fprintf(stderr, "child %d did not end within %d ms; its threads:\n", static_cast<int>(pid), timeoutMs);
            std::fflush(stderr);
            // The order of the redirections matters: gdb's output goes to the test's standard
            // error first, and only then is gdb's own error stream discarded. The 60-second limit
            // keeps a stuck debugger from hanging the test, and a missing gdb makes the command
            // fail, which prints the fallback text.
            const std::string dump = "command -v gdb >/dev/null && timeout 60 gdb -batch -q -p " + std::to_string(pid) +
                                     " -ex 'thread apply all bt' 1>&2 2>/dev/null";
            if (std::system(dump.c_str()) != 0) {
                std::fprintf(stderr, "(no stacks)\n");
            }
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            forgetChild(&pid);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "child %d ended by signal %d\n", static_cast<int>(pid), WTERMSIG(status));
    }
    forgetChild(&pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child still running is killed without notice, so a test that wants its exit status must call
// wait first. Reaping it here leaves no zombie. A moved-from Child holds -1 in both fields and
// does nothing.
Child::~Child() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        forgetChild(&pid);
    }
    if (output >= 0) {
        close(output);
    }
}

Child spawnChild(const std::string &role, const std::vector<std::string> &args) {
    return spawnChildVia({}, role, args);
}

// Builds the environment and arguments, then spawns with the pipe's write end as the child's
// standard output. A failed spawn still returns a Child: its pid is -1, so wait gives -1, and
// readLine comes back empty. With a launcher, pid is the launcher's process.
Child spawnChildVia(const std::vector<std::string> &launcher, const std::string &role,
                    const std::vector<std::string> &args, const std::vector<std::string> &extraEnv) {
    Child child;
    int pipes[2];
    // Close-on-exec keeps both ends out of this child and of others started later. A stray copy of
    // the write end in another process would hold back the end of file that readLine relies on.
    // The duplicate made on standard output does not carry the flag.
    if (pipe2(pipes, O_CLOEXEC) != 0) {
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its "=", so an extra entry "AB=1" replaces "AB=0" but leaves "ABC=0"
        // alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced =
            std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string &x) { return x.rfind(name, 0) == 0; });
        if (name != "DDS_C_NET_CHILD=" && !replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back("DDS_C_NET_CHILD=" + role);
    std::vector<char *> envp;
    // Pointers are taken only once env is complete, because a growing vector moves its strings and
    // would leave earlier pointers dangling. The same holds for words and argv below.
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n > 0 ? n : 0] = '\0';
    // The launcher (when there is one) runs this program in its place.
    std::vector<std::string> words = launcher;
    // A launcher needs the resolved path, since "/proc/self/exe" opened from the launcher would
    // name the launcher itself. Without one, this word is just argv[0], and the program to run is
    // given separately.
    words.push_back(launcher.empty() ? "/proc/self/exe" : exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const std::string program = launcher.empty() ? std::string(exe) : launcher.front();
    const int spawned = launcher.empty()
                            ? posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                            : posix_spawnp(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end, or reading would never reach end of file
    // after the child exits.
    close(pipes[1]);
    child.output = pipes[0];
    return child;
}

namespace {

bool inNamespace() {
    const char *flag = std::getenv("DDS_C_IN_NETNS");
    return flag != nullptr && std::strcmp(flag, "1") == 0;
}

}  // namespace

// Adding a table or chain that already exists succeeds in nft, so the command can be repeated, and
// each run appends one more rule. The braces are quoted for the shell because they contain a
// semicolon; rule itself goes in unquoted and must hold no characters special to the shell.
std::string ruleCommand(const std::string &rule, Hook hook) {
    const std::string chain = hook == Hook::OUTPUT ? "out" : "in";
    return "nft add table inet ddsctest && nft add chain inet ddsctest " + chain + " '{ type filter hook " +
           (hook == Hook::OUTPUT ? "output" : "input") + " priority 0; }' && nft add rule inet ddsctest " + chain +
           " " + rule;
}

// For ports 7400 to 7410 and every 3 this gives "udp dport 7400-7410 numgen random mod 3 0 drop":
// a random number from 0 to 2 is drawn per datagram and 0 drops it. With every 1 the number is
// always 0, so all are dropped. Zero is refused by dropUdpPackets, not here.
std::string dropUdpRule(unsigned first, unsigned last, unsigned every) {
    const std::string ports =
        first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
    return "udp dport " + ports + " numgen random mod " + std::to_string(every) + " 0 drop";
}

namespace {

// Adds a rule to the output chain of the test's table.
bool addOutputRule(const std::string &rule) {
    // Firewall rules belong to the namespace; never to the host.
    if (!inNamespace()) {
        return false;
    }
    return std::system(
               ("command -v nft >/dev/null 2>&1 && " + ruleCommand(rule, Hook::OUTPUT) + " 2>/dev/null").c_str()) == 0;
}

}  // namespace

bool dropUdpPackets(unsigned first, unsigned last, unsigned every) {
    return every != 0 && addOutputRule(dropUdpRule(first, last, every));
}

// Draws a number from 0 to 99 for each datagram and drops it when the number is below percent, so
// 30 matches the thirty values 0 to 29.
bool dropUdpPercent(unsigned percent) {
    return percent <= 100 &&
           addOutputRule("meta l4proto udp numgen random mod 100 lt " + std::to_string(percent) + " drop");
}

bool dropUdpAfter(unsigned bytes) {
    return addOutputRule("meta l4proto udp quota over " + std::to_string(bytes) + " bytes drop");
}

bool rejectUdpPackets(unsigned port) {
    return addOutputRule("udp dport " + std::to_string(port) + " reject with icmp type host-unreachable");
}

// Deleting the table takes its chains and rules with it, which ends every drop, quota and reject
// at once. Calling it with no table present is harmless: nft fails and the result is ignored.
void stopDroppingUdpPackets() {
    if (inNamespace()) {
        if (std::system("nft delete table inet ddsctest 2>/dev/null") != 0) {
            // Nothing was installed.
        }
    }
}

// Counts up without asking the system: the first call gives 21010, the next 21020, leaving nine
// ports after each for the same test. A child is a fresh start of the program and would count from
// 21010 again, so hand it the port as an argument.
DDS_UnsignedLong freePort() {
    static DDS_UnsignedLong next = 21000;
    next += 10;
    return next;
}

// Standard output is a pipe in a child, and stdio would otherwise hold lines back until its buffer
// filled, letting the parent's deadline pass.
void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

namespace {

int sayLogged(const OVXLogRecord *record, void *) {
    std::string text = record->text != nullptr ? record->text : "";
    // The parent reads line by line, so a message with line breaks must become one line or its
    // tail would look like separate output.
    std::replace(text.begin(), text.end(), '\n', ' ');
    say("LOGGED " + std::to_string(record->level) + " " + text);
    return 1;
}

}  // namespace

void logAsLines(int verbosity) {
    KLUV_Config_Logger_set_verbosity(KLUV_Config_Logger_get_instance(),
                                     static_cast<KLUV_Config_LogVerbosity>(verbosity));
    OVXLog_setMessageHook(sayLogged, nullptr, nullptr);
}

Resume::~Resume() { kill(pid, SIGCONT); }

bool awaitFile(const char *path, std::chrono::seconds within) {
    struct stat info {};
    return ddstest::waitFor([&] { return stat(path, &info) == 0; }, within);
}

void lingerUntilReleased(std::chrono::milliseconds longest) {
    const std::string path = releaseFileOf(getpid());
    struct stat info {};
    ddstest::waitFor([&] { return stat(path.c_str(), &info) == 0; }, longest);
}

// Only the file's existence counts, not its content. A child already reaped has pid -1 and is
// skipped, so no stale file is created for a pid that may be reused.
void release(const Child &child) {
    if (child.pid > 0) {
        std::ofstream(releaseFileOf(child.pid)).put('\n');
    }
}

bool setStringList(DDS_StringSeq *list, const char *text) {
    if (text[0] == '\0') {
        return DDS_StringSeq_set_length(list, 0) != DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_from_delimited_string(list, text, ',') == DDS_RETCODE_OK;
}

// Its result can be returned directly from the tune function of openParticipant, where false stops
// the participant from being created.
bool discoverOnlyOver(DDS_DomainParticipantQos *qos, Kind kind) {
    const bool shmem = kind == Kind::SHMEM;
    qos->transport_builtin.mask = shmem ? DDS_TRANSPORTBUILTIN_SHMEM : DDS_TRANSPORTBUILTIN_UDPv4;
    return setStringList(&qos->discovery.initial_peers, shmem ? "builtin.shmem://" : "builtin.udpv4://127.0.0.1") &&
           setStringList(&qos->discovery.multicast_receive_addresses, "");
}

// Splits milliseconds into seconds and nanoseconds. A lease of 2500 gives a period of 625, so the
// durations are 2 s plus 500000000 ns and 0 s plus 625000000 ns. The division drops fractions, and
// a lease under 4 ms would give a period of zero.
void setParticipantLease(DDS_DomainParticipantQos *qos, int leaseMs) {
    const int period = leaseMs / 4;
    qos->discovery_config.participant_liveliness_lease_duration = {
        leaseMs / 1000, static_cast<DDS_UnsignedLong>(leaseMs % 1000) * 1000000u};
    qos->discovery_config.participant_liveliness_assert_period = {
        period / 1000, static_cast<DDS_UnsignedLong>(period % 1000) * 1000000u};
}

// An empty tune means the defaults are used as they are. The QoS is finalized on every path, also
// when tune refuses, and only after the participant has been created from it.
DDS_DomainParticipant *openParticipant(DDS_DomainId_t domain,
                                       const std::function<bool(DDS_DomainParticipantQos &)> &tune) {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    DDS_DomainParticipant *participant =
        !tune || tune(qos) ? DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0)
                           : nullptr;
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

DDS_Topic *keyedStringTopic(DDS_DomainParticipant *participant, const char *name) {
    const char *type = DDS_KeyedStringTypeSupport_get_type_name();
    if (participant == nullptr || DDS_KeyedStringTypeSupport_register_type(participant, type) != DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(participant, name, type, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

// Contained entities go first, because DDS refuses to delete a participant that still holds any.
// The factory instance is finalized even when participant is NULL, so a role should close only
// when it is done with DDS.
void closeParticipant(DDS_DomainParticipant *participant) {
    if (participant != nullptr) {
        DDS_DomainParticipant_delete_contained_entities(participant);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

// Unlike the tune of openParticipant, tweak is called without a check, so it must not be an empty
// function. Calling an empty one throws.
DDS_DataWriter *newWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                          const std::function<void(DDS_DataWriterQos &)> &tweak, const DDS_DataWriterListener *listener,
                          DDS_StatusMask mask) {
    if (publisher == nullptr || topic == nullptr) {
        return nullptr;
    }
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
    tweak(qos);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &qos, listener, mask);
    DDS_DataWriterQos_finalize(&qos);
    return writer;
}

DDS_DataReader *newReader(DDS_Subscriber *subscriber, DDS_Topic *topic,
                          const std::function<void(DDS_DataReaderQos &)> &tweak, const DDS_DataReaderListener *listener,
                          DDS_StatusMask mask) {
    if (subscriber == nullptr || topic == nullptr) {
        return nullptr;
    }
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
    tweak(qos);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &qos, listener, mask);
    DDS_DataReaderQos_finalize(&qos);
    return reader;
}

int runRole(std::initializer_list<RoleEntry> roles, const std::string &role, int argc, char **argv) {
    for (const RoleEntry &entry : roles) {
        if (role == entry.name) {
            return entry.main(argc, argv);
        }
    }
    return -1;
}

// Skipped lines are consumed and lost, so ask for lines in the order the child prints them. An
// empty line ends the search early, since it also stands for closed output.
std::string lineStarting(Child &child, const std::string &word, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        const std::string line = child.readLine(timeoutMs);
        if (line.empty() || line.rfind(word, 0) == 0) {
            return line;
        }
    }
    return "";
}

// The empty sequences let take lend the reader's own memory, so the references passed to each are
// valid only during the call; copy what must outlast it. When take does not succeed, as when there
// is nothing to read, the result is 0 and no loan is returned.
int takeKeyedStrings(DDS_KeyedStringDataReader *reader,
                     const std::function<void(const DDS_KeyedString &, const DDS_SampleInfo &)> &each) {
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                       DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return 0;
    }
    int taken = 0;
    for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        // Samples without valid data report only a change of instance state, such as a dispose;
        // they have no value to read and are not counted.
        if (info->valid_data) {
            each(*DDS_KeyedStringSeq_get_reference(&data, i), *info);
            ++taken;
        }
    }
    DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
    return taken;
}

int takeAndPrintKeyedStrings(DDS_KeyedStringDataReader *reader, bool print) {
    const int taken = takeKeyedStrings(reader, [print](const DDS_KeyedString &s, const DDS_SampleInfo &) {
        if (print) {
            std::printf("GOT %s %s\n", s.key, s.value);
        }
    });
    std::fflush(stdout);
    return taken;
}

// Gives 0 when the status cannot be read. As DDS defines it, reading a status also resets its
// change counts, so polling here affects code that watches those.
DDS_Long matchedCount(DDS_DataWriter *writer) {
    DDS_PublicationMatchedStatus status{};
    return DDS_DataWriter_get_publication_matched_status(writer, &status) == DDS_RETCODE_OK ? status.current_count : 0;
}

DDS_Long matchedCount(DDS_DataReader *reader) {
    DDS_SubscriptionMatchedStatus status{};
    return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count : 0;
}

namespace {

// The endpoint's type picks the matchedCount overload, so writers and readers share one polling
// loop, and enough decides when to stop. For awaitUnmatched the wanted count is a filler that none
// ignores.
template <typename Endpoint>
bool awaitCount(Endpoint *endpoint, bool (*enough)(DDS_Long count, DDS_Long wanted), DDS_Long wanted,
                std::chrono::seconds within) {
    return ddstest::waitFor([&] { return enough(matchedCount(endpoint), wanted); }, within);
}

bool atLeast(DDS_Long count, DDS_Long wanted) { return count >= wanted; }
bool none(DDS_Long count, DDS_Long) { return count == 0; }

}  // namespace

bool awaitMatched(DDS_DataWriter *writer, DDS_Long wanted, std::chrono::seconds within) {
    return awaitCount(writer, atLeast, wanted, within);
}

bool awaitMatched(DDS_DataReader *reader, DDS_Long wanted, std::chrono::seconds within) {
    return awaitCount(reader, atLeast, wanted, within);
}

bool awaitUnmatched(DDS_DataWriter *writer, std::chrono::seconds within) { return awaitCount(writer, none, 0, within); }

bool awaitUnmatched(DDS_DataReader *reader, std::chrono::seconds within) { return awaitCount(reader, none, 0, within); }

// A line such as "VmRSS:   5120 kB" yields 5120: parsing starts after the six characters of the
// label, skips the blanks and stops at the unit. The result is -1 if the process is gone or its
// status has no such line.
long long residentKib(pid_t pid) {
    std::ifstream status(pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atoll(line.c_str() + 6);
        }
    }
    return -1;
}

long long allocatorInUseBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const auto held = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    // glibc counts large blocks mapped on their own in hblkhd, outside uordblks, so both are
    // needed. With 10 MB in uordblks, 2 MB mapped and 3 MB kept by the core heap, the function
    // returns 9 MB.
    const auto held = static_cast<long long>(m.uordblks + m.hblkhd);
#endif
    // The core heap never gives a freed block back: how many it keeps is
    // the most it ever held at once, not what the process holds now.
    return held - static_cast<long long>(OVXOsapiHeap_getKeptBytes());
}

}  // namespace nettest
