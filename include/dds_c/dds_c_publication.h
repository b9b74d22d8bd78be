/* Publication: the QoS values of publishers and data writers. */
#ifndef dds_c_publication_h
#define dds_c_publication_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_availability.h"
#include "dds_c/dds_c_qos_config.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_protocol.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_representation.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

/* ---- Publisher QoS ---------------------------------------------------------------- */

/* The policies of a publisher. The value owns the partition names, the
 * group-data octets, the asynchronous publisher's CPU lists and the two
 * names. */
typedef struct DDS_PublisherQos {
    DDS_PresentationQosPolicy presentation;
    DDS_PartitionQosPolicy partition;
    DDS_GroupDataQosPolicy group_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_AsynchronousPublisherQosPolicy asynchronous_publisher;
    DDS_PublisherProtocolQosPolicy protocol;
    /* The level of the publisher's exclusive area; -1 selects 30. Not a
     * policy: copied, but neither compared nor saved. */
    DDS_Long exclusive_area_level;
    DDS_EntityNameQosPolicy publisher_name;
} DDS_PublisherQos;

/* The initial value; recognised by address where a publisher QoS is taken:
 * the participant's default publisher QoS applies. */
extern DDS_C_API const DDS_PublisherQos DDS_PUBLISHER_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_PublisherQos *const DDS_PUBLISHER_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_PublisherQos)
/* Prints at the local-status level, after a header with the publisher's
 * names. */
DDS_C_API DDS_ReturnCode_t DDS_PublisherQos_log(const DDS_PublisherQos *self);

/* ---- DataWriter QoS --------------------------------------------------------------- */

/* The policies of a data writer, in the order its XML element lists them.
 * The value owns every buffer its policies point to, except the builtin
 * flow-controller and filter names (recognised by address) and the type
 * support's plugin_data. */
typedef struct DDS_DataWriterQos {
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
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_OwnershipStrengthQosPolicy ownership_strength;
    DDS_WriterDataLifecycleQosPolicy writer_data_lifecycle;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTagQosPolicy data_tags;
    DDS_DataWriterResourceLimitsQosPolicy writer_resource_limits;
    DDS_DataWriterProtocolQosPolicy protocol;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_PublishModeQosPolicy publish_mode;
    DDS_PropertyQosPolicy property;
    DDS_ServiceQosPolicy service;
    DDS_BatchQosPolicy batch;
    DDS_MultiChannelQosPolicy multi_channel;
    DDS_AvailabilityQosPolicy availability;
    DDS_EntityNameQosPolicy publication_name;
    DDS_TopicQueryDispatchQosPolicy topic_query_dispatch;
    DDS_DataWriterTransferModeQosPolicy transfer_mode;
    DDS_TypeSupportQosPolicy type_support;
} DDS_DataWriterQos;

/* The writer defaults with every pointer NULL; recognised by address where
 * a writer QoS is taken: the publisher's default writer QoS applies. */
extern DDS_C_API const DDS_DataWriterQos DDS_DATAWRITER_QOS_DEFAULT;
/* The same contents; at writer creation, the publisher's default writer
 * QoS with the topic's QoS copied in. */
extern DDS_C_API const DDS_DataWriterQos DDS_DATAWRITER_QOS_USE_TOPIC_QOS;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_DataWriterQos *const DDS_DATAWRITER_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_DataWriterQos)
/* equals; report writes the first difference to the log. transfer_mode takes
 * no part in the comparison. */
DDS_C_API DDS_Boolean DDS_DataWriterQos_equals_w_params(const DDS_DataWriterQos *left,
                                                        const DDS_DataWriterQos *right, DDS_Boolean report);
/* Prints at the local-status level, after a header with the writer's
 * names. */
DDS_C_API DDS_ReturnCode_t DDS_DataWriterQos_log(const DDS_DataWriterQos *self);

/* Templates of the writer QoS checks. */
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_UNSUPPORTED_s;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_WITH_VALUES_sdssd;
extern DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_PROPERTY;

DDS_C_END_DECLS

#endif
