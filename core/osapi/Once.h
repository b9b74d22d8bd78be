// One-time initialisation that may fail.
//
// std::call_once keeps the first outcome for ever: a type code or a program
// table whose build met a full heap would stay missing for the life of the
// process, and every participant made after it would fail. OVXOsapiOnce
// runs its build until one succeeds: a build that answers false is run
// again by the next caller. Builds are serialised; once one succeeded,
// callers see what it made with the ordering a lock gives, through one
// atomic load. Static instances need no dynamic initialisation and no
// destruction.
#pragma once

#include <atomic>
#include <mutex>

class OVXOsapiOnce {
public:
    constexpr OVXOsapiOnce() = default;
    OVXOsapiOnce(const OVXOsapiOnce &) = delete;
    OVXOsapiOnce &operator=(const OVXOsapiOnce &) = delete;

    // Runs build() (answering whether it succeeded) unless a build already
    // succeeded; whether one has. A failed build must leave nothing made.
    template <typename Build>
    bool run(Build &&build) {
        if (done_.load(std::memory_order_acquire)) {
            return true;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_.load(std::memory_order_relaxed) && build()) {
            done_.store(true, std::memory_order_release);
        }
        return done_.load(std::memory_order_relaxed);
    }

private:
    std::mutex mutex_;
    std::atomic<bool> done_{false};
};

// The pointer a build makes, made once it succeeds: slot is set only by a
// build that answered non-NULL; NULL while none has.
template <typename T, typename Make>
T *OVXOsapiOnce_make(OVXOsapiOnce &once, T *&slot, Make &&make) {
    const bool made = once.run([&] {
        slot = make();
        return slot != nullptr;
    });
    return made ? slot : nullptr;
}
