#include "core/pres/match/EndpointBus.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/reda/LockOrder.h"

namespace {

struct Bus {
    std::mutex mutex;
    std::vector<PRESEndpointBusEntry *> entries;  // guarded by mutex
};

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
    b.entries.push_back(entry);
    pairAll(b.entries, entry, true);
    return true;
}

bool PRESEndpointBus_unannounce(PRESEndpointBusEntry *entry) {
    if (entry == nullptr) {
        return false;
    }
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    auto it = std::find(b.entries.begin(), b.entries.end(), entry);
    if (it == b.entries.end()) {
        return false;
    }
    b.entries.erase(it);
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
        if (entry->domainId == domainId && entry->isWriter == writers && !visit(entry->endpoint)) {
            return;
        }
    }
}
