// The wait-set: attachment under the condition's and its own mutex, and
// the wait itself, which counts trigger events and sleeps on a futex word
// with no lock held (spinning first when answers came quickly and a CPU
// is known free).
#include "core/pres/condition/WaitSet.h"

#include <algorithm>
#include <limits>
#include <new>

#include "core/osapi/Assert.h"
#include "core/osapi/Heap.h"
#include "core/osapi/MonotonicClock.h"
#include "core/osapi/thread/Futex.h"
#include "core/reda/LockGuard.h"
#include "core/reda/LockOrder.h"

namespace {

// Times are nanoseconds of the monotonic clock; a wait without an end
// waits until this.
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// A waiter answered within this the last time looks for the next answer
// this long before it sleeps: in a request/answer exchange the answer then
// often comes while it still runs, and its trigger costs no wake-up. It
// yields the CPU between looks, so a thread it waits for that is queued on
// the same CPU runs at once rather than after it.
constexpr std::int64_t kSpinLimitNs = OVX_OSAPI_SPIN_LIMIT_NS;
// A wait answered within this counts as answered soon, and the next one
// looks before it sleeps: a few looks' time, since an answer that crosses a
// socket takes longer than one look, while the next one still comes within
// it once both sides stay awake.
constexpr std::int64_t kAnsweredSoonNs = 4 * kSpinLimitNs;

struct Attachment {
    PRESCondition *condition;
    bool enabled;
};

}  // namespace

struct PRESWaitSet {
    // Read-only after creation.
    REDAExclusiveArea *exclusiveArea = nullptr;
    // Bumped by kWakeStep after every change a waiter must look at (an
    // event, an option change); kSleeping is set by a waiter about to sleep
    // on the word, so that only then does a bump make the wake-up call. The
    // waiter reads the word under `stateMutex` before it looks at the
    // state; a change is made under that mutex and the bump follows once
    // the mutex is given back, so that the waiter never wakes into a lock
    // its waker still holds. Sequentially consistent on both sides.
    std::atomic<std::uint32_t> wakeWord{0};
    // A leaf lock, taken after a condition's mutex. Guards the fields from
    // here to `firstEvent`.
    std::mutex stateMutex;
    std::vector<Attachment> attached;
    std::int32_t maxEventCount = 1;
    OVXNtpTime maxEventDelay = OVX_NTP_TIME_INFINITE;
    bool waiting = false;
    std::int32_t events = 0;
    std::int64_t firstEventNs = 0;
    // Guarded by the exclusive area: the iteration in progress.
    std::vector<PRESCondition *> iteration;
    std::size_t iterationIndex = 0;
    bool iterating = false;
    // Atomic: threads that found nothing active and look at or sleep on
    // `wakeWord`.
    std::atomic<std::int32_t> blockedWaiters{0};
    // Written under `stateMutex` by the waiting thread (one at a time, by
    // `waiting`), read by it: whether the last wait was answered within
    // kAnsweredSoonNs.
    bool answeredSoon = false;
    // Of the waiting thread: it looks before it sleeps again only from
    // then on (a look lost its CPU to a busy machine).
    std::atomic<std::int64_t> spinAgainNs{0};
};

