// Property-name validation of a participant's QoS, as every participant
// creation and QoS change runs it: the valid-name tables of the builtin
// transports are made once, so a call costs what its own properties cost.
#include <benchmark/benchmark.h>

#include "dds_c/dds_c.h"

static void ValidateParticipantPropertyNames(benchmark::State &state) {
    DDS_PropertyQosPolicy policy;
    DDS_PropertySeq_initialize(&policy.value);
    const char *const names[] = {"dds.clock.internal_clock", "dds.transport.UDPv4.builtin.parent.message_size_max",
                                 "dds.builtin_type.string.max_size", "dds.participant.cds_name"};
    for (long i = 0; i < state.range(0); ++i) {
        DDS_PropertyQosPolicyHelper_add_property(&policy, names[i % 4], "1", DDS_BOOLEAN_FALSE);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDS_PropertyQosPolicy_validate_property_names_per_entity(
            &policy, DDS_PROPERTY_ENTITY_KIND_PARTICIPANT, DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION));
    }
    DDS_PropertySeq_finalize(&policy.value);
}
BENCHMARK(ValidateParticipantPropertyNames)->Arg(1)->Arg(4);
