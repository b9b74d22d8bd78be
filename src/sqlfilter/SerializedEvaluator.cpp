// The SQL filter on samples held only in serialized form: the sample is
// deserialized with the interpreter's programs of the filter's type into a
// sample of its own, the program runs on that, and the sample is released.
// Each evaluation has its own sample, so evaluations on serialized samples
// may run from several threads at once like the in-memory ones; the
// caller's stream is read through a copy and stays as it was given.
#include <cstddef>
#include <new>

#include "core/osapi/Heap.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "src/runtime/Arguments.h"

namespace {

const char *const METHOD_NAME = "DDS_SqlFilter_evaluateOnSerialized";

// A sample of the filter's type: initialized storage, finalized and freed
// on every path out.
class ScratchSample {
public:
    explicit ScratchSample(const OVXXCdrInterpreterPrograms *programs) : programs_(programs) {
        const std::size_t size = OVXXCdrInterpreterPrograms_getSampleSize(programs);
        if (size == 0) {
            return;
        }
        storage_ = OVXOsapiHeap_allocateArray<std::max_align_t>(
            (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), "DDS_SqlFilterSample");
        if (storage_ != nullptr && !OVXXCdrSample_initialize(programs, storage_)) {
            OVXOsapiHeap_freeArray(storage_);
            storage_ = nullptr;
        }
    }
    ~ScratchSample() {
        if (storage_ != nullptr) {
            OVXXCdrSample_finalize(programs_, storage_);
            OVXOsapiHeap_freeArray(storage_);
        }
    }
    ScratchSample(const ScratchSample &) = delete;
    ScratchSample &operator=(const ScratchSample &) = delete;

    void *get() const { return storage_; }

private:
    const OVXXCdrInterpreterPrograms *programs_;
    std::max_align_t *storage_ = nullptr;
};

}  // namespace

DDS_Boolean DDS_SqlFilter_runDeserializedI(const DDS_SqlFilterCompiledData *compiled, const OVXCdrStream &stream,
                                           const DDS_FilterSampleInfo *info) {
    try {
        ScratchSample sample(compiled->programs);
        if (sample.get() == nullptr) {
            DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocate sample");
            return DDS_BOOLEAN_FALSE;
        }
        OVXCdrStream copy = stream;
        if (!OVXXCdrSample_deserializeFromStream(compiled->programs, sample.get(), copy, false)) {
            DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "deserialize sample");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_SqlFilter_runI(compiled, sample.get(), info);
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(METHOD_NAME, OVX_LOG_ANY_FAILURE_s, "allocate sample");
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_SqlFilter_evaluateOnSerializedI(const DDS_SqlFilterCompiledData *compiled, const OVXCdrStream *stream,
                                                const DDS_FilterSampleInfo *info) {
    if (compiled == nullptr || compiled->programs == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // A program that reads one GUID of the information only needs no sample.
    if (compiled->guid_only) {
        return DDS_SqlFilter_runI(compiled, nullptr, info);
    }
    if (DDS_Argument_isMissingI(stream, DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, "serialized_sample")) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_SqlFilter_runDeserializedI(compiled, *stream, info);
}

extern "C" DDS_C_API DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(void *filter_data, void *compiled,
                                                                    const void *serialized_sample,
                                                                    const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    return DDS_SqlFilter_evaluateOnSerializedI(static_cast<const DDS_SqlFilterCompiledData *>(compiled),
                                               static_cast<const OVXCdrStream *>(serialized_sample), sample_info);
}