namespace {

constexpr std::uint32_t kSleeping = 1u;
constexpr std::uint32_t kWakeStep = 2u;

// After the state changed: a looking waiter sees the bump, a sleeping one
// is woken.
void wake(PRESWaitSet *self) {
    if ((self->wakeWord.fetch_add(kWakeStep, std::memory_order_seq_cst) & kSleeping) != 0) {
        OVXOsapiFutex_wake(&self->wakeWord, 1);
    }
}

// Waits until the word leaves `seen` (read with the state) or `until`
// comes, looking at it first for at most kSpinLimitNs when `spin`. False on
// a system error.
bool awaitChange(PRESWaitSet *self, std::uint32_t seen, std::int64_t now, std::int64_t until, bool spin) {
    if (spin) {
        const std::int64_t spinEnd = until - now > kSpinLimitNs ? now + kSpinLimitNs : until;
        std::int64_t last = now;
        while (self->wakeWord.load(std::memory_order_acquire) == seen) {
            now = OVXOsapi_monotonicNs();
            // The CPU taken between two looks, in the yield or anywhere
            // else: a busy machine (OVX_OSAPI_CPU_TAKEN_NS).
            if (now - last > OVX_OSAPI_CPU_TAKEN_NS) {
                self->spinAgainNs.store(now + OVX_OSAPI_BUSY_BACKOFF_NS, std::memory_order_relaxed);
                break;
            }
            last = now;
            if (now >= spinEnd) {
                if (now >= until) {
                    return true;
                }
                break;
            }
            OVXOsapi_yield();
        }
        if (self->wakeWord.load(std::memory_order_acquire) != seen) {
            return true;
        }
    }
    std::uint32_t expected = seen;
    if (!self->wakeWord.compare_exchange_strong(expected, seen | kSleeping, std::memory_order_seq_cst)) {
        return true;  // bumped meanwhile
    }
    std::int64_t waitNs = -1;
    if (until != kNever) {
        waitNs = std::max<std::int64_t>(0, until - now);
    }
    const OVXOsapiFutexStatus status = OVXOsapiFutex_wait(&self->wakeWord, seen | kSleeping, waitNs);
    self->wakeWord.fetch_and(~kSleeping, std::memory_order_seq_cst);
    return status != OVX_OSAPI_FUTEX_ERROR;
}

bool isInfinite(const OVXNtpTime &t) { return t.sec >= OVX_NTP_TIME_SEC_MAX; }

// A finite span of NTP time in nanoseconds; negative values count as zero.
std::int64_t spanNs(const OVXNtpTime &t) { return t.sec < 0 ? 0 : OVXNtpTime_toNanosec(t); }

bool isActive(const Attachment &a) { return a.enabled && a.condition->triggerValue.load(std::memory_order_acquire); }

std::int32_t countActive(const PRESWaitSet *self) {
    return static_cast<std::int32_t>(std::count_if(self->attached.begin(), self->attached.end(), isActive));
}

std::vector<Attachment>::iterator findAttachment(PRESWaitSet *self, const PRESCondition *condition) {
    return std::find_if(self->attached.begin(), self->attached.end(),
                        [condition](const Attachment &a) { return a.condition == condition; });
}

// The time of the first event matters only to a finite maximal delay: the
// clock is not read otherwise.
void recordEventLocked(PRESWaitSet *self) {
    OVX_ASSERT_HELD(self->stateMutex);
    if (self->waiting && self->events++ == 0 && !isInfinite(self->maxEventDelay)) {
        self->firstEventNs = OVXOsapi_monotonicNs();
    }
}

// Gives back the references an iteration holds.
void dropIteration(PRESWaitSet *self) {
    for (PRESCondition *condition : self->iteration) {
        PRESCondition_releaseI(condition);
    }
    self->iteration.clear();
}

// Runs op() inside the wait-set's exclusive area and answers its result.
template <typename Op>
std::uint32_t inArea(PRESWaitSet *self, REDAWorker *worker, Op op) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    REDALockGuard area(worker, self->exclusiveArea);
    if (!area.held()) {
        return PRES_RETCODE_ERROR;
    }
    return op();
}

// The same for an operation on one condition, with the condition's mutex
// and then the state mutex held; op(rose) sets rose to wake the waiter
// once they are given back.
template <typename Op>
std::uint32_t withCondition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker, Op op) {
    if (condition == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    return inArea(self, worker, [&] {
        bool rose = false;
        std::uint32_t result;
        {
            REDALeafLock conditionLock(condition->mutex);
            REDALeafLock lock(self->stateMutex);
            result = op(rose);
        }
        // Still in the area: the wait-set cannot be deleted meanwhile.
        if (rose) {
            wake(self);
        }
        return result;
    });
}

}  // namespace

PRESWaitSet *PRESWaitSet_new_ex(std::int32_t maxEventCount, const OVXNtpTime *maxEventDelay, REDAExclusiveArea *area,
                                REDAWorker *) {
    if (maxEventCount < 1 || area == nullptr) {
        return nullptr;
    }
    PRESWaitSet *self = OVXOsapiHeap_new<PRESWaitSet>("PRESWaitSet");
    if (self == nullptr) {
        return nullptr;
    }
    self->exclusiveArea = area;
    self->maxEventCount = maxEventCount;
    self->maxEventDelay = maxEventDelay != nullptr ? *maxEventDelay : OVX_NTP_TIME_INFINITE;
    return self;
}

std::uint32_t PRESWaitSet_delete(PRESWaitSet *self, REDAWorker *worker) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    const std::uint32_t detached = inArea(self, worker, [&]() -> std::uint32_t {
        std::vector<Attachment> attached;
        {
            REDALeafLock lock(self->stateMutex);
            if (self->waiting) {
                return PRES_RETCODE_WAITING;
            }
            attached = std::move(self->attached);
            self->attached.clear();
            // Listed here, each condition is alive; once the state mutex
            // goes, the owner's deletion (perhaps the last release of an
            // endpoint on a receive thread) may free it before its mutex is
            // taken below.
            for (const Attachment &a : attached) {
                PRESCondition_retainI(a.condition);
            }
        }
        for (const Attachment &a : attached) {
            {
                REDALeafLock lock(a.condition->mutex);
                auto &list = a.condition->waitSets;
                list.erase(std::remove(list.begin(), list.end(), self), list.end());
                PRESCondition_noteWaitSetsLocked(a.condition);
            }
            PRESCondition_releaseI(a.condition);
        }
        return PRES_RETCODE_OK;
    });
    if (detached == PRES_RETCODE_OK) {
        OVXOsapiHeap_delete(self);
    }
    return detached;
}

