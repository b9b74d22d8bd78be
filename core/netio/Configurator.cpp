#include "core/netio/Configurator.h"
#include "core/netio/ReceiveThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Capture.h"
#include "core/netio/PortReservation.h"
#include "core/netio/ShmemQueue.h"
#include "core/netio/TransportAlias.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Heap.h"
#include "core/osapi/thread/ThreadFactory.h"

const OVXNetioConfiguratorProperty OVX_NETIO_CONFIGURATOR_PROPERTY_DEFAULT = {
    {2, -1, -1}, {4, -1, -1}, {4, -1, -1}, {'#', ':', '/', '/'}, 0};

namespace {

using Address = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

constexpr std::string_view kSeparator = "://";
constexpr DDS_Long kShmemClass = 0x01000000;

std::string_view view(const char *text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

void logFailure(const char *method, const char *what, const char *detail) {
    OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, method, OVX_LOG_ANY_FAILURE_ss, what, detail);
}

// The plug-in of a transport registered by description: fixed addresses,
// nothing to reserve, no interface changes.
struct StaticPlugin {
    OVXNetioTransportPlugin base;
    std::vector<Address> addresses;

    static StaticPlugin *of(OVXNetioTransportPlugin *p) { return reinterpret_cast<StaticPlugin *>(p); }

