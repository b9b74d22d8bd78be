/* Topics: the QoS value of a topic, topic descriptions, the topic entity,
 * its listener and inconsistent-topic status, content filters,
 * content-filtered topics and topic sequences, and the participant's
 * operations on them (create, find, delete, default topic QoS, filter
 * classes). */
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
/* The type name that endpoints of the topic carry: the registered type
 * plug-in's own (for example "DDS::String" for the builtin string type,
 * whatever name it was registered under). NULL (logged) for NULL. */
DDS_C_API const char *DDS_TopicDescription_get_endpoint_type_name(DDS_TopicDescription *self);
DDS_C_API DDS_DomainParticipant *DDS_TopicDescription_get_participant(DDS_TopicDescription *self);
/* The topic a description stands on: the topic itself, or a
 * content-filtered topic's related topic. */
DDS_C_API DDS_Topic *DDS_TopicDescription_get_topic(DDS_TopicDescription *self);

/* ---- Inconsistent-topic status and topic listener ----------------------------------------- */

/* Another participant of the domain has a topic of this name with another
 * type. */
typedef struct DDS_InconsistentTopicStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
} DDS_InconsistentTopicStatus;

#define DDS_InconsistentTopicStatus_INITIALIZER \
    { 0, 0 }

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

#define DDS_TopicListener_INITIALIZER \
    { NULL, NULL }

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
/* set_qos with the topic QoS of a profile; the participant's defaults
 * resolve NULL names. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_set_qos_with_profile(DDS_Topic *self, const char *library_name,
                                                          const char *profile_name);
/* NULL listener removes it. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_set_listener(DDS_Topic *self, const DDS_TopicListener *listener,
                                                  DDS_StatusMask mask);
DDS_C_API DDS_TopicListener DDS_Topic_get_listener(DDS_Topic *self);
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_listenerX(DDS_Topic *self, DDS_TopicListener *listener);
/* Reads the status and resets its change count (and the status bit). */
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status(DDS_Topic *self,
                                                                   DDS_InconsistentTopicStatus *status);
/* The same; with clear_change false the change count and the status bit
 * stay for the next reader (monitoring reads so). */
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_inconsistent_topic_status_ex(DDS_Topic *self,
                                                                      DDS_InconsistentTopicStatus *status,
                                                                      DDS_Boolean clear_change);
/* Sets the status from outside (its status bit follows the change count);
 * DDS_RETCODE_ERROR on a topic that is not enabled. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_set_inconsistent_topic_statusT(DDS_Topic *self,
                                                                    const DDS_InconsistentTopicStatus *status);
/* Calls the listener that takes each status of mask (the topic's, else the
 * participant's) with the status as it stands. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_call_listenerT(DDS_Topic *self, DDS_StatusMask mask);
/* The topic's GUID as its builtin-topic key. */
DDS_C_API DDS_ReturnCode_t DDS_Topic_get_builtin_topic_key(DDS_Topic *self, DDS_BuiltinTopicKey_t *key);

/* ---- Sequences -------------------------------------------------------------------------- */

DDS_SEQUENCE_DECLARE(DDS_TopicSeq, DDS_Topic *, DDS_C_API)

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
                                                                                   DDS_Long index, const char *value);
DDS_C_API DDS_ReturnCode_t DDS_ContentFilteredTopic_remove_from_expression_parameter(DDS_ContentFilteredTopic *self,
                                                                                     DDS_Long index, const char *value);

DDS_C_API DDS_MultiTopic *DDS_MultiTopic_narrow(DDS_TopicDescription *self);
/* Multi-topics cannot be created (DDS_DomainParticipant_create_multitopic
 * always fails); these read and change one's expression and parameters. */
DDS_C_API const char *DDS_MultiTopic_get_subscription_expression(DDS_MultiTopic *self);
DDS_C_API DDS_ReturnCode_t DDS_MultiTopic_get_expression_parameters(DDS_MultiTopic *self, DDS_StringSeq *parameters);
DDS_C_API DDS_ReturnCode_t DDS_MultiTopic_set_expression_parameters(DDS_MultiTopic *self,
                                                                    const DDS_StringSeq *parameters);

