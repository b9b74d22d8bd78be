// Internal operations of the sample-info sequence.
#pragma once

#include "dds_c/dds_c_sample_info.h"

// copy_no_alloc for the library's own callers: src into self's existing
// buffer, never growing it.
DDS_Boolean DDS_SampleInfoSeq_copy_no_allocI(DDS_SampleInfoSeq *self, const DDS_SampleInfoSeq *src);
