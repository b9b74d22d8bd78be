// Internal operations of the participant QoS value.
#pragma once

#include "dds_c/dds_c_domain.h"

// Fills an initialized value with the participant default, the system
// information properties included.
DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(DDS_DomainParticipantQos *self);
// Adds the seven "dds.sys_info." properties.
void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property);
const DDS_DomainParticipantQos *DDS_DomainParticipantQos_get_print_all_sentinelI();