    static bool getAddresses(OVXNetioTransportPlugin *self, DDS_Octet (*out)[KLUV_TRANSPORT_ADDRESS_LENGTH],
                             DDS_Long max, DDS_Long *count, REDAWorker *) {
        const auto &list = of(self)->addresses;
        for (std::size_t i = 0; i < list.size() && static_cast<DDS_Long>(i) < max; ++i) {
            std::memcpy(out[i], list[i].data(), list[i].size());
        }
        *count = static_cast<DDS_Long>(list.size());
        return true;
    }
    static bool registerListener(OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) {
        return true;
    }
    static void deletePlugin(OVXNetioTransportPlugin *self, REDAWorker *) { delete of(self); }
};

// Splits an alias list at ','.
std::vector<std::string> splitAliases(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            out.emplace_back(name);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

// An address range of a route: the addresses that share their first bits
// (0 to 128) with address.
struct OVXNetioRoute {
    Address address;
    DDS_Long bits;

    bool matches(const DDS_Octet *other) const {
        // The others are the bits a network leaves to its own addresses.
        return KLUV_Transport_Address_isInNetwork(address.data(), 128 - bits, other);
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
        return (name != nullptr && std::strcmp(name, "shmem") == 0) || classId() == kShmemClass;
    }

    // The addresses the transport receives on (empty when it cannot tell).
    std::vector<Address> unicast(REDAWorker *worker) const {
        std::vector<Address> out(8);
        if (plugin->getReceiveAddresses == nullptr) {
            return {};
        }
        while (true) {
            DDS_Long count = 0;
            if (!plugin->getReceiveAddresses(plugin, reinterpret_cast<DDS_Octet(*)[KLUV_TRANSPORT_ADDRESS_LENGTH]>(
                                                         out.data()),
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

    void *builtinRecord(DDS_UnsignedLong kind) {
        switch (kind) {
        case 0x1u:
            return &builtinUdpv4;
        case 0x2u:
            return &builtinShmem;
        case 0x4u:
            return &builtinIntra;
        case 0x8u:
            return &builtinUdpv6;
        case 0x10u:
            return &builtinUdpv4Wan;
        default:
            return nullptr;
        }
    }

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
    void startReceiver(OVXNetioReceiver *r);

    // Counts a reference of an entry port to a resource, making its
    // receiver on the first; caller holds mutex.
    void addReceiver(OVXNetioTransportEntry *entry, void *resource, DDS_UnsignedLong port) {
        for (auto &r : receivers) {
            if (r->entry == entry && r->resource == resource) {
                ++r->references;
                return;
            }
        }
        auto r = std::make_unique<OVXNetioReceiver>();
        r->capture = capture;
        r->entry = entry;
        r->plugin = entry->plugin;
        r->resource = resource;
        r->port = port;
        r->references = 1;
        startReceiver(r.get());
        receivers.push_back(std::move(r));
    }

    // Takes out the receivers that match (to be stopped without the lock);
    // caller holds mutex.
    template <typename Match>
    std::vector<std::unique_ptr<OVXNetioReceiver>> takeReceivers(Match match) {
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
    bool select(std::initializer_list<std::string_view> lists, std::vector<OVXNetioTransportEntry *> *out) {
        out->clear();
        for (auto &t : transports) {
            out->push_back(t.get());
        }
        for (std::string_view list : lists) {
            if (list.empty()) {
                continue;
            }
            std::vector<bool> keep(out->size(), false);
            while (true) {
                const auto comma = list.find(',');
                const std::string_view name = list.substr(0, comma);
                bool found = false;
                for (auto &t : transports) {
                    if (t->matches(name)) {
                        found = true;
                        for (std::size_t j = 0; j < out->size(); ++j) {
                            keep[j] = keep[j] || (*out)[j] == t.get();
                        }
                    }
                }
                if (!found) {
                    return false;
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                list = list.substr(comma + 1);
            }
            std::vector<OVXNetioTransportEntry *> kept;
            for (std::size_t j = 0; j < out->size(); ++j) {
                if (keep[j]) {
                    kept.push_back((*out)[j]);
                }
            }
            *out = std::move(kept);
        }
        return true;
    }

    // Installs under the lock; false with a logged reason.
    bool install(OVXNetioTransportEntry **entryOut, OVXNetioTransportPlugin *plugin, const char *aliasList,
                 const DDS_Octet *network, bool owned) {
        const char *method = "OVXNetioConfigurator_installTransportPlugin";
        std::vector<std::string> aliases = splitAliases(view(aliasList));
        if (aliases.empty()) {
            logFailure(method, "install transport: ", "no alias");
            return false;
        }
        if (shutDown) {
            logFailure(method, "install transport: ", "the configurator is shut down");
            return false;
        }
        if (find(plugin) != nullptr) {
            logFailure(method, "install transport: ", "plug-in already installed");
            return false;
        }
        for (const std::string &alias : aliases) {
            for (const auto &t : transports) {
                if (t->matches(alias)) {
                    logFailure(method, "install transport: alias taken: ", alias.c_str());
                    return false;
                }
            }
        }
        auto entry = std::make_unique<OVXNetioTransportEntry>();
        entry->plugin = plugin;
        entry->aliases = std::move(aliases);
        entry->network.fill(0);
        if (network != nullptr) {
            std::memcpy(entry->network.data(), network, entry->network.size());
        }
        entry->owned = owned;
        if (entry->isShmem()) {
            for (const auto &t : transports) {
                if (t->isShmem()) {
                    logFailure(method, "install transport: ", "a shared-memory transport is installed already");
                    return false;
                }
            }
        }
        const DDS_Long max = property.transportAllocation.maxCount;
        if (max >= 0 && static_cast<DDS_Long>(transports.size()) >= max) {
            logFailure(method, "install transport: ", "transport table full");
            return false;
        }
        transports.push_back(std::move(entry));
        if (entryOut != nullptr) {
            *entryOut = transports.back().get();
        }
        return true;
    }

    // Releases what entry ports hold on entry (all transports when NULL).
    void releaseHeld(const OVXNetioTransportEntry *entry, REDAWorker *worker) {
        for (OVXNetioEntryPort *port : entryPorts) {
            auto &held = port->held;
            for (auto it = held.begin(); it != held.end();) {
                if (entry == nullptr || it->entry == entry) {
                    if (it->entry->plugin->releaseReceivePort != nullptr) {
                        it->entry->plugin->releaseReceivePort(it->entry->plugin, it->resource, worker);
                    }
                    it = held.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // Caller holds mutex through lock, which waits for the sends running on
    // entry to end.
    void uninstall(std::unique_lock<std::mutex> &lock, OVXNetioTransportEntry *entry, REDAWorker *worker) {
        sendersDone.wait(lock, [entry] { return entry->senders == 0; });
        releaseHeld(entry, worker);
        for (auto it = transports.begin(); it != transports.end(); ++it) {
            if (it->get() == entry) {
                if (entry->owned) {
                    OVXNetioTransportPlugin_delete(entry->plugin, worker);
                }
                transports.erase(it);
                return;
            }
        }
    }
};

namespace {

// The largest datagram any transport receives (UDP carries at most 65,535
// octets with its header).
constexpr DDS_Long LARGEST_DATAGRAM = 65536;

thread_local bool t_receiveThread = false;

void *runReceiver(void *param) {
    auto *r = static_cast<OVXNetioReceiver *>(param);
    t_receiveThread = true;
    if (r->listener.onThreadStart != nullptr) {
        r->listener.onThreadStart(r->listener.threadContext);
    }
    // A transport that lends what it received is parsed in place; any
    // other copies into the one buffer of this thread: nothing is allocated
    // per datagram.
    OVXNetioTransportPlugin *plugin = r->plugin;
    const bool inPlace = plugin->receiveInPlace != nullptr && plugin->releaseReceived != nullptr;
    // A transport's message size bounds what this side sends; what peers
    // send may be larger, up to the largest datagram, and is taken whole.
    const DDS_Long size = inPlace ? 0 : std::max<DDS_Long>(plugin->messageSizeMax, LARGEST_DATAGRAM);
    DDS_Octet *buffer = nullptr;
    if (!inPlace) {
        buffer = OVXOsapiHeap_allocateArray<DDS_Octet>(static_cast<std::size_t>(size), "OVXNetioReceiveBuffer");
        if (buffer == nullptr) {
            logFailure("OVXNetioConfigurator_receive", "receive thread: ", "no receive buffer");
            return nullptr;
        }
    }
    while (!r->stop.load(std::memory_order_acquire)) {
        DDS_Long length = 0;
        OVXNetioLocator source{};
        const DDS_Octet *data = buffer;
        const DDS_Long outcome =
            inPlace ? plugin->receiveInPlace(plugin, r->resource, &data, &length, &source, nullptr)
                    : plugin->receive(plugin, r->resource, buffer, size, &length, &source, nullptr);
        if (outcome == OVX_NETIO_RECEIVE_FAILED) {
            logFailure("OVXNetioConfigurator_receive", "receive thread: ", "receive resource failed");
            break;
        }
        if (outcome == OVX_NETIO_RECEIVE_DATAGRAM && !r->stop.load(std::memory_order_acquire)) {
            const OVXNetioBuffer received{static_cast<DDS_UnsignedLong>(length), data};
            OVXNetioCapture_record(r->capture, false, &source, r->port, &received, 1);
            r->listener.onDatagram(r->listener.context, data, length, &source, r->port);
        }
        // Lent until the listener is done with it.
        if (inPlace && outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
            plugin->releaseReceived(plugin, r->resource, nullptr);
        }
    }
    OVXOsapiHeap_freeArray(buffer);
    return nullptr;
}

}  // namespace

bool OVXNetioConfigurator_onReceiveThread() { return t_receiveThread; }

namespace {

// Stops and joins receive threads taken out of the configurator; called
// holding no lock, since a thread may be inside the listener, which may
// call the configurator.
// Wakes every thread first, then joins them: they stop together.
template <typename Receivers>
void stopThreads(OVXNetioConfigurator *self, const Receivers &receivers) {
    for (const auto &r : receivers) {
        if (r->thread != nullptr) {
            r->stop.store(true, std::memory_order_release);
            r->plugin->unblockReceive(r->plugin, r->resource, nullptr);
        }
    }
    for (const auto &r : receivers) {
        if (r->thread != nullptr) {
            OVXOsapiThreadFactory_destroyThread(r->factory, r->thread);
            r->thread = nullptr;
            self->runningReceivers.fetch_sub(1);
        }
    }
}

void stopReceivers(OVXNetioConfigurator *self, std::vector<std::unique_ptr<OVXNetioReceiver>> &taken) {
    stopThreads(self, taken);
    taken.clear();
}

}  // namespace

void OVXNetioConfigurator::startReceiver(OVXNetioReceiver *r) {
    if (receiveListener.onDatagram == nullptr || r->thread != nullptr || r->plugin->receive == nullptr ||
        r->plugin->unblockReceive == nullptr) {
        return;
    }
    r->listener = receiveListener;
    r->factory = factory();
    r->stop.store(false);
    const std::string name = threadNamePrefix + "r" + std::to_string(r->port);
    const OVXNetioReceiveThreadSettings &t = receiveThreadSettings;
    r->thread = OVXOsapiThreadFactory_createThread(r->factory, name.c_str(), t.priority, t.options, t.stackSize,
                                                   &t.cpuBitmap, runReceiver, r);
    if (r->thread == nullptr) {
        logFailure("OVXNetioConfigurator_startReceiver", "start receive thread ", name.c_str());
        return;
    }
    runningReceivers.fetch_add(1);
}

namespace {

// Appends one locator unless it is already in the list; false (and the
// excess flag) when the list is full.
void append(int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max, DDS_Long kind,
            const Address &address, DDS_UnsignedLong port) {
    for (DDS_Long i = 0; i < *count; ++i) {
        if (locators[i].kind == kind && locators[i].port == port &&
            std::memcmp(locators[i].address, address.data(), address.size()) == 0) {
            return;
        }
    }
    if (*count >= max) {
        *excess = 1;
        return;
    }
    OVXNetioLocator &locator = locators[*count];
    std::memset(&locator, 0, sizeof(locator));
    locator.kind = kind;
    std::memcpy(locator.address, address.data(), address.size());
    locator.port = port;
    ++*count;
}

int fromAddress(OVXNetioConfigurator *self, int *excess, DDS_Long *count, OVXNetioLocator *locators, DDS_Long max,
                std::string_view transportPart, std::string_view address, DDS_UnsignedLong port,
                const char *aliasList, const char *enabledTransports, const OVXNetioLocatorOptions *options,
                REDAWorker *worker) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateLocators", 0, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (!self->select({transportPart, view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        Address parsed{};
        const bool hasAddress = !address.empty();
        if (hasAddress && !KLUV_Transport_Address_from_string(parsed.data(), std::string(address).c_str())) {
            return 0;
        }
        const bool multicast = hasAddress && KLUV_Transport_Address_is_multicast(parsed.data());
        if (multicast && options != nullptr && (options->unicastOnly != 0 || options->acceptMulticast == 0)) {
            return 1;
        }
        for (OVXNetioTransportEntry *t : selected) {
            if (!hasAddress) {
                if (!t->addressed()) {
                    const std::vector<Address> own = t->unicast(worker);
                    if (!own.empty()) {
                        append(excess, count, locators, max, t->classId(), own.front(), port);
                    }
                }
                continue;
            }
            if (!t->addressed() || (multicast && !t->multicast()) ||
                !KLUV_Transport_Address_isInNetwork(t->network.data(), t->plugin->property.addressBitCount,
                                                    parsed.data())) {
                continue;
            }
            append(excess, count, locators, max, t->classId(), parsed, port);
        }
        return 1;
    });
}

OVXNetioTransportPlugin *setupBuiltin(const char *method, DDS_UnsignedLong kind, OVXNetioConfigurator *self,
                                      const DDS_Octet *network, const char *aliasList,
                                      const KLUV_Transport_UDPProperty *udp, const KLUV_Transport_ShmemProperty *shmem,
                                      REDAWorker *worker) {
    if (self == nullptr || aliasList == nullptr || (udp == nullptr && shmem == nullptr)) {
        logFailure(method, "set up transport: ", "NULL argument");
        return nullptr;
    }
    OVXNetioTransportPlugin *plugin = OVXNetioBuiltinTransport_new(kind, udp, shmem, self->monitor);
    if (plugin == nullptr) {
        logFailure(method, "create transport plug-in ", aliasList);
        return nullptr;
    }
    if (!OVXNetioConfigurator_installTransportPlugin(self, nullptr, plugin, aliasList, network, worker)) {
        OVXNetioTransportPlugin_delete(plugin, worker);
        return nullptr;
    }
    return plugin;
}

}  // namespace

OVXNetioConfigurator *OVXNetioConfigurator_newWithConcurrency(const OVXNetioConfiguratorProperty *property,
                                                              void *database,
                                                              const OVXNetioConfiguratorConcurrency *concurrency,
                                                              const OVXNetioShutdownListener *listener,
                                                              REDAWorker *) {
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_newWithConcurrency", static_cast<OVXNetioConfigurator *>(nullptr),
        [&]() -> OVXNetioConfigurator * {
            auto self = std::make_unique<OVXNetioConfigurator>();
            if (property != nullptr) {
                self->property = *property;
            }
            if (concurrency != nullptr) {
                self->concurrency = *concurrency;
                if (concurrency->threadNamePrefix != nullptr) {
                    self->threadNamePrefix = concurrency->threadNamePrefix;
                }
            }
            self->concurrency.threadNamePrefix = nullptr;
            if (listener != nullptr) {
                self->listener = *listener;
            }
            self->database = database;
            if (OVXNetioCap_isNetworkCaptureEnabled() && (self->capture = OVXNetioCapture_new()) == nullptr) {
                return nullptr;
            }
            const std::string name = self->threadNamePrefix + "if";
            self->monitor = OVXNetioInterfaceMonitor_new(self->concurrency.threadFactory, name.c_str(), 0);
            if (self->monitor == nullptr) {
                OVXNetioCapture_delete(self->capture);
                return nullptr;
            }
            return self.release();
        });
}

OVXNetioConfigurator *OVXNetioConfigurator_new() {
    return OVXNetioConfigurator_newWithConcurrency(nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool OVXNetioConfigurator_shutdown(OVXNetioConfigurator *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    OVXNetioShutdownListener listener{};
    std::lock_guard<std::mutex> control(self->receiverControl);
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->shutDown) {
            return true;
        }
        self->shutDown = true;
        self->receiveListener = {};
        // Moved out whole (no allocation), then stopped without the lock.
        std::vector<std::unique_ptr<OVXNetioReceiver>> receivers = std::move(self->receivers);
        self->receivers.clear();
        lock.unlock();
        stopThreads(self, receivers);
    }
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        self->releaseHeld(nullptr, worker);
        for (OVXNetioEntryPort *port : self->entryPorts) {
            delete port;
        }
        self->entryPorts.clear();
        while (!self->transports.empty()) {
            self->uninstall(lock, self->transports.back().get(), worker);
        }
        self->defaultRoutes = false;
        listener = self->listener;
    }
    if (listener.onShutdown != nullptr) {
        listener.onShutdown(self, listener.param);
    }
    return true;
}

void OVXNetioConfigurator_delete(OVXNetioConfigurator *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    OVXNetioConfigurator_shutdown(self, worker);
    OVXNetioCapture_delete(self->capture);
    OVXNetioInterfaceMonitor_delete(self->monitor);
    OVXOsapiThreadFactory_delete(self->defaultFactory);
    delete self;
}

bool OVXNetioConfigurator_getProperty(OVXNetioConfigurator *self, OVXNetioConfiguratorProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *property = self->property;
    return true;
}

bool OVXNetioConfigurator_setProperty(OVXNetioConfigurator *self, const OVXNetioConfiguratorProperty *property) {
    if (self == nullptr || property == nullptr) {
        return false;
    }
    for (const OVXNetioAllocationSettings *a :
         {&property->transportAllocation, &property->entryPortAllocation, &property->routeAllocation}) {
        if (a->initialCount < 0 || (a->maxCount >= 0 && a->maxCount < a->initialCount)) {
            logFailure("OVXNetioConfigurator_setProperty", "set property: ", "inconsistent allocation settings");
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->property = *property;
    return true;
}

OVXNetioConfiguratorConcurrency OVXNetioConfigurator_getConcurrency(OVXNetioConfigurator *self) {
    return self != nullptr ? self->concurrency : OVXNetioConfiguratorConcurrency{};
}

OVXNetioInterfaceMonitor *OVXNetioConfigurator_getInterfaceMonitor(OVXNetioConfigurator *self) {
    return self != nullptr ? self->monitor : nullptr;
}

bool OVXNetioConfigurator_installTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                                 OVXNetioTransportPlugin *plugin, const char *aliasList,
                                                 const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                                 REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        logFailure("OVXNetioConfigurator_installTransportPlugin", "install transport: ", "NULL argument");
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_installTransportPlugin", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        return self->install(entry, plugin, aliasList, networkAddress, false);
    });
}

bool OVXNetioConfigurator_adoptTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                               OVXNetioTransportPlugin *plugin, const char *aliasList,
                                               const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                               REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        logFailure("OVXNetioConfigurator_adoptTransportPlugin", "install transport: ", "NULL argument");
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_adoptTransportPlugin", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        return self->install(entry, plugin, aliasList, networkAddress, true);
    });
}

bool OVXNetioConfigurator_queryTransportPlugin(OVXNetioConfigurator *self, const char *, DDS_Long,
                                               OVXNetioTransportEntry **entry, OVXNetioTransportPlugin *plugin,
                                               REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    OVXNetioTransportEntry *found = self->find(plugin);
    if (entry != nullptr) {
        *entry = found;
    }
    return found != nullptr;
}

bool OVXNetioConfigurator_uninstallTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                                   REDAWorker *worker) {
    if (self == nullptr || entry == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_uninstallTransportPlugin", false, [&] {
        std::vector<std::unique_ptr<OVXNetioReceiver>> receivers;
        std::lock_guard<std::mutex> control(self->receiverControl);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (!self->installed(entry)) {
                return false;
            }
            receivers = self->takeReceivers([entry](const OVXNetioReceiver &r) { return r.entry == entry; });
        }
        stopReceivers(self, receivers);
        std::unique_lock<std::mutex> lock(self->mutex);
        if (!self->installed(entry)) {
            return false;
        }
        self->uninstall(lock, entry, worker);
        return true;
    });
}

