// Reading the host's interfaces and watching them. The interface source is
// process-wide (tests replace it for the whole process); each monitor
// watches it on a thread of its own, woken by the system's notices of
// address changes or by its polling period, and tells its listeners what
// changed.
#include "core/netio/Interfaces.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/netio/Failure.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/thread/Thread.h"
#include "core/osapi/thread/ThreadFactory.h"

namespace {

bool readHostInterfaces(void *, OVXNetioHostInterface *interfaces, std::size_t max, std::size_t *count) {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    std::size_t n = 0;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr ||
            (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6)) {
            continue;
        }
        if (n < max) {
            OVXNetioHostInterface &out = interfaces[n];
            std::memset(&out, 0, sizeof(out));
            std::strncpy(out.name, entry->ifa_name, sizeof(out.name) - 1);
            if (entry->ifa_addr->sa_family == AF_INET) {
                out.family = OVX_NETIO_FAMILY_IPV4;
                std::memcpy(&out.address[12], &reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr, 4);
            } else {
                out.family = OVX_NETIO_FAMILY_IPV6;
                std::memcpy(out.address, &reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr, 16);
            }
            const unsigned flags = entry->ifa_flags;
            out.flags = ((flags & IFF_UP) != 0 ? OVX_NETIO_INTERFACE_UP : 0u) |
                        ((flags & IFF_RUNNING) != 0 ? OVX_NETIO_INTERFACE_RUNNING : 0u) |
                        ((flags & IFF_LOOPBACK) != 0 ? OVX_NETIO_INTERFACE_LOOPBACK : 0u) |
                        ((flags & IFF_MULTICAST) != 0 ? OVX_NETIO_INTERFACE_MULTICAST : 0u);
        }
        ++n;
    }
    freeifaddrs(list);
    *count = n;
    return true;
}

struct Source {
    std::mutex mutex;
    // Held shared for the length of each call to the source, so that once
    // the source is replaced the old one is called no more and its owner
    // may go.
    std::shared_mutex calls;
    OVXNetioInterfaceSource source = readHostInterfaces;
    void *param = nullptr;
    // The monitors to wake when the source changes.
    std::set<OVXNetioInterfaceMonitor *> monitors;
};

// Process-wide: the host has one list of interfaces, and a test replaces
// its source for every monitor at once.
Source &source() {
    static Source s;
    return s;
}

// The whole list, however long.
bool readAll(std::vector<OVXNetioHostInterface> *out) {
    std::size_t count = 0;
    out->resize(16);
    while (true) {
        if (!OVXNetioHost_getInterfaces(out->data(), out->size(), &count)) {
            return false;
        }
        if (count <= out->size()) {
            out->resize(count);
            return true;
        }
        out->resize(count);
    }
}

bool sameEntry(const OVXNetioHostInterface &a, const OVXNetioHostInterface &b) {
    return a.family == b.family && a.flags == b.flags && std::strcmp(a.name, b.name) == 0 &&
           std::memcmp(a.address, b.address, sizeof(a.address)) == 0;
}

bool contains(const std::vector<OVXNetioHostInterface> &list, const OVXNetioHostInterface &entry) {
    return std::any_of(list.begin(), list.end(), [&](const auto &e) { return sameEntry(e, entry); });
}

struct Subscriber {
    OVXNetioInterfaceMonitorCallback callback;
    void *param;
    bool active = true;  // under the monitor's state mutex
};

}  // namespace

struct OVXNetioInterfaceMonitor {
    OVXOsapiThreadFactory *threadFactory = nullptr;
    std::string threadName;
    int pollPeriodMs = 1000;
    int wakeFd = -1;
    std::atomic<int> references{1};

    // Serialises starting and joining the thread.
    std::mutex lifecycleMutex;
    // Serialises the reads of the list and the calls to subscribers.
    std::mutex dispatchMutex;
    std::atomic<std::uint64_t> dispatcher{0};  // thread id of the one dispatching

