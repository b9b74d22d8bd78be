/*
 * Builds two small machines out of Linux namespaces and joins them with a link that can be slowed
 * or made lossy. Two forked processes do little but sleep, keeping the namespaces alive, and
 * commands enter those by process id through nsenter. The constructor makes the holders first,
 * then the link (a veth pair, or tun devices served by a relay thread), then addresses and routes,
 * and last waits for the link to carry; the first step to fail leaves its reason in failure_ and
 * ends the setup. Traffic figures come from the kernel's counters, read by commands run on a host,
 * or from the relay's own counts.
 */
#include "net/TwoHosts.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <sstream>
#include <thread>

namespace nettest {

namespace {

// True only for exit status 0: a command that fails, is killed by a signal or cannot be started
// gives another value.
bool shell(const std::string &command) { return std::system(command.c_str()) == 0; }

}  // namespace

// The child reports one octet over a pipe once its namespaces are made or refused, so the parent
// returns a pid only when they can be entered. The caller owns that pid and ends it with
// stopNamespaceHolder.
pid_t startNamespaceHolder(bool wholeHost, int holdSeconds) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the test program has threads.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The order matters: the new mount namespace comes first, then its mounts are made
        // private, and only then is /dev/shm covered. With shared mounts the tmpfs could spread
        // back and hide the test program's own /dev/shm. The chain stops at the first step that
        // fails, leaving ok at 0.
        char ok = wholeHost ? unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC) == 0 &&
                                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                  mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") == 0
                            : unshare(CLONE_NEWNET) == 0;
        if (write(ready[1], &ok, 1) != 1 || ok == 0) {
            _exit(1);
        }
        // Bounded all the same, should the test never kill it.
        for (int i = 0; i < holdSeconds; ++i) {
            sleep(1);
        }
        _exit(0);
    }
    // The parent's copy of the write end has to go before the read: while it is open, a child that
    // died without writing would leave the read waiting forever instead of at end of file.
    close(ready[1]);
    char ok = 0;
    const bool up = pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    // Also reaps a child that reported failure; a pid of -1 from a failed fork is ignored there.
    if (!up) {
        stopNamespaceHolder(pid);
    }
    return up ? pid : -1;
}

// The test for a positive pid is essential, as kill takes 0 for the caller's process group and -1
// for all processes it may signal. Waiting afterwards reaps the holder, so no zombie stays.
void stopNamespaceHolder(pid_t holder) {
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
}

namespace {

// The shell command that runs command in the holder's network namespace.
std::string inNetwork(pid_t holder, const std::string &command) {
    std::string quoted;
    // A single quote cannot be escaped inside single quotes, so the string is closed, a quoted one
    // added and the string reopened: it's becomes 'it'\''s'.
    for (char c : command) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return "nsenter -t " + std::to_string(holder) + " -n sh -c '" + quoted + "'";
}

}  // namespace

bool runInNetwork(pid_t holder, const std::string &command) {
    return shell(inNetwork(holder, command) + " >/dev/null 2>&1");
}

