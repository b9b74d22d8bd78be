// The core layer's octet sequence: a view of bytes that it does not own
// when it is filled from a DDS_OctetSeq. Plain C layout: core records embed
// it.
#pragma once

#include "dds_c/dds_c_types.h"

struct PRESSequenceOctet {
    DDS_Long maximum;  // capacity of the buffer in bytes
    DDS_Long length;   // number of valid bytes
    DDS_Octet *buffer;
};
