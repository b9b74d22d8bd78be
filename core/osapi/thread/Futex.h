// A word one thread sleeps on until another changes it, and the pieces of a
// bounded spin before such a sleep.
//
// The word is a plain 32-bit atomic the caller owns: a waker changes it and
// then wakes; a sleeper names the value it last saw and sleeps only while
// the word still holds it, so a change between the look and the sleep is
// never lost. A word in memory shared between processes needs `shared`.
#pragma once

#include <atomic>
#include <cstdint>

enum OVXOsapiFutexStatus {
    OVX_OSAPI_FUTEX_WOKEN = 0,    // woken, or the word no longer held the value
    OVX_OSAPI_FUTEX_TIMEOUT = 1,  // the time passed
    OVX_OSAPI_FUTEX_ERROR = 2,
};

// Sleeps while *word == expected, at most timeoutNanosec (negative: no
// bound). A signal or a spurious wake answers WOKEN: the caller looks again.
OVXOsapiFutexStatus OVXOsapiFutex_wait(std::atomic<std::uint32_t> *word, std::uint32_t expected,
                                       std::int64_t timeoutNanosec, bool shared = false);
// Wakes up to count sleepers of word.
void OVXOsapiFutex_wake(std::atomic<std::uint32_t> *word, std::int32_t count, bool shared = false);

// How long a thread that expects an answer soon looks for it before it
// sleeps: well below a scheduler tick, so that a wrong guess costs little,
// and above a wake-up of a sleeping thread, which is what it saves.
constexpr std::int64_t OVX_OSAPI_SPIN_LIMIT_NS = 50000;

// Whether spinning can pay at all: false when the process may run on one
// CPU only, where a spinning thread only delays the one it waits for.
// Read once.
bool OVXOsapi_spinningPays();

// Gives the CPU to any thread ready to run on it; returns at once when
// there is none. The step of a bounded spin that waits for another thread.
void OVXOsapi_yield();
