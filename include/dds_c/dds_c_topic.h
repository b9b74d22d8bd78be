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
typedef DDS_ReturnCode_t (*DDS_ContentFilterCompileFunction)(
    void *filter_data, void **compiled_out, const char *expression, const DDS_StringSeq *parameters,
    const DDS_TypeCode *type_code, const char *type_class_name, void *old_compiled);
/* Expression property of a writer-side compile: two flags the filter sets. */
typedef struct DDS_ExpressionProperty {
    DDS_Boolean key_only_filter;
    DDS_Boolean writer_side_filter_optimization;
} DDS_ExpressionProperty;
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterCompileFunction)(
    void *filter_data, void *writer_filter_data, DDS_ExpressionProperty *property, const char *expression,
    const DDS_StringSeq *parameters, const DDS_TypeCode *type_code, const char *type_class_name,
    const DDS_Cookie_t *cookie);
typedef DDS_Boolean (*DDS_ContentFilterEvaluateFunction)(
    void *filter_data, void *compiled, const void *sample, const struct DDS_FilterSampleInfo *sample_info);
typedef struct DDS_CookieSeq *(*DDS_ContentFilterWriterEvaluateFunction)(
    void *filter_data, void *writer_filter_data, const void *sample, const struct DDS_FilterSampleInfo *sample_info);
typedef void (*DDS_ContentFilterFinalizeFunction)(void *filter_data, void *compiled);
typedef void (*DDS_ContentFilterWriterFinalizeFunction)(
    void *filter_data, void *writer_filter_data, const DDS_Cookie_t *cookie);
typedef DDS_ReturnCode_t (*DDS_ContentFilterWriterAttachFunction)(
    void *filter_data, void **writer_filter_data, void *reader_allocation);
typedef void (*DDS_ContentFilterWriterDetachFunction)(void *filter_data, void *writer_filter_data);
typedef void (*DDS_ContentFilterWriterReturnLoanFunction)(
    void *filter_data, void *writer_filter_data, struct DDS_CookieSeq *cookies);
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
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilter(
    DDS_DomainParticipant *self, const char *filter_name, const DDS_ContentFilter *contentFilter);
/* The filter_data of the class registered under filter_name, or NULL. */
DDS_C_API void *DDS_DomainParticipant_lookup_contentfilter(DDS_DomainParticipant *self, const char *filter_name);
/* BAD_PARAMETER for a builtin class or a name not registered;
 * PRECONDITION_NOT_MET while content-filtered topics or writers use it. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(
    DDS_DomainParticipant *self, const char *filter_name);
/* The registered class names, builtin ones included. A sequence that owns
 * its buffer receives copies and grows to hold them all. A loaned one
 * receives up to its maximum names, which belong to the participant and
 * stay valid while their class is registered; its length becomes the
 * number filled, and OUT_OF_RESOURCES tells that more were registered. */
DDS_C_API DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(
    DDS_DomainParticipant *self, DDS_StringSeq *filter_names);

/* The registration below the participant's operations: evaluate_on_serialized,
 * writer_evaluate_on_serialized and query may be NULL. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_register_filter(
    DDS_DomainParticipant *participant, const char *class_name, const DDS_ContentFilter *filter,
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized,
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized,
    DDS_ContentFilterQueryFunction query, DDS_Boolean builtin);
/* On success the class's filter_data goes to *filter_data_out when given. */
DDS_C_API DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(
    DDS_DomainParticipant *participant, const char *class_name, void **filter_data_out);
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
