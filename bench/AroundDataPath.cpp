// The processes behind the figures around the data path (discovery at
// scale, idle cost, memory per entity, start-up, a round trip on a busy
// machine, a deep history in one process). scripts/bench-around.py starts
// them inside the private network namespace, side by side with the same
// program written against the other C implementation
// (bench/peer/AroundDataPathPeer.c): both take the same roles and arguments
// and print the same lines, so that the driver treats both alike.
//
//   [--udpv4] scale PAIRS EXPECTED   a participant with PAIRS writers and
//       readers, topic i for pair i; "MATCHED <mono_ns> <cpu_ns>" once every
//       reader matches EXPECTED writers, then serves "STAT" requests
//   [--udpv4] triples N              "TRIPLE <rss_bytes> <heap_bytes>": what
//       one topic, writer and reader take, over N of them
//   [--udpv4] pub SIZE | sub SIZE    a writer writing every millisecond; a
//       reader printing "FIRST <mono_ns>" on its first sample
//   [--udpv4] pong SIZE | ping SIZE COUNT [PERIOD_US]   reliable ping-pong
//       on wait-sets, back to back or one round trip every PERIOD_US; ping
//       prints "RT <median_us> <max_us> <p90_us> <p99_us> <p99.9_us>"
//   [--udpv4] stamped RATE SIZE DEPTH SECONDS READERS   a reliable KEEP_LAST
//       DEPTH writer that, once READERS readers matched, prints "START
//       <mono_ns>" and writes RATE samples a second for SECONDS, each
//       carrying when it was written, then "DONE"
//   [--udpv4] stampreader DEPTH   its reader: "READY" once matched; answers
//       "LAT <from_ns> <to_ns>" with "LAT <count> <p50_us> <p99_us> <max_us>"
//       over the samples written in [from, to)
//   [--udpv4] flood SIZE SECONDS   a reliable KEEP_ALL writer with the default
//       resource limits writing as fast as it can for SECONDS once matched:
//       "FLOOD <written> <timeouts> <peak_rss_bytes>"
//   [--udpv4] drain WRITERS SECONDS   its reliable KEEP_ALL reader: "READY" once
//       WRITERS writers matched, "DRAINED <count> <per_s>" over SECONDS
//       from its first sample
//   [--udpv4] writetake SIZE DEPTH COUNT    a writer and a reader of one
//       participant keeping DEPTH samples; "WT <ns per write and take>"
//
// A process that serves (scale, pub, sub, pong, stamped, stampreader, flood,
// drain) answers "STAT" on its input
// with "STAT <cpu_ns>" and ends when its input closes. Every process ends
// by itself: parent-death signal and a bounded lifetime.
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/OctetsSide.h"
#include "dds_c/dds_c.h"

namespace {

constexpr unsigned kLifetimeS = 600;
constexpr int kMatchTimeoutMs = 180000;

using benchside::monoNs;
using benchside::say;
using benchside::take;

long long cpuNs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<long long>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec +
            u.ru_stime.tv_usec) *
           1000LL;
}

long long rssBytes() {
    FILE *f = std::fopen("/proc/self/status", "r");
    long long kb = 0;
    char line[256];
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) {
            break;
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    return kb * 1024;
}

long long heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

void sleepMs(int ms) {
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Reads the driver's requests until the input closes, waiting at most
// waitMs for one; false once it closed. A request other than STAT goes to
// other (when given).
template <typename Other = std::nullptr_t>
bool serveOnce(int waitMs, Other other = nullptr) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) {
        return true;
    }
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        return false;
    }
    if (std::strncmp(line, "STAT", 4) == 0) {
        say("STAT %lld\n", cpuNs());
    } else if constexpr (!std::is_same_v<Other, std::nullptr_t>) {
        other(line);
    }
    return true;
}

// The value at share q (0..1) of sorted values.
double percentile(const std::vector<double> &sorted, double q) {
    if (sorted.empty()) {
        return 0;
    }
    const std::size_t at =
        std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())));
    return sorted[at];
}

// Sleeps until a request or the end of the input: a process measured idle
// wakes for nothing of ours (its lifetime is bounded by the alarm).
void serve() {
    while (serveOnce(-1)) {
    }
}

