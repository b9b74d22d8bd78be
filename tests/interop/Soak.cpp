/*
 * Runs writers and readers of ours and of a peer on two hosts with a lossy link between them, and
 * judges the sample numbers the readers print. soakRole fills a table of processes, starts them
 * with the arguments argsOf builds, and then loops on one thread: it drains the children's lines
 * into Streams, restarts processes that are due, switches the link and prints a row of running
 * totals per minute. A process's generation is part of a writer's key and of the reader's stream
 * name, so a restart opens new streams and does not look like a jump back. The exit status comes
 * from the tallies left at the end.
 */
#include "interop/Soak.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interop/InteropRun.h"
#include "net/NetTestSupport.h"
#include "net/TwoHosts.h"

namespace interop {

namespace {

using Clock = std::chrono::steady_clock;
using nettest::Child;
using nettest::TwoHosts;

constexpr int kTopics = 20;
constexpr int kPeriodMs = 100;
constexpr auto kKillEvery = std::chrono::minutes(3);
constexpr auto kLinkEvery = std::chrono::minutes(5);
constexpr auto kLinkDown = std::chrono::seconds(20);
// After the link is back: a peer whose lease ran out meanwhile is found
// again, and its volatile readers start over with what is written then.
constexpr auto kLinkExcuse = std::chrono::seconds(40);
constexpr unsigned kLossEvery = 100;
constexpr int kToggledHost = 1;

// Who made a process: ours, or one of the peers.
enum Maker { MADE_OURS, MADE_C, MADE_CXX, MAKERS };
// Indexed by Maker, so the order must follow the enum. MAKERS comes last there and is the count
// that sizes this table and the tallies.
constexpr const char *kMakerNames[MAKERS] = {"ours", "C", "C++"};

// The maker a writer's key names: the writer's name leads it.
Maker makerOfKey(const std::string &key) {
    // Relies on the names in soakRole's specs: "ours-writer-k.2@7" is ours, "cxx-writer.0@3" the
    // C++ peer's, and a key with neither prefix counts as the C peer's. A new maker needs a prefix
    // of its own here.
    return key.rfind("ours-", 0) == 0 ? MADE_OURS : key.rfind("cxx-", 0) == 0 ? MADE_CXX : MADE_C;
}

struct Process {
    const char *name = "";
    Maker maker = MADE_OURS;
    bool writer = false;
    int host = 0;
    bool longLived = false;
    // Raised before each restart. A new writer counts from 0 again, and under its old key that
    // would be tallied as reordered samples.
    int generation = 0;
    Child child;
    // Read only for processes that are not long-lived.
    Clock::time_point killAt{};
    // Ours: the last MEMORY line's figures.
    long long inuse = -1, blocks = -1;
};

// The same key=value list serves our roles and the peers'. match=0 lets a writer start without
// waiting for a reader, so a reader's first sample may carry a number above 0.
std::vector<std::string> argsOf(const Process &p, int minutes) {
    // Two minutes more than the run, counted from the process's own start, so that no child
    // finishes by itself before stop() kills it. For 60 minutes this is 3720000 ms, and at one
    // sample per 100 ms a writer gets count=37200 for each topic.
    const int runMs = (minutes + 2) * 60000;
    std::vector<std::string> a{p.writer ? "role=writer" : "role=reader",
                               "topic=Soak",
                               "topics=" + std::to_string(kTopics),
                               "reliable=1",
                               "keepall=1",
                               "match=0",
                               "wait=" + std::to_string(runMs),
                               "linger=0",
                               "tagtopic=1",
                               "iface=link" + std::to_string(p.host),
                               "peer=" + TwoHosts::address(1 - p.host)};
    if (p.writer) {
        a.push_back("count=" + std::to_string(runMs / kPeriodMs));
        a.push_back("period=" + std::to_string(kPeriodMs));
        a.push_back("key=" + std::string(p.name) + "." + std::to_string(p.generation));
    }
    // Only these processes have their MEMORY figures printed in the minute rows.
    if (p.maker == MADE_OURS && p.longLived) {
        a.push_back("memory=5000");
    }
    return a;
}

void start(Process &p, const TwoHosts &hosts, int minutes) {
    // Drops the state of the process that ran before, so a restart must call stop() first, while
    // the old pid is still known.
    p.child = Child{};
    spawn(p.maker == MADE_OURS ? OURS : PEER, kPeers[p.maker == MADE_CXX ? CXX_PEER : C_PEER], hosts.launcher(p.host),
          argsOf(p, minutes), &p.child);
}

void stop(Process &p) {
    // kill() with pid 0 would signal our own process group and with -1 every process we may
    // signal, so an entry without a child must not get that far.
    if (p.child.pid > 0) {
        // SIGKILL leaves the process no chance to say goodbye: the other side has to notice by
        // itself that the participant is gone.
        kill(p.child.pid, SIGKILL);
        p.child.wait(10000);
    }
}

// The reliable streams as the readers take them: each sample must be the
// one after the last of its stream. Counted apart: by the writer's and the
// reader's maker, and what happened while the toggled link was down or
// just back (a writer blocked past its blocking time, a reader
// that lost its writer's participant and starts over).
struct Tally {
    // ok rises with every sample taken, whether or not it is also counted as a fault. lost counts
    // skipped numbers, not gaps.
    long long ok = 0, lost = 0, duplicated = 0, reordered = 0;
};

struct Streams {
    struct Last {
        int x;
        // False after a repeated or older number, until a higher one arrives. It keeps a run of
        // such samples from printing a line for each.
        bool inOrder;
    };
    std::map<std::string, Last> last;
    Tally tally[MAKERS][MAKERS][2];  // [writer][reader][excused]

