// Sequence members of generated types, as the sample interpreter releases
// them.
#include "core/cdr/SampleAccessInfo.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_interpreter.h"
#include "dds_c/dds_c_log.h"
#include "dds_c/dds_c_sequence.h"
#include "dds_c/dds_c_typecode.h"

namespace {

// An optional member that is not a union case is held through a pointer to
// a separately allocated record; every other member lies in the sample.
bool isHeldByPointerI(const DDS_TypeCode_Member *member) {
    return member != nullptr && member->flags == DDS_TYPECODE_MEMBER_OPTIONAL && member->label_count == 0;
}

}  // namespace

// Every sequence record has one layout, so any member is released as a
// sequence of plain values would be: the buffer goes, no element hook runs.
extern "C" DDS_C_API void DDS_Sequence_finalize(void *sample, DDS_UnsignedLong member_offset,
                                                const struct OVXCdrTypeCodeMember *member) {
    if (sample == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_SEQUENCE, "DDS_ShortSeq_set_maximum", DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    char *place = static_cast<char *>(sample) + member_offset;
    if (!isHeldByPointerI(member)) {
        DDS_ShortSeq_set_maximum(reinterpret_cast<DDS_ShortSeq *>(place), 0);
        return;
    }
    auto **slot = reinterpret_cast<DDS_ShortSeq **>(place);
    if (*slot == nullptr) {
        return;
    }
    DDS_ShortSeq_set_maximum(*slot, 0);
    OVXOsapiHeap_freeStructure(*slot);
    *slot = nullptr;
}

extern "C" {
DDS_C_API OVXXCdrSampleAccessInfo DDS_g_sai_seq = {
    1,
    sizeof(DDS_ShortSeq),
    {0, 0, 0},
    0,
    reinterpret_cast<OVXXCdrSampleAccessFunction>(DDS_Sequence_get_member_value_pointer),
    reinterpret_cast<OVXXCdrSampleAccessFunction>(DDS_Sequence_set_member_element_count),
    nullptr,
    DDS_Sequence_finalize,
    nullptr};
}
