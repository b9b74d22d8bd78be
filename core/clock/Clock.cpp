// The clock objects over clock_gettime: one record for all kinds, which
// differ only in the system clock they read.
#include "core/clock/Clock.h"

#include <ctime>

#include "core/osapi/Heap.h"

// Reads the system clocks through small heap objects that hold nothing but a clockid_t. The three
// _new functions differ only in the id they pass to newClock, and the read functions take a clock
// of any kind, turning the timespec into an NTP time or a 64-bit nanosecond count. The id stays
// fixed after creation, and the caller owns the object until one of the _delete functions takes
// it.
struct OVXClock {
    clockid_t id;
};

namespace {

// Reads the clock once before allocating, so an id the system refuses gives NULL here instead of a
// clock whose reads fail.
OVXClock *newClock(clockid_t id, const char *typeName) {
    timespec probe{};
    if (clock_gettime(id, &probe) != 0) {
        return nullptr;
    }
    return OVXOsapiHeap_new<OVXClock>(typeName, OVXClock{id});
}

}  // namespace

bool OVXMonotonicClockUtility_isSupported() {
    timespec probe{};
    return clock_gettime(CLOCK_MONOTONIC, &probe) == 0;
}

OVXClock *OVXMonotonicClock_new() { return newClock(CLOCK_MONOTONIC, "OVXMonotonicClock"); }

OVXClock *OVXSystemClock_new() { return newClock(CLOCK_REALTIME, "OVXSystemClock"); }

OVXClock *OVXHighResolutionClock_new() {
    // The raw monotonic clock is not slewed by time adjustments, which is
    // what interval measurements want.
    return newClock(CLOCK_MONOTONIC_RAW, "OVXHighResolutionClock");
}

void OVXMonotonicClock_delete(OVXClock *clock) { OVXOsapiHeap_delete(clock); }

void OVXSystemClock_delete(OVXClock *clock) { OVXOsapiHeap_delete(clock); }

void OVXHighResolutionClock_delete(OVXClock *clock) { OVXOsapiHeap_delete(clock); }

bool OVXClock_getTime(OVXClock *clock, OVXNtpTime *now) {
    if (clock == nullptr || now == nullptr) {
        return false;
    }
    timespec ts{};
    if (clock_gettime(clock->id, &ts) != 0) {
        return false;
    }
    // Written only after a successful read, so a failure leaves *now as it was.
    now->sec = static_cast<DDS_LongLong>(ts.tv_sec);
    // Half a second, tv_nsec 500000000, becomes 0x80000000.
    now->frac = OVXNtpTime_fractionFromNanosec(static_cast<std::uint32_t>(ts.tv_nsec));
    return true;
}

bool OVXClock_getNanosec(OVXClock *clock, std::int64_t *now) {
    if (clock == nullptr || now == nullptr) {
        return false;
    }
    timespec ts{};
    if (clock_gettime(clock->id, &ts) != 0) {
        return false;
    }
    *now = static_cast<std::int64_t>(ts.tv_sec) * OVX_NTP_TIME_NSEC_PER_SEC + ts.tv_nsec;
    return true;
}

bool OVXClock_isMonotonic(const OVXClock *clock) {
    return clock != nullptr && (clock->id == CLOCK_MONOTONIC || clock->id == CLOCK_MONOTONIC_RAW);
}
