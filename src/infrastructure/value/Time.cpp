// Time values: order, conversions to NTP time and to whole units, which
// saturate rather than wrap, since a time may hold any 64-bit seconds.
#include <cstdint>
#include <limits>

#include "core/clock/NtpTime.h"
#include "dds_c/dds_c_time.h"

static_assert(sizeof(DDS_Time_t) == 16 && offsetof(DDS_Time_t, nanosec) == 8, "DDS_Time_t layout");

namespace {

constexpr DDS_LongLong kTimeMaxSec = std::numeric_limits<DDS_LongLong>::max();
constexpr DDS_LongLong kTotalMax = std::numeric_limits<DDS_LongLong>::max();
constexpr DDS_LongLong kTotalMin = std::numeric_limits<DDS_LongLong>::min();

// sec * unit + sub, saturating at the 64-bit limits.
DDS_LongLong saturatingTotal(DDS_LongLong sec, DDS_LongLong unit, DDS_LongLong sub) {
    if (sec > kTotalMax / unit) {
        return kTotalMax;
    }
    // Below this the product no longer fits: saturate instead of overflowing.
    if (sec < kTotalMin / unit) {
        return kTotalMin;
    }
    const DDS_LongLong a = sec * unit;
    if (a > kTotalMax - sub) {
        return kTotalMax;
    }
    return a + sub;
}

int order(auto left, auto right) { return left < right ? -1 : (left > right ? 1 : 0); }

}  // namespace

extern "C" {

const DDS_Time_t DDS_TIME_INVALID = {DDS_TIME_INVALID_SEC_VALUE, DDS_TIME_INVALID_NSEC_VALUE};
const DDS_LongLong DDS_TIME_INVALID_SEC = DDS_TIME_INVALID_SEC_VALUE;
const DDS_UnsignedLong DDS_TIME_INVALID_NSEC = DDS_TIME_INVALID_NSEC_VALUE;
const DDS_Time_t DDS_TIME_MAX = {kTimeMaxSec, 0xffffffffu};
const DDS_Time_t DDS_TIME_INFINITE = {kTimeMaxSec, 0xffffffffu};

DDS_C_API void DDS_Time_to_ntp_time(const DDS_Time_t *self, OVXNtpTime *ntp) {
    if (self->sec < 0) {
        *ntp = OVX_NTP_TIME_INVALID;
        return;
    }
    if (self->sec == DDS_TIME_MAX.sec && self->nanosec == DDS_TIME_MAX.nanosec) {
        *ntp = OVX_NTP_TIME_INFINITE;
        return;
    }
    // Whole seconds held in the nanoseconds are carried into the seconds,
    // as for durations, rather than wrapping the fraction.
    const DDS_LongLong carry = self->nanosec / OVX_NTP_TIME_NSEC_PER_SEC;
    if (self->sec > kTimeMaxSec - carry) {
        *ntp = OVX_NTP_TIME_INFINITE;
        return;
    }
    ntp->sec = self->sec + carry;
    ntp->frac = OVXNtpTime_fractionFromNanosec(self->nanosec % OVX_NTP_TIME_NSEC_PER_SEC);
}

DDS_C_API void DDS_Time_from_ntp_time(DDS_Time_t *self, const OVXNtpTime *ntp) {
    if (ntp == nullptr || ntp->sec > static_cast<DDS_LongLong>(0xfffffffe)) {
        *self = DDS_TIME_MAX;
        return;
    }
    if (ntp->sec == OVX_NTP_TIME_INVALID.sec && ntp->frac == OVX_NTP_TIME_INVALID.frac) {
        *self = DDS_TIME_INVALID;
        return;
    }
    self->sec = ntp->sec;
    self->nanosec = OVXNtpTime_nanosecFromFraction(ntp->frac);
    if (self->nanosec == OVX_NTP_TIME_NSEC_PER_SEC) {
        ++self->sec;
        self->nanosec = 0;
    }
}

DDS_C_API DDS_LongLong DDS_Time_to_millisecs(const DDS_Time_t *self) {
    return saturatingTotal(self->sec, 1000, self->nanosec / 1000000);
}

DDS_C_API DDS_LongLong DDS_Time_to_nanosecs(const DDS_Time_t *self) {
    return saturatingTotal(self->sec, OVX_NTP_TIME_NSEC_PER_SEC, self->nanosec);
}

DDS_C_API int DDS_Time_compare(const DDS_Time_t *left, const DDS_Time_t *right) {
    const int bySec = order(left->sec, right->sec);
    return bySec != 0 ? bySec : order(left->nanosec, right->nanosec);
}

}  // extern "C"
