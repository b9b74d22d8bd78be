/*
 * Feeds invented interface lists to the network layer and checks which address changes reach a
 * transport's listener. A test swaps the list through FakeInterfaces, then has it compared with
 * the one seen before, either by an explicit check or by waking the tracking thread; changes in a
 * transport's own address family then reach its registered callback. Recorder keeps them as text
 * under a mutex, because that callback can run on another thread. The fake list is put in place
 * before the configurator or monitor is created, so that the changes are measured against it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/osapi/thread/ThreadFactory.h"
#include "support/Fixture.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// What a participant's network-interface listener saw.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> events;  // "+address" or "-address"
    // The plug-in named by the latest event, null before the first. It tells two transports apart
    // when they share one recorder.
    OVXNetioTransportPlugin *plugin = nullptr;

    // The listener's data pointer comes back as the first argument, so it must be the Recorder
    // itself.
    static void onChanged(void *data, OVXNetioTransportPlugin *plugin, const OVXNetioInterfaceEvent *event) {
        auto *self = static_cast<Recorder *>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->plugin = plugin;
        self->events.push_back((event->kind == OVX_NETIO_INTERFACE_EVENT_ADDED ? "+" : "-") +
                               addressText(event->address));
    }

    // Empties the list as it reads it, so the next expectation sees just the events that came
    // after this call.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }

    // Waits (without a deadline that matters on a slow machine) until n
    // events arrived.
    bool waitFor(std::size_t n) {
        // The lock is taken anew for each look, which lets the callback append in between. More
        // than n events also end the wait; the exact list is checked by take().
        return ddstest::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return events.size() >= n;
            },
            std::chrono::seconds(30));
    }
};

class InterfaceChange : public ::testing::Test {
protected:
    InterfaceChange()
        : host({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "10.1.2.3", kUpRunning)}) {}

    void SetUp() override {
        self = OVXNetioConfigurator_new();
        const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
        udpv4 = OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "builtin.udpv4", &v4, nullptr);
        ASSERT_NE(udpv4, nullptr);
        listener = {&recorder, Recorder::onChanged};
        ASSERT_TRUE(udpv4->registerListener(udpv4, &listener, nullptr));
    }
    void TearDown() override {
        // The plug-in is deleted separately and after the configurator, possibly with its listener
        // still registered. Both are gone before the fixture's members, which the callback uses,
        // are destroyed.
        OVXNetioConfigurator_delete(self);
        OVXNetioTransportPlugin_delete(udpv4, nullptr);
    }
    bool check() { return OVXNetioInterfaceMonitor_check(OVXNetioConfigurator_getInterfaceMonitor(self)); }

    // Declared first and therefore destroyed last among the members.
    FakeInterfaces host;
    Recorder recorder;
    OVXNetioTransportListener listener{};
    OVXNetioConfigurator *self = nullptr;
    OVXNetioTransportPlugin *udpv4 = nullptr;
};

TEST_F(InterfaceChange, AddedRemovedAndDownedInterfacesOfTheTransportReachTheListener) {
    // An entry stands for one address, so eth1 appears twice. lo and eth0 are unchanged and give
    // no event.
    host.set({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "10.1.2.3", kUpRunning),
              makeInterface("eth1", "192.168.7.7", kUpRunning), makeInterface("eth1", "2001:db8::7", kUpRunning)});
    ASSERT_TRUE(check());
    // The IPv6 address is not this transport's.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"+192.168.7.7"}));
    EXPECT_EQ(recorder.plugin, udpv4);

    // eth0 goes down: its address leaves the transport's receive addresses.
    host.set({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "10.1.2.3", OVX_NETIO_INTERFACE_UP),
              makeInterface("eth1", "192.168.7.7", kUpRunning)});
    // eth0 is still listed but has lost its running flag, which is enough for a removal event. The
    // IPv6 entry of eth1 vanishes too, without an event here.
    ASSERT_TRUE(check());
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"-10.1.2.3"}));
    // The list has not changed since the last check, so the removal must not be reported a second
    // time.
    ASSERT_TRUE(check());
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(InterfaceChange, TheTrackingThreadNoticesAChangeByItself) {
    // No explicit check: the thread reads the list when woken.
    host.setAndWake({makeInterface("lo", "127.0.0.1", kLoopback)});
    // The event comes from the tracking thread; without the wait, take() could run before it
    // arrived.
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"-10.1.2.3"}));
}

TEST_F(InterfaceChange, NoCallbackAfterTheListenerIsRemoved) {
    ASSERT_TRUE(udpv4->registerListener(udpv4, nullptr, nullptr));
    host.set({makeInterface("lo", "127.0.0.1", kLoopback)});
    ASSERT_TRUE(check());
    EXPECT_TRUE(recorder.take().empty());
}

// The listener's callback is slow; removing the listener meanwhile waits
// until the callback has returned, so the participant behind it can be
// freed right after.
struct SlowListener {
    std::atomic<bool> inside{false};
    std::atomic<bool> returned{false};
    std::atomic<int> calls{0};
    static void onChanged(void *data, OVXNetioTransportPlugin *, const OVXNetioInterfaceEvent *) {
        auto *self = static_cast<SlowListener *>(data);
        ++self->calls;
        // From here until the sleep ends, inside is true and returned is false: the window in
        // which the test removes the listener.
        self->inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        self->returned = true;
    }
};

TEST_F(InterfaceChange, RemovingTheListenerWaitsForARunningCallback) {
    SlowListener slow;
    const OVXNetioTransportListener slowListener{&slow, SlowListener::onChanged};
    // Takes the recorder's place on the same plug-in, which is why the recorder must still be
    // empty at the end.
    ASSERT_TRUE(udpv4->registerListener(udpv4, &slowListener, nullptr));
    host.set({makeInterface("lo", "127.0.0.1", kLoopback)});
    // The check is held up by the slow callback, so it runs on its own thread and leaves this one
    // free to remove the listener.
    std::thread checker([&] { check(); });
    // Removing the listener before the callback was entered would leave nothing to wait for.
    while (!slow.inside) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(udpv4->registerListener(udpv4, nullptr, nullptr));
    // Looked at before the join, which would itself wait for the callback and so hide a removal
    // that returned early.
    EXPECT_TRUE(slow.returned);
    checker.join();
    host.set({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth3", "10.3.3.3", kUpRunning)});
    check();
    EXPECT_EQ(slow.calls, 1);
    EXPECT_TRUE(recorder.take().empty());
}

TEST(InterfaceMonitor, ASubscriberMayLeaveFromInsideItsOwnCallback) {
    FakeInterfaces host({makeInterface("lo", "127.0.0.1", kLoopback)});
    OVXNetioInterfaceMonitor *monitor = OVXNetioInterfaceMonitor_new(nullptr, "testIf", 0);
    ASSERT_NE(monitor, nullptr);
    struct State {
        OVXNetioInterfaceMonitor *monitor;
        int calls = 0;
    } state{monitor};
    // Captures nothing, so that it converts to a plain function pointer; the state travels in
    // param. The pair unsubscribed from inside the callback is another function with a null param,
    // so the subscription made below stays and all three changes are counted.
    auto callback = [](void *param, const OVXNetioHostInterface *, DDS_Long) {
        auto *s = static_cast<State *>(param);
        ++s->calls;
        OVXNetioInterfaceMonitor_unsubscribe(
            s->monitor, +[](void *, const OVXNetioHostInterface *, DDS_Long) {}, nullptr);
    };
    ASSERT_TRUE(OVXNetioInterfaceMonitor_subscribe(monitor, callback, &state));
    host.set({makeInterface("eth0", "10.0.0.1", kUpRunning), makeInterface("eth1", "10.0.0.2", kUpRunning)});
    ASSERT_TRUE(OVXNetioInterfaceMonitor_check(monitor));
    EXPECT_EQ(state.calls, 3);  // lo gone, two added
    // A subscription is found by its function and param together. The first call removes it, so
    // the second finds nothing and answers false.
    EXPECT_TRUE(OVXNetioInterfaceMonitor_unsubscribe(monitor, callback, &state));
    EXPECT_FALSE(OVXNetioInterfaceMonitor_unsubscribe(monitor, callback, &state));
    // Subscribing again restarts the thread.
    ASSERT_TRUE(OVXNetioInterfaceMonitor_subscribe(monitor, callback, &state));
    OVXNetioInterfaceMonitor_delete(monitor);
}

TEST(InterfaceMonitor, TheHostsRealInterfacesIncludeLoopback) {
    OVXNetioHostInterface list[64];
    std::size_t count = 0;
    ASSERT_TRUE(OVXNetioHost_getInterfaces(list, 64, &count));
    bool loopback = false;
    // The count may be larger than the array, as the fake source also reports its full size, hence
    // both bounds.
    for (std::size_t i = 0; i < count && i < 64; ++i) {
        loopback = loopback ||
                   (addressText(list[i].address) == "127.0.0.1" && (list[i].flags & OVX_NETIO_INTERFACE_LOOPBACK) != 0);
    }
    EXPECT_TRUE(loopback);
}

}  // namespace

namespace {

// A participant's thread factory: counts what it starts and stops.
struct CountingFactory {
    std::mutex mutex;
    std::vector<std::string> started;
    int stopped = 0;

    static void *create(OVXOsapiThreadFactory *factory, const char *name, int, int, int, const OVXOsapiCpuBitmap *,
                        OVXOsapiThreadRoutine routine, void *param) {
        // The user object is the third argument given to OVXOsapiThreadFactory_new, here the
        // counts.
        auto *self = static_cast<CountingFactory *>(OVXOsapiThreadFactory_getUserObject(factory));
        std::lock_guard<std::mutex> lock(self->mutex);
        self->started.emplace_back(name);
        return OVXOsapiThread_create(name, routine, param);
    }
    static void destroy(OVXOsapiThreadFactory *factory, void *thread) {
        auto *self = static_cast<CountingFactory *>(OVXOsapiThreadFactory_getUserObject(factory));
        // Joined before the lock is taken, so the mutex is not held while the thread finishes, and
        // stopped counts threads that have really ended.
        OVXOsapiThread_join(static_cast<OVXOsapiThread *>(thread), nullptr);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->stopped;
    }
};

TEST(InterfaceTracking, TheTransportsOfAParticipantShareOneThreadOfItsFactoryWhileListened) {
    FakeInterfaces host({makeInterface("lo", "127.0.0.1", kLoopback)});
    CountingFactory counts;
    OVXOsapiThreadFactory *factory =
        OVXOsapiThreadFactory_new(CountingFactory::create, CountingFactory::destroy, &counts);
    ASSERT_NE(factory, nullptr);
    OVXNetioConfiguratorConcurrency concurrency{nullptr, nullptr, nullptr, factory, "rTr12345"};
    OVXNetioConfigurator *self =
        OVXNetioConfigurator_newWithConcurrency(nullptr, nullptr, &concurrency, nullptr, nullptr);
    const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
    const KLUV_Transport_UDPProperty v6 = KLUV_Transport_UDPv6Property_getDefault();
    OVXNetioTransportPlugin *udpv4 =
        OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "builtin.udpv4", &v4, nullptr);
    OVXNetioTransportPlugin *udpv6 =
        OVXNetioConfiguratorUtil_setupUDPv6Plugin(nullptr, self, nullptr, "builtin.udpv6", &v6, nullptr);
    EXPECT_TRUE(counts.started.empty());  // nobody listens yet

    Recorder recorder;
    const OVXNetioTransportListener listener{&recorder, Recorder::onChanged};
    ASSERT_TRUE(udpv4->registerListener(udpv4, &listener, nullptr));
    ASSERT_TRUE(udpv6->registerListener(udpv6, &listener, nullptr));
    // Two listeners, one thread: its name is the prefix "rTr12345" from the concurrency settings
    // followed by "if".
    EXPECT_EQ(counts.started, (std::vector<std::string>{"rTr12345if"}));

    host.setAndWake({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "2001:db8::2", kUpRunning)});
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"+2001:db8::2"}));
    // Both transports report to the same recorder, so the plug-in shows that the IPv6 address came
    // through udpv6.
    EXPECT_EQ(recorder.plugin, udpv6);

    ASSERT_TRUE(udpv4->registerListener(udpv4, nullptr, nullptr));
    // udpv6 still listens, so the shared thread has to stay.
    EXPECT_EQ(counts.stopped, 0);
    OVXNetioTransportPlugin_delete(udpv6, nullptr);  // removes its listener: the last one
    EXPECT_EQ(counts.stopped, 1);
    OVXNetioConfigurator_delete(self);
    OVXNetioTransportPlugin_delete(udpv4, nullptr);  // may outlive the configurator
    EXPECT_EQ(counts.started.size(), 1u);
    // Deleted last, because the tracking thread was both started and joined through it.
    OVXOsapiThreadFactory_delete(factory);
}

}  // namespace