// The link in user space: a tun device named link<h> in each host's network
// namespace, and a thread that reads the frames one host sends from its
// device and writes them to the other's once they are due.
class TwoHosts::Relay {
public:
    Relay(const pid_t holders[2], int delayMs, unsigned lossEvery) : delay_(std::chrono::milliseconds(delayMs)) {
        // A device belongs to the network namespace it is made in: a thread
        // of its own enters each host's in turn, and goes with its change.
        std::thread([&] {
            for (int h = 0; h < 2; ++h) {
                tun_[h] = makeDevice(holders[h], "link" + std::to_string(h));
            }
        }).join();
        // The stop pipe is tried only when both devices exist. After a failure no thread runs, and
        // the descriptors still at -1 tell the destructor what was not opened.
        if (tun_[0] < 0 || tun_[1] < 0 || pipe2(stop_, O_CLOEXEC) != 0) {
            failure_ = "cannot make the link's tun devices";
            return;
        }
        thread_ = std::thread([this, lossEvery] { run(lossEvery); });
    }
    // The octet wakes the thread from its poll at once. The descriptors are closed only after the
    // join, because the thread uses them until it returns.
    ~Relay() {
        if (thread_.joinable()) {
            const char bye = 0;
            (void)!write(stop_[1], &bye, 1);
            thread_.join();
        }
        for (int fd : {tun_[0], tun_[1], stop_[0], stop_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    const std::string &failure() const { return failure_; }
    long long datagrams(int host, bool userData) const { return datagrams_[host][userData ? 1 : 0].load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Clock::time_point due;
        std::vector<std::uint8_t> octets;
    };

    // Moves the calling thread into the holder's namespace and does not move it back, so call it
    // from a thread that can be thrown away. The tun file is opened after the move, as that
    // decides where the device appears. Gives -1 when a step fails.
    static int makeDevice(pid_t holder, const std::string &name) {
        const int ns = open(("/proc/" + std::to_string(holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        const bool entered = ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
        if (ns >= 0) {
            close(ns);
        }
        const int fd = entered ? open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        ifreq request{};
        // Without the packet information prefix a read starts directly at the IP header, which
        // count relies on.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
        if (fd >= 0 && ioctl(fd, TUNSETIFF, &request) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Counts a frame host h sent: a UDP datagram is counted at its first
    // (or only) IP fragment, which holds its ports.
    void count(int h, const std::uint8_t *frame, std::size_t length) {
        // Passes only IPv4 packets with a full minimum header, protocol UDP and fragment offset 0;
        // the offset is the low five bits of octet 6 and all of octet 7.
        if (length < 20 || (frame[0] >> 4) != 4 || frame[9] != 17 || ((frame[6] & 0x1f) | frame[7]) != 0) {
            return;
        }
        // The header length is given in 32-bit words: a first octet of 0x45 means 5 * 4 = 20
        // octets. The low octet of the destination port is then octet 23; port 7411 ends in 0xf3,
        // which is odd, so it counts as user data.
        const std::size_t header = static_cast<std::size_t>(frame[0] & 0x0f) * 4;
        ++datagrams_[h][0];
        if (length >= header + 4 && (frame[header + 3] & 1) != 0) {
            ++datagrams_[h][1];
        }
    }

    void run(unsigned lossEvery) {
        std::mt19937 random(std::random_device{}());
        // Rolls 0 to lossEvery - 1 and a 0 loses the frame: 4 gives 0 to 3, so one in four, and 1
        // loses all. With lossEvery 0 the range only has to be valid, as the dice are not rolled.
        std::uniform_int_distribution<unsigned> dice(0, lossEvery > 0 ? lossEvery - 1 : 0);
        std::deque<Frame> inFlight[2];  // from host h, in the order sent
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            for (int h = 0; h < 2; ++h) {
                // Each frame waits equally long, so the front of the queue is due first and
                // looking at it alone is enough. This also keeps the frames in order.
                while (!inFlight[h].empty() && inFlight[h].front().due <= now) {
                    const Frame &f = inFlight[h].front();
                    (void)!write(tun_[1 - h], f.octets.data(), f.octets.size());
                    inFlight[h].pop_front();
                }
                if (!inFlight[h].empty()) {
                    next = std::min(next, inFlight[h].front().due);
                }
            }
            pollfd fds[3] = {{tun_[0], POLLIN, 0}, {tun_[1], POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Sleeps until the nearest due time, or 100 ms with nothing in flight. Frames already
            // due were sent above, so next is later than now and the wait is positive; 1500 ms
            // splits into 1 s and 500000000 ns.
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
                next == Clock::time_point::max() ? std::chrono::milliseconds(100) : next - now);
            const timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                                   static_cast<long>(wait.count() % 1000000000)};
            if (ppoll(fds, 3, &timeout, nullptr) < 0 || fds[2].revents != 0) {
                return;
            }
            for (int h = 0; h < 2; ++h) {
                if (fds[h].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                    return;
                }
                // Empties the device, one packet a read; being nonblocking, it answers -1 when
                // nothing is left. Counting comes before the dice, so lost frames are included.
                for (ssize_t n; fds[h].revents != 0 && (n = read(tun_[h], buffer.data(), buffer.size())) > 0;) {
                    count(h, buffer.data(), static_cast<std::size_t>(n));
                    if (lossEvery == 0 || dice(random) != 0) {
                        inFlight[h].push_back({Clock::now() + delay_, {buffer.begin(), buffer.begin() + n}});
                    }
                }
            }
        }
    }

    const Clock::duration delay_;
    int tun_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    // First index the sending host, second 0 for all UDP datagrams and 1 for those to odd ports.
    // Atomic because the relay thread counts while the test reads.
    std::atomic<long long> datagrams_[2][2] = {};
    std::string failure_;
    std::thread thread_;
};

// A failure is recorded rather than thrown, so the destructor still runs and stops whatever was
// made before it.
TwoHosts::TwoHosts(Setup setup) {
    const char *flag = std::getenv("DDS_C_IN_NETNS");
    if (flag == nullptr || std::strcmp(flag, "1") != 0) {
        failure_ = "not inside the test namespace";
        return;
    }
    if (!shell("command -v nsenter >/dev/null && command -v ip >/dev/null")) {
        failure_ = "nsenter or ip missing";
        return;
    }
    for (pid_t &holder : holders_) {
        holder = startNamespaceHolder(true, setup.holdSeconds);
        if (holder < 0) {
            failure_ = "cannot make a host's namespaces";
            return;
        }
    }
    if (setup.delayMs > 0 || setup.lossEvery > 0) {
        relay_ = std::make_unique<Relay>(holders_, setup.delayMs, setup.lossEvery);
        failure_ = relay_->failure();
        if (!failure_.empty()) {
            // Both ends are created directly in the hosts' namespaces, so neither passes through
            // the test's own.
            return;
        }
    } else if (!shell("ip link add link0 netns " + std::to_string(holders_[0]) + " type veth peer name link1 netns " +
                      std::to_string(holders_[1]))) {
        failure_ = "cannot link the hosts";
        return;
    }
    for (int h = 0; h < 2; ++h) {
        const std::string link = "link" + std::to_string(h);
        std::string command =
            "ip link set lo up && ip addr add " + address(h) + "/24 dev " + link + " && ip link set " + link + " up";
        command += setup.multicast ? " && ip link set " + link + " multicast on && ip route add 224.0.0.0/4 dev " + link
                                   : " && ip link set " + link + " multicast off";
        // A burst waits for the relay in the device's queue, not lost there.
        command += relay_ ? " && ip link set " + link + " txqueuelen 10000" : "";
        if (!run(h, command)) {
            failure_ = "cannot configure host " + std::to_string(h);
            return;
        }
    }
    // Until the link carries (both ends up); bounded.
    for (int h = 0; h < 2; ++h) {
        // Up to 100 looks, 0.05 s apart, so about 5 s for a host. This needs a loop of its own:
        // the first host's end cannot carry before the second's is configured.
        if (!run(h, "for i in $(seq 100); do ip link show link" + std::to_string(h) +
                        " | grep -q LOWER_UP && exit 0; sleep 0.05; done; exit 1")) {
            failure_ = "the link stays down";
            return;
        }
    }
}

// The relay goes first, so its thread has finished with the devices before their namespaces are
// taken down.
TwoHosts::~TwoHosts() {
    relay_.reset();
    for (pid_t holder : holders_) {
        stopNamespaceHolder(holder);
    }
}

bool TwoHosts::ready(std::string *why) const {
    *why = failure_;
    return failure_.empty();
}

std::string TwoHosts::address(int host) { return "192.0.2." + std::to_string(host + 1); }

bool TwoHosts::run(int host, const std::string &command) const { return runInNetwork(holders_[host], command); }

bool TwoHosts::dropUdp(int host, unsigned first, unsigned last, unsigned every, Hook hook) const {
    return every > 0 && run(host, ruleCommand(dropUdpRule(first, last, every), hook));
}

// Errors and the exit status are dropped: an empty result can mean a failed command as well as one
// that printed nothing.
std::string TwoHosts::output(int host, const std::string &command) const {
    FILE *f = popen((inNetwork(holders_[host], command) + " 2>/dev/null").c_str(), "r");
    if (f == nullptr) {
        return "";
    }
    std::string out;
    char chunk[256];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) {
        out.append(chunk, n);
    }
    pclose(f);
    return out;
}

long long TwoHosts::framesSent(int host) const {
    // The kernel's own count of the link's transmitted packets.
    const std::string out = output(host, "ip -s -o link show link" + std::to_string(host));
    // The receive counters come earlier in the same line with a backslash of their own, so the
    // search for the values starts at "TX:".
    const std::size_t tx = out.find("TX:");
    const std::size_t values = tx == std::string::npos ? tx : out.find("\\", tx);
    if (values == std::string::npos) {
        return -1;
    }
    // "TX: bytes packets ...\    BYTES PACKETS ...": the second number.
    std::istringstream in(out.substr(values + 1));
    long long bytes = -1, packets = -1;
    in >> bytes >> packets;
    return packets;
}

long long TwoHosts::datagramsSent(int host, bool userData) const {
    return relay_ ? relay_->datagrams(host, userData) : -1;
}

// Pairs names and values by position, so columns added by another kernel do no harm. With names
// "InDatagrams InErrors RcvbufErrors" and values "12 3 3" the result is the third value, 3.
long long TwoHosts::socketDrops(int host) const {
    // "Udp: InDatagrams ... RcvbufErrors ..." then "Udp: 12 ... 3 ...".
    std::istringstream lines(output(host, "cat /proc/net/snmp"));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Udp: ", 0) != 0) {
            continue;
        }
        std::istringstream fields(line.substr(5));
        if (names.empty()) {
            for (std::string name; fields >> name;) {
                names.push_back(name);
            }
            continue;
        }
        for (const std::string &name : names) {
            // A value is read for each name, wanted or not, to keep the two lines in step.
            long long value = -1;
            fields >> value;
            if (name == "RcvbufErrors") {
                return value;
            }
        }
    }
    return -1;
}

// Unlike inNetwork this enters the IPC and mount namespaces too, so the program sees the host's
// /dev/shm. The closing "--" keeps nsenter from taking the program's options as its own.
std::vector<std::string> TwoHosts::launcher(int host) const {
    return {"nsenter", "-t", std::to_string(holders_[host]), "-n", "-i", "-m", "--"};
}

Child TwoHosts::spawn(int host, const std::string &role, const std::vector<std::string> &args,
                      const std::vector<std::string> &extraEnv) const {
    return spawnChildVia(launcher(host), role, args, extraEnv);
}

}  // namespace nettest
