/* Topics: the QoS value of a topic. */
#ifndef dds_c_topic_h
#define dds_c_topic_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

/* The policies of a topic, in the order its XML element lists them. The
 * value owns the topic-data octets, the representation ids and the
 * durability's storage file names. */
typedef struct DDS_TopicQos {
    DDS_TopicDataQosPolicy topic_data;
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_LifespanQosPolicy lifespan;
    DDS_OwnershipQosPolicy ownership;
    DDS_DataRepresentationQosPolicy representation;
    DDS_TopicProtocolQosPolicy protocol;
} DDS_TopicQos;

/* The initial value (best effort, keep last 1, no representation listed);
 * recognised by address where a topic QoS is taken: the participant's
 * default topic QoS applies. */
extern DDS_C_API const DDS_TopicQos DDS_TOPIC_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_TopicQos *const DDS_TOPIC_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_TopicQos)

DDS_C_END_DECLS

#endif
