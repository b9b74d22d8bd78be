// The configurator's receive side: one thread per receive resource while a
// listener is set, and the entry ports that hold those resources. Starting
// and stopping threads is serialised by receiverControl so that a thread is
// joined without the configurator's mutex, which its listener may take.
#include "core/netio/ConfiguratorRecord.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/netio/Capture.h"
#include "core/netio/PortReservation.h"
#include "core/netio/ReceiveThread.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/Heap.h"

using namespace ovxnetioconf;

namespace {

// The largest datagram any transport receives (UDP carries at most 65,535
// octets with its header).
constexpr DDS_Long kLargestDatagram = 65536;

// One copy per thread, false until runReceiver sets it, so the answer concerns the calling thread
// and needs no lock.
thread_local bool t_receiveThread = false;

// Body of a receive thread. It works on the receiver record alone and takes no configurator lock
// itself; the record must therefore outlive it, which holds because stopReceivers joins the thread
// before dropping the record.
void *runReceiver(void *param) {
    auto *r = static_cast<OVXNetioReceiver *>(param);
    // Set before onThreadStart, so that callback already sees OVXNetioConfigurator_onReceiveThread
    // answer true.
    t_receiveThread = true;
    if (r->listener.onThreadStart != nullptr) {
        r->listener.onThreadStart(r->listener.threadContext);
    }
    // A transport that lends what it received is parsed in place; any
    // other copies into the one buffer of this thread: nothing is allocated
    // per datagram.
    OVXNetioTransportPlugin *plugin = r->plugin;
    // Both functions are needed: a plug-in that lends its memory without a way to take it back is
    // read through the copying path.
    const bool inPlace = plugin->receiveInPlace != nullptr && plugin->releaseReceived != nullptr;
    // A transport's message size bounds what this side sends; what peers
    // send may be larger, up to the largest datagram, and is taken whole.
    const DDS_Long size = inPlace ? 0 : std::max<DDS_Long>(plugin->messageSizeMax, kLargestDatagram);
    DDS_Octet *buffer = nullptr;
    // With a messageSizeMax of 9216 the buffer still holds 65536 octets; only a larger message
    // size makes it grow.
    if (!inPlace) {
        buffer = OVXOsapiHeap_allocateArray<DDS_Octet>(static_cast<std::size_t>(size), "OVXNetioReceiveBuffer");
        if (buffer == nullptr) {
            OVXNetio_logFailure("OVXNetioConfigurator_receive", "receive thread: ", "no receive buffer");
            return nullptr;
        }
    }
    // The acquire load pairs with the release store in stopThreads. An outcome that is neither a
    // failure nor a datagram, such as a wake-up, just comes back to this test.
    while (!r->stop.load(std::memory_order_acquire)) {
        DDS_Long length = 0;
        OVXNetioLocator source{};
        const DDS_Octet *data = buffer;
        const DDS_Long outcome = inPlace
                                     ? plugin->receiveInPlace(plugin, r->resource, &data, &length, &source, nullptr)
                                     : plugin->receive(plugin, r->resource, buffer, size, &length, &source, nullptr);
        // A failed resource ends this thread only. Its record stays in the table with thread set,
        // so the join still happens in stopThreads.
        if (outcome == OVX_NETIO_RECEIVE_FAILED) {
            OVXNetio_logFailure("OVXNetioConfigurator_receive", "receive thread: ", "receive resource failed");
            break;
        }
        // The stop flag is read again because it may have been set while receive was blocked; a
        // datagram that arrives then is neither captured nor delivered.
        if (outcome == OVX_NETIO_RECEIVE_DATAGRAM && !r->stop.load(std::memory_order_acquire)) {
            const OVXNetioBuffer received{static_cast<DDS_UnsignedLong>(length), data};
            OVXNetioCapture_record(r->capture, false, &source, r->port, &received, 1);
            r->listener.onDatagram(r->listener.context, data, length, &source, r->port);
        }
        // Lent until the listener is done with it.
        if (inPlace && outcome == OVX_NETIO_RECEIVE_DATAGRAM) {
            // Runs also when the datagram was dropped for a stop, so each loan is returned exactly
            // once.
            plugin->releaseReceived(plugin, r->resource, nullptr);
        }
    }
    OVXOsapiHeap_freeArray(buffer);
    return nullptr;
}

}  // namespace

