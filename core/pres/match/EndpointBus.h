// The domain bus's endpoint half: the enabled endpoints of every
// participant of this process, by domain. Announcing an endpoint pairs it
// with every announced endpoint of the other kind in its domain, exactly as
// discovery from the wire would; unannouncing unpairs it. What a pair means
// (topic, type and QoS matching, links) is the pair function's.
//
// Locks: one process-wide leaf mutex, held while the pair function runs.
// The pair function may take endpoint leaf mutexes but never enters an
// exclusive area or calls a listener.
#pragma once

#include <functional>

#include "dds_c/dds_c_types.h"

// paired: true on announce, false on unannounce.
typedef void (*PRESEndpointBusPairFunction)(void *writer, void *reader, bool paired);

struct PRESEndpointBusEntry {
    DDS_Long domainId;
    // Endpoints pair only within one domain id and tag; NULL: no tag (the
    // same as the empty tag). Outlives the entry's announcement.
    const char *domainTag = nullptr;
    bool isWriter;
    void *endpoint;
    PRESEndpointBusPairFunction pair;
    // What the endpoint belongs to (its group), re-announced together.
    const void *owner;
    // Called (when set) under the bus's mutex on each entry re-announced,
    // before it is paired again: what the endpoint tells the others follows
    // the change that made it re-announce. Takes no lock but leaf mutexes
    // of the endpoint's own.
    void (*refresh)(void *endpoint);
    // The endpoint's topic name (NULL: none), unchanged while announced:
    // the entries of one topic are found without a walk of all.
    const char *topicName = nullptr;
    // The bus's links while announced (its own): the bus keeps its entries
    // in lists through them, so that announcing allocates nothing and
    // cannot fail for want of memory.
    PRESEndpointBusEntry *busPrevious = nullptr;
    PRESEndpointBusEntry *busNext = nullptr;
    PRESEndpointBusEntry *topicPrevious = nullptr;
    PRESEndpointBusEntry *topicNext = nullptr;
    bool announced = false;
};

// Whether two domain tags (NULL: none, the same as the empty tag) are one.
bool PRESEndpointBus_sameDomainTag(const char *a, const char *b);

// The entry is kept (not copied) until unannounced. False when it is
// already announced; never fails otherwise (nothing is allocated).
bool PRESEndpointBus_announce(PRESEndpointBusEntry *entry);
// False when it was not announced.
bool PRESEndpointBus_unannounce(PRESEndpointBusEntry *entry);

// A change of what matching reads: apply (when not NULL) runs with the
// bus's mutex held, so that no pairing sees the change half made; then the
// announced entry (when given) and every announced entry of owner (when
// not NULL) are refreshed and paired again (paired true) with each announced entry of the
// other kind in their domain.
void PRESEndpointBus_reannounce(const PRESEndpointBusEntry *entry, const void *owner, void (*apply)(void *context),
                                void *context);
// Calls visit with each announced endpoint of the domain and kind, under
// the bus's mutex, until visit answers false. visit may take endpoint leaf
// mutexes (the bus's comes first) but nothing else.
void PRESEndpointBus_forEach(DDS_Long domainId, bool writers, const std::function<bool(void *endpoint)> &visit);
// The same, of the announced endpoints of one topic alone (in the order
// they were announced).
void PRESEndpointBus_forEachOfTopic(DDS_Long domainId, bool writers, const char *topicName,
                                    const std::function<bool(void *endpoint)> &visit);
