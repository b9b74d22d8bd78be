// Data between our library and other vendors', on the wire: one engine
// runs every case of the table below as a writer process and a reader
// process (ours: this program in its child role; a peer's: interop_peer for
// the C peer, interop_peer_cxx for the C++ one), with each peer in each
// direction, inside the test's network namespace (or the writer on one host
// and the reader on the other, see TwoHosts.h), and checks what the reader
// (and the writer) printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TsharkCapture.h"
#include "net/TwoHosts.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Child;

// Which side of a direction runs ours and which the case's peer.
enum Vendor { OURS, PEER };

// The peers, each a program against that vendor's public API only; a peer
// that is not installed has an empty path and its cases skip.
struct Peer {
    const char *name;  // in the test names
    const char *program;
    const char *packages;
};
constexpr Peer kPeers[] = {{"C", DDS_C_INTEROP_PEER, "cyclonedds-dev, cyclonedds-tools"},
                           {"Cxx", DDS_C_INTEROP_PEER_CXX, "libfastrtps-dev, fastdds-tools"}};
enum PeerIndex { C_PEER, CXX_PEER, PEER_COUNT };
// Our RTPS vendor id as tshark writes it.
constexpr const char *kOurVendor = "0x01fe";

// Directions as bits, so that a case can name the ones it runs and the ones
// that do not work yet.
enum Direction : unsigned { OURS_TO_PEER = 1, PEER_TO_OURS = 2, OURS_TO_OURS = 4, PEER_TO_PEER = 8 };
constexpr unsigned kCross = OURS_TO_PEER | PEER_TO_OURS;
constexpr unsigned kAll = kCross | OURS_TO_OURS | PEER_TO_PEER;

struct DirectionInfo {
    Direction bit;
    Vendor writer, reader;
    const char *name;
};
constexpr DirectionInfo kDirections[] = {{OURS_TO_PEER, OURS, PEER, "OursToPeer"},
                                         {PEER_TO_OURS, PEER, OURS, "PeerToOurs"},
                                         {OURS_TO_OURS, OURS, OURS, "OursToOurs"},
                                         {PEER_TO_PEER, PEER, PEER, "PeerToPeer"}};

// How the two processes meet: started together, the reader after the
// writer wrote (a late joiner), the writer killed once the reader has its
// samples, or both at the same instant (the time to a first sample).
enum class Flow { TOGETHER, LATE_READER, KILL_WRITER, STARTUP };

struct Case {
    const char *name = "";
    unsigned directions = 0;
    // With each peer (OursToOurs counts as the C peer's): the directions the
    // peer itself cannot run, and those that fail today because of our
    // library (committed disabled). The case's comment says why.
    unsigned lacks[PEER_COUNT] = {};
    unsigned broken[PEER_COUNT] = {};
    std::vector<std::string> both{}, writer{}, reader{};
    unsigned lossEvery = 0;  // drop one UDP datagram in this many (0: none)
    Flow flow = Flow::TOGETHER;
    // What the reader must have printed: at least minSamples valid samples
    // (and at most maxSamples, when not negative), all of them intact; each
    // key's x values 0..count-1 once and in order (complete); x above
    // xAbove; and these lines.
    int minSamples = 0;
    int maxSamples = -1;
    bool complete = false;
    int xAbove = -1;
    std::vector<std::string> readerLines{}, writerLines{};
    // Lines that start so must not come from either process.
    std::vector<std::string> forbidden{};
    bool wire = false;  // also checks every datagram on tshark's dissector
    // The writer on one host and the reader on the other; both name the
    // other host's address as their unicast peer.
    bool acrossHosts = false;
    // Every sample the reader got, at most this long after it matched (0: no
    // bound); far below a writer's periodic heartbeat, so that a reader
    // waiting for one fails.
    int promptMs = 0;
};

std::string longKey() { return "a_color_name_well_beyond_sixteen_octets_of_key"; }

