// Two processes of ours on one host: round-trip latency (ping-pong) and
// one-way reliable throughput, over UDPv4 and over shared memory.
//
// The program runs itself inside a private network namespace (through
// scripts/netns-run.sh: loopback only, its own /dev/shm) and, for each case,
// starts a peer process: itself again with "--peer". The two tell each
// other their endpoints over the peer's standard input and output and
// assert them through the core's remote-endpoint hook, offering only the
// locators of the transport under test, so every sample takes that
// transport. The peer ends by itself: when its standard input closes, when
// the benchmark dies (parent-death signal) or after a bounded time.
//
// Latency: the benchmark writes a ping, the peer takes it on a wait-set and
// writes it back as a pong, the benchmark takes the pong on a wait-set.
// Every round trip is timed; the counters give the median and 99th
// percentile in microseconds.
//
// Throughput: the benchmark writes its samples, one per write, then an end
// marker; the peer counts what it takes and answers the marker with its
// count. The time runs from the first write until that answer.
//
// Under loss: the same over UDP, once with every datagram arriving and once
// with a share of them dropped at random (nftables in the namespace), and
// the ratio of the two times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchFloor.h"
#include "bench/OctetsSide.h"
#include "bench/PeerProcess.h"
#include "core/osapi/Guid.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsRemote.h"
#include "dds_c/dds_c.h"
#include "src/infrastructure/entity/ParticipantHead.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kPing = "BenchPing";
constexpr const char *kPong = "BenchPong";
constexpr DDS_Octet kData = 0;
constexpr DDS_Octet kEnd = 1;
constexpr int kRoundTrips = 10000;
constexpr int kWarmUp = 500;
// A peer never outlives this, whatever happens to the benchmark.
constexpr unsigned kPeerLifetimeS = 600;

// -------------------------------------------------------------- one side

