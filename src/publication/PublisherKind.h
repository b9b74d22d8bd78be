// What the group operations shared with the subscriber (src/domain/
// GroupContents.h) need of a publisher.
#pragma once

#include "dds_c/dds_c_domain.h"
#include "src/publication/PublisherImpl.h"

// Gives the shared group templates a compile-time view of a publisher: its types, log constants,
// factory listener hooks and static accessors, with no state of its own.
struct DDS_PublisherKindI {
    using Group = DDS_Publisher;
    using Endpoint = DDS_DataWriter;
    using CoreGroup = PRESPsWriterGroup;
    static constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;
    static constexpr const char *kCode = "DW";
    static constexpr auto kBeforeHook = &DDS_FactoryEntityListener::on_before_Publisher_delete_contained_entities;
    static constexpr auto kAfterHook = &DDS_FactoryEntityListener::on_after_Publisher_delete_contained_entities;
    static bool valid(const Group *g) { return DDS_Publisher_is_validI(g); }
    static bool enabled(const Group *g) { return g->_enabled.load(); }
    static CoreGroup *core(const Group *g) { return g->_group; }
    // Head of the list that is guarded by the publisher's area, so a walk from here needs that
    // area held.
    static Endpoint *first(Group *g) { return g->_writers; }
    // Points into the writer's own QoS and is not a copy, so it must not outlive that string.
    static const char *nameOf(const Endpoint *e) { return e->_qos.publication_name.name; }
    static bool endpointsDeletable(Group *g) { return DDS_Publisher_writers_deletableI(g); }
    static bool deleteEndpoints(Group *g, REDAWorker *worker) { return DDS_Publisher_delete_writersI(g, worker); }
};