const std::vector<Case> &cases() {
    // What a direction still lacks, where one is marked broken, is said
    // above its case.
    static const std::vector<Case> table = {
        {.name = "ShapesBestEffort",
         .directions = kAll,
         .both = {"type=shape"},
         .writer = {"count=200", "period=2"},
         .reader = {"expect=200", "wait=6000"},
         .minSamples = 100},
        // The writer writes on for long after it matched: the reader may learn
        // of it seconds later, when a lost announcement is sent again (the
        // C++ peer repeats one only at its periodic heartbeat). The reader
        // ends once it has enough, and the writer with it.
        {.name = "ShapesBestEffortLoss",
         .directions = kCross,
         .both = {"type=shape"},
         .writer = {"count=600", "period=10"},
         .reader = {"expect=200", "wait=8000"},
         .lossEvery = 10,
         .minSamples = 60},
        {.name = "ShapesReliable",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=8000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true},
        // Ours ask for application acknowledgment (a peer ignores what
        // we announce of it and is sent none); between two of ours the
        // writer's last wait covers the reader's acknowledgments.
        {.name = "ShapesReliableAppAck",
         .directions = kCross | OURS_TO_OURS,
         .both = {"type=shape", "reliable=1", "keepall=1", "appack=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=8000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true},
        // With loss, the writer may see the reader matched before the reader
        // has learnt of the writer; a volatile reader of the peer then starts
        // after what was already written, as the standard lets it. Durable
        // endpoints make every run deliver the whole history. The writer stays
        // until all is acknowledged, for as long as a few repair rounds take
        // when each waits for the writer's periodic heartbeat (3 s for the
        // C++ peer).
        {.name = "ShapesReliableLoss",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1"},
         .writer = {"count=100", "wait=15000"},
         .reader = {"expect=100", "wait=15000"},
         .lossEvery = 10,
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true,
         .wire = true},
        {.name = "Fragmented200K",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=200000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=10000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented1M",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=1000000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=15000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented4M",
         .directions = kAll,
         .both = {"type=blob", "reliable=1", "keepall=1", "size=4000000"},
         .writer = {"count=2", "wait=20000"},
         .reader = {"expect=2", "wait=25000"},
         .minSamples = 2,
         .maxSamples = 2,
         .complete = true},
        {.name = "Fragmented200KLoss",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=200000"},
         .writer = {"count=3"},
         .reader = {"expect=3", "wait=15000"},
         .lossEvery = 10,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented1MLoss",
         .directions = kAll,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=1000000"},
         .writer = {"count=3", "wait=20000"},
         .reader = {"expect=3", "wait=25000"},
         .lossEvery = 10,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true},
        {.name = "Fragmented4MLoss",
         .directions = kCross,
         .both = {"type=blob", "reliable=1", "keepall=1", "durable=1", "size=4000000"},
         .writer = {"count=2", "wait=30000"},
         .reader = {"expect=2", "wait=35000"},
         .lossEvery = 10,
         .minSamples = 2,
         .maxSamples = 2,
         .complete = true},
        {.name = "TransientLocalLateJoiner",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "durable=1"},
         .writer = {"count=10", "match=0", "hold=1", "wait=10000"},
         .reader = {"expect=10", "wait=8000"},
         .flow = Flow::LATE_READER,
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a dispose or unregister carries the serialized key when
        // the key hash is a digest (a bounded string key always hashes so).
        // Ours to the C++ peer, awaiting a fix: it reads a key-only payload of
        // up to 16 octets as the key hash, and needs PID_KEY_HASH with
        // PID_STATUS_INFO.
        {.name = "DisposeUnregisterShortKey",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "key=RED"},
         .writer = {"count=2", "lifecycle=1"},
         .reader = {"expect=4", "states=2", "delay=1500", "wait=8000"},
         .minSamples = 4,
         .maxSamples = 4,
         .readerLines = {"STATE RED DISPOSED", "STATE RED_B NO_WRITERS"}},
        // Ours to the peer: as above, the key itself with a dispose or unregister.
        {.name = "DisposeUnregisterLongKey",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "key=" + longKey()},
         .writer = {"count=2", "lifecycle=1"},
         .reader = {"expect=4", "states=2", "delay=1500", "wait=8000"},
         .minSamples = 4,
         .maxSamples = 4,
         .readerLines = {"STATE " + longKey() + " DISPOSED", "STATE " + longKey() + "_B NO_WRITERS"},
         .wire = true},
        // A writer lost by its lease makes the reader's instances NOT_ALIVE_NO_WRITERS
        // (ours as the reader). The C++ peer's reader tells no instance's end
        // once all its samples were taken.
        {.name = "KilledWriterLease",
         .directions = kAll,
         .lacks = {0, OURS_TO_PEER | PEER_TO_PEER},
         .both = {"type=shape", "reliable=1", "keepall=1", "lease=2000"},
         .writer = {"count=3", "hold=1", "wait=20000"},
         .reader = {"expect=3", "states=1", "wait=12000"},
         .flow = Flow::KILL_WRITER,
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"STATE BLUE NO_WRITERS"}},
        // A deleted writer: its reader unmatches and the instance has no
        // writers at once, long before the writer's participant lease would
        // end. The C peer announces the deletion as a disposed endpoint
        // without a key hash, the key in the payload: from it, awaiting a fix.
        // From the C++ peer, awaiting the heartbeat fix (see
        // TransientLocalJoinerPrompt): samples held until its heartbeat came
        // after the deletion, and the instance stayed alive without writers
        // (about one run in five). The C++ peer's reader tells no instance's
        // end once all its samples were taken.
        {.name = "DeletedWriter",
         .directions = kAll,
         .lacks = {0, OURS_TO_PEER | PEER_TO_PEER},
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=3", "lease=30000", "delete=1", "hold=1", "wait=10000"},
         .reader = {"expect=3", "states=1", "unmatch=1", "wait=6000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"UNMATCHED", "STATE BLUE NO_WRITERS"}},
        // As above under exclusive ownership: once the stronger writer is
        // deleted, the weaker one's later samples arrive (it writes on until
        // the reader is done). Awaiting a fix from both peers: from the C
        // peer the deletion itself is missed; from the C++ peer the weaker
        // writer's samples are held until its periodic heartbeat, and about
        // every other run not one arrives in time. The C peer's reader never
        // lets the weaker writer take over (not even from its own writers).
        {.name = "DeletedOwnerHandsOver",
         .directions = kAll,
         .lacks = {OURS_TO_PEER | PEER_TO_PEER, 0},
         .both = {"type=shape", "reliable=1", "keepall=1", "exclusive=1"},
         .writer = {"count=3", "period=200", "lease=30000", "delete=1", "hold=1", "wait=10000"},
         .reader = {"expect=4", "unmatch=1", "wait=6000"},
         .minSamples = 4,
         .readerLines = {"UNMATCHED"}},
        // A late joiner of a transient-local writer gets the history at once,
        // not at the writer's next periodic heartbeat (the C++ peer
        // piggy-backs no heartbeat on its data; its period is 3 s). When the
        // peer's writer matches first, its history reaches our reader before
        // our reader knows the writer: kept, it is taken at the match.
        {.name = "TransientLocalJoinerPrompt",
         .directions = kAll,
         .both = {"type=shape", "reliable=1", "keepall=1", "durable=1"},
         .writer = {"count=10", "match=0", "hold=1", "wait=6000"},
         .reader = {"expect=10", "wait=8000"},
         .flow = Flow::LATE_READER,
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .promptMs = 1500},
        {.name = "KeepAllSlowReader",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=200", "wait=15000"},
         .reader = {"expect=200", "slow=10", "wait=15000"},
         .minSamples = 200,
         .maxSamples = 200,
         .complete = true},
        {.name = "PartitionMatch",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1", "partition=room_a"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        {.name = "PartitionMismatch",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=10", "partition=room_a", "wait=2500"},
         .reader = {"partition=room_b", "wait=3500"},
         .maxSamples = 0},
        {.name = "IncompatibleReliability",
         .directions = kCross,
         .both = {"type=shape"},
         .writer = {"reliable=0", "count=5", "wait=8000"},
         .reader = {"reliable=1", "wait=8500"},
         .maxSamples = 0,
         .readerLines = {"INCOMPATIBLE RELIABILITY"},
         .writerLines = {"INCOMPATIBLE RELIABILITY"}},
        // Our statuses name a representation mismatch by its own policy id.
        // The C++ peer announces no data representation (XCDR1 only, on the
        // wire) and checks none: the XCDR2 cases are not for it.
        {.name = "IncompatibleRepresentation",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=final", "reliable=1"},
         .writer = {"xcdr=2", "count=5", "wait=8000"},
         .reader = {"xcdr=1", "wait=8500"},
         .maxSamples = 0,
         .readerLines = {"INCOMPATIBLE DATA_REPRESENTATION"},
         .writerLines = {"INCOMPATIBLE DATA_REPRESENTATION"}},
        // Our builtin-topic readers are local: never announced as subscriptions.
        {.name = "BuiltinTopics",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "durable=1", "builtin=1"},
         .writer = {"count=3", "linger=1500"},
         .reader = {"expect=3", "hold=1", "wait=5000"},
         .minSamples = 3,
         .maxSamples = 3,
         .complete = true,
         .readerLines = {"PUB Square ShapeType RELIABLE TRANSIENT_LOCAL"},
         .writerLines = {"SUB Square ShapeType RELIABLE TRANSIENT_LOCAL"},
         .forbidden = {"PUB DCPS", "SUB DCPS"},
         .wire = true},
        {.name = "ContentFilter",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=50", "filter=49", "wait=8000"},
         .minSamples = 50,
         .maxSamples = 50,
         .xAbove = 49},
        {.name = "FiftyTopics",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1", "topics=50"},
         .writer = {"count=1", "wait=10000"},
         .reader = {"expect=50", "wait=15000"},
         .minSamples = 50,
         .maxSamples = 50},
        {.name = "FinalXcdr1",
         .directions = kCross,
         .both = {"type=final", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "FinalXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=final", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // The peer refuses XCDR1 for types that are not final: ours only.
        {.name = "AppendableXcdr1",
         .directions = OURS_TO_OURS,
         .both = {"type=appendable", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a writer set to XCDR2 encodes in XCDR2 (with DHEADER).
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "AppendableXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=appendable", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .wire = true},
        // The peer refuses XCDR1 for types that are not final: ours only.
        {.name = "MutableXcdr1",
         .directions = OURS_TO_OURS,
         .both = {"type=mutable", "reliable=1", "keepall=1", "xcdr=1"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true},
        // Ours to the peer: a writer set to XCDR2 encodes in XCDR2 (PL_CDR2).
        // Not with the C++ peer: it announces no data representation (XCDR1 only).
        {.name = "MutableXcdr2",
         .directions = kCross,
         .lacks = {0, kCross},
         .both = {"type=mutable", "reliable=1", "keepall=1", "xcdr=2"},
         .writer = {"count=10"},
         .reader = {"expect=10", "wait=8000"},
         .minSamples = 10,
         .maxSamples = 10,
         .complete = true,
         .wire = true},
        // Type lookup: our endpoints announced and answering, and our reader
        // resolving a peer's type from its identifier.
        // The reader is ready only once it learned the type: both start at once.
        // The C++ peer looks up only types it has a type object of, which
        // hand-written types are not.
        {.name = "TypeLearnedByLookup",
         .directions = kCross | OURS_TO_OURS,
         .lacks = {0, kCross},
         .both = {"type=shape", "reliable=1", "keepall=1", "lookup=1"},
         .writer = {"count=10", "wait=10000"},
         .reader = {"expect=10", "wait=12000"},
         .flow = Flow::STARTUP,
         .minSamples = 10,
         .maxSamples = 10,
         .wire = true},
        {.name = "ShapesReliableAcrossHosts",
         .directions = kCross,
         .both = {"type=shape", "reliable=1", "keepall=1"},
         .writer = {"count=100"},
         .reader = {"expect=100", "wait=10000"},
         .minSamples = 100,
         .maxSamples = 100,
         .complete = true,
         .acrossHosts = true},
        {.name = "TimeToFirstSample",
         .directions = kAll,
         .both = {"type=shape"},
         .writer = {"count=3000", "period=5", "match=0", "wait=15000"},
         .reader = {"expect=1", "wait=15000"},
         .flow = Flow::STARTUP,
         .minSamples = 1},
    };
    return table;
}

// This program, which plays our side in its child role.
std::string ownProgram() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    return std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Starts the program of ours or of the peer in *child through launcher
// (none: right here), with input (when not -1) as its standard input; a
// child is not copied: its copy would kill the process when it goes.
void spawn(Vendor vendor, const Peer &peer, const std::vector<std::string> &launcher,
           const std::vector<std::string> &args, Child *child, int input = -1) {
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    }
    // Ours runs in its child role. The peer's library is not built with the
    // sanitizers: what it keeps until exit is not ours to report.
    const std::string replaced = vendor == OURS ? "DDS_C_NET_CHILD=" : "ASAN_OPTIONS=";
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, replaced.c_str(), replaced.size()) != 0) {
            env.emplace_back(*e);
        }
    }
    env.push_back(replaced + (vendor == OURS ? "ours" : "detect_leaks=0"));
    std::vector<std::string> words = launcher;
    words.push_back(vendor == OURS ? ownProgram() : std::string(peer.program));
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : words) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    if (posix_spawnp(&child->pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        child->pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    child->output = pipes[0];
}

// Where the writer (host 0) and the reader (host 1) run: with no hosts,
// right here.
struct Placement {
    const nettest::TwoHosts *hosts = nullptr;
    int host(bool writer) const { return writer ? 0 : 1; }
    std::vector<std::string> launcher(bool writer) const {
        return hosts != nullptr ? hosts->launcher(host(writer)) : std::vector<std::string>{};
    }
};

// Whether the writer starts writing only once the reader told its match
// (go=1), besides its own match: when it waits for a match at all, the
// reader is volatile and must get every sample. Discovery is not symmetric
// in time: the writer may match the reader and write before the reader has
// learnt of the writer, and a volatile reader then rightly starts after
// what was written by then. A durable reader gets the history anyway; a
// writer that does not wait for a match (match=0) is about the timing
// itself.
bool goesOnReaderMatch(const Case &c) {
    const auto given = [&c](const std::vector<std::string> &own, const std::string &arg) {
        return std::find(c.both.begin(), c.both.end(), arg) != c.both.end() ||
               std::find(own.begin(), own.end(), arg) != own.end();
    };
    const bool everySample = c.complete || (c.minSamples > 0 && c.minSamples == c.maxSamples);
    return everySample && !given(c.writer, "match=0") && !given(c.reader, "durable=1");
}

std::vector<std::string> argsOf(const Case &c, bool writer, const Placement &at) {
    std::vector<std::string> args{writer ? "role=writer" : "role=reader"};
    args.insert(args.end(), c.both.begin(), c.both.end());
    const auto &own = writer ? c.writer : c.reader;
    args.insert(args.end(), own.begin(), own.end());
    if (writer && goesOnReaderMatch(c)) {
        args.push_back("go=1");
    }
    if (at.hosts != nullptr) {
        // The peer's program keeps to the one interface it is given.
        args.push_back("iface=link" + std::to_string(at.host(writer)));
        args.push_back("peer=" + nettest::TwoHosts::address(at.host(!writer)));
    }
    return args;
}

// Reads the child's lines into *lines until DONE, end of output or the
// deadline; stop(line) may end the reading early.
void collect(Child &child, std::vector<std::string> *lines, int timeoutMs,
             const std::function<bool(const std::string &)> &stop = nullptr) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        const std::string line = child.readLine(static_cast<int>(left));
        if (line.empty()) {
            if (child.output < 0) {
                return;
            }
            continue;
        }
        lines->push_back(line);
        if (line == "DONE" || (stop && stop(line))) {
            return;
        }
    }
}

