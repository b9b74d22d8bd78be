// Internal operations on QoS policy identifiers and the conversions of the
// incompatible-QoS statuses to and from the core's records.
#pragma once

#include "core/pres/Status.h"
#include "dds_c/dds_c_infrastructure.h"

// Dense index 0 to 63 of an identifier (33 unused), or -1.
DDS_Long DDS_QosPolicyId_to_index(DDS_QosPolicyId_t id);
// Identifier of a core policy id, or -1 (logged).
DDS_QosPolicyId_t DDS_QosPolicyId_from_presentation_idI(DDS_Long coreId);
// Core policy id of an identifier, or -1 (logged).
DDS_Long DDS_QosPolicyId_to_presentation_idI(DDS_QosPolicyId_t id);
// Slot 0 to 7 of the core record's per-policy counts, or -1 (logged).
DDS_Long DDS_QosPolicyCountSeq_PRESQosPolicyCount_indexI(DDS_QosPolicyId_t id);

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_to_presentation_status(const DDS_OfferedIncompatibleQosStatus *self,
                                                                         PRESOfferedIncompatibleQosStatus *out);
DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_to_presentation_status(
    const DDS_RequestedIncompatibleQosStatus *self, PRESRequestedIncompatibleQosStatus *out);
DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_from_presentation_status(DDS_OfferedIncompatibleQosStatus *self,
                                                                           const PRESOfferedIncompatibleQosStatus *in);
DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_from_presentation_status(
    DDS_RequestedIncompatibleQosStatus *self, const PRESRequestedIncompatibleQosStatus *in);