bool OVXNetioConfiguratorUtil_cleanupTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                                     REDAWorker *worker) {
    return OVXNetioConfigurator_uninstallTransportPlugin(self, entry, worker);
}

OVXNetioTransportPlugin *OVXNetioTransportEntry_getPlugin(const OVXNetioTransportEntry *entry) {
    return entry != nullptr ? entry->plugin : nullptr;
}

DDS_Long OVXNetioConfigurator_getTransportCount(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<DDS_Long>(self->transports.size());
}

bool OVXNetioConfigurator_getTransportInfo(OVXNetioConfigurator *self, OVXNetioTransportInfo *info, DDS_Long *count,
                                           DDS_Long capacity, REDAWorker *) {
    if (self == nullptr || count == nullptr || (info == nullptr && capacity > 0)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const DDS_Long n = static_cast<DDS_Long>(self->transports.size());
    for (DDS_Long i = 0; i < n && i < capacity; ++i) {
        info[i].classId = self->transports[static_cast<std::size_t>(i)]->classId();
        info[i].messageSizeMax = self->transports[static_cast<std::size_t>(i)]->plugin->messageSizeMax;
    }
    *count = n;
    return n <= capacity;
}

bool OVXNetioConfigurator_getMinMaxMessageSize(OVXNetioConfigurator *self, DDS_Long, DDS_Long *size, REDAWorker *) {
    if (self == nullptr || size == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    bool any = false;
    DDS_Long smallest = 0;
    for (const auto &t : self->transports) {
        if (!any || t->plugin->messageSizeMax < smallest) {
            smallest = t->plugin->messageSizeMax;
            any = true;
        }
    }
    if (any) {
        *size = smallest;
    }
    return true;
}

OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginByClass(OVXNetioConfigurator *self, DDS_Long classId,
                                                                       REDAWorker *) {
    if (self == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &t : self->transports) {
        if (t->classId() == classId) {
            return t->plugin;
        }
    }
    return nullptr;
}

DDS_Long OVXNetioConfigurator_getTransportClassFromAlias(OVXNetioConfigurator *self, const char *aliasList,
                                                         REDAWorker *) {
    if (self == nullptr) {
        return -1;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_getTransportClassFromAlias", DDS_Long{-1}, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (!self->select({view(aliasList)}, &selected) || selected.empty()) {
            return DDS_Long{-1};
        }
        return selected.front()->classId();
    });
}