std::uint32_t PRESWaitSet_attach_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker, int) {
    return withCondition(self, condition, worker, [&](bool &rose) -> std::uint32_t {
        if (findAttachment(self, condition) != self->attached.end()) {
            return PRES_RETCODE_OK;
        }
        try {
            self->attached.push_back(Attachment{condition, true});
        } catch (const std::bad_alloc &) {
            return PRES_RETCODE_OUT_OF_RESOURCES;
        }
        try {
            condition->waitSets.push_back(self);
        } catch (const std::bad_alloc &) {
            self->attached.pop_back();
            return PRES_RETCODE_OUT_OF_RESOURCES;
        }
        // Published before the trigger is read: a status update that raises
        // the trigger without the condition's mutex then sees it.
        PRESCondition_noteWaitSetsLocked(condition);
        PRESCondition_settleTriggerLocked(condition);
        if (condition->triggerValue.load(std::memory_order_seq_cst)) {
            recordEventLocked(self);
            rose = true;
        }
        return PRES_RETCODE_OK;
    });
}

std::uint32_t PRESWaitSet_detach_condition(PRESWaitSet *self, PRESCondition *condition, REDAWorker *worker) {
    return withCondition(self, condition, worker, [&](bool &) -> std::uint32_t {
        auto it = findAttachment(self, condition);
        if (it == self->attached.end()) {
            return PRES_RETCODE_PRECONDITION_NOT_MET;
        }
        self->attached.erase(it);
        auto &list = condition->waitSets;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
        PRESCondition_noteWaitSetsLocked(condition);
        return PRES_RETCODE_OK;
    });
}

std::uint32_t PRESWaitSet_mask_condition(PRESWaitSet *self, PRESCondition *condition, bool enabled,
                                         REDAWorker *worker) {
    return withCondition(self, condition, worker, [&](bool &rose) -> std::uint32_t {
        auto it = findAttachment(self, condition);
        if (it == self->attached.end()) {
            return PRES_RETCODE_PRECONDITION_NOT_MET;
        }
        const bool wasEnabled = it->enabled;
        it->enabled = enabled;
        if (enabled && !wasEnabled && condition->triggerValue.load(std::memory_order_acquire)) {
            recordEventLocked(self);
            rose = true;
        }
        return PRES_RETCODE_OK;
    });
}

