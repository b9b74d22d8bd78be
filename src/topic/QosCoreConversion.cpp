// The conversions to the core's records of the policies a topic, a writer
// and a reader share (history, resource limits, transport priority,
// representation), written once for the three entity QoS files.
#include "src/topic/QosCoreConversion.h"

#include "src/infrastructure/qos/QosPolicy.h"

namespace ddsqoscore {

namespace {
// The ids a topic or writer may carry: XCDR and XCDR2.
constexpr DDS_UnsignedLong kAllowedRepresentations =
    DDS_DATA_REPRESENTATION_MASK_XCDR | DDS_DATA_REPRESENTATION_MASK_XCDR2;
}  // namespace

DDS_ReturnCode_t historyToCore(const DDS_HistoryQosPolicy *self, PRESEndpointHistory *core) {
    // The depth is written before the kind is checked, so a refused call leaves the new depth
    // beside the old kind. A caller must drop the record unless the result is DDS_RETCODE_OK.
    core->depth = self->depth;
    if (self->kind != DDS_KEEP_LAST_HISTORY_QOS && self->kind != DDS_KEEP_ALL_HISTORY_QOS) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_HistoryQosPolicy_to_presentation_qos_policy",
                         DDS_LOG_SET_FAILURE_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    core->kind = self->kind;
    return DDS_RETCODE_OK;
}

// Mirrors historyToCore with the same check, so a kind the core holds outside the two known ones
// is reported instead of being cast into the policy; here too the depth has already been taken
// over.
DDS_ReturnCode_t historyFromCore(DDS_HistoryQosPolicy *self, const PRESEndpointHistory *core) {
    self->depth = core->depth;
    if (core->kind != DDS_KEEP_LAST_HISTORY_QOS && core->kind != DDS_KEEP_ALL_HISTORY_QOS) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, "DDS_HistoryQosPolicy_from_presentation_qos_policy",
                         DDS_LOG_GET_FAILURE_s, "history (unknown kind)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->kind = core->kind;
    return DDS_RETCODE_OK;
}

// The braces fill the record by position: the six values must stand in the order in which
// PRESEndpointResourceLimits declares its members. Since they are all plain numbers, a swapped
// pair could still compile. No range is checked here.
void resourceLimitsToCore(const DDS_ResourceLimitsQosPolicy *self, PRESEndpointResourceLimits *core) {
    *core = PRESEndpointResourceLimits{self->max_samples,     self->max_instances,     self->max_samples_per_instance,
                                       self->initial_samples, self->initial_instances, self->instance_hash_buckets};
}

// The reverse, again by position, this time in the member order of DDS_ResourceLimitsQosPolicy.
void resourceLimitsFromCore(DDS_ResourceLimitsQosPolicy *self, const PRESEndpointResourceLimits *core) {
    *self = DDS_ResourceLimitsQosPolicy{core->max_samples,     core->max_instances,     core->max_samples_per_instance,
                                        core->initial_samples, core->initial_instances, core->instance_hash_buckets};
}

void transportPriorityToCore(const DDS_TransportPriorityQosPolicy *self, DDS_Long *core) { *core = self->value; }

void transportPriorityFromCore(DDS_TransportPriorityQosPolicy *self, const DDS_Long *core) { self->value = *core; }

DDS_ReturnCode_t representationToCore(const DDS_DataRepresentationQosPolicy *self,
                                      PRESDataRepresentationQosPolicy *core) {
    // The code of the shared conversion is returned unchanged, so a refusal there reaches the
    // caller.
    return DDS_DataRepresentationQosPolicy_to_presentation_qos(self, core, kAllowedRepresentations);
}

}  // namespace ddsqoscore