// ----------------------------------------------------------------- entities

struct Entities : benchside::OctetsParticipant {
    // depth 0: the default QoS; else reliable, keeping the last depth, or
    // all (depth negative) with the default resource limits (a writer's
    // QoS or a reader's).
    template <typename Qos>
    static void keepLast(Qos &q, DDS_Long depth) {
        if (depth != 0) {
            q.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
            q.history.kind = depth > 0 ? DDS_KEEP_LAST_HISTORY_QOS : DDS_KEEP_ALL_HISTORY_QOS;
            q.history.depth = depth > 0 ? depth : 1;
        }
    }

    DDS_OctetsDataWriter *writer(DDS_Topic *t, DDS_Long depth = 0) {
        if (t == nullptr) {
            return nullptr;
        }
        DDS_DataWriterQos q;
        DDS_DataWriterQos_initialize(&q);
        DDS_Publisher_get_default_datawriter_qos(publisher, &q);
        keepLast(q, depth);
        if (depth > 0) {
            q.reliability.max_blocking_time = {10, 0};
        }
        DDS_DataWriter *w = DDS_Publisher_create_datawriter(publisher, t, &q, nullptr, 0);
        DDS_DataWriterQos_finalize(&q);
        return DDS_OctetsDataWriter_narrow(w);
    }

    DDS_OctetsDataReader *reader(DDS_Topic *t, DDS_Long depth = 0) {
        if (t == nullptr) {
            return nullptr;
        }
        DDS_DataReaderQos q;
        DDS_DataReaderQos_initialize(&q);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &q);
        keepLast(q, depth);
        DDS_DataReader *r =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(t), &q, nullptr, 0);
        DDS_DataReaderQos_finalize(&q);
        return DDS_OctetsDataReader_narrow(r);
    }
};

DDS_Long readerMatches(DDS_OctetsDataReader *r) {
    DDS_SubscriptionMatchedStatus s;
    return DDS_DataReader_get_subscription_matched_status(DDS_OctetsDataReader_as_datareader(r), &s) == DDS_RETCODE_OK
               ? s.current_count
               : 0;
}

DDS_Long writerMatches(DDS_OctetsDataWriter *w) {
    DDS_PublicationMatchedStatus s;
    return DDS_DataWriter_get_publication_matched_status(DDS_OctetsDataWriter_as_datawriter(w), &s) == DDS_RETCODE_OK
               ? s.current_count
               : 0;
}

bool write(DDS_OctetsDataWriter *w, std::vector<DDS_Octet> &payload) {
    DDS_Octets sample{static_cast<DDS_Long>(payload.size()), payload.data()};
    return DDS_OctetsDataWriter_write(w, &sample, &DDS_HANDLE_NIL) == DDS_RETCODE_OK;
}

// A reader's new data on a wait-set.
struct DataWait {
    DDS_WaitSet *waitset = nullptr;
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;

