// Discovery between processes of ours on one host, with the default QoS
// (multicast, loopback and shared memory):
//
// - Match: a peer process holds a reader; the benchmark creates a
//   participant with a writer of the reader's topic and times how long after
//   the participant's creation (which enables it) the writer matches the
//   reader: participant announcements both ways, endpoint announcements both
//   ways.
// - Crowd: five processes of ten participants each, every participant with
//   one writer and one reader of the same topic, all started at once; the
//   time runs from the start of the processes until every participant has
//   discovered the other 49 participants and its reader matches all 50
//   writers (so every endpoint was announced both ways). The counters also
//   give the time from the creation of the last participant.
//
// The program runs itself inside a private network namespace (through
// scripts/netns-run.sh: loopback only, its own /dev/shm) and starts its
// peer processes as itself again with "--peer". A peer ends when its
// standard input closes, when the benchmark dies (parent-death signal) or
// after a bounded time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFloor.h"
#include "bench/PeerProcess.h"
#include "dds_c/dds_c.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTopic = "DiscoveryBench";
constexpr int kCrowdProcesses = 5;
constexpr int kCrowdParticipantsPerProcess = 10;
// A peer never outlives this, whatever happens to the benchmark.
constexpr unsigned kPeerLifetimeS = 300;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool waitFor(int timeoutMs, const std::function<bool()> &done, int pollUs = 200) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pollUs));
    }
    return true;
}

// A participant of the default QoS with the octets type and the topic, and
// a writer or a reader of it.
struct Member {
    DDS_DomainParticipant *participant = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;

    bool open(bool withWriter, bool withReader) {
        participant = DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory_get_instance(), 0,
                                                                      &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
        if (participant == nullptr ||
            DDS_OctetsTypeSupport_register_type(participant, DDS_OctetsTypeSupport_get_type_name()) != DDS_RETCODE_OK) {
            return false;
        }
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(
            participant, kTopic, DDS_OctetsTypeSupport_get_type_name(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr) {
            return false;
        }
        if (withWriter) {
            DDS_Publisher *p =
                DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            writer = p != nullptr ? DDS_Publisher_create_datawriter(p, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0)
                                  : nullptr;
            if (writer == nullptr) {
                return false;
            }
        }
        if (withReader) {
            DDS_Subscriber *s =
                DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            reader = s != nullptr ? DDS_Subscriber_create_datareader(s, DDS_Topic_as_topicdescription(topic),
                                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0)
                                  : nullptr;
            if (reader == nullptr) {
                return false;
            }
        }
        return true;
    }

    // The remote participants it knows.
    DDS_Long discovered() const {
        DDS_InstanceHandleSeq handles = DDS_SEQUENCE_INITIALIZER;
        DDS_Long participants = 0;
        if (DDS_DomainParticipant_get_discovered_participants(participant, &handles) == DDS_RETCODE_OK) {
            participants = DDS_InstanceHandleSeq_get_length(&handles);
        }
        DDS_InstanceHandleSeq_finalize(&handles);
        return participants;
    }

    // The writers its reader matches, its own among them.
    DDS_Long matchedWriters() const {
        DDS_SubscriptionMatchedStatus status;
        return DDS_DataReader_get_subscription_matched_status(reader, &status) == DDS_RETCODE_OK ? status.current_count
                                                                                                 : 0;
    }

    void close() {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
            participant = nullptr;
        }
    }
};

void say(const std::string &line) {
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) {
        std::_Exit(5);
    }
}

// Until the benchmark closes our input (or goes).
void waitForEndOfInput() {
    const auto until = Clock::now() + std::chrono::seconds(kPeerLifetimeS);
    char buffer[64];
    while (Clock::now() < until) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 200) > 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            return;
        }
    }
}