std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) {
        out += "  " + l + "\n";
    }
    return out;
}

bool has(const std::vector<std::string> &lines, const std::string &wanted) {
    for (const std::string &l : lines) {
        if (l == wanted) {
            return true;
        }
    }
    return false;
}

struct Result {
    std::vector<std::string> reader, writer;
    long long firstSampleMs = -1;  // from the start of the processes
    long long lastSampleMs = -1;
    long long matchedMs = -1;  // the reader's MATCHED, likewise
};

// Kills the child's process, never anything else (a child that did not
// start has no process).
void killChild(const Child &child) {
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
    }
}

// The standard input of a writer that waits for the reader's match (go=1):
// the reader's MATCHED is relayed there as GO. A socket, not a pipe: a
// writer gone already costs us no SIGPIPE. Once the GO went, or when the
// run ends without it, the writer's input closes.
class Go {
public:
    explicit Go(bool wanted) {
        int ends[2];
        if (wanted && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            ours_ = ends[0];
            writers_ = ends[1];
        } else if (wanted) {
            ADD_FAILURE() << "no socket for the writer's go";
        }
    }
    Go(const Go &) = delete;
    Go &operator=(const Go &) = delete;
    ~Go() {
        handedOver();
        closeOurs();
    }
    int writersEnd() const { return writers_; }
    // The started writer holds its end.
    void handedOver() {
        if (writers_ >= 0) {
            close(writers_);
            writers_ = -1;
        }
    }
    void relay(const std::string &readerLine) {
        if (readerLine == "MATCHED" && ours_ >= 0) {
            send(ours_, "GO\n", 3, MSG_NOSIGNAL);
            closeOurs();
        }
    }

private:
    void closeOurs() {
        if (ours_ >= 0) {
            close(ours_);
            ours_ = -1;
        }
    }
    int ours_ = -1, writers_ = -1;
};

