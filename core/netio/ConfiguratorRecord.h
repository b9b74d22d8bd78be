// The configurator's records, shared by the files that hold its jobs: the
// transport registry, the receive threads and entry ports, locators, routes,
// the builtin transport records and the send path. One mutex guards them all;
// the files differ in what they do under it, not in what they touch.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Configurator.h"
#include "core/netio/Failure.h"
#include "core/netio/TransportAlias.h"
#include "core/osapi/Assert.h"
#include "core/osapi/thread/ThreadFactory.h"

namespace ovxnetioconf {

using Address = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

// Between the transport part and the address part of a locator string.
inline constexpr std::string_view kSeparator = "://";
// The widest route: an address of 128 bits.
inline constexpr DDS_Long kAddressBits = 128;

inline std::string_view view(const char *text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

}  // namespace ovxnetioconf

using ovxnetioconf::Address;

// An address range of a route: the addresses that share their first bits
// (0 to 128) with address.
struct OVXNetioRoute {
    Address address;
    DDS_Long bits;

    bool matches(const DDS_Octet *other) const {
        // The others are the bits a network leaves to its own addresses.
        return KLUV_Transport_Address_isInNetwork(address.data(), ovxnetioconf::kAddressBits - bits, other);
    }
};

struct OVXNetioTransportEntry {
    OVXNetioTransportPlugin *plugin;
    std::vector<std::string> aliases;
    Address network;
    bool owned;  // made by the configurator, deleted when uninstalled
    // Sends running on this transport without the configurator's lock;
    // uninstalling waits for them (guarded by the configurator's mutex).
    int senders = 0;
    // Where the transport may send to and receive on; empty: anywhere.
    std::vector<OVXNetioRoute> sendRoutes;
    std::vector<OVXNetioRoute> receiveRoutes;

    static bool allows(const std::vector<OVXNetioRoute> &routes, const DDS_Octet *address) {
        if (routes.empty()) {
            return true;
        }
        for (const OVXNetioRoute &r : routes) {
            if (r.matches(address)) {
                return true;
            }
        }
        return false;
    }

    bool multicast() const { return (plugin->flags & OVX_NETIO_TRANSPORT_MULTICAST) != 0; }
    bool addressed() const { return (plugin->flags & OVX_NETIO_TRANSPORT_ADDRESSED) != 0; }
    DDS_Long classId() const { return plugin->property.classId; }

    bool matches(std::string_view name) const {
        for (const std::string &alias : aliases) {
            if (OVXNetioTransportAlias_matches(name.data(), name.size(), alias.c_str())) {
                return true;
            }
        }
        return false;
    }

    bool isShmem() const {
        const char *name = plugin->getClassName != nullptr ? plugin->getClassName(plugin) : nullptr;
        return (name != nullptr && std::strcmp(name, "shmem") == 0) || classId() == KLUV_TRANSPORT_CLASSID_SHMEM;
    }

    // The addresses the transport receives on (empty when it cannot tell).
    std::vector<Address> unicast(REDAWorker *worker) const {
        std::vector<Address> out(8);
        if (plugin->getReceiveAddresses == nullptr) {
            return {};
        }
        while (true) {
            DDS_Long count = 0;
            if (!plugin->getReceiveAddresses(plugin,
                                             reinterpret_cast<DDS_Octet(*)[KLUV_TRANSPORT_ADDRESS_LENGTH]>(out.data()),
                                             static_cast<DDS_Long>(out.size()), &count, worker) ||
                count < 0) {
                return {};
            }
            if (static_cast<std::size_t>(count) <= out.size()) {
                out.resize(static_cast<std::size_t>(count));
                std::erase_if(out, [this](const Address &a) { return !allows(receiveRoutes, a.data()); });
                return out;
            }
            out.resize(static_cast<std::size_t>(count));
        }
    }
};

// One receive thread, on one receive resource of one transport; the entry
// ports that hold the resource count as its references.
struct OVXNetioReceiver {
    OVXNetioCapture *capture = nullptr;  // the configurator's, which outlives the thread
    OVXNetioTransportEntry *entry;
    OVXNetioTransportPlugin *plugin;
    void *resource;
    DDS_UnsignedLong port;
    int references = 0;  // guarded by the configurator's mutex
    // The fields below are written before the thread starts and read by it.
    OVXNetioReceiveListener listener{};
    OVXOsapiThreadFactory *factory = nullptr;
    void *thread = nullptr;
    std::atomic<bool> stop{false};
};

struct OVXNetioEntryPort {
    OVXNetioLocator locator;
    struct Held {
        OVXNetioTransportEntry *entry;
        void *resource;
    };
    std::vector<Held> held;
};

struct OVXNetioConfigurator {
    std::mutex mutex;
    OVXNetioConfiguratorProperty property = OVX_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;
    OVXNetioConfiguratorConcurrency concurrency{};
    std::string threadNamePrefix = "rTr";
    OVXNetioShutdownListener listener{};
    void *database = nullptr;
    OVXNetioInterfaceMonitor *monitor = nullptr;
    std::vector<std::unique_ptr<OVXNetioTransportEntry>> transports;
    std::set<OVXNetioEntryPort *> entryPorts;
    bool defaultRoutes = false;
    bool shutDown = false;
    // Receive threads: one per receive resource while a listener is set.
    // Whoever starts or stops them holds receiverControl (taken before
    // mutex, never by a receive thread), so that a thread being joined
    // without mutex is not touched by anyone else meanwhile.
    std::mutex receiverControl;
    OVXNetioReceiveListener receiveListener{};
    OVXNetioReceiveThreadSettings receiveThreadSettings{};
    OVXOsapiThreadFactory *defaultFactory = nullptr;  // when the participant gives none
    std::vector<std::unique_ptr<OVXNetioReceiver>> receivers;
    std::atomic<DDS_Long> runningReceivers{0};
    // Told when a send that ran without mutex ends.
    std::condition_variable sendersDone;
    // Guarded by mutex.
    OVXNetioSendTransform sendTransform = nullptr;
    void *sendTransformParam = nullptr;
    // The stored records of the builtin transports, from which they are
    // made, and whether they have been made (guarded by mutex).
    KLUV_Transport_UDPProperty builtinUdpv4 = KLUV_Transport_UDPv4Property_getDefault();
    KLUV_Transport_UDPProperty builtinUdpv4Wan = KLUV_Transport_UDPv4WanProperty_getDefault();
    KLUV_Transport_UDPProperty builtinUdpv6 = KLUV_Transport_UDPv6Property_getDefault();
    KLUV_Transport_ShmemProperty builtinShmem = KLUV_Transport_ShmemProperty_getDefault();
    KLUV_Transport_IntraProperty builtinIntra = KLUV_Transport_IntraProperty_getDefault();
    bool builtinRegistered = false;
    // What the configurator moves, written to a file on demand; only when
    // capture was on for the process when the configurator was made.
    OVXNetioCapture *capture = nullptr;
    // The plug-ins' answers to the largest message to a destination (by
    // plug-in and its own largest, which the answer depends on), and when
    // each was asked (monotonic ns): every writer asks for each reader it
    // matches, the readers of a peer share its locator, and the question
    // costs the system calls that look at the destination.
    using MessageSizeKey = std::tuple<const OVXNetioTransportPlugin *, DDS_Long, DDS_Long, DDS_UnsignedLong,
                                      std::array<DDS_Octet, OVX_NETIO_ADDRESS_LENGTH>>;
    std::mutex messageSizeMutex;
    std::map<MessageSizeKey, std::pair<DDS_Long, std::int64_t>> messageSizes;  // guarded by messageSizeMutex

