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

#include "core/osapi/MonotonicClock.h"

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

// A thread that slept longer than this for a message serves a quiet source
// (announcements, the odd acknowledgment): no answer to what it handles is
// on its way within a look, so it does not look for one.
constexpr std::int64_t OVX_OSAPI_QUIET_AFTER_NS = 1000000;

// Whether spinning can pay at all: false when the process may run on one
// CPU only, where a spinning thread only delays the one it waits for.
// Asked anew at each call (a process that narrowed its CPUs since sees it).
bool OVXOsapi_severalCpus();

// Whether a CPU is known to be free for the thread a spinner waits for:
// fewer threads were ready to run on the whole machine, the caller among
// them, than the CPUs the caller may run on. Elsewhere a spin's yield hands
// the CPU to a busy thread for its whole slice (milliseconds), and a spin
// without yields keeps from its CPU the very thread that is to answer, so
// a waiter sleeps at once. Looked up at most every
// OVX_OSAPI_IDLE_CPU_CHECK_NS (the answer between two looks is the last
// one): cheap enough for every wait.
bool OVXOsapi_idleCpuKnown();
constexpr std::int64_t OVX_OSAPI_IDLE_CPU_CHECK_NS = 20000000;

// Gives the CPU to any thread ready to run on it; returns at once when
// there is none. The step of a bounded spin that waits for another thread.
// The first yield of a thread asks the scheduler for a short time slice,
// so that a thread that gave its CPU to one that runs long gets it back
// soon.
void OVXOsapi_yield();

// A spinner whose CPU was taken from it for more than
// OVX_OSAPI_CPU_TAKEN_NS between two of its looks (a yield that came back
// late, or a preemption) is on a busy machine. There a thread that spins,
// runnable all along, gets its CPU back only at a scheduler tick
// (milliseconds), not when what it waits for comes, since nothing wakes a
// thread that does not sleep; a sleeper is woken, and run, when its answer
// comes. Such a spinner sleeps at once for its next waits, for
// OVX_OSAPI_BUSY_BACKOFF_NS.
constexpr std::int64_t OVX_OSAPI_CPU_TAKEN_NS = 200000;
constexpr std::int64_t OVX_OSAPI_BUSY_BACKOFF_NS = 10000000;

// Told on a receiving thread by whoever handles the message it received
// that an answer to it may come soon (user data, as against discovery's
// announcements): OVXOsapiSpinWindow::openIfAnswered of that thread's next
// receive then looks. Cleared by that call. Inline: it is told for every
// submessage of user data.
extern constinit thread_local bool OVXOsapiSpinWindow_answerExpected;
inline void OVXOsapiSpinWindow_expectAnswer() { OVXOsapiSpinWindow_answerExpected = true; }
// Whether it was told since the last call (and clears it).
inline bool OVXOsapiSpinWindow_takeExpectedAnswer() {
    const bool expected = OVXOsapiSpinWindow_answerExpected;
    OVXOsapiSpinWindow_answerExpected = false;
    return expected;
}

// When a thread that receives a stream looks for the next message before
// it sleeps: once it has handled one, for OVX_OSAPI_SPIN_LIMIT_NS, since an
// answer to what it handled often comes within that and a sleeping
// receiver costs a wake-up on each side. A look that runs out shuts the
// window until the next message is handled, so a quiet source costs one
// bounded look, never a spin without end; a message that came after a long
// sleep (see slept) costs none. Never open where spinning cannot pay (one
// CPU). Owned by the one receiving thread: no locking.
class OVXOsapiSpinWindow {
public:
    // cpuFree: asked at each open whether a CPU is known free (see
    // OVXOsapi_idleCpuKnown).
    explicit OVXOsapiSpinWindow(bool mayLook = false, bool (*cpuFree)() = OVXOsapi_idleCpuKnown)
        : mayLook_(mayLook), cpuFree_(cpuFree) {}

    bool mayLook() const { return mayLook_; }

    // The thread slept ns (0: not at all) before it found the message it
    // hands out now.
    void slept(std::int64_t ns) { quiet_ = ns > OVX_OSAPI_QUIET_AFTER_NS; }

    // A message was handled: the next wait looks first, unless it came from
    // a quiet source or no CPU is known free.
    void open() {
        if (mayLook_ && !quiet_ && cpuFree_()) {
            deadline_ = OVXOsapi_monotonicNs() + OVX_OSAPI_SPIN_LIMIT_NS;
            looks_ = 0;
        }
    }
    // As open, for a message its handler said may be answered soon
    // (OVXOsapiSpinWindow_expectAnswer); after any other the thread sleeps
    // at once. Discovery's datagrams, among many processes, come at random:
    // a look after each would mostly yield its CPU to other threads, a
    // context switch each where more threads are ready than CPUs.
    void openIfAnswered() {
        if (OVXOsapiSpinWindow_takeExpectedAnswer()) {
            open();
        }
    }
    bool isOpen() const { return deadline_ != 0; }
    void shut() { deadline_ = 0; }

    // Asked by a waiter that found nothing: true to look again, false to
    // sleep (and the window is shut). The clock is read on every
    // clockStride-th call, for a look cheaper than reading it.
    bool lookAgain(unsigned clockStride = 1) {
        if (deadline_ == 0) {
            return false;
        }
        if (++looks_ % clockStride == 0 && OVXOsapi_monotonicNs() >= deadline_) {
            deadline_ = 0;
            return false;
        }
        return true;
    }
    // The looks made since the window last opened.
    unsigned looks() const { return looks_; }

private:
    bool mayLook_;
    bool (*cpuFree_)();
    bool quiet_ = false;
    std::int64_t deadline_ = 0;
    unsigned looks_ = 0;
};