    std::mutex stateMutex;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    std::vector<OVXNetioHostInterface> known;
    bool stopping = false;
    // The thread (platform thread or the factory's handle), and whether it
    // was asked to stop but is not joined yet.
    OVXOsapiThread *thread = nullptr;
    void *factoryThread = nullptr;

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wakeFd, &one, sizeof(one));
    }

    void dispatch(const std::vector<OVXNetioHostInterface> &now) {
        std::vector<std::shared_ptr<Subscriber>> targets;
        std::vector<OVXNetioHostInterface> before;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            before = known;
            known = now;
            targets = subscribers;
        }
        auto call = [&](const OVXNetioHostInterface &entry, DDS_Long kind) {
            for (const auto &s : targets) {
                {
                    std::lock_guard<std::mutex> lock(stateMutex);
                    if (!s->active) {
                        continue;
                    }
                }
                s->callback(s->param, &entry, kind);
            }
        };
        for (const auto &entry : before) {
            if (!contains(now, entry)) {
                call(entry, OVX_NETIO_INTERFACE_EVENT_REMOVED);
            }
        }
        for (const auto &entry : now) {
            if (!contains(before, entry)) {
                call(entry, OVX_NETIO_INTERFACE_EVENT_ADDED);
            }
        }
    }

    bool check() {
        std::vector<OVXNetioHostInterface> now;
        if (!readAll(&now)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(dispatchMutex);
        dispatcher = OVXOsapiThread_getCurrentThreadId();
        dispatch(now);
        dispatcher = 0;
        return true;
    }

    void run() {
        // Route notifications: a change of address or link state wakes the
        // thread at once, and nothing else does, so an idle host costs no
        // wake-ups. Only without them does the polling period find changes.
        int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (netlink >= 0) {
            sockaddr_nl address{};
            address.nl_family = AF_NETLINK;
            address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
            if (bind(netlink, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
                close(netlink);
                netlink = -1;
            }
        }
        while (true) {
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {netlink, POLLIN, 0}};
            const int ready = poll(fds, netlink >= 0 ? 2 : 1, netlink >= 0 ? -1 : pollPeriodMs);
            if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
                std::uint64_t value = 0;
                [[maybe_unused]] const auto n = read(wakeFd, &value, sizeof(value));
            }
            if (ready > 0 && netlink >= 0 && (fds[1].revents & POLLIN) != 0) {
                char buffer[8192];
                while (recv(netlink, buffer, sizeof(buffer), 0) > 0) {
                }
            }
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                if (stopping) {
                    break;
                }
            }
            check();
        }
        if (netlink >= 0) {
            close(netlink);
        }
    }

    static void *routine(void *param) {
        static_cast<OVXNetioInterfaceMonitor *>(param)->run();
        return nullptr;
    }

    bool start() {
        if (threadFactory != nullptr) {
            factoryThread =
                OVXOsapiThreadFactory_createThread(threadFactory, threadName.c_str(), 0, 0, 0, nullptr, routine, this);
            return factoryThread != nullptr;
        }
        thread = OVXOsapiThread_create(threadName.c_str(), routine, this);
        return thread != nullptr;
    }

    // Joins a thread that was asked to stop; the caller is not that thread.
    void join() {
        if (thread != nullptr) {
            OVXOsapiThread_join(thread, nullptr);
            thread = nullptr;
        }
        if (factoryThread != nullptr) {
            OVXOsapiThreadFactory_destroyThread(threadFactory, factoryThread);
            factoryThread = nullptr;
        }
    }

    bool running() const { return thread != nullptr || factoryThread != nullptr; }
};

void OVXNetioHost_setInterfaceSource(OVXNetioInterfaceSource newSource, void *param) {
    Source &s = source();
    {
        std::unique_lock<std::shared_mutex> calls(s.calls);
        std::lock_guard<std::mutex> lock(s.mutex);
        s.source = newSource != nullptr ? newSource : readHostInterfaces;
        s.param = newSource != nullptr ? param : nullptr;
    }
    // The monitors are woken without holding the calls: a monitor may be
    // waiting to call the source with its own lock held.
    std::lock_guard<std::mutex> lock(s.mutex);
    for (OVXNetioInterfaceMonitor *monitor : s.monitors) {
        monitor->wake();
    }
}

bool OVXNetioHost_getInterfaces(OVXNetioHostInterface *interfaces, std::size_t max, std::size_t *count) {
    if (count == nullptr || (interfaces == nullptr && max > 0)) {
        return false;
    }
    Source &s = source();
    std::shared_lock<std::shared_mutex> calls(s.calls);
    OVXNetioInterfaceSource read;
    void *param;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        read = s.source;
        param = s.param;
    }
    return read(param, interfaces, max, count);
}

bool OVXNetioHost_hasNonLoopbackInterface() {
    return OVXOsapi_guardedCall("OVXNetioHost_hasNonLoopbackInterface", false, [] {
        std::vector<OVXNetioHostInterface> host;
        return readAll(&host) && std::any_of(host.begin(), host.end(), [](const OVXNetioHostInterface &e) {
                   return (e.flags & OVX_NETIO_INTERFACE_LOOPBACK) == 0;
               });
    });
}

