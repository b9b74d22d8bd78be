// The SQL filter on dynamic-data samples. A filter compiled for the type of
// a dynamic-data type support is handed DDS_DynamicData handles (by readers,
// query conditions and writers of that type alike), never samples in the
// generated-type layout. The object's values have that layout, so the
// program runs on them directly; an object in CDR form is deserialized with
// the filter's programs first. An object of another type is rejected: the
// program's offsets mean nothing in it.
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

const char *const METHOD_NAME = "DDS_SqlFilter_evaluate";

// Whether the object holds a sample of the filter's type.
bool ofFilterType(const DDS_SqlFilterCompiledData *compiled, const DDS_DynamicData2 *object) {
    const OVXXCdrLayout *filterLayout = OVXXCdrInterpreterPrograms_getLayout(&compiled->dynamic_type->programs);
    // Objects of the type support share its layout; others (made from their
    // own copy of the type code) are compared by type.
    return object->layout == filterLayout || DDS_DynamicData2_sameTypeI(object->layout, filterLayout);
}

}  // namespace

DDS_Boolean DDS_SqlFilter_evaluateDynamicI(const DDS_SqlFilterCompiledData *compiled, const void *handle,
                                           const DDS_FilterSampleInfo *info) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(static_cast<const DDS_DynamicData *>(handle));
    // Without values every data member is missing; a program that reads
    // one GUID of the information only needs none.
    if (object == nullptr || object->layout == nullptr || compiled->guid_only) {
        return DDS_SqlFilter_runI(compiled, nullptr, info);
    }
    if (!ofFilterType(compiled, object)) {
        DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s,
                                   "the DynamicData sample is not of the filter's type");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DynamicData2_isCdrI(object)) {
        return DDS_SqlFilter_runI(compiled, object->values, info);
    }
    OVXCdrStream stream(object->cdrBuffer, object->cdrBufferLength, OVXCdrEncodingVersion::XCDR1, true);
    if (object->cdrBuffer == nullptr || !DDS_DynamicData2_readEncapsulationI(stream, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_SqlFilter_runDeserializedI(compiled, stream, info);
}
