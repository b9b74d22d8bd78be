// Filling a caller's sequence with a list the library made (entity
// references, instance handles): one rule for every listing operation.
#pragma once

#include <type_traits>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "dds_c/dds_c_log.h"

// The operations of one sequence type that filling needs.
template <typename Seq, typename T>
struct DDS_SequenceFillOpsI {
    DDS_Boolean (*hasOwnership)(const Seq *);
    DDS_Long (*getMaximum)(const Seq *);
    DDS_Boolean (*setMaximum)(Seq *, DDS_Long);
    DDS_Long (*getLength)(const Seq *);
    DDS_Boolean (*setLength)(Seq *, DDS_Long);
    T *(*getReference)(const Seq *, DDS_Long);
};
#define DDS_SEQUENCE_FILL_OPS(SEQ_)                                                                         \
    DDS_SequenceFillOpsI<SEQ_, std::remove_pointer_t<decltype(SEQ_##_get_reference(nullptr, 0))>> {         \
        SEQ_##_has_ownership, SEQ_##_get_maximum, SEQ_##_set_maximum, SEQ_##_get_length, SEQ_##_set_length, \
            SEQ_##_get_reference                                                                            \
    }

// Fills seq with items: an owning sequence grows to hold them, a loaned
// one that is too short keeps the first ones and gives OUT_OF_RESOURCES (a
// warning); inconsistent is the error an owning sequence that still runs
// out reports. What was filled stays on every failure.
template <typename Seq, typename T>
DDS_ReturnCode_t DDS_Sequence_fillI(Seq *seq, const DDS_SequenceFillOpsI<Seq, T> &ops, const std::vector<T> &items,
                                    DDS_UnsignedLong submodule, const char *inconsistent, const char *method) {
    const DDS_Long count = static_cast<DDS_Long>(items.size());
    const bool owned = ops.hasOwnership(seq);
    if (owned && count > ops.getMaximum(seq) && !ops.setMaximum(seq, count)) {
        DDSLog_exception(submodule, method, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    if (!ops.setLength(seq, 0)) {
        DDSLog_exception(submodule, method, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (const T &item : items) {
        const DDS_Long length = ops.getLength(seq);
        if (length == ops.getMaximum(seq)) {
            if (owned) {
                DDSLog_exception(submodule, method, OVX_LOG_ANY_FAILURE_s, inconsistent);
                return DDS_RETCODE_ERROR;
            }
            DDSLog_warn(submodule, method, OVX_LOG_ANY_FAILURE_s, "sequence out of space");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (!ops.setLength(seq, length + 1)) {
            DDSLog_exception(submodule, method, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        *ops.getReference(seq, length) = item;
    }
    return DDS_RETCODE_OK;
}
