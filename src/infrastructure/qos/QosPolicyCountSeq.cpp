// Per-policy incompatibility counts and the conversions of the
// incompatible-QoS statuses to and from the core's records.
#include "src/infrastructure/qos/QosPolicyId.h"

// The generic implementation included below is a template made of macros: these names choose the
// element type, the sequence type and the export mark. They have to be defined before the include.
#define T DDS_QosPolicyCount
#define TSeq DDS_QosPolicyCountSeq
#define TSEQ_API DDS_C_API
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// The offered and requested statuses share one layout, as do their core
// records; one conversion serves both.
template <typename Status>
DDS_ReturnCode_t toCore(const Status *self, PRESIncompatibleQosStatus *out) {
    out->totalCount = self->total_count;
    out->totalCountChange = self->total_count_change;
    // The two layers number policies differently, so the id goes through a conversion here and
    // through the reverse one in fromCore.
    out->lastPolicyId = DDS_QosPolicyId_to_presentation_idI(self->last_policy_id);
    // Cleared first because the loop below fills only the slots of policies listed in the status;
    // the others would keep counts from an earlier use of out.
    for (PRESQosPolicyCount &slot : out->policies) {
        slot = {0, 0};
    }
    DDS_Long length = DDS_QosPolicyCountSeq_get_length(&self->policies);
    // Bounds how many elements are looked at. The place of an element in the record doesn't depend
    // on its position but on the slot looked up below.
    if (length > PRES_QOS_POLICY_COUNT_SLOTS) {
        length = PRES_QOS_POLICY_COUNT_SLOTS;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_QosPolicyCount *element = DDS_QosPolicyCountSeq_get_reference(&self->policies, i);
        const DDS_Long slot = DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(element->policy_id);
        // A negative index means the policy has no slot in the core's record, and its count is
        // left out without an error. If a policy is listed twice, the later element overwrites the
        // earlier one.
        if (slot >= 0) {
            out->policies[slot] = {element->policy_id, element->count};
        }
    }
    return DDS_RETCODE_OK;
}

// The totals and the last policy id are already stored when the sequence is converted, so on a
// failure code the status holds new totals beside an unreliable list.
template <typename Status>
DDS_ReturnCode_t fromCore(Status *self, const PRESIncompatibleQosStatus *in) {
    self->total_count = in->totalCount;
    self->total_count_change = in->totalCountChange;
    self->last_policy_id = DDS_QosPolicyId_from_presentation_idI(in->lastPolicyId);
    return DDS_QosPolicyCountSeq_from_presentation_sequence(&self->policies, in);
}

}  // namespace

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_to_presentation_status(const DDS_OfferedIncompatibleQosStatus *self,
                                                                         PRESOfferedIncompatibleQosStatus *out) {
    return toCore(self, out);
}

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_to_presentation_status(
    const DDS_RequestedIncompatibleQosStatus *self, PRESRequestedIncompatibleQosStatus *out) {
    return toCore(self, out);
}

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_from_presentation_status(DDS_OfferedIncompatibleQosStatus *self,
                                                                           const PRESOfferedIncompatibleQosStatus *in) {
    return fromCore(self, in);
}

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_from_presentation_status(
    DDS_RequestedIncompatibleQosStatus *self, const PRESRequestedIncompatibleQosStatus *in) {
    return fromCore(self, in);
}

extern "C" DDS_C_API DDS_ReturnCode_t
DDS_QosPolicyCountSeq_from_presentation_sequence(DDS_QosPolicyCountSeq *policies, const PRESIncompatibleQosStatus *in) {
    static const char *const METHOD_NAME = "DDS_QosPolicyCountSeq_from_presentation_sequence";
    if (policies == nullptr || in == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, policies == nullptr ? "self" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // With no incompatibility recorded the slots are not read.
    const bool recorded = in->lastPolicyId != 0;
    // An upper bound for the result: the sequence is first opened to one element per slot, filled
    // from the front and then cut to what was used.
    const DDS_Long n = recorded ? PRES_QOS_POLICY_COUNT_SLOTS : 0;
    // A buffer that is large enough is kept and only its length changes. If growing fails the
    // length stays below n, so the single check after this block catches a failure in either
    // branch.
    if (DDS_QosPolicyCountSeq_get_maximum(policies) < n) {
        if (DDS_QosPolicyCountSeq_set_maximum(policies, n)) {
            DDS_QosPolicyCountSeq_set_length(policies, DDS_QosPolicyCountSeq_get_maximum(policies));
        }
    } else {
        DDS_QosPolicyCountSeq_set_length(policies, n);
    }
    if (DDS_QosPolicyCountSeq_get_length(policies) != n) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unable to resize sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // j counts the elements written while k runs over the slots, which closes the gaps. Slot
    // counts 0, 2, 0, 5 give two elements, with counts 2 and 5, and j ends at 2.
    DDS_Long j = 0;
    for (DDS_Long k = 0; k < n; ++k) {
        const PRESQosPolicyCount &slot = in->policies[k];
        if (slot.count <= 0) {
            continue;
        }
        DDS_QosPolicyCount *element = DDS_QosPolicyCountSeq_get_reference(policies, j++);
        element->policy_id = DDS_QosPolicyId_from_presentation_idI(slot.policyId);
        element->count = slot.count;
    }
    // Drops the unused tail, which may hold old elements. With nothing recorded both n and j are 0
    // and the result is an empty sequence with an OK code.
    if (!DDS_QosPolicyCountSeq_set_length(policies, j)) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "unable to shrink sequence");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