// Runs the case in one direction; the lines of both processes.
Result runCase(const Case &c, const DirectionInfo &d, const Peer &peer, const Placement &at) {
    Result r;
    int timeout = 30000;
    for (const std::string &a : c.reader) {
        if (a.rfind("wait=", 0) == 0) {
            timeout = std::atoi(a.c_str() + 5) + 10000;
        }
    }
    const auto gotSample = [](const std::string &line) { return line.rfind("GOT ", 0) == 0; };
    Child reader, writer;
    Go go(goesOnReaderMatch(c));
    const auto startWriter = [&] {
        spawn(d.writer, peer, at.launcher(true), argsOf(c, true, at), &writer, go.writersEnd());
        go.handedOver();
    };
    const auto start = Clock::now();
    const auto sinceStart = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    if (c.flow == Flow::LATE_READER) {
        startWriter();
        collect(writer, &r.writer, 15000, [](const std::string &l) { return l.rfind("SENT", 0) == 0; });
        spawn(d.reader, peer, at.launcher(false), argsOf(c, false, at), &reader);
    } else if (c.flow == Flow::STARTUP) {
        spawn(d.reader, peer, at.launcher(false), argsOf(c, false, at), &reader);
        startWriter();
    } else {
        spawn(d.reader, peer, at.launcher(false), argsOf(c, false, at), &reader);
        collect(reader, &r.reader, 15000, [](const std::string &l) { return l == "READY"; });
        startWriter();
    }
    if (c.flow == Flow::KILL_WRITER) {
        int samples = 0;
        collect(reader, &r.reader, timeout, [&](const std::string &l) {
            go.relay(l);
            return gotSample(l) && ++samples >= c.minSamples;
        });
        killChild(writer);
    }
    collect(reader, &r.reader, timeout, [&](const std::string &line) {
        go.relay(line);
        if (gotSample(line)) {
            r.lastSampleMs = sinceStart();
            r.firstSampleMs = r.firstSampleMs < 0 ? r.lastSampleMs : r.firstSampleMs;
        }
        if (line == "MATCHED" && r.matchedMs < 0) {
            r.matchedMs = sinceStart();
        }
        return false;
    });
    reader.wait(5000);
    if (c.flow == Flow::STARTUP) {
        // It wrote for as long as the reader might need; no longer.
        killChild(writer);
    }
    // Once the reader is done, a writer that holds on has nothing more to
    // show than the lines the case asks of it: a moment to end by itself,
    // or until those lines came, and then it goes.
    const auto shown = [&](const std::string &) {
        return std::all_of(c.writerLines.begin(), c.writerLines.end(),
                           [&](const std::string &l) { return has(r.writer, l); });
    };
    if (c.flow == Flow::KILL_WRITER || c.flow == Flow::STARTUP || c.writerLines.empty()) {
        collect(writer, &r.writer, 1000);
    } else if (!shown("")) {
        collect(writer, &r.writer, timeout, shown);
    }
    killChild(writer);
    writer.wait(5000);
    return r;
}