bool OVXNetioConfigurator_isShmemTransport(OVXNetioConfigurator *self, DDS_Long classId) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &t : self->transports) {
        if (t->isShmem() && t->classId() == classId) {
            return true;
        }
    }
    return false;
}

bool OVXNetioConfiguratorUtil_isShmemPluginValid(OVXNetioConfigurator *self, OVXNetioTransportPlugin **plugin,
                                                 REDAWorker *worker) {
    if (plugin != nullptr) {
        *plugin = nullptr;
    }
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    for (const auto &t : self->transports) {
        if (!t->isShmem()) {
            continue;
        }
        if (plugin != nullptr) {
            *plugin = t->plugin;
        }
        // Usable when it can tell its own address on the host and the
        // host lets it make its queues.
        return !t->unicast(worker).empty() && OVXNetioShmemQueue_canCreateSegments();
    }
    return true;
}

bool OVXNetioConfigurator_addDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->defaultRoutes = !self->transports.empty();
    return self->defaultRoutes;
}

bool OVXNetioConfigurator_removeDefaultRoutes(OVXNetioConfigurator *self, REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->defaultRoutes = false;
    return true;
}

bool OVXNetioConfigurator_hasDefaultRoutes(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->defaultRoutes;
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupShmemPlugin(
    void *, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], OVXNetioConfigurator *self,
    const char *aliasList, const KLUV_Transport_ShmemProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupShmemPlugin", 0x02, self, networkAddress, aliasList, nullptr,
                        property, worker);
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4Plugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv4Plugin", 0x01, self, networkAddress, aliasList, property,
                        nullptr, worker);
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv4WanPlugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv4WanPlugin", 0x10, self, networkAddress, aliasList,
                        property, nullptr, worker);
}

