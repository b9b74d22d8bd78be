// Callbacks through which a multi-channel writer evaluates and releases the
// compiled SQL and priority filters of its channels. The core calls them
// on its writer threads, once per sample and channel; they keep no state.
// The core's filter sample information has the layout of
// DDS_FilterSampleInfo; when it is absent the defaults are used.
#pragma once

#include "dds_c/dds_c_sqlfilter.h"

// 1 when the sample passes the channel's compiled SQL filter, else 0.
int DDS_MultiChannelFilter_SQL_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                 const void *sample, const DDS_FilterSampleInfo *core_info);
// The same for a sample held only in serialized form: serialized_sample is
// the core's CDR stream positioned at the sample's data. filter_data is
// passed through.
int DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                              const void *serialized_sample,
                                                              const DDS_FilterSampleInfo *core_info);
void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled);

// 1 when the sample's priority passes the channel's priority expression;
// the sample itself is not read, so it serves serialized samples too.
int DDS_MultiChannelFilter_PRI_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                 const void *sample, const DDS_FilterSampleInfo *core_info);
void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled);
