// The compilation of a multi-channel writer's channel expressions, and the
// callbacks through which the writer evaluates and releases the compiled
// SQL and priority filters of its channels. The core calls the callbacks on
// its writer threads, once per sample and channel; they keep no state.
#pragma once

#include "core/pres/qos/QosPolicyTransport.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c_sqlfilter.h"

struct REDAWorker;

// Compiles every channel's filter_expression of self with the filter class
// that self->filter_name names ("DDSSQL", "DDSSTRINGMATCH" or NULL: the SQL
// filter; "DDSPRIFLTR": the priority filter; any other name: the class
// registered with participant under it) against the type plug-in's type,
// and fills filter_policy from scratch: the class's callbacks and one entry
// per channel, in channel order (an empty expression compiles nothing).
// OK; BAD_PARAMETER for a missing argument or a channel without an
// expression; ERROR when the name is not registered, the entry array
// cannot be allocated or an expression does not compile. After a failure
// the policy holds what was compiled so far: PRESLocatorFilterPolicy_finalize
// releases it in every case. A registered class is kept in use (it cannot
// be unregistered) until then. topic is only checked.
DDS_ReturnCode_t DDS_MultiChannelQosPolicy_compile(DDS_DomainParticipant *participant, DDS_Topic *topic,
                                                   const PRESTypePlugin *type_plugin,
                                                   const DDS_MultiChannelQosPolicy *self,
                                                   PRESLocatorFilterPolicy *filter_policy, REDAWorker *worker);

// The filter's view of the core's sample information: the defaults when
// the core gives none (logged as a bad "other" parameter under method).
DDS_FilterSampleInfo DDS_FilterSampleInfo_from_presentationI(const PRESFilterSampleInfo *info, const char *method);

// 1 when the sample passes the channel's compiled SQL filter, else 0.
int DDS_MultiChannelFilter_SQL_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled, const void *sample,
                                                 const PRESFilterSampleInfo *core_info);
// The same for a sample held only in serialized form: serialized_sample is
// the core's CDR stream positioned at the sample's data. filter_data is
// passed through.
int DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                              const void *serialized_sample,
                                                              const PRESFilterSampleInfo *core_info);
void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled);

// 1 when the sample's priority passes the channel's priority expression;
// the sample itself is not read, so it serves serialized samples too.
int DDS_MultiChannelFilter_PRI_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled, const void *sample,
                                                 const PRESFilterSampleInfo *core_info);
void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled);
