// Receiving on a UDP port while the receiving thread first looks at its
// socket before it sleeps: a datagram lands whether it comes during the
// look or after the thread slept, and an unblock ends a receive at once in
// either state, with several CPUs or with one (where nothing looks).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "core/netio/Locator.h"
#include "core/netio/TransportPlugin.h"
#include "core/netio/transport/BuiltinTransport.h"
#include "core/osapi/thread/Futex.h"

namespace {

using namespace std::chrono_literals;

// A UDPv4 plug-in with one reserved port on loopback.
class UdpPort {
public:
    UdpPort() {
        plugin_ = KLUV_Transport_UDPv4_newI(&KLUV_TRANSPORT_UDPV4_PROPERTY_DEFAULT, nullptr, nullptr);
        if (plugin_ == nullptr) {
            return;
        }
        to_.kind = plugin_->property.classId;
        KLUV_Transport_Address_from_string(to_.address, "127.0.0.1");
        // A port free on this host: another program's may be taken.
        for (DDS_UnsignedLong port = 42000 + static_cast<DDS_UnsignedLong>(getpid() % 1000) * 16, tries = 0;
             tries < 200 && resource_ == nullptr; ++port, ++tries) {
            if (!plugin_->reserveReceivePort(plugin_, &resource_, this, to_.address, port, nullptr)) {
                resource_ = nullptr;
            }
            to_.port = port;
        }
    }
    ~UdpPort() {
        if (resource_ != nullptr) {
            plugin_->releaseReceivePort(plugin_, resource_, nullptr);
        }
        OVXNetioTransportPlugin_delete(plugin_, nullptr);
    }
    UdpPort(const UdpPort &) = delete;
    UdpPort &operator=(const UdpPort &) = delete;

    bool ready() const { return resource_ != nullptr; }
    bool send(const std::string &text) {
        const OVXNetioBuffer piece{static_cast<DDS_UnsignedLong>(text.size()),
                                   reinterpret_cast<const DDS_Octet *>(text.data())};
        return plugin_->send(plugin_, &to_, &piece, 1, nullptr);
    }
    // One receive: its outcome, and the datagram into *text.
    DDS_Long receive(std::string *text) {
        DDS_Octet buffer[256];
        DDS_Long length = 0;
        OVXNetioLocator source{};
        const DDS_Long outcome =
            plugin_->receive(plugin_, resource_, buffer, sizeof(buffer), &length, &source, nullptr);
        if (outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
            text->assign(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(length));
        }
        return outcome;
    }
    void unblock() { plugin_->unblockReceive(plugin_, resource_, nullptr); }

private:
    OVXNetioTransportPlugin *plugin_ = nullptr;
    void *resource_ = nullptr;
    OVXNetioLocator to_{};
};

// Runs every case on one port and answers the first failure ("" when all
// hold): after a datagram was handled, the next receive either gets a
// datagram or an unblock, sent at once (the thread still looks) or after
// it had time to sleep; the port then still receives.
std::string exchange() {
    struct Case {
        const char *name;
        bool unblock;
        std::chrono::milliseconds delay;
    };
    static constexpr Case kCases[] = {
        {"datagram while looking", false, 0ms},
        {"datagram after sleeping", false, 30ms},
        {"unblock while looking", true, 0ms},
        {"unblock after sleeping", true, 30ms},
    };
    UdpPort port;
    if (!port.ready()) {
        return "no port";
    }
    std::string got;
    for (const Case &c : kCases) {
        const std::string name = c.name;
        if (!port.send("first") || port.receive(&got) != OVX_NETIO_RECEIVE_DATAGRAM || got != "first") {
            return name + ": the first datagram";
        }
        std::string second;
        // As the handler of user data tells it: the receive looks first.
        auto receiving = std::async(std::launch::async, [&] {
            OVXOsapiSpinWindow_expectAnswer();
            return port.receive(&second);
        });
        std::this_thread::sleep_for(c.delay);
        if (c.unblock) {
            port.unblock();
        } else if (!port.send("second")) {
            return name + ": send";
        }
        if (receiving.wait_for(10s) != std::future_status::ready) {
            // Ends the receive so that the thread can be joined.
            port.unblock();
            return name + ": the receive did not return";
        }
        const DDS_Long outcome = receiving.get();
        if (c.unblock ? outcome != OVX_NETIO_RECEIVE_UNBLOCKED
                      : outcome != OVX_NETIO_RECEIVE_DATAGRAM || second != "second") {
            return name + ": outcome " + std::to_string(outcome) + " \"" + second + "\"";
        }
        if (!port.send("after") || port.receive(&got) != OVX_NETIO_RECEIVE_DATAGRAM || got != "after") {
            return name + ": the port stopped receiving";
        }
    }
    return "";
}

TEST(UdpReceive, ADatagramOrAnUnblockEndsAReceiveWhetherItLooksOrSleeps) { EXPECT_EQ(exchange(), ""); }

TEST(UdpReceive, WithOneCpuNothingLooksAndEverythingStillArrives) {
    const pid_t child = fork();
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) {
            _exit(2);
        }
        OVXOsapiSpinWindow window(OVXOsapi_severalCpus());
        window.open();
        if (window.isOpen()) {
            _exit(3);
        }
        const std::string failure = exchange();
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
        }
        _exit(failure.empty() ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no affinity; 3: a window opened on one CPU; 1: an exchange failed";
}

}  // namespace
