// The policies a live endpoint's history, write path and matching were
// built on: once the endpoint is enabled the core refuses a change of
// them, and the refusal names the first one that changed.
#pragma once

#include "dds_c/dds_c_infrastructure.h"

template <typename Qos>
const char *DDS_EndpointQos_changedFixedPolicyI(const Qos &kept, const Qos &next) {
    const auto sameDuration = [](const DDS_Duration_t &a, const DDS_Duration_t &b) {
        return a.sec == b.sec && a.nanosec == b.nanosec;
    };
    const struct {
        const char *name;
        bool changed;
    } rules[] = {
        {"durability", kept.durability.kind != next.durability.kind},
        {"reliability", kept.reliability.kind != next.reliability.kind},
        {"history", kept.history.kind != next.history.kind || kept.history.depth != next.history.depth},
        {"resource_limits",
         kept.resource_limits.max_samples != next.resource_limits.max_samples ||
             kept.resource_limits.max_instances != next.resource_limits.max_instances ||
             kept.resource_limits.max_samples_per_instance != next.resource_limits.max_samples_per_instance},
        {"ownership", kept.ownership.kind != next.ownership.kind},
        {"destination_order", kept.destination_order.kind != next.destination_order.kind},
    };
    for (const auto &rule : rules) {
        if (rule.changed) {
            return rule.name;
        }
    }
    // A writer's strength, liveliness and lifespan are read by its write path.
    if constexpr (requires { next.ownership_strength; }) {
        if (kept.ownership_strength.value != next.ownership_strength.value) {
            return "ownership_strength";
        }
        if (kept.liveliness.kind != next.liveliness.kind ||
            !sameDuration(kept.liveliness.lease_duration, next.liveliness.lease_duration)) {
            return "liveliness";
        }
        if (!sameDuration(kept.lifespan.duration, next.lifespan.duration)) {
            return "lifespan";
        }
    }
    return nullptr;
}