// A participant with a writer of one topic and a reader of the other, the
// reader's data on a wait-set.
struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_OctetsDataWriter *writer = nullptr;
    DDS_OctetsDataReader *reader = nullptr;
    DDS_WaitSet *waitset = nullptr;
    DDS_ReadCondition *condition = nullptr;
    // Sized once: a wait allocates nothing.
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    DDS_Long locatorKind = DDS_LOCATOR_KIND_UDPv4;
    std::string writerTopic, readerTopic;

    bool open(DDS_Long kind, const char *writes, const char *reads) {
        locatorKind = kind;
        writerTopic = writes;
        readerTopic = reads;
        // Discovery runs too and, finding the peer on this host, would move
        // its endpoints to shared memory: the UDP case runs without it.
        participant = benchside::openOctetsParticipant(kind == DDS_LOCATOR_KIND_UDPv4);
        if (participant == nullptr) {
            return false;
        }
        DDS_Topic *out = DDS_DomainParticipant_create_topic(participant, writes, DDS_OctetsTypeSupport_get_type_name(),
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *in = DDS_DomainParticipant_create_topic(participant, reads, DDS_OctetsTypeSupport_get_type_name(),
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        if (out == nullptr || in == nullptr || publisher == nullptr || subscriber == nullptr) {
            return false;
        }
        DDS_DataWriterQos wq;
        DDS_DataWriterQos_initialize(&wq);
        DDS_Publisher_get_default_datawriter_qos(publisher, &wq);
        wq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        wq.reliability.max_blocking_time = {10, 0};
        wq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // A bounded history: a writer ahead of its reader waits for
        // acknowledgments rather than growing without end.
        wq.resource_limits.max_samples = 4096;
        wq.resource_limits.max_samples_per_instance = 4096;
        DDS_DataWriter *dw = DDS_Publisher_create_datawriter(publisher, out, &wq, nullptr, 0);
        DDS_DataWriterQos_finalize(&wq);
        DDS_DataReaderQos rq;
        DDS_DataReaderQos_initialize(&rq);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &rq);
        rq.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        rq.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *dr =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(in), &rq, nullptr, 0);
        DDS_DataReaderQos_finalize(&rq);
        writer = DDS_OctetsDataWriter_narrow(dw);
        reader = DDS_OctetsDataReader_narrow(dr);
        if (writer == nullptr || reader == nullptr) {
            return false;
        }
        condition = DDS_DataReader_create_readcondition(dr, DDS_NOT_READ_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE);
        waitset = DDS_WaitSet_new();
        return condition != nullptr && waitset != nullptr && DDS_ConditionSeq_ensure_length(&active, 1, 1) &&
               DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(condition)) == DDS_RETCODE_OK;
    }

    void close() {
        if (waitset != nullptr) {
            DDS_WaitSet_delete(waitset);
            waitset = nullptr;
        }
        DDS_ConditionSeq_finalize(&active);
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
            participant = nullptr;
        }
        DDS_DomainParticipantFactory_finalize_instance();
    }

    // "W|R hostId appId instanceId objectId" per endpoint, then a line per
    // locator of the transport under test, then "END".
    std::string describe() const {
        std::ostringstream text;
        auto guidOf = [](DDS_Entity *entity) {
            const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
            MIGRtpsGuid guid{};
            OVXOsapiGuid_fromOctets(handle.key_hash.value, &guid);
            return guid;
        };
        const MIGRtpsGuid w = guidOf(DDS_DataWriter_as_entity(DDS_OctetsDataWriter_as_datawriter(writer)));
        const MIGRtpsGuid r = guidOf(DDS_DataReader_as_entity(DDS_OctetsDataReader_as_datareader(reader)));
        text << "W " << w.hostId << ' ' << w.appId << ' ' << w.instanceId << ' ' << w.objectId << '\n';
        text << "R " << r.hostId << ' ' << r.appId << ' ' << r.instanceId << ' ' << r.objectId << '\n';
        PRESLocatorQosPolicy unicast{}, metaUnicast{}, metaMulticast{};
        PRESParticipant_getLocators(DDS_ParticipantHead_of(participant)->core, &unicast, &metaUnicast, &metaMulticast);
        for (DDS_Long i = 0; i < unicast.count; ++i) {
            const OVXNetioLocator &l = unicast.locators[i];
            if (l.kind != locatorKind) {
                continue;
            }
            text << "L " << l.kind << ' ' << l.port;
            for (DDS_Octet a : l.address) {
                text << ' ' << static_cast<unsigned>(a);
            }
            text << '\n';
        }
        text << "END\n";
        return text.str();
    }

    // Asserts the other side's endpoints from its description.
    bool assertPeer(const std::vector<std::string> &lines) {
        MIGRtpsGuid peerWriter{}, peerReader{};
        std::vector<OVXNetioLocator> locators;
        for (const std::string &line : lines) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "W" || tag == "R") {
                MIGRtpsGuid &g = tag == "W" ? peerWriter : peerReader;
                in >> g.hostId >> g.appId >> g.instanceId >> g.objectId;
            } else if (tag == "L") {
                OVXNetioLocator l{};
                unsigned port = 0;
                in >> l.kind >> port;
                l.port = port;
                for (DDS_Octet &a : l.address) {
                    unsigned v = 0;
                    in >> v;
                    a = static_cast<DDS_Octet>(v);
                }
                locators.push_back(l);
            }
        }
        if (locators.empty()) {
            return false;
        }
        const OVXNtpTime infinite{0x7fffffff, 0xffffffffu};
        auto assertOne = [&](const MIGRtpsGuid &guid, bool isWriter, const std::string &topic) {
            PRESPsRemoteEndpointRecord record;
            record.isWriter = isWriter;
            record.guid = guid;
            record.topicName = topic.c_str();
            record.typeName = DDS_OctetsTypeSupport_get_type_name();
            record.deadline = infinite;
            record.liveliness.lease_duration = infinite;
            record.reliability.kind = PRES_RELIABLE_RELIABILITY_QOS;
            record.reliability.max_blocking_time = {0, 429496730u};
            std::uint32_t reason = 0;
            return PRESPsService_assertRemoteEndpoint(DDS_ParticipantHead_of(participant)->ps_service, &reason, &record,
                                                      locators.data(), static_cast<DDS_Long>(locators.size()), nullptr);
        };
        // The peer's writer writes what this side reads, and the reverse.
        return assertOne(peerWriter, true, readerTopic) && assertOne(peerReader, false, writerTopic);
    }

    bool write(std::vector<DDS_Octet> &payload) {
        DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
        return DDS_OctetsDataWriter_write(writer, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
    }

    // Waits up to timeout for data and hands each sample taken to onSample;
    // the number of samples taken.
    template <typename OnSample>
    int takeSome(const DDS_Duration_t &timeout, OnSample &&onSample) {
        if (DDS_WaitSet_wait(waitset, &active, &timeout) != DDS_RETCODE_OK) {
            return 0;
        }
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                      DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
            return 0;
        }
        int taken = 0;
        for (DDS_Long i = 0; i < DDS_OctetsSeq_get_length(&data); ++i) {
            if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                onSample(*DDS_OctetsSeq_get_reference(&data, i));
                ++taken;
            }
        }
        DDS_OctetsDataReader_return_loan(reader, &data, &infos);
        return taken;
    }
};

// ---------------------------------------------------------------- the peer

