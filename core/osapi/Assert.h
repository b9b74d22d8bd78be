// Contracts and invariants written where they hold: a lock that must be
// held, a count that must not go below zero, a ring index inside its ring.
// Checked in every build that is not a release build (the sanitizer and
// debug builds), where a broken one stops the process at the line that
// states it; a release build compiles them away, so they never replace the
// checks of bad input, which answer with an error in every build.
#pragma once

#if defined(DDS_C_DEBUG_CHECKS)

// Reports the broken condition and aborts. Not inline in the callers, so
// the checks cost one compare and a branch where they stand.
[[noreturn]] void OVXOsapi_assertFailed(const char *condition, const char *file, int line, const char *function);

#define OVX_ASSERT(condition)                                                                                          \
    ((condition) ? static_cast<void>(0) : OVXOsapi_assertFailed(#condition, __FILE__, __LINE__, __func__))

#else

// Not evaluated, but still compiled, so a check cannot rot in release builds.
#define OVX_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))

#endif
