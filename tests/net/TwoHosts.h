// Two hosts inside the test's private namespace: two network namespaces
// joined by a veth pair (192.0.2.1/24 and 192.0.2.2/24, nothing else linked
// to them), each with its own loopback, IPC namespace and /dev/shm. A long
// or lossy path is a link in user space instead: a tun device on each host
// (MTU 1,500) and a thread of the test program that carries the frames from
// one to the other, late and some of them not at all. A role
// started on a host runs in all three, so two roles of one host share
// memory and two of different hosts do not. Everything goes with the
// object: its holder processes are killed, and the namespaces and links
// with them.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"

namespace nettest {

// A process that holds namespaces of its own for as long as it lives, and
// dies with the test program: a network namespace, and for a whole host an
// IPC and a mount namespace too, with a fresh /dev/shm. -1 when it could
// not be made.
// It ends by itself after holdSeconds in any case.
pid_t startNamespaceHolder(bool wholeHost, int holdSeconds = 600);
// Kills the holder (when there is one), its namespaces going with it.
void stopNamespaceHolder(pid_t holder);
// Runs a shell command in the holder's network namespace; whether it
// succeeded.
bool runInNetwork(pid_t holder, const std::string &command);

class TwoHosts {
public:
    struct Setup {
        // Multicast on the link and routed over it; without it neither host
        // has a multicast route (nor multicast on the link).
        bool multicast = true;
        // Above 0: the link is made in user space, each frame delayed this
        // long each way and lost, each way, one in lossEvery at random (0:
        // none lost).
        int delayMs = 0;
        unsigned lossEvery = 0;
        // How long the hosts last at most, should their owner never end.
        int holdSeconds = 600;
    };

    explicit TwoHosts(Setup setup);
    ~TwoHosts();
    TwoHosts(const TwoHosts &) = delete;
    TwoHosts &operator=(const TwoHosts &) = delete;

    // Whether both hosts are up and linked; why not into *why.
    bool ready(std::string *why) const;
    // Host h's (0 or 1) address on the link.
    static std::string address(int host);
    // Runs a shell command in host h's network namespace; whether it
    // succeeded.
    bool run(int host, const std::string &command) const;
    // Drops one in every `every` of the UDP datagrams to ports first..last
    // at random, on host h as they leave or arrive (see Hook), in the
    // host's own table (see dropUdpPackets); whether nft took the rule.
    bool dropUdp(int host, unsigned first, unsigned last, unsigned every, Hook hook) const;
    // The frames host h put on its link so far (-1 when unknown): what the
    // network carries, a datagram larger than the link's MTU counted in
    // its IP fragments.
    long long framesSent(int host) const;
    // The UDP datagrams host h's sockets dropped so far because a receive
    // buffer was full (-1 when unknown): losses the sender must repair,
    // made by a reader that did not keep up rather than by the link.
    long long socketDrops(int host) const;
    // The UDP datagrams host h sent over a link made in user space so far
    // (a datagram in IP fragments counted once; lost ones too): all of them,
    // or (userData) only those to an odd port, which the well-known port
    // formulas give user traffic, discovery going to even ones. -1 on a
    // veth link.
    long long datagramsSent(int host, bool userData) const;
    // The output of a shell command run in host h's network namespace.
    std::string output(int host, const std::string &command) const;
    // The command that runs the program given after it on host h, in the
    // host's network, IPC and mount namespaces.
    std::vector<std::string> launcher(int host) const;
    // Starts this program in role on host h (see spawnChildVia).
    Child spawn(int host, const std::string &role, const std::vector<std::string> &args,
                const std::vector<std::string> &extraEnv = {}) const;

private:
    class Relay;
    pid_t holders_[2] = {-1, -1};
    std::string failure_;
    std::unique_ptr<Relay> relay_;
};

}  // namespace nettest

// Skips the test (GoogleTest) where the two hosts could not be made.
#define REQUIRE_HOSTS(hosts)                         \
    do {                                             \
        std::string why;                             \
        if (!(hosts).ready(&why)) {                  \
            GTEST_SKIP() << "no two hosts: " << why; \
        }                                            \
    } while (0)