void check(const Case &c, const Result &r) {
    SCOPED_TRACE("reader printed:\n" + joined(r.reader) + "writer printed:\n" + joined(r.writer));
    int samples = 0;
    std::map<std::string, std::vector<int>> xs;
    for (const std::string &line : r.reader) {
        if (line.rfind("GOT ", 0) != 0) {
            continue;
        }
        std::istringstream in(line.substr(4));
        std::string key, verdict;
        int x = 0, length = 0;
        in >> key >> x >> length >> verdict;
        EXPECT_EQ(verdict, "ok") << line;
        if (c.xAbove >= 0) {
            EXPECT_GT(x, c.xAbove) << line;
        }
        xs[key].push_back(x);
        ++samples;
    }
    EXPECT_GE(samples, c.minSamples);
    if (c.maxSamples >= 0) {
        EXPECT_LE(samples, c.maxSamples);
    }
    if (c.complete) {
        // Each key's values in order without a gap, and the first value
        // written is there.
        int first = -1;
        for (const auto &[key, values] : xs) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(values[i], values[0] + static_cast<int>(i)) << "key " << key;
            }
            first = first < 0 ? values[0] : std::min(first, values[0]);
        }
        EXPECT_EQ(first, 0);
    }
    for (const std::string &l : c.readerLines) {
        EXPECT_TRUE(has(r.reader, l)) << "reader did not print: " << l;
    }
    if (c.promptMs > 0) {
        EXPECT_GE(r.matchedMs, 0) << "the reader did not match";
        EXPECT_GE(r.lastSampleMs, 0) << "the reader got no sample";
        if (r.matchedMs >= 0 && r.lastSampleMs >= 0) {
            EXPECT_LE(r.lastSampleMs - r.matchedMs, c.promptMs) << "a sample too long after the match";
        }
    }
    for (const std::string &l : c.writerLines) {
        EXPECT_TRUE(has(r.writer, l)) << "writer did not print: " << l;
    }
    EXPECT_FALSE(has(r.writer, "NOGO")) << "the writer waited in vain for the reader to tell its match";
    for (const std::string &start : c.forbidden) {
        for (const auto *lines : {&r.reader, &r.writer}) {
            for (const std::string &l : *lines) {
                EXPECT_NE(l.rfind(start, 0), 0u) << "printed: " << l;
            }
        }
    }
}

