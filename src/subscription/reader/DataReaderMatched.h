// What a reader announces beyond its core QoS, given to its core reader
// before the reader is enabled.
#pragma once

#include "src/subscription/reader/DataReaderImpl.h"

void DDS_DataReader_set_announcement_extrasI(DDS_DataReaderImpl *self);
