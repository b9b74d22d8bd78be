// The DNS tracker's thread and its table of names. A name is resolved
// without the table's lock, so that a slow resolver holds up no caller;
// the listener is told after the table is updated.
#include "core/netio/DnsTracker.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock/NtpTime.h"
#include "core/log/AdvLogger.h"
#include "core/log/CommonTemplates.h"
#include "core/osapi/Assert.h"
#include "core/osapi/Boundary.h"
#include "core/osapi/thread/Thread.h"
#include "core/osapi/thread/ThreadFactory.h"

namespace {

using Address = std::array<DDS_Octet, KLUV_TRANSPORT_ADDRESS_LENGTH>;

// Zero fails as well as negative values: {0, 0} is refused, {0, 1} passes. OVXNetioDnsTracker_new
// and OVXNetioDnsTracker_setPeriod both check it, since a zero period would make the wait in run()
// time out at once and poll in a tight loop.
bool positive(const OVXNtpTime &t) { return t.sec > 0 || (t.sec == 0 && t.frac > 0); }

bool infinite(const OVXNtpTime &t) {
    return t.sec == OVX_NTP_TIME_INFINITE.sec && t.frac == OVX_NTP_TIME_INFINITE.frac;
}

std::chrono::nanoseconds toDuration(const OVXNtpTime &t) { return std::chrono::nanoseconds(OVXNtpTime_toNanosec(t)); }

// Addresses of either family come back in one 16-byte form, without duplicates and in the
// resolver's order. An empty result stands for any failed lookup; the cause is not kept. It may
// block for as long as the resolver takes, so run() calls it with the mutex released.
std::vector<Address> resolveAll(const char *name) {
    std::vector<Address> out;
    Address numeric{};
    // A numeric address is its own answer and never reaches the resolver.
    if (KLUV_Transport_Address_from_string(numeric.data(), name)) {
        out.push_back(numeric);
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With no socket type given, getaddrinfo would list the same address once per type; one type
    // keeps the list short.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
        return out;
    }
    for (const addrinfo *a = list; a != nullptr; a = a->ai_next) {
        Address address{};
        if (a->ai_family == AF_INET) {
            std::memcpy(&address[12], &reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr, 4);
        } else if (a->ai_family == AF_INET6) {
            std::memcpy(address.data(), &reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        bool seen = false;
        for (const Address &known : out) {
            seen = seen || known == address;
        }
        // Addresses past the limit are dropped, while the loop runs on to the end of the list.
        if (!seen && out.size() < OVX_NETIO_DNS_ADDRESS_MAX) {
            out.push_back(address);
        }
    }
    freeaddrinfo(list);
    return out;
}

// One tracked name. references counts the additions not yet removed, and the entry is erased when
// it falls to zero. addresses holds the last result, empty before the first poll and after a
// failed one.
struct Name {
    int references = 0;
    bool polled = false;
    std::vector<Address> addresses;
};

}  // namespace

// mutex guards period, names, stop and pollRequested, which callers and the thread share. The
// thread handles and the factory are set in OVXNetioDnsTracker_new and next read in
// OVXNetioDnsTracker_delete; run() does not touch them.
struct OVXNetioDnsTracker {
    std::mutex mutex;
    std::condition_variable wake;
    OVXNtpTime period{};
    OVXNetioDnsTrackerListener listener{};
    std::map<std::string, Name> names;
    bool stop = false;
    bool pollRequested = false;
    OVXOsapiThreadFactory *threadFactory = nullptr;
    OVXOsapiThread *thread = nullptr;
    void *factoryThread = nullptr;

    // Each round waits, copies the names, resolves them unlocked, stores the results under the
    // lock, then calls the listener unlocked. The wait comes first, so nothing is resolved at
    // start-up until a period has passed or a poll is requested.
    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            auto due = [&] { return stop || pollRequested; };
            if (infinite(period)) {
                wake.wait(lock, due);
            } else {
                // A new period set while waiting restarts the wait with it.
                const OVXNtpTime waited = period;
                // The predicate is tested before sleeping, so a stop or poll request made while
                // the thread was resolving or calling the listener is not missed.
                wake.wait_for(lock, toDuration(period),
                              [&] { return due() || waited.sec != period.sec || waited.frac != period.frac; });
                // A changed period alone is no reason to poll. If 30 s becomes 5 s after 10 s of
                // waiting, the loop starts a new 5 s wait and polls at 15 s. A plain timeout falls
                // through to the poll.
                if (!due() && (waited.sec != period.sec || waited.frac != period.frac)) {
                    continue;
                }
            }
            if (stop) {
                return;
            }
            // Cleared before the names are copied, so a request arriving during the lookups stays
            // set and causes another round.
            pollRequested = false;
            // The names are copied because the map may change once the lock is released.
            std::vector<std::string> toResolve;
            for (const auto &entry : names) {
                toResolve.push_back(entry.first);
            }
            lock.unlock();
            std::vector<std::pair<std::string, std::vector<Address>>> resolved;
            for (const std::string &name : toResolve) {
                resolved.emplace_back(name, resolveAll(name.c_str()));
            }
            lock.lock();
            std::vector<std::pair<std::string, std::vector<Address>>> changed;
            for (auto &r : resolved) {
                // The name is looked up again, as iterators taken before the unlock may no longer
                // be valid.
                auto it = names.find(r.first);
                if (it == names.end()) {
                    continue;  // removed meanwhile
                }
                const bool first = !it->second.polled;
                it->second.polled = true;
                // The lists are compared in order, so the same addresses in another order count as
                // a change. A name whose first lookup fails goes from empty to empty and is not
                // reported; one that stops resolving is reported with count 0.
                if (it->second.addresses != r.second || (first && !r.second.empty())) {
                    it->second.addresses = r.second;
                    changed.push_back(std::move(r));
                }
            }
            const OVXNetioDnsTrackerListener target = listener;
            // The callback may add or remove names, which takes this same non-recursive mutex, so
            // it must be free here.
            lock.unlock();
            if (target.onAddressesChanged != nullptr) {
                for (const auto &c : changed) {
                    // The name and address pointers belong to this round's local list, so a
                    // listener that needs them after the callback has to copy them.
                    target.onAddressesChanged(
                        target.listenerData, c.first.c_str(),
                        reinterpret_cast<const DDS_Octet(*)[KLUV_TRANSPORT_ADDRESS_LENGTH]>(c.second.data()),
                        static_cast<DDS_Long>(c.second.size()));
                }
            }
            lock.lock();
        }
    }