// --peer reader: one participant with a reader, until the input closes.
// --peer crowd START_NS N TOTAL: N participants with a writer and a reader
// each; prints "DONE t_all t_last" (nanoseconds from START_NS to the moment
// every one of them discovered the TOTAL - 1 others and its reader matched
// all TOTAL writers, and to the creation of its last one), or "FAILED ...",
// then waits for the end of its input.
int peerMain(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(kPeerLifetimeS);
    const std::string role = argv[2];
    int rc = 0;
    if (role == "reader") {
        Member m;
        if (!m.open(false, true)) {
            say("FAILED");
            rc = 2;
        } else {
            say("READY");
        }
        waitForEndOfInput();
        m.close();
    } else if (role == "crowd" && argc >= 6) {
        const std::int64_t start = std::strtoll(argv[3], nullptr, 10);
        std::vector<Member> members(static_cast<std::size_t>(std::atoi(argv[4])));
        bool ok = true;
        for (Member &m : members) {
            ok = ok && m.open(true, true);
        }
        const std::int64_t lastCreated = nowNs() - start;
        const DDS_Long others = std::atoi(argv[5]) - 1;
        DDS_Long fewestParticipants = 0, fewestWriters = 0;
        ok = ok && waitFor(
                       60000,
                       [&] {
                           fewestParticipants = others;
                           fewestWriters = others + 1;
                           for (const Member &m : members) {
                               fewestParticipants = std::min(fewestParticipants, m.discovered());
                               fewestWriters = std::min(fewestWriters, m.matchedWriters());
                           }
                           return fewestParticipants >= others && fewestWriters > others;
                       },
                       2000);
        say(ok ? "DONE " + std::to_string(nowNs() - start) + " " + std::to_string(lastCreated)
               : "FAILED fewest participants discovered " + std::to_string(fewestParticipants) +
                     ", fewest writers matched " + std::to_string(fewestWriters));
        waitForEndOfInput();
        for (Member &m : members) {
            m.close();
        }
        rc = ok ? 0 : 2;
    } else {
        rc = 1;
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return rc;
}

// ----------------------------------------------------------- the benchmark

// A peer process and the lines it writes.
struct Peer {
    benchpeer::Process process;
    std::string pending;

    bool start(const std::vector<std::string> &args) {
        std::vector<std::string> all{"--peer"};
        all.insert(all.end(), args.begin(), args.end());
        return process.start(all);
    }

    // The next line from the peer, waiting up to timeoutMs; empty when none.
    std::string readLine(int timeoutMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            const std::size_t eol = pending.find('\n');
            if (eol != std::string::npos) {
                std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{process.fromPeer, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
                return "";
            }
            char buffer[256];
            const ssize_t got = read(process.fromPeer, buffer, sizeof buffer);
            if (got <= 0) {
                return "";
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    ~Peer() { process.stop(20); }
};

void BM_MatchAfterEnable(benchmark::State &state) {
    Peer peer;
    if (!peer.start({"reader"}) || peer.readLine(20000) != "READY") {
        state.SkipWithError("peer process did not start");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        Member m;
        const auto start = Clock::now();
        if (!m.open(true, false)) {
            state.SkipWithError("participant or writer not created");
            m.close();
            return;
        }
        const auto created = Clock::now();
        DDS_PublicationMatchedStatus matched;
        const bool found = waitFor(10000, [&] {
            DDS_DataWriter_get_publication_matched_status(m.writer, &matched);
            return matched.current_count > 0;
        });
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        const std::chrono::duration<double> creating = created - start;
        m.close();
        if (!found) {
            state.SkipWithError("the writer did not match the peer's reader in 10 s");
            return;
        }
        state.SetIterationTime(elapsed.count());
        ms.push_back(elapsed.count() * 1e3);
        state.counters["create_ms"] = creating.count() * 1e3;
    }
    state.counters["median_ms"] = benchFloor::percentile(ms, 0.5);
    state.counters["max_ms"] = benchFloor::percentile(ms, 1.0);
}

void BM_Crowd(benchmark::State &state) {
    std::vector<double> allMs, lastMs;
    for (auto _ : state) {
        const std::int64_t start = nowNs();
        std::vector<Peer> peers(kCrowdProcesses);
        for (Peer &p : peers) {
            if (!p.start({"crowd", std::to_string(start), std::to_string(kCrowdParticipantsPerProcess),
                          std::to_string(kCrowdProcesses * kCrowdParticipantsPerProcess)})) {
                state.SkipWithError("peer process did not start");
                return;
            }
        }
        double done = 0, last = 0;
        for (Peer &p : peers) {
            char word[16] = "";
            long long all = 0, created = 0;
            const std::string line = p.readLine(90000);
            if (std::sscanf(line.c_str(), "%15s %lld %lld", word, &all, &created) != 3 ||
                std::strcmp(word, "DONE") != 0) {
                state.SkipWithError(("a crowd process said \"" + line + "\"").c_str());
                return;
            }
            done = std::max(done, static_cast<double>(all) / 1e6);
            last = std::max(last, static_cast<double>(created) / 1e6);
        }
        state.SetIterationTime(done / 1e3);
        allMs.push_back(done);
        lastMs.push_back(done - last);
    }
    state.counters["all_ms"] = benchFloor::percentile(allMs, 1.0);
    state.counters["after_last_created_ms"] = benchFloor::percentile(lastMs, 1.0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--peer") == 0) {
        return peerMain(argc, argv);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    benchmark::RegisterBenchmark("Discovery/MatchAfterEnable", BM_MatchAfterEnable)
        ->Iterations(20)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Discovery/Crowd50In5Processes", BM_Crowd)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const int status = benchFloor::runBenchmarks(argc, argv);
    DDS_DomainParticipantFactory_finalize_instance();
    return status;
}
