// Internal operations of the participant QoS value.
#pragma once

#include "dds_c/dds_c_domain.h"

// Fills an initialized value with the participant default, the system
// information properties included.
DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(DDS_DomainParticipantQos *self);
// Adds the seven "dds.sys_info." properties.
void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property);
// The rules of a usable participant QoS, first broken rule first: OK,
// DDS_RETCODE_INCONSISTENT_POLICY or DDS_RETCODE_IMMUTABLE_POLICY.
// domainId -1: unknown. participant: NULL unless the QoS is to replace a
// participant's.
DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const DDS_DomainParticipantQos *qos,
                                                         DDS_DomainParticipant *participant, DDS_Long domainId);
const DDS_DomainParticipantQos *DDS_DomainParticipantQos_get_print_all_sentinelI();
