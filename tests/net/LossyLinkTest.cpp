// Two hosts joined through a link that delays most frames by tens of
// milliseconds, passes the others at once and duplicates some (a bridge in
// a middle namespace, LossyLinkRoles.h): a reliable stream of samples far
// larger than the link's MTU arrives whole. Datagrams larger than the MTU
// would travel as IP fragments, which such a link reorders past what the
// receiving kernel reassembles; the writer keeps its datagrams within the
// MTU and repairs fragment by fragment.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/TwoHosts.h"

namespace {

using namespace nettest;

// A network namespace between the hosts, held by a process of its own for
// as long as the object lives.
class Middle {
public:
    Middle() : pid_(startNamespaceHolder(false)) {}
    ~Middle() { stopNamespaceHolder(pid_); }
    Middle(const Middle &) = delete;
    Middle &operator=(const Middle &) = delete;
    pid_t pid() const { return pid_; }
    std::vector<std::string> launcher() const { return {"nsenter", "-t", std::to_string(pid_), "-n", "--"}; }
    bool run(const std::string &command) const { return runInNetwork(pid_, command); }

private:
    pid_t pid_;
};

// The hosts' direct link replaced by one through the middle namespace, at
// mtu: each host's link (its address and multicast route as before) is one
// end of a pair whose other end is in the middle.
bool linkThrough(const TwoHosts &hosts, const Middle &middle, int mtu) {
    if (!hosts.run(0, "ip link del link0")) {
        return false;
    }
    const std::string m = std::to_string(mtu);
    for (int h = 0; h < 2; ++h) {
        const std::string link = "link" + std::to_string(h);
        if (!hosts.run(h, "ip link add " + link + " mtu " + m + " type veth peer name m" + std::to_string(h) + " mtu " +
                              m + " netns " + std::to_string(middle.pid()) + " && ip addr add " + TwoHosts::address(h) +
                              "/24 dev " + link + " && ip link set " + link + " multicast on && ip link set " + link +
                              " up && ip route add 224.0.0.0/4 dev " + link)) {
            return false;
        }
    }
    return middle.run("ip link set m0 up && ip link set m1 up") &&
           hosts.run(0,
                     "for i in $(seq 100); do ip link show link0 | grep -q LOWER_UP && exit 0; sleep 0.05; "
                     "done; exit 1");
}

// 100 KiB samples, reliable KEEP_ALL, at the MTUs of an ordinary and of a
// smaller link: every sample arrives intact well within the bound (the
// fault delivered a few dozen of three hundred in 45 s).
TEST(LossyLink, ReliableLargeSamplesCrossALinkThatDelaysReordersAndDuplicates) {
    constexpr int kCount = 100;
    constexpr int kSize = 100 * 1024;
    for (int mtu : {1500, 1000}) {
        SCOPED_TRACE(mtu);
        TwoHosts hosts({});
        std::string why;
        if (!hosts.ready(&why)) {
            GTEST_SKIP() << "no two hosts: " << why;
        }
        Middle middle;
        ASSERT_GT(middle.pid(), 0);
        ASSERT_TRUE(linkThrough(hosts, middle, mtu));
        Child bridge = spawnChildVia(middle.launcher(), "ll-bridge", {"m0", "m1", "150", "75", "10"});
        ASSERT_EQ(lineStarting(bridge, "BRIDGING", 20000), "BRIDGING");
        const std::string domain = std::to_string(1 + (getpid() + mtu) % 200);
        Child reader = hosts.spawn(
            1, "ll-reader", {domain, TwoHosts::address(0), std::to_string(kCount), std::to_string(kSize), "60000"});
        Child writer =
            hosts.spawn(0, "ll-writer", {domain, TwoHosts::address(1), std::to_string(kCount), std::to_string(kSize)});
        ASSERT_EQ(lineStarting(writer, "MATCHED", 40000), "MATCHED");
        EXPECT_EQ(lineStarting(reader, "GOT", 90000),
                  "GOT " + std::to_string(kCount) + " INTACT " + std::to_string(kCount));
        EXPECT_EQ(lineStarting(writer, "ACKED", 90000), "ACKED 0");
        EXPECT_EQ(reader.wait(20000), 0);
        EXPECT_EQ(writer.wait(70000), 0);
        kill(bridge.pid, SIGTERM);
        bridge.wait(5000);
    }
}

}  // namespace
