/* Topics: the QoS value of a topic, topic descriptions, the topic entity,
 * its listener and inconsistent-topic status, content filters,
 * content-filtered topics and topic sequences. */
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
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_typecode.h"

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

/* ---- Content filters -------------------------------------------------------------------- */

struct DDS_FilterSampleInfo;
struct DDS_CookieSeq;
struct DDS_Cookie_t;

/* What writer_compile tells of an expression: it reads key members only;
 * every comparison tests the same GUID. */
typedef struct DDS_ExpressionProperty {
    DDS_Boolean key_only_filter;
    DDS_Boolean guid_only_filter;
} DDS_ExpressionProperty;

/* A content-filter class: compile and evaluate are mandatory; the writer
 * callbacks come all together or not at all. filter_data is handed back as
 * the first argument of every callback. compile owns old_compiled when it
 * is given one (the participant gives none and finalizes the data it
 * replaces itself). */
typedef struct DDS_ContentFilter {
    DDS_ReturnCode_t (*compile)(void *filter_data, void **new_compile_data, const char *expression,
                                const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                const char *type_class_name, void *old_compile_data);
    DDS_ReturnCode_t (*writer_compile)(void *filter_data, void *writer_filter_data,
                                       DDS_ExpressionProperty *property, const char *expression,
                                       const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                       const char *type_class_name, const struct DDS_Cookie_t *cookie);
    DDS_Boolean (*evaluate)(void *filter_data, void *compile_data, const void *sample,
                            const struct DDS_FilterSampleInfo *meta_data);
    struct DDS_CookieSeq *(*writer_evaluate)(void *filter_data, void *writer_filter_data, const void *sample,
                                             const struct DDS_FilterSampleInfo *meta_data);
    void (*finalize)(void *filter_data, void *compile_data);
    void (*writer_finalize)(void *filter_data, void *writer_filter_data, const struct DDS_Cookie_t *cookie);
    DDS_ReturnCode_t (*writer_attach)(void *filter_data, void **writer_filter_data, void *reserved);
    void (*writer_detach)(void *filter_data, void *writer_filter_data);
    void (*writer_return_loan)(void *filter_data, void *writer_filter_data, struct DDS_CookieSeq *cookies);
    void *filter_data;
} DDS_ContentFilter;

/* ---- Content-filtered topics and multitopics ------------------------------------------------- */

/* A named view of a related topic whose readers receive only the samples
 * that pass a filter: a filter class, an expression and 0 to 100
 * parameters. */
typedef struct DDS_ContentFilteredTopicImpl DDS_ContentFilteredTopic;
/* Multitopics are not supported: a participant never creates one. */
typedef struct DDS_MultiTopicImpl DDS_MultiTopic;

DDS_C_API DDS_TopicDescription *DDS_ContentFilteredTopic_as_topicdescription(DDS_ContentFilteredTopic *self);
DDS_C_API DDS_ContentFilteredTopic *DDS_ContentFilteredTopic_narrow(DDS_TopicDescription *self);
DDS_C_API const char *DDS_ContentFilteredTopic_get_filter_expression(DDS_ContentFilteredTopic *self);
DDS_C_API const char *DDS_ContentFilteredTopic_get_filter_class_name(DDS_ContentFilteredTopic *self);
DDS_C_API DDS_Topic *DDS_ContentFilteredTopic_get_related_topic(DDS_ContentFilteredTopic *self);
/* Copies the parameters in force into parameters (an owning sequence grows;
 * a loaned one receives the texts in its own strings, which must be large
 * enough). */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_get_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                              DDS_StringSeq *parameters);
/* Recompiles the filter with the new parameters (and expression); a refused
 * change leaves the content-filtered topic as it was. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression_parameters(DDS_ContentFilteredTopic *self,
                                                                              const DDS_StringSeq *parameters);
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_set_expression(DDS_ContentFilteredTopic *self,
                                                                   const char *expression,
                                                                   const DDS_StringSeq *parameters);

/* The parameter at index holds a comma-separated list, perhaps quoted
 * ('a,b'): append adds value as its last item; remove takes out the first
 * whole item equal to value (DDS_RETCODE_PRECONDITION_NOT_MET when there is
 * none). A NULL value changes nothing. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_append_to_expression_parameter(DDS_ContentFilteredTopic *self,
                                                                                   DDS_Long index,
                                                                                   const char *value);
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_remove_from_expression_parameter(
    DDS_ContentFilteredTopic *self, DDS_Long index, const char *value);

DDS_C_API DDS_MultiTopic *DDS_MultiTopic_narrow(DDS_TopicDescription *self);

DDS_SEQUENCE_DECLARE(DDS_ContentFilteredTopicSeq, DDS_ContentFilteredTopic *, DDS_C_API)

DDS_C_END_DECLS

#endif