// Lets code reached from a listener find out that it runs on a receive thread, where stopping
// receivers would make the thread wait for itself.
bool OVXNetioConfigurator_onReceiveThread() { return t_receiveThread; }

void ovxnetioconf::stopThreads(OVXNetioConfigurator *self,
                               const std::vector<std::unique_ptr<OVXNetioReceiver>> &receivers) {
    // The flag is set before the thread is unblocked. In the other order it could wake, find stop
    // still false and block again, and the join below would hang.
    for (const auto &r : receivers) {
        if (r->thread != nullptr) {
            r->stop.store(true, std::memory_order_release);
            r->plugin->unblockReceive(r->plugin, r->resource, nullptr);
        }
    }
    for (const auto &r : receivers) {
        if (r->thread != nullptr) {
            OVXOsapiThreadFactory_destroyThread(r->factory, r->thread);
            // A null thread marks the record as stopped: a second stop skips it, and startReceiver
            // may start it again.
            r->thread = nullptr;
            self->runningReceivers.fetch_sub(1);
        }
    }
}

void ovxnetioconf::stopReceivers(OVXNetioConfigurator *self, std::vector<std::unique_ptr<OVXNetioReceiver>> &taken) {
    stopThreads(self, taken);
    // Only now may the records go, since each thread was using its own until it was joined.
    taken.clear();
}

bool OVXNetioConfigurator::startReceiver(OVXNetioReceiver *r) {
    OVX_ASSERT_HELD(mutex);
    // True here means that no thread was due: no listener is set, one is running already, or the
    // plug-in cannot receive or be unblocked. The last matters because stopThreads calls
    // unblockReceive without testing it.
    if (receiveListener.onDatagram == nullptr || r->thread != nullptr || r->plugin->receive == nullptr ||
        r->plugin->unblockReceive == nullptr) {
        return true;
    }
    r->listener = receiveListener;
    r->factory = factory();
    // A record stopped by a listener change still has the flag set; without this reset its new
    // thread would leave the loop at once. This and the listener copy must come before the thread
    // is created, which reads them without a lock.
    r->stop.store(false);
    char name[64];  // built in place: an entry port's reservation allocates no more once listed
    // Prefix "rTr" and port 7411 give "rTrr7411". A long prefix is cut to fit the 64 bytes.
    std::snprintf(name, sizeof name, "%sr%u", threadNamePrefix.c_str(), static_cast<unsigned>(r->port));
    const OVXNetioReceiveThreadSettings &t = receiveThreadSettings;
    r->thread = OVXOsapiThreadFactory_createThread(r->factory, name, t.priority, t.options, t.stackSize, &t.cpuBitmap,
                                                   runReceiver, r);
    // The record stays in the table without a thread, so a later listener change tries it again.
    if (r->thread == nullptr) {
        OVXNetio_logFailure("OVXNetioConfigurator_startReceiver", "start receive thread ", name);
        return false;
    }
    runningReceivers.fetch_add(1);
    return true;
}

bool OVXNetioConfigurator::addReceiver(OVXNetioTransportEntry *entry, void *resource, DDS_UnsignedLong port,
                                       std::unique_ptr<OVXNetioReceiver> spare) {
    OVX_ASSERT_HELD(mutex);
    for (auto &r : receivers) {
        // Entry ports that share a resource share its thread. The second one raises references
        // from 1 to 2, and the spare made for it is dropped unused.
        if (r->entry == entry && r->resource == resource) {
            ++r->references;
            return true;
        }
    }
    std::unique_ptr<OVXNetioReceiver> r = std::move(spare);
    r->capture = capture;
    r->entry = entry;
    r->plugin = entry->plugin;
    r->resource = resource;
    r->port = port;
    r->references = 1;
    const bool started = startReceiver(r.get());
    // Listed even when its thread did not start, so that OVXNetioConfigurator_releaseEntryPort
    // finds the record and takes its reference back. The thread's pointer to the record stays
    // good, as the table moves only the owning pointers.
    receivers.push_back(std::move(r));
    return started;
}