// Every datagram of a vendor in the capture, as tshark's RTPS dissector
// reads it: the frames it finds malformed or with an error-level finding.
std::string tsharkFrames(const std::string &file, const std::string &filter) {
    return nettest::run(nettest::tsharkReading(file) + "-Y '" + filter +
                        "' -T fields -e frame.number -e udp.srcport -e udp.dstport -e _ws.expert.message");
}

struct Param {
    const Case *c;
    const DirectionInfo *d;
    PeerIndex peer;
};

// The direction in the test's name, with the peer's name for "Peer".
std::string directionName(const Param &p) {
    std::string name = p.d->name;
    for (std::size_t at; (at = name.find("Peer")) != std::string::npos;) {
        name.replace(at, 4, kPeers[p.peer].name);
    }
    return name;
}

void PrintTo(const Param &p, std::ostream *out) { *out << p.c->name << ' ' << directionName(p); }

class Interop : public testing::TestWithParam<Param> {};

TEST_P(Interop, Exchange) {
    const Case &c = *GetParam().c;
    const DirectionInfo &d = *GetParam().d;
    const Peer &peer = kPeers[GetParam().peer];
    if ((d.writer == PEER || d.reader == PEER) && peer.program[0] == '\0') {
        GTEST_SKIP() << "interop: the " << peer.name << " peer is not installed (" << peer.packages
                     << "; scripts/install-deps.sh installs it)";
    }
    if (c.lossEvery > 0) {
        ASSERT_TRUE(nettest::dropUdpPackets(7400, 8000, c.lossEvery)) << "nft could not install the loss rule";
    }
    const std::string file = testing::TempDir() + "interop_" + c.name + "_" + directionName(GetParam()) + ".pcapng";
    std::unique_ptr<nettest::Capture> capture;
    const bool ci = std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true";
    if (c.wire && !nettest::haveTshark() && ci) {
        FAIL() << "tshark is not installed (scripts/install-deps.sh installs it)";
    }
    // Datagrams of ours are what the check is about.
    if (c.wire && nettest::haveTshark() && (d.writer == OURS || d.reader == OURS)) {
        capture = std::make_unique<nettest::Capture>(file, "udp");
        ASSERT_TRUE(capture->waitUntilCapturing(15000)) << capture->log();
    }
    std::unique_ptr<nettest::TwoHosts> hosts;
    if (c.acrossHosts) {
        hosts = std::make_unique<nettest::TwoHosts>(nettest::TwoHosts::Setup{});
        if (std::string why; !hosts->ready(&why)) {
            GTEST_SKIP() << "no two hosts: " << why;
        }
    }
    const Result r = runCase(c, d, peer, {hosts.get()});
    nettest::stopDroppingUdpPackets();
    if ((c.flow == Flow::STARTUP || c.acrossHosts) && r.firstSampleMs >= 0) {
        std::printf("time from process start to first sample, %s %s: %lld ms\n", c.name,
                    directionName(GetParam()).c_str(), r.firstSampleMs);
        RecordProperty("first_sample_ms", std::to_string(r.firstSampleMs));
    }
    check(c, r);
    if (capture) {
        capture->stop();
        // Our own datagrams, told by our vendor id in the message header,
        // are ours to answer for; the capture must have held some (a
        // checker that reads nothing passes everything).
        const std::string ours = "rtps.vendorId == " + std::string(kOurVendor);
        EXPECT_NE(tsharkFrames(file, ours), "") << "no datagram of ours in " << file;
        EXPECT_EQ(tsharkFrames(file, ours + " && (_ws.malformed || _ws.expert.severity >= error)"), "")
            << "datagrams of ours that tshark's RTPS dissector finds malformed, in " << file;
        if (!HasFailure()) {
            std::remove(file.c_str());
        }
    }
}

// The runs that work today, or (broken) the ones that wait for the library:
// each case with each peer in the directions the peer can run; ours to ours
// once.
std::vector<Param> params(bool broken) {
    std::vector<Param> out;
    for (const Case &c : cases()) {
        for (const PeerIndex p : {C_PEER, CXX_PEER}) {
            for (const DirectionInfo &d : kDirections) {
                const bool runs =
                    (c.directions & d.bit) && !(c.lacks[p] & d.bit) && (d.bit != OURS_TO_OURS || p == C_PEER);
                if (runs && ((c.broken[p] & d.bit) != 0) == broken) {
                    out.push_back({&c, &d, p});
                }
            }
        }
    }
    return out;
}

std::string paramName(const testing::TestParamInfo<Param> &info) {
    return std::string(info.param.c->name) + "_" + directionName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Wire, Interop, testing::ValuesIn(params(false)), paramName);
// The runs the library does not pass yet (each case's comment in the table
// names what it lacks); they run with --gtest_also_run_disabled_tests.
INSTANTIATE_TEST_SUITE_P(DISABLED_AwaitingFix, Interop, testing::ValuesIn(params(true)), paramName);

}  // namespace