    Tally &of(Maker writer, Maker reader, bool excused) { return tally[writer][reader][excused ? 1 : 0]; }

    void take(const std::string &stream, Maker writer, Maker reader, int x, bool excusedNow) {
        Tally &t = of(writer, reader, excusedNow);
        // emplace leaves an existing entry alone, so "it" is the stream's previous sample unless
        // fresh. A fresh stream may begin at any number, since a volatile reader misses what was
        // written before it matched.
        auto [it, fresh] = last.emplace(stream, Last{x, true});
        ++t.ok;
        if (fresh || x == it->second.x + 1) {
            it->second = {x, true};
            return;
        }
        const Last before = it->second;
        // The highest number stays the reference. After 5, 9, 6, 10 the 9 adds 3 to lost, the 6
        // adds 1 to reordered and leaves the reference at 9, and the 10 is in order again. The
        // late 6 is not taken back out of lost.
        if (x <= before.x) {
            ++(x == before.x ? t.duplicated : t.reordered);
            it->second.inOrder = false;
        } else {
            t.lost += x - before.x - 1;
            it->second = {x, true};
        }
        // The first of a run, of ours: whose fault it was is read from the
        // processes' lines around it.
        if ((writer == MADE_OURS || reader == MADE_OURS) && !excusedNow && before.inOrder) {
            std::printf("%s %s: %d after %d\n", x > before.x ? "gap" : "out of order or again", stream.c_str(), x,
                        before.x);
        }
    }
};

// Reads what p printed so far (a wait under 2 ms reads nothing new).
void drain(Process &p, Streams &streams, bool excusedNow) {
    // Reads until a wait brings no line, so a pass takes the whole backlog of one process before
    // it turns to the next.
    for (std::string line = p.child.readLine(2); !line.empty(); line = p.child.readLine(2)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "GOT") {
            std::string key;
            int x = -1;
            in >> key >> x;
            // A stream's name is the reader with its generation, then the writer's key, as in
            // "c-reader.0 ours-writer-k.2@7". The topic's index after "@" keeps the twenty topics
            // of one writer apart.
            streams.take(std::string(p.name) + "." + std::to_string(p.generation) + " " + key, makerOfKey(key), p.maker,
                         x, excusedNow);
        } else if (word == "MEMORY") {
            in >> p.inuse >> p.blocks;
        } else if (word == "UNMATCHED" && !p.writer) {
            std::printf("%s.%d lost a writer\n", p.name, p.generation);
        }
    }
}

}  // namespace

