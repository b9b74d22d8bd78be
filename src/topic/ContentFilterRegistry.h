// The participant's content-filter registry: the registered copy of each
// filter class, the wrappers through which the core reaches it, and the
// builtin classes every participant registers while it is created.
#pragma once

#include "core/pres/topic/ContentFilterType.h"
#include "dds_c/dds_c_topic.h"
#include "src/sqlfilter/ContentFilterInternal.h"

struct REDAWorker;

// Which builtin filter classes a participant registered.
struct DDS_ContentFilterRegistry {
    DDS_Long sql_filter_registered;
    DDS_Long stringmatch_filter_registered;
    DDS_Long priority_filter_registered;
    DDS_Long sync_filter_registered;
};

// The wrappers installed in the core record; internal is the
// DDS_ContentFilterInternal.
void *DDS_ContentFilter_compile_wrapperI(void *ignored, void *internal, const char *expression,
                                         const char *const *parameters, DDS_Long parameterCount, const void *typeCode,
                                         const char *typeClassName, void *oldCompiled, DDS_Long *status);
void DDS_ContentFilter_writer_compile_wrapperI(void *internal, void *writerFilterData, DDS_Long *property,
                                               const char *expression, const char *parameterBlock,
                                               DDS_Long parameterCount, const void *typeCode, const char *typeClassName,
                                               const DDS_Octet *cookie, DDS_Long *status);
int DDS_ContentFilter_evaluate_wrapperI(void *ignored, void *internal, void *compiled, const void *sample,
                                        const PRESFilterSampleInfo *info);
int DDS_ContentFilter_evaluate_on_serialize_wrapperI(void *ignored, void *internal, void *compiled,
                                                     const void *serializedSample, const PRESFilterSampleInfo *info);
void *DDS_ContentFilter_writer_evaluate_wrapperI(void *internal, void *writerFilterData, const void *sample,
                                                 const PRESFilterSampleInfo *info, int serialized);
int DDS_ContentFilter_query_wrapperI(void *ignored, void *internal, void *compiled);
void DDS_ContentFilter_finalize_wrapperI(void *ignored, void *internal, void *compiled);
void DDS_ContentFilter_writer_finalize_wrapperI(void *internal, void *writerFilterData, const DDS_Octet *cookie);
void *DDS_ContentFilter_writer_attach_wrapperI(void *internal, const void *readerAllocation, DDS_Long *error);
void DDS_ContentFilter_writer_detach_wrapperI(void *internal, void *writerFilterData);
void DDS_ContentFilter_writer_return_loan_wrapperI(void *internal, void *writerFilterData, void *cookies);

// register_contentfilter with the library's extra words and builtin flag.
DDS_ReturnCode_t DDS_DomainParticipant_register_contentfilterI(
    DDS_DomainParticipant *self, const char *filter_name, const DDS_ContentFilter *contentFilter,
    DDS_ContentFilterEvaluateFunction evaluate_on_serialized,
    DDS_ContentFilterWriterEvaluateFunction writer_evaluate_on_serialized, DDS_ContentFilterQueryFunction query,
    DDS_Boolean builtin);
DDS_ReturnCode_t DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *self);
DDS_ReturnCode_t DDS_DomainParticipant_register_sync_filterI(DDS_DomainParticipant *self, REDAWorker *worker);

// Participant creation: makes the registry and registers the four builtin
// classes, in order; false (logged) on the first failure, which fails the
// creation.
bool DDS_DomainParticipant_register_builtin_filtersI(DDS_DomainParticipant *self, REDAWorker *worker);
// Participant destruction: unregisters the application's classes, then the
// builtin ones registered, freeing their filter data, and drops the registry.
void DDS_DomainParticipant_finalize_contentfiltersI(DDS_DomainParticipant *self, REDAWorker *worker);
// For content-filtered topics: the class registered under name with one
// more user (NULL, not logged: no such class); release gives that use back.
DDS_ContentFilterInternal *DDS_DomainParticipant_acquire_contentfilterI(DDS_DomainParticipant *self, const char *name);
void DDS_DomainParticipant_release_contentfilterI(DDS_DomainParticipant *self, const char *name);