    bool open(DDS_OctetsDataReader *r) {
        DDS_ReadCondition *c =
            DDS_DataReader_create_readcondition(DDS_OctetsDataReader_as_datareader(r), DDS_NOT_READ_SAMPLE_STATE,
                                                DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
        waitset = DDS_WaitSet_new();
        return c != nullptr && waitset != nullptr && DDS_ConditionSeq_ensure_length(&active, 1, 1) &&
               DDS_WaitSet_attach_condition(waitset, reinterpret_cast<DDS_Condition *>(c)) == DDS_RETCODE_OK;
    }
    bool wait(int ms) {
        const DDS_Duration_t timeout{ms / 1000, static_cast<DDS_UnsignedLong>(ms % 1000) * 1000000u};
        return DDS_WaitSet_wait(waitset, &active, &timeout) == DDS_RETCODE_OK;
    }
    ~DataWait() {
        if (waitset != nullptr) {
            DDS_WaitSet_delete(waitset);
        }
        DDS_ConditionSeq_finalize(&active);
    }
};

// -------------------------------------------------------------------- roles

int scale(Entities &e, int pairs, int expected) {
    std::vector<DDS_OctetsDataReader *> readers;
    for (int i = 0; i < pairs; ++i) {
        DDS_Topic *t = e.topic("Scale" + std::to_string(i));
        DDS_OctetsDataReader *r = e.reader(t);
        if (e.writer(t) == nullptr || r == nullptr) {
            say("FAILED entities\n");
            return 2;
        }
        readers.push_back(r);
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    std::size_t done = 0;  // the readers before it match all
    while (done < readers.size()) {
        if (readerMatches(readers[done]) >= expected) {
            ++done;
            continue;
        }
        if (monoNs() > until) {
            say("FAILED %zu of %zu readers matched\n", done, readers.size());
            return 2;
        }
        sleepMs(5);
    }
    say("MATCHED %lld %lld\n", monoNs(), cpuNs());
    serve();
    return 0;
}

int triples(Entities &e, int n) {
    auto one = [&e](const std::string &name) {
        DDS_Topic *t = e.topic(name);
        return e.writer(t) != nullptr && e.reader(t) != nullptr;
    };
    // The first one pays for what every later one shares.
    if (!one("TripleWarm")) {
        say("FAILED entities\n");
        return 2;
    }
    const long long rss = rssBytes(), heap = heapBytes();
    for (int i = 0; i < n; ++i) {
        if (!one("Triple" + std::to_string(i))) {
            say("FAILED entities\n");
            return 2;
        }
    }
    say("TRIPLE %lld %lld\n", (rssBytes() - rss) / n, (heapBytes() - heap) / n);
    return 0;
}

int pub(Entities &e, int size) {
    DDS_OctetsDataWriter *w = e.writer(e.topic("First"));
    if (w == nullptr) {
        say("FAILED entities\n");
        return 2;
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    do {
        write(w, payload);
    } while (serveOnce(1));
    return 0;
}

int sub(Entities &e) {
    DDS_OctetsDataReader *r = e.reader(e.topic("First"));
    if (r == nullptr) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (take(r) == 0) {
        if (monoNs() > until) {
            say("FAILED no sample\n");
            return 2;
        }
        sleepMs(1);
    }
    say("FIRST %lld\n", monoNs());
    serve();
    return 0;
}

// ping writes "Ping" and reads "Pong"; pong the reverse. A round trip
// starts every periodUs (0: as soon as the last one came back).
int pingPong(Entities &e, bool ping, int size, int count, int periodUs) {
    DDS_OctetsDataWriter *w = e.writer(e.topic(ping ? "Ping" : "Pong"), 1);
    DDS_OctetsDataReader *r = e.reader(e.topic(ping ? "Pong" : "Ping"), 1);
    DataWait wait;
    if (w == nullptr || r == nullptr || !wait.open(r)) {
        say("FAILED entities\n");
        return 2;
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    if (!ping) {
        // The input is looked at only when nothing came for a while.
        while (true) {
            if (wait.wait(100)) {
                if (take(r) > 0) {
                    write(w, payload);
                }
            } else if (!serveOnce(0)) {
                return 0;
            }
        }
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (writerMatches(w) < 1 || readerMatches(r) < 1) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(5);
    }
    // A reply not back in a second is asked for again (the other side may
    // not know this reader yet); the time runs from the first ask.
    std::vector<double> us;
    const int warmUp = 200;
    const long long first = monoNs();
    for (int i = 0; i < warmUp + count; ++i) {
        if (periodUs > 0) {
            const long long at = first + static_cast<long long>(i) * periodUs * 1000LL;
            const timespec t{static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        }
        const long long start = monoNs();
        bool back = false;
        for (int ask = 0; ask < 30 && !back; ++ask) {
            write(w, payload);
            const long long give = monoNs() + 1000000000LL;
            while (!back && monoNs() < give) {
                back = wait.wait(100) && take(r) > 0;
            }
        }
        if (!back) {
            say("FAILED no reply\n");
            return 2;
        }
        if (i >= warmUp) {
            us.push_back(static_cast<double>(monoNs() - start) / 1e3);
        }
    }
    std::sort(us.begin(), us.end());
    say("RT %.2f %.2f %.2f %.2f %.2f\n", percentile(us, 0.5), us.back(), percentile(us, 0.9), percentile(us, 0.99),
        percentile(us, 0.999));
    return 0;
}

// ------------------------------------------------- one writer, many readers

constexpr const char *kStamped = "Stamped";

// The write time and index a stamped sample starts with.
struct Stamp {
    long long writtenNs;
    int index;
};

int stamped(Entities &e, int rate, int size, int depth, int seconds, int readers) {
    DDS_OctetsDataWriter *w = e.writer(e.topic(kStamped), depth);
    if (w == nullptr || size < static_cast<int>(sizeof(Stamp))) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (writerMatches(w) < readers) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(5);
    }
    sleepMs(500);  // the readers' side of the match settles too
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    const long long start = monoNs();
    say("START %lld\n", start);
    const long long count = static_cast<long long>(rate) * seconds;
    for (long long i = 0; i < count; ++i) {
        const long long at = start + i * 1000000000LL / rate;
        const timespec t{static_cast<time_t>(at / 1000000000LL), static_cast<long>(at % 1000000000LL)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        const Stamp stamp{monoNs(), static_cast<int>(i)};
        std::memcpy(payload.data(), &stamp, sizeof stamp);
        write(w, payload);
    }
    say("DONE\n");
    serve();
    return 0;
}

// Takes what there is, handing each valid sample's octets to got.
template <typename Got>
void takeEach(DDS_OctetsDataReader *r, Got got) {
    DDS_OctetsSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    if (DDS_OctetsDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                  DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
        return;
    }
    for (DDS_Long i = 0; i < DDS_SampleInfoSeq_get_length(&infos); ++i) {
        if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            const DDS_Octets *o = DDS_OctetsSeq_get_reference(&data, i);
            got(o->value, o->length);
        }
    }
    DDS_OctetsDataReader_return_loan(r, &data, &infos);
}

int stampReader(Entities &e, int depth) {
    DDS_OctetsDataReader *r = e.reader(e.topic(kStamped), depth);
    DataWait wait;
    if (r == nullptr || !wait.open(r)) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (readerMatches(r) < 1) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(5);
    }
    say("READY\n");
    std::vector<Stamp> got;  // written, and the latency in place of the index
    got.reserve(1 << 16);
    std::vector<long long> latencyNs;
    latencyNs.reserve(1 << 16);
    const auto answer = [&](const char *line) {
        long long from = 0, to = 0;
        if (std::sscanf(line, "LAT %lld %lld", &from, &to) != 2) {
            return;
        }
        std::vector<double> us;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].writtenNs >= from && got[i].writtenNs < to) {
                us.push_back(static_cast<double>(latencyNs[i]) / 1e3);
            }
        }
        std::sort(us.begin(), us.end());
        say("LAT %zu %.2f %.2f %.2f\n", us.size(), percentile(us, 0.5), percentile(us, 0.99),
            us.empty() ? 0.0 : us.back());
    };
    do {
        if (wait.wait(20)) {
            takeEach(r, [&](const DDS_Octet *value, DDS_Long length) {
                const long long now = monoNs();
                Stamp s{};
                if (length >= static_cast<DDS_Long>(sizeof s)) {
                    std::memcpy(&s, value, sizeof s);
                    got.push_back(s);
                    latencyNs.push_back(now - s.writtenNs);
                }
            });
        }
    } while (serveOnce(0, answer));
    return 0;
}

