// The floors the data-path figures are read against: what this machine
// does with no DDS at all, measured the way the cross-process and
// in-process benchmarks measure the library.
//
// - FutexRoundTrip/64: two processes share a segment (shm_open); one copies
//   64 bytes into it, bumps a word and wakes the other with a futex; that
//   one, asleep on the word, copies the bytes back into the segment and
//   wakes the first the same way. The floor of a shared-memory round trip
//   whose receiver sleeps.
// - UdpRoundTrip/64: two processes, a UDP socket each on loopback; one
//   sends 64 bytes and blocks in recv, the other blocks in recv and sends
//   them back. The floor of a UDP round trip.
// - Memcpy/65536: one memcpy of 64 KiB between two buffers; its bandwidth
//   is the floor of a 64 KiB stream, two of them the floor of a 64 KiB
//   write and take in one process.
//
// Round trips: 10,000 timed after 500 untimed, the median and 99th
// percentile in microseconds (median_us, p99_us), like RoundTrip of
// bench_CrossProcessBench. The program runs itself inside a private network
// namespace (scripts/netns-run.sh: loopback only, its own /dev/shm) and
// starts its peer as itself again with "--peer". A peer ends when its
// standard input closes, when the benchmark dies (parent-death signal) or
// after a bounded time.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchFloor.h"
#include "bench/PeerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 10000;
constexpr int kWarmUp = 500;
constexpr std::size_t kSmall = 64;
constexpr unsigned kPeerLifetimeS = 120;
// A peer that sees this sequence number stops.
constexpr std::uint32_t kStop = 0xffffffffu;

// ----------------------------------------------------------------- futex

