// An entity QoS value on the stack that is initialized when made and
// finalized on every way out of its scope.
#pragma once

#include "dds_c/dds_c_types.h"

template <typename Qos, DDS_ReturnCode_t (*Initialize)(Qos *), DDS_ReturnCode_t (*Finalize)(Qos *)>
struct ScopedQos {
    Qos qos;
    ScopedQos() { Initialize(&qos); }
    ScopedQos(const ScopedQos &) = delete;
    ScopedQos &operator=(const ScopedQos &) = delete;
    ~ScopedQos() { Finalize(&qos); }
};