// ---------------------------------------------- a writer ahead of its reader

constexpr const char *kFlood = "Flood";

int flood(Entities &e, int size, int seconds) {
    DDS_OctetsDataWriter *w = e.writer(e.topic(kFlood), -1);
    if (w == nullptr) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (writerMatches(w) < 1) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(5);
    }
    sleepMs(500);
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    const long long end = monoNs() + seconds * 1000000000LL;
    long long written = 0, timeouts = 0, peak = rssBytes(), nextLook = 0;
    for (long long now = monoNs(); now < end; now = monoNs()) {
        if (write(w, payload)) {
            ++written;
        } else {
            ++timeouts;
        }
        if (now >= nextLook) {
            peak = std::max(peak, rssBytes());
            nextLook = now + 10000000LL;
        }
    }
    peak = std::max(peak, rssBytes());
    say("FLOOD %lld %lld %lld\n", written, timeouts, peak);
    serve();
    return 0;
}

int drain(Entities &e, int writers, int seconds) {
    DDS_OctetsDataReader *r = e.reader(e.topic(kFlood), -1);
    DataWait wait;
    if (r == nullptr || !wait.open(r)) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (readerMatches(r) < writers) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(5);
    }
    say("READY\n");
    long long count = 0, first = 0;
    bool told = false;
    do {
        const int n = wait.wait(20) ? take(r) : 0;
        const long long now = monoNs();
        if (n > 0 && first == 0) {
            first = now;
        } else if (first != 0 && !told) {
            count += n;
        }
        if (first != 0 && !told && now - first >= seconds * 1000000000LL) {
            told = true;
            say("DRAINED %lld %.0f\n", count, static_cast<double>(count) * 1e9 / static_cast<double>(now - first));
        }
    } while (serveOnce(0));
    return 0;
}

