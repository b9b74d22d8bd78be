// The set of CPUs a thread may run on, as thread creation takes it.
#pragma once

#include "dds_c/dds_c_types.h"

inline constexpr int OVX_OSAPI_CPU_BITMAP_MAX_CPUS = 1024;

struct OVXOsapiCpuBitmap {
    // CPU n is bit n mod 32 of word n / 32.
    DDS_UnsignedLong bits[OVX_OSAPI_CPU_BITMAP_MAX_CPUS / 32];
    // 0: no rotation; 1: CPUs handed out round robin.
    DDS_Long rotation;
    // Number of distinct CPUs set.
    DDS_Long count;
    // A word carried through unchanged (the thread settings' use counter).
    DDS_Long carried;
};

void OVXOsapiCpuBitmap_clear(OVXOsapiCpuBitmap *self);
// Sets a CPU's bit; false (nothing set) for a CPU outside the bitmap.
bool OVXOsapiCpuBitmap_set(OVXOsapiCpuBitmap *self, int cpu);
bool OVXOsapiCpuBitmap_isSet(const OVXOsapiCpuBitmap *self, int cpu);
// Same CPUs, rotation and carried word.
bool OVXOsapiCpuBitmap_equals(const OVXOsapiCpuBitmap *left, const OVXOsapiCpuBitmap *right);
