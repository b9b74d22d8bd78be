#include "interop/InteropRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "net/NetTestSupport.h"

extern char **environ;

namespace interop {

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Child;

// This program, which plays our side in its child role.
std::string ownProgram() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    return std::string(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void spawn(Vendor vendor, const Peer &peer, const std::vector<std::string> &launcher,
           const std::vector<std::string> &args, Child *child, int input) {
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

namespace {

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
    Go(bool wanted, std::string *problem) {
        int ends[2];
        if (wanted && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            ours_ = ends[0];
            writers_ = ends[1];
        } else if (wanted) {
            *problem = "no socket for the writer's go";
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

}  // namespace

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
    Go go(goesOnReaderMatch(c), &r.problem);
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
    int got = 0;
    collect(reader, &r.reader, timeout, [&](const std::string &line) {
        go.relay(line);
        if (gotSample(line) && ++got == std::max(c.minSamples / 10, 1) && c.linkDownMs > 0 && at.hosts != nullptr) {
            const std::string link = "ip link set link" + std::to_string(at.host(false));
            if (!at.hosts->run(at.host(false), link + " down")) {
                r.problem = "the reader's link cannot be set down";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(c.linkDownMs));
            at.hosts->run(at.host(false), link + " up");
        }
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

const Peer kPeers[PEER_COUNT] = {{"C", DDS_C_INTEROP_PEER, "cyclonedds-dev, cyclonedds-tools"},
                                 {"Cxx", DDS_C_INTEROP_PEER_CXX, "libfastrtps-dev, fastdds-tools"}};

std::string directionName(const DirectionInfo &d, const Peer &peer) {
    std::string name = d.name;
    for (std::size_t at; (at = name.find("Peer")) != std::string::npos;) {
        name.replace(at, 4, peer.name);
    }
    return name;
}

// One datagram in twenty lost both ways: a repair answers what is missing
// now, once per request round, so the writer sends not much more than the
// fragments and their losses. A reader whose socket overflows (the more so
// on a loaded machine) loses datagrams that are repaired too: the bound is
// on the frames beyond one for each of those. The peers' writers are
// counted beside ours.
Case fragmentedRepairsAcrossHosts() {
    return {.name = "FragmentedRepairsAcrossHosts",
            .directions = kCross | OURS_TO_OURS,
            .both = {"type=blob", "reliable=1", "keepall=1", "durable=1"},
            .writer = {"size=1000000,1000000,8000000", "count=3", "wait=40000"},
            .reader = {"expect=3", "wait=45000"},
            .lossEvery = 20,
            .minSamples = 3,
            .maxSamples = 3,
            .complete = true,
            .acrossHosts = true,
            .datagramsPerFragment = 1.5};
}

// A reader that asks for what is missing at every heartbeat, rather than
// once a round trip, and for fragments still on their way, makes the
// writer send most of each sample again, several times. The C++ peer's
// programs do not get these samples across such a path, neither to ours
// nor to its own reader: it runs only as a reader of ours.
Case longLossyPath() {
    return {.name = "LongLossyPath",
            .directions = PEER_TO_OURS | OURS_TO_OURS,
            .lacks = {0, PEER_TO_OURS},
            .both = {"type=blob", "reliable=1", "keepall=1", "durable=1"},
            .writer = {"size=1048576", "count=4", "wait=60000"},
            .reader = {"expect=4", "wait=60000"},
            .lossEvery = 50,
            .minSamples = 4,
            .maxSamples = 4,
            .complete = true,
            .acrossHosts = true,
            .linkDelayMs = 100,
            .writerDatagramsPerFragment = 1.5,
            .readerDatagramsPerRoundTrip = 8};
}

bool has(const std::vector<std::string> &lines, const std::string &wanted) {
    for (const std::string &l : lines) {
        if (l == wanted) {
            return true;
        }
    }
    return false;
}

bool runAcrossHosts(const Case &c, const DirectionInfo &d, const Peer &peer, Result *r, std::string *why) {
    const bool longPath = c.linkDelayMs > 0;
    const nettest::TwoHosts hosts(
        {.multicast = c.multicast, .delayMs = c.linkDelayMs, .lossEvery = longPath ? c.lossEvery : 0});
    if (!hosts.ready(why)) {
        return false;
    }
    for (int h = 0; h < 2 && c.lossEvery > 0 && !longPath; ++h) {
        if (!hosts.dropUdp(h, 7400, 8000, c.lossEvery, nettest::Hook::OUTPUT)) {
            r->problem = "nft could not install the loss rule";
            return true;
        }
    }
    const long long before = hosts.framesSent(0), dropsBefore = hosts.socketDrops(1);
    const long long writerBefore = hosts.datagramsSent(0, true), readerBefore = hosts.datagramsSent(1, true);
    *r = runCase(c, d, peer, {&hosts});
    const long long after = hosts.framesSent(0), dropsAfter = hosts.socketDrops(1);
    if (longPath) {
        r->writerDatagrams = hosts.datagramsSent(0, true) - writerBefore;
        r->readerDatagrams = hosts.datagramsSent(1, true) - readerBefore;
    }
    r->framesSent = before < 0 || after < 0 ? -1 : after - before;
    r->readerSocketDrops = dropsBefore < 0 || dropsAfter < 0 ? -1 : dropsAfter - dropsBefore;
    return true;
}

namespace {

// The value of the first of args that starts with key= (empty when none).
std::string argument(const std::vector<std::string> &args, const std::string &key) {
    for (const std::string &a : args) {
        if (a.rfind(key + "=", 0) == 0) {
            return a.substr(key.size() + 1);
        }
    }
    return "";
}

}  // namespace

// The fragments the blobs the writer writes fill: count samples, each of
// size= octets or of the sizes of a comma-separated list in turn.
double blobFragments(const Case &c) {
    const auto given = [&c](const std::string &key) {
        const std::string own = argument(c.writer, key);
        return own.empty() ? argument(c.both, key) : own;
    };
    std::vector<double> sizes;
    std::istringstream list(given("size"));
    for (std::string one; std::getline(list, one, ',');) {
        sizes.push_back(std::atof(one.c_str()));
    }
    const int count = std::atoi(given("count").c_str());
    double octets = 0;
    for (int i = 0; i < count && !sizes.empty(); ++i) {
        octets += sizes[static_cast<std::size_t>(i) % sizes.size()];
    }
    return octets / kFragmentOctets;
}

}  // namespace interop