DDS_SEQUENCE_DECLARE(DDS_ContentFilteredTopicSeq, DDS_ContentFilteredTopic *, DDS_C_API)

/* ---- A participant's topics and content-filtered topics ---------------------------------- */

/* Creates a topic of a registered type. Names are at most 255 characters;
 * the builtin topic names are reserved. A name already in use by a topic of
 * the participant is refused (NULL). qos DDS_TOPIC_QOS_DEFAULT: the
 * participant's default topic QoS. */
DDS_C_API DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                        const char *type_name, const struct DDS_TopicQos *qos,
                                                        const struct DDS_TopicListener *listener, DDS_StatusMask mask);
/* The data representations (bit 0 XCDR, bit 2 XCDR2) the type of topic
 * allows, and whether it is a FlatData type (flat_data may be NULL). False
 * when its type is not registered. */
DDS_C_API DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(
    DDS_DomainParticipant *self, struct DDS_TopicDescriptionImpl *topic, DDS_UnsignedLong *mask,
    DDS_Boolean *flat_data);
/* DDS_RETCODE_PRECONDITION_NOT_MET for a topic of another participant or one
 * that content-filtered topics, writers or readers still use. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self, DDS_Topic *topic);
/* Waits up to timeout for a topic of that name to be created in this
 * participant; NULL when none came or the participant is not enabled. The
 * topic found is the one create_topic returned, deleted once. */
DDS_C_API DDS_Topic *DDS_DomainParticipant_find_topic(DDS_DomainParticipant *self, const char *topic_name,
                                                      const DDS_Duration_t *timeout);
/* The topic of that name, created (not enabled) with the default topic QoS
 * when there is none; concurrent callers get one topic. *created (may be
 * NULL) tells whether this call made it, *needs_enable (may be NULL)
 * whether the caller should enable it. NULL on failure. */
DDS_C_API DDS_Topic *DDS_DomainParticipant_check_and_create_topic_if_no_existI(DDS_DomainParticipant *self,
                                                                               DDS_Boolean *created,
                                                                               DDS_Boolean *needs_enable,
                                                                               const char *topic_name,
                                                                               const char *type_name);
/* How the security plug-ins protect a topic's data: 0 none, 1 sign,
 * 2 encrypt. Without security plug-ins always 0. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_topic_data_protection_kindI(DDS_DomainParticipant *self,
                                                                                 DDS_Long *protection_kind,
                                                                                 const char *topic_name);
/* type_name NULL: any type. */
DDS_C_API DDS_Topic *DDS_DomainParticipant_find_topic_w_type_name(DDS_DomainParticipant *self, const char *topic_name,
                                                                  const char *type_name, const DDS_Duration_t *timeout);
/* A content-filtered topic of that name wins over a topic of that name. */
DDS_C_API struct DDS_TopicDescriptionImpl *DDS_DomainParticipant_lookup_topicdescription(DDS_DomainParticipant *self,
                                                                                         const char *topic_name);
/* An owned sequence grows to the count; a loaned one is filled to its
 * maximum and answers DDS_RETCODE_OUT_OF_RESOURCES when topics remain. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self, struct DDS_TopicSeq *topics);

/* The QoS a topic made with DDS_TOPIC_QOS_DEFAULT takes. While the default
 * comes from a profile (set_default_topic_qos_with_profile, or the
 * documents' default profile), that profile is read again on every call:
 * the topic_qos whose topic_filter matches topic_name, else its topic_qos
 * without a filter (also for a NULL topic_name). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos(DDS_DomainParticipant *self,
                                                                       struct DDS_TopicQos *qos);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_default_topic_qos_w_topic_name(DDS_DomainParticipant *self,
                                                                                    struct DDS_TopicQos *qos,
                                                                                    const char *topic_name);
/* DDS_TOPIC_QOS_DEFAULT restores the initial default. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_set_default_topic_qos(DDS_DomainParticipant *self,
                                                                       const struct DDS_TopicQos *qos);

/* A content-filtered topic over related_topic (of this participant) with
 * the class filter_name ("DDSSQL" without it). For "DDSSTRINGMATCH" the
 * expression "<member> MATCH <pattern>" and at most one parameter are
 * rewritten into "<member> MATCH %0" with one quoted, comma-separated list
 * of patterns. NULL (logged) when a name is missing or longer than 255
 * characters, the class is not registered, the expression does not compile,
 * or there are more than 100 parameters. */