OVXNetioTransportPlugin *OVXNetioConfiguratorUtil_setupUDPv6Plugin(
    void *, OVXNetioConfigurator *self, const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
    const char *aliasList, const KLUV_Transport_UDPProperty *property, REDAWorker *worker) {
    return setupBuiltin("OVXNetioConfiguratorUtil_setupUDPv6Plugin", 0x08, self, networkAddress, aliasList, property,
                        nullptr, worker);
}

bool OVXNetioConfigurator_reserveEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort **entryPort,
                                           const OVXNetioLocator *locator, const char *aliasList,
                                           REDAWorker *worker) {
    if (entryPort != nullptr) {
        *entryPort = nullptr;
    }
    if (self == nullptr || entryPort == nullptr || locator == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_reserveEntryPort", false, [&] {
        std::lock_guard<std::mutex> control(self->receiverControl);
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (self->shutDown || !self->select({view(aliasList)}, &selected)) {
            return false;
        }
        auto port = std::make_unique<OVXNetioEntryPort>();
        port->locator = *locator;
        bool served = false;
        bool ok = true;
        bool zero = true;
        for (DDS_Octet b : locator->address) {
            zero = zero && b == 0;
        }
        for (OVXNetioTransportEntry *t : selected) {
            if (t->classId() != locator->kind ||
                (!zero && !OVXNetioTransportEntry::allows(t->receiveRoutes, locator->address))) {
                continue;
            }
            served = true;
            if (t->plugin->reserveReceivePort == nullptr) {
                continue;
            }
            void *resource = nullptr;
            if (!t->plugin->reserveReceivePort(t->plugin, &resource, self, locator->address, locator->port, worker)) {
                ok = false;
                break;
            }
            port->held.push_back({t, resource});
        }
        if (!ok || !served) {
            for (const auto &h : port->held) {
                h.entry->plugin->releaseReceivePort(h.entry->plugin, h.resource, worker);
            }
            return false;
        }
        for (const auto &h : port->held) {
            self->addReceiver(h.entry, h.resource, locator->port);
        }
        *entryPort = port.get();
        self->entryPorts.insert(port.release());
        return true;
    });
}

void OVXNetioConfigurator_releaseEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort *entryPort,
                                           REDAWorker *worker) {
    if (self == nullptr || entryPort == nullptr) {
        return;
    }
    OVXOsapi_guardedCall("OVXNetioConfigurator_releaseEntryPort", [&] {
        std::vector<std::unique_ptr<OVXNetioReceiver>> receivers;
        std::lock_guard<std::mutex> control(self->receiverControl);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->entryPorts.erase(entryPort) == 0) {
                return;
            }
            for (const auto &h : entryPort->held) {
                auto last = self->takeReceivers([&h](const OVXNetioReceiver &r) {
                    return r.entry == h.entry && r.resource == h.resource && r.references == 1;
                });
                for (auto &r : self->receivers) {
                    if (r->entry == h.entry && r->resource == h.resource) {
                        --r->references;
                    }
                }
                for (auto &r : last) {
                    receivers.push_back(std::move(r));
                }
            }
        }
        // The resources stay open until their threads have stopped.
        stopReceivers(self, receivers);
        std::lock_guard<std::mutex> lock(self->mutex);
        for (const auto &h : entryPort->held) {
            // A transport uninstalled meanwhile has released what it held.
            if (self->installed(h.entry) && h.entry->plugin->releaseReceivePort != nullptr) {
                h.entry->plugin->releaseReceivePort(h.entry->plugin, h.resource, worker);
            }
        }
        delete entryPort;
    });
}

bool OVXNetioConfigurator_checkActiveEntryPorts(OVXNetioConfigurator *self, bool *stillActive, DDS_Long,
                                                REDAWorker *) {
    if (self == nullptr || stillActive == nullptr) {
        return false;
    }
    *stillActive = false;
    return true;
}

DDS_Long OVXNetioConfigurator_getEntryPortCount(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return static_cast<DDS_Long>(self->entryPorts.size());
}

bool OVXNetioConfigurator_isEntryPortInUse(OVXNetioConfigurator *self, const OVXNetioLocator *locator) {
    if (self == nullptr || locator == nullptr) {
        return false;
    }
    const char *name = nullptr;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        for (const auto &t : self->transports) {
            if (t->classId() == locator->kind && t->plugin->getClassName != nullptr) {
                name = t->plugin->getClassName(t->plugin);
                break;
            }
        }
    }
    if (name == nullptr) {
        return false;
    }
    const std::string_view n(name);
    const OVXNetioPortDomain domain = n == "shmem"   ? OVX_NETIO_PORT_DOMAIN_SHMEM
                                      : n == "udpv6" ? OVX_NETIO_PORT_DOMAIN_UDPV6
                                                     : OVX_NETIO_PORT_DOMAIN_UDPV4;
    return OVXNetioPortReservation_isInUse(domain, locator->port);
}

