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

inline constexpr std::uint32_t OVX_NTP_TIME_NSEC_PER_SEC = 1000000000u;

// Fraction of ns nanoseconds: ns * 2^32 / 10^9 rounded up, low 32 bits. Other
// implementations put the same fraction on the wire (0.5 s is 0x80000000,
// 0.4 s is 1717986919), so an equal duration set on both sides compares
// equal; rounded down, a peer would read 0.5 s as 499999999 ns. For ns below
// 10^9 it is at most 0xfffffffc.
constexpr std::uint32_t OVXNtpTime_fractionFromNanosec(std::uint32_t ns) {
    return static_cast<std::uint32_t>(((static_cast<std::uint64_t>(ns) << 32) + (OVX_NTP_TIME_NSEC_PER_SEC - 1)) /
                                      OVX_NTP_TIME_NSEC_PER_SEC);
}

// Nanoseconds of a fraction: f * 10^9 / 2^32 rounded to the nearest, 0 to 10^9
// (10^9 for fractions from 0xfffffffe up: the caller carries it into the
// seconds). Undoes OVXNtpTime_fractionFromNanosec for every ns below 10^9,
// and gives the same nanoseconds for a fraction a sender rounded down or to
// the nearest (each lies within 0.24 ns of the exact value).
constexpr std::uint32_t OVXNtpTime_nanosecFromFraction(std::uint32_t f) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(f) * OVX_NTP_TIME_NSEC_PER_SEC + (1ull << 31)) >> 32);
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
