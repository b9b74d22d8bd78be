// The sequences of GUIDs and of instance handles: plain values.
#include "dds_c/dds_c_guid.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// Gives the GUID sequence its element equality, taken from DDS_GUID_compare returning 0. Both
// sequences here treat their elements as plain values, and only the GUID sequence gets an equality
// function of its own.
DDS_Boolean guidEqualsI(const DDS_GUID_t *a, const DDS_GUID_t *b) {
    return DDS_GUID_compare(a, b) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // namespace

DDS_SEQUENCE_DEFINE(DDS_GUIDSeq, DDS_GUID_t, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE,
                    DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE_EQUALS(DDS_GUIDSeq, DDS_GUID_t, DDS_C_API, guidEqualsI)
DDS_SEQUENCE_DEFINE(DDS_InstanceHandleSeq, DDS_InstanceHandle_t, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
