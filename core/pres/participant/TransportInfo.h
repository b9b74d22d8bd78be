// The core's transport-info list: the transports of a remote participant,
// written by the core into a buffer that the library lends it.
#pragma once

#include "dds_c/dds_c_types.h"

struct PRESTransportInfo {
    DDS_Long classId;
    DDS_Long messageSizeMax;
};

struct PRESTransportInfoList {
    DDS_Long maximum;
    DDS_Long length;
    PRESTransportInfo *buffer;
};