DDS_C_API struct DDS_ContentFilteredTopicImpl *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
    const DDS_StringSeq *expression_parameters, const char *filter_name);
DDS_C_API struct DDS_ContentFilteredTopicImpl *DDS_DomainParticipant_create_contentfilteredtopic(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *related_topic, const char *filter_expression,
    const DDS_StringSeq *expression_parameters);
/* NULL: OK. Another participant's: DDS_RETCODE_PRECONDITION_NOT_MET, as for
 * topics. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(
    DDS_DomainParticipant *self, struct DDS_ContentFilteredTopicImpl *a_contentfilteredtopic);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_contentfilteredtopics(
    DDS_DomainParticipant *self, struct DDS_ContentFilteredTopicSeq *content_filtered_topics);

/* Multitopics are not supported: NULL, logged. */
DDS_C_API struct DDS_MultiTopicImpl *DDS_DomainParticipant_create_multitopic(
    DDS_DomainParticipant *self, const char *name, const char *type_name, const char *subscription_expression,
    const DDS_StringSeq *expression_parameters);
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_delete_multitopic(DDS_DomainParticipant *self,
                                                                   struct DDS_MultiTopicImpl *a_multitopic);

DDS_C_END_DECLS

/* ======================================================================
 * Content-filter classes and the participant's registry of them
 * ====================================================================== */

#include "dds_c/dds_c_infrastructure.h"
#include "dds_c/dds_c_typecode.h"

DDS_C_BEGIN_DECLS

struct DDS_CookieSeq;
/* What a filter learns of a sample besides its data (dds_c_sqlfilter.h). */
struct DDS_FilterSampleInfo;

/* Reader side. compile receives the expression and its parameters (lent
 * for the call) and the topic's type; it stores the new compiled data in
 * *compiled_out. old_compiled is the compiled data replaced (NULL at first). */
typedef DDS_ReturnCode_t (*DDS_ContentFilterCompileFunction)(void *filter_data, void **compiled_out,
                                                             const char *expression, const DDS_StringSeq *parameters,
                                                             const DDS_TypeCode *type_code, const char *type_class_name,
                                                             void *old_compiled);
/* Expression property of a writer-side compile: two flags the filter sets. */
typedef struct DDS_ExpressionProperty {
    DDS_Boolean key_only_filter;
    DDS_Boolean writer_side_filter_optimization;
} DDS_ExpressionProperty;
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterCompileFunction)(
    void *filter_data, void *writer_filter_data, DDS_ExpressionProperty *property, const char *expression,
    const DDS_StringSeq *parameters, const DDS_TypeCode *type_code, const char *type_class_name,
    const DDS_Cookie_t *cookie);
typedef DDS_Boolean (*DDS_ContentFilterEvaluateFunction)(void *filter_data, void *compiled, const void *sample,
                                                         const struct DDS_FilterSampleInfo *sample_info);
typedef struct DDS_CookieSeq *(*DDS_ContentFilterWriterEvaluateFunction)(
    void *filter_data, void *writer_filter_data, const void *sample, const struct DDS_FilterSampleInfo *sample_info);
typedef void (*DDS_ContentFilterFinalizeFunction)(void *filter_data, void *compiled);
typedef void (*DDS_ContentFilterWriterFinalizeFunction)(void *filter_data, void *writer_filter_data,
                                                        const DDS_Cookie_t *cookie);
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterAttachFunction)(void *filter_data, void **writer_filter_data,
                                                                  void *reader_allocation);