OVXNetioTransportPlugin *OVXNetioConfigurator_registerTransport(OVXNetioConfigurator *self,
                                                                const OVXNetioTransportDescription *description) {
    if (self == nullptr || description == nullptr || description->alias == nullptr ||
        description->alias[0] == '\0') {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_registerTransport", static_cast<OVXNetioTransportPlugin *>(nullptr),
        [&]() -> OVXNetioTransportPlugin * {
            auto plugin = std::make_unique<StaticPlugin>();
            std::memset(&plugin->base, 0, sizeof(plugin->base));
            plugin->base.property = description->property;
            plugin->base.messageSizeMax = 65507;
            plugin->base.flags = (description->multicast ? OVX_NETIO_TRANSPORT_MULTICAST : 0u) |
                                 (description->addressed ? OVX_NETIO_TRANSPORT_ADDRESSED : 0u);
            plugin->base.getReceiveAddresses = StaticPlugin::getAddresses;
            plugin->base.registerListener = StaticPlugin::registerListener;
            plugin->base.deletePlugin = StaticPlugin::deletePlugin;
            std::lock_guard<std::mutex> lock(self->mutex);
            if (!self->install(nullptr, &plugin->base, description->alias, description->networkAddress, true)) {
                return nullptr;
            }
            return &plugin.release()->base;
        });
}

bool OVXNetioConfigurator_addUnicastAddress(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH]) {
    if (self == nullptr || plugin == nullptr || address == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_addUnicastAddress", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        OVXNetioTransportEntry *t = self->find(plugin);
        if (t == nullptr || !t->owned || plugin->getReceiveAddresses != StaticPlugin::getAddresses) {
            return false;
        }
        Address a;
        std::memcpy(a.data(), address, a.size());
        StaticPlugin::of(plugin)->addresses.push_back(a);
        return true;
    });
}

bool OVXNetioConfigurator_registerBuiltinTransports(OVXNetioConfigurator *self, DDS_UnsignedLong mask) {
    std::size_t count = 0;
    const OVXNetioTransportAlias *rows = OVXNetioTransportAlias_getBuiltins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const OVXNetioTransportAlias &row = rows[i];
        if ((mask & row.mask) == 0) {
            continue;
        }
        const bool ip = row.mask == 0x01 || row.mask == 0x08 || row.mask == 0x10;
        OVXNetioTransportDescription description{row.alias, {row.classId, row.addressBitCount}, {}, ip, ip};
        OVXNetioTransportPlugin *plugin = OVXNetioConfigurator_registerTransport(self, &description);
        Address loopback{};
        if (row.mask == 0x08) {
            loopback[15] = 1;
        } else {
            loopback[12] = 127;
            loopback[15] = 1;
        }
        if (plugin == nullptr || !OVXNetioConfigurator_addUnicastAddress(self, plugin, loopback.data())) {
            return false;
        }
    }
    return true;
}

bool OVXNetioAliasList_fromLocatorString(char *aliasList, std::size_t size, const char *locator, REDAWorker *) {
    if (aliasList == nullptr || locator == nullptr || size == 0) {
        return false;
    }
    const std::string_view text(locator);
    const auto at = text.find(kSeparator);
    const std::string_view part = at == std::string_view::npos ? std::string_view() : text.substr(0, at);
    if (part.size() + 1 > size) {
        return false;
    }
    part.copy(aliasList, part.size());
    aliasList[part.size()] = '\0';
    return true;
}

bool OVXNetioConfigurator_splitLocatorString(const char *locator, char *transport, std::size_t transportSize,
                                             char *address, std::size_t addressSize) {
    if (locator == nullptr || transport == nullptr || address == nullptr) {
        return false;
    }
    const std::string_view text(locator);
    const auto at = text.find(kSeparator);
    const std::string_view transportPart = at == std::string_view::npos ? std::string_view() : text.substr(0, at);
    const std::string_view addressPart = at == std::string_view::npos ? text : text.substr(at + kSeparator.size());
    if (transportPart.size() + 1 > transportSize || addressPart.size() + 1 > addressSize) {
        return false;
    }
    transportPart.copy(transport, transportPart.size());
    transport[transportPart.size()] = '\0';
    addressPart.copy(address, addressPart.size());
    address[addressPart.size()] = '\0';
    return true;
}

int OVXNetioConfigurator_populateUnicastLocators(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                 OVXNetioLocator *locators, DDS_Long max, const char *aliasList,
                                                 DDS_UnsignedLong port, const char *enabledTransports,
                                                 REDAWorker *worker) {
    if (self == nullptr || excess == nullptr || count == nullptr || locators == nullptr) {
        return 0;
    }
    *excess = 0;
    return OVXOsapi_guardedCall("OVXNetioConfigurator_populateUnicastLocators", 0, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (!self->select({view(aliasList), view(enabledTransports)}, &selected)) {
            return 0;
        }
        for (OVXNetioTransportEntry *t : selected) {
            for (const Address &a : t->unicast(worker)) {
                append(excess, count, locators, max, t->classId(), a, port);
            }
        }
        return 1;
    });
}

int OVXNetioConfigurator_populateLocatorsFromLocatorString(OVXNetioConfigurator *self, int *excess, DDS_Long *count,
                                                           OVXNetioLocator *locators, DDS_Long max,
                                                           const char *locatorString, DDS_UnsignedLong port,
                                                           const char *aliasList,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *worker) {
    if (locatorString == nullptr) {
        return 0;
    }
    const std::string_view text(locatorString);
    const auto at = text.find(kSeparator);
    if (at == std::string_view::npos) {
        return fromAddress(self, excess, count, locators, max, {}, text, port, aliasList, nullptr, options, worker);
    }
    return fromAddress(self, excess, count, locators, max, text.substr(0, at), text.substr(at + kSeparator.size()),
                       port, aliasList, nullptr, options, worker);
}

