/*
 * Exercises the registry of network transports: plug-ins are installed under aliases, looked up,
 * asked for locators and message sizes, and removed. The fixture gives its tests a configurator
 * with four builtin transports and takes it down again, coping with a transport that a test has
 * uninstalled. Tests that need other properties or a plug-in of their own build a separate
 * configurator. In both cases the code that made a plug-in also deletes it, once it is uninstalled
 * or its configurator is gone. Host interfaces are faked where exact addresses are expected.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/netio/Configurator.h"
#include "core/netio/ShmemQueue.h"
#include "core/osapi/Process.h"
#include "support/LogCapture.h"
#include "tests/core/netio/NetioTestSupport.h"

namespace {

// Counts shutdown notifications. The listener takes a plain function pointer, so onShutdown is
// static and finds its counter through param, which SetUp points at the fixture's shutdown member.
struct ShutdownCount {
    int calls = 0;
    static void onShutdown(void *, void *param) { ++static_cast<ShutdownCount *>(param)->calls; }
};

// A configurator as a participant makes it, with every builtin transport
// installed under its builtin alias.
class BuiltinConfigurator : public ::testing::Test {
protected:
    // The order of the four setups shows in the results: getTransportInfo is expected to list
    // shared memory first and UDPv6 last. A failed ASSERT only leaves SetUp, and TearDown still
    // runs, which is why the plug-in members start as null and are tested there before they are
    // queried.
    void SetUp() override {
        // The listener is a local of SetUp, but the pointer inside it leads to a fixture member,
        // which is still alive when TearDown sets off the callback.
        OVXNetioShutdownListener listener{ShutdownCount::onShutdown, &shutdown};
        OVXNetioConfiguratorConcurrency concurrency{nullptr, nullptr, nullptr, nullptr, "rTrabcde"};
        self = OVXNetioConfigurator_newWithConcurrency(nullptr, nullptr, &concurrency, &listener, nullptr);
        ASSERT_NE(self, nullptr);
        const KLUV_Transport_ShmemProperty shmemProperty = KLUV_Transport_ShmemProperty_getDefault();
        const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
        const KLUV_Transport_UDPProperty wan = KLUV_Transport_UDPv4WanProperty_getDefault();
        const KLUV_Transport_UDPProperty v6 = KLUV_Transport_UDPv6Property_getDefault();
        shmem =
            OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, self, "builtin.shmem", &shmemProperty, nullptr);
        udpv4 = OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "builtin.udpv4", &v4, nullptr);
        udpv4Wan =
            OVXNetioConfiguratorUtil_setupUDPv4WanPlugin(nullptr, self, nullptr, "builtin.udpv4_wan", &wan, nullptr);
        udpv6 = OVXNetioConfiguratorUtil_setupUDPv6Plugin(nullptr, self, nullptr, "builtin.udpv6", &v6, nullptr);
        ASSERT_NE(shmem, nullptr);
        ASSERT_NE(udpv4, nullptr);
        ASSERT_NE(udpv4Wan, nullptr);
        ASSERT_NE(udpv6, nullptr);
    }
    // The query fails for a plug-in that a test has uninstalled, so its cleanup is skipped, but it
    // is deleted all the same: the fixture owns the four plug-ins whether they are installed or
    // not.
    void TearDown() override {
        // In the participant's order: the plug-ins first, then the
        // configurator.
        for (OVXNetioTransportPlugin *p : {udpv6, udpv4Wan, udpv4, shmem}) {
            OVXNetioTransportEntry *entry = nullptr;
            if (p != nullptr && OVXNetioConfigurator_queryTransportPlugin(self, nullptr, 0, &entry, p, nullptr)) {
                EXPECT_TRUE(OVXNetioConfiguratorUtil_cleanupTransportPlugin(self, entry, nullptr));
            }
            OVXNetioTransportPlugin_delete(p, nullptr);
        }
        // The notification belongs to the shutdown and must not be repeated by the delete, so the
        // count is checked before and after the delete and has to be 1 both times.
        EXPECT_TRUE(OVXNetioConfigurator_shutdown(self, nullptr));
        EXPECT_EQ(shutdown.calls, 1);
        OVXNetioConfigurator_delete(self, nullptr);
        EXPECT_EQ(shutdown.calls, 1);
    }

    // Renders each locator as kind:address:port with the kind in decimal, so that whole lists can
    // be compared as text; kind 0x01000001 reads 16777217. Null aliases ask every installed
    // transport, and there is room for 16 locators.
    std::vector<std::string> unicastLocators(const char *aliases, DDS_UnsignedLong port = 7410) {
        OVXNetioLocator locators[16];
        DDS_Long count = 0;
        int excess = 0;
        EXPECT_EQ(OVXNetioConfigurator_populateUnicastLocators(self, &excess, &count, locators, 16, aliases, port,
                                                               nullptr, nullptr),
                  1);
        std::vector<std::string> out;
        for (DDS_Long i = 0; i < count; ++i) {
            out.push_back(std::to_string(locators[i].kind) + ":" + addressText(locators[i].address) + ":" +
                          std::to_string(locators[i].port));
        }
        return out;
    }

    // A port of this test's own for a shared-memory queue, and the locator
    // of the queue at a port on this host.
    static DDS_UnsignedLong queuePort() { return 40000 + static_cast<DDS_UnsignedLong>(getpid() % 20000); }
    // The address is asked of the plug-in instead of being written out, because it depends on the
    // host. The kind has to equal the class id under which the fixture's shared-memory transport
    // is installed, or the configurator would not find the transport for it.
    OVXNetioLocator queueAt(DDS_UnsignedLong port) {
        DDS_Octet addresses[1][KLUV_TRANSPORT_ADDRESS_LENGTH];
        DDS_Long count = 0;
        EXPECT_TRUE(shmem->getReceiveAddresses(shmem, addresses, 1, &count, nullptr));
        OVXNetioLocator l{};
        l.kind = 0x01000000;
        l.port = port;
        std::memcpy(l.address, addresses[0], sizeof l.address);
        return l;
    }

    ShutdownCount shutdown;
    OVXNetioConfigurator *self = nullptr;
    OVXNetioTransportPlugin *shmem = nullptr;
    OVXNetioTransportPlugin *udpv4 = nullptr;
    OVXNetioTransportPlugin *udpv4Wan = nullptr;
    OVXNetioTransportPlugin *udpv6 = nullptr;
};

// Checks one table of expected values in each direction of lookup: plug-in to entry, class id to
// plug-in, alias to plug-in and alias to class id. A mismatch between two of these lookups would
// send traffic to the wrong transport.
TEST_F(BuiltinConfigurator, InstallsTheBuiltinPlugInsWithTheirClassIdsAndNames) {
    struct Row {
        OVXNetioTransportPlugin *plugin;
        DDS_Long classId;
        const char *name;
        DDS_Long messageSizeMax;
    };
    for (const Row &row : {Row{shmem, 0x01000000, "shmem", 65536}, Row{udpv4, 1, "udpv4", 65507},
                           Row{udpv4Wan, 0x01000001, "udpv4_wan", 1400}, Row{udpv6, 2, "udpv6", 65487}}) {
        SCOPED_TRACE(row.name);
        // The class id is the first word of the plug-in.
        EXPECT_EQ(*reinterpret_cast<const DDS_Long *>(row.plugin), row.classId);
        EXPECT_STREQ(row.plugin->getClassName(row.plugin), row.name);
        EXPECT_EQ(row.plugin->messageSizeMax, row.messageSizeMax);
        EXPECT_TRUE(OVXNetioConfigurator_queryTransportPlugin(self, nullptr, 0, nullptr, row.plugin, nullptr));
        EXPECT_EQ(OVXNetioConfigurator_getTransportPluginByClass(self, row.classId, nullptr), row.plugin);
        // The plug-in is found by its full alias, "builtin.shmem" in the first row, while the
        // class id is found by the bare class name, "shmem".
        const std::string alias = std::string("builtin.") + row.name;
        EXPECT_EQ(OVXNetioConfigurator_getTransportPluginFromAlias(self, nullptr, alias.c_str(), nullptr), row.plugin);
        EXPECT_EQ(OVXNetioConfigurator_getTransportClassFromAlias(self, row.name, nullptr), row.classId);
    }
    EXPECT_TRUE(OVXNetioConfigurator_isShmemTransport(self, 0x01000000));
    EXPECT_FALSE(OVXNetioConfigurator_isShmemTransport(self, 1));
    // An alias that nobody has answers -1, so -1 cannot serve as the class id of a transport.
    EXPECT_EQ(OVXNetioConfigurator_getTransportClassFromAlias(self, "nosuch", nullptr), -1);

    OVXNetioTransportInfo info[4];
    DDS_Long count = 0;
    ASSERT_TRUE(OVXNetioConfigurator_getTransportInfo(self, info, &count, 4, nullptr));
    ASSERT_EQ(count, 4);
    EXPECT_EQ(info[0].classId, 0x01000000);
    EXPECT_EQ(info[3].classId, 2);
    // Room for three of four transports is a failure, not a shortened list, and count still reads
    // 4 afterwards.
    EXPECT_FALSE(OVXNetioConfigurator_getTransportInfo(self, info, &count, 3, nullptr));
    EXPECT_EQ(count, 4);

    DDS_Long size = 0;
    // The smallest limit among the transports counts: 65536, 65507, 1400 and 65487 give 1400,
    // which comes from udpv4_wan. A message of that size fits whichever transport carries it.
    ASSERT_TRUE(OVXNetioConfigurator_getMinMaxMessageSize(self, 0, &size, nullptr));
    EXPECT_EQ(size, 1400);

    OVXNetioTransportPlugin *valid = nullptr;
    EXPECT_TRUE(OVXNetioConfiguratorUtil_isShmemPluginValid(self, &valid, nullptr));
    EXPECT_EQ(valid, shmem);

    // Default routes work as a switch here: added, seen, removed and seen to be gone. Removing
    // them also leaves the configurator as SetUp made it.
    EXPECT_TRUE(OVXNetioConfigurator_addDefaultRoutes(self, nullptr));
    EXPECT_TRUE(OVXNetioConfigurator_hasDefaultRoutes(self));
    EXPECT_TRUE(OVXNetioConfigurator_removeDefaultRoutes(self, nullptr));
    EXPECT_FALSE(OVXNetioConfigurator_hasDefaultRoutes(self));
}

TEST_F(BuiltinConfigurator, RefusesATakenAliasASecondSharedMemoryTransportAndATwiceInstalledPlugIn) {
    LogCapture log;
    const KLUV_Transport_UDPProperty v4 = KLUV_Transport_UDPv4Property_getDefault();
    // The alias asked for equals the class name "udpv4" except for case, and differs from the
    // installed alias "builtin.udpv4". It must still count as taken.
    EXPECT_EQ(OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "UDPv4", &v4, nullptr), nullptr);
    EXPECT_TRUE(log.contains("alias taken"));

    const KLUV_Transport_ShmemProperty shm = KLUV_Transport_ShmemProperty_getDefault();
    // A new alias is used so that the refusal cannot come from an alias clash. The logged text
    // confirms that the transport already installed is the reason.
    EXPECT_EQ(OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, self, "second.shmem", &shm, nullptr),
              nullptr);
    EXPECT_TRUE(log.contains("shared-memory transport is installed already"));

    // udpv4 is in the configurator since SetUp, so even an alias that is free does not let it in a
    // second time.
    EXPECT_FALSE(OVXNetioConfigurator_installTransportPlugin(self, nullptr, udpv4, "other", nullptr, nullptr));
    EXPECT_FALSE(OVXNetioConfigurator_installTransportPlugin(self, nullptr, udpv4, "", nullptr, nullptr));
    // The four refused attempts must leave nothing behind: the count is still that of the
    // transports from SetUp.
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(self), 4);
}

// A shared-memory destination takes messages of a quarter of its ring
// (several in flight); one whose queue is not there, any UDP destination
// and a shared-memory transport configured with a message size of its own
// take what the transport reports.
TEST_F(BuiltinConfigurator, ADestinationTakesWhatItsTransportCarriesToIt) {
    // The process id spreads the port over 40000 to 59999, so that test processes running side by
    // side seldom meet. Process 123456, for example, gets 40000 + 3456 = 43456.
    const DDS_UnsignedLong port = queuePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 64, 16384);
    ASSERT_NE(queue, nullptr);
    const OVXNetioLocator ring = queueAt(port);
    // Same host and same transport, one port further on, where the test creates no queue. The
    // destination differs from ring in nothing else, so a different answer is due to the missing
    // queue.
    OVXNetioLocator absent = ring;
    absent.port = port + 1;
    OVXNetioLocator udp{};
    udp.kind = 1;
    udp.port = 7411;
    udp.address[12] = 127;
    udp.address[15] = 1;
    // 64 times 16384 bytes make a ring of 1048576 bytes, and a quarter of it is 262144. That is
    // more than the 65536 the transport reports by itself, so the first row can only pass if the
    // queue at the port was really looked at.
    const struct {
        const char *name;
        const OVXNetioLocator &destination;
        DDS_Long size;
    } rows[] = {
        {"own queue", ring, 64 * 16384 / 4}, {"no queue", absent, 65536}, {"udpv4", udp, udpv4->messageSizeMax}};
    for (const auto &row : rows) {
        DDS_Long size = 0;
        EXPECT_TRUE(OVXNetioConfigurator_getMessageSizeMaxTo(self, &row.destination, &size, nullptr)) << row.name;
        EXPECT_EQ(size, row.size) << row.name;
    }
    // With a size other than the default the configured value wins over the ring: 32768 is
    // expected, not 262144. It must take effect at once, although the same destination was
    // answered with the ring's quarter in the loop just before. The old value is put back for the
    // rest of the test and for TearDown.
    const DDS_Long configured = shmem->messageSizeMax;
    shmem->messageSizeMax = 32768;
    DDS_Long size = 0;
    EXPECT_TRUE(OVXNetioConfigurator_getMessageSizeMaxTo(self, &ring, &size, nullptr));
    EXPECT_EQ(size, 32768);
    shmem->messageSizeMax = configured;
    OVXNetioLocator unknown = udp;
    unknown.kind = 77;
    // The 5 is a marker: a destination whose kind no transport has makes the call fail and must
    // leave the caller's size as it was.
    size = 5;
    EXPECT_FALSE(OVXNetioConfigurator_getMessageSizeMaxTo(self, &unknown, &size, nullptr));
    EXPECT_EQ(size, 5);
    OVXNetioShmemQueue_delete(queue);
}

// Every writer asks for each reader it matches, and the readers of a peer
// share its locator: the plug-in is asked once for a destination, and again
// once its answer is a tenth of a second old, so that a queue made anew at
// the port is seen.
TEST_F(BuiltinConfigurator, APlugInIsAskedForADestinationOnceATenthOfASecond) {
    // The counter and the saved operation are static because the replacement below has to convert
    // to a plain function pointer. A lambda does that only without captures, and it can use static
    // locals without capturing them.
    static std::atomic<int> asked{0};
    static DDS_Long (*ask)(OVXNetioTransportPlugin *, const OVXNetioLocator *, REDAWorker *) = nullptr;
    ask = shmem->getMessageSizeMaxTo;
    // Counts the call and passes it on to the original operation, so the answers stay real while
    // the test sees how often the plug-in is asked.
    shmem->getMessageSizeMaxTo = [](OVXNetioTransportPlugin *p, const OVXNetioLocator *d, REDAWorker *w) {
        ++asked;
        return ask(p, d, w);
    };
    const DDS_UnsignedLong port = queuePort();
    OVXNetioShmemQueue *queue = OVXNetioShmemQueue_create(port, 64, 16384);
    ASSERT_NE(queue, nullptr);
    const OVXNetioLocator ring = queueAt(port);
    const auto sizeTo = [this](const OVXNetioLocator &l) {
        DDS_Long size = 0;
        EXPECT_TRUE(OVXNetioConfigurator_getMessageSizeMaxTo(self, &l, &size, nullptr));
        return size;
    };
    // Three questions about one destination in quick succession get the right size each time but
    // reach the plug-in once.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sizeTo(ring), 64 * 16384 / 4);
    }
    EXPECT_EQ(asked.load(), 1);
    // Answers are kept per destination, port included: a neighbouring port is a new question, so
    // the count rises to 2, and the answer is the transport's own 65536 since no queue is there.
    OVXNetioLocator other = ring;
    other.port = port + 1;
    EXPECT_EQ(sizeTo(other), 65536);
    EXPECT_EQ(asked.load(), 2);
    // The new queue takes the same port, so ring still names it, but the ring is twice as large:
    // 128 * 16384 / 4 is 524288 where the old answer was 262144. A stale answer would therefore
    // show in the size as well as in the count.
    OVXNetioShmemQueue_delete(queue);
    queue = OVXNetioShmemQueue_create(port, 128, 16384);
    ASSERT_NE(queue, nullptr);
    // 120 ms is just past the tenth of a second for which an answer is kept. With a shorter wait
    // the old size could still be given.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(sizeTo(ring), 128 * 16384 / 4);
    EXPECT_EQ(asked.load(), 3);
    OVXNetioShmemQueue_delete(queue);
    // Puts the plug-in's own operation back before TearDown works with the plug-in.
    shmem->getMessageSizeMaxTo = ask;
}

// Uninstalling takes away the entry, not the plug-in: udpv6 stays valid, so it can be passed to
// the lookups that must now fail and be installed again at the end, after which TearDown finds it
// like the others.
TEST_F(BuiltinConfigurator, UninstallingRemovesTheTransportFromEveryLookup) {
    OVXNetioTransportEntry *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_queryTransportPlugin(self, nullptr, 0, &entry, udpv6, nullptr));
    EXPECT_EQ(OVXNetioTransportEntry_getPlugin(entry), udpv6);
    ASSERT_TRUE(OVXNetioConfigurator_uninstallTransportPlugin(self, entry, nullptr));
    // The entry is spent after the first call, and a second uninstall with it has to be refused.
    EXPECT_FALSE(OVXNetioConfigurator_uninstallTransportPlugin(self, entry, nullptr));
    EXPECT_FALSE(OVXNetioConfigurator_queryTransportPlugin(self, nullptr, 0, nullptr, udpv6, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getTransportPluginByClass(self, 2, nullptr), nullptr);
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(self), 3);
    // The alias is free again.
    EXPECT_TRUE(OVXNetioConfigurator_installTransportPlugin(self, nullptr, udpv6, "builtin.udpv6", nullptr, nullptr));
}

TEST_F(BuiltinConfigurator, LocatorsComeFromTheHostsInterfacesPerTransport) {
    FakeInterfaces host({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "10.1.2.3", kUpRunning),
                         makeInterface("eth1", "10.9.9.9", OVX_NETIO_INTERFACE_UP),  // not running
                         makeInterface("eth2", "10.8.8.8", 0),                       // down
                         makeInterface("eth0", "fe80::1", kUpRunning),               // link-local
                         makeInterface("eth0", "2001:db8::5", kUpRunning), makeInterface("lo", "fd00::1", kLoopback)});
    // Loopback is left out while another interface is in use: a peer on
    // another host would send to itself.
    EXPECT_EQ(unicastLocators("udpv4"), (std::vector<std::string>{"1:10.1.2.3:7410"}));
    EXPECT_EQ(unicastLocators("udpv6"), (std::vector<std::string>{"2:2001:db8::5:7410"}));
    // The kind in front is 0x01000001 in decimal. The transport shares the IPv4 interfaces with
    // udpv4, so just the kind and the port asked for differ from the result above.
    EXPECT_EQ(unicastLocators("udpv4_wan", 7411), (std::vector<std::string>{"16777217:10.1.2.3:7411"}));

    // Shared memory answers the host's own address on it: four zero bytes,
    // then who can share memory with this process.
    OVXNetioLocator shm[2];
    DDS_Long count = 0;
    int excess = 0;
    ASSERT_EQ(
        OVXNetioConfigurator_populateUnicastLocators(self, &excess, &count, shm, 2, "shmem", 7410, nullptr, nullptr),
        1);
    ASSERT_EQ(count, 1);
    std::uint8_t expected[16] = {};
    // Writing from byte 4 on leaves the four leading zero bytes in place, which gives the layout
    // described above to compare with.
    OVXOsapiHost_getMemoryDomain(expected + 4);
    EXPECT_EQ(std::memcmp(shm[0].address, expected, sizeof expected), 0);
    // The comparison before this one would also hold if the memory domain came back as zeros on
    // both sides. This one makes sure that the address really says something about the host.
    EXPECT_NE(std::memcmp(shm[0].address, std::array<std::uint8_t, 16>{}.data(), 16), 0);

    // Every transport at once, in installation order.
    EXPECT_EQ(unicastLocators(nullptr).size(), 4u);
}

// Covers the two cases in which a loopback address is given out: no other interface is in use, or
// the property asks for it.
TEST_F(BuiltinConfigurator, LoopbackIsKeptAloneOrWhenAskedFor) {
    FakeInterfaces host({makeInterface("lo", "127.0.0.1", kLoopback)});
    EXPECT_EQ(unicastLocators("udpv4"), (std::vector<std::string>{"1:127.0.0.1:7410"}));
    host.set({makeInterface("lo", "127.0.0.1", kLoopback), makeInterface("eth0", "10.1.2.3", kUpRunning)});
    OVXNetioTransportPlugin *plugin = nullptr;
    KLUV_Transport_UDPProperty p = KLUV_Transport_UDPv4Property_getDefault();
    p.ignore_loopback_interface = 0;
    // A configurator of its own is needed because the fixture's already holds a UDPv4 transport
    // with the default property, which leaves loopback out when eth0 is there.
    OVXNetioConfigurator *own = OVXNetioConfigurator_new();
    ASSERT_NE(own, nullptr);
    plugin = OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, own, nullptr, "kept", &p, nullptr);
    ASSERT_NE(plugin, nullptr);
    OVXNetioLocator locators[4];
    DDS_Long count = 0;
    int excess = 0;
    ASSERT_EQ(
        OVXNetioConfigurator_populateUnicastLocators(own, &excess, &count, locators, 4, "kept", 7410, nullptr, nullptr),
        1);
    EXPECT_EQ(count, 2);
    // The plug-in is still installed at this point, so it has to outlive the configurator; the
    // test deletes it afterwards.
    OVXNetioConfigurator_delete(own);
    OVXNetioTransportPlugin_delete(plugin, nullptr);
}

TEST_F(BuiltinConfigurator, LocatorsFollowTheHostsRealInterfacesWithLoopbackIncluded) {
    const std::vector<std::string> v4 = unicastLocators("udpv4");
    EXPECT_NE(std::find(v4.begin(), v4.end(), "1:127.0.0.1:7410"), v4.end());
}

TEST(Configurator, PropertyRoundTripsAndRefusesInconsistentAllocations) {
    OVXNetioConfigurator *self = OVXNetioConfigurator_new();
    ASSERT_NE(self, nullptr);
    OVXNetioConfiguratorProperty property{};
    ASSERT_TRUE(OVXNetioConfigurator_getProperty(self, &property));
    EXPECT_EQ(property.transportAllocation.initialCount, 2);
    // Compares exactly four characters, so the check does not depend on a terminator after them.
    EXPECT_EQ(std::string(property.locatorSeparators, 4), "#://");
    property.use510CompatibleLocatorKinds = 1;
    ASSERT_TRUE(OVXNetioConfigurator_setProperty(self, &property));
    OVXNetioConfiguratorProperty read{};
    OVXNetioConfigurator_getProperty(self, &read);
    EXPECT_EQ(read.use510CompatibleLocatorKinds, 1);

    LogCapture log;
    // This is the property that was accepted a moment ago with one allocation changed, so the
    // refusal can only come from that allocation.
    property.entryPortAllocation = {4, 2, -1};
    EXPECT_FALSE(OVXNetioConfigurator_setProperty(self, &property));
    OVXNetioConfigurator_getProperty(self, &read);
    // A refused property must not be stored in part: the configurator still gives the former
    // maxCount of -1, not a value from the refused allocation.
    EXPECT_EQ(read.entryPortAllocation.maxCount, -1);
    OVXNetioConfigurator_delete(self);
}

// A custom transport as a library would write it: a C record filled by its
// create function.
struct CustomTransport {
    // Has to stay the first member. createCustom hands out a pointer to base, and customDelete
    // casts that pointer back to the whole record, which works only while both have the same
    // address.
    OVXNetioTransportPlugin base;
    int *deleted;
};

const char *customName(OVXNetioTransportPlugin *) { return "custom"; }
// Reports one address whatever the room, but writes it only if there is a row for it, so a call
// with max 0 can be used to learn the count. The last byte, 42, is what the test looks for in the
// locator.
bool customAddresses(OVXNetioTransportPlugin *, DDS_Octet (*out)[16], DDS_Long max, DDS_Long *count, REDAWorker *) {
    if (max > 0) {
        std::memset(out[0], 0, 16);
        out[0][15] = 42;
    }
    *count = 1;
    return true;
}
// Frees the whole record, not just the base that the caller knows. The count goes up first because
// it is reached through the record.
void customDelete(OVXNetioTransportPlugin *self, REDAWorker *) {
    auto *t = reinterpret_cast<CustomTransport *>(self);
    ++*t->deleted;
    delete t;
}
int g_customDeleted = 0;
// The braces after new zero the record, so operations that are not assigned here stay null. The
// missing reservation operation is one of them, and the test relies on it when it asks for an
// entry port. networkAddress is an output: the byte set here reaches the caller's array, which is
// then passed to the installation.
OVXNetioTransportPlugin *createCustom(DDS_Octet networkAddress[16], const void *) {
    auto *t = new CustomTransport{};
    t->base.property = {0x7e57, 32};
    t->base.messageSizeMax = 9000;
    t->base.flags = OVX_NETIO_TRANSPORT_ADDRESSED;
    t->base.getClassName = customName;
    t->base.getReceiveAddresses = customAddresses;
    t->base.deletePlugin = customDelete;
    t->deleted = &g_customDeleted;
    networkAddress[0] = 0xfd;
    return &t->base;
}

// The counter is global and so is reset first. The test then follows the plug-in through its whole
// life: created through the function pointer type, installed, used, uninstalled and deleted by the
// caller.
TEST(Configurator, ACustomTransportFromItsCreateFunctionIsRegisteredLikeABuiltinOne) {
    g_customDeleted = 0;
    OVXNetioConfigurator *self = OVXNetioConfigurator_new();
    OVXNetioTransportCreateFunction create = createCustom;
    DDS_Octet network[16] = {};
    OVXNetioTransportPlugin *plugin = create(network, nullptr);
    // One string carries two aliases parted by a comma, and each must lead to the plug-in by
    // itself, as the next two checks show.
    ASSERT_TRUE(OVXNetioConfigurator_installTransportPlugin(self, nullptr, plugin, "mine,mine.too", network, nullptr));
    EXPECT_EQ(OVXNetioConfigurator_getTransportPluginFromAlias(self, nullptr, "mine.too", nullptr), plugin);
    EXPECT_EQ(OVXNetioConfigurator_getTransportClassFromAlias(self, "mine", nullptr), 0x7e57);

    OVXNetioLocator locators[4];
    DDS_Long count = 0;
    int excess = 0;
    ASSERT_EQ(
        OVXNetioConfigurator_populateUnicastLocators(self, &excess, &count, locators, 4, "mine", 9, nullptr, nullptr),
        1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(locators[0].kind, 0x7e57);
    EXPECT_EQ(locators[0].address[15], 42);

    // A transport without a reservation operation needs no port: the entry
    // port is granted.
    OVXNetioEntryPort *port = nullptr;
    EXPECT_TRUE(OVXNetioConfigurator_reserveEntryPort(self, &port, &locators[0], "mine", nullptr));
    // The entry port goes back before the transport that granted it is uninstalled.
    OVXNetioConfigurator_releaseEntryPort(self, port, nullptr);

    OVXNetioTransportEntry *entry = nullptr;
    ASSERT_TRUE(OVXNetioConfigurator_queryTransportPlugin(self, nullptr, 0, &entry, plugin, nullptr));
    ASSERT_TRUE(OVXNetioConfigurator_uninstallTransportPlugin(self, entry, nullptr));
    EXPECT_EQ(g_customDeleted, 0);  // the caller's to delete
    OVXNetioTransportPlugin_delete(plugin, nullptr);
    EXPECT_EQ(g_customDeleted, 1);
    OVXNetioConfigurator_delete(self);
}

}  // namespace

namespace {

// Class ids are taken from the properties and not fixed per transport. Shared memory gets 2, which
// is the default of UDPv6, and UDPv6 gets 5, so code that recognised a transport by its usual
// number would mix them up. isShmemTransport must follow the plug-in: true for 2, false for 5.
TEST(Configurator, OlderLocatorKindsComeFromTheProperty) {
    OVXNetioConfigurator *self = OVXNetioConfigurator_new();
    KLUV_Transport_ShmemProperty shm = KLUV_Transport_ShmemProperty_getDefault();
    KLUV_Transport_UDPProperty v6 = KLUV_Transport_UDPv6Property_getDefault();
    shm.parent.classid = 2;
    v6.parent.classid = 5;
    OVXNetioTransportPlugin *shmem =
        OVXNetioConfiguratorUtil_setupShmemPlugin(nullptr, nullptr, self, "builtin.shmem", &shm, nullptr);
    OVXNetioTransportPlugin *udpv6 =
        OVXNetioConfiguratorUtil_setupUDPv6Plugin(nullptr, self, nullptr, "builtin.udpv6", &v6, nullptr);
    ASSERT_NE(shmem, nullptr);
    ASSERT_NE(udpv6, nullptr);
    EXPECT_EQ(OVXNetioConfigurator_getTransportPluginByClass(self, 2, nullptr), shmem);
    EXPECT_EQ(OVXNetioConfigurator_getTransportPluginByClass(self, 5, nullptr), udpv6);
    EXPECT_TRUE(OVXNetioConfigurator_isShmemTransport(self, 2));
    EXPECT_FALSE(OVXNetioConfigurator_isShmemTransport(self, 5));

    // An inconsistent property makes no plug-in.
    LogCapture log;
    KLUV_Transport_UDPProperty bad = KLUV_Transport_UDPv4Property_getDefault();
    bad.parent.message_size_max = 0;
    EXPECT_EQ(OVXNetioConfiguratorUtil_setupUDPv4Plugin(nullptr, self, nullptr, "builtin.udpv4", &bad, nullptr),
              nullptr);
    EXPECT_TRUE(log.contains("message_size_max"));
    // The failed setup has to leave the two installed transports alone and add no entry of its
    // own.
    EXPECT_EQ(OVXNetioConfigurator_getTransportCount(self), 2);

    // Both plug-ins are still installed, so the configurator goes first and they follow.
    OVXNetioConfigurator_delete(self);
    OVXNetioTransportPlugin_delete(shmem, nullptr);
    OVXNetioTransportPlugin_delete(udpv6, nullptr);
}

}  // namespace
