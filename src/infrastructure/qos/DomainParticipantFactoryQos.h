// Internal operations of the factory QoS value.
#pragma once

#include "dds_c/dds_c_domain.h"

// Writes the defaults member by member into an initialized value.
void DDS_DomainParticipantFactoryQos_get_defaultI(DDS_DomainParticipantFactoryQos *self);
// The rules set_qos applies; the first broken one is logged.
DDS_Boolean DDS_DomainParticipantFactoryQos_is_consistentI(const DDS_DomainParticipantFactoryQos *self);
// Prints what differs from the defaults, after header when one is given.
DDS_ReturnCode_t DDS_DomainParticipantFactoryQos_printI(const DDS_DomainParticipantFactoryQos *self,
                                                        const char *header);
const DDS_DomainParticipantFactoryQos *DDS_DomainParticipantFactoryQos_get_print_all_sentinelI();
