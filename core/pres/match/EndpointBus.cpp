// The in-process domain bus: endpoints of this process announced by
// domain, paired writer with reader as they come and go, and walked by
// domain, kind or topic.
#include "core/pres/match/EndpointBus.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/reda/LockOrder.h"

namespace {

// Looks names up by view, without a string made for the lookup.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
};

struct Bus {
    std::mutex mutex;
    // Guarded by mutex: the entries in the order announced, and again by
    // topic name (a remote endpoint weighs only those of its topic).
    std::vector<PRESEndpointBusEntry *> entries;
    // Keyed by names of their own: the endpoint whose name made the key
    // may go before the others of its topic.
    std::unordered_map<std::string, std::vector<PRESEndpointBusEntry *>, NameHash, std::equal_to<>> byTopic;
};

std::string_view topicOf(const PRESEndpointBusEntry *entry) {
    return entry->topicName != nullptr ? std::string_view(entry->topicName) : std::string_view();
}

void forget(Bus &b, PRESEndpointBusEntry *entry) {
    std::erase(b.entries, entry);
    if (auto it = b.byTopic.find(topicOf(entry)); it != b.byTopic.end()) {
        std::erase(it->second, entry);
        if (it->second.empty()) {
            b.byTopic.erase(it);
        }
    }
}

// The domain and kind filter of the walks.
bool visitIn(PRESEndpointBusEntry *entry, DDS_Long domainId, bool writers,
             const std::function<bool(void *endpoint)> &visit) {
    return entry->domainId != domainId || entry->isWriter != writers || visit(entry->endpoint);
}

// Process-wide: the bus is what joins the participants of this process in
// a domain, so it belongs to none of them.
Bus &bus() {
    static Bus *b = new Bus();  // lives as long as the process
    return *b;
}

bool sameDomain(const PRESEndpointBusEntry *a, const PRESEndpointBusEntry *b) {
    return a->domainId == b->domainId && PRESEndpointBus_sameDomainTag(a->domainTag, b->domainTag);
}

void pairAll(const std::vector<PRESEndpointBusEntry *> &entries, PRESEndpointBusEntry *entry, bool paired) {
    for (PRESEndpointBusEntry *other : entries) {
        if (other == entry || !sameDomain(other, entry) || other->isWriter == entry->isWriter) {
            continue;
        }
        PRESEndpointBusEntry *writer = entry->isWriter ? entry : other;
        PRESEndpointBusEntry *reader = entry->isWriter ? other : entry;
        writer->pair(writer->endpoint, reader->endpoint, paired);
    }
}

}  // namespace

bool PRESEndpointBus_sameDomainTag(const char *a, const char *b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

bool PRESEndpointBus_announce(PRESEndpointBusEntry *entry) {
    if (entry == nullptr || entry->pair == nullptr) {
        return false;
    }
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (std::find(b.entries.begin(), b.entries.end(), entry) != b.entries.end()) {
        return false;
    }
    try {
        b.entries.push_back(entry);
        auto it = b.byTopic.find(topicOf(entry));
        if (it == b.byTopic.end()) {
            it = b.byTopic.emplace(std::string(topicOf(entry)), std::vector<PRESEndpointBusEntry *>()).first;
        }
        it->second.push_back(entry);
    } catch (const std::bad_alloc &) {
        forget(b, entry);
        return false;
    }
    pairAll(b.entries, entry, true);
    return true;
}

bool PRESEndpointBus_unannounce(PRESEndpointBusEntry *entry) {
    if (entry == nullptr) {
        return false;
    }
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (std::find(b.entries.begin(), b.entries.end(), entry) == b.entries.end()) {
        return false;
    }
    forget(b, entry);
    pairAll(b.entries, entry, false);
    return true;
}

void PRESEndpointBus_reannounce(const PRESEndpointBusEntry *entry, const void *owner, void (*apply)(void *context),
                                void *context) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (apply != nullptr) {
        apply(context);
    }
    for (PRESEndpointBusEntry *e : b.entries) {
        if (e == entry || (owner != nullptr && e->owner == owner)) {
            if (e->refresh != nullptr) {
                e->refresh(e->endpoint);
            }
            pairAll(b.entries, e, true);
        }
    }
}

void PRESEndpointBus_forEach(DDS_Long domainId, bool writers, const std::function<bool(void *endpoint)> &visit) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    for (PRESEndpointBusEntry *entry : b.entries) {
        if (!visitIn(entry, domainId, writers, visit)) {
            return;
        }
    }
}

void PRESEndpointBus_forEachOfTopic(DDS_Long domainId, bool writers, const char *topicName,
                                    const std::function<bool(void *endpoint)> &visit) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    const auto it = b.byTopic.find(topicName != nullptr ? std::string_view(topicName) : std::string_view());
    if (it == b.byTopic.end()) {
        return;
    }
    for (PRESEndpointBusEntry *entry : it->second) {
        if (!visitIn(entry, domainId, writers, visit)) {
            return;
        }
    }
}
