#include "core/pres/match/EndpointBus.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/reda/LockOrder.h"

namespace {

struct Bus {
    std::mutex mutex;
    std::vector<DISCEndpointBusEntry *> entries;  // guarded by mutex
};

Bus &bus() {
    static Bus *b = new Bus();  // lives as long as the process
    return *b;
}

bool sameDomain(const DISCEndpointBusEntry *a, const DISCEndpointBusEntry *b) {
    return a->domainId == b->domainId && DISCEndpointBus_sameDomainTag(a->domainTag, b->domainTag);
}

void pairAll(const std::vector<DISCEndpointBusEntry *> &entries, DISCEndpointBusEntry *entry, bool paired) {
    for (DISCEndpointBusEntry *other : entries) {
        if (other == entry || !sameDomain(other, entry) || other->isWriter == entry->isWriter) {
            continue;
        }
        DISCEndpointBusEntry *writer = entry->isWriter ? entry : other;
        DISCEndpointBusEntry *reader = entry->isWriter ? other : entry;
        writer->pair(writer->endpoint, reader->endpoint, paired);
    }
}

}  // namespace

bool DISCEndpointBus_sameDomainTag(const char *a, const char *b) {
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

bool DISCEndpointBus_announce(DISCEndpointBusEntry *entry) {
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

bool DISCEndpointBus_unannounce(DISCEndpointBusEntry *entry) {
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

void DISCEndpointBus_reannounce(const DISCEndpointBusEntry *entry, const void *owner, void (*apply)(void *context),
                                void *context) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (apply != nullptr) {
        apply(context);
    }
    for (DISCEndpointBusEntry *e : b.entries) {
        if (e == entry || (owner != nullptr && e->owner == owner)) {
            if (e->refresh != nullptr) {
                e->refresh(e->endpoint);
            }
            pairAll(b.entries, e, true);
        }
    }
}

void DISCEndpointBus_forEach(DDS_Long domainId, bool writers, const std::function<bool(void *endpoint)> &visit) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    for (DISCEndpointBusEntry *entry : b.entries) {
        if (entry->domainId == domainId && entry->isWriter == writers && !visit(entry->endpoint)) {
            return;
        }
    }
}
