// The core's sample-information record is the public DDS_SampleInfo (one
// layout for both sides). It holds no pointers: a copy is a plain
// assignment and finalizing releases nothing.
#pragma once

#include "dds_c/dds_c_sample_info.h"

inline bool PRESSampleInfo_copy(DDS_SampleInfo *dst, const DDS_SampleInfo *src) {
    if (dst == nullptr || src == nullptr) {
        return false;
    }
    *dst = *src;
    return true;
}

inline void PRESSampleInfo_finalize(DDS_SampleInfo *) {}
