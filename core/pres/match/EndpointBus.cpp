// The in-process domain bus: endpoints of this process announced by
// domain, paired writer with reader as they come and go, and walked by
// domain, kind or topic.
#include "core/pres/match/EndpointBus.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>

#include "core/reda/LockOrder.h"

namespace {

// Entries hang in lists through their own links: the bus allocates
// nothing, so an announcement cannot fail for want of memory (an endpoint
// that said it was enabled would then never match).
using Link = PRESEndpointBusEntry *PRESEndpointBusEntry::*;

struct List {
    PRESEndpointBusEntry *head = nullptr;
    PRESEndpointBusEntry *tail = nullptr;
};

template <Link Previous, Link Next>
void append(List &list, PRESEndpointBusEntry *entry) {
    entry->*Previous = list.tail;
    entry->*Next = nullptr;
    (list.tail != nullptr ? list.tail->*Next : list.head) = entry;
    list.tail = entry;
}

template <Link Previous, Link Next>
void unlink(List &list, PRESEndpointBusEntry *entry) {
    (entry->*Previous != nullptr ? (entry->*Previous)->*Next : list.head) = entry->*Next;
    (entry->*Next != nullptr ? (entry->*Next)->*Previous : list.tail) = entry->*Previous;
    entry->*Previous = nullptr;
    entry->*Next = nullptr;
}

constexpr Link kBusPrevious = &PRESEndpointBusEntry::busPrevious;
constexpr Link kBusNext = &PRESEndpointBusEntry::busNext;
constexpr Link kTopicPrevious = &PRESEndpointBusEntry::topicPrevious;
constexpr Link kTopicNext = &PRESEndpointBusEntry::topicNext;

// Topics share buckets by the hash of their names; a walk of one topic
// skips the other names of its bucket.
constexpr std::size_t kTopicBuckets = 1024;

struct Bus {
    std::mutex mutex;
    // Guarded by mutex: the entries in the order announced, and again by
    // topic name (a remote endpoint weighs only those of its topic), each
    // bucket in the order announced.
    List entries;
    List topics[kTopicBuckets];
};

std::string_view topicOf(const PRESEndpointBusEntry *entry) {
    return entry->topicName != nullptr ? std::string_view(entry->topicName) : std::string_view();
}

List &bucketOf(Bus &b, std::string_view topic) {
    return b.topics[std::hash<std::string_view>()(topic) % kTopicBuckets];
}

void forget(Bus &b, PRESEndpointBusEntry *entry) {
    unlink<kBusPrevious, kBusNext>(b.entries, entry);
    unlink<kTopicPrevious, kTopicNext>(bucketOf(b, topicOf(entry)), entry);
    entry->announced = false;
}

// The domain and kind filter of the walks.
bool visitIn(PRESEndpointBusEntry *entry, DDS_Long domainId, bool writers,
             const std::function<bool(void *endpoint)> &visit) {
    return entry->domainId != domainId || entry->isWriter != writers || visit(entry->endpoint);
}

// Process-wide: the bus is what joins the participants of this process in
// a domain, so it belongs to none of them. Built in place and never
// destroyed: it lives as long as the process.
Bus &bus() {
    alignas(Bus) static unsigned char storage[sizeof(Bus)];
    static Bus *const b = new (storage) Bus();
    return *b;
}

bool sameDomain(const PRESEndpointBusEntry *a, const PRESEndpointBusEntry *b) {
    return a->domainId == b->domainId && PRESEndpointBus_sameDomainTag(a->domainTag, b->domainTag);
}

void pairAll(const Bus &b, PRESEndpointBusEntry *entry, bool paired) {
    for (PRESEndpointBusEntry *other = b.entries.head; other != nullptr; other = other->busNext) {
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
    if (entry->announced) {
        return false;
    }
    entry->announced = true;
    append<kBusPrevious, kBusNext>(b.entries, entry);
    append<kTopicPrevious, kTopicNext>(bucketOf(b, topicOf(entry)), entry);
    pairAll(b, entry, true);
    return true;
}

bool PRESEndpointBus_unannounce(PRESEndpointBusEntry *entry) {
    if (entry == nullptr) {
        return false;
    }
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (!entry->announced) {
        return false;
    }
    forget(b, entry);
    pairAll(b, entry, false);
    return true;
}

void PRESEndpointBus_reannounce(const PRESEndpointBusEntry *entry, const void *owner, void (*apply)(void *context),
                                void *context) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    if (apply != nullptr) {
        apply(context);
    }
    for (PRESEndpointBusEntry *e = b.entries.head; e != nullptr; e = e->busNext) {
        if (e == entry || (owner != nullptr && e->owner == owner)) {
            if (e->refresh != nullptr) {
                e->refresh(e->endpoint);
            }
            pairAll(b, e, true);
        }
    }
}

void PRESEndpointBus_forEach(DDS_Long domainId, bool writers, const std::function<bool(void *endpoint)> &visit) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    for (PRESEndpointBusEntry *entry = b.entries.head; entry != nullptr; entry = entry->busNext) {
        if (!visitIn(entry, domainId, writers, visit)) {
            return;
        }
    }
}

void PRESEndpointBus_forEachOfTopic(DDS_Long domainId, bool writers, const char *topicName,
                                    const std::function<bool(void *endpoint)> &visit) {
    Bus &b = bus();
    REDALeafLock lock(b.mutex);
    const std::string_view topic = topicName != nullptr ? std::string_view(topicName) : std::string_view();
    for (PRESEndpointBusEntry *entry = bucketOf(b, topic).head; entry != nullptr; entry = entry->topicNext) {
        if (topicOf(entry) == topic && !visitIn(entry, domainId, writers, visit)) {
            return;
        }
    }
}