std::uint32_t PRESWaitSet_wait(PRESWaitSet *self, const OVXNtpTime *timeout, REDAWorker *worker) {
    if (self == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    const bool bounded = timeout != nullptr && !isInfinite(*timeout);
    const std::int64_t start = OVXOsapi_monotonicNs();
    const std::int64_t deadline = bounded ? start + spanNs(*timeout) : kNever;
    const std::uint32_t began = inArea(self, worker, [&]() -> std::uint32_t {
        REDALeafLock lock(self->stateMutex);
        if (self->waiting) {
            return PRES_RETCODE_WAITING;
        }
        self->waiting = true;
        self->events = countActive(self);
        self->firstEventNs = start;
        return PRES_RETCODE_OK;
    });
    if (began != PRES_RETCODE_OK) {
        return began;
    }
    for (;;) {
        std::int64_t wakeAt = deadline;
        const std::int64_t now = OVXOsapi_monotonicNs();
        std::uint32_t seen = 0;
        bool spin = false;
        {
            REDALeafLock lock(self->stateMutex);
            seen = self->wakeWord.load(std::memory_order_seq_cst);
            const std::int32_t active = countActive(self);
            if (active == 0) {
                // Whatever triggered has been reset since: start counting
                // afresh.
                self->events = 0;
            } else {
                self->events = std::max(self->events, 1);
                const bool delayed = !isInfinite(self->maxEventDelay);
                const std::int64_t delayEnd = delayed ? self->firstEventNs + spanNs(self->maxEventDelay) : kNever;
                if (self->events >= self->maxEventCount || now >= delayEnd || now >= deadline) {
                    self->answeredSoon = now - start <= kAnsweredSoonNs;
                    return PRES_RETCODE_OK;
                }
                wakeAt = std::min(wakeAt, delayEnd);
            }
            if (now >= deadline) {
                self->waiting = false;
                self->events = 0;
                self->answeredSoon = false;
                return PRES_RETCODE_TIMEOUT;
            }
            spin = self->answeredSoon && now >= self->spinAgainNs.load(std::memory_order_relaxed) &&
                   OVXOsapi_idleCpuKnown();
        }
        self->blockedWaiters.fetch_add(1, std::memory_order_release);
        const bool ok = awaitChange(self, seen, now, wakeAt, spin);
        self->blockedWaiters.fetch_sub(1, std::memory_order_relaxed);
        if (!ok) {
            REDALeafLock lock(self->stateMutex);
            self->waiting = false;
            self->events = 0;
            return PRES_RETCODE_ERROR;
        }
    }
}

void PRESWaitSet_end_wait(PRESWaitSet *self, REDAWorker *worker) {
    if (self == nullptr) {
        return;
    }
    REDALockGuard area(worker, self->exclusiveArea);
    REDALeafLock lock(self->stateMutex);
    self->waiting = false;
    self->events = 0;
}

std::int32_t PRESWaitSet_start_conditions_iterator(PRESWaitSet *self, bool activeOnly, REDAWorker *worker) {
    if (self == nullptr || !REDAWorker_enterExclusiveArea(worker, self->exclusiveArea)) {
        return 0;
    }
    self->iterating = true;
    self->iterationIndex = 0;
    dropIteration(self);
    REDALeafLock lock(self->stateMutex);
    try {
        for (const Attachment &a : self->attached) {
            if (!activeOnly || isActive(a)) {
                self->iteration.push_back(a.condition);
            }
        }
    } catch (const std::bad_alloc &) {
        self->iteration.clear();
    }
    // Read after the state mutex goes: held, so that a condition freed
    // meanwhile on another thread (its endpoint's last reference) is not.
    for (PRESCondition *condition : self->iteration) {
        PRESCondition_retainI(condition);
    }
    return static_cast<std::int32_t>(self->iteration.size());
}

PRESCondition *PRESWaitSet_get_next_condition(PRESWaitSet *self, REDAWorker *worker) {
    if (self == nullptr || !REDAWorker_isInExclusiveArea(worker, self->exclusiveArea) || !self->iterating ||
        self->iterationIndex >= self->iteration.size()) {
        return nullptr;
    }
    return self->iteration[self->iterationIndex++];
}

void PRESWaitSet_end_conditions_iterator(PRESWaitSet *self, REDAWorker *worker) {
    if (self == nullptr || !REDAWorker_isInExclusiveArea(worker, self->exclusiveArea) || !self->iterating) {
        return;
    }
    self->iterating = false;
    dropIteration(self);
    REDAWorker_leaveExclusiveArea(worker, self->exclusiveArea);
}

std::uint32_t PRESWaitSet_setWakeupOptions(PRESWaitSet *self, std::int32_t maxEventCount,
                                           const OVXNtpTime *maxEventDelay, REDAWorker *worker) {
    if (maxEventCount < 1 || maxEventDelay == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    return inArea(self, worker, [&]() -> std::uint32_t {
        {
            REDALeafLock lock(self->stateMutex);
            self->maxEventCount = maxEventCount;
            self->maxEventDelay = *maxEventDelay;
        }
        // A waiting thread re-evaluates with the new options.
        wake(self);
        return PRES_RETCODE_OK;
    });
}

std::uint32_t PRESWaitSet_getWakeupOptions(PRESWaitSet *self, std::int32_t *maxEventCount, OVXNtpTime *maxEventDelay,
                                           REDAWorker *worker) {
    if (maxEventCount == nullptr || maxEventDelay == nullptr) {
        return PRES_RETCODE_BAD_PARAMETER;
    }
    return inArea(self, worker, [&]() -> std::uint32_t {
        REDALeafLock lock(self->stateMutex);
        *maxEventCount = self->maxEventCount;
        *maxEventDelay = self->maxEventDelay;
        return PRES_RETCODE_OK;
    });
}

void PRESWaitSet_onConditionTriggeredI(PRESWaitSet *self, const PRESCondition *condition) {
    {
        REDALeafLock lock(self->stateMutex);
        auto it = findAttachment(self, condition);
        if (it == self->attached.end() || !it->enabled) {
            return;
        }
        recordEventLocked(self);
    }
    wake(self);
}

void PRESWaitSet_forgetConditionI(PRESWaitSet *self, const PRESCondition *condition) {
    REDALeafLock lock(self->stateMutex);
    auto it = findAttachment(self, condition);
    if (it != self->attached.end()) {
        self->attached.erase(it);
    }
}

std::int32_t PRESWaitSet_getBlockedWaiterCountI(const PRESWaitSet *self) {
    return self != nullptr ? self->blockedWaiters.load(std::memory_order_acquire) : 0;
}

bool PRESWaitSet_isWaiterAsleepI(const PRESWaitSet *self) {
    return self != nullptr && (self->wakeWord.load(std::memory_order_acquire) & kSleeping) != 0;
}