    static void *routine(void *param) {
        static_cast<OVXNetioDnsTracker *>(param)->run();
        return nullptr;
    }
};

bool OVXNetioDnsTracker_resolve(const char *name, DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                                DDS_Long *count) {
    if (name == nullptr || name[0] == '\0' || count == nullptr || (addresses == nullptr && max > 0)) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioDnsTracker_resolve", false, [&] {
        const std::vector<Address> found = resolveAll(name);
        // At most max addresses are copied, but *count gets the number found: with three found and
        // max 2, two are written and *count is 3.
        for (std::size_t i = 0; i < found.size() && static_cast<DDS_Long>(i) < max; ++i) {
            std::memcpy(addresses[i], found[i].data(), found[i].size());
        }
        *count = static_cast<DDS_Long>(found.size());
        return !found.empty();
    });
}

OVXNetioDnsTracker *OVXNetioDnsTracker_new(const OVXNtpTime *period, const OVXNetioDnsTrackerListener *listener,
                                           OVXOsapiThreadFactory *threadFactory, const char *threadName) {
    if (period == nullptr || !positive(*period)) {
        OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, "OVXNetioDnsTracker_new", OVX_LOG_ANY_FAILURE_ss,
                             "create DNS tracker: ", "the period must be positive");
        return nullptr;
    }
    return OVXOsapi_guardedCall(
        "OVXNetioDnsTracker_new", static_cast<OVXNetioDnsTracker *>(nullptr), [&]() -> OVXNetioDnsTracker * {
            // Until release() the unique_ptr owns the tracker, so a failed thread start or an
            // exception frees it.
            auto self = std::make_unique<OVXNetioDnsTracker>();
            self->period = *period;
            if (listener != nullptr) {
                self->listener = *listener;
            }
            // Kept because OVXNetioDnsTracker_delete gives the thread back to this factory, which
            // therefore has to outlive the tracker.
            self->threadFactory = threadFactory;
            const char *name = threadName != nullptr ? threadName : "rDnsTrk";
            if (threadFactory != nullptr) {
                self->factoryThread = OVXOsapiThreadFactory_createThread(threadFactory, name, 0, 0, 0, nullptr,
                                                                         OVXNetioDnsTracker::routine, self.get());
            } else {
                self->thread = OVXOsapiThread_create(name, OVXNetioDnsTracker::routine, self.get());
            }
            if (self->thread == nullptr && self->factoryThread == nullptr) {
                OVXLog_moduleMessage(OVXNetioLog, OVX_LOG_BIT_EXCEPTION, "OVXNetioDnsTracker_new",
                                     OVX_LOG_ANY_FAILURE_ss, "start DNS tracker thread ", name);
                return nullptr;
            }
            return self.release();
        });
}