// Works in three stages: reserve a resource on each matching transport, make room for everything
// that follows, then list and count. Failure in the first two gives the resources back on the
// spot; a thread that fails to start is handled after the locks are released.
bool OVXNetioConfigurator_reserveEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort **entryPort,
                                           const OVXNetioLocator *locator, const char *aliasList, REDAWorker *worker) {
    if (entryPort != nullptr) {
        *entryPort = nullptr;
    }
    if (self == nullptr || entryPort == nullptr || locator == nullptr) {
        return false;
    }
    // Kept apart from the result of the guarded call because undoing a failed start goes through
    // OVXNetioConfigurator_releaseEntryPort, which locks both mutexes itself and would deadlock if
    // called from inside.
    bool receiving = true;
    const bool reserved = OVXOsapi_guardedCall("OVXNetioConfigurator_reserveEntryPort", false, [&] {
        std::lock_guard<std::mutex> control(self->receiverControl);
        std::lock_guard<std::mutex> lock(self->mutex);
        std::vector<OVXNetioTransportEntry *> selected;
        if (self->shutDown || !self->select({view(aliasList)}, &selected)) {
            return false;
        }
        auto port = std::make_unique<OVXNetioEntryPort>();
        port->held.reserve(selected.size());  // a resource reserved is always kept
        port->locator = *locator;
        bool served = false;
        bool ok = true;
        bool zero = true;
        // An address of all zero octets stands for any address and skips the route test below. A
        // specific one must lie in the transport's receive routes, unless it has none.
        for (DDS_Octet b : locator->address) {
            zero = zero && b == 0;
        }
        for (OVXNetioTransportEntry *t : selected) {
            if (t->classId() != locator->kind ||
                (!zero && !OVXNetioTransportEntry::allows(t->receiveRoutes, locator->address))) {
                continue;
            }
            served = true;
            // A transport without ports to reserve still counts as serving the locator, so the
            // entry port can succeed with nothing held.
            if (t->plugin->reserveReceivePort == nullptr) {
                continue;
            }
            void *resource = nullptr;
            // One refusal fails the whole entry port; the resources already in held are released
            // below.
            if (!t->plugin->reserveReceivePort(t->plugin, &resource, self, locator->address, locator->port, worker)) {
                ok = false;
                break;
            }
            port->held.push_back({t, resource});
        }
        // Listed, and its receivers made, before any is counted: an
        // exhausted heap then leaves nothing held.
        std::vector<std::unique_ptr<OVXNetioReceiver>> spares;
        try {
            if (ok && served) {
                for (std::size_t i = 0; i < port->held.size(); ++i) {
                    spares.push_back(std::make_unique<OVXNetioReceiver>());
                }
                // Room for the worst case, in which each resource is new: 3 receivers and 2 held
                // make 5. The insertion comes last, so an exhausted heap never leaves the port
                // listed and nothing has to be erased.
                self->receivers.reserve(self->receivers.size() + port->held.size());
                self->entryPorts.insert(port.get());
            }
        } catch (const std::bad_alloc &) {
            OVXNetio_logFailure("OVXNetioConfigurator_reserveEntryPort", "reserve entry port: ", "out of memory");
            ok = false;
        }
        if (!ok || !served) {
            for (const auto &h : port->held) {
                h.entry->plugin->releaseReceivePort(h.entry->plugin, h.resource, worker);
            }
            return false;
        }
        for (std::size_t i = 0; i < port->held.size(); ++i) {
            receiving =
                self->addReceiver(port->held[i].entry, port->held[i].resource, locator->port, std::move(spares[i])) &&
                receiving;
        }
        *entryPort = port.release();
        return true;
    });
    if (reserved && !receiving) {
        // A port no thread receives on would take datagrams and lose them
        // all: it is given back, and its reservation fails.
        OVXNetioConfigurator_releaseEntryPort(self, *entryPort, worker);
        *entryPort = nullptr;
        return false;
    }
    return reserved;
}

