// What a successful set_qos calls with the entity's QoS before and after
// it: each mutable policy that changed is pushed to the monitoring library
// as the event metric of the group that carries it. Nothing is compared
// while the monitoring host is off.
#pragma once

#include "dds_c/dds_c_domain.h"

void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_DataWriterQos &before,
                                    const DDS_DataWriterQos &after);
void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_DataReaderQos &before,
                                    const DDS_DataReaderQos &after);
void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_TopicQos &before, const DDS_TopicQos &after);
void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_PublisherQos &before,
                                    const DDS_PublisherQos &after);
void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_SubscriberQos &before,
                                    const DDS_SubscriberQos &after);
void DDS_Monitoring_pushQosChangesI(DDS_Entity *entity, const DDS_DomainParticipantQos &before,
                                    const DDS_DomainParticipantQos &after);