bool stdinClosed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return false;
    }
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

// Reads lines from fd up to "END" (or "READY"), waiting up to timeoutMs.
bool readLines(int fd, std::vector<std::string> *lines, const char *last, int timeoutMs) {
    std::string pending;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (read(fd, &c, 1) != 1) {
            return false;
        }
        if (c != '\n') {
            pending += c;
            continue;
        }
        lines->push_back(pending);
        if (pending == last) {
            return true;
        }
        pending.clear();
    }
    return false;
}

// The peer: reads pings, answers each sample (latency) or counts them and
// answers the end marker with the count (throughput).
int peerMain(DDS_Long kind, bool echo) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        return 1;
    }
    alarm(kPeerLifetimeS);
    Side side;
    std::vector<std::string> peer;
    if (!side.open(kind, kPong, kPing)) {
        side.close();
        return 2;
    }
    const std::string self = side.describe();
    if (write(STDOUT_FILENO, self.data(), self.size()) != static_cast<ssize_t>(self.size()) ||
        !readLines(STDIN_FILENO, &peer, "END", 20000) || !side.assertPeer(peer)) {
        side.close();
        return 3;
    }
    static const char ready[] = "READY\n";
    if (write(STDOUT_FILENO, ready, sizeof(ready) - 1) < 0) {
        side.close();
        return 4;
    }
    std::vector<DDS_Octet> answer;
    // The end marker carries its run's number; the answer repeats it with
    // the run's count, the same for a marker written again.
    std::uint32_t count = 0, lastRun = 0, lastCount = 0;
    const DDS_Duration_t wait{0, 200000000};
    while (true) {
        const int taken = side.takeSome(wait, [&](const DDS_Octets &sample) {
            if (echo) {
                answer.assign(sample.value, sample.value + sample.length);
                side.write(answer);
            } else if (sample.length >= 5 && sample.value[0] == kEnd) {
                std::uint32_t run = 0;
                std::memcpy(&run, sample.value + 1, sizeof(run));
                if (run != lastRun) {
                    lastRun = run;
                    lastCount = count;
                    count = 0;
                }
                const std::uint32_t words[2] = {run, lastCount};
                answer.assign(reinterpret_cast<const DDS_Octet *>(words),
                              reinterpret_cast<const DDS_Octet *>(words) + sizeof(words));
                side.write(answer);
            } else {
                ++count;
            }
        });
        if (taken == 0 && stdinClosed()) {
            break;
        }
    }
    side.close();
    return 0;
}

// ----------------------------------------------------------- the benchmark

const char *kindName(DDS_Long kind) { return kind == DDS_LOCATOR_KIND_SHMEM ? "shmem" : "udpv4"; }

// This side, its peer process, and the pipes between them.
struct Pair {
    Side side;
    benchpeer::Process peer;

    bool start(DDS_Long kind, bool echo) {
        if (!peer.start({"--peer", kindName(kind), echo ? "echo" : "count"})) {
            return false;
        }
        std::vector<std::string> announced, ready;
        if (!side.open(kind, kPing, kPong) || !readLines(peer.fromPeer, &announced, "END", 20000) ||
            !side.assertPeer(announced)) {
            return false;
        }
        const std::string self = side.describe();
        return write(peer.toPeer, self.data(), self.size()) == static_cast<ssize_t>(self.size()) &&
               readLines(peer.fromPeer, &ready, "READY", 20000);
    }

    ~Pair() {
        peer.stop(10);
        side.close();
    }
};

const DDS_Duration_t kReplyTimeout{5, 0};

void BM_RoundTrip(benchmark::State &state, DDS_Long kind) {
    Pair pair;
    if (!pair.start(kind, true)) {
        state.SkipWithError("peer process did not start");
        return;
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(state.range(0)), kData);
    auto roundTrip = [&]() {
        if (!pair.side.write(payload)) {
            return false;
        }
        int got = 0;
        for (int tries = 0; got == 0 && tries < 3; ++tries) {
            got = pair.side.takeSome(kReplyTimeout, [](const DDS_Octets &) {});
        }
        return got > 0;
    };
    benchFloor::timeRoundTrips(state, kWarmUp, roundTrip);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}

// One run: count samples of size octets, then the end marker (written
// again until the peer answers it); the seconds from the first write to
// the answer, or an error text.
struct Run {
    double seconds = 0;
    std::string error;
};

