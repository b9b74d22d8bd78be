/*
 * Checks the arithmetic on times and durations: conversion to and from NTP form, where a second is
 * split into 2^32 fractions, then totals, ordering and XML output. Most tests walk a table of
 * inputs and expected results, and the conversion tables share one helper that relies on the
 * equality and stream operators defined here. Rounding is the main theme: going to NTP rounds up
 * and coming back rounds to the nearest nanosecond, so the pair loses nothing. The other theme is
 * special values, since infinite, invalid and automatic ones must survive or saturate and not be
 * treated as ordinary numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/XmlText.h"
#include "core/clock/NtpTime.h"
#include "dds_c/dds_c_time.h"

namespace {

// Largest 64-bit signed value, used both as an extreme number of seconds and as the result of
// totals that saturate.
constexpr DDS_LongLong kLLMax = std::numeric_limits<DDS_LongLong>::max();

}  // namespace

// Found by argument-dependent lookup, so at global scope.
static bool operator==(const OVXNtpTime &a, const OVXNtpTime &b) { return a.sec == b.sec && a.frac == b.frac; }
// Compares the raw fields without normalizing, so {1, 1000000000} and {2, 0} differ. A test
// therefore fails if a conversion forgets to carry.
static bool operator==(const DDS_Time_t &a, const DDS_Time_t &b) { return a.sec == b.sec && a.nanosec == b.nanosec; }
// Stricter than DDS_Duration_compare, which treats several field patterns as the same infinite
// value. Here the exact pattern has to match.
static bool operator==(const DDS_Duration_t &a, const DDS_Duration_t &b) {
    return a.sec == b.sec && a.nanosec == b.nanosec;
}
// The stream operators let a failed expectation print the values in readable form.
static std::ostream &operator<<(std::ostream &o, const OVXNtpTime &t) {
    return o << "{" << t.sec << ", " << t.frac << "}";
}
static std::ostream &operator<<(std::ostream &o, const DDS_Time_t &t) {
    return o << "{" << t.sec << ", " << t.nanosec << "}";
}
static std::ostream &operator<<(std::ostream &o, const DDS_Duration_t &t) {
    return o << "{" << t.sec << ", " << t.nanosec << "}";
}

namespace {

// Runs convert(&out, &in) over a table of {in, out} cases.
template <typename Case, std::size_t N, typename Convert>
void expectConversions(const Case (&cases)[N], Convert convert) {
    // The output comes first in the convert call. Functions that take the input first are wrapped
    // in a lambda that swaps the two.
    for (const Case &c : cases) {
        decltype(c.out) out{};
        convert(&out, &c.in);
        EXPECT_EQ(c.out, out) << "from " << c.in;
    }
}

}  // namespace

// Worked example: 1 ns is about 4.29 fractions and becomes 5, while 999999999 ns is about
// 4294967291.7 and becomes 0xfffffffc. Negative seconds do not survive: {-5, 0} turns into {-1,
// 0xffffffff}, the form of an invalid time. A carry out of the largest seconds value gives the
// maximum NTP time instead of wrapping.
TEST(NtpTime, TimeToNtp) {
    const struct {
        DDS_Time_t in;
        OVXNtpTime out;
    } cases[] = {
        // Rounded up, as other implementations put them on the wire: half a
        // second is exactly 0x80000000, 0.4 s is 1717986918.4 made 1717986919.
        {{0, 500000000}, {0, 0x80000000u}},
        {{0, 400000000}, {0, 1717986919u}},
        {{0, 100000000}, {0, 429496730u}},
        {{0, 999999999}, {0, 0xfffffffcu}},
        {{0, 1}, {0, 5}},
        {{12, 0}, {12, 0}},
        {{-5, 0}, {-1, 0xffffffffu}},
        {{-1, 0xffffffffu}, {-1, 0xffffffffu}},
        {DDS_TIME_MAX, {0xffffffffLL, 0xffffffffu}},
        {{kLLMax, 0}, {kLLMax, 0}},
        // Nanoseconds of a second or more carry into the seconds.
        {{2, 1500000000u}, {3, 0x80000000u}},
        {{0, 1000000000u}, {1, 0}},
        {{kLLMax, 1000000000u}, {0xffffffffLL, 0xffffffffu}},  // no overflow: saturates
    };
    expectConversions(cases, [](OVXNtpTime *out, const DDS_Time_t *in) { DDS_Time_to_ntp_time(in, out); });
}

// Two fractions are about 0.47 ns and round to 0, while three are about 0.70 ns and round to 1.
// Rounding can reach a full second, so {7, 0xffffffff} becomes {8, 0}. Seconds of 0xffffffff mean
// the maximum time whatever the fraction, and 0xfffffffe is still an ordinary value. The pair {-1,
// 0xffffffff} is recognised as invalid before any rounding.
TEST(NtpTime, TimeFromNtp) {
    const struct {
        OVXNtpTime in;
        DDS_Time_t out;
    } cases[] = {
        {{0, 0x80000000u}, {0, 500000000}},
        // To the nearest nanosecond, whichever way the sender rounded.
        {{0, 0x7fffffffu}, {0, 500000000}},
        {{0, 1717986918u}, {0, 400000000}},
        {{0, 2}, {0, 0}},
        {{0, 3}, {0, 1}},
        {{0, 0xfffffffdu}, {0, 999999999}},
        {{7, 0xffffffffu}, {8, 0}},
        {{0xffffffffLL, 0xffffffffu}, DDS_TIME_MAX},
        {{0xffffffffLL, 0}, DDS_TIME_MAX},
        {{0xfffffffeLL, 0}, {0xfffffffeLL, 0}},
        {{-1, 0xffffffffu}, DDS_TIME_INVALID},
        {{-1, 0}, {-1, 0}},
    };
    expectConversions(cases, DDS_Time_from_ntp_time);
    DDS_Time_t t{};
    // A missing NTP time reads as the maximum time, not as an error or zero.
    DDS_Time_from_ntp_time(&t, nullptr);
    EXPECT_EQ(DDS_TIME_MAX, t);
}

// A duration is infinite if its seconds are 0x7fffffff or its nanoseconds are 0x7fffffff or
// 0xffffffff, whatever the other field holds. Unlike times, durations keep negative seconds: {-3,
// 0} passes through unchanged.
TEST(NtpTime, DurationToNtp) {
    const struct {
        DDS_Duration_t in;
        OVXNtpTime out;
    } cases[] = {
        {DDS_DURATION_INFINITE, {0xffffffffLL, 0xffffffffu}},
        {{0x7fffffff, 0}, {0xffffffffLL, 0xffffffffu}},
        {{1, 0xffffffffu}, {0xffffffffLL, 0xffffffffu}},
        {{1, 0x7fffffffu}, {0xffffffffLL, 0xffffffffu}},
        {DDS_DURATION_AUTO, {-1, 0}},
        {DDS_DURATION_ZERO, {0, 0}},
        {{2, 1500000000u}, {3, 0x80000000u}},
        {{-3, 0}, {-3, 0}},
    };
    expectConversions(cases, [](OVXNtpTime *out, const DDS_Duration_t *in) { DDS_Duration_to_ntp_time(in, out); });
}

// Seconds above the 32-bit signed range become infinite. At {0x7fffffff, 0xffffffff} rounding
// would carry past that range, so the seconds stay and the nanoseconds become 0, whereas {5,
// 0xffffffff} carries normally to {6, 0}. The pair {-1, 0xffffffff} is passed on as it is and not
// rounded up to zero.
TEST(NtpTime, DurationFromNtp) {
    const struct {
        OVXNtpTime in;
        DDS_Duration_t out;
    } cases[] = {
        {{0x80000000LL, 0}, DDS_DURATION_INFINITE},   {{0xffffffffLL, 0xffffffffu}, DDS_DURATION_INFINITE},
        {{0x7fffffff, 0xffffffffu}, {0x7fffffff, 0}}, {{5, 0xffffffffu}, {6, 0}},
        {{-1, 0xffffffffu}, {-1, 0xffffffffu}},       {{-1, 0}, {-1, 0}},
        {{-2, 0x80000000u}, {-2, 500000000}},         {{-2147483648LL, 0}, {INT32_MIN, 0}},
    };
    expectConversions(cases, DDS_Duration_from_ntp_time);
    DDS_Duration_t d{};
    // Null reads as infinite, the counterpart of the maximum time above.
    DDS_Duration_from_ntp_time(&d, nullptr);
    EXPECT_EQ(DDS_DURATION_INFINITE, d);
}

// Nanoseconds survive the trip to NTP time and back: every value near both
// ends of the range and a dense stride across it, for the core pair, and a
// coarser stride through the public operations. A fraction another sender
// rounded down or to the nearest gives the same nanoseconds.
TEST(NtpTime, NanosecondsRoundTrip) {
    // Mismatches are counted and checked once at the end, because the loops make about 18.5
    // million checks and an expectation for each would be slow and noisy.
    std::uint64_t mismatches = 0;
    std::uint32_t largestFraction = 0;
    auto check = [&](std::uint32_t ns) {
        const std::uint32_t f = OVXNtpTime_fractionFromNanosec(ns);
        largestFraction = f > largestFraction ? f : largestFraction;
        mismatches += OVXNtpTime_nanosecFromFraction(f) != ns;
        // The product needs 64 bits: 999999999 shifted by 32 is about 4.3e18, which still fits
        // with the half added for rounding.
        const std::uint64_t scaled = static_cast<std::uint64_t>(ns) << 32;
        // For 1 ns both alternatives give 4 where the library gives 5. Four fractions are about
        // 0.93 ns and five about 1.16 ns, so all of them come back as 1.
        const auto down = static_cast<std::uint32_t>(scaled / 1000000000u);
        const auto nearest = static_cast<std::uint32_t>((scaled + 500000000u) / 1000000000u);
        mismatches += OVXNtpTime_nanosecFromFraction(down) != ns;
        mismatches += OVXNtpTime_nanosecFromFraction(nearest) != ns;
    };
    for (std::uint32_t ns = 0; ns < (1u << 20); ++ns) {
        check(ns);
        check(999999999u - ns);
    }
    // The step of 61 gives about 16.4 million values; the counter stays far below the 32-bit
    // limit.
    for (std::uint32_t ns = 0; ns < 1000000000u; ns += 61) {
        check(ns);
    }
    EXPECT_EQ(0u, mismatches);
    // No valid nanosecond count yields a fraction above this one, which keeps every result clear
    // of the values that round up to a whole second.
    EXPECT_EQ(0xfffffffcu, largestFraction);
    EXPECT_EQ(999999999u, OVXNtpTime_nanosecFromFraction(0xfffffffdu));
    // Two fractions short of a second is about 999999999.53 ns, so the core function returns a
    // full 1000000000. Its callers must carry that into the seconds.
    EXPECT_EQ(1000000000u, OVXNtpTime_nanosecFromFraction(0xfffffffeu));
    for (std::uint32_t ns = 0; ns < 1000000000u; ns += 999983) {
        // The time uses positive seconds because negative ones would collapse to the invalid form;
        // the duration uses negative seconds to show that they survive.
        const DDS_Time_t t = {42, ns};
        const DDS_Duration_t d = {-7, ns};
        OVXNtpTime ntp;
        DDS_Time_t t2;
        DDS_Duration_t d2;
        DDS_Time_to_ntp_time(&t, &ntp);
        DDS_Time_from_ntp_time(&t2, &ntp);
        DDS_Duration_to_ntp_time(&d, &ntp);
        DDS_Duration_from_ntp_time(&d2, &ntp);
        ASSERT_EQ(t, t2);
        ASSERT_EQ(d, d2);
    }
}

// A time made from whole nanoseconds gives exactly those nanoseconds back
// as a total: the one conversion that readers, writers and timers use.
TEST(NtpTime, TotalNanosecondsAreExact) {
    // Neighbouring values such as 4999, 5000 and 5001 expose an error of a single nanosecond in
    // either direction.
    const DDS_Time_t cases[] = {
        {0, 0},        {0, 1},          {0, 999999999}, {1234, 5000},   {1234, 4999},
        {1234, 5001},  {7, 500000000},  {7, 499999999}, {7, 500000001}, {42, 1073741},
        {42, 1073742}, {99, 999999998}, {1, 232},       {1, 233},       {0x7fffffff, 999999999},
    };
    for (const DDS_Time_t &t : cases) {
        OVXNtpTime ntp;
        DDS_Time_to_ntp_time(&t, &ntp);
        EXPECT_EQ(OVXNtpTime_toNanosec(ntp), t.sec * 1000000000LL + t.nanosec) << t;
    }
    // Checked at compile time, so the function has to remain usable in constant expressions.
    static_assert(OVXNtpTime_toNanosec(OVXNtpTime{3, 0}) == 3000000000LL);
    // The last fractions of a second make a whole one.
    EXPECT_EQ(OVXNtpTime_toNanosec(OVXNtpTime{3, 0xffffffffu}), 4000000000LL);
}

// Milliseconds drop the remainder: 1.999999999 s gives 1999. Nanoseconds count forward from the
// seconds even when these are negative, so {-2, 500000000} is -1.5 s. The two totals saturate
// separately: 9223372037 s is too large in nanoseconds but still exact in milliseconds.
TEST(TimeTotals, SaturateAtTheBounds) {
    const struct {
        DDS_Time_t t;
        DDS_LongLong ms;
        DDS_LongLong ns;
    } cases[] = {
        {{1, 999999999}, 1999, 1999999999},
        {{1, 5}, 1000, 1000000005},
        {{-2, 500000000}, -1500, -1500000000},
        {{9223372036LL, 854775807}, 9223372036854, kLLMax},
        {{9223372036LL, 854775808}, 9223372036854, kLLMax},  // one past: saturates
        {{9223372037LL, 0}, 9223372037000, kLLMax},
        {{9223372036854775LL, 807000000}, kLLMax, kLLMax},
        {{9223372036854775LL, 808000000}, kLLMax, kLLMax},
        {{9223372036854776LL, 0}, kLLMax, kLLMax},
        {DDS_TIME_MAX, kLLMax, kLLMax},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.ms, DDS_Time_to_millisecs(&c.t)) << c.t;
        EXPECT_EQ(c.ns, DDS_Time_to_nanosecs(&c.t)) << c.t;
    }
}

// Seconds decide first and raw nanoseconds break ties, with no carry: {1, 0xffffffff} sorts before
// {2, 0} although its nanoseconds exceed a second.
TEST(TimeCompare, Orders) {
    const struct {
        DDS_Time_t a, b;
        int result;
    } cases[] = {
        {DDS_TIME_MAX, {kLLMax, 0xfffffffeu}, 1},
        {DDS_TIME_MAX, DDS_TIME_INFINITE, 0},
        {{3, 4}, {3, 4}, 0},
        {{-1, 0}, {0, 0}, -1},
        {{1, 0xffffffffu}, {2, 0}, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, DDS_Time_compare(&c.a, &c.b)) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so each row tests both directions.
        EXPECT_EQ(-c.result, DDS_Time_compare(&c.b, &c.a)) << c.b << " vs " << c.a;
    }
}

// Infinity is recognised from either field, so {5, 0x7fffffff} equals {0x7fffffff, 0}. The pair
// {0x7ffffffe, 999999999} is still finite and sorts below it.
TEST(DurationCompare, InfiniteValuesAreEqualAndGreatest) {
    const struct {
        DDS_Duration_t a, b;
        int result;
    } cases[] = {
        {{0x7fffffff, 0}, {5, 0x7fffffff}, 0},
        {{0, 0xffffffffu}, DDS_DURATION_INFINITE, 0},
        {{1, 5}, {1, 6}, -1},
        {{0x7ffffffe, 999999999}, DDS_DURATION_INFINITE, -1},
        {DDS_DURATION_AUTO, DDS_DURATION_ZERO, -1},
        {{2, 0}, {1, 999999999}, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, DDS_Duration_compare(&c.a, &c.b)) << c.a << " vs " << c.b;
        EXPECT_EQ(-c.result, DDS_Duration_compare(&c.b, &c.a)) << c.b << " vs " << c.a;
    }
    // {-1, 999999999} is one nanosecond below zero and so not positive. {-5, 0xffffffff} is
    // infinite because of its nanoseconds, and therefore positive despite the negative seconds.
    const struct {
        DDS_Duration_t d;
        bool positive;
    } positives[] = {
        {{0, 1}, true}, {{0, 0}, false}, {{-1, 999999999}, false}, {{-5, 0xffffffffu}, true}, {{1, 0}, true},
    };
    for (const auto &c : positives) {
        EXPECT_EQ(c.positive, DDS_Duration_isPositive(&c.d) != 0) << c.d;
        // The predicate must agree with a comparison against zero, so a change to one has to be
        // made in the other.
        EXPECT_EQ(c.positive, DDS_Duration_compare(&c.d, &DDS_DURATION_ZERO) == 1) << c.d;
    }
}

TEST(DurationSave, Layout) {
    XmlText out(1);
    const DDS_Duration_t period = {5, 0};
    DDS_Duration_save("period", &period, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
    EXPECT_EQ(I(1) + "<period>\n" + I(2) + "<sec>5</sec>\n" + I(2) + "<nanosec>0</nanosec>\n" + I(1) + "</period>\n",
              out.text());
    // The nesting depth returns to its starting value, so whatever is written next lines up with
    // this element.
    EXPECT_EQ(1, out.ctx.depth);
}

// Each field chooses between a symbolic name and a number by itself. {0x7fffffff, 5} mixes the
// two, and {3, 0xffffffff} prints plain digits although the comparison treats it as infinite.
TEST(DurationSave, FieldsAreWrittenIndependently) {
    const struct {
        DDS_Duration_t d;
        const char *sec;
        const char *nanosec;
    } cases[] = {
        {DDS_DURATION_INFINITE, "DURATION_INFINITE_SEC", "DURATION_INFINITE_NSEC"},
        {{0x7fffffff, 5}, "DURATION_INFINITE_SEC", "5"},
        {{3, 0xffffffffu}, "3", "4294967295"},
        {DDS_DURATION_AUTO, "-1", "0"},
    };
    for (const auto &c : cases) {
        XmlText out;
        DDS_Duration_save("d", &c.d, nullptr, DDS_BOOLEAN_FALSE, &out.ctx);
        EXPECT_EQ(std::string("<d>\n") + I(1) + "<sec>" + c.sec + "</sec>\n" + I(1) + "<nanosec>" + c.nanosec +
                      "</nanosec>\n</d>\n",
                  out.text());
    }
}

TEST(DurationSave, BaseCommentAndErrorFlag) {
    const DDS_Duration_t d = {0x7fffffff, 0};
    const DDS_Duration_t same = d;
    XmlText equal;
    // A value equal to its base writes nothing at all, not even an empty element.
    DDS_Duration_save("d", &d, &same, DDS_BOOLEAN_TRUE, &equal.ctx);
    EXPECT_EQ("", equal.text());

    // Compared field by field: this infinite value differs from the constant.
    XmlText commented(2);
    // The value differs from the base and the flag is set, so the whole element is wrapped in an
    // XML comment at the current depth.
    DDS_Duration_save("d", &d, &DDS_DURATION_INFINITE, DDS_BOOLEAN_TRUE, &commented.ctx);
    EXPECT_EQ(I(2) + "<!--\n" + I(2) + "<d>\n" + I(3) + "<sec>DURATION_INFINITE_SEC</sec>\n" + I(3) +
                  "<nanosec>0</nanosec>\n" + I(2) + "</d>\n" + I(2) + "-->\n",
              commented.text());

    XmlText failed;
    // An error recorded earlier stops the output before the first character, so a failed document
    // does not keep growing.
    failed.ctx.error = 1;
    DDS_Duration_save("d", &d, nullptr, DDS_BOOLEAN_FALSE, &failed.ctx);
    EXPECT_EQ(0u, failed.ctx.length);
}
