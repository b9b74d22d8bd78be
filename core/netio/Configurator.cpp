// The configurator's life (made, shut down, deleted) and its transport
// registry: installing, finding and uninstalling the plug-ins, the transports
// registered by description, and what the participant asks of the table.
// Receive threads, locators, routes, builtin records and sends live in the
// files beside this one and share its records.
#include "core/netio/ConfiguratorRecord.h"

#include <algorithm>

#include "core/netio/Capture.h"
#include "core/netio/ShmemQueue.h"
#include "core/osapi/Boundary.h"

using namespace ovxnetioconf;

// A negative maxCount stands for no limit: install skips its table-full test for it, and
// setProperty accepts it with any initialCount that is not negative.
const OVXNetioConfiguratorProperty OVX_NETIO_CONFIGURATOR_PROPERTY_DEFAULT = {
    {2, -1, -1}, {4, -1, -1}, {4, -1, -1}, {'#', ':', '/', '/'}, 0};

namespace {

// What a transport registered by description may carry in one message: the
// largest UDP payload over IPv4.
constexpr DDS_Long kDescribedMessageSizeMax = 65507;

// The plug-in of a transport registered by description: fixed addresses,
// nothing to reserve, no interface changes.
struct StaticPlugin {
    // Must stay the first member, because of() turns a pointer to base back into a pointer to the
    // whole StaticPlugin.
    OVXNetioTransportPlugin base;
    // Filled by OVXNetioConfigurator_addUnicastAddress under the configurator's mutex and handed
    // out by getAddresses; it is empty right after registration.
    std::vector<Address> addresses;

    // Valid only for a plug-in that OVXNetioConfigurator_registerTransport made; any other pointer
    // would be read as a record it is not.
    static StaticPlugin *of(OVXNetioTransportPlugin *p) { return reinterpret_cast<StaticPlugin *>(p); }

