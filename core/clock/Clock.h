// Clocks of the core layer: the system (wall) clock, the monotonic clock and
// the high-resolution clock. Each is an object the caller creates and
// deletes; all read their time as an NTP time.
#pragma once

#include "core/clock/NtpTime.h"

struct OVXClock;

// Whether the platform offers a monotonic clock.
bool OVXMonotonicClockUtility_isSupported();

// NULL when the heap refuses (or, for the monotonic clock, when the platform
// has none).
OVXClock *OVXMonotonicClock_new();
OVXClock *OVXSystemClock_new();
OVXClock *OVXHighResolutionClock_new();
// Each deletes a clock of any kind; NULL does nothing.
void OVXMonotonicClock_delete(OVXClock *clock);
void OVXSystemClock_delete(OVXClock *clock);
void OVXHighResolutionClock_delete(OVXClock *clock);

// The clock's current time; false for a NULL clock or a failed read.
bool OVXClock_getTime(OVXClock *clock, OVXNtpTime *now);
// The same in nanoseconds since the clock's origin.
bool OVXClock_getNanosec(OVXClock *clock, std::int64_t *now);
// Whether the clock reads the monotonic clock, which a step of the system
// clock does not move.
bool OVXClock_isMonotonic(const OVXClock *clock);
