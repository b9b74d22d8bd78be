// The sequence of sample infos: plain values, lent by a reader with a read
// token.
#include "dds_c/dds_c_sample_info.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

DDS_SEQUENCE_DEFINE(DDS_SampleInfoSeq, DDS_SampleInfo, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