int writeTake(Entities &e, int size, int depth, int count) {
    DDS_Topic *t = e.topic("WriteTake");
    DDS_OctetsDataWriter *w = e.writer(t, depth);
    DDS_OctetsDataReader *r = e.reader(t, depth);
    if (w == nullptr || r == nullptr) {
        say("FAILED entities\n");
        return 2;
    }
    const long long until = monoNs() + kMatchTimeoutMs * 1000000LL;
    while (writerMatches(w) < 1) {
        if (monoNs() > until) {
            say("FAILED not matched\n");
            return 2;
        }
        sleepMs(1);
    }
    std::vector<DDS_Octet> payload(static_cast<std::size_t>(size), 0x5a);
    // The writer's history full first: every timed write replaces its oldest.
    for (int i = 0; i < depth; ++i) {
        write(w, payload);
    }
    take(r);
    const long long start = monoNs();
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        payload[0] = static_cast<DDS_Octet>(i);
        write(w, payload);
        taken += take(r);
    }
    const long long elapsed = monoNs() - start;
    if (taken != count) {
        say("FAILED took %d of %d\n", taken, count);
        return 2;
    }
    say("WT %.1f\n", static_cast<double>(elapsed) / count);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(kLifetimeS);
    int a = 1;
    const bool udpv4 = a < argc && std::strcmp(argv[a], "--udpv4") == 0;
    a += udpv4 ? 1 : 0;
    if (a >= argc) {
        std::fprintf(stderr, "usage: %s [--udpv4] ROLE ARGS...\n", argv[0]);
        return 1;
    }
    const std::string role = argv[a];
    auto arg = [&](int i) { return a + i < argc ? std::atoi(argv[a + i]) : 0; };
    Entities e;
    if (!e.open(udpv4)) {
        say("FAILED participant\n");
        return 2;
    }
    int rc = 1;
    if (role == "scale") {
        rc = scale(e, arg(1), arg(2));
    } else if (role == "triples") {
        rc = triples(e, std::max(1, arg(1)));
    } else if (role == "pub") {
        rc = pub(e, arg(1));
    } else if (role == "sub") {
        rc = sub(e);
    } else if (role == "ping" || role == "pong") {
        rc = pingPong(e, role == "ping", arg(1), std::max(1, arg(2)), arg(3));
    } else if (role == "stamped") {
        rc = stamped(e, std::max(1, arg(1)), arg(2), std::max(1, arg(3)), arg(4), std::max(1, arg(5)));
    } else if (role == "stampreader") {
        rc = stampReader(e, std::max(1, arg(1)));
    } else if (role == "flood") {
        rc = flood(e, arg(1), arg(2));
    } else if (role == "drain") {
        rc = drain(e, std::max(1, arg(1)), arg(2));
    } else if (role == "writetake") {
        rc = writeTake(e, arg(1), std::max(1, arg(2)), std::max(1, arg(3)));
    } else {
        std::fprintf(stderr, "unknown role %s\n", role.c_str());
    }
    e.close();
    DDS_DomainParticipantFactory_finalize_instance();
    return rc;
}