bool OVXNetioConfigurator_hasTransportFor(OVXNetioConfigurator *self, const char *locatorString) {
    if (self == nullptr || locatorString == nullptr) {
        return false;
    }
    const std::string_view text(locatorString);
    const auto at = text.find(kSeparator);
    if (at == std::string_view::npos) {
        return true;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_hasTransportFor", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        return self->select({text.substr(0, at)}, &selected) && !selected.empty();
    });
}

int OVXNetioConfigurator_populateLocatorsFromAddressString(OVXNetioConfigurator *self, int *excess,
                                                           DDS_Long *count, OVXNetioLocator *locators,
                                                           DDS_Long max, const char *address,
                                                           DDS_UnsignedLong port, const char *aliasList,
                                                           const char *enabledTransports,
                                                           const OVXNetioLocatorOptions *options, REDAWorker *worker) {
    if (address == nullptr) {
        return 0;
    }
    return fromAddress(self, excess, count, locators, max, {}, address, port, aliasList, enabledTransports,
                       options, worker);
}

OVXNetioTransportPlugin *OVXNetioConfigurator_getTransportPluginFromAlias(
    OVXNetioConfigurator *self, DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH], const char *alias,
    REDAWorker *) {
    if (self == nullptr || alias == nullptr || alias[0] == '\0' || std::strchr(alias, ',') != nullptr) {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_getTransportPluginFromAlias", static_cast<OVXNetioTransportPlugin *>(nullptr),
        [&]() -> OVXNetioTransportPlugin * {
            std::lock_guard<std::mutex> lock(self->mutex);
            std::vector<OVXNetioTransportEntry *> selected;
            if (!self->select({view(alias)}, &selected) || selected.empty()) {
                return nullptr;
            }
            if (networkAddress != nullptr) {
                std::memcpy(networkAddress, selected.front()->network.data(), KLUV_TRANSPORT_ADDRESS_LENGTH);
            }
            return selected.front()->plugin;
        });
}

void OVXNetioLocator_addEncapsulations(OVXNetioLocator *self, DDS_Long count, const DDS_UnsignedShort *ids,
                                       int *excess) {
    if (excess != nullptr) {
        *excess = 0;
    }
    if (self == nullptr || ids == nullptr) {
        return;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        bool present = false;
        for (DDS_UnsignedLong j = 0; j < self->encapsulationCount; ++j) {
            present = present || self->encapsulations[j] == ids[i];
        }
        if (present) {
            continue;
        }
        if (self->encapsulationCount >= OVX_NETIO_LOCATOR_ENCAPSULATION_MAX) {
            if (excess != nullptr) {
                *excess = 1;
            }
            continue;
        }
        self->encapsulations[self->encapsulationCount++] = ids[i];
    }
}

bool OVXNetioConfigurator_setReceiveListener(OVXNetioConfigurator *self, const OVXNetioReceiveListener *listener,
                                             REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_setReceiveListener", false, [&] {
        std::lock_guard<std::mutex> control(self->receiverControl);
        // The running threads call the previous listener: stop them first.
        // Only holders of receiverControl change the receiver table, so it
        // is walked without mutex while they are joined.
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->shutDown && listener != nullptr && listener->onDatagram != nullptr) {
                return false;
            }
            self->receiveListener = OVXNetioReceiveListener{};
        }
        stopThreads(self, self->receivers);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (listener != nullptr) {
            self->receiveListener = *listener;
        }
        for (auto &r : self->receivers) {
            self->startReceiver(r.get());
        }
        return true;
    });
}

void OVXNetioConfigurator_setReceiveThreadSettings(OVXNetioConfigurator *self,
                                                   const OVXNetioReceiveThreadSettings *settings) {
    if (self == nullptr || settings == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    self->receiveThreadSettings = *settings;
}

DDS_Long OVXNetioConfigurator_getReceiveThreadCount(OVXNetioConfigurator *self) {
    return self != nullptr ? self->runningReceivers.load() : 0;
}

namespace {

// The errors of a send that say the destination cannot be reached from here
// (no route, a route or filter that refuses it, a peer that is gone), as
// opposed to one that may go next time (a full queue, no buffers).
bool meansUnreachable(int error) {
    switch (error) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EACCES:
    case EPERM:
    case EADDRNOTAVAIL:
    case ECONNREFUSED:
    case ENOENT:
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace {

// The mutex held: the transport that sends to destination (the first of its
// class whose network holds it), NULL when there is none or its routes
// refuse it.
OVXNetioTransportEntry *senderTo(OVXNetioConfigurator *self, const OVXNetioLocator &destination) {
    for (const auto &t : self->transports) {
        OVXNetioTransportPlugin *p = t->plugin;
        if (t->classId() == destination.kind && p->send != nullptr &&
            (!t->addressed() ||
             KLUV_Transport_Address_isInNetwork(t->network.data(), p->property.addressBitCount, destination.address))) {
            return OVXNetioTransportEntry::allows(t->sendRoutes, destination.address) ? t.get() : nullptr;
        }
    }
    return nullptr;
}

// The transport that sends to a destination, held by a count of its users
// rather than by the lock: sends on one configurator (from every writer and
// receive thread of the participant) run side by side, and uninstalling
// waits for them.
class SenderHold {
public:
    SenderHold(OVXNetioConfigurator *self, const OVXNetioLocator &destination) : self_(self) {
        std::lock_guard<std::mutex> lock(self->mutex);
        transform = self->sendTransform;
        transformParam = self->sendTransformParam;
        entry = senderTo(self, destination);
        if (entry != nullptr) {
            ++entry->senders;
        }
    }
    ~SenderHold() {
        if (entry == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(self_->mutex);
            --entry->senders;
        }
        self_->sendersDone.notify_all();
    }
    SenderHold(const SenderHold &) = delete;
    SenderHold &operator=(const SenderHold &) = delete;

    OVXNetioTransportEntry *entry = nullptr;
    OVXNetioSendTransform transform = nullptr;
    void *transformParam = nullptr;

private:
    OVXNetioConfigurator *self_;
};

}  // namespace

bool OVXNetioConfigurator_getMessageSizeMaxTo(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                              DDS_Long *size, REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || size == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_getMessageSizeMaxTo", false, [&] {
        // Asked without the lock: the plug-in may open the destination.
        const SenderHold hold(self, *destination);
        if (hold.entry == nullptr) {
            return false;
        }
        OVXNetioTransportPlugin *p = hold.entry->plugin;
        DDS_Long carried = p->messageSizeMax;
        if (p->getMessageSizeMaxTo != nullptr && hold.transform == nullptr) {
            const DDS_Long answer = p->getMessageSizeMaxTo(p, destination, worker);
            carried = answer > 0 ? answer : carried;
        }
        *size = carried;
        return true;
    });
}

bool OVXNetioConfigurator_send(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                               const OVXNetioBuffer *buffers, DDS_Long count, REDAWorker *worker) {
    return OVXNetioConfigurator_sendReporting(self, destination, buffers, count, worker) == OVX_NETIO_SEND_SENT;
}

OVXNetioSendOutcome OVXNetioConfigurator_sendReporting(OVXNetioConfigurator *self, const OVXNetioLocator *destination,
                                                       const OVXNetioBuffer *buffers, DDS_Long count,
                                                       REDAWorker *worker) {
    if (self == nullptr || destination == nullptr || (buffers == nullptr && count > 0)) {
        return OVX_NETIO_SEND_FAILED;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_send", OVX_NETIO_SEND_FAILED, [&] {
        const SenderHold hold(self, *destination);
        if (hold.entry == nullptr) {
            return OVX_NETIO_SEND_FAILED;
        }
        OVXNetioTransportEntry *chosen = hold.entry;
        std::vector<DDS_Octet> transformed;
        if (hold.transform != nullptr && !hold.transform(hold.transformParam, buffers, count, &transformed)) {
            return OVX_NETIO_SEND_FAILED;
        }
        const OVXNetioBuffer whole{static_cast<DDS_UnsignedLong>(transformed.size()), transformed.data()};
        if (!transformed.empty()) {
            buffers = &whole;
            count = 1;
        }
        errno = 0;
        if (!chosen->plugin->send(chosen->plugin, destination, buffers, count, worker)) {
            return meansUnreachable(errno) ? OVX_NETIO_SEND_UNREACHABLE : OVX_NETIO_SEND_FAILED;
        }
        OVXNetioCapture_record(self->capture, true, destination, 0, buffers, count);
        return OVX_NETIO_SEND_SENT;
    });
}

