// Setting and comparing CPU sets, bounded by the record's size.
#include "core/osapi/thread/CpuBitmap.h"

#include <cstring>

// Needed before the first set on a fresh record, because setting ORs into bits and increments
// count. Rotation and the carried word are zeroed too.
void OVXOsapiCpuBitmap_clear(OVXOsapiCpuBitmap *self) { std::memset(self, 0, sizeof(*self)); }

bool OVXOsapiCpuBitmap_set(OVXOsapiCpuBitmap *self, int cpu) {
    if (cpu < 0 || cpu >= OVX_OSAPI_CPU_BITMAP_MAX_CPUS) {
        return false;
    }
    // Keeps count to distinct CPUs: setting CPU 35 twice sets bit 3 of word 1 and counts once.
    if (!OVXOsapiCpuBitmap_isSet(self, cpu)) {
        self->bits[cpu / 32] |= 1u << (cpu % 32);
        ++self->count;
    }
    return true;
}

bool OVXOsapiCpuBitmap_isSet(const OVXOsapiCpuBitmap *self, int cpu) {
    // The range test comes first so that no word outside bits is read.
    return cpu >= 0 && cpu < OVX_OSAPI_CPU_BITMAP_MAX_CPUS && (self->bits[cpu / 32] & (1u << (cpu % 32))) != 0;
}

bool OVXOsapiCpuBitmap_equals(const OVXOsapiCpuBitmap *left, const OVXOsapiCpuBitmap *right) {
    return std::memcmp(left->bits, right->bits, sizeof(left->bits)) == 0 && left->count == right->count &&
           left->rotation == right->rotation && left->carried == right->carried;
}
