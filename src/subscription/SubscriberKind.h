// What the group operations shared with the publisher (src/domain/
// GroupContents.h) need of a subscriber.
#pragma once

#include "dds_c/dds_c_domain.h"
#include "src/subscription/reader/DataReaderImpl.h"
#include "src/subscription/SubscriberImpl.h"

// A compile-time adapter with no state of its own: aliases, constants and inline accessors through
// which a template written for groups reaches a subscriber's record and its readers.
struct DDS_SubscriberKindI {
    using Group = DDS_Subscriber;
    using Endpoint = DDS_DataReaderImpl;
    using CoreGroup = PRESPsReaderGroup;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_SUBSCRIPTION;
    static constexpr const char *kCode = "DR";
    // A member pointer, not a call: whoever uses it must supply the listener object.
    static constexpr auto kBeforeHook = &DDS_FactoryEntityListener::on_before_Subscriber_delete_contained_entities;
    static constexpr auto kAfterHook = &DDS_FactoryEntityListener::on_after_Subscriber_delete_contained_entities;
    // The null participant means that a live subscriber of whichever participant passes.
    static bool valid(const Group *g) { return DDS_Subscriber_is_validI(g, nullptr); }
    static bool enabled(const Group *g) { return g->_enabled; }
    static CoreGroup *core(const Group *g) { return g->_group; }
    // Hands out the bare list head, so the caller must hold the entity lock while walking the
    // readers.
    static Endpoint *first(Group *g) { return g->_readers; }
    static const char *nameOf(const Endpoint *e) { return e->_qos.subscription_name.name; }
    static bool endpointsDeletable(Group *g) { return DDS_Subscriber_readers_deletableI(g); }
    static bool deleteEndpoints(Group *g, REDAWorker *worker) { return DDS_Subscriber_delete_readersI(g, worker); }
};