int soakRole(int argc, char **argv) {
    // atoi gives 0 for text that is no number, which max turns into a run of one minute.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string peers = argc > 2 ? argv[2] : "c";
    const bool withC = peers == "c" || peers == "both", withCxx = peers == "cxx" || peers == "both";
    if (!withC && !withCxx) {
        std::fprintf(stderr, "soak: peers are c, cxx or both, not %s\n", peers.c_str());
        return 2;
    }
    // Checked before the hosts are made. Status 77 means the run could not take place here, as
    // with missing hosts below, while 2 is a wrong argument and 1 a failure.
    for (const auto &[wanted, peer] : {std::pair{withC, C_PEER}, std::pair{withCxx, CXX_PEER}}) {
        if (wanted && kPeers[peer].program[0] == '\0') {
            std::fprintf(stderr, "soak: the %s peer is not built (%s)\n", kPeers[peer].name, kPeers[peer].packages);
            return 77;
        }
    }
    // The hosts outlast the run and its last restarts.
    const TwoHosts hosts({.holdSeconds = (minutes + 5) * 60});
    std::string why;
    if (!hosts.ready(&why)) {
        std::fprintf(stderr, "soak: no two hosts: %s\n", why.c_str());
        return 77;
    }
    // Both hosts drop from what they send, so samples and the acknowledgements going back are both
    // hit, and the reliable streams have to repair themselves.
    for (int h = 0; h < 2; ++h) {
        if (!hosts.dropUdp(h, 7400, 7999, kLossEvery, nettest::Hook::OUTPUT)) {
            std::fprintf(stderr, "soak: nft refused the loss rule\n");
            return 1;
        }
    }
    // A maker's long-lived writer and reader sit on different hosts, and its restarted pair is
    // placed the other way round, so both hosts have a writer and a reader of each maker. Our two
    // long-lived entries must stay first, because the minute row reads them as all[0] and all[1].
    struct Spec {
        const char *name;
        Maker maker;
        bool writer;
        int host;
        bool longLived;
    };
    // The long-lived ones first, in the order of the memory columns.
    const Spec specs[] = {{"ours-writer", MADE_OURS, true, 0, true},    {"ours-reader", MADE_OURS, false, 1, true},
                          {"c-writer", MADE_C, true, 1, true},          {"c-reader", MADE_C, false, 0, true},
                          {"cxx-writer", MADE_CXX, true, 0, true},      {"cxx-reader", MADE_CXX, false, 1, true},
                          {"ours-writer-k", MADE_OURS, true, 1, false}, {"ours-reader-k", MADE_OURS, false, 0, false},
                          {"c-writer-k", MADE_C, true, 0, false},       {"c-reader-k", MADE_C, false, 1, false},
                          {"cxx-writer-k", MADE_CXX, true, 1, false},   {"cxx-reader-k", MADE_CXX, false, 0, false}};
    std::vector<Process> all;
    for (const Spec &spec : specs) {
        if (spec.maker == MADE_OURS || (spec.maker == MADE_C ? withC : withCxx)) {
            Process &p = all.emplace_back();
            p.name = spec.name;
            p.maker = spec.maker;
            p.writer = spec.writer;
            p.host = spec.host;
            p.longLived = spec.longLived;
        }
    }
    const auto killed = std::count_if(all.begin(), all.end(), [](const Process &p) { return !p.longLived; });
    const auto begin = Clock::now();
    int staggered = 0;
    for (Process &p : all) {
        start(p, hosts, minutes);
        if (!p.longLived) {
            // Spread over the period, each every three minutes.
            p.killAt = begin + kKillEvery + kKillEvery / killed * staggered++;
        }
    }
    std::string rssColumns;
    for (const Process &p : all) {
        rssColumns += p.longLived ? std::string(" ") + p.name : "";
    }
    std::printf(
        "minute  rss_kib:%s  inuse: ours-w ours-r  blocks: ours-w ours-r  "
        "writer>reader: ok lost again reordered (link: the same)  restarts  link\n",
        rssColumns.c_str());
    std::fflush(stdout);
    Streams streams;
    long restarts = 0;
    auto nextLinkDown = begin + kLinkEvery;
    Clock::time_point linkUpAt{}, excuseUntil{};
    bool linkDown = false;
    // minute advances only when a row is printed, so there are minutes + 1 rows, from 0 to
    // minutes. A pass that comes late prints one row, and the next passes catch up.
    for (int minute = 0; minute <= minutes;) {
        const auto now = Clock::now();
        // Settled once per pass, before draining: a sample is excused by when its line is read
        // here, not by when it was written.
        const bool excusedNow = linkDown || now < excuseUntil;
        for (Process &p : all) {
            drain(p, streams, excusedNow);
            // The old process was drained just above, so its lines are booked under the old
            // generation. The generation must go up between stop and start, because argsOf puts it
            // into the new key.
            if (!p.longLived && now >= p.killAt) {
                stop(p);
                ++p.generation;
                start(p, hosts, minutes);
                p.killAt = now + kKillEvery;
                ++restarts;
            }
        }
        const std::string link = "ip link set link" + std::to_string(kToggledHost);
        // Outages keep to a schedule counted from begin, so a slow pass does not shift later ones.
        // The first goes down at 5:00, comes up at 5:20 and is excused until 6:00.
        if (!linkDown && now >= nextLinkDown) {
            hosts.run(kToggledHost, link + " down");
            linkDown = true;
            linkUpAt = now + kLinkDown;
            nextLinkDown += kLinkEvery;
        } else if (linkDown && now >= linkUpAt) {
            hosts.run(kToggledHost, link + " up");
            linkDown = false;
            // Set in the same pass that clears linkDown, so no pass falls between the outage and
            // its grace time.
            excuseUntil = now + kLinkExcuse;
        }
        if (now >= begin + std::chrono::minutes(minute)) {
            std::string rss, counts;
            for (const Process &p : all) {
                rss += p.longLived ? " " + std::to_string(nettest::residentKib(p.child.pid)) : "";
            }
            const bool present[MAKERS] = {true, withC, withCxx};
            for (int w = 0; w < MAKERS; ++w) {
                for (int r = 0; r < MAKERS; ++r) {
                    if (!present[w] || !present[r]) {
                        continue;
                    }
                    counts += std::string("  ") + kMakerNames[w] + ">" + kMakerNames[r];
                    for (const bool excused : {false, true}) {
                        // Totals since the start, not this minute's share: what happened within a
                        // minute is the difference between two rows.
                        const Tally &t = streams.of(Maker(w), Maker(r), excused);
                        counts += (excused ? " (" : " ") + std::to_string(t.ok) + " " + std::to_string(t.lost) + " " +
                                  std::to_string(t.duplicated) + " " + std::to_string(t.reordered) +
                                  (excused ? ")" : "");
                    }
                }
            }
            std::printf("%6d %s  %9lld %9lld  %7lld %7lld %s  %ld  %s\n", minute, rss.c_str(), all[0].inuse,
                        all[1].inuse, all[0].blocks, all[1].blocks, counts.c_str(), restarts, linkDown ? "down" : "up");
            // Output to a file or pipe is buffered in blocks; flushing lets a long run be
            // followed, with the fault lines printed since the last row.
            std::fflush(stdout);
            ++minute;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop can end during an outage: in a 60-minute run the twelfth one falls due together
    // with the last row.
    if (linkDown) {
        hosts.run(kToggledHost, "ip link set link" + std::to_string(kToggledHost) + " up");
    }
    for (Process &p : all) {
        stop(p);
    }
    long long faults = 0;
    for (int w = 0; w < MAKERS; ++w) {
        for (int r = 0; r < MAKERS; ++r) {
            // Streams between the peers' own processes are printed but do not decide the status,
            // and neither does the excused half of the tallies.
            if (w == MADE_OURS || r == MADE_OURS) {
                const Tally &t = streams.of(Maker(w), Maker(r), false);
                faults += t.lost + t.duplicated + t.reordered;
            }
        }
    }
    return faults == 0 ? 0 : 1;
}

}  // namespace interop
