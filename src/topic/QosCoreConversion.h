// The conversions of the small policies that topics and writers share, in
// the shapes the entity rows take (EntityPolicy::withCore): a policy to its
// place in a core record, and back.
#pragma once

#include "core/pres/qos/TopicQos.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_transport.h"
#include "src/infrastructure/sequence/OctetSeq.h"

namespace ddsqoscore {

// A policy whose one member is a duration, kept by the core as NTP time.
template <typename Policy, DDS_Duration_t Policy::*Member>
void durationToCore(const Policy *self, OVXNtpTime *core) {
    DDS_Duration_to_ntp_time(&(self->*Member), core);
}
template <typename Policy, DDS_Duration_t Policy::*Member>
void durationFromCore(Policy *self, const OVXNtpTime *core) {
    DDS_Duration_from_ntp_time(&(self->*Member), core);
}

// History kinds 0 and 1 reach the core unchanged; any other is refused.
DDS_ReturnCode_t historyToCore(const DDS_HistoryQosPolicy *self, PRESEndpointHistory *core);
DDS_ReturnCode_t historyFromCore(DDS_HistoryQosPolicy *self, const PRESEndpointHistory *core);
void resourceLimitsToCore(const DDS_ResourceLimitsQosPolicy *self, PRESEndpointResourceLimits *core);
void resourceLimitsFromCore(DDS_ResourceLimitsQosPolicy *self, const PRESEndpointResourceLimits *core);
void transportPriorityToCore(const DDS_TransportPriorityQosPolicy *self, DDS_Long *core);
void transportPriorityFromCore(DDS_TransportPriorityQosPolicy *self, const DDS_Long *core);
// The octets are lent: the core record points at the policy's buffer.
template <typename Policy>
void octetsToCore(const Policy *self, PRESSequenceOctet *core) {
    DDS_OctetSeq_to_presentation_sequenceI(&self->value, core);
}
// A record set up over the policy's own buffer (for a read-back) holds the
// octets in place already: only the length is taken.
template <typename Policy>
DDS_ReturnCode_t octetsFromCore(Policy *self, const PRESSequenceOctet *core) {
    if (core->buffer != nullptr && core->buffer == DDS_OctetSeq_get_contiguous_buffer(&self->value)) {
        return DDS_OctetSeq_set_length(&self->value, core->length) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    return DDS_OctetSeq_from_presentation_sequenceI(&self->value, core);
}
// The representation ids a topic or writer may carry: XCDR and XCDR2.
DDS_ReturnCode_t representationToCore(const DDS_DataRepresentationQosPolicy *self,
                                      PRESDataRepresentationQosPolicy *core);

}  // namespace ddsqoscore
