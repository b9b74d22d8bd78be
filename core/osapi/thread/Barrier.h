// A reusable barrier: each round releases its threads once `count` of them
// have arrived.
#pragma once

#include <cstdint>

struct OVXOsapiBarrier;

// NULL for a count below 1 or an exhausted heap.
OVXOsapiBarrier *OVXOsapiBarrier_new(std::int32_t count);
void OVXOsapiBarrier_delete(OVXOsapiBarrier *self);

// Blocks until the round is complete; false for NULL.
bool OVXOsapiBarrier_wait(OVXOsapiBarrier *self);
