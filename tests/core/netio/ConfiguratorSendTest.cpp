// Sending through the configurator: a send holds its transport, not the
// configurator, so other senders and other operations go on meanwhile, and
// uninstalling the transport waits for the send to end. Send routes limit
// where a transport sends to.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "core/netio/Configurator.h"
#include "core/netio/Locator.h"
#include "support/Fixture.h"

namespace {

using namespace std::chrono_literals;

// The plug-in's class and the locators' kind must be this same value for a send to find the
// transport.
constexpr DDS_Long kClass = 0x70000001;

// A transport whose send waits at a gate the test opens.
struct GatedPlugin {
    // Must stay the first member: send receives a pointer to base and casts it back to the whole
    // struct.
    OVXNetioTransportPlugin base{};
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    int sent = 0;

    GatedPlugin() {
        base.property.classId = kClass;
        base.property.addressBitCount = 128;
        base.messageSizeMax = 1024;
        base.getClassName = [](OVXNetioTransportPlugin *) -> const char * { return "gated"; };
        base.registerListener = [](OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) {
            return true;
        };
        // Does nothing because the plug-in lives on the test's stack and is not the library's to
        // free.
        base.deletePlugin = [](OVXNetioTransportPlugin *, REDAWorker *) {};
        base.send = [](OVXNetioTransportPlugin *p, const OVXNetioLocator *, const OVXNetioBuffer *, DDS_Long,
                       REDAWorker *) {
            auto *self = reinterpret_cast<GatedPlugin *>(p);
            std::unique_lock<std::mutex> lock(self->mutex);
            ++self->waiting;
            self->changed.notify_all();
            // Waiting gives up the mutex, so a second sender can come in and be counted while the
            // first is blocked. If the gate is already open, the condition holds at once and the
            // send goes straight through.
            self->changed.wait(lock, [self] { return self->open; });
            --self->waiting;
            ++self->sent;
            return true;
        };
    }

    bool waitForSenders(int count) {
        return ddstest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                // Compares for equality, so it must be called while the gate is shut; once it
                // opens, waiting falls again.
                return waiting == count;
            },
            10s);
    }
    // The gate never shuts again, so sends made after this do not block.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

OVXNetioLocator locatorTo(const char *address) {
    OVXNetioLocator l{};
    l.kind = kClass;
    KLUV_Transport_Address_from_string(l.address, address);
    l.port = 7411;
    return l;
}

bool send(OVXNetioConfigurator *c, const char *address) {
    static const DDS_Octet bytes[4] = {1, 2, 3, 4};
    const OVXNetioBuffer buffer{sizeof(bytes), bytes};
    const OVXNetioLocator to = locatorTo(address);
    return OVXNetioConfigurator_send(c, &to, &buffer, 1, nullptr);
}

TEST(ConfiguratorSend, SendsRunSideBySideAndUninstallingWaitsForThem) {
    OVXNetioConfigurator *c = OVXNetioConfigurator_new();
    ASSERT_NE(c, nullptr);
    GatedPlugin plugin;
    OVXNetioTransportEntry *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_installTransportPlugin(c, &entry, &plugin.base, "gated", nullptr, nullptr));

    // The async policy forces a real thread. A deferred call would not start until get, and the
    // two senders would never meet at the gate.
    auto first = std::async(std::launch::async, [c] { return send(c, "10.0.0.1"); });
    auto second = std::async(std::launch::async, [c] { return send(c, "10.0.0.2"); });
    // Both are inside the transport at once: neither holds the configurator.
    ASSERT_TRUE(plugin.waitForSenders(2));
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(c), 1);

    std::atomic<bool> uninstalled{false};
    auto uninstall = std::async(std::launch::async, [&] {
        const bool ok = OVXNetioConfigurator_uninstallTransportPlugin(c, entry, nullptr);
        uninstalled = true;
        return ok;
    });
    // Running out of time is the expected result: the uninstall cannot finish while two sends are
    // inside the transport. A slow machine can only make it later, so it cannot fail this check by
    // chance.
    EXPECT_EQ(uninstall.wait_for(100ms), std::future_status::timeout);
    EXPECT_FALSE(uninstalled);
    plugin.release();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(uninstall.get());
    // Read without the mutex, which is fine once both sends have returned and the uninstall is
    // over.
    EXPECT_EQ(plugin.sent, 2);
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(c), 0);
    // With its transport gone the address leads nowhere, so the send fails instead of reaching the
    // old plug-in.
    EXPECT_FALSE(send(c, "10.0.0.1"));
    OVXNetioConfigurator_delete(c, nullptr);
}

TEST(ConfiguratorSend, SendRoutesLimitTheDestinations) {
    OVXNetioConfigurator *c = OVXNetioConfigurator_new();
    ASSERT_NE(c, nullptr);
    GatedPlugin plugin;
    plugin.release();
    OVXNetioTransportEntry *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_installTransportPlugin(c, &entry, &plugin.base, "gated", nullptr, nullptr));
    // A transport without routes sends anywhere; the first route added is what starts the
    // limiting.
    EXPECT_TRUE(send(c, "10.1.2.3"));

    DDS_Octet range[KLUV_TRANSPORT_ADDRESS_LENGTH];
    ASSERT_TRUE(KLUV_Transport_Address_from_string(range, "10.1.0.0"));
    // An address has 128 bits, so a prefix of 129 is refused, and the refused route must not count
    // as one.
    EXPECT_FALSE(OVXNetioConfigurator_addDestinationRoute(c, entry, range, 129, nullptr));
    ASSERT_TRUE(OVXNetioConfigurator_addDestinationRoute(c, entry, range, 112, nullptr));  // 10.1.0.0/16
    struct Case {
        const char *to;
        bool sent;
    };
    for (const Case &k :
         {Case{"10.1.2.3", true}, Case{"10.1.255.255", true}, Case{"10.2.0.1", false}, Case{"192.168.0.1", false}}) {
        EXPECT_EQ(send(c, k.to), k.sent) << k.to;
    }
    // A second route adds to the first; bit count 0 lets everything through.
    ASSERT_TRUE(OVXNetioConfigurator_addDestinationRoute(c, entry, range, 0, nullptr));
    EXPECT_TRUE(send(c, "192.168.0.1"));
    EXPECT_EQ(plugin.sent, 4);
    OVXNetioConfigurator_delete(c, nullptr);
}

}  // namespace