// ---- Builtin transport records and routes ----------------------------------------

std::size_t OVXNetioConfigurator_getBuiltinPropertySize(DDS_UnsignedLong kind) {
    switch (kind) {
    case 0x1u:
    case 0x8u:
    case 0x10u:
        return sizeof(KLUV_Transport_UDPProperty);
    case 0x2u:
        return sizeof(KLUV_Transport_ShmemProperty);
    case 0x4u:
        return sizeof(KLUV_Transport_IntraProperty);
    default:
        return 0;
    }
}

bool OVXNetioConfigurator_setBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind,
                                                      const void *record) {
    if (self == nullptr || record == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    void *stored = self->builtinRecord(kind);
    if (stored == nullptr) {
        return false;
    }
    std::memcpy(stored, record, OVXNetioConfigurator_getBuiltinPropertySize(kind));
    return true;
}

bool OVXNetioConfigurator_getBuiltinTransportProperty(OVXNetioConfigurator *self, DDS_UnsignedLong kind,
                                                      void *record) {
    if (self == nullptr || record == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    const void *stored = self->builtinRecord(kind);
    if (stored == nullptr) {
        return false;
    }
    std::memcpy(record, stored, OVXNetioConfigurator_getBuiltinPropertySize(kind));
    return true;
}

void OVXNetioConfigurator_setBuiltinTransportsRegistered(OVXNetioConfigurator *self, bool registered) {
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->builtinRegistered = registered;
    }
}

bool OVXNetioConfigurator_areBuiltinTransportsRegistered(OVXNetioConfigurator *self) {
    if (self == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    return self->builtinRegistered;
}

namespace {

bool addRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
              const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits, bool send) {
    if (self == nullptr || entry == nullptr || address == nullptr || bits < 0 || bits > 128) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_addRoute", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (!self->installed(entry)) {
            return false;
        }
        OVXNetioRoute route{};
        std::memcpy(route.address.data(), address, route.address.size());
        route.bits = bits;
        (send ? entry->sendRoutes : entry->receiveRoutes).push_back(route);
        return true;
    });
}

}  // namespace

bool OVXNetioConfigurator_addDestinationRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                              const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                              REDAWorker *) {
    return addRoute(self, entry, address, bits, true);
}

bool OVXNetioConfigurator_addEntryportRoute(OVXNetioConfigurator *self, OVXNetioTransportEntry *entry,
                                            const DDS_Octet address[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long bits,
                                            REDAWorker *) {
    return addRoute(self, entry, address, bits, false);
}

bool OVXNetioConfigurator_queryTransportAliases(OVXNetioConfigurator *self, OVXNetioTransportPlugin *plugin,
                                                char *aliasList, std::size_t size,
                                                DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                                OVXNetioTransportEntry **entry) {
    if (self == nullptr || plugin == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    OVXNetioTransportEntry *found = self->find(plugin);
    if (found == nullptr) {
        return false;
    }
    std::string joined;
    for (const std::string &alias : found->aliases) {
        if (!joined.empty()) {
            joined += ',';
        }
        joined += alias;
    }
    if (aliasList != nullptr) {
        if (joined.size() >= size) {
            return false;
        }
        std::memcpy(aliasList, joined.c_str(), joined.size() + 1);
    }
    if (networkAddress != nullptr) {
        std::memcpy(networkAddress, found->network.data(), found->network.size());
    }
    if (entry != nullptr) {
        *entry = found;
    }
    return true;
}

OVXNetioCapture *OVXNetioConfigurator_getCapture(OVXNetioConfigurator *self) {
    return self != nullptr ? self->capture : nullptr;
}

void OVXNetioConfigurator_setSendTransform(OVXNetioConfigurator *self, OVXNetioSendTransform fn, void *param) {
    if (self != nullptr) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->sendTransform = fn;
        self->sendTransformParam = param;
    }
}
