// Contracts and invariants written where they hold: a lock that must be
// held, a count that must not go below zero, a ring index inside its ring.
// Checked in every build that is not a release build (the sanitizer and
// debug builds), where a broken one stops the process at the line that
// states it; a release build compiles them away, so they never replace the
// checks of bad input, which answer with an error in every build.
#pragma once

#include <pthread.h>

#include <mutex>

#if defined(DDS_C_DEBUG_CHECKS)

// Reports the broken condition and aborts. Not inline in the callers, so
// the checks cost one compare and a branch where they stand.
[[noreturn]] void OVXOsapi_assertFailed(const char *condition, const char *file, int line, const char *function);

#define OVX_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : OVXOsapi_assertFailed(#condition, __FILE__, __LINE__, __func__))

#else

// Not evaluated, but still compiled, so a check cannot rot in release builds.
#define OVX_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))

#endif

// Whether some thread holds mutex: the precondition of the functions named
// ...Locked. A free mutex is taken and released at once. The calling thread
// cannot be told apart from another holder, but a caller that forgot the
// lock is caught whenever no one else holds it, which is nearly always.
// Only for std::mutex: a recursive mutex would let its owner take it again.
inline bool OVXOsapiMutex_isHeld(std::mutex &mutex) {
    pthread_mutex_t *handle = mutex.native_handle();
    if (pthread_mutex_trylock(handle) == 0) {
        pthread_mutex_unlock(handle);
        return false;
    }
    return true;
}

#define OVX_ASSERT_HELD(mutex) OVX_ASSERT(OVXOsapiMutex_isHeld(mutex))