typedef void (*DDS_ContentFilterWriterDetachFunction)(void *filter_data, void *writer_filter_data);
typedef void (*DDS_ContentFilterWriterReturnLoanFunction)(void *filter_data, void *writer_filter_data,
                                                          struct DDS_CookieSeq *cookies);
typedef DDS_Boolean (*DDS_ContentFilterQueryFunction)(void *filter_data, void *compiled);

/* A filter class. compile and evaluate are mandatory. The writer side is
 * all or nothing: with writer_attach set, writer_detach, writer_compile,
 * writer_evaluate, writer_finalize and writer_return_loan must be set too;
 * without it, none of them. filter_data comes back as the first argument
 * of every call. */
typedef struct DDS_ContentFilter {
    DDS_ContentFilterCompileFunction compile;
    DDS_ContentFilterWriterCompileFunction writer_compile;
    DDS_ContentFilterEvaluateFunction evaluate;
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate;
    DDS_ContentFilterFinalizeFunction finalize;
    DDS_ContentFilterWriterFinalizeFunction writer_finalize;
    DDS_ContentFilterWriterAttachFunction writer_attach;
    DDS_ContentFilterWriterDetachFunction writer_detach;
    DDS_ContentFilterWriterReturnLoanFunction writer_return_loan;
    void *filter_data;
} DDS_ContentFilter;

#define DDS_CONTENT_FILTER_NAME_MAX_LENGTH 255

/* Registers filter under filter_name (1 to 255 characters) with the
 * participant. BAD_PARAMETER for a missing or malformed argument or a
 * filter without compile or evaluate or with a partial writer side;
 * PRECONDITION_NOT_MET when the name is registered already (the first
 * class stays). */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(DDS_DomainParticipant *self,
                                                                        const char *filter_name,
                                                                        const DDS_ContentFilter *contentFilter);
/* The filter_data of the class registered under filter_name, or NULL. */
DDS_C_API void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self, const char *filter_name);
/* BAD_PARAMETER for a builtin class or a name not registered;
 * PRECONDITION_NOT_MET while content-filtered topics or writers use it. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self,
                                                                          const char *filter_name);
/* The registered class names, builtin ones included. A sequence that owns
 * its buffer receives copies and grows to hold them all. A loaned one
 * receives up to its maximum names, which belong to the participant and
 * stay valid while their class is registered; its length becomes the
 * number filled, and OUT_OF_RESOURCES tells that more were registered. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self,
                                                                               DDS_StringSeq *filter_names);

/* The registration below the participant's operations: evaluate_on_serialized,
 * writer_evaluate_on_serialized and query may be NULL. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_register_filter(
    DDS_DomainParticipant *participant, const char *class_name, const DDS_ContentFilter *filter,
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized,
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized, DDS_ContentFilterQueryFunction query,
    DDS_Boolean builtin);
/* On success the class's filter_data goes to *filter_data_out when given. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant,
                                                               const char *class_name, void **filter_data_out);
/* TRUE for the names of the library's own classes. */
DDS_C_API DDS_Boolean DDS_ContentFilter_is_builtin(const char *class_name);
/* Frees *name_ref and sets it to NULL, unless it is one of the library's
 * own constant class names (compared by address). */
DDS_C_API void DDS_ContentFilter_free_filter_name(char **name_ref);

DDS_C_API void DDS_FilterSampleInfo_initialize(struct DDS_FilterSampleInfo *self);
DDS_C_API struct DDS_FilterSampleInfo *DDS_FilterSampleInfo_copy(struct DDS_FilterSampleInfo *self,
                                                                 const struct DDS_FilterSampleInfo *src);
DDS_C_API DDS_Boolean DDS_FilterSampleInfo_equals(const struct DDS_FilterSampleInfo *left,
                                                  const struct DDS_FilterSampleInfo *right);

DDS_C_END_DECLS

#endif
