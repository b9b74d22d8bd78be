#include "net/TwoHosts.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace nettest {

namespace {

bool shell(const std::string &command) { return std::system(command.c_str()) == 0; }

}  // namespace

pid_t startNamespaceHolder(bool wholeHost, int holdSeconds) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the test program has threads.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    close(ready[1]);
    char ok = 0;
    const bool up = pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
    if (!up) {
        stopNamespaceHolder(pid);
    }
    return up ? pid : -1;
}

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
    for (char c : command) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return "nsenter -t " + std::to_string(holder) + " -n sh -c '" + quoted + "'";
}

}  // namespace

bool runInNetwork(pid_t holder, const std::string &command) {
    return shell(inNetwork(holder, command) + " >/dev/null 2>&1");
}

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
    if (!shell("ip link add link0 netns " + std::to_string(holders_[0]) + " type veth peer name link1 netns " +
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
        if (!run(h, command)) {
            failure_ = "cannot configure host " + std::to_string(h);
            return;
        }
    }
    // Until the link carries (both ends up); bounded.
    for (int h = 0; h < 2; ++h) {
        if (!run(h, "for i in $(seq 100); do ip link show link" + std::to_string(h) +
                        " | grep -q LOWER_UP && exit 0; sleep 0.05; done; exit 1")) {
            failure_ = "the link stays down";
            return;
        }
    }
}

TwoHosts::~TwoHosts() {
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
            long long value = -1;
            fields >> value;
            if (name == "RcvbufErrors") {
                return value;
            }
        }
    }
    return -1;
}

std::vector<std::string> TwoHosts::launcher(int host) const {
    return {"nsenter", "-t", std::to_string(holders_[host]), "-n", "-i", "-m", "--"};
}

Child TwoHosts::spawn(int host, const std::string &role, const std::vector<std::string> &args,
                      const std::vector<std::string> &extraEnv) const {
    return spawnChildVia(launcher(host), role, args, extraEnv);
}

}  // namespace nettest
