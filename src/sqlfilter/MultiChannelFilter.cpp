// Multi-channel filter callbacks over the builtin SQL and priority filters.
#include "src/sqlfilter/MultiChannelFilter.h"

#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

// The information as the content-filter wrappers build it: the defaults,
// overwritten by the core's record when there is one.
DDS_FilterSampleInfo sampleInfo(const DDS_FilterSampleInfo *core_info, const char *method) {
    if (core_info == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_INFRASTRUCTURE, method, DDS_LOG_BAD_PARAMETER_s, "other");
        return DDS_FILTERSAMPLEINFO_DEFAULT;
    }
    return *core_info;
}

}  // namespace

int DDS_MultiChannelFilter_SQL_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                 const void *sample, const DDS_FilterSampleInfo *core_info) {
    (void)ignored;
    (void)filter_data;
    const DDS_FilterSampleInfo info = sampleInfo(core_info, "DDS_MultiChannelFilter_SQL_evaluate_wrapperI");
    return DDS_SqlFilter_evaluateI(static_cast<const DDS_SqlFilterCompiledData *>(compiled), sample, &info) ? 1 : 0;
}

int DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                              const void *serialized_sample,
                                                              const DDS_FilterSampleInfo *core_info) {
    (void)ignored;
    const DDS_FilterSampleInfo info =
        sampleInfo(core_info, "DDS_MultiChannelFilter_SQL_evaluate_on_serialize_wrapperI");
    return DDS_SqlFilter_evaluateOnSerialized(filter_data, compiled, serialized_sample, &info) ? 1 : 0;
}

void DDS_MultiChannelFilter_SQL_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled) {
    (void)ignored;
    (void)ignored_too;
    DDS_SqlFilter_freeCompiledI(static_cast<DDS_SqlFilterCompiledData *>(compiled));
}

int DDS_MultiChannelFilter_PRI_evaluate_wrapperI(void *ignored, void *filter_data, void *compiled,
                                                 const void *sample, const DDS_FilterSampleInfo *core_info) {
    (void)ignored;
    (void)filter_data;
    (void)sample;
    const DDS_FilterSampleInfo info = sampleInfo(core_info, "DDS_MultiChannelFilter_PRI_evaluate_wrapperI");
    if (compiled == nullptr) {
        return 0;
    }
    DDS_Long position = 0;
    return DDS_PriFilter_evaluateCompoundExpression(static_cast<const DDS_PriFilterProgram *>(compiled), &position,
                                                    info.priority)
               ? 1
               : 0;
}

void DDS_MultiChannelFilter_PRI_finalize_wrapperI(void *ignored, void *ignored_too, void *compiled) {
    (void)ignored;
    (void)ignored_too;
    DDS_PriFilter_finalize(nullptr, compiled);
}
