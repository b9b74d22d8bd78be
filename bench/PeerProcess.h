// The peer processes of the cross-process benchmarks: the benchmark program
// runs itself inside the private network namespace (scripts/netns-run.sh,
// whose path the build gives as DDS_C_NETNS_RUN) and starts its peers as
// itself again, talking to each over the peer's standard input and output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace benchpeer {

inline std::string selfExecutable() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n > 0 ? n : 0] = '\0';
    return exe;
}

// Outside the namespace: runs this program again inside it with the same
// arguments and does not return (unless that cannot be done: 1). Inside:
// 0, and the caller goes on.
inline int enterNamespace(int argc, char **argv) {
    const char *inside = std::getenv("DDS_C_IN_NETNS");
    if (inside != nullptr && std::strcmp(inside, "1") == 0) {
        return 0;
    }
    // Never on the machine's interfaces.
    std::string exe = selfExecutable();
    std::vector<char *> args{const_cast<char *>("bash"), const_cast<char *>(DDS_C_NETNS_RUN), exe.data()};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execv("/bin/bash", args.data());
    std::perror("cannot run " DDS_C_NETNS_RUN);
    return 1;
}

// Drops the given percentage of the UDP datagrams sent inside the
// namespace, at random, through nftables (0: drops none again): as they
// arrive (atReceiver: the sender never knows), or as they leave (the
// sender's send fails). Refused outside the namespace: the host's firewall
// is never touched.
inline bool dropUdpPercent(unsigned percent, bool atReceiver = true) {
    const char *inside = std::getenv("DDS_C_IN_NETNS");
    if (inside == nullptr || std::strcmp(inside, "1") != 0) {
        return false;
    }
    if (std::system("nft delete table inet ddscbench 2>/dev/null") != 0) {
        // Nothing was installed.
    }
    if (percent == 0) {
        return true;
    }
    const std::string command =
        "command -v nft >/dev/null 2>&1 && nft add table inet ddscbench && "
        "nft add chain inet ddscbench drops '{ type filter hook " +
        std::string(atReceiver ? "input" : "output") +
        " priority 0; }' && "
        "nft add rule inet ddscbench drops meta l4proto udp numgen random mod 100 lt " +
        std::to_string(percent) + " drop 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// This program started again with args, its input and output piped to
// toPeer and fromPeer.
struct Process {
    pid_t pid = -1;
    int toPeer = -1;
    int fromPeer = -1;

    bool start(const std::vector<std::string> &args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> all{selfExecutable()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toPeer = in[1];
        fromPeer = out[0];
        if (rc != 0) {
            pid = -1;
        }
        return rc == 0;
    }

    // Closes the peer's input (a peer stops at its end), waits up to
    // graceS for it and kills it after that.
    void stop(int graceS) {
        if (toPeer >= 0) {
            ::close(toPeer);
            toPeer = -1;
        }
        if (pid > 0) {
            int status = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(graceS);
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    break;
                }
                usleep(10000);
            }
            pid = -1;
        }
        if (fromPeer >= 0) {
            ::close(fromPeer);
            fromPeer = -1;
        }
    }
};

}  // namespace benchpeer