Run timedRun(Pair &pair, std::size_t size, int count, std::uint32_t run) {
    std::vector<DDS_Octet> payload(size, kData);
    std::vector<DDS_Octet> end(std::max<std::size_t>(size, 5), kData);
    end[0] = kEnd;
    std::memcpy(end.data() + 1, &run, sizeof(run));
    Run result;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!pair.side.write(payload)) {
            result.error = "write failed";
            return result;
        }
    }
    std::uint32_t got = 0;
    bool answered = false;
    for (int tries = 0; !answered && tries < 12; ++tries) {
        pair.side.write(end);
        pair.side.takeSome(kReplyTimeout, [&](const DDS_Octets &sample) {
            std::uint32_t words[2] = {0, 0};
            if (sample.length == sizeof(words)) {
                std::memcpy(words, sample.value, sizeof(words));
                if (words[0] == run) {
                    answered = true;
                    got = words[1];
                }
            }
        });
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    result.seconds = elapsed.count();
    if (!answered) {
        result.error = "no count from the peer";
    } else if (got != static_cast<std::uint32_t>(count)) {
        result.error = "the peer took " + std::to_string(got) + " of " + std::to_string(count) + " reliable samples";
    }
    return result;
}

void BM_Throughput(benchmark::State &state, DDS_Long kind) {
    Pair pair;
    if (!pair.start(kind, false)) {
        state.SkipWithError("peer process did not start");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    double seconds = 0;
    std::uint64_t delivered = 0;
    std::uint32_t run = 0;
    for (auto _ : state) {
        const Run r = timedRun(pair, size, count, ++run);
        if (!r.error.empty()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.SetIterationTime(r.seconds);
        seconds += r.seconds;
        delivered += static_cast<std::uint64_t>(count);
    }
    const double rate = seconds > 0 ? static_cast<double>(delivered) / seconds : 0;
    state.counters["samples_per_s"] = rate;
    state.counters["MB_per_s"] = rate * static_cast<double>(size) / 1e6;
}

// Reliable delivery over UDP with and without loss in one iteration: a run
// with every datagram arriving, then one with state.range(2) percent of
// all UDP datagrams (both ways) dropped at random, as they arrive
// (state.range(3) 1: the sender does not know, as on a real network) or as
// they leave (0: the sender's send fails). The counters give both times
// and their ratio, the cost of repairing what was lost.
void BM_ThroughputUnderLoss(benchmark::State &state) {
    Pair pair;
    if (!pair.start(DDS_LOCATOR_KIND_UDPv4, false)) {
        state.SkipWithError("peer process did not start");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const auto percent = static_cast<unsigned>(state.range(2));
    const bool atReceiver = state.range(3) != 0;
    double clean = 0, lossy = 0;
    std::uint32_t run = 0;
    for (auto _ : state) {
        const Run without = timedRun(pair, size, count, ++run);
        if (!benchpeer::dropUdpPercent(percent, atReceiver)) {
            state.SkipWithError("cannot drop datagrams (nft)");
            return;
        }
        const Run with = timedRun(pair, size, count, ++run);
        benchpeer::dropUdpPercent(0);
        if (!without.error.empty() || !with.error.empty()) {
            state.SkipWithError((without.error.empty() ? with.error : without.error).c_str());
            return;
        }
        state.SetIterationTime(with.seconds);
        clean += without.seconds;
        lossy += with.seconds;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["lossless_s"] = clean / n;
    state.counters["lossy_s"] = lossy / n;
    state.counters["ratio"] = clean > 0 ? lossy / clean : 0;
}

void registerAll() {
    for (DDS_Long kind : {DDS_LOCATOR_KIND_UDPv4, DDS_LOCATOR_KIND_SHMEM}) {
        const std::string name = kindName(kind);
        benchmark::RegisterBenchmark(("RoundTrip/" + name).c_str(), BM_RoundTrip, kind)
            ->Arg(64)
            ->Arg(4096)
            ->Iterations(kRoundTrips)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        // 64 B: 100,000 samples a run; 64 KiB: 1,000 (66 MB).
        benchmark::RegisterBenchmark(("Throughput/" + name).c_str(), BM_Throughput, kind)
            ->Args({64, 100000})
            ->Args({65536, 1000})
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    // 20,000 samples of 64 B, 30% of the datagrams lost on arrival, then
    // on departure.
    benchmark::RegisterBenchmark("ThroughputUnderLoss/udpv4", BM_ThroughputUnderLoss)
        ->Args({64, 20000, 30, 1})
        ->Args({64, 20000, 30, 0})
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--peer") == 0) {
        return peerMain(std::strcmp(argv[2], "shmem") == 0 ? DDS_LOCATOR_KIND_SHMEM : DDS_LOCATOR_KIND_UDPv4,
                        std::strcmp(argv[3], "echo") == 0);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    registerAll();
    return benchFloor::runBenchmarks(argc, argv);
}
