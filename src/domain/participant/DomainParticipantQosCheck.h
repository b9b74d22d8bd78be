// The participant QoS check that may ask an existing participant.
#pragma once

#include "dds_c/dds_c_domain.h"

// The rules of a usable participant QoS, first broken rule first: OK,
// DDS_RETCODE_INCONSISTENT_POLICY or DDS_RETCODE_IMMUTABLE_POLICY.
// domainId -1: unknown. participant: NULL unless the QoS is to replace a
// participant's.
DDS_ReturnCode_t DDS_DomainParticipantQos_is_consistentI(const DDS_DomainParticipantQos *qos,
                                                         DDS_DomainParticipant *participant, DDS_Long domainId);
