// What the utility operations compute before they act, for their tests.
#pragma once

#include "dds_c/dds_c_time.h"

// The core time a sleep of duration lasts: an infinite duration (either
// part at its maximum) gives the core's infinite time, DDS_DURATION_AUTO
// {-1, 0} gives {-1, 0}, and any other adds the whole seconds of nanosec
// to sec and converts the rest into a fraction.
OVXNtpTime KLUV_Utility_sleepTimeI(const DDS_Duration_t &duration);