struct Segment {
    std::atomic<std::uint32_t> ping{0};
    std::atomic<std::uint32_t> pong{0};
    unsigned char data[2][kSmall];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while *word holds seen, up to timeoutMs; shared between processes,
// so not a private futex.
void futexWait(std::atomic<std::uint32_t> *word, std::uint32_t seen, int timeoutMs) {
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t> *word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

Segment *mapSegment(const char *name, bool create) {
    const int fd = shm_open(name, create ? O_RDWR | O_CREAT | O_EXCL : O_RDWR, 0600);
    if (fd < 0) {
        return nullptr;
    }
    if (create && ftruncate(fd, sizeof(Segment)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void *at = mmap(nullptr, sizeof(Segment), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) {
        return nullptr;
    }
    return create ? new (at) Segment : static_cast<Segment *>(at);
}

bool stdinClosed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return false;
    }
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

int futexPeer(const char *name) {
    Segment *s = mapSegment(name, false);
    if (s == nullptr) {
        return 2;
    }
    std::uint32_t last = 0;
    while (true) {
        const std::uint32_t seq = s->ping.load(std::memory_order_acquire);
        if (seq == kStop) {
            break;
        }
        if (seq == last) {
            futexWait(&s->ping, seq, 200);
            if (s->ping.load(std::memory_order_acquire) == last && stdinClosed()) {
                break;
            }
            continue;
        }
        last = seq;
        std::memcpy(s->data[1], s->data[0], kSmall);
        s->pong.store(seq, std::memory_order_release);
        futexWake(&s->pong);
    }
    munmap(s, sizeof(Segment));
    return 0;
}

// ------------------------------------------------------------------- udp

// A UDP socket bound to a free port of loopback whose receives give up
// after timeoutMs; -1 on failure.
int loopbackSocket(int timeoutMs, std::uint16_t *port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    *port = ntohs(at.sin_port);
    return fd;
}

int udpPeer() {
    std::uint16_t port = 0;
    const int fd = loopbackSocket(200, &port);
    if (fd < 0) {
        return 2;
    }
    const std::string line = "PORT " + std::to_string(port) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return 3;
    }
    unsigned char buffer[kSmall];
    while (true) {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (n > 0) {
            sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr *>(&from), length);
        } else if (n == 0 || stdinClosed()) {
            break;
        }
    }
    ::close(fd);
    return 0;
}

// ------------------------------------------------------------ round trips

void BM_FutexRoundTrip(benchmark::State &state) {
    const std::string name = "/ddsc-floor-" + std::to_string(getpid());
    shm_unlink(name.c_str());
    Segment *s = mapSegment(name.c_str(), true);
    benchpeer::Process peer;
    if (s == nullptr || !peer.start({"--peer", "futex", name})) {
        state.SkipWithError("peer process did not start");
        if (s != nullptr) {
            munmap(s, sizeof(Segment));
        }
        shm_unlink(name.c_str());
        return;
    }
    unsigned char payload[kSmall] = {};
    std::uint32_t seq = 0;
    benchFloor::timeRoundTrips(state, kWarmUp, [&]() {
        ++seq;
        payload[0] = static_cast<unsigned char>(seq);
        std::memcpy(s->data[0], payload, kSmall);
        s->ping.store(seq, std::memory_order_release);
        futexWake(&s->ping);
        const auto until = Clock::now() + std::chrono::seconds(5);
        for (std::uint32_t seen; (seen = s->pong.load(std::memory_order_acquire)) != seq;) {
            if (Clock::now() > until) {
                return false;
            }
            futexWait(&s->pong, seen, 100);
        }
        std::memcpy(payload, s->data[1], kSmall);
        benchmark::DoNotOptimize(payload);
        return true;
    });
    s->ping.store(kStop, std::memory_order_release);
    futexWake(&s->ping);
    peer.stop(5);
    munmap(s, sizeof(Segment));
    shm_unlink(name.c_str());
}

// The peer's first line: "PORT n".
bool readPort(int fd, std::uint16_t *port) {
    std::string line;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c;
        if (read(fd, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return std::sscanf(line.c_str(), "PORT %hu", port) == 1;
        }
        line += c;
    }
    return false;
}

void BM_UdpRoundTrip(benchmark::State &state) {
    benchpeer::Process peer;
    std::uint16_t peerPort = 0, port = 0;
    const int fd = loopbackSocket(5000, &port);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || !peer.start({"--peer", "udp"}) || !readPort(peer.fromPeer, &peerPort) ||
        (to.sin_port = htons(peerPort), connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0)) {
        state.SkipWithError("peer process did not start");
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    unsigned char payload[kSmall] = {};
    benchFloor::timeRoundTrips(state, kWarmUp, [&]() {
        ++payload[0];
        return send(fd, payload, kSmall, 0) == static_cast<ssize_t>(kSmall) &&
               recv(fd, payload, kSmall, 0) == static_cast<ssize_t>(kSmall);
    });
    peer.stop(5);
    ::close(fd);
}

// ---------------------------------------------------------------- memcpy

void BM_Memcpy(benchmark::State &state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> from(size, 0x5a), to(size);
    for (auto _ : state) {
        ++from[0];
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * size) / 1e6, benchmark::Counter::kIsRate);
}

void registerAll() {
    benchmark::RegisterBenchmark("FutexRoundTrip/64", BM_FutexRoundTrip)
        ->Iterations(kRoundTrips)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("UdpRoundTrip/64", BM_UdpRoundTrip)
        ->Iterations(kRoundTrips)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Memcpy", BM_Memcpy)->Arg(65536)->UseRealTime();
}

int peerMain(int argc, char **argv) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        return 1;
    }
    alarm(kPeerLifetimeS);
    if (std::strcmp(argv[2], "futex") == 0) {
        return argc >= 4 ? futexPeer(argv[3]) : 2;
    }
    return udpPeer();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--peer") == 0) {
        return peerMain(argc, argv);
    }
    if (benchpeer::enterNamespace(argc, argv) != 0) {
        return 1;
    }
    registerAll();
    return benchFloor::runBenchmarks(argc, argv);
}