// The stop flag is seen only at the wait, so this call lasts until any lookups and callbacks of
// the current round are done. Called from a callback, the thread would be waiting for itself.
void OVXNetioDnsTracker_delete(OVXNetioDnsTracker *self) {
    if (self == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->stop = true;
    }
    self->wake.notify_all();
    if (self->thread != nullptr) {
        OVXOsapiThread_join(self->thread, nullptr);
    } else {
        OVXOsapiThreadFactory_destroyThread(self->threadFactory, self->factoryThread);
    }
    // Freed only after the join, since run() uses the mutex and the table until it returns.
    delete self;
}

bool OVXNetioDnsTracker_getPeriod(OVXNetioDnsTracker *self, OVXNtpTime *period) {
    if (self == nullptr || period == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    *period = self->period;
    return true;
}

bool OVXNetioDnsTracker_setPeriod(OVXNetioDnsTracker *self, const OVXNtpTime *period) {
    if (self == nullptr || period == nullptr || !positive(*period)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->period = *period;
    }
    // Wakes the thread so that it notices the new period; setting an equal one leaves the current
    // wait running.
    self->wake.notify_all();
    return true;
}

// The thread is not woken: a new name waits for the next poll, and a caller in a hurry follows
// with OVXNetioDnsTracker_pollNow.
bool OVXNetioDnsTracker_addName(OVXNetioDnsTracker *self, const char *name) {
    if (self == nullptr || name == nullptr || name[0] == '\0') {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioDnsTracker_addName", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        // The first addition creates the entry with zero references and raises it to one; later
        // ones leave its addresses alone.
        ++self->names[name].references;
        return true;
    });
}

bool OVXNetioDnsTracker_removeName(OVXNetioDnsTracker *self, const char *name) {
    if (self == nullptr || name == nullptr) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioDnsTracker_removeName", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->names.find(name);
        if (it == self->names.end()) {
            return false;
        }
        OVX_ASSERT(it->second.references > 0);
        // Erasing drops the cached addresses too, so a name added again later starts as never
        // polled.
        if (--it->second.references == 0) {
            self->names.erase(it);
        }
        return true;
    });
}

void OVXNetioDnsTracker_pollNow(OVXNetioDnsTracker *self) {
    if (self == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // A flag, not a count: several requests made before the thread wakes are served by one
        // poll.
        self->pollRequested = true;
    }
    self->wake.notify_all();
}

// Answers from the table without a lookup, so it does not wait for the resolver. As in
// OVXNetioDnsTracker_resolve, *count may exceed max.
bool OVXNetioDnsTracker_getAddresses(OVXNetioDnsTracker *self, const char *name,
                                     DDS_Octet (*addresses)[KLUV_TRANSPORT_ADDRESS_LENGTH], DDS_Long max,
                                     DDS_Long *count) {
    if (self == nullptr || name == nullptr || count == nullptr || (addresses == nullptr && max > 0)) {
        return false;
    }
    return OVXOsapi_guardedCall("OVXNetioDnsTracker_getAddresses", false, [&] {
        std::lock_guard<std::mutex> lock(self->mutex);
        auto it = self->names.find(name);
        if (it == self->names.end()) {
            return false;
        }
        const auto &list = it->second.addresses;
        for (std::size_t i = 0; i < list.size() && static_cast<DDS_Long>(i) < max; ++i) {
            std::memcpy(addresses[i], list[i].data(), list[i].size());
        }
        *count = static_cast<DDS_Long>(list.size());
        return true;
    });
}
