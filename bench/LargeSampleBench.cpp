// Large samples (1 to 16 MiB of octets), ours beside the other C
// implementation in one run, default QoS and transports throughout:
//
//   WriteCost      what one write costs a writer with no reader, beside what
//                  serializing the same sample into a ready buffer costs
//                  (ours: the type support's serialize_data_to_cdr_buffer)
//   Delivered      samples per second a reader takes: in one process (write
//                  then take on one thread), and between two processes over
//                  shared memory and over UDPv4, the reader counting what it
//                  takes over a window: "reliable", a reliable reader of a
//                  writer writing back to back (what gets through at most);
//                  "paced", the default (best-effort) reader of a writer
//                  writing at a steady 100 MiB/s (what a reader of default
//                  QoS loses of a rate the machine carries)
//   Camera         a 6 MiB image at 30 Hz for 12 s to three reliable KEEP_LAST
//                  1 viewers in processes of their own, one of them slow
//                  (200 ms per image): what each fast viewer got, and the
//                  median age of an image as it took it
//
// The program runs itself inside the private network namespace and plays
// every role in a process of its own: itself again with "--peer ROLE ...",
// or the other implementation's program (bench/peer/LargeSamplePeer.c,
// built when its development package is installed), which takes the same
// roles and prints the same lines. The other implementation has no shared
// memory of its own in its default configuration: its processes talk over
// UDP, and its figures stand in both cross-process rows.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/OctetsSide.h"
#include "bench/PeerProcess.h"
#include "dds_c/dds_c.h"

namespace {

constexpr unsigned kLifetimeS = 600;
constexpr int kMiB = 1 << 20;
// How long the rates are counted for, once the first sample arrived.
constexpr int kWindowMs = 3000;
// How long a reader may wait for its first sample.
constexpr int kFirstSampleMs = 30000;

using benchside::monoNs;
using benchside::say;
using benchside::take;

// 1 when a line came, 0 when none within waitMs, -1 once the input closed.
int inputLine(int waitMs, char *line, int size) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) {
        return 0;
    }
    return std::fgets(line, size, stdin) != nullptr ? 1 : -1;
}

// ------------------------------------------------------------ our roles

// A participant with the one topic of every role.
struct Ours : benchside::OctetsParticipant {
    DDS_Topic *topic = nullptr;

    bool open(bool udpv4) {
        return OctetsParticipant::open(udpv4) && (topic = OctetsParticipant::topic("LargeSamples")) != nullptr;
    }
    DDS_OctetsDataWriter *writer() {
        return DDS_OctetsDataWriter_narrow(
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0));
    }
    // Of the default QoS (best effort, KEEP_LAST 1), or reliable.
    DDS_OctetsDataReader *reader(bool reliable = false) {
        DDS_DataReaderQos q;
        DDS_DataReaderQos_initialize(&q);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &q);
        if (reliable) {
            q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        }
        DDS_OctetsDataReader *r = DDS_OctetsDataReader_narrow(
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(topic), &q, nullptr, 0));
        DDS_DataReaderQos_finalize(&q);
        return r;
    }
    ~Ours() { close(); }
};