    void *builtinRecord(DDS_UnsignedLong kind);

    OVXOsapiThreadFactory *factory() {
        if (concurrency.threadFactory != nullptr) {
            return concurrency.threadFactory;
        }
        if (defaultFactory == nullptr) {
            defaultFactory = OVXOsapiThreadFactory_newDefault();
        }
        return defaultFactory;
    }

    // Starts the thread of r when a listener is set; caller holds mutex.
    // False when its thread was due and did not start (logged).
    bool startReceiver(OVXNetioReceiver *r);

    // Counts a reference of an entry port to a resource, making its
    // receiver of spare on the first; caller holds mutex, and made room in
    // receivers: allocates nothing. False as startReceiver.
    bool addReceiver(OVXNetioTransportEntry *entry, void *resource, DDS_UnsignedLong port,
                     std::unique_ptr<OVXNetioReceiver> spare);

    // Takes out the receivers that match (to be stopped without the lock);
    // caller holds mutex.
    template <typename Match>
    std::vector<std::unique_ptr<OVXNetioReceiver>> takeReceivers(Match match) {
        OVX_ASSERT_HELD(mutex);
        std::vector<std::unique_ptr<OVXNetioReceiver>> taken;
        for (auto it = receivers.begin(); it != receivers.end();) {
            if (match(**it)) {
                taken.push_back(std::move(*it));
                it = receivers.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    OVXNetioTransportEntry *find(const OVXNetioTransportPlugin *plugin) {
        for (auto &t : transports) {
            if (t->plugin == plugin) {
                return t.get();
            }
        }
        return nullptr;
    }

    bool installed(const OVXNetioTransportEntry *entry) const {
        for (const auto &t : transports) {
            if (t.get() == entry) {
                return true;
            }
        }
        return false;
    }

    // The transports that every one of the lists selects; false when a list
    // names something that is not registered.
    bool select(std::initializer_list<std::string_view> lists, std::vector<OVXNetioTransportEntry *> *out);

    // Installs under the lock; false with a logged reason.
    bool install(OVXNetioTransportEntry **entryOut, OVXNetioTransportPlugin *plugin, const char *aliasList,
                 const DDS_Octet *network, bool owned);

    // Releases what entry ports hold on entry (all transports when NULL).
    void releaseHeld(const OVXNetioTransportEntry *entry, REDAWorker *worker);

    // Caller holds mutex through lock, which waits for the sends running on
    // entry to end.
    void uninstall(std::unique_lock<std::mutex> &lock, OVXNetioTransportEntry *entry, REDAWorker *worker);
};

namespace ovxnetioconf {

// Stops and joins receive threads taken out of the configurator; called
// holding no lock, since a thread may be inside the listener, which may
// call the configurator.
// Wakes every thread first, then joins them: they stop together.
void stopThreads(OVXNetioConfigurator *self, const std::vector<std::unique_ptr<OVXNetioReceiver>> &receivers);

// Stops the taken receivers and drops them.
void stopReceivers(OVXNetioConfigurator *self, std::vector<std::unique_ptr<OVXNetioReceiver>> &taken);

}  // namespace ovxnetioconf
