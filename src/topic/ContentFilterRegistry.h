// The participant's content-filter classes, keyed by name: what
// content-filtered topics look their class up in and compile through.
//
// Registration copies the application's filter into an internal record. A
// content-filtered topic holds a use of its class from creation to
// deletion; a class in use is not unregistered.
//
// Locks: the registry's mutex is a leaf lock, never held while a filter's
// callback runs.
#pragma once
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_topic.h"

struct DDS_ContentFilterInternal;

// Registers filter under class_name; the three serialized-sample and query
// operations are for builtin classes (NULL otherwise). Checks the filter's
// callbacks; DDS_RETCODE_PRECONDITION_NOT_MET for a name already taken.
DDS_ReturnCode_t DDS_ContentFilter_register_filter(DDS_DomainParticipant *participant, const char *class_name,
                                                   const DDS_ContentFilter *filter, void *evaluate_on_serialized,
                                                   void *writer_evaluate_on_serialized, void *query,
                                                   DDS_Boolean builtin);
// Hands the filter_data back through filter_data_out when given.
DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant, const char *class_name,
                                                     void **filter_data_out);
// The class of that name with one more use, or NULL; give it back with
// release.
DDS_ContentFilterInternal *DDS_DomainParticipant_acquire_contentfilterI(DDS_DomainParticipant *participant,
                                                                        const char *class_name);
void DDS_DomainParticipant_release_contentfilterI(DDS_DomainParticipant *participant,
                                                  DDS_ContentFilterInternal *filter);
// Forgets every class of the participant (at its destruction).
void DDS_DomainParticipant_unregister_all_contentfiltersI(DDS_DomainParticipant *participant);

// The class's compile: status 0 OK, 1 error, 2 invalid expression or
// parameters. The parameters are lent for the call.
void *DDS_ContentFilter_compile_wrapperI(void *ignored, DDS_ContentFilterInternal *internal, const char *expression,
                                         const char *const *parameters, DDS_Long parameter_count,
                                         const DDS_TypeCode *type_code, const char *type_class_name,
                                         void *old_compiled, DDS_Long *status);
void DDS_ContentFilter_finalize_wrapperI(void *ignored, DDS_ContentFilterInternal *internal, void *compiled);