void OVXNetioConfigurator_releaseEntryPort(OVXNetioConfigurator *self, OVXNetioEntryPort *entryPort,
                                           REDAWorker *worker) {
    if (self == nullptr || entryPort == nullptr) {
        return;
    }
    OVXOsapi_guardedCall("OVXNetioConfigurator_releaseEntryPort", [&] {
        std::vector<std::unique_ptr<OVXNetioReceiver>> receivers;
        std::lock_guard<std::mutex> control(self->receiverControl);
        // Room for the receivers that go (one per resource at most) before
        // anything changes: what follows allocates nothing, so that the
        // port is never left half released.
        receivers.reserve(entryPort->held.size());
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->entryPorts.erase(entryPort) == 0) {
                return;
            }
            // A resource shared with another entry port only loses a reference, from 2 to 1, and
            // its thread runs on. At the last reference the record leaves the table here, but its
            // thread is stopped further down, without mutex.
            for (const auto &h : entryPort->held) {
                for (auto it = self->receivers.begin(); it != self->receivers.end();) {
                    OVXNetioReceiver &r = **it;
                    if (r.entry != h.entry || r.resource != h.resource) {
                        ++it;
                    } else if (r.references == 1) {
                        receivers.push_back(std::move(*it));  // its last reference
                        it = self->receivers.erase(it);
                    } else {
                        OVX_ASSERT(r.references > 0);
                        --r.references;
                        ++it;
                    }
                }
            }
        }
        // The resources stay open until their threads have stopped.
        stopReceivers(self, receivers);
        // Taken again because the threads were joined without it, and transports may have changed
        // in between; receiverControl was held throughout.
        std::lock_guard<std::mutex> lock(self->mutex);
        for (const auto &h : entryPort->held) {
            // A transport uninstalled meanwhile has released what it held.
            if (self->installed(h.entry) && h.entry->plugin->releaseReceivePort != nullptr) {
                // One release for each successful reserveReceivePort, even where another entry
                // port still holds the same resource.
                h.entry->plugin->releaseReceivePort(h.entry->plugin, h.resource, worker);
            }
        }
        delete entryPort;
    });
}

bool OVXNetioConfigurator_checkActiveEntryPorts(OVXNetioConfigurator *self, bool *stillActive, DDS_Long, REDAWorker *) {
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
        // Takes the first transport of the locator's class that can give its name. Without one
        // there is no port domain to ask about, and the answer is false.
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
    // Names other than "shmem" and "udpv6" are looked up among the UDPv4 ports.
    const OVXNetioPortDomain domain = n == "shmem"   ? OVX_NETIO_PORT_DOMAIN_SHMEM
                                      : n == "udpv6" ? OVX_NETIO_PORT_DOMAIN_UDPV6
                                                     : OVX_NETIO_PORT_DOMAIN_UDPV4;
    return OVXNetioPortReservation_isInUse(domain, locator->port);
}

// Replaces the listener by stopping all receive threads and starting them again with the new one;
// a null listener just stops them. It must not be called from a receive thread, which would wait
// for its own end.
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
            // After shutdown a listener can still be removed, but no new one set.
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
        bool started = true;
        for (auto &r : self->receivers) {
            // The start stands left of && so that one failure does not keep the others from
            // starting. With no listener, startReceiver starts nothing and reports true.
            started = self->startReceiver(r.get()) && started;
        }
        return started;
    });
}

void OVXNetioConfigurator_setReceiveThreadSettings(OVXNetioConfigurator *self,
                                                   const OVXNetioReceiveThreadSettings *settings) {
    if (self == nullptr || settings == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    // Running threads keep their settings; the new ones apply to threads started from now on, for
    // instance by setting the listener again.
    self->receiveThreadSettings = *settings;
}

DDS_Long OVXNetioConfigurator_getReceiveThreadCount(OVXNetioConfigurator *self) {
    // Atomic, so it is read without mutex. It counts threads started and not yet joined, including
    // one that has left its loop after a failure.
    return self != nullptr ? self->runningReceivers.load() : 0;
}