bool write(DDS_OctetsDataWriter *w, std::vector<DDS_Octet> &payload, int i) {
    payload[0] = static_cast<DDS_Octet>(i);
    const DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
    return DDS_OctetsDataWriter_write(w, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
}

int failed(const char *what) {
    say("FAILED %s\n", what);
    return 2;
}

// "WRITE <ns>" and "SERIALIZE <ns>": a write, and the serialization of the
// same sample into a buffer already written once.
int writeCost(Ours &o, int size, int count) {
    DDS_OctetsDataWriter *w = o.writer();
    if (w == nullptr) {
        return failed("entities");
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    for (int i = 0; i < 3; ++i) {
        write(w, payload, i);
    }
    long long start = monoNs();
    for (int i = 0; i < count; ++i) {
        write(w, payload, i);
    }
    say("WRITE %.0f\n", static_cast<double>(monoNs() - start) / count);
    std::vector<char> cdr(static_cast<std::size_t>(size) + 64);
    const DDS_Octets sample{size, payload.data()};
    auto serialize = [&] {
        DDS_UnsignedLong length = static_cast<DDS_UnsignedLong>(cdr.size());
        return DDS_OctetsTypeSupport_serialize_data_to_cdr_buffer(cdr.data(), &length, &sample) == DDS_RETCODE_OK;
    };
    for (int i = 0; i < 3; ++i) {
        serialize();
    }
    start = monoNs();
    for (int i = 0; i < count; ++i) {
        payload[0] = static_cast<DDS_Octet>(i);
        if (!serialize()) {
            return failed("serialize");
        }
    }
    say("SERIALIZE %.0f\n", static_cast<double>(monoNs() - start) / count);
    return 0;
}

int local(Ours &o, int size, int ms) {
    DDS_OctetsDataWriter *w = o.writer();
    DDS_OctetsDataReader *r = o.reader();
    if (w == nullptr || r == nullptr) {
        return failed("entities");
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    write(w, payload, 0);
    take(r);
    long long taken = 0;
    const long long start = monoNs(), until = start + static_cast<long long>(ms) * 1000000LL;
    long long now = start;
    for (int i = 0; now < until; ++i) {
        write(w, payload, i);
        taken += take(r);
        now = monoNs();
    }
    say("RATE %.2f\n", static_cast<double>(taken) * 1e9 / static_cast<double>(now - start));
    return 0;
}

// Writes until its input closes: back to back (periodUs 0) or one sample
// each periodUs.
int pub(Ours &o, int size, int periodUs) {
    DDS_OctetsDataWriter *w = o.writer();
    if (w == nullptr) {
        return failed("entities");
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    char line[64];
    long long at = monoNs();
    for (int i = 0; inputLine(0, line, sizeof line) >= 0; ++i) {
        if (!write(w, payload, i)) {
            sched_yield();
        }
        at += periodUs * 1000LL;
        const long long wait = at - monoNs();
        if (periodUs > 0 && wait > 0) {
            usleep(static_cast<useconds_t>(wait / 1000));
        }
    }
    return 0;
}

int sub(Ours &o, bool reliable) {
    DDS_OctetsDataReader *r = o.reader(reliable);
    DDS_ReadCondition *c = r == nullptr ? nullptr
                                        : DDS_DataReader_create_readcondition(
                                              DDS_OctetsDataReader_as_datareader(r), DDS_NOT_READ_SAMPLE_STATE,
                                              DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    DDS_WaitSet *waitset = DDS_WaitSet_new();
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    if (c == nullptr || waitset == nullptr || !DDS_ConditionSeq_ensure_length(&active, 1, 1) ||
        DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(c)) != DDS_RETCODE_OK) {
        return failed("entities");
    }
    say("READY\n");
    long long count = 0;
    char line[64];
    const DDS_Duration_t timeout{0, 20000000};
    int rc = 0;
    for (;;) {
        if (DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK) {
            count += take(r);
        }
        const int in = inputLine(0, line, sizeof line);
        if (in < 0) {
            break;
        }
        if (in > 0) {
            say("COUNT %lld %lld\n", count, monoNs());
        }
    }
    DDS_WaitSet_detach_condition(waitset, reinterpret_cast<DDS_Condition *>(c));
    DDS_WaitSet_delete(waitset);
    DDS_ConditionSeq_finalize(&active);
    return rc;
}

// "READY", then for each line of input "CAM <images> <median age ms>": a
// reliable KEEP_LAST 1 viewer that spends delayMs on each image.
int camSub(Ours &o, int delayMs) {
    DDS_OctetsDataReader *r = o.reader(true);  // KEEP_LAST 1, the default
    if (r == nullptr) {
        return failed("entities");
    }
    say("READY\n");
    std::vector<double> ages;
    char line[64];
    for (;;) {
        DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_OctetsDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                      DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
                const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
                if (info->valid_data) {
                    ages.push_back(static_cast<double>(now.tv_sec - info->source_timestamp.sec) * 1e3 +
                                   (static_cast<double>(now.tv_nsec) - info->source_timestamp.nanosec) / 1e6);
                }
            }
            DDS_OctetsDataReader_return_loan(r, &data, &infos);
            if (delayMs > 0) {
                usleep(static_cast<useconds_t>(delayMs) * 1000);
            }
        }
        const int in = inputLine(delayMs > 0 ? 0 : 1, line, sizeof line);
        if (in < 0) {
            return 0;
        }
        if (in > 0) {
            std::vector<double> sorted = ages;
            std::sort(sorted.begin(), sorted.end());
            say("CAM %zu %.1f\n", sorted.size(), sorted.empty() ? 0.0 : sorted[sorted.size() / 2]);
        }
    }
}

// "SENT <images>": once viewers readers match, an image of size at hz for
// seconds.
int camPub(Ours &o, int size, int viewers, int hz, int seconds) {
    DDS_OctetsDataWriter *w = o.writer();
    if (w == nullptr) {
        return failed("entities");
    }
    const long long until = monoNs() + 60000000000LL;
    DDS_PublicationMatchedStatus matched{};
    while (DDS_DataWriter_get_publication_matched_status(DDS_OctetsDataWriter_as_datawriter(w), &matched) ==
               DDS_RETCODE_OK &&
           matched.current_count < viewers) {
        if (monoNs() > until) {
            return failed("not matched");
        }
        usleep(10000);
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    const long long period = 1000000000LL / hz, start = monoNs();
    int sent = 0;
    for (long long at = start; at < start + seconds * 1000000000LL; at += period) {
        const long long wait = at - monoNs();
        if (wait > 0) {
            usleep(static_cast<useconds_t>(wait / 1000));
        }
        sent += write(w, payload, sent) ? 1 : 0;
    }
    say("SENT %d\n", sent);
    char line[64];
    while (inputLine(-1, line, sizeof line) >= 0) {
    }
    return 0;
}

int peerMain(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(kLifetimeS);
    int a = 2;  // after "--peer"
    const bool udpv4 = a < argc && std::strcmp(argv[a], "--udpv4") == 0;
    a += udpv4 ? 1 : 0;
    if (a >= argc) {
        return 1;
    }
    const std::string role = argv[a];
    auto arg = [&](int i) { return a + i < argc ? std::atoi(argv[a + i]) : 0; };
    int rc = 1;
    {
        Ours o;
        if (!o.open(udpv4)) {
            return failed("participant");
        }
        if (role == "write") {
            rc = writeCost(o, arg(1), std::max(1, arg(2)));
        } else if (role == "local") {
            rc = local(o, arg(1), arg(2));
        } else if (role == "pub") {
            rc = pub(o, arg(1), arg(2));
        } else if (role == "sub") {
            rc = sub(o, arg(1) != 0);
        } else if (role == "camsub") {
            rc = camSub(o, arg(1));
        } else if (role == "campub") {
            rc = camPub(o, arg(1), arg(2), std::max(1, arg(3)), arg(4));
        }
    }
    DDS_DomainParticipantFactory_finalize_instance();
    return rc;
}

// -------------------------------------------------------------- driver

enum class Impl { Ours, Peer };
enum class Path { Local, Shmem, Udp };
enum class Mode { Reliable, Paced };
// The steady rate of a paced writer.
constexpr double kPacedMiBPerS = 100;

// The command line of a role: ours is this program again, the peer's its
// own program (empty when it is not built).
std::vector<std::string> command(Impl impl, Path path, const std::vector<std::string> &role) {
    std::vector<std::string> args;
    if (impl == Impl::Peer) {
        if (std::strlen(DDS_C_LARGE_SAMPLE_PEER) == 0) {
            return {};
        }
        args.push_back(DDS_C_LARGE_SAMPLE_PEER);
    } else {
        args.push_back(benchpeer::selfExecutable());
        args.push_back("--peer");
        if (path == Path::Udp) {
            args.push_back("--udpv4");
        }
    }
    args.insert(args.end(), role.begin(), role.end());
    return args;
}

// A child process of any program, its input and output piped.
struct Child {
    benchpeer::Process process;
    FILE *out = nullptr;

    bool start(const std::vector<std::string> &args) {
        if (args.empty()) {
            return false;
        }
        // Process::start runs this program: the first argument, when it is
        // another program, goes through the shell's exec.
        std::vector<std::string> rest;
        if (args[0] == benchpeer::selfExecutable()) {
            rest.assign(args.begin() + 1, args.end());
        } else {
            rest = {"--exec"};
            rest.insert(rest.end(), args.begin(), args.end());
        }
        if (!process.start(rest)) {
            return false;
        }
        out = fdopen(process.fromPeer, "r");
        return out != nullptr;
    }
    // The next line that starts with word, within ms; empty on failure.
    std::string expect(const char *word, int ms) {
        const long long until = monoNs() + static_cast<long long>(ms) * 1000000LL;
        char line[256];
        while (monoNs() < until) {
            pollfd p{process.fromPeer, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            if (std::fgets(line, sizeof line, out) == nullptr) {
                return {};
            }
            if (std::strncmp(line, word, std::strlen(word)) == 0) {
                return line + std::strlen(word);
            }
            if (std::strncmp(line, "FAILED", 6) == 0) {
                return {};
            }
        }
        return {};
    }
    void send(const char *line) {
        if (::write(process.toPeer, line, std::strlen(line)) < 0) {
            // The peer is gone; its next answer says so.
        }
    }
    ~Child() {
        if (out != nullptr) {
            std::fclose(out);
            process.fromPeer = -1;
        }
        process.stop(5);
    }
};

const char *name(Impl impl) { return impl == Impl::Ours ? "ours" : "peer"; }

void WriteCost(benchmark::State &state, Impl impl) {
    const int size = static_cast<int>(state.range(0)) * kMiB;
    const int count = std::max(8, 256 / static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Child child;
        if (!child.start(command(impl, Path::Local, {"write", std::to_string(size), std::to_string(count)}))) {
            state.SkipWithError("no program for this implementation");
            return;
        }
        const std::string write = child.expect("WRITE", 120000);
        if (write.empty()) {
            state.SkipWithError("the write role failed");
            return;
        }
        const double writeNs = std::atof(write.c_str());
        state.SetIterationTime(writeNs / 1e9);
        state.counters["write_ms"] = writeNs / 1e6;
        if (impl == Impl::Ours) {
            const double serializeNs = std::atof(child.expect("SERIALIZE", 120000).c_str());
            state.counters["serialize_ms"] = serializeNs / 1e6;
            state.counters["x_serialize"] = serializeNs > 0 ? writeNs / serializeNs : 0;
        }
    }
}

void Delivered(benchmark::State &state, Impl impl, Path path, Mode mode) {
    const std::string size = std::to_string(static_cast<int>(state.range(0)) * kMiB);
    const int periodUs =
        mode == Mode::Paced ? static_cast<int>(1e6 * static_cast<double>(state.range(0)) / kPacedMiBPerS) : 0;
    for (auto _ : state) {
        double rate = 0;
        if (path == Path::Local) {
            Child child;
            if (!child.start(command(impl, path, {"local", size, std::to_string(kWindowMs)}))) {
                state.SkipWithError("no program for this implementation");
                return;
            }
            rate = std::atof(child.expect("RATE", kWindowMs + 60000).c_str());
        } else {
            Child reader, writer;
            if (!reader.start(command(impl, path, {"sub", mode == Mode::Reliable ? "1" : "0"})) ||
                reader.expect("READY", 30000).empty() ||
                !writer.start(command(impl, path, {"pub", size, std::to_string(periodUs)}))) {
                state.SkipWithError("no program for this implementation");
                return;
            }
            // Counted from the first sample on: discovery stays out of it.
            long long first = 0, firstNs = 0;
            const long long until = monoNs() + kFirstSampleMs * 1000000LL;
            while (first == 0 && monoNs() < until) {
                usleep(50000);
                reader.send("COUNT\n");
                std::sscanf(reader.expect("COUNT", 5000).c_str(), "%lld %lld", &first, &firstNs);
            }
            if (first == 0) {
                state.SkipWithError("no sample arrived");
                return;
            }
            usleep(kWindowMs * 1000);
            reader.send("COUNT\n");
            long long last = 0, lastNs = 0;
            std::sscanf(reader.expect("COUNT", 5000).c_str(), "%lld %lld", &last, &lastNs);
            rate =
                lastNs > firstNs ? static_cast<double>(last - first) * 1e9 / static_cast<double>(lastNs - firstNs) : 0;
        }
        state.SetIterationTime(rate > 0 ? 1.0 / rate : 0);
        state.counters["samples_per_s"] = rate;
        if (periodUs > 0) {
            state.counters["written_per_s"] = 1e6 / periodUs;
        }
    }
}

void Camera(benchmark::State &state, Impl impl, Path path) {
    constexpr int kViewers = 3, kHz = 30, kSeconds = 12, kSlowMs = 200;
    for (auto _ : state) {
        Child viewers[kViewers];
        for (int i = 0; i < kViewers; ++i) {
            const int delay = i == kViewers - 1 ? kSlowMs : 0;
            if (!viewers[i].start(command(impl, path, {"camsub", std::to_string(delay)})) ||
                viewers[i].expect("READY", 30000).empty()) {
                state.SkipWithError("no program for this implementation");
                return;
            }
        }
        Child camera;
        if (!camera.start(command(impl, path,
                                  {"campub", std::to_string(6 * kMiB), std::to_string(kViewers), std::to_string(kHz),
                                   std::to_string(kSeconds)}))) {
            state.SkipWithError("no program for this implementation");
            return;
        }
        const double sent = std::atof(camera.expect("SENT", 120000).c_str());
        usleep(1000000);  // what is on its way arrives
        double got[kViewers] = {}, age[kViewers] = {};
        for (int i = 0; i < kViewers; ++i) {
            viewers[i].send("CAM\n");
            std::sscanf(viewers[i].expect("CAM", 10000).c_str(), "%lf %lf", &got[i], &age[i]);
        }
        state.SetIterationTime(kSeconds);
        state.counters["sent"] = sent;
        state.counters["fast_got"] = std::min(got[0], got[1]);
        state.counters["fast_median_age_ms"] = std::max(age[0], age[1]);
        state.counters["slow_got"] = got[2];
    }
}

void sizes(benchmark::internal::Benchmark *b) {
    for (int mib : {1, 2, 3, 4, 8, 16}) {
        b->Arg(mib);
    }
    b->ArgName("MiB")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void registerAll() {
    for (Impl impl : {Impl::Ours, Impl::Peer}) {
        benchmark::RegisterBenchmark((std::string("WriteCost/") + name(impl)).c_str(), WriteCost, impl)->Apply(sizes);
        const struct {
            Path path;
            const char *label;
        } paths[] = {{Path::Local, "local"}, {Path::Shmem, "shmem"}, {Path::Udp, "udpv4"}};
        for (const auto &p : paths) {
            // The peer's processes talk over UDP whatever we ask.
            if (impl == Impl::Peer && p.path == Path::Udp) {
                continue;
            }
            const std::string label = impl == Impl::Peer && p.path == Path::Shmem ? "default" : p.label;
            for (Mode mode : {Mode::Reliable, Mode::Paced}) {
                if (p.path == Path::Local && mode == Mode::Paced) {
                    continue;
                }
                const std::string suffix = p.path == Path::Local ? "" : mode == Mode::Reliable ? "/reliable" : "/paced";
                benchmark::RegisterBenchmark((std::string("Delivered/") + name(impl) + "/" + label + suffix).c_str(),
                                             Delivered, impl, p.path, mode)
                    ->Apply(sizes);
            }
        }
        for (const auto &p : paths) {
            if (p.path == Path::Local || (impl == Impl::Peer && p.path == Path::Udp)) {
                continue;
            }
            const std::string label = impl == Impl::Peer ? "default" : p.label;
            benchmark::RegisterBenchmark((std::string("Camera/") + name(impl) + "/" + label).c_str(), Camera, impl,
                                         p.path)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--exec") == 0 && argc > 2) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(argv[2], argv + 2);
        std::perror(argv[2]);
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) {
        return peerMain(argc, argv);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
