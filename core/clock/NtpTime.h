// The core's NTP time (whole seconds and a fraction in units of 2^-32 s) and
// the exact integer conversions between fractions and nanoseconds. The
// record is public because the time conversions exported to applications
// take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dds_c/dds_c_time.h"

static_assert(sizeof(OVXNtpTime) == 16, "NTP time layout");
static_assert(offsetof(OVXNtpTime, sec) == 0 && offsetof(OVXNtpTime, frac) == 8, "NTP time layout");

// The integer part of 2^61 / 10^9.
inline constexpr std::uint64_t OVX_NTP_TIME_NSEC_MULTIPLIER = 2305843009u;
inline constexpr std::uint32_t OVX_NTP_TIME_NSEC_PER_SEC = 1000000000u;

// Fraction of ns nanoseconds: (ns * M) >> 29, low 32 bits. For ns below 10^9
// it is ns * 2^32 / 10^9 rounded down, or one less, and at most 0xfffffffb.
constexpr std::uint32_t OVXNtpTime_fractionFromNanosec(std::uint32_t ns) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(ns) * OVX_NTP_TIME_NSEC_MULTIPLIER) >> 29);
}

// Nanoseconds of a fraction: f * 2^29 / M rounded up, 0 to 10^9 (10^9 for
// fractions from 0xfffffffc up: the caller carries it into the seconds).
// Undoes OVXNtpTime_fractionFromNanosec for every ns below 10^9.
constexpr std::uint32_t OVXNtpTime_nanosecFromFraction(std::uint32_t f) {
    const std::uint64_t q = (static_cast<std::uint64_t>(f) << 29) / OVX_NTP_TIME_NSEC_MULTIPLIER;
    return static_cast<std::uint32_t>((f == 0 || f == OVX_NTP_TIME_NSEC_MULTIPLIER) ? q : q + 1);
}

// Nanoseconds of a time with seconds of at most OVX_NTP_TIME_SEC_MAX; the
// inverse of a conversion from whole nanoseconds through
// OVXNtpTime_fractionFromNanosec, so a timestamp keeps its exact value on the
// way through the wire. Every total of nanoseconds is taken through here.
constexpr std::int64_t OVXNtpTime_toNanosec(const OVXNtpTime &t) {
    return t.sec * static_cast<std::int64_t>(OVX_NTP_TIME_NSEC_PER_SEC) +
           static_cast<std::int64_t>(OVXNtpTime_nanosecFromFraction(t.frac));
}

constexpr bool OVXNtpTime_equal(const OVXNtpTime &a, const OVXNtpTime &b) { return a.sec == b.sec && a.frac == b.frac; }

inline constexpr OVXNtpTime OVX_NTP_TIME_INFINITE = {OVX_NTP_TIME_SEC_MAX, OVX_NTP_TIME_FRAC_MAX};
inline constexpr OVXNtpTime OVX_NTP_TIME_INVALID = {-1, OVX_NTP_TIME_FRAC_MAX};
inline constexpr OVXNtpTime OVX_NTP_TIME_AUTO = {-1, 0};
