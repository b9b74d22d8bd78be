#pragma once

#include "dds_c/dds_c_time.h"

// The one infinite test: seconds 0x7fffffff, or nanoseconds with the top bit
// ignored 0x7fffffff.
constexpr bool DDS_Duration_is_infiniteI(const DDS_Duration_t *self) {
    return self->sec == DDS_DURATION_INFINITE_SEC_VALUE ||
           (self->nanosec & 0x7fffffffu) == DDS_DURATION_INFINITE_NSEC_VALUE;
}