OVXNetioInterfaceMonitor *OVXNetioInterfaceMonitor_new(OVXOsapiThreadFactory *threadFactory, const char *threadName,
                                                       DDS_UnsignedLong pollPeriodMs) {
    return OVXOsapi_guardedCall(
        "OVXNetioInterfaceMonitor_new", static_cast<OVXNetioInterfaceMonitor *>(nullptr),
        [&]() -> OVXNetioInterfaceMonitor * {
            auto self = std::make_unique<OVXNetioInterfaceMonitor>();
            self->threadFactory = threadFactory;
            self->threadName = threadName != nullptr ? threadName : "ovxNetif";
            if (pollPeriodMs != 0) {
                self->pollPeriodMs = static_cast<int>(std::min<DDS_UnsignedLong>(pollPeriodMs, 3600000u));
            }
            self->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (self->wakeFd < 0) {
                OVXNetio_logSystemFailure("OVXNetioInterfaceMonitor_new", "create wake-up event: ", errno);
                return nullptr;
            }
            Source &s = source();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.monitors.insert(self.get());
            return self.release();
        });
}

void OVXNetioInterfaceMonitor_retain(OVXNetioInterfaceMonitor *self) {
    if (self != nullptr) {
        ++self->references;
    }
}

void OVXNetioInterfaceMonitor_delete(OVXNetioInterfaceMonitor *self) {
    if (self == nullptr) {
        return;
    }
    OVX_ASSERT(self->references > 0);
    if (--self->references > 0) {
        return;
    }
    {
        Source &s = source();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.monitors.erase(self);
    }
    {
        std::lock_guard<std::mutex> lock(self->stateMutex);
        self->stopping = true;
        for (auto &subscriber : self->subscribers) {
            subscriber->active = false;
        }
        self->subscribers.clear();
    }
    self->wake();
    {
        std::lock_guard<std::mutex> lifecycle(self->lifecycleMutex);
        self->join();
    }
    close(self->wakeFd);
    delete self;
}

bool OVXNetioInterfaceMonitor_subscribe(OVXNetioInterfaceMonitor *self, OVXNetioInterfaceMonitorCallback callback,
                                        void *param) {
    if (self == nullptr || callback == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioInterfaceMonitor_subscribe", false, [&] {
        std::lock_guard<std::mutex> lifecycle(self->lifecycleMutex);
        const bool onThread = self->dispatcher == OVXOsapiThread_getCurrentThreadId();
        bool stopped;
        {
            std::lock_guard<std::mutex> lock(self->stateMutex);
            stopped = self->stopping || !self->running();
        }
        // A thread asked to stop is joined before a new one starts, unless
        // this is that thread (subscribing from a callback): it goes on.
        if (stopped && self->running() && !onThread) {
            self->wake();
            self->join();
        }
        const bool startThread = !self->running();
        if (startThread) {
            std::vector<OVXNetioHostInterface> now;
            readAll(&now);
            std::lock_guard<std::mutex> lock(self->stateMutex);
            self->known = std::move(now);
        }
        auto subscriber = std::make_shared<Subscriber>();
        subscriber->callback = callback;
        subscriber->param = param;
        {
            std::lock_guard<std::mutex> lock(self->stateMutex);
            self->subscribers.push_back(subscriber);
            self->stopping = false;
        }
        if (startThread && !self->start()) {
            std::lock_guard<std::mutex> lock(self->stateMutex);
            self->subscribers.pop_back();
            OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, "OVXNetioInterfaceMonitor_subscribe",
                                 OVX_LOG_ANY_FAILURE_ss, "start interface tracking thread ", self->threadName.c_str());
            return false;
        }
        return true;
    });
}

bool OVXNetioInterfaceMonitor_unsubscribe(OVXNetioInterfaceMonitor *self, OVXNetioInterfaceMonitorCallback callback,
                                          void *param) {
    if (self == nullptr) {
        return false;
    }
    bool found = false;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(self->stateMutex);
        auto &list = self->subscribers;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->callback == callback && (*it)->param == param) {
                (*it)->active = false;
                list.erase(it);
                found = true;
                break;
            }
        }
        last = found && list.empty();
        if (last) {
            self->stopping = true;
        }
    }
    if (!found) {
        return false;
    }
    if (self->dispatcher == OVXOsapiThread_getCurrentThreadId()) {
        // From inside a callback: the dispatch in progress skips the
        // subscriber from now on, and a stopping thread ends by itself.
        self->wake();
        return true;
    }
    // Waits for a dispatch in progress: once the mutex is ours no call to the
    // subscriber is running, and later dispatches do not see it.
    { std::lock_guard<std::mutex> dispatch(self->dispatchMutex); }
    if (last) {
        std::lock_guard<std::mutex> lifecycle(self->lifecycleMutex);
        bool stillStopping;
        {
            std::lock_guard<std::mutex> lock(self->stateMutex);
            stillStopping = self->stopping;
        }
        if (stillStopping && self->running()) {
            self->wake();
            self->join();
        }
    }
    return true;
}

bool OVXNetioInterfaceMonitor_check(OVXNetioInterfaceMonitor *self) {
    if (self == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioInterfaceMonitor_check", false, [&] { return self->check(); });
}
