/* Topics: the QoS value of a topic, topic descriptions, the topic entity,
 * its listener and inconsistent-topic status, and topic sequences. */
#ifndef dds_c_topic_h
#define dds_c_topic_h

#include "dds_c/dds_c_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_entity.h"
#include "dds_c/generic/dds_c_sequence_TSeq.h"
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

/* ---- Topic descriptions ---------------------------------------------------------------- */

/* What a topic and a content-filtered topic have in common: the thing a
 * reader is created on. Narrow it back to the entity it belongs to. */
typedef struct DDS_TopicDescriptionImpl DDS_TopicDescription;

DDS_C_API const char *DDS_TopicDescription_get_name(DDS_TopicDescription *self);
/* A content-filtered topic reports its related topic's type name. */
DDS_C_API const char *DDS_TopicDescription_get_type_name(DDS_TopicDescription *self);
DDS_C_API DDS_DomainParticipant *DDS_TopicDescription_get_participant(DDS_TopicDescription *self);

/* ---- Inconsistent-topic status and topic listener ----------------------------------------- */

/* Another participant of the domain has a topic of this name with another
 * type. */
typedef struct DDS_InconsistentTopicStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
} DDS_InconsistentTopicStatus;

#define DDS_InconsistentTopicStatus_INITIALIZER {0, 0}

DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_initialize(DDS_InconsistentTopicStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(DDS_InconsistentTopicStatus *self);
DDS_C_API DDS_ReturnCode_t DDS_InconsistentTopicStatus_copy(DDS_InconsistentTopicStatus *self,
                                                            const DDS_InconsistentTopicStatus *source);
DDS_C_API DDS_Boolean DDS_InconsistentTopicStatus_equals(const DDS_InconsistentTopicStatus *left,
                                                         const DDS_InconsistentTopicStatus *right);

typedef void (*DDS_TopicListener_InconsistentTopicCallback)(void *listener_data, DDS_Topic *topic,
                                                             const DDS_InconsistentTopicStatus *status);

typedef struct DDS_TopicListener {
    void *listener_data;
    DDS_TopicListener_InconsistentTopicCallback on_inconsistent_topic;
} DDS_TopicListener;

#define DDS_TopicListener_INITIALIZER {NULL, NULL}

DDS_C_API void DDS_TopicListener_on_inconsistent_topic_noop(void *listener_data, DDS_Topic *topic,
                                                            const DDS_InconsistentTopicStatus *status);

/* ---- Topic ------------------------------------------------------------------------------ */

DDS_C_API DDS_Entity *DDS_Topic_as_entity(DDS_Topic *self);
DDS_C_API DDS_TopicDescription *DDS_Topic_as_topicdescription(DDS_Topic *self);
/* NULL for a description that is not a topic's. */
DDS_C_API DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *self);
DDS_C_API DDS_Topic *DDS_Topic_narrow_from_entity(DDS_Entity *self);
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_qos(DDS_Topic *self, DDS_TopicQos *qos);
/* Only the changeable policies may differ from the QoS in force
 * (topic_data, deadline, latency_budget, transport_priority, lifespan);
 * DDS_TOPIC_QOS_DEFAULT selects the participant's default. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_set_qos(DDS_Topic *self, const DDS_TopicQos *qos);
/* NULL listener removes it. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_set_listener(DDS_Topic *self, const DDS_TopicListener *listener,
                                                  DDS_StatusMask mask);
DDS_C_API DDS_TopicListener DDS_Topic_get_listener(DDS_Topic *self);
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_listenerX(DDS_Topic *self, DDS_TopicListener *listener);
/* Reads the status and resets its change count (and the status bit). */
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status(DDS_Topic *self,
                                                                    DDS_InconsistentTopicStatus *status);

/* ---- Sequences -------------------------------------------------------------------------- */

DDS_SEQUENCE_DECLARE(DDS_TopicSeq, DDS_Topic *, DDS_C_API)

DDS_C_END_DECLS

#endif
