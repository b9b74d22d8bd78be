/* The participant QoS value and the factory's default participant QoS. */
#ifndef dds_c_domain_qos_h
#define dds_c_domain_qos_h

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_qos_limits.h"
#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_qos_publication.h"
#include "dds_c/dds_c_qos_transport.h"

DDS_C_BEGIN_DECLS

typedef struct DDS_DomainParticipantQos {
    DDS_UserDataQosPolicy user_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_WireProtocolQosPolicy wire_protocol;
    DDS_TransportBuiltinQosPolicy transport_builtin;
    DDS_TransportUnicastQosPolicy default_unicast;
    DDS_DiscoveryQosPolicy discovery;
    DDS_DomainParticipantResourceLimitsQosPolicy resource_limits;
    DDS_EventQosPolicy event;
    DDS_ReceiverPoolQosPolicy receiver_pool;
    DDS_DatabaseQosPolicy database;
    DDS_DiscoveryConfigQosPolicy discovery_config;
    DDS_PropertyQosPolicy property;
    DDS_EntityNameQosPolicy participant_name;
    DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    DDS_ServiceQosPolicy service;
    DDS_PartitionQosPolicy partition;
    DDS_UserObjectQosPolicy user_object;
    DDS_DomainParticipantProtocolQosPolicy protocol;
    DDS_TypeSupportQosPolicy type_support;
} DDS_DomainParticipantQos;

/* The initial value; recognised by address where a participant QoS is
 * taken: the factory's default participant QoS applies. Its discovery
 * configuration is filled only by DDS_DomainParticipantQos_initialize. */
extern DDS_C_API const DDS_DomainParticipantQos DDS_PARTICIPANT_QOS_DEFAULT;
/* As the base of to_string_w_params: no base, every policy written. */
extern DDS_C_API const DDS_DomainParticipantQos *const DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL;

DDS_QOS_VALUE_FAMILY(DDS_DomainParticipantQos)
/* Whether the QoS asks for the security plug-ins (it names a plug-in library
 * to load). */
DDS_C_API DDS_Boolean DDS_DomainParticipantQos_is_security_enabled(const DDS_DomainParticipantQos *self);
/* Prints at the local-status level, with the participant's names. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantQos_log(const DDS_DomainParticipantQos *self);

/* Copies the factory's default participant QoS into an initialized qos. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(
    DDS_DomainParticipantFactory *self, DDS_DomainParticipantQos *qos);
/* Checks and stores a new default; DDS_PARTICIPANT_QOS_DEFAULT restores the
 * built-in one. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(
    DDS_DomainParticipantFactory *self, const DDS_DomainParticipantQos *qos);

/* Answers NULL and logs that participant creation is not supported. */
DDS_C_API DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(
    DDS_DomainParticipantFactory *self, DDS_DomainId_t domain_id, const DDS_DomainParticipantQos *qos,
    const struct DDS_DomainParticipantListener *listener, DDS_StatusMask mask);

DDS_C_END_DECLS

#endif