    // Copies at most max addresses but sets count to the full number held, so a caller can see
    // that its array was too short. With three addresses and max 2, two are copied, count is 3 and
    // the result is still true.
    static bool getAddresses(OVXNetioTransportPlugin *self, DDS_Octet (*out)[KLUV_TRANSPORT_ADDRESS_LENGTH],
                             DDS_Long max, DDS_Long *count, REDAWorker *) {
        const auto &list = of(self)->addresses;
        for (std::size_t i = 0; i < list.size() && static_cast<DDS_Long>(i) < max; ++i) {
            std::memcpy(out[i], list[i].data(), list[i].size());
        }
        *count = static_cast<DDS_Long>(list.size());
        return true;
    }
    // Accepts the listener without keeping it: the addresses of this plug-in change through the
    // configurator and not through the host's interfaces, so there is nothing to report.
    static bool registerListener(OVXNetioTransportPlugin *, const OVXNetioTransportListener *, REDAWorker *) {
        return true;
    }
    // Frees the whole StaticPlugin and not just base, so the address list goes with it.
    static void deletePlugin(OVXNetioTransportPlugin *self, REDAWorker *) { delete of(self); }
};

// Splits an alias list at ','.
std::vector<std::string> splitAliases(std::string_view list) {
    // Blanks around a name are cut and names that end up empty are dropped, while repeated names
    // are kept: " a , ,b" gives "a" and "b". A list of nothing but blanks and commas gives an
    // empty vector, which install refuses.
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a comma, find gives npos and substr then takes the whole rest as the last name.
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

// The transports that every one of the lists selects; false when a list
// names something that is not registered.
bool OVXNetioConfigurator::select(std::initializer_list<std::string_view> lists,
                                  std::vector<OVXNetioTransportEntry *> *out) {
    // Starts from all transports in the order of installation; each list that is not empty then
    // narrows the result. With a, b and c installed, the lists "a,b" and "b,c" leave b.
    out->clear();
    for (auto &t : transports) {
        out->push_back(t.get());
    }
    for (std::string_view list : lists) {
        // An empty list sets no restriction, so lists that are all empty select every transport.
        if (list.empty()) {
            continue;
        }
        // Runs parallel to out: keep[j] becomes true once some name of this list matches out[j].
        std::vector<bool> keep(out->size(), false);
        while (true) {
            // Names are passed to matches as they stand, without the trimming that splitAliases
            // does, and a comma at the end leads to a lookup of the empty name.
            const auto comma = list.find(',');
            const std::string_view name = list.substr(0, comma);
            bool found = false;
            // Searches the whole table and not just out, so a name that is registered but was
            // ruled out by an earlier list is no error. The result can therefore be true with an
            // empty out, which callers have to test for.
            for (auto &t : transports) {
                if (t->matches(name)) {
                    found = true;
                    for (std::size_t j = 0; j < out->size(); ++j) {
                        keep[j] = keep[j] || (*out)[j] == t.get();
                    }
                }
            }
            // One unknown name fails the whole call; out then still holds what the earlier lists
            // left and must not be used.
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
bool OVXNetioConfigurator::install(OVXNetioTransportEntry **entryOut, OVXNetioTransportPlugin *plugin,
                                   const char *aliasList, const DDS_Octet *network, bool owned) {
    // The caller holds mutex, so the checks and the insertion form one step. Every refusal comes
    // before the push_back, which leaves the table unchanged and the plug-in with the caller, even
    // when owned is true.
    OVX_ASSERT_HELD(mutex);
    const char *method = "OVXNetioConfigurator_installTransportPlugin";
    std::vector<std::string> aliases = splitAliases(view(aliasList));
    if (aliases.empty()) {
        OVXNetio_logFailure(method, "install transport: ", "no alias");
        return false;
    }
    // Shutdown sets this flag under the same mutex before it empties the table, so no transport
    // can slip in behind it.
    if (shutDown) {
        OVXNetio_logFailure(method, "install transport: ", "the configurator is shut down");
        return false;
    }
    // The plug-in's address is the key by which the query functions and addUnicastAddress find an
    // entry, so it may appear in the table once.
    if (find(plugin) != nullptr) {
        OVXNetio_logFailure(method, "install transport: ", "plug-in already installed");
        return false;
    }
    // The new names are compared with those of the installed transports, not with one another. One
    // name that is taken refuses the whole list.
    for (const std::string &alias : aliases) {
        for (const auto &t : transports) {
            if (t->matches(alias)) {
                OVXNetio_logFailure(method, "install transport: alias taken: ", alias.c_str());
                return false;
            }
        }
    }
    auto entry = std::make_unique<OVXNetioTransportEntry>();
    entry->plugin = plugin;
    entry->aliases = std::move(aliases);
    // Without a network address the entry keeps all zeros.
    entry->network.fill(0);
    if (network != nullptr) {
        std::memcpy(entry->network.data(), network, entry->network.size());
    }
    entry->owned = owned;
    // At most one shared-memory transport may be installed;
    // OVXNetioConfiguratorUtil_isShmemPluginValid relies on this when it answers from the first
    // one it meets.
    if (entry->isShmem()) {
        for (const auto &t : transports) {
            if (t->isShmem()) {
                OVXNetio_logFailure(method, "install transport: ", "a shared-memory transport is installed already");
                return false;
            }
        }
    }
    // A negative limit skips the test. With maxCount 2 the third transport is refused, and with 0
    // the first one is.
    const DDS_Long max = property.transportAllocation.maxCount;
    if (max >= 0 && static_cast<DDS_Long>(transports.size()) >= max) {
        OVXNetio_logFailure(method, "install transport: ", "transport table full");
        return false;
    }
    // The table holds pointers to the entries, so growing it does not move them: an entry pointer
    // given out stays valid until that transport is uninstalled.
    transports.push_back(std::move(entry));
    if (entryOut != nullptr) {
        *entryOut = transports.back().get();
    }
    return true;
}

// Releases what entry ports hold on entry (all transports when NULL).
void OVXNetioConfigurator::releaseHeld(const OVXNetioTransportEntry *entry, REDAWorker *worker) {
    // Must run while the plug-ins still exist, since each held resource is given back through the
    // plug-in of its own entry.
    OVX_ASSERT_HELD(mutex);
    for (OVXNetioEntryPort *port : entryPorts) {
        auto &held = port->held;
        for (auto it = held.begin(); it != held.end();) {
            if (entry == nullptr || it->entry == entry) {
                // The callback is optional; a plug-in registered by description leaves it NULL,
                // and the record is then just dropped.
                if (it->entry->plugin->releaseReceivePort != nullptr) {
                    it->entry->plugin->releaseReceivePort(it->entry->plugin, it->resource, worker);
                }
                // erase returns the element after the removed one, so the iterator must not be
                // advanced as well.
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Caller holds mutex through lock, which waits for the sends running on
// entry to end.
void OVXNetioConfigurator::uninstall(std::unique_lock<std::mutex> &lock, OVXNetioTransportEntry *entry,
                                     REDAWorker *worker) {
    OVX_ASSERT_HELD(mutex);
    // The wait gives up mutex while sends are running, so whatever the caller read from the tables
    // before may have changed on return. Both callers here also hold receiverControl, which keeps
    // a second uninstall of the same entry out during the wait.
    sendersDone.wait(lock, [entry] { return entry->senders == 0; });
    // Comes before the plug-in is deleted, because the release calls go through it.
    releaseHeld(entry, worker);
    for (auto it = transports.begin(); it != transports.end(); ++it) {
        if (it->get() == entry) {
            // An owned plug-in is deleted while its entry still exists, since the erase below
            // destroys the entry that names it. A plug-in that is not owned stays with whoever
            // installed it.
            if (entry->owned) {
                OVXNetioTransportPlugin_delete(entry->plugin, worker);
            }
            transports.erase(it);
            return;
        }
    }
}

// Builds the record in a unique_ptr, so a return of NULL on the way frees it, and hands it out
// once the capture and the monitor exist. Property, concurrency and listener are copied and may be
// NULL, which leaves the record's own initial values; the database pointer is stored as given.
OVXNetioConfigurator *OVXNetioConfigurator_newWithConcurrency(const OVXNetioConfiguratorProperty *property,
                                                              void *database,
                                                              const OVXNetioConfiguratorConcurrency *concurrency,
                                                              const OVXNetioShutdownListener *listener, REDAWorker *) {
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
            // The prefix was copied into a string of the record, so the caller's pointer is
            // dropped and its text need not outlive this call.
            self->concurrency.threadNamePrefix = nullptr;
            if (listener != nullptr) {
                self->listener = *listener;
            }
            self->database = database;
            // The switch is read once, here: turning it on later gives this configurator no
            // capture, and getCapture then returns NULL.
            if (OVXNetioCap_isNetworkCaptureEnabled() && (self->capture = OVXNetioCapture_new()) == nullptr) {
                return nullptr;
            }
            // The monitor's thread name is the prefix with "if" added, so a prefix of "rx" gives
            // "rxif".
            const std::string name = self->threadNamePrefix + "if";
            self->monitor = OVXNetioInterfaceMonitor_new(self->concurrency.threadFactory, name.c_str(), 0);
            if (self->monitor == nullptr) {
                // The capture is held by a plain pointer, so it is deleted by hand here, as in
                // OVXNetioConfigurator_delete.
                OVXNetioCapture_delete(self->capture);
                return nullptr;
            }
            return self.release();
        });
}

OVXNetioConfigurator *OVXNetioConfigurator_new() {
    return OVXNetioConfigurator_newWithConcurrency(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs in two steps: the receive threads are stopped first, then ports and transports are torn
// down. A repeated call returns true at once without notifying the listener again; false is
// returned for a NULL configurator.
bool OVXNetioConfigurator_shutdown(OVXNetioConfigurator *self, REDAWorker *worker) {
    if (self == nullptr) {
        return false;
    }
    OVXNetioShutdownListener listener{};
    // Taken before mutex, as in uninstallTransportPlugin; the reverse order could deadlock the
    // two. It is held to the end, so a second shutdown waits for the first to finish instead of
    // returning halfway through.
    std::lock_guard<std::mutex> control(self->receiverControl);
    {
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->shutDown) {
            return true;
        }
        // From here on install refuses, so the loop below that empties the table comes to an end
        // even though uninstall may give up mutex while it waits.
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
        // Goes first because the held resources are listed in the entry ports deleted next and are
        // released through plug-ins deleted after that.
        self->releaseHeld(nullptr, worker);
        for (OVXNetioEntryPort *port : self->entryPorts) {
            delete port;
        }
        self->entryPorts.clear();
        // Each pass takes the last entry afresh and uninstall removes it, so no iterator is kept
        // across a wait that gives up mutex.
        while (!self->transports.empty()) {
            self->uninstall(lock, self->transports.back().get(), worker);
        }
        self->defaultRoutes = false;
        // Copied while mutex is held and called after it is released, so the callback may use
        // functions that take mutex.
        listener = self->listener;
    }
    // receiverControl is still held here: a callback that shuts down or deletes this configurator,
    // or uninstalls a transport, would block on it.
    if (listener.onShutdown != nullptr) {
        listener.onShutdown(self, listener.param);
    }
    return true;
}

void OVXNetioConfigurator_delete(OVXNetioConfigurator *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    // Returns at once when shutdown was already done. Otherwise it ends the receive threads and
    // removes the transports before the capture, the monitor and the thread factory are freed.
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
    // All three settings are checked before anything is stored, so a refused call changes nothing.
    // An initialCount of 4 with maxCount 2 is refused, while 4 with -1 passes as unlimited.
    for (const OVXNetioAllocationSettings *a :
         {&property->transportAllocation, &property->entryPortAllocation, &property->routeAllocation}) {
        if (a->initialCount < 0 || (a->maxCount >= 0 && a->maxCount < a->initialCount)) {
            OVXNetio_logFailure("OVXNetioConfigurator_setProperty",
                                "set property: ", "inconsistent allocation settings");
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // A lower transport limit removes nothing that is installed; it takes effect at the next
    // install, which fails while the table is at or above the limit.
    self->property = *property;
    return true;
}

OVXNetioConfiguratorConcurrency OVXNetioConfigurator_getConcurrency(OVXNetioConfigurator *self) {
    return self != nullptr ? self->concurrency : OVXNetioConfiguratorConcurrency{};
}

OVXNetioInterfaceMonitor *OVXNetioConfigurator_getInterfaceMonitor(OVXNetioConfigurator *self) {
    return self != nullptr ? self->monitor : nullptr;
}

// The plug-in is installed as not owned: uninstalling or shutting down drops the entry but leaves
// the plug-in for the caller to delete, which must wait until then.
bool OVXNetioConfigurator_installTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                                 OVXNetioTransportPlugin *plugin, const char *aliasList,
                                                 const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                                 REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        OVXNetio_logFailure("OVXNetioConfigurator_installTransportPlugin", "install transport: ", "NULL argument");
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_installTransportPlugin", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        return self->install(entry, plugin, aliasList, networkAddress, false);
    });
}

// Differs from installTransportPlugin in passing owned as true: after success the configurator
// deletes the plug-in at uninstall or shutdown, and after a false return it still belongs to the
// caller.
bool OVXNetioConfigurator_adoptTransportPlugin(OVXNetioConfigurator *self, OVXNetioTransportEntry **entry,
                                               OVXNetioTransportPlugin *plugin, const char *aliasList,
                                               const DDS_Octet networkAddress[KLUV_TRANSPORT_ADDRESS_LENGTH],
                                               REDAWorker *) {
    if (self == nullptr || plugin == nullptr) {
        OVXNetio_logFailure("OVXNetioConfigurator_adoptTransportPlugin", "install transport: ", "NULL argument");
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioConfigurator_adoptTransportPlugin", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        return self->install(entry, plugin, aliasList, networkAddress, true);
    });
}

// Looks the plug-in up by its address and ignores the text and number arguments. When it is not
// installed, entry is set to NULL.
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
        // Held across both locked sections, so no shutdown or other uninstall can run between
        // taking the receivers out and removing the entry.
        std::lock_guard<std::mutex> control(self->receiverControl);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (!self->installed(entry)) {
                return false;
            }
            // The receivers of this transport are taken out under mutex but stopped after it is
            // released, and before the plug-in they receive through can be deleted.
            receivers = self->takeReceivers([entry](const OVXNetioReceiver &r) { return r.entry == entry; });
        }
        stopReceivers(self, receivers);
        std::unique_lock<std::mutex> lock(self->mutex);
        // mutex was free while the threads were being stopped, so the entry is looked up again
        // before it is used.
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

// Reads the entry without a lock, so the entry must still be installed.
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

// Fills as many records as fit and sets count to the full number of transports. With three
// transports and capacity 2, two are filled, count is 3 and the result is false. A NULL info is
// accepted when capacity is not above 0, to ask for the count alone.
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

// Gives the smallest messageSizeMax of the installed transports, the largest size that fits all of
// them: 65507 and 1400 give 1400. Without transports it returns true and leaves size as it was, so
// the caller should set it beforehand.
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

// The first match in order of installation wins. The pointer is returned after mutex is released,
// so the caller must keep the transport from being uninstalled while using it.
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

// The answer follows the order of installation, not that of the list: with a installed before b,
// "b,a" gives the class of a. An empty list gives the class of the first transport, and an unknown
// name or an empty selection gives -1.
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

// The result and plugin have to be read together: true with a NULL plugin means that no
// shared-memory transport is installed, and false with a plug-in set means that one is installed
// but not usable.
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

OVXNetioTransportPlugin *OVXNetioConfigurator_registerTransport(OVXNetioConfigurator *self,
                                                                const OVXNetioTransportDescription *description) {
    if (self == nullptr || description == nullptr || description->alias == nullptr || description->alias[0] == '\0') {
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioConfigurator_registerTransport", static_cast<OVXNetioTransportPlugin *>(nullptr),
        [&]() -> OVXNetioTransportPlugin * {
            auto plugin = std::make_unique<StaticPlugin>();
            // Leaves the callbacks not set below NULL, which releaseHeld tests for. Only base is
            // cleared, because zeroing the vector beside it would damage a constructed object.
            std::memset(&plugin->base, 0, sizeof(plugin->base));
            plugin->base.property = description->property;
            plugin->base.messageSizeMax = kDescribedMessageSizeMax;
            plugin->base.flags = (description->multicast ? OVX_NETIO_TRANSPORT_MULTICAST : 0u) |
                                 (description->addressed ? OVX_NETIO_TRANSPORT_ADDRESSED : 0u);
            plugin->base.getReceiveAddresses = StaticPlugin::getAddresses;
            plugin->base.registerListener = StaticPlugin::registerListener;
            plugin->base.deletePlugin = StaticPlugin::deletePlugin;
            std::lock_guard<std::mutex> lock(self->mutex);
            // Installed as owned, so uninstalling deletes the StaticPlugin. On refusal the
            // unique_ptr still has it and frees it.
            if (!self->install(nullptr, &plugin->base, description->alias, description->networkAddress, true)) {
                return nullptr;
            }
            // The table owns the plug-in now, so the unique_ptr has to let go or it would be
            // deleted twice. The caller gets a pointer to use, for instance with
            // addUnicastAddress, but not to delete.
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
        // The callback's address tells a StaticPlugin from other plug-ins; without this test the
        // cast in of() could be applied to a foreign record.
        if (t == nullptr || !t->owned || plugin->getReceiveAddresses != StaticPlugin::getAddresses) {
            return false;
        }
        Address a;
        std::memcpy(a.data(), address, a.size());
        // Appended without a search for duplicates, so an address added twice is reported twice.
        StaticPlugin::of(plugin)->addresses.push_back(a);
        return true;
    });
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
        // install refuses empty aliases, so joined is empty only before the first name and the
        // comma falls between names.
        if (!joined.empty()) {
            joined += ',';
        }
        joined += alias;
    }
    if (aliasList != nullptr) {
        // The terminator needs room too: "ab,cd" has five characters and needs a size of 6. When
        // it does not fit, the call fails before any output is written.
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

// The capture still belongs to the configurator and is deleted with it; the result is NULL when
// capture was off at creation.
OVXNetioCapture *OVXNetioConfigurator_getCapture(OVXNetioConfigurator *self) {
    return self != nullptr ? self->capture : nullptr;
}
