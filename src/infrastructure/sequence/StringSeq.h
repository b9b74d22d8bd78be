#pragma once

#include "dds_c/dds_c_sequence.h"

// Element reader of the sorted-set search: element index of the
// DDS_StringSeq at sequence (the second argument is ignored).
const void *DDS_StringSeq_getElementFromStringSeq(const void *sequence, const void *ignored, DDS_Long index);
