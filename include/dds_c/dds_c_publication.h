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

DDS_C_END_DECLS

#endif
